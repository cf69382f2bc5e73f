#pragma once
// The keyboard, mouse and raw-input calls of user32 as the input back-end
// uses them. Key and cursor state is the stand-in's own: the X11 pump (or a
// test, through the *ForTests calls) records what the devices did, and the
// Windows calls answer from it. Raw input packets are queued by the same
// producers and handed out once each through GetRawInputData. Main thread
// only, like the message queue.

#include "Compat/Win32/Win32Window.h"

#include <cstddef>
#include <cstdint>
#include <vector>

constexpr UINT WM_INPUT = 0x00FF;
constexpr UINT WM_LBUTTONDBLCLK = 0x0203;
constexpr UINT WM_RBUTTONUP = 0x0205;
constexpr UINT WM_RBUTTONDBLCLK = 0x0206;
constexpr UINT WM_MBUTTONUP = 0x0208;
constexpr UINT WM_MBUTTONDBLCLK = 0x0209;
constexpr UINT WM_MOUSEWHEEL = 0x020A;
constexpr UINT WM_XBUTTONDOWN = 0x020B;
constexpr UINT WM_XBUTTONUP = 0x020C;
constexpr UINT WM_XBUTTONDBLCLK = 0x020D;
constexpr UINT WM_MOUSEHWHEEL = 0x020E;
constexpr UINT WM_CAPTURECHANGED = 0x0215;
constexpr UINT WM_DEVICECHANGE = 0x0219;
constexpr UINT WM_TOUCH = 0x0240;

constexpr WPARAM MK_LBUTTON = 0x0001;
constexpr WPARAM MK_RBUTTON = 0x0002;
constexpr WPARAM MK_SHIFT = 0x0004;
constexpr WPARAM MK_CONTROL = 0x0008;
constexpr WPARAM MK_MBUTTON = 0x0010;
constexpr WORD XBUTTON1 = 0x0001;
constexpr WORD XBUTTON2 = 0x0002;
constexpr int WHEEL_DELTA = 120;

constexpr int VK_LBUTTON = 0x01;
constexpr int VK_BACK = 0x08;
constexpr int VK_TAB = 0x09;
constexpr int VK_CLEAR = 0x0C;
constexpr int VK_SHIFT = 0x10;
constexpr int VK_CONTROL = 0x11;
constexpr int VK_PAUSE = 0x13;
constexpr int VK_CAPITAL = 0x14;
constexpr int VK_SPACE = 0x20;
constexpr int VK_PRIOR = 0x21;
constexpr int VK_NEXT = 0x22;
constexpr int VK_END = 0x23;
constexpr int VK_HOME = 0x24;
constexpr int VK_LEFT = 0x25;
constexpr int VK_UP = 0x26;
constexpr int VK_RIGHT = 0x27;
constexpr int VK_DOWN = 0x28;
constexpr int VK_SNAPSHOT = 0x2C;
constexpr int VK_INSERT = 0x2D;
constexpr int VK_DELETE = 0x2E;
constexpr int VK_HELP = 0x2F;
constexpr int VK_LWIN = 0x5B;
constexpr int VK_RWIN = 0x5C;
constexpr int VK_APPS = 0x5D;
constexpr int VK_NUMPAD0 = 0x60;
constexpr int VK_NUMPAD9 = 0x69;
constexpr int VK_MULTIPLY = 0x6A;
constexpr int VK_ADD = 0x6B;
constexpr int VK_SUBTRACT = 0x6D;
constexpr int VK_DECIMAL = 0x6E;
constexpr int VK_DIVIDE = 0x6F;
constexpr int VK_F1 = 0x70;
constexpr int VK_F5 = 0x74;
constexpr int VK_F15 = 0x7E;
constexpr int VK_NUMLOCK = 0x90;
constexpr int VK_SCROLL = 0x91;
constexpr int VK_LSHIFT = 0xA0;
constexpr int VK_RSHIFT = 0xA1;
constexpr int VK_LCONTROL = 0xA2;
constexpr int VK_RCONTROL = 0xA3;
constexpr int VK_LMENU = 0xA4;
constexpr int VK_RMENU = 0xA5;
constexpr int VK_OEM_1 = 0xBA;
constexpr int VK_OEM_PLUS = 0xBB;
constexpr int VK_OEM_COMMA = 0xBC;
constexpr int VK_OEM_MINUS = 0xBD;
constexpr int VK_OEM_PERIOD = 0xBE;
constexpr int VK_OEM_2 = 0xBF;
constexpr int VK_OEM_3 = 0xC0;
constexpr int VK_OEM_4 = 0xDB;
constexpr int VK_OEM_5 = 0xDC;
constexpr int VK_OEM_6 = 0xDD;
constexpr int VK_OEM_7 = 0xDE;
constexpr int VK_OEM_8 = 0xDF;
constexpr int VK_OEM_102 = 0xE2;

// The high bit of GetKeyState/GetAsyncKeyState: the key is down.
constexpr short kKeyStateDown = short(0x8000);

short GetAsyncKeyState(int virtualKey);
short GetKeyState(int virtualKey);

BOOL GetCursorPos(POINT* point);
// Moves the cursor GetCursorPos reports (the X server's pointer stays).
BOOL SetCursorPos(int x, int y);
BOOL ScreenToClient(HWND window, POINT* point);
BOOL ClientToScreen(HWND window, POINT* point);

// The window that receives the mouse until released; the previous one, or
// null. Changing it sends WM_CAPTURECHANGED to the window that loses it.
HWND SetCapture(HWND window);
BOOL ReleaseCapture();
HWND GetCapture();

// Two presses of one button within this many milliseconds, and within the
// double-click rectangle (GetSystemMetrics SM_CXDOUBLECLK by SM_CYDOUBLECLK,
// centred on the first press), make a double click for windows whose class
// has CS_DBLCLKS.
UINT GetDoubleClickTime();

// The text caret's blink time in milliseconds (530 until set; 0 allowed).
UINT GetCaretBlinkTime();
BOOL SetCaretBlinkTime(UINT milliseconds);

typedef struct HRAWINPUT__* HRAWINPUT;

constexpr DWORD RIDEV_INPUTSINK = 0x00000100;
constexpr UINT RID_INPUT = 0x10000003;
constexpr DWORD RIM_TYPEMOUSE = 0;
constexpr DWORD RIM_TYPEKEYBOARD = 1;
constexpr DWORD RIM_TYPEHID = 2;
constexpr WORD MOUSE_MOVE_RELATIVE = 0;
constexpr WORD MOUSE_MOVE_ABSOLUTE = 1;
constexpr WORD RI_MOUSE_WHEEL = 0x0400;
constexpr WORD RI_MOUSE_HWHEEL = 0x0800;

struct RAWINPUTDEVICE
{
    WORD usUsagePage;
    WORD usUsage;
    DWORD dwFlags;
    HWND hwndTarget;
};

struct RAWINPUTHEADER
{
    DWORD dwType;
    DWORD dwSize;
    HANDLE hDevice;
    WPARAM wParam;
};

// The layout of 64-bit Windows: the button fields sit where its union puts
// them.
struct RAWMOUSE
{
    WORD usFlags;
    WORD usReserved;
    WORD usButtonFlags;
    WORD usButtonData;
    uint32_t ulRawButtons;
    LONG lLastX;
    LONG lLastY;
    uint32_t ulExtraInformation;
};

static_assert(sizeof(RAWMOUSE) == 24, "raw mouse records are 24 bytes");

struct RAWINPUT
{
    RAWINPUTHEADER header;
    union
    {
        RAWMOUSE mouse;
        BYTE raw[24];
    } data;
};

// Remembers the registrations; only usage page 1 is accepted, other pages
// fail with ERROR_INVALID_PARAMETER.
BOOL RegisterRawInputDevices(const RAWINPUTDEVICE* devices, UINT count, UINT size);
// Tests: the next `count` registrations fail with that error, registering
// nothing.
void FailRawInputRegistrationForTests(DWORD error, int count = 1);
// With a null data pointer: the packet's size in *size, returns 0. With a
// buffer too small: (UINT)-1 and ERROR_INSUFFICIENT_BUFFER, *size the size
// needed. Otherwise copies the packet and returns its size. An unknown or
// spent handle fails with ERROR_INVALID_HANDLE.
UINT GetRawInputData(HRAWINPUT input, UINT command, void* data, UINT* size, UINT headerSize);

// ---- Producers (the X11 pump, tests) ----
void RecordKeyState(int virtualKey, bool down);
void RecordCursorPos(LONG x, LONG y);
// Queues a packet (any bytes, so short or oversized ones can be made) and
// returns the handle that a WM_INPUT for it carries.
HRAWINPUT QueueRawInputPacket(const void* bytes, size_t size);
// The registrations made so far, and back to none with every key up.
UINT GetRegisteredRawInputDeviceCountForTests();
void ResetInputStateForTests();

namespace X11Windows
{
struct Event;
}
// The messages an X input event makes for its window, in order; the key,
// cursor and raw-input state is recorded on the way. Focus gives
// WM_ACTIVATE.
// The window the raw mouse was registered for (null: none, or the one with
// the focus).
HWND GetRawMouseTarget();
// The raw input packet a device's own motion makes for that window, when it
// registered the mouse.
void TranslateX11RawMotion(HWND target, const X11Windows::Event& event, std::vector<MSG>& messages);
// doubleClicks: the window's class has CS_DBLCLKS, so a second press in
// time and place is a WM_xBUTTONDBLCLK.
void TranslateX11InputEvent(HWND window, const X11Windows::Event& event, bool doubleClicks, std::vector<MSG>& messages);
