#pragma once
// Measuring a human skeleton's local pose as a HumanPose: muscles of every
// body and finger bone (rotations outside a bone's muscles moved into its
// neighbours first), the body root from the pose rebuilt from the muscles,
// and the four goals. The caller supplies every work pose; nothing
// allocates. Any thread, one pose at a time.

#include "Runtime/Animator/Human.h"
#include "Runtime/Animator/Human/HumanPose.h"

namespace animator
{
void HumanBoneGetMuscles(const Human& human, const SkeletonPose& localPose, HumanPose& pose, int32_t bodyBone);
void HumanGetMuscles(const Human& human, const SkeletonPose& localPose, HumanPose& pose);
void HumanBoneMuscleStep(const Human& human, const SkeletonPose& g, HumanPose& pose, SkeletonPose& g2, SkeletonPose& l2,
                         int32_t bodyBone, int32_t topBone);
// second: null for none.
void HumanRetargetFrom(const Human& human, const SkeletonPose& localPose, HumanPose& pose, SkeletonPose& g,
                       SkeletonPose& g2, SkeletonPose& l2, SkeletonPose& x, HumanPose* second);
} // namespace animator
