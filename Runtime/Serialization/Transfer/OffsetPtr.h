#pragma once
// OffsetPtr<T>: a pointer stored as the signed byte distance from itself to
// its target (0 is null), so that a block of plain structures holding such
// pointers stays valid when the block is copied or mapped elsewhere as a
// whole. Copying one OffsetPtr on its own re-aims the copy at the same
// target. Plain value type, any thread.

#include <cstddef>
#include <cstdint>

template <class T> class OffsetPtr
{
public:
    typedef T value_type;

    OffsetPtr() : m_Offset(0) {}
    OffsetPtr(const OffsetPtr& other) : m_Offset(0) { Set(other.Get()); }
    OffsetPtr& operator=(const OffsetPtr& other)
    {
        Set(other.Get());
        return *this;
    }
    OffsetPtr& operator=(T* target)
    {
        Set(target);
        return *this;
    }

    void Set(T* target) { m_Offset = target == nullptr ? 0 : int64_t(reinterpret_cast<uintptr_t>(target) - Self()); }
    T* Get() const { return m_Offset == 0 ? nullptr : reinterpret_cast<T*>(Self() + uintptr_t(m_Offset)); }
    bool IsNull() const { return m_Offset == 0; }
    int64_t GetOffset() const { return m_Offset; }

    T& operator*() const { return *Get(); }
    T* operator->() const { return Get(); }
    T& operator[](size_t i) const { return Get()[i]; }

    static const char* GetTypeString() { return "OffsetPtr"; }

private:
    uintptr_t Self() const { return reinterpret_cast<uintptr_t>(&m_Offset); }

    int64_t m_Offset;
};

static_assert(sizeof(OffsetPtr<int>) == 8,
              "an offset pointer in memory is the 8-byte form a blob for the player holds");
