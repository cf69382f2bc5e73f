#pragma once
// The per-open-file object that stream-based handlers ("Memory", "Archive")
// keep as an entry's handler data. Owned by whoever opened it; one thread at
// a time. Seek origins as in FileSystemConstants.h (each stream documents its
// own meaning of kSeekEnd).

#include <cstdint>

class FileStream
{
public:
    virtual ~FileStream() {}
    virtual bool IsOpen() = 0;
    virtual bool Close() = 0;
    virtual bool Read(uint64_t size, void* buffer, uint64_t* countOut) = 0;
    virtual bool ReadAt(uint64_t position, uint64_t size, void* buffer, uint64_t* countOut) = 0;
    virtual bool Write(uint64_t size, const void* buffer, uint64_t* countOut) = 0;
    virtual bool WriteAt(uint64_t position, uint64_t size, const void* buffer, uint64_t* countOut) = 0;
    virtual bool Seek(int64_t offset, int origin) = 0;
    virtual uint64_t GetPosition() = 0;
    virtual bool SetLength(uint64_t length) = 0;
    virtual uint64_t Size() = 0;
    virtual bool Flush() = 0;
};
