// The VR splash: when the game asks for it, its camera and quads, and its
// course from start to the first scene's activation, on a clock and a scene
// load the test drives.

#include "Runtime/VR/VRSplashScreen.h"

#include "Runtime/Core/Allocator/MemoryMacros.h"
#include "Runtime/Objects/DestroyObject.h"
#include "Runtime/Objects/ManagerContext.h"
#include "Runtime/Player/PlayerSettings.h"
#include "Runtime/Player/PlayerStartup.h"
#include "Runtime/Player/SceneManager/PlayerSceneManager.h"
#include "Runtime/Rendering/CameraPassesForTests.h"
#include "Runtime/Serialization/AsyncOperation.h"
#include "Runtime/Textures/Texture2D.h"
#include "Runtime/VR/VRModule.h"

#include <gtest/gtest.h>

#include <cmath>
#include <vector>

namespace VRSplashScreenTests
{
// A first-scene load whose background part and end the test decides.
class FakeSceneLoad : public AsyncOperation
{
public:
    bool IsDone() override { return done; }
    float GetProgress() override { return done ? 1.0f : 0.5f; }
    bool GetAllowSceneActivation() override { return allowActivation; }
    void SetAllowSceneActivation(bool allow) override { allowActivation = allow; }
    bool done = false;
    bool allowActivation = true;
};

FakeSceneLoad* gLoad = nullptr;
std::vector<bool> gLoadCalls;
double gNow = 0.0;

AsyncOperation* FakeLoader(bool async)
{
    gLoadCalls.push_back(async);
    // As a scene load does, a reference the splash owns.
    gLoad->Retain();
    return gLoad;
}
double FakeClock()
{
    return gNow;
}

class VRSplashScreenTest : public CameraPassTest
{
protected:
    void SetUp() override
    {
        CameraPassTest::SetUp();
        ResetVRModuleForTests();
        m_SavedSettings = GetManagerPtrFromContext(ManagerContext::kPlayerSettings);
        m_Settings = Make<PlayerSettings>();
        m_Settings->Reset();
        m_Settings->virtualRealitySupported = true;
        m_Settings->m_ShowQueltSplashScreen = false;
        SetManagerInContext(ManagerContext::kPlayerSettings, m_Settings);
        gLoad = QUELT_NEW(FakeSceneLoad, kMemSerialization)();
        gLoadCalls.clear();
        gNow = 10.0;
        SetVRSplashServicesForTests(&FakeLoader, &FakeClock);
        CreateVRDevice(kVRDeviceSplit);
    }
    void TearDown() override
    {
        if (VRDeviceBase* device = GetVRDeviceBase())
            if (VRSplashScreen* splash = device->GetSplash())
                ForgetSplashObjects(*splash);
        ResetVRModuleForTests();
        for (int id : m_SplashObjects)
            if (Object* go = Object::IDToPointer(id))
                DestroyObjectHighLevel(go);
        SetVRSplashServicesForTests(nullptr, nullptr);
        gLoad->Release();
        gLoad = nullptr;
        SetManagerInContext(ManagerContext::kPlayerSettings, m_SavedSettings);
        CameraPassTest::TearDown();
    }
    void ForgetSplashObjects(const VRSplashScreen& splash)
    {
        m_SplashObjects.push_back(splash.GetCameraObjectID());
        m_SplashObjects.push_back(splash.GetRootObjectID());
    }
    VRSplashScreen& StartSplash()
    {
        VRDeviceBase& device = *GetVRDeviceBase();
        device.StartSplash();
        VRSplashScreen* splash = device.GetSplash();
        EXPECT_NE(splash, nullptr);
        ForgetSplashObjects(*splash);
        return *splash;
    }
    Texture2D* MakeSplashTexture(int width, int height)
    {
        Texture2D* texture = Make<Texture2D>();
        texture->InitTexture(width, height, kTexFormatRGBA32, 0);
        m_Settings->m_VirtualRealitySplashScreen = PlayerSettings::TexturePPtr(texture->GetInstanceID());
        return texture;
    }
    static Quelt::GameObject* ObjectOf(int id) { return dynamic_cast<Quelt::GameObject*>(Object::IDToPointer(id)); }
    // The quads below the root, in order.
    std::vector<Transform*> Quads(const VRSplashScreen& splash)
    {
        std::vector<Transform*> quads;
        Transform& root = *ObjectOf(splash.GetRootObjectID())->QueryComponentTransform();
        for (int i = 0; i < root.GetChildrenCount(); ++i)
            quads.push_back(&root.GetChild(i));
        return quads;
    }

    PlayerSettings* m_Settings = nullptr;
    Object* m_SavedSettings = nullptr;
    std::vector<int> m_SplashObjects;
};

TEST_F(VRSplashScreenTest, TheSplashSettingOrAVRSplashTextureAskForTheSplash)
{
    IVRDevice& device = *GetIVRDevice();
    EXPECT_FALSE(device.ShouldShowSplash()) << "neither";
    m_Settings->m_ShowQueltSplashScreen = true;
    EXPECT_TRUE(device.ShouldShowSplash()) << "the setting";
    m_Settings->m_ShowQueltSplashScreen = false;
    MakeSplashTexture(8, 8);
    EXPECT_TRUE(device.ShouldShowSplash()) << "the texture";
    m_Settings->m_VirtualRealitySplashScreen = PlayerSettings::TexturePPtr(0x7ffffff0);
    EXPECT_FALSE(device.ShouldShowSplash()) << "a texture that no longer resolves";
    m_Settings->m_ShowQueltSplashScreen = true;
    CreateVRDevice(kVRDeviceNone);
    EXPECT_FALSE(GetIVRDevice()->ShouldShowSplash()) << "the none device";
}

// A 1024 x 512 texture: one quad at distance 3, w / L by h / L with
// L = sqrt(w² + h² + 1), under a camera that clears to black; the device is
// activated for it.
TEST_F(VRSplashScreenTest, AVRSplashTextureGivesOneQuadOfItsShapeAndABlackBackground)
{
    MakeSplashTexture(1024, 512);
    VRDeviceBase& device = *GetVRDeviceBase();
    device.SetShowDeviceView(false);
    VRSplashScreen& splash = StartSplash();
    EXPECT_TRUE(device.GetShowDeviceView()) << "activated";
    device.StartSplash();
    EXPECT_EQ(device.GetSplash(), &splash) << "one splash at a time";

    Quelt::GameObject* camera = ObjectOf(splash.GetCameraObjectID());
    ASSERT_NE(camera, nullptr);
    EXPECT_STREQ(camera->GetName(), "camera");
    const ColorRGBAf background = camera->QueryComponent<Camera>()->GetBackgroundColor();
    EXPECT_EQ(background.r, 0.0f);
    EXPECT_EQ(background.a, 0.0f);
    ASSERT_NE(ObjectOf(splash.GetRootObjectID()), nullptr);
    EXPECT_STREQ(ObjectOf(splash.GetRootObjectID())->GetName(), "SplashRootObject");

    EXPECT_TRUE(Quads(splash).empty()) << "built at the first update";
    EXPECT_TRUE(splash.Update());
    const std::vector<Transform*> quads = Quads(splash);
    ASSERT_EQ(quads.size(), 1u);
    const double length = std::sqrt(1024.0 * 1024.0 + 512.0 * 512.0 + 1.0);
    EXPECT_NEAR(quads[0]->GetLocalScale().x, 1024.0 / length, 1e-6);
    EXPECT_NEAR(quads[0]->GetLocalScale().y, 512.0 / length, 1e-6);
    EXPECT_NEAR(quads[0]->GetLocalScale().x, 0.894, 1e-3);
    EXPECT_NEAR(quads[0]->GetLocalScale().y, 0.447, 1e-3);
    EXPECT_EQ(quads[0]->GetLocalPosition().z, 3.0f);
}

TEST_F(VRSplashScreenTest, WithoutATextureTheTwoBuiltInQuadsShowOnGrey)
{
    m_Settings->m_ShowQueltSplashScreen = true;
    VRSplashScreen& splash = StartSplash();
    const ColorRGBAf background = ObjectOf(splash.GetCameraObjectID())->QueryComponent<Camera>()->GetBackgroundColor();
    EXPECT_NEAR(background.r, 0.3019608f, 1e-7f);
    EXPECT_NEAR(background.g, 0.3019608f, 1e-7f);
    EXPECT_EQ(background.a, 0.0f);
    splash.Update();
    const std::vector<Transform*> quads = Quads(splash);
    ASSERT_EQ(quads.size(), 2u);
    EXPECT_EQ(quads[0]->GetLocalPosition().z, 3.0f);
    EXPECT_EQ(quads[0]->GetLocalScale().y, 1.0f);
    EXPECT_EQ(quads[1]->GetLocalPosition().y, -0.75f);
    EXPECT_EQ(quads[1]->GetLocalPosition().z, 4.0f);
    EXPECT_EQ(quads[1]->GetLocalScale().y, 0.21f);
}

// Started at the first update with the scene loading in the background and
// held back from activating; shown for 4.5 s and until the background part
// is done; then hidden, the scene allowed to activate, and finished once it
// did; the module's frame update then deletes it.
TEST_F(VRSplashScreenTest, TheSplashHoldsTheFirstSceneUntilItsTimeIsUpAndTheLoadIsDone)
{
    m_Settings->m_ShowQueltSplashScreen = true;
    VRSplashScreen& splash = StartSplash();
    EXPECT_TRUE(splash.Update());
    EXPECT_TRUE(splash.IsStarted());
    EXPECT_EQ(gLoadCalls, std::vector<bool>{true});
    EXPECT_FALSE(gLoad->allowActivation);

    Quelt::GameObject* root = ObjectOf(splash.GetRootObjectID());
    gNow = 14.4;
    EXPECT_TRUE(splash.Update());
    EXPECT_TRUE(splash.IsVisible()) << "before 4.5 s";
    gNow = 14.6;
    EXPECT_TRUE(splash.Update());
    EXPECT_TRUE(splash.IsVisible()) << "the scene is still loading";
    EXPECT_TRUE(root->IsActive());
    gLoad->done = true;
    EXPECT_TRUE(splash.Update());
    EXPECT_FALSE(splash.IsVisible());
    EXPECT_FALSE(root->IsActive());
    EXPECT_FALSE(gLoad->allowActivation);

    EXPECT_EQ(gLoad->GetRefCount(), 2);
    VRFrameUpdate();
    EXPECT_TRUE(gLoad->allowActivation);
    EXPECT_EQ(GetVRDeviceBase()->GetSplash(), nullptr) << "deleted once finished";
    EXPECT_EQ(gLoad->GetRefCount(), 1) << "the splash released its operation";
    EXPECT_EQ(gLoadCalls.size(), 1u);
}

// A player that quits while the splash shows deletes it unfinished: the
// operation it held goes with it.
TEST_F(VRSplashScreenTest, ASplashDeletedBeforeItFinishesReleasesItsOperation)
{
    m_Settings->m_ShowQueltSplashScreen = true;
    VRSplashScreen& splash = StartSplash();
    EXPECT_TRUE(splash.Update());
    EXPECT_EQ(gLoad->GetRefCount(), 2);
    GetVRDeviceBase()->DeleteSplash();
    EXPECT_EQ(gLoad->GetRefCount(), 1);
}
// The start of the first level hands the load to a device that shows its
// splash: the splash starts, and its first update asks its loader for the
// scene in the background. (The start's own load needs the persistent
// manager, which this test does not make: falling through to it fails.)
TEST_F(VRSplashScreenTest, TheFirstLevelsStartHandsTheLoadToTheSplash)
{
    const bool made = GetPlayerSceneManagerPtr() == nullptr;
    CreatePlayerSceneManager();
    m_Settings->m_ShowQueltSplashScreen = true;
    BeginFirstLevel();
    VRSplashScreen* splash = GetVRDeviceBase()->GetSplash();
    ASSERT_NE(splash, nullptr);
    ForgetSplashObjects(*splash);
    EXPECT_TRUE(gLoadCalls.empty());
    EXPECT_TRUE(splash->Update());
    EXPECT_EQ(gLoadCalls, std::vector<bool>{true});
    ResetVRModuleForTests();
    for (int id : m_SplashObjects)
        if (Object* go = Object::IDToPointer(id))
            DestroyObjectHighLevel(go);
    m_SplashObjects.clear();
    if (made)
        ReleasePlayerSceneManager();
}
} // namespace VRSplashScreenTests
