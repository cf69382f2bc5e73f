#include "Runtime/Storage/Files/SystemFunctions.h"

#include "Runtime/Core/Containers/dynamic_array.h"
#include "Runtime/Core/Utilities/MD5.h"
#include "Runtime/Core/Utilities/StringFormat.h"
#include "Runtime/Core/Utilities/TextEncoding.h"
#include "Runtime/Storage/Platform/NativeErrors.h"

#include <cstring>
#include <ctime>

void WideToNarrow(const char16_t* text, int length, QueltStr& out, int)
{
    // WideCharToMultiByte with the ANSI or UTF-8 code page: the engine's
    // narrow text is UTF-8 everywhere here.
    out.clear();
    if (!text || length <= 0)
        return;
    ConvertUTF16StringToUTF8(text, size_t(length), out);
}

int Utf8ToWideBuffer(const char* text, char16_t* buffer, int bufferSize)
{
    if (!buffer || bufferSize <= 0)
        return 0;
    buffer[0] = 0;
    if (!text)
        return 0;
    // MultiByteToWideChar with CP_UTF8 over the text and its terminator;
    // it fails rather than cut when the buffer is too small.
    const size_t bytes = std::strlen(text);
    dynamic_array<char16_t> units(kMemTempAlloc);
    if (!ConvertUTF8ToUTF16Array(text, bytes, units) || units.size() + 1 > size_t(bufferSize))
        return 0;
    if (!units.empty())
        std::memcpy(buffer, units.data(), units.size() * sizeof(char16_t));
    buffer[units.size()] = 0;
    return int(units.size() + 1);
}

double GetTimeSinceStartup()
{
    // The performance counter maps to the monotonic clock, which always
    // exists, so the millisecond fallback is never needed. The start value
    // is fixed by the first call (a thread-safe static).
    static const timespec start = []
    {
        timespec now;
        clock_gettime(CLOCK_MONOTONIC, &now);
        return now;
    }();
    timespec now;
    clock_gettime(CLOCK_MONOTONIC, &now);
    return double(now.tv_sec - start.tv_sec) + double(now.tv_nsec - start.tv_nsec) * 1e-9;
}

DateTime GetCurrentDateTime()
{
    const uint64_t seconds = uint64_t(time(nullptr));
    DateTime date;
    date.highSeconds = uint16_t(seconds >> 32);
    date.lowSeconds = uint32_t(seconds);
    date.fraction = 0;
    return date;
}

QueltStr FormatWindowsErrorMessage(int windowsError)
{
    // "%1!#x!: %2!s!" of FormatMessageW is printf's "%#x" and "%s".
    QueltStr text = GetWindowsErrorText(windowsError);
    return Format("Operation has failed with error %#x: %s", unsigned(windowsError), text.c_str());
}

namespace
{
inline uint32_t Rotate(uint32_t x, int n)
{
    return (x << n) | (x >> (32 - n));
}

// FIPS 180-4 SHA-1, which the Windows crypto service gives as CALG_SHA1.
void ComputeSHA1(const uint8_t* data, size_t length, uint8_t digest[20])
{
    uint32_t h[5] = {0x67452301u, 0xEFCDAB89u, 0x98BADCFEu, 0x10325476u, 0xC3D2E1F0u};
    const uint64_t bits = uint64_t(length) * 8;
    const size_t padded = (length + 8) / 64 * 64 + 64;
    uint8_t block[64];
    for (size_t offset = 0; offset < padded; offset += 64)
    {
        for (size_t i = 0; i < 64; ++i)
        {
            const size_t at = offset + i;
            uint8_t b = 0;
            if (at < length)
                b = data[at];
            else if (at == length)
                b = 0x80;
            else if (at >= padded - 8)
                b = uint8_t(bits >> (8 * (padded - 1 - at)));
            block[i] = b;
        }
        uint32_t w[80];
        for (int i = 0; i < 16; ++i)
            w[i] = uint32_t(block[4 * i]) << 24 | uint32_t(block[4 * i + 1]) << 16 | uint32_t(block[4 * i + 2]) << 8 |
                   block[4 * i + 3];
        for (int i = 16; i < 80; ++i)
            w[i] = Rotate(w[i - 3] ^ w[i - 8] ^ w[i - 14] ^ w[i - 16], 1);
        uint32_t a = h[0], b = h[1], c = h[2], d = h[3], e = h[4];
        for (int i = 0; i < 80; ++i)
        {
            uint32_t f, k;
            if (i < 20)
                f = (b & c) | (~b & d), k = 0x5A827999u;
            else if (i < 40)
                f = b ^ c ^ d, k = 0x6ED9EBA1u;
            else if (i < 60)
                f = (b & c) | (b & d) | (c & d), k = 0x8F1BBCDCu;
            else
                f = b ^ c ^ d, k = 0xCA62C1D6u;
            const uint32_t t = Rotate(a, 5) + f + e + k + w[i];
            e = d;
            d = c;
            c = Rotate(b, 30);
            b = a;
            a = t;
        }
        h[0] += a, h[1] += b, h[2] += c, h[3] += d, h[4] += e;
    }
    for (int i = 0; i < 5; ++i)
        for (int j = 0; j < 4; ++j)
            digest[4 * i + j] = uint8_t(h[i] >> (24 - 8 * j));
}
} // namespace

bool ComputeCryptoHash(const void* data, size_t length, uint8_t* digest, bool useMD5)
{
    if (!digest)
        return false;
    std::memset(digest, 0, useMD5 ? 16 : 20);
    if (!data && length != 0)
        return false;
    const uint8_t* bytes = static_cast<const uint8_t*>(data);
    if (useMD5)
    {
        MD5Context context;
        MD5Init(&context);
        MD5Update(&context, bytes, length);
        MD5Final(digest, &context);
    }
    else
        ComputeSHA1(bytes, length, digest);
    return true;
}

bool ComputeMD5(const void* data, size_t length, uint8_t digest[16])
{
    return ComputeCryptoHash(data, length, digest, true);
}
