/*
 * Checks the draw helpers in d3d11draw as plain values, without creating a Direct3D device. Two
 * tests run tables of primitive types through the topology and primitive count functions, and
 * another checks how rectangles are flipped for window buffers. The last two cover objects that
 * carry state between calls, InputAssemblerFilter and DeviceHealth, so the order of their calls is
 * part of what is tested.
 */
#include "Runtime/GfxDevice/D3D/D3D11DrawSetup.h"

#include <gtest/gtest.h>

using namespace d3d11draw;

// Quads share topology 4 with triangles when drawn plainly, but become patches of four control
// points with tessellation. Strips have no patch form and must give kTopologyNone, as must a type
// outside the enum.
TEST(D3D11DrawSetup, TopologyOfEachPrimitiveTypeWithAndWithoutTessellation)
{
    struct Case
    {
        GfxPrimitiveType type;
        uint32_t plain;
        uint32_t patched;
    };
    // Patch lists of 1..4 control points are 33..36 in the API.
    const Case cases[] = {
        {kPrimitiveTriangles, 4, 35},  {kPrimitiveTriangleStrip, 5, kTopologyNone},
        {kPrimitiveQuads, 4, 36},      {kPrimitiveLines, 2, 34},
        {kPrimitiveLineStrip, 3, kTopologyNone}, {kPrimitivePoints, 1, 33},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(static_cast<int>(c.type));
        EXPECT_EQ(Topology(c.type, false), c.plain);
        EXPECT_EQ(Topology(c.type, true), c.patched);
    }
    EXPECT_EQ(Topology(static_cast<GfxPrimitiveType>(9), false), kTopologyNone);
}

// Quads count as two triangles each: 12 vertices make 3 quads and so 6 primitives. Leftover
// vertices are dropped, so 7 line vertices give 3 lines. Strips too short for one primitive give
// 0, never a negative number.
TEST(D3D11DrawSetup, PrimitiveCounts)
{
    struct Case
    {
        GfxPrimitiveType type;
        int count;
        int primitives;
    };
    const Case cases[] = {
        {kPrimitiveTriangles, 12, 4}, {kPrimitiveTriangleStrip, 6, 4}, {kPrimitiveTriangleStrip, 2, 0},
        {kPrimitiveQuads, 12, 6},     {kPrimitiveLines, 7, 3},         {kPrimitiveLineStrip, 5, 4},
        {kPrimitivePoints, 9, 9},     {kPrimitiveLineStrip, 0, 0},     {static_cast<GfxPrimitiveType>(9), 9, 0},
    };
    for (const Case& c : cases)
    {
        // Types repeat in the table, so the count is added to the label; it stays below 100, which
        // keeps the two parts readable.
        SCOPED_TRACE(static_cast<int>(c.type) * 100 + c.count);
        EXPECT_EQ(PrimitiveCount(c.type, c.count), c.primitives);
    }
}

TEST(D3D11DrawSetup, RectanglesAreMirroredOnWindowBuffersOnly)
{
    const Rect band{0, 0, 800, 100};
    const Rect onWindow = MirrorForSurface(band, true, 600);
    EXPECT_EQ(onWindow.x, 0);
    // The mirrored y is the surface height minus the bottom edge of the rectangle: 600 - (0 + 100)
    // = 500, and in the last case 100 - (20 + 40) = 40.
    EXPECT_EQ(onWindow.y, 500);
    EXPECT_EQ(onWindow.width, 800);
    EXPECT_EQ(onWindow.height, 100);
    EXPECT_EQ(MirrorForSurface(band, false, 600).y, 0);
    EXPECT_EQ(MirrorForSurface(Rect{10, 20, 30, 40}, true, 100).y, 40);
}

TEST(D3D11DrawSetup, InputAssemblerCallsOnlyOnChange)
{
    InputAssemblerFilter filter;
    // Only the addresses of these integers matter, as two distinct layouts.
    int layoutA = 0;
    int layoutB = 0;
    EXPECT_TRUE(filter.ApplyTopology(kTopologyTriangleList));
    EXPECT_FALSE(filter.ApplyTopology(kTopologyTriangleList));
    EXPECT_TRUE(filter.ApplyTopology(kTopologyLineList));
    // No layout bound is a value of its own: the first call still goes out.
    EXPECT_TRUE(filter.ApplyInputLayout(nullptr));
    EXPECT_FALSE(filter.ApplyInputLayout(nullptr));
    EXPECT_TRUE(filter.ApplyInputLayout(&layoutA));
    EXPECT_FALSE(filter.ApplyInputLayout(&layoutA));
    EXPECT_TRUE(filter.ApplyInputLayout(&layoutB));
    filter.Forget();
    // Both values equal the last ones applied before Forget, so without it these calls would
    // return false.
    EXPECT_TRUE(filter.ApplyTopology(kTopologyLineList));
    EXPECT_TRUE(filter.ApplyInputLayout(&layoutB));
}

TEST(D3D11DrawSetup, DeviceRemovalMakesTheDeviceInvalidOtherFailuresDoNot)
{
    struct Case
    {
        uint32_t result;
        bool success;
        bool validAfter;
    };
    // Success follows the top bit of the result: 0x087A0001 has it clear and passes. 0x887A0001
    // differs from the removal codes only in its low digits, yet must leave the device valid.
    const Case cases[] = {
        {0x00000000u, true, true},  {0x087A0001u, true, true},   // S_OK, a status code
        {0x80070057u, false, true}, {0x887A0001u, false, true},  // invalid argument, invalid call
        {0x887A0005u, false, false}, {0x887A0006u, false, false}, // removed, hung
        {0x887A0007u, false, false}, {0x887A0020u, false, false}, // reset, driver internal error
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.result);
        DeviceHealth health;
        EXPECT_TRUE(health.IsValid());
        EXPECT_EQ(health.Note(static_cast<int32_t>(c.result)), c.success);
        EXPECT_EQ(health.IsValid(), c.validAfter);
        // A later success does not bring a removed device back.
        EXPECT_TRUE(health.Note(0));
        EXPECT_EQ(health.IsValid(), c.validAfter);
    }
    DeviceHealth health;
    health.Note(static_cast<int32_t>(0x887A0006u));
    health.Note(static_cast<int32_t>(0x887A0005u));
    // The first removal code is kept, so the later 0x887A0005 does not replace it.
    EXPECT_EQ(static_cast<uint32_t>(health.RemovalReason()), 0x887A0006u);
}
