#pragma once
// The one global object through which the player uses the asset cache: the
// game's current cache, the two settings, the list of every cache for the
// index query, and the operations behind the scripting class "Caching".
// Created once by GetCachingManager, from any thread (loader jobs may be
// first); the cache list is built and destroyed on the main thread; the
// settings are single flags written by the main thread.

#include "Runtime/Player/Caching/Cache.h"

#include <atomic>
#include <memory>
#include <vector>

typedef std::vector<std::unique_ptr<Cache>> CacheList;

// One cache as the scripts see it: the counts cut to their low 32 bits.
struct CacheIndex
{
    QueltStr name;
    int32_t bytesUsed;
    int32_t expiration;
};

class CachingManager
{
public:
    CachingManager();
    ~CachingManager();
    CachingManager(const CachingManager&) = delete;
    CachingManager& operator=(const CachingManager&) = delete;

    // Opens the game's cache, sweeps expired caches and cleans root/"Temp".
    void Initialize();

    Cache& GetCurrentCache() { return *m_CurrentCache; }
    void OpenCache(const QueltStr& name, int64_t maximumBytes);
    // Deletes the cache folder of that name (the whole root for ""), unless
    // something in it is locked. Only a single folder name is taken: one
    // that would reach outside the root ("..", a separator) is refused.
    bool CleanNamedCache(const QueltStr& name);
    // Opens every cache folder below the root except "Temp"; expired ones
    // are deleted, the others kept in the list.
    void EnumerateCaches(CacheList& list, bool startScan);
    CacheList& GetCacheList();
    std::vector<CacheIndex> GetCacheIndices();
    // Deletes the children of root/"Temp" whose writer has ended.
    void CleanTempFolder();

    bool IsVersionCached(const QueltStr& url, const Hash128& hash);
    bool MarkAsUsed(const QueltStr& url, const Hash128& hash);

    bool GetEnabled() const { return m_Enabled.load(std::memory_order_relaxed); }
    void SetEnabled(bool enabled) { m_Enabled.store(enabled, std::memory_order_relaxed); }
    bool GetCompressionEnabled() const { return m_CompressionEnabled.load(std::memory_order_relaxed); }
    void SetCompressionEnabled(bool enabled) { m_CompressionEnabled.store(enabled, std::memory_order_relaxed); }

private:
    std::unique_ptr<Cache> m_CurrentCache;
    std::unique_ptr<CacheList> m_CacheList;
    std::atomic<bool> m_Enabled;
    std::atomic<bool> m_CompressionEnabled;
};

// Creates and initialises the manager on the first call, from any thread.
CachingManager& GetCachingManager();
// Destroys the manager (shut-down and tests); no other thread may use it.
void DestroyCachingManager();

// The game's cache folder name: "<company>_<product>" of the player settings,
// in the first spelling whose folder exists below the cache root.
QueltStr GetGameCacheFolderName();

// What the scripting class "Caching" calls; main thread.
namespace Caching
{
bool CleanCache();
bool CleanNamedCache(const QueltStr& name);
bool IsVersionCached(const QueltStr& url, const Hash128& hash);
bool MarkAsUsed(const QueltStr& url, const Hash128& hash);
std::vector<CacheIndex> GetIndex();
int64_t GetSpaceFree();
int64_t GetSpaceOccupied();
int64_t GetMaximumAvailableDiskSpace();
void SetMaximumAvailableDiskSpace(int64_t bytes);
int GetExpirationDelay();
void SetExpirationDelay(int seconds);
bool GetEnabled();
void SetEnabled(bool enabled);
bool GetCompressionEnabled();
void SetCompressionEnabled(bool enabled);
bool GetReady();
// Kept for old scripts: they change nothing.
bool DeleteFromCache(const QueltStr& url);
int GetVersionFromCache(const QueltStr& url);
} // namespace Caching
