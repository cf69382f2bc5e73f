/*
 * Checks the transform and rotation-vector functions with GoogleTest, mostly by identities: an
 * operation followed by its inverse, or one large step against many small ones, has to give back
 * the same transform. The helpers above the tests build random or simple yaw-and-step transforms
 * and compare two of them within a tolerance. Random inputs come from generators with fixed seeds,
 * so a failure repeats from run to run. The tests share no state and can run in any order.
 */
#include "Runtime/Animator/Math/XFormMath.h"

#include <gtest/gtest.h>

#include <cmath>
#include <random>

using namespace animator;

namespace
{
// Four independent normal samples point in a uniformly distributed direction in four dimensions,
// so after division by the length no rotation is favoured.
float4 RandomRotation(std::mt19937& rng)
{
    std::normal_distribution<float> n;
    float4 q{n(rng), n(rng), n(rng), n(rng)};
    return q * (1.0f / std::sqrt(Dot4(q, q)));
}
// The scale is uniform by default because XFormMulInv needs it: it applies a's scale after
// rotating by b's conjugate, and that order only cancels when a scales all axes alike. The scale's
// w stays 1 so that dividing by a scale never divides w by zero.
xform RandomXForm(std::mt19937& rng, bool uniformScale = true)
{
    std::uniform_real_distribution<float> t(-5.0f, 5.0f), s(0.5f, 2.0f);
    xform x;
    x.t = {t(rng), t(rng), t(rng), 0.0f};
    x.q = RandomRotation(rng);
    const float k = s(rng);
    x.s = uniformScale ? float4{k, k, k, 1.0f} : float4{s(rng), s(rng), s(rng), 1.0f};
    return x;
}
// Rotations equal up to the sign of the quaternion.
void ExpectSameXForm(const xform& a, const xform& b, float tolerance)
{
    EXPECT_NEAR(a.t.x, b.t.x, tolerance);
    EXPECT_NEAR(a.t.y, b.t.y, tolerance);
    EXPECT_NEAR(a.t.z, b.t.z, tolerance);
    // q and -q are the same rotation, so the dot product is compared without its sign. A test that
    // cares about the side must check the sign itself.
    EXPECT_NEAR(std::fabs(Dot4(a.q, b.q)), 1.0f, tolerance);
    EXPECT_NEAR(a.s.x, b.s.x, tolerance);
    EXPECT_NEAR(a.s.y, b.s.y, tolerance);
    EXPECT_NEAR(a.s.z, b.s.z, tolerance);
}
// A rotation of yaw radians about y and a step of (forward, 0, forward / 2). The step lies off the
// turning axis, so composing in the wrong order shows up in the translation.
xform YawAndStep(float yaw, float forward)
{
    xform x;
    x.q = {0.0f, std::sin(0.5f * yaw), 0.0f, std::cos(0.5f * yaw)};
    x.t = {forward, 0.0f, 0.5f * forward, 0.0f};
    return x;
}
} // namespace

TEST(XFormOperations, InverseMultiplyUndoesMultiply)
{
    std::mt19937 rng(1);
    for (int i = 0; i < 2000; ++i)
    {
        const xform a = RandomXForm(rng), b = RandomXForm(rng);
        ExpectSameXForm(XFormInvMul(a, XFormMul(a, b)), b, 2e-4f);
        ExpectSameXForm(XFormMulInv(XFormMul(a, b), b), a, 2e-4f);
        // The variants without scale return scale 1, so b is expected back with its own scale
        // replaced by ones.
        ExpectSameXForm(XFormInvMulNoScale(a, XFormMulNoScale(a, b)), xform{b.t, b.q, {1, 1, 1, 1}}, 2e-4f);
    }
}

TEST(XFormOperations, MultiplyAppliesTheSecondInTheFirstsFrame)
{
    xform a;
    a.t = {1.0f, 2.0f, 3.0f, 0.0f};
    a.q = {0.0f, 0.0f, std::sin(0.25f * 3.14159265f), std::cos(0.25f * 3.14159265f)}; // 90° about z
    a.s = {2.0f, 2.0f, 2.0f, 1.0f};
    xform b;
    b.t = {1.0f, 0.0f, 0.0f, 0.0f};
    // b's step (1, 0, 0) is scaled by 2 to (2, 0, 0), turned by 90° to (0, 2, 0), then moved by
    // a's translation (1, 2, 3) to (1, 4, 3).
    const xform r = XFormMul(a, b);
    EXPECT_NEAR(r.t.x, 1.0f, 1e-6f);
    EXPECT_NEAR(r.t.y, 4.0f, 1e-6f);
    EXPECT_NEAR(r.t.z, 3.0f, 1e-6f);
    EXPECT_EQ(r.s, float4(2, 2, 2, 1));
}

TEST(XFormOperations, BlendTakesTheSecondRotationOnTheFirstsSide)
{
    std::mt19937 rng(2);
    xform a = RandomXForm(rng), b = a;
    // The same rotation with the opposite sign. Without the flip onto a's side the halfway sum
    // would be zero and could not be normalized.
    b.q = -a.q;
    const xform r = XFormBlend(a, b, {0.5f, 0.5f, 0.5f, 0.5f});
    EXPECT_NEAR(Dot4(r.q, a.q), 1.0f, 1e-6f);
    xform c = RandomXForm(rng);
    const xform zero = XFormBlend(a, c, {0, 0, 0, 0});
    ExpectSameXForm(zero, a, 1e-6f);
    // ExpectSameXForm is blind to the sign, so this makes sure that weight 0 also keeps a's side.
    EXPECT_GT(Dot4(zero.q, a.q), 0.0f);
}

TEST(XFormOperations, WeightShrinksTheRotationTowardTheIdentity)
{
    std::mt19937 rng(3);
    const xform x = RandomXForm(rng);
    const xform none = XFormWeight(x, {0, 0, 0, 0});
    EXPECT_EQ(none.t, float4(0, 0, 0, 0));
    // At weight 0 only q.w is left, and normalizing turns it into 1 or -1 depending on its sign;
    // both are the identity rotation.
    EXPECT_NEAR(std::fabs(none.q.w), 1.0f, 1e-6f);
    ExpectSameXForm(XFormWeight(x, {1, 1, 1, 1}), xform{x.t, x.q, {1, 1, 1, 1}}, 1e-6f);
}

TEST(XFormOperations, PowerComposesTheTransformNTimes)
{
    const xform x = YawAndStep(0.3f, 1.0f);
    ExpectSameXForm(XFormPower(x, 0), xform{}, 0.0f);
    // Negative counts give the identity too; the power is not inverted.
    ExpectSameXForm(XFormPower(x, -2), xform{}, 0.0f);
    ExpectSameXForm(XFormPower(x, 1), x, 0.0f);
    const xform x3 = XFormMulNoScale(XFormMulNoScale(x, x), x);
    ExpectSameXForm(XFormPower(x, 3), x3, 1e-5f);
    // Three steps of yaw 0.3 turn by 0.9.
    EXPECT_NEAR(2.0f * std::atan2(XFormPower(x, 3).q.y, XFormPower(x, 3).q.w), 0.9f, 1e-5f);
}

TEST(XFormOperations, LoopDeltaOfOneStepAcrossLoopEndsMatchesTheStepsInBetween)
{
    // A clip whose root moves along a curve X(τ), τ in [0, 1] turns by 0.4 and steps
    // forward per cycle. One big step from τ0 to τ1 (crossing n ends) must
    // equal the composed small steps that each cross at most one end.
    const xform start = YawAndStep(0.2f, 0.5f);
    // At τ = 0 this is start itself. Start is not the identity, so LoopDeltaX has to cancel it for
    // the deltas to agree.
    const auto curve = [&](float tau) { return XFormMulNoScale(start, YawAndStep(0.4f * tau, 2.0f * tau)); };
    const xform stop = curve(1.0f);
    const auto delta = [&](float from, float to)
    {
        const int n = int(std::floor(to)) - int(std::floor(from));
        // Both times are folded into [0, 1) and n carries the whole cycles. From 0.3 to 2.2, n is
        // 2: 0.7 to the clip's end, one full cycle, then 0.2 from the start, 1.9 in all.
        return LoopDeltaX(curve(to - std::floor(to)), curve(from - std::floor(from)), start, stop, n);
    };
    // The large steps cross 0, 0, 2 and 3 ends; the case of a single end is reached by the small
    // steps, which cover at most 0.0725 cycles each.
    for (float span : {0.0f, 0.6f, 1.9f, 2.9f})
    {
        const float from = 0.3f, to = from + span;
        xform integrated;
        const int steps = 40;
        for (int i = 0; i < steps; ++i)
            integrated = XFormMulNoScale(integrated, delta(from + span * i / steps, from + span * (i + 1) / steps));
        ExpectSameXForm(delta(from, to), integrated, 2e-4f);
    }
    // Prev equal to cur with no end crossed is the identity.
    ExpectSameXForm(LoopDeltaX(curve(0.5f), curve(0.5f), start, stop, 0), xform{}, 1e-6f);
}

TEST(XFormOperations, YawTwistKeepsTheVerticalRotation)
{
    // A yaw of 0.6 times a tilt of 0.4 about x. Both y and w carry the factor cos(0.2), which
    // drops out of their ratio, so the yaw comes back as 0.6.
    const float4 tilted =
        QuatMul(float4{0.0f, std::sin(0.3f), 0.0f, std::cos(0.3f)}, float4{std::sin(0.2f), 0, 0, std::cos(0.2f)});
    const float4 yaw = YawTwist(tilted);
    EXPECT_FLOAT_EQ(yaw.x, 0.0f);
    EXPECT_FLOAT_EQ(yaw.z, 0.0f);
    EXPECT_NEAR(2.0f * std::atan2(yaw.y, yaw.w), 0.6f, 1e-5f);
    // No vertical part at all: the identity rather than not-a-number.
    EXPECT_EQ(YawTwist({1.0f, 0.0f, 0.0f, 0.0f}), QuatIdentity());
    EXPECT_EQ(YawTwist({0.0f, 0.0f, 0.6f, 0.0f}), QuatIdentity());
}

TEST(XFormOperations, RotationVectorsRoundTrip)
{
    EXPECT_EQ(QuatToRotationVector(QuatIdentity()), float4(0, 0, 0, 0));
    // -1 in w is also the identity; only the length of the vector part decides, so it gives zero.
    EXPECT_EQ(QuatToRotationVector({0, 0, 0, -1}), float4(0, 0, 0, 0));
    EXPECT_EQ(RotationVectorToQuat({0, 0, 0, 0}), QuatIdentity());
    const float4 v = QuatToRotationVector({0.0f, std::sin(0.5f), 0.0f, std::cos(0.5f)});
    EXPECT_NEAR(v.y, 1.0f, 2e-3f);
    EXPECT_FLOAT_EQ(v.w, 0.0f);
    std::mt19937 rng(4);
    // The longest vector is 1.5 * √3, about 2.6, which is below π. Past π the half angle exceeds a
    // quarter turn, where the arcsine no longer returns it and the round trip would fail.
    std::uniform_real_distribution<float> d(-1.5f, 1.5f);
    for (int i = 0; i < 1000; ++i)
    {
        const float4 r{d(rng), d(rng), d(rng), 0.0f};
        const float4 back = QuatToRotationVector(RotationVectorToQuat(r));
        EXPECT_NEAR(back.x, r.x, 6e-3f);
        EXPECT_NEAR(back.y, r.y, 6e-3f);
        EXPECT_NEAR(back.z, r.z, 6e-3f);
    }
}
