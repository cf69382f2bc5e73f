#pragma once
// A stored "bool" is one byte, and a damaged or hostile file may hold any
// byte there. Readers turn it into a bool as byte != 0, so that no bool
// object ever holds a byte other than 0 or 1 (loading one is undefined).

#include <cstddef>
#include <cstdint>

inline bool StoredByteToBool(uint8_t byte)
{
    return byte != 0;
}

// For bytes copied into bool objects as one block: rewrites each through its
// bytes (never loading it as a bool) to 0 or 1.
inline void NormalizeStoredBools(bool* values, size_t count)
{
    unsigned char* bytes = reinterpret_cast<unsigned char*>(values);
    for (size_t i = 0; i < count; ++i)
        bytes[i] = bytes[i] != 0 ? 1 : 0;
}
