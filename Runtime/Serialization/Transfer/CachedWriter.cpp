/*
 * Fills back-end blocks strictly in order, holding one lock at a time from StartWriting to
 * FinishWriting. WriteSlow cuts large data into pieces of at most one block for WriteAcrossBlocks,
 * which moves on through ChangeBlock.
 */
#include "Runtime/Serialization/Transfer/CachedWriter.h"

#include <algorithm>

void CachedWriter::StartWriting(CacheWriterBase& cacher)
{
    m_Cacher = &cacher;
    m_Block = 0;
    cacher.LockCacheBlock(0, &m_BlockStart, &m_BlockEnd);
    m_Cur = m_BlockStart;
}

// The position must be read before m_Block becomes -1, since GetPosition returns 0 for a negative
// block.
bool CachedWriter::FinishWriting()
{
    if (m_Cacher == nullptr)
        return false;
    const uint64_t position = GetPosition();
    m_Cacher->UnlockCacheBlock(m_Block);
    m_Block = -1;
    return m_Cacher->CompleteWriting(position);
}

uint64_t CachedWriter::GetPosition() const
{
    if (m_Cacher == nullptr || m_Block < 0)
        return 0;
    return uint64_t(m_Block) * m_Cacher->GetCacheSize() + uint64_t(m_Cur - m_BlockStart);
}

void CachedWriter::ChangeBlock(uint64_t position)
{
    const uint64_t blockSize = m_Cacher->GetCacheSize();
    const int32_t block = int32_t(position / blockSize);
    // The writer only moves forward, one block at a time.
    if (block == m_Block + 1)
    {
        m_Cacher->UnlockCacheBlock(m_Block);
        m_Block = block;
        m_Cacher->LockCacheBlock(block, &m_BlockStart, &m_BlockEnd);
    }
    if (block == m_Block)
        m_Cur = m_BlockStart + (position - uint64_t(m_Block) * blockSize);
}

// With 8-byte blocks, 4 bytes at position 6 put 2 in block 0 and 2 at the start of block 1. The
// head goes first because ChangeBlock unlocks its block. The size limit keeps the end within the
// next block.
void CachedWriter::WriteAcrossBlocks(const void* source, uint64_t size)
{
    if (m_Cacher == nullptr || size > m_Cacher->GetCacheSize())
        return;
    const uint8_t* src = static_cast<const uint8_t*>(source);
    const uint64_t position = GetPosition();
    const uint64_t head = std::min(size, uint64_t(m_BlockEnd - m_Cur));
    std::memcpy(m_Cur, src, head);
    ChangeBlock(position + size);
    if (head < size)
        std::memcpy(m_BlockStart, src + head, size - head);
}

void CachedWriter::WriteSlow(const void* source, uint64_t size)
{
    if (m_Cacher == nullptr)
        return;
    const uint8_t* src = static_cast<const uint8_t*>(source);
    const uint64_t blockSize = m_Cacher->GetCacheSize();
    while (size > 0)
    {
        const uint64_t piece = std::min(blockSize, size);
        WriteAcrossBlocks(src, piece);
        src += piece;
        size -= piece;
    }
}

void CachedWriter::Align4()
{
    const uint32_t offset = uint32_t(m_Cur - m_BlockStart);
    // Offset 5 gives 3 bytes of padding and offset 8 gives none, thanks to the outer modulo.
    const uint32_t padding = (4 - offset % 4) % 4;
    const uint8_t zero = 0;
    for (uint32_t i = 0; i < padding; ++i)
    {
        // The byte that fills a block goes through WriteAcrossBlocks, so the next block is locked
        // at once.
        if (m_Cur + 1 < m_BlockEnd)
            *m_Cur++ = 0;
        else
            WriteAcrossBlocks(&zero, 1);
    }
}
