/*
 * Checks the table-based half conversions: every half pattern goes to float and back, chosen
 * values probe rounding and saturation, and NaNs and the exponent table are tested by their bits.
 * Core's HalfToFloat serves as the reference for the lookup table.
 */
#include "Runtime/Textures/HalfConversion.h"

#include "Runtime/Core/Math/HalfFloat.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>

namespace
{
float FloatFromBits(uint32_t bits)
{
    float f;
    std::memcpy(&f, &bits, 4);
    return f;
}
} // namespace

TEST(HalfConversion, EveryHalfPatternToFloatAndBack)
{
    const HalfConversionTables& tables = GetHalfConversionTables();
    for (uint32_t h = 0; h < 65536; ++h)
    {
        float exact;
        HalfToFloat(uint16_t(h), exact);
        const float looked = HalfToFloatLookup(tables, uint16_t(h));
        // Bits are compared because a NaN is unequal to itself as a float.
        ASSERT_EQ(std::memcmp(&exact, &looked, 4), 0) << std::hex << h;
        // Negative zero comes back as zero, every other pattern as itself.
        ASSERT_EQ(FloatToHalfRounded(tables, looked), h == 0x8000 ? 0 : h) << std::hex << h;
    }
}

TEST(HalfConversion, RoundsHalfUpAndSaturates)
{
    // 65520 lies halfway between 65504, the largest half, and 65536, so it rounds up to infinity
    // while 65519 stays finite. 2^-25 is half the smallest subnormal and rounds up to 0x0001;
    // 2^-26 goes to 0.
    const struct
    {
        float value;
        uint16_t half;
    } cases[] = {
        {1.0f, 0x3C00},
        {-2.0f, 0xC000},
        {65504.0f, 0x7BFF},
        {65519.0f, 0x7BFF},
        {65520.0f, 0x7C00},
        {1e10f, 0x7C00},
        {-1e10f, 0xFC00},
        {-INFINITY, 0xFC00},
        {std::ldexp(1.0f, -24), 0x0001},
        {std::ldexp(1.0f, -25), 0x0001},
        {std::ldexp(3.0f, -25), 0x0002},
        {std::ldexp(1.0f, -26), 0x0000},
        {-std::ldexp(1.0f, -24), 0x8001},
        {-0.0f, 0x0000},
        {1.0f + std::ldexp(1.0f, -11), 0x3C01},
        {1.0f + std::ldexp(1.0f, -12), 0x3C00},
        // The largest subnormal's rounding carries into the smallest normal.
        {std::ldexp(1.0f, -14) - std::ldexp(1.0f, -26), 0x0400},
        {2.0f - std::ldexp(1.0f, -12), 0x4000},
    };
    for (const auto& c : cases)
        EXPECT_EQ(FloatToHalfRounded(c.value), c.half) << c.value;
    // Core's conversion truncates where this one rounds.
    EXPECT_EQ(FloatToHalf(1.0f + std::ldexp(1.0f, -11)), 0x3C00);
}

TEST(HalfConversion, NaNsStayNaNs)
{
    // The first three have payload bits only among the 13 dropped ones, so a plain shift would
    // leave a zero mantissa, which means infinity.
    for (uint32_t bits : {0x7F800001u, 0x7F801000u, 0xFF800FFFu, 0x7FC00000u})
    {
        const uint16_t half = FloatToHalfRounded(FloatFromBits(bits));
        EXPECT_EQ(half & 0x7C00, 0x7C00) << std::hex << bits;
        EXPECT_NE(half & 0x03FF, 0) << std::hex << bits;
        EXPECT_EQ(half & 0x8000, (bits >> 16) & 0x8000) << std::hex << bits;
    }
    // 0x2000 >> 13 = 1: a payload that survives the shift is kept as it is.
    EXPECT_EQ(FloatToHalfRounded(FloatFromBits(0x7F802000u)), 0x7C01);
}

TEST(HalfConversion, ExponentTable)
{
    const HalfConversionTables& tables = GetHalfConversionTables();
    for (uint32_t i = 0; i < 512; ++i)
    {
        const uint32_t e = i & 0xFF;
        // Biased exponent 113 is 2^-14, the smallest normal half, and gives 0x0400. 142, the
        // exponent of 65504, has entry 0 and takes the general path.
        const uint16_t expected =
            e >= 113 && e <= 141 ? uint16_t(((e - 112) << 10) | ((i & 0x100) ? 0x8000 : 0)) : uint16_t(0);
        ASSERT_EQ(tables.exponent[i], expected) << i;
    }
}
