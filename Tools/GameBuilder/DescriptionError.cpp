/*
 * Builds the JSON paths and quoted texts of fault messages, with one escaping routine behind both
 * so that a name reads the same in either.
 */
#include "Tools/GameBuilder/DescriptionError.h"

#include <cstdio>

namespace
{
bool IsPlainIdentifier(const char* name, size_t length)
{
    // An empty name or one that starts with a digit takes the bracket form: "2d" below "$" gives
    // $["2d"].
    if (length == 0 || (name[0] >= '0' && name[0] <= '9'))
        return false;
    for (size_t i = 0; i < length; ++i)
    {
        const char c = name[i];
        if (!((c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '_'))
            return false;
    }
    return true;
}

std::string EscapedText(const char* text, size_t length)
{
    std::string out;
    for (size_t i = 0; i < length; ++i)
    {
        // Where char is signed, bytes from 0x80 up would be negative and pass for control
        // characters; unsigned, UTF-8 text goes through unchanged.
        const unsigned char c = static_cast<unsigned char>(text[i]);
        if (c == '"' || c == '\\')
        {
            out += '\\';
            out += char(c);
        }
        else if (c < 0x20 || c == 0x7f)
        {
            char escape[8];
            std::snprintf(escape, sizeof(escape), "\\u%04x", c);
            out += escape;
        }
        else
            out += char(c);
    }
    return out;
}
} // namespace

std::string DescriptionMemberPath(const std::string& path, const char* name, size_t length)
{
    if (IsPlainIdentifier(name, length))
        return path + "." + std::string(name, length);
    return path + "[\"" + EscapedText(name, length) + "\"]";
}

std::string DescriptionQuoted(const std::string& text)
{
    return "\"" + EscapedText(text.data(), text.size()) + "\"";
}
