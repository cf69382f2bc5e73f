#include "Runtime/Core/Utilities/StringHash32.h"

#include <cstring>

uint32_t ComputeStringHash32(const char* bytes, size_t length)
{
    uint32_t h = 0x811c9dc5u;
    for (size_t i = 0; i < length; ++i)
    {
        // The byte is widened as a signed char: bytes of 0x80 and above set
        // the high bits too.
        h ^= uint32_t(int32_t(static_cast<signed char>(bytes[i])));
        h *= 16777619u;
    }
    h *= 8193u;
    h ^= h >> 7;
    h *= 9u;
    h ^= h >> 17;
    h *= 33u;
    return h;
}

uint32_t ComputeStringHash32(const char* text)
{
    return ComputeStringHash32(text, std::strlen(text));
}
