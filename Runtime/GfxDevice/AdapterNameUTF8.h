#pragma once
// A graphics adapter's UTF-16 name (as DXGI describes it) as UTF-8 for the
// renderer description: at most 1024 bytes of whole characters, lone
// surrogate halves and values past the last code point as U+FFFD.

#include <cstddef>
#include <cstdint>
#include <string>

template <typename Unit> std::string AdapterNameToUTF8(const Unit* name, size_t count)
{
    std::string text;
    for (size_t i = 0; i < count && name[i] != 0; ++i)
    {
        uint32_t point = uint32_t(name[i]);
        if (point >= 0xD800 && point <= 0xDBFF && i + 1 < count && uint32_t(name[i + 1]) >= 0xDC00 &&
            uint32_t(name[i + 1]) <= 0xDFFF)
            point = 0x10000 + ((point - 0xD800) << 10) + (uint32_t(name[++i]) - 0xDC00);
        else if ((point >= 0xD800 && point <= 0xDFFF) || point > 0x10FFFF)
            point = 0xFFFD;
        char bytes[4];
        size_t size;
        if (point < 0x80)
        {
            bytes[0] = char(point);
            size = 1;
        }
        else if (point < 0x800)
        {
            bytes[0] = char(0xC0 | (point >> 6));
            bytes[1] = char(0x80 | (point & 0x3F));
            size = 2;
        }
        else if (point < 0x10000)
        {
            bytes[0] = char(0xE0 | (point >> 12));
            bytes[1] = char(0x80 | ((point >> 6) & 0x3F));
            bytes[2] = char(0x80 | (point & 0x3F));
            size = 3;
        }
        else
        {
            bytes[0] = char(0xF0 | (point >> 18));
            bytes[1] = char(0x80 | ((point >> 12) & 0x3F));
            bytes[2] = char(0x80 | ((point >> 6) & 0x3F));
            bytes[3] = char(0x80 | (point & 0x3F));
            size = 4;
        }
        if (text.size() + size > 1024)
            break;
        text.append(bytes, size);
    }
    return text;
}
