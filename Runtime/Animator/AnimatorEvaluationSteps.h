#pragma once
// The numeric steps of an animator's evaluation that do not need the
// component: the root motion results from the root-motion block, the target
// matching window, progress and correction, and the local transform of an
// exposed transform from world matrices. Plain values, any thread.

#include "Runtime/Animator/AnimatorMath.h"

#include <cstdint>

namespace animator
{
struct AnimatorRootMotionResults
{
    float4 deltaPosition{0.0f, 0.0f, 0.0f, 0.0f};
    float4 deltaRotation{0.0f, 0.0f, 0.0f, 1.0f};
    float4 velocity{0.0f, 0.0f, 0.0f, 0.0f};
    float4 angularVelocity{0.0f, 0.0f, 0.0f, 0.0f};
};

// rootRotation normalized, rootScale the root's scale, humanScale 1 for a
// generic avatar; step t, linear velocity v, angular velocity w (a rotation
// vector per second) of the root-motion block.
AnimatorRootMotionResults ComputeAnimatorRootMotionResults(const float4& rootRotation, const float4& rootScale,
                                                           float humanScale, float step, const float4& velocity,
                                                           const float4& angularVelocity);

// The match window in layer 0's normalized time, from its current time and
// the requested start and target fractions. False when the match is refused
// (a state that does not loop with the target before the start). The target
// handed to the avatar input is target + 1 when the start ends up after it.
bool ComputeAnimatorMatchWindow(float normalizedTime, float requestedStart, float requestedTarget, bool loops,
                                float& start, float& target);

// 0..1: how much of the remaining correction this step applies.
float ComputeAnimatorMatchProgress(float deltaTime, float stateLength, float currentTime, float targetTime,
                                   bool completeNow);

struct AnimatorMatchCorrectionInput
{
    xform predictedRoot;
    float4 matchPosition{0.0f, 0.0f, 0.0f, 0.0f};
    float4 matchRotation{0.0f, 0.0f, 0.0f, 1.0f};
    // The body part in the predicted root's space (human-scale units).
    float4 partPosition{0.0f, 0.0f, 0.0f, 0.0f};
    float4 partRotation{0.0f, 0.0f, 0.0f, 1.0f};
    float4 positionWeights{0.0f, 0.0f, 0.0f, 0.0f};
    float rotationWeight = 0.0f;
    float humanScale = 1.0f;
    float progress = 0.0f;
};
// The correction as a rigid transform (scale one).
xform ComputeAnimatorMatchCorrection(const AnimatorMatchCorrectionInput& input);
// The block's delta (t v, rotation of t w) composed with the correction,
// written back as velocities; both zero when the step is 0.
void ApplyAnimatorMatchCorrection(const xform& correction, float step, float4& velocity, float4& angularVelocity);

// A 4x4 column-major matrix (m[column * 4 + row]).
struct AnimatorMatrix
{
    float m[16];
};
AnimatorMatrix AnimatorMatrixFromXForm(const xform& x);
AnimatorMatrix AnimatorMatrixMultiply(const AnimatorMatrix& a, const AnimatorMatrix& b);
// The child's matrix relative to the parent's: the inverse of the parent's
// 3x3 part times the child (translation relative to the parent's); a
// parent determinant below 1e-6 gives identity.
AnimatorMatrix AnimatorRelativeMatrix(const AnimatorMatrix& parent, const AnimatorMatrix& child);
// Orthonormal basis by Gram-Schmidt (axes shorter than 1e-6 fall back to
// the unit axes), rotation from the basis, scale from the axis lengths.
xform DecomposeAnimatorMatrix(const AnimatorMatrix& matrix);

struct SkeletonMatrixArray;
// Frees a pose that Animator::GetGlobalSkeletonPose handed over as owned.
void FreeAnimatorGlobalSkeletonPose(const SkeletonMatrixArray* pose);
} // namespace animator
