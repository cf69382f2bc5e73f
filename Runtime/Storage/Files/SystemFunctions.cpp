#include "Runtime/Storage/Files/SystemFunctions.h"

#include "Runtime/Core/Containers/dynamic_array.h"
#include "Runtime/Core/Utilities/MD5.h"
#include "Runtime/Core/Utilities/SHA1.h"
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
