#pragma once
// The human blocks of the animator: Hand (finger bones to human skeleton
// nodes), Handle and Collider (transforms and shapes on body bones) and
// Human (its own skeleton and pose, the body bone mapping, hands, handles,
// colliders, masses and the humanoid settings). Relocatable blocks with
// their storage in the owner's blob allocator; plain records, used by one
// thread at a time.

#include "Runtime/Animator/AnimatorMath.h"
#include "Runtime/Animator/Skeleton.h"
#include "Runtime/Serialization/Transfer/OffsetPtr.h"
#include "Runtime/Serialization/Transfer/StaticArray.h"

#include <cstddef>
#include <cstdint>

namespace animator
{

inline constexpr size_t kHumanBoneCount = 24;
inline constexpr size_t kHandBoneCount = 15;

struct Hand
{
    Hand();

    StaticArray<int32_t, kHandBoneCount> m_HandBoneIndex;

    static const char* GetTypeString() { return "Hand"; }
    static bool MightContainPPtr() { return false; }
    template <class TransferFunction> void Transfer(TransferFunction& transfer);
};

struct Handle
{
    xform m_X;
    uint32_t m_ParentHumanIndex = 0xFFFFFFFFu;
    uint32_t m_ID = 0xFFFFFFFFu;

    static const char* GetTypeString() { return "Handle"; }
    static bool MightContainPPtr() { return false; }
    template <class TransferFunction> void Transfer(TransferFunction& transfer);
};

struct Collider
{
    xform m_X;
    uint32_t m_Type = 1;
    uint32_t m_XMotionType = 0;
    uint32_t m_YMotionType = 0;
    uint32_t m_ZMotionType = 0;
    float m_MinLimitX = 0.0f;
    float m_MaxLimitX = 0.0f;
    float m_MaxLimitY = 0.0f;
    float m_MaxLimitZ = 0.0f;

    static const char* GetTypeString() { return "Collider"; }
    static bool MightContainPPtr() { return false; }
    template <class TransferFunction> void Transfer(TransferFunction& transfer);
};

// A default human: identity root, no skeleton, pose or hands, no handles or
// colliders, every bone unmapped, the default masses (summing to 1) and the
// default twist and stretch settings.
struct Human
{
    Human();

    xform m_RootX;
    OffsetPtr<Skeleton> m_Skeleton;
    OffsetPtr<SkeletonPose> m_SkeletonPose;
    OffsetPtr<Hand> m_LeftHand;
    OffsetPtr<Hand> m_RightHand;
    uint32_t m_HandlesCount = 0;
    OffsetPtr<Handle> m_Handles;
    uint32_t m_ColliderCount = 0;
    OffsetPtr<Collider> m_ColliderArray;
    StaticArray<int32_t, kHumanBoneCount> m_HumanBoneIndex;
    StaticArray<float, kHumanBoneCount> m_HumanBoneMass;
    StaticArray<int32_t, kHumanBoneCount> m_ColliderIndex;
    float m_Scale = 1.0f;
    float m_ArmTwist = 0.5f;
    float m_ForeArmTwist = 0.5f;
    float m_UpperLegTwist = 0.5f;
    float m_LegTwist = 0.5f;
    float m_ArmStretch = 0.05f;
    float m_LegStretch = 0.05f;
    float m_FeetSpacing = 0.0f;
    bool m_HasLeftHand = false;
    bool m_HasRightHand = false;
    bool m_HasTDoF = false;

    static const char* GetTypeString() { return "Human"; }
    static bool MightContainPPtr() { return false; }
    template <class TransferFunction> void Transfer(TransferFunction& transfer);
};

static_assert(sizeof(Hand) == 60 && alignof(Hand) == 4);
static_assert(sizeof(Handle) == 64 && alignof(Handle) == 16);
static_assert(offsetof(Handle, m_ParentHumanIndex) == 48 && offsetof(Handle, m_ID) == 52);
static_assert(sizeof(Collider) == 80 && alignof(Collider) == 16);
static_assert(offsetof(Collider, m_Type) == 48 && offsetof(Collider, m_ZMotionType) == 60 &&
              offsetof(Collider, m_MinLimitX) == 64 && offsetof(Collider, m_MaxLimitZ) == 76);
static_assert(sizeof(Human) == 448 && alignof(Human) == 16);
static_assert(offsetof(Human, m_Skeleton) == 48 && offsetof(Human, m_SkeletonPose) == 56 &&
              offsetof(Human, m_LeftHand) == 64 && offsetof(Human, m_RightHand) == 72 &&
              offsetof(Human, m_HandlesCount) == 80 && offsetof(Human, m_Handles) == 88 &&
              offsetof(Human, m_ColliderCount) == 96 && offsetof(Human, m_ColliderArray) == 104 &&
              offsetof(Human, m_HumanBoneIndex) == 112 && offsetof(Human, m_HumanBoneMass) == 208 &&
              offsetof(Human, m_ColliderIndex) == 304 && offsetof(Human, m_Scale) == 400 &&
              offsetof(Human, m_FeetSpacing) == 428 && offsetof(Human, m_HasLeftHand) == 432 &&
              offsetof(Human, m_HasRightHand) == 433 && offsetof(Human, m_HasTDoF) == 434);
} // namespace animator
