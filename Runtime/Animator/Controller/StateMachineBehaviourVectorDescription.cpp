/*
 * Stores and searches the table that leads from a state and layer to a slice of behaviour indices.
 * A lookup is a binary search over the key-sorted pairs, and the range it finds is then applied to
 * the index list. The transfer functions write the pairs first and the indices after them.
 */
#include "Runtime/Animator/Controller/StateMachineBehaviourVectorDescription.h"

#include "Runtime/Animator/BlockTransfer.h"
#include "Runtime/Serialization/Transfer/TransferMacros.h"

#include <algorithm>

namespace animator
{

template <class TransferFunction> void StateKey::Transfer(TransferFunction& transfer)
{
    TRANSFER(m_StateID);
    TRANSFER(m_LayerIndex);
}

template <class TransferFunction> void StateRange::Transfer(TransferFunction& transfer)
{
    TRANSFER(m_StartIndex);
    TRANSFER(m_Count);
}

template <class TransferFunction> void StateMachineBehaviourVectorDescription::Transfer(TransferFunction& transfer)
{
    // The array of pairs is given the type name "map"; the order of its entries is that of the
    // array.
    transfer.TransferWithTypeString(m_StateMachineBehaviourRanges, "m_StateMachineBehaviourRanges", "map");
    TRANSFER(m_StateMachineBehaviourIndices);
}

const StateRange* StateMachineBehaviourVectorDescription::FindRange(const StateKey& key) const
{
    const RangePair* first = m_StateMachineBehaviourRanges.begin();
    const RangePair* last = m_StateMachineBehaviourRanges.end();
    // Needs the pairs in key order: in an unsorted table a key that is present can be missed.
    const RangePair* found =
        std::lower_bound(first, last, key, [](const RangePair& pair, const StateKey& k) { return pair.first < k; });
    // lower_bound gives the first key not below the wanted one. With keys (5, 0) and (7, 0), a
    // search for (5, 2) stops at (7, 0), so equality must be checked too.
    if (found == last || !(found->first == key))
        return nullptr;
    // Points into the array, so it holds only until the ranges change.
    return &found->second;
}

void StateMachineBehaviourVectorDescription::Clear()
{
    // Both arrays go together, because the ranges are positions in the index list.
    m_StateMachineBehaviourRanges.clear();
    m_StateMachineBehaviourIndices.clear();
}

// A part of the controller asset's stored form, not of its blob.
#define BEHAVIOUR_TABLE_INSTANTIATE_TRANSFER(Type)                                                                     \
    template void Type::Transfer(ProxyTransfer&);                                                                      \
    template void Type::Transfer(SafeBinaryRead&);                                                                     \
    template void Type::Transfer(StreamedBinaryRead<false>&);                                                          \
    template void Type::Transfer(StreamedBinaryRead<true>&);                                                           \
    template void Type::Transfer(StreamedBinaryWrite<false>&);                                                         \
    template void Type::Transfer(StreamedBinaryWrite<true>&);                                                          \
    template void Type::Transfer(RemapPPtrTransfer&);

BEHAVIOUR_TABLE_INSTANTIATE_TRANSFER(StateKey)
BEHAVIOUR_TABLE_INSTANTIATE_TRANSFER(StateRange)
BEHAVIOUR_TABLE_INSTANTIATE_TRANSFER(StateMachineBehaviourVectorDescription)
#undef BEHAVIOUR_TABLE_INSTANTIATE_TRANSFER
} // namespace animator
