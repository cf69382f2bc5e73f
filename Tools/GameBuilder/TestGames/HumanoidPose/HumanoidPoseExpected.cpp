// Prints the left hand's world position that the T-pose rig takes for the
// humanoid pose game's pose (body at (0.1, 1, 0.2), four muscles), worked
// out directly with the pose-to-skeleton conversion and the twist sharing:
// "x y z" with nine significant digits.
#include "Runtime/Animator/Human/HumanRigForTests.h"
#include "Runtime/Animator/Human/HumanSkeletonPose.h"
#include "Runtime/Animator/Human/JointAxes.h"
#include "Runtime/Animator/Human/HumanTables.h"

#include <cstdio>

int main()
{
    using namespace animator;
    using namespace HumanRigTesting;
    RigHuman r;
    BuildRigHuman(r, LoadRig());
    if (!r.setupOk)
        return 1;
    const Human& h = *r.human;
    HumanPose pose;
    pose.m_RootX.t = float4(0.1f, 1.0f, 0.2f, 0.0f);
    pose.m_DoFArray[HumanMuscleFromBone(7, 2)] = 0.3f;
    pose.m_DoFArray[HumanMuscleFromBone(13, 2)] = -0.4f;
    pose.m_DoFArray[HumanMuscleFromBone(13, 1)] = 0.25f;
    pose.m_DoFArray[HumanMuscleFromBone(15, 2)] = 0.5f;
    HumanPose work;
    HumanPoseToSkeletonPose(h, pose, nullptr, XFormIdentity(), work, *r.local, *r.global);
    HumanTwistLimbs(h, *r.local, *r.work);
    SkeletonPoseComputeGlobal(r.skeleton(), *r.local, *r.global);
    const float4 hand = r.global->m_X[h.m_HumanBoneIndex[HumanTrait::kLeftHand]].t;
    std::printf("%.9g %.9g %.9g\n", double(hand.x), double(hand.y), double(hand.z));
    return 0;
}
