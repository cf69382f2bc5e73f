#pragma once
// UTF-8 <-> UTF-16 conversion. The engine's UTF-16 text holds no surrogate
// pairs: code points above U+FFFF become U+FFFD. Free functions: any thread.

#include "Runtime/Core/Utilities/QueltStr.h"

#include <cstddef>
#include <cstdint>

enum ConversionResult
{
    kConversionOK = 0,
    kConversionSourceExhausted = 1,
    kConversionSourceIllegal = 3,
};

// Advances both cursors. The target end is not tested: callers give at
// least one unit per source byte.
ConversionResult ConvertUTF8ToUTF16(const uint8_t** sourceStart, const uint8_t* sourceEnd, char16_t** targetStart,
                                    char16_t* targetEnd, bool lenient);

// target holds at least byteCount units. False and count 0 on illegal input;
// input that ends inside a sequence is converted up to it and succeeds.
bool ConvertUTF8ToUTF16Buffer(const char* text, size_t byteCount, char16_t* target, size_t* unitCount);

// Any array of 16-bit units with resize and data (dynamic_array, vector).
template <typename Array> bool ConvertUTF8ToUTF16Array(const char* text, size_t byteCount, Array& out)
{
    out.resize(byteCount);
    size_t units = 0;
    const bool ok = ConvertUTF8ToUTF16Buffer(text, byteCount, reinterpret_cast<char16_t*>(out.data()), &units);
    out.resize(units);
    return ok;
}
template <typename Array> bool ConvertUTF8ToUTF16Array(const QueltStr& text, Array& out)
{
    return ConvertUTF8ToUTF16Array(text.data(), text.size(), out);
}

// target holds at least 4 * unitCount bytes. Always true.
bool ConvertUTF16ToUTF8Buffer(const char16_t* units, size_t unitCount, char* target, size_t* byteCount);
void ConvertUTF16StringToUTF8(const char16_t* units, size_t unitCount, QueltStr& out);

// Into the caller's buffer of capacity units (zero-terminated), "/" turned
// into "\\"; left empty when the text does not fit or is illegal.
void ConvertUtf8PathToWide(const char* text, char16_t* buffer, size_t capacity);
