/*
 * Pins down the formatting and parsing functions by example, with tables of cases for the parsers.
 * The cases concentrate on the edges: cut buffers, special float values, the limits of the integer
 * types, and text that ends early or goes on with other characters.
 */
#include "Runtime/Core/Utilities/StringFormat.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <string>

TEST(StringFormat, FormatsLikePrintfAndCutsLongResults)
{
    EXPECT_EQ(Format("%d-%s", 3, "x"), "3-x");
    const std::string longText(20000, 'y');
    const QueltStr cut = Format("%s", longText.c_str());
    // The 10240-byte buffer loses one byte to the terminator.
    EXPECT_EQ(cut.size(), 10239u);
    EXPECT_EQ(cut.find_first_not_of('y'), QueltStr::npos);
}

TEST(StringFormat, FloatToStringNamesSpecialValues)
{
    EXPECT_EQ(FloatToString(1.5f, "%.2f"), "1.50");
    EXPECT_EQ(FloatToString(std::numeric_limits<float>::quiet_NaN(), "%.2f"), "NaN");
    EXPECT_EQ(FloatToString(std::numeric_limits<float>::infinity(), "%f"), "Infinity");
    EXPECT_EQ(FloatToString(-std::numeric_limits<float>::infinity(), "%f"), "-Infinity");
    // The 256-byte buffer cuts at 255 characters.
    EXPECT_EQ(FloatToString(1.0f, "%0300.1f").size(), 255u);
}

TEST(StringFormat, IntegersToText)
{
    EXPECT_EQ(IntToString(-42), "-42");
    EXPECT_EQ(UnsignedIntToString(4294967295u), "4294967295");
    // Written as a subtraction because 9223372036854775808 does not fit in long long before the
    // minus sign is applied.
    EXPECT_EQ(Int64ToString(-9223372036854775807LL - 1), "-9223372036854775808");
    EXPECT_EQ(UnsignedInt64ToString(18446744073709551615ULL), "18446744073709551615");
    EXPECT_EQ(DoubleToString(0.25), "0.250000");
}

TEST(StringFormat, StringToIntFollowsStrtolClampedTo32Bits)
{
    EXPECT_EQ(StringToInt("  -17abc"), -17);
    EXPECT_EQ(StringToInt("+8"), 8);
    EXPECT_EQ(StringToInt("x1"), 0);
    EXPECT_EQ(StringToInt(""), 0);
    EXPECT_EQ(StringToInt("2147483647"), 2147483647);
    EXPECT_EQ(StringToInt("99999999999"), 2147483647);
    EXPECT_EQ(StringToInt("-2147483648"), -2147483647 - 1);
    // This number is beyond 64 bits too, so strtol has already limited it before the 32-bit clamp
    // applies.
    EXPECT_EQ(StringToInt("-99999999999999999999999"), -2147483647 - 1);
}

TEST(StringFormat, SimpleStringToFloat)
{
    struct Case
    {
        const char* text;
        float value;
        int used;
    };
    // The values can be compared exactly: the fractions are summed in double, and any tiny error
    // there disappears when the result is narrowed to float.
    const Case cases[] = {
        {"12.5", 12.5f, 4}, {"-0.25x", -0.25f, 5}, {"+3", 3.0f, 2}, {"1e5", 1.0f, 1}, {"", 0.0f, 0}, {".5", 0.5f, 2},
    };
    for (const Case& c : cases)
    {
        // Starts at -1 so that the empty text, which expects 0, also proves that the count was
        // written.
        int used = -1;
        EXPECT_EQ(SimpleStringToFloat(c.text, &used), c.value) << c.text;
        EXPECT_EQ(used, c.used) << c.text;
    }
    EXPECT_EQ(SimpleStringToFloat("7", nullptr), 7.0f);
}

TEST(StringFormat, LooksLikeNumber)
{
    struct Case
    {
        const char* text;
        bool expected;
    };
    // Point and comma share one allowance, so "1.2,3" fails just as "1.2.3" does, and a minus sign
    // after the first character fails as well.
    const Case cases[] = {
        {"-1,5", true}, {"1.2.3", false}, {"+", false},   {"", false},   {"12", true},     {"1.", true},
        {"1-2", false}, {"1/2", false},   {"1 2", false}, {"1a", false}, {"1.2,3", false}, {"+.5", true},
    };
    for (const Case& c : cases)
        EXPECT_EQ(LooksLikeNumber(c.text), c.expected) << '"' << c.text << '"';
    EXPECT_TRUE(LooksLikeNumber(QueltStr("3,0")));
}

TEST(StringFormat, VersionStringToNumber)
{
    struct Case
    {
        const char* text;
        uint32_t expected;
    };
    // In "5.3.1a123" type 2 gives 0x4000 and the build digits fill the three lowest nibbles, so
    // the lower half is 0x4123. The unknown type in "5.3.1x7" adds nothing and leaves 0x0007.
    const Case cases[] = {
        {"", 0},
        {"5.3.1p2", 0x0531a002}, // type 5 in bits 13-15
        {"5.3", 0x05308000},     // default "r" is 4
        {"19.1.0f1", 0x19108001},
        {"2017.1.0b3", 0x20000007}, // two major digits at most: "1" is the type, "7" the build
        {"5.", 0x05008000},
        {"5.3.1a123", 0x05314123},
        {"5.3.1d", 0x05312000},
        {"5.3.1x7", 0x05310007},
    };
    for (const Case& c : cases)
        EXPECT_EQ(VersionStringToNumber(c.text), c.expected) << c.text;
}
