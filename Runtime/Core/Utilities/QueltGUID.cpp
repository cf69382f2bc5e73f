/*
 * Makes random identifiers and converts them to and from 32 hex digits. Both conversions use the
 * same nibble order, so text written by one is read back by the other to the same four words.
 */
#include "Runtime/Core/Utilities/QueltGUID.h"

#include <cstring>
#include <random>
#include <sys/random.h>

void QueltGUID::Init()
{
    // CoCreateGuid makes a random (version 4) GUID; so does this, from the
    // kernel's random source, laid out as a GUID is in memory.
    uint8_t bytes[16];
    size_t got = 0;
    // A call may deliver fewer bytes than asked for, so the loop continues at the first unfilled
    // one. On failure the rest comes from std::random_device and the bytes already received are
    // kept.
    while (got < sizeof(bytes))
    {
        const ssize_t n = getrandom(bytes + got, sizeof(bytes) - got, 0);
        if (n <= 0)
        {
            std::random_device device;
            for (; got < sizeof(bytes); ++got)
                bytes[got] = uint8_t(device());
            break;
        }
        got += size_t(n);
    }
    bytes[7] = uint8_t((bytes[7] & 0x0F) | 0x40); // version 4, high nibble of Data3
    bytes[8] = uint8_t((bytes[8] & 0x3F) | 0x80); // RFC 4122 variant
    std::memcpy(data, bytes, sizeof(data));
}

QueltStr GUIDToString(const QueltGUID& guid)
{
    static const char kHexDigits[] = "0123456789abcdef";
    QueltStr text(32, '0');
    // The lowest nibble is written first: the word 0x12345678 becomes "87654321".
    for (int w = 0; w < 4; ++w)
        for (int n = 0; n < 8; ++n)
            text[w * 8 + n] = kHexDigits[(guid.data[w] >> (4 * n)) & 15];
    return text;
}

bool StringToGUID(const char* text, size_t length, QueltGUID& guid)
{
    guid = QueltGUID();
    if (!text || length != 32)
        return false;
    // Parsing goes into a local, so a bad digit halfway leaves the caller's GUID zero, not half
    // filled.
    QueltGUID parsed;
    for (int i = 0; i < 32; ++i)
    {
        const char c = text[i];
        uint32_t v;
        if (c >= '0' && c <= '9')
            v = uint32_t(c - '0');
        else if (c >= 'a' && c <= 'f')
            v = uint32_t(c - 'a' + 10);
        else if (c >= 'A' && c <= 'F')
            v = uint32_t(c - 'A' + 10);
        else
            return false;
        parsed.data[i / 8] |= v << (4 * (i % 8));
    }
    guid = parsed;
    return true;
}
