/*
 * Hashes a block of memory with three MurmurHash variants. Each mixes whole words first, then the
 * leftover bytes, and ends with steps that spread the last input over the result. Constants,
 * shifts and the order of steps are all part of the result, so changing one changes the hash of
 * nearly every key.
 */
#include "Runtime/Core/Utilities/MurmurHash.h"

#include <cstring>

namespace
{
// Copying instead of casting the pointer allows keys at any alignment.
template <typename T> T Load(const uint8_t* p)
{
    T v;
    std::memcpy(&v, p, sizeof(v));
    return v;
}
inline uint64_t Rotl64(uint64_t x, int r)
{
    return (x << r) | (x >> (64 - r));
}
// Each step can be undone (the multipliers are odd), so different inputs keep different outputs.
inline uint64_t FMix64(uint64_t k)
{
    k ^= k >> 33;
    k *= 0xFF51AFD7ED558CCDull;
    k ^= k >> 33;
    k *= 0xC4CEB9FE1A85EC53ull;
    k ^= k >> 33;
    return k;
}
} // namespace

uint64_t MurmurHash64A(const void* key, size_t length, uint64_t seed)
{
    const uint64_t m = 0xC6A4A7935BD1E995ull;
    const int r = 47;
    const uint8_t* data = static_cast<const uint8_t*>(key);
    // The length goes in at the start, so keys differing only in trailing zero bytes start from
    // different states.
    uint64_t h = seed ^ (uint64_t(length) * m);
    const size_t blocks = length / 8;
    for (size_t i = 0; i < blocks; ++i)
    {
        uint64_t k = Load<uint64_t>(data + i * 8);
        k *= m;
        k ^= k >> r;
        k *= m;
        h ^= k;
        h *= m;
    }
    const uint8_t* tail = data + blocks * 8;
    const size_t rest = length & 7;
    if (rest)
    {
        // With 3 bytes left, they land at bits 0, 8 and 16, as a little-endian load would place
        // them.
        for (size_t i = rest; i > 0; --i)
            h ^= uint64_t(tail[i - 1]) << (8 * (i - 1));
        h *= m;
    }
    h ^= h >> r;
    h *= m;
    h ^= h >> r;
    return h;
}

uint32_t MurmurHash2A(const void* key, size_t length, uint32_t seed)
{
    const uint32_t m = 0x5BD1E995u;
    const int r = 24;
    auto mix = [&](uint32_t& h, uint32_t k)
    {
        k *= m;
        k ^= k >> r;
        k *= m;
        h *= m;
        h ^= k;
    };
    const uint8_t* data = static_cast<const uint8_t*>(key);
    uint32_t h = seed;
    size_t n = length;
    while (n >= 4)
    {
        mix(h, Load<uint32_t>(data));
        data += 4;
        n -= 4;
    }
    uint32_t t = 0;
    switch (n)
    {
    case 3:
        t ^= uint32_t(data[2]) << 16;
        [[fallthrough]];
    case 2:
        t ^= uint32_t(data[1]) << 8;
        [[fallthrough]];
    case 1:
        t ^= data[0];
    }
    // Mixed in even when no bytes are left and t is 0; skipping it then would change the hash.
    mix(h, t);
    mix(h, uint32_t(length));
    h ^= h >> 13;
    h *= m;
    h ^= h >> 15;
    return h;
}

void MurmurHash3_x64_128(const void* key, size_t length, uint32_t seed, void* out)
{
    const uint8_t* data = static_cast<const uint8_t*>(key);
    const size_t blocks = length / 16;
    uint64_t h1 = seed, h2 = seed;
    const uint64_t c1 = 0x87C37B91114253D5ull, c2 = 0x4CF5AD432745937Full;
    for (size_t i = 0; i < blocks; ++i)
    {
        uint64_t k1 = Load<uint64_t>(data + i * 16), k2 = Load<uint64_t>(data + i * 16 + 8);
        k1 *= c1;
        k1 = Rotl64(k1, 31);
        k1 *= c2;
        h1 ^= k1;
        h1 = Rotl64(h1, 27);
        h1 += h2;
        h1 = h1 * 5 + 0x52DCE729;
        k2 *= c2;
        k2 = Rotl64(k2, 33);
        k2 *= c1;
        h2 ^= k2;
        h2 = Rotl64(h2, 31);
        h2 += h1;
        h2 = h2 * 5 + 0x38495AB5;
    }
    const uint8_t* tail = data + blocks * 16;
    const size_t rest = length & 15;
    uint64_t k1 = 0, k2 = 0;
    // Tail bytes from the ninth on go to k2. With 11 left, bytes 8 to 10 land at bits 0, 8 and 16,
    // and the first eight go to k1 below.
    for (size_t i = rest; i > 8; --i)
        k2 ^= uint64_t(tail[i - 1]) << (8 * (i - 9));
    if (rest > 8)
    {
        k2 *= c2;
        k2 = Rotl64(k2, 33);
        k2 *= c1;
        h2 ^= k2;
    }
    for (size_t i = rest < 8 ? rest : 8; i > 0; --i)
        k1 ^= uint64_t(tail[i - 1]) << (8 * (i - 1));
    if (rest > 0)
    {
        k1 *= c1;
        k1 = Rotl64(k1, 31);
        k1 *= c2;
        h1 ^= k1;
    }
    h1 ^= uint64_t(length);
    h2 ^= uint64_t(length);
    // Crossing the halves before and after FMix64 makes each depend on the other.
    h1 += h2;
    h2 += h1;
    h1 = FMix64(h1);
    h2 = FMix64(h2);
    h1 += h2;
    h2 += h1;
    uint64_t result[2] = {h1, h2};
    // out needs room for 16 bytes but no alignment.
    std::memcpy(out, result, sizeof(result));
}
