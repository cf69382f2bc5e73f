/*
 * Binds paths to handlers and builds copy and move on top of them. SetPath asks the file system
 * for a handler, and simple questions are then forwarded to it; an unbound entry answers false or
 * 0. Copy uses the handler's own CopyFile when both entries share handlers, and otherwise streams
 * through two FileAccessors. Move tries a rename first and falls back to MoveByCopy only for
 * kFileErrorNotSupported or kFileErrorNotSameDevice. That fallback undoes its work on failure, so
 * the order of copy, rename and delete matters.
 */
#include "Runtime/Storage/FileSystem/FileSystemEntry.h"

#include "Runtime/Core/Allocator/MemoryMacros.h"
#include "Runtime/Core/Logging/LogAssert.h"
#include "Runtime/Core/Utilities/PathUtilities.h"
#include "Runtime/Core/Utilities/StringFormat.h"
#include "Runtime/Storage/FileSystem/FileAccessor.h"
#include "Runtime/Storage/FileSystem/FileSystem.h"
#include "Runtime/Storage/FileSystem/FileSystemHandler.h"

#include <algorithm>
#include <cstring>

namespace
{
const char kCleanupMessage[] = "Unable to cleanup copied data after failed file move operation from '%s' to '%s'.";
// The third path tells the user where the surviving data is: the destination itself in MoveByCopy,
// the ".bak" item in Move.
const char kRollbackMessage[] =
    "Error while rolling data back after failed file move operation from '%s' to '%s'. Backup is located at '%s'";
const char kBackupMessage[] = "Unable to delete backup after file move operation from '%s' to '%s'.";
const int kRollbackLogMode = 17;

size_t CopyPathText(char* buffer, const char* path)
{
    // The buffer must hold kFileSystemPathBufferSize bytes. Null gives an empty text, and a longer
    // path is cut without an error.
    const size_t length = path ? std::min(strlen(path), kMaxFileSystemPathLength) : 0;
    if (length)
        memcpy(buffer, path, length);
    buffer[length] = 0;
    return length;
}

void AfterDelete(FileSystemHandler* handler)
{
    if (FileSystem* fs = GetFileSystem())
        fs->CheckMemoryHandlerAfterDelete(handler);
}

// The item's name: after the last "/", else after the last "\".
const char* ItemName(const char* path)
{
    const char* slash = strrchr(path, '/');
    if (!slash)
        slash = strrchr(path, '\\');
    return slash ? slash + 1 : path;
}

// Refuses work whose destination is the source itself, by any spelling, or
// (for a directory) lies inside it: replacing would delete the source, and a
// copy into itself never ends.
bool DestinationOverlapsSource(FileSystemEntry& source, FileSystemEntry& destination)
{
    FileSystemHandler* handler = source.GetResolvingHandler();
    // Paths under different resolving handlers are taken as separate storage and never overlap
    // here.
    if (!handler || handler != destination.GetResolvingHandler())
        return false;
    if (handler->IsSameFile(source, destination))
        return true;
    if (!source.IsDirectory())
        return false;
    QueltStr from = handler->ToAbsolutePath(source.GetPath());
    QueltStr to = handler->ToAbsolutePath(destination.GetPath());
    // The added slash makes the prefix end at a name: "/a/tree/" matches "/a/tree/inner" but not
    // "/a/tree2".
    if (!from.empty() && from.back() != '/')
        from += '/';
    return !from.empty() && to.size() > from.size() && to.compare(0, from.size(), from) == 0;
}
} // namespace

FileSystemEntry::FileSystemEntry()
{
    Reset();
}

FileSystemEntry::FileSystemEntry(const char* path)
{
    Reset();
    SetPath(path);
}

FileSystemEntry::FileSystemEntry(const FileSystemEntry& other)
{
    Reset();
    *this = other;
}

FileSystemEntry& FileSystemEntry::operator=(const FileSystemEntry& other)
{
    if (this == &other)
        return *this;
    memcpy(m_Path, other.m_Path, sizeof(m_Path));
    m_ResolvingHandler = other.m_ResolvingHandler;
    m_ServingHandler = other.m_ServingHandler;
    // The data is not shared, since both entries would otherwise release the same open file. The
    // handlers are set before BindEntry, so the handler can still change them for the copy.
    m_HandlerData = nullptr;
    m_LastError = kFileErrorNone;
    if (other.m_ResolvingHandler)
        other.m_ResolvingHandler->BindEntry(*this);
    return *this;
}

FileSystemEntry::~FileSystemEntry()
{
    // Gives the handler the chance to let go of what it keeps in this entry; an unbound entry has
    // nothing to release.
    if (m_ResolvingHandler)
        m_ResolvingHandler->ReleaseEntry(*this);
}

void FileSystemEntry::Reset()
{
    m_Path[0] = 0;
    m_ResolvingHandler = nullptr;
    m_ServingHandler = nullptr;
    m_HandlerData = nullptr;
    m_LastError = kFileErrorNone;
}

void FileSystemEntry::SetPathOnly(const char* path)
{
    CopyPathText(m_Path, path);
}

void FileSystemEntry::SetPath(const char* path)
{
    Reset();
    CopyPathText(m_Path, path);
    for (char* c = m_Path; *c; ++c)
        if (*c == '\\')
            *c = '/';
    // Without a file system, or with a null path, the entry keeps its text but stays unbound.
    FileSystem* fs = GetFileSystem();
    if (!fs || !path)
        return;
    if (FileSystemHandler* handler = fs->FindHandler(path))
        handler->BindEntry(*this);
}

uint64_t FileSystemEntry::Size()
{
    return m_ServingHandler ? m_ServingHandler->Size(*this) : 0;
}

bool FileSystemEntry::Exists()
{
    return m_ResolvingHandler && m_ResolvingHandler->Exists(*this);
}

bool FileSystemEntry::IsDirectory()
{
    return m_ResolvingHandler && m_ResolvingHandler->IsDirectory(*this);
}

bool FileSystemEntry::IsExistingDirectory()
{
    return IsDirectory() && Exists();
}

bool FileSystemEntry::IsLocked()
{
    return m_ResolvingHandler && m_ResolvingHandler->IsLocked(*this);
}

bool FileSystemEntry::CreateFile()
{
    return m_ResolvingHandler && m_ResolvingHandler->CreateFile(*this);
}

bool FileSystemEntry::CreateDirectory()
{
    return m_ResolvingHandler && m_ResolvingHandler->CreateDirectory(*this);
}

bool FileSystemEntry::SetAttributes(uint32_t flagsToClear, uint32_t flagsToSet)
{
    return m_ResolvingHandler && m_ResolvingHandler->SetAttributes(*this, flagsToClear, flagsToSet);
}

bool FileSystemEntry::Lock(FileLockOperation operation, FileAccessor* accessor)
{
    if (!m_ResolvingHandler || !m_ResolvingHandler->Lock(*this, operation))
        return false;
    if (accessor)
    {
        FileSystemEntry& held = accessor->GetEntry();
        // The assignment clears the handler data in held, so the data has to be set after it.
        // Clearing it here then leaves the accessor as the one holder of the lock.
        held = *this;
        held.SetHandlerData(m_HandlerData);
        m_HandlerData = nullptr;
        accessor->SetOpened(true);
    }
    return true;
}

bool FileSystemEntry::Delete(bool recursive)
{
    if (!m_ResolvingHandler)
        return false;
    const bool ok = m_ResolvingHandler->Delete(*this, recursive);
    // Removing the last item of the memory file system also unmounts it. This runs whether or not
    // the delete succeeded.
    AfterDelete(m_ResolvingHandler);
    return ok;
}

bool FileSystemEntry::Copy(FileSystemEntry& destination, int flags)
{
    if (!m_ResolvingHandler || !destination.m_ResolvingHandler)
        return false;
    // Must come before the kCopyReplace delete, which would otherwise destroy the source.
    if (DestinationOverlapsSource(*this, destination))
    {
        destination.SetLastError(kFileErrorFailed);
        return false;
    }
    if (flags & kCopyReplace)
        destination.Delete(true);

    if (IsDirectory())
    {
        destination.CreateDirectory();
        dynamic_array<DirectoryEntry> items(kMemDynamicArray);
        m_ResolvingHandler->Enumerate(*this, items, false, kSkipNothing);
        // Copies item by item: "fault:dir/sub" going to "/t/copy" gets the target "/t/copy/sub",
        // and a directory recurses. Both entries are bound afresh from their paths. The first
        // failure ends the copy and leaves the items already made, so cleaning up is left to the
        // caller.
        for (const DirectoryEntry& item : items)
        {
            QueltStr target(destination.GetPath());
            target += '/';
            target += ItemName(item.path);
            FileSystemEntry from(item.path);
            FileSystemEntry to(target.c_str());
            if (!from.Copy(to, kCopyReplace))
                return false;
        }
        return true;
    }

    if (SharesHandlers(destination))
        return m_ResolvingHandler->CopyFile(*this, destination);

    FileAccessor reader;
    FileAccessor writer;
    // The reader opens first, so a source that cannot be read does not create or empty the
    // destination.
    if (!reader.Open(*this, kFileModeRead, 0) || !writer.Open(destination, kFileModeWrite, 0))
        return false;
    const uint64_t size = reader.Size();
    // Opening for writing has already made the empty file, so only the result of closing it is
    // left to report.
    if (size == 0)
    {
        reader.Close();
        return writer.Close();
    }
    // Caps the buffer at 64 KiB. With full reads, 200000 bytes take three rounds of 65536 and one
    // of 3392.
    const uint64_t chunk = std::min<uint64_t>(size, 65536);
    void* buffer = QUELT_MALLOC(kMemTempAlloc, chunk);
    uint64_t written = 0;
    while (written < size)
    {
        uint64_t got = 0;
        // A failed or empty read ends the loop early; the byte count below then turns that into a
        // failed copy.
        if (!reader.Read(chunk, buffer, &got) || got == 0)
            break;
        uint64_t put = 0;
        if (!writer.Write(got, buffer, &put))
            break;
        written += put;
    }
    QUELT_FREE(kMemTempAlloc, buffer);
    reader.Close();
    const bool closed = writer.Close();
    // Closing counts too, because a handler may report a write error only then.
    return closed && written == size;
}

bool FileSystemEntry::MoveByCopy(FileSystemEntry& destination, int flags)
{
    // Checked before the copy: its clean-up deletes the destination, which
    // here would be the source.
    if (DestinationOverlapsSource(*this, destination))
    {
        destination.SetLastError(kFileErrorFailed);
        return false;
    }
    const bool sourceIsDirectory = IsDirectory();
    // Move flags go straight to Copy. This works because kMoveReplace and kCopyReplace are both 1,
    // and Copy does not look at bit 2, kMoveKeepBackup.
    if (!Copy(destination, flags))
    {
        if (!destination.Delete(true))
            DebugStringToFile(Format(kCleanupMessage, m_Path, destination.m_Path).c_str(), 0, "", 0, kLogModeError);
        return false;
    }

    // For a file, either the source goes or the copy does, so a failed move does not leave two
    // files unless the clean-up fails as well, which is logged.
    if (!sourceIsDirectory)
    {
        if (Delete(false))
            return true;
        if (!destination.Delete(false))
            DebugStringToFile(Format(kCleanupMessage, m_Path, destination.m_Path).c_str(), 0, "", 0, kLogModeError);
        return false;
    }

    // A directory is first renamed aside, "d" to "d.tmp". If that is refused, the source is still
    // whole and dropping the copy undoes the move.
    FileSystemEntry moved(AppendExtension(QueltStr(m_Path), QueltStr("tmp")).c_str());
    bool renamed = false;
    if (SharesHandlers(moved))
        renamed = m_ResolvingHandler->MoveFile(*this, moved);
    else
        SetLastError(kFileErrorNotSameDevice);
    if (!renamed)
    {
        // A handler that cannot rename is no obstacle: moved then names the source itself, which
        // is deleted in place. MoveFile must leave its error in this entry for the test to work.
        if (m_LastError == kFileErrorNotSupported || m_LastError == kFileErrorNotSameDevice)
        {
            moved = *this;
        }
        else
        {
            if (!destination.Delete(true))
                DebugStringToFile(Format(kCleanupMessage, m_Path, destination.m_Path).c_str(), 0, "", 0, kLogModeError);
            return false;
        }
    }

    if (moved.Delete(true))
        return true;

    // The error sits in the local entry and would be lost with it, so it is carried over to the
    // one the caller can read.
    SetLastError(moved.GetLastError());
    // The recursive delete may have removed part of the source, so the data is copied back from
    // the destination. Flag 0 keeps Copy from deleting what is left at the source path first.
    if (!destination.Copy(*this, 0))
        DebugStringToFile(Format(kRollbackMessage, m_Path, destination.m_Path, destination.m_Path).c_str(), 0, "", 0,
                          kRollbackLogMode);
    return false;
}

bool FileSystemEntry::Move(FileSystemEntry& destination, int flags)
{
    if (SharesHandlers(destination) && m_ResolvingHandler)
    {
        if (m_ResolvingHandler->MoveFile(*this, destination))
            return true;
    }
    else
    {
        SetLastError(kFileErrorNotSameDevice);
    }
    // Other errors, such as access denied, are final: copying would not be a remedy. Different
    // handlers arrive here with kFileErrorNotSameDevice set just above.
    if (m_LastError != kFileErrorNotSupported && m_LastError != kFileErrorNotSameDevice)
        return false;

    // A backup is made only when there is something to lose and the caller did not ask for plain
    // replacement.
    const bool keepBackup = (flags & kMoveKeepBackup) && !(flags & kMoveReplace) && destination.Exists();
    FileSystemEntry backup;
    if (keepBackup)
    {
        backup.SetPath(AppendExtension(QueltStr(destination.m_Path), QueltStr("bak")).c_str());
        // The backup has to be reachable by a rename, and a mounted handler may serve "x" but not
        // "x.bak". Nothing has been moved yet when this returns.
        if (!destination.SharesHandlers(backup) || !destination.m_ResolvingHandler)
        {
            destination.SetLastError(kFileErrorNotSameDevice);
            return false;
        }
        if (!destination.m_ResolvingHandler->MoveFile(destination, backup))
            return false;
        // The result is not used, so a backup without these attributes does not stop the move.
        backup.SetAttributes(11, kFileAttributeTemporary | kFileAttributeNotIndexed);
    }

    if (MoveByCopy(destination, flags))
    {
        // The new data is already in place, so a backup that cannot be deleted is logged and the
        // move still counts as done.
        if (keepBackup && !backup.Delete(true))
            DebugStringToFile(Format(kBackupMessage, m_Path, destination.m_Path).c_str(), 0, "", 0, kLogModeError);
        return true;
    }

    if (keepBackup)
    {
        bool restored = false;
        // When MoveByCopy has removed its partial copy, the destination path is free for the
        // backup to be renamed back.
        if (backup.SharesHandlers(destination) && backup.m_ResolvingHandler)
            restored = backup.m_ResolvingHandler->MoveFile(backup, destination);
        else
            backup.SetLastError(kFileErrorNotSameDevice);
        if (!restored)
            DebugStringToFile(Format(kRollbackMessage, m_Path, destination.m_Path, backup.m_Path).c_str(), 0, "", 0,
                              kRollbackLogMode);
    }
    return false;
}
