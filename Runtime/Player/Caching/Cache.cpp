/*
 * Keeps a size-limited cache of folders on disk together with an in-memory index ordered by last
 * use. Opening a cache reads its stored expiration and can start a thread that walks the cache
 * folder, deletes expired entries and records the others. Eviction then takes records from the old
 * end of the index until a request fits. Small "__info" text files carry the times between runs,
 * one in each entry and one for the cache as a whole. The mutex guards the index and the byte
 * count, which must change together, while the ready flag both announces a finished scan and asks
 * a running one to stop.
 */
#include "Runtime/Player/Caching/Cache.h"

#include "Runtime/Core/Logging/LogAssert.h"
#include "Runtime/Core/Utilities/GuardedFiles.h"
#include "Runtime/Core/Utilities/FileUtilities.h"
#include "Runtime/Core/Utilities/PathUtilities.h"
#include "Runtime/Core/Utilities/StringFormat.h"
#include "Runtime/Player/Caching/CachingManager.h"
#include "Runtime/Storage/FileSystem/FileSystemEntry.h"
#include "Runtime/Storage/Files/File.h"
#include "Runtime/Storage/Files/FileUtilities.h"
#include "Runtime/Storage/Platform/KnownFolders.h"
#include "Runtime/Storage/Utilities/GenerateHash.h"

#include <cerrno>
#include <climits>
#include <cstdlib>
#include <ctime>
#include <mutex>
#include <set>
#include <string>
#include <unistd.h>

namespace
{
std::atomic<CacheClockFunction> gCacheClock{nullptr};

// Info files hold a few short lines; anything longer is not one of ours and
// is not read into memory.
const uint64_t kMaximumInfoFileSize = 1 << 20;

// Whole file split at "\n", empty lines dropped.
bool ReadInfoLines(const QueltStr& path, QueltStrArray& lines)
{
    // The size is checked before reading, so an oversized file costs no memory. Exactly 1048576
    // bytes still passes.
    FileSystemEntry entry(path.c_str());
    if (entry.IsDirectory() || entry.Size() > kMaximumInfoFileSize)
        return false;
    QueltStr text;
    if (!ReadFileIntoString(text, path.c_str()) || text.empty())
        return false;
    // Dropped empty lines do not hold a position: "-1", an empty line and "5" give two lines, with
    // "5" at index 1. When no further line break is found, end becomes the text's size and start
    // one more, which ends the loop.
    size_t start = 0;
    while (start <= text.size())
    {
        size_t end = text.find('\n', start);
        if (end == QueltStr::npos)
            end = text.size();
        if (end > start)
            lines.push_back(text.substr(start, end - start));
        start = end + 1;
    }
    return !lines.empty();
}

// As StringToInt but over 64 bits, so that times past 2038 read back; out of
// range saturates.
int64_t InfoLineToInt64(const QueltStr& line)
{
    // Text that does not start with a number reads as 0, and ReadEntryInfo refuses a 0 on the
    // first line.
    return static_cast<int64_t>(std::strtoll(line.c_str(), nullptr, 10));
}

bool WriteInfoFile(const QueltStr& path, const QueltStr& text)
{
    // Under a fresh name, then renamed over the old one: a link planted at
    // the name is replaced, never written through, and a reader sees the
    // old file or the whole new one.
    std::string error;
    if (!PutFileInPlace(path.c_str(), text.data(), text.size(), error))
    {
        WarningString(Format("Couldn't write cache info file '%s': %s", path.c_str(), error.c_str()).c_str());
        return false;
    }
    SetPathAttributes(path.c_str(), 10, 10);
    return true;
}

// The cache's folders, from the user's cache folder down: each the user's
// own, none a link, closed to other users; refused otherwise, once a path.
bool CacheChainIsPrivate(const QueltStr& folder, bool create)
{
    if (folder.empty() || folder[0] != '/')
        return true;
    PrivateFolder checked;
    const std::string why = OpenPrivateFolder(folder.c_str(), create, checked);
    // The folder is opened only to be examined, so the descriptor is closed on success and on
    // refusal alike.
    if (checked.fd >= 0)
        close(checked.fd);
    // A folder not made yet has nothing to lead elsewhere.
    if (why.empty() || (checked.error == ENOENT && !create))
        return true;
    // Both the scan thread and its callers come through here, so the set needs its own lock. The
    // key joins folder and reason, so the same folder is reported again if it is refused for a
    // different reason.
    static std::mutex reportedLock;
    static std::set<std::string> reported;
    std::lock_guard<std::mutex> guard(reportedLock);
    if (reported.insert(std::string(folder.c_str()) + "\n" + why).second)
        ErrorString(Format("The asset cache folder '%s' is not used: %s", folder.c_str(), why.c_str()).c_str());
    return false;
}

void SumFolderSize(const QueltStr& path, int64_t& total)
{
    // The children are used as complete paths, here and in the recursive call. One running total
    // is shared by all levels, and an entry's "__info" counts towards its size like any other
    // file.
    QueltStrSet children;
    EnumerateDirectoryToSet(path.c_str(), kSkipNothing, children);
    for (const QueltStr& child : children)
    {
        FileSystemEntry entry(child.c_str());
        if (entry.IsDirectory())
            SumFolderSize(child, total);
        else
            total += static_cast<int64_t>(GetFileSize(child.c_str()));
    }
}
} // namespace

int64_t GetCacheTime()
{
    if (CacheClockFunction clock = gCacheClock.load(std::memory_order_acquire))
        return clock();
    return static_cast<int64_t>(time(nullptr));
}

void SetCacheClockForTests(CacheClockFunction clock)
{
    gCacheClock.store(clock, std::memory_order_release);
}

QueltStr GetCacheRootFolder()
{
    // The user's cache folder stands in for the low-integrity local
    // application data folder: cached bundles may be deleted by the user.
    const QueltStr folder = GetUserCacheFolder();
    if (folder.empty())
        return QueltStr();
    const QueltStr base = JoinPath(folder, "Quelt");
    const QueltStr joined = JoinPath(base, "KorvoView/Cache");
    const QueltStr spaced = JoinPath(base, "Korvo View/Cache");
    if (DirectoryExists(joined.c_str()))
        return joined;
    if (DirectoryExists(spaced.c_str()))
        return spaced;
    return joined;
}

QueltStr GetCacheFolderPath(const QueltStr& relative, bool create)
{
    const QueltStr root = GetCacheRootFolder();
    // Checked before anything is created or handed out. An empty result means refusal, and callers
    // have to tell it from a path.
    if (!CacheChainIsPrivate(root, create))
        return QueltStr();
    if (relative.empty() && !create)
        return root;
    const QueltStr path = JoinPath(root, relative);
    // Only this branch touches the disk for the relative part. Without create, the path returned
    // may not exist.
    if (create && !CreateDirectoryRecursive(path.c_str()))
        return QueltStr();
    return path;
}

QueltStr GetCacheTempFolder()
{
    const QueltStr temp = GetCacheFolderPath("Temp", true);
    if (temp.empty())
    {
        ErrorString("Failed to get Caching Temp directory!");
        return QueltStr();
    }
    return CreateUniqueTemporaryDirectory(temp + "/", 100);
}

bool ReadEntryInfo(const QueltStr& entryFolder, int64_t* lastUsed, QueltStrArray* files)
{
    QueltStrArray lines;
    if (!ReadInfoLines(JoinPath(entryFolder, "__info"), lines))
        return false;
    // An entry file begins with a negative number, so a first line of 0 or more, or one that is no
    // number, is refused.
    if (InfoLineToInt64(lines[0]) >= 0 || lines.size() < 2)
        return false;
    // Stored before the remaining checks, so a file cut off after its second line still yields its
    // time although the result is false. AddEntry and AddEntryOnce ignore the result and depend on
    // this.
    if (lastUsed)
        *lastUsed = InfoLineToInt64(lines[1]);
    if (lines.size() < 3)
        return false;
    if (!files)
        return true;
    files->clear();
    // Asking for names takes at least four lines. An entry written with no files has three, so it
    // reads as true without a files argument and as false with one.
    if (lines.size() < 4)
        return false;
    const int64_t count = InfoLineToInt64(lines[2]);
    if (count <= 0)
        return true;
    // The count comes from the file: never trust it past the lines there are.
    const size_t available = lines.size() - 3;
    // The count is positive here, so the cast keeps its value. With four lines one name is
    // available: a count of 2 is refused and leaves the list empty, while a count of 1 is
    // accepted. Lines beyond the count are ignored.
    if (static_cast<uint64_t>(count) > available)
        return false;
    files->assign(lines.begin() + 3, lines.begin() + 3 + static_cast<size_t>(count));
    return true;
}

int64_t WriteEntryInfo(const QueltStr& entryFolder, const QueltStrArray& files, int64_t time)
{
    // For time 1000 and the files "a" and "b" the lines are -1, 1000, 2, a, b, which makes 14
    // bytes with the line breaks. The header is never empty, so a returned 0 can only mean
    // failure. A name must not contain a line break, or it would read back as two.
    QueltStr text = Format("%d\n%lld\n%d\n", -1, static_cast<long long>(time), static_cast<int>(files.size()));
    for (const QueltStr& name : files)
        text += name + "\n";
    if (!WriteInfoFile(JoinPath(entryFolder, "__info"), text))
        return 0;
    return static_cast<int64_t>(text.size());
}

bool ReadCacheInfo(const QueltStr& cacheFolder, int64_t& expiration)
{
    QueltStrArray lines;
    if (!ReadInfoLines(JoinPath(cacheFolder, "__info"), lines))
        return false;
    // Set before the version check, so the caller gets the time even when the result is false. A
    // lone first line is accepted, but once there is a second it must be at least 1 and a third
    // must follow.
    expiration = InfoLineToInt64(lines[0]);
    if (lines.size() == 1)
        return true;
    return StringToInt(lines[1]) >= 1 && lines.size() >= 3;
}

int64_t GetFolderSize(const QueltStr& path)
{
    FileSystemEntry entry(path.c_str());
    if (!entry.IsExistingDirectory())
        return 0;
    int64_t total = 0;
    SumFolderSize(path, total);
    return total;
}

Cache::Cache()
    : m_ExpirationTime(INT_MAX), m_MaximumBytes(INT64_MAX), m_ExpirationDelay(kCacheMaximumExpirationDelay),
      m_Ready(false), m_BytesUsed(0)
{
    m_Thread.SetName("ReadCacheIndex");
}

Cache::~Cache()
{
    // The scan thread works on this object's members, so it has to end before they are destroyed.
    Close();
}

bool Cache::Open(const QueltStr& name, bool startScan)
{
    // A scan from an earlier Open reads the name and fills the index, so it must be gone before
    // either changes.
    StopScan();
    m_Name = name;
    // The fallback for a cache without a stored time: now plus the delay.
    m_ExpirationTime.store(GetCacheTime() + GetExpirationDelay(), std::memory_order_relaxed);
    // The stored first line wins even when the rest of the file is broken.
    int64_t expiration = GetExpirationTime();
    ReadCacheInfo(GetFolderPath(QueltStr(), false), expiration);
    m_ExpirationTime.store(expiration, std::memory_order_relaxed);
    if (!startScan)
    {
        m_Ready.store(true, std::memory_order_release);
        return true;
    }
    {
        MutexAutoLock lock(m_Mutex);
        // Has to come after StopScan, which leaves the flag true, and before the thread starts. A
        // scan that still saw true would stop at its first child.
        m_Ready.store(false, std::memory_order_release);
        m_BytesUsed = 0;
        m_Entries.clear();
    }
    m_Thread.Run(&Cache::ScanThreadMain, this);
    return true;
}

void Cache::WaitForScan()
{
    if (m_Thread.GetThread().HasHandle())
        m_Thread.WaitForExit(false);
}

void Cache::StopScan()
{
    // Ready doubles as the scan's stop request.
    m_Ready.store(true, std::memory_order_release);
    // Waiting comes after the flag is set. The scan looks at it between children, so the wait can
    // last as long as measuring one entry folder.
    if (m_Thread.GetThread().HasHandle())
        m_Thread.WaitForExit(true);
}

void Cache::Close()
{
    // Must happen before the lock is taken: the scan needs the mutex to add entries and to finish,
    // so waiting for it while holding the mutex would never end.
    StopScan();
    MutexAutoLock lock(m_Mutex);
    m_Entries.clear();
    m_BytesUsed = 0;
}

void* Cache::ScanThreadMain(void* cache)
{
    static_cast<Cache*>(cache)->Scan();
    return nullptr;
}

void Cache::Scan()
{
    QueltStrSet children;
    EnumerateDirectoryToSet(GetFolderPath(QueltStr(), false).c_str(), kSkipNothing, children);
    for (const QueltStr& child : children)
    {
        if (m_Ready.load(std::memory_order_acquire))
            break;
        FileSystemEntry entry(child.c_str());
        // Plain files at this level, such as the cache's own "__info", are not entries.
        if (entry.IsDirectory())
            AddEntry(child, GetFolderSize(child));
        if (m_Thread.IsQuitSignaled())
            break;
    }
    // Held until the flag is set, so whoever takes the lock afterwards finds the index complete.
    // WriteCacheInfo locks the same mutex again, so the mutex must allow its owner to relock it.
    MutexAutoLock lock(m_Mutex);
    WriteCacheInfo(false);
    m_Ready.store(true, std::memory_order_release);
}

QueltStr Cache::GetFolderPath(const QueltStr& relative, bool create) const
{
    return GetCacheFolderPath(relative.empty() ? m_Name : JoinPath(m_Name, relative), create);
}

QueltStr Cache::GetEntryName(const QueltStr& url, const Hash128& hash)
{
    // "bundles/ui.pack?v=2" is reduced to "ui.pack". URLs that differ only in folder or query
    // therefore share an entry unless their hashes differ.
    QueltStr text = GetLastPathPart(url);
    const size_t query = text.find('?');
    if (query != QueltStr::npos)
        text.erase(query);
    if (hash.IsValid())
        text += Hash128ToString(hash);
    return GenerateHash(text.data(), text.size());
}

void Cache::AddEntry(const QueltStr& path, int64_t size)
{
    int64_t lastUsed = 0;
    ReadEntryInfo(path, &lastUsed, nullptr);
    // With the delay at 12960000 and the time at 1700000000 the limit is 1687040000: an entry last
    // used one second earlier is deleted, one used at that second stays. A time of 0 means the
    // info file gave none. Such an entry is kept but sorts first, so it is evicted first.
    if (lastUsed > 0 && lastUsed < GetCacheTime() - GetExpirationDelay())
    {
        DeletePathRecursive(path.c_str());
        return;
    }
    // The start-up scan and a download committed meanwhile may both record
    // the same entry.
    MutexAutoLock lock(m_Mutex);
    // Removing the older record first keeps its size from being counted twice.
    EraseRecordLocked(path);
    m_BytesUsed += size;
    m_Entries.emplace(lastUsed, CacheEntry{path, size, lastUsed});
}

void Cache::AddEntryOnce(const QueltStr& path, int64_t size)
{
    int64_t lastUsed = 0;
    ReadEntryInfo(path, &lastUsed, nullptr);
    MutexAutoLock lock(m_Mutex);
    // The index is keyed by time, so finding a path means walking all records. An existing record
    // wins with its size and time unchanged, and unlike AddEntry this never deletes an expired
    // folder.
    for (const auto& item : m_Entries)
        if (item.second.path == path)
            return;
    m_BytesUsed += size;
    m_Entries.emplace(lastUsed, CacheEntry{path, size, lastUsed});
}

void Cache::MarkEntryUsed(const QueltStr& path, int64_t time)
{
    MutexAutoLock lock(m_Mutex);
    for (auto it = m_Entries.begin(); it != m_Entries.end(); ++it)
        if (it->second.path == path)
        {
            // Taken before the erase, which invalidates the iterator. The time is the key, so the
            // record has to be removed and inserted again to move. The byte count stays as it is,
            // and the entry's info file is not written here.
            const int64_t size = it->second.size;
            m_Entries.erase(it);
            m_Entries.emplace(time, CacheEntry{path, size, time});
            return;
        }
}

void Cache::EraseRecordLocked(const QueltStr& path)
{
    // The caller must hold m_Mutex. The walk goes on after a match, so duplicates of a path would
    // all go, each giving back its bytes.
    for (auto it = m_Entries.begin(); it != m_Entries.end();)
    {
        if (it->second.path == path)
        {
            m_BytesUsed -= it->second.size;
            it = m_Entries.erase(it);
        }
        else
            ++it;
    }
}

bool Cache::DeleteEntry(const QueltStr& path)
{
    MutexAutoLock lock(m_Mutex);
    FileSystemEntry entry(path.c_str());
    // Windows refuses to delete a file open elsewhere; unlinking here would
    // not, so a folder in use stays as it would there.
    if (entry.Exists() && (IsFileLocked(path.c_str()) || !DeletePathRecursive(path.c_str())))
        return false;
    // Also reached when the folder was already gone, so a leftover record is dropped and the
    // result is still true.
    EraseRecordLocked(path);
    return true;
}

bool Cache::MakeRoom(int64_t bytes)
{
    MutexAutoLock lock(m_Mutex);
    const int64_t maximum = GetMaximumAvailableDiskSpace();
    if (maximum - m_BytesUsed >= bytes)
        return true;
    // With a maximum of 100, 90 in use and 30 wanted, the oldest entries go until at most 70 are
    // in use. Entries in use are passed over, and what was evicted stays deleted even if the room
    // is not reached.
    for (auto it = m_Entries.begin(); it != m_Entries.end() && maximum - m_BytesUsed < bytes;)
    {
        // Refers into the record, so it must not be used after the erase below.
        const QueltStr& path = it->second.path;
        FileSystemEntry entry(path.c_str());
        if (entry.IsExistingDirectory() && !IsFileLocked(path.c_str()) && DeletePathRecursive(path.c_str()))
        {
            m_BytesUsed -= it->second.size;
            it = m_Entries.erase(it);
        }
        else
            ++it;
    }
    return maximum - m_BytesUsed >= bytes;
}

void Cache::WriteCacheInfo(bool updateExpiration)
{
    // Locked always: a scan may be inserting while the delay is set.
    MutexAutoLock lock(m_Mutex);
    const QueltStr folder = GetFolderPath(QueltStr(), false);
    FileSystemEntry entry(folder.c_str());
    // Writing the info never creates the cache folder. Changing the delay of a cache that is not
    // on disk affects memory only.
    if (!entry.IsExistingDirectory())
        return;
    if (updateExpiration)
        m_ExpirationTime.store(GetCacheTime() + GetExpirationDelay(), std::memory_order_relaxed);
    // The first record of the index is the least recently used one, and an empty index is written
    // as 0.
    const int64_t oldest = m_Entries.empty() ? 0 : m_Entries.begin()->second.lastUsed;
    const QueltStr text = Format("%llu\n%d\n%llu\n", static_cast<unsigned long long>(GetExpirationTime()),
                                 static_cast<int>(kCacheInfoVersion), static_cast<unsigned long long>(oldest));
    WriteInfoFile(JoinPath(folder, "__info"), text);
}

void Cache::SetExpirationDelay(int seconds)
{
    if (seconds > kCacheMaximumExpirationDelay)
    {
        ErrorString(Format("Cache expiration may not be higher then %d", static_cast<int>(kCacheMaximumExpirationDelay))
                        .c_str());
        seconds = kCacheMaximumExpirationDelay;
    }
    // Stored before the write, because WriteCacheInfo works out the new expiration from it. A
    // request for 20000000 seconds ends up as 12960000.
    m_ExpirationDelay.store(seconds, std::memory_order_relaxed);
    WriteCacheInfo(true);
}

bool Cache::CleanCache()
{
    // Done before locking for the same reason as in Close, and so that the scan cannot record
    // folders that are about to be deleted.
    if (!IsReady())
        StopScan();
    MutexAutoLock lock(m_Mutex);
    const bool cleaned = GetCachingManager().CleanNamedCache(m_Name);
    // If the folder was not cleaned, the records stay, so the space still taken remains counted.
    if (cleaned)
    {
        m_BytesUsed = 0;
        m_Entries.clear();
    }
    return cleaned;
}

int64_t Cache::GetSpaceFree() const
{
    const int64_t free = GetMaximumAvailableDiskSpace() - GetSpaceOccupied();
    // The maximum can be lowered below what is already stored: 100 allowed with 120 in use reports
    // 0, not -20.
    return free < 0 ? 0 : free;
}

int64_t Cache::GetSpaceOccupied() const
{
    MutexAutoLock lock(m_Mutex);
    return m_BytesUsed;
}

void Cache::GetEntries(std::vector<CacheEntry>& out) const
{
    // The records are copied under the lock, so the caller can walk them freely, but they may be
    // out of date by then.
    MutexAutoLock lock(m_Mutex);
    out.clear();
    for (const auto& item : m_Entries)
        out.push_back(item.second);
}
