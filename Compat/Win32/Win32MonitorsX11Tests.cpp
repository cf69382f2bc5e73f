// A mode change under an X server: the server's own mode stays, and the
// window that covered the monitor takes the new mode's size on the server.
#include "Compat/Win32/Win32Monitors.h"

#include "Compat/Win32/Win32Display.h"
#include "Compat/Win32/Win32Window.h"
#include "Compat/Win32/Win32WindowInternal.h"
#include "Tests/Support/XvfbDisplay.h"

// Before X11's headers, whose macros break the test framework's.
#include <gtest/gtest.h>
#include <X11/Xlib.h>

#include <vector>

namespace
{
LRESULT Procedure(HWND window, UINT message, WPARAM wParam, LPARAM lParam)
{
    return DefWindowProcW(window, message, wParam, lParam);
}

// The server's size of a window of this process.
bool ServerSize(unsigned long x11Window, int& width, int& height)
{
    XWindowAttributes attributes;
    if (XGetWindowAttributes(static_cast<Display*>(GetWindowDisplay()), x11Window, &attributes) == 0)
        return false;
    width = attributes.width;
    height = attributes.height;
    return true;
}

TEST(Win32MonitorsX11Test, AModeChangeSizesTheCoveringX11Window)
{
    XvfbDisplay server(1024, 768);
    SKIP_WITHOUT_XVFB(server);
    ASSERT_TRUE(OpenWindowDisplay(server.GetName().c_str()));
    // The server's screen as a layout that lists a smaller mode too.
    DisplayLayoutForTests layout;
    MonitorForTests monitor;
    monitor.primary = true;
    monitor.current = {1024, 768, 32, 60, 1};
    monitor.modes = {{800, 600, 32, 60, 1}, monitor.current};
    layout.monitors = {monitor};
    SetDisplayLayoutForTests(&layout);
    WNDCLASSW windowClass = {};
    windowClass.lpfnWndProc = &Procedure;
    windowClass.lpszClassName = u"ModeChangeForTests";
    const ATOM atom = RegisterClassW(&windowClass);
    ASSERT_NE(atom, 0);
    HWND covering = CreateWindowExW(0, MAKEINTATOM(atom), u"", WS_POPUP | WS_VISIBLE, 0, 0, 1024, 768, nullptr, nullptr,
                                    nullptr, nullptr);
    HWND small = CreateWindowExW(0, MAKEINTATOM(atom), u"", WS_POPUP | WS_VISIBLE, 10, 10, 300, 200, nullptr, nullptr,
                                 nullptr, nullptr);
    ASSERT_NE(covering, nullptr);
    std::vector<unsigned long> x11Windows;
    GetOwnX11Windows(x11Windows);
    ASSERT_EQ(x11Windows.size(), 2u) << "both windows live on the server";

    DEVMODEA mode = {};
    mode.dmSize = sizeof(mode);
    mode.dmPelsWidth = 800;
    mode.dmPelsHeight = 600;
    mode.dmFields = DM_PELSWIDTH | DM_PELSHEIGHT;
    ASSERT_EQ(ChangeDisplaySettingsA(&mode, CDS_FULLSCREEN), DISP_CHANGE_SUCCESSFUL);
    RECT rect = {};
    ASSERT_TRUE(GetWindowRect(covering, &rect));
    EXPECT_EQ(rect.right - rect.left, 800);
    EXPECT_EQ(rect.bottom - rect.top, 600);
    int width = 0, height = 0;
    ASSERT_TRUE(ServerSize(x11Windows[0], width, height));
    EXPECT_EQ(width, 800);
    EXPECT_EQ(height, 600);
    ASSERT_TRUE(ServerSize(x11Windows[1], width, height));
    EXPECT_EQ(width, 300) << "a window that did not cover the monitor keeps its size";

    // Going back to the registry mode gives the covering window the old size.
    ASSERT_EQ(ChangeDisplaySettingsA(nullptr, 0), DISP_CHANGE_SUCCESSFUL);
    ASSERT_TRUE(ServerSize(x11Windows[0], width, height));
    EXPECT_EQ(width, 1024);
    EXPECT_EQ(height, 768);
    DestroyWindow(covering);
    DestroyWindow(small);
    UnregisterClassW(MAKEINTATOM(atom), nullptr);
    CloseWindowDisplay();
    SetDisplayLayoutForTests(nullptr);
}
} // namespace
