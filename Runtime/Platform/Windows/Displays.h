#pragma once
// The display table: up to eight displays attached to the desktop, built
// once at engine start from the display devices and their monitors, sorted
// by position (unless "-multidisplay" keeps the devices' order), with the
// primary display marked. The screen manager picks the full-screen monitor
// from it and finds the monitor under the window; scripts activate, move
// and query displays through it. Main thread.

#include "Compat/Win32/Win32Window.h"

#include <cstdint>

constexpr int kMaxDisplays = 8;

struct DisplayInfo
{
    HWND window;
    int32_t index;
    int32_t deviceIndex;
    int32_t nativeWidth;
    int32_t nativeHeight;
    int32_t currentWidth;
    int32_t currentHeight;
    int32_t x;
    int32_t y;
    int32_t windowX;
    int32_t windowY;
    int32_t refreshRate;
    char deviceName[32];
    bool connected;
    bool active;
    bool firstDevice;
};

// Builds the table; true. Once per process (tests reset it first).
bool InitializeDisplays();
void EnumerateDisplays();
int GetDisplayCount();
// Null when i is not an entry.
const DisplayInfo* GetDisplayInfo(int i);
int GetPrimaryDisplayIndex();
bool IsDisplayActive(int i);
void GetDisplaySystemSize(int i, int* width, int* height);
// Engine mouse convention: origin at display 0's bottom-left, y up.
int GetDisplayAtPosition(int x, int y, int* rx, int* ry);
bool ActivateDisplay(int i, int width, int height, int refreshRate);
void SetDisplayParams(int i, int width, int height, int x, int y);
void ReleaseTaskbarList();
// Hands the scripts the display indexes 0 .. count - 1 (the managed
// Display.RecreateDisplayList). Nothing without a running engine assembly.
void NotifyScriptsOfDisplays();
extern int gActivatedDisplayCount;

// Tests: an empty table, as before start-up.
void ResetDisplaysForTests();
