#pragma once
// The builder's "procedural" asset key: a procedural material with its
// package (the bytes of a file, stored opaque), its inputs with their
// defaults, its output textures and its loading behaviour; the package and
// the textures go into the material's file. Main thread.

#include <rapidjson/document.h>

#include <filesystem>
#include <functional>
#include <string>

class GameBuilder;
class Object;

namespace Quelt
{
class Material;
}

// Creates the archive, the textures and the material; the material's own
// "fields" are set by the caller. Outputs naming a "property" are set as
// that texture property of the material.
Quelt::Material& WriteProceduralMaterialDescription(GameBuilder& builder, const rapidjson::Value& procedural,
                                                    const std::string& path, const std::filesystem::path& folder);
