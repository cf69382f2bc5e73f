/*
 * Edits curves of clips built in memory, setting, merging and removing them through SetCurve and
 * copying time ranges with CopyCurveRange. The fixture makes the clips and destroys them after
 * each test, so the tests hold plain references. Results are read back from the clip's own curve
 * lists. SetCurve reports a refusal only in the log, so those tests open a LogCapture before the
 * call, then check both the message and what the lists hold.
 */
#include "Runtime/Animation/Clips/AnimationClip.h"
#include "Runtime/Objects/DestroyObject.h"
#include "Runtime/Objects/ObjectModelTestSetUp.h"
#include "Tests/Support/LogCapture.h"

#include <gtest/gtest.h>

#include <vector>

namespace
{
AnimationCurve Keys(std::initializer_list<std::pair<float, float>> keys)
{
    AnimationCurve curve;
    for (const auto& [time, value] : keys)
        curve.AddKey(KeyframeTpl<float>(time, value));
    return curve;
}

// Returning the times as a vector lets one comparison check the number of keys, their order and
// their exact times.
std::vector<float> TimesOf(const AnimationCurveTpl<float>& curve)
{
    std::vector<float> times;
    for (int i = 0; i < curve.GetKeyCount(); ++i)
        times.push_back(curve.GetKey(i).time);
    return times;
}

// Owns every clip that a test makes through MakeClip.
class ClipEditingTest : public ::testing::Test
{
protected:
    void SetUp() override { EnsureObjectModelForTests(); }
    // GoogleTest runs this even after an ASSERT has ended the test body early, so the clips are
    // still destroyed.
    void TearDown() override
    {
        for (AnimationClip* clip : m_Clips)
            DestroySingleObject(clip);
    }
    // Legacy by default, because SetCurve refuses other clips. The reference stays valid while
    // more clips are made: the vector may move its pointers, but not the clips.
    AnimationClip& MakeClip(bool legacy = true)
    {
        AnimationClip* clip = static_cast<AnimationClip*>(
            Object::Produce(ClassID(AnimationClip), 0, kMemBaseObject, kCreateObjectDefault));
        clip->SetLegacy(legacy);
        m_Clips.push_back(clip);
        return *clip;
    }
    std::vector<AnimationClip*> m_Clips;
};

TEST_F(ClipEditingTest, SetCurveRefusesNonLegacyClipsAndTypesOutsideComponents)
{
    const AnimationCurve curve = Keys({{0, 1}});
    AnimationClip& animator = MakeClip(false);
    {
        // Captured in a scope of its own, so this message can't satisfy the check on the second
        // capture below.
        LogCapture log;
        animator.SetCurve("", 4, PPtr<MonoScript>(), "localPosition.x", &curve);
        EXPECT_TRUE(log.Contains("Can't use AnimationClip::SetCurve at Runtime on non Legacy AnimationClips"));
    }
    EXPECT_TRUE(animator.GetPositionCurves().empty());
    AnimationClip& clip = MakeClip();
    LogCapture log;
    // The clip is legacy here, so only the class ID can cause the refusal. -1 is what the script
    // binding passes for a type without a class.
    clip.SetCurve("", -1, PPtr<MonoScript>(), "m_Alpha", &curve);
    EXPECT_TRUE(log.Contains("Can't assign curve because the type does not inherit from Component."));
    EXPECT_TRUE(clip.GetFloatCurves().empty());
}

TEST_F(ClipEditingTest, PropertiesChooseTheirListByClassAndPrefix)
{
    struct Case
    {
        int32_t classID;
        const char* property;
        const char* list;
    };
    // The class matters as well as the prefix: m_LocalPosition.x is a position for class 4 but a
    // float curve for 224 and 108, while 224 still has rotation and scale curves. m_Name matches
    // no transform prefix, so even class 4 stores it as a float curve.
    const Case cases[] = {
        {4, "localPosition.y", "position"},  {4, "m_LocalPosition.x", "position"},
        {224, "m_LocalPosition.x", "float"}, {224, "localRotation.w", "rotation"},
        {4, "m_LocalEuler.z", "euler"},      {224, "localScale.x", "scale"},
        {108, "m_LocalPosition.x", "float"}, {4, "m_Name", "float"},
    };
    const AnimationCurve curve = Keys({{0, 1}, {1, 2}});
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.property);
        // A new clip for each case, since the list is found below as the first one that isn't
        // empty.
        AnimationClip& clip = MakeClip();
        clip.SetCurve("A", c.classID, PPtr<MonoScript>(), c.property, &curve);
        const std::string list = !clip.GetPositionCurves().empty()   ? "position"
                                 : !clip.GetRotationCurves().empty() ? "rotation"
                                 : !clip.GetEulerCurves().empty()    ? "euler"
                                 : !clip.GetScaleCurves().empty()    ? "scale"
                                 : !clip.GetFloatCurves().empty()    ? "float"
                                                                     : "none";
        EXPECT_EQ(list, c.list);
        if (list == "float")
        {
            // Float records keep the class ID and the full property name, as nothing else says
            // what they animate.
            EXPECT_EQ(clip.GetFloatCurves()[0].classID, c.classID);
            EXPECT_EQ(clip.GetFloatCurves()[0].attribute, c.property);
        }
    }
}

TEST_F(ClipEditingTest, ComponentsOfOnePathShareOneRecordAndMergeTheirKeys)
{
    AnimationClip& clip = MakeClip();
    const AnimationCurve y = Keys({{0, 1}, {1, 2}});
    const AnimationCurve again = Keys({{0.5f, 5}});
    clip.SetCurve("Arm", 4, PPtr<MonoScript>(), "localPosition.y", &y);
    clip.SetCurve("Arm", 4, PPtr<MonoScript>(), "localPosition.y", &again);
    clip.SetCurve("Arm", 4, PPtr<MonoScript>(), "localPosition.x", &y);
    ASSERT_EQ(clip.GetPositionCurves().size(), 1u);
    // The extra key at 0.5 lies inside the other keys' span, so the range stays 0 to 1.
    EXPECT_EQ(clip.GetRange(), std::make_pair(0.0f, 1.0f));
    const AnimationCurveVec3& merged = clip.GetPositionCurves()[0].curve;
    ASSERT_GE(merged.GetKeyCount(), 2);
    // The x component was set from the curve with keys (0, 1) and (1, 2), so the first merged key
    // must have x = 1.
    EXPECT_EQ(merged.GetKey(0).value.x, 1.0f);
}

TEST_F(ClipEditingTest, AnInvalidComponentLeavesTheNewRecordAndLogs)
{
    AnimationClip& clip = MakeClip();
    const AnimationCurve curve = Keys({{0, 1}});
    LogCapture log;
    clip.SetCurve("Hand", 4, PPtr<MonoScript>(), "m_LocalRotation.q", &curve);
    EXPECT_TRUE(log.Contains("Can't assign curve because m_LocalRotation.q is not a valid Transform property."));
    // The record for the path is added before the component letter is checked, so the refused q
    // leaves a rotation curve with its path and no keys.
    ASSERT_EQ(clip.GetRotationCurves().size(), 1u);
    EXPECT_EQ(clip.GetRotationCurves()[0].path, "Hand");
    EXPECT_EQ(clip.GetRotationCurves()[0].curve.GetKeyCount(), 0);
}

TEST_F(ClipEditingTest, RemovingTakesWholeTransformCurvesOnlyAndScriptsKeepTheirOwnRecords)
{
    AnimationClip& clip = MakeClip();
    const AnimationCurve curve = Keys({{0, 1}});
    clip.SetCurve("", 4, PPtr<MonoScript>(), "m_LocalScale.x", &curve);
    {
        LogCapture log;
        // A null curve asks for removal. One component can't be taken out of a vector curve, so
        // the call only logs; the name without a suffix, used below, removes the whole record.
        clip.SetCurve("", 4, PPtr<MonoScript>(), "m_LocalScale.x", nullptr);
        EXPECT_TRUE(log.Contains("Can't remove individual scale animation curve m_LocalScale.x you must remove the "
                                 "entire animation curve with m_LocalScale."));
    }
    EXPECT_EQ(clip.GetScaleCurves().size(), 1u);
    clip.SetCurve("", 4, PPtr<MonoScript>(), "m_LocalScale", nullptr);
    EXPECT_TRUE(clip.GetScaleCurves().empty());
    const std::pair<float, float> range = clip.GetRange();
    // The curve is already gone, so this second removal must find nothing and leave the range
    // alone.
    clip.SetCurve("", 4, PPtr<MonoScript>(), "m_LocalScale", nullptr);
    EXPECT_EQ(clip.GetRange(), range) << "removing nothing marks nothing";

    // Path, class and property are equal and only the script differs, so two records must result,
    // and removing the one for 111 must leave the one for 222.
    clip.SetCurve("", 114, PPtr<MonoScript>(111), "speed", &curve);
    clip.SetCurve("", 114, PPtr<MonoScript>(222), "speed", &curve);
    EXPECT_EQ(clip.GetFloatCurves().size(), 2u);
    clip.SetCurve("", 114, PPtr<MonoScript>(111), "speed", nullptr);
    ASSERT_EQ(clip.GetFloatCurves().size(), 1u);
    EXPECT_EQ(clip.GetFloatCurves()[0].script.GetInstanceID(), 222);
}

TEST_F(ClipEditingTest, CopyingARangeTakesTheSectionsAndDropsCurvesOutsideIt)
{
    struct Case
    {
        const char* name;
        std::vector<std::pair<float, float>> keys;
        float start, end;
        std::vector<float> times;
    };
    // Times in the copy count from the start of the range. Keys at 1 and 2 copied from 0.5 land at
    // 0.5 and 1.5, with no keys added where the range reaches beyond them. A range from 0.5 to 1.5
    // cuts between keys, so interpolated keys appear at both ends: 0, 0.5 and 1.
    const Case cases[] = {
        {"keys inside a longer range", {{1, 1}, {2, 2}}, 0.5f, 3.0f, {0.5f, 1.5f}},
        {"interpolated, existing, interpolated", {{0, 0}, {1, 1}, {2, 2}}, 0.5f, 1.5f, {0.0f, 0.5f, 1.0f}},
        {"the range given backwards", {{0, 0}, {1, 1}, {2, 2}}, 1.5f, 0.5f, {0.0f, 0.5f, 1.0f}},
        {"a range after the last key", {{0, 0}, {1, 1}}, 2.0f, 3.0f, {}},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        AnimationClip& source = MakeClip();
        FloatCurve record;
        record.attribute = "m_Alpha";
        record.classID = 108;
        for (const auto& [t, v] : c.keys)
            record.curve.AddKey(KeyframeTpl<float>(t, v));
        // Put straight into the list, so the copy is tested without depending on SetCurve.
        source.GetFloatCurves().push_back(record);
        AnimationClip& destination = MakeClip();
        AnimationClip::CopyCurveRange(source, destination, c.start, c.end, false);
        if (c.times.empty())
        {
            // A curve with nothing in the range must be left out altogether, not copied as a
            // record without keys.
            EXPECT_TRUE(destination.GetFloatCurves().empty());
            continue;
        }
        ASSERT_EQ(destination.GetFloatCurves().size(), 1u);
        const FloatCurve& copy = destination.GetFloatCurves()[0];
        // Exact comparison works because all the times are multiples of 0.5, which floats hold
        // without rounding.
        EXPECT_EQ(TimesOf(copy.curve), c.times);
        EXPECT_EQ(copy.attribute, "m_Alpha");
        EXPECT_EQ(copy.curve.GetPreInfinityInternal(), 1);
        EXPECT_EQ(copy.curve.GetPostInfinityInternal(), 1);
    }
}

TEST_F(ClipEditingTest, ALoopFrameFollowsTheSectionByOneFrame)
{
    AnimationClip& source = MakeClip();
    // The sample rate sets the gap before the loop key: at 30 it lands at 1 + 1/30, about 1.033.
    source.SetSampleRate(30.0f);
    QuaternionCurve rotation;
    rotation.path = "Arm";
    rotation.curve.AddKey(KeyframeTpl<Quaternionf>(0.0f, Quaternionf(0, 0, 0, 1)));
    // w = 1 and w = -1 are the same rotation with opposite signs. A loop key copied unchanged from
    // the first key would have w = 1 and interpolate from the wrong side.
    rotation.curve.AddKey(KeyframeTpl<Quaternionf>(1.0f, Quaternionf(0, 0, 0, -1)));
    source.GetRotationCurves().push_back(rotation);
    AnimationClip& destination = MakeClip();
    AnimationClip::CopyCurveRange(source, destination, 0.0f, 1.0f, true);
    ASSERT_EQ(destination.GetRotationCurves().size(), 1u);
    const AnimationCurveQuat& curve = destination.GetRotationCurves()[0].curve;
    ASSERT_EQ(curve.GetKeyCount(), 3);
    EXPECT_FLOAT_EQ(curve.GetKey(2).time, 1.0f + 1.0f / 30.0f);
    // The loop key takes the first value, turned to the side of the one before.
    EXPECT_EQ(curve.GetKey(2).value.w, -1.0f);
}
} // namespace
