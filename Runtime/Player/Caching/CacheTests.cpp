/*
 * Exercises the cache index, its info files and the caching manager against a folder tree laid out
 * by hand, so that old and broken states can be set up directly. MakeFolder and MakeEntry fill the
 * disk, a Cache or the manager then reads it, and the tests compare what is left on disk with the
 * index's names and totals. Time comes from a settable clock, and LockingChild plays a second
 * process that holds a file. The scan runs beside the test, hence WaitReady before an index is
 * read.
 */
#include "Runtime/Core/Utilities/PathUtilities.h"
#include "Runtime/Player/Caching/Cache.h"
#include "Runtime/Player/Caching/CachingManager.h"
#include "Runtime/Storage/FileSystem/TestFolderForTests.h"
#include "Runtime/Storage/Files/FileUtilities.h"
#include "Tests/Support/LogCapture.h"

#include <gtest/gtest.h>

#include <atomic>
#include <cstdio>
#include <fcntl.h>
#include <signal.h>
#include <string>
#include <sys/file.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>
#include <vector>

namespace
{
std::atomic<int64_t> gCacheTestNow{1700000000};
int64_t CacheTestClock()
{
    return gCacheTestNow.load();
}

const int64_t kCacheTestDay = 24 * 60 * 60;

// A process that holds a file open with an exclusive lock until it is told
// to go: another writer as the cache sees it.
class LockingChild
{
public:
    // Returns after the child has reported on its lock, so a true Locked() means that the lock is
    // held from here until the destructor. If the pipes cannot be made, m_Pid stays -1 and the
    // destructor has nothing to end.
    explicit LockingChild(const std::string& path)
    {
        int ready[2], release[2];
        if (pipe(ready) != 0 || pipe(release) != 0)
            return;
        m_Pid = fork();
        if (m_Pid == 0)
        {
            // Only the parent's end may keep the release pipe open.
            close(release[1]);
            close(ready[0]);
            const int fd = open(path.c_str(), O_RDWR | O_CREAT, 0644);
            const char ok = (fd >= 0 && flock(fd, LOCK_EX) == 0) ? 1 : 0;
            if (write(ready[1], &ok, 1) != 1)
                _exit(1);
            char go;
            // No byte is ever sent: read returns 0 when the parent closes the release pipe or
            // dies, so no child is left behind.
            if (read(release[0], &go, 1) < 0)
                _exit(1);
            _exit(0);
        }
        close(ready[1]);
        close(release[0]);
        m_Release = release[1];
        char ok = 0;
        m_Locked = read(ready[0], &ok, 1) == 1 && ok == 1;
        close(ready[0]);
    }
    ~LockingChild()
    {
        if (m_Pid > 0)
        {
            // Closing the pipe lets the child end, so it has to come before the wait. The lock
            // goes with the child's exit: once waitpid returns, the file is free and a test can
            // rely on that.
            close(m_Release);
            waitpid(m_Pid, nullptr, 0);
        }
    }
    bool Locked() const { return m_Locked; }

private:
    pid_t m_Pid = -1;
    int m_Release = -1;
    bool m_Locked = false;
};

// A temporary XDG_CACHE_HOME and the test clock.
class CacheTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        const char* previous = getenv("XDG_CACHE_HOME");
        m_HadPrevious = previous != nullptr;
        if (previous)
            m_Previous = previous;
        setenv("XDG_CACHE_HOME", (m_Folder / "xdg").c_str(), 1);
        gCacheTestNow = 1700000000;
        SetCacheClockForTests(&CacheTestClock);
        m_Root = m_Folder / "xdg/Quelt/KorvoView/Cache";
    }
    void TearDown() override
    {
        DestroyCachingManager();
        SetCacheClockForTests(nullptr);
        if (m_HadPrevious)
            setenv("XDG_CACHE_HOME", m_Previous.c_str(), 1);
        else
            unsetenv("XDG_CACHE_HOME");
    }

    std::string Path(const std::string& relative) const { return m_Root + "/" + relative; }
    void MakeFolder(const std::string& relative) const
    {
        ASSERT_TRUE(CreateDirectoryRecursive(Path(relative).c_str())) << relative;
    }
    // Written past the cache, so an index learns of the entry by a scan or by AddEntry. With a
    // ten-digit time the info file is 3 + 11 + 2 + 7 = 23 bytes, so an entry counts dataBytes +
    // 23, which is 123 for 100 bytes of data.
    void MakeEntry(const std::string& relative, int64_t lastUsed, size_t dataBytes) const
    {
        MakeFolder(relative);
        TestFolder::WriteText(Path(relative + "/__data"), std::string(dataBytes, 'x'));
        TestFolder::WriteText(Path(relative + "/__info"), "-1\n" + std::to_string(lastUsed) + "\n1\n__data\n");
    }
    static void WaitReady(const Cache& cache)
    {
        while (!cache.IsReady())
            std::this_thread::yield();
    }
    // Keeps the order of the index, which the tests compare too: least recently used first.
    static std::vector<std::string> EntryNames(const Cache& cache)
    {
        std::vector<CacheEntry> entries;
        cache.GetEntries(entries);
        std::vector<std::string> names;
        for (const CacheEntry& entry : entries)
            names.push_back(GetLastPathPart(entry.path).c_str());
        return names;
    }

    TestFolder m_Folder;
    std::string m_Root;
    std::string m_Previous;
    bool m_HadPrevious = false;
};

bool IsOnDisk(const std::string& path)
{
    return access(path.c_str(), F_OK) == 0;
}
} // namespace

TEST_F(CacheTest, RootFollowsXdgCacheHomeAndPrefersAnExistingSpelling)
{
    // Three states in turn: with neither folder there the name without a space is the answer, with
    // only "Korvo View" there that one is, and with both the first wins again.
    EXPECT_EQ(GetCacheRootFolder(), m_Root.c_str());
    ASSERT_TRUE(CreateDirectoryRecursive((m_Folder / "xdg/Quelt/Korvo View/Cache").c_str()));
    EXPECT_EQ(GetCacheRootFolder(), (m_Folder / "xdg/Quelt/Korvo View/Cache").c_str());
    ASSERT_TRUE(CreateDirectoryRecursive(m_Root.c_str()));
    EXPECT_EQ(GetCacheRootFolder(), m_Root.c_str());
}

TEST_F(CacheTest, InfoFilesHoldTheirExactBytesAndTimesPast2038)
{
    MakeFolder("Game/entry");
    QueltStrArray files;
    files.push_back("__data");
    // Above 2147483647, the largest signed 32-bit value, so a time cut to 32 bits on the way would
    // show.
    const int64_t after2038 = 4102444800; // 2100-01-01
    EXPECT_EQ(WriteEntryInfo(Path("Game/entry").c_str(), files, after2038), 23);
    EXPECT_EQ(TestFolder::ReadText(Path("Game/entry/__info")), "-1\n4102444800\n1\n__data\n");
    int64_t lastUsed = 0;
    QueltStrArray read;
    EXPECT_TRUE(ReadEntryInfo(Path("Game/entry").c_str(), &lastUsed, &read));
    EXPECT_EQ(lastUsed, after2038);
    ASSERT_EQ(read.size(), 1u);
    EXPECT_EQ(read[0], "__data");

    gCacheTestNow = after2038;
    Cache cache;
    cache.Open("Game", true);
    WaitReady(cache);
    EXPECT_EQ(TestFolder::ReadText(Path("Game/__info")),
              std::to_string(after2038 + kCacheMaximumExpirationDelay) + "\n1\n4102444800\n");
    int64_t expiration = 0;
    EXPECT_TRUE(ReadCacheInfo(Path("Game").c_str(), expiration));
    EXPECT_EQ(expiration, after2038 + kCacheMaximumExpirationDelay);
}

TEST_F(CacheTest, EntryInfoReaderRejectsBadFilesWithoutSizingPastItsLines)
{
    // withList is the expected result when the names are asked for, withoutList when both outputs
    // are null. They differ where the count line reads but fewer names follow than it says.
    struct Case
    {
        const char* text;
        bool withList, withoutList;
        int64_t time; // stored time, 0 when none
        size_t names;
    };
    // A count of 3 with two names fails with the list and passes without it. A count of
    // 2147483647, or one too long for 64 bits, must not be used to size the list. A count of -4
    // reads as no names. A first line other than -1 ends the reading before the time, which stays
    // 0; without a count line the 5 has already been stored although the result is false.
    const Case cases[] = {
        {"-1\n5\n1\n__data\n", true, true, 5, 1},
        {"-1\n5\n1\n__data\nextra\n", true, true, 5, 1},
        {"\n\n-1\n\n5\n1\n\n__data", true, true, 5, 1},
        {"-1\n5\n3\na\nb\n", false, true, 5, 2},
        {"-1\n5\n2147483647\n__data\n", false, true, 5, 1},
        {"-1\n5\n99999999999999999999\n__data\n", false, true, 5, 1},
        {"-1\n5\n-4\n__data\n", true, true, 5, 0},
        {"-1\n5\n1\n", false, true, 5, 0},
        {"-1\n5\n", false, false, 5, 0},
        {"1\n5\n1\n__data\n", false, false, 0, 0},
        {"-1\n", false, false, 0, 0},
        {"", false, false, 0, 0},
        {"\xff\xfe garbage\n\x01", false, false, 0, 0},
    };
    MakeFolder("e");
    for (const Case& c : cases)
    {
        TestFolder::WriteText(Path("e/__info"), c.text);
        int64_t time = 0;
        QueltStrArray files;
        EXPECT_EQ(ReadEntryInfo(Path("e").c_str(), &time, &files), c.withList) << c.text;
        EXPECT_EQ(time, c.time) << c.text;
        EXPECT_LE(files.size(), 4u) << c.text;
        if (c.withList)
        {
            EXPECT_EQ(files.size(), c.names) << c.text;
        }
        EXPECT_EQ(ReadEntryInfo(Path("e").c_str(), nullptr, nullptr), c.withoutList) << c.text;
    }
    // A folder or a FIFO where the file belongs reads as absent.
    ASSERT_EQ(unlink(Path("e/__info").c_str()), 0);
    // Opening a FIFO for reading normally waits for a writer, so a reader that opened it like a
    // plain file would hang the test instead of failing it.
    ASSERT_EQ(mkfifo(Path("e/__info").c_str(), 0644), 0);
    EXPECT_FALSE(ReadEntryInfo(Path("e").c_str(), nullptr, nullptr));
    EXPECT_FALSE(ReadEntryInfo(Path("missing").c_str(), nullptr, nullptr));
}

TEST_F(CacheTest, CacheInfoReaderKeepsTheFirstLineEvenWhenTheRestIsBroken)
{
    struct Case
    {
        const char* text;
        bool result;
        int64_t expiration;
    };
    // The 100 comes through even when the lines after it are wrong or cut short, so an expired
    // cache with a damaged info file can still be recognised. A single line is accepted; an empty
    // file leaves the caller's value, 7, alone.
    const Case cases[] = {
        {"100\n1\n0\n", true, 100},
        {"100\n", true, 100},
        {"100\n0\n0\n", false, 100},
        {"100\n1\n", false, 100},
        {"4102444800\n1\n0\n", true, 4102444800},
        {"", false, 7},
    };
    MakeFolder("c");
    for (const Case& c : cases)
    {
        TestFolder::WriteText(Path("c/__info"), c.text);
        int64_t expiration = 7;
        EXPECT_EQ(ReadCacheInfo(Path("c").c_str(), expiration), c.result) << c.text;
        EXPECT_EQ(expiration, c.expiration) << c.text;
    }
}

TEST_F(CacheTest, ScanDeletesEntriesUnusedFor151DaysAndKeeps149)
{
    const int64_t now = gCacheTestNow;
    // The longest delay is 12960000 seconds, or 150 days of 86400, so the two entries lie one day
    // on either side of it.
    MakeEntry("Game/old", now - 151 * kCacheTestDay, 100);
    MakeEntry("Game/recent", now - 149 * kCacheTestDay, 10);
    MakeFolder("Game/noinfo");
    TestFolder::WriteText(Path("Game/noinfo/__data"), std::string(7, 'y'));
    Cache cache;
    cache.Open("Game", true);
    WaitReady(cache);
    EXPECT_FALSE(IsOnDisk(Path("Game/old")));
    EXPECT_TRUE(IsOnDisk(Path("Game/recent")));
    // Without info: time 0, never expires, first in line.
    EXPECT_EQ(EntryNames(cache), (std::vector<std::string>{"noinfo", "recent"}));
    EXPECT_EQ(cache.GetSpaceOccupied(), 7 + 10 + 23);
}

TEST_F(CacheTest, MakeRoomPassesOverAnEntryAnotherProcessHasOpen)
{
    const int64_t now = gCacheTestNow;
    MakeEntry("Game/a", now - 3, 100);
    MakeEntry("Game/b", now - 2, 100);
    MakeEntry("Game/c", now - 1, 100);
    Cache cache;
    cache.Open("Game", true);
    WaitReady(cache);
    ASSERT_EQ(cache.GetSpaceOccupied(), 3 * 123);
    LockingChild child(Path("Game/a/__data"));
    ASSERT_TRUE(child.Locked());
    cache.SetMaximumAvailableDiskSpace(300);
    EXPECT_EQ(cache.GetSpaceFree(), 0);
    // Room for 50 under a limit of 300 means at most 250 in use, and 369 are. The oldest entry, a,
    // is locked and passed over; deleting b leaves 246, so c can stay.
    EXPECT_TRUE(cache.MakeRoom(50));
    EXPECT_TRUE(IsOnDisk(Path("Game/a")));
    EXPECT_FALSE(IsOnDisk(Path("Game/b")));
    EXPECT_TRUE(IsOnDisk(Path("Game/c")));
    EXPECT_EQ(EntryNames(cache), (std::vector<std::string>{"a", "c"}));
    // Only the locked entry left to give: not enough.
    EXPECT_FALSE(cache.MakeRoom(300));
    EXPECT_TRUE(IsOnDisk(Path("Game/a")));
    // c was given up before the call failed: a false answer does not mean that nothing was
    // deleted.
    EXPECT_EQ(EntryNames(cache), (std::vector<std::string>{"a"}));
}

TEST_F(CacheTest, DeletingAnEntryDropsItsRecord)
{
    MakeEntry("Game/a", gCacheTestNow - 1, 100);
    MakeEntry("Game/b", gCacheTestNow, 100);
    Cache cache;
    cache.Open("Game", true);
    WaitReady(cache);
    EXPECT_TRUE(cache.DeleteEntry(Path("Game/a").c_str()));
    EXPECT_FALSE(IsOnDisk(Path("Game/a")));
    EXPECT_EQ(cache.GetSpaceOccupied(), 123);
    // A new entry under the old name is not evicted for the stale record.
    MakeEntry("Game/a", gCacheTestNow, 5);
    cache.AddEntry(Path("Game/a").c_str(), 30);
    cache.SetMaximumAvailableDiskSpace(200);
    // The index counts the 30 bytes it was told for a, so 153 of 200 are used and 47 free.
    // Deleting b alone leaves 170 free. A record still carrying a's old time, one second before
    // b's, would have put the new a first in line.
    EXPECT_TRUE(cache.MakeRoom(100));
    EXPECT_TRUE(IsOnDisk(Path("Game/a")));
    EXPECT_FALSE(IsOnDisk(Path("Game/b")));
}

TEST_F(CacheTest, EntryNamesAreTheSha1OfTheLastUrlPartAndTheHashText)
{
    Hash128 hash;
    // Bytes 0x00, 0x11 and so on up to 0xff, as 15 * 17 = 255, so all sixteen hexadecimal digits
    // occur in the text.
    for (int i = 0; i < 16; ++i)
        hash.bytes[i] = static_cast<uint8_t>(i * 17);
    const std::string hashText = Hash128ToString(hash).c_str();
    struct Case
    {
        const char* url;
        bool withHash;
        std::string digestInput;
    };
    // Host and folders do not matter, and the query is cut at the first question mark. The last
    // two rows pass an empty hash, which adds no text; a URL ending in a slash then leaves nothing
    // at all to digest.
    const Case cases[] = {
        {"http://example.com/bundles/level.bundle?v=3", true, "level.bundle" + hashText},
        {"http://other.org/x/y/level.bundle", true, "level.bundle" + hashText},
        {"level.bundle?a?b", false, "level.bundle"},
        {"http://example.com/dir/", false, ""},
    };
    for (const Case& c : cases)
    {
        const std::string command = "printf '%s' '" + c.digestInput + "' | sha1sum";
        FILE* pipe = popen(command.c_str(), "r");
        ASSERT_NE(pipe, nullptr);
        // One byte more than the 40 digits and zeroed, so the text stays terminated. The file name
        // that sha1sum prints after the digits is not read.
        char digest[41] = {};
        ASSERT_EQ(fread(digest, 1, 40, pipe), 40u);
        pclose(pipe);
        EXPECT_EQ(Cache::GetEntryName(c.url, c.withHash ? hash : Hash128()), digest) << c.url;
    }
}

TEST_F(CacheTest, ExpirationDelayIsCappedAndRefreshesTheInfoFile)
{
    MakeFolder("Game");
    Cache cache;
    cache.Open("Game", false);
    LogCapture log;
    cache.SetExpirationDelay(20000000);
    EXPECT_EQ(log.Count(), 1u);
    EXPECT_TRUE(log.Contains("Cache expiration may not be higher then 12960000"));
    EXPECT_EQ(cache.GetExpirationDelay(), 12960000);
    // Setting the delay writes the info file at once: 1700000000 + 12960000 = 1712960000 as the
    // first line, and 0 as the last while no entry is indexed.
    EXPECT_EQ(TestFolder::ReadText(Path("Game/__info")), std::to_string(gCacheTestNow + 12960000) + "\n1\n0\n");
    cache.SetExpirationDelay(-5);
    EXPECT_EQ(cache.GetExpirationDelay(), -5);
}

TEST_F(CacheTest, SettingTheDelayDuringAScanIsSafe)
{
    for (int i = 0; i < 200; ++i)
        MakeEntry("Game/e" + std::to_string(1000 + i), gCacheTestNow - i, 10);
    Cache cache;
    cache.Open("Game", true);
    // Changes the delay while the scan runs, by a few seconds below the maximum, so that no entry
    // expires: the oldest is 199 seconds old. The bound on i ends the loop if the scan does not.
    for (int i = 0; !cache.IsReady() && i < 100000; ++i)
        cache.SetExpirationDelay(kCacheMaximumExpirationDelay - i % 7);
    WaitReady(cache);
    EXPECT_EQ(EntryNames(cache).size(), 200u);
    EXPECT_EQ(cache.GetSpaceOccupied(), 200 * 33);
    // A known value is set last, as the loop may stop at any of its seven.
    cache.SetExpirationDelay(kCacheMaximumExpirationDelay);
    EXPECT_EQ(TestFolder::ReadText(Path("Game/__info")), std::to_string(gCacheTestNow + kCacheMaximumExpirationDelay) +
                                                             "\n1\n" + std::to_string(gCacheTestNow - 199) + "\n");
}

TEST_F(CacheTest, CleanCacheRefusesWhileAFileIsHeldOpen)
{
    MakeEntry("Game/a", gCacheTestNow, 10);
    DestroyCachingManager();
    CachingManager& manager = GetCachingManager();
    manager.OpenCache("Game", INT64_MAX);
    Cache& cache = manager.GetCurrentCache();
    WaitReady(cache);
    {
        // The inner block ends the child, and with it the lock, before the second CleanCache.
        LockingChild child(Path("Game/a/__data"));
        ASSERT_TRUE(child.Locked());
        EXPECT_FALSE(cache.CleanCache());
        EXPECT_TRUE(IsOnDisk(Path("Game/a/__data")));
        EXPECT_EQ(EntryNames(cache).size(), 1u);
    }
    EXPECT_TRUE(cache.CleanCache());
    EXPECT_FALSE(IsOnDisk(Path("Game")));
    EXPECT_EQ(cache.GetSpaceOccupied(), 0);
}

TEST_F(CacheTest, CleanNamedCacheTakesOnlyOneFolderName)
{
    MakeFolder("Game");
    MakeFolder("Other");
    ASSERT_TRUE(CreateDirectoryRecursive((m_Folder / "outside").c_str()));
    CachingManager& manager = GetCachingManager();
    // The root lies four folders below m_Folder, so "../../../../outside" would name the folder
    // made above, and "Game/.." would come back to the root itself. None of these is one plain
    // folder name.
    for (const char* name : {"..", ".", "../../../../outside", "Game/..", "/tmp", "a\\b"})
        EXPECT_FALSE(manager.CleanNamedCache(name)) << name;
    EXPECT_TRUE(IsOnDisk(m_Folder / "outside"));
    EXPECT_TRUE(IsOnDisk(Path("Game")));
    EXPECT_TRUE(manager.CleanNamedCache("Game"));
    EXPECT_FALSE(IsOnDisk(Path("Game")));
    EXPECT_TRUE(IsOnDisk(Path("Other")));
    // The empty name is the whole root.
    EXPECT_TRUE(manager.CleanNamedCache(""));
    EXPECT_FALSE(IsOnDisk(m_Root));
    EXPECT_TRUE(IsOnDisk(m_Folder / "xdg/Quelt"));
}

TEST_F(CacheTest, StartUpSweepsExpiredCachesAndEndedWrites)
{
    MakeFolder("Expired");
    TestFolder::WriteText(Path("Expired/__info"), std::to_string(gCacheTestNow - 1) + "\ngarbage\n");
    MakeFolder("NoInfo");
    MakeFolder("temp");
    TestFolder::WriteText(Path("temp/__info"), std::to_string(gCacheTestNow - 1) + "\n1\n0\n");
    MakeFolder("Temp/live");
    MakeFolder("Temp/dead");
    MakeFolder("Temp/nolock");
    TestFolder::WriteText(Path("Temp/dead/__lock"), "");
    TestFolder::WriteText(Path("Temp/nolock/__data"), "x");
    // Were "Temp" taken for a cache, this would make it expired.
    TestFolder::WriteText(Path("Temp/__info"), std::to_string(gCacheTestNow - 1) + "\n1\n0\n");
    // The lock has to be held before the manager is made, as the sweep runs then and tells a live
    // write from an ended one by its lock. "dead" has the file but nobody holding it.
    LockingChild writer(Path("Temp/live/__lock"));
    ASSERT_TRUE(writer.Locked());
    GetCachingManager();
    EXPECT_FALSE(IsOnDisk(Path("Expired")));
    EXPECT_TRUE(IsOnDisk(Path("NoInfo")));
    // Only "Temp" in that spelling is no cache.
    EXPECT_FALSE(IsOnDisk(Path("temp")));
    EXPECT_TRUE(IsOnDisk(Path("Temp/live")));
    EXPECT_FALSE(IsOnDisk(Path("Temp/dead")));
    EXPECT_FALSE(IsOnDisk(Path("Temp/nolock")));
}

TEST_F(CacheTest, IndexQueryKeepsItsListUntilCleanNamedCache)
{
    MakeEntry("A/e", gCacheTestNow, 10);
    CachingManager& manager = GetCachingManager();
    std::vector<CacheIndex> first = manager.GetCacheIndices();
    MakeFolder("B");
    std::vector<CacheIndex> second = manager.GetCacheIndices();
    ASSERT_EQ(first.size(), second.size());
    for (size_t i = 0; i < first.size(); ++i)
        EXPECT_EQ(first[i].name, second[i].name);
    // Drops the remembered list as well, so the third query looks at the disk again and finds B,
    // which the second did not show.
    EXPECT_TRUE(manager.CleanNamedCache("A"));
    std::vector<CacheIndex> third = manager.GetCacheIndices();
    bool sawB = false, sawA = false;
    for (const CacheIndex& index : third)
    {
        sawB |= index.name == "B";
        sawA |= index.name == "A";
    }
    EXPECT_TRUE(sawB);
    EXPECT_FALSE(sawA);
}

TEST_F(CacheTest, VersionQueriesReadTheEntryInfoOnly)
{
    CachingManager& manager = GetCachingManager();
    Cache& cache = manager.GetCurrentCache();
    WaitReady(cache);
    const QueltStr name = Cache::GetEntryName("http://x/b.bundle", Hash128(1, 2));
    const std::string entry = cache.GetFolderPath(name, true).c_str();
    // There is an info file but not the "__data" it lists: a version query goes by the info alone.
    // IsCompleteCacheEntry is stricter and would refuse this entry.
    TestFolder::WriteText(entry + "/__info", "-1\n5\n1\n__data\n");
    EXPECT_TRUE(manager.IsVersionCached("http://x/b.bundle", Hash128(1, 2)));
    EXPECT_FALSE(manager.IsVersionCached("http://x/b.bundle", Hash128(1, 3)));
    EXPECT_TRUE(manager.MarkAsUsed("http://x/b.bundle", Hash128(1, 2)));
    EXPECT_EQ(TestFolder::ReadText(entry + "/__info"), "-1\n" + std::to_string(gCacheTestNow.load()) + "\n1\n__data\n");
    // Two names are announced and one is given, so the list does not read and the entry counts as
    // not cached; MarkAsUsed answers false too.
    TestFolder::WriteText(entry + "/__info", "-1\n5\n2\n__data\n");
    EXPECT_FALSE(manager.IsVersionCached("http://x/b.bundle", Hash128(1, 2)));
    EXPECT_FALSE(manager.MarkAsUsed("http://x/b.bundle", Hash128(1, 2)));
}

TEST_F(CacheTest, ManagerIsMadeOnceWhenJobThreadsAskFirst)
{
    std::vector<std::thread> threads;
    // Sized before the threads start, so no element moves, and a thread writes just its own. The
    // joins come before the reads, so no lock is needed.
    std::vector<CachingManager*> seen(8, nullptr);
    for (size_t i = 0; i < seen.size(); ++i)
        threads.emplace_back([&seen, i] { seen[i] = &GetCachingManager(); });
    for (std::thread& thread : threads)
        thread.join();
    for (CachingManager* manager : seen)
        EXPECT_EQ(manager, seen[0]);
    EXPECT_TRUE(seen[0]->GetEnabled());
    EXPECT_TRUE(seen[0]->GetCompressionEnabled());
}
