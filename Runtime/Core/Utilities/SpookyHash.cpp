/*
 * Computes a 128-bit non-cryptographic hash. The two hash arguments carry the seeds in and the
 * result out, so they must be set before the call. Inputs shorter than kBufferSize go through
 * Short with four state words; longer ones are mixed in 96-byte blocks into twelve. Input words
 * are loaded in the machine's own byte order, so the values depend on it.
 */
#include "Runtime/Core/Utilities/SpookyHash.h"

#include <cstring>

namespace
{
constexpr size_t kNumVars = 12;
constexpr size_t kBlockSize = kNumVars * 8;
constexpr uint64_t kConst = 0xDEADBEEFDEADBEEFull;

// k must be from 1 to 63, since a shift by 64 would be undefined.
inline uint64_t Rot64(uint64_t x, int k)
{
    return (x << k) | (x >> (64 - k));
}

inline void Mix(const uint64_t* data, uint64_t* s)
{
    static const int kRot[12] = {11, 32, 43, 31, 17, 28, 39, 57, 55, 54, 22, 46};
    for (size_t i = 0; i < 12; ++i)
    {
        // s[i] += data[i]; s[i+2] ^= s[i+10]; s[i+11] ^= s[i]; rotate; s[i+11] += s[i+1]
        s[i] += data[i];
        // The indexes wrap modulo 12, so every step does the same work on state words shifted by
        // one. The steps feed each other and must stay in this order.
        s[(i + 2) % 12] ^= s[(i + 10) % 12];
        s[(i + 11) % 12] ^= s[i];
        s[i] = Rot64(s[i], kRot[i]);
        s[(i + 11) % 12] += s[(i + 1) % 12];
    }
}

inline void EndPartial(uint64_t* h)
{
    static const int kRot[12] = {44, 15, 34, 21, 38, 33, 10, 13, 38, 53, 42, 54};
    for (size_t i = 0; i < 12; ++i)
    {
        h[(i + 11) % 12] += h[(i + 1) % 12];
        h[(i + 2) % 12] ^= h[(i + 11) % 12];
        h[(i + 1) % 12] = Rot64(h[(i + 1) % 12], kRot[i]);
    }
}

inline void End(const uint64_t* data, uint64_t* h)
{
    for (size_t i = 0; i < 12; ++i)
        h[i] += data[i];
    // One pass does not spread the last block far enough through the state, so the pass is
    // repeated.
    EndPartial(h);
    EndPartial(h);
    EndPartial(h);
}

inline void ShortMix(uint64_t& h0, uint64_t& h1, uint64_t& h2, uint64_t& h3)
{
    h2 = Rot64(h2, 50);
    h2 += h3;
    h0 ^= h2;
    h3 = Rot64(h3, 52);
    h3 += h0;
    h1 ^= h3;
    h0 = Rot64(h0, 30);
    h0 += h1;
    h2 ^= h0;
    h1 = Rot64(h1, 41);
    h1 += h2;
    h3 ^= h1;
    h2 = Rot64(h2, 54);
    h2 += h3;
    h0 ^= h2;
    h3 = Rot64(h3, 48);
    h3 += h0;
    h1 ^= h3;
    h0 = Rot64(h0, 38);
    h0 += h1;
    h2 ^= h0;
    h1 = Rot64(h1, 37);
    h1 += h2;
    h3 ^= h1;
    h2 = Rot64(h2, 62);
    h2 += h3;
    h0 ^= h2;
    h3 = Rot64(h3, 34);
    h3 += h0;
    h1 ^= h3;
    h0 = Rot64(h0, 5);
    h0 += h1;
    h2 ^= h0;
    h1 = Rot64(h1, 36);
    h1 += h2;
    h3 ^= h1;
}

inline void ShortEnd(uint64_t& h0, uint64_t& h1, uint64_t& h2, uint64_t& h3)
{
    h3 ^= h2;
    h2 = Rot64(h2, 15);
    h3 += h2;
    h0 ^= h3;
    h3 = Rot64(h3, 52);
    h0 += h3;
    h1 ^= h0;
    h0 = Rot64(h0, 26);
    h1 += h0;
    h2 ^= h1;
    h1 = Rot64(h1, 51);
    h2 += h1;
    h3 ^= h2;
    h2 = Rot64(h2, 28);
    h3 += h2;
    h0 ^= h3;
    h3 = Rot64(h3, 9);
    h0 += h3;
    h1 ^= h0;
    h0 = Rot64(h0, 47);
    h1 += h0;
    h2 ^= h1;
    h1 = Rot64(h1, 54);
    h2 += h1;
    h3 ^= h2;
    h2 = Rot64(h2, 32);
    h3 += h2;
    h0 ^= h3;
    h3 = Rot64(h3, 25);
    h0 += h3;
    h1 ^= h0;
    h0 = Rot64(h0, 63);
    h1 += h0;
}

// memcpy allows an address of any alignment.
inline uint64_t Load64(const uint8_t* p)
{
    uint64_t v;
    std::memcpy(&v, p, 8);
    return v;
}
inline uint64_t Load32(const uint8_t* p)
{
    uint32_t v;
    std::memcpy(&v, p, 4);
    return v;
}
} // namespace

void SpookyHash::Short(const void* message, size_t length, uint64_t* hash1, uint64_t* hash2)
{
    const uint8_t* p = static_cast<const uint8_t*>(message);
    size_t remainder = length % 32;
    uint64_t a = *hash1, b = *hash2, c = kConst, d = kConst;

    if (length > 15)
    {
        // The first half of each 32 bytes goes in before the mix and the second half after it. For
        // 50 bytes the loop takes 32, the branch below takes 16, and the switch gets the last 2.
        const uint8_t* end = p + (length / 32) * 32;
        for (; p < end; p += 32)
        {
            c += Load64(p);
            d += Load64(p + 8);
            ShortMix(a, b, c, d);
            a += Load64(p + 16);
            b += Load64(p + 24);
        }
        if (remainder >= 16)
        {
            c += Load64(p);
            d += Load64(p + 8);
            ShortMix(a, b, c, d);
            p += 16;
            remainder -= 16;
        }
    }

    // The length fills the top byte of d, which the tail bytes never reach: the highest is shifted
    // by 48. It tells apart inputs that differ just in trailing zero bytes.
    d += uint64_t(length) << 56;
    // Cases fall through until a whole 8-byte or 4-byte load covers the rest. With 13 left, p[12]
    // goes to bits 32-39 of d, p[8] to p[11] below it, and the first eight bytes into c.
    switch (remainder)
    {
    case 15:
        d += uint64_t(p[14]) << 48;
        [[fallthrough]];
    case 14:
        d += uint64_t(p[13]) << 40;
        [[fallthrough]];
    case 13:
        d += uint64_t(p[12]) << 32;
        [[fallthrough]];
    case 12:
        d += Load32(p + 8);
        c += Load64(p);
        break;
    case 11:
        d += uint64_t(p[10]) << 16;
        [[fallthrough]];
    case 10:
        d += uint64_t(p[9]) << 8;
        [[fallthrough]];
    case 9:
        d += uint64_t(p[8]);
        [[fallthrough]];
    case 8:
        c += Load64(p);
        break;
    case 7:
        c += uint64_t(p[6]) << 48;
        [[fallthrough]];
    case 6:
        c += uint64_t(p[5]) << 40;
        [[fallthrough]];
    case 5:
        c += uint64_t(p[4]) << 32;
        [[fallthrough]];
    case 4:
        c += Load32(p);
        break;
    case 3:
        c += uint64_t(p[2]) << 16;
        [[fallthrough]];
    case 2:
        c += uint64_t(p[1]) << 8;
        [[fallthrough]];
    case 1:
        c += uint64_t(p[0]);
        break;
    case 0:
        c += kConst;
        d += kConst;
    }
    ShortEnd(a, b, c, d);
    *hash1 = a;
    *hash2 = b;
}

void SpookyHash::Hash128(const void* message, size_t length, uint64_t* hash1, uint64_t* hash2)
{
    if (length < kBufferSize)
    {
        Short(message, length, hash1, hash2);
        return;
    }
    uint64_t h[12];
    // The seeds and the constant repeat through the twelve words, so each seed sets four of them.
    h[0] = h[3] = h[6] = h[9] = *hash1;
    h[1] = h[4] = h[7] = h[10] = *hash2;
    h[2] = h[5] = h[8] = h[11] = kConst;

    const uint8_t* p = static_cast<const uint8_t*>(message);
    const size_t whole = (length / kBlockSize) * kBlockSize;
    uint64_t block[kNumVars];
    for (size_t offset = 0; offset < whole; offset += kBlockSize)
    {
        std::memcpy(block, p + offset, kBlockSize);
        Mix(block, h);
    }
    const size_t remainder = length - whole;
    // The tail is padded with zeros and its size stored in the last byte. That byte is free
    // because at most 95 bytes remain. For 200 bytes, 192 are mixed above and 8 remain; an exact
    // multiple of 96 still passes a block of zeros to End.
    uint8_t last[kBlockSize] = {};
    std::memcpy(last, p + whole, remainder);
    last[kBlockSize - 1] = uint8_t(remainder);
    std::memcpy(block, last, kBlockSize);
    End(block, h);
    *hash1 = h[0];
    *hash2 = h[1];
}
