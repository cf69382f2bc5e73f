#pragma once
// The builder's MovieTexture assets: an Ogg movie file kept whole in the
// texture's "m_MovieData", its loop flag, and (when asked) an audio clip of
// its own for the movie's sound, placed beside it.

#include <rapidjson/document.h>

#include <filesystem>
#include <string>

class GameBuilder;
class Object;

Object& WriteDescriptionMovieTexture(GameBuilder& builder, const rapidjson::Value& json, const std::string& path,
                                     const std::filesystem::path& folder, const char* fileName);
