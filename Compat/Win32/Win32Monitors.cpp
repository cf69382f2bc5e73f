/*
 * Answers the display, monitor and metrics calls from a single layout that Layout() chooses and
 * keeps. Callers name a device by string, by handle or by null; DeviceIndexOf and the handle
 * arithmetic turn that into an index into the layout's monitors. Mode changes never touch the
 * layout: ChangeMode records them per index in gChangedModes, and CurrentMode puts them over the
 * layout's own mode. DeviceRect builds on CurrentMode, so rectangles, window overlap and the
 * virtual screen follow a change at once. All of this is unguarded global state, and
 * SetDisplayLayoutForTests resets the recorded changes together with the layout they index.
 */
#include "Compat/Win32/Win32Monitors.h"

#include "Compat/Win32/Win32Cursor.h"
#include "Compat/Win32/Win32Display.h"
#include "Compat/Win32/Win32Window.h"
#include "Compat/Win32/Win32WindowInternal.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <optional>
#include "Compat/Win32/Win32Error.h"

namespace Win32MonitorsX11
{
// False from either reader makes Layout() use DefaultLayout() instead.
bool ReadLayout(void* connection, DisplayLayoutForTests& out);
bool ReadDefaultDisplayLayout(DisplayLayoutForTests& out);
} // namespace Win32MonitorsX11

namespace
{
std::optional<DisplayLayoutForTests> gTestLayout;
// The last layout read from X, keyed by the connection it was read on. Null is a key too: it
// stands for the read made before a window display is open, so opening one causes a second read.
struct XLayoutCache
{
    void* connection = nullptr;
    bool valid = false;
    DisplayLayoutForTests layout;
} gXLayout;
// Recorded mode changes, by device index.
std::vector<std::optional<DisplayModeForTests>> gChangedModes;
// Written by each recorded change, whichever device it was for. Putting the registry mode back
// does not clear it.
DisplayModeForTests gLastChangedMode;
bool gCutLogged = false;

DisplayLayoutForTests DefaultLayout()
{
    DisplayLayoutForTests layout;
    MonitorForTests monitor;
    monitor.primary = true;
    monitor.current = {1920, 1080, 32, 60, 1};
    monitor.modes = {{800, 600, 32, 60, 1}, {1024, 768, 32, 60, 1}, {1280, 720, 32, 60, 1}, {1920, 1080, 32, 60, 1}};
    layout.monitors.push_back(monitor);
    return layout;
}

// Cuts a layout to what the calls report, once per layout.
void Bound(DisplayLayoutForTests& layout)
{
    // Monitors are cut before modes, so only the kept ones are looked at: of 70 monitors the first
    // 64 stay. If the primary one was among those dropped, DeviceIndexOf(nullptr) falls back to
    // device 0.
    bool cut = layout.monitors.size() > kMaxDisplayDevices;
    if (cut)
        layout.monitors.resize(kMaxDisplayDevices);
    for (MonitorForTests& monitor : layout.monitors)
        if (monitor.modes.size() > kMaxDisplayModesPerDevice)
        {
            monitor.modes.resize(kMaxDisplayModesPerDevice);
            cut = true;
        }
    if (cut && !gCutLogged)
    {
        gCutLogged = true;
        fprintf(stderr, "Display layout cut to %zu devices of %zu modes each\n", kMaxDisplayDevices,
                kMaxDisplayModesPerDevice);
    }
}

// The layout QUELT_MONITORS gives, read once; none when it is not set or
// refused.
const std::optional<DisplayLayoutForTests>& EnvironmentLayout()
{
    // The lambda runs at the first call that gets past gTestLayout, and its result lasts for the
    // process. Later changes to the variable have no effect, and SetDisplayLayoutForTests does not
    // reset it.
    static const std::optional<DisplayLayoutForTests> layout = []() -> std::optional<DisplayLayoutForTests>
    {
        const char* text = std::getenv("QUELT_MONITORS");
        // An empty value counts as not set, so it brings no message on stderr.
        if (text == nullptr || *text == 0)
            return std::nullopt;
        DisplayLayoutForTests parsed;
        std::string error;
        if (!ParseMonitorList(text, parsed, error))
        {
            fprintf(stderr, "QUELT_MONITORS is not used: %s\n", error.c_str());
            return std::nullopt;
        }
        Bound(parsed);
        return parsed;
    }();
    return layout;
}

// The reference points into one of the global layouts. Do not hold it across
// SetDisplayLayoutForTests or a change of the window display, either of which can replace what it
// points to.
const DisplayLayoutForTests& Layout()
{
    if (gTestLayout)
        return *gTestLayout;
    if (const std::optional<DisplayLayoutForTests>& fromEnvironment = EnvironmentLayout())
        return *fromEnvironment;
    // Before the window display opens (the screen is made first), a
    // connection of its own reads the same server once.
    void* connection = GetWindowDisplay();
    if (!gXLayout.valid || gXLayout.connection != connection)
    {
        gXLayout.connection = connection;
        // Set before the result is known: a failed read is cached as the default layout and not
        // tried again for the same connection.
        gXLayout.valid = true;
        const bool read = connection != nullptr ? Win32MonitorsX11::ReadLayout(connection, gXLayout.layout)
                                                : Win32MonitorsX11::ReadDefaultDisplayLayout(gXLayout.layout);
        if (!read)
            gXLayout.layout = DefaultLayout();
        Bound(gXLayout.layout);
    }
    return gXLayout.layout;
}

// Gives a 0-based index, or -1 for a name that does not parse or lies past the layout. Null means
// the first monitor marked primary, or device 0 when none is marked; an empty layout gives -1.
int DeviceIndexOf(LPCSTR deviceName)
{
    const DisplayLayoutForTests& layout = Layout();
    if (deviceName == nullptr)
    {
        for (size_t i = 0; i < layout.monitors.size(); ++i)
            if (layout.monitors[i].primary)
                return int(i);
        return layout.monitors.empty() ? -1 : 0;
    }
    int number = 0;
    // With two monitors, "\\.\DISPLAY2" reads 2 and gives index 1, while "\\.\DISPLAY3" gives -1.
    if (sscanf(deviceName, "\\\\.\\DISPLAY%d", &number) != 1 || number < 1 || size_t(number) > layout.monitors.size())
        return -1;
    return number - 1;
}

// The device must be a valid index of the layout. gChangedModes grows only when a change is
// recorded, so it may be shorter than the monitor list, hence the size test.
DisplayModeForTests CurrentMode(int device)
{
    if (size_t(device) < gChangedModes.size() && gChangedModes[device])
        return *gChangedModes[device];
    return Layout().monitors[device].current;
}

void FillMode(const DisplayModeForTests& mode, int device, DEVMODEA* out)
{
    // The caller's dmSize is saved because the memset below would wipe it; the other members start
    // from zero.
    const WORD size = out->dmSize;
    memset(out, 0, sizeof(DEVMODEA));
    out->dmSize = size;
    snprintf(reinterpret_cast<char*>(out->dmDeviceName), sizeof(out->dmDeviceName), "\\\\.\\DISPLAY%d", device + 1);
    out->dmFields = DM_BITSPERPEL | DM_PELSWIDTH | DM_PELSHEIGHT | DM_DISPLAYFREQUENCY;
    // Negative layout values become 0 here; a plain cast would turn -1 into 4294967295.
    out->dmBitsPerPel = DWORD(std::max(mode.bitsPerPixel, 0));
    out->dmPelsWidth = DWORD(std::max(mode.width, 0));
    out->dmPelsHeight = DWORD(std::max(mode.height, 0));
    out->dmDisplayFrequency = DWORD(std::max(mode.frequency, 0));
    const MonitorForTests& monitor = Layout().monitors[device];
    out->dmPositionX = monitor.x;
    out->dmPositionY = monitor.y;
}

// Declared ahead of its definition because the two functions below need it.
void DeviceRect(int device, LONG rect[4]);

// The X server's own mode stays; what a monitor switching modes shows is
// stood in for by the windows that covered it taking the new mode's size.
void FitCoveringWindows(const LONG before[4], int device)
{
    // The new mode must already be recorded, or already dropped, when this runs: DeviceRect reads
    // it through CurrentMode, and the caller took the old rectangle beforehand.
    LONG after[4];
    DeviceRect(device, after);
    // A change of only rate or depth leaves the rectangle equal, so no window is touched.
    if (std::equal(before, before + 4, after))
        return;
    std::vector<HWND> windows;
    GetOwnTopLevelWindows(windows);
    for (HWND window : windows)
    {
        RECT rect = {};
        // All four edges must match. Going from 1920 x 1080 to 1280 x 720 at 0,0, a window at
        // 0,0,1920,1080 is resized, while one at 0,0,1919,1080 stays as it is. Putting the mode
        // back grows the resized window again by the same test.
        if (!GetWindowRect(window, &rect) || rect.left != before[0] || rect.top != before[1] ||
            rect.right != before[2] || rect.bottom != before[3])
            continue;
        SetWindowPos(window, nullptr, int(after[0]), int(after[1]), int(after[2] - after[0]), int(after[3] - after[1]),
                     SWP_NOZORDER | SWP_NOACTIVATE);
    }
}

// Checks run in a fixed order: device, null mode, listed mode, refused size. CDS_TEST goes through
// the same checks as a real change and stops just before anything is recorded.
LONG ChangeMode(int device, DEVMODEA* mode, DWORD flags)
{
    if (device < 0)
        return DISP_CHANGE_FAILED;
    LONG before[4];
    if (mode == nullptr)
    {
        // With nothing recorded for the device, a null mode still succeeds and does nothing.
        if (!(flags & CDS_TEST) && size_t(device) < gChangedModes.size() && gChangedModes[device])
        {
            DeviceRect(device, before);
            gChangedModes[device].reset();
            FitCoveringWindows(before, device);
        }
        return DISP_CHANGE_SUCCESSFUL;
    }
    const MonitorForTests& monitor = Layout().monitors[device];
    const int width = int(mode->dmPelsWidth), height = int(mode->dmPelsHeight);
    // Width and height are compared whatever dmFields says; rate and depth count only when their
    // flag is set. Without DM_DISPLAYFREQUENCY, the first listed mode of the size wins, so list
    // order decides the rate.
    const bool anyRate = !(mode->dmFields & DM_DISPLAYFREQUENCY);
    const bool anyBits = !(mode->dmFields & DM_BITSPERPEL);
    const DisplayModeForTests* found = nullptr;
    for (const DisplayModeForTests& listed : monitor.modes)
        if (listed.width == width && listed.height == height &&
            (anyBits || listed.bitsPerPixel == int(mode->dmBitsPerPel)) &&
            (anyRate || listed.frequency == int(mode->dmDisplayFrequency)))
        {
            found = &listed;
            break;
        }
    if (found == nullptr)
        return DISP_CHANGE_BADMODE;
    // Only the size is compared, so a refused size fails at every rate and depth, with or without
    // CDS_TEST.
    if (std::find(monitor.refused.begin(), monitor.refused.end(), std::make_pair(width, height)) !=
        monitor.refused.end())
        return DISP_CHANGE_FAILED;
    if (!(flags & CDS_TEST))
    {
        // The old rectangle has to be read before the new mode is stored; afterwards DeviceRect
        // would give the new one and no window would match.
        DeviceRect(device, before);
        // Entries for lower devices added by the resize are empty, which CurrentMode takes as no
        // change.
        if (gChangedModes.size() <= size_t(device))
            gChangedModes.resize(device + 1);
        gChangedModes[device] = *found;
        gLastChangedMode = *found;
        FitCoveringWindows(before, device);
    }
    return DISP_CHANGE_SUCCESSFUL;
}

// The added 1 keeps device 0 from having a null handle, which callers read as no monitor.
HMONITOR MonitorHandle(int device)
{
    return reinterpret_cast<HMONITOR>(uintptr_t(device + 1));
}

// The device's rectangle at its current mode.
void DeviceRect(int device, LONG rect[4])
{
    // The position comes from the layout and only the size from the current mode, so a change
    // moves the right and bottom edges and leaves neighbouring monitors where they are.
    const MonitorForTests& monitor = Layout().monitors[device];
    const DisplayModeForTests mode = CurrentMode(device);
    rect[0] = monitor.x;
    rect[1] = monitor.y;
    rect[2] = monitor.x + std::max(mode.width, 0);
    rect[3] = monitor.y + std::max(mode.height, 0);
}
} // namespace

bool ParseMonitorList(const char* text, DisplayLayoutForTests& out, std::string& error)
{
    // Entries are appended as they are read, so after a failure out still holds the monitors
    // before the refused one. A caller has to go by the result, as EnvironmentLayout does.
    out.monitors.clear();
    const char* at = text != nullptr ? text : "";
    for (;;)
    {
        // One "WxH+X+Y" (either sign before each position), then ',' or the end.
        long values[4] = {};
        const char separators[4] = {0, 'x', '+', '+'};
        for (int i = 0; i < 4; ++i)
        {
            if (i > 0)
            {
                // A position's sign is both separator and part of the number, so it is left for
                // strtol: "+640-20" gives 640, then -20. Only the 'x' is stepped over.
                const bool sign = i >= 2 && (*at == '+' || *at == '-');
                if (!sign && *at != separators[i])
                {
                    error = "monitor " + std::to_string(out.monitors.size() + 1) + " is not WIDTHxHEIGHT+X+Y";
                    return false;
                }
                if (!sign)
                    ++at;
            }
            char* end = nullptr;
            // strtol alone would skip blanks and take a sign before a size. Asking for a digit
            // first refuses " 640" and "-640" as a width, and makes sure strtol moves forward.
            const bool digitNext =
                (*at >= '0' && *at <= '9') || (i >= 2 && (*at == '+' || *at == '-') && at[1] >= '0' && at[1] <= '9');
            if (!digitNext)
            {
                error = "monitor " + std::to_string(out.monitors.size() + 1) + " is not WIDTHxHEIGHT+X+Y";
                return false;
            }
            values[i] = strtol(at, &end, 10);
            at = end;
            const bool size = i < 2;
            // strtol clamps a number too long for a long to its limits, and those fall outside
            // both ranges, so overflow is refused here as well.
            if (size ? (values[i] < 1 || values[i] > 16384) : (values[i] < -32768 || values[i] > 32767))
            {
                error = "monitor " + std::to_string(out.monitors.size() + 1) +
                        (size ? " has a size" : " has a position") + " out of range";
                return false;
            }
        }
        // Tested after the entry has been read, so a malformed 65th entry is reported as malformed
        // and not as one too many.
        if (out.monitors.size() == kMaxDisplayDevices)
        {
            error = "more than " + std::to_string(kMaxDisplayDevices) + " monitors";
            return false;
        }
        MonitorForTests monitor;
        monitor.x = int(values[2]);
        monitor.y = int(values[3]);
        monitor.primary = out.monitors.empty();
        monitor.current = {int(values[0]), int(values[1]), 32, 60, 1};
        monitor.modes = {monitor.current};
        out.monitors.push_back(monitor);
        if (*at == 0)
            return true;
        if (*at != ',')
        {
            error = "monitor " + std::to_string(out.monitors.size()) + " is followed by neither ',' nor the end";
            return false;
        }
        // A comma calls for another entry: a trailing one fails on the next turn as a malformed
        // monitor.
        ++at;
    }
}

void SetDisplayLayoutForTests(const DisplayLayoutForTests* layout)
{
    // Recorded modes are held by device index and would land on the wrong monitors of another
    // layout.
    gChangedModes.clear();
    gLastChangedMode = {};
    gCutLogged = false;
    gXLayout.valid = false;
    if (layout == nullptr)
    {
        gTestLayout.reset();
        return;
    }
    // A copy, so the caller's layout may go away and is not changed by the cut.
    gTestLayout = *layout;
    Bound(*gTestLayout);
}

DisplayLayoutForTests GetDisplayLayout()
{
    // Works on a copy: the recorded modes are written into current here, while the layout itself
    // keeps the registry mode.
    DisplayLayoutForTests layout = Layout();
    for (size_t i = 0; i < layout.monitors.size(); ++i)
        layout.monitors[i].current = CurrentMode(int(i));
    return layout;
}

DisplayModeForTests GetChangedDisplayModeForTests()
{
    return gLastChangedMode;
}

BOOL EnumDisplaySettingsA(LPCSTR deviceName, DWORD modeNumber, DEVMODEA* mode)
{
    const int device = DeviceIndexOf(deviceName);
    if (device < 0 || mode == nullptr)
        return FALSE;
    const MonitorForTests& monitor = Layout().monitors[device];
    // Both special numbers are huge as DWORD, so they are tested before the list bound. The
    // registry answer skips CurrentMode and stays the same through mode changes.
    if (modeNumber == ENUM_CURRENT_SETTINGS)
        FillMode(CurrentMode(device), device, mode);
    else if (modeNumber == ENUM_REGISTRY_SETTINGS)
        FillMode(monitor.current, device, mode);
    else if (modeNumber < monitor.modes.size())
        FillMode(monitor.modes[modeNumber], device, mode);
    else
        return FALSE;
    return TRUE;
}

LONG ChangeDisplaySettingsA(DEVMODEA* mode, DWORD flags)
{
    return ChangeMode(DeviceIndexOf(nullptr), mode, flags);
}

LONG ChangeDisplaySettingsExA(LPCSTR deviceName, DEVMODEA* mode, HWND, DWORD flags, void*)
{
    return ChangeMode(DeviceIndexOf(deviceName), mode, flags);
}

BOOL EnumDisplayDevicesA(LPCSTR device, DWORD deviceNumber, DISPLAY_DEVICEA* displayDevice, DWORD)
{
    // Detached devices are listed too, without the attached flag, whereas EnumDisplayMonitors
    // passes over them.
    const DisplayLayoutForTests& layout = Layout();
    // Monitors of a device are not listed.
    if (device != nullptr || displayDevice == nullptr || deviceNumber >= layout.monitors.size())
        return FALSE;
    const MonitorForTests& monitor = layout.monitors[deviceNumber];
    const DWORD cb = displayDevice->cb;
    memset(displayDevice, 0, sizeof(DISPLAY_DEVICEA));
    displayDevice->cb = cb;
    snprintf(displayDevice->DeviceName, sizeof(displayDevice->DeviceName), "\\\\.\\DISPLAY%u", deviceNumber + 1);
    snprintf(displayDevice->DeviceString, sizeof(displayDevice->DeviceString), "X11 display output %u",
             deviceNumber + 1);
    displayDevice->StateFlags = (monitor.attached ? DISPLAY_DEVICE_ATTACHED_TO_DESKTOP : 0) |
                                (monitor.primary ? DISPLAY_DEVICE_PRIMARY_DEVICE : 0);
    return TRUE;
}

BOOL EnumDisplayMonitors(HDC dc, const RECT*, MONITORENUMPROC callback, LPARAM data)
{
    if (callback == nullptr)
        return FALSE;
    const size_t count = Layout().monitors.size();
    for (size_t i = 0; i < count; ++i)
    {
        const MonitorForTests& monitor = Layout().monitors[i];
        if (!monitor.hasMonitor || !monitor.attached)
            continue;
        LONG rect[4];
        // Worked out on each turn, so a mode change made inside the callback shows in the
        // rectangles of later monitors.
        DeviceRect(int(i), rect);
        RECT r = {rect[0], rect[1], rect[2], rect[3]};
        // A callback returning zero ends the walk, and the call still answers TRUE.
        if (!callback(MonitorHandle(int(i)), dc, &r, data))
            break;
    }
    return TRUE;
}

BOOL GetMonitorInfoA(HMONITOR handle, MONITORINFOEXA* info)
{
    // A null handle becomes -1 and is refused below.
    const int device = int(reinterpret_cast<uintptr_t>(handle)) - 1;
    const DisplayLayoutForTests& layout = Layout();
    if (info == nullptr || device < 0 || size_t(device) >= layout.monitors.size() ||
        !layout.monitors[device].hasMonitor || (info->cbSize != 40 && info->cbSize != sizeof(MONITORINFOEXA)))
        return FALSE;
    DeviceRect(device, info->rcMonitor);
    // No room is set aside for a taskbar: the work area is the whole monitor.
    memcpy(info->rcWork, info->rcMonitor, sizeof(info->rcWork));
    info->dwFlags = layout.monitors[device].primary ? MONITORINFOF_PRIMARY : 0;
    // A 40-byte record ends after dwFlags (4 + 16 + 16 + 4), so writing the name would run past
    // it.
    if (info->cbSize == sizeof(MONITORINFOEXA))
        snprintf(info->szDevice, sizeof(info->szDevice), "\\\\.\\DISPLAY%d", device + 1);
    return TRUE;
}

HMONITOR MonitorFromWindow(HWND window, DWORD flags)
{
    RECT rect = {};
    const DisplayLayoutForTests& layout = Layout();
    int best = -1;
    long long bestArea = 0;
    if (window != nullptr && window != GetDesktopWindow() && GetWindowRect(window, &rect))
        for (size_t i = 0; i < layout.monitors.size(); ++i)
        {
            if (!layout.monitors[i].hasMonitor)
                continue;
            LONG r[4];
            DeviceRect(int(i), r);
            const long long w = std::min<long long>(r[2], rect.right) - std::max<long long>(r[0], rect.left);
            const long long h = std::min<long long>(r[3], rect.bottom) - std::max<long long>(r[1], rect.top);
            // Both sides must be positive, since two negative ones would multiply to a positive
            // area. A window over x 1800 to 2000, 100 high, has 12000 on a monitor ending at 1920
            // and 8000 on its right neighbour, so the first wins. Equal areas keep the lower
            // index.
            if (w > 0 && h > 0 && w * h > bestArea)
            {
                bestArea = w * h;
                best = int(i);
            }
        }
    if (best < 0 && flags != MONITOR_DEFAULTTONULL)
        best = DeviceIndexOf(nullptr);
    return best < 0 ? nullptr : MonitorHandle(best);
}

int GetSystemMetrics(int index)
{
    const DisplayLayoutForTests& layout = Layout();
    LONG bounds[4] = {0, 0, 0, 0};
    bool any = false;
    for (size_t i = 0; i < layout.monitors.size(); ++i)
    {
        if (!layout.monitors[i].hasMonitor || !layout.monitors[i].attached)
            continue;
        LONG r[4];
        DeviceRect(int(i), r);
        // The first counted monitor replaces the zeros; otherwise a lone monitor at x 100 would
        // give a virtual screen starting at 0.
        if (!any)
            memcpy(bounds, r, sizeof(bounds));
        bounds[0] = std::min(bounds[0], r[0]);
        bounds[1] = std::min(bounds[1], r[1]);
        bounds[2] = std::max(bounds[2], r[2]);
        bounds[3] = std::max(bounds[3], r[3]);
        any = true;
    }
    const int primary = DeviceIndexOf(nullptr);
    const DisplayModeForTests mode = primary >= 0 ? CurrentMode(primary) : DisplayModeForTests{};
    switch (index)
    {
    case SM_CXSCREEN:
        return mode.width;
    case SM_CYSCREEN:
        return mode.height;
    case SM_XVIRTUALSCREEN:
        return bounds[0];
    case SM_YVIRTUALSCREEN:
        return bounds[1];
    case SM_CXVIRTUALSCREEN:
        return bounds[2] - bounds[0];
    case SM_CYVIRTUALSCREEN:
        return bounds[3] - bounds[1];
    case SM_CMONITORS:
        return int(std::count_if(layout.monitors.begin(), layout.monitors.end(),
                                 [](const MonitorForTests& m) { return m.hasMonitor && m.attached; }));
    case SM_CXCURSOR:
    case SM_CYCURSOR:
        return kSystemCursorSize;
    case SM_CXDOUBLECLK:
    case SM_CYDOUBLECLK:
        return 4;
    default:
        // Zero is also a real answer, for instance for SM_XVIRTUALSCREEN, so the error code is
        // what marks an unknown index.
        SetLastError(ERROR_INVALID_PARAMETER);
        return 0;
    }
}

int GetDeviceCaps(HDC, int index)
{
    const int primary = DeviceIndexOf(nullptr);
    // Without any device the default mode answers: zero width and height, but 32 bits per pixel.
    const DisplayModeForTests mode = primary >= 0 ? CurrentMode(primary) : DisplayModeForTests{};
    switch (index)
    {
    case HORZRES:
        return mode.width;
    case VERTRES:
        return mode.height;
    case BITSPIXEL:
        return mode.bitsPerPixel;
    case PLANES:
        return 1;
    case LOGPIXELSX:
    case LOGPIXELSY:
        return Layout().dpi;
    default:
        return 0;
    }
}

HWND GetDesktopWindow()
{
    // A handle no window has: the whole desktop.
    return reinterpret_cast<HWND>(uintptr_t(0xDE5C));
}

BOOL AdjustWindowRectEx(RECT* rect, DWORD, BOOL, DWORD)
{
    return rect != nullptr ? TRUE : FALSE;
}

LONG GetWindowLongA(HWND window, int index)
{
    return LONG(GetWindowLongPtrW(window, index));
}

// Going through uint32_t stops sign extension: where LONG_PTR has 64 bits, 0x80000000 is stored as
// such and not as 0xFFFFFFFF80000000.
LONG SetWindowLongA(HWND window, int index, LONG value)
{
    // Style bits are unsigned on Windows: keep the high bit as it is.
    return LONG(SetWindowLongPtrW(window, index, LONG_PTR(uint32_t(value))));
}
