#include "Runtime/Core/Math/HalfFloat.h"

#include <cstring>

void BuildFloatToHalfTables(FloatToHalfTables& tables)
{
    for (int biased = 0; biased < 256; ++biased)
    {
        const int e = biased - 127;
        std::uint16_t base;
        int shift;
        if (e < -24)
        {
            base = 0; // too small: zero
            shift = 24;
        }
        else if (e < -14)
        {
            base = std::uint16_t(0x0400 >> (-e - 14)); // denormal half
            shift = -e - 1;
        }
        else if (e <= 15)
        {
            base = std::uint16_t((e + 15) << 10); // normal half
            shift = 13;
        }
        else if (e <= 127)
        {
            base = 0x7c00; // overflow: infinity
            shift = 24;
        }
        else
        {
            base = 0x7c00; // infinity and NaN: a NaN keeps its upper mantissa bits
            shift = 13;
        }
        tables.m_Base[biased] = base;
        tables.m_Shift[biased] = std::uint8_t(shift);
    }
    tables.m_Built = 1;
}

const FloatToHalfTables& GetFloatToHalfTables()
{
    // A function-local static is built exactly once even under concurrent
    // first use, so no caller reads half-written tables.
    static const FloatToHalfTables tables = []
    {
        FloatToHalfTables t{};
        BuildFloatToHalfTables(t);
        return t;
    }();
    return tables;
}

std::uint16_t FloatToHalf(float value)
{
    const FloatToHalfTables& tables = GetFloatToHalfTables();
    std::uint32_t bits;
    std::memcpy(&bits, &value, sizeof(bits));
    const std::uint32_t biased = (bits >> 23) & 255u;
    const std::uint32_t mantissa = bits & 0x7fffffu;
    std::uint32_t m = mantissa >> tables.m_Shift[biased];
    // A NaN whose set mantissa bits all lie below the half's 10 would come out
    // as infinity; keep it a (quiet) NaN instead.
    if (biased == 255u && mantissa != 0u && m == 0u)
        m = 0x200u;
    return std::uint16_t((tables.m_Base[biased] | m) | ((bits >> 16) & 0x8000u));
}

void HalfToFloat(std::uint16_t half, float& out)
{
    const std::uint32_t sign = std::uint32_t(half & 0x8000u) << 16;
    const std::uint32_t exponent = (half >> 10) & 31u;
    std::uint32_t mantissa = half & 0x3ffu;
    std::uint32_t bits;
    if (exponent == 31u)
        bits = sign | 0x7f800000u | (mantissa << 13);
    else if (exponent != 0u)
        bits = sign | ((exponent + 112u) << 23) | (mantissa << 13);
    else if (mantissa == 0u)
        bits = sign;
    else
    {
        // Subnormal: shift the leading one up to the implicit bit.
        std::uint32_t e = 113u;
        while ((mantissa & 0x400u) == 0u)
        {
            mantissa <<= 1;
            --e;
        }
        bits = sign | (e << 23) | ((mantissa & 0x3ffu) << 13);
    }
    std::memcpy(&out, &bits, sizeof(out));
}
