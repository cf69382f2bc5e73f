/*
 * Expands a printf-style format into the caller's buffer using only the stack, so it can run while
 * the interrupted code holds the heap or a lock. The format is walked once: plain characters go
 * straight to a bounded sink, and a conversion gathers its flags, width and length modifiers
 * before its argument is taken and padded. All output passes through that sink, which keeps the
 * capacity check in one place, so text that is too long is cut instead of failing.
 */
#include "Runtime/Platform/Windows/CrashReport/SignalSafeFormat.h"

#include <cstdint>

namespace
{
class SignalSafeOutput
{
public:
    SignalSafeOutput(char* out, size_t capacity) : m_Out(out), m_Capacity(capacity) {}
    void Put(char c)
    {
        // One place is kept for the terminator: capacity 8 stores at most 7 characters and drops
        // the rest. Adding 1 on the left also covers capacity 0, where m_Capacity - 1 would wrap
        // round.
        if (m_Length + 1 < m_Capacity)
            m_Out[m_Length++] = c;
    }
    void Repeat(char c, int count)
    {
        // A count of zero or less writes nothing, so callers pass width - length even when the
        // text is wider than its field.
        for (int i = 0; i < count; ++i)
            Put(c);
    }
    size_t Finish()
    {
        if (m_Capacity != 0)
            m_Out[m_Length] = '\0';
        // The stored length, not the length of the uncut text that snprintf would return.
        return m_Length;
    }

private:
    char* m_Out;
    size_t m_Capacity;
    size_t m_Length = 0;
};

int SignalSafeLength(const char* text)
{
    int n = 0;
    while (text[n] != '\0')
        ++n;
    return n;
}

void PutSignalSafeField(SignalSafeOutput& out, const char* text, int length, int width, bool left, char pad)
{
    if (!left)
        out.Repeat(pad, width - length);
    for (int i = 0; i < length; ++i)
        out.Put(text[i]);
    if (left)
        out.Repeat(' ', width - length);
}

void PutSignalSafeNumber(SignalSafeOutput& out, uint64_t value, bool negative, unsigned base, bool upper, int width,
                         bool left, bool zero)
{
    const char* digits = upper ? "0123456789ABCDEF" : "0123456789abcdef";
    // The longest case is 20 decimal digits, for 2^64 - 1; the text below adds a sign.
    char reversed[24];
    int n = 0;
    // Runs at least once so that 0 gives "0". Digits come lowest first: 26 in base 16 gives 'a',
    // then '1', turned round below.
    do
    {
        reversed[n++] = digits[value % base];
        value /= base;
    } while (value != 0);
    char text[26];
    int length = 0;
    if (negative && !(zero && !left))
        text[length++] = '-';
    while (n > 0)
        text[length++] = reversed[--n];
    // For -42, "%05d" puts '-', leaves a width of 4 and pads to "0042", giving "-0042"; with "%5d"
    // the sign stays in the text, behind the spaces.
    if (negative && zero && !left)
    {
        // The sign goes before the zeros.
        out.Put('-');
        --width;
    }
    PutSignalSafeField(out, text, length, width, left, zero && !left ? '0' : ' ');
}
} // namespace

size_t FormatSignalSafeV(char* out, size_t capacity, const char* format, va_list args)
{
    SignalSafeOutput output(out, capacity);
    for (const char* at = format; *at != '\0'; ++at)
    {
        if (*at != '%')
        {
            output.Put(*at);
            continue;
        }
        const char* start = at++;
        bool left = false, zero = false;
        for (;; ++at)
        {
            if (*at == '-')
                left = true;
            else if (*at == '0')
                zero = true;
            else
                break;
        }
        int width = 0;
        while (*at >= '0' && *at <= '9')
            width = width * 10 + (*at++ - '0');
        int longs = 0;
        bool size = false;
        for (;; ++at)
        {
            if (*at == 'l')
                ++longs;
            else if (*at == 'z')
                size = true;
            else if (*at != 'h')
                break;
        }
        switch (*at)
        {
        case 'd':
        case 'i':
        {
            const int64_t value = size         ? int64_t(va_arg(args, intptr_t))
                                  : longs >= 2 ? int64_t(va_arg(args, long long))
                                  : longs == 1 ? int64_t(va_arg(args, long))
                                               : int64_t(va_arg(args, int));
            // Negating as unsigned keeps the lowest int64_t defined: it gives 9223372036854775808,
            // where -value would overflow.
            const uint64_t magnitude = value < 0 ? uint64_t(0) - uint64_t(value) : uint64_t(value);
            PutSignalSafeNumber(output, magnitude, value < 0, 10, false, width, left, zero);
            break;
        }
        case 'u':
        case 'x':
        case 'X':
        {
            const uint64_t value = size         ? uint64_t(va_arg(args, size_t))
                                   : longs >= 2 ? uint64_t(va_arg(args, unsigned long long))
                                   : longs == 1 ? uint64_t(va_arg(args, unsigned long))
                                                : uint64_t(va_arg(args, unsigned int));
            PutSignalSafeNumber(output, value, false, *at == 'u' ? 10 : 16, *at == 'X', width, left, zero);
            break;
        }
        case 'p':
        {
            output.Put('0');
            output.Put('x');
            // The "0x" already took two columns of the width.
            PutSignalSafeNumber(output, uint64_t(reinterpret_cast<uintptr_t>(va_arg(args, void*))), false, 16, false,
                                width - 2, left, zero);
            break;
        }
        case 'c':
        {
            const char c = char(va_arg(args, int));
            PutSignalSafeField(output, &c, 1, width, left, ' ');
            break;
        }
        case 's':
        {
            const char* text = va_arg(args, const char*);
            if (text == nullptr)
                text = "(null)";
            PutSignalSafeField(output, text, SignalSafeLength(text), width, left, ' ');
            break;
        }
        case '%':
            output.Put('%');
            break;
        default:
            // Not ours: copied as it stands.
            for (const char* c = start; c <= at && *c != '\0'; ++c)
                output.Put(*c);
            // The format ended inside a conversion, as in "50%": at stands on the terminator, and
            // the loop's ++at would step past it.
            if (*at == '\0')
                return output.Finish();
            break;
        }
    }
    return output.Finish();
}

size_t FormatSignalSafe(char* out, size_t capacity, const char* format, ...)
{
    va_list args;
    va_start(args, format);
    const size_t n = FormatSignalSafeV(out, capacity, format, args);
    va_end(args);
    return n;
}
