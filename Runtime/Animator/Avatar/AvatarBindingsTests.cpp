// The managed HumanDescription as the avatar builder's script call reads
// it: the layouts the runtime gives the engine assembly's structs, and a
// description made of managed arrays and strings read back and built.
#include "Runtime/Animator/Avatar.h"
#include "Runtime/Animator/Avatar/AvatarBindingLayouts.h"
#include "Runtime/Mono/ScriptBehavioursForTests.h"

#include <gtest/gtest.h>

#include <cstddef>

namespace avatar_bindings_tests
{
// Adds nothing to the base fixture; it gives these tests a suite name of their own.
class AvatarScriptBindingsTest : public ScriptBehaviourTest
{
};

// The binding casts managed memory directly to the native structs, so a field added, removed or
// reordered on either side would be misread without an error. This test compares size and offsets
// by field name to catch that.
TEST_F(AvatarScriptBindingsTest, TheManagedDescriptionLayoutsMatchTheNativeMirrors)
{
    // The runtime reports a field's offset from the start of a boxed object, which begins with a
    // header of two pointers, while offsetof counts from the first field. With 8-byte pointers
    // HumanBone.limit is at 16 in the struct and reported as 32.
    const size_t header = 2 * sizeof(void*);
    struct Field
    {
        const char* name;
        size_t offset;
    };
    // For HumanDescription the first and the last of the seven floats are listed; they lie 24
    // bytes apart, which leaves room for exactly the five between them.
    struct Record
    {
        const char* name;
        size_t size;
        std::vector<Field> fields;
    } records[] = {
        {"HumanLimit",
         sizeof(ManagedHumanLimit),
         {{"m_Min", offsetof(ManagedHumanLimit, m_Min)},
          {"m_Max", offsetof(ManagedHumanLimit, m_Max)},
          {"m_Center", offsetof(ManagedHumanLimit, m_Center)},
          {"m_AxisLength", offsetof(ManagedHumanLimit, m_AxisLength)},
          {"m_UseDefaultValues", offsetof(ManagedHumanLimit, m_UseDefaultValues)}}},
        {"HumanBone",
         sizeof(ManagedHumanBone),
         {{"m_BoneName", offsetof(ManagedHumanBone, m_BoneName)},
          {"m_HumanName", offsetof(ManagedHumanBone, m_HumanName)},
          {"limit", offsetof(ManagedHumanBone, limit)}}},
        {"SkeletonBone",
         sizeof(ManagedSkeletonBone),
         {{"name", offsetof(ManagedSkeletonBone, name)},
          {"position", offsetof(ManagedSkeletonBone, position)},
          {"rotation", offsetof(ManagedSkeletonBone, rotation)},
          {"scale", offsetof(ManagedSkeletonBone, scale)},
          {"transformModified", offsetof(ManagedSkeletonBone, transformModified)}}},
        {"HumanDescription",
         sizeof(ManagedHumanDescription),
         {{"human", offsetof(ManagedHumanDescription, human)},
          {"skeleton", offsetof(ManagedHumanDescription, skeleton)},
          {"m_ArmTwist", offsetof(ManagedHumanDescription, m_ArmTwist)},
          {"m_FeetSpacing", offsetof(ManagedHumanDescription, m_FeetSpacing)},
          {"m_HasTranslationDoF", offsetof(ManagedHumanDescription, m_HasTranslationDoF)}}},
    };
    for (const Record& r : records)
    {
        SCOPED_TRACE(r.name);
        MonoClass* klass = Scripting::FindClassOptional("QueltEngine.dll", "QueltEngine", r.name);
        ASSERT_NE(klass, nullptr);
        // The element size is the stride used to step through the managed arrays. If it differed
        // from sizeof, element 0 would still read correctly and each later one would be shifted.
        EXPECT_EQ(size_t(Scripting::GetArrayElementSize(klass)), r.size);
        for (const Field& f : r.fields)
        {
            MonoClassField* field = Scripting::FindFieldByName(klass, f.name);
            ASSERT_NE(field, nullptr) << f.name;
            EXPECT_EQ(size_t(Scripting::GetFieldOffset(field)), f.offset + header) << f.name;
        }
    }
}

// Fills managed arrays the way a script would, reads them into the native description and then
// runs the description check on the result, so that both the copying and the error text are
// covered.
TEST_F(AvatarScriptBindingsTest, AManagedDescriptionIsReadAndItsFaultsComeBackAsMessages)
{
    MonoClass* boneClass = Scripting::FindClassOptional("QueltEngine.dll", "QueltEngine", "HumanBone");
    MonoClass* skeletonClass = Scripting::FindClassOptional("QueltEngine.dll", "QueltEngine", "SkeletonBone");
    ASSERT_TRUE(boneClass && skeletonClass);
    // Two bones named for one transform, and a null name.
    const char* bones[][2] = {{"Pelvis", "Hips"}, {"Pelvis", "Spine"}, {nullptr, "Chest"}};
    // Zero-initialised, so the twist and stretch fields not set below read as 0.
    ManagedHumanDescription managed{};
    managed.human = Scripting::NewManagedArray(boneClass, sizeof(ManagedHumanBone), 3);
    managed.skeleton = Scripting::NewManagedArray(skeletonClass, sizeof(ManagedSkeletonBone), 1);
    for (size_t i = 0; i < 3; ++i)
    {
        auto* b =
            static_cast<ManagedHumanBone*>(Scripting::GetArrayElementPtr(managed.human, i, sizeof(ManagedHumanBone)));
        b->m_BoneName = bones[i][0] ? Scripting::NewManagedString(bones[i][0]) : nullptr;
        b->m_HumanName = Scripting::NewManagedString(bones[i][1]);
        // Only the first bone has its own limits; the other two use the defaults, so both outcomes
        // of the inverted flag are covered.
        b->limit.m_UseDefaultValues = i == 0 ? 0 : 1;
        // Set on each bone, including those that use the default limits, since the reader copies
        // the limit values whatever the flag says.
        b->limit.m_Min = Vector3f(-10.0f, 0.0f, 0.0f);
    }
    auto* s = static_cast<ManagedSkeletonBone*>(
        Scripting::GetArrayElementPtr(managed.skeleton, 0, sizeof(ManagedSkeletonBone)));
    s->name = Scripting::NewManagedString("Rig");
    s->position = Vector3f(0.0f, 2.0f, 0.0f);
    s->rotation = Quaternionf(0.0f, 0.0f, 0.0f, 1.0f);
    s->transformModified = 1;
    managed.m_ArmTwist = 0.25f;
    managed.m_HasTranslationDoF = true;

    HumanDescription d;
    ReadManagedHumanDescription(managed, d);
    ASSERT_EQ(d.m_Human.size(), 3u);
    EXPECT_EQ(d.m_Human[1].m_BoneName, "Pelvis");
    EXPECT_EQ(d.m_Human[1].m_HumanName, "Spine");
    // The null managed name arrives as an empty string, and the element is not dropped.
    EXPECT_EQ(d.m_Human[2].m_BoneName, "");
    EXPECT_TRUE(d.m_Human[0].m_Limit.m_Modified);
    EXPECT_FALSE(d.m_Human[1].m_Limit.m_Modified);
    EXPECT_EQ(d.m_Human[0].m_Limit.m_Min.x, -10.0f);
    ASSERT_EQ(d.m_Skeleton.size(), 1u);
    EXPECT_EQ(d.m_Skeleton[0].m_Name, "Rig");
    EXPECT_EQ(d.m_Skeleton[0].m_Position.y, 2.0f);
    EXPECT_TRUE(d.m_Skeleton[0].m_TransformModified);
    EXPECT_EQ(d.m_ArmTwist, 0.25f);
    EXPECT_TRUE(d.m_HasTranslationDoF);

    QueltStr message;
    // The check must fail even though the conversion went through: reading does not validate
    // anything.
    EXPECT_FALSE(AvatarBuilder::CheckHumanDescription(d, message));
    // "Pelvis" is used twice, yet the message is about a missing bone, because required bones are
    // checked before duplicates. Hips is present, so LeftUpperLeg is the first one missing.
    EXPECT_EQ(message, "Required human bone 'LeftUpperLeg' not found");

    // Null arrays read as an empty description.
    HumanDescription empty;
    ReadManagedHumanDescription(ManagedHumanDescription{}, empty);
    EXPECT_TRUE(empty.m_Human.empty() && empty.m_Skeleton.empty());
}
} // namespace avatar_bindings_tests
