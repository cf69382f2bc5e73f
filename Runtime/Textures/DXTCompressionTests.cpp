/*
 * Checks the DXT decoder against fixed pixel values, and the encoder against stb_dxt run directly
 * on the source blocks it should have been given. The helpers build block bytes, decode one block
 * over filler pixels and rebuild an edge block without using the encoder. A round trip then bounds
 * the loss, and the last tests cover the device caps and the console warning. The caps test
 * changes shared state and has to put it back.
 */
#include "Runtime/Textures/DXTCompression.h"

#include "Runtime/GfxDevice/GraphicsCaps.h"

#include <gtest/gtest.h>
#include <stb/stb_dxt.h>

#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

namespace
{
using Block = std::vector<uint8_t>;

// A colour block: end points and one index byte per row.
Block ColorBlock(uint16_t c0, uint16_t c1, uint8_t rowIndices)
{
    return {uint8_t(c0), uint8_t(c0 >> 8), uint8_t(c1), uint8_t(c1 >> 8),
            rowIndices,  rowIndices,       rowIndices,  rowIndices};
}

std::vector<uint32_t> DecodeBlock(TextureFormat format, const Block& block)
{
    // The filler makes a pixel that the decoder skips show up as a wrong value.
    std::vector<uint32_t> pixels(16, 0xDEADBEEF);
    EXPECT_TRUE(DecompressTextureData(format, 4, 4, block.data(), 4, pixels.data()));
    return pixels;
}

uint32_t Rgba(uint32_t r, uint32_t g, uint32_t b, uint32_t a)
{
    return r | (g << 8) | (b << 16) | (a << 24);
}

// Indices 0, 1, 2, 3 along every row.
constexpr uint8_t kRampIndices = 0xE4;

// The 4x4 source block that the encoder must be given for the block at
// (bx, by): edge columns and rows repeated as the encoder's rules say.
std::vector<uint8_t> ExpectedSourceBlock(const std::vector<uint8_t>& image, int width, int height, int bx, int by)
{
    // This repeats the encoder's column table, so both must change together. Three columns left
    // give 0, 1, 2, 1: the fourth column repeats column 1, while a missing fourth row repeats row
    // 0.
    static const int edgeColumns[5][4] = {{0}, {0, 0, 0, 0}, {0, 1, 0, 1}, {0, 1, 2, 1}, {0, 1, 2, 3}};
    const int columns = std::min(4, width - bx * 4);
    const int rows = std::min(4, height - by * 4);
    std::vector<uint8_t> block(64);
    for (int y = 0; y < 4; ++y)
    {
        // Row i past the edge repeats block row i - rows, itself maybe a copy.
        const int sy = y % rows;
        for (int x = 0; x < 4; ++x)
            std::memcpy(&block[y * 16 + x * 4], &image[((by * 4 + sy) * width + bx * 4 + edgeColumns[columns][x]) * 4],
                        4);
    }
    return block;
}
} // namespace

TEST(DXTDecoding, ColorBlocksInBothModes)
{
    // The expected colours follow from widening 5 and 6 bits to 8 and from divisions that
    // truncate: 0x0841 holds 1, 2, 1, which widen to 8, 8, 8, and half of 255 becomes 127. Equal
    // end points belong to the three-colour mode.
    const struct
    {
        uint16_t c0, c1;
        uint32_t colors[4];
    } cases[] = {
        // Four-colour mode: c0 > c1.
        {0xFFFF,
         0x0000,
         {Rgba(255, 255, 255, 255), Rgba(0, 0, 0, 255), Rgba(170, 170, 170, 255), Rgba(85, 85, 85, 255)}},
        {0xF800, 0x001F, {Rgba(255, 0, 0, 255), Rgba(0, 0, 255, 255), Rgba(170, 0, 85, 255), Rgba(85, 0, 170, 255)}},
        // Three-colour mode: colour 3 is transparent black.
        {0xFFFF, 0xFFFF, {Rgba(255, 255, 255, 255), Rgba(255, 255, 255, 255), Rgba(255, 255, 255, 255), 0}},
        {0x0000, 0xFFFF, {Rgba(0, 0, 0, 255), Rgba(255, 255, 255, 255), Rgba(127, 127, 127, 255), 0}},
        {0x0841, 0x0841, {Rgba(8, 8, 8, 255), Rgba(8, 8, 8, 255), Rgba(8, 8, 8, 255), 0}},
    };
    for (const auto& c : cases)
    {
        const std::vector<uint32_t> pixels = DecodeBlock(kTexFormatDXT1, ColorBlock(c.c0, c.c1, kRampIndices));
        for (int y = 0; y < 4; ++y)
            for (int x = 0; x < 4; ++x)
                EXPECT_EQ(pixels[y * 4 + x], c.colors[x]) << std::hex << c.c0 << " " << c.c1 << " x " << x;
    }
}

TEST(DXTDecoding, ExplicitAndInterpolatedAlpha)
{
    // DXT3: four bits a pixel, low bits first; the colour block's
    // three-colour rule still applies to the colour bytes.
    Block dxt3 = {0x10, 0x32, 0x54, 0x76, 0x98, 0xBA, 0xDC, 0xFE};
    // Equal end points with index 3 everywhere decode to zero colour and zero alpha, so the value
    // compared below is the explicit alpha alone. Nibble p of the alpha bytes holds p, hence p *
    // 17: pixel 15 gets 255.
    const Block white = ColorBlock(0xFFFF, 0xFFFF, 0xFF);
    dxt3.insert(dxt3.end(), white.begin(), white.end());
    const std::vector<uint32_t> explicitAlpha = DecodeBlock(kTexFormatDXT3, dxt3);
    for (int p = 0; p < 16; ++p)
        EXPECT_EQ(explicitAlpha[p], uint32_t(p * 17) << 24) << p;

    // The first case has a0 below a1, with the fixed 0 and 255 at indices 6 and 7; the others have
    // six steps. For 200 and 100, index 7 is (200 + 6 * 100 + 3) / 7 = 114.
    const struct
    {
        uint8_t a0, a1;
        uint8_t levels[8];
    } cases[] = {
        {0, 255, {0, 255, 51, 102, 153, 204, 0, 255}},
        {255, 0, {255, 0, 219, 182, 146, 109, 73, 36}},
        {200, 100, {200, 100, 186, 171, 157, 143, 129, 114}},
    };
    for (const auto& c : cases)
    {
        // Pixel p takes index p % 8: 3-bit indices packed from the low bits.
        uint64_t indices = 0;
        for (int p = 0; p < 16; ++p)
            indices |= uint64_t(p % 8) << (3 * p);
        Block dxt5 = {c.a0, c.a1};
        for (int i = 0; i < 6; ++i)
            dxt5.push_back(uint8_t(indices >> (8 * i)));
        // White at index 0 in every pixel: the colour bytes must still be 0xFFFFFF after alpha is
        // written.
        const Block color = ColorBlock(0xFFFF, 0x0000, 0x00);
        dxt5.insert(dxt5.end(), color.begin(), color.end());
        const std::vector<uint32_t> pixels = DecodeBlock(kTexFormatDXT5, dxt5);
        for (int p = 0; p < 16; ++p)
        {
            EXPECT_EQ(pixels[p] >> 24, c.levels[p % 8]) << int(c.a0) << "," << int(c.a1) << " index " << p % 8;
            EXPECT_EQ(pixels[p] & 0xFFFFFF, 0xFFFFFFu);
        }
    }
}

TEST(DXTDecoding, WholeImagesAndRefusedFormats)
{
    // 8 x 4 DXT1 into a wider destination: two blocks side by side.
    Block data = ColorBlock(0xF800, 0xF800, 0x00);
    const Block second = ColorBlock(0x001F, 0x001F, 0x00);
    data.insert(data.end(), second.begin(), second.end());
    // The stride of 10 exceeds the 8 pixels decoded, so column 8 must keep the filler. Columns 3
    // and 4 sit on either side of the border between the blocks.
    std::vector<uint32_t> pixels(10 * 4, 7);
    ASSERT_TRUE(DecompressTextureData(kTexFormatDXT1, 8, 4, data.data(), 10, pixels.data()));
    EXPECT_EQ(pixels[3 * 10 + 3], Rgba(255, 0, 0, 255));
    EXPECT_EQ(pixels[3 * 10 + 4], Rgba(0, 0, 255, 255));
    EXPECT_EQ(pixels[3 * 10 + 8], 7u);

    for (TextureFormat f : {kTexFormatASTC_RGB_4x4, kTexFormatRGBA32, kTexFormatDXT1Crunched, kTexFormatPVRTC_RGB4})
    {
        std::vector<uint32_t> out(16, 7);
        EXPECT_FALSE(DecompressTextureData(f, 4, 4, data.data(), 4, out.data())) << int(f);
        EXPECT_EQ(out, std::vector<uint32_t>(16, 7));
    }
}

TEST(DXTEncoding, EdgeBlocksRepeatTheirPixels)
{
    // The sizes leave 1, 2, 3 or 4 columns and rows in the last block: 6 x 7 leaves 2 columns and
    // 3 rows, 7 x 6 the reverse.
    const struct
    {
        int width, height;
        bool alpha;
    } cases[] = {{1, 1, false}, {5, 5, true}, {6, 7, false}, {7, 6, true}, {4, 4, true}};
    for (const auto& c : cases)
    {
        std::vector<uint8_t> image(size_t(c.width) * c.height * 4);
        // Since 37 is odd, 256 consecutive bytes all differ, and the largest image here has 168. A
        // wrong column or row therefore always changes the source block.
        for (size_t i = 0; i < image.size(); ++i)
            image[i] = uint8_t(i * 37 + 11);
        const int blocksX = (c.width + 3) / 4, blocksY = (c.height + 3) / 4;
        const int blockBytes = c.alpha ? 16 : 8;
        ASSERT_EQ(CalculateImageSize(c.width, c.height, c.alpha ? kTexFormatDXT5 : kTexFormatDXT1),
                  blocksX * blocksY * blockBytes);
        // One spare block catches writes past the level.
        std::vector<uint8_t> encoded(size_t(blocksX * blocksY + 1) * blockBytes, 0xEE);
        CompressImageToDXT(c.width, c.height, image.data(), encoded.data(), c.alpha, false);
        for (int by = 0; by < blocksY; ++by)
            for (int bx = 0; bx < blocksX; ++bx)
            {
                const std::vector<uint8_t> source = ExpectedSourceBlock(image, c.width, c.height, bx, by);
                uint8_t expected[16];
                // The same encoder and flags run on the expected source, so the comparison tests
                // how blocks are assembled and ordered, not the quality of stb_dxt.
                stb_compress_dxt_block(expected, source.data(), c.alpha ? 1 : 0, STB_DXT_NORMAL);
                EXPECT_EQ(0, std::memcmp(&encoded[(by * blocksX + bx) * blockBytes], expected, blockBytes))
                    << c.width << "x" << c.height << " block " << bx << "," << by;
            }
        EXPECT_EQ(encoded.back(), 0xEE);
    }
}

TEST(DXTEncoding, OnePixelImageGivesOneFlatBlock)
{
    // Pure red survives 5-6-5 storage exactly, so equality can be demanded even with dithering on.
    const uint8_t pixel[4] = {255, 0, 0, 255};
    uint8_t block[8] = {};
    CompressImageToDXT(1, 1, pixel, block, false, true);
    // The image is one pixel, yet the decoder writes the whole block, so 16 pixels are needed.
    std::vector<uint32_t> decoded(16);
    ASSERT_TRUE(DecompressTextureData(kTexFormatDXT1, 1, 1, block, 4, decoded.data()));
    for (uint32_t p : decoded)
        EXPECT_EQ(p, Rgba(255, 0, 0, 255));
}

TEST(DXTEncoding, GradientsSurviveTheRoundTrip)
{
    const int size = 32;
    std::vector<uint8_t> image(size * size * 4);
    for (int y = 0; y < size; ++y)
        for (int x = 0; x < size; ++x)
        {
            // The factors keep every channel within a byte for 0..31: x * 8 ends at 248 and 64 + x
            // * 4 at 188, so no gradient wraps.
            uint8_t* p = &image[(y * size + x) * 4];
            // Colour along one axis, alpha along the other.
            p[0] = uint8_t(x * 8);
            p[1] = uint8_t(64 + x * 4);
            p[2] = uint8_t(255 - x * 6);
            p[3] = uint8_t(255 - y * 8);
        }
    for (bool alpha : {false, true})
    {
        // One byte per pixel is exactly what DXT5 takes (64 blocks of 16 bytes); DXT1 uses half.
        std::vector<uint8_t> encoded(size * size);
        CompressImageToDXT(size, size, image.data(), encoded.data(), alpha, false);
        std::vector<uint32_t> decoded(size * size);
        ASSERT_TRUE(DecompressTextureData(alpha ? kTexFormatDXT5 : kTexFormatDXT1, size, size, encoded.data(), size,
                                          decoded.data()));
        int worstColor = 0, worstAlpha = 0;
        for (int i = 0; i < size * size; ++i)
        {
            for (int c = 0; c < 3; ++c)
                worstColor = std::max(worstColor, std::abs(int((decoded[i] >> (8 * c)) & 255) - image[i * 4 + c]));
            worstAlpha = std::max(worstAlpha, std::abs(int(decoded[i] >> 24) - image[i * 4 + 3]));
        }
        EXPECT_LE(worstColor, 8) << "alpha " << alpha;
        // Two bytes cannot differ by more than 255, so that limit switches the alpha check off for
        // DXT1, which does not carry the gradient.
        EXPECT_LE(worstAlpha, alpha ? 4 : 255) << "alpha " << alpha;
    }
}

TEST(DXTSupport, CPUDecompressionFollowsTheCaps)
{
    GraphicsCaps& caps = GetGraphicsCaps();
    // GetGraphicsCaps returns a reference to shared state, so a copy is kept and restored at the
    // end. EXPECT rather than ASSERT matters here: a failure does not leave the test before the
    // restore.
    const GraphicsCaps saved = caps;
    caps.supportsTextureFormat[kTexFormatDXT1] = false;
    caps.supportsTextureFormat[kTexFormatASTC_RGB_4x4] = true;
    caps.supportsTextureFormat[kTexFormatRGBA32] = false;
    EXPECT_TRUE(NeedsCPUDecompression(kTexFormatDXT1));
    EXPECT_FALSE(NeedsCPUDecompression(kTexFormatASTC_RGB_4x4));
    EXPECT_FALSE(NeedsCPUDecompression(kTexFormatRGBA32));
    EXPECT_FALSE(NeedsCPUDecompression(kTexFormatReserved60));
    caps = saved;
}

TEST(DXTSupport, DecompressionWarningNamesTheFamily)
{
    const struct
    {
        TextureFormat format;
        const char* family;
    } cases[] = {
        {kTexFormatDXT5, "DXT"},        {kTexFormatDXT1Crunched, "Crunch"},  {kTexFormatPVRTC_RGBA2, "PVRTC"},
        {kTexFormatETC_RGB4, "ETC"},    {kTexFormatATC_RGBA8, "ATC"},        {kTexFormatEAC_RG, "EAC"},
        {kTexFormatETC2_RGBA1, "ETC2"}, {kTexFormatASTC_RGBA_10x10, "ASTC"},
    };
    for (const auto& c : cases)
    {
        // Capture must start before the call, and reading the text ends it, so every round has its
        // own pair.
        testing::internal::CaptureStdout();
        PrintDecompressionWarning(c.format);
        EXPECT_EQ(testing::internal::GetCapturedStdout(),
                  std::string("WARNING: ") + c.family + " texture format is not supported, decompressing texture\n");
    }
    testing::internal::CaptureStdout();
    PrintDecompressionWarning(kTexFormatReserved60);
    EXPECT_EQ(testing::internal::GetCapturedStdout(),
              "WARNING: Compressed texture format (60) is not supported, decompressing texture\n");
}
