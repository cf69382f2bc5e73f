#include "Compat/Win32/Win32Window.h"

#include "Compat/Win32/Win32CursorX11.h"
#include "Compat/Win32/Win32Display.h"
#include "Compat/Win32/Win32Error.h"
#include "Compat/Win32/Win32GameControllers.h"
#include "Compat/Win32/Win32Input.h"
#include "Compat/Win32/Win32WindowX11.h"
#include "Compat/Win32/Win32WindowInternal.h"
#include "Compat/Win32/Win32RuntimeFolder.h"
#include "Runtime/Core/Utilities/TextEncoding.h"

#include <atomic>
#include <cerrno>
#include <chrono>
#include <csignal>
#include <cstdio>
#include <cstring>
#include <dirent.h>
#include <fcntl.h>
#include <map>
#include <mutex>
#include <poll.h>
#include <pthread.h>
#include <string>
#include <sys/eventfd.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <thread>
#include <unistd.h>
#include <vector>

namespace
{
constexpr LONG kErrorInvalidIndex = 1413;
constexpr uint32_t kRequestMagic = 0x51574d31; // "QWM1"
// How long a window's owner waits for the rest of a request it accepted.
constexpr int kRequestReadTimeoutMs = 200;

struct WindowClass
{
    std::u16string name;
    WNDPROC proc = nullptr;
    int windowBytes = 0;
    HINSTANCE instance = nullptr;
    int windowCount = 0;
    UINT style = 0;
};

struct Window
{
    ATOM atom = 0;
    WNDPROC proc = nullptr;
    std::vector<uint8_t> data;
    LONG_PTR userData = 0;
    std::string title;
    bool visible = false;
    bool iconic = false;
    bool topLevel = false;
    DWORD style = 0;
    DWORD exStyle = 0;
    HWND parent = nullptr;
    int x = 0;
    int y = 0;
    int width = 0;
    int height = 0;
    bool needsPaint = false;
    uint64_t zOrder = 0; // higher is nearer the top
    std::thread::id owner;
    int listenFd = -1;
    std::string socketPath;
    // Its X11 window while a display is open, else 0.
    unsigned long x11 = 0;
};

// Posted messages in order, in a ring that keeps its largest size: a thread
// that posts in bursts allocates only while its queue grows. Each keeps the
// extra information GetMessageExtraInfo reports once it is taken.
struct PostedMessage
{
    MSG message;
    LPARAM extraInfo;
};

class MessageRing
{
public:
    size_t Size() const { return m_Count; }
    PostedMessage& At(size_t index) { return m_Slots[(m_Head + index) & (m_Slots.size() - 1)]; }
    void PushBack(const MSG& message, LPARAM extraInfo)
    {
        if (m_Count == m_Slots.size())
            Grow();
        m_Slots[(m_Head + m_Count) & (m_Slots.size() - 1)] = {message, extraInfo};
        ++m_Count;
    }
    void Erase(size_t index)
    {
        // Later messages move up; taking the first one moves nothing.
        if (index == 0)
            m_Head = (m_Head + 1) & (m_Slots.size() - 1);
        else
            for (size_t i = index; i + 1 < m_Count; ++i)
                At(i) = At(i + 1);
        --m_Count;
    }

private:
    void Grow()
    {
        std::vector<PostedMessage> slots(m_Slots.empty() ? 64 : m_Slots.size() * 2);
        for (size_t i = 0; i < m_Count; ++i)
            slots[i] = At(i);
        m_Slots.swap(slots);
        m_Head = 0;
    }

    std::vector<PostedMessage> m_Slots; // a power of two long
    size_t m_Head = 0;
    size_t m_Count = 0;
};

struct Queue
{
    MessageRing posted;
    bool quit = false;
    int quitCode = 0;
    // Written only while the owner waits in GetMessage, so that a post to a
    // thread that is busy costs no system call.
    int wakeFd = -1;
    bool waiting = false;
    // Posts so far, read without the lock by an owner about to wait.
    std::atomic<uint64_t> posts{0};
};

// A request to a window of another process and its answer, over the socket.
struct Request
{
    uint32_t magic;
    uint32_t window;
    uint32_t message;
    uint32_t reserved;
    uint64_t wParam;
    int64_t lParam;
};

std::recursive_mutex& Lock()
{
    static std::recursive_mutex lock;
    return lock;
}
std::map<ATOM, WindowClass> gClasses;
ATOM gNextAtom = 0xC000;
std::map<uint32_t, Window> gWindows; // by id: creation order
uint32_t gNextWindowId = 1;
std::map<std::thread::id, Queue> gQueues;
HWND gForeground = nullptr;
int gShowCursorCount = 0;
uint64_t gNextZOrder = 1;
std::map<UINT, int> gTimerPeriods;
bool gScreenSaverRunning = false;
int gMouseTrails = 0;

int gSignalPipe[2] = {-1, -1};

// getpid() is a system call on every use; the value only changes in the
// child of a fork.
std::atomic<uint32_t> gPid{0};

void ForgetPidInChild()
{
    gPid.store(0, std::memory_order_relaxed);
}

uint32_t Pid()
{
    uint32_t pid = gPid.load(std::memory_order_relaxed);
    if (pid == 0)
    {
        static const int registered = pthread_atfork(nullptr, nullptr, &ForgetPidInChild);
        (void)registered;
        pid = uint32_t(getpid());
        gPid.store(pid, std::memory_order_relaxed);
    }
    return pid;
}

HWND MakeHandle(uint32_t pid, uint32_t id)
{
    return reinterpret_cast<HWND>(uintptr_t((uint64_t(pid) << 32) | id));
}
uint32_t HandlePid(HWND window)
{
    return uint32_t(uint64_t(uintptr_t(window)) >> 32);
}
uint32_t HandleId(HWND window)
{
    return uint32_t(uint64_t(uintptr_t(window)) & 0xffffffffu);
}
bool IsOwnHandle(HWND window)
{
    return window != nullptr && HandlePid(window) == Pid();
}

// Locked.
Window* FindWindow(HWND window)
{
    if (!IsOwnHandle(window))
        return nullptr;
    auto it = gWindows.find(HandleId(window));
    return it == gWindows.end() ? nullptr : &it->second;
}

std::string SocketName(uint32_t pid, uint32_t id)
{
    return "w" + std::to_string(pid) + "-" + std::to_string(id);
}

bool ParseSocketName(const char* name, uint32_t& pid, uint32_t& id)
{
    unsigned long p = 0, i = 0;
    int used = 0;
    if (std::sscanf(name, "w%lu-%lu%n", &p, &i, &used) != 2 || name[used] != '\0')
        return false;
    pid = uint32_t(p);
    id = uint32_t(i);
    return true;
}

bool MakeSocketAddress(const std::string& path, sockaddr_un& address)
{
    std::memset(&address, 0, sizeof(address));
    address.sun_family = AF_UNIX;
    if (path.size() >= sizeof(address.sun_path))
        return false;
    std::memcpy(address.sun_path, path.c_str(), path.size() + 1);
    return true;
}

std::string WideToUtf8(LPCWSTR text)
{
    if (text == nullptr)
        return std::string();
    size_t length = 0;
    while (text[length])
        ++length;
    QueltStr out;
    ConvertUTF16StringToUTF8(text, length, out);
    return std::string(out.c_str(), out.size());
}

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

// Locked.
Queue& OwnQueue()
{
    return gQueues[std::this_thread::get_id()];
}

// Locked.
void EnsureWakeFd(Queue& queue)
{
    if (queue.wakeFd == -1)
        queue.wakeFd = eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK);
}

void Wake(int fd)
{
    if (fd != -1)
    {
        const uint64_t one = 1;
        ssize_t written = write(fd, &one, sizeof(one));
        (void)written;
    }
}

// Only write() is called here: it is async-signal-safe.
void OnTerminationSignal(int)
{
    const int saved = errno;
    const char byte = 1;
    ssize_t written = write(gSignalPipe[1], &byte, 1);
    (void)written;
    errno = saved;
}

// Locked. Once, with the first top-level window.
void InstallTerminationSignals()
{
    if (gSignalPipe[0] != -1)
        return;
    if (pipe2(gSignalPipe, O_CLOEXEC | O_NONBLOCK) != 0)
    {
        gSignalPipe[0] = gSignalPipe[1] = -1;
        return;
    }
    struct sigaction action;
    std::memset(&action, 0, sizeof(action));
    action.sa_handler = &OnTerminationSignal;
    sigemptyset(&action.sa_mask);
    action.sa_flags = SA_RESTART;
    sigaction(SIGINT, &action, nullptr);
    sigaction(SIGTERM, &action, nullptr);
}

// Locked; returns the descriptor to wake, or -1.
int PostToQueueLocked(std::thread::id thread, const MSG& message, LPARAM extraInfo = 0)
{
    Queue& queue = gQueues[thread];
    queue.posted.PushBack(message, extraInfo);
    queue.posts.fetch_add(1, std::memory_order_release);
    return queue.waiting ? queue.wakeFd : -1;
}

void PostToQueue(std::thread::id thread, const MSG& message)
{
    int wakeFd = -1;
    {
        std::lock_guard<std::recursive_mutex> lock(Lock());
        wakeFd = PostToQueueLocked(thread, message);
    }
    Wake(wakeFd);
}

// A busy poster usually sends its next message within microseconds, and
// waking a waiting thread costs a system call on each side: look a little
// while before waiting.
bool PostArrivesSoon(const Queue& queue, uint64_t seen)
{
    const auto until = std::chrono::steady_clock::now() + std::chrono::microseconds(20);
    do
    {
        for (int i = 0; i < 64; ++i)
        {
            if (queue.posts.load(std::memory_order_acquire) != seen)
                return true;
#if defined(__x86_64__) || defined(__i386__)
            __builtin_ia32_pause();
#endif
        }
    } while (std::chrono::steady_clock::now() < until);
    return false;
}

// A termination signal closes each top-level window, as a log-off does.
void PostCloseToTopLevelWindows()
{
    std::vector<std::pair<HWND, std::thread::id>> targets;
    {
        std::lock_guard<std::recursive_mutex> lock(Lock());
        for (auto& entry : gWindows)
            if (entry.second.topLevel)
                targets.emplace_back(MakeHandle(Pid(), entry.first), entry.second.owner);
    }
    for (auto& target : targets)
    {
        MSG message = {};
        message.hwnd = target.first;
        message.message = WM_CLOSE;
        PostToQueue(target.second, message);
    }
}

bool WaitReadable(int fd, int timeoutMs)
{
    pollfd p = {fd, POLLIN, 0};
    int r;
    do
        r = poll(&p, 1, timeoutMs);
    while (r < 0 && errno == EINTR);
    return r == 1 && (p.revents & POLLIN);
}

bool ReadAll(int fd, void* buffer, size_t size, int timeoutMs)
{
    uint8_t* bytes = static_cast<uint8_t*>(buffer);
    size_t done = 0;
    while (done < size)
    {
        if (!WaitReadable(fd, timeoutMs))
            return false;
        const ssize_t n = read(fd, bytes + done, size - done);
        if (n <= 0)
        {
            if (n < 0 && (errno == EINTR || errno == EAGAIN))
                continue;
            return false;
        }
        done += size_t(n);
    }
    return true;
}

// Answers one message sent from another process.
void ServeConnection(int listenFd)
{
    const int fd = accept4(listenFd, nullptr, nullptr, SOCK_CLOEXEC | SOCK_NONBLOCK);
    if (fd == -1)
        return;
    Request request;
    if (ReadAll(fd, &request, sizeof(request), kRequestReadTimeoutMs) && request.magic == kRequestMagic)
    {
        const LRESULT result = SendMessageW(MakeHandle(Pid(), request.window), request.message, WPARAM(request.wParam),
                                            LPARAM(request.lParam));
        const int64_t answer = result;
        ssize_t sent = send(fd, &answer, sizeof(answer), MSG_NOSIGNAL);
        (void)sent;
    }
    close(fd);
}

// A device's own motion goes to the window that registered the raw mouse,
// or with none named to the window with the focus. True when that window is
// this thread's.
bool PostRawMotion(const X11Windows::Event& event)
{
    int wakeFd = -1;
    bool own = false;
    {
        std::lock_guard<std::recursive_mutex> lock(Lock());
        HWND target = GetRawMouseTarget();
        if (target == nullptr)
            target = gForeground;
        Window* window = FindWindow(target);
        if (window == nullptr)
            return false;
        std::vector<MSG> messages;
        TranslateX11RawMotion(target, event, messages);
        for (const MSG& message : messages)
            wakeFd = PostToQueueLocked(window->owner, message);
        own = !messages.empty() && window->owner == std::this_thread::get_id();
    }
    Wake(wakeFd);
    return own;
}

// Applies what the X server said about the windows: a new size is sent as
// WM_SIZE, an exposed window becomes due to be painted, the window
// manager's close is posted as WM_CLOSE. True when a window of this thread
// has something new.
bool ApplyX11Events()
{
    std::vector<X11Windows::Event> events;
    X11Windows::TakeEvents(events);
    bool own = false;
    for (const X11Windows::Event& event : events)
    {
        if (event.kind == X11Windows::Event::kRawMotion)
        {
            own = PostRawMotion(event) || own;
            continue;
        }
        HWND resized = nullptr;
        int width = 0, height = 0;
        int wakeFd = -1;
        {
            std::lock_guard<std::recursive_mutex> lock(Lock());
            for (auto& entry : gWindows)
            {
                Window& window = entry.second;
                if (window.x11 != event.window)
                    continue;
                const HWND handle = MakeHandle(Pid(), entry.first);
                own = own || window.owner == std::this_thread::get_id();
                if (event.kind == X11Windows::Event::kResized &&
                    (event.width != window.width || event.height != window.height))
                {
                    window.width = event.width;
                    window.height = event.height;
                    resized = handle;
                    width = event.width;
                    height = event.height;
                }
                else if (event.kind == X11Windows::Event::kExposed && window.visible)
                {
                    window.needsPaint = true;
                    auto queue = gQueues.find(window.owner);
                    if (queue != gQueues.end() && queue->second.waiting)
                        wakeFd = queue->second.wakeFd;
                }
                else if (event.kind == X11Windows::Event::kKey || event.kind == X11Windows::Event::kButton ||
                         event.kind == X11Windows::Event::kMotion || event.kind == X11Windows::Event::kFocus)
                {
                    std::vector<MSG> messages;
                    auto windowClass = gClasses.find(window.atom);
                    const bool doubleClicks =
                        windowClass != gClasses.end() && (windowClass->second.style & CS_DBLCLKS) != 0;
                    TranslateX11InputEvent(handle, event, doubleClicks, messages);
                    if (event.kind == X11Windows::Event::kFocus && event.down)
                        gForeground = handle;
                    for (const MSG& message : messages)
                        wakeFd = PostToQueueLocked(window.owner, message);
                }
                else if (event.kind == X11Windows::Event::kCloseRequested)
                {
                    MSG close = {};
                    close.hwnd = handle;
                    close.message = WM_CLOSE;
                    wakeFd = PostToQueueLocked(window.owner, close);
                }
                break;
            }
        }
        Wake(wakeFd);
        if (resized != nullptr)
            SendMessageW(resized, WM_SIZE, SIZE_RESTORED, MAKELPARAM(WORD(width), WORD(height)));
    }
    return own;
}

// Waits up to timeoutMs (-1: no limit) for a posted message, a termination
// signal, a message from another process or an X event, and handles the last
// three.
void WaitForInput(int timeoutMs)
{
    if (ApplyX11Events())
        timeoutMs = 0;
    std::vector<pollfd> fds;
    int wakeFd = -1;
    const int x11Fd = X11Windows::ConnectionFd();
    if (x11Fd != -1)
        fds.push_back({x11Fd, POLLIN, 0});
    {
        std::lock_guard<std::recursive_mutex> lock(Lock());
        Queue& queue = OwnQueue();
        EnsureWakeFd(queue);
        wakeFd = queue.wakeFd;
        fds.push_back({wakeFd, POLLIN, 0});
        if (gSignalPipe[0] != -1)
            fds.push_back({gSignalPipe[0], POLLIN, 0});
        const std::thread::id self = std::this_thread::get_id();
        for (auto& entry : gWindows)
            if (entry.second.owner == self && entry.second.listenFd != -1)
                fds.push_back({entry.second.listenFd, POLLIN, 0});
    }
    const int r = poll(fds.data(), fds.size(), timeoutMs);
    if (r <= 0)
        return;
    for (const pollfd& p : fds)
    {
        if (!(p.revents & POLLIN))
            continue;
        if (p.fd == x11Fd)
            ApplyX11Events();
        else if (p.fd == wakeFd)
        {
            uint64_t count;
            ssize_t n = read(wakeFd, &count, sizeof(count));
            (void)n;
        }
        else if (p.fd == gSignalPipe[0])
        {
            char drain[64];
            while (read(gSignalPipe[0], drain, sizeof(drain)) > 0)
            {
            }
            PostCloseToTopLevelWindows();
        }
        else
            ServeConnection(p.fd);
    }
}

bool MatchesFilter(const MSG& message, HWND window, UINT filterMin, UINT filterMax)
{
    if (window != nullptr && message.hwnd != window)
        return false;
    if (filterMin == 0 && filterMax == 0)
        return true;
    return message.message >= filterMin && message.message <= filterMax;
}

// What GetMessageExtraInfo reports: that of the last message this thread
// took from its queue.
thread_local LPARAM gMessageExtraInfo = 0;

// Locked. The next posted message that passes the filter.
bool TakePosted(Queue& queue, MSG* out, HWND window, UINT filterMin, UINT filterMax, bool remove)
{
    for (size_t i = 0; i < queue.posted.Size(); ++i)
    {
        const PostedMessage& posted = queue.posted.At(i);
        if (!MatchesFilter(posted.message, window, filterMin, filterMax))
            continue;
        *out = posted.message;
        if (remove)
        {
            gMessageExtraInfo = posted.extraInfo;
            queue.posted.Erase(i);
        }
        return true;
    }
    return false;
}

// Locked. A posted message; else WM_QUIT when a quit was posted; else
// WM_PAINT for a window of this thread that is due to be painted (it stays
// due until validated).
bool TakeMessage(Queue& queue, MSG* out, HWND window, UINT filterMin, UINT filterMax, bool remove)
{
    if (TakePosted(queue, out, window, filterMin, filterMax, remove))
        return true;
    if (remove)
        gMessageExtraInfo = 0;
    if (queue.quit)
    {
        MSG quit = {};
        quit.message = WM_QUIT;
        quit.wParam = WPARAM(queue.quitCode);
        *out = quit;
        if (remove)
            queue.quit = false;
        return true;
    }
    const std::thread::id self = std::this_thread::get_id();
    for (auto& entry : gWindows)
    {
        const Window& w = entry.second;
        if (w.owner != self || !w.needsPaint || !w.visible)
            continue;
        MSG paint = {};
        paint.hwnd = MakeHandle(Pid(), entry.first);
        paint.message = WM_PAINT;
        if (!MatchesFilter(paint, window, filterMin, filterMax))
            continue;
        *out = paint;
        return true;
    }
    return false;
}

LRESULT SendToOtherProcess(HWND window, UINT message, WPARAM wParam, LPARAM lParam, int timeoutMs, bool* answered)
{
    *answered = false;
    const std::string folder = GetCompatRuntimeFolder();
    sockaddr_un address;
    if (folder.empty() || !MakeSocketAddress(folder + "/" + SocketName(HandlePid(window), HandleId(window)), address))
        return 0;
    const int fd = socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0);
    if (fd == -1)
        return 0;
    int64_t answer = 0;
    Request request = {kRequestMagic, HandleId(window), message, 0, uint64_t(wParam), int64_t(lParam)};
    if (connect(fd, reinterpret_cast<sockaddr*>(&address), sizeof(address)) == 0 &&
        send(fd, &request, sizeof(request), MSG_NOSIGNAL) == ssize_t(sizeof(request)) &&
        ReadAll(fd, &answer, sizeof(answer), timeoutMs))
        *answered = true;
    close(fd);
    return LRESULT(answer);
}

bool IsProcessAlive(uint32_t pid)
{
    return kill(pid_t(pid), 0) == 0 || errno == EPERM;
}
} // namespace

ATOM RegisterClassExW(const WNDCLASSEXW* windowClass)
{
    if (windowClass == nullptr || windowClass->lpszClassName == nullptr || windowClass->lpfnWndProc == nullptr ||
        windowClass->cbWndExtra < 0 || IsAtom(windowClass->lpszClassName))
    {
        SetLastError(ERROR_INVALID_PARAMETER);
        return 0;
    }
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
    if (entry->windowCount > 0)
    {
        SetLastError(ERROR_CLASS_HAS_WINDOWS);
        return FALSE;
    }
    gClasses.erase(atom);
    return TRUE;
}

HWND CreateWindowExW(DWORD exStyle, LPCWSTR className, LPCWSTR windowName, DWORD style, int x, int y, int width,
                     int height, HWND parent, HMENU menu, HINSTANCE instance, void* param)
{
    HWND handle = nullptr;
    WNDPROC proc = nullptr;
    {
        std::lock_guard<std::recursive_mutex> lock(Lock());
        ATOM atom = 0;
        WindowClass* entry = FindClass(className, &atom);
        if (entry == nullptr)
        {
            SetLastError(ERROR_CLASS_DOES_NOT_EXIST);
            return nullptr;
        }
        if (parent != nullptr && FindWindow(parent) == nullptr)
        {
            SetLastError(ERROR_INVALID_WINDOW_HANDLE);
            return nullptr;
        }
        const uint32_t id = gNextWindowId++;
        Window& window = gWindows[id];
        window.atom = atom;
        window.proc = entry->proc;
        window.data.assign(size_t(entry->windowBytes), 0);
        window.title = WideToUtf8(windowName);
        window.topLevel = parent == nullptr;
        window.owner = std::this_thread::get_id();
        window.style = style;
        window.exStyle = exStyle;
        window.parent = parent;
        window.x = x == CW_USEDEFAULT ? 0 : x;
        window.y = y == CW_USEDEFAULT ? 0 : y;
        // A default width makes the height default too, as on Windows.
        window.width = width == CW_USEDEFAULT ? 640 : (width < 0 ? 0 : width);
        window.height = width == CW_USEDEFAULT || height == CW_USEDEFAULT ? 480 : (height < 0 ? 0 : height);
        window.visible = (style & WS_VISIBLE) != 0;
        window.needsPaint = window.visible;
        window.zOrder = gNextZOrder++;
        window.x11 = X11Windows::Create(window.x, window.y, window.width, window.height, window.title, window.visible,
                                        WideToUtf8(entry->name.c_str()));
        if (window.visible && window.topLevel)
            X11Windows::FocusWhenMapped(window.x11);
        ++entry->windowCount;
        handle = MakeHandle(Pid(), id);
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
                unlink(address.sun_path);
                if (fd != -1 && bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof(address)) == 0 &&
                    listen(fd, 8) == 0)
                {
                    window.listenFd = fd;
                    window.socketPath = address.sun_path;
                }
                else if (fd != -1)
                    close(fd);
            }
        }
    }
    CREATESTRUCTW create = {param, instance, menu,        parent,     height,    width,
                            y,     x,        LONG(style), windowName, className, exStyle};
    if (proc(handle, WM_CREATE, 0, LPARAM(&create)) == -1)
    {
        DestroyWindow(handle);
        return nullptr;
    }
    return handle;
}

BOOL DestroyWindow(HWND handle)
{
    WNDPROC proc = nullptr;
    {
        std::lock_guard<std::recursive_mutex> lock(Lock());
        Window* window = FindWindow(handle);
        if (window == nullptr || window->owner != std::this_thread::get_id())
        {
            SetLastError(window == nullptr ? ERROR_INVALID_WINDOW_HANDLE : ERROR_ACCESS_DENIED);
            return FALSE;
        }
        proc = window->proc;
    }
    proc(handle, WM_DESTROY, 0, 0);
    // Children go with their parent, after it was told.
    std::vector<HWND> children;
    {
        std::lock_guard<std::recursive_mutex> lock(Lock());
        for (auto& entry : gWindows)
            if (entry.second.parent == handle)
                children.push_back(MakeHandle(Pid(), entry.first));
    }
    for (HWND child : children)
        DestroyWindow(child);
    std::lock_guard<std::recursive_mutex> lock(Lock());
    Window* window = FindWindow(handle);
    if (window == nullptr)
        return TRUE; // destroyed from inside its WM_DESTROY
    if (window->listenFd != -1)
    {
        close(window->listenFd);
        unlink(window->socketPath.c_str());
    }
    X11Windows::Destroy(window->x11);
    auto cls = gClasses.find(window->atom);
    if (cls != gClasses.end())
        --cls->second.windowCount;
    if (gForeground == handle)
        gForeground = nullptr;
    gWindows.erase(HandleId(handle));
    return TRUE;
}

BOOL IsWindow(HWND handle)
{
    if (handle == nullptr)
        return FALSE;
    if (!IsOwnHandle(handle))
    {
        const std::string folder = GetCompatRuntimeFolder();
        return !folder.empty() && IsProcessAlive(HandlePid(handle)) &&
               access((folder + "/" + SocketName(HandlePid(handle), HandleId(handle))).c_str(), F_OK) == 0;
    }
    std::lock_guard<std::recursive_mutex> lock(Lock());
    return FindWindow(handle) != nullptr;
}

LRESULT DefWindowProcW(HWND window, UINT message, WPARAM wParam, LPARAM)
{
    if (message == WM_CLOSE)
        DestroyWindow(window);
    else if (message == WM_PAINT)
        ValidateRect(window, nullptr);
    else if (message == WM_SYSCOMMAND)
    {
        switch (wParam & 0xFFF0)
        {
        case SC_CLOSE:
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
    if (index == GWLP_USERDATA)
    {
        previous = window->userData;
        window->userData = value;
        return previous;
    }
    if (index == GWL_STYLE)
    {
        previous = GetWindowLongPtrW(handle, GWL_STYLE);
        window->style = DWORD(value);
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
    if (index < 0 || size_t(index) + sizeof(LONG_PTR) > window->data.size())
    {
        SetLastError(kErrorInvalidIndex);
        return 0;
    }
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
    std::snprintf(buffer, capacity, "%s", window->title.c_str());
    return true;
}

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
        paint = window->needsPaint && window->visible;
    }
    if (paint)
        SendMessageW(handle, WM_PAINT, 0, 0);
    return TRUE;
}

BOOL ShowWindow(HWND handle, int showCommand)
{
    std::lock_guard<std::recursive_mutex> lock(Lock());
    Window* window = FindWindow(handle);
    if (window == nullptr)
        return FALSE;
    const BOOL wasVisible = window->visible ? TRUE : FALSE;
    window->visible = showCommand != SW_HIDE;
    if (window->visible && !wasVisible)
        window->needsPaint = true;
    window->iconic = showCommand == SW_MINIMIZE || showCommand == SW_SHOWMINIMIZED;
    // Showing a window activates it: the server gives it the focus.
    if (window->visible && !wasVisible && !window->iconic && window->parent == nullptr)
        X11Windows::FocusWhenMapped(window->x11);
    if (window->visible != (wasVisible != FALSE))
        X11Windows::SetVisible(window->x11, window->visible);
    return wasVisible;
}

BOOL IsWindowVisible(HWND handle)
{
    std::lock_guard<std::recursive_mutex> lock(Lock());
    Window* window = FindWindow(handle);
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
        SendToOtherProcess(handle, kActivate, kActive, 0, 200, &answered);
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
    return gForeground;
}

BOOL PostMessageW(HWND handle, UINT message, WPARAM wParam, LPARAM lParam)
{
    return PostMessageWithExtraInfo(handle, message, wParam, lParam, 0);
}

BOOL PostMessageWithExtraInfo(HWND handle, UINT message, WPARAM wParam, LPARAM lParam, LPARAM extraInfo)
{
    MSG msg = {};
    msg.hwnd = handle;
    msg.message = message;
    msg.wParam = wParam;
    msg.lParam = lParam;
    int wakeFd = -1;
    {
        std::lock_guard<std::recursive_mutex> lock(Lock());
        std::thread::id owner = std::this_thread::get_id();
        if (handle != nullptr)
        {
            Window* window = FindWindow(handle);
            if (window == nullptr)
            {
                SetLastError(ERROR_INVALID_WINDOW_HANDLE);
                return FALSE;
            }
            owner = window->owner;
        }
        wakeFd = PostToQueueLocked(owner, msg, extraInfo);
    }
    Wake(wakeFd);
    return TRUE;
}

LPARAM GetMessageExtraInfo()
{
    return gMessageExtraInfo;
}

LPARAM SetMessageExtraInfo(LPARAM extraInfo)
{
    const LPARAM previous = gMessageExtraInfo;
    gMessageExtraInfo = extraInfo;
    return previous;
}

LRESULT SendMessageW(HWND handle, UINT message, WPARAM wParam, LPARAM lParam)
{
    WNDPROC proc = nullptr;
    {
        std::lock_guard<std::recursive_mutex> lock(Lock());
        Window* window = FindWindow(handle);
        if (window == nullptr)
        {
            SetLastError(ERROR_INVALID_WINDOW_HANDLE);
            return 0;
        }
        proc = window->proc;
    }
    return proc(handle, message, wParam, lParam);
}

// The caller's own queue: it never waits while it posts its quit.
void PostQuitMessage(int exitCode)
{
    std::lock_guard<std::recursive_mutex> lock(Lock());
    Queue& queue = OwnQueue();
    queue.quit = true;
    queue.quitCode = exitCode;
}

BOOL GetMessageW(MSG* message, HWND window, UINT filterMin, UINT filterMax)
{
    if (message == nullptr)
    {
        SetLastError(ERROR_INVALID_PARAMETER);
        return -1;
    }
    Queue* own = nullptr;
    uint64_t seen = 0;
    for (;;)
    {
        {
            std::lock_guard<std::recursive_mutex> lock(Lock());
            Queue& queue = OwnQueue();
            if (TakeMessage(queue, message, window, filterMin, filterMax, true))
                return message->message == WM_QUIT ? FALSE : TRUE;
            own = &queue; // map nodes stay where they are
            seen = queue.posts.load(std::memory_order_acquire);
        }
        if (PostArrivesSoon(*own, seen))
            continue;
        {
            std::lock_guard<std::recursive_mutex> lock(Lock());
            Queue& queue = OwnQueue();
            if (TakeMessage(queue, message, window, filterMin, filterMax, true))
                return message->message == WM_QUIT ? FALSE : TRUE;
            // Set under the lock that the empty check held: a post after it
            // sees the flag and wakes this thread.
            EnsureWakeFd(queue);
            queue.waiting = true;
        }
        WaitForInput(-1);
        std::lock_guard<std::recursive_mutex> lock(Lock());
        OwnQueue().waiting = false;
    }
}

BOOL GetMessageA(MSG* message, HWND window, UINT filterMin, UINT filterMax)
{
    return GetMessageW(message, window, filterMin, filterMax);
}

BOOL PeekMessageW(MSG* message, HWND window, UINT filterMin, UINT filterMax, UINT removeFlags)
{
    // Controllers plugged in or out become device notices here, as Windows
    // sends them through the message loop.
    PumpGameControllers();
    const bool remove = (removeFlags & PM_REMOVE) != 0;
    MSG taken;
    {
        std::lock_guard<std::recursive_mutex> lock(Lock());
        if (TakePosted(OwnQueue(), &taken, window, filterMin, filterMax, remove))
        {
            if (message)
                *message = taken;
            return TRUE;
        }
    }
    // Nothing posted: serve what other processes and signals brought.
    WaitForInput(0);
    std::lock_guard<std::recursive_mutex> lock(Lock());
    if (!TakeMessage(OwnQueue(), &taken, window, filterMin, filterMax, remove))
        return FALSE;
    if (message)
        *message = taken;
    return TRUE;
}

BOOL PeekMessageA(MSG* message, HWND window, UINT filterMin, UINT filterMax, UINT removeFlags)
{
    return PeekMessageW(message, window, filterMin, filterMax, removeFlags);
}

BOOL TranslateMessage(const MSG*)
{
    return FALSE;
}

LRESULT DispatchMessageW(const MSG* message)
{
    if (message == nullptr || message->hwnd == nullptr)
        return 0;
    return SendMessageW(message->hwnd, message->message, message->wParam, message->lParam);
}

LRESULT DispatchMessageA(const MSG* message)
{
    return DispatchMessageW(message);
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
    window->title = WideToUtf8(text);
    X11Windows::SetTitle(window->x11, window->title);
    return TRUE;
}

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
    return WindowFromDC(dc) == handle && handle != nullptr ? 1 : 0;
}

HWND WindowFromDC(HDC dc)
{
    const HWND handle = reinterpret_cast<HWND>(dc);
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
    for (const auto& entry : gWindows)
        if (entry.second.x11 != 0)
            out.push_back(entry.second.x11);
}

void CloseWindowDisplay()
{
    if (X11Windows::IsOpen())
        for (void (*hook)() : gDisplayCloseHooks)
            hook();
    {
        std::lock_guard<std::recursive_mutex> lock(Lock());
        for (auto& entry : gWindows)
        {
            X11Windows::Destroy(entry.second.x11);
            entry.second.x11 = 0;
        }
    }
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
    return window != nullptr ? window->parent : nullptr;
}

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
            resized = width != window->width || height != window->height;
            window->width = width;
            window->height = height;
        }
        // Only the top of the z-order is kept track of.
        if (!(flags & SWP_NOZORDER) && insertAfter == HWND_TOP)
            window->zOrder = gNextZOrder++;
        if (flags & SWP_SHOWWINDOW)
        {
            window->needsPaint = window->needsPaint || !window->visible;
            window->visible = true;
        }
        else if (flags & SWP_HIDEWINDOW)
            window->visible = false;
        newWidth = window->width;
        newHeight = window->height;
        if (window->x != oldX || window->y != oldY || newWidth != oldWidth || newHeight != oldHeight)
            X11Windows::MoveResize(window->x11, window->x, window->y, newWidth, newHeight);
        if (window->visible != wasVisible)
            X11Windows::SetVisible(window->x11, window->visible);
    }
    if (resized)
        SendMessageW(handle, WM_SIZE, SIZE_RESTORED, MAKELPARAM(WORD(newWidth), WORD(newHeight)));
    return TRUE;
}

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

HWND GetTopWindow(HWND parent)
{
    std::lock_guard<std::recursive_mutex> lock(Lock());
    HWND top = nullptr;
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

BOOL EnumWindows(WNDENUMPROC callback, LPARAM lParam)
{
    std::vector<HWND> own;
    {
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
    std::vector<HWND> others;
    while (dirent* entry = readdir(dir))
    {
        uint32_t pid = 0, id = 0;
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

LRESULT SendMessageTimeoutA(HWND window, UINT message, WPARAM wParam, LPARAM lParam, UINT, UINT timeoutMs,
                            UINT_PTR* result)
{
    if (IsOwnHandle(window))
    {
        if (!IsWindow(window))
        {
            SetLastError(ERROR_INVALID_WINDOW_HANDLE);
            return 0;
        }
        const LRESULT answer = SendMessageW(window, message, wParam, lParam);
        if (result)
            *result = UINT_PTR(answer);
        return 1;
    }
    bool answered = false;
    const LRESULT answer = SendToOtherProcess(window, message, wParam, lParam, int(timeoutMs), &answered);
    if (!answered)
    {
        SetLastError(ERROR_TIMEOUT);
        return 0;
    }
    if (result)
        *result = UINT_PTR(answer);
    return 1;
}

UINT RegisterWindowMessageA(LPCSTR name)
{
    if (name == nullptr || name[0] == '\0')
    {
        SetLastError(ERROR_INVALID_PARAMETER);
        return 0;
    }
    // FNV-1a: the same in every process, so both sides agree without a
    // shared table.
    uint32_t hash = 0x811c9dc5u;
    for (const char* c = name; *c; ++c)
        hash = (hash ^ uint8_t(*c)) * 16777619u;
    return 0xC000u + hash % 0x4000u;
}

int GetWindowProcessId(HWND window)
{
    return window ? int(HandlePid(window)) : 0;
}

UINT timeBeginPeriod(UINT period)
{
    if (period == 0)
        return TIMERR_NOCANDO;
    std::lock_guard<std::recursive_mutex> lock(Lock());
    ++gTimerPeriods[period];
    return TIMERR_NOERROR;
}

UINT timeEndPeriod(UINT period)
{
    std::lock_guard<std::recursive_mutex> lock(Lock());
    auto it = gTimerPeriods.find(period);
    if (it == gTimerPeriods.end() || it->second == 0)
        return TIMERR_NOCANDO;
    --it->second;
    return TIMERR_NOERROR;
}

int GetTimerPeriodRequestCount(UINT period)
{
    std::lock_guard<std::recursive_mutex> lock(Lock());
    auto it = gTimerPeriods.find(period);
    return it == gTimerPeriods.end() ? 0 : it->second;
}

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
    return X11Cursors::Confine(rect->left, rect->top, rect->right - rect->left, rect->bottom - rect->top) ? TRUE
                                                                                                          : FALSE;
}

int ShowCursor(BOOL show)
{
    std::lock_guard<std::recursive_mutex> lock(Lock());
    gShowCursorCount += show ? 1 : -1;
    return gShowCursorCount;
}

BOOL SetProcessDPIAware()
{
    return TRUE;
}
