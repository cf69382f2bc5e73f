/*
 * Serves requests by advancing an offset through the last block of a list, and opens a new block
 * when the rest is too small. Since only the last block is ever bumped, m_Used describes that one
 * alone, and space left over in earlier blocks stays idle until Release.
 */
#include "Runtime/Core/Allocator/LinearBlockAllocator.h"

#include "Runtime/Core/Allocator/MemoryMacros.h"
#include "Runtime/Core/Logging/LogAssert.h"

LinearBlockAllocator::LinearBlockAllocator(size_t blockSize, MemLabelIdentifier label)
    : m_BlockSize(blockSize == 0 ? 1 : blockSize), m_Label(label)
{
}

void LinearBlockAllocator::AddBlock(size_t size)
{
    Block block;
    block.size = size;
    block.data = static_cast<uint8_t*>(QUELT_MALLOC(m_Label, size));
    m_Blocks.push_back(block);
    m_Used = 0;
}

void* LinearBlockAllocator::Allocate(size_t size, size_t alignment)
{
    if (alignment == 0 || (alignment & (alignment - 1)) != 0)
    {
        QUELT_ASSERT(alignment != 0 && (alignment & (alignment - 1)) == 0);
        alignment = 16;
    }
    if (!m_Blocks.empty())
    {
        const Block& block = m_Blocks.back();
        const uintptr_t base = reinterpret_cast<uintptr_t>(block.data);
        // Rounds the address up, not the offset: base 4096 with 100 bytes used and alignment 64
        // gives 4224, so offset 128.
        const uintptr_t at = (base + m_Used + alignment - 1) & ~uintptr_t(alignment - 1);
        const size_t offset = size_t(at - base);
        // The offset is tested first, because block.size - offset would wrap around if the padding
        // ran past the end.
        if (offset <= block.size && size <= block.size - offset)
        {
            m_Used = offset + size;
            return block.data + offset;
        }
    }
    // Blocks come 16-aligned; larger alignments need slack.
    const size_t slack = alignment > 16 ? alignment : 0;
    const size_t need = size + slack;
    AddBlock(need > m_BlockSize ? need : m_BlockSize);
    const Block& block = m_Blocks.back();
    const uintptr_t base = reinterpret_cast<uintptr_t>(block.data);
    const uintptr_t at = (base + alignment - 1) & ~uintptr_t(alignment - 1);
    m_Used = size_t(at - base) + size;
    return reinterpret_cast<void*>(at);
}

void LinearBlockAllocator::Release(bool keepFirst)
{
    const size_t keep = keepFirst && !m_Blocks.empty() ? 1 : 0;
    for (size_t i = keep; i < m_Blocks.size(); ++i)
        QUELT_FREE(m_Label, m_Blocks[i].data);
    // Block has no destructor, so the data must be freed before the entries go.
    m_Blocks.resize(keep);
    m_Used = 0;
}
