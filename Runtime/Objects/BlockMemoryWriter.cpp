/*
 * Hands the cached writer one fixed-size block at a time, adding blocks as higher block numbers
 * are locked, and cuts the list to the final size once writing completes.
 */
#include "Runtime/Objects/BlockMemoryWriter.h"

#include "Runtime/Core/Allocator/MemoryMacros.h"

BlockMemoryWriter::BlockMemoryWriter() : m_Blocks(kMemTempAlloc), m_Size(0)
{
    m_Blocks.reserve(256);
}

BlockMemoryWriter::~BlockMemoryWriter()
{
    for (uint8_t* block : m_Blocks)
        free_alloc_internal(block, kMemTempAlloc);
}

void BlockMemoryWriter::ResizeBlocks(size_t count)
{
    for (size_t i = count; i < m_Blocks.size(); ++i)
        free_alloc_internal(m_Blocks[i], kMemTempAlloc);
    const size_t old = m_Blocks.size();
    m_Blocks.resize_uninitialized(count);
    for (size_t i = old; i < count; ++i)
        m_Blocks[i] = static_cast<uint8_t*>(QUELT_MALLOC_ALIGNED(kMemTempAlloc, kBlockSize, 16));
}

bool BlockMemoryWriter::CompleteWriting(uint64_t size)
{
    m_Size = size;
    // One block more than the full ones: 4000 bytes give 15 + 1 = 16 blocks, and 512 bytes give 3.
    ResizeBlocks(size_t(size / kBlockSize) + 1);
    return true;
}

void BlockMemoryWriter::LockCacheBlock(int32_t block, uint8_t** start, uint8_t** end)
{
    if (size_t(block) >= m_Blocks.size())
        ResizeBlocks(size_t(block) + 1);
    *start = m_Blocks[size_t(block)];
    *end = *start + kBlockSize;
}
