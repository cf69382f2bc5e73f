#pragma once
// Sets of 128-bit keys kept as arrays, sorted and de-duplicated lazily (the
// first of equal keys is kept) when read, with a cached content hash over
// the sorted keys, so that comparing two sets that did not change is one
// hash comparison. Elements may carry a payload behind the key; order,
// equality and the hash use the key alone. Main thread.

#include "Runtime/Core/Containers/dynamic_array.h"
#include "Runtime/Core/Utilities/Hash128.h"

#include <algorithm>
#include <cstdint>

inline const Hash128& GetSetKey(const Hash128& element)
{
    return element;
}

// A system or probe set in the solver.
struct DataHashAndGuid
{
    Hash128 dataHash;
    Hash128 guid;
};
inline const Hash128& GetSetKey(const DataHashAndGuid& element)
{
    return element.dataHash;
}

// A light in the solver.
struct LightKeyAndID
{
    Hash128 key;
    int32_t instanceID = 0;
};
inline const Hash128& GetSetKey(const LightKeyAndID& element)
{
    return element.key;
}

template <class Element> class SortedHash128SetOf
{
public:
    SortedHash128SetOf() : m_Elements(kMemDefault) {}

    void Add(const Element& element)
    {
        m_Elements.push_back(element);
        m_NeedsSort = true;
        m_HashDirty = true;
    }
    // Moves the last element into the freed place.
    void RemoveAt(size_t index)
    {
        m_Elements[index] = m_Elements.back();
        m_Elements.pop_back();
        m_NeedsSort = true;
        m_HashDirty = true;
    }
    bool Remove(const Hash128& key)
    {
        const Element* it = Find(key);
        if (it == end())
            return false;
        RemoveAt(size_t(it - begin()));
        return true;
    }
    void Clear()
    {
        m_Elements.clear_dealloc();
        m_NeedsSort = true;
        m_HashDirty = true;
    }

    void Sort() const
    {
        if (!m_NeedsSort)
            return;
        if (m_Elements.size() >= 2)
        {
            std::stable_sort(m_Elements.begin(), m_Elements.end(),
                             [](const Element& a, const Element& b) { return GetSetKey(a) < GetSetKey(b); });
            auto last = std::unique(m_Elements.begin(), m_Elements.end(),
                                    [](const Element& a, const Element& b) { return GetSetKey(a) == GetSetKey(b); });
            m_Elements.resize_initialized(size_t(last - m_Elements.begin()));
        }
        m_NeedsSort = false;
    }
    const Element* begin() const
    {
        Sort();
        return m_Elements.begin();
    }
    const Element* end() const
    {
        Sort();
        return m_Elements.end();
    }
    size_t size() const
    {
        Sort();
        return m_Elements.size();
    }
    bool empty() const { return m_Elements.empty(); }
    const Element& operator[](size_t index) const
    {
        Sort();
        return m_Elements[index];
    }

    const Element* Find(const Hash128& key) const
    {
        const Element* first = begin();
        const Element* last = end();
        const Element* it =
            std::lower_bound(first, last, key, [](const Element& e, const Hash128& k) { return GetSetKey(e) < k; });
        return it != last && GetSetKey(*it) == key ? it : last;
    }
    bool Contains(const Hash128& key) const { return Find(key) != end(); }

    Hash128 GetContentHash() const
    {
        if (!m_HashDirty)
            return m_ContentHash;
        Hash128 hash(0, 0);
        for (const Element& element : *this)
            SpookyHash128(GetSetKey(element).bytes, 16, hash);
        m_ContentHash = hash;
        m_HashDirty = false;
        return hash;
    }

    // Keys of wanted missing here go to added, elements here missing from
    // wanted to removed; nothing when the content hashes are equal. The
    // number appended.
    template <class Other>
    size_t Diff(const SortedHash128SetOf<Other>& wanted, dynamic_array<Hash128>& added,
                dynamic_array<Element>& removed) const
    {
        if (GetContentHash() == wanted.GetContentHash())
            return 0;
        const size_t before = added.size() + removed.size();
        const Element* p = begin();
        const Element* pEnd = end();
        const Other* q = wanted.begin();
        const Other* qEnd = wanted.end();
        while (p != pEnd || q != qEnd)
        {
            if (p == pEnd)
            {
                for (; q != qEnd; ++q)
                    added.push_back(GetSetKey(*q));
                break;
            }
            if (q == qEnd)
            {
                for (; p != pEnd; ++p)
                    removed.push_back(*p);
                break;
            }
            if (GetSetKey(*p) == GetSetKey(*q))
            {
                ++p;
                ++q;
            }
            else if (GetSetKey(*q) < GetSetKey(*p))
            {
                for (; q != qEnd && GetSetKey(*q) < GetSetKey(*p); ++q)
                    added.push_back(GetSetKey(*q));
            }
            else
            {
                for (; p != pEnd && GetSetKey(*p) < GetSetKey(*q); ++p)
                    removed.push_back(*p);
            }
        }
        return added.size() + removed.size() - before;
    }

private:
    mutable dynamic_array<Element> m_Elements;
    mutable bool m_NeedsSort = true;
    mutable Hash128 m_ContentHash;
    mutable bool m_HashDirty = true;
};

typedef SortedHash128SetOf<Hash128> SortedHash128Set;
