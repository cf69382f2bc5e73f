#pragma once
// LoadingTable: the persistent manager's table of objects that are being
// loaded, keyed by instance ID. Open addressing over a power-of-two bucket
// array (32 at first; doubled when an insertion would make it more than half
// full; halved, not below 32, at the next insertion once erasing left fewer
// than a fifth of the buckets holding entries). Empty key -1, deleted key -2.
// A bucket holds the key and the slot of its entry; the entries themselves
// lie in one array in the order they were inserted, so that a bucket stays
// small and a load walks its entries in the order it made them.
// Erasing never moves entries, so a walk may erase what it visits; inserting
// may rehash and move them. No lock inside: the owner guards it (the
// persistent manager's loading-table mutex).
//
// A bulk load of instance IDs first, first + 2, ..., last can index that
// range (IndexRange): its keys are then also found by position, with no
// probe of the hashed buckets, which stay the table's own form.

#include "Runtime/Core/Allocator/MemoryLabels.h"
#include "Runtime/Core/Containers/dynamic_array.h"
#include "Runtime/Core/Utilities/IntegerHash.h"

#include <cstddef>
#include <cstdint>

class Object;
class TypeTree;

struct LoadingTableEntry
{
    LoadingTableEntry() = default;
    LoadingTableEntry(int32_t id, const TypeTree* type, Object* produced, bool typeTreeChanged, bool isLoaded,
                      bool isLoadRequested)
        : instanceID(id), didTypeTreeChange(typeTreeChanged), loaded(isLoaded), loadRequested(isLoadRequested),
          oldType(type), object(produced)
    {
    }

    int32_t instanceID = -1;
    // The stored layout differed and the tolerant reader was used.
    bool didTypeTreeChange = false;
    // Read, and its threaded awake ran.
    bool loaded = false;
    // Somebody asked for its fields; false while only preallocated.
    bool loadRequested = false;
    // The stored type tree the object was read with; null until read.
    const TypeTree* oldType = nullptr;
    Object* object = nullptr;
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
        // False when the lookup went through the range index: an
        // insertion then finds its bucket itself.
        bool probed = false;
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
    // Erases an entry that Find returned.
    void Erase(LoadingTableEntry& entry);
    // Erases the entries of the listed keys in list order, as Erase would one
    // at a time, calling visit(LoadingTableEntry&) on each just before (it
    // may read the entry and its object, not change the table). Keys without
    // an entry are skipped. A list that empties the table clears the buckets
    // at once instead of marking each deleted: the bucket count stays, and
    // the next insertion shrinks the table as it would have.
    template <class F> void EraseEach(const int32_t* instanceIDs, size_t count, F&& visit)
    {
        dynamic_array<int32_t> erased(kMemTempAlloc);
        for (size_t i = 0; i < count; ++i)
        {
            // visit mostly reads the object: fetch it ahead.
            if (i + kObjectPrefetchDistance < count)
                __builtin_prefetch(IndexedObject(instanceIDs[i + kObjectPrefetchDistance]));
            LoadingTableEntry* entry = Find(instanceIDs[i]);
            // An entry already taken by this walk keeps its bucket until the
            // end but is no longer its key's.
            if (entry == nullptr || entry->instanceID != instanceIDs[i])
                continue;
            visit(*entry);
            erased.push_back(entry->instanceID);
            ReleaseEntry(*entry);
        }
        EraseBucketsOf(erased);
    }
    // Room for that many more entries without rebuilding.
    void Reserve(size_t additional);
    // For prefetching, a few keys ahead in walks over lists of keys, so that
    // the random accesses of a large table overlap: where a lookup or an
    // insertion of this key begins, and the object of an indexed key (null
    // for other keys). The callers prefetch themselves: a compiler may drop
    // a call to a function whose only effect is a prefetch.
    const void* BucketAddress(int32_t instanceID) const
    {
        return &m_Buckets[Hash(instanceID) & (m_Buckets.size() - 1)];
    }
    const Object* IndexedObject(int32_t instanceID) const
    {
        const ptrdiff_t index = RangeIndex(instanceID);
        if (index < 0)
            return nullptr;
        const uint32_t slot = m_RangeSlots[size_t(index)];
        return slot < kErasedSlot ? m_Entries[slot].object : nullptr;
    }
    // Empty again, with 32 buckets and no range index.
    void Clear();

    // Indexes the instance IDs first, first + 2, ..., last by position,
    // entries already in the table included, in place of any earlier range.
    // A range longer than what the table may hold is not indexed (false):
    // those keys are then found by hash alone. `fresh` says that no object
    // has had any of these IDs so far (a range just reserved for a load).
    bool IndexRange(int32_t first, int32_t last, size_t expectedEntries, bool fresh);
    // True when the ID lies in a fresh indexed range and the table has not
    // held it since: then no object anywhere has this ID, for objects with
    // such IDs are made only through the table.
    bool NeverHeld(int32_t instanceID) const
    {
        const ptrdiff_t index = m_RangeFresh ? RangeIndex(instanceID) : -1;
        return index >= 0 && m_RangeSlots[size_t(index)] == kNoSlot;
    }

    size_t Size() const { return m_Size; }
    bool Empty() const { return m_Size == 0; }
    size_t BucketCount() const { return m_Buckets.size(); }

    // Calls f(LoadingTableEntry&) for every entry in bucket order.
    template <class F> void ForEach(F&& f)
    {
        for (size_t i = 0; i < m_Buckets.size(); ++i)
        {
            // The entries lie elsewhere: fetch one a few buckets ahead.
            if (i + kWalkPrefetchDistance < m_Buckets.size() && IsLive(m_Buckets[i + kWalkPrefetchDistance].key))
                __builtin_prefetch(&m_Entries[m_Buckets[i + kWalkPrefetchDistance].slot]);
            if (IsLive(m_Buckets[i].key))
                f(m_Entries[m_Buckets[i].slot]);
        }
    }
    template <class F> void ForEach(F&& f) const
    {
        for (size_t i = 0; i < m_Buckets.size(); ++i)
            if (IsLive(m_Buckets[i].key))
                f(m_Entries[m_Buckets[i].slot]);
    }
    // Whether any entry satisfies p(const LoadingTableEntry&); walks the
    // entries in memory order, which is cheaper than bucket order.
    template <class P> bool AnyOf(P&& p) const
    {
        for (size_t i = 0; i < m_Entries.size(); ++i)
            if (IsLive(m_Entries[i].instanceID) && p(m_Entries[i]))
                return true;
        return false;
    }

    // The instance IDs of every entry, ascending (for binary searches).
    void GetSortedInstanceIDs(dynamic_array<int32_t>& out) const;

    // Robert Jenkins' 32-bit integer hash.
    static uint32_t Hash(int32_t instanceID) { return JenkinsIntegerHash(uint32_t(instanceID)); }

private:
    struct Bucket
    {
        int32_t key;
        uint32_t slot; // of the entry in m_Entries, for live keys
    };
    // Range index values besides slots: never held, and held then erased.
    static constexpr uint32_t kNoSlot = 0xffffffffu;
    static constexpr uint32_t kErasedSlot = 0xfffffffeu;

    static bool IsLive(int32_t key) { return key != kEmptyKey && key != kDeletedKey; }
    // Bucket of the key, or the bucket where it would go (the first deleted
    // one met, else the empty one that ended the search).
    size_t FindBucket(int32_t instanceID, bool& found) const;
    // Position of the key in the range index, or -1 outside it.
    ptrdiff_t RangeIndex(int32_t instanceID) const
    {
        const int64_t offset = int64_t(instanceID) - m_RangeFirst;
        if (offset < 0 || (offset & 1) != 0 || size_t(offset >> 1) >= m_RangeSlots.size())
            return -1;
        return ptrdiff_t(offset >> 1);
    }
    LoadingTableEntry* FindHashed(int32_t instanceID);
    void Rehash(size_t bucketCount);
    void ResetBuckets(size_t bucketCount);
    // Moves the live entries to the front of m_Entries, in their order.
    void CompactEntries();
    // The bucket count an insertion needs, and whether the table must be rebuilt.
    bool NeedsRehashForInsert(size_t& bucketCount);
    LoadingTableEntry& InsertIntoBucket(size_t bucket, const LoadingTableEntry& entry);
    void EraseAt(size_t bucket);
    // The two halves of erasing: the entry (its slot freed, its range
    // position marked erased), then the buckets of keys whose entries went.
    void ReleaseEntry(LoadingTableEntry& entry);
    void EraseBucketsOf(const dynamic_array<int32_t>& keys);
    static constexpr size_t kObjectPrefetchDistance = 8;
    static constexpr size_t kWalkPrefetchDistance = 16;

    dynamic_array<Bucket> m_Buckets;
    dynamic_array<LoadingTableEntry> m_Entries;
    // Slots of erased entries, reused by insertions.
    dynamic_array<uint32_t> m_FreeSlots;
    // Slot of instance ID m_RangeFirst + 2 i at i, when present.
    dynamic_array<uint32_t> m_RangeSlots;
    int32_t m_RangeFirst = 0;
    bool m_RangeFresh = false;
    size_t m_Size;
    size_t m_Deleted;
    bool m_ConsiderShrink;
    // Counts insertions, erasures and rebuilds: a probe taken at another
    // count may point at the wrong bucket for an insertion.
    uint64_t m_Changes = 0;
};
