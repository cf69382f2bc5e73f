#include "Runtime/Textures/ETCDecompression.h"

#include "Runtime/Textures/DXTCompression.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <vector>

namespace
{
uint32_t Rgba(int r, int g, int b, int a = 255)
{
    return uint32_t(r) | uint32_t(g) << 8 | uint32_t(b) << 16 | uint32_t(a) << 24;
}

struct Expected
{
    int x, y;
    uint32_t pixel;
};

// Each block's pixels worked out by hand from the format's bit layout:
// base colours, modifier tables, paint colours and the planar gradient.
struct BlockCase
{
    const char* what;
    TextureFormat format;
    std::vector<uint8_t> block;
    std::vector<Expected> pixels;
};
} // namespace

TEST(ETCDecoding, EachModeOfABlockDecodesAsItsBitsSay)
{
    const BlockCase cases[] = {
        // Individual: bases (255, 0, 0) | (0, 255, 0) side by side, tables 0
        // and 7; pixel (1, 2) takes index 3 (minus the large step).
        {"ETC1 individual",
         kTexFormatETC_RGB4,
         {0xF0, 0x0F, 0x00, 0x1C, 0x00, 0x40, 0x00, 0x40},
         {{0, 0, Rgba(255, 2, 2)}, {1, 2, Rgba(247, 0, 0)}, {2, 0, Rgba(47, 255, 47)}, {3, 3, Rgba(47, 255, 47)}}},
        // Differential, flipped: base (16, 8, 0) in 5 bits and deltas (+3, -1,
        // 0), tables 1 and 2 stacked; pixel (3, 3) takes index 1.
        {"ETC1 differential",
         kTexFormatETC_RGB4,
         {0x83, 0x47, 0x00, 0x2B, 0x00, 0x00, 0x80, 0x00},
         {{0, 0, Rgba(137, 71, 5)}, {3, 1, Rgba(137, 71, 5)}, {0, 2, Rgba(165, 66, 9)}, {3, 3, Rgba(185, 86, 29)}}},
        // The same bits in ETC1 keep a red overflow; ETC2 reads them as T mode:
        // colours (13, 2, 10) and (5, 0, 8), distance 5 (32).
        {"ETC2 T mode",
         kTexFormatETC2_RGB,
         {0xF9, 0x2A, 0x50, 0x8B, 0x11, 0x00, 0x10, 0x10},
         {{0, 0, Rgba(221, 34, 170)}, {1, 0, Rgba(117, 32, 168)}, {2, 0, Rgba(85, 0, 136)}, {3, 0, Rgba(53, 0, 104)}}},
        // Green overflows: H mode, colours (2, 5, 10) and (6, 7, 5), the first
        // smaller, so distance index 4 (23).
        {"ETC2 H mode",
         kTexFormatETC2_RGB,
         {0x12, 0xF9, 0x33, 0xAE, 0x00, 0x0C, 0x00, 0x0A},
         {{0, 0, Rgba(57, 108, 193)},
          {0, 1, Rgba(11, 62, 147)},
          {0, 2, Rgba(125, 142, 108)},
          {0, 3, Rgba(79, 96, 62)}}},
        // Blue overflows: planar, origin (130, 64, 0), horizontal (130, 129,
        // 65), vertical (0, 0, 255).
        {"ETC2 planar",
         kTexFormatETC2_RGB,
         {0x40, 0x40, 0x04, 0x42, 0x80, 0x80, 0x00, 0x3F},
         {{0, 0, Rgba(130, 64, 0)}, {3, 0, Rgba(130, 113, 49)}, {0, 3, Rgba(33, 16, 191)}, {2, 1, Rgba(98, 81, 96)}}},
        // Punch-through with the opaque bit clear: index 0 is the base colour,
        // index 2 transparent black.
        {"ETC2 RGB A1",
         kTexFormatETC2_RGBA1,
         {0x83, 0x47, 0x00, 0x29, 0x00, 0x20, 0x80, 0x00},
         {{0, 0, Rgba(132, 66, 0)}, {1, 1, 0u}, {3, 3, Rgba(185, 86, 29)}}},
    };
    for (const BlockCase& c : cases)
    {
        std::vector<uint32_t> out(16, 7);
        ASSERT_TRUE(DecompressTextureData(c.format, 4, 4, c.block.data(), 4, out.data())) << c.what;
        for (const Expected& e : c.pixels)
            EXPECT_EQ(out[size_t(e.y) * 4 + size_t(e.x)], e.pixel) << c.what << " pixel " << e.x << ", " << e.y;
    }
    // ETC1 has no T mode: the red channel wraps within 5 bits.
    std::vector<uint32_t> out(16, 7);
    const uint8_t overflow[8] = {0xF9, 0x2A, 0x50, 0x8B, 0x11, 0x00, 0x10, 0x10};
    ASSERT_TRUE(DecompressETCTextureData(kTexFormatETC_RGB4, 4, 4, overflow, 4, out.data()));
    EXPECT_NE(out[0], Rgba(221, 34, 170));
}

TEST(ETCDecoding, TheEACAlphaBlockSetsTheAlphaOfItsColourBlock)
{
    // Base 100, multiplier 2, table 13 (-1, -2, -3, -10, 0, 1, 2, 9): pixel 0
    // index 7, pixel 1 (column 0, row 1) index 3, the rest index 4.
    uint64_t bits = 0;
    for (int i = 0; i < 16; ++i)
        bits = bits << 3 | uint64_t(i == 0 ? 7 : i == 1 ? 3 : 4);
    std::vector<uint8_t> blocks = {100, 0x2D};
    for (int shift = 40; shift >= 0; shift -= 8)
        blocks.push_back(uint8_t(bits >> shift));
    const uint8_t colour[8] = {0xF0, 0x0F, 0x00, 0x1C, 0x00, 0x40, 0x00, 0x40};
    blocks.insert(blocks.end(), colour, colour + 8);
    // A second block beside it: 8 x 4 into a destination 10 pixels wide.
    const std::vector<uint8_t> first = blocks;
    blocks.insert(blocks.end(), first.begin(), first.end());
    blocks[16] = 250;
    blocks[17] = 0xF0; // multiplier 15, table 0: index 4 adds 2, capped at 255
    std::vector<uint32_t> out(10 * 4, 7);
    ASSERT_TRUE(DecompressTextureData(kTexFormatETC2_RGBA8, 8, 4, blocks.data(), 10, out.data()));
    EXPECT_EQ(out[0], Rgba(255, 2, 2, 118));
    EXPECT_EQ(out[10], Rgba(255, 2, 2, 80));
    EXPECT_EQ(out[2 * 10 + 1], Rgba(247, 0, 0, 100));
    EXPECT_EQ(out[3 * 10 + 3], Rgba(47, 255, 47, 100));
    EXPECT_EQ(out[3 * 10 + 7] >> 24, 255u);
    EXPECT_EQ(out[3 * 10 + 8], 7u) << "nothing past the blocks";
    // A 2 x 2 level still decodes its whole block; formats outside the family are refused.
    EXPECT_TRUE(DecompressETCTextureData(kTexFormatETC2_RGB, 2, 2, colour, 4, out.data()));
    EXPECT_FALSE(DecompressETCTextureData(kTexFormatATC_RGB4, 4, 4, colour, 4, out.data()));
    EXPECT_FALSE(DecompressETCTextureData(kTexFormatETC_RGB4, 0, 4, colour, 4, out.data()));
}
