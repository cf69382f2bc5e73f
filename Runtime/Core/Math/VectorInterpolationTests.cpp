/*
 * Checks the vector functions against results worked out by hand, with inputs chosen to reach the
 * degenerate branches as well as the ordinary ones. EXPECT_EQ on vectors goes through the exact
 * operator==, so it serves where the expected floats are reproduced exactly. Results that pass
 * through roots or rotations are mostly compared within a tolerance.
 */
#include "Runtime/Core/Math/VectorInterpolation.h"

#include <gtest/gtest.h>

#include <cmath>

TEST(VectorInterpolation, OrthoNormalizeTwoVectors)
{
    // The zero a is replaced by the x axis; b is already perpendicular to that and is only scaled.
    Vector3f a = Vector3f::zero, b(0, 2, 0);
    OrthoNormalize(a, b);
    EXPECT_EQ(a, Vector3f(1, 0, 0));
    EXPECT_EQ(b, Vector3f(0, 1, 0));

    a = Vector3f(0, 0, 3);
    // b points against a, so subtracting its projection leaves nothing and the fallback supplies
    // it.
    b = Vector3f(0, 0, -1);
    OrthoNormalize(a, b);
    EXPECT_EQ(a, Vector3f(0, 0, 1));
    EXPECT_EQ(b, AnyPerpendicularVector(a));
    EXPECT_NEAR(Dot(a, b), 0.0f, 1e-7f);
    EXPECT_NEAR(Magnitude(b), 1.0f, 1e-7f);
}

TEST(VectorInterpolation, OrthoNormalizeThreeVectors)
{
    // Once a is unit length, b loses 1 along a, and c loses 1 along each of a and b, leaving the
    // three axes.
    Vector3f a(2, 0, 0), b(1, 1, 0), c(1, 1, 1);
    OrthoNormalize(a, b, c);
    EXPECT_EQ(a, Vector3f(1, 0, 0));
    EXPECT_TRUE(CompareApproximately(b, Vector3f(0, 1, 0), 1e-7f));
    EXPECT_TRUE(CompareApproximately(c, Vector3f(0, 0, 1), 1e-7f));

    // c in the plane of a and b becomes a × b.
    a = Vector3f(1, 0, 0);
    b = Vector3f(0, 1, 0);
    c = Vector3f(3, 4, 0);
    OrthoNormalize(a, b, c);
    EXPECT_EQ(c, Vector3f(0, 0, 1));
}

TEST(VectorInterpolation, AnyPerpendicularVector)
{
    // (0, 0, 1) and the normalised (1, 2, 3), whose z is about 0.80, take the branch for a large
    // z; the other two take the second branch.
    for (const Vector3f& n : {Vector3f(0, 0, 1), Vector3f(1, 0, 0), Normalize(Vector3f(1, 2, 3)), Vector3f(0, -1, 0)})
    {
        const Vector3f p = AnyPerpendicularVector(n);
        EXPECT_NEAR(Dot(p, n), 0.0f, 1e-6f);
        EXPECT_NEAR(Magnitude(p), 1.0f, 1e-6f);
    }
}

TEST(VectorInterpolation, NormalizeWithInverseLength)
{
    // Starts at a value no inverse length can have, so an output left unwritten would show.
    float inv = -1.0f;
    EXPECT_EQ(NormalizeWithInverseLength(Vector3f(3, 4, 0), inv), Vector3f(0.6f, 0.8f, 0));
    EXPECT_FLOAT_EQ(inv, 0.2f);
    // The x component is below the cut-off and counts as 0, which leads to the zero-vector result.
    EXPECT_EQ(NormalizeWithInverseLength(Vector3f(0.000001f, 0, 0), inv), Vector3f(0, 1, 0));
    EXPECT_EQ(inv, 0.0f);

    // Huge and tiny vectors normalise without overflow or underflow.
    const Vector3f huge = NormalizeWithInverseLength(Vector3f(3e30f, -4e30f, 0), inv);
    EXPECT_TRUE(CompareApproximately(huge, Vector3f(0.6f, -0.8f, 0), 1e-6f));
    // The length is 5e30, whose square would not fit in a float; its inverse is 2e-31.
    EXPECT_NEAR(inv, 2e-31f, 1e-36f);

    float invLength, maxComponent;
    // Ties go to the earlier component; signs are kept.
    const Vector3f r = NormalizeScaledByMaxComponent(Vector3f(-2, 2, 1), invLength, maxComponent);
    EXPECT_EQ(maxComponent, 2.0f);
    // The ratios to the largest component are 1 and 0.5, and the root of 1 + 1 + 0.25 is 1.5.
    EXPECT_FLOAT_EQ(invLength, 1.0f / 1.5f);
    EXPECT_TRUE(CompareApproximately(r, Vector3f(-2, 2, 1) / 3.0f, 1e-6f));
    NormalizeScaledByMaxComponent(Vector3f::zero, invLength, maxComponent);
    EXPECT_EQ(invLength, 0.0f);
    EXPECT_EQ(maxComponent, 1.0f);
}

TEST(VectorInterpolation, MoveTowards)
{
    struct Case
    {
        float current, target, maxDelta, expected;
    };
    // Each direction is tried with a step that falls short and one that would overshoot; the last
    // row starts at its target.
    const Case cases[] = {{0, 10, 3, 3}, {0, 10, 30, 10}, {10, 0, 3, 7}, {10, 0, 30, 0}, {5, 5, 1, 5}};
    for (const Case& c : cases)
        EXPECT_EQ(MoveTowardsValue(c.current, c.target, c.maxDelta), c.expected);

    EXPECT_EQ(MoveTowardsPoint(Vector3f::zero, Vector3f(0, 10, 0), 4.0f), Vector3f(0, 4, 0));
    EXPECT_EQ(MoveTowardsPoint(Vector3f::zero, Vector3f(0, 10, 0), 40.0f), Vector3f(0, 10, 0));
    // The gap of about 0.000001 exceeds the zero step but is too short to divide by, so the start
    // point comes back.
    EXPECT_EQ(MoveTowardsPoint(Vector3f(1, 1, 1), Vector3f(1, 1, 1.000001f), 0.0f), Vector3f(1, 1, 1));
}

TEST(VectorInterpolation, RotateTowards)
{
    // Opposite vectors turn by exactly maxRadians about a perpendicular axis.
    const Vector3f r = RotateTowards(Vector3f(2, 0, 0), Vector3f(-2, 0, 0), 0.5f, 0.0f);
    EXPECT_NEAR(Magnitude(r), 2.0f, 1e-6f);
    // Both vectors have length 2, so dividing their dot product by 4 leaves the cosine.
    EXPECT_NEAR(std::acos(Dot(r, Vector3f(2, 0, 0)) / 4.0f), 0.5f, 1e-5f);

    // The angle step is capped; the length steps towards the target's.
    const Vector3f s = RotateTowards(Vector3f(1, 0, 0), Vector3f(0, 3, 0), 0.25f, 0.5f);
    // The length grows from 1 by the allowed 0.5, short of the target's 3.
    EXPECT_NEAR(Magnitude(s), 1.5f, 1e-6f);
    EXPECT_NEAR(std::atan2(s.y, s.x), 0.25f, 1e-6f);
    EXPECT_EQ(s.z, 0.0f);

    // Ten radians far exceeds the quarter turn between the vectors, so the turn has to end on the
    // target.
    const Vector3f reach = RotateTowards(Vector3f(1, 0, 0), Vector3f(0, 1, 0), 10.0f, 1.0f);
    EXPECT_TRUE(CompareApproximately(reach, Vector3f(0, 1, 0), 1e-6f));
    // A zero vector moves like a point.
    EXPECT_EQ(RotateTowards(Vector3f::zero, Vector3f(0, 5, 0), 1.0f, 2.0f), Vector3f(0, 2, 0));
}

TEST(VectorInterpolation, SlerpVector3)
{
    // Half of a quarter turn is about 0.7853982 radians, and the length is midway between 1 and 3.
    const Vector3f mid = SlerpVector3(Vector3f(1, 0, 0), Vector3f(0, 3, 0), 0.5f);
    EXPECT_NEAR(Magnitude(mid), 2.0f, 1e-6f);
    EXPECT_NEAR(std::atan2(mid.y, mid.x), 0.7853982f, 1e-6f);

    const Vector3f opposite = SlerpVector3(Vector3f(1, 0, 0), Vector3f(-1, 0, 0), 0.5f);
    // The rotation axis is arbitrary for opposite vectors, so only the angle and length are
    // checked, not the direction.
    EXPECT_NEAR(Dot(opposite, Vector3f(1, 0, 0)), 0.0f, 1e-6f);
    EXPECT_NEAR(Magnitude(opposite), 1.0f, 1e-6f);

    // A zero start has no direction, so the blend is linear: a quarter of 4 is 1. The parallel
    // pair after it blends linearly too.
    EXPECT_EQ(SlerpVector3(Vector3f::zero, Vector3f(0, 4, 0), 0.25f), Vector3f(0, 1, 0));
    EXPECT_EQ(SlerpVector3(Vector3f(1, 0, 0), Vector3f(3, 0, 0), 0.5f), Vector3f(2, 0, 0));
}

TEST(VectorInterpolation, SmoothStep)
{
    struct Case
    {
        float t, expected;
    };
    const Case cases[] = {{-1.0f, 10.0f}, {0.0f, 10.0f}, {0.5f, 15.0f}, {1.0f, 20.0f}, {2.0f, 20.0f}};
    for (const Case& c : cases)
        EXPECT_FLOAT_EQ(SmoothStepInterpolate(10.0f, 20.0f, c.t), c.expected) << c.t;
    // At 0, 0.5 and 1 a straight line would give the same values; 0.25 tells the curve apart from
    // it.
    EXPECT_FLOAT_EQ(SmoothStepInterpolate(0.0f, 1.0f, 0.25f), 0.15625f);
}
