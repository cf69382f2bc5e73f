/*
 * Checks the creator from three sides: its own row list and totals, the log messages of refused
 * calls, and the finished file as ArchiveStorageReader or plain file access sees it. Most tests
 * share a fixture with a test folder and one creator, and walk through Create, BeginBlock, AddData
 * and Finalize as far as they need. The parameterized test at the end writes one larger archive in
 * each combination of table position and signature and reads everything back.
 */
#include "Runtime/Storage/Archive/ArchiveStorageCreator.h"

#include "Runtime/Core/Allocator/MemoryMacros.h"
#include "Runtime/Storage/Archive/ArchiveBytesForTests.h"
#include "Runtime/Storage/Archive/ArchiveStorageReader.h"
#include "Runtime/Storage/FileSystem/TestFolderForTests.h"
#include "Tests/Support/LogCapture.h"

#include <gtest/gtest.h>
#include <zlib.h>

#include <random>
#include <sys/stat.h>

namespace
{
typedef std::vector<uint8_t> Bytes;

// A fixed seed gives the same bytes on each run, and random bytes leave a compressor nothing to
// shrink. Tests use this where a chunk should stay at its full size.
Bytes Random(size_t size, uint32_t seed)
{
    Bytes out(size);
    std::mt19937 rng(seed);
    for (uint8_t& b : out)
        b = uint8_t(rng());
    return out;
}

// A file that does not exist reports 0, the same as an empty one.
uint64_t FileSize(const std::string& path)
{
    struct stat st;
    return stat(path.c_str(), &st) == 0 ? uint64_t(st.st_size) : 0;
}

class ArchiveStorageCreatorTest : public ::testing::Test
{
protected:
    QueltStr ArchivePath() const { return QueltStr((m_Folder / "test.archive").c_str()); }

    // Declared before the creator, so it is destroyed after it: the creator closes its output
    // while the folder still exists.
    TestFolder m_Folder;
    ArchiveStorageCreator m_Creator;
};

TEST_F(ArchiveStorageCreatorTest, AddDataBeforeBeginBlockFailsAndWritesNothing)
{
    ASSERT_TRUE(m_Creator.Create(ArchivePath(), false, false));
    // Create has already reserved the header, so the file is not empty at this point. The refused
    // AddData must leave exactly this size.
    const uint64_t reserved = FileSize(ArchivePath().c_str());
    LogCapture log;
    const uint8_t bytes[16] = {};
    EXPECT_FALSE(m_Creator.AddData(bytes, sizeof(bytes)));
    EXPECT_TRUE(log.Contains("BeginBlock must be called before adding any data to the archive '" +
                             std::string(ArchivePath().c_str()) + "'!"));
    EXPECT_EQ(m_Creator.GetTotalAdded(), 0u);
    EXPECT_EQ(m_Creator.GetDataSize(), 0u);
    EXPECT_EQ(FileSize(ArchivePath().c_str()), reserved);
}

// The first 1000 bytes are buffered and completed by 130072 from the second call. The next 131072
// bytes are compressed in place, and the rest waits for EndBlock.
TEST_F(ArchiveStorageCreatorTest, ChunkedLZ4BlockGivesOneRowPerChunkAndAShortLastOne)
{
    ASSERT_TRUE(m_Creator.Create(ArchivePath(), false, false));
    ASSERT_TRUE(m_Creator.BeginChunkedBlock(kArchiveCompressionLZ4, 5, 131072));
    const Bytes data = CompressibleBytes(300000, 1);
    // Fed in uneven pieces so that chunks form both by copying and in place.
    ASSERT_TRUE(m_Creator.AddData(data.data(), 1000));
    ASSERT_TRUE(m_Creator.AddData(data.data() + 1000, data.size() - 1000));
    // Only full chunks have rows so far. The short remainder is still pending, and the third row
    // appears with EndBlock.
    EXPECT_EQ(m_Creator.GetBlocks().size(), 2u);
    ASSERT_TRUE(m_Creator.EndBlock());
    const StorageBlockList& blocks = m_Creator.GetBlocks();
    ASSERT_EQ(blocks.size(), 3u);
    // 300000 - 2 * 131072 = 37856 for the last chunk.
    const uint32_t expected[] = {131072, 131072, 37856};
    uint64_t stored = 0;
    for (size_t i = 0; i < 3; ++i)
    {
        EXPECT_EQ(blocks[i].uncompressedSize, expected[i]);
        // Strictly smaller, which shows that the chunk was really compressed and not stored as a
        // fallback.
        EXPECT_LT(blocks[i].compressedSize, blocks[i].uncompressedSize);
        EXPECT_EQ(blocks[i].flags, kArchiveCompressionLZ4);
        stored += blocks[i].compressedSize;
    }
    EXPECT_EQ(m_Creator.GetDataSize(), stored);
    EXPECT_EQ(m_Creator.GetTotalAdded(), 300000u);
}

// LZ4 cannot shrink random bytes, so the chunk is stored at its original 65536 bytes while its row
// still names LZ4. The reader has to recognise such a chunk by its equal sizes.
TEST_F(ArchiveStorageCreatorTest, IncompressibleChunkIsStoredWithItsTypeKept)
{
    ASSERT_TRUE(m_Creator.Create(ArchivePath(), false, false));
    ASSERT_TRUE(m_Creator.BeginChunkedBlock(kArchiveCompressionLZ4, 5, 65536));
    const Bytes data = Random(65536, 2);
    ASSERT_TRUE(m_Creator.AddData(data.data(), data.size()));
    // Ends the open block itself, so no EndBlock call is needed before it.
    ASSERT_TRUE(m_Creator.Finalize(nullptr));
    ASSERT_EQ(m_Creator.GetBlocks().size(), 1u);
    EXPECT_EQ(m_Creator.GetBlocks()[0].compressedSize, 65536u);
    EXPECT_EQ(m_Creator.GetBlocks()[0].flags, kArchiveCompressionLZ4);

    // Created with QUELT_NEW and let go with Release at the end, not with a delete.
    ArchiveStorageReader* reader = QUELT_NEW(ArchiveStorageReader, kMemFile)();
    ASSERT_EQ(reader->Open(ArchivePath()), 0);
    Bytes back(data.size());
    uint64_t count = 0;
    EXPECT_TRUE(reader->ReadAt(0, back.size(), back.data(), &count));
    EXPECT_EQ(count, back.size());
    EXPECT_EQ(back, data);
    reader->Release();
}

TEST_F(ArchiveStorageCreatorTest, BeginBlockFailsForATypeWithoutACompressorOrAChunkSizeOfZero)
{
    ASSERT_TRUE(m_Creator.Create(ArchivePath(), false, false));
    {
        // Its own scope keeps this capture apart from the next one, so the count of 0 covers the
        // two silent failures alone.
        LogCapture log;
        // No LZMA encoder, and LZ4 has no stream form: both fail silently.
        EXPECT_FALSE(m_Creator.BeginChunkedBlock(kArchiveCompressionLZMA, 5, 4096));
        EXPECT_FALSE(m_Creator.BeginStreamedBlock(kArchiveCompressionLZ4, 5));
        EXPECT_EQ(log.Count(), 0u);
    }
    LogCapture log;
    EXPECT_FALSE(m_Creator.BeginChunkedBlock(kArchiveCompressionStored, 5, 0));
    EXPECT_TRUE(log.Contains("Chunk size must not be 0"));
    // Streamed blocks pass a chunk size of 0 themselves, so the check above must not apply to
    // them.
    EXPECT_TRUE(m_Creator.BeginStreamedBlock(kArchiveCompressionStored, 5));
}

// The cases build on each other: each accepted node stays and is part of what later cases are
// tested against. Reordering them would change the expected results.
TEST_F(ArchiveStorageCreatorTest, DuplicateAndOverlappingNodesAreRefused)
{
    const struct
    {
        uint64_t offset, size;
        bool accepted;
    } cases[] = {
        {50, 100, false}, // [50, 150) over [0, 100)
        {100, 100, true}, // [100, 200) touches it only
        {99, 1, false},   // the last byte
        {300, 0, true},   // empty, past everything
        {300, 10, true},  // an empty node overlaps nothing starting at its offset
        {150, 0, false},  // an empty node inside [100, 200)
    };
    ASSERT_TRUE(m_Creator.Create(ArchivePath(), false, false));
    ASSERT_TRUE(m_Creator.AddNode("first", 0, 0, 100));
    int index = 0;
    for (const auto& c : cases)
    {
        LogCapture log;
        // A different name for each case, so that a refusal can only come from the range.
        const QueltStr name = QueltStr("node") + char('a' + index++);
        EXPECT_EQ(m_Creator.AddNode(name, 0, c.offset, c.size), c.accepted) << c.offset << "+" << c.size;
        if (!c.accepted)
        {
            EXPECT_TRUE(log.Contains("Node '" + std::string(name.c_str()) + "' overlaps with existing node '"));
        }
    }
    LogCapture log;
    // The range [1000, 1010) is free, which leaves the repeated name as the only reason to refuse.
    EXPECT_FALSE(m_Creator.AddNode("first", 0, 1000, 10));
    EXPECT_TRUE(log.Contains("Node 'first' already exists in the archive"));
    // The first node plus the three accepted cases.
    EXPECT_EQ(m_Creator.GetNodes().size(), 4u);
}

// Mixes a chunked LZ4 block, a stored stream and small stored chunks, with zlib's crc32 over the
// same input as the reference. 200000 bytes in chunks of 65536 leave 3392 over, and 5000 in chunks
// of 1024 leave 904, so short last chunks are covered too.
TEST_F(ArchiveStorageCreatorTest, CRCIsTheStandardCRCOfEveryAddedByteWhateverTheCompression)
{
    ASSERT_TRUE(m_Creator.Create(ArchivePath(), true, false));
    const Bytes a = CompressibleBytes(200000, 3), b = Random(70000, 4), c = CompressibleBytes(5000, 5);
    ASSERT_TRUE(m_Creator.BeginChunkedBlock(kArchiveCompressionLZ4, 5, 65536));
    ASSERT_TRUE(m_Creator.AddData(a.data(), a.size()));
    // Starting the next block writes out the pending 3392 bytes of the one before. If they were
    // skipped or came late, the CRC would differ.
    ASSERT_TRUE(m_Creator.BeginStreamedBlock(kArchiveCompressionStored, 5));
    ASSERT_TRUE(m_Creator.AddData(b.data(), b.size()));
    ASSERT_TRUE(m_Creator.BeginChunkedBlock(kArchiveCompressionStored, 0, 1024));
    ASSERT_TRUE(m_Creator.AddData(c.data(), c.size()));
    uint32_t crc = 0;
    ASSERT_TRUE(m_Creator.Finalize(&crc));
    uLong expected = crc32(0, Z_NULL, 0);
    expected = crc32(expected, a.data(), uInt(a.size()));
    expected = crc32(expected, b.data(), uInt(b.size()));
    expected = crc32(expected, c.data(), uInt(c.size()));
    EXPECT_EQ(crc, uint32_t(expected));
}

// The temporary file must exist right after Create and be gone after Finalize. The size check
// confirms that the data was copied behind the tables in full.
TEST_F(ArchiveStorageCreatorTest, TablesAfterTheHeaderLeaveNoTemporaryFile)
{
    ASSERT_TRUE(m_Creator.Create(ArchivePath(), true, false));
    const std::string temporary = std::string(ArchivePath().c_str()) + ".tmp";
    EXPECT_TRUE(TestFolder::Present(temporary));
    ASSERT_TRUE(m_Creator.BeginStreamedBlock(kArchiveCompressionStored, 5));
    const Bytes data = Random(100000, 6);
    ASSERT_TRUE(m_Creator.AddData(data.data(), data.size()));
    ASSERT_TRUE(m_Creator.Finalize(nullptr));
    EXPECT_FALSE(TestFolder::Present(temporary));
    EXPECT_EQ(FileSize(ArchivePath().c_str()), m_Creator.GetHeader().size);
}

// The parent folders do not exist, so opening fails in both layouts. The message names the path
// actually opened, with the suffix only when the tables come first.
TEST_F(ArchiveStorageCreatorTest, CreateFailsWhenTheOutputCannotBeOpened)
{
    const QueltStr path((m_Folder / "missing/folder/a.archive").c_str());
    LogCapture log;
    EXPECT_FALSE(m_Creator.Create(path, true, false));
    EXPECT_TRUE(log.Contains("Unable to open archive file for writing: '" + std::string(path.c_str()) + ".tmp'"));
    EXPECT_FALSE(m_Creator.Create(path, false, false));
    EXPECT_TRUE(log.Contains("Unable to open archive file for writing: '" + std::string(path.c_str()) + "'"));
}

// Finalize ends the current block first, and that step fails if none was begun, so an archive
// needs at least one BeginBlock.
TEST_F(ArchiveStorageCreatorTest, FinalizeWithoutABlockFails)
{
    ASSERT_TRUE(m_Creator.Create(ArchivePath(), false, false));
    LogCapture log;
    EXPECT_FALSE(m_Creator.Finalize(nullptr));
    EXPECT_TRUE(log.Contains("Unable to process final block of to archive file: '"));
}

// One combination of the two layout arguments of Create.
struct Layout
{
    bool tablesAfterHeader;
    bool legacySignature;
};

class ArchiveStorageCreatorReadBackTest : public ::testing::TestWithParam<Layout>
{
};

// Writes two nodes through one chunked block and a third through a streamed block, then compares
// header, rows, nodes and contents with what the reader returns.
TEST_P(ArchiveStorageCreatorReadBackTest, ReaderSeesEveryNodeAndTheHeaderAsWritten)
{
    const Layout layout = GetParam();
    TestFolder folder;
    const QueltStr path((folder / "big.archive").c_str());
    // The extra 17 bytes make the first node end inside a chunk: 3145745 = 24 * 131072 + 17. The
    // second node starts in that same chunk, so reading it back has to begin partway through one.
    const Bytes first = CompressibleBytes(3 * 1024 * 1024 + 17, 7);
    const Bytes second = Random(1024 * 1024 + 5, 8);
    const Bytes third = CompressibleBytes(700000, 9);

    ArchiveStorageCreator creator;
    ASSERT_TRUE(creator.Create(path, layout.tablesAfterHeader, layout.legacySignature));
    ASSERT_TRUE(creator.BeginChunkedBlock(kArchiveCompressionLZ4, 5, 131072));
    ASSERT_TRUE(creator.AddData(first.data(), first.size()));
    ASSERT_TRUE(creator.AddData(second.data(), second.size()));
    ASSERT_TRUE(creator.BeginStreamedBlock(kArchiveCompressionStored, 5));
    // Two calls for one stream, which must still end up as a single row.
    ASSERT_TRUE(creator.AddData(third.data(), 300000));
    ASSERT_TRUE(creator.AddData(third.data() + 300000, third.size() - 300000));
    // A node's offset is the number of uncompressed bytes added before it, whatever size they take
    // in the file.
    const uint64_t secondAt = first.size(), thirdAt = secondAt + second.size();
    ASSERT_TRUE(creator.AddNode("data/first.bin", kNodeFlagSerializedFile, 0, first.size()));
    ASSERT_TRUE(creator.AddNode("data/second.bin", 0, secondAt, second.size()));
    ASSERT_TRUE(creator.AddNode("third", 0x20, thirdAt, third.size()));
    // An empty node at the very end of the data is accepted because it covers no byte.
    ASSERT_TRUE(creator.AddNode("empty", 0, thirdAt + third.size(), 0));
    uint32_t crc = 0;
    ASSERT_TRUE(creator.Finalize(&crc));
    EXPECT_EQ(FileSize(path.c_str()), creator.GetHeader().size);

    ArchiveStorageReader* reader = QUELT_NEW(ArchiveStorageReader, kMemFile)();
    ASSERT_EQ(reader->Open(path), 0);
    const ArchiveStorageHeader& header = reader->GetHeader();
    // The reader reports this signature for the legacy layouts as well. The bytes really stored
    // are checked separately at the end.
    EXPECT_EQ(header.signature, kArchiveSignatureFS);
    EXPECT_EQ(header.version, 6u);
    EXPECT_EQ(header.engineVersion, "5.x.x");
    EXPECT_EQ(header.engineRevision, "5.3.1p2");
    EXPECT_EQ(header.size, FileSize(path.c_str()));
    uint32_t flags = kArchiveFlagNodesInBlockTable;
    if (!layout.tablesAfterHeader)
        flags |= kArchiveFlagBlockTableAtEnd;
    if (layout.legacySignature)
        flags |= kArchiveFlagLegacyWebSignature;
    EXPECT_EQ(header.flags, flags);
    // 4194326 chunked bytes make 32 full chunks and one of 22 bytes, and the stream adds one row,
    // so 34 rows are expected on both sides.
    EXPECT_EQ(reader->GetBlocks().size(), creator.GetBlocks().size());
    EXPECT_EQ(reader->GetUncompressedDataSize(), thirdAt + third.size());
    // The stream was the last block, and its stored type adds no bits beside the streamed flag.
    EXPECT_EQ(reader->GetBlocks().back().flags, kBlockFlagStreamed);

    const ArchiveNodeList& nodes = reader->GetNodes();
    ASSERT_EQ(nodes.size(), 4u);
    const struct
    {
        const char* path;
        uint32_t flags;
        const Bytes* bytes;
    } expected[] = {
        {"data/first.bin", kNodeFlagSerializedFile, &first}, {"data/second.bin", 0, &second}, {"third", 0x20, &third}};
    for (size_t i = 0; i < 3; ++i)
    {
        EXPECT_EQ(nodes[i].path, expected[i].path);
        EXPECT_EQ(nodes[i].flags, expected[i].flags);
        ASSERT_EQ(nodes[i].size, expected[i].bytes->size());
        Bytes back(nodes[i].size);
        uint64_t count = 0;
        ASSERT_TRUE(reader->ReadAt(nodes[i].offset, back.size(), back.data(), &count));
        EXPECT_EQ(count, back.size());
        // Compared with == inside EXPECT_TRUE so that a mismatch prints the node's path and not
        // megabytes of bytes.
        EXPECT_TRUE(back == *expected[i].bytes) << expected[i].path;
    }
    // The empty node has no contents to compare, so the loop above leaves it out.
    EXPECT_EQ(nodes[3].size, 0u);
    reader->Release();

    // The signature as stored.
    FILE* f = fopen(path.c_str(), "rb");
    // Ten zeroed bytes leave room for either signature with its terminator: "QueltWeb" needs 9 and
    // "QueltFS" needs 8.
    char signature[10] = {};
    ASSERT_EQ(fread(signature, 1, 10, f), 10u);
    fclose(f);
    EXPECT_STREQ(signature, layout.legacySignature ? "QueltWeb" : "QueltFS");
}

// All four combinations run. The lambda gives each a unique readable name such as
// TablesAfterHeaderLegacy, made of letters only because gtest does not accept arbitrary characters
// there.
INSTANTIATE_TEST_SUITE_P(Layouts, ArchiveStorageCreatorReadBackTest,
                         ::testing::Values(Layout{false, false}, Layout{true, false}, Layout{true, true},
                                           Layout{false, true}),
                         [](const ::testing::TestParamInfo<Layout>& info)
                         {
                             return std::string(info.param.tablesAfterHeader ? "TablesAfterHeader" : "TablesAtEnd") +
                                    (info.param.legacySignature ? "Legacy" : "");
                         });

} // namespace
