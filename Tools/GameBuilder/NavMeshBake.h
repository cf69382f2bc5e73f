#pragma once
// The navigation mesh of a described scene: its "navmesh" settings give
// walkable rectangles at a height, blocked boxes grown by the agent radius
// and a tile size; the bake cuts them into grid-cell polygons split into
// tiles of the stored format. Faults throw DescriptionError with the
// value's JSON path. Any thread.
//
//   "navmesh": {"tileSize": 4, "cellSize": 0.5, "agentRadius": 0.25,
//               "walkable": [{"min": [0, 0], "max": [8, 8], "height": 0}],
//               "blocked": [{"min": [2, 2], "max": [3, 4]}]}
//
// Coordinates are world x and z; cellSize (default 0.5) divides tileSize.

#include "Tests/Support/Navigation/NavMeshTileWriter.h"

#include <rapidjson/document.h>

#include <string>
#include <vector>

struct BakedNavMesh
{
    NavBakeSettings settings;
    std::vector<NavBakedTile> tiles;
};

BakedNavMesh BakeNavMeshFromDescription(const rapidjson::Value& navmesh, const std::string& path);
