#pragma once
// Writes navigation tiles in the stored format, for tests, benchmarks, fuzz
// seeds and the builder's bake: convex polygons over a vertex list, border
// edges marked towards their tile side, fan detail meshes (or given detail
// triangles), an optional tree, native or byte-swapped.

#include <cstdint>
#include <vector>

struct NavTileSourcePoly
{
    std::vector<uint16_t> verts; // indices into the tile's vertices, in stored winding
    std::vector<uint16_t> neis;  // as stored: 0 solid, index + 1, or 0x8000 | side
    uint8_t area = 0;
    uint32_t flags = 1; // 1 << area unless set otherwise
    // Extra detail vertices and triangles (indices as stored); empty: a fan
    // over the polygon's own vertices.
    std::vector<float> detailVerts;
    std::vector<uint16_t> detailTris; // three per triangle
};

struct NavTileSource
{
    int x = 0;
    int y = 0;
    float bmin[3] = {0, 0, 0};
    float bmax[3] = {0, 0, 0};
    std::vector<float> verts; // x, y, z
    std::vector<NavTileSourcePoly> polys;
    bool bvTree = false;
    float bvQuantFactor = 1.0f;
    bool byteSwapped = false;
};

// The blob, 4-byte aligned in its vector's storage.
std::vector<uint8_t> WriteNavMeshTile(const NavTileSource& source);

// A quad over [x0, x1] x [z0, z1] at height y in stored winding; edge 0 faces
// -x, 1 +z, 2 +x, 3 -z.
NavTileSourcePoly MakeNavQuad(std::vector<float>& verts, float x0, float z0, float x1, float z1, float y);

// The grid bake: walkable rectangles at a height, blocked boxes grown by the
// agent radius, cut into square cells and split into tiles.
struct NavBakeRect
{
    float minX, minZ, maxX, maxZ, height;
};
struct NavBakeBox
{
    float minX, minZ, maxX, maxZ;
};
struct NavBakeSettings
{
    float cellSize = 0.5f;
    float tileSize = 4.0f; // a whole number of cells
    float agentRadius = 0.0f;
    bool bvTree = true;
};
struct NavBakedTile
{
    int x, y;
    std::vector<uint8_t> data;
};
// One polygon per walkable cell (a cell is walkable when its centre lies in a
// rectangle and its square does not overlap a grown box's interior).
std::vector<NavBakedTile> BakeNavMeshGrid(const std::vector<NavBakeRect>& walkable,
                                          const std::vector<NavBakeBox>& blocked, const NavBakeSettings& settings);

// The seeds of the tile fuzzer: a first byte (1: foreign byte order) and a
// blob. Names beginning with "bad-" are tiles the tile set refuses.
struct NavFuzzSeed
{
    const char* name;
    std::vector<uint8_t> bytes;
};
std::vector<NavFuzzSeed> MakeNavMeshTileFuzzSeeds();
