/*
 * Runs one table of inputs through both curves, then checks that the colour forms apply them to r,
 * g and b alone.
 */
#include "Runtime/Core/Math/SRGBCurves.h"

#include <gtest/gtest.h>

#include <cmath>

TEST(SRGBCurves, EachBranchOfBothCurves)
{
    // Both functions receive the same input; linear and gamma are their separate results, not a
    // round trip.
    struct Case
    {
        float in;
        float linear;
        float gamma;
    };
    // 0.04045 is the decoding knee and still belongs to the straight segment, but it lies above
    // the encoding knee and so takes the power there.
    const Case cases[] = {
        // Below both knees: the straight segments (linear to gamma clamps at 0).
        {-0.5f, -0.5f / 12.92f, 0.0f},
        {0.0f, 0.0f, 0.0f},
        {0.002f, 0.002f / 12.92f, 12.92f * 0.002f},
        {0.04045f, 0.04045f / 12.92f, 1.055f * std::pow(0.04045f, 0.4166667f) - 0.055f},
        {0.5f, std::pow(0.555f / 1.055f, 2.4f), 1.055f * std::pow(0.5f, 0.4166667f) - 0.055f},
        // Exactly 1 stays 1 either way; above 1 plain powers.
        {1.0f, 1.0f, 1.0f},
        {2.0f, std::pow(2.0f, 2.2f), std::pow(2.0f, 0.45454547f)},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.in);
        EXPECT_FLOAT_EQ(GammaToLinearValue(c.in), c.linear);
        EXPECT_FLOAT_EQ(LinearToGammaValue(c.in), c.gamma);
    }
    // Fixed numbers catch a wrong constant that the table's formulas might share with the code.
    EXPECT_NEAR(GammaToLinearValue(0.5f), 0.2140f, 1e-4f);
    EXPECT_NEAR(LinearToGammaValue(0.04f), 0.2209f, 1e-4f);
}

TEST(SRGBCurves, ColoursConvertRGBAndKeepAlpha)
{
    const ColorRGBAf linear = GammaToLinearColor(ColorRGBAf(0.5f, 1.0f, 0.0f, 0.5f));
    EXPECT_FLOAT_EQ(linear.r, GammaToLinearValue(0.5f));
    EXPECT_EQ(linear.g, 1.0f);
    EXPECT_EQ(linear.b, 0.0f);
    // Alpha sent through the curve would come out near 0.214.
    EXPECT_EQ(linear.a, 0.5f);
    const ColorRGBAf back = LinearToGammaColor(linear);
    EXPECT_NEAR(back.r, 0.5f, 1e-6f);
    EXPECT_EQ(back.a, 0.5f);
}
