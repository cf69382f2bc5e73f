/*
 * Checks the three forms of the string hash against fixed values and against each other, then
 * checks that the explicit-length form reads past zero bytes.
 */
#include "Runtime/Core/Utilities/StringHash32.h"

#include <gtest/gtest.h>

#include <cstring>

TEST(StringHash32, MatchesTheFnvAndMixOfItsDefinition)
{
    // Expected values computed independently of this code.
    struct Case
    {
        const char* text;
        uint32_t hash;
    };
    const Case kCases[] = {
        {"", 0x5902879eu},
        {"a", 0xd94aa0cfu},
        {"Horizontal", 0xf9ffccc3u},
        // Bytes above 0x7F are sign-extended before the exclusive-or.
        {"\xc3\xa9", 0x4aca278eu},
    };
    for (const Case& c : kCases)
    {
        EXPECT_EQ(ComputeStringHash32(c.text), c.hash) << c.text;
        EXPECT_EQ(ComputeStringHash32(c.text, std::strlen(c.text)), c.hash) << c.text;
        // A starting value no case expects, so the empty text must really store 0.
        size_t length = 99;
        EXPECT_EQ(ComputeStringHash32AndLength(c.text, length), c.hash) << c.text;
        EXPECT_EQ(length, std::strlen(c.text)) << c.text;
    }
}

TEST(StringHash32, LengthFormStopsAtItsLengthNotAtAZero)
{
    const char bytes[] = {'a', 0, 'b'};
    EXPECT_EQ(ComputeStringHash32(bytes, 1), ComputeStringHash32("a"));
    // The zero byte is hashed like any other: the exclusive-or changes nothing, but the
    // multiplication still does, and 'b' follows.
    EXPECT_NE(ComputeStringHash32(bytes, 3), ComputeStringHash32("a"));
}
