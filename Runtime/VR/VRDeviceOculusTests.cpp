// The head-mounted device over a fake headset plug-in that records each call
// and its thread: the plug-in's loading and its refusals, the order of the
// control events and of each frame's calls on the rendering thread, the eye
// texture each eye renders into, the poses read from the plug-in, and the
// render scale the plug-in is sent.

#include "Runtime/VR/VRDeviceOculus.h"

#include "Runtime/GfxDevice/GfxDeviceSelection.h"
#include "Runtime/GfxDevice/Threaded/GfxDeviceClient.h"
#include "Runtime/Objects/ManagerContext.h"
#include "Runtime/Player/GfxDeviceSetup.h"
#include "Runtime/Player/PlayerLoop.h"
#include "Runtime/Player/PlayerSettings.h"
#include "Runtime/Rendering/CameraForTests.h"
#include "Runtime/Textures/RenderTexture.h"
#include "Runtime/VR/VRModule.h"
#include "Tests/Support/GfxDevice/RecordingGfxDevice.h"
#include "Tests/Support/LogCapture.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <functional>
#include <cstdio>
#include <dlfcn.h>
#include <fstream>
#include <ftw.h>
#include <pthread.h>
#include <set>
#include <sstream>
#include <string>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

namespace VRDeviceOculusTests
{
// A data folder of its own below the process's temporary folder.
class DataFolder
{
public:
    DataFolder()
    {
        static int counter = 0;
        m_Path = Root() + "/" + std::to_string(++counter);
        mkdir(m_Path.c_str(), 0755);
    }
    const std::string& Path() const { return m_Path; }
    std::string operator/(const std::string& relative) const { return m_Path + "/" + relative; }
    void MakeFolder(const std::string& relative) const { mkdir((m_Path + "/" + relative).c_str(), 0755); }
    void Copy(const char* source, const std::string& relative) const
    {
        std::ifstream in(source, std::ios::binary);
        std::ofstream out(m_Path + "/" + relative, std::ios::binary);
        out << in.rdbuf();
    }

private:
    // Copies of a loaded library stay until the process ends: a new copy
    // must not land on the file of one the system loader still holds.
    static std::string Root()
    {
        static std::string root;
        if (root.empty())
        {
            char pattern[] = "/tmp/quelt-vr-XXXXXX";
            root = mkdtemp(pattern) != nullptr ? pattern : "/nonexistent";
            std::atexit(&RemoveRoot);
        }
        return root;
    }
    static int RemoveOne(const char* path, const struct stat*, int, FTW*) { return std::remove(path); }
    static void RemoveRoot() { nftw(Root().c_str(), &RemoveOne, 16, FTW_DEPTH | FTW_PHYS); }
    std::string m_Path;
};

// One recorded plug-in call: its text and whether the test's thread made it.
struct HeadsetCall
{
    std::string text;
    unsigned long thread;
};

// The fake plug-in's controls, through the library the device loaded.
class FakeHeadset
{
public:
    void Bind(void* module)
    {
        m_Read = reinterpret_cast<size_t (*)(char*, size_t)>(dlsym(module, "FakeHeadsetRead"));
        m_Reset = reinterpret_cast<void (*)()>(dlsym(module, "FakeHeadsetReset"));
        m_SetPose = reinterpret_cast<void (*)(int, float, float, float, float, float, float, float)>(
            dlsym(module, "FakeHeadsetSetPose"));
        m_SetFocus = reinterpret_cast<void (*)(int)>(dlsym(module, "FakeHeadsetSetFocus"));
        m_Clear = reinterpret_cast<void (*)()>(dlsym(module, "FakeHeadsetClear"));
        m_SetPresent = reinterpret_cast<void (*)(int)>(dlsym(module, "FakeHeadsetSetPresent"));
        m_SetResults = reinterpret_cast<void (*)(int, int)>(dlsym(module, "FakeHeadsetSetResults"));
    }
    bool IsReady() const
    {
        return m_Read && m_Reset && m_SetPose && m_SetFocus && m_Clear && m_SetPresent && m_SetResults;
    }
    std::vector<HeadsetCall> Calls() const
    {
        std::vector<char> text(256 * 1024 + 1);
        m_Read(text.data(), text.size());
        std::vector<HeadsetCall> calls;
        std::istringstream in(text.data());
        for (std::string line; std::getline(in, line);)
        {
            const size_t at = line.rfind(" @");
            calls.push_back({line.substr(0, at), std::stoul(line.substr(at + 2))});
        }
        return calls;
    }
    std::vector<std::string> Texts() const
    {
        std::vector<std::string> texts;
        for (const HeadsetCall& call : Calls())
            texts.push_back(call.text);
        return texts;
    }
    void Reset() const { m_Reset(); }
    void Clear() const { m_Clear(); }
    void SetFocus(bool focus) const { m_SetFocus(focus ? 1 : 0); }
    void SetPresent(bool present) const { m_SetPresent(present ? 1 : 0); }
    // What "ovrp_Initialize" and "ovrp_SetCaps" answer (0 fails).
    void SetResults(int initialize, int setCaps) const { m_SetResults(initialize, setCaps); }
    void SetPose(int eye, Quaternionf q, Vector3f p) const { m_SetPose(eye, q.x, q.y, q.z, q.w, p.x, p.y, p.z); }

private:
    size_t (*m_Read)(char*, size_t) = nullptr;
    void (*m_Reset)() = nullptr;
    void (*m_SetPose)(int, float, float, float, float, float, float, float) = nullptr;
    void (*m_SetFocus)(int) = nullptr;
    void (*m_Clear)() = nullptr;
    void (*m_SetPresent)(int) = nullptr;
    void (*m_SetResults)(int, int) = nullptr;
};

// Render textures up to 256 pixels in every format.
void RenderTextureCaps(GraphicsCaps& caps)
{
    caps.hasRenderToTexture = true;
    caps.maxRenderTextureSize = 256;
    caps.npotRenderTextures = 1;
    for (bool& format : caps.supportsRenderTextureFormat)
        format = true;
    caps.hasNativeDepthTexture = true;
}

RecordingGfxDevice* NewRecordingDevice()
{
    return QUELT_NEW(RecordingGfxDevice, kMemGfxDevice)(kGfxRendererOpenGLCore, &RenderTextureCaps);
}

GfxDevice* MakeRecordingDevice(const GfxDeviceFactoryRequest&)
{
    return NewRecordingDevice();
}

enum DeviceMode
{
    kDirectDevice,
    kThreadedDevice,
};

// Player settings with VR support, cameras over a test screen, and the
// recording device alone or behind a client with its worker thread.
class VRDeviceOculusTest : public CameraTestBase
{
protected:
    void SetUp() override
    {
        CameraTestBase::SetUp();
        ResetVRModuleForTests();
        ResetPlayerLoopStateForTests();
        m_SavedSettings = GetManagerPtrFromContext(ManagerContext::kPlayerSettings);
        m_Settings = Produce<PlayerSettings>();
        m_Settings->Reset();
        m_Settings->virtualRealitySupported = true;
        m_Settings->runInBackground = false;
        SetManagerInContext(ManagerContext::kPlayerSettings, m_Settings);
        RenderTexture::CreateSurfaceMap();
    }
    void TearDown() override
    {
        ResetVRModuleForTests();
        SetVRPluginDataFolderForTests(QueltStr());
        DestroyDevice();
        RenderTexture::DestroySurfaceMap();
        ResetPlayerLoopStateForTests();
        SetManagerInContext(ManagerContext::kPlayerSettings, m_SavedSettings);
        DestroySingleObject(m_Settings);
        CameraTestBase::TearDown();
    }

    void MakeDevice(DeviceMode mode)
    {
        m_Mode = mode;
        if (mode == kDirectDevice)
        {
            m_Direct = NewRecordingDevice();
            m_Saved = SetGfxDeviceForTests(m_Direct);
            return;
        }
        m_PreviousFactory = SetGfxDeviceFactory(kGfxRendererOpenGLCore, &MakeRecordingDevice);
        m_Client = CreateClientGfxDevice(kGfxRendererOpenGLCore, kGfxCreateThreaded);
        m_Saved = SetGfxDeviceForTests(m_Client);
    }
    void DestroyDevice()
    {
        if (m_Direct == nullptr && m_Client == nullptr)
            return;
        SetGfxDeviceForTests(m_Saved);
        if (m_Direct != nullptr)
            QUELT_DELETE(m_Direct, kMemGfxDevice);
        if (m_Client != nullptr)
        {
            QUELT_DELETE(m_Client, kMemGfxDevice);
            SetGfxDeviceFactory(kGfxRendererOpenGLCore, m_PreviousFactory);
            SetGfxThreadingMode(kGfxThreadingModeDirect);
        }
        m_Direct = nullptr;
        m_Client = nullptr;
    }

    // A data folder with the plug-in at Plugins/OVRPlugin.dll.
    void InstallPlugin(const DataFolder& data, const char* library)
    {
        data.MakeFolder("Plugins");
        data.Copy(library, "Plugins/OVRPlugin.dll");
        SetVRPluginDataFolderForTests(QueltStr(data.Path().c_str()));
    }
    // The head-mounted device over the plug-in, its controls bound.
    VRDeviceOculus* CreateHeadset(const char* library = QUELT_FAKE_HEADSET)
    {
        // A folder of its own: a copy must not land on a loaded library.
        DataFolder data;
        InstallPlugin(data, library);
        CreateVRDevice(kVRDeviceOculus);
        VRDeviceOculus* device = dynamic_cast<VRDeviceOculus*>(GetIVRDevice());
        if (device == nullptr)
            return nullptr;
        m_Headset.Bind(GetOVRPluginFunctions().module);
        if (!m_Headset.IsReady())
            return nullptr;
        m_Headset.Reset();
        return device;
    }

    // One frame as the player loop and one stereo camera make it.
    void RenderFrame(VRDeviceOculus& device, Camera& camera, std::vector<RenderTexture*>* targets = nullptr)
    {
        device.BeginFrame();
        device.UpdateTracking();
        device.BeginStereoRendering(camera);
        for (int eye = 0; eye < 2; ++eye)
        {
            device.SetStereoTarget(eye);
            if (targets != nullptr)
                targets->push_back(camera.GetTargetTexture());
            device.EndEye(eye);
        }
        camera.SetTargetTexture(nullptr);
        device.EndStereoRendering();
        device.EndFrame();
    }
    void WaitForRenderingThread() { GetGfxDevice().WaitOnCPUFence(GetGfxDevice().InsertCPUFence()); }

    PlayerSettings* m_Settings = nullptr;
    Object* m_SavedSettings = nullptr;
    DeviceMode m_Mode = kDirectDevice;
    RecordingGfxDevice* m_Direct = nullptr;
    GfxDevice* m_Client = nullptr;
    GfxDevice* m_Saved = nullptr;
    GfxDeviceFactoryFunc m_PreviousFactory = nullptr;
    FakeHeadset m_Headset;
};

const std::set<std::string> kRenderThreadOnly = {
    "ovrp_Initialize", "ovrp_Shutdown", "ovrp_SetupDistortionWindow", "ovrp_DestroyDistortionWindow", "ovrp_BeginFrame",
    "ovrp_EndEye",     "ovrp_EndFrame"};

std::string NameOf(const std::string& text)
{
    return text.substr(0, text.find(' '));
}

// Activation sends the control events -1 then -3, each frame its begin, both
// eyes' ends and its end, deactivation -4 then -2: in that order, on the
// worker thread when rendering is threaded and on the main thread when not;
// each eye renders into eye texture (frame mod n) + eye × n.
TEST_F(VRDeviceOculusTest, ControlEventsAndFramesReachThePluginInOrderOnTheRenderingThread)
{
    for (DeviceMode mode : {kDirectDevice, kThreadedDevice})
    {
        SCOPED_TRACE(mode == kDirectDevice ? "direct" : "threaded");
        MakeDevice(mode);
        VRDeviceOculus* device = CreateHeadset();
        ASSERT_NE(device, nullptr);
        Camera* camera = MakeCameraObject();
        device->Activate();
        ASSERT_TRUE(device->IsStereoRenderingActive());
        const int n = device->GetBuffersPerEye();
        ASSERT_EQ(n, 3);
        ASSERT_EQ(device->GetEyeTextures().size(), 6u);
        EXPECT_TRUE(m_Settings->runInBackground) << "forced on while the headset renders";

        std::vector<RenderTexture*> targets;
        const int frames = 4;
        for (int frame = 1; frame <= frames; ++frame)
            RenderFrame(*device, *camera, &targets);
        ASSERT_EQ(targets.size(), size_t(2 * frames));
        for (int frame = 1; frame <= frames; ++frame)
            for (int eye = 0; eye < 2; ++eye)
                EXPECT_EQ(targets[size_t(2 * (frame - 1) + eye)], device->GetEyeTextures()[size_t(frame % n + eye * n)])
                    << "frame " << frame << " eye " << eye;
        device->Deactivate();
        WaitForRenderingThread();
        EXPECT_FALSE(m_Settings->runInBackground) << "the game's setting back";

        // The render-thread calls: the API code of OpenGL Core is 1, whose
        // caps become 0.
        std::vector<std::string> expected = {"ovrp_Initialize 1 1", "ovrp_SetFloat 12 1", "ovrp_GetCaps",
                                             "ovrp_SetCaps 0",      "ovrp_Update -1",     "ovrp_SetupDistortionWindow"};
        for (int frame = 1; frame <= frames; ++frame)
            for (const std::string& call : {"ovrp_BeginFrame " + std::to_string(frame), std::string("ovrp_EndEye 0"),
                                            std::string("ovrp_EndEye 1"), "ovrp_EndFrame " + std::to_string(frame)})
                expected.push_back(call);
        expected.push_back("ovrp_DestroyDistortionWindow");
        expected.push_back("ovrp_Shutdown");

        const unsigned long self = (unsigned long)pthread_self();
        std::vector<std::string> renderOnly, offMain;
        std::set<unsigned long> renderThreads;
        for (const HeadsetCall& call : m_Headset.Calls())
        {
            if (kRenderThreadOnly.count(NameOf(call.text)))
            {
                renderOnly.push_back(call.text);
                renderThreads.insert(call.thread);
            }
            if (call.thread != self)
                offMain.push_back(call.text);
        }
        std::vector<std::string> expectedRenderOnly;
        for (const std::string& call : expected)
            if (kRenderThreadOnly.count(NameOf(call)))
                expectedRenderOnly.push_back(call);
        EXPECT_EQ(renderOnly, expectedRenderOnly);
        ASSERT_EQ(renderThreads.size(), 1u);
        if (mode == kDirectDevice)
        {
            EXPECT_EQ(*renderThreads.begin(), self);
            EXPECT_TRUE(offMain.empty());
        }
        else
        {
            EXPECT_NE(*renderThreads.begin(), self);
            // Everything the worker ran, and nothing else off the main thread.
            EXPECT_EQ(offMain, expected);
        }
        ResetVRModuleForTests();
        DestroyDevice();
    }
}

// The plug-in's right-handed eye poses flip z of the position and x, y of
// the rotation; the centre eye and the head are the eyes' mean; tracked
// cameras move below their pose before tracking and get it back on reset;
// a camera that targets no eye stays.
TEST_F(VRDeviceOculusTest, PosesAreFlippedFromThePluginAndMoveTrackedCameras)
{
    MakeDevice(kDirectDevice);
    VRDeviceOculus* device = CreateHeadset();
    ASSERT_NE(device, nullptr);
    Camera* tracked = MakeCameraObject();
    Camera* untracked = MakeCameraObject(1.0f);
    untracked->SetTargetEye(0);
    Transform& trackedTransform = *tracked->GetGameObject().QueryComponentTransform();
    Transform& untrackedTransform = *untracked->GetGameObject().QueryComponentTransform();
    const Vector3f base(5.0f, 0.0f, 0.0f);
    const Quaternionf baseRotation = Normalize(Quaternionf(0.0f, 0.7071068f, 0.0f, 0.7071068f));
    trackedTransform.SetLocalPosition(base);
    trackedTransform.SetLocalRotation(baseRotation);
    untrackedTransform.SetLocalPosition(base);
    device->Activate();

    const Quaternionf q0 = Normalize(Quaternionf(0.1f, 0.2f, 0.3f, 0.9f));
    const Quaternionf q1 = Normalize(Quaternionf(-0.1f, 0.25f, 0.2f, 0.95f));
    m_Headset.SetPose(0, q0, Vector3f(-0.03f, 1.5f, 0.25f));
    m_Headset.SetPose(1, q1, Vector3f(0.03f, 1.5f, 0.75f));
    device->UpdateTracking();

    struct Expected
    {
        int node;
        Vector3f position;
        Quaternionf rotation;
    };
    // Nlerp at one half of two rotations a positive dot apart: their
    // normalised sum.
    const Quaternionf f0(-q0.x, -q0.y, q0.z, q0.w), f1(-q1.x, -q1.y, q1.z, q1.w);
    const Quaternionf sum(f0.x + f1.x, f0.y + f1.y, f0.z + f1.z, f0.w + f1.w);
    const float length = std::sqrt(sum.x * sum.x + sum.y * sum.y + sum.z * sum.z + sum.w * sum.w);
    const Quaternionf centre(sum.x / length, sum.y / length, sum.z / length, sum.w / length);
    const Expected cases[] = {
        {0, Vector3f(-0.03f, 1.5f, -0.25f), f0},
        {1, Vector3f(0.03f, 1.5f, -0.75f), f1},
        {2, Vector3f(0.0f, 1.5f, -0.5f), centre},
        {3, Vector3f(0.0f, 1.5f, -0.5f), centre},
        {4, Vector3f(0.0f, 0.0f, 0.0f), Quaternionf(0.0f, 0.0f, 0.0f, 1.0f)},
    };
    for (const Expected& c : cases)
    {
        SCOPED_TRACE(c.node);
        const Vector3f p = device->GetLocalPosition(c.node);
        const Quaternionf q = device->GetLocalRotation(c.node);
        EXPECT_NEAR(p.x, c.position.x, 1e-6f);
        EXPECT_NEAR(p.y, c.position.y, 1e-6f);
        EXPECT_NEAR(p.z, c.position.z, 1e-6f);
        EXPECT_NEAR(q.x, c.rotation.x, 1e-6f);
        EXPECT_NEAR(q.y, c.rotation.y, 1e-6f);
        EXPECT_NEAR(q.z, c.rotation.z, 1e-6f);
        EXPECT_NEAR(q.w, c.rotation.w, 1e-6f);
    }

    // The head below the base pose: a quarter turn about y takes (0, 1.5,
    // -0.5) to (-0.5, 1.5, 0), plus the base position.
    const Vector3f moved = trackedTransform.GetLocalPosition();
    EXPECT_NEAR(moved.x, 5.0f - 0.5f, 1e-5f);
    EXPECT_NEAR(moved.y, 1.5f, 1e-5f);
    EXPECT_NEAR(moved.z, 0.0f, 1e-5f);
    const Quaternionf turned = trackedTransform.GetLocalRotation();
    const Quaternionf want = baseRotation * centre;
    EXPECT_NEAR(turned.x, want.x, 1e-5f);
    EXPECT_NEAR(turned.w, want.w, 1e-5f);
    EXPECT_EQ(untrackedTransform.GetLocalPosition().x, 5.0f);
    EXPECT_EQ(untrackedTransform.GetLocalPosition().y, 0.0f);

    // The separation along the eyes' own x axes.
    const float a = RotateVectorByQuat(Conjugate(f0), cases[0].position).x;
    const float b = RotateVectorByQuat(Conjugate(f1), cases[1].position).x;
    EXPECT_NEAR(device->GetStereoSeparation(), std::fabs(b - a), 1e-6f);

    device->ResetTracking();
    EXPECT_EQ(trackedTransform.GetLocalPosition().x, base.x);
    EXPECT_EQ(trackedTransform.GetLocalPosition().y, base.y);
    EXPECT_EQ(trackedTransform.GetLocalRotation().y, baseRotation.y);
    EXPECT_EQ(device->GetLocalPosition(0).z, 0.0f);
}

// Recentring reaches the plug-in once it runs; the model is the plug-in's
// string 1 while a headset is present.
TEST_F(VRDeviceOculusTest, RecenterAndModelAskThePluginOnlyWhileItRuns)
{
    MakeDevice(kDirectDevice);
    VRDeviceOculus* device = CreateHeadset();
    ASSERT_NE(device, nullptr);
    device->Recenter();
    EXPECT_STREQ(device->GetDeviceModel(), "");
    EXPECT_EQ(m_Headset.Texts(), std::vector<std::string>{});
    device->Activate();
    m_Headset.Clear();
    device->Recenter();
    EXPECT_STREQ(device->GetDeviceModel(), "Fake Headset DK9");
    EXPECT_EQ(m_Headset.Texts(), (std::vector<std::string>{"ovrp_RecenterPose", "ovrp_GetString 1"}));
    EXPECT_NE(device->GetNativePtr(), nullptr);
}

// The render scale is clamped when it is stored, so that a change while
// active and the next initialisation send the plug-in the same value.
TEST_F(VRDeviceOculusTest, RenderScaleIsClampedOnStore)
{
    MakeDevice(kDirectDevice);
    VRDeviceOculus* device = CreateHeadset();
    ASSERT_NE(device, nullptr);
    device->Activate();
    const struct
    {
        float set;
        float stored;
    } cases[] = {{10.0f, 4.0f}, {0.5f, 0.5f}, {0.001f, 0.01f}, {-3.0f, 0.01f}, {4.0f, 4.0f}};
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.set);
        const float before = device->GetRenderScale();
        m_Headset.Clear();
        device->SetRenderScale(c.set);
        EXPECT_EQ(device->GetRenderScale(), c.stored);
        std::vector<std::string> sent;
        for (const std::string& text : m_Headset.Texts())
            if (NameOf(text) == "ovrp_SetFloat")
                sent.push_back(text);
        char line[64];
        std::snprintf(line, sizeof(line), "ovrp_SetFloat 12 %g", double(c.stored));
        if (std::fabs(before - c.stored) > 1e-6f)
            EXPECT_EQ(sent, (std::vector<std::string>{"ovrp_SetFloat 13 1", line}));
        else
            EXPECT_TRUE(sent.empty()) << "no change, nothing sent";
        EXPECT_EQ(device->GetEyeTextures().size(), 6u) << "eye textures made again";
    }
    device->SetRenderScale(10.0f);
    device->Deactivate();
    m_Headset.Clear();
    device->Activate();
    const std::vector<std::string> texts = m_Headset.Texts();
    EXPECT_NE(std::find(texts.begin(), texts.end(), "ovrp_SetFloat 12 4"), texts.end());
}

// Pausing destroys the distortion window and resuming sets it up again.
TEST_F(VRDeviceOculusTest, PausingDestroysTheWindowAndResumingSetsItUp)
{
    MakeDevice(kDirectDevice);
    VRDeviceOculus* device = CreateHeadset();
    ASSERT_NE(device, nullptr);
    device->Activate();
    m_Headset.Clear();
    device->SetPaused(true);
    device->SetPaused(false);
    EXPECT_EQ(m_Headset.Texts(),
              (std::vector<std::string>{"ovrp_DestroyDistortionWindow", "ovrp_SetupDistortionWindow"}));
}

// A plug-in that fails to initialise or to take the caps, or a headset that
// is not there, leaves the device disabled: no eye textures, no frame begun,
// nothing sent at the frame's end.
TEST_F(VRDeviceOculusTest, APluginThatFailsOrAMissingHeadsetLeavesTheDeviceDisabled)
{
    MakeDevice(kDirectDevice);
    struct Case
    {
        const char* what;
        int initialize;
        int setCaps;
        bool present;
        const char* warning;
    };
    const Case cases[] = {
        {"initialisation fails", 0, 1, true, "Bad config or LibOVR not found. VR disabled."},
        {"the caps are refused", 1, 0, true, "Could not set Oculus caps. VR disabled."},
        {"no headset", 1, 1, false, nullptr},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.what);
        VRDeviceOculus* device = CreateHeadset();
        ASSERT_NE(device, nullptr);
        m_Headset.SetResults(c.initialize, c.setCaps);
        m_Headset.SetPresent(c.present);
        LogCapture log;
        device->Activate();
        if (c.warning != nullptr)
        {
            EXPECT_TRUE(log.Contains(c.warning));
        }
        EXPECT_FALSE(device->GetEnabled());
        EXPECT_FALSE(device->IsStereoRenderingActive());
        EXPECT_TRUE(device->GetEyeTextures().empty());
        // The frame hooks run; cameras render without stereo.
        m_Headset.Clear();
        device->BeginFrame();
        device->UpdateTracking();
        device->EndFrame();
        for (const std::string& text : m_Headset.Texts())
            EXPECT_EQ(kRenderThreadOnly.count(NameOf(text)), 0u) << text;
        EXPECT_EQ(device->GetFrameIndex(), 0);
        ResetVRModuleForTests();
    }
}

// Without the mask call the status comes from the old call, focus from its
// bit value 1: a headset without focus pauses the player.
TEST_F(VRDeviceOculusTest, TheOldStatusCallReadsFocusFromItsFirstBit)
{
    MakeDevice(kDirectDevice);
    VRDeviceOculus* device = CreateHeadset(QUELT_FAKE_HEADSET_OLD_STATUS);
    ASSERT_NE(device, nullptr);
    EXPECT_FALSE(GetOVRPluginFunctions().statusTakesMask);
    device->Activate();
    EXPECT_TRUE(device->IsPresent());
    EXPECT_TRUE(device->AllowsPlayerToRun());
    m_Headset.SetFocus(false);
    EXPECT_FALSE(device->AllowsPlayerToRun());
    m_Headset.SetFocus(true);
    EXPECT_TRUE(device->AllowsPlayerToRun());
}

// A plug-in that is missing, elsewhere, a link, not a library or without a
// symbol the device needs is refused with a message and the none device
// takes over; nothing crashes.
TEST_F(VRDeviceOculusTest, PluginsOutsideThePluginFolderOrIncompleteAreRefused)
{
    MakeDevice(kDirectDevice);
    struct Case
    {
        const char* what;
        std::function<void(const DataFolder&)> make;
        const char* message;
    };
    const Case cases[] = {
        {"no plug-in folder", [](const DataFolder&) {}, "is not in"},
        {"no file", [](const DataFolder& d) { d.MakeFolder("Plugins"); }, "is not in"},
        {"a link to the library",
         [](const DataFolder& d)
         {
             d.MakeFolder("Plugins");
             d.Copy(QUELT_FAKE_HEADSET, "Real.dll");
             EXPECT_EQ(symlink((d / "Real.dll").c_str(), (d / "Plugins/OVRPlugin.dll").c_str()), 0);
         },
         "is a link or not a regular file"},
        {"a plug-in folder that is a link",
         [](const DataFolder& d)
         {
             d.MakeFolder("Elsewhere");
             d.Copy(QUELT_FAKE_HEADSET, "Elsewhere/OVRPlugin.dll");
             EXPECT_EQ(symlink((d / "Elsewhere").c_str(), (d / "Plugins").c_str()), 0);
         },
         "lies outside the plug-in folder"},
        {"a folder in the file's place",
         [](const DataFolder& d)
         {
             d.MakeFolder("Plugins");
             d.MakeFolder("Plugins/OVRPlugin.dll");
         },
         "is a link or not a regular file"},
        {"not a library",
         [](const DataFolder& d)
         {
             d.MakeFolder("Plugins");
             std::ofstream(d / "Plugins/OVRPlugin.dll") << "MZ not really";
         },
         "could not be loaded"},
        {"a missing symbol",
         [](const DataFolder& d)
         {
             d.MakeFolder("Plugins");
             d.Copy(QUELT_FAKE_HEADSET_NO_FRUSTUM, "Plugins/OVRPlugin.dll");
         },
         "VR: Oculus could not be loaded: Failed to load symbol ovrp_GetEyeFrustum."},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.what);
        DataFolder data;
        c.make(data);
        SetVRPluginDataFolderForTests(QueltStr(data.Path().c_str()));
        LogCapture log;
        CreateVRDevice(kVRDeviceOculus);
        ASSERT_NE(GetVRDeviceBase(), nullptr);
        EXPECT_EQ(GetVRDeviceBase()->GetDeviceType(), kVRDeviceNone);
        EXPECT_TRUE(log.Contains(c.message));
        EXPECT_TRUE(log.Contains("[VRDevice] Initialization of device oculus failed."));
        EXPECT_EQ(GetOVRPluginFunctions().module, nullptr);
    }

    // A name that climbs out of the plug-in folder, to a file that is there.
    DataFolder data;
    data.MakeFolder("Plugins");
    data.Copy(QUELT_FAKE_HEADSET, "OVRPlugin.dll");
    QueltStr error;
    EXPECT_TRUE(FindOVRPluginPath(QueltStr(data.Path().c_str()), "../OVRPlugin", error).empty());
    EXPECT_NE(error.find("lies outside the plug-in folder"), QueltStr::npos) << error.c_str();
    // A relative data folder gives no absolute path.
    EXPECT_TRUE(FindOVRPluginPath(QueltStr("relative/Data"), "OVRPlugin", error).empty());
}
} // namespace VRDeviceOculusTests
