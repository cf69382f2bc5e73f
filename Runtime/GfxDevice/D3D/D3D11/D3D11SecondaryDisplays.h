#pragma once
// What the Direct3D 11 device asks of the display table's owner (the
// Windows shell) for displays beyond the main one, in plain types: the
// entry of a display, a window of its own at the display's place and size
// (recorded in the table, with the X11 window the swap chain presents on),
// showing it, and destroying it again. The device makes the swap chain and
// surfaces itself (GfxDeviceD3D11::ActivateDisplay). Unset hooks: no
// display but the main one. Main thread, or the thread that owns the device.

struct D3D11DisplayDesc
{
    int x = 0, y = 0;
    int width = 0, height = 0; // the size the display renders at
    bool firstDevice = false;  // the main display
    bool connected = false;    // a monitor was found for it
    bool hasWindow = false;
};

struct D3D11DisplayWindow
{
    void* window = nullptr;     // the shell's window handle
    void* x11Display = nullptr; // the Xlib connection it was made on
    unsigned long x11Window = 0;
};

struct D3D11SecondaryDisplayHooks
{
    // The number of entries of the display table.
    int (*displayCount)() = nullptr;
    // False when the table has no such entry.
    bool (*describe)(int displayIndex, D3D11DisplayDesc* desc) = nullptr;
    // A borderless window at the display's place and size; false when none
    // could be made.
    bool (*createWindow)(int displayIndex, const D3D11DisplayDesc& desc, D3D11DisplayWindow* window) = nullptr;
    void (*showWindow)(void* window) = nullptr;
    // The window goes and the table forgets it.
    void (*destroyWindow)(int displayIndex, void* window) = nullptr;
};

void SetD3D11SecondaryDisplayHooks(const D3D11SecondaryDisplayHooks& hooks);
const D3D11SecondaryDisplayHooks& GetD3D11SecondaryDisplayHooks();
