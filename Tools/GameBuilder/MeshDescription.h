#pragma once
// A mesh asset of a game description: its vertices, normals, UVs and
// triangles, and for skinning its bind poses, bone weights and blend shapes
// (keys in docs/GameBuilder.md). Made through the mesh's own setters.

#include <rapidjson/document.h>

#include <string>

class GameBuilder;
class Object;

Object& WriteDescriptionMesh(GameBuilder& builder, const rapidjson::Value& json, const std::string& path);
