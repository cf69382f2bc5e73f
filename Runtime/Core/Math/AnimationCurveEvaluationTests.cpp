/*
 * Checks curve evaluation against hand-worked values, a double-precision reference and the
 * agreement of the cached and direct paths. Small helpers build curves from key lists; the tests
 * then evaluate them and often read the cache fields to see which window was filled, so the order
 * of calls inside a test matters. The infinity modes are given as numbers: 8 clamps, 4 ping-pongs,
 * and 2 and 0 both repeat. Exact comparisons use inputs whose arithmetic has no rounding, and the
 * random tests use tolerances.
 */
#include "Runtime/Core/Math/AnimationCurve.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <random>
#include <vector>

namespace
{
constexpr float kInf = std::numeric_limits<float>::infinity();

// Slopes default to flat, so two such keys are joined by an ease curve and not by a straight line.
Keyframe Key(float time, float value, float inSlope = 0.0f, float outSlope = 0.0f)
{
    Keyframe k(time, value);
    k.inSlope = inSlope;
    k.outSlope = outSlope;
    return k;
}

// Clamps on both sides unless told otherwise.
AnimationCurve MakeCurve(const std::vector<Keyframe>& keys, int pre = 8, int post = 8)
{
    AnimationCurve curve;
    curve.Assign(keys.data(), keys.data() + keys.size());
    curve.SetPreInfinity(pre);
    curve.SetPostInfinity(post);
    return curve;
}

// A wavy curve with uneven key spacing and slopes.
AnimationCurve WavyCurve(int pre, int post)
{
    // Segment lengths are 0.75, 0.75, 0.125 and 1.375. The end values 1 and 2 differ, so clamping
    // to the wrong end would show.
    return MakeCurve({Key(0.5f, 1.0f, 0.0f, 2.0f), Key(1.25f, -0.5f, -1.0f, -1.5f), Key(2.0f, 0.75f, 3.0f, 0.5f),
                      Key(2.125f, 0.8f, 0.2f, 0.2f), Key(3.5f, 2.0f, -2.0f, 1.0f)},
                     pre, post);
}

// The segment value computed independently in double precision.
double ReferenceHermite(const AnimationCurve& curve, double t)
{
    // A plain scan keeps the reference independent of FindIndexForSampling. A time on an inner key
    // matches the earlier segment, whose cubic ends on that key's value.
    for (int i = 0; i + 1 < curve.GetKeyCount(); ++i)
    {
        const Keyframe& a = curve.GetKey(i);
        const Keyframe& b = curve.GetKey(i + 1);
        if (t >= a.time && t <= b.time)
        {
            const double dx = double(b.time) - a.time;
            const double s = (t - a.time) / dx;
            const double h00 = 2 * s * s * s - 3 * s * s + 1, h10 = s * s * s - 2 * s * s + s;
            const double h01 = -2 * s * s * s + 3 * s * s, h11 = s * s * s - s * s;
            return h00 * a.value + h10 * dx * a.outSlope + h01 * b.value + h11 * dx * b.inSlope;
        }
    }
    // Reached only for times outside the keys; NaN then makes any EXPECT_NEAR against it fail.
    return std::nan("");
}

float Uncached(const AnimationCurve& curve, float t)
{
    float out = 0.0f;
    curve.EvaluateWithoutCache(t, out);
    return out;
}
} // namespace

TEST(AnimationCurveEvaluation, EmptyCurvesEvaluateToZero)
{
    EXPECT_EQ(AnimationCurve().Evaluate(3.0f), 0.0f);
    EXPECT_EQ(AnimationCurveVec3().Evaluate(3.0f), Vector3f(0, 0, 0));
    // The empty quaternion result is four zeros, not the identity rotation.
    EXPECT_EQ(AnimationCurveQuat().Evaluate(3.0f), Quaternionf(0, 0, 0, 0));
    EXPECT_EQ(AnimationCurve().EvaluateClamp(3.0f), 0.0f);
}

TEST(AnimationCurveEvaluation, OneKeyGivesItsValueEverywhereWithoutTouchingTheCache)
{
    // Repeat before and ping-pong after the key: with one key there is no range to wrap into, so
    // neither mode may change the value.
    const AnimationCurve curve = MakeCurve({Key(2.0f, 7.0f, 1.0f, 1.0f)}, 2, 4);
    for (float t : {-100.0f, 0.0f, 2.0f, 2.5f, 1e9f})
    {
        EXPECT_EQ(curve.Evaluate(t), 7.0f);
        EXPECT_EQ(curve.EvaluateClamp(t), 7.0f);
        EXPECT_EQ(Uncached(curve, t), 7.0f);
    }
    // An unfilled cache has a start time of infinity, so this shows that none of the calls above
    // wrote a window.
    EXPECT_EQ(curve.m_Cache.time, kInf);
    EXPECT_EQ(curve.m_ClampCache.time, kInf);
}

TEST(AnimationCurveEvaluation, WorkedValuesOfTheUnitRampAreExact)
{
    // With flat slopes the segment is 3t^2 - 2t^3. At 0.25 that is 0.1875 - 0.03125 = 0.15625, and
    // 0.75 gives the complement, 0.84375.
    const AnimationCurve ramp = MakeCurve({Key(0, 0), Key(1, 1)});
    struct Case
    {
        float t;
        float expected;
    };
    // Dyadic times keep every step of both paths exact.
    const Case cases[] = {{0.5f, 0.5f}, {0.25f, 0.15625f}, {0.75f, 0.84375f}, {-3.0f, 0.0f},
                          {7.0f, 1.0f}, {0.0f, 0.0f},      {1.0f, 1.0f}};
    for (const Case& c : cases)
    {
        EXPECT_EQ(ramp.Evaluate(c.t), c.expected) << c.t;
        EXPECT_EQ(ramp.EvaluateClamp(c.t), c.expected) << c.t;
        EXPECT_EQ(Uncached(ramp, c.t), c.expected) << c.t;
    }
}

TEST(AnimationCurveEvaluation, CacheHoldsTheSegmentCubic)
{
    const AnimationCurve ramp = MakeCurve({Key(0, 0), Key(1, 1), Key(3, 0)});
    ramp.Evaluate(0.5f);
    EXPECT_EQ(ramp.m_Cache.index, 0);
    EXPECT_EQ(ramp.m_Cache.time, 0.0f);
    EXPECT_EQ(ramp.m_Cache.timeEnd, 1.0f);
    // With a length and rise of 1 and flat slopes, a = -1 - 1 = -2 and b = 1 + 1 + 1 = 3.
    EXPECT_EQ(ramp.m_Cache.a, -2.0f);
    EXPECT_EQ(ramp.m_Cache.b, 3.0f);
    EXPECT_EQ(ramp.m_Cache.c, 0.0f);
    EXPECT_EQ(ramp.m_Cache.d, 0.0f);

    // A time outside the first window must replace it with the segment from 1 to 3.
    ramp.Evaluate(2.0f);
    EXPECT_EQ(ramp.m_Cache.index, 1);
    EXPECT_EQ(ramp.m_Cache.time, 1.0f);
    EXPECT_EQ(ramp.m_Cache.timeEnd, 3.0f);

    // Before the first key with clamp: a constant reaching 1000 seconds back; the index is kept.
    ramp.Evaluate(-5.0f);
    EXPECT_EQ(ramp.m_Cache.time, -1005.0f);
    EXPECT_EQ(ramp.m_Cache.timeEnd, 0.0f);
    EXPECT_EQ(ramp.m_Cache.d, 0.0f);
    EXPECT_EQ(ramp.m_Cache.index, 1);
    ramp.Evaluate(9.0f);
    // Past the last key the constant has no end, so later times can reuse the same window.
    EXPECT_EQ(ramp.m_Cache.time, 3.0f);
    EXPECT_EQ(ramp.m_Cache.timeEnd, kInf);

    // Writes through GetKey leave the cache alone until it is invalidated.
    AnimationCurve edited = ramp;
    edited.Evaluate(0.5f);
    edited.GetKey(1).value = 2.0f;
    EXPECT_EQ(edited.Evaluate(0.5f), 0.5f);
    edited.InvalidateCache();
    // Half of the new height of 2, now that the cubic is rebuilt from the edited key.
    EXPECT_EQ(edited.Evaluate(0.5f), 1.0f);
}

TEST(AnimationCurveEvaluation, AtTheLastKeyTimeThePostWrapDecides)
{
    const std::vector<Keyframe> keys = {Key(0, 3), Key(1, 5), Key(2, 4)};
    EXPECT_EQ(MakeCurve(keys, 8, 8).Evaluate(2.0f), 4.0f);
    // Repeat maps 2 to 2 - floor(2 / 2) * 2 = 0 and so gives the first key's 3. Ping-pong turns
    // round at the last key and stays on 4.
    EXPECT_EQ(MakeCurve(keys, 8, 2).Evaluate(2.0f), 3.0f);
    EXPECT_EQ(MakeCurve(keys, 8, 4).Evaluate(2.0f), 4.0f);
}

TEST(AnimationCurveEvaluation, RepeatAndPingPongMapTimesOutsideTheKeys)
{
    // The slopes and values are not symmetric in time, so mirroring where a shift is due, or the
    // reverse, would give different numbers.
    const std::vector<Keyframe> keys = {Key(0, 0, 0, 1), Key(1, 2, 0.5f, -1), Key(2, 1, 2, 0)};
    const AnimationCurve loop = MakeCurve(keys, 2, 2);
    AnimationCurve pingPong = MakeCurve(keys, 4, 4);
    const AnimationCurve plain = MakeCurve(keys, 0, 0);
    const float length = 2.0f;
    // The samples are odd sixteenths, so none falls on a key, where the choice of segment would
    // matter.
    for (float t = 0.0625f; t < 2.0f; t += 0.125f)
    {
        // Dyadic times: repetition is exact.
        EXPECT_EQ(loop.Evaluate(t + length), loop.Evaluate(t)) << t;
        EXPECT_EQ(loop.Evaluate(t - length), loop.Evaluate(t)) << t;
        EXPECT_EQ(loop.Evaluate(t + 3 * length), loop.Evaluate(t)) << t;
        EXPECT_EQ(plain.Evaluate(t + length), Uncached(plain, t)) << t;
        EXPECT_EQ(plain.Evaluate(t - 2 * length), Uncached(plain, t)) << t;

        const float x = t;
        // Just past the last key the curve runs backwards from it, and just before the first key
        // it runs forwards again when seen in reverse.
        EXPECT_EQ(pingPong.Evaluate(2.0f + x), Uncached(pingPong, 2.0f - x)) << x;
        EXPECT_EQ(pingPong.Evaluate(0.0f - x), Uncached(pingPong, x)) << x;
    }
    // Repeat fills a cache shifted to the repetition; the ping-pong path writes none.
    loop.Evaluate(4.5f);
    // 4.5 wraps to 0.5 in the segment from 0 to 1, and the shift of 4 moves that window to 4 to 5.
    EXPECT_EQ(loop.m_Cache.time, 4.0f);
    EXPECT_EQ(loop.m_Cache.timeEnd, 5.0f);
    // Puts the start time back to infinity, so a window written by the next call would be seen.
    pingPong.InvalidateCache();
    pingPong.Evaluate(2.5f);
    EXPECT_EQ(pingPong.m_Cache.time, kInf);
}

TEST(AnimationCurveEvaluation, WrapTimeAndPingPongMapping)
{
    struct Case
    {
        float t;
        float first;
        float last;
        float expected;
    };
    // For 2.25 in the range 1 to 2, the offset 1.25 lies 0.25 beyond the turning point, so the
    // result is 2 - 0.25 = 1.75. The values 4 and 6 check both turning points.
    const Case pingPong[] = {
        {3.0f, 0.0f, 2.0f, 1.0f},
        {5.0f, 0.0f, 2.0f, 1.0f},
        {-1.0f, 0.0f, 2.0f, 1.0f},
        {4.0f, 0.0f, 2.0f, 0.0f},
        {6.0f, 0.0f, 2.0f, 2.0f},
        {1.5f, 1.0f, 2.0f, 1.5f},
        {2.25f, 1.0f, 2.0f, 1.75f},
        // An empty range maps to its start.
        {7.0f, 1.0f, 1.0f, 1.0f},
    };
    for (const Case& c : pingPong)
        EXPECT_EQ(WrapPingPong(c.t, c.first, c.last), c.expected) << c.t;

    // The first key is not at 0, so a mapping that forgot to subtract or add back the start would
    // fail.
    const std::vector<Keyframe> keys = {Key(1, 0), Key(3, 1)};
    EXPECT_EQ(MakeCurve(keys, 8, 8).WrapTime(-4.0f), 1.0f);
    EXPECT_EQ(MakeCurve(keys, 8, 8).WrapTime(9.0f), 3.0f);
    // The offset 2.5 holds one whole length of 2, leaving 0.5 after the start at 1.
    EXPECT_EQ(MakeCurve(keys, 2, 2).WrapTime(3.5f), 1.5f);
    EXPECT_EQ(MakeCurve(keys, 2, 2).WrapTime(0.5f), 2.5f);
    EXPECT_EQ(MakeCurve(keys, 0, 0).WrapTime(0.5f), 2.5f);
    EXPECT_EQ(MakeCurve(keys, 4, 4).WrapTime(3.5f), 2.5f);
    // Mirrored at the first key: 0.5 before it becomes 0.5 after it.
    EXPECT_EQ(MakeCurve(keys, 4, 4).WrapTime(0.5f), 1.5f);
    EXPECT_EQ(MakeCurve(keys, 4, 4).WrapTime(2.25f), 2.25f);
}

TEST(AnimationCurveEvaluation, KeysAtOneTimeStayFiniteInEveryWrapMode)
{
    for (int mode : {0, 2, 4, 8})
    {
        // Both the key range and the segment have zero length here, so each division by either
        // must be avoided or given a minimum.
        const AnimationCurve curve = MakeCurve({Key(1, 3, 1, 1), Key(1, 5, 1, 1)}, mode, mode);
        for (float t : {-2.0f, 1.0f, 4.0f})
        {
            EXPECT_TRUE(std::isfinite(curve.Evaluate(t))) << mode << " " << t;
            EXPECT_TRUE(std::isfinite(Uncached(curve, t))) << mode << " " << t;
        }
    }
}

TEST(AnimationCurveEvaluation, InfiniteSlopesStepTheSegment)
{
    // The two curves mark the same segment, from 1 to 2, as stepped: one by the out slope of its
    // left key, the other by the in slope of its right key. Either must be enough.
    const AnimationCurve stepOut = MakeCurve({Key(0, 1, 0, 0), Key(1, 4, 0, kInf), Key(2, 9, 0, 0), Key(3, 0)});
    const AnimationCurve stepIn = MakeCurve({Key(0, 1, 0, 0), Key(1, 4, 0, 0), Key(2, 9, kInf, 0), Key(3, 0)});
    for (float t : {1.0f, 1.25f, 1.5f, 1.99f})
    {
        EXPECT_EQ(stepOut.Evaluate(t), 4.0f) << t;
        EXPECT_EQ(Uncached(stepOut, t), 4.0f) << t;
        EXPECT_EQ(stepIn.Evaluate(t), 4.0f) << t;
        EXPECT_EQ(stepIn.EvaluateClamp(t), 4.0f) << t;
    }
    // The step ends exactly at the next key, which opens its own segment with flat slopes.
    EXPECT_EQ(stepOut.Evaluate(2.0f), 9.0f);
    // Negative infinity is no step marker.
    const AnimationCurve negative = MakeCurve({Key(0, 0, 0, -kInf), Key(1, 1)});
    // The cubic of an infinite slope need not be a number. The test asks only that the left value
    // is not held, and NaN passes because it compares unequal to 0.
    EXPECT_FALSE(negative.Evaluate(0.5f) == 0.0f);
}

TEST(AnimationCurveEvaluation, VectorComponentsStepAloneQuaternionsStepWhole)
{
    KeyframeTpl<Vector3f> v0(0.0f, Vector3f(0, 0, 0)), v1(1.0f, Vector3f(1, 1, 1));
    // Only y is infinite, so x and z must still blend to 0.5 while y holds 0.
    v0.outSlope = Vector3f(0, kInf, 0);
    AnimationCurveVec3 vec;
    vec.AddKey(v0);
    vec.AddKey(v1);
    const Vector3f v = vec.Evaluate(0.5f);
    EXPECT_EQ(v, Vector3f(0.5f, 0.0f, 0.5f));
    Vector3f vu;
    vec.EvaluateWithoutCache(0.5f, vu);
    EXPECT_EQ(vu, v);

    KeyframeTpl<Quaternionf> q0(0.0f, Quaternionf(0, 0, 0, 1)), q1(1.0f, Quaternionf(1, 1, 1, 0));
    // A single infinite component, here on the right key, must hold all four components of the
    // left value.
    q1.inSlope = Quaternionf(0, 0, kInf, 0);
    AnimationCurveQuat quat;
    quat.AddKey(q0);
    quat.AddKey(q1);
    EXPECT_EQ(quat.Evaluate(0.5f), Quaternionf(0, 0, 0, 1));
    EXPECT_EQ(quat.EvaluateClamp(0.5f), Quaternionf(0, 0, 0, 1));
    Quaternionf qu;
    quat.EvaluateWithoutCache(0.5f, qu);
    EXPECT_EQ(qu, Quaternionf(0, 0, 0, 1));

    // Without a step the components follow the float cubic exactly and unnormalised.
    quat.GetKey(1).inSlope = Quaternionf(0, 0, 0, 0);
    // The slope was changed in place, so without this call the stepped cubic would still be used.
    quat.InvalidateCache();
    EXPECT_EQ(quat.Evaluate(0.5f), Quaternionf(0.5f, 0.5f, 0.5f, 0.5f));
}

TEST(AnimationCurveEvaluation, KeysCloserThanTheMinimumSegmentGiveFiniteCoefficients)
{
    // The first gap of 0.00001 is below the minimum length of 0.0001 used for the coefficients.
    // That minimum alters the shape of the cubic, so the test asks for finite results and not for
    // exact values.
    const AnimationCurve curve = MakeCurve({Key(0, 0, 5, 5), Key(0.00001f, 1, 5, 5), Key(1, 2)});
    const float v = curve.Evaluate(0.000005f);
    EXPECT_TRUE(std::isfinite(v));
    EXPECT_TRUE(std::isfinite(curve.m_Cache.a));
    EXPECT_TRUE(std::isfinite(curve.m_Cache.b));
}

TEST(AnimationCurveEvaluation, CachedAndUncachedAgreeAtManyRandomTimes)
{
    // A fixed seed makes a failure repeatable with the same standard library.
    std::mt19937 rng(12345);
    std::uniform_real_distribution<float> inside(0.5f, 3.5f), anywhere(-20.0f, 20.0f);
    for (int pre : {0, 2, 4, 8})
    {
        for (int post : {0, 2, 4, 8})
        {
            const AnimationCurve curve = WavyCurve(pre, post);
            for (int i = 0; i < 2000; ++i)
            {
                // Odd passes stay within the keys and even ones range over several repetitions on
                // both sides, so the cache sees segment changes as well as wrapped windows.
                const float t = (i & 1) ? inside(rng) : anywhere(rng);
                const float cached = curve.Evaluate(t);
                const float uncached = Uncached(curve, t);
                // Same segment, different operation order: equal up to rounding.
                EXPECT_NEAR(cached, uncached, 2e-4f) << pre << "/" << post << " t = " << t;
            }
        }
    }
}

TEST(AnimationCurveEvaluation, SegmentsMatchADoublePrecisionReference)
{
    const AnimationCurve curve = WavyCurve(8, 8);
    std::mt19937 rng(99);
    std::uniform_real_distribution<float> inside(0.5f, 3.5f);
    for (int i = 0; i < 5000; ++i)
    {
        const float t = inside(rng);
        const double expected = ReferenceHermite(curve, t);
        // Times stay within the keys, so no rounding from wrapping comes in and the tolerance can
        // be tighter than the 2e-4 used across the wrap modes.
        EXPECT_NEAR(curve.Evaluate(t), expected, 1e-5) << t;
        EXPECT_NEAR(curve.EvaluateClamp(t), expected, 1e-5) << t;
        EXPECT_NEAR(Uncached(curve, t), expected, 1e-5) << t;
    }
}

TEST(AnimationCurveEvaluation, EvaluateClampIgnoresTheWrapModes)
{
    // Repeat before and ping-pong after, so a clamped result on either side cannot come from the
    // curve's own modes.
    const AnimationCurve curve = WavyCurve(2, 4);
    EXPECT_EQ(curve.EvaluateClamp(-10.0f), 1.0f);
    EXPECT_EQ(curve.EvaluateClamp(10.0f), 2.0f);
    EXPECT_EQ(curve.EvaluateClamp(3.5f), 2.0f);
    // At the last key's time both ends of the segment are that key, so the window starts at 3.5.
    EXPECT_EQ(curve.m_ClampCache.time, 3.5f);
    // The clamp cache and the evaluation cache are separate.
    curve.Evaluate(1.0f);
    EXPECT_EQ(curve.m_ClampCache.time, 3.5f);
}

TEST(AnimationCurveEvaluation, FindIndexForSamplingHintsAgreeWithTheSearch)
{
    const AnimationCurve curve = WavyCurve(8, 8);
    AnimationCurve::Cache noHint;
    noHint.index = -1;
    // The curve has five keys, so -1, 5 and 6 are no valid hints and must fall back to the binary
    // search. The others cover near and far starts in both directions.
    for (int hint = -1; hint < 7; ++hint)
    {
        AnimationCurve::Cache cache;
        cache.index = hint;
        // Includes every key time, where the hinted walk and the search must agree on which
        // segment the key opens.
        for (float t : {0.5f, 0.75f, 1.25f, 1.5f, 2.0f, 2.1f, 2.125f, 3.0f, 3.5f})
        {
            int lhs = -9, rhs = -9, refL = -9, refR = -9;
            curve.FindIndexForSampling(cache, t, lhs, rhs);
            curve.FindIndexForSampling(noHint, t, refL, refR);
            EXPECT_EQ(lhs, refL) << hint << " " << t;
            EXPECT_EQ(rhs, refR) << hint << " " << t;
        }
    }
    int lhs, rhs;
    curve.FindIndexForSampling(noHint, 3.5f, lhs, rhs);
    // Nothing lies beyond the last key, so it serves as both ends.
    EXPECT_EQ(lhs, 4);
    EXPECT_EQ(rhs, 4);
    // A time that rounding leaves before the first key uses the first segment, never key -1.
    curve.FindIndexForSampling(noHint, std::nextafter(0.5f, 0.0f), lhs, rhs);
    EXPECT_EQ(lhs, 0);
    EXPECT_EQ(rhs, 1);
}

TEST(AnimationCurveEvaluation, InterpolateKeyframeLiesOnTheSegment)
{
    const Keyframe a = Key(0, 0, 0, 0), b = Key(1, 1, 0, 0);
    const Keyframe mid = InterpolateKeyframe(a, b, 0.5f);
    EXPECT_EQ(mid.time, 0.5f);
    EXPECT_EQ(mid.value, 0.5f);
    // The slope of 3t^2 - 2t^3 is 6t - 6t^2, which is 3 - 1.5 = 1.5 at the middle.
    EXPECT_EQ(mid.inSlope, 1.5f);
    EXPECT_EQ(mid.outSlope, 1.5f);

    // A parameter of -0.01 is well past the slack of 0.00001, so the key copies the left value and
    // gets flat slopes, although both keys have slopes of 1.
    const Keyframe before = InterpolateKeyframe(Key(0, 3, 1, 1), Key(1, 4, 1, 1), -0.01f);
    EXPECT_EQ(before.time, -0.01f);
    EXPECT_EQ(before.value, 3.0f);
    EXPECT_EQ(before.inSlope, 0.0f);
    EXPECT_EQ(before.outSlope, 0.0f);
    const Keyframe after = InterpolateKeyframe(Key(0, 3, 1, 1), Key(1, 4, 1, 1), 1.01f);
    EXPECT_EQ(after.value, 4.0f);
    EXPECT_EQ(after.outSlope, 0.0f);

    const Keyframe stepped = InterpolateKeyframe(Key(0, 3, 0, kInf), Key(1, 4), 0.5f);
    EXPECT_EQ(stepped.value, 3.0f);
    // The new key carries the step marker, so inserting it leaves the segment stepped.
    EXPECT_EQ(stepped.inSlope, kInf);

    // Keys closer than the slope divisor allows get the steep slope.
    const Keyframe steep = InterpolateKeyframe(Key(0, 0), Key(1e-7f, 1), 0.5e-7f);
    EXPECT_EQ(steep.outSlope, 5729578.0f);

    // Quaternions: the slope test is per component, the value steps whole.
    KeyframeTpl<Quaternionf> q0(0.0f, Quaternionf(0, 0, 0, 1)), q1(1.0f, Quaternionf(1, 1, 1, 0));
    q0.outSlope = Quaternionf(kInf, 0, 0, 0);
    const KeyframeTpl<Quaternionf> q = InterpolateKeyframe(q0, q1, 0.5f);
    EXPECT_EQ(q.value, Quaternionf(0, 0, 0, 1));
    EXPECT_EQ(q.inSlope.x, kInf);
    // y has finite slopes, so it gets the slope of the blend even though its value is held.
    EXPECT_EQ(q.inSlope.y, 1.5f);
}

TEST(AnimationCurveEvaluation, HermiteBasisAtItsEnds)
{
    // The tangents come between the two values in the argument list. Four different numbers make a
    // swapped pair show up: the ends must return 2 and 3, and the derivatives 5 and 7.
    EXPECT_EQ(HermiteInterpolate(0.0f, 2.0f, 5.0f, 7.0f, 3.0f), 2.0f);
    EXPECT_EQ(HermiteInterpolate(1.0f, 2.0f, 5.0f, 7.0f, 3.0f), 3.0f);
    EXPECT_EQ(HermiteDerivative(0.0f, 2.0f, 5.0f, 7.0f, 3.0f), 5.0f);
    EXPECT_EQ(HermiteDerivative(1.0f, 2.0f, 5.0f, 7.0f, 3.0f), 7.0f);
    // With zero tangents the middle is the mean of the end values, taken per component.
    EXPECT_EQ(HermiteInterpolate(0.5f, Vector3f(0, 1, 2), Vector3f(0, 0, 0), Vector3f(0, 0, 0), Vector3f(1, 1, 0)),
              Vector3f(0.5f, 1.0f, 1.0f));
}

TEST(AnimationCurveEvaluation, AStaleCacheIndexIsOnlyAHint)
{
    const AnimationCurve curve = WavyCurve(2, 2);
    // Far past the five keys, so using it without a range check would read outside the key array.
    curve.m_Cache.index = 1000;
    EXPECT_NEAR(Uncached(curve, 1.0f), ReferenceHermite(curve, 1.0f), 1e-5);
    curve.m_Cache.index = 1000;
    EXPECT_NEAR(curve.Evaluate(1.0f), ReferenceHermite(curve, 1.0f), 1e-5);
}

// Empty fixture whose type parameter lets the test body below run once for each listed value type.
template <typename T> class AnimationCurveEvaluationTyped : public ::testing::Test
{
};
typedef ::testing::Types<Vector3f, Quaternionf> CurveValueTypes;
TYPED_TEST_SUITE(AnimationCurveEvaluationTyped, CurveValueTypes);

TYPED_TEST(AnimationCurveEvaluationTyped, CachedAndUncachedAgreePerComponent)
{
    typedef CurveValueTraits<TypeParam> Traits;
    std::mt19937 rng(5);
    // The keys span 0 to 2, so these times reach three repetitions to either side.
    std::uniform_real_distribution<float> value(-1.0f, 1.0f), anywhere(-6.0f, 8.0f);
    AnimationCurveTpl<TypeParam> curve;
    for (int k = 0; k < 6; ++k)
    {
        // Keys are 0.4 apart, and adding them in order of time keeps the curve sorted.
        KeyframeTpl<TypeParam> key(float(k) * 0.4f, Traits::Zero());
        for (int c = 0; c < Traits::kComponents; ++c)
        {
            Traits::Get(key.value, c) = value(rng);
            Traits::Get(key.inSlope, c) = value(rng);
            Traits::Get(key.outSlope, c) = value(rng);
        }
        curve.AddKey(key);
    }
    // One curve serves all four modes, so a window left over from the previous mode could show up
    // as a mismatch with the direct path.
    for (int mode : {0, 2, 4, 8})
    {
        curve.SetPreInfinity(mode);
        curve.SetPostInfinity(mode);
        for (int i = 0; i < 1000; ++i)
        {
            const float t = anywhere(rng);
            const TypeParam cached = curve.Evaluate(t);
            TypeParam uncached;
            curve.EvaluateWithoutCache(t, uncached);
            for (int c = 0; c < Traits::kComponents; ++c)
                EXPECT_NEAR(Traits::Get(cached, c), Traits::Get(uncached, c), 2e-4f) << mode << " t " << t;
        }
    }
}
