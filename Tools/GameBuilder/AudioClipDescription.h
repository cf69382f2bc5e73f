#pragma once
// The builder's AudioClip assets: a WAV (16-bit PCM) or Ogg Vorbis file
// made into a one-sample sound bank in "resources.assets.resource", and the
// clip that points at it, with its load type and compression.

#include <rapidjson/document.h>

#include <filesystem>
#include <string>

class GameBuilder;
class Object;

Object& WriteDescriptionAudioClip(GameBuilder& builder, const rapidjson::Value& json, const std::string& path,
                                  const std::filesystem::path& folder, bool inBundle);
