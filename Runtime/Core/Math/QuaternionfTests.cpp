/*
 * Checks the quaternion operations through their effect on vectors, angles and signs, and compares
 * components only where the result should be exact. Because q and -q are the same rotation,
 * SameRotation compares by the size of the dot product. Angles are in radians throughout.
 */
#include "Runtime/Core/Math/Quaternionf.h"

#include "Runtime/Core/Math/EulerAngles.h"

#include <gtest/gtest.h>

#include <cmath>
#include <random>

namespace
{
bool SameRotation(const Quaternionf& a, const Quaternionf& b, float tolerance)
{
    // For unit quaternions the dot is the cosine of half the angle between them, so the tolerance
    // is not an angle: 1e-6 here lets through about 0.0028 radians.
    return std::fabs(std::fabs(Dot(a, b)) - 1.0f) <= tolerance;
}
} // namespace

TEST(Quaternionf, HamiltonProductRotatesByTheRightFactorFirst)
{
    // Quarter turns about two different axes do not commute, so swapping the factors would move v
    // elsewhere.
    const Quaternionf a = EulerToQuaternion(Vector3f(0.0f, 1.5707964f, 0.0f));
    const Quaternionf b = EulerToQuaternion(Vector3f(1.5707964f, 0.0f, 0.0f));
    const Vector3f v(0.3f, -1.0f, 2.0f);
    EXPECT_TRUE(
        CompareApproximately(RotateVectorByQuat(a * b, v), RotateVectorByQuat(a, RotateVectorByQuat(b, v)), 1e-5f));
    // The components of the product by the formula.
    const Quaternionf p(1, 2, 3, 4), q(5, 6, 7, 8);
    // Works out to (24, 48, 48, -6); integers this small are exact in float.
    EXPECT_EQ(p * q, Quaternionf(4 * 5 + 1 * 8 + 2 * 7 - 3 * 6, 4 * 6 + 2 * 8 + 3 * 5 - 1 * 7,
                                 4 * 7 + 3 * 8 + 1 * 6 - 2 * 5, 4 * 8 - 1 * 5 - 2 * 6 - 3 * 7));
}

TEST(Quaternionf, RotateVectorByQuat)
{
    // A quaternion holds half the angle, so a quarter turn uses pi / 4; it carries x onto y.
    const Quaternionf quarterZ(0.0f, 0.0f, std::sin(0.7853982f), std::cos(0.7853982f));
    const Vector3f r = RotateVectorByQuat(quarterZ, Vector3f::xAxis);
    EXPECT_NEAR(r.x, 0.0f, 1e-6f);
    EXPECT_NEAR(r.y, 1.0f, 1e-6f);
    EXPECT_EQ(RotateVectorByQuat(Quaternionf::identity(), Vector3f(1, 2, 3)), Vector3f(1, 2, 3));
}

TEST(Quaternionf, SlerpTakesTheShorterArc)
{
    const Quaternionf q = Normalize(Quaternionf(0.1f, 0.2f, 0.3f, 0.9f));
    for (float t : {0.0f, 0.3f, 1.0f})
        EXPECT_TRUE(SameRotation(Slerp(q, -q, t), q, 1e-6f)) << t;
    // The inputs sum to zero, so blending them without negating one would cancel at the halfway
    // point; the result must also stay on q's side.
    EXPECT_EQ(Slerp(q, -q, 0.5f).w > 0.0f, q.w > 0.0f);
}

TEST(Quaternionf, SlerpOfNearlyParallelIsTheNormalisedLinearBlend)
{
    // Dot 0.96: the linear branch.
    const Quaternionf a(0.0f, 0.0f, 0.0f, 1.0f);
    // The y component is sqrt(1 - 0.9216) = 0.28, which makes b unit length with a dot of 0.96
    // against the identity.
    const Quaternionf b(0.0f, std::sqrt(1.0f - 0.96f * 0.96f), 0.0f, 0.96f);
    EXPECT_EQ(Slerp(a, b, 0.25f), QuaternionNlerp(a, b, 0.25f));
}

TEST(Quaternionf, SlerpInterpolatesTheAngleLinearly)
{
    const Quaternionf a = Quaternionf::identity();
    const Quaternionf b = EulerToQuaternion(Vector3f(0.0f, 2.0f, 0.0f));
    // The last t extrapolates beyond b: 1.5 * 2.0 = 3.0 radians, still below pi, so the measured
    // angle does not wrap.
    for (float t : {0.25f, 0.5f, 0.75f, 1.5f})
        EXPECT_NEAR(QuaternionAngle(a, Slerp(a, b, t)), 2.0f * t > 3.1415927f ? 0 : 2.0f * t, 1e-5f) << t;
    EXPECT_NEAR(QuaternionAngle(a, b), 2.0f, 1e-6f);
    // The float dot product of a unit quaternion with itself may fall just below 1.
    EXPECT_NEAR(QuaternionAngle(b, b), 0.0f, 1e-3f);
    EXPECT_EQ(QuaternionAngle(a, a), 0.0f);
}

TEST(Quaternionf, NlerpNegatesOppositeAndNormalises)
{
    const Quaternionf a = Quaternionf::identity();
    const Quaternionf b = EulerToQuaternion(Vector3f(0.0f, 0.0f, 1.0f));
    // The dot of a and -b is -cos(0.5), about -0.88, so the long way round would be taken without
    // the negation. At t = 0.5 symmetry makes the normalised blend land on exactly half of the 1
    // radian angle.
    const Quaternionf r = QuaternionNlerp(a, -b, 0.5f);
    EXPECT_NEAR(Magnitude(r), 1.0f, 1e-6f);
    EXPECT_GT(r.w, 0.0f);
    EXPECT_NEAR(QuaternionAngle(a, r), 0.5f, 1e-5f);
}
