/*
 * Checks the conversions branch by branch with exact matrices, then with random rotations sent
 * through a matrix and back. The from-to and look rotations are judged by where they send an axis,
 * and their failure paths by what they leave in the output.
 */
#include "Runtime/Core/Math/Rotations.h"

#include "Runtime/Core/Math/EulerAngles.h"
#include "Runtime/Core/Math/Matrix3x3f.h"
#include "Runtime/Core/Math/Matrix4x4f.h"

#include <gtest/gtest.h>

#include <cmath>
#include <random>

TEST(Rotations, MatrixToQuaternionBranches)
{
    // Half turns have trace -1 and take the diagonal branches.
    struct Case
    {
        Matrix3x3f m;
        Quaternionf expected;
    };
    // The first three rows are half turns about x, y and z, so each axis is once the largest
    // diagonal element; the identity, with trace 3, takes the other branch. In each row s is 2 and
    // the off-diagonal terms are 0, so the results are exact.
    const Case cases[] = {
        {Matrix3x3f(1, 0, 0, 0, -1, 0, 0, 0, -1), Quaternionf(1, 0, 0, 0)},
        {Matrix3x3f(-1, 0, 0, 0, 1, 0, 0, 0, -1), Quaternionf(0, 1, 0, 0)},
        {Matrix3x3f(-1, 0, 0, 0, -1, 0, 0, 0, 1), Quaternionf(0, 0, 1, 0)},
        {Matrix3x3f(1, 0, 0, 0, 1, 0, 0, 0, 1), Quaternionf(0, 0, 0, 1)},
    };
    for (const Case& c : cases)
    {
        Quaternionf q;
        MatrixToQuaternion(c.m, q);
        EXPECT_EQ(q, c.expected);
    }
}

TEST(Rotations, MatrixAndQuaternionRoundTrip)
{
    std::mt19937 rng(9);
    std::uniform_real_distribution<float> d(-1.0f, 1.0f);
    for (int n = 0; n < 500; ++n)
    {
        Quaternionf q = Normalize(Quaternionf(d(rng), d(rng), d(rng), d(rng)));
        Matrix4x4f m;
        QuaternionToMatrix(q, m);
        EXPECT_EQ(m.GetRow(3), Vector4f(0, 0, 0, 1));
        Quaternionf back;
        MatrixToQuaternion(m, back);
        // The sign is dropped because q and -q give the same matrix, so the way back may return
        // either.
        EXPECT_NEAR(std::fabs(Dot(q, back)), 1.0f, 1e-6f);
        EXPECT_NEAR(Magnitude(back), 1.0f, 1e-6f);
        // The matrix rotates like the quaternion.
        const Vector3f v(d(rng), d(rng), d(rng));
        EXPECT_TRUE(CompareApproximately(m.MultiplyVector3(v), RotateVectorByQuat(q, v), 1e-6f));
    }
}

TEST(Rotations, FromToRotationQuaternion)
{
    EXPECT_EQ(FromToRotationQuaternion(Vector3f::zero, Vector3f::xAxis), Quaternionf::identity());
    // A length of 0.000001 counts as no direction, so it gives the identity instead of a division
    // by a tiny number.
    EXPECT_EQ(FromToRotationQuaternion(Vector3f::xAxis, Vector3f(0, 0.000001f, 0)), Quaternionf::identity());
    // Unequal lengths show that only the directions matter.
    const Vector3f from(3, 0, 0), to(0, 0, -7);
    const Quaternionf q = FromToRotationQuaternion(from, to);
    EXPECT_TRUE(CompareApproximately(RotateVectorByQuat(q, Vector3f::xAxis), Vector3f(0, 0, -1), 1e-6f));
    // Opposite vectors leave the axis open, as any perpendicular one will do, so only the image of
    // the vector is checked.
    const Quaternionf opposite = FromToRotationQuaternion(Vector3f(0, 2, 0), Vector3f(0, -5, 0));
    EXPECT_TRUE(CompareApproximately(RotateVectorByQuat(opposite, Vector3f::yAxis), -Vector3f::yAxis, 1e-6f));
}

TEST(Rotations, LookRotation)
{
    // A recognisable value other than the identity, so that a write on a failed call would show.
    Quaternionf q(0.5f, 0.5f, 0.5f, 0.5f);
    const Quaternionf before = q;
    EXPECT_FALSE(LookRotationToQuaternion(Vector3f(0, 3, 0), Vector3f::yAxis, q));
    EXPECT_EQ(q, before);
    EXPECT_FALSE(LookRotationToQuaternion(Vector3f::zero, Vector3f::yAxis, q));
    EXPECT_EQ(q, before);

    // Filled with 2s so that the identity found afterwards must have been written by the failing
    // call.
    Matrix3x3f m(2, 2, 2, 2, 2, 2, 2, 2, 2);
    EXPECT_FALSE(LookRotationToMatrix(Vector3f::zero, Vector3f::yAxis, m));
    EXPECT_TRUE(m.IsIdentity(0.0f));

    // This view is perpendicular to up, so y must map to itself; a tilted view would tip the y
    // axis away from up.
    ASSERT_TRUE(LookRotationToQuaternion(Vector3f(1, 0, 1), Vector3f::yAxis, q));
    EXPECT_TRUE(CompareApproximately(RotateVectorByQuat(q, Vector3f::zAxis), Normalize(Vector3f(1, 0, 1)), 1e-6f));
    EXPECT_TRUE(CompareApproximately(RotateVectorByQuat(q, Vector3f::yAxis), Vector3f::yAxis, 1e-6f));
    // The view normalises to (0, 0, 1) and Cross(up, z) is (1, 0, 0), so the basis is the identity
    // without rounding.
    ASSERT_TRUE(LookRotationToMatrix(Vector3f(0, 0, 5), Vector3f::yAxis, m));
    EXPECT_TRUE(m.IsIdentity(0.0f));
}
