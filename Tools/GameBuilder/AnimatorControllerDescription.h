#pragma once
// An animator controller asset of a game description: parameters with
// their defaults, layers with their weight and blending, each layer's
// states (a clip or a one-parameter blend tree of clips) and transitions
// from a state or from any state (keys in docs/GameBuilder.md). Compiled
// into the controller constant with the state machine record builders;
// clips are AnimationClip assets named before the controller.

#include <rapidjson/document.h>

#include <string>

class DescriptionAssetTable;
class GameBuilder;
class Object;

Object& WriteDescriptionAnimatorController(GameBuilder& builder, const rapidjson::Value& json, const std::string& path,
                                           const DescriptionAssetTable& table);
