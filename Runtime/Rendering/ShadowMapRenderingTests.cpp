/*
 * Checks the shadow map code at two levels. Plain tests call the size, format, budget, keyword and
 * parameter functions directly with tables of cases; fixture tests build a small scene, cull it,
 * then either schedule a ShadowMapJob and read what the worker left in it, or run the render loop
 * and inspect the calls a recording device logged. Quality settings, graphics caps, lighting
 * services and the script mapper are process-wide, so the tests set them through scopes or save
 * them in SetUp and put them back in TearDown. Worker results are read after the job's fence has
 * been waited for, and culling jobs are joined before the cull results go away.
 */
#include "Runtime/Rendering/ShadowMapRendering.h"

#include "Runtime/Core/Jobs/JobFence.h"
#include "Runtime/Core/Jobs/JobSystem.h"
#include "Runtime/Core/Utilities/GlobalCallbacks.h"
#include "Runtime/GfxDevice/BuiltinShaderParams.h"
#include "Runtime/GfxDevice/DynamicGeometryBuffer.h"
#include "Runtime/GfxDevice/GraphicsCaps.h"
#include "Runtime/GfxDevice/GraphicsCapsForTests.h"
#include "Runtime/Lighting/Light.h"
#include "Runtime/Lighting/LightCulling.h"
#include "Runtime/Lighting/LightingServices.h"
#include "Runtime/Lighting/SharedLightData.h"
#include "Runtime/Objects/ManagerContext.h"
#include "Runtime/Rendering/CameraLightCulling.h"
#include "Runtime/Rendering/CameraPassesForTests.h"
#include "Runtime/Rendering/CullResults.h"
#include "Runtime/Rendering/ForwardShadows.h"
#include "Runtime/Rendering/RenderLoop.h"
#include "Runtime/Rendering/RenderNodeBatcher.h"
#include "Runtime/Rendering/RenderQuality.h"
#include "Runtime/Rendering/RenderScreen.h"
#include "Runtime/Rendering/ScreenSpaceShadows.h"
#include "Runtime/Rendering/ShadowCascades.h"
#include "Runtime/Rendering/ShadowMapCache.h"
#include "Runtime/Rendering/ShadowSupport.h"
#include "Runtime/Shaders/ScriptMapper.h"
#include "Runtime/Shaders/ShaderKeywords.h"
#include "Runtime/Shaders/ShaderPassContext.h"
#include "Runtime/Textures/RenderBufferManager.h"
#include "Runtime/Textures/RenderTexture.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <set>
#include <string>
#include <vector>

namespace
{
// The one quality level both readers below serve. ScopedQuality swaps its value, so code that asks
// for the whole level and code that asks for the distance alone see the same settings.
RenderQualityValues gQuality;
void QualityForTests(RenderQualityValues& out)
{
    out = gQuality;
}

float QualityShadowDistanceForTests()
{
    return gQuality.shadowDistance;
}

// Nested scopes put the outer values back.
struct ScopedQuality
{
    // Saves the outer level before overwriting it, so scopes must end in reverse order of their
    // making. The fixture holds one scope for the whole test, and a test that needs other settings
    // nests a second inside it.
    explicit ScopedQuality(const RenderQualityValues& q) : saved(gQuality)
    {
        ++depth;
        gQuality = q;
        SetRenderQualityFunc(&QualityForTests);
        SetRenderShadowDistanceFunc(&QualityShadowDistanceForTests);
    }
    ~ScopedQuality()
    {
        // The value goes back before the depth check, since an inner scope must restore it too.
        // The readers are removed by the outermost scope alone: with the fixture's scope still
        // alive, depth falls from 2 to 1 and they stay installed.
        gQuality = saved;
        if (--depth > 0)
            return;
        SetRenderQualityFunc(nullptr);
        SetRenderShadowDistanceFunc(nullptr);
    }
    RenderQualityValues saved;
    static inline int depth = 0;
};

// Baseline level for the tests. Shadows at 2 let soft shadows through (at 1 the collector test
// expects the hard choice), and projection 1 is the stable fit that brings in
// SHADOWS_SPLIT_SPHERES.
RenderQualityValues ShadowedQuality()
{
    RenderQualityValues q;
    q.shadows = 2;
    q.shadowDistance = 50.0f;
    q.shadowProjection = 1;
    q.shadowCascades = 1;
    return q;
}

std::set<std::string> EnabledShadowKeywords(const ShaderPassContext& context)
{
    // Indexed by the ShadowKeyword value, so the order must follow that enum. A wrong order would
    // report one keyword under another's name.
    static const char* const kNames[kShadowKeywordCount] = {
        "SHADOWS_OFF",  "SHADOWS_DEPTH",         "SHADOWS_SCREEN", "SHADOWS_CUBE",
        "SHADOWS_SOFT", "SHADOWS_SPLIT_SPHERES", "SHADOWS_NATIVE", "SHADOWS_SINGLE_CASCADE"};
    // A set makes the comparison independent of order and also exact: a keyword left on by mistake
    // fails a test just as a missing one does.
    std::set<std::string> out;
    for (int k = 0; k < kShadowKeywordCount; ++k)
        if (context.keywords.IsEnabled(GetShadowKeyword(ShadowKeyword(k))))
            out.insert(kNames[k]);
    return out;
}

// Returns a copy of the device's current value, so a vector read here keeps its numbers when later
// setup overwrites the parameter. EXPECT is used because ASSERT cannot return from a function with
// a result.
Vector4f BuiltinVector(const char* name)
{
    int index = -1;
    EXPECT_TRUE(IsBuiltinVectorParam(name, index)) << name;
    return GetGfxDevice().GetBuiltinParamValues().vectors[index];
}
} // namespace

// The directional rows follow 3.8 times the larger view side, rounded up to a power of two: 1920
// gives 7296, then 8192. A shift of 1 leaves 4096, which shows the memory cap comes after the
// shift; capped first, the row would end at 2048. A shift of 3 gives 1024.
TEST(ShadowMapSize, FollowsTheViewTheLightTheResolutionAndTheVideoMemory)
{
    RecordingGfxDevice device;
    ScopedMainGfxDevice scope(device);
    ScopedGraphicsCaps caps;
    // Device limits well above the expected sizes, so that the caps seen in the table come from
    // the video memory. The last check lowers the limit to test it by itself.
    caps->maxRenderTextureSize = 8192;
    caps->maxCubeMapSize = 8192;
    struct Case
    {
        const char* what;
        int lightType;
        float viewWidth, viewHeight;
        float rectWidth, rectHeight;
        int shift;
        float videoMB;
        int expected;
    } cases[] = {
        {"directional, very high: nextPow2(7296) capped", kLightDirectional, 1920, 1080, 1, 1, 0, 480, 4096},
        {"directional, high", kLightDirectional, 1920, 1080, 1, 1, 1, 512, 4096},
        {"directional, low", kLightDirectional, 1920, 1080, 1, 1, 3, 512, 1024},
        {"directional under 480 MB", kLightDirectional, 1920, 1080, 1, 1, 0, 479, 2048},
        {"directional at least 32", kLightDirectional, 4, 4, 1, 1, 3, 512, 32},
        {"spot: twice its screen size", kLightSpot, 1000, 1000, 0.25f, 0.5f, 0, 512, 1024},
        {"spot capped at 1024 under 480 MB", kLightSpot, 1000, 1000, 1, 1, 0, 256, 1024},
        {"point: 0.01 of a 1000-pixel view gives the minimum", kLightPoint, 1000, 1000, 0.01f, 0.01f, 0, 512, 16},
        {"point capped at 512 under 480 MB", kLightPoint, 1000, 1000, 1, 1, 0, 256, 512},
        {"area", kLightArea, 1920, 1080, 1, 1, 0, 512, 128},
        {"a stored shift out of range counts as 3", kLightDirectional, 1920, 1080, 1, 1, 9, 512, 1024},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.what);
        device.SetVideoMemoryMB(c.videoMB);
        ActiveLight light;
        light.lightType = c.lightType;
        // Elements 2 and 3 are the width and height of the light's screen rectangle as fractions
        // of the view. For the first spot row the larger side is 0.5 of 1000, or 500 pixels; twice
        // that is 1000, rounded up to 1024.
        light.screenRect[2] = c.rectWidth;
        light.screenRect[3] = c.rectHeight;
        ShadowCullData cull;
        cull.m_ViewWidth = c.viewWidth;
        cull.m_ViewHeight = c.viewHeight;
        EXPECT_EQ(CalculateShadowMapSize(light, cull, c.shift), c.expected);
    }
    device.SetVideoMemoryMB(512);
    // At 512 MB this view would get 4096, so a result of 1024 can only come from the device limit.
    caps->maxRenderTextureSize = 1024;
    ActiveLight sun;
    sun.lightType = kLightDirectional;
    ShadowCullData view;
    view.m_ViewWidth = 1920;
    view.m_ViewHeight = 1080;
    EXPECT_EQ(CalculateShadowMapSize(sun, view, 0), 1024) << "the device's largest render texture";
}

TEST(ShadowMapVideoMemory, TheRecordingDeviceReportsWhatTheTestStatesUntilItGoes)
{
    // Read before the recording device exists. The inner block ends the device's life before the
    // second reading, so the last check sees what its destruction put back into the global caps.
    const float before = GetGraphicsCaps().videoMemoryMB;
    {
        RecordingGfxDevice device;
        device.SetVideoMemoryMB(1024);
        EXPECT_EQ(GetGraphicsCaps().videoMemoryMB, 1024.0f);
    }
    EXPECT_EQ(GetGraphicsCaps().videoMemoryMB, before);
}

// Point lights try the distance formats in the order 14, 12, 15. The two encodings do not stand in
// for each other: support for 0 alone gives -1 when 8-bit is not preferred, and support for 14
// alone gives -1 when it is. The spot row gets its format with the support table empty.
TEST(ShadowMapFormat, NativeOrDepthMapsAndCubeDistanceFormatsBySupport)
{
    RecordingGfxDevice device;
    ScopedMainGfxDevice scope(device);
    ScopedGraphicsCaps caps;
    struct Case
    {
        const char* what;
        int lightType;
        bool native, cubes, prefer8Bit;
        std::vector<int> supported;
        int expected;
    } cases[] = {
        {"spot on a native device", kLightSpot, true, true, false, {}, 3},
        {"directional without native maps", kLightDirectional, false, true, false, {}, 1},
        {"point: one float channel first", kLightPoint, true, true, false, {14, 12, 15, 0}, 14},
        {"point: two float channels", kLightPoint, true, true, false, {12, 15, 0}, 12},
        {"point: one half channel", kLightPoint, true, true, false, {15, 0}, 15},
        {"point: 8-bit encoding when preferred", kLightPoint, true, true, true, {0, 14}, 0},
        {"point: 8-bit preferred but unsupported", kLightPoint, true, true, true, {14}, -1},
        {"point: no distance format", kLightPoint, true, true, false, {0}, -1},
        {"point without cube targets", kLightPoint, true, false, false, {14}, -1},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.what);
        caps->hasNativeShadowMap = c.native;
        caps->hasRenderToCubemap = c.cubes;
        caps->prefersShadowCubeDistance8Bit = c.prefer8Bit;
        // Wipes the whole table for each row, since the caps live through the loop and a format
        // enabled by an earlier row could otherwise be picked in a later one.
        for (bool& f : caps->supportsRenderTextureFormat)
            f = false;
        for (int f : c.supported)
            caps->supportsRenderTextureFormat[f] = true;
        EXPECT_EQ(ChooseShadowMapFormat(c.lightType, GetGraphicsCaps()), c.expected);
    }
}

TEST(ShadowMapBudget, HalvesUntilThreeTenthsOfTheFreeMemoryHoldIt)
{
    // A 1024 x 1024 depth map with its 16-bit depth buffer, in kilobytes.
    const int64_t full = EstimateShadowMapKilobytes(1024, 1024, kRTFormatDepth, false);
    ASSERT_GT(full, 0);
    // The halving arithmetic in the table rests on this: half the side in both directions costs a
    // quarter of the memory, so one halving brings a full map down to 0.25 of its size.
    ASSERT_EQ(EstimateShadowMapKilobytes(512, 512, kRTFormatDepth, false) * 4, full);
    // Kilobytes to megabytes, four times the full map. Three tenths of that is 1.2 maps, so the
    // map fits. With a third of the memory the share is 0.4 of a map: too little for the full
    // size, enough for the quarter-size map after one halving.
    const float roomyMB = float(full * 4) / 1024.0f;
    struct Case
    {
        const char* what;
        int width, height;
        float videoMB;
        // Bytes, while the estimate is in kilobytes, hence the factor 1024 in the row that uses
        // it. That row takes two maps' worth out of four, leaving a share of 0.6 and therefore one
        // halving.
        int64_t usedBytes;
        bool fits;
        int expectedWidth, expectedHeight;
    } cases[] = {
        {"fits as it is", 1024, 1024, roomyMB, 0, true, 1024, 1024},
        {"a third of that memory: halved once", 1024, 1024, roomyMB / 3.0f, 0, true, 512, 512},
        {"the used bytes count against it", 1024, 1024, roomyMB, int64_t(full) * 1024 * 2, true, 512, 512},
        {"two cascades keep their 2:1 shape", 1024, 512, roomyMB / 4.0f, 0, true, 512, 256},
        {"no memory: below 5 wide means no map", 1024, 1024, 0.0f, 0, false, 0, 0},
        {"the height stops halving at 4", 64, 8, 0.0f, 0, false, 0, 0},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.what);
        int w = c.width, h = c.height;
        EXPECT_EQ(FitShadowMapToBudget(w, h, kRTFormatDepth, false, c.videoMB, c.usedBytes), c.fits);
        // The sizes are checked on success only. In the last row the height goes from 8 to 4 and
        // stays there while the width runs 64, 32, 16, 8, 4; falling below 5 wide ends the search
        // with false.
        if (c.fits)
        {
            EXPECT_EQ(w, c.expectedWidth);
            EXPECT_EQ(h, c.expectedHeight);
        }
    }
}

// Each row compares the full set of enabled keywords, so it also pins what must be absent: a point
// light gets no SHADOWS_NATIVE even on a native device, and a screen-space pass loses it once
// screen-space shadows are on in the quality level.
TEST(ShadowKeywords, SetsPerLightTypeScreenSpaceNativeAndSoft)
{
    RecordingGfxDevice device;
    ScopedMainGfxDevice scope(device);
    ScopedGraphicsCaps caps;
    ShaderPassContext context(kMemTempAlloc);
    struct Case
    {
        const char* what;
        int lightType, shadowType;
        bool screenSpace, soft, native, useScreenSpaceShadows;
        int projection;
        std::set<std::string> expected;
    } cases[] = {
        {"hard directional, stable fit",
         kLightDirectional,
         1,
         false,
         true,
         true,
         false,
         1,
         {"SHADOWS_DEPTH", "SHADOWS_NATIVE", "SHADOWS_SPLIT_SPHERES"}},
        {"soft directional, close fit, no native",
         kLightDirectional,
         2,
         false,
         true,
         false,
         false,
         0,
         {"SHADOWS_DEPTH", "SHADOWS_SOFT"}},
        {"soft refused", kLightSpot, 2, false, false, true, false, 1, {"SHADOWS_DEPTH", "SHADOWS_NATIVE"}},
        {"point: cube only", kLightPoint, 2, false, true, true, false, 1, {"SHADOWS_CUBE", "SHADOWS_SOFT"}},
        {"screen space, native without screen-space shadows",
         kLightDirectional,
         1,
         true,
         true,
         true,
         false,
         0,
         {"SHADOWS_SCREEN", "SHADOWS_NATIVE"}},
        {"screen space with screen-space shadows", kLightDirectional, 1, true, true, true, true, 0, {"SHADOWS_SCREEN"}},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.what);
        RenderQualityValues q = ShadowedQuality();
        q.shadowProjection = c.projection;
        q.useScreenSpaceShadows = c.useScreenSpaceShadows;
        // No outer scope exists in this test, so each row installs the readers and removes them
        // again at the end of its iteration. The scope must be made before SetShadowKeywords,
        // whose result depends on the projection and the screen-space setting.
        ScopedQuality quality(q);
        caps->hasNativeShadowMap = c.native;
        // Whatever was set before goes.
        context.keywords.Enable(GetShadowKeyword(kShadowKeywordOff));
        context.keywords.Enable(GetShadowKeyword(kShadowKeywordScreen));
        context.keywords.Enable(GetShadowKeyword(kShadowKeywordCube));
        context.keywords.Enable(GetShadowKeyword(kShadowKeywordDepth));
        SetShadowKeywords(context, c.lightType, c.shadowType, c.screenSpace, c.soft);
        EXPECT_EQ(EnabledShadowKeywords(context), c.expected);
    }
    // The last row left SHADOWS_SCREEN on, so finding SHADOWS_OFF alone shows that this call
    // clears the other shadow keywords as well as setting its own.
    SetShadowsOffKeywords(context);
    EXPECT_EQ(EnabledShadowKeywords(context), std::set<std::string>{"SHADOWS_OFF"});
}

TEST(ShadowCascadeParameters, SplitsSpheresScalesAndTheSingleCascadeKeyword)
{
    RecordingGfxDevice device;
    ScopedMainGfxDevice scope(device);
    ShaderPassContext context(kMemTempAlloc);
    // X scales of 1, 2, 4 and 8 make the matrices tell apart. The fourth one must arrive in
    // _World2Shadow3 with 8, and the cascade scales come out as the inverses, 0.5 for the second
    // and 0.125 for the fourth.
    Matrix4x4f m[4];
    for (int i = 0; i < 4; ++i)
        m[i].SetScale(Vector3f(float(1 << i), 1, 1));
    // Four cascades need five distances: cascade i runs from entry i to entry i + 1. The near
    // vector therefore holds the first four and the far vector the last four.
    const float d[5] = {0.3f, 5, 15, 30, 50};
    const Vector4f spheres[4] = {Vector4f(1, 2, 3, 4), Vector4f(0, 0, 0, 9), Vector4f(0, 0, 0, 16),
                                 Vector4f(0, 0, 0, 25)};
    SetCascadeShaderParameters(m, 4, d, spheres, context);
    EXPECT_EQ(BuiltinVector("_LightSplitsNear"), Vector4f(0.3f, 5, 15, 30));
    EXPECT_EQ(BuiltinVector("_LightSplitsFar"), Vector4f(5, 15, 30, 50));
    EXPECT_EQ(BuiltinVector("quelt_ShadowSplitSpheres0"), Vector4f(1, 2, 3, 4));
    // The w of each sphere arrives here unchanged, with no squaring on the way, so callers must
    // pass radii that are already squared.
    EXPECT_EQ(BuiltinVector("quelt_ShadowSplitSqRadii"), Vector4f(4, 9, 16, 25));
    const Vector4f scales = BuiltinVector("quelt_ShadowCascadeScales");
    EXPECT_FLOAT_EQ(scales.x, 1.0f);
    EXPECT_NEAR(scales.y, 0.5f, 1e-6f);
    EXPECT_NEAR(scales.w, 0.125f, 1e-6f);
    int index = -1;
    ASSERT_TRUE(IsBuiltinMatrixParam("_World2Shadow3", index));
    EXPECT_EQ(GetGfxDevice().GetBuiltinParamValues().matrices[index].Get(0, 0), 8.0f);
    EXPECT_FALSE(context.keywords.IsEnabled(GetShadowKeyword(kShadowKeywordSingleCascade)));
    // The same data with a count of one. The keyword was off after the four-cascade call, so this
    // shows that the count decides it.
    SetCascadeShaderParameters(m, 1, d, spheres, context);
    EXPECT_TRUE(context.keywords.IsEnabled(GetShadowKeyword(kShadowKeywordSingleCascade)));
}

namespace
{
// Shadow rendering over the camera pass fixture: lights, their culling and
// a lit shader with a caster pass.
class ShadowRenderingTest : public CameraPassTest
{
protected:
    // Runs the base fixture first, because the steps below use its recording device and camera.
    // Each global is saved just before it is replaced, so that TearDown can restore it before the
    // base fixture goes.
    void SetUp() override
    {
        // Before the message handlers are built: lights follow their transforms.
        static const bool lightClass = (Light::InitializeClass(), true);
        (void)lightClass;
        CameraPassTest::SetUp();
        InstallCameraLightCulling();
        m_SavedServices = GetLightingServices();
        // Starts from a copy of the installed services, so only the shadow resolution is replaced
        // and the others keep working. The lambda captures nothing and reads a static member,
        // which is why gShadowResolution is not an ordinary field.
        LightingServices services = m_SavedServices;
        services.qualityShadowResolution = [] { return gShadowResolution; };
        SetLightingServices(services);
        gShadowResolution = 3;
        // Taken before the video memory and the other limits are changed, so TearDown restores
        // them with one assignment. Tests may therefore edit the caps freely, as some do with the
        // shader level, texture limit or video memory.
        m_SavedCaps = GetGraphicsCaps();
        m_Recording->SetVideoMemoryMB(512);
        GraphicsCaps& caps = GetGraphicsCaps();
        caps.shaderCaps = 30;
        caps.hasNativeShadowMap = true;
        caps.maxCubeMapSize = 256;
        // Keeps the maps small. The fixture's directional maps would otherwise be larger, so a
        // test that needs a side above 1024 has to raise this first.
        caps.maxRenderTextureSize = 1024;
        m_Quality = std::make_unique<ScopedQuality>(ShadowedQuality());
        // Each object's own draw: no merging on the CPU.
        SetDynamicBatchingEnabledByBuildSettings(false);
        // Casters batch on the CPU: their merged draws reach DrawBuffers.
        m_Recording->SetDynamicGeometryBufferFactory(
            [](GfxDevice& device) -> DynamicGeometryBuffer*
            { return QUELT_NEW(ChunkedDynamicGeometryBuffer, kMemGfxDevice)(device, 1, 0, 0); });
        m_Mapper = Make<ScriptMapper>();
        m_PreviousMapper = GetManagerPtrFromContext(ManagerContext::kScriptMapper);
        SetManagerInContext(ManagerContext::kScriptMapper, m_Mapper);
        m_Lit = MakeShader(LitShaderText("Lit", true));
        m_Camera->GetGameObject().QueryComponent<Transform>()->SetPosition(Vector3f(0, 3, -8));
        m_Camera->SetFar(100.0f);
        GetRenderManager().SetCurrentCamera(m_Camera);
    }
    // The cache is cleared first, while the pool that takes its maps back still exists. The
    // globals are restored next and the base fixture is torn down last, the reverse of SetUp.
    void TearDown() override
    {
        m_Camera->GetShadowMapCache().Clear();
        ReleaseScreenSpaceShadowMaterial();
        SetManagerInContext(ManagerContext::kScriptMapper, m_PreviousMapper);
        SetCameraLightCulling(nullptr);
        SetLightingServices(m_SavedServices);
        SetDynamicBatchingEnabledByBuildSettings(true);
        m_Quality.reset();
        GetGraphicsCaps() = m_SavedCaps;
        CameraPassTest::TearDown();
    }
    // Builds shader source with a lit pass and, if asked, a second pass tagged ShadowCaster.
    // Without that pass an object is still drawn by the camera but must not reach the shadow map.
    static std::string LitShaderText(const char* name, bool caster)
    {
        std::string text = std::string("Shader \"") + name +
                           "\" { SubShader { Tags { \"RenderType\" = \"Opaque\" } Pass { Tags { \"LightMode\" = "
                           "\"ForwardBase\" } " +
                           ShaderProgramsForTests() + " } ";
        if (caster)
            text += "Pass { Tags { \"LightMode\" = \"ShadowCaster\" } " + ShaderProgramsForTests() + " } ";
        return text + "} }";
    }
    // Shadows 1 asks for hard and 2 for soft shadows. The object is created active, so it is
    // switched off while the transform is set and then on again, which makes the light join with
    // its final position. The range is fixed at 30, which the receiver test finds again as 1/30.
    Light* MakeShadowLight(int type, int shadows, const Vector3f& position, const Vector3f& euler)
    {
        Quelt::GameObject& go = CreateGameObjectWithComponents("Light", "Transform", "Light", nullptr);
        m_GameObjects.push_back(go.GetInstanceID());
        Transform& t = *go.QueryComponent<Transform>();
        // The light takes its transform when it joins the manager.
        go.Deactivate(Quelt::kPlainDeactivate);
        t.SetPosition(position);
        t.SetLocalEulerAngles(euler, math::kOrderZXY);
        go.Activate();
        Light& light = *go.QueryComponent<Light>();
        light.SetType(type);
        light.SetShadows(shadows);
        light.SetRange(30.0f);
        return &light;
    }
    // Ground and a cube above it, both casting and receiving.
    void MakeScene(Shader* shader = nullptr)
    {
        // Both objects share one material, which lets their caster draws merge. Tests that look at
        // casters should therefore count vertices and not draws.
        Quelt::Material* material = MakeMaterial(shader != nullptr ? shader : m_Lit);
        MakeRenderer(Vector3f(0, 0, 0), material)
            .GetGameObject()
            .QueryComponent<Transform>()
            ->SetLocalScale(Vector3f(10, 0.1f, 10));
        MakeRenderer(Vector3f(0, 2, 0), material);
    }
    // Replaces the results of an earlier call, which destroys them. Pointers to their lights die
    // with them, and their culling jobs have to be joined before this is called again.
    void Cull()
    {
        m_Results = std::make_unique<CullResults>();
        m_Camera->Cull(*m_Results);
    }
    void DrawLoop()
    {
        RenderLoop& loop = m_Camera->GetRenderLoop();
        // Passes the camera's own shadow map cache, so a second call in the same test finds the
        // maps the first one made.
        DoRenderLoop(loop, m_Results->renderPath, *m_Results, &m_Camera->GetShadowMapCache(), false);
    }
    // The first light that culling gave shadow data, or null when none has any. The pointer refers
    // into m_Results and is good until the next Cull.
    const ActiveLight* ShadowedActiveLight() const
    {
        for (const ActiveLight& light : m_Results->activeLights.lights)
            if (light.shadowCullData != nullptr)
                return &light;
        return nullptr;
    }
    // Casters are drawn from the light, receivers from the camera.
    bool IsCasterDraw(const DrawState& s) const
    {
        // Compares the view matrix recorded with the draw against the camera's, element by element
        // with a small tolerance for rounding. A draw with any other view counts as a caster draw.
        const Matrix4x4f& camera = m_Camera->GetWorldToCameraMatrix();
        for (int i = 0; i < 16; ++i)
            if (std::fabs(s.view[i] - camera[i]) > 1e-5f)
                return true;
        return false;
    }
    // Receiver bounds far larger than the test scenes, so an object's distance from the receivers
    // is not what keeps it out of a job.
    MinMaxAABB Everything() const { return MinMaxAABB(Vector3f(-100, -100, -100), Vector3f(100, 100, 100)); }
    static int gShadowResolution;
    GraphicsCaps m_SavedCaps;
    LightingServices m_SavedServices;
    std::unique_ptr<ScopedQuality> m_Quality;
    std::unique_ptr<CullResults> m_Results;
    ScriptMapper* m_Mapper = nullptr;
    Object* m_PreviousMapper = nullptr;
    Shader* m_Lit = nullptr;
};

int ShadowRenderingTest::gShadowResolution = 3;

// The job is reference counted, so the pointer drops its reference and does not delete. Release
// waits for the worker, which means a test that leaves early through a failed ASSERT does not
// abandon a running job.
struct JobReleaser
{
    void operator()(ShadowMapJob* job) const
    {
        if (job != nullptr)
            job->Release();
    }
};
typedef std::unique_ptr<ShadowMapJob, JobReleaser> JobPtr;
} // namespace

TEST_F(ShadowRenderingTest, ReceiverPropertiesOfA1024By512MapAndTheLightsShadowData)
{
    RenderTexture* texture = Make<RenderTexture>();
    texture->SetWidth(1024);
    texture->SetHeight(512);
    Light* spot = MakeShadowLight(kLightPoint, 1, Vector3f(1, 2, 3), Vector3f(0, 0, 0));
    spot->SetShadowStrength(0.75f);
    ShadowReceiverSetup receiver;
    receiver.camera = m_Camera;
    receiver.shadowDistance = 50.0f;
    receiver.fadeRadius = 50.0f;
    Matrix4x4f w;
    w.SetTranslate(Vector3f(4, 5, 6));
    ShaderPassContext& context = CreateSharedPassContext();
    // The matrix is a pure translation by 4, 5, 6, so reading that position back from
    // _World2Shadow at the end shows it was handed on unchanged.
    SetupShadowReceiverProperties(spot->GetLightData(), texture, w, receiver, context);
    // Half a texel in each direction of the 1024 by 512 map: 0.5 / 1024 and 0.5 / 512. The four
    // offsets are the sign combinations of the two; a non-square map catches swapped width and
    // height.
    const float c = 0.00048828125f, e = 0.0009765625f;
    EXPECT_EQ(BuiltinVector("_ShadowOffsets0"), Vector4f(-c, -e, 0, 0));
    EXPECT_EQ(BuiltinVector("_ShadowOffsets1"), Vector4f(c, -e, 0, 0));
    EXPECT_EQ(BuiltinVector("_ShadowOffsets2"), Vector4f(-c, e, 0, 0));
    EXPECT_EQ(BuiltinVector("_ShadowOffsets3"), Vector4f(c, e, 0, 0));
    EXPECT_EQ(BuiltinVector("_LightPositionRange"), Vector4f(1, 2, 3, 1.0f / 30.0f));
    // The fade runs over the last fifth: from 40 to 50.
    const Vector4f data = BuiltinVector("_LightShadowData");
    // x is one minus the strength of 0.75, and y the far plane over the shadow distance, 100 / 50.
    // The fade is distance * z + w: with 0.1 and -4 it is 0 at 40, 0.5 at 45 and 1 at 50.
    EXPECT_FLOAT_EQ(data.x, 0.25f);
    EXPECT_FLOAT_EQ(data.y, 100.0f / 50.0f);
    EXPECT_FLOAT_EQ(data.z, 0.1f);
    EXPECT_FLOAT_EQ(data.w, -4.0f);
    EXPECT_EQ(BuiltinVector("quelt_LightmapFade"), data);
    int index = -1;
    ASSERT_TRUE(IsBuiltinMatrixParam("_World2Shadow", index));
    EXPECT_EQ(GetGfxDevice().GetBuiltinParamValues().matrices[index].GetPosition(), Vector3f(4, 5, 6));
    // With a zero distance the far plane over it becomes infinite, and z 0 with w 1 makes the fade
    // 1 at every depth, so nothing is shadowed.
    const Vector4f none = CalculateLightShadowData(*m_Camera, 0.75f, 50.0f, 0.0f);
    EXPECT_EQ(none, Vector4f(0.25f, std::numeric_limits<float>::infinity(), 0, 1));
}

TEST_F(ShadowRenderingTest, CastersWithoutACasterPassAreNotDrawnAndDoNotGrowTheReceivers)
{
    MakeShadowLight(kLightDirectional, 1, Vector3f(0, 10, 0), Vector3f(90, 0, 0));
    Quelt::Material* plain = MakeMaterial(MakeShader(LitShaderText("Plain", false)));
    MakeRenderer(Vector3f(0, 0, 0), MakeMaterial(m_Lit));
    MakeRenderer(Vector3f(3, 0, 0), plain);
    Cull();
    const ActiveLight* light = ShadowedActiveLight();
    ASSERT_NE(light, nullptr);
    JobPtr job(ScheduleShadowMapJob(*m_Results, *light, Everything()));
    ASSERT_NE(job, nullptr);
    // The worker fills casters, draws and bounds, so none of them may be read before this wait.
    WaitForJobGroupAndClear(job->fence);
    ASSERT_EQ(job->casters.size(), 1u);
    EXPECT_EQ(job->casters[0].worldAABB.m_Center, Vector3f(0, 0, 0));
    EXPECT_EQ(job->draws.size(), 1u);
    EXPECT_EQ(job->receiverBounds.GetCenter(), Vector3f(0, 0, 0)) << "only the caster with a caster pass";
    // Joins the culling started by Cull before the fixture lets go of m_Results. The other tests
    // that cull end the same way.
    m_Results->WaitForCullingJobs();
}

TEST_F(ShadowRenderingTest, NothingCastsOrNoFormatGivesNoJob)
{
    Light* sun = MakeShadowLight(kLightDirectional, 1, Vector3f(0, 10, 0), Vector3f(90, 0, 0));
    MakeScene();
    Cull();
    const ActiveLight* light = ShadowedActiveLight();
    ASSERT_NE(light, nullptr);
    const float inf = std::numeric_limits<float>::infinity();
    // Minimum at plus infinity and maximum at minus infinity is the inverted box that stands for
    // empty bounds: growing it by a point yields just that point.
    EXPECT_EQ(ScheduleShadowMapJob(*m_Results, *light, MinMaxAABB(Vector3f(inf, inf, inf), Vector3f(-inf, -inf, -inf))),
              nullptr)
        << "empty receiver bounds";
    // With no memory free, three tenths of it holds no map, so the budget halves the size until it
    // is too small and the scheduling gives up. The bounds are valid here, which leaves memory as
    // the cause.
    GetGraphicsCaps().videoMemoryMB = 0;
    EXPECT_EQ(ScheduleShadowMapJob(*m_Results, *light, Everything()), nullptr) << "no memory for a map";
    m_Results->WaitForCullingJobs();
    (void)sun;
}

TEST_F(ShadowRenderingTest, TwoCascadesShareAMapTwiceAsWideAsHigh)
{
    RenderQualityValues q = ShadowedQuality();
    q.shadowCascades = 2;
    q.useScreenSpaceShadows = true;
    ScopedQuality quality(q);
    // A 400-pixel view gives 400 * 3.8 = 1520, rounded up to 2048. The fixture's limit of 1024
    // would cut that down, so it is raised first.
    GetGraphicsCaps().maxRenderTextureSize = 2048;
    m_Screen.width = 400;
    m_Screen.height = 300;
    MakeShadowLight(kLightDirectional, 1, Vector3f(0, 10, 0), Vector3f(60, 0, 0));
    MakeScene();
    Cull();
    const ActiveLight* light = ShadowedActiveLight();
    ASSERT_NE(light, nullptr);
    JobPtr job(ScheduleShadowMapJob(*m_Results, *light, Everything()));
    ASSERT_NE(job, nullptr);
    // The size is settled while scheduling, so it can be read at once. The cascade count and tile
    // sizes come from the worker and are read after the fence. Two square tiles of 1024 side by
    // side make the map 2048 by 1024.
    EXPECT_EQ(job->width, 2048);
    EXPECT_EQ(job->height, 1024);
    WaitForJobGroupAndClear(job->fence);
    EXPECT_EQ(job->splits.m_CascadeCount, 2);
    EXPECT_EQ(job->tileWidth, 1024);
    EXPECT_EQ(job->tileHeight, 1024);
    m_Results->WaitForCullingJobs();
}

TEST_F(ShadowRenderingTest, TheForwardLoopRendersAMapOnceCachesItAndASecondLoopReusesIt)
{
    MakeShadowLight(kLightDirectional, 1, Vector3f(0, 10, 0), Vector3f(50, 0, 0));
    MakeScene();
    Cull();
    // Empties both logs so that they hold this loop's calls alone. The draws and the draw states
    // are later matched by position, which the size check below guards.
    m_Recording->ClearDrawStates();
    m_Recording->ClearCalls();
    DrawLoop();
    ShadowMapCache& cache = m_Camera->GetShadowMapCache();
    ASSERT_EQ(cache.Size(), 1u);
    const ActiveLight* light = ShadowedActiveLight();
    ASSERT_NE(light, nullptr);
    // Cache entries are found by the instance ID of the light's owner, which stays the same when a
    // later cull builds new ActiveLight objects.
    const CachedShadowMap* entry = cache.Find(light->lightData->m_OwnerInstanceID);
    ASSERT_NE(entry, nullptr);
    ASSERT_NE(entry->m_ShadowMap, nullptr);
    EXPECT_STREQ(entry->m_ShadowMap->GetName(), "Shadowmap");
    EXPECT_EQ(entry->m_CascadeCount, 1);
    const int size = entry->m_ShadowMap->GetGLWidth();
    EXPECT_EQ(size, 1024) << "800 x 600 at very high resolution: nextPow2(3040), capped by the device";

    size_t casterVertices = 0, receiverDraws = 0;
    const std::vector<RecordedGfxDraw>& draws = m_Recording->GetDraws();
    ASSERT_EQ(draws.size(), m_Recording->GetDrawStates().size());
    for (size_t d = 0; d < draws.size(); ++d)
    {
        const DrawState& s = m_Recording->GetDrawStates()[d];
        int bias = -1, offsets = -1;
        IsBuiltinVectorParam("quelt_LightShadowBias", bias);
        IsBuiltinVectorParam("_ShadowOffsets0", offsets);
        if (IsCasterDraw(s))
        {
            // Vertices are added up over the ranges because merging decides how many draws there
            // are. Two cubes' worth must arrive, whether in one draw or several.
            for (const DrawBuffersRange& range : draws[d].ranges)
                casterVertices += range.vertexCount;
            EXPECT_EQ(s.vectors[bias].y, 1.0f) << "a directional caster's bias";
            EXPECT_GT(s.vectors[bias].z, 0.0f) << "mesh casters keep their normal bias";
        }
        else
        {
            ++receiverDraws;
            EXPECT_EQ(s.vectors[offsets], Vector4f(-0.5f / size, -0.5f / size, 0, 0));
        }
    }
    EXPECT_EQ(casterVertices, 2 * m_Cube->GetVertexCount()) << "both casters, batched";
    EXPECT_EQ(receiverDraws, 2u);
    // The lone cascade keeps a one-texel border cleared around it.
    const std::vector<std::string> viewports = m_Recording->CallTexts("SetViewport");
    // For a 1024 map this is 1 1 1022 1022: one texel is left free on each side, so the viewport
    // is two texels smaller than the map.
    const std::string inset = "SetViewport((1 1 " + std::to_string(size - 2) + " " + std::to_string(size - 2) + "))";
    EXPECT_NE(std::find(viewports.begin(), viewports.end(), inset), viewports.end())
        << ::testing::PrintToString(viewports);

    // A second loop of the frame draws no casters: the cached map serves.
    RenderBufferManager& pool = *GetRenderBufferManager();
    // The number of buffers in use after the first loop. A second loop that rendered its own map
    // would raise it, even if its casters went unnoticed.
    const size_t taken = pool.GetTakenCount();
    m_Recording->ClearDrawStates();
    DrawLoop();
    size_t secondCasters = 0;
    for (const DrawState& s : m_Recording->GetDrawStates())
        secondCasters += IsCasterDraw(s) ? 1 : 0;
    EXPECT_EQ(secondCasters, 0u);
    EXPECT_EQ(m_Recording->GetDrawStates().size(), 2u);
    EXPECT_EQ(pool.GetTakenCount(), taken);
    EXPECT_EQ(cache.Size(), 1u);

    // Clearing hands the one map back to the pool once.
    const size_t free = pool.GetFreeCount();
    cache.Clear();
    // One more free and one fewer taken. Both are checked, since a map handed back twice or lost
    // on the way would upset one of the counts.
    EXPECT_EQ(pool.GetFreeCount(), free + 1);
    EXPECT_EQ(pool.GetTakenCount(), taken - 1);
    m_Results->WaitForCullingJobs();
}

TEST_F(ShadowRenderingTest, WithoutShadowsInTheQualityLevelTheLoopRendersNoMap)
{
    // The light still asks for shadows; only the quality level refuses them. The scope comes
    // before Cull, so culling and the loop both work under that level.
    RenderQualityValues q = ShadowedQuality();
    q.shadows = 0;
    ScopedQuality quality(q);
    MakeShadowLight(kLightDirectional, 1, Vector3f(0, 10, 0), Vector3f(50, 0, 0));
    MakeScene();
    Cull();
    m_Recording->ClearDrawStates();
    DrawLoop();
    EXPECT_EQ(m_Camera->GetShadowMapCache().Size(), 0u);
    for (const DrawState& s : m_Recording->GetDrawStates())
        EXPECT_FALSE(IsCasterDraw(s));
    m_Results->WaitForCullingJobs();
}

namespace
{
// Two subshaders whose positions matter: the first, untagged one is index 0 for hard shadows, and
// the one tagged PCF_5x5 is index 1 for soft shadows. The next tests register it in the script
// mapper.
std::string CollectorShaderText()
{
    return "Shader \"Hidden/Internal-PrePassCollectShadows\" { SubShader { Pass { " + ShaderProgramsForTests() +
           " } } SubShader { Tags { \"ShadowmapFilter\" = \"PCF_5x5\" } Pass { " + ShaderProgramsForTests() + " } } }";
}
} // namespace

TEST_F(ShadowRenderingTest, ScreenSpaceMasksReplaceTheMapForAMonoCamera)
{
    RenderQualityValues q = ShadowedQuality();
    q.useScreenSpaceShadows = true;
    ScopedQuality quality(q);
    m_Mapper->AddShader(*MakeShader(CollectorShaderText()));
    MakeShadowLight(kLightDirectional, 1, Vector3f(0, 10, 0), Vector3f(50, 0, 0));
    MakeScene();
    Cull();
    RenderBufferManager& pool = *GetRenderBufferManager();
    DrawLoop();
    ShadowMapCache& cache = m_Camera->GetShadowMapCache();
    ASSERT_EQ(cache.Size(), 1u);
    const CachedShadowMap* entry = cache.Find(ShadowedActiveLight()->lightData->m_OwnerInstanceID);
    ASSERT_NE(entry->m_ShadowMap, nullptr);
    EXPECT_STREQ(entry->m_ShadowMap->GetName(), "Screenspace ShadowMap");
    EXPECT_EQ(entry->m_ShadowMap->GetGLWidth(), 800) << "the camera's viewport";
    // The loop takes two buffers, the shadow map and the mask. Once the mask is made the map is no
    // longer needed, which leaves one buffer taken and one free.
    EXPECT_EQ(pool.GetTakenCount(), 1u) << "the shadow map went back to the pool once collected";
    EXPECT_EQ(pool.GetFreeCount(), 1u);
    // A second loop finds the mask and collects nothing.
    m_Recording->ClearDrawStates();
    DrawLoop();
    EXPECT_EQ(m_Recording->GetDrawStates().size(), 2u) << "only the receivers";
    EXPECT_EQ(pool.GetTakenCount(), 1u);
    m_Results->WaitForCullingJobs();
}

TEST_F(ShadowRenderingTest, CollectorSubShaderAndTheKeywordsLightingPassesSee)
{
    m_Mapper->AddShader(*MakeShader(CollectorShaderText()));
    struct Case
    {
        const char* what;
        int shadowType, shaderCaps, qualityShadows;
        int expected;
    } cases[] = {
        {"hard shadows: the first", 1, 30, 2, 0},
        {"soft where the device can: the 5x5 filter", 2, 30, 2, 1},
        {"soft on shader level 2.9", 2, 29, 2, 0},
        {"soft turned off in the quality level", 2, 30, 1, 0},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.what);
        RenderQualityValues q = ShadowedQuality();
        q.shadows = c.qualityShadows;
        ScopedQuality quality(q);
        // Set for each row, since the soft filter needs a level of at least 30 as well as a soft
        // light and a quality level that allows it. Each of the last two rows takes away one of
        // these conditions.
        GetGraphicsCaps().shaderCaps = c.shaderCaps;
        EXPECT_EQ(ChooseScreenSpaceShadowSubShader(c.shadowType), c.expected);
    }
    GetGraphicsCaps().shaderCaps = 30;
    Light* sun = MakeShadowLight(kLightDirectional, 2, Vector3f(0, 10, 0), Vector3f(50, 0, 0));
    RenderBufferManager& pool = *GetRenderBufferManager();
    RenderTexture* map = pool.GetTempBuffer(64, 64, kDepthFormat16, kRTFormatShadowMap, 0, kRTReadWriteLinear, 1);
    ASSERT_NE(map, nullptr);
    ShaderPassContext& context = CreateSharedPassContext();
    // Puts the keywords in the state for reading the map itself, with SHADOWS_DEPTH on. Collecting
    // must then swap that for SHADOWS_SCREEN, while the soft, split-sphere and native keywords
    // stay on for the lighting passes.
    SetShadowKeywords(context, kLightDirectional, 2, false, true);
    RenderTexture* mask = CollectScreenSpaceShadows(*m_Camera, sun->GetLightData(), map, 2, context);
    ASSERT_NE(mask, nullptr);
    EXPECT_EQ(EnabledShadowKeywords(context),
              (std::set<std::string>{"SHADOWS_SCREEN", "SHADOWS_SOFT", "SHADOWS_SPLIT_SPHERES", "SHADOWS_NATIVE"}));
    EXPECT_EQ(pool.GetFreeCount(), 1u) << "the map is handed back";
    // Unbinds the active target before the mask goes back, so the pool does not receive a texture
    // that is still being drawn to.
    RenderTexture::SetActive(nullptr);
    pool.ReleaseTempBuffer(mask);
}

TEST_F(ShadowRenderingTest, PerCascadeMasksFollowTheSpheresAndTheCascadePlanes)
{
    // No light is made; the call is needed for the camera's shadow cull data, which the function
    // under test takes as input.
    Cull();
    const ShadowCullData& cull = *m_Results->shadowCullData;
    ShadowSplits splits;
    RenderQualityValues q = ShadowedQuality();
    CalculateShadowSplitDistances(0.3f, 50.0f, 2, q, splits.m_SplitDistances, splits.m_SplitFractions);
    splits.m_CascadeCount = 2;
    // Light straight down: its x axis is world x, its y axis world z.
    Matrix4x4f light = Matrix4x4f::identity;
    light.SetAxisX(Vector3f(1, 0, 0));
    light.SetAxisY(Vector3f(0, 0, 1));
    light.SetAxisZ(Vector3f(0, -1, 0));
    ShadowCascadeInfo cascades[2];
    cascades[0].m_Enabled = cascades[1].m_Enabled = true;
    // Seen along the light only x and z matter. The first sphere covers z from -10 to 10 and the
    // second from 5 to 45, so casters at z -4 and 30 fall into one each, the one at 8.8 into both,
    // and x 200 is outside either.
    cascades[0].m_SphereCenter = Vector3f(0, 3, 0);
    cascades[0].m_SphereRadius = 10.0f;
    cascades[1].m_SphereCenter = Vector3f(0, 3, 25);
    cascades[1].m_SphereRadius = 20.0f;
    dynamic_array<ShadowCasterInfo> casters(kMemTempAlloc);
    const Vector3f at[] = {Vector3f(0, 0, -4), Vector3f(0, 0, 30), Vector3f(200, 0, 0), Vector3f(0, 0, 8.8f)};
    for (const Vector3f& p : at)
    {
        ShadowCasterInfo& c = casters.emplace_back();
        c.worldAABB = AABB(p, Vector3f(0.5f, 0.5f, 0.5f));
    }
    CullShadowCastersPerCascade(casters, cascades, 2, light, light.GetAxisZ(), cull, splits, q);
    EXPECT_EQ(casters[0].visibleCascades, 1) << "near: the first cascade only";
    EXPECT_EQ(casters[1].visibleCascades, 2) << "far: the second only";
    EXPECT_EQ(casters[2].visibleCascades, 0) << "outside both";
    EXPECT_EQ(casters[3].visibleCascades, 3) << "across the split";
    // Close fit with one cascade: every caster in the only cascade.
    q.shadowProjection = 0;
    // The call before left 0 here. It goes back to the struct's default, so the check holds
    // whether the function writes 1 for a lone close-fit cascade or leaves the mask alone.
    casters[2].visibleCascades = 1;
    CullShadowCastersPerCascade(casters, cascades, 1, light, light.GetAxisZ(), cull, splits, q);
    EXPECT_EQ(casters[2].visibleCascades, 1);
    m_Results->WaitForCullingJobs();
}

TEST_F(ShadowRenderingTest, TheJobGivesTheSameMapOnAnyNumberOfWorkers)
{
    RenderQualityValues q = ShadowedQuality();
    q.shadowCascades = 4;
    q.useScreenSpaceShadows = true;
    ScopedQuality quality(q);
    MakeShadowLight(kLightDirectional, 1, Vector3f(0, 10, 0), Vector3f(50, 30, 0));
    MakeShadowLight(kLightSpot, 1, Vector3f(0, 6, -2), Vector3f(70, 0, 0));
    for (int i = 0; i < 40; ++i)
        MakeRenderer(Vector3f(float(i % 8) * 2 - 8, float(i / 8), float(i % 5) * 3), MakeMaterial(m_Lit));
    // One full pass: cull, schedule a job per shadowed light, wait, and flatten the results to
    // bytes. It drops the cull results before returning, so nothing from one run is alive when the
    // job queue is replaced for the next.
    auto run = [&]()
    {
        std::vector<std::vector<uint8_t>> out;
        Cull();
        for (const ActiveLight& light : m_Results->activeLights.lights)
        {
            if (light.shadowCullData == nullptr)
                continue;
            JobPtr job(ScheduleShadowMapJob(*m_Results, light, Everything()));
            EXPECT_NE(job, nullptr);
            if (job == nullptr)
                continue;
            WaitForJobGroupAndClear(job->fence);
            // Takes the raw bytes of the splits, so the runs must agree bit for bit and not just
            // within a tolerance. The caster masks follow in list order, which makes a change in
            // the casters' order show up as well.
            std::vector<uint8_t> bytes(reinterpret_cast<const uint8_t*>(&job->splits),
                                       reinterpret_cast<const uint8_t*>(&job->splits + 1));
            for (const ShadowCasterInfo& c : job->casters)
                bytes.push_back(uint8_t(c.visibleCascades));
            out.push_back(bytes);
        }
        m_Results->WaitForCullingJobs();
        m_Results.reset();
        return out;
    };
    const auto serial = run();
    // One entry for the directional light and one for the spot. Without this check, runs that
    // produced nothing would compare equal and pass.
    EXPECT_EQ(serial.size(), 2u);
    for (unsigned workers : {0u, 2u, 8u})
    {
        CreateJobQueueWithWorkers(workers);
        EXPECT_EQ(run(), serial) << workers << " workers";
        DestroyJobQueue();
    }
}

namespace
{
// The normal bias each caster node was drawn with, by renderer type.
std::vector<std::pair<int, float>> gCasterBiases;
// Stands in for a node's real draw function and notes the z of the bias vector as the device holds
// it at that moment. That shows what a shader would have received for each caster, which the value
// after the loop cannot.
void RecordCasterBias(const RenderNodeQueue& queue, uint32_t nodeIndex, const ChannelAssigns&, int)
{
    int index = -1;
    IsBuiltinVectorParam("quelt_LightShadowBias", index);
    gCasterBiases.emplace_back(queue.GetNode(nodeIndex).rendererType,
                               GetGfxDevice().GetBuiltinParamValues().vectors[index].z);
}
} // namespace

TEST_F(ShadowRenderingTest, ParticleTrailAndLineCastersDrawWithoutNormalBias)
{
    // Built by hand on the stack and never scheduled, so there is no fence to wait for and Release
    // must not be called on it. Nodes, draws and casters are filled in as the worker would leave
    // them.
    ShadowMapJob job(CreateSharedPassContext());
    Quelt::Material* material = MakeMaterial(m_Lit);
    const int types[] = {kRendererMesh, 5, 6, 7, 8, 9};
    for (int type : types)
    {
        const uint32_t index = job.nodes.AddNode();
        // One block for two things: the material record, followed directly by a single subset
        // index. The offsets stored in the node below point to these two parts.
        const uint32_t materials = job.nodes.GrowNodeData(sizeof(RenderNodeMaterialRecord) + sizeof(uint32_t));
        RenderNode& node = job.nodes.GetNode(index);
        node.rendererType = type;
        node.drawCallback = &RecordCasterBias;
        node.materialCount = 1;
        node.materialsOffset = materials;
        node.subsetIndicesOffset = materials + uint32_t(sizeof(RenderNodeMaterialRecord));
        new (job.nodes.GetNodeDataAt(materials)) RenderNodeMaterialRecord{material->AcquireSharedMaterialData(), -1};
        *reinterpret_cast<uint32_t*>(job.nodes.GetNodeDataAt(node.subsetIndicesOffset)) = 0;
        ShadowCasterInfo caster;
        caster.nodeIndex = int(index);
        // A caster owns the draws from drawFirst up to but not including drawEnd. Taking the
        // list's size before and after the push gives each caster a range of one.
        caster.drawFirst = job.draws.size();
        ShadowCasterDraw draw;
        draw.shader = m_Lit;
        draw.material = job.nodes.GetMaterials(node)[0].sharedMaterialData;
        job.draws.push_back(draw);
        caster.drawEnd = job.draws.size();
        job.casters.push_back(caster);
    }
    int index = -1;
    ASSERT_TRUE(IsBuiltinVectorParam("quelt_LightShadowBias", index));
    // A nonzero normal bias in z, set before drawing, so that both the zero seen by types 5 to 8
    // and the restored 0.25 afterwards can be told from an untouched value.
    GetGfxDevice().GetBuiltinParamValues().vectors[index] = Vector4f(0.1f, 1.0f, 0.25f, 0.0f);
    gCasterBiases.clear();
    // Cascade 0 matches the default mask of 1 in each caster, so none is skipped and the callback
    // should run once per type.
    RenderShadowCasters(0, job);
    ASSERT_EQ(gCasterBiases.size(), std::size(types));
    for (const auto& [type, bias] : gCasterBiases)
        EXPECT_EQ(bias, type >= 5 && type <= 8 ? 0.0f : 0.25f) << "renderer type " << type;
    EXPECT_EQ(GetGfxDevice().GetBuiltinParamValues().vectors[index].z, 0.25f) << "restored";
    job.nodes.Cleanup();
}

// Draws of one caster state stay together, and the groups come in the order
// of their first casters whatever the states' hash values (which cover the
// caster pass's address, and so change from run to run): the same casters
// under swapped hashes, or hashes that agree in their low 31 bits, draw in
// the same order. Two-sided casters still come last.
TEST_F(ShadowRenderingTest, CasterGroupsFollowTheirFirstCastersNotTheirHashValues)
{
    struct Case
    {
        uint32_t first, second;
    };
    // The first two rows are the same hashes swapped; sorting by value would put the second
    // material first in one of them. In the third row the hashes differ in the top bit alone, so a
    // key that keeps 31 bits would mix the two groups.
    const Case cases[] = {{0x500u, 0x100u}, {0x100u, 0x500u}, {0x80000100u, 0x100u}};
    for (const Case& c : cases)
    {
        SCOPED_TRACE(testing::Message() << std::hex << c.first << " and " << c.second);
        ShadowMapJob job(CreateSharedPassContext());
        SharedMaterialData* materials[2] = {SharedMaterialData::Create(), SharedMaterialData::Create()};
        materials[0]->shadowCasterHash = c.first;
        materials[1]->shadowCasterHash = c.second;
        // Materials by caster, the last one two-sided.
        const int of[] = {0, 1, 0, 1, 0};
        for (size_t i = 0; i < std::size(of); ++i)
        {
            const uint32_t index = job.nodes.AddNode();
            RenderNode& node = job.nodes.GetNode(index);
            // One mesh for every node, with nothing else set apart between them. That leaves the
            // caster state and the two-sided flag to decide the order.
            node.meshID = 7;
            if (i + 1 == std::size(of))
                node.flags |= kRenderNodeTwoSidedShadows;
            ShadowCasterInfo caster;
            caster.nodeIndex = int(index);
            caster.drawFirst = job.draws.size();
            ShadowCasterDraw draw;
            draw.shader = m_Lit;
            draw.material = materials[of[i]];
            job.draws.push_back(draw);
            caster.drawEnd = job.draws.size();
            job.casters.push_back(caster);
        }
        ShadowCasterSortEntry entries[std::size(of)];
        // One draw per caster makes five entries, which is also the room the array must have. A
        // different count stops the test before unwritten entries are read.
        ASSERT_EQ(SortShadowCasterDraws(0, job, entries), std::size(of));
        std::vector<int> order;
        for (const ShadowCasterSortEntry& entry : entries)
            order.push_back(entry.casterIndex);
        // Casters 0 and 2 share the first material and 1 and 3 the second, so the groups come out
        // in that order. Caster 4 also uses the first material, yet its two-sided flag sends it to
        // the end.
        EXPECT_EQ(order, (std::vector<int>{0, 2, 1, 3, 4}));
        // Entries 1 and 2 are casters 2 and 1, the border between the two groups. The upper half
        // of the key must differ there, since that is what separates draws into batches.
        EXPECT_NE(entries[1].key >> 32, entries[2].key >> 32) << "two caster states batched as one";
        job.nodes.Cleanup();
        for (SharedMaterialData* material : materials)
            material->Release();
    }
}

namespace
{
int gCulledCasterCalls = 0;
size_t gCulledCasterCount = 0;
// Gets one index list and one cull group for each renderer group. A list selects from its group,
// so it can be shorter than the group but not longer.
void CountCulledCasters(const IndexList* lists, const RendererCullData* groups)
{
    ++gCulledCasterCalls;
    for (int g = 0; g < kRendererGroupCount; ++g)
    {
        gCulledCasterCount += size_t(lists[g].size);
        EXPECT_LE(size_t(lists[g].size), groups[g].count);
    }
}
size_t gMeshCasters = 0;
const Camera* gCasterCamera = nullptr;
// Registered for the mesh type alone, so each renderer it is handed must be a mesh. It adds to the
// count, which allows for the casters arriving over several calls.
void CountMeshCasters(BaseRenderer** renderers, uint64_t count, const Camera* camera)
{
    for (uint64_t i = 0; i < count; ++i)
        EXPECT_EQ(renderers[i]->GetRendererType(), kRendererMesh);
    gMeshCasters += size_t(count);
    gCasterCamera = camera;
}
} // namespace

TEST_F(ShadowRenderingTest, ScheduledJobsTellTheCallbackListsTheirCasters)
{
    GlobalCallbacks& callbacks = GlobalCallbacks::Get();
    callbacks.culledShadowCasters.Register(&CountCulledCasters);
    callbacks.willRenderShadowCasters[kRendererMesh].Register(&CountMeshCasters);
    // These counters are globals and keep their values between tests, so they start again from
    // zero here.
    gCulledCasterCalls = 0;
    gCulledCasterCount = gMeshCasters = 0;
    gCasterCamera = nullptr;
    MakeShadowLight(kLightDirectional, 1, Vector3f(0, 10, 0), Vector3f(50, 0, 0));
    MakeScene();
    Cull();
    JobPtr job(ScheduleShadowMapJob(*m_Results, *ShadowedActiveLight(), Everything()));
    ASSERT_NE(job, nullptr);
    // Checked without waiting for the fence: the callbacks have already run by the time scheduling
    // returns. The two casters are the ground and the cube.
    EXPECT_EQ(gCulledCasterCalls, 1);
    EXPECT_EQ(gCulledCasterCount, 2u);
    EXPECT_EQ(gMeshCasters, 2u);
    EXPECT_EQ(gCasterCamera, m_Camera);
    // The callback lists belong to the process and not to the test; functions left in them would
    // keep counting during later tests.
    callbacks.culledShadowCasters.Unregister(&CountCulledCasters);
    callbacks.willRenderShadowCasters[kRendererMesh].Unregister(&CountMeshCasters);
    m_Results->WaitForCullingJobs();
}

TEST_F(ShadowRenderingTest, ALightsCommandBuffersRunAroundItsMapAndMaskAndHandTheirTemporariesBack)
{
    RenderQualityValues q = ShadowedQuality();
    q.useScreenSpaceShadows = true;
    ScopedQuality quality(q);
    m_Mapper->AddShader(*MakeShader(CollectorShaderText()));
    Light* sun = MakeShadowLight(kLightDirectional, 1, Vector3f(0, 10, 0), Vector3f(50, 0, 0));
    MakeScene();
    // Each event clears with its own red: 0.125, 0.25, 0.375, 0.5. Event 0
    // also takes a temporary that only the camera's clean-up gives back.
    const int tempName = ShaderLang::FastPropertyName("_LightEventTemp").index;
    RenderingCommandBuffer* buffers[kLightRenderEventCount];
    for (int event = 0; event < kLightRenderEventCount; ++event)
    {
        buffers[event] = new RenderingCommandBuffer();
        if (event == kLightEventBeforeShadowMap)
            buffers[event]->AddGetTempRT(tempName, 16, 16, kRTFormatARGB32, 0, 1, 0, 1);
        // Multiples of 0.125 are exact in binary, so the float stored here and the double used for
        // the search below print as the same text.
        buffers[event]->AddClearRenderTarget(kGfxClearColor, ColorRGBAf(0.125f * float(event + 1), 0, 0, 0), 1.0f, 0);
        sun->GetRenderEvents().AddCommandBuffer(event, buffers[event]);
    }
    Cull();
    m_Recording->ClearCalls();
    DrawLoop();

    const std::vector<std::string> calls = m_Recording->CallTexts();
    // The one Clear of each event's red.
    size_t events[kLightRenderEventCount];
    for (int event = 0; event < kLightRenderEventCount; ++event)
    {
        const std::string red = RecordingGfxDevice::FormatFloat(0.125 * (event + 1)) + " 0 0 0";
        // The call count serves as "not found", being past any real index. The ASSERT on found
        // then stops the test before such a value is used as a position.
        events[event] = calls.size();
        int found = 0;
        for (size_t i = 0; i < calls.size(); ++i)
            if (calls[i].rfind("Clear(", 0) == 0 && calls[i].find(red) != std::string::npos)
            {
                events[event] = std::min(events[event], i);
                ++found;
            }
        ASSERT_EQ(found, 1) << "event " << event
                            << " runs once: " << ::testing::PrintToString(m_Recording->CallTexts("Clear"));
    }
    EXPECT_LT(events[0], events[1]);
    EXPECT_LT(events[1], events[2]);
    EXPECT_LT(events[2], events[3]);
    // The casters are drawn between the map's events, the mask's quad
    // between the mask's.
    const std::vector<std::string> names = m_Recording->CallNames();
    // Names and texts come from the same log, so an index found in one is valid in the other. The
    // caster draws are counted as more than zero because merging sets their number, while the
    // mask's quad must appear exactly once.
    EXPECT_GT(std::count(names.begin() + long(events[0]), names.begin() + long(events[1]), std::string("DrawBuffers")),
              0);
    EXPECT_EQ(
        std::count(names.begin() + long(events[2]), names.begin() + long(events[3]), std::string("ImmediateBegin")), 1);

    RenderBufferManager& pool = *GetRenderBufferManager();
    // The loop has ended and the temporary from event 0 is still held, which shows that finishing
    // the loop does not release it.
    EXPECT_EQ(buffers[0]->GetTemporaryCount(), 1u);
    const size_t taken = pool.GetTakenCount();
    m_Results->WaitForCullingJobs();
    m_Camera->CleanupAfterRendering(m_Results.get());
    EXPECT_EQ(buffers[0]->GetTemporaryCount(), 0u) << "the light's temporaries go back with the camera's";
    // The clean-up may hand back other buffers too, so the test asks for at least one fewer and
    // not for an exact number.
    EXPECT_LE(pool.GetTakenCount(), taken - 1);
    // Detaches the buffers from the light before the test drops its own references, so the light
    // is not left holding them.
    sun->GetRenderEvents().RemoveAllCommandBuffers();
    for (RenderingCommandBuffer* buffer : buffers)
        buffer->Release();
}
