#pragma once
// A pool of fixed-size blocks taken from large blocks ("bubbles") under one
// memory label; freed blocks go to a free list and are reused first. No lock:
// one thread at a time per pool (its owner guards it). A pool owns its
// bubbles and is not copyable (a copy would free them twice).

#include "Runtime/Core/Allocator/MemoryLabels.h"
#include "Runtime/Core/Containers/dynamic_array.h"

#include <cstdint>

class MemoryPool
{
public:
    // The thread-check flag and the name are accepted and not kept.
    MemoryPool(bool threadCheck, const char* name, int blockSize, int bubbleSize,
               MemLabelIdentifier label = kMemPoolAlloc, int alignment = 16);
    ~MemoryPool();
    MemoryPool(const MemoryPool&) = delete;
    MemoryPool& operator=(const MemoryPool&) = delete;

    void* Allocate();
    void* Allocate(size_t size);
    void Deallocate(void* p);
    void DeallocateAll();
    void PreallocateMemory(int bytes);

    void SetAllocateMemoryAutomatically(bool automatically) { m_AllocateMemoryAutomatically = automatically; }
    MemLabelIdentifier GetAllocLabel() const { return m_Label; }
    size_t GetAllocatedBytes() const { return size_t(m_BlocksPerBubble) * m_Bubbles.size() * m_BlockSize; }
    int GetBlockSize() const { return int(m_BlockSize); }
    int GetBubbleSize() const { return int(m_BubbleSize); }
    size_t GetBubbleCount() const { return m_Bubbles.size(); }

    // Process-wide pools owned by the static registry: emptied and freed at
    // static destruction. Run through the static init/cleanup registry.
    static void StaticInitialize(void* = nullptr);
    static void StaticDestroy(void* = nullptr);
    static void RegisterStaticMemoryPool(MemoryPool* pool);

private:
    void AllocNewBubble();

    uint32_t m_BlockSize;
    uint32_t m_BubbleSize;
    uint32_t m_BlocksPerBubble;
    dynamic_array<void*> m_Bubbles;
    void* m_HeadOfFreeList;
    bool m_AllocateMemoryAutomatically;
    uint32_t m_Alignment;
    MemLabelIdentifier m_Label;
};
