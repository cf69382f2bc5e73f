#include "ClipStoresForTests.h"
#include "Runtime/Animation/Clips/AnimationClip.h"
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

#include <cmath>
#include <cstring>
#include <fstream>
#include <memory>
#include <string>

namespace
{
class AnimationClipGameDataTest : public DescribedAssetsTest
{
protected:
    AnimationClip* LoadClip() { return Load<AnimationClip>(1); }
};

// The stores' sampling rules, in single precision as the animator runs them.
float Sample(const animator::Clip& clip, float t, uint32_t curve)
{
    const animator::StreamedClip& s = clip.m_StreamedClip;
    if (curve < s.curveCount)
    {
        float value = 0.0f;
        for (uint32_t at = 0; at < s.dataSize;)
        {
            float time;
            std::memcpy(&time, &s.data[at], 4);
            if (time > t)
                break;
            const uint32_t keys = s.data[at + 1];
            for (uint32_t k = 0; k < keys; ++k)
            {
                const uint32_t* key = &s.data[at + 2 + 5 * k];
                if (key[0] != curve)
                    continue;
                float c[4];
                std::memcpy(c, key + 1, 16);
                const float u = t - time;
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
        const float x = (t - d.m_BeginTime) * d.m_SampleRate;
        const int32_t i = int32_t(x);
        const float f = x - float(i);
        const int32_t last = d.m_FrameCount - 1;
        const int32_t a = std::min(std::max(i, 0), last);
        const int32_t b = std::min(std::max(i + 1, 0), last);
        const float va = d.m_SampleArray[size_t(a) * d.m_CurveCount + curve];
        const float vb = d.m_SampleArray[size_t(b) * d.m_CurveCount + curve];
        return va + (vb - va) * f;
    }
    return clip.m_ConstantClip.data[curve - d.m_CurveCount];
}

TEST_F(AnimationClipGameDataTest, TheGeneratedStoresLoadAndSampleToTheDoublePrecisionValues)
{
    rapidjson::Document stores;
    stores.Parse(kClipStoresJson);
    ASSERT_FALSE(stores.HasParseError());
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
    ASSERT_GT(expected.Size(), 20u);
    for (rapidjson::SizeType i = 0; i < expected.Size(); ++i)
    {
        const float t = float(expected[i][0].GetDouble());
        const uint32_t curve = expected[i][1].GetUint();
        const double want = expected[i][2].GetDouble();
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
    EXPECT_EQ(clip->GetLength(), 2.5f);
    ASSERT_EQ(clip->GetRotationCurves().size(), 1u);
    const Quaternionf q = clip->GetRotationCurves()[0].curve.GetKey(0).value;
    EXPECT_NEAR(q.z, 0.70710677f, 1e-5f);
    EXPECT_NEAR(q.w, 0.70710677f, 1e-5f);
    ASSERT_EQ(clip->GetEvents().size(), 1u);
    EXPECT_EQ(clip->GetEvents()[0].intParameter, 4);

    struct Case
    {
        const char* asset;
        const char* fault;
    };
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
        const std::string fault = Build(std::string("[") + c.asset + "]");
        EXPECT_NE(fault.find(c.fault), std::string::npos) << c.asset << "\n" << fault;
    }
}
} // namespace
