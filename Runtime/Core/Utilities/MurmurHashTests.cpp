// Expected values computed with a python3 transcription of the published
// algorithms; the check values of the SMHasher verification test are the
// published ones.
#include "Runtime/Core/Utilities/Hash128.h"
#include "Runtime/Core/Utilities/MurmurHash.h"
#include "Runtime/Core/Utilities/SpookyHash.h"
#include "Runtime/Core/Utilities/HashTestMessages.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

namespace
{

// One message length with the result expected from each hash. The seeds aren't stored here but
// stand in the tests, so a new seed there needs a new column of values.
struct HashCase
{
    int length;
    uint64_t murmur64A;
    uint32_t murmur2A;
    uint64_t murmur3[2];
    uint64_t spooky[2];
};
// Lengths 0, 1, 3 and 9 select the short texts of HashTestMessage; the others get its byte
// pattern. Several pairs sit on either side of a block boundary: 15 and 16, 31 and 32, 95 and 96,
// 191 and 192. Length 15 leaves the longest tail in all three Murmur variants: 3 bytes of a 4-byte
// word, 7 of 8 and 15 of 16.
const HashCase kHashCases[] = {
    {0,
     0xe2ef2636501701d7ull,
     0xe37c4f59u,
     {0x392b208a1daabbb3ull, 0x93b0608fe302957aull},
     {0x232706fc6bf50919ull, 0x8b72ee65b4e851c7ull}},
    {1,
     0xe7ae88c30ef19c84ull,
     0x541bc5c9u,
     {0x5ce8d8512db25a1dull, 0x9e6dab0f9208f004ull},
     {0x1a108191a0bbc9bdull, 0x754258f061412a92ull}},
    {3,
     0x6aa39c2803351390ull,
     0x4e0e2aa7u,
     {0x3743630dbfc3cedcull, 0xcde0a23420b504bfull},
     {0x8aab15f77537c967ull, 0xc61367f8ca7811b0ull}},
    {9,
     0x14d0959b8263ceaeull,
     0x0531a854u,
     {0xc3acf0e8fa28ff9aull, 0xa4b7a84edfb62174ull},
     {0xb52b501c98b9cd87ull, 0xf0fb033a37e89d41ull}},
    {15,
     0xdf0ed093899e4870ull,
     0x96835407u,
     {0xfa1201bd4f1fa2d6ull, 0x7c8528a421bcd28full},
     {0x80ff2557a5f3fce9ull, 0x9f9124303074ed55ull}},
    {16,
     0xc035c01a8f43cc71ull,
     0x358a5704u,
     {0x26b0e162f546c35bull, 0x346ee713062eddd3ull},
     {0x996b234d7cd0c4edull, 0x8a808f0f205dfad7ull}},
    {31,
     0x970c55f416394bdcull,
     0xa7e10975u,
     {0x09d29e0730d65224ull, 0xf747e28c962db311ull},
     {0xb8cc43d889b92e0cull, 0x833b8c390ccc43c5ull}},
    {32,
     0x681a3db5feb0b0ccull,
     0xa5904cbeu,
     {0xfda0a994a6f2d082ull, 0xe36489f081123b82ull},
     {0xe10b9985690e40f4ull, 0x28554cf193842d36ull}},
    {95,
     0x7a942f05818d61d7ull,
     0xc0e1ce41u,
     {0x23b3961a95c681e4ull, 0xee76c7c61048ddb9ull},
     {0x0a04c3f05543399dull, 0xbbb50efe8502cfffull}},
    {96,
     0x7375404ea958751cull,
     0x3854d00cu,
     {0x21710a1c5666ea38ull, 0xfe6efa554ae45c5bull},
     {0x1f928ec4e1b51a12ull, 0x5a481a7089a84595ull}},
    {191,
     0xae35e4a10eec7121ull,
     0xf7294a20u,
     {0x8187ab140dd4eb07ull, 0x0c5777366e734e04ull},
     {0x5a8b556721e70004ull, 0xbfbe8ba61a7acb43ull}},
    {192,
     0x1fadd7584fc749e6ull,
     0xa379f385u,
     {0xc92beb2453d22ad1ull, 0xe61cc81e3e0d3b29ull},
     {0x4bd5231fc1b3b9cfull, 0xf70d440762d6f476ull}},
    {200,
     0xc30e2caec9403811ull,
     0x06aa58deu,
     {0xe9e21ccf8985c637ull, 0x3dd6e979fbfbb880ull},
     {0x46897e1d30e09f68ull, 0x0255641f19d14a6aull}},
    {1000,
     0x132ddc4e72af3b05ull,
     0xb1ba4c8bu,
     {0x1074521041980666ull, 0x0d82dd8bc38182e6ull},
     {0x85072d3218a51b05ull, 0x2412672ca9b5bf48ull}},
};

TEST(MurmurHashTest, KnownValuesOnEveryTailLength)
{
    for (const HashCase& c : kHashCases)
    {
        // Adds the length to a failure message, which otherwise wouldn't tell which row failed.
        SCOPED_TRACE(c.length);
        const std::string m = HashTestMessage(c.length);
        EXPECT_EQ(MurmurHash64A(m.data(), m.size(), kCollisionPlaneCacheSeed), c.murmur64A);
        EXPECT_EQ(MurmurHash2A(m.data(), m.size(), 0x9747b28cu), c.murmur2A);
        uint64_t out[2];
        MurmurHash3_x64_128(m.data(), m.size(), 0x9747b28cu, out);
        EXPECT_EQ(out[0], c.murmur3[0]);
        EXPECT_EQ(out[1], c.murmur3[1]);
    }
}

TEST(SpookyHashTest, KnownValuesOnShortAndLongPaths)
{
    for (const HashCase& c : kHashCases)
    {
        SCOPED_TRACE(c.length);
        const std::string m = HashTestMessage(c.length);
        // A fresh Hash128 for each row, because the call takes its starting value from the same
        // object it writes the result to.
        Hash128 hash;
        SpookyHash128(m.data(), m.size(), hash);
        EXPECT_EQ(hash.u64[0], c.spooky[0]);
        EXPECT_EQ(hash.u64[1], c.spooky[1]);
    }
}

// Hashing two ranges in turn feeds the first result into the second call as its seed. It is not a
// streaming interface: 100 + 100 bytes give another hash than 200 bytes at once, so callers must
// keep the same split to get the same value.
TEST(SpookyHashTest, ChainingRangesDiffersFromHashingThemAtOnce)
{
    const std::string m = HashTestMessage(200);
    Hash128 chained;
    SpookyHash128(m.data(), 100, chained);
    SpookyHash128(m.data() + 100, 100, chained);
    Hash128 whole;
    SpookyHash128(m.data(), 200, whole);
    EXPECT_EQ(chained, Hash128(0xea7c866539bb087dull, 0x5c964c50ceffe6c8ull));
    // The same value as the row for length 200 in kHashCases.
    EXPECT_EQ(whole, Hash128(0x46897e1d30e09f68ull, 0x0255641f19d14a6aull));
    EXPECT_NE(chained, whole);
}

// The author's published results table: the low 32 bits of the first half
// for the bytes (i + 128) of every length from 0, seed 0. These lengths
// reach the short path's tail handling and its 16-byte step.
TEST(SpookyHashTest, PublishedResultsTable)
{
    const uint32_t kExpected[] = {0x6bf50919u, 0x70de1d26u, 0xa2b37298u, 0x35bc5fbfu, 0x8223b279u, 0x5bcb315eu,
                                  0x53fe88a1u, 0xf9f1a233u, 0xee193982u, 0x54f86f29u, 0xc8772d36u, 0x9ed60886u,
                                  0x5f23d1dau, 0x1ed9f474u, 0xf2ef0c89u, 0x83ec01f9u};
    // The longest message here is 15 bytes, so 16 are enough.
    uint8_t bytes[16];
    for (int i = 0; i < 16; ++i)
        bytes[i] = uint8_t(i + 128);
    for (size_t length = 0; length < 16; ++length)
    {
        SCOPED_TRACE(length);
        // Both are seed on the way in and hash on the way out, so they must be zeroed again for
        // each length.
        uint64_t a = 0, b = 0;
        SpookyHash::Hash128(bytes, length, &a, &b);
        // The cast keeps the low 32 bits. For length 0 that is 0x6bf50919, which is also the low
        // half of the first spooky value in kHashCases.
        EXPECT_EQ(uint32_t(a), kExpected[length]);
    }
}

// Seeds in both halves, on both paths, and a long message that ends on a
// block boundary (the final block is then all padding). Values from an
// independent python3 transcription of the algorithm.
TEST(SpookyHashTest, SeededAndBlockAlignedMessages)
{
    struct Case
    {
        size_t length;
        uint64_t seed[2];
        uint64_t hash[2];
    };
    // 288 is three blocks of 96 bytes with nothing left over, 500 is five blocks and 20 bytes, and
    // 50 is short enough for the short path. The two different seed halves in the last two rows
    // would show a swap of the halves.
    const Case cases[] = {
        {288, {0, 0}, {0x4371099947880140ull, 0x34556b92bc6745a9ull}},
        {500, {1, 2}, {0xb08c1ff1e9566fb2ull, 0x7382f8493692b129ull}},
        {50, {0x0123456789abcdefull, 0xfedcba9876543210ull}, {0xf364b366782df90aull, 0x9b948cc9385d2fceull}},
    };
    // Must stay at least as long as the longest case, now 500.
    std::vector<uint8_t> bytes(600);
    for (size_t i = 0; i < bytes.size(); ++i)
        bytes[i] = uint8_t(i + 128);
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.length);
        // Copies, since the call overwrites the seeds and the cases are const.
        uint64_t a = c.seed[0], b = c.seed[1];
        SpookyHash::Hash128(bytes.data(), c.length, &a, &b);
        EXPECT_EQ(a, c.hash[0]);
        EXPECT_EQ(b, c.hash[1]);
    }
}

// SMHasher's verification: hash keys 0, 1, 2... of lengths 0 to 255 with
// seed 256 - length, hash the concatenated results with seed 0, and read the
// first four bytes.
template <typename F> uint32_t Verification(int hashBytes, F hash)
{
    // hashes holds 256 results back to back; hashBytes must be at least 4 for the final read.
    std::vector<uint8_t> key(256), hashes(size_t(hashBytes) * 256), result(static_cast<size_t>(hashBytes));
    for (int i = 0; i < 256; ++i)
    {
        // The key grows by one byte a round, and the byte set here is first hashed in the next
        // one. Round 3 hashes the bytes 0, 1, 2 with seed 253 and writes at offset 3 * hashBytes.
        key[size_t(i)] = uint8_t(i);
        hash(key.data(), size_t(i), uint32_t(256 - i), &hashes[size_t(i * hashBytes)]);
    }
    // One hash over all the results, 2048 bytes for an 8-byte hash, so a single wrong result among
    // the 256 changes the final value.
    hash(hashes.data(), hashes.size(), 0, result.data());
    return uint32_t(result[0]) | (uint32_t(result[1]) << 8) | (uint32_t(result[2]) << 16) | (uint32_t(result[3]) << 24);
}

// Covers every key length from 0 to 255, and with it every tail length of the three variants. The
// lambdas bring the functions to one signature that writes its result through a pointer.
TEST(MurmurHashTest, PublishedVerificationValues)
{
    EXPECT_EQ(Verification(8,
                           [](const void* k, size_t n, uint32_t seed, void* out)
                           {
                               // The 32-bit seed widens to the 64 bits this variant takes.
                               const uint64_t h = MurmurHash64A(k, n, seed);
                               std::memcpy(out, &h, 8);
                           }),
              0x1F0D3804u);
    EXPECT_EQ(Verification(4,
                           [](const void* k, size_t n, uint32_t seed, void* out)
                           {
                               const uint32_t h = MurmurHash2A(k, n, seed);
                               std::memcpy(out, &h, 4);
                           }),
              0x7FBD4396u);
    // Already writes its 16 bytes through a pointer, so nothing needs copying.
    EXPECT_EQ(Verification(16, [](const void* k, size_t n, uint32_t seed, void* out)
                           { MurmurHash3_x64_128(k, n, seed, out); }),
              0x6384BA69u);
}
} // namespace
