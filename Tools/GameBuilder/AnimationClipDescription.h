#pragma once
// An animation clip asset of a game description: keyed position, rotation
// (quaternions or Euler angles in degrees), Euler, scale and float curves by
// transform path and attribute, its frame rate, wrap mode, legacy flag and
// events (keys in docs/GameBuilder.md).

#include <rapidjson/document.h>

#include <string>

class GameBuilder;
class Object;

Object& WriteDescriptionAnimationClip(GameBuilder& builder, const rapidjson::Value& json, const std::string& path);
