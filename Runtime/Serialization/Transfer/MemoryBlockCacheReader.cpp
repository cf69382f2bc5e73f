/*
 * Serves reads from a table of separate, equal-sized memory blocks. DirectRead passes the reader
 * itself to ReadFromCacheBlocks, which works on any back-end by locking one block, copying the
 * overlap and unlocking it before the next. Bytes that cannot be supplied are zeroed and the
 * result is false, so the destination is fully written either way.
 */
#include "Runtime/Serialization/Transfer/MemoryBlockCacheReader.h"

#include <algorithm>
#include <cstring>

bool MemoryBlockCacheReader::LockCacheBlock(int32_t block, uint8_t** start, uint8_t** end)
{
    // The last block ends with the data: for length 600 and blocks of 256, block 2 starts at 512
    // and spans 88 bytes.
    const int64_t offset = int64_t(block) * int64_t(m_BlockSize);
    if (block < 0 || offset >= m_Length)
    {
        *start = nullptr;
        *end = nullptr;
        return true;
    }
    *start = m_Blocks[block];
    *end = *start + std::min<int64_t>(int64_t(m_BlockSize), m_Length - offset);
    return true;
}

bool MemoryBlockCacheReader::DirectRead(void* destination, uint64_t position, uint64_t size)
{
    return ReadFromCacheBlocks(*this, destination, position, size);
}

bool ReadFromCacheBlocks(CacheReaderBase& cacher, void* destination, uint64_t position, uint64_t size)
{
    uint8_t* dst = static_cast<uint8_t*>(destination);
    const uint64_t length = cacher.GetFileLength();
    // Comparing against length - position avoids the wrap that position + size could suffer.
    if (position > length || size > length - position)
    {
        std::memset(dst, 0, size);
        return false;
    }
    // The last-block formula below subtracts 1, which would wrap for an empty read at position 0.
    if (size == 0)
        return true;
    const uint64_t blockSize = cacher.GetCacheSize();
    bool ok = true;
    // Position 250 with size 10 and blocks of 256 touches blocks 0 and 1, giving 6 bytes and then
    // 4.
    const int32_t first = int32_t(position / blockSize);
    const int32_t last = int32_t((position + size - 1) / blockSize);
    for (int32_t block = first; block <= last; ++block)
    {
        uint8_t* start = nullptr;
        uint8_t* end = nullptr;
        // The lock comes before "&& ok" so that it still runs after an earlier failure and matches
        // the unlock below.
        ok = cacher.LockCacheBlock(block, &start, &end) && ok;
        const uint64_t blockPosition = uint64_t(block) * blockSize;
        const uint64_t from = std::max(position, blockPosition);
        const uint64_t to = std::min(position + size, blockPosition + blockSize);
        const uint64_t held = start ? uint64_t(end - start) : 0;
        const uint64_t inBlock = from - blockPosition;
        const uint64_t copied = inBlock < held ? std::min(to - from, held - inBlock) : 0;
        if (copied)
            std::memcpy(dst + (from - position), start + inBlock, copied);
        if (copied < to - from)
        {
            std::memset(dst + (from - position) + copied, 0, to - from - copied);
            ok = false;
        }
        cacher.UnlockCacheBlock(block);
    }
    return ok;
}
