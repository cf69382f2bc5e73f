/*
 * Checks the editing tools on small curves whose slopes can be worked out by hand. Most expected
 * numbers are secants between neighbouring keys or averages of two of them. Curves are loaded
 * through Assign, which keeps slopes and order as given, so the key lists are written in ascending
 * time. The fixture supplies a four-key curve and helpers that fill both caches before a tool runs
 * and check the reset after it.
 */
#include "Runtime/Core/Math/AnimationCurve.h"

#include <gtest/gtest.h>

#include <limits>
#include <vector>

namespace
{
constexpr float kInf = std::numeric_limits<float>::infinity();

// Slopes default to flat, so a non-zero slope found later came from the tool under test.
Keyframe Key(float time, float value, float inSlope = 0.0f, float outSlope = 0.0f)
{
    Keyframe k(time, value);
    k.inSlope = inSlope;
    k.outSlope = outSlope;
    return k;
}

// Assign does not sort, so the keys must be listed in ascending time for the searches to work.
AnimationCurve MakeCurve(const std::vector<Keyframe>& keys)
{
    AnimationCurve curve;
    curve.Assign(keys.data(), keys.data() + keys.size());
    return curve;
}

std::vector<float> KeyTimes(const AnimationCurve& curve)
{
    std::vector<float> times;
    for (const Keyframe& k : curve)
        times.push_back(k.time);
    return times;
}

// Curves that the tools must leave with both caches reset.
class CurveToolsTest : public ::testing::Test
{
protected:
    // The secants between these keys are 2, 0.5 and -2, and the slope tests build on them. Each
    // test gets a new fixture object, so changes do not carry over.
    AnimationCurve m_Curve = MakeCurve({Key(0, 0), Key(1, 2), Key(3, 3), Key(4, 1)});

    void FillCaches()
    {
        m_Curve.Evaluate(0.5f);
        m_Curve.EvaluateClamp(0.5f);
    }
    void ExpectCachesInvalid() const
    {
        // An infinite time marks a reset cache.
        EXPECT_EQ(m_Curve.m_Cache.time, kInf);
        EXPECT_EQ(m_Curve.m_ClampCache.time, kInf);
    }
};
} // namespace

TEST_F(CurveToolsTest, MoveKeyReordersAndReturnsTheNewIndex)
{
    FillCaches();
    Keyframe moved = Key(3.5f, 7.0f);
    // Removing key 1 leaves 0, 3 and 4. Time 3.5 then fits between the last two, at index 2.
    EXPECT_EQ(m_Curve.MoveKey(1, moved), 2);
    EXPECT_EQ(KeyTimes(m_Curve), (std::vector<float>{0, 3, 3.5f, 4}));
    EXPECT_EQ(m_Curve.GetKey(2).value, 7.0f);
    ExpectCachesInvalid();
}

TEST_F(CurveToolsTest, MoveKeyTooCloseToAnotherKeyKeepsItsOldTime)
{
    // Next to a neighbour, next to the segment's right key, and next to the last key.
    for (float target : {3.000005f, 2.999995f, 3.999995f})
    {
        // Rebuilt on each pass, because MoveKey changes the curve even when it refuses the new
        // time.
        m_Curve = MakeCurve({Key(0, 0), Key(1, 2), Key(3, 3), Key(4, 1)});
        Keyframe moved = Key(target, 9.0f);
        EXPECT_EQ(m_Curve.MoveKey(1, moved), 1) << target;
        // The caller's key is corrected as well, so it shows the time really used.
        EXPECT_EQ(moved.time, 1.0f) << target;
        EXPECT_EQ(KeyTimes(m_Curve), (std::vector<float>{0, 1, 3, 4})) << target;
        // A refused time does not refuse the edit: the new value is stored at the old place.
        EXPECT_EQ(m_Curve.GetKey(1).value, 9.0f) << target;
    }
}

// Landing exactly on the first or last remaining key would drop the key; it stays where it was.
TEST_F(CurveToolsTest, MoveKeyOntoAnOccupiedEndTimeKeepsTheKey)
{
    for (float target : {0.0f, 4.0f})
    {
        m_Curve = MakeCurve({Key(0, 0), Key(1, 2), Key(3, 3), Key(4, 1)});
        // A time equal to an end key is in no segment, so FindIndex gives -1 and the closeness
        // check is skipped. AddKey then refuses the duplicate, and the second AddKey puts the key
        // back at 3.
        Keyframe moved = Key(target, 5.0f);
        EXPECT_EQ(m_Curve.MoveKey(2, moved), 2) << target;
        EXPECT_EQ(moved.time, 3.0f);
        EXPECT_EQ(m_Curve.GetKeyCount(), 4);
        EXPECT_EQ(KeyTimes(m_Curve), (std::vector<float>{0, 1, 3, 4}));
        EXPECT_EQ(m_Curve.GetKey(2).value, 5.0f);
    }
    // Moving outside the range works as usual.
    Keyframe outside = Key(-2.0f, 5.0f);
    // The key at 3 is taken out and returns in front of all the others.
    EXPECT_EQ(m_Curve.MoveKey(2, outside), 0);
    EXPECT_EQ(KeyTimes(m_Curve), (std::vector<float>{-2, 0, 1, 4}));
    Keyframe bad = Key(1.5f, 0.0f);
    // With a bad index nothing may be removed, hence the count of 4 below.
    EXPECT_EQ(m_Curve.MoveKey(10, bad), -1);
    EXPECT_EQ(m_Curve.GetKeyCount(), 4);
}

TEST_F(CurveToolsTest, RecalculateSplineSlopeBlendsTheNeighbourSecants)
{
    // prev secant 2, next secant 0.5.
    struct Case
    {
        float weight;
        float expected;
    };
    // The result is (1 + w) / 2 * 2 + (1 - w) / 2 * 0.5. For w = 3 that is 4 - 0.5 = 3.5, beyond
    // both secants, as weights are not clamped.
    const Case cases[] = {{0.0f, 1.25f}, {0.5f, 1.625f}, {-1.0f, 0.5f}, {1.0f, 2.0f}, {3.0f, 3.5f}};
    for (const Case& c : cases)
    {
        // Needed on each pass, since the previous call has left the caches reset.
        FillCaches();
        m_Curve.RecalculateSplineSlope(1, c.weight);
        EXPECT_EQ(m_Curve.GetKey(1).inSlope, c.expected) << c.weight;
        EXPECT_EQ(m_Curve.GetKey(1).outSlope, c.expected) << c.weight;
        ExpectCachesInvalid();
    }
    // The ends take the secant whatever the weight.
    m_Curve.SmoothTangents(0, 0.7f);
    // From (0, 0) to (1, 2) the secant is 2, and from (3, 3) to (4, 1) it is -2.
    EXPECT_EQ(m_Curve.GetKey(0).outSlope, 2.0f);
    m_Curve.SmoothTangents(3, -0.7f);
    EXPECT_EQ(m_Curve.GetKey(3).inSlope, -2.0f);
}

TEST(AnimationCurveTools, SmoothTangentsOfATwoKeyCurveIsTheSecant)
{
    for (float w : {-2.0f, 0.0f, 0.3f, 5.0f})
    {
        // Both keys are ends, so the slope is (2 - 1) / (3 - 1) = 0.5 whatever the weight.
        AnimationCurve curve = MakeCurve({Key(1, 1), Key(3, 2)});
        curve.SmoothTangents(0, w);
        EXPECT_EQ(curve.GetKey(0).inSlope, 0.5f);
        EXPECT_EQ(curve.GetKey(0).outSlope, 0.5f);
    }
    // A lone key has no secant, so its slope of 3 must stay.
    AnimationCurve one = MakeCurve({Key(1, 1, 3, 3)});
    one.SmoothTangents(0, 0.0f);
    EXPECT_EQ(one.GetKey(0).inSlope, 3.0f);
}

TEST(AnimationCurveTools, NeighboursCloserThanTheSlopeDistanceContributeNothing)
{
    // The first two keys are 0.000005 apart, under the limit of 0.00001. Their real secant would
    // be about 200000 and would swamp the other one.
    AnimationCurve curve = MakeCurve({Key(0, 0), Key(0.000005f, 1), Key(1, 3)});
    curve.RecalculateSplineSlope(1, 0.0f);
    // Only the next secant counts, at half weight.
    const float next = (3.0f - 1.0f) / (1.0f - 0.000005f);
    // Exact equality works because next was computed with the same float operations as in the
    // tool.
    EXPECT_EQ(curve.GetKey(1).outSlope, 0.5f * next);
}

TEST(AnimationCurveTools, QuaternionSlopesAreRecalculatedPerComponent)
{
    AnimationCurveQuat curve;
    curve.AddKey(KeyframeTpl<Quaternionf>(0.0f, Quaternionf(0, 0, 0, 1)));
    curve.AddKey(KeyframeTpl<Quaternionf>(2.0f, Quaternionf(1, 0, 2, 0)));
    curve.RecalculateSplineSlope(1, 0.0f);
    // Key 1 is the last key and takes the plain secant: (1, 0, 2, -1) divided by 2 seconds.
    EXPECT_EQ(curve.GetKey(1).inSlope, Quaternionf(0.5f, 0, 1, -0.5f));
}

TEST(AnimationCurveTools, LoopSlopesUseCyclicNeighboursAtTheirStoredTimes)
{
    AnimationCurve curve = MakeCurve({Key(0, 0), Key(1, 2), Key(2, 0)});
    // The calls may come in any order, since slopes are computed from times and values and never
    // from other slopes.
    curve.RecalculateSplineSlopeLoop(0, 0.0f);
    curve.RecalculateSplineSlopeLoop(2, 0.0f);
    curve.RecalculateSplineSlopeLoop(1, 0.0f);
    // For key 0 the previous neighbour is key 1, at a later time: (0 - 2) / (0 - 1) = 2, the same
    // as the secant ahead. Key 2 gets -2 from both sides in the same way.
    EXPECT_EQ(curve.GetKey(0).outSlope, 2.0f);
    EXPECT_EQ(curve.GetKey(2).inSlope, -2.0f);
    EXPECT_EQ(curve.GetKey(1).inSlope, 0.0f);
}

TEST_F(CurveToolsTest, AddKeySmoothTangentsSmoothsTheKeyAndItsNeighbours)
{
    EXPECT_EQ(m_Curve.AddKeySmoothTangents(2.0f, 2.0f), 2);
    // Key 1 (1, 2): prev secant 2, next 0 -> 1. Key 2 (2, 2): 0 and 1 -> 0.5. Key 3 (3, 3): 1 and -2 -> -0.5.
    EXPECT_EQ(m_Curve.GetKey(1).outSlope, 1.0f);
    EXPECT_EQ(m_Curve.GetKey(2).outSlope, 0.5f);
    EXPECT_EQ(m_Curve.GetKey(3).inSlope, -0.5f);
    // Key 0 is not next to the new key, so its slope must not be touched.
    EXPECT_EQ(m_Curve.GetKey(0).outSlope, 0.0f);

    // Equality covers the slopes but not the caches, so this shows that a refused key smooths
    // nothing.
    const AnimationCurve before = m_Curve;
    EXPECT_EQ(m_Curve.AddKeySmoothTangents(3.0f, 8.0f), -1);
    EXPECT_TRUE(m_Curve == before);

    AnimationCurve empty;
    EXPECT_EQ(empty.AddKeySmoothTangents(1.0f, 4.0f), 0);
    EXPECT_EQ(empty.GetKey(0).outSlope, 0.0f);
}

TEST(AnimationCurveTools, AppendLoopKeyClosesTheCurveWithTheFirstValue)
{
    AnimationCurve curve = MakeCurve({Key(0, 1, 0, 0.5f), Key(1, 3)});
    curve.AppendLoopKey(2.0f);
    ASSERT_EQ(curve.GetKeyCount(), 3);
    EXPECT_EQ(curve.GetKey(2).value, 1.0f);
    // The loop slope replaces the 0.5 given above: (1 - 3) / (0 - 1) = 2 behind and (3 - 1) / 1 =
    // 2 ahead.
    EXPECT_EQ(curve.GetKey(0).outSlope, 2.0f);
    EXPECT_EQ(curve.GetKey(2).inSlope, -2.0f);

    // A refused key still re-smooths both ends.
    AnimationCurve refused = MakeCurve({Key(0, 1, 9, 9), Key(1, 3), Key(2, 1, 9, 9)});
    refused.AppendLoopKey(2.0f);
    EXPECT_EQ(refused.GetKeyCount(), 3);
    // The slopes of 9 are gone although no key was added.
    EXPECT_EQ(refused.GetKey(0).outSlope, 2.0f);
    EXPECT_EQ(refused.GetKey(2).inSlope, -2.0f);

    AnimationCurve empty;
    empty.AppendLoopKey(1.0f);
    EXPECT_EQ(empty.GetKeyCount(), 0);

    AnimationCurveVec3 vec;
    vec.AddKey(KeyframeTpl<Vector3f>(0.0f, Vector3f(1, 2, 3)));
    vec.AddKey(KeyframeTpl<Vector3f>(1.0f, Vector3f(0, 0, 0)));
    vec.AppendLoopKey(2.0f);
    ASSERT_EQ(vec.GetKeyCount(), 3);
    EXPECT_EQ(vec.GetKey(2).value, Vector3f(1, 2, 3));
}

TEST(AnimationCurveTools, QuaternionContinuityKeepsNeighboursInOneHemisphere)
{
    const Quaternionf q(0.0f, 0.6f, 0.0f, 0.8f);
    AnimationCurveQuat curve;
    curve.AddKey(KeyframeTpl<Quaternionf>(0.0f, q));
    curve.AddKey(KeyframeTpl<Quaternionf>(1.0f, -q));
    curve.EnsureQuaternionContinuity();
    // The last key sets the sign for the first: key 0 becomes -q, and key 1 then already agrees
    // with it.
    EXPECT_EQ(curve.GetKey(0).value, curve.GetKey(1).value);
    EXPECT_EQ(curve.GetKey(0).value, -q);
    // Equal values give a zero secant. Slopes computed before the flip would not be zero.
    EXPECT_EQ(curve.GetKey(0).outSlope, Quaternionf(0, 0, 0, 0));

    AnimationCurveQuat last;
    last.AddKey(KeyframeTpl<Quaternionf>(0.0f, q));
    last.AddKey(KeyframeTpl<Quaternionf>(1.0f, Quaternionf(0, 0, 0, 1)));
    last.AddKey(KeyframeTpl<Quaternionf>(2.0f, -q));
    // The middle key and -q have the dot product -0.8, so the last key is flipped to q. Key 0 is
    // not examined.
    last.EnsureLastKeyContinuity();
    EXPECT_EQ(last.GetKey(2).value, q);
    EXPECT_EQ(last.GetKey(0).value, q);
}

TEST(AnimationCurveTools, FindClosestKeyIndex)
{
    const AnimationCurve curve = MakeCurve({Key(0, 0), Key(1, 0), Key(3, 0)});
    struct Case
    {
        float t;
        int expected;
    };
    // 0.5 and 2.0 lie halfway between two keys and go to the earlier one.
    const Case cases[] = {{-5.0f, 0}, {0.0f, 0}, {0.4f, 0}, {0.5f, 0}, {0.6f, 1},
                          {2.0f, 1},  {2.1f, 2}, {3.0f, 2}, {9.0f, 2}};
    for (const Case& c : cases)
        EXPECT_EQ(curve.FindClosestKeyIndex(c.t), c.expected) << c.t;
    EXPECT_EQ(AnimationCurve().FindClosestKeyIndex(1.0f), -1);
}

TEST(AnimationCurveTools, ExtractRangeRefusesEmptyRanges)
{
    const AnimationCurve curve = MakeCurve({Key(0, 0), Key(1, 2), Key(2, 1)});
    // The key at 5 is a marker: it must still be there after all the refusals.
    AnimationCurve dest = MakeCurve({Key(5, 5)});
    EXPECT_FALSE(curve.ExtractRange(dest, 1.0f, 1.0f));
    // The width of 0.0005 is below the snap distance of 0.001.
    EXPECT_FALSE(curve.ExtractRange(dest, 1.0f, 1.0005f));
    // Both ends are clamped to the last key at 2, which leaves no width.
    EXPECT_FALSE(curve.ExtractRange(dest, 5.0f, 6.0f));
    EXPECT_FALSE(AnimationCurve().ExtractRange(dest, 0.0f, 1.0f));
    EXPECT_EQ(KeyTimes(dest), (std::vector<float>{5}));
}

TEST(AnimationCurveTools, ExtractRangeSnapsToKeysAndShiftsTime)
{
    const AnimationCurve curve = MakeCurve({Key(0, 0, 1, 1), Key(1, 2, 3, 4), Key(2, 1, 5, 6), Key(3, 4)});
    AnimationCurve dest;
    dest.SetPostInfinity(2);
    dest.SetRotationOrder(math::RotationOrder(1));
    ASSERT_TRUE(curve.ExtractRange(dest, 1.0005f, 2.0f));
    ASSERT_EQ(dest.GetKeyCount(), 2);
    // Begin snaps to the key at 1 but the shift is still 1.0005, so the first time is slightly
    // negative. Writing it as a subtraction repeats the rounding of the tool.
    EXPECT_EQ(dest.GetKey(0).time, 1.0f - 1.0005f);
    EXPECT_EQ(dest.GetKey(0).value, 2.0f);
    EXPECT_EQ(dest.GetKey(0).outSlope, 4.0f);
    EXPECT_EQ(dest.GetKey(1).time, 2.0f - 1.0005f);
    EXPECT_EQ(dest.GetKey(1).inSlope, 5.0f);
    // Public wrap code 2 set above, in its internal form: the extraction has not changed the
    // settings of dest.
    EXPECT_EQ(dest.GetPostInfinityInternal(), 1);
    EXPECT_EQ(dest.GetRotationOrder(), 1);

    // Begin before the keys: clamped to the first key, but time shifted by the unclamped begin.
    ASSERT_TRUE(curve.ExtractRange(dest, -1.0f, 1.0f));
    EXPECT_EQ(KeyTimes(dest), (std::vector<float>{1, 2}));
}

TEST(AnimationCurveTools, ExtractRangeInterpolatesEndsBetweenKeys)
{
    const AnimationCurve curve = MakeCurve({Key(0, 0, 1, 1), Key(1, 2, 3, 4), Key(2, 1, 5, 6), Key(3, 4)});
    AnimationCurve dest;
    // Both ends fall inside segments, so two keys are interpolated, and the keys at 1 and 2 are
    // copied to 0.5 and 1.5.
    ASSERT_TRUE(curve.ExtractRange(dest, 0.5f, 2.5f));
    EXPECT_EQ(KeyTimes(dest), (std::vector<float>{0, 0.5f, 1.5f, 2}));
    // The step of 0.125 is exact in binary, so the loop reaches 2.0 itself. The extracted piece
    // must follow the original curve between the keys too.
    for (float t = 0.0f; t <= 2.0f; t += 0.125f)
        EXPECT_NEAR(dest.Evaluate(t), curve.Evaluate(t + 0.5f), 1e-5f) << t;

    // Both ends snapping to one key copies no range between them.
    ASSERT_TRUE(curve.ExtractRange(dest, 0.9994f, 1.0006f));
    // The range is 0.0012 wide, enough to be accepted, yet both ends are within 0.001 of the key
    // at 1. That key is stored twice, as start and as end.
    EXPECT_EQ(dest.GetKeyCount(), 2);
}

TEST(AnimationCurveTools, ExtractRangeOfVectorCurves)
{
    AnimationCurveVec3 curve, dest;
    curve.AddKey(KeyframeTpl<Vector3f>(0.0f, Vector3f(0, 0, 0)));
    curve.AddKey(KeyframeTpl<Vector3f>(2.0f, Vector3f(2, 4, 6)));
    ASSERT_TRUE(curve.ExtractRange(dest, 1.0f, 2.0f));
    ASSERT_EQ(dest.GetKeyCount(), 2);
    // Time 1 is the middle of the segment and both slopes are flat, so the value is half the last
    // key's.
    EXPECT_EQ(dest.GetKey(0).value, Vector3f(1, 2, 3));
    EXPECT_EQ(dest.GetKey(1).time, 1.0f);
}

TEST(AnimationCurveTools, CopyToVectorComponentMergesKeyTimes)
{
    AnimationCurve x = MakeCurve({Key(0, 1, 0.5f, 0.5f), Key(1, 2)});
    x.SetPreInfinity(2);
    x.SetPostInfinity(4);
    x.SetRotationOrder(math::RotationOrder(3));
    // The first time is 0.000001 off the x key at 0, within the merge distance of 0.000002.
    AnimationCurve y = MakeCurve({Key(0.000001f, 5), Key(0.5f, 6), Key(1, 7)});
    AnimationCurve z = MakeCurve({Key(2, 9)});

    AnimationCurveVec3 vec;
    // Component 0 goes first into an empty curve, so it supplies the key times, the wrap modes and
    // the rotation order.
    x.CopyToVectorComponent(0, vec);
    EXPECT_EQ(vec.GetRotationOrder(), 3);
    EXPECT_EQ(vec.GetPreInfinity(), 2);
    EXPECT_EQ(vec.GetPostInfinity(), 4);
    ASSERT_EQ(vec.GetKeyCount(), 2);
    EXPECT_EQ(vec.GetKey(0).value, Vector3f(1, 0, 0));
    EXPECT_EQ(vec.GetKey(0).inSlope, Vector3f(0.5f, 0, 0));

    y.CopyToVectorComponent(1, vec);
    z.CopyToVectorComponent(2, vec);
    // 0.000001 merges with 0; 0.5 and 2 are new.
    ASSERT_EQ(vec.GetKeyCount(), 4);
    EXPECT_EQ(vec.GetKey(0).time, 0.0f);
    EXPECT_EQ(vec.GetKey(1).time, 0.5f);
    EXPECT_EQ(vec.GetKey(2).time, 1.0f);
    EXPECT_EQ(vec.GetKey(3).time, 2.0f);
    // One value from each of the three sources, with the single z key spread over all the keys.
    EXPECT_EQ(vec.GetKey(0).value, Vector3f(1, 5, 9));
    EXPECT_EQ(vec.GetKey(2).value, Vector3f(2, 7, 9));
    EXPECT_EQ(vec.GetKey(1).value.y, 6.0f);
    // The key at 0.5 came from y, so its x had to be interpolated from the x curve.
    EXPECT_NEAR(vec.GetKey(1).value.x, x.Evaluate(0.5f), 1e-6f);
    // The z source has one key: its value with zero slopes everywhere.
    EXPECT_EQ(vec.GetKey(3).value.z, 9.0f);
    EXPECT_EQ(vec.GetKey(3).inSlope.z, 0.0f);
    // Past the x source's keys the key copied from dest's last key keeps x = 2.
    EXPECT_EQ(vec.GetKey(3).value.x, 2.0f);
    EXPECT_EQ(vec.GetRotationOrder(), 3);
    EXPECT_EQ(vec.m_Cache.time, kInf);
}

TEST(AnimationCurveTools, CopyToQuaternionComponentFillsTheNamedComponent)
{
    AnimationCurve w = MakeCurve({Key(0, 1), Key(1, 0.5f)});
    AnimationCurveQuat quat;
    w.CopyToQuaternionComponent(3, quat);
    ASSERT_EQ(quat.GetKeyCount(), 2);
    EXPECT_EQ(quat.GetKey(0).value, Quaternionf(0, 0, 0, 1));
    EXPECT_EQ(quat.GetKey(1).value, Quaternionf(0, 0, 0, 0.5f));
    // Only component 0 carries the wrap modes over.
    EXPECT_EQ(quat.GetPreInfinity(), 8);

    AnimationCurve x = MakeCurve({Key(0, 0.25f)});
    x.SetPreInfinity(0);
    x.CopyToQuaternionComponent(0, quat);
    EXPECT_EQ(quat.GetPreInfinityInternal(), 3);
    // The single x key gives 0.25 to both keys, and the w values merged earlier stay.
    EXPECT_EQ(quat.GetKey(1).value, Quaternionf(0.25f, 0, 0, 0.5f));
}

TEST(AnimationCurveTools, ScaleTimeStretchesTimesAndSlopes)
{
    AnimationCurve curve = MakeCurve({Key(0, 0, 1, 2), Key(1.5f, 1, -4, 8)});
    curve.Evaluate(0.5f);
    curve.ScaleTime(2.0f);
    EXPECT_EQ(KeyTimes(curve), (std::vector<float>{0, 3}));
    // Time doubles, so each slope halves: 1 becomes 0.5 and -4 becomes -2.
    EXPECT_EQ(curve.GetKey(0).inSlope, 0.5f);
    EXPECT_EQ(curve.GetKey(0).outSlope, 1.0f);
    EXPECT_EQ(curve.GetKey(1).inSlope, -2.0f);
    EXPECT_EQ(curve.GetKey(1).outSlope, 4.0f);
    EXPECT_EQ(curve.m_Cache.time, kInf);
}
