/*
 * The tests build DXBC containers in memory, or assemble real programs into them, and hold the
 * container functions to an independent answer. Chunk makes the raw chunk bytes, AsChunk lends
 * them to the builder, and OracleChecksum computes the expected checksum without calling any code
 * under test. GetWord and PutWord likewise read and forge fields by byte position, so a mistake in
 * the container code's own word access cannot hide itself. One test also runs the external
 * vkd3d-compiler and spirv-val programs, so it needs both on the path and a writable /tmp.
 */
#include "Runtime/GfxDevice/DXBCContainer.h"

#include "Tools/DxbcAssembler/DxbcAssembler.h"
#include "Tools/DxbcAssembler/DxbcPrograms.h"

#include <gtest/gtest.h>

// The oracle is OpenSSL's MD5 block function, which OpenSSL 3 keeps only as
// a deprecated call: allowed in this file alone (pushed and popped, so
// that a unity batch keeps the warning for the files around it).
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wdeprecated-declarations"
#include <openssl/md5.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <string>
#include <unistd.h>
#include <vector>

namespace
{
void PutWord(uint8_t* p, uint32_t value)
{
    for (int i = 0; i < 4; ++i)
        p[i] = uint8_t(value >> (8 * i));
}

uint32_t GetWord(const uint8_t* p)
{
    return uint32_t(p[0]) | uint32_t(p[1]) << 8 | uint32_t(p[2]) << 16 | uint32_t(p[3]) << 24;
}

// The checksum written out from its definition over OpenSSL's compression
// function: every full block, then the last block or two laid out by hand.
std::vector<uint8_t> OracleChecksum(const uint8_t* data, size_t size)
{
    // MD5_Init supplies the four starting state words and MD5_Transform runs the rounds on exactly
    // one 64-byte block. MD5_Final is left out because it would append MD5's standard padding,
    // which differs from DXBC's last block.
    MD5_CTX md5;
    MD5_Init(&md5);
    size_t at = 0;
    // `at` never passes `size`, so the unsigned subtraction cannot wrap. Exact multiples of 64
    // leave zero bytes over and still get a padded block below.
    for (; size - at >= 64; at += 64)
        MD5_Transform(&md5, data + at);
    const size_t left = size - at;
    const uint32_t bits = uint32_t(size * 8);
    uint8_t block[64] = {};
    // The short shape needs 4 bytes of bit count, the data, one 0x80 byte and 4 closing bytes in
    // 64. With 55 bytes left, the data ends at 59, 0x80 sits at 59 and the closing word starts at
    // 60: a full block. One byte more and 0x80 would be overwritten by the closing word.
    if (left < 56)
    {
        PutWord(block, bits);
        std::memcpy(block + 4, data + at, left);
        block[4 + left] = 0x80;
    }
    else
    {
        // With 56 to 63 bytes left, the data and 0x80 fill a block without any count, and the
        // count opens a second block. The block must be cleared in between, or old data would stay
        // in the 56 bytes that have to be zero.
        std::memcpy(block, data + at, left);
        block[left] = 0x80;
        MD5_Transform(&md5, block);
        std::memset(block, 0, sizeof(block));
        PutWord(block, bits);
    }
    // Both shapes end in this word. For 55 bytes the bit count is 440, so it is 440 / 4 = 110, and
    // 110 | 1 = 111.
    PutWord(block + 60, (bits >> 2) | 1);
    MD5_Transform(&md5, block);
    std::vector<uint8_t> out(16);
    PutWord(out.data(), md5.A);
    PutWord(out.data() + 4, md5.B);
    PutWord(out.data() + 8, md5.C);
    PutWord(out.data() + 12, md5.D);
    return out;
}

std::vector<uint8_t> Chunk(uint32_t tag, size_t dataSize, uint8_t seed)
{
    // The size word counts the data alone, without the 8 header bytes. The step of 37 is odd, so
    // the data bytes repeat only after 256 of them and a shifted or swapped copy shows up in a
    // comparison.
    std::vector<uint8_t> chunk(8 + dataSize);
    PutWord(chunk.data(), tag);
    PutWord(chunk.data() + 4, uint32_t(dataSize));
    for (size_t i = 0; i < dataSize; ++i)
        chunk[8 + i] = uint8_t(seed + i * 37);
    return chunk;
}

// The result borrows the vector's memory: the vector must outlive it and must not be resized while
// it is in use.
const DXBCChunkHeader* AsChunk(const std::vector<uint8_t>& bytes)
{
    return reinterpret_cast<const DXBCChunkHeader*>(bytes.data());
}

TEST(DXBCContainerTest, ChecksumEqualsTheMD5BlockOracleOnBothShapesOfTheLastBlock)
{
    std::vector<uint8_t> data(300);
    for (size_t i = 0; i < data.size(); ++i)
        data[i] = uint8_t(i * 131 + 7);
    // 55 and 56 lie on either side of the switch between the two shapes, and 119 and 120 do the
    // same after one full block (119 - 64 = 55). 0, 64 and 128 leave no data for the last block,
    // and 300 runs four full blocks with 44 bytes left.
    for (size_t size : {0, 1, 55, 56, 57, 63, 64, 65, 119, 120, 128, 300})
    {
        uint8_t checksum[16];
        ComputeDXBCChecksum(data.data(), size, checksum);
        EXPECT_EQ(std::vector<uint8_t>(checksum, checksum + 16), OracleChecksum(data.data(), size)) << size;
    }
}

// A container of one chunk is 44 bytes plus the chunk's data; its checksummed
// part is 24 bytes plus the data.
TEST(DXBCContainerTest, BuiltContainersCarryTheOracleChecksumAtChecksummedSizes55And56And64)
{
    for (size_t checksummed : {55, 56, 64})
    {
        SCOPED_TRACE(checksummed);
        // Subtracting 24 turns the wanted checksummed size into a data size: 55 gives 31 data
        // bytes and a container of 44 + 31 = 75 bytes, which is 55 + 20.
        const std::vector<uint8_t> chunk = Chunk(DXBCTag('S', 'H', 'E', 'X'), checksummed - 24, 3);
        const DXBCChunkHeader* chunks[] = {AsChunk(chunk)};
        dynamic_array<uint8_t> container;
        BuildDXBCContainerInArray(chunks, 1, container);
        ASSERT_EQ(container.size(), checksummed + 20);
        EXPECT_EQ(std::vector<uint8_t>(container.data() + 4, container.data() + 20),
                  OracleChecksum(container.data() + 20, checksummed));
        EXPECT_TRUE(DXBCChecksumMatches(container.data(), container.size()));
    }
}

TEST(DXBCContainerTest, BuildLaysOutHeaderOffsetsAndChunksInOrder)
{
    const std::vector<uint8_t> a = Chunk(DXBCTag('I', 'S', 'G', 'N'), 12, 1);
    const std::vector<uint8_t> b = Chunk(DXBCTag('O', 'S', 'G', 'N'), 5, 9);
    {
        const DXBCChunkHeader* one[] = {AsChunk(a)};
        dynamic_array<uint8_t> container;
        BuildDXBCContainerInArray(one, 1, container);
        // 32 for the header, 4 for one offset, 8 for the chunk header and 12 for its data make 56.
        // The chunk therefore starts at 36, and 56 - 20 = 36 bytes are checksummed.
        ASSERT_EQ(container.size(), 56u);
        EXPECT_EQ(GetWord(container.data()), kDXBCMagic);
        EXPECT_EQ(GetWord(container.data() + 20), 1u);
        EXPECT_EQ(GetWord(container.data() + 24), 56u);
        EXPECT_EQ(GetWord(container.data() + 28), 1u);
        EXPECT_EQ(GetWord(container.data() + 32), 36u);
        EXPECT_EQ(std::memcmp(container.data() + 36, a.data(), a.size()), 0);
        EXPECT_EQ(std::vector<uint8_t>(container.data() + 4, container.data() + 20),
                  OracleChecksum(container.data() + 20, 36));
    }
    const DXBCChunkHeader* two[] = {AsChunk(a), AsChunk(b)};
    dynamic_array<uint8_t> container;
    BuildDXBCContainerInArray(two, 2, container);
    // 24 and 17 are each chunk's offset, header and data: 4 + 8 + 12 and 4 + 8 + 5. The first
    // chunk lies behind two offsets at 40 and the second at 40 + 20 = 60. The odd 5-byte data
    // shows that no padding is added.
    ASSERT_EQ(container.size(), 32u + 24 + 17);
    EXPECT_EQ(GetWord(container.data() + 32), 40u);
    EXPECT_EQ(GetWord(container.data() + 36), 60u);
    const DXBCChunkHeader* found = FindDXBCChunk(container.data(), container.size(), DXBCTag('O', 'S', 'G', 'N'));
    ASSERT_NE(found, nullptr);
    EXPECT_EQ(reinterpret_cast<const uint8_t*>(found), container.data() + 60);
    EXPECT_EQ(DXBCChunkSize(found), 5u);
    EXPECT_EQ(FindDXBCChunk(container.data(), container.size(), DXBCTag('S', 'H', 'E', 'X')), nullptr);
    // A destination of another size is refused untouched.
    std::vector<uint8_t> small(container.size() - 1, 0xCD);
    EXPECT_FALSE(BuildDXBCContainer(two, 2, small.data(), small.size()));
    EXPECT_EQ(small[0], 0xCD);
}

// The builder's programs: their stored checksums are ours, and containers
// rebuilt from their chunks are taken by vkd3d's compiler to SPIR-V that
// spirv-val accepts.
TEST(DXBCContainerTest, BuilderContainersAgreeAndRebuiltOnesPassVkd3dCompilerAndSpirvVal)
{
    // mkdtemp writes the chosen name over the X's, so this has to be a writable array and not a
    // pointer to a literal.
    char pattern[] = "/tmp/dxbcXXXXXX";
    ASSERT_NE(mkdtemp(pattern), nullptr);
    const std::string folder = pattern;
    const struct
    {
        const char* name;
        std::string source;
    } programs[] = {
        {"vertex", kDxbcVertexColorVertexProgram},   {"pixel", kDxbcVertexColorPixelProgram},
        {"lit vertex", kDxbcLitVertexProgram},       {"lit base pixel", kDxbcLitBasePixelProgram},
        {"compute", kDxbcScaleOffsetComputeProgram}, {"skinning", DxbcSkinningProgram(131, 4)},
    };
    for (const auto& program : programs)
    {
        SCOPED_TRACE(program.name);
        std::vector<uint8_t> bytes;
        std::string error;
        ASSERT_TRUE(AssembleDxbc(program.name, program.source, &bytes, &error)) << error;
        EXPECT_EQ(DXBCContainerError(bytes.data(), bytes.size()), nullptr);
        EXPECT_TRUE(DXBCChecksumMatches(bytes.data(), bytes.size()));
        std::vector<const DXBCChunkHeader*> chunks;
        // The count is read from byte 28 and the offsets from byte 32 on. The collected pointers
        // lead into `bytes`, which must stay unchanged until the rebuild has copied the chunks.
        for (size_t i = 0; i < GetWord(bytes.data() + 28); ++i)
            chunks.push_back(
                reinterpret_cast<const DXBCChunkHeader*>(bytes.data() + GetWord(bytes.data() + 32 + 4 * i)));
        ASSERT_FALSE(chunks.empty());
        // The search returns the first match in table order, so finding the last chunk itself also
        // shows that no earlier chunk shares its tag.
        EXPECT_EQ(FindDXBCChunk(bytes.data(), bytes.size(), DXBCChunkTag(chunks.back())), chunks.back());
        dynamic_array<uint8_t> rebuilt;
        BuildDXBCContainerInArray(chunks.data(), chunks.size(), rebuilt);
        EXPECT_TRUE(DXBCChecksumMatches(rebuilt.data(), rebuilt.size()));
        const std::string dxbc = folder + "/program.dxbc";
        const std::string spirv = folder + "/program.spv";
        // The temporary stream is destroyed at the end of this statement, which flushes and closes
        // the file before the compiler opens it.
        std::ofstream(dxbc, std::ios::binary).write(reinterpret_cast<const char*>(rebuilt.data()), rebuilt.size());
        const std::string compile = "vkd3d-compiler -x dxbc-tpf -b spirv-binary -o '" + spirv + "' '" + dxbc + "'";
        EXPECT_EQ(std::system(compile.c_str()), 0) << compile;
        const std::string validate = "spirv-val '" + spirv + "'";
        EXPECT_EQ(std::system(validate.c_str()), 0) << validate;
        // Removing both files keeps a failed compile from being validated against the previous
        // program's output, and rmdir below only removes an empty folder.
        std::remove(dxbc.c_str());
        std::remove(spirv.c_str());
    }
    rmdir(folder.c_str());
}

TEST(DXBCContainerTest, TruncatedAndForgedContainersAreRefusedWithTheirReason)
{
    const std::vector<uint8_t> a = Chunk(DXBCTag('I', 'S', 'G', 'N'), 12, 1);
    const std::vector<uint8_t> b = Chunk(DXBCTag('S', 'H', 'E', 'X'), 20, 5);
    const DXBCChunkHeader* two[] = {AsChunk(a), AsChunk(b)};
    dynamic_array<uint8_t> built;
    BuildDXBCContainerInArray(two, 2, built);
    const std::vector<uint8_t> good(built.begin(), built.end());
    // The forged positions below rest on this layout: offsets at 32 and 36, the first chunk at 40
    // with its size at 44, the second at 60 with its size at 64 and its data from 68 to 88.
    ASSERT_EQ(good.size(), 88u);
    const struct
    {
        const char* what;
        size_t at; // word to overwrite; SIZE_MAX: none
        uint32_t value;
        size_t keep; // bytes handed over
        const char* error;
    } cases[] = {
        {"empty", SIZE_MAX, 0, 0, "shorter than a DXBC header"},
        {"header cut", SIZE_MAX, 0, 31, "shorter than a DXBC header"},
        {"body cut", SIZE_MAX, 0, 87, "DXBC total size outside the data"},
        {"magic", 0, DXBCTag('D', 'X', 'B', 'D'), 88, "no DXBC magic"},
        {"version", 20, 2, 88, "DXBC version word is not 1"},
        {"total below the header", 24, 31, 88, "DXBC total size outside the data"},
        {"total past the data", 24, 89, 88, "DXBC total size outside the data"},
        {"count past the container", 28, 0x40000000, 88, "DXBC chunk offsets past the container"},
        {"count cut by total", 24, 39, 88, "DXBC chunk offsets past the container"},
        {"offset into the table", 32, 36, 88, "DXBC chunk offset outside the container"},
        {"offset past the end", 36, 84, 88, "DXBC chunk offset outside the container"},
        {"offset wrapping", 36, 0xFFFFFFFC, 88, "DXBC chunk offset outside the container"},
        {"chunk size one past", 64, 21, 88, "DXBC chunk size past the container"},
        {"chunk size huge", 44, 0xFFFFFFF8, 88, "DXBC chunk size past the container"},
        {"total shrunk under a chunk", 24, 87, 88, "DXBC chunk size past the container"},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.what);
        std::vector<uint8_t> bytes = good;
        if (c.at != SIZE_MAX)
            PutWord(bytes.data() + c.at, c.value);
        const char* error = DXBCContainerError(c.keep ? bytes.data() : nullptr, c.keep);
        ASSERT_NE(error, nullptr);
        EXPECT_STREQ(error, c.error);
        // In most cases the ISGN chunk is itself intact, so null here shows that one bad field
        // anywhere refuses the whole container.
        EXPECT_EQ(FindDXBCChunk(bytes.data(), c.keep, DXBCTag('I', 'S', 'G', 'N')), nullptr);
        EXPECT_FALSE(DXBCChecksumMatches(bytes.data(), c.keep));
    }
    // Forged: any byte changed after the checksum, or the checksum itself.
    EXPECT_TRUE(DXBCChecksumMatches(good.data(), good.size()));
    // 4 and 19 are the first and last bytes of the stored checksum, 32 is the first byte of the
    // offset table and 87 the last byte of the container. Flipping a bit with XOR changes the byte
    // whatever it held.
    for (size_t at : {4, 19, 20 + 12, 87})
    {
        std::vector<uint8_t> bytes = good;
        bytes[at] ^= 0x10;
        EXPECT_FALSE(DXBCChecksumMatches(bytes.data(), bytes.size())) << at;
    }
}
} // namespace

#pragma GCC diagnostic pop
