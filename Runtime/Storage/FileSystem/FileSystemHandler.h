#pragma once
// The handler interface every file source implements. FileIOHandler answers
// the open-file operations of an entry; FileSystemHandler adds the path and
// directory operations. Handlers may be called from any thread at once and
// guard their own shared state. Seek origins: see FileSystemConstants.h.

#include "Runtime/Core/Containers/dynamic_array.h"
#include "Runtime/Core/Utilities/DateTime.h"
#include "Runtime/Core/Utilities/QueltStr.h"
#include "Runtime/Storage/FileSystem/DirectoryEntry.h"
#include "Runtime/Storage/FileSystem/FileSystemConstants.h"

#include <cstdint>

class FileSystemEntry;

class FileIOHandler
{
public:
    virtual ~FileIOHandler() {}

    // On success the handler binds the entry to itself and keeps its handle
    // or stream as the entry's handler data. flags are not read.
    virtual bool Open(FileSystemEntry& entry, FileOpenMode mode, int flags) = 0;
    // Reads at the current position and advances it. countOut is required.
    virtual bool Read(FileSystemEntry& entry, uint64_t size, void* buffer, uint64_t* countOut) = 0;
    // The current position then follows the bytes read.
    virtual bool ReadAt(FileSystemEntry& entry, uint64_t position, uint64_t size, void* buffer, uint64_t* countOut) = 0;
    // True when every byte was written.
    virtual bool Write(FileSystemEntry& entry, uint64_t size, const void* buffer, uint64_t* countOut) = 0;
    virtual bool WriteAt(FileSystemEntry& entry, uint64_t position, uint64_t size, const void* buffer,
                         uint64_t* countOut) = 0;
    virtual bool Close(FileSystemEntry& entry) = 0;
    virtual bool Seek(FileSystemEntry& entry, int64_t offset, int origin) = 0;
    // 0 when not open.
    virtual uint64_t GetPosition(FileSystemEntry& entry) = 0;
    // The open file becomes exactly that long.
    virtual bool SetLength(FileSystemEntry& entry, uint64_t length) = 0;
    // Size of the file the entry names, open or not; 0 when not found.
    virtual uint64_t Size(FileSystemEntry& entry) = 0;
};

// Four u32 of no meaning to the player; every handler answers zeros.
struct FileEntryInfo
{
    uint32_t values[4] = {0, 0, 0, 0};
    bool IsZero() const { return (values[0] | values[1] | values[2] | values[3]) == 0; }
};

class FileSystemHandler : public FileIOHandler
{
public:
    // Asked by the file system to choose a handler.
    virtual bool ServesPath(const char* path) = 0;
    virtual QueltStr ToAbsolutePath(const char* path) = 0;
    virtual bool IsAbsolutePath(const char* path) = 0;
    // Binds both the resolving and the serving handler to this one.
    virtual void BindEntry(FileSystemEntry& entry);
    // Called when an entry ends.
    virtual void ReleaseEntry(FileSystemEntry&) {}
    // "Local", "Chain", "Memory", "Archive" or "ArchiveRedirect".
    virtual const char* GetName() = 0;
    virtual bool GetParentDirectory(const char* path, QueltStr& out) = 0;
    // Points into path just after its last "/" (else "\\"; else path itself).
    virtual const char* GetFileName(const char* path) = 0;
    virtual bool IsDirectory(FileSystemEntry& entry) = 0;
    virtual bool IsHidden(FileSystemEntry& entry) = 0;
    virtual bool IsSymbolicLink(FileSystemEntry& entry) = 0;
    // Zero when the item cannot be found.
    virtual DateTime GetModificationTime(FileSystemEntry& entry) = 0;
    // In use (cannot be opened for exclusive access, or being written); a
    // directory is locked when any item in it is.
    virtual bool IsLocked(FileSystemEntry& entry) = 0;
    virtual bool ReservedEntryQuery(FileSystemEntry&, int) { return false; }
    virtual bool SetAttributes(FileSystemEntry& entry, uint32_t flagsToClear, uint32_t flagsToSet) = 0;
    // False when something of that name exists.
    virtual bool CreateFile(FileSystemEntry& entry) = 0;
    virtual bool CreateDirectory(FileSystemEntry& entry) = 0;
    // A directory's contents are deleted first when recursive.
    virtual bool Delete(FileSystemEntry& entry, bool recursive) = 0;
    // Default: a recursive Delete, and true.
    virtual bool MoveToTrash(FileSystemEntry& entry);
    // out receives an entry for the path with "." and ".." resolved.
    virtual bool Canonicalize(FileSystemEntry& entry, FileSystemEntry& out) = 0;
    virtual bool Lock(FileSystemEntry& entry, FileLockOperation operation) = 0;
    // Copy and rename within this handler; MoveFile sets both last errors.
    virtual bool CopyFile(FileSystemEntry& source, FileSystemEntry& destination) = 0;
    virtual bool MoveFile(FileSystemEntry& source, FileSystemEntry& destination) = 0;
    virtual FileEntryInfo ReservedEntryInfo(FileSystemEntry&) { return FileEntryInfo(); }
    virtual bool ReservedExistsQuery(FileSystemEntry&, bool) { return false; }
    // Appends the directory's items (depth first, each directory before its
    // contents, when recursive). A recursive listing never descends through
    // a directory link.
    virtual bool Enumerate(FileSystemEntry& path, dynamic_array<DirectoryEntry>& out, bool recursive,
                           int filterFlags) = 0;
    // Sets the modification time to the present.
    virtual bool Touch(FileSystemEntry& entry) = 0;
    virtual bool Exists(FileSystemEntry& entry) = 0;

    // Whether two entries of this handler name the same file, so that a copy
    // or move onto itself can be refused. Default: equal absolute paths.
    virtual bool IsSameFile(FileSystemEntry& a, FileSystemEntry& b);
};
