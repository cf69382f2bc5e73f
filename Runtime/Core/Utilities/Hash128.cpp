/*
 * Converts hashes to and from hex text and chains bytes into a hash through SpookyHash. Both text
 * directions go through the byte view, high digit first, so the host's byte order does not affect
 * them.
 */
#include "Runtime/Core/Utilities/Hash128.h"

#include "Runtime/Core/Utilities/SpookyHash.h"
#include "Runtime/Core/Utilities/StringUtilities.h"

namespace
{
const char kHexDigits[] = "0123456789abcdef";

// A non-digit counts as 0.
int HexValue(char c)
{
    const int v = HexDigitValue(c);
    return v < 0 ? 0 : v;
}
} // namespace

void SpookyHash128(const void* data, size_t length, Hash128& hash)
{
    // The halves are seeds on the way in and the result on the way out, so the order of chained
    // calls matters.
    SpookyHash::Hash128(data, length, &hash.u64[0], &hash.u64[1]);
}

QueltStr Hash128ToString(const Hash128& hash)
{
    QueltStr text(32, '0');
    for (int i = 0; i < 16; ++i)
    {
        text[i * 2] = kHexDigits[hash.bytes[i] >> 4];
        text[i * 2 + 1] = kHexDigits[hash.bytes[i] & 15];
    }
    return text;
}

QueltStr Hash128FromWordsToString(uint32_t w0, uint32_t w1, uint32_t w2, uint32_t w3)
{
    Hash128 hash;
    const uint32_t words[4] = {w0, w1, w2, w3};
    // Low byte first: 0x04030201 becomes bytes 01 02 03 04.
    for (int w = 0; w < 4; ++w)
        for (int b = 0; b < 4; ++b)
            hash.bytes[w * 4 + b] = uint8_t(words[w] >> (8 * b));
    return Hash128ToString(hash);
}

Hash128 HexStringToHash128(const char* text, size_t length)
{
    Hash128 hash;
    size_t pairs = length / 2;
    // The cap keeps the loop inside bytes; shorter text leaves the constructor's zeros.
    if (pairs > 16)
        pairs = 16;
    for (size_t i = 0; i < pairs; ++i)
        hash.bytes[i] = uint8_t(16 * HexValue(text[2 * i]) + HexValue(text[2 * i + 1]));
    return hash;
}

Hash128 HexStringToHash128(const QueltStr& text)
{
    return HexStringToHash128(text.data(), text.size());
}
