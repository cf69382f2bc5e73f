#include "Compat/Win32/Win32Display.h"
#include "Runtime/Core/Logging/LogAssert.h"
#include "Runtime/GfxDevice/D3D/D3D11/D3D11SwapChainMode.h"
#include "Runtime/GfxDevice/D3D/D3D11/D3D11SwapChainX11.h"
#include "Runtime/Shaders/ActiveColorSpaceValues.h"

bool CreateOrResizeD3D11SwapChain(GfxDevice&, HWND__* window, int windowWidth, int windowHeight, int width, int height,
                                  int refreshRate, bool fullscreen, bool stereo, int syncInterval, int antiAliasing,
                                  int* colorBytes, int* frontBytes, int* depthBytes, int* samples)
{
    // The window stand-in's X11 window, on the connection it was made on.
    void* display = GetWindowDisplay();
    const unsigned long x11 = window != nullptr ? GetWindowX11Handle(window) : 0;
    if (display == nullptr || x11 == 0)
    {
        for (int* bytes : {colorBytes, frontBytes, depthBytes})
            if (bytes != nullptr)
                *bytes = 4;
        if (samples != nullptr)
            *samples = 0;
        printf_console("d3d11: the window has no X11 window for the swap chain.\n");
        return false;
    }
    return SetupD3D11SwapChainForX11Mode(display, x11, windowWidth, windowHeight, width, height, refreshRate,
                                         fullscreen, stereo, IsActiveColorSpaceLinear(), syncInterval, antiAliasing,
                                         colorBytes, frontBytes, depthBytes, samples);
}

void ResizeD3D11SwapChainFromWindow(HWND__*, int width, int height)
{
    ResizeD3D11SwapChainToSize(width, height);
}
