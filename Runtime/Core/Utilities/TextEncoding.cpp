/*
 * Converts text between UTF-8 and UTF-16 in buffers that the caller provides. The decoder core
 * walks two cursors, checks each sequence for length and then for legality, and writes one unit
 * per sequence; the buffer function wraps it and turns cursors into a count. The path function
 * builds on that wrapper and adds a terminator and backslashes. Encoding runs separately, joining
 * surrogate pairs before it picks a byte length. No function allocates except through the caller's
 * string.
 */
#include "Runtime/Core/Utilities/TextEncoding.h"

#include <cstring>

namespace
{
constexpr char16_t kReplacementCharacter = 0xfffd;

// Trailing bytes by lead byte: 0 for 0x00-0xbf, 1 for 0xc0-0xdf, 2 for
// 0xe0-0xef, 3 for 0xf0-0xf7, 4 for 0xf8-0xfb, 5 for 0xfc-0xff.
int TrailingBytes(uint8_t lead)
{
    // Continuation bytes 0x80-0xbf also land here; as a lead they are refused later by
    // IsLegalUTF8.
    if (lead < 0xc0)
        return 0;
    if (lead < 0xe0)
        return 1;
    if (lead < 0xf0)
        return 2;
    if (lead < 0xf8)
        return 3;
    if (lead < 0xfc)
        return 4;
    return 5;
}

// Expects length readable bytes, which the caller has checked. The general range test covers all
// trailing bytes; the switch then narrows the second byte for the leads where that range is too
// wide.
bool IsLegalUTF8(const uint8_t* source, int length)
{
    const uint8_t lead = source[0];
    if (length > 4)
        return false;
    for (int i = 1; i < length; ++i)
        if (source[i] < 0x80 || source[i] > 0xbf)
            return false;
    if (length > 1)
    {
        const uint8_t second = source[1];
        switch (lead)
        {
        case 0xe0:
            // Below 0xa0 the value would fit two bytes: e0 80 af would decode to 0x2f, a second
            // spelling of "/".
            if (second < 0xa0)
                return false;
            break;
        case 0xed:
            // ed a0 80 would decode to 0xd800, the first surrogate.
            if (second > 0x9f)
                return false;
            break;
        case 0xf0:
            // Below 0x90 the value would be under 0x10000 and fit three bytes.
            if (second < 0x90)
                return false;
            break;
        case 0xf4:
            // f4 90 80 80 would decode to 0x110000, one past the last code point.
            if (second > 0x8f)
                return false;
            break;
        default:
            break;
        }
    }
    // Refuses stray continuation bytes and the leads 0xc0 and 0xc1, which can only spell values
    // below 0x80: c1 bf would be 0x7f.
    if (lead >= 0x80 && lead < 0xc2)
        return false;
    return lead <= 0xf4;
}
} // namespace

// When it stops early, the source cursor stays on the lead byte of the sequence that failed and
// the target cursor stands after the units written so far.
ConversionResult ConvertUTF8ToUTF16(const uint8_t** sourceStart, const uint8_t* sourceEnd, char16_t** targetStart,
                                    char16_t* /*targetEnd*/, bool lenient)
{
    ConversionResult result = kConversionOK;
    const uint8_t* source = *sourceStart;
    char16_t* target = *targetStart;
    while (source < sourceEnd)
    {
        const int extra = TrailingBytes(*source);
        // The whole sequence must lie before the end.
        if (extra >= sourceEnd - source)
        {
            // Tested before legality, so a lead such as 0xff near the end counts as cut off, not
            // illegal. For e2 82, extra is 2 and 2 bytes remain: one too few.
            result = kConversionSourceExhausted;
            break;
        }
        if (!IsLegalUTF8(source, extra + 1))
        {
            result = kConversionSourceIllegal;
            break;
        }
        // The mask keeps the lead's payload bits: 0x1f, 0x0f or 0x07 for 1, 2 or 3 trailing bytes.
        // For c3 a9 that is 3, then (3 << 6) | 0x29 = 0xe9.
        uint32_t cp = (extra == 0) ? source[0] : (source[0] & (0x3fu >> extra));
        for (int i = 1; i <= extra; ++i)
            cp = (cp << 6) | (source[i] & 0x3fu);
        if (cp < 0x10000)
        {
            if (cp >= 0xd800 && cp <= 0xdfff)
            {
                if (!lenient)
                {
                    result = kConversionSourceIllegal;
                    break;
                }
                *target++ = kReplacementCharacter;
            }
            else
                *target++ = static_cast<char16_t>(cp);
        }
        else if (cp > 0x10ffff)
        {
            if (!lenient)
            {
                result = kConversionSourceIllegal;
                break;
            }
            *target++ = kReplacementCharacter;
        }
        else
            *target++ = kReplacementCharacter;
        source += extra + 1;
    }
    *sourceStart = source;
    *targetStart = target;
    return result;
}

bool ConvertUTF8ToUTF16Buffer(const char* text, size_t byteCount, char16_t* target, size_t* unitCount)
{
    const uint8_t* source = reinterpret_cast<const uint8_t*>(text);
    char16_t* out = target;
    const ConversionResult result = ConvertUTF8ToUTF16(&source, source + byteCount, &out, target + byteCount, true);
    // Units decoded before the illegal sequence may already be in target; the zero count tells the
    // caller to ignore them.
    if (result == kConversionSourceIllegal)
    {
        *unitCount = 0;
        return false;
    }
    *unitCount = static_cast<size_t>(out - target);
    return true;
}

bool ConvertUTF16ToUTF8Buffer(const char16_t* units, size_t unitCount, char* target, size_t* byteCount)
{
    uint8_t* out = reinterpret_cast<uint8_t*>(target);
    // Four bytes per unit is enough: a single unit needs at most three, and a pair needs four for
    // two units.
    const uint8_t* end = out + 4 * unitCount;
    for (size_t i = 0; i < unitCount; ++i)
    {
        uint32_t cp = units[i];
        // A surrogate without its partner fails this test and is encoded by itself in three bytes,
        // a form that the decoder above refuses.
        if (cp >= 0xd800 && cp <= 0xdbff && i + 1 < unitCount && units[i + 1] >= 0xdc00 && units[i + 1] <= 0xdfff)
        {
            // For d83d de00: (0x3d << 10) + 0x200 + 0x10000 = 0x1f600.
            cp = ((cp - 0xd800) << 10) + (units[i + 1] - 0xdc00u) + 0x10000;
            ++i;
        }
        const int length = cp < 0x80 ? 1 : cp < 0x800 ? 2 : cp < 0x10000 ? 3 : 4;
        if (out + length > end)
            break;
        switch (length)
        {
        case 1:
            *out++ = static_cast<uint8_t>(cp);
            break;
        case 2:
            *out++ = static_cast<uint8_t>(0xc0 | (cp >> 6));
            *out++ = static_cast<uint8_t>(0x80 | (cp & 0x3f));
            break;
        case 3:
            *out++ = static_cast<uint8_t>(0xe0 | (cp >> 12));
            *out++ = static_cast<uint8_t>(0x80 | ((cp >> 6) & 0x3f));
            *out++ = static_cast<uint8_t>(0x80 | (cp & 0x3f));
            break;
        default:
            *out++ = static_cast<uint8_t>(0xf0 | (cp >> 18));
            *out++ = static_cast<uint8_t>(0x80 | ((cp >> 12) & 0x3f));
            *out++ = static_cast<uint8_t>(0x80 | ((cp >> 6) & 0x3f));
            *out++ = static_cast<uint8_t>(0x80 | (cp & 0x3f));
            break;
        }
    }
    *byteCount = static_cast<size_t>(out - reinterpret_cast<uint8_t*>(target));
    return true;
}

void ConvertUTF16StringToUTF8(const char16_t* units, size_t unitCount, QueltStr& out)
{
    // Sized for the worst case first, then cut to the bytes written.
    out.resize(4 * unitCount);
    size_t bytes = 0;
    ConvertUTF16ToUTF8Buffer(units, unitCount, out.data(), &bytes);
    out.resize(bytes);
}

void ConvertUtf8PathToWide(const char* text, char16_t* buffer, size_t capacity)
{
    if (capacity == 0)
        return;
    // Emptied first, so that the early return for a text that does not fit leaves a valid empty
    // string.
    buffer[0] = 0;
    // Bytes are compared, not units: eight two-byte characters need 17 here and are refused by a
    // buffer of 16, though they would take only 9 units.
    const size_t length = std::strlen(text);
    // One unit per byte at most, plus the terminator.
    if (length + 1 > capacity)
        return;
    size_t units = 0;
    if (!ConvertUTF8ToUTF16Buffer(text, length, buffer, &units))
    {
        // The failed conversion may have overwritten the terminator with the units before the bad
        // sequence.
        buffer[0] = 0;
        return;
    }
    buffer[units] = 0;
    for (size_t i = 0; i < units; ++i)
        if (buffer[i] == u'/')
            buffer[i] = u'\\';
}
