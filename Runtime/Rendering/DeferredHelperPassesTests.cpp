/*
 * Checks the helpers behind deferred lighting: turning culling masks into stencil bits, a parallel
 * sort, drawing light volumes or screen rectangles, binding cookies and combining depth with
 * normals. The first tests work on plain data and compare results with hand-worked or std::sort
 * values. The others use LightGeometryTest, which installs its own mesh lookup and a render loop,
 * calls a helper and then reads back what a recording device captured. The lookup reads a
 * file-wide mesh array, so a test can remove or replace a mesh between two draws.
 */
#include "Runtime/Rendering/DeferredHelperPasses.h"

#include "Runtime/GfxDevice/ChannelAssigns.h"
#include "Runtime/GfxDevice/GraphicsCaps.h"
#include "Runtime/Lighting/LightCulling.h"
#include "Runtime/Lighting/LightingServices.h"
#include "Runtime/Lighting/SharedLightData.h"
#include "Runtime/Meshes/Mesh.h"
#include "Runtime/Objects/ClassIDType.h"
#include "Runtime/Objects/ManagerContext.h"
#include "Runtime/Rendering/CameraPassesForTests.h"
#include "Runtime/Rendering/RenderLoop.h"
#include "Runtime/Shaders/Material.h"
#include "Runtime/Shaders/ScriptMapper.h"
#include "Runtime/Shaders/ShaderLang/FastPropertyName.h"
#include "Runtime/Shaders/ShaderPassContext.h"
#include "Runtime/Textures/RenderTexture.h"
#include "Runtime/Textures/Texture2D.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <random>
#include <string>
#include <vector>

namespace
{
// One row of the map test: the input masks, then the expected excluded set, count and bit per
// layer.
struct StencilMapCase
{
    const char* what;
    std::vector<uint32_t> masks;
    uint32_t excluded;
    // Counts every excluded layer, including those past the fourth that receive no bit.
    int count;
    std::vector<std::pair<int, int>> layerBits; // layer, bit (-1 none)
};

// Builds a culling mask with every layer set except the listed ones, so AllBut({9, 2}) is
// 0xFFFFFDFB. Layers must lie in 0 to 31, since a larger shift of a 32-bit value is undefined.
uint32_t AllBut(std::initializer_list<int> layers)
{
    uint32_t mask = 0xFFFFFFFFu;
    for (int layer : layers)
        mask &= ~(1u << layer);
    return mask;
}
} // namespace

TEST(LightLayerStencilMap, ExcludedLayersTakeBitsThreeDownToZeroInLayerOrder)
{
    // In the five-layer row the layers sort to 2, 5, 9, 12, 20 whichever light left them out; the
    // first four get bits 3, 2, 1, 0 and layer 20 gets -1. A zero mask is skipped, not read as
    // leaving out all 32 layers, which is why the second row expects an empty set.
    const StencilMapCase cases[] = {
        {"no lights", {}, 0, 0, {{0, -1}, {31, -1}}},
        {"every mask 0", {0, 0}, 0, 0, {{0, -1}, {5, -1}}},
        {"every bit set", {0xFFFFFFFFu, 0xFFFFFFFFu}, 0, 0, {{0, -1}, {31, -1}}},
        {"five excluded over two lights",
         {AllBut({9, 2}), AllBut({20, 12, 5})},
         (1u << 2) | (1u << 5) | (1u << 9) | (1u << 12) | (1u << 20),
         5,
         {{2, 3}, {5, 2}, {9, 1}, {12, 0}, {20, -1}, {3, -1}}},
        {"a mask of 0 counts as no light's", {0, AllBut({31})}, 1u << 31, 1, {{31, 3}, {0, -1}}},
    };
    for (const StencilMapCase& c : cases)
    {
        LightLayerStencilMap map;
        // An empty vector may give a null data pointer, so the builder has to accept a count of
        // zero without reading.
        BuildLightLayerStencilMapFromMasks(c.masks.data(), c.masks.size(), map);
        EXPECT_EQ(map.excludedLayers, c.excluded) << c.what;
        EXPECT_EQ(map.excludedCount, c.count) << c.what;
        for (const auto& [layer, bit] : c.layerBits)
            EXPECT_EQ(map.layerBit[layer], bit) << c.what << " layer " << layer;
    }
}

TEST(LightLayerStencilMap, ALightsExcludedBitsAreThoseOfTheLayersItLeavesOut)
{
    // Layers 2, 5, 9 and 12 get bits 3, 2, 1 and 0 here, worth 8, 4, 2 and 1, and layer 20 gets
    // none. The expected sums below are built from these values.
    const uint32_t masks[] = {AllBut({9, 2}), AllBut({20, 12, 5})};
    LightLayerStencilMap map;
    BuildLightLayerStencilMapFromMasks(masks, 2, map);
    struct Case
    {
        uint32_t mask;
        uint32_t bits;
    } const cases[] = {
        {0xFFFFFFFFu, 0},        // every layer: nothing excluded, whatever the others leave out
        {AllBut({2, 9}), 8 | 2}, // layers 2 and 9 have bits 3 and 1
        {AllBut({20}), 0},       // the fifth layer has no bit
        {AllBut({12, 20}), 1},   // ... so only the fourth's shows
        {AllBut({7}), 0},        // a layer no light excludes in the map has none
        {0, 8 | 4 | 2 | 1},      // a light of no layer excludes all four
    };
    for (const Case& c : cases)
        EXPECT_EQ(GetExcludedLayerStencilBits(c.mask, map), c.bits) << std::hex << c.mask;
}

TEST(ParallelSortRenderObjects, SortsLikeTheStandardSortOnAnyWorkerCountWithTheFlagPassedThrough)
{
    struct Record
    {
        uint32_t key;
        float distance;
    };
    // Key ascending; with the flag, distance descending breaks ties, else
    // ascending: the comparison sees the flag.
    auto compare = [](const Record& a, const Record& b, bool frontToBack)
    {
        if (a.key != b.key)
            return a.key < b.key;
        return frontToBack ? a.distance > b.distance : a.distance < b.distance;
    };
    // A fixed seed gives the same records on each run, so a failure can be repeated.
    std::mt19937 random(7);
    for (size_t count : {size_t(0), size_t(1), size_t(31), size_t(4096), size_t(20000)})
        for (bool frontToBack : {false, true})
        {
            std::vector<Record> records(count);
            // Only 50 keys for up to 20000 records makes many ties, while each distance is unique.
            // The order is therefore total, and two sorts that need not be stable must still agree
            // on every record.
            for (size_t i = 0; i < count; ++i)
                records[i] = Record{uint32_t(random() % 50), float(i)};
            std::shuffle(records.begin(), records.end(), random);
            std::vector<Record> expected = records;
            std::sort(expected.begin(), expected.end(),
                      [&](const Record& a, const Record& b) { return compare(a, b, frontToBack); });
            JobGroupID fence;
            ParallelSortRenderObjects(records.data(), records.data() + count, count, frontToBack, fence, compare);
            // The sort may still be running on workers until this wait returns; reading the
            // records earlier would race with it.
            WaitForJobGroupAndClear(fence);
            for (size_t i = 0; i < count; ++i)
            {
                ASSERT_EQ(records[i].key, expected[i].key) << count << " at " << i;
                ASSERT_EQ(records[i].distance, expected[i].distance) << count << " at " << i;
            }
        }
}

namespace
{
// Meshes the lookup below hands out, indexed by LightVolumeMesh. They sit at file scope because
// the lookup is a plain function and cannot reach the fixture's members.
Mesh* gVolumeMeshes[kLightVolumeMeshCount] = {};

// Installed as the built-in resource lookup. A name and its mesh share an index, so the order of
// the names must follow LightVolumeMesh. Another class, an unknown name or an empty slot gives
// null.
Object* FindVolumeMesh(int classID, const char* name)
{
    if (classID != ClassID(Mesh))
        return nullptr;
    const char* const names[kLightVolumeMeshCount] = {"icosahedron.fbx", "icosphere.fbx", "pyramid.fbx"};
    for (int i = 0; i < kLightVolumeMeshCount; ++i)
        if (std::strcmp(name, names[i]) == 0)
            return gVolumeMeshes[i];
    return nullptr;
}

// Gives each test a camera, a render loop and volume meshes that can be told apart, and puts the
// global lighting services back afterwards.
class LightGeometryTest : public CameraPassTest
{
protected:
    void SetUp() override
    {
        CameraPassTest::SetUp();
        // Three meshes told apart by their vertex counts.
        gVolumeMeshes[kLightVolumeCoarseSphere] = Keep(MakeCubeMesh());
        gVolumeMeshes[kLightVolumeFineSphere] = Keep(MakeUVSphereMesh(8, 12));
        gVolumeMeshes[kLightVolumePyramid] = Keep(MakeQuadMesh());
        m_SavedServices = GetLightingServices();
        // Starts from the current services and replaces one callback, so the remaining ones keep
        // working and the saved copy can be restored whole.
        LightingServices services = m_SavedServices;
        services.findBuiltinResource = &FindVolumeMesh;
        SetLightingServices(services);
        m_Camera->SetFar(100.0f);
        GetRenderManager().SetCurrentCamera(m_Camera);
        m_Loop = CreateRenderLoop(*m_Camera);
        m_Channels.Bind(kShaderChannelTexCoord0, kVertexInputTexCoord0);
    }
    void TearDown() override
    {
        DeleteRenderLoop(m_Loop);
        SetLightingServices(m_SavedServices);
        // The array outlives the fixture, so it is emptied to keep one test's meshes from reaching
        // the next.
        for (Mesh*& mesh : gVolumeMeshes)
            mesh = nullptr;
        CameraPassTest::TearDown();
    }
    // Fills the shared m_Data and returns a light pointing at it, so a second call also changes
    // what an earlier light sees. The screen rectangle is x, y, width, height in viewport units;
    // only the height varies, because it decides between the two spheres.
    ActiveLight Light(int type, float height)
    {
        m_Data.m_Type = type;
        m_Data.m_Range = 4.0f;
        m_Data.m_CotanHalfSpotAngle = 2.0f;
        ActiveLight light;
        light.lightData = &m_Data;
        light.lightType = type;
        light.range = 4.0f;
        light.screenRect[0] = 0.25f;
        light.screenRect[1] = 0.5f;
        light.screenRect[2] = 0.5f;
        light.screenRect[3] = height;
        return light;
    }
    // The index count of the one mesh drawn, or -1.
    int DrawnIndexCount() const
    {
        const std::vector<RecordedGfxDraw>& draws = m_Recording->GetDraws();
        // Several draws, or a draw without ranges, also give -1, so a stray extra draw fails the
        // comparison instead of passing unnoticed.
        if (draws.size() != 1 || draws[0].ranges.empty())
            return -1;
        return int(draws[0].ranges[0].indexCount);
    }

    LightingServices m_SavedServices;
    RenderLoop* m_Loop = nullptr;
    SharedLightData m_Data;
    ChannelAssigns m_Channels;
};
} // namespace

TEST_F(LightGeometryTest, PointLightsTakeTheFinerSphereOnlyAboveAQuarterOfTheViewportAndSpotsThePyramid)
{
    // The limit is strict: a height of exactly 0.25 keeps the coarse sphere and 0.2501 takes the
    // fine one. A spot light uses the pyramid even at 0.9.
    struct Case
    {
        int type;
        float height;
        LightVolumeMesh mesh;
    } const cases[] = {
        {kLightPoint, 0.1f, kLightVolumeCoarseSphere},
        {kLightPoint, 0.25f, kLightVolumeCoarseSphere},
        {kLightPoint, 0.2501f, kLightVolumeFineSphere},
        {kLightSpot, 0.9f, kLightVolumePyramid},
    };
    const Vector3f position(1, 2, 3);
    Matrix4x4f localToWorld;
    // Only the spot light uses this matrix: its corner (1, 1, 1) scales to (4 / 2, 4 / 2, 4) = (2,
    // 2, 4) and moves by (-1, 0, 5) to (1, 2, 9). The point light is placed from position alone,
    // so (1, 0, 0) becomes (1 + 4, 2, 3).
    localToWorld.SetTranslate(Vector3f(-1, 0, 5));
    for (const Case& c : cases)
    {
        // The recorder accumulates; without clearing, the second case would see two draws and
        // DrawnIndexCount would give -1.
        m_Recording->ClearCalls();
        m_Recording->ClearDrawStates();
        DrawLightGeometry(*m_Loop, Light(c.type, c.height), position, localToWorld, false, m_Channels);
        EXPECT_EQ(DrawnIndexCount(), int(gVolumeMeshes[c.mesh]->GetSubMeshFast(0).indexCount)) << c.height;
        ASSERT_EQ(m_Recording->GetDrawStates().size(), 1u);
        const Matrix4x4f& world = m_Recording->GetDrawStates()[0].world;
        if (c.type == kLightPoint)
        {
            // Range 4 about the light.
            EXPECT_EQ(world.MultiplyPoint3(Vector3f(1, 0, 0)), Vector3f(5, 2, 3));
            EXPECT_EQ(world.MultiplyPoint3(Vector3f(0, 0, -1)), Vector3f(1, 2, -1));
        }
        else
        {
            // The base corner (1, 1, 1) lands at range / cot sideways, range along z.
            EXPECT_EQ(world.MultiplyPoint3(Vector3f(1, 1, 1)), Vector3f(1, 2, 9));
        }
        // The volume is drawn with position and normal bound on top of the pass's channels.
        const ChannelAssigns& drawn = m_Recording->GetDraws()[0].channels;
        EXPECT_EQ(drawn.GetSourceForTarget(kVertexInputVertex), kShaderChannelVertex);
        EXPECT_EQ(drawn.GetSourceForTarget(kVertexInputNormal), kShaderChannelNormal);
        // Bound in SetUp, not by the draw, so this shows that the caller's own channels survive.
        EXPECT_EQ(drawn.GetSourceForTarget(kVertexInputTexCoord0), kShaderChannelTexCoord0);
        EXPECT_EQ(m_Recording->CountCalls("ImmediateBegin"), 0);
    }
}

TEST_F(LightGeometryTest, GenericAttributeDevicesGetPositionAndNormalOnInputsTwelveAndThirteen)
{
    GraphicsCaps saved = GetGraphicsCaps();
    GetGraphicsCaps().usesGenericVertexAttributes = true;
    DrawLightGeometry(*m_Loop, Light(kLightPoint, 0.1f), Vector3f(0, 0, 5), Matrix4x4f::identity, false, m_Channels);
    // The capabilities are global, so they are restored before the first assertion: a failing
    // ASSERT returns from the test at once and would leave the flag set for later ones.
    GetGraphicsCaps() = saved;
    ASSERT_EQ(m_Recording->GetDraws().size(), 1u);
    const ChannelAssigns& drawn = m_Recording->GetDraws()[0].channels;
    EXPECT_EQ(drawn.GetSourceForTarget(kVertexInputAttribute0), kShaderChannelVertex);
    EXPECT_EQ(drawn.GetSourceForTarget(VertexInputSlot(kVertexInputAttribute0 + 1)), kShaderChannelNormal);
}

TEST_F(LightGeometryTest, DirectionalAreaAndQuadLightsDrawTheirScreenRectangleAtTheNearPlane)
{
    // Directional and area lights take the rectangle path by type alone; point and spot lights
    // take it only when asQuad is passed.
    struct Case
    {
        int type;
        bool asQuad;
    } const cases[] = {{kLightDirectional, false}, {kLightArea, false}, {kLightPoint, true}, {kLightSpot, true}};
    for (const Case& c : cases)
    {
        m_Recording->ClearCalls();
        // Kept to show that drawing the rectangle puts both matrices back. The comparison below is
        // bytewise, so they have to be restored exactly.
        const Matrix4x4f viewBefore = m_Recording->GetViewMatrix();
        const Matrix4x4f projectionBefore = m_Recording->GetProjectionMatrix();
        DrawLightGeometry(*m_Loop, Light(c.type, 0.25f), Vector3f(0, 0, 5), Matrix4x4f::identity, c.asQuad, m_Channels);
        EXPECT_TRUE(m_Recording->GetDraws().empty()) << c.type;
        EXPECT_EQ(m_Recording->CountCalls("ImmediateBegin"), 1) << c.type;
        // x 0.25 .. 0.75, y 0.5 .. 0.75, corners in the order (x0, y0), (x0, y1), (x1, y1), (x1, y0).
        EXPECT_EQ(m_Recording->CallTexts("ImmediateVertex"),
                  (std::vector<std::string>{"ImmediateVertex(0.25, 0.5, 0)", "ImmediateVertex(0.25, 0.75, 0)",
                                            "ImmediateVertex(0.75, 0.75, 0)", "ImmediateVertex(0.75, 0.5, 0)"}))
            << c.type;
        // Each normal is the camera-space point of its corner at near x 1.001.
        const std::vector<std::string> normals = m_Recording->CallTexts("ImmediateNormal");
        ASSERT_EQ(normals.size(), 4u);
        // Only the first corner (0.25, 0.5) is compared. The expected text goes through the
        // recorder's own float formatting, so the digits match.
        const Vector3f corner = m_Camera->ViewportToCameraPoint(Vector3f(0.25f, 0.5f, m_Camera->GetNear() * 1.001f));
        EXPECT_EQ(normals[0], "ImmediateNormal(" + RecordingGfxDevice::FormatFloat(corner.x) + ", " +
                                  RecordingGfxDevice::FormatFloat(corner.y) + ", " +
                                  RecordingGfxDevice::FormatFloat(corner.z) + ")");
        EXPECT_EQ(std::memcmp(m_Recording->GetViewMatrix().GetPtr(), viewBefore.GetPtr(), sizeof(float) * 16), 0);
        EXPECT_EQ(
            std::memcmp(m_Recording->GetProjectionMatrix().GetPtr(), projectionBefore.GetPtr(), sizeof(float) * 16), 0);
    }
}

TEST_F(LightGeometryTest, AMissingVolumeMeshDrawsNothingAndIsFoundOnceItExists)
{
    // The lookup now returns null for this mesh. The second draw succeeds only if the failed
    // lookup was not remembered, so the helper has to ask again.
    gVolumeMeshes[kLightVolumeCoarseSphere] = nullptr;
    DrawLightGeometry(*m_Loop, Light(kLightPoint, 0.1f), Vector3f(0, 0, 5), Matrix4x4f::identity, false, m_Channels);
    EXPECT_TRUE(m_Recording->GetDraws().empty());
    gVolumeMeshes[kLightVolumeCoarseSphere] = Keep(MakeCubeMesh());
    DrawLightGeometry(*m_Loop, Light(kLightPoint, 0.1f), Vector3f(0, 0, 5), Matrix4x4f::identity, false, m_Channels);
    EXPECT_EQ(m_Recording->GetDraws().size(), 1u);
}

TEST_F(LightGeometryTest, TheCookieIsTheLightsOwnElseNoneWithoutRenderSettings)
{
    Shader* shader = MakeShader("Shader \"Cookie\" { Properties { _LightTexture0 (\"Cookie\", 2D) = \"white\" {} } "
                                "SubShader { Pass { " +
                                ShaderProgramsForTests() + " } } }");
    Quelt::Material* material = MakeMaterial(shader);
    Texture2D* cookie = Make<Texture2D>();
    m_Data.m_Cookie = PPtr<Texture>(cookie->GetInstanceID());
    EXPECT_EQ(SetLightCookie(m_Data, *material), cookie);
    EXPECT_EQ(material->GetTexture(ShaderLang::FastPropertyName("_LightTexture0")), cookie);
    m_Data.m_Cookie = PPtr<Texture>();
    // The default cookie is state that outlives a call, so it is reset to keep the null expected
    // below independent of earlier tests.
    ResetDefaultLightCookie();
    EXPECT_EQ(SetLightCookie(m_Data, *material), nullptr);
    // The null has to reach the material too, or a light without a cookie would be drawn with the
    // one set for the light before it.
    EXPECT_EQ(material->GetTexture(ShaderLang::FastPropertyName("_LightTexture0")), nullptr);
}

TEST_F(LightGeometryTest, DepthNormalsAreCombinedOnlyWithTheirShaderIntoSlotFourAndPublished)
{
    ScriptMapper* mapper = Make<ScriptMapper>();
    Object* previous = GetManagerPtrFromContext(ManagerContext::kScriptMapper);
    // An empty mapper makes the shader impossible to find for the first call; the previous mapper
    // is put back at the end.
    SetManagerInContext(ManagerContext::kScriptMapper, mapper);
    // Without the shader: nothing.
    EXPECT_EQ(CombineDepthNormals(*m_Loop), nullptr);
    EXPECT_EQ(m_Loop->m_TempBuffers[4], nullptr);

    // Adding the shader after a failed call also shows that the failure is not remembered.
    mapper->AddShader(*MakeShader(SinglePassShaderText("Hidden/Internal-CombineDepthNormals")));
    m_Recording->ClearCalls();
    RenderTexture* texture = CombineDepthNormals(*m_Loop);
    ASSERT_NE(texture, nullptr);
    EXPECT_STREQ(texture->GetName(), "Camera DepthNormals");
    EXPECT_EQ(texture->GetFilterMode(), 0);
    EXPECT_EQ(m_Loop->m_TempBuffers[4], texture);
    const std::vector<std::string> clears = m_Recording->CallTexts("Clear");
    ASSERT_FALSE(clears.empty());
    EXPECT_EQ(clears[0], "Clear(1, (0.5 0.5 1 1), 1, 0)");
    // Counts both ways of drawing, so the check holds whether the full-screen pass uses buffers or
    // immediate mode.
    EXPECT_GT(m_Recording->CountCalls("DrawBuffers") + m_Recording->CountCalls("ImmediateEnd"), 0);
    const ShaderPropertySheet& globals = CreateSharedPassContext().properties;
    for (const char* name : {"_CameraDepthNormalsTexture", "_LastCameraDepthNormalsTexture"})
        EXPECT_GE(globals.FindPropertyIndex(ShaderLang::FastPropertyName(name), kShaderPropTexture), 0) << name;

    CleanupRenderLoop(*m_Loop);
    // The combine material is kept between calls and was made from this test's shader, so it is
    // released before the previous mapper returns.
    ReleaseCombineDepthNormalsMaterial();
    SetManagerInContext(ManagerContext::kScriptMapper, previous);
}
