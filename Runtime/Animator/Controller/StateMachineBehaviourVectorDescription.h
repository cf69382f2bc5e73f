#pragma once
// The table that tells, for each (state, layer) of a controller, which
// entries of its behaviour list belong there: pairs sorted by key, each a
// slice of one index list. Owned by the controller asset; main thread.

#include "Runtime/Core/Containers/dynamic_array.h"

#include <cstdint>
#include <utility>

namespace animator
{

struct StateKey
{
    uint32_t m_StateID = 0;
    int32_t m_LayerIndex = -1;

    // By the state ID as unsigned, then by the layer as signed.
    bool operator<(const StateKey& other) const
    {
        if (m_StateID != other.m_StateID)
            return m_StateID < other.m_StateID;
        return m_LayerIndex < other.m_LayerIndex;
    }
    bool operator==(const StateKey&) const = default;

    static const char* GetTypeString() { return "StateKey"; }
    static bool MightContainPPtr() { return false; }
    template <class TransferFunction> void Transfer(TransferFunction& transfer);
};

// A slice of m_StateMachineBehaviourIndices.
struct StateRange
{
    uint32_t m_StartIndex = 0;
    uint32_t m_Count = 0;

    static const char* GetTypeString() { return "StateRange"; }
    static bool MightContainPPtr() { return false; }
    template <class TransferFunction> void Transfer(TransferFunction& transfer);
};

struct StateMachineBehaviourVectorDescription
{
    typedef std::pair<StateKey, StateRange> RangePair;

    // Sorted by key (stored data are expected in key order; reading does
    // not sort).
    dynamic_array<RangePair> m_StateMachineBehaviourRanges;
    // Positions in the controller's behaviour list.
    dynamic_array<uint32_t> m_StateMachineBehaviourIndices;

    // The range of the key, or null when it has none.
    const StateRange* FindRange(const StateKey& key) const;
    // Calls visit(position) for each index of the key's range that is a
    // position below behaviourCount; others are skipped.
    template <class Visit> void ForEachBehaviour(const StateKey& key, uint32_t behaviourCount, Visit visit) const
    {
        const StateRange* range = FindRange(key);
        if (range == nullptr)
            return;
        const uint64_t end = uint64_t(range->m_StartIndex) + range->m_Count;
        for (uint64_t i = range->m_StartIndex; i < end && i < m_StateMachineBehaviourIndices.size(); ++i)
        {
            const uint32_t position = m_StateMachineBehaviourIndices[size_t(i)];
            if (position < behaviourCount)
                visit(position);
        }
    }
    void Clear();

    static const char* GetTypeString() { return "StateMachineBehaviourVectorDescription"; }
    static bool MightContainPPtr() { return false; }
    template <class TransferFunction> void Transfer(TransferFunction& transfer);
};
} // namespace animator
