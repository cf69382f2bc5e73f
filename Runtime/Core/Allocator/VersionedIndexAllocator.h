#pragma once
// Hands out 32-bit handles of a 24-bit slot index and an 8-bit version, so
// that a handle to a freed slot is recognised as stale. Slot 0 is reserved:
// a handle is never 0. No lock: one thread at a time (the owner guards it).

#include "Runtime/Core/Allocator/MemoryLabels.h"
#include "Runtime/Core/Containers/dynamic_array.h"

#include <cstdint>

class VersionedIndexAllocator
{
public:
    enum : uint32_t
    {
        kIndexBits = 24,
        kIndexMask = 0xFFFFFF,
    };

    explicit VersionedIndexAllocator(MemLabelIdentifier label);

    uint32_t Allocate();
    uint32_t AllocateIndex() { return Allocate() & kIndexMask; }
    // A handle is freed only while it is valid: freeing a stale handle (or a
    // free index) again would link a slot into the free list twice.
    void Free(uint32_t handle);
    void FreeIndex(uint32_t index);
    bool IsValid(uint32_t handle) const
    {
        const uint32_t index = handle & kIndexMask;
        return index < m_Slots.size() && m_Slots[index] == handle;
    }
    void FreeAll();
    // Frees the slot array for the owner's destruction.
    void Release() { m_Slots.clear_dealloc(); }

    static uint32_t GetIndex(uint32_t handle) { return handle & kIndexMask; }
    static uint32_t GetVersion(uint32_t handle) { return handle >> kIndexBits; }

private:
    void FreeSlot(uint32_t index);

    dynamic_array<uint32_t> m_Slots;
    uint32_t m_FirstFree;
};
