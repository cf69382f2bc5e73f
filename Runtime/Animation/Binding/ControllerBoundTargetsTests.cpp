/*
 * Binds small hand-built clips to a live Cube/Lid/Knob hierarchy and checks which targets result,
 * which defaults they read and what their writes change. The fixture turns generic bindings and
 * curve counts into a binding set, a bind call resolves that set into targets, and a value array
 * shaped by the targets' workspace is filled by hand and written back to the scene. Tests must
 * destroy their own targets and value arrays, because teardown releases only the set and then
 * expects the counting allocator to hold nothing. The two conversion tests at the end need no
 * scene and compare Euler angles with reference values.
 */
#include "Runtime/Animation/Binding/AvatarTransformBindings.h"
#include "Runtime/Animation/Binding/ControllerBindingSet.h"
#include "Runtime/Animation/Binding/ControllerBoundTargets.h"
#include "Runtime/Animator/AnimatorBlocksForTests.h"
#include "Runtime/Animator/Evaluation/EvaluationForTests.h"
#include "Runtime/Animator/Evaluation/ValueArrayOperations.h"
#include "Runtime/Animator/SkeletonOperations.h"
#include "Runtime/Core/Utilities/CRC32.h"
#include "Runtime/Objects/ComponentRequirement.h"
#include "Runtime/Objects/DestroyObject.h"
#include "Runtime/Objects/GameObject.h"
#include "Runtime/Objects/ObjectModelTestSetUp.h"
#include "Runtime/Objects/Transform/RectTransform.h"
#include "Runtime/Objects/Transform/Transform.h"
#include "Runtime/Objects/Transform/TransformHierarchyForTests.h"

#include <gtest/gtest.h>

#include <array>
#include <cfloat>
#include <cmath>
#include <cstring>
#include <memory>
#include <vector>

namespace animator
{
namespace
{
GenericBinding BoundTargetsTestTransform(const char* path, uint32_t kind)
{
    GenericBinding b;
    // The root's empty path is mapped to 0 without hashing; node 0 of the avatar fixture carries
    // the same 0, so both refer to the same object.
    b.path = path[0] != '\0' ? ComputeStringCRC32(path) : 0;
    b.attribute = kind;
    b.classID = 4;
    return b;
}

// Root "Cube" with child "Lid" (and "Lid/Knob").
class BoundTargetsTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        EnsureObjectModelForTests();
        m_Root = &m_Hierarchy.MakeObject("Cube");
        m_Lid = &m_Hierarchy.MakeObject("Lid", m_Root);
        m_Knob = &m_Hierarchy.MakeObject("Knob", m_Lid);
        // The pose that constants are compared with: a constant position on Lid counts as
        // unchanged only near (1, 2, 3). Cube and Knob keep the position they were created with.
        Lid().SetLocalPosition(Vector3f(1.0f, 2.0f, 3.0f));
    }
    // Runs after the test has destroyed its targets, so the set goes last and any block still held
    // is a leak of the test. The set is null here when a test never called MakeSet.
    void TearDown() override
    {
        DestroyControllerBindingSet(m_Set, m_Allocator);
        EXPECT_EQ(m_Allocator.Held(), 0u);
        m_Hierarchy.DestroyAll();
    }
    Transform& Root() { return m_Root->GetComponent<Transform>(); }
    Transform& Lid() { return m_Lid->GetComponent<Transform>(); }
    Transform& Knob() { return m_Knob->GetComponent<Transform>(); }
    // One clip: streamed floats first, the rest constants.
    ControllerBindingSet& MakeSet(std::vector<GenericBinding> bindings, uint32_t streamed, std::vector<float> constants)
    {
        // Bindings are appended, so a test that builds several sets must clear the list between
        // them. Their order must follow the clip's curves: a position or scale takes three floats,
        // a rotation four, a float property one.
        for (const GenericBinding& b : bindings)
            m_Bindings.genericBindings.push_back(b);
        // The count of streamed curves is given but no stream data: binding needs only the layout,
        // and the tests fill in evaluated values by hand.
        Clip* clip = testing::BuildClip(m_Blob, {}, streamed, {}, 0.0f, 0.0f, constants);
        ClipMuscleConstant* muscle = testing::BuildMuscleConstant(m_Blob, clip);
        for (int i = 0; i < 7; ++i)
            muscle->m_IndexArray[i] = -1;
        // Only this input record is a local; the clip lies in m_Blob and the bindings in
        // m_Bindings, both of which outlive the set.
        BindingSetClip input;
        input.muscle = muscle;
        input.bindings = &m_Bindings;
        // The previous pointer is overwritten without being released, so a second call within one
        // test must destroy the old set first or teardown finds its memory still held.
        m_Set = MakeBindingSetForClipList(&input, 1, m_Allocator);
        return *m_Set;
    }

    // Clips and avatars live here, apart from the counting allocator, so they need no release in
    // the tests and do not disturb the count.
    AnimationBlobAllocator m_Blob;
    testing::CountingAllocator m_Allocator;
    AnimationClipBindingConstant m_Bindings;
    ControllerBindingSet* m_Set = nullptr;
    TestHierarchy m_Hierarchy;
    Quelt::GameObject* m_Root = nullptr;
    Quelt::GameObject* m_Lid = nullptr;
    Quelt::GameObject* m_Knob = nullptr;
};

TEST_F(BoundTargetsTest, ConstantsEqualToThePoseAreDroppedAndOnesAFewTolerancesAwayKept)
{
    // Only y varies; x and z match Lid's pose in every row. With a tolerance of 1e-5, an offset of
    // 5e-6 is still dropped while 2e-5 keeps the binding.
    const struct
    {
        const char* what;
        float y;
        bool optimise;
        uint64_t expectedTargets;
        bool allDropped;
    } kCases[] = {
        {"equal", 2.0f, true, 0, true},
        {"within 1e-5", 2.0f + 5e-6f, true, 0, true},
        {"2e-5 away", 2.0f + 2e-5f, true, 1, false},
        {"equal, not optimised", 2.0f, false, 1, false},
    };
    for (const auto& c : kCases)
    {
        // On the first pass the set is still null. Clearing the bindings matters as much as
        // freeing the set: otherwise the second row would bind Lid's position twice with constants
        // for just one.
        DestroyControllerBindingSet(m_Set, m_Allocator);
        m_Set = nullptr;
        m_Bindings.genericBindings.clear();
        ControllerBindingSet& set = MakeSet({BoundTargetsTestTransform("Lid", kBindPosition)}, 0, {1.0f, c.y, 3.0f});
        // With no streamed curves the constants begin at the very first transform binding, which
        // is what lets the whole list be dropped.
        ASSERT_EQ(set.firstConstantTransform, 0) << c.what;
        ControllerBoundTargets* t = BindControllerSetHierarchy(set, Root(), nullptr, nullptr, c.optimise, m_Allocator);
        ASSERT_NE(t, nullptr);
        EXPECT_EQ(t->transformTargetCount, c.expectedTargets) << c.what;
        EXPECT_EQ(t->allConstantsDropped != 0, c.allDropped) << c.what;
        // The value layout shrinks together with the targets. It counts one entry per bound
        // property, so a kept position adds 1 here and not 3.
        EXPECT_EQ(t->workspace->valueConstant->m_Count, uint32_t(c.expectedTargets)) << c.what;
        if (c.expectedTargets == 1)
        {
            EXPECT_EQ(t->transformTargets[0].targetObject, &Lid());
            EXPECT_EQ(t->transformChangeMask, 3);
            // The default is the scene's value.
            EXPECT_EQ(t->workspace->defaultValues->m_PositionValues.Get()[0].y, 2.0f);
        }
        // Released before the next pass destroys the set these targets were bound from.
        DestroyControllerBoundTargets(t, m_Allocator);
    }
}

TEST_F(BoundTargetsTest, TheRootIsRecordedAndWrittenOnlyThroughTheRootWrite)
{
    // Thirteen streamed floats: two positions and a scale at three each, plus a rotation of four.
    // Since none is constant, nothing can be dropped and all four bindings keep a target entry,
    // even the one whose path does not resolve.
    ControllerBindingSet& set =
        MakeSet({BoundTargetsTestTransform("", kBindPosition), BoundTargetsTestTransform("Lid", kBindPosition),
                 BoundTargetsTestTransform("", kBindScale), BoundTargetsTestTransform("Nowhere", kBindRotation)},
                13, {});
    ControllerBoundTargets* t = BindControllerSetHierarchy(set, Root(), nullptr, nullptr, true, m_Allocator);
    ASSERT_NE(t, nullptr);
    ASSERT_EQ(t->transformTargetCount, 4u);
    // Positions in path-hash order: the root (hash 0) first.
    EXPECT_EQ(t->rootPositionIndex, 0);
    // Root indices count within their own value type, so the scale is number 0 although two
    // position bindings come before it in the list.
    EXPECT_EQ(t->rootScaleIndex, 0);
    // The only rotation curve belongs to the path that finds nothing, so the root has no rotation
    // slot.
    EXPECT_EQ(t->rootRotationIndex, -1);
    EXPECT_EQ(t->transformChangeMask, 3 | 8);
    // Leaving out position and rotation still leaves the root's scale to write.
    EXPECT_TRUE(RootHasValuesToWrite(*t, true));

    ValueArray* values = CreateValueArray(*t->workspace->valueConstant, m_Allocator);
    ASSERT_EQ(values->m_PositionCount, 2u);
    values->m_PositionValues.Get()[0] = float4{7.0f, 8.0f, 9.0f, 0.0f};
    values->m_PositionValues.Get()[1] = float4{4.0f, 5.0f, 6.0f, 0.0f};
    values->m_ScaleValues.Get()[0] = float4{2.0f, 2.0f, 2.0f, 1.0f};
    values->m_QuaternionValues.Get()[0] = float4{0.0f, 0.0f, 0.0f, 2.0f};
    // The path to nowhere is unbound and nothing is written for it.
    WriteTransformValues(*t, *values, &Root());
    EXPECT_EQ(Lid().GetLocalPosition(), Vector3f(4.0f, 5.0f, 6.0f));
    EXPECT_EQ(Root().GetLocalPosition(), Vector3f(0.0f, 0.0f, 0.0f));
    WriteRootTransformValues(*t, *values, Root(), false);
    EXPECT_EQ(Root().GetLocalPosition(), Vector3f(7.0f, 8.0f, 9.0f));
    EXPECT_EQ(Root().GetLocalScale(), Vector3f(2.0f, 2.0f, 2.0f));
    DestroyValueArray(values, m_Allocator);
    DestroyControllerBoundTargets(t, m_Allocator);
}

TEST_F(BoundTargetsTest, ADestroyedTargetIsClearedAndSkipped)
{
    ControllerBindingSet& set = MakeSet({BoundTargetsTestTransform("Lid/Knob", kBindPosition)}, 3, {});
    ControllerBoundTargets* t = BindControllerSetHierarchy(set, Root(), nullptr, nullptr, true, m_Allocator);
    ASSERT_EQ(t->transformTargetCount, 1u);
    EXPECT_EQ(t->transformTargets[0].targetObject, &Knob());
    // Destroying the game object takes its Transform along, and the entry that points at that
    // Transform is cleared at once, with no new bind. Knob() must not be called after this.
    DestroyObjectHighLevel(m_Knob);
    EXPECT_EQ(t->transformTargets[0].targetObject, nullptr);
    EXPECT_EQ(t->transformTargets[0].kind, 0);
    ValueArray* values = CreateValueArray(*t->workspace->valueConstant, m_Allocator);
    // The value array still has a slot for the lost target, since the layout is fixed at bind
    // time; the write has to pass over the cleared entry.
    WriteTransformValues(*t, *values, nullptr);
    DestroyValueArray(values, m_Allocator);
    DestroyControllerBoundTargets(t, m_Allocator);
}

TEST_F(BoundTargetsTest, FloatTargetsWriteTheirValuesAndADestroyedTargetIsCleared)
{
    GenericBinding active;
    active.path = ComputeStringCRC32("Lid/Knob");
    active.attribute = ComputeStringCRC32("m_IsActive");
    active.classID = 1;
    // Copied from the first binding so that the two differ in path alone, which makes the path the
    // sole reason the second stays unbound.
    GenericBinding nowhere = active;
    nowhere.path = ComputeStringCRC32("Lid/Missing");
    ControllerBindingSet& set = MakeSet({active, nowhere}, 2, {});
    ASSERT_EQ(set.floatBindingCount, 2u);
    ControllerBoundTargets* t = BindControllerSetHierarchy(set, Root(), nullptr, nullptr, true, m_Allocator);
    ASSERT_EQ(t->floatTargetCount, 2u);
    // The set may order its float bindings differently from the input, so the index is looked up
    // by path; with two entries the other one is 1 - knob.
    const int knob = set.floatBindings[0].path == active.path ? 0 : 1;
    EXPECT_EQ(t->floatTargets[knob].targetObject, m_Knob);
    EXPECT_EQ(t->floatTargets[1 - knob].kind, 0) << "a path to nowhere stays unbound";
    // The default is the scene's value.
    EXPECT_EQ(t->workspace->defaultValues->m_FloatValues.Get()[knob], 1.0f);
    ValueArray* values = CreateValueArray(*t->workspace->valueConstant, m_Allocator);
    // Both slots get zero, the unbound one included, so the write must switch Knob off and ignore
    // its neighbour.
    values->m_FloatValues.Get()[0] = values->m_FloatValues.Get()[1] = 0.0f;
    WriteBoundFloatValues(*t, *values);
    EXPECT_FALSE(m_Knob->IsSelfActive());
    DestroyObjectHighLevel(m_Knob);
    EXPECT_EQ(t->floatTargets[knob].targetObject, nullptr);
    EXPECT_EQ(t->floatTargets[knob].kind, 0);
    // A second write with the target gone must leave the cleared entry alone.
    WriteBoundFloatValues(*t, *values);
    DestroyValueArray(values, m_Allocator);
    DestroyControllerBoundTargets(t, m_Allocator);
}

TEST_F(BoundTargetsTest, AFloatCurveOnARectTransformFieldMarksItsPositionChange)
{
    Quelt::GameObject& panel = CreateGameObjectWithComponents("Panel", "RectTransform", nullptr);
    RectTransform& rect = panel.GetComponent<RectTransform>();
    // The panel is made outside m_Hierarchy, so it has to be parented under the root before
    // binding or the path "Panel" would not resolve.
    rect.SetParent(&Root(), Transform::kSetParentKeepLocal);
    GenericBinding anchor;
    anchor.path = ComputeStringCRC32("Panel");
    anchor.attribute = ComputeStringCRC32("m_AnchorMin.x");
    anchor.classID = 224;
    ControllerBindingSet& set = MakeSet({anchor}, 1, {});
    ControllerBoundTargets* t = BindControllerSetHierarchy(set, Root(), nullptr, nullptr, true, m_Allocator);
    ASSERT_EQ(t->floatTargetCount, 1u);
    ASSERT_EQ(t->floatTargets[0].kind, int(kBoundFloatField));
    ValueArray* values = CreateValueArray(*t->workspace->valueConstant, m_Allocator);
    // The first write repeats the value the field already has, to show that an equal value leaves
    // no change mark.
    values->m_FloatValues.Get()[0] = rect.GetAnchorMin().x;
    // Parenting may have left changes pending; flushing them first ensures that the bit tested
    // below can come only from the float write.
    rect.SendTransformChangedToModifiedTransforms();
    WriteBoundFloatValues(*t, *values);
    EXPECT_EQ(rect.GetPendingChangesInternal() & 1, 0) << "unchanged: nothing marked";
    // 0.25 is exact in binary, so the field can be compared for equality afterwards.
    values->m_FloatValues.Get()[0] = 0.25f;
    WriteBoundFloatValues(*t, *values);
    EXPECT_EQ(rect.GetAnchorMin().x, 0.25f);
    EXPECT_EQ(rect.GetPendingChangesInternal() & 1, 1);
    DestroyValueArray(values, m_Allocator);
    DestroyControllerBoundTargets(t, m_Allocator);
}

// Skeleton: node 0 the root (path hash 0), node 1 "Lid", node 2 "Lid/Knob";
// a human whose bones are nodes 1 and 2.
class AvatarBoundTargetsTest : public BoundTargetsTest
{
protected:
    AvatarConstant& Avatar(bool human)
    {
        AvatarConstant* a = AnimatorTesting::MakeSampleConstant(m_Blob, human);
        // The sample skeleton's own IDs are replaced by hashes of the fixture's paths, which is
        // how its nodes find Cube, Lid and Knob. Each call builds a new constant in m_Blob, so
        // changes to one avatar do not reach another.
        a->m_AvatarSkeleton->m_ID[0] = 0;
        a->m_AvatarSkeleton->m_ID[1] = ComputeStringCRC32("Lid");
        a->m_AvatarSkeleton->m_ID[2] = ComputeStringCRC32("Lid/Knob");
        return *a;
    }
};

TEST_F(AvatarBoundTargetsTest, AHumanAvatarBindsItsBonesAndTheirAncestors)
{
    AvatarTransformBindings* b = BindAvatarHierarchy(Root(), Avatar(true), m_Allocator);
    ASSERT_NE(b, nullptr);
    ASSERT_EQ(b->nodeCount, 3u);
    EXPECT_EQ(b->nodeTransforms[0], &Root());
    EXPECT_EQ(b->nodeTransforms[1], &Lid());
    EXPECT_EQ(b->nodeTransforms[2], &Knob());
    EXPECT_EQ(b->bindingFlags, 3);
    // The default pose is taken from the scene at bind time: 2 is the y that SetUp gave Lid.
    EXPECT_EQ(b->defaultPose->m_X.Get()[1].t.y, 2.0f);

    SkeletonPose* pose = CreateSkeletonPose(3, m_Allocator);
    for (uint32_t i = 0; i < 3; ++i)
    {
        // Every node gets y = 10, the root included, yet Cube is expected to stay at zero: this
        // call leaves the root node's position alone. Lid, node 1, ends at (1, 10, 0).
        pose->m_X.Get()[i].t = float4{float(i), 10.0f, 0.0f, 0.0f};
        // A quaternion of length 2, so the w of 1 read back from Lid shows that rotations are
        // normalized when applied.
        pose->m_X.Get()[i].q = float4{0.0f, 0.0f, 0.0f, 2.0f};
    }
    DestroyObjectHighLevel(m_Knob);
    EXPECT_EQ(b->nodeTransforms[2], nullptr);
    ApplySkeletonPoseToTransforms(*b, *pose, true);
    EXPECT_EQ(Root().GetLocalPosition(), Vector3f(0.0f, 0.0f, 0.0f));
    EXPECT_EQ(Lid().GetLocalPosition(), Vector3f(1.0f, 10.0f, 0.0f));
    EXPECT_NEAR(Lid().GetLocalRotation().w, 1.0f, 1e-6f);
    DestroyAvatarTransformBindings(b, m_Allocator);

    // Without human bones nothing is wanted.
    AvatarTransformBindings* generic = BindAvatarHierarchy(Root(), Avatar(false), m_Allocator);
    EXPECT_EQ(generic->bindingFlags, 0);
    EXPECT_EQ(generic->nodeTransforms[0], nullptr);
    DestroyAvatarTransformBindings(generic, m_Allocator);
    // The node array goes first, because its pointer is read from the pose record that the next
    // line frees.
    m_Allocator.Deallocate(pose->m_X.Get());
    m_Allocator.Deallocate(pose);
}

TEST_F(AvatarBoundTargetsTest, HumanBonesAreLeftToThePoseNotToTransformTargets)
{
    AvatarConstant& avatar = Avatar(true);
    ControllerBindingSet& set =
        MakeSet({BoundTargetsTestTransform("", kBindPosition), BoundTargetsTestTransform("Lid", kBindPosition)}, 6, {});
    ControllerBoundTargets* t = BindControllerSetHierarchy(set, Root(), &avatar, nullptr, true, m_Allocator);
    ASSERT_EQ(t->transformTargetCount, 2u);
    EXPECT_EQ(t->transformTargets[0].targetObject, &Root());
    // The binding keeps its entry and its place in the count; only the target is empty, so a
    // transform write cannot compete with the pose for the bone.
    EXPECT_EQ(t->transformTargets[1].targetObject, nullptr) << "Lid is a human bone";
    EXPECT_EQ(t->workspace->nodeCount, 3u);
    // Three indices per node, so 0 is the root's position and 3 is Lid's (1 * 3 + 0). The root
    // maps to position value 0, while the human bone has no value slot at all.
    EXPECT_EQ(t->workspace->nodeValueIndices[0], 0);
    EXPECT_EQ(t->workspace->nodeValueIndices[3], -1);
    DestroyControllerBoundTargets(t, m_Allocator);
}
TEST_F(AvatarBoundTargetsTest, AnOptimizedHierarchyComparesConstantsWithTheDefaultPoseAndFlagsExposedScales)
{
    AvatarConstant& avatar = Avatar(false);
    avatar.m_SkeletonNameIDArray.Get()[0] = 0;
    avatar.m_SkeletonNameIDArray.Get()[1] = ComputeStringCRC32("Lid");
    avatar.m_SkeletonNameIDArray.Get()[2] = ComputeStringCRC32("Lid/Knob");
    // Set apart from the scene, where Lid stands at (1, 2, 3): the constant (0, 0.5, 0) can be
    // dropped only if it is compared with the avatar's pose.
    avatar.m_DefaultPose->m_X[1].t = float4{0.0f, 0.5f, 0.0f, 0.0f};
    // Animated scale and active flag on Lid (4 streamed floats), constant positions on Lid
    // (equal to the pose) and on the root (2e-5 away from it).
    GenericBinding active;
    active.path = ComputeStringCRC32("Lid");
    active.attribute = ComputeStringCRC32("m_IsActive");
    active.classID = 1;
    // The four streamed floats are Lid's scale and the active flag; the six constants follow
    // binding order, Lid's position and then the root's. Sorting later puts the root before Lid,
    // so the equal constant ends up last, where it can be dropped.
    ControllerBindingSet& set =
        MakeSet({BoundTargetsTestTransform("Lid", kBindScale), active, BoundTargetsTestTransform("Lid", kBindPosition),
                 BoundTargetsTestTransform("", kBindPosition)},
                4, {0.0f, 0.5f, 0.0f, 2e-5f, 0.0f, 0.0f});
    ASSERT_EQ(set.firstConstantTransform, 1);
    AvatarTransformBindings* exposed = BindAvatarOptimized(Root(), avatar, m_Allocator);
    ASSERT_NE(exposed, nullptr);
    ASSERT_EQ(exposed->exposedCount, 1u);
    EXPECT_EQ(exposed->exposedTransforms[0].transform, &Lid());
    EXPECT_EQ(exposed->exposedTransforms[0].nodeIndex, 1);
    ControllerBoundTargets* t = BindControllerSetOptimized(set, Root(), avatar, nullptr, *exposed, true, m_Allocator);
    ASSERT_NE(t, nullptr);
    EXPECT_EQ(t->transformTargetCount, 0u);
    EXPECT_EQ(t->allConstantsDropped, 0);
    // Constants in binding order: the root's position (hash 0), 2e-5 away,
    // is kept; Lid's, equal to the pose and last, is dropped.
    ASSERT_EQ(set.transformBindings[1].path, 0u);
    // One float plus two transform values, the streamed scale and the kept root position. The
    // values remain although there are no transform targets to receive them.
    EXPECT_EQ(t->workspace->valueConstant->m_Count, 1u + 2u);
    // Float bindings find their transform through the skeleton node.
    ASSERT_EQ(t->floatTargetCount, 1u);
    EXPECT_EQ(t->floatTargets[0].targetObject, m_Lid);
    EXPECT_EQ(t->workspace->defaultValues->m_FloatValues.Get()[0], 1.0f);
    // Indexed by exposed transform, not by skeleton node: Lid is entry 0 here but node 1 in the
    // index table checked next.
    EXPECT_EQ(t->exposedScaleFlags[0], 1);
    EXPECT_EQ(t->workspace->nodeValueIndices[1 * 3 + 2], 0) << "Lid's scale slot";
    EXPECT_EQ(t->workspace->defaultValues->m_ScaleValues.Get()[0].x, 1.0f);
    // The targets were bound with the exposed transforms as input, so they are released before
    // them.
    DestroyControllerBoundTargets(t, m_Allocator);
    DestroyAvatarTransformBindings(exposed, m_Allocator);
}

TEST(QuaternionToEulerApprox, StaysNearTheExactAnglesAwayFromGimbalLock)
{
    // Y stays within a quarter turn, the range an arcsine can return, and X and Z within a half
    // turn; angles beyond these would come back as a different but equivalent triple.
    const float kAngles[][3] = {{0.3f, -0.4f, 1.2f}, {-2.5f, 0.9f, -0.1f}, {0.0f, 0.0f, 0.0f}, {1.0f, 1.2f, 3.0f}};
    for (const auto& a : kAngles)
    {
        // q = qz * qy * qx, the X-then-Y-then-Z order.
        const float cx = std::cos(a[0] / 2), sx = std::sin(a[0] / 2);
        const float cy = std::cos(a[1] / 2), sy = std::sin(a[1] / 2);
        const float cz = std::cos(a[2] / 2), sz = std::sin(a[2] / 2);
        const float q[4] = {sx * cy * cz - cx * sy * sz, cx * sy * cz + sx * cy * sz, cx * cy * sz - sx * sy * cz,
                            cx * cy * cz + sx * sy * sz};
        float e[3];
        QuaternionToEulerApprox(q, e);
        for (int i = 0; i < 3; ++i)
            EXPECT_NEAR(e[i], a[i], 6e-3f) << a[0] << " " << a[1] << " " << a[2] << " axis " << i;
    }
}

// The bindings' Euler angles use the animator's one pair of approximations,
// rounded in the fixed order of terms: written out here from the formulas,
// they agree to the bit, also at the ends (gimbal lock, a half turn, a
// negative zero).
float FormulaAtan2(float y, float x)
{
    // Dividing the smaller magnitude by the larger keeps the ratio in 0 to 1, where the polynomial
    // fits. FLT_MIN prevents 0/0 when both inputs are zero and gives a ratio of 0 instead.
    const float r = std::fmin(std::fabs(x), std::fabs(y)) / std::fmax(std::fmax(std::fabs(x), std::fabs(y)), FLT_MIN);
    float a = r * (r * r * -0.18951416f + 0.97056276f);
    // Above the diagonal the ratio was inverted, so the angle is taken from a quarter turn. For y
    // = 2, x = 1 the ratio is 0.5, the polynomial gives about 0.4616 and the result is 1.1092,
    // against an exact 1.1071.
    if (std::fabs(y) > std::fabs(x))
        a = 1.5707964f - a;
    if (x < 0.0f)
        a = 3.1415927f - a;
    // The sign is copied from y rather than tested with a comparison, so a negative zero keeps its
    // sign and, with negative x, selects minus pi.
    return std::copysign(a, y);
}
float FormulaAsin(float v)
{
    // Rounding can push a matrix element slightly past 1, which would make the square root below a
    // NaN.
    v = std::fmax(std::fmin(v, 1.0f), -1.0f);
    const float a = std::fabs(v);
    // At 0 the terms cancel to exactly 0; at 1 the root vanishes and 1.57046 remains, a little
    // short of a quarter turn. Regrouping the sum could change the last bit.
    const float r = ((0.202755f * a - 1.57046f) + a * a * -0.0472596f) * std::sqrt(1.0f - a) + 1.57046f;
    return std::copysign(r, v);
}

TEST(QuaternionToEulerApprox, RoundsLikeTheSharedApproximationsToTheBit)
{
    std::vector<std::array<float, 4>> qs = {{0, 0, 1, 0},
                                            {0, 0, 0, 1},
                                            {0.5f, 0.5f, 0.5f, 0.5f},
                                            {0.70710677f, 0, 0, 0.70710677f},
                                            {0, 0.70710677f, 0, 0.70710677f}};
    // A fixed seed with wrapping 32-bit arithmetic gives the same 500 quaternions on every run, so
    // a mismatch can be reproduced.
    uint32_t seed = 12345u;
    for (int k = 0; k < 500; ++k)
    {
        std::array<float, 4> q;
        float n = 0.0f;
        for (float& c : q)
        {
            seed = seed * 1664525u + 1013904223u;
            // Dropping the low 8 bits leaves 24, which a float holds exactly; the result lies from
            // -1 up to but not including 1.
            c = float(seed >> 8) / float(1u << 24) * 2.0f - 1.0f;
            n += c * c;
        }
        for (float& c : q)
            c /= std::sqrt(n);
        qs.push_back(q);
    }
    for (const auto& q : qs)
    {
        const float x = q[0], y = q[1], z = q[2], w = q[3];
        // Elements of the rotation matrix, written with the terms in a set order because the
        // comparison below is bit for bit.
        const float r00 = 1.0f - 2.0f * (y * y + z * z), r01 = 2.0f * (x * y - w * z), r10 = 2.0f * (x * y + w * z);
        const float r11 = 1.0f - 2.0f * (x * x + z * z), r20 = 2.0f * (x * z - w * y), r21 = 2.0f * (y * z + w * x);
        const float r22 = 1.0f - 2.0f * (x * x + y * y);
        float want[3];
        want[1] = -FormulaAsin(r20);
        // Near a quarter turn in Y the four elements used here all approach zero and X and Z can
        // no longer be told apart. The other branch sets X to 0 and gives the whole turn to Z. The
        // listed (0, 0.70710677, 0, 0.70710677) goes that way: r20 is about -1, Y becomes 1.57046,
        // and Z is a negative zero.
        if (r20 * r20 < 0.99999595f)
        {
            want[0] = FormulaAtan2(r21, r22);
            want[2] = FormulaAtan2(r10, r00);
        }
        else
        {
            want[0] = 0.0f;
            want[2] = FormulaAtan2(-r01, r11);
        }
        float got[3];
        QuaternionToEulerApprox(q.data(), got);
        // Bytes are compared because == would accept 0 in place of -0.
        for (int i = 0; i < 3; ++i)
            EXPECT_EQ(std::memcmp(&got[i], &want[i], 4), 0)
                << got[i] << " vs " << want[i] << " axis " << i << " of " << x << " " << y << " " << z << " " << w;
    }
    // A half turn about Z is pi exactly.
    float e[3];
    const float half[4] = {0, 0, 1, 0};
    QuaternionToEulerApprox(half, e);
    EXPECT_EQ(e[2], 3.1415927f);
}
} // namespace
} // namespace animator
