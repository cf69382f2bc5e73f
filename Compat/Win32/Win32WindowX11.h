#pragma once
// The Xlib side of the window stand-in: one connection, its windows and the
// events read from it. Only the window stand-in (Win32Window.cpp and
// Win32WindowQueue.cpp) calls these; they keep Xlib's names out of every
// other source. Thread-safe (the connection is made for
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

// 0 when the server refused. The window carries the process's id, the
// machine's name and, as its class, the program's file name and className.
unsigned long Create(int x, int y, int width, int height, const std::string& title, bool visible,
                     const std::string& className);
void Destroy(unsigned long window);
void SetVisible(unsigned long window, bool visible);
void MoveResize(unsigned long window, int x, int y, int width, int height);
void SetTitle(unsigned long window, const std::string& title);
// The window's _NET_WM_STATE holds _NET_WM_STATE_FULLSCREEN, or no longer.
void SetFullscreenState(unsigned long window, bool fullscreen);
// Whether it does (tests).
bool HasFullscreenState(unsigned long window);
// _NET_WM_PID, WM_CLIENT_MACHINE and WM_CLASS's two names (tests).
bool ReadIdentityForTests(unsigned long window, unsigned long& pid, std::string& machine, std::string& instance,
                          std::string& klass);
bool ReadPixel(unsigned long window, int x, int y, uint32_t* rgb);
bool ResizeForTests(unsigned long window, int width, int height);
bool RequestCloseForTests(unsigned long window);
// Gives the window the keyboard focus once the server shows it, as Windows
// activates a window it shows.
void FocusWhenMapped(unsigned long window);
// Events as the server would deliver them, sent to the window; time: the
// server time in milliseconds the event carries.
bool SendKeyForTests(unsigned long window, unsigned long keysym, bool down, unsigned state, unsigned long time = 0);
bool SendButtonForTests(unsigned long window, unsigned button, bool down, int x, int y, unsigned state,
                        unsigned long time = 0);
bool SendMotionForTests(unsigned long window, int x, int y, unsigned state);
bool SendFocusForTests(unsigned long window, bool in);

// Whether the server reports the pointer devices' own motion (XInput 2's
// raw motion, for every window of the connection); without it raw motion is
// made from pointer positions.
bool HasRawMotion();

// The connection's descriptor to poll, -1 when closed.
int ConnectionFd();

struct Event
{
    enum Kind
    {
        kResized,
        kExposed,
        kCloseRequested,
        kKey,
        kButton,
        kMotion,
        kFocus,
        // A pointer device's own motion, before acceleration; no window.
        kRawMotion,
    };
    Kind kind;
    unsigned long window;
    int width;
    int height;
    // Input: the pointer in the window and on the screen, the modifier and
    // button state before the event (X's state mask), press or release (or
    // focus in or out).
    int x = 0, y = 0, rootX = 0, rootY = 0;
    unsigned state = 0;
    bool down = false;
    // Keys: the keysym of the unshifted level, the one the modifiers chose,
    // and the hardware key code; buttons: the button number.
    unsigned long baseKeysym = 0, keysym = 0;
    unsigned code = 0;
    // The server's time in milliseconds (input events).
    unsigned long time = 0;
    // Raw motion: the counts along x and y, and whether the device reports
    // positions rather than movements.
    long rawX = 0, rawY = 0;
    bool absolute = false;
};
// The X state-mask bits the messages need.
constexpr unsigned kShiftMask = 1u << 0;
constexpr unsigned kControlMask = 1u << 2;
constexpr unsigned kAltMask = 1u << 3;
constexpr unsigned kButton1Mask = 1u << 8;
constexpr unsigned kButton2Mask = 1u << 9;
constexpr unsigned kButton3Mask = 1u << 10;
// Reads what the server sent without waiting and appends the events that
// matter to the windows.
void TakeEvents(std::vector<Event>& events);
} // namespace X11Windows
