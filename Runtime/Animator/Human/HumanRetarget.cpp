/*
 * Turns a skeleton's local pose into muscles, a body root and four goals. Limb bones are first
 * reduced to what their muscles can express, then the muscles are read and the skeleton is rebuilt
 * from them to place the root. g holds the measured global pose used as the target; g2 and l2 are
 * the global and local poses being reworked, and a step that changes one must refresh the other
 * before it is read.
 */
#include "Runtime/Animator/Human/HumanRetarget.h"

#include "Runtime/Animator/Human/HumanSetup.h"
#include "Runtime/Animator/Human/HumanSkeletonPose.h"
#include "Runtime/Animator/Human/HumanTwist.h"
#include "Runtime/Animator/Human/JointAxes.h"
#include "Runtime/Animator/SkeletonOperations.h"

namespace animator
{
using namespace HumanTrait;

// An unmapped bone leaves its muscles as they were. Rotation on an axis without a muscle is
// dropped here, so it has to be moved to other bones beforehand.
void HumanBoneGetMuscles(const Human& h, const SkeletonPose& l, HumanPose& pose, int32_t bone)
{
    const int32_t node = h.m_HumanBoneIndex[bone];
    if (node < 0)
        return;
    const float4 m = SkeletonGetMuscleRotation(*h.m_Skeleton, l, node);
    const float v[3] = {m.x, m.y, m.z};
    for (int32_t axis = 0; axis < 3; ++axis)
    {
        const int32_t muscle = HumanMuscleFromBone(bone, axis);
        if (muscle >= 0)
            pose.m_DoFArray[muscle] = v[axis];
    }
}

void HumanGetMuscles(const Human& h, const SkeletonPose& l, HumanPose& pose)
{
    for (int32_t bone = 1; bone < kBodyBoneCount; ++bone)
        HumanBoneGetMuscles(h, l, pose, bone);
    if (h.m_HasLeftHand && h.m_LeftHand.Get())
        HandReadMuscles(*h.m_LeftHand, *h.m_Skeleton, l, pose.m_LeftHandPose.m_DoFArray.m_Data);
    if (h.m_HasRightHand && h.m_RightHand.Get())
        HandReadMuscles(*h.m_RightHand, *h.m_Skeleton, l, pose.m_RightHandPose.m_DoFArray.m_Data);
}

// Writing the muscles straight back leaves the bone with what they can express; it is then aligned
// against g and the locals follow. topBone must be the bone itself or an ancestor, and if either
// is unmapped nothing happens.
void HumanBoneMuscleStep(const Human& h, const SkeletonPose& g, HumanPose& pose, SkeletonPose& g2, SkeletonPose& l2,
                         int32_t bone, int32_t topBone)
{
    const int32_t n = h.m_HumanBoneIndex[bone];
    const int32_t t = h.m_HumanBoneIndex[topBone];
    if (n < 0 || t < 0)
        return;
    const Skeleton& s = *h.m_Skeleton;
    HumanBoneGetMuscles(h, l2, pose, bone);
    HumanApplyBoneMuscles(h, pose, l2, bone);
    SkeletonPoseComputeGlobalRotationChain(s, l2, g2, n, t);
    SkeletonPoseAlignBoneAxis(s, g, g2, n);
    SkeletonPoseComputeLocalRotationChain(s, g2, l2, n, t);
}

void HumanRetargetFrom(const Human& h, const SkeletonPose& l, HumanPose& pose, SkeletonPose& g, SkeletonPose& g2,
                       SkeletonPose& l2, SkeletonPose& x, HumanPose* second)
{
    const Skeleton& s = *h.m_Skeleton;
    const SkeletonPose& reference = *h.m_SkeletonPose;
    auto node = [&](int32_t bone) { return h.m_HumanBoneIndex[bone]; };
    auto mapped = [&](int32_t bone) { return node(bone) >= 0; };

    SkeletonPoseComputeGlobal(s, l, g);
    SkeletonPoseCopy(g, g2);
    SkeletonPoseCopy(l, l2);
    // Nodes without axes take the reference rotation under their parent, whose index must be lower
    // so that its result is ready. A child with axes keeps its global rotation, so the turn
    // removed here reappears in the child's local one.
    for (uint32_t i = 1; i < s.m_Count; ++i)
        if (s.m_Node[i].m_AxesId == -1)
        {
            const int32_t parent = s.m_Node[i].m_ParentId;
            const float4 pq = parent >= 0 ? g2.m_X[parent].q : QuatIdentity();
            g2.m_X[i].q = NormalizeQuaternionFast(QuatMul(pq, reference.m_X[i].q));
        }
    SkeletonPoseComputeLocalRotations(s, g2, l2);

    if (h.m_HasTDoF && mapped(kHips))
    {
        l2.m_X[0] = XFormIdentity();
        l2.m_X[node(kHips)] = g.m_X[node(kHips)];
        // When second is given, just the translations are copied from it, so anything else written
        // there stays out of pose.
        HumanComputeTDoF(h, g, nullptr, second ? *second : pose, l2, g2);
        if (second)
            for (int32_t i = 0; i < kHumanTDoFCount; ++i)
                pose.m_TDoFArray[i] = second->m_TDoFArray[i];
    }

    if (mapped(kLeftShoulder))
        HumanBoneMuscleStep(h, g, pose, g2, l2, kLeftShoulder, kLeftShoulder);
    if (mapped(kRightShoulder))
        HumanBoneMuscleStep(h, g, pose, g2, l2, kRightShoulder, kRightShoulder);
    // An unmapped shoulder as top would make the step return at once, so the arm then tops its own
    // chain. Parents go before children, which inherit their changes.
    HumanBoneMuscleStep(h, g, pose, g2, l2, kLeftUpperArm, mapped(kLeftShoulder) ? kLeftShoulder : kLeftUpperArm);
    HumanBoneMuscleStep(h, g, pose, g2, l2, kRightUpperArm, mapped(kRightShoulder) ? kRightShoulder : kRightUpperArm);
    HumanBoneMuscleStep(h, g, pose, g2, l2, kLeftUpperLeg, kLeftUpperLeg);
    HumanBoneMuscleStep(h, g, pose, g2, l2, kRightUpperLeg, kRightUpperLeg);
    HumanBoneMuscleStep(h, g, pose, g2, l2, kLeftLowerArm, kLeftUpperArm);
    HumanBoneMuscleStep(h, g, pose, g2, l2, kRightLowerArm, kRightUpperArm);
    HumanBoneMuscleStep(h, g, pose, g2, l2, kLeftLowerLeg, kLeftUpperLeg);
    HumanBoneMuscleStep(h, g, pose, g2, l2, kRightLowerLeg, kRightUpperLeg);

    HumanSwingTransfer(h, l2, x, kLeftUpperArm, kLeftLowerArm, 0.1f, 10);
    HumanSwingTransfer(h, l2, x, kRightUpperArm, kRightLowerArm, 0.1f, 10);
    HumanSwingTransfer(h, l2, x, kLeftUpperLeg, kLeftLowerLeg, 0.1f, 10);
    HumanSwingTransfer(h, l2, x, kRightUpperLeg, kRightLowerLeg, 0.1f, 10);

    HumanGetMuscles(h, l2, pose);
    HumanApplyMuscles(h, pose, l2);
    SkeletonPoseComputeGlobal(s, l2, g2);

    static const int32_t kAlignPairs[4][2] = {{kLeftFoot, kLeftUpperLeg},
                                              {kRightFoot, kRightUpperLeg},
                                              {kLeftHand, kLeftUpperArm},
                                              {kRightHand, kRightUpperArm}};
    for (const auto& pair : kAlignPairs)
        HumanAlignBone(h, g, g2, l2, pair[0], pair[1]);

    // Ends and head take the measured global rotation outright. This must precede the twist
    // transfers, which work on the locals it produces.
    for (int32_t bone :
         {int32_t(kLeftHand), int32_t(kRightHand), int32_t(kLeftFoot), int32_t(kRightFoot), int32_t(kHead)})
    {
        const int32_t n = node(bone);
        if (n < 0)
            continue;
        g2.m_X[n].q = g.m_X[n].q;
        SkeletonPoseComputeLocalRotationChain(s, g2, l2, n, n);
    }

    HumanTwistTransfer(h, l2, x, kLeftLowerArm, kLeftHand, 0.1f, 5);
    HumanTwistTransfer(h, l2, x, kRightLowerArm, kRightHand, 0.1f, 5);
    HumanTwistTransfer(h, l2, x, kLeftLowerLeg, kLeftFoot, 0.1f, 5);
    HumanTwistTransfer(h, l2, x, kRightLowerLeg, kRightFoot, 0.1f, 5);

    HumanGetMuscles(h, l2, pose);

    // Starting from the reference drops leftovers of the steps above.
    SkeletonPoseCopy(reference, l2);
    HumanApplyMuscles(h, pose, l2);
    SkeletonPoseComputeGlobal(s, l2, g2);

    const int32_t hips = node(kHips);
    if (hips >= 0)
    {
        const xform b = HumanComputeBodyX(h, g2);
        // The body's offset from the rebuilt hips is carried to the measured ones: unrotated, with
        // rebuilt hips at 1.0, body at 1.1 and measured hips at 0.9, the root lands at 1.0.
        pose.m_RootX = XFormMul(g.m_X[hips], XFormInvMul(g2.m_X[hips], b));
        pose.m_RootX.s = float4(1.0f, 1.0f, 1.0f, 1.0f);
    }

    static const int32_t kGoalEnds[4] = {kLeftFoot, kRightFoot, kLeftHand, kRightHand};
    const float inverseScale = 1.0f / h.m_Scale;
    for (int32_t k = 0; k < kHumanGoalCount; ++k)
    {
        const int32_t e = node(kGoalEnds[k]);
        if (e < 0)
            continue;
        xform goal;
        goal.t = g.m_X[e].t;
        const int32_t axesId = s.m_Node[e].m_AxesId;
        const Axes* axes = axesId >= 0 ? &s.m_AxesArray[axesId] : nullptr;
        goal.q = axes ? NormalizeQuaternionFast(QuatMul(g.m_X[e].q, axes->m_PostQ)) : g.m_X[e].q;
        goal.s = float4(1.0f, 1.0f, 1.0f, 1.0f);
        if (k < 2 && axes)
            goal.t = goal.t + QuatRotate(goal.q, float4(axes->m_Length, 0.0f, 0.0f, 0.0f));
        goal = XFormInvMulNoScale(pose.m_RootX, goal);
        goal.t = goal.t * inverseScale;
        pose.m_GoalArray[k].m_X = goal;
    }
    // Scaled last because the goals are taken relative to the unscaled root. With scale 0.5, root
    // at 1.0 and foot at 0.1, the goal is -0.9 × 2 = -1.8; scaling the root first would give -3.8.
    pose.m_RootX.t = pose.m_RootX.t * inverseScale;
}
} // namespace animator
