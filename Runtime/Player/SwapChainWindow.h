#pragma once
// The X11 window a Direct3D swap chain is made on, shared by the back-ends
// that present through the window stand-in.

struct HWND__;

struct SwapChainX11Window
{
    void* display = nullptr; // the Xlib connection the window was made on
    unsigned long window = 0;
};

// The window's X11 window. Without one (no window, no open display) the
// surfaces keep their placeholder sizes (4 bytes a pixel, no samples), the
// back-end's message is printed and the answer is false. Any size pointer
// may be null.
bool FindSwapChainX11Window(HWND__* window, const char* backEnd, SwapChainX11Window* out, int* colorBytes,
                            int* frontBytes, int* depthBytes, int* samples);
