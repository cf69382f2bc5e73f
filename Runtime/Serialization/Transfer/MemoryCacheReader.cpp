/*
 * Reads one contiguous byte array, either through a bounds-checked copy or by handing out pointers
 * straight into its storage, block by block.
 */
#include "Runtime/Serialization/Transfer/MemoryCacheReader.h"

#include <algorithm>
#include <cstring>

bool MemoryCacheReader::DirectRead(void* destination, uint64_t position, uint64_t size)
{
    const uint64_t length = m_Data->size();
    if (position > length || size > length - position)
    {
        std::memset(destination, 0, size);
        return false;
    }
    std::memcpy(destination, m_Data->data() + position, size);
    return true;
}

bool MemoryCacheReader::LockCacheBlock(int32_t block, uint8_t** start, uint8_t** end)
{
    ++m_LockCount;
    const uint64_t offset = uint64_t(block) * kBlockSize;
    // A block outside the data still counts as locked and returns true, so callers must test start
    // for null and unlock it all the same.
    if (block < 0 || offset >= m_Data->size())
    {
        *start = nullptr;
        *end = nullptr;
        return true;
    }
    *start = m_Data->data() + offset;
    *end = *start + std::min<uint64_t>(kBlockSize, m_Data->size() - offset);
    return true;
}
