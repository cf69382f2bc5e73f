#pragma once
// An avatar asset of a game description: a generic avatar over a list of
// transform paths below its root (the root itself the empty path), with an
// optional root-motion bone named as a transform (keys in
// docs/GameBuilder.md). Built as the avatar builder would from a hierarchy
// in its rest pose, and handed to the avatar with its path table.

#include <rapidjson/document.h>

#include <cstdint>
#include <string>
#include <vector>

class Avatar;
class GameBuilder;
class Object;

// The generic avatar over the paths (the root's "" first, every parent
// before its children) with the root-motion bone at that index (-1: none).
Avatar& WriteGenericAvatar(GameBuilder& builder, const std::vector<std::string>& paths, int32_t rootMotion);

Object& WriteDescriptionAvatar(GameBuilder& builder, const rapidjson::Value& json, const std::string& path);
