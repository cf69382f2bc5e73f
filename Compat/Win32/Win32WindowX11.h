#pragma once
// The Xlib side of the window stand-in: one connection, its windows and the
// events read from it. Only Win32Window.cpp calls these; they keep Xlib's
// names out of every other source. Thread-safe (the connection is made for
// threads).

#include <cstdint>
#include <string>
#include <vector>

namespace X11Windows
{
bool Open(const char* name);
void Close();
bool IsOpen();
void* GetDisplay();
unsigned long GetVisualId();

// 0 when the server refused.
unsigned long Create(int x, int y, int width, int height, const std::string& title, bool visible);
void Destroy(unsigned long window);
void SetVisible(unsigned long window, bool visible);
void MoveResize(unsigned long window, int x, int y, int width, int height);
void SetTitle(unsigned long window, const std::string& title);
bool ReadPixel(unsigned long window, int x, int y, uint32_t* rgb);
bool ResizeForTests(unsigned long window, int width, int height);
bool RequestCloseForTests(unsigned long window);

// The connection's descriptor to poll, -1 when closed.
int ConnectionFd();

struct Event
{
    enum Kind
    {
        kResized,
        kExposed,
        kCloseRequested,
    };
    Kind kind;
    unsigned long window;
    int width;
    int height;
};
// Reads what the server sent without waiting and appends the events that
// matter to the windows.
void TakeEvents(std::vector<Event>& events);
} // namespace X11Windows
