/*
 * Bridges the window side, which knows a window handle, to the Direct3D 11 swap chain code, which
 * takes an X11 display and window. Creation looks the X11 pair up first and then runs the set-up
 * on it; resizing passes on just the new size.
 */
#include "Runtime/GfxDevice/D3D/D3D11/D3D11SwapChainMode.h"
#include "Runtime/GfxDevice/D3D/D3D11/D3D11SwapChainX11.h"
#include "Runtime/Player/SwapChainWindow.h"
#include "Runtime/Shaders/ActiveColorSpaceValues.h"

bool CreateOrResizeD3D11SwapChain(GfxDevice&, HWND__* window, int windowWidth, int windowHeight, int width, int height,
                                  int refreshRate, bool fullscreen, bool stereo, int syncInterval, int antiAliasing,
                                  int* colorBytes, int* frontBytes, int* depthBytes, int* samples)
{
    SwapChainX11Window x11;
    // Without an X11 window there is nothing to present to, so creation stops before any set-up.
    if (!FindSwapChainX11Window(window, "d3d11", &x11, colorBytes, frontBytes, depthBytes, samples))
        return false;
    return SetupD3D11SwapChainForX11Mode(x11.display, x11.window, windowWidth, windowHeight, width, height, refreshRate,
                                         fullscreen, stereo, IsActiveColorSpaceLinear(), syncInterval, antiAliasing,
                                         colorBytes, frontBytes, depthBytes, samples);
}

void ResizeD3D11SwapChainFromWindow(HWND__*, int width, int height)
{
    // The handle plays no part here.
    ResizeD3D11SwapChainToSize(width, height);
}
