/*
 * Checks the platform functions against fixed expected values: known digest vectors, one system
 * error text, a UTF-8 to UTF-16 round trip and ordering rules for the clock and date. Each test
 * stands alone, and some outputs are filled with stale content first so that a call which leaves
 * them alone is noticed.
 */
#include "Runtime/Storage/Files/SystemFunctions.h"

#include "Runtime/Core/Utilities/StringUtilities.h"

#include <gtest/gtest.h>

#include <cstring>
#include <ctime>
#include <string>

namespace
{
std::string Hex(const uint8_t* digest, size_t count)
{
    return BytesToHexString(digest, count).c_str();
}

TEST(SystemFunctions, DigestsMatchTheStandardVectors)
{
    struct Case
    {
        std::string text;
        const char* md5;
        const char* sha1;
    };
    // The 56-byte text is a padding edge case: 56 bytes plus the 0x80 byte and the 8-byte length
    // make 65, so both hashes need a second 64-byte block.
    const Case cases[] = {
        {"", "d41d8cd98f00b204e9800998ecf8427e", "da39a3ee5e6b4b0d3255bfef95601890afd80709"},
        {"abc", "900150983cd24fb0d6963f7d28e17f72", "a9993e364706816aba3e25717850c26c9cd0d89d"},
        {"abcdbcdecdefdefgefghfghighijhijkijkljklmklmnlmnomnopnopq", "8215ef0796a20bcaaae116d3876c664a",
         "84983e441c3bd26ebaae4aa1f95129e5e54670f1"},
        {std::string(1000, 'a'), "cabe45dcc9ae5b66ba86600cca6b8ba8", "291e9a6c66994949b57ba5e650361e98fc36b1ba"},
    };
    for (const Case& c : cases)
    {
        uint8_t digest[20];
        ASSERT_TRUE(ComputeCryptoHash(c.text.data(), c.text.size(), digest, true));
        EXPECT_EQ(c.md5, Hex(digest, 16)) << c.text.size();
        ASSERT_TRUE(ComputeCryptoHash(c.text.data(), c.text.size(), digest, false));
        EXPECT_EQ(c.sha1, Hex(digest, 20)) << c.text.size();
    }
    uint8_t digest[16];
    // Filled with 0xff so that the zeros checked below can only come from the failing call.
    std::memset(digest, 0xff, sizeof(digest));
    EXPECT_FALSE(ComputeMD5(nullptr, 4, digest));
    EXPECT_EQ(std::string(32, '0'), Hex(digest, 16)) << "zeroed on failure";
}

TEST(SystemFunctions, WindowsErrorMessagesCarryTheCodeInHex)
{
    const QueltStr text = FormatWindowsErrorMessage(5);
    // Position 0 means the message starts with this text; more may follow.
    EXPECT_EQ(0u, text.find("Operation has failed with error 0x5: Access is denied.")) << text.c_str();
}

TEST(SystemFunctions, TextConversionRoundTripsAndRefusesSmallBuffers)
{
    const char* text = "K\xc3\xa4se \xe2\x82\xac"; // "Käse €"
    char16_t wide[16];
    // Six characters take 9 UTF-8 bytes but 6 UTF-16 units; the terminator makes 7.
    ASSERT_EQ(7, Utf8ToWideBuffer(text, wide, 16));
    EXPECT_EQ(u'\u00e4', wide[1]);
    EXPECT_EQ(u'\u20ac', wide[5]);
    EXPECT_EQ(0, wide[6]);
    QueltStr narrow("stale");
    WideToNarrow(wide, 6, narrow);
    EXPECT_EQ(text, narrow);
    WideToNarrow(wide, 0, narrow);
    EXPECT_TRUE(narrow.empty());

    EXPECT_EQ(0, Utf8ToWideBuffer(text, wide, 6)) << "no room for the terminator";
    EXPECT_EQ(0, wide[0]);
}

TEST(SystemFunctions, ClockAndDate)
{
    const double first = GetTimeSinceStartup();
    EXPECT_GE(first, 0.0);
    EXPECT_GE(GetTimeSinceStartup(), first);
    const DateTime now = GetCurrentDateTime();
    EXPECT_EQ(0, now.fraction);
    const uint64_t seconds = now.GetSeconds();
    EXPECT_LE(seconds, uint64_t(time(nullptr)));
    // Five seconds of slack keep a slow run from failing.
    EXPECT_GE(seconds + 5, uint64_t(time(nullptr)));
}
} // namespace
