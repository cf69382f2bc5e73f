/*
 * Checks how the VR module picks, creates and replaces its device when the fixture supplies no
 * player settings, so VR counts as unsupported. The fixture resets the module and puts a stub
 * graphics device in place before a test, then undoes both. Tests go through the module's free
 * functions and read the outcome from the current device, the player loop callbacks and the
 * captured log. The module, the callbacks and the command line are global state, which is why a
 * test must not rely on what an earlier one left behind.
 */
#include "Runtime/VR/VRModule.h"

#include "Runtime/Core/Logging/CommandLine.h"
#include "Runtime/GfxDevice/GfxDeviceStub.h"
#include "Runtime/Player/GfxDeviceSetup.h"
#include "Runtime/Player/PlayerLoopCallbacks.h"
#include "Tests/Support/LogCapture.h"

#include <gtest/gtest.h>

#include <vector>

namespace VRModuleTests
{
// The command line of one case; the previous one comes back afterwards.
class ScopedArgv
{
public:
    explicit ScopedArgv(std::vector<const char*> arguments) : m_Arguments(std::move(arguments))
    {
        // Puts a program name into slot 0, so the case's own arguments start at index 1 as on a
        // real command line.
        m_Arguments.insert(m_Arguments.begin(), "player");
        SetupArgv(int(m_Arguments.size()), m_Arguments.data());
    }
    ~ScopedArgv() { SetupArgv(0, nullptr); }

private:
    std::vector<const char*> m_Arguments;
};

class VRModuleTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        ResetVRModuleForTests();
        m_Saved = SetGfxDeviceForTests(&m_Device);
    }
    void TearDown() override
    {
        // The module is reset while the stub is still the current graphics device; the saved one
        // returns only after that.
        ResetVRModuleForTests();
        SetGfxDeviceForTests(m_Saved);
    }

    GfxDeviceStub m_Device{kGfxRendererOpenGLCore};
    GfxDevice* m_Saved = nullptr;
};

// Without player settings VR is not supported: the default name is "none".
TEST_F(VRModuleTest, TheCommandLineChoosesTheDevice)
{
    struct Case
    {
        std::vector<const char*> arguments;
        VRDeviceType expected;
    };
    // Names match without regard to case but only as a whole: "SPLIT" gives split, while "stereox"
    // and "ster" both fall back to none. A -vrmode without a value also gives none, and
    // -runNativeTests overrides a valid name.
    const Case cases[] = {
        {{}, kVRDeviceNone},
        {{"-vrmode", "stereo"}, kVRDeviceStereo},
        {{"-vrmode", "Stereo"}, kVRDeviceStereo},
        {{"-vrmode", "SPLIT"}, kVRDeviceSplit},
        {{"-vrmode", "oculus"}, kVRDeviceOculus},
        {{"-vrmode", "morpheus"}, kVRDeviceMorpheus},
        {{"-vrmode", "stereox"}, kVRDeviceNone},
        {{"-vrmode", "ster"}, kVRDeviceNone},
        {{"-vrmode", "vrmode"}, kVRDeviceNone},
        {{"-vrmode"}, kVRDeviceNone},
        {{"-vrmode", "stereo", "-runNativeTests"}, kVRDeviceNone},
    };
    for (const Case& c : cases)
    {
        ScopedArgv argv(c.arguments);
        // The label is the value after -vrmode; the size check keeps rows with fewer than two
        // arguments from reading past the end.
        EXPECT_EQ(GetConfiguredVRDeviceType(), c.expected) << (c.arguments.size() > 1 ? c.arguments[1] : "");
    }
}

TEST_F(VRModuleTest, TypeNamesEndInUnknown)
{
    // The last valid index is 5. Index 6 and the negative index give "unknown" instead of reading
    // outside the names.
    EXPECT_STREQ(GetVRDeviceTypeName(0), "none");
    EXPECT_STREQ(GetVRDeviceTypeName(5), "hololens");
    EXPECT_STREQ(GetVRDeviceTypeName(6), "unknown");
    EXPECT_STREQ(GetVRDeviceTypeName(-1), "unknown");
}

TEST_F(VRModuleTest, DevicesWithoutAClassBecomeTheNoneDeviceAndOnlyRealDevicesSetTheHooks)
{
    struct Case
    {
        VRDeviceType requested;
        VRDeviceType created;
        bool hooks;
    };
    // The order of rows matters, since the loop creates each device over the previous one. The
    // Oculus row follows split, which set the hooks, so it also shows that falling back to the
    // none device clears them.
    const Case cases[] = {{kVRDeviceNone, kVRDeviceNone, false},
                          {kVRDeviceStereo, kVRDeviceStereo, true},
                          {kVRDeviceSplit, kVRDeviceSplit, true},
                          // Without its plug-in in the data folder.
                          {kVRDeviceOculus, kVRDeviceNone, false},
                          {kVRDeviceHoloLens, kVRDeviceNone, false}};
    for (const Case& c : cases)
    {
        CreateVRDevice(c.requested);
        // Stops the test here, because the next line dereferences the device.
        ASSERT_NE(GetVRDeviceBase(), nullptr);
        EXPECT_EQ(GetVRDeviceBase()->GetDeviceType(), c.created) << int(c.requested);
        EXPECT_EQ(gPlayerLoopCallbacks.VRLateUpdate != nullptr, c.hooks) << int(c.requested);
        EXPECT_EQ(gPlayerLoopCallbacks.VREndOfFrame != nullptr, c.hooks) << int(c.requested);
    }
    DestroyVRDevice();
    EXPECT_EQ(GetIVRDevice(), nullptr);
    EXPECT_EQ(gPlayerLoopCallbacks.VRFixedUpdate, nullptr);
}

TEST_F(VRModuleTest, TheNoneDeviceNeverRendersInStereoAndPassesThePauseThrough)
{
    CreateVRDevice(kVRDeviceNone);
    IVRDevice& device = *GetIVRDevice();
    EXPECT_FALSE(device.GetActive());
    EXPECT_FALSE(device.IsStereoRenderingActive());
    EXPECT_FALSE(device.ForcesRunInBackground());
    EXPECT_STREQ(device.GetDeviceName(), "none");
    // The none device has no say in pausing: a paused state comes back as the same state.
    EXPECT_EQ(GetVRPlayerPauseState(kPlayerPaused), kPlayerPaused);
}

TEST_F(VRModuleTest, RequestsWithoutVRSupportWarnAndChangeNothing)
{
    CreateVRDevice(kVRDeviceSplit);
    LogCapture log;
    // Even a forced request is dropped without VR support: nothing becomes pending, so applying
    // returns false and the split device stays.
    RequestVRDeviceType(kVRDeviceStereo, true);
    EXPECT_TRUE(log.Contains("Virtual Reality is not supported in this project."));
    EXPECT_FALSE(GetVRModuleStateForTests().changePending);
    EXPECT_FALSE(ApplyPendingVRDeviceChange());
    EXPECT_EQ(GetVRDeviceBase()->GetDeviceType(), kVRDeviceSplit);
}

TEST_F(VRModuleTest, SettersCallTheirHooksOnlyOnAChange)
{
    CreateVRDevice(kVRDeviceSplit);
    VRDeviceBase& device = *GetVRDeviceBase();
    // Floats near 1 lie about 1.2e-7 apart, so this argument differs from 1.0f. That the scale
    // still equals exactly 1.0f shows that the setter treats so small a difference as no change.
    device.SetRenderScale(1.0f + 5e-7f);
    EXPECT_EQ(device.GetRenderScale(), 1.0f);
    // Stored as given inside the headset's range, clamped to it outside.
    device.SetRenderScale(2.5f);
    EXPECT_EQ(device.GetRenderScale(), 2.5f);
    device.SetRenderScale(10.0f);
    EXPECT_EQ(device.GetRenderScale(), 4.0f);

    EXPECT_FALSE(device.GetClearPending());
    // The device view starts out shown, so hiding it is a real change and asks for a clear; the
    // next BeginFrame consumes that request.
    device.SetShowDeviceView(false);
    EXPECT_TRUE(device.GetClearPending());
    device.BeginFrame();
    EXPECT_FALSE(device.GetClearPending());

    // Turning VR off is always allowed, turning it on needs VR support.
    LogCapture log;
    device.SetEnabled(false);
    EXPECT_FALSE(device.GetEnabled());
    EXPECT_EQ(log.Count(), 0u);
    device.SetEnabled(true);
    EXPECT_FALSE(device.GetEnabled());
    EXPECT_TRUE(log.Contains("Virtual Reality is not supported in this project."));
}

TEST_F(VRModuleTest, NodesPastTheHeadAndDevicesWithoutTrackingGiveTheRestPose)
{
    CreateVRDevice(kVRDeviceStereo);
    const VRDeviceBase& device = *GetVRDeviceBase();
    // Node 0 is in range but the stereo device has no tracking; 3, 4 and -1 are past the nodes.
    // Both kinds yield zero position components and the identity rotation, whose w is 1.
    for (int node : {0, 3, 4, -1})
    {
        const Vector3f position = device.GetLocalPosition(node);
        const Quaternionf rotation = device.GetLocalRotation(node);
        EXPECT_EQ(position.x, 0.0f);
        EXPECT_EQ(position.z, 0.0f);
        EXPECT_EQ(rotation.w, 1.0f);
        EXPECT_EQ(rotation.x, 0.0f);
    }
}
} // namespace VRModuleTests
