#pragma once
// An avatar asset of a game description: a generic avatar over a list of
// transform paths below its root (the root itself the empty path), with an
// optional root-motion bone named as a transform (keys in
// docs/GameBuilder.md). Built as the avatar builder would from a hierarchy
// in its rest pose, and handed to the avatar with its path table.

#include <rapidjson/document.h>

#include <string>

class GameBuilder;
class Object;

Object& WriteDescriptionAvatar(GameBuilder& builder, const rapidjson::Value& json, const std::string& path);
