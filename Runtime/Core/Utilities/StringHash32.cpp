#include "Runtime/Core/Utilities/StringHash32.h"

namespace
{
constexpr uint32_t kOffsetBasis = 0x811c9dc5u;

inline uint32_t MixByte(uint32_t h, char byte)
{
    // The byte is widened as a signed char: bytes of 0x80 and above set the
    // high bits too.
    h ^= uint32_t(int32_t(static_cast<signed char>(byte)));
    return h * 16777619u;
}

inline uint32_t Finish(uint32_t h)
{
    h *= 8193u;
    h ^= h >> 7;
    h *= 9u;
    h ^= h >> 17;
    h *= 33u;
    return h;
}
} // namespace

uint32_t ComputeStringHash32(const char* bytes, size_t length)
{
    uint32_t h = kOffsetBasis;
    for (size_t i = 0; i < length; ++i)
        h = MixByte(h, bytes[i]);
    return Finish(h);
}

uint32_t ComputeStringHash32AndLength(const char* text, size_t& length)
{
    uint32_t h = kOffsetBasis;
    size_t n = 0;
    for (; text[n] != 0; ++n)
        h = MixByte(h, text[n]);
    length = n;
    return Finish(h);
}

uint32_t ComputeStringHash32(const char* text)
{
    size_t length = 0;
    return ComputeStringHash32AndLength(text, length);
}
