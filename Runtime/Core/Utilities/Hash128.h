#pragma once
// A 128-bit content hash: 16 bytes, also read as two little-endian 64-bit
// halves or four 32-bit words. Value type.

#include "Runtime/Core/Utilities/QueltStr.h"

#include <cstddef>
#include <cstdint>
#include <cstring>

struct Hash128
{
    Hash128() { std::memset(bytes, 0, sizeof(bytes)); }
    Hash128(uint64_t first, uint64_t second)
    {
        u64[0] = first;
        u64[1] = second;
    }

    bool operator==(const Hash128& o) const { return u64[0] == o.u64[0] && u64[1] == o.u64[1]; }
    bool operator!=(const Hash128& o) const { return !(*this == o); }
    bool operator<(const Hash128& o) const { return u64[0] != o.u64[0] ? u64[0] < o.u64[0] : u64[1] < o.u64[1]; }
    bool IsValid() const { return u64[0] != 0 || u64[1] != 0; }

    union
    {
        uint8_t bytes[16];
        uint64_t u64[2];
        uint32_t u32[4];
    };
};
static_assert(sizeof(Hash128) == 16);

// Chains the bytes into the hash with SpookyHash V2 (both halves seed it).
void SpookyHash128(const void* data, size_t length, Hash128& hash);

// 32 lowercase hex digits, two per byte in byte order.
QueltStr Hash128ToString(const Hash128& hash);
QueltStr Hash128FromWordsToString(uint32_t w0, uint32_t w1, uint32_t w2, uint32_t w3);
// Zeroes the hash, then reads the first min(length / 2, 16) digit pairs; a
// character that is not a hex digit counts as 0, an odd last one is ignored.
Hash128 HexStringToHash128(const char* text, size_t length);
Hash128 HexStringToHash128(const QueltStr& text);
