/*
 * Checks where a text lands on the camera, which font and material it falls back to, and that the
 * drawn glyphs agree with the reported rectangle. The first fixture only measures, with a
 * monospace font and a bare material. The second draws through a recording device, so its font
 * needs a material with a real shader. Both clear the shared generator cache before and after each
 * test and keep the ids of the game objects they create, which TearDown destroys.
 */
#include "Runtime/Objects/ComponentRequirement.h"
#include "Runtime/Objects/DestroyObject.h"
#include "Runtime/Objects/GameObject.h"
#include "Runtime/Objects/Transform/Transform.h"
#include "Runtime/Shaders/Material.h"
#include "Runtime/Text/FontForTests.h"
#include "Runtime/Text/GUIText.h"
#include "Runtime/Text/TextMeshGenerator.h"
#include "Tests/Support/LogCapture.h"

namespace
{
// The layout tests' bitmap font: size 10, line spacing 12, letters 5 wide.
class GUITextTest : public FontTest
{
protected:
    void SetUp() override
    {
        FontTest::SetUp();
        // The cache and the default font outlive a single test; both are reset so that no earlier
        // test's layout or font takes part in this one.
        ClearTextMeshGeneratorCache();
        ResetDefaultTextFontForTests();
        m_Font = Make<Font>();
        FillMonospaceTestFont(*m_Font);
        // With a pixel scale of 1, a layout pixel is exactly 0.05 of the camera when pixel
        // correction is off.
        m_Font->m_PixelScale = 1.0f;
        m_Material = Make<Quelt::Material>();
        // Gives texts without a material something to resolve to before the default font is tried.
        m_Font->m_DefaultMaterial = PPtr<Quelt::Material>(m_Material->GetInstanceID());
    }
    void TearDown() override
    {
        // Ids are kept instead of pointers: an object that is already gone looks up as null and is
        // skipped.
        for (int id : m_GameObjects)
            if (Object* go = Object::IDToPointer(id))
                DestroyObjectHighLevel(go);
        ClearTextMeshGeneratorCache();
        FontTest::TearDown();
    }
    GUIText& MakeText(const Vector3f& position, const Vector3f& scale = Vector3f(1, 1, 1))
    {
        Quelt::GameObject& go = CreateGameObjectWithComponents("Label", "Transform", nullptr);
        // Recorded straight after creation, so the object is destroyed even if a later step fails.
        m_GameObjects.push_back(go.GetInstanceID());
        go.QueryComponent<Transform>()->SetPosition(position);
        go.QueryComponent<Transform>()->SetLocalScale(scale);
        QueltStr error;
        GUIText* text = static_cast<GUIText*>(AddComponentByName(go, "GUIText", &error));
        // An ASSERT would not compile here, as Google Test's fatal checks return from the function
        // without a value and this one returns a reference.
        EXPECT_NE(text, nullptr) << error.c_str();
        text->m_Font = PPtr<Font>(m_Font->GetInstanceID());
        return *text;
    }
    Font* m_Font = nullptr;
    Quelt::Material* m_Material = nullptr;
    std::vector<int> m_GameObjects;
};

// "abcdef" is 30 x 12.
TEST_F(GUITextTest, TheScreenRectangleFollowsAnchorPositionAndPixelOffset)
{
    // For the 30 x 12 text, anchor 4 gives the offset (-15, 6): x is 400 - 15 = 385, the top edge
    // is 306 and the bottom 294. Anchor 8 gives (-30, 12), hence 370 and 300.
    struct Case
    {
        int anchor;
        Vector2f offset;
        bool pixelCorrect;
        Rectf rect;
    } cases[] = {
        // Middle centre at (0.5, 0.5) of 800 x 600: centred on (400, 300).
        {4, Vector2f(0, 0), true, Rectf(385, 294, 30, 12)},
        {4, Vector2f(10, -5), true, Rectf(395, 289, 30, 12)},
        // Upper left: the text hangs below the point.
        {0, Vector2f(0, 0), true, Rectf(400, 288, 30, 12)},
        {8, Vector2f(0, 0), true, Rectf(370, 300, 30, 12)},
        // Without pixel correction the offset does nothing; 0.05 of the
        // camera per layout pixel.
        {0, Vector2f(10, -5), false, Rectf(400, 300 - 0.6f * 600, 1.5f * 800, 0.6f * 600)},
    };
    // Each case gets a text of its own, so no setting carries over from the one before. The anchor
    // printed on failure tells the cases apart, save for those that share one.
    for (const Case& c : cases)
    {
        GUIText& text = MakeText(Vector3f(0.5f, 0.5f, 0));
        text.m_Text = "abcdef";
        text.m_Anchor = int16_t(c.anchor);
        text.m_PixelOffset = c.offset;
        text.m_PixelCorrect = c.pixelCorrect;
        const Rectf r = text.GetScreenRect(Rectf(0, 0, 800, 600));
        EXPECT_FLOAT_EQ(r.x, c.rect.x) << c.anchor;
        EXPECT_FLOAT_EQ(r.y, c.rect.y) << c.anchor;
        EXPECT_FLOAT_EQ(r.width, c.rect.width) << c.anchor;
        EXPECT_FLOAT_EQ(r.height, c.rect.height) << c.anchor;
    }
}

// Compares centres and not edges, so the expected values follow from the camera alone: half of 400
// and half of 200.
TEST_F(GUITextTest, TheCameraRectangleNotTheScreenPlacesTheText)
{
    GUIText& text = MakeText(Vector3f(0.5f, 0.5f, 0));
    text.m_Text = "abcdef";
    text.m_Anchor = 4;
    const Rectf r = text.GetScreenRect(Rectf(0, 0, 400, 200));
    EXPECT_FLOAT_EQ(r.x + r.width * 0.5f, 200.0f);
    EXPECT_FLOAT_EQ(r.y + r.height * 0.5f, 100.0f);
}

// The three letters are 15 layout pixels wide, which makes 0.05 * 15 * 800 = 600 pixels at scale 1
// and 1200 at scale 2. Checking the ratio keeps the test free of the 0.05 factor.
TEST_F(GUITextTest, DoublingTheXScaleDoublesTheWidthWithoutPixelCorrection)
{
    GUIText& one = MakeText(Vector3f(0, 0, 0));
    GUIText& two = MakeText(Vector3f(0, 0, 0), Vector3f(2, 1, 1));
    for (GUIText* t : {&one, &two})
    {
        t->m_Text = "abc";
        t->m_PixelCorrect = false;
    }
    EXPECT_FLOAT_EQ(two.GetScreenRect(Rectf(0, 0, 800, 600)).width,
                    2.0f * one.GetScreenRect(Rectf(0, 0, 800, 600)).width);
}

TEST_F(GUITextTest, FontAndMaterialFallBackAndAnEmptyTextCoversNothing)
{
    GUIText& text = MakeText(Vector3f(0.5f, 0.5f, 0));
    // The text is still empty here, so the rectangle is zero before a font is even looked up.
    EXPECT_EQ(text.GetScreenRect(Rectf(0, 0, 800, 600)).width, 0.0f);
    // The font's own material when the text has none.
    EXPECT_EQ(text.GetFontAndMaterial().second, m_Material);
    Quelt::Material* own = Make<Quelt::Material>();
    text.SetMaterial(own);
    EXPECT_EQ(text.GetMaterial(), own);
    text.SetMaterial(nullptr);
    // Clearing must leave the null reference itself, not the id of some fallback material.
    EXPECT_EQ(text.m_Material.GetInstanceID(), 0);
    // No font of its own and no default font: nothing to draw with.
    text.m_Font = PPtr<Font>();
    // Has to exist before the call below, or the message would be logged uncaptured.
    LogCapture log;
    EXPECT_EQ(text.GetFontAndMaterial().first, nullptr);
    EXPECT_TRUE(log.Contains("Couldn't load default font!"));
    // With text present, the zero width now comes from the missing font and not from the early
    // return for empty text.
    text.m_Text = "x";
    EXPECT_EQ(text.GetScreenRect(Rectf(0, 0, 800, 600)).width, 0.0f);
}
} // namespace

#include "Runtime/Meshes/Mesh.h"
#include "Runtime/Shaders/ShaderAssetsForTests.h"
#include "Tests/Support/GfxDevice/DrawStateRecordingDevice.h"

namespace
{
class GUITextDrawingTest : public ShaderAssetTestOn<DrawStateRecordingDevice>
{
protected:
    void SetUp() override
    {
        ShaderAssetTestOn<DrawStateRecordingDevice>::SetUp();
        ClearTextMeshGeneratorCache();
        m_Font = Make<Font>();
        m_Font->Reset();
        m_Font->m_FontSize = 10;
        m_Font->m_LineSpacing = 12.0f;
        m_Font->m_Tracking = 1.0f;
        m_Font->m_PixelScale = 1.0f;
        // A single pass, so one call to RenderGUIElement makes one draw.
        Shader* shader = MakeShader("Shader \"Font\" { SubShader { Pass { " + ShaderProgramsForTests() + " } } }");
        m_Font->m_DefaultMaterial = PPtr<Quelt::Material>(MakeMaterial(shader)->GetInstanceID());
        std::vector<CharacterInfo> glyphs;
        // Covers space to 'z', which includes every letter the test draws. The space advances like
        // the others but has an empty quad.
        for (uint32_t c = ' '; c <= 'z'; ++c)
        {
            CharacterInfo r;
            r.index = c;
            r.advance = 5.0f;
            r.vert = c == ' ' ? Rectf(0, 0, 0, 0) : Rectf(0, 0, 5, -10);
            glyphs.push_back(r);
        }
        m_Font->m_CharacterRects = glyphs;
        // Must follow the assignment of the rectangles, since the lookup is built from them.
        m_Font->BuildCharacterLookup();
    }
    void TearDown() override
    {
        for (int id : m_GameObjects)
            if (Object* go = Object::IDToPointer(id))
                DestroyObjectHighLevel(go);
        ClearTextMeshGeneratorCache();
        ShaderAssetTestOn<DrawStateRecordingDevice>::TearDown();
    }
    Font* m_Font = nullptr;
    std::vector<int> m_GameObjects;
};

// Middle centre at (0.5, 0.5) of an 800 x 600 camera, pixel-correct: the
// drawn glyphs are centred on (400, 300) and match the screen rectangle.
TEST_F(GUITextDrawingTest, AMiddleCentredTextIsDrawnAroundTheScreensCentre)
{
    Quelt::GameObject& go = CreateGameObjectWithComponents("Label", "Transform", nullptr);
    m_GameObjects.push_back(go.GetInstanceID());
    go.QueryComponent<Transform>()->SetPosition(Vector3f(0.5f, 0.5f, 0));
    QueltStr error;
    GUIText* text = static_cast<GUIText*>(AddComponentByName(go, "GUIText", &error));
    ASSERT_NE(text, nullptr) << error.c_str();
    text->m_Font = PPtr<Font>(m_Font->GetInstanceID());
    text->m_Text = "abcdef";
    text->m_Anchor = 4;
    // Centre alignment exercises the alignment term: the anchor's -15 and the term's +15 cancel,
    // so the glyphs are centred only if the mesh itself runs from -15 to 15.
    text->m_Alignment = 1;
    const Rectf camera(0, 0, 800, 600);
    text->RenderGUIElement(camera);
    // Fatal on purpose: back() on an empty list is undefined behaviour.
    ASSERT_FALSE(m_Device.GetDrawStates().empty());
    const DrawState& state = m_Device.GetDrawStates().back();

    const std::vector<TextMeshGenerator*>& cache = GetTextMeshGeneratorCache();
    // Exactly one generator means cache[0] is the one that was just drawn; this relies on the
    // cache having been cleared in SetUp.
    ASSERT_EQ(cache.size(), 1u);
    Mesh& mesh = *cache[0]->GetMesh();
    std::vector<Vector3f> v(mesh.GetVertexCount());
    mesh.ExtractVertexArray(v.data());
    Vector3f lo(1e9f, 1e9f, 0), hi(-1e9f, -1e9f, 0);
    // Written as a sum because size() - 4 would wrap to a huge unsigned value for a mesh of fewer
    // than four vertices. Six letters and the end quad make 28 vertices, of which the first 24 are
    // measured.
    for (size_t i = 0; i + 4 < v.size(); ++i) // the last quad is the end of the text
    {
        // The view matrix alone is enough: under pixel correction it already takes mesh vertices
        // to camera pixels.
        const Vector3f p = state.view.MultiplyPoint3(v[i]);
        lo.x = std::min(lo.x, p.x), lo.y = std::min(lo.y, p.y);
        hi.x = std::max(hi.x, p.x), hi.y = std::max(hi.y, p.y);
    }
    // The glyphs are 10 of the line's 12 pixels, hanging from its top.
    EXPECT_FLOAT_EQ((lo.x + hi.x) * 0.5f, 400.0f);
    // The line's top is 300 + 6 = 306 and the glyphs end ten pixels lower, at 296. The rectangle
    // covers the whole 12 pixel line down to 294, so only the top edges are compared below.
    EXPECT_FLOAT_EQ(hi.y, 306.0f);
    EXPECT_FLOAT_EQ(lo.y, 296.0f);
    const Rectf r = text->GetScreenRect(camera);
    EXPECT_FLOAT_EQ(r.x + r.width * 0.5f, 400.0f);
    EXPECT_FLOAT_EQ(r.y + r.height * 0.5f, 300.0f);
    EXPECT_FLOAT_EQ(r.x, lo.x);
    EXPECT_FLOAT_EQ(r.width, hi.x - lo.x);
    EXPECT_FLOAT_EQ(r.y + r.height, hi.y);
    // A pixel projection over the camera: (800, 600) is the top right.
    const Vector3f corner = state.projection.MultiplyPoint3(Vector3f(800, 600, 0));
    EXPECT_NEAR(corner.x, 1.0f, 1e-5f);
    // The sign is left out, so a projection with y flipped passes as well.
    EXPECT_NEAR(std::fabs(corner.y), 1.0f, 1e-5f);
}
} // namespace
