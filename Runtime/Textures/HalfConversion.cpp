#include "Runtime/Textures/HalfConversion.h"

#include "Runtime/Core/Math/HalfFloat.h"

namespace
{
void BuildHalfConversionTables(HalfConversionTables& tables)
{
    for (uint32_t h = 0; h < 65536; ++h)
    {
        float f;
        HalfToFloat(uint16_t(h), f);
        std::memcpy(&tables.halfToFloat[h], &f, sizeof(f));
    }
    for (uint32_t i = 0; i < 512; ++i)
    {
        const uint32_t e = i & 0xFF;
        uint16_t entry = 0;
        if (e >= 113 && e <= 141)
            entry = uint16_t(((e - 112) << 10) | ((i & 0x100) ? 0x8000u : 0u));
        tables.exponent[i] = entry;
    }
}

// Built before main by this initialiser; the accessor also builds it for a
// caller that runs during static initialisation.
const HalfConversionTables& gHalfTablesAtStartUp = GetHalfConversionTables();
} // namespace

const HalfConversionTables& GetHalfConversionTables()
{
    static const HalfConversionTables* tables = []
    {
        static HalfConversionTables t;
        BuildHalfConversionTables(t);
        return &t;
    }();
    return *tables;
}

uint16_t FloatToHalfRounded(const HalfConversionTables& tables, float value)
{
    uint32_t i;
    std::memcpy(&i, &value, sizeof(i));
    if ((i & 0x7FFFFFFFu) == 0)
        return 0;
    const uint32_t mantissa = i & 0x7FFFFFu;
    if (const uint16_t entry = tables.exponent[i >> 23])
        // The 13 dropped bits round half up; a carry raises the exponent.
        return uint16_t(entry + ((mantissa + 0x1000u) >> 13));
    const uint32_t sign = (i >> 16) & 0x8000u;
    const uint32_t biased = (i >> 23) & 0xFFu;
    if (biased <= 101)
        return 0;
    if (biased <= 112)
    {
        uint32_t m = (mantissa | 0x800000u) >> (113 - biased);
        if (m & 0x1000u)
            m += 0x2000u;
        return uint16_t(sign | (m >> 13));
    }
    if (biased == 255)
    {
        uint32_t m = mantissa >> 13;
        // A NaN whose payload lies in the dropped bits must not turn into
        // infinity.
        if (mantissa != 0 && m == 0)
            m = 0x200u;
        return uint16_t(sign | 0x7C00u | m);
    }
    uint32_t exponent = biased - 112;
    uint32_t m = (mantissa + 0x1000u) >> 13;
    if (m == 0x400u)
    {
        m = 0;
        ++exponent;
    }
    if (exponent > 30)
        return uint16_t(sign | 0x7C00u);
    return uint16_t(sign | (exponent << 10) | m);
}
