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
    static const FloatToHalfTables tables = [] {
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
