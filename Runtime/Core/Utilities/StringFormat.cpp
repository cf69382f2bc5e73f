/*
 * Converts values to engine strings by printing into fixed stack buffers, which cut long results
 * instead of failing, and converts text back to numbers with small parsers. The number-to-text
 * functions share one variadic helper, except the float one, which takes the caller's format and
 * names the special values itself. The parsers need zero-terminated text. Most stop quietly at the
 * first character they cannot use, while the number check judges the whole text.
 */
#include "Runtime/Core/Utilities/StringFormat.h"

#include <cmath>
#include <cstdio>
#include <cstdint>
#include <cstdlib>

namespace
{
constexpr size_t kFormatBufferSize = 10240;
constexpr size_t kNumberBufferSize = 256;

QueltStr FormatNumber(const char* format, ...) __attribute__((format(printf, 1, 2)));
QueltStr FormatNumber(const char* format, ...)
{
    char buffer[kNumberBufferSize];
    va_list args;
    va_start(args, format);
    vsnprintf(buffer, sizeof(buffer), format, args);
    va_end(args);
    return QueltStr(buffer);
}

bool IsDigit(char c)
{
    return c >= '0' && c <= '9';
}
} // namespace

QueltStr Format(const char* format, ...)
{
    va_list args;
    va_start(args, format);
    QueltStr result = FormatVaList(format, args);
    va_end(args);
    return result;
}

QueltStr FormatVaList(const char* format, va_list args)
{
    char buffer[kFormatBufferSize];
    va_list copy;
    // Printing consumes an argument list, so it works on a copy and the caller's list stays
    // usable.
    va_copy(copy, args);
    int written = vsnprintf(buffer, sizeof(buffer), format, copy);
    va_end(copy);
    // A negative result is an encoding error; the buffer's contents can't be relied on then, so
    // the result is made empty.
    if (written < 0)
        buffer[0] = '\0';
    return QueltStr(buffer);
}

int FormatToBuffer(char* buffer, size_t size, const char* format, va_list args)
{
    // Returns the length the full text needs, without the terminator: a result of size or more
    // means the text was cut, a negative one an error.
    return vsnprintf(buffer, size, format, args);
}

QueltStr FloatToString(float value, const char* format)
{
    // Handled before printing, because the C library has its own spellings for these values, such
    // as "nan" and "inf".
    if (std::isnan(value))
        return QueltStr("NaN");
    if (std::isinf(value))
        return QueltStr(value < 0 ? "-Infinity" : "Infinity");
    char buffer[kNumberBufferSize];
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wformat-nonliteral"
    snprintf(buffer, sizeof(buffer), format, static_cast<double>(value));
#pragma GCC diagnostic pop
    return QueltStr(buffer);
}

QueltStr IntToString(int value)
{
    return FormatNumber("%i", value);
}
QueltStr UnsignedIntToString(unsigned int value)
{
    return FormatNumber("%u", value);
}
QueltStr Int64ToString(long long value)
{
    return FormatNumber("%lli", value);
}
QueltStr UnsignedInt64ToString(unsigned long long value)
{
    return FormatNumber("%llu", value);
}
QueltStr DoubleToString(double value)
{
    return FormatNumber("%f", value);
}

int StringToInt(const char* text)
{
    // A number past the 32-bit range keeps its sign's limit rather than its low bits.
    const long value = std::strtol(text, nullptr, 10);
    // Matters where long has 64 bits: 99999999999 fits there and is clamped here. Numbers too
    // large even for long already come back from strtol as its limit.
    if (value > INT32_MAX)
        return INT32_MAX;
    if (value < INT32_MIN)
        return INT32_MIN;
    return static_cast<int>(value);
}

float SimpleStringToFloat(const char* text, int* usedCount)
{
    const char* p = text;
    bool negative = false;
    if (*p == '+' || *p == '-')
    {
        negative = *p == '-';
        ++p;
    }
    // Sums in double and narrows once at the end. "12.5" goes 1, 12, then 12 + 5 * 0.1.
    double value = 0.0;
    while (IsDigit(*p))
        value = value * 10.0 + (*p++ - '0');
    if (*p == '.')
    {
        ++p;
        double weight = 0.1;
        while (IsDigit(*p))
        {
            value += (*p++ - '0') * weight;
            weight *= 0.1;
        }
    }
    // Counts everything passed over, the point included: "1e5" gives 1 with a count of 1, and a
    // lone "+" gives 0 with a count of 1.
    if (usedCount)
        *usedCount = static_cast<int>(p - text);
    return static_cast<float>(negative ? -value : value);
}

bool LooksLikeNumber(const char* text)
{
    // Accepts a sign only as the first character and one separator in total, point or comma. At
    // least one digit is required, so "1." passes while "+" and the empty text do not.
    bool digit = false;
    bool separator = false;
    for (const char* p = text; *p; ++p)
    {
        const char c = *p;
        if (IsDigit(c))
            digit = true;
        else if ((c == '+' || c == '-') && p == text)
            continue;
        else if ((c == '.' || c == ',') && !separator)
            separator = true;
        else
            return false;
    }
    return digit;
}

uint32_t VersionStringToNumber(const char* text)
{
    if (text[0] == '\0')
        return 0;
    const char* p = text;
    unsigned major = static_cast<unsigned>(*p++ - '0');
    if (IsDigit(*p))
        major = major * 10 + static_cast<unsigned>(*p++ - '0');
    unsigned minor = 0;
    unsigned patch = 0;
    char type = 'r';
    unsigned build = 0;
    bool stopped = false;
    // A "." at the very end stops parsing; the fields not read keep their defaults.
    for (unsigned* field : {&minor, &patch})
    {
        // Minor and patch take one character each after their point, so a field read moves the
        // position on by two.
        if (*p != '.')
            break;
        if (p[1] == '\0')
        {
            stopped = true;
            break;
        }
        *field = static_cast<unsigned>(p[1] - '0');
        p += 2;
    }
    // After a trailing point the position still rests on that point, which would otherwise be read
    // as the type. "5." therefore keeps type 'r' and build 0.
    if (!stopped && *p != '\0')
    {
        type = *p++;
        for (int i = 0; i < 3 && IsDigit(*p); ++i)
            build = build * 10 + static_cast<unsigned>(*p++ - '0');
    }
    // The codes rise in the order d, a, b, f or r, p, so with equal version numbers the packed
    // values compare in that order. An unknown letter gets 0 and sorts lowest.
    unsigned typeCode = 0;
    switch (type)
    {
    case 'd':
    case 'D':
        typeCode = 1;
        break;
    case 'a':
    case 'A':
        typeCode = 2;
        break;
    case 'b':
    case 'B':
        typeCode = 3;
        break;
    case 'f':
    case 'F':
    case 'r':
    case 'R':
        typeCode = 4;
        break;
    case 'p':
    case 'P':
        typeCode = 5;
        break;
    default:
        typeCode = 0;
        break;
    }
    // Each decimal digit gets its own nibble, so the hex form reads like the version. For
    // "5.3.1p2" the numbers give 0x05310000, type 5 shifted by 13 adds 0xa000 and build 2 adds 2,
    // making 0x0531a002. Bit 12 stays zero.
    return ((major / 10) % 10) << 28 | (major % 10) << 24 | (minor % 10) << 20 | (patch % 10) << 16 | typeCode << 13 |
           ((build / 100) % 10) << 8 | ((build / 10) % 10) << 4 | (build % 10);
}
