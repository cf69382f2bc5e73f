#include "Runtime/Serialization/IntegrationQueue.h"

#include "Runtime/Core/Allocator/MemoryMacros.h"

#include <cstring>

namespace
{
// A block holds at least one record; a request beyond the largest block is
// held to it.
uint32_t IntegrationBlockMinimum(size_t recordSize, size_t requestedBlockSize)
{
    const size_t minimum = requestedBlockSize > recordSize ? requestedBlockSize : recordSize;
    return minimum > kRingBufferBlockMaxCapacity ? kRingBufferBlockMaxCapacity : uint32_t(minimum);
}
} // namespace

IntegrationQueue::IntegrationQueue(size_t recordSize, size_t requestedBlockSize, MemLabelIdentifier label)
    : m_RecordSize(recordSize == 0 ? 1 : recordSize),
      m_BlockMinimum(IntegrationBlockMinimum(m_RecordSize, requestedBlockSize)),
      m_BlockCapacity(RingBufferBlockCapacity(m_BlockMinimum)), m_Label(label)
{
}

IntegrationQueue::~IntegrationQueue()
{
    FreeBlocks();
}

IntegrationQueue::Block* IntegrationQueue::AllocateBlock()
{
    Block* block = new Block();
    InitRingBufferBlock(block, m_Label, m_BlockMinimum);
    block->next.store(nullptr, std::memory_order_relaxed);
    m_BlockCount.fetch_add(1, std::memory_order_acq_rel);
    return block;
}

void IntegrationQueue::FreeBlock(Block* block)
{
    ReleaseRingBufferBlockStorage(*block);
    delete block;
    m_BlockCount.fetch_sub(1, std::memory_order_acq_rel);
}

void IntegrationQueue::Push(const void* record)
{
    if (m_WriteBlock == nullptr)
    {
        m_WriteBlock = AllocateBlock();
        m_Head.store(m_WriteBlock, std::memory_order_release);
    }
    size_t position = m_WriteBlock->writeCount.load(std::memory_order_relaxed);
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
    std::memcpy(m_WriteBlock->data + position, record, m_RecordSize);
    // Blocks are filled once, never wrapped: the count is the position.
    m_WriteBlock->writeCount.store(uint32_t(position + m_RecordSize), std::memory_order_release);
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
    while (m_ReadPosition + m_RecordSize > m_ReadBlock->writeCount.load(std::memory_order_acquire))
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
    return block != nullptr ? block->data + m_ReadPosition : nullptr;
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
