#pragma once
// Run-time construction of a Human and its hands, the set-up that derives
// the human's root, scale and per-bone axes from a reference pose, and the
// body frame (mass centre and orientation) of a global pose. Poses here are
// global poses of the human's skeleton. Plain functions on the caller's
// records; any thread, one human at a time.

#include "Runtime/Animator/Human.h"
#include "Runtime/Animator/Math/XFormMath.h"

class AnimationAllocator;

namespace animator
{
struct AxesDefault;

// A default human over the given blocks (null stays null) with count
// default handles and colliders; null when the allocator has no room.
Human* CreateHuman(Skeleton* skeleton, SkeletonPose* pose, uint32_t handleCount, uint32_t colliderCount,
                   AnimationAllocator& allocator);
Hand* CreateHand(AnimationAllocator& allocator);
void HandInitialize(Hand& hand);

// Moves the mass of unmapped optional bones onto mapped ones.
void HumanAdjustMass(Human& human);
// Root transform, scale, local reference pose and body bone axes from the
// global reference pose. False (nothing built past the root) when the
// body's mass centre is not above y = 0: the scale would be 0 or negative.
bool HumanSetupAxes(Human& human, const SkeletonPose& globalPose);
void HandSetupAxes(const Hand& hand, const SkeletonPose& globalPose, Skeleton& skeleton, bool left);

float4 HumanBoneMassCenter(const Human& human, const SkeletonPose& globalPose, int32_t bodyBone);
float4 HumanComputeBodyRotation(const Human& human, const SkeletonPose& globalPose);
xform HumanComputeBodyX(const Human& human, const SkeletonPose& globalPose);
float4 HumanGoalHintPosition(const Human& human, const SkeletonPose& globalPose, int32_t goal);
float4 GetAxisConversionRotation(int32_t index);
} // namespace animator
