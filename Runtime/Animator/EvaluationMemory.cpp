/*
 * Lists, for each evaluation record, the members a transfer visits and in what order. A count is
 * handed over before its array, whose transfer needs it for the length. ControllerMemory reaches
 * the other records through its pointers, so transferring it carries its state machine memories
 * and values along. A member absent from these lists is absent from a copy.
 */
#include "Runtime/Animator/EvaluationMemory.h"

#include "Runtime/Animator/BlockTransfer.h"

#include "Runtime/Serialization/Transfer/BlobWrite.h"
#include "Runtime/Serialization/Transfer/TransferMacros.h"

namespace animator
{

template <class TransferFunction> void AvatarMemory::Transfer(TransferFunction& transfer)
{
    TRANSFER(m_AvatarX);
    TRANSFER(m_LeftFootX);
    TRANSFER(m_RightFootX);
    TRANSFER(m_Pivot);
    TRANSFER(m_PivotWeight);
    TRANSFER(m_FirstEval);
    TRANSFER(m_SkeletonPoseOutputReady);
}

// m_RuntimeFlag is left out on purpose, as its declaration says; a new member has to be added here
// to reach a copy.
template <class TransferFunction> void StateMachineMemory::Transfer(TransferFunction& transfer)
{
    TRANSFER(m_MotionSetCount);
    transfer.TransferOffsetPtrArray(m_MotionSetAutoWeightArray, m_MotionSetCount, "m_MotionSetAutoWeightArray");
    TRANSFER(m_CurrentStateIndex);
    TRANSFER(m_NextStateIndex);
    TRANSFER(m_ExitStateIndex);
    TRANSFER(m_TransitionIndex);
    TRANSFER(m_TransitionSourceStateIndex);
    TRANSFER(m_TransitionType);
    TRANSFER(m_CurrentStatePreviousTime);
    TRANSFER(m_NextStatePreviousTime);
    TRANSFER(m_CurrentStateDuration);
    TRANSFER(m_NextStateDuration);
    TRANSFER(m_ExitStateDuration);
    TRANSFER(m_CurrentStateSpeedModifier);
    TRANSFER(m_NextStateSpeedModifier);
    TRANSFER(m_ExitStateSpeedModifier);
    TRANSFER(m_TransitionStartTime);
    TRANSFER(m_TransitionTime);
    TRANSFER(m_TransitionDuration);
    TRANSFER(m_TransitionOffset);
    TRANSFER(m_InInterruptedTransition);
    TRANSFER(m_InTransition);
    TRANSFER(m_InDynamicTransition);
    TRANSFER(m_ActiveGotoState);
    TRANSFER(m_FixedTransition);
}

// Also a controller's default parameter values, in every transfer kind: the
// counts are members only in the blob layout, and the stream is padded after
// the bools (once by the array, once more by the record).
template <class TransferFunction> void ValueArray::Transfer(TransferFunction& transfer)
{
    // Decided at compile time. In a blob, each count sits directly before its pointer, so it is
    // visited in that place; other kinds of transfer get the count only through the array call.
    constexpr bool kBlob = kIsBlobTransfer<TransferFunction>;
    if constexpr (kBlob)
        TRANSFER(m_BoolCount);
    transfer.TransferOffsetPtrArray(m_BoolValues, m_BoolCount, "m_BoolValues");
    // Bools take one byte each, so three of them would leave the ints that follow off a four-byte
    // boundary.
    transfer.Align();
    if constexpr (kBlob)
        TRANSFER(m_IntCount);
    transfer.TransferOffsetPtrArray(m_IntValues, m_IntCount, "m_IntValues");
    if constexpr (kBlob)
        TRANSFER(m_FloatCount);
    transfer.TransferOffsetPtrArray(m_FloatValues, m_FloatCount, "m_FloatValues");
    if constexpr (kBlob)
        TRANSFER(m_PositionCount);
    transfer.TransferOffsetPtrArray(m_PositionValues, m_PositionCount, "m_PositionValues");
    if constexpr (kBlob)
        TRANSFER(m_QuaternionCount);
    transfer.TransferOffsetPtrArray(m_QuaternionValues, m_QuaternionCount, "m_QuaternionValues");
    if constexpr (kBlob)
        TRANSFER(m_ScaleCount);
    transfer.TransferOffsetPtrArray(m_ScaleValues, m_ScaleCount, "m_ScaleValues");
}

// The visiting order also sets the blob order: state machine memories come first, then layer
// weights, then the values.
template <class TransferFunction> void ControllerMemory::Transfer(TransferFunction& transfer)
{
    TRANSFER(m_StateMachineCount);
    transfer.TransferOffsetPtrArray(m_StateMachineMemory, m_StateMachineCount, "m_StateMachineMemory");
    TRANSFER(m_LayerCount);
    transfer.TransferOffsetPtrArray(m_LayerWeights, m_LayerCount, "m_LayerWeights");
    TRANSFER(m_Values);
    TRANSFER(m_FirstEval);
    TRANSFER(m_InPlayback);
}

// The transfer templates are defined in this source file, so each kind used elsewhere must be
// instantiated here or linking fails. ValueArray uses a different macro below because it also goes
// through transfers other than the blob ones.
#define QUELT_INSTANTIATE_BLOB_TRANSFER(Type)                                                                          \
    template void Type::Transfer(BlobWrite&);                                                                          \
    template void Type::Transfer(BlobSize&);

QUELT_INSTANTIATE_BLOB_TRANSFER(AvatarMemory)
QUELT_INSTANTIATE_BLOB_TRANSFER(StateMachineMemory)
QUELT_INSTANTIATE_BLOCK_TRANSFER(ValueArray)
QUELT_INSTANTIATE_BLOB_TRANSFER(ControllerMemory)
} // namespace animator
