/*
 * Exercises the output cache's writer, header check and loader on real files in a temporary folder
 * that is made and removed for each fixture test. WriteSample produces one small good file; the
 * tests read it back, patch its bytes at header offsets, or put a pipe, a folder or a link in its
 * place. The header check and the full load are asserted separately, since a file can pass the
 * first and still be refused by the second. A successful load hands its pixels to the caller, so
 * each test that loads one frees them with the Substance label.
 */
#include "Runtime/ProceduralMaterials/ProceduralCacheFile.h"

#include "Runtime/Core/Allocator/MemoryMacros.h"
#include "Runtime/Textures/TextureFormat.h"
#include "Tests/Support/LogCapture.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <sys/stat.h>
#include <unistd.h>

namespace ProceduralCacheFileTesting
{
namespace fs = std::filesystem;

class ProceduralCacheFileTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        // mkdtemp writes the folder's real name over the X's, so the pattern has to be a writable
        // array and not a pointer to a literal.
        char pattern[] = "/tmp/proceduralcache.XXXXXX";
        ASSERT_NE(mkdtemp(pattern), nullptr);
        m_Folder = pattern;
    }
    void TearDown() override
    {
        // The overload with an error code does not throw, so a folder that is already gone cannot
        // end the test run from here.
        std::error_code error;
        fs::remove_all(m_Folder, error);
    }
    std::string Path(const char* name) const { return (m_Folder / name).string(); }
    static std::vector<uint8_t> Bytes(const std::string& path)
    {
        std::ifstream in(path, std::ios::binary);
        return std::vector<uint8_t>((std::istreambuf_iterator<char>(in)), {});
    }
    static void Put(const std::string& path, const std::vector<uint8_t>& bytes)
    {
        std::ofstream out(path, std::ios::binary | std::ios::trunc);
        out.write(reinterpret_cast<const char*>(bytes.data()), std::streamsize(bytes.size()));
    }
    // An 8 x 4 RGBA32 chain (0 mips: the full chain of 4 levels).
    std::string WriteSample(std::vector<uint8_t>& pixels)
    {
        pixels.resize(size_t(ProceduralCacheChainSize(8, 4, 0, kTexFormatRGBA32)));
        // The bytes climb unevenly (0, 1, 3, 5, 6, 8 and so on, wrapping at 256), so a shifted or
        // swapped part of the chain would not compare equal.
        for (size_t i = 0; i < pixels.size(); ++i)
            pixels[i] = uint8_t(i * 5 / 3);
        OutputTextureBuffer buffer;
        buffer.pixels = pixels.data();
        buffer.size = pixels.size();
        buffer.width = 8;
        buffer.height = 4;
        // Two different non-zero values, so that a header field that was dropped or swapped with
        // its neighbour would show after loading.
        buffer.pixelFormat = 3;
        buffer.channelOrder = 2;
        buffer.mipCount = 0;
        const std::string path = Path("100.cache");
        EXPECT_TRUE(WriteProceduralCacheFile(path.c_str(), buffer, kTexFormatRGBA32));
        return path;
    }
    fs::path m_Folder;
};

TEST_F(ProceduralCacheFileTest, AFileRoundTripsItsHeaderAndChain)
{
    std::vector<uint8_t> pixels;
    const std::string path = WriteSample(pixels);
    // The levels are 8 x 4, 4 x 2, 2 x 1 and 1 x 1, which makes 43 pixels of 4 bytes, 172 bytes in
    // all.
    EXPECT_EQ(pixels.size(), size_t((32 + 8 + 2 + 1) * 4));
    const std::vector<uint8_t> bytes = Bytes(path);
    ASSERT_GE(bytes.size(), 20u);
    // The magic is stored with its low byte first.
    EXPECT_EQ((std::vector<uint8_t>(bytes.begin(), bytes.begin() + 4)), (std::vector<uint8_t>{0x01, 0x0D, 0x00, 0xF0}));
    uint32_t packed, unpacked;
    // The packed size lies at offset 12 and the unpacked size at offset 16, the last two fields of
    // the 20-byte header.
    std::memcpy(&packed, &bytes[12], 4);
    std::memcpy(&unpacked, &bytes[16], 4);
    EXPECT_EQ(bytes.size(), packed + 20u);
    EXPECT_EQ(unpacked, pixels.size());
    EXPECT_TRUE(CheckProceduralCacheFile(path.c_str()));
    OutputTextureBuffer loaded;
    ASSERT_TRUE(LoadProceduralCacheFile(path.c_str(), kTexFormatRGBA32, loaded));
    EXPECT_EQ(loaded.width, 8);
    EXPECT_EQ(loaded.height, 4);
    EXPECT_EQ(loaded.pixelFormat, 3);
    EXPECT_EQ(loaded.channelOrder, 2);
    // The mip count comes back as the 0 that was given, not as the 4 levels it stands for.
    EXPECT_EQ(loaded.mipCount, 0);
    ASSERT_EQ(loaded.size, pixels.size());
    EXPECT_EQ(std::memcmp(loaded.pixels, pixels.data(), pixels.size()), 0);
    QUELT_FREE(kMemSubstance, loaded.pixels);
}

// The block is unpacked in place at the end of the pixels' allocation:
// a block larger than its pixels (noise) and a tiny one (a flat fill) both
// come back exactly.
TEST_F(ProceduralCacheFileTest, NoiseAndFlatChainsRoundTripExactly)
{
    const size_t size = size_t(ProceduralCacheChainSize(64, 64, 0, kTexFormatRGBA32));
    std::vector<uint8_t> noise(size), flat(size, 0x7F);
    uint32_t seed = 99;
    for (uint8_t& byte : noise)
    {
        // A fixed seed gives the same noise on every run. The top byte is used because the low
        // bits of such a generator repeat after short periods.
        seed = seed * 1664525u + 1013904223u;
        byte = uint8_t(seed >> 24);
    }
    const struct
    {
        const char* what;
        const std::vector<uint8_t>& pixels;
        bool packedLarger;
    } cases[] = {{"noise", noise, true}, {"flat", flat, false}};
    for (const auto& c : cases)
    {
        OutputTextureBuffer buffer;
        buffer.pixels = const_cast<uint8_t*>(c.pixels.data());
        buffer.size = c.pixels.size();
        buffer.width = buffer.height = 64;
        const std::string path = Path("7.cache");
        ASSERT_TRUE(WriteProceduralCacheFile(path.c_str(), buffer, kTexFormatRGBA32)) << c.what;
        uint32_t packed;
        std::memcpy(&packed, &Bytes(path)[12], 4);
        // LZ4 cannot shrink noise and still adds its length bytes, so the packed size ends up
        // above the chain's 21844 bytes, while the flat fill packs far below it.
        EXPECT_EQ(packed > size, c.packedLarger) << c.what;
        OutputTextureBuffer loaded;
        ASSERT_TRUE(LoadProceduralCacheFile(path.c_str(), kTexFormatRGBA32, loaded)) << c.what;
        ASSERT_EQ(loaded.size, size) << c.what;
        EXPECT_EQ(std::memcmp(loaded.pixels, c.pixels.data(), size), 0) << c.what;
        QUELT_FREE(kMemSubstance, loaded.pixels);
    }
}

TEST_F(ProceduralCacheFileTest, DamagedFilesCountAsAbsent)
{
    std::vector<uint8_t> pixels;
    const std::vector<uint8_t> good = Bytes(WriteSample(pixels));
    // Patches one 32-bit header field in a copy of the good file, so each case differs from a
    // loadable file in that field alone.
    auto withU32 = [&](size_t offset, uint32_t value)
    {
        std::vector<uint8_t> bytes = good;
        std::memcpy(&bytes[offset], &value, 4);
        return bytes;
    };
    std::vector<uint8_t> longer = good;
    longer.push_back(0);
    std::vector<uint8_t> otherSize = good;
    otherSize[4] = 16; // width 16: its chain is not U
    // The header check looks at the magic and the length only. The cases with a wrong unpacked
    // size or width therefore pass it, and it is the load that has to refuse them.
    const struct
    {
        const char* what;
        std::vector<uint8_t> bytes;
        bool passesCheck;
    } cases[] = {
        {"bad magic", withU32(0, 0xF0000D02), false},
        {"length P + 21", longer, false},
        {"truncated", std::vector<uint8_t>(good.begin(), good.end() - 1), false},
        {"header only", std::vector<uint8_t>(good.begin(), good.begin() + 20), false},
        {"wrong U", withU32(16, uint32_t(pixels.size() - 4)), true},
        {"U of the wrong chain", otherSize, true},
        {"forged huge U", withU32(16, 2147483646u), true},
        {"U of zero", withU32(16, 0), true},
        {"empty", {}, false},
    };
    for (const auto& c : cases)
    {
        const std::string path = Path("bad.cache");
        Put(path, c.bytes);
        EXPECT_EQ(CheckProceduralCacheFile(path.c_str()), c.passesCheck) << c.what;
        OutputTextureBuffer loaded;
        EXPECT_FALSE(LoadProceduralCacheFile(path.c_str(), kTexFormatRGBA32, loaded)) << c.what;
        // A refused load leaves no allocation behind, so there is nothing to free in this loop.
        EXPECT_EQ(loaded.pixels, nullptr) << c.what;
    }
    // A file in the other texture format is one of another chain size.
    OutputTextureBuffer loaded;
    // The sample is still in the folder. Its 172 bytes cannot be a DXT5 chain of 8 x 4, which is
    // built from 16-byte blocks and takes 80.
    EXPECT_FALSE(LoadProceduralCacheFile(Path("100.cache").c_str(), kTexFormatDXT5, loaded));
}

TEST_F(ProceduralCacheFileTest, OnlyRegularFilesAreRead)
{
    std::vector<uint8_t> pixels;
    const std::string path = WriteSample(pixels);
    const std::string fifo = Path("fifo.cache");
    // Opening a pipe that has no writer normally blocks, so the check and the load must also
    // return without waiting; a hang here is a failure as well.
    ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0);
    OutputTextureBuffer loaded;
    EXPECT_FALSE(CheckProceduralCacheFile(fifo.c_str()));
    EXPECT_FALSE(LoadProceduralCacheFile(fifo.c_str(), kTexFormatRGBA32, loaded));
    EXPECT_FALSE(CheckProceduralCacheFile(m_Folder.c_str()));
    EXPECT_FALSE(CheckProceduralCacheFile(Path("missing.cache").c_str()));
    // A link to a good file reads it; writing never follows a link.
    const std::string link = Path("link.cache");
    ASSERT_EQ(symlink(path.c_str(), link.c_str()), 0);
    EXPECT_TRUE(CheckProceduralCacheFile(link.c_str()));
    OutputTextureBuffer buffer;
    buffer.pixels = pixels.data();
    buffer.size = pixels.size();
    buffer.width = 8;
    buffer.height = 4;
    LogCapture log;
    // The refused write must also leave the link's target as it was, which the last check of this
    // test confirms.
    EXPECT_FALSE(WriteProceduralCacheFile(link.c_str(), buffer, kTexFormatRGBA32));
    EXPECT_TRUE(log.Contains("Error while writing compressed cache data"));
    EXPECT_TRUE(CheckProceduralCacheFile(path.c_str()));
}

TEST(ProceduralCacheNames, FolderAndFileNamesAreUnsignedDecimals)
{
    Hash128 counting;
    // The bytes 1 to 16 show that the numbers are joined with neither separators nor leading
    // zeros.
    for (int i = 0; i < 16; ++i)
        counting.bytes[i] = uint8_t(i + 1);
    EXPECT_EQ(ProceduralCacheFolderName(counting), "12345678910111213141516");
    Hash128 full;
    std::memset(full.bytes, 255, 16);
    std::string expected;
    for (int i = 0; i < 16; ++i)
        expected += "255";
    EXPECT_EQ(std::string(ProceduralCacheFolderName(full).c_str()), expected);
    // The first value above the signed 32-bit range, which would come out negative if the UID were
    // printed as an int.
    EXPECT_EQ(ProceduralCacheFileName(2147483648u), "2147483648.cache");
    EXPECT_EQ(ProceduralCacheFileName(4294967295u), "4294967295.cache");
    EXPECT_EQ(ProceduralCacheChainSize(1, 1, 0, kTexFormatRGBA32), 4u);
    // A 4 x 4 texture has three levels (4, 2 and 1), so a chain of five is not one and its size is
    // 0.
    EXPECT_EQ(ProceduralCacheChainSize(4, 4, 5, kTexFormatRGBA32), 0u);
}
} // namespace ProceduralCacheFileTesting
