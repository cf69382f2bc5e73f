/*
 * Checks the name hashes against fixed CRC-32 values and against each other. The same text is
 * hashed as UTF-8 bytes and as UTF-16 units, and both must give one value, since a name hashed
 * from a script string has to equal the one hashed from bytes. The low-byte variant is held to
 * agree only where that byte is the whole character.
 */
#include "Runtime/Animator/Controller/NameHash.h"

#include <gtest/gtest.h>

#include <string>

namespace
{
// Expected values from Python: zlib.crc32(name.encode("utf-8")).
TEST(NameHash, MatchesZlibCRC32ForUTF8AndUTF16Names)
{
    const struct
    {
        const char* utf8;
        std::u16string utf16;
        uint32_t crc;
    } cases[] = {
        {"Hips", u"Hips", 0xded10611u},
        {"Hips/Spine", u"Hips/Spine", 0x8c21c2ceu},
        {"Base Layer.Idle", u"Base Layer.Idle", 0x55694079u},
        {"\xc3\x9c"
         "n\xc3\xaf"
         "code\xe5\x90\x8d",
         u"\u00dcn\u00efcode\u540d", 0xdc3c0bf5u},
        {"\xc3\xa9", u"\u00e9", 0x0e048d3eu},
        // A pair of surrogates is one four-byte character.
        {"a\xf0\x9f\x98\x80", u"a\U0001F600", 0x4679c3b8u},
        {"", u"", 0u},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.utf8);
        EXPECT_EQ(ComputeStringCRC32(c.utf8), c.crc);
        EXPECT_EQ(NameHashOfUTF16(c.utf16.data(), c.utf16.size()), c.crc);
    }
}

TEST(NameHash, TheUTF16VariantHashesTheLowByteOfEveryUnit)
{
    const std::u16string ascii = u"Hips/Spine";
    // In ASCII the low byte of a unit is the whole character, so both hashes read the same ten
    // bytes.
    EXPECT_EQ(ComputeStringCRC32UTF16(ascii.data(), ascii.size()), ComputeStringCRC32("Hips/Spine"));
    // U+0148 has the low byte 0x48 ('H').
    const std::u16string wide = u"\u0148ips";
    EXPECT_EQ(ComputeStringCRC32UTF16(wide.data(), wide.size()), ComputeStringCRC32("Hips"));
    // UTF-8 writes U+0148 as the two bytes 0xc5 0x88, so the full hash differs from that of
    // "Hips".
    EXPECT_NE(NameHashOfUTF16(wide.data(), wide.size()), ComputeStringCRC32("Hips"));
    // Longer than the conversion run.
    const std::string longName(1000, 'x');
    const std::u16string longWide(1000, u'x');
    EXPECT_EQ(ComputeStringCRC32UTF16(longWide.data(), longWide.size()), ComputeStringCRC32(longName.c_str()));
}

TEST(NameHash, ANullScriptStringHashesToZero)
{
    EXPECT_EQ(AnimatorBindings::StringToHash(nullptr), 0u);
}
} // namespace
