/*
 * Compresses small curves of random rotations and checks what is stored, what comes back and what
 * is refused. MakeCurve builds the sources from a seed, so that a run can be repeated. LogCapture
 * confirms that a refusal is logged, and BuildStoredForm gives the type tree from which the stored
 * field names are read.
 */
#include "Runtime/Serialization/CompressedAnimationCurve.h"

#include "Runtime/Objects/ObjectBytesForTests.h"
#include "Runtime/Serialization/Transfer/TypeTree.h"
#include "Tests/Support/LogCapture.h"

#include <gtest/gtest.h>

#include <cmath>
#include <random>
#include <string>
#include <vector>

namespace
{
// Divides by the length, so the four components must not all be zero.
Quaternionf Normalised(float x, float y, float z, float w)
{
    const float length = std::sqrt(x * x + y * y + z * z + w * w);
    return Quaternionf(x / length, y / length, z / length, w / length);
}

// Keys at the given times with random rotations; slopes equal unless asked.
QuaternionCurve MakeCurve(const std::vector<float>& times, bool differentSlopesAtKey1, uint32_t seed)
{
    std::mt19937 random(seed);
    std::uniform_real_distribution<float> component(-1.0f, 1.0f);
    QuaternionCurve curve;
    curve.path = "Root/Spine/Head";
    curve.curve.ResizeUninitialized(int(times.size()));
    for (size_t i = 0; i < times.size(); ++i)
    {
        KeyframeTpl<Quaternionf>& key = curve.curve.GetKey(int(i));
        key.time = times[i];
        // C++ leaves open the order in which the four arguments draw their numbers, so a test
        // should not count on a given component having a given value.
        key.value = Normalised(component(random), component(random), component(random), component(random));
        key.inSlope = Quaternionf(component(random), component(random), component(random), component(random));
        key.outSlope = key.inSlope;
    }
    // One component of one key is enough to make the compressor store out-slopes for the whole
    // curve. The curve needs at least two keys for this.
    if (differentSlopesAtKey1)
        curve.curve.GetKey(1).outSlope.z += 0.5f;
    // The two ends get different modes, so that swapping them would show.
    curve.curve.SetPreInfinityInternal(kInternalRepeat);
    curve.curve.SetPostInfinityInternal(kInternalPingPong);
    return curve;
}

void ExpectNear(const Quaternionf& a, const Quaternionf& b, float tolerance, const char* what, size_t key)
{
    for (int c = 0; c < 4; ++c)
        EXPECT_NEAR(a[c], b[c], tolerance) << what << " of key " << key << " component " << c;
}

TEST(CompressedAnimationCurve, RoundTripShiftsAKeyBeforeZeroAndKeepsTheRest)
{
    // Runs once for each slope layout: the five keys store 20 floats when the slopes match and 40
    // when they do not.
    for (bool different : {false, true})
    {
        const std::vector<float> times = {-0.5f, 0.0f, 0.25f, 1.0f, 2.5f};
        const QuaternionCurve source = MakeCurve(times, different, 3);
        CompressedAnimationCurve compressed;
        compressed.CompressQuaternionCurve(source);
        const size_t k = times.size();
        EXPECT_EQ(compressed.m_Times.Count(), k);
        EXPECT_EQ(compressed.m_Values.Count(), k);
        EXPECT_EQ(compressed.m_Slopes.Count(), (different ? 8 : 4) * k) << "slope floats per key";
        EXPECT_EQ(compressed.m_Slopes.m_BitSize, 6);

        QuaternionCurve back;
        ASSERT_TRUE(compressed.DecompressQuaternionCurve(back));
        ASSERT_EQ(back.curve.GetKeyCount(), int(k));
        EXPECT_EQ(back.path, source.path);
        EXPECT_EQ(back.curve.GetPreInfinityInternal(), kInternalRepeat);
        EXPECT_EQ(back.curve.GetPostInfinityInternal(), kInternalPingPong);
        // Six bits divide the range into 63 steps, and rounding to the nearest is off by half a
        // step at most; 0.51 leaves a little for float error. A range of 2 allows about 0.016.
        const float slopeTolerance = compressed.m_Slopes.m_Range / 63.0f * 0.51f;
        for (size_t i = 0; i < k; ++i)
        {
            const KeyframeTpl<Quaternionf>& a = source.curve.GetKey(int(i));
            const KeyframeTpl<Quaternionf>& b = back.curve.GetKey(int(i));
            EXPECT_NEAR(b.time, a.time + 0.5f, 1e-5) << "counted from the first key at -0.5";
            // Compared by component, so the sign must survive too: the negated quaternion is the
            // same rotation but would fail.
            ExpectNear(b.value, a.value, 1e-2f, "value", i);
            ExpectNear(b.inSlope, a.inSlope, slopeTolerance, "in-slope", i);
            ExpectNear(b.outSlope, a.outSlope, slopeTolerance, "out-slope", i);
        }
        // The 0.5 added to key 1 is many steps wide, so rounding cannot bring the two slopes
        // together.
        if (different)
        {
            EXPECT_NE(back.curve.GetKey(1).outSlope.z, back.curve.GetKey(1).inSlope.z);
        }
    }
}

TEST(CompressedAnimationCurve, TimesAreHundredthsStoredAsDifferences)
{
    const QuaternionCurve source = MakeCurve({0.0f, 0.25f, 1.0f, 1.5f}, false, 1);
    CompressedAnimationCurve compressed;
    compressed.CompressQuaternionCurve(source);
    std::vector<uint32_t> differences(compressed.m_Times.Count());
    ASSERT_TRUE(compressed.m_Times.UnpackInts(differences.data()));
    // The times are 0, 25, 100 and 150 hundredths, each stored less the one before it.
    EXPECT_EQ(differences, (std::vector<uint32_t>{0, 25, 75, 50}));
}

// The decoded keys replace a curve that was evaluated before: its cached
// segment must not answer for the new keys.
TEST(CompressedAnimationCurve, DecompressingIntoAnEvaluatedCurveDropsItsCache)
{
    const QuaternionCurve source = MakeCurve({0.0f, 1.0f, 2.0f}, false, 11);
    CompressedAnimationCurve compressed;
    compressed.CompressQuaternionCurve(source);

    // Decoded into a curve that was never evaluated, this gives the answers that the reused one
    // must match.
    QuaternionCurve fresh;
    ASSERT_TRUE(compressed.DecompressQuaternionCurve(fresh));
    // The same times with another seed: a cached segment would still cover t but give the old
    // rotation.
    QuaternionCurve reused = MakeCurve({0.0f, 1.0f, 2.0f}, false, 12);
    const float t = 0.5f;
    const Quaternionf before = reused.curve.Evaluate(t);
    // Both ways of evaluating are used before decoding, so that whatever either one keeps is
    // filled.
    reused.curve.EvaluateClamp(t);
    ASSERT_TRUE(compressed.DecompressQuaternionCurve(reused));
    const Quaternionf expected = fresh.curve.Evaluate(t);
    const Quaternionf got = reused.curve.Evaluate(t);
    const Quaternionf gotClamp = reused.curve.EvaluateClamp(t);
    for (int c = 0; c < 4; ++c)
    {
        EXPECT_EQ(got[c], expected[c]) << c;
        EXPECT_EQ(gotClamp[c], fresh.curve.EvaluateClamp(t)[c]) << c;
    }
    // Shows that the two curves differ at t; otherwise the checks above could pass with the old
    // keys.
    EXPECT_NE(before.x, got.x);
}

TEST(CompressedAnimationCurve, DisagreeingVectorsAreRefused)
{
    const QuaternionCurve source = MakeCurve({0.0f, 0.5f, 1.0f}, false, 4);
    CompressedAnimationCurve good;
    good.CompressQuaternionCurve(source);
    // Each damage is done to a copy of a good curve with 3 keys, 3 values and 12 slopes. Fifteen
    // slopes would be five per key, which matches neither 12 nor 24.
    struct Case
    {
        const char* what;
        void (*damage)(CompressedAnimationCurve&);
    } cases[] = {
        {"fewer values than times", [](CompressedAnimationCurve& c) { c.m_Values.m_NumItems = 2; }},
        {"value data short", [](CompressedAnimationCurve& c) { c.m_Values.m_Data.pop_back(); }},
        {"five slopes per key", [](CompressedAnimationCurve& c) { c.m_Slopes.m_NumItems = 15; }},
        {"slope data short", [](CompressedAnimationCurve& c) { c.m_Slopes.m_Data.pop_back(); }},
        {"time bit size 64", [](CompressedAnimationCurve& c) { c.m_Times.m_BitSize = 64; }},
        {"a huge key count",
         [](CompressedAnimationCurve& c)
         {
             // With zero bits per item no data is needed, so the data size cannot rule this count
             // out. It also equals the largest int32_t and passes that limit; having only 3 values
             // is what refuses it.
             c.m_Times.m_NumItems = 0x7FFFFFFF;
             c.m_Times.m_BitSize = 0;
         }},
    };
    for (const Case& c : cases)
    {
        CompressedAnimationCurve damaged = good;
        c.damage(damaged);
        // Two keys, where the damaged curve has three or more, so a target that was resized before
        // the refusal would show.
        QuaternionCurve target = MakeCurve({0.0f, 3.0f}, false, 9);
        LogCapture log;
        EXPECT_FALSE(damaged.DecompressQuaternionCurve(target)) << c.what;
        EXPECT_TRUE(log.Contains("Corrupt compressed animation curve")) << c.what;
        EXPECT_EQ(target.curve.GetKeyCount(), 2) << c.what;
        EXPECT_EQ(target.curve.GetKey(1).time, 3.0f) << c.what;
    }
}

TEST(CompressedAnimationCurve, StoredFieldsInOrder)
{
    const QuaternionCurve source = MakeCurve({0.0f, 1.0f}, false, 2);
    CompressedAnimationCurve compressed;
    compressed.CompressQuaternionCurve(source);
    TypeTree tree;
    std::vector<uint8_t> bytes;
    BuildStoredForm(compressed, tree, bytes);
    std::vector<std::string> names;
    // Visits only the direct children of the root, which are the class's own fields and not the
    // parts of the packed vectors.
    for (TypeTreeIterator it = tree.Root().FirstChild(); !it.IsNull(); it = it.Next())
        names.push_back(std::string(it.Name()) + ":" + it.Type());
    // The three packed vectors are different C++ types but share one stored type name. Renaming or
    // reordering a field in Transfer changes the stored form and fails here.
    EXPECT_EQ(names, (std::vector<std::string>{"m_Path:string", "m_Times:PackedBitVector", "m_Values:PackedBitVector",
                                               "m_Slopes:PackedBitVector", "m_PreInfinity:int", "m_PostInfinity:int"}));
}
} // namespace
