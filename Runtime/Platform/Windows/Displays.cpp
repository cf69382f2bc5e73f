#include "Runtime/Platform/Windows/Displays.h"

#include "Compat/Win32/Win32Com.h"
#include "Compat/Win32/Win32Monitors.h"
#include "Runtime/GfxDevice/GfxDevice.h"
#include "Runtime/GfxDevice/ScreenManager.h"
#include "Runtime/Platform/Windows/PlayerCommandLine.h"
#include "Runtime/Platform/Windows/PlayerWinMain.h"

#include <algorithm>
#include <cstring>

int gActivatedDisplayCount = 0;

namespace
{
DisplayInfo gDisplays[kMaxDisplays];
int gDisplayCount = 0;
int gPrimaryDisplayIndex = 0;
ITaskbarList2* gTaskbarList = nullptr;

BOOL MonitorEnumProc(HMONITOR monitor, HDC, RECT*, LPARAM data)
{
    DisplayInfo* table = reinterpret_cast<DisplayInfo*>(data);
    MONITORINFOEXA info = {};
    info.cbSize = sizeof(info);
    if (!GetMonitorInfoA(monitor, &info))
        return TRUE;
    for (int i = 0; i < kMaxDisplays; ++i)
    {
        DisplayInfo& entry = table[i];
        if (memcmp(entry.deviceName, info.szDevice, sizeof(entry.deviceName)) != 0)
            continue;
        entry.window = nullptr;
        entry.connected = true;
        entry.nativeWidth = entry.currentWidth = info.rcMonitor[2] - info.rcMonitor[0];
        entry.nativeHeight = entry.currentHeight = info.rcMonitor[3] - info.rcMonitor[1];
        entry.x = entry.windowX = info.rcMonitor[0];
        entry.y = entry.windowY = info.rcMonitor[1];
        break;
    }
    return TRUE;
}

bool IsEntry(int i)
{
    return i >= 0 && i < gDisplayCount;
}
} // namespace

bool InitializeDisplays()
{
    EnumerateDisplays();
    return true;
}

void EnumerateDisplays()
{
    memset(gDisplays, 0, sizeof(gDisplays));
    for (DWORD number = 0; gDisplayCount < kMaxDisplays; ++number)
    {
        DISPLAY_DEVICEA device = {};
        device.cb = sizeof(device);
        if (!EnumDisplayDevicesA(nullptr, number, &device, 0))
            break;
        DEVMODEA mode = {};
        mode.dmSize = sizeof(mode);
        if (!(device.StateFlags & DISPLAY_DEVICE_ATTACHED_TO_DESKTOP) ||
            !EnumDisplaySettingsA(device.DeviceName, ENUM_REGISTRY_SETTINGS, &mode))
            continue;
        DisplayInfo& entry = gDisplays[gDisplayCount];
        entry.index = entry.deviceIndex = gDisplayCount;
        entry.active = false;
        entry.firstDevice = gDisplayCount == 0;
        memcpy(entry.deviceName, device.DeviceName, 31);
        entry.deviceName[31] = 0;
        ++gDisplayCount;
    }
    EnumDisplayMonitors(nullptr, nullptr, &MonitorEnumProc, reinterpret_cast<LPARAM>(gDisplays));
    if (!gMultiDisplay)
    {
        std::stable_sort(gDisplays, gDisplays + gDisplayCount,
                         [](const DisplayInfo& a, const DisplayInfo& b) { return a.x != b.x ? a.x < b.x : a.y < b.y; });
        for (int i = 0; i < gDisplayCount; ++i)
            if (gDisplays[i].x == 0 && gDisplays[i].y == 0)
            {
                gPrimaryDisplayIndex = i;
                break;
            }
    }
    else
        gPrimaryDisplayIndex = 0;
    // An empty table (no attached device) has no primary entry to mark.
    if (IsEntry(gPrimaryDisplayIndex))
        gDisplays[gPrimaryDisplayIndex].connected = gDisplays[gPrimaryDisplayIndex].active = true;
}

int GetDisplayCount()
{
    return gDisplayCount;
}

const DisplayInfo* GetDisplayInfo(int i)
{
    return IsEntry(i) ? &gDisplays[i] : nullptr;
}

int GetPrimaryDisplayIndex()
{
    return gPrimaryDisplayIndex;
}

bool IsDisplayActive(int i)
{
    if (i == 0)
        return true;
    return IsEntry(i) && gDisplays[i].active;
}

void GetDisplaySystemSize(int i, int* width, int* height)
{
    if (!IsEntry(i))
        return;
    *width = gDisplays[i].nativeWidth;
    *height = gDisplays[i].nativeHeight;
}

int GetDisplayAtPosition(int x, int y, int* rx, int* ry)
{
    if (gDisplayCount == 0)
        return 0;
    const int h0 = gDisplays[0].nativeHeight;
    for (int i = 0; i < kMaxDisplays; ++i)
    {
        if (i >= gDisplayCount || !gDisplays[i].active)
            continue;
        const DisplayInfo& d = gDisplays[i];
        const int bottom = h0 - d.windowY - d.currentHeight;
        if (x >= d.windowX && x < d.windowX + d.currentWidth && y >= bottom && y < h0 - d.windowY)
        {
            *rx = x - d.windowX;
            *ry = y - bottom;
            return i;
        }
    }
    return 0;
}

bool ActivateDisplay(int i, int width, int height, int refreshRate)
{
    if (!IsEntry(i) || !gDisplays[i].connected)
        return false;
    ScreenManager& screen = GetScreenManager();
    if (!screen.EnableMultiDisplayMode())
        return false;
    DisplayInfo& entry = gDisplays[i];
    if (i == 0)
        entry.window = gMainWindow;
    else
    {
        if (width > 0 && height > 0)
        {
            entry.currentWidth = std::min(entry.nativeWidth, width);
            entry.currentHeight = std::min(entry.nativeHeight, height);
        }
        entry.refreshRate = refreshRate;
        if (IsGfxDeviceCreated())
        {
            const bool owned = IsOnRealGfxDeviceThread();
            GfxDevice& device = GetRealGfxDevice();
            if (!owned)
                device.AcquireThreadOwnership();
            const bool made = device.ActivateDisplay(uint32_t(entry.deviceIndex));
            ++gActivatedDisplayCount;
            entry.active = made;
            SetWindowPos(gMainWindow, HWND_TOP, gDisplays[0].x, gDisplays[0].y, 0, 0, SWP_NOSIZE | SWP_SHOWWINDOW);
            if (!owned)
                device.ReleaseThreadOwnership();
        }
    }
    // Without COM on this thread there is no taskbar list: activation goes
    // on without the marking.
    if (gTaskbarList == nullptr)
    {
        void* list = nullptr;
        if (SUCCEEDED(CoCreateInstance(CLSID_TaskbarList, nullptr, CLSCTX_INPROC_SERVER, IID_ITaskbarList2, &list)) &&
            list != nullptr)
        {
            gTaskbarList = static_cast<ITaskbarList2*>(list);
            gTaskbarList->HrInit();
        }
    }
    if (gTaskbarList != nullptr)
        gTaskbarList->MarkFullscreenWindow(entry.window, TRUE);
    return true;
}

void SetDisplayParams(int i, int width, int height, int x, int y)
{
    if (!IsEntry(i))
        return;
    DisplayInfo& d = gDisplays[i];
    const int newWidth = width >= 1 ? std::min(d.nativeWidth, width) : d.currentWidth;
    const int newHeight = height >= 1 ? std::min(d.nativeHeight, height) : d.currentHeight;
    if (SetWindowPos(d.window, HWND_TOP, d.x + x, d.y + y, newWidth, newHeight, SWP_SHOWWINDOW))
    {
        d.currentWidth = newWidth;
        d.currentHeight = newHeight;
        d.windowX = d.x + x;
        d.windowY = d.y + y;
    }
}

void ReleaseTaskbarList()
{
    if (gTaskbarList != nullptr)
        gTaskbarList->Release();
    gTaskbarList = nullptr;
}

void ResetDisplaysForTests()
{
    memset(gDisplays, 0, sizeof(gDisplays));
    gDisplayCount = 0;
    gPrimaryDisplayIndex = 0;
    gActivatedDisplayCount = 0;
    ReleaseTaskbarList();
}
