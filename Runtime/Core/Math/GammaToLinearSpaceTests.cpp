/*
 * Checks GammaToLinearSpace against the same formulas written out, with inputs in each branch and
 * on the edges between them.
 */
#include "Runtime/Core/Math/GammaToLinearSpace.h"

#include <gtest/gtest.h>

#include <cmath>

TEST(GammaToLinearSpace, EachRangeOfTheCurve)
{
    // 0.04045 sits on the inclusive bound and must be divided; -0.5 shows negatives stay linear.
    const struct
    {
        float gamma;
        float linear;
    } cases[] = {
        {0.0f, 0.0f},
        {0.04045f, 0.04045f / 12.92f},
        {-0.5f, -0.5f / 12.92f},
        {0.5f, std::pow((0.5f + 0.055f) / 1.055f, 2.4f)},
        {1.0f, 1.0f},
        {2.0f, std::pow(2.0f, 2.2f)},
    };
    for (const auto& c : cases)
        EXPECT_FLOAT_EQ(GammaToLinearSpace(c.gamma), c.linear) << c.gamma;
    // The two pieces meet: no jump across the linear segment's end.
    EXPECT_NEAR(GammaToLinearSpace(0.0405f), GammaToLinearSpace(0.04045f), 1e-5f);
}
