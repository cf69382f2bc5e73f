/*
 * Checks how a font finds its character records and how it is stored and read back. The lookup
 * tests fill in records by hand and query them after BuildCharacterLookup, which has to run again
 * after any change to the records or the convert-case value. The storage tests write one fully
 * filled font, compare it field by field or byte by byte, and feed older layouts through the
 * tolerant reader to see them converted. Those conversions depend on the stored version, and a
 * converted grid font gets its pixel sizes later, in AwakeFromLoad, once its texture is known.
 */
#include "Runtime/Objects/ObjectBytesForTests.h"
#include "Runtime/Text/FontForTests.h"
#include "Runtime/Textures/Texture2D.h"
#include "Tests/Support/LogCapture.h"

namespace
{
// Size 0 and style 0 stand for the font's own defaults. The index is repeated in uv.x, so a test
// can tell which record a lookup returned.
CharacterInfo Record(uint32_t index, float advance, int size = 0, int style = 0)
{
    CharacterInfo r;
    r.index = index;
    r.advance = advance;
    r.size = size;
    r.style = style;
    r.uv = Rectf(float(index), 0, 1, 1);
    r.vert = Rectf(0, 0, advance, -1);
    return r;
}

class FontLookupTest : public FontTest
{
protected:
    // The lookup is built last because it is derived from the records and the case setting. Tests
    // that need a dynamic font change m_ConvertCase afterwards and rebuild.
    Font& StaticFont(std::vector<CharacterInfo> records, int convertCase = 0)
    {
        Font* font = Make<Font>();
        font->Reset();
        font->m_ConvertCase = convertCase;
        font->m_CharacterRects = std::move(records);
        font->BuildCharacterLookup();
        return *font;
    }
};

TEST_F(FontLookupTest, ASCIIRequestsUseTheSlotOthersTheSortedList)
{
    Font& font = StaticFont({Record('A', 5), Record(300, 7), Record('A', 9), Record(300, 8)});
    // The later record of an index wins its slot; the first of a sorted key stays.
    EXPECT_EQ(font.GetCharacterWidth('A'), 9.0f);
    EXPECT_EQ(font.GetCharacterWidth(300), 7.0f);
    // The two 'A' records live in slots and the second record for 300 was dropped, which leaves
    // one sorted entry.
    EXPECT_EQ(font.m_SortedCharacterRects.size(), 1u);
    EXPECT_TRUE(font.HasCharacterInTexture('A', 0, 0));
    EXPECT_FALSE(font.HasCharacterInTexture('B', 0, 0));
    // A record made for a size lives in the sorted list even below 256.
    font.m_ConvertCase = kDynamicFontConvertCase;
    // Adding a record doesn't update the lookup by itself, hence the rebuild. The new 'B' then
    // answers to size 20 and not to the default size.
    font.m_CharacterRects.push_back(Record('B', 4, 20));
    font.BuildCharacterLookup();
    EXPECT_FALSE(font.HasCharacterInTexture('B', 0, 0));
    EXPECT_TRUE(font.HasCharacterInTexture('B', 20, 0));
    EXPECT_EQ(font.GetCharacterWidth('B', 20, 0), 4.0f);
    // Unset indices are numbered by position.
    Font& numbered = StaticFont({Record(0xFFFFFFFFu, 3), Record(0xFFFFFFFFu, 6)});
    // 0xFFFFFFFF marks an unset index. The two records become characters 0 and 1, so character 1
    // has the second one's width.
    EXPECT_EQ(numbered.GetCharacterWidth(1), 6.0f);
}

TEST_F(FontLookupTest, SizesAreNormalisedAndOverridesOnStaticFontsAreRefused)
{
    Font& font = StaticFont({Record('a', 2), Record('a', 3, 500)});
    font.m_ConvertCase = kDynamicFontConvertCase;
    font.m_FontSize = 16;
    font.m_CharacterRects = {Record('a', 2), Record('a', 3, 500)};
    font.BuildCharacterLookup();
    // Requested sizes are capped at 500, so 700 finds the record made for 500.
    EXPECT_EQ(font.GetCharacterWidth('a', 700, 0), 3.0f);
    // Asking for the font's own size is the same as asking for size 0, so the default record
    // answers and no separate one for 16 is needed.
    EXPECT_EQ(font.GetCharacterWidth('a', 16, 0), 2.0f);

    Font& fixed = StaticFont({Record('a', 2)});
    LogCapture log;
    // The size and style are dropped with a message, and the lookup goes on with the defaults
    // instead of failing.
    EXPECT_EQ(fixed.GetCharacterWidth('a', 30, 1), 2.0f);
    EXPECT_TRUE(log.Contains("Font size and style overrides are only supported for dynamic fonts."));
}

TEST_F(FontLookupTest, CaseMappingChangesASCIILettersOnly)
{
    Font& font = StaticFont({Record('A', 5), Record(0xE9, 4)}, 1);
    // Convert case 1 maps requests to upper case and 2 maps them to lower case, so a font needs
    // records for one case.
    EXPECT_EQ(font.GetCharacterWidth('a'), 5.0f);
    // A code whose low byte is a letter is another character.
    EXPECT_EQ(font.GetCharacterWidth(0x0161), 0.0f);
    EXPECT_EQ(font.GetCharacterWidth(0xE9), 4.0f);
    Font& lower = StaticFont({Record('q', 1)}, 2);
    EXPECT_EQ(lower.GetCharacterWidth('Q'), 1.0f);
}

TEST_F(FontLookupTest, AZeroAdvanceSlotFallsBackToTheSortedListOnStaticFonts)
{
    Font& font = StaticFont({Record('A', 0)});
    // A width of zero makes the character count as absent here, yet its record can still be
    // fetched for rendering, as the uv shows. The flag starts as true to prove that the call
    // writes it.
    EXPECT_FALSE(font.HasCharacterInTexture('A', 0, 0));
    Rectf vert, uv;
    bool flipped = true;
    font.GetCharacterRenderInfo('A', 0, 0, vert, uv, flipped);
    EXPECT_EQ(uv.x, float('A'));
    EXPECT_FALSE(flipped);
}

// A negative pixel scale marks a grid font not yet converted, its magnitude being the number of
// columns. A 256-pixel texture with 16 columns has cells of 16 pixels.
TEST_F(FontLookupTest, TheMinusSixteenGridFontScalesWithItsTexture)
{
    Texture2D* texture = Make<Texture2D>();
    ASSERT_TRUE(texture->InitTexture(256, 256, kTexFormatAlpha8, 0, 1, -1, 0));
    Font& font = StaticFont({Record(0, 1), Record(1, 0.5f)});
    font.m_PixelScale = -16.0f;
    font.m_LineSpacing = 1.0f;
    font.m_Texture = PPtr<Texture>(texture->GetInstanceID());
    // The cell size comes from the texture, so the reference has to be set before this call. It
    // also refreshes the lookup, as the width of character 1 shows below.
    font.AwakeFromLoad(kAwakeDefault);
    EXPECT_EQ(font.m_PixelScale, 0.0625f);
    // Both quads become a full cell, even the second, whose width was 0.5. Advances are multiplied
    // instead: 0.5 × 16 = 8.
    for (const CharacterInfo& r : font.m_CharacterRects)
    {
        EXPECT_EQ(r.vert.width, 16.0f);
        EXPECT_EQ(r.vert.height, -16.0f);
    }
    EXPECT_EQ(font.GetCharacterWidth(1), 8.0f);
    EXPECT_EQ(font.m_LineSpacing, 16.0f);
}

// A dynamic font can rasterise on demand, so it claims characters without having any records.
// Codes below the space, such as the tab, are refused.
TEST_F(FontLookupTest, DynamicFontsClaimEverythingFromTheSpace)
{
    Font& font = StaticFont({});
    font.m_ConvertCase = kDynamicFontConvertCase;
    EXPECT_TRUE(font.HasCharacter(' '));
    EXPECT_TRUE(font.HasCharacter(0x4E00));
    EXPECT_FALSE(font.HasCharacter('\t'));
    LogCapture log;
    font.m_ConvertCase = 0;
    font.SetFontNames({"Other"});
    EXPECT_TRUE(log.Contains("Font.names can only be set for dynamic fonts."));
    EXPECT_TRUE(font.m_FontNames.empty());
}

// ---- Stored form ----------------------------------------------------------

Font& Filled(Font& font)
{
    // Gives the stored fields values that are easy to tell apart, so that a skipped or swapped
    // field shows up in the comparisons.
    font.Reset();
    font.SetName("Stored");
    font.m_AsciiStartOffset = 32;
    font.m_Tracking = 1.5f;
    font.m_LineSpacing = 17.0f;
    font.m_CharacterSpacing = 2;
    font.m_CharacterPadding = 1;
    font.m_CharacterRects = {Record(1, 5), Record(2, 6)};
    font.m_CharacterRects[1].flipped = true;
    font.m_KerningValues[Font::KerningPair(65, 86)] = -1.5f;
    font.m_PixelScale = 0.25f;
    // Three bytes are not a multiple of four, so the writer has to pad before the next field.
    const char data[] = {'a', 'b', 'c'};
    font.m_FontData.assign(data, data + 3);
    font.m_FontSize = 24;
    font.m_Ascent = 19.5f;
    font.m_DefaultStyle = 2;
    font.m_FontNames = {"One", "Two"};
    // A null reference still counts as an entry and has to survive as one.
    font.m_FallbackFonts = {PPtr<Font>(0)};
    font.m_FontRenderingMode = 3;
    return font;
}

void ExpectSame(const Font& a, const Font& b)
{
    EXPECT_STREQ(a.GetName(), b.GetName());
    EXPECT_EQ(a.m_AsciiStartOffset, b.m_AsciiStartOffset);
    EXPECT_EQ(a.m_Tracking, b.m_Tracking);
    EXPECT_EQ(a.m_LineSpacing, b.m_LineSpacing);
    EXPECT_EQ(a.m_CharacterSpacing, b.m_CharacterSpacing);
    EXPECT_EQ(a.m_CharacterPadding, b.m_CharacterPadding);
    // Stops before the loop could index past the shorter list. It returns from this helper and not
    // from the calling test, which carries on.
    ASSERT_EQ(a.m_CharacterRects.size(), b.m_CharacterRects.size());
    for (size_t i = 0; i < a.m_CharacterRects.size(); ++i)
    {
        EXPECT_EQ(a.m_CharacterRects[i].index, b.m_CharacterRects[i].index);
        EXPECT_EQ(a.m_CharacterRects[i].advance, b.m_CharacterRects[i].advance);
        EXPECT_EQ(a.m_CharacterRects[i].flipped, b.m_CharacterRects[i].flipped);
        EXPECT_EQ(a.m_CharacterRects[i].uv.x, b.m_CharacterRects[i].uv.x);
    }
    EXPECT_EQ(a.m_KerningValues, b.m_KerningValues);
    EXPECT_EQ(a.m_PixelScale, b.m_PixelScale);
    EXPECT_EQ(std::vector<char>(a.m_FontData.begin(), a.m_FontData.end()),
              std::vector<char>(b.m_FontData.begin(), b.m_FontData.end()));
    EXPECT_EQ(a.m_FontSize, b.m_FontSize);
    EXPECT_EQ(a.m_Ascent, b.m_Ascent);
    EXPECT_EQ(a.m_DefaultStyle, b.m_DefaultStyle);
    EXPECT_EQ(a.m_FontNames, b.m_FontNames);
    EXPECT_EQ(a.m_FallbackFonts.size(), b.m_FallbackFonts.size());
    EXPECT_EQ(a.m_FontRenderingMode, b.m_FontRenderingMode);
}

TEST_F(FontTest, TheStreamedFormRoundTripsInBothByteOrders)
{
    Font& source = Filled(*Make<Font>());
    const std::vector<uint8_t> little = WriteObjectBytes<false>(source);
    const std::vector<uint8_t> big = WriteObjectBytes<true>(source);
    // The byte-swapped writer writes the same layout, swapped.
    ASSERT_EQ(little.size(), big.size());
    // Equal lengths with different contents show that the second writer really swapped bytes.
    // Otherwise both round trips could pass without testing the swapping reader.
    EXPECT_NE(little, big);
    Font& a = *Make<Font>();
    ReadObjectBytes<false>(little, a);
    ExpectSame(source, a);
    Font& b = *Make<Font>();
    ReadObjectBytes<true>(big, b);
    ExpectSame(source, b);
}

TEST_F(FontTest, TheStreamedLayoutIsTheTablesOne)
{
    // The expected bytes are spelled out by hand, because a round trip can't notice a layout
    // change made to reader and writer alike.
    Font& source = Filled(*Make<Font>());
    StoredBytes e;
    e.Str("Stored");
    e.I32(32);
    e.F32(1.5f);
    e.F32(17.0f);
    e.I32(2);
    e.I32(1);
    e.I32(0);
    // A null reference, stored as a 32-bit zero followed by a 64-bit zero.
    e.I32(0), e.I64(0);
    e.I32(2);
    // One record is the index, four floats of uv, four of vert, the advance and the flipped byte,
    // padded to 44 bytes. Its size and style are not stored.
    for (int i = 0; i < 2; ++i)
    {
        e.U32(uint32_t(i + 1));
        e.F32(float(i + 1)), e.F32(0), e.F32(1), e.F32(1);
        e.F32(0), e.F32(0), e.F32(float(5 + i)), e.F32(-1);
        e.F32(float(5 + i));
        e.Byte(i == 1 ? 1 : 0);
        e.Align();
    }
    e.I32(0), e.I64(0);
    e.I32(1);
    // The kerning pair is two 16-bit codes in little-endian order, 65 and 86, with no padding
    // between them.
    e.data.push_back(65), e.data.push_back(0), e.data.push_back(86), e.data.push_back(0);
    e.F32(-1.5f);
    e.F32(0.25f);
    e.I32(3);
    e.Byte('a'), e.Byte('b'), e.Byte('c');
    e.Align();
    // The font size is stored as a float although the font holds it as an integer.
    e.F32(24.0f);
    e.F32(19.5f);
    e.U32(2);
    e.Strings({"One", "Two"});
    e.I32(1);
    e.I32(0), e.I64(0);
    e.I32(3);
    EXPECT_EQ(WriteObjectBytes(source), e.data);
}

TEST_F(FontTest, ADynamicFontStoresNoGlyphTableAndDiscardsAReadOne)
{
    // The source has 102 records when it is written. The copy must still come back empty, as a
    // dynamic font's glyphs are made again on demand.
    Font& source = Filled(*Make<Font>());
    source.m_ConvertCase = kDynamicFontConvertCase;
    for (int i = 0; i < 100; ++i)
        source.m_CharacterRects.push_back(Record(uint32_t(i), 1));
    Font& copy = *Make<Font>();
    ReadObjectBytes(WriteObjectBytes(source), copy);
    EXPECT_TRUE(copy.m_CharacterRects.empty());
}

// Older stored forms, written field by field as the tolerant reader sees them.
struct OldFont
{
    int version = 1;
    QueltStr name = "Old";
    int32_t asciiStart = 32;
    float tracking = 1.0f, lineSpacing = 14.0f;
    int32_t spacing = 1, padding = 0, convertCase = 0;
    PPtr<Texture> material;
    std::vector<CharacterInfo> rects;
    PPtr<Texture> texture;
    std::map<Font::KerningPair, float> kerning;
    float pixelScale = 1.0f;
    bool gridFont = false;
    int32_t countX = 0, countY = 0;
    std::vector<std::pair<int32_t, float>> perCharacterKerning;
    // Decides whether the grid fields exist in the stored form at all, which is different from
    // storing them as zero.
    bool writeGrid = false;
    // The fraction shows that the conversion to an integer truncates: 13.9 becomes 13, not 14.
    float fontSize = 13.9f;
    static const char* GetTypeString() { return "Font"; }
    // The same function describes the type tree and writes the bytes, so the two agree on order.
    // The tolerant reader then matches fields by these names.
    template <class T> void Transfer(T& transfer)
    {
        transfer.SetVersion(version);
        transfer.Transfer(name, "m_Name");
        transfer.Transfer(asciiStart, "m_AsciiStartOffset");
        transfer.Transfer(tracking, "m_Tracking");
        transfer.Transfer(lineSpacing, "m_LineSpacing");
        transfer.Transfer(spacing, "m_CharacterSpacing");
        transfer.Transfer(padding, "m_CharacterPadding");
        transfer.Transfer(convertCase, "m_ConvertCase");
        transfer.Transfer(rects, "m_CharacterRects");
        transfer.Transfer(kerning, "m_KerningValues");
        transfer.Transfer(pixelScale, "m_PixelScale");
        if (writeGrid)
        {
            transfer.Transfer(gridFont, "m_GridFont");
            transfer.Transfer(countX, "m_FontCountX");
            transfer.Transfer(countY, "m_FontCountY");
            transfer.Transfer(perCharacterKerning, "m_PerCharacterKerning");
        }
        transfer.Transfer(fontSize, "m_FontSize");
    }
};

Font& ReadOld(FontTest& test, Font& font, OldFont& old)
{
    (void)test;
    // The tree and the bytes are built together from the old form. The font is reset first, so
    // fields the old form lacks keep their defaults.
    TypeTree tree(kMemTypeTree);
    std::vector<uint8_t> bytes;
    BuildStoredForm(old, tree, bytes);
    font.Reset();
    ReadObjectBytesTolerantly(tree, bytes, font);
    return font;
}

TEST_F(FontTest, OlderVersionsAreConverted)
{
    {
        OldFont old;
        Font& font = ReadOld(*this, *Make<Font>(), old);
        // Version 1 line spacing grows by one on reading, 14 to 15. The version 3 block below
        // expects 14 unchanged.
        EXPECT_EQ(font.m_LineSpacing, 15.0f);
        EXPECT_EQ(font.m_FontSize, 13);
        EXPECT_EQ(font.m_AsciiStartOffset, 32);
    }
    {
        OldFont old;
        old.version = 3;
        old.writeGrid = true;
        old.gridFont = true;
        old.countX = 16;
        old.countY = 8;
        old.perCharacterKerning = {{65, 0.5f}};
        Font& font = ReadOld(*this, *Make<Font>(), old);
        EXPECT_EQ(font.m_LineSpacing, 14.0f);
        // The column count is kept as a negative pixel scale until the texture is known. 16 × 8
        // cells give 128 records.
        EXPECT_EQ(font.m_PixelScale, -16.0f);
        ASSERT_EQ(font.m_CharacterRects.size(), 128u);
        // Old kerning is keyed by character code and records by cell. Code 65 less the start
        // offset 32 is cell 33, whose advance becomes 0.5.
        for (size_t i = 0; i < 128; ++i)
            EXPECT_EQ(font.m_CharacterRects[i].advance, i == 33 ? 0.5f : 1.0f) << i;
        // Cell 17 is column 1 of row 1. Rows count from the top but v runs from the bottom, so the
        // cell's lower edge is at 1 - 1/8 - 1/8 = 0.75.
        const CharacterInfo& r = font.m_CharacterRects[17];
        EXPECT_EQ(r.uv.x, 1.0f / 16.0f);
        EXPECT_FLOAT_EQ(r.uv.y, 1.0f - 1.0f / 8.0f - 1.0f / 8.0f);
        EXPECT_EQ(r.vert.height, -1.0f);
    }
    {
        OldFont old;
        // From version 4 on the grid fields are ignored even when they are present, so no records
        // are made and the pixel scale stays as stored.
        old.version = 4;
        old.writeGrid = true;
        old.gridFont = true;
        old.countX = 4;
        old.countY = 4;
        Font& font = ReadOld(*this, *Make<Font>(), old);
        EXPECT_TRUE(font.m_CharacterRects.empty());
        EXPECT_EQ(font.m_PixelScale, 1.0f);
    }
}

TEST_F(FontTest, GridCountsMustBePositiveWithABoundedProduct)
{
    // Checking the product alone would not do: -4 × -4 is a positive 16, and 70000 × 70000
    // overflows 32 bits and wraps to a positive number. 256 × 257 = 65792 is just past the limit
    // of 65536.
    const int cases[][2] = {{0, 8}, {16, -1}, {-4, -4}, {65537, 1}, {70000, 70000}, {256, 257}};
    for (const auto& c : cases)
    {
        OldFont old;
        old.version = 2;
        old.writeGrid = true;
        old.gridFont = true;
        old.countX = c[0];
        old.countY = c[1];
        LogCapture log;
        Font& font = ReadOld(*this, *Make<Font>(), old);
        EXPECT_TRUE(font.m_CharacterRects.empty()) << c[0] << " x " << c[1];
        EXPECT_TRUE(log.Contains("the counts must be positive")) << c[0] << " x " << c[1];
    }
    // The largest accepted grid, exactly 65536 cells, shows that the limit itself is included.
    OldFont old;
    old.version = 2;
    old.writeGrid = true;
    old.gridFont = true;
    old.countX = 256;
    old.countY = 256;
    EXPECT_EQ(ReadOld(*this, *Make<Font>(), old).m_CharacterRects.size(), 65536u);
}

TEST_F(FontTest, TruncatedBytesEndTheReadWithoutACrash)
{
    Font& source = Filled(*Make<Font>());
    const std::vector<uint8_t> bytes = WriteObjectBytes(source);
    // The cuts fall inside the very first field, further on, and one byte before the end, where
    // the last 4-byte field is incomplete. What the font holds afterwards is not checked.
    for (size_t cut : {size_t(3), size_t(20), bytes.size() / 2, bytes.size() - 1})
    {
        Font& font = *Make<Font>();
        EXPECT_TRUE(ReadObjectBytesMayEnd(std::vector<uint8_t>(bytes.begin(), bytes.begin() + long(cut)), font));
    }
}
} // namespace
