#pragma once
// The engine's file object: an open file with the position after the last
// read or write made through it. Owns its entry and accessor while open.
// One thread at a time.

#include "Runtime/Core/Utilities/QueltStr.h"
#include "Runtime/Storage/FileSystem/FileSystemConstants.h"

#include <cstdint>

class FileSystemEntry;
class FileAccessor;

enum FileOpenFlags
{
    // Retry a failed open: five tries, 0.2 s apart.
    kFileOpenRetry = 2,
};

class File
{
public:
    File();
    ~File();
    File(const File&) = delete;
    File& operator=(const File&) = delete;

    bool Open(const FileSystemEntry& entry, FileOpenMode mode, int flags = 0);
    bool OpenPath(const char* path, FileOpenMode mode, int flags = 0);
    // True when nothing was open; logs when the handler fails to close.
    bool Close();
    void CloseAndClearPath();

    // Return the byte counts read.
    uint64_t Read(void* buffer, uint64_t size);
    uint64_t ReadAt(uint64_t position, void* buffer, uint64_t size);
    // True when all size bytes were written.
    bool Write(const void* buffer, uint64_t size);

    uint64_t GetSize();
    bool IsOpen() const { return m_Entry != nullptr && m_Accessor != nullptr; }
    bool Lock(FileLockOperation operation);

    uint64_t GetPosition() const { return m_Position; }
    // For the owner's use; the file never fills it.
    QueltStr& GetPath() { return m_Path; }
    const QueltStr& GetPath() const { return m_Path; }
    void SetPath(const QueltStr& path) { m_Path = path; }
    int GetTag() const { return m_Tag; }
    void SetTag(int tag) { m_Tag = tag; }

private:
    // Frees the entry and accessor without closing through the handler.
    void Release();

    FileSystemEntry* m_Entry;
    FileAccessor* m_Accessor;
    uint64_t m_Position;
    QueltStr m_Path;
    int32_t m_Tag;
};
