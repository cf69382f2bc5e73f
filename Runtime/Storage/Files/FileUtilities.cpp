/*
 * Answers questions about paths and changes files by building a short-lived entry or accessor for
 * each call, or by asking the global file system directly. Some functions make the path absolute
 * first, others pass it on as given. Creating nested directories climbs to an existing ancestor
 * and then builds downwards. Whole-file writes take one of two ways: disk files are put in place
 * under their native path, files of other handlers are written through an accessor.
 */
#include "Runtime/Storage/Files/FileUtilities.h"

#include "Runtime/Core/Logging/LogAssert.h"
#include "Runtime/Core/Utilities/GuardedFiles.h"
#include "Runtime/Core/Utilities/PathUtilities.h"
#include "Runtime/Core/Utilities/StringFormat.h"
#include "Runtime/Storage/FileSystem/ChainFileSystemHandler.h"
#include "Runtime/Storage/FileSystem/FileAccessor.h"
#include "Runtime/Storage/FileSystem/FileSystem.h"
#include "Runtime/Storage/FileSystem/FileSystemEntry.h"
#include "Runtime/Storage/FileSystem/LocalFileSystemHandler.h"

#include <cstdint>
#include <string>

namespace
{
// The disk's handler when the entry names a disk file: the local handler
// itself, or a chain in which no handler asked before it serves the path.
LocalFileSystemHandler* DiskHandlerOf(const FileSystemEntry& entry)
{
    FileSystemHandler* handler = entry.GetResolvingHandler();
    if (auto* chain = dynamic_cast<ChainFileSystemHandler*>(handler))
    {
        const dynamic_array<FileSystemHandler*>& handlers = chain->GetHandlers();
        // Walks from the last handler to the first, the order in which the chain is asked. A
        // handler of another kind that serves the path ends the search with null, as the file is
        // then not on disk, even if a local handler stands further down.
        for (size_t i = handlers.size(); i-- > 0;)
        {
            if (auto* local = dynamic_cast<LocalFileSystemHandler*>(handlers[i]))
                return local;
            if (handlers[i]->ServesPath(entry.GetPath()))
                return nullptr;
        }
        return nullptr;
    }
    // Without a chain the cast alone decides, and gives null for a handler of any other kind.
    return dynamic_cast<LocalFileSystemHandler*>(handler);
}
} // namespace

bool IsAbsolutePath(const char* path)
{
    return GetFileSystem()->IsAbsolutePath(path);
}

QueltStr GetAbsolutePath(const char* path)
{
    return GetFileSystem()->ToAbsolutePath(path);
}

bool FileExists(const char* path)
{
    FileSystemEntry entry(GetAbsolutePath(path).c_str());
    // A missing path is false here and in DirectoryExists too, so false from one says nothing
    // about the other.
    return entry.Exists() && !entry.IsDirectory();
}

bool DirectoryExists(const char* path)
{
    FileSystemEntry entry(GetAbsolutePath(path).c_str());
    return entry.IsExistingDirectory();
}

bool PathExists(const char* path)
{
    FileSystemEntry entry(path);
    return entry.Exists();
}

uint64_t GetFileSize(const char* path)
{
    FileSystemEntry entry(path);
    return entry.Size();
}

bool IsFileLocked(const char* path)
{
    FileSystemEntry entry(path);
    return entry.IsLocked();
}

bool SetPathAttributes(const char* path, uint32_t flagsToClear, uint32_t flagsToSet)
{
    FileSystemEntry entry(path);
    return entry.SetAttributes(flagsToClear, flagsToSet);
}

bool DeletePathRecursive(const char* path)
{
    return GetFileSystem()->DeletePath(path, true);
}

bool DeleteExistingPath(const char* path, bool recursive)
{
    FileSystemEntry entry(path);
    // Tested first so that a missing path is false, whatever Delete would return for it.
    if (!entry.Exists())
        return false;
    return entry.Delete(recursive);
}

bool EnsureFileExists(const char* path)
{
    FileSystemEntry entry(path);
    // Whatever already stands at the path is judged by its kind alone and left as it is.
    if (entry.Exists())
        return !entry.IsDirectory();
    return entry.CreateFile();
}

bool EnsureDirectoryExists(const char* path)
{
    FileSystemEntry entry(path);
    if (entry.Exists())
        return entry.IsDirectory();
    return entry.CreateDirectory();
}

bool CreateDirectoryLogged(const char* path)
{
    // Resolved once, so that the entry, the second look after a failure and the printed line all
    // name the same path.
    const QueltStr absolute = GetAbsolutePath(path);
    FileSystemEntry entry(absolute.c_str());
    if (entry.Exists())
        return entry.IsDirectory();
    if (entry.CreateDirectory())
        return true;
    // Another process (players sharing a cache) may have made it meanwhile.
    if (FileSystemEntry(absolute.c_str()).IsExistingDirectory())
        return true;
    printf_console("CreateDirectory '%s' failed: %s\n", absolute.c_str(), GetFileSystem()->GetLastErrorText().c_str());
    return false;
}

bool CreateDirectoryRecursive(const char* path)
{
    // The null and empty tests must come before DirectoryExists. Both count as success, as there
    // is nothing to make.
    if (!path || !*path || DirectoryExists(path))
        return true;
    const QueltStr parent = GetParentPath(QueltStr(path));
    if (DirectoryExists(parent.c_str()))
    {
        if (FileExists(path))
            return false;
        return CreateDirectoryLogged(path);
    }
    if (parent.empty())
        return true;
    // For "a/b/c" with only "a" present, this call makes "a/b". The last line then starts again on
    // the full path, whose parent now exists, and makes "c".
    if (!CreateDirectoryRecursive(parent.c_str()))
        return false;
    // A parent reported as made that still is no directory would send the
    // next call back here for ever.
    if (!DirectoryExists(parent.c_str()))
        return false;
    return CreateDirectoryRecursive(path);
}

bool ParentDirectoryExists(const char* path)
{
    const QueltStr parent = GetParentPathAnySeparator(QueltStr(path));
    if (parent.empty())
        return true;
    FileSystemEntry entry(parent.c_str());
    return entry.IsExistingDirectory();
}

bool ReadFileIntoString(QueltStr& out, const char* path)
{
    FileSystemEntry entry(path);
    // Taken before the file is opened, and exactly this many bytes are asked for. A file that
    // shrinks in between fails as a short read; one that grows is cut at the old size.
    const uint64_t size = entry.Size();
    FileAccessor file;
    if (!file.Open(entry, kFileModeRead, 0))
        return false;
    // Resized only after the open has succeeded, which is what leaves the caller's string
    // unchanged for a missing file.
    out.resize(size_t(size));
    uint64_t count = 0;
    bool ok = true;
    // An empty file has no bytes to fetch, so the read is skipped and 0 of 0 counts as complete.
    if (size != 0)
        ok = file.Read(size, &out[0], &count);
    file.Close();
    if (!ok || count < size)
    {
        out.clear();
        return false;
    }
    return true;
}

bool ReadFileRange(const char* path, void* buffer, uint64_t position, uint64_t size)
{
    FileAccessor file;
    if (!file.OpenPath(path, kFileModeRead, 0))
        return false;
    uint64_t count = 0;
    // Four bytes asked for at 6 in a file of eight can give only two, so the count differs from
    // the size and the call fails. A size of zero is false as well, even if the read succeeds.
    const bool ok = file.ReadAt(position, size, buffer, &count);
    file.Close();
    // A short read would leave part of the caller's buffer unfilled with no
    // way to tell how much.
    return ok && count == size && size != 0;
}

bool WriteBytesToFile(const void* buffer, uint64_t size, const char* path)
{
    // A disk file goes in under a fresh name and is renamed over the old
    // one: a link planted at the name (in a shared folder) is refused, not
    // followed, and a failed write leaves the old file.
    FileSystemEntry entry(path);
    if (LocalFileSystemHandler* local = DiskHandlerOf(entry))
    {
        const QueltStr native = local->NativePath(entry.GetPath());
        std::string error;
        // The tests run from left to right: the size must fit size_t before it is converted, and
        // the native path must not be empty before it is used.
        if (size > SIZE_MAX || native.empty() ||
            !PutFileInPlace(std::string(native.c_str()), buffer, size_t(size), error))
        {
            ErrorString(
                Format("Cannot write '%s': %s.", path, error.empty() ? "it names no file" : error.c_str()).c_str());
            return false;
        }
        return true;
    }
    // For other handlers the named file itself is opened and written, without the fresh file and
    // the rename.
    FileAccessor file;
    if (!file.OpenPath(path, kFileModeWrite, 0))
        return false;
    uint64_t count = 0;
    const bool ok = file.Write(size, buffer, &count);
    // Closed before the results are judged, so a failed write does not skip it. A failed close
    // makes the whole write false.
    const bool closed = file.Close();
    return ok && count == size && closed;
}

bool EnumerateDirectoryToSet(const char* path, int filterFlags, QueltStrSet& out)
{
    dynamic_array<DirectoryEntry> list(kMemDynamicArray);
    GetFileSystem()->Enumerate(path, list, false, filterFlags);
    // Items are added to what the set already holds, so several directories can be gathered in one
    // set and a repeated path is kept once.
    for (const DirectoryEntry& item : list)
        out.insert(QueltStr(item.path));
    return true;
}

QueltStr GetApplicationPath()
{
    return GetFileSystem()->GetApplicationPath();
}

QueltStr GetApplicationFolder()
{
    return GetFileSystem()->GetApplicationFolder();
}

void SetFileSystemCurrentDirectory(const char* path)
{
    // The directory belongs to the one global file system, so the change affects how later
    // relative paths resolve for all callers.
    GetFileSystem()->SetCurrentDirectory(path);
}

void ClearFileSystemCurrentDirectory()
{
    GetFileSystem()->SetCurrentDirectory("");
}
