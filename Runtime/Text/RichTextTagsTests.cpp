/*
 * Feeds short tagged strings to ParseRichTextTags and checks the records that come back, then
 * pushes and pops a format stack by hand. The parsing tests share one helper that widens a plain
 * string to UTF-16, so expected starts and lengths can be counted straight off the literals. Bad
 * nesting must give an empty list, while a bad value inside a well-nested tag still gives its
 * records.
 */
#include "Runtime/Text/RichTextTags.h"

#include <gtest/gtest.h>

#include <string>

namespace
{
// Each char becomes one UTF-16 unit, which holds for ASCII only: a multi-byte character would
// become several units and shift the positions after it.
std::vector<TextFormatChange> Parse(const std::string& text)
{
    std::u16string wide(text.begin(), text.end());
    std::vector<TextFormatChange> out;
    ParseRichTextTags(reinterpret_cast<const uint16_t*>(wide.data()), int(wide.size()), out);
    return out;
}

struct Expected
{
    // For "a<b>b</b>c" the closing tag starts at 5, is 4 long and has flags 0x8001, kFormatClosing
    // with kFormatBold.
    int start, length, flags;
};

TEST(RichTextTags, StringsGiveTheirRecordsInTextOrder)
{
    const struct
    {
        const char* text;
        std::vector<Expected> records;
    } cases[] = {
        {"a<b>b</b>c", {{1, 3, 0x1}, {5, 4, 0x8001}}},
        {"<i>x</i>", {{0, 3, 0x2}, {4, 4, 0x8002}}},
        {"<B>x</b>", {{0, 3, 0x1}, {4, 4, 0x8001}}},
        {"<color=red>r</color>", {{0, 11, 0x4}, {12, 8, 0x8004}}},
        {"<size=20><b>x</b></size>", {{0, 9, 0x8}, {9, 3, 0x1}, {13, 4, 0x8001}, {17, 7, 0x8008}}},
        {"<material=3>m</material>", {{0, 12, 0x10}, {13, 11, 0x8010}}},
        {"<b=1>x</b>", {{0, 3, 0x1}, {6, 4, 0x8001}}},
        // Attribute names as tags nest like any other pair.
        {"<x>a</x>", {{0, 3, 0}, {4, 4, 0x8000}}},
        {"plain < text >", {}},
        {"<unknown>x</unknown>", {}},
        {"x<", {}},
    };
    for (const auto& c : cases)
    {
        const std::vector<TextFormatChange> got = Parse(c.text);
        // Asserted, so that the loop below cannot index past the shorter list.
        ASSERT_EQ(got.size(), c.records.size()) << c.text;
        for (size_t i = 0; i < got.size(); ++i)
        {
            EXPECT_EQ(got[i].start, c.records[i].start) << c.text << " #" << i;
            EXPECT_EQ(got[i].length, c.records[i].length) << c.text << " #" << i;
            EXPECT_EQ(got[i].flags, c.records[i].flags) << c.text << " #" << i;
        }
    }
}

TEST(RichTextTags, BadNestingEmptiesTheList)
{
    for (const char* text : {"<b>never closed", "closed</b> only", "<b><i>x</b></i>", "<quad></quad>", "</quad>",
                             "<b>x</i>", "<x>unclosed"})
        EXPECT_TRUE(Parse(text).empty()) << text;
}

TEST(RichTextTags, ValuesParseOrFallBack)
{
    std::vector<TextFormatChange> got = Parse("<color=\"#ff000080\">x</color>");
    ASSERT_EQ(got.size(), 2u);
    EXPECT_EQ(got[0].color.r, 255);
    EXPECT_EQ(got[0].color.g, 0);
    // The last two hex digits are alpha: 80 is 128.
    EXPECT_EQ(got[0].color.a, 128);
    got = Parse("<COLOR=bad colour>x</color>");
    ASSERT_EQ(got.size(), 2u);
    EXPECT_EQ(got[0].color.r, 255);
    // Green tells the white fallback from a parsed red, as the red channel is 255 in both.
    EXPECT_EQ(got[0].color.g, 255);
    got = Parse("<size=abc>x</size>");
    ASSERT_EQ(got.size(), 2u);
    EXPECT_EQ(got[0].size, 0);
}

TEST(RichTextTags, AQuadReadsItsAttributesAndClosesItself)
{
    const std::vector<TextFormatChange> got = Parse("a<quad material=9 size=20 x=0.5 y=0 width=0.5 height=1>b");
    ASSERT_EQ(got.size(), 2u);
    EXPECT_EQ(got[0].start, 1);
    // 0x38 joins kFormatSize, kFormatMaterial and kFormatImage.
    EXPECT_EQ(got[0].flags, 0x38);
    EXPECT_EQ(got[0].size, 20);
    EXPECT_EQ(got[0].material, 9);
    EXPECT_EQ(got[0].color.r, 255);
    EXPECT_EQ(got[0].imageX, 0.5f);
    EXPECT_EQ(got[0].imageY, 0.0f);
    EXPECT_EQ(got[0].imageWidth, 0.5f);
    EXPECT_EQ(got[0].imageHeight, 1.0f);
    EXPECT_EQ(got[0].length, 54);
    EXPECT_EQ(got[1].start, 1);
    // The closing half covers no characters: it repeats the start and adds only kFormatClosing to
    // the flags.
    EXPECT_EQ(got[1].length, 0);
    EXPECT_EQ(got[1].flags, 0x8038);
}

TEST(RichTextTags, TheFormatStackPushesAndPops)
{
    std::vector<TextFormat> stack = InitTextFormatStack(ColorRGBA32(1, 2, 3, 4), 12, 0);
    TextFormatChange bold;
    bold.flags = kFormatBold | kFormatSize;
    bold.size = 30;
    ApplyTextFormatChange(stack, bold);
    ASSERT_EQ(stack.size(), 2u);
    EXPECT_EQ(stack.back().style, 1);
    EXPECT_EQ(stack.back().size, 30);
    EXPECT_EQ(stack.back().color.r, 1);
    TextFormatChange close;
    // Names bold alone, yet the size also returns to 12: closing drops the whole top entry.
    close.flags = kFormatClosing | kFormatBold;
    ApplyTextFormatChange(stack, close);
    ASSERT_EQ(stack.size(), 1u);
    EXPECT_EQ(stack.back().size, 12);
}
} // namespace
