// The sprite renderer's draws on a recording device: one sprite through
// Render, many through RenderMultiple's batches and jobs, with flips,
// colours and the limits of a batch.
#include "Runtime/Meshes/SpriteRenderer.h"

#include "Runtime/Core/Jobs/JobSystem.h"
#include "Runtime/GfxDevice/ChannelAssigns.h"
#include "Runtime/GfxDevice/DynamicGeometryBuffer.h"
#include "Runtime/Objects/ActiveColorSpace.h"
#include "Runtime/Objects/ComponentRequirement.h"
#include "Runtime/Objects/DestroyObject.h"
#include "Runtime/Objects/GameObject.h"
#include "Runtime/Objects/MessageIdentifier.h"
#include "Runtime/Objects/ObjectBytesForTests.h"
#include "Runtime/Objects/ObjectModelTestSetUp.h"
#include "Runtime/Objects/ObjectTransfer.h"
#include "Runtime/Objects/ManagerContext.h"
#include "Runtime/Textures/TextureDeviceForTests.h"
#include "Tests/Support/LogCapture.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

namespace
{
// Records the size of every job a dynamic schedule gets.
class SpriteDevice : public RecordingGfxDevice
{
public:
    // The factory is set in the constructor, so it is in place before the fixture installs the
    // device and before a batch asks for dynamic geometry. The lambda captures nothing and gets
    // its device as an argument.
    SpriteDevice() : RecordingGfxDevice(kGfxRendererNull)
    {
        SetDynamicGeometryBufferFactory(
            [](GfxDevice& device) -> DynamicGeometryBuffer*
            { return QUELT_NEW(ChunkedDynamicGeometryBuffer, kMemGfxDevice)(device, 2, 0, 0); });
    }
    // The sizes are noted first, then the call goes on unchanged to the recording device, whose
    // draws the tests compare. Each call adds one entry to schedules, so the number of entries
    // counts the scheduled batches and the length of an entry counts the jobs of that batch.
    void ScheduleDynamicGeometryJobs(GeometryJobFunc func, const GeometryJobInstruction* instructions, int count,
                                     uint32_t fence, DynamicGeometryChunkHandle* chunk,
                                     GfxPrimitiveType topology) override
    {
        std::vector<size_t> sizes;
        // Sizes are kept in vertices, not bytes: a job of 64 quads at 24 bytes a vertex has 64 * 4
        // * 24 = 6144 bytes, and 6144 / 24 gives 256.
        for (int i = 0; i < count; ++i)
            sizes.push_back(instructions[i].vertexSize / instructions[i].vertexStride);
        schedules.push_back(sizes);
        RecordingGfxDevice::ScheduleDynamicGeometryJobs(func, instructions, count, fence, chunk, topology);
    }
    std::vector<std::vector<size_t>> schedules;
};

// Binding neither normal nor tangent is what gives the 24-byte vertex that DrawnVertex describes.
// Another channel here would change the stride, and Vertices would then cut the bytes at the wrong
// places.
ChannelAssigns SpriteChannels()
{
    ChannelAssigns channels;
    channels.Bind(kShaderChannelVertex, kVertexInputVertex);
    channels.Bind(kShaderChannelColor, kVertexInputColor);
    channels.Bind(kShaderChannelTexCoord0, kVertexInputTexCoord0);
    return channels;
}

// Position, colour, texture coordinate: 24 bytes a vertex.
struct DrawnVertex
{
    Vector3f position;
    ColorRGBA32 color;
    float u, v;
};
// Vertices copies raw bytes into this struct, so its size has to equal the drawn stride: 12 for
// the position, 4 for the colour and 8 for the texture coordinate.
static_assert(sizeof(DrawnVertex) == 24, "the sprite vertex without normal and tangent");

// Reads the draw's first vertex stream. The count is the stream's size in bytes divided by 24, so
// 96 bytes give the four vertices of a quad. The bytes are copied out, so the result stays valid
// when the device records more draws.
std::vector<DrawnVertex> Vertices(const RecordedGfxDraw& draw)
{
    std::vector<DrawnVertex> out(draw.vertices[0].size() / sizeof(DrawnVertex));
    std::memcpy(out.data(), draw.vertices[0].data(), out.size() * sizeof(DrawnVertex));
    return out;
}

// Kept in a global because ColorSpaceForTests is handed over as a plain function pointer and has
// no other way to learn the value.
int gColorSpace = kGammaColorSpace;
int ColorSpaceForTests(const Object&)
{
    return gColorSpace;
}
bool DeviceHasSRGB()
{
    return true;
}
// Gives UseColorSpace a non-null address to register as the player settings. ColorSpaceForTests
// ignores the object it is passed, so the content of these bytes does not matter to it.
alignas(16) unsigned char gSettingsStandIn[sizeof(void*) * 8];
void UseColorSpace(int colorSpace)
{
    gColorSpace = colorSpace;
    SetPlayerSettingsColorSpaceFunction(&ColorSpaceForTests);
    SetGraphicsCapsSRGBFunction(&DeviceHasSRGB);
    SetManagerInContext(ManagerContext::kPlayerSettings, reinterpret_cast<Object*>(gSettingsStandIn));
    // Called for its effect, not its result: the chosen space stays active after the functions and
    // the manager are taken away again below, and later Render calls use it. It therefore has to
    // run between setting and clearing them.
    GetActiveColorSpace();
    SetManagerInContext(ManagerContext::kPlayerSettings, nullptr);
    SetPlayerSettingsColorSpaceFunction(nullptr);
    SetGraphicsCapsSRGBFunction(nullptr);
}

// Every test draws on its own SpriteDevice, installed as the global device from SetUp to TearDown,
// so recorded draws and schedules start empty for each test.
class SpriteRendererTest : public ProducedObjectsTestBase
{
protected:
    void SetUp() override
    {
        ProducedObjectsTestBase::SetUp();
        Quelt::InitializeMessageIdentifiers();
        Renderer::InitializeClass();
        // The current device is asked for only if one exists; otherwise null is remembered, and
        // TearDown puts that back.
        m_Previous = IsGfxDeviceCreated() ? &GetGfxDevice() : nullptr;
        // The device is installed before the texture is made, so that InitTexture already works
        // with the recording device.
        SetGfxDevice(&m_Device);
        m_Texture = Make<Texture2D>();
        EXPECT_TRUE(m_Texture->InitTexture(64, 64, kTexFormatRGBA32, 0, 1, -1));
    }
    // The game objects go first, as they were created outside Make and only m_GameObjects knows
    // them. The previous device comes back last, so objects are destroyed while m_Device is still
    // the current one, and no global pointer to it outlives the fixture.
    void TearDown() override
    {
        for (Quelt::GameObject* go : m_GameObjects)
            DestroyObjectHighLevel(go);
        ProducedObjectsTestBase::TearDown();
        SetGfxDevice(m_Previous);
    }
    // 64 pixels at 100 pixels a unit are 0.64 units, and with the pivot in the middle the corners
    // lie at -0.32 and 0.32 on both axes. The positions expected in the tests come from these
    // numbers.
    Sprite* MakeQuad()
    {
        Sprite* sprite = Make<Sprite>();
        sprite->Initialize(m_Texture, Rectf(0, 0, 64, 64), Vector2f(0.5f, 0.5f), 100.0f, 0, 0, Vector4f(), false,
                           nullptr);
        sprite->AwakeFromLoad(kAwakeCreatedFromCode);
        return sprite;
    }
    // A sprite of vertexCount vertices and one triangle.
    Sprite* MakeLarge(int vertexCount)
    {
        Sprite* sprite = MakeQuad();
        // All vertices share one point inside the 64 by 64 rectangle, because OverrideGeometry
        // refuses points outside it. The triangle has no area; the tests look at vertex counts and
        // indices, not at the shape. vertexCount must be at least 3 for the indices to be valid.
        std::vector<Vector2f> vertices(size_t(vertexCount), Vector2f(1, 1));
        const uint16_t triangle[3] = {0, 1, 2};
        EXPECT_TRUE(sprite->OverrideGeometry(vertices.data(), vertexCount, triangle, 3));
        return sprite;
    }
    // With a null sprite the renderer is left as created, which gives the tests a renderer that
    // has nothing to draw. The returned reference is valid until TearDown destroys its game
    // object.
    SpriteRenderer& MakeRenderer(Sprite* sprite)
    {
        Quelt::GameObject& go = CreateGameObjectWithComponents("Sprite", "Transform", "SpriteRenderer", nullptr);
        m_GameObjects.push_back(&go);
        SpriteRenderer* renderer = go.QueryComponent<SpriteRenderer>();
        if (sprite != nullptr)
            renderer->SetSprite(PPtr<Sprite>(sprite->GetInstanceID()));
        return *renderer;
    }
    static RenderMultipleMeshEntry Entry(SpriteRenderer& renderer, const Matrix4x4f& matrix = Matrix4x4f::identity)
    {
        RenderMultipleMeshEntry entry;
        entry.renderer = &renderer;
        entry.worldMatrix = matrix;
        return entry;
    }
    // The call goes through the first entry's renderer but draws every entry, so entries must not
    // be empty. data only points into the vector, which the caller keeps alive during the call.
    void DrawAll(const std::vector<RenderMultipleMeshEntry>& entries)
    {
        RenderMultipleMeshData data;
        data.entries = entries.data();
        data.count = entries.size();
        static_cast<SpriteRenderer*>(entries[0].renderer)->RenderMultiple(data, SpriteChannels());
    }

    SpriteDevice m_Device;
    GfxDevice* m_Previous = nullptr;
    Texture2D* m_Texture = nullptr;
    std::vector<Quelt::GameObject*> m_GameObjects;
};
} // namespace

// The quad's first corner is at (-0.32, 0.32); the flip negates x and gives (0.32, 0.32). Half
// alpha is stored as 128, since 0.5 * 255 = 127.5 is rounded up. The indices keep their order,
// although mirroring turns the triangles' winding round.
TEST_F(SpriteRendererTest, OneSpriteIsDrawnTintedAndMirroredAboutItsPivot)
{
    SpriteRenderer& renderer = MakeRenderer(MakeQuad());
    renderer.SetColor(ColorRGBAf(1, 0, 0, 0.5f));
    renderer.SetFlipX(true);
    renderer.Render(0, SpriteChannels());
    ASSERT_EQ(m_Device.GetDraws().size(), 1u);
    const std::vector<DrawnVertex> v = Vertices(m_Device.GetDraws()[0]);
    ASSERT_EQ(v.size(), 4u);
    EXPECT_EQ(v[0].position, Vector3f(0.32f, 0.32f, 0));
    EXPECT_EQ(v[3].position, Vector3f(-0.32f, -0.32f, 0));
    EXPECT_EQ(v[0].u, 0.0f) << "texture coordinates are not mirrored";
    EXPECT_EQ(v[0].color.r, 255);
    EXPECT_EQ(v[0].color.g, 0);
    EXPECT_EQ(v[0].color.a, 128);
    EXPECT_EQ(m_Device.GetDraws()[0].indices[0], (std::vector<uint16_t>{0, 1, 2, 2, 1, 3}));
    // Mirroring leaves the bounds alone.
    const AABB box = renderer.GetLocalAABB();
    EXPECT_NEAR(box.GetExtent().x, 0.32f, 1e-6f);
    EXPECT_NEAR(box.GetCenter().x, 0.0f, 1e-6f);
}

TEST_F(SpriteRendererTest, NothingIsDrawnWithoutASpriteOrForASecondMaterial)
{
    SpriteRenderer& empty = MakeRenderer(nullptr);
    empty.Render(0, SpriteChannels());
    const AABB box = empty.GetLocalAABB();
    EXPECT_EQ(box.GetExtent(), Vector3f(0, 0, 0));
    SpriteRenderer& renderer = MakeRenderer(MakeQuad());
    // The capture starts after the empty renderer was drawn, so the message found here can only
    // come from material index 1. The check for no draws at the end covers both renderers.
    LogCapture log;
    renderer.Render(1, SpriteChannels());
    EXPECT_TRUE(log.Contains("Sprite has more than 1 material attached to its SpriteRenderer. Use Debug Inspector to "
                             "reset the SpriteRenderer's material list."));
    EXPECT_TRUE(m_Device.GetDraws().empty());
}

// The colour is set once, before either space is chosen, so the two results differ through the
// conversion made at drawing time. In linear space 0.214 * 255 is about 54.6, stored as 55. Gamma
// comes second, which also leaves the usual space active for later tests.
TEST_F(SpriteRendererTest, ColoursAreLinearInALinearColourSpace)
{
    SpriteRenderer& renderer = MakeRenderer(MakeQuad());
    renderer.SetColor(ColorRGBAf(0.5f, 0.5f, 0.5f, 0.5f));
    UseColorSpace(kLinearColorSpace);
    renderer.Render(0, SpriteChannels());
    UseColorSpace(kGammaColorSpace);
    renderer.Render(0, SpriteChannels());
    ASSERT_EQ(m_Device.GetDraws().size(), 2u);
    const DrawnVertex linear = Vertices(m_Device.GetDraws()[0])[0];
    const DrawnVertex gamma = Vertices(m_Device.GetDraws()[1])[0];
    EXPECT_EQ(gamma.color.r, 128);
    EXPECT_EQ(linear.color.r, 55) << "0.5 in gamma is about 0.214 linear";
    EXPECT_EQ(linear.color.a, 128) << "alpha stays";
}

// 300 quads split into four jobs of 64 sprites and one of the remaining 44, which gives 256
// vertices four times and then 44 * 4 = 176. The outcome must be the same with and without a job
// queue.
TEST_F(SpriteRendererTest, ThreeHundredQuadsAreOneDrawOfFiveJobs)
{
    for (bool withJobQueue : {false, true})
    {
        SCOPED_TRACE(withJobQueue ? "on the job system" : "at once");
        if (withJobQueue)
            CreateJobQueue();
        m_Device.schedules.clear();
        // Draws pile up on the device over both rounds, while schedules is cleared, so the new
        // draw is counted from here.
        const size_t drawsBefore = m_Device.GetDraws().size();
        Sprite* quad = MakeQuad();
        std::vector<RenderMultipleMeshEntry> entries;
        for (int i = 0; i < 300; ++i)
        {
            SpriteRenderer& renderer = MakeRenderer(quad);
            renderer.SetFlipY(i == 7);
            Matrix4x4f m = Matrix4x4f::identity;
            m.SetTranslate(Vector3f(float(i), 0, 0));
            entries.push_back(Entry(renderer, m));
        }
        DrawAll(entries);
        // The queue is destroyed ahead of the checks, because a failing ASSERT returns from the
        // test at once and would otherwise leave it running for the next one.
        if (withJobQueue)
            DestroyJobQueue();
        ASSERT_EQ(m_Device.schedules.size(), 1u);
        EXPECT_EQ(m_Device.schedules[0], (std::vector<size_t>{256, 256, 256, 256, 176}));
        ASSERT_EQ(m_Device.GetDraws().size(), drawsBefore + 1);
        const RecordedGfxDraw& draw = m_Device.GetDraws().back();
        const std::vector<DrawnVertex> v = Vertices(draw);
        ASSERT_EQ(v.size(), 1200u);
        ASSERT_EQ(draw.indices[0].size(), 1800u);
        for (int i = 0; i < 300; ++i)
        {
            // Only sprite 7 is flipped, which shows that flips belong to a renderer and not to the
            // batch: its first vertex is at (6.68, -0.32), its neighbours' have y at 0.32. Indices
            // are rebased by four a sprite, so sprite 2 has 8, 9, 10, 10, 9, 11.
            EXPECT_EQ(v[size_t(i * 4)].position, Vector3f(float(i) - 0.32f, i == 7 ? -0.32f : 0.32f, 0)) << i;
            for (int k = 0; k < 6; ++k)
                ASSERT_EQ(draw.indices[0][size_t(i * 6 + k)],
                          uint16_t(i * 4 + (std::vector<int>{0, 1, 2, 2, 1, 3})[size_t(k)]));
        }
        // Every reference the jobs took is given back.
        EXPECT_EQ(quad->GetRenderData().GetGeometry()->refCount.load(), 1);
    }
}

// Three sprites make 30,000 vertices and a fourth would make 40,000, more than one batch takes, so
// it opens a second. The 30,000 are one job, so jobs are not cut by vertex count. In the first
// batch the sprites' indices start at 0, 10000 and 20000.
TEST_F(SpriteRendererTest, LargeSpritesFitThreeToABatch)
{
    Sprite* large = MakeLarge(10000);
    std::vector<RenderMultipleMeshEntry> entries;
    for (int i = 0; i < 4; ++i)
        entries.push_back(Entry(MakeRenderer(large)));
    DrawAll(entries);
    ASSERT_EQ(m_Device.schedules.size(), 2u);
    EXPECT_EQ(m_Device.schedules[0], (std::vector<size_t>{30000}));
    EXPECT_EQ(m_Device.schedules[1], (std::vector<size_t>{10000}));
    ASSERT_EQ(m_Device.GetDraws().size(), 2u);
    EXPECT_EQ(m_Device.GetDraws()[0].indices[0],
              (std::vector<uint16_t>{0, 1, 2, 10000, 10001, 10002, 20000, 20001, 20002}));
}

// Draw order is kept: the two waiting quads (8 vertices) are drawn before the large sprite, and
// the last quad starts a new batch after it. Three draws but two schedules show that the large one
// does not go through the geometry jobs.
TEST_F(SpriteRendererTest, ASpriteNoBatchCanHoldIsDrawnAloneAndTheBatchesGoOn)
{
    Sprite* quad = MakeQuad();
    Sprite* huge = MakeLarge(40000);
    std::vector<RenderMultipleMeshEntry> entries = {Entry(MakeRenderer(quad)), Entry(MakeRenderer(quad)),
                                                    Entry(MakeRenderer(huge)), Entry(MakeRenderer(quad))};
    DrawAll(entries);
    ASSERT_EQ(m_Device.GetDraws().size(), 3u);
    EXPECT_EQ(Vertices(m_Device.GetDraws()[0]).size(), 8u);
    EXPECT_EQ(Vertices(m_Device.GetDraws()[1]).size(), 40000u);
    EXPECT_EQ(Vertices(m_Device.GetDraws()[2]).size(), 4u);
    EXPECT_EQ(m_Device.schedules.size(), 2u);
}

TEST_F(SpriteRendererTest, TheSpritesTextureGoesIntoTheRenderersProperties)
{
    SpriteRenderer& renderer = MakeRenderer(MakeQuad());
    const ShaderPropertySheet* sheet = renderer.GetCustomProperties();
    ASSERT_NE(sheet, nullptr);
    EXPECT_NE(sheet->GetHash(), 0u);
    // The number is copied before the sprite changes, so the comparison holds even if the sheet is
    // altered in place.
    const uint32_t hash = sheet->GetHash();
    renderer.SetSprite(PPtr<Sprite>());
    EXPECT_EQ(renderer.GetCustomProperties()->GetHash(), hash) << "a null sprite leaves the properties";
}

namespace
{
// The names and types of a node's children, in order.
std::vector<std::string> Children(TypeTreeIterator node)
{
    std::vector<std::string> out;
    for (TypeTreeIterator child = node.FirstChild(); !child.IsNull(); child = child.Next())
        out.push_back(std::string(child.Name()) + ":" + child.Type());
    return out;
}
} // namespace

TEST_F(SpriteRendererTest, TheStoredFormsNameTheirFieldsInTheirOrderAndReadBack)
{
    SpriteRenderer& renderer = MakeRenderer(MakeQuad());
    renderer.SetColor(ColorRGBAf(0.25f, 0.5f, 0.75f, 1));
    renderer.SetFlipY(true);
    TypeTree tree;
    BuildObjectTypeTree(renderer, tree, 0);
    std::vector<std::string> fields = Children(tree.Root());
    // The fields the renderer inherits come first, so only the last four are compared. This check
    // must stop the test on a shorter list, or the iterator arithmetic below would leave the
    // vector.
    ASSERT_GE(fields.size(), 4u);
    EXPECT_EQ(std::vector<std::string>(fields.end() - 4, fields.end()),
              (std::vector<std::string>{"m_Sprite:PPtr<Sprite>", "m_Color:ColorRGBA", "m_FlipX:bool", "m_FlipY:bool"}));

    // The copy starts without a sprite and with one flip differing from the other in the source,
    // so a lost reference or two exchanged flags would show.
    SpriteRenderer& copy = MakeRenderer(nullptr);
    ReadObjectBytes(WriteObjectBytes(renderer), copy);
    EXPECT_EQ(copy.GetSprite(), renderer.GetSprite());
    EXPECT_EQ(copy.GetColor().b, 0.75f);
    EXPECT_FALSE(copy.GetFlipX());
    EXPECT_TRUE(copy.GetFlipY());

    TypeTree spriteTree;
    BuildObjectTypeTree(*MakeQuad(), spriteTree, 0);
    EXPECT_EQ(Children(spriteTree.Root()),
              (std::vector<std::string>{"m_Name:string", "m_Rect:Rectf", "m_Offset:Vector2f", "m_Border:Vector4f",
                                        "m_PixelsToUnits:float", "m_Extrude:unsigned int", "m_IsPolygon:bool",
                                        "m_RD:SpriteRenderData"}));
    // Walks the siblings to the nested render data by name. The null check afterwards has to be an
    // ASSERT, since Children goes on to use the node.
    TypeTreeIterator renderData = spriteTree.Root().FirstChild();
    while (!renderData.IsNull() && std::string(renderData.Name()) != "m_RD")
        renderData = renderData.Next();
    ASSERT_FALSE(renderData.IsNull());
    EXPECT_EQ(Children(renderData),
              (std::vector<std::string>{"texture:PPtr<Texture2D>", "alphaTexture:PPtr<Texture2D>", "vertices:vector",
                                        "indices:vector", "textureRect:Rectf", "textureRectOffset:Vector2f",
                                        "settingsRaw:unsigned int", "uvTransform:Vector4f"}));
}
