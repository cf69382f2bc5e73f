/*
 * Finds the X11 window behind the shell's window and passes it on, with the mode unchanged, to the
 * switch that works on an Xlib connection.
 */
#include "Runtime/GfxDevice/D3D12/D3D12SwapChainMode.h"
#include "Runtime/Player/SwapChainWindow.h"

bool CreateOrResizeD3D12SwapChain(HWND__* window, int modeWidth, int modeHeight, int bufferWidth, int bufferHeight,
                                  int refreshRate, bool fullscreen, bool stereo, int syncInterval, int antiAliasing,
                                  int* colorBytes, int* frontBytes, int* depthBytes, int* samples)
{
    SwapChainX11Window x11;
    // When no window is found, the lookup itself fills in the four results, so the caller can
    // still read them.
    if (!FindSwapChainX11Window(window, "d3d12", &x11, colorBytes, frontBytes, depthBytes, samples))
        return false;
    return CreateOrResizeD3D12SwapChainOnX11(x11.display, x11.window, modeWidth, modeHeight, bufferWidth, bufferHeight,
                                             refreshRate, fullscreen, stereo, syncInterval, antiAliasing, colorBytes,
                                             frontBytes, depthBytes, samples);
}
