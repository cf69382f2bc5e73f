#pragma once
// Expectations on the animator's four-wide values, for tests.

#include "Runtime/Animator/Math/Float4Math.h"

#include <gtest/gtest.h>

#include <cmath>

namespace animator::testing
{
// The first three lanes, each within the tolerance.
inline void ExpectNear3Lanes(const float4& a, const float4& b, float tolerance)
{
    EXPECT_NEAR(a.x, b.x, tolerance);
    EXPECT_NEAR(a.y, b.y, tolerance);
    EXPECT_NEAR(a.z, b.z, tolerance);
}
// Two unit quaternions of the same rotation (q and -q alike).
inline void ExpectSameRotation(const float4& a, const float4& b, float tolerance)
{
    EXPECT_NEAR(std::fabs(Dot4(a, b)), 1.0f, tolerance);
}
} // namespace animator::testing
