/*
 * Checks the VR module with player and build settings present: which device the settings, the
 * saved preference and the command line choose together, and when a requested change takes effect.
 * A request only marks a change as pending; VRFrameUpdate or ApplyPendingVRDeviceChange carries it
 * out later, unless a full pause or a null graphics device holds it back. The last test covers the
 * opposite direction, where the device pauses and resumes the player. The fixture swaps global
 * slots, the pause state and a stored preference, and puts them back or clears them in TearDown.
 */
#include "Runtime/VR/VRModule.h"

#include "Runtime/Core/Logging/CommandLine.h"
#include "Runtime/GfxDevice/GfxDeviceStub.h"
#include "Runtime/Objects/AwakeFromLoadQueue.h"
#include "Runtime/Objects/ManagerContext.h"
#include "Runtime/Objects/ProducedObjectsForTests.h"
#include "Runtime/Player/BuildSettings.h"
#include "Runtime/Player/GfxDeviceSetup.h"
#include "Runtime/Player/PlayerLoop.h"
#include "Runtime/Player/PlayerSettings.h"
#include "Runtime/Player/Services/IPlayerPrefs.h"

#include <gtest/gtest.h>

#include <vector>

namespace VRSettingsTests
{
const char kStereoPreference[] = "Screenmanager Stereo 3D";

// Player settings and build settings in their slots, a drawing device, and
// a clean module; everything comes back afterwards.
class VRSettingsTest : public ProducedObjectsTestBase
{
protected:
    void SetUp() override
    {
        ProducedObjectsTestBase::SetUp();
        ResetVRModuleForTests();
        ResetPlayerLoopStateForTests();
        // Both slots are read before they are overwritten, as TearDown needs the earlier managers
        // to put back.
        m_SavedSettings = GetManagerPtrFromContext(ManagerContext::kPlayerSettings);
        m_SavedBuild = GetManagerPtrFromContext(ManagerContext::kBuildSettings);
        m_Settings = Make<PlayerSettings>();
        ASSERT_NE(m_Settings, nullptr);
        BuildSettings* build = Make<BuildSettings>();
        ASSERT_NE(build, nullptr);
        SetManagerInContext(ManagerContext::kPlayerSettings, m_Settings);
        SetManagerInContext(ManagerContext::kBuildSettings, build);
        // The tests start from a project that supports VR and has the stereo display off; those
        // needing something else change it themselves.
        m_Settings->virtualRealitySupported = true;
        m_Settings->m_Stereoscopic3D = false;
        m_SavedDevice = SetGfxDeviceForTests(&m_Device);
        // The preference outlives a single test, so it is deleted here and again in TearDown; a
        // leftover value could otherwise decide the device.
        GetPlayerPrefs().DeleteKey(kStereoPreference);
    }
    void TearDown() override
    {
        ResetVRModuleForTests();
        ResetPlayerLoopStateForTests();
        SetupArgv(0, nullptr);
        GetPlayerPrefs().DeleteKey(kStereoPreference);
        SetGfxDeviceForTests(m_SavedDevice);
        // The slots get their earlier managers back before the base class tears down, so they no
        // longer point at this test's settings.
        SetManagerInContext(ManagerContext::kPlayerSettings, m_SavedSettings);
        SetManagerInContext(ManagerContext::kBuildSettings, m_SavedBuild);
        ProducedObjectsTestBase::TearDown();
    }

    void SetArguments(std::vector<const char*> arguments)
    {
        // The member keeps the pointer array alive until the next call or the fixture's end, and
        // TearDown clears the command line before that.
        m_Arguments = std::move(arguments);
        m_Arguments.insert(m_Arguments.begin(), "player");
        SetupArgv(int(m_Arguments.size()), m_Arguments.data());
    }

    PlayerSettings* m_Settings = nullptr;
    Object* m_SavedSettings = nullptr;
    Object* m_SavedBuild = nullptr;
    GfxDeviceStub m_Device{kGfxRendererOpenGLCore};
    GfxDevice* m_SavedDevice = nullptr;
    std::vector<const char*> m_Arguments;
};

TEST_F(VRSettingsTest, SupportStereoDisplayAndItsPreferenceChooseTheDevice)
{
    // preference -1: absent.
    struct Case
    {
        bool supported;
        bool stereo3D;
        int preference;
        std::vector<const char*> arguments;
        VRDeviceType expected;
    };
    // The stereo display setting beats -vrmode and works without VR support, unless its preference
    // is 0: with split on the command line, an absent preference or 1 gives stereo, and 0 gives
    // split. With support and no arguments Oculus is the default, yet a bare -vrmode gives none.
    // The last row shows -runNativeTests overriding everything else.
    const Case cases[] = {
        {true, false, -1, {}, kVRDeviceOculus},
        {false, false, -1, {}, kVRDeviceNone},
        {true, false, -1, {"-vrmode", "Split"}, kVRDeviceSplit},
        {true, false, -1, {"-vrmode"}, kVRDeviceNone},
        {true, true, -1, {"-vrmode", "split"}, kVRDeviceStereo},
        {false, true, -1, {}, kVRDeviceStereo},
        {true, true, 1, {"-vrmode", "split"}, kVRDeviceStereo},
        {true, true, 0, {"-vrmode", "split"}, kVRDeviceSplit},
        {true, true, -1, {"-vrmode", "split", "-runNativeTests"}, kVRDeviceNone},
    };
    int row = 0;
    for (const Case& c : cases)
    {
        m_Settings->virtualRealitySupported = c.supported;
        m_Settings->m_Stereoscopic3D = c.stereo3D;
        GetPlayerPrefs().DeleteKey(kStereoPreference);
        // A row with -1 leaves the key deleted, which is a different case from a stored 0.
        if (c.preference >= 0)
            GetPlayerPrefs().SetInt(kStereoPreference, c.preference);
        SetArguments(c.arguments);
        EXPECT_EQ(GetConfiguredVRDeviceType(), c.expected) << "row " << row;
        ++row;
    }
}

TEST_F(VRSettingsTest, AChangeWaitsForTheNextFrameAndForTheEndOfAFullPause)
{
    CreateVRDevice(kVRDeviceNone);
    RequestVRDeviceType(kVRDeviceStereo, false);
    EXPECT_EQ(GetVRDeviceBase()->GetDeviceType(), kVRDeviceNone) << "nothing changes inside the request";
    EXPECT_TRUE(GetVRModuleStateForTests().changePending);

    // A full pause is state 2. The frame update then keeps the none device and leaves the request
    // pending instead of dropping it.
    SetPlayerPause(2, false);
    ASSERT_EQ(GetPlayerPause(), 2);
    VRFrameUpdate();
    EXPECT_EQ(GetVRDeviceBase()->GetDeviceType(), kVRDeviceNone);
    EXPECT_TRUE(GetVRModuleStateForTests().changePending);

    // No new request is made here, so the stereo device can only come from the one that waited
    // through the pause.
    SetPlayerPause(0, false);
    VRFrameUpdate();
    EXPECT_EQ(GetVRDeviceBase()->GetDeviceType(), kVRDeviceStereo);
    EXPECT_FALSE(GetVRModuleStateForTests().changePending);
}

TEST_F(VRSettingsTest, TheSameTypeNeedsForceAndTheNullDeviceNeverChanges)
{
    CreateVRDevice(kVRDeviceSplit);
    RequestVRDeviceType(kVRDeviceSplit, false);
    EXPECT_FALSE(GetVRModuleStateForTests().changePending);
    // The count is one past the last type, and force does not make it acceptable.
    RequestVRDeviceType(kVRDeviceTypeCount, true);
    EXPECT_FALSE(GetVRModuleStateForTests().changePending);

    // Reloading asks for the type already running, which becomes pending only because the reload
    // forces it.
    GetVRDeviceBase()->ReloadDevice();
    EXPECT_TRUE(GetVRModuleStateForTests().changePending);
    const VRDeviceBase* before = GetVRDeviceBase();
    GfxDeviceStub nullDevice(kGfxRendererNull);
    SetGfxDeviceForTests(&nullDevice);
    // With a null graphics device nothing is applied and the same device object stays. The request
    // survives, as the later call succeeds without a new one.
    EXPECT_FALSE(ApplyPendingVRDeviceChange());
    EXPECT_EQ(GetVRDeviceBase(), before);
    // The null device is a local, so the fixture's stub must be current again before this scope
    // ends.
    SetGfxDeviceForTests(&m_Device);
    EXPECT_TRUE(ApplyPendingVRDeviceChange());
    EXPECT_EQ(GetVRDeviceBase()->GetDeviceType(), kVRDeviceSplit);
}

TEST_F(VRSettingsTest, EnablingNeedsSupportAndTheFirstSceneActivatesTheConfiguredDevice)
{
    SetArguments({"-vrmode", "split"});
    CreateVRDevice(kVRDeviceNone);
    AwakeFromLoadQueue queue(kMemTempAlloc);
    // Mode 2 is the first scene: the configured device replaces the none one.
    OnVRSceneLoaded(0, queue, 2);
    ASSERT_EQ(GetVRDeviceBase()->GetDeviceType(), kVRDeviceSplit);
    // The reference is taken only after the scene load, since that call replaced the device
    // created above.
    VRDeviceBase& device = *GetVRDeviceBase();
    // Turning the device off first makes the following call a real change, so that it passes
    // through the support check.
    device.SetEnabled(false);
    device.SetEnabled(true);
    EXPECT_TRUE(device.GetEnabled());
    EXPECT_TRUE(device.IsStereoRenderingActive());
}

// A split device whose headset may take the focus away.
class FocusDevice : public VRDeviceSplit
{
public:
    bool AllowsPlayerToRun() const override { return m_MayRun; }
    // Records the calls in order, so the test can tell both how often and with which value the
    // module notified the device.
    void SetPaused(bool paused) override { m_PausedCalls.push_back(paused); }
    bool m_MayRun = true;
    std::vector<bool> m_PausedCalls;
};

TEST_F(VRSettingsTest, ADeviceThatMayNotRunPausesOnceAndResumesOnceButNotAPauseOfTheUser)
{
    // The device lives on the stack, so the module has to let go of it at the end of the test,
    // before it goes out of scope.
    FocusDevice device;
    SetIVRDevice(&device);
    device.m_MayRun = false;
    VRFrameUpdate();
    EXPECT_EQ(GetPlayerPause(), 1);
    EXPECT_TRUE(GetVRModuleStateForTests().pausedByVR);
    // A second update in the same situation must not pause again or raise the state beyond 1.
    VRFrameUpdate();
    EXPECT_EQ(GetPlayerPause(), 1);
    device.m_MayRun = true;
    VRFrameUpdate();
    EXPECT_EQ(GetPlayerPause(), 0);
    EXPECT_FALSE(GetVRModuleStateForTests().pausedByVR);
    // State 1 tells the device nothing; the resume to 0 does.
    EXPECT_EQ(device.m_PausedCalls, std::vector<bool>{false});

    // A full pause of the user's, with the device disabled so that it no
    // longer forces running, stays.
    device.SetEnabled(false);
    SetPlayerPause(2, false);
    // The device may run again and pausedByVR is false, so the update has nothing of its own to
    // resume and leaves the user's state at 2.
    VRFrameUpdate();
    EXPECT_EQ(GetPlayerPause(), 2);
    // The full pause reached the device as true, after the earlier false. The extra parentheses
    // keep the macro from splitting the list at its comma.
    EXPECT_EQ(device.m_PausedCalls, (std::vector<bool>{false, true}));
    SetIVRDevice(nullptr);
}
} // namespace VRSettingsTests
