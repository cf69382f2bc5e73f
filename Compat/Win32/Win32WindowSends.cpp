// Sends: a message to a window of this process goes straight to its
// procedure; to another process's, over the window's socket, answered while
// its owner waits for messages.
#include "Compat/Win32/Win32WindowState.h"

#include "Compat/Win32/Win32Error.h"
#include "Compat/Win32/Win32RuntimeFolder.h"

#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstring>
#include <poll.h>
#include <string>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

using namespace win32_window;

namespace
{
constexpr uint32_t kRequestMagic = 0x51574d31; // "QWM1"
// How long a window's owner waits for the rest of a request it accepted.
constexpr int kRequestReadTimeoutMs = 200;

// A request to a window of another process and its answer, over the socket.
struct Request
{
    // Four 32-bit fields fill the first 16 bytes, so the two 64-bit ones start aligned and the 32
    // bytes that cross the socket hold no padding. Both processes copy the struct raw, so they
    // must agree on this layout.
    uint32_t magic;
    uint32_t window;
    uint32_t message;
    uint32_t reserved;
    uint64_t wParam;
    int64_t lParam;
};

bool WaitReadable(int fd, int timeoutMs)
{
    pollfd p = {fd, POLLIN, 0};
    int r;
    // A signal that interrupts the poll starts it again with the full timeout.
    do
        r = poll(&p, 1, timeoutMs);
    while (r < 0 && errno == EINTR);
    return r == 1 && (p.revents & POLLIN);
}

// The timeout applies to each wait for more bytes, not to the whole read. False also when the peer
// closes before size bytes have come.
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
} // namespace

namespace win32_window
{
std::string SocketName(uint32_t pid, uint32_t id)
{
    return "w" + std::to_string(pid) + "-" + std::to_string(id);
}

bool ParseSocketName(const char* name, uint32_t& pid, uint32_t& id)
{
    unsigned long p = 0, i = 0;
    int used = 0;
    // %n stores how many characters were read and is not counted in the 2: "w12-3" gives used = 5
    // and ends there, while "w12-3x" is refused for its tail.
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
    // An equal length is refused too, since the copy below needs one more byte for the terminator.
    if (path.size() >= sizeof(address.sun_path))
        return false;
    std::memcpy(address.sun_path, path.c_str(), path.size() + 1);
    return true;
}

// Answers one message sent from another process.
void ServeConnection(int listenFd)
{
    const int fd = accept4(listenFd, nullptr, nullptr, SOCK_CLOEXEC | SOCK_NONBLOCK);
    if (fd == -1)
        return;
    Request request;
    // A short or foreign request gets no answer; the close below ends the sender's read, which
    // then reports it as unanswered.
    if (ReadAll(fd, &request, sizeof(request), kRequestReadTimeoutMs) && request.magic == kRequestMagic)
    {
        // Only the id travels; the handle is rebuilt with this process's pid. The procedure runs
        // on the thread that called here, and the sender waits meanwhile.
        const LRESULT result = SendMessageW(MakeHandle(Pid(), request.window), request.message, WPARAM(request.wParam),
                                            LPARAM(request.lParam));
        const int64_t answer = result;
        // The sender may have timed out and closed its end; without MSG_NOSIGNAL that would raise
        // SIGPIPE here.
        ssize_t sent = send(fd, &answer, sizeof(answer), MSG_NOSIGNAL);
        (void)sent;
    }
    close(fd);
}

// A procedure may itself answer 0, so only *answered tells a real result from a failure.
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
    // Signal 0 delivers nothing and only checks the pid; EPERM means the process exists but
    // belongs to another user.
    return kill(pid_t(pid), 0) == 0 || errno == EPERM;
}
} // namespace win32_window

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
        // Copied so that the procedure is called after this lock is released: it can run long or
        // send further messages without this call holding up other threads' posts. It runs on the
        // calling thread, whichever thread owns the window.
        proc = window->proc;
    }
    return proc(handle, message, wParam, lParam);
}

LRESULT SendMessageTimeoutA(HWND window, UINT message, WPARAM wParam, LPARAM lParam, UINT, UINT timeoutMs,
                            UINT_PTR* result)
{
    if (IsOwnHandle(window))
    {
        // Checked first because SendMessageW's 0 could also be the procedure's own result.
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
    // The limit applies only on this path; a value of 0xFFFFFFFF becomes -1, which poll takes as
    // no limit.
    const LRESULT answer = SendToOtherProcess(window, message, wParam, lParam, int(timeoutMs), &answered);
    if (!answered)
    {
        // A missing socket or a refused connection is reported as a timeout too.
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
    // Folds the hash into 0xC000 to 0xFFFF: 0x12345 leaves 0x2345 and gives 0xE345.
    return 0xC000u + hash % 0x4000u;
}

int GetWindowProcessId(HWND window)
{
    // Read from the handle's upper half alone, without looking up the window.
    return window ? int(HandlePid(window)) : 0;
}
