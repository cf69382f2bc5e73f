#pragma once
// The asset cache on disk: one root shared by every game of the user, one
// cache folder per game below it, one entry folder per cached bundle version.
// A Cache manages one cache folder: its index of entries (least recently used
// first), the "ReadCacheIndex" thread that builds it, eviction, expiry and
// cleaning. Its mutex guards bytes used and the index; the index is reached
// from the main thread and from loader jobs. Maximum and delay are written
// from the main thread.

#include "Runtime/Core/Threads/Mutex.h"
#include "Runtime/Core/Threads/Thread.h"
#include "Runtime/Core/Utilities/Hash128.h"
#include "Runtime/Core/Utilities/QueltStr.h"
#include "Runtime/Core/Utilities/QueltStrArray.h"

#include <atomic>
#include <cstdint>
#include <map>

enum
{
    // 150 days: the default and the highest expiration delay.
    kCacheMaximumExpirationDelay = 12960000,
    // The info format version written into a cache info file.
    kCacheInfoVersion = 1,
};

// Seconds since 1970-01-01 UTC. Tests replace the clock (nullptr restores
// the system clock); set it before any cache runs.
typedef int64_t (*CacheClockFunction)();
int64_t GetCacheTime();
void SetCacheClockForTests(CacheClockFunction clock);

// $XDG_CACHE_HOME (else ~/.cache)/"Quelt"/"KorvoView/Cache", or the spelling
// with a space when only that exists; empty when there is no user folder.
QueltStr GetCacheRootFolder();
// A path below the root; the root itself for an empty relative path without
// create. With create the folder and its parents are made (empty on failure).
QueltStr GetCacheFolderPath(const QueltStr& relative, bool create);
// A new empty folder below root/"Temp" for one write; empty on failure.
QueltStr GetCacheTempFolder();

// Entry info file (entry/"__info"): -1, the last-used time, the file count and
// one line per file name.
bool ReadEntryInfo(const QueltStr& entryFolder, int64_t* lastUsed, QueltStrArray* files);
// The bytes written, 0 on failure.
int64_t WriteEntryInfo(const QueltStr& entryFolder, const QueltStrArray& files, int64_t time);
// Cache info file (cache/"__info"): expiration time, version, oldest use.
bool ReadCacheInfo(const QueltStr& cacheFolder, int64_t& expiration);
// Bytes of all files below the folder at any depth; 0 when it is no folder.
int64_t GetFolderSize(const QueltStr& path);

struct CacheEntry
{
    QueltStr path;
    int64_t size;
    int64_t lastUsed;
};

class Cache
{
public:
    Cache();
    ~Cache();
    Cache(const Cache&) = delete;
    Cache& operator=(const Cache&) = delete;

    // Sets the name, reads the expiration, then scans on "ReadCacheIndex" or
    // marks the cache ready. Always true.
    bool Open(const QueltStr& name, bool startScan);
    // Stops the scan, waits for it and drops the index.
    void Close();

    const QueltStr& GetName() const { return m_Name; }
    QueltStr GetFolderPath(const QueltStr& relative, bool create) const;
    // SHA-1 of the URL's last part (cut at its first "?") followed by the
    // hash's text when the hash is not zero.
    static QueltStr GetEntryName(const QueltStr& url, const Hash128& hash);

    // Indexes an entry, or deletes its folder when it has expired.
    void AddEntry(const QueltStr& path, int64_t size);
    // Records an entry another process made, unless it is recorded already.
    void AddEntryOnce(const QueltStr& path, int64_t size);
    void MarkEntryUsed(const QueltStr& path, int64_t time);
    // Deletes an entry folder and drops its record, so that a stale record
    // is neither counted nor later evicted in place of a new entry. False when
    // the folder stays.
    bool DeleteEntry(const QueltStr& path);
    // Evicts least recently used, unlocked entries until the bytes fit.
    bool MakeRoom(int64_t bytes);
    void WriteCacheInfo(bool updateExpiration);
    void SetExpirationDelay(int seconds);
    // Deletes the whole cache folder unless something in it is locked.
    bool CleanCache();

    int64_t GetSpaceFree() const;
    int64_t GetSpaceOccupied() const;
    int64_t GetMaximumAvailableDiskSpace() const { return m_MaximumBytes.load(std::memory_order_relaxed); }
    void SetMaximumAvailableDiskSpace(int64_t bytes) { m_MaximumBytes.store(bytes, std::memory_order_relaxed); }
    int GetExpirationDelay() const { return m_ExpirationDelay.load(std::memory_order_relaxed); }
    int64_t GetExpirationTime() const { return m_ExpirationTime.load(std::memory_order_relaxed); }
    bool IsReady() const { return m_Ready.load(std::memory_order_acquire); }
    // Waits until the index scan has ended and its thread is gone (tests
    // fork only then: a child inherits the records of unjoined threads).
    void WaitForScan();
    // Copies of the index records, least recently used first.
    void GetEntries(std::vector<CacheEntry>& out) const;

private:
    static void* ScanThreadMain(void* cache);
    void Scan();
    void StopScan();
    void EraseRecordLocked(const QueltStr& path);

    QueltStr m_Name;
    std::atomic<int64_t> m_ExpirationTime;
    std::atomic<int64_t> m_MaximumBytes;
    std::atomic<int> m_ExpirationDelay;
    std::atomic<bool> m_Ready;
    int64_t m_BytesUsed;
    // By last-used time; an insert goes after equal times.
    std::multimap<int64_t, CacheEntry> m_Entries;
    mutable Mutex m_Mutex;
    Thread m_Thread;
};
