#include "Runtime/Meshes/TriangleStrips.h"
#include "Tests/Support/Meshes/MeshFixtures.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <random>
#include <vector>

namespace
{
using Triangle = std::array<uint32_t, 3>;

// Rotated so the smallest index leads: equal only for the same winding.
Triangle Canonical(uint32_t a, uint32_t b, uint32_t c)
{
    if (b < a && b < c)
        return {b, c, a};
    if (c < a && c < b)
        return {c, a, b};
    return {a, b, c};
}

std::vector<Triangle> SortedTriangles(const uint32_t* indices, size_t count)
{
    std::vector<Triangle> triangles;
    for (size_t i = 0; i + 2 < count; i += 3)
        triangles.push_back(Canonical(indices[i], indices[i + 1], indices[i + 2]));
    std::sort(triangles.begin(), triangles.end());
    return triangles;
}

std::vector<uint32_t> Expand(const dynamic_array<uint32_t>& strip)
{
    dynamic_array<uint32_t> triangles;
    Destripify(strip.data(), strip.size(), triangles);
    return std::vector<uint32_t>(triangles.begin(), triangles.end());
}
} // namespace

TEST(TriangleStripsTest, SmallListsGiveTheExpectedStrips)
{
    struct Case
    {
        const char* name;
        std::vector<uint32_t> triangles;
        std::vector<uint32_t> strip; // empty: only the length is checked
        size_t length;
    };
    const Case cases[] = {
        {"one triangle", {0, 1, 2}, {2, 0, 1}, 3},
        {"two sharing an edge", {0, 1, 2, 2, 1, 3}, {}, 4},
        {"two apart", {0, 1, 2, 3, 4, 5}, {}, 9},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        dynamic_array<uint32_t> strip;
        ASSERT_TRUE(Stripify(c.triangles.data(), c.triangles.size(), strip));
        EXPECT_EQ(strip.size(), c.length);
        EXPECT_EQ(strip.capacity(), strip.size());
        if (!c.strip.empty())
        {
            EXPECT_EQ(std::vector<uint32_t>(strip.begin(), strip.end()), c.strip);
        }
        const std::vector<uint32_t> expanded = Expand(strip);
        EXPECT_EQ(SortedTriangles(expanded.data(), expanded.size()),
                  SortedTriangles(c.triangles.data(), c.triangles.size()));
    }
}

TEST(TriangleStripsTest, ListsThatCannotBeStrippedAreRefused)
{
    const uint32_t fan[] = {0, 1, 2, 1, 0, 3, 0, 1, 4}; // edge 0-1 in three triangles
    dynamic_array<uint32_t> strip;
    strip.push_back(7);
    EXPECT_FALSE(Stripify(fan, 9, strip));
    EXPECT_TRUE(strip.empty());
    EXPECT_FALSE(Stripify(fan, 0, strip));
    EXPECT_TRUE(strip.empty());
}

TEST(TriangleStripsTest, StripsExpandWithAlternatingWindingAndNoDegenerates)
{
    struct Case
    {
        const char* name;
        std::vector<uint16_t> strip;
        std::vector<uint16_t> triangles;
    };
    const Case cases[] = {
        {"four", {0, 1, 2, 3}, {0, 1, 2, 2, 1, 3}},
        {"leading repeat", {0, 0, 1, 2}, {1, 0, 2}},
        {"join", {0, 1, 2, 2, 3, 3, 4, 5}, {0, 1, 2, 4, 3, 5}}, // the second at an odd position
        {"too short", {0, 1}, {}},
        {"empty", {}, {}},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        dynamic_array<uint16_t> narrow;
        Destripify(c.strip.data(), c.strip.size(), narrow);
        EXPECT_EQ(std::vector<uint16_t>(narrow.begin(), narrow.end()), c.triangles);

        dynamic_array<uint32_t> wide;
        Destripify(c.strip.data(), c.strip.size(), wide);
        EXPECT_EQ(std::vector<uint32_t>(wide.begin(), wide.end()),
                  std::vector<uint32_t>(c.triangles.begin(), c.triangles.end()));

        EXPECT_EQ(size_t(CountStripTriangles(c.strip.data(), c.strip.size())) * 3, c.triangles.size());

        std::vector<uint16_t> buffer(c.triangles.size() + 3, 0xFFFF);
        EXPECT_EQ(DestripifyToBuffer(c.strip.data(), c.strip.size(), buffer.data(), buffer.size()),
                  c.triangles.size());
        EXPECT_TRUE(std::equal(c.triangles.begin(), c.triangles.end(), buffer.begin()));
    }
}

TEST(TriangleStripsTest, ExpandingIntoASmallBufferWritesWholeTrianglesOnly)
{
    const uint16_t strip[] = {0, 1, 2, 3, 4, 5}; // four triangles
    uint16_t buffer[9];
    std::fill(std::begin(buffer), std::end(buffer), 0xFFFF);
    EXPECT_EQ(DestripifyToBuffer(strip, 6, buffer, 8), 6u);
    EXPECT_EQ(buffer[5], 3);
    EXPECT_EQ(buffer[6], 0xFFFF);
    EXPECT_EQ(DestripifyToBuffer(strip, 6, buffer, 2), 0u);
}

TEST(TriangleStripsTest, ShuffledManifoldMeshesRoundTripWithTheirWinding)
{
    std::mt19937 random(39);
    const MeshFixtureGeometry shapes[] = {MakeGridGeometry(9, 7), MakeUVSphereGeometry(6, 10), MakeCubeGeometry()};
    for (const MeshFixtureGeometry& shape : shapes)
        for (int round = 0; round < 4; ++round)
        {
            // A random subset of the triangles, in a random order, each
            // rotated at random: the strip must not depend on the order.
            std::vector<Triangle> triangles;
            for (size_t i = 0; i < shape.indices.size(); i += 3)
                if (random() % 4 != 0)
                {
                    const int rotation = int(random() % 3);
                    triangles.push_back({shape.indices[i + rotation], shape.indices[i + (rotation + 1) % 3],
                                         shape.indices[i + (rotation + 2) % 3]});
                }
            std::shuffle(triangles.begin(), triangles.end(), random);
            std::vector<uint32_t> list;
            for (const Triangle& t : triangles)
                list.insert(list.end(), t.begin(), t.end());

            dynamic_array<uint32_t> strip;
            ASSERT_TRUE(Stripify(list.data(), list.size(), strip));
            const std::vector<uint32_t> expanded = Expand(strip);
            EXPECT_EQ(SortedTriangles(expanded.data(), expanded.size()), SortedTriangles(list.data(), list.size()));
        }
}

// Many edges on one vertex (a wide fan, its hub the smallest index or the
// largest), and indices past the signed range: each edge must still find
// the one face across it.
TEST(TriangleStripsTest, WideFansAndHugeIndicesRoundTrip)
{
    struct Case
    {
        const char* what;
        uint32_t hub;
        uint32_t firstRim;
    };
    const Case cases[] = {
        {"hub below the rim", 0, 1},
        {"hub above the rim", 1000, 0},
        {"indices past 2^31", 0x90000000u, 0x90000001u},
        {"rim across 2^31", 0x7FFFFF00u, 0x7FFFFF80u},
    };
    const uint32_t kRim = 300;
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.what);
        // A closed fan: every spoke is shared by two triangles.
        std::vector<uint32_t> list;
        for (uint32_t k = 0; k < kRim; ++k)
            list.insert(list.end(), {c.hub, c.firstRim + k, c.firstRim + (k + 1) % kRim});
        dynamic_array<uint32_t> strip;
        ASSERT_TRUE(Stripify(list.data(), list.size(), strip));
        const std::vector<uint32_t> expanded = Expand(strip);
        EXPECT_EQ(SortedTriangles(expanded.data(), expanded.size()), SortedTriangles(list.data(), list.size()));

        // The same fan with one spoke shared a third time is refused.
        list.insert(list.end(), {c.firstRim, c.hub, c.firstRim + kRim + 5});
        EXPECT_FALSE(Stripify(list.data(), list.size(), strip));
        EXPECT_TRUE(strip.empty());
    }
}
