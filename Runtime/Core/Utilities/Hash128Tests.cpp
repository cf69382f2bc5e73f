/*
 * Checks the hex text of Hash128 and QueltGUID and the random GUIDs that Init makes. The two text
 * forms differ in digit order and in strictness: the hash reader accepts any text, while the GUID
 * reader refuses anything but 32 hex digits.
 */
#include "Runtime/Core/Utilities/Hash128.h"
#include "Runtime/Core/Utilities/QueltGUID.h"

#include <gtest/gtest.h>

#include <cstring>
#include <set>

namespace
{
TEST(Hash128Test, TextFormsRoundTrip)
{
    EXPECT_EQ(Hash128ToString(Hash128()), std::string(32, '0').c_str());
    EXPECT_EQ(HexStringToHash128(QueltStr(32, '0')), Hash128());

    Hash128 h;
    // Since 17 is 0x11, byte i prints as the digit i twice: 10 * 17 = 170 = 0xaa.
    for (int i = 0; i < 16; ++i)
        h.bytes[i] = uint8_t(i * 17);
    const QueltStr text = Hash128ToString(h);
    EXPECT_EQ(text, "00112233445566778899aabbccddeeff");
    EXPECT_EQ(HexStringToHash128(text), h);
    EXPECT_EQ(Hash128FromWordsToString(0x04030201u, 0x08070605u, 0u, 0xFFEEDDCCu), "010203040506070800000000ccddeeff");
}

TEST(Hash128Test, HexStringReadsLeniently)
{
    struct Case
    {
        const char* text;
        const char* expected;
    };
    // In "zz1g" the first pair gives 0 and the second 16 * 1 + 0 = 0x10.
    const Case cases[] = {
        {"0123456789", "01234567890000000000000000000000"}, // bytes 0-4, the rest zero
        {"ABCDEF", "abcdef00000000000000000000000000"},     // upper case digits
        {"zz1g", "00100000000000000000000000000000"},       // non-digits count as 0
        {"123", "12000000000000000000000000000000"},        // odd last character ignored
        {"", "00000000000000000000000000000000"},
        {"0102030405060708090a0b0c0d0e0f10ffff", "0102030405060708090a0b0c0d0e0f10"}, // at most 16 bytes
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.text);
        EXPECT_EQ(Hash128ToString(HexStringToHash128(c.text, std::strlen(c.text))), c.expected);
    }
}

TEST(QueltGUIDTest, TextRunsFromTheLowNibbleOfEachWord)
{
    EXPECT_EQ(GUIDToString(QueltGUID(15, 0, 0, 0)), "f0000000000000000000000000000000");
    // Each word prints its lowest digit first, so 0x12345678 reads "87654321" and 0x80000000 reads
    // "00000008".
    EXPECT_EQ(GUIDToString(QueltGUID(0x12345678u, 0x9ABCDEF0u, 1u, 0x80000000u)), "876543210fedcba91000000000000008");
}

TEST(QueltGUIDTest, TextRoundTripsAndMalformedTextIsRefused)
{
    for (int i = 0; i < 8; ++i)
    {
        QueltGUID guid;
        guid.Init();
        QueltGUID back;
        ASSERT_TRUE(StringToGUID(GUIDToString(guid), back));
        EXPECT_EQ(back, guid);
    }
    QueltGUID upper;
    EXPECT_TRUE(StringToGUID(QueltStr("F0000000000000000000000000000000"), upper));
    EXPECT_EQ(upper, QueltGUID(15, 0, 0, 0));

    const char* const malformed[] = {
        "",
        "f000000000000000000000000000000",   // 31 digits
        "f00000000000000000000000000000000", // 33 digits
        "g0000000000000000000000000000000",
        "f0000000-0000-0000-0000-000000000000",
        "f0000000 00000000000000000000000", // a space among 32 characters
    };
    for (const char* text : malformed)
    {
        SCOPED_TRACE(text);
        // Starts out non-zero, so the check below shows that refused text clears the output and
        // does not just leave it alone.
        QueltGUID guid(1, 2, 3, 4);
        EXPECT_FALSE(StringToGUID(text, std::strlen(text), guid));
        EXPECT_FALSE(guid.IsValid());
    }
}

TEST(QueltGUIDTest, NewGUIDsAreRandomVersion4)
{
    std::set<QueltGUID> seen;
    for (int i = 0; i < 64; ++i)
    {
        QueltGUID guid;
        guid.Init();
        EXPECT_EQ((guid.data[1] >> 28) & 0xF, 4u); // high nibble of byte 7
        // The top two bits of the byte must be 10; the mask leaves the other six free.
        EXPECT_EQ((guid.data[2] & 0xC0), 0x80u);   // variant bits of byte 8
        seen.insert(guid);
    }
    // The set drops duplicates, so a full count means that no GUID came up twice.
    EXPECT_EQ(seen.size(), 64u);
}
} // namespace
