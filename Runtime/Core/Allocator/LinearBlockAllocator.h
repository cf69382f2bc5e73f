#pragma once
// Bump allocation from a list of blocks under one memory label, for many
// small objects that all die together (a frame's renderers). Objects are
// never freed one by one: Release frees every block, or keeps the first
// and rewinds it for reuse. Not copyable; one thread at a time.

#include "Runtime/Core/Allocator/MemoryLabels.h"

#include <cstddef>
#include <cstdint>
#include <vector>

class LinearBlockAllocator
{
public:
    LinearBlockAllocator(size_t blockSize, MemLabelIdentifier label);
    ~LinearBlockAllocator() { Release(false); }
    LinearBlockAllocator(const LinearBlockAllocator&) = delete;
    LinearBlockAllocator& operator=(const LinearBlockAllocator&) = delete;

    // Aligned within the current block; a block of max(block size, size
    // plus alignment slack) is added when the rest does not fit. The
    // alignment must be a power of two.
    void* Allocate(size_t size, size_t alignment);
    // Frees all blocks, or all but the first, which is rewound.
    void Release(bool keepFirst);

    size_t GetBlockCount() const { return m_Blocks.size(); }
    size_t GetBlockSize() const { return m_BlockSize; }
    MemLabelIdentifier GetLabel() const { return m_Label; }

private:
    struct Block
    {
        uint8_t* data;
        size_t size;
    };
    void AddBlock(size_t size);

    std::vector<Block> m_Blocks;
    size_t m_BlockSize;
    size_t m_Used = 0; // bytes taken from the last block
    MemLabelIdentifier m_Label;
};
