/*
 * Checks the clip-to-value-array functions on a small fixed layout, then the creation, copying and
 * destruction of playable outputs and avatar records. The ClipValues tests share BindingFixture,
 * which wires 15 samples to that layout, and each test alters one or two entries before the call.
 * Expected numbers follow from the curve index, so a wrong offset shows up as a wrong value. The
 * last two tests use a counting allocator and end by requiring that it holds nothing.
 */
#include "Runtime/Animator/Evaluation/AvatarRecords.h"
#include "Runtime/Animator/Evaluation/ClipValues.h"
#include "Runtime/Animator/Evaluation/EvaluationForTests.h"
#include "Runtime/Animator/Evaluation/PlayableOutput.h"
#include "Tests/Support/LogCapture.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

using namespace animator;
using namespace animator::testing;

namespace
{
// The caller owns the returned constant, which is allocated from the given heap.
ValueArrayConstant* LayoutConstant(CountingAllocator& heap)
{
    // Two positions, two quaternions, one scale, two floats, one int.
    const uint32_t types[] = {kPositionType, kPositionType, kQuaternionType, kQuaternionType,
                              kScaleType,    kFloatType,    kFloatType,      kIntType};
    ValueArrayConstant* c = CreateValueArrayConstant(kLastType, 8, heap);
    // Indexed by type, so the type values used must stay below 16.
    uint32_t counts[16] = {};
    for (uint32_t i = 0; i < 8; ++i)
    {
        c->m_ValueArray[i].m_Type = types[i];
        // Numbers each value within its own type: the eight entries get 0, 1, 0, 1, 0, 0, 1, 0.
        c->m_ValueArray[i].m_Index = counts[types[i]]++;
    }
    return c;
}

// Curves 0-2 drive the position, 3-6 the quaternion, 7-9 the Euler angles, 10-12 the scale, 13 the
// float and 14 the int. Position 1 and float 1 are unbound. Both quaternion slots name a
// quaternion and an Euler curve, so precedence can be tested.
struct BindingFixture
{
    // Members are initialised in declaration order, so the heap must come before the constant, and
    // the constant before the arrays built from it.
    CountingAllocator heap;
    ValueArrayConstant* constant = LayoutConstant(heap);
    ValueArray* defaults = CreateValueArray(*constant, heap);
    ValueArray* out = CreateValueArray(*constant, heap);
    ValueArrayMask* mask = CreateValueArrayMask(*constant, heap);
    int16_t position[2] = {0, -1};
    int16_t quaternion[2] = {3, 3};
    int16_t euler[2] = {7, 7};
    int16_t order[2] = {0, 0};
    int16_t scale[1] = {10};
    int16_t floats[2] = {13, -1};
    int16_t ints[1] = {14};
    int32_t table[4] = {100, 200, 300, 400};
    // Points into this object's own arrays: a test that changes f.quaternion or f.ints changes the
    // binding too, and a copied fixture would still point at the first one.
    ClipBindings bindings{position, quaternion, euler, order,
                          scale,    floats,     ints,  reinterpret_cast<const uint8_t*>(table)};
    float samples[15] = {1, 2, 3, 0.1f, 0.2f, 0.3f, 0.9f, 90, 0, 0, 4, 5, 6, 0.75f, 2.9f};

    BindingFixture()
    {
        // Gives the unbound slots defaults that differ from the samples, so a default can be told
        // from a sample or an untouched zero.
        defaults->m_PositionValues[1] = {7, 7, 7, 0};
        defaults->m_FloatValues[1] = 9.0f;
    }
};

TEST(ClipValues, SamplesFillBoundValuesAndDefaultsTheRest)
{
    for (bool defaultMask : {false, true})
    {
        BindingFixture f;
        // Takes the quaternion curve from slot 1 only, which leaves its Euler curve at 7 to drive
        // it; slot 0 still has both.
        f.quaternion[1] = -1;
        ClipValuesToValueArray(*f.defaults, f.samples, f.bindings, 4, 4, *f.out, *f.mask, defaultMask);
        EXPECT_EQ(f.out->m_PositionValues[0], float4(1, 2, 3, 0));
        EXPECT_EQ(f.out->m_PositionValues[1], float4(7, 7, 7, 0));
        // Only an unbound slot's mask follows the flag, which is why both settings are run.
        EXPECT_EQ(f.mask->m_PositionValues[1], defaultMask ? 1 : 0);
        // The quaternion curve wins over the Euler curve, unnormalised.
        EXPECT_EQ(f.out->m_QuaternionValues[0], float4(0.1f, 0.2f, 0.3f, 0.9f));
        // (90, 0, 0) degrees in order 0.
        EXPECT_NEAR(f.out->m_QuaternionValues[1].x, 0.70710678f, 1e-3f);
        // A quaternion holds half the angle: 90 degrees about x gives x = sin 45 = 0.7071 and w =
        // cos 45 = 0.7071.
        EXPECT_NEAR(f.out->m_QuaternionValues[1].w, 0.70710678f, 1e-3f);
        EXPECT_NEAR(f.out->m_QuaternionValues[1].y, 0.0f, 1e-6f);
        // An Euler-driven slot counts as bound, so its mask is 1 whatever the default flag.
        EXPECT_EQ(f.mask->m_QuaternionValues[1], 1);
        EXPECT_EQ(f.out->m_ScaleValues[0], float4(4, 5, 6, 1));
        EXPECT_EQ(f.out->m_FloatValues[0], 0.75f);
        EXPECT_EQ(f.out->m_FloatValues[1], 9.0f);
        EXPECT_EQ(f.out->m_IntValues[0], 300) << "2.9 reads table entry 2";
    }
    BindingFixture zero;
    // Sample 7 is the first Euler angle; with all three at zero the rotation must be the identity,
    // w = 1.
    zero.samples[7] = 0.0f;
    zero.quaternion[1] = -1;
    ClipValuesToValueArray(*zero.defaults, zero.samples, zero.bindings, 4, 4, *zero.out, *zero.mask, false);
    EXPECT_NEAR(zero.out->m_QuaternionValues[1].w, 1.0f, 1e-5f);
}

TEST(ClipValues, OutOfRangeBindingsAreDroppedWithOneError)
{
    BindingFixture f;
    f.position[1] = 13; // needs curves 13..15 of 15
    // An int needs one curve, so 14 would be the last valid index here.
    f.ints[0] = 40;
    f.order[1] = 9;
    LogCapture log;
    // One position, one int and one rotation order make three; the fixture's other bindings fit,
    // such as the int at 14 before the change.
    EXPECT_EQ(DropOutOfRangeClipBindings(f.bindings, *f.out, 15, 5), 3u);
    EXPECT_EQ(log.Count(), 1u);
    EXPECT_TRUE(log.Contains("3 animation bindings"));
    EXPECT_EQ(f.position[1], -1);
    EXPECT_EQ(f.ints[0], -1);
    EXPECT_EQ(f.order[1], 0);
    EXPECT_EQ(f.position[0], 0);
    // The first call repaired the arrays in place, so the second finds nothing and the log count
    // stays at 1.
    EXPECT_EQ(DropOutOfRangeClipBindings(f.bindings, *f.out, 15), 0u);
    EXPECT_EQ(log.Count(), 1u);
    // Object-reference samples naming no entry keep the default.
    for (float bad : {-1.0f, 4.0f, std::numeric_limits<float>::quiet_NaN(), 1e30f})
    {
        // A fresh fixture is needed, as the int binding of f has just been dropped. The default -5
        // is not in the table, so it can only come from the defaults.
        BindingFixture g;
        g.samples[14] = bad;
        g.defaults->m_IntValues[0] = -5;
        ClipValuesToValueArray(*g.defaults, g.samples, g.bindings, 4, 4, *g.out, *g.mask, false);
        EXPECT_EQ(g.out->m_IntValues[0], -5) << bad;
    }
}

TEST(ClipValues, DeltaValuesTakeStartStopAndReference)
{
    BindingFixture f;
    AnimationBlobAllocator blob;
    Clip* clip = BuildClip(blob, {}, 0, {}, 0, 0, std::vector<float>(15, 0.0f));
    ClipMuscleConstant* c = BuildMuscleConstant(blob, clip);
    std::vector<ValueDelta> deltas(15);
    // Curve k starts at k and stops at 10k, so each expected value names the curve it was read
    // from.
    for (int k = 0; k < 15; ++k)
        deltas[k] = {float(k), float(10 * k)};
    c->m_ValueArrayDeltaCount = 15;
    c->m_ValueArrayDelta.Set(CopyInto(blob, deltas));
    ValueArray* start = CreateValueArray(*f.constant, f.heap);
    ValueArray* stop = CreateValueArray(*f.constant, f.heap);
    ValueArray* reference = CreateValueArray(*f.constant, f.heap);
    // Slots outside the mask are skipped, so all are turned on first and then float 0 is cleared.
    // Unmasked, it would read start 13 from curve 13.
    SetValueArrayMask(*f.mask, true);
    f.mask->m_FloatValues[0] = 0;
    ClipMuscleConstant::GetDeltaValues(*c, f.bindings, *f.mask, *start, *stop, *reference);
    EXPECT_EQ(start->m_PositionValues[0], float4(0, 1, 2, 0));
    EXPECT_EQ(stop->m_PositionValues[0], float4(0, 10, 20, 0));
    EXPECT_EQ(reference->m_PositionValues[0], float4(0, 1, 2, 0)) << "no reference pose: the start";
    // Curves 10 to 12 fill three lanes and the fourth is 1; the position above has 0 there.
    EXPECT_EQ(start->m_ScaleValues[0], float4(10, 11, 12, 1));
    // Curves 3 to 6 arrive unchanged, which shows that a quaternion's start value is not
    // normalised.
    EXPECT_EQ(start->m_QuaternionValues[0], float4(3, 4, 5, 6));
    EXPECT_EQ(start->m_FloatValues[0], 0.0f) << "masked out";

    std::vector<float> ref(15);
    for (int k = 0; k < 15; ++k)
        ref[k] = -float(k);
    // The count and the pointer are both needed: a reference value is read only if the pose is
    // present and the curve lies below the count.
    c->m_ValueArrayReferencePoseCount = 15;
    c->m_ValueArrayReferencePose.Set(CopyInto(blob, ref));
    ClipMuscleConstant::GetDeltaValues(*c, f.bindings, *f.mask, *start, *stop, *reference);
    EXPECT_EQ(reference->m_PositionValues[0], float4(0, -1, -2, 0));
    // Float 1 has no curve, so the call leaves the value it was created with.
    EXPECT_EQ(reference->m_FloatValues[1], 0.0f);
}

TEST(ClipValues, SkeletonChainsCopyAncestorsFirstUpToTheStopNode)
{
    AnimationBlobAllocator blob;
    CountingAllocator heap;
    Skeleton* skeleton = CreateSkeleton(3, 0, blob);
    // Builds the chain 2 to 1 to 0, each parent index below its child's as the walk requires.
    skeleton->m_Node[1].m_ParentId = 0;
    skeleton->m_Node[2].m_ParentId = 1;
    SkeletonPose* pose = CreateSkeletonPose(3, blob);
    SkeletonPose* defaults = CreateSkeletonPose(3, blob);
    defaults->m_X[2].t = {9, 9, 9, 0};
    ValueArrayConstant* c = CreateValueArrayConstant(kPositionType, 3, heap);
    ValueArray* values = CreateValueArray(*c, heap);
    for (int i = 0; i < 3; ++i)
        values->m_PositionValues[i] = {float(i + 1), 0, 0, 0};
    // Node 2 has no position value; node 1's index points past the array.
    const int32_t indices[] = {0, -1, -1, 1, -1, -1, -1, -1, -1};
    // An identity map, so nodes and value table entries share their numbers.
    const int32_t map[] = {0, 1, 2};
    ValuesToSkeletonPoseChain(*skeleton, *defaults, *values, indices, map, *pose, 2, 2);
    EXPECT_EQ(pose->m_X[2].t, float4(0, 0, 0, 0)) << "node equal to the stop node";
    // Node 2 has position index -1, so it takes the default pose's (9, 9, 9). Node 1 is the stop
    // node and keeps its zero, as the second check shows.
    ValuesToSkeletonPoseChain(*skeleton, *defaults, *values, indices, map, *pose, 2, 1);
    EXPECT_EQ(pose->m_X[2].t, float4(9, 9, 9, 0)) << "the child of the stop node alone";
    EXPECT_EQ(pose->m_X[1].t, float4(0, 0, 0, 0));
    // No node has index -1, so the walk reaches the root and writes nodes 0 and 1 from values 1
    // and 2.
    ValuesToSkeletonPoseChain(*skeleton, *defaults, *values, indices, map, *pose, 2, -1);
    EXPECT_EQ(pose->m_X[0].t, float4(1, 0, 0, 0));
    EXPECT_EQ(pose->m_X[1].t, float4(2, 0, 0, 0));

    pose->m_X[0].t = {5, 0, 0, 0};
    // Runs the same chain the other way: node 0 goes back to position value 0.
    SkeletonPoseChainToValues(*skeleton, *pose, indices, map, *values, 2, -1);
    EXPECT_EQ(values->m_PositionValues[0], float4(5, 0, 0, 0));
    pose->m_X[1].t = {6, 0, 0, 0};
    // Takes the whole pose without a map, so the change to node 1 lands in position value 1.
    SkeletonPoseToValues(*pose, indices, *values);
    EXPECT_EQ(values->m_PositionValues[1], float4(6, 0, 0, 0));
    // 70 and 3 both lie past the three positions, 3 being the first index beyond them. Each is
    // turned into -1, so the call must finish without writing there.
    const int32_t pastEnd[] = {0, -1, -1, 70, -1, -1, 3, 8, 1};
    SkeletonPoseToValues(*pose, pastEnd, *values);
}

TEST(PlayableOutputs, FlagsDecideTheBlocksAndCopiesFollowThem)
{
    CountingAllocator heap;
    ValueArrayConstant* c = LayoutConstant(heap);
    // With all three flags false, neither the motion output nor the human poses are allocated, and
    // their pointers stay null.
    PlayableOutput* plain = CreatePlayableOutput(*c, false, false, false, heap);
    EXPECT_EQ(plain->m_MotionOutput, nullptr);
    EXPECT_EQ(plain->m_HumanPose, nullptr);
    EXPECT_EQ(plain->m_HumanPoseBase, nullptr);
    PlayableOutput* human = CreatePlayableOutput(*c, false, true, false, heap);
    // With all three flags true there is a human pose and a motion output, but no base pose.
    PlayableOutput* noBase = CreatePlayableOutput(*c, true, true, true, heap);
    EXPECT_NE(noBase->m_HumanPose, nullptr);
    EXPECT_EQ(noBase->m_HumanPoseBase, nullptr);
    EXPECT_NE(noBase->m_MotionOutput, nullptr);
    EXPECT_EQ(noBase->m_MotionOutput->motionX, xform());

    human->m_ValueArray->m_FloatValues[0] = 3.0f;
    human->m_ValueArrayMask->m_FloatValues[0] = 1;
    human->m_HumanPose->m_DoFArray[2] = 0.5f;
    HumanPoseMask full;
    HumanPoseMaskFull(full);
    // Values and mask are copied even with the human flag clear, while the human pose keeps its 0;
    // the second copy differs only in that flag and brings 0.5 across.
    CopyPlayableOutput(*human, *noBase, false, false, full);
    EXPECT_EQ(noBase->m_ValueArray->m_FloatValues[0], 3.0f);
    EXPECT_EQ(noBase->m_ValueArrayMask->m_FloatValues[0], 1);
    EXPECT_EQ(noBase->m_HumanPose->m_DoFArray[2], 0.0f) << "human flag clear";
    CopyPlayableOutput(*human, *noBase, false, true, full);
    EXPECT_EQ(noBase->m_HumanPose->m_DoFArray[2], 0.5f);
    for (PlayableOutput* o : {plain, human, noBase})
        DestroyPlayableOutput(o, heap);
    DestroyValueArrayConstant(c, heap);
    // Zero held means that the destroy calls returned each block, including the optional ones that
    // only some outputs have.
    EXPECT_EQ(heap.Held(), 0u);
}

TEST(AvatarRecords, GenericAndHumanAvatarsGetTheirBlocks)
{
    AnimationBlobAllocator blob;
    CountingAllocator heap;
    // The empty default constant.
    AvatarConstant* empty = CreateAvatarConstant(nullptr, nullptr, nullptr, nullptr, nullptr, -1, xform(), heap);
    // Without a skeleton the avatar gets no skeleton pose, even though the pose flag is set.
    AvatarOutput* o = CreateAvatarOutput(*empty, true, false, heap);
    EXPECT_EQ(o->m_MotionOutput, nullptr);
    EXPECT_EQ(o->m_SkeletonPose, nullptr);
    EXPECT_EQ(o->m_SkeletonMatrixPose, nullptr);
    // Differs from the call above only in the second flag, which alone brings the motion output.
    AvatarOutput* moving = CreateAvatarOutput(*empty, true, true, heap);
    EXPECT_NE(moving->m_MotionOutput, nullptr);
    AvatarWorkspace* w = CreateAvatarWorkspace(*empty, heap);
    EXPECT_EQ(w->m_HumanSkeletonPoseLocal, nullptr);
    EXPECT_EQ(w->m_NewAvatarX, xform());
    AvatarInput* in = CreateAvatarInput(*empty, heap);
    EXPECT_EQ(in->m_TargetIndex, -1);
    EXPECT_EQ(in->m_TargetNormalizedTime, 1.0f);
    AvatarMemory* m = CreateAvatarMemory(*empty, heap);
    EXPECT_EQ(m->m_PivotWeight, 0.5f);
    EXPECT_TRUE(m->m_FirstEval);

    // A generic avatar with a hierarchy: matrices without the pose flag.
    Skeleton* avatarSkeleton = CreateSkeleton(3, 0, blob);
    // Skeletons are matched by these IDs, not by position, so the human and root skeletons below
    // can list nodes in their own order.
    avatarSkeleton->m_ID[0] = 11;
    avatarSkeleton->m_ID[1] = 22;
    avatarSkeleton->m_ID[2] = 33;
    AvatarConstant* generic =
        CreateAvatarConstant(avatarSkeleton, nullptr, nullptr, nullptr, nullptr, -1, xform(), heap);
    AvatarOutput* g = CreateAvatarOutput(*generic, false, false, heap);
    ASSERT_NE(g->m_SkeletonMatrixPose, nullptr);
    EXPECT_EQ(g->m_SkeletonMatrixPose->m_Count, 3u);
    EXPECT_EQ(g->m_HumanPose, nullptr);
    AvatarOutput* gp = CreateAvatarOutput(*generic, true, false, heap);
    EXPECT_EQ(gp->m_SkeletonPose, nullptr) << "no human, no skeleton pose";

    // A human whose second node the avatar lacks.
    Human* human = new (blob.Allocate(sizeof(Human), 16)) Human;
    Skeleton* humanSkeleton = CreateSkeleton(2, 0, blob);
    // 33 is the avatar's node 2 and 44 is not in the avatar, so the forward table reads 2, -1. The
    // reverse table goes from avatar node to human node: entry 2 gives 0 and entry 0 gives -1.
    humanSkeleton->m_ID[0] = 33;
    humanSkeleton->m_ID[1] = 44;
    human->m_Skeleton.Set(humanSkeleton);
    AvatarConstant* h = CreateAvatarConstant(avatarSkeleton, nullptr, nullptr, human, nullptr, 0, xform(), heap);
    EXPECT_EQ(h->m_HumanSkeletonIndexArray[0], 2);
    EXPECT_EQ(h->m_HumanSkeletonIndexArray[1], -1);
    EXPECT_EQ(h->m_HumanSkeletonReverseIndexArray[2], 0);
    EXPECT_EQ(h->m_HumanSkeletonReverseIndexArray[0], -1);
    EXPECT_EQ(h->m_RootMotionSkeletonIndexArray.Get(), nullptr);
    AvatarOutput* ho = CreateAvatarOutput(*h, true, false, heap);
    EXPECT_NE(ho->m_SkeletonPose, nullptr);
    EXPECT_NE(ho->m_MotionOutput, nullptr);
    EXPECT_NE(ho->m_HumanPose, nullptr);
    EXPECT_NE(ho->m_HumanPoseBase, nullptr);
    AvatarWorkspace* hw = CreateAvatarWorkspace(*h, heap);
    EXPECT_NE(hw->m_HumanSkeletonPoseTemp, nullptr);
    // A human without an avatar skeleton: the workspace then has no local human pose.
    AvatarConstant* noAvatarSkeleton =
        CreateAvatarConstant(nullptr, nullptr, nullptr, human, nullptr, -1, xform(), heap);
    AvatarWorkspace* nw = CreateAvatarWorkspace(*noAvatarSkeleton, heap);
    EXPECT_EQ(nw->m_HumanSkeletonPoseLocal, nullptr);

    Skeleton* rootSkeleton = CreateSkeleton(1, 0, blob);
    // 22 is the avatar's node 1, so the root motion table's single entry must be 1.
    rootSkeleton->m_ID[0] = 22;
    AvatarConstant* r = CreateAvatarConstant(avatarSkeleton, nullptr, nullptr, nullptr, rootSkeleton, 1, xform(), heap);
    EXPECT_EQ(r->m_RootMotionSkeletonIndexArray[0], 1);
    AvatarOutput* ro = CreateAvatarOutput(*r, false, false, heap);
    EXPECT_NE(ro->m_MotionOutput, nullptr);

    for (AvatarOutput* x : {o, moving, g, gp, ho, ro})
        DestroyAvatarOutput(x, heap);
    for (AvatarWorkspace* x : {w, hw, nw})
        DestroyAvatarWorkspace(x, heap);
    // The destroy functions must accept null.
    DestroyAvatarOutput(nullptr, heap);
    DestroyAvatarWorkspace(nullptr, heap);
    // Input and memory are handed straight back to the allocator; the final count of zero shows
    // that neither holds further heap blocks.
    heap.Deallocate(in);
    heap.Deallocate(m);
    for (AvatarConstant* x : {empty, generic, h, noAvatarSkeleton, r})
        DestroyAvatarConstant(x, heap);
    DestroyAvatarConstant(nullptr, heap);
    // Skeletons and the human come from the blob allocator, so this count covers only what was
    // taken from the heap.
    EXPECT_EQ(heap.Held(), 0u);
}
} // namespace
