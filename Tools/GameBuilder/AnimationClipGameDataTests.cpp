/*
 * Builds animation clips from JSON descriptions, loads them back and compares their contents with
 * values worked out in the tests. Each test hands a description to Build, which gives an empty
 * string on success and the text of the fault otherwise, and then reads the clip through LoadClip.
 * Sample evaluates a curve from the stored form in single precision, while HermiteOf works out the
 * same curve from its keys in double precision, so the two check each other. The descriptions
 * cover clips given as ready-made stores, clips whose key curves are compiled, and legacy clips,
 * which are not compiled.
 */
#include "ClipStoresForTests.h"
#include "Runtime/Animation/Clips/AnimationClip.h"
#include "Runtime/Core/Utilities/CRC32.h"
#include "Runtime/Serialization/PersistentManager.h"
#include "Tools/GameBuilder/DescriptionAssets.h"
#include "Tools/GameBuilder/GameBuilder.h"
#include "Tools/GameBuilder/DescribedAssetsTestFixture.h"
#include "Tools/GameBuilder/GameDescription.h"
#include "Tools/GameBuilder/ScriptClassCatalog.h"

#include <rapidjson/document.h>
#include <rapidjson/stringbuffer.h>
#include <rapidjson/writer.h>

#include <gtest/gtest.h>

#include <array>
#include <cmath>
#include <cstring>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

namespace
{
class AnimationClipGameDataTest : public DescribedAssetsTest
{
protected:
    // Each description that is loaded here holds one asset, so the tests all ask for the same
    // number.
    AnimationClip* LoadClip() { return Load<AnimationClip>(1); }
};

// The stores' sampling rules, in single precision as the animator runs them.
float Sample(const animator::Clip& clip, float t, uint32_t curve)
{
    // Curve numbers run through the three stores in turn: streamed, dense, constant. With 3
    // streamed, 2 dense and 2 constant curves, number 4 becomes dense curve 1 after the first
    // subtraction, and number 6 becomes constant 1 after both.
    const animator::StreamedClip& s = clip.m_StreamedClip;
    if (curve < s.curveCount)
    {
        // Stays 0 when the curve has no key at or before t.
        float value = 0.0f;
        // The stream is a run of 32-bit words. A frame is its time, its key count and five words
        // per key: the curve number and four coefficients. A frame with 2 keys takes 2 + 5 * 2 =
        // 12 words.
        for (uint32_t at = 0; at < s.dataSize;)
        {
            float time;
            // The time is a float kept in an integer word, so its bits are copied, not converted.
            std::memcpy(&time, &s.data[at], 4);
            // Stopping here relies on frames in rising time. A frame exactly at t still counts.
            if (time > t)
                break;
            const uint32_t keys = s.data[at + 1];
            for (uint32_t k = 0; k < keys; ++k)
            {
                const uint32_t* key = &s.data[at + 2 + 5 * k];
                // A frame need not hold every curve, so the value from an earlier frame stands
                // until a later one names this curve again.
                if (key[0] != curve)
                    continue;
                float c[4];
                std::memcpy(c, key + 1, 16);
                const float u = t - time;
                // A cubic in the time since the key, with c[3] the value at the key itself.
                // Coefficients 0, 0, 2, 1 give 2 * 0.5 + 1 = 2 half a second later.
                value = ((c[0] * u + c[1]) * u + c[2]) * u + c[3];
            }
            at += 2 + 5 * keys;
        }
        return value;
    }
    curve -= s.curveCount;
    const animator::DenseClip& d = clip.m_DenseClip;
    if (curve < d.m_CurveCount)
    {
        // The position counted in frames. From a begin time of 0 at 30 samples a second, t = 0.55
        // gives 16.5, which blends frames 16 and 17 in equal parts.
        const float x = (t - d.m_BeginTime) * d.m_SampleRate;
        const int32_t i = int32_t(x);
        const float f = x - float(i);
        const int32_t last = d.m_FrameCount - 1;
        // Both neighbours are clamped to the stored frames. From the last frame on they are the
        // same one, so the fraction has no effect and the last value holds.
        const int32_t a = std::min(std::max(i, 0), last);
        const int32_t b = std::min(std::max(i + 1, 0), last);
        // Samples lie frame by frame: with 2 dense curves, curve 1 of frame 3 is element 3 * 2 + 1
        // = 7.
        const float va = d.m_SampleArray[size_t(a) * d.m_CurveCount + curve];
        const float vb = d.m_SampleArray[size_t(b) * d.m_CurveCount + curve];
        return va + (vb - va) * f;
    }
    // A constant ignores t. The caller keeps the curve below the total count of the three stores,
    // as what remains here is used directly as an index.
    return clip.m_ConstantClip.data[curve - d.m_CurveCount];
}

TEST_F(AnimationClipGameDataTest, TheGeneratedStoresLoadAndSampleToTheDoublePrecisionValues)
{
    rapidjson::Document stores;
    stores.Parse(kClipStoresJson);
    ASSERT_FALSE(stores.HasParseError());
    // The stores are written back to text so that they can be set into the description of an
    // asset.
    rapidjson::StringBuffer muscle;
    rapidjson::Writer<rapidjson::StringBuffer> writer(muscle);
    stores["muscleClip"].Accept(writer);
    ASSERT_EQ(Build(std::string(R"([{"name": "Generated", "class": "AnimationClip", "muscleClip": )") +
                    muscle.GetString() + "}]"),
              "");
    AnimationClip* clip = LoadClip();
    ASSERT_NE(clip, nullptr);
    const animator::ClipMuscleConstant* constant = clip->GetMuscleClip();
    ASSERT_NE(constant, nullptr);
    ASSERT_FALSE(constant->m_Clip.IsNull());
    EXPECT_EQ(animator::GetClipCurveCount(*constant), 3u + 2u + 2u);
    EXPECT_FLOAT_EQ(clip->GetLength(), float(stores["muscleClip"]["stopTime"].GetDouble()));
    const rapidjson::Value& expected = stores["expected"];
    // An empty list would let the loop pass without comparing anything. Each entry is a time, a
    // curve number and the value wanted there.
    ASSERT_GT(expected.Size(), 20u);
    for (rapidjson::SizeType i = 0; i < expected.Size(); ++i)
    {
        const float t = float(expected[i][0].GetDouble());
        const uint32_t curve = expected[i][1].GetUint();
        const double want = expected[i][2].GetDouble();
        // The tolerance grows with the value, since Sample works in single precision: 1e-4 near
        // zero, about 1e-2 for a value of 100.
        EXPECT_NEAR(Sample(*constant->m_Clip, t, curve), want, 1e-4 * (1.0 + std::fabs(want)))
            << "curve " << curve << " at " << t;
    }
}

TEST_F(AnimationClipGameDataTest, DescribedCurvesAndEventsComeBackAndBadStoresAreRefused)
{
    ASSERT_EQ(Build(R"([{"name": "Wave", "class": "AnimationClip", "legacy": true, "frameRate": 24,
        "wrapMode": "PingPong",
        "curves": [{"type": "scale", "path": "A", "keys": [{"time": 0, "value": [1, 1, 1]},
                                                         {"time": 2.5, "value": [2, 2, 2]}]},
                   {"type": "rotation", "path": "A/B", "keys": [{"time": 0.5, "euler": [0, 0, 90]}]}],
        "events": [{"time": 1, "function": "Hit", "int": 4}]}])"),
              "");
    AnimationClip* clip = LoadClip();
    ASSERT_NE(clip, nullptr);
    EXPECT_TRUE(clip->IsLegacy());
    EXPECT_EQ(clip->GetSampleRate(), 24.0f);
    EXPECT_EQ(clip->GetWrapMode(), 4);
    // The length comes from the latest key of all the curves: 2.5 from the scale curve, although
    // the rotation has its only key at 0.5.
    EXPECT_EQ(clip->GetLength(), 2.5f);
    ASSERT_EQ(clip->GetRotationCurves().size(), 1u);
    // A key given in Euler degrees is stored as a quaternion. 90 degrees about z is the sine of 45
    // degrees in z and the cosine in w, both about 0.7071.
    const Quaternionf q = clip->GetRotationCurves()[0].curve.GetKey(0).value;
    EXPECT_NEAR(q.z, 0.70710677f, 1e-5f);
    EXPECT_NEAR(q.w, 0.70710677f, 1e-5f);
    ASSERT_EQ(clip->GetEvents().size(), 1u);
    EXPECT_EQ(clip->GetEvents()[0].intParameter, 4);

    // A description that breaks a rule, and a piece of the message it must cause.
    struct Case
    {
        const char* asset;
        const char* fault;
    };
    // Equal key times count as not rising, as the two keys at time 1 show, and a streamed key may
    // not name curve 3 when the store has just 1.
    const Case cases[] = {
        {R"({"name": "C", "class": "AnimationClip", "curves": [{"type": "spin", "keys": []}]})", "unknown curve type"},
        {R"({"name": "C", "class": "AnimationClip", "curves": [{"type": "float", "keys": []}]})",
         "a float curve expects"},
        {R"({"name": "C", "class": "AnimationClip", "curves": [{"type": "position",
             "keys": [{"time": 1, "value": [0, 0, 0]}, {"time": 1, "value": [0, 0, 0]}]}]})",
         "key times rise"},
        {R"({"name": "C", "class": "AnimationClip", "muscleClip": {"streamed": {"curveCount": 1,
             "frames": [{"time": 0, "keys": [[3, 0, 0, 0, 1]]}]}}})",
         "names curve 3 of 1"},
        {R"({"name": "C", "class": "AnimationClip", "muscleClip": {"slots": {"RootT.x": 0}}})", "slot 7"},
        {R"({"name": "C", "class": "AnimationClip", "wrapMode": "Sometimes"})", "unknown wrap mode"},
    };
    for (const Case& c : cases)
    {
        // A description that is wrongly accepted gives an empty fault, in which the search finds
        // nothing, so it fails the check as well.
        const std::string fault = Build(std::string("[") + c.asset + "]");
        EXPECT_NE(fault.find(c.fault), std::string::npos) << c.asset << "\n" << fault;
    }
}
// The Hermite value of keys (time, value, in slope, out slope) at t, held
// outside them, in double precision.
double HermiteOf(const std::vector<std::array<double, 4>>& keys, double t)
{
    // The list must not be empty, since its front and back are read at once, and its times must
    // rise, so that no segment has a length of zero to divide by.
    if (t <= keys.front()[0])
        return keys.front()[1];
    for (size_t k = 0; k + 1 < keys.size(); ++k)
    {
        const std::array<double, 4>& a = keys[k];
        const std::array<double, 4>& b = keys[k + 1];
        // A t on a shared key belongs to the earlier segment, where s is 1 and the sum comes to
        // b's value.
        if (t > b[0])
            continue;
        const double dt = b[0] - a[0], s = (t - a[0]) / dt;
        // Slopes are per second, so they are multiplied by the segment's length to suit s, which
        // runs from 0 to 1. Halfway, both values weigh 1/2, a's out slope 1/8 and b's in slope
        // -1/8.
        return (2 * s * s * s - 3 * s * s + 1) * a[1] + (s * s * s - 2 * s * s + s) * a[3] * dt +
               (-2 * s * s * s + 3 * s * s) * b[1] + (s * s * s - s * s) * b[2] * dt;
    }
    return keys.back()[1];
}

// A clip for the animator keeps its key curves and gains the stored form
// the animator samples: one binding per curve group in curve order, each
// component a streamed curve that samples to the keys' Hermite values
// (held before a late first key and after the last), the clip's range,
// start and stop values, and the built-in curves in their slots.
TEST_F(AnimationClipGameDataTest, CurvesOfAClipForTheAnimatorCompileToBindingsAndHermiteSegments)
{
    // The curves are listed as Euler, position, float, which is not the order of the bindings
    // checked below, so keeping the listed order would fail.
    ASSERT_EQ(Build(R"([{"name": "Walk", "class": "AnimationClip", "wrapMode": "Loop",
        "curves": [
          {"type": "euler", "path": "", "keys": [
            {"time": 0.5, "value": [0, 0, 0], "inSlope": [0, 30, 0], "outSlope": [0, 30, 0]},
            {"time": 2, "value": [0, 90, 0], "inSlope": [0, 150, 0], "outSlope": [0, 150, 0]}]},
          {"type": "position", "path": "Body/Arm", "keys": [
            {"time": 0, "value": [0, 0, 0], "inSlope": [1, 3, 0], "outSlope": [1, 3, 0]},
            {"time": 1, "value": [2, 1, 0], "inSlope": [4, 0, 0], "outSlope": [-2, 0, 0]},
            {"time": 1.5, "value": [2, 1, 5]}]},
          {"type": "float", "classID": 95, "attribute": "RootT.x", "keys": [
            {"time": 0, "value": 1}, {"time": 2, "value": 3, "inSlope": 6}]}]}])"),
              "");
    AnimationClip* clip = LoadClip();
    ASSERT_NE(clip, nullptr);
    EXPECT_FALSE(clip->IsLegacy());
    EXPECT_EQ(clip->GetPositionCurves().size(), 1u) << "the key curves stay";
    const animator::ClipMuscleConstant* constant = clip->GetMuscleClip();
    ASSERT_NE(constant, nullptr);
    ASSERT_FALSE(constant->m_Clip.IsNull());
    const animator::Clip& data = *constant->m_Clip;
    // Three components each for position and Euler and one for the float: 3 + 3 + 1.
    EXPECT_EQ(data.m_StreamedClip.curveCount, 7u);
    EXPECT_EQ(animator::GetClipCurveCount(*constant), 7u);
    EXPECT_EQ(constant->m_StartTime, 0.0f);
    EXPECT_EQ(constant->m_StopTime, 2.0f);
    EXPECT_EQ(clip->GetLength(), 2.0f);
    EXPECT_TRUE(constant->m_LoopTime);

    // Position, then Euler (its order in the custom type), then floats.
    const dynamic_array<GenericBinding>& bindings = clip->GetBindingConstant().genericBindings;
    ASSERT_EQ(bindings.size(), 3u);
    EXPECT_EQ(bindings[0].path, ComputeStringCRC32("Body/Arm"));
    EXPECT_EQ(bindings[0].attribute, 1u);
    EXPECT_EQ(bindings[0].classID, 4);
    EXPECT_EQ(bindings[1].path, ComputeStringCRC32(""));
    EXPECT_EQ(bindings[1].attribute, 4u);
    EXPECT_EQ(bindings[1].classID, 4);
    EXPECT_EQ(bindings[1].customType, 10 + 4);
    EXPECT_EQ(bindings[2].classID, 95);
    EXPECT_EQ(bindings[2].customType, 8);
    EXPECT_EQ(bindings[2].attribute, 7u) << "RootT.x is built-in curve 7";
    // The float is the last of the seven curves, after position at 0 to 2 and Euler at 3 to 5.
    EXPECT_EQ(constant->m_IndexArray[7], 6);
    for (int slot = 0; slot < animator::kGenericCurveCount; ++slot)
    {
        if (slot != 7)
        {
            EXPECT_EQ(constant->m_IndexArray[slot], -1) << slot << ": a child's position is no motion";
        }
    }

    typedef std::vector<std::array<double, 4>> Keys;
    // Rows follow the compiled order: position x, y, z, Euler x, y, z, then the float. A slope the
    // description omits is 0, as in the float's last key, which gives an in slope of 6 and no out
    // slope.
    const Keys curves[7] = {
        {{0, 0, 1, 1}, {1, 2, 4, -2}, {1.5, 2, 0, 0}},
        {{0, 0, 3, 3}, {1, 1, 0, 0}, {1.5, 1, 0, 0}},
        {{0, 0, 0, 0}, {1, 0, 0, 0}, {1.5, 5, 0, 0}},
        {{0.5, 0, 0, 0}, {2, 0, 0, 0}},
        {{0.5, 0, 30, 30}, {2, 90, 150, 150}},
        {{0.5, 0, 0, 0}, {2, 0, 0, 0}},
        {{0, 1, 0, 0}, {2, 3, 6, 0}},
    };
    ASSERT_EQ(constant->m_ValueArrayDeltaCount, 7u);
    for (uint32_t c = 0; c < 7; ++c)
    {
        // The times fall on keys, between them, before the Euler curve's first key at 0.5 and
        // after the position's last at 1.5.
        for (const float t : {0.0f, 0.2f, 0.5f, 0.75f, 1.0f, 1.25f, 1.5f, 1.8f, 2.0f})
            EXPECT_NEAR(Sample(data, t, c), HermiteOf(curves[c], t), 1e-5) << "curve " << c << " at " << t;
        EXPECT_EQ(constant->m_ValueArrayDelta[c].m_Start, float(curves[c].front()[1])) << c;
        EXPECT_EQ(constant->m_ValueArrayDelta[c].m_Stop, float(curves[c].back()[1])) << c;
    }
}

// A legacy clip and one described by its stores keep what they describe.
TEST_F(AnimationClipGameDataTest, LegacyClipsAndDescribedStoresAreNotCompiledFromCurves)
{
    ASSERT_EQ(Build(R"([{"name": "Old", "class": "AnimationClip", "legacy": true,
        "curves": [{"type": "position", "keys": [{"time": 0, "value": [0, 0, 0]}, {"time": 1, "value": [1, 0, 0]}]}]}])"),
              "");
    AnimationClip* legacy = LoadClip();
    ASSERT_NE(legacy, nullptr);
    // The flag keeps the curves from being compiled: there is neither muscle data nor a binding,
    // while the test above gets both from curves without the flag.
    EXPECT_EQ(legacy->GetMuscleClip(), nullptr);
    EXPECT_TRUE(legacy->GetBindingConstant().genericBindings.empty());
}
// Position and rotation curves of the animator's own transform are its
// motion curves as well.
TEST_F(AnimationClipGameDataTest, RootPositionAndRotationCurvesAreTheMotionCurves)
{
    // Listed as scale, rotation, position, the reverse of the compiled order.
    ASSERT_EQ(Build(R"([{"name": "Run", "class": "AnimationClip", "curves": [
          {"type": "scale", "path": "", "keys": [{"time": 0, "value": [1, 1, 1]}]},
          {"type": "rotation", "path": "", "keys": [{"time": 0, "euler": [0, 0, 0]}, {"time": 1, "euler": [0, 90, 0]}]},
          {"type": "position", "path": "", "keys": [{"time": 0, "value": [0, 0, 0]}, {"time": 1, "value": [0, 0, 4]}]}]}])"),
              "");
    AnimationClip* clip = LoadClip();
    ASSERT_NE(clip, nullptr);
    const animator::ClipMuscleConstant* constant = clip->GetMuscleClip();
    ASSERT_NE(constant, nullptr);
    // Curve order: position 0-2, rotation 3-6, scale 7-9.
    const dynamic_array<GenericBinding>& bindings = clip->GetBindingConstant().genericBindings;
    ASSERT_EQ(bindings.size(), 3u);
    for (uint32_t b = 0; b < 3; ++b)
    {
        EXPECT_EQ(bindings[b].attribute, b + 1) << "position, rotation, scale";
        EXPECT_EQ(bindings[b].path, 0u) << "the root";
    }
    // 3 + 4 + 3: the rotation has four components because its Euler keys become quaternions.
    EXPECT_EQ(animator::GetClipCurveCount(*constant), 10u);
    // Slots 0 to 2 take the position and 3 to 6 the rotation. Scale has no slot, so curves 7 to 9
    // do not appear in the index.
    const int32_t want[7] = {0, 1, 2, 3, 4, 5, 6};
    for (int slot = 0; slot < 7; ++slot)
        EXPECT_EQ(constant->m_IndexArray[slot], want[slot]) << slot;
    for (int slot = 7; slot < animator::kGenericCurveCount; ++slot)
        EXPECT_EQ(constant->m_IndexArray[slot], -1) << slot;
}
} // namespace
