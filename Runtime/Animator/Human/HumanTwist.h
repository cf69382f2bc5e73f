#pragma once
// Moving rotation between the two bones of a limb segment while the child
// keeps its orientation: the child's swing about Y or twist about X goes to
// the parent (when a pose is measured), or part of the parent's twist goes
// to the child (when a pose is written). Bones are body bone indexes; L is
// the human skeleton's local pose, X a work pose of the same skeleton.
// Plain functions; any thread, one pose at a time.

#include "Runtime/Animator/Human.h"

namespace animator
{
void HumanSwingTransfer(const Human& human, SkeletonPose& localPose, SkeletonPose& workPose, int32_t parentBone,
                        int32_t childBone, float thresholdDegrees, int32_t iterationLimit);
void HumanTwistTransfer(const Human& human, SkeletonPose& localPose, SkeletonPose& workPose, int32_t parentBone,
                        int32_t childBone, float thresholdDegrees, int32_t iterationLimit);
void HumanTwistShare(const Human& human, SkeletonPose& localPose, SkeletonPose& workPose, int32_t parentBone,
                     int32_t childBone, float twistFactor);

// A node's local rotation in its axes space as twist and swing tangents
// (x, the swing about Y, the swing about Z).
struct HumanTwistDecomposition
{
    float x, y, z;
    float sy, sz;
    float TwistDegrees() const;
    float SwingYDegrees() const;
};
HumanTwistDecomposition HumanTwistDecompose(const Axes& axes, const float4& q);
} // namespace animator
