#pragma once
// Display settings, display devices and monitors (the GDI and user32 calls
// the screen code makes), over one display layout: the one a test set, else
// the monitors QUELT_MONITORS lists (ParseMonitorList; a list it refuses is
// reported once on stderr and left out), else the X server's outputs through
// XRandR while a window display is open (an Xvfb screen is one monitor),
// else one 1920 x 1080 monitor. Device n of the
// layout is "\\.\DISPLAY<n+1>"; its monitor handle is n + 1. A mode change
// (ChangeDisplaySettingsA without CDS_TEST) is recorded as the device's
// current mode; the X server's own mode is never changed: this process's
// windows that covered the device take the new mode's rectangle instead
// (their X11 windows with them). Main thread.

#include "Compat/Win32/Win32Types.h"

#include <cstdint>
#include <string>
#include <vector>

struct RECT;
struct HMONITOR__;
typedef HMONITOR__* HMONITOR;

constexpr DWORD DM_BITSPERPEL = 0x00040000;
constexpr DWORD DM_PELSWIDTH = 0x00080000;
constexpr DWORD DM_PELSHEIGHT = 0x00100000;
constexpr DWORD DM_DISPLAYFREQUENCY = 0x00400000;
constexpr DWORD ENUM_CURRENT_SETTINGS = DWORD(-1);
constexpr DWORD ENUM_REGISTRY_SETTINGS = DWORD(-2);
constexpr DWORD CDS_TEST = 0x00000002;
constexpr DWORD CDS_FULLSCREEN = 0x00000004;
constexpr LONG DISP_CHANGE_SUCCESSFUL = 0;
constexpr LONG DISP_CHANGE_FAILED = -1;
constexpr LONG DISP_CHANGE_BADMODE = -2;
constexpr DWORD DISPLAY_DEVICE_ATTACHED_TO_DESKTOP = 0x00000001;
constexpr DWORD DISPLAY_DEVICE_PRIMARY_DEVICE = 0x00000004;
constexpr DWORD MONITORINFOF_PRIMARY = 0x00000001;
constexpr DWORD MONITOR_DEFAULTTONULL = 0;
constexpr DWORD MONITOR_DEFAULTTOPRIMARY = 1;
constexpr DWORD MONITOR_DEFAULTTONEAREST = 2;

constexpr int SM_CXSCREEN = 0;
constexpr int SM_CYSCREEN = 1;
// The double-click rectangle (Win32Input.h).
constexpr int SM_CXDOUBLECLK = 36;
constexpr int SM_CYDOUBLECLK = 37;
constexpr int SM_XVIRTUALSCREEN = 76;
constexpr int SM_YVIRTUALSCREEN = 77;
constexpr int SM_CXVIRTUALSCREEN = 78;
constexpr int SM_CYVIRTUALSCREEN = 79;
constexpr int SM_CMONITORS = 80;

constexpr int HORZRES = 8;
constexpr int VERTRES = 10;
constexpr int BITSPIXEL = 12;
constexpr int PLANES = 14;
constexpr int LOGPIXELSX = 88;
constexpr int LOGPIXELSY = 90;

// The layout of the Windows record, 156 bytes (dmSize).
struct DEVMODEA
{
    BYTE dmDeviceName[32];
    WORD dmSpecVersion;
    WORD dmDriverVersion;
    WORD dmSize;
    WORD dmDriverExtra;
    DWORD dmFields;
    LONG dmPositionX;
    LONG dmPositionY;
    DWORD dmDisplayOrientation;
    DWORD dmDisplayFixedOutput;
    short dmColor;
    short dmDuplex;
    short dmYResolution;
    short dmTTOption;
    short dmCollate;
    BYTE dmFormName[32];
    WORD dmLogPixels;
    DWORD dmBitsPerPel;
    DWORD dmPelsWidth;
    DWORD dmPelsHeight;
    DWORD dmDisplayFlags;
    DWORD dmDisplayFrequency;
    DWORD dmReserved[8];
};
static_assert(sizeof(DEVMODEA) == 156, "DEVMODEA is 156 bytes");

struct DISPLAY_DEVICEA
{
    DWORD cb;
    char DeviceName[32];
    char DeviceString[128];
    DWORD StateFlags;
    char DeviceID[128];
    char DeviceKey[128];
};
static_assert(sizeof(DISPLAY_DEVICEA) == 424, "DISPLAY_DEVICEA is 424 bytes");

struct MONITORINFOEXA
{
    DWORD cbSize;
    LONG rcMonitor[4]; // left, top, right, bottom
    LONG rcWork[4];
    DWORD dwFlags;
    char szDevice[32];
};
static_assert(sizeof(MONITORINFOEXA) == 72, "MONITORINFOEXA is 72 bytes");

typedef BOOL (*MONITORENUMPROC)(HMONITOR monitor, HDC dc, RECT* rect, LPARAM data);

// null: the primary device. Mode numbers from 0, or ENUM_CURRENT_SETTINGS,
// ENUM_REGISTRY_SETTINGS. FALSE past the last mode or for an unknown device.
BOOL EnumDisplaySettingsA(LPCSTR deviceName, DWORD modeNumber, DEVMODEA* mode);
// CDS_TEST only answers; without it the mode becomes the primary device's
// current one, and the windows that covered the device are sized to it. A
// mode the device does not list is DISP_CHANGE_BADMODE; null puts the
// registry mode back.
LONG ChangeDisplaySettingsA(DEVMODEA* mode, DWORD flags);
LONG ChangeDisplaySettingsExA(LPCSTR deviceName, DEVMODEA* mode, HWND window, DWORD flags, void* param);
BOOL EnumDisplayDevicesA(LPCSTR device, DWORD deviceNumber, DISPLAY_DEVICEA* displayDevice, DWORD flags);
BOOL EnumDisplayMonitors(HDC dc, const RECT* clip, MONITORENUMPROC callback, LPARAM data);
// cbSize 40 (MONITORINFO) or 72 (MONITORINFOEXA).
BOOL GetMonitorInfoA(HMONITOR monitor, MONITORINFOEXA* info);
// The monitor the window overlaps most.
HMONITOR MonitorFromWindow(HWND window, DWORD flags);
int GetSystemMetrics(int index);
int GetDeviceCaps(HDC dc, int index);
HWND GetDesktopWindow();
// Without a frame, the window rectangle is the client rectangle.
BOOL AdjustWindowRectEx(RECT* rect, DWORD style, BOOL menu, DWORD exStyle);
LONG GetWindowLongA(HWND window, int index);
LONG SetWindowLongA(HWND window, int index, LONG value);

// ---- The layout ----
struct DisplayModeForTests
{
    int width = 0;
    int height = 0;
    int bitsPerPixel = 32;
    int frequency = 60;
    // DXGI's rational rate is frequency / denominator.
    int denominator = 1;
};

struct MonitorForTests
{
    int x = 0;
    int y = 0;
    // Shown in the display settings; false for a device without monitor.
    bool hasMonitor = true;
    bool attached = true;
    bool primary = false;
    std::vector<DisplayModeForTests> modes;
    // The mode in use (registry and current), whatever the list holds.
    DisplayModeForTests current;
    // Sizes CDS_TEST refuses although listed.
    std::vector<std::pair<int, int>> refused;
};

struct DisplayLayoutForTests
{
    std::vector<MonitorForTests> monitors;
    // The adapter's memory in bytes (DXGI), and whether DXGI is there.
    uint64_t dedicatedVideoMemory = 1024ull << 20;
    uint64_t dedicatedSystemMemory = 0;
    uint64_t sharedSystemMemory = 0;
    bool hasDxgi = true;
    int dpi = 96;
};

// At most this many devices are reported, and this many modes per device:
// a layout beyond them is cut (and the cut is logged once).
constexpr size_t kMaxDisplayDevices = 64;
constexpr size_t kMaxDisplayModesPerDevice = 4096;

// Null goes back to the X server's or the default layout.
void SetDisplayLayoutForTests(const DisplayLayoutForTests* layout);
// The monitors of "WIDTHxHEIGHT+X+Y[,...]" (the first one primary, each
// with its size as its one mode), as QUELT_MONITORS gives them to a process
// whose X server has fewer outputs: false with the reason for anything
// else, sizes outside 1..16384 and positions outside -32768..32767 included.
bool ParseMonitorList(const char* text, DisplayLayoutForTests& out, std::string& error);
// The layout in force (read again from the X server at each call).
DisplayLayoutForTests GetDisplayLayout();
// The mode ChangeDisplaySettingsA set last on the primary device (zero size
// when none was set since the layout was given).
DisplayModeForTests GetChangedDisplayModeForTests();
