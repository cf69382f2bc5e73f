// Window classes and windows: their records, procedures, data, visibility,
// places and sizes, their X11 windows while a display is open, and the
// settings of the desktop they are on.
#include "Compat/Win32/Win32Window.h"

#include "Compat/Win32/Win32CursorX11.h"
#include "Compat/Win32/Win32Display.h"
#include "Compat/Win32/Win32Error.h"
#include "Compat/Win32/Win32RuntimeFolder.h"
#include "Compat/Win32/Win32WindowInternal.h"
#include "Compat/Win32/Win32WindowState.h"
#include "Compat/Win32/Win32WindowX11.h"
#include "Runtime/Core/Utilities/TextEncoding.h"

#include <cstring>
#include <dirent.h>
#include <pthread.h>
#include <string>
#include <sys/socket.h>
#include <unistd.h>
#include <vector>

namespace win32_window
{
// Guards the class and window maps and the desktop state. It is recursive because some calls take
// it again while they hold it, as SetWindowLongPtrW does through GetWindowLongPtrW.
std::recursive_mutex& Lock()
{
    static std::recursive_mutex lock;
    return lock;
}
// A map keeps its entries in place, so a pointer from FindClass or FindWindow stays good while
// others are added, until its own entry is erased.
std::map<ATOM, WindowClass> gClasses;
std::map<uint32_t, Window> gWindows; // by id: creation order
// May name a window of another process: SetForegroundWindow stores such a handle once that process
// has answered.
HWND gForeground = nullptr;

std::atomic<uint32_t> gPid{0};

void ForgetPidInChild()
{
    // A forked child has its own pid. Handles and socket names built from the cached one would
    // name the parent's windows.
    gPid.store(0, std::memory_order_relaxed);
}

// Locked.
Window* FindWindow(HWND window)
{
    // Window ids are counted per process, so another process's window 3 would otherwise be taken
    // for this one's window 3.
    if (!IsOwnHandle(window))
        return nullptr;
    auto it = gWindows.find(HandleId(window));
    return it == gWindows.end() ? nullptr : &it->second;
}
} // namespace win32_window

using namespace win32_window;

namespace
{
constexpr LONG kErrorInvalidIndex = 1413;

// Windows numbers its string atoms from 0xC000 too. Atoms are 16 bits wide, which lets IsAtom tell
// them from pointers.
ATOM gNextAtom = 0xC000;
// Counts up and is not set back when a window goes, so a stale handle does not find a newer
// window.
uint32_t gNextWindowId = 1;
int gShowCursorCount = 0;
// A higher number is nearer the top; GetTopWindow looks for the highest.
uint64_t gNextZOrder = 1;
bool gScreenSaverRunning = false;
int gMouseTrails = 0;

std::string WideToUtf8(LPCWSTR text)
{
    // Null counts as empty text, so a window may be created or renamed without a title.
    if (text == nullptr)
        return std::string();
    size_t length = 0;
    while (text[length])
        ++length;
    QueltStr out;
    ConvertUTF16StringToUTF8(text, length, out);
    return std::string(out.c_str(), out.size());
}

// A class name parameter holds either a pointer or an atom in its low 16 bits. Null passes as an
// atom as well, so callers check for it first.
bool IsAtom(LPCWSTR name)
{
    return uintptr_t(name) < 0x10000;
}

// Locked. The class by atom or by name.
WindowClass* FindClass(LPCWSTR name, ATOM* atomOut)
{
    if (name == nullptr)
        return nullptr;
    for (auto& entry : gClasses)
    {
        // An atom is compared with the map's key, a string with the whole stored name.
        const bool match = IsAtom(name) ? entry.first == ATOM(uintptr_t(name)) : entry.second.name == name;
        if (match)
        {
            if (atomOut)
                *atomOut = entry.first;
            return &entry.second;
        }
    }
    return nullptr;
}
} // namespace

// Stores the class under a new atom, from which CreateWindowExW later takes the procedure and the
// number of extra bytes. Returns 0 with the last error set on failure.
ATOM RegisterClassExW(const WNDCLASSEXW* windowClass)
{
    // Negative extra bytes would turn into a huge size when CreateWindowExW allocates them, and an
    // atom in place of the name gives no text to store.
    if (windowClass == nullptr || windowClass->lpszClassName == nullptr || windowClass->lpfnWndProc == nullptr ||
        windowClass->cbWndExtra < 0 || IsAtom(windowClass->lpszClassName))
    {
        SetLastError(ERROR_INVALID_PARAMETER);
        return 0;
    }
    // Held from the search to the insertion, so that two threads cannot both register the same
    // name.
    std::lock_guard<std::recursive_mutex> lock(Lock());
    if (FindClass(windowClass->lpszClassName, nullptr))
    {
        SetLastError(ERROR_CLASS_ALREADY_EXISTS);
        return 0;
    }
    WindowClass entry;
    entry.name = windowClass->lpszClassName;
    entry.proc = windowClass->lpfnWndProc;
    entry.windowBytes = windowClass->cbWndExtra;
    entry.instance = windowClass->hInstance;
    entry.style = windowClass->style;
    const ATOM atom = gNextAtom++;
    gClasses[atom] = entry;
    return atom;
}

ATOM RegisterClassW(const WNDCLASSW* windowClass)
{
    if (windowClass == nullptr)
    {
        SetLastError(ERROR_INVALID_PARAMETER);
        return 0;
    }
    // The older record lacks the size and the small icon; with those filled in, both kinds of
    // class take the same path and checks.
    WNDCLASSEXW ex = {sizeof(WNDCLASSEXW),       windowClass->style,         windowClass->lpfnWndProc,
                      windowClass->cbClsExtra,   windowClass->cbWndExtra,    windowClass->hInstance,
                      windowClass->hIcon,        windowClass->hCursor,       windowClass->hbrBackground,
                      windowClass->lpszMenuName, windowClass->lpszClassName, nullptr};
    return RegisterClassExW(&ex);
}

BOOL UnregisterClassW(LPCWSTR className, HINSTANCE)
{
    std::lock_guard<std::recursive_mutex> lock(Lock());
    ATOM atom = 0;
    WindowClass* entry = FindClass(className, &atom);
    if (entry == nullptr)
    {
        SetLastError(ERROR_CLASS_DOES_NOT_EXIST);
        return FALSE;
    }
    // The windows keep the class's atom and are counted here: CreateWindowExW raises the count and
    // DestroyWindow lowers it.
    if (entry->windowCount > 0)
    {
        SetLastError(ERROR_CLASS_HAS_WINDOWS);
        return FALSE;
    }
    gClasses.erase(atom);
    return TRUE;
}

// Builds the window's record under the lock, then sends WM_CREATE with the lock released. The
// window can already be found by its handle while its procedure handles that message.
HWND CreateWindowExW(DWORD exStyle, LPCWSTR className, LPCWSTR windowName, DWORD style, int x, int y, int width,
                     int height, HWND parent, HMENU menu, HINSTANCE instance, void* param)
{
    HWND handle = nullptr;
    WNDPROC proc = nullptr;
    {
        // This scope ends before the procedure is called. A procedure that waits for another
        // thread would deadlock if that thread needed the lock.
        std::lock_guard<std::recursive_mutex> lock(Lock());
        ATOM atom = 0;
        WindowClass* entry = FindClass(className, &atom);
        if (entry == nullptr)
        {
            SetLastError(ERROR_CLASS_DOES_NOT_EXIST);
            return nullptr;
        }
        // The parent must be a window of this process, as FindWindow knows no others.
        if (parent != nullptr && FindWindow(parent) == nullptr)
        {
            SetLastError(ERROR_INVALID_WINDOW_HANDLE);
            return nullptr;
        }
        const uint32_t id = gNextWindowId++;
        Window& window = gWindows[id];
        window.atom = atom;
        // The window keeps its own copy of the procedure and does not look at the class again for
        // it.
        window.proc = entry->proc;
        // The extra bytes start as zero; SetWindowLongPtrW and GetWindowLongPtrW address them by
        // byte offset.
        window.data.assign(size_t(entry->windowBytes), 0);
        window.title = WideToUtf8(windowName);
        window.topLevel = parent == nullptr;
        // DestroyWindow accepts the call from this thread alone.
        window.owner = std::this_thread::get_id();
        window.style = style;
        window.exStyle = exStyle;
        window.parent = parent;
        window.x = x == CW_USEDEFAULT ? 0 : x;
        window.y = y == CW_USEDEFAULT ? 0 : y;
        // A default width makes the height default too, as on Windows.
        window.width = width == CW_USEDEFAULT ? 640 : (width < 0 ? 0 : width);
        // A default width with height 300 gives 640 x 480, width 800 with a default height gives
        // 800 x 480, and a height of -5 becomes 0.
        window.height = width == CW_USEDEFAULT || height == CW_USEDEFAULT ? 480 : (height < 0 ? 0 : height);
        window.visible = (style & WS_VISIBLE) != 0;
        // A window created visible has yet to be drawn, so the first UpdateWindow sends it
        // WM_PAINT.
        window.needsPaint = window.visible;
        window.zOrder = gNextZOrder++;
        window.x11 = X11Windows::Create(window.x, window.y, window.width, window.height, window.title, window.visible,
                                        WideToUtf8(entry->name.c_str()));
        if (window.visible && window.topLevel)
            X11Windows::FocusWhenMapped(window.x11);
        // Counted before WM_CREATE is sent, since a refused creation goes through DestroyWindow,
        // which takes the count down again.
        ++entry->windowCount;
        handle = MakeHandle(Pid(), id);
        // Copied for the call below: once the lock is released, the reference to the record must
        // not be relied on.
        proc = window.proc;
        if (window.topLevel)
        {
            InstallTerminationSignals();
            // Other processes find and reach the window through its socket;
            // without the folder it is simply not visible to them.
            const std::string folder = GetCompatRuntimeFolder();
            sockaddr_un address;
            if (!folder.empty() && MakeSocketAddress(folder + "/" + SocketName(Pid(), id), address))
            {
                const int fd = socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0);
                // bind fails on a path that exists, and an earlier process with the same pid may
                // have left its socket there.
                unlink(address.sun_path);
                if (fd != -1 && bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof(address)) == 0 &&
                    listen(fd, 8) == 0)
                {
                    // Kept once bind and listen have both succeeded; DestroyWindow closes the
                    // descriptor and removes the path when it is set. A failure here does not fail
                    // the creation.
                    window.listenFd = fd;
                    window.socketPath = address.sun_path;
                }
                else if (fd != -1)
                    close(fd);
            }
        }
    }
    // The record has height before width and y before x. It carries the caller's own arguments, so
    // CW_USEDEFAULT arrives as such and not as the size chosen above.
    CREATESTRUCTW create = {param, instance, menu,        parent,     height,    width,
                            y,     x,        LONG(style), windowName, className, exStyle};
    // With -1 the procedure refuses the window. It then still gets WM_DESTROY, and the caller gets
    // null.
    if (proc(handle, WM_CREATE, 0, LPARAM(&create)) == -1)
    {
        DestroyWindow(handle);
        return nullptr;
    }
    return handle;
}

// Works in three steps: the procedure is told, the children are destroyed, then the record and
// what belongs to it are released. The lock is dropped around the calls to the procedure, so the
// window is looked up again before the last step.
BOOL DestroyWindow(HWND handle)
{
    WNDPROC proc = nullptr;
    {
        std::lock_guard<std::recursive_mutex> lock(Lock());
        Window* window = FindWindow(handle);
        // A window belongs to the thread that created it; a call from another thread fails with
        // ERROR_ACCESS_DENIED and leaves it as it was.
        if (window == nullptr || window->owner != std::this_thread::get_id())
        {
            SetLastError(window == nullptr ? ERROR_INVALID_WINDOW_HANDLE : ERROR_ACCESS_DENIED);
            return FALSE;
        }
        proc = window->proc;
    }
    // The record still exists at this point, so the procedure can read its user data and extra
    // bytes to clean up.
    proc(handle, WM_DESTROY, 0, 0);
    // Children go with their parent, after it was told.
    std::vector<HWND> children;
    {
        // The handles are collected first because destroying a child erases it from the map, which
        // would invalidate the iterator of a loop over it.
        std::lock_guard<std::recursive_mutex> lock(Lock());
        for (auto& entry : gWindows)
            if (entry.second.parent == handle)
                children.push_back(MakeHandle(Pid(), entry.first));
    }
    for (HWND child : children)
        DestroyWindow(child);
    std::lock_guard<std::recursive_mutex> lock(Lock());
    // The earlier pointer may be stale, as the procedure ran without the lock.
    Window* window = FindWindow(handle);
    if (window == nullptr)
        return TRUE; // destroyed from inside its WM_DESTROY
    if (window->listenFd != -1)
    {
        close(window->listenFd);
        // Without its socket file the window no longer turns up in the EnumWindows or IsWindow of
        // other processes.
        unlink(window->socketPath.c_str());
    }
    X11Windows::Destroy(window->x11);
    auto cls = gClasses.find(window->atom);
    if (cls != gClasses.end())
        --cls->second.windowCount;
    if (gForeground == handle)
        gForeground = nullptr;
    // Comes last, since it ends the record that the steps above read through the pointer.
    gWindows.erase(HandleId(handle));
    return TRUE;
}

BOOL IsWindow(HWND handle)
{
    if (handle == nullptr)
        return FALSE;
    // For another process's window the file alone proves nothing, as it can outlive a process that
    // crashed. The process must be alive too.
    if (!IsOwnHandle(handle))
    {
        const std::string folder = GetCompatRuntimeFolder();
        return !folder.empty() && IsProcessAlive(HandlePid(handle)) &&
               access((folder + "/" + SocketName(HandlePid(handle), HandleId(handle))).c_str(), F_OK) == 0;
    }
    std::lock_guard<std::recursive_mutex> lock(Lock());
    return FindWindow(handle) != nullptr;
}

// What a window's procedure falls back on. The result is 0 for each message, which also lets
// WM_CREATE succeed, since just -1 refuses a window.
LRESULT DefWindowProcW(HWND window, UINT message, WPARAM wParam, LPARAM)
{
    // WM_PAINT must clear the paint mark even when nothing is drawn, or each UpdateWindow would
    // send it again.
    if (message == WM_CLOSE)
        DestroyWindow(window);
    else if (message == WM_PAINT)
        ValidateRect(window, nullptr);
    else if (message == WM_SYSCOMMAND)
    {
        // Windows uses the low four bits of the command itself, so 0xF063 has to be read as
        // 0xF060, SC_CLOSE.
        switch (wParam & 0xFFF0)
        {
        case SC_CLOSE:
            // Sent as a message rather than destroying the window here, so that its procedure can
            // handle WM_CLOSE and keep it open.
            SendMessageW(window, WM_CLOSE, 0, 0);
            break;
        case SC_MINIMIZE:
            ShowWindow(window, SW_MINIMIZE);
            break;
        case SC_RESTORE:
            ShowWindow(window, SW_RESTORE);
            break;
        case SC_SCREENSAVE:
        {
            // No saver is started; the flag is what SPI_GETSCREENSAVERRUNNING reports afterwards.
            std::lock_guard<std::recursive_mutex> lock(Lock());
            gScreenSaverRunning = true;
            break;
        }
        default:
            break;
        }
    }
    return 0;
}

// Returns the previous value. As that may be 0 itself, a 0 does not show by itself that the call
// failed.
LONG_PTR SetWindowLongPtrW(HWND handle, int index, LONG_PTR value)
{
    std::lock_guard<std::recursive_mutex> lock(Lock());
    Window* window = FindWindow(handle);
    if (window == nullptr)
    {
        SetLastError(ERROR_INVALID_WINDOW_HANDLE);
        return 0;
    }
    LONG_PTR previous = 0;
    // The named indices are negative in Windows, so they are handled before the range check that
    // turns negative ones away.
    if (index == GWLP_USERDATA)
    {
        previous = window->userData;
        window->userData = value;
        return previous;
    }
    if (index == GWL_STYLE)
    {
        // Read through the getter because ShowWindow changes the state without touching the stored
        // style bits.
        previous = GetWindowLongPtrW(handle, GWL_STYLE);
        window->style = DWORD(value);
        // The style sets the state too: writing it without WS_VISIBLE hides the window, also on
        // the display.
        window->visible = (window->style & WS_VISIBLE) != 0;
        window->iconic = (window->style & WS_MINIMIZE) != 0;
        X11Windows::SetVisible(window->x11, window->visible);
        return previous;
    }
    if (index == GWL_EXSTYLE)
    {
        previous = LONG_PTR(window->exStyle);
        window->exStyle = DWORD(value);
        return previous;
    }
    // The whole value must fit: with 16 extra bytes and 8-byte values, index 8 is the last one
    // accepted. The sign is tested first because size_t(-4) + 8 wraps round to 4 and would pass.
    if (index < 0 || size_t(index) + sizeof(LONG_PTR) > window->data.size())
    {
        SetLastError(kErrorInvalidIndex);
        return 0;
    }
    // Copied bytewise since the index need not be aligned. The old value has to be read before it
    // is overwritten.
    std::memcpy(&previous, window->data.data() + index, sizeof(previous));
    std::memcpy(window->data.data() + index, &value, sizeof(value));
    return previous;
}

LONG_PTR GetWindowLongPtrW(HWND handle, int index)
{
    std::lock_guard<std::recursive_mutex> lock(Lock());
    Window* window = FindWindow(handle);
    if (window == nullptr)
    {
        SetLastError(ERROR_INVALID_WINDOW_HANDLE);
        return 0;
    }
    if (index == GWLP_USERDATA)
        return window->userData;
    // The visible and minimised bits follow the window's state.
    if (index == GWL_STYLE)
        return LONG_PTR((window->style & ~(WS_VISIBLE | WS_MINIMIZE)) | (window->visible ? WS_VISIBLE : 0u) |
                        (window->iconic ? WS_MINIMIZE : 0u));
    if (index == GWL_EXSTYLE)
        return LONG_PTR(window->exStyle);
    // The same range rule as in SetWindowLongPtrW, so what can be written can be read back.
    if (index < 0 || size_t(index) + sizeof(LONG_PTR) > window->data.size())
    {
        SetLastError(kErrorInvalidIndex);
        return 0;
    }
    LONG_PTR value;
    std::memcpy(&value, window->data.data() + index, sizeof(value));
    return value;
}

bool GetWindowTitleUtf8(HWND handle, char* buffer, size_t capacity)
{
    std::lock_guard<std::recursive_mutex> lock(Lock());
    Window* window = FindWindow(handle);
    if (window == nullptr || capacity == 0)
        return false;
    // A title that does not fit is cut to capacity - 1 bytes; the result is terminated either way.
    std::snprintf(buffer, capacity, "%s", window->title.c_str());
    return true;
}

// Sends WM_PAINT at once if the window is marked for painting. The mark stays until the procedure
// calls ValidateRect, directly or through DefWindowProcW.
BOOL UpdateWindow(HWND handle)
{
    bool paint = false;
    {
        std::lock_guard<std::recursive_mutex> lock(Lock());
        Window* window = FindWindow(handle);
        if (window == nullptr)
        {
            SetLastError(ERROR_INVALID_WINDOW_HANDLE);
            return FALSE;
        }
        // A hidden window keeps its mark and is painted by the first call after it is shown.
        paint = window->needsPaint && window->visible;
    }
    // Sent with the lock released, because the procedure runs during the call.
    if (paint)
        SendMessageW(handle, WM_PAINT, 0, 0);
    return TRUE;
}

// The result is whether the window was visible before, not whether the call worked; an unknown
// handle gives FALSE as well.
BOOL ShowWindow(HWND handle, int showCommand)
{
    std::lock_guard<std::recursive_mutex> lock(Lock());
    Window* window = FindWindow(handle);
    if (window == nullptr)
        return FALSE;
    const BOOL wasVisible = window->visible ? TRUE : FALSE;
    // Each command except SW_HIDE makes the window visible, so a minimised window counts as both
    // visible and iconic.
    window->visible = showCommand != SW_HIDE;
    if (window->visible && !wasVisible)
        window->needsPaint = true;
    // Commands other than the two minimising ones clear the state, which is how SW_RESTORE takes
    // effect.
    window->iconic = showCommand == SW_MINIMIZE || showCommand == SW_SHOWMINIMIZED;
    // Showing a window activates it: the server gives it the focus.
    if (window->visible && !wasVisible && !window->iconic && window->parent == nullptr)
        X11Windows::FocusWhenMapped(window->x11);
    // The display hears of changes alone: SW_SHOW on a visible window sends it nothing.
    if (window->visible != (wasVisible != FALSE))
        X11Windows::SetVisible(window->x11, window->visible);
    return wasVisible;
}

BOOL IsWindowVisible(HWND handle)
{
    std::lock_guard<std::recursive_mutex> lock(Lock());
    Window* window = FindWindow(handle);
    // Looks at the window's own flag and not at its parent's. A window of another process gives
    // FALSE.
    return window != nullptr && window->visible;
}

BOOL IsIconic(HWND handle)
{
    std::lock_guard<std::recursive_mutex> lock(Lock());
    Window* window = FindWindow(handle);
    return window != nullptr && window->iconic;
}

BOOL SetForegroundWindow(HWND handle)
{
    if (handle == nullptr)
        return FALSE;
    if (!IsOwnHandle(handle))
    {
        // The other process learns it is active, as its window would.
        constexpr UINT kActivate = 0x0006; // WM_ACTIVATE
        constexpr WPARAM kActive = 1;      // WA_ACTIVE
        bool answered = false;
        // Called before the lock is taken, so that other threads can use their windows while this
        // one waits for the answer.
        SendToOtherProcess(handle, kActivate, kActive, 0, 200, &answered);
        // Without an answer the foreground window stays what it was.
        if (!answered)
            return FALSE;
    }
    else if (!IsWindow(handle))
        return FALSE;
    std::lock_guard<std::recursive_mutex> lock(Lock());
    gForeground = handle;
    return TRUE;
}

HWND GetForegroundWindow()
{
    std::lock_guard<std::recursive_mutex> lock(Lock());
    // Null until a window has been set, and again after this process destroys the one that was.
    return gForeground;
}

BOOL SetWindowTextW(HWND handle, LPCWSTR text)
{
    std::lock_guard<std::recursive_mutex> lock(Lock());
    Window* window = FindWindow(handle);
    if (window == nullptr)
    {
        SetLastError(ERROR_INVALID_WINDOW_HANDLE);
        return FALSE;
    }
    // The record is updated along with the display, so GetWindowTitleUtf8 gives the new title
    // without a display too.
    window->title = WideToUtf8(text);
    X11Windows::SetTitle(window->x11, window->title);
    return TRUE;
}

// Nothing is allocated for the context, so ReleaseDC has nothing to free and repeated calls return
// the same value.
HDC GetDC(HWND handle)
{
    std::lock_guard<std::recursive_mutex> lock(Lock());
    if (FindWindow(handle) == nullptr)
    {
        SetLastError(ERROR_INVALID_WINDOW_HANDLE);
        return nullptr;
    }
    // The window's one context carries its handle.
    return reinterpret_cast<HDC>(handle);
}

int ReleaseDC(HWND handle, HDC dc)
{
    // WindowFromDC gives null for a context whose window is gone, which would match a null handle;
    // hence the second test.
    return WindowFromDC(dc) == handle && handle != nullptr ? 1 : 0;
}

HWND WindowFromDC(HDC dc)
{
    const HWND handle = reinterpret_cast<HWND>(dc);
    // The value is just a cast, so the window is looked up to make sure it still exists.
    std::lock_guard<std::recursive_mutex> lock(Lock());
    return FindWindow(handle) != nullptr ? handle : nullptr;
}

bool OpenWindowDisplay(const char* name)
{
    return X11Windows::Open(name);
}

namespace
{
std::vector<void (*)()> gDisplayCloseHooks;
}

// Adding the same function again has no effect, so a caller may do it each time it needs the hook.
// The hooks run in the order they were added.
void AddWindowDisplayCloseHook(void (*hook)())
{
    for (void (*known)() : gDisplayCloseHooks)
        if (known == hook)
            return;
    gDisplayCloseHooks.push_back(hook);
}

bool SetWindowFullscreenMark(HWND__* handle, bool fullscreen)
{
    std::lock_guard<std::recursive_mutex> lock(Lock());
    Window* window = FindWindow(handle);
    if (window == nullptr)
        return false;
    X11Windows::SetFullscreenState(window->x11, fullscreen);
    // True says that the window exists; whether the display took the change is not reported.
    return true;
}

bool HasWindowFullscreenMark(HWND__* handle)
{
    std::lock_guard<std::recursive_mutex> lock(Lock());
    Window* window = FindWindow(handle);
    return window != nullptr && X11Windows::HasFullscreenState(window->x11);
}

void GetOwnX11Windows(std::vector<unsigned long>& out)
{
    out.clear();
    std::lock_guard<std::recursive_mutex> lock(Lock());
    // Windows without an X11 window have 0 here and are left out. The others come in creation
    // order.
    for (const auto& entry : gWindows)
        if (entry.second.x11 != 0)
            out.push_back(entry.second.x11);
}

// Closes the display but keeps the windows: their records, handles and procedures live on without
// an X11 side.
void CloseWindowDisplay()
{
    // The hooks run first, while the connection and the X11 windows still exist, and without the
    // lock. With the display already closed they are not run again.
    if (X11Windows::IsOpen())
        for (void (*hook)() : gDisplayCloseHooks)
            hook();
    {
        std::lock_guard<std::recursive_mutex> lock(Lock());
        for (auto& entry : gWindows)
        {
            X11Windows::Destroy(entry.second.x11);
            // Cleared so that later calls do not use the id of an X11 window that is gone.
            entry.second.x11 = 0;
        }
    }
    // Must follow the loop above, which needs the connection to destroy the windows.
    X11Windows::Close();
}

bool IsWindowDisplayOpen()
{
    return X11Windows::IsOpen();
}

void* GetWindowDisplay()
{
    return X11Windows::GetDisplay();
}

unsigned long GetWindowDisplayVisualId()
{
    return X11Windows::GetVisualId();
}

unsigned long GetWindowX11Handle(HWND handle)
{
    std::lock_guard<std::recursive_mutex> lock(Lock());
    Window* window = FindWindow(handle);
    // 0 stands for an unknown window as well as for one without an X11 window.
    return window != nullptr ? window->x11 : 0;
}

bool ReadWindowPixelForTests(HWND handle, int x, int y, uint32_t* rgb)
{
    return X11Windows::ReadPixel(GetWindowX11Handle(handle), x, y, rgb);
}

bool ResizeX11WindowForTests(HWND handle, int width, int height)
{
    return X11Windows::ResizeForTests(GetWindowX11Handle(handle), width, height);
}

bool RequestX11CloseForTests(HWND handle)
{
    return X11Windows::RequestCloseForTests(GetWindowX11Handle(handle));
}

HWND GetParent(HWND handle)
{
    std::lock_guard<std::recursive_mutex> lock(Lock());
    Window* window = FindWindow(handle);
    // Null means either a top-level window or an unknown handle; the last error is not set.
    return window != nullptr ? window->parent : nullptr;
}

// Applies the parts that the flags do not exclude, tells the display what changed, and sends
// WM_SIZE for a new size once the lock is released.
BOOL SetWindowPos(HWND handle, HWND insertAfter, int x, int y, int width, int height, UINT flags)
{
    bool resized = false;
    int newWidth = 0, newHeight = 0;
    {
        std::lock_guard<std::recursive_mutex> lock(Lock());
        Window* window = FindWindow(handle);
        if (window == nullptr)
        {
            SetLastError(ERROR_INVALID_WINDOW_HANDLE);
            return FALSE;
        }
        const bool wasVisible = window->visible;
        // Kept to compare with afterwards, so that a call that changes nothing makes no request to
        // the display.
        const int oldX = window->x, oldY = window->y, oldWidth = window->width, oldHeight = window->height;
        if (!(flags & SWP_NOMOVE))
        {
            window->x = x;
            window->y = y;
        }
        if (!(flags & SWP_NOSIZE))
        {
            width = width < 0 ? 0 : width;
            height = height < 0 ? 0 : height;
            // Compared after negative sizes became 0: asking for -10 on a window of width 0 is no
            // change.
            resized = width != window->width || height != window->height;
            window->width = width;
            window->height = height;
        }
        // Only the top of the z-order is kept track of.
        if (!(flags & SWP_NOZORDER) && insertAfter == HWND_TOP)
            window->zOrder = gNextZOrder++;
        if (flags & SWP_SHOWWINDOW)
        {
            // Has to come before the visible flag is set, since it marks a window for painting
            // just when it was hidden until now.
            window->needsPaint = window->needsPaint || !window->visible;
            window->visible = true;
        }
        else if (flags & SWP_HIDEWINDOW)
            window->visible = false;
        // Taken from the record, not from the arguments, which do not count under SWP_NOSIZE.
        newWidth = window->width;
        newHeight = window->height;
        if (window->x != oldX || window->y != oldY || newWidth != oldWidth || newHeight != oldHeight)
            X11Windows::MoveResize(window->x11, window->x, window->y, newWidth, newHeight);
        if (window->visible != wasVisible)
            X11Windows::SetVisible(window->x11, window->visible);
    }
    // Width goes in the low word and height in the high word, each cut to 16 bits. A move alone
    // sends no message.
    if (resized)
        SendMessageW(handle, WM_SIZE, SIZE_RESTORED, MAKELPARAM(WORD(newWidth), WORD(newHeight)));
    return TRUE;
}

// Right and bottom lie just past the window: x 10 and width 640 give right 650.
BOOL GetWindowRect(HWND handle, RECT* rect)
{
    std::lock_guard<std::recursive_mutex> lock(Lock());
    Window* window = FindWindow(handle);
    if (window == nullptr || rect == nullptr)
    {
        SetLastError(window == nullptr ? ERROR_INVALID_WINDOW_HANDLE : ERROR_INVALID_PARAMETER);
        return FALSE;
    }
    *rect = {window->x, window->y, window->x + window->width, window->y + window->height};
    return TRUE;
}

// The client area starts at 0, 0 and has the window's full size, as no frame is taken off.
BOOL GetClientRect(HWND handle, RECT* rect)
{
    std::lock_guard<std::recursive_mutex> lock(Lock());
    Window* window = FindWindow(handle);
    if (window == nullptr || rect == nullptr)
    {
        SetLastError(window == nullptr ? ERROR_INVALID_WINDOW_HANDLE : ERROR_INVALID_PARAMETER);
        return FALSE;
    }
    *rect = {0, 0, window->width, window->height};
    return TRUE;
}

// Finds the child of the parent that was last created or raised with HWND_TOP. A null parent picks
// among the top-level windows; hidden ones count too.
HWND GetTopWindow(HWND parent)
{
    std::lock_guard<std::recursive_mutex> lock(Lock());
    HWND top = nullptr;
    // Z-order numbers start at 1, so the first match is always taken. With 3, 7 and 5 the window
    // with 7 is returned.
    uint64_t highest = 0;
    for (auto& entry : gWindows)
    {
        if (entry.second.parent != parent || entry.second.zOrder < highest)
            continue;
        highest = entry.second.zOrder;
        top = MakeHandle(Pid(), entry.first);
    }
    return top;
}

// The whole window is marked whatever the rectangle says, and a null handle marks all windows of
// this process. Painting waits until UpdateWindow.
BOOL InvalidateRect(HWND handle, const RECT*, BOOL)
{
    std::lock_guard<std::recursive_mutex> lock(Lock());
    if (handle == nullptr)
    {
        for (auto& entry : gWindows)
            entry.second.needsPaint = true;
        return TRUE;
    }
    Window* window = FindWindow(handle);
    if (window == nullptr)
    {
        SetLastError(ERROR_INVALID_WINDOW_HANDLE);
        return FALSE;
    }
    window->needsPaint = true;
    return TRUE;
}

BOOL ValidateRect(HWND handle, const RECT*)
{
    std::lock_guard<std::recursive_mutex> lock(Lock());
    Window* window = FindWindow(handle);
    if (window == nullptr)
    {
        SetLastError(ERROR_INVALID_WINDOW_HANDLE);
        return FALSE;
    }
    // Also validates the window as a whole, so one call ends the need to paint.
    window->needsPaint = false;
    return TRUE;
}

void GetOwnTopLevelWindows(std::vector<HWND__*>& out)
{
    std::lock_guard<std::recursive_mutex> lock(Lock());
    out.clear();
    for (auto& entry : gWindows)
        if (entry.second.topLevel)
            out.push_back(MakeHandle(Pid(), entry.first));
}

// Goes through this process's windows first, then those whose sockets lie in the shared folder.
// The result is TRUE even when the callback ends the search early.
BOOL EnumWindows(WNDENUMPROC callback, LPARAM lParam)
{
    std::vector<HWND> own;
    {
        // The handles are copied so that the callback runs without the lock and may create or
        // destroy windows itself.
        std::lock_guard<std::recursive_mutex> lock(Lock());
        for (auto& entry : gWindows)
            if (entry.second.topLevel)
                own.push_back(MakeHandle(Pid(), entry.first));
    }
    for (HWND window : own)
        if (!callback(window, lParam))
            return TRUE;

    const std::string folder = GetCompatRuntimeFolder();
    DIR* dir = folder.empty() ? nullptr : opendir(folder.c_str());
    if (dir == nullptr)
        return TRUE;
    // Collected first, so that the folder is closed again before the callback runs.
    std::vector<HWND> others;
    while (dirent* entry = readdir(dir))
    {
        uint32_t pid = 0, id = 0;
        // Passes over names that are no window sockets, and over this process's own, which were
        // reported from the map already.
        if (!ParseSocketName(entry->d_name, pid, id) || pid == Pid())
            continue;
        if (!IsProcessAlive(pid))
        {
            // Left behind by a process that ended without destroying it.
            unlink((folder + "/" + entry->d_name).c_str());
            continue;
        }
        others.push_back(MakeHandle(pid, id));
    }
    closedir(dir);
    for (HWND window : others)
        if (!callback(window, lParam))
            break;
    return TRUE;
}

// Holds the two settings for this process alone. A query with a null pointer falls through to the
// end and fails like an unknown action.
BOOL SystemParametersInfoW(UINT action, UINT uiParam, void* pvParam, UINT)
{
    std::lock_guard<std::recursive_mutex> lock(Lock());
    if (action == SPI_GETSCREENSAVERRUNNING && pvParam != nullptr)
    {
        *static_cast<BOOL*>(pvParam) = gScreenSaverRunning ? TRUE : FALSE;
        return TRUE;
    }
    if (action == SPI_SETSCREENSAVERRUNNING)
    {
        gScreenSaverRunning = uiParam != 0;
        return TRUE;
    }
    if (action == SPI_GETMOUSETRAILS && pvParam != nullptr)
    {
        *static_cast<int*>(pvParam) = gMouseTrails;
        return TRUE;
    }
    if (action == SPI_SETMOUSETRAILS)
    {
        gMouseTrails = int(uiParam);
        return TRUE;
    }
    SetLastError(ERROR_INVALID_PARAMETER);
    return FALSE;
}

BOOL ClipCursor(const RECT* rect)
{
    // Windows clips the pointer for the whole desktop; X holds it with a
    // confined pointer grab, which the server also ends when the player's
    // connection closes. Without a display there is no pointer to hold.
    if (rect == nullptr)
    {
        X11Cursors::ReleaseConfine();
        return TRUE;
    }
    if (GetWindowDisplay() == nullptr)
        return TRUE;
    // Confine takes a size in place of the far corner: left 100 and right 500 give width 400.
    return X11Cursors::Confine(rect->left, rect->top, rect->right - rect->left, rect->bottom - rect->top) ? TRUE
                                                                                                          : FALSE;
}

// Keeps the count and returns the new one, as Windows does: from 0, hiding gives -1 and showing
// again gives 0.
int ShowCursor(BOOL show)
{
    std::lock_guard<std::recursive_mutex> lock(Lock());
    gShowCursorCount += show ? 1 : -1;
    return gShowCursorCount;
}

BOOL SetProcessDPIAware()
{
    // There is no state to switch here, so the call simply reports success.
    return TRUE;
}
