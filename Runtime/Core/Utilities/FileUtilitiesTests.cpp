/*
 * Runs the temporary-folder and file-move functions against the real file system. Each test gets
 * its own new folder from the fixture, builds its files there and checks both the returned value
 * and what is left on disk. The folder goes away with its contents afterwards, so tests share no
 * files.
 */
#include "Runtime/Core/Utilities/FileUtilities.h"
#include "Runtime/Core/Utilities/QueltGUID.h"
#include "Tests/Support/LogCapture.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <sys/stat.h>

namespace
{
class FileUtilitiesFolder : public ::testing::Test
{
protected:
    void SetUp() override
    {
        char pattern[] = "/tmp/quelt-fileutilities-XXXXXX";
        // mkdtemp overwrites the X characters in place, which is why the pattern is a writable
        // array and is copied to m_Dir only afterwards.
        ASSERT_NE(mkdtemp(pattern), nullptr);
        m_Dir = pattern;
    }
    void TearDown() override
    {
        std::error_code ignored;
        // The error_code overload reports a failed removal without throwing out of TearDown.
        std::filesystem::remove_all(m_Dir, ignored);
    }
    std::string Path(const char* name) const { return m_Dir + "/" + name; }
    static void WriteFile(const std::string& path, const std::string& text) { std::ofstream(path) << text; }
    static std::string ReadFile(const std::string& path)
    {
        std::ifstream in(path);
        return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
    }
    std::string m_Dir;
};
} // namespace

TEST_F(FileUtilitiesFolder, TemporaryDirectoryIsPrefixPlusGuidAndPrivate)
{
    const QueltStr prefix = QueltStr(m_Dir.c_str()) + "/cache-";
    const QueltStr made = CreateUniqueTemporaryDirectory(prefix, 100);
    ASSERT_EQ(made.size(), prefix.size() + 32);
    EXPECT_EQ(made.substr(0, prefix.size()), prefix);
    QueltGUID guid;
    EXPECT_TRUE(StringToGUID(made.substr(prefix.size()), guid));
    struct stat info;
    ASSERT_EQ(stat(made.c_str(), &info), 0);
    EXPECT_TRUE(S_ISDIR(info.st_mode));
    // Mode 0700 grants nothing to group or others, so a usual umask such as 022 leaves it
    // unchanged.
    EXPECT_EQ(info.st_mode & 0777, 0700u);
    // The same prefix gives another folder, since each attempt draws a new GUID.
    EXPECT_NE(CreateUniqueTemporaryDirectory(prefix, 100), made);
}

TEST_F(FileUtilitiesFolder, TemporaryDirectoryUnderAFileFailsEveryAttempt)
{
    // A parent that is a file cannot hold a folder, whatever the user's
    // rights: root ignores read-only folders, not this.
    WriteFile(Path("plain"), "x");
    LogCapture log;
    EXPECT_EQ(CreateUniqueTemporaryDirectory(QueltStr(Path("plain/").c_str()), 3), "");
    const auto entries = log.Entries();
    // Below a plain file lstat finds nothing, so each of the three attempts gets as far as mkdir
    // and logs its failure: three attempts, three warnings.
    ASSERT_EQ(entries.size(), 3u);
    for (const auto& entry : entries)
    {
        EXPECT_EQ(entry.type, kLogTypeWarning);
        EXPECT_NE(entry.text.find("Failed to create temporary cache directory '" + Path("plain/")), std::string::npos)
            << entry.text;
    }
}

TEST_F(FileUtilitiesFolder, TemporaryDirectoryWithNoAttemptsMakesNothing)
{
    // With zero attempts the loop body never runs and the empty string is returned.
    EXPECT_EQ(CreateUniqueTemporaryDirectory(QueltStr(Path("x").c_str()), 0), "");
    EXPECT_TRUE(std::filesystem::is_empty(m_Dir));
}

TEST_F(FileUtilitiesFolder, MoveReplacesAnExistingFile)
{
    WriteFile(Path("new"), "new text");
    WriteFile(Path("old"), "old text");
    EXPECT_TRUE(MoveFileReplacing(QueltStr(Path("new").c_str()), QueltStr(Path("old").c_str())));
    EXPECT_EQ(ReadFile(Path("old")), "new text");
    EXPECT_FALSE(std::filesystem::exists(Path("new")));
}

TEST_F(FileUtilitiesFolder, MoveRefusals)
{
    WriteFile(Path("source"), "text");
    std::filesystem::create_directory(Path("folder"));
    WriteFile(Path("file"), "x");
    struct Case
    {
        const char* destination;
        bool moved;
    };
    // Order matters: all rows share one source, so the refusals come first and must leave it in
    // place for the last row, the only one that moves it.
    const Case cases[] = {
        {"missing/destination", false}, // parent does not exist
        {"file/destination", false},    // parent is a file
        {"folder", false},              // a folder of another name
        {"absent-source-target", true},
    };
    for (const Case& c : cases)
    {
        EXPECT_EQ(MoveFileReplacing(QueltStr(Path("source").c_str()), QueltStr(Path(c.destination).c_str())), c.moved)
            << c.destination;
    }
    EXPECT_TRUE(std::filesystem::is_directory(Path("folder")));
    // The source is gone now: moving it again fails and changes nothing.
    EXPECT_FALSE(MoveFileReplacing(QueltStr(Path("source").c_str()), QueltStr(Path("file").c_str())));
    EXPECT_EQ(ReadFile(Path("file")), "x");
}

// Where letter case matters, "name" does not exist and this is a plain rename; where it doesn't,
// both names mean the same file. The content must be readable under the new name either way.
TEST_F(FileUtilitiesFolder, MoveOntoOtherLetterCaseProceeds)
{
    WriteFile(Path("Name"), "text");
    EXPECT_TRUE(MoveFileReplacing(QueltStr(Path("Name").c_str()), QueltStr(Path("name").c_str())));
    EXPECT_EQ(ReadFile(Path("name")), "text");
}

TEST_F(FileUtilitiesFolder, MoveWithoutParentUsesTheWorkingFolder)
{
    WriteFile(Path("a"), "text");
    const auto previous = std::filesystem::current_path();
    // The names "a" and "b" have no parent part, so the parent check is skipped and rename
    // resolves them against the process-wide working folder. It is restored before the result is
    // read through an absolute path.
    std::filesystem::current_path(m_Dir);
    EXPECT_TRUE(MoveFileReplacing("a", "b"));
    std::filesystem::current_path(previous);
    EXPECT_EQ(ReadFile(Path("b")), "text");
}
