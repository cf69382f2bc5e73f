#pragma once
// The stand-alone assets of a game description ("assets"): each is made by
// the writer of its class, placed in "resources.assets" and listed by the
// resource manager under its name in lower case, so that the game loads it
// by path. Image files are found relative to the description's folder.
// Faults throw DescriptionError. Main thread.

#include <rapidjson/fwd.h>

#include <filesystem>

class GameBuilder;
class Object;

constexpr const char* kDescriptionAssetsFile = "resources.assets";

// Does nothing when the description has no "assets".
void BuildDescriptionAssets(const rapidjson::Value& root, const std::filesystem::path& folder, GameBuilder& builder,
                            Object* resourceManager);
