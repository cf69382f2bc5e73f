#include "Runtime/Serialization/IntegrationQueue.h"

#include "Runtime/Core/Allocator/MemoryMacros.h"

#include <cstring>
#include <new>

struct IntegrationQueue::Block
{
    std::atomic<Block*> next{nullptr};
    // Bytes written; only the producer changes it.
    std::atomic<size_t> writePosition{0};
    uint8_t* Data() { return reinterpret_cast<uint8_t*>(this + 1); }
};

namespace
{
size_t RoundUpToPowerOfTwo(size_t value)
{
    size_t result = 1;
    while (result < value)
        result <<= 1;
    return result;
}
} // namespace

IntegrationQueue::IntegrationQueue(size_t recordSize, size_t requestedBlockSize, MemLabelIdentifier label)
    : m_RecordSize(recordSize == 0 ? 1 : recordSize),
      // A block always holds at least one record.
      m_BlockCapacity(RoundUpToPowerOfTwo(requestedBlockSize > m_RecordSize ? requestedBlockSize : m_RecordSize)),
      m_Label(label)
{
}

IntegrationQueue::~IntegrationQueue()
{
    FreeBlocks();
}

IntegrationQueue::Block* IntegrationQueue::AllocateBlock()
{
    void* memory = QUELT_MALLOC(m_Label, sizeof(Block) + m_BlockCapacity);
    m_BlockCount.fetch_add(1, std::memory_order_acq_rel);
    return new (memory) Block();
}

void IntegrationQueue::FreeBlock(Block* block)
{
    block->~Block();
    QUELT_FREE(m_Label, block);
    m_BlockCount.fetch_sub(1, std::memory_order_acq_rel);
}

void IntegrationQueue::Push(const void* record)
{
    if (m_WriteBlock == nullptr)
    {
        m_WriteBlock = AllocateBlock();
        m_Head.store(m_WriteBlock, std::memory_order_release);
    }
    size_t position = m_WriteBlock->writePosition.load(std::memory_order_relaxed);
    if (position + m_RecordSize > m_BlockCapacity)
    {
        // The tail of this block cannot take the record: continue in a new
        // block rather than refusing it. The old block is the consumer's to
        // free from the moment it is linked.
        Block* block = AllocateBlock();
        m_WriteBlock->next.store(block, std::memory_order_release);
        m_WriteBlock = block;
        position = 0;
    }
    std::memcpy(m_WriteBlock->Data() + position, record, m_RecordSize);
    m_WriteBlock->writePosition.store(position + m_RecordSize, std::memory_order_release);
    // Publishes the bytes (and any new link) to the consumer.
    m_ByteCount.fetch_add(m_RecordSize, std::memory_order_acq_rel);
}

IntegrationQueue::Block* IntegrationQueue::AdvanceToReadable()
{
    if (m_ByteCount.load(std::memory_order_acquire) == 0)
        return nullptr;
    if (m_ReadBlock == nullptr)
    {
        m_ReadBlock = m_Head.load(std::memory_order_acquire);
        m_ReadPosition = 0;
    }
    // A record is held, so when this block has no unread one it lies in the
    // next block, which is then linked.
    while (m_ReadPosition + m_RecordSize > m_ReadBlock->writePosition.load(std::memory_order_acquire))
    {
        Block* next = m_ReadBlock->next.load(std::memory_order_acquire);
        if (next == nullptr)
            return nullptr;
        FreeBlock(m_ReadBlock);
        m_ReadBlock = next;
        m_ReadPosition = 0;
    }
    return m_ReadBlock;
}

const void* IntegrationQueue::Front()
{
    Block* block = AdvanceToReadable();
    return block != nullptr ? block->Data() + m_ReadPosition : nullptr;
}

void IntegrationQueue::Pop()
{
    if (AdvanceToReadable() == nullptr)
        return;
    m_ReadPosition += m_RecordSize;
    m_ByteCount.fetch_sub(m_RecordSize, std::memory_order_acq_rel);
}

void IntegrationQueue::FreeBlocks()
{
    Block* block = m_ReadBlock != nullptr ? m_ReadBlock : m_Head.load(std::memory_order_acquire);
    while (block != nullptr)
    {
        Block* next = block->next.load(std::memory_order_acquire);
        FreeBlock(block);
        block = next;
    }
    m_ReadBlock = nullptr;
    m_WriteBlock = nullptr;
    m_ReadPosition = 0;
    m_Head.store(nullptr, std::memory_order_release);
    m_ByteCount.store(0, std::memory_order_release);
}
