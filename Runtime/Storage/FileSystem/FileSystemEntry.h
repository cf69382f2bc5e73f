#pragma once
// A path bound to the handlers that serve it. The resolving handler answers
// path and directory questions, the serving handler the open-file ones; the
// handler data belongs to the serving handler while the file is open.
// An entry belongs to one thread at a time.

#include "Runtime/Core/Utilities/DateTime.h"
#include "Runtime/Storage/FileSystem/FileSystemConstants.h"

#include <cstdint>

class FileIOHandler;
class FileSystemHandler;
class FileAccessor;

class FileSystemEntry
{
public:
    FileSystemEntry();
    explicit FileSystemEntry(const char* path);
    // Copies the path and both handlers, clears handler data and last error,
    // and lets the resolving handler bind the copy.
    FileSystemEntry(const FileSystemEntry& other);
    FileSystemEntry& operator=(const FileSystemEntry& other);
    ~FileSystemEntry();

    // Resets the entry, stores at most 1039 bytes with "\" turned into "/",
    // and binds it to the handler that serves the caller's text.
    void SetPath(const char* path);
    const char* GetPath() const { return m_Path; }
    // Stores the text as it stands (cut to 1039 bytes); binds nothing.
    void SetPathOnly(const char* path);

    FileSystemHandler* GetResolvingHandler() const { return m_ResolvingHandler; }
    FileIOHandler* GetServingHandler() const { return m_ServingHandler; }
    void SetHandlers(FileSystemHandler* resolving, FileIOHandler* serving)
    {
        m_ResolvingHandler = resolving;
        m_ServingHandler = serving;
    }
    // True when both entries are answered by the same two handlers.
    bool SharesHandlers(const FileSystemEntry& other) const
    {
        return m_ResolvingHandler == other.m_ResolvingHandler && m_ServingHandler == other.m_ServingHandler;
    }

    void* GetHandlerData() const { return m_HandlerData; }
    void SetHandlerData(void* data) { m_HandlerData = data; }

    int GetLastError() const { return m_LastError; }
    void SetLastError(int error) { m_LastError = error; }

    uint64_t Size();
    bool Exists();
    bool IsDirectory();
    bool IsExistingDirectory();
    bool IsLocked();
    bool CreateFile();
    bool CreateDirectory();
    bool SetAttributes(uint32_t flagsToClear, uint32_t flagsToSet);

    // On success the accessor (when given) takes a copy of this entry and
    // this entry's handler data, which holds the lock.
    bool Lock(FileLockOperation operation, FileAccessor* accessor);
    bool Delete(bool recursive);

    // kCopyReplace. A copy whose destination is the source itself (or lies
    // inside a source directory) is refused.
    bool Copy(FileSystemEntry& destination, int flags);
    bool MoveByCopy(FileSystemEntry& destination, int flags);
    // kMoveReplace, kMoveKeepBackup.
    bool Move(FileSystemEntry& destination, int flags);

private:
    void Reset();

    char m_Path[kFileSystemPathBufferSize];
    FileSystemHandler* m_ResolvingHandler;
    FileIOHandler* m_ServingHandler;
    void* m_HandlerData;
    int32_t m_LastError;
};
