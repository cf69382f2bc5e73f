/*
 * Serializes the records of a controller: each Transfer hands the fields of one record to a
 * transfer object in a fixed order, and one body serves all the transfer classes it is
 * instantiated for. Nested records are reached through the arrays and pointers of their parent,
 * from ControllerConstant down to conditions and blend tree nodes. Old data is upgraded only under
 * SafeBinaryRead and only after the current fields have been transferred: states convert their
 * index array and clip IDs, nodes move their thresholds into a block of their own. Blocks made on
 * the way come from the allocator in the transfer's user data.
 */
#include "Runtime/Animator/Controller/ControllerConstant.h"

#include "Runtime/Animator/BlockTransfer.h"
#include "Runtime/Serialization/Transfer/TransferMacros.h"

#include <algorithm>
#include <type_traits>

// Counts are members of their own only in the blob layout; in streams and
// type trees a count is the array's size.
#define CONTROLLER_TRANSFER_ARRAY(array, count)                                                                        \
    do                                                                                                                 \
    {                                                                                                                  \
        if constexpr (kIsBlobTransfer<TransferFunction>)                                                               \
            TRANSFER(count);                                                                                           \
        transfer.TransferOffsetPtrArray(array, count, #array);                                                         \
    } while (false)

namespace animator
{

template <class TransferFunction> void ConditionConstant::Transfer(TransferFunction& transfer)
{
    TRANSFER(m_ConditionMode);
    TRANSFER(m_EventID);
    TRANSFER(m_EventThreshold);
    TRANSFER(m_ExitTime);
}

// The calls follow the order in which the header declares the members, count before array. Keep
// the two in step when adding a field, since the header also pins the offsets with static_asserts.
template <class TransferFunction> void TransitionConstant::Transfer(TransferFunction& transfer)
{
    CONTROLLER_TRANSFER_ARRAY(m_ConditionConstantArray, m_ConditionConstantCount);
    TRANSFER(m_DestinationState);
    TRANSFER(m_FullPathID);
    TRANSFER(m_ID);
    TRANSFER(m_UserID);
    TRANSFER(m_TransitionDuration);
    TRANSFER(m_TransitionOffset);
    TRANSFER(m_ExitTime);
    TRANSFER(m_HasExitTime);
    TRANSFER(m_HasFixedDuration);
    // The two bools sit at offsets 44 and 45 and m_InterruptionSource starts at 48, so the gap has
    // to be passed before the next four-byte field.
    transfer.Align();
    TRANSFER(m_InterruptionSource);
    TRANSFER(m_OrderedInterruption);
    TRANSFER(m_CanTransitionToSelf);
    // Closes the record after two trailing bools, so that whatever follows it starts aligned.
    transfer.Align();
}

template <class TransferFunction> void SelectorTransitionConstant::Transfer(TransferFunction& transfer)
{
    TRANSFER(m_Destination);
    CONTROLLER_TRANSFER_ARRAY(m_ConditionConstantArray, m_ConditionConstantCount);
}

template <class TransferFunction> void SelectorStateConstant::Transfer(TransferFunction& transfer)
{
    // Two levels of arrays: each selector transition reached from here transfers its own condition
    // array in turn.
    CONTROLLER_TRANSFER_ARRAY(m_TransitionConstantArray, m_TransitionConstantCount);
    TRANSFER(m_FullPathID);
    TRANSFER(m_IsEntry);
    transfer.Align();
}

namespace
{
// Version 2 states named each leaf's clip by an ID that the leaf table maps
// to a position: entry k's m_IDArray[m] is clip m + m_IndexOffset. Every
// (entry, position) is tried against the stored ID, so the last match wins.
void StateConstantRemapLeafClipIDs(StateConstant& state, const LeafInfoConstant* leaves, uint32_t leafCount)
{
    // An absent tree array ends the loop at once, and an absent tree, node array or node is
    // skipped. A state without motion therefore passes through unchanged.
    for (uint32_t t = 0; t < state.m_BlendTreeConstantCount && !state.m_BlendTreeConstantArray.IsNull(); ++t)
    {
        BlendTreeConstant* tree = state.m_BlendTreeConstantArray[t].Get();
        if (tree == nullptr || tree->m_NodeArray.IsNull())
            continue;
        for (uint32_t n = 0; n < tree->m_NodeCount; ++n)
        {
            BlendTreeNodeConstant* node = tree->m_NodeArray[n].Get();
            if (node == nullptr)
                continue;
            // Taken before the search because m_ClipID is overwritten during it. Comparing with
            // the field itself would let a position just written be mistaken for an ID and mapped
            // a second time.
            const uint32_t stored = node->m_ClipID;
            // With entry 0 holding IDs {10, 20} at offset 0 and entry 1 holding {20, 30} at offset
            // 2, a stored 30 becomes 1 + 2 = 3. A stored 20 first becomes 1 and then, through
            // entry 1, 0 + 2 = 2. An ID found in no entry leaves the node's value as it was.
            for (uint32_t k = 0; k < leafCount; ++k)
                for (uint32_t m = 0; m < leaves[k].m_IDCount && !leaves[k].m_IDArray.IsNull(); ++m)
                    if (leaves[k].m_IDArray[m] == stored)
                        node->m_ClipID = m + leaves[k].m_IndexOffset;
        }
    }
}

// The index array of a version 2 state gets one entry per leaf-info entry:
// the stored entries are kept, new ones say "no motion" (-1). Storing the
// new count alone would let readers run past the stored entries.
bool StateConstantResizeIndexArray(StateConstant& state, uint32_t count, void* allocator)
{
    // An array that already has the right length stays in place and nothing is allocated.
    if (count == state.m_BlendTreeConstantIndexCount)
        return true;
    // A count of zero yields a null array without an allocation, so a null result counts as
    // failure only when entries were asked for. On failure the state keeps its old array and
    // count.
    int32_t* entries = count > 0 ? NewBlobBlock<int32_t>(allocator, count) : nullptr;
    if (count > 0 && entries == nullptr)
        return false;
    // A null array counts as having no entries, whatever its count says. Growing {0} to three
    // entries gives {0, -1, -1}; shrinking {0, 1, 0} to two gives {0, 1}.
    const uint32_t kept =
        state.m_BlendTreeConstantIndexArray.IsNull() ? 0 : std::min(count, state.m_BlendTreeConstantIndexCount);
    for (uint32_t i = 0; i < count; ++i)
        entries[i] = i < kept ? state.m_BlendTreeConstantIndexArray[i] : -1;
    // Replaced only after the copy, which still reads the old entries through this member. Array
    // and count change together so that they describe the same block.
    state.m_BlendTreeConstantIndexArray = entries;
    state.m_BlendTreeConstantIndexCount = count;
    return true;
}
} // namespace

template <class TransferFunction> void StateConstant::Transfer(TransferFunction& transfer)
{
    // Raise this number when the stored layout changes, and add a matching upgrade step below; the
    // version checks there compare the data's version with fixed numbers.
    transfer.SetVersion(3);
    CONTROLLER_TRANSFER_ARRAY(m_TransitionConstantArray, m_TransitionConstantCount);
    CONTROLLER_TRANSFER_ARRAY(m_BlendTreeConstantIndexArray, m_BlendTreeConstantIndexCount);
    CONTROLLER_TRANSFER_ARRAY(m_BlendTreeConstantArray, m_BlendTreeConstantCount);
    TRANSFER(m_NameID);
    TRANSFER(m_PathID);
    TRANSFER(m_FullPathID);
    TRANSFER(m_TagID);
    TRANSFER(m_SpeedParamID);
    TRANSFER(m_MirrorParamID);
    TRANSFER(m_CycleOffsetParamID);
    TRANSFER(m_Speed);
    TRANSFER(m_CycleOffset);
    TRANSFER(m_IKOnFeet);
    TRANSFER(m_WriteDefaultValues);
    TRANSFER(m_Loop);
    TRANSFER(m_Mirror);
    transfer.Align();

    // Compiled for this reader alone. The other transfer classes never see m_LeafInfoArray, so it
    // does not become part of what they write or describe.
    if constexpr (std::is_same_v<TransferFunction, SafeBinaryRead>)
    {
        // Overrides whatever the transfer above left in the field, so a version 1 state starts its
        // cycle at zero.
        if (transfer.IsVersionSmallerOrEqual(1))
            m_CycleOffset = 0.0f;
        // Version 1 data passes this test as well and gets both upgrades.
        if (transfer.IsVersionSmallerOrEqual(2))
        {
            // The old leaf table lives in the allocator and is then left.
            uint32_t leafCount = 0;
            OffsetPtr<LeafInfoConstant> leaves;
            transfer.TransferOffsetPtrArray(leaves, leafCount, "m_LeafInfoArray");
            // Without a leaf table there is nothing to map, and the index array and clip IDs stay
            // as read.
            if (!leaves.IsNull())
            {
                // A failed resize only marks the block; the remap still runs, which is possible
                // because it touches the tree nodes and not the index array.
                if (!StateConstantResizeIndexArray(*this, leafCount, transfer.GetUserData()))
                    transfer.MarkBlockUnreadable();
                StateConstantRemapLeafClipIDs(*this, leaves.Get(), leafCount);
            }
        }
    }
}

template <class TransferFunction> void StateMachineConstant::Transfer(TransferFunction& transfer)
{
    CONTROLLER_TRANSFER_ARRAY(m_StateConstantArray, m_StateConstantCount);
    CONTROLLER_TRANSFER_ARRAY(m_AnyStateTransitionConstantArray, m_AnyStateTransitionConstantCount);
    CONTROLLER_TRANSFER_ARRAY(m_SelectorStateConstantArray, m_SelectorStateConstantCount);
    TRANSFER(m_DefaultState);
    TRANSFER(m_MotionSetCount);
}

template <class TransferFunction> void SkeletonMaskElement::Transfer(TransferFunction& transfer)
{
    TRANSFER(m_PathHash);
    TRANSFER(m_Weight);
}

template <class TransferFunction> void SkeletonMask::Transfer(TransferFunction& transfer)
{
    CONTROLLER_TRANSFER_ARRAY(m_Data, m_Count);
}

template <class TransferFunction> void LayerConstant::Transfer(TransferFunction& transfer)
{
    TRANSFER(m_StateMachineIndex);
    TRANSFER(m_StateMachineMotionSetIndex);
    TRANSFER(m_BodyMask);
    TRANSFER(m_SkeletonMask);
    TRANSFER(m_Binding);
    // The name is written out because the stored one differs from the member's. Changing the
    // string changes the format.
    transfer.Transfer(m_LayerBlendingMode, "(int&)m_LayerBlendingMode");
    TRANSFER(m_DefaultWeight);
    TRANSFER(m_IKPass);
    TRANSFER(m_SyncedLayerAffectsTiming);
    transfer.Align();
}

template <class TransferFunction> void ControllerConstant::Transfer(TransferFunction& transfer)
{
    // Layers refer to state machines by index (m_StateMachineIndex), so two layers can share one
    // machine and differ only in their motion set.
    CONTROLLER_TRANSFER_ARRAY(m_LayerArray, m_LayerCount);
    CONTROLLER_TRANSFER_ARRAY(m_StateMachineArray, m_StateMachineCount);
    TRANSFER(m_Values);
    TRANSFER(m_DefaultValues);
}

template <class TransferFunction> void Blend1dDataConstant::Transfer(TransferFunction& transfer)
{
    CONTROLLER_TRANSFER_ARRAY(m_ChildThresholdArray, m_ChildThresholdCount);
}

template <class TransferFunction> void MotionNeighborList::Transfer(TransferFunction& transfer)
{
    CONTROLLER_TRANSFER_ARRAY(m_NeighborArray, m_NeighborCount);
}

template <class TransferFunction> void Blend2dDataConstant::Transfer(TransferFunction& transfer)
{
    // Five arrays with a count each, because their lengths differ: two children give two positions
    // and two magnitudes but only one pair. The neighbour lists are held by value, each with its
    // own count and array.
    CONTROLLER_TRANSFER_ARRAY(m_ChildPositionArray, m_ChildPositionCount);
    CONTROLLER_TRANSFER_ARRAY(m_ChildMagnitudeArray, m_ChildMagnitudeCount);
    CONTROLLER_TRANSFER_ARRAY(m_ChildPairVectorArray, m_ChildPairVectorCount);
    CONTROLLER_TRANSFER_ARRAY(m_ChildPairAvgMagInvArray, m_ChildPairAvgMagInvCount);
    CONTROLLER_TRANSFER_ARRAY(m_ChildNeighborListArray, m_ChildNeighborListCount);
}

template <class TransferFunction> void BlendDirectDataConstant::Transfer(TransferFunction& transfer)
{
    CONTROLLER_TRANSFER_ARRAY(m_ChildBlendEventIDArray, m_ChildBlendEventIDCount);
    TRANSFER(m_NormalizedBlendValues);
    transfer.Align();
}

template <class TransferFunction> void BlendTreeNodeConstant::Transfer(TransferFunction& transfer)
{
    // Version 2 moved the 1D thresholds out of the node, which is what the step at the end of this
    // method makes up for.
    transfer.SetVersion(2);
    TRANSFER(m_BlendType);
    TRANSFER(m_BlendEventID);
    TRANSFER(m_BlendEventYID);
    CONTROLLER_TRANSFER_ARRAY(m_ChildIndices, m_ChildCount);
    TRANSFER(m_Blend1dData);
    TRANSFER(m_Blend2dData);
    TRANSFER(m_BlendDirectData);
    TRANSFER(m_ClipID);
    TRANSFER(m_Duration);
    TRANSFER(m_CycleOffset);
    TRANSFER(m_Mirror);
    transfer.Align();

    // Version 1 nodes kept their thresholds in themselves.
    if constexpr (std::is_same_v<TransferFunction, SafeBinaryRead>)
    {
        if (transfer.IsOldVersion(1))
        {
            // Version 1 data may leave this pointer null, so a block is made to receive the
            // thresholds. That happens for any version 1 node, whatever its blend type.
            if (m_Blend1dData.IsNull())
                m_Blend1dData = NewBlobBlock<Blend1dDataConstant>(transfer.GetUserData());
            if (m_Blend1dData.IsNull())
            {
                // The thresholds have nowhere to go without the block. Returning skips only their
                // transfer, as all other fields are done by now.
                transfer.MarkBlockUnreadable();
                return;
            }
            // Still reads from the node's own level of the data, but places the result in the
            // separate block, where current nodes keep it.
            transfer.TransferOffsetPtrArray(m_Blend1dData->m_ChildThresholdArray, m_Blend1dData->m_ChildThresholdCount,
                                            "m_ChildThresholdArray");
        }
    }
}

template <class TransferFunction> void BlendTreeConstant::Transfer(TransferFunction& transfer)
{
    CONTROLLER_TRANSFER_ARRAY(m_NodeArray, m_NodeCount);
}

template <class TransferFunction> void LeafInfoConstant::Transfer(TransferFunction& transfer)
{
    CONTROLLER_TRANSFER_ARRAY(m_IDArray, m_IDCount);
    TRANSFER(m_IndexOffset);
}

// The Transfer bodies exist only in this .cpp, so other source files rely on the instantiations
// made here. A new record type needs its own line.
QUELT_INSTANTIATE_BLOCK_TRANSFER(ConditionConstant)
QUELT_INSTANTIATE_BLOCK_TRANSFER(TransitionConstant)
QUELT_INSTANTIATE_BLOCK_TRANSFER(SelectorTransitionConstant)
QUELT_INSTANTIATE_BLOCK_TRANSFER(SelectorStateConstant)
QUELT_INSTANTIATE_BLOCK_TRANSFER(StateConstant)
QUELT_INSTANTIATE_BLOCK_TRANSFER(StateMachineConstant)
QUELT_INSTANTIATE_BLOCK_TRANSFER(SkeletonMaskElement)
QUELT_INSTANTIATE_BLOCK_TRANSFER(SkeletonMask)
QUELT_INSTANTIATE_BLOCK_TRANSFER(LayerConstant)
QUELT_INSTANTIATE_BLOCK_TRANSFER(ControllerConstant)
QUELT_INSTANTIATE_BLOCK_TRANSFER(Blend1dDataConstant)
QUELT_INSTANTIATE_BLOCK_TRANSFER(MotionNeighborList)
QUELT_INSTANTIATE_BLOCK_TRANSFER(Blend2dDataConstant)
QUELT_INSTANTIATE_BLOCK_TRANSFER(BlendDirectDataConstant)
QUELT_INSTANTIATE_BLOCK_TRANSFER(BlendTreeNodeConstant)
QUELT_INSTANTIATE_BLOCK_TRANSFER(BlendTreeConstant)
QUELT_INSTANTIATE_BLOCK_TRANSFER(LeafInfoConstant)
} // namespace animator

#undef CONTROLLER_TRANSFER_ARRAY
