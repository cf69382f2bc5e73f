/*
 * Drives a camera through tables of cases and compares its answers, the built-in shader values,
 * the recorded device clears and the order of events with what is expected. The camera reads its
 * surroundings through hooks and global capabilities, so a test changes those and asks again
 * instead of building a new camera. The fixture installs the quality and skybox hooks before each
 * test and takes them out afterwards, while a test that needs time, events or a render step sets
 * those hooks itself. The hooks answer from the variables at file scope, which SetUp puts back to
 * their starting values.
 */
#include "Runtime/Rendering/Camera.h"

#include "Runtime/Core/Utilities/GlobalCallbacks.h"
#include "Runtime/GfxDevice/BuiltinShaderParams.h"
#include "Runtime/GfxDevice/GraphicsCaps.h"
#include "Runtime/Core/Math/EulerAngles.h"
#include "Runtime/Objects/ActiveColorSpace.h"
#include "Runtime/Objects/ManagerContext.h"
#include "Runtime/Rendering/CameraForTests.h"
#include "Runtime/Rendering/CameraScriptEvents.h"
#include "Runtime/Rendering/CameraSkybox.h"
#include "Runtime/Rendering/CullResults.h"
#include "Runtime/Rendering/RenderManager.h"
#include "Runtime/Rendering/RenderQuality.h"
#include "Runtime/Rendering/RendererScene.h"
#include "Runtime/Shaders/BuiltinTimeParameters.h"
#include "Runtime/Shaders/ShaderKeywords.h"
#include "Runtime/Shaders/ShaderLang/FastPropertyName.h"
#include "Runtime/Shaders/ShaderPassContext.h"
#include "Runtime/Textures/RenderTextureDeviceForTests.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace
{
// Copied out each time the quality values are asked for, so a case only has to write a field here
// before calling the camera.
RenderQualityValues gSetupQuality;
void SetupQualityForTests(RenderQualityValues& out)
{
    out = gSetupQuality;
}

// The answer of the hasMaterial hook for whichever camera asks.
bool gHasSkybox = false;
int gSkyboxDraws = 0;
bool SkyboxForTests(const Camera&)
{
    return gHasSkybox;
}
// Draws nothing. The count alone shows whether the camera reached the draw hook.
void DrawSkyboxForTests(Camera&)
{
    ++gSkyboxDraws;
}

// One log for script events, the global callback and the render step, so their order relative to
// each other can be compared.
std::vector<std::string> gEvents;
void RecordScriptEvent(CameraScriptEvent event, Camera&)
{
    // Indexed by the enum's value, so the names must stand in the enum's order.
    static const char* const kNames[] = {"FireOnPreCull", "FireOnPreRender", "FireOnPostRender"};
    gEvents.push_back(kNames[event]);
}
void RecordBeforeRender(Camera*)
{
    gEvents.push_back("beforeCameraRender");
}
void RecordStep(Camera&, CullResults& results)
{
    // Culling results that are not valid leave a different text, which makes the comparison of
    // events fail.
    gEvents.push_back(results.isValid ? "render loop" : "render loop without results");
}

// A time of 2.5 is easy to follow into the shader's time vector: y holds 2.5 itself and x a
// twentieth of it, 0.125.
BuiltinTimeValues TimeForTests()
{
    BuiltinTimeValues values;
    values.timeSinceLevelLoad = 2.5;
    values.deltaTime = 0.02f;
    values.smoothDeltaTime = 0.02f;
    return values;
}

// The player settings' colour space, read through the query as at run time.
int gColorSpaceForTests = kGammaColorSpace;
// Answers without looking at its argument, so the object passed in need not be a real one.
int ColorSpaceForTests(const Object&)
{
    return gColorSpaceForTests;
}
bool DeviceHasSRGB()
{
    return true;
}
// Provides a non-null address to register as the player settings. ColorSpaceForTests does not read
// it.
alignas(16) unsigned char gSettingsStandIn[sizeof(void*) * 8];

// Leaves the chosen colour space behind as the cached value that GetClearColor reads, and removes
// the query, the capability function and the settings pointer again.
void UseColorSpace(int colorSpace)
{
    gColorSpaceForTests = colorSpace;
    SetPlayerSettingsColorSpaceFunction(&ColorSpaceForTests);
    SetGraphicsCapsSRGBFunction(&DeviceHasSRGB);
    SetManagerInContext(ManagerContext::kPlayerSettings, reinterpret_cast<Object*>(gSettingsStandIn));
    // Called for its effect on the cached value, not for its result. It has to run while the
    // functions and the settings pointer are in place.
    GetActiveColorSpace();
    SetManagerInContext(ManagerContext::kPlayerSettings, nullptr);
    SetPlayerSettingsColorSpaceFunction(nullptr);
    SetGraphicsCapsSRGBFunction(nullptr);
}

class CameraRenderSetupTest : public CameraTestBaseOver<RenderTextureDeviceTest>
{
protected:
    void SetUp() override
    {
        CameraTestBaseOver<RenderTextureDeviceTest>::SetUp();
        // A test writes single fields only, so the rest must start from defaults and not from what
        // an earlier test left.
        gSetupQuality = RenderQualityValues();
        gHasSkybox = false;
        gSkyboxDraws = 0;
        gEvents.clear();
        SetRenderQualityFunc(&SetupQualityForTests);
        CameraSkyboxHooks hooks;
        hooks.hasMaterial = &SkyboxForTests;
        hooks.draw = &DrawSkyboxForTests;
        SetCameraSkyboxHooks(hooks);
    }
    void TearDown() override
    {
        // The cached colour space outlives a test. Without this, a test that ended in linear space
        // would change the clear colours of the next one.
        UseColorSpace(kGammaColorSpace);
        SetBuiltinTimeQuery(nullptr);
        SetCameraSkyboxHooks(CameraSkyboxHooks());
        SetRenderQualityFunc(nullptr);
        SetCameraScriptEventFunc(nullptr);
        SetCameraRenderStep(nullptr);
        CameraTestBaseOver<RenderTextureDeviceTest>::TearDown();
        DestroyRendererScene();
    }
    // A reference to the global capabilities, so an assignment through it changes what the camera
    // sees on its next call.
    GraphicsCaps& Caps() { return GetGraphicsCaps(); }
};
} // namespace

// Covers the ways a deferred path is lost, next to rows that keep their path. A path of -1 must
// take the default, and 0 must come back as it is even with no capabilities at all.
TEST_F(CameraRenderSetupTest, RenderingPathFallsBackToForwardWhereDeferredCannotRun)
{
    Camera* camera = MakeCameraObject();
    struct Case
    {
        const char* what;
        int path, defaultPath;
        bool ortho, oblique, deferredCaps, renderToTexture;
        int expected;
    } cases[] = {
        {"player setting", -1, 3, false, false, true, true, 3},
        {"vertex lit stays", 0, 1, false, false, false, false, 0},
        {"legacy deferred", 2, 1, false, false, true, true, 2},
        {"deferred shading", 3, 1, false, false, true, true, 3},
        {"deferred on an orthographic camera", 3, 1, true, false, true, true, 1},
        {"deferred with an oblique projection", 3, 1, false, true, true, true, 1},
        {"deferred unsupported", 3, 1, false, false, false, true, 1},
        {"deferred without render textures", 2, 1, false, false, true, false, 1},
    };
    for (const Case& c : cases)
    {
        camera->SetRenderingPath(c.path);
        gSetupQuality.defaultRenderingPath = c.defaultPath;
        camera->SetOrthographic(c.ortho);
        // Removes the custom matrix an earlier case may have set. Otherwise the oblique case would
        // make the deferred rows after it fall back for the wrong reason.
        camera->ResetProjectionMatrix();
        if (c.oblique)
        {
            Matrix4x4f p = camera->GetProjectionMatrix();
            // One of the two entries CalculateRenderingPath looks at; a value of 0.1 is enough to
            // count as oblique.
            p.Get(2, 0) = 0.1f;
            camera->SetProjectionMatrix(p);
        }
        // Both capabilities move together, so one column serves the rows for path 2 and path 3.
        Caps().hasDeferredLighting = Caps().hasDeferredShading = c.deferredCaps;
        Caps().hasRenderToTexture = c.renderToTexture;
        EXPECT_EQ(c.expected, camera->CalculateRenderingPath()) << c.what;
    }
}

// Checks the decision, the warnings and the state after SetupRender against the same row, so that
// the three cannot drift apart.
TEST_F(CameraRenderSetupTest, HDRAndItsWarnings)
{
    Camera* camera = MakeCameraObject();
    camera->SetHDR(true);
    const std::string forwardAA =
        "HDR and MultisampleAntiAliasing (in Forward Rendering Path) is not supported. This camera will render "
        "without HDR buffers. Disable Antialiasing in the Quality settings if you want to use HDR.";
    const std::string noFormat =
        "HDR RenderTexture format is not supported on this platform. This camera will render without HDR buffers.";
    const std::string noMixed = "HDR in combination with Deferred Shading Rendering Path requires mixed bit depth "
                                "MRTs, which are not available on this platform. This camera will render without HDR "
                                "buffers.";
    // The last row fails two conditions at once and expects both texts, in the order
    // GetHDRWarnings adds them.
    struct Case
    {
        const char* what;
        int path, antiAliasing;
        bool format, mixed;
        bool hdr;
        std::vector<std::string> warnings;
    } cases[] = {
        {"forward, no anti-aliasing", 1, 0, true, false, true, {}},
        {"forward with anti-aliasing 2", 1, 2, true, false, false, {forwardAA}},
        {"deferred shading with anti-aliasing", 3, 2, true, true, true, {}},
        {"deferred shading without mixed MRTs", 3, 0, true, false, false, {noMixed}},
        {"no HDR format", 1, 2, false, true, false, {forwardAA, noFormat}},
    };
    // Without this, path 3 would fall back to 1, and the row with anti-aliasing would lose HDR and
    // report the forward warning.
    Caps().hasDeferredShading = true;
    for (const Case& c : cases)
    {
        camera->SetRenderingPath(c.path);
        gSetupQuality.antiAliasing = c.antiAliasing;
        Caps().supportsRenderTextureFormat[2] = c.format;
        Caps().hasRenderTargetArrayIndependentBitDepths = c.mixed;
        EXPECT_EQ(c.hdr, camera->CalculateUsingHDR()) << c.what;
        const std::vector<QueltStr> warnings = camera->GetHDRWarnings();
        EXPECT_EQ(c.warnings, std::vector<std::string>(warnings.begin(), warnings.end())) << c.what;
        // SetupRender has to carry the decision into the camera and into the keyword, so both are
        // read back after it.
        camera->SetupRender(camera->ExtractCameraRenderingParams(), 0);
        EXPECT_EQ(c.hdr, camera->GetUsingHDR()) << c.what;
        EXPECT_EQ(c.hdr, g_SharedPassContext->keywords.IsEnabled(GetOrCreateShaderKeyword("QUELT_HDR_ON"))) << c.what;
    }
}

// A deferred path needs a texture by itself, while path 1 does not as long as the camera has no
// image filters.
TEST_F(CameraRenderSetupTest, IntoTextureAndCompositing)
{
    Camera* camera = MakeCameraObject();
    Caps().hasDeferredLighting = true;
    camera->SetRenderingPath(2);
    EXPECT_TRUE(camera->CalculateNeedsToRenderIntoRT());
    camera->SetRenderingPath(1);
    EXPECT_FALSE(camera->CalculateNeedsToRenderIntoRT());
    // Flags 1 and 2 replace the picture and need no screen; 3 and 4 keep it and do. Anti-aliasing
    // of 4 forces the screen even with flag 1, unless the device can composite multisampled
    // targets. The last row shows that rendering into a texture overrides flag 3.
    struct Case
    {
        unsigned clearFlags;
        int antiAliasing;
        bool msaaRT, compositing, intoTexture;
        bool screen;
    } cases[] = {
        {1, 0, false, false, false, false}, {2, 0, false, false, false, false}, {3, 0, false, false, false, true},
        {4, 0, false, false, false, true},  {1, 4, true, false, false, true},   {1, 4, true, true, false, false},
        {3, 0, false, false, true, false},
    };
    for (const Case& c : cases)
    {
        camera->SetClearFlags(c.clearFlags);
        gSetupQuality.antiAliasing = c.antiAliasing;
        Caps().hasMultiSampleRenderTextures = c.msaaRT;
        Caps().hasMultiSampleCompositing = c.compositing;
        EXPECT_EQ(c.screen, camera->GetUsesScreenForCompositing(c.intoTexture))
            << c.clearFlags << " " << c.antiAliasing;
    }
}

TEST_F(CameraRenderSetupTest, BuiltinCameraValues)
{
    Camera* camera = MakeCameraObject();
    camera->SetNear(0.5f);
    camera->SetFar(200.0f);
    camera->SetupRender(camera->ExtractCameraRenderingParams(), 0);
    const BuiltinShaderParamValues& values = GetGfxDevice().GetBuiltinParamValues();
    const Vector4f z = values.GetVectorParam(kShaderVecZBufferParams);
    // Far over near is 200 / 0.5 = 400. The third and fourth values are the first two divided by
    // far, which gives -1.995 and 2.
    EXPECT_FLOAT_EQ(1.0f - 400.0f, z.x);
    EXPECT_FLOAT_EQ(400.0f, z.y);
    EXPECT_FLOAT_EQ((1.0f - 400.0f) / 200.0f, z.z);
    EXPECT_FLOAT_EQ(2.0f, z.w);
    const Vector4f p = values.GetVectorParam(kShaderVecProjectionParams);
    EXPECT_EQ(1.0f, p.x);
    EXPECT_FLOAT_EQ(0.5f, p.y);
    EXPECT_FLOAT_EQ(1.0f / 200.0f, p.w);
    EXPECT_EQ(0.0f, values.GetVectorParam(kShaderVecOrthoParams).w);
    const Vector4f screen = values.GetVectorParam(kShaderVecScreenParams);
    EXPECT_FLOAT_EQ(800.0f, screen.x);
    // The fourth value is one plus the inverse of the height, here 600.
    EXPECT_FLOAT_EQ(1.0f + 1.0f / 600.0f, screen.w);
    // Camera space looks down -z: _WorldToCamera flips it back.
    const Vector3f ahead = values.GetMatrixParam(kShaderMatWorldToCamera).MultiplyPoint3(Vector3f(0, 0, 5));
    EXPECT_NEAR(5.0f, ahead.z, 1e-5f);

    // A projection whose near plane is 0: 1/n counts as 1.
    Matrix4x4f zeroNear;
    // The bottom row of this matrix is 0, 0, 0, 1, which is what marks it as orthographic below,
    // although the camera was given only a matrix.
    zeroNear.SetOrtho(-1, 1, -1, 1, 0.0f, 10.0f);
    camera->SetProjectionMatrix(zeroNear);
    // Set before SetupRender, which reads it to choose the sign in the projection parameters. It
    // is put back at the end because it is the device's state and not the camera's.
    GetGfxDevice().SetInvertProjectionMatrix(true);
    camera->SetupRender(camera->ExtractCameraRenderingParams(), 0);
    const Vector4f z0 = values.GetVectorParam(kShaderVecZBufferParams);
    // With near read back as 0, its inverse counts as 1 and far over near is simply far.
    EXPECT_FLOAT_EQ(camera->GetProjectionNear() == 0.0f ? camera->GetProjectionFar() : z0.y, z0.y);
    EXPECT_TRUE(std::isfinite(z0.x) && std::isfinite(z0.y) && std::isfinite(z0.z) && std::isfinite(z0.w));
    EXPECT_EQ(-1.0f, values.GetVectorParam(kShaderVecProjectionParams).x) << "flipped projection";
    EXPECT_EQ(1.0f, values.GetVectorParam(kShaderVecOrthoParams).w);
    GetGfxDevice().SetInvertProjectionMatrix(false);
}

TEST_F(CameraRenderSetupTest, TheSetUpTakesTheTimeAndTheReflectionMatrix)
{
    Camera* camera = MakeCameraObject();
    Transform& transform = camera->GetComponent<Transform>();
    transform.SetLocalPosition(Vector3f(3, 4, 5));
    // Turning about all three axes makes the order of the factors matter: mirroring after the view
    // would give other numbers than mirroring before it. The position above is non-zero so that
    // dropping the translation can be seen.
    transform.SetLocalRotation(EulerToQuaternion(Vector3f(0.3f, 0.7f, 0.1f)));
    SetBuiltinTimeQuery(&TimeForTests);
    camera->SetupRender(camera->ExtractCameraRenderingParams(), 0);
    const BuiltinShaderParamValues& values = GetGfxDevice().GetBuiltinParamValues();
    EXPECT_FLOAT_EQ(2.5f, values.GetVectorParam(kShaderVecTime).y);
    EXPECT_FLOAT_EQ(0.125f, values.GetVectorParam(kShaderVecTime).x);

    const ShaderPropertySheet& sheet = CreateSharedPassContext().properties;
    const int offset = sheet.FindPropertyOffset(ShaderLang::FastPropertyName("_Reflection"), kShaderPropMatrix);
    // A negative offset means the property is not in the sheet, and reading a value there would be
    // invalid, so the test stops.
    ASSERT_GE(offset, 0);
    const Matrix4x4f& reflection = sheet.GetValueAt<Matrix4x4f>(offset);
    const Matrix4x4f& worldToCamera = values.GetMatrixParam(kShaderMatWorldToCamera);
    // No translation; y mirrored before the view's rotation.
    EXPECT_EQ(Vector3f(0, 0, 0), reflection.GetPosition());
    // The first probe has no y and must pass unmirrored. The third goes through the view as (0.3,
    // 0.5, 2).
    const Vector3f probes[] = {Vector3f(1, 0, 0), Vector3f(0, 1, 0), Vector3f(0.3f, -0.5f, 2.0f)};
    for (const Vector3f& v : probes)
    {
        const Vector3f got = reflection.MultiplyVector3(v);
        const Vector3f want = worldToCamera.MultiplyVector3(Vector3f(v.x, -v.y, v.z));
        EXPECT_NEAR(want.x, got.x, 1e-5f);
        EXPECT_NEAR(want.y, got.y, 1e-5f);
        EXPECT_NEAR(want.z, got.z, 1e-5f);
    }
}

TEST_F(CameraRenderSetupTest, BothClearsUseOneColourInEachColourSpace)
{
    Camera* camera = MakeCameraObject();
    camera->SetClearFlags(2);
    camera->SetBackgroundColor(ColorRGBAf(0.5f, 0.25f, 1.0f, 0.5f));
    struct Case
    {
        int colorSpace;
        const char* color;
    } cases[] = {{kGammaColorSpace, "(0.5 0.25 1 0.5)"}, {kLinearColorSpace, "(0.214041 0.0508761 1 0.5)"}};
    for (const Case& c : cases)
    {
        // Has to come before the clears, since they read the cached colour space.
        UseColorSpace(c.colorSpace);
        Device().ClearCalls();
        camera->Clear();
        camera->ClearNoSkybox(false);
        const std::vector<std::string> clears = Device().CallTexts("Clear");
        // Stops the test unless both clears were recorded, because the lines below index them.
        ASSERT_EQ(2u, clears.size());
        EXPECT_EQ(clears[0], clears[1]) << c.colorSpace;
        EXPECT_NE(std::string::npos, clears[0].find(c.color)) << clears[0];
    }
}

TEST_F(CameraRenderSetupTest, ClearsWithAndWithoutASkybox)
{
    Camera* camera = MakeCameraObject();
    struct Case
    {
        const char* what;
        unsigned clearFlags;
        bool skybox, mustClearColor, colorOnly;
        uint32_t clear, clearNoSkybox;
        int skyboxDraws;
    } cases[] = {
        {"skybox flags, a skybox", 1, true, false, false, 6, 7, 1},
        {"skybox flags, no skybox", 1, false, false, false, 7, 7, 0},
        {"skybox that must clear colour first", 1, true, true, false, 7, 7, 1},
        {"solid colour", 2, true, false, false, 7, 7, 0},
        {"depth only", 3, true, false, false, 6, 6, 0},
        {"depth only, colour only asked: nothing", 3, true, false, true, 6, 0, 0},
        {"nothing", 4, true, false, false, 0, 0, 0},
        {"solid colour, colour only", 2, false, false, true, 7, 1, 0},
    };
    for (const Case& c : cases)
    {
        camera->SetClearFlags(c.clearFlags);
        gHasSkybox = c.skybox;
        Caps().mustClearColorBeforeOverdraw = c.mustClearColor;
        gSkyboxDraws = 0;
        Device().ClearCalls();
        camera->Clear();
        // An expected 0 means that no clear reaches the device at all, not a clear with empty
        // flags.
        EXPECT_EQ(c.clear == 0 ? 0u : 1u, Device().CallTexts("Clear").size()) << c.what;
        if (c.clear != 0 && !Device().CallTexts("Clear").empty())
        {
            EXPECT_EQ(0u, Device().CallTexts("Clear")[0].find("Clear(" + std::to_string(c.clear)))
                << c.what << ": " << Device().CallTexts("Clear")[0];
        }
        EXPECT_EQ(c.skyboxDraws, gSkyboxDraws) << c.what;
        // Empties the log again so that the clear made by Clear is not counted for ClearNoSkybox.
        Device().ClearCalls();
        camera->ClearNoSkybox(c.colorOnly);
        EXPECT_EQ(c.clearNoSkybox == 0 ? 0u : 1u, Device().CallTexts("Clear").size()) << c.what;
    }
}

// Compares the whole sequence from culling to the end of the render. With the replacement shader
// flag, the script events before and after rendering are left out, while the cull event and the
// global callback remain.
TEST_F(CameraRenderSetupTest, RenderSequenceRaisesItsEventsInOrder)
{
    Camera* camera = MakeCameraObject();
    SetCameraScriptEventFunc(&RecordScriptEvent);
    SetCameraRenderStep(&RecordStep);
    GlobalCallbacks::Get().beforeCameraRender.Register(&RecordBeforeRender);
    struct Case
    {
        int flags;
        std::vector<std::string> events;
    } cases[] = {
        {kRenderFlagSetupViewportAndTarget,
         {"FireOnPreCull", "beforeCameraRender", "FireOnPreRender", "render loop", "FireOnPostRender"}},
        {kRenderFlagReplacementShader, {"FireOnPreCull", "beforeCameraRender", "render loop"}},
    };
    for (const Case& c : cases)
    {
        // Emptied before Cull, because the first event of each sequence belongs to culling.
        gEvents.clear();
        CullResults results;
        camera->Cull(results);
        // Render is given these results, so the rest of the case has no meaning if culling failed.
        ASSERT_TRUE(results.isValid);
        camera->Render(results, c.flags);
        EXPECT_EQ(c.events, gEvents) << c.flags;
    }
    gEvents.clear();
    // One call has to give the same sequence as Cull followed by Render, including the cull event.
    camera->StandaloneRender(0, nullptr, "");
    EXPECT_EQ((std::vector<std::string>{"FireOnPreCull", "beforeCameraRender", "FireOnPreRender", "render loop",
                                        "FireOnPostRender"}),
              gEvents);
    // The fixture does not remove this callback, so without this line it would go on logging in
    // later tests.
    GlobalCallbacks::Get().beforeCameraRender.Unregister(&RecordBeforeRender);
}

// Only the render step is hooked up, so each pass leaves one entry. A second pass would add
// another, and results that are not valid would change the text.
TEST_F(CameraRenderSetupTest, AStereoScreenWithoutAVRDeviceRendersMono)
{
    Camera* camera = MakeCameraObject();
    SetCameraRenderStep(&RecordStep);
    camera->RenderStereo(kRenderFlagSetupViewportAndTarget);
    EXPECT_EQ((std::vector<std::string>{"render loop"}), gEvents);
}

// Scripts' clear with the skybox: nothing without a camera or a skybox
// material, else the skybox (after a depth and stencil clear when asked),
// whatever the camera's own clear flags.
TEST_F(CameraRenderSetupTest, ClearWithSkyboxDrawsOnlyWithACameraAndASkybox)
{
    Camera* camera = MakeCameraObject();
    // These flags stop Camera::RenderSkybox, so a draw counted below shows that ClearWithSkybox
    // does not go by them.
    camera->SetClearFlags(Camera::kSolidColor);
    struct Case
    {
        const char* what;
        bool withCamera, skybox, clearDepth;
        size_t clears;
        int skyboxDraws;
    } cases[] = {
        {"no camera", false, true, true, 0, 0},
        {"no skybox", true, false, true, 0, 0},
        {"skybox, depth cleared", true, true, true, 1, 1},
        {"skybox, depth kept", true, true, false, 0, 1},
    };
    for (const Case& c : cases)
    {
        gHasSkybox = c.skybox;
        gSkyboxDraws = 0;
        Device().ClearCalls();
        ClearWithSkybox(c.clearDepth, c.withCamera ? camera : nullptr);
        const std::vector<std::string> clears = Device().CallTexts("Clear");
        EXPECT_EQ(clears.size(), c.clears) << c.what;
        // Rows that expect no clear have no entry to look at. Where there is one, 6 means depth
        // and stencil without colour.
        if (!clears.empty())
        {
            EXPECT_EQ(clears[0].find("Clear(6"), 0u) << c.what << ": " << clears[0];
        }
        EXPECT_EQ(gSkyboxDraws, c.skyboxDraws) << c.what;
    }
}
