/*
 * Keeps one process-wide manager behind an atomic pointer and answers the scripting calls through
 * it. The first request builds the manager under a mutex, opens the game's own cache, sweeps
 * expired folders and empties the temp folder before other threads can see it. Queries on a
 * version or on disk space go to the current cache, while the index query uses a separate list,
 * built from the folders on disk when first needed and dropped when a named cache is deleted.
 */
#include "Runtime/Player/Caching/CachingManager.h"

#include "Runtime/Core/Utilities/PathUtilities.h"
#include "Runtime/Player/PlayerSettings.h"
#include "Runtime/Storage/FileSystem/FileSystemEntry.h"
#include "Runtime/Storage/Files/FileUtilities.h"
#include "Runtime/Storage/Utilities/DefaultCacheName.h"

#include <mutex>

namespace
{
// Null until a manager is fully initialised; a non-null value can be used without taking the
// mutex.
std::atomic<CachingManager*> gCachingManager{nullptr};
std::mutex gCachingManagerCreation;

// "" (the root itself) or exactly one folder name below the root.
bool IsSingleFolderName(const QueltStr& name)
{
    if (name.empty())
        return true;
    if (name == "." || name == "..")
        return false;
    // The null character is refused because c_str() would end there: ".." followed by a null and
    // more text passes the comparison above, yet names the parent folder once it is a C string.
    for (char c : name)
        if (c == '/' || c == '\\' || c == '\0')
            return false;
    return true;
}
} // namespace

CachingManager::CachingManager() : m_Enabled(true), m_CompressionEnabled(true) {}

CachingManager::~CachingManager()
{
    m_CacheList.reset();
    m_CurrentCache.reset();
}

QueltStr GetGameCacheFolderName()
{
    QueltStr company, product;
    // Without settings both names stay empty and the lookup below still runs.
    if (PlayerSettings* settings = GetPlayerSettings())
    {
        company = settings->GetCompanyName();
        product = settings->GetProductName();
    }
    return GetCacheFolderName(GetCacheRootFolder(), company, product);
}

// Runs with gCachingManagerCreation held and the global pointer still null, so nothing called from
// here may use GetCachingManager: it would try to lock the same mutex again.
void CachingManager::Initialize()
{
    m_CacheList.reset();
    m_CurrentCache.reset();
    OpenCache(GetGameCacheFolderName(), INT64_MAX);
    // Only deletes expired cache folders, those of other games included.
    {
        // The surviving caches are opened without a scan and closed again at the end of this
        // block; m_CacheList stays null until the index is asked for.
        CacheList swept;
        EnumerateCaches(swept, false);
    }
    CleanTempFolder();
    SetEnabled(true);
    SetCompressionEnabled(true);
}

void CachingManager::OpenCache(const QueltStr& name, int64_t maximumBytes)
{
    // Destroys the previous cache, so references taken earlier from GetCurrentCache dangle after
    // this call.
    m_CurrentCache.reset(new Cache());
    // Set before the folder path is asked for.
    m_CurrentCache->Open(name, false);
    FileSystemEntry folder(m_CurrentCache->GetFolderPath(QueltStr(), false).c_str());
    if (folder.IsExistingDirectory())
        m_CurrentCache->WriteCacheInfo(true);
    // The limit is in place before the second Open, which is the one that starts the scan.
    m_CurrentCache->SetMaximumAvailableDiskSpace(maximumBytes);
    m_CurrentCache->Open(name, true);
}

bool CachingManager::CleanNamedCache(const QueltStr& name)
{
    if (!IsSingleFolderName(name))
        return false;
    const QueltStr path = GetCacheFolderPath(name, false);
    // Without a user folder the path would be relative: the current folder.
    if (path.empty() || !IsAbsolutePath(path.c_str()))
        return false;
    // Our own index scans read and rewrite the folder's info files; they are
    // not writers, so let them finish before asking whether one holds it.
    if (m_CacheList)
        for (const std::unique_ptr<Cache>& cache : *m_CacheList)
            if (cache->GetName() == name)
                cache->WaitForScan();
    if (m_CurrentCache && m_CurrentCache->GetName() == name)
        m_CurrentCache->WaitForScan();
    if (IsFileLocked(path.c_str()))
        return false;
    // Reached once the lock test has passed, so a refused call keeps the list. The listed caches
    // are closed before their folder goes, and the next GetCacheList reads the disk again.
    // m_CurrentCache stays, so GetCurrentCache still has an object to return.
    m_CacheList.reset();
    return DeletePathRecursive(path.c_str());
}

void CachingManager::EnumerateCaches(CacheList& list, bool startScan)
{
    // The children are collected first, so deleting folders in the loop does not disturb the
    // enumeration.
    QueltStrSet children;
    EnumerateDirectoryToSet(GetCacheRootFolder().c_str(), kSkipNothing, children);
    const int64_t now = GetCacheTime();
    for (const QueltStr& child : children)
    {
        FileSystemEntry entry(child.c_str());
        const QueltStr name = GetLastPathPart(child);
        if (!entry.IsDirectory() || name == "Temp")
            continue;
        std::unique_ptr<Cache> cache(new Cache());
        cache->Open(name, startScan);
        // The expiration second itself still counts as valid: with now at 1000, a cache expiring
        // at 1000 is kept and one expiring at 999 is deleted.
        if (cache->GetExpirationTime() >= now)
            list.push_back(std::move(cache));
        else
        {
            // Close the cache object before its folder is removed.
            cache.reset();
            DeletePathRecursive(child.c_str());
        }
    }
}

// Built without a lock, hence the main-thread rule. The reference holds until Initialize or
// CleanNamedCache resets the list.
CacheList& CachingManager::GetCacheList()
{
    if (!m_CacheList)
    {
        m_CacheList.reset(new CacheList());
        EnumerateCaches(*m_CacheList, true);
    }
    return *m_CacheList;
}

std::vector<CacheIndex> CachingManager::GetCacheIndices()
{
    std::vector<CacheIndex> indices;
    // The cut shows from 2 GiB on: 3000000000 bytes are reported as -1294967296, and 4294967301 as
    // 5.
    for (const std::unique_ptr<Cache>& cache : GetCacheList())
        indices.push_back(CacheIndex{cache->GetName(), static_cast<int32_t>(cache->GetSpaceOccupied()),
                                     static_cast<int32_t>(cache->GetExpirationTime())});
    return indices;
}

void CachingManager::CleanTempFolder()
{
    QueltStrSet children;
    EnumerateDirectoryToSet(GetCacheFolderPath("Temp", false).c_str(), kSkipNothing, children);
    for (const QueltStr& child : children)
    {
        // A writer that still runs holds its "__lock" open.
        if (FileExists(JoinPath(child, "__lock").c_str()) && IsFileLocked(child.c_str()))
            continue;
        DeletePathRecursive(child.c_str());
    }
}

bool CachingManager::IsVersionCached(const QueltStr& url, const Hash128& hash)
{
    Cache& cache = GetCurrentCache();
    const QueltStr path = cache.GetFolderPath(Cache::GetEntryName(url, hash), false);
    QueltStrArray files;
    // The entry counts as cached when its info can be read; the file list is dropped. Unlike
    // MarkAsUsed, this leaves the entry's time of use alone.
    return !path.empty() && ReadEntryInfo(path, nullptr, &files);
}

bool CachingManager::MarkAsUsed(const QueltStr& url, const Hash128& hash)
{
    Cache& cache = GetCurrentCache();
    const QueltStr path = cache.GetFolderPath(Cache::GetEntryName(url, hash), false);
    QueltStrArray files;
    if (path.empty() || !ReadEntryInfo(path, nullptr, &files))
        return false;
    // One time value goes both to the info on disk and to the cache object, so the two agree. The
    // file list read above is written back with it unchanged.
    const int64_t now = GetCacheTime();
    WriteEntryInfo(path, files, now);
    cache.MarkEntryUsed(path, now);
    return true;
}

CachingManager& GetCachingManager()
{
    if (CachingManager* manager = gCachingManager.load(std::memory_order_acquire))
        return *manager;
    // A loader job may be first: one thread creates, the others wait for it
    // to be initialised.
    std::lock_guard<std::mutex> lock(gCachingManagerCreation);
    // Looked at again under the mutex, since another thread may have finished creating it while
    // this one waited. The mutex already gives the ordering, so a relaxed load is enough.
    CachingManager* manager = gCachingManager.load(std::memory_order_relaxed);
    if (!manager)
    {
        manager = new CachingManager();
        manager->Initialize();
        // Stored after Initialize: published earlier, the lock-free path could return a manager
        // whose m_CurrentCache is still null. The release pairs with the acquire load above.
        gCachingManager.store(manager, std::memory_order_release);
    }
    return *manager;
}

void DestroyCachingManager()
{
    std::lock_guard<std::mutex> lock(gCachingManagerCreation);
    // Deleting null does nothing, so a second call is harmless; a later GetCachingManager builds a
    // new manager.
    delete gCachingManager.exchange(nullptr, std::memory_order_acq_rel);
}

namespace Caching
{
bool CleanCache()
{
    return GetCachingManager().GetCurrentCache().CleanCache();
}

bool CleanNamedCache(const QueltStr& name)
{
    return GetCachingManager().CleanNamedCache(name);
}

bool IsVersionCached(const QueltStr& url, const Hash128& hash)
{
    return GetCachingManager().IsVersionCached(url, hash);
}

bool MarkAsUsed(const QueltStr& url, const Hash128& hash)
{
    return GetCachingManager().MarkAsUsed(url, hash);
}

std::vector<CacheIndex> GetIndex()
{
    return GetCachingManager().GetCacheIndices();
}

int64_t GetSpaceFree()
{
    return GetCachingManager().GetCurrentCache().GetSpaceFree();
}

int64_t GetSpaceOccupied()
{
    return GetCachingManager().GetCurrentCache().GetSpaceOccupied();
}

int64_t GetMaximumAvailableDiskSpace()
{
    return GetCachingManager().GetCurrentCache().GetMaximumAvailableDiskSpace();
}

void SetMaximumAvailableDiskSpace(int64_t bytes)
{
    GetCachingManager().GetCurrentCache().SetMaximumAvailableDiskSpace(bytes);
}

int GetExpirationDelay()
{
    return GetCachingManager().GetCurrentCache().GetExpirationDelay();
}

void SetExpirationDelay(int seconds)
{
    GetCachingManager().GetCurrentCache().SetExpirationDelay(seconds);
}

bool GetEnabled()
{
    return GetCachingManager().GetEnabled();
}

void SetEnabled(bool enabled)
{
    GetCachingManager().SetEnabled(enabled);
}

bool GetCompressionEnabled()
{
    return GetCachingManager().GetCompressionEnabled();
}

void SetCompressionEnabled(bool enabled)
{
    GetCachingManager().SetCompressionEnabled(enabled);
}

bool GetReady()
{
    // Asks the current cache alone; caches in the index list have no say.
    return GetCachingManager().GetCurrentCache().IsReady();
}

bool DeleteFromCache(const QueltStr&)
{
    // The fixed answer for whatever URL is passed; the manager is not even created.
    return false;
}

int GetVersionFromCache(const QueltStr&)
{
    return -1;
}
} // namespace Caching
