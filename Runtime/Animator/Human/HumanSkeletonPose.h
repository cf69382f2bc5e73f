#pragma once
// Conversion between a HumanPose (muscles, goals, root, translations) and
// local and global poses of the human's skeleton: muscles into the mapped
// nodes' rotations and back, the folding of unmapped bones' muscles, the
// translation degrees of freedom both ways, the bone alignment used when a
// pose is measured, and the whole pose-to-skeleton conversion. Plain
// functions; any thread, one pose at a time.

#include "Runtime/Animator/Human.h"
#include "Runtime/Animator/Human/HumanPose.h"

namespace animator
{
void HumanApplyBoneMuscles(const Human& human, const HumanPose& pose, SkeletonPose& localPose, int32_t bodyBone);
void HumanApplyMuscles(const Human& human, const HumanPose& pose, SkeletonPose& localPose);
void HandApplyMuscles(const Hand& hand, const Skeleton& skeleton, const float* handMuscles, SkeletonPose& localPose);
void HandReadMuscles(const Hand& hand, const Skeleton& skeleton, const SkeletonPose& localPose, float* handMuscles);
void HumanFoldMissingMuscles(const Human& human, HumanPose& pose);
void HumanAlignBone(const Human& human, const SkeletonPose& target, SkeletonPose& globalPose, SkeletonPose& localPose,
                    int32_t endBone, int32_t topBone);
// referenceOffsets: 7 offsets or null.
void HumanComputeTDoF(const Human& human, const SkeletonPose& sourceGlobal, const float4* referenceOffsets,
                      HumanPose& pose, SkeletonPose& localPose, SkeletonPose& globalPose);
void HumanApplyTDoF(const Human& human, const HumanPose& pose, SkeletonPose& localPose, SkeletonPose& globalPose);
// second: null for none. work receives the placed pose.
void HumanPoseToSkeletonPose(const Human& human, const HumanPose& pose, const HumanPose* second, const xform& placement,
                             HumanPose& work, SkeletonPose& localPose, SkeletonPose& globalPose);
} // namespace animator
