/*
 * Threads a free list through the low 24 bits of free slots; a slot in use holds its own index
 * there, and the top 8 bits keep the version.
 */
#include "Runtime/Core/Allocator/VersionedIndexAllocator.h"

VersionedIndexAllocator::VersionedIndexAllocator(MemLabelIdentifier label) : m_Slots(label), m_FirstFree(1)
{
    m_Slots.push_back(kIndexMask);
}

uint32_t VersionedIndexAllocator::Allocate()
{
    // The list's end is one past the array: the new slot links to the index after itself.
    if (m_FirstFree == m_Slots.size())
        m_Slots.push_back(uint32_t(m_Slots.size() + 1) & kIndexMask);
    const uint32_t s = m_FirstFree;
    const uint32_t slot = m_Slots[s];
    m_FirstFree = slot & kIndexMask;
    const uint32_t version = ((slot >> kIndexBits) + 1) & 0xFF;
    m_Slots[s] = (version << kIndexBits) | s;
    return m_Slots[s];
}

void VersionedIndexAllocator::FreeSlot(uint32_t index)
{
    // Keeping the version lets the next Allocate raise it, so the handle just freed does not match
    // the reused slot.
    m_Slots[index] = (m_Slots[index] & ~uint32_t(kIndexMask)) | m_FirstFree;
    m_FirstFree = index;
}

void VersionedIndexAllocator::Free(uint32_t handle)
{
    if (IsValid(handle))
        FreeSlot(handle & kIndexMask);
}

void VersionedIndexAllocator::FreeIndex(uint32_t index)
{
    if (index != 0 && index < m_Slots.size() && (m_Slots[index] & kIndexMask) == index)
        FreeSlot(index);
}

void VersionedIndexAllocator::FreeAll()
{
    for (uint32_t i = 1; i < m_Slots.size(); ++i)
        if ((m_Slots[i] & kIndexMask) == i)
            FreeSlot(i);
}
