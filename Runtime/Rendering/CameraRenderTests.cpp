/*
 * Renders cameras on a recording device, some of them through a fake VR device, and checks what
 * happens during a render and what is left after it. The fixture installs Step as the camera
 * render step, and Step forwards to gStep, so a test looks into the middle of a render by
 * assigning a lambda there. The VR device, the render step and gStep are global state shared by
 * the tests, and the fixture clears all three after each one.
 */
#include "Runtime/Rendering/Camera.h"

#include "Runtime/Core/Utilities/GlobalCallbacks.h"
#include "Runtime/Objects/VRDeviceForTests.h"
#include "Runtime/Rendering/CameraForTests.h"
#include "Runtime/Rendering/CullResults.h"
#include "Runtime/Rendering/GrabPassServices.h"
#include "Runtime/Rendering/ShadowMapCache.h"
#include "Runtime/Shaders/Shader.h"
#include "Runtime/Shaders/ShaderLang/FastPropertyName.h"
#include "Runtime/Shaders/ShaderLang/ShaderPass.h"
#include "Runtime/Shaders/ShaderPassContext.h"
#include "Runtime/Textures/RenderBufferManager.h"
#include "Runtime/Shaders/ShaderLang/ShaderTags.h"
#include "Runtime/Textures/RenderTextureDeviceForTests.h"
#include "Tests/Support/GfxDevice/RecordingGfxDevice.h"
#include "Tests/Support/LogCapture.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <string>
#include <vector>

namespace
{
// Logs what the renders ask of it; each eye's view moves the eye sideways.
class StereoVR : public VRDeviceForTests
{
public:
    // Entries stand in call order, so a test can check which call came first and last as well as
    // whether a call came at all.
    std::vector<std::string> log;
    // Stays -1 until a target is chosen, so a render step that ran too early would be recorded as
    // -1 and not as a real eye.
    int eye = -1;
    void BeginStereoRendering(Camera&) override { log.push_back("begin"); }
    void SetStereoTarget(int e) override
    {
        eye = e;
        log.push_back("target " + std::to_string(e));
    }
    void EndEye(int e) override { log.push_back("end " + std::to_string(e)); }
    void EndStereoRendering() override { log.push_back("finished"); }
    void GetStereoViewMatrix(int e, Matrix4x4f& out) const override
    {
        // A view matrix is the inverse of the eye's pose: moving the world by +0.5 on x puts eye 0
        // at x = -0.5, and eye 1 at +0.5.
        out.SetTranslate(Vector3f(e == 0 ? 0.5f : -0.5f, 0.0f, 0.0f));
    }
    void GetStereoProjectionMatrix(int, Matrix4x4f& out) const override
    {
        out.SetPerspective(90.0f, 1.0f, 0.1f, 100.0f);
    }
    void GetStereoCullingParameters(Matrix4x4f& view, Matrix4x4f& projection, float& separation) const override
    {
        // The overridden method is const, so logging has to cast that away. Tests take this entry
        // as the sign that one culling serves the eyes.
        const_cast<StereoVR*>(this)->log.push_back("cull parameters");
        view = Matrix4x4f::identity;
        projection.SetPerspective(100.0f, 1.0f, 0.1f, 100.0f);
        separation = 0.064f;
    }
};

bool SameMatrix(const Matrix4x4f& a, const Matrix4x4f& b)
{
    // Compares all 16 floats exactly, with no tolerance, so it suits matrices that were passed
    // through or built by the same steps.
    return std::equal(a.GetPtr(), a.GetPtr() + 16, b.GetPtr());
}

// The render step is installed as a plain function, which cannot capture, so a test's capturing
// lambda is kept here for Step to call. While it is empty the step does nothing.
std::function<void(Camera&, CullResults&)> gStep;

void Step(Camera& camera, CullResults& results)
{
    if (gStep)
        gStep(camera, results);
}

class CameraRenderTest : public CameraTestBaseOver<RenderTextureDeviceTest>
{
protected:
    void SetUp() override
    {
        CameraTestBaseOver<RenderTextureDeviceTest>::SetUp();
        SetCameraRenderStep(&Step);
    }
    void TearDown() override
    {
        // The lambda in gStep usually refers to locals of the test body that has just ended, so
        // the hooks are removed before the base fixture starts tearing down.
        SetCameraRenderStep(nullptr);
        gStep = nullptr;
        SetIVRDevice(nullptr);
        CameraTestBaseOver<RenderTextureDeviceTest>::TearDown();
    }
};
} // namespace

TEST_F(CameraRenderTest, StereoRendersTheEyesOfTheTargetEyeAndMirrorMode)
{
    struct Case
    {
        const char* name;
        // A bit mask of eyes: 1 is the left eye, 2 the right eye and 3 both.
        unsigned targetEye;
        bool mirror;
        bool explicitEyes;
        std::vector<int> eyes;
        // True where the render is expected to ask the VR device for its shared culling
        // parameters.
        bool singleCull;
    };
    // Shared culling is expected for both eyes and for mirror mode, but not for a single target
    // eye or for explicit matrices. The mirror case targets eye 2 on purpose: only eye 0 is drawn,
    // which shows that the mode overrides the mask.
    const Case cases[] = {
        {"both eyes, one culling", 3, false, false, {0, 1}, true},
        {"the right eye alone", 2, false, false, {1}, false},
        {"the left eye alone", 1, false, false, {0}, false},
        {"mirror mode: the left eye, whatever the target", 2, true, false, {0}, true},
        {"explicit eye matrices cull per eye", 3, false, true, {0, 1}, false},
    };
    for (const Case& k : cases)
    {
        StereoVR vr;
        SetIVRDevice(&vr);
        Camera* camera = MakeCameraObject();
        camera->SetTargetEye(k.targetEye);
        camera->SetStereoMirrorMode(k.mirror);
        if (k.explicitEyes)
        {
            Matrix4x4f left, right;
            // These are the matrices the device itself hands out, so what differs from the first
            // case is that they were set explicitly, not their values.
            vr.GetStereoViewMatrix(0, left);
            vr.GetStereoViewMatrix(1, right);
            camera->SetStereoViewMatrices(left, right);
        }
        std::vector<int> rendered;
        // Reads the eye while the render is under way, so the list holds the eyes in the order
        // they were drawn.
        gStep = [&](Camera&, CullResults&) { rendered.push_back(vr.eye); };
        camera->RenderStereo(kRenderFlagSetupViewportAndTarget);
        EXPECT_EQ(rendered, k.eyes) << k.name;
        EXPECT_EQ(vr.log.front(), "begin") << k.name;
        EXPECT_EQ(vr.log.back(), "finished") << k.name;
        const bool culledOnce = std::find(vr.log.begin(), vr.log.end(), "cull parameters") != vr.log.end();
        EXPECT_EQ(culledOnce, k.singleCull) << k.name;
        EXPECT_EQ(camera->GetStereoEyeBegin(), k.eyes.front()) << k.name;
        // The end is one past the last eye: eyes {0, 1} give begin 0 and end 2, and the right eye
        // alone gives begin 1 and end 2.
        EXPECT_EQ(camera->GetStereoEyeEnd(), k.eyes.back() + 1) << k.name;
        // The eyes' matrices were the camera's only for the pass.
        EXPECT_TRUE(camera->IsImplicitWorldToCameraMatrix()) << k.name;
        EXPECT_TRUE(camera->IsImplicitProjectionMatrix()) << k.name;
        // vr is a local of this loop pass, so the global pointer has to be cleared before it goes
        // out of scope.
        SetIVRDevice(nullptr);
    }
}

TEST_F(CameraRenderTest, AStereoCameraKeepsItsShadowMapsFromTheFirstEyeToTheSecond)
{
    StereoVR vr;
    SetIVRDevice(&vr);
    Camera* camera = MakeCameraObject();
    std::vector<size_t> seen;
    gStep = [&](Camera& c, CullResults&)
    {
        // The size is read before the insert, so each entry counts what was there when the eye
        // began: 0 for the first eye, then 1 for the map the first eye put in.
        seen.push_back(c.GetShadowMapCache().Size());
        c.GetShadowMapCache().Insert(CachedShadowMap(), 7);
    };
    camera->RenderStereo(kRenderFlagSetupViewportAndTarget);
    EXPECT_EQ(seen, (std::vector<size_t>{0, 1})) << "the second eye finds the first eye's map";
    EXPECT_EQ(camera->GetShadowMapCache().Size(), 0u) << "emptied after both eyes";
}

TEST_F(CameraRenderTest, AnEyesParametersTakeItsMatricesAndItsPosition)
{
    StereoVR vr;
    SetIVRDevice(&vr);
    Camera* camera = MakeCameraObject();
    // Called directly and not through RenderStereo, so nothing resets the matrices afterwards: the
    // camera keeps the eye's explicit ones, as the next two checks expect.
    const CameraRenderingParams params = camera->ExtractStereoCameraRenderingParams(0);
    EXPECT_FALSE(camera->IsImplicitWorldToCameraMatrix());
    EXPECT_FALSE(camera->IsImplicitProjectionMatrix());
    EXPECT_EQ(params.position, Vector3f(-0.5f, 0.0f, 0.0f)) << "the inverse view's translation";
    Matrix4x4f projection;
    vr.GetStereoProjectionMatrix(0, projection);
    EXPECT_TRUE(SameMatrix(camera->GetProjectionMatrix(), projection));
    EXPECT_TRUE(SameMatrix(params.worldToCamera, camera->GetWorldToCameraMatrix()));
}

TEST_F(CameraRenderTest, RenderingFromInsideItsOwnRenderIsRefusedWithAWarning)
{
    Camera* camera = MakeCameraObject();
    int renders = 0;
    gStep = [&](Camera& c, CullResults& results)
    {
        ++renders;
        // This nested call has to return without reaching the step again. If it were let through,
        // the lambda would call itself without end and the count below would not stay at 1.
        c.Render(results, kRenderFlagSetupViewportAndTarget);
    };
    LogCapture log;
    CullResults results;
    camera->Cull(results);
    camera->Render(results, kRenderFlagSetupViewportAndTarget);
    EXPECT_EQ(renders, 1);
    EXPECT_TRUE(log.Contains("Attempting to render from a camera that is currently rendering."));
}

TEST_F(CameraRenderTest, ADisabledCameraRendersOnlyStandalone)
{
    Camera* camera = MakeCameraObject(0.0f, false);
    int renders = 0;
    gStep = [&](Camera&, CullResults&) { ++renders; };
    CullResults results;
    camera->Cull(results);
    EXPECT_FALSE(results.isValid) << "the camera loop's culling skips it";
    // Takes no cull results from the caller, so the invalid results of the Cull call above do not
    // hold it back.
    camera->StandaloneRender(kRenderFlagSetupViewportAndTarget, nullptr, QueltStr());
    EXPECT_EQ(renders, 1);
    EXPECT_EQ(GetRenderManager().GetCurrentCamera(), nullptr) << "the current camera before it comes back";
    // The added flag leaves the camera current after the call, where the first call put the
    // previous one, null, back.
    camera->StandaloneRender(kRenderFlagSetupViewportAndTarget | kRenderFlagDontRestoreRenderState, nullptr,
                             QueltStr());
    EXPECT_EQ(renders, 2);
    EXPECT_EQ(GetRenderManager().GetCurrentCamera(), camera);
}

TEST_F(CameraRenderTest, AStandaloneRenderPutsTheRenderStateBackUnlessAskedNotTo)
{
    RenderTexture* active = MakeRenderTexture(64, 64);
    Camera* camera = MakeCameraObject();
    camera->SetNormalizedViewportRect(RectT<float>(0.0f, 0.0f, 0.5f, 0.5f));
    GfxDevice& device = GetGfxDevice();
    const RectT<int> before(1, 2, 30, 40);
    Matrix4x4f world;
    world.SetTranslate(Vector3f(4, 5, 6));
    // 10 is 2 with the bit 8 added, and that extra bit is what turns the restore off. The checks
    // expect the old state after the round with 2 and a changed state after the round with 10.
    for (unsigned flags : {2u, 10u})
    {
        // Set anew in each round, so that both flag values start from the same known state.
        RenderTexture::SetActive(active);
        device.SetViewport(before);
        device.SetWorldMatrix(world);
        RectT<int> during;
        gStep = [&](Camera&, CullResults&) { during = device.GetViewport(); };
        camera->StandaloneRender(flags, nullptr, QueltStr());
        // Half of each side gives 400 by 300, since the full target is 800 by 600 pixels.
        EXPECT_EQ(during, RectT<int>(0, 0, 400, 300)) << flags << ": the camera's own viewport";
        const bool restored = flags == 2u;
        // Comparing the equality with restored tests both directions: with 10 the viewport must
        // really differ, not just be allowed to.
        EXPECT_EQ(device.GetViewport() == before, restored) << flags;
        EXPECT_EQ(RenderTexture::GetActive() == active, restored) << flags;
        EXPECT_EQ(SameMatrix(device.GetWorldMatrix(), world), restored) << flags;
    }
}

TEST_F(CameraRenderTest, ALostDeviceSkipsAStandaloneRender)
{
    Camera* camera = MakeCameraObject();
    int renders = 0;
    gStep = [&](Camera&, CullResults&) { ++renders; };
    static_cast<RecordingGfxDevice&>(GetGfxDevice()).SetValidState(false);
    camera->StandaloneRender(kRenderFlagSetupViewportAndTarget, nullptr, QueltStr());
    EXPECT_EQ(renders, 0);
    EXPECT_FALSE(GetGfxDevice().IsInsideFrame()) << "the frame it began is ended";
    // The fixture still tears down with this same device, so its valid state is put back first.
    static_cast<RecordingGfxDevice&>(GetGfxDevice()).SetValidState(true);
}

TEST_F(CameraRenderTest, EveryRenderRaisesTheBeforeRenderCallbackWithItsCamera)
{
    // Static because the callback is a lambda without captures. A static keeps its contents when
    // the test is run again in one process, hence the clear.
    static std::vector<Camera*> cameras;
    cameras.clear();
    auto record = [](Camera* c) { cameras.push_back(c); };
    GlobalCallbacks::Get().beforeCameraRender.Register(record);
    Camera* camera = MakeCameraObject();
    CullResults results;
    camera->Cull(results);
    camera->Render(results, kRenderFlagSetupViewportAndTarget);
    // Left registered, the callback would go on recording the cameras of later tests.
    GlobalCallbacks::Get().beforeCameraRender.Unregister(record);
    EXPECT_EQ(cameras, std::vector<Camera*>{camera});
}

TEST_F(CameraRenderTest, StandaloneSetupMakesTheCameraCurrentAndLoadsItsViewportAndMatrices)
{
    Camera* camera = MakeCameraObject();
    camera->SetNormalizedViewportRect(RectT<float>(0.5f, 0.0f, 0.5f, 1.0f));
    // Moved off the origin so that a view matrix which ignored the transform would not match.
    camera->GetComponent<Transform>().SetPosition(Vector3f(0, 0, 4));
    camera->StandaloneSetup();
    GfxDevice& device = GetGfxDevice();
    EXPECT_EQ(GetRenderManager().GetCurrentCamera(), camera);
    // On a target of 800 by 600, x is 0.5 * 800 = 400, the width is again 400 and the height is
    // the full 600.
    EXPECT_EQ(device.GetViewport(), RectT<int>(400, 0, 400, 600));
    EXPECT_TRUE(SameMatrix(device.GetProjectionMatrix(), camera->GetProjectionMatrix()));
    EXPECT_TRUE(SameMatrix(device.GetViewMatrix(), camera->GetWorldToCameraMatrix()));
}

TEST_F(CameraRenderTest, AReplacementShaderRenderSkipsThePostLayers)
{
    class Counting : public OnRenderObjectNode
    {
    public:
        int calls = 0;
        void CallOnRenderObject() override { ++calls; }
    } node;
    GetRenderManager().AddOnRenderObject(node);
    Shader* replacement = Make<Shader>();
    Camera* camera = MakeCameraObject();
    std::vector<std::pair<const Shader*, int>> seen;
    gStep = [&](Camera&, CullResults& results) {
        seen.push_back({results.replacementShader, results.replacementTagID});
    };
    camera->StandaloneRender(kRenderFlagSetupViewportAndTarget, replacement, QueltStr("RenderType"));
    EXPECT_EQ(node.calls, 0);
    camera->StandaloneRender(kRenderFlagSetupViewportAndTarget, nullptr, QueltStr());
    // This plain render is the control: it shows that the node is reached at all, so the 0 above
    // comes from the replacement shader.
    EXPECT_EQ(node.calls, 1);
    // The camera's own replacement shader, with no tag.
    camera->SetReplacementShader(replacement, QueltStr());
    CullResults results;
    camera->Cull(results);
    camera->Render(results, kRenderFlagSetupViewportAndTarget);
    // The node is a local that the manager's list refers to, so it is taken out before the ASSERT
    // below, which leaves the test at once when it fails.
    node.RemoveFromList();
    ASSERT_EQ(seen.size(), 3u);
    EXPECT_EQ(seen[0].first, replacement);
    EXPECT_EQ(seen[0].second, ShaderLang::GetShaderTagID("RenderType"));
    EXPECT_EQ(seen[1].first, nullptr);
    EXPECT_EQ(seen[2], (std::pair<const Shader*, int>(replacement, -1)));
    EXPECT_EQ(node.calls, 1) << "post layers skipped for the camera's own replacement too";
}

// A named grab pass grabs once per frame: the camera's end of rendering
// gives its texture back, so every frame sees that frame's picture and the
// pool never holds more than the one texture the grabs take turns with.
TEST_F(CameraRenderTest, ANamedGrabPassGrabsEveryFrameFromOnePoolTexture)
{
    // The pool is global and may exist already. One made here is released at the end, and one
    // found here is left to its owner.
    const bool ownPool = GetRenderBufferManager() == nullptr;
    if (ownPool)
        CreateRenderBufferManager();
    InstallGrabPassServices();
    ShaderLang::Pass* grab = QUELT_NEW(ShaderLang::Pass, kMemShader)(ShaderLang::kPassKindGrab);
    grab->SetGrabTextureName(ShaderLang::FastPropertyName::IndexOf("_Behind"));
    gStep = [grab](Camera&, CullResults&)
    {
        ShaderPassContext context(kMemTempAlloc);
        grab->ApplyPass(0, nullptr, context, nullptr);
    };
    Camera* camera = MakeCameraObject();
    camera->SetNormalizedViewportRect(RectT<float>(0.0f, 0.0f, 0.25f, 0.25f));
    RecordingGfxDevice& device = static_cast<RecordingGfxDevice&>(GetGfxDevice());
    device.ClearCalls();
    RenderBufferManager& pool = *GetRenderBufferManager();
    // An existing pool may have made textures before, so the check at the end uses the difference
    // and not the total.
    const uint32_t madeBefore = pool.GetCreationCount();
    for (int frame = 0; frame < 100; ++frame)
    {
        CullResults results;
        camera->Cull(results);
        camera->Render(results, kRenderFlagSetupViewportAndTarget);
        // Checked inside the loop, so a texture that is not given back is reported with the first
        // frame that kept it.
        ASSERT_EQ(pool.GetTakenCount(), 0u) << "frame " << frame;
    }
    // The two checks work against each other: reusing an earlier frame's picture would give fewer
    // than 100 grabs, while making a new texture for each grab would exceed the limit of one.
    EXPECT_EQ(device.CountCalls("GrabIntoRenderTexture"), 100);
    EXPECT_LE(pool.GetCreationCount() - madeBefore, 1u);
    // gStep holds the raw pointer to the pass, so it is emptied before the pass is released. The
    // pool goes last, after the grab services that take textures from it.
    gStep = nullptr;
    grab->Release();
    RemoveGrabPassServices();
    if (ownPool)
        ReleaseRenderBufferManager();
}
