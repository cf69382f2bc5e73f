/*
 * Runs WeldVertexArray on small tables of vertices and checks the return value, the remap table,
 * the packed sizes and the rewritten indices against each other. The cases cover the edges of
 * equality: signed zeros, NaN, other bones, and weights just inside and outside the tolerance.
 * Separate tests cover the overload without influences and the vertex limit.
 */
#include "Runtime/Meshes/VertexWelding.h"

#include <gtest/gtest.h>

#include <limits>
#include <string>
#include <vector>

namespace
{
const float kNaN = std::numeric_limits<float>::quiet_NaN();

BoneInfluence Influence(int bone, float weight = 1.0f)
{
    // The rest of the weight goes to a second slot on bone 0, so changing weight changes two slots
    // at once.
    return BoneInfluence{{weight, 1.0f - weight, 0, 0}, {bone, 0, 0, 0}};
}

template <class T> dynamic_array<T> Array(std::vector<T> values)
{
    dynamic_array<T> out(kMemTempAlloc);
    out.assign(values.begin(), values.end());
    return out;
}
} // namespace

TEST(VertexWelding, VerticesMergeByPositionAndInfluence)
{
    struct Case
    {
        const char* name;
        std::vector<Vector3f> vertices;
        std::vector<BoneInfluence> influences;
        bool merged;
        std::vector<uint16_t> remap;
    };
    // Both NaN vertices have the same bits and so the same bucket; only the comparison keeps them
    // apart. The weights 0.5 and 0.5001 differ by about 1e-4, past the tolerance, while 0.5000005
    // is about 5e-7 away and matches.
    const Case cases[] = {
        {"empty", {}, {}, false, {}},
        {"all distinct", {{0, 0, 0}, {1, 0, 0}}, {}, false, {0, 1}},
        {"plus and minus zero", {{0, 0, 0}, {-0.0f, 0, -0.0f}}, {}, true, {0, 0}},
        {"not a number never matches", {{kNaN, 0, 0}, {kNaN, 0, 0}}, {}, false, {0, 1}},
        {"other bone", {{1, 2, 3}, {1, 2, 3}}, {Influence(0), Influence(1)}, false, {0, 1}},
        {"weights apart", {{1, 2, 3}, {1, 2, 3}}, {Influence(0, 0.5f), Influence(0, 0.5001f)}, false, {0, 1}},
        {"weights within a millionth",
         {{1, 2, 3}, {1, 2, 3}},
         {Influence(0, 0.5f), Influence(0, 0.5000005f)},
         true,
         {0, 0}},
        {"duplicate among four", {{0, 0, 0}, {1, 0, 0}, {0, 1, 0}, {1, 0, 0}}, {}, true, {0, 1, 2, 1}},
    };
    for (const Case& c : cases)
    {
        dynamic_array<Vector3f> vertices = Array(c.vertices);
        dynamic_array<BoneInfluence> influences = Array(c.influences);
        dynamic_array<uint16_t> indices(kMemTempAlloc);
        // Indices run backwards, so they differ from the vertex numbers: the four-vertex case
        // starts as 3, 2, 1, 0 and must end as 1, 2, 1, 0.
        for (size_t i = 0; i < c.vertices.size(); ++i)
            indices.push_back(uint16_t(c.vertices.size() - 1 - i));
        dynamic_array<uint16_t> remap(kMemTempAlloc);
        EXPECT_EQ(WeldVertexArray(vertices, influences, indices, remap), c.merged) << c.name;
        EXPECT_EQ(std::vector<uint16_t>(remap.begin(), remap.end()), c.remap) << c.name;
        if (!c.merged)
        {
            EXPECT_EQ(vertices.size(), c.vertices.size()) << c.name;
            continue;
        }
        // New numbers are handed out without gaps, so the largest one in remap plus 1 is the size
        // left after packing.
        size_t kept = 0;
        for (uint16_t r : c.remap)
            kept = std::max<size_t>(kept, r + 1u);
        EXPECT_EQ(vertices.size(), kept) << c.name;
        if (!c.influences.empty())
        {
            EXPECT_EQ(influences.size(), kept) << c.name;
        }
        for (size_t i = 0; i < indices.size(); ++i)
            EXPECT_EQ(indices[i], c.remap[c.vertices.size() - 1 - i]) << c.name;
    }
}

TEST(VertexWelding, WithoutInfluencesOnlyPositionsCount)
{
    dynamic_array<Vector3f> vertices = Array(std::vector<Vector3f>{{1, 2, 3}, {1, 2, 3}});
    dynamic_array<uint16_t> indices = Array(std::vector<uint16_t>{1, 0});
    dynamic_array<uint16_t> remap(kMemTempAlloc);
    EXPECT_TRUE(WeldVertexArray(vertices, indices, remap));
    EXPECT_EQ(vertices.size(), 1u);
    EXPECT_EQ(indices[0], 0);
    EXPECT_EQ(indices[1], 0);
}

TEST(VertexWelding, MoreVerticesThanSixteenBitsNumberChangeNothing)
{
    // Exactly 65536 vertices still fit, the last number being 65535; one more is refused. All
    // positions are equal, so the accepted run shrinks to a single vertex and index 2 becomes 0,
    // while the refused run keeps its vertices and indices and empties remap.
    for (size_t count : {kMaxWeldVertexCount, kMaxWeldVertexCount + 1})
    {
        dynamic_array<Vector3f> vertices(kMemTempAlloc);
        vertices.resize_initialized(count, Vector3f(1, 1, 1));
        dynamic_array<uint16_t> indices = Array(std::vector<uint16_t>{0, 1, 2});
        dynamic_array<uint16_t> remap(kMemTempAlloc);
        const bool fits = count <= kMaxWeldVertexCount;
        EXPECT_EQ(WeldVertexArray(vertices, indices, remap), fits) << count;
        EXPECT_EQ(vertices.size(), fits ? 1u : count) << count;
        EXPECT_EQ(indices[2], fits ? 0 : 2) << count;
        EXPECT_EQ(remap.size(), fits ? count : 0u) << count;
    }
}
