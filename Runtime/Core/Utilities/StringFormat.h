#pragma once
// printf-style formatting into engine strings, and number/text conversions.
// Free functions without shared state: any thread.

#include "Runtime/Core/Utilities/QueltStr.h"

#include <cstdarg>
#include <cstdint>

// Results longer than 10239 characters are cut.
QueltStr Format(const char* format, ...) __attribute__((format(printf, 1, 2)));
QueltStr FormatVaList(const char* format, va_list args);
int FormatToBuffer(char* buffer, size_t size, const char* format, va_list args);

// "NaN", "Infinity" and "-Infinity" for those values; otherwise the value
// formatted with the caller's format, at most 255 characters.
QueltStr FloatToString(float value, const char* format = "%f");
QueltStr IntToString(int value);
QueltStr UnsignedIntToString(unsigned int value);
QueltStr Int64ToString(long long value);
QueltStr UnsignedInt64ToString(unsigned long long value);
QueltStr DoubleToString(double value);

int StringToInt(const char* text);
inline int StringToInt(const QueltStr& text)
{
    return StringToInt(text.c_str());
}
// Sign, digits and an optional fraction, no exponent. usedCount (when not
// null) receives the number of characters read, the sign included.
float SimpleStringToFloat(const char* text, int* usedCount = nullptr);
bool LooksLikeNumber(const char* text);
inline bool LooksLikeNumber(const QueltStr& text)
{
    return LooksLikeNumber(text.c_str());
}

// "major.minor.patch<type><build>" packed into nibbles, for ordering versions.
uint32_t VersionStringToNumber(const char* text);
inline uint32_t VersionStringToNumber(const QueltStr& text)
{
    return VersionStringToNumber(text.c_str());
}
