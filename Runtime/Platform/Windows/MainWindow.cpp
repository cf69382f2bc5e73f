/*
 * Creates the player's window in the style the settings and the command line call for, and later
 * passes its size changes to the screen manager. CreateMainWindow starts from a 320 by 240
 * top-level window, which a usable -parentHWND turns into a child as large as its host; it then
 * creates the window, gives it to the screen manager and sets the title. OnMainWindowResized
 * filters the sizes and keeps gResizingFromWindow set while the screen manager applies one.
 */
#include "Runtime/Platform/Windows/MainWindow.h"

#include "Runtime/Core/Logging/CommandLine.h"
#include "Runtime/Core/Logging/LogAssert.h"
#include "Runtime/Platform/Windows/PlayerMessageLoop.h"
#include "Runtime/Platform/Windows/PlayerWinMain.h"
#include "Runtime/Platform/Windows/WinUtils.h"
#include "Runtime/Player/GfxDeviceSetup.h"
#include "Runtime/Player/PlayerSettings.h"
#include "Runtime/Player/Services/IPlayerPrefs.h"
#include "Runtime/GfxDevice/ScreenManager.h"

#include <cstdlib>

bool gResizingFromWindow = false;

namespace
{
const char16_t kMainWindowClass[] = u"QueltWndClass";
} // namespace

DWORD GetWindowedWindowStyle()
{
    const PlayerSettings* settings = GetPlayerSettings();
    if (settings != nullptr && settings->GetResizableWindow())
        return WS_OVERLAPPEDWINDOW;
    return WS_OVERLAPPED | WS_CAPTION | WS_SYSMENU | WS_MINIMIZEBOX;
}

void CreateMainWindow()
{
    PlayerSettings* settings = GetPlayerSettings();
    DWORD style = GetWindowedWindowStyle();
    DWORD exStyle = 0;
    // The second-screen bridge's window must never take the focus.
    if (HasARGV("nscreenid"))
    {
        exStyle = WS_EX_NOACTIVATE;
        style &= ~WS_VISIBLE;
    }

    int width = 320;
    int height = 240;
    HWND parent = nullptr;
    if (HasARGV("parentHWND"))
    {
        // Decimal, "0x" hexadecimal or octal with a leading 0. Handles here
        // are 64-bit, which a 64-bit long holds.
        const QueltStr value = GetFirstValueForARGV("parentHWND");
        // Base 0 reads "0x1F4" and "500" as the same handle, 500. Text that is no number gives 0,
        // which takes the error branch; the window is then still created, without a parent.
        parent = reinterpret_cast<HWND>(intptr_t(std::strtol(value.c_str(), nullptr, 0)));
        if (parent == nullptr)
            ErrorString("A valid value has to be passed to -parentHWND");
        else
        {
            // An invalid parent leaves the rectangle empty; the creation
            // below then fails as well.
            RECT rect = {};
            GetWindowRect(parent, &rect);
            // The rectangle is in screen coordinates, so the size is a difference: a host spanning
            // 10 to 810 gives a width of 800.
            width = rect.right - rect.left;
            height = rect.bottom - rect.top;
            PlayerPrefs::SetInt("Screenmanager Resolution Width", width);
            PlayerPrefs::SetInt("Screenmanager Resolution Height", height);
            PlayerPrefs::SetInt("Screenmanager Is Fullscreen mode", 0);
            // The host decides the size: no launcher dialog.
            if (settings != nullptr)
                settings->SetDisplayResolutionDialog(0);
            // Replaces the style chosen from the settings and drops WS_EX_NOACTIVATE, so with both
            // options given the child window can be activated.
            style = WS_CHILD | WS_VISIBLE;
            exStyle = 0;
        }
    }

    // The window class has to be registered by now, or the creation fails and the process ends.
    gMainWindow = CreateWindowExW(exStyle, kMainWindowClass, u"", style, CW_USEDEFAULT, CW_USEDEFAULT, width, height,
                                  parent, nullptr, GetAppInstanceHandle(), nullptr);
    if (gMainWindow == nullptr)
        ExitWithFatalError("Failed to create window");
    // The same words for every graphics back-end.
    if (!GetScreenManager().SetWindow(gMainWindow))
        ExitWithFatalError("Failed to initialize OpenGL");

    const WideString title = Utf8ToWide(settings != nullptr ? settings->GetProductName().c_str() : "");
    SetWindowTextW(gMainWindow, title.c_str());
}

void OnMainWindowResized(HWND window, int width, int height)
{
    ScreenManager& screen = GetScreenManager();
    if (!screen.IsFullscreen() && width == screen.GetWidth() && height == screen.GetHeight())
        return;
    if (window != screen.GetWindow())
        return;
    // A Direct3D 9 device serving secondary displays keeps its size.
    const PlayerWindowServices& services = GetPlayerWindowServices();
    // The display count is an optional callback, and the device is asked for its renderer only
    // once it exists.
    if (services.getActivatedDisplayCount && services.getActivatedDisplayCount() > 0 && IsGfxDeviceCreated() &&
        GetGfxDevice().GetRenderer() == kGfxRendererD3D9)
        return;
    // Put back afterwards rather than cleared, so that a resize nested in another leaves the outer
    // one's flag set.
    const bool previous = gResizingFromWindow;
    gResizingFromWindow = true;
    screen.ResizeFromWindow(width, height);
    gResizingFromWindow = previous;
}
