// Expected values computed with python3 zlib.crc32 and md5sum/hashlib.
#include "Runtime/Core/Utilities/CRC32.h"
#include "Runtime/Core/Utilities/MD5.h"
#include "Runtime/Core/Utilities/HashTestMessages.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

namespace
{

struct CRCCase
{
    int length;
    uint32_t crc;
};
const CRCCase kCRCCases[] = {
    {0, 0x00000000u},  {1, 0xe8b7be43u},   {3, 0x352441c2u},   {9, 0xcbf43926u},   {43, 0x414fa339u},
    {15, 0x7c619edcu}, {16, 0x191f3d9fu},  {31, 0xd07f9b5bu},  {32, 0xa10e8695u},  {95, 0x8723b1b8u},
    {96, 0xee8628edu}, {191, 0x15b10702u}, {192, 0x13764321u}, {200, 0x0ff16903u}, {1000, 0x17bc2a46u},
};

TEST(CRC32Test, MatchesZlibOnEveryLength)
{
    for (const CRCCase& c : kCRCCases)
    {
        SCOPED_TRACE(c.length);
        const std::string m = HashTestMessage(c.length);
        EXPECT_EQ(ComputeCRC32(m.data(), m.size()), c.crc);
    }
}

TEST(CRC32Test, PublishedCheckValueAndChainedRanges)
{
    uint32_t crc = FinalizeCRC32(0);
    EXPECT_EQ(crc, 0xFFFFFFFFu);
    crc = UpdateCRC32(crc, "1234", 4);
    crc = UpdateCRC32(crc, "56789", 5);
    EXPECT_EQ(FinalizeCRC32(crc), 0xCBF43926u);
}

// Random contents, lengths, alignments and running values: the fast path
// must equal the byte-wise table loop everywhere.
TEST(CRC32Test, EqualsTheByteWiseLoopOnRandomRanges)
{
    std::vector<uint8_t> bytes(4096 + 16);
    uint32_t x = 0x9E3779B9u;
    auto next = [&x]
    {
        x ^= x << 13;
        x ^= x >> 17;
        x ^= x << 5;
        return x;
    };
    for (uint8_t& b : bytes)
        b = uint8_t(next());
    for (int i = 0; i < 2000; ++i)
    {
        const size_t offset = next() % 16;
        const size_t length = i < 64 ? size_t(i) : next() % 4096;
        const uint32_t running = next();
        ASSERT_EQ(UpdateCRC32(running, bytes.data() + offset, length),
                  UpdateCRC32ByteWise(running, bytes.data() + offset, length))
            << "offset " << offset << " length " << length;
    }
}

TEST(CRC32Test, ByteWiseLoopGivesThePublishedCheckValue)
{
    EXPECT_EQ(FinalizeCRC32(UpdateCRC32ByteWise(FinalizeCRC32(0), "123456789", 9)), 0xCBF43926u);
}

struct MD5Case
{
    int length;
    const char* digest;
};
const MD5Case kMD5Cases[] = {
    {0, "d41d8cd98f00b204e9800998ecf8427e"},    {1, "0cc175b9c0f1b6a831c399e269772661"},
    {3, "900150983cd24fb0d6963f7d28e17f72"},    {9, "25f9e794323b453885f5181f1b624d0b"},
    {43, "9e107d9d372bb6826bd81d3542a419d6"},   {55, "52c0e574e1198de5fe3f8f11440dcb1b"},
    {56, "46c9907fc908ee68b1e7b8e71286a518"},   {63, "a62f6d59e837867693f042f5b8f5a236"},
    {64, "7160b8fb5e9e4023d549c3971fbaeead"},   {65, "70bd662e7aefbda85a0f7244167b7897"},
    {1000, "10046f077f2082ac19676b8079f1cb1a"},
};

std::string MD5Hex(const std::string& m, size_t piece)
{
    MD5Context context;
    MD5Init(&context);
    for (size_t i = 0; i < m.size(); i += piece)
        MD5Update(&context, m.data() + i, std::min(piece, m.size() - i));
    uint8_t digest[16];
    MD5Final(digest, &context);
    char text[33];
    for (int i = 0; i < 16; ++i)
        std::snprintf(text + i * 2, 3, "%02x", digest[i]);
    return text;
}

TEST(MD5Test, MatchesMd5sumAcrossPaddingBoundariesAndPieceSizes)
{
    for (const MD5Case& c : kMD5Cases)
    {
        SCOPED_TRACE(c.length);
        const std::string m = HashTestMessage(c.length);
        for (size_t piece : {size_t(1), size_t(7), size_t(64), size_t(100000)})
            EXPECT_EQ(MD5Hex(m, piece), c.digest) << "piece " << piece;
    }
}

TEST(MD5Test, Rfc1321Suite)
{
    // The test suite printed in RFC 1321, appendix A.5.
    EXPECT_EQ(MD5Hex("message digest", 64), "f96b697d7cb7938d525a2f31aaf161d0");
    EXPECT_EQ(MD5Hex("abcdefghijklmnopqrstuvwxyz", 64), "c3fcd3d76192e4007dfb496cca67e13b");
    EXPECT_EQ(MD5Hex("12345678901234567890123456789012345678901234567890123456789012345678901234567890", 64),
              "57edf4a22be3c955ac49da2e2107b67a");
}
} // namespace
