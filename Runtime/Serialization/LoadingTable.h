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

    // One probe that serves a lookup, the insertion after it and later
    // lookups of the same entry, so that loading an object probes once.
    struct Probe
    {
        size_t bucket = 0;
        uint64_t changes = 0; // the table's change count when probed
        int32_t instanceID = kEmptyKey;
        bool found = false;
    };
    // Null when absent; the probe remembers where it would go.
    LoadingTableEntry* Find(int32_t instanceID, Probe& probe);
    // Insert() that reuses the probe of an absent key when nothing changed
    // the table since.
    LoadingTableEntry& Insert(const LoadingTableEntry& entry, const Probe& probe);
    // Find() that trusts a probe of the same key taken with nothing changed
    // since (refreshing the probe otherwise).
    LoadingTableEntry* FindUnlessProbed(int32_t instanceID, Probe& probe);
    // Find() that first looks in the probe's bucket (valid even after other
    // changes: a key lies in one bucket at most).
    LoadingTableEntry* FindAt(int32_t instanceID, const Probe& probe);
    // False when absent.
    bool Erase(int32_t instanceID);
    // Erases an entry that Find returned, without searching for it again.
    void Erase(LoadingTableEntry& entry);
    // Room for that many more entries without rebuilding.
    void Reserve(size_t additional);
    // Starts fetching the first bucket a lookup of this key visits: walks
    // over a list of keys call it a few keys ahead, so that the random
    // bucket accesses of a large table overlap.
    void Prefetch(int32_t instanceID) const;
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
    // The bucket count an insertion needs, and whether the table must be rebuilt.
    bool NeedsRehashForInsert(size_t& bucketCount);
    LoadingTableEntry& InsertIntoBucket(size_t bucket, const LoadingTableEntry& entry);

    dynamic_array<LoadingTableEntry> m_Buckets;
    size_t m_Size;
    size_t m_Deleted;
    bool m_ConsiderShrink;
    // Counts insertions, erasures and rebuilds: a probe taken at another
    // count may point at the wrong bucket for an insertion.
    uint64_t m_Changes = 0;
};
