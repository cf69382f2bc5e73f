#pragma once
// An open file: its own copy of the entry it opened, which carries the
// serving handler's handle. Stays marked open after Close; the destructor
// closes again, which every handler treats as harmless. One thread at a time.

#include "Runtime/Storage/FileSystem/FileSystemEntry.h"

class FileAccessor
{
public:
    FileAccessor();
    virtual ~FileAccessor();
    FileAccessor(const FileAccessor&) = delete;
    FileAccessor& operator=(const FileAccessor&) = delete;

    bool Open(const FileSystemEntry& entry, FileOpenMode mode, int flags);
    bool OpenPath(const char* path, FileOpenMode mode, int flags);
    // True when Open was never called.
    bool Close();

    bool Read(uint64_t size, void* buffer, uint64_t* countOut);
    bool ReadAt(uint64_t position, uint64_t size, void* buffer, uint64_t* countOut);
    bool Write(uint64_t size, const void* buffer, uint64_t* countOut);
    bool WriteAt(uint64_t position, uint64_t size, const void* buffer, uint64_t* countOut);
    bool Seek(int64_t offset, int origin);
    uint64_t GetPosition();
    bool SetLength(uint64_t length);
    uint64_t Size();

    FileSystemEntry& GetEntry() { return m_Entry; }
    const FileSystemEntry& GetEntry() const { return m_Entry; }
    bool IsOpened() const { return m_Opened; }
    // Marks the accessor open without calling the handler (a lock handed over).
    void SetOpened(bool opened) { m_Opened = opened; }

private:
    FileSystemEntry m_Entry;
    bool m_Opened;
};
