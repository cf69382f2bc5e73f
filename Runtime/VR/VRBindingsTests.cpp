/*
 * Checks the script call table against the module's name list, and checks that the calls reach a
 * registered device. The second test works on the module's global device and swaps in a stub
 * graphics device, so it has to put both back when it ends.
 */
#include "Runtime/VR/VRBindings.h"

#include "Runtime/GfxDevice/GfxDeviceStub.h"
#include "Runtime/Player/GfxDeviceSetup.h"
#include "Runtime/VR/VRModule.h"
#include "Tests/Support/NameListRows.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace VRBindings
{
// The bindings' header offers only the table and its registration, so the functions under test are
// declared again here. Parameter types must match the definitions or the link fails.
bool VRSettings_get_enabled();
void VRSettings_set_renderScale(float value);
float VRSettings_get_renderScale();
int VRSettings_get_loadedDevice();
void VRSettings_set_loadedDevice(int type);
void InputTracking_INTERNAL_CALL_GetLocalPosition(int node, Vector3f* out);
void InputTracking_INTERNAL_CALL_GetLocalRotation(int node, Quaternionf* out);
} // namespace VRBindings

namespace VRBindingsTests
{
TEST(VRBindings, TheScriptCallsAreTheNameListsRows)
{
    const std::vector<std::string> expected = NameListRowsOfModule("VR");
    size_t count = 0;
    const Scripting::InternalCallBinding* rows = GetVRInternalCalls(count);
    std::vector<std::string> names;
    for (size_t i = 0; i < count; ++i)
    {
        names.push_back(rows[i].name);
        EXPECT_NE(rows[i].function, nullptr);
    }
    // Comparing whole vectors checks the order of the rows as well as their names.
    EXPECT_EQ(names, expected);
    ASSERT_EQ(names.size(), 15u);
    EXPECT_EQ(names.front(), "QueltEngine.VR.VRSettings::get_enabled");
    EXPECT_EQ(names.back(), "QueltEngine.VR.InputTracking::Recenter");
}

TEST(VRBindings, CallsReachTheRegisteredDevice)
{
    ResetVRModuleForTests();
    GfxDeviceStub stub(kGfxRendererOpenGLCore);
    GfxDevice* saved = SetGfxDeviceForTests(&stub);
    // The split device is active as soon as it exists, because its GetActive returns m_Enabled;
    // the stereo device would need a stereoscopic screen.
    CreateVRDevice(kVRDeviceSplit);
    EXPECT_TRUE(VRBindings::VRSettings_get_enabled());
    EXPECT_EQ(VRBindings::VRSettings_get_loadedDevice(), int(kVRDeviceSplit));
    // 2.5 lies inside [0.01, 4], so it is stored unclamped and can be compared exactly.
    VRBindings::VRSettings_set_renderScale(2.5f);
    EXPECT_EQ(VRBindings::VRSettings_get_renderScale(), 2.5f);
    // Nothing changes inside the call, and without VR support not later.
    VRBindings::VRSettings_set_loadedDevice(int(kVRDeviceStereo));
    EXPECT_EQ(VRBindings::VRSettings_get_loadedDevice(), int(kVRDeviceSplit));
    // Both start with values other than the neutral pose, so the checks below pass only if the
    // calls write to them.
    Vector3f position(1.0f, 1.0f, 1.0f);
    Quaternionf rotation(1.0f, 1.0f, 1.0f, 0.0f);
    VRBindings::InputTracking_INTERNAL_CALL_GetLocalPosition(4, &position);
    VRBindings::InputTracking_INTERNAL_CALL_GetLocalRotation(4, &rotation);
    EXPECT_EQ(position.y, 0.0f);
    EXPECT_EQ(rotation.w, 1.0f);
    // The module is reset while the stub is still installed, and only then does the saved device
    // return.
    ResetVRModuleForTests();
    SetGfxDeviceForTests(saved);
}
} // namespace VRBindingsTests
