/*
 * Serves a file in fixed-size blocks from two buffers that asynchronous reads fill, so that one
 * block can be used while the next is loading. Locking a block finds or queues its read, starts
 * the read-ahead and then waits; unlocking releases it by number. Direct reads bypass the buffers
 * and share one request of their own, which is waited for before the call returns. The file length
 * is taken once, at construction, and bounds both paths.
 */
#include "Runtime/Serialization/FileCacheReader.h"

#include "Runtime/Core/Allocator/MemoryMacros.h"
#include "Runtime/Core/Logging/LogAssert.h"
#include "Runtime/Storage/FileSystem/FileSystemEntry.h"
#include "Runtime/Storage/Files/FileUtilities.h"

#include <algorithm>
#include <cstring>

FileCacheReader::FileCacheReader(const char* path, uint64_t blockSize, int)
    : m_BlockSize(blockSize), m_FileLength(0), m_Path(GetAbsolutePath(path))
{
    FileSystemEntry entry(m_Path.c_str());
    m_FileLength = entry.Size();
    for (Slot& slot : m_Slots)
    {
        slot.memory = static_cast<uint8_t*>(QUELT_MALLOC_ALIGNED(kMemFile, blockSize, 16));
        slot.request.event = &slot.event;
    }
    m_DirectRequest.event = &m_DirectEvent;
}

FileCacheReader::~FileCacheReader()
{
    for (Slot& slot : m_Slots)
    {
        // A read still in flight writes into this memory, so it must end before the memory is
        // freed.
        WaitForAsyncRead(slot.request);
        QUELT_FREE(kMemFile, slot.memory);
    }
    WaitForAsyncRead(m_DirectRequest);
    if (GetAsyncReadManager() != nullptr)
        CloseCachedFile(m_Path.c_str());
}

// The block must start before the end of the file, or the unsigned subtraction wraps. With blocks
// of 1000 and a length of 2500, block 2 starts at 2000 and reads 500 bytes.
void FileCacheReader::QueueBlockRead(Slot& slot, int32_t block)
{
    const uint64_t offset = uint64_t(block) * m_BlockSize;
    slot.request.path = m_Path;
    slot.request.buffer = slot.memory;
    slot.request.size = std::min(m_BlockSize, m_FileLength - offset);
    slot.request.offset = offset;
    slot.request.kind = kAsyncReadRead;
    // Set before the bytes arrive, so a later lock finds the pending read and waits for it instead
    // of queuing another.
    slot.block = block;
    GetAsyncReadManager()->QueueRequest(slot.request);
}

bool FileCacheReader::LockCacheBlock(int32_t block, uint8_t** start, uint8_t** end)
{
    int chosen = -1;
    for (int i = 0; i < 2 && chosen < 0; ++i)
        if (m_Slots[i].block == block)
            chosen = i;
    if (chosen < 0)
    {
        for (int i = 0; i < 2; ++i)
            if (!IsQueued(m_Slots[i]))
                chosen = i;
        if (chosen < 0)
        {
            WaitForAsyncRead(m_Slots[0].request);
            chosen = 0;
        }
        if (uint64_t(block) * m_BlockSize < m_FileLength)
            QueueBlockRead(m_Slots[chosen], block);
    }
    Slot& slot = m_Slots[chosen];

    // Read-ahead of the next block into the other slot.
    Slot& other = m_Slots[1 - chosen];
    // With the same numbers, locking block 1 queues block 2, but locking block 2 queues nothing,
    // as block 3 would start at 3000.
    if (!IsQueued(other) && other.block != block + 1 && uint64_t(block + 1) * m_BlockSize < m_FileLength)
        QueueBlockRead(other, block + 1);

    WaitForAsyncRead(slot.request);
    slot.lockCount = 1;
    *start = slot.memory;
    if (slot.block != block)
    {
        // At or past the end of the file: nothing was read.
        *end = slot.memory;
        return true;
    }
    *end = slot.memory + slot.request.size;
    if (slot.request.status.load() != kAsyncReadDone)
    {
        // The block is unusable: never hand out what the slot held before,
        // and read it again on the next request.
        std::memset(slot.memory, 0, size_t(slot.request.size));
        // No block has this number, so the next lookup misses and queues a fresh read.
        slot.block = -1;
        slot.request.status.store(kAsyncReadNotQueued);
        return false;
    }
    return true;
}

void FileCacheReader::UnlockCacheBlock(int32_t block)
{
    for (Slot& slot : m_Slots)
        if (slot.block == block && slot.lockCount == 1)
        {
            --slot.lockCount;
            return;
        }
}

namespace
{
void ShowReadToWatcher(AsyncReadCommand& request)
{
    static_cast<ReadWatcher*>(request.afterReadContext)
        ->See(static_cast<const uint8_t*>(request.buffer), 0, request.size);
}
} // namespace

// The watcher is attached for this one read only; left in place, a later plain DirectRead would
// call it again. A range past the end queues no read, so the watcher sees nothing.
bool FileCacheReader::DirectReadWatched(void* destination, uint64_t position, uint64_t size, ReadWatcher& watcher)
{
    m_DirectRequest.afterRead = &ShowReadToWatcher;
    m_DirectRequest.afterReadContext = &watcher;
    const bool delivered = DirectRead(destination, position, size);
    m_DirectRequest.afterRead = nullptr;
    m_DirectRequest.afterReadContext = nullptr;
    return delivered;
}

bool FileCacheReader::DirectRead(void* destination, uint64_t position, uint64_t size)
{
    // Subtracting avoids the overflow that position + size could have, and the first test keeps
    // the subtraction from wrapping. With a length of 100, position 90 and size 20 fail, since 10
    // < 20.
    if (position > m_FileLength || m_FileLength - position < size)
    {
        // Reading past the end would leave stale bytes in the destination.
        ErrorString("m_FileSize - position < size");
        std::memset(destination, 0, size_t(size));
        return false;
    }
    m_DirectRequest.path = m_Path;
    m_DirectRequest.buffer = destination;
    m_DirectRequest.size = size;
    m_DirectRequest.offset = position;
    m_DirectRequest.kind = kAsyncReadRead;
    GetAsyncReadManager()->QueueRequest(m_DirectRequest);
    WaitForAsyncRead(m_DirectRequest);
    if (m_DirectRequest.status.load() != kAsyncReadDone)
    {
        std::memset(destination, 0, size_t(size));
        return false;
    }
    return true;
}
