#include "Runtime/Player/Caching/CacheOutput.h"

#include "Runtime/Core/Logging/LogAssert.h"
#include "Runtime/Core/Utilities/GuardedFiles.h"
#include "Runtime/Core/Utilities/PathUtilities.h"
#include "Runtime/Core/Utilities/QueltGUID.h"
#include "Runtime/Core/Utilities/StringFormat.h"
#include "Runtime/Player/Caching/CachingManager.h"
#include "Runtime/Storage/FileSystem/FileSystemEntry.h"
#include "Runtime/Storage/Files/File.h"
#include "Runtime/Storage/Files/FileUtilities.h"

#include <string>
#include <sys/stat.h>
#include <unistd.h>

namespace
{
// -1: the destination exists; else the move's error code.
bool MoveCacheFolderQuietly(const QueltStr& from, const QueltStr& to, int& code)
{
    FileSystemEntry source(from.c_str());
    FileSystemEntry destination(to.c_str());
    if (destination.Exists())
    {
        code = -1;
        return false;
    }
    if (!source.Move(destination, 0))
    {
        // A rename onto a folder that appeared meanwhile is refused too.
        code = FileSystemEntry(to.c_str()).Exists() ? -1 : source.GetLastError();
        return false;
    }
    return true;
}

void ReportCacheFolderMoveFailure(const QueltStr& from, const QueltStr& to, int code)
{
    if (code == -1)
        ErrorString(
            Format("Unable to move cache folder '%s' to '%s': destination exists", from.c_str(), to.c_str()).c_str());
    else
        ErrorString(Format("Unable to move cache folder '%s' to '%s': error code - %d", from.c_str(), to.c_str(), code)
                        .c_str());
}
} // namespace

bool MoveCacheFolder(const QueltStr& from, const QueltStr& to)
{
    int code = 0;
    if (!MoveCacheFolderQuietly(from, to, code))
    {
        ReportCacheFolderMoveFailure(from, to, code);
        return false;
    }
    SetPathAttributes(to.c_str(), 1, 0);
    return true;
}

bool IsCompleteCacheEntry(const QueltStr& entry)
{
    QueltStrArray files;
    if (entry.empty() || !ReadEntryInfo(entry, nullptr, &files))
        return false;
    bool hasData = false;
    for (const QueltStr& name : files)
    {
        // Names of the entry's own files only: another process wrote this.
        if (name.find('/') != QueltStr::npos || name == "." || name == "..")
            return false;
        // A plain file: a FIFO, a link or a folder in a finished entry's
        // place is a broken entry, never one a player wrote.
        struct stat st;
        if (lstat(JoinPath(entry, name).c_str(), &st) != 0 || !S_ISREG(st.st_mode))
            return false;
        hasData = hasData || name == "__data";
    }
    return hasData;
}

bool PrepareCacheOutputFolder(const QueltStr& entryName, int64_t estimatedSize, QueltStr& outputFolder)
{
    if (entryName.empty())
        return false;
    Cache& cache = GetCachingManager().GetCurrentCache();
    const QueltStr entry = cache.GetFolderPath(entryName, false);
    FileSystemEntry existing(entry.c_str());
    // Through the cache, so that the old record goes with the folder. A
    // complete entry that cannot go is in use by another player sharing the
    // cache, who won the race to cache this bundle: the commit takes it.
    if (existing.IsExistingDirectory() && !cache.DeleteEntry(entry) && !IsCompleteCacheEntry(entry))
    {
        WarningString(Format("Couldn't remove existing cached file '%s'.", entry.c_str()).c_str());
        return false;
    }
    if (cache.GetSpaceFree() < estimatedSize && !cache.MakeRoom(estimatedSize))
    {
        WarningString("Not enough space in cache to write file.");
        return false;
    }
    const QueltStr temp = GetCacheTempFolder();
    if (temp.empty() || !CreateDirectoryLogged(temp.c_str()))
    {
        WarningString(Format("Couldn't create temporary cache directory '%s'!", temp.c_str()).c_str());
        return false;
    }
    outputFolder = temp;
    return true;
}

QueltStr MakeUniqueOutputFolder(const QueltStr& base, const QueltStr& firstNodePath)
{
    const QueltStr prefix = JoinPath(base, firstNodePath.empty() ? QueltStr("QueltAssetBundle") : firstNodePath);
    for (int attempt = 0; attempt < 100; ++attempt)
    {
        QueltGUID guid;
        guid.Init();
        const QueltStr candidate = prefix + GUIDToString(guid);
        FileSystemEntry entry(candidate.c_str());
        if (entry.Exists())
        {
            WarningString(Format("Temporary cache directory '%s' exists", candidate.c_str()).c_str());
            continue;
        }
        if (CreateDirectoryRecursive(candidate.c_str()))
            return candidate;
        WarningString(Format("Failed to create temporary cache directory '%s'", candidate.c_str()).c_str());
    }
    return QueltStr();
}

bool OpenCacheLockFile(const QueltStr& lockPath, File& lockFile)
{
    // The memory file system has no links to fear.
    if (lockPath.empty() || lockPath[0] != '/')
        return lockFile.OpenPath(lockPath.c_str(), kFileModeWrite);
    // Made new in place first, so that the open below finds our own file
    // and never one a link planted at the name leads to.
    std::string error;
    int fd = -1;
    if (!PutFileInPlace(lockPath.c_str(), "", 0, error, &fd))
    {
        WarningString(Format("Couldn't create cache lock file '%s': %s", lockPath.c_str(), error.c_str()).c_str());
        return false;
    }
    close(fd);
    return lockFile.OpenPath(lockPath.c_str(), kFileModeWrite);
}

bool LockOutputFolder(const QueltStr& folder, File& lockFile)
{
    SetPathAttributes(folder.c_str(), 3, 3);
    const QueltStr lockPath = JoinPath(folder, "__lock");
    // Opening for writing takes the file without sharing (an exclusive
    // flock here), which is the lock other processes test for; a second
    // exclusive lock through the same file would only conflict with it.
    return OpenCacheLockFile(lockPath, lockFile);
}

bool CommitCacheEntry(const QueltStr& entryName, QueltStr& outputFolder, File& lockFile, const QueltStr& displayName,
                      QueltStr& error)
{
    if (entryName.empty())
        return true;
    Cache& cache = GetCachingManager().GetCurrentCache();
    QueltStrArray files;
    files.push_back("__data");
    const int64_t infoBytes = WriteEntryInfo(outputFolder, files, GetCacheTime());
    if (infoBytes == 0)
    {
        error = Format("Couldn't write cache header file when caching AssetBundle '%s'.", displayName.c_str());
        return false;
    }
    const int64_t dataBytes = static_cast<int64_t>(GetFileSize(JoinPath(outputFolder, "__data").c_str()));
    // Closed before the move, so that the move is not blocked.
    lockFile.Close();
    DeletePathRecursive(JoinPath(outputFolder, "__lock").c_str());
    if (cache.GetFolderPath(QueltStr(), true).empty())
    {
        error = Format("Couldn't create cache folder '%s' when caching AssetBundle '%s'.", outputFolder.c_str(),
                       displayName.c_str());
        return false;
    }
    const QueltStr entry = cache.GetFolderPath(entryName, false);
    int code = 0;
    const bool taken = IsCompleteCacheEntry(entry);
    if (!taken && MoveCacheFolderQuietly(outputFolder, entry, code))
    {
        SetPathAttributes(entry.c_str(), 1, 0);
        outputFolder = entry;
        cache.AddEntry(entry, infoBytes + dataBytes);
        return true;
    }
    // Another player sharing the cache put the same bundle in place first:
    // its complete entry serves as well as ours would have.
    if (taken || IsCompleteCacheEntry(entry))
    {
        DeletePathRecursive(outputFolder.c_str());
        outputFolder = entry;
        cache.AddEntryOnce(entry, GetFolderSize(entry));
        return true;
    }
    ReportCacheFolderMoveFailure(outputFolder, entry, code);
    error = Format("Couldn't move cache data '%s' into place '%s' when caching AssetBundle '%s'.", outputFolder.c_str(),
                   entry.c_str(), displayName.c_str());
    return false;
}

bool LoadCacheEntry(const QueltStr& entryName, const std::function<int(const QueltStr& dataPath)>& openData)
{
    if (entryName.empty())
        return false;
    Cache& cache = GetCachingManager().GetCurrentCache();
    const QueltStr entry = cache.GetFolderPath(entryName, false);
    if (entry.empty())
        return false;
    QueltStrArray files;
    if (ReadEntryInfo(entry, nullptr, &files))
    {
        const int64_t now = GetCacheTime();
        WriteEntryInfo(entry, files, now);
        cache.MarkEntryUsed(entry, now);
        if (openData(JoinPath(entry, "__data")) == 0)
            return true;
    }
    // Its record goes with it: a stale one would later be evicted in place of
    // the entry that replaces it.
    cache.DeleteEntry(entry);
    return false;
}
