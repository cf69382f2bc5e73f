#pragma once
// The open-addressing table behind the back-end's keyed maps: power-of-two
// buckets (never below 32), quadratic probing, grown before an insertion
// that would pass half occupancy, shrunk on the insertion after an erase
// when under a fifth is live. Two reserved keys mark free and erased
// buckets; they cannot be stored. Not locked: one thread at a time.

#include "Runtime/Core/Utilities/MurmurHash.h"

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <type_traits>
#include <vector>

// Keys hashed and compared as raw bytes; free buckets all 0xFE, erased all
// 0xFF. The key's padding must be cleared by whoever fills it.
template <class Key> struct D3D12ByteKeyTraits
{
    static_assert(std::is_trivially_copyable<Key>::value, "raw-byte keys");
    static Key Filled(uint8_t byte)
    {
        Key key;
        std::memset(static_cast<void*>(&key), byte, sizeof(Key));
        return key;
    }
    static Key Empty() { return Filled(0xFE); }
    static Key Deleted() { return Filled(0xFF); }
    static bool Equal(const Key& a, const Key& b) { return std::memcmp(&a, &b, sizeof(Key)) == 0; }
    static uint64_t Hash(const Key& key)
    {
        uint64_t halves[2];
        MurmurHash3_x64_128(&key, sizeof(Key), 0xDEADBEEFu, halves);
        return halves[0] ^ halves[1];
    }
};

// Pointer keys: free is null, erased all ones, hashed by MurmurHash3's
// 64-bit finaliser (pointers differ mostly in their middle bits).
template <class Pointer> struct D3D12PointerKeyTraits
{
    static Pointer Empty() { return nullptr; }
    static Pointer Deleted() { return reinterpret_cast<Pointer>(~uintptr_t(0)); }
    static bool Equal(Pointer a, Pointer b) { return a == b; }
    static uint64_t Hash(Pointer key)
    {
        uint64_t x = uint64_t(reinterpret_cast<uintptr_t>(key));
        x ^= x >> 33;
        x *= 0xff51afd7ed558ccdull;
        x ^= x >> 33;
        x *= 0xc4ceb9fe1a85ec53ull;
        x ^= x >> 33;
        return x;
    }
};

template <class Key, class Value, class Traits> class DenseHashTable
{
public:
    static constexpr size_t kMinBuckets = 32;

    struct Bucket
    {
        Key key;
        Value value;
    };

    DenseHashTable() { Clear(); }

    size_t BucketCount() const { return m_Buckets.size(); }
    // Live entries.
    size_t Size() const { return m_Entries - m_Deleted; }
    size_t DeletedCount() const { return m_Deleted; }

    Value* Find(const Key& key)
    {
        const size_t at = FindBucket(key);
        return at == kNone ? nullptr : &m_Buckets[at].value;
    }
    const Value* Find(const Key& key) const { return const_cast<DenseHashTable*>(this)->Find(key); }

    // The stored value for the key, inserting `value` when absent; `inserted`
    // says which. Null for a reserved key.
    Value* Insert(const Key& key, const Value& value, bool* inserted = nullptr)
    {
        if (inserted != nullptr)
            *inserted = false;
        if (IsReserved(key))
            return nullptr;
        if (Value* found = Find(key))
            return found;
        MaybeShrink();
        MaybeGrow(1);
        size_t at = ProbeForInsert(key);
        Bucket& bucket = m_Buckets[at];
        if (Traits::Equal(bucket.key, Traits::Deleted()))
            --m_Deleted;
        else
            ++m_Entries;
        bucket.key = key;
        bucket.value = value;
        if (inserted != nullptr)
            *inserted = true;
        return &bucket.value;
    }

    bool Erase(const Key& key)
    {
        const size_t at = FindBucket(key);
        if (at == kNone)
            return false;
        m_Buckets[at].key = Traits::Deleted();
        m_Buckets[at].value = Value();
        ++m_Deleted;
        m_ConsiderShrink = true;
        return true;
    }

    // Back to 32 free buckets.
    void Clear()
    {
        m_Buckets.assign(kMinBuckets, Bucket{Traits::Empty(), Value()});
        m_Entries = 0;
        m_Deleted = 0;
        m_ConsiderShrink = false;
    }

    // Live entries in bucket order; `f` may change the value, not the key.
    template <class F> void ForEach(F&& f)
    {
        for (Bucket& bucket : m_Buckets)
            if (IsLive(bucket.key))
                f(static_cast<const Key&>(bucket.key), bucket.value);
    }

    // Marks every live entry for which `pred` holds as erased; the count.
    template <class Pred> size_t EraseIf(Pred&& pred)
    {
        size_t erased = 0;
        for (Bucket& bucket : m_Buckets)
            if (IsLive(bucket.key) && pred(static_cast<const Key&>(bucket.key), bucket.value))
            {
                bucket.key = Traits::Deleted();
                bucket.value = Value();
                ++m_Deleted;
                ++erased;
            }
        if (erased != 0)
            m_ConsiderShrink = true;
        return erased;
    }

private:
    static constexpr size_t kNone = ~size_t(0);

    static bool IsReserved(const Key& key)
    {
        return Traits::Equal(key, Traits::Empty()) || Traits::Equal(key, Traits::Deleted());
    }
    static bool IsLive(const Key& key) { return !IsReserved(key); }

    size_t FindBucket(const Key& key) const
    {
        if (IsReserved(key))
            return kNone;
        const size_t mask = m_Buckets.size() - 1;
        size_t at = size_t(Traits::Hash(key)) & mask;
        for (size_t probe = 1; probe <= m_Buckets.size(); ++probe)
        {
            const Key& here = m_Buckets[at].key;
            if (Traits::Equal(here, Traits::Empty()))
                return kNone;
            if (Traits::Equal(here, key))
                return at;
            at = (at + probe) & mask;
        }
        return kNone;
    }

    // The key is known absent: the first erased bucket met, else the free one.
    size_t ProbeForInsert(const Key& key) const
    {
        const size_t mask = m_Buckets.size() - 1;
        size_t at = size_t(Traits::Hash(key)) & mask;
        size_t firstDeleted = kNone;
        for (size_t probe = 1;; ++probe)
        {
            const Key& here = m_Buckets[at].key;
            if (Traits::Equal(here, Traits::Empty()))
                return firstDeleted != kNone ? firstDeleted : at;
            if (firstDeleted == kNone && Traits::Equal(here, Traits::Deleted()))
                firstDeleted = at;
            at = (at + probe) & mask;
        }
    }

    void MaybeGrow(size_t adding)
    {
        if (double(m_Entries + adding) <= double(m_Buckets.size()) * 0.5)
            return;
        const size_t wanted = Size() + adding;
        size_t count = kMinBuckets;
        while (double(wanted) >= double(count) * 0.5)
            count *= 2;
        Rebuild(count);
    }

    void MaybeShrink()
    {
        if (!m_ConsiderShrink)
            return;
        m_ConsiderShrink = false;
        size_t count = m_Buckets.size();
        if (count <= kMinBuckets || double(Size()) >= double(count) * 0.2)
            return;
        while (count > kMinBuckets && double(Size()) < double(count / 2) * 0.2)
            count /= 2;
        if (count < kMinBuckets)
            count = kMinBuckets;
        Rebuild(count);
    }

    void Rebuild(size_t count)
    {
        std::vector<Bucket> old;
        old.swap(m_Buckets);
        m_Buckets.assign(count, Bucket{Traits::Empty(), Value()});
        m_Entries = 0;
        m_Deleted = 0;
        for (Bucket& bucket : old)
            if (IsLive(bucket.key))
            {
                m_Buckets[ProbeForInsert(bucket.key)] = bucket;
                ++m_Entries;
            }
    }

    std::vector<Bucket> m_Buckets;
    size_t m_Entries = 0; // live and erased buckets
    size_t m_Deleted = 0;
    bool m_ConsiderShrink = false;
};
