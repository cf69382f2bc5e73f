// The avatar steps of a frame on a humanoid built from the T-pose rig:
// feet pivot and root motion, human pose to avatar skeleton, foot IK and
// the IK pass.
#include "Runtime/Animator/Avatar/AvatarEvaluation.h"
#include "Runtime/Animator/Avatar/AvatarRigForTests.h"
#include "Runtime/Animator/Human/HumanRetarget.h"
#include "Runtime/Animator/Human/HumanSkeletonPose.h"
#include "Runtime/Animator/Human/JointAxes.h"

#include <gtest/gtest.h>

#include <cmath>

namespace avatar_evaluation_tests
{
using namespace animator;
using namespace animator::HumanTrait;

// Checks translation and rotation only; scale is not looked at.
bool Finite(const xform& x)
{
    const float v[] = {x.t.x, x.t.y, x.t.z, x.t.w, x.q.x, x.q.y, x.q.z, x.q.w};
    for (float f : v)
        if (!std::isfinite(f))
            return false;
    return true;
}

// Gives each test a newly built humanoid with its own records, placed at the identity, so a test
// sets only the values it is about.
class AvatarEvaluationTest : public AvatarRigTesting::AvatarRigTest
{
protected:
    void SetUp() override
    {
        AvatarRigTest::SetUp();
        HumanDescription d;
        Quelt::GameObject& rig = MakeRig(HumanRigTesting::LoadRig(), d);
        Avatar& avatar = MakeAvatar();
        // A failed build stops SetUp here, before the avatar's constant is read, and the test body
        // is not run.
        ASSERT_EQ(AvatarBuilder::BuildAvatar(avatar, rig, d, AvatarBuilder::kHumanoidOptions), "");
        c = avatar.GetAvatarConstant();
        input = CreateAvatarInput(*c, allocator);
        // Off by default, so AvatarEvaluateHumanPose leaves the foot goals without weight unless a
        // test asks for it. Direct calls to AvatarFootIK do not look at this flag.
        input->m_IKOnFeet = false;
        memory = CreateAvatarMemory(*c, allocator);
        workspace = CreateAvatarWorkspace(*c, allocator);
        output = CreateAvatarOutput(*c, true, true, allocator);
        memory->m_AvatarX = XFormIdentity();
        memory->m_LeftFootX = memory->m_RightFootX = XFormIdentity();
    }
    const Human& human() const { return *c->m_Human; }

    // Backs the input, memory, workspace and output records, which the fixture does not free one
    // by one. The constant belongs to the avatar instead.
    AnimationBlobAllocator allocator{1 << 16};
    const AvatarConstant* c = nullptr;
    AvatarInput* input = nullptr;
    AvatarMemory* memory = nullptr;
    AvatarWorkspace* workspace = nullptr;
    AvatarOutput* output = nullptr;
};

// A round trip: the rig's own reference pose is turned into a human pose, evaluated and written
// back, and should land where it started.
TEST_F(AvatarEvaluationTest, TheMeasuredReferencePoseIsWrittenBackOntoTheAvatarSkeleton)
{
    const Human& h = human();
    const Skeleton& hs = *h.m_Skeleton;
    SkeletonPose* g = CreateSkeletonPose(hs, allocator);
    SkeletonPose* g2 = CreateSkeletonPose(hs, allocator);
    SkeletonPose* l2 = CreateSkeletonPose(hs, allocator);
    SkeletonPose* x = CreateSkeletonPose(hs, allocator);
    // Fills m_HumanPose from the skeleton's reference pose; the four poses after it are passed
    // only to this call.
    HumanRetargetFrom(h, *h.m_SkeletonPose, *output->m_HumanPose, *g, *g2, *l2, *x, nullptr);
    AvatarEvaluateHumanPose(*c, *input, *output, *memory, *workspace, true);
    AvatarWriteSkeletonPose(*c, *input, *output, *memory, *workspace);

    const Skeleton& as = *c->m_AvatarSkeleton;
    SkeletonPose* written = CreateSkeletonPose(as, allocator);
    SkeletonPose* reference = CreateSkeletonPose(as, allocator);
    // Compared as global positions, so an error in any parent also shows up in the nodes below it.
    SkeletonPoseComputeGlobal(as, *output->m_SkeletonPose, *written);
    SkeletonPoseComputeGlobal(as, *c->m_AvatarSkeletonPose, *reference);
    for (uint32_t i = 0; i < as.m_Count; ++i)
    {
        const float4 d = written->m_X[i].t - reference->m_X[i].t;
        EXPECT_LT(Length3(d), 3e-3f) << i;
    }
    // The evaluated weights are consumed.
    for (const HumanGoal& goal : output->m_HumanPose->m_GoalArray)
        EXPECT_EQ(goal.m_WeightT + goal.m_WeightR + goal.m_HintWeightT, 0.0f);
}

TEST_F(AvatarEvaluationTest, TheWrittenHandMatchesTheConversionPlacedUnderTheAvatar)
{
    HumanPose& pose = *output->m_HumanPose;
    // A bent arm, a raised root and a moved, turned avatar make the hand depend on every part of
    // the path; with neutral values a skipped step could go unnoticed.
    pose.m_DoFArray[HumanMuscleFromBone(kLeftUpperArm, 2)] = 0.4f;
    pose.m_DoFArray[HumanMuscleFromBone(kLeftLowerArm, 2)] = -0.3f;
    pose.m_RootX.t = float4(0.0f, 1.0f, 0.0f, 0.0f);
    memory->m_AvatarX.t = float4(2.0f, 0.0f, -1.0f, 0.0f);
    memory->m_AvatarX.q = NormalizeQuaternionFast(float4(0.0f, 0.3f, 0.0f, 1.0f));
    // Independently: the conversion, the twist sharing and the chain
    // from the hips down to the hand.
    const Human& h = human();
    const Skeleton& hs = *h.m_Skeleton;
    SkeletonPose* l = CreateSkeletonPose(hs, allocator);
    SkeletonPose* gp = CreateSkeletonPose(hs, allocator);
    SkeletonPose* t = CreateSkeletonPose(hs, allocator);
    HumanPose work;
    // A null second pose corresponds to singlePose being true in the call under test.
    HumanPoseToSkeletonPose(h, pose, nullptr, memory->m_AvatarX, work, *l, *gp);
    // Twisting works on local transforms, so it comes before the global pass, the same order as in
    // AvatarWriteSkeletonPose.
    HumanTwistLimbs(h, *l, *t);
    SkeletonPoseComputeGlobal(hs, *l, *gp);
    const float4 expected = gp->m_X[h.m_HumanBoneIndex[kLeftHand]].t;

    AvatarEvaluateHumanPose(*c, *input, *output, *memory, *workspace, true);
    AvatarWriteSkeletonPose(*c, *input, *output, *memory, *workspace);
    const Skeleton& as = *c->m_AvatarSkeleton;
    SkeletonPose* written = CreateSkeletonPose(as, allocator);
    SkeletonPoseComputeGlobal(as, *output->m_SkeletonPose, *written);
    // Two lookups: human bone to human skeleton node, then that node to the avatar node.
    const int32_t handNode = c->m_HumanSkeletonIndexArray[h.m_HumanBoneIndex[kLeftHand]];
    EXPECT_LT(Length3(written->m_X[handNode].t - expected), 1e-4f);
}

// Both feet match the motion's feet, so both speeds are zero and the weight falls back to 0.5,
// whatever the horizontal pivot weight is.
TEST_F(AvatarEvaluationTest, BothFeetStillGiveAPivotWeightOfOneHalfAtTheirMidpoint)
{
    for (float horizontal : {0.0f, 1.0f})
    {
        SCOPED_TRACE(horizontal);
        MotionOutput& m = *output->m_MotionOutput;
        m.deltaTime = 0.1f;
        m.horizontalPivotWeight = horizontal;
        HumanPose& p = *output->m_HumanPose;
        p.m_GoalArray[0].m_X.t = float4(-0.1f, 0.05f, 0.2f, 0.0f);
        p.m_GoalArray[1].m_X.t = float4(0.1f, 0.05f, -0.2f, 0.0f);
        m.leftFootX = p.m_GoalArray[0].m_X;
        m.rightFootX = p.m_GoalArray[1].m_X;
        memory->m_FirstEval = false;
        // A stale weight and a distant pivot show that the new values come from this frame's feet.
        // They also give the correction something to act on: in x the old weight puts the point at
        // -0.1 + 0.2 · 0.9 = 0.08, which is 2.92 short of the pivot's 3.
        memory->m_PivotWeight = 0.9f;
        memory->m_Pivot = float4(3.0f, 4.0f, 5.0f, 0.0f);
        AvatarFeetPivot(*c, *input, *memory, *workspace, *output);
        EXPECT_EQ(memory->m_PivotWeight, 0.5f);
        EXPECT_NEAR(memory->m_Pivot.x, 0.0f, 1e-7f);
        EXPECT_NEAR(memory->m_Pivot.z, 0.0f, 1e-7f);
        // The correction toward the old pivot moves only horizontally.
        EXPECT_EQ(m.velocity.y, 0.0f);
        // The horizontal weight multiplies the correction, so 0 removes it. The other branch also
        // depends on the created input having a nonzero m_FeetPivotActive.
        if (horizontal == 0.0f)
            EXPECT_EQ(m.velocity.x, 0.0f);
        else
            EXPECT_NE(m.velocity.x, 0.0f);
    }
}

TEST_F(AvatarEvaluationTest, StabilisedFeetOfAPausedFrameStayFinite)
{
    input->m_StabilizeFeet = true;
    memory->m_FirstEval = false;
    // No predicted root movement, so the foot's allowance comes from footSpeeds alone.
    workspace->m_NewAvatarX = memory->m_AvatarX;
    HumanPose& p = *output->m_HumanPose;
    // Zero would divide by zero and a negative time would turn the speeds negative; both must skip
    // the limiting.
    for (float dt : {0.0f, -0.02f})
    {
        SCOPED_TRACE(dt);
        input->m_DeltaTime = dt;
        memory->m_LeftFootX.t = float4(-0.1f, 0.0f, 0.0f, 0.0f);
        p.m_GoalArray[0].m_X.t = float4(-0.1f, 0.0f, 0.3f, 0.0f);
        // A turned goal puts the rotation under test as well as the translation.
        p.m_GoalArray[0].m_X.q = NormalizeQuaternionFast(float4(0.0f, 0.2f, 0.0f, 1.0f));
        AvatarFootIK(true, *c, *input, *memory, *workspace, *output);
        EXPECT_TRUE(Finite(p.m_GoalArray[0].m_X));
        EXPECT_TRUE(Finite(memory->m_LeftFootX));
        // The weights are set before the frame time is looked at, so a paused frame still pins the
        // foot.
        EXPECT_EQ(p.m_GoalArray[0].m_WeightT, 1.0f);
    }
    // A moving frame limits the foot: a slow foot (limit 0) keeps its place.
    input->m_DeltaTime = 0.1f;
    // The goal asks for 0.3 in 0.1 s, a speed of 3, but an allowance of 0.05 is under the 0.1
    // threshold and gives limit 0.
    output->m_MotionOutput->footSpeeds[0] = 0.05f;
    memory->m_LeftFootX = XFormIdentity();
    memory->m_LeftFootX.t = float4(-0.1f, 0.0f, 0.0f, 0.0f);
    p.m_GoalArray[0].m_X = XFormIdentity();
    p.m_GoalArray[0].m_X.t = float4(-0.1f, 0.0f, 0.3f, 0.0f);
    AvatarFootIK(true, *c, *input, *memory, *workspace, *output);
    // Foot spacing shifts the goal along this same z axis, so the check also relies on the rig
    // having no feet spacing.
    EXPECT_NEAR(p.m_GoalArray[0].m_X.t.z, 0.0f, 1e-6f);
}

TEST_F(AvatarEvaluationTest, FeetSpacingMovesTheGoalSidewaysNeverUp)
{
    // The avatar exposes its human as const, so the cast is needed to give the rig a spacing.
    const_cast<Human&>(human()).m_FeetSpacing = 0.1f;
    HumanPose& p = *output->m_HumanPose;
    // Tilted about x so that the foot's z axis leaves the ground plane: its y part is about -0.69.
    // An untilted foot would keep y at 0 even if the offset's height were not dropped.
    p.m_GoalArray[1].m_X.q = NormalizeQuaternionFast(float4(0.4f, 0.0f, 0.0f, 1.0f));
    AvatarFootIK(false, *c, *input, *memory, *workspace, *output);
    EXPECT_EQ(p.m_GoalArray[1].m_X.t.y, 0.0f);
    EXPECT_GT(Length3(p.m_GoalArray[1].m_X.t), 0.0f);
}

// The evaluation before it clears the weights, so the solver has nothing to do and the nodes below
// the root must stay as they were.
TEST_F(AvatarEvaluationTest, AnIKPassWithoutWeightsOnlyCopiesTheRootAndStoresTheFeet)
{
    AvatarEvaluateHumanPose(*c, *input, *output, *memory, *workspace, true);
    const Skeleton& hs = *human().m_Skeleton;
    SkeletonPose& l = *workspace->m_HumanSkeletonPoseLocal;
    // A copy is needed because the IK pass works on this local pose in place.
    std::vector<xform> before(l.m_X.Get(), l.m_X.Get() + hs.m_Count);
    HumanPose& p = *output->m_HumanPose;
    p.m_GoalArray[0].m_X.t = float4(1.0f, 2.0f, 3.0f, 0.0f);
    AvatarEvaluateIK(*c, *input, *output, *memory, *workspace, false);
    EXPECT_EQ(memory->m_LeftFootX.t.y, 2.0f);
    // Starts at 1 because node 0 is replaced by the pose's root.
    for (uint32_t i = 1; i < hs.m_Count; ++i)
    {
        EXPECT_EQ(l.m_X[i].q.x, before[i].q.x) << i;
        EXPECT_EQ(l.m_X[i].t.y, before[i].t.y) << i;
    }
    EXPECT_EQ(l.m_X[0].t.x, p.m_RootX.t.x);
    // With the hints flag the hints follow the pose.
    AvatarEvaluateIK(*c, *input, *output, *memory, *workspace, true);
    // The weights are still zero here, so the hints must come from the flag alone.
    EXPECT_NE(Length3(p.m_GoalArray[2].m_HintT), 0.0f);
}

TEST_F(AvatarEvaluationTest, IKOnFeetGivesBothFootGoalsFullWeight)
{
    input->m_IKOnFeet = true;
    // A weight left on a goal that is not a foot, which the step has to clear although foot IK is
    // on.
    output->m_HumanPose->m_GoalArray[2].m_WeightT = 0.7f;
    // Passing false also takes the path in which the evaluated pose is copied and handed over as
    // the second pose.
    AvatarEvaluateHumanPose(*c, *input, *output, *memory, *workspace, false);
    const HumanPose& p = *output->m_HumanPose;
    EXPECT_EQ(p.m_GoalArray[0].m_WeightT, 1.0f);
    EXPECT_EQ(p.m_GoalArray[1].m_WeightR, 1.0f);
    EXPECT_EQ(p.m_GoalArray[2].m_WeightT, 0.0f);
}

TEST_F(AvatarEvaluationTest, RootMotionIsScaledByTheHumanScale)
{
    MotionOutput& m = *output->m_MotionOutput;
    m.deltaTime = 0.5f;
    m.velocity = float4(2.0f, 0.0f, 0.0f, 0.0f);
    AvatarApplyRootMotion(*c, *input, *output, *memory);
    // A velocity of 2 for 0.5 s is a step of 1 before scaling. The avatar starts at the identity,
    // so its x is exactly that step times the human scale.
    EXPECT_NEAR(memory->m_AvatarX.t.x, 1.0f * human().m_Scale, 1e-5f);
}
} // namespace avatar_evaluation_tests
