#pragma once
// What the other stand-ins (cursors, clipboard) need of the window list and
// its display; Win32Window.cpp keeps both. Main thread.

#include <vector>

// The X11 windows of this process's windows that have one.
void GetOwnX11Windows(std::vector<unsigned long>& out);
struct HWND__;
// This process's top-level windows, in creation order.
void GetOwnTopLevelWindows(std::vector<HWND__*>& out);
// Called once each, before the display closes, every time it does; a hook
// added twice runs once.
void AddWindowDisplayCloseHook(void (*hook)());
