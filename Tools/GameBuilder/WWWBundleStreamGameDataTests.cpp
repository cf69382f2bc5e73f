// Bundles from the bundle writer downloaded through WWW from a server on
// 127.0.0.1: streamed into a load as they arrive and taken off the stream
// list by the frame's update, and cached downloads that go through an asset
// cache in the test's own folder. Broken cache entries and lying servers end
// in an error or a fresh download, never in a hang.
#include "Runtime/Core/Utilities/PathUtilities.h"
#include "Runtime/Objects/GameObject.h"
#include "Runtime/Player/AssetBundle/AssetBundle.h"
#include "Runtime/Player/AssetBundle/AssetBundleLoadOperation.h"
#include "Runtime/Player/AssetBundle/AssetBundleManager.h"
#include "Runtime/Player/Caching/CachingManager.h"
#include "Runtime/Player/Unloading/UnloadAssetBundle.h"
#include "Runtime/Web/WWWAssetBundleStream.h"
#include "Runtime/Web/WWWCached.h"
#include "Runtime/Web/WWWCurl.h"
#include "Runtime/Web/WebTestServer.h"
#include "Tests/Support/LogCapture.h"
#include "Tools/GameBuilder/BundleBuilder.h"
#include "Tools/GameBuilder/BundleBytesForTests.h"
#include "Tools/GameBuilder/GameBuilder.h"
#include "Tools/GameBuilder/GameDataTestFixture.h"

#include <gtest/gtest.h>

#include <sys/stat.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <memory>
#include <thread>

namespace www_bundle_stream_tests
{
namespace
{
namespace fs = std::filesystem;
// Writes one small bundle to disk, serves it whole, damaged or with a lying header from a local
// server, and runs downloads of it through the steps a frame would take. The fixture keeps the
// bundle's bytes in two forms, and its request handler picks the answer by path. A test creates a
// plain or a cached download, moves it on with RunFramesUntil or blocks on it, checks error,
// bundle, cache folder and request count, and then releases it. Bundles recorded through Keep are
// unloaded at tear-down, before the stream list is expected to be empty.
typedef std::vector<uint8_t> Bytes;

// Upper bound for the polling helpers below: a download that never ends becomes a failed check
// instead of a stuck run.
const auto kDeadline = std::chrono::seconds(30);

// The length comes from the iterators, so zero bytes inside a bundle survive the copy.
std::string AsText(const Bytes& bytes)
{
    return std::string(bytes.begin(), bytes.end());
}

// Gives each test its own folder, a cache inside it and a server whose request count starts
// afresh. The caching manager and XDG_CACHE_HOME belong to the whole process, so SetUp replaces
// them and TearDown puts the variable back.
class WWWBundleStreamTest : public GameDataTest
{
protected:
    void SetUp() override
    {
        GameDataTest::SetUp();
        // The process ID keeps parallel runs apart, the clock value keeps apart the tests of one
        // process.
        m_Folder =
            fs::temp_directory_path() / ("wwwstream-" + std::to_string(::getpid()) + "-" +
                                         std::to_string(std::chrono::steady_clock::now().time_since_epoch().count()));
        fs::create_directories(m_Folder);
        // The value is copied into a string before setenv below, which may invalidate the pointer
        // that getenv returned.
        if (const char* previous = getenv("XDG_CACHE_HOME"))
            m_PreviousCacheHome = previous, m_HadCacheHome = true;
        setenv("XDG_CACHE_HOME", (m_Folder / "xdg").c_str(), 1);
        // Comes after the change of XDG_CACHE_HOME: the manager used from here on must find its
        // cache under the test's folder, not one opened earlier.
        DestroyCachingManager();
        GetCachingManager().OpenCache("Game", INT64_MAX);
        // Tests start with a scanned cache; the one about downloads during a scan reopens the
        // cache itself.
        while (!GetCachingManager().GetCurrentCache().IsReady())
            std::this_thread::yield();

        const std::string path = (m_Folder / "props.bundle").string();
        {
            // The builder and the bundle writer are destroyed at the end of this block, before the
            // file is read back and before a test loads from it.
            GameBuilder builder;
            BundleBuilder bundle(builder, "props", "CAB-props");
            Quelt::GameObject& rock = builder.CreateGameObject("rock");
            bundle.Place(rock, 5);
            bundle.AddAsset("assets/rock.prefab", rock.GetInstanceID(), {rock.GetInstanceID()});
            QueltStr error;
            // A fatal failure here leaves SetUp at once. Googletest then skips the test body but
            // still runs TearDown, which copes with a null m_Server.
            ASSERT_TRUE(bundle.Write(path.c_str(), {}, &error)) << error.c_str();
        }
        // The same content in two forms: the file as the writer made it, and below a streamed LZMA
        // bundle put together from its decoded data and nodes.
        m_InPlace = ReadFileBytes(path);
        Bytes data;
        std::vector<ArchiveTestNode> nodes;
        ASSERT_TRUE(ReadBundleData(path, data, nodes));
        m_Streamed = StreamedLZMABundle(data, nodes);

        // The handler reads m_InPlace and m_Streamed through this, so both are filled before the
        // server exists and stay unchanged while it runs.
        m_Server = std::make_unique<WebTestServer>(
            [this](const WebTestServer::Request& r, WebTestServer::Connection& c)
            {
                if (r.target == "/props.bundle")
                    c.Respond(200, AsText(m_InPlace));
                else if (r.target == "/props-lzma.bundle")
                    c.Respond(200, AsText(m_Streamed));
                else if (r.target == "/text")
                    c.Respond(200, "just text, no archive");
                else if (r.target == "/half.bundle")
                    c.Respond(200, AsText(Bytes(m_InPlace.begin(), m_InPlace.begin() + m_InPlace.size() / 2)));
                else if (r.target == "/missing.bundle")
                    c.Respond(404, AsText(m_InPlace), std::string(), "Not Found");
                else if (r.target == "/cut.bundle")
                {
                    // Claims the whole bundle, sends half, and hangs up.
                    c.Send("HTTP/1.1 200 OK\r\nContent-Length: " + std::to_string(m_InPlace.size()) +
                           "\r\nConnection: close\r\n\r\n" +
                           AsText(Bytes(m_InPlace.begin(), m_InPlace.begin() + m_InPlace.size() / 2)));
                }
                else if (r.target == "/huge.bundle" || r.target == "/tables.bundle")
                {
                    // No length of its own: the bundle's header is the only
                    // size there is, and it lies: a petabyte of file, or
                    // tables of 2 GiB that never come.
                    const Bytes bytes =
                        r.target == "/huge.bundle"
                            ? WithHeaderField(m_InPlace, 0, 8, uint64_t(1) << 50)
                            : WithHeaderField(WithHeaderField(m_Streamed, 8, 4, 0x7ffffff0u), 12, 4, 0x7ffffff0u);
                    // With no Content-Length the body ends where the connection closes, so the
                    // client learns the real size only at the end.
                    c.Send("HTTP/1.1 200 OK\r\nConnection: close\r\n\r\n" + AsText(bytes));
                }
                else if (r.target == "/slow.bundle")
                {
                    // The header at once, the rest only when the test lets go.
                    c.Send("HTTP/1.1 200 OK\r\nContent-Length: " + std::to_string(m_InPlace.size()) +
                           "\r\nConnection: close\r\n\r\n" + AsText(Bytes(m_InPlace.begin(), m_InPlace.begin() + 64)));
                    // Keeps the connection open until the client closes it or the wait runs out.
                    // With 64 bytes of the promised body sent, the transfer cannot complete
                    // meanwhile.
                    c.WaitForClose(20000);
                }
                else
                    c.Respond(404, "no", std::string(), "Not Found");
            });
    }
    // The order matters: bundles go first, then the server, then the stream count is checked, and
    // the folder is deleted only once the caching manager that used it is gone.
    void TearDown() override
    {
        // Tests unload some themselves: only the ones still there go.
        for (int id : m_Loaded)
            if (AssetBundle* bundle = GetAssetBundleFromInstanceID(id))
                UnloadAssetBundle(bundle, true);
        m_Server.reset();
        EXPECT_EQ(0, CountWWWAssetBundleStreams()) << "every stream went with its download";
        // Done while XDG_CACHE_HOME still names the test's folder, so no manager opened on that
        // folder outlives it.
        DestroyCachingManager();
        if (m_HadCacheHome)
            setenv("XDG_CACHE_HOME", m_PreviousCacheHome.c_str(), 1);
        else
            unsetenv("XDG_CACHE_HOME");
        std::error_code ignored;
        // The overload with an error code does not throw, so a failed clean-up cannot end the run
        // from inside tear-down.
        fs::remove_all(m_Folder, ignored);
        GameDataTest::TearDown();
    }

    // A big-endian header field after the version texts replaced: at 0 the
    // total file size (8 bytes), at 8 and 12 the tables' stored and decoded
    // sizes (4 bytes each).
    static Bytes WithHeaderField(Bytes bytes, size_t offset, int width, uint64_t value)
    {
        // Signature field, 32-bit version, two zero-ended version texts.
        size_t at = 8 + 4;
        // The post-increment steps past the zero as well. A text of 5 characters at 12 has its
        // zero at 17 and leaves at on 18, the first byte of the next text or of the fields.
        for (int text = 0; text < 2; ++text)
            while (bytes[at++] != 0)
            {
            }
        at += offset;
        // Highest byte first. For width 4 and 0x7ffffff0 the shifts are 24, 16, 8 and 0, which
        // gives 7f ff ff f0; the field must lie inside bytes.
        for (int i = 0; i < width; ++i)
            bytes[at + i] = uint8_t(value >> (8 * (width - 1 - i)));
        // The vector came in by value, so the fixture's copy is untouched and calls can be nested,
        // as /tables.bundle does for offsets 8 and 12.
        return bytes;
    }

    // The player loop's step for download objects, once per frame, while the
    // preload manager integrates.
    template <class F> bool RunFramesUntil(F&& done)
    {
        // The steady clock keeps the deadline right when the system time is changed during a run.
        const auto end = std::chrono::steady_clock::now() + kDeadline;
        while (std::chrono::steady_clock::now() < end)
        {
            // Asked before the updates, so a condition that already holds runs no frame at all.
            if (done())
                return true;
            // Both steps are needed in a frame: this one takes streams off the list, the next
            // integrates finished load operations. A loop with only one of them could leave a
            // download waiting until the deadline.
            UpdateWWWAssetBundleStreams();
            GetPreloadManager().IntegrateFinishedOperations();
            std::this_thread::sleep_for(std::chrono::milliseconds(2));
        }
        // A last look, because the condition may have come true in the final pass, after it was
        // asked.
        return done();
    }

    // Polls the transfer only and runs no frame update. That lets a test see the state in between,
    // where all bytes have come but the stream is still on the list.
    static void WaitForTransfer(WebWWW* www)
    {
        const auto end = std::chrono::steady_clock::now() + kDeadline;
        while (!www->IsDownloadingDone() && std::chrono::steady_clock::now() < end)
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        // A fatal failure returns from this helper only; the calling test goes on to its next
        // line.
        ASSERT_TRUE(www->IsDownloadingDone());
    }

    // Records a bundle for tear-down and hands the same pointer back, so a call can be wrapped
    // around the expression that makes the bundle. Null passes through unrecorded.
    AssetBundle* Keep(AssetBundle* bundle)
    {
        if (bundle != nullptr)
            m_Loaded.push_back(bundle->GetInstanceID());
        return bundle;
    }

    // Proves that the bundle works, not just that it exists: its name, the lookup by path and the
    // object behind the asset are all checked. A null bundle is recorded as a failure with the
    // label, and the caller carries on.
    static void ExpectRock(AssetBundle* bundle, const std::string& label)
    {
        ASSERT_NE(nullptr, bundle) << label;
        EXPECT_STREQ("props", bundle->GetAssetBundleNameText()) << label;
        // An empty range, with both ends equal, means that the path is not in the bundle.
        const AssetBundle::range found = bundle->FindAssetsByPath("assets/rock.prefab");
        ASSERT_TRUE(found.first != found.second) << label;
        Object* rock = found.first->second.asset.Get();
        ASSERT_NE(nullptr, rock) << label;
        EXPECT_STREQ("rock", static_cast<Quelt::GameObject*>(rock)->GetName()) << label;
    }

    // The entry's name is made from URL and hash together, so both must be the ones given to the
    // download. The cache asked is the current one, which matters after a test has reopened it.
    QueltStr EntryFolder(const std::string& url, const Hash128& hash)
    {
        Cache& cache = GetCachingManager().GetCurrentCache();
        return cache.GetFolderPath(Cache::GetEntryName(QueltStr(url.c_str()), hash), false);
    }

    // A cached download run to its end; the bundle is kept for tear-down.
    AssetBundle* RunCached(const std::string& url, const Hash128& hash, uint32_t crc, std::string* error = nullptr,
                           std::string* console = nullptr)
    {
        // Capturing starts before the download is created, so that lines printed by its creation
        // are caught too. Googletest allows one capture of stdout at a time, so it also ends in
        // this function.
        if (console)
            testing::internal::CaptureStdout();
        WWWCached* www = CreateWWWCached(url.c_str(), hash, crc);
        EXPECT_TRUE(RunFramesUntil([&] { return www->IsDone(); })) << url;
        const char* text = www->GetError();
        // No error becomes an empty string, which tests compare with "". The copy is made before
        // Release, after which text must not be used.
        if (error)
            *error = text ? text : "";
        // After an error the bundle is not asked for, and the caller gets null.
        AssetBundle* bundle = text ? nullptr : Keep(www->GetAssetBundle());
        if (console)
            *console = testing::internal::GetCapturedStdout();
        // The download goes before the caller looks at the bundle, so every check on the result
        // also shows that the bundle outlives its download.
        www->Release();
        return bundle;
    }

    fs::path m_Folder;
    Bytes m_InPlace, m_Streamed;
    std::unique_ptr<WebTestServer> m_Server;
    // Instance IDs rather than pointers: a bundle that a test has already unloaded is looked up as
    // null instead of being a dangling pointer.
    std::vector<int> m_Loaded;
    std::string m_PreviousCacheHome;
    // Tells a variable that was not set from one set to an empty text, so tear-down can restore
    // either.
    bool m_HadCacheHome = false;
};
} // namespace

TEST_F(WWWBundleStreamTest, AStreamedBundleIsDoneOnlyOnceTheFrameHasTakenItsStream)
{
    struct
    {
        const char* name;
        const char* path;
    } cases[] = {{"in place", "/props.bundle"}, {"streamed LZMA", "/props-lzma.bundle"}};
    for (const auto& c : cases)
    {
        WWWCurl* www = CreateWWW(m_Server->Url(c.path).c_str(), nullptr, -1, {});
        // RunFramesUntil would not do here, since its frame update would take the stream before
        // the state in between could be checked.
        WaitForTransfer(www);
        WWWAssetBundleStream* stream = www->GetAssetBundleStream();
        ASSERT_NE(nullptr, stream) << c.name;
        EXPECT_TRUE(stream->IsFinished()) << c.name;
        // A finished stream alone does not make the download done; the stream also has to be taken
        // off the list, which the single update below does.
        EXPECT_FALSE(www->IsDone()) << c.name << ": not before the frame's update";
        EXPECT_FALSE(www->IsStoredInCache()) << c.name;
        UpdateWWWAssetBundleStreams();
        EXPECT_TRUE(stream->IsRemoved()) << c.name;
        EXPECT_TRUE(www->IsDone()) << c.name;
        EXPECT_EQ(nullptr, www->GetError()) << c.name;
        // The bytes stay readable beside the bundle.
        www->Lock();
        // For the LZMA case this is the size of the compressed bytes that were sent, not of the
        // decoded data.
        EXPECT_EQ(std::string(c.path) == "/props.bundle" ? m_InPlace.size() : m_Streamed.size(), www->GetSize());
        www->Unlock();
        AssetBundle* bundle = Keep(www->GetAssetBundle());
        ExpectRock(bundle, c.name);
        EXPECT_EQ(bundle, www->GetAssetBundle()) << c.name << ": taken once, then kept";
        www->Release();
        // Unloaded within the pass, so the second case does not start with a bundle of the same
        // name loaded.
        UnloadAssetBundle(bundle, true);
    }
}

TEST_F(WWWBundleStreamTest, WaitingTakesTheStreamAndBytesThatAreNoBundleMakeNone)
{
    WWWCurl* www = CreateWWW(m_Server->Url("/props.bundle").c_str(), nullptr, -1, {});
    // No frame update runs in this half of the test, so blocking has to take the stream off the
    // list by itself.
    www->BlockUntilDone();
    EXPECT_TRUE(www->IsDone()) << "waited for: no frame needed";
    ExpectRock(Keep(www->GetAssetBundle()), "waited");
    www->Release();

    WWWCurl* text = CreateWWW(m_Server->Url("/text").c_str(), nullptr, -1, {});
    WaitForTransfer(text);
    // With no stream made for these bytes there is nothing for a frame to take, so the end of the
    // transfer is enough.
    EXPECT_TRUE(text->IsDone());
    EXPECT_EQ(nullptr, text->GetAssetBundleStream());
    EXPECT_EQ(nullptr, text->GetAssetBundle());
    text->Release();
}

TEST_F(WWWBundleStreamTest, ABundleThatDoesNotArriveWholeEndsInAnErrorWithoutAHang)
{
    struct
    {
        const char* name;
        const char* path;
        const char* error; // part of the download's error
    } cases[] = {
        // The transfer went well; the stream did not.
        {"truncated body", "/half.bundle", " URL: "},
        // The server's length was a lie: libcurl's own error.
        {"connection cut", "/cut.bundle", "transfer closed"},
        {"HTTP error", "/missing.bundle", "404 Not Found"},
        // Tables that claim 2 GiB: the stream waits for them, and fails.
        {"tables size lie", "/tables.bundle", " URL: "},
    };
    // The 404 answer carries the whole, valid bundle as its body, so that error has to come from
    // the status and not from the bytes.
    for (const auto& c : cases)
    {
        LogCapture log;
        WWWCurl* www = CreateWWW(m_Server->Url(c.path).c_str(), nullptr, -1, {});
        ASSERT_TRUE(RunFramesUntil([&] { return www->IsDone(); })) << c.name;
        // Blocking on a download that has already failed must return as well.
        www->BlockUntilDone();
        const char* error = www->GetError();
        ASSERT_NE(nullptr, error) << c.name;
        EXPECT_NE(std::string(error).find(c.error), std::string::npos) << c.name << ": " << error;
        EXPECT_EQ(nullptr, www->GetAssetBundle()) << c.name;
        www->Lock();
        // Only an upper bound, because the cases end after different numbers of bytes; a claimed
        // size must not show up here.
        EXPECT_LE(www->GetSize(), m_InPlace.size()) << c.name;
        www->Unlock();
        www->Release();
    }
    // A load that failed must not leave its bundle registered under its name.
    EXPECT_EQ(nullptr, GetAssetBundleManager().FindBundleByName("props"));
}

TEST_F(WWWBundleStreamTest, ATotalSizeTheBundleOnlyClaimsSizesNoBuffer)
{
    // Without a content length the download sizes its buffer by the bundle's
    // header; a petabyte there must not become an allocation.
    WWWCurl* www = CreateWWW(m_Server->Url("/huge.bundle").c_str(), nullptr, -1, {});
    // The header claims 2^50 bytes and far fewer come, yet the download ends normally once the
    // server closes the connection.
    ASSERT_TRUE(RunFramesUntil([&] { return www->IsDone(); }));
    EXPECT_EQ(nullptr, www->GetError());
    // Every byte came, and the reader does not go by the claimed total.
    ExpectRock(Keep(www->GetAssetBundle()), "claimed a petabyte");
    www->Lock();
    EXPECT_EQ(m_InPlace.size(), www->GetSize());
    www->Unlock();
    www->Release();
}

TEST_F(WWWBundleStreamTest, ACancelledStreamedDownloadIsDoneWithTheCancelError)
{
    WWWCurl* www = CreateWWW(m_Server->Url("/slow.bundle").c_str(), nullptr, -1, {});
    // Waits until the first bytes have been taken for a bundle and a stream exists. As the server
    // holds back the rest, the cancel below hits a load in the middle of its input.
    ASSERT_TRUE(RunFramesUntil([&] { return www->GetAssetBundleStream() != nullptr; }));
    EXPECT_FALSE(www->IsDone());
    EXPECT_TRUE(www->Cancel());
    // Cancelling does not have to finish the download on the spot, so frames run until it is done.
    ASSERT_TRUE(RunFramesUntil([&] { return www->IsDone(); }));
    www->BlockUntilDone();
    EXPECT_STREQ("WWW request was cancelled", www->GetError());
    EXPECT_EQ(nullptr, www->GetAssetBundle());
    www->Release();
}

TEST_F(WWWBundleStreamTest, ACachedDownloadFetchesOnceThenLoadsFromTheCache)
{
    const std::string url = m_Server->Url("/props-lzma.bundle");
    const Hash128 hash(4, 2);
    std::string error, console;
    AssetBundle* first = RunCached(url, hash, 0, &error, &console);
    EXPECT_EQ("", error);
    ExpectRock(first, "downloaded");
    EXPECT_EQ(1, m_Server->RequestCount());
    EXPECT_NE(console.find("starting www download: " + url + "\n"), std::string::npos) << console;
    const std::string loading = "loading from cache: " + url + "\n";
    ASSERT_NE(console.find(loading), std::string::npos) << console;
    // The first and the last match being the same place means exactly one match.
    EXPECT_EQ(console.find(loading), console.rfind(loading)) << "printed once";
    EXPECT_TRUE(fs::is_regular_file(JoinPath(EntryFolder(url, hash), "__data").c_str()));
    EXPECT_TRUE(GetCachingManager().IsVersionCached(QueltStr(url.c_str()), hash));
    // Without this the second run would meet a bundle that is still loaded, and would not show
    // that the cache can provide it.
    UnloadAssetBundle(first, true);

    // Already there: no network at all.
    AssetBundle* second = RunCached(url, hash, 0, &error, &console);
    EXPECT_EQ("", error);
    ExpectRock(second, "from the cache");
    EXPECT_EQ(1, m_Server->RequestCount());
    EXPECT_EQ(console.find("starting www download"), std::string::npos) << console;
}

TEST_F(WWWBundleStreamTest, ACachedDownloadStartedWhileTheCacheIsScannedIsKept)
{
    // Enough entries that the start-up scan is still reading them when the
    // game's first download starts.
    DestroyCachingManager();
    // The manager is gone at this point, so the old entries are all on disk before the new scan
    // starts.
    const QueltStr root = GetCacheFolderPath("Game", true);
    for (int i = 0; i < 3000; ++i)
    {
        const std::string entry = std::string(root.c_str()) + "/old" + std::to_string(i);
        fs::create_directories(entry);
        // The temporary stream is closed at the end of the statement, so each file is complete
        // before the cache is opened.
        std::ofstream(entry + "/__info") << "-1\n1\n1\n__data\n";
    }
    GetCachingManager().OpenCache("Game", INT64_MAX);
    // Without a running scan the rest would prove nothing, so the test stops here rather than pass
    // for the wrong reason.
    ASSERT_FALSE(GetCachingManager().GetCurrentCache().IsReady()) << "the scan is still running";
    const std::string url = m_Server->Url("/props-lzma.bundle");
    const Hash128 hash(8, 1);
    std::string error;
    AssetBundle* first = RunCached(url, hash, 0, &error);
    EXPECT_EQ("", error);
    ExpectRock(first, "downloaded during the scan");
    UnloadAssetBundle(first, true);
    EXPECT_TRUE(fs::is_regular_file(JoinPath(EntryFolder(url, hash), "__data").c_str())) << "kept in the cache";
    // The list is final only after the scan. The new entry could be recorded by the download and
    // be met on disk by the scan too, hence the count of exactly one.
    GetCachingManager().GetCurrentCache().WaitForScan();
    std::vector<CacheEntry> entries;
    GetCachingManager().GetCurrentCache().GetEntries(entries);
    const QueltStr kept = EntryFolder(url, hash);
    EXPECT_EQ(1, std::count_if(entries.begin(), entries.end(), [&](const CacheEntry& e) { return e.path == kept; }))
        << "recorded once";

    AssetBundle* second = RunCached(url, hash, 0, &error);
    EXPECT_EQ("", error);
    ExpectRock(second, "from the cache");
    EXPECT_EQ(1, m_Server->RequestCount()) << "not downloaded again";
}

TEST_F(WWWBundleStreamTest, ACachedDownloadOfBytesThatAreNoBundleEndsWithAnError)
{
    const std::string url = m_Server->Url("/text");
    std::string error;
    EXPECT_EQ(RunCached(url, Hash128(3, 3), 0, &error), nullptr);
    EXPECT_EQ("The data downloaded from '" + url + "' is not an asset bundle", error);
    // Unlike a broken cache entry, freshly downloaded bytes that are no bundle are not fetched a
    // second time.
    EXPECT_EQ(1, m_Server->RequestCount()) << "fetched once";
    EXPECT_FALSE(fs::exists(EntryFolder(url, Hash128(3, 3)).c_str())) << "nothing kept";
}

TEST_F(WWWBundleStreamTest, ACachedDownloadGivesOnlyItsBundle)
{
    const std::string url = m_Server->Url("/props.bundle");
    WWWCached* www = CreateWWWCached(url.c_str(), Hash128(5, 5), 0);
    ASSERT_TRUE(RunFramesUntil([&] { return www->IsDone(); }));
    EXPECT_EQ(WebWWW::kTypeCached, www->GetType());
    EXPECT_FALSE(www->IsStoredInCache());
    EXPECT_FLOAT_EQ(1.0f, www->GetProgress());
    EXPECT_EQ(0.0f, www->GetETA());
    {
        // The capture covers just the two accessors, which return nothing and log an error; the
        // bundle is still available afterwards.
        LogCapture log;
        EXPECT_EQ(nullptr, www->GetData());
        EXPECT_EQ(0u, www->GetSize());
        EXPECT_TRUE(log.Contains("WWWCached data can only be accessed using the assetBundle property!"));
    }
    ExpectRock(Keep(www->GetAssetBundle()), "cached");
    www->Release();

    // A URL that fails: the download's error, no bundle.
    LogCapture log;
    std::string error;
    // The server has no case for this path, so its last branch answers with a 404.
    EXPECT_EQ(nullptr, RunCached(m_Server->Url("/nowhere.bundle"), Hash128(5, 6), 0, &error));
    EXPECT_NE(error.find("404"), std::string::npos) << error;
}

TEST_F(WWWBundleStreamTest, CancellingACachedDownloadWhoseLoadRunsUnloadsItsBundle)
{
    const std::string url = m_Server->Url("/props.bundle");
    const Hash128 hash(7, 7);
    // The first run fills the cache; unloading its bundle makes sure that one found later can only
    // come from the second download.
    UnloadAssetBundle(RunCached(url, hash, 0), true);
    ASSERT_EQ(nullptr, GetAssetBundleManager().FindBundleByName("props"));

    WWWCached* www = CreateWWWCached(url.c_str(), hash, 0);
    // No frame has run since the creation, so the load from the cache has to start with the
    // download itself.
    ASSERT_TRUE(www->HasCacheLoad());
    // Here the cancel returns false and the download is done at once, whereas cancelling a running
    // transfer returns true.
    EXPECT_FALSE(www->Cancel());
    EXPECT_TRUE(www->IsDone());
    EXPECT_EQ(nullptr, GetAssetBundleManager().FindBundleByName("props")) << "the load's bundle went";
    www->Release();
    EXPECT_EQ(1, m_Server->RequestCount());
}

TEST_F(WWWBundleStreamTest, ABrokenCacheEntryIsFetchedAgainAndNothingOutsideIsTouched)
{
    const std::string url = m_Server->Url("/props.bundle");
    // What links in the cache point at: a file that is no bundle, and a
    // folder with a file in it. A broken entry is deleted; these must stay.
    const fs::path outside = m_Folder / "outside";
    fs::create_directories(outside / "folder");
    const Bytes kept = {'k', 'e', 'p', 't'};
    WriteFileBytes((outside / "file.txt").string(), kept);
    WriteFileBytes((outside / "folder" / "inner.txt").string(), kept);
    struct
    {
        const char* name;
        // A plain function pointer: the lambdas capture nothing, so the paths they need come in as
        // arguments.
        void (*breakEntry)(const fs::path& data, const fs::path& outside);
    } cases[] = {
        {"truncated", [](const fs::path& data, const fs::path&) { fs::resize_file(data, fs::file_size(data) / 3); }},
        {"empty", [](const fs::path& data, const fs::path&) { fs::resize_file(data, 0); }},
        {"a FIFO",
         [](const fs::path& data, const fs::path&)
         {
             // Opening a FIFO for reading normally blocks until something opens it for writing, so
             // this entry would hang a reader that simply opens it.
             fs::remove(data);
             ASSERT_EQ(0, ::mkfifo(data.c_str(), 0600));
         }},
        {"a link to a file outside",
         [](const fs::path& data, const fs::path& outside)
         {
             fs::remove(data);
             fs::create_symlink(outside / "file.txt", data);
         }},
        {"a link to a folder outside",
         [](const fs::path& data, const fs::path& outside)
         {
             fs::remove(data);
             fs::create_symlink(outside / "folder", data);
         }},
        {"the entry a link to a folder outside",
         [](const fs::path& data, const fs::path& outside)
         {
             // Here the entry's folder itself is replaced. Anything written to or deleted from the
             // entry by its path would then land in the outside folder.
             const fs::path entry = data.parent_path();
             fs::remove_all(entry);
             fs::create_directory_symlink(outside / "folder", entry);
         }},
        {"a folder",
         [](const fs::path& data, const fs::path&)
         {
             fs::remove(data);
             fs::create_directory(data);
         }},
    };
    uint64_t version = 30;
    for (const auto& c : cases)
    {
        // Counts up before use, so the seven cases get 31 to 37. A hash of its own gives each case
        // a new entry that the previous case has not touched.
        const Hash128 hash(++version, 1);
        UnloadAssetBundle(RunCached(url, hash, 0), true);
        // Taken after the download that filled the entry, so exactly one more request means that
        // the broken entry was replaced.
        const int requests = m_Server->RequestCount();
        const fs::path data = fs::path(JoinPath(EntryFolder(url, hash), "__data").c_str());
        ASSERT_TRUE(fs::is_regular_file(data)) << c.name;
        c.breakEntry(data, outside);

        LogCapture log;
        std::string error;
        AssetBundle* bundle = RunCached(url, hash, 0, &error);
        EXPECT_EQ("", error) << c.name;
        ExpectRock(bundle, c.name);
        EXPECT_EQ(requests + 1, m_Server->RequestCount()) << c.name << ": fetched again";
        UnloadAssetBundle(bundle, true);
        EXPECT_EQ(kept, ReadFileBytes((outside / "file.txt").string())) << c.name << ": links' targets stay";
        EXPECT_EQ(kept, ReadFileBytes((outside / "folder" / "inner.txt").string())) << c.name;
        // A default-made iterator is the end of the range, so this counts the folder's entries;
        // inner.txt must be the only one.
        EXPECT_EQ(1, std::distance(fs::directory_iterator(outside / "folder"), fs::directory_iterator()))
            << c.name << ": nothing written through a link";
    }
}
} // namespace www_bundle_stream_tests
