#pragma once
// The screen manager's way to the Direct3D 11 swap chain (D3D11SwapChain.h),
// in plain types so that the Windows shell can install them in its switch
// table. Main thread, which owns the device.

class GfxDevice;
struct HWND__;

// The switch table's Direct3D 11 entry: over the window's X11 window, the
// swap chain set up for the mode (the anti-aliasing lowered to what the
// device has for the back buffer's format). Writes 4, 4 and 4 bytes and the
// sample count it got. False, with a message, without a window or when the
// set-up fails.
bool CreateOrResizeD3D11SwapChain(GfxDevice& device, HWND__* window, int windowWidth, int windowHeight, int width,
                                  int height, int refreshRate, bool fullscreen, bool stereo, int syncInterval,
                                  int antiAliasing, int* colorBytes, int* frontBytes, int* depthBytes, int* samples);
// The window's client area changed: the buffers at the new size.
void ResizeD3D11SwapChainFromWindow(HWND__* window, int width, int height);
