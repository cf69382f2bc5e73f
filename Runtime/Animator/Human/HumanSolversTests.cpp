// The human set-up, joint axes and limb solvers, pose conversion, twist
// transfer and the look-at and goal pass, on the synthetic T-pose rig.
#include "Runtime/Animator/Human/HumanLookAt.h"
#include "Runtime/Animator/Human/HumanRetarget.h"
#include "Runtime/Animator/Human/HumanRigForTests.h"
#include "Runtime/Animator/Human/HumanSkeletonPose.h"
#include "Runtime/Animator/Human/HumanTables.h"
#include "Runtime/Animator/Human/HumanTwist.h"
#include "Runtime/Animator/Human/JointAxes.h"
#include "Runtime/Animator/Math/Rotations.h"

#include <gtest/gtest.h>

#include <cmath>

namespace
{
using namespace animator;
using namespace animator::HumanTrait;
using namespace HumanRigTesting;

::testing::AssertionResult Near4(const float4& a, const float4& b, float tolerance)
{
    // The largest difference of any component decides, so a tolerance of 0.0f demands equal
    // values.
    const float d = std::fmax(std::fmax(std::fabs(a.x - b.x), std::fabs(a.y - b.y)),
                              std::fmax(std::fabs(a.z - b.z), std::fabs(a.w - b.w)));
    if (d <= tolerance)
        return ::testing::AssertionSuccess();
    return ::testing::AssertionFailure() << "(" << a.x << ", " << a.y << ", " << a.z << ", " << a.w << ") vs (" << b.x
                                         << ", " << b.y << ", " << b.z << ", " << b.w << ")";
}

// The same rotation: q and -q count as equal.
::testing::AssertionResult SameRotation(const float4& a, const float4& b, float tolerance)
{
    return Dot4(a, b) >= 0.0f ? Near4(a, b, tolerance) : Near4(a, -b, tolerance);
}

// A rig with some optional bones taken out; an empty list leaves it complete.
struct RigVariant
{
    const char* name;
    std::vector<std::string> without;
};

// The variants reach the branches for unmapped bones: without a chest the spine's mass centre
// comes from the arms, without a neck or shoulders the chest uses three points, and muscles of
// these bones are folded.
const RigVariant kRigVariants[] = {
    {"full", {}},
    {"no chest", {"Chest"}},
    {"no neck", {"Neck"}},
    {"no shoulders", {"LeftShoulder", "RightShoulder"}},
    {"no hands", {"Left *", "Right *"}},
};

// Set-up stores the body frame of the reference pose as the root, so measuring the same pose again
// must cancel to the identity rotation and return the same mass centre.
TEST(HumanSetUp, TheBodyFrameOfTheReferencePoseIsTheIdentityAfterSetUp)
{
    for (const RigVariant& v : kRigVariants)
    {
        SCOPED_TRACE(v.name);
        RigHuman r;
        BuildRigHuman(r, WithoutBones(LoadRig(), v.without));
        ASSERT_TRUE(r.setupOk);
        const xform body = HumanComputeBodyX(*r.human, *r.reference);
        EXPECT_TRUE(SameRotation(body.q, QuatIdentity(), 2e-6f));
        EXPECT_TRUE(Near4(body.t, r.human->m_RootX.t, 1e-6f));
        EXPECT_FLOAT_EQ(r.human->m_Scale, r.human->m_RootX.t.y);
        // Loose bounds that hold the rig's mass centre to a plausible height, about 1.1, so that a
        // wrong mass or bone map shows up even when root and scale agree with each other.
        EXPECT_GT(r.human->m_Scale, 0.9f);
        EXPECT_LT(r.human->m_Scale, 1.3f);
    }
}

TEST(HumanSetUp, MassesMoveFromMissingBonesAndTheMassCentreFollowsTheMappedOnes)
{
    RigHuman full;
    BuildRigHuman(full, LoadRig());
    RigHuman noChest;
    BuildRigHuman(noChest, WithoutBones(LoadRig(), {"Chest"}));
    const Human& h = *noChest.human;
    // A default Human supplies the masses before any of them is moved.
    const Human defaults;
    EXPECT_EQ(h.m_HumanBoneMass[kChest], 0.0f);
    // Neck and shoulders are still mapped in this rig, so the chest passes on just its own mass
    // and the sum has two terms.
    EXPECT_FLOAT_EQ(h.m_HumanBoneMass[kSpine], defaults.m_HumanBoneMass[kSpine] + defaults.m_HumanBoneMass[kChest]);
    // Toes, eyes and jaw are mapped in the rig: their masses stay.
    EXPECT_EQ(full.human->m_HumanBoneMass[kLeftToes], defaults.m_HumanBoneMass[kLeftToes]);

    // Without a chest the spine's centre comes from the arms.
    const SkeletonPose& g = *noChest.reference;
    // Indexes without a test for -1, so it may be used only for bones this rig maps.
    auto p = [&](int32_t b) { return g.m_X[h.m_HumanBoneIndex[b]].t; };
    // The expected value is written out by hand with the fallback weights instead of being taken
    // from another helper.
    EXPECT_TRUE(Near4(HumanBoneMassCenter(h, g, kSpine),
                      (p(kLeftUpperArm) + p(kRightUpperArm)) * 0.45f + p(kSpine) * 0.1f, 1e-6f));
    // Without a neck the chest's centre is three points.
    RigHuman noNeck;
    BuildRigHuman(noNeck, WithoutBones(LoadRig(), {"Neck"}));
    const Human& n = *noNeck.human;
    auto q = [&](int32_t b) { return noNeck.reference->m_X[n.m_HumanBoneIndex[b]].t; };
    EXPECT_TRUE(Near4(HumanBoneMassCenter(n, *noNeck.reference, kChest),
                      (q(kLeftUpperArm) + q(kChest) + q(kRightUpperArm)) * 0.33333334f, 1e-6f));
    // The left lower arm's centre uses the upper arm's position.
    const Human& f = *full.human;
    auto fp = [&](int32_t b) { return full.reference->m_X[f.m_HumanBoneIndex[b]].t; };
    EXPECT_TRUE(Near4(HumanBoneMassCenter(f, *full.reference, kLeftLowerArm),
                      (fp(kLeftUpperArm) + fp(kLeftHand)) * 0.5f, 1e-6f));
    // Goal 2's hint is the left lower arm's position.
    const float4 hint = HumanGoalHintPosition(f, *full.reference, 2);
    // Exact equality holds because for goals from 2 up the joint's position is returned without
    // any arithmetic.
    EXPECT_EQ(hint.x, fp(kLeftLowerArm).x);
    EXPECT_EQ(hint.y, fp(kLeftLowerArm).y);
    // A foot hint lies a quarter of the scale from the knee.
    EXPECT_NEAR(Length3(HumanGoalHintPosition(f, *full.reference, 0) - fp(kLeftLowerLeg)), 0.25f * f.m_Scale, 1e-5f);
}

TEST(HumanSetUp, ARigAtOrBelowTheGroundIsRefused)
{
    // The mass centre sits near y = 1.1: moved down by 1.1 and more it is
    // at or below 0, and the scale would divide poses into inf or NaN.
    for (float offset : {-1.2f, -3.0f})
    {
        // At -1.2 the centre lies slightly below the ground, about 1.1 - 1.2 = -0.1, and at -3 far
        // below it.
        RigHuman r;
        BuildRigHuman(r, LoadRig(), offset);
        EXPECT_FALSE(r.setupOk) << offset;
    }
    // Raising the rig puts the centre near 1.6. This shows that the refusal depends on the height
    // and not on having an offset.
    RigHuman up;
    BuildRigHuman(up, LoadRig(), 0.5f);
    EXPECT_TRUE(up.setupOk);
}

// Null skeleton and pose are accepted, since creation merely stores them.
TEST(HumanSetUp, CreateHumanWithoutHandlesOrCollidersLeavesBothArraysNull)
{
    AnimationBlobAllocator allocator;
    Human* h = CreateHuman(nullptr, nullptr, 0, 0, allocator);
    ASSERT_NE(h, nullptr);
    EXPECT_TRUE(h->m_Handles.IsNull());
    EXPECT_TRUE(h->m_ColliderArray.IsNull());
    EXPECT_EQ(h->m_Scale, 1.0f);
    Human* with = CreateHuman(nullptr, nullptr, 2, 3, allocator);
    ASSERT_EQ(with->m_HandlesCount, 2u);
    // The last element is checked because a loop that constructed just the first would leave raw
    // memory here.
    EXPECT_EQ(with->m_Handles[1].m_ID, 0xFFFFFFFFu);
    EXPECT_EQ(with->m_Handles[1].m_ParentHumanIndex, 0xFFFFFFFFu);
    ASSERT_EQ(with->m_ColliderCount, 3u);
    EXPECT_EQ(with->m_ColliderArray[2].m_Type, 1u);
    // Without an explicit -1 an unassigned bone could pass for a mapped node.
    EXPECT_EQ(with->m_HumanBoneIndex[5], -1);
}

TEST(JointAxes, ARightSideFingerIsMirroredAndLimitsAreInRadians)
{
    RigHuman r;
    BuildRigHuman(r, LoadRig());
    const Skeleton& s = r.skeleton();
    // Hand bone 3 is the first phalanx of the second finger: 1 * 3 + 0. The same index on both
    // hands gives a mirrored pair with one set of default axes.
    const int32_t right = r.human->m_RightHand->m_HandBoneIndex[3];
    const int32_t left = r.human->m_LeftHand->m_HandBoneIndex[3];
    const Axes& ra = s.m_AxesArray[s.m_Node[right].m_AxesId];
    const Axes& la = s.m_AxesArray[s.m_Node[left].m_AxesId];
    const AxesDefault& d = HandBoneDefaultAxes(3);
    // On the right side w is -1 and the signs of x and z are flipped, while y is kept. The left
    // hand keeps the default signs.
    EXPECT_EQ(ra.m_Sgn.w, -1.0f);
    EXPECT_EQ(ra.m_Sgn.x, -d.m_Sgn.x);
    EXPECT_EQ(ra.m_Sgn.y, d.m_Sgn.y);
    EXPECT_EQ(ra.m_Sgn.z, -d.m_Sgn.z);
    EXPECT_EQ(la.m_Sgn.w, 1.0f);
    EXPECT_EQ(la.m_Sgn.x, d.m_Sgn.x);
    // The defaults are in degrees: -50 becomes about -0.873 radians and 20 about 0.349.
    EXPECT_FLOAT_EQ(ra.m_Limit.m_Min.z, -50.0f * 0.017453292f);
    EXPECT_FLOAT_EQ(ra.m_Limit.m_Max.y, 20.0f * 0.017453292f);
    // The length is the distance to the next phalanx.
    EXPECT_NEAR(ra.m_Length, 0.035f, 1e-5f);
}

TEST(JointAxes, MusclesRoundTripThroughRotationsForEachAxisType)
{
    RigHuman r;
    BuildRigHuman(r, LoadRig());
    Skeleton& s = *r.human->m_Skeleton;
    const int32_t node = r.Node(kLeftUpperArm);
    // A mutable reference into the rig's skeleton, so each type set below is what the two
    // conversion calls see.
    Axes& axes = s.m_AxesArray[s.m_Node[node].m_AxesId];
    // Positive and negative values together exercise both ends of the limits, and the last vector
    // moves a single axis.
    const float4 muscles[] = {{0.3f, -0.4f, 0.2f, 0.0f}, {-0.7f, 0.1f, 0.6f, 0.0f}, {0.0f, 0.0f, -0.9f, 0.0f}};
    for (uint32_t type : {0u, 1u, 2u})
    {
        axes.m_Type = type;
        for (const float4& m : muscles)
        {
            SCOPED_TRACE(::testing::Message() << "type " << type << " muscle " << m.x << " " << m.y << " " << m.z);
            SkeletonSetMuscleRotation(s, *r.local, m, node);
            // The pose is written and read back at once through the same axes, so the loss
            // measured is that of the two conversions alone.
            EXPECT_TRUE(Near4(SkeletonGetMuscleRotation(s, *r.local, node), m, 2e-3f));
        }
    }
    // A node without axes takes the vector over the scalar part.
    SkeletonSetMuscleRotation(s, *r.local, float4(0.1f, 0.2f, -0.3f, 0.0f), 0);
    EXPECT_TRUE(Near4(SkeletonGetMuscleRotation(s, *r.local, 0), float4(0.1f, 0.2f, -0.3f, 0.0f), 1e-5f));
}

// Node 0 carries no axes in this rig. With nothing to align against, the second rotation must come
// back untouched, hence the exact comparison.
TEST(JointAxes, AligningABoneWithoutAxesLeavesItsRotation)
{
    RigHuman r;
    BuildRigHuman(r, LoadRig());
    const float4 q = NormalizeQuaternionFast(float4(0.1f, 0.2f, 0.3f, 0.9f));
    const float4 out = SkeletonAlignBoneAxis(r.skeleton(), QuatIdentity(), q, 0);
    EXPECT_EQ(out.x, q.x);
    EXPECT_EQ(out.w, q.w);
}

// The three joints of one limb in the reference pose. Each test builds its own, because the
// solvers change the local and global poses in place.
struct RigLimb
{
    RigHuman r;
    int32_t top, mid, end;
    explicit RigLimb(int32_t topBone = kLeftUpperArm)
    {
        BuildRigHuman(r, LoadRig());
        top = r.Node(topBone);
        // Left and right bones alternate in the numbering, so a step of 2 moves down the limb on
        // the same side: upper arm, lower arm, hand.
        mid = r.Node(topBone + 2);
        end = r.Node(topBone + 4);
        SkeletonPoseCopy(*r.human->m_SkeletonPose, *r.local);
        SkeletonPoseComputeGlobal(r.skeleton(), *r.local, *r.global);
    }
    // Reads the global pose, so after a solver has changed local values it is current only once
    // the globals are recomputed.
    float4 P(int32_t n) const { return r.global->m_X[n].t; }
    float Length() const { return Length3(P(end) - P(mid)) + Length3(P(mid) - P(top)); }
};

TEST(LimbSolvers, LimbStretchRampsFromOneMinusSToOnePlusS)
{
    RigLimb limb;
    const float4 start = limb.r.local->m_X[limb.mid].t;
    // Unit vector from the top joint to the end, so that goals can be set as fractions of the
    // limb's length along its own line.
    const float4 dir = (limb.P(limb.end) - limb.P(limb.top)) * (1.0f / Length3(limb.P(limb.end) - limb.P(limb.top)));
    const float length = limb.Length();
    // Closer than (1 - s) of the length: nothing.
    LimbStretch(limb.top, limb.mid, limb.end, limb.P(limb.top) + dir * (0.85f * length), float4(0.1f, 0.1f, 0.1f, 0.1f),
                *limb.r.local, *limb.r.global);
    // With s = 0.1 stretching starts at 0.9 of the length, and 0.85 is below that, so the
    // translation must be exactly the old one.
    EXPECT_TRUE(Near4(limb.r.local->m_X[limb.mid].t, start, 0.0f));
    // At the full length with s = 0.1 both translations grow by 1.025.
    const float4 endStart = limb.r.local->m_X[limb.end].t;
    LimbStretch(limb.top, limb.mid, limb.end, limb.P(limb.top) + dir * length, float4(0.1f, 0.1f, 0.1f, 0.1f),
                *limb.r.local, *limb.r.global);
    // At the full length the goal is halfway through the ramp from 0.9 to 1.1, yet the growth is
    // 0.025, a quarter of s rather than half.
    EXPECT_TRUE(Near4(limb.r.local->m_X[limb.mid].t, start * 1.025f, 1e-5f));
    EXPECT_TRUE(Near4(limb.r.local->m_X[limb.end].t, endStart * 1.025f, 1e-5f));
}

// The arm of a T-pose is straight, so the middle joint lies on the line from top to end and there
// is no bend to turn toward the hint. Even at full weight the rotation must stay exactly as it
// was.
TEST(LimbSolvers, SwivelOfAStraightLimbChangesNothing)
{
    RigLimb limb;
    const float4 before = limb.r.local->m_X[limb.top].q;
    LimbSwivelToHint(limb.r.skeleton(), limb.top, limb.mid, limb.end, float4(-0.4f, 1.2f, 0.5f, 0.0f), 1.0f,
                     *limb.r.local, *limb.r.global, 0.05f);
    EXPECT_TRUE(Near4(limb.r.local->m_X[limb.top].q, before, 0.0f));
}

TEST(LimbSolvers, TwoBoneIKReachesReachableGoalsAndStraightensTowardOthers)
{
    struct Case
    {
        const char* name;
        int32_t topBone;
        float4 goal;
        // True when the goal is nearer to the top joint than the two bones are long together,
        // which decides the check applied.
        bool reachable;
    };
    const Case cases[] = {
        {"arm forward and down", kLeftUpperArm, {-0.35f, 1.2f, 0.25f, 0.0f}, true},
        {"arm bent close", kLeftUpperArm, {-0.3f, 1.45f, 0.2f, 0.0f}, true},
        {"leg forward", kLeftUpperLeg, {-0.1f, 0.25f, 0.35f, 0.0f}, true},
        {"arm beyond reach", kLeftUpperArm, {-1.5f, 1.6f, 0.4f, 0.0f}, false},
        {"leg beyond reach", kLeftUpperLeg, {-0.1f, -0.5f, 0.3f, 0.0f}, false},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        RigLimb limb(c.topBone);
        // Bone lengths are taken before the solver runs and set the scale of the tolerances below.
        const float a = Length3(limb.P(limb.mid) - limb.P(limb.top));
        const float b = Length3(limb.P(limb.end) - limb.P(limb.mid));
        TwoBoneIK(limb.r.skeleton(), limb.top, limb.mid, limb.end, c.goal, 1.0f, *limb.r.local, *limb.r.global);
        // Recomputes all globals from the local pose, so the check covers the local rotations and
        // not just what the solver left in the global pose.
        SkeletonPoseComputeGlobal(limb.r.skeleton(), *limb.r.local, *limb.r.global);
        const float4 e = limb.P(limb.end);
        // A reachable goal may be missed by 1% of the limb's length.
        if (c.reachable)
            EXPECT_LT(Length3(e - c.goal), 0.01f * (a + b));
        else
        {
            // Straight: the end at the full length, on the line toward the goal.
            EXPECT_NEAR(Length3(e - limb.P(limb.top)), a + b, 0.01f * (a + b));
            const float4 toward = c.goal - limb.P(limb.top);
            const float4 reach = e - limb.P(limb.top);
            // The cosine of the angle between the reached and the wanted direction; 0.999 allows
            // about 2.6 degrees.
            EXPECT_GT(Dot3(toward, reach) / (Length3(toward) * Length3(reach)), 0.999f);
        }
    }
}

// At weight 0 the goal is reachable but must have no effect. Rotations are compared up to sign and
// rounding, since the solver may still write them.
TEST(LimbSolvers, TwoBoneIKWithWeightZeroKeepsBothStartingRotations)
{
    RigLimb limb;
    const float4 top = limb.r.local->m_X[limb.top].q, mid = limb.r.local->m_X[limb.mid].q;
    TwoBoneIK(limb.r.skeleton(), limb.top, limb.mid, limb.end, float4(-0.35f, 1.2f, 0.25f, 0.0f), 0.0f, *limb.r.local,
              *limb.r.global);
    EXPECT_TRUE(SameRotation(limb.r.local->m_X[limb.mid].q, mid, 1e-5f));
    EXPECT_TRUE(SameRotation(limb.r.local->m_X[limb.top].q, top, 1e-5f));
    // The fourth power is an approximation, so 1 and 0.5^4 = 0.0625 are checked with a tolerance,
    // and 0 needs only to come out vanishingly small.
    EXPECT_NEAR(TwoBoneIKFastPow4(1.0f), 1.0f, 1e-3f);
    EXPECT_NEAR(TwoBoneIKFastPow4(0.5f), 0.0625f, 2e-3f);
    EXPECT_LT(TwoBoneIKFastPow4(0.0f), 1e-30f);
}

// Muscles measured from a skeleton pose of the rig.
struct RigPose
{
    RigHuman r;
    HumanPose pose;
    HumanPose work;
    explicit RigPose(const std::vector<RigBone>& bones) { BuildRigHuman(r, bones); }
    // Fills pose from a local pose. The rig's work poses and its global pose are overwritten as
    // scratch, so globals have to be rebuilt before they are read again.
    void Measure(const SkeletonPose& local)
    {
        HumanRetargetFrom(*r.human, local, pose, *r.work, *r.work2, *r.work3, *r.global, nullptr);
    }
    // Local and global poses rebuilt from the pose at the identity placement.
    void Rebuild(const HumanPose& p)
    {
        HumanPoseToSkeletonPose(*r.human, p, nullptr, XFormIdentity(), work, *r.local, *r.global);
        // The conversion writes the hips and node 0 after its own global pass, so the global pose
        // is not usable until this call.
        SkeletonPoseComputeGlobal(r.skeleton(), *r.local, *r.global);
    }
};

TEST(HumanPoseConversion, TheMeasuredReferencePoseRebuildsTheReferencePose)
{
    for (const RigVariant& v : kRigVariants)
    {
        SCOPED_TRACE(v.name);
        RigPose p(WithoutBones(LoadRig(), v.without));
        ASSERT_TRUE(p.r.setupOk);
        // Measures the local pose stored by set-up, which closes the loop from skeleton to muscles
        // and back for each variant.
        p.Measure(*p.r.human->m_SkeletonPose);
        p.Rebuild(p.pose);
        const Skeleton& s = p.r.skeleton();
        // Starts at 1 because node 0 receives the body's root transform in the conversion, not its
        // own reference transform.
        for (uint32_t i = 1; i < s.m_Count; ++i)
            EXPECT_TRUE(Near4(p.r.global->m_X[i].t, p.r.reference->m_X[i].t, 2e-3f)) << p.r.nodeNames[i];
    }
}

TEST(HumanPoseConversion, ZeroMusclesGiveTheReferenceRotationOfBonesWithoutPreRotation)
{
    for (const RigVariant& v : kRigVariants)
    {
        SCOPED_TRACE(v.name);
        RigPose p(WithoutBones(LoadRig(), v.without));
        HumanPose zero;
        p.Rebuild(zero);
        for (int32_t bone = 1; bone < kBodyBoneCount; ++bone)
        {
            const int32_t n = p.r.Node(bone);
            const AxesDefault& d = HumanBoneDefaultAxes(bone);
            // A pre-rotation with zero x, y and z is no rotation at all. Bones with another
            // default are skipped, as their zero-muscle pose may differ from the reference.
            if (n < 0 || d.m_PreQ.x != 0.0f || d.m_PreQ.y != 0.0f || d.m_PreQ.z != 0.0f)
                continue;
            EXPECT_TRUE(SameRotation(p.r.local->m_X[n].q, p.r.human->m_SkeletonPose->m_X[n].q, 2e-5f))
                << HumanBoneName(bone);
        }
        // The hips sit at the body frame's origin offset of the reference.
        const xform body = HumanComputeBodyX(*p.r.human, *p.r.global);
        // The hips were placed relative to the body frame, so measuring the rebuilt pose has to
        // give an unrotated body again.
        EXPECT_TRUE(SameRotation(body.q, QuatIdentity(), 1e-3f));
    }
}

TEST(HumanPoseConversion, MissingBonesFoldTheirMusclesIntoNeighbours)
{
    RigHuman r;
    // One bone of the spine's line and one shoulder are missing, so the plain and the weighted
    // fold are both covered.
    BuildRigHuman(r, WithoutBones(LoadRig(), {"Neck", "LeftShoulder"}));
    HumanPose pose;
    pose.m_DoFArray[6] = 0.5f;
    pose.m_DoFArray[9] = 0.25f;
    pose.m_DoFArray[34] = 1.0f;
    pose.m_DoFArray[35] = -1.0f;
    pose.m_DoFArray[36] = 0.1f;
    // Folding works in place, so it gets a copy and the original stays available for the
    // conversion below.
    HumanPose folded = pose;
    HumanFoldMissingMuscles(*r.human, folded);
    EXPECT_EQ(folded.m_DoFArray[6], 0.0f);
    // 0.25 of its own plus 0.5 taken over from entry 6.
    EXPECT_FLOAT_EQ(folded.m_DoFArray[9], 0.75f);
    EXPECT_EQ(folded.m_DoFArray[34], 0.0f);
    // 0.1 + 0.15 * 1.0 = 0.25; entry 37 starts at 0 and gets 0.28125 * -1.0.
    EXPECT_FLOAT_EQ(folded.m_DoFArray[36], 0.25f);
    EXPECT_FLOAT_EQ(folded.m_DoFArray[37], -0.28125f);
    // The conversion folds into its work pose; the input pose stays.
    HumanPose work;
    HumanPoseToSkeletonPose(*r.human, pose, nullptr, XFormIdentity(), work, *r.local, *r.global);
    EXPECT_EQ(pose.m_DoFArray[6], 0.5f);
    EXPECT_EQ(work.m_DoFArray[6], 0.0f);
}

TEST(HumanPoseConversion, AMeasuredPoseRoundTripsThroughTheSkeleton)
{
    RigPose p(LoadRig());
    HumanPose source;
    // Muscles spread over the body, which leaves the rest at their defaults.
    const int32_t muscles[] = {0, 4, 8, 10, 22, 24, 26, 31, 39, 41, 46, 48};
    // Alternates the sign and adds a step, giving 0.35, -0.28, 0.39, -0.24 and so on. No two
    // values are equal, so swapped muscles would be noticed.
    for (size_t i = 0; i < std::size(muscles); ++i)
        source.m_DoFArray[muscles[i]] = (i % 2 ? -0.3f : 0.35f) + 0.02f * float(i);
    source.m_LeftHandPose.m_DoFArray[2] = 0.4f;
    source.m_RightHandPose.m_DoFArray[6] = -0.3f;
    p.Rebuild(source);
    SkeletonPose& local = *p.r.local;
    // Reads the rebuilt local pose and writes into p.pose, so source stays as the expected result.
    p.Measure(local);
    // Body muscles get a wider tolerance than the hands' below, 0.03 against 0.001.
    for (size_t i = 0; i < std::size(muscles); ++i)
        EXPECT_NEAR(p.pose.m_DoFArray[muscles[i]], source.m_DoFArray[muscles[i]], 0.03f) << muscles[i];
    EXPECT_NEAR(p.pose.m_LeftHandPose.m_DoFArray[2], 0.4f, 1e-3f);
    EXPECT_NEAR(p.pose.m_RightHandPose.m_DoFArray[6], -0.3f, 1e-3f);
}

TEST(TwistTransfer, AChildWithoutTwistOrSwingIsLeftUnchanged)
{
    RigLimb limb;
    SkeletonPose& l = *limb.r.local;
    const Human& h = *limb.r.human;
    // Zero muscles: no twist and no swing about Y in the lower arm.
    HumanPose zero;
    // Replaces the rotations of the mapped bones, so the starting state is the zero-muscle pose
    // and not the reference pose.
    HumanApplyMuscles(h, zero, l);
    const float4 mid = l.m_X[limb.mid].q, top = l.m_X[limb.top].q;
    HumanSwingTransfer(h, l, *limb.r.work, kLeftUpperArm, kLeftLowerArm, 0.1f, 10);
    // A tolerance of 0 means that the transfer has to leave the rotations alone, not turn them and
    // bring them back.
    EXPECT_TRUE(Near4(l.m_X[limb.mid].q, mid, 0.0f));
    EXPECT_TRUE(Near4(l.m_X[limb.top].q, top, 0.0f));
    HumanTwistTransfer(h, l, *limb.r.work, kLeftLowerArm, kLeftHand, 0.1f, 5);
    EXPECT_TRUE(Near4(l.m_X[limb.mid].q, mid, 0.0f));
}

TEST(TwistTransfer, ShareKeepsTheChildOrientationAndMovesTheTwist)
{
    // Factor 0 is the edge where the lower arm keeps none of its twist; 0.5 leaves it half.
    for (float factor : {0.0f, 0.5f})
    {
        SCOPED_TRACE(factor);
        RigLimb limb;
        SkeletonPose& l = *limb.r.local;
        const Human& h = *limb.r.human;
        HumanPose pose;
        // Axis 0 is the twist under test. The bend on axis 2 makes sure that the twist is
        // separated from another rotation.
        pose.m_DoFArray[HumanMuscleFromBone(kLeftLowerArm, 0)] = 0.8f;
        pose.m_DoFArray[HumanMuscleFromBone(kLeftLowerArm, 2)] = 0.3f;
        HumanApplyMuscles(h, pose, l);
        // The hand's orientation relative to the upper arm. Twist taken from the lower arm has to
        // reappear in the hand, so this product must not change.
        const float4 chain = QuatMul(l.m_X[limb.mid].q, l.m_X[limb.end].q);
        const float twistBefore = SkeletonGetMuscleRotation(limb.r.skeleton(), l, limb.mid).x;
        HumanTwistShare(h, l, *limb.r.work, kLeftLowerArm, kLeftHand, factor);
        EXPECT_TRUE(SameRotation(NormalizeQuaternionFast(QuatMul(l.m_X[limb.mid].q, l.m_X[limb.end].q)),
                                 NormalizeQuaternionFast(chain), 1e-4f));
        const float twistAfter = SkeletonGetMuscleRotation(limb.r.skeleton(), l, limb.mid).x;
        // With a twist of 0.8 and factor 0.5 about 0.4 remains, and with factor 0 about 0.
        EXPECT_NEAR(twistAfter, twistBefore * factor, 0.02f);
    }
}

TEST(LookAtAndGoals, AllZeroWeightsLeaveBothPosesUnchanged)
{
    RigPose p(LoadRig());
    HumanPose pose;
    // Position and goals are deliberately away from the current pose, so a weight that was wrongly
    // used would move something.
    pose.m_LookAtPosition = float4(1.0f, 2.0f, 3.0f, 0.0f);
    for (HumanGoal& g : pose.m_GoalArray)
        g.m_X.t = float4(0.3f, 0.4f, 0.5f, 0.0f);
    pose.m_LookAtWeight = float4(0.0f, -1.0f, 0.0f, -0.5f); // negative acts as 0
    p.Rebuild(pose);
    const uint32_t n = p.r.skeleton().m_Count;
    // Copies by value, since the solver writes into the same poses.
    std::vector<xform> local(p.r.local->m_X.Get(), p.r.local->m_X.Get() + n);
    std::vector<xform> global(p.r.global->m_X.Get(), p.r.global->m_X.Get() + n);
    HumanSolveLookAtAndGoals(*p.r.human, pose, *p.r.local, *p.r.global, *p.r.work);
    for (uint32_t i = 0; i < n; ++i)
    {
        // Compared with tolerance 0: a pass that recomputed the pose with zero weight could
        // already differ by rounding.
        EXPECT_TRUE(Near4(p.r.local->m_X[i].q, local[i].q, 0.0f)) << i;
        EXPECT_TRUE(Near4(p.r.local->m_X[i].t, local[i].t, 0.0f)) << i;
        EXPECT_TRUE(Near4(p.r.global->m_X[i].t, global[i].t, 0.0f)) << i;
    }
}

TEST(LookAtAndGoals, HandAndFootGoalsAreReachedAndTheHeadLooksAtTheTarget)
{
    RigPose p(LoadRig());
    HumanPose pose;
    // The pose is built first because the goals below are set relative to the current shoulder and
    // hip positions.
    p.Rebuild(pose);
    const Human& h = *p.r.human;
    // The offset is about 0.38 long, within the arm's reach, and forces the elbow to bend.
    const float4 handGoal = p.r.global->m_X[p.r.Node(kLeftUpperArm)].t + float4(-0.15f, -0.25f, 0.25f, 0.0f);
    pose.m_GoalArray[2].m_X.t = handGoal;
    pose.m_GoalArray[2].m_WeightT = 2.0f; // acts as 1
    // About 0.75 from the hip joint, so the leg can reach it as well.
    const float4 footGoal = p.r.global->m_X[p.r.Node(kRightUpperLeg)].t + float4(0.05f, -0.7f, 0.25f, 0.0f);
    pose.m_GoalArray[1].m_X.t = footGoal;
    pose.m_GoalArray[1].m_WeightT = 1.0f;
    const float4 lookAt(1.2f, 2.2f, 2.0f, 0.0f);
    pose.m_LookAtPosition = lookAt;
    pose.m_LookAtWeight = float4(0.0f, 0.0f, 1.0f, 0.0f);
    HumanSolveLookAtAndGoals(h, pose, *p.r.local, *p.r.global, *p.r.work);
    // The solver's local results are turned into globals again, so the distances below test the
    // pose a caller would go on to use.
    SkeletonPoseComputeGlobal(p.r.skeleton(), *p.r.local, *p.r.global);
    EXPECT_LT(Length3(p.r.global->m_X[p.r.Node(kLeftHand)].t - handGoal), 0.01f)
        << Length3(handGoal - p.r.global->m_X[p.r.Node(kLeftUpperArm)].t) << " hand "
        << p.r.global->m_X[p.r.Node(kLeftHand)].t.x << " " << p.r.global->m_X[p.r.Node(kLeftHand)].t.y << " "
        << p.r.global->m_X[p.r.Node(kLeftHand)].t.z << " goal " << handGoal.x << " " << handGoal.y << " " << handGoal.z;
    EXPECT_LT(Length3(p.r.global->m_X[p.r.Node(kRightFoot)].t - footGoal), 0.01f);
    // The head's look direction (its frame's -Y) points at the target.
    const int32_t head = p.r.Node(kHead);
    const float4 frame = SkeletonNodeApplyPostQ(h, head, p.r.global->m_X[head].q);
    const float4 look = QuatRotate(frame, float4(0.0f, -1.0f, 0.0f, 0.0f));
    const float4 toward = lookAt - p.r.global->m_X[head].t;
    // The look vector has unit length, so dividing by the other length gives the cosine; 0.99
    // allows about 8 degrees.
    EXPECT_GT(Dot3(look, toward) / Length3(toward), 0.99f);
}
} // namespace
