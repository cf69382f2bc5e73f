/*
 * Tests the control mapping without a device: capabilities are made up, passed to Configure, and
 * hand-built data items are fed to ParseData. Most checks read the resulting axes and queued
 * button events from a JoystickState, while others call ClassifyHidValueControl and HatDirection
 * directly. GamepadTest shares one configured pad and one state per test, so successive reports
 * within a test build on each other.
 */
#include "Runtime/Platform/Windows/Input/HidJoystickControls.h"

#include "Runtime/Platform/Windows/Input/HidCapsForTests.h"

#include <gtest/gtest.h>

#include <vector>

namespace
{
HIDP_DATA Item(uint16_t dataIndex, uint32_t raw)
{
    HIDP_DATA item = {};
    item.DataIndex = dataIndex;
    item.RawValue = raw;
    return item;
}
// On shares its storage with RawValue in HIDP_DATA, so a button item sets this one and an axis or
// hat item the other.
HIDP_DATA Pressed(uint16_t dataIndex)
{
    HIDP_DATA item = {};
    item.DataIndex = dataIndex;
    item.On = true;
    return item;
}

// A gamepad: X, Y, Z, Rz listed out of order, a hat, and 12 buttons.
class GamepadTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        // Sorting gives X (data index 12) axis 0, Y (13) axis 1, Z (14) axis 2 and Rz (20) axis 3,
        // though Rz is listed first. The hat (30) follows with axes 4 and 5.
        m_Controls.Configure(0x01, {HidButtonCaps(0, 11)},
                             {HidValueCaps(0x35, 20, 0, 255), HidValueCaps(0x39, 30, 0, 7, 4),
                              HidValueCaps(0x30, 12, 0, 255), HidValueCaps(0x31, 13, 0, 255),
                              HidValueCaps(0x32, 14, 0, 255)});
    }
    void Report(std::vector<HIDP_DATA> items) { m_Controls.ParseData(items.data(), items.size(), m_State); }
    HidJoystickControls m_Controls;
    JoystickState m_State{0};
};

TEST_F(GamepadTest, AxesAreDenseAndTheHatTakesTheNextTwo)
{
    EXPECT_EQ(6, m_Controls.GetAxisCount());
    EXPECT_EQ(12, m_Controls.GetButtonCount());
    Report({Item(12, 0), Item(13, 255), Item(14, 128), Item(20, 64), Item(30, 1)});
    EXPECT_FLOAT_EQ(-1.0f, m_State.axes[0]);
    EXPECT_FLOAT_EQ(1.0f, m_State.axes[1]);
    // The middle of 0..255 falls between two values, so 128 gives (256 - 255) / 255 = 1/255 and
    // not 0.
    EXPECT_NEAR(0.0039f, m_State.axes[2], 1e-4f);
    EXPECT_NEAR(-0.498f, m_State.axes[3], 1e-3f);
    EXPECT_FLOAT_EQ(0.70710677f, m_State.axes[4]);
    EXPECT_FLOAT_EQ(0.70710677f, m_State.axes[5]);
    // The hat released: both of its axes return to 0; other axes keep
    // their last value.
    Report({});
    EXPECT_FLOAT_EQ(0.0f, m_State.axes[4]);
    EXPECT_FLOAT_EQ(0.0f, m_State.axes[5]);
    EXPECT_FLOAT_EQ(1.0f, m_State.axes[1]);
}

TEST_F(GamepadTest, ButtonsQueueTheirChangesAndUnlistedOnesAreReleased)
{
    Report({Pressed(2), Pressed(5)});
    Report({Pressed(5)});
    // The first report queues presses of 2 and 5; the second queues only the release of 2, since 5
    // is still held.
    ASSERT_EQ(3u, m_State.queuedButtons.size());
    EXPECT_EQ(2, m_State.queuedButtons[0].button);
    EXPECT_TRUE(m_State.queuedButtons[0].down);
    EXPECT_EQ(5, m_State.queuedButtons[1].button);
    EXPECT_EQ(2, m_State.queuedButtons[2].button);
    EXPECT_FALSE(m_State.queuedButtons[2].down);
    // Items of unknown data indices are ignored.
    Report({Pressed(5), Item(99, 1), Pressed(300)});
    // Button 5 is listed again to keep it held; leaving it out would queue a fourth event.
    EXPECT_EQ(3u, m_State.queuedButtons.size());
}

TEST_F(GamepadTest, UnpluggingLetsGoOfHeldButtonsAndAxes)
{
    Report({Pressed(4), Item(12, 255)});
    // Drops the press of button 4, so that the count below covers only what ReleaseAll queues.
    m_State.queuedButtons.clear();
    m_Controls.ReleaseAll(m_State);
    ASSERT_EQ(1u, m_State.queuedButtons.size());
    EXPECT_EQ(4, m_State.queuedButtons[0].button);
    EXPECT_FALSE(m_State.queuedButtons[0].down);
    EXPECT_FLOAT_EQ(0.0f, m_State.axes[0]);
}

TEST(HidJoystickControlsTest, SignedAxesScaleOverTheirWholeRangeAndEmptyRangesAreSkipped)
{
    HidJoystickControls controls;
    controls.Configure(
        0x01, {},
        {HidValueCaps(0x30, 1, -127, 127, 8), HidValueCaps(0x31, 2, -32768, 32767, 16), HidValueCaps(0x32, 3, 0, 0)});
    JoystickState state(0);
    // In the 16-bit cases 0x8000 reads as -32768, giving (0 - 65535) / 65535 = -1, and 0x7fff
    // reads as 32767, giving 65535 / 65535 = 1.
    const struct
    {
        uint16_t dataIndex;
        uint32_t raw;
        int axis;
        float expected;
    } cases[] = {{1, 0x81, 0, -1.0f},   {1, 0, 0, 0.0f},      {1, 127, 0, 1.0f},
                 {2, 0x8000, 1, -1.0f}, {2, 0x7fff, 1, 1.0f}, {3, 5, 2, 0.25f}};
    // Data index 3 has the range 0..0, so its item must leave this seeded value as it is.
    state.axes[2] = 0.25f;
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.raw);
        HIDP_DATA item = Item(c.dataIndex, c.raw);
        controls.ParseData(&item, 1, state);
        EXPECT_NEAR(c.expected, state.axes[c.axis], 1e-6f);
    }
}

TEST(HidJoystickControlsTest, WhatIsClassifiedAndWhatIsNot)
{
    // The list is carried through the whole test, so the expected sizes add up: two sliders, then
    // the rudder makes three, then four hats make seven.
    std::vector<JoystickValueControl> list;
    ClassifyHidValueControl(0x01, 0x39, 1, 0, 8, 4, list); // a hat with a null state: 9 values
    EXPECT_TRUE(list.empty());
    ClassifyHidValueControl(0x01, 0xBB, 2, 0, 255, 8, list); // a throttle of page 2 on a page-1 device
    EXPECT_TRUE(list.empty());
    for (uint16_t i = 0; i < 3; ++i)
        ClassifyHidValueControl(0x01, 0x36, uint16_t(10 + i), 0, 255, 8, list);
    EXPECT_EQ(2u, list.size()); // at most two sliders
    ClassifyHidValueControl(0x02, 0xBA, 20, 0, 255, 8, list);
    ASSERT_EQ(3u, list.size());
    EXPECT_EQ(0, list[2].kind);
    EXPECT_EQ(2, list[2].index); // a rudder is Z
    for (uint16_t i = 0; i < 5; ++i)
        ClassifyHidValueControl(0x01, 0x39, uint16_t(30 + i), 0, 7, 4, list);
    EXPECT_EQ(7u, list.size()); // at most four hats
}

TEST(HidJoystickControlsTest, ASecondHatTakesTheAxesAfterTheFirst)
{
    HidJoystickControls controls;
    // X takes axis 0 although a hat is listed before it. The hats follow in listed order: data
    // index 1 gets axes 1 and 2, data index 3 gets axes 3 and 4.
    controls.Configure(0x01, {},
                       {HidValueCaps(0x39, 1, 0, 7, 4), HidValueCaps(0x30, 2, 0, 255), HidValueCaps(0x39, 3, 1, 8, 4)});
    EXPECT_EQ(5, controls.GetAxisCount());
    JoystickState state(0);
    std::vector<HIDP_DATA> items = {Item(3, 3)}; // value 2 after the minimum 1: right
    controls.ParseData(items.data(), items.size(), state);
    EXPECT_FLOAT_EQ(1.0f, state.axes[3]);
    EXPECT_FLOAT_EQ(0.0f, state.axes[4]);
    float x, y;
    // ParseData stores -1 for a centred hat, so this value must yield no direction.
    HatDirection(-1, x, y);
    EXPECT_EQ(0.0f, x);
    HatDirection(6, x, y);
    EXPECT_EQ(-1.0f, x);
}
} // namespace
