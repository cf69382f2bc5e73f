/*
 * Checks the order in which cameras render, how changes during a pass are delayed, and the
 * manager's callbacks and clean-up hooks. The fixture installs a render step that notes each
 * camera in place of drawing it, so a test compares the noted sequence with the one it expects. A
 * test can also set a function that runs inside that step, which is how it changes cameras or the
 * scene in the middle of a pass. The manager, the scene and the clean-up list are shared between
 * tests, so what a test adds it also takes out.
 */
#include "Runtime/Rendering/RenderManager.h"

#include "Runtime/GfxDevice/GfxDeviceCleanupCallbacks.h"
#include "Runtime/Objects/VRDeviceForTests.h"
#include "Runtime/Rendering/CameraForTests.h"
#include "Runtime/Rendering/CullResults.h"
#include "Runtime/Rendering/RendererScene.h"
#include "Runtime/Textures/RenderTexture.h"
#include "Tests/Support/GfxDevice/RecordingGfxDevice.h"
#include "Tests/Support/LogCapture.h"

#include <gtest/gtest.h>

#include <string>
#include <utility>
#include <vector>

namespace
{
std::vector<Camera*>* gRendered = nullptr;
// Called after the camera is noted, while the manager is still inside its pass.
std::function<void(Camera&)> gDuringRender;

void RecordingRenderStep(Camera& camera, CullResults&)
{
    if (gRendered != nullptr)
        gRendered->push_back(&camera);
    if (gDuringRender)
        gDuringRender(camera);
}

class RenderManagerTest : public CameraTestBase
{
protected:
    void SetUp() override
    {
        CameraTestBase::SetUp();
        gRendered = &m_Rendered;
        SetCameraRenderStep(&RecordingRenderStep);
    }
    // The hooks go before the base class tears down, so no later render reaches this fixture's
    // vector. The function is cleared as well because it captures locals of the test by reference.
    void TearDown() override
    {
        SetCameraRenderStep(nullptr);
        gRendered = nullptr;
        gDuringRender = nullptr;
        CameraTestBase::TearDown();
    }
    std::vector<Camera*> m_Rendered;
};

// The caller destroys the texture through the owned list, after taking it off any camera. Unequal
// sides make a swapped width and height show up in the rectangle check.
RenderTexture* MakeTarget(std::vector<Object*>& owned)
{
    RenderTexture* texture =
        static_cast<RenderTexture*>(Object::Produce(ClassID(RenderTexture), 0, kMemBaseObject, kCreateObjectDefault));
    texture->SetWidth(256);
    texture->SetHeight(128);
    owned.push_back(texture);
    return texture;
}

class RecordingRenderObject : public OnRenderObjectNode
{
public:
    std::string name;
    std::vector<std::string>* log = nullptr;
    bool unlinkSelf = false;
    OnRenderObjectNode* addDuring = nullptr;
    // Logs before it unlinks itself or adds another, so the log shows the call even for a node
    // that leaves during it. The log pointer must be set before the first call.
    void CallOnRenderObject() override
    {
        log->push_back(name);
        if (unlinkSelf)
            RemoveFromList();
        if (addDuring != nullptr)
            GetRenderManager().AddOnRenderObject(*addDuring);
    }
};

// Does nothing when drawn; the queue test needs just distinct addresses to compare.
class StubRenderObject : public RenderObject
{
public:
    void AddToRenderNodeQueue(RenderNodeQueue&, int) override {}
    void RenderRenderObject(const CullResults&, ShaderPassContext&) override {}
};
} // namespace

TEST_F(RenderManagerTest, CamerasRenderByDepthAndEqualDepthsKeepTheirOrder)
{
    Camera* first = MakeCameraObject(0.0f);
    // Goes before the first camera, since 0 is deeper than -1; the third finds nothing deeper than
    // 0 and lands at the end.
    Camera* second = MakeCameraObject(-1.0f);
    Camera* third = MakeCameraObject(0.0f);
    RenderAllCameras();
    EXPECT_EQ(m_Rendered, (std::vector<Camera*>{second, first, third}));
    // The pass leaves the last camera drawn as the current one.
    EXPECT_EQ(GetRenderManager().GetCurrentCamera(), third);
}

TEST_F(RenderManagerTest, SetDepthResortsAnEnabledCameraOnly)
{
    Camera* a = MakeCameraObject(0.0f);
    Camera* b = MakeCameraObject(1.0f);
    // Moves from depth 0 to 2 and so passes the camera at 1.
    a->SetDepth(2.0f);
    RenderAllCameras();
    EXPECT_EQ(m_Rendered, (std::vector<Camera*>{b, a}));
    Camera* off = MakeCameraObject(5.0f, false);
    // A disabled camera is in neither list, and changing its depth must not bring it in: the count
    // stays at two.
    off->SetDepth(-5.0f);
    EXPECT_EQ(GetRenderManager().GetOnscreenCameras().size(), 2u);
}

TEST_F(RenderManagerTest, ChangesDuringAPassApplyAfterIt)
{
    Camera* a = MakeCameraObject(0.0f);
    Camera* b = MakeCameraObject(1.0f);
    Camera* c = nullptr;
    gDuringRender = [&](Camera& camera)
    {
        if (&camera == a)
        {
            // Queues the removal, so the loop still comes to this camera, and CullAndRender then
            // turns it away because it is disabled.
            b->SetEnabled(false);
            c = MakeCameraObject(2.0f);
            EXPECT_EQ(GetRenderManager().GetOnscreenCameras().size(), 2u) << "queued, not applied";
        }
    };
    RenderAllCameras();
    EXPECT_EQ(m_Rendered, (std::vector<Camera*>{a})) << "the disabled camera is skipped at its turn";
    // Cleared before the second frame, or the first camera would create yet another one.
    gDuringRender = nullptr;
    EXPECT_EQ(GetRenderManager().GetOnscreenCameras(),
              (RenderManager::CameraList{a->GetInstanceID(), c->GetInstanceID()}));
    m_Rendered.clear();
    RenderAllCameras();
    EXPECT_EQ(m_Rendered, (std::vector<Camera*>{a, c}));
}

TEST_F(RenderManagerTest, ATargetChangeMovesTheCameraBetweenLists)
{
    std::vector<Object*> owned;
    Camera* onscreen = MakeCameraObject(0.0f);
    // Deeper than the other camera, so it renders first below because of its list and not its
    // depth.
    Camera* offscreen = MakeCameraObject(5.0f);
    RenderTexture* texture = MakeTarget(owned);
    offscreen->SetTargetTexture(texture);
    EXPECT_EQ(offscreen->GetCameraRect(true), RectT<float>(0, 0, 256, 128)) << "the texture's size";
    RenderManager& manager = GetRenderManager();
    EXPECT_EQ(manager.GetOffscreenCameras(), (RenderManager::CameraList{offscreen->GetInstanceID()}));
    RenderAllCameras();
    EXPECT_EQ(m_Rendered, (std::vector<Camera*>{offscreen, onscreen})) << "off-screen cameras first";
    // Back among the on-screen cameras, and the texture is no longer in use when it is destroyed
    // below.
    offscreen->SetTargetTexture(nullptr);
    EXPECT_TRUE(manager.GetOffscreenCameras().empty());
    EXPECT_EQ(manager.GetOnscreenCameras().size(), 2u);
    for (Object* o : owned)
        DestroySingleObject(o);
}

TEST_F(RenderManagerTest, AnInactiveDisplayIsSkipped)
{
    m_Screen.displays = {{800, 600}, {800, 600}};
    m_Screen.active = {true, false};
    Camera* main = MakeCameraObject(0.0f);
    Camera* side = MakeCameraObject(1.0f);
    // The camera stays in the on-screen list although its display is off; the display decides at
    // render time, so switching it on is enough to draw the camera.
    side->SetTargetDisplay(1);
    RenderAllCameras();
    EXPECT_EQ(m_Rendered, (std::vector<Camera*>{main}));
    m_Screen.active = {true, true};
    m_Rendered.clear();
    RenderAllCameras();
    EXPECT_EQ(m_Rendered, (std::vector<Camera*>{main, side}));
}

TEST_F(RenderManagerTest, RemovingTheCurrentCameraMakesTheFirstOnscreenOneCurrent)
{
    Camera* a = MakeCameraObject(0.0f);
    Camera* b = MakeCameraObject(1.0f);
    RenderManager& manager = GetRenderManager();
    manager.SetCurrentCamera(b);
    // With the second camera gone the list holds just the first, which becomes current; once that
    // is disabled too, the list is empty and the ID falls to 0.
    b->SetEnabled(false);
    EXPECT_EQ(manager.GetCurrentCamera(), a);
    a->SetEnabled(false);
    EXPECT_EQ(manager.GetCurrentCamera(), nullptr);
}

TEST_F(RenderManagerTest, RenderObjectsShareQueuesInInsertionOrderAndRemoveEverywhere)
{
    StubRenderObject x, y;
    RenderManager& manager = GetRenderManager();
    manager.AddRenderObject(&x, 3000);
    manager.AddRenderObject(&y, 2501);
    // The same object under a second queue. Within 3000 it comes after the one added earlier, and
    // 2501 sorts before both.
    manager.AddRenderObject(&y, 3000);
    std::vector<std::pair<int, RenderObject*>> seen(manager.GetRenderObjects().begin(),
                                                    manager.GetRenderObjects().end());
    EXPECT_EQ(seen, (std::vector<std::pair<int, RenderObject*>>{{2501, &y}, {3000, &x}, {3000, &y}}));
    // Takes both entries of the object at once, so three become one.
    manager.RemoveRenderObject(&y);
    EXPECT_EQ(manager.GetRenderObjects().size(), 1u);
    // The objects live on the stack, so the manager must not keep their addresses after the test.
    manager.RemoveRenderObject(&x);
    EXPECT_TRUE(manager.GetRenderObjects().empty());
}

TEST_F(RenderManagerTest, ABehaviourUnlinkingItselfInOnRenderObjectLeavesTheOthers)
{
    std::vector<std::string> log;
    RecordingRenderObject a, b, c, late;
    a.name = "a";
    b.name = "b";
    c.name = "c";
    late.name = "late";
    for (RecordingRenderObject* node : {&a, &b, &c, &late})
        node->log = &log;
    b.unlinkSelf = true;
    // Added while the first node is being called: it goes to the front of the main list, which
    // this round no longer reads.
    a.addDuring = &late;
    RenderManager& manager = GetRenderManager();
    // Each joins at the front: the last added is called first.
    manager.AddOnRenderObject(c);
    manager.AddOnRenderObject(b);
    manager.AddOnRenderObject(a);
    manager.InvokeOnRenderObject();
    EXPECT_EQ(log, (std::vector<std::string>{"a", "b", "c"})) << "one added in the loop waits";
    log.clear();
    a.addDuring = nullptr;
    manager.InvokeOnRenderObject();
    // The main list grew as a, then late and a; b came and left, and c joined at the end.
    EXPECT_EQ(log, (std::vector<std::string>{"late", "a", "c"})) << "linked at the front while the loop ran";
    // The nodes are locals and the manager's list outlives them, so each is unlinked; this also
    // covers the one that had already left.
    for (RecordingRenderObject* node : {&a, &b, &c, &late})
        node->RemoveFromList();
}

TEST_F(RenderManagerTest, WithoutAVRDeviceAStereoScreenCameraRendersOnceInMono)
{
    m_Screen.stereo = true;
    MakeCameraObject(0.0f);
    RenderAllCameras();
    EXPECT_EQ(m_Rendered.size(), 1u) << "no VR device: one mono view";
    m_Rendered.clear();
    VRDeviceForTests vr;
    SetIVRDevice(&vr);
    RenderAllCameras();
    // One camera is noted twice, once for each eye.
    EXPECT_EQ(m_Rendered.size(), 2u) << "target eye 3: both eyes from one culling";
    // The device is a local, so it is unset before it goes out of scope.
    SetIVRDevice(nullptr);
}

namespace
{
// Each number makes a separate function with its own address, so the list can be filled with
// callbacks that differ and later be emptied one by one.
template <int N> void FillerCallback() {}
template <int... N> void FillList(CallbackArray& list, std::integer_sequence<int, N...>)
{
    (list.Register(&FillerCallback<N>), ...);
}
template <int... N> void EmptyList(CallbackArray& list, std::integer_sequence<int, N...>)
{
    (list.Unregister(&FillerCallback<N>), ...);
}
} // namespace

TEST_F(RenderManagerTest, TheDevicesCleanupDropsEveryCamerasIntermediateRenderers)
{
    InstallCameraRenderTargetServices();
    // The second call finds the callback already registered and adds nothing.
    InstallCameraRenderTargetServices();
    CallbackArray& cleanup = GetGfxDeviceCleanupCallbacks();
    EXPECT_EQ(cleanup.GetNumRegistered(), 1u) << "registered once however often installed";
    Camera* onscreen = MakeCameraObject();
    std::vector<Object*> owned;
    Camera* offscreen = MakeCameraObject();
    // Puts one camera in each list, so both loops of the clearing are exercised.
    offscreen->SetTargetTexture(MakeTarget(owned));
    for (Camera* camera : {onscreen, offscreen})
        for (int i = 0; i < 3; ++i)
            AddMeshIntermediateRendererWithBounds(Matrix4x4f::identity, nullptr, AABB(), PPtr<Quelt::Material>(), 0, 1,
                                                  true, 0, &camera->GetIntermediateRenderers());
    RecordingGfxDevice device;
    // The device's reset is what runs the registered clean-up callbacks here; the test never calls
    // the manager itself.
    device.ResetDynamicResources();
    EXPECT_EQ(0u, onscreen->GetIntermediateRenderers().GetRendererCount());
    EXPECT_EQ(0u, offscreen->GetIntermediateRenderers().GetRendererCount());
    offscreen->SetTargetTexture(nullptr);
    for (Object* object : owned)
        DestroySingleObject(object);
    UninstallCameraRenderTargetServices();
    EXPECT_EQ(cleanup.GetNumRegistered(), 0u);
}

TEST_F(RenderManagerTest, AFullCleanupListRefusesTheRenderManager)
{
    CallbackArray& cleanup = GetGfxDeviceCleanupCallbacks();
    FillList(cleanup, std::make_integer_sequence<int, CallbackArray::kMaxCallback>());
    // Starts after the list is filled, so the message it finds comes from the refused
    // installation.
    LogCapture log;
    InstallCameraRenderTargetServices();
    EXPECT_TRUE(log.Contains("Callback registration failed. Increase kMaxCallback."));
    EXPECT_EQ(cleanup.GetNumRegistered(), uint32_t(CallbackArray::kMaxCallback));
    EmptyList(cleanup, std::make_integer_sequence<int, CallbackArray::kMaxCallback>());
    // The callback was never registered, so removing it has to leave the count at 0.
    UninstallCameraRenderTargetServices();
    EXPECT_EQ(cleanup.GetNumRegistered(), 0u);
}

TEST_F(RenderManagerTest, EachScreenCameraTakesNewOcclusionDataAndLeavesNoRefusedRemovalBehind)
{
    RendererScene& scene = GetRendererScene();
    const size_t nodesBefore = scene.GetNodeCount();
    const int handle = scene.AddRendererInternal(nullptr, 0, AABB());
    Camera* first = MakeCameraObject(0.0f);
    Camera* second = MakeCameraObject(1.0f);
    scene.MarkOcclusionDataChanged();
    std::vector<std::pair<bool, size_t>> seen; // changed flag, pending removals
    gDuringRender = [&](Camera& camera)
    {
        // Noted before the removal below, so the first entry shows the state the camera found: the
        // data already taken and nothing pending.
        seen.emplace_back(scene.IsOcclusionDataChanged(), scene.GetPendingRemovalCount());
        if (&camera != first)
            return;
        // As while culling sends script messages: the removal waits.
        scene.SetRefuseAddRemove(true);
        // Refused for now and kept as pending. The manager applies it once this camera is done, so
        // the second camera sees a count of 0.
        scene.RemoveRenderer(handle);
        scene.SetRefuseAddRemove(false);
    };
    RenderAllCameras();
    EXPECT_EQ(m_Rendered, (std::vector<Camera*>{first, second}));
    EXPECT_EQ(seen, (std::vector<std::pair<bool, size_t>>{{false, 0}, {false, 0}}))
        << "the data is taken before the first camera, the removal applied before the second";
    // The added node is really gone, not just cleared from the pending ones.
    EXPECT_EQ(scene.GetNodeCount(), nodesBefore);
}
