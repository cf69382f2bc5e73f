/*
 * Hands out memory by moving a cursor through the current block, and chains a further block when a
 * request with its worst-case padding does not fit. The block list and the cursor are the whole
 * state: all three pointers are null until the first block is made. Space left in an earlier block
 * is not used again. FreeAllBlocks returns the allocator to that empty state and keeps the default
 * size.
 */
#include "Runtime/Animation/AnimationBlobAllocator.h"

#include "Runtime/Core/Allocator/MemoryMacros.h"

#include <algorithm>

namespace
{
// The header plus the most that rounding the data up to 16 can skip: 24 + 15 = 39 bytes.
constexpr size_t kBlockSlack = sizeof(AnimationBlobAllocator::Block) + 15;

// The alignment must be a power of two for the mask to work: 20 at 16 gives 35 & ~15 = 32.
uintptr_t RoundUp(uintptr_t value, size_t alignment)
{
    return (value + (alignment - 1)) & ~uintptr_t(alignment - 1);
}
} // namespace

AnimationBlobAllocator::AnimationBlobAllocator(size_t defaultBlockSize) : m_DefaultBlockSize(defaultBlockSize) {}

AnimationBlobAllocator::~AnimationBlobAllocator()
{
    FreeAllBlocks();
}

bool AnimationBlobAllocator::AddBlock(size_t capacity)
{
    // Keeps the sum below from wrapping to a small allocation.
    if (capacity > SIZE_MAX - kBlockSlack)
        return false;
    void* memory = malloc_internal(capacity + kBlockSlack, 16, kMemAnimation, kAllocateOptionReturnNullIfOutOfMemory,
                                   __FILE__, __LINE__);
    if (memory == nullptr)
        return false;
    Block* block = static_cast<Block*>(memory);
    block->next = nullptr;
    block->data = reinterpret_cast<uint8_t*>(RoundUp(reinterpret_cast<uintptr_t>(block + 1), 16));
    block->capacity = capacity;
    if (m_CurrentBlock != nullptr)
    {
        // A block chained after the current one keeps the ones behind it.
        block->next = m_CurrentBlock->next;
        m_CurrentBlock->next = block;
    }
    else
        m_FirstBlock = block;
    m_CurrentBlock = block;
    m_Cursor = block->data;
    return true;
}

void* AnimationBlobAllocator::Allocate(size_t size, size_t alignment)
{
    if (alignment == 0)
        alignment = 1;
    if (size > SIZE_MAX - alignment)
        return nullptr;
    if (m_FirstBlock == nullptr && !AddBlock(m_DefaultBlockSize))
        return nullptr;
    // Padding is counted in full even when the cursor is already aligned: 100 bytes at 4 need 103.
    const size_t need = size + alignment - 1;
    const size_t left = size_t(m_CurrentBlock->data + m_CurrentBlock->capacity - m_Cursor);
    // Taking the larger of the two ensures that the new block can serve this request.
    if (need > left && !AddBlock(std::max(m_DefaultBlockSize, need)))
        return nullptr;
    uint8_t* result = reinterpret_cast<uint8_t*>(RoundUp(reinterpret_cast<uintptr_t>(m_Cursor), alignment));
    m_Cursor = result + size;
    return result;
}

bool AnimationBlobAllocator::ReserveBlock(size_t size)
{
    if (size == 0)
        return true;
    if (m_FirstBlock == nullptr)
        return AddBlock(size);
    return AddBlock(std::max(size, m_DefaultBlockSize));
}

void AnimationBlobAllocator::FreeAllBlocks()
{
    for (Block* block = m_FirstBlock; block != nullptr;)
    {
        // Read before the free, since the link lives inside the block.
        Block* next = block->next;
        QUELT_FREE(kMemAnimation, block);
        block = next;
    }
    m_FirstBlock = nullptr;
    m_CurrentBlock = nullptr;
    m_Cursor = nullptr;
}
