/*
 * Checks the Euler conversions against rotation matrices built independently in double, then by
 * round trips, at gimbal lock and at the edges of wrapping. The reference comes from plain axis
 * rotations multiplied in the order kApplication lists, so it shares no formula with the code
 * under test. Rotations are compared as matrices, and angles modulo a full turn, because different
 * numbers can describe the same rotation. Random inputs use fixed seeds, which makes each run
 * repeat the same sequence.
 */
#include "Runtime/Core/Math/EulerAngles.h"

#include "Runtime/Core/Math/Matrix3x3f.h"
#include "Runtime/Core/Math/Rotations.h"

#include <gtest/gtest.h>

#include <cmath>
#include <random>

namespace
{
const double kPi = 3.14159265358979323846;

struct Mat3d
{
    double m[3][3];
};

Mat3d Multiply(const Mat3d& a, const Mat3d& b)
{
    // The braces zero the matrix, which the accumulation below relies on.
    Mat3d r{};
    for (int i = 0; i < 3; ++i)
        for (int j = 0; j < 3; ++j)
            for (int k = 0; k < 3; ++k)
                r.m[i][j] += a.m[i][k] * b.m[k][j];
    return r;
}

Mat3d AxisRotation(int axis, double angle)
{
    const double c = std::cos(angle), s = std::sin(angle);
    Mat3d r{};
    // The other two axes in cyclic order, which keeps the sign of the sine right for every axis.
    // Axis 1 gives a = 2 and b = 0, so the positive sine lands at row 0, column 2.
    const int a = (axis + 1) % 3, b = (axis + 2) % 3;
    r.m[axis][axis] = 1.0;
    r.m[a][a] = c;
    r.m[b][b] = c;
    r.m[b][a] = s;
    r.m[a][b] = -s;
    return r;
}

// The axes in the order they are applied, per rotation order.
const int kApplication[6][3] = {{0, 1, 2}, {0, 2, 1}, {1, 2, 0}, {1, 0, 2}, {2, 0, 1}, {2, 1, 0}};

// Rotations about fixed axes in double: last · middle · first.
Mat3d ReferenceMatrix(const Vector3f& angles, int order)
{
    const int* axes = kApplication[order];
    // Angles are picked by axis, not by position: order 4 starts with axis 2 and so uses
    // angles[2]. Each later rotation is multiplied on the left.
    Mat3d r = AxisRotation(axes[0], angles[axes[0]]);
    r = Multiply(AxisRotation(axes[1], angles[axes[1]]), r);
    r = Multiply(AxisRotation(axes[2], angles[axes[2]]), r);
    return r;
}

// Compares matrices because q and -q are the same rotation but differ in every component.
void ExpectSameRotation(const Quaternionf& q, const Mat3d& ref, double tolerance, const char* what)
{
    Matrix3x3f m;
    QuaternionToMatrix(q, m);
    for (int r = 0; r < 3; ++r)
        for (int c = 0; c < 3; ++c)
            EXPECT_NEAR(m.Get(r, c), ref.m[r][c], tolerance) << what << " element " << r << "," << c;
}

// Brings the difference into -π to π, so angles a full turn apart count as equal. For 6.2 and
// -0.08 the difference 6.28 becomes about -0.003. The remainder keeps the sign of its dividend, so
// both corrections are needed.
double WrapDifference(double a, double b)
{
    double d = std::fmod(a - b, 2.0 * kPi);
    if (d > kPi)
        d -= 2.0 * kPi;
    if (d < -kPi)
        d += 2.0 * kPi;
    return d;
}
} // namespace

TEST(EulerAngles, ToQuaternionMatchesDoubleReferenceInAllOrders)
{
    std::mt19937 rng(1);
    // Reaches past a full turn both ways, since the conversion to a quaternion has no input range
    // to respect.
    std::uniform_real_distribution<float> d(-7.0f, 7.0f);
    for (int order = 0; order < 6; ++order)
        for (int n = 0; n < 100; ++n)
        {
            const Vector3f e(d(rng), d(rng), d(rng));
            ExpectSameRotation(EulerToQuaternion(e, math::RotationOrder(order)), ReferenceMatrix(e, order), 2e-6,
                               "order");
        }
}

TEST(EulerAngles, RoundTripInAllOrdersReturnsAnglesModuloTwoPi)
{
    std::mt19937 rng(2);
    std::uniform_real_distribution<float> d(-3.0f, 3.0f);
    // The middle angle comes back from an arc sine, so it must stay within a quarter turn, about
    // 1.5708. Beyond that the same rotation would return as a different set of three angles.
    std::uniform_real_distribution<float> middle(-1.4f, 1.4f);
    for (int order = 0; order < 6; ++order)
    {
        const math::RotationOrder o = math::RotationOrder(order);
        for (int n = 0; n < 200; ++n)
        {
            Vector3f e(d(rng), d(rng), d(rng));
            e[kApplication[order][1]] = middle(rng); // away from gimbal lock
            const Vector3f back = QuaternionToEuler(EulerToQuaternion(e, o), o);
            for (int i = 0; i < 3; ++i)
            {
                EXPECT_NEAR(WrapDifference(back[i], e[i]), 0.0, 2e-4) << "order " << order << " axis " << i;
                // These are the bounds that wrapping leaves, including its small negative margin.
                EXPECT_GE(back[i], -0.0001f);
                EXPECT_LE(back[i], 6.2830853f);
            }
        }
    }
}

TEST(EulerAngles, GimbalLockInAllOrdersKeepsTheRotation)
{
    // The outer angle that gimbal lock sets to zero, per order.
    const int kZeroed[6] = {0, 0, 1, 1, 2, 2};
    for (int order = 0; order < 6; ++order)
        for (float sign : {1.0f, -1.0f})
        {
            const math::RotationOrder o = math::RotationOrder(order);
            Vector3f e(0.3f, 0.4f, 0.5f);
            // Puts the middle axis of this order on a quarter turn, up or down, to force the lock
            // branch.
            e[kApplication[order][1]] = sign * 1.5707964f;
            const Quaternionf q = EulerToQuaternion(e, o);
            const Vector3f back = QuaternionToEuler(q, o);
            // Exact, because the branch assigns zero and wrapping leaves zero alone.
            EXPECT_EQ(back[kZeroed[order]], 0.0f) << "order " << order;
            // Accuracy is limited by the arc sine at ±1.
            ExpectSameRotation(EulerToQuaternion(back, o), ReferenceMatrix(e, order), 2e-3, "gimbal");
        }
}

TEST(EulerAngles, WorkedGimbalValuesInDefaultOrder)
{
    const Vector3f up = QuaternionToEuler(EulerToQuaternion(Vector3f(1.5707964f, 0.3f, 0.4f)));
    EXPECT_NEAR(up.x, 1.5707964f, 1e-3f);
    // y - z = 0.3 - 0.4 = -0.1, which wraps to about 6.18319.
    EXPECT_NEAR(up.y, 6.1831855f, 1e-5f);
    EXPECT_EQ(up.z, 0.0f);

    const Vector3f down = QuaternionToEuler(EulerToQuaternion(Vector3f(-1.5707964f, 0.3f, 0.4f)));
    EXPECT_NEAR(down.x, 6.2831855f - 1.5707964f, 1e-3f);
    // Looking down the sum is kept instead: 0.3 + 0.4 = 0.7. The x angle is negative and so comes
    // back one full turn higher.
    EXPECT_NEAR(down.y, 0.7f, 1e-5f);
    EXPECT_EQ(down.z, 0.0f);
}

TEST(EulerAngles, IdentityAndInvalidOrder)
{
    for (int order = 0; order < 6; ++order)
        EXPECT_EQ(QuaternionToEuler(Quaternionf::identity(), math::RotationOrder(order)), Vector3f::zero);

    // Arbitrary values, so that any write by the call with an order out of range would show.
    Quaternionf q(0.1f, 0.2f, 0.3f, 0.4f);
    EulerToQuaternion(q, Vector3f(1, 2, 3), math::RotationOrder(6));
    EXPECT_EQ(q, Quaternionf(0.1f, 0.2f, 0.3f, 0.4f));
    EXPECT_EQ(QuaternionToEuler(Quaternionf::identity(), math::RotationOrder(6)), Vector3f::zero);
}

TEST(EulerAngles, WrapIsOneStepInDouble)
{
    const Vector3f w = WrapEulerAnglesToPositive(Vector3f(-0.00005f, -0.0002f, 7.0f));
    // Inside the negative margin, so it passes through unchanged, while the next component lies
    // beyond it and gains a turn.
    EXPECT_EQ(w.x, -0.00005f);
    EXPECT_EQ(w.y, float(double(-0.0002f) + 6.2831854820251465));
    EXPECT_NEAR(w.y, 6.2829855f, 1e-6f);
    EXPECT_EQ(w.z, float(double(7.0f) - 6.2831854820251465));
    // More than one turn out stays out after the single step.
    EXPECT_GT(WrapEulerAnglesToPositive(Vector3f(20.0f, 0, 0)).x, 6.2830853f);
    // The upper limit itself is still in range; only larger values are reduced.
    EXPECT_EQ(WrapEulerAnglesToPositive(Vector3f(6.2830853f, 0, 0)).x, 6.2830853f);
}

TEST(EulerAngles, MatrixRouteAgreesAndReportsGimbal)
{
    std::mt19937 rng(3);
    std::uniform_real_distribution<float> d(-3.0f, 3.0f);
    for (int n = 0; n < 100; ++n)
    {
        // The factor keeps x within 1.35 radians, whose sine of about 0.976 is below the 0.999
        // limit, so the matrix route never enters its lock branch here.
        const Vector3f e(d(rng) * 0.45f, d(rng), d(rng));
        const Quaternionf q = EulerToQuaternion(e);
        const Vector3f viaMatrix = QuaternionToEulerOld(q);
        const Vector3f direct = QuaternionToEuler(q);
        for (int i = 0; i < 3; ++i)
            EXPECT_NEAR(WrapDifference(viaMatrix[i], direct[i]), 0.0, 1e-4);

        // Also checks that building the matrix straight from angles agrees with going through the
        // quaternion.
        Matrix3x3f m;
        EulerAnglesToMatrix(e, m);
        Matrix3x3f fromQ;
        QuaternionToMatrix(q, fromQ);
        for (int i = 0; i < 9; ++i)
            EXPECT_NEAR(m[i], fromQ[i], 2e-6f);
    }

    Matrix3x3f m;
    Vector3f angles;
    // With z at zero the combined turn is just y, so 0.3 is expected back although the call
    // reports lock.
    EulerAnglesToMatrix(Vector3f(1.5707964f, 0.3f, 0.0f), m);
    EXPECT_FALSE(MatrixToEulerAngles(m, angles));
    EXPECT_EQ(angles.x, 1.5707964f);
    EXPECT_EQ(angles.z, 0.0f);
    EXPECT_NEAR(angles.y, 0.3f, 1e-5f);
    EulerAnglesToMatrix(Vector3f(-1.5707964f, 0.3f, 0.0f), m);
    EXPECT_FALSE(MatrixToEulerAngles(m, angles));
    // The lock branch sets x to minus a quarter turn, and wrapping then lifts it to about 4.712.
    EXPECT_NEAR(angles.x, float(double(-1.5707964f) + 6.2831854820251465), 1e-7f);
    EulerAnglesToMatrix(Vector3f(0.2f, 0.3f, 0.4f), m);
    EXPECT_TRUE(MatrixToEulerAngles(m, angles));
}
