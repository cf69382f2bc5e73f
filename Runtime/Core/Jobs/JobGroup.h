#pragma once
// The records of the job system, recycled through the shared pools. Only the
// job queue and its tests use them directly.

#include "Runtime/Core/Jobs/JobTypes.h"
#include "Runtime/Core/Threads/AtomicNode.h"
#include "Runtime/Core/Threads/AtomicPair.h"

#include <atomic>

// One job. The next pointer is the node's; the three payload words hold the
// function, the user data and the index word. Owned by whoever popped it from
// the job stack or a pool.
struct alignas(16) JobInfo : AtomicNode
{
    JobGroup* group;

    // Bit 31 of the index word marks a for-each job; bits 0-30 are its index.
    static const uint32_t kForEachBit = 0x80000000u;

    JobInfo* NextJob() const { return static_cast<JobInfo*>(Next()); }
    void SetFunction(void (*function)()) { data[0] = reinterpret_cast<void*>(function); }
    void (*GetFunction() const)() { return reinterpret_cast<void (*)()>(data[0]); }
    void SetUserData(void* userData) { data[1] = userData; }
    void* GetUserData() const { return data[1]; }
    void SetIndexWord(uint32_t word) { data[2] = reinterpret_cast<void*>(uintptr_t(word)); }
    uint32_t GetIndexWord() const { return uint32_t(reinterpret_cast<uintptr_t>(data[2])); }
};

// A group of jobs. Its state pair (head job, generation tag) changes only by
// 16-byte exchange; the count only by atomic add. Travels with a pool node
// whose first payload word points back at it.
struct alignas(16) JobGroup
{
    // Bit 31 of the count: a group queue still holds the group.
    static const uint32_t kQueuedBit = 0x80000000u;

    AtomicPair state;
    std::atomic<uint32_t> count;
    JobInfo* tail;
    JobCompletionFunc completion;
    void* completionUserData;
    AtomicNode* node;
    JobGroupID dependency;
    std::atomic<int32_t> priority;

    // Also loads the head: the 16-byte exchange publishes through the pair's
    // first word, and an acquire there is what orders the readers after it.
    uint64_t LoadTag() const { return AtomicLoadPair(&state).tag; }
    AtomicPair LoadState() const { return AtomicLoadPair(&state); }
    // A stale waiter may still exchange the pair of a group in its next use.
    JobInfo* LoadHead() const { return static_cast<JobInfo*>(__atomic_load_n(&state.ptr, __ATOMIC_ACQUIRE)); }
    bool CompareExchangeState(AtomicPair& expected, AtomicPair desired)
    {
        return AtomicCompareExchangePair(&state, expected, desired);
    }
};

inline JobGroup* GroupOfNode(const AtomicNode* node)
{
    return static_cast<JobGroup*>(node->GetData(0));
}

// A handle keeps only the low 32 bits of the tag, so it is compared in those
// bits: the group is still pending (tag = version - 2) or running
// (tag = version - 1) for it.
inline bool JobGroupIsPendingFor(uint64_t tag, uint32_t version)
{
    return uint32_t(tag) == version - 2u;
}
inline bool JobGroupIsRunningFor(uint64_t tag, uint32_t version)
{
    return uint32_t(tag) == version - 1u;
}
inline bool JobGroupIsIncompleteFor(uint64_t tag, uint32_t version)
{
    return JobGroupIsPendingFor(tag, version) || JobGroupIsRunningFor(tag, version);
}
