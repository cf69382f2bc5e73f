#pragma once
// An open-addressing table keyed by an unordered pair of colliders, the
// smaller instance ID first: the contact tracker's pair records and the
// manager's ignored pairs. Power-of-two size, never below 32, quadratic
// probing (h, h + 1, h + 3, h + 6, ...), erased entries keep a deleted key
// and are reused; grown to stay below half full, shrunk after erasures when
// fewer than a fifth of the slots are live. Main thread only.

#include <cstddef>
#include <cstdint>
#include <vector>

class Collider2D;

struct ColliderPairKey
{
    Collider2D* first;
    Collider2D* second;
    bool operator==(const ColliderPairKey& o) const { return first == o.first && second == o.second; }
};

// The key for two colliders (smaller instance ID first; equal IDs keep the
// argument order) and the hash of two instance IDs.
ColliderPairKey MakeColliderPairKey(Collider2D* a, Collider2D* b);
uint32_t HashColliderPair(uint32_t firstID, uint32_t secondID);
uint32_t HashColliderPairKey(const ColliderPairKey& key);

template <class Value> class ColliderPairTable
{
public:
    static constexpr size_t kMinimumSize = 32;
    struct Entry
    {
        ColliderPairKey key;
        uint32_t hash;
        Value value;
    };

    ColliderPairTable() : m_Entries(kMinimumSize, EmptyEntry()) {}

    static ColliderPairKey EmptyKey() { return ColliderPairKey{nullptr, nullptr}; }
    static ColliderPairKey DeletedKey()
    {
        Collider2D* all = reinterpret_cast<Collider2D*>(~uintptr_t(0));
        return ColliderPairKey{all, all};
    }
    static bool IsLive(const Entry& e) { return !(e.key == EmptyKey()) && !(e.key == DeletedKey()); }

    size_t size() const { return m_Live; }
    size_t bucket_count() const { return m_Entries.size(); }

    Entry* Find(const ColliderPairKey& key) { return FindWithHash(key, HashColliderPairKey(key)); }
    Value* FindValue(const ColliderPairKey& key)
    {
        Entry* e = Find(key);
        return e != nullptr ? &e->value : nullptr;
    }
    // By a hash taken earlier: a key whose colliders may be gone is looked
    // up without reading them.
    Entry* FindByHash(const ColliderPairKey& key, uint32_t hash) { return FindWithHash(key, hash); }

    // The entry of the key, inserted with a default value when absent.
    Entry& FindOrInsert(const ColliderPairKey& key, bool* inserted = nullptr)
    {
        const uint32_t hash = HashColliderPairKey(key);
        if (Entry* found = FindWithHash(key, hash))
        {
            if (inserted != nullptr)
                *inserted = false;
            return *found;
        }
        if (inserted != nullptr)
            *inserted = true;
        if (m_ErasedSinceInsert && m_Live * 5 < m_Entries.size() && m_Entries.size() > kMinimumSize)
        {
            size_t size = m_Entries.size() / 2;
            while (m_Live * 5 < size && size > 64)
                size /= 2;
            Rebuild(size);
        }
        m_ErasedSinceInsert = false;
        if ((m_Live + m_Erased + 1) * 2 >= m_Entries.size())
        {
            size_t size = kMinimumSize;
            while ((m_Live + 1) * 2 >= size)
                size *= 2;
            Rebuild(size);
        }
        Entry& slot = *InsertionSlot(hash);
        if (slot.key == DeletedKey())
            --m_Erased;
        slot.key = key;
        slot.hash = hash;
        slot.value = Value();
        ++m_Live;
        return slot;
    }

    void Erase(Entry& entry)
    {
        entry.key = DeletedKey();
        entry.value = Value();
        --m_Live;
        ++m_Erased;
        m_ErasedSinceInsert = true;
    }
    bool Erase(const ColliderPairKey& key)
    {
        Entry* e = Find(key);
        if (e == nullptr)
            return false;
        Erase(*e);
        return true;
    }

    // Table order; erasing the visited entry is allowed.
    template <class F> void ForEach(F&& f)
    {
        for (Entry& e : m_Entries)
            if (IsLive(e))
                f(e);
    }

private:
    static Entry EmptyEntry() { return Entry{EmptyKey(), 0, Value()}; }

    Entry* FindWithHash(const ColliderPairKey& key, uint32_t hash)
    {
        const size_t mask = m_Entries.size() - 1;
        size_t slot = hash & mask;
        for (size_t step = 1; step <= m_Entries.size(); ++step)
        {
            Entry& e = m_Entries[slot];
            if (e.key == EmptyKey())
                return nullptr;
            if (e.key == key)
                return &e;
            slot = (slot + step) & mask;
        }
        return nullptr;
    }
    Entry* InsertionSlot(uint32_t hash)
    {
        const size_t mask = m_Entries.size() - 1;
        size_t slot = hash & mask;
        for (size_t step = 1;; ++step)
        {
            Entry& e = m_Entries[slot];
            if (!IsLive(e))
                return &e;
            slot = (slot + step) & mask;
        }
    }
    void Rebuild(size_t size)
    {
        std::vector<Entry> old(size, EmptyEntry());
        old.swap(m_Entries);
        m_Erased = 0;
        for (Entry& e : old)
            if (IsLive(e))
            {
                Entry& slot = *InsertionSlot(e.hash);
                slot = e;
            }
    }

    std::vector<Entry> m_Entries;
    size_t m_Live = 0;
    size_t m_Erased = 0;
    bool m_ErasedSinceInsert = false;
};
