#pragma once
// The XInput library as the input back-end loads and calls it.
// XInputGetState answers from a table of four user indices that tests fill
// (all disconnected by default), else from the machine's XInput pads read
// through evdev (Win32GameControllers.h); the library "loads" by name
// unless a test removed it. Main thread only.

#include "Compat/Win32/Win32Types.h"

constexpr DWORD ERROR_DEVICE_NOT_CONNECTED = 1167;
constexpr DWORD XUSER_MAX_COUNT = 4;

struct XINPUT_GAMEPAD
{
    WORD wButtons;
    BYTE bLeftTrigger;
    BYTE bRightTrigger;
    int16_t sThumbLX;
    int16_t sThumbLY;
    int16_t sThumbRX;
    int16_t sThumbRY;
};

struct XINPUT_STATE
{
    DWORD dwPacketNumber;
    XINPUT_GAMEPAD Gamepad;
};

typedef DWORD (*XInputGetStateFunction)(DWORD userIndex, XINPUT_STATE* state);

// The library by its file name ("xinput1_3.dll" or "xinput9_1_0.dll"), or
// null with ERROR_MOD_NOT_FOUND; each has the entry point "XInputGetState".
HMODULE LoadXInputLibrary(LPCSTR name);
FARPROC GetXInputProcAddress(HMODULE library, LPCSTR name);
void FreeXInputLibrary(HMODULE library);

// ERROR_SUCCESS with the state for a connected user index, else
// ERROR_DEVICE_NOT_CONNECTED (an index past 3 included).
DWORD XInputGetState(DWORD userIndex, XINPUT_STATE* state);

// ---- The test table ----
void SetXInputControllerForTests(DWORD userIndex, bool connected, const XINPUT_GAMEPAD& pad = {});
// Which library names are installed: both by default.
void SetXInputLibrariesForTests(bool version13, bool version910);
void ResetXInputForTests();
