#pragma once
// Key codes: every keyboard key, mouse button and joystick button has one
// code from 0 to kKeyCodeCount - 1, and most codes have a fixed lower-case
// name. Virtual axes store their keys by name, scripts ask for keys by name,
// and the input back-end finds joystick buttons by name. The name table is
// constant data; the name-to-code map is built by the input manager's class
// start-up and freed by its clean-up. Main thread.

#include "Runtime/Core/Utilities/QueltStr.h"

#include <cstdint>

constexpr int kKeyCodeCount = 570;
// Mouse button n is kMouseButtonKeyCode + n (buttons 0..6).
constexpr int kMouseButtonKeyCode = 323;
// "joystick button N" (any joystick): kAnyJoystickButtonKeyCode + N.
constexpr int kAnyJoystickButtonKeyCode = 330;
// "joystick K button N": kAnyJoystickButtonKeyCode + 20 K + N, K 1..11.
constexpr int kJoystickButtonsPerJoystick = 20;
constexpr int kFirstOwnJoystickButtonKeyCode = 350;

// The name of a code; the empty string for codes without a name, negative
// codes and codes of kKeyCodeCount and above.
const char* KeyCodeToString(int code);

// The code of exactly that name (case-sensitive); 0 for the empty name and
// for names no code carries.
int StringToKeyCode(const char* name);
inline int StringToKeyCode(const QueltStr& name)
{
    return StringToKeyCode(name.c_str());
}

// Fills the name-to-code map once; later calls return at once until the map
// is freed.
void BuildKeyNameMap();
// Frees the map; no map is left behind.
void FreeKeyNameMap();
bool IsKeyNameMapBuilt();
