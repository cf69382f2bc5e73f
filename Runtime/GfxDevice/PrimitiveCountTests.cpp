/*
 * Checks the index-to-primitive arithmetic for each topology under both quad rules, at the edges
 * where a count is too small for one primitive and at the 32-bit limit.
 */
#include "Runtime/GfxDevice/PrimitiveCount.h"

#include <gtest/gtest.h>

namespace
{
TEST(PrimitiveCount, EachTopologyByIndexCountAndQuadRule)
{
    struct Case
    {
        GfxPrimitiveType topology;
        uint32_t count;
        uint32_t asTriangles;
        uint32_t asQuads;
    };
    // Counts that leave a remainder round down: 11 quad vertices give 11 / 4 = 2 quads, thus 4
    // triangles. The last two rows cast values outside the enumeration, which must yield 0.
    const Case cases[] = {
        {kPrimitiveTriangles, 0, 0, 0},     {kPrimitiveTriangles, 8, 2, 2},     {kPrimitiveTriangles, 9, 3, 3},
        {kPrimitiveTriangleStrip, 0, 0, 0}, {kPrimitiveTriangleStrip, 2, 0, 0}, {kPrimitiveTriangleStrip, 3, 1, 1},
        {kPrimitiveTriangleStrip, 7, 5, 5}, {kPrimitiveQuads, 3, 0, 0},         {kPrimitiveQuads, 4, 2, 1},
        {kPrimitiveQuads, 11, 4, 2},        {kPrimitiveQuads, 12, 6, 3},        {kPrimitiveLines, 1, 0, 0},
        {kPrimitiveLines, 7, 3, 3},         {kPrimitiveLineStrip, 0, 0, 0},     {kPrimitiveLineStrip, 1, 0, 0},
        {kPrimitiveLineStrip, 5, 4, 4},     {kPrimitivePoints, 0, 0, 0},        {kPrimitivePoints, 7, 7, 7},
        {GfxPrimitiveType(9), 12, 0, 0},    {GfxPrimitiveType(-1), 12, 0, 0},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(testing::Message() << int(c.topology) << " x " << c.count);
        // Leaving the rule out must count a quad as two triangles.
        EXPECT_EQ(PrimitiveCountFromIndices(c.topology, c.count), c.asTriangles);
        EXPECT_EQ(PrimitiveCountFromIndices(c.topology, c.count, kQuadAsTwoTriangles), c.asTriangles);
        EXPECT_EQ(PrimitiveCountFromIndices(c.topology, c.count, kQuadAsOnePrimitive), c.asQuads);
    }
}

TEST(PrimitiveCount, LargeCountsDoNotWrap)
{
    // Dividing before doubling keeps the result in 32 bits: 0x3FFFFFFF quads become 0x7FFFFFFE
    // triangles.
    EXPECT_EQ(PrimitiveCountFromIndices(kPrimitiveQuads, 0xFFFFFFFFu), 0x3FFFFFFFu * 2);
    EXPECT_EQ(PrimitiveCountFromIndices(kPrimitiveTriangleStrip, 0xFFFFFFFFu), 0xFFFFFFFDu);
}
} // namespace
