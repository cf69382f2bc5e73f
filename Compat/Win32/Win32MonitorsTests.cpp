/*
 * Checks the display calls against each kind of layout: one read from a private Xvfb server, lists
 * parsed from text, and one built by hand. The parser test calls ParseMonitorList directly and
 * leaves the global layout alone. The other two install their state through
 * SetDisplayLayoutForTests and end by passing null, because the layout and recorded modes are
 * global and would otherwise reach the next test.
 */
#include "Compat/Win32/Win32Monitors.h"

#include "Compat/Win32/Win32Display.h"
#include "Tests/Support/XvfbDisplay.h"

#include <gtest/gtest.h>

#include <string>

namespace
{
// An Xvfb screen is one monitor: the one primary device, its mode the
// current settings, the whole virtual screen.
TEST(Win32MonitorsTest, TheXServerScreenIsOneMonitor)
{
    XvfbDisplay server(1024, 768);
    SKIP_WITHOUT_XVFB(server);
    // Has to come before the first display call: it drops a test layout and any cached X layout.
    // The server is then asked only if QUELT_MONITORS gives no list.
    SetDisplayLayoutForTests(nullptr);
    ASSERT_TRUE(OpenWindowDisplay(server.GetName().c_str()));
    DISPLAY_DEVICEA device = {};
    device.cb = sizeof(device);
    ASSERT_TRUE(EnumDisplayDevicesA(nullptr, 0, &device, 0));
    EXPECT_EQ(std::string(device.DeviceName), "\\\\.\\DISPLAY1");
    EXPECT_EQ(device.StateFlags & (DISPLAY_DEVICE_ATTACHED_TO_DESKTOP | DISPLAY_DEVICE_PRIMARY_DEVICE),
              DISPLAY_DEVICE_ATTACHED_TO_DESKTOP | DISPLAY_DEVICE_PRIMARY_DEVICE);
    // Number 1 is one past the only device, which is how a caller's loop over devices ends.
    EXPECT_FALSE(EnumDisplayDevicesA(nullptr, 1, &device, 0));
    DEVMODEA mode = {};
    mode.dmSize = sizeof(mode);
    ASSERT_TRUE(EnumDisplaySettingsA(nullptr, ENUM_CURRENT_SETTINGS, &mode));
    EXPECT_EQ(mode.dmPelsWidth, 1024u);
    EXPECT_EQ(mode.dmPelsHeight, 768u);
    EXPECT_EQ(mode.dmBitsPerPel, 32u);
    EXPECT_EQ(GetSystemMetrics(SM_CXVIRTUALSCREEN), 1024);
    EXPECT_EQ(GetSystemMetrics(SM_CYVIRTUALSCREEN), 768);
    EXPECT_EQ(GetSystemMetrics(SM_CMONITORS), 1);
    // The current mode passes the test; a size the server lacks does not.
    mode.dmFields = DM_PELSWIDTH | DM_PELSHEIGHT | DM_BITSPERPEL;
    // The rate flag is left out of dmFields, so the listed mode matches at whatever rate the
    // server reports.
    EXPECT_EQ(ChangeDisplaySettingsA(&mode, CDS_TEST), DISP_CHANGE_SUCCESSFUL);
    mode.dmPelsWidth = 12345;
    EXPECT_EQ(ChangeDisplaySettingsA(&mode, CDS_TEST), DISP_CHANGE_BADMODE);
    CloseWindowDisplay();
    // Marks the layout read from this server as stale, so later calls read afresh.
    SetDisplayLayoutForTests(nullptr);
}

// The monitor list a player process is given in QUELT_MONITORS: the first
// monitor primary, each one mode of its size; anything else refused with
// its reason and no monitor kept.
TEST(Win32MonitorsTest, AMonitorListFromTheEnvironmentIsReadOrRefused)
{
    DisplayLayoutForTests layout;
    std::string error;
    // The second entry has a minus in place of the plus before Y, so the sign must act as
    // separator and be kept in the value.
    ASSERT_TRUE(ParseMonitorList("640x480+0+0,300x150+640-20", layout, error)) << error;
    ASSERT_EQ(layout.monitors.size(), 2u);
    EXPECT_TRUE(layout.monitors[0].primary);
    EXPECT_FALSE(layout.monitors[1].primary);
    EXPECT_EQ(layout.monitors[1].x, 640);
    EXPECT_EQ(layout.monitors[1].y, -20);
    EXPECT_EQ(layout.monitors[1].current.width, 300);
    EXPECT_EQ(layout.monitors[1].current.height, 150);
    ASSERT_EQ(layout.monitors[1].modes.size(), 1u);
    EXPECT_EQ(layout.monitors[1].modes[0].width, 300);
    // Sits on the limits: the largest width, the smallest height and the lowest position are all
    // still accepted.
    ASSERT_TRUE(ParseMonitorList("16384x1-32768-5", layout, error)) << error;
    EXPECT_EQ(layout.monitors.at(0).x, -32768);
    EXPECT_EQ(layout.monitors.at(0).y, -5);

    std::string tooMany;
    // The <= makes 65 entries, each well formed, so only the count can be the reason for refusal.
    for (size_t i = 0; i <= kMaxDisplayDevices; ++i)
        tooMany += (i ? ",1x1+" : "1x1+") + std::to_string(i) + "+0";
    // Each text with its exact message. The number in it is the entry being read, so a trailing
    // comma blames monitor 2, while wrong text after a complete entry blames that entry. The
    // 20-digit height covers overflow in strtol.
    const struct
    {
        std::string text;
        const char* reason;
    } refused[] = {
        {"", "monitor 1 is not WIDTHxHEIGHT+X+Y"},
        {"640x480", "monitor 1 is not WIDTHxHEIGHT+X+Y"},
        {"640x480+0", "monitor 1 is not WIDTHxHEIGHT+X+Y"},
        {"640*480+0+0", "monitor 1 is not WIDTHxHEIGHT+X+Y"},
        {"-640x480+0+0", "monitor 1 is not WIDTHxHEIGHT+X+Y"},
        {"640x480+0+0,", "monitor 2 is not WIDTHxHEIGHT+X+Y"},
        {"640x480+0+0;1x1+0+0", "monitor 1 is followed by neither ',' nor the end"},
        {"640x480+0+0x", "monitor 1 is followed by neither ',' nor the end"},
        {"0x480+0+0", "monitor 1 has a size out of range"},
        {"16385x480+0+0", "monitor 1 has a size out of range"},
        {"1x1+0+0,640x99999999999999999999+0+0", "monitor 2 has a size out of range"},
        {"640x480+32768+0", "monitor 1 has a position out of range"},
        {"640x480+0-32769", "monitor 1 has a position out of range"},
        {tooMany, "more than 64 monitors"},
    };
    for (const auto& entry : refused)
    {
        // Cleared so that a reason left by the entry before cannot pass for this one's.
        error.clear();
        EXPECT_FALSE(ParseMonitorList(entry.text.c_str(), layout, error)) << entry.text;
        EXPECT_EQ(error, entry.reason) << entry.text;
    }
    // Null is read like an empty text: refused, without a crash.
    EXPECT_FALSE(ParseMonitorList(nullptr, layout, error));
}

// A test's layout: refusals, recorded mode changes, monitors and their
// union.
TEST(Win32MonitorsTest, ALayoutOfTheTestsOwn)
{
    DisplayLayoutForTests layout;
    MonitorForTests left, right;
    // The left monitor covers x -1280 to 0 and the right one 0 to 1920. The primary is second in
    // the list, so a null device name must lead to index 1 and not simply to the first device.
    left.x = -1280;
    left.current = {1280, 1024, 32, 60, 1};
    left.modes = {{1280, 1024, 32, 60, 1}, {800, 600, 32, 60, 1}};
    right.primary = true;
    right.current = {1920, 1080, 32, 60, 1};
    right.modes = {{1920, 1080, 32, 60, 1}, {1280, 720, 32, 60, 1}, {1024, 768, 32, 75, 1}};
    right.refused = {{1024, 768}};
    layout.monitors = {left, right};
    SetDisplayLayoutForTests(&layout);
    EXPECT_EQ(GetSystemMetrics(SM_XVIRTUALSCREEN), -1280);
    // The union runs from -1280 to 1920, which is 3200 wide; its height is the larger of 1024 and
    // 1080.
    EXPECT_EQ(GetSystemMetrics(SM_CXVIRTUALSCREEN), 3200);
    EXPECT_EQ(GetSystemMetrics(SM_CYVIRTUALSCREEN), 1080);
    DEVMODEA mode = {};
    mode.dmSize = sizeof(mode);
    // Mode 2 is 1024 x 768 at 75. The call sets the rate and depth flags as well, so the mode
    // matches its list entry in full and the refused list alone decides the next answer.
    ASSERT_TRUE(EnumDisplaySettingsA(nullptr, 2, &mode));
    EXPECT_EQ(mode.dmPelsWidth, 1024u);
    EXPECT_EQ(ChangeDisplaySettingsA(&mode, CDS_TEST), DISP_CHANGE_FAILED) << "scripted refusal";
    // The primary has modes 0 to 2, so 3 is the first number past the end.
    EXPECT_FALSE(EnumDisplaySettingsA(nullptr, 3, &mode));
    EXPECT_FALSE(EnumDisplaySettingsA("\\\\.\\DISPLAY9", 0, &mode));
    ASSERT_TRUE(EnumDisplaySettingsA("\\\\.\\DISPLAY1", 1, &mode));
    EXPECT_EQ(mode.dmPelsWidth, 800u);

    // The record still holds the left monitor's 800 x 600, which the primary does not list, so it
    // is filled again from the primary.
    ASSERT_TRUE(EnumDisplaySettingsA(nullptr, 1, &mode));
    EXPECT_EQ(ChangeDisplaySettingsA(&mode, 0), DISP_CHANGE_SUCCESSFUL);
    EXPECT_EQ(GetChangedDisplayModeForTests().width, 1280);
    ASSERT_TRUE(EnumDisplaySettingsA(nullptr, ENUM_CURRENT_SETTINGS, &mode));
    EXPECT_EQ(mode.dmPelsWidth, 1280u) << "the change is the current mode";
    // The registry mode comes from the layout and must not follow the recorded change.
    ASSERT_TRUE(EnumDisplaySettingsA(nullptr, ENUM_REGISTRY_SETTINGS, &mode));
    EXPECT_EQ(mode.dmPelsWidth, 1920u);
    // Null drops the recorded mode, so the current mode is the layout's 1920 again.
    EXPECT_EQ(ChangeDisplaySettingsA(nullptr, 0), DISP_CHANGE_SUCCESSFUL);
    ASSERT_TRUE(EnumDisplaySettingsA(nullptr, ENUM_CURRENT_SETTINGS, &mode));
    EXPECT_EQ(mode.dmPelsWidth, 1920u);

    MONITORINFOEXA info = {};
    info.cbSize = sizeof(info);
    // A null window overlaps nothing, so the flag picks the primary: index 1, handle 2,
    // "DISPLAY2".
    ASSERT_TRUE(GetMonitorInfoA(MonitorFromWindow(nullptr, MONITOR_DEFAULTTOPRIMARY), &info));
    EXPECT_EQ(std::string(info.szDevice), "\\\\.\\DISPLAY2");
    EXPECT_EQ(info.dwFlags, MONITORINFOF_PRIMARY);
    // Any size other than 40 or 72 is refused, even with a good handle.
    info.cbSize = 3;
    EXPECT_FALSE(GetMonitorInfoA(MonitorFromWindow(nullptr, MONITOR_DEFAULTTOPRIMARY), &info));
    SetDisplayLayoutForTests(nullptr);
}
} // namespace
