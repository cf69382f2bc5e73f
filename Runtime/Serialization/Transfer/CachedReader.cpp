/*
 * Moves a byte cursor through blocks that the back-end locks on request, and holds the slow paths
 * behind the inlined reads. StartReading binds a range and locks the first block, SetPosition
 * swaps blocks, and FinishReading gives the last one back. ReadAcrossBlocks serves reads of up to
 * one block, which touch two blocks at most; ReadSlow splits larger ones into a cached head, whole
 * blocks read directly and a cached tail. The methods share m_OutOfBounds: once it is set, seeks
 * do nothing and the slow reads deliver zeros.
 */
#include "Runtime/Serialization/Transfer/CachedReader.h"

#include "Runtime/Core/Logging/LogAssert.h"
#include "Runtime/Core/Utilities/StringFormat.h"

#include <algorithm>

namespace
{
// Stands in for a block the back-end does not hold (past the end of its
// data), so that the cursor arithmetic never starts from a null address.
uint8_t gNoBlock[4];

void LogCorruptedFile(const char* path, const char* reason)
{
    ErrorString(Format("The file '%s' is corrupted! Remove it and launch quelt again!\n[%s]", path, reason).c_str());
}
} // namespace

// The lock taken here overwrites m_Block without an unlock, so a cursor that still holds a block
// must go through FinishReading first.
void CachedReader::StartReading(CacheReaderBase& cacher, uint64_t position, uint64_t size)
{
    m_Cacher = &cacher;
    m_BlockSize = cacher.GetCacheSize();
    m_MinimumPosition = position;
    m_MaximumPosition = position + size;
    LockBlock(int32_t(position / m_BlockSize));
    // Only the first block is cut to the range end.
    const uint64_t rangeInBlock = m_MaximumPosition - uint64_t(m_Block) * m_BlockSize;
    // With blocks of 8 bytes, position 10 and size 3, block 1 is locked and the range ends at 13,
    // so m_BlockEnd becomes m_BlockStart + 5. Inlined reads past that point then fail their
    // compare and reach the range check.
    if (uint64_t(m_BlockEnd - m_BlockStart) > rangeInBlock)
        m_BlockEnd = m_BlockStart + rangeInBlock;
    SetPosition(position);
}

// The position is taken before m_Block is reset, because GetPosition computes it from m_Block. The
// check with size 0 catches a cursor that inlined moves such as Align4, which test no range, have
// carried past the end.
uint64_t CachedReader::FinishReading()
{
    const uint64_t position = GetPosition();
    OutOfBoundsError(position, 0);
    if (m_Cacher != nullptr && m_Block != -1)
        m_Cacher->UnlockCacheBlock(m_Block);
    m_Block = -1;
    return position;
}

// Does not release the block held before; SetPosition does that first. When the back-end gives no
// address, start equals end, so every inlined read of one byte or more takes the slow path.
void CachedReader::LockBlock(int32_t block)
{
    m_Block = block;
    uint8_t* start = nullptr;
    uint8_t* end = nullptr;
    const bool delivered = m_Cacher->LockCacheBlock(block, &start, &end);
    if (start == nullptr)
        start = end = gNoBlock;
    m_BlockStart = start;
    m_BlockEnd = end;
    if (!delivered)
    {
        // The back-end zero-filled what it could not read: stale bytes never
        // become object data, and the stream counts as corrupted.
        LogCorruptedFile(m_Cacher->GetPathName(), "Failed to read data!");
        m_OutOfBounds = true;
    }
}

// The range end itself is a valid position. If it falls on a block boundary, the block after the
// data is requested, which is where gNoBlock can come in. On a failed check the cursor and its
// lock stay as they were.
void CachedReader::SetPosition(uint64_t position)
{
    OutOfBoundsError(position, 0);
    if (m_OutOfBounds)
        return;
    const int32_t block = int32_t(position / m_BlockSize);
    if (block != m_Block)
    {
        m_Cacher->UnlockCacheBlock(m_Block);
        LockBlock(block);
    }
    m_Cur = m_BlockStart + (position - uint64_t(m_Block) * m_BlockSize);
}

// The three tests are independent, so one call can log more than once; the early return keeps
// later calls silent. The comparisons are strict, which lets a read end exactly at the range or
// data end.
void CachedReader::OutOfBoundsError(uint64_t position, uint64_t size)
{
    if (m_OutOfBounds)
        return;
    const uint64_t end = position + size;
    const char* kReason = "Position out of bounds!";
    if (end > m_Cacher->GetFileLength())
    {
        LogCorruptedFile(m_Cacher->GetPathName(), kReason);
        m_OutOfBounds = true;
    }
    if (end > m_MaximumPosition)
    {
        LogCorruptedFile(m_Cacher->GetPathName(), kReason);
        m_OutOfBounds = true;
    }
    if (position < m_MinimumPosition)
    {
        LogCorruptedFile(m_Cacher->GetPathName(), kReason);
        m_OutOfBounds = true;
    }
}

bool CachedReader::CheckAvailable(uint64_t size)
{
    const uint64_t position = GetPosition();
    const uint64_t length = m_Cacher ? m_Cacher->GetFileLength() : 0;
    // Each subtraction is guarded by the comparison to its left, so neither can wrap, and no sum
    // of position and size is formed that could overflow for a huge size.
    const bool fits = position <= m_MaximumPosition && size <= m_MaximumPosition - position && position <= length &&
                      size <= length - position;
    if (!fits)
    {
        // The sum may wrap for huge counts; test with the saturated end.
        OutOfBoundsError(position, std::min<uint64_t>(size, ~uint64_t(0) - position));
        m_OutOfBounds = true;
    }
    return fits;
}

// With blocks of 8 bytes, a read of 4 at position 6 copies 2 bytes from block 0, moves to position
// 10 in block 1 and copies the other 2 from that block's start. The head must be copied before the
// move, which unlocks its block.
void CachedReader::ReadAcrossBlocks(void* destination, uint64_t size)
{
    uint8_t* dst = static_cast<uint8_t*>(destination);
    const uint64_t position = GetPosition();
    OutOfBoundsError(position, size);
    if (m_OutOfBounds || size > m_BlockSize)
    {
        std::memset(dst, 0, size);
        m_OutOfBounds = true;
        return;
    }
    // After a direct read m_Cur can lie beyond the locked block; seeking to the same position
    // locks the block that really holds it.
    SetPosition(position);
    if (m_OutOfBounds)
    {
        std::memset(dst, 0, size);
        return;
    }
    const uint64_t available = m_Cur < m_BlockEnd ? uint64_t(m_BlockEnd - m_Cur) : 0;
    const uint64_t head = std::min(size, available);
    std::memcpy(dst, m_Cur, head);
    if (head == size)
    {
        m_Cur += size;
        return;
    }
    // The rest lies in the block that holds the end of the read.
    SetPosition(position + size);
    const uint64_t endBlockStart = uint64_t(m_Block) * m_BlockSize;
    // A first block that ends short of its full size leaves a gap before the end block. With
    // 8-byte blocks, a head ending at 6 and a tail starting at 8 give 2 bytes, which are zeroed so
    // that no old destination bytes remain.
    const uint64_t tailStart = std::max(position + head, endBlockStart);
    const uint64_t gap = tailStart - (position + head);
    std::memset(dst + head, 0, gap);
    const uint64_t tail = position + size - tailStart;
    const uint64_t inBlock = uint64_t(m_BlockEnd - m_BlockStart);
    const uint64_t copied = std::min(tail, inBlock);
    std::memcpy(dst + (tailStart - position), m_BlockStart, copied);
    std::memset(dst + (tailStart - position) + copied, 0, tail - copied);
}

void CachedReader::ReadSlow(void* destination, uint64_t size, ReadWatcher* watcher)
{
    uint8_t* const start = static_cast<uint8_t*>(destination);
    uint8_t* dst = start;
    uint64_t position = GetPosition();
    OutOfBoundsError(position, size);
    if (m_OutOfBounds)
    {
        std::memset(dst, 0, size);
        if (watcher != nullptr && size != 0)
            watcher->See(dst, 0, size);
        return;
    }
    // Cached pieces are final once copied; failed ones are zeros and shown
    // as they are, so that the watcher sees exactly what was delivered.
    const auto show = [&](const uint8_t* piece, uint64_t pieceSize)
    {
        if (watcher != nullptr && pieceSize != 0)
            watcher->See(piece, uint64_t(piece - start), pieceSize);
    };
    const uint64_t offsetInBlock = position % m_BlockSize;
    if (offsetInBlock != 0)
    {
        const uint64_t head = std::min(size, m_BlockSize - offsetInBlock);
        ReadAcrossBlocks(dst, head);
        show(dst, head);
        dst += head;
        position += head;
        size -= head;
    }
    const uint64_t length = m_Cacher->GetFileLength();
    // Rounded down to whole blocks: with 8-byte blocks, 25 bytes from position 4 become a head of
    // 4, a direct read of 16 from position 8 and a tail of 5.
    const uint64_t direct = size == 0 ? 0 : (std::min(length, position + size) - position) / m_BlockSize * m_BlockSize;
    if (direct > 0)
    {
        // Whole blocks go straight into the destination; the locked block
        // stays and the next slow path re-locks.
        if (!m_OutOfBounds)
        {
            const bool delivered = watcher != nullptr ? DirectReadShown(dst, position, direct, start, *watcher)
                                                      : m_Cacher->DirectRead(dst, position, direct);
            if (!delivered)
            {
                LogCorruptedFile(m_Cacher->GetPathName(), "Failed to read data!");
                m_OutOfBounds = true;
            }
        }
        if (m_OutOfBounds)
        {
            std::memset(dst, 0, direct);
            show(dst, direct);
        }
        // Only the arithmetic position moves: m_Cur may now point outside the block and must not
        // be dereferenced until SetPosition has run.
        m_Cur += direct;
        dst += direct;
        position += direct;
        size -= direct;
    }
    while (size > 0)
    {
        const uint64_t piece = std::min(m_BlockSize, size);
        ReadAcrossBlocks(dst, piece);
        show(dst, piece);
        dst += piece;
        size -= piece;
    }
}

bool CachedReader::DirectReadShown(uint8_t* destination, uint64_t position, uint64_t size, const uint8_t* start,
                                   ReadWatcher& watcher)
{
    // The back-end shows the piece at offset 0 of its own destination.
    struct Shifted final : ReadWatcher
    {
        ReadWatcher& inner;
        uint64_t shift;
        Shifted(ReadWatcher& watcher, uint64_t offset) : inner(watcher), shift(offset) {}
        void See(const uint8_t* bytes, uint64_t offset, uint64_t pieceSize) override
        {
            inner.See(bytes, shift + offset, pieceSize);
        }
    };
    // If a head of 4 bytes came first, the back-end's offset 0 is reported as 4. The adapter lives
    // on this stack frame, so the back-end may not use it after DirectReadWatched returns.
    Shifted shifted(watcher, uint64_t(destination - start));
    return m_Cacher->DirectReadWatched(destination, position, size, shifted);
}
