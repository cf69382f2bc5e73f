// The block files' writes and folders over whatever lies at the path.
#include "Runtime/Web/Cloud/CloudBlockFiles.h"
#include "Runtime/Web/Cloud/CloudForTests.h"

#include <chrono>
#include <fcntl.h>
#include <filesystem>
#include <future>
#include <sys/stat.h>
#include <unistd.h>

namespace CloudBlockFilesTests
{
using namespace CloudForTests;

// A write replaces what was there whatever its length, and refuses a
// folder or a link in the file's place; also when it was told the folder is
// new (its exclusive creation then finds something in the way).
TEST(CloudBlockFiles, AWriteLeavesExactlyItsBytesOrRefusesWhatIsInTheWay)
{
    TemporaryFolder folder;
    ASSERT_FALSE(folder.path.empty());
    const std::string target = folder.path + "/target";
    WriteText(target, "untouched");
    enum Before
    {
        kNothing,
        kFile,
        kFolder,
        kLink
    };
    const struct
    {
        Before before;
        const char* old;
        const char* bytes;
        bool ok;
        const char* after;
    } cases[] = {
        {kNothing, "", "{\"a\":1}\n", true, "{\"a\":1}\n"},
        {kNothing, "", "", true, ""},
        {kFile, "a much longer old text\n", "short", true, "short"},
        {kFile, "old", "the new and longer text", true, "the new and longer text"},
        {kFile, "12345", "abcde", true, "abcde"},
        {kFile, "was here", "", true, ""},
        {kFolder, "", "bytes", false, nullptr},
        {kLink, "", "bytes", false, nullptr},
    };
    int i = 0;
    for (const bool fresh : {false, true})
        for (const auto& c : cases)
        {
            const std::string path = folder.path + "/f" + std::to_string(i++);
            if (c.before == kFile)
                WriteText(path, c.old);
            else if (c.before == kFolder)
                std::filesystem::create_directory(path);
            else if (c.before == kLink)
                std::filesystem::create_symlink(target, path);
            const std::string bytes = c.bytes;
            EXPECT_EQ(CloudFiles::WriteWhole(QueltStr(path.c_str()), bytes.data(), bytes.size(), fresh), c.ok)
                << path << (fresh ? " (fresh)" : "");
            if (c.after != nullptr)
            {
                EXPECT_EQ(ReadText(path), c.after) << path << (fresh ? " (fresh)" : "");
            }
        }
    EXPECT_EQ(ReadText(target), "untouched") << "a link's target is left alone";
}

// A FIFO in a block file's place is refused at once: the worker never waits
// for a reader.
TEST(CloudBlockFiles, AFifoInTheFilesPlaceIsRefusedWithoutWaiting)
{
    TemporaryFolder folder;
    ASSERT_FALSE(folder.path.empty());
    for (const bool fresh : {false, true})
    {
        const std::string path = folder.path + (fresh ? "/e-fresh" : "/e");
        ASSERT_EQ(::mkfifo(path.c_str(), 0600), 0);
        auto write = std::async(std::launch::async,
                                [&] { return CloudFiles::WriteWhole(QueltStr(path.c_str()), "line\n", 5, fresh); });
        if (write.wait_for(std::chrono::seconds(20)) != std::future_status::ready)
        {
            // A reader lets the stuck write end before the test does.
            const int reader = ::open(path.c_str(), O_RDONLY | O_NONBLOCK);
            write.wait();
            if (reader >= 0)
                ::close(reader);
            FAIL() << "the write waited for a reader" << (fresh ? " (fresh)" : "");
        }
        EXPECT_FALSE(write.get()) << (fresh ? "fresh" : "");
    }
}

TEST(CloudBlockFiles, FoldersAreMadeWithTheirParentsAndNothingElseCounts)
{
    TemporaryFolder folder;
    ASSERT_FALSE(folder.path.empty());
    WriteText(folder.path + "/file", "x");
    std::filesystem::create_directory(folder.path + "/there");
    std::filesystem::create_directory_symlink(folder.path + "/there", folder.path + "/link");
    // made: the call's own mkdir made it (only then may its files be
    // created as new ones).
    const struct
    {
        const char* path;
        bool ok;
        bool made;
    } cases[] = {
        {"new", true, true},    {"a/b/c", true, false},       {"there", true, false},
        {"file", false, false}, {"file/below", false, false}, {"link", false, false},
    };
    for (const auto& c : cases)
    {
        const std::string path = folder.path + "/" + c.path;
        bool made = !c.made;
        EXPECT_EQ(CloudFiles::CreateFolders(QueltStr(path.c_str()), &made), c.ok) << c.path;
        EXPECT_EQ(made, c.made) << c.path;
        struct stat info;
        EXPECT_EQ(::lstat(path.c_str(), &info) == 0 && S_ISDIR(info.st_mode), c.ok) << c.path;
    }
    EXPECT_EQ(ReadText(folder.path + "/file"), "x");
}
} // namespace CloudBlockFilesTests
