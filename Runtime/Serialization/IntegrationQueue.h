#pragma once
// IntegrationQueue: a first-in-first-out queue of fixed-size records with one
// producer thread (the loading thread appends) and one consumer thread (the
// main thread reads and pops). Storage is a chain of blocks whose capacity is
// the requested block size rounded up to a power of two; a record that does
// not fit contiguously at the end of the current block goes into a new linked
// block, so nothing is ever refused and order is kept. The consumer frees a
// block once it has read all of it and a later block exists. FreeBlocks may
// only be called while the producer is idle (after the load was performed).

#include "Runtime/Core/Allocator/MemoryLabels.h"
#include "Runtime/Serialization/RingBufferBlock.h"

#include <atomic>
#include <cstddef>
#include <cstdint>

class IntegrationQueue
{
public:
    IntegrationQueue(size_t recordSize, size_t requestedBlockSize, MemLabelIdentifier label = kMemSerialization);
    ~IntegrationQueue();
    IntegrationQueue(const IntegrationQueue&) = delete;
    IntegrationQueue& operator=(const IntegrationQueue&) = delete;

    // Producer: copies recordSize bytes from record.
    void Push(const void* record);
    template <class T> void PushRecord(const T& record)
    {
        static_assert(sizeof(T) > 0, "");
        Push(&record);
    }

    // Consumer: the oldest record, or null when the queue is empty. Valid
    // until Pop.
    const void* Front();
    template <class T> const T* FrontRecord() { return static_cast<const T*>(Front()); }
    // Consumer: drops the oldest record (nothing when empty).
    void Pop();

    // Either thread.
    bool Empty() const { return m_ByteCount.load(std::memory_order_acquire) == 0; }
    size_t GetByteCount() const { return m_ByteCount.load(std::memory_order_acquire); }
    size_t GetRecordSize() const { return m_RecordSize; }
    size_t GetBlockCapacity() const { return m_BlockCapacity; }
    // Blocks currently allocated (tests).
    size_t GetBlockCount() const { return m_BlockCount.load(std::memory_order_acquire); }

    // Frees every block and drops what is left; producer idle.
    void FreeBlocks();

private:
    typedef RingBufferBlock Block;
    Block* AllocateBlock();
    void FreeBlock(Block* block);
    // Consumer: the block and offset of the oldest record; null when empty.
    Block* AdvanceToReadable();

    const size_t m_RecordSize;
    const uint32_t m_BlockMinimum;
    const size_t m_BlockCapacity;
    const MemLabelIdentifier m_Label;

    // Producer side.
    Block* m_WriteBlock = nullptr;
    // Published by the producer when it makes the first block.
    std::atomic<Block*> m_Head{nullptr};
    // Consumer side.
    Block* m_ReadBlock = nullptr;
    size_t m_ReadPosition = 0;

    std::atomic<size_t> m_ByteCount{0};
    std::atomic<size_t> m_BlockCount{0};
};
