/*
 * Tests both directions of the half-float conversion by bit pattern. Float to half is compared
 * with a second conversion that uses double arithmetic instead of tables, over random bits and the
 * edges of each finite exponent. Half to float is small enough to check for all 65536 patterns,
 * and each finite one is converted back as well. NaNs are tested apart, since their exact bits
 * depend on the input's mantissa.
 */
#include "Runtime/Core/Math/HalfFloat.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <limits>
#include <random>

namespace
{
// Copies the bits, so patterns that no literal can express, such as particular NaNs, can be used
// as inputs.
float FromBits(std::uint32_t bits)
{
    float f;
    std::memcpy(&f, &bits, sizeof(f));
    return f;
}

// Truncating conversion worked out from the value in double, independently of the tables.
std::uint16_t ReferenceHalf(float value)
{
    // signbit also sees the sign of -0, which a comparison with 0 would miss.
    const std::uint16_t sign = std::signbit(value) ? 0x8000 : 0;
    const double a = std::fabs(double(value));
    if (std::isnan(value))
        return std::uint16_t(sign | 0x7e00);
    // Values from 65504 up to just below 65536 are not caught here; they truncate to 0x7bff.
    if (a >= 65536.0)
        return std::uint16_t(sign | 0x7c00);
    // Below 2^-14 a half counts in steps of 2^-24, so scaling by 2^24 and flooring gives the
    // mantissa directly. Anything under one step becomes 0.
    if (a < std::ldexp(1.0, -14))
        return std::uint16_t(sign | std::uint16_t(std::floor(std::ldexp(a, 24)))); // denormal or zero
    int e;
    const double m = std::frexp(a, &e); // a = m·2^e, m in [0.5, 1)
    // frexp puts m in [0.5, 1) where the format wants [1, 2), hence one less: 1.0 comes back as
    // 0.5 * 2^1, giving exponent 0, mantissa 0 and 0x3c00.
    const int exponent = e - 1;
    const std::uint16_t mantissa = std::uint16_t(std::floor((m * 2.0 - 1.0) * 1024.0));
    return std::uint16_t(sign | ((exponent + 15) << 10) | mantissa);
}
} // namespace

TEST(HalfFloat, WorkedValues)
{
    struct Case
    {
        float in;
        std::uint16_t expected;
    };
    const Case cases[] = {
        {1.0f, 0x3c00},
        {-2.0f, 0xc000},
        {65520.0f, 0x7bff}, // truncated, not rounded to infinity
        {65504.0f, 0x7bff},
        {65536.0f, 0x7c00},
        {1e-8f, 0x0000},
        {std::numeric_limits<float>::infinity(), 0x7c00},
        {-std::numeric_limits<float>::infinity(), 0xfc00},
        {0.0f, 0x0000},
        {-0.0f, 0x8000},
        {std::ldexp(1.0f, -14), 0x0400},        // smallest normal half
        {std::ldexp(1.0f, -15), 0x0200},        // denormal
        {std::ldexp(1.0f, -24), 0x0001},        // smallest denormal
        {std::ldexp(1.0f, -25), 0x0000},        // below it
        {std::ldexp(1023.0f, -24), 0x03ff},     // largest denormal
        {1.0f + std::ldexp(1.0f, -11), 0x3c00}, // half an ulp: truncated
        {1.0f + std::ldexp(1.0f, -10), 0x3c01},
        {1e30f, 0x7c00},
    };
    for (const Case& c : cases)
        EXPECT_EQ(FloatToHalf(c.in), c.expected) << c.in;
}

TEST(HalfFloat, NaNStaysNaN)
{
    // 0x7f800001, 0x7f801fff and 0xff800001 set only bits among the low 13, which the shift
    // discards; without special handling they would turn into infinities.
    const std::uint32_t nans[] = {0x7fc00000u, 0x7f800001u, 0x7f801fffu, 0xff800001u, 0x7fffffffu, 0x7f802000u};
    for (std::uint32_t bits : nans)
    {
        const std::uint16_t h = FloatToHalf(FromBits(bits));
        EXPECT_EQ(h & 0x7c00, 0x7c00) << std::hex << bits;
        EXPECT_NE(h & 0x03ff, 0) << std::hex << bits;
        EXPECT_EQ(h & 0x8000, (bits >> 16) & 0x8000) << std::hex << bits;
    }
    // A NaN with upper mantissa bits keeps them.
    EXPECT_EQ(FloatToHalf(FromBits(0x7fc00000u)), 0x7e00);
    // Bit 13 is the lowest mantissa bit that survives the shift by 13, and it arrives as bit 0.
    EXPECT_EQ(FloatToHalf(FromBits(0x7f802000u)), 0x7c01);
}

TEST(HalfFloat, TablesAgreeWithIndependentConversion)
{
    std::mt19937 rng(8);
    std::uniform_int_distribution<std::uint32_t> bits;
    for (int n = 0; n < 200000; ++n)
    {
        const std::uint32_t b = bits(rng);
        const float f = FromBits(b);
        // The reference returns one fixed NaN pattern, so NaN inputs cannot be compared with it.
        if (std::isnan(f))
            continue;
        ASSERT_EQ(FloatToHalf(f), ReferenceHalf(f)) << std::hex << b;
    }
    // Every exponent, both signs.
    for (std::uint32_t e = 0; e < 255; ++e)
        for (std::uint32_t b : {e << 23, (e << 23) | 0x7fffffu, (e << 23) | 0x80000000u | 0x1234u})
            ASSERT_EQ(FloatToHalf(FromBits(b)), ReferenceHalf(FromBits(b))) << std::hex << b;
}

TEST(HalfFloat, BuildSetsFlagAndTables)
{
    FloatToHalfTables t{};
    BuildFloatToHalfTables(t);
    EXPECT_EQ(t.m_Built, 1);
    // Biased exponent 127 is 2^0, which a half stores with its own bias of 15.
    EXPECT_EQ(t.m_Base[127], 15 << 10);
    EXPECT_EQ(t.m_Shift[127], 13);
    EXPECT_EQ(t.m_Base[255], 0x7c00);
    EXPECT_EQ(t.m_Shift[255], 13);
    // A shift of 24 clears all 23 mantissa bits, leaving just the base.
    EXPECT_EQ(t.m_Shift[0], 24);
    EXPECT_EQ(GetFloatToHalfTables().m_Built, 1);
}

TEST(HalfFloat, HalfToFloatWorkedValues)
{
    const struct
    {
        std::uint16_t half;
        std::uint32_t floatBits;
    } cases[] = {
        {0x3C00, 0x3F800000u}, // 1
        {0x0000, 0x00000000u}, // +0
        {0x8000, 0x80000000u}, // -0 keeps its sign
        {0x7C00, 0x7F800000u}, // +infinity
        {0xFC00, 0xFF800000u}, // -infinity
        {0x0001, 0x33800000u}, // 2^-24, the smallest subnormal
        {0x03FF, 0x387FC000u}, // the largest subnormal
        {0x7BFF, 0x477FE000u}, // 65504
        {0x7E01, 0x7FC02000u}, // NaN keeps its mantissa
    };
    // For 0x0001 the leading one moves up ten places, taking the exponent from 113 to 103, and 103
    // << 23 is 0x33800000.
    for (const auto& c : cases)
    {
        float f;
        HalfToFloat(c.half, f);
        std::uint32_t bits;
        std::memcpy(&bits, &f, sizeof(bits));
        // Compared as bits, because as floats -0 equals +0 and a NaN does not equal itself.
        EXPECT_EQ(bits, c.floatBits) << std::hex << c.half;
    }
}

TEST(HalfFloat, HalfToFloatOfEveryPatternMatchesTheValue)
{
    for (std::uint32_t h = 0; h < 65536; ++h)
    {
        const bool negative = (h & 0x8000u) != 0;
        const int exponent = int((h >> 10) & 31u);
        const int mantissa = int(h & 0x3ffu);
        float f;
        HalfToFloat(std::uint16_t(h), f);
        ASSERT_EQ(std::signbit(f), negative) << std::hex << h;
        if (exponent == 31)
        {
            ASSERT_EQ(std::isnan(f), mantissa != 0) << std::hex << h;
            ASSERT_EQ(std::isinf(f), mantissa == 0) << std::hex << h;
            // Infinities and NaNs have no finite magnitude to compare.
            continue;
        }
        // The value worked out in double from its definition.
        const double magnitude =
            exponent == 0 ? std::ldexp(double(mantissa), -24) : std::ldexp(1.0 + mantissa / 1024.0, exponent - 15);
        // Exact equality is right here: every finite half fits a float and a double without
        // rounding.
        ASSERT_EQ(double(f), negative ? -magnitude : magnitude) << std::hex << h;
        // And back: every finite half survives the trip.
        ASSERT_EQ(FloatToHalf(f), std::uint16_t(h)) << std::hex << h;
    }
}
