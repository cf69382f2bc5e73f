#include "Runtime/Serialization/LoadingTable.h"

#include "Runtime/Core/Utilities/IntegerHash.h"

#include <algorithm>
#include <utility>

namespace
{
LoadingTableEntry EmptyEntry()
{
    return LoadingTableEntry{LoadingTable::kEmptyKey, nullptr, nullptr, false, false, false};
}
} // namespace

LoadingTable::LoadingTable(MemLabelIdentifier label)
    : m_Buckets(label), m_Size(0), m_Deleted(0), m_ConsiderShrink(false)
{
    ResetBuckets(kMinBucketCount);
}

uint32_t LoadingTable::Hash(int32_t instanceID)
{
    return JenkinsIntegerHash(uint32_t(instanceID));
}

size_t LoadingTable::FindBucket(int32_t instanceID, bool& found) const
{
    const size_t mask = m_Buckets.size() - 1;
    size_t bucket = Hash(instanceID) & mask;
    size_t insertAt = size_t(-1);
    // The n-th probe moves n buckets further; with a power-of-two count this
    // visits every bucket, and at most half of them are ever in use.
    for (size_t probe = 1;; ++probe)
    {
        const int32_t key = m_Buckets[bucket].instanceID;
        if (key == kEmptyKey)
        {
            found = false;
            return insertAt != size_t(-1) ? insertAt : bucket;
        }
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

void LoadingTable::Prefetch(int32_t instanceID) const
{
    __builtin_prefetch(&m_Buckets[Hash(instanceID) & (m_Buckets.size() - 1)]);
}

LoadingTableEntry* LoadingTable::Find(int32_t instanceID)
{
    if (!IsLive(instanceID))
        return nullptr;
    bool found;
    const size_t bucket = FindBucket(instanceID, found);
    return found ? &m_Buckets[bucket] : nullptr;
}

const LoadingTableEntry* LoadingTable::Find(int32_t instanceID) const
{
    return const_cast<LoadingTable*>(this)->Find(instanceID);
}

LoadingTableEntry* LoadingTable::Find(int32_t instanceID, Probe& probe)
{
    probe = Probe();
    if (!IsLive(instanceID))
        return nullptr;
    probe.instanceID = instanceID;
    probe.bucket = FindBucket(instanceID, probe.found);
    probe.changes = m_Changes;
    return probe.found ? &m_Buckets[probe.bucket] : nullptr;
}

LoadingTableEntry* LoadingTable::FindUnlessProbed(int32_t instanceID, Probe& probe)
{
    if (probe.instanceID == instanceID && probe.changes == m_Changes && probe.bucket < m_Buckets.size())
        return probe.found ? &m_Buckets[probe.bucket] : nullptr;
    return Find(instanceID, probe);
}

LoadingTableEntry* LoadingTable::FindAt(int32_t instanceID, const Probe& probe)
{
    if (IsLive(instanceID) && probe.bucket < m_Buckets.size() && m_Buckets[probe.bucket].instanceID == instanceID)
        return &m_Buckets[probe.bucket];
    return Find(instanceID);
}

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
    return bucketCount != m_Buckets.size() || (m_Size + m_Deleted + 1) * 2 > bucketCount;
}

LoadingTableEntry& LoadingTable::InsertIntoBucket(size_t bucket, const LoadingTableEntry& entry)
{
    if (m_Buckets[bucket].instanceID == kDeletedKey)
        --m_Deleted;
    m_Buckets[bucket] = entry;
    ++m_Size;
    ++m_Changes;
    return m_Buckets[bucket];
}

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
    if (NeedsRehashForInsert(bucketCount))
        Rehash(bucketCount);
    else if (probe.instanceID == entry.instanceID && probe.changes == m_Changes && !probe.found &&
             probe.bucket < m_Buckets.size())
        return InsertIntoBucket(probe.bucket, entry);

    bool found;
    const size_t bucket = FindBucket(entry.instanceID, found);
    if (found)
        return m_Buckets[bucket];
    return InsertIntoBucket(bucket, entry);
}

bool LoadingTable::Erase(int32_t instanceID)
{
    LoadingTableEntry* entry = Find(instanceID);
    if (entry == nullptr)
        return false;
    Erase(*entry);
    return true;
}

void LoadingTable::Erase(LoadingTableEntry& entry)
{
    entry = EmptyEntry();
    entry.instanceID = kDeletedKey;
    --m_Size;
    ++m_Deleted;
    ++m_Changes;
    m_ConsiderShrink = true;
}

void LoadingTable::Reserve(size_t additional)
{
    m_ConsiderShrink = false;
    size_t bucketCount = m_Buckets.size();
    while ((m_Size + additional) * 2 > bucketCount)
        bucketCount *= 2;
    if (bucketCount != m_Buckets.size())
        Rehash(bucketCount);
}

void LoadingTable::Clear()
{
    ResetBuckets(kMinBucketCount);
}

void LoadingTable::GetSortedInstanceIDs(dynamic_array<int32_t>& out) const
{
    out.clear();
    out.reserve(m_Size);
    ForEach([&out](const LoadingTableEntry& entry) { out.push_back(entry.instanceID); });
    std::sort(out.begin(), out.end());
}

void LoadingTable::ResetBuckets(size_t bucketCount)
{
    m_Buckets.clear_dealloc();
    m_Buckets.resize_initialized(bucketCount, EmptyEntry());
    m_Size = 0;
    m_Deleted = 0;
    m_ConsiderShrink = false;
    ++m_Changes;
}

void LoadingTable::Rehash(size_t bucketCount)
{
    dynamic_array<LoadingTableEntry> old(std::move(m_Buckets));
    ResetBuckets(bucketCount);
    for (size_t i = 0; i < old.size(); ++i)
    {
        if (!IsLive(old[i].instanceID))
            continue;
        bool found;
        m_Buckets[FindBucket(old[i].instanceID, found)] = old[i];
        ++m_Size;
    }
}
