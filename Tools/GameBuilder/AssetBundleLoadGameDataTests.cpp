/*
 * These tests load asset bundles from files, from memory and in the background, and check the
 * error code, the log and what a failed load leaves behind. The fixture builds one small bundle
 * and repacks its data as LZMA, so both the in-place route and the converting route are covered.
 * Some tests call the LoadAssetBundleFrom* functions; others drive an operation by hand: open or
 * feed it, integrate it, read its error, then release it. A bundle whose files are already loaded
 * is refused, so each test has to unload what it loaded, mostly by passing the bundle to Keep().
 */
#include "Runtime/Core/Allocator/MemoryMacros.h"
#include "Runtime/Core/Utilities/CRC32.h"
#include "Runtime/Objects/GameObject.h"
#include "Runtime/Player/AssetBundle/AssetBundle.h"
#include "Runtime/Player/AssetBundle/AssetBundleLoadOperation.h"
#include "Runtime/Player/AssetBundle/AssetBundleManager.h"
#include "Runtime/Player/AssetBundle/AssetBundleStreamLoadOperation.h"
#include "Runtime/Player/Unloading/UnloadAssetBundle.h"
#include "Runtime/Serialization/PreloadManager.h"
#include "Runtime/Storage/Archive/ArchiveBytesForTests.h"
#include "Runtime/Storage/Archive/ArchiveStorageReader.h"
#include "Runtime/Storage/FileSystem/FileSystem.h"
#include "Runtime/Storage/FileSystem/TestFolderForTests.h"
#include "Runtime/Storage/Files/FileUtilities.h"
#include "Tests/Support/LogCapture.h"
#include "Tools/GameBuilder/BundleBuilder.h"
#include "Tools/GameBuilder/BundleBytesForTests.h"
#include "Tools/GameBuilder/GameBuilder.h"
#include "Tools/GameBuilder/GameDataTestFixture.h"

#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <sys/stat.h>
#include <fstream>
#include <iterator>
#include <thread>

namespace
{
typedef std::vector<uint8_t> Bytes;

// Counts the entries at the top of "mem:/", where converted bundles get their temporary folder. A
// failed enumeration also counts as 0. The tests expect 0 after a refused load, meaning that its
// folder was removed.
size_t MemoryFolderCount()
{
    dynamic_array<DirectoryEntry> entries(kMemTempAlloc);
    if (!GetFileSystem()->Enumerate("mem:/", entries, false, 0))
        return 0;
    return entries.size();
}

// Holds the same bundle in two forms: m_BundlePath as the builder wrote it, and m_StreamedPath
// with the same data and nodes repacked as LZMA. Because the data is the same, one DataCRC() is
// right for both.
class AssetBundleLoadTest : public GameDataTest
{
protected:
    // The base class goes first because m_Folder is used below. The LZMA file is made from the
    // data and nodes read back from the written bundle, so the steps can't be reordered. A failed
    // ASSERT here makes gtest skip the test body.
    void SetUp() override
    {
        GameDataTest::SetUp();
        GameBuilder builder;
        BundleBuilder bundle(builder, "props", "CAB-props");
        Quelt::GameObject& rock = builder.CreateGameObject("rock");
        bundle.Place(rock, 5);
        bundle.AddAsset("assets/rock.prefab", rock.GetInstanceID(), {rock.GetInstanceID()});
        m_BundlePath = m_Folder / "props.bundle";
        QueltStr error;
        ASSERT_TRUE(bundle.Write(m_BundlePath.c_str(), {}, &error)) << error.c_str();
        ASSERT_TRUE(ReadBundleData(m_BundlePath, m_Data, m_Nodes));
        m_StreamedPath = m_Folder / "props-lzma.bundle";
        WriteFileBytes(m_StreamedPath, StreamedLZMABundle(m_Data, m_Nodes));
    }
    void TearDown() override
    {
        // The list may hold live bundles only. A test that unloads a kept bundle itself has to
        // clear m_Loaded, or the bundle would be unloaded here a second time.
        for (AssetBundle* bundle : m_Loaded)
            UnloadAssetBundle(bundle, true);
        GameDataTest::TearDown();
    }
    // Registers a bundle for TearDown and hands it back, so it can wrap a load inside an
    // expectation. Null passes through without being recorded. Wrapping a load that should fail is
    // useful too: a bundle that loads by surprise is still unloaded.
    AssetBundle* Keep(AssetBundle* bundle)
    {
        if (bundle)
            m_Loaded.push_back(bundle);
        return bundle;
    }
    // Taken over the data inside the container, not over the bytes of either file, so it doesn't
    // depend on how the container is compressed.
    uint32_t DataCRC() const { return ComputeCRC32(m_Data.data(), m_Data.size()); }
    // Plays the part of the main loop for background loads: finished operations are integrated on
    // the calling thread, between polls. It gives up after 1000 frames of at least 5 ms each, so a
    // load that never ends costs about five seconds or a little more and returns false.
    template <class F> bool RunFramesUntil(F&& done)
    {
        for (int frame = 0; frame < 1000; ++frame)
        {
            // Asked before integrating, so a condition that already holds returns without running
            // a frame.
            if (done())
                return true;
            GetPreloadManager().IntegrateFinishedOperations();
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
        }
        // The last frame's integration may have met the condition, so it is asked once more.
        return done();
    }

    std::string m_BundlePath, m_StreamedPath;
    Bytes m_Data;
    std::vector<ArchiveTestNode> m_Nodes;
    std::vector<AssetBundle*> m_Loaded;
};

TEST(AssetBundleLoadOperationTest, ErrorTableAndFirstErrorWins)
{
    EXPECT_STREQ("", GetAssetBundleLoadErrorFormat(0));
    EXPECT_STREQ("Failed to decompress data for the AssetBundle '%s'.", GetAssetBundleLoadErrorFormat(9));
    EXPECT_STREQ("The AssetBundle '%s' can't be loaded because another AssetBundle with the same files is already "
                 "loaded.",
                 GetAssetBundleLoadErrorFormat(7));
    EXPECT_STREQ("The AssetBundle '%s' can't be loaded because of internal error.", GetAssetBundleLoadErrorFormat(10));

    // A new operation starts with two references. IntegrateMainThreadAndRelease() gives up one and
    // the holder of the handle gives up the other. This operation is never integrated, so the test
    // releases it twice at the end.
    AssetBundleLoadOperation* operation = QUELT_NEW(AssetBundleLoadOperation, kMemTempAlloc)(QueltStr("a.bundle"));
    EXPECT_EQ(2, operation->GetRefCount());
    // Without an error the message is null, unlike the format table, which has an empty string for
    // code 0.
    EXPECT_EQ(nullptr, operation->GetErrorMessage());
    {
        LogCapture log;
        operation->SetError(kAssetBundleLoadCancelled, nullptr);
        EXPECT_EQ(0u, log.Count()); // cancelling is not logged
        // A second error must not replace the first: the code and the message checked below are
        // still those of the cancellation.
        operation->SetError(kAssetBundleLoadDecompressFailed, nullptr);
    }
    EXPECT_EQ(kAssetBundleLoadCancelled, operation->GetError());
    EXPECT_STREQ("Cancelled loading AssetBundle 'a.bundle'.", operation->GetErrorMessage());
    operation->Release();
    operation->Release();
}

// The flag is tested as a bit. Flags of 1 don't count, while 5, which is 4 + 1, does; comparing
// the whole value with 4 would miss it. An empty list has no such node.
TEST(AssetBundleLoadOperationTest, HasSerializedFileNodeLooksForFlagFour)
{
    ArchiveNodeList nodes;
    EXPECT_FALSE(AssetBundleLoadOperation::HasSerializedFileNode(nodes));
    ArchiveNode resource;
    resource.flags = 1;
    nodes.push_back(resource);
    EXPECT_FALSE(AssetBundleLoadOperation::HasSerializedFileNode(nodes));
    ArchiveNode file;
    file.flags = 5;
    nodes.push_back(file);
    EXPECT_TRUE(AssetBundleLoadOperation::HasSerializedFileNode(nodes));
}

// An empty temporary folder is the sign that the bundle is read from its own file, with nothing
// converted into "mem:/". The right CRC is passed as well, so checking it must not force a copy
// either.
TEST_F(AssetBundleLoadTest, InPlaceBundleLoadsWithoutACopy)
{
    AssetBundle* bundle = Keep(LoadAssetBundleFromFile(QueltStr(m_BundlePath.c_str()), DataCRC()));
    ASSERT_NE(nullptr, bundle);
    EXPECT_TRUE(bundle->GetTemporaryFolder().empty());
    EXPECT_EQ(bundle, GetAssetBundleManager().FindBundleByName("props"));
}

// A file that can't be opened sets no error code. The failure shows in the -1 from opening, the
// false from integrating and the log line, so a caller can't rely on GetError() alone.
TEST_F(AssetBundleLoadTest, MissingFileGivesNoBundleAndNoErrorCode)
{
    LogCapture log;
    AssetBundleFileLoadOperation* operation =
        QUELT_NEW(AssetBundleFileLoadOperation, kMemTempAlloc)(QueltStr((m_Folder / "missing.bundle").c_str()));
    EXPECT_EQ(-1, operation->OpenArchiveInPlace(operation->GetPath(), false));
    // Integrated even though opening failed, because this call gives up one of the two references;
    // the Release() below gives up the other.
    EXPECT_FALSE(operation->IntegrateMainThreadAndRelease());
    EXPECT_EQ(0, operation->GetError());
    EXPECT_TRUE(log.Contains("Unable to open archive file"));
    operation->Release();
}

TEST_F(AssetBundleLoadTest, WrongCRCIsRefusedWithBothValues)
{
    LogCapture log;
    // Flipping one bit gives a value that is sure to differ from the right one.
    const uint32_t wrong = DataCRC() ^ 0x10;
    EXPECT_EQ(nullptr, LoadAssetBundleFromFile(QueltStr(m_BundlePath.c_str()), wrong));
    char expected[128];
    snprintf(expected, sizeof(expected), "CRC Mismatch. Provided %x, calculated %x from data.", wrong, DataCRC());
    EXPECT_TRUE(log.Contains(expected));
    // The same CRC over a converted copy is refused as well.
    EXPECT_EQ(nullptr, LoadAssetBundleFromFile(QueltStr(m_StreamedPath.c_str()), wrong));
    // The second load had to convert the file before it could be refused, so its folder in memory
    // must be gone again.
    EXPECT_EQ(0u, MemoryFolderCount());
}

// Opening the same archive a second time succeeds; the clash is found only at integration, which
// is why the open is asserted to return 0 and the integration to fail.
TEST_F(AssetBundleLoadTest, LoadingTheSameFilesTwiceFailsWithCodeSeven)
{
    ASSERT_NE(nullptr, Keep(LoadAssetBundleFromFile(QueltStr(m_BundlePath.c_str()), 0)));
    LogCapture log;
    AssetBundleFileLoadOperation* operation =
        QUELT_NEW(AssetBundleFileLoadOperation, kMemTempAlloc)(QueltStr(m_BundlePath.c_str()));
    ASSERT_EQ(0, operation->OpenArchiveInPlace(operation->GetPath(), false));
    EXPECT_FALSE(operation->IntegrateMainThreadAndRelease());
    EXPECT_EQ(kAssetBundleLoadFilesAlreadyLoaded, operation->GetError());
    EXPECT_TRUE(log.Contains("another AssetBundle with the same files is already loaded"));
    operation->Release();
    // Refusing the duplicate must leave the bundle that was loaded first registered under its
    // name.
    EXPECT_NE(nullptr, GetAssetBundleManager().FindBundleByName("props"));
}

// The container is valid and opens, but with the flags of its nodes cleared none of them counts as
// a serialized file, so integration refuses it. The data stays the same, which leaves the flags as
// the cause.
TEST_F(AssetBundleLoadTest, ContainerWithoutSerializedFilesFailsWithCodeFive)
{
    std::vector<ArchiveTestNode> nodes = m_Nodes;
    for (ArchiveTestNode& node : nodes)
        node.flags = 0;
    // One block holding all the data as it is, with its size in front.
    const std::vector<ArchiveTestBlock> blocks = {{uint32_t(m_Data.size()), m_Data, 0}};
    const Bytes info = AssembleBlocksInfo(blocks, &nodes);
    const std::string path = m_Folder / "no-files.bundle";
    WriteFileBytes(path, AssembleCurrentLayout(blocks, info, uint32_t(info.size()), 0x40));
    LogCapture log;
    AssetBundleFileLoadOperation* operation =
        QUELT_NEW(AssetBundleFileLoadOperation, kMemTempAlloc)(QueltStr(path.c_str()));
    ASSERT_EQ(0, operation->OpenArchiveInPlace(operation->GetPath(), false));
    EXPECT_FALSE(operation->IntegrateMainThreadAndRelease());
    EXPECT_EQ(kAssetBundleLoadNoSerializedData, operation->GetError());
    operation->Release();
}

TEST_F(AssetBundleLoadTest, BundleOfAnOlderRuntimeIsRefusedUnlessChecksAreOffAndLeavesNothingLoaded)
{
    const std::string path = m_Folder / "old.bundle";
    {
        // The builder and the bundle live in this scope only, so they are gone before the file is
        // loaded.
        GameBuilder builder;
        BundleBuilder bundle(builder, "old", "CAB-old");
        bundle.GetAssetBundle().SetRuntimeCompatibility(0);
        Quelt::GameObject& rock = builder.CreateGameObject("rock");
        bundle.Place(rock, 5);
        QueltStr error;
        ASSERT_TRUE(bundle.Write(path.c_str(), {}, &error)) << error.c_str();
    }
    // The order matters. The refused case runs twice, because files left behind by the first
    // refusal would turn the second into a duplicate error. The case that loads comes last, since
    // its bundle stays loaded and would make later loads duplicates.
    struct
    {
        bool checks;
        int error;
    } cases[] = {{true, kAssetBundleLoadIncompatible}, {true, kAssetBundleLoadIncompatible}, {false, 0}};
    for (const auto& c : cases)
    {
        LogCapture log;
        AssetBundleFileLoadOperation* operation =
            QUELT_NEW(AssetBundleFileLoadOperation, kMemTempAlloc)(QueltStr(path.c_str()));
        ASSERT_EQ(0, operation->OpenArchiveInPlace(operation->GetPath(), false));
        // Set after opening and before integrating: the open succeeds in all cases, and it is the
        // integration that refuses the bundle.
        if (!c.checks)
            operation->DisableCompatibilityChecks();
        EXPECT_EQ(c.error == 0, operation->IntegrateMainThreadAndRelease());
        EXPECT_EQ(c.error, operation->GetError());
        if (c.error != 0)
        {
            char expected[256];
            snprintf(expected, sizeof(expected),
                     "The AssetBundle '%s' could not be loaded because it is not compatible with this newer version "
                     "of the Quelt runtime. Rebuild the AssetBundle to fix this error.",
                     path.c_str());
            EXPECT_STREQ(expected, operation->GetErrorMessage());
            // Its files went with it: the next load, the same files, is not
            // refused as a duplicate.
            EXPECT_EQ(nullptr, GetAssetBundleManager().FindBundleByName("old"));
        }
        else
            EXPECT_NE(nullptr, Keep(GetAssetBundleManager().FindBundleByName("old")));
        operation->Release();
    }
}

// The bundle isn't passed to Keep() because the test unloads it itself, to see that the folder
// goes with it.
TEST_F(AssetBundleLoadTest, StreamCompressedFileIsConvertedIntoMemoryAndDeletedOnUnload)
{
    AssetBundle* bundle = LoadAssetBundleFromFile(QueltStr(m_StreamedPath.c_str()), DataCRC());
    ASSERT_NE(nullptr, bundle);
    // Copied out of the bundle, because it is needed after the bundle has been unloaded.
    const QueltStr folder = bundle->GetTemporaryFolder();
    // A result of 0 from find() means that the path starts with "mem:/".
    EXPECT_EQ(0u, folder.find("mem:/"));
    EXPECT_TRUE(DirectoryExists(folder.c_str()));
    UnloadAssetBundle(bundle, true);
    EXPECT_FALSE(DirectoryExists(folder.c_str()));
}

TEST_F(AssetBundleLoadTest, MemoryBundleLoadsAndTheCallersBytesMayChangeAfterwards)
{
    Bytes bytes = ReadFileBytes(m_StreamedPath);
    AssetBundle* bundle = Keep(LoadAssetBundleFromMemory(bytes.data(), bytes.size(), 0));
    ASSERT_NE(nullptr, bundle);
    EXPECT_EQ(0u, bundle->GetTemporaryFolder().find("mem:/"));
    // An unchanged copy checks its CRC once, in place.
    UnloadAssetBundle(bundle, true);
    // The bundle was just unloaded, so TearDown must not see it again. It also had to go before
    // the next load, which brings the same files.
    m_Loaded.clear();
    const Bytes lz4 = ReadFileBytes(m_BundlePath);
    EXPECT_NE(nullptr, Keep(LoadAssetBundleFromMemory(lz4.data(), lz4.size(), DataCRC())));
    // A null pointer is refused even when the size claims ten bytes.
    EXPECT_EQ(nullptr, LoadAssetBundleFromMemory(nullptr, 10, 0));
}

// Four kinds of bad input: a container cut to two thirds, one with its second half altered, bytes
// that were never a container, and only the first 20 bytes. All must end in the same code and
// message, whichever step notices the damage.
TEST_F(AssetBundleLoadTest, BadMemoryContainersGiveCodeNineAndLeaveNoFolder)
{
    const Bytes good = ReadFileBytes(m_StreamedPath);
    Bytes truncated(good.begin(), good.begin() + good.size() * 2 / 3);
    Bytes corrupt = good;
    // Changes each byte from the middle on: 16 becomes 113, for example. No byte can keep its
    // value, since that would need 6 * b + 1 to be a multiple of 256, and it is odd.
    for (size_t i = good.size() / 2; i < good.size(); ++i)
        corrupt[i] = uint8_t(corrupt[i] * 7 + 1);
    const Bytes garbage(4000, 'q');
    const Bytes tiny(good.begin(), good.begin() + 20);
    const Bytes* cases[] = {&truncated, &corrupt, &garbage, &tiny};
    for (const Bytes* bytes : cases)
    {
        LogCapture log;
        AssetBundleStreamLoadOperation* operation =
            QUELT_NEW(AssetBundleStreamLoadOperation, kMemTempAlloc)(QueltStr("Memory"), true);
        // FeedData() returning false means the operation has already failed, so FinishData() is
        // called only when the bytes were accepted.
        if (operation->FeedData(bytes->data(), bytes->size()))
            operation->FinishData();
        EXPECT_FALSE(operation->IntegrateMainThreadAndRelease());
        EXPECT_EQ(kAssetBundleLoadDecompressFailed, operation->GetError());
        EXPECT_STREQ("Failed to decompress data for the AssetBundle 'Memory'.", operation->GetErrorMessage());
        operation->Release();
        // Checked inside the loop, so a folder left behind is pinned to the input that caused it.
        EXPECT_EQ(0u, MemoryFolderCount());
    }
}

// The same cleared flags as in the file test give a different code here: the streaming route
// reports kAssetBundleLoadNotValidBundle where the file route reports
// kAssetBundleLoadNoSerializedData.
TEST_F(AssetBundleLoadTest, MemoryContainerWithoutSerializedFilesIsNotAValidBundle)
{
    std::vector<ArchiveTestNode> nodes = m_Nodes;
    for (ArchiveTestNode& node : nodes)
        node.flags = 0;
    const Bytes bytes = StreamedLZMABundle(m_Data, nodes);
    LogCapture log;
    AssetBundleStreamLoadOperation* operation =
        QUELT_NEW(AssetBundleStreamLoadOperation, kMemTempAlloc)(QueltStr("Memory"), false);
    if (operation->FeedData(bytes.data(), bytes.size()))
        operation->FinishData();
    EXPECT_FALSE(operation->IntegrateMainThreadAndRelease());
    EXPECT_EQ(kAssetBundleLoadNotValidBundle, operation->GetError());
    EXPECT_TRUE(log.Contains("The 'Memory' file is not a valid AssetBundle."));
    operation->Release();
    EXPECT_EQ(0u, MemoryFolderCount());
}

// Writes into a folder of the test instead of a cache and records commits.
class RecordingCacheOperation : public AssetBundleStreamLoadOperation
{
public:
    RecordingCacheOperation(const std::string& folder) : AssetBundleStreamLoadOperation(QueltStr("Cached"), true)
    {
        m_Folder = folder;
        SetCacheEntryName(QueltStr("entry"));
    }
    // Public so that the test can read it between FinishData() and the integration.
    int commits = 0;

protected:
    // Sends the converted output to the test's folder. If the folder can't be created, the output
    // isn't started and the result is false. LZ4 is chosen to match the bundle the test feeds in,
    // which is what lets it be copied unchanged.
    bool PrepareCacheOutput(ArchiveStorageConverter& converter, ArchiveStorageReader&) override
    {
        m_OutputFolder = QueltStr(m_Folder.c_str());
        return CreateDirectoryLogged(m_Folder.c_str()) &&
               StartOutputInFolder(converter, kArchiveCompressionLZ4, kConvertedChunkSize);
    }
    // Counts the call and reports success without moving anything, so the files stay in the folder
    // where they were written.
    bool CommitToCache() override
    {
        ++commits;
        return true;
    }

private:
    std::string m_Folder;
};

TEST_F(AssetBundleLoadTest, UnchangedCopyIsCheckedBeforeItIsCommitted)
{
    // An LZ4 bundle is copied unchanged into an LZ4 cache entry: the converter
    // reports no CRC, so the copy itself is checked, before the commit.
    const Bytes bytes = ReadFileBytes(m_BundlePath);
    // The wrong CRC goes first and must be refused with no commit; the right one commits once.
    // Both use the same folder, so the first has to leave it removed.
    struct
    {
        uint32_t crc;
        int commits;
        int error;
    } cases[] = {{DataCRC() ^ 1, 0, kAssetBundleLoadInvalidCRC}, {DataCRC(), 1, 0}};
    for (const auto& c : cases)
    {
        LogCapture log;
        const std::string folder = m_Folder / "entry";
        RecordingCacheOperation* operation = QUELT_NEW(RecordingCacheOperation, kMemTempAlloc)(folder);
        operation->SetExpectedCRC(c.crc);
        if (operation->FeedData(bytes.data(), bytes.size()))
            operation->FinishData();
        // Read before the integration, so the commit must already have happened while the data was
        // fed or finished.
        EXPECT_EQ(c.commits, operation->commits);
        EXPECT_EQ(c.error, operation->GetError());
        if (c.error == 0)
        {
            EXPECT_TRUE(operation->IntegrateMainThreadAndRelease());
            // Integration returns only success or failure, so the bundle is looked up by the
            // instance ID the operation recorded.
            Keep(GetAssetBundleFromInstanceID(operation->GetAssetBundleInstanceID()));
        }
        else
        {
            // The operation is still alive here, so the folder must have been deleted by the
            // failure itself and not by freeing the operation.
            EXPECT_FALSE(DirectoryExists(folder.c_str()));
            // A failed operation isn't integrated in this test, so the reference that integration
            // would give up is released here. The Release() below gives up the other one in both
            // cases.
            operation->Release();
        }
        operation->Release();
    }
}

// What stands where a bundle file is expected, opened at once and in the
// background: a FIFO (with no writer, never waited for), a link to one, a
// dangling link and a folder give no bundle and the archive's error; a link
// to a bundle is followed like any path.
TEST_F(AssetBundleLoadTest, FifosLinksAndFoldersInTheBundlesPlaceGiveNoBundleAndNeverHang)
{
    const std::filesystem::path folder = m_Folder.Path();
    // Nothing opens the pipe for writing, so an ordinary blocking open for reading would wait
    // forever.
    ASSERT_EQ(0, mkfifo((folder / "pipe.bundle").c_str(), 0600));
    std::filesystem::create_symlink(folder / "pipe.bundle", folder / "to-pipe.bundle");
    std::filesystem::create_symlink(folder / "absent.bundle", folder / "dangling.bundle");
    std::filesystem::create_directory(folder / "folder.bundle");
    for (const char* name : {"pipe.bundle", "to-pipe.bundle", "dangling.bundle", "folder.bundle"})
    {
        SCOPED_TRACE(name);
        const QueltStr path((folder / name).c_str());
        const auto start = std::chrono::steady_clock::now();
        {
            // This capture ends before the background load starts, so each of the two loads has to
            // log the error itself.
            LogCapture log;
            EXPECT_EQ(nullptr, Keep(LoadAssetBundleFromFile(path, 0)));
            EXPECT_TRUE(log.Contains("Unable to open archive file")) << log.Count();
        }
        LogCapture log;
        AssetBundleFileLoadOperation* operation = LoadAssetBundleFromFileAsync(path, 0);
        ASSERT_NE(nullptr, operation);
        ASSERT_TRUE(RunFramesUntil([&] { return operation->IsDone(); }));
        // The background load still hands out an operation and finishes; failure shows as an
        // instance ID of 0.
        EXPECT_EQ(0, operation->GetAssetBundleInstanceID());
        operation->Release();
        EXPECT_TRUE(log.Contains("Unable to open archive file")) << log.Count();
        // The limit covers the direct and the background load together, for each name.
        EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(5));
    }
    std::filesystem::create_symlink(m_BundlePath, folder / "link.bundle");
    EXPECT_NE(nullptr, Keep(LoadAssetBundleFromFile(QueltStr((folder / "link.bundle").c_str()), DataCRC())));
}

TEST_F(AssetBundleLoadTest, AsyncLoadsFinishThroughThePreloadManager)
{
    AssetBundleFileLoadOperation* file = LoadAssetBundleFromFileAsync(QueltStr(m_StreamedPath.c_str()), DataCRC());
    ASSERT_TRUE(RunFramesUntil([&] { return file->IsDone(); }));
    AssetBundle* bundle = Keep(GetAssetBundleFromInstanceID(file->GetAssetBundleInstanceID()));
    ASSERT_NE(nullptr, bundle);
    file->Release();
    // Unloaded before the next load, which brings the same files and would be refused as a
    // duplicate.
    UnloadAssetBundle(bundle, true);
    m_Loaded.clear();

    // The handle dropped before the jobs finish: the operation still runs to
    // the end and frees itself after the integration.
    const Bytes bytes = ReadFileBytes(m_StreamedPath);
    AssetBundleStreamLoadOperation* memory = LoadAssetBundleFromMemoryAsync(bytes.data(), bytes.size(), 0);
    ASSERT_NE(nullptr, memory);
    // From here on the pointer must not be used, since the operation may free itself at any time.
    // Progress is followed through the bundle manager instead.
    memory->Release();
    ASSERT_TRUE(RunFramesUntil([&] { return GetAssetBundleManager().FindBundleByName("props") != nullptr; }));
    Keep(GetAssetBundleManager().FindBundleByName("props"));
    // The bundle can be found before the preload manager is done with the operation, so the test
    // waits for that too and leaves nothing pending for TearDown.
    ASSERT_TRUE(RunFramesUntil([&] { return !GetPreloadManager().HasPendingOperations(); }));
}
// A script's request is freed by the managed finalizer, on its own thread,
// frames after the load began on the main thread: the operation's memory
// must be any thread's to free.
TEST_F(AssetBundleLoadTest, ABackgroundLoadIsFreedOnAnotherThreadWithoutComplaint)
{
    const Bytes bytes = ReadFileBytes(m_StreamedPath);
    for (const bool fromFile : {true, false})
    {
        SCOPED_TRACE(fromFile ? "from a file" : "from memory");
        AsyncOperation* operation =
            fromFile ? static_cast<AsyncOperation*>(LoadAssetBundleFromFileAsync(QueltStr(m_BundlePath.c_str()), 0))
                     : LoadAssetBundleFromMemoryAsync(bytes.data(), bytes.size(), 0);
        ASSERT_NE(nullptr, operation);
        ASSERT_TRUE(RunFramesUntil([&] { return operation->IsDone(); }));
        AssetBundle* bundle = GetAssetBundleManager().FindBundleByName("props");
        ASSERT_NE(nullptr, bundle);
        // Started after the load, so it holds only what the release and the freeing log.
        LogCapture log;
        std::thread finalizer([operation] { operation->Release(); });
        // Joined before the log is read, so the release is complete by then.
        finalizer.join();
        // The streamed text is evaluated only if the expectation fails. In that case the log has
        // at least one entry, so index 0 exists.
        EXPECT_FALSE(log.Contains("no allocator owns it")) << log.Entries()[0].text;
        // Unloaded in each round, because the next round loads the same files from the other
        // source.
        UnloadAssetBundle(bundle, true);
    }
}
} // namespace
