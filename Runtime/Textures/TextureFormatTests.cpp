/*
 * Pins the format facts that other code depends on: sizes, mip chains, predicates, channel layouts
 * and HDR decode vectors. Expected values are mostly written out by hand as tables or number sets,
 * so a change to a table or a range in the implementation shows up as a mismatch. Loops print the
 * format number or mode on failure, because one test covers many of them. No device or fixture is
 * needed, since the functions under test depend only on their arguments.
 */
#include "Runtime/Textures/TextureFormat.h"

#include "Runtime/Core/Math/SRGBCurves.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <climits>
#include <cmath>
#include <cstdint>
#include <set>

TEST(TextureFormat, ImageSizesPerFormat)
{
    // The sizes are chosen around the rounding rules: 1 x 1 shows the smallest allocation, 5 x 5
    // and 13 x 13 spill into a second block on each axis, and the last three rows have no defined
    // size and give 0.
    const struct
    {
        int width, height;
        TextureFormat format;
        int bytes;
    } cases[] = {
        {1, 1, kTexFormatDXT1, 8},
        {1, 1, kTexFormatDXT5, 16},
        {5, 5, kTexFormatDXT1, 32},
        {8, 4, kTexFormatDXT3, 32},
        {1, 1, kTexFormatATC_RGB4, 8},
        {1, 1, kTexFormatASTC_RGBA_4x4, 16},
        {1, 1, kTexFormatPVRTC_RGB2, 32},
        {1, 1, kTexFormatPVRTC_RGB4, 32},
        {32, 16, kTexFormatPVRTC_RGBA2, 128},
        {16, 16, kTexFormatPVRTC_RGBA4, 128},
        {1, 1, kTexFormatETC_RGB4, 8},
        {8, 8, kTexFormatETC2_RGB, 32},
        {1, 1, kTexFormatEAC_RG, 16},
        {8, 8, kTexFormatETC2_RGBA8, 64},
        {13, 13, kTexFormatASTC_RGB_12x12, 64},
        {12, 12, kTexFormatASTC_RGBA_12x12, 16},
        {11, 6, kTexFormatASTC_RGB_5x5, 96},
        {3, 2, kTexFormatYUY2, 12},
        {3, 2, kTexFormatRGB24, 18},
        {2, 2, kTexFormatRGBAFloat, 64},
        {2, 2, kTexFormatRGBFloat, 48},
        {2, 2, kTexFormatABGR32, 16},
        {4, 4, kTexFormatDXT1Crunched, 0},
        {4, 4, kTexFormatReserved22, 0},
        {4, 4, kTexFormatReserved61, 0},
    };
    for (const auto& c : cases)
        EXPECT_EQ(CalculateImageSize(c.width, c.height, c.format), c.bytes)
            << c.width << "x" << c.height << " format " << int(c.format);
}

// ETC, EAC and ETC2 levels are sized in whole 4x4 blocks, so sizes that are
// not a multiple of 4 cover the blocks that the copies and decoders read.
TEST(TextureFormat, EtcFamiliesSizeWholeBlocks)
{
    const TextureFormat eightByteBlocks[] = {kTexFormatETC_RGB4, kTexFormatEAC_R, kTexFormatEAC_R_SIGNED,
                                             kTexFormatETC2_RGB, kTexFormatETC2_RGBA1};
    const TextureFormat sixteenByteBlocks[] = {kTexFormatEAC_RG, kTexFormatEAC_RG_SIGNED, kTexFormatETC2_RGBA8};
    for (TextureFormat f : eightByteBlocks)
    {
        // 5 x 5 rounds up to 2 x 2 blocks, and 4 x 8 bytes is 32.
        EXPECT_EQ(CalculateImageSize(5, 5, f), 32) << int(f);
        EXPECT_EQ(CalculateImageSize(16, 8, f), 64) << int(f);
        // An image smaller than a block still takes a whole one.
        EXPECT_EQ(CalculateImageSize(2, 3, f), 8) << int(f);
    }
    for (TextureFormat f : sixteenByteBlocks)
    {
        // The same four blocks as above, at 16 bytes each.
        EXPECT_EQ(CalculateImageSize(5, 5, f), 64) << int(f);
        EXPECT_EQ(CalculateImageSize(16, 8, f), 128) << int(f);
    }
}

TEST(TextureFormat, MipCountsAndChains)
{
    EXPECT_EQ(CalculateMipMapCount3D(256, 1, 1), 9);
    // Only the largest side matters, and 300 has as many halvings as 256.
    EXPECT_EQ(CalculateMipMapCount3D(300, 200, 1), 9);
    EXPECT_EQ(CalculateMipMapCount3D(1, 1, 1), 1);
    // Depth counts like the other sides: 64 down to 1 is 7 levels.
    EXPECT_EQ(CalculateMipMapCount3D(1, 1, 64), 7);
    EXPECT_EQ(CalculateMipMapCount3D(0, 0, 0), 0);
    // The levels are 4 x 4, 2 x 2 and 1 x 1 at 4 bytes per pixel: 64 + 16 + 4.
    EXPECT_EQ(CalculateFullMipChainSize(4, 4, kTexFormatRGBA32), 84);
    // Every level of a compressed chain is at least one block.
    EXPECT_EQ(CalculateFullMipChainSize(8, 8, kTexFormatDXT1), 32 + 8 + 8 + 8);
    // The levels are 8 x 2, 4 x 1 and 2 x 1; the height stays at 1 once it gets there.
    EXPECT_EQ(CalculateMipChainSize(8, 2, kTexFormatAlpha8, 3), 16 + 4 + 2);
    // A side of 0 or a level count of 0 gives an empty chain, not one made of smallest images.
    EXPECT_EQ(CalculateMipChainSize(0, 4, kTexFormatRGBA32, 3), 0);
    EXPECT_EQ(CalculateMipChainSize(4, 4, kTexFormatRGBA32, 0), 0);
}

// Sizes past 32 bits are exact: callers that keep a size in 32 bits refuse
// them, and none is cut down to a smaller buffer than its pixels need.
TEST(TextureFormat, SizesPast32BitsAreExact)
{
    int64_t chain = 0;
    // 16000 lies between 2^13 and 2^14, so the chain has 14 levels. The first alone takes
    // 4096000000 bytes, more than a signed 32-bit size can hold.
    for (int level = 0; level < 14; ++level)
        chain += int64_t(std::max(16000 >> level, 1)) * std::max(16000 >> level, 1) * 16;
    EXPECT_EQ(CalculateFullMipChainSize(16000, 16000, kTexFormatRGBAFloat), chain);
    // 2^28 pixels of 16 bytes make 2^32, which would be 0 if cut to 32 bits.
    EXPECT_EQ(CalculateImageSize(16384, 16384, kTexFormatRGBAFloat), int64_t(1) << 32);
    // Each side has 2^28 blocks, so 2^56 blocks of 16 bytes make 2^60.
    EXPECT_EQ(CalculateImageSize(1 << 30, 1 << 30, kTexFormatDXT5), int64_t(1) << 60);
    EXPECT_EQ(CalculateImageSize(INT_MAX, INT_MAX, kTexFormatRGBAFloat), INT64_MAX) << "past 64 bits";
    // Levels past the 1 x 1 one each add the smallest image.
    EXPECT_EQ(CalculateMipChainSize(4, 4, kTexFormatRGBA32, INT_MAX), 84 + int64_t(INT_MAX - 3) * 4);
}

TEST(TextureFormat, BytesPerPixelAndRowBytes)
{
    // A second copy of the table, kept apart on purpose of comparison; the entries not listed are
    // 0, as in the implementation.
    const int expected[kTexFormatTableLast + 1] = {0, 1, 2, 3, 4, 4, 16, 2, 3,  2, 0, 0,
                                                   0, 2, 4, 2, 4, 8, 4,  8, 16, 2, 0, 12};
    for (int f = 0; f <= kTexFormatTableLast; ++f)
        EXPECT_EQ(GetTextureFormatBytesPerPixel(TextureFormat(f)), expected[f]) << f;
    EXPECT_EQ(GetTextureFormatBytesPerPixel(kTexFormatABGR32), 4);
    EXPECT_EQ(ComputeTextureRowBytes(7, kTexFormatRGB24), 21);
    EXPECT_EQ(ComputeTextureRowBytes(7, kTexFormatDXT5), 0);
}

TEST(TextureFormat, Predicates)
{
    // Format numbers instead of names, so that the loop can check each number, including those
    // between the ranges that belong to no format.
    const std::set<int> alpha = {1,  2,  4,  5,  6,  9,  11, 12, 13, 14, 17, 20,
                                 29, 31, 33, 36, 46, 47, 54, 55, 56, 57, 58, 59};
    const std::set<int> half = {15, 16, 17};
    const std::set<int> floats = {6, 18, 19, 20, 23};
    // Runs to 62, one past the last table number, to cover the upper end of the ranges.
    for (int f = 0; f <= 62; ++f)
    {
        const TextureFormat format = TextureFormat(f);
        EXPECT_EQ(HasAlphaTextureFormat(format), alpha.count(f) == 1) << f;
        EXPECT_EQ(IsHalfTextureFormat(format), half.count(f) == 1) << f;
        EXPECT_EQ(IsFloatTextureFormat(format), floats.count(f) == 1) << f;
        const bool valid = (f >= 1 && f <= 22) || (f >= 28 && f <= 36) || (f >= 41 && f <= 61);
        EXPECT_EQ(IsValidTextureFormat(format), valid) << f;
        const bool compressed = (f >= 10 && f <= 12) || (f >= 28 && f <= 36) || (f >= 41 && f <= 59);
        EXPECT_EQ(IsCompressedTextureFormat(format), compressed) << f;
    }
    EXPECT_FALSE(HasAlphaTextureFormat(kTexFormatABGR32));
    EXPECT_FALSE(IsValidTextureFormat(kTexFormatABGR32));
    // RGBFloat is in the float set above and still not a valid texture format.
    EXPECT_FALSE(IsValidTextureFormat(kTexFormatRGBFloat));
    EXPECT_TRUE(IsValidTextureFormat(kTexFormatReserved22));
}

TEST(TextureFormat, BlockAndMinimumMipSizes)
{
    // The two columns differ only for PVRTC, whose block size is 1 while its smallest mip side is
    // 16 or 8. ASTC gives 1 in both.
    const struct
    {
        TextureFormat format;
        int block;
        int minimumMip;
    } cases[] = {
        {kTexFormatRGBA32, 1, 1},          {kTexFormatDXT1, 4, 4},         {kTexFormatDXT5, 4, 4},
        {kTexFormatETC_RGB4, 4, 4},        {kTexFormatATC_RGBA8, 4, 4},    {kTexFormatEAC_R, 4, 4},
        {kTexFormatETC2_RGBA8, 4, 4},      {kTexFormatPVRTC_RGB2, 1, 16},  {kTexFormatPVRTC_RGBA2, 1, 16},
        {kTexFormatPVRTC_RGB4, 1, 8},      {kTexFormatPVRTC_RGBA4, 1, 8},  {kTexFormatASTC_RGB_4x4, 1, 1},
        {kTexFormatASTC_RGBA_12x12, 1, 1}, {kTexFormatDXT1Crunched, 1, 1},
    };
    for (const auto& c : cases)
    {
        EXPECT_EQ(GetTextureFormatBlockSize(c.format), c.block) << int(c.format);
        EXPECT_EQ(GetMinimumMipSizeForFormat(c.format), c.minimumMip) << int(c.format);
    }
}

TEST(TextureFormat, ChannelLayouts)
{
    const FormatChannelLayout& rgb565 = GetFormatChannelLayout(kTexFormatRGB565);
    EXPECT_TRUE(rgb565.isInteger);
    EXPECT_EQ(rgb565.bytesPerPixel, 2);
    // Zero bits is how an absent channel is told apart; its shift and mask are 0 as well.
    EXPECT_EQ(rgb565.channels[kChannelA].bits, 0u);
    EXPECT_EQ(rgb565.channels[kChannelG].mask, 0x07E0u);
    EXPECT_EQ(rgb565.channels[kChannelG].shift, 5u);

    const FormatChannelLayout& argbFloat = GetFormatChannelLayout(kTexFormatARGBFloat);
    EXPECT_TRUE(argbFloat.isFloat);
    EXPECT_EQ(argbFloat.channels[kChannelA].shift, 0u);
    // Blue is component 3 in A, R, G, B order, and the mask of a component is 1 shifted by its
    // index: 8.
    EXPECT_EQ(argbFloat.channels[kChannelB].mask, 8u);

    const FormatChannelLayout& rgHalf = GetFormatChannelLayout(kTexFormatRGHalf);
    EXPECT_TRUE(rgHalf.isHalf);
    EXPECT_EQ(rgHalf.bytesPerPixel, 4);
    EXPECT_EQ(rgHalf.channels[kChannelG].shift, 1u);
    EXPECT_EQ(rgHalf.channels[kChannelB].bits, 0u);

    const FormatChannelLayout& abgr = GetFormatChannelLayout(kTexFormatABGR32);
    // The bytes are A, B, G, R in memory, so red is the highest byte of the little-endian word.
    EXPECT_EQ(abgr.channels[kChannelR].mask, 0xFF000000u);

    // Formats without a record of their own report RGBA32's.
    const FormatChannelLayout& rgba = GetFormatChannelLayout(kTexFormatRGBA32);
    // Comparing addresses shows that these formats share the very same record, not just equal
    // values.
    for (TextureFormat f : {kTexFormatR16, kTexFormatYUY2, kTexFormatDXT1, kTexFormatETC2_RGB})
        EXPECT_EQ(&GetFormatChannelLayout(f), &rgba) << int(f);
}

TEST(TextureFormat, RenderTexturePredicates)
{
    // Numbers 1 and 3 are expected in both the depth and the half group.
    for (int f = 0; f < 22; ++f)
    {
        EXPECT_EQ(IsDepthRenderTextureFormat(f), f == 1 || f == 3) << f;
        EXPECT_EQ(IsHalfRenderTextureFormat(f), f == 1 || f == 2 || f == 3 || f == 13 || f == 15) << f;
        EXPECT_EQ(IsFloatRenderTextureFormat(f), f == 11 || f == 12 || f == 14) << f;
    }
}

TEST(TextureFormat, HDRDecodeValues)
{
    const float pow5 = std::pow(5.0f, 2.2f);
    // Modes 3, 6 and 8 have no case of their own, so an intensity of 4 must leave x at 1. Mode 4
    // must ignore its intensity of 3 in the same way.
    const struct
    {
        int mode;
        bool linear;
        float intensity;
        Vector4f expected;
    } cases[] = {
        {0, false, 1.0f, {1.0f, 0.01f, 0.0f, 0.0f}},
        {0, true, 0.5f, {GammaToLinearSpace(0.5f), 0.01f, 0.0f, 0.0f}},
        {1, false, 1.5f, {3.0f, 0.01f, 0.0f, 0.0f}},
        {7, true, 1.0f, {GammaToLinearSpace(2.0f), 0.01f, 0.0f, 0.0f}},
        {2, false, 1.0f, {5.0f, 1.0f, 0.0f, 0.0f}},
        {5, true, 0.5f, {pow5 * GammaToLinearSpace(0.5f), 2.2f, 0.0f, 0.0f}},
        {4, true, 3.0f, {2.0f, 0.01f, -1.0f, 0.0f}},
        {3, false, 4.0f, {1.0f, 0.01f, 0.0f, 0.0f}},
        {6, true, 4.0f, {1.0f, 0.01f, 0.0f, 0.0f}},
        {8, false, 4.0f, {1.0f, 0.01f, 0.0f, 0.0f}},
    };
    for (const auto& c : cases)
    {
        const Vector4f v = GetTextureHDRDecodeValuesScaled(c.mode, c.linear, c.intensity);
        // The linear rows go through the curve and pow, so x, y and z are compared with a small
        // rounding tolerance; w is never computed and must be exactly 0.
        EXPECT_FLOAT_EQ(v.x, c.expected.x) << c.mode << " linear " << c.linear;
        EXPECT_FLOAT_EQ(v.y, c.expected.y) << c.mode;
        EXPECT_FLOAT_EQ(v.z, c.expected.z) << c.mode;
        EXPECT_EQ(v.w, 0.0f) << c.mode;
    }
    // The shorter function must act like an intensity of 1: mode 2 gives 5 in gamma space and 5 to
    // the power 2.2 in linear space.
    const Vector4f gamma = GetTextureHDRDecodeValues(2, false);
    EXPECT_EQ(gamma.x, 5.0f);
    EXPECT_EQ(gamma.y, 1.0f);
    const Vector4f linear = GetTextureHDRDecodeValues(4, true);
    EXPECT_EQ(linear.x, 2.0f);
    EXPECT_FLOAT_EQ(linear.y, 0.01f);
    EXPECT_EQ(linear.z, -1.0f);
    EXPECT_FLOAT_EQ(GetTextureHDRDecodeValues(2, true).x, pow5);
}
