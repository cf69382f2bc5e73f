/*
 * Turns the system's caret blink time into a rate in blinks per second.
 */
#include "Runtime/IMGUI/GUISettings.h"

#include "Compat/Win32/Win32Input.h"

#include <limits>

float GetGUICursorFlashSpeed()
{
    const UINT blink = GetCaretBlinkTime();
    return blink == 0 ? std::numeric_limits<float>::infinity() : 1000.0f / float(blink);
}
