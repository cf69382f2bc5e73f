#pragma once
// The skeleton blocks of the animator: Node (parent and axes index), Limit
// and Axes (a joint's frame and range), Skeleton (the nodes, their
// identifiers and axes; every parent before its children, node 0 a root)
// and SkeletonPose (one xform per node). Relocatable blocks: counted arrays
// are a count and an OffsetPtr, the storage comes from the owner's blob
// allocator. Plain records, used by one thread at a time.

#include "Runtime/Animator/AnimatorMath.h"
#include "Runtime/Serialization/Transfer/OffsetPtr.h"

#include <cstddef>
#include <cstdint>

class AnimationAllocator;

namespace animator
{

struct Node
{
    int32_t m_ParentId = -1;
    int32_t m_AxesId = -1;

    static const char* GetTypeString() { return "Node"; }
    static bool MightContainPPtr() { return false; }
    template <class TransferFunction> void Transfer(TransferFunction& transfer);
};

struct Limit
{
    // The default range is empty: the minimum above the maximum.
    float4 m_Min{1.0f, 1.0f, 1.0f, 1.0f};
    float4 m_Max{-1.0f, -1.0f, -1.0f, -1.0f};

    static const char* GetTypeString() { return "Limit"; }
    static bool MightContainPPtr() { return false; }
    template <class TransferFunction> void Transfer(TransferFunction& transfer);
};

struct Axes
{
    float4 m_PreQ{0.0f, 0.0f, 0.0f, 1.0f};
    float4 m_PostQ{0.0f, 0.0f, 0.0f, 1.0f};
    float4 m_Sgn{1.0f, 1.0f, 1.0f, 1.0f};
    Limit m_Limit;
    float m_Length = 1.0f;
    uint32_t m_Type = 3;

    static const char* GetTypeString() { return "Axes"; }
    static bool MightContainPPtr() { return false; }
    template <class TransferFunction> void Transfer(TransferFunction& transfer);
};

struct Skeleton
{
    // The length of both m_Node and m_ID.
    uint32_t m_Count = 0;
    OffsetPtr<Node> m_Node;
    OffsetPtr<uint32_t> m_ID;
    uint32_t m_AxesCount = 0;
    OffsetPtr<Axes> m_AxesArray;

    static const char* GetTypeString() { return "Skeleton"; }
    static bool MightContainPPtr() { return false; }
    template <class TransferFunction> void Transfer(TransferFunction& transfer);
};

struct SkeletonPose
{
    uint32_t m_Count = 0;
    OffsetPtr<xform> m_X;

    static const char* GetTypeString() { return "SkeletonPose"; }
    static bool MightContainPPtr() { return false; }
    template <class TransferFunction> void Transfer(TransferFunction& transfer);
};

static_assert(sizeof(Node) == 8 && alignof(Node) == 4);
static_assert(sizeof(Limit) == 32 && alignof(Limit) == 16);
static_assert(offsetof(Limit, m_Max) == 16);
static_assert(sizeof(Axes) == 96 && alignof(Axes) == 16);
static_assert(offsetof(Axes, m_PostQ) == 16 && offsetof(Axes, m_Sgn) == 32 && offsetof(Axes, m_Limit) == 48 &&
              offsetof(Axes, m_Length) == 80 && offsetof(Axes, m_Type) == 84);
static_assert(sizeof(Skeleton) == 40 && alignof(Skeleton) == 8);
static_assert(offsetof(Skeleton, m_Node) == 8 && offsetof(Skeleton, m_ID) == 16 &&
              offsetof(Skeleton, m_AxesCount) == 24 && offsetof(Skeleton, m_AxesArray) == 32);
static_assert(sizeof(SkeletonPose) == 16 && alignof(SkeletonPose) == 8 && offsetof(SkeletonPose, m_X) == 8);

// A skeleton of nodeCount default nodes, zero identifiers and axesCount
// default axes; null when the allocator has no room.
Skeleton* CreateSkeleton(uint32_t nodeCount, uint32_t axesCount, AnimationAllocator& allocator);
// A pose of count identity transforms; null when the allocator has no room.
SkeletonPose* CreateSkeletonPose(uint32_t count, AnimationAllocator& allocator);
// The index of the first node whose identifier is id; -1 when none.
int32_t FindSkeletonNode(const Skeleton& skeleton, uint32_t id);
} // namespace animator
