#include "Runtime/Storage/Utilities/GenerateHash.h"

#include "Runtime/Core/Utilities/SHA1.h"

// The digest is computed in-process and cannot fail, so the "GenerateHash:
// failed to" console line never appears.
QueltStr GenerateHash(const void* bytes, size_t length)
{
    static const char kHex[] = "0123456789abcdef";
    uint8_t digest[20];
    ComputeSHA1(bytes, length, digest);
    QueltStr text;
    text.reserve(40);
    for (uint8_t b : digest)
    {
        text += kHex[b >> 4];
        text += kHex[b & 15];
    }
    return text;
}
