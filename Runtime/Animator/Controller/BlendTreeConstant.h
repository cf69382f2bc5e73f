#pragma once
// The blend trees of a controller's states: flat node arrays in which leaves
// name clips (by position in the controller's clip list) and inner nodes
// blend their children by one or two parameters or by one parameter per
// child; and the leaf table of old stored states. Relocatable blocks in the
// controller's blob allocator; a counted array is a u32 count followed by an
// OffsetPtr to its first element. Built or read by one thread, read-only
// afterwards.

#include "Runtime/Core/Math/Vector2f.h"
#include "Runtime/Serialization/Transfer/OffsetPtr.h"

#include <cstddef>
#include <cstdint>

namespace animator
{

// One threshold per child.
struct Blend1dDataConstant
{
    uint32_t m_ChildThresholdCount = 0;
    OffsetPtr<float> m_ChildThresholdArray;

    static const char* GetTypeString() { return "Blend1dDataConstant"; }
    static bool MightContainPPtr() { return false; }
    template <class TransferFunction> void Transfer(TransferFunction& transfer);
};

struct MotionNeighborList
{
    uint32_t m_NeighborCount = 0;
    OffsetPtr<uint32_t> m_NeighborArray;

    static const char* GetTypeString() { return "MotionNeighborList"; }
    static bool MightContainPPtr() { return false; }
    template <class TransferFunction> void Transfer(TransferFunction& transfer);
};

struct Blend2dDataConstant
{
    uint32_t m_ChildPositionCount = 0;
    OffsetPtr<Vector2f> m_ChildPositionArray;
    uint32_t m_ChildMagnitudeCount = 0;
    OffsetPtr<float> m_ChildMagnitudeArray;
    uint32_t m_ChildPairVectorCount = 0;
    OffsetPtr<Vector2f> m_ChildPairVectorArray;
    uint32_t m_ChildPairAvgMagInvCount = 0;
    OffsetPtr<float> m_ChildPairAvgMagInvArray;
    uint32_t m_ChildNeighborListCount = 0;
    OffsetPtr<MotionNeighborList> m_ChildNeighborListArray;

    static const char* GetTypeString() { return "Blend2dDataConstant"; }
    static bool MightContainPPtr() { return false; }
    template <class TransferFunction> void Transfer(TransferFunction& transfer);
};

// One parameter per child.
struct BlendDirectDataConstant
{
    uint32_t m_ChildBlendEventIDCount = 0;
    OffsetPtr<uint32_t> m_ChildBlendEventIDArray;
    bool m_NormalizedBlendValues = false;

    static const char* GetTypeString() { return "BlendDirectDataConstant"; }
    static bool MightContainPPtr() { return false; }
    template <class TransferFunction> void Transfer(TransferFunction& transfer);
};

// Version 2; a version 1 node kept its thresholds in itself.
struct BlendTreeNodeConstant
{
    static constexpr uint32_t kNoParameter = 0xFFFFFFFFu;
    static constexpr uint32_t kNoClip = 0xFFFFFFFFu;

    uint32_t m_BlendType = 0;
    uint32_t m_BlendEventID = kNoParameter;
    uint32_t m_BlendEventYID = kNoParameter;
    uint32_t m_ChildCount = 0;
    OffsetPtr<uint32_t> m_ChildIndices;
    OffsetPtr<Blend1dDataConstant> m_Blend1dData;
    OffsetPtr<Blend2dDataConstant> m_Blend2dData;
    OffsetPtr<BlendDirectDataConstant> m_BlendDirectData;
    uint32_t m_ClipID = kNoClip;
    float m_Duration = 0.0f;
    float m_CycleOffset = 0.0f;
    bool m_Mirror = false;

    static const char* GetTypeString() { return "BlendTreeNodeConstant"; }
    static bool MightContainPPtr() { return false; }
    template <class TransferFunction> void Transfer(TransferFunction& transfer);
};

struct BlendTreeConstant
{
    uint32_t m_NodeCount = 0;
    OffsetPtr<OffsetPtr<BlendTreeNodeConstant>> m_NodeArray;

    static const char* GetTypeString() { return "BlendTreeConstant"; }
    static bool MightContainPPtr() { return false; }
    template <class TransferFunction> void Transfer(TransferFunction& transfer);
};

// Only in stored states older than version 3; read by their upgrade alone.
struct LeafInfoConstant
{
    uint32_t m_IDCount = 0;
    OffsetPtr<uint32_t> m_IDArray;
    uint32_t m_IndexOffset = 0;

    static const char* GetTypeString() { return "LeafInfoConstant"; }
    static bool MightContainPPtr() { return false; }
    template <class TransferFunction> void Transfer(TransferFunction& transfer);
};

static_assert(sizeof(Blend1dDataConstant) == 16 && offsetof(Blend1dDataConstant, m_ChildThresholdArray) == 8);
static_assert(sizeof(MotionNeighborList) == 16 && alignof(MotionNeighborList) == 8);
static_assert(sizeof(Blend2dDataConstant) == 80 && offsetof(Blend2dDataConstant, m_ChildNeighborListArray) == 72);
static_assert(sizeof(BlendDirectDataConstant) == 24 &&
              offsetof(BlendDirectDataConstant, m_NormalizedBlendValues) == 16);
static_assert(sizeof(BlendTreeNodeConstant) == 64 && offsetof(BlendTreeNodeConstant, m_ChildIndices) == 16 &&
              offsetof(BlendTreeNodeConstant, m_Blend1dData) == 24 &&
              offsetof(BlendTreeNodeConstant, m_BlendDirectData) == 40 &&
              offsetof(BlendTreeNodeConstant, m_ClipID) == 48 && offsetof(BlendTreeNodeConstant, m_Mirror) == 60);
static_assert(sizeof(BlendTreeConstant) == 16);
static_assert(sizeof(LeafInfoConstant) == 24 && offsetof(LeafInfoConstant, m_IndexOffset) == 16);
} // namespace animator
