#pragma once
// The open-file stream over one memory file: a position, the open mode and
// one reference to the file's data. One thread at a time; several streams on
// other threads may share the same data.
//
// kSeekEnd here counts back from the size: target = size - offset, so a
// positive offset moves towards the start and the size itself is a valid
// target.

#include "Runtime/Core/Allocator/MemoryLabels.h"
#include "Runtime/Storage/FileSystem/FileStream.h"

class MemoryFileData;

class MemoryFileStream : public FileStream
{
public:
    // With data the stream takes a reference; without it makes its own empty
    // block data.
    MemoryFileStream(MemLabelIdentifier label, MemoryFileData* data, int mode);
    ~MemoryFileStream() override;

    bool IsOpen() override;
    bool Close() override;
    bool Read(uint64_t size, void* buffer, uint64_t* countOut) override;
    bool ReadAt(uint64_t position, uint64_t size, void* buffer, uint64_t* countOut) override;
    bool Write(uint64_t size, const void* buffer, uint64_t* countOut) override;
    bool WriteAt(uint64_t position, uint64_t size, const void* buffer, uint64_t* countOut) override;
    bool Seek(int64_t offset, int origin) override;
    uint64_t GetPosition() override;
    bool SetLength(uint64_t length) override;
    uint64_t Size() override;
    bool Flush() override;

    MemoryFileData* GetData() const { return m_Data; }
    int GetMode() const { return m_Mode; }

private:
    MemoryFileData* m_Data;
    int m_Mode;
    MemLabelIdentifier m_Label;
    uint64_t m_Position = 0;
};
