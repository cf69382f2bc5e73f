#pragma once
// The per-animator records of an avatar's evaluation: the input the
// component fills each frame, the memory kept between frames, the output
// the evaluation writes and the scratch poses; and CreateAvatarConstant,
// which builds a constant in memory from its parts. Made and released
// through the caller's AnimationAllocator; used by the thread evaluating
// the animator.

#include "Runtime/Animator/AvatarConstant.h"
#include "Runtime/Animator/EvaluationMemory.h"
#include "Runtime/Animator/Evaluation/MotionOutput.h"
#include "Runtime/Animator/Evaluation/ValueArrayOperations.h"
#include "Runtime/Animator/SkeletonOperations.h"

class AnimationAllocator;

namespace animator
{

struct AvatarInput
{
    float m_DeltaTime = 0.0f;
    int32_t m_TargetIndex = -1;
    float m_TargetNormalizedTime = 1.0f;
    float m_FeetPivotActive = 1.0f;
    bool m_StabilizeFeet = false;
    bool m_LayersAffectMassCenter = false;
    bool m_LinearVelocityBlending = false;
    // Some state of the last controller update wants IK on the feet.
    bool m_IKOnFeet = false;
};

struct alignas(16) AvatarWorkspace
{
    SkeletonPose* m_HumanSkeletonPoseLocal = nullptr;
    SkeletonPose* m_HumanSkeletonPoseGlobal = nullptr;
    SkeletonPose* m_HumanSkeletonPoseTemp = nullptr;
    xform m_NewAvatarX;
    bool m_ComputeGoalHints = false;
    bool m_IKPass = false;
    bool m_OutputDirty = false;
};

struct AvatarOutput
{
    ValueArray* m_ValueArray = nullptr;
    ValueArrayMask* m_ValueArrayMask = nullptr;
    SkeletonPose* m_SkeletonPose = nullptr;
    SkeletonMatrixArray* m_SkeletonMatrixPose = nullptr;
    MotionOutput* m_MotionOutput = nullptr;
    HumanPose* m_HumanPoseBase = nullptr;
    HumanPose* m_HumanPose = nullptr;
};

// A human with at least one skeleton node.
bool AvatarHasHuman(const AvatarConstant& constant);

AvatarInput* CreateAvatarInput(const AvatarConstant& constant, AnimationAllocator& allocator);
AvatarMemory* CreateAvatarMemory(const AvatarConstant& constant, AnimationAllocator& allocator);
AvatarWorkspace* CreateAvatarWorkspace(const AvatarConstant& constant, AnimationAllocator& allocator);
void DestroyAvatarWorkspace(AvatarWorkspace* workspace, AnimationAllocator& allocator);
AvatarOutput* CreateAvatarOutput(const AvatarConstant& constant, bool skeletonPose, bool rootMotion,
                                 AnimationAllocator& allocator);
void DestroyAvatarOutput(AvatarOutput* output, AnimationAllocator& allocator);
AvatarConstant* CreateAvatarConstant(Skeleton* avatarSkeleton, SkeletonPose* avatarSkeletonPose,
                                     SkeletonPose* defaultPose, Human* human, Skeleton* rootMotionSkeleton,
                                     int32_t rootMotionBoneIndex, const xform& rootMotionBoneX,
                                     AnimationAllocator& allocator);
void DestroyAvatarConstant(AvatarConstant* constant, AnimationAllocator& allocator);
} // namespace animator
