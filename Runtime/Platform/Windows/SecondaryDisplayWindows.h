#pragma once
// The OpenGL device's windows for displays beyond the first: one record per
// display, each with its window and context once the display is activated.
// The records live from the device's start (Resize) to its end
// (DestroyAll). Main thread, or the thread that owns the device.

#include "Compat/Win32/Win32Window.h"
#include "Runtime/GfxDevice/OpenGL/ContextGL.h"

class GfxDevice;

namespace SecondaryDisplayWindows
{
struct Record
{
    int displayIndex = 0;
    int width = 0;
    int height = 0;
    HWND window = nullptr;
    GraphicsContextHandle context;
};

// One cleared record per display of the table.
void Resize();
// False for a display that is not there, is the first device, has no
// monitor or has a window already, and when no context could be made (no
// window is left then).
bool Create(int displayIndex);
// False without a window; otherwise the make-current result, with the
// device's viewport over the whole window.
bool MakeCurrent(GfxDevice& device, int displayIndex);
// Swaps every window's buffers, then makes the active context current again.
void PresentAll();
void DestroyAll();
// Null past the records.
const Record* GetRecord(int displayIndex);

// What the OpenGL device calls.
GLDisplayWindowHooks Hooks();
} // namespace SecondaryDisplayWindows
