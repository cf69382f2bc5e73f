/*
 * Checks GUI texture geometry, texture scaling, element placement and the registry's queue without
 * looking at drawn pixels. The geometry tests call BuildGUITextureGeometry directly on local
 * arrays, and the property test reads the scale back from a ShaderPropertySheet. The fixture tests
 * build real game objects with a GUITexture and go through the process-wide registry, which is
 * therefore cleared around each of them.
 */
#include "Runtime/Lighting/GUIElements/DrawGUITexture.h"
#include "Runtime/Lighting/GUIElements/GUILayer.h"
#include "Runtime/Lighting/GUIElements/GUITexture.h"

#include "Runtime/Objects/ComponentRequirement.h"
#include "Runtime/Objects/DestroyObject.h"
#include "Runtime/Objects/GameObject.h"
#include "Runtime/Objects/ObjectModelTestSetUp.h"
#include "Runtime/Objects/Transform/Transform.h"
#include "Runtime/Shaders/ShaderPropertySheet.h"
#include "Runtime/Shaders/TextureForTests.h"
#include "Tests/Support/LogCapture.h"

#include <gtest/gtest.h>

#include <vector>

namespace
{
// The arrays have the largest size the builder writes, so a quad and a grid both fit.
struct GUIGeometryOut
{
    GUITextureVertex vertices[16];
    uint16_t indices[54];
    int vertexCount = 0;
    int indexCount = 0;
};

GUIGeometryOut BuildGUIGeometry(const GUITextureGeometry& g)
{
    GUIGeometryOut out;
    BuildGUITextureGeometry(g, out.vertices, out.indices, out.vertexCount, out.indexCount);
    return out;
}

// Lets a test choose the two answers that decide whether, and with which mip shift,
// SetGUITextureProperties computes a scale.
class MippedTexture : public TestTexture
{
public:
    MippedTexture(int width, int height, bool mips, bool npot)
        : TestTexture(kTexDim2D, width, height, 5), m_Mips(mips), m_NPOT(npot)
    {
    }
    bool HasMipMap() const override { return m_Mips; }
    bool IsNPOTAllowed() const override { return m_NPOT; }

private:
    bool m_Mips;
    bool m_NPOT;
};

class GUIElementsTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        EnsureObjectModelForTests();
        // The registry outlives a single test, so IDs left by earlier code would upset the counts
        // checked here.
        GetGUIElementRegistry().Clear();
    }
    void TearDown() override
    {
        for (Quelt::GameObject* go : m_Objects)
            DestroyObjectHighLevel(go);
        // Clearing comes after the objects are destroyed, so that whatever their destruction
        // queues is dropped as well.
        GetGUIElementRegistry().Clear();
    }
    // Position and scale are fractions of the camera's size, the inset is in pixels. The object is
    // remembered so that TearDown can destroy it.
    GUITexture& MakeElement(const Vector3f& position, const Vector3f& scale, const Rectf& inset)
    {
        Quelt::GameObject& go = CreateGameObjectWithComponents("Gui", "Transform", "GUITexture", nullptr);
        m_Objects.push_back(&go);
        Transform& t = go.GetComponent<Transform>();
        t.SetLocalPosition(position);
        t.SetLocalScale(scale);
        GUITexture& element = *go.QueryComponent<GUITexture>();
        element.SetPixelInset(inset);
        return element;
    }
    std::vector<Quelt::GameObject*> m_Objects;
};
} // namespace

TEST(DrawGUITextureGeometry, AQuadRoundsToWholePixelsWithTheBottomRowFirst)
{
    GUITextureGeometry g;
    g.screen = Rectf(10.4f, 20.6f, 100.0f, 50.0f);
    g.source = Rectf(0.25f, 0.5f, 0.5f, 0.25f);
    g.color = ColorRGBA32(1, 2, 3, 4);
    const GUIGeometryOut q = BuildGUIGeometry(g);
    ASSERT_EQ(q.vertexCount, 4);
    ASSERT_EQ(q.indexCount, 6);
    // The columns are x, y, u, v. The edges come from 10.4 to 10, 110.4 to 110, 20.6 to 21 and
    // 70.6 to 71; u runs from 0.25 to 0.25 + 0.5, and v from 0.5 to 0.5 + 0.25.
    const float expected[4][4] = {
        {10, 71, 0.25f, 0.5f}, {110, 71, 0.75f, 0.5f}, {10, 21, 0.25f, 0.75f}, {110, 21, 0.75f, 0.75f}};
    for (int k = 0; k < 4; ++k)
    {
        EXPECT_EQ(q.vertices[k].position.x, expected[k][0]) << k;
        EXPECT_EQ(q.vertices[k].position.y, expected[k][1]) << k;
        EXPECT_EQ(q.vertices[k].uv[0], expected[k][2]) << k;
        EXPECT_EQ(q.vertices[k].uv[1], expected[k][3]) << k;
        EXPECT_EQ(q.vertices[k].color, ColorRGBA32(1, 2, 3, 4));
    }
    EXPECT_EQ(std::vector<uint16_t>(q.indices, q.indices + 6), (std::vector<uint16_t>{0, 2, 1, 1, 2, 3}));
    // Halves round up, also below zero.
    EXPECT_EQ(RoundToPixel(-0.5f), 0.0f);
    // -0.6 + 0.5 is -0.1, whose floor is -1; truncation would give 0.
    EXPECT_EQ(RoundToPixel(-0.6f), -1.0f);
    EXPECT_EQ(RoundToPixel(2.5f), 3.0f);
}

// Equal borders on a square texture let one array serve as the expected u and v; the bottom border
// changes later to tell the bands apart.
TEST(DrawGUITextureGeometry, NineSlicesInsetTheBordersInPixelsAndTexels)
{
    GUITextureGeometry g;
    g.screen = Rectf(0, 0, 100, 40);
    g.textureWidth = g.textureHeight = 64;
    g.left = g.right = g.top = g.bottom = 8;
    const GUIGeometryOut grid = BuildGUIGeometry(g);
    ASSERT_EQ(grid.vertexCount, 16);
    ASSERT_EQ(grid.indexCount, 54);
    // 8 pixels from each side of 100 gives 8 and 92, and 8 of 64 texels gives 0.125 and 0.875.
    const float xs[4] = {0, 8, 92, 100}, us[4] = {0, 0.125f, 0.875f, 1};
    // With y down, row 0 sits at the high edge 40, and the borders bring the inner rows to 32 and
    // 8.
    const float ysDown[4] = {40, 32, 8, 0};
    for (int row = 0; row < 4; ++row)
        for (int column = 0; column < 4; ++column)
        {
            const GUITextureVertex& v = grid.vertices[4 * row + column];
            EXPECT_EQ(v.position.x, xs[column]);
            EXPECT_EQ(v.uv[0], us[column]);
            EXPECT_EQ(v.uv[1], us[row]);
            EXPECT_EQ(v.position.y, ysDown[row]) << row;
        }
    EXPECT_EQ(std::vector<uint16_t>(grid.indices, grid.indices + 6), (std::vector<uint16_t>{0, 4, 1, 1, 4, 5}));
    // Index 48 starts the ninth cell (8 * 6), whose first vertex is 10.
    EXPECT_EQ(std::vector<uint16_t>(grid.indices + 48, grid.indices + 54),
              (std::vector<uint16_t>{10, 14, 11, 11, 14, 15}));
    // GUI textures count rows up from r.y, the bottom band taking B.
    g.rows = kGUIRowsYUp;
    // A bottom border of 4 against a top border of 8 shows which one each band takes: the inner
    // rows are 0 + 4 and 40 - 8.
    g.bottom = 4;
    const GUIGeometryOut up = BuildGUIGeometry(g);
    EXPECT_EQ(up.vertices[0].position.y, 0.0f);
    EXPECT_EQ(up.vertices[4].position.y, 4.0f);
    EXPECT_EQ(up.vertices[8].position.y, 32.0f);
    EXPECT_EQ(up.vertices[12].position.y, 40.0f);
    // Zero borders still make the grid when asked.
    GUITextureGeometry plain;
    plain.alwaysGrid = true;
    EXPECT_EQ(BuildGUIGeometry(plain).vertexCount, 16);
}

TEST(DrawGUITextureProperties, SizesInsideALargerAllocationScaleTheTexture)
{
    // The limit is global to all textures, so the old value is kept and put back at the end.
    const int savedLimit = Texture::GetMasterTextureLimit();
    Texture::SetMasterTextureLimit(1, false);
    // With the limit at 1, a mipmapped 100 in 128 becomes 50 / 64, and without mips it stays 100 /
    // 128. A texture with NPOT allowed and one with power-of-two sides keep a scale of 1. In the
    // last row 3 in 4 becomes 1 / 2, while the height shifts to 0.
    const struct
    {
        int width, height, glWidth, glHeight;
        bool mips, npot;
        float sx, sy;
    } cases[] = {
        {100, 60, 128, 64, true, false, 50.0f / 64.0f, 30.0f / 32.0f},
        {100, 60, 128, 64, false, false, 100.0f / 128.0f, 60.0f / 64.0f},
        {100, 60, 128, 64, true, true, 1.0f, 1.0f},
        {64, 32, 64, 32, true, false, 1.0f, 1.0f},
        // Below one texel at the cut the component stays 1.
        {3, 1, 4, 1, true, false, 0.5f, 1.0f},
    };
    for (const auto& c : cases)
    {
        MippedTexture texture(c.width, c.height, c.mips, c.npot);
        texture.glWidth = c.glWidth;
        texture.glHeight = c.glHeight;
        ShaderPropertySheet sheet(kMemMaterial);
        SetGUITextureProperties(sheet, texture);
        // Scale and offset are stored together in one vector, the scale in x and y and the offset
        // in z and w.
        const int st = sheet.FindPropertyOffset(ShaderLang::FastPropertyName("_MainTex_ST"), kShaderPropVector);
        ASSERT_GE(st, 0);
        const Vector4f& value = sheet.GetValueAt<Vector4f>(st);
        EXPECT_FLOAT_EQ(value.x, c.sx) << c.width << " " << c.mips << c.npot;
        EXPECT_FLOAT_EQ(value.y, c.sy) << c.width << " " << c.mips << c.npot;
        EXPECT_EQ(value.z, 0.0f);
    }
    Texture::SetMasterTextureLimit(savedLimit, false);
}

TEST(DrawGUITextureCalls, ANullTextureIsAnError)
{
    LogCapture log;
    // The null check comes before any material is chosen, so this test needs neither a shader nor
    // a device.
    DrawGUITexture(Rectf(0, 0, 1, 1), nullptr, Rectf(0, 0, 1, 1), 0, 0, 0, 0, ColorRGBA32(), nullptr);
    EXPECT_TRUE(log.Contains("DrawGUITexture: texture is null"));
}

TEST_F(GUIElementsTest, AGUITextureCoversItsTransformAndInsetInCameraPixels)
{
    // With zero scale the transform is only an anchor and the inset supplies the whole size: 0.5 *
    // 640 - 32 = 288 and 0.5 * 480 - 32 = 208. The camera's origin of (100, 50) does not enter
    // into it.
    GUITexture& element = MakeElement(Vector3f(0.5f, 0.5f, 0), Vector3f(0, 0, 0), Rectf(-32, -32, 64, 64));
    const Rectf r = element.GetScreenRect(Rectf(100, 50, 640, 480));
    EXPECT_EQ(r.x, 288.0f);
    EXPECT_EQ(r.y, 208.0f);
    EXPECT_EQ(r.width, 64.0f);
    EXPECT_EQ(r.height, 64.0f);
    const Rectf camera(0, 0, 640, 480);
    // The rectangle ends at 288 + 64 = 352 and 208 + 64 = 272. Points just inside those edges hit,
    // and points exactly on them miss.
    const struct
    {
        float x, y;
        bool hit;
    } points[] = {{288, 208, true}, {351.9f, 271.9f, true}, {352, 240, false}, {300, 272, false}, {287.9f, 240, false}};
    for (const auto& p : points)
        EXPECT_EQ(element.HitTest(Vector2f(p.x, p.y), camera), p.hit) << p.x << " " << p.y;
}

TEST_F(GUIElementsTest, TheRegistryChangesOnlyWhenItsPendingListIsApplied)
{
    GUIElementRegistry& registry = GetGUIElementRegistry();
    GUITexture& a = MakeElement(Vector3f(0.5f, 0.5f, 0), Vector3f(1, 1, 1), Rectf());
    EXPECT_TRUE(registry.GetElements().empty()) << "queued, not applied";
    // Creating the enabled component has queued exactly one add.
    EXPECT_EQ(registry.GetPendingCount(), 1u);
    registry.ApplyPending();
    EXPECT_EQ(registry.GetElements().count(a.GetInstanceID()), 1u);
    // These two calls only queue a remove and an add, so the element stays in the set both before
    // and after the queue is applied.
    a.SetEnabled(false);
    a.SetEnabled(true);
    EXPECT_EQ(registry.GetElements().count(a.GetInstanceID()), 1u);
    registry.ApplyPending();
    EXPECT_EQ(registry.GetElements().count(a.GetInstanceID()), 1u) << "a remove and an add leave it in";
    a.SetEnabled(false);
    EXPECT_EQ(registry.GetElements().count(a.GetInstanceID()), 1u);
    registry.ApplyPending();
    EXPECT_TRUE(registry.GetElements().empty());
}

TEST_F(GUIElementsTest, StoredFieldsAndDefaults)
{
    GUITexture& element = MakeElement(Vector3f(0, 0, 0), Vector3f(1, 1, 1), Rectf());
    element.Reset();
    EXPECT_EQ(element.GetColor().r, 0.5f);
    EXPECT_EQ(element.GetColor().a, 0.5f);
    EXPECT_EQ(element.GetTexture(), nullptr);
    // The sheet is built from a texture, so without one BuildPropertySheet returns before creating
    // anything, and setting a colour does not change that.
    EXPECT_EQ(element.GetProperties(), nullptr) << "no texture, no sheet";
    element.SetColor(ColorRGBAf(1, 0, 0, 1));
    EXPECT_EQ(element.GetProperties(), nullptr);
}
