#include "Runtime/Platform/Windows/Displays.h"

#include "Runtime/Platform/Windows/DisplayTableService.h"
#include "Runtime/Player/Services/IDisplayTable.h"

#include "Runtime/GfxDevice/OpenGL/ContextGLForTests.h"
#include "Runtime/Platform/Windows/PlayerWinMain.h"
#include "Runtime/Platform/Windows/ScreenLayoutForTests.h"
#include "Tests/Support/GfxDevice/RecordingGfxDevice.h"

#include "Compat/Win32/Win32Com.h"
#include "Compat/Win32/Win32WindowInternal.h"

#include <string>

namespace
{
typedef ScreenLayoutTest DisplaysTest;

// Monitors at -1920, 0 and 1920: sorted by position the primary is entry 1
// and "-monitor 1" (option 0) selects the left one; with "-multidisplay"
// the devices keep their order and entry 0 is primary.
TEST_F(DisplaysTest, TableOrderAndSelectedMonitor)
{
    const std::vector<MonitorForTests> monitors = {TestMonitor(0, 0, 1920, 1080, true),
                                                   TestMonitor(1920, 0, 1280, 1024, false),
                                                   TestMonitor(-1920, 0, 1600, 900, false)};
    const struct
    {
        bool multiDisplay;
        int primary;
        int xs[3];
    } cases[] = {{false, 1, {-1920, 0, 1920}}, {true, 0, {0, 1920, -1920}}};
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.multiDisplay);
        gMultiDisplay = c.multiDisplay;
        UseMonitors(monitors);
        ASSERT_EQ(GetDisplayCount(), 3);
        EXPECT_EQ(GetPrimaryDisplayIndex(), c.primary);
        for (int i = 0; i < 3; ++i)
        {
            EXPECT_EQ(GetDisplayInfo(i)->x, c.xs[i]);
            EXPECT_TRUE(GetDisplayInfo(i)->connected);
            EXPECT_EQ(GetDisplayInfo(i)->active, i == c.primary);
            EXPECT_EQ(std::string(GetDisplayInfo(i)->deviceName).rfind("\\\\.\\DISPLAY", 0), 0u);
        }
        EXPECT_EQ(GetDisplayInfo(3), nullptr);
        EXPECT_EQ(GetDisplayInfo(-1), nullptr);
    }
    gMultiDisplay = false;
    UseMonitors(monitors);
    WinScreenSetup setup;
    int x, y, width, height;
    setup.GetSelectedMonitorRect(x, y, width, height);
    EXPECT_EQ(x, 0) << "the primary without option or preference";
    gMonitorOption = 0;
    setup.GetSelectedMonitorRect(x, y, width, height);
    EXPECT_EQ(x, -1920);
    EXPECT_EQ(width, 1600);
    gMonitorOption = 9;
    setup.GetSelectedMonitorRect(x, y, width, height);
    EXPECT_EQ(x, 1920) << "clamped to the last";
    int w = -5, h = -5;
    GetDisplaySystemSize(0, &w, &h);
    EXPECT_EQ(w, 1600);
    GetDisplaySystemSize(3, &w, &h);
    EXPECT_EQ(w, 1600) << "untouched outside the table";
}

// Nine attached devices list eight; a device without monitor stays
// unconnected, a detached one is not listed.
TEST_F(DisplaysTest, AtMostEightAttachedDevices)
{
    std::vector<MonitorForTests> monitors;
    for (int i = 0; i < 9; ++i)
        monitors.push_back(TestMonitor(i * 100, 0, 100, 100, i == 0));
    monitors[3].attached = false;
    monitors[5].hasMonitor = false;
    UseMonitors(monitors);
    ASSERT_EQ(GetDisplayCount(), 8);
    EXPECT_EQ(GetDisplayInfo(7)->x, 800) << "the ninth attached device is the last listed";
    int unconnected = 0;
    for (int i = 0; i < 8; ++i)
        unconnected += GetDisplayInfo(i)->connected ? 0 : 1;
    EXPECT_EQ(unconnected, 1);
    // A layout of thousands of devices still makes eight entries.
    monitors.assign(5000, TestMonitor(0, 0, 640, 480, false));
    monitors[0].primary = true;
    testing::internal::CaptureStderr();
    UseMonitors(monitors);
    testing::internal::GetCapturedStderr();
    EXPECT_EQ(GetDisplayCount(), 8);
}

// The window lies on the monitor it overlaps most; positions map to the
// active display under them, from display 0's bottom-left.
TEST_F(DisplaysTest, WindowMonitorAndPositionLookup)
{
    UseMonitors({TestMonitor(0, 0, 1920, 1080, true), TestMonitor(1920, 0, 1920, 1080, false)});
    HWND window = MakeWindow(800, 600);
    SetWindowPos(window, nullptr, 1920 - 300, 100, 800, 600, 0);
    WinScreenSetup setup;
    setup.SetWindow(window);
    EXPECT_EQ(setup.GetWindowDisplayIndex(), 1) << "300 on the left, 500 on the right";
    SetWindowPos(window, nullptr, 5000, 5000, 800, 600, 0);
    EXPECT_EQ(setup.GetWindowDisplayIndex(), 0) << "on none";
    DestroyWindow(window);

    int rx = -7, ry = -7;
    EXPECT_EQ(GetDisplayAtPosition(0, 0, &rx, &ry), 0);
    EXPECT_EQ(rx, 0);
    EXPECT_EQ(ry, 0);
    rx = ry = -7;
    EXPECT_EQ(GetDisplayAtPosition(2000, 10, &rx, &ry), 0) << "display 1 is not active";
    EXPECT_EQ(rx, -7);
    EXPECT_FALSE(ActivateDisplay(5, 0, 0, 0));
}

TEST_F(DisplaysTest, MovingADisplayWindowKeepsItWithinTheNativeSize)
{
    UseMonitors({TestMonitor(0, 0, 1920, 1080, true), TestMonitor(1920, 0, 1280, 1024, false)});
    HWND window = MakeWindow(100, 100);
    const_cast<DisplayInfo*>(GetDisplayInfo(1))->window = window;
    SetDisplayParams(1, 0, 5000, 10, 20);
    const DisplayInfo& display = *GetDisplayInfo(1);
    EXPECT_EQ(display.currentWidth, 1280) << "width 0 keeps the current width";
    EXPECT_EQ(display.currentHeight, 1024) << "cut to the native height";
    EXPECT_EQ(display.windowX, 1930);
    EXPECT_EQ(display.windowY, 20);
    RECT rect = {};
    GetWindowRect(window, &rect);
    EXPECT_EQ(rect.left, 1930);
    DestroyWindow(window);
}
// What the scripts' Display calls reach once the shell installed its table:
// the size a display renders at, not its monitor's.
TEST_F(DisplaysTest, TheInstalledTableGivesScriptsTheCurrentSizesAndTheDisplayUnderAPoint)
{
    UseMonitors({TestMonitor(0, 0, 1920, 1080, true), TestMonitor(1920, 0, 1280, 1024, false)});
    HWND window = MakeWindow(100, 100);
    const_cast<DisplayInfo*>(GetDisplayInfo(1))->window = window;
    InstallDisplayTable();
    IDisplayTable& table = GetDisplayTable();
    table.SetDisplayParams(1, 800, 600, 0, 0);
    int width = -1, height = -1;
    table.GetDisplayExtent(1, &width, &height);
    EXPECT_EQ(width, 800);
    EXPECT_EQ(height, 600);
    for (int outside : {-1, 2, 8})
    {
        width = height = -1;
        table.GetDisplayExtent(outside, &width, &height);
        EXPECT_EQ(width, -1) << outside;
        EXPECT_EQ(height, -1) << outside;
    }
    int rx = -7, ry = -7;
    EXPECT_EQ(table.DisplayRelativeMouseAt(10, 20, &rx, &ry), 0);
    EXPECT_EQ(rx, 10);
    EXPECT_EQ(ry, 20);
    EXPECT_FALSE(table.ActivateDisplay(5, 0, 0, 0));
    UninstallDisplayTable();
    width = -1;
    GetDisplayTable().GetDisplayExtent(1, &width, &height);
    EXPECT_EQ(width, -1) << "the stub has no displays";
    DestroyWindow(window);
}

// Activating display 0 alone turns the main window into the multi-display
// pop-up and marks it full screen on the taskbar (its X11 window's state);
// without COM on the thread the activation works unmarked.
TEST_F(DisplaysTest, ActivatingDisplayZeroMarksTheMainWindowFullScreen)
{
    XvfbDisplay server(320, 240);
    SKIP_WITHOUT_XVFB(server);
    ASSERT_TRUE(OpenWindowDisplay(server.GetName().c_str()));
    UseMonitors({TestMonitor(0, 0, 320, 240, true)});
    for (const bool com : {false, true})
    {
        SCOPED_TRACE(com);
        if (com)
        {
            ASSERT_TRUE(SUCCEEDED(CoInitializeEx(nullptr, 0)));
        }
        RecordingGfxDevice device(kGfxRendererD3D11);
        SetGfxDevice(&device);
        ScreenManagerWin screen;
        SetScreenManager(&screen);
        gMainWindow = MakeWindow(100, 80, WS_VISIBLE);
        ASSERT_TRUE(screen.SetWindow(gMainWindow));
        EXPECT_TRUE(ActivateDisplay(0, 0, 0, 0));
        EXPECT_TRUE(screen.IsMultiDisplayMode());
        EXPECT_EQ(DWORD(GetWindowLongA(gMainWindow, GWL_STYLE)), DWORD(WS_POPUP | WS_VISIBLE));
        EXPECT_EQ(GetDisplayInfo(0)->window, gMainWindow);
        EXPECT_EQ(HasWindowFullscreenMark(gMainWindow), com);
        ReleaseTaskbarList();
        DestroyWindow(gMainWindow);
        gMainWindow = nullptr;
        SetScreenManager(nullptr);
        SetGfxDevice(nullptr);
        if (com)
            CoUninitialize();
    }
    CloseWindowDisplay();
}
} // namespace
