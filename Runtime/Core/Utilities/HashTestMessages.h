#pragma once
// Tests: the messages the hash vectors were computed over. Bytes
// (i * 7 + 3) mod 256; the short strings are used as they are.

#include <cstring>
#include <string>

inline std::string HashTestMessage(int length)
{
    static const char* const kTexts[] = {"", "a", "abc", "123456789", "The quick brown fox jumps over the lazy dog"};
    for (const char* text : kTexts)
        if (int(std::strlen(text)) == length)
            return text;
    std::string bytes(size_t(length), '\0');
    for (int i = 0; i < length; ++i)
        bytes[size_t(i)] = char((i * 7 + 3) & 0xFF);
    return bytes;
}
