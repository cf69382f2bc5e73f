#pragma once
// The player's main window of the class "QueltWndClass": its creation, and
// a new client size handed on to the screen manager. Main thread only.

#include "Compat/Win32/Win32Window.h"

// Set while a size the user gave the window is passed to the screen
// manager, which then never moves the window itself.
extern bool gResizingFromWindow;

// WS_OVERLAPPEDWINDOW when the player settings allow resizing, else a
// caption, system menu and minimise box without a sizing frame.
DWORD GetWindowedWindowStyle();

// Creates the window into gMainWindow and hands it to the screen manager;
// ends the process on failure. Not used in batch mode.
void CreateMainWindow();

// Passes a new client size to the screen manager when it is the screen's
// window and the size changed (in full screen even when it did not).
void OnMainWindowResized(HWND window, int width, int height);
