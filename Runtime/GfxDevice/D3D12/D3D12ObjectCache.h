#pragma once
// A cache of objects made from small fixed-size descriptions, keyed by the
// description's raw bytes: what the current frame made sits in `added`
// until the frame's Commit moves it to `committed`. A failed creation is
// cached too (a null value), so it is not retried. Device thread only.

#include "Runtime/GfxDevice/D3D12/D3D12DenseHashTable.h"

template <class Key, class Value> class D3D12ObjectCache
{
public:
    using Table = DenseHashTable<Key, Value*, D3D12ByteKeyTraits<Key>>;

    template <class Create> Value* GetOrCreate(const Key& key, Create&& create)
    {
        if (Value** found = m_Committed.Find(key))
            return *found;
        if (Value** found = m_Added.Find(key))
            return *found;
        Value* made = create(key);
        m_Added.Insert(key, made);
        return made;
    }

    void Commit()
    {
        m_Added.ForEach([this](const Key& key, Value*& value) { m_Committed.Insert(key, value); });
        m_Added.Clear();
    }

    // Commits, hands every value (null ones too) to `release`, empties.
    template <class Release> void ReleaseAll(Release&& release)
    {
        Commit();
        m_Committed.ForEach([&](const Key&, Value*& value) { release(value); });
        m_Committed.Clear();
    }

    // Erases, from both tables, every entry for which `pred` (key, value)
    // holds, handing its value to `release` first; the count.
    template <class Pred, class Release> size_t Purge(Pred&& pred, Release&& release)
    {
        size_t count = 0;
        for (Table* table : {&m_Committed, &m_Added})
            count += table->EraseIf(
                [&](const Key& key, Value* value)
                {
                    if (!pred(key, value))
                        return false;
                    release(value);
                    return true;
                });
        return count;
    }

    Table& Committed() { return m_Committed; }
    Table& Added() { return m_Added; }

private:
    Table m_Committed;
    Table m_Added;
};
