#pragma once
// The navigation mesh of a described scene: its "navmesh" settings give
// walkable rectangles at a height, blocked boxes grown by the agent radius
// and a tile size; the bake voxelises them with Recast tile by tile
// (regions, contours, convex polygons of at most 6 vertices, detail
// meshes) and writes each tile in the stored format. Faults throw
// DescriptionError with the value's JSON path. Any thread.
//
//   "navmesh": {"tileSize": 4, "cellSize": 0.5, "agentRadius": 0.25,
//               "walkable": [{"min": [0, 0], "max": [8, 8], "height": 0}],
//               "blocked": [{"min": [2, 2], "max": [3, 4]}]}
//
// Coordinates are world x and z; cellSize (default 0.5) divides tileSize.
// Edges are resolved to the cell: a cell is walkable when a rectangle's
// interior overlaps it and no grown box's interior does.

#include "Tools/NavMeshTileWriter/NavMeshTileWriter.h"

#include <rapidjson/document.h>

#include <string>
#include <vector>

struct BakedNavMesh
{
    NavBakeSettings settings;
    // What the bake does not vary: agents two units tall that step up 0.4.
    float walkableHeight = 2.0f;
    float walkableClimb = 0.4f;
    std::vector<NavBakedTile> tiles;
};

BakedNavMesh BakeNavMeshFromDescription(const rapidjson::Value& navmesh, const std::string& path);
