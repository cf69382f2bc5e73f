#pragma once
// AvatarConstant: the whole constant data of an avatar (its skeleton and
// poses, node name identifiers, the optional human with the node mappings
// both ways, and the root-motion bone with its own skeleton, pose and node
// mapping), one relocatable block in the owner's blob allocator. Stored as
// version 3; the tolerant reader accepts the old names "m_Skeleton" and
// "m_SkeletonPose" and upgrades versions 1 and 2. Plain record, used by one
// thread at a time.

#include "Runtime/Animator/AnimatorMath.h"
#include "Runtime/Animator/Human.h"
#include "Runtime/Animator/Skeleton.h"
#include "Runtime/Core/Utilities/QueltStr.h"
#include "Runtime/Serialization/Transfer/OffsetPtr.h"

#include <cstddef>
#include <cstdint>

class AnimationAllocator;

namespace animator
{

struct AvatarConstant
{
    OffsetPtr<Skeleton> m_AvatarSkeleton;
    OffsetPtr<SkeletonPose> m_AvatarSkeletonPose;
    OffsetPtr<SkeletonPose> m_DefaultPose;
    uint32_t m_SkeletonNameIDCount = 0;
    OffsetPtr<uint32_t> m_SkeletonNameIDArray;
    // Null for a generic avatar.
    OffsetPtr<Human> m_Human;
    uint32_t m_HumanSkeletonIndexCount = 0;
    OffsetPtr<int32_t> m_HumanSkeletonIndexArray;
    uint32_t m_HumanSkeletonReverseIndexCount = 0;
    OffsetPtr<int32_t> m_HumanSkeletonReverseIndexArray;
    int32_t m_RootMotionBoneIndex = -1;
    xform m_RootMotionBoneX;
    OffsetPtr<Skeleton> m_RootMotionSkeleton;
    OffsetPtr<SkeletonPose> m_RootMotionSkeletonPose;
    uint32_t m_RootMotionSkeletonIndexCount = 0;
    OffsetPtr<int32_t> m_RootMotionSkeletonIndexArray;

    static const char* GetTypeString() { return "AvatarConstant"; }
    static bool MightContainPPtr() { return false; }
    template <class TransferFunction> void Transfer(TransferFunction& transfer);
};

static_assert(sizeof(AvatarConstant) == 176 && alignof(AvatarConstant) == 16);
static_assert(offsetof(AvatarConstant, m_AvatarSkeletonPose) == 8 && offsetof(AvatarConstant, m_DefaultPose) == 16 &&
              offsetof(AvatarConstant, m_SkeletonNameIDCount) == 24 &&
              offsetof(AvatarConstant, m_SkeletonNameIDArray) == 32 && offsetof(AvatarConstant, m_Human) == 40 &&
              offsetof(AvatarConstant, m_HumanSkeletonIndexCount) == 48 &&
              offsetof(AvatarConstant, m_HumanSkeletonIndexArray) == 56 &&
              offsetof(AvatarConstant, m_HumanSkeletonReverseIndexCount) == 64 &&
              offsetof(AvatarConstant, m_HumanSkeletonReverseIndexArray) == 72 &&
              offsetof(AvatarConstant, m_RootMotionBoneIndex) == 80 &&
              offsetof(AvatarConstant, m_RootMotionBoneX) == 96 &&
              offsetof(AvatarConstant, m_RootMotionSkeleton) == 144 &&
              offsetof(AvatarConstant, m_RootMotionSkeletonPose) == 152 &&
              offsetof(AvatarConstant, m_RootMotionSkeletonIndexCount) == 160 &&
              offsetof(AvatarConstant, m_RootMotionSkeletonIndexArray) == 168);

// The renames of the stored avatar constant (and of the controller
// constant, registered with them), made once at start-up.
void RegisterAvatarConstantRenames();

// The tolerant reader's upgrades of older stored versions, run after all
// fields were read: version 1 or lower with a root-motion bone gets its
// root-motion skeleton, pose and mapping from the avatar skeleton; version 2
// or lower with a human gets the reverse node mapping. False when the
// allocator has no room.
bool UpgradeAvatarConstant(AvatarConstant& constant, int storedVersion, AnimationAllocator& allocator);

// Checks every count against its storage and every index against what it
// indexes (parents before children, node 0 a root, axes, human bones, hand
// bones, colliders and the node mappings). Empty when the constant can be
// evaluated; otherwise what is wrong.
QueltStr ValidateAvatarConstant(const AvatarConstant& constant);
} // namespace animator
