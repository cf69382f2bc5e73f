#pragma once
// A navigation mesh that keeps the blobs it was given alive, for tests and
// benchmarks.

#include "Runtime/Navigation/NavMesh.h"
#include "Tools/NavMeshTileWriter/NavMeshTileWriter.h"

#include <cstdint>
#include <memory>
#include <vector>

inline NavMeshParams MakeNavMeshParams(float tileSize, float cellSize = 0.5f, float walkableRadius = 0.5f,
                                       float walkableClimb = 0.4f)
{
    NavMeshParams params;
    params.tileSize = tileSize;
    params.walkableHeight = 2.0f;
    params.walkableRadius = walkableRadius;
    params.walkableClimb = walkableClimb;
    params.cellSize = cellSize;
    return params;
}

class TestNavMesh
{
public:
    explicit TestNavMesh(const NavMeshParams& params) : m_Mesh(CreateNavMesh()) { m_Mesh->Init(params); }
    ~TestNavMesh() { DestroyNavMesh(m_Mesh); }
    TestNavMesh(const TestNavMesh&) = delete;
    TestNavMesh& operator=(const TestNavMesh&) = delete;

    NavMesh& Mesh() { return *m_Mesh; }
    NavMesh* operator->() { return m_Mesh; }

    // Keeps the blob; the mesh reads it in place.
    NavMeshStatus Add(std::vector<uint8_t> blob, int surfaceID = 1, NavMeshPolyRef* tileRef = nullptr)
    {
        m_Blobs.push_back(std::make_unique<std::vector<uint8_t>>(std::move(blob)));
        std::vector<uint8_t>& kept = *m_Blobs.back();
        return m_Mesh->AddTile(kept.data(), int(kept.size()), 0, surfaceID, tileRef);
    }
    void AddBaked(const std::vector<NavBakedTile>& tiles, int surfaceID = 1)
    {
        for (const NavBakedTile& t : tiles)
            Add(t.data, surfaceID);
    }

private:
    NavMesh* m_Mesh;
    std::vector<std::unique_ptr<std::vector<uint8_t>>> m_Blobs;
};

// Tile (x, y) of a grid of tileSize holding one quad over the given ranges,
// with its border edges open towards the sides listed.
inline NavTileSource MakeQuadTile(int x, int y, float tileSize, float x0, float z0, float x1, float z1, float height,
                                  std::vector<int> openSides = {0, 2, 4, 6})
{
    NavTileSource source;
    source.x = x;
    source.y = y;
    source.bmin[0] = x * tileSize;
    source.bmin[1] = height;
    source.bmin[2] = y * tileSize;
    source.bmax[0] = (x + 1) * tileSize;
    source.bmax[1] = height;
    source.bmax[2] = (y + 1) * tileSize;
    NavTileSourcePoly poly = MakeNavQuad(source.verts, x0, z0, x1, z1, height);
    const int edgeSide[4] = {4, 2, 0, 6};
    for (int e = 0; e < 4; ++e)
        for (int side : openSides)
            if (side == edgeSide[e])
                poly.neis[e] = uint16_t(0x8000 | side);
    source.polys.push_back(poly);
    return source;
}
