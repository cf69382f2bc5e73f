/*
 * Builds small clips in memory from hand-made bindings, runs them through the binding set builders
 * and checks the resulting layout, clip maps, masks and parameter map. The fixture owns the clip
 * data and an allocator that counts what is held, so each test also checks that destroying the set
 * gives everything back. Expected positions follow from the order in which bindings are passed to
 * Make, counted in floats. The last test goes through the installed hooks and puts the earlier
 * ones back when it is done.
 */
#include "Runtime/Animation/Binding/ControllerBindingSet.h"
#include "Runtime/Animation/Binding/GenericPropertyBinding.h"
#include "Runtime/Animator/Controller/ControllerConstant.h"
#include "Runtime/Animator/Controller/RuntimeAnimatorController.h"
#include "Runtime/Animator/Evaluation/EvaluationForTests.h"
#include "Runtime/Animator/Evaluation/ValueArrayOperations.h"
#include "Runtime/Core/Utilities/CRC32.h"

#include <gtest/gtest.h>

#include <vector>

namespace animator
{
namespace
{
// Class 4 marks a transform binding. The customType matters for Euler curves, where it holds the
// rotation order plus 10.
GenericBinding BindingSetTestTransform(const char* path, uint32_t kind, uint8_t customType = 0)
{
    GenericBinding b;
    b.path = ComputeStringCRC32(path);
    b.attribute = kind;
    b.classID = 4;
    b.customType = customType;
    return b;
}

// One float wide whatever the class. With pptr set, the binding ends up among the integers instead
// of the floats.
GenericBinding BindingSetTestFloat(const char* path, uint16_t classID, const char* attribute, bool pptr = false)
{
    GenericBinding b;
    b.path = ComputeStringCRC32(path);
    b.attribute = ComputeStringCRC32(attribute);
    b.classID = classID;
    b.isPPtrCurve = pptr ? 1 : 0;
    return b;
}

// A clip whose first streamedFloats curve floats are streamed and the rest
// constant with the given values.
struct BindingSetTestClip
{
    AnimationClipBindingConstant bindings;
    ClipMuscleConstant* muscle = nullptr;
};

// Each clip sits behind a unique_ptr because the BindingSetClip handed out points to its bindings;
// growing m_Clips then moves the pointers but not the clips.
class ControllerBindingSetTest : public ::testing::Test
{
protected:
    // The bindings take their floats in the order given. The first streamedFloats of them are
    // animated and the constants follow, so the two counts together should equal the floats that
    // the bindings need.
    BindingSetClip Make(std::vector<GenericBinding> bindings, uint32_t streamedFloats, std::vector<float> constants)
    {
        m_Clips.emplace_back(new BindingSetTestClip);
        BindingSetTestClip& c = *m_Clips.back();
        for (const GenericBinding& b : bindings)
            c.bindings.genericBindings.push_back(b);
        Clip* clip = testing::BuildClip(m_Blob, {}, streamedFloats, {}, 0.0f, 0.0f, constants);
        c.muscle = testing::BuildMuscleConstant(m_Blob, clip);
        // With all seven at -1 the clip has no motion curves; a test that wants some sets an index
        // itself.
        for (int i = 0; i < 7; ++i)
            c.muscle->m_IndexArray[i] = -1;
        // The clip pointer stays null, which is enough here because the builder copies it without
        // following it.
        BindingSetClip out;
        out.muscle = c.muscle;
        out.bindings = &c.bindings;
        return out;
    }
    AnimationBlobAllocator m_Blob;
    testing::CountingAllocator m_Allocator;
    std::vector<std::unique_ptr<BindingSetTestClip>> m_Clips;
};

// Two clips animate the same position, so there is one transform in each case and only its state
// varies.
TEST_F(ControllerBindingSetTest, ConstantsMergeIntoOneBindingOrBecomeAnimated)
{
    // Equal constants keep the transform constant: firstConstantTransform is 0 and its 3 floats
    // are stored. A last float of 4 instead of 3 makes it animated, so the index becomes 1 and no
    // values are stored. In the third case the second clip streams its 3 floats, constantStart is
    // 3, and float 0 lies before it, with the same result.
    const struct
    {
        const char* what;
        std::vector<float> first;
        std::vector<float> second;
        bool secondStreams;
        int expectedFirstConstant;
        uint32_t expectedConstantValues;
    } kCases[] = {
        {"equal constants", {1, 2, 3}, {1, 2, 3}, false, 0, 3},
        {"different constants", {1, 2, 3}, {1, 2, 4}, false, 1, 0},
        {"animated in one clip", {1, 2, 3}, {}, true, 1, 0},
    };
    for (const auto& c : kCases)
    {
        // The set of the previous case is destroyed by now, so nothing points into these clips any
        // more.
        m_Clips.clear();
        const GenericBinding position = BindingSetTestTransform("Cube", kBindPosition);
        BindingSetClip clips[2] = {Make({position}, 0, c.first), Make({position}, c.secondStreams ? 3 : 0, c.second)};
        ControllerBindingSet* set = MakeBindingSetForClipList(clips, 2, m_Allocator);
        ASSERT_NE(set, nullptr) << c.what;
        EXPECT_EQ(set->transformBindingCount, 1u) << c.what;
        EXPECT_EQ(set->firstConstantTransform, c.expectedFirstConstant) << c.what;
        ASSERT_EQ(set->constantValueCount, c.expectedConstantValues) << c.what;
        for (uint32_t i = 0; i < set->constantValueCount; ++i)
            EXPECT_EQ(set->constantValues[i], c.first[i]);
        ASSERT_EQ(set->constant->values->m_Count, 1u);
        EXPECT_EQ(set->constant->values->m_ValueArray[0].m_Type, uint32_t(kPositionType));
        EXPECT_EQ(set->constant->values->m_ValueArray[0].m_ID, position.path);
        // Both clips start the position at float 0. Streamed and constant floats share one
        // numbering, so the map looks the same in all three cases.
        EXPECT_EQ(set->constant->clips[0].positions[0], 0);
        EXPECT_EQ(set->constant->clips[1].positions[0], 0);
        DestroyControllerBindingSet(set, m_Allocator);
    }
    EXPECT_EQ(m_Allocator.Held(), 0u);
}

// The first clip turns the arm by quaternion, the second by Euler angles. The two must meet in one
// rotation slot, while each clip's map still tells which form it stores.
TEST_F(ControllerBindingSetTest, RotationAndEulerOfOneTransformShareOneRotationValue)
{
    const GenericBinding rotation = BindingSetTestTransform("Arm", kBindRotation);
    const GenericBinding euler = BindingSetTestTransform("Arm", kBindEuler, 10 + 4);
    const GenericBinding scale = BindingSetTestTransform("Arm", kBindScale);
    const GenericBinding light = BindingSetTestFloat("Lamp", 108, "m_Intensity");
    const GenericBinding sprite = BindingSetTestFloat("Lamp", 212, "m_Sprite", true);
    // In the first clip the rotation takes floats 0 to 3 and the light float 4, 5 in all. In the
    // second the scale takes 0 to 2, the Euler angles 3 to 5 and the sprite 6, 7 in all.
    BindingSetClip clips[2] = {Make({rotation, light}, 5, {}), Make({scale, euler, sprite}, 7, {})};
    ControllerBindingSet* set = MakeBindingSetForClipList(clips, 2, m_Allocator);
    ASSERT_NE(set, nullptr);
    // Transforms by kind (rotation before scale), all animated.
    ASSERT_EQ(set->transformBindingCount, 2u);
    // The kind is that of the first clip with the binding, hence rotation and not Euler.
    EXPECT_EQ(set->transformBindings[0].kind, uint32_t(kBindRotation));
    EXPECT_EQ(set->transformBindings[1].kind, uint32_t(kBindScale));
    EXPECT_EQ(set->firstConstantTransform, 2);
    ASSERT_EQ(set->floatBindingCount, 1u);
    EXPECT_EQ(set->floatBindings[0].attribute, light.attribute);
    ASSERT_EQ(set->objectBindingCount, 1u);
    // Floats, then integers, then transforms.
    const ValueArrayConstant& values = *set->constant->values;
    ASSERT_EQ(values.m_Count, 4u);
    const uint32_t types[] = {kFloatType, kIntType, kQuaternionType, kScaleType};
    for (uint32_t i = 0; i < 4; ++i)
    {
        EXPECT_EQ(values.m_ValueArray[i].m_Type, types[i]) << i;
        // Indices count within a type, and each type occurs once here, so all four are 0.
        EXPECT_EQ(values.m_ValueArray[i].m_Index, 0u) << i;
    }
    const ClipBindingEntry& first = set->constant->clips[0];
    const ClipBindingEntry& second = set->constant->clips[1];
    EXPECT_EQ(first.rotations[0], 0);
    EXPECT_EQ(first.eulers[0], -1);
    EXPECT_EQ(first.floats[0], 4);
    EXPECT_EQ(first.scales[0], -1);
    // The second clip has no quaternion, so its rotation is -1 and eulers holds the position, 3.
    // The order is 14 - 10 = 4.
    EXPECT_EQ(second.rotations[0], -1);
    EXPECT_EQ(second.eulers[0], 3);
    EXPECT_EQ(second.eulerOrders[0], 4);
    EXPECT_EQ(second.scales[0], 0);
    EXPECT_EQ(second.integers[0], 6);
    EXPECT_EQ(second.floats[0], -1);
    DestroyControllerBindingSet(set, m_Allocator);
    EXPECT_EQ(m_Allocator.Held(), 0u);
}

// Covers an entry with nothing set, one whose muscle data is missing and one real clip between
// them.
TEST_F(ControllerBindingSetTest, ClipsWithoutDataContributeNothingAndMotionCurvesAreNoted)
{
    BindingSetClip clips[3] = {BindingSetClip(), Make({BindingSetTestTransform("A", kBindPosition)}, 3, {}),
                               Make({}, 0, {})};
    clips[2].muscle = nullptr;
    // The default entry doesn't come from Make, and the braces are evaluated left to right, so
    // m_Clips[0] is the clip at index 1. One index other than -1 marks the set as animating
    // motion.
    m_Clips[0]->muscle->m_IndexArray[3] = 0;
    ControllerBindingSet* set = MakeBindingSetForClipList(clips, 3, m_Allocator);
    ASSERT_NE(set, nullptr);
    EXPECT_EQ(set->transformBindingCount, 1u);
    EXPECT_TRUE(set->constant->animatesMotion);
    // Clips without data still count and keep their entries, with -1 for the position that the
    // real clip brought in.
    EXPECT_EQ(set->constant->clipCount, 3u);
    EXPECT_EQ(set->constant->clips[0].positions[0], -1);
    DestroyControllerBindingSet(set, m_Allocator);
    // No clips at all still gives a set, with all counts at zero, and destroying null is allowed.
    ControllerBindingSet* empty = MakeBindingSetForClipList(nullptr, 0, m_Allocator);
    ASSERT_NE(empty, nullptr);
    EXPECT_EQ(empty->transformBindingCount + empty->floatBindingCount + empty->objectBindingCount, 0u);
    DestroyControllerBindingSet(empty, m_Allocator);
    DestroyControllerBindingSet(nullptr, m_Allocator);
    EXPECT_EQ(m_Allocator.Held(), 0u);
}

TEST_F(ControllerBindingSetTest, LayerMasksLetThroughTheirPathsAndEveryFloat)
{
    const GenericBinding a = BindingSetTestTransform("A", kBindPosition);
    const GenericBinding b = BindingSetTestTransform("B", kBindPosition);
    const GenericBinding root = BindingSetTestTransform("", kBindRotation);
    GenericBinding rootRotation = root;
    // Path 0 is what the mask code takes for the root.
    rootRotation.path = 0;
    const GenericBinding f = BindingSetTestFloat("B", 108, "m_Range");
    const GenericBinding parameter = BindingSetTestFloat("", 95, "Speed");
    // Two positions of 3 floats, a rotation of 4 and two single floats make the 12 streamed
    // floats.
    BindingSetClip clips[1] = {Make({a, b, rootRotation, f, parameter}, 12, {})};

    // Layer 0 without a mask, layer 1 naming "A" (and "B" at weight 0).
    SkeletonMaskElement elements[2];
    elements[0].m_PathHash = a.path;
    elements[0].m_Weight = 1.0f;
    elements[1].m_PathHash = b.path;
    elements[1].m_Weight = 0.0f;
    SkeletonMask mask;
    mask.m_Count = 2;
    mask.m_Data.Set(elements);
    SkeletonMask emptyMask;
    LayerConstant layers[2];
    // A mask without elements must behave like no mask, so layer 0 is expected to let everything
    // through.
    layers[0].m_SkeletonMask.Set(&emptyMask);
    layers[1].m_SkeletonMask.Set(&mask);
    OffsetPtr<LayerConstant> layerPointers[2];
    layerPointers[0].Set(&layers[0]);
    layerPointers[1].Set(&layers[1]);
    // "Jump" has no curve in the clip and must map to -1; "Speed" shares its hash with the class
    // 95 binding.
    ValueConstant parameterValues[2];
    parameterValues[0].m_ID = ComputeStringCRC32("Jump");
    parameterValues[1].m_ID = parameter.attribute;
    ValueArrayConstant parameters;
    parameters.m_Count = 2;
    parameters.m_ValueArray.Set(parameterValues);
    ControllerConstant controller;
    controller.m_LayerCount = 2;
    controller.m_LayerArray.Set(layerPointers);
    controller.m_Values.Set(&parameters);

    ControllerBindingSet* set = BuildControllerBindingSet(&controller, clips, 1, m_Allocator);
    ASSERT_NE(set, nullptr);
    ASSERT_EQ(set->constant->layerCount, 2u);
    ASSERT_EQ(set->floatBindingCount, 2u);
    const ValueArrayMask& all = *set->constant->layerMasks[0];
    const ValueArrayMask& some = *set->constant->layerMasks[1];
    ASSERT_EQ(some.m_PositionCount, 2u);
    ASSERT_EQ(some.m_FloatCount, 2u);
    // The float on "B" passes layer 1 although "B" has weight 0 there, because skeleton masks
    // don't apply to floats.
    for (uint32_t i = 0; i < 2; ++i)
    {
        EXPECT_EQ(all.m_PositionValues.Get()[i], 1);
        EXPECT_EQ(some.m_FloatValues.Get()[i], 1);
    }
    // Position values in binding order: A then B (path hash order).
    const bool aFirst = a.path < b.path;
    // The two slots are sorted by path hash, so the test works out which one is A's. A is let
    // through with weight 1; B is listed, but its weight of 0 blocks it.
    EXPECT_EQ(some.m_PositionValues.Get()[aFirst ? 0 : 1], 1);
    EXPECT_EQ(some.m_PositionValues.Get()[aFirst ? 1 : 0], 0);
    // The root (ID 0) always passes.
    EXPECT_EQ(some.m_QuaternionValues.Get()[0], 1);
    // Parameter "Speed" is driven by the class-95 float binding.
    EXPECT_EQ(set->constant->parameterCount, 2u);
    EXPECT_EQ(set->constant->parameterMapping[0], -1);
    // Has to be an ASSERT, since the value indexes floatBindings just below.
    ASSERT_GE(set->constant->parameterMapping[1], 0);
    EXPECT_EQ(set->floatBindings[set->constant->parameterMapping[1]].classID, 95);
    DestroyControllerBindingSet(set, m_Allocator);
    EXPECT_EQ(m_Allocator.Held(), 0u);
}
TEST_F(ControllerBindingSetTest, ControllersBuildTheirAnimationSetBindingsThroughTheInstalledHooks)
{
    // Installing doesn't remember what was there before, so the test does, in order to restore it
    // at the end.
    const AnimationSetBindingsHooks* before = GetAnimationSetBindingsHooks();
    InstallAnimationSetBindingsHooks();
    const AnimationSetBindingsHooks* hooks = GetAnimationSetBindingsHooks();
    ASSERT_NE(hooks, nullptr);
    ASSERT_NE(hooks->create, nullptr);
    LayerConstant layer;
    OffsetPtr<LayerConstant> layerPointer;
    layerPointer.Set(&layer);
    ControllerConstant controller;
    controller.m_LayerCount = 1;
    controller.m_LayerArray.Set(&layerPointer);
    dynamic_array<AnimationClip*> clips(kMemTempAlloc);
    // A missing clip still takes a place, which is why clipCount is 1 while there are no transform
    // bindings.
    clips.push_back(nullptr);
    AnimationSetBindings* bindings = hooks->create(controller, clips, m_Allocator);
    ASSERT_NE(bindings, nullptr);
    EXPECT_EQ(bindings->constant->layerCount, 1u);
    EXPECT_EQ(bindings->constant->clipCount, 1u);
    EXPECT_EQ(bindings->transformBindingCount, 0u);
    hooks->destroy(bindings, m_Allocator);
    EXPECT_EQ(m_Allocator.Held(), 0u);
    RemoveAnimationSetBindingsHooks();
    // Removal leaves no hooks rather than going back to the earlier ones.
    EXPECT_EQ(GetAnimationSetBindingsHooks(), nullptr);
    SetAnimationSetBindingsHooks(before);
}
} // namespace
} // namespace animator
