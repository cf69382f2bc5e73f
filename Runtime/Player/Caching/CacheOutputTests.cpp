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
#include <sys/wait.h>
#include <thread>
#include <unistd.h>

namespace
{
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

    gOutputTestNow = 1700000123;
    QueltStr error;
    ASSERT_TRUE(CommitCacheEntry(name, folder, lock, "a.bundle", error)) << error;
    EXPECT_EQ(folder, GetCache().GetFolderPath(name, false));
    EXPECT_EQ(TestFolder::ReadText(std::string(folder.c_str()) + "/__info"), "-1\n1700000123\n1\n__data\n");
    EXPECT_FALSE(PathIsThere(std::string(folder.c_str()) + "/__lock"));
    EXPECT_EQ(GetCache().GetSpaceOccupied(), 23 + 1000);
    EXPECT_TRUE(GetCachingManager().IsVersionCached("http://elsewhere/a.bundle?x=1", Hash128(5, 6)));

    // Caching it again replaces the entry and its record.
    QueltStr again;
    File lockAgain;
    ASSERT_TRUE(WriteBundle(name, 10, again, lockAgain));
    EXPECT_FALSE(PathIsThere(folder.c_str()));
    EXPECT_EQ(GetCache().GetSpaceOccupied(), 0);
    ASSERT_TRUE(CommitCacheEntry(name, again, lockAgain, "a.bundle", error)) << error;
    EXPECT_EQ(GetCache().GetSpaceOccupied(), 23 + 10);
}

TEST_F(CacheOutputTest, AnotherProcessCommittingFirstFailsTheCommit)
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
        _exit(ok ? 0 : 1);
    }
    int status = -1;
    ASSERT_EQ(waitpid(child, &status, 0), child);
    ASSERT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);

    LogCapture log;
    QueltStr error;
    const QueltStr temp = folder;
    EXPECT_FALSE(CommitCacheEntry(name, folder, lock, "b.bundle", error));
    const QueltStr entry = GetCache().GetFolderPath(name, false);
    EXPECT_EQ(error, "Couldn't move cache data '" + temp + "' into place '" + entry +
                         "' when caching AssetBundle 'b.bundle'.");
    EXPECT_TRUE(log.Contains("Unable to move cache folder '" + std::string(temp.c_str()) + "' to '" +
                             std::string(entry.c_str()) + "': destination exists"));
    // Still the temporary folder: the operation's clean-up deletes it, and
    // the other process's entry stays.
    EXPECT_EQ(folder, temp);
    EXPECT_TRUE(DeletePathRecursive(folder.c_str()));
    EXPECT_EQ(GetFileSize(JoinPath(entry, "__data").c_str()), 50u);
}

TEST_F(CacheOutputTest, AnEntryLockedElsewhereIsKeptAndTheBundleGoesToMemory)
{
    const QueltStr name = Cache::GetEntryName("http://host/c.bundle", Hash128());
    QueltStr folder, error;
    File lock;
    ASSERT_TRUE(WriteBundle(name, 10, folder, lock));
    ASSERT_TRUE(CommitCacheEntry(name, folder, lock, "c", error));
    const int fd = open(JoinPath(folder, "__data").c_str(), O_RDONLY);
    ASSERT_GE(fd, 0);
    ASSERT_EQ(flock(fd, LOCK_SH), 0);
    LogCapture log;
    QueltStr second;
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
    DeletePathRecursive(unnamed.c_str());
    DeletePathRecursive(named.c_str());
}
