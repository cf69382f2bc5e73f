/*
 * Runs the file object and the path functions against real files in a test folder, and at the end
 * against the memory file system. The tests write a known state, call one operation and then check
 * both its result and what is left behind: contents, folder listings, positions or log lines.
 * Failure cases matter as much as successes here, since callers depend on which failures leave
 * their data or the disk untouched.
 */
#include "Runtime/Storage/Files/File.h"

#include "Runtime/Storage/FileSystem/FileSystemEntry.h"
#include "Runtime/Storage/FileSystem/TestFolderForTests.h"
#include "Runtime/Storage/Files/FileUtilities.h"
#include "Tests/Support/LogCapture.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <string>
#include <unistd.h>
#include <vector>

namespace
{
// A new fixture object, and with it a new TestFolder, is built for each test, so no test may rely
// on files left by another.
class FileTest : public ::testing::Test
{
protected:
    TestFolder m_Folder;
};

TEST_F(FileTest, WholeFileWriteAndReadRoundTrip)
{
    const std::string path = m_Folder / "whole.bin";
    std::string text;
    // As 31 is odd, the products run through all 256 byte values before repeating. Zero bytes and
    // line ends are therefore in the data, and a text conversion or a stop at a zero would show.
    for (int i = 0; i < 100000; ++i)
        text += char(i * 31);
    ASSERT_TRUE(WriteBytesToFile(text.data(), text.size(), path.c_str()));
    EXPECT_EQ(text.size(), GetFileSize(path.c_str()));

    QueltStr back;
    ASSERT_TRUE(ReadFileIntoString(back, path.c_str()));
    // Built from pointer and length, because a C string would end at the first zero byte, which is
    // the very first one here.
    EXPECT_EQ(text, std::string(back.data(), back.size()));

    // Writing again replaces the contents.
    ASSERT_TRUE(WriteBytesToFile("short", 5, path.c_str()));
    // The string still holds the 100000 old bytes, so this also shows that a shorter file shrinks
    // it.
    ASSERT_TRUE(ReadFileIntoString(back, path.c_str()));
    EXPECT_EQ("short", back);
}

TEST_F(FileTest, AWholeFileWriteRefusesALinkAtItsNameAndLeavesNothingBehind)
{
    // Another user's link in a shared folder, at the name a screenshot is
    // about to take.
    const std::string target = m_Folder / "their-file";
    TestFolder::WriteText(target, "precious");
    const std::string planted = m_Folder / "shot.png";
    ASSERT_EQ(symlink(target.c_str(), planted.c_str()), 0);
    {
        // Each write gets a capture of its own, so that a message from an earlier write cannot
        // satisfy a later check.
        LogCapture log;
        EXPECT_FALSE(WriteBytesToFile("pixels", 6, planted.c_str()));
        EXPECT_TRUE(log.Contains("Cannot write '" + planted + "': a link stands at that name"));
    }
    // Had the write followed the link, this text would now be "pixels".
    EXPECT_EQ(TestFolder::ReadText(target), "precious");
    // A relative name is the same file, under the current folder.
    {
        LogCapture log;
        EXPECT_FALSE(WriteBytesToFile("pixels", 6, "shot.png"));
        EXPECT_TRUE(log.Contains("a link stands at that name"));
    }
    EXPECT_EQ(TestFolder::ReadText(target), "precious");
    // A failed write leaves no file of its own in the folder.
    {
        LogCapture log;
        // The name given is the test folder itself, so the write meets a directory where its file
        // should go.
        EXPECT_FALSE(WriteBytesToFile("x", 1, m_Folder.Path().c_str()));
        EXPECT_TRUE(log.Contains("Cannot write"));
    }
    std::vector<std::string> names;
    // Listed with the standard library and not with the functions under test. Directory order is
    // unspecified, hence the sort; a temporary file left by one of the three failed writes would
    // appear as an extra name.
    for (const std::filesystem::directory_entry& entry : std::filesystem::directory_iterator(m_Folder.Path()))
        names.push_back(entry.path().filename().string());
    std::sort(names.begin(), names.end());
    EXPECT_EQ(names, (std::vector<std::string>{"shot.png", "their-file"}));

    // An ordinary name in the same folder still works, so the refusals above come from what stood
    // at the name and not from the folder.
    const std::string plain = m_Folder / "plain.png";
    ASSERT_TRUE(WriteBytesToFile("pixels", 6, plain.c_str()));
    EXPECT_EQ(TestFolder::ReadText(plain), "pixels");
}

TEST_F(FileTest, ReadFileIntoStringOnMissingAndEmptyFiles)
{
    // The starting text tells a string left alone from one that was emptied.
    QueltStr text("unchanged");
    EXPECT_FALSE(ReadFileIntoString(text, (m_Folder / "missing").c_str()));
    EXPECT_EQ("unchanged", text);

    TestFolder::WriteText(m_Folder / "empty", "");
    // An empty file is a success with no bytes, unlike the missing file above, which is a failure.
    EXPECT_TRUE(ReadFileIntoString(text, (m_Folder / "empty").c_str()));
    EXPECT_TRUE(text.empty());

    // Missing parent folders are not created by a write; it fails instead.
    EXPECT_FALSE(WriteBytesToFile("x", 1, (m_Folder / "no/such/folder/f").c_str()));
}

TEST_F(FileTest, TheFileObjectTracksItsPosition)
{
    const std::string path = m_Folder / "pos.txt";
    TestFolder::WriteText(path, "0123456789");
    File file;
    EXPECT_FALSE(file.IsOpen());
    ASSERT_TRUE(file.OpenPath(path.c_str(), kFileModeRead));
    EXPECT_TRUE(file.IsOpen());
    EXPECT_EQ(10u, file.GetSize());

    char bytes[8];
    EXPECT_EQ(4u, file.Read(bytes, 4));
    EXPECT_EQ(4u, file.GetPosition());
    // Eight bytes are asked for at 7, but only those at 7, 8 and 9 exist. The count is 3 and the
    // position becomes 7 + 3 = 10.
    EXPECT_EQ(3u, file.ReadAt(7, bytes, 8)) << "cut at the end";
    EXPECT_EQ("789", std::string(bytes, 3));
    EXPECT_EQ(10u, file.GetPosition());
    EXPECT_EQ(0u, file.ReadAt(20, bytes, 8));
    EXPECT_EQ(20u, file.GetPosition()) << "at the end the position becomes the one asked for";
    EXPECT_FALSE(file.Write("x", 1)) << "opened for reading";

    file.SetTag(5);
    // Close treats the two owner values differently: it resets the tag to 0 but keeps the path
    // text, which goes only with CloseAndClearPath.
    file.SetPath("owner text");
    EXPECT_TRUE(file.Close());
    EXPECT_FALSE(file.IsOpen());
    EXPECT_EQ(0, file.GetTag());
    EXPECT_EQ("owner text", file.GetPath());
    file.CloseAndClearPath();
    EXPECT_TRUE(file.GetPath().empty());
    EXPECT_TRUE(file.Close()) << "closing a closed file";
}

TEST_F(FileTest, OpeningAMissingFileFailsClosedAndRetriesWhenAsked)
{
    const std::string path = m_Folder / "missing.bin";
    // The capture spans both opens, so the zero count at the end covers the single attempt and all
    // five tries.
    LogCapture log;
    File file;
    EXPECT_FALSE(file.OpenPath(path.c_str(), kFileModeRead));
    EXPECT_FALSE(file.IsOpen());
    // With no accessor held, Read returns before it touches the buffer, so null is acceptable
    // here.
    EXPECT_EQ(0u, file.Read(nullptr, 0));

    const auto start = std::chrono::steady_clock::now();
    EXPECT_FALSE(file.OpenPath(path.c_str(), kFileModeRead, kFileOpenRetry));
    const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    EXPECT_FALSE(file.IsOpen());
    // Five tries have four waits between them, 4 x 0.2 = 0.8 s. The lower bound leaves 0.05 s of
    // slack for timing, and the upper one leaves room for a slow machine.
    EXPECT_GE(seconds, 0.75) << "five tries, 0.2 s apart";
    EXPECT_LT(seconds, 3.0);
    EXPECT_EQ(0u, log.Count()) << "a failed open is not a failed close";
}

TEST_F(FileTest, ReopeningClosesThePreviousFile)
{
    TestFolder::WriteText(m_Folder / "one", "one");
    TestFolder::WriteText(m_Folder / "two", "two!");
    File file;
    ASSERT_TRUE(file.OpenPath((m_Folder / "one").c_str(), kFileModeRead));
    char bytes[4];
    // Moves the position to 2, without which the check for 0 after reopening would prove nothing.
    file.Read(bytes, 2);
    ASSERT_TRUE(file.OpenPath((m_Folder / "two").c_str(), kFileModeRead));
    EXPECT_EQ(0u, file.GetPosition());
    EXPECT_EQ(4u, file.Read(bytes, 4));
    EXPECT_EQ("two!", std::string(bytes, 4));
}

TEST_F(FileTest, ReadFileRangeFailsOnATruncatedRead)
{
    const std::string path = m_Folder / "range.bin";
    TestFolder::WriteText(path, "abcdefgh");
    char bytes[4] = {};
    // The position comes before the size: 4 bytes from 2 are those at 2 to 5, "cdef".
    EXPECT_TRUE(ReadFileRange(path.c_str(), bytes, 2, 4));
    EXPECT_EQ("cdef", std::string(bytes, 4));
    EXPECT_FALSE(ReadFileRange(path.c_str(), bytes, 6, 4)) << "only two bytes are there";
    // Position 8 is the end of the eight bytes, so even one byte is too many.
    EXPECT_FALSE(ReadFileRange(path.c_str(), bytes, 8, 1));
    EXPECT_FALSE(ReadFileRange((m_Folder / "missing").c_str(), bytes, 0, 1));
}

TEST_F(FileTest, ExistenceTestsTellFilesFromDirectories)
{
    TestFolder::WriteText(m_Folder / "file", "x");
    ASSERT_TRUE(CreateDirectoryRecursive((m_Folder / "dir").c_str()));
    // Each row holds the expected answers of the three functions for one name. A missing name must
    // be false for all of them, not merely "not a file".
    struct Case
    {
        const char* name;
        bool file, directory, path;
    };
    const Case cases[] = {{"file", true, false, true}, {"dir", false, true, true}, {"none", false, false, false}};
    for (const Case& c : cases)
    {
        const std::string path = m_Folder / c.name;
        EXPECT_EQ(c.file, FileExists(path.c_str())) << c.name;
        EXPECT_EQ(c.directory, DirectoryExists(path.c_str())) << c.name;
        EXPECT_EQ(c.path, PathExists(path.c_str())) << c.name;
    }
    // Relative paths are joined to the file system's current directory.
    EXPECT_TRUE(FileExists("file"));
    EXPECT_TRUE(DirectoryExists("dir"));
    // The backslash counts as a separator here, so the parent is "dir". The item itself need not
    // exist.
    EXPECT_TRUE(ParentDirectoryExists((m_Folder / "dir\\x").c_str()));
    EXPECT_FALSE(ParentDirectoryExists((m_Folder / "none/x").c_str()));
    EXPECT_TRUE(ParentDirectoryExists("x"));
}

TEST_F(FileTest, CreateDirectoryRecursiveMakesEveryLevelAndStopsAtAFile)
{
    const std::string deep = m_Folder / "a/b/c";
    EXPECT_TRUE(CreateDirectoryRecursive(deep.c_str()));
    EXPECT_TRUE(DirectoryExists((m_Folder / "a/b").c_str()));
    EXPECT_TRUE(DirectoryExists(deep.c_str()));
    EXPECT_TRUE(CreateDirectoryRecursive(deep.c_str())) << "already there";

    TestFolder::WriteText(m_Folder / "a/file", "x");
    EXPECT_FALSE(CreateDirectoryRecursive((m_Folder / "a/file").c_str()));
    // The climb reaches "a/file", finds its parent to be a directory and the name taken by a file,
    // and gives up before "sub" is tried.
    EXPECT_FALSE(CreateDirectoryRecursive((m_Folder / "a/file/sub").c_str()));
    EXPECT_TRUE(EnsureDirectoryExists((m_Folder / "a/b").c_str()));
    EXPECT_FALSE(EnsureDirectoryExists((m_Folder / "a/file").c_str()));
    // Each Ensure function accepts what is already there only if it is of its own kind; "a/new" is
    // the one name that has to be created.
    EXPECT_TRUE(EnsureFileExists((m_Folder / "a/file").c_str()));
    EXPECT_FALSE(EnsureFileExists((m_Folder / "a/b").c_str()));
    EXPECT_TRUE(EnsureFileExists((m_Folder / "a/new").c_str()));
    EXPECT_TRUE(FileExists((m_Folder / "a/new").c_str()));
}

TEST_F(FileTest, CreateDirectoryLoggedPrintsTheReason)
{
    // A file in the parent's place makes the creation below it fail.
    TestFolder::WriteText(m_Folder / "file", "x");
    const std::string path = m_Folder / "file/sub";
    // The line goes to the console stream, standard output in tests.
    ::testing::internal::CaptureStdout();
    // The result is kept and checked only after the capture has ended, so a failed check can still
    // print its own message.
    const bool created = CreateDirectoryLogged(path.c_str());
    const std::string output = ::testing::internal::GetCapturedStdout();
    EXPECT_FALSE(created);
    // Only the text up to the colon is compared, since the reason after it comes from the system.
    EXPECT_NE(std::string::npos, output.find("CreateDirectory '" + path + "' failed: ")) << output;
}

TEST_F(FileTest, DeletingAndListingByPath)
{
    ASSERT_TRUE(CreateDirectoryRecursive((m_Folder / "d/e").c_str()));
    TestFolder::WriteText(m_Folder / "d/f.txt", "x");
    TestFolder::WriteText(m_Folder / "d/.hidden", "x");

    QueltStrSet set;
    // Of the three items the filter drops ".hidden", which leaves the folder "e" and the file
    // "f.txt".
    EXPECT_TRUE(EnumerateDirectoryToSet((m_Folder / "d").c_str(), kSkipHiddenFiles, set));
    EXPECT_EQ(2u, set.size());
    EXPECT_EQ(1u, set.count((m_Folder / "d/e").c_str()));
    EXPECT_EQ(1u, set.count((m_Folder / "d/f.txt").c_str()));
    // The set still holds the two earlier paths: a missing directory neither fails the call nor
    // clears the set.
    EXPECT_TRUE(EnumerateDirectoryToSet((m_Folder / "missing").c_str(), 0, set));
    EXPECT_EQ(2u, set.size());

    EXPECT_FALSE(DeleteExistingPath((m_Folder / "missing").c_str(), true));
    // The refused delete must leave the folder in place for the recursive one that follows.
    EXPECT_FALSE(DeleteExistingPath((m_Folder / "d").c_str(), false)) << "not empty";
    EXPECT_TRUE(DeletePathRecursive((m_Folder / "d").c_str()));
    EXPECT_FALSE(PathExists((m_Folder / "d").c_str()));
}

TEST_F(FileTest, TheFileObjectWorksOverMemoryFiles)
{
    // The mount comes first, as the paths below with "mem:" belong to the memory file system.
    GetFileSystem()->MountMemoryFileSystem();
    ASSERT_TRUE(WriteBytesToFile("in memory", 9, "mem:/Objects/Note.txt"));
    // The case differs from the name written, so this passes only if memory paths are matched
    // without regard to case.
    EXPECT_TRUE(FileExists("mem:/objects/NOTE.txt"));
    File file;
    ASSERT_TRUE(file.OpenPath("mem:/objects/note.txt", kFileModeRead));
    char bytes[16];
    EXPECT_EQ(9u, file.Read(bytes, sizeof(bytes)));
    EXPECT_EQ("in memory", std::string(bytes, 9));
    file.Close();
    // Memory directories exist only when made: the file is the only node.
    EXPECT_FALSE(DirectoryExists("mem:/objects"));
    // A recursive delete also accepts a single file.
    EXPECT_TRUE(DeletePathRecursive("mem:/objects/note.txt"));
}
} // namespace
