/*
 * Checks the text component on real game objects: where its mesh lies relative to the origin, when
 * it is rebuilt, and how it hands mesh and material to the renderer beside it. The fixture
 * registers the classes and message handlers, makes a font with a default material, and remembers
 * the game objects by ID so that they can be destroyed at the end. Tests create an object, add the
 * component by name, change it through its setters and then read the mesh, the renderer or the
 * rebuild count.
 */
#include "Runtime/Meshes/Mesh.h"
#include "Runtime/Meshes/MeshRenderer.h"
#include "Runtime/Objects/ComponentRequirement.h"
#include "Runtime/Objects/DestroyObject.h"
#include "Runtime/Objects/GameObject.h"
#include "Runtime/Objects/MessageHandler.h"
#include "Runtime/Objects/MessageIdentifier.h"
#include "Runtime/Rendering/Renderer.h"
#include "Runtime/Shaders/Material.h"
#include "Runtime/Text/FontForTests.h"
#include "Runtime/Text/TextMesh.h"
#include "Runtime/Text/TextMeshGenerator.h"

#include <algorithm>
#include <limits>

namespace
{
// The layout tests' bitmap font: size 10, line spacing 12, letters 5 wide.
class TextMeshTest : public FontTest
{
protected:
    void SetUp() override
    {
        FontTest::SetUp();
        Quelt::InitializeMessageIdentifiers();
        Renderer::InitializeClass();
        MeshRenderer::InitializeClass();
        TextMesh::InitializeClass();
        Quelt::InitializeMessageHandlers();
        ClearTextMeshGeneratorCache();
        m_Font = Make<Font>();
        FillMonospaceTestFont(*m_Font);
        m_Font->m_PixelScale = 1.0f;
        m_Material = Make<Quelt::Material>();
        // The font refers to its material by instance ID. This is the material the renderer is
        // expected to end up with.
        m_Font->m_DefaultMaterial = PPtr<Quelt::Material>(m_Material->GetInstanceID());
    }
    void TearDown() override
    {
        // Objects are looked up by ID, so one that is already gone is skipped. They are destroyed
        // while the message handlers are still set up.
        for (int id : m_GameObjects)
            if (Object* go = Object::IDToPointer(id))
                DestroyObjectHighLevel(go);
        ClearTextMeshGeneratorCache();
        Quelt::CleanupMessageHandlers();
        FontTest::TearDown();
    }
    Quelt::GameObject& MakeObject(bool withRenderer)
    {
        // The component names are a variable argument list, which the nullptr ends.
        Quelt::GameObject& go = withRenderer
                                    ? CreateGameObjectWithComponents("Text", "Transform", "MeshRenderer", nullptr)
                                    : CreateGameObjectWithComponents("Text", "Transform", nullptr);
        m_GameObjects.push_back(go.GetInstanceID());
        return go;
    }
    TextMesh& AddTextMesh(Quelt::GameObject& go)
    {
        QueltStr error;
        Quelt::Component* c = AddComponentByName(go, "TextMesh", &error);
        EXPECT_NE(c, nullptr) << error.c_str();
        TextMesh& text = *static_cast<TextMesh*>(c);
        // The font is set after the component was added, so whatever runs during adding sees a
        // component without a font of its own.
        text.SetFont(PPtr<Font>(m_Font->GetInstanceID()));
        return text;
    }
    Font* m_Font = nullptr;
    Quelt::Material* m_Material = nullptr;
    std::vector<int> m_GameObjects;
};

void VertexRange(const Mesh& mesh, Vector3f& lo, Vector3f& hi)
{
    std::vector<Vector3f> v(mesh.GetVertexCount());
    mesh.ExtractVertexArray(v.data());
    // Start values beyond any coordinate used here, so the first vertex replaces them. A mesh
    // without vertices leaves lo above hi.
    lo = Vector3f(1e9f, 1e9f, 1e9f);
    hi = Vector3f(-1e9f, -1e9f, -1e9f);
    for (const Vector3f& p : v)
        for (int i = 0; i < 3; ++i)
        {
            lo[i] = std::min(lo[i], p[i]);
            hi[i] = std::max(hi[i], p[i]);
        }
}

// "ab" over "abcd": 20 x 24 in layout space. The anchor's column and row put
// that corner or middle on the origin whatever the alignment; y goes up.
TEST_F(TextMeshTest, TheAnchorPointLandsOnTheOriginForEveryAlignment)
{
    Quelt::GameObject& go = MakeObject(true);
    TextMesh& text = AddTextMesh(go);
    text.SetCharacterSize(0.5f);
    text.SetOffsetZ(2.0f);
    text.SetText("ab\nabcd");
    for (int anchor = 0; anchor < 9; ++anchor)
        for (int alignment = 0; alignment < 3; ++alignment)
        {
            SCOPED_TRACE(testing::Message() << "anchor " << anchor << " alignment " << alignment);
            text.SetAnchor(anchor);
            text.SetAlignment(alignment);
            // An anchor is row * 3 + column: 5 is the right column (2) of the middle row (1).
            const float column = float(anchor % 3), row = float(anchor / 3);
            const AABB box = text.GetMesh()->GetLocalAABB();
            // The layout box is 20 wide, so its centre is 10 right of a left anchor, on a middle
            // one and 10 left of a right one, all scaled by the character size 0.5. In y a top
            // anchor (row 0) hangs the text below the origin, with its centre at -6, and row 2
            // puts it at +6.
            EXPECT_FLOAT_EQ(box.m_Center.x, 0.5f * (10.0f - 10.0f * column));
            EXPECT_FLOAT_EQ(box.m_Center.y, 0.5f * (-12.0f + 12.0f * row));
            EXPECT_FLOAT_EQ(box.m_Center.z, 2.0f);
            EXPECT_FLOAT_EQ(box.m_Extent.x, 5.0f);
            EXPECT_FLOAT_EQ(box.m_Extent.y, 6.0f);
            // The glyphs themselves: the long line spans the width, the
            // short one sits by the alignment.
            Vector3f lo, hi;
            VertexRange(*text.GetMesh(), lo, hi);
            EXPECT_FLOAT_EQ(lo.x, 0.5f * -10.0f * column);
            EXPECT_FLOAT_EQ(hi.x, 0.5f * (20.0f - 10.0f * column));
            EXPECT_FLOAT_EQ(hi.y, 0.5f * 12.0f * row);
            std::vector<Vector3f> v(text.GetMesh()->GetVertexCount());
            text.GetMesh()->ExtractVertexArray(v.data());
            // "a" of the first line, top-left corner.
            EXPECT_FLOAT_EQ(v[0].x, 0.5f * (-10.0f * column + 5.0f * float(alignment)));
        }
}

TEST_F(TextMeshTest, TheRendererGetsTheMeshAndTheFontsMaterialAndSetters)
{
    Quelt::GameObject& go = MakeObject(true);
    MeshRenderer* renderer = go.QueryComponent<MeshRenderer>();
    // Gives the renderer the slot 0 that is read back below.
    renderer->SetMaterialCount(1);
    TextMesh& text = AddTextMesh(go);
    // What adding a component tells it, now that it has a font.
    text.SetupMeshRenderer();
    EXPECT_EQ(renderer->GetSharedMesh().GetInstanceID(), text.GetMesh()->GetInstanceID());
    EXPECT_EQ(renderer->GetMaterial(0).GetInstanceID(), m_Material->GetInstanceID());

    text.SetText("hello");
    const int rebuilds = text.GetRebuildCount();
    text.SetText("hello");
    // White is the colour the component already has, so neither setter changes anything and no
    // rebuild is counted. The smallest step in one channel, below, counts as a change.
    text.SetColor(ColorRGBA32(255, 255, 255, 255));
    EXPECT_EQ(text.GetRebuildCount(), rebuilds);
    text.SetColor(ColorRGBA32(255, 255, 254, 255));
    EXPECT_EQ(text.GetRebuildCount(), rebuilds + 1);
    // Five characters and the one extra quad: 6 * 4 = 24.
    EXPECT_EQ(text.GetMesh()->GetVertexCount(), 24u);
    // Anchors are 16 bits wide.
    text.SetAnchor(65536 + 4);
    EXPECT_EQ(text.GetAnchor(), 4);
}

// A TextMesh brings its renderer along; the renderer is connected as added.
TEST_F(TextMeshTest, TheRendererItBringsIsConnected)
{
    Quelt::GameObject& go = MakeObject(false);
    // The object was made without a renderer, so the one found below came with the component.
    // SetupMeshRenderer is not called here: the connection must come from adding.
    TextMesh& text = AddTextMesh(go);
    text.SetText("x");
    MeshRenderer* renderer = go.QueryComponent<MeshRenderer>();
    ASSERT_NE(renderer, nullptr);
    EXPECT_EQ(renderer->GetSharedMesh().GetInstanceID(), text.GetMesh()->GetInstanceID());
}

TEST_F(TextMeshTest, WithoutAnyFontNothingIsBuilt)
{
    // Forgets a default font that an earlier test may have looked up; otherwise the text could be
    // laid out with it.
    ResetDefaultTextFontForTests();
    Quelt::GameObject& go = MakeObject(true);
    QueltStr error;
    // Added directly and not through AddTextMesh, which would give it the test font.
    TextMesh* text = static_cast<TextMesh*>(AddComponentByName(go, "TextMesh", &error));
    ASSERT_NE(text, nullptr) << error.c_str();
    text->SetText("no font");
    EXPECT_EQ(text->GetRebuildCount(), 0);
    // The mesh object exists even though nothing was built; it is just empty.
    EXPECT_EQ(text->GetMesh()->GetVertexCount(), 0u);
}
} // namespace
