/*
 * Feeds a small bundle in pieces to a stream load operation that has a cache entry name, then
 * checks where it ends up: as an entry of the current cache, or in memory when the cache has no
 * room. The fixture redirects the cache home into the test folder, recreates the caching manager
 * and keeps the bundle's bytes. LoadIntoCache runs one load from feeding through integration to
 * release.
 */
#include "Runtime/Core/Allocator/MemoryMacros.h"
#include "Runtime/Core/Utilities/PathUtilities.h"
#include "Runtime/Objects/GameObject.h"
#include "Runtime/Player/AssetBundle/AssetBundle.h"
#include "Runtime/Player/AssetBundle/AssetBundleLoadOperation.h"
#include "Runtime/Player/AssetBundle/AssetBundleStreamLoadOperation.h"
#include "Runtime/Player/Caching/CachingManager.h"
#include "Runtime/Player/Unloading/UnloadAssetBundle.h"
#include "Runtime/Storage/Archive/ArchiveBytesForTests.h"
#include "Runtime/Storage/Archive/ArchiveStorageReader.h"
#include "Runtime/Storage/Files/FileUtilities.h"
#include "Tools/GameBuilder/BundleBuilder.h"
#include "Tools/GameBuilder/GameBuilder.h"
#include "Tools/GameBuilder/GameDataTestFixture.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>
#include <iterator>
#include <thread>

namespace
{
typedef std::vector<uint8_t> CacheWriteBytes;

// A file that can't be opened gives an empty vector, not an error.
CacheWriteBytes ReadWholeFile(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    return CacheWriteBytes(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

// A bundle fed in pieces into the current cache under one entry name, as a
// cached download does.
class AssetBundleCacheWriteTest : public GameDataTest
{
protected:
    void SetUp() override
    {
        GameDataTest::SetUp();
        // The value is copied before setenv, which may invalidate the pointer from getenv. The
        // flag tells a variable that was unset from one that was empty, so that TearDown can
        // restore either.
        if (const char* previous = getenv("XDG_CACHE_HOME"))
            m_Previous = previous, m_HadPrevious = true;
        setenv("XDG_CACHE_HOME", (m_Folder / "xdg").c_str(), 1);
        // Dropping the manager after the variable has changed keeps a cache opened under the
        // previous home from being reused.
        DestroyCachingManager();
        GetCachingManager().OpenCache("Game", INT64_MAX);
        while (!GetCachingManager().GetCurrentCache().IsReady())
            std::this_thread::yield();

        GameBuilder builder;
        BundleBuilder bundle(builder, "props", "CAB-props");
        Quelt::GameObject& rock = builder.CreateGameObject("rock");
        bundle.Place(rock, 5);
        bundle.AddAsset("assets/rock.prefab", rock.GetInstanceID(), {rock.GetInstanceID()});
        const std::string path = m_Folder / "props.bundle";
        QueltStr error;
        ASSERT_TRUE(bundle.Write(path.c_str(), {}, &error)) << error.c_str();
        m_Bytes = ReadWholeFile(path);
    }
    void TearDown() override
    {
        // The manager goes while the variable still names the test folder and before the base
        // fixture is torn down.
        DestroyCachingManager();
        if (m_HadPrevious)
            setenv("XDG_CACHE_HOME", m_Previous.c_str(), 1);
        else
            unsetenv("XDG_CACHE_HOME");
        GameDataTest::TearDown();
    }

    AssetBundle* LoadIntoCache(const QueltStr& entryName, QueltStr& outputFolder, int& error)
    {
        AssetBundleStreamLoadOperation* operation =
            QUELT_NEW(AssetBundleStreamLoadOperation, kMemTempAlloc)(QueltStr("props"), true);
        operation->SetCacheEntryName(entryName);
        bool fed = true;
        // 2000 bytes would go in as 777, 777 and 446. A refused piece ends the loop, and
        // FinishData is then skipped.
        for (size_t at = 0; fed && at < m_Bytes.size(); at += 777)
            fed = operation->FeedData(m_Bytes.data() + at, std::min<size_t>(777, m_Bytes.size() - at));
        if (fed)
            operation->FinishData();
        outputFolder = operation->GetOutputFolder();
        error = operation->GetError();
        operation->IntegrateMainThreadAndRelease();
        // The operation is still read after integration, so this function's own reference is given
        // up last.
        AssetBundle* bundle = GetAssetBundleFromInstanceID(operation->GetAssetBundleInstanceID());
        operation->Release();
        return bundle;
    }

    CacheWriteBytes m_Bytes;
    std::string m_Previous;
    bool m_HadPrevious = false;
};
} // namespace

TEST_F(AssetBundleCacheWriteTest, AStreamedBundleBecomesAnIndexedEntryThatOutlivesTheBundle)
{
    Cache& cache = GetCachingManager().GetCurrentCache();
    const QueltStr name = Cache::GetEntryName("http://host/props.bundle", Hash128(1, 2));
    QueltStr folder;
    int error = -1;
    AssetBundle* bundle = LoadIntoCache(name, folder, error);
    ASSERT_NE(nullptr, bundle);
    EXPECT_EQ(error, 0);
    const QueltStr entry = cache.GetFolderPath(name, false);
    EXPECT_EQ(folder, entry);
    EXPECT_TRUE(FileExists(JoinPath(entry, "__data").c_str()));
    EXPECT_FALSE(FileExists(JoinPath(entry, "__lock").c_str()));
    QueltStrArray files;
    EXPECT_TRUE(ReadEntryInfo(entry, nullptr, &files));
    // The accounting must match the disk exactly: an info file of 60 bytes and a data file of 900
    // must give 960, with nothing counted for the lock.
    EXPECT_EQ(cache.GetSpaceOccupied(),
              int64_t(GetFileSize(JoinPath(entry, "__info").c_str()) + GetFileSize(JoinPath(entry, "__data").c_str())));
    UnloadAssetBundle(bundle, true);
    // A cache entry belongs to the cache, not to the bundle.
    EXPECT_TRUE(FileExists(JoinPath(entry, "__data").c_str()));
    // Another host and an added query still find the entry, so the file name and the hash decide,
    // not the whole address.
    EXPECT_TRUE(GetCachingManager().IsVersionCached("http://other/props.bundle?x", Hash128(1, 2)));
}

TEST_F(AssetBundleCacheWriteTest, ACacheWithoutRoomSendsTheBundleToMemory)
{
    // Ten bytes can't hold the bundle, which forces the fallback to memory.
    GetCachingManager().GetCurrentCache().SetMaximumAvailableDiskSpace(10);
    const QueltStr name = Cache::GetEntryName("http://host/props.bundle", Hash128());
    QueltStr folder;
    int error = -1;
    AssetBundle* bundle = LoadIntoCache(name, folder, error);
    ASSERT_NE(nullptr, bundle);
    // Position 0 means that the folder starts with this text, not merely that it contains it.
    EXPECT_EQ(0u, bundle->GetTemporaryFolder().find("mem:/CAB-props"));
    EXPECT_FALSE(DirectoryExists(GetCachingManager().GetCurrentCache().GetFolderPath(name, false).c_str()));
    UnloadAssetBundle(bundle, true);
}
