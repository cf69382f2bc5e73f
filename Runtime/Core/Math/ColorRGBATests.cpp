/*
 * Checks float-to-byte conversion at its limits, the packed word layout against memory, and the
 * scaling of one channel inside a packed word.
 */
#include "Runtime/Core/Math/ColorRGBA.h"

#include "Runtime/Core/Math/PackedChannel.h"

#include <gtest/gtest.h>

#include <cstring>
#include <limits>

TEST(ColorRGBA32, FromFloatClampsEveryChannelAndRounds)
{
    const float nan = std::numeric_limits<float>::quiet_NaN();
    struct Case
    {
        ColorRGBAf in;
        ColorRGBA32 expected;
    };
    const Case cases[] = {
        {ColorRGBAf(-1, 2, 0.5f, 1), ColorRGBA32(0, 255, 128, 255)},
        {ColorRGBAf(nan, 0.0f, 1.0f / 255.0f, 7.0f), ColorRGBA32(0, 0, 1, 255)},
        {ColorRGBAf(0.499f / 255.0f, 0.501f / 255.0f, 254.5f / 255.0f, -0.0f), ColorRGBA32(0, 1, 255, 0)},
    };
    for (const Case& c : cases)
    {
        ColorRGBA32 out;
        out.SetFromColorRGBAf(c.in);
        EXPECT_EQ(out, c.expected) << std::hex << out.GetUInt32();
    }
}

TEST(ColorRGBA32, PackedWordIsLittleEndianRFirst)
{
    EXPECT_EQ(ColorRGBA32(255, 0, 0, 255).GetUInt32(), 0xff0000ffu);
    EXPECT_EQ(ColorRGBA32(255, 255, 255, 255).GetUInt32(), 0xffffffffu);
    const ColorRGBA32 c(0x44332211u);
    EXPECT_EQ(c.r, 0x11);
    EXPECT_EQ(c.a, 0x44);
    unsigned char bytes[4];
    // Copying the raw bytes checks the layout in memory, which the accessors alone would not show.
    std::memcpy(bytes, &c, 4);
    EXPECT_EQ(bytes[0], 0x11);
    EXPECT_EQ(bytes[3], 0x44);

    const ColorRGBAf f(c);
    EXPECT_EQ(f.r, 0x11 / 255.0f);
    // Bytes survive the trip through floats because the rounding absorbs the small error of
    // dividing by 255.
    EXPECT_EQ(ColorRGBA32(f), c);
}

TEST(PackedChannel, ScalesAndClamps)
{
    // Full channel times an alpha of 255 times 2 gives the channel back.
    EXPECT_EQ(ScalePackedChannel(0x00ff0000u, 255u * 2u, 0x00ff0000u, 16), 0x00ff0000u);
    // A factor of 255 is half of the full 510, so 128 becomes 64.
    EXPECT_EQ(ScalePackedChannel(0x00800000u, 255u, 0x00ff0000u, 16), 64u << 16);
    // A factor far above 510 stops at the channel's maximum and does not spill into higher bits.
    EXPECT_EQ(ScalePackedChannel(0x000000ffu, 10000u, 0xffu, 0), 255u);
    EXPECT_EQ(ScalePackedChannel(0x12345678u, 0u, 0xff00u, 8), 0u);
}
