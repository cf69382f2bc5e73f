#pragma once
// The look-at and the four limb goals of a HumanPose applied to the human
// skeleton's local (L) and global (G) poses after the muscles were turned
// into rotations; X is a work pose. Changes only the skeleton poses. Plain
// functions; any thread, one pose at a time.

#include "Runtime/Animator/Human.h"
#include "Runtime/Animator/Human/HumanPose.h"

namespace animator
{
void HumanSolveLookAtAndGoals(const Human& human, const HumanPose& pose, SkeletonPose& localPose,
                              SkeletonPose& globalPose, SkeletonPose& workPose);
void HumanSetGoalRotation(const Human& human, const float4& rotation, int32_t goal, SkeletonPose& localPose,
                          SkeletonPose& globalPose, SkeletonPose& workPose);
} // namespace animator
