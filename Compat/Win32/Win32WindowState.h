#pragma once
// What the window stand-in's sources share: the window and class records,
// the lock that guards them and the lists they are in, handles, and the
// sockets other processes reach a window through.
#include "Compat/Win32/Win32Window.h"

#include <atomic>
#include <cstdint>
#include <map>
#include <mutex>
#include <string>
#include <sys/un.h>
#include <thread>
#include <vector>

namespace win32_window
{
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

// Guards every record of this file and the queues.
std::recursive_mutex& Lock();
extern std::map<ATOM, WindowClass> gClasses;
extern std::map<uint32_t, Window> gWindows; // by id: creation order
extern HWND gForeground;

// getpid() is a system call on every use; the value only changes in the
// child of a fork.
extern std::atomic<uint32_t> gPid;
void ForgetPidInChild();

inline uint32_t Pid()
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

inline HWND MakeHandle(uint32_t pid, uint32_t id)
{
    return reinterpret_cast<HWND>(uintptr_t((uint64_t(pid) << 32) | id));
}
inline uint32_t HandlePid(HWND window)
{
    return uint32_t(uint64_t(uintptr_t(window)) >> 32);
}
inline uint32_t HandleId(HWND window)
{
    return uint32_t(uint64_t(uintptr_t(window)) & 0xffffffffu);
}
inline bool IsOwnHandle(HWND window)
{
    return window != nullptr && HandlePid(window) == Pid();
}

// Locked.
Window* FindWindow(HWND window);

// A top-level window's socket in the runtime folder, named for its process
// and id.
std::string SocketName(uint32_t pid, uint32_t id);
bool ParseSocketName(const char* name, uint32_t& pid, uint32_t& id);
bool MakeSocketAddress(const std::string& path, sockaddr_un& address);
// Answers one message sent from another process.
void ServeConnection(int listenFd);
LRESULT SendToOtherProcess(HWND window, UINT message, WPARAM wParam, LPARAM lParam, int timeoutMs, bool* answered);
bool IsProcessAlive(uint32_t pid);

// Locked. Once, with the first top-level window.
void InstallTerminationSignals();
} // namespace win32_window
