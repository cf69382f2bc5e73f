#pragma once
// CacheReaderBase: a read back-end of the cached reader. Serves fixed-size
// blocks of some data (a file, memory blocks, a byte array) and direct reads
// that bypass the blocks. Used by one thread at a time.

#include <cstdint>

// Shown each piece of a read once its bytes are final, on whichever thread
// delivered them (a file back-end's reading thread for its direct reads), so
// that a pass over the bytes can run where they were just written. offset is
// the piece's place in the read's destination. A back-end shows only a
// direct read that it delivered; the cached reader shows every byte it
// delivers once, the zeros of a failed read included.
class ReadWatcher
{
public:
    virtual void See(const uint8_t* bytes, uint64_t offset, uint64_t size) = 0;

protected:
    ~ReadWatcher() = default;
};

class CacheReaderBase
{
public:
    virtual ~CacheReaderBase() {}
    // Copies size bytes from position into the destination. Returns false
    // when the data could not be delivered (the destination is then
    // zero-filled where it was not read).
    virtual bool DirectRead(void* destination, uint64_t position, uint64_t size) = 0;
    // DirectRead, showing the delivered bytes to the watcher (offset 0); by
    // default on this thread once read.
    virtual bool DirectReadWatched(void* destination, uint64_t position, uint64_t size, ReadWatcher& watcher)
    {
        const bool delivered = DirectRead(destination, position, size);
        if (delivered)
            watcher.See(static_cast<const uint8_t*>(destination), 0, size);
        return delivered;
    }
    // Makes block b available; start/end bound its valid bytes. Returns false
    // when the block could not be delivered; start/end then describe a
    // zero-filled block (or are null when nothing is held).
    virtual bool LockCacheBlock(int32_t block, uint8_t** start, uint8_t** end) = 0;
    virtual void UnlockCacheBlock(int32_t block) = 0;
    virtual uint64_t GetCacheSize() const = 0;
    virtual const char* GetPathName() const = 0;
    virtual uint64_t GetFileLength() const = 0;
    // Null (and logged) unless the data is contiguous in memory.
    virtual void* GetAddressOfMemory();
};
