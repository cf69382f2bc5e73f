/*
 * Looks up the display and X11 window for a swap chain and reports failure when either is missing.
 */
#include "Runtime/Player/SwapChainWindow.h"

#include "Compat/Win32/Win32Display.h"
#include "Runtime/Core/Logging/LogAssert.h"

bool FindSwapChainX11Window(HWND__* window, const char* backEnd, SwapChainX11Window* out, int* colorBytes,
                            int* frontBytes, int* depthBytes, int* samples)
{
    // Both fields are written before the test, so a failed call also replaces what the caller had
    // there.
    out->display = GetWindowDisplay();
    out->window = window != nullptr ? GetWindowX11Handle(window) : 0;
    if (out->display != nullptr && out->window != 0)
        return true;
    for (int* bytes : {colorBytes, frontBytes, depthBytes})
        if (bytes != nullptr)
            *bytes = 4;
    if (samples != nullptr)
        *samples = 0;
    printf_console("%s: the window has no X11 window for the swap chain.\n", backEnd);
    return false;
}
