/*
 * Finds how many bytes a program's code takes up by reading the code itself: the first four bytes
 * decide between a DXBC container, whose own size field is used, and a token stream, which is
 * walked to its end token.
 */
#include "Compat/D3D9/D3D9ShaderCode.h"

#include <cstdint>
#include <cstdio>
#include <cstring>

bool MeasureD3D9ProgramCode(const void* code, size_t limit, bool vertex, size_t* bytes, bool* dxbc, std::string* error)
{
    const char* stage = vertex ? "vertex" : "pixel";
    char text[160];
    if (code == nullptr || limit < 4)
    {
        std::snprintf(text, sizeof(text), "a %s program of %zu bytes", stage, code == nullptr ? size_t(0) : limit);
        *error = text;
        return false;
    }
    const uint8_t* at = static_cast<const uint8_t*>(code);
    uint32_t first;
    std::memcpy(&first, at, 4);
    if (first == 0x43425844u) // "DXBC"
    {
        uint32_t size = 0;
        // The size stays 0 when the limit leaves no room for the field at byte 24, so the check
        // below refuses the container as too small.
        if (limit >= 28)
            std::memcpy(&size, at + 24, 4);
        if (size < 32 || size > limit)
        {
            std::snprintf(text, sizeof(text), "a %s program container of %u bytes in %zu", stage, size, limit);
            *error = text;
            return false;
        }
        *bytes = size;
        *dxbc = true;
        return true;
    }
    const uint32_t expected = vertex ? 0xFFFE0000u : 0xFFFF0000u;
    if ((first & 0xFFFF0000u) != expected)
    {
        std::snprintf(text, sizeof(text), "a %s program whose version token is 0x%08X", stage, first);
        *error = text;
        return false;
    }
    // Instruction lengths (bits 24 to 27) and comment lengths (bits 16 to
    // 30) walk to the end token within the limit.
    const size_t count = limit / 4;
    size_t index = 1;
    while (index < count)
    {
        uint32_t token;
        std::memcpy(&token, at + index * 4, 4);
        if (token == 0x0000FFFFu)
        {
            *bytes = (index + 1) * 4;
            *dxbc = false;
            return true;
        }
        // Stepping past the limit ends the loop like a missing end token. A token 0x03000002 moves
        // on by 1 + 3 = 4, a comment 0x0005FFFE by 1 + 5 = 6.
        index += 1 + ((token & 0xFFFFu) == 0xFFFEu ? (token >> 16) & 0x7FFFu : (token >> 24) & 0xFu);
    }
    std::snprintf(text, sizeof(text), "a %s program token stream without its end token in %zu bytes", stage, limit);
    *error = text;
    return false;
}
