/*
 * Builds archives in memory, feeds them to the converter in pieces of several sizes, inline and
 * threaded, and checks the file it writes by opening it with the archive reader. A listener starts
 * the output when the header is ready and records how often and how early it was called. Sources
 * that already suit the target must come out byte for byte with a CRC of 0, and others must hold
 * the same uncompressed data with a matching CRC. Damaged sources must fail by the time the
 * conversion is finished, so those tests ignore the result of feeding and judge FinishConversion.
 */
#include "Runtime/Storage/Archive/ArchiveStorageConverter.h"

#include "Runtime/Core/Allocator/MemoryMacros.h"
#include "Runtime/Storage/Archive/ArchiveBytesForTests.h"
#include "Runtime/Storage/Archive/ArchiveNodeFile.h"
#include "Runtime/Storage/Archive/ArchiveStorageCreator.h"
#include "Runtime/Storage/Archive/ArchiveStorageReader.h"
#include "Runtime/Storage/FileSystem/TestFolderForTests.h"
#include "Tests/Support/LogCapture.h"

#include <gtest/gtest.h>
#include <lz4.h>
#include <zlib.h>

#include <atomic>
#include <fstream>
#include <iterator>
#include <random>

namespace
{
typedef std::vector<uint8_t> Bytes;

// A file that cannot be opened gives an empty result rather than an error, so a missing output
// shows up as a failed comparison.
Bytes ReadWholeFile(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    return Bytes(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

// Type 1 block form: the properties and the coded data, no size field.
Bytes ConverterLZMABlock(const Bytes& data)
{
    Bytes alone = LZMAAlone(data.data(), data.size());
    // The stream's 13-byte header is 5 bytes of properties and 8 of size; erasing 5 up to 13
    // leaves the properties directly before the coded data.
    alone.erase(alone.begin() + 5, alone.begin() + 13);
    return alone;
}

// Two nodes over the data; the first is a serialized file. A streamed LZMA
// source is assembled by hand (the writer has no LZMA encoder); the others
// come from the writer.
Bytes MakeSource(const std::string& path, const Bytes& data, bool streamed, int compression, uint32_t chunkSize)
{
    if (streamed && compression == kArchiveCompressionLZMA)
    {
        // The second node takes the remainder instead of another half, so an odd size is still
        // covered: 5 bytes split into 2 and 3.
        const std::vector<ArchiveTestNode> nodes = {
            {0, data.size() / 2, kNodeFlagSerializedFile, "CAB-one"},
            {data.size() / 2, data.size() - data.size() / 2, 0, "CAB-one.resS"}};
        const std::vector<ArchiveTestBlock> blocks = {
            {uint32_t(data.size()), ConverterLZMABlock(data), uint16_t(kArchiveCompressionLZMA | 0x40)}};
        const Bytes info = AssembleBlocksInfo(blocks, &nodes);
        return AssembleCurrentLayout(blocks, info, uint32_t(info.size()), 0x40);
    }
    // The writer works on a file, so the archive is written to path and read back only after
    // Finalize has completed it. The hand-assembled branch above uses neither path nor chunkSize.
    ArchiveStorageCreator creator;
    EXPECT_TRUE(creator.Create(QueltStr(path.c_str()), false, false));
    EXPECT_TRUE(creator.BeginBlock(streamed, compression, 1, streamed ? 0 : chunkSize));
    EXPECT_TRUE(creator.AddData(data.data(), data.size()));
    EXPECT_TRUE(creator.AddNode("CAB-one", kNodeFlagSerializedFile, 0, data.size() / 2));
    EXPECT_TRUE(creator.AddNode("CAB-one.resS", 0, data.size() / 2, data.size() - data.size() / 2));
    EXPECT_TRUE(creator.Finalize(nullptr));
    return ReadWholeFile(path);
}

// Records the callbacks and lets a test choose their answers. With the defaults it writes LZ4
// chunks of 65536 bytes and accepts the directory.
struct Listener : ArchiveStorageConverterListener
{
    bool OnHeaderReady(ArchiveStorageConverter& converter, ArchiveStorageReader&) override
    {
        ++headerCalls;
        bytesAtHeader = fed;
        // With startOutput off this still returns true without having started an output, which is
        // a different failure from a callback that refuses.
        return !startOutput || converter.StartOutput(QueltStr(outputPath.c_str()), compression, 65536);
    }
    bool OnDirectoryReady(ArchiveStorageConverter&, ArchiveStorageReader&) override
    {
        ++directoryCalls;
        return acceptDirectory;
    }

    std::string outputPath;
    int compression = kArchiveCompressionLZ4;
    bool startOutput = true;
    bool acceptDirectory = true;
    int headerCalls = 0;
    int directoryCalls = 0;
    // Set by the feeder, read by the header callback on the converter's thread.
    std::atomic<uint64_t> fed{0};
    // A plain integer, unlike fed: the callback writes it and the tests read it only after
    // FinishConversion has returned.
    uint64_t bytesAtHeader = 0;
};

// The piece sizes stress different paths: everything in one call, each possible split point, and
// uneven pieces of 1 to 100000 bytes.
enum FeedPattern
{
    kFeedWhole,
    kFeedOneByte,
    kFeedRandom,
};

// Stops at the first refused piece and returns false; true means that all bytes were accepted, not
// that the conversion succeeded. An empty source returns true without calling FeedData.
bool Feed(ArchiveStorageConverter& converter, Listener& listener, const Bytes& source, FeedPattern pattern)
{
    // Seeded anew on each call, so the random pattern cuts a given source at the same places every
    // time and a failure can be repeated.
    std::mt19937 rng(7);
    size_t at = 0;
    while (at < source.size())
    {
        size_t n = source.size() - at;
        if (pattern == kFeedOneByte)
            n = 1;
        else if (pattern == kFeedRandom)
            n = std::min<size_t>(n, 1 + rng() % 100000);
        // Set before the call, because the header callback may run inside FeedData or on the
        // converter's thread while it is under way. Set afterwards, it would be one piece behind.
        listener.fed = at + n;
        if (converter.FeedData(source.data() + at, n) < 0)
            return false;
        at += n;
    }
    return true;
}

// The uncompressed data of an archive file, read through the reader.
Bytes ReadAllData(const std::string& path)
{
    // Failure to open or to read in full gives empty bytes, so a caller comparing with data that
    // is not empty sees a mismatch. The reader is released on each path.
    ArchiveStorageReader* reader = QUELT_NEW(ArchiveStorageReader, kMemFile)();
    Bytes out;
    if (reader->Open(QueltStr(path.c_str())) == 0)
    {
        out.resize(reader->GetUncompressedDataSize());
        uint64_t got = 0;
        if (!out.empty() && (!reader->ReadAt(0, out.size(), out.data(), &got) || got != out.size()))
            out.clear();
    }
    reader->Release();
    return out;
}

class ArchiveStorageConverterTest : public ::testing::Test
{
protected:
    std::string Path(const char* name) const { return m_Folder / name; }

    // Holds both the sources and the outputs of one test; names passed to Path are relative to it.
    TestFolder m_Folder;
};

// One row of the conversion table: how the source is packed, what it is converted to, how it is
// fed, and whether the bytes should pass through unchanged.
struct ConversionCase
{
    // Becomes part of the test's name, so it must be unique in the table and hold only letters,
    // digits and underscores, as gtest demands.
    const char* name;
    bool sourceStreamed;
    int sourceCompression;
    size_t dataSize;
    int target;
    FeedPattern pattern;
    bool threaded;
    bool expectRawCopy;
};

class ArchiveStorageConverterCaseTest : public ArchiveStorageConverterTest,
                                        public ::testing::WithParamInterface<ConversionCase>
{
};

TEST_P(ArchiveStorageConverterCaseTest, OutputHoldsTheSourceDataAndNodes)
{
    const ConversionCase& c = GetParam();
    const Bytes data = CompressibleBytes(c.dataSize, 3);
    const Bytes source = MakeSource(Path("source"), data, c.sourceStreamed, c.sourceCompression, 65536);

    Listener listener;
    listener.outputPath = Path("out");
    listener.compression = c.target;
    ArchiveStorageConverter converter(&listener, c.threaded);
    ASSERT_TRUE(Feed(converter, listener, source, c.pattern));
    // A value that neither outcome is expected to give, so a FinishConversion that leaves the CRC
    // unwritten is noticed.
    uint32_t crc = 12345;
    ASSERT_TRUE(converter.FinishConversion(&crc));
    EXPECT_EQ(1, listener.headerCalls);
    EXPECT_EQ(1, listener.directoryCalls);
    // A recompressed case needs both halves false: no raw copy and a CRC other than 0. A copied
    // case passes with either one true.
    EXPECT_EQ(c.expectRawCopy, converter.IsRawCopy() || crc == 0);

    // The CRC covers the uncompressed data, not the file, so it can be computed from data without
    // knowing how the output was packed.
    if (c.expectRawCopy)
        EXPECT_EQ(source, ReadWholeFile(listener.outputPath));
    else
        EXPECT_EQ(uint32_t(crc32(0, data.data(), uInt(data.size()))), crc);

    ArchiveStorageReader* reader = QUELT_NEW(ArchiveStorageReader, kMemFile)();
    ASSERT_EQ(0, reader->Open(QueltStr(listener.outputPath.c_str())));
    // Holds for copies as well as recompressed output, since the rows that expect a copy have
    // sources that are not streamed.
    EXPECT_FALSE(reader->HasStreamedCompressedBlock());
    ASSERT_EQ(2u, reader->GetNodes().size());
    EXPECT_EQ(QueltStr("CAB-one"), reader->GetNodes()[0].path);
    EXPECT_EQ(uint32_t(kNodeFlagSerializedFile), reader->GetNodes()[0].flags);
    if (c.target == kArchiveCompressionStored)
    {
        for (const StorageBlock& block : reader->GetBlocks())
            EXPECT_EQ(block.compressedSize, block.uncompressedSize);
    }
    reader->Release();
    // ReadAllData opens the output with a reader of its own, after the one above has been
    // released, and compares across block boundaries.
    EXPECT_EQ(data, ReadAllData(listener.outputPath));
}

// The sizes are chosen against chunks of 65536 bytes: 200000 is three full chunks and 3392 bytes
// over, and 70000 is one and 4464 over, so the short last chunk is covered too. Stored sources
// count as fit for an LZ4 target and are copied, while LZ4 sources must be unpacked for a stored
// one.
INSTANTIATE_TEST_SUITE_P(
    Sources, ArchiveStorageConverterCaseTest,
    ::testing::Values(ConversionCase{"LZ4ToLZ4IsCopied", false, kArchiveCompressionLZ4, 200000, kArchiveCompressionLZ4,
                                     kFeedWhole, false, true},
                      ConversionCase{"StoredToLZ4IsCopiedThreaded", false, kArchiveCompressionStored, 200000,
                                     kArchiveCompressionLZ4, kFeedRandom, true, true},
                      ConversionCase{"LZ4ToStoredIsRecompressed", false, kArchiveCompressionLZ4, 200000,
                                     kArchiveCompressionStored, kFeedRandom, false, false},
                      ConversionCase{"StreamedLZMAToLZ4OneByte", true, kArchiveCompressionLZMA, 70000,
                                     kArchiveCompressionLZ4, kFeedOneByte, false, false},
                      ConversionCase{"StreamedLZMAToLZ4OneByteThreaded", true, kArchiveCompressionLZMA, 70000,
                                     kArchiveCompressionLZ4, kFeedOneByte, true, false},
                      // Far more than the incoming window of seven chunks, in one block.
                      ConversionCase{"LargeStreamedLZMAThreaded", true, kArchiveCompressionLZMA, 3000000,
                                     kArchiveCompressionLZ4, kFeedRandom, true, false},
                      ConversionCase{"LargeChunkedBlockThreaded", false, kArchiveCompressionStored, 1500000,
                                     kArchiveCompressionLZ4, kFeedRandom, true, true},
                      ConversionCase{"LargeStreamedLZMAInline", true, kArchiveCompressionLZMA, 3000000,
                                     kArchiveCompressionLZ4, kFeedWhole, false, false},
                      // One piece far larger than the window: the feeder waits inside it.
                      ConversionCase{"LargeStreamedLZMAThreadedInOnePiece", true, kArchiveCompressionLZMA, 3000000,
                                     kArchiveCompressionLZ4, kFeedWhole, true, false},
                      ConversionCase{"LargeChunkedBlockCopiedThreadedInOnePiece", false, kArchiveCompressionStored,
                                     1500000, kArchiveCompressionLZ4, kFeedWhole, true, true}),
    [](const ::testing::TestParamInfo<ConversionCase>& info) { return std::string(info.param.name); });

// One LZ4 block decoded as a whole, over barely compressible bytes, so that
// its stored size stays far above the seven chunks of the incoming window.
ArchiveTestBlock WholeLZ4Block(const Bytes& data)
{
    ArchiveTestBlock block;
    block.uncompressedSize = uint32_t(data.size());
    // Sized for the worst case first, then cut to what LZ4 produced; the stored size in the
    // archive comes from this vector, so spare bytes must not stay.
    block.stored.resize(size_t(LZ4_compressBound(int(data.size()))));
    const int n =
        LZ4_compress_default(reinterpret_cast<const char*>(data.data()), reinterpret_cast<char*>(block.stored.data()),
                             int(data.size()), int(block.stored.size()));
    block.stored.resize(size_t(n));
    block.flags = kArchiveCompressionLZ4;
    return block;
}

Bytes WholeLZ4BlockSource(const Bytes& data)
{
    const ArchiveTestBlock block = WholeLZ4Block(data);
    // A single node spans the whole block, so reading it depends on every byte having been
    // unpacked.
    const std::vector<ArchiveTestNode> nodes = {{0, data.size(), kNodeFlagSerializedFile, "CAB-big"}};
    const Bytes info = AssembleBlocksInfo({block}, &nodes);
    return AssembleCurrentLayout({block}, info, uint32_t(info.size()), 0x40);
}

Bytes NoisyBytes(size_t size, uint32_t seed)
{
    Bytes out(size);
    std::mt19937 rng(seed);
    // Each byte is the low 8 bits of a fresh draw. LZ4 finds hardly any repeats in that, which
    // keeps the packed size close to the input size.
    for (uint8_t& b : out)
        b = uint8_t(rng());
    return out;
}

// A chunked LZ4 source from the writer with its tables where asked.
Bytes ChunkedLZ4Source(const std::string& path, const Bytes& data, bool tablesAfterHeader)
{
    ArchiveStorageCreator creator;
    EXPECT_TRUE(creator.Create(QueltStr(path.c_str()), tablesAfterHeader, false));
    // Chunks of 65536 bytes let a reader unpack one part without the rest, in contrast to
    // WholeLZ4Block.
    EXPECT_TRUE(creator.BeginChunkedBlock(kArchiveCompressionLZ4, 1, 65536));
    EXPECT_TRUE(creator.AddData(data.data(), data.size()));
    EXPECT_TRUE(creator.AddNode("CAB-one", kNodeFlagSerializedFile, 0, data.size()));
    EXPECT_TRUE(creator.Finalize(nullptr));
    return ReadWholeFile(path);
}

TEST_F(ArchiveStorageConverterTest, SourceOpensOnceItsHeaderAndTablesHaveArrived)
{
    const Bytes data = CompressibleBytes(300000, 5);
    struct
    {
        const char* name;
        Bytes source;
        // Decides how many bytes the converter needs before it can open: with leading tables,
        // those up to the first block, and with trailing ones the entire file.
        bool tablesAtEnd;
    } cases[] = {
        {"chunked LZ4", ChunkedLZ4Source(Path("lz4"), data, true), false},
        {"streamed LZMA", MakeSource(Path("lzma"), data, true, kArchiveCompressionLZMA, 0), false},
        {"tables at the end", ChunkedLZ4Source(Path("at-end"), data, false), true},
    };
    for (auto& c : cases)
    {
        // Where the blocks start, read from the whole source.
        const std::string sourcePath = Path("whole");
        {
            // The inner scope closes the stream, which flushes the bytes before the reader opens
            // the file.
            std::ofstream out(sourcePath, std::ios::binary);
            out.write(reinterpret_cast<const char*>(c.source.data()), std::streamsize(c.source.size()));
        }
        ArchiveStorageReader* whole = QUELT_NEW(ArchiveStorageReader, kMemFile)();
        ASSERT_EQ(0, whole->Open(QueltStr(sourcePath.c_str()))) << c.name;
        // The expected opening point comes from the reader and not from a constant, so it follows
        // the header and tables of each case.
        const uint64_t opensAt = c.tablesAtEnd ? c.source.size() : whole->GetDataOffset();
        whole->Release();
        ASSERT_LT(opensAt, c.source.size() + 1);

        for (bool threaded : {false, true})
        {
            Listener listener;
            listener.outputPath = Path("out");
            // None of the three sources is stored, so this target forces each of them through
            // unpacking and not just through a copy.
            listener.compression = kArchiveCompressionStored;
            ArchiveStorageConverter converter(&listener, threaded);
            for (size_t at = 0; at < c.source.size(); ++at)
            {
                listener.fed = at + 1;
                ASSERT_LE(0, converter.FeedData(c.source.data() + at, 1)) << c.name;
                if (!threaded)
                {
                    // at + 1 bytes have been fed here. With opensAt = 100, the converter must be
                    // closed at index 98 (99 bytes) and open at index 99. This is checked only
                    // inline, where the state is settled when FeedData returns.
                    ASSERT_EQ(at + 1 >= opensAt, converter.IsOpened()) << c.name << " at " << at;
                }
            }
            uint32_t crc = 0;
            ASSERT_TRUE(converter.FinishConversion(&crc)) << c.name << threaded;
            EXPECT_EQ(1, listener.headerCalls);
            // The thread may lag behind the feeder, never run ahead of it.
            if (threaded)
            {
                EXPECT_LE(opensAt, listener.bytesAtHeader) << c.name;
            }
            else
            {
                // Exact equality holds inline because the callback runs within the very FeedData
                // call that delivers the last byte needed, and fed already counts that byte.
                EXPECT_EQ(opensAt, listener.bytesAtHeader) << c.name;
            }
            EXPECT_EQ(data, ReadAllData(listener.outputPath)) << c.name << threaded;
        }
    }
}

TEST_F(ArchiveStorageConverterTest, BlockDecodedWholeAboveTheWindowConvertsFedInAnyPieces)
{
    // 700000 noisy bytes stay about that size as LZ4: more than the 448 KiB
    // the feeder may otherwise run ahead, and read only once whole.
    const Bytes data = NoisyBytes(700000, 11);
    const Bytes source = WholeLZ4BlockSource(data);
    // Checks the test's own premise: seven chunks are 458752 bytes, and a source that packed
    // smaller than that would fit the window and prove nothing.
    ASSERT_GT(source.size(), 7u * 65536u);
    for (FeedPattern pattern : {kFeedWhole, kFeedRandom, kFeedOneByte})
        for (bool threaded : {false, true})
        {
            Listener listener;
            listener.outputPath = Path("out");
            // The LZ4 block has to be unpacked for a stored target, so the converter must gather
            // all of it before it can write the result.
            listener.compression = kArchiveCompressionStored;
            ArchiveStorageConverter converter(&listener, threaded);
            ASSERT_TRUE(Feed(converter, listener, source, pattern)) << pattern << threaded;
            uint32_t crc = 0;
            ASSERT_TRUE(converter.FinishConversion(&crc)) << pattern << threaded;
            EXPECT_EQ(uint32_t(crc32(0, data.data(), uInt(data.size()))), crc);
            EXPECT_EQ(data, ReadAllData(listener.outputPath)) << pattern << threaded;
        }
}

TEST_F(ArchiveStorageConverterTest, LegacyWebStreamIsRecompressedAndItsDirectoryComesAfterDecoding)
{
    const Bytes payload = CompressibleBytes(50000, 9);
    // Built once only to learn its length, which is the payload's offset in the second build. This
    // relies on a directory being equally long whatever offset it holds.
    const Bytes directory = AssembleLegacyDirectory({{0, payload.size(), 0, "CAB-legacy"}});
    // The node offsets count from the start of the stream's data.
    Bytes uncompressed = AssembleLegacyDirectory({{directory.size(), payload.size(), 0, "CAB-legacy"}});
    uncompressed.insert(uncompressed.end(), payload.begin(), payload.end());
    const Bytes source = AssembleLegacyWebStream(uncompressed);
    ASSERT_FALSE(source.empty());

    for (bool threaded : {false, true})
    {
        Listener listener;
        listener.outputPath = Path(threaded ? "out-threaded" : "out-inline");
        ArchiveStorageConverter converter(&listener, threaded);
        ASSERT_TRUE(Feed(converter, listener, source, kFeedRandom));
        uint32_t crc = 0;
        ASSERT_TRUE(converter.FinishConversion(&crc)) << threaded;
        // A streamed LZMA source can never be passed through, even though the target here is the
        // default LZ4.
        EXPECT_FALSE(converter.IsRawCopy());
        EXPECT_EQ(1, listener.directoryCalls);
        EXPECT_NE(0u, crc);
        // The directory is part of the stream's data, so the expected output is directory and
        // payload together, not the payload alone.
        EXPECT_EQ(uncompressed, ReadAllData(listener.outputPath));
    }
}

TEST_F(ArchiveStorageConverterTest, RawCopyOfAnOlderBlockArchiveCopiesEveryByte)
{
    // Its header has no total size: the copy must not stop at 0.
    const Bytes payload = CompressibleBytes(3000, 4);
    // Flags of 0 mark the block as stored, which suits the stored target below and sends the
    // source down the copying path.
    const Bytes source =
        AssembleOlderBlockArchive({{uint32_t(payload.size()), payload, 0}}, {{0, payload.size(), 4, "CAB-old"}});
    ASSERT_FALSE(source.empty());
    Listener listener;
    listener.outputPath = Path("out");
    listener.compression = kArchiveCompressionStored;
    ArchiveStorageConverter converter(&listener, false);
    ASSERT_TRUE(Feed(converter, listener, source, kFeedRandom));
    ASSERT_TRUE(converter.FinishConversion(nullptr));
    EXPECT_EQ(source, ReadWholeFile(listener.outputPath));
}

TEST_F(ArchiveStorageConverterTest, RawStreamOfVersionOneIsCopiedWholeInEveryFeedingMode)
{
    // Version 1 has no complete-size field: the header's total is 0.
    const Bytes payload = CompressibleBytes(120000, 6);
    const Bytes directory = AssembleLegacyDirectory({{0, payload.size(), 4, "CAB-raw"}});
    // As with the LZMA stream, the first directory only supplies the length that the real one
    // needs as its payload offset.
    Bytes stream = AssembleLegacyDirectory({{directory.size(), payload.size(), 4, "CAB-raw"}});
    stream.insert(stream.end(), payload.begin(), payload.end());
    const Bytes source = AssembleLegacyStream("QueltRaw", 1, stream, uint32_t(stream.size()));
    for (FeedPattern pattern : {kFeedOneByte, kFeedRandom, kFeedWhole})
        for (bool threaded : {false, true})
        {
            Listener listener;
            listener.outputPath = Path("out");
            ArchiveStorageConverter converter(&listener, threaded);
            ASSERT_TRUE(Feed(converter, listener, source, pattern));
            // Starts at 1 so that the 0 expected for a copy must have been written by
            // FinishConversion.
            uint32_t crc = 1;
            ASSERT_TRUE(converter.FinishConversion(&crc)) << pattern << threaded;
            EXPECT_EQ(0u, crc);
            EXPECT_EQ(source, ReadWholeFile(listener.outputPath)) << pattern << threaded;
            // The first comparison shows that the file is identical; this one shows that the
            // reader finds the same data in it, directory included.
            EXPECT_EQ(stream, ReadAllData(listener.outputPath));
        }
}

TEST_F(ArchiveStorageConverterTest, ARawCopyCutShortOfItsDeclaredSizeFails)
{
    // A copy needs no recompression, so nothing else would notice the end
    // missing: the copy would be cached as if whole.
    const Bytes payload = CompressibleBytes(3000, 2);
    const std::vector<ArchiveTestNode> nodes = {{0, payload.size(), kNodeFlagSerializedFile, "CAB-cut"}};
    const std::vector<ArchiveTestBlock> blocks = {{uint32_t(payload.size()), payload, 0}};
    const Bytes info = AssembleBlocksInfo(blocks, &nodes);
    const Bytes good = AssembleCurrentLayout(blocks, info, uint32_t(info.size()), 0x40);
    // The cuts run from a single byte to a third of the file, so both a barely short copy and a
    // grossly short one are covered. Only the end is removed; the header still declares the full
    // size.
    for (size_t cut : {size_t(1), size_t(7), good.size() / 3})
        for (bool threaded : {false, true})
        {
            const Bytes truncated(good.begin(), good.end() - std::ptrdiff_t(cut));
            LogCapture log;
            Listener listener;
            listener.outputPath = Path("out");
            listener.compression = kArchiveCompressionStored;
            ArchiveStorageConverter converter(&listener, threaded);
            // Nothing is wrong with the bytes that do arrive, so the shortage can only be known
            // once the end is announced; the result that counts is the one below.
            Feed(converter, listener, truncated, kFeedRandom);
            EXPECT_FALSE(converter.FinishConversion(nullptr)) << cut << " missing, threaded " << threaded;
        }
}

// A source that needs no recompression is copied as it came: a block that
// does not unpack, or nodes over data that is not there, would be kept as a
// good archive and fail only when a game reads it.
TEST_F(ArchiveStorageConverterTest, ACopyWhoseBlockDoesNotUnpackOrWhoseNodesDoNotReadFails)
{
    const Bytes data = CompressibleBytes(5000, 9);
    const ArchiveTestBlock good = WholeLZ4Block(data);
    // Literal lengths that run past the block's bytes.
    const ArchiveTestBlock undecodable{1000, Bytes(100, 0xFF), kArchiveCompressionLZ4};
    // The node spans 5000 + 1000 bytes, just what the two blocks declare, so the tables agree with
    // each other and only unpacking the second block can reveal the damage.
    const std::vector<ArchiveTestNode> nodes = {{0, data.size() + 1000, kNodeFlagSerializedFile, "CAB-lz4"}};
    const Bytes info = AssembleBlocksInfo({good, undecodable}, &nodes);
    const Bytes badBlock = AssembleCurrentLayout({good, undecodable}, info, uint32_t(info.size()), 0x40);
    const std::vector<ArchiveTestNode> farNodes = {{1400000000ull, 4096, kNodeFlagSerializedFile, "CAB-far"},
                                                   {6900000000000000000ull, 1, 0, "CAB-farther"}};
    // Without blocks the archive has 0 bytes of data, so both nodes lie past its end. The offsets
    // are far beyond 32 bits in one case, which checks that the bound is not lost to truncation.
    const Bytes farInfo = AssembleBlocksInfo({}, &farNodes);
    const Bytes noBlocks = AssembleCurrentLayout({}, farInfo, uint32_t(farInfo.size()), 0x40);
    const struct
    {
        const char* name;
        // A reference to the locals above, which outlive this array, so the archives are not
        // copied.
        const Bytes& source;
        const char* message;
    } cases[] = {
        {"an LZ4 block that does not unpack", badBlock, "Block 1 of the archive does not unpack"},
        {"no blocks, nodes at 1.4 GB and 6.9e18", noBlocks, "Unable to read header from archive file"},
    };
    for (const auto& c : cases)
        for (FeedPattern pattern : {kFeedWhole, kFeedOneByte, kFeedRandom})
            for (bool threaded : {false, true})
            {
                SCOPED_TRACE(testing::Message() << c.name << ", pattern " << pattern << ", threaded " << threaded);
                LogCapture log;
                Listener listener;
                listener.outputPath = Path("out");
                // The listener's default LZ4 target matches the sources, which keeps these cases
                // on the copying path.
                ArchiveStorageConverter converter(&listener, threaded);
                Feed(converter, listener, c.source, pattern);
                EXPECT_FALSE(converter.FinishConversion(nullptr));
                // The message is checked too, so that a failure for some unrelated reason does not
                // pass.
                EXPECT_TRUE(log.Contains(c.message));
            }
    // The same archive with its second block whole copies unchanged.
    const Bytes twice = [&]
    {
        Bytes both = data;
        both.insert(both.end(), data.begin(), data.end());
        return both;
    }();
    // The counterpart of the bad block: same layout and target, but both blocks unpack to 5000
    // bytes. It shows that the refusal above comes from the block's contents and not from having
    // two blocks.
    const std::vector<ArchiveTestNode> goodNodes = {{0, twice.size(), kNodeFlagSerializedFile, "CAB-lz4"}};
    const Bytes goodInfo = AssembleBlocksInfo({good, good}, &goodNodes);
    const Bytes goodSource = AssembleCurrentLayout({good, good}, goodInfo, uint32_t(goodInfo.size()), 0x40);
    for (bool threaded : {false, true})
    {
        Listener listener;
        listener.outputPath = Path("out");
        ArchiveStorageConverter converter(&listener, threaded);
        ASSERT_TRUE(Feed(converter, listener, goodSource, kFeedRandom));
        ASSERT_TRUE(converter.FinishConversion(nullptr)) << threaded;
        EXPECT_EQ(goodSource, ReadWholeFile(listener.outputPath));
        EXPECT_EQ(twice, ReadAllData(listener.outputPath));
    }
}

// The older layouts (the block archive, and the legacy streams whose
// directory leads their data) hold their nodes to their data as the current
// one does: a node past the data is refused with the reader's message, also
// where the directory is only known once the stream's first bytes decode.
// Empty nodes at the data's end (or in an archive with no blocks at all)
// stand, and read back as empty files.
TEST_F(ArchiveStorageConverterTest, OlderLayoutsRefuseNodesPastTheirDataAndKeepEmptyNodesAtItsEnd)
{
    const Bytes hundred(100, 'x');
    // Pads the directory with filler to a total of 96 bytes, so the node bounds can be written as
    // plain numbers. The directory itself must be shorter than that, or resize would cut it.
    auto legacyData = [](const std::vector<ArchiveTestNode>& nodes)
    {
        Bytes data = AssembleLegacyDirectory(nodes);
        data.resize(96, 'y');
        return data;
    };
    // The second node ends at 40 + 60 = 100, four bytes past the 96 there are.
    const Bytes pastNodes = legacyData({{0, 10, 0, "CAB-a"}, {40, 60, 0, "CAB-b"}});
    // The second node starts at 96 and is empty, so it ends exactly at the data's end and is
    // allowed.
    const Bytes emptyAtEnd = legacyData({{0, 10, 0, "CAB-a"}, {96, 0, 0, "CAB-b"}});
    const struct
    {
        const char* name;
        Bytes source;
        // For the block archives the sum is taken against 100 bytes: 90 + 20 = 110 is refused,
        // while 100 + 0 is kept.
        bool refused;
    } cases[] = {
        {"block archive, a node past its block",
         AssembleOlderBlockArchive({{100, hundred, 0}}, {{0, 50, 4, "CAB-a"}, {90, 20, 0, "CAB-b"}}), true},
        {"stored stream of version 6, a node past the data",
         AssembleLegacyStream("QueltRaw", 6, pastNodes, uint32_t(pastNodes.size())), true},
        {"LZMA stream, a node past the data", AssembleLegacyWebStream(pastNodes), true},
        {"block archive without blocks, empty nodes",
         AssembleOlderBlockArchive({}, {{0, 0, 0, ""}, {0, 0, 4, "CAB-b"}}), false},
        {"block archive, an empty node at the end",
         AssembleOlderBlockArchive({{100, hundred, 0}}, {{0, 100, 4, "CAB-a"}, {100, 0, 0, "CAB-b"}}), false},
        {"stored stream of version 6, an empty node at the end",
         AssembleLegacyStream("QueltRaw", 6, emptyAtEnd, uint32_t(emptyAtEnd.size())), false},
        {"LZMA stream, an empty node at the end", AssembleLegacyWebStream(emptyAtEnd), false},
    };
    // Seven sources, two targets, three feeding patterns and two threading modes make 84
    // conversions. Both targets matter because one source may be copied for one and recompressed
    // for the other.
    for (const auto& c : cases)
        for (int target : {kArchiveCompressionStored, kArchiveCompressionLZ4})
            for (FeedPattern pattern : {kFeedWhole, kFeedOneByte, kFeedRandom})
                for (bool threaded : {false, true})
                {
                    SCOPED_TRACE(testing::Message() << c.name << ", target " << target << ", pattern " << pattern
                                                    << ", threaded " << threaded);
                    LogCapture log;
                    Listener listener;
                    listener.outputPath = Path("out");
                    listener.compression = target;
                    ArchiveStorageConverter converter(&listener, threaded);
                    // A refusal may surface while feeding or only at the end, depending on the
                    // pattern and the thread, so the result is left to FinishConversion.
                    Feed(converter, listener, c.source, pattern);
                    const bool finished = converter.FinishConversion(nullptr);
                    if (c.refused)
                    {
                        EXPECT_FALSE(finished);
                        EXPECT_TRUE(log.Contains("Unable to read header from archive file"));
                        continue;
                    }
                    ASSERT_TRUE(finished);
                    ArchiveStorageReader* reader = QUELT_NEW(ArchiveStorageReader, kMemFile)();
                    ASSERT_EQ(0, reader->Open(QueltStr(listener.outputPath.c_str())));
                    ASSERT_TRUE(reader->IsDirectoryReady());
                    ASSERT_EQ(2u, reader->GetNodes().size());
                    for (const ArchiveNode& node : reader->GetNodes())
                    {
                        // Scoped to the loop body, so each node file is gone before the reader it
                        // refers to is released.
                        ArchiveNodeFile file(reader, &node);
                        // Asks for one byte more than the node has: the read must succeed and
                        // report just node.size. It also gives an empty node a real buffer to read
                        // into.
                        Bytes bytes(size_t(node.size) + 1);
                        // Not 0, so that an empty node passes only if the read sets the count
                        // itself.
                        uint64_t count = 1;
                        EXPECT_TRUE(file.ReadAt(0, bytes.size(), bytes.data(), &count)) << node.path.c_str();
                        EXPECT_EQ(node.size, count) << node.path.c_str();
                    }
                    // In each source that is kept, the empty node is the second one.
                    EXPECT_EQ(0u, reader->GetNodes()[1].size);
                    reader->Release();
                }
}

TEST_F(ArchiveStorageConverterTest, HeaderCallbackWithoutAnOutputFailsTheNextStep)
{
    const Bytes source = MakeSource(Path("source"), CompressibleBytes(1000, 1), false, kArchiveCompressionLZ4, 65536);
    Listener listener;
    listener.startOutput = false;
    ArchiveStorageConverter converter(&listener, false);
    // Inline and in one piece, so reading the header, calling back and the step that needs the
    // output all happen within this call and its result shows the failure.
    EXPECT_EQ(-1, converter.FeedData(source.data(), source.size()));
    // The callback did run, so the failure comes from the absent output and not from a header that
    // was never read.
    EXPECT_EQ(1, listener.headerCalls);
}

TEST_F(ArchiveStorageConverterTest, RefusedDirectoryStopsTheThreadAndLaterFeedsFail)
{
    const Bytes source = MakeSource(Path("source"), CompressibleBytes(300000, 1), false, kArchiveCompressionLZ4, 65536);
    Listener listener;
    listener.outputPath = Path("out");
    // The output is started as usual and only the later callback refuses, so the conversion is
    // stopped partway.
    listener.acceptDirectory = false;
    ArchiveStorageConverter converter(&listener, true);
    // The refusal happens on the converter's thread, perhaps after all pieces were accepted, so
    // either result is possible here.
    Feed(converter, listener, source, kFeedRandom);
    EXPECT_FALSE(converter.FinishConversion(nullptr));
    // The failure must stick: a single further byte is refused even after FinishConversion has
    // returned.
    EXPECT_EQ(-1, converter.FeedData(source.data(), 1));
}

TEST_F(ArchiveStorageConverterTest, BadInputNeverOpensAndFinishFails)
{
    // The streamed LZMA path of MakeSource, which ignores the chunk size given here.
    const Bytes good = MakeSource(Path("source"), CompressibleBytes(100000, 1), true, kArchiveCompressionLZMA, 65536);
    Bytes truncated(good.begin(), good.begin() + good.size() / 2);
    Bytes notAnArchive(5000, 'x');
    Bytes corrupt = good;
    // XOR with a constant other than 0 changes every byte of the second half but keeps the length,
    // so this case must fail on its contents, unlike the truncated one.
    for (size_t i = good.size() / 2; i < good.size(); ++i)
        corrupt[i] ^= 0x5a;
    struct
    {
        const char* name;
        const Bytes& bytes;
    } cases[] = {{"truncated", truncated}, {"not an archive", notAnArchive}, {"corrupt", corrupt}};
    for (const auto& c : cases)
        for (bool threaded : {false, true})
        {
            LogCapture log;
            Listener listener;
            listener.outputPath = Path("out");
            ArchiveStorageConverter converter(&listener, threaded);
            Feed(converter, listener, c.bytes, kFeedRandom);
            EXPECT_FALSE(converter.FinishConversion(nullptr)) << c.name << threaded;
        }
}

TEST_F(ArchiveStorageConverterTest, NeedsRecompressionFollowsTheTargetType)
{
    StorageBlockList lz4(kMemFile);
    // A mixed list on purpose: every block has to be acceptable for the target, and the stored
    // block must not force recompression for LZ4.
    lz4.push_back(StorageBlock{10, 5, kArchiveCompressionLZ4});
    lz4.push_back(StorageBlock{10, 10, kArchiveCompressionStored});
    StorageBlockList streamed(kMemFile);
    // The two constants are cast to int before they are combined, and the result is narrowed to
    // the 16 bits of the flags field.
    streamed.push_back(StorageBlock{10, 5, uint16_t(int(kArchiveCompressionLZMA) | int(kBlockFlagStreamed))});
    EXPECT_FALSE(ArchiveStorageConverter::NeedsRecompression(lz4, kArchiveCompressionLZ4));
    EXPECT_TRUE(ArchiveStorageConverter::NeedsRecompression(lz4, kArchiveCompressionStored));
    // The type matches the target and recompression is still needed, because the block is streamed
    // and the output is made of separate chunks.
    EXPECT_TRUE(ArchiveStorageConverter::NeedsRecompression(streamed, kArchiveCompressionLZMA));
}
} // namespace
