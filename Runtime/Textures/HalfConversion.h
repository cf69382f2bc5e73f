#pragma once
// The blitter's own conversion between 32-bit floats and 16-bit halves,
// over two tables filled once at start-up and only read afterwards (any
// thread). Unlike Core's FloatToHalf, which truncates, this one rounds the
// dropped mantissa bits half up.

#include <cstdint>
#include <cstring>

struct HalfConversionTables
{
    // Float bits of every half bit pattern.
    uint32_t halfToFloat[65536];
    // By the top 9 bits of a float: the half's sign and exponent for the
    // exponents that map onto normal halves directly, else 0.
    uint16_t exponent[512];
};

const HalfConversionTables& GetHalfConversionTables();

// Zeros of either sign give 0; ties round up; overflow gives infinity; NaNs
// stay NaNs.
uint16_t FloatToHalfRounded(const HalfConversionTables& tables, float value);
inline uint16_t FloatToHalfRounded(float value)
{
    return FloatToHalfRounded(GetHalfConversionTables(), value);
}

inline float HalfToFloatLookup(const HalfConversionTables& tables, uint16_t half)
{
    float f;
    std::memcpy(&f, &tables.halfToFloat[half], sizeof(f));
    return f;
}
inline float HalfToFloatLookup(uint16_t half)
{
    return HalfToFloatLookup(GetHalfConversionTables(), half);
}
