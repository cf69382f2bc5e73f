/*
 * Checks the string helpers against literal expected results: comparison, prefixes and suffixes,
 * joining, trimming, splitting, hex conversion and the hash. The tests share no state, so they can
 * run in any order. Where a function has many edge cases, a local table of inputs runs through one
 * loop, and the failing input is printed with the mismatch.
 */
#include "Runtime/Core/Utilities/StringUtilities.h"

#include <gtest/gtest.h>

#include <cstring>
#include <vector>

TEST(StringUtilities, CompareReturnsByteDifferences)
{
    EXPECT_EQ(StrCmp("abc", "abc"), 0);
    EXPECT_LT(StrCmp("abc", "abd"), 0);
    // The terminator takes part as byte 0, so the shorter text gives 0 - 'c'.
    EXPECT_EQ(StrCmp("ab", "abc"), -'c');
    // Unsigned bytes: 0xe9 sorts after "z".
    EXPECT_GT(StrCmp("\xe9", "z"), 0);
    EXPECT_EQ(StrICmp("HeLLo", "hello"), 0);
    EXPECT_NE(StrICmp("\xc9", "\xe9"), 0); // only ASCII folds
    // Both sides fold before the subtraction: the result is -1, where the raw bytes would give 65
    // - 98 = -33.
    EXPECT_EQ(StrICmp("A", "b"), 'a' - 'b');
}

TEST(StringUtilities, PrefixAndSuffix)
{
    EXPECT_TRUE(BeginsWith("abc", ""));
    EXPECT_TRUE(BeginsWith("abc", "ab"));
    EXPECT_FALSE(BeginsWith("ab", "abc"));
    EXPECT_TRUE(BeginsWithCaseInsensitive("ABC", "ab"));
    EXPECT_TRUE(EndsWith("file.TXT", 8, "TXT", 3));
    EXPECT_FALSE(EndsWith("file.TXT", 8, "txt", 3));
    EXPECT_TRUE(EndsWithCaseInsensitive("file.TXT", 8, "txt", 3));
    // A suffix longer than the text has to be refused by length, before any byte ahead of the text
    // is read.
    EXPECT_FALSE(EndsWith("ab", 2, "abc", 3));
    EXPECT_TRUE(EndsWith(QueltStr("name.assets"), ".assets"));
}

TEST(StringUtilities, PathStartsWithDirectoryNoCase)
{
    struct Case
    {
        const char* path;
        const char* directory;
        bool expected;
    };
    // A match has to end at a path boundary: "assetsX/y" shares the letters of "assets" but lies
    // in another directory.
    const Case cases[] = {
        {"anything", "", true},         {"Assets/x", "assets", true},  {"assets", "ASSETS", true},
        {"assetsX/y", "assets", false}, {"assets/y", "assets/", true}, {"ass", "assets", false},
    };
    for (const Case& c : cases)
        EXPECT_EQ(PathStartsWithDirectoryNoCase(c.path, c.directory), c.expected) << c.path << " " << c.directory;
}

TEST(StringUtilities, JoinAndTrim)
{
    EXPECT_EQ(Append("ab", "cd"), "abcd");
    EXPECT_EQ(AppendToString(QueltStr("ab"), "cd"), "abcd");
    EXPECT_EQ(JoinWithSeparator("a", ", ", "b"), "a, b");
    EXPECT_EQ(JoinWithSeparator("", ", ", "b"), "b");
    EXPECT_EQ(JoinWithSeparator("a", ", ", ""), "a");
    EXPECT_EQ(TrimCharacters("  x y  ", " "), "x y");
    EXPECT_EQ(TrimCharacters("   ", " "), "");
    // The set is a list of single characters in any order, not a substring to remove.
    EXPECT_EQ(TrimCharacters("\t-x-\n", "\t\n-"), "x");
}

TEST(StringUtilities, SplitString)
{
    struct Case
    {
        const char* text;
        int maxParts;
        std::vector<const char*> expected;
    };
    // With maxParts 2, "a,,b,c" gives "a" and then stops splitting. Only the separator that ended
    // "a" is consumed, so the rest keeps its leading comma: ",b,c".
    const Case cases[] = {
        {"a,,b,c", 0, {"a", "b", "c"}},
        {"a,,b,c", 2, {"a", ",b,c"}},
        {",a,", 0, {"a"}},
        {"", 0, {}},
        {"a,", 2, {"a"}}, // the remainder is empty
        {"a,b", -1, {"a", "b"}},
        {"a,b,c", 1, {"a,b,c"}},
    };
    for (const Case& c : cases)
    {
        QueltStrArray parts;
        // An element already present shows that SplitString appends; hence the + 1 in the size and
        // index checks below.
        parts.push_back("kept");
        SplitString(c.text, ',', parts, c.maxParts);
        ASSERT_EQ(parts.size(), c.expected.size() + 1) << c.text << " " << c.maxParts;
        for (size_t i = 0; i < c.expected.size(); ++i)
            EXPECT_EQ(parts[i + 1], c.expected[i]) << c.text;
    }
    // Length 6 ends the text after "x;;y;z", so the last piece is "z" and not "zzz".
    const QueltStrArray pieces = SplitCharsBySeparator("x;;y;zzz", 6, ';');
    ASSERT_EQ(pieces.size(), 3u);
    EXPECT_EQ(pieces[2], "z");
}

TEST(StringUtilities, HexRoundTrip)
{
    const unsigned char bytes[] = {0x00, 0x7f, 0xab, 0xff};
    EXPECT_EQ(BytesToHexString(bytes, 4), "007fabff");
    unsigned char back[4] = {};
    HexToBytes("007FaBff", 4, back);
    EXPECT_EQ(std::memcmp(back, bytes, 4), 0);
}

TEST(StringUtilities, ComputeStringHash)
{
    // The final scrambling, written out again here so that a change to any of its steps in the
    // hash fails the test.
    auto mix = [](uint32_t h)
    {
        h *= 8193u;
        h ^= h >> 7;
        h *= 9u;
        h ^= h >> 17;
        h *= 33u;
        return h;
    };
    EXPECT_EQ(ComputeStringHash(""), mix(2166136261u));
    EXPECT_EQ(ComputeStringHash("a"), mix((2166136261u ^ 'a') * 16777619u));
    // High bytes enter sign-extended.
    EXPECT_EQ(ComputeStringHash("\x80"), mix((2166136261u ^ 0xffffff80u) * 16777619u));
}
