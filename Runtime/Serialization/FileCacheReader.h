#pragma once
// FileCacheReader: a read back-end over a file, read through the
// asynchronous read manager into two cache blocks with one block of
// read-ahead; large ranges are read directly into the destination. Owns its
// two blocks, three requests and their events. A failed read (short file,
// I/O error) delivers zeros and is reported to the cursor as corruption.
// One thread at a time (the read manager's thread fills the blocks).

#include "Runtime/Core/Utilities/QueltStr.h"
#include "Runtime/Serialization/Transfer/CacheReaderBase.h"
#include "Runtime/Storage/Async/AsyncReadManager.h"
#include "Runtime/Storage/Async/AutoResetEvent.h"

class FileCacheReader : public CacheReaderBase
{
public:
    // cacheCount is ignored: the reader always keeps two blocks.
    FileCacheReader(const char* path, uint64_t blockSize, int cacheCount = 2);
    // Waits for queued reads, frees the blocks, closes the cached handle.
    ~FileCacheReader() override;
    FileCacheReader(const FileCacheReader&) = delete;
    FileCacheReader& operator=(const FileCacheReader&) = delete;

    bool DirectRead(void* destination, uint64_t position, uint64_t size) override;
    // The watcher sees the bytes on the read manager's thread, just read.
    bool DirectReadWatched(void* destination, uint64_t position, uint64_t size, ReadWatcher& watcher) override;
    bool LockCacheBlock(int32_t block, uint8_t** start, uint8_t** end) override;
    void UnlockCacheBlock(int32_t block) override;
    uint64_t GetCacheSize() const override { return m_BlockSize; }
    const char* GetPathName() const override { return m_Path.c_str(); }
    uint64_t GetFileLength() const override { return m_FileLength; }

    // For tests: the block held by a slot (-1 when empty).
    int32_t GetSlotBlock(int slot) const { return m_Slots[slot].block; }

private:
    struct Slot
    {
        uint8_t* memory = nullptr;
        int32_t block = -1;
        int32_t lockCount = 0;
        AsyncReadCommand request;
        AutoResetEvent event;
    };

    bool IsQueued(const Slot& slot) const { return slot.request.status.load() == kAsyncReadQueued; }
    void QueueBlockRead(Slot& slot, int32_t block);

    uint64_t m_BlockSize;
    uint64_t m_FileLength;
    QueltStr m_Path;
    Slot m_Slots[2];
    AsyncReadCommand m_DirectRequest;
    AutoResetEvent m_DirectEvent;
};
