#include "Compat/Win32/Win32Display.h"
#include "Runtime/Core/Logging/LogAssert.h"
#include "Runtime/GfxDevice/D3D12/D3D12SwapChainMode.h"

bool CreateOrResizeD3D12SwapChain(HWND__* window, int modeWidth, int modeHeight, int bufferWidth, int bufferHeight,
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
        printf_console("d3d12: the window has no X11 window for the swap chain.\n");
        return false;
    }
    return CreateOrResizeD3D12SwapChainOnX11(display, x11, modeWidth, modeHeight, bufferWidth, bufferHeight,
                                             refreshRate, fullscreen, stereo, syncInterval, antiAliasing, colorBytes,
                                             frontBytes, depthBytes, samples);
}
