#include "Tools/GameBuilder/ArchiveCommands.h"

#include "Runtime/Storage/Archive/ArchiveStorageCreator.h"
#include "Runtime/Storage/FileSystem/TestFolderForTests.h"
#include "Tests/Support/LogCapture.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

namespace
{
struct TestNode
{
    std::string path;
    std::string bytes;
    uint32_t flags;
};

// Writes the nodes' bytes in order as one LZ4 block and declares them.
void WriteTestArchive(const std::string& path, const std::vector<TestNode>& nodes)
{
    ArchiveStorageCreator creator;
    ASSERT_TRUE(creator.Create(path.c_str(), true, false));
    ASSERT_TRUE(creator.BeginChunkedBlock(kArchiveCompressionLZ4, 5, 1024));
    uint64_t offset = 0;
    for (const TestNode& node : nodes)
    {
        ASSERT_TRUE(creator.AddData(node.bytes.data(), node.bytes.size()));
        ASSERT_TRUE(creator.AddNode(node.path.c_str(), node.flags, offset, node.bytes.size()));
        offset += node.bytes.size();
    }
    ASSERT_TRUE(creator.Finalize(nullptr));
}

// Runs a command with its two streams captured.
struct CommandResult
{
    int exitCode;
    std::string out, err;
};

template <class Run> CommandResult Capture(Run run)
{
    FILE* out = std::tmpfile();
    FILE* err = std::tmpfile();
    CommandResult result;
    result.exitCode = run(out, err);
    for (auto [file, text] : {std::pair{out, &result.out}, std::pair{err, &result.err}})
    {
        std::rewind(file);
        char buffer[4096];
        size_t n;
        while ((n = std::fread(buffer, 1, sizeof(buffer), file)) > 0)
            text->append(buffer, n);
        std::fclose(file);
    }
    return result;
}

class ArchiveCommandsTest : public ::testing::Test
{
protected:
    std::string ArchivePath() const { return m_Folder / "test.archive"; }
    TestFolder m_Folder;
};

TEST_F(ArchiveCommandsTest, ListPrintsHeaderBlocksAndNodes)
{
    WriteTestArchive(ArchivePath(), {{"level0", std::string(3000, 'a'), kNodeFlagSerializedFile},
                                     {"Resources/readme.txt", "hello", 0}});
    const CommandResult r =
        Capture([&](FILE* out, FILE* err) { return RunListCommand(ArchivePath().c_str(), out, err); });
    EXPECT_EQ(r.exitCode, 0) << r.err;
    for (const char* text : {"signature: QueltFS", "version: 6", "Blocks (3)", "uncompressed 1024", "LZ4", "Nodes (2)",
                             "serialized  level0", "size 5, flags 0x0  Resources/readme.txt"})
        EXPECT_NE(r.out.find(text), std::string::npos) << text << "\n" << r.out;
}

TEST_F(ArchiveCommandsTest, ExtractWritesEveryNodeUnderTheFolder)
{
    const std::vector<TestNode> nodes = {{"level0", std::string(5000, 'x') + "end", kNodeFlagSerializedFile},
                                         {"Resources/deep/file.bin", "bytes", 0},
                                         {"empty", "", 0}};
    WriteTestArchive(ArchivePath(), nodes);
    const std::string target = m_Folder / "out";
    const CommandResult r = Capture([&](FILE* out, FILE* err)
                                    { return RunExtractCommand(ArchivePath().c_str(), target.c_str(), out, err); });
    EXPECT_EQ(r.exitCode, 0) << r.err;
    for (const TestNode& node : nodes)
        EXPECT_EQ(TestFolder::ReadText(target + "/" + node.path), node.bytes) << node.path;
}

TEST_F(ArchiveCommandsTest, UnreadableArchiveFailsWithTheReadersError)
{
    TestFolder::WriteText(ArchivePath(), "NotAnArchive\0 some bytes");
    for (bool extract : {false, true})
    {
        LogCapture log;
        const CommandResult r = Capture(
            [&](FILE* out, FILE* err)
            {
                return extract ? RunExtractCommand(ArchivePath().c_str(), (m_Folder / "out").c_str(), out, err)
                               : RunListCommand(ArchivePath().c_str(), out, err);
            });
        EXPECT_NE(r.exitCode, 0);
        EXPECT_TRUE(log.Contains("Unable to read header from archive file: "));
        EXPECT_NE(r.err.find("can not be read as an archive"), std::string::npos) << r.err;
    }
    LogCapture log;
    const CommandResult missing =
        Capture([&](FILE* out, FILE* err) { return RunListCommand((m_Folder / "missing").c_str(), out, err); });
    EXPECT_NE(missing.exitCode, 0);
    EXPECT_TRUE(log.Contains("Unable to open archive file: "));
}

TEST_F(ArchiveCommandsTest, ExtractRefusesNodesThatLeaveTheFolderAndWritesNothing)
{
    const char* const refused[] = {"../x", "a/../../x", "/tmp/x", "..\\x", "C:/x"};
    for (const char* bad : refused)
    {
        WriteTestArchive(ArchivePath(), {{"first.txt", "first", 0}, {bad, "escaped", 0}});
        const std::string target = m_Folder / "inner/out";
        const CommandResult r = Capture([&](FILE* out, FILE* err)
                                        { return RunExtractCommand(ArchivePath().c_str(), target.c_str(), out, err); });
        EXPECT_NE(r.exitCode, 0) << bad;
        EXPECT_NE(r.err.find(std::string("refusing node '") + bad + "'"), std::string::npos) << r.err;
        EXPECT_FALSE(TestFolder::Present(target + "/first.txt")) << bad;
        EXPECT_FALSE(TestFolder::Present(m_Folder / "inner/x")) << bad;
    }
}

TEST(ArchiveNodePathTest, SafePathsStayInside)
{
    const struct
    {
        const char* path;
        bool safe;
    } cases[] = {{"level0", true}, {"Resources/a.bin", true}, {"a/..b/c", true}, {"./a", true},
                 {"..", false},    {"a/..", false},           {"", false},       {"/abs", false},
                 {"\\abs", false}, {"a\\..\\b", false},       {"D:x", false}};
    for (const auto& c : cases)
        EXPECT_EQ(IsSafeNodePath(c.path), c.safe) << c.path;
}

} // namespace
