/*
 * Tests the XInput helpers against simulated controllers and libraries, and the way joystick state
 * travels through the back-end into the input manager. The first fixture resets the simulated
 * XInput around each test. The second puts a manager of its own into the context and starts and
 * activates a real back-end, so that Update hands over what a test writes into a JoystickState.
 */
#include "Runtime/Platform/Windows/Input/Joysticks.h"

#include "Runtime/Objects/ManagerContext.h"
#include "Runtime/Objects/ObjectModelTestSetUp.h"
#include "Runtime/Platform/Windows/Input/InputManager.h"
#include "Runtime/Platform/Windows/Input/KeyCodes.h"
#include "Runtime/Platform/Windows/Input/RawInputBackend.h"

#include <gtest/gtest.h>

#include <memory>

namespace
{
class XInputTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        // Unloading first matters because LoadXInput returns at once while a function pointer is
        // held, which would skip the libraries a test sets up.
        UnloadXInput();
        ResetXInputForTests();
    }
    void TearDown() override
    {
        UnloadXInput();
        ResetXInputForTests();
    }
};

TEST_F(XInputTest, UserIndicesGoToTheFirstFreeConnectedController)
{
    SetXInputControllerForTests(1, true);
    SetXInputControllerForTests(3, true);
    uint32_t index = 99;
    // Not loaded: nothing is found and states read as disconnected.
    EXPECT_FALSE(FindFreeXInputUserIndex(0, index));
    XINPUT_STATE state;
    EXPECT_EQ(ERROR_DEVICE_NOT_CONNECTED, XInputGetStateSafe(1, &state));

    ASSERT_TRUE(LoadXInput());
    const struct
    {
        uint32_t mask;
        bool found;
        uint32_t index;
    } cases[] = {{0u, true, 1}, {1u << 1, true, 3}, {(1u << 1) | (1u << 3), false, 0}, {1u << 0, true, 1}};
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.mask);
        // 99 is no valid user index. The result is compared only when a controller is found, since
        // a failed search leaves the argument alone.
        index = 99;
        EXPECT_EQ(c.found, FindFreeXInputUserIndex(c.mask, index));
        if (c.found)
        {
            EXPECT_EQ(c.index, index);
        }
    }
    // Once the first is unplugged its index is free for the next one.
    SetXInputControllerForTests(1, false);
    // Mask 1 << 3 leaves indices 0 to 2 open, and only 0 is connected now, so the search stops
    // there.
    SetXInputControllerForTests(0, true);
    EXPECT_TRUE(FindFreeXInputUserIndex(1u << 3, index));
    EXPECT_EQ(0u, index);
    XINPUT_GAMEPAD pad = {};
    pad.bRightTrigger = 255;
    SetXInputControllerForTests(3, true, pad);
    ASSERT_EQ(DWORD(ERROR_SUCCESS), XInputGetStateSafe(3, &state));
    EXPECT_EQ(255, state.Gamepad.bRightTrigger);
    // Index 4 lies just past the last valid user index, 3.
    EXPECT_EQ(ERROR_DEVICE_NOT_CONNECTED, XInputGetStateSafe(4, &state));
}

TEST_F(XInputTest, TheOlderLibraryIsTriedAndMissingOnesLeaveXInputUnloaded)
{
    SetXInputLibrariesForTests(false, true);
    EXPECT_TRUE(LoadXInput());
    UnloadXInput();
    SetXInputLibrariesForTests(false, false);
    EXPECT_FALSE(LoadXInput());
    EXPECT_FALSE(IsXInputLoaded());
}

TEST(XInputPathTest, DevicePathsMarkXInputControllers)
{
    EXPECT_TRUE(IsXInputDevicePath(u"\\\\?\\HID#VID_045E&PID_028E&IG_00#7&1"));
    EXPECT_TRUE(IsXInputDevicePath(u"\\\\?\\hid#vid_045e&pid_028e&ig_00#7"));
    // This path ends in "Ig" without an underscore, so the three-character window does not match.
    EXPECT_FALSE(IsXInputDevicePath(u"\\\\?\\HID#VID_046D&PID_C216#7&Ig"));
    EXPECT_FALSE(IsXInputDevicePath(u""));
    EXPECT_FALSE(IsXInputDevicePath(nullptr));
}

class JoystickHandOverTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        EnsureObjectModelForTests();
        InputManager::InitializeClass();
        // The earlier manager is remembered so that TearDown can put it back for other tests.
        m_Saved = GetManagerPtrFromContext(ManagerContext::kInputManager);
        m_Manager =
            static_cast<InputManager*>(Object::Produce(ClassID(InputManager), 0, kMemBaseObject, kCreateObjectDefault));
        SetManagerInContext(ManagerContext::kInputManager, m_Manager);
        // InitializeInput returns at once when a back-end exists, so one left over must go first.
        ShutdownInput();
        InitializeInput(nullptr);
        ASSERT_TRUE(IsInputInitialized());
        // Without activation Update returns before it hands any joystick state to the manager.
        ActivateInput();
    }
    void TearDown() override
    {
        // The back-end stops while its manager still exists, and the context gets the old pointer
        // back before the deletion, so it does not point at a destroyed object.
        ShutdownInput();
        SetManagerInContext(ManagerContext::kInputManager, m_Saved);
        DestroySingleObject(m_Manager);
    }
    // The joystick map shares ownership of the state, so the returned reference stays valid while
    // the map keeps its entry.
    JoystickState& Add(int number)
    {
        JoystickStateRef state = std::make_shared<JoystickState>(number);
        gInputBackend->GetJoysticks()[number] = state;
        return *state;
    }
    Object* m_Saved = nullptr;
    InputManager* m_Manager = nullptr;
};

TEST_F(JoystickHandOverTest, AxesAndButtonsReachTheirRowsAndKeys)
{
    JoystickState& first = Add(0);
    JoystickState& eleventh = Add(11);
    first.axes[3] = 0.5f;
    first.axes[27] = -1.0f;
    first.QueueButtonEvent(2, true);
    first.QueueButtonEvent(25, true); // past the 20 keys: nothing
    eleventh.QueueButtonEvent(4, true);
    gInputBackend->Update(false);
    // Manager rows start at 1 for joystick number 0, hence row 1 for the first joystick.
    EXPECT_FLOAT_EQ(0.5f, m_Manager->GetJoystickAxis(1, 3));
    EXPECT_FLOAT_EQ(-1.0f, m_Manager->GetJoystickAxis(1, 27));
    EXPECT_TRUE(m_Manager->GetKey(StringToKeyCode("joystick button 2")));
    EXPECT_TRUE(m_Manager->GetKey(StringToKeyCode("joystick 1 button 2")));
    // Joystick 11 has no keys of its own; the shared ones still move.
    EXPECT_EQ(0, eleventh.buttonKeys[4]);
    EXPECT_TRUE(m_Manager->GetKey(StringToKeyCode("joystick button 4")));
    EXPECT_TRUE(first.queuedButtons.empty());

    // Losing focus lets go of every button and zeroes the rows.
    DeactivateInput();
    m_Manager->ClearFrameState();
    EXPECT_FALSE(m_Manager->GetKey(StringToKeyCode("joystick button 2")));
    EXPECT_FALSE(m_Manager->GetKey(StringToKeyCode("joystick 1 button 2")));
    EXPECT_FALSE(m_Manager->GetKey(StringToKeyCode("joystick button 4")));
    EXPECT_FLOAT_EQ(0.0f, m_Manager->GetJoystickAxis(1, 3));
    EXPECT_FLOAT_EQ(0.0f, first.axes[3]);
}
} // namespace
