/*
 * Builds small stored archives in a temporary folder and checks how the archive handler finds,
 * lists, reads and drops their nodes. Lists of test files become archive bytes on disk, a reader
 * or a mount opens them, and the text comes back through an entry, with a marker string for a
 * failed open so that hits and misses can share one table. The first fixture binds entries
 * straight to its own handler, so the file system's routing plays no part. The second one goes
 * through the process-wide file system, which it replaces after each test.
 */
#include "Runtime/Storage/Archive/ArchiveFileSystemHandler.h"

#include "Runtime/Core/Allocator/MemoryMacros.h"
#include "Runtime/Storage/Archive/ArchiveNodeFile.h"
#include "Runtime/Storage/Archive/ArchiveStorageReader.h"
#include "Runtime/Storage/Archive/ArchiveTestFilesForTests.h"
#include "Runtime/Storage/FileSystem/FileAccessor.h"
#include "Runtime/Storage/FileSystem/FileSystemEntry.h"
#include "Runtime/Storage/FileSystem/TestFolderForTests.h"

#include <gtest/gtest.h>

#include <atomic>
#include <thread>

namespace
{
// An entry bound straight to a handler that is not mounted anywhere.
FileSystemEntry EntryOn(FileSystemHandler& handler, const std::string& path)
{
    FileSystemEntry entry;
    // The path is set before binding, so the handler is given an entry that already carries it.
    entry.SetPathOnly(path.c_str());
    handler.BindEntry(entry);
    return entry;
}

// The whole file as text, or "<unopened>".
std::string ReadAll(const FileSystemEntry& entry)
{
    FileAccessor file;
    if (!file.Open(entry, kFileModeRead, 0))
        return "<unopened>";
    // The buffer takes its length from the opened file, so the read below has to fill it exactly.
    std::string text(size_t(file.Size()), '\0');
    uint64_t count = 0;
    // An empty file skips the read and gives an empty string, which differs from both markers. A
    // read that fails or stops early gives "<short>", so cut text cannot pass as the real content.
    if (!text.empty() && (!file.Read(text.size(), &text[0], &count) || count != text.size()))
        return "<short>";
    file.Close();
    return text;
}

class ArchiveFileSystemHandlerTest : public testing::Test
{
protected:
    ~ArchiveFileSystemHandlerTest() override
    {
        // Gives back the one reference made by each OpenReader call. A test that releases a reader
        // itself must therefore create it without OpenReader.
        for (ArchiveStorageReader* reader : m_Readers)
            reader->Release();
    }

    std::string WriteArchive(const std::string& name, const std::vector<ArchiveTestFile>& files)
    {
        // All archives of a test share one folder, so two of them with the same name would share
        // one path.
        const std::string path = m_Folder / name;
        WriteBytesFile(path, AssembleStoredArchive(files));
        return path;
    }

    // An opened reader the fixture releases at the end.
    ArchiveStorageReader* OpenReader(const std::string& name, const std::vector<ArchiveTestFile>& files,
                                     const char* prefix = "")
    {
        ArchiveStorageReader* reader = QUELT_NEW(ArchiveStorageReader, kMemFile)();
        // Recorded before the open is checked, so a reader whose open fails is still released. The
        // check is an EXPECT because a fatal ASSERT cannot be used in a function that returns a
        // value.
        m_Readers.push_back(reader);
        EXPECT_EQ(0, reader->Open(QueltStr(WriteArchive(name, files).c_str())));
        // The prefix is in place before a test hands the reader to AddArchive, since it is part of
        // the paths under which the nodes are found.
        reader->SetMountPrefix(prefix);
        return reader;
    }

    // Binds a new entry for each call, so the result reflects the archives present at that moment.
    std::string Read(const std::string& path) { return ReadAll(EntryOn(m_Handler, path)); }

    // Members are destroyed in reverse order, so the handler goes before the folder that holds the
    // archive files.
    TestFolder m_Folder;
    ArchiveFileSystemHandler m_Handler{"archive:/"};
    std::vector<ArchiveStorageReader*> m_Readers;
};

// "archive:/CAB-1/dir/a.txt" loses "archive:" and then one slash, which leaves "CAB-1/dir/a.txt",
// the prefix "CAB-1/" joined to the node "dir/a.txt". With two slashes, "/CAB-1/dir/a.txt" would
// be left and match nothing.
TEST_F(ArchiveFileSystemHandlerTest, LookupDropsTheRootThenOneSlash)
{
    ASSERT_TRUE(m_Handler.AddArchive(OpenReader("a.bin", {{"dir/a.txt", "alpha"}}, "CAB-1/")));
    ASSERT_TRUE(m_Handler.AddArchive(OpenReader("b.bin", {{"b.txt", "beta"}}, "pre")));
    // The fixture passes "archive:/", yet the root is reported without its slash. Root and slash
    // are dropped separately, which is why "archive:CAB-1/dir/a.txt" is found as well.
    EXPECT_EQ("archive:", m_Handler.GetRoot());

    struct Case
    {
        const char* path;
        const char* expected;
    } cases[] = {
        {"archive:/CAB-1/dir/a.txt", "alpha"},
        {"/CAB-1/dir/a.txt", "alpha"},
        {"CAB-1/dir/a.txt", "alpha"},
        {"archive:CAB-1/dir/a.txt", "alpha"},
        // The prefix is joined to the node path without a separator.
        {"archive:/preb.txt", "beta"},
        {"archive:/pre/b.txt", "<unopened>"},
        // Only one slash goes.
        {"archive://CAB-1/dir/a.txt", "<unopened>"},
        {"archive:/dir/a.txt", "<unopened>"},
    };
    for (const Case& c : cases)
    {
        EXPECT_EQ(c.expected, Read(c.path)) << c.path;
        FileSystemEntry entry = EntryOn(m_Handler, c.path);
        // The marker doubles as the sign of an expected miss, for which Exists must be false and
        // Size zero.
        const bool found = std::string(c.expected) != "<unopened>";
        EXPECT_EQ(found, m_Handler.Exists(entry)) << c.path;
        EXPECT_EQ(found ? strlen(c.expected) : 0u, m_Handler.Size(entry)) << c.path;
    }
}

// All three archives hold "shared.txt" with different text, so the text read shows which archive
// answered. The two "only" files show that a removal takes away just the nodes of the removed
// archive.
TEST_F(ArchiveFileSystemHandlerTest, TheArchiveAddedLastAnswersAndRemovalRestoresWhatItShadowed)
{
    ArchiveStorageReader* older = OpenReader("old.bin", {{"shared.txt", "old"}, {"only-old.txt", "o"}});
    ArchiveStorageReader* middle = OpenReader("mid.bin", {{"shared.txt", "mid"}});
    ArchiveStorageReader* newer = OpenReader("new.bin", {{"shared.txt", "new"}, {"only-new.txt", "n"}});
    m_Handler.AddArchive(older);
    m_Handler.AddArchive(middle);
    m_Handler.AddArchive(newer);
    EXPECT_EQ("new", Read("archive:/shared.txt"));

    // Removing an older archive keeps the newer one's node.
    m_Handler.RemoveArchive(older);
    EXPECT_EQ("new", Read("archive:/shared.txt"));
    // No other archive holds this path, so nothing takes its place.
    EXPECT_EQ("<unopened>", Read("archive:/only-old.txt"));
    EXPECT_EQ("n", Read("archive:/only-new.txt"));

    // Removing the newest brings back the most recent remaining one.
    m_Handler.AddArchive(older);
    // Adding the archive again put it last, so the order was mid, new, old. Taking new out leaves
    // old ahead of mid.
    m_Handler.RemoveArchive(newer);
    EXPECT_EQ("old", Read("archive:/shared.txt"));
    EXPECT_EQ("<unopened>", Read("archive:/only-new.txt"));
    m_Handler.RemoveArchive(older);
    EXPECT_EQ("mid", Read("archive:/shared.txt"));

    // This was the last holder of the path, so there is nothing left to fall back to.
    m_Handler.RemoveArchive(middle);
    EXPECT_EQ("<unopened>", Read("archive:/shared.txt"));
    EXPECT_FALSE(m_Handler.HasArchives());
    // Removing what is not there changes nothing.
    EXPECT_TRUE(m_Handler.RemoveArchive(middle));
}

// A directory can be listed only if it has a node of its own. "assetsX.txt" shares the leading
// letters of "assets" but must not appear among its items, and "assets/sub/b.txt" appears only in
// the recursive listing.
TEST_F(ArchiveFileSystemHandlerTest, EnumerateListsTheItemsOfNodeDirectoriesOnly)
{
    m_Handler.AddArchive(OpenReader("a.bin", {{"assets", "", kNodeFlagDirectory},
                                              {"assets/a.txt", "a"},
                                              {"assets/sub", "", kNodeFlagDirectory},
                                              {"assets/sub/b.txt", "b"},
                                              {"assets/x.tmp", "t"},
                                              {"assetsX.txt", "sibling"},
                                              {"loose/c.txt", "c"}}));
    struct Case
    {
        // The items come back in the form of the query: "archive:/assets" gives items with the
        // root, "assets" gives them without it, and the trailing slash of "assets/" is not
        // doubled. The empty path lists the top level.
        const char* path;
        bool recursive;
        // With both flags set, "x.tmp" and the directory "sub" drop out and only "a.txt" remains.
        int filter;
        bool result;
        std::vector<std::string> items;
    } cases[] = {
        {"archive:/assets", false, 0, true, {"archive:/assets/a.txt", "archive:/assets/sub", "archive:/assets/x.tmp"}},
        {"assets/", false, 0, true, {"assets/a.txt", "assets/sub", "assets/x.tmp"}},
        {"assets", true, 0, true, {"assets/a.txt", "assets/sub", "assets/sub/b.txt", "assets/x.tmp"}},
        {"assets", false, kSkipTemporaryFiles | kSkipVisibleDirectories, true, {"assets/a.txt"}},
        {"", false, 0, true, {"assets", "assetsX.txt"}},
        // "loose" holds nodes but is not itself one.
        {"archive:/loose", false, 0, false, {}},
        {"assets/a.txt", false, 0, false, {}},
    };
    for (const Case& c : cases)
    {
        FileSystemEntry entry = EntryOn(m_Handler, c.path);
        // A new array for each row keeps the items of one listing out of the next comparison.
        dynamic_array<DirectoryEntry> out(kMemDynamicArray);
        EXPECT_EQ(c.result, m_Handler.Enumerate(entry, out, c.recursive, c.filter)) << c.path;
        std::vector<std::string> items;
        for (const DirectoryEntry& item : out)
            items.push_back(item.path);
        // Comparing vectors checks the order of the items too. For the rows that fail, it also
        // checks that nothing was put into the output.
        EXPECT_EQ(c.items, items) << c.path;
    }

    dynamic_array<DirectoryEntry> out(kMemDynamicArray);
    FileSystemEntry entry = EntryOn(m_Handler, "assets");
    m_Handler.Enumerate(entry, out, false, 0);
    // Stops the test on a wrong count, because the lines below index the array. The first item is
    // "a.txt" and the second is "sub".
    ASSERT_EQ(3u, out.size());
    EXPECT_FALSE(out[0].isDirectory);
    EXPECT_TRUE(out[1].isDirectory);
}

TEST_F(ArchiveFileSystemHandlerTest, PathQueriesFollowTheNodeTable)
{
    m_Handler.AddArchive(OpenReader("a.bin", {{"dir", "", kNodeFlagDirectory}, {"dir/f.txt", "f"}, {"g/h.txt", "h"}}));
    FileSystemEntry directory = EntryOn(m_Handler, "archive:/dir");
    FileSystemEntry file = EntryOn(m_Handler, "archive:/dir/f.txt");
    EXPECT_TRUE(m_Handler.IsDirectory(directory));
    EXPECT_FALSE(m_Handler.IsDirectory(file));

    QueltStr parent;
    // The parent has to be a node itself. "dir" is one, whereas "g" exists only as part of the
    // path "g/h.txt", so the second query fails.
    EXPECT_TRUE(m_Handler.GetParentDirectory("archive:/dir/f.txt", parent));
    EXPECT_EQ("archive:/dir", parent);
    EXPECT_FALSE(m_Handler.GetParentDirectory("archive:/g/h.txt", parent));

    // The root may stand anywhere in a path for ServesPath, but IsAbsolutePath accepts it only at
    // the start.
    EXPECT_TRUE(m_Handler.ServesPath("prefix/archive:/x"));
    EXPECT_FALSE(m_Handler.ServesPath("arch/x"));
    EXPECT_TRUE(m_Handler.IsAbsolutePath("archive:/x"));
    EXPECT_FALSE(m_Handler.IsAbsolutePath("x/archive:/x"));
    EXPECT_EQ("archive:/x", m_Handler.ToAbsolutePath("x"));
    // The whole node path counts as the file name here, not just its last part.
    EXPECT_STREQ("dir/f.txt", m_Handler.GetFileName("dir/f.txt"));
    EXPECT_STREQ("Archive", m_Handler.GetName());

    FileSystemEntry other = EntryOn(m_Handler, "archive:/dir/g.txt");
    // The refusal is recorded on the source entry as well as returned.
    EXPECT_FALSE(m_Handler.MoveFile(file, other));
    EXPECT_EQ(kFileErrorNotSupported, file.GetLastError());
    EXPECT_FALSE(m_Handler.CreateFile(other));
    EXPECT_FALSE(m_Handler.Delete(file, false));
}

TEST_F(ArchiveFileSystemHandlerTest, OnlyExistingNodesOpenAndOnlyForReading)
{
    m_Handler.AddArchive(OpenReader("a.bin", {{"f.txt", "data"}}));
    FileAccessor file;
    // The node exists, so it is the write mode alone that makes this open fail. The next one fails
    // for its path.
    EXPECT_FALSE(file.Open(EntryOn(m_Handler, "archive:/f.txt"), kFileModeWrite, 0));
    EXPECT_FALSE(file.Open(EntryOn(m_Handler, "archive:/missing.txt"), kFileModeRead, 0));

    // This entry is bound but never opened, so there is no stream behind it: Close and Read fail
    // and the position reads as zero.
    FileSystemEntry closed = EntryOn(m_Handler, "archive:/f.txt");
    EXPECT_FALSE(m_Handler.Close(closed));
    uint64_t count = 0;
    char buffer[4];
    EXPECT_FALSE(m_Handler.Read(closed, 4, buffer, &count));
    EXPECT_EQ(0u, m_Handler.GetPosition(closed));

    ASSERT_TRUE(file.Open(EntryOn(m_Handler, "archive:/f.txt"), kFileModeRead, 0));
    EXPECT_EQ(4u, file.Size());
    // The open itself succeeded, and still Write and SetLength are refused, as ArchiveNodeFile
    // returns false from both whatever it is given.
    EXPECT_FALSE(file.Write(1, "x", &count));
    EXPECT_FALSE(file.SetLength(1));
    EXPECT_TRUE(file.Close());
}

// A node at the start of the data and one ending with it.
TEST_F(ArchiveFileSystemHandlerTest, ReadingAtTheNodeSizeGivesNoBytesForEveryNode)
{
    // Reading at the end of "last.txt" must work just as at the end of "first.txt".
    // ArchiveNodeFile::ReadAt handles both before it reaches the reader, as no bytes are wanted
    // there.
    m_Handler.AddArchive(OpenReader("a.bin", {{"first.txt", "0123456789"}, {"last.txt", "abcdef"}}));
    struct Case
    {
        const char* path;
        uint64_t size;
    } cases[] = {{"first.txt", 10}, {"last.txt", 6}};
    for (const Case& c : cases)
    {
        FileAccessor file;
        ASSERT_TRUE(file.Open(EntryOn(m_Handler, c.path), kFileModeRead, 0));
        char buffer[16];
        // Starts at a value that no read here can give, so the zero checked below must have been
        // written by ReadAt.
        uint64_t count = 99;
        EXPECT_TRUE(file.ReadAt(c.size, 4, buffer, &count)) << c.path;
        EXPECT_EQ(0u, count) << c.path;
        // One past the size is no longer a valid position, so this fails, unlike the read exactly
        // at the size.
        EXPECT_FALSE(file.ReadAt(c.size + 1, 4, buffer, &count)) << c.path;
        // A read is cut at the node's end, not the archive's.
        EXPECT_TRUE(file.ReadAt(c.size - 2, 8, buffer, &count));
        EXPECT_EQ(2u, count);
        // ReadAt also moves the position. For "first.txt" it starts at 8, is cut from 8 bytes to 2
        // and ends at 10, the node size.
        EXPECT_EQ(c.size, file.GetPosition());
    }
}

// The target must be below the size, so a seek to the very end fails although a read there is
// allowed. From the end the offset is subtracted: with size 10, offset 1 gives 9 and offset 10
// gives 0, while 0 gives 10 and is refused. From position 4, an offset of -5 wraps to a huge
// unsigned value and is refused as well.
TEST_F(ArchiveFileSystemHandlerTest, SeekTargetsMustLieInsideTheNode)
{
    // The second node means the archive's data does not consist of "f.txt" alone, so the limit
    // under test is the node's own size.
    m_Handler.AddArchive(OpenReader("a.bin", {{"f.txt", "0123456789"}, {"g.txt", "xyz"}}));
    struct Case
    {
        int64_t offset;
        int origin;
        bool ok;
        uint64_t position; // after the seek, from position 4
    } cases[] = {
        {9, kSeekBegin, true, 9},
        {10, kSeekBegin, false, 4},
        {-1, kSeekBegin, false, 4},
        {5, kSeekCurrent, true, 9},
        {6, kSeekCurrent, false, 4},
        {-5, kSeekCurrent, false, 4},
        {1, kSeekEnd, true, 9},
        {0, kSeekEnd, false, 4},
        {10, kSeekEnd, true, 0},
        {11, kSeekEnd, false, 4},
        {0, 7, false, 4},
    };
    for (const Case& c : cases)
    {
        FileAccessor file;
        ASSERT_TRUE(file.Open(EntryOn(m_Handler, "f.txt"), kFileModeRead, 0));
        // Starting at 4 rather than 0 makes a failed seek visible: the position has to stay at 4.
        ASSERT_TRUE(file.Seek(4, kSeekBegin));
        EXPECT_EQ(c.ok, file.Seek(c.offset, c.origin)) << c.offset << " " << c.origin;
        EXPECT_EQ(c.position, file.GetPosition()) << c.offset << " " << c.origin;
        char byte = 0;
        uint64_t count = 0;
        ASSERT_TRUE(file.Read(1, &byte, &count));
        // Each digit in the file equals its own offset, so the byte read proves where the stream
        // really stands. After a seek to 9 it is '9'.
        EXPECT_EQ('0' + int(c.position), byte);
    }
}

TEST_F(ArchiveFileSystemHandlerTest, MountingOnePathTwiceKeepsTheFirstMount)
{
    const std::string path = WriteArchive("m.bin", {{"f.txt", "first"}});
    EXPECT_TRUE(m_Handler.MountArchive(QueltStr(path.c_str()), QueltStr("p/")));
    // The second mount asks for no prefix. Had it taken effect, "archive:/f.txt" would open, which
    // the check below rules out.
    EXPECT_FALSE(m_Handler.MountArchive(QueltStr(path.c_str())));
    EXPECT_EQ("first", Read("archive:/p/f.txt"));
    EXPECT_EQ("<unopened>", Read("archive:/f.txt"));
    EXPECT_TRUE(m_Handler.HasArchives());

    const std::string garbage = m_Folder / "garbage.bin";
    // Two further ways for a mount to fail: a file that is there but is no archive, and a path
    // with no file.
    TestFolder::WriteText(garbage, "not an archive at all");
    EXPECT_FALSE(m_Handler.MountArchive(QueltStr(garbage.c_str())));
    EXPECT_FALSE(m_Handler.MountArchive(QueltStr((m_Folder / "missing.bin").c_str())));
}

TEST_F(ArchiveFileSystemHandlerTest, AnOpenNodeKeepsItsReaderAfterTheArchiveIsRemoved)
{
    // Made by hand instead of with OpenReader, because this test gives up its own reference
    // half-way and the fixture would release it a second time.
    ArchiveStorageReader* reader = QUELT_NEW(ArchiveStorageReader, kMemFile)();
    ASSERT_EQ(0, reader->Open(QueltStr(WriteArchive("r.bin", {{"f.txt", "still here"}}).c_str())));
    m_Handler.AddArchive(reader);
    FileAccessor file;
    ASSERT_TRUE(file.Open(EntryOn(m_Handler, "f.txt"), kFileModeRead, 0));

    // Removal comes before the release because it still needs the reader pointer.
    m_Handler.RemoveArchive(reader);
    reader->Release(); // the caller's reference; the open file holds the last one
    // A new lookup no longer finds the node, while the file opened earlier reads on through the
    // reference that ArchiveNodeFile took in its constructor.
    EXPECT_EQ("<unopened>", Read("f.txt"));

    char buffer[16] = {};
    uint64_t count = 0;
    // Asks for 16 bytes and gets 10, since the read is cut at the node's size.
    ASSERT_TRUE(file.Read(sizeof(buffer), buffer, &count));
    EXPECT_EQ("still here", std::string(buffer, size_t(count)));
    EXPECT_TRUE(file.Close());
}

// Mounting, removing and looking up from several threads: every change of the
// mounted readers and the node table, and the size lookup, go through the
// handler's lock (checked by the thread sanitizer build).
TEST_F(ArchiveFileSystemHandlerTest, ConcurrentMountsAndLookupsAgree)
{
    const int kThreads = 4;
    std::vector<std::string> paths;
    // Each archive holds one node with its own name and a length of i + 1, so the sizes checked at
    // the end show that every mount took effect. "f2.txt" has 3 bytes, for example.
    for (int i = 0; i < kThreads; ++i)
        paths.push_back(WriteArchive("t" + std::to_string(i) + ".bin",
                                     {{"f" + std::to_string(i) + ".txt", std::string(size_t(i + 1), 'x')}}));
    // Opened before the threads start, because OpenReader appends to m_Readers without a lock.
    ArchiveStorageReader* churn = OpenReader("churn.bin", {{"c.txt", "c"}});

    std::atomic<bool> stop{false};
    std::thread looker(
        [&]
        {
            while (!stop.load())
            {
                FileSystemEntry entry = EntryOn(m_Handler, "c.txt");
                const uint64_t size = m_Handler.Size(entry);
                // The node has one byte, so the answer is 1 while its archive is added and 0 while
                // it is not. Which of them comes back depends on timing.
                EXPECT_TRUE(size == 0 || size == 1);
                // The result is not compared with the size, as the archive may come or go between
                // the two calls.
                m_Handler.Exists(entry);
            }
        });
    std::thread churner(
        [&]
        {
            // Each round ends with a removal, so the archive is gone once this thread has
            // finished.
            for (int i = 0; i < 200; ++i)
            {
                m_Handler.AddArchive(churn);
                m_Handler.RemoveArchive(churn);
            }
        });
    std::vector<std::thread> mounters;
    // The index is captured by value because the loop goes on changing it, while the paths stay as
    // they are once the threads run.
    for (int i = 0; i < kThreads; ++i)
        mounters.emplace_back([&, i] { EXPECT_TRUE(m_Handler.MountArchive(QueltStr(paths[size_t(i)].c_str()))); });
    for (std::thread& t : mounters)
        t.join();
    // The looker is stopped only after the mounters and the churner have ended, so lookups go on
    // during all of their changes.
    churner.join();
    stop.store(true);
    looker.join();

    for (int i = 0; i < kThreads; ++i)
    {
        FileSystemEntry entry = EntryOn(m_Handler, "f" + std::to_string(i) + ".txt");
        EXPECT_EQ(uint64_t(i + 1), m_Handler.Size(entry));
    }
    FileSystemEntry gone = EntryOn(m_Handler, "c.txt");
    EXPECT_EQ(0u, m_Handler.Size(gone));
}

// ---- the player data archive --------------------------------------------------

class DataArchiveMountTest : public testing::Test
{
protected:
    DataArchiveMountTest()
    {
        m_DataFolder = m_Folder / "Game_Data";
        // The folder has to exist before a test writes the archive or the loose files into it.
        mkdir(m_DataFolder.c_str(), 0700);
        m_ArchivePath = m_DataFolder + "/data.quelt3d";
    }
    // The mount lasts for the file system's life: start the next test with a
    // fresh one.
    ~DataArchiveMountTest() override
    {
        // Read into a local string first, since the file system it comes from is destroyed on the
        // next line. This body also runs before m_Folder is destroyed, so the mount ends while the
        // archive file still exists.
        const QueltStr current = GetFileSystem()->GetCurrentDirectory();
        DestroyFileSystem();
        CreateFileSystem();
        GetFileSystem()->SetCurrentDirectory(current.c_str());
    }

    // Gives no result to the caller. The tests judge a mount by the handlers it leaves behind and
    // by what it prints.
    void Mount() { GetFileSystem()->MountDataArchive(QueltStr(m_DataFolder.c_str()), QueltStr(m_ArchivePath.c_str())); }

    TestFolder m_Folder;
    std::string m_DataFolder;
    std::string m_ArchivePath;
};

TEST_F(DataArchiveMountTest, FilesOpenFromTheArchiveFirstAndFromDiskOtherwise)
{
    // "globalgamemanagers" exists in the archive and on disk with different text, so the content
    // shows which one was opened. "level0" is only in the archive.
    WriteBytesFile(m_ArchivePath, AssembleStoredArchive({{"globalgamemanagers", "from archive"}, {"level0", "L0"}}));
    TestFolder::WriteText(m_DataFolder + "/globalgamemanagers", "from disk");
    TestFolder::WriteText(m_DataFolder + "/only-on-disk.txt", "disk only");
    FileSystem* fileSystem = GetFileSystem();
    // Kept from before the mount, to show that the default handler is replaced.
    FileSystemHandler* local = fileSystem->GetDefaultHandler();

    Mount();
    ASSERT_NE(nullptr, fileSystem->GetDataArchiveHandler());
    EXPECT_STREQ("Chain", fileSystem->GetDefaultHandler()->GetName());
    EXPECT_NE(local, fileSystem->GetDefaultHandler());
    // A path no mounted handler serves now goes to the chain.
    EXPECT_EQ(fileSystem->GetDefaultHandler(), fileSystem->FindHandler("/elsewhere/file"));
    // Lets the relative paths in the table resolve inside the data folder, so they have to reach
    // the same files as the full ones.
    fileSystem->SetCurrentDirectory(m_DataFolder.c_str());

    struct Case
    {
        std::string path;
        const char* expected;
    } cases[] = {
        {m_DataFolder + "/globalgamemanagers", "from archive"},
        {"globalgamemanagers", "from archive"},
        {m_DataFolder + "/level0", "L0"},
        {m_DataFolder + "/only-on-disk.txt", "disk only"},
        {"only-on-disk.txt", "disk only"},
        {m_DataFolder + "/missing", "<unopened>"},
    };
    for (const Case& c : cases)
    {
        // This entry is made from the path alone, so the file system chooses the handler, unlike
        // with EntryOn.
        EXPECT_EQ(c.expected, ReadAll(FileSystemEntry(c.path.c_str()))) << c.path;
        FileSystemEntry entry(c.path.c_str());
        EXPECT_EQ(std::string(c.expected) != "<unopened>", entry.Exists()) << c.path;
    }
    FileSystemEntry archived((m_DataFolder + "/globalgamemanagers").c_str());
    // The archived text has 12 bytes and the one on disk 9, so the size also tells the two apart.
    EXPECT_EQ(strlen("from archive"), archived.Size());
}

TEST_F(DataArchiveMountTest, MountingTwicePrintsAndKeepsTheFirst)
{
    WriteBytesFile(m_ArchivePath, AssembleStoredArchive({{"a.txt", "first"}}));
    Mount();
    FileSystemHandler* first = GetFileSystem()->GetDataArchiveHandler();
    FileSystemHandler* chain = GetFileSystem()->GetDefaultHandler();
    ASSERT_NE(nullptr, first);

    // Only the second mount is captured, so the message found must come from it.
    testing::internal::CaptureStdout();
    Mount();
    const std::string output = testing::internal::GetCapturedStdout();
    EXPECT_NE(std::string::npos, output.find("Player data archive is already mounted!")) << output;
    EXPECT_EQ(first, GetFileSystem()->GetDataArchiveHandler());
    // The same pointer as before means that the second call did not put another chain in place.
    EXPECT_EQ(chain, GetFileSystem()->GetDefaultHandler());
    EXPECT_EQ("first", ReadAll(FileSystemEntry((m_DataFolder + "/a.txt").c_str())));
}

TEST_F(DataArchiveMountTest, AMissingArchiveChangesNothingAndABrokenOneIsReported)
{
    FileSystemHandler* local = GetFileSystem()->GetDefaultHandler();
    testing::internal::CaptureStdout();
    // No archive file has been written yet. The mount prints nothing and leaves the default
    // handler alone.
    Mount();
    EXPECT_EQ("", testing::internal::GetCapturedStdout());
    EXPECT_EQ(nullptr, GetFileSystem()->GetDataArchiveHandler());
    EXPECT_EQ(local, GetFileSystem()->GetDefaultHandler());

    // Now a file exists at the archive path but cannot be opened as an archive. That is reported
    // with its path, and the handlers again stay as they were.
    TestFolder::WriteText(m_ArchivePath, "this is no archive");
    testing::internal::CaptureStdout();
    Mount();
    const std::string output = testing::internal::GetCapturedStdout();
    EXPECT_NE(std::string::npos, output.find("Failed to install Player data archive: " + m_ArchivePath + "!"))
        << output;
    EXPECT_EQ(nullptr, GetFileSystem()->GetDataArchiveHandler());
    EXPECT_EQ(local, GetFileSystem()->GetDefaultHandler());
}
} // namespace
