/*
 * Fixes the byte layout of these records as well as their members. Variable-length data is held as
 * a count followed by an OffsetPtr, and a zero count goes with a null pointer. The assertions at
 * the end pin sizes and offsets, so moving or adding a member stops the build until they agree
 * again. Such a change also needs a matching one in the record's Transfer.
 */
#pragma once
// The records that carry an animator's evaluation state between frames:
// AvatarMemory (root, feet and pivot), StateMachineMemory (states and the
// active transition of one state machine), ValueArray (parameter values by
// type) and ControllerMemory (a controller's state machine memories, layer
// weights and values). Relocatable blocks; their one transfer is the blob
// writer, through which they are copied whole (CopyBlob). Plain records,
// used by the thread that evaluates their animator.

#include "Runtime/Animator/AnimatorMath.h"
#include "Runtime/Serialization/Transfer/OffsetPtr.h"

#include <cstddef>
#include <cstdint>

namespace animator
{

struct AvatarMemory
{
    xform m_AvatarX;
    xform m_LeftFootX;
    xform m_RightFootX;
    float4 m_Pivot;
    float m_PivotWeight = 0.5f;
    // Starts true, so a new record announces its first evaluation without any setup.
    bool m_FirstEval = true;
    bool m_SkeletonPoseOutputReady = false;

    static const char* GetTypeString() { return "AvatarMemory"; }
    template <class TransferFunction> void Transfer(TransferFunction& transfer);
};

struct StateMachineMemory
{
    // Length of the weight array below. The two must be set together, since a transfer takes the
    // length from here.
    uint32_t m_MotionSetCount = 0;
    OffsetPtr<float> m_MotionSetAutoWeightArray;
    uint32_t m_CurrentStateIndex = 0;
    uint32_t m_NextStateIndex = 0;
    uint32_t m_ExitStateIndex = 0;
    // -1 when there is none.
    int32_t m_TransitionIndex = -1;
    // Starts at -1 like the index above, because 0 is a valid index.
    int32_t m_TransitionSourceStateIndex = -1;
    uint32_t m_TransitionType = 0;
    float m_CurrentStatePreviousTime = 0.0f;
    float m_NextStatePreviousTime = 0.0f;
    float m_CurrentStateDuration = 0.0f;
    float m_NextStateDuration = 0.0f;
    float m_ExitStateDuration = 0.0f;
    float m_CurrentStateSpeedModifier = 0.0f;
    float m_NextStateSpeedModifier = 0.0f;
    float m_ExitStateSpeedModifier = 0.0f;
    float m_TransitionStartTime = 0.0f;
    float m_TransitionTime = 0.0f;
    float m_TransitionDuration = 0.0f;
    float m_TransitionOffset = 0.0f;
    bool m_InInterruptedTransition = false;
    bool m_InTransition = false;
    bool m_InDynamicTransition = false;
    bool m_ActiveGotoState = false;
    bool m_FixedTransition = false;
    // A flag of the evaluation step; not part of the blob, so a copy has it
    // clear.
    bool m_RuntimeFlag = false;

    static const char* GetTypeString() { return "StateMachineMemory"; }
    template <class TransferFunction> void Transfer(TransferFunction& transfer);
};

// Six pairs of count and pointer, one per storage. Triggers have no storage of their own and sit
// among the bools. Positions, quaternions and scales are each a whole float4, which requires
// 16-byte alignment of the arrays though not of this record.
struct ValueArray
{
    uint32_t m_BoolCount = 0;
    OffsetPtr<bool> m_BoolValues;
    uint32_t m_IntCount = 0;
    OffsetPtr<int32_t> m_IntValues;
    uint32_t m_FloatCount = 0;
    OffsetPtr<float> m_FloatValues;
    uint32_t m_PositionCount = 0;
    OffsetPtr<float4> m_PositionValues;
    uint32_t m_QuaternionCount = 0;
    OffsetPtr<float4> m_QuaternionValues;
    uint32_t m_ScaleCount = 0;
    OffsetPtr<float4> m_ScaleValues;

    static const char* GetTypeString() { return "ValueArray"; }
    template <class TransferFunction> void Transfer(TransferFunction& transfer);
};

struct ControllerMemory
{
    uint32_t m_StateMachineCount = 0;
    // An array of pointers rather than of records: each state machine memory is a block of its own
    // with its own weight array, and m_StateMachineCount is the number of slots.
    OffsetPtr<OffsetPtr<StateMachineMemory>> m_StateMachineMemory;
    uint32_t m_LayerCount = 0;
    OffsetPtr<float> m_LayerWeights;
    OffsetPtr<ValueArray> m_Values;
    // A 32-bit number starting at 0, unlike the bool of the same name in AvatarMemory, which
    // starts true. The assertion on m_InPlayback at offset 44 depends on this width.
    uint32_t m_FirstEval = 0;
    bool m_InPlayback = false;

    static const char* GetTypeString() { return "ControllerMemory"; }
    template <class TransferFunction> void Transfer(TransferFunction& transfer);
};

// Three transforms of 48 bytes, a pivot of 16, a float and two bools make 166 bytes, rounded up to
// 176 by the 16-byte alignment.
static_assert(sizeof(AvatarMemory) == 176 && alignof(AvatarMemory) == 16);
static_assert(offsetof(AvatarMemory, m_LeftFootX) == 48 && offsetof(AvatarMemory, m_RightFootX) == 96 &&
              offsetof(AvatarMemory, m_Pivot) == 144 && offsetof(AvatarMemory, m_PivotWeight) == 160 &&
              offsetof(AvatarMemory, m_FirstEval) == 164 && offsetof(AvatarMemory, m_SkeletonPoseOutputReady) == 165);
// The flags end at byte 94, and the pointer's 8-byte alignment rounds the size to 96.
static_assert(sizeof(StateMachineMemory) == 96 && alignof(StateMachineMemory) == 8);
static_assert(offsetof(StateMachineMemory, m_MotionSetAutoWeightArray) == 8 &&
              offsetof(StateMachineMemory, m_CurrentStateIndex) == 16 &&
              offsetof(StateMachineMemory, m_TransitionIndex) == 28 &&
              offsetof(StateMachineMemory, m_TransitionSourceStateIndex) == 32 &&
              offsetof(StateMachineMemory, m_TransitionType) == 36 &&
              offsetof(StateMachineMemory, m_CurrentStatePreviousTime) == 40 &&
              offsetof(StateMachineMemory, m_ExitStateSpeedModifier) == 68 &&
              offsetof(StateMachineMemory, m_TransitionOffset) == 84 &&
              offsetof(StateMachineMemory, m_InInterruptedTransition) == 88 &&
              offsetof(StateMachineMemory, m_FixedTransition) == 92 &&
              offsetof(StateMachineMemory, m_RuntimeFlag) == 93);
// Each pair takes 16 bytes: a 4-byte count, 4 of padding and an 8-byte pointer, so six pairs make
// 96.
static_assert(sizeof(ValueArray) == 96 && alignof(ValueArray) == 8);
static_assert(offsetof(ValueArray, m_IntCount) == 16 && offsetof(ValueArray, m_FloatValues) == 40 &&
              offsetof(ValueArray, m_PositionCount) == 48 && offsetof(ValueArray, m_QuaternionValues) == 72 &&
              offsetof(ValueArray, m_ScaleValues) == 88);
// The last member ends at byte 45; alignment to 8 gives 48.
static_assert(sizeof(ControllerMemory) == 48 && alignof(ControllerMemory) == 8);
static_assert(offsetof(ControllerMemory, m_StateMachineMemory) == 8 && offsetof(ControllerMemory, m_LayerCount) == 16 &&
              offsetof(ControllerMemory, m_LayerWeights) == 24 && offsetof(ControllerMemory, m_Values) == 32 &&
              offsetof(ControllerMemory, m_FirstEval) == 40 && offsetof(ControllerMemory, m_InPlayback) == 44);
} // namespace animator
