/*
 * Takes bundles through prepare, write, commit and load against a real folder tree, with forked
 * children standing in for other players. The fixture gives a test its own cache root, a settable
 * clock and a freshly scanned "Game" cache, and puts the environment back afterwards. WriteBundle
 * leaves a locked temporary folder, which CommitCacheEntry turns into an entry; the tests then
 * compare the files on disk, the index totals and the log. Children answer through their exit
 * status or a pipe, since a failed expectation in a child does not reach the parent.
 */
#include "Runtime/Core/Utilities/PathUtilities.h"
#include "Runtime/Player/Caching/CacheOutput.h"
#include "Runtime/Player/Caching/CachingManager.h"
#include "Runtime/Storage/FileSystem/FileSystemEntry.h"
#include "Runtime/Storage/FileSystem/TestFolderForTests.h"
#include "Runtime/Storage/Files/File.h"
#include "Runtime/Storage/Files/FileUtilities.h"
#include "Tests/Support/LogCapture.h"

#include <gtest/gtest.h>

#include <atomic>
#include <fcntl.h>
#include <regex>
#include <string>
#include <sys/file.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>

namespace
{
// Starts at a ten-digit time, which the byte counts below rely on. SetUp does not put it back, so
// a time set by one test is still there for the next: a test that checks a stamp sets its own
// first. Atomic, so that a read from another thread is no data race.
std::atomic<int64_t> gOutputTestNow{1700000000};
int64_t OutputTestClock()
{
    return gOutputTestNow.load();
}

bool PathIsThere(const std::string& path)
{
    return access(path.c_str(), F_OK) == 0;
}

// A temporary XDG_CACHE_HOME, the test clock and a ready current cache.
class CacheOutputTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        if (const char* previous = getenv("XDG_CACHE_HOME"))
            m_Previous = previous, m_HadPrevious = true;
        setenv("XDG_CACHE_HOME", (m_Folder / "xdg").c_str(), 1);
        SetCacheClockForTests(&OutputTestClock);
        // The manager is a single object for the whole process, so one made earlier has to go
        // before a new one can start from the folder and clock set above.
        DestroyCachingManager();
        GetCachingManager().OpenCache("Game", INT64_MAX);
        GetCache().WaitForScan();
        ASSERT_TRUE(GetCache().IsReady());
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
    static Cache& GetCache() { return GetCachingManager().GetCurrentCache(); }

    // A write as the converter leaves it: folder, lock held, "__data" filled.
    static bool WriteBundle(const QueltStr& entryName, size_t bytes, QueltStr& folder, File& lock)
    {
        // The lock comes before the data, as a folder below Temp without a held lock may be swept
        // by another start-up. It belongs to the caller's File and ends when that is closed, so
        // the File has to live as long as the write.
        if (!PrepareCacheOutputFolder(entryName, static_cast<int64_t>(bytes), folder) ||
            !LockOutputFolder(folder, lock))
            return false;
        const std::string data(bytes, 'd');
        return WriteBytesToFile(data.data(), data.size(), JoinPath(folder, "__data").c_str());
    }

    TestFolder m_Folder;
    std::string m_Previous;
    bool m_HadPrevious = false;
};
} // namespace

TEST_F(CacheOutputTest, CommitMakesAnIndexedEntryWithItsInfoFile)
{
    const QueltStr name = Cache::GetEntryName("http://host/a.bundle", Hash128(5, 6));
    QueltStr folder;
    File lock;
    ASSERT_TRUE(WriteBundle(name, 1000, folder, lock));
    const std::string temp = GetCacheFolderPath("Temp", false).c_str();
    EXPECT_TRUE(std::regex_match(std::string(folder.c_str()), std::regex(temp + "/[0-9a-f]{32}"))) << folder;
    // A live write survives another start-up's Temp cleaning.
    EXPECT_TRUE(IsFileLocked(folder.c_str()));
    GetCachingManager().CleanTempFolder();
    EXPECT_TRUE(PathIsThere(folder.c_str()));

    // Moved on between write and commit, so that the stamp found in the info file can only come
    // from the commit.
    gOutputTestNow = 1700000123;
    QueltStr error;
    ASSERT_TRUE(CommitCacheEntry(name, folder, lock, "a.bundle", error)) << error;
    EXPECT_EQ(folder, GetCache().GetFolderPath(name, false));
    EXPECT_EQ(TestFolder::ReadText(std::string(folder.c_str()) + "/__info"), "-1\n1700000123\n1\n__data\n");
    EXPECT_FALSE(PathIsThere(std::string(folder.c_str()) + "/__lock"));
    // The info file is 23 bytes: 3 for the -1 line, 11 for the time, 2 for the count and 7 for the
    // name, newlines included. The 1000 are "__data"; the lock file is gone and not counted.
    EXPECT_EQ(GetCache().GetSpaceOccupied(), 23 + 1000);
    EXPECT_TRUE(GetCachingManager().IsVersionCached("http://elsewhere/a.bundle?x=1", Hash128(5, 6)));

    // Caching it again replaces the entry and its record.
    QueltStr again;
    File lockAgain;
    ASSERT_TRUE(WriteBundle(name, 10, again, lockAgain));
    EXPECT_FALSE(PathIsThere(folder.c_str()));
    // Preparing the second write already deleted the old entry with its 1023 bytes. The new one
    // counts from its commit on, as 23 + 10 = 33.
    EXPECT_EQ(GetCache().GetSpaceOccupied(), 0);
    ASSERT_TRUE(CommitCacheEntry(name, again, lockAgain, "a.bundle", error)) << error;
    EXPECT_EQ(GetCache().GetSpaceOccupied(), 23 + 10);
}

// The parent's write is ready but not committed when the child puts the same entry in place. At
// the parent's commit IsCompleteCacheEntry answers true before a move is tried, so the parent's
// folder is deleted and the child's entry is added to the index.
TEST_F(CacheOutputTest, AnotherProcessCommittingFirstLendsItsEntry)
{
    const QueltStr name = Cache::GetEntryName("http://host/b.bundle", Hash128());
    QueltStr folder;
    File lock;
    ASSERT_TRUE(WriteBundle(name, 100, folder, lock));
    const pid_t child = fork();
    if (child == 0)
    {
        QueltStr theirs, error;
        File theirLock;
        const bool ok =
            WriteBundle(name, 50, theirs, theirLock) && CommitCacheEntry(name, theirs, theirLock, "b", error);
        // Ends the child without exit handlers and without going on into the rest of the test and
        // TearDown, which belong to the parent.
        _exit(ok ? 0 : 1);
    }
    int status = -1;
    ASSERT_EQ(waitpid(child, &status, 0), child);
    ASSERT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);

    LogCapture log;
    QueltStr error;
    const QueltStr temp = folder;
    EXPECT_TRUE(CommitCacheEntry(name, folder, lock, "b.bundle", error)) << error;
    const QueltStr entry = GetCache().GetFolderPath(name, false);
    EXPECT_EQ(folder, entry) << "the other process's entry serves";
    EXPECT_FALSE(PathIsThere(temp.c_str())) << "our copy is gone";
    EXPECT_EQ(GetFileSize(JoinPath(entry, "__data").c_str()), 50u);
    EXPECT_FALSE(log.Contains("Unable to move cache folder"));
    std::vector<CacheEntry> entries;
    GetCache().GetEntries(entries);
    // The scan in SetUp ran before the child's commit, so this one record comes from AddEntryOnce.
    ASSERT_EQ(entries.size(), 1u);
    EXPECT_EQ(entries[0].path, entry);
}

// Two players downloading one versioned bundle at once: the winner's entry
// is in place, and in use, before the loser prepares its output. The loser
// writes on, finds the winner's entry at its commit and counts it, without
// a warning.
TEST_F(CacheOutputTest, ThePlayerWhoLosesTheRaceFindsTheWinnersEntryInUse)
{
    const QueltStr name = Cache::GetEntryName("http://host/raced.bundle", Hash128(1, 2));
    int ready[2], done[2];
    ASSERT_EQ(pipe(ready), 0);
    ASSERT_EQ(pipe(done), 0);
    const pid_t winner = fork();
    if (winner == 0)
    {
        close(ready[0]);
        // Without this the child's own copy of the write end would stay open, and its last read
        // would not see the parent's close.
        close(done[1]);
        QueltStr folder, error;
        File lock;
        bool ok = WriteBundle(name, 50, folder, lock) && CommitCacheEntry(name, folder, lock, "raced", error);
        // Loaded: its data stays open while the other player goes on.
        const int fd = ok ? open(JoinPath(folder, "__data").c_str(), O_RDONLY) : -1;
        // A shared lock on the data is enough to make DeleteEntry refuse the entry, which is the
        // state the loser has to meet.
        ok = ok && fd >= 0 && flock(fd, LOCK_SH) == 0;
        const char byte = ok ? 1 : 0;
        // The write stands before ok in the condition, so that a failed winner still reports its 0
        // and the parent does not wait in vain. The read below is placed the same way.
        ok = write(ready[1], &byte, 1) == 1 && ok;
        char end;
        ok = read(done[0], &end, 1) == 0 && ok;
        _exit(ok ? 0 : 1);
    }
    close(ready[1]);
    close(done[0]);
    char byte = 0;
    ASSERT_EQ(read(ready[0], &byte, 1), 1);
    ASSERT_EQ(byte, 1) << "the winner cached the bundle";

    LogCapture log;
    QueltStr folder, error;
    File lock;
    // PrepareCacheOutputFolder cannot delete the winner's entry, but finds it complete and goes on
    // to a temporary folder. An incomplete entry in use would fail this step.
    ASSERT_TRUE(WriteBundle(name, 100, folder, lock));
    EXPECT_TRUE(CommitCacheEntry(name, folder, lock, "raced.bundle", error)) << error;
    // Ends the winner's read with 0 bytes. It has to come before waitpid, or the two processes
    // would wait for each other.
    close(done[1]);
    int status = -1;
    ASSERT_EQ(waitpid(winner, &status, 0), winner);
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
    const QueltStr entry = GetCache().GetFolderPath(name, false);
    EXPECT_EQ(folder, entry);
    EXPECT_EQ(GetFileSize(JoinPath(entry, "__data").c_str()), 50u) << "the winner's entry";
    // The record takes the size of the folder as it lies on disk, the winner's 50 bytes and its
    // info file, and not the 100 bytes the loser wrote.
    EXPECT_EQ(GetCache().GetSpaceOccupied(), int64_t(GetFolderSize(entry)));
    EXPECT_GT(GetCache().GetSpaceOccupied(), 50);
    EXPECT_TRUE(GetCachingManager().IsVersionCached("http://host/raced.bundle", Hash128(1, 2)));
    EXPECT_FALSE(log.Contains("Couldn't remove existing cached file"));
    EXPECT_FALSE(log.Contains("Unable to move cache folder"));
    close(ready[0]);
}

TEST_F(CacheOutputTest, AnIncompleteEntryInTheWayStillFailsTheCommit)
{
    const QueltStr name = Cache::GetEntryName("http://host/b2.bundle", Hash128());
    QueltStr folder;
    File lock;
    ASSERT_TRUE(WriteBundle(name, 100, folder, lock));
    // The folder is made after the write was prepared, as PrepareCacheOutputFolder would have
    // deleted one standing there earlier. Being empty it is no complete entry, so the commit tries
    // the move, gets -1 because the destination exists, and fails.
    const QueltStr entry = GetCache().GetFolderPath(name, false);
    ASSERT_TRUE(CreateDirectoryRecursive(entry.c_str())); // no info, no data
    LogCapture log;
    QueltStr error;
    const QueltStr temp = folder;
    EXPECT_FALSE(CommitCacheEntry(name, folder, lock, "b2.bundle", error));
    EXPECT_EQ(error, "Couldn't move cache data '" + temp + "' into place '" + entry +
                         "' when caching AssetBundle 'b2.bundle'.");
    EXPECT_TRUE(log.Contains("Unable to move cache folder '" + std::string(temp.c_str()) + "' to '" +
                             std::string(entry.c_str()) + "': destination exists"));
    EXPECT_EQ(folder, temp) << "the operation's clean-up deletes it";
    EXPECT_TRUE(DeletePathRecursive(folder.c_str()));
}

// Three children write into folders of their own, then are let go together. The one that moves its
// folder first makes the entry; the others find the place taken, check that the entry is complete
// and delete their copies.
TEST_F(CacheOutputTest, PlayersCommittingOneBundleAtOnceAllEndWithTheEntryAndALaterRunLoadsIt)
{
    const QueltStr name = Cache::GetEntryName("http://host/shared.bundle", Hash128());
    int go[2];
    ASSERT_EQ(pipe(go), 0);
    std::vector<pid_t> children;
    for (int i = 0; i < 3; ++i)
    {
        const pid_t child = fork();
        if (child == 0)
        {
            // The start signal is the end of file that comes when the last write end is closed, so
            // a child must not keep its inherited copy.
            close(go[1]);
            QueltStr folder, error;
            File lock;
            bool ok = WriteBundle(name, 1000, folder, lock);
            char byte;
            ok = read(go[0], &byte, 1) == 0 && ok; // all start committing together
            ok = ok && CommitCacheEntry(name, folder, lock, "shared", error);
            if (!ok)
                fprintf(stderr, "player %d: %s\n", i, error.c_str());
            ok = ok && GetFileSize(JoinPath(folder, "__data").c_str()) == 1000;
            _exit(ok ? 0 : 1);
        }
        children.push_back(child);
    }
    close(go[0]);
    std::this_thread::sleep_for(std::chrono::milliseconds(200));
    close(go[1]);
    for (pid_t child : children)
    {
        int status = -1;
        ASSERT_EQ(waitpid(child, &status, 0), child);
        EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << "every player has the bundle";
    }
    // The next run scans the folder and takes the entry.
    DestroyCachingManager();
    GetCachingManager().OpenCache("Game", INT64_MAX);
    GetCache().WaitForScan();
    // The callback answers 0 whatever the size, so that the load itself succeeds; the size check
    // is carried out through this flag.
    bool opened = false;
    EXPECT_TRUE(LoadCacheEntry(name,
                               [&](const QueltStr& path)
                               {
                                   opened = GetFileSize(path.c_str()) == 1000;
                                   return 0;
                               }));
    EXPECT_TRUE(opened);
    QueltStrSet temps;
    EnumerateDirectoryToSet(GetCacheFolderPath("Temp", false).c_str(), kSkipNothing, temps);
    EXPECT_TRUE(temps.empty()) << "no copy is left behind";
}

// The cache in a folder others can reach: nothing of it is written through
// a link planted at one of its names, nor into a folder that is not ours.
TEST_F(CacheOutputTest, InfoFilesNeverWriteThroughALinkAtTheirName)
{
    const QueltStr name = Cache::GetEntryName("http://host/l.bundle", Hash128());
    QueltStr folder, error;
    File lock;
    ASSERT_TRUE(WriteBundle(name, 10, folder, lock));
    ASSERT_TRUE(CommitCacheEntry(name, folder, lock, "l", error));
    const std::string victim = m_Folder / "victim";
    TestFolder::WriteText(victim, "keep me");
    const std::string cacheFolder = GetCache().GetFolderPath(QueltStr(), false).c_str();
    for (const std::string& info : {std::string(folder.c_str()) + "/__info", cacheFolder + "/__info"})
    {
        unlink(info.c_str());
        ASSERT_EQ(symlink(victim.c_str(), info.c_str()), 0);
        LogCapture log;
        // Both writers run in both rounds. The first round's link still stands in the second, so
        // the log check names the path of its own round.
        GetCache().WriteCacheInfo(true);
        WriteEntryInfo(folder, QueltStrArray(1, "__data"), 1700000000);
        EXPECT_EQ(TestFolder::ReadText(victim), "keep me") << info;
        EXPECT_TRUE(log.Contains("Couldn't write cache info file '" + info + "'")) << info;
    }
}

TEST_F(CacheOutputTest, ACacheFolderThatIsALinkOrAnotherUsersIsRefused)
{
    const std::string xdg = m_Folder / "xdg";
    const std::string elsewhere = m_Folder / "elsewhere";
    ASSERT_EQ(mkdir(elsewhere.c_str(), 0700), 0);
    // The manager goes before the folder under it is replaced. A real "Quelt" folder has to be
    // removed as well, since a link cannot be made over an existing name.
    DestroyCachingManager();
    // The "Quelt" folder a link to another folder.
    ASSERT_EQ(system(("mkdir -p '" + xdg + "' && rm -rf '" + xdg + "/Quelt'").c_str()), 0);
    ASSERT_EQ(symlink(elsewhere.c_str(), (xdg + "/Quelt").c_str()), 0);
    {
        LogCapture log;
        EXPECT_EQ(GetCacheFolderPath("Game", true), "");
        EXPECT_TRUE(log.Contains("is not used: a link stands in place of a folder on its path"));
        EXPECT_EQ(system(("test -z \"$(ls -A '" + elsewhere + "')\"").c_str()), 0) << "nothing written there";
    }
    unlink((xdg + "/Quelt").c_str());
    // The cache folder, or a folder above it, another user's.
    const std::string root = std::string(GetCacheRootFolder().c_str());
    ASSERT_TRUE(CreateDirectoryRecursive(root.c_str()));
    // The root itself and, in the second round, a folder three levels above it: one foreign owner
    // on the path is enough for a refusal.
    for (const std::string& foreign : {root, xdg})
    {
        // Giving a folder to another user takes root rights, so the test has to run with them.
        ASSERT_EQ(chown(foreign.c_str(), 4242, 4242), 0);
        if (foreign == xdg)
        {
            ASSERT_EQ(chmod(foreign.c_str(), 01777), 0); // a shared sticky folder
        }
        LogCapture log;
        EXPECT_EQ(GetCacheFolderPath("Game", true), "") << foreign;
        EXPECT_TRUE(log.Contains("belongs to another user")) << foreign;
        // Given back at once, so that the next round is refused for its own folder alone.
        ASSERT_EQ(chown(foreign.c_str(), getuid(), getgid()), 0);
    }
    EXPECT_NE(GetCacheFolderPath("Game", true), "") << "our own folders serve again";
}

TEST_F(CacheOutputTest, AnOldEntryLockedElsewhereIsKeptAndTheBundleGoesToMemory)
{
    const QueltStr name = Cache::GetEntryName("http://host/c.bundle", Hash128());
    // An old entry without its info file, in use elsewhere.
    const QueltStr folder = GetCache().GetFolderPath(name, false);
    ASSERT_TRUE(CreateDirectoryRecursive(folder.c_str()));
    ASSERT_TRUE(WriteBytesToFile("old", 3, JoinPath(folder, "__data").c_str()));
    const int fd = open(JoinPath(folder, "__data").c_str(), O_RDONLY);
    ASSERT_GE(fd, 0);
    // An flock belongs to the open file description, so this lock stands against the cache's own
    // attempt although both are in one process.
    ASSERT_EQ(flock(fd, LOCK_SH), 0);
    LogCapture log;
    QueltStr second;
    // Without an info file the entry is not complete, so unlike a winner's entry in use it cannot
    // serve in place of the new write, and the prepare step fails.
    EXPECT_FALSE(PrepareCacheOutputFolder(name, 10, second));
    EXPECT_TRUE(log.Contains("Couldn't remove existing cached file '" + std::string(folder.c_str()) + "'."));
    EXPECT_TRUE(PathIsThere(std::string(folder.c_str()) + "/__data"));
    close(fd);
}

TEST_F(CacheOutputTest, NoRoomSendsTheBundleToMemory)
{
    GetCache().SetMaximumAvailableDiskSpace(100);
    LogCapture log;
    QueltStr folder;
    // 101 bytes are more than the whole limit of 100, so evicting entries could not help. The
    // folder name stays unset.
    EXPECT_FALSE(PrepareCacheOutputFolder(Cache::GetEntryName("d", Hash128()), 101, folder));
    EXPECT_TRUE(log.Contains("Not enough space in cache to write file."));
    EXPECT_TRUE(folder.empty());
    EXPECT_FALSE(PrepareCacheOutputFolder("", 1, folder));
}

TEST_F(CacheOutputTest, LoadingAnEntryStampsItOrDeletesItWhenItDoesNotOpen)
{
    const QueltStr name = Cache::GetEntryName("http://host/e.bundle", Hash128());
    QueltStr folder, error;
    File lock;
    ASSERT_TRUE(WriteBundle(name, 10, folder, lock));
    ASSERT_TRUE(CommitCacheEntry(name, folder, lock, "e", error));
    gOutputTestNow = 1700000500;
    QueltStr opened;
    EXPECT_TRUE(LoadCacheEntry(name,
                               [&](const QueltStr& path)
                               {
                                   opened = path;
                                   return 0;
                               }));
    EXPECT_EQ(opened, JoinPath(folder, "__data"));
    EXPECT_EQ(TestFolder::ReadText(std::string(folder.c_str()) + "/__info"), "-1\n1700000500\n1\n__data\n");
    std::vector<CacheEntry> entries;
    GetCache().GetEntries(entries);
    ASSERT_EQ(entries.size(), 1u);
    EXPECT_EQ(entries[0].lastUsed, 1700000500);

    // A container that does not open (or fails its CRC): entry and record go.
    EXPECT_FALSE(LoadCacheEntry(name, [](const QueltStr&) { return -1; }));
    EXPECT_FALSE(PathIsThere(folder.c_str()));
    EXPECT_EQ(GetCache().GetSpaceOccupied(), 0);
    // A broken info file: the same, without opening.
    ASSERT_TRUE(CreateDirectoryRecursive(folder.c_str()));
    TestFolder::WriteText(std::string(folder.c_str()) + "/__info", "garbage");
    bool called = false;
    EXPECT_FALSE(LoadCacheEntry(name,
                                [&](const QueltStr&)
                                {
                                    called = true;
                                    return 0;
                                }));
    EXPECT_FALSE(called);
    EXPECT_FALSE(PathIsThere(folder.c_str()));
}

TEST_F(CacheOutputTest, MemoryOutputFoldersAreNamedAfterTheFirstNode)
{
    GetFileSystem()->MountMemoryFileSystem();
    const QueltStr unnamed = MakeUniqueOutputFolder("mem:/", "");
    EXPECT_TRUE(std::regex_match(std::string(unnamed.c_str()), std::regex("mem:/QueltAssetBundle[0-9A-Fa-f]{32}")))
        << unnamed;
    const QueltStr named = MakeUniqueOutputFolder("mem:/", "CAB-1234");
    EXPECT_TRUE(std::regex_match(std::string(named.c_str()), std::regex("mem:/CAB-1234[0-9A-Fa-f]{32}"))) << named;
    EXPECT_TRUE(FileSystemEntry(named.c_str()).IsExistingDirectory());
    // These folders lie outside the fixture's temporary folder, so the test removes them itself.
    DeletePathRecursive(unnamed.c_str());
    DeletePathRecursive(named.c_str());
}
