#include "Runtime/GfxDevice/OpenGL/CompressedTextures/MobileTextureDecoders.h"

#include "Runtime/GfxDevice/OpenGL/CompressedTextures/CompressedTextureUpload.h"
#include "Runtime/GfxDevice/OpenGL/CompressedTextures/MobileTextureFixturesForTests.h"
#include "Runtime/Textures/DXTCompression.h"
#include "Runtime/Textures/TextureFormat.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdlib>
#include <string>
#include <thread>
#include <vector>

namespace
{
using Pixel = std::array<int, 4>;

Pixel PixelAt(const std::vector<uint8_t>& rgba, int stride, int x, int y)
{
    const uint8_t* p = &rgba[(size_t(y) * size_t(stride) + size_t(x)) * 4];
    return {p[0], p[1], p[2], p[3]};
}

std::vector<uint8_t> Decode(int format, int width, int height, const std::vector<uint8_t>& data)
{
    std::vector<uint8_t> out(size_t(width) * size_t(height) * 4, 0xEE);
    std::string error;
    EXPECT_TRUE(
        DecodeMobileTextureLevel(format, width, height, data.data(), data.size(), out.data(), size_t(width) * 4, error))
        << error;
    return out;
}

// ---- PVRTC ----

// A channel of 5 bits (alpha: 4) given as a fraction of its largest value,
// mixed from colours A and B by the weight of B in eighths.
int Mix(double a, double b, int weight, int largest)
{
    return int(std::lround((a * (8 - weight) + b * weight) * 255.0 / (8.0 * largest)));
}

TEST(PVRTCDecoder, ModulationCodesMixTheTwoColoursOfUniformBlocks)
{
    // 8 x 8 pixels of 4-bit PVRTC: four equal blocks, so that the upscaled
    // colours are the blocks' own everywhere. Each pixel's 2-bit code is
    // its index mod 4: codes 0, 1, 2, 3 weigh B by 0, 3/8, 5/8, 1; in
    // punch-through mode by 0, 1/2, 1/2 (alpha 0), 1.
    const uint32_t modulation = 0xE4E4E4E4; // 0, 1, 2, 3 in every row
    const struct
    {
        const char* what;
        int format;
        uint32_t colours;
        Pixel a, b; // 5-bit channels, 4-bit alpha, after widening
        bool punchThrough;
    } cases[] = {
        {"opaque colours",
         kTexFormatPVRTC_RGBA4,
         PVRTCColourA(PVRTCOpaqueForTests{31, 0, 8}) | PVRTCColourB(PVRTCOpaqueForTests{0, 31, 17}),
         {31, 0, (8 << 1) | (8 >> 3), 15},
         {0, 31, 17, 15},
         false},
        // Translucent: 4-bit channels and colour A's 3-bit blue are widened by
        // repeating their top bits; 3-bit alpha gains a zero bit.
        {"translucent colours",
         kTexFormatPVRTC_RGBA4,
         PVRTCColourA(PVRTCTranslucentForTests{5, 9, 3, 6}) | PVRTCColourB(PVRTCTranslucentForTests{2, 15, 0, 12}),
         {(9 << 1) | 1, 3 << 1, (6 << 2) | (6 >> 1), 10},
         {31, 0, (12 << 1) | 1, 4},
         false},
        {"punch-through",
         kTexFormatPVRTC_RGBA4,
         1u | PVRTCColourA(PVRTCOpaqueForTests{31, 31, 15}) | PVRTCColourB(PVRTCOpaqueForTests{0, 0, 0}),
         {31, 31, 31, 15},
         {0, 0, 0, 15},
         true},
        {"opaque format ignores alpha",
         kTexFormatPVRTC_RGB4,
         PVRTCColourA(PVRTCTranslucentForTests{0, 15, 15, 7}) | PVRTCColourB(PVRTCOpaqueForTests{0, 0, 31}),
         {31, 31, 31, -1},
         {0, 0, 31, -1},
         false},
    };
    for (const auto& c : cases)
    {
        std::vector<uint8_t> data;
        for (int i = 0; i < 4; ++i)
            AppendPVRTCBlockForTests(data, modulation, c.colours);
        const std::vector<uint8_t> out = Decode(c.format, 8, 8, data);
        for (int y = 0; y < 8; ++y)
            for (int x = 0; x < 8; ++x)
            {
                const int code = x % 4;
                const int standard[4] = {0, 3, 5, 8};
                const int weight = c.punchThrough ? (code == 0 ? 0 : code == 3 ? 8 : 4) : standard[code];
                const Pixel got = PixelAt(out, 8, x, y);
                for (int ch = 0; ch < 3; ++ch)
                    EXPECT_EQ(got[ch], Mix(c.a[ch], c.b[ch], weight, 31))
                        << c.what << " (" << x << ", " << y << ") channel " << ch;
                const int alpha = c.a[3] < 0                      ? 255
                                  : (c.punchThrough && code == 2) ? 0
                                                                  : Mix(c.a[3], c.b[3], weight, 15);
                EXPECT_EQ(got[3], alpha) << c.what << " (" << x << ", " << y << ")";
            }
    }
}

// Where block (x, y) of 4 x 4 blocks is stored: [y][x].
const int kSquareMorton[4][4] = {{0, 2, 8, 10}, {1, 3, 9, 11}, {4, 6, 12, 14}, {5, 7, 13, 15}};

TEST(PVRTCDecoder, BlocksAreReadInMortonOrderAndUpscaledBilinearlyWithWrapping)
{
    // 4-bit PVRTC blocks stored in Morton order, the row's bits in the even
    // places for as many bits as the shorter side has blocks, the longer
    // side's remaining bits above them. Block (x, y) has colour A with red
    // 2x + 1 and green 2y + 1 (weight 0 everywhere), so each block's colour
    // shows exactly at its centre (4x + 2, 4y + 2) and the pixels in between
    // take the bilinear mix of the four nearest centres, wrapping round the
    // edges.
    const struct
    {
        int width, height;
        int (*stored)(int x, int y);
    } shapes[] = {
        {16, 16, [](int x, int y) { return kSquareMorton[y][x]; }},
        {32, 8, [](int x, int y) { return y + 2 * x; }},
        {8, 32, [](int x, int y) { return (y & 1) + 2 * x + 4 * (y >> 1); }},
    };
    for (const auto& shape : shapes)
    {
        const int blocksX = shape.width / 4, blocksY = shape.height / 4;
        std::vector<uint8_t> data(size_t(blocksX) * blocksY * 8);
        for (int by = 0; by < blocksY; ++by)
            for (int bx = 0; bx < blocksX; ++bx)
            {
                std::vector<uint8_t> block;
                AppendPVRTCBlockForTests(
                    block, 0,
                    PVRTCColourA(PVRTCOpaqueForTests{uint32_t(2 * bx + 1), uint32_t(2 * by + 1), 0}) |
                        PVRTCColourB(PVRTCOpaqueForTests{31, 31, 31}));
                std::copy(block.begin(), block.end(), data.begin() + 8 * shape.stored(bx, by));
            }
        const std::vector<uint8_t> out = Decode(kTexFormatPVRTC_RGB4, shape.width, shape.height, data);
        for (int y = 0; y < shape.height; ++y)
            for (int x = 0; x < shape.width; ++x)
            {
                // Distances to the centres on the left / above, in quarters.
                const int fx = (x + 2) % 4, fy = (y + 2) % 4;
                const int left = ((x + shape.width - 2) / 4) % blocksX, top = ((y + shape.height - 2) / 4) % blocksY;
                const int right = (left + 1) % blocksX, bottom = (top + 1) % blocksY;
                const double red = ((4 - fx) * (2 * left + 1) + fx * (2 * right + 1)) / 4.0;
                const double green = ((4 - fy) * (2 * top + 1) + fy * (2 * bottom + 1)) / 4.0;
                const Pixel got = PixelAt(out, shape.width, x, y);
                const Pixel expected{Mix(red, 0, 0, 31), Mix(green, 0, 0, 31), 0, 255};
                EXPECT_EQ(got, expected) << shape.width << "x" << shape.height << " (" << x << ", " << y << ")";
            }
    }
}

TEST(PVRTCDecoder, TwoBitBlocksUseDirectOrInterpolatedModulation)
{
    // 16 x 8 pixels of 2-bit PVRTC: four equal 8 x 4 blocks, colour A
    // black, colour B white. Mode 0: one bit a pixel (weight 0 or 1). Mode
    // 1: 2-bit codes for the pixels with x + y even, in raster order; the
    // others take the mean of their neighbours (wrapping), of all four, or
    // with the first code's low bit set of left and right (the code at
    // (4, 2) low bit clear) or of above and below (set). Codes that gave
    // their low bit repeat their high bit.
    const uint32_t colours = PVRTCColourA(PVRTCOpaqueForTests{0, 0, 0}) | PVRTCColourB(PVRTCOpaqueForTests{31, 31, 31});
    const struct
    {
        const char* what;
        uint32_t modulation;
        bool interpolated;
    } cases[] = {
        {"one bit a pixel", 0x5A3C96F1u, false},
        {"four neighbours", 0x1B6C93E4u & ~1u, true},
        {"left and right", (0x1B6C93E4u | 1u) & ~(1u << 20), true},
        {"above and below", 0x1B6C93E4u | 1u | (1u << 20), true},
        {"above and below, centre high bit set", 0x1B4C93E5u | (1u << 20) | (1u << 21), true},
    };
    const int kWeights[4] = {0, 3, 5, 8};
    for (const auto& c : cases)
    {
        std::vector<uint8_t> data;
        for (int i = 0; i < 4; ++i)
            AppendPVRTCBlockForTests(data, c.modulation, colours | (c.interpolated ? 1u : 0u));
        // The weights of one block as the rules give them.
        int weight[4][8] = {};
        if (!c.interpolated)
        {
            for (int i = 0; i < 32; ++i)
                weight[i / 8][i % 8] = (c.modulation >> i) & 1 ? 8 : 0;
        }
        else
        {
            int codes[16];
            for (int i = 0; i < 16; ++i)
                codes[i] = int(c.modulation >> (2 * i)) & 3;
            const bool oneWay = (c.modulation & 1) != 0;
            const bool vertical = oneWay && (c.modulation & (1u << 20)) != 0;
            codes[0] = (codes[0] >> 1) * 3;
            if (oneWay)
                codes[10] = (codes[10] >> 1) * 3;
            for (int y = 0, i = 0; y < 4; ++y)
                for (int x = y % 2; x < 8; x += 2, ++i)
                    weight[y][x] = kWeights[codes[i]];
            for (int y = 0; y < 4; ++y)
                for (int x = 1 - y % 2; x < 8; x += 2)
                {
                    const int l = weight[y][(x + 7) % 8], r = weight[y][(x + 1) % 8];
                    const int u = weight[(y + 3) % 4][x], d = weight[(y + 1) % 4][x];
                    weight[y][x] = !oneWay ? (l + r + u + d + 2) / 4 : vertical ? (u + d + 1) / 2 : (l + r + 1) / 2;
                }
        }
        const std::vector<uint8_t> out = Decode(kTexFormatPVRTC_RGBA2, 16, 8, data);
        for (int y = 0; y < 8; ++y)
            for (int x = 0; x < 16; ++x)
            {
                const Pixel got = PixelAt(out, 16, x, y);
                const int w = weight[y % 4][x % 8];
                EXPECT_EQ(got[0], Mix(0, 31, w, 31)) << c.what << " (" << x << ", " << y << ")";
                EXPECT_EQ(got[3], 255) << c.what << " (" << x << ", " << y << ")";
            }
    }
}

// ---- ATC ----

int Widen5(int v)
{
    return (v << 3) | (v >> 2);
}

int Widen6(int v)
{
    return (v << 2) | (v >> 4);
}

TEST(ATCDecoder, ColourBlocksOfBothModesAndTheInterpolatedAlphaBlock)
{
    // Colour 0 (5:5:5, top bit the mode) red 31, green 16, blue 4; colour 1
    // (5:6:5) red 2, green 63, blue 31; the pixels' indices run 0, 1, 2, 3
    // along each row.
    const int c0[3] = {Widen5(31), Widen5(16), Widen5(4)}, c1[3] = {Widen5(2), Widen6(63), Widen5(31)};
    const uint16_t first = uint16_t((31 << 10) | (16 << 5) | 4), second = uint16_t((2 << 11) | (63 << 5) | 31);
    auto colourBlock = [&](bool mode)
    {
        const uint16_t w0 = uint16_t(first | (mode ? 0x8000 : 0));
        return std::vector<uint8_t>{
            uint8_t(w0), uint8_t(w0 >> 8), uint8_t(second), uint8_t(second >> 8), 0xE4, 0xE4, 0xE4, 0xE4};
    };
    int palette[2][4][3];
    for (int ch = 0; ch < 3; ++ch)
    {
        // Mode 0: 0, 5/8 + 3/8, 3/8 + 5/8, 1. Mode 1: black, 0 less a quarter of 1, 0, 1.
        const int mode0[4] = {c0[ch], (5 * c0[ch] + 3 * c1[ch]) / 8, (3 * c0[ch] + 5 * c1[ch]) / 8, c1[ch]};
        const int mode1[4] = {0, std::max(0, c0[ch] - c1[ch] / 4), c0[ch], c1[ch]};
        for (int i = 0; i < 4; ++i)
            palette[0][i][ch] = mode0[i], palette[1][i][ch] = mode1[i];
    }
    for (int mode = 0; mode < 2; ++mode)
    {
        const std::vector<uint8_t> out = Decode(kTexFormatATC_RGB4, 4, 4, colourBlock(mode == 1));
        for (int p = 0; p < 16; ++p)
        {
            const Pixel got = PixelAt(out, 4, p % 4, p / 4);
            for (int ch = 0; ch < 3; ++ch)
                EXPECT_EQ(got[ch], palette[mode][p % 4][ch]) << "mode " << mode << " pixel " << p << " channel " << ch;
            EXPECT_EQ(got[3], 255) << "mode " << mode << " pixel " << p;
        }
    }

    // RGBA: the alpha block first. Indices 0 to 7 along the pixels (3 bits
    // each, then 8 to 15 wrap to 0 to 7). End points 200 > 60: six values in
    // sevenths between them; 60 <= 200: four in fifths, then 0 and 255.
    const struct
    {
        int a0, a1;
    } ends[] = {{200, 60}, {60, 200}};
    for (const auto& e : ends)
    {
        std::vector<uint8_t> block{uint8_t(e.a0), uint8_t(e.a1)};
        uint64_t bits = 0;
        for (int p = 0; p < 16; ++p)
            bits |= uint64_t(p % 8) << (3 * p);
        for (int i = 0; i < 6; ++i)
            block.push_back(uint8_t(bits >> (8 * i)));
        const std::vector<uint8_t> colour = colourBlock(false);
        block.insert(block.end(), colour.begin(), colour.end());
        const std::vector<uint8_t> out = Decode(kTexFormatATC_RGBA8, 4, 4, block);
        for (int p = 0; p < 16; ++p)
        {
            const int i = p % 8;
            int alpha = i == 0 ? e.a0 : i == 1 ? e.a1 : 0;
            if (i >= 2 && e.a0 > e.a1)
                alpha = int(std::lround(((8 - i) * e.a0 + (i - 1) * e.a1) / 7.0));
            else if (i >= 2)
                alpha = i < 6 ? int(std::lround(((6 - i) * e.a0 + (i - 1) * e.a1) / 5.0)) : i == 6 ? 0 : 255;
            const Pixel got = PixelAt(out, 4, p % 4, p / 4);
            EXPECT_EQ(got[3], alpha) << e.a0 << "/" << e.a1 << " pixel " << p;
            EXPECT_EQ(got[0], palette[0][p % 4][0]) << e.a0 << "/" << e.a1 << " pixel " << p;
        }
    }
}

// ---- ASTC ----

TEST(ASTCDecoder, ConstantBlocksOfEveryBlockSizeDecodeToTheirColour)
{
    // 16-bit fractions that are a byte repeated: exactly that byte.
    const std::vector<uint8_t> block = ASTCConstantBlockForTests(0x2020, 0xC0C0, 0xFFFF, 0x4040);
    for (int format = kTexFormatASTC_RGB_4x4; format <= kTexFormatASTC_RGBA_12x12; ++format)
    {
        const bool rgb = format <= kTexFormatASTC_RGB_12x12;
        // A 3 x 2 level of one block, in rows wider than the level.
        std::vector<uint8_t> out(5 * 4 * 2, 0xEE);
        std::string error;
        ASSERT_TRUE(DecodeMobileTextureLevel(format, 3, 2, block.data(), block.size(), out.data(), 5 * 4, error))
            << format << ": " << error;
        for (int y = 0; y < 2; ++y)
            for (int x = 0; x < 5; ++x)
            {
                const Pixel got = PixelAt(out, 5, x, y);
                const Pixel expected =
                    x < 3 ? Pixel{0x20, 0xC0, 0xFF, rgb ? 255 : 0x40} : Pixel{0xEE, 0xEE, 0xEE, 0xEE};
                EXPECT_EQ(got, expected) << "format " << format << " (" << x << ", " << y << ")";
            }
    }
}

TEST(ASTCDecoder, ImagesEncodedByTheLibraryComeBackCloseToTheirSource)
{
    // A 13 x 13 image (partial blocks at the right and bottom for every
    // block size) whose colours lie on one line, from (20, 240, 90, 255) at
    // the top left to (230, 10, 160, 40) at the bottom right: ASTC's end
    // points and weights hold that with small error, also for large blocks.
    const int w = 13, h = 13;
    const int from[4] = {20, 240, 90, 255}, to[4] = {230, 10, 160, 40};
    std::vector<uint8_t> source(size_t(w) * h * 4);
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x)
            for (int c = 0; c < 4; ++c)
                source[(size_t(y) * w + x) * 4 + c] =
                    uint8_t(from[c] + (to[c] - from[c]) * (x + 2 * y) / (w - 1 + 2 * (h - 1)));
    const struct
    {
        int format;
        int edge;
        int tolerance;
    } cases[] = {
        {kTexFormatASTC_RGBA_4x4, 4, 3}, {kTexFormatASTC_RGBA_5x5, 5, 3},   {kTexFormatASTC_RGBA_6x6, 6, 3},
        {kTexFormatASTC_RGBA_8x8, 8, 8}, {kTexFormatASTC_RGB_10x10, 10, 8}, {kTexFormatASTC_RGB_12x12, 12, 8},
    };
    for (const auto& c : cases)
    {
        const std::vector<uint8_t> blocks = EncodeASTCForTests(c.edge, w, h, source);
        ASSERT_FALSE(blocks.empty()) << c.edge;
        ASSERT_EQ(int64_t(blocks.size()), CalculateImageSize(w, h, TextureFormat(c.format))) << c.edge;
        const std::vector<uint8_t> out = Decode(c.format, w, h, blocks);
        const bool rgb = c.format <= kTexFormatASTC_RGB_12x12;
        int worst = 0;
        for (size_t i = 0; i < out.size(); ++i)
        {
            if (rgb && i % 4 == 3)
            {
                EXPECT_EQ(out[i], 255) << c.edge << " pixel " << i / 4;
            }
            else
                worst = std::max(worst, std::abs(int(out[i]) - int(source[i])));
        }
        EXPECT_LE(worst, c.tolerance) << "block " << c.edge;
    }
}

TEST(ASTCDecoder, ThreadsDecodingAtOnceGetTheirOwnResults)
{
    const std::vector<uint8_t> red = ASTCConstantBlockForTests(0xFFFF, 0, 0, 0xFFFF);
    const std::vector<uint8_t> blue = ASTCConstantBlockForTests(0, 0, 0xFFFF, 0xFFFF);
    bool wrong[2] = {false, false};
    auto run = [&](int which)
    {
        const std::vector<uint8_t>& block = which == 0 ? red : blue;
        std::vector<uint8_t> out(6 * 6 * 4);
        std::string error;
        for (int i = 0; i < 200; ++i)
        {
            if (!DecodeMobileTextureLevel(kTexFormatASTC_RGBA_6x6, 6, 6, block.data(), block.size(), out.data(), 24,
                                          error) ||
                out[0] != (which == 0 ? 255 : 0) || out[2] != (which == 0 ? 0 : 255))
                wrong[which] = true;
        }
    };
    std::thread first(run, 0), second(run, 1);
    first.join();
    second.join();
    EXPECT_FALSE(wrong[0]);
    EXPECT_FALSE(wrong[1]);
}

// ---- Sizes and damaged data, through the upload decode every back-end calls ----

TEST(MobileTextureDecoding, SmallAndOddLevelsDecodeAndShortDataIsRefusedWithoutReadingPastIt)
{
    const std::vector<uint8_t> astc = ASTCConstantBlockForTests(0xFFFF, 0x8080, 0, 0xFFFF);
    const struct
    {
        const char* what;
        int format, width, height;
        int64_t bytes; // the level's own size
    } levels[] = {
        {"ATC 1x1", kTexFormatATC_RGB4, 1, 1, 8},
        {"ATC RGBA 2x2", kTexFormatATC_RGBA8, 2, 2, 16},
        {"ATC 5x3", kTexFormatATC_RGB4, 5, 3, 16},
        {"ASTC 12x12 1x1", kTexFormatASTC_RGB_12x12, 1, 1, 16},
        {"ASTC 12x12 13x13", kTexFormatASTC_RGBA_12x12, 13, 13, 64},
        {"ASTC 5x5 2x2", kTexFormatASTC_RGBA_5x5, 2, 2, 16},
        {"PVRTC 4-bit 1x1 (8x8 stored)", kTexFormatPVRTC_RGBA4, 1, 1, 32},
        {"PVRTC 4-bit 4x4 (8x8 stored)", kTexFormatPVRTC_RGB4, 4, 4, 32},
        {"PVRTC 4-bit 8x2", kTexFormatPVRTC_RGBA4, 8, 2, 32},
        {"PVRTC 2-bit 8x8 (16x8 stored)", kTexFormatPVRTC_RGBA2, 8, 8, 32},
        {"PVRTC 2-bit 2x1 (16x8 stored)", kTexFormatPVRTC_RGB2, 2, 1, 32},
        {"PVRTC 2-bit 32x8", kTexFormatPVRTC_RGB2, 32, 8, 64},
        {"DXT1 5x3", kTexFormatDXT1, 5, 3, 16},
        {"DXT5 6x6", kTexFormatDXT5, 6, 6, 64},
        {"ETC 5x1", kTexFormatETC_RGB4, 5, 1, 16},
    };
    for (const auto& l : levels)
    {
        if (IsMobileTextureDecoderFormat(l.format))
        {
            EXPECT_EQ(GetMobileTextureLevelBytes(l.format, l.width, l.height), l.bytes) << l.what;
        }
        EXPECT_EQ(GetDecompressedLevelSourceBytes(l.format, l.width, l.height), l.bytes) << l.what;
        // The data: constant ASTC blocks, else a pattern.
        std::vector<uint8_t> bytes(size_t(l.bytes));
        for (size_t i = 0; i < bytes.size(); ++i)
            bytes[i] = IsMobileTextureDecoderFormat(l.format) && l.format >= kTexFormatASTC_RGB_4x4
                           ? astc[i % 16]
                           : uint8_t(i * 37 + 11);
        // Exactly the level's bytes, right before an unreadable page: decoded.
        {
            GuardedBytesForTests guarded(bytes);
            std::vector<uint8_t> buffer;
            int rowBytes = 0;
            std::string error;
            ASSERT_TRUE(DecompressTextureImageForUpload(l.width, l.height, l.format, guarded.data(), bytes.size(),
                                                        buffer, rowBytes, 0, &error))
                << l.what << ": " << error;
            const int w = std::max(l.width, 4), h = std::max(l.height, 4);
            EXPECT_EQ(buffer.size(), size_t(w) * h * 4) << l.what;
            EXPECT_EQ(rowBytes, l.width * 4) << l.what;
            if (l.format >= kTexFormatASTC_RGB_4x4)
            {
                EXPECT_EQ(PixelAt(buffer, w, l.width - 1, l.height - 1), (Pixel{255, 128, 0, 255})) << l.what;
            }
            // The level's pixels are the corner of a decode of whole blocks
            // (of PVRTC's smallest image): DXT and ETC by their block decoder,
            // PVRTC by its decoder at the stored size.
            if (!IsMobileTextureDecoderFormat(l.format) || l.format <= kTexFormatPVRTC_RGBA4)
            {
                const bool pvrtc = IsMobileTextureDecoderFormat(l.format);
                const bool twoBits = l.format == kTexFormatPVRTC_RGB2 || l.format == kTexFormatPVRTC_RGBA2;
                const int wholeW = pvrtc ? std::max(l.width, twoBits ? 16 : 8) : (l.width + 3) / 4 * 4;
                const int wholeH = pvrtc ? std::max(l.height, 8) : (l.height + 3) / 4 * 4;
                std::vector<uint8_t> whole(size_t(wholeW) * wholeH * 4);
                if (pvrtc)
                {
                    ASSERT_TRUE(DecodeMobileTextureLevel(l.format, wholeW, wholeH, bytes.data(), bytes.size(),
                                                         whole.data(), size_t(wholeW) * 4, error))
                        << l.what;
                }
                else
                {
                    ASSERT_TRUE(DecompressTextureData(TextureFormat(l.format), wholeW, wholeH, bytes.data(), wholeW,
                                                      reinterpret_cast<uint32_t*>(whole.data())))
                        << l.what;
                }
                for (int y = 0; y < l.height; ++y)
                    for (int x = 0; x < l.width; ++x)
                        EXPECT_EQ(PixelAt(buffer, w, x, y), PixelAt(whole, wholeW, x, y))
                            << l.what << " (" << x << ", " << y << ")";
            }
            // Past the level's own pixels the buffer stays zero.
            for (int y = 0; y < h; ++y)
                for (int x = 0; x < w; ++x)
                    if (x >= l.width || y >= l.height)
                    {
                        EXPECT_EQ(PixelAt(buffer, w, x, y), (Pixel{0, 0, 0, 0}))
                            << l.what << " (" << x << ", " << y << ")";
                    }
            // Decoded the same as the level at the start of longer data.
            std::vector<uint8_t> longer(bytes);
            longer.resize(bytes.size() + 64, 0x5A);
            std::vector<uint8_t> again;
            ASSERT_TRUE(DecompressTextureImageForUpload(l.width, l.height, l.format, longer.data(), longer.size(),
                                                        again, rowBytes, 0));
            EXPECT_EQ(again, buffer) << l.what;
        }
        // One byte short: refused, with the reason, nothing read past it.
        {
            std::vector<uint8_t> shorter(bytes.begin(), bytes.end() - 1);
            GuardedBytesForTests guarded(shorter);
            std::vector<uint8_t> buffer;
            int rowBytes = 0;
            std::string error;
            EXPECT_FALSE(DecompressTextureImageForUpload(l.width, l.height, l.format, guarded.data(), shorter.size(),
                                                         buffer, rowBytes, 0, &error))
                << l.what;
            EXPECT_NE(
                error.find("needs " + std::to_string(l.bytes) + " bytes; the data has " + std::to_string(l.bytes - 1)),
                std::string::npos)
                << l.what << ": " << error;
        }
    }

    // Shapes PVRTC cannot hold, sizes without pixels, formats without decoders.
    const struct
    {
        const char* what;
        int format, width, height;
        const char* reason;
    } refused[] = {
        {"PVRTC 12x12", kTexFormatPVRTC_RGBA4, 12, 12, "not a power of two"},
        {"PVRTC 16x3", kTexFormatPVRTC_RGB2, 16, 3, "not a power of two"},
        {"ATC 0x4", kTexFormatATC_RGB4, 0, 4, "no pixels"},
        {"ASTC 4x-1", kTexFormatASTC_RGB_4x4, 4, -1, "no pixels"},
        {"crunched DXT1", kTexFormatDXT1Crunched, 4, 4, "no decoder"},
        {"format 60", 60, 4, 4, "no decoder"},
    };
    std::vector<uint8_t> plenty(4096, 0);
    for (const auto& r : refused)
    {
        std::vector<uint8_t> buffer;
        int rowBytes = 0;
        std::string error;
        EXPECT_FALSE(DecompressTextureImageForUpload(r.width, r.height, r.format, plenty.data(), plenty.size(), buffer,
                                                     rowBytes, 0, &error))
            << r.what;
        EXPECT_NE(error.find(r.reason), std::string::npos) << r.what << ": " << error;
    }
    EXPECT_TRUE(CanDecompressTextureImageForUpload(kTexFormatPVRTC_RGB2));
    EXPECT_TRUE(CanDecompressTextureImageForUpload(kTexFormatATC_RGBA8));
    EXPECT_TRUE(CanDecompressTextureImageForUpload(kTexFormatASTC_RGBA_12x12));
    EXPECT_FALSE(CanDecompressTextureImageForUpload(kTexFormatEAC_R));
}
} // namespace
