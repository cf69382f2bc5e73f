/*
 * Compares digests with known hex values for inputs whose lengths take different paths through the
 * padding.
 */
#include "Runtime/Core/Utilities/SHA1.h"

#include <gtest/gtest.h>
#include <cstdio>
#include <string>

namespace
{
std::string Hex(const uint8_t digest[20])
{
    // 40 digits and a NUL; each snprintf overwrites the NUL left by the one before.
    char text[41];
    for (int i = 0; i < 20; ++i)
        std::snprintf(text + 2 * i, 3, "%02x", digest[i]);
    return text;
}
} // namespace

// Values from FIPS 180-4's examples and python3's hashlib.sha1.
TEST(SHA1, KnownDigests)
{
    struct Case
    {
        std::string input;
        const char* digest;
    };
    // The 56-byte text needs a second padding block and 55 bytes just fit in one. 64 bytes leave
    // nothing over, so the final block is padding alone.
    const Case cases[] = {
        {"", "da39a3ee5e6b4b0d3255bfef95601890afd80709"},
        {"abc", "a9993e364706816aba3e25717850c26c9cd0d89d"},
        {"abcdbcdecdefdefgefghfghighijhijkijkljklmklmnlmnomnopnopq", "84983e441c3bd26ebaae4aa1f95129e5e54670f1"},
        {std::string(55, 'a'), "c1c8bbdc22796e28c0e15163d20899b65621d65a"},
        {std::string(64, 'a'), "0098ba824b5c16427bd7a1122a5a442a25ec644d"},
        {std::string(1000, 'a'), "291e9a6c66994949b57ba5e650361e98fc36b1ba"},
    };
    for (const Case& c : cases)
    {
        uint8_t digest[20];
        ComputeSHA1(c.input.data(), c.input.size(), digest);
        EXPECT_EQ(Hex(digest), c.digest) << c.input.size() << " bytes";
    }
}
