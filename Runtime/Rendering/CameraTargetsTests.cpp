/*
 * Checks where a camera ends up rendering after its targets are set, refused, destroyed or
 * released. The tests create render textures over a test device, give them to a camera as a target
 * or as script buffers, and compare the handles the camera stores, the active texture and the
 * colour surface the device has bound. Captured log output tells a refused or forced change from a
 * quiet one. A null handle in these checks stands for the back buffer.
 */
#include "Runtime/Rendering/Camera.h"

#include "Runtime/Rendering/CameraForTests.h"
#include "Runtime/Rendering/RenderManager.h"
#include "Runtime/Textures/RenderTexture.h"
#include "Runtime/Textures/RenderTextureDeviceForTests.h"
#include "Tests/Support/LogCapture.h"

#include <gtest/gtest.h>

#include <algorithm>

namespace
{
class CameraTargetsTest : public CameraTestBaseOver<RenderTextureDeviceTest>
{
protected:
    // The surfaces must exist before ColorOf and DepthOf read them, so a failed creation is
    // reported here.
    RenderTexture* Created(int width, int height)
    {
        RenderTexture* texture = MakeRenderTexture(width, height);
        EXPECT_TRUE(texture->Create());
        return texture;
    }
    // Pairs the texture's ID with its surface, the two parts that SetTargetBuffersScript resolves
    // separately.
    static ScriptingRenderBuffer ColorOf(RenderTexture* texture)
    {
        return ScriptingRenderBuffer{texture->GetInstanceID(), texture->GetColorSurfaceHandle().object};
    }
    static ScriptingRenderBuffer DepthOf(RenderTexture* texture)
    {
        return ScriptingRenderBuffer{texture->GetInstanceID(), texture->GetDepthSurfaceHandle().object};
    }
};

const char* const kMixColors = "You're trying to mix color buffers from RenderTexture and from screen.";
const char* const kMixDepth = "You're trying to mix color and depth buffers from RenderTexture and from screen.";
const char* const kSameSize = "Camera.SetTargetBuffers can only accept RenderBuffers with same size.";
} // namespace

TEST_F(CameraTargetsTest, ScriptBuffersMustAllComeFromTexturesOrTheScreenAndShareASize)
{
    RenderTexture* a = Created(64, 32);
    RenderTexture* b = Created(64, 32);
    RenderTexture* small = Created(32, 32);
    // ID 0 finds no texture and the null pointer gives an empty handle, so this one value means
    // the screen for colour and depth alike.
    const ScriptingRenderBuffer screen{0, nullptr};
    struct Case
    {
        const char* name;
        std::vector<ScriptingRenderBuffer> colors;
        ScriptingRenderBuffer depth;
        const char* error;
    };
    // Sizes are compared last, after the kinds agree. With a 64x32 colour 0 and a 32x32 colour 1
    // the size loop stops at index 1; with one colour and the small texture's depth it also stops
    // at index 1, which is then the depth's turn.
    const Case cases[] = {
        {"two textures and a texture depth", {ColorOf(a), ColorOf(b)}, DepthOf(a), nullptr},
        {"the screen's own buffers", {screen}, screen, nullptr},
        {"a texture beside the screen", {ColorOf(a), screen}, DepthOf(a), kMixColors},
        {"a texture colour over the screen's depth", {ColorOf(a)}, screen, kMixDepth},
        {"the screen's colour over a texture depth", {screen}, DepthOf(a), kMixDepth},
        {"colours of two sizes", {ColorOf(a), ColorOf(small)}, DepthOf(a), kSameSize},
        {"a depth of another size", {ColorOf(a)}, DepthOf(small), kSameSize},
    };
    for (const Case& k : cases)
    {
        // A new camera for each case, so that targets accepted by one case can't pass for the
        // result of the next.
        Camera* camera = MakeCameraObject();
        LogCapture log;
        camera->SetTargetBuffersScript(int(k.colors.size()), k.colors.data(), &k.depth);
        if (k.error != nullptr)
        {
            EXPECT_TRUE(log.Contains(k.error)) << k.name;
            // A single message shows that the call returned at its first failed check.
            EXPECT_EQ(log.Count(), 1u) << k.name;
            EXPECT_EQ(camera->GetTargetColorBuffer().object, nullptr) << k.name << ": the old targets stay";
            EXPECT_EQ(camera->GetTargetColorBufferCount(), 1) << k.name;
            continue;
        }
        EXPECT_EQ(log.Count(), 0u) << k.name;
        EXPECT_EQ(camera->GetTargetColorBufferCount(), int(k.colors.size())) << k.name;
        // The screen's buffers are kept as empty handles: binding finds the
        // device's back buffer of the moment.
        EXPECT_EQ(camera->GetTargetColorBuffer().object, k.colors[0].m_BufferPtr)
            << k.name << ": null is the back buffer";
    }
}

TEST_F(CameraTargetsTest, ScriptBuffersWithoutAColorBufferAreRefused)
{
    Camera* camera = MakeCameraObject();
    const ScriptingRenderBuffer screen{0, nullptr};
    LogCapture log;
    // A count of 0 and a null colour array are both stopped by the first check, before the arrays
    // are read, with one error each.
    camera->SetTargetBuffersScript(0, &screen, &screen);
    camera->SetTargetBuffersScript(1, nullptr, &screen);
    EXPECT_EQ(log.Count(), 2u);
    EXPECT_EQ(camera->GetTargetColorBufferCount(), 1);
}

TEST_F(CameraTargetsTest, TextureBuffersFromScriptsMakeTheCameraRenderIntoThem)
{
    RenderTexture* a = Created(64, 32);
    Camera* camera = MakeCameraObject();
    const ScriptingRenderBuffer color = ColorOf(a), depth = DepthOf(a);
    camera->SetTargetBuffersScript(1, &color, &depth);
    // Explicit buffers keep the camera on screen: it has no target texture.
    EXPECT_EQ(camera->GetTargetTexture(), nullptr);
    // The next check needs this call's side effect: with no current target, the camera takes the
    // owner of buffer 0 as one.
    EXPECT_FALSE(camera->ApplyRenderTexture()) << "a texture is bound";
    EXPECT_EQ(camera->GetCurrentTargetTexture(), a) << "the owner of colour buffer 0";
    EXPECT_EQ(GetGfxDevice().GetActiveRenderColorSurface(0).object, a->GetColorSurfaceHandle().object);
}

TEST_F(CameraTargetsTest, ApplyRenderTextureBindsTheCurrentTargetOrTheScreen)
{
    RenderTexture* target = Created(128, 64);
    Camera* camera = MakeCameraObject();
    EXPECT_TRUE(camera->ApplyRenderTexture());
    EXPECT_EQ(camera->GetCurrentTargetTexture(), nullptr);
    EXPECT_EQ(RenderTexture::GetActive(), nullptr);

    // The camera's stored handles are still those of the screen; the current target goes before
    // them.
    camera->SetCurrentTargetTexture(target);
    EXPECT_FALSE(camera->ApplyRenderTexture());
    EXPECT_EQ(RenderTexture::GetActive(), target);
    EXPECT_EQ(GetGfxDevice().GetActiveRenderColorSurface(0).object, target->GetColorSurfaceHandle().object);
}

// A resolution switch may give the device a new back buffer (a new GL
// context brings new surfaces and frees the old): a camera back on the
// screen keeps no surface of its own, so nothing of it can go stale, and
// binding finds the device's back buffer.
TEST_F(CameraTargetsTest, ACameraOnTheScreenBindsTheBackBufferTheDeviceHasNow)
{
    // Goes through a texture first, so the null handles below show that its surfaces were dropped,
    // not just that none were set.
    RenderTexture* target = Created(64, 32);
    Camera* camera = MakeCameraObject();
    camera->SetTargetTexture(target);
    camera->SetTargetTexture(nullptr);
    EXPECT_EQ(camera->GetTargetColorBuffer().object, nullptr);
    EXPECT_EQ(camera->GetTargetDepthBuffer().object, nullptr);

    EXPECT_TRUE(camera->ApplyRenderTexture());
    EXPECT_EQ(GetGfxDevice().GetActiveRenderColorSurface(0).object, GetGfxDevice().GetBackBufferColorSurface().object);
}

TEST_F(CameraTargetsTest, BuiltinRenderTexturesAreTheActiveOneAndTheCurrentTarget)
{
    RenderTexture* active = Created(32, 32);
    RenderTexture* target = Created(64, 64);
    Camera* camera = MakeCameraObject();
    camera->SetCurrentTargetTexture(target);
    // Two different textures, so that a mix-up of slots 1 and 2 would show.
    RenderTexture::SetActive(active);
    EXPECT_EQ(camera->GetBuiltinRenderTexture(1), active);
    EXPECT_EQ(camera->GetBuiltinRenderTexture(2), target);
    for (int slot : {0, 3, 14})
        EXPECT_EQ(camera->GetBuiltinRenderTexture(slot), nullptr) << "the loop's slots are empty outside a render";
}

TEST_F(CameraTargetsTest, ADestroyedCameraReleasesItsTargetTexturesSurfacesQuietly)
{
    RenderTexture* target = Created(64, 64);
    Camera* camera = Make<Camera>();
    camera->SetTargetTexture(target);
    // The fixture's list must forget the camera before it is destroyed by hand, or it would keep a
    // dangling pointer.
    m_Objects.erase(std::find(m_Objects.begin(), m_Objects.end(), camera));
    LogCapture log;
    DestroySingleObject(camera);
    EXPECT_FALSE(target->IsCreated());
    EXPECT_EQ(log.Count(), 0u);
}

// The engine's release of every render texture (a device reset) keeps a
// camera on its script-made target, silently, and the camera makes it again
// when it next renders into it; a release of that texture alone takes the
// camera back to the screen with the error.
TEST_F(CameraTargetsTest, ReleasingAllRenderTexturesKeepsACamerasTargetWhereReleasingItAloneDoesNot)
{
    InstallCameraRenderTargetServices();
    RenderTexture* target = Created(64, 32);
    // Were the target persistent, releasing it alone would keep it too, and the last part of the
    // test would not hold.
    ASSERT_FALSE(target->IsPersistent());
    Camera* camera = MakeCameraObject();
    camera->SetTargetTexture(target);
    {
        // The inner scope ends this capture before the second one starts.
        LogCapture log;
        RenderTexture::ReleaseAll();
        EXPECT_EQ(log.Count(), 0u);
        EXPECT_FALSE(RenderTexture::IsReleasingAll());
    }
    EXPECT_FALSE(target->IsCreated());
    EXPECT_EQ(camera->GetTargetTexture(), target);
    EXPECT_EQ(camera->GetTargetColorBuffer().object, nullptr) << "the released surface is forgotten";
    EXPECT_EQ(GetRenderManager().GetOffscreenCameras(), (RenderManager::CameraList{camera->GetInstanceID()}));
    camera->SetCurrentTargetTexture(target);
    target->Create();
    // The stored handles are still empty, so the binding reaches the new surface through the
    // current target texture itself.
    EXPECT_FALSE(camera->ApplyRenderTexture());
    EXPECT_EQ(GetGfxDevice().GetActiveRenderColorSurface(0).object, target->GetColorSurfaceHandle().object);

    LogCapture log;
    // Outside ReleaseAll, and with a texture that isn't persistent, losing the surfaces resets the
    // camera to the back buffer.
    target->Release();
    EXPECT_TRUE(log.Contains("Releasing render texture that is set as Camera.targetTexture!"));
    EXPECT_EQ(camera->GetTargetTexture(), nullptr);
    UninstallCameraRenderTargetServices();
}
