#pragma once
// Rotations of the animator: quaternion to Euler angles in six orders, the
// muscle <-> rotation conversions through a joint's Axes, rotations from
// axis frames and the limb solver's rotation steps. Pure functions, any
// thread.

#include "Runtime/Animator/Math/Float4Math.h"
#include "Runtime/Animator/Skeleton.h"

namespace animator
{
struct Human;

// Euler angles of q (not normalised first) in rotation order 0 to 5; w 0.
float4 QuatToEuler(const float4& q, int order = 0);

// Muscle values (-1 .. 1) to angles and back, lane by lane (x, y, z).
float4 LimitUnproject(const float4& muscle, const Limit& limit);
float4 LimitProject(const float4& angle, const Limit& limit);

// normalize(conj(pre) ⊗ q ⊗ post) and normalize(pre ⊗ q ⊗ conj(post)).
float4 AxesProjectRotation(const Axes& axes, const float4& q);
float4 AxesUnprojectRotation(const Axes& axes, const float4& q);

float4 RotationToMuscle(const Axes& axes, const float4& q);
float4 MuscleToRotation(const Axes& axes, const float4& muscle);

// The rotation whose matrix has the columns x, y, z.
float4 QuatFromAxes(const float4& x, const float4& y, const float4& z);

// normalize(rotation ⊗ post) and normalize(rotation ⊗ conj(post)) with the
// post-rotation of the node's axes; the node has axes.
float4 SkeletonNodeApplyPostQ(const Human& human, int32_t node, const float4& rotation);
float4 SkeletonNodeRemovePostQ(const Human& human, int32_t node, const float4& rotation);

// The rotation turning c (moved by a and the length factor) toward b, about
// base's origin, its axis lanes weighted by w.
float4 RotationTowardTarget(const xform& base, const float4& c, const float4& a, const float4& k, const float4& b,
                            const float4& w);
// v with its angle limited to maxAngle; unchanged when smaller.
float4 LimitRotationAngle(const float4& v, float maxAngle);
} // namespace animator
