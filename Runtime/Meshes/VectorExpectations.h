#pragma once
// Component-wise closeness of vectors for the geometry tests.

#include "Runtime/Core/Math/Vector3f.h"

#include <gtest/gtest.h>

inline void ExpectNear(const Vector3f& a, const Vector3f& b, float tolerance = 1e-4f)
{
    EXPECT_NEAR(a.x, b.x, tolerance);
    EXPECT_NEAR(a.y, b.y, tolerance);
    EXPECT_NEAR(a.z, b.z, tolerance);
}
