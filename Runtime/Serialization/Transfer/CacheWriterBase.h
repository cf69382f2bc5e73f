#pragma once
// CacheWriterBase: a write back-end of the cached writer, handing out
// fixed-size blocks to fill one after another. One thread at a time.

#include <cstdint>

class CacheWriterBase
{
public:
    virtual ~CacheWriterBase() {}
    // The writer is done and the data is size bytes long.
    virtual bool CompleteWriting(uint64_t size) = 0;
    // Unsettled query; false in every back-end and never called by the writer.
    virtual bool WriteHeaderAndCloseFile(void*, uint64_t, uint64_t) { return false; }
    virtual void LockCacheBlock(int32_t block, uint8_t** start, uint8_t** end) = 0;
    virtual void UnlockCacheBlock(int32_t block) = 0;
    virtual uint64_t GetCacheSize() const = 0;
    virtual const char* GetPathName() const = 0;
    virtual uint64_t GetFileLength() const = 0;
    // Null (and logged) unless the data is contiguous in memory.
    virtual void* GetAddressOfMemory();
};
