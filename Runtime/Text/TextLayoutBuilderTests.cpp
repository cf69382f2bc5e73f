/*
 * Lays out short texts with a small hand-made font and compares cursors, vertices, indices, line
 * records and bounds with numbers that can be worked out by hand. The fixture builds the font anew
 * for each test, and its Lay helpers run the builder through Prepare and Layout and return it
 * together with the vertex buffer it wrote to. Most tests walk a table of cases, while a few
 * change the font or the graphics capabilities before the layout runs.
 */
#include "Runtime/GfxDevice/GraphicsCapsForTests.h"
#include "Runtime/Text/FontForTests.h"
#include "Runtime/Text/TextLayoutBuilder.h"
#include "Tests/Support/LogCapture.h"

#include <cmath>
#include <string>

namespace
{
// A hand-made bitmap font: size 10, line spacing 12, ascent 8; every letter
// 5 wide and 10 tall from the line top, a blank 5, "W" overhanging by 1.
CharacterInfo Glyph(uint32_t index, float advance, Rectf vert)
{
    CharacterInfo r;
    r.index = index;
    r.advance = advance;
    r.vert = vert;
    // The column depends on the character code, so a quad that took another glyph's texture
    // rectangle would show up: "W" is 87 and starts at 87 / 128.
    r.uv = Rectf(float(index) / 128.0f, 0.25f, 0.0625f, 0.125f);
    return r;
}

std::vector<uint16_t> U16(const std::string& s)
{
    // Widens byte by byte, which suits the ASCII texts here; surrogates are passed to LayU16 as
    // number lists.
    return std::vector<uint16_t>(s.begin(), s.end());
}

// Keeps the vertex buffer alive with the builder, which holds a bare pointer into it. Returning a
// run by value is fine, since moving a vector hands over its storage and the pointer stays valid.
struct LayoutRun
{
    std::vector<UIVertex> vertices;
    std::unique_ptr<TextLayoutBuilder> builder;
    bool fits = false;
    Vector2f Cursor(int i) const { return builder->GetCursorPositions()[size_t(i)]; }
    Vector3f Vertex(int i) const { return vertices[size_t(i)].position; }
};

class TextLayoutTest : public FontTest
{
protected:
    void SetUp() override
    {
        FontTest::SetUp();
        m_Font = Make<Font>();
        m_Font->Reset();
        // With size 10 and ascent 8 the baseline lies 2 below the line top, and with spacing 12 a
        // line of size 10 is 12 tall.
        m_Font->m_FontSize = 10;
        m_Font->m_LineSpacing = 12.0f;
        m_Font->m_Ascent = 8.0f;
        m_Font->m_Tracking = 1.0f;
        std::vector<CharacterInfo> glyphs;
        // The height is negative because font rectangles have y up; in layout space the letter
        // reaches from 0 down to 10.
        for (uint32_t c = 'a'; c <= 'z'; ++c)
            glyphs.push_back(Glyph(c, 5.0f, Rectf(0, 0, 5, -10)));
        glyphs.push_back(Glyph(' ', 5.0f, Rectf(0, 0, 0, 0)));
        glyphs.push_back(Glyph('W', 9.0f, Rectf(-1, 0, 11, -10)));
        // Fractional metrics for pixel correction.
        glyphs.push_back(Glyph('p', 5.4f, Rectf(0.3f, -0.2f, 4.6f, -9.7f)));
        // "p" is now in the list twice, from the loop and with fractional metrics. The pixel
        // correction test expects an advance of 5.4 and so depends on the lookup taking the later
        // one.
        m_Font->m_CharacterRects = glyphs;
        m_Font->BuildCharacterLookup();
    }

    LayoutRun Lay(const std::string& text, TextLayoutSettings settings = TextLayoutSettings())
    {
        const std::vector<uint16_t> t = U16(text);
        return LayU16(t, settings);
    }
    LayoutRun LayU16(const std::vector<uint16_t>& t, TextLayoutSettings settings)
    {
        LayoutRun run;
        // Four vertices per character and four for the closing line break. With a smaller buffer
        // Prepare would shorten the text.
        run.vertices.assign(t.size() * 4 + 4, UIVertex{});
        run.builder = std::make_unique<TextLayoutBuilder>(t.data(), int(t.size()), *m_Font, settings,
                                                          run.vertices.data(), int(run.vertices.size()));
        // The result can be ignored, because a first line that is too tall also makes Layout
        // return false.
        run.builder->Prepare();
        run.fits = run.builder->Layout();
        return run;
    }

    Font* m_Font = nullptr;
};

TEST_F(TextLayoutTest, EmptyTextIsOneDegenerateQuadAndOneLine)
{
    const LayoutRun run = Lay("");
    // The quad, the cursor entry and the line all come from the line break that Layout adds at the
    // end of the text.
    EXPECT_EQ(run.builder->GetVerticesWritten(), 4);
    ASSERT_EQ(run.builder->GetCursorPositions().size(), 1u);
    EXPECT_EQ(run.Cursor(0).x, 0.0f);
    EXPECT_EQ(run.Cursor(0).y, 0.0f);
    ASSERT_EQ(run.builder->GetLines().size(), 1u);
    EXPECT_EQ(run.builder->GetLines()[0].height, 12);
    EXPECT_TRUE(run.builder->GetIndices(0).empty());
    const Rectf b = run.builder->GetBounds();
    EXPECT_EQ(b.x, 0.0f);
    EXPECT_EQ(b.width, 0.0f);
    // BreakLine moves the cursor down one line of 12, and at line spacing 1 there is no extra
    // spacing to take off.
    EXPECT_EQ(b.height, 12.0f);
    EXPECT_TRUE(run.fits);
}

// Cursor x of every character (and the end) and the bounds, per alignment.
TEST_F(TextLayoutTest, OneLinePerAlignment)
{
    struct Case
    {
        int alignment;
        float cursors[6];
        float boundsX, boundsWidth;
    } cases[] = {
        {0, {0, 5, 10, 15, 20, 25}, 0, 25},
        {1, {-12.5f, -7.5f, -2.5f, 2.5f, 7.5f, 12.5f}, -12.5f, 25},
        {2, {-25, -20, -15, -10, -5, 0}, -25, 25},
        {5, {0, 5, 10, 15, 20, 25}, 0, 0},
    };
    for (const Case& c : cases)
    {
        TextLayoutSettings s;
        s.alignment = c.alignment;
        const LayoutRun run = Lay("ab cd", s);
        // Five characters and the end of the text. The end moves with the line, so under right
        // alignment it lands on 0.
        for (int i = 0; i < 6; ++i)
            EXPECT_EQ(run.Cursor(i).x, c.cursors[i]) << "alignment " << c.alignment << " character " << i;
        EXPECT_EQ(run.builder->GetBounds().x, c.boundsX) << c.alignment;
        // Alignment 5 is none of the three known ones: the line is not shifted and the bounds get
        // no width.
        EXPECT_EQ(run.builder->GetBounds().width, c.boundsWidth) << c.alignment;
        // Two triangles per drawn character, none for the blank.
        EXPECT_EQ(run.builder->GetIndices(0).size(), 24u);
    }
}

TEST_F(TextLayoutTest, QuadsAndTrianglesOfAGlyph)
{
    // "b" advances by 5. The rectangle of "W" starts at -1 and is 11 wide, so its quad runs from 5
    // - 1 = 4 to 5 + 10 = 15.
    const LayoutRun run = Lay("bW");
    // "W" at cursor 5 overhangs by one on the left.
    const float expected[4][2] = {{4, 0}, {15, 0}, {15, 10}, {4, 10}};
    for (int v = 0; v < 4; ++v)
    {
        EXPECT_EQ(run.Vertex(4 + v).x, expected[v][0]) << v;
        EXPECT_EQ(run.Vertex(4 + v).y, expected[v][1]) << v;
    }
    const Rectf uv(float('W') / 128.0f, 0.25f, 0.0625f, 0.125f);
    // Vertices 4 and 6 are the top left and bottom right corners, the pair that a flipped glyph
    // exchanges. The texture's v runs upwards, so the top corner has the larger value.
    EXPECT_EQ(run.vertices[4].uv0.x, uv.x);
    EXPECT_EQ(run.vertices[4].uv0.y, uv.y + uv.height);
    EXPECT_EQ(run.vertices[6].uv0.x, uv.x + uv.width);
    EXPECT_EQ(run.vertices[6].uv0.y, uv.y);
    const std::vector<uint16_t> expectedIndices = {1, 2, 0, 2, 3, 0, 5, 6, 4, 6, 7, 4};
    EXPECT_EQ(run.builder->GetIndices(0), expectedIndices);
    // The cursor moves by the advance of 9 and not by the quad's width of 11: 5 + 9 = 14.
    EXPECT_EQ(run.Cursor(2).x, 14.0f);
}

// Wrapping at a blank, centre and left; a word longer than the line.
TEST_F(TextLayoutTest, WrapBreaksBeforeTheWordAndInsideAWordTooLong)
{
    struct Case
    {
        const char* text;
        int alignment;
        float maxWidth;
        bool fits;
        std::vector<std::pair<float, float>> cursors;
        std::vector<int> lineStarts;
        float boundsWidth, boundsHeight;
    } cases[] = {
        {"abcd efgh",
         0,
         30,
         true,
         {{0, 0}, {5, 0}, {10, 0}, {15, 0}, {20, 0}, {0, 12}, {5, 12}, {10, 12}, {15, 12}, {20, 12}},
         {0, 5},
         25,
         24},
        // The blank stays on the first line and is not part of its right edge.
        {"abcd efgh",
         1,
         30,
         true,
         {{-10, 0}, {-5, 0}, {0, 0}, {5, 0}, {10, 0}, {-10, 12}, {-5, 12}, {0, 12}, {5, 12}, {10, 12}},
         {0, 5},
         25,
         24},
        {"abcd efgh",
         2,
         30,
         true,
         {{-20, 0}, {-15, 0}, {-10, 0}, {-5, 0}, {0, 0}, {-20, 12}, {-15, 12}, {-10, 12}, {-5, 12}, {0, 12}},
         {0, 5},
         25,
         24},
        {"abcdefgh",
         0,
         25,
         false,
         {{0, 0}, {5, 0}, {10, 0}, {15, 0}, {20, 0}, {0, 12}, {5, 12}, {10, 12}, {15, 12}},
         {0, 5},
         25,
         24},
    };
    for (const Case& c : cases)
    {
        TextLayoutSettings s;
        s.alignment = c.alignment;
        s.maxWidth = c.maxWidth;
        // At width 30, "e" ends exactly on 30 and stays; "f" would end on 35, so the wrap takes
        // both letters down, 25 to the left and 12 lower. At width 25, "abcdefgh" has no blank to
        // break at, so it is split before "f" and reported as not fitting.
        const LayoutRun run = Lay(c.text, s);
        EXPECT_EQ(run.fits, c.fits) << c.text;
        ASSERT_EQ(run.builder->GetCursorPositions().size(), c.cursors.size()) << c.text;
        for (size_t i = 0; i < c.cursors.size(); ++i)
        {
            EXPECT_EQ(run.Cursor(int(i)).x, c.cursors[i].first) << c.text << " " << c.alignment << " at " << i;
            EXPECT_EQ(run.Cursor(int(i)).y, c.cursors[i].second) << c.text << " " << c.alignment << " at " << i;
        }
        ASSERT_EQ(run.builder->GetLines().size(), c.lineStarts.size()) << c.text;
        for (size_t l = 0; l < c.lineStarts.size(); ++l)
        {
            EXPECT_EQ(run.builder->GetLines()[l].startCharIdx, c.lineStarts[l]);
            // Line spacing is 1, so line tops are one line height of 12 apart.
            EXPECT_EQ(run.builder->GetLines()[l].topY, 12.0f * float(l));
            EXPECT_EQ(run.builder->GetLines()[l].height, 12);
        }
        // The widest line is measured up to the start of the moved word, so the 25 of "abcd"
        // includes its trailing blank, although alignment leaves that out.
        EXPECT_EQ(run.builder->GetBounds().width, c.boundsWidth) << c.text;
        EXPECT_EQ(run.builder->GetBounds().height, c.boundsHeight) << c.text;
    }
}

TEST_F(TextLayoutTest, TheLastLineThatDoesNotFitTheHeightIsDropped)
{
    TextLayoutSettings s;
    s.maxWidth = 30;
    // One line of 12 fits, but the second would end at 24.
    s.maxHeight = 20;
    const LayoutRun run = Lay("abcd efgh", s);
    EXPECT_FALSE(run.fits);
    // The wrap refused the second line: only the first word's characters stay.
    EXPECT_EQ(run.builder->GetCursorPositions().size(), 5u);
    // Five characters remain, the four letters and the blank, with four vertices each.
    EXPECT_EQ(run.builder->GetVerticesWritten(), 20);
}

// Tab stops every tab size x space width; the tab's advance is its jump.
TEST_F(TextLayoutTest, TabsJumpToTheNextStop)
{
    struct Case
    {
        const char* text;
        int tabSize;
        std::vector<float> cursors;
        int tabAt;
        float tabAdvance;
    } cases[] = {
        {"\ta\tb", 4, {0, 20, 25, 40, 45}, 2, 15},
        {"aaaa\tb", 4, {0, 5, 10, 15, 20, 40, 45}, 4, 20},
        {"\ta", 2, {0, 10, 15}, 0, 10},
        // No spaces per tab would divide by zero: one space instead.
        {"\ta", 0, {0, 5, 10}, 0, 5},
        {"\ta", -3, {0, 5, 10}, 0, 5},
    };
    for (const Case& c : cases)
    {
        TextLayoutSettings s;
        s.tabSize = c.tabSize;
        // A blank is 5 wide, so tab size 4 puts the stops 20 apart. In "\ta\tb" the second tab
        // starts at 25 and jumps 15 to 40; in "aaaa\tb" the tab starts right on the stop at 20 and
        // goes a full 20 further.
        const LayoutRun run = Lay(c.text, s);
        ASSERT_EQ(run.builder->GetCursorPositions().size(), c.cursors.size());
        for (size_t i = 0; i < c.cursors.size(); ++i)
            EXPECT_EQ(run.Cursor(int(i)).x, c.cursors[i]) << c.tabSize << " " << i;
        EXPECT_EQ(run.builder->GetAdvances()[size_t(c.tabAt)], c.tabAdvance) << c.text;
        // Covers the whole buffer; a tab width of zero would show up here as an infinite or
        // undefined position.
        for (const UIVertex& v : run.vertices)
            EXPECT_TRUE(std::isfinite(v.position.x));
    }
}

// The pair is looked up across blanks and scaled by the fractional ratio
// of sizes; a font without a size kerns nothing.
TEST_F(TextLayoutTest, KerningAcrossBlanksAndScaledByTheSizeRatio)
{
    m_Font->m_KerningValues[Font::KerningPair('a', 'b')] = -2.0f;
    struct Case
    {
        const char* text;
        float sizeScale;
        int fontSize;
        float bLeft;
    } cases[] = {
        {"ab", 1.0f, 10, 3},
        {"a b", 1.0f, 10, 8},
        {"a  \tb", 1.0f, 10, 18},
        // 15 / 10: -3, where the integer quotient would give -2.
        {"ab", 1.5f, 10, 2},
        {"ab", 1.0f, 0, 5},
    };
    for (const Case& c : cases)
    {
        // Font and settings change together. With 0 in both, the effective size is 0 as well, and
        // the pair is ignored instead of being divided by zero.
        m_Font->m_FontSize = c.fontSize;
        TextLayoutSettings s;
        s.sizeScale = c.sizeScale;
        s.fontSize = c.fontSize;
        LogCapture log;
        const std::string text = c.text;
        const LayoutRun run = Lay(text, s);
        const int b = int(text.size()) - 1;
        // Checks the quad and not the cursor entry, which is stored before kerning. In "a  \tb"
        // the tab jumps to 20 and the pair then pulls "b" back to 18.
        EXPECT_EQ(run.Vertex(4 * b).x, c.bLeft) << c.text << " x" << c.sizeScale << " size " << c.fontSize;
    }
}

TEST_F(TextLayoutTest, TheInlineQuadStandsOnTheBaselineInMaterialZero)
{
    TextLayoutSettings s;
    s.richText = true;
    LogCapture log;
    const LayoutRun run = Lay("a<quad material=9 size=20 x=0.5 y=0 width=0.5 height=1>b", s);
    size_t warnings = 0;
    for (const LogCapture::Entry& e : log.Entries())
        warnings += e.text.find("Only 8 materials are allowed per TextMesh.") != std::string::npos;
    // Prepare warns once for each change with a bad material, and this one tag produces two of
    // them. Both fall back to material 0, so the count stays 1.
    EXPECT_EQ(warnings, 2u);
    EXPECT_EQ(run.builder->GetMaterialCount(), 1);
    // 10 x 20 at the cursor, bottom on the baseline (2), lowered with the
    // line (24 tall, 12 more than the base line).
    const float expected[4][4] = {{5, -6, 0.5f, 1}, {15, -6, 1, 1}, {15, 14, 1, 0}, {5, 14, 0.5f, 0}};
    for (int v = 0; v < 4; ++v)
    {
        EXPECT_EQ(run.Vertex(4 + v).x, expected[v][0]) << v;
        EXPECT_EQ(run.Vertex(4 + v).y, expected[v][1]) << v;
        EXPECT_EQ(run.vertices[size_t(4 + v)].uv0.x, expected[v][2]) << v;
        EXPECT_EQ(run.vertices[size_t(4 + v)].uv0.y, expected[v][3]) << v;
    }
    // The image's own entries: the cursor before it and its width.
    EXPECT_EQ(run.Cursor(1).x, 5.0f);
    EXPECT_EQ(run.builder->GetAdvances()[1], 10.0f);
    // Tag characters: degenerate, no advance; "b" after the image.
    EXPECT_EQ(run.builder->GetAdvances()[2], 0.0f);
    // The tag takes up characters 1 to 54, so 54 is its closing bracket and 55 is "b". Both stand
    // at 15, behind the image that is 10 wide.
    EXPECT_EQ(run.Cursor(54).x, 15.0f);
    EXPECT_EQ(run.Cursor(55).x, 15.0f);
    // Six indices each for "a", the image and "b"; the other tag characters have quads but no
    // triangles.
    EXPECT_EQ(run.builder->GetIndices(0).size(), 18u);
    ASSERT_EQ(run.builder->GetLines().size(), 1u);
    // The image's size sets the line height: 20 * 12 / 10 = 24.
    EXPECT_EQ(run.builder->GetLines()[0].height, 24);
}

TEST_F(TextLayoutTest, ColourTagsAndTheDeviceColourOrder)
{
    ScopedGraphicsCaps caps;
    struct Case
    {
        bool reversed, colorOrder;
        ColorRGBA32 a, b;
    } cases[] = {
        {false, true, ColorRGBA32(10, 20, 30, 255), ColorRGBA32(255, 0, 0, 255)},
        {true, false, ColorRGBA32(10, 20, 30, 255), ColorRGBA32(255, 0, 0, 255)},
        {true, true, ColorRGBA32(30, 20, 10, 255), ColorRGBA32(0, 0, 255, 255)},
    };
    for (const Case& c : cases)
    {
        // Red and blue are exchanged when the device flag and the setting are both on. The first
        // two cases set one of them each and expect the colours unchanged.
        caps->reversedVertexColorByteOrder = c.reversed;
        TextLayoutSettings s;
        s.richText = true;
        s.colorOrder = c.colorOrder;
        s.color = ColorRGBA32(10, 20, 30, 255);
        // a, the tag, b, the closing tag, a quad (whose colour follows the same rule).
        const LayoutRun run = Lay("a<color=#ff0000ff>b</color>c<color=red><quad></color>", s);
        auto same = [](ColorRGBA32 x, ColorRGBA32 y) { return x.r == y.r && x.g == y.g && x.b == y.b && x.a == y.a; };
        EXPECT_TRUE(same(run.vertices[0].color, c.a));
        // Tag characters keep their places in the vertex buffer: the opening tag fills 1 to 17,
        // which puts "b" at 18, "c" at 27 and the image at 39.
        EXPECT_TRUE(same(run.vertices[4 * 18].color, c.b));
        EXPECT_TRUE(same(run.vertices[4 * 27].color, c.a));
        EXPECT_TRUE(same(run.vertices[4 * 39].color, c.b)) << c.reversed << c.colorOrder;
    }
}

TEST_F(TextLayoutTest, AboveTheVertexLimitTheTextIsCut)
{
    LogCapture log;
    // One character too many: 16383 and the closing break would need 65536 vertices, so the text
    // is cut to 16382 and 65532 are written.
    const std::vector<uint16_t> text(16383, uint16_t('a'));
    const LayoutRun run = LayU16(text, TextLayoutSettings());
    EXPECT_TRUE(log.Contains("String too long for TextMeshGenerator. Cutting off characters."));
    EXPECT_EQ(run.builder->GetCharacterCount(), 16382);
    EXPECT_EQ(run.builder->GetVerticesWritten(), 65532);
    // The last glyph is character 16381. Its first vertex is 4 * 16381 = 65524, and each quad's
    // index list ends with its first vertex.
    EXPECT_EQ(run.builder->GetIndices(0).back(), 65524);

    // A fresh capture, so the error from the cut text above does not count against the text that
    // just fits.
    LogCapture quiet;
    const LayoutRun fits = LayU16(std::vector<uint16_t>(16382, uint16_t('a')), TextLayoutSettings());
    EXPECT_FALSE(quiet.Contains("String too long"));
    EXPECT_EQ(fits.builder->GetVerticesWritten(), 65532);
}

TEST_F(TextLayoutTest, PixelCorrectionSnapsEveryLength)
{
    // A fractional line height: 12.6 snaps to 13 at density 1 and to 12.5 at density 2.
    m_Font->m_LineSpacing = 12.6f;
    struct Case
    {
        float density;
        float secondX, right, bottom, lineStep;
    } cases[] = {
        {1, 5, 5, 10, 13},
        {2, 5.5f, 5, 10, 12.5f},
    };
    for (const Case& c : cases)
    {
        TextLayoutSettings s;
        s.pixelCorrect = true;
        s.pixelDensity = c.density;
        // Centring halves the line width, which would leave positions between pixels if the shift
        // were not snapped too.
        s.alignment = 1;
        const LayoutRun run = Lay("pp p\npWp", s);
        // The advance of 5.4 snaps to 5 at density 1, and to floor(11.3) / 2 = 5.5 at density 2.
        EXPECT_EQ(run.Cursor(1).x - run.Cursor(0).x, c.secondX);
        EXPECT_EQ(run.Vertex(1).x - run.Cursor(0).x, c.right);
        EXPECT_EQ(run.Vertex(2).y, c.bottom);
        // Character 5 is the first one after the line break.
        EXPECT_EQ(run.Cursor(5).y, c.lineStep);
        for (int v = 0; v < run.builder->GetVerticesWritten(); ++v)
        {
            const Vector3f p = run.Vertex(v);
            // A position times the density has to be a whole number to lie on a device pixel.
            EXPECT_EQ(p.x * c.density, std::floor(p.x * c.density)) << v;
            EXPECT_EQ(p.y * c.density, std::floor(p.y * c.density)) << v;
        }
        for (float a : run.builder->GetAdvances())
            EXPECT_EQ(a * c.density, std::floor(a * c.density));
        const Rectf b = run.builder->GetBounds();
        EXPECT_EQ(b.x * c.density, std::floor(b.x * c.density));
        EXPECT_EQ(b.height, 2 * c.lineStep);
    }
    // Without correction the fractions stay.
    const LayoutRun loose = Lay("pp");
    EXPECT_FLOAT_EQ(loose.Cursor(1).x, 5.4f);
}

// Unpaired surrogates, unclosed tags and absurd sizes are laid out as text.
TEST_F(TextLayoutTest, BadTextIsLaidOutNotCrashedOn)
{
    LogCapture log;
    TextLayoutSettings s;
    s.richText = true;
    // Narrow enough that the longer texts also go through the wrapping code.
    s.maxWidth = 40;
    for (const std::vector<uint16_t>& text :
         {std::vector<uint16_t>{0xD800, 'a', 0xDC00, 0xDFFF}, U16("<b>never closed"), U16("<size=100000>big</size>"),
          U16("<quad size=100000 width=100000 height=0.0001>"), U16("<color=#zz>x</color>")})
    {
        const LayoutRun run = LayU16(text, s);
        // The limit is the buffer size, not an exact count, since tags and cuts may differ from
        // text to text.
        EXPECT_LE(run.builder->GetVerticesWritten(), int(text.size() * 4 + 4));
        // Huge sizes may give huge coordinates, and these pass; what must not appear is a NaN,
        // such as 0 / 0 would produce.
        for (int v = 0; v < run.builder->GetVerticesWritten(); ++v)
            EXPECT_FALSE(std::isnan(run.Vertex(v).x));
    }
}
} // namespace
