#pragma once
// What the other stand-ins (cursors, clipboard) need of the window list and
// its display; Win32Window.cpp keeps both. Main thread.

#include <vector>

// The X11 windows of this process's windows that have one.
void GetOwnX11Windows(std::vector<unsigned long>& out);
struct HWND__;
// This process's top-level windows, in creation order.
void GetOwnTopLevelWindows(std::vector<HWND__*>& out);
// Marks the window full screen for the desktop (its X11 window's state),
// or clears the mark; false for a window that is not there.
bool SetWindowFullscreenMark(HWND__* window, bool fullscreen);
// The mark, as the desktop sees it (tests; false without an X11 window).
bool HasWindowFullscreenMark(HWND__* window);
// Called once each, before the display closes, every time it does; a hook
// added twice runs once.
void AddWindowDisplayCloseHook(void (*hook)());
