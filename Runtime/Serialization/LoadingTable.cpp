/*
 * Maps instance IDs to loading entries through an open-addressed hash whose buckets hold a key and
 * a slot number, while the entries sit in an array of their own. Growing the hash therefore moves
 * buckets and leaves entries in place, unless many free slots make it compact them. An optional
 * index over a dense range of IDs answers lookups without hashing and must be kept in step with
 * every insertion and erasure. A lookup can leave a probe that spares the following insertion its
 * search, valid while the change counter stands still. Nothing here locks.
 */
#include "Runtime/Serialization/LoadingTable.h"

#include <algorithm>
#include <utility>

static_assert(sizeof(LoadingTableEntry) <= 24, "a loading-table entry fits 24 bytes");

LoadingTable::LoadingTable(MemLabelIdentifier label)
    : m_Buckets(label), m_Entries(label), m_FreeSlots(label), m_RangeSlots(label), m_Size(0), m_Deleted(0),
      m_ConsiderShrink(false)
{
    // FindBucket masks with the bucket count minus one, so there must be buckets before the first
    // lookup.
    ResetBuckets(kMinBucketCount);
}

// Returns the bucket holding the ID or, when it is absent, the one to insert into: the first
// deleted bucket passed, else the empty one that ended the search. With 8 buckets and a start at 3
// the order is 3, 4, 6, 1, 5, 2, 0, 7.
size_t LoadingTable::FindBucket(int32_t instanceID, bool& found) const
{
    const size_t mask = m_Buckets.size() - 1;
    size_t bucket = Hash(instanceID) & mask;
    size_t insertAt = size_t(-1);
    // The n-th probe moves n buckets further; with a power-of-two count this
    // visits every bucket, and at most half of them are ever in use.
    for (size_t probe = 1;; ++probe)
    {
        const int32_t key = m_Buckets[bucket].key;
        if (key == kEmptyKey)
        {
            found = false;
            return insertAt != size_t(-1) ? insertAt : bucket;
        }
        // A deleted bucket does not end the search, as the ID may have been placed beyond it.
        if (key == kDeletedKey)
        {
            if (insertAt == size_t(-1))
                insertAt = bucket;
        }
        else if (key == instanceID)
        {
            found = true;
            return bucket;
        }
        bucket = (bucket + probe) & mask;
    }
}

LoadingTableEntry* LoadingTable::FindHashed(int32_t instanceID)
{
    bool found;
    const size_t bucket = FindBucket(instanceID, found);
    return found ? &m_Entries[m_Buckets[bucket].slot] : nullptr;
}

LoadingTableEntry* LoadingTable::Find(int32_t instanceID)
{
    if (!IsLive(instanceID))
        return nullptr;
    const ptrdiff_t index = RangeIndex(instanceID);
    if (index >= 0)
    {
        const uint32_t slot = m_RangeSlots[size_t(index)];
        // Within the range the index is final and the hash is not consulted; kNoSlot and
        // kErasedSlot must both fail this comparison.
        return slot < kErasedSlot ? &m_Entries[slot] : nullptr;
    }
    return FindHashed(instanceID);
}

const LoadingTableEntry* LoadingTable::Find(int32_t instanceID) const
{
    return const_cast<LoadingTable*>(this)->Find(instanceID);
}

// An answer from the range index leaves probed false, because no bucket is known then; an
// insertion with that probe searches the hash itself.
LoadingTableEntry* LoadingTable::Find(int32_t instanceID, Probe& probe)
{
    probe = Probe();
    if (!IsLive(instanceID))
        return nullptr;
    probe.instanceID = instanceID;
    probe.changes = m_Changes;
    const ptrdiff_t index = RangeIndex(instanceID);
    if (index >= 0)
    {
        const uint32_t slot = m_RangeSlots[size_t(index)];
        probe.found = slot < kErasedSlot;
        return probe.found ? &m_Entries[slot] : nullptr;
    }
    probe.probed = true;
    probe.bucket = FindBucket(instanceID, probe.found);
    return probe.found ? &m_Entries[m_Buckets[probe.bucket].slot] : nullptr;
}

// Reuses a miss as well as a hit, provided the table has not changed since the probe.
LoadingTableEntry* LoadingTable::FindUnlessProbed(int32_t instanceID, Probe& probe)
{
    if (probe.instanceID == instanceID && probe.changes == m_Changes && probe.probed && probe.bucket < m_Buckets.size())
        return probe.found ? &m_Entries[m_Buckets[probe.bucket].slot] : nullptr;
    return Find(instanceID, probe);
}

// Unlike FindUnlessProbed it ignores the change counter: if the bucket still holds this ID, its
// current slot is right whatever else was inserted.
LoadingTableEntry* LoadingTable::FindAt(int32_t instanceID, const Probe& probe)
{
    if (IsLive(instanceID) && probe.probed && probe.bucket < m_Buckets.size() &&
        m_Buckets[probe.bucket].key == instanceID)
        return &m_Entries[m_Buckets[probe.bucket].slot];
    return Find(instanceID);
}

// Picks the bucket count for one more entry and consumes the shrink request, so the caller must
// act on the answer. After erasures, 100 entries in 1024 buckets go down to 256, if the minimum
// allows it.
bool LoadingTable::NeedsRehashForInsert(size_t& bucketCount)
{
    bucketCount = m_Buckets.size();
    // Shrinking waits for an insertion so that erasing never moves entries.
    if (m_ConsiderShrink)
    {
        m_ConsiderShrink = false;
        while (bucketCount > kMinBucketCount && m_Size * 5 < bucketCount)
            bucketCount /= 2;
    }
    // Deleted buckets count as used: a search only ends at an empty one.
    if ((m_Size + m_Deleted + 1) * 2 > bucketCount)
    {
        while ((m_Size + 1) * 2 > bucketCount)
            bucketCount *= 2;
    }
    // The count can stay the same and still need a rebuild: with 64 buckets, 20 entries and 12
    // deleted, 33 * 2 exceeds 64 but 21 * 2 does not, so rehashing in place just drops the deleted
    // ones.
    return bucketCount != m_Buckets.size() || (m_Size + m_Deleted + 1) * 2 > bucketCount;
}

// The bucket must come from a search for this absent ID with no change since. Appending may move
// the entry array, so entry pointers obtained earlier do not survive an insertion.
LoadingTableEntry& LoadingTable::InsertIntoBucket(size_t bucket, const LoadingTableEntry& entry)
{
    if (m_Buckets[bucket].key == kDeletedKey)
        --m_Deleted;
    uint32_t slot;
    if (!m_FreeSlots.empty())
    {
        slot = m_FreeSlots.back();
        m_FreeSlots.pop_back();
        m_Entries[slot] = entry;
    }
    else
    {
        slot = uint32_t(m_Entries.size());
        m_Entries.push_back(entry);
    }
    m_Buckets[bucket] = Bucket{entry.instanceID, slot};
    // Without this, Find would report an ID inside the range as absent.
    const ptrdiff_t index = RangeIndex(entry.instanceID);
    if (index >= 0)
        m_RangeSlots[size_t(index)] = slot;
    ++m_Size;
    ++m_Changes;
    return m_Entries[slot];
}

// An ID already present keeps its entry, and the new values are ignored.
LoadingTableEntry& LoadingTable::Insert(const LoadingTableEntry& entry)
{
    Probe probe;
    if (LoadingTableEntry* existing = Find(entry.instanceID, probe))
        return *existing;
    return Insert(entry, probe);
}

LoadingTableEntry& LoadingTable::Insert(const LoadingTableEntry& entry, const Probe& probe)
{
    size_t bucketCount;
    // Comes before the probe is used, since a rehash makes its bucket number meaningless.
    if (NeedsRehashForInsert(bucketCount))
        Rehash(bucketCount);
    else if (probe.instanceID == entry.instanceID && probe.changes == m_Changes && probe.probed && !probe.found &&
             probe.bucket < m_Buckets.size())
        return InsertIntoBucket(probe.bucket, entry);

    bool found;
    const size_t bucket = FindBucket(entry.instanceID, found);
    if (found)
        return m_Entries[m_Buckets[bucket].slot];
    return InsertIntoBucket(bucket, entry);
}

bool LoadingTable::Erase(int32_t instanceID)
{
    if (!IsLive(instanceID))
        return false;
    bool found;
    const size_t bucket = FindBucket(instanceID, found);
    if (!found)
        return false;
    EraseAt(bucket);
    return true;
}

void LoadingTable::Erase(LoadingTableEntry& entry)
{
    bool found;
    const size_t bucket = FindBucket(entry.instanceID, found);
    if (found)
        EraseAt(bucket);
}

// Frees the slot but leaves the bucket, which the caller must mark deleted, at once as EraseAt
// does or in bulk through EraseBucketsOf. The entry must be an element of m_Entries, as its slot
// is computed from its address.
void LoadingTable::ReleaseEntry(LoadingTableEntry& entry)
{
    const ptrdiff_t index = RangeIndex(entry.instanceID);
    if (index >= 0)
        m_RangeSlots[size_t(index)] = kErasedSlot;
    m_FreeSlots.push_back(uint32_t(&entry - m_Entries.data()));
    entry = LoadingTableEntry();
    // CompactEntries recognises free slots by this key.
    entry.instanceID = kDeletedKey;
    --m_Size;
    ++m_Changes;
    m_ConsiderShrink = true;
}

void LoadingTable::EraseAt(size_t bucket)
{
    // Must run first, as the slot number is lost once the bucket is overwritten.
    ReleaseEntry(m_Entries[m_Buckets[bucket].slot]);
    m_Buckets[bucket] = Bucket{kDeletedKey, kNoSlot};
    ++m_Deleted;
}

// Second half of a bulk erasure: the entries were released before, so m_Size is already reduced
// and only the buckets are marked here.
void LoadingTable::EraseBucketsOf(const dynamic_array<int32_t>& keys)
{
    if (keys.empty())
        return;
    if (m_Size == 0)
    {
        // Nothing is left to find: every bucket empty is what the erasures
        // and the rebuild at the next insertion come to.
        std::fill(m_Buckets.begin(), m_Buckets.end(), Bucket{kEmptyKey, kNoSlot});
        m_Deleted = 0;
        m_Entries.clear();
        m_FreeSlots.clear();
        return;
    }
    for (size_t i = 0; i < keys.size(); ++i)
    {
        if (i + kObjectPrefetchDistance < keys.size())
            __builtin_prefetch(BucketAddress(keys[i + kObjectPrefetchDistance]), 1);
        bool found;
        const size_t bucket = FindBucket(keys[i], found);
        if (!found)
            continue;
        m_Buckets[bucket] = Bucket{kDeletedKey, kNoSlot};
        ++m_Deleted;
    }
}

void LoadingTable::Reserve(size_t additional)
{
    // Otherwise the first insertion could shrink the table again and undo the reservation.
    m_ConsiderShrink = false;
    size_t bucketCount = m_Buckets.size();
    while ((m_Size + additional) * 2 > bucketCount)
        bucketCount *= 2;
    // Deleted buckets would make the first insertion rebuild: rebuild now.
    if (bucketCount != m_Buckets.size() || (m_Size + m_Deleted + additional) * 2 > bucketCount)
        Rehash(bucketCount);
    // Read after the rehash, which may have compacted the entries and emptied the free list. Free
    // slots are used first: 100 more with 30 free need room for 70.
    if (additional > m_FreeSlots.size())
        m_Entries.reserve(m_Entries.size() + additional - m_FreeSlots.size());
}

void LoadingTable::Clear()
{
    ResetBuckets(kMinBucketCount);
    m_Entries.clear_dealloc();
    m_FreeSlots.clear_dealloc();
    m_RangeSlots.clear_dealloc();
    m_RangeFirst = 0;
    m_RangeFresh = false;
}

// Drops the old index, then builds one with a position for every second ID: 10 to 20 takes 6
// positions. On false there is no index and lookups hash.
bool LoadingTable::IndexRange(int32_t first, int32_t last, size_t expectedEntries, bool fresh)
{
    m_RangeSlots.clear();
    m_RangeFirst = 0;
    m_RangeFresh = false;
    if (first > last || first <= 0)
        return false;
    const size_t count = size_t((int64_t(last) - first) / 2 + 1);
    // The index costs 4 bytes a position: only a dense range pays.
    if (count > 2 * (expectedEntries + m_Size) + 64)
    {
        m_RangeSlots.clear_dealloc();
        return false;
    }
    m_RangeSlots.resize_initialized(count, kNoSlot);
    m_RangeFirst = first;
    m_RangeFresh = fresh;
    // Entries already present must be entered, because Find does not fall back to the hash inside
    // the range.
    for (size_t i = 0; i < m_Buckets.size(); ++i)
    {
        const ptrdiff_t index = IsLive(m_Buckets[i].key) ? RangeIndex(m_Buckets[i].key) : -1;
        if (index >= 0)
            m_RangeSlots[size_t(index)] = m_Buckets[i].slot;
    }
    return true;
}

void LoadingTable::GetSortedInstanceIDs(dynamic_array<int32_t>& out) const
{
    out.clear();
    out.reserve(m_Size);
    for (size_t i = 0; i < m_Buckets.size(); ++i)
        if (IsLive(m_Buckets[i].key))
            out.push_back(m_Buckets[i].key);
    std::sort(out.begin(), out.end());
}

void LoadingTable::ResetBuckets(size_t bucketCount)
{
    m_Buckets.clear_dealloc();
    m_Buckets.resize_initialized(bucketCount, Bucket{kEmptyKey, kNoSlot});
    m_Size = 0;
    m_Deleted = 0;
    m_ConsiderShrink = false;
    // Makes every probe taken earlier stale.
    ++m_Changes;
}

// Closes the gaps and redirects buckets and range index. With slots 0, 2 and 4 live, they become
// 0, 1 and 2. Each live bucket must refer to a live entry, since newSlots is left unset for free
// ones.
void LoadingTable::CompactEntries()
{
    dynamic_array<uint32_t> newSlots(kMemTempAlloc);
    newSlots.resize_uninitialized(m_Entries.size());
    size_t to = 0;
    for (size_t from = 0; from < m_Entries.size(); ++from)
    {
        if (!IsLive(m_Entries[from].instanceID))
            continue;
        newSlots[from] = uint32_t(to);
        if (to != from)
            m_Entries[to] = m_Entries[from];
        const ptrdiff_t index = RangeIndex(m_Entries[to].instanceID);
        if (index >= 0)
            m_RangeSlots[size_t(index)] = uint32_t(to);
        ++to;
    }
    m_Entries.resize_uninitialized(to);
    m_FreeSlots.clear();
    if (m_Entries.capacity() > 2 * to + kMinBucketCount)
    {
        m_Entries.shrink_to_fit();
        m_FreeSlots.shrink_to_fit();
    }
    for (size_t i = 0; i < m_Buckets.size(); ++i)
        if (IsLive(m_Buckets[i].key))
            m_Buckets[i].slot = newSlots[m_Buckets[i].slot];
}

void LoadingTable::Rehash(size_t bucketCount)
{
    // The keys go into the new buckets in the old buckets' order, as they
    // always did; their entries stay where they are.
    dynamic_array<Bucket> old(std::move(m_Buckets));
    ResetBuckets(bucketCount);
    for (size_t i = 0; i < old.size(); ++i)
    {
        if (!IsLive(old[i].key))
            continue;
        bool found;
        // The keys are unique, so this yields a free bucket; the slot number is carried over with
        // the key.
        m_Buckets[FindBucket(old[i].key, found)] = old[i];
        // ResetBuckets set the size to zero, so it is counted up again here.
        ++m_Size;
    }
    // Erased slots are given up once they outnumber the entries, so that a
    // table emptied after a large load does not keep them.
    if (m_FreeSlots.size() > m_Size + kMinBucketCount)
        CompactEntries();
}
