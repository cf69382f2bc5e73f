/*
 * Checks the UTF-8 and UTF-16 conversions with tables of exact bytes and units, and with a round
 * trip over the basic plane. Sentinels in the buffers and counters show what a call wrote and that
 * it stayed within its bounds. One test calls the decoder core directly, because only there can
 * the cursor positions be seen; the others go through the buffer, array, string and path wrappers.
 */
#include "Runtime/Core/Utilities/TextEncoding.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace
{
// One decoder input with its expected outcome; units is empty wherever ok is false.
struct Utf8Case
{
    const char* name;
    std::string input;
    bool ok;
    std::u16string units;
};

// The cut-off rows succeed with the text before the cut, even for f8 88, whose lead is illegal in
// a complete sequence: the decoder tests for missing bytes first. The row with an embedded zero
// passes its length explicitly, since a plain literal would end at the zero.
const Utf8Case kUtf8Cases[] = {
    {"ascii", "abc", true, u"abc"},
    {"two-byte", "\xc3\xa9", true, u"\u00e9"},
    {"three-byte", "\xe2\x82\xac", true, u"\u20ac"},
    {"four-byte becomes one replacement", "\xf0\x9f\x98\x80", true, u"\ufffd"},
    {"largest code point", "\xf4\x8f\xbf\xbf", true, u"\ufffd"},
    {"overlong two-byte", "\xc0\x80", false, u""},
    {"overlong c1", "\xc1\xbf", false, u""},
    {"overlong three-byte", "\xe0\x80\xaf", false, u""},
    {"overlong four-byte", "\xf0\x80\x80\xaf", false, u""},
    {"encoded surrogate", "\xed\xa0\x80", false, u""},
    {"above U+10FFFF", "\xf4\x90\x80\x80", false, u""},
    {"lead above f4", "x\xf5\x80\x80\x80", false, u""},
    {"five-byte", "\xf8\x88\x80\x80\x80", false, u""},
    {"lone continuation", "a\x80z", false, u""},
    {"bad continuation", "\xc3(", false, u""},
    {"truncated three-byte", "a\xe2\x82", true, u"a"},
    {"truncated lead only", "ab\xf0", true, u"ab"},
    {"truncated five-byte", "\xf8\x88", true, u""},
    {"embedded zero", std::string("a\0b", 3), true, std::u16string(u"a\0b", 3)},
    {"empty", "", true, u""},
};
} // namespace

TEST(TextEncoding, UTF8ToUTF16BufferTable)
{
    for (const Utf8Case& c : kUtf8Cases)
    {
        // One unit more than the decoder may fill; the last "#" must survive.
        std::vector<char16_t> buffer(c.input.size() + 1, u'#');
        size_t count = 12345;
        const bool ok = ConvertUTF8ToUTF16Buffer(c.input.data(), c.input.size(), buffer.data(), &count);
        EXPECT_EQ(ok, c.ok) << c.name;
        // Stops the test on a wrong count, because the next line reads that many units from the
        // buffer.
        ASSERT_EQ(count, c.units.size()) << c.name;
        EXPECT_EQ(std::u16string(buffer.data(), count), c.units) << c.name;
        // Never more than one unit per byte.
        EXPECT_EQ(buffer[c.input.size()], u'#') << c.name;
    }
}

TEST(TextEncoding, ArrayConversionEndsEmptyOnIllegalInput)
{
    std::vector<char16_t> units;
    EXPECT_TRUE(ConvertUTF8ToUTF16Array(QueltStr("h\xc3\xa9"), units));
    EXPECT_EQ(std::u16string(units.begin(), units.end()), u"h\u00e9");
    // "ok" is decoded before the illegal c0, yet the array must end up empty.
    EXPECT_FALSE(ConvertUTF8ToUTF16Array("ok\xc0\x80", 4, units));
    EXPECT_TRUE(units.empty());
    // A lead byte whose sequence would pass the end counts as truncated input.
    EXPECT_TRUE(ConvertUTF8ToUTF16Array("ok\xff", 3, units));
    EXPECT_EQ(std::u16string(units.begin(), units.end()), u"ok");
}

TEST(TextEncoding, CoreStopsAtTheOffendingLeadByte)
{
    const uint8_t text[] = {'a', 0xed, 0xa0, 0x80, 'b'};
    char16_t out[8] = {};
    // Lenient mode rejects an encoded surrogate already as an illegal sequence
    // (second byte above 0x9f after 0xed), leaving the cursor at it.
    const uint8_t* source = text;
    char16_t* target = out;
    // The "a" before the bad sequence is still delivered: both cursors have moved by exactly one.
    EXPECT_EQ(ConvertUTF8ToUTF16(&source, text + 5, &target, out + 8, true), kConversionSourceIllegal);
    EXPECT_EQ(source, text + 1);
    EXPECT_EQ(target, out + 1);

    const uint8_t truncated[] = {'a', 0xe2, 0x82};
    source = truncated;
    target = out;
    // Strict mode reports the cut-off sequence in the same way, with the cursor back on its lead
    // byte 0xe2 rather than at the end.
    EXPECT_EQ(ConvertUTF8ToUTF16(&source, truncated + 3, &target, out + 8, false), kConversionSourceExhausted);
    EXPECT_EQ(source, truncated + 1);
}

TEST(TextEncoding, UTF16ToUTF8)
{
    struct Case
    {
        const char* name;
        std::u16string units;
        std::string bytes;
    };
    // The encoder joins a pair into four bytes but writes a lone surrogate as three. Those three
    // bytes would not decode again, so these rows compare bytes only.
    const Case cases[] = {
        {"ascii", u"ab", "ab"},
        {"two-byte", u"\u00e9", "\xc3\xa9"},
        {"three-byte", u"\u20ac", "\xe2\x82\xac"},
        {"pair", u"\U0001F600", "\xf0\x9f\x98\x80"},
        {"lone high surrogate", std::u16string(1, char16_t(0xd800)), "\xed\xa0\x80"},
        {"lone low surrogate", std::u16string(1, char16_t(0xdc00)), "\xed\xb0\x80"},
        {"high at the end", std::u16string(u"a") + char16_t(0xdbff), "a\xed\xaf\xbf"},
        {"empty", u"", ""},
    };
    for (const Case& c : cases)
    {
        // Four bytes per unit is the room that the encoder demands of its caller; the extra one
        // keeps data() usable for the empty row.
        std::string buffer(4 * c.units.size() + 1, '#');
        size_t count = 999;
        EXPECT_TRUE(ConvertUTF16ToUTF8Buffer(c.units.data(), c.units.size(), buffer.data(), &count)) << c.name;
        EXPECT_EQ(buffer.substr(0, count), c.bytes) << c.name;
        QueltStr s;
        ConvertUTF16StringToUTF8(c.units.data(), c.units.size(), s);
        EXPECT_EQ(std::string(s.data(), s.size()), c.bytes) << c.name;
    }
}

TEST(TextEncoding, RoundTripOfTheBasicPlane)
{
    std::u16string all;
    // Surrogates are left out because the decoder refuses their encoded form. That leaves 65535 -
    // 2048 = 63487 units, covering the one-, two- and three-byte lengths and their borders.
    for (uint32_t cp = 1; cp < 0x10000; ++cp)
        if (cp < 0xd800 || cp > 0xdfff)
            all += static_cast<char16_t>(cp);
    QueltStr utf8;
    ConvertUTF16StringToUTF8(all.data(), all.size(), utf8);
    std::vector<char16_t> back;
    ASSERT_TRUE(ConvertUTF8ToUTF16Array(utf8, back));
    EXPECT_EQ(std::u16string(back.begin(), back.end()), all);
}

TEST(TextEncoding, Utf8PathToWide)
{
    char16_t buffer[16];
    // Six bytes become five units, and both slashes turn into backslashes.
    ConvertUtf8PathToWide("a/\xc3\xa9/c", buffer, 16);
    EXPECT_EQ(std::u16string(buffer), u"a\\\u00e9\\c");
    // Three letters are converted before the failure; the buffer must still read as empty.
    ConvertUtf8PathToWide("bad\xed\xa0\x80", buffer, 16);
    EXPECT_EQ(buffer[0], 0);
    // 20 bytes and a terminator exceed the 16 units. The text is refused whole, not cut.
    ConvertUtf8PathToWide("much too long for it", buffer, 16);
    EXPECT_EQ(buffer[0], 0);
}
