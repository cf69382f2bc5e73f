#pragma once
// How the X11 stand-in turns X key events into the key messages Windows
// sends: virtual keys from keysyms, the key message's LPARAM bits, and the
// UTF-16 units of WM_CHAR. Pure functions, no connection needed.

#include "Compat/Win32/Win32Types.h"

#include <cstdint>

struct KeysymVirtualKey
{
    int virtualKey; // 0: no virtual key
    bool extended;  // bit 24 of the message
    // The left or right variant GetAsyncKeyState reports as well (0: none).
    int sideKey;
};

// From the keysym of the unshifted level (the key's place, not its text).
KeysymVirtualKey KeysymToVirtualKey(unsigned long keysym);
// The character a keysym types (0: none); control with a letter types its
// control code, as TranslateMessage makes it.
uint32_t KeysymToCodePoint(unsigned long keysym, bool control);
// Repeat count 1, the scan code, bit 24 extended, bit 29 Alt held, bit 30
// the key was already down, bit 31 a release.
LPARAM MakeKeyMessageLParam(unsigned scanCode, bool extended, bool altHeld, bool wasDown, bool up);
// One or two UTF-16 units; the count.
int CodePointToUtf16(uint32_t codePoint, char16_t out[2]);
