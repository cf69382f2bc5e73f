/*
 * Hands out writable blocks of a byte array that grows on demand; CompleteWriting then cuts off
 * the unused tail of the last block.
 */
#include "Runtime/Serialization/Transfer/MemoryCacheWriter.h"

#include <algorithm>

void MemoryCacheWriter::LockCacheBlock(int32_t block, uint8_t** start, uint8_t** end)
{
    ++m_LockCount;
    // Block 2 needs 768 bytes. Growing can move the storage, which invalidates pointers from
    // earlier locks.
    const size_t needed = size_t(block + 1) * kBlockSize;
    if (m_Data->size() < needed)
    {
        // Grow geometrically so that a long stream copies its bytes O(1) times.
        if (needed > m_Data->capacity())
            m_Data->reserve(std::max(needed, m_Data->capacity() * 2));
        m_Data->resize_uninitialized(needed);
    }
    *start = m_Data->data() + size_t(block) * kBlockSize;
    *end = *start + kBlockSize;
}

bool MemoryCacheWriter::CompleteWriting(uint64_t size)
{
    m_Data->resize_uninitialized(size_t(size));
    if (m_Data->owns_data())
        m_Data->shrink_to_fit();
    return true;
}
