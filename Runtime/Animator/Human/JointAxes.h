#pragma once
// Node-level operations around a joint's Axes: building them from a
// reference pose, reading and writing a node's rotation in muscle space,
// re-aligning a bone's axis, and the limb solvers of the humanoid IK (limb
// stretch, swivel toward a hint, the two-bone solver) with the twist
// distribution over the eight limb segments. Plain functions; callers pass
// valid node indexes. Any thread, one pose at a time.

#include "Runtime/Animator/Human.h"
#include "Runtime/Animator/Math/XFormMath.h"

namespace animator
{
struct AxesDefault;

// Fills the node's axes (a node without axes is left alone); child -1 for
// none; side 0 mirrors the definition (the right hand's fingers).
void SetupAxes(Skeleton& skeleton, const SkeletonPose& globalPose, const AxesDefault& definition, int32_t node,
               int32_t child, int32_t side, float scale);

float4 SkeletonGetMuscleRotation(const Skeleton& skeleton, const SkeletonPose& localPose, int32_t node);
void SkeletonSetMuscleRotation(const Skeleton& skeleton, SkeletonPose& localPose, const float4& muscle, int32_t node);

// The rotation turned so the node's bone axis points where the reference's does.
float4 SkeletonAlignBoneAxis(const Skeleton& skeleton, const float4& reference, const float4& rotation, int32_t node);
void SkeletonPoseAlignBoneAxis(const Skeleton& skeleton, const SkeletonPose& reference, SkeletonPose& pose,
                               int32_t node);

void LimbStretch(int32_t top, int32_t middle, int32_t end, const float4& goal, const float4& stretch,
                 SkeletonPose& localPose, const SkeletonPose& globalPose);
void LimbSwivelToHint(const Skeleton& skeleton, int32_t top, int32_t middle, int32_t end, const float4& hint,
                      float weight, SkeletonPose& localPose, SkeletonPose& globalPose, float threshold);
void TwoBoneIK(const Skeleton& skeleton, int32_t top, int32_t middle, int32_t end, const float4& goal, float weight,
               SkeletonPose& localPose, SkeletonPose& globalPose);
void HumanTwistLimbs(const Human& human, SkeletonPose& localPose, SkeletonPose& workPose);

// (1 - w)^4 as the solver computes it, with the fast base-2 logarithm and
// exponent.
float TwoBoneIKFastPow4(float x);
} // namespace animator
