/*
 * Checks the archive header code on data built in memory: default field values, the offsets
 * computed from them, a written header read back, refused flags and versions, and the recognition
 * of signatures and file names. Where a test needs a file, MemoryAccessor wraps a byte vector as
 * an open one. A header is read in two steps that share the file position: ReadArchiveSignature
 * first, then ReadArchiveHeader, which goes on from the place where the signature ended.
 */
#include "Runtime/Storage/Archive/ArchiveStorageHeader.h"

#include "Runtime/Core/Allocator/MemoryMacros.h"
#include "Runtime/Storage/Archive/ArchiveBytesForTests.h"
#include "Runtime/Storage/FileSystem/FileAccessor.h"
#include "Runtime/Storage/FileSystem/FileEntryForStream.h"
#include "Runtime/Storage/Memory/MemoryFileData.h"
#include "Runtime/Storage/Memory/MemoryFileStream.h"

#include <gtest/gtest.h>

namespace
{
// An accessor over a copy of the bytes.
struct MemoryAccessor
{
    std::vector<uint8_t> bytes;
    FileAccessor file;
    explicit MemoryAccessor(const std::vector<uint8_t>& b, int mode = kFileModeRead) : bytes(b)
    {
        MemoryFileData* data = QUELT_NEW(ContiguousMemoryFileData, kMemFile)(kMemFile, nullptr, 0, true);
        data->Write(0, bytes.size(), bytes.data());
        MemoryFileStream* stream = QUELT_NEW(MemoryFileStream, kMemFile)(kMemFile, data, mode);
        // Drops the creator's reference; the stream made above goes on using the data.
        data->Release();
        FileSystemEntry entry;
        MakeFileEntryForFile(entry, kMemFile, stream, true);
        file.Open(entry, FileOpenMode(mode), 0);
    }
};

TEST(ArchiveStorageHeaderTest, WriterDefaultsAndOffsetRules)
{
    ArchiveStorageHeader header;
    EXPECT_STREQ("QueltFS", header.signature.c_str());
    EXPECT_EQ(6u, header.version);
    EXPECT_STREQ("5.x.x", header.engineVersion.c_str());
    EXPECT_STREQ("5.3.1p2", header.engineRevision.c_str());
    // 8 is "QueltFS" with its terminator, 5 and 7 are the two engine strings, and 26 is the rest:
    // the version (4), two terminators, the archive size (8) and three 32-bit fields (12). The sum
    // is 46.
    EXPECT_EQ(8u + 26 + 5 + 7, header.GetHeaderSize());
    header.compressedBlocksInfoSize = 100;
    header.size = 1000;
    uint64_t position = 0;
    ASSERT_TRUE(header.GetBlocksInfoPosition(position));
    EXPECT_EQ(46u, position);
    // Tables that follow the header push the data back by their stored size: 46 + 100 = 146.
    EXPECT_EQ(146u, header.GetDataOffset());
    EXPECT_EQ(146u, header.GetBytesNeededBeforeTables());
    header.flags = kArchiveFlagBlockTableAtEnd;
    ASSERT_TRUE(header.GetBlocksInfoPosition(position));
    // Tables at the end are located back from the archive size, 1000 - 100 = 900, so the data
    // follows the header directly and the whole archive is needed before the tables can be read.
    EXPECT_EQ(900u, position);
    EXPECT_EQ(46u, header.GetDataOffset());
    EXPECT_EQ(1000u, header.GetBytesNeededBeforeTables());
    header.size = 0;
    // With the tables at the end and a size of 0 there is nothing to count back from, so no
    // position is given.
    EXPECT_FALSE(header.GetBlocksInfoPosition(position));
    EXPECT_EQ(0u, header.GetBytesNeededBeforeTables());
    header.flags = kArchiveFlagLegacyWebSignature;
    // The longer signature takes 9 bytes with its terminator, and one more byte follows the last
    // header field.
    EXPECT_EQ(10u + 26 + 5 + 7, header.GetHeaderSize());
}

TEST(ArchiveStorageHeaderTest, WrittenHeaderReadsBackAndIsItsSize)
{
    for (uint32_t flags : {0u, 0x1C2u})
    {
        ArchiveStorageHeader header;
        header.size = 12345;
        header.compressedBlocksInfoSize = 10;
        header.uncompressedBlocksInfoSize = 20;
        header.flags = flags;
        MemoryAccessor out({}, kFileModeReadWrite);
        ASSERT_TRUE(WriteArchiveHeader(out.file, header));
        // The size is computed without writing anything, so it has to match the number of bytes
        // the writer really produced.
        EXPECT_EQ(header.GetHeaderSize(), out.file.GetPosition());
        std::vector<uint8_t> bytes(size_t(out.file.Size()));
        uint64_t count = 0;
        out.file.ReadAt(0, bytes.size(), bytes.data(), &count);
        MemoryAccessor in(bytes);
        QueltStr signature;
        ASSERT_EQ(0, ReadArchiveSignature(in.file, signature));
        ArchiveStorageHeader read;
        ASSERT_EQ(0, ReadArchiveHeader(in.file, signature, read));
        EXPECT_EQ(header.size, read.size);
        EXPECT_EQ(flags, read.flags);
        EXPECT_EQ(header.GetHeaderSize(), read.GetHeaderSize());
    }
}

struct FlagCase
{
    uint32_t flags;
    uint32_t version;
    int result;
};

TEST(ArchiveStorageHeaderTest, HeaderChecks)
{
    // The low nine flag bits are accepted together, and the tenth and the top bit are refused.
    // Version 5 passes and version 7 does not.
    const FlagCase cases[] = {
        {0x1FF, 6, 0}, {0x200, 6, -1}, {0x80000000u, 6, -1}, {0, 7, -1}, {0, 5, 0},
    };
    for (const FlagCase& c : cases)
    {
        ArchiveBytes b;
        b.String("QueltFS").U32(c.version).String("a").String("b").U64(0).U32(1).U32(1).U32(c.flags);
        MemoryAccessor in(b.Bytes());
        QueltStr signature;
        ASSERT_EQ(0, ReadArchiveSignature(in.file, signature));
        ArchiveStorageHeader header;
        EXPECT_EQ(c.result, ReadArchiveHeader(in.file, signature, header)) << c.flags << " " << c.version;
    }
}

TEST(ArchiveStorageHeaderTest, WebSignatureWithVersionSixIsTheCurrentLayout)
{
    ArchiveBytes b;
    b.String("QueltWeb").U32(6).String("5.x.x").String("5.3.1p2").U64(0).U32(3).U32(3).U32(0x100).U8(0);
    MemoryAccessor in(b.Bytes());
    QueltStr signature;
    ASSERT_EQ(0, ReadArchiveSignature(in.file, signature));
    EXPECT_STREQ("QueltFS", signature.c_str());
    // The version has to be looked at to tell the layouts apart, yet the position must end just
    // after the 9 signature bytes, because ReadArchiveHeader reads the version itself.
    EXPECT_EQ(9u, in.file.GetPosition());
    ArchiveStorageHeader header;
    ASSERT_EQ(0, ReadArchiveHeader(in.file, signature, header));
    uint64_t position = 0;
    // The fields end at 9 + 4 + 6 + 8 + 8 + 12 = 47, and the extra byte puts the tables at 48.
    ASSERT_TRUE(header.GetBlocksInfoPosition(position));
    EXPECT_EQ(in.file.GetPosition() + 1, position); // one byte after the last field

    ArchiveBytes legacy;
    // The same signature with version 3 keeps its own name, so the version alone decides which
    // layout is reported.
    legacy.String("QueltWeb").U32(3);
    MemoryAccessor legacyIn(legacy.Bytes());
    ASSERT_EQ(0, ReadArchiveSignature(legacyIn.file, signature));
    EXPECT_STREQ("QueltWeb", signature.c_str());
}

// A signature must be followed by a terminator or by the end of the data; a longer word or a mere
// prefix does not match.
TEST(ArchiveStorageHeaderTest, IsArchiveStreamComparesTheWholeSignature)
{
    const struct
    {
        std::vector<uint8_t> bytes;
        bool expected;
    } cases[] = {
        {{'Q', 'u', 'e', 'l', 't', 'F', 'S', 0, 1}, true},
        {{'Q', 'u', 'e', 'l', 't', 'R', 'a', 'w', 0}, true},
        {{'Q', 'u', 'e', 'l', 't', 'W', 'e', 'b'}, true}, // ends with the data
        {{'Q', 'u', 'e', 'l', 't', 'F', 'S', 'X', 0}, false},
        {{'Q', 'u', 'e', 'l', 't', 0}, false},
        {{}, false},
    };
    for (const auto& c : cases)
    {
        MemoryAccessor in(c.bytes);
        EXPECT_EQ(c.expected, IsArchiveStream(in.file));
    }
}

TEST(ArchiveStorageHeaderTest, LegacySerializedFileNames)
{
    // A name without an extension counts as serialized. A dot in a directory name is no extension,
    // a trailing dot leaves an empty one, and letter case matters.
    const struct
    {
        const char* path;
        bool serialized;
    } cases[] = {
        {"CAB-1234", true},
        {"level0.assets", true},
        {"a/b.sharedAssets", true},
        {"a/b.sharedassets", false},
        {"a/b.resS", false},
        {"dir.x/name", true},
        {"name.", true},
        {"x.ASSETS", false},
    };
    for (const auto& c : cases)
        EXPECT_EQ(c.serialized, IsLegacySerializedFileName(c.path)) << c.path;
}
} // namespace
