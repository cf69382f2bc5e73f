#pragma once
// The compiled program of an animator controller: its layers, its state
// machines with their states, transitions and conditions, the descriptions
// of its parameters and their default values. Relocatable blocks in the
// controller's blob allocator. A counted array is a u32 count followed by an
// OffsetPtr to its first element; records with an identity of their own are
// held in arrays of OffsetPtr to separately allocated records. Name IDs are
// CRC-32 hashes of the names (the controller's table of strings maps them
// back); parameter IDs are those of the descriptions in m_Values. Built or
// read by one thread, read-only afterwards; nothing here is validated when
// read (the controller asset checks indices on awake).

#include "Runtime/Animation/Clips/ClipMuscleConstant.h"
#include "Runtime/Animator/Controller/BlendTreeConstant.h"
#include "Runtime/Animator/EvaluationMemory.h"
#include "Runtime/Animator/Human/HumanPose.h"
#include "Runtime/Serialization/Transfer/OffsetPtr.h"

#include <cstddef>
#include <cstdint>

namespace animator
{

struct ConditionConstant
{
    uint32_t m_ConditionMode = 1;
    uint32_t m_EventID = 0;
    float m_EventThreshold = 0.0f;
    float m_ExitTime = 0.0f;

    static const char* GetTypeString() { return "ConditionConstant"; }
    static bool MightContainPPtr() { return false; }
    template <class TransferFunction> void Transfer(TransferFunction& transfer);
};

struct TransitionConstant
{
    uint32_t m_ConditionConstantCount = 0;
    OffsetPtr<OffsetPtr<ConditionConstant>> m_ConditionConstantArray;
    uint32_t m_DestinationState = 0;
    uint32_t m_FullPathID = 0;
    uint32_t m_ID = 0;
    uint32_t m_UserID = 0;
    float m_TransitionDuration = 0.0f;
    float m_TransitionOffset = 0.0f;
    float m_ExitTime = 0.9f;
    bool m_HasExitTime = false;
    bool m_HasFixedDuration = false;
    int32_t m_InterruptionSource = 0;
    bool m_OrderedInterruption = true;
    bool m_CanTransitionToSelf = false;

    static const char* GetTypeString() { return "TransitionConstant"; }
    static bool MightContainPPtr() { return false; }
    template <class TransferFunction> void Transfer(TransferFunction& transfer);
};

struct SelectorTransitionConstant
{
    uint32_t m_Destination = 0;
    uint32_t m_ConditionConstantCount = 0;
    OffsetPtr<OffsetPtr<ConditionConstant>> m_ConditionConstantArray;

    static const char* GetTypeString() { return "SelectorTransitionConstant"; }
    static bool MightContainPPtr() { return false; }
    template <class TransferFunction> void Transfer(TransferFunction& transfer);
};

// An entry or exit selector of a state machine.
struct SelectorStateConstant
{
    uint32_t m_TransitionConstantCount = 0;
    OffsetPtr<OffsetPtr<SelectorTransitionConstant>> m_TransitionConstantArray;
    uint32_t m_FullPathID = 0;
    bool m_IsEntry = false;

    static const char* GetTypeString() { return "SelectorStateConstant"; }
    static bool MightContainPPtr() { return false; }
    template <class TransferFunction> void Transfer(TransferFunction& transfer);
};

// Version 3: version 1 had no cycle offset, version 2 named clips through a
// leaf table.
struct StateConstant
{
    uint32_t m_TransitionConstantCount = 0;
    OffsetPtr<OffsetPtr<TransitionConstant>> m_TransitionConstantArray;
    // Per motion set, the index in m_BlendTreeConstantArray; -1 for none.
    uint32_t m_BlendTreeConstantIndexCount = 0;
    OffsetPtr<int32_t> m_BlendTreeConstantIndexArray;
    uint32_t m_BlendTreeConstantCount = 0;
    OffsetPtr<OffsetPtr<BlendTreeConstant>> m_BlendTreeConstantArray;
    uint32_t m_NameID = 0;
    uint32_t m_PathID = 0;
    uint32_t m_FullPathID = 0;
    uint32_t m_TagID = 0;
    uint32_t m_SpeedParamID = 0;
    uint32_t m_MirrorParamID = 0;
    uint32_t m_CycleOffsetParamID = 0;
    float m_Speed = 1.0f;
    float m_CycleOffset = 0.0f;
    bool m_IKOnFeet = true;
    bool m_WriteDefaultValues = true;
    bool m_Loop = false;
    bool m_Mirror = false;

    static const char* GetTypeString() { return "StateConstant"; }
    static bool MightContainPPtr() { return false; }
    template <class TransferFunction> void Transfer(TransferFunction& transfer);
};

struct StateMachineConstant
{
    uint32_t m_StateConstantCount = 0;
    OffsetPtr<OffsetPtr<StateConstant>> m_StateConstantArray;
    uint32_t m_AnyStateTransitionConstantCount = 0;
    OffsetPtr<OffsetPtr<TransitionConstant>> m_AnyStateTransitionConstantArray;
    uint32_t m_SelectorStateConstantCount = 0;
    OffsetPtr<OffsetPtr<SelectorStateConstant>> m_SelectorStateConstantArray;
    uint32_t m_DefaultState = 0;
    uint32_t m_MotionSetCount = 0;

    static const char* GetTypeString() { return "StateMachineConstant"; }
    static bool MightContainPPtr() { return false; }
    template <class TransferFunction> void Transfer(TransferFunction& transfer);
};

struct SkeletonMaskElement
{
    uint32_t m_PathHash = 0;
    float m_Weight = 0.0f;

    static const char* GetTypeString() { return "SkeletonMaskElement"; }
    static bool MightContainPPtr() { return false; }
    template <class TransferFunction> void Transfer(TransferFunction& transfer);
};

// Weights by transform path.
struct SkeletonMask
{
    uint32_t m_Count = 0;
    OffsetPtr<SkeletonMaskElement> m_Data;

    static const char* GetTypeString() { return "SkeletonMask"; }
    static bool MightContainPPtr() { return false; }
    template <class TransferFunction> void Transfer(TransferFunction& transfer);
};

struct LayerConstant
{
    uint32_t m_StateMachineIndex = 0;
    // The position in each state's m_BlendTreeConstantIndexArray.
    uint32_t m_StateMachineMotionSetIndex = 0;
    // Stored as "word0", "word1", "word2".
    HumanPoseMask m_BodyMask;
    OffsetPtr<SkeletonMask> m_SkeletonMask;
    // The ID of the layer's name.
    uint32_t m_Binding = 0;
    // Stored under the name "(int&)m_LayerBlendingMode".
    int32_t m_LayerBlendingMode = 0;
    float m_DefaultWeight = 0.0f;
    bool m_IKPass = true;
    bool m_SyncedLayerAffectsTiming = false;

    static const char* GetTypeString() { return "LayerConstant"; }
    static bool MightContainPPtr() { return false; }
    template <class TransferFunction> void Transfer(TransferFunction& transfer);
};

struct ControllerConstant
{
    uint32_t m_LayerCount = 0;
    OffsetPtr<OffsetPtr<LayerConstant>> m_LayerArray;
    uint32_t m_StateMachineCount = 0;
    OffsetPtr<OffsetPtr<StateMachineConstant>> m_StateMachineArray;
    // The parameter descriptions and their default values.
    OffsetPtr<ValueArrayConstant> m_Values;
    OffsetPtr<ValueArray> m_DefaultValues;

    static const char* GetTypeString() { return "ControllerConstant"; }
    static bool MightContainPPtr() { return false; }
    template <class TransferFunction> void Transfer(TransferFunction& transfer);
};

static_assert(sizeof(ConditionConstant) == 16);
static_assert(sizeof(TransitionConstant) == 56 && offsetof(TransitionConstant, m_DestinationState) == 16 &&
              offsetof(TransitionConstant, m_HasExitTime) == 44 &&
              offsetof(TransitionConstant, m_InterruptionSource) == 48 &&
              offsetof(TransitionConstant, m_OrderedInterruption) == 52);
static_assert(sizeof(SelectorTransitionConstant) == 16 &&
              offsetof(SelectorTransitionConstant, m_ConditionConstantArray) == 8);
static_assert(sizeof(SelectorStateConstant) == 24 && offsetof(SelectorStateConstant, m_FullPathID) == 16);
static_assert(sizeof(StateConstant) == 88 && offsetof(StateConstant, m_BlendTreeConstantIndexArray) == 24 &&
              offsetof(StateConstant, m_BlendTreeConstantArray) == 40 && offsetof(StateConstant, m_NameID) == 48 &&
              offsetof(StateConstant, m_Speed) == 76 && offsetof(StateConstant, m_IKOnFeet) == 84);
static_assert(sizeof(StateMachineConstant) == 56 && offsetof(StateMachineConstant, m_DefaultState) == 48);
static_assert(sizeof(SkeletonMaskElement) == 8 && sizeof(SkeletonMask) == 16);
static_assert(sizeof(LayerConstant) == 48 && offsetof(LayerConstant, m_BodyMask) == 8 &&
              offsetof(LayerConstant, m_SkeletonMask) == 24 && offsetof(LayerConstant, m_Binding) == 32 &&
              offsetof(LayerConstant, m_IKPass) == 44);
static_assert(sizeof(ControllerConstant) == 48 && offsetof(ControllerConstant, m_Values) == 32 &&
              offsetof(ControllerConstant, m_DefaultValues) == 40);
} // namespace animator
