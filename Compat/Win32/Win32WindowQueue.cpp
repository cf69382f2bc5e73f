// The message queue of each thread: posts, the quit, paints, the wait for
// input (the X server's events, other processes' sends, termination
// signals), and taking and dispatching messages.
#include "Compat/Win32/Win32WindowState.h"

#include "Compat/Win32/Win32Error.h"
#include "Compat/Win32/Win32GameControllers.h"
#include "Compat/Win32/Win32Input.h"
#include "Compat/Win32/Win32WindowX11.h"

#include <atomic>
#include <cerrno>
#include <chrono>
#include <csignal>
#include <cstring>
#include <fcntl.h>
#include <map>
#include <mutex>
#include <poll.h>
#include <sys/eventfd.h>
#include <thread>
#include <unistd.h>
#include <vector>

using namespace win32_window;

namespace
{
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

std::map<std::thread::id, Queue> gQueues;
int gSignalPipe[2] = {-1, -1};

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
} // namespace

namespace win32_window
{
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
} // namespace win32_window

namespace
{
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
} // namespace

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
