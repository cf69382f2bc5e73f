#pragma once
// The builder's AudioMixer assets: groups (a tree under the first, each
// with a volume in decibels and a pitch), the mixer's own effects, snapshots
// (volumes per group) and exposed parameters, written as the mixer, its
// group and snapshot objects and its compiled constant. Groups and
// snapshots are found as "<mixer>/<name>" by other assets' fields.

#include <rapidjson/document.h>

#include <string>

class GameBuilder;
class Object;
class DescriptionAssetTable;

Object& WriteDescriptionAudioMixer(GameBuilder& builder, const rapidjson::Value& json, const std::string& path);
// Places a written mixer's groups and snapshots and names them in the table;
// nothing for other assets.
void AddDescriptionMixerParts(GameBuilder& builder, Object& asset, const std::string& key,
                              DescriptionAssetTable& table);
