/*
 * Exercises the memory handler at three levels: whole files through FileAccessor, tree operations
 * through entries, and the byte stores called directly. The fixture's helpers bind an entry to
 * m_Handler, run one complete open, transfer and close, and hand back plain strings to compare.
 * Tests that need overlapping streams hold their own FileAccessor objects, because a writer must
 * close before anyone else can open the file. The stores are reference counted, so the tests that
 * create one end with Release.
 */
#include "Runtime/Storage/Memory/MemoryFileSystemHandler.h"

#include "Runtime/Core/Allocator/MemoryMacros.h"
#include "Runtime/Storage/FileSystem/FileAccessor.h"
#include "Runtime/Storage/FileSystem/FileSystem.h"
#include "Runtime/Storage/FileSystem/FileSystemEntry.h"
#include "Runtime/Storage/Memory/MemoryFileData.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <string>
#include <vector>

namespace
{
// A handler of its own, so that no test sees another's files; entries are
// bound to it by hand, as the file system would bind them.
class MemoryFileSystemTest : public ::testing::Test
{
protected:
    MemoryFileSystemTest() : m_Handler("mem:/") {}

    // Builds an entry without touching the tree: the path need not exist, and the missing-file
    // checks rely on that. It returns a named entry by value because the handler's methods take a
    // non-const reference, which a temporary cannot bind to.
    FileSystemEntry Entry(const char* path)
    {
        FileSystemEntry entry;
        entry.SetPathOnly(path);
        m_Handler.BindEntry(entry);
        return entry;
    }

    // False when the open is refused, the write comes up short or the close fails. The default
    // mode empties an existing file first.
    bool WriteFile(const char* path, const std::string& text, FileOpenMode mode = kFileModeWrite)
    {
        FileAccessor file;
        if (!file.Open(Entry(path), mode, 0))
            return false;
        uint64_t count = 0;
        const bool ok = file.Write(text.size(), text.data(), &count) && count == text.size();
        // Close stands on the left so that it runs even after a failed write; with the operands
        // swapped, && would skip it.
        return file.Close() && ok;
    }

    // Gives a marker text when the open is refused, so that a missing or locked file differs from
    // an empty one.
    std::string ReadFile(const char* path)
    {
        FileAccessor file;
        if (!file.Open(Entry(path), kFileModeRead, 0))
            return "<unopened>";
        // Sized from the file, then cut to the count really read. A short read therefore gives a
        // shorter string, and a failed one that leaves the count at zero gives an empty string, so
        // the caller's comparison fails.
        std::string text(size_t(file.Size()), '?');
        uint64_t count = 0;
        file.Read(text.size(), &text[0], &count);
        text.resize(size_t(count));
        file.Close();
        return text;
    }

    // For paths that exist: a refused listing fails the test here. Directories get a trailing "/"
    // so that one string shows both path and kind, and the handler's order is kept for the
    // comparison.
    std::vector<std::string> List(const char* path, bool recursive, int filter = 0)
    {
        dynamic_array<DirectoryEntry> list(kMemDynamicArray);
        FileSystemEntry entry = Entry(path);
        EXPECT_TRUE(m_Handler.Enumerate(entry, list, recursive, filter));
        std::vector<std::string> paths;
        for (const DirectoryEntry& item : list)
            paths.push_back(std::string(item.path) + (item.isDirectory ? "/" : ""));
        return paths;
    }

    MemoryFileSystemHandler m_Handler;
};

TEST_F(MemoryFileSystemTest, KeysIgnoreCaseRootAndOuterSeparators)
{
    // All six fold to one key. In the fifth, the root, the slash and backslash after it and the
    // last backslash go. In the last, the root stands inside the path, and "bundles/" before it is
    // dropped too.
    const char* spellings[] = {"mem:/Dir/File.TXT", "mem:dir/file.txt",      "dir/file.txt",
                               "/DIR/FILE.TXT/",    "mem:/\\dir/file.txt\\", "bundles/mem:/dir/file.txt"};
    for (const char* path : spellings)
        EXPECT_EQ("dir/file.txt", m_Handler.MakeKey(path)) << path;
    // The root folds to the empty key, with or without its slash.
    EXPECT_EQ("", m_Handler.MakeKey("mem:/"));
    EXPECT_EQ("", m_Handler.MakeKey("mem:"));

    // One file is written under the first spelling; each spelling must then open that same node.
    ASSERT_TRUE(WriteFile("mem:/Dir/File.TXT", "hello"));
    for (const char* path : spellings)
        EXPECT_EQ("hello", ReadFile(path)) << path;
}

TEST_F(MemoryFileSystemTest, BackslashPathsThroughAnEntryNameTheSameFile)
{
    // This test needs the global file system, since it checks how an entry finds its handler by
    // path. It creates one when none exists and at the end destroys only what it created, leaving
    // a file system set up elsewhere in place.
    FileSystem* fileSystem = GetFileSystem();
    const bool created = fileSystem == nullptr;
    if (created)
        CreateFileSystem();
    MemoryFileSystemHandler* handler = GetFileSystem()->MountMemoryFileSystem();
    {
        // The entries live in an inner block, so they are gone before the file system may be
        // destroyed below.
        FileSystemEntry forward("mem:/Sub/Name.bin");
        FileSystemEntry backward("mem:\\SUB\\name.BIN");
        EXPECT_EQ(AsFileSystemHandler(handler), forward.GetResolvingHandler());
        EXPECT_TRUE(forward.CreateFile());
        // The second entry has seen no create call of its own; it finds the file because both
        // paths fold to "sub/name.bin".
        EXPECT_TRUE(backward.Exists());
        EXPECT_TRUE(backward.Delete(false));
    }
    // The delete left only the root: the file system let the handler go.
    EXPECT_FALSE(GetFileSystem()->IsMounted(AsFileSystemHandler(handler)));
    if (created)
        DestroyFileSystem();
}

TEST_F(MemoryFileSystemTest, BytesWrittenThroughOneStreamReadBackThroughAnother)
{
    FileAccessor writer;
    ASSERT_TRUE(writer.Open(Entry("mem:/a.bin"), kFileModeWrite, 0));
    uint64_t count = 0;
    const char head[] = "head";
    const char tail[] = "tail";
    ASSERT_TRUE(writer.WriteAt(0, 4, head, &count));
    // Two blocks further on: the blocks between were never written.
    ASSERT_TRUE(writer.WriteAt(3 * 8192 + 10, 4, tail, &count));
    // The writer has to close first: while it is open, the read below would be refused.
    ASSERT_TRUE(writer.Close());

    FileAccessor reader;
    ASSERT_TRUE(reader.Open(Entry("mem:/a.bin"), kFileModeRead, 0));
    // The tail starts at 3 * 8192 + 10 = 24586 and is 4 bytes long, so the size is 24590, gap
    // included.
    ASSERT_EQ(3u * 8192 + 14, reader.Size());
    // Filled with '?' so that the zeros checked below must come from the read and not from a fresh
    // buffer.
    std::vector<char> bytes(size_t(reader.Size()), '?');
    ASSERT_TRUE(reader.Read(bytes.size(), bytes.data(), &count));
    ASSERT_EQ(bytes.size(), count);
    EXPECT_EQ("head", std::string(bytes.data(), 4));
    EXPECT_EQ("tail", std::string(bytes.data() + 3 * 8192 + 10, 4));
    // Covers the gap from byte 4 up to, but not including, byte 24586.
    EXPECT_TRUE(std::all_of(bytes.begin() + 4, bytes.begin() + 3 * 8192 + 10, [](char c) { return c == 0; }));
    // At the end: success with nothing read.
    EXPECT_TRUE(reader.Read(10, bytes.data(), &count));
    EXPECT_EQ(0u, count);
    // A read-only stream refuses writes.
    EXPECT_FALSE(reader.Write(4, head, &count));
    reader.Close();
}

TEST_F(MemoryFileSystemTest, WriteModeEmptiesAndAppendModeContinuesAtTheEnd)
{
    ASSERT_TRUE(WriteFile("mem:/log.txt", "first"));
    ASSERT_TRUE(WriteFile("mem:/log.txt", "+more", kFileModeAppend));
    EXPECT_EQ("first+more", ReadFile("mem:/log.txt"));
    // Read-write mode keeps the old bytes and starts at position 0: "XY" replaces the first two of
    // ten bytes and the other eight stay.
    ASSERT_TRUE(WriteFile("mem:/log.txt", "XY", kFileModeReadWrite));
    EXPECT_EQ("XYrst+more", ReadFile("mem:/log.txt"));
    ASSERT_TRUE(WriteFile("mem:/log.txt", "new"));
    EXPECT_EQ("new", ReadFile("mem:/log.txt"));
}

TEST_F(MemoryFileSystemTest, AWriterExcludesNewReadersAndWritersUntilTheLastStreamCloses)
{
    ASSERT_TRUE(WriteFile("mem:/shared.bin", "data"));

    FileAccessor reader1, reader2;
    ASSERT_TRUE(reader1.Open(Entry("mem:/shared.bin"), kFileModeRead, 0));
    ASSERT_TRUE(reader2.Open(Entry("mem:/shared.bin"), kFileModeRead, 0)) << "readers share";
    // The probe is never opened. IsLocked answers from the state of the node, so an entry without
    // a stream can ask.
    FileSystemEntry probe = Entry("mem:/shared.bin");
    EXPECT_FALSE(m_Handler.IsLocked(probe));

    // A writer may open a file that readers still hold.
    FileAccessor writer;
    ASSERT_TRUE(writer.Open(Entry("mem:/shared.bin"), kFileModeReadWrite, 0));
    EXPECT_TRUE(m_Handler.IsLocked(probe));

    FileAccessor refused;
    EXPECT_FALSE(refused.Open(Entry("mem:/shared.bin"), kFileModeRead, 0));
    FileAccessor refusedWriter;
    EXPECT_FALSE(refusedWriter.Open(Entry("mem:/shared.bin"), kFileModeAppend, 0));

    // The writer closes before the readers on purpose: its own close does not end the exclusion,
    // which lasts until no stream holds the data.
    writer.Close();
    reader1.Close();
    EXPECT_TRUE(m_Handler.IsLocked(probe)) << "a reader still holds the data";
    reader2.Close();
    EXPECT_FALSE(m_Handler.IsLocked(probe));
    FileAccessor again;
    EXPECT_TRUE(again.Open(Entry("mem:/shared.bin"), kFileModeRead, 0));
}

TEST_F(MemoryFileSystemTest, DeletingAFileWhileReadingKeepsTheBytesForTheReader)
{
    ASSERT_TRUE(WriteFile("mem:/doomed.txt", "still here"));
    FileAccessor reader;
    ASSERT_TRUE(reader.Open(Entry("mem:/doomed.txt"), kFileModeRead, 0));

    FileSystemEntry entry = Entry("mem:/doomed.txt");
    // Deleting removes the node and the table's reference to the data; the reader's stream keeps
    // the bytes alive.
    ASSERT_TRUE(m_Handler.Delete(entry, false));
    EXPECT_FALSE(m_Handler.Exists(entry));
    // The size of a missing file is 0, not an error.
    EXPECT_EQ(0u, m_Handler.Size(entry));

    char text[10];
    uint64_t count = 0;
    ASSERT_TRUE(reader.Read(sizeof(text), text, &count));
    EXPECT_EQ("still here", std::string(text, size_t(count)));
    // Closing must cope with the node being gone, and must not bring it back, as the next check
    // shows.
    EXPECT_TRUE(reader.Close());
    EXPECT_FALSE(m_Handler.Exists(entry));
}

TEST_F(MemoryFileSystemTest, SeekAcceptsTheSizeAndRefusesBeyondIt)
{
    ASSERT_TRUE(WriteFile("mem:/ten.bin", "0123456789"));
    FileAccessor file;
    ASSERT_TRUE(file.Open(Entry("mem:/ten.bin"), kFileModeRead, 0));

    struct Case
    {
        int64_t offset;
        int origin;
        bool ok;
        uint64_t position; // after the seek
    };
    // The rows run in order on one open file, so each starts where the one before left off. After
    // -3 from the current position, 10 becomes 7, and +3 returns to 10. A refused seek leaves the
    // position alone: 11 from the end gives 10 - 11 = -1, so it stays at 0. The last row uses an
    // origin that is none of the three constants.
    const Case cases[] = {
        {10, kSeekBegin, true, 10},
        {11, kSeekBegin, false, 10},
        {-3, kSeekCurrent, true, 7},
        {3, kSeekCurrent, true, 10},
        {1, kSeekCurrent, false, 10},
        {0, kSeekEnd, true, 10},
        // From the end a positive offset moves back; a negative one would
        // pass the size.
        {4, kSeekEnd, true, 6},
        {-1, kSeekEnd, false, 6},
        {10, kSeekEnd, true, 0},
        {11, kSeekEnd, false, 0},
        {-1, kSeekBegin, false, 0},
        {0, 7, false, 0},
    };
    for (const Case& c : cases)
    {
        EXPECT_EQ(c.ok, file.Seek(c.offset, c.origin)) << c.offset << " from " << c.origin;
        EXPECT_EQ(c.position, file.GetPosition()) << c.offset << " from " << c.origin;
    }
    char byte = 0;
    uint64_t count = 0;
    // 10 - 4 = 6, and the byte at position 6 is '6'.
    ASSERT_TRUE(file.Seek(4, kSeekEnd));
    ASSERT_TRUE(file.Read(1, &byte, &count));
    EXPECT_EQ('6', byte);
}

TEST_F(MemoryFileSystemTest, ListingGivesDirectChildrenInLowerCaseAndNeverTheRoot)
{
    // "a" is a prefix of "ab", so a listing that compared keys without the separator would mix the
    // two directories.
    FileSystemEntry a = Entry("mem:/A"), ab = Entry("mem:/AB");
    ASSERT_TRUE(m_Handler.CreateDirectory(a));
    ASSERT_TRUE(m_Handler.CreateDirectory(ab));
    ASSERT_TRUE(WriteFile("mem:/A/One.txt", "1"));
    ASSERT_TRUE(WriteFile("mem:/A/Sub/Two.txt", "2"));
    ASSERT_TRUE(WriteFile("mem:/AB/three.txt", "3"));
    ASSERT_TRUE(WriteFile("mem:/top.tmp", "4"));

    // The expected order is that of the sorted keys. The nested files are absent because they are
    // not direct children.
    EXPECT_EQ((std::vector<std::string>{"mem:/a/", "mem:/ab/", "mem:/top.tmp"}), List("mem:/", false));
    // A directory does not list siblings that merely begin with its key.
    EXPECT_EQ((std::vector<std::string>{"mem:/a/one.txt"}), List("mem:/a", false));
    // Results follow the form of the request: asked without the root, they come without it.
    // "a/sub" is not listed although a file lies below it, because writing that file made no node
    // for its parent.
    EXPECT_EQ((std::vector<std::string>{"a/one.txt", "a/sub/two.txt"}), List("A/", true));
    // The filter drops "top.tmp" and keeps the directories.
    EXPECT_EQ((std::vector<std::string>{"mem:/a/", "mem:/ab/"}), List("mem:", false, kSkipTemporaryFiles));
    EXPECT_EQ((std::vector<std::string>{}), List("mem:/ab/three.txt", false)) << "a file has no children";

    dynamic_array<DirectoryEntry> list(kMemDynamicArray);
    FileSystemEntry missing = Entry("mem:/nowhere");
    EXPECT_FALSE(m_Handler.Enumerate(missing, list, false, 0));
    EXPECT_TRUE(list.empty());
}

TEST_F(MemoryFileSystemTest, DeletingADirectoryWithChildrenNeedsRecursion)
{
    FileSystemEntry dir = Entry("mem:/dir");
    ASSERT_TRUE(m_Handler.CreateDirectory(dir));
    ASSERT_TRUE(WriteFile("mem:/dir/x", "x"));
    // Shares the prefix "dir" but is no child of it, so the recursive delete must leave it.
    ASSERT_TRUE(WriteFile("mem:/dirx", "sibling"));

    EXPECT_FALSE(m_Handler.Delete(dir, false));
    EXPECT_EQ("x", ReadFile("mem:/dir/x")) << "nothing removed";
    EXPECT_TRUE(m_Handler.Delete(dir, true));
    EXPECT_FALSE(m_Handler.Exists(dir));
    EXPECT_EQ("<unopened>", ReadFile("mem:/dir/x"));
    EXPECT_EQ("sibling", ReadFile("mem:/dirx"));

    FileSystemEntry root = Entry("mem:/");
    EXPECT_FALSE(m_Handler.Delete(root, true)) << "the root is never deleted";
    // The file "dirx" is still there. IsEmpty turns true once it is deleted, though the root node
    // remains.
    EXPECT_FALSE(m_Handler.IsEmpty());
    FileSystemEntry sibling = Entry("mem:/dirx");
    EXPECT_TRUE(m_Handler.Delete(sibling, false));
    EXPECT_TRUE(m_Handler.IsEmpty());
}

TEST_F(MemoryFileSystemTest, MoveReplacesAnExistingFileAndRefusesDirectoriesAndWriters)
{
    ASSERT_TRUE(WriteFile("mem:/from", "new bytes"));
    ASSERT_TRUE(WriteFile("mem:/to", "old"));
    // The destination is spelled in capitals but folds to the key of the existing "mem:/to", so
    // the move replaces that file.
    FileSystemEntry from = Entry("mem:/from"), to = Entry("mem:/TO");
    ASSERT_TRUE(m_Handler.MoveFile(from, to));
    EXPECT_FALSE(m_Handler.Exists(from));
    EXPECT_EQ("new bytes", ReadFile("mem:/to"));

    FileSystemEntry dir = Entry("mem:/dir");
    ASSERT_TRUE(m_Handler.CreateDirectory(dir));
    EXPECT_FALSE(m_Handler.MoveFile(dir, to)) << "a directory is not moved";
    EXPECT_FALSE(m_Handler.MoveFile(to, dir)) << "nor replaced";
    // The error is recorded on the source entry, which here is the file and not the directory.
    EXPECT_EQ(kFileErrorFailed, to.GetLastError());
    // A move onto the same key is refused and must leave the bytes as they were, which the next
    // read confirms.
    EXPECT_FALSE(m_Handler.MoveFile(to, to)) << "onto itself";
    EXPECT_EQ("new bytes", ReadFile("mem:/to"));

    ASSERT_TRUE(WriteFile("mem:/busy", "busy"));
    FileAccessor writer;
    ASSERT_TRUE(writer.Open(Entry("mem:/busy"), kFileModeAppend, 0));
    FileSystemEntry busy = Entry("mem:/busy");
    // The destination is being written, so the move is refused and the source stays. The same call
    // succeeds once the writer has closed.
    EXPECT_FALSE(m_Handler.MoveFile(to, busy));
    writer.Close();
    EXPECT_TRUE(m_Handler.MoveFile(to, busy));
    EXPECT_EQ("new bytes", ReadFile("mem:/busy"));
}

TEST_F(MemoryFileSystemTest, CreateFileAndDirectoryRefuseExistingKeys)
{
    FileSystemEntry file = Entry("mem:/f"), dir = Entry("mem:/d");
    EXPECT_TRUE(m_Handler.CreateFile(file));
    EXPECT_FALSE(m_Handler.CreateFile(file));
    // Files and directories share one table, so a key taken by a file blocks a directory of that
    // name too.
    EXPECT_FALSE(m_Handler.CreateDirectory(file));
    EXPECT_TRUE(m_Handler.CreateDirectory(dir));
    EXPECT_TRUE(m_Handler.IsDirectory(dir));
    EXPECT_FALSE(m_Handler.IsDirectory(file));
    FileAccessor writer;
    EXPECT_FALSE(writer.Open(Entry("mem:/d"), kFileModeWrite, 0)) << "a directory is not written";
    QueltStr parent;
    // Works on the path text alone: "mem:/d/x" was never created.
    EXPECT_TRUE(m_Handler.GetParentDirectory("mem:/d/x", parent));
    EXPECT_EQ("mem:/d", parent);
}

TEST(BlockMemoryFileData, ResizeKeepsBytesBelowTheLengthAndRegrowsWithZeros)
{
    // With 16-byte blocks the 40 bytes fill two blocks and half of a third. Their values run from
    // 1 to 40, so a zero read later cannot be an old byte.
    BlockMemoryFileData* data = QUELT_NEW(BlockMemoryFileData, kMemFile)(kMemFile, 16);
    std::vector<uint8_t> bytes(40);
    for (size_t i = 0; i < bytes.size(); ++i)
        bytes[i] = uint8_t(i + 1);
    ASSERT_EQ(40u, data->Write(0, 40, bytes.data()));

    // The cut falls 4 bytes into a block that is kept, so bytes 20 to 31 must be cleared and not
    // merely hidden by the shorter length.
    data->Resize(20); // inside the second block
    EXPECT_EQ(20u, data->Size());
    data->Resize(40);
    std::vector<uint8_t> back(40, 0xee);
    ASSERT_EQ(40u, data->Read(0, 40, back.data()));
    EXPECT_TRUE(std::equal(bytes.begin(), bytes.begin() + 20, back.begin()));
    EXPECT_TRUE(std::all_of(back.begin() + 20, back.end(), [](uint8_t b) { return b == 0; }))
        << "cut bytes must not come back";

    // Gives one continuous view of bytes that are stored in separate blocks; the view must be
    // handed back to UnlockData.
    void* view = nullptr;
    ASSERT_TRUE(data->LockData(&view));
    EXPECT_EQ(0, std::memcmp(view, back.data(), 40));
    data->UnlockData(view);
    data->Release();
}

TEST(ContiguousMemoryFileData, AForeignBufferIsReadInPlaceAndNeverGrows)
{
    char buffer[8] = {'a', 'b', 'c', 'd', 'e', 'f', 'g', 'h'};
    // The last argument leaves ownership with the caller: the buffer is on the stack and must not
    // be freed by Release.
    ContiguousMemoryFileData* data = QUELT_NEW(ContiguousMemoryFileData, kMemFile)(kMemFile, buffer, 8, false);
    char out[8] = {};
    // Only 8 - 5 = 3 of the ten bytes asked for exist.
    EXPECT_EQ(3u, data->Read(5, 10, out));
    EXPECT_EQ("fgh", std::string(out, 3));
    EXPECT_EQ(2u, data->Write(6, 4, "WXYZ")) << "cut at the buffer's end";
    EXPECT_EQ(0u, data->Write(8, 1, "!"));
    // The caller's own array has changed, so the data writes in place and keeps no copy.
    EXPECT_EQ('W', buffer[6]);
    // A foreign buffer cannot be made longer, so the request is ignored.
    data->Resize(100);
    EXPECT_EQ(8u, data->Size());
    data->Release();

    // Without a foreign buffer the data can grow: five bytes written at position 3 end at 8, and
    // bytes 0 to 2 become the gap.
    ContiguousMemoryFileData* owned = QUELT_NEW(ContiguousMemoryFileData, kMemFile)(kMemFile, nullptr, 4, true);
    EXPECT_EQ(5u, owned->Write(3, 5, "12345"));
    EXPECT_EQ(8u, owned->Size());
    ASSERT_EQ(8u, owned->Read(0, 8, out));
    // The length is given because the text starts with zero bytes. The literal is in two pieces
    // because "\0" followed by "12" would be read as the single octal escape \012.
    EXPECT_EQ(std::string("\0\0\0"
                          "12345",
                          8),
              std::string(out, 8))
        << "the gap reads as zeros";
    owned->Release();
}

TEST(MakeMemoryFileEntry, OpensABufferAsAFile)
{
    // Allocated under the same label that is passed below, since the bytes are freed under that
    // label. After the call the test must not free them itself.
    uint8_t* bytes = static_cast<uint8_t*>(QUELT_MALLOC(kMemFile, 6));
    std::memcpy(bytes, "abcdef", 6);
    FileSystemEntry entry;
    MakeMemoryFileEntry(entry, kMemFile, kFileModeRead, bytes, 6, true);

    FileAccessor file;
    ASSERT_TRUE(file.Open(entry, kFileModeRead, 0));
    EXPECT_EQ(6u, file.Size());
    // 6 - 2 = 4, so two bytes remain and the read of four returns "ef" with a count of 2.
    ASSERT_TRUE(file.Seek(2, kSeekEnd));
    char out[4] = {};
    uint64_t count = 0;
    ASSERT_TRUE(file.Read(4, out, &count));
    EXPECT_EQ("ef", std::string(out, size_t(count)));
    EXPECT_TRUE(file.Close()); // frees the stream, the data and the bytes
}
} // namespace
