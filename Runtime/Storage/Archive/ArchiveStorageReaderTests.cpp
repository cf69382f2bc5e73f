/*
 * Builds archives in memory for each supported layout, writes them to a temporary folder, opens
 * them with the reader and compares what it returns with the bytes they were made from. Small
 * builders turn a source buffer into blocks, blocks into tables and tables into a whole file, so a
 * test can also change single bytes at known positions. Layout and bad-archive tests are tables of
 * cases run by one parameterized body each; the rest cover caching, threads, streamed decoding,
 * late directories, locking and failure. In each test the reader is created after the file it
 * opens, so it is released before the folder goes away.
 */
#include "Runtime/Storage/Archive/ArchiveStorageReader.h"

#include "Runtime/Core/Allocator/MemoryMacros.h"
#include "Runtime/Core/Utilities/Compression.h"
#include "Runtime/Storage/Archive/ArchiveBytesForTests.h"
#include "Runtime/Storage/FileSystem/TestFolderForTests.h"
#include "Tests/Support/LogCapture.h"

#include <gtest/gtest.h>
#include <lzma.h>

#include <fcntl.h>
#include <functional>
#include <random>
#include <sys/file.h>
#include <thread>

namespace
{
typedef std::vector<uint8_t> Bytes;

Bytes LZ4(const uint8_t* data, size_t size)
{
    // The compressor is created and deleted with the same memory label, and the two must stay
    // paired. The size argument works both ways: it carries the room in the buffer in and the
    // compressed size out.
    Compressor* c = CreateCompressor(kCompressionLZ4, kMemTempAlloc);
    Bytes out(c->GetMaxCompressedSize(size));
    size_t outSize = out.size();
    EXPECT_TRUE(c->CompressMemory(data, size, out.data(), outSize));
    out.resize(outSize);
    QUELT_DELETE(c, kMemTempAlloc);
    return out;
}

// Type 1 block form: the properties and the coded data, no size field.
Bytes LZMABlock(const uint8_t* data, size_t size)
{
    // The standalone LZMA format starts with one properties byte, four bytes of dictionary size
    // and eight bytes of uncompressed size. Erasing bytes 5 to 12 drops only the size, which the
    // block table already records.
    Bytes alone = LZMAAlone(data, size);
    alone.erase(alone.begin() + 5, alone.begin() + 13);
    return alone;
}

// Makes one block from a slice of the source: type 0 is stored as it is, 1 is LZMA, and every
// other value is compressed with LZ4. The caller must keep at + size inside the source.
ArchiveTestBlock Block(const Bytes& source, size_t at, size_t size, int type, bool streamed = false)
{
    ArchiveTestBlock block;
    block.uncompressedSize = uint32_t(size);
    const uint8_t* p = source.data() + at;
    if (type == 0)
        block.stored.assign(p, p + size);
    else if (type == 1)
        block.stored = LZMABlock(p, size);
    else
        block.stored = LZ4(p, size);
    // The type goes into the low bits and 0x40 marks a streamed block, so a streamed LZMA block
    // gets 0x41.
    block.flags = uint16_t(type | (streamed ? 0x40 : 0));
    return block;
}

// Splits the source into blocks of one type.
std::vector<ArchiveTestBlock> Blocks(const Bytes& source, size_t blockSize, int type)
{
    std::vector<ArchiveTestBlock> blocks;
    // The last block takes what is left: 700000 bytes in blocks of 131072 give five full blocks
    // and one of 44640.
    for (size_t at = 0; at < source.size(); at += blockSize)
        blocks.push_back(Block(source, at, std::min(blockSize, source.size() - at), type));
    return blocks;
}

// Writes the bytes to a file in a folder of its own. The folder member has to stay before the
// path, because members are initialized in order of declaration and the path is made from the
// folder.
struct ArchiveFile
{
    TestFolder folder;
    std::string path;
    explicit ArchiveFile(const Bytes& bytes) : path(folder / "archive.bin")
    {
        FILE* f = fopen(path.c_str(), "wb");
        // An empty vector may have a null data pointer, so nothing is passed to fwrite then; the
        // file still exists with a length of zero, which the empty-file case needs.
        if (!bytes.empty())
            fwrite(bytes.data(), 1, bytes.size(), f);
        fclose(f);
    }
};

// Owns the first reference of a new reader and gives it back at the end of the scope, also when a
// failed ASSERT leaves the test early. It must not be copied, since each copy would release the
// same reference.
struct ReaderRef
{
    ArchiveStorageReader* reader = QUELT_NEW(ArchiveStorageReader, kMemFile)();
    ~ReaderRef() { reader->Release(); }
    ArchiveStorageReader* operator->() { return reader; }
};

// Reads random ranges and compares them with the source, which must not be empty because positions
// are taken modulo its size. The seed fixes the sequence. A failing ASSERT ends only this helper,
// not the test that called it.
void ExpectRandomReadsMatch(ArchiveStorageReader& reader, const Bytes& source, int reads, uint32_t seed,
                            size_t maxSize = 300000)
{
    std::mt19937 rng(seed);
    Bytes buffer;
    for (int i = 0; i < reads; ++i)
    {
        const uint64_t position = rng() % source.size();
        const uint64_t size = 1 + rng() % maxSize;
        // Refilling the buffer before each read keeps bytes left by an earlier read from passing
        // as the result of this one.
        buffer.assign(size, 0xCD);
        uint64_t count = 0;
        ASSERT_TRUE(reader.ReadAt(position, size, buffer.data(), &count)) << position;
        // Positions are inside the data but a range may run past its end, where a shorter count is
        // expected instead of a failure.
        ASSERT_EQ(count, std::min<uint64_t>(size, source.size() - position));
        ASSERT_EQ(0, memcmp(buffer.data(), source.data() + position, size_t(count))) << position << " " << size;
    }
}

std::vector<ArchiveTestNode> TwoNodes(size_t dataSize)
{
    // Two nodes that cover the data without a gap. The second takes the remainder, so an odd size
    // still adds up: 5 bytes become 2 and 3.
    return {{0, dataSize / 2, 4, "CAB-one"}, {dataSize / 2, dataSize - dataSize / 2, 0, "CAB-one.resS"}};
}

// Assembles a whole file of the current layout. The info type is both applied here and put into
// the header flags: flags 0x80 with info type 2 and nodes give 0xC2. Only type 2 is compressed;
// for any other type the info is written as it is.
Bytes CurrentLayout(const std::vector<ArchiveTestBlock>& blocks, const std::vector<ArchiveTestNode>* nodes,
                    uint32_t flags, int infoType)
{
    const Bytes info = AssembleBlocksInfo(blocks, nodes);
    const Bytes stored = infoType == 2 ? LZ4(info.data(), info.size()) : info;
    // The size passed here is that of the info before compression, since the reader needs the
    // decoded size as well as the stored one.
    return AssembleCurrentLayout(blocks, stored, uint32_t(info.size()),
                                 flags | uint32_t(infoType) | (nodes ? 0x40u : 0u));
}

struct LayoutCase
{
    const char* name;
    // Fills in the expected nodes and returns the file. An empty result stands for a legacy
    // stream, whose source has to be rebuilt with a directory in front; the test body then calls
    // BuildLegacy.
    std::function<Bytes(const Bytes& source, std::vector<ArchiveTestNode>& nodes)> build;
    const char* signature;
    bool hasNodes;
};

class ArchiveStorageReaderLayoutTest : public testing::TestWithParam<LayoutCase>
{
};

const size_t kLayoutSource = 700000;

const LayoutCase kLayouts[] = {
    {"TablesAfterHeaderStoredInfo",
     [](const Bytes& s, std::vector<ArchiveTestNode>& n)
     {
         n = TwoNodes(s.size());
         return CurrentLayout(Blocks(s, 131072, 2), &n, 0, 0);
     },
     "QueltFS", true},
    {"TablesAtEndLZ4Info",
     [](const Bytes& s, std::vector<ArchiveTestNode>& n)
     {
         n = TwoNodes(s.size());
         return CurrentLayout(Blocks(s, 131072, 2), &n, 0x80, 2);
     },
     "QueltFS", true},
    {"LZ4InfoAfterHeaderStoredBlocks",
     [](const Bytes& s, std::vector<ArchiveTestNode>& n)
     {
         n = TwoNodes(s.size());
         return CurrentLayout(Blocks(s, 100000, 0), &n, 0, 2);
     },
     "QueltFS", true},
    {"WithoutNodes",
     [](const Bytes& s, std::vector<ArchiveTestNode>&) { return CurrentLayout(Blocks(s, 131072, 2), nullptr, 0, 2); },
     "QueltFS", false},
    {"LegacySignatureMode",
     [](const Bytes& s, std::vector<ArchiveTestNode>& n)
     {
         n = TwoNodes(s.size());
         return CurrentLayout(Blocks(s, 131072, 2), &n, 0x100, 2);
     },
     "QueltFS", true},
    {"LegacyWebStream",
     [](const Bytes&, std::vector<ArchiveTestNode>& n)
     {
         n = {{0, 0, 0, ""}};
         return Bytes();
     },
     "QueltWeb", true},
    {"LegacyRawStream",
     [](const Bytes&, std::vector<ArchiveTestNode>& n)
     {
         n = {{0, 0, 0, ""}};
         return Bytes();
     },
     "QueltRaw", true},
    {"OlderBlockArchive",
     [](const Bytes& s, std::vector<ArchiveTestNode>& n)
     {
         n = TwoNodes(s.size());
         std::vector<ArchiveTestBlock> blocks = Blocks(s, 131072, 2);
         // The replacement covers exactly the range of the block it replaces, so the positions of
         // the blocks after it still hold.
         blocks[1] = Block(s, 131072, 131072, 1); // one LZMA block among LZ4 ones
         return AssembleOlderBlockArchive(blocks, n);
     },
     "QueltArchive", true},
};

// For the legacy streams the directory is part of the data: it is built here.
Bytes BuildLegacy(const char* signature, Bytes& source, std::vector<ArchiveTestNode>& nodes)
{
    const Bytes payload = CompressibleBytes(kLayoutSource, 7);
    // Node offsets count from the start of the data and so include the directory itself. It is
    // assembled once with zero offsets to learn its length and again with the real ones; this
    // works because the length doesn't depend on the values of offsets and sizes.
    nodes = {{0, 0, 4, "CAB-one"}, {0, 0, 0, "CAB-one.resS"}};
    const size_t directorySize = AssembleLegacyDirectory(nodes).size();
    nodes[0].offset = directorySize;
    nodes[0].size = payload.size() / 2;
    nodes[1].offset = directorySize + payload.size() / 2;
    nodes[1].size = payload.size() - payload.size() / 2;
    source = AssembleLegacyDirectory(nodes);
    source.insert(source.end(), payload.begin(), payload.end());
    if (strcmp(signature, "QueltRaw") == 0)
        return AssembleLegacyStream("QueltRaw", 3, source, uint32_t(source.size()));
    return AssembleLegacyWebStream(source);
}

// Opens one layout, checks its header, size and nodes, then reads the data back. For a legacy
// stream both the source and the nodes are replaced before the file is written, so all later
// comparisons include the directory bytes.
TEST_P(ArchiveStorageReaderLayoutTest, OpensAndReadsEveryRangeBack)
{
    const LayoutCase& c = GetParam();
    Bytes source = CompressibleBytes(kLayoutSource, 3);
    std::vector<ArchiveTestNode> nodes;
    Bytes bytes = c.build(source, nodes);
    const bool legacy = bytes.empty();
    if (legacy)
        bytes = BuildLegacy(c.signature, source, nodes);
    ArchiveFile file(bytes);
    ReaderRef reader;
    ASSERT_EQ(0, reader->Open(QueltStr(file.path.c_str())));
    EXPECT_EQ(c.signature, std::string(reader->GetHeader().signature.c_str()));
    EXPECT_EQ(source.size(), reader->GetUncompressedDataSize());

    // The directory of this layout is inside the compressed data, so it is unknown after Open and
    // must become ready as a side effect of reading the first bytes. The other layouts have to be
    // ready without a read.
    if (strcmp(c.signature, "QueltWeb") == 0)
    {
        EXPECT_FALSE(reader->IsDirectoryReady());
        EXPECT_TRUE(reader->HasStreamedCompressedBlock());
        Bytes head(200000);
        uint64_t count = 0;
        ASSERT_TRUE(reader->ReadAt(0, head.size(), head.data(), &count));
        ASSERT_EQ(head.size(), count);
        EXPECT_EQ(0, memcmp(head.data(), source.data(), head.size()));
    }
    ASSERT_TRUE(reader->IsDirectoryReady());
    if (c.hasNodes)
    {
        ASSERT_EQ(nodes.size(), reader->GetNodes().size());
        for (size_t i = 0; i < nodes.size(); ++i)
        {
            EXPECT_EQ(nodes[i].offset, reader->GetNodes()[i].offset);
            EXPECT_EQ(nodes[i].size, reader->GetNodes()[i].size);
            EXPECT_EQ(nodes[i].flags, reader->GetNodes()[i].flags);
            EXPECT_EQ(nodes[i].path, reader->GetNodes()[i].path.c_str());
        }
    }
    else
        EXPECT_TRUE(reader->GetNodes().empty());
    // A streamed block is read in order; the others at random.
    if (reader->HasStreamedCompressedBlock())
    {
        Bytes all(source.size());
        for (uint64_t at = 0; at < source.size();)
        {
            uint64_t count = 0;
            ASSERT_TRUE(reader->ReadAt(at, 65536, all.data() + at, &count));
            ASSERT_GT(count, 0u);
            at += count;
        }
        EXPECT_EQ(all, source);
    }
    // Legacy streams get only 6 random reads instead of 60: in a stream that decodes forward only,
    // a jump back means decoding again from its start.
    ExpectRandomReadsMatch(*reader.reader, source, legacy ? 6 : 60, 11);
}

INSTANTIATE_TEST_SUITE_P(Layouts, ArchiveStorageReaderLayoutTest, testing::ValuesIn(kLayouts),
                         [](const testing::TestParamInfo<LayoutCase>& info) { return std::string(info.param.name); });

// Several MiB over chunked LZ4 blocks, stored blocks and one streamed LZMA block.
class ArchiveStorageReaderLargeTest : public testing::Test
{
protected:
    // Lays out 6 MiB as 32 LZ4 blocks of 128 KiB, then 1 MiB stored in five blocks of 200000 bytes
    // and one of 48576, then 1 MiB as a single streamed LZMA block: 39 blocks in all. A failed
    // Open here keeps the test body from running.
    void SetUp() override
    {
        source = CompressibleBytes(6 << 20, 5);
        const size_t lz4End = 4 << 20, storedEnd = 5 << 20;
        for (size_t at = 0; at < lz4End; at += 131072)
            blocks.push_back(Block(source, at, 131072, 2));
        for (size_t at = lz4End; at < storedEnd; at += 200000)
            blocks.push_back(Block(source, at, std::min<size_t>(200000, storedEnd - at), 0));
        blocks.push_back(Block(source, storedEnd, source.size() - storedEnd, 1, true));
        nodes = {{0, source.size(), 4, "all"}};
        file.reset(new ArchiveFile(CurrentLayout(blocks, &nodes, 0, 2)));
        ASSERT_EQ(0, reader->Open(QueltStr(file->path.c_str())));
    }

    Bytes source;
    std::vector<ArchiveTestBlock> blocks;
    std::vector<ArchiveTestNode> nodes;
    std::unique_ptr<ArchiveFile> file;
    // Declared after the file so that it is destroyed first, while the archive still exists.
    ReaderRef reader;
};

TEST_F(ArchiveStorageReaderLargeTest, RandomRangesMatchTheSource)
{
    EXPECT_TRUE(reader->HasStreamedCompressedBlock());
    // Ranges of up to 1 MiB are long enough to cross from LZ4 blocks into stored ones and from
    // those into the streamed block within one call.
    ExpectRandomReadsMatch(*reader.reader, source, 80, 17, 1 << 20);
}

TEST_F(ArchiveStorageReaderLargeTest, ReadingAStreamedBlockBackwardsRestartsItsDecoding)
{
    const uint64_t start = 5 << 20;
    Bytes buffer(4096);
    // All reads fall inside the streamed block, at 6287360, 5987360, 5687360 and 5387360. Each
    // lies before the one just decoded, so none can be served by decoding further. The exit test
    // comes before the step, which keeps the position from leaving the block.
    for (uint64_t at = source.size() - 4096;; at -= 300000)
    {
        uint64_t count = 0;
        ASSERT_TRUE(reader->ReadAt(at, buffer.size(), buffer.data(), &count));
        ASSERT_EQ(buffer.size(), count);
        ASSERT_EQ(0, memcmp(buffer.data(), source.data() + at, buffer.size())) << at;
        if (at < start + 300000)
            break;
    }
}

TEST_F(ArchiveStorageReaderLargeTest, ReadsFromFourThreadsGetTheSourceBytes)
{
    std::vector<std::thread> threads;
    // Only the start is kept below the streamed block. A read that starts just under 5 MiB may
    // still run into it, so the threads do meet there now and then.
    std::atomic<int> failures{0};
    const uint64_t compressedEnd = 5 << 20; // the streamed block serves one reader at a time
    for (int t = 0; t < 4; ++t)
        threads.emplace_back(
            [&, t]
            {
                std::mt19937 rng(100 + t);
                Bytes buffer(300000);
                for (int i = 0; i < 150; ++i)
                {
                    const uint64_t position = rng() % compressedEnd;
                    const uint64_t size = 1 + rng() % buffer.size();
                    uint64_t count = 0;
                    if (!reader->ReadAt(position, size, buffer.data(), &count) ||
                        count != std::min<uint64_t>(size, source.size() - position) ||
                        memcmp(buffer.data(), source.data() + position, size_t(count)) != 0)
                        ++failures;
                }
            });
    for (std::thread& t : threads)
        t.join();
    EXPECT_EQ(0, failures.load());
    // The archive has 39 blocks and the threads touch them over and over, so this bound holds only
    // if items are reused instead of one being kept for each block read.
    EXPECT_LE(reader->GetCachedBlockCount(), 8u); // free items are reused
}

TEST(ArchiveStorageReaderEdgeTest, ReadsAtTheEndOfTheData)
{
    const Bytes source = CompressibleBytes(300000, 1);
    ArchiveFile file(CurrentLayout(Blocks(source, 131072, 2), nullptr, 0, 0));
    ReaderRef reader;
    ASSERT_EQ(0, reader->Open(QueltStr(file.path.c_str())));
    uint8_t buffer[16];
    uint64_t count = 99;
    // A position equal to the data size is already outside and fails, while one byte earlier
    // succeeds with a count cut from 16 to 1.
    EXPECT_FALSE(reader->ReadAt(source.size(), 1, buffer, &count));
    ASSERT_TRUE(reader->ReadAt(source.size() - 1, 16, buffer, &count));
    EXPECT_EQ(1u, count);
    EXPECT_EQ(source.back(), buffer[0]);
    // Spanning three blocks copies from each.
    Bytes span(131072 + 20);
    // The range starts 10 bytes before the end of the first block and is 131092 long: 10 bytes
    // come from block 0, all 131072 from block 1 and 10 from block 2.
    ASSERT_TRUE(reader->ReadAt(131062, span.size(), span.data(), &count));
    EXPECT_EQ(span.size(), count);
    EXPECT_EQ(0, memcmp(span.data(), source.data() + 131062, span.size()));
}

TEST(ArchiveStorageReaderEdgeTest, BlockWhoseStoredSizeEqualsItsSizeIsCopiedAsItIs)
{
    const Bytes source = CompressibleBytes(5000, 2);
    // Both blocks name a codec, yet their stored bytes are the plain source. Equal sizes alone
    // must make the reader copy them; sending them to a decoder would fail.
    std::vector<ArchiveTestBlock> blocks = {{5000, source, 2}, {0, {}, 1}};
    blocks[1] = {5000, source, 1}; // LZMA type, but stored as is
    Bytes twice = source;
    twice.insert(twice.end(), source.begin(), source.end());
    ArchiveFile file(CurrentLayout(blocks, nullptr, 0, 0));
    ReaderRef reader;
    ASSERT_EQ(0, reader->Open(QueltStr(file.path.c_str())));
    // Ranges of up to 6000 bytes are longer than a block of 5000, so many of them join the two
    // copies.
    ExpectRandomReadsMatch(*reader.reader, twice, 20, 3, 6000);
}

// Without blocks there are no bytes: only empty nodes can stand (nodes with
// bytes are refused when opened, see the bad cases).
TEST(ArchiveStorageReaderEdgeTest, OlderBlockArchiveWithoutBlocksStillHasItsNodes)
{
    ArchiveFile file(AssembleOlderBlockArchive({}, {{0, 0, 4, "a"}, {0, 0, 0, "b"}}));
    ReaderRef reader;
    ASSERT_EQ(0, reader->Open(QueltStr(file.path.c_str())));
    EXPECT_EQ(2u, reader->GetNodes().size());
    EXPECT_TRUE(reader->GetBlocks().empty());
    uint8_t byte;
    uint64_t count;
    EXPECT_FALSE(reader->ReadAt(0, 1, &byte, &count));
}

TEST(ArchiveStorageReaderEdgeTest, LegacyStreamDropsItsSizeFieldOnce)
{
    const Bytes source = CompressibleBytes(20000, 4);
    const Bytes alone = LZMAAlone(source.data(), source.size());
    const Bytes stream = AssembleLegacyStream("QueltWeb", 4, alone, uint32_t(source.size()));
    ArchiveFile file(stream);
    ReaderRef reader;
    ASSERT_EQ(0, reader->Open(QueltStr(file.path.c_str())));
    // The header of the LZMA data holds an eight-byte size that the reader leaves out. The block's
    // stored size and the start that follows it must both shrink by 8, or stored positions would
    // no longer match the table.
    EXPECT_EQ(alone.size() - 8, reader->GetBlocks()[0].compressedSize);
    EXPECT_EQ(alone.size() - 8, reader->GetStoredStarts()[1]);
    Bytes all(source.size());
    uint64_t count = 0;
    ASSERT_TRUE(reader->ReadAt(0, all.size(), all.data(), &count));
    EXPECT_EQ(all, source);
    // The whole stream was read from the file once, size field excluded.
    EXPECT_EQ(reader->GetDataOffset() + alone.size() - 8, reader->GetStoredBytesRead());

    // A stored end of 8 or less stays as it is.
    ArchiveFile tiny(AssembleLegacyStream("QueltWeb", 4, Bytes(8, 0), 0));
    ReaderRef tinyReader;
    ASSERT_EQ(0, tinyReader->Open(QueltStr(tiny.path.c_str())));
    EXPECT_EQ(8u, tinyReader->GetBlocks()[0].compressedSize);
}

// A legacy stream's uncompressed bytes: its directory, then data.
Bytes DirectoryThenBytes(const Bytes& directory, size_t size, uint32_t seed)
{
    Bytes source = directory;
    const Bytes tail = CompressibleBytes(size, seed);
    source.insert(source.end(), tail.begin(), tail.end());
    return source;
}

TEST(ArchiveStorageReaderEdgeTest, WebDirectoryArrivesOverSeveralReads)
{
    std::vector<ArchiveTestNode> nodes;
    for (int i = 0; i < 2000; ++i)
        nodes.push_back({0, 1, 0, "folder/node-with-a-long-name-" + std::to_string(i) + ".bytes"});
    // The offsets are filled in after measuring the directory, as they point behind it. Each name
    // has 36 to 39 characters, so 2000 entries take more than 70000 bytes and can't arrive in one
    // read of 10000.
    const size_t directorySize = AssembleLegacyDirectory(nodes).size();
    for (int i = 0; i < 2000; ++i)
        nodes[i].offset = directorySize + i;
    ArchiveFile file(AssembleLegacyWebStream(DirectoryThenBytes(AssembleLegacyDirectory(nodes), 2000, 9)));
    ReaderRef reader;
    ASSERT_EQ(0, reader->Open(QueltStr(file.path.c_str())));
    Bytes buffer(10000);
    uint64_t count = 0, at = 0;
    // Runs only while the whole read ends before the directory does, so the directory must still
    // be incomplete after each pass.
    for (; at + buffer.size() < directorySize; at += count)
    {
        ASSERT_TRUE(reader->ReadAt(at, buffer.size(), buffer.data(), &count));
        EXPECT_FALSE(reader->IsDirectoryReady());
        // A repeated read of collected bytes changes nothing.
        ASSERT_TRUE(reader->ReadAt(0, 100, buffer.data(), &count));
        // Repeats the read at the current position, which also sets count back to 10000. The loop
        // advances by count, and after the 100-byte read above it would otherwise move on by only
        // 100.
        ASSERT_TRUE(reader->ReadAt(at, buffer.size(), buffer.data(), &count));
    }
    // This read reaches the last byte of the directory, which is what lets it be parsed. It may
    // take in data behind it as well.
    ASSERT_TRUE(reader->ReadAt(at, buffer.size(), buffer.data(), &count));
    ASSERT_TRUE(reader->IsDirectoryReady());
    ASSERT_EQ(2000u, reader->GetNodes().size());
    EXPECT_EQ("folder/node-with-a-long-name-1999.bytes", std::string(reader->GetNodes()[1999].path.c_str()));
    EXPECT_EQ(directorySize + 1999, reader->GetNodes()[1999].offset);
}

// A directory that claims more entries than the stream holds, or a node
// past its end, can never parse: collection stops at once instead of
// keeping every byte of the stream.
TEST(ArchiveStorageReaderEdgeTest, WebDirectoryThatCanNeverParseStopsCollecting)
{
    Bytes tooMany = AssembleLegacyDirectory({{0, 1, 0, "a"}});
    tooMany[0] = 0x10; // 0x10000001 entries
    // Here the entry count is plausible and the second node is the bad one: it claims 1 GiB in a
    // stream of about 300000 bytes, so the failure can't be known before that entry has arrived.
    const Bytes pastTheEnd = AssembleLegacyDirectory({{0, 1, 0, "a"}, {0, 1u << 30, 0, "b"}});
    for (const bool knownFromTheCount : {true, false})
    {
        const Bytes source = DirectoryThenBytes(knownFromTheCount ? tooMany : pastTheEnd, 300000, 3);
        ArchiveFile file(AssembleLegacyWebStream(source));
        ReaderRef reader;
        ASSERT_EQ(0, reader->Open(QueltStr(file.path.c_str())));
        // Four bytes deliver just the entry count. An impossible count must fail the directory at
        // once, while the other variant must still be undecided.
        Bytes buffer(4);
        uint64_t count = 0;
        ASSERT_TRUE(reader->ReadAt(0, buffer.size(), buffer.data(), &count));
        EXPECT_EQ(knownFromTheCount, reader->HasDirectoryFailed());
        buffer.resize(source.size());
        // Continues right after the count; the next 60 bytes hold both entries of the second
        // variant, enough to reach its bad node.
        ASSERT_TRUE(reader->ReadAt(4, 60, buffer.data(), &count));
        EXPECT_TRUE(reader->HasDirectoryFailed());
        EXPECT_FALSE(reader->IsDirectoryReady());
        ASSERT_TRUE(reader->ReadAt(0, buffer.size(), buffer.data(), &count));
        EXPECT_EQ(source, buffer); // the data itself still reads
        EXPECT_FALSE(reader->IsDirectoryReady());
    }
}

TEST(ArchiveStorageReaderEdgeTest, HoldsASharedAdvisoryLockAndWritesNothing)
{
    const Bytes source = CompressibleBytes(1000, 1);
    ArchiveFile file(CurrentLayout(Blocks(source, 1000, 0), nullptr, 0, 0));
    struct stat before;
    stat(file.path.c_str(), &before);
    {
        ReaderRef reader;
        ASSERT_EQ(0, reader->Open(QueltStr(file.path.c_str())));
        const int other = open(file.path.c_str(), O_RDONLY);
        // flock ties a lock to the opened file, not to the process, so a second open of the same
        // path competes with the reader's lock even within one test. LOCK_NB makes the call fail
        // instead of waiting forever.
        EXPECT_NE(0, flock(other, LOCK_EX | LOCK_NB)); // a writer that locks is kept out
        EXPECT_EQ(0, flock(other, LOCK_SH | LOCK_NB)); // other readers are not
        // Closing drops the shared lock just taken; if it stayed open, the exclusive lock after
        // the scope would fail for a reason that has nothing to do with the reader.
        close(other);
    }
    const int other = open(file.path.c_str(), O_RDONLY);
    // The reader has been released at the end of the scope above, so success here shows that its
    // lock went with it.
    EXPECT_EQ(0, flock(other, LOCK_EX | LOCK_NB));
    close(other);
    struct stat after;
    stat(file.path.c_str(), &after);
    EXPECT_EQ(before.st_size, after.st_size);
    EXPECT_EQ(before.st_mtime, after.st_mtime);
}

TEST(ArchiveStorageReaderFailureTest, OpenMessages)
{
    TestFolder folder;
    LogCapture log;
    ReaderRef missing;
    const std::string path = folder / "missing.bin";
    EXPECT_EQ(-1, missing->Open(QueltStr(path.c_str())));
    EXPECT_TRUE(log.Contains("Unable to open archive file: " + path));
    EXPECT_NE(0, access(path.c_str(), F_OK)); // not created

    // Shares its first five letters with the known signatures but matches none of them, so the
    // header is refused and a read afterwards must fail too.
    ArchiveFile notArchive(Bytes{'Q', 'u', 'e', 'l', 't', 'X', 0, 1, 2, 3});
    ReaderRef reader;
    EXPECT_EQ(-1, reader->Open(QueltStr(notArchive.path.c_str())));
    EXPECT_TRUE(log.Contains("Unable to read header from archive file: " + notArchive.path));
    uint8_t byte;
    uint64_t count;
    EXPECT_FALSE(reader->ReadAt(0, 1, &byte, &count));
}

// One damaged archive and the result Open must give: 1 where the file holds fewer bytes than it
// declares, -1 where its contents can't be accepted.
struct BadCase
{
    const char* name;
    std::function<Bytes()> build;
    int openResult;
};

// 400000 bytes make four blocks. With the default arguments the info is uncompressed and follows
// the header, so the cases below can patch single fields at fixed positions. The source and nodes
// are made once, the file anew for each call.
Bytes GoodArchive(uint32_t flags = 0, int infoType = 0)
{
    static const Bytes source = CompressibleBytes(400000, 8);
    static const std::vector<ArchiveTestNode> nodes = TwoNodes(source.size());
    return CurrentLayout(Blocks(source, 131072, 2), &nodes, flags, infoType);
}

// Adds up the header fields: signature 8, version 4, two strings of 6 and 8, file size 8, stored
// info size 4, decoded info size 4 and flags 4, so 46. Counting back from here, the flags are at
// 42, the decoded size at 38 and the stored size at 34.
const size_t kInfoAt = 8 + 4 + 6 + 8 + 8 + 4 + 4 + 4; // blocks-info position of GoodArchive()

// About 100 bytes of LZMA data whose properties ask for a 4 GiB window.
Bytes LZMAWantingFourGiB()
{
    const Bytes source = CompressibleBytes(1000, 11);
    Bytes block = LZMABlock(source.data(), source.size());
    block.resize(std::min<size_t>(block.size(), 100));
    for (int i = 1; i <= 4; ++i)
        block[i] = 0xFF; // little-endian dictionary size 0xFFFFFFFF
    return block;
}

// One block claiming 4 GiB of output from those bytes.
Bytes CurrentLayoutClaimingFourGiB(uint16_t blockFlags)
{
    const ArchiveTestBlock block{0xFFFFFFFFu, LZMAWantingFourGiB(), blockFlags};
    return CurrentLayout({block}, nullptr, 0, 0);
}

const BadCase kBadCases[] = {
    {"EmptyFile", [] { return Bytes(); }, -1},
    {"TruncatedSignature",
     [] {
         return Bytes{'Q', 'u', 'e', 'l'};
     },
     -1},
    {"TruncatedHeader",
     []
     {
         Bytes b = GoodArchive();
         // The first four fields end at 26, so a cut at 30 falls in the middle of the eight-byte
         // file size.
         b.resize(30);
         return b;
     },
     1},
    {"TruncatedBlocksInfo",
     []
     {
         Bytes b = GoodArchive();
         // The info begins with a 16-byte hash and a 4-byte block count, and a block record takes
         // 10 bytes. 30 bytes therefore keep the first of the four records and lose the rest.
         b.resize(kInfoAt + 30);
         return b;
     },
     1},
    {"TruncatedData",
     []
     {
         Bytes b = GoodArchive();
         // All tables are intact and only the last data byte is gone, so this shows that Open
         // compares the file's length with what the tables need.
         b.resize(b.size() - 1);
         return b;
     },
     1},
    {"TruncatedLZ4BlocksInfo",
     []
     {
         Bytes b = GoodArchive(0x80, 2);
         b.resize(b.size() - 3);
         return b;
     },
     1},
    {"VersionAboveSix",
     []
     {
         Bytes b = GoodArchive();
         b[11] = 7;
         return b;
     },
     -1},
    {"ReservedFlag",
     []
     {
         Bytes b = GoodArchive();
         // Numbers are stored high byte first, so this byte holds bits 16 to 23 of the flags and
         // the change sets 0x20000.
         b[kInfoAt - 3] |= 0x02;
         return b;
     },
     -1},
    {"UncompressedInfoSmallerThanStored",
     []
     {
         Bytes b = GoodArchive();
         // Overwrites the four bytes of the decoded info size with 1, which is less than the
         // stored size of the same info.
         b[kInfoAt - 8] = 0;
         b[kInfoAt - 7] = 0;
         b[kInfoAt - 6] = 0;
         b[kInfoAt - 5] = 1;
         return b;
     },
     -1},
    {"NoCodecForBlocksInfo",
     []
     {
         Bytes b = GoodArchive(0, 0);
         b[kInfoAt - 1] |= 5;
         return b;
     },
     -1},
    {"HugeBlockCount",
     []
     {
         Bytes b = GoodArchive();
         // The block count follows the 16-byte hash. Its upper half becomes 0xFFFF, which turns 4
         // blocks into 0xFFFF0004, far more records than the file has bytes for.
         b[kInfoAt + 16] = 0xFF;
         b[kInfoAt + 17] = 0xFF;
         return b;
     },
     1},
    {"StoredSizesPastTheFile",
     []
     {
         Bytes b = GoodArchive();
         // Block records start 20 bytes into the info, and the stored size comes after the 4-byte
         // uncompressed size. The new top byte makes it about 2 GiB.
         b[kInfoAt + 20 + 4] = 0x7F;
         return b;
     },
     1},
    {"NodePastTheData",
     []
     {
         Bytes b = GoodArchive();
         // Skips the hash and block count (20), four block records (40), the node count (4) and
         // the first node's offset (8). Setting the top byte of the size makes it at least 2 to
         // the 60th.
         b[kInfoAt + 20 + 4 * 10 + 4 + 8] = 0x10; // first node's size
         return b;
     },
     -1},
    {"HugeNodeCount",
     []
     {
         Bytes b = GoodArchive();
         b[kInfoAt + 20 + 4 * 10] = 0x0F;
         return b;
     },
     1},
    {"CorruptLZ4BlocksInfo",
     []
     {
         Bytes b = GoodArchive(0x80, 2);
         const size_t stored = size_t(b[34]) << 24 | size_t(b[35]) << 16 | size_t(b[36]) << 8 | b[37];
         std::fill(b.end() - stored, b.end(), 0xFF); // lengths that run past the input
         return b;
     },
     1},
    {"OlderArchiveWrongVersion", [] { return AssembleOlderBlockArchive({}, {}, 4); }, -1},
    {"OlderArchiveHugeCounts",
     []
     {
         Bytes b = AssembleOlderBlockArchive({}, {});
         b[b.size() - 8] = 0xFF;
         return b;
     },
     1},
    {"LegacyLevelsBeyondCount", [] { return AssembleLegacyStream("QueltRaw", 3, Bytes(4, 0), 4, 2, 1); }, 1},
    {"LegacyHugeLevelCount",
     []
     {
         Bytes b = AssembleLegacyStream("QueltRaw", 1, Bytes(4, 0), 4);
         b[9 + 4 + 6 + 8 + 4 + 4] = 0xFF;
         return b;
     },
     1},
    // Output sizes that the stored bytes can not decode to are refused
    // before a decoder asks for its window.
    {"LZMABlocksInfoClaimingFourGiB",
     []
     {
         const Bytes info = LZMAWantingFourGiB();
         return AssembleCurrentLayout({}, info, 0xFFFFFFFFu, 0x40 | 1);
     },
     -1},
    {"LZMAChunkedBlockClaimingFourGiB", [] { return CurrentLayoutClaimingFourGiB(1); }, -1},
    {"LZMAStreamedBlockClaimingFourGiB", [] { return CurrentLayoutClaimingFourGiB(0x41); }, -1},
    {"LZ4BlockClaimingMoreThanItCanHold",
     []
     {
         // LZ4 can add at most 255 output bytes for each input byte, so 100 stored bytes stay
         // under about 25500 and can never give 1 MiB.
         const ArchiveTestBlock block{1u << 20, Bytes(100, 0x1F), 2};
         return CurrentLayout({block}, nullptr, 0, 0);
     },
     -1},
    {"WebStreamClaimingFourGiB",
     []
     {
         Bytes alone = LZMAWantingFourGiB();
         alone.insert(alone.begin() + 5, 8, 0xFF); // the size field
         return AssembleLegacyStream("QueltWeb", 3, alone, 0xFFFFFFFFu);
     },
     -1},
    // A stored block takes exactly its stored size.
    {"StoredBlockSizesDiffer",
     []
     {
         const ArchiveTestBlock block{200, Bytes(100, 7), 0};
         return CurrentLayout({block, block}, nullptr, 0, 0);
     },
     -1},
    {"StoredStreamedBlockSizesDiffer",
     []
     {
         const ArchiveTestBlock block{100, Bytes(200, 7), 0x40};
         return CurrentLayout({block}, nullptr, 0, 0);
     },
     -1},
    {"OlderArchiveStoredBlockSizesDiffer",
     [] {
         return AssembleOlderBlockArchive({{300, Bytes(100, 1), 0}}, {{0, 10, 0, "a"}});
     },
     -1},
    {"RawStreamSizesDiffer",
     []
     {
         const Bytes dir = AssembleLegacyDirectory({{0, 10, 0, "x"}});
         // A raw stream is not compressed, so its two sizes have to agree; here the uncompressed
         // one claims 100 bytes more than are stored.
         return AssembleLegacyStream("QueltRaw", 3, dir, uint32_t(dir.size() + 100));
     },
     -1},
    // Nodes over data that is not there open without a word and fail at
    // their first read: refused when opened.
    {"NodesAt1GBAnd7EBWithoutBlocks",
     []
     {
         // Without blocks the data is 0 bytes long, so any node with a size lies outside it. The
         // second offset is close to the top of the signed 64-bit range, where adding the size
         // carelessly could overflow.
         const std::vector<ArchiveTestNode> nodes = {{1400000000ull, 4096, kNodeFlagSerializedFile, "CAB-far"},
                                                     {6900000000000000000ull, 1, 0, "CAB-farther"}};
         return CurrentLayout({}, &nodes, 0, 0);
     },
     -1},
    {"NodesAt1GBAnd7EBWithoutBlocksCompressedInfo",
     []
     {
         const std::vector<ArchiveTestNode> nodes = {{1400000000ull, 4096, kNodeFlagSerializedFile, "CAB-far"},
                                                     {6900000000000000000ull, 1, 0, "CAB-farther"}};
         return CurrentLayout({}, &nodes, 0x80, 2);
     },
     -1},
    {"OlderArchiveNodesWithoutBlocks",
     [] {
         return AssembleOlderBlockArchive({}, {{0, 10, 4, "a"}, {10, 5, 0, "b"}});
     },
     -1},
    {"LegacyRawDirectoryPastData",
     []
     {
         // The data consists of the directory alone, which is much shorter than the 1000 bytes its
         // node claims.
         Bytes dir = AssembleLegacyDirectory({{0, 1000, 0, "x"}});
         return AssembleLegacyStream("QueltRaw", 3, dir, uint32_t(dir.size()));
     },
     -1},
};

class ArchiveStorageReaderBadArchiveTest : public testing::TestWithParam<BadCase>
{
};

// Runs for both kinds of result: after an incomplete or a failed Open, even a read of one byte at
// position 0 has to be refused.
TEST_P(ArchiveStorageReaderBadArchiveTest, OpenReportsAndNeverReadsOutside)
{
    LogCapture log;
    ArchiveFile file(GetParam().build());
    ReaderRef reader;
    EXPECT_EQ(GetParam().openResult, reader->Open(QueltStr(file.path.c_str())));
    uint8_t byte;
    uint64_t count;
    EXPECT_FALSE(reader->ReadAt(0, 1, &byte, &count));
}

INSTANTIATE_TEST_SUITE_P(Cases, ArchiveStorageReaderBadArchiveTest, testing::ValuesIn(kBadCases),
                         [](const testing::TestParamInfo<BadCase>& info) { return std::string(info.param.name); });

TEST(ArchiveStorageReaderFailureTest, CorruptOrUndecodableBlocksFailTheirReads)
{
    const Bytes source = CompressibleBytes(3 * 131072, 6);
    std::vector<ArchiveTestBlock> blocks = Blocks(source, 131072, 2);
    // Flipping bits in every seventh byte damages the block but keeps its size, so the tables stay
    // valid and Open still succeeds. The damage shows only when the block is decoded.
    for (size_t i = 0; i < blocks[1].stored.size(); i += 7)
        blocks[1].stored[i] ^= 0xA5;
    blocks[2].flags = 9; // no codec
    ArchiveFile file(CurrentLayout(blocks, nullptr, 0, 0));
    ReaderRef reader;
    ASSERT_EQ(0, reader->Open(QueltStr(file.path.c_str())));
    Bytes buffer(131072);
    uint64_t count = 0;
    ASSERT_TRUE(reader->ReadAt(0, 1000, buffer.data(), &count));
    EXPECT_EQ(0, memcmp(buffer.data(), source.data(), 1000));
    for (int attempt = 0; attempt < 2; ++attempt) // the failed item is decoded again, and fails again
    {
        EXPECT_FALSE(reader->ReadAt(131072, 1000, buffer.data(), &count));
        EXPECT_FALSE(reader->ReadAt(2 * 131072, 1000, buffer.data(), &count));
    }
    // The intact block must still be readable after its neighbours have failed twice, so a failed
    // decode may not spoil the other cached items or the reader.
    ASSERT_TRUE(reader->ReadAt(5, 1000, buffer.data(), &count));
    EXPECT_EQ(0, memcmp(buffer.data(), source.data() + 5, 1000));
}
} // namespace

// A header that claims a blocks-info section of 4 GiB in a file of a few
// bytes: the counts in it are checked against the bytes the file holds, so
// neither table is sized to the claim (the legacy and older layouts bound
// their counts by the file already).
TEST(ArchiveStorageReaderEdgeTest, CountsInASectionClaimedPastTheEndOfTheFileAllocateNothing)
{
    // Appends a number with its high byte first, the order the header fields use.
    auto u32 = [](Bytes& b, uint32_t v)
    {
        for (int shift = 24; shift >= 0; shift -= 8)
            b.push_back(uint8_t(v >> shift));
    };
    struct Case
    {
        const char* what;
        uint32_t blocks;
        uint32_t nodes;
    };
    // Each case makes one count huge and leaves the other at zero, so each table's check is tested
    // by itself.
    const Case cases[] = {{"nodes", 0, 1000000}, {"blocks", 1000000, 0}};
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.what);
        Bytes bytes;
        // The literal is split so that the digit 5 isn't taken into the escape before it. The
        // closing zero that sizeof counts ends the second string, which makes the head 26 bytes
        // long.
        const char head[] = "QueltFS\0\0\0\0\x06"
                            "5.x.x\0"
                            "5.3.1p2";
        bytes.assign(head, head + sizeof(head));
        for (int i = 0; i < 7; ++i)
            bytes.push_back(0); // the size's high word and three bytes of its low one
        // The size field states 167, the true length of the finished file, so the archive can't be
        // refused for a wrong file size before its counts are looked at.
        bytes.push_back(167);
        u32(bytes, 0xFFFFFFF0u);            // stored blocks info
        u32(bytes, 0xFFFFFFF0u);            // decoded blocks info
        u32(bytes, 0x40);                   // nodes in the block table, not compressed
        bytes.resize(bytes.size() + 16, 0); // the hash
        u32(bytes, c.blocks);
        u32(bytes, c.nodes);
        // Header, hash and counts take 70 bytes, and zeros fill the file to 167. The 97 bytes
        // after the counts are far too few for a million records, although the claimed section
        // size would have room for them.
        bytes.resize(167, 0);
        ArchiveFile file(bytes);
        ReaderRef reader;
        EXPECT_EQ(kArchiveReadIncomplete, reader->Open(QueltStr(file.path.c_str())));
        // Both lists must still be empty, which shows that the count was refused before a table
        // was sized to it.
        EXPECT_TRUE(reader->GetBlocks().empty());
        EXPECT_TRUE(reader->GetNodes().empty());
    }
}
