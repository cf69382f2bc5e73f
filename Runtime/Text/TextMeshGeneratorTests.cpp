/*
 * Checks the text mesh cache against a bitmap font whose round numbers let results be worked out
 * by hand. The first fixture empties the cache and forgets the default font around each test, so
 * entry counts start from zero; its Get helper fills in the settings most tests leave alone. The
 * tests compare entry pointers and the cache size to tell hits from new entries, and step the
 * frame counter to age entries. The second fixture adds the text rendering module on top and
 * reaches the same cache through the module's interface and its player loop hook.
 */
#include "Runtime/Core/Utilities/GlobalCallbacks.h"
#include "Runtime/Meshes/Mesh.h"
#include "Runtime/Objects/ModuleInterfaces.h"
#include "Runtime/Player/PlayerLoopCallbacks.h"
#include "Runtime/Player/Unloading/PostLevelLoadCleanup.h"
#include "Runtime/Text/FontForTests.h"
#include "Runtime/Text/TextMeshGenerator.h"
#include "Runtime/Text/TextRenderingModule.h"
#include "Tests/Support/LogCapture.h"

#include <string>

namespace
{
// The layout tests' bitmap font: size 10, line spacing 12, letters 5 wide.
class TextMeshCacheTest : public FontTest
{
protected:
    void SetUp() override
    {
        FontTest::SetUp();
        ClearTextMeshGeneratorCache();
        ResetDefaultTextFontForTests();
        m_Font = MakeFont();
    }
    void TearDown() override
    {
        // The cache is emptied while the base fixture is still up.
        ClearTextMeshGeneratorCache();
        ResetDefaultTextFontForTests();
        FontTest::TearDown();
    }
    Font* MakeFont()
    {
        Font* font = Make<Font>();
        font->Reset();
        font->m_FontSize = 10;
        font->m_LineSpacing = 12.0f;
        font->m_Ascent = 8.0f;
        font->m_Tracking = 1.0f;
        std::vector<CharacterInfo> glyphs;
        for (uint32_t c = ' '; c <= 'z'; ++c)
        {
            CharacterInfo r;
            r.index = c;
            r.advance = 5.0f;
            // The blank has no area but still advances by 5, so it counts in widths and cursor
            // positions. Characters after 'z' get no glyph in this font.
            r.vert = c == ' ' ? Rectf(0, 0, 0, 0) : Rectf(0, 0, 5, -10);
            r.uv = Rectf(0, 0, 0.1f, 0.1f);
            glyphs.push_back(r);
        }
        font->m_CharacterRects = glyphs;
        font->BuildCharacterLookup();
        return font;
    }
    TextMeshGenerator* Get(const std::string& text, ColorRGBA32 color = ColorRGBA32(255, 255, 255, 255), int anchor = 0,
                           int alignment = 0, int fontSize = 0, float wrap = 0.0f)
    {
        // Widens byte by byte, which gives the right UTF-16 units for ASCII text.
        const std::vector<uint16_t> t(text.begin(), text.end());
        return TextMeshGenerator::Get(t.data(), int(t.size()), m_Font, anchor, alignment, wrap, 4.0f, 1.0f, false,
                                      false, color, 1.0f, fontSize, 0);
    }
    Font* m_Font = nullptr;
};

TEST_F(TextMeshCacheTest, TheSameKeyGivesTheSameEntryAndANewColourANewOne)
{
    TextMeshGenerator* a = Get("Hello");
    ASSERT_NE(a, nullptr);
    EXPECT_EQ(Get("Hello"), a);
    EXPECT_EQ(GetTextMeshGeneratorCache().size(), 1u);
    TextMeshGenerator* red = Get("Hello", ColorRGBA32(255, 0, 0, 255));
    EXPECT_NE(red, a);
    EXPECT_NE(Get("Hellp"), a);
    EXPECT_NE(Get("Hello", ColorRGBA32(255, 255, 255, 255), 4, 1), a);
    // Anchor 9 matches the entry of any anchor and alignment.
    EXPECT_EQ(Get("Hello", ColorRGBA32(255, 255, 255, 255), 9, 2), a);
    // Alignment 3 follows the anchor's column.
    EXPECT_EQ(Get("Hello", ColorRGBA32(255, 255, 255, 255), 4, 3), Get("Hello", ColorRGBA32(255, 255, 255, 255), 4, 1));
    // The four are white "Hello", red "Hello", "Hellp" and the one with anchor 4 and alignment 1.
    // The requests with anchor 9 and alignment 3 added none: 4 % 3 is column 1, so alignment 3
    // means 1 there.
    EXPECT_EQ(GetTextMeshGeneratorCache().size(), 4u);
}

TEST_F(TextMeshCacheTest, TheMeshHoldsTheLayout)
{
    TextMeshGenerator* g = Get("ab c");
    ASSERT_NE(g, nullptr);
    Mesh* mesh = g->GetMesh();
    ASSERT_NE(mesh, nullptr);
    // Five quads of four vertices: one per character, the blank included, and one more. The cursor
    // positions also number one more than the characters; index 4 lies behind the 'c' at 4 * 5 =
    // 20.
    EXPECT_EQ(mesh->GetVertexCount(), 20u);
    EXPECT_EQ(mesh->GetHideFlags(), 61);
    EXPECT_EQ(g->GetBounds().width, 20.0f);
    EXPECT_EQ(g->GetBounds().height, 12.0f);
    EXPECT_EQ(mesh->GetLocalAABB().m_Center.x, 10.0f);
    EXPECT_EQ(mesh->GetLocalAABB().m_Extent.y, 6.0f);
    ASSERT_EQ(g->GetCursorPositions().size(), 5u);
    EXPECT_EQ(g->GetCursorPositions()[4].x, 20.0f);
}

TEST_F(TextMeshCacheTest, AnEntryOfFrameTenIsGoneInFrameSixteen)
{
    while (Frame() < 10)
        NextFrame();
    TextMeshGenerator* g = Get("age");
    EXPECT_EQ(g->GetLastUsedFrame(), 10);
    Get("kept");
    for (int frame = 11; frame <= 15; ++frame)
    {
        NextFrame();
        Get("kept");
        GarbageCollectTextMeshGenerators();
        // In frame 15 the unused entry's age is 15 - 10 = 5, which is not yet more than 5, so both
        // entries stay.
        EXPECT_EQ(GetTextMeshGeneratorCache().size(), 2u) << frame;
    }
    NextFrame();
    Get("kept");
    GarbageCollectTextMeshGenerators();
    ASSERT_EQ(GetTextMeshGeneratorCache().size(), 1u);
    // At age 6 the entry was destroyed, so g may be compared here but no longer followed.
    EXPECT_NE(GetTextMeshGeneratorCache()[0], g);
}

TEST_F(TextMeshCacheTest, SizeOverridesOnABitmapFontWarnPerNewEntryAndMatchSizeZero)
{
    LogCapture log;
    // The size of 20 is dropped to 0 for the stored entry, which is why the plain request further
    // down finds the same one.
    TextMeshGenerator* g = Get("x", ColorRGBA32(255, 255, 255, 255), 0, 0, 20);
    EXPECT_TRUE(log.Contains("Font size and style overrides are only supported for dynamic fonts."));
    EXPECT_EQ(g->GetFontSize(), 0);
    // Both requests after this are hits, so a warning logged from here on would mean that hits
    // warn too.
    log.Clear();
    EXPECT_EQ(Get("x"), g);
    EXPECT_EQ(Get("x", ColorRGBA32(255, 255, 255, 255), 0, 0, 20), g);
    EXPECT_FALSE(log.Contains("overrides"));
}

TEST_F(TextMeshCacheTest, WithoutAnyFontThereIsNoEntry)
{
    const uint16_t text[] = {'a'};
    // SetUp reset the remembered default font, so a null font cannot fall back on one found by an
    // earlier test.
    EXPECT_EQ(
        TextMeshGenerator::Get(text, 1, nullptr, 0, 0, 0, 4, 1, false, false, ColorRGBA32(255, 255, 255, 255), 1, 0, 0),
        nullptr);
    EXPECT_TRUE(GetTextMeshGeneratorCache().empty());
}

TEST_F(TextMeshCacheTest, CursorQueriesClampAndFindTheNearestCharacter)
{
    // Two lines: "abcd " and "efgh", wrapped at 30.
    TextMeshGenerator* g = Get("abcd efgh", ColorRGBA32(255, 255, 255, 255), 0, 0, 0, 30.0f);
    const Rectf rect(100, 50, 200, 100);
    struct PositionCase
    {
        int index;
        float x, y;
    } positions[] = {{-1, 100, 50}, {0, 100, 50}, {3, 115, 50}, {6, 105, 62}, {9, 120, 62}, {42, 120, 62}};
    for (const PositionCase& c : positions)
    {
        const Vector2f p = g->GetCursorPosition(rect, c.index);
        EXPECT_EQ(p.x, c.x) << c.index;
        EXPECT_EQ(p.y, c.y) << c.index;
    }
    // The row is picked by y, then the nearest cursor position in it by x. At x 103 the local 3 is
    // nearer to 5 than to 0, which gives 1. At x 180 the result stays 4, because index 5 already
    // belongs to the second line.
    struct IndexCase
    {
        float x, y;
        int index;
    } indices[] = {
        {90, 55, 0}, // left of the first line
        {101, 55, 0},  {103, 55, 1},
        {111, 55, 2},  {180, 55, 4}, // right of a wrapped line: its last character (the blank)
        {90, 65, 5},                 // left of the second line
        {300, 65, 9},                // right of the last line
        {300, 400, 9},               // below the last line
    };
    for (const IndexCase& c : indices)
        EXPECT_EQ(g->GetCursorIndex(rect, Vector2f(c.x, c.y)), c.index) << c.x << "," << c.y;

    // Anchors place the text's corner in the rectangle.
    TextMeshGenerator* centred = Get("ab", ColorRGBA32(255, 255, 255, 255), 4, 1);
    // Horizontally the offset is the rectangle's middle, 100 + 200 / 2, with no half text width
    // taken off. Vertically half the line height does come off: 50 + (100 - 12) / 2 = 94.
    const Vector2f o = centred->GetTextOffset(rect);
    EXPECT_EQ(o.x, 200.0f);
    EXPECT_EQ(o.y, 50.0f + (100.0f - 12.0f) * 0.5f);
}

class TextRenderingModuleTest : public TextMeshCacheTest
{
protected:
    void SetUp() override
    {
        TextMeshCacheTest::SetUp();
        // Saved before the module installs its own hook, because the module's clean-up leaves the
        // hook null instead of restoring it.
        m_SavedHook = gPlayerLoopCallbacks.TextRenderingUpdate;
        ASSERT_EQ(GetITextRendering(), nullptr);
        SetupTextRenderingModule();
    }
    void TearDown() override
    {
        // Clean-up comes first, as it would wipe a hook restored before it. It may be the second
        // clean-up in a row, since one test also cleans up in its body.
        CleanupTextRenderingModule();
        gPlayerLoopCallbacks.TextRenderingUpdate = m_SavedHook;
        TextMeshCacheTest::TearDown();
    }
    PlayerLoopCallback m_SavedHook = nullptr;
};

TEST_F(TextRenderingModuleTest, SetUpInstallsTheInterfaceAndTheHooksAndCleanUpRemovesThem)
{
    TextRenderingOperations* text = GetTextRenderingOperations();
    ASSERT_NE(text, nullptr);
    const uint16_t hello[] = {'h', 'i'};
    TextMeshGenerator* g = text->GetTextMeshGenerator(hello, 2, m_Font, 0, 0, 0, 4, 1, false, false,
                                                      ColorRGBA32(255, 255, 255, 255), 1, 0, 0);
    ASSERT_NE(g, nullptr);
    EXPECT_EQ(text->GetCursorPosition(*g, Rectf(0, 0, 10, 10), 1).x, 5.0f);
    // Local x 6 is nearer to the cursor position at 5 than to those at 0 and 10, hence index 1.
    EXPECT_EQ(text->GetCursorIndex(*g, Rectf(0, 0, 10, 10), Vector2f(6, 1)), 1);
    EXPECT_EQ(text->GetCharacterIndexAtOffset(*m_Font, hello, 2, 6, 0, 0), 1);
    ASSERT_EQ(gPlayerLoopCallbacks.TextRenderingUpdate, &UpdateTextRendering);

    // The per-frame hook ages the cache.
    for (int i = 0; i < 6; ++i)
        NextFrame();
    // Six frames have passed since the entry was used, one more than the age at which entries are
    // still kept.
    gPlayerLoopCallbacks.TextRenderingUpdate();
    EXPECT_TRUE(GetTextMeshGeneratorCache().empty());

    // A font texture rebuild clears it.
    text->GetTextMeshGenerator(hello, 2, m_Font, 0, 0, 0, 4, 1, false, false, ColorRGBA32(255, 255, 255, 255), 1, 0, 0);
    RefreshAllTextMeshes();
    EXPECT_TRUE(GetTextMeshGeneratorCache().empty());

    text->GetTextMeshGenerator(hello, 2, m_Font, 0, 0, 0, 4, 1, false, false, ColorRGBA32(255, 255, 255, 255), 1, 0, 0);
    // The entry made just before gives the clean-up something to clear; without it the empty cache
    // below would prove nothing.
    CleanupTextRenderingModule();
    EXPECT_EQ(GetITextRendering(), nullptr);
    EXPECT_TRUE(GetTextMeshGeneratorCache().empty());
    EXPECT_EQ(gPlayerLoopCallbacks.TextRenderingUpdate, nullptr);
}

TEST_F(TextRenderingModuleTest, ASingleSceneLoadClearsTheCacheAndAnAdditiveOneDoesNot)
{
    Get("level");
    // Both kinds of load end with the scene-loaded callbacks; only single
    // loads run the post-load clean-up.
    GlobalCallbacks::Get().didLoadScene.Invoke();
    // Checked between the two calls, so that the clearing can be pinned on the post-load clean-up
    // and not on the callbacks.
    EXPECT_EQ(GetTextMeshGeneratorCache().size(), 1u);
    PostLevelLoadCleanup();
    EXPECT_TRUE(GetTextMeshGeneratorCache().empty());
}
} // namespace

namespace
{
// 16382 characters make 65532 vertices, past the 65000 of the scripting
// vertex setters: the mesh holds them all.
TEST_F(TextMeshCacheTest, TheLongestTextKeepsAllItsVertices)
{
    LogCapture log;
    // One character more than fits, so the last is cut off with a warning and 16382 remain. With
    // the one extra quad that makes 16383 * 4 = 65532 vertices.
    TextMeshGenerator* g = Get(std::string(16383, 'a'));
    ASSERT_NE(g, nullptr);
    EXPECT_TRUE(log.Contains("String too long for TextMeshGenerator. Cutting off characters."));
    EXPECT_EQ(g->GetMesh()->GetVertexCount(), 65532u);
    std::vector<Vector3f> v(g->GetMesh()->GetVertexCount());
    g->GetMesh()->ExtractVertexArray(v.data());
    // Vertex 1 of the last kept character, index 16381, lies on its right edge: 16381 * 5 + 5 =
    // 81910. A mesh cut short at 65000 vertices would not reach it.
    EXPECT_EQ(v[4 * 16381 + 1].x, 5.0f * 16382);
    // An index past the end clamps to the cut text's end, not to the length that was asked for.
    EXPECT_EQ(g->GetCursorPosition(Rectf(0, 0, 10, 10), 20000).x, 5.0f * 16382);
}
} // namespace
