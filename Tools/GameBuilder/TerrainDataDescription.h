#pragma once
// The game builder's terrain data assets: a heightmap (a ramp or rows of
// heights), splat layers with their alphamap, tree prototypes and trees,
// made through the terrain's own databases. Faults throw DescriptionError
// with the value's path. Main thread.

#include "Tools/GameBuilder/DescriptionAssets.h"

#include <rapidjson/document.h>

#include <string>

class GameBuilder;
class Object;

// The description's keys are in docs/GameBuilder.md; the layers' solid
// textures and the alphamaps are placed in the assets file beside it.
Object& WriteDescriptionTerrainData(GameBuilder& builder, const rapidjson::Value& json, const std::string& path,
                                    const DescriptionAssetTable& table);
