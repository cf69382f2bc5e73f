#include "Runtime/Player/Caching/CacheOutput.h"

#include "Runtime/Core/Logging/LogAssert.h"
#include "Runtime/Core/Utilities/PathUtilities.h"
#include "Runtime/Core/Utilities/QueltGUID.h"
#include "Runtime/Core/Utilities/StringFormat.h"
#include "Runtime/Player/Caching/CachingManager.h"
#include "Runtime/Storage/FileSystem/FileSystemEntry.h"
#include "Runtime/Storage/Files/File.h"
#include "Runtime/Storage/Files/FileUtilities.h"

bool MoveCacheFolder(const QueltStr& from, const QueltStr& to)
{
    FileSystemEntry source(from.c_str());
    FileSystemEntry destination(to.c_str());
    if (destination.Exists())
    {
        ErrorString(
            Format("Unable to move cache folder '%s' to '%s': destination exists", from.c_str(), to.c_str()).c_str());
        return false;
    }
    if (!source.Move(destination, 0))
    {
        ErrorString(Format("Unable to move cache folder '%s' to '%s': error code - %d", from.c_str(), to.c_str(),
                           source.GetLastError())
                        .c_str());
        return false;
    }
    SetPathAttributes(to.c_str(), 1, 0);
    return true;
}

bool PrepareCacheOutputFolder(const QueltStr& entryName, int64_t estimatedSize, QueltStr& outputFolder)
{
    if (entryName.empty())
        return false;
    Cache& cache = GetCachingManager().GetCurrentCache();
    const QueltStr entry = cache.GetFolderPath(entryName, false);
    FileSystemEntry existing(entry.c_str());
    // Through the cache, so that the old record goes with the folder.
    if (existing.IsExistingDirectory() && !cache.DeleteEntry(entry))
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

bool LockOutputFolder(const QueltStr& folder, File& lockFile)
{
    SetPathAttributes(folder.c_str(), 3, 3);
    const QueltStr lockPath = JoinPath(folder, "__lock");
    // Opening for writing takes the file without sharing (an exclusive
    // flock here), which is the lock other processes test for; a second
    // exclusive lock through the same file would only conflict with it.
    return lockFile.OpenPath(lockPath.c_str(), kFileModeWrite);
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
    if (!MoveCacheFolder(outputFolder, entry))
    {
        error = Format("Couldn't move cache data '%s' into place '%s' when caching AssetBundle '%s'.",
                       outputFolder.c_str(), entry.c_str(), displayName.c_str());
        return false;
    }
    outputFolder = entry;
    cache.AddEntry(entry, infoBytes + dataBytes);
    return true;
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
