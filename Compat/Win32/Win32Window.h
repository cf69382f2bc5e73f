#pragma once
// Window classes, windows and the message queue, without a display: windows
// are records with a procedure, a title, window data and a visibility flag.
// A top-level window can be found and sent to from other processes of the
// same user through a socket in the per-user runtime folder (see
// Win32RuntimeFolder.h); a sent message is answered while its owner waits in
// GetMessageW or PeekMessageW, as on Windows. SIGINT and SIGTERM, once the
// first top-level window exists, post WM_CLOSE to each top-level window of
// the process. A window belongs to the thread that created it; the queue of
// that thread receives its posted messages.

#include "Compat/Win32/Win32Types.h"

#include <cstddef>

typedef LRESULT (*WNDPROC)(HWND, UINT, WPARAM, LPARAM);
typedef BOOL (*WNDENUMPROC)(HWND, LPARAM);

constexpr UINT WM_NULL = 0x0000;
constexpr UINT WM_CREATE = 0x0001;
constexpr UINT WM_DESTROY = 0x0002;
constexpr UINT WM_MOVE = 0x0003;
constexpr UINT WM_SIZE = 0x0005;
constexpr UINT WM_ACTIVATE = 0x0006;
constexpr UINT WM_SETFOCUS = 0x0007;
constexpr UINT WM_KILLFOCUS = 0x0008;
constexpr UINT WM_SETTEXT = 0x000C;
constexpr UINT WM_PAINT = 0x000F;
constexpr UINT WM_CLOSE = 0x0010;
constexpr UINT WM_QUIT = 0x0012;
constexpr UINT WM_ERASEBKGND = 0x0014;
constexpr UINT WM_SHOWWINDOW = 0x0018;
constexpr UINT WM_ACTIVATEAPP = 0x001C;
constexpr UINT WM_SETCURSOR = 0x0020;
constexpr UINT WM_GETMINMAXINFO = 0x0024;
constexpr UINT WM_WINDOWPOSCHANGING = 0x0046;
constexpr UINT WM_WINDOWPOSCHANGED = 0x0047;
constexpr UINT WM_KEYDOWN = 0x0100;
constexpr UINT WM_KEYUP = 0x0101;
constexpr UINT WM_CHAR = 0x0102;
constexpr UINT WM_SYSKEYDOWN = 0x0104;
constexpr UINT WM_SYSKEYUP = 0x0105;
constexpr UINT WM_SYSCHAR = 0x0106;
constexpr UINT WM_INITDIALOG = 0x0110;
constexpr UINT WM_COMMAND = 0x0111;
constexpr UINT WM_SYSCOMMAND = 0x0112;
constexpr UINT WM_MOUSEMOVE = 0x0200;
constexpr UINT WM_LBUTTONDOWN = 0x0201;
constexpr UINT WM_LBUTTONUP = 0x0202;
constexpr UINT WM_RBUTTONDOWN = 0x0204;
constexpr UINT WM_MBUTTONDOWN = 0x0207;
constexpr UINT WM_ENTERSIZEMOVE = 0x0231;
constexpr UINT WM_EXITSIZEMOVE = 0x0232;
constexpr UINT WM_USER = 0x0400;

// WM_SIZE's wParam.
constexpr WPARAM SIZE_RESTORED = 0;
constexpr WPARAM SIZE_MINIMIZED = 1;
constexpr WPARAM SIZE_MAXIMIZED = 2;

// WM_ACTIVATE's low word.
constexpr WORD WA_INACTIVE = 0;
constexpr WORD WA_ACTIVE = 1;
constexpr WORD WA_CLICKACTIVE = 2;

// WM_SYSCOMMAND's wParam, with its low four bits masked off.
constexpr WPARAM SC_SIZE = 0xF000;
constexpr WPARAM SC_MOVE = 0xF010;
constexpr WPARAM SC_MINIMIZE = 0xF020;
constexpr WPARAM SC_MAXIMIZE = 0xF030;
constexpr WPARAM SC_CLOSE = 0xF060;
constexpr WPARAM SC_KEYMENU = 0xF100;
constexpr WPARAM SC_RESTORE = 0xF120;
constexpr WPARAM SC_SCREENSAVE = 0xF140;
constexpr WPARAM SC_MONITORPOWER = 0xF170;

constexpr WPARAM VK_RETURN = 0x0D;
constexpr WPARAM VK_MENU = 0x12;
constexpr WPARAM VK_ESCAPE = 0x1B;

// Window styles.
constexpr DWORD WS_OVERLAPPED = 0x00000000;
constexpr DWORD WS_POPUP = 0x80000000;
constexpr DWORD WS_CHILD = 0x40000000;
constexpr DWORD WS_MINIMIZE = 0x20000000;
constexpr DWORD WS_VISIBLE = 0x10000000;
constexpr DWORD WS_CAPTION = 0x00C00000;
constexpr DWORD WS_SYSMENU = 0x00080000;
constexpr DWORD WS_THICKFRAME = 0x00040000;
constexpr DWORD WS_MINIMIZEBOX = 0x00020000;
constexpr DWORD WS_MAXIMIZEBOX = 0x00010000;
constexpr DWORD WS_CLIPSIBLINGS = 0x04000000;
constexpr DWORD WS_CLIPCHILDREN = 0x02000000;
constexpr DWORD WS_OVERLAPPEDWINDOW =
    WS_OVERLAPPED | WS_CAPTION | WS_SYSMENU | WS_THICKFRAME | WS_MINIMIZEBOX | WS_MAXIMIZEBOX;
constexpr DWORD WS_EX_TOPMOST = 0x00000008;
constexpr DWORD WS_EX_NOACTIVATE = 0x08000000;

constexpr UINT CS_VREDRAW = 0x0001;
constexpr UINT CS_HREDRAW = 0x0002;
constexpr UINT CS_DBLCLKS = 0x0008;
constexpr UINT CS_OWNDC = 0x0020;

constexpr int CW_USEDEFAULT = int(0x80000000);
constexpr int GWL_STYLE = -16;
constexpr int GWL_EXSTYLE = -20;
constexpr int GWLP_USERDATA = -21;

constexpr int SW_HIDE = 0;
constexpr int SW_SHOWNORMAL = 1;
constexpr int SW_SHOWMINIMIZED = 2;
constexpr int SW_SHOW = 5;
constexpr int SW_MINIMIZE = 6;
constexpr int SW_RESTORE = 9;

// SetWindowPos.
constexpr HWND HWND_TOP = nullptr;
constexpr UINT SWP_NOSIZE = 0x0001;
constexpr UINT SWP_NOMOVE = 0x0002;
constexpr UINT SWP_NOZORDER = 0x0004;
constexpr UINT SWP_NOREDRAW = 0x0008;
constexpr UINT SWP_NOACTIVATE = 0x0010;
constexpr UINT SWP_SHOWWINDOW = 0x0040;
constexpr UINT SWP_HIDEWINDOW = 0x0080;
constexpr UINT SWP_NOCOPYBITS = 0x0100;

// SystemParametersInfoW.
constexpr UINT SPI_SETMOUSETRAILS = 0x005D;
constexpr UINT SPI_GETMOUSETRAILS = 0x005E;
constexpr UINT SPI_GETSCREENSAVERRUNNING = 0x0072;
constexpr UINT SPI_SETSCREENSAVERRUNNING = 0x0061;

constexpr UINT PM_NOREMOVE = 0x0000;
constexpr UINT PM_REMOVE = 0x0001;

constexpr UINT SMTO_NORMAL = 0x0000;
constexpr UINT SMTO_BLOCK = 0x0001;
constexpr UINT SMTO_ABORTIFHUNG = 0x0002;

struct WNDCLASSW
{
    UINT style;
    WNDPROC lpfnWndProc;
    int cbClsExtra;
    int cbWndExtra;
    HINSTANCE hInstance;
    HICON hIcon;
    HCURSOR hCursor;
    HBRUSH hbrBackground;
    LPCWSTR lpszMenuName;
    LPCWSTR lpszClassName;
};

struct WNDCLASSEXW
{
    UINT cbSize;
    UINT style;
    WNDPROC lpfnWndProc;
    int cbClsExtra;
    int cbWndExtra;
    HINSTANCE hInstance;
    HICON hIcon;
    HCURSOR hCursor;
    HBRUSH hbrBackground;
    LPCWSTR lpszMenuName;
    LPCWSTR lpszClassName;
    HICON hIconSm;
};

struct CREATESTRUCTW
{
    void* lpCreateParams;
    HINSTANCE hInstance;
    HMENU hMenu;
    HWND hwndParent;
    int cy;
    int cx;
    int y;
    int x;
    LONG style;
    LPCWSTR lpszName;
    LPCWSTR lpszClass;
    DWORD dwExStyle;
};

struct POINT
{
    LONG x;
    LONG y;
};

struct MSG
{
    HWND hwnd;
    UINT message;
    WPARAM wParam;
    LPARAM lParam;
    DWORD time;
    POINT pt;
};

struct RECT
{
    LONG left;
    LONG top;
    LONG right;
    LONG bottom;
};

struct MINMAXINFO
{
    POINT ptReserved;
    POINT ptMaxSize;
    POINT ptMaxPosition;
    POINT ptMinTrackSize;
    POINT ptMaxTrackSize;
};

inline WORD LOWORD(uintptr_t value)
{
    return WORD(value & 0xffff);
}
inline WORD HIWORD(uintptr_t value)
{
    return WORD((value >> 16) & 0xffff);
}
inline LPARAM MAKELPARAM(WORD low, WORD high)
{
    return LPARAM(uint32_t(low) | (uint32_t(high) << 16));
}

// A class atom passed where a class name is expected.
inline LPCWSTR MAKEINTATOM(ATOM atom)
{
    return reinterpret_cast<LPCWSTR>(uintptr_t(atom));
}

ATOM RegisterClassW(const WNDCLASSW* windowClass);
ATOM RegisterClassExW(const WNDCLASSEXW* windowClass);
// Fails with ERROR_CLASS_HAS_WINDOWS while a window of the class exists.
BOOL UnregisterClassW(LPCWSTR className, HINSTANCE instance);

HWND CreateWindowExW(DWORD exStyle, LPCWSTR className, LPCWSTR windowName, DWORD style, int x, int y, int width,
                     int height, HWND parent, HMENU menu, HINSTANCE instance, void* param);
BOOL DestroyWindow(HWND window);
BOOL IsWindow(HWND window);
// WM_CLOSE destroys the window, WM_PAINT validates it; of WM_SYSCOMMAND,
// SC_CLOSE sends WM_CLOSE, SC_MINIMIZE and SC_RESTORE show the window so and
// SC_SCREENSAVE notes the screen saver as running. Everything else: 0.
LRESULT DefWindowProcW(HWND window, UINT message, WPARAM wParam, LPARAM lParam);
// Index 0 upwards: the window data bytes the class reserved; GWLP_USERDATA,
// GWL_STYLE and GWL_EXSTYLE.
LONG_PTR SetWindowLongPtrW(HWND window, int index, LONG_PTR value);
LONG_PTR GetWindowLongPtrW(HWND window, int index);
// The title as UTF-8 (for tests and the recorder).
bool GetWindowTitleUtf8(HWND window, char* buffer, size_t capacity);

BOOL SetWindowTextW(HWND window, LPCWSTR text);

// A window's device context: one per window (as with CS_OWNDC), valid while
// the window lives; releasing it changes nothing.
HDC GetDC(HWND window);
int ReleaseDC(HWND window, HDC dc);
// Null for a context no live window gave out.
HWND WindowFromDC(HDC dc);
HWND GetParent(HWND window);

// Without a display there is no frame: the client area is the whole window,
// and a window created with CW_USEDEFAULT sits at (0, 0) and is 640 x 480.
// A change of size sends WM_SIZE (SIZE_RESTORED) to the window.
BOOL SetWindowPos(HWND window, HWND insertAfter, int x, int y, int width, int height, UINT flags);
BOOL GetWindowRect(HWND window, RECT* rect);
BOOL GetClientRect(HWND window, RECT* rect);
// The top-level window highest in the z-order (parent null only).
HWND GetTopWindow(HWND parent);

// A shown window is due to be painted: the message queue hands it WM_PAINT
// once no posted message is left, until ValidateRect (or the default
// handling of WM_PAINT) clears it. Whole windows only.
BOOL InvalidateRect(HWND window, const RECT* rect, BOOL erase);
BOOL ValidateRect(HWND window, const RECT* rect);

BOOL ShowWindow(HWND window, int showCommand);
// A shown window that needs painting gets its WM_PAINT at once.
BOOL UpdateWindow(HWND window);
BOOL IsWindowVisible(HWND window);
BOOL IsIconic(HWND window);
// Without a display, the foreground window is a process-wide note; a window
// of another process is told with a message it may ignore.
BOOL SetForegroundWindow(HWND window);
HWND GetForegroundWindow();

BOOL PostMessageW(HWND window, UINT message, WPARAM wParam, LPARAM lParam);
// Posts with the extra information the system attaches to input it made up
// itself (a mouse message from touch or pen carries 0xFF5157xx); tests mark
// such messages this way. GetMessageExtraInfo then reports it once the
// message is taken; every other message reports 0.
BOOL PostMessageWithExtraInfo(HWND window, UINT message, WPARAM wParam, LPARAM lParam, LPARAM extraInfo);
// That of the last message this thread took with GetMessage or PeekMessage
// (PM_REMOVE); SetMessageExtraInfo replaces it and returns the old one.
LPARAM GetMessageExtraInfo();
LPARAM SetMessageExtraInfo(LPARAM extraInfo);
LRESULT SendMessageW(HWND window, UINT message, WPARAM wParam, LPARAM lParam);
void PostQuitMessage(int exitCode);
// -1 on an error, 0 for WM_QUIT, else 1. Messages sent from other
// processes and termination signals are served while no posted message
// waits. The ANSI forms are the same calls: no message here carries text.
BOOL GetMessageW(MSG* message, HWND window, UINT filterMin, UINT filterMax);
BOOL GetMessageA(MSG* message, HWND window, UINT filterMin, UINT filterMax);
BOOL PeekMessageW(MSG* message, HWND window, UINT filterMin, UINT filterMax, UINT removeFlags);
BOOL PeekMessageA(MSG* message, HWND window, UINT filterMin, UINT filterMax, UINT removeFlags);
BOOL TranslateMessage(const MSG* message);
LRESULT DispatchMessageW(const MSG* message);
LRESULT DispatchMessageA(const MSG* message);

// Every top-level window of this user's processes: this process's first, in
// creation order, then the others'.
BOOL EnumWindows(WNDENUMPROC callback, LPARAM lParam);
// Only integer arguments cross a process boundary. Zero on failure or when
// the window did not answer in time (last error ERROR_TIMEOUT).
LRESULT SendMessageTimeoutA(HWND window, UINT message, WPARAM wParam, LPARAM lParam, UINT flags, UINT timeoutMs,
                            UINT_PTR* result);
// The same name gives the same ID in every process (0xC000 to 0xFFFF).
UINT RegisterWindowMessageA(LPCSTR name);

// The process that owns a window (tests).
int GetWindowProcessId(HWND window);

// Timer resolution requests have nothing to change here; they are only
// counted (TIMERR_NOCANDO for an end without its begin).
constexpr UINT TIMERR_NOERROR = 0;
constexpr UINT TIMERR_NOCANDO = 97;
UINT timeBeginPeriod(UINT period);
UINT timeEndPeriod(UINT period);
// Begun and not yet ended requests of that period (tests).
int GetTimerPeriodRequestCount(UINT period);

// Only the screen saver's running state, which the default handling of
// SC_SCREENSAVE sets (nothing is shown), and the mouse-trails setting (an
// int: 0 or 1 off, else the trail's length; 0 at start).
BOOL SystemParametersInfoW(UINT action, UINT uiParam, void* pvParam, UINT winIni);

BOOL ClipCursor(const RECT* rect);
int ShowCursor(BOOL show);
BOOL SetProcessDPIAware();
