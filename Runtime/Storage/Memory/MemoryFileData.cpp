/*
 * Stores the bytes of memory files in two ways behind one reference-counted interface: a table of
 * lazily allocated blocks, or a single buffer that may belong to the caller. Reads, writes and
 * resizes take the object's lock, and LockData keeps that lock until the matching UnlockData.
 * Block storage keeps at least enough table entries to cover m_Length, with null standing for a
 * block of zeros, while the single buffer keeps m_Length within m_Capacity.
 */
#include "Runtime/Storage/Memory/MemoryFileData.h"

#include "Runtime/Core/Allocator/MemoryMacros.h"

#include <cstring>

void MemoryFileData::Release()
{
    // fetch_sub returns the count before the drop, so 1 means this was the last reference. The
    // acquire-release order makes writes by other holders visible before the object is destroyed.
    if (m_RefCount.fetch_sub(1, std::memory_order_acq_rel) != 1)
        return;
    // The label is a member, so it is copied out before the destructor ends the object's life; the
    // memory is freed by hand afterwards.
    const MemLabelIdentifier label = m_Label;
    this->~MemoryFileData();
    free_alloc_internal(this, label);
}

// ---- BlockMemoryFileData ---------------------------------------------------

BlockMemoryFileData::BlockMemoryFileData(MemLabelIdentifier label, uint64_t blockSize)
    : MemoryFileData(label), m_BlockSize(blockSize), m_Blocks(label)
{
    m_Blocks.reserve(64);
}

BlockMemoryFileData::~BlockMemoryFileData()
{
    for (uint8_t* block : m_Blocks)
        free_alloc_internal(block, GetMemoryLabel());
}

uint64_t BlockMemoryFileData::Read(uint64_t position, uint64_t size, void* buffer)
{
    MutexAutoLock lock(m_Lock);
    if (position >= m_Length)
        return 0;
    if (size > m_Length - position)
        size = m_Length - position;

    uint8_t* out = static_cast<uint8_t*>(buffer);
    uint64_t copied = 0;
    while (copied < size)
    {
        const uint64_t index = position / m_BlockSize;
        if (index >= m_Blocks.size())
            break;
        const uint64_t offset = position % m_BlockSize;
        uint64_t n = m_BlockSize - offset;
        if (n > size - copied)
            n = size - copied;
        if (const uint8_t* block = m_Blocks[index])
            std::memcpy(out + copied, block + offset, n);
        else
            std::memset(out + copied, 0, n);
        copied += n;
        position += n;
    }
    return copied;
}

uint64_t BlockMemoryFileData::Write(uint64_t position, uint64_t size, const void* bytes)
{
    MutexAutoLock lock(m_Lock);
    // When the write ends on a block boundary this gives one spare entry, which stays null. A
    // write of 500 bytes at 8000 with 8192-byte blocks needs 8500 / 8192 + 1 = 2 entries and
    // copies 192 bytes, then 308.
    const uint64_t needed = (position + size) / m_BlockSize + 1;
    if (m_Blocks.size() < needed)
        m_Blocks.resize_initialized(needed, nullptr);

    const uint8_t* in = static_cast<const uint8_t*>(bytes);
    uint64_t written = 0;
    while (written < size)
    {
        const uint64_t index = position / m_BlockSize;
        const uint64_t offset = position % m_BlockSize;
        uint64_t n = m_BlockSize - offset;
        if (n > size - written)
            n = size - written;
        uint8_t*& block = m_Blocks[index];
        if (!block)
        {
            block = static_cast<uint8_t*>(malloc_internal(m_BlockSize, 16, GetMemoryLabel(), 0, __FILE__, __LINE__));
            // Bytes of the block outside this write must read as zeros.
            std::memset(block, 0, m_BlockSize);
        }
        std::memcpy(block + offset, in + written, n);
        written += n;
        position += n;
    }
    if (m_Length < position)
        m_Length = position;
    return size;
}

void BlockMemoryFileData::Resize(uint64_t length)
{
    MutexAutoLock lock(m_Lock);
    // Rounds up to whole blocks: a length of 10000 keeps 2 blocks of 8192, and the second is
    // zeroed from offset 1808 if the file shrinks.
    const uint64_t keep = (length + m_BlockSize - 1) / m_BlockSize;
    if (keep < m_Blocks.size())
    {
        for (uint64_t i = keep; i < m_Blocks.size(); ++i)
            free_alloc_internal(m_Blocks[i], GetMemoryLabel());
        m_Blocks.resize_uninitialized(keep);
    }
    // The cut-off tail of the last kept block must not come back as old
    // bytes when the file grows again.
    const uint64_t offset = length % m_BlockSize;
    if (length < m_Length && offset != 0 && keep <= m_Blocks.size() && m_Blocks[keep - 1])
        std::memset(m_Blocks[keep - 1] + offset, 0, m_BlockSize - offset);
    if (keep > m_Blocks.size())
        m_Blocks.resize_initialized(keep, nullptr);
    m_Length = length;
}

uint64_t BlockMemoryFileData::Size()
{
    MutexAutoLock lock(m_Lock);
    return m_Length;
}

bool BlockMemoryFileData::LockData(void** data)
{
    // The lock stays held on return, even for an empty file, so each call needs one UnlockData.
    m_Lock.Lock();
    if (m_Length == 0)
    {
        *data = nullptr;
        return true;
    }
    if (m_Length <= m_BlockSize)
    {
        // A file that was only resized has no block yet; give it one so the
        // caller sees its zeros rather than a null view of non-zero length.
        if (!m_Blocks[0])
        {
            m_Blocks[0] =
                static_cast<uint8_t*>(malloc_internal(m_BlockSize, 16, GetMemoryLabel(), 0, __FILE__, __LINE__));
            std::memset(m_Blocks[0], 0, m_BlockSize);
        }
        *data = m_Blocks[0];
        return true;
    }
    // A file of several blocks is not contiguous, so the caller gets a copy; changes made to it do
    // not reach the blocks. UnlockData frees it.
    void* copy = malloc_internal(m_Length, 16, GetMemoryLabel(), 0, __FILE__, __LINE__);
    Read(0, m_Length, copy);
    *data = copy;
    return true;
}

void BlockMemoryFileData::UnlockData(void* data)
{
    // Block 0 belongs to the file and must not be freed here; any other non-null pointer is the
    // copy from LockData.
    if (data && (m_Blocks.empty() || data != m_Blocks[0]))
        free_alloc_internal(data, GetMemoryLabel());
    m_Lock.Unlock();
}

// ---- ContiguousMemoryFileData ----------------------------------------------

ContiguousMemoryFileData::ContiguousMemoryFileData(MemLabelIdentifier label, void* bytes, uint64_t size,
                                                   bool takeOwnership)
    : MemoryFileData(label)
{
    if (bytes && size != 0)
    {
        m_Bytes = static_cast<uint8_t*>(bytes);
        m_Length = size;
        m_Capacity = size;
        m_Owned = takeOwnership;
    }
    else
    {
        // Taken bytes of size 0 are freed at once, since the object will use its own buffer. With
        // null bytes, size only reserves capacity and the length stays 0.
        if (bytes && takeOwnership)
            free_alloc_internal(bytes, label);
        Reserve(size);
    }
}

ContiguousMemoryFileData::~ContiguousMemoryFileData()
{
    if (m_Owned)
        free_alloc_internal(m_Bytes, GetMemoryLabel());
}

bool ContiguousMemoryFileData::Reserve(uint64_t capacity)
{
    if (capacity <= m_Capacity)
        return true;
    if (!m_Owned)
        return false;
    m_Bytes = static_cast<uint8_t*>(realloc_internal(m_Bytes, capacity, 16, GetMemoryLabel(), 0, __FILE__, __LINE__));
    m_Capacity = capacity;
    return true;
}

uint64_t ContiguousMemoryFileData::Read(uint64_t position, uint64_t size, void* buffer)
{
    MutexAutoLock lock(m_Lock);
    if (position >= m_Length)
        return 0;
    if (size > m_Length - position)
        size = m_Length - position;
    std::memcpy(buffer, m_Bytes + position, size);
    return size;
}

uint64_t ContiguousMemoryFileData::Write(uint64_t position, uint64_t size, const void* bytes)
{
    MutexAutoLock lock(m_Lock);
    if (!m_Owned)
    {
        if (position >= m_Capacity)
            return 0;
        // A foreign buffer takes what fits up to its capacity, and the returned count tells the
        // caller how much that was.
        if (size > m_Capacity - position)
            size = m_Capacity - position;
    }
    else
    {
        const uint64_t needed = position + size;
        // Growth at least doubles the capacity, so many small appends do not reallocate each time:
        // at capacity 100, a write ending at 120 reserves 200 and one ending at 300 reserves 300.
        if (needed > m_Capacity)
            Reserve(needed > m_Capacity * 2 ? needed : m_Capacity * 2);
    }
    // A write past the end leaves no stale bytes in the gap.
    if (position > m_Length)
        std::memset(m_Bytes + m_Length, 0, position - m_Length);
    if (size)
        std::memcpy(m_Bytes + position, bytes, size);
    if (m_Length < position + size)
        m_Length = position + size;
    return size;
}

void ContiguousMemoryFileData::Resize(uint64_t length)
{
    MutexAutoLock lock(m_Lock);
    // A foreign buffer cannot grow: its length stops at its capacity.
    if (!Reserve(length))
        length = m_Capacity;
    m_Length = length;
}

uint64_t ContiguousMemoryFileData::Size()
{
    MutexAutoLock lock(m_Lock);
    return m_Length;
}

// The view is the buffer itself, so changes through it are changes to the file.
bool ContiguousMemoryFileData::LockData(void** data)
{
    m_Lock.Lock();
    *data = m_Length == 0 ? nullptr : m_Bytes;
    return true;
}

void ContiguousMemoryFileData::UnlockData(void*)
{
    m_Lock.Unlock();
}
