#pragma once
// The record every kit sound and channel the engine makes carries as user
// data, tagged with the CRC-32 of its type string so that kit callbacks can
// tell what a pointer is; and the counted weak link that sound handles and
// channel handles share with their target. The tags are computed once.
// Reference counts change atomically; everything else is main-thread.

#include "Runtime/Core/Allocator/MemoryLabels.h"

#include <atomic>
#include <cstdint>

struct SoundUserDataGeneric
{
    uint32_t tag = 0;
    void* owner = nullptr;
    const char* typeString = nullptr;
    int subSound = -1; // sounds only

    static const char* SoundTypeString();
    static const char* ChannelTypeString();
    static uint32_t SoundTag();
    static uint32_t ChannelTag();
};

// The target creates the link with one reference of its own; every handle
// adds one; the link frees itself with its last reference.
template <class T> class AudioWeakLink
{
public:
    explicit AudioWeakLink(T* target) : m_Target(target) {}
    void Retain() { m_References.fetch_add(1, std::memory_order_relaxed); }
    void Release()
    {
        if (m_References.fetch_sub(1, std::memory_order_acq_rel) == 1)
            delete this;
    }
    int GetReferenceCount() const { return m_References.load(std::memory_order_acquire); }
    T* GetTarget() const { return m_Target; }
    void ClearTarget() { m_Target = nullptr; }

private:
    ~AudioWeakLink() = default;
    std::atomic<int> m_References{1};
    T* m_Target;
};
