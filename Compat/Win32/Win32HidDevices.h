#pragma once
// The HID side of Windows as the input back-end uses it: the raw input
// device list, the device files of HID devices opened with CreateFileW and
// read with overlapped ReadFile, and the HID parser's calls (hid.dll) over a
// device's preparsed data. The devices are a table: the machine's game
// controllers join it (Win32GameControllers.h), and tests fill it and push
// each input report.
//
// A fake device's report, as HidP_GetData reads it: byte 0 is the report
// ID (0); then every value control in capability order (a range entry one
// control per data index), each BitSize bits, packed from the lowest bit
// of byte 1 upwards; then one bit per button in capability order. The
// input report length is that many bytes, rounded up, unless the test sets
// another. Main thread only.

#include "Compat/Win32/Win32Com.h"
#include "Compat/Win32/Win32Hid.h"
#include "Compat/Win32/Win32Input.h"
#include "Compat/Win32/Win32Sync.h"

#include <cstdint>
#include <map>
#include <string>
#include <vector>

using ULONG = uint32_t;
using BOOLEAN = uint8_t;

constexpr UINT RIDI_DEVICENAME = 0x20000007;
constexpr UINT RIDI_DEVICEINFO = 0x2000000b;
constexpr LONG ERROR_INVALID_FUNCTION = 1;
constexpr LONG ERROR_IO_INCOMPLETE = 996;
constexpr LONG ERROR_IO_PENDING = 997;
constexpr LONG ERROR_HID_DEVICE_NOT_CONNECTED = 1167; // ERROR_DEVICE_NOT_CONNECTED
constexpr DWORD FILE_SHARE_WRITE = 0x2;
constexpr DWORD FILE_SHARE_DELETE = 0x4;
constexpr DWORD FILE_FLAG_OVERLAPPED = 0x40000000;
constexpr NTSTATUS HIDP_STATUS_INVALID_PREPARSED_DATA = NTSTATUS(0xC0110001u);
constexpr NTSTATUS HIDP_STATUS_BUFFER_TOO_SMALL = NTSTATUS(0xC0110007u);

struct RAWINPUTDEVICELIST
{
    HANDLE hDevice;
    DWORD dwType;
};

struct RID_DEVICE_INFO_HID
{
    DWORD dwVendorId;
    DWORD dwProductId;
    DWORD dwVersionNumber;
    WORD usUsagePage;
    WORD usUsage;
};

// 32 bytes, as the callers pass in cbSize.
struct RID_DEVICE_INFO
{
    DWORD cbSize;
    DWORD dwType;
    union
    {
        RID_DEVICE_INFO_HID hid;
        BYTE raw[24];
    };
};
static_assert(sizeof(RID_DEVICE_INFO) == 32, "device info records are 32 bytes");

struct OVERLAPPED
{
    uintptr_t Internal;
    uintptr_t InternalHigh;
    DWORD Offset;
    DWORD OffsetHigh;
    HANDLE hEvent;
};

typedef struct HIDP_PREPARSED_DATA__* PHIDP_PREPARSED_DATA;
enum HIDP_REPORT_TYPE
{
    HidP_Input = 0,
    HidP_Output = 1,
    HidP_Feature = 2,
};

struct HIDP_CAPS
{
    WORD Usage;
    WORD UsagePage;
    WORD InputReportByteLength;
    WORD NumberInputButtonCaps;
    WORD NumberInputValueCaps;
    WORD NumberInputDataIndices;
};

// Device list: every fake device as RIM_TYPEHID. With a null list the
// count goes into *count and 0 is returned; a list too short gives
// (UINT)-1, ERROR_INSUFFICIENT_BUFFER and the count needed.
UINT GetRawInputDeviceList(RAWINPUTDEVICELIST* list, UINT* count, UINT entrySize);
// RIDI_DEVICEINFO (the HID usage page and usage) and RIDI_DEVICENAME (the
// path, in characters with its terminator); the size protocol of
// GetRawInputData. An unknown handle gives ERROR_INVALID_HANDLE.
UINT GetRawInputDeviceInfoW(HANDLE device, UINT command, void* data, UINT* size);

// Whether the path names a fake device; CreateFileW opens such paths here.
bool IsHidDevicePath(LPCWSTR path);
HANDLE OpenHidDeviceFile(LPCWSTR path, DWORD flags);
bool IsHidDeviceHandle(HANDLE handle);
BOOL CloseHidDeviceHandle(HANDLE handle);
// One report per call, overlapped handles only: a report already pushed is
// copied at once (TRUE); otherwise FALSE with ERROR_IO_PENDING and the next
// pushed report completes the read. A device unplugged gives
// ERROR_DEVICE_NOT_CONNECTED.
BOOL ReadFile(HANDLE file, void* buffer, DWORD count, DWORD* read, OVERLAPPED* overlapped);
// Never waits: an unfinished read gives ERROR_IO_INCOMPLETE.
BOOL GetOverlappedResult(HANDLE file, OVERLAPPED* overlapped, DWORD* transferred, BOOL wait);
BOOL CancelIo(HANDLE file);

BOOLEAN HidD_GetPreparsedData(HANDLE device, PHIDP_PREPARSED_DATA* data);
BOOLEAN HidD_FreePreparsedData(PHIDP_PREPARSED_DATA data);
// UTF-16 with its terminator; FALSE when the device reports no product or
// the buffer is too small.
BOOLEAN HidD_GetProductString(HANDLE device, void* buffer, ULONG length);
void HidD_GetHidGuid(GUID* guid);
NTSTATUS HidP_GetCaps(PHIDP_PREPARSED_DATA data, HIDP_CAPS* caps);
NTSTATUS HidP_GetButtonCaps(HIDP_REPORT_TYPE type, HIDP_BUTTON_CAPS* caps, WORD* length, PHIDP_PREPARSED_DATA data);
NTSTATUS HidP_GetValueCaps(HIDP_REPORT_TYPE type, HIDP_VALUE_CAPS* caps, WORD* length, PHIDP_PREPARSED_DATA data);
ULONG HidP_MaxDataListLength(HIDP_REPORT_TYPE type, PHIDP_PREPARSED_DATA data);
// Every value control, then every button that is on. A report of another
// length than the caps' gives HIDP_STATUS_INVALID_REPORT_LENGTH.
NTSTATUS HidP_GetData(HIDP_REPORT_TYPE type, HIDP_DATA* list, ULONG* length, PHIDP_PREPARSED_DATA data,
                      const char* report, ULONG reportLength);

// Device notifications: a registered window is sent WM_DEVICECHANGE with
// DBT_DEVICEARRIVAL or DBT_DEVICEREMOVECOMPLETE and the device's interface
// record (its path with "\??\" in front, as Windows writes it) whenever a
// test plugs or unplugs a device.
constexpr WPARAM DBT_DEVICEARRIVAL = 0x8000;
constexpr WPARAM DBT_DEVICEREMOVECOMPLETE = 0x8004;
constexpr DWORD DBT_DEVTYP_DEVICEINTERFACE = 5;
constexpr DWORD DEVICE_NOTIFY_WINDOW_HANDLE = 0x0;
constexpr DWORD DEVICE_NOTIFY_ALL_INTERFACE_CLASSES = 0x4;
typedef void* HDEVNOTIFY;

struct DEV_BROADCAST_HDR
{
    DWORD dbch_size;
    DWORD dbch_devicetype;
    DWORD dbch_reserved;
};

struct DEV_BROADCAST_DEVICEINTERFACE_W
{
    DWORD dbcc_size;
    DWORD dbcc_devicetype;
    DWORD dbcc_reserved;
    GUID dbcc_classguid;
    char16_t dbcc_name[1];
};

HDEVNOTIFY RegisterDeviceNotificationW(HWND window, void* filter, DWORD flags);
BOOL UnregisterDeviceNotification(HDEVNOTIFY notification);

// ---- The test table ----
struct FakeHidDevice
{
    std::u16string path;
    WORD usagePage = 0x01;
    WORD usage = 0x05;
    std::u16string product;
    std::vector<HIDP_BUTTON_CAPS> buttons;
    std::vector<HIDP_VALUE_CAPS> values;
    // 0: as the layout says.
    WORD reportLength = 0;
    // A system keyboard or mouse: opening it is refused.
    bool accessDenied = false;
};
// Adds the device (plugged in); its raw input handle.
HANDLE AddHidDeviceForTests(const FakeHidDevice& device);
// Adds the device while the player runs: registered windows are told.
HANDLE PlugHidDevice(const FakeHidDevice& device);
// Unplugs or replugs the device of that path: open handles then fail with
// ERROR_DEVICE_NOT_CONNECTED; a replugged device opens afresh.
void SetHidDeviceConnectedForTests(const std::u16string& path, bool connected);
// A report laid out as above from raw values by data index and the data
// indices of buttons that are on.
std::vector<char> MakeHidReportForTests(const std::u16string& path, const std::map<WORD, uint32_t>& values,
                                        const std::vector<WORD>& buttonsOn);
// Queues bytes as the device's next report.
void PushHidReportForTests(const std::u16string& path, const std::vector<char>& report);
// Reports pushed that no read took yet.
size_t GetQueuedHidReportCount(const std::u16string& path);
void ResetHidDevicesForTests();
