#pragma once
// The screen manager's way to the Direct3D 12 swap chain: its mode switch
// (made on the first switch) and its resize from the window, in plain types
// so that the Windows shell can install them in its switch table. Main
// thread, which owns the device.

struct HWND__;

// The switch table's Direct3D 12 entry: over the window's X11 window,
// creates the current device's swap chain at the buffer size when it has
// none, then sets its mode: the sync interval, the sample count (the
// anti-aliasing lowered to one the back buffer's format has), full screen,
// and the buffers and surfaces at the buffer size. Writes 4, 4 and 4 bytes
// and the sample count it got. False, with a message, without a device, a
// window or a swap chain, or when a step of the mode fails; a swap chain
// that could not be made is not kept. The mode size and rate are the
// window's, which the screen code has sized already.
bool CreateOrResizeD3D12SwapChain(HWND__* window, int modeWidth, int modeHeight, int bufferWidth, int bufferHeight,
                                  int refreshRate, bool fullscreen, bool stereo, int syncInterval, int antiAliasing,
                                  int* colorBytes, int* frontBytes, int* depthBytes, int* samples);
// The same over an X11 window of an Xlib connection (a Display*).
bool CreateOrResizeD3D12SwapChainOnX11(void* display, unsigned long window, int modeWidth, int modeHeight,
                                       int bufferWidth, int bufferHeight, int refreshRate, bool fullscreen, bool stereo,
                                       int syncInterval, int antiAliasing, int* colorBytes, int* frontBytes,
                                       int* depthBytes, int* samples);
// The window's client area changed: the buffers and surfaces at the new
// size with the sample count they have; at the current size only the sRGB
// flags follow the colour space. Nothing before the swap chain exists.
void ResizeD3D12SwapChain(int width, int height);
