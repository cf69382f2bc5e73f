/*
 * Checks GUI style measuring, layout and drawing by running the real style code and comparing the
 * rectangles it emits with numbers worked out by hand. A recorder takes the place of the device,
 * so a draw call becomes an entry in a list that the test then reads. The fixture supplies a
 * monospace test font, a display state holding a repaint event and a style using that font, and
 * installs the recorder for the length of a test. Expected positions are mostly built from the
 * style's own cursor positions and the font's line height of 12, so glyph widths are not written
 * into the tests. The last test looks at the clip texture instead.
 */
#include "Runtime/IMGUI/GUIStyle.h"

#include "Runtime/IMGUI/GUIForTests.h"
#include "Runtime/Text/FontForTests.h"
#include "Runtime/Text/TextMeshGenerator.h"
#include "Runtime/Text/TextRenderingModule.h"
#include "Runtime/Textures/Texture2D.h"

namespace
{
// Keeps what the style draws, in call order. A DrawTexture call adds one entry to rects, textures
// and colors alike, so the same index describes the same call as long as the lists are cleared
// together. Borders are dropped, and for text only the rectangle is kept.
class RecordingDraw final : public GUIDrawOperations
{
public:
    void DrawTexture(const Rectf& rect, int32_t texture, const RectOffset&, ColorRGBA32 color) override
    {
        rects.push_back(rect);
        textures.push_back(texture);
        colors.push_back(color);
    }
    void DrawText(const Rectf& rect, TextMeshGenerator&, Font*) override { texts.push_back(rect); }
    std::vector<Rectf> rects;
    std::vector<int32_t> textures;
    std::vector<ColorRGBA32> colors;
    std::vector<Rectf> texts;
};

// Holds what the tests share. The recorder is a member but is installed globally by address, so it
// has to be uninstalled before the fixture dies.
class GUIStyleTest : public FontTest
{
protected:
    void SetUp() override
    {
        FontTest::SetUp();
        // Remembers whether the module was already running, so that TearDown shuts it down only if
        // this fixture started it.
        m_OwnText = GetITextRendering() == nullptr;
        if (m_OwnText)
            SetupTextRenderingModule();
        // Cleared here and again in TearDown, so text meshes cached by one test are not carried
        // into the next, which makes its own font.
        ClearTextMeshGeneratorCache();
        m_Font = Make<Font>();
        FillMonospaceTestFont(*m_Font);
        m_Shared = std::make_unique<GUISharedControlState>();
        m_State = std::make_unique<GUIDisplayState>(0, *m_Shared);
        InputEvent e = MakeGUIEvent(InputEvent::kRepaint, 500, 500);
        m_State->SetEvent(e);
        // The clip is started from the event the state holds, so SetEvent has to come first.
        m_State->clip.BeginOnGUI(m_State->GetEvent());
        // The style refers to its font by instance ID, not by pointer.
        m_Style.m_Font = m_Font->GetInstanceID();
        SetGUIDrawOperations(&m_Draw);
    }
    void TearDown() override
    {
        // Restores the device's operations first, since the global would otherwise keep pointing
        // at m_Draw after this object is gone.
        SetGUIDrawOperations(nullptr);
        m_State.reset();
        ClearTextMeshGeneratorCache();
        if (m_OwnText)
            CleanupTextRenderingModule();
        FontTest::TearDown();
    }
    // Gives the ID of a new texture, or 0 if none could be made. As 0 also means no background,
    // tests that depend on a background need a non-zero result.
    int Texture()
    {
        Texture2D* t = Make<Texture2D>();
        return t != nullptr ? t->GetInstanceID() : 0;
    }
    // Widens the string one char at a time without decoding it, so it suits plain ASCII text.
    static GUIContent Text(const std::string& s)
    {
        GUIContent c;
        c.text.assign(s.begin(), s.end());
        return c;
    }
    // The generator's own text size for a text in the test font.
    Vector2f TextSize(const std::string& s)
    {
        TextMeshGenerator* g = m_Style.GetTextMeshForMeasure(*m_State, Rectf(), Text(s));
        // A missing generator gives (-1, -1), which fails the caller's check for a positive width
        // instead of crashing.
        return g != nullptr ? Vector2f(g->GetBounds().width, g->GetBounds().height) : Vector2f(-1, -1);
    }

    bool m_OwnText = false;
    Font* m_Font = nullptr;
    std::unique_ptr<GUISharedControlState> m_Shared;
    // Built on *m_Shared and declared after it, so it is also destroyed before it.
    std::unique_ptr<GUIDisplayState> m_State;
    GUIStyle m_Style;
    RecordingDraw m_Draw;
};

// Gives a style backgrounds for a chosen set of states and checks which state is picked. A state
// without a background is passed over for the next best: hovered and pressed with only N | H set
// gives hover, as there is no pressed look to show.
TEST_F(GUIStyleTest, TheStateIsTheBestOneWithABackground)
{
    // One bit for each state, in the order of the style's state indices: bit i gives GetState(i) a
    // background, so N | OH sets states 0 and 5.
    enum : unsigned
    {
        N = 1,
        H = 2,
        A = 4,
        F = 8,
        ON = 16,
        OH = 32,
        OA = 64,
        OF = 128
    };
    struct Case
    {
        unsigned backgrounds;
        bool enabled, hover, active, on, focus;
        int expected;
        const char* what;
    };
    const Case cases[] = {
        {N | H, true, true, true, false, false, GUIStyle::kHover, "hover look while pressed without active"},
        {N | H | A, true, true, true, false, false, GUIStyle::kActive, "pressed"},
        {N | H | A, true, false, true, false, false, GUIStyle::kNormal, "active needs hover"},
        {N | F | H, true, true, false, false, true, GUIStyle::kFocused, "focus over hover"},
        {N | H, true, false, false, false, true, GUIStyle::kHover, "focus falls back to hover"},
        {N | H | A, false, true, true, false, false, GUIStyle::kNormal, "disabled"},
        {N | ON | OH, true, true, false, true, false, GUIStyle::kOnHover, "on and hovered"},
        {N | ON, true, false, false, true, false, GUIStyle::kOnNormal, "on"},
        {N | OH, false, true, false, true, false, GUIStyle::kNormal, "disabled on without on-normal"},
        {N | ON | OH, false, true, false, true, false, GUIStyle::kOnNormal, "disabled on"},
        {0, true, true, true, true, true, GUIStyle::kNormal, "nothing has a background"},
    };
    int textures[8];
    for (int& t : textures)
        t = Texture();
    ASSERT_NE(textures[0], 0);
    for (const Case& c : cases)
    {
        GUIStyle style;
        for (int i = 0; i < 8; ++i)
            style.GetState(i).m_Background = (c.backgrounds & (1u << i)) ? textures[i] : 0;
        m_State->enabled = c.enabled;
        const GUIStyleState& chosen = style.GetStyleState(*m_State, c.hover, c.active, c.on, c.focus);
        // The distance from state 0 is the chosen index. This relies on the states lying side by
        // side in the style and on GetStyleState returning a reference to one of them, not a copy.
        EXPECT_EQ(&chosen - &style.GetState(0), c.expected) << c.what;
    }
    m_State->enabled = true;
}

// A size is the text's plus the padding, unless a fixed size replaces it, padding included: width
// 50 stays 50, not 57. Empty text still takes one line, scaled by font size: 12 * 20 / 10 = 24. At
// size 1000 the line stops at 600, the height for size 500.
TEST_F(GUIStyleTest, SizesComeFromTheTextThePaddingAndTheFont)
{
    m_Style.m_Padding = RectOffset{3, 4, 5, 6};
    const Vector2f ok = TextSize("OK");
    ASSERT_GT(ok.x, 0.0f);
    struct Case
    {
        const char* text;
        float fixedWidth, fixedHeight;
        int fontSize;
        float width, height;
    };
    // Line spacing 12 at the font's size 10; padding 7 across and 11 down.
    const Case cases[] = {
        {"OK", 0, 0, 0, ok.x + 7, ok.y + 11},
        {"", 0, 0, 0, 7, 12 + 11},
        {"", 0, 0, 20, 7, 24 + 11},
        {"", 0, 0, 1000, 7, 600 + 11},
        {"OK", 50, 0, 0, 50, ok.y + 11},
        {"OK", 0, 30, 0, ok.x + 7, 30},
        {"OK", 50, 60, 0, 50, 60},
    };
    for (const Case& c : cases)
    {
        m_Style.m_FixedWidth = c.fixedWidth;
        m_Style.m_FixedHeight = c.fixedHeight;
        m_Style.m_FontSize = c.fontSize;
        const Vector2f size = m_Style.CalcSize(*m_State, Text(c.text));
        EXPECT_FLOAT_EQ(size.x, c.width) << c.text << " " << c.fixedWidth << " " << c.fontSize;
        EXPECT_FLOAT_EQ(size.y, c.height) << c.text << " " << c.fixedHeight << " " << c.fontSize;
    }
    // The last case leaves a fixed 50 x 60 behind; it is cleared so that the width range below
    // comes from the text and padding.
    m_Style.m_FixedWidth = m_Style.m_FixedHeight = 0;
    m_Style.m_FontSize = 0;
    // Starting at -1 makes the checks fail if the call leaves either value unwritten.
    float lo = -1, hi = -1;
    m_Style.m_WordWrap = true;
    m_Style.CalcMinMaxWidth(*m_State, Text("a long line of words"), lo, hi);
    EXPECT_FLOAT_EQ(lo, 32 + 7) << "word wrap caps the minimum at 32";
    EXPECT_GT(hi, 32 + 7);
}

// The image size is passed by reference and comes back shrunk if it did not fit. Beside each other
// the widths add up: 20 + 30 = 50, so the content starts at (100 - 50) / 2 = 25. The one pixel gap
// before the text is not part of that 50, which puts the text at 25 + 20 + 1 = 46.
TEST_F(GUIStyleTest, ContentRectsPlaceTheImageAndTextByAlignment)
{
    // Image 20 x 10 left of a 30 x 12 text, centred in (0, 0, 100, 40).
    Vector2f image(20, 10);
    GUIStyle::ContentRects r =
        GUIStyle::CalcContentRects(Rectf(0, 0, 100, 40), image, Vector2f(30, 12), 0, 4, Vector2f());
    EXPECT_FLOAT_EQ(r.width, 50);
    EXPECT_FLOAT_EQ(r.height, 12);
    EXPECT_FLOAT_EQ(r.image.x, 25);
    EXPECT_FLOAT_EQ(r.image.y, 15);
    EXPECT_FLOAT_EQ(r.text.x, 46) << "one pixel right of the image";
    EXPECT_FLOAT_EQ(r.text.y, 14);
    // Too tall an image above the text shrinks: s = min(100 / 20, (40 - 12) / 56) = 0.5.
    Vector2f tall(20, 56);
    r = GUIStyle::CalcContentRects(Rectf(0, 0, 100, 40), tall, Vector2f(30, 12), 1, 0, Vector2f(2, 3));
    EXPECT_FLOAT_EQ(tall.x, 10);
    EXPECT_FLOAT_EQ(tall.y, 28);
    // The 10 wide image is centred over the 30 wide text, (30 - 10) / 2 = 10, and the content
    // offset adds 2. Downwards, the offset 3 plus the shrunk height 28 puts the text at 31.
    EXPECT_FLOAT_EQ(r.image.x, 12);
    EXPECT_FLOAT_EQ(r.image.y, 3);
    EXPECT_FLOAT_EQ(r.text.y, 31);
}

// Indices count the line breaks: 1 lies between a and b, 6 is the start of the third line and 7
// lies between e and f. The first call passes 7 before 1, so the ends must work in either order.
TEST_F(GUIStyleTest, ASelectionOverThreeLinesDrawsThreeRectanglesAndTwoWhenItEndsAtTheLeftEdge)
{
    const GUIContent content = Text("ab\ncd\nef");
    const Rectf rect(10, 20, 200, 100);
    const float L = m_Style.GetLineHeight();
    ASSERT_FLOAT_EQ(L, 12);
    const Vector2f a = m_Style.GetCursorPixelPosition(*m_State, rect, content, 1);
    const Vector2f b = m_Style.GetCursorPixelPosition(*m_State, rect, content, 7);
    const Vector2f lineStart = m_Style.GetCursorPixelPosition(*m_State, rect, content, 6);
    ASSERT_FLOAT_EQ(lineStart.x, 10) << "the third line starts at the content's left";
    ASSERT_FLOAT_EQ(b.y - a.y, 24) << "two lines down";
    m_Style.DrawTextSelection(*m_State, rect, content, 7, 1, ColorRGBAf(1, 0, 0, 1), ColorRGBAf(0, 0, 1, 1));
    ASSERT_EQ(m_Draw.rects.size(), 3u);
    const Rectf& r0 = m_Draw.rects[0];
    const Rectf& r1 = m_Draw.rects[1];
    const Rectf& r2 = m_Draw.rects[2];
    EXPECT_FLOAT_EQ(r0.x, a.x);
    // The first line is filled from the cursor to the right edge of the area, 10 + 200 = 210, not
    // just to the end of its text.
    EXPECT_FLOAT_EQ(r0.width, 210 - a.x);
    EXPECT_FLOAT_EQ(r0.height, L);
    EXPECT_FLOAT_EQ(r1.x, 10);
    EXPECT_FLOAT_EQ(r1.y, a.y + L);
    EXPECT_FLOAT_EQ(r1.width, 200);
    EXPECT_FLOAT_EQ(r1.height, 12);
    EXPECT_FLOAT_EQ(r2.x, 10);
    EXPECT_FLOAT_EQ(r2.y, b.y);
    // The last line includes the end cursor's own pixel, hence the + 1.
    EXPECT_FLOAT_EQ(r2.width, b.x - 10 + 1);
    m_Draw.rects.clear();
    // Index 6 sits at x 10, the left edge, so the third line would get a sliver just one pixel
    // wide; it is left out and two rectangles remain.
    m_Style.DrawTextSelection(*m_State, rect, content, 1, 6, ColorRGBAf(1, 0, 0, 1), ColorRGBAf(0, 0, 1, 1));
    EXPECT_EQ(m_Draw.rects.size(), 2u);
    m_Draw.rects.clear();
    m_State->enabled = false;
    m_Style.DrawTextSelection(*m_State, rect, content, 1, 6, ColorRGBAf(1, 0, 0, 1), ColorRGBAf(0, 0, 1, 1));
    EXPECT_TRUE(m_Draw.rects.empty()) << "nothing while disabled";
    m_State->enabled = true;
}

TEST_F(GUIStyleTest, ACompositionIsUnderlinedLineByLineInTheStatesTextColour)
{
    const GUIContent content = Text("ab\ncd\nef");
    const Rectf rect(10, 20, 200, 100);
    ASSERT_FLOAT_EQ(m_Style.GetLineHeight(), 12);
    // A 12-point line: one pixel thick, its top 0.95 * 12 - 1 below the line's.
    const float below = 0.95f * 12 - 1;
    GUIStyleState state;
    state.m_TextColor = ColorRGBAf(1, 0, 0, 1);
    // Half alpha shows that the two colours are multiplied: 1 * 0.5 * 255 = 127.5, which is stored
    // as 128.
    m_State->color = ColorRGBAf(1, 1, 1, 0.5f);
    const Vector2f a = m_Style.GetCursorPixelPosition(*m_State, rect, content, 1);
    const Vector2f b = m_Style.GetCursorPixelPosition(*m_State, rect, content, 7);
    const Vector2f c = m_Style.GetCursorPixelPosition(*m_State, rect, content, 2);
    struct Case
    {
        int first, last;
        std::vector<Rectf> expected;
    };
    const Case cases[] = {
        // Over three lines: to the area's right edge, the whole middle line, then up to the end.
        {7,
         1,
         {Rectf(a.x, a.y + below, 210 - a.x + 1, 1), Rectf(10, a.y + 12 + below, 201, 1),
          Rectf(10, b.y + below, b.x - 10 + 1, 1)}},
        // On one line: from the first cursor to the last, inclusive.
        {1, 2, {Rectf(a.x, a.y + below, c.x - a.x + 1, 1)}},
    };
    for (const Case& t : cases)
    {
        m_Draw.rects.clear();
        // Cleared along with rects, so that colors[i] belongs to rects[i] in the next case.
        m_Draw.colors.clear();
        m_Style.DrawCompositionUnderline(*m_State, rect, content, t.first, t.last, state);
        ASSERT_EQ(m_Draw.rects.size(), t.expected.size()) << t.first << "-" << t.last;
        for (size_t i = 0; i < t.expected.size(); ++i)
        {
            EXPECT_FLOAT_EQ(m_Draw.rects[i].x, t.expected[i].x) << i;
            EXPECT_FLOAT_EQ(m_Draw.rects[i].y, t.expected[i].y) << i;
            EXPECT_FLOAT_EQ(m_Draw.rects[i].width, t.expected[i].width) << i;
            EXPECT_FLOAT_EQ(m_Draw.rects[i].height, t.expected[i].height) << i;
            EXPECT_EQ(m_Draw.textures[i], 0) << "the white texture";
            EXPECT_EQ(m_Draw.colors[i].r, 255);
            EXPECT_EQ(m_Draw.colors[i].g, 0);
            EXPECT_EQ(m_Draw.colors[i].a, 128) << "tinted by the GUI colour";
        }
    }
    m_Draw.rects.clear();
    m_State->enabled = false;
    m_Style.DrawCompositionUnderline(*m_State, rect, content, 1, 7, state);
    EXPECT_TRUE(m_Draw.rects.empty()) << "nothing while disabled";
    m_State->enabled = true;
    m_State->color = ColorRGBAf(1, 1, 1, 1);
}

// The style has no background, so the recorded rectangles are just the underline, cursor or
// selection. The last two flags before the indices are the focus and whether the range 1 to 3 is a
// composition; the cursor stands at the second index, 3.
TEST_F(GUIStyleTest, ATextFieldDrawsItsCompositionUnderlineThenTheCursorAtItsEnd)
{
    const GUIContent content = Text("abcd");
    const Rectf rect(10, 20, 200, 14);
    const Vector2f a = m_Style.GetCursorPixelPosition(*m_State, rect, content, 1);
    const Vector2f d = m_Style.GetCursorPixelPosition(*m_State, rect, content, 3);
    const ColorRGBAf cursor(0, 1, 0, 1), selection(0, 0, 1, 1);
    m_Style.DrawWithTextSelection(*m_State, rect, content, false, false, false, true, true, 1, 3, cursor, selection);
    ASSERT_EQ(m_Draw.rects.size(), 2u) << "the underline, then the cursor";
    EXPECT_FLOAT_EQ(m_Draw.rects[0].x, a.x);
    EXPECT_FLOAT_EQ(m_Draw.rects[0].width, d.x - a.x + 1);
    EXPECT_FLOAT_EQ(m_Draw.rects[0].height, 1);
    EXPECT_FLOAT_EQ(m_Draw.rects[1].x, d.x);
    EXPECT_FLOAT_EQ(m_Draw.rects[1].width, 1);
    EXPECT_EQ(m_Draw.colors[1].g, 255) << "in the cursor colour";
    EXPECT_EQ(m_Draw.texts.size(), 1u);
    // Without the focus neither shows; without a composition the selection does.
    m_Draw.rects.clear();
    m_Draw.colors.clear();
    m_Style.DrawWithTextSelection(*m_State, rect, content, false, false, false, false, true, 1, 3, cursor, selection);
    EXPECT_TRUE(m_Draw.rects.empty());
    m_Style.DrawWithTextSelection(*m_State, rect, content, false, false, false, true, false, 1, 3, cursor, selection);
    // A single rectangle means that no cursor is drawn beside a selection that is not empty.
    ASSERT_EQ(m_Draw.rects.size(), 1u);
    EXPECT_FLOAT_EQ(m_Draw.rects[0].width, d.x - a.x + 1);
    EXPECT_EQ(m_Draw.colors[0].b, 255) << "in the selection colour";
}

// GetCursorPixelPosition leaves the clip offset in, and DrawCursor takes it off, so the bar lands
// 3 left of and 2 above the position returned. Its height is the line's 12, not the rectangle's
// 14.
TEST_F(GUIStyleTest, TheCursorIsOnePixelWideAndALineHighLessTheClipOffset)
{
    const GUIContent content = Text("abcd");
    const Rectf rect(10, 20, 200, 14);
    m_Style.m_ClipOffset = Vector2f(3, 2);
    const Vector2f p = m_Style.GetCursorPixelPosition(*m_State, rect, content, 2);
    m_Style.DrawCursor(*m_State, rect, content, 2, ColorRGBAf(1, 1, 1, 1));
    ASSERT_EQ(m_Draw.rects.size(), 1u);
    EXPECT_FLOAT_EQ(m_Draw.rects[0].x, p.x - 3);
    EXPECT_FLOAT_EQ(m_Draw.rects[0].y, p.y - 2);
    EXPECT_FLOAT_EQ(m_Draw.rects[0].width, 1);
    EXPECT_FLOAT_EQ(m_Draw.rects[0].height, 12);
    m_Style.m_ClipOffset = Vector2f(0, 0);
}

TEST_F(GUIStyleTest, DrawingSnapsTheRectGrowsTheBackgroundAndSkipsWhatLiesOutside)
{
    m_Style.GetState(GUIStyle::kNormal).m_Background = Texture();
    m_Style.m_Overflow = RectOffset{1, 2, 3, 4};
    m_Style.Draw(*m_State, Rectf(10.4f, 20.6f, 30.2f, 10.3f), GUIContent(), false, false, false, false);
    ASSERT_EQ(m_Draw.rects.size(), 1u);
    // Edges floor(v + 0.5): 10, 21, 41, 31, then the overflow.
    EXPECT_FLOAT_EQ(m_Draw.rects[0].x, 9);
    EXPECT_FLOAT_EQ(m_Draw.rects[0].y, 18);
    // Edges are snapped, not sizes: 10.4 + 30.2 = 40.6 rounds to 41, so the width is 41 - 10 = 31
    // although 30.2 alone would round to 30. The overflow then adds 1 + 2 across and 3 + 4 down.
    EXPECT_FLOAT_EQ(m_Draw.rects[0].width, 31 + 3);
    EXPECT_FLOAT_EQ(m_Draw.rects[0].height, 10 + 7);
    m_Draw.rects.clear();
    Vector2f scroll;
    m_State->clip.Push(m_State->GetEvent(), Rectf(0, 100, 300, 50), scroll, Vector2f(), false);
    // In the pushed clip's coordinates the rectangle spans -20 to -10, and the bottom overflow of
    // 4 takes it only to -6, still above 0. The background is still set, so an empty list means
    // the draw was skipped.
    m_Style.Draw(*m_State, Rectf(0, -20, 30, 10), GUIContent(), false, false, false, false);
    EXPECT_TRUE(m_Draw.rects.empty()) << "wholly above the visible rect";
}
} // namespace

#include "Runtime/IMGUI/GUIMaterials.h"

namespace
{
// Reads the texture as one byte per pixel in rows of 16. The outermost ring must be 0 and the rest
// 255, which leaves 14 * 14 = 196 opaque pixels.
TEST_F(GUIStyleTest, TheClipTextureIsOpaqueInsideAOnePixelTransparentBorder)
{
    InitializeGUIClipTexture();
    Texture2D* clip = GetGUIClipTexture();
    ASSERT_NE(clip, nullptr);
    EXPECT_EQ(clip->GetDataWidth(), 16);
    EXPECT_EQ(clip->GetDataHeight(), 16);
    EXPECT_EQ(clip->GetName(), std::string("QueltGUIClip"));
    const uint8_t* a = clip->GetImageData(0);
    ASSERT_NE(a, nullptr);
    int opaque = 0;
    for (int y = 0; y < 16; ++y)
        for (int x = 0; x < 16; ++x)
        {
            const bool border = x == 0 || y == 0 || x == 15 || y == 15;
            EXPECT_EQ(a[y * 16 + x], border ? 0 : 255) << x << "," << y;
            opaque += a[y * 16 + x] == 255;
        }
    EXPECT_EQ(opaque, 14 * 14);
    // A second call must keep the existing texture, so pointers taken earlier still match.
    InitializeGUIClipTexture();
    EXPECT_EQ(GetGUIClipTexture(), clip) << "made once";
    EXPECT_EQ(GetGUIBlendMaterial(), nullptr) << "no built-in shaders in this test";
}
} // namespace
