#pragma once
// An asset or instance identifier: the 16 bytes of an operating-system GUID
// in memory order, as four 32-bit words (word 0 = bytes 0-3, little-endian).
// Value type.

#include "Runtime/Core/Utilities/QueltStr.h"

#include <cstddef>
#include <cstdint>

struct QueltGUID
{
    QueltGUID() : data{0, 0, 0, 0} {}
    QueltGUID(uint32_t a, uint32_t b, uint32_t c, uint32_t d) : data{a, b, c, d} {}

    // A new random identifier.
    void Init();
    bool IsValid() const { return (data[0] | data[1] | data[2] | data[3]) != 0; }
    bool operator==(const QueltGUID& o) const
    {
        return data[0] == o.data[0] && data[1] == o.data[1] && data[2] == o.data[2] && data[3] == o.data[3];
    }
    bool operator!=(const QueltGUID& o) const { return !(*this == o); }
    bool operator<(const QueltGUID& o) const
    {
        for (int i = 0; i < 4; ++i)
            if (data[i] != o.data[i])
                return data[i] < o.data[i];
        return false;
    }

    uint32_t data[4];
};

// 32 lowercase hex digits, 8 per word in word order; within a word from the
// least significant nibble up (the usual eight-digit form, reversed).
QueltStr GUIDToString(const QueltGUID& guid);
// The inverse of GUIDToString: exactly 32 hex digits (either case). Malformed
// text gives false and leaves the GUID zero.
bool StringToGUID(const char* text, size_t length, QueltGUID& guid);
inline bool StringToGUID(const QueltStr& text, QueltGUID& guid)
{
    return StringToGUID(text.data(), text.size(), guid);
}
