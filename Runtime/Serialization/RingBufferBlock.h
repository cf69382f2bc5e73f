#pragma once
// One block of a chained byte queue that the loading thread fills and the
// main thread drains. The counts are bytes written and read so far, never
// reduced modulo the capacity (they wrap only at 2^32): free space is
// capacity + read - write, and a count's place in the data is count AND
// (capacity - 1). The write count and the link are published to the reader
// thread; everything else belongs to one side.

#include "Runtime/Core/Allocator/MemoryLabels.h"

#include <atomic>
#include <cstdint>

struct RingBufferBlock
{
    uint8_t* data = nullptr;
    // The data is freed under the label, when the block is retired, only
    // when this is set.
    uint8_t ownsStorage = 0;
    MemLabelIdentifier label = kMemDefault;
    // A power of two.
    uint32_t capacity = 0;
    uint32_t readCount = 0;
    std::atomic<uint32_t> writeCount{0};
    std::atomic<RingBufferBlock*> next{nullptr};
};

constexpr uint32_t kRingBufferBlockMaxCapacity = 0x80000000u;

// The smallest power of two that is at least minimumCapacity; 0 for a
// minimum outside 1 to 2^31, which no block can have.
uint32_t RingBufferBlockCapacity(uint32_t minimumCapacity);

// Zeroes the counts and allocates the data (alignment 16) under the label;
// leaves the link alone (callers clear it). Null, with nothing allocated and
// an error logged, for a minimum outside 1 to 2^31.
RingBufferBlock* InitRingBufferBlock(RingBufferBlock* block, MemLabelIdentifier label, uint32_t minimumCapacity);

// Frees the data when the block owns it; the block itself stays.
void ReleaseRingBufferBlockStorage(RingBufferBlock& block);
