/*
 * Checks the fast approximations, Euler conversions, limit scaling, muscle conversions and
 * axis-frame helpers against exact maths, hand-worked values or their own inverses. The helpers at
 * the top recompute sines, quaternion products and Euler compositions without calling the code
 * under test, so an error there cannot cancel itself out. Random inputs come from fixed seeds,
 * which keeps the engine's raw draws the same from run to run. The tolerances follow the error of
 * the polynomials, so changing a coefficient in Float4Math.h can move several of them at once.
 */
#include "Runtime/Animator/Math/Rotations.h"

#include <gtest/gtest.h>

#include <cmath>
#include <random>

using namespace animator;

namespace
{
constexpr float kPi = 3.14159265f;

// The half-angle polynomial written out again from its definition, and the
// single-axis rotations composed in each order's sequence: an independent
// route to what EulerToQuat's sign tables must give.
float TestSinPoly(float u)
{
    const float u2 = u * u;
    return (u2 * -41.283184f + 6.2831855f + u2 * u2 * 76.03546f) * u;
}
void TestSinCos(float angle, float& s, float& c)
{
    const float t = angle * 0.15915494f;
    c = TestSinPoly(0.25f - std::fabs(t - std::nearbyint(t)));
    const float ts = t - 0.25f;
    s = TestSinPoly(0.25f - std::fabs(ts - std::nearbyint(ts)));
}
// Written out here rather than calling QuatMul, so that ComposedEuler stays independent of the
// library's product.
float4 Mul(const float4& a, const float4& b)
{
    return {a.w * b.x + a.x * b.w + a.y * b.z - a.z * b.y, a.w * b.y - a.x * b.z + a.y * b.w + a.z * b.x,
            a.w * b.z + a.x * b.y - a.y * b.x + a.z * b.w, a.w * b.w - a.x * b.x - a.y * b.y - a.z * b.z};
}
// With exact set, the half angles go through double-precision sine and cosine; otherwise through
// the local copy of the polynomial. The first choice measures the total error, the second isolates
// the sign tables.
float4 ComposedEuler(const float4& e, int order, bool exact)
{
    float4 q[3];
    const float angles[3] = {e.x, e.y, e.z};
    for (int axis = 0; axis < 3; ++axis)
    {
        float s, c;
        if (exact)
        {
            s = float(std::sin(double(angles[axis]) * 0.5));
            c = float(std::cos(double(angles[axis]) * 0.5));
        }
        else
            TestSinCos(0.5f * angles[axis], s, c);
        q[axis] = {axis == 0 ? s : 0.0f, axis == 1 ? s : 0.0f, axis == 2 ? s : 0.0f, c};
    }
    // Applied first, second, third per order; the product is third ⊗ second ⊗ first.
    static const int kSequence[6][3] = {{0, 1, 2}, {0, 2, 1}, {1, 2, 0}, {1, 0, 2}, {2, 0, 1}, {2, 1, 0}};
    const int* seq = kSequence[order];
    return Mul(Mul(q[seq[2]], q[seq[1]]), q[seq[0]]);
}
float MaxLaneDifference(const float4& a, const float4& b)
{
    return std::fmax(std::fmax(std::fabs(a.x - b.x), std::fabs(a.y - b.y)),
                     std::fmax(std::fabs(a.z - b.z), std::fabs(a.w - b.w)));
}
// Angle in radians of the rotation between a and b. The absolute value treats q and -q as equal,
// the division allows inputs that are not unit length, and the cap at 1 keeps acos from returning
// not-a-number after rounding.
float QuatAngleBetween(const float4& a, const float4& b)
{
    const double d = std::fabs(double(a.x) * b.x + double(a.y) * b.y + double(a.z) * b.z + double(a.w) * b.w) /
                     std::sqrt(double(Dot4(a, a)) * double(Dot4(b, b)));
    return float(2.0 * std::acos(std::fmin(d, 1.0)));
}
// Four independent normal draws point in a uniformly random direction, so every rotation is
// equally likely. The exact square root keeps the fast normalisation out of the test data.
float4 RandomUnitQuat(std::mt19937& rng)
{
    std::normal_distribution<float> n;
    float4 q{n(rng), n(rng), n(rng), n(rng)};
    return q * (1.0f / std::sqrt(Dot4(q, q)));
}
} // namespace

TEST(AnimatorApproximations, StayWithinTheirBoundsOfExactMaths)
{
    std::mt19937 rng(11);
    // Angles up to 20 radians span more than three turns each way, so the wrap to the nearest turn
    // is tested along with the polynomial.
    std::uniform_real_distribution<float> angle(-20.0f, 20.0f), unit(-1.0f, 1.0f);
    float sinErr = 0, atanErr = 0, asinErr = 0;
    for (int i = 0; i < 20000; ++i)
    {
        const float a = angle(rng);
        sinErr = std::fmax(sinErr, std::fabs(FastSin(a) - float(std::sin(double(a)))));
        sinErr = std::fmax(sinErr, std::fabs(FastCos(a) - float(std::cos(double(a)))));
        const float y = unit(rng), x = unit(rng);
        // Signed y and x reach all four quadrants and both sides of the swap at |y| = |x|.
        atanErr = std::fmax(atanErr, std::fabs(FastAtan2(y, x) - float(std::atan2(double(y), double(x)))));
        const float v = unit(rng);
        asinErr = std::fmax(asinErr, std::fabs(FastAsin(v) - float(std::asin(double(v)))));
    }
    EXPECT_LT(sinErr, 0.0012f);
    EXPECT_LT(atanErr, 0.0055f);
    EXPECT_LT(asinErr, 0.001f);
}

TEST(AnimatorApproximations, AtanTwoKeepsTheSignOfZero)
{
    struct Case
    {
        // With y 0 and x -1 the ratio is 0, π - 0 gives π, and the sign of y then picks π or -π.
        // For 0, 0 the FLT_MIN floor in the divisor avoids 0 / 0 and the result is 0.
        float y, x, expected;
    } cases[] = {{0.0f, -1.0f, 3.1415927f}, {-0.0f, -1.0f, -3.1415927f}, {0.0f, 0.0f, 0.0f},
                 {1.0f, 0.0f, 1.5707964f},  {-1.0f, 0.0f, -1.5707964f},  {0.0f, 1.0f, 0.0f}};
    for (const Case& c : cases)
        EXPECT_FLOAT_EQ(FastAtan2(c.y, c.x), c.expected) << c.y << ", " << c.x;
    // EXPECT_FLOAT_EQ takes -0 and 0 as equal, so the sign bit needs its own check.
    EXPECT_TRUE(std::signbit(FastAtan2(-0.0f, 1.0f)));
}

TEST(AnimatorApproximations, AsinClampsItsArgument)
{
    // Clamped to 1, the square root becomes 0 and only the constant 1.57046 is left, slightly
    // below π/2.
    EXPECT_FLOAT_EQ(FastAsin(1.5f), 1.57046f);
    EXPECT_FLOAT_EQ(FastAsin(-7.0f), -1.57046f);
    EXPECT_FLOAT_EQ(FastAsin(0.0f), 0.0f);
}

TEST(AnimatorApproximations, NormalisationWithEstimateAndExactRootGivesUnitLength)
{
    std::mt19937 rng(5);
    std::uniform_real_distribution<float> d(-30.0f, 30.0f);
    for (int i = 0; i < 5000; ++i)
    {
        const float4 q{d(rng), d(rng), d(rng), d(rng)};
        // Both template variants are called directly, so the test does not depend on which one the
        // build selects for NormalizeQuaternionFast.
        for (const float4& n : {NormalizeQuaternionFastWith<false>(q), NormalizeQuaternionFastWith<true>(q)})
        {
            EXPECT_NEAR(std::sqrt(Dot4(n, n)), 1.0f, 1e-6f);
            // Same direction as the input.
            EXPECT_LT(MaxLaneDifference(n, q * float(1.0 / std::sqrt(double(Dot4(q, q))))), 2e-6f);
        }
    }
    // The estimate is infinite and gets capped to FLT_MAX, the Newton step multiplies it by about
    // 1.5 and overflows to infinity, and 0 times infinity is not-a-number. Callers can rely on a
    // zero quaternion showing up in every lane.
    for (const float4& n :
         {NormalizeQuaternionFastWith<false>({0, 0, 0, 0}), NormalizeQuaternionFastWith<true>({0, 0, 0, 0})})
    {
        EXPECT_TRUE(std::isnan(n.x) && std::isnan(n.y) && std::isnan(n.z) && std::isnan(n.w));
    }
}

TEST(AnimatorApproximations, RefinedReciprocalIsCloseToExact)
{
    for (float x : {0.001f, 0.5f, 1.0f, 3.0f, -7.5f, 1234.0f})
    {
        // Multiplying by x turns the check into a relative error, so one tolerance serves 0.001
        // and 1234 alike.
        EXPECT_NEAR(RefinedReciprocalWith<false>(x) * x, 1.0f, 2e-6f) << x;
        EXPECT_NEAR(RefinedReciprocalWith<true>(x) * x, 1.0f, 2e-6f) << x;
    }
}

TEST(AnimatorApproximations, TanHalfAngleWrapsAndStaysFinite)
{
    EXPECT_NEAR(TanHalfAngle(2.0f * kPi + 0.5f), TanHalfAngle(0.5f), 2e-6f);
    EXPECT_NEAR(TanHalfAngle(0.5f), std::tan(0.25f), 1e-3f);
    // 1.5π wraps to -π/2, whose half is -π/4 with tangent -1; the negative input mirrors this.
    EXPECT_NEAR(TanHalfAngle(1.5f * kPi), -1.0f, 2e-3f);
    EXPECT_NEAR(TanHalfAngle(-1.5f * kPi), 1.0f, 2e-3f);
    // At π the half angle would sit on the pole of the tangent; the clamp just short of π/2 keeps
    // the cosine above 0. The large values check that the wrap copes with many turns.
    for (float a : {kPi, -kPi, 3.1415927f, 100.0f, -1e6f})
        EXPECT_TRUE(std::isfinite(TanHalfAngle(a))) << a;
    const float4 t = TanHalfAngle4({0.5f, -0.5f, 2.0f * kPi + 0.5f, 0.0f});
    EXPECT_FLOAT_EQ(t.x, -t.y);
    EXPECT_FLOAT_EQ(t.w, 0.0f);
}

TEST(EulerConversion, EveryOrderMatchesTheComposedSingleAxisRotations)
{
    std::mt19937 rng(7);
    std::uniform_real_distribution<float> a(-3.0f, 3.0f);
    for (int order = 0; order < 6; ++order)
        for (int i = 0; i < 500; ++i)
        {
            const float4 e{a(rng), a(rng), a(rng), 0.0f};
            const float4 q = EulerToQuat(e, order);
            // Both sides use the same polynomial, so this tight bound tests the sign tables and
            // lane order. The wider bound on the next line leaves room for the polynomial's own
            // error.
            EXPECT_LT(MaxLaneDifference(q, ComposedEuler(e, order, false)), 2e-6f) << "order " << order;
            EXPECT_LT(MaxLaneDifference(q, ComposedEuler(e, order, true)), 0.0025f) << "order " << order;
            // EulerToQuat does not renormalise, so its length strays by the polynomial's error.
            EXPECT_NEAR(std::sqrt(Dot4(q, q)), 1.0f, 0.0012f);
        }
}

TEST(EulerConversion, TheStartUpTableValues)
{
    for (int order = 0; order < 6; ++order)
    {
        // Exact equality holds only if the polynomial gives exactly 1 at a quarter turn and 0 at
        // 0, which a changed coefficient could break.
        EXPECT_EQ(EulerToQuat({0, 0, 0, 0}, order), float4(0, 0, 0, 1)) << order;
        // A turn about a single axis does not depend on the order, so one expected value serves
        // all six.
        const float4 q = EulerToQuat({0, kPi / 2, 0, 0}, order);
        EXPECT_NEAR(q.x, 0.0f, 1e-6f);
        EXPECT_NEAR(q.y, 0.70710677f, 5e-4f);
        EXPECT_NEAR(q.z, 0.0f, 1e-6f);
        EXPECT_NEAR(q.w, 0.70710677f, 5e-4f);
        EXPECT_EQ(QuatToEuler({0, 0, 0, 1}, order), float4(0, 0, 0, 0)) << order;
    }
}

TEST(EulerConversion, AtTheSingularityTheFirstAngleTakesTheCombinedRotation)
{
    // The polynomial quaternion is about 0.0014 short of unit length here,
    // enough to miss the singular branch; normalised it takes it.
    const float4 e = QuatToEuler(NormalizeQuaternionFast(EulerToQuat({0.3f, kPi / 2, 0.2f, 0.0f}, 0)), 0);
    // At +90 degrees in order 0 the outer axes line up and their angles subtract: 0.3 - 0.2 = 0.1,
    // with the third angle set to 0.
    EXPECT_NEAR(e.x, 0.1f, 0.01f);
    EXPECT_NEAR(e.y, 1.57f, 0.01f);
    EXPECT_FLOAT_EQ(e.z, 0.0f);
    EXPECT_FLOAT_EQ(e.w, 0.0f);
}

TEST(EulerConversion, RoundTripsAwayFromTheSingularityInEveryOrder)
{
    std::mt19937 rng(3);
    // The outer angles stop short of π, where a small error would flip the sign of the result. The
    // middle angle stays inside ±π/2, the range FastAsin returns, and clear of the singular
    // branch.
    std::uniform_real_distribution<float> outer(-3.1f, 3.1f), middle(-1.4f, 1.4f);
    for (int order = 0; order < 6; ++order)
    {
        // The axis applied second in each order; it must match the middle column of kSequence in
        // ComposedEuler.
        static const int kMiddleAxis[6] = {1, 2, 2, 0, 0, 1};
        for (int i = 0; i < 2000; ++i)
        {
            float lanes[3] = {outer(rng), outer(rng), outer(rng)};
            lanes[kMiddleAxis[order]] = middle(rng);
            const float4 e{lanes[0], lanes[1], lanes[2], 0.0f};
            const float4 back = QuatToEuler(EulerToQuat(e, order), order);
            EXPECT_LT(MaxLaneDifference(back, e), 0.01f)
                << "order " << order << " at " << e.x << " " << e.y << " " << e.z;
        }
    }
}

TEST(AxesLimits, ProjectAndUnprojectByTheSignOfEachSide)
{
    // One lane per case: x has limits either side of zero, y has both on the opposite side, and z
    // has none.
    Limit limit;
    limit.m_Min = {-0.5f, 0.25f, 0.0f, 0.0f};
    limit.m_Max = {2.0f, -0.75f, 0.0f, 0.0f};
    struct Case
    {
        float4 muscle, angle;
    } cases[] = {
        {{-1.0f, -1.0f, -1.0f, 0}, {-0.5f, -1.0f, 0.0f, 0}}, // min > 0: passed through
        {{1.0f, 1.0f, 1.0f, 0}, {2.0f, 1.0f, 0.0f, 0}},      // max < 0: passed through; 0 limits give 0
        {{0.5f, 0.0f, 0.0f, 0}, {1.0f, 0.0f, 0.0f, 0}},
    };
    for (const Case& c : cases)
    {
        EXPECT_EQ(LimitUnproject(c.muscle, limit), c.angle);
    }
    // Lane by lane: -0.5 over a min of -0.5 gives -1, 0.3 passes through because max is negative,
    // and 0.7 becomes 0 because max is 0.
    EXPECT_EQ(LimitProject({-0.5f, 0.3f, 0.7f, 0}, limit), float4(-1.0f, 0.3f, 0.0f, 0.0f));
    EXPECT_EQ(LimitProject({2.0f, -0.3f, -0.7f, 0}, limit), float4(1.0f, -0.3f, 0.0f, 0.0f));
}

namespace
{
Axes RandomAxes(std::mt19937& rng, uint32_t type)
{
    Axes axes;
    axes.m_PreQ = RandomUnitQuat(rng);
    axes.m_PostQ = RandomUnitQuat(rng);
    axes.m_Sgn = {1.0f, -1.0f, 1.0f, 1.0f};
    axes.m_Limit.m_Min = {-1.2f, -0.6f, -1.5f, 0.0f};
    axes.m_Limit.m_Max = {0.9f, 1.0f, 0.4f, 0.0f};
    axes.m_Type = type;
    return axes;
}
} // namespace

TEST(MuscleConversion, RotationAndMuscleAreInverseForTypesZeroToTwo)
{
    std::mt19937 rng(9);
    std::uniform_real_distribution<float> m(-1.0f, 1.0f);
    // Type 3 is left out because its two directions treat the limits differently; it has a test of
    // its own below.
    for (uint32_t type : {0u, 1u, 2u})
        for (int i = 0; i < 1000; ++i)
        {
            const Axes axes = RandomAxes(rng, type);
            const float4 muscle{m(rng), m(rng), m(rng), 0.0f};
            const float4 q = MuscleToRotation(axes, muscle);
            EXPECT_NEAR(std::sqrt(Dot4(q, q)), 1.0f, 1e-5f);
            const float4 back = RotationToMuscle(axes, q);
            EXPECT_LT(MaxLaneDifference(back, muscle), 0.004f) << "type " << type;
        }
}

TEST(MuscleConversion, TypeZeroMusclesAreTheLimitedAxisAnglesOfTheFrame)
{
    // Identity frame, one axis at a time: the angle about that axis over
    // its limit, with the sign flip of m_Sgn.
    Axes axes;
    axes.m_Type = 0;
    axes.m_Sgn = {1.0f, -1.0f, 1.0f, 1.0f};
    axes.m_Limit.m_Min = {-1.0f, -1.0f, -1.0f, 0.0f};
    axes.m_Limit.m_Max = {0.5f, 0.5f, 0.5f, 0.0f};
    const float4 rx{std::sin(0.2f), 0, 0, std::cos(0.2f)};
    // rx turns by 0.4 radians about x, and 0.4 / 0.5 = 0.8.
    EXPECT_NEAR(RotationToMuscle(axes, rx).x, 0.8f, 1e-5f);
    const float4 ry{0, std::sin(0.2f), 0, std::cos(0.2f)};
    // The negative sign turns 0.4 into -0.4, which then divides by the size of min, 1, rather than
    // by max 0.5.
    EXPECT_NEAR(RotationToMuscle(axes, ry).y, -0.4f, 1e-5f);
}

TEST(MuscleConversion, ALocalRotationWithZeroScalarPartDividesByAMillionth)
{
    Axes axes;
    axes.m_Type = 0;
    axes.m_Limit.m_Min = {-4.0f, -4.0f, -4.0f, 0.0f};
    axes.m_Limit.m_Max = {4.0f, 4.0f, 4.0f, 0.0f};
    // The x tangent becomes 1 / 0.000001, about a million, so the angle is just under π and the
    // muscle just under π / 4.
    const float4 m = RotationToMuscle(axes, {1.0f, 0.0f, 0.0f, 0.0f});
    EXPECT_TRUE(std::isfinite(m.x));
    EXPECT_NEAR(m.x, 2.0f * std::atan(1e6f) / 4.0f, 1e-5f);
}

TEST(MuscleConversion, TypeThreeReadsMusclesAsRadiansButProjectsEulerAnglesByTheLimits)
{
    Axes axes;
    axes.m_Type = 3;
    axes.m_Limit.m_Min = {-2.0f, -2.0f, -2.0f, 0.0f};
    axes.m_Limit.m_Max = {2.0f, 2.0f, 2.0f, 0.0f};
    const float4 q = MuscleToRotation(axes, {0.4f, 0.0f, 0.0f, 0.0f});
    // The muscle 0.4 acts as 0.4 radians, not as 0.4 times the limit 2. Reading it back divides by
    // that limit, so 0.2 returns instead of 0.4.
    EXPECT_NEAR(QuatAngleBetween(q, {std::sin(0.2f), 0, 0, std::cos(0.2f)}), 0.0f, 2e-3f);
    EXPECT_NEAR(RotationToMuscle(axes, q).x, 0.2f, 2e-3f);
}

TEST(AxisFrames, QuatFromAxesTakesEachBranch)
{
    EXPECT_EQ(QuatFromAxes({1, 0, 0, 0}, {0, 1, 0, 0}, {0, 0, 1, 0}), float4(0, 0, 0, 1));
    // A half turn about y makes the trace -1 and w 0, so the y branch has to carry it. The sign of
    // the result is free, hence the absolute value.
    const float4 y180 = QuatFromAxes({-1, 0, 0, 0}, {0, 1, 0, 0}, {0, 0, -1, 0});
    EXPECT_NEAR(y180.x, 0.0f, 1e-6f);
    EXPECT_NEAR(std::fabs(y180.y), 1.0f, 1e-6f);
    EXPECT_NEAR(y180.z, 0.0f, 1e-6f);
    EXPECT_NEAR(y180.w, 0.0f, 1e-6f);
    // Random rotations: the columns of the rotation matrix give it back.
    std::mt19937 rng(21);
    for (int i = 0; i < 2000; ++i)
    {
        const float4 q = RandomUnitQuat(rng);
        const float4 x = QuatRotate(q, {1, 0, 0, 0}), y = QuatRotate(q, {0, 1, 0, 0}), z = QuatRotate(q, {0, 0, 1, 0});
        // The arc cosine is steep near 1: a rounding of 1e-7 in the dot product already reads as
        // about 9e-4 radians, which is why the tolerance is this wide.
        EXPECT_LT(QuatAngleBetween(QuatFromAxes(x, y, z), q), 2e-3f);
    }
}

TEST(AxisFrames, LimitRotationAngleLeavesSmallRotationsAndBoundsLargeOnes)
{
    // A turn of 0.2 radians, under the limit of 0.5, so the input returns untouched and can be
    // compared exactly.
    const float4 small{0.0f, std::sin(0.1f), 0.0f, std::cos(0.1f)};
    EXPECT_EQ(LimitRotationAngle(small, 0.5f), small);
    const float4 large{0.0f, 0.0f, std::sin(1.0f), std::cos(1.0f)};
    const float4 r = LimitRotationAngle(large, 0.5f);
    EXPECT_GE(r.w, std::cos(0.25f) - 1e-6f);
    EXPECT_NEAR(r.x, 0.0f, 1e-7f);
    EXPECT_GT(r.z, 0.0f);
    // A rotation stored with negative w is taken on the positive side.
    const float4 rn = LimitRotationAngle(-large, 0.5f);
    EXPECT_LT(MaxLaneDifference(rn, r), 1e-6f);
}

TEST(AxisFrames, RotationTowardTargetTurnsThePointOntoTheTarget)
{
    xform base;
    base.t = {1.0f, 0.0f, 0.0f, 0.0f};
    const float4 c{2.0f, 0.0f, 0.0f, 0.0f}, b{1.0f, 3.0f, 0.0f, 0.0f};
    // A zero k removes the length factor, so a has no effect. Relative to base, c is (1, 0, 0) and
    // b is (0, 3, 0), which makes a quarter turn about z.
    const float4 r = RotationTowardTarget(base, c, QuatIdentity(), {0, 0, 0, 0}, b, {1, 1, 1, 1});
    const float4 turned = QuatRotate(r, c - base.t);
    EXPECT_NEAR(turned.x, 0.0f, 1e-5f);
    // Only the direction reaches the target; the turned point keeps its length of 1, although b
    // lies 3 away.
    EXPECT_NEAR(turned.y, 1.0f, 1e-5f);
    // Weight 0 on every axis lane gives the identity.
    const float4 none = RotationTowardTarget(base, c, QuatIdentity(), {0, 0, 0, 0}, b, {0, 0, 0, 0});
    EXPECT_LT(MaxLaneDifference(none, QuatIdentity()), 1e-6f);
}
