#pragma once
// "Archive": serves the nodes of opened archives as read-only files under a
// root (the player data folder, or "archive:" inside the redirect handler).
// A node's key is its reader's mount prefix followed directly by the node's
// path; when two archives hold a key, the one added last answers.
//
// Any thread. The handler's lock guards the archives, the mounted readers and
// the node table; reads through an open node go to the reader without it.
// Readers added with AddArchive stay owned by the caller, who keeps them
// alive until RemoveArchive; readers opened by MountArchive are owned here.

#include "Runtime/Core/Allocator/STLAllocator.h"
#include "Runtime/Core/Threads/Mutex.h"
#include "Runtime/Storage/FileSystem/FileSystemHandler.h"

#include <map>
#include <string_view>
#include <unordered_map>

class ArchiveStorageReader;
struct ArchiveNode;

class ArchiveFileSystemHandler : public FileSystemHandler
{
public:
    // One trailing "/" is dropped from the root ("archive:/" gives "archive:").
    explicit ArchiveFileSystemHandler(const char* root);
    ~ArchiveFileSystemHandler() override;
    ArchiveFileSystemHandler(const ArchiveFileSystemHandler&) = delete;
    ArchiveFileSystemHandler& operator=(const ArchiveFileSystemHandler&) = delete;

    // Opens a reader on the archive file and adds its nodes under the prefix.
    // False when it cannot be opened or that path is already mounted.
    bool MountArchive(const QueltStr& path, const QueltStr& mountPrefix = QueltStr());
    // Adds the reader's nodes under its mount prefix; takes no reference.
    bool AddArchive(ArchiveStorageReader* reader);
    // Removes the reader's nodes; keys it shadowed answer again from the most
    // recently added remaining archive that holds them.
    bool RemoveArchive(ArchiveStorageReader* reader);
    bool HasArchives();

    const QueltStr& GetRoot() const { return m_Root; }

    bool Open(FileSystemEntry& entry, FileOpenMode mode, int flags) override;
    bool Read(FileSystemEntry& entry, uint64_t size, void* buffer, uint64_t* countOut) override;
    bool ReadAt(FileSystemEntry& entry, uint64_t position, uint64_t size, void* buffer, uint64_t* countOut) override;
    bool Write(FileSystemEntry& entry, uint64_t size, const void* buffer, uint64_t* countOut) override;
    bool WriteAt(FileSystemEntry& entry, uint64_t position, uint64_t size, const void* buffer,
                 uint64_t* countOut) override;
    bool Close(FileSystemEntry& entry) override;
    bool Seek(FileSystemEntry& entry, int64_t offset, int origin) override;
    uint64_t GetPosition(FileSystemEntry& entry) override;
    bool SetLength(FileSystemEntry&, uint64_t) override { return false; }
    uint64_t Size(FileSystemEntry& entry) override;

    bool ServesPath(const char* path) override;
    QueltStr ToAbsolutePath(const char* path) override;
    bool IsAbsolutePath(const char* path) override;
    const char* GetName() override { return "Archive"; }
    bool GetParentDirectory(const char* path, QueltStr& out) override;
    const char* GetFileName(const char* path) override { return path; }
    bool IsDirectory(FileSystemEntry& entry) override;
    bool IsHidden(FileSystemEntry&) override { return false; }
    bool IsSymbolicLink(FileSystemEntry&) override { return false; }
    DateTime GetModificationTime(FileSystemEntry&) override { return DateTime(); }
    bool IsLocked(FileSystemEntry&) override { return false; }
    bool ReservedEntryQuery(FileSystemEntry&, int) override { return false; }
    bool SetAttributes(FileSystemEntry&, uint32_t, uint32_t) override { return false; }
    bool CreateFile(FileSystemEntry&) override { return false; }
    bool CreateDirectory(FileSystemEntry&) override { return false; }
    bool Delete(FileSystemEntry&, bool) override { return false; }
    bool MoveToTrash(FileSystemEntry&) override { return false; }
    bool Canonicalize(FileSystemEntry&, FileSystemEntry&) override { return false; }
    bool Lock(FileSystemEntry&, FileLockOperation) override { return false; }
    bool CopyFile(FileSystemEntry&, FileSystemEntry&) override { return false; }
    bool MoveFile(FileSystemEntry& source, FileSystemEntry& destination) override;
    bool ReservedExistsQuery(FileSystemEntry&, bool) override { return false; }
    bool Enumerate(FileSystemEntry& path, dynamic_array<DirectoryEntry>& out, bool recursive, int filterFlags) override;
    bool Touch(FileSystemEntry&) override { return false; }
    bool Exists(FileSystemEntry& entry) override;

private:
    struct NodeRef
    {
        ArchiveStorageReader* reader;
        const ArchiveNode* node;
    };
    struct PathHash
    {
        size_t operator()(const QueltStr& key) const { return std::hash<std::string_view>()(key); }
    };
    // std::less on the engine string compares bytes as unsigned chars.
    typedef std::map<QueltStr, NodeRef, std::less<QueltStr>,
                     stl_allocator<std::pair<const QueltStr, NodeRef>, kMemFile>>
        NodeTable;
    typedef std::unordered_map<QueltStr, ArchiveStorageReader*, PathHash, std::equal_to<QueltStr>,
                               stl_allocator<std::pair<const QueltStr, ArchiveStorageReader*>, kMemFile>>
        MountedReaders;

    // The text a path is looked up by: the root and then one "/" dropped.
    const char* LookupKey(const char* path) const;
    // Under the lock.
    const NodeRef* FindNode(const char* path) const;
    void AddNodes(ArchiveStorageReader* reader);

    QueltStr m_Root;
    dynamic_array<ArchiveStorageReader*> m_Archives;
    MountedReaders m_MountedReaders;
    Mutex m_Lock;
    NodeTable m_Nodes;
};
