/*
 * Checks the upload rules on the processor alone, with hand-made caps and tiny images whose
 * results can be worked out on paper. The cases follow the order a texture takes: classification,
 * block decode, then RGBM decoding, both for uncompressed images and on top of a block decode.
 * Expected RGBM values are computed with the same truncating integer formula throughout, so a
 * change of rounding or range shows up as a failed comparison.
 */
#include "Runtime/GfxDevice/OpenGL/CompressedTextures/CompressedTextureUpload.h"

#include "Runtime/GfxDevice/GraphicsCaps.h"
#include "Runtime/Textures/TextureFormat.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <vector>

// Runs each row through the classifier with fresh caps. The two DXT5 rows with usage 2 differ in
// the RGBM caps alone: without them the mode stays 2 and forces a decode, with them it becomes 0
// and the data goes up as DXT. The RGBA32 row shows that an unknown mode, 7, is settled to 0.
TEST(CompressedTextureUpload, CompressedFormatsAreClassifiedByTheCaps)
{
    const struct
    {
        int format;
        int usage;
        int colorSpace;
        bool dxtSupported;
        bool rgbmCaps;
        bool asDXT, decompress;
        int usageOut;
    } cases[] = {
        {kTexFormatDXT1, 0, 1, true, false, true, false, 0},     {kTexFormatDXT5, 2, 0, true, false, false, true, 2},
        {kTexFormatDXT5, 2, 0, true, true, true, false, 0},      {kTexFormatDXT5, 0, 2, true, false, false, true, 0},
        {kTexFormatDXT3, 0, 0, false, false, false, true, 0},    {48, 0, 0, true, false, false, true, 0},
        {kTexFormatETC_RGB4, 0, 0, true, false, false, true, 0}, {kTexFormatRGBA32, 7, 0, true, false, false, false, 0},
    };
    for (const auto& c : cases)
    {
        GraphicsCaps caps;
        for (int f = 10; f <= 12; ++f)
            caps.supportsTextureFormat[f] = c.dxtSupported;
        // 4 and 2 lie on either side of the classifier's limit of 3 units. The feature flag moves
        // with them, so the two conditions are not tested apart.
        caps.maxTexUnits = c.rgbmCaps ? 4 : 2;
        caps.hasFeature9 = c.rgbmCaps;
        // A copy, because the classifier overwrites its usage argument and the table is const.
        int usage = c.usage;
        bool asDXT = false, decompress = false;
        ClassifyCompressedTextureFormat(c.format, usage, c.colorSpace, caps, asDXT, decompress);
        EXPECT_EQ(asDXT, c.asDXT) << c.format << "/" << c.usage;
        EXPECT_EQ(decompress, c.decompress) << c.format << "/" << c.usage;
        EXPECT_EQ(usage, c.usageOut) << c.format << "/" << c.usage;
    }
}

// A 2 x 2 level still reads a full 8-byte block and yields a 4 x 4 buffer, while the reported row
// is that of the level: 2 x 4 = 8 bytes.
TEST(CompressedTextureUpload, ASmallDXTLevelDecodesIntoAWholeBlock)
{
    // One opaque white DXT1 block.
    const uint8_t block[8] = {0xFF, 0xFF, 0xFF, 0xFF, 0, 0, 0, 0};
    std::vector<uint8_t> buffer;
    int rowBytes = 0;
    ASSERT_TRUE(DecompressTextureImageForUpload(2, 2, kTexFormatDXT1, block, buffer, rowBytes, 0));
    EXPECT_EQ(buffer.size(), 4u * 4u * 4u);
    EXPECT_EQ(rowBytes, 8);
    EXPECT_EQ(buffer[0], 255);
    // Refused by the format check, before any block is read.
    EXPECT_FALSE(DecompressTextureImageForUpload(4, 4, kTexFormatDXT1Crunched, block, buffer, rowBytes, 0))
        << "no decoder for crunched data";
}

TEST(CompressedTextureUpload, RGBMDataIsDecodedOnTheWayIntoEveryLayout)
{
    // Two RGBM pixels, bytes R, G, B, M: colour x M x 5 / 510, capped at 255.
    const uint8_t rgbm[8] = {102, 51, 0, 255, 200, 10, 20, 51};
    // The cast is needed because the image takes a mutable pointer; the conversions here just read
    // from the source.
    const ImageReference source(2, 1, 8, kTexFormatRGBA32, const_cast<uint8_t*>(rgbm));
    // Integer division truncates: 51 x 255 x 5 / 510 is 127.5 and gives 127. The first pixel
    // becomes 255, 127, 0 and the second, with M at 51, is halved to 100, 5, 10.
    auto decode = [](int c, int m) { return std::min(255, c * m * 5 / 510); };
    const uint8_t expected[2][4] = {{uint8_t(decode(102, 255)), uint8_t(decode(51, 255)), 0, 255},
                                    {uint8_t(decode(200, 51)), uint8_t(decode(10, 51)), uint8_t(decode(20, 51)), 255}};
    std::vector<uint8_t> temporary;
    {
        uint8_t out[8] = {};
        ImageReference destination(2, 1, 8, kTexFormatRGBA32, out);
        ASSERT_TRUE(ConvertTextureImageForUpload(source, destination, ImageReference::kBlitCopy, 2, 0, temporary));
        for (int p = 0; p < 2; ++p)
            for (int c = 0; c < 4; ++c)
                EXPECT_EQ(out[p * 4 + c], expected[p][c]) << "RGBA32 pixel " << p << " channel " << c;
    }
    {
        // BGRA32, the layout of 32-bit Direct3D 9 levels: through the temporary image.
        uint8_t out[8] = {};
        ImageReference destination(2, 1, 8, kTexFormatBGRA32, out);
        ASSERT_TRUE(ConvertTextureImageForUpload(source, destination, ImageReference::kBlitCopy, 2, 0, temporary));
        for (int p = 0; p < 2; ++p)
        {
            // Channels are compared crosswise, since byte 0 holds blue here and the expected
            // values are in R, G, B order.
            EXPECT_EQ(out[p * 4 + 0], expected[p][2]) << "blue of pixel " << p;
            EXPECT_EQ(out[p * 4 + 1], expected[p][1]) << "green of pixel " << p;
            EXPECT_EQ(out[p * 4 + 2], expected[p][0]) << "red of pixel " << p;
            EXPECT_EQ(out[p * 4 + 3], 255) << "alpha of pixel " << p;
        }
    }
    {
        // Usage mode 0 in a linear or sRGB colour space: a plain blit, left to the caller.
        uint8_t out[8] = {1, 2, 3, 4, 5, 6, 7, 8};
        ImageReference destination(2, 1, 8, kTexFormatBGRA32, out);
        EXPECT_FALSE(ConvertTextureImageForUpload(source, destination, ImageReference::kBlitCopy, 0, 1, temporary));
        EXPECT_EQ(out[0], 1) << "nothing written";
        // Colour space 2 converts without decoding.
        EXPECT_TRUE(ConvertTextureImageForUpload(source, destination, ImageReference::kBlitCopy, 0, 2, temporary));
        // The first pixel's blue, 0, now leads and its red, 102, sits at byte 2. Byte 7 still
        // holds the second pixel's M, 51, which proves that RGBM was not decoded.
        EXPECT_EQ(out[0], 0);
        EXPECT_EQ(out[2], 102);
        EXPECT_EQ(out[7], 51);
    }
}

// The block decode gives red 255 with alpha 51, and usage mode 2 then treats that alpha as the
// multiplier M.
TEST(CompressedTextureUpload, ADXT5LevelOfRGBMDataIsDecodedTwice)
{
    // One DXT5 block: alpha endpoints 51 and 51 (every pixel 51), colour
    // endpoints both pure red 565 (every pixel 255, 0, 0).
    const uint8_t block[16] = {51, 51, 0, 0, 0, 0, 0, 0, 0x00, 0xF8, 0x00, 0xF8, 0, 0, 0, 0};
    std::vector<uint8_t> buffer;
    int rowBytes = 0;
    ASSERT_TRUE(DecompressTextureImageForUpload(4, 4, kTexFormatDXT5, block, buffer, rowBytes, 2));
    EXPECT_EQ(rowBytes, 16);
    // 255 x 51 x 5 / 510 is 127.5, truncated to 127.
    const int red = std::min(255, 255 * 51 * 5 / 510);
    for (int p = 0; p < 16; ++p)
    {
        EXPECT_EQ(buffer[p * 4 + 0], red) << p;
        EXPECT_EQ(buffer[p * 4 + 1], 0) << p;
        // Alpha reads 255 and not 51 because the RGBM decode uses up the multiplier and leaves the
        // pixel opaque.
        EXPECT_EQ(buffer[p * 4 + 3], 255) << p;
    }
}
