/*
 * Exercises the local file handler against a real temporary folder and compares what it reports
 * with what is on the disk. The fixture owns that folder, which is also the file system's current
 * directory, so relative paths land in it. Tests reach the handler through FileAccessor, through
 * FileSystemEntry or directly, while setup and checks go through plain system calls, so that a
 * handler error cannot hide itself. Many tests run a table of cases, and in some of them a row
 * starts from the state the row before left. Tests that change the process folder or an
 * environment variable put it back at the end, because later tests share the process.
 */
#include "Runtime/Storage/FileSystem/LocalFileSystemHandler.h"

#include "Runtime/Storage/FileSystem/FileAccessor.h"
#include "Runtime/Storage/FileSystem/FileSystemEntry.h"
#include "Runtime/Storage/FileSystem/TestFolderForTests.h"
#include "Runtime/Storage/Platform/NativeErrors.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <fcntl.h>
#include <sys/stat.h>
#include <cstdlib>
#include <functional>
#include <thread>
#include "Runtime/Core/Utilities/PathUtilities.h"
#include <string>
#include <vector>

namespace
{
// GoogleTest builds a new fixture for each test, so no test sees another's files. The file system
// itself is created once, by the first TestFolder, and then shared, as is the handler that Local()
// returns.
class LocalHandlerTest : public ::testing::Test
{
protected:
    LocalFileSystemHandler& Local() { return *GetFileSystem()->GetLocalHandler(); }
    std::string Disk(const std::string& name) const { return m_Folder / name; }
    // A failing ASSERT returns from this helper only, not from the test that called it. ASSERT
    // also needs a function returning void, so a helper that returns a value cannot use it.
    void MakeDir(const std::string& name) { ASSERT_EQ(mkdir(Disk(name).c_str(), 0777), 0) << name; }
    void MakeFile(const std::string& name, const std::string& text = "x") { TestFolder::WriteText(Disk(name), text); }
    // Lists a folder and turns each item into a short string: the path below the folder, then "/"
    // for a directory, "@" for a link and "." for a hidden item, in that order. A hidden directory
    // .git becomes ".git/." and a link to a directory becomes "link/@". The result keeps the order
    // of the listing, so comparing it also checks the sorting.
    std::vector<std::string> List(const std::string& folder, bool recursive, int flags, bool* ok = nullptr)
    {
        dynamic_array<DirectoryEntry> items(kMemDynamicArray);
        const bool result = GetFileSystem()->Enumerate(folder.c_str(), items, recursive, flags);
        if (ok)
            *ok = result;
        std::vector<std::string> names;
        // The extra one drops the separator after the folder. It assumes that the folder is passed
        // without a trailing slash; with one, the first letter of a name could be cut off, so such
        // a call should compare only the number of items.
        const size_t skip = folder.size() + 1;
        for (const DirectoryEntry& item : items)
            names.push_back(std::string(item.path).substr(skip) + (item.isDirectory ? "/" : "") +
                            (item.isSymbolicLink ? "@" : "") + (item.isHidden ? "." : ""));
        return names;
    }

    TestFolder m_Folder;
};

// Relies on the rule that a short read still succeeds and only a read at the end fails. For 18
// bytes the first Read returns true with count 18 and the second returns false, which ends the
// loop. A real read error ends it in the same way, so the caller sees it as missing text.
std::string ReadAll(FileAccessor& accessor)
{
    std::string text;
    char buffer[64];
    uint64_t count = 0;
    while (accessor.Read(sizeof(buffer), buffer, &count))
        text.append(buffer, count);
    return text;
}
} // namespace

// ---- open modes, reads and positions ------------------------------------------

TEST_F(LocalHandlerTest, OpenModesCreateEmptyKeepAndAppend)
{
    const std::string path = Disk("modes.txt");
    // The order of the steps matters, since they share one file and each starts from the text the
    // last one left. Writing "J" at 0 over "hello world" gives "Jello world", which shows that
    // read-write mode neither empties the file nor appends.
    struct Step
    {
        FileOpenMode mode;
        const char* write;
        const char* after;
    } steps[] = {
        {kFileModeWrite, "hello", "hello"},         // creates
        {kFileModeAppend, " world", "hello world"}, // writes after the existing bytes
        {kFileModeReadWrite, "J", "Jello world"},   // keeps the contents, writes at 0
        {kFileModeWrite, "new", "new"},             // empties an existing file
    };
    for (const Step& step : steps)
    {
        FileAccessor accessor;
        ASSERT_TRUE(accessor.OpenPath(path.c_str(), step.mode, 0)) << step.mode;
        uint64_t count = 0;
        EXPECT_TRUE(accessor.Write(strlen(step.write), step.write, &count));
        EXPECT_EQ(count, strlen(step.write));
        EXPECT_TRUE(accessor.Close());
        EXPECT_EQ(TestFolder::ReadText(path), step.after) << step.mode;
    }
    FileAccessor missing;
    EXPECT_FALSE(missing.OpenPath(Disk("absent.txt").c_str(), kFileModeRead, 0));
    // The failed open must report the missing file and must not create it, unlike the write mode
    // above.
    EXPECT_EQ(missing.GetEntry().GetLastError(), kFileErrorNotFound);
    EXPECT_FALSE(TestFolder::Present(Disk("absent.txt")));
}

TEST_F(LocalHandlerTest, ReadingAtTheEndFailsWithCountZeroAndTheLastBytesComeShort)
{
    MakeFile("r.bin", "0123456789");
    FileAccessor accessor;
    ASSERT_TRUE(accessor.OpenPath(Disk("r.bin").c_str(), kFileModeRead, 0));
    char buffer[16];
    // 99 is a value no read here can produce, so a later 0 proves that the handler stored the
    // count itself.
    uint64_t count = 99;
    // Only bytes 7, 8 and 9 are left of the 8 asked for, so the read succeeds with count 3 and
    // leaves the position at 10.
    EXPECT_TRUE(accessor.ReadAt(7, 8, buffer, &count));
    EXPECT_EQ(count, 3u);
    EXPECT_EQ(std::string(buffer, 3), "789");
    EXPECT_EQ(accessor.GetPosition(), 10u);
    count = 99;
    EXPECT_FALSE(accessor.Read(4, buffer, &count));
    EXPECT_EQ(count, 0u);
    // The end of the file is told apart from a failure by the error code: Read returns false in
    // both cases, but here the entry holds no error.
    EXPECT_EQ(accessor.GetEntry().GetLastError(), kFileErrorNone);
    EXPECT_EQ(accessor.Size(), 10u);
}

// A read at a position leaves the file's position just past the bytes read,
// for whatever comes next: reads, writes, relative and failed moves.
TEST_F(LocalHandlerTest, EveryOperationAfterAReadAtStartsJustPastTheBytesRead)
{
    const auto readOne = [](FileAccessor& accessor)
    {
        char c = 0;
        uint64_t count = 0;
        return accessor.Read(1, &c, &count) && count == 1 ? std::string(1, c) : std::string("-");
    };
    // Each case runs after ReadAt(2, 3) on "0123456789", which leaves the position at 5. "then"
    // does one more operation and returns what it saw as text, "result" is the text expected, and
    // "contents" is what the file must hold after closing.
    struct Case
    {
        const char* name;
        std::function<std::string(FileAccessor&)> then;
        const char* result;
        const char* contents;
    } cases[] = {
        {"read", readOne, "5", "0123456789"},
        {"position", [](FileAccessor& a) { return std::to_string(a.GetPosition()); }, "5", "0123456789"},
        {"relative seek", [&](FileAccessor& a) { return a.Seek(2, kSeekCurrent) ? readOne(a) : "failed"; }, "7",
         "0123456789"},
        {"failed relative seek",
         [&](FileAccessor& a) { return a.Seek(-20, kSeekCurrent) ? "moved" : std::to_string(a.GetPosition()); }, "5",
         "0123456789"},
        {"failed seek from the start", [&](FileAccessor& a) { return a.Seek(-20, kSeekBegin) ? "moved" : readOne(a); },
         "5", "0123456789"},
        {"seek from the end", [&](FileAccessor& a) { return a.Seek(-1, kSeekEnd) ? readOne(a) : "failed"; }, "9",
         "0123456789"},
        {"write",
         [](FileAccessor& a)
         {
             // The two bytes go to offsets 5 and 6, right after the bytes read, and the position
             // moves on to 7.
             uint64_t count = 0;
             return a.Write(2, "ab", &count) ? std::to_string(a.GetPosition()) : "failed";
         },
         "7", "01234ab789"},
        {"write at a position",
         [&](FileAccessor& a)
         {
             uint64_t count = 0;
             // A write at a position moves it too: "Z" goes to offset 8 and the next read returns
             // the "9" at offset 9.
             return a.WriteAt(8, 1, "Z", &count) ? readOne(a) : "failed";
         },
         "9", "01234567Z9"},
        {"read at a position again",
         [&](FileAccessor& a)
         {
             char buffer[4];
             uint64_t count = 0;
             return a.ReadAt(0, 1, buffer, &count) ? readOne(a) : "failed";
         },
         "1", "0123456789"},
        {"read at the end",
         [](FileAccessor& a)
         {
             char buffer[4];
             uint64_t count = 99;
             // Offset 12 lies past the 10 bytes of the file. The read gives nothing and count 0,
             // yet the position moves to 12, just as if a seek had come first.
             const bool read = a.ReadAt(12, 3, buffer, &count);
             return (read ? "read " : "none ") + std::to_string(count) + " " + std::to_string(a.GetPosition());
         },
         "none 0 12", "0123456789"},
        {"read at a position no seek can reach",
         [](FileAccessor& a)
         {
             char buffer[4];
             uint64_t count = 99;
             // 2^63 does not fit a signed 64-bit offset, so the call is refused before anything is
             // read. Count keeps its 99 and the position stays at 5, unlike the read past the end
             // above.
             const bool read = a.ReadAt(uint64_t(1) << 63, 3, buffer, &count);
             return (read ? "read " : "none ") + std::to_string(count) + " " + std::to_string(a.GetPosition());
         },
         "none 99 5", "0123456789"},
    };
    for (const Case& c : cases)
    {
        // Written afresh for each case, because the write cases change the bytes.
        MakeFile("at.bin", "0123456789");
        {
            FileAccessor accessor;
            ASSERT_TRUE(accessor.OpenPath(Disk("at.bin").c_str(), kFileModeReadWrite, 0));
            char buffer[4] = {};
            uint64_t count = 0;
            ASSERT_TRUE(accessor.ReadAt(2, 3, buffer, &count)) << c.name;
            EXPECT_EQ(std::string(buffer, count), "234") << c.name;
            EXPECT_EQ(c.then(accessor), c.result) << c.name;
            EXPECT_TRUE(accessor.Close());
        }
        EXPECT_EQ(TestFolder::ReadText(Disk("at.bin")), c.contents) << c.name;
        // The next open, likely given the same descriptor, starts at 0.
        FileAccessor reopened;
        ASSERT_TRUE(reopened.OpenPath(Disk("at.bin").c_str(), kFileModeRead, 0));
        EXPECT_EQ(readOne(reopened), "0") << c.name;
    }
}

TEST_F(LocalHandlerTest, SeekMovesFromTheStartTheCurrentPositionOrTheEnd)
{
    MakeFile("s.bin", "0123456789");
    FileAccessor accessor;
    ASSERT_TRUE(accessor.OpenPath(Disk("s.bin").c_str(), kFileModeRead, 0));
    // The cases run on one open file and build on each other: 4, then 2 further is 6, then 3
    // before the end of 10 is 7, then the end itself. The unknown origin 99 counts from the start:
    // from position 10, counting from the current position or the end would give 11 rather than 1.
    struct Case
    {
        int64_t offset;
        int origin;
        uint64_t position;
    } cases[] = {{4, kSeekBegin, 4}, {2, kSeekCurrent, 6}, {-3, kSeekEnd, 7}, {0, kSeekEnd, 10}, {1, 99, 1}};
    for (const Case& c : cases)
    {
        EXPECT_TRUE(accessor.Seek(c.offset, c.origin));
        EXPECT_EQ(accessor.GetPosition(), c.position) << c.offset << " " << c.origin;
    }
    // From position 1 this would land at -19. A move to before the start is refused with the
    // general failure code.
    EXPECT_FALSE(accessor.Seek(-20, kSeekCurrent));
    EXPECT_EQ(accessor.GetEntry().GetLastError(), kFileErrorFailed);
}

TEST_F(LocalHandlerTest, OpeningAnEntryThatHoldsAHandleOpensNothingNew)
{
    MakeFile("h.txt", "abc");
    FileSystemEntry entry(Disk("h.txt").c_str());
    ASSERT_TRUE(Local().Open(entry, kFileModeRead, 0));
    // The handler data is derived from the descriptor, so an equal value after the second Open
    // means that the same descriptor is still in use.
    void* handle = entry.GetHandlerData();
    char c;
    uint64_t count;
    // Moves the position to 1, so that the check below can tell the old handle from a newly opened
    // one, which would start at 0.
    EXPECT_TRUE(Local().Read(entry, 1, &c, &count));
    ASSERT_TRUE(Local().Open(entry, kFileModeWrite, 0)); // would empty the file if it opened
    EXPECT_EQ(entry.GetHandlerData(), handle);
    EXPECT_EQ(Local().GetPosition(entry), 1u);
    EXPECT_TRUE(Local().Close(entry));
    // Closing an entry that is already closed succeeds and does nothing, so callers need not track
    // whether they have closed it.
    EXPECT_TRUE(Local().Close(entry));
    EXPECT_EQ(TestFolder::ReadText(Disk("h.txt")), "abc");
}

TEST_F(LocalHandlerTest, SetLengthCutsAndExtendsWithoutMovingThePosition)
{
    MakeFile("l.bin", "0123456789");
    FileAccessor accessor;
    ASSERT_TRUE(accessor.OpenPath(Disk("l.bin").c_str(), kFileModeReadWrite, 0));
    EXPECT_TRUE(accessor.Seek(5, kSeekBegin));
    EXPECT_TRUE(accessor.SetLength(3));
    // The position may lie beyond the end: it stays at 5 although only 3 bytes are left.
    EXPECT_EQ(accessor.GetPosition(), 5u);
    EXPECT_EQ(accessor.Size(), 3u);
    EXPECT_TRUE(accessor.SetLength(12));
    EXPECT_EQ(accessor.Size(), 12u);
    accessor.Close();
    // This entry was never opened. SetLength works on the open descriptor and does not open the
    // file by its path, so it fails.
    FileSystemEntry closed(Disk("l.bin").c_str());
    EXPECT_FALSE(Local().SetLength(closed, 1));
}

// ---- paths ----------------------------------------------------------------------

TEST_F(LocalHandlerTest, AbsolutePathRules)
{
    // In these cases a path is absolute when it starts with a slash of either kind and has at
    // least one more character, or when its second character is a colon. A lone "/" or "\\"
    // therefore counts as relative, and "d:file" as absolute.
    struct Case
    {
        const char* path;
        bool absolute;
    } cases[] = {{"C:", true},       {"/", false},        {"\\", false}, {"//server", true}, {"\\x", true},
                 {"/usr/lib", true}, {"rel/file", false}, {"", false},   {"a", false},       {"d:file", true}};
    for (const Case& c : cases)
        EXPECT_EQ(Local().IsAbsolutePath(c.path), c.absolute) << c.path;
}

TEST_F(LocalHandlerTest, ParentDirectoryIgnoresTrailingSlashes)
{
    // Backslashes come back as "/" in the parent. An item directly under the root has no parent
    // here: "/top" gives false rather than "/", and out is not checked in that case.
    struct Case
    {
        const char* path;
        bool found;
        const char* parent;
    } cases[] = {{"a/b/c", true, "a/b"}, {"a/b/c//", true, "a/b"}, {"a\\b\\c", true, "a/b"},   {"/top", false, ""},
                 {"/top/", false, ""},   {"name", false, ""},      {"/usr/lib/", true, "/usr"}};
    for (const Case& c : cases)
    {
        QueltStr out;
        EXPECT_EQ(Local().GetParentDirectory(c.path, out), c.found) << c.path;
        if (c.found)
        {
            EXPECT_EQ(out, c.parent) << c.path;
        }
    }
    // A backslash separates names only when the path has no "/". In "a/b\\c" the name is all that
    // follows the "/", because on POSIX a backslash may be part of a file name.
    EXPECT_STREQ(Local().GetFileName("a/b\\c"), "b\\c");
    EXPECT_STREQ(Local().GetFileName("a\\b"), "b");
    EXPECT_STREQ(Local().GetFileName("plain"), "plain");
}

// A relative path names the file under the file system's current folder,
// never one under the process folder.
TEST_F(LocalHandlerTest, RelativePathsFollowTheFileSystemFolderNotTheProcessFolder)
{
    char previous[4096];
    ASSERT_TRUE(getcwd(previous, sizeof(previous)));
    MakeDir("process");
    // Two files of the same name with different texts, one in the process folder and one in the
    // file system's folder, show by their contents which one a relative path reached.
    MakeFile("process/same.txt", "process folder");
    MakeFile("same.txt", "file system folder");
    ASSERT_EQ(chdir(Disk("process").c_str()), 0);

    FileAccessor accessor;
    ASSERT_TRUE(accessor.OpenPath("same.txt", kFileModeRead, 0));
    EXPECT_EQ(ReadAll(accessor), "file system folder");
    FileSystemEntry entry("same.txt");
    EXPECT_EQ(entry.Size(), strlen("file system folder"));
    EXPECT_EQ(Local().NativePath("same.txt"), (Disk("same.txt")).c_str());
    EXPECT_TRUE(entry.Delete(false));
    // The delete took the other file; the one in the process folder is still there.
    EXPECT_TRUE(TestFolder::Present(Disk("process/same.txt")));
    // The process folder outlives the test, while the folder it points to now is removed with the
    // fixture.
    ASSERT_EQ(chdir(previous), 0);
}

TEST_F(LocalHandlerTest, CanonicalizeResolvesDotsInTheText)
{
    // Neither a, b nor c exists on the disk, so the result can come only from working on the text:
    // "." is dropped and "b/.." cancels out.
    FileSystemEntry entry((m_Folder.Path() + "/a/./b/../c").c_str());
    FileSystemEntry out;
    ASSERT_TRUE(Local().Canonicalize(entry, out));
    EXPECT_EQ(std::string(out.GetPath()), Disk("a/c"));
    EXPECT_EQ(out.GetResolvingHandler(), &Local());
}

// ---- listing --------------------------------------------------------------------

TEST_F(LocalHandlerTest, RecursiveListingPutsEachDirectoryBeforeItsContentsInNameOrder)
{
    MakeDir("root");
    MakeDir("root/B");
    MakeFile("root/B/inner");
    MakeFile("root/a.txt");
    MakeFile("root/c.txt");
    MakeFile("root/.hidden");
    // Names are compared without regard to case: in plain byte order "B" would come before
    // "a.txt". The contents of B follow it at once, before c.txt.
    const std::vector<std::string> expected = {".hidden.", "a.txt", "B/", "B/inner", "c.txt"};
    EXPECT_EQ(List(Disk("root"), true, kSkipNothing), expected);
    EXPECT_EQ(List(Disk("root") + "/", false, kSkipNothing).size(), 4u);
    bool ok = true;
    EXPECT_TRUE(List(Disk("missing"), false, kSkipNothing, &ok).empty());
    EXPECT_FALSE(ok);
}

TEST_F(LocalHandlerTest, FiltersLeaveItemsOutAndAreNotDescended)
{
    MakeDir("f");
    MakeDir("f/CVS");
    MakeFile("f/CVS/entries");
    MakeDir("f/.git");
    MakeFile("f/.git/config");
    MakeDir("f/dir.TMP");
    MakeFile("f/dir.TMP/keep");
    MakeFile("f/backup~");
    MakeFile("f/scratch.Tmp");
    MakeFile("f/.profile");
    MakeFile("f/plain");
    // A filter judges each item by its own name and kind, and a directory it leaves out takes its
    // contents along. The temporary filter drops scratch.Tmp whatever the case of its ending, but
    // keeps the directory dir.TMP. Skipping visible files drops .git/config, since "config" is not
    // a hidden name, while .git itself stays.
    struct Case
    {
        int flags;
        std::vector<std::string> names;
    } cases[] = {
        {kSkipIgnoredNames, {"dir.TMP/", "dir.TMP/keep", "plain", "scratch.Tmp"}},
        {kSkipTemporaryFiles,
         {".git/.", ".git/config", ".profile.", "backup~", "CVS/", "CVS/entries", "dir.TMP/", "dir.TMP/keep", "plain"}},
        {kSkipHiddenFiles | kSkipHiddenDirectories,
         {"backup~", "CVS/", "CVS/entries", "dir.TMP/", "dir.TMP/keep", "plain", "scratch.Tmp"}},
        {kSkipVisibleFiles, {".git/.", ".profile.", "CVS/", "dir.TMP/"}},
        {kSkipVisibleDirectories, {".git/.", ".git/config", ".profile.", "backup~", "plain", "scratch.Tmp"}},
    };
    for (const Case& c : cases)
        EXPECT_EQ(List(Disk("f"), true, c.flags), c.names) << c.flags;
}

// A planted directory link must not let a listing or a delete reach the
// folder it points to: the link is listed (and removed) itself.
TEST_F(LocalHandlerTest, RecursiveListingAndDeleteNeverFollowDirectoryLinks)
{
    MakeDir("victim");
    MakeFile("victim/important", "keep me");
    MakeDir("tree");
    MakeFile("tree/own");
    ASSERT_EQ(symlink(Disk("victim").c_str(), Disk("tree/link").c_str()), 0);
    // This link points back to its own parent, so a listing or delete that followed it would go
    // round in circles.
    ASSERT_EQ(symlink(Disk("tree").c_str(), Disk("tree/loop").c_str()), 0);
    ASSERT_EQ(symlink(Disk("victim/important").c_str(), Disk("tree/filelink").c_str()), 0);

    const std::vector<std::string> expected = {"filelink@", "link/@", "loop/@", "own"};
    EXPECT_EQ(List(Disk("tree"), true, kSkipNothing), expected);

    FileSystemEntry link(Disk("tree/link").c_str());
    // A link to a directory answers true to both questions. Code that descends into directories
    // must therefore test for a link as well.
    EXPECT_TRUE(link.IsDirectory());
    EXPECT_TRUE(Local().IsSymbolicLink(link));
    EXPECT_FALSE(link.IsLocked());

    EXPECT_TRUE(GetFileSystem()->DeletePath(Disk("tree").c_str(), true));
    EXPECT_FALSE(TestFolder::Present(Disk("tree")));
    EXPECT_EQ(TestFolder::ReadText(Disk("victim/important")), "keep me");

    // Deleting a link alone, recursively, removes only the link.
    ASSERT_EQ(symlink(Disk("victim").c_str(), Disk("alone").c_str()), 0);
    FileSystemEntry alone(Disk("alone").c_str());
    EXPECT_TRUE(alone.Delete(true));
    EXPECT_FALSE(TestFolder::Present(Disk("alone")));
    EXPECT_EQ(TestFolder::ReadText(Disk("victim/important")), "keep me");
}

TEST_F(LocalHandlerTest, SizeOfALinkIsTheSizeOfItsTarget)
{
    MakeFile("target", "12345");
    ASSERT_EQ(symlink(Disk("target").c_str(), Disk("link").c_str()), 0);
    ASSERT_EQ(symlink(Disk("nowhere").c_str(), Disk("dangling").c_str()), 0);
    FileSystemEntry link(Disk("link").c_str());
    // The size follows the link to the 5 bytes of the target, whereas Exists below looks at the
    // link itself.
    EXPECT_EQ(link.Size(), 5u);
    FileSystemEntry dangling(Disk("dangling").c_str());
    EXPECT_TRUE(dangling.Exists()); // the link itself is there
    EXPECT_EQ(dangling.Size(), 0u);
    // A size of 0 alone could also mean an empty file; the error code tells the two apart.
    EXPECT_EQ(dangling.GetLastError(), kFileErrorNotFound);
}

// ---- create, delete, move, copy ------------------------------------------------

TEST_F(LocalHandlerTest, CreateFileAndDirectory)
{
    FileSystemEntry file(Disk("new.txt").c_str());
    EXPECT_TRUE(file.CreateFile());
    EXPECT_FALSE(file.CreateFile()); // exists
    FileSystemEntry orphan(Disk("no/such/file").c_str());
    EXPECT_FALSE(orphan.CreateFile());

    FileSystemEntry dir(Disk("dir").c_str());
    EXPECT_TRUE(dir.CreateDirectory());
    // Creating a directory that exists counts as success, unlike creating a file that exists.
    // Missing parents are not created in either case.
    EXPECT_TRUE(dir.CreateDirectory()); // already there
    EXPECT_TRUE(dir.IsExistingDirectory());
    EXPECT_FALSE(file.IsExistingDirectory());
    FileSystemEntry deep(Disk("x/y").c_str());
    EXPECT_FALSE(deep.CreateDirectory());
    EXPECT_EQ(deep.GetLastError(), kFileErrorNotFound);
}

TEST_F(LocalHandlerTest, DeleteReportsErrorCodes)
{
    MakeDir("full");
    MakeFile("full/item");
    FileSystemEntry full(Disk("full").c_str());
    EXPECT_FALSE(full.Delete(false));
    EXPECT_EQ(full.GetLastError(), kFileErrorFailed); // not empty
    EXPECT_TRUE(TestFolder::Present(Disk("full/item")));
    EXPECT_TRUE(full.Delete(true));
    EXPECT_FALSE(TestFolder::Present(Disk("full")));

    FileSystemEntry missing(Disk("missing").c_str());
    EXPECT_FALSE(missing.Delete(false));
    EXPECT_EQ(missing.GetLastError(), kFileErrorNotFound);
}

TEST_F(LocalHandlerTest, DeletingAReadOnlyFileSucceeds)
{
    MakeFile("ro.txt");
    // On POSIX, removing a file needs write permission on its folder, not on the file, so mode
    // 0444 does not stop the delete.
    ASSERT_EQ(chmod(Disk("ro.txt").c_str(), 0444), 0);
    FileSystemEntry entry(Disk("ro.txt").c_str());
    EXPECT_TRUE(entry.Delete(false));
    EXPECT_FALSE(TestFolder::Present(Disk("ro.txt")));
}

TEST_F(LocalHandlerTest, MoveFileReplacesFilesButNotFolders)
{
    MakeFile("a", "A");
    MakeFile("b", "B");
    MakeDir("d");
    FileSystemEntry a(Disk("a").c_str()), b(Disk("b").c_str()), d(Disk("d").c_str());
    // After this move "a" is gone and "b" holds its text. A refused move puts the error on both
    // entries, so a caller can look at either one.
    EXPECT_TRUE(Local().MoveFile(a, b));
    EXPECT_EQ(TestFolder::ReadText(Disk("b")), "A");
    EXPECT_FALSE(Local().MoveFile(b, d));
    EXPECT_EQ(b.GetLastError(), kFileErrorAccessDenied);
    EXPECT_EQ(d.GetLastError(), kFileErrorAccessDenied);
    FileSystemEntry gone(Disk("gone").c_str());
    EXPECT_FALSE(Local().MoveFile(gone, a));
    EXPECT_EQ(gone.GetLastError(), kFileErrorNotFound);
}

TEST_F(LocalHandlerTest, CopyFileRefusesAnExistingDestinationAndKeepsTheTime)
{
    MakeFile("src", "data");
    // The two values are the access and modification times. A time far in the past makes sure that
    // the copy cannot match merely by being made in the same second.
    const struct timespec old[2] = {{1000000000, 0}, {1000000000, 0}};
    ASSERT_EQ(utimensat(AT_FDCWD, Disk("src").c_str(), old, 0), 0);
    FileSystemEntry src(Disk("src").c_str()), dst(Disk("dst").c_str());
    EXPECT_TRUE(Local().CopyFile(src, dst));
    EXPECT_EQ(TestFolder::ReadText(Disk("dst")), "data");
    EXPECT_EQ(Local().GetModificationTime(dst), Local().GetModificationTime(src));
    EXPECT_EQ(Local().GetModificationTime(dst).GetSeconds(), 1000000000u);
    EXPECT_FALSE(Local().CopyFile(src, dst));
}

TEST_F(LocalHandlerTest, TouchSetsTheModificationTimeToNow)
{
    MakeFile("t");
    const struct timespec old[2] = {{1000, 0}, {1000, 0}};
    ASSERT_EQ(utimensat(AT_FDCWD, Disk("t").c_str(), old, 0), 0);
    FileSystemEntry entry(Disk("t").c_str());
    EXPECT_TRUE(Local().Touch(entry));
    // The minute of slack absorbs clock rounding and a slow run, and is still far from the old
    // time of 1000 seconds.
    EXPECT_GT(Local().GetModificationTime(entry).GetSeconds(), uint64_t(time(nullptr) - 60));
    FileSystemEntry missing(Disk("none").c_str());
    EXPECT_FALSE(Local().Touch(missing));
    // A missing file gives a default DateTime.
    EXPECT_EQ(Local().GetModificationTime(missing), DateTime());
}

// ---- locking --------------------------------------------------------------------

TEST_F(LocalHandlerTest, AnExclusiveOpenLocksTheFileAgainstOtherOpens)
{
    MakeFile("lock.txt", "content");
    FileSystemEntry entry(Disk("lock.txt").c_str());
    EXPECT_FALSE(entry.IsLocked());

    FileAccessor holder;
    // The lock belongs to the open file in holder and ends when that is closed. It holds even
    // against other opens in the same process, which a lock owned by the process as a whole would
    // let through.
    ASSERT_TRUE(entry.Lock(kFileLockExclusive, &holder));
    EXPECT_TRUE(entry.IsLocked());
    FileAccessor reader;
    EXPECT_FALSE(reader.OpenPath(Disk("lock.txt").c_str(), kFileModeRead, 0));
    EXPECT_EQ(reader.GetEntry().GetLastError(), kFileErrorAccessDenied);
    FileAccessor writer;
    EXPECT_FALSE(writer.OpenPath(Disk("lock.txt").c_str(), kFileModeWrite, 0));
    // Opening for writing must get the lock before it empties the file, or a refused open would
    // still destroy the contents. ReadText can read here because it does not go through the
    // handler and its locks.
    EXPECT_EQ(TestFolder::ReadText(Disk("lock.txt")), "content"); // not emptied by the refused open

    FileSystemEntry folder(m_Folder.Path().c_str());
    EXPECT_TRUE(folder.IsLocked()); // an item in it is

    EXPECT_TRUE(holder.Close());
    EXPECT_FALSE(entry.IsLocked());
    EXPECT_TRUE(reader.OpenPath(Disk("lock.txt").c_str(), kFileModeRead, 0));
    // Readers share with each other but not with a writer.
    FileAccessor second;
    EXPECT_TRUE(second.OpenPath(Disk("lock.txt").c_str(), kFileModeRead, 0));
    // Shared readers are enough to make the file count as locked, even though another reader could
    // still open it.
    EXPECT_TRUE(entry.IsLocked());
    EXPECT_FALSE(writer.OpenPath(Disk("lock.txt").c_str(), kFileModeReadWrite, 0));
}

TEST_F(LocalHandlerTest, OpeningAFolderAsAFileIsAccessDenied)
{
    MakeDir("folder");
    FileAccessor accessor;
    // POSIX lets a folder be opened for reading, so the handler has to refuse it itself and record
    // the Windows code for it.
    EXPECT_FALSE(accessor.OpenPath(Disk("folder").c_str(), kFileModeRead, 0));
    EXPECT_EQ(accessor.GetEntry().GetLastError(), kFileErrorAccessDenied);
    EXPECT_EQ(Local().GetLastNativeError(), kWinErrorAccessDenied);
    EXPECT_EQ(Local().GetLastErrorText(), "Access is denied.\r\n");
}

// A FIFO has no writer here: opening it must not wait for one, in either
// mode, directly or through a link.
TEST_F(LocalHandlerTest, OpeningAFifoIsAccessDeniedWithoutWaiting)
{
    // A plain open of a FIFO for reading waits for a writer, and a non-blocking one succeeds at
    // once. The refusal must therefore come from checking what kind of file it is, including when
    // a link leads to it.
    ASSERT_EQ(mkfifo(Disk("fifo").c_str(), 0666), 0);
    ASSERT_EQ(symlink(Disk("fifo").c_str(), Disk("link").c_str()), 0);
    for (const char* name : {"fifo", "link"})
    {
        for (FileOpenMode mode : {kFileModeRead, kFileModeReadWrite})
        {
            FileAccessor accessor;
            EXPECT_FALSE(accessor.OpenPath(Disk(name).c_str(), mode, 0)) << name;
            EXPECT_EQ(accessor.GetEntry().GetLastError(), kFileErrorAccessDenied) << name;
        }
        FileAccessor writer; // no reader: refused at once
        EXPECT_FALSE(writer.OpenPath(Disk(name).c_str(), kFileModeWrite, 0)) << name;
    }
    FileSystemEntry link(Disk("link").c_str());
    EXPECT_EQ(link.Size(), 0u);
}

// ---- native errors, special folders and the trash --------------------------------

TEST(NativeErrors, ErrnoMapsToTheWindowsCodesAndTexts)
{
    // Several errno values may share one Windows code, as EACCES and EPERM do with 5, so the
    // mapping cannot be reversed. ENOENT and ENOTDIR stay apart as 2 and 3.
    struct Case
    {
        int errnoValue;
        int windows;
    } cases[] = {{0, 0},        {ENOENT, 2},      {ENOTDIR, 3},        {EACCES, 5},
                 {EPERM, 5},    {EXDEV, 17},      {EWOULDBLOCK, 32},   {ENOTSUP, 50},
                 {EEXIST, 183}, {ENOTEMPTY, 145}, {ENAMETOOLONG, 206}, {EIO, 31}};
    for (const Case& c : cases)
        EXPECT_EQ(ErrnoToWindowsError(c.errnoValue), c.windows) << c.errnoValue;
    EXPECT_EQ(GetWindowsErrorText(2), "The system cannot find the file specified.\r\n");
    // An unknown code gets a text with its number and no line ending, while known texts end in
    // "\r\n".
    EXPECT_EQ(GetWindowsErrorText(123456), "Unknown error [123456]");
}

TEST_F(LocalHandlerTest, LastNativeErrorIsKeptPerThread)
{
    FileAccessor missing;
    EXPECT_FALSE(missing.OpenPath(Disk("absent").c_str(), kFileModeRead, 0));
    EXPECT_EQ(Local().GetLastNativeError(), kWinErrorFileNotFound);
    // Starts at -1 so that the 0 below proves the thread ran and read its own, still empty error.
    // The join comes before the check, so reading the variable is not a race.
    int other = -1;
    std::thread([&] { other = GetFileSystem()->GetLocalHandler()->GetLastNativeError(); }).join();
    EXPECT_EQ(other, 0);
}

TEST_F(LocalHandlerTest, UserFoldersFollowXdgConfigHome)
{
    const char* saved = getenv("XDG_CONFIG_HOME");
    // Copied because setenv may invalidate the pointer that getenv returned. From here on "saved"
    // only tells whether the variable was set at all, since unset and empty are different states
    // to restore.
    const std::string previous = saved ? saved : "";
    setenv("XDG_CONFIG_HOME", Disk("config").c_str(), 1);
    LocalFileSystemHandler fresh; // folders are looked up once per handler
    EXPECT_EQ(fresh.GetUserDataFolder(), (Disk("config") + "/Quelt").c_str());
    EXPECT_EQ(fresh.GetCachesFolder(), (Disk("config") + "/Quelt/Caches").c_str());
    // Nothing in the test creates "config", so the lookups must have made the whole chain of
    // folders.
    EXPECT_TRUE(TestFolder::Present(Disk("config/Quelt/Caches")));
    EXPECT_FALSE(fresh.GetApplicationPath().empty());
    EXPECT_EQ(fresh.GetDataFolder(), JoinPath(fresh.GetApplicationFolder(), QueltStr("Data")));
    if (saved)
        setenv("XDG_CONFIG_HOME", previous.c_str(), 1);
    else
        unsetenv("XDG_CONFIG_HOME");
}

TEST_F(LocalHandlerTest, MoveToTrashPutsTheItemInTheXdgTrash)
{
    const char* saved = getenv("XDG_DATA_HOME");
    const std::string previous = saved ? saved : "";
    setenv("XDG_DATA_HOME", Disk("data").c_str(), 1);
    MakeDir("doomed");
    MakeFile("doomed/file", "bye");
    FileSystemEntry entry(Disk("doomed").c_str());
    EXPECT_TRUE(Local().MoveToTrash(entry));
    EXPECT_FALSE(TestFolder::Present(Disk("doomed")));
    EXPECT_EQ(TestFolder::ReadText(Disk("data/Trash/files/doomed/file")), "bye");
    // Each trashed item has a record under info, named after its slot, that keeps the original
    // path so that the item can be restored.
    const std::string info = TestFolder::ReadText(Disk("data/Trash/info/doomed.trashinfo"));
    // Searching backwards from position 0 can match only at the start, so this is a prefix test.
    // It stops before the date, which changes with each run.
    EXPECT_EQ(info.rfind("[Trash Info]\nPath=" + Disk("doomed") + "\nDeletionDate=", 0), 0u) << info;

    MakeFile("doomed", "second"); // same name again gets its own slot
    EXPECT_TRUE(Local().MoveToTrash(entry));
    EXPECT_EQ(TestFolder::ReadText(Disk("data/Trash/files/doomed.2")), "second");
    EXPECT_FALSE(Local().MoveToTrash(entry)); // nothing there any more
    if (saved)
        setenv("XDG_DATA_HOME", previous.c_str(), 1);
    else
        unsetenv("XDG_DATA_HOME");
}
