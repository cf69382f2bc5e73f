#pragma once
// The X11 display behind this process's windows. While one is open, each
// window made gets an X11 window of its own (same position and size, on the
// default visual), shown, hidden, moved, sized, titled and destroyed with it;
// the server's events come back through the message queue as WM_SIZE (the
// window was resized), WM_PAINT (exposed) and WM_CLOSE (the window manager's
// close). Without an open display (batch mode, no DISPLAY) windows are the
// records Win32Window.h describes. Windows made before the display opened
// stay without an X11 window; closing the display takes every X11 window
// away. Open and close on the thread that runs the message loop.

#include "Compat/Win32/Win32Types.h"

#include <cstdint>

// Null for $DISPLAY. False (nothing changes) when the server can not be
// reached; true at once when a display is already open.
bool OpenWindowDisplay(const char* name);
void CloseWindowDisplay();
bool IsWindowDisplayOpen();
// The Xlib connection (a Display*), null while none is open. Other layers
// (the GL stand-in) draw on it; the connection is set up for threads.
void* GetWindowDisplay();
// The visual every X11 window is made with.
unsigned long GetWindowDisplayVisualId();
// The window's X11 window, 0 when it has none.
unsigned long GetWindowX11Handle(HWND window);

// What the server shows at (x, y) of the window's X11 window, as 0xRRGGBB;
// false without one or outside it. Tests.
bool ReadWindowPixelForTests(HWND window, int x, int y, uint32_t* rgb);
// What a window manager does: resizes the X11 window behind the window's
// back, or asks it to close. Tests.
bool ResizeX11WindowForTests(HWND window, int width, int height);
bool RequestX11CloseForTests(HWND window);
