/*
 * Builds the demo game, packs it with WriteDataArchive or WriteBundle, and reads the archive back
 * to compare paths, flags and bytes with the loose files. The engine is started once for the
 * suite, and each test works in its own TestFolder. ReadNodes returns a map, so the comparisons do
 * not depend on node order.
 */
#include "Tools/GameBuilder/ArchiveOutput.h"

#include "Runtime/Core/Allocator/MemoryMacros.h"
#include "Runtime/Storage/Archive/ArchiveStorageReader.h"
#include "Runtime/Storage/FileSystem/TestFolderForTests.h"
#include "Tools/GameBuilder/DemoGame.h"
#include "Tools/GameBuilder/GameBuilder.h"
#include "Tools/GameBuilder/GameBuilderStartUp.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <map>

namespace
{
class ArchiveOutputTest : public ::testing::Test
{
protected:
    static void SetUpTestSuite() { StartEngineForGameBuilder(); }

    // Node path -> bytes, read back through the reader.
    static std::map<std::string, std::pair<uint32_t, std::string>> ReadNodes(const std::string& archivePath)
    {
        // The pair holds the flags first and the bytes second. Two nodes with one path would
        // collapse into a single entry, which the tests' size checks then show as a missing node.
        std::map<std::string, std::pair<uint32_t, std::string>> out;
        ArchiveStorageReader* reader = QUELT_NEW(ArchiveStorageReader, kMemFile)();
        EXPECT_EQ(reader->Open(QueltStr(archivePath.c_str())), 0);
        for (const ArchiveNode& node : reader->GetNodes())
        {
            std::string bytes(node.size, '\0');
            uint64_t count = 0;
            // For an empty node a false result from ReadAt is accepted, but the count must still
            // be 0.
            EXPECT_TRUE(reader->ReadAt(node.offset, node.size, bytes.data(), &count) || node.size == 0);
            EXPECT_EQ(count, node.size);
            out[node.path.c_str()] = {node.flags, bytes};
        }
        reader->Release();
        return out;
    }
};

TEST_F(ArchiveOutputTest, DataArchiveHoldsTheDataFolderFilesAndMarksTheSerializedOnes)
{
    TestFolder folder;
    GameBuilder builder;
    BuildDemoGame(builder);
    ASSERT_TRUE(builder.WriteDataFolder(folder.Path().c_str()));
    std::filesystem::create_directories(folder / "StreamingAssets");
    TestFolder::WriteText(folder / "StreamingAssets/notes.txt", "free file");

    // The contents are collected before packing because removePackedFiles is true below and the
    // loose files are gone afterwards.
    std::map<std::string, std::string> expected;
    for (const QueltStr& name : builder.GetFileNames())
        expected[name.c_str()] = TestFolder::ReadText(folder / name.c_str());
    expected["StreamingAssets/notes.txt"] = "free file";

    QueltStr error;
    ArchiveOutputOptions options;
    options.chunkSize = 4096; // several chunks even for a small game
    ASSERT_TRUE(WriteDataArchive(builder, folder.Path().c_str(), true, options, &error)) << error.c_str();
    const auto nodes = ReadNodes(folder / kDataArchiveFileName);
    ASSERT_EQ(nodes.size(), expected.size());
    for (const auto& [path, bytes] : expected)
    {
        auto it = nodes.find(path);
        ASSERT_NE(it, nodes.end()) << path;
        EXPECT_EQ(it->second.second, bytes) << path;
        EXPECT_EQ(it->second.first, path == "StreamingAssets/notes.txt" ? 0u : uint32_t(kNodeFlagSerializedFile));
        // Packed files are removed: the player reads them from the archive.
        EXPECT_FALSE(TestFolder::Present(folder / path)) << path;
    }
}

TEST_F(ArchiveOutputTest, BundleNodesAreTheNamedSerializedFiles)
{
    TestFolder folder;
    GameBuilder builder;
    BuildDemoGame(builder);
    const std::vector<QueltStr> names = builder.GetFileNames();
    ASSERT_GE(names.size(), 2u);
    const std::vector<QueltStr> chosen(names.begin(), names.begin() + 2);
    const std::string bundle = folder / "scene.bundle";
    QueltStr error;
    ASSERT_TRUE(WriteBundle(builder, chosen, bundle.c_str(), {}, &error)) << error.c_str();
    // The loose files are written after the bundle as the reference for its nodes, so the
    // comparison also relies on the builder giving the same bytes when it writes a file twice.
    ASSERT_TRUE(builder.WriteDataFolder(folder.Path().c_str()));
    const auto nodes = ReadNodes(bundle);
    ASSERT_EQ(nodes.size(), 2u);
    for (const QueltStr& name : chosen)
    {
        auto it = nodes.find(name.c_str());
        ASSERT_NE(it, nodes.end()) << name.c_str();
        EXPECT_EQ(it->second.first, uint32_t(kNodeFlagSerializedFile));
        EXPECT_EQ(it->second.second, TestFolder::ReadText(folder / name.c_str()));
    }

    // The name is unknown to the builder, so staging fails before an archive is started, and the
    // message must name the file.
    EXPECT_FALSE(WriteBundle(builder, {QueltStr("no such file")}, bundle.c_str(), {}, &error));
    EXPECT_NE(error.find("no such file"), QueltStr::npos);
}

} // namespace
