/*
 * Turns an HTML-style colour text into four bytes by one of two routes picked on the first
 * character. Text without a leading '#' is looked up in a fixed name table, while text with one is
 * read as hex digits. Those digits are widened to a common list of digit pairs, so a single loop
 * at the end builds the channels for both short and long forms.
 */
#include "Runtime/Core/Math/ColorNames.h"

#include "Runtime/Core/Utilities/StringUtilities.h"

namespace
{
struct NamedColor
{
    const char* name;
    std::uint8_t r, g, b;
};

// Compared in this order; the first match wins.
const NamedColor kNamedColors[] = {
    {"red", 255, 0, 0},           {"cyan", 0, 255, 255},    {"blue", 0, 0, 255},       {"darkblue", 0, 0, 160},
    {"lightblue", 173, 216, 230}, {"purple", 128, 0, 128},  {"yellow", 255, 255, 0},   {"lime", 0, 255, 0},
    {"fuchsia", 255, 0, 255},     {"white", 255, 255, 255}, {"silver", 192, 192, 192}, {"grey", 128, 128, 128},
    {"black", 0, 0, 0},           {"orange", 255, 165, 0},  {"brown", 165, 42, 42},    {"maroon", 128, 0, 0},
    {"green", 0, 128, 0},         {"olive", 128, 128, 0},   {"navy", 0, 0, 128},       {"teal", 0, 128, 128},
    {"aqua", 0, 255, 255},        {"magenta", 255, 0, 255},
};
static_assert(sizeof(kNamedColors) / sizeof(kNamedColors[0]) == 22, "the colour name table has 22 entries");

char ToLowerAscii(char c)
{
    return (c >= 'A' && c <= 'Z') ? char(c + ('a' - 'A')) : c;
}

// Only text is folded, so every name in the table must be written in lower case or it could never
// match.
bool EqualsIgnoringAsciiCase(std::string_view text, std::string_view name)
{
    if (text.size() != name.size())
        return false;
    for (size_t i = 0; i < text.size(); ++i)
        if (ToLowerAscii(text[i]) != name[i])
            return false;
    return true;
}

} // namespace

bool ParseHtmlColor(std::string_view text, ColorRGBA32& out)
{
    // Written before any check, so the early returns below need not touch out.
    out = ColorRGBA32(255, 255, 255, 255);

    // Testing for empty first keeps text[0] from being read on an empty view; empty text then
    // matches no name.
    if (text.empty() || text[0] != '#')
    {
        for (const NamedColor& c : kNamedColors)
            if (EqualsIgnoringAsciiCase(text, c.name))
            {
                out = ColorRGBA32(c.r, c.g, c.b, 255);
                return true;
            }
        return false;
    }

    const size_t n = text.size();
    // At most eight characters may follow the '#', which is the size of digits.
    if (n > 9)
        return false;
    int digits[8];
    for (size_t i = 1; i < n; ++i)
    {
        digits[i - 1] = HexDigitValue(text[i]);
        if (digits[i - 1] < 0)
            return false;
    }

    int pairs[8];
    int channelCount;
    if (n == 4 || n == 5)
    {
        // Short forms: each digit stands for a doubled pair.
        channelCount = int(n - 1);
        for (int i = 0; i < channelCount; ++i)
            pairs[2 * i] = pairs[2 * i + 1] = digits[i];
    }
    else if (n == 7 || n == 9)
    {
        channelCount = int(n - 1) / 2;
        for (int i = 0; i < 2 * channelCount; ++i)
            pairs[i] = digits[i];
    }
    else
    {
        return false;
    }

    // Alpha starts at 255 and stays there when only three channels are read. "#F008" gives pairs
    // FF, 00, 00, 88 and so (255, 0, 0, 136).
    ColorRGBA32 c(255, 255, 255, 255);
    for (int i = 0; i < channelCount; ++i)
        c[i] = std::uint8_t(pairs[2 * i] * 16 + pairs[2 * i + 1]);
    out = c;
    return true;
}
