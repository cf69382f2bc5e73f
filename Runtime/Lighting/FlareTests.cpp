/*
 * Checks flare drawing from the pure functions up to recorded draws. The first tests call the
 * rectangle, fade and quad functions directly with values worked out by hand. The FlareTest
 * fixture then builds a camera with a flare layer, a recording device and a fixed frame time of
 * 0.1, so that a source at the default fade speed gains exactly 0.3 per RenderFlares. Those tests
 * create components, render, and read back the manager's records, brightness values, work items
 * and draws. The manager is global, so the fixture clears it before and after each test.
 */
#include "Runtime/Lighting/Flare.h"
#include "Runtime/Lighting/FlareManager.h"

#include "Runtime/Core/Jobs/JobSystem.h"
#include "Runtime/Core/Math/SRGBCurves.h"
#include "Runtime/GfxDevice/DynamicGeometryBuffer.h"
#include "Runtime/GfxDevice/GraphicsCaps.h"
#include "Runtime/GfxDevice/MeshVertexFormat.h"
#include "Runtime/Objects/BoxRaycastForTests.h"
#include "Runtime/Objects/ComponentRequirement.h"
#include "Runtime/Objects/DestroyObject.h"
#include "Runtime/Objects/GameObject.h"
#include "Runtime/Objects/ManagerContext.h"
#include "Runtime/Objects/MessageHandler.h"
#include "Runtime/Objects/MessageIdentifier.h"
#include "Runtime/Objects/ObjectBytesForTests.h"
#include "Runtime/Objects/Transform/Transform.h"
#include "Runtime/Rendering/Camera.h"
#include "Runtime/Rendering/CameraForTests.h"
#include "Runtime/Rendering/RenderManager.h"
#include "Runtime/Shaders/Material.h"
#include "Runtime/Shaders/ScriptMapper.h"
#include "Runtime/Shaders/ShaderAssetsForTests.h"
#include "Runtime/Textures/Texture2D.h"
#include "Tests/Support/GfxDevice/DrawStateRecordingDevice.h"
#include "Tests/Support/LogCapture.h"

#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <vector>

TEST(FlareLayouts, ImagesMapToTheRectanglesOfTheTable)
{
    // Half a texel of a 256 texel texture.
    const Vector2f h(1.0f / 512, 1.0f / 512);
    struct Case
    {
        int layout;
        uint32_t image;
        float u0, v0, u1, v1; // before the inset
        // False for images 0 to 2 of layout 1, whose lower corner stays on the edge.
        bool insetMin;
    } cases[] = {
        {0, 0, 0, 0, 1, 0.5f, true},
        {0, 1, 0, 0.5f, 0.5f, 0.75f, true},
        {0, 2, 0.5f, 0.5f, 1, 0.75f, true},
        {0, 4, 0.5f, 0.75f, 1, 1, true},
        {1, 0, 0, 0, 1, 0.5f, false},
        {1, 1, 0, 0.5f, 0.5f, 0.75f, false},
        {1, 2, 0, 0.75f, 0.5f, 1, false},
        {1, 3, 0.5f, 0.5f, 0.75f, 0.625f, true},
        {1, 10, 0.75f, 0.875f, 1, 1, true},
        {2, 0, 0, 0, 1, 1, true},
        {2, 1, 0, 1, 1, 2, true},
        {3, 5, 0.5f, 1, 1, 1.5f, true},
        {4, 4, 1 / 3.0f, 1 / 3.0f, 2 / 3.0f, 2 / 3.0f, true},
        {5, 6, 0.5f, 0.25f, 0.75f, 0.5f, true},
    };
    // Some indices lie past the layout's last image: image 5 of the 2x2 grid is column 1, row 2,
    // so its v runs from 1 to 1.5. The call still succeeds, and the row simply continues beyond
    // the texture.
    for (const Case& c : cases)
    {
        Vector2f lo, hi;
        ASSERT_TRUE(GetFlareImageUVRect(c.layout, c.image, h, lo, hi));
        const float inset = c.insetMin ? h.x : 0.0f;
        EXPECT_FLOAT_EQ(lo.x, c.u0 + inset) << c.layout << "/" << c.image;
        EXPECT_FLOAT_EQ(lo.y, c.v0 + inset) << c.layout << "/" << c.image;
        EXPECT_FLOAT_EQ(hi.x, c.u1 - h.x) << c.layout << "/" << c.image;
        EXPECT_FLOAT_EQ(hi.y, c.v1 - h.y) << c.layout << "/" << c.image;
    }
    // Marker values: a refused layout must leave both corners as they were.
    Vector2f lo(7, 7), hi(7, 7);
    for (int bad : {-1, 6, 1000, -2147483647})
        EXPECT_FALSE(GetFlareImageUVRect(bad, 0, h, lo, hi)) << bad;
    EXPECT_EQ(lo.x, 7.0f);
}

// The cases cover both directions, both limits and a value already at its target. With speed 3 and
// 0.1 s the step is 0.3 up and 0.15 down, so 0.9 stops at 1 and 0.1 stops at 0.
TEST(FlareFading, InAtTheFadeSpeedOutAtHalfOfIt)
{
    struct Case
    {
        float value, target, speed, dt, expected;
    } cases[] = {
        {0, 1, 3, 0.1f, 0.3f},       {0.3f, 0, 3, 0.1f, 0.15f}, {0.9f, 1, 3, 0.1f, 1.0f}, {0.1f, 0, 3, 0.1f, 0.0f},
        {0.5f, 0.5f, 3, 0.1f, 0.5f}, {0, 1, 0.25f, 1, 0.25f},   {1, 0, 0.25f, 1, 0.875f},
    };
    for (const Case& c : cases)
        EXPECT_FLOAT_EQ(FadeFlareBrightness(c.value, c.target, c.speed, c.dt), c.expected) << c.value;
}

TEST(FlareElements, SitOnTheAxisThroughTheScreenCentreAndScaleWithDepth)
{
    FlareElementSlot slot;
    slot.element.m_Size = 10;
    slot.element.m_Color = ColorRGBAf(1, 1, 1, 1);
    slot.brightness = 1;
    slot.layout = kFlareLayoutSingle;
    // Off the centre in both axes, so that a mix-up of x and y would show.
    slot.viewPosition = Vector3f(4, 2, -10);
    struct Case
    {
        // The centre is (1 - position) x (4, 2): 0.5 gives (2, 1), and -1 lands beyond the source
        // at (8, 4).
        float position;
        float cx, cy;
    } cases[] = {{1, 0, 0}, {0.5f, 2, 1}, {0, 4, 2}, {-1, 8, 4}};
    for (const Case& c : cases)
    {
        slot.element.m_Position = c.position;
        FlareVertex v[4];
        BuildFlareElementVertices(slot, false, false, v);
        // Vertices 0 and 2 are opposite corners, so their mean is the quad's centre.
        const float cx = (v[0].position.x + v[2].position.x) / 2, cy = (v[0].position.y + v[2].position.y) / 2;
        EXPECT_FLOAT_EQ(cx, c.cx) << c.position;
        EXPECT_FLOAT_EQ(cy, c.cy) << c.position;
        // Half size = size x z x 0.01 = -1 at depth -10: the same on screen at any depth.
        EXPECT_FLOAT_EQ(v[2].position.x - v[0].position.x, -2.0f);
        EXPECT_EQ(v[0].position.z, -10.0f);
        // Exactly 1 and 0, because the slot's half texel is zero and the single layout covers the
        // whole texture.
        EXPECT_EQ(v[0].uv[0], 1.0f);
        EXPECT_EQ(v[1].uv[0], 0.0f);
    }
    // Zoom scales with the brightness, without it only the colour dims.
    slot.element.m_Position = 0;
    slot.brightness = 0.1f;
    FlareVertex dim[4];
    slot.element.m_Zoom = false;
    BuildFlareElementVertices(slot, false, false, dim);
    EXPECT_FLOAT_EQ(dim[2].position.x - dim[0].position.x, -2.0f);
    // The white element leaves just the brightness on the gamma curve, rounded to the nearest of
    // 255 steps.
    EXPECT_EQ(dim[0].color.r, int(LinearToGammaValue(0.1f) * 255 + 0.5f));
    slot.element.m_Zoom = true;
    BuildFlareElementVertices(slot, false, true, dim);
    // Half the side is now 10 x -10 x 0.1 x 0.01 = -0.1. The element is white, so swapping red and
    // blue has no effect here.
    EXPECT_NEAR(dim[2].position.x - dim[0].position.x, -0.2f, 1e-6f);
    // Rotated: the corners lie on the axis, 1.4 times out.
    slot.element.m_Rotate = true;
    slot.element.m_Zoom = false;
    // Length 5, so the axis is exactly (0.6, 0.8), and position 0 puts the quad's centre at (3,
    // 4).
    slot.viewPosition = Vector3f(3, 4, -10);
    BuildFlareElementVertices(slot, false, false, dim);
    // s = -1, so A = 0.6 x 1.4 x -1 and B = 0.8 x 1.4 x -1.
    EXPECT_NEAR(dim[0].position.x, 3 + 0.84f, 1e-5f);
    // Vertex 0 is the centre minus (a, bo), and as both are negative it lies further out along the
    // axis.
    EXPECT_NEAR(dim[0].position.y, 4 + 1.12f, 1e-5f);
    // Vertex 1 is the centre plus bo in x and minus a in y, a quarter turn from vertex 0.
    EXPECT_NEAR(dim[1].position.x, 3 - 1.12f, 1e-5f);
    EXPECT_NEAR(dim[1].position.y, 4 + 0.84f, 1e-5f);
}

namespace
{
// Gives the recording device a real dynamic geometry buffer, so the flare jobs run and their chunk
// can be drawn, and notes how the work was divided.
class FlareDrawingDevice : public DrawStateRecordingDevice
{
public:
    FlareDrawingDevice()
    {
        SetDynamicGeometryBufferFactory(
            [](GfxDevice& device) -> DynamicGeometryBuffer*
            { return QUELT_NEW(ChunkedDynamicGeometryBuffer, kMemGfxDevice)(device, 1, 0, 0); });
    }
    // The vertices of each job of each schedule.
    void ScheduleDynamicGeometryJobs(GeometryJobFunc func, const GeometryJobInstruction* instructions, int count,
                                     uint32_t fence, DynamicGeometryChunkHandle* chunk,
                                     GfxPrimitiveType topology) override
    {
        std::vector<size_t> sizes;
        // Turns the byte size back into a vertex count, four per element.
        for (int i = 0; i < count; ++i)
            sizes.push_back(instructions[i].vertexSize / instructions[i].vertexStride);
        schedules.push_back(sizes);
        // Passed on after noting it: the base class does the actual scheduling, without which
        // RenderFlares would take its path for unscheduled jobs.
        DrawStateRecordingDevice::ScheduleDynamicGeometryJobs(func, instructions, count, fence, chunk, topology);
    }
    // One inner list per schedule call, with one vertex count per work item.
    std::vector<std::vector<size_t>> schedules;
};

// Times the default fade speed of 3 this is 0.3 up and 0.15 down per rendered frame.
float gDeltaTime = 0.1f;
float TestDeltaTime()
{
    return gDeltaTime;
}

// Sets up what RenderFlares needs: the shader, a current camera with a flare layer, and a device.
// It also keeps the IDs of the game objects it made for TearDown.
class FlareTest : public ShaderAssetTest
{
protected:
    void SetUp() override
    {
        ShaderAssetTest::SetUp();
        Quelt::InitializeMessageIdentifiers();
        // Placed between the message identifiers and the handlers: the class is set up when
        // identifiers exist and before the handlers are initialised.
        LensFlare::InitializeClass();
        Quelt::InitializeMessageHandlers();
        GetFlareManager().Clear();
        SetFlareDeltaTimeFunc(&TestDeltaTime);
        m_Device = std::make_unique<FlareDrawingDevice>();
        m_Scope = std::make_unique<ScopedMainGfxDevice>(*m_Device);
        // Declarations cached for an earlier test's device must not be used with this one.
        GetMeshVertexFormatManager().ForgetVertexDeclarations();
        m_Mapper = Make<ScriptMapper>();
        m_PreviousMapper = GetManagerPtrFromContext(ManagerContext::kScriptMapper);
        SetManagerInContext(ManagerContext::kScriptMapper, m_Mapper);
        // The name has to match the one EnsureFlareMaterial looks up, or there is no material and
        // nothing is drawn.
        m_Mapper->AddShader(*MakeShader("Shader \"Hidden/Internal-Flare\" { SubShader { Pass { " +
                                        ShaderProgramsForTests() + " } } }"));
        // The flare layer registers the camera with the manager, which gives it the brightness
        // array the tests read.
        Quelt::GameObject& go = CreateGameObjectWithComponents("Camera", "Transform", "Camera", "FlareLayer", nullptr);
        m_GameObjects.push_back(go.GetInstanceID());
        m_Camera = go.QueryComponent<Camera>();
        // Puts the sources at depth 10 inside the range and the one at 150 beyond it.
        m_Camera->SetFar(100);
        GetRenderManager().SetCurrentCamera(m_Camera);
        m_PreviousRaycast = GetRaycastInterface();
        SetRenderScreen(&m_Screen);
    }
    void TearDown() override
    {
        // Comes first, because a test may have installed a raycast object that lived on its own
        // stack.
        SetRaycastInterface(m_PreviousRaycast);
        SetRenderScreen(nullptr);
        GetRenderManager().SetCurrentCamera(nullptr);
        // Looked up by ID, since a test may have destroyed some of them already. This runs while
        // the message handlers are still in place.
        for (int id : m_GameObjects)
            if (Object* go = Object::IDToPointer(id))
                DestroyObjectHighLevel(go);
        Quelt::CleanupMessageHandlers();
        SetManagerInContext(ManagerContext::kScriptMapper, m_PreviousMapper);
        ShaderAssetTest::TearDown();
        GetMeshVertexFormatManager().ForgetVertexDeclarations();
        // The scope refers to the device, so it has to go first.
        m_Scope.reset();
        m_Device.reset();
        GetFlareManager().Clear();
        SetFlareDeltaTimeFunc(nullptr);
    }
    Texture2D* MakeTexture(int size)
    {
        Texture2D* texture = Make<Texture2D>();
        EXPECT_TRUE(texture->InitTexture(size, size, kTexFormatRGBA32, 0, 1, -1));
        return texture;
    }
    // Makes a flare of equal elements in the single image layout. Fog is off so that it cannot
    // change the brightness.
    Flare* MakeFlare(Texture2D* texture, int elements)
    {
        Flare* flare = Make<Flare>();
        flare->Reset();
        // A copy and not a reference, because resizing the list may move its storage.
        const FlareElement first = flare->GetElements()[0];
        flare->GetElements().resize_initialized(size_t(elements), first);
        flare->SetTextureInstanceID(texture != nullptr ? texture->GetInstanceID() : 0);
        flare->SetTextureLayout(kFlareLayoutSingle);
        flare->SetUseFog(false);
        return flare;
    }
    // The component is enabled from the start, so it takes the first free slot at once, and the
    // order of these calls decides the handles.
    LensFlare& MakeLensFlare(Flare* flare, const Vector3f& position)
    {
        Quelt::GameObject& go = CreateGameObjectWithComponents("Flare", "Transform", "LensFlare", nullptr);
        m_GameObjects.push_back(go.GetInstanceID());
        go.QueryComponent<Transform>()->SetPosition(position);
        LensFlare& lens = *go.QueryComponent<LensFlare>();
        lens.SetFlare(flare);
        return lens;
    }
    // The component must be enabled: a handle of -1 would index far outside the array.
    float Brightness(const LensFlare& lens)
    {
        return (*GetFlareManager().GetCameraBrightness(m_Camera->GetInstanceID()))[size_t(lens.GetHandle())];
    }

    ScreenForTests m_Screen;
    std::unique_ptr<FlareDrawingDevice> m_Device;
    std::unique_ptr<ScopedMainGfxDevice> m_Scope;
    ScriptMapper* m_Mapper = nullptr;
    Object* m_PreviousMapper = nullptr;
    IRaycast* m_PreviousRaycast = nullptr;
    std::vector<int> m_GameObjects;
    Camera* m_Camera = nullptr;
};
} // namespace

TEST_F(FlareTest, SlotsAreReusedAndStartDarkForEveryCamera)
{
    Texture2D* texture = MakeTexture(8);
    Flare* flare = MakeFlare(texture, 1);
    LensFlare& first = MakeLensFlare(flare, Vector3f(0, 0, 10));
    LensFlare& second = MakeLensFlare(flare, Vector3f(1, 0, 10));
    EXPECT_EQ(first.GetHandle(), 0);
    EXPECT_EQ(second.GetHandle(), 1);
    // Lights the first source, so that its slot holds a value above 0 that the next user must not
    // inherit.
    GetFlareManager().RenderFlares();
    const Vector3f p = m_Camera->WorldToViewportPoint(Vector3f(0, 0, 10));
    EXPECT_GT(Brightness(first), 0.0f) << p.x << " " << p.y << " " << p.z;
    first.SetEnabled(false);
    EXPECT_EQ(first.GetHandle(), -1);
    // Takes slot 0, freed by the first component, and must start dark there.
    LensFlare& third = MakeLensFlare(flare, Vector3f(2, 0, 10));
    EXPECT_EQ(third.GetHandle(), 0);
    EXPECT_EQ(Brightness(third), 0.0f);
    // A layer added later has one value per slot, free ones too.
    first.SetEnabled(true);
    third.SetEnabled(false);
    GetFlareManager().AddCamera(12345);
    // Three slots by now: the first component came back while 0 and 1 were taken and got slot 2,
    // and slot 0 is free again.
    EXPECT_EQ(GetFlareManager().GetCameraBrightness(12345)->size(), 3u);
    GetFlareManager().RemoveCamera(12345);
    // Removing a camera that is no longer known must do nothing.
    GetFlareManager().RemoveCamera(12345);
    // A disabled component's colour is written when it is enabled again.
    third.SetColor(ColorRGBAf(0.25f, 0, 0, 1));
    // The colour was set without a slot, so nothing may have been written to the free one.
    EXPECT_EQ(GetFlareManager().Find(0), nullptr);
    third.SetEnabled(true);
    EXPECT_FLOAT_EQ(GetFlareManager().Find(third.GetHandle())->color.r, 0.25f);
}

TEST_F(FlareTest, ADirectionalFlareRecordsItsForwardAxisNotItsPosition)
{
    LensFlare& lens = MakeLensFlare(MakeFlare(MakeTexture(8), 1), Vector3f(5, 6, 7));
    lens.SetDirectional(true);
    const FlareRecord* record = GetFlareManager().Find(lens.GetHandle());
    // Without rotation the forward axis is +z, whatever the position.
    EXPECT_EQ(record->position, Vector3f(0, 0, 1));
    lens.QueryComponent<Transform>()->SetPosition(Vector3f(-5, 0, 0));
    // The record is fetched anew after each change and not kept as a pointer.
    EXPECT_EQ(GetFlareManager().Find(lens.GetHandle())->position, Vector3f(0, 0, 1));
    // A quarter turn about y, which takes the forward axis from +z to +x.
    lens.QueryComponent<Transform>()->SetRotation(Quaternionf(0, 0.70710677f, 0, 0.70710677f));
    EXPECT_NEAR(GetFlareManager().Find(lens.GetHandle())->position.x, 1.0f, 1e-5f);
}

TEST_F(FlareTest, VisibleSourcesFadeInAndHiddenOnesOutAtHalfTheSpeed)
{
    LensFlare& seen = MakeLensFlare(MakeFlare(MakeTexture(8), 1), Vector3f(0, 0, 10));
    // At depth 10 this is far off to the side of the view.
    LensFlare& aside = MakeLensFlare(MakeFlare(MakeTexture(8), 1), Vector3f(50, 0, 10));
    LensFlare& far = MakeLensFlare(MakeFlare(MakeTexture(8), 1), Vector3f(0, 0, 150));
    GetFlareManager().RenderFlares();
    EXPECT_FLOAT_EQ(Brightness(seen), 0.3f);
    EXPECT_FLOAT_EQ(Brightness(aside), 0.0f);
    EXPECT_FLOAT_EQ(Brightness(far), 0.0f) << "beyond the far plane";
    seen.QueryComponent<Transform>()->SetPosition(Vector3f(0, 30, 10));
    GetFlareManager().RenderFlares();
    // Moved out of view, it loses half of what one frame in view gained.
    EXPECT_FLOAT_EQ(Brightness(seen), 0.15f);
    // A directional flare ignores the far plane.
    far.SetDirectional(true);
    GetFlareManager().RenderFlares();
    // Same position as before, but now without a distance to compare with the far plane.
    EXPECT_FLOAT_EQ(Brightness(far), 0.3f);
}

TEST_F(FlareTest, OcclusionRaysAreCastByTheMainThreadAloneAndHideTheSourcesBehindBoxes)
{
    BoxRaycastForTests raycast;
    // Centred halfway to (5, 0, 10) and reaching from x 1.5 to 3.5, so it blocks the rays to the
    // odd sources and leaves those to (0, 0, 10) free.
    raycast.AddBox(AABB(Vector3f(2.5f, 0, 5), Vector3f(1, 1, 1)));
    SetRaycastInterface(&raycast);
    Texture2D* texture = MakeTexture(8);
    Flare* flare = MakeFlare(texture, 1);
    std::vector<LensFlare*> flares;
    // More than two visibility batches, so that several jobs are running at once.
    for (int i = 0; i < 25; ++i)
        flares.push_back(&MakeLensFlare(flare, Vector3f(float(i % 2) * 5, 0, 10)));
    // One ray per source in view; behind the box are the odd ones.
    CreateJobQueueWithWorkers(4);
    GetFlareManager().RenderFlares();
    GetFlareManager().RenderFlares();
    DestroyJobQueue();
    // Two frames of 25 sources. The hidden ones are on screen as well, so they cost a ray each.
    EXPECT_EQ(raycast.CallCount(), 50);
    // Holds despite the four workers, because the rays are cast before the jobs are scheduled.
    EXPECT_EQ(raycast.CallingThreadCount(), 1u);
    // Two frames of 0.3 for the free sources; the hidden ones do not leave 0.
    for (int i = 0; i < 25; ++i)
        EXPECT_FLOAT_EQ(Brightness(*flares[size_t(i)]), i % 2 == 0 ? 0.6f : 0.0f) << i;
    // Ignored layers let the ray through.
    flares[1]->SetIgnoreLayers(1);
    GetFlareManager().RenderFlares();
    // The ray now passes through the box, so the source starts its fade with one step from 0.
    EXPECT_FLOAT_EQ(Brightness(*flares[1]), 0.3f);
}

TEST_F(FlareTest, WorkItemsHoldSixtyFourElementsAndDrawsFollowRunsOfTextures)
{
    Texture2D* a = MakeTexture(8);
    Texture2D* b = MakeTexture(16);
    // Two flares of 40 do not fit one item of 64, but sharing a texture they make one draw of 320
    // vertices. Textures a, b, a make three draws, as only neighbours are joined. A flare of 100
    // is cut to 64 elements, or 256 vertices, and one without elements schedules nothing.
    struct Case
    {
        std::vector<int> elements;
        std::vector<int> textures; // 0 a, 1 b
        int jobs;
        std::vector<int> draws;
        // The vertices of each job the device is handed, in one schedule.
        std::vector<std::vector<size_t>> schedules;
    } cases[] = {
        {{40, 40}, {0, 0}, 2, {320}, {{160, 160}}},
        {{20, 20, 20}, {0, 0, 1}, 1, {160, 80}, {{240}}},
        {{3, 4, 5}, {0, 1, 0}, 1, {12, 16, 20}, {{48}}},
        {{0}, {0}, 0, {}, {}},
        {{100}, {1}, 1, {256}, {{256}}},
    };
    for (const Case& c : cases)
    {
        GetFlareManager().Clear();
        // Clear dropped the array that the flare layer had registered, and without one
        // RenderFlares would return early.
        GetFlareManager().AddCamera(m_Camera->GetInstanceID());
        std::vector<int> made;
        for (size_t i = 0; i < c.elements.size(); ++i)
        {
            LensFlare& lens = MakeLensFlare(MakeFlare(c.textures[i] == 0 ? a : b, c.elements[i]), Vector3f(0, 0, 10));
            made.push_back(lens.GetGameObject().GetInstanceID());
        }
        // Forgets the draws of the case before, since they are counted below.
        m_Device->ClearCalls();
        m_Device->schedules.clear();
        GetFlareManager().RenderFlares();
        EXPECT_EQ(GetFlareManager().GetLastGeometryJobCount(), c.jobs) << c.elements.size();
        EXPECT_EQ(m_Device->schedules, c.schedules) << c.elements.size();
        std::vector<int> expected;
        for (int d : c.draws)
            expected.push_back(d);
        EXPECT_EQ(GetFlareManager().GetLastDrawVertexCounts(), expected) << c.elements.size();
        EXPECT_EQ(m_Device->GetDraws().size(), c.draws.size());
        // Leaves no component from this case behind to hold a handle into the cleared manager.
        for (int id : made)
            DestroyObjectHighLevel(Object::IDToPointer(id));
    }
}

TEST_F(FlareTest, AStoredLayoutOutOfRangeIsReportedAndNotDrawn)
{
    Flare* flare = MakeFlare(MakeTexture(8), 2);
    // The setter takes the value as it is, just as a stored one would arrive.
    flare->SetTextureLayout(9);
    {
        LogCapture log;
        flare->AwakeFromLoad(kAwakeDefault);
        EXPECT_TRUE(log.Contains("Flare texture layout 9 is out of range"));
    }
    MakeLensFlare(flare, Vector3f(0, 0, 10));
    GetFlareManager().RenderFlares();
    // The source is in view and lit, so the layout is what stops the drawing.
    EXPECT_TRUE(m_Device->GetDraws().empty());
    // The flare is passed over before its elements are copied, so there is no work item either.
    EXPECT_EQ(GetFlareManager().GetLastGeometryJobCount(), 0);

    // The stored form round-trips; a truncated one ends the read.
    flare->SetTextureLayout(3);
    // A new object, so that what it holds afterwards can only come from the bytes.
    Flare* copy = Make<Flare>();
    std::vector<uint8_t> bytes = WriteObjectBytes(*flare);
    ReadObjectBytes(bytes, *copy);
    EXPECT_EQ(copy->GetElements().size(), 2u);
    EXPECT_EQ(copy->GetTextureLayout(), 3);
    // Checks the second element, which proves that the list is read past its first entry.
    EXPECT_FLOAT_EQ(copy->GetElements()[1].m_Size, 0.5f);
    // Cuts into the end of the data, so the read runs out before the last fields.
    bytes.resize(bytes.size() - 20);
    Flare* cut = Make<Flare>();
    EXPECT_TRUE(ReadObjectBytesMayEnd(bytes, *cut));
}
