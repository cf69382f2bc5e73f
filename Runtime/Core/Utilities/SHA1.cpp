/*
 * Computes a SHA-1 digest in one call. Whole 64-byte blocks are read straight from the input and
 * folded into five state words; the leftover bytes are then padded in a local buffer and folded in
 * the same way. Words are assembled and written out by shifts, so the result does not depend on
 * the machine's byte order.
 */
#include "Runtime/Core/Utilities/SHA1.h"

#include <cstring>

namespace
{
// n must be from 1 to 31: a shift by 32 would be undefined.
inline uint32_t Rotate(uint32_t v, int n)
{
    return (v << n) | (v >> (32 - n));
}

void Block(uint32_t state[5], const uint8_t* p)
{
    uint32_t w[80];
    for (int i = 0; i < 16; ++i)
        w[i] = uint32_t(p[4 * i]) << 24 | uint32_t(p[4 * i + 1]) << 16 | uint32_t(p[4 * i + 2]) << 8 | p[4 * i + 3];
    for (int i = 16; i < 80; ++i)
        w[i] = Rotate(w[i - 3] ^ w[i - 8] ^ w[i - 14] ^ w[i - 16], 1);
    uint32_t a = state[0], b = state[1], c = state[2], d = state[3], e = state[4];
    for (int i = 0; i < 80; ++i)
    {
        uint32_t f, k;
        if (i < 20)
            f = (b & c) | (~b & d), k = 0x5A827999;
        else if (i < 40)
            f = b ^ c ^ d, k = 0x6ED9EBA1;
        else if (i < 60)
            f = (b & c) | (b & d) | (c & d), k = 0x8F1BBCDC;
        else
            f = b ^ c ^ d, k = 0xCA62C1D6;
        const uint32_t t = Rotate(a, 5) + f + e + k + w[i];
        e = d;
        d = c;
        c = Rotate(b, 30);
        b = a;
        a = t;
    }
    state[0] += a;
    state[1] += b;
    state[2] += c;
    state[3] += d;
    state[4] += e;
}
} // namespace

void ComputeSHA1(const void* bytes, size_t length, uint8_t digest[20])
{
    uint32_t state[5] = {0x67452301, 0xEFCDAB89, 0x98BADCFE, 0x10325476, 0xC3D2E1F0};
    const uint8_t* p = static_cast<const uint8_t*>(bytes);
    size_t left = length;
    while (left >= 64)
    {
        Block(state, p);
        p += 64;
        left -= 64;
    }
    uint8_t tail[128] = {0};
    if (left)
        std::memcpy(tail, p, left);
    tail[left] = 0x80;
    // The marker byte and the 8-byte length must fit behind the leftover. With 55 bytes they just
    // fill one block (55 + 1 + 8 = 64); with 56 a second is needed.
    const size_t tailSize = left < 56 ? 64 : 128;
    const uint64_t bits = uint64_t(length) * 8;
    // The length in bits goes last, most significant byte first.
    for (int i = 0; i < 8; ++i)
        tail[tailSize - 1 - i] = uint8_t(bits >> (8 * i));
    Block(state, tail);
    if (tailSize == 128)
        Block(state, tail + 64);
    for (int i = 0; i < 5; ++i)
        for (int j = 0; j < 4; ++j)
            digest[4 * i + j] = uint8_t(state[i] >> (24 - 8 * j));
}
