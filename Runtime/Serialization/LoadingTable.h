#pragma once
// LoadingTable: the persistent manager's table of objects that are being
// loaded, keyed by instance ID. Open addressing over a power-of-two bucket
// array (32 at first; doubled when an insertion would make it more than half
// full; halved, not below 32, at the next insertion once erasing left fewer
// than a fifth of the buckets holding entries). Empty key -1, deleted key -2.
// Erasing never moves entries, so a walk may erase what it visits; inserting
// may rehash. No lock inside: the owner guards it (the persistent manager's
// loading-table mutex).

#include "Runtime/Core/Allocator/MemoryLabels.h"
#include "Runtime/Core/Containers/dynamic_array.h"

#include <cstddef>
#include <cstdint>

class Object;
class TypeTree;

struct LoadingTableEntry
{
    int32_t instanceID;
    // The stored type tree the object was read with; null until read.
    const TypeTree* oldType;
    Object* object;
    // The stored layout differed and the tolerant reader was used.
    bool didTypeTreeChange;
    // Read, and its threaded awake ran.
    bool loaded;
    // Somebody asked for its fields; false while only preallocated.
    bool loadRequested;
};

class LoadingTable
{
public:
    enum : int32_t
    {
        kEmptyKey = -1,
        kDeletedKey = -2,
    };
    static constexpr size_t kMinBucketCount = 32;

    explicit LoadingTable(MemLabelIdentifier label = kMemSerialization);

    // Null when absent.
    LoadingTableEntry* Find(int32_t instanceID);
    const LoadingTableEntry* Find(int32_t instanceID) const;
    // Grows first when needed. An entry already there is returned unchanged.
    // The instance ID must not be one of the two reserved keys.
    LoadingTableEntry& Insert(const LoadingTableEntry& entry);
    // False when absent.
    bool Erase(int32_t instanceID);
    // Empty again, with 32 buckets.
    void Clear();

    size_t Size() const { return m_Size; }
    bool Empty() const { return m_Size == 0; }
    size_t BucketCount() const { return m_Buckets.size(); }

    // Calls f(LoadingTableEntry&) for every entry in bucket order.
    template <class F> void ForEach(F&& f)
    {
        for (size_t i = 0; i < m_Buckets.size(); ++i)
            if (IsLive(m_Buckets[i].instanceID))
                f(m_Buckets[i]);
    }
    template <class F> void ForEach(F&& f) const
    {
        for (size_t i = 0; i < m_Buckets.size(); ++i)
            if (IsLive(m_Buckets[i].instanceID))
                f(m_Buckets[i]);
    }

    // The instance IDs of every entry, ascending (for binary searches).
    void GetSortedInstanceIDs(dynamic_array<int32_t>& out) const;

    // Robert Jenkins' 32-bit integer hash.
    static uint32_t Hash(int32_t instanceID);

private:
    static bool IsLive(int32_t key) { return key != kEmptyKey && key != kDeletedKey; }
    // Bucket of the key, or the bucket where it would go (the first deleted
    // one met, else the empty one that ended the search).
    size_t FindBucket(int32_t instanceID, bool& found) const;
    void Rehash(size_t bucketCount);
    void ResetBuckets(size_t bucketCount);

    dynamic_array<LoadingTableEntry> m_Buckets;
    size_t m_Size;
    size_t m_Deleted;
    bool m_ConsiderShrink;
};
