/*
 * Checks the state translation functions against GL enum constants written out by hand. Nothing
 * here calls GL: the GLEW header serves for its constants alone, so these tests need neither a
 * context nor a driver. The inputs are engine state values and, in places, values just outside the
 * tables, since the fallback for those is part of what callers rely on.
 */
#include <GL/glew.h>

#include "Runtime/GfxDevice/OpenGL/Legacy/StateTablesGL.h"

#include <gtest/gtest.h>

namespace state_tables_gl_tests
{
TEST(StateTablesGL, CompareFunctionZeroPassesEveryTest)
{
    // 0 is the comparison of a state that has its test off: it must never
    // fail a stencil test of a state that leaves the comparison unset.
    const unsigned expected[] = {GL_ALWAYS,  GL_NEVER,    GL_LESS,   GL_EQUAL, GL_LEQUAL,
                                 GL_GREATER, GL_NOTEQUAL, GL_GEQUAL, GL_ALWAYS};
    for (int i = 0; i < 9; ++i)
        EXPECT_EQ(CompareFunctionGL(i), expected[i]) << i;
    // One past the last comparison and one below the first fall back to the same value as 0.
    EXPECT_EQ(CompareFunctionGL(9), unsigned(GL_ALWAYS));
    EXPECT_EQ(CompareFunctionGL(-1), unsigned(GL_ALWAYS));
}

TEST(StateTablesGL, TablesInEngineOrder)
{
    EXPECT_EQ(BlendFactorGL(0), unsigned(GL_ZERO));
    EXPECT_EQ(BlendFactorGL(2), unsigned(GL_DST_COLOR));
    EXPECT_EQ(BlendFactorGL(10), unsigned(GL_ONE_MINUS_SRC_ALPHA));
    EXPECT_EQ(BlendFactorGL(11), unsigned(GL_ZERO));
    EXPECT_EQ(BlendOperationGL(1), unsigned(GL_FUNC_SUBTRACT));
    EXPECT_EQ(BlendOperationGL(4), unsigned(GL_MAX));
    for (int op = 5; op <= 35; ++op)
        EXPECT_EQ(BlendOperationGL(op), unsigned(GL_FUNC_ADD)) << op;
    EXPECT_EQ(StencilOperationGL(7), unsigned(GL_DECR_WRAP));
    EXPECT_EQ(TextureTargetGL(4), unsigned(GL_TEXTURE_CUBE_MAP));
    EXPECT_EQ(TextureTargetGL(0), 0u);
    EXPECT_EQ(PrimitiveTopologyGL(2), unsigned(GL_QUADS));
    EXPECT_EQ(VertexChannelFormatGL(1), unsigned(GL_HALF_FLOAT));
}

TEST(StateTablesGL, OneZeroFactorsTurnBlendingOff)
{
    EXPECT_FALSE(IsBlendingEnabledGL(GL_ONE, GL_ZERO, GL_ONE, GL_ZERO));
    EXPECT_TRUE(IsBlendingEnabledGL(GL_ONE, GL_ONE, GL_ONE, GL_ZERO));
    // Colour would pass through unchanged, but a zero alpha source writes alpha 0 instead of the
    // source alpha, so blending has to stay on.
    EXPECT_TRUE(IsBlendingEnabledGL(GL_ONE, GL_ZERO, GL_ZERO, GL_ZERO));
    EXPECT_TRUE(IsBlendingEnabledGL(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA, GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA));
}

TEST(StateTablesGL, FrontFaceFollowsBackfaceModeAndNegativeScale)
{
    EXPECT_EQ(FrontFaceGL(false, false), unsigned(GL_CW));
    EXPECT_EQ(FrontFaceGL(false, true), unsigned(GL_CCW));
    EXPECT_EQ(FrontFaceGL(true, true), unsigned(GL_CW));
    EXPECT_EQ(FrontFaceGL(true, false), unsigned(GL_CCW));
}

TEST(StateTablesGL, PrimitiveCounts)
{
    // Topology 1 shares vertices, so 10 make 10 - 2 = 8; topology 2 takes four each, so 8 make 2;
    // in topology 3 the odd vertex of 7 is dropped, leaving 3.
    const struct
    {
        int topology, count, primitives;
    } cases[] = {{0, 9, 3}, {0, 2, 0}, {1, 10, 8}, {1, 1, 0}, {2, 8, 2},
                 {3, 7, 3}, {4, 1, 0}, {4, 5, 4},  {5, 6, 6}, {9, 30, 0}};
    for (const auto& c : cases)
        EXPECT_EQ(CountPrimitivesGL(c.topology, c.count), c.primitives) << c.topology << " " << c.count;
}

TEST(StateTablesGL, ColorMaskBits)
{
    const ColorMaskGL all = ColorMaskFromBitsGL(15);
    EXPECT_TRUE(all.red && all.green && all.blue && all.alpha);
    // 9 is 8 + 1, the highest and the lowest bit, so a reversed bit order would still pass here.
    const ColorMaskGL redAlpha = ColorMaskFromBitsGL(9);
    EXPECT_TRUE(redAlpha.red && redAlpha.alpha);
    EXPECT_FALSE(redAlpha.green || redAlpha.blue);
}
} // namespace state_tables_gl_tests
