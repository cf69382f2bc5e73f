// Bundles arriving as a download does: pieces fed from another thread into a
// stream operation whose converter writes into memory or into the asset
// cache, then cached downloads opened from their entries, and asynchronous
// loads started from a job worker.
#include "Runtime/Core/Allocator/MemoryMacros.h"
#include "Runtime/Core/Jobs/BackgroundJobQueue.h"
#include "Runtime/Core/Utilities/CRC32.h"
#include "Runtime/Core/Utilities/PathUtilities.h"
#include "Runtime/Objects/GameObject.h"
#include "Runtime/Player/AssetBundle/AssetBundle.h"
#include "Runtime/Player/AssetBundle/AssetBundleLoadOperation.h"
#include "Runtime/Player/AssetBundle/AssetBundleManager.h"
#include "Runtime/Player/AssetBundle/AssetBundleStreamLoadOperation.h"
#include "Runtime/Player/Caching/CachingManager.h"
#include "Runtime/Player/Unloading/UnloadAssetBundle.h"
#include "Runtime/Serialization/PreloadManager.h"
#include "Runtime/Storage/Archive/ArchiveBytesForTests.h"
#include "Runtime/Storage/Archive/ArchiveStorageReader.h"
#include "Runtime/Storage/FileSystem/FileSystem.h"
#include "Runtime/Storage/Files/FileUtilities.h"
#include "Tests/Support/LogCapture.h"
#include "Tools/GameBuilder/BundleBuilder.h"
#include "Tools/GameBuilder/BundleBytesForTests.h"
#include "Tools/GameBuilder/GameBuilder.h"
#include "Tools/GameBuilder/GameDataTestFixture.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <random>
#include <thread>

namespace download_stream_tests
{
namespace
{
typedef std::vector<uint8_t> Bytes;

// A folder that can't be listed counts as empty, so the checks for leftovers also pass when the
// folder was never made.
size_t ChildCount(const char* folder)
{
    dynamic_array<DirectoryEntry> entries(kMemTempAlloc);
    if (!GetFileSystem()->Enumerate(folder, entries, false, 0))
        return 0;
    return entries.size();
}

// How FeedAsDownload cuts the bytes: all at once, one at a time, or in random lengths. Small
// pieces split headers and chunks at every possible place.
enum PiecePattern
{
    kPiecesWhole,
    kPiecesOneByte,
    kPiecesRandom,
};

// Feeds the bytes as a download would and finishes on that same thread.
bool FeedAsDownload(AssetBundleStreamLoadOperation& operation, const Bytes& bytes, PiecePattern pattern)
{
    // Written by the download thread and read only after the join, so it needs no lock. It stays
    // false when a piece is refused, because the thread then returns without calling FinishData.
    bool finished = false;
    std::thread download(
        [&]
        {
            // The fixed seed gives the same piece lengths on each run, so a failure can be
            // repeated.
            std::mt19937 rng(3);
            for (size_t at = 0; at < bytes.size();)
            {
                size_t n = bytes.size() - at;
                if (pattern == kPiecesOneByte)
                    n = 1;
                else if (pattern == kPiecesRandom)
                    n = std::min<size_t>(n, 1 + rng() % 5000);
                if (!operation.FeedData(bytes.data() + at, n))
                    return;
                at += n;
            }
            finished = operation.FinishData();
        });
    download.join();
    return finished;
}

// Gives each test a fresh cache inside the test folder and one bundle in two container forms.
// Bundles passed through Keep are unloaded by TearDown, so a test that ends early on a failed
// assertion does not leave them loaded.
class AssetBundleDownloadTest : public GameDataTest
{
protected:
    void SetUp() override
    {
        GameDataTest::SetUp();
        // Copied before setenv can invalidate the pointer; the flag separates an unset variable
        // from an empty one.
        if (const char* previous = getenv("XDG_CACHE_HOME"))
            m_PreviousCacheHome = previous, m_HadCacheHome = true;
        setenv("XDG_CACHE_HOME", (m_Folder / "xdg").c_str(), 1);
        // The manager is dropped after the variable has changed, so that the cache opened next
        // belongs to the test folder.
        DestroyCachingManager();
        GetCachingManager().OpenCache("Game", INT64_MAX);
        while (!GetCachingManager().GetCurrentCache().IsReady())
            std::this_thread::yield();

        m_BundlePath = m_Folder / "props.bundle";
        WriteBundle("props", "CAB-props", m_BundlePath);
        // A failed assertion inside WriteBundle only leaves that helper, so this check is what
        // stops the setup when no readable bundle was written.
        ASSERT_TRUE(ReadBundleData(m_BundlePath, m_Data, m_Nodes));
        m_InPlace = ReadFileBytes(m_BundlePath);
        // Built from the same data and nodes as the file above, so both forms must load to the
        // same bundle and share one data CRC.
        m_Streamed = StreamedLZMABundle(m_Data, m_Nodes);
    }
    void TearDown() override
    {
        // Calls UnloadAssetBundle directly because Unload erases from m_Loaded, which would break
        // this iteration.
        for (AssetBundle* bundle : m_Loaded)
            UnloadAssetBundle(bundle, true);
        DestroyCachingManager();
        // A test may have installed a fixed clock; left in place, it would reach the tests that
        // run later.
        SetCacheClockForTests(nullptr);
        if (m_HadCacheHome)
            setenv("XDG_CACHE_HOME", m_PreviousCacheHome.c_str(), 1);
        else
            unsetenv("XDG_CACHE_HOME");
        GameDataTest::TearDown();
    }

    void WriteBundle(const char* name, const char* node, const std::string& path)
    {
        GameBuilder builder;
        BundleBuilder bundle(builder, name, node);
        Quelt::GameObject& rock = builder.CreateGameObject("rock");
        bundle.Place(rock, 5);
        bundle.AddAsset("assets/rock.prefab", rock.GetInstanceID(), {rock.GetInstanceID()});
        QueltStr error;
        ASSERT_TRUE(bundle.Write(path.c_str(), {}, &error)) << error.c_str();
    }

    // Passes null through without recording it, so the result of a failed load can be handed in
    // unchecked.
    AssetBundle* Keep(AssetBundle* bundle)
    {
        if (bundle)
            m_Loaded.push_back(bundle);
        return bundle;
    }
    // The bundle is taken off the list first; otherwise TearDown would unload it a second time
    // through a dangling pointer.
    void Unload(AssetBundle* bundle)
    {
        m_Loaded.erase(std::remove(m_Loaded.begin(), m_Loaded.end(), bundle), m_Loaded.end());
        UnloadAssetBundle(bundle, true);
    }
    // Taken over the bundle's data, not over the container's bytes, which is why one value fits
    // both the in-place and the streamed form.
    uint32_t DataCRC() const { return ComputeCRC32(m_Data.data(), m_Data.size()); }
    Cache& CurrentCache() { return GetCachingManager().GetCurrentCache(); }
    QueltStr TempFolder() { return GetCacheFolderPath("Temp", false); }

    // Downloads the bytes into the stream and integrates it on this thread.
    AssetBundle* Download(const Bytes& bytes, PiecePattern pattern, const Hash128* cacheHash, uint32_t crc,
                          QueltStr* outputFolder = nullptr, int* error = nullptr)
    {
        AssetBundleStreamLoadOperation* operation =
            CreateAssetBundleDownloadStream(QueltStr("http://host/files/props.bundle?t=1"), crc, cacheHash);
        // The result is ignored on purpose: broken downloads take this same path, and callers
        // judge them by the error code and the null bundle. The feeding thread has been joined
        // when this returns, so integration can't overlap with it.
        FeedAsDownload(*operation, bytes, pattern);
        if (outputFolder)
            *outputFolder = operation->GetOutputFolder();
        if (error)
            *error = operation->GetError();
        operation->IntegrateMainThreadAndRelease();
        AssetBundle* bundle = GetAssetBundleFromInstanceID(operation->GetAssetBundleInstanceID());
        // The operation is read for its instance ID after integration, so the handle is released
        // only now.
        operation->Release();
        return Keep(bundle);
    }

    // Stands in for the player loop: integrates finished operations, then sleeps 5 ms, for at most
    // 2000 frames, so it gives up after at least 10 seconds. The condition is tested once more at
    // the end, since the last frame may have fulfilled it.
    template <class F> bool RunFramesUntil(F&& done)
    {
        for (int frame = 0; frame < 2000; ++frame)
        {
            if (done())
                return true;
            GetPreloadManager().IntegrateFinishedOperations();
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
        }
        return done();
    }

    // A cached download's load, run to its end; the handle is released.
    AssetBundle* LoadCached(const Hash128& hash, uint32_t crc, int* error = nullptr)
    {
        // The host differs from the one used by Download, so a hit shows that the entry is found
        // by file name and hash.
        AssetBundleCacheLoadOperation* operation =
            QUELT_NEW(AssetBundleCacheLoadOperation, kMemTempAlloc)(QueltStr("http://mirror/props.bundle"), hash);
        // Set before Schedule, because the job may start at once and needs the value.
        operation->SetExpectedCRC(crc);
        operation->Schedule();
        // An ASSERT can't be used in a function that returns a value. A timeout is recorded as a
        // failure and the code goes on.
        EXPECT_TRUE(RunFramesUntil([&] { return operation->IsDone(); }));
        if (error)
            *error = operation->GetError();
        AssetBundle* bundle = GetAssetBundleFromInstanceID(operation->GetAssetBundleInstanceID());
        operation->Release();
        return Keep(bundle);
    }

    std::string m_BundlePath;
    // The bundle's data on its own, the file as the builder wrote it, and the same data as a
    // streamed LZMA container.
    Bytes m_Data, m_InPlace, m_Streamed;
    std::vector<ArchiveTestNode> m_Nodes;
    std::vector<AssetBundle*> m_Loaded;
    std::string m_PreviousCacheHome;
    bool m_HadCacheHome = false;
};

int64_t FixedCacheClock()
{
    // Above 2147483647, the largest signed 32-bit value. A stamp cut to 32 bits would come back as
    // -2094967296 and fail the comparison.
    return 2200000000; // past 2038
}
} // namespace

TEST_F(AssetBundleDownloadTest, PiecesOfEveryKindGiveTheBundleFromMemoryOrFromTheCache)
{
    struct
    {
        const char* name;
        bool streamed;
        PiecePattern pattern;
        bool cached;
    } cases[] = {
        {"in place, whole, memory", false, kPiecesWhole, false},
        {"in place, one byte, cache", false, kPiecesOneByte, true},
        {"streamed, one byte, memory", true, kPiecesOneByte, false},
        {"streamed, random, cache", true, kPiecesRandom, true},
        {"streamed, whole, cache", true, kPiecesWhole, true},
        {"in place, random, memory", false, kPiecesRandom, false},
    };
    uint64_t version = 0;
    for (const auto& c : cases)
    {
        // Each case gets its own hash, from (1, 7) to (6, 7). Cached entries outlive their
        // bundles, so a shared hash would let one case find the entry of another.
        const Hash128 hash(++version, 7);
        QueltStr folder;
        int error = -1;
        AssetBundle* bundle = Download(c.streamed ? m_Streamed : m_InPlace, c.pattern, c.cached ? &hash : nullptr,
                                       DataCRC(), &folder, &error);
        ASSERT_NE(nullptr, bundle) << c.name;
        EXPECT_EQ(0, error) << c.name;
        EXPECT_STREQ("props", bundle->GetAssetBundleNameText()) << c.name;
        // The range is empty, with both ends equal, when the path is not in the bundle.
        const AssetBundle::range found = bundle->FindAssetsByPath("assets/rock.prefab");
        ASSERT_TRUE(found.first != found.second) << c.name;
        // Read from the bundle's file now, through whichever copy it opened.
        Object* rock = found.first->second.asset.Get();
        ASSERT_NE(nullptr, rock) << c.name;
        EXPECT_STREQ("rock", static_cast<Quelt::GameObject*>(rock)->GetName()) << c.name;

        // Worked out for the memory cases too, where it proves that no entry was made.
        const QueltStr entry =
            CurrentCache().GetFolderPath(Cache::GetEntryName("http://host/files/props.bundle?t=1", hash), false);
        if (c.cached)
        {
            // The entry belongs to the cache: the bundle holds no folder.
            EXPECT_EQ(entry, folder) << c.name;
            EXPECT_TRUE(bundle->GetTemporaryFolder().empty()) << c.name;
            EXPECT_TRUE(GetCachingManager().IsVersionCached("http://other/props.bundle", hash)) << c.name;
            EXPECT_FALSE(FileExists(JoinPath(entry, "__lock").c_str())) << c.name;
        }
        else
        {
            EXPECT_EQ(0u, bundle->GetTemporaryFolder().find("mem:/")) << c.name;
            EXPECT_FALSE(DirectoryExists(entry.c_str())) << c.name;
        }
        Unload(bundle);
        // The data file must outlive the unload for a cached bundle and must not exist for one
        // held in memory.
        EXPECT_EQ(c.cached, FileExists(JoinPath(entry, "__data").c_str())) << c.name;
        // Nothing may be left in either staging place, whichever way the bundle was loaded, so the
        // next case starts from empty folders.
        EXPECT_EQ(0u, ChildCount("mem:/")) << c.name;
        EXPECT_EQ(0u, ChildCount(TempFolder().c_str())) << c.name;
    }
}

TEST_F(AssetBundleDownloadTest, ProgressIsReadOnTheMainThreadWhileTheDownloadFeedsAndFinishes)
{
    AssetBundleStreamLoadOperation* operation =
        CreateAssetBundleDownloadStream(QueltStr("http://host/props.bundle"), 0, nullptr);
    std::atomic<bool> done{false};
    std::thread download(
        [&]
        {
            // Seven-byte pieces draw the feeding out, giving the main thread time to poll while
            // data is still arriving. After a refused piece the operation is still finished, so
            // the flag below is always set and the polling loop ends.
            for (size_t at = 0; at < m_Streamed.size(); at += 7)
                if (!operation->FeedData(m_Streamed.data() + at, std::min<size_t>(7, m_Streamed.size() - at)))
                    break;
            operation->FinishData();
            // Set last, so the main thread stops polling only after FinishData has returned.
            done.store(true);
        });
    uint64_t expected = 0;
    while (!done.load())
    {
        const float progress = operation->GetProgress();
        EXPECT_GE(progress, 0.0f);
        EXPECT_LE(progress, 1.0f);
        // Zero means that the size is not known yet. The polling may miss the whole download, so
        // expected can stay 0 and the comparison below is then skipped.
        if (const uint64_t size = operation->GetExpectedSize())
            expected = size;
        // The priority is changed from this thread as well while the other one feeds.
        operation->SetPriority(1);
    }
    download.join();
    // The header's total, once the source had opened.
    if (expected != 0)
    {
        EXPECT_EQ(m_Streamed.size(), expected);
    }
    EXPECT_EQ(0.0f, operation->GetProgress()) << "no converter after the finish";
    EXPECT_TRUE(operation->IntegrateMainThreadAndRelease());
    Keep(GetAssetBundleFromInstanceID(operation->GetAssetBundleInstanceID()));
    operation->Release();
}

TEST_F(AssetBundleDownloadTest, BrokenDownloadsFailWithCodeNineAndLeaveNoFolder)
{
    // Keeps the first two thirds: 3000 bytes would become 2000, so the stream ends in the middle
    // of its data.
    Bytes truncated(m_Streamed.begin(), m_Streamed.begin() + m_Streamed.size() * 2 / 3);
    Bytes corrupt = m_Streamed;
    for (size_t i = corrupt.size() / 2; i < corrupt.size(); ++i)
        corrupt[i] = uint8_t(corrupt[i] * 5 + 3);
    const Bytes garbage(3000, 'z');
    // One hash serves all the cached attempts, since a failed download may not leave an entry for
    // the next one to find.
    const Hash128 hash(9, 9);
    const Bytes* broken[] = {&truncated, &corrupt, &garbage};
    for (const Bytes* bytes : broken)
        for (bool cached : {false, true})
        {
            LogCapture log;
            QueltStr folder;
            int error = -1;
            EXPECT_EQ(nullptr, Download(*bytes, kPiecesRandom, cached ? &hash : nullptr, 0, &folder, &error));
            // All three kinds of damage end in the same code, whether the target was memory or the
            // cache.
            EXPECT_EQ(kAssetBundleLoadDecompressFailed, error);
            EXPECT_TRUE(folder.empty());
            EXPECT_EQ(0u, ChildCount("mem:/"));
            EXPECT_EQ(0u, ChildCount(TempFolder().c_str()));
            EXPECT_FALSE(GetCachingManager().IsVersionCached("http://host/files/props.bundle", hash));
        }
}

TEST_F(AssetBundleDownloadTest, ACachedDownloadOpensItsEntryAndStampsIt)
{
    const Hash128 hash(1, 2);
    AssetBundle* downloaded = Download(m_Streamed, kPiecesRandom, &hash, 0);
    ASSERT_NE(nullptr, downloaded);
    // Unloaded first, so that the load below has to open the entry from disk and can't meet the
    // bundle still in memory.
    Unload(downloaded);

    // Installed only after the download, so a stamp with this time must come from the cached load,
    // not from the entry's creation.
    SetCacheClockForTests(&FixedCacheClock);
    int error = -1;
    AssetBundle* bundle = LoadCached(hash, DataCRC(), &error);
    ASSERT_NE(nullptr, bundle);
    EXPECT_EQ(0, error);
    EXPECT_TRUE(bundle->GetTemporaryFolder().empty());
    // Download used a different folder and a query in its address; the same file name and hash
    // still give the same entry.
    const QueltStr entry = CurrentCache().GetFolderPath(Cache::GetEntryName("http://host/props.bundle", hash), false);
    int64_t lastUsed = 0;
    EXPECT_TRUE(ReadEntryInfo(entry, &lastUsed, nullptr));
    EXPECT_EQ(FixedCacheClock(), lastUsed);
    Unload(bundle);
    EXPECT_TRUE(FileExists(JoinPath(entry, "__data").c_str()));
}

TEST_F(AssetBundleDownloadTest, AMissingOrBrokenEntryEndsWithoutABundleAndIsDeleted)
{
    // A missing or unreadable entry ends with error 0 and no bundle, so a caller has to test the
    // bundle as well as the code. Only the CRC mismatch reports an error of its own.
    struct
    {
        const char* name;
        bool download;
        const char* dataBytes; // replaces "__data" when not null
        uint32_t crcFlip;
        int error;
    } cases[] = {
        {"missing", false, nullptr, 0, 0},
        {"data no container", true, "not a container at all", 0, 0},
        {"wrong crc", true, nullptr, 0x40, kAssetBundleLoadInvalidCRC},
    };
    uint64_t version = 20;
    for (const auto& c : cases)
    {
        const Hash128 hash(++version, 1);
        const QueltStr entry =
            CurrentCache().GetFolderPath(Cache::GetEntryName("http://host/props.bundle", hash), false);
        if (c.download)
        {
            AssetBundle* downloaded = Download(m_InPlace, kPiecesWhole, &hash, 0);
            ASSERT_NE(nullptr, downloaded) << c.name;
            Unload(downloaded);
            ASSERT_TRUE(DirectoryExists(entry.c_str())) << c.name;
        }
        // Only the data file is replaced. The entry's other files stay, so the cache still lists
        // it and the load gets as far as opening the data.
        if (c.dataBytes)
            WriteFileBytes(JoinPath(entry, "__data").c_str(), Bytes(c.dataBytes, c.dataBytes + strlen(c.dataBytes)));
        const int64_t usedBefore = CurrentCache().GetSpaceOccupied();
        LogCapture log;
        int error = -1;
        // The flip is XORed into the right CRC: 0 leaves it alone and 0x40 changes one bit, so
        // that case can't match by chance.
        EXPECT_EQ(nullptr, LoadCached(hash, DataCRC() ^ c.crcFlip, &error)) << c.name;
        EXPECT_EQ(c.error, error) << c.name;
        EXPECT_FALSE(DirectoryExists(entry.c_str())) << c.name;
        // The record went with the folder.
        if (c.download)
        {
            EXPECT_LT(CurrentCache().GetSpaceOccupied(), usedBefore) << c.name;
        }
    }
    // With each case's entry deleted, the cache must account for no bytes at all.
    EXPECT_EQ(0, CurrentCache().GetSpaceOccupied());
}

TEST_F(AssetBundleDownloadTest, AsyncLoadsStartedOnAJobWorkerFinishAfterTheirHandlesAreDropped)
{
    const std::string toolsPath = m_Folder / "tools.bundle";
    // Its own bundle and node names let it be loaded beside "props" without a clash.
    WriteBundle("tools", "CAB-tools", toolsPath);
    const std::string streamedPath = m_Folder / "props-lzma.bundle";
    WriteFileBytes(streamedPath, m_Streamed);
    const Bytes tools = ReadFileBytes(toolsPath);

    // The preload manager is made by the first worker that hands a load over.
    ReleasePreloadManager();
    // Lives on the test's stack and is shared with the worker, so the test may not leave this
    // scope before the worker is done with it.
    struct Work
    {
        std::string path;
        const Bytes* bytes;
        std::atomic<bool> started{false};
    } work{streamedPath, &tools};
    // The job takes a plain function pointer, so the lambda captures nothing and gets its state
    // through userData.
    GetBackgroundJobQueue().ScheduleJob(
        [](void* userData)
        {
            Work& w = *static_cast<Work*>(userData);
            AssetBundleFileLoadOperation* file = LoadAssetBundleFromFileAsync(QueltStr(w.path.c_str()), 0);
            AssetBundleStreamLoadOperation* memory =
                LoadAssetBundleFromMemoryAsync(w.bytes->data(), w.bytes->size(), 0);
            // Dropped before any of their jobs can have finished.
            file->Release();
            memory->Release();
            // The worker's last use of the shared struct; after this the test may go on.
            w.started.store(true);
        },
        &work);
    while (!work.started.load())
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    // With the handles gone there is no operation left to ask, so completion is seen by looking
    // the bundles up by name. The frames run here also do the integration that makes them appear.
    ASSERT_TRUE(RunFramesUntil(
        [&]
        {
            return GetAssetBundleManager().FindBundleByName("props") != nullptr &&
                   GetAssetBundleManager().FindBundleByName("tools") != nullptr;
        }));
    Keep(GetAssetBundleManager().FindBundleByName("props"));
    Keep(GetAssetBundleManager().FindBundleByName("tools"));
    // Both bundles can be found before their operations have left the queue, so it is drained
    // before the fixture is torn down.
    ASSERT_TRUE(RunFramesUntil([&] { return !GetPreloadManager().HasPendingOperations(); }));
}
} // namespace download_stream_tests
