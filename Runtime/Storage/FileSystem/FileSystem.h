#pragma once
// The process-wide virtual file system: picks the handler that serves a path
// (mounted handlers, last mounted first, else the default handler). Created
// on the main thread at start-up and destroyed at the end of shut-down. The
// mount table has its own lock: the bundle converter's thread mounts "mem:"
// while other threads look paths up.

#include "Runtime/Core/Containers/dynamic_array.h"
#include "Runtime/Core/Threads/Mutex.h"
#include "Runtime/Core/Utilities/QueltStr.h"
#include "Runtime/Storage/FileSystem/DirectoryEntry.h"

class ChainFileSystemHandler;
class FileSystemHandler;
class LocalFileSystemHandler;
class MemoryFileSystemHandler;

class FileSystem
{
public:
    FileSystem();
    ~FileSystem();
    FileSystem(const FileSystem&) = delete;
    FileSystem& operator=(const FileSystem&) = delete;

    FileSystemHandler* FindHandler(const char* path);
    // Appends; nothing for null, no duplicate test.
    void Mount(FileSystemHandler* handler);
    // Removes every occurrence, keeping the order of the rest.
    void Unmount(FileSystemHandler* handler);
    bool IsMounted(const FileSystemHandler* handler) const;
    MemoryFileSystemHandler* MountMemoryFileSystem();
    // Mounts the player data archive at the mount point (the data folder):
    // from then on the default handler is a chain that asks the archive
    // first and the local disk second. A missing archive changes nothing.
    void MountDataArchive(const QueltStr& mountPoint, const QueltStr& archivePath);

    QueltStr ToAbsolutePath(const char* path);
    bool IsAbsolutePath(const char* path);

    bool Enumerate(const char* path, dynamic_array<DirectoryEntry>& out, bool recursive, int filterFlags);
    bool DeletePath(const char* path, bool recursive);

    QueltStr GetCurrentDirectory() const;
    // Stores at most 1039 bytes; returns the previous value.
    QueltStr SetCurrentDirectory(const char* path);

    QueltStr GetApplicationPath();
    QueltStr GetApplicationFolder();
    QueltStr GetLastErrorText();

    FileSystemHandler* GetDefaultHandler() const { return m_DefaultHandler; }
    void SetDefaultHandler(FileSystemHandler* handler) { m_DefaultHandler = handler; }
    LocalFileSystemHandler* GetLocalHandler() const { return m_LocalHandler; }
    MemoryFileSystemHandler* GetMemoryHandler() const { return m_MemoryHandler; }
    FileSystemHandler* GetMemoryHandlerBase() const;
    // The player data archive's handler; the file system owns it from here on.
    FileSystemHandler* GetDataArchiveHandler() const { return m_DataArchiveHandler; }
    void SetDataArchiveHandler(FileSystemHandler* handler) { m_DataArchiveHandler = handler; }
    const dynamic_array<FileSystemHandler*>& GetMountedHandlers() const { return m_Mounted; }

    // After a delete through the memory handler: unmounts it when it holds
    // nothing but its root.
    void CheckMemoryHandlerAfterDelete(FileSystemHandler* resolvingHandler);

private:
    FileSystemHandler* m_DefaultHandler;
    LocalFileSystemHandler* m_LocalHandler;
    FileSystemHandler* m_DataArchiveHandler;
    ChainFileSystemHandler* m_DataArchiveChain; // the default handler once the data archive is mounted
    MemoryFileSystemHandler* m_MemoryHandler;
    dynamic_array<FileSystemHandler*> m_Mounted;
    mutable Mutex m_MountLock;
};

void CreateFileSystem();
void DestroyFileSystem();
FileSystem* GetFileSystem();
bool IsFileSystemCreated();

// Supplied by the memory file system (its own source file); the file system
// creates its memory handler through these so that neither includes the other.
MemoryFileSystemHandler* CreateMemoryFileSystemHandler(const char* root);
void DestroyMemoryFileSystemHandler(MemoryFileSystemHandler* handler);
FileSystemHandler* AsFileSystemHandler(MemoryFileSystemHandler* handler);
// True when the handler holds nothing but its root directory.
bool MemoryFileSystemHandlerIsEmpty(MemoryFileSystemHandler* handler);
