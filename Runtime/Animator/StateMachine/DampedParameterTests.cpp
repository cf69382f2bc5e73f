#include "Runtime/Animator/StateMachine/DampedParameter.h"

#include <gtest/gtest.h>

namespace
{
using animator::DampedFloatStep;

struct DampedCase
{
    float current, damping, target, deltaTime, expected;
};

TEST(DampedFloatStep, MovesTowardTheTargetByTheDampedFraction)
{
    const DampedCase cases[] = {
        {0.0f, 0.1f, 1.0f, 0.1f, 0.5f},   // halfway
        {0.0f, 0.1f, 1.0f, -0.1f, 0.5f},  // a negative step counts by its size
        {0.25f, 0.1f, 1.0f, 0.0f, 0.25f}, // no time, no move
        {2.0f, 0.3f, -1.0f, 0.1f, 1.25f}, // downward: 2 - 3 * 0.25
        {0.0f, 0.0f, 1.0f, 0.1f, 1.0f},   // no damping: the target
        {0.0f, -1.0f, 4.0f, 0.1f, 4.0f},  // negative damping: the target
    };
    for (const DampedCase& c : cases)
        EXPECT_FLOAT_EQ(DampedFloatStep(c.current, c.damping, c.target, c.deltaTime), c.expected)
            << c.current << " -> " << c.target << " damping " << c.damping << " dt " << c.deltaTime;
}
} // namespace
