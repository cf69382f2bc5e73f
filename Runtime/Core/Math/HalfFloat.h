#pragma once
// Conversion of 32-bit floats to 16-bit half floats through two tables
// indexed by the float's biased exponent. The mantissa is truncated, not
// rounded. The way back is exact. Any thread.

#include <cstdint>

struct FloatToHalfTables
{
    std::uint16_t m_Base[256];
    std::uint8_t m_Shift[256];
    std::uint8_t m_Built;
};

// Fills both tables and sets the flag.
void BuildFloatToHalfTables(FloatToHalfTables& tables);
// The process-wide tables, built on first use.
const FloatToHalfTables& GetFloatToHalfTables();

std::uint16_t FloatToHalf(float value);

// The exact single-precision value of a half: zeros keep their sign,
// subnormals become normal floats, infinities and NaNs keep their mantissa.
void HalfToFloat(std::uint16_t half, float& out);
