/*
 * Checks how a curve stores, orders, searches and compares its keys, and when it drops its cached
 * state. Small helpers build a curve through AddKey, read the key times back and look straight
 * into the two caches. A reset is tested in a set order: build the curve, fill both caches by
 * evaluating, call the method, then expect the caches invalid. Without the filling step a missing
 * reset would go unnoticed, because a new curve starts with invalid caches.
 */
#include "Runtime/Core/Math/AnimationCurve.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <vector>

namespace
{
constexpr float kInf = std::numeric_limits<float>::infinity();
// NaN is unequal even to itself, so the tests below compare key times or counts rather than keys
// that may hold it.
const float kNaN = std::numeric_limits<float>::quiet_NaN();

// Goes through AddKey, so the keys end up sorted. Each value is ten times its time, which lets a
// test tell a kept key from a refused one: the key at 1 must still read 10.
AnimationCurve MakeCurve(std::initializer_list<float> times)
{
    AnimationCurve curve;
    for (float t : times)
        curve.AddKey(Keyframe(t, t * 10.0f));
    return curve;
}

std::vector<float> KeyTimes(const AnimationCurve& curve)
{
    std::vector<float> times;
    for (const Keyframe& k : curve)
        times.push_back(k.time);
    return times;
}

// An infinite time with index 0 is the reset state of a cache.
void ExpectCachesInvalid(const AnimationCurve& curve)
{
    EXPECT_EQ(curve.m_Cache.index, 0);
    EXPECT_EQ(curve.m_Cache.time, kInf);
    EXPECT_EQ(curve.m_ClampCache.index, 0);
    EXPECT_EQ(curve.m_ClampCache.time, kInf);
}

// Fills both caches so that a later reset is visible.
void FillCaches(const AnimationCurve& curve)
{
    // One call per cache, so that both assertions below can hold. A failed ASSERT leaves just this
    // helper, not the calling test.
    curve.Evaluate(0.5f);
    curve.EvaluateClamp(0.5f);
    ASSERT_NE(curve.m_Cache.time, kInf);
    ASSERT_NE(curve.m_ClampCache.time, kInf);
}
} // namespace

TEST(AnimationCurveKeys, NewCurveIsEmptyClampedWithDefaultOrderAndInvalidCaches)
{
    AnimationCurve curve;
    EXPECT_FALSE(curve.IsValid());
    EXPECT_EQ(curve.GetKeyCount(), 0);
    EXPECT_EQ(curve.GetPreInfinityInternal(), 2);
    EXPECT_EQ(curve.GetPostInfinityInternal(), 2);
    EXPECT_EQ(curve.GetRotationOrder(), 4);
    EXPECT_EQ(curve.m_Curve.get_memory_label(), kMemDynamicArray);
    ExpectCachesInvalid(curve);
    EXPECT_EQ(curve.m_Cache.timeEnd, 0.0f);
    EXPECT_EQ(curve.m_Cache.d, 0.0f);

    // The range of an empty curve is inverted, from plus to minus infinity, so widening it by min
    // and max with a first real time gives that time at both ends.
    const std::pair<float, float> range = curve.GetRange();
    EXPECT_EQ(range.first, kInf);
    EXPECT_EQ(range.second, -kInf);
    EXPECT_STREQ(AnimationCurve::GetTypeString(), "AnimationCurve");
    EXPECT_STREQ(AnimationCurveQuat::GetTypeString(), "AnimationCurve");
    EXPECT_FALSE(AnimationCurve::MightContainPPtr());
}

TEST(AnimationCurveKeys, KeyConstructorZeroesEverySlopeComponent)
{
    KeyframeTpl<Quaternionf> key(1.5f, Quaternionf(1, 2, 3, 4));
    EXPECT_EQ(key.inSlope, Quaternionf(0, 0, 0, 0));
    EXPECT_EQ(key.outSlope, Quaternionf(0, 0, 0, 0));
    // One time plus value, inSlope and outSlope: 1 + 3 * 1 = 4 floats, 1 + 3 * 3 = 10 and 1 + 3 *
    // 4 = 13. An extra field or padding would break the build here.
    static_assert(sizeof(KeyframeTpl<float>) == 4 * sizeof(float));
    static_assert(sizeof(KeyframeTpl<Vector3f>) == 10 * sizeof(float));
    static_assert(sizeof(KeyframeTpl<Quaternionf>) == 13 * sizeof(float));
}

TEST(AnimationCurveKeys, AddKeyInsertsInTimeOrderAndReturnsTheIndex)
{
    AnimationCurve curve;
    // The returned index is the place after sorting: 2 goes between 1 and 3 and gets index 1, then
    // 0 goes in front and gets 0.
    EXPECT_EQ(curve.AddKey(Keyframe(1.0f, 0.0f)), 0);
    EXPECT_EQ(curve.AddKey(Keyframe(3.0f, 0.0f)), 1);
    EXPECT_EQ(curve.AddKey(Keyframe(2.0f, 0.0f)), 1);
    EXPECT_EQ(curve.AddKey(Keyframe(0.0f, 0.0f)), 0);
    EXPECT_EQ(curve.AddKey(Keyframe(4.0f, 0.0f)), 4);
    // Times that differ by the smallest amount are both kept.
    EXPECT_EQ(curve.AddKey(Keyframe(std::nextafter(2.0f, 3.0f), 0.0f)), 3);
    EXPECT_EQ(KeyTimes(curve), (std::vector<float>{0, 1, 2, std::nextafter(2.0f, 3.0f), 3, 4}));
}

TEST(AnimationCurveKeys, AddKeyAtAnOccupiedTimeIsRefusedButResetsTheCaches)
{
    AnimationCurve curve = MakeCurve({0, 1, 2});
    FillCaches(curve);
    // The key already there wins: value 10 stays, 99 is discarded and -1 is returned. The caches
    // are reset even though no key changed.
    EXPECT_EQ(curve.AddKey(Keyframe(1.0f, 99.0f)), -1);
    EXPECT_EQ(KeyTimes(curve), (std::vector<float>{0, 1, 2}));
    EXPECT_EQ(curve.GetKey(1).value, 10.0f);
    ExpectCachesInvalid(curve);
}

TEST(AnimationCurveKeys, RemoveKeysErasesTheRangeInOrderAndResetsTheCaches)
{
    AnimationCurve curve = MakeCurve({0, 1, 2, 3, 4});
    FillCaches(curve);
    // The range is half open: keys 1 and 2 go, key 3 stays.
    curve.RemoveKeys(1, 3);
    EXPECT_EQ(KeyTimes(curve), (std::vector<float>{0, 3, 4}));
    ExpectCachesInvalid(curve);
}

TEST(AnimationCurveKeys, FindIndexGivesTheLeftKeyOfTheSegment)
{
    const AnimationCurve curve = MakeCurve({0, 1, 2, 3});
    struct Case
    {
        float t;
        int expected;
    };
    // A result i means time[i] < t <= time[i + 1], so t = 1 belongs to segment 0. Times at or
    // before the first key, and at or after the last, give -1.
    const Case cases[] = {
        {0.0f, -1}, {3.0f, -1}, {-1.0f, -1}, {4.0f, -1}, {std::nextafter(0.0f, 1.0f), 0}, {0.5f, 0},
        {1.0f, 0},  {1.5f, 1},  {2.0f, 1},   {2.5f, 2},  {std::nextafter(3.0f, 0.0f), 2},
    };
    for (const Case& c : cases)
        EXPECT_EQ(curve.FindIndex(c.t), c.expected) << "t = " << c.t;

    EXPECT_EQ(AnimationCurve().FindIndex(0.0f), -1);
    // A single key forms no segment, so even its own time finds nothing.
    EXPECT_EQ(MakeCurve({5}).FindIndex(5.0f), -1);
    EXPECT_EQ(MakeCurve({5}).FindIndex(4.0f), -1);
}

TEST(AnimationCurveKeys, FindIndexWithAHintAgreesWithTheBinarySearch)
{
    AnimationCurve curve;
    for (int i = 0; i < 20; ++i)
        curve.AddKey(Keyframe(float(i) * 0.5f, 0.0f));
    // The hints run from -1, no known segment, to 19, the last key, which starts no segment.
    for (int hint = -1; hint < 20; ++hint)
    {
        AnimationCurve::Cache cache;
        cache.index = hint;
        // Between keys; at a key time itself the two searches may pick either side.
        for (int k = 0; k < 19; ++k)
        {
            // The keys are 0.5 apart and each fraction is below that, so t stays strictly inside
            // segment k.
            for (float frac : {0.1f, 0.25f, 0.4f})
            {
                const float t = float(k) * 0.5f + frac;
                EXPECT_EQ(curve.FindIndex(cache, t), curve.FindIndex(t)) << "hint " << hint << " t " << t;
            }
        }
    }
    // A hint from a longer curve does not read past the keys.
    AnimationCurve::Cache stale;
    // Index 500 is far beyond the 20 keys. The search must still land on 2, as 1.2 lies between
    // the keys at 1.0 and 1.5.
    stale.index = 500;
    EXPECT_EQ(curve.FindIndex(stale, 1.2f), 2);
}

TEST(AnimationCurveKeys, WrapCodesTranslateBetweenPublicAndInternal)
{
    struct Case
    {
        int publicCode;
        int internal;
        int readBack;
    };
    // The mapping does not round-trip for every code: 1, 5 and -7 are all stored as 2, the same as
    // public 8, and read back as 8.
    const Case cases[] = {
        {0, 3, 0}, {1, 2, 8}, {2, 1, 2}, {4, 0, 4}, {5, 2, 8}, {8, 2, 8}, {-7, 2, 8},
    };
    for (const Case& c : cases)
    {
        AnimationCurve curve = MakeCurve({0, 1});
        FillCaches(curve);
        curve.SetPreInfinity(c.publicCode);
        EXPECT_EQ(curve.GetPreInfinityInternal(), c.internal) << c.publicCode;
        EXPECT_EQ(curve.GetPreInfinity(), c.readBack) << c.publicCode;
        ExpectCachesInvalid(curve);

        // Filled again, since the first setter has just reset the caches and the second must be
        // seen to do it too.
        FillCaches(curve);
        curve.SetPostInfinity(c.publicCode);
        EXPECT_EQ(curve.GetPostInfinityInternal(), c.internal) << c.publicCode;
        EXPECT_EQ(curve.GetPostInfinity(), c.readBack) << c.publicCode;
        ExpectCachesInvalid(curve);
    }
    AnimationCurve raw;
    // The internal setter stores any number as it is. The public getter maps the unknown 77 to 8.
    raw.SetPostInfinityInternal(77);
    EXPECT_EQ(raw.GetPostInfinityInternal(), 77);
    EXPECT_EQ(raw.GetPostInfinity(), 8);

    // The raw setters store the code untranslated and reset the caches too.
    AnimationCurve curve = MakeCurve({0, 1});
    FillCaches(curve);
    curve.SetPreInfinityInternal(kInternalRepeat);
    EXPECT_EQ(curve.GetPreInfinityInternal(), kInternalRepeat);
    ExpectCachesInvalid(curve);
    FillCaches(curve);
    curve.SetPostInfinityInternal(kInternalPingPong);
    EXPECT_EQ(curve.GetPostInfinityInternal(), kInternalPingPong);
    ExpectCachesInvalid(curve);
}

TEST(AnimationCurveKeys, AssignDropsKeysWithNonFiniteTimeOrValueKeepingTheOrder)
{
    struct Case
    {
        const char* name;
        std::vector<Keyframe> keys;
        std::vector<float> expectedTimes;
    };
    // Infinite and NaN slopes must survive Assign, which looks at time and value alone.
    Keyframe steppedSlope(5.0f, 1.0f);
    steppedSlope.outSlope = kInf;
    steppedSlope.inSlope = kNaN;
    const Case cases[] = {
        {"NaN value in the middle", {Keyframe(0, 0), Keyframe(1, kNaN), Keyframe(2, 0)}, {0, 2}},
        {"NaN value last", {Keyframe(0, 0), Keyframe(1, 0), Keyframe(2, kNaN)}, {0, 1}},
        {"several in a row", {Keyframe(0, kInf), Keyframe(1, -kInf), Keyframe(2, kNaN), Keyframe(3, 0)}, {3}},
        {"infinite and NaN times", {Keyframe(kInf, 0), Keyframe(1, 0), Keyframe(kNaN, 0)}, {1}},
        // Assign does not sort, and slopes are not examined.
        {"unsorted, odd slopes", {Keyframe(3, 0), steppedSlope, Keyframe(1, 0)}, {3, 5, 1}},
        {"all invalid", {Keyframe(0, kNaN)}, {}},
    };
    for (const Case& c : cases)
    {
        AnimationCurve curve = MakeCurve({0, 1});
        FillCaches(curve);
        // Takes a half-open pointer range and replaces the old keys, so the times 0 and 1 from
        // MakeCurve must not show up unless the case holds them.
        curve.Assign(c.keys.data(), c.keys.data() + c.keys.size());
        EXPECT_EQ(KeyTimes(curve), c.expectedTimes) << c.name;
        ExpectCachesInvalid(curve);
    }
}

TEST(AnimationCurveKeys, AssignOfVectorKeysChecksEveryValueComponent)
{
    // The two middle keys have one bad component each, z and y, so a check of x alone would let
    // both through.
    std::vector<KeyframeTpl<Vector3f>> keys = {{0.0f, Vector3f(0, 0, 0)},
                                               {1.0f, Vector3f(0, 0, kNaN)},
                                               {2.0f, Vector3f(0, kInf, 0)},
                                               {3.0f, Vector3f(1, 2, 3)}};
    AnimationCurveVec3 curve;
    curve.Assign(keys.data(), keys.data() + keys.size());
    ASSERT_EQ(curve.GetKeyCount(), 2);
    EXPECT_EQ(curve.GetKey(0).time, 0.0f);
    EXPECT_EQ(curve.GetKey(1).time, 3.0f);
}

TEST(AnimationCurveKeys, SortOrdersByTimeAndResetsTheCaches)
{
    // Loaded with Assign because it keeps the given order. AddKey would have sorted the keys
    // already and left Sort nothing to do.
    std::vector<Keyframe> keys = {Keyframe(3, 0), Keyframe(0, 0), Keyframe(2, 0), Keyframe(1, 0)};
    AnimationCurve curve;
    curve.Assign(keys.data(), keys.data() + keys.size());
    FillCaches(curve);
    curve.Sort();
    EXPECT_EQ(KeyTimes(curve), (std::vector<float>{0, 1, 2, 3}));
    ExpectCachesInvalid(curve);
}

TEST(AnimationCurveKeys, EqualityIgnoresCachesAndNeverMatchesNaN)
{
    AnimationCurve a = MakeCurve({0, 1, 2});
    AnimationCurve b = MakeCurve({0, 1, 2});
    // Evaluating at different times through different caches makes the cached state differ while
    // the keys stay equal.
    a.Evaluate(0.3f);
    b.EvaluateClamp(1.7f);
    EXPECT_TRUE(a == b);

    // Each difference is undone before the next is made, so every check sees one cause. Order 4
    // and public wrap code 8 are the values of a new curve.
    b.SetRotationOrder(math::RotationOrder(1));
    EXPECT_TRUE(a != b);
    b.SetRotationOrder(math::RotationOrder(4));
    b.SetPostInfinity(2);
    EXPECT_TRUE(a != b);
    b.SetPostInfinity(8);
    b.GetKey(1).outSlope = 0.5f;
    EXPECT_TRUE(a != b);
    b.GetKey(1).outSlope = 0.0f;
    EXPECT_TRUE(a == b);
    b.RemoveKeys(2, 3);
    EXPECT_TRUE(a != b);

    // Comparison goes by float equality, so one NaN slope makes a curve unequal to itself.
    a.GetKey(0).inSlope = kNaN;
    EXPECT_FALSE(a == a);
}

TEST(AnimationCurveKeys, CopiesCarryKeysWrapCodesOrderAndCaches)
{
    AnimationCurve source = MakeCurve({0, 1, 2});
    source.SetPreInfinity(2);
    source.SetPostInfinity(4);
    source.SetRotationOrder(math::RotationOrder(2));
    // Comes after the wrap setters, which reset the caches. Evaluated earlier, the copies would be
    // compared on reset caches and prove nothing.
    source.Evaluate(0.5f);

    // Set to something other than the default label, so that a copy which fell back to the default
    // would be noticed.
    source.m_Curve.set_memory_label(kMemAnimation);
    AnimationCurve copy(source);
    EXPECT_TRUE(copy == source);
    EXPECT_EQ(copy.m_Curve.get_memory_label(), kMemAnimation);
    EXPECT_EQ(copy.m_Cache.time, source.m_Cache.time);
    EXPECT_EQ(copy.m_Cache.index, source.m_Cache.index);
    // Public 2 is stored as 1 and public 4 as 0.
    EXPECT_EQ(copy.GetPreInfinityInternal(), 1);
    EXPECT_EQ(copy.GetPostInfinityInternal(), 0);

    AnimationCurve assigned;
    assigned = source;
    EXPECT_TRUE(assigned == source);
    EXPECT_EQ(assigned.m_Cache.a, source.m_Cache.a);
}
