#pragma once
// "Memory": a tree of files and directories held in memory under a root
// ("mem:"). Paths are folded to keys (root and outer slashes dropped, ASCII
// lower case), so the tree ignores letter case. One writer excludes new
// readers and writers; readers share. Any thread: the handler's lock guards
// the node table and the node states, each file's data guards its bytes.
//
// kSeekEnd counts back from the size (target = size - offset); see
// MemoryFileStream.h.

#include "Runtime/Core/Allocator/STLAllocator.h"
#include "Runtime/Core/Threads/Mutex.h"
#include "Runtime/Storage/FileSystem/FileSystemHandler.h"

#include <map>

class MemoryFileData;
class FileSystemEntry;

enum MemoryFileState
{
    kMemoryFileReading = 1,
    kMemoryFileWriting = 2,
    kMemoryFileIdle = 8,
};

// One value of the node table. A directory has no data.
struct MemoryFileNode
{
    MemoryFileData* data = nullptr; // holds one reference
    DateTime modificationTime;      // zero, never changed
    int32_t state = kMemoryFileIdle;
};

class MemoryFileSystemHandler : public FileSystemHandler
{
public:
    // One trailing "/" is dropped from the root ("mem:/" gives "mem:").
    explicit MemoryFileSystemHandler(const char* root);
    ~MemoryFileSystemHandler() override;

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

    bool ServesPath(const char* path) override;
    QueltStr ToAbsolutePath(const char* path) override;
    bool IsAbsolutePath(const char* path) override;
    const char* GetName() override { return "Memory"; }
    bool GetParentDirectory(const char* path, QueltStr& out) override;
    const char* GetFileName(const char* path) override;
    bool IsDirectory(FileSystemEntry& entry) override;
    bool IsHidden(FileSystemEntry&) override { return false; }
    bool IsSymbolicLink(FileSystemEntry&) override { return false; }
    DateTime GetModificationTime(FileSystemEntry& entry) override;
    bool IsLocked(FileSystemEntry& entry) override;
    bool SetAttributes(FileSystemEntry&, uint32_t, uint32_t) override { return false; }
    bool CreateFile(FileSystemEntry& entry) override;
    bool CreateDirectory(FileSystemEntry& entry) override;
    bool Delete(FileSystemEntry& entry, bool recursive) override;
    bool MoveToTrash(FileSystemEntry&) override { return false; }
    bool Canonicalize(FileSystemEntry&, FileSystemEntry&) override { return false; }
    bool Lock(FileSystemEntry& entry, FileLockOperation operation) override;
    bool CopyFile(FileSystemEntry&, FileSystemEntry&) override { return false; }
    bool MoveFile(FileSystemEntry& source, FileSystemEntry& destination) override;
    bool Enumerate(FileSystemEntry& path, dynamic_array<DirectoryEntry>& out, bool recursive, int filterFlags) override;
    bool Touch(FileSystemEntry& entry) override;
    bool Exists(FileSystemEntry& entry) override;
    // Same key: the tree ignores case and the spelling of the root.
    bool IsSameFile(FileSystemEntry& a, FileSystemEntry& b) override;

    const QueltStr& GetRoot() const { return m_Root; }
    // The node-table key of a path.
    QueltStr MakeKey(const char* path) const;
    // True when only the root directory is left.
    bool IsEmpty();

private:
    typedef std::map<QueltStr, MemoryFileNode*, std::less<QueltStr>,
                     stl_allocator<std::pair<const QueltStr, MemoryFileNode*>, kMemFile>>
        NodeTable;

    // Under the lock. An existing node is returned unchanged.
    MemoryFileNode* GetOrCreateNode(const char* path, bool directory);
    MemoryFileNode* FindNode(const char* path);
    void FreeNode(MemoryFileNode* node);

    NodeTable m_Nodes;
    Mutex m_Lock;
    QueltStr m_Root;
};

// Opens a byte buffer as a file: the entry's serving handler owns a stream
// over the bytes and is destroyed when the entry is closed. With
// takeOwnership the bytes (allocated under the label) are freed with it.
void MakeMemoryFileEntry(FileSystemEntry& entryOut, MemLabelIdentifier label, FileOpenMode mode, void* bytes,
                         uint64_t size, bool takeOwnership);
