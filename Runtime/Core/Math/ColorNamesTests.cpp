/*
 * Checks the colour parser against a table of accepted and rejected texts, then runs every name
 * through it in upper case. Both tests call ParseHtmlColor directly and share no state.
 */
#include "Runtime/Core/Math/ColorNames.h"

#include <gtest/gtest.h>

TEST(ParseHtmlColor, Cases)
{
    const ColorRGBA32 white(255, 255, 255, 255);
    struct Case
    {
        const char* text;
        bool ok;
        ColorRGBA32 expected;
    };
    // The digit count decides first: 3, 4, 6 and 8 digits are accepted, while 1 to 8 digits of
    // another count, or 9, fail even if each digit is valid. "reds" and "re" show that a name must
    // match in full length, not as a prefix.
    const Case cases[] = {
        {"#f00", true, ColorRGBA32(255, 0, 0, 255)},
        {"#F008", true, ColorRGBA32(255, 0, 0, 0x88)},
        {"#12345", false, white},
        {"#123456", true, ColorRGBA32(0x12, 0x34, 0x56, 255)},
        {"#12345678", true, ColorRGBA32(0x12, 0x34, 0x56, 0x78)},
        {"#aBcDeF", true, ColorRGBA32(0xab, 0xcd, 0xef, 255)},
        {"#1234", true, ColorRGBA32(0x11, 0x22, 0x33, 0x44)},
        {"#123456789", false, white},
        {"#1234567", false, white},
        {"#12", false, white},
        {"#", false, white},
        {"#ggg", false, white},
        {"#00 ", false, white},
        {"RED", true, ColorRGBA32(255, 0, 0, 255)},
        {"gray", false, white},
        {"grey", true, ColorRGBA32(128, 128, 128, 255)},
        {"DarkBlue", true, ColorRGBA32(0, 0, 160, 255)},
        {"lightblue", true, ColorRGBA32(173, 216, 230, 255)},
        {"Brown", true, ColorRGBA32(165, 42, 42, 255)},
        {"orange", true, ColorRGBA32(255, 165, 0, 255)},
        {"aqua", true, ColorRGBA32(0, 255, 255, 255)},
        {"magenta", true, ColorRGBA32(255, 0, 255, 255)},
        {"reds", false, white},
        {"re", false, white},
        {"", false, white},
    };
    for (const Case& c : cases)
    {
        // Starts from a colour no case expects, so a failing parse passes only if it really writes
        // opaque white.
        ColorRGBA32 out(1, 2, 3, 4);
        EXPECT_EQ(ParseHtmlColor(c.text, out), c.ok) << c.text;
        EXPECT_EQ(out, c.expected) << c.text;
    }
}

TEST(ParseHtmlColor, EveryNameInUpperCase)
{
    const char* names[] = {"RED",     "CYAN",  "BLUE",   "DARKBLUE", "LIGHTBLUE", "PURPLE", "YELLOW", "LIME",
                           "FUCHSIA", "WHITE", "SILVER", "GREY",     "BLACK",     "ORANGE", "BROWN",  "MAROON",
                           "GREEN",   "OLIVE", "NAVY",   "TEAL",     "AQUA",      "MAGENTA"};
    for (const char* name : names)
    {
        // Default construction leaves alpha at 0, so the check for 255 proves that the parser
        // wrote it.
        ColorRGBA32 out;
        EXPECT_TRUE(ParseHtmlColor(name, out)) << name;
        EXPECT_EQ(out.a, 255) << name;
    }
}
