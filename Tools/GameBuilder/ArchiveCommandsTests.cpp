/*
 * Runs the list and extract commands on archives made in a test folder and checks exit codes,
 * printed text and the files left on disk. Ordinary archives come from WriteTestArchive; damaged
 * and legacy ones are assembled byte by byte with the archive test helpers. Capture gives a
 * command two temporary streams and returns their text, so a test can compare messages exactly.
 * Several tests also check what must not exist afterwards, since refusing an archive has to happen
 * before any write.
 */
#include "Tools/GameBuilder/ArchiveCommands.h"

#include "Runtime/Storage/Archive/ArchiveBytesForTests.h"
#include "Runtime/Storage/Archive/ArchiveStorageCreator.h"
#include "Runtime/Storage/Archive/ArchiveTestFilesForTests.h"
#include "Runtime/Storage/FileSystem/TestFolderForTests.h"
#include "Tests/Support/LogCapture.h"
#include "Tools/GameBuilder/PrintableText.h"

#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>
#include <sys/stat.h>
#include <unistd.h>
#include <string>
#include <vector>

namespace
{
// Filled by position in the tests: path, bytes, flags.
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
        // Moves on only after the node was declared, so the offset above is the node's own start.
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

// Runs the command to its end before reading anything back, so the text is complete however the
// command ordered its writes to the two streams.
template <class Run> CommandResult Capture(Run run)
{
    FILE* out = std::tmpfile();
    FILE* err = std::tmpfile();
    CommandResult result;
    result.exitCode = run(out, err);
    // The pairs hold pointers into result, so appending through text fills the returned value.
    for (auto [file, text] : {std::pair{out, &result.out}, std::pair{err, &result.err}})
    {
        // A stream that was written has to be repositioned before it may be read; this also
        // flushes the output.
        std::rewind(file);
        char buffer[4096];
        size_t n;
        while ((n = std::fread(buffer, 1, sizeof(buffer), file)) > 0)
            text->append(buffer, n);
        // Closing a tmpfile stream also deletes its file.
        std::fclose(file);
    }
    return result;
}

// GoogleTest makes a new fixture object for each test, so each has its own m_Folder.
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
    // The archive holds 3000 + 5 = 3005 bytes in chunks of 1024, which gives blocks of 1024, 1024
    // and 957 bytes, hence three blocks for two nodes.
    for (const char* text : {"signature: QueltFS", "version: 6", "Blocks (3)", "uncompressed 1024", "LZ4", "Nodes (2)",
                             "serialized  level0", "size 5, flags 0x0  Resources/readme.txt"})
        EXPECT_NE(r.out.find(text), std::string::npos) << text << "\n" << r.out;
}

TEST_F(ArchiveCommandsTest, ExtractWritesEveryNodeUnderTheFolder)
{
    // The first node has 5003 bytes and so spans several 1024 byte chunks; its different ending
    // shows that the last chunk arrived too. The second needs folders that do not exist yet, and
    // the third has no bytes at all.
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
        // A new capture for each command, so the message found was logged by this run and not the
        // one before.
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
    // A missing file passes the regular file check and fails in the reader's open, which is why a
    // different log message is expected.
    const CommandResult missing =
        Capture([&](FILE* out, FILE* err) { return RunListCommand((m_Folder / "missing").c_str(), out, err); });
    EXPECT_NE(missing.exitCode, 0);
    EXPECT_TRUE(log.Contains("Unable to open archive file: "));
}

TEST_F(ArchiveCommandsTest, ExtractRefusesNodesThatLeaveTheFolderAndWritesNothing)
{
    // Covers a leading "..", one that climbs out after going down, an absolute path, a backslash
    // separator and a drive letter.
    const char* const refused[] = {"../x", "a/../../x", "/tmp/x", "..\\x", "C:/x"};
    for (const char* bad : refused)
    {
        // The harmless node comes first: if paths were checked while writing, first.txt would
        // already be on disk when the bad node was met.
        WriteTestArchive(ArchivePath(), {{"first.txt", "first", 0}, {bad, "escaped", 0}});
        // The target lies one level down, so that "../x" and "a/../../x" would both land on
        // inner/x, which is still in the test folder and can be looked for.
        const std::string target = m_Folder / "inner/out";
        const CommandResult r = Capture([&](FILE* out, FILE* err)
                                        { return RunExtractCommand(ArchivePath().c_str(), target.c_str(), out, err); });
        EXPECT_NE(r.exitCode, 0) << bad;
        // The command prints the path escaped, so the expected text is escaped too; "..\x" appears
        // with its backslash doubled.
        EXPECT_NE(r.err.find("refusing node '" + EscapeText(bad, strlen(bad)) + "'"), std::string::npos) << r.err;
        EXPECT_FALSE(TestFolder::Present(target + "/first.txt")) << bad;
        EXPECT_FALSE(TestFolder::Present(m_Folder / "inner/x")) << bad;
    }
}

// Links planted in the output folder: to a file outside, dangling, and to
// a folder outside. Each node that meets one is refused and nothing outside
// changes; the other nodes are still written.
TEST_F(ArchiveCommandsTest, ExtractWritesNothingThroughLinksInTheFolder)
{
    const std::string outside = m_Folder / "outside";
    const std::string target = m_Folder / "out";
    std::filesystem::create_directories(outside);
    std::filesystem::create_directories(target);
    TestFolder::WriteText(outside + "/victim", "precious");
    ASSERT_EQ(0, symlink((outside + "/victim").c_str(), (target + "/level0").c_str()));
    // The target of this link does not exist, so opening the link for writing would create a file
    // outside the folder.
    ASSERT_EQ(0, symlink((outside + "/created").c_str(), (target + "/dangling").c_str()));
    ASSERT_EQ(0, symlink(outside.c_str(), (target + "/sub").c_str()));
    // The link is met in different places: as the file itself, as a parent folder of "sub/file",
    // and as the folder a directory node asks for. The last node meets none and shows that
    // extraction goes on after the failures.
    WriteTestArchive(ArchivePath(), {{"level0", "overwritten", 0},
                                     {"dangling", "made", 0},
                                     {"sub/file", "inside a linked folder", 0},
                                     {"sub", "", kNodeFlagDirectory},
                                     {"fine.txt", "fine", 0}});
    const CommandResult r = Capture([&](FILE* out, FILE* err)
                                    { return RunExtractCommand(ArchivePath().c_str(), target.c_str(), out, err); });
    EXPECT_EQ(r.exitCode, 1);
    for (const char* node : {"level0", "dangling", "sub/file", "sub"})
        EXPECT_NE(r.err.find(std::string("'") + node + "' meets a symbolic link"), std::string::npos) << r.err;
    EXPECT_EQ(TestFolder::ReadText(outside + "/victim"), "precious");
    EXPECT_FALSE(TestFolder::Present(outside + "/created"));
    EXPECT_FALSE(TestFolder::Present(outside + "/file"));
    // The link itself must remain too, neither removed nor replaced by a file.
    EXPECT_EQ(std::filesystem::read_symlink(target + "/level0"), outside + "/victim");
    EXPECT_EQ(TestFolder::ReadText(target + "/fine.txt"), "fine");
}

TEST_F(ArchiveCommandsTest, ExtractRefusesTwoNodesWithOnePath)
{
    // The two spellings differ as text and match only once normalized. The unrelated node "c"
    // stands between them and must not be written either.
    WriteTestArchive(ArchivePath(), {{"a/b.txt", "first", 0}, {"c", "c", 0}, {"a//./b.txt", "second", 0}});
    const std::string target = m_Folder / "out";
    const CommandResult r = Capture([&](FILE* out, FILE* err)
                                    { return RunExtractCommand(ArchivePath().c_str(), target.c_str(), out, err); });
    EXPECT_EQ(r.exitCode, 1);
    EXPECT_NE(r.err.find("refusing node 'a//./b.txt'"), std::string::npos) << r.err;
    EXPECT_NE(r.err.find("another node has the same path"), std::string::npos) << r.err;
    EXPECT_FALSE(TestFolder::Present(target + "/a/b.txt"));
    EXPECT_FALSE(TestFolder::Present(target + "/c"));
}

// A node whose bytes can not be read leaves no file, neither an empty one
// nor a temporary one, and an older file of its name stays as it was.
TEST_F(ArchiveCommandsTest, FailedNodeLeavesNoFileBehind)
{
    const std::vector<uint8_t> good(1000, 'g');
    // The first block stores its 1000 bytes as they are; the second declares 1000 bytes but holds
    // 100 that do not decode to them.
    const std::vector<ArchiveTestBlock> blocks = {{1000, good, 0}, {1000, std::vector<uint8_t>(100, 1), 9}};
    // Over the 2000 bytes, "first" lies in the good block and "second" in the bad one. "across"
    // covers 500 to 1500, so its first half is readable and its second half is not.
    const std::vector<ArchiveTestNode> nodes = {
        {0, 1000, 0, "first"}, {1000, 1000, 0, "second"}, {500, 1000, 0, "across"}};
    const std::vector<uint8_t> info = AssembleBlocksInfo(blocks, &nodes);
    WriteBytesFile(ArchivePath(), AssembleCurrentLayout(blocks, info, uint32_t(info.size()), 0x40));
    const std::string target = m_Folder / "out";
    std::filesystem::create_directories(target);
    // An older file under the name of a failing node shows whether a failed write touches what was
    // there.
    TestFolder::WriteText(target + "/second", "older");
    const CommandResult r = Capture([&](FILE* out, FILE* err)
                                    { return RunExtractCommand(ArchivePath().c_str(), target.c_str(), out, err); });
    EXPECT_EQ(r.exitCode, 1);
    EXPECT_NE(r.err.find("cannot extract node 'second'"), std::string::npos) << r.err;
    EXPECT_NE(r.err.find("cannot extract node 'across'"), std::string::npos) << r.err;
    EXPECT_EQ(TestFolder::ReadText(target + "/first"), std::string(1000, 'g'));
    EXPECT_EQ(TestFolder::ReadText(target + "/second"), "older");
    EXPECT_FALSE(TestFolder::Present(target + "/across"));
    // Counts whatever is in the folder instead of asking for known names, so a leftover under any
    // name is noticed. The two expected are "first" and the older "second".
    size_t files = 0;
    for (const auto& entry : std::filesystem::directory_iterator(target))
        files += entry.is_regular_file() ? 1 : 0;
    EXPECT_EQ(files, 2u); // no temporary file is left
}

// A legacy "QueltWeb" stream: the directory, then the nodes' bytes.
std::vector<uint8_t> WebStream(std::vector<ArchiveTestNode> nodes, const std::vector<std::string>& contents)
{
    // Offsets count from the start of the stream, directory included, so its length is needed
    // before the offsets are known. This works because filling in offsets and sizes does not
    // change the directory's length.
    const size_t directorySize = AssembleLegacyDirectory(nodes).size();
    std::vector<uint8_t> source;
    for (size_t i = 0; i < nodes.size(); ++i)
    {
        // With a directory of D bytes and contents of 6 bytes each, the nodes start at D, D + 6, D
        // + 12 and so on.
        nodes[i].offset = directorySize + source.size();
        nodes[i].size = contents[i].size();
        source.insert(source.end(), contents[i].begin(), contents[i].end());
    }
    // Assembled a second time, now with the real offsets and sizes.
    std::vector<uint8_t> stream = AssembleLegacyDirectory(nodes);
    stream.insert(stream.end(), source.begin(), source.end());
    return AssembleLegacyWebStream(stream);
}

TEST_F(ArchiveCommandsTest, LegacyWebStreamListsAndExtractsItsDirectory)
{
    std::vector<ArchiveTestNode> nodes;
    std::vector<std::string> contents;
    for (int i = 0; i < 3000; ++i) // a directory larger than one read
    {
        // The three zeros are placeholders that WebStream replaces in its own copy.
        nodes.push_back({0, 0, 0, "folder/a-rather-long-node-name-" + std::to_string(i) + ".bytes"});
        contents.push_back("node " + std::to_string(i));
    }
    WriteBytesFile(ArchivePath(), WebStream(nodes, contents));
    const CommandResult list =
        Capture([&](FILE* out, FILE* err) { return RunListCommand(ArchivePath().c_str(), out, err); });
    EXPECT_EQ(list.exitCode, 0) << list.err;
    EXPECT_NE(list.out.find("Nodes (3000)"), std::string::npos);
    EXPECT_NE(list.out.find("folder/a-rather-long-node-name-2999.bytes"), std::string::npos);

    const std::string target = m_Folder / "out";
    const CommandResult extract = Capture(
        [&](FILE* out, FILE* err) { return RunExtractCommand(ArchivePath().c_str(), target.c_str(), out, err); });
    EXPECT_EQ(extract.exitCode, 0) << extract.err;
    // The first, a middle and the last node are enough to show a wrong offset, since an error in
    // one would shift those after it.
    for (int i : {0, 1234, 2999})
        EXPECT_EQ(TestFolder::ReadText(target + "/" + nodes[i].path), contents[i]);

    // A directory that never arrives: more entries than the stream holds.
    std::vector<uint8_t> broken = AssembleLegacyDirectory({{0, 1, 0, "a"}});
    broken[0] = 0x7F;
    // Pads the stream with filler, so there are bytes to read on through although the directory
    // never becomes complete.
    broken.resize(5000, 'x');
    WriteBytesFile(ArchivePath(), AssembleLegacyWebStream(broken));
    for (bool extracting : {false, true})
    {
        const CommandResult r = Capture(
            [&](FILE* out, FILE* err)
            {
                return extracting ? RunExtractCommand(ArchivePath().c_str(), (m_Folder / "never").c_str(), out, err)
                                  : RunListCommand(ArchivePath().c_str(), out, err);
            });
        EXPECT_EQ(r.exitCode, 1);
        EXPECT_NE(r.err.find("the directory of '" + ArchivePath() + "' can not be read"), std::string::npos) << r.err;
        // Nothing is printed to the output, because the open fails before either command writes
        // its first line.
        EXPECT_EQ(r.out, "");
    }
}

TEST_F(ArchiveCommandsTest, ListPrintsNodePathsEscaped)
{
    // The name holds a newline, a terminal escape sequence and a backslash, each of which must
    // come out as visible characters.
    WriteTestArchive(ArchivePath(), {{"evil\n\x1b[2Jname\\", "x", 0}});
    const CommandResult r =
        Capture([&](FILE* out, FILE* err) { return RunListCommand(ArchivePath().c_str(), out, err); });
    EXPECT_EQ(r.exitCode, 0) << r.err;
    // In the output the newline is a backslash and an n, the escape byte is the four characters
    // \x1b, and the backslash is doubled.
    EXPECT_NE(r.out.find("evil\\n\\x1b[2Jname\\\\"), std::string::npos) << r.out;
    EXPECT_EQ(r.out.find('\x1b'), std::string::npos);
}

// A FIFO would block the open, a device never end: both are refused.
TEST_F(ArchiveCommandsTest, CommandsReadOnlyRegularFiles)
{
    const std::string fifo = m_Folder / "fifo";
    ASSERT_EQ(0, mkfifo(fifo.c_str(), 0600));
    const std::string zeros = m_Folder / "zeros";
    // A link to the device, so the check has to judge what the link leads to and not the link.
    ASSERT_EQ(0, symlink("/dev/zero", zeros.c_str()));
    // The folder is wrapped in std::string because the elements of a braced list in a range for
    // must share one type. It adds a directory as the third kind of path that is not a regular
    // file.
    for (const std::string& path : {fifo, zeros, std::string(m_Folder.Path())})
        for (bool extracting : {false, true})
        {
            const CommandResult r = Capture(
                [&](FILE* out, FILE* err)
                {
                    return extracting ? RunExtractCommand(path.c_str(), (m_Folder / "out").c_str(), out, err)
                                      : RunListCommand(path.c_str(), out, err);
                });
            EXPECT_EQ(r.exitCode, 1);
            // Compares the whole text, so a second message from a later step would fail the test
            // as well.
            EXPECT_EQ(r.err, "GameBuilder: '" + path + "' can not be read as an archive: it is not a regular file\n");
        }
    // The archive is turned away before the output folder is opened, so the extract runs leave no
    // folder.
    EXPECT_FALSE(TestFolder::Present(m_Folder / "out"));
}

TEST(ArchiveNodePathTest, SafePathsStayInside)
{
    // "a/..b/c" and "./a" hold dots without being a parent step and pass. "a/.." is refused
    // although it would only lead back to the folder itself: the rule looks at parts, not at where
    // the path ends up.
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
