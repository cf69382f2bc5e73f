/*
 * Sizes, sets up and releases the storage of one ring buffer block; a refused size returns before
 * the block is touched.
 */
#include "Runtime/Serialization/RingBufferBlock.h"

#include "Runtime/Core/Allocator/MemoryMacros.h"
#include "Runtime/Core/Logging/LogAssert.h"
#include "Runtime/Core/Utilities/StringFormat.h"

#include <bit>

uint32_t RingBufferBlockCapacity(uint32_t minimumCapacity)
{
    // Below 1 the rule gives 2^31 and above 2^31 it wraps to less than asked.
    if (minimumCapacity == 0 || minimumCapacity > kRingBufferBlockMaxCapacity)
        return 0;
    // For 12288, v is 24575 with 17 leading zeros, giving 1 << 14 = 16384. For 2^31 the product
    // wraps to 0, v becomes all ones and the result is 2^31.
    const uint32_t v = 2u * minimumCapacity - 1u;
    return 1u << (31 - std::countl_zero(v));
}

RingBufferBlock* InitRingBufferBlock(RingBufferBlock* block, MemLabelIdentifier label, uint32_t minimumCapacity)
{
    const uint32_t capacity = RingBufferBlockCapacity(minimumCapacity);
    if (capacity == 0)
    {
        ErrorString(
            Format("Ring buffer block of %u bytes refused: the size must be from 1 to 2^31", minimumCapacity).c_str());
        return nullptr;
    }
    block->readCount = 0;
    // Relaxed order publishes nothing, so set-up must finish before another thread can reach the
    // block.
    block->writeCount.store(0, std::memory_order_relaxed);
    block->capacity = capacity;
    block->data = static_cast<uint8_t*>(malloc_internal(capacity, 16, label, 0, __FILE__, __LINE__));
    block->ownsStorage = 1;
    block->label = label;
    return block;
}

void ReleaseRingBufferBlockStorage(RingBufferBlock& block)
{
    if (block.ownsStorage)
        free_alloc_internal(block.data, block.label);
    block.data = nullptr;
    // With the flag cleared, a second release frees nothing.
    block.ownsStorage = 0;
}
