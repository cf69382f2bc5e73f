/*
 * Stores each key twice: Insert puts it in a bucket through FindSlot, then records that bucket's
 * position in the index, which is where Find searches. A new bucket array makes the recorded
 * positions stale, so Rehash and Reset both end in RebuildIndex. Keys are not removed singly, so a
 * probe may stop at the first hole.
 */
#include "Runtime/Shaders/ShaderLang/KeywordSetCache.h"

namespace ShaderLang
{
namespace
{
ShaderKeywordSet ReservedKey()
{
    ShaderKeywordSet key;
    key.words[0] = ~uint64_t(0);
    key.words[1] = 0;
    return key;
}
} // namespace

size_t KeywordSetCache::Hash(uint64_t k)
{
    const uint64_t a = k * 0x1001u + 0x7ED55D16u;
    const uint64_t b = a ^ 0xC761C23Cu ^ (a >> 19);
    return size_t(b * 33u + 0x165667B1u);
}

size_t KeywordSetCache::FindSlot(const ShaderKeywordSet& key) const
{
    const size_t mask = m_Buckets.size() - 1;
    // With 32 buckets, a first word of 0 starts at bucket 1 and goes on to 2, 4 and 7. Steps that
    // grow by one reach every bucket of a power-of-two array.
    size_t slot = Hash(key.words[0]) & mask;
    // The count stays below half the buckets, so an empty bucket is reached.
    for (size_t step = 1;; ++step)
    {
        const Bucket& bucket = m_Buckets[slot];
        if (bucket.key == key || IsReservedKey(bucket.key))
            return slot;
        slot = (slot + step) & mask;
    }
}

bool KeywordSetCache::Find(const ShaderKeywordSet& key, SubProgram*& outValue) const
{
    if (IsReservedKey(key))
        return false;
    // The index is as large as the buckets and as full, so it has a hole.
    const size_t mask = m_Index.size() - 1;
    for (size_t i = IndexHome(key);; i = (i + 1) & mask)
    {
        const uint32_t entry = m_Index[i];
        if (entry == 0)
            return false;
        const Bucket& bucket = m_Buckets[entry - 1];
        if (bucket.key == key)
        {
            outValue = bucket.value;
            return true;
        }
    }
}

void KeywordSetCache::AddToIndex(size_t slot)
{
    const size_t mask = m_Index.size() - 1;
    size_t i = IndexHome(m_Buckets[slot].key);
    while (m_Index[i] != 0)
        i = (i + 1) & mask;
    m_Index[i] = uint32_t(slot + 1);
}

void KeywordSetCache::RebuildIndex()
{
    m_Index.clear_dealloc();
    m_Index.resize_initialized(m_Buckets.size(), 0);
    // Keeps just the top bits the index needs: 32 buckets give a shift of 59 and homes 0 to 31.
    // AddToIndex reads the shift, so it is set before the loop.
    m_IndexShift = 64 - __builtin_ctzll(uint64_t(m_Buckets.size()));
    for (size_t slot = 0; slot < m_Buckets.size(); ++slot)
        if (!IsReservedKey(m_Buckets[slot].key))
            AddToIndex(slot);
}

void KeywordSetCache::Insert(const ShaderKeywordSet& key, SubProgram* value)
{
    if (IsReservedKey(key))
        return;
    size_t slot = FindSlot(key);
    if (!IsReservedKey(m_Buckets[slot].key))
    {
        m_Buckets[slot].value = value;
        return;
    }
    // Replacing a value returns above and never grows. A 16th key still fits 32 buckets (32 > 32
    // fails); a 17th gives 34 and doubles them to 64.
    if ((m_Count + 1) * 2 > m_Buckets.size())
    {
        size_t buckets = m_Buckets.size();
        while ((m_Count + 1) * 2 > buckets)
            buckets *= 2;
        Rehash(buckets);
        // The earlier slot was a position in the array that Rehash replaced.
        slot = FindSlot(key);
    }
    m_Buckets[slot] = Bucket{key, value};
    AddToIndex(slot);
    ++m_Count;
}

void KeywordSetCache::Rehash(size_t bucketCount)
{
    dynamic_array<Bucket> old(std::move(m_Buckets));
    m_Buckets = dynamic_array<Bucket>(kMemShader);
    m_Buckets.resize_initialized(bucketCount, Bucket{ReservedKey(), nullptr});
    // FindSlot probes m_Buckets with its current size, so the new array must be filled with
    // reserved keys before the entries move.
    for (const Bucket& bucket : old)
        if (!IsReservedKey(bucket.key))
            m_Buckets[FindSlot(bucket.key)] = bucket;
    RebuildIndex();
}

void KeywordSetCache::Reset()
{
    m_Buckets.clear_dealloc();
    m_Buckets.resize_initialized(kInitialBuckets, Bucket{ReservedKey(), nullptr});
    m_Count = 0;
    RebuildIndex();
}
} // namespace ShaderLang
