/*
 * Escapes text byte by byte for printing; QuoteText adds the quotes around the result, and the
 * string overload passes its full length, so embedded zero bytes are escaped too.
 */
#include "Tools/GameBuilder/PrintableText.h"

#include <cstdio>

std::string EscapeText(const char* text, size_t length)
{
    std::string out;
    out.reserve(length + 2);
    for (size_t i = 0; i < length; ++i)
    {
        // As a signed char, bytes from 0x80 up would be negative and count as control bytes below.
        const unsigned char c = static_cast<unsigned char>(text[i]);
        switch (c)
        {
        case '\\':
            out += "\\\\";
            break;
        case '"':
            out += "\\\"";
            break;
        case '\n':
            out += "\\n";
            break;
        case '\r':
            out += "\\r";
            break;
        case '\t':
            out += "\\t";
            break;
        default:
            // Byte 0x1b becomes the four characters \x1b; bytes from 0x80 up are kept, so UTF-8
            // passes through.
            if (c < 0x20 || c == 0x7f)
            {
                char hex[8];
                std::snprintf(hex, sizeof(hex), "\\x%02x", c);
                out += hex;
            }
            else
                out += char(c);
        }
    }
    return out;
}

std::string EscapeText(const std::string& text)
{
    return EscapeText(text.data(), text.size());
}

std::string QuoteText(const char* text, size_t length)
{
    return "\"" + EscapeText(text, length) + "\"";
}
