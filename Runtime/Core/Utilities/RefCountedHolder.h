#pragma once
// The base of shared handles: a reference count and the label the holder was
// allocated with (QUELT_NEW). A derived holder adds what it holds and frees
// it in ReleaseHeldObject, which the last Release calls before deleting the
// holder under its own label. Counted atomically: any thread.

#include "Runtime/Core/Allocator/MemoryLabels.h"
#include "Runtime/Core/Allocator/MemoryMacros.h"

#include <atomic>
#include <cstdint>

class RefCountedHolder
{
public:
    explicit RefCountedHolder(MemLabelIdentifier label) : m_RefCount(1), m_Label(label) {}
    RefCountedHolder(const RefCountedHolder&) = delete;
    RefCountedHolder& operator=(const RefCountedHolder&) = delete;
    virtual ~RefCountedHolder() {}

    virtual void ReleaseHeldObject() = 0;

    void Retain() { m_RefCount.fetch_add(1, std::memory_order_relaxed); }
    void Release()
    {
        if (m_RefCount.fetch_sub(1, std::memory_order_acq_rel) != 1)
            return;
        ReleaseHeldObject();
        QUELT_DELETE(this, m_Label);
    }
    int32_t GetRefCount() const { return m_RefCount.load(std::memory_order_relaxed); }
    MemLabelIdentifier GetMemLabel() const { return m_Label; }

private:
    std::atomic<int32_t> m_RefCount;
    MemLabelIdentifier m_Label;
};
