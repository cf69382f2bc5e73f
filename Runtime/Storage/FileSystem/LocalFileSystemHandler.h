#pragma once
// "Local": the handler over files and folders of the disk. The Windows
// semantics the engine was written against are mapped onto POSIX where each
// call is made (see LocalFileSystemHandler.cpp). The handler data of an open
// entry is the file descriptor plus one (0 means closed, -1 a failed open).
// Any thread at once; no lock. The last native error is kept per thread, in
// Windows error codes, so GetLastErrorText reads the same everywhere.

#include "Runtime/Storage/FileSystem/FileSystemHandler.h"

class LocalFileSystemHandler : public FileSystemHandler
{
public:
    LocalFileSystemHandler();
    ~LocalFileSystemHandler() override;

    bool Open(FileSystemEntry& entry, FileOpenMode mode, int flags) override;
    bool Read(FileSystemEntry& entry, uint64_t size, void* buffer, uint64_t* countOut) override;
    bool ReadAt(FileSystemEntry& entry, uint64_t position, uint64_t size, void* buffer, uint64_t* countOut) override;
    bool Write(FileSystemEntry& entry, uint64_t size, const void* buffer, uint64_t* countOut) override;
    bool WriteAt(FileSystemEntry& entry, uint64_t position, uint64_t size, const void* buffer,
                 uint64_t* countOut) override;
    bool Close(FileSystemEntry& entry) override;
    bool Seek(FileSystemEntry& entry, int64_t offset, int origin) override;
    uint64_t GetPosition(FileSystemEntry& entry) override;
    bool SetLength(FileSystemEntry& entry, uint64_t length) override;
    uint64_t Size(FileSystemEntry& entry) override;

    bool ServesPath(const char*) override { return true; }
    QueltStr ToAbsolutePath(const char* path) override;
    bool IsAbsolutePath(const char* path) override;
    const char* GetName() override { return "Local"; }
    bool GetParentDirectory(const char* path, QueltStr& out) override;
    const char* GetFileName(const char* path) override;
    bool IsDirectory(FileSystemEntry& entry) override;
    bool IsHidden(FileSystemEntry& entry) override;
    bool IsSymbolicLink(FileSystemEntry& entry) override;
    DateTime GetModificationTime(FileSystemEntry& entry) override;
    bool IsLocked(FileSystemEntry& entry) override;
    bool SetAttributes(FileSystemEntry& entry, uint32_t flagsToClear, uint32_t flagsToSet) override;
    bool CreateFile(FileSystemEntry& entry) override;
    bool CreateDirectory(FileSystemEntry& entry) override;
    bool Delete(FileSystemEntry& entry, bool recursive) override;
    bool MoveToTrash(FileSystemEntry& entry) override;
    bool Canonicalize(FileSystemEntry& entry, FileSystemEntry& out) override;
    bool Lock(FileSystemEntry& entry, FileLockOperation operation) override;
    bool CopyFile(FileSystemEntry& source, FileSystemEntry& destination) override;
    bool MoveFile(FileSystemEntry& source, FileSystemEntry& destination) override;
    bool ReservedExistsQuery(FileSystemEntry& entry, bool flag) override;
    bool Enumerate(FileSystemEntry& path, dynamic_array<DirectoryEntry>& out, bool recursive, int filterFlags) override;
    bool Touch(FileSystemEntry& entry) override;
    bool Exists(FileSystemEntry& entry) override;
    // Same device and inode, whatever the spelling or hard link.
    bool IsSameFile(FileSystemEntry& a, FileSystemEntry& b) override;

    // Canonical path of the running executable, "/" separators.
    virtual QueltStr GetApplicationPath();
    virtual QueltStr GetApplicationFolder();
    virtual QueltStr GetManagedFolder();
    virtual QueltStr GetDataFolder();
    // JoinPath(user data folder, "Caches"), created when missing; empty when
    // the user data folder is empty.
    virtual QueltStr GetCachesFolder();
    // JoinPath(roaming application folder, "Quelt"), created when missing.
    virtual QueltStr GetUserDataFolder();
    virtual QueltStr GetFurtherFolder() { return QueltStr(); }
    virtual QueltStr GetLastErrorText();
    // In Windows error codes.
    virtual int GetLastNativeError();
    // Stores 0 on success, else the calling thread's errno as a Windows code.
    virtual int UpdateLastNativeError(bool success);
    virtual QueltStr ToForwardSlashes(const char* path);

    // The form handed to the system: always absolute (joined to the file
    // system's current folder), so the process folder never matters.
    QueltStr NativePath(const char* path);

private:
    bool SetEntryError(FileSystemEntry& entry, bool success);

    QueltStr m_ApplicationPath;
    QueltStr m_UserDataFolder;
};

// Stores a Windows error code as the calling thread's last native error.
void SetLastNativeErrorForThread(int windowsCode);
