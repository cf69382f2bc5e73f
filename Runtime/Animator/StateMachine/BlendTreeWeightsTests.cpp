/*
 * Checks the weight functions on plain arrays, without a tree or an allocator. Two tables pair an
 * input with the expected weight of each child, in child order, and the angle function is checked
 * directly.
 */
#include "Runtime/Animator/StateMachine/BlendTreeWeights.h"

#include <gtest/gtest.h>

#include <vector>

namespace
{
using namespace animator;

struct Weights1DCase
{
    std::vector<float> thresholds;
    float x;
    std::vector<float> expected;
};

TEST(BlendTreeWeights1D, NeighboursShareTheWeightAndTheEndsHoldOutsideTheRange)
{
    // For thresholds -1 and 3 at x = 0, the first child gets (0 - 3) / (-1 - 3) = 0.75.
    const Weights1DCase cases[] = {
        {{0, 1, 2}, 0.25f, {0.75f, 0.25f, 0}},
        {{0, 1, 2}, -5.0f, {1, 0, 0}},
        {{0, 1, 2}, 7.0f, {0, 0, 1}},
        {{0, 1, 2}, 1.0f, {0, 1, 0}},
        {{0, 1, 2}, 1.5f, {0, 0.5f, 0.5f}},
        {{-1, 3}, 0.0f, {0.75f, 0.25f}},
        {{0, 1, 1, 2}, 1.0f, {0, 1, 1, 0}}, // equal neighbours both get 1
        {{0.5f}, 9.0f, {1}},
    };
    for (const Weights1DCase& c : cases)
    {
        // No case expects -7, so an entry the function fails to write shows up as a mismatch.
        std::vector<float> w(c.thresholds.size(), -7.0f);
        GetWeights1D(c.thresholds.data(), uint32_t(c.thresholds.size()), w.data(), c.x);
        for (size_t i = 0; i < w.size(); ++i)
            EXPECT_FLOAT_EQ(w[i], c.expected[i]) << "x " << c.x << " child " << i;
    }
}

struct DirectionalCase
{
    std::vector<Vector2f> positions;
    Vector2f input;
    std::vector<float> expected;
};

TEST(BlendTreeWeightsSimpleDirectional, AxesBetweenAxesCentreAndDegenerateLayouts)
{
    const std::vector<Vector2f> cross = {{0, 0}, {1, 0}, {0, 1}, {-1, 0}, {0, -1}};
    // In the last row both children have a positive cross product with the input, so no pair
    // forms; the remainder stays 1 and each child gets 0.5.
    const DirectionalCase cases[] = {
        {cross, {0.5f, 0.5f}, {0, 0.5f, 0.5f, 0, 0}},
        {cross, {1, 0}, {0, 1, 0, 0, 0}},
        {cross, {0, -1}, {0, 0, 0, 0, 1}},
        {cross, {-2, 0}, {0, 0, 0, 1, 0}},                   // beyond the child: shares renormalised
        {cross, {0.25f, 0.25f}, {0.5f, 0.25f, 0.25f, 0, 0}}, // inside the centre's triangle
        {cross, {0, 0}, {1, 0, 0, 0, 0}},
        {{{1, 0}, {0, 1}, {-1, 0}}, {0, 0}, {1 / 3.0f, 1 / 3.0f, 1 / 3.0f}},
        {{{0, 0}, {1, 0}, {0, 0}}, {0.5f, 0}, {0, 0, 0}}, // two at the origin
        {{{2, 2}}, {-1, 0}, {1}},
        // no child on one side: the centre weight 1, shared without a centre
        {{{1, 0}, {1, 1}}, {0, 1}, {0.5f, 0.5f}},
    };
    for (const DirectionalCase& c : cases)
    {
        // The prefill also proves that the layout with two children at the origin gets real zeros,
        // not untouched entries.
        std::vector<float> w(c.positions.size(), -7.0f);
        GetWeightsSimpleDirectional2D(c.positions.data(), uint32_t(c.positions.size()), w.data(), c.input.x, c.input.y);
        for (size_t i = 0; i < w.size(); ++i)
            EXPECT_NEAR(w[i], c.expected[i], 1e-6f) << "input " << c.input.x << "," << c.input.y << " child " << i;
    }
}

TEST(BlendTreeWeightsAngle, ClampsTheCosineAndGivesPiForNaN)
{
    EXPECT_NEAR(AngleBetween2D({1, 0}, {0, 1}), 1.5707963f, 1e-6f);
    EXPECT_FLOAT_EQ(AngleBetween2D({1, 0}, {3, 0}), 0.0f);
    EXPECT_NEAR(AngleBetween2D({1, 0}, {-1, 0}), 3.1415927f, 1e-6f);
    // A zero vector makes the cosine 0 / 0, which is the NaN case.
    EXPECT_NEAR(AngleBetween2D({0, 0}, {1, 0}), 3.1415927f, 1e-6f);
}
} // namespace
