#pragma once
// Baked scenes for the crowd tests: a corridor, two rooms and a door, a ring
// round a block, and two islands joined by an off-mesh link.

#include "Tests/Support/Navigation/NavMeshTestMeshes.h"

#include <memory>

inline NavBakeSettings CrowdCells(float cellSize = 0.5f, float tileSize = 4.0f)
{
    NavBakeSettings s;
    s.cellSize = cellSize;
    s.tileSize = tileSize;
    s.agentRadius = 0.0f;
    return s;
}

enum class CrowdScene
{
    kCorridor,     // 0..16 x 0..2
    kTwoRooms,     // rooms 0..6 x 0..6 and 0..6 x 8..14, door 2.5..3.5 x 6..8
    kRing,         // 0..10 x 0..10 round a block 3..7 x 3..7
    kLinkedIslands // 0..4 x 0..4 and 6..10 x 0..4, a link from (3.8, 2) to (6.2, 2)
};

struct CrowdSceneMesh
{
    std::unique_ptr<TestNavMesh> mesh;
    NavMeshPolyRef link = 0;
};

inline CrowdSceneMesh MakeCrowdScene(CrowdScene scene)
{
    CrowdSceneMesh out;
    out.mesh = std::make_unique<TestNavMesh>(MakeNavMeshParams(4.0f, 0.5f, 0.5f, 0.4f));
    switch (scene)
    {
    case CrowdScene::kCorridor:
        out.mesh->AddBaked(BakeNavMeshGrid({{0, 0, 16, 2, 0}}, {}, CrowdCells()));
        break;
    case CrowdScene::kTwoRooms:
        out.mesh->AddBaked(
            BakeNavMeshGrid({{0, 0, 6, 6, 0}, {0, 8, 6, 14, 0}, {2.5f, 6, 3.5f, 8, 0}}, {}, CrowdCells()));
        break;
    case CrowdScene::kRing:
        out.mesh->AddBaked(BakeNavMeshGrid({{0, 0, 10, 10, 0}}, {{3, 3, 7, 7}}, CrowdCells()));
        break;
    case CrowdScene::kLinkedIslands:
    {
        out.mesh->AddBaked(BakeNavMeshGrid({{0, 0, 4, 4, 0}, {6, 0, 10, 4, 0}}, {}, CrowdCells()));
        OffMeshConnectionParams p = {};
        p.pos0[0] = 3.8f;
        p.pos0[2] = 2;
        p.pos1[0] = 6.2f;
        p.pos1[2] = 2;
        p.radius = 0.3f;
        p.costOverride = -1;
        p.direction = 1;
        p.flags = 1;
        out.link = out.mesh->Mesh().AddOffMeshConnection(p);
        break;
    }
    }
    return out;
}
