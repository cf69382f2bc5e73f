#pragma once
// "ArchiveRedirect": makes the archives of loaded asset bundles reachable
// under "archive:/". One instance for the process (GetArchiveRedirectHandler).
// It mounts itself into the file system with its first registered archive and
// unmounts itself when the last one goes; the nodes live in an inner archive
// handler, to which every entry under its root is bound, so it performs no
// file operation itself.
//
// Any thread: registration and unregistration come from bundle loading and
// unloading on several threads. Its own lock keeps the mount state, the inner
// handler pointer and the archive set changing together; the node table is
// guarded by the inner handler's lock (taken after this one).

#include "Runtime/Core/Threads/Mutex.h"
#include "Runtime/Storage/FileSystem/FileSystemHandler.h"

class ArchiveFileSystemHandler;
class ArchiveStorageReader;

class ArchiveRedirectFileSystemHandler : public FileSystemHandler
{
public:
    // The root is kept as given ("archive:/").
    explicit ArchiveRedirectFileSystemHandler(const char* root);
    ~ArchiveRedirectFileSystemHandler() override;
    ArchiveRedirectFileSystemHandler(const ArchiveRedirectFileSystemHandler&) = delete;
    ArchiveRedirectFileSystemHandler& operator=(const ArchiveRedirectFileSystemHandler&) = delete;

    // Makes the reader's nodes reachable under its mount prefix; the caller
    // keeps the reader alive until it unregisters it. True.
    bool RegisterArchive(ArchiveStorageReader* reader);
    void UnregisterArchive(ArchiveStorageReader* reader);

    bool IsMountedInFileSystem();
    // Null before the first registration.
    ArchiveFileSystemHandler* GetInnerHandler();
    const QueltStr& GetRoot() const { return m_Root; }

    bool Open(FileSystemEntry&, FileOpenMode, int) override { return false; }
    bool Read(FileSystemEntry&, uint64_t, void*, uint64_t*) override { return false; }
    bool ReadAt(FileSystemEntry&, uint64_t, uint64_t, void*, uint64_t*) override { return false; }
    bool Write(FileSystemEntry&, uint64_t, const void*, uint64_t*) override { return false; }
    bool WriteAt(FileSystemEntry&, uint64_t, uint64_t, const void*, uint64_t*) override { return false; }
    bool Close(FileSystemEntry&) override { return false; }
    bool Seek(FileSystemEntry&, int64_t, int) override { return false; }
    uint64_t GetPosition(FileSystemEntry&) override { return 0; }
    bool SetLength(FileSystemEntry&, uint64_t) override { return false; }
    uint64_t Size(FileSystemEntry&) override { return 0; }

    bool ServesPath(const char* path) override;
    QueltStr ToAbsolutePath(const char* path) override;
    bool IsAbsolutePath(const char* path) override;
    // Entries under the root go to the inner handler; before it exists, to
    // the file system's default handler.
    void BindEntry(FileSystemEntry& entry) override;
    const char* GetName() override { return "ArchiveRedirect"; }
    bool GetParentDirectory(const char*, QueltStr&) override { return false; }
    const char* GetFileName(const char*) override { return nullptr; }
    bool IsDirectory(FileSystemEntry&) override { return false; }
    bool IsHidden(FileSystemEntry& entry) override { return NotSupported(entry); }
    bool IsSymbolicLink(FileSystemEntry& entry) override { return NotSupported(entry); }
    DateTime GetModificationTime(FileSystemEntry& entry) override;
    bool IsLocked(FileSystemEntry& entry) override { return NotSupported(entry); }
    bool ReservedEntryQuery(FileSystemEntry&, int) override { return false; }
    bool SetAttributes(FileSystemEntry&, uint32_t, uint32_t) override { return false; }
    bool CreateFile(FileSystemEntry&) override { return false; }
    bool CreateDirectory(FileSystemEntry&) override { return false; }
    bool Delete(FileSystemEntry&, bool) override { return false; }
    bool Canonicalize(FileSystemEntry& entry, FileSystemEntry&) override { return NotSupported(entry); }
    bool Lock(FileSystemEntry& entry, FileLockOperation) override { return NotSupported(entry); }
    bool CopyFile(FileSystemEntry& source, FileSystemEntry&) override { return NotSupported(source); }
    bool MoveFile(FileSystemEntry& source, FileSystemEntry& destination) override;
    bool ReservedExistsQuery(FileSystemEntry& entry, bool) override { return NotSupported(entry); }
    bool Enumerate(FileSystemEntry&, dynamic_array<DirectoryEntry>&, bool, int) override { return false; }
    bool Touch(FileSystemEntry& entry) override { return NotSupported(entry); }
    bool Exists(FileSystemEntry&) override { return false; }

private:
    static bool NotSupported(FileSystemEntry& entry);
    bool StartsWithRoot(const char* path) const;

    QueltStr m_Root;
    ArchiveFileSystemHandler* m_InnerHandler;
    bool m_Mounted;
    Mutex m_Lock;
};

// The single instance (root "archive:/"), made on first use; destroyed by a
// start-up registry clean-up at shut-down.
ArchiveRedirectFileSystemHandler& GetArchiveRedirectHandler();
