/*
 * Pins down which ground GetHeight accepts, how the stored record maps to memory, and which
 * damaged records are refused. The lookup tests build small shapes, register them by pointer with
 * AddSurface and compare the height written back into the position. The record tests turn the ramp
 * into bytes with Store, then read it back or damage it first. The terrain function is set outside
 * any query object, so the test that installs it also clears it.
 */
#include "Runtime/Navigation/Crowd/HeightMeshQuery.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <limits>
#include <vector>

namespace HeightMeshQueryTests
{
// A ramp over x in [0, 4], z in [0, 4]: y = 0.5 x, two triangles.
HeightMeshData Ramp(bool withTree)
{
    // Bounds are a centre plus an extent: 2 ± 2 in x and z, 1 ± 1 in y. The record tests lean on
    // the sizes here: with four vertices, index 4 is the first bad one.
    HeightMeshData d;
    d.m_Vertices = {0, 0, 0, 4, 2, 0, 4, 2, 4, 0, 0, 4};
    d.m_Indices = {0, 1, 2, 0, 2, 3};
    d.m_BoundsCenter[0] = 2;
    d.m_BoundsCenter[1] = 1;
    d.m_BoundsCenter[2] = 2;
    d.m_BoundsExtent[0] = 2;
    d.m_BoundsExtent[1] = 1;
    d.m_BoundsExtent[2] = 2;
    // The root's -3 skips three nodes on a miss, which lands exactly at the end of the array. The
    // two leaves start at triangles 0 and 1 and hold one each.
    if (withTree)
        d.m_Nodes = {{{0, 0, 0}, {4, 2, 4}, -3, 0}, {{0, 0, 0}, {4, 2, 4}, 0, 1}, {{0, 0, 0}, {4, 2, 4}, 1, 1}};
    return d;
}

// The fake terrain: the plane y = 0.25 z + terrain position y.
bool FakeTerrain(int32_t id, const float* terrainPos, const float* point, float* height)
{
    // Any other id answers false, which lets a test play a terrain whose data is not there. For id
    // 42 at z = 2, with the terrain at y = 1, the height is 1 + 0.25 * 2 = 1.5.
    if (id != 42)
        return false;
    *height = terrainPos[1] + 0.25f * point[2];
    return true;
}

TEST(HeightMeshQuery, NoSurfaceOrEmptyListsGiveNoHeight)
{
    HeightMeshQuery query;
    float p[3] = {1, 5, 1};
    EXPECT_FALSE(query.GetHeight(p));
    EXPECT_EQ(5.0f, p[1]);
    const std::vector<HeightMeshData> none;
    const std::vector<HeightmapData> noTerrain;
    query.AddSurface(1, &none, &noTerrain);
    // Two empty lists must leave no entry behind, or HasHeightData would promise ground that no
    // lookup can find.
    EXPECT_FALSE(query.HasHeightData());
    EXPECT_FALSE(query.GetHeight(p));
}

TEST(HeightMeshQuery, ARampGivesThePlanesHeightWithAndWithoutTree)
{
    for (bool tree : {false, true})
    {
        const std::vector<HeightMeshData> meshes = {Ramp(tree)};
        HeightMeshQuery query;
        // The search takes the highest point of the triangle part inside the
        // square, so radius 0.001 gives the plane within 0.0005.
        query.SetParameters(0.42f, 0.0f);
        query.AddSurface(1, &meshes, nullptr);
        for (float x : {0.5f, 1.0f, 2.25f, 3.5f})
        {
            // Starts 0.1 above the ramp. At x = 2.25 that is y = 1.225, the search looks down from
            // 1.645, and the result must be 1.125.
            float p[3] = {x, 0.5f * x + 0.1f, 1.7f};
            ASSERT_TRUE(query.GetHeight(p)) << x << tree;
            EXPECT_NEAR(0.5f * x, p[1], 0.0006f) << x << tree;
        }
        // Ground above the raised position is not taken.
        float below[3] = {3, 0, 1};
        // At x = 3 the ramp is at 1.5, while y = 0 raised by the offset reaches 0.42.
        EXPECT_FALSE(query.GetHeight(below)) << tree;
    }
}

TEST(HeightMeshQuery, GroundExactlyAtTheRaisedPositionIsNotTaken)
{
    HeightMeshData flat;
    // One triangle covering z <= x, so the probes at (3, 1) lie inside it with more than the
    // search radius to spare.
    flat.m_Vertices = {0, 1, 0, 4, 1, 0, 4, 1, 4};
    flat.m_Indices = {0, 1, 2};
    flat.m_BoundsCenter[0] = 2;
    flat.m_BoundsCenter[1] = 1;
    flat.m_BoundsCenter[2] = 2;
    flat.m_BoundsExtent[0] = 2;
    // The y extent stays 0, so the box is flat at y = 1. The accepted probes start outside it in
    // y, which must not rule the mesh out.
    flat.m_BoundsExtent[2] = 2;
    const std::vector<HeightMeshData> meshes = {flat};
    HeightMeshQuery query;
    query.SetParameters(0.42f, 0.1f);
    query.AddSurface(1, &meshes, nullptr);
    float at[3] = {3, 0.58f, 1}; // raised to exactly 1.0
    EXPECT_FALSE(query.GetHeight(at));
    float step[3] = {3, 0.59f, 1}; // raised to 1.01
    EXPECT_TRUE(query.GetHeight(step));
    EXPECT_FLOAT_EQ(1.0f, step[1]);
    // A step 0.4 high is found from its foot.
    float foot[3] = {3, 0.6f, 1};
    EXPECT_TRUE(query.GetHeight(foot));
}

TEST(HeightMeshQuery, TheClippedPartOfATriangleDecides)
{
    const float tri[9] = {0, 0, 0, 10, 10, 0, 0, 0, 10}; // y = x
    float h = 0;
    // The y of 100 plays no part in the clipping. The square spans x from 1.5 to 2.5, and on y = x
    // its highest point is 2.5; sampling the centre alone would give 2.
    const float q[3] = {2, 100, 2};
    ASSERT_TRUE(MaxHeightOfTriangleInSquare(q, 0.5f, tri, &h));
    EXPECT_FLOAT_EQ(2.5f, h);
    const float outside[3] = {20, 100, 20};
    EXPECT_FALSE(MaxHeightOfTriangleInSquare(outside, 0.5f, tri, &h));
}

TEST(HeightMeshQuery, TerrainHeightsComeFromTheHeightSourceAndWinTies)
{
    HeightMeshQuery query;
    query.SetParameters(0.42f, 0.5f);
    std::vector<HeightmapData> terrains(2);
    terrains[0].position[1] = 1.0f;
    terrains[0].terrainDataInstanceID = 42;
    terrains[1].terrainDataInstanceID = 7; // not loaded: skipped
    // Either list may be null: here there are no height meshes, and surface 4 below has no
    // heightmaps.
    query.AddSurface(3, nullptr, &terrains);
    float p[3] = {1, 2, 2};
    EXPECT_FALSE(query.GetHeight(p)); // no terrain system installed
    // Works for surfaces registered earlier: the same query that just failed now finds ground.
    SetNavTerrainHeightFunction(FakeTerrain);
    ASSERT_TRUE(query.GetHeight(p));
    EXPECT_FLOAT_EQ(1.0f + 0.25f * 2, p[1]);
    // A height mesh at the same height as the terrain: the terrain wins.
    HeightMeshData flat;
    flat.m_Vertices = {0, 1.5f, 0, 4, 1.5f, 0, 4, 1.5f, 4, 0, 1.5f, 4};
    flat.m_Indices = {0, 1, 2, 0, 2, 3};
    flat.m_BoundsCenter[0] = flat.m_BoundsCenter[2] = 2;
    flat.m_BoundsCenter[1] = 1.5f;
    flat.m_BoundsExtent[0] = flat.m_BoundsExtent[2] = 2;
    const std::vector<HeightMeshData> meshes = {flat};
    query.AddSurface(4, &meshes, nullptr);
    float q[3] = {1, 2, 2};
    ASSERT_TRUE(query.GetHeight(q));
    EXPECT_FLOAT_EQ(1.5f, q[1]);
    // The query holds pointers to the vectors, so the surfaces are removed while those still
    // exist. Clearing the function keeps it from leaking into tests that run later.
    query.RemoveSurface(3);
    query.RemoveSurface(4);
    SetNavTerrainHeightFunction(nullptr);
    EXPECT_FALSE(query.HasHeightData());
}

// Writes little-endian 32-bit words in the order the reader expects. The ramp with its tree takes
// 51 words, 204 bytes: 13 for vertices, 7 for indices, 6 for bounds and 25 for nodes, counts
// included.
std::vector<uint8_t> Store(const HeightMeshData& d)
{
    std::vector<uint8_t> out;
    auto word = [&](uint32_t v)
    {
        for (int i = 0; i < 4; ++i)
            out.push_back(uint8_t(v >> (8 * i)));
    };
    auto f = [&](float v)
    {
        uint32_t u;
        // Copies the bit pattern, so a NaN put into a record is still a NaN when read.
        std::memcpy(&u, &v, 4);
        word(u);
    };
    // Vertices are counted in triples of floats, but the index count further down is of single
    // indices, not triangles.
    word(uint32_t(d.m_Vertices.size() / 3));
    for (float v : d.m_Vertices)
        f(v);
    word(uint32_t(d.m_Indices.size()));
    for (int32_t i : d.m_Indices)
        word(uint32_t(i));
    for (float v : d.m_BoundsCenter)
        f(v);
    for (float v : d.m_BoundsExtent)
        f(v);
    word(uint32_t(d.m_Nodes.size()));
    for (const HeightMeshBVNode& n : d.m_Nodes)
    {
        for (float v : n.min)
            f(v);
        for (float v : n.max)
            f(v);
        word(uint32_t(n.i));
        word(uint32_t(n.n));
    }
    return out;
}

TEST(HeightMeshData, TheStoredFormReadsBackWithBoundsBeforeNodes)
{
    const HeightMeshData ramp = Ramp(true);
    const std::vector<uint8_t> bytes = Store(ramp);
    HeightMeshData back;
    std::string error;
    size_t used = 0;
    ASSERT_TRUE(ReadHeightMeshData(bytes.data(), bytes.size(), false, back, &used, &error)) << error;
    EXPECT_EQ(bytes.size(), used);
    EXPECT_EQ(ramp.m_Vertices, back.m_Vertices);
    EXPECT_EQ(ramp.m_Indices, back.m_Indices);
    ASSERT_EQ(3u, back.m_Nodes.size());
    EXPECT_EQ(-3, back.m_Nodes[0].i);
    // A centre y of 1 shows that the bounds were read from their own place, ahead of the node
    // count.
    EXPECT_EQ(1.0f, back.m_BoundsCenter[1]);
    // Byte-swapped: every word reversed.
    std::vector<uint8_t> swapped = bytes;
    for (size_t i = 0; i + 3 < swapped.size(); i += 4)
        std::swap(swapped[i], swapped[i + 3]), std::swap(swapped[i + 1], swapped[i + 2]);
    HeightMeshData foreign;
    ASSERT_TRUE(ReadHeightMeshData(swapped.data(), swapped.size(), true, foreign, &used, &error)) << error;
    EXPECT_EQ(ramp.m_Vertices, foreign.m_Vertices);
}

TEST(HeightMeshData, BadRecordsAreRefusedWithAnError)
{
    const float nan = std::numeric_limits<float>::quiet_NaN();
    // Each case makes one change to a good ramp. An escape of -3 from node 0 ends at the array's
    // end and is valid, so -4 is the first bad one. A leaf starting at triangle 1 with two
    // triangles needs a third that does not exist. The smallest int32_t is listed because its
    // negation does not fit in 32 bits.
    struct Case
    {
        const char* name;
        void (*spoil)(HeightMeshData&);
    } cases[] = {
        {"index past the vertices", [](HeightMeshData& d) { d.m_Indices[4] = 4; }},
        {"negative index", [](HeightMeshData& d) { d.m_Indices[0] = -1; }},
        {"escape past the nodes", [](HeightMeshData& d) { d.m_Nodes[0].i = -4; }},
        {"leaf past the triangles", [](HeightMeshData& d) { d.m_Nodes[2].n = 2; }},
        {"negative leaf count", [](HeightMeshData& d) { d.m_Nodes[2].n = -1; }},
        {"NaN bounds", [](HeightMeshData& d) { d.m_BoundsExtent[0] = std::numeric_limits<float>::quiet_NaN(); }},
        {"NaN vertex", [](HeightMeshData& d) { d.m_Vertices[1] = std::numeric_limits<float>::quiet_NaN(); }},
        {"smallest escape", [](HeightMeshData& d) { d.m_Nodes[0].i = std::numeric_limits<int32_t>::min(); }},
    };
    (void)nan;
    for (const Case& c : cases)
    {
        HeightMeshData d = Ramp(true);
        c.spoil(d);
        std::string error;
        EXPECT_FALSE(ValidateHeightMeshData(d, &error)) << c.name;
        EXPECT_FALSE(error.empty()) << c.name;
        // The reader must refuse the same damage by itself. Null is allowed for the consumed size.
        const std::vector<uint8_t> bytes = Store(d);
        HeightMeshData back;
        EXPECT_FALSE(ReadHeightMeshData(bytes.data(), bytes.size(), false, back, nullptr, &error)) << c.name;
        EXPECT_TRUE(back.m_Vertices.empty()) << c.name;
    }
    // Truncated anywhere, and an absurd count, without a huge allocation.
    const std::vector<uint8_t> bytes = Store(Ramp(true));
    // Steps of 3 against 4-byte words put cuts both inside words and between them.
    for (size_t cut = 0; cut < bytes.size(); cut += 3)
    {
        HeightMeshData back;
        std::string error;
        EXPECT_FALSE(ReadHeightMeshData(bytes.data(), cut, false, back, nullptr, &error)) << cut;
    }
    std::vector<uint8_t> absurd = bytes;
    // The first word is the vertex count, now 4294967295 in a record of 204 bytes.
    absurd[0] = absurd[1] = absurd[2] = absurd[3] = 0xFF;
    HeightMeshData back;
    std::string error;
    EXPECT_FALSE(ReadHeightMeshData(absurd.data(), absurd.size(), false, back, nullptr, &error));
}
} // namespace HeightMeshQueryTests
