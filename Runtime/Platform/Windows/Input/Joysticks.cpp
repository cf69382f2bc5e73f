/*
 * Turns joystick button names into key codes and loads the XInput library at run time, so
 * controllers are polled through one function pointer. LoadXInput sets the library handle and that
 * pointer, UnloadXInput clears both, and the query helpers test the pointer first, so calling them
 * while nothing is loaded gives a plain negative answer.
 */
#include "Runtime/Platform/Windows/Input/Joysticks.h"

#include "Runtime/Core/Logging/LogAssert.h"
#include "Runtime/Platform/Windows/Input/KeyCodes.h"

#include <cstdio>

namespace
{
HMODULE gXInputLibrary = nullptr;
XInputGetStateFunction gXInputGetState = nullptr;
} // namespace

int FormatJoystickKeyCode(const char* format, int first, int second)
{
    char name[40];
    const int length = std::snprintf(name, sizeof(name), format, first, second);
    // snprintf returns the length without the terminator, so a name of 39 characters fits and one
    // of 40 is refused.
    if (length < 0 || length >= int(sizeof(name)))
        return -1;
    return StringToKeyCode(name);
}

JoystickState::JoystickState(int joystickNumber) : number(joystickNumber)
{
    // Names count joysticks from 1, numbers from 0: number 2 with button 7 looks up "joystick 3
    // button 7", code 397.
    for (int button = 0; button < kButtonKeyCount; ++button)
        buttonKeys[button] = FormatJoystickKeyCode("joystick %d button %d", joystickNumber + 1, button);
    queuedButtons.reserve(256);
}

bool LoadXInput()
{
    if (gXInputGetState != nullptr)
        return true;
    gXInputLibrary = LoadXInputLibrary("xinput1_3.dll");
    if (gXInputLibrary == nullptr)
    {
        printf_console("XInput1_3.dll not found. Trying XInput9_1_0.dll instead...\n");
        gXInputLibrary = LoadXInputLibrary("xinput9_1_0.dll");
        if (gXInputLibrary == nullptr)
        {
            printf_console("XInput9_1_0.dll not found either. XInput-based controllers will not have full "
                           "functionality.\n");
            return false;
        }
    }
    gXInputGetState = reinterpret_cast<XInputGetStateFunction>(GetXInputProcAddress(gXInputLibrary, "XInputGetState"));
    if (gXInputGetState == nullptr)
    {
        printf_console("XInputGetState not found in the XInput DLL.\n");
        // Dropping the handle here lets a later LoadXInput start afresh without leaking this one.
        FreeXInputLibrary(gXInputLibrary);
        gXInputLibrary = nullptr;
        return false;
    }
    return true;
}

void UnloadXInput()
{
    gXInputGetState = nullptr;
    if (gXInputLibrary != nullptr)
        FreeXInputLibrary(gXInputLibrary);
    gXInputLibrary = nullptr;
}

bool IsXInputLoaded()
{
    return gXInputGetState != nullptr;
}

DWORD XInputGetStateSafe(DWORD userIndex, XINPUT_STATE* state)
{
    return gXInputGetState != nullptr ? gXInputGetState(userIndex, state) : ERROR_DEVICE_NOT_CONNECTED;
}

bool IsXInputDevicePath(const char16_t* path)
{
    if (path == nullptr)
        return false;
    // The tests run left to right and stop at the terminator, so short paths are not overread.
    // Mixed case such as "Ig_" does not match.
    for (const char16_t* at = path; at[0] != 0 && at[1] != 0 && at[2] != 0; ++at)
        if ((at[0] == u'I' && at[1] == u'G' && at[2] == u'_') || (at[0] == u'i' && at[1] == u'g' && at[2] == u'_'))
            return true;
    return false;
}

bool FindFreeXInputUserIndex(uint32_t usedMask, uint32_t& userIndex)
{
    if (gXInputGetState == nullptr)
        return false;
    for (uint32_t index = 0; index < XUSER_MAX_COUNT; ++index)
    {
        // Mask 0b0010 skips index 1.
        if (usedMask & (1u << index))
            continue;
        XINPUT_STATE state;
        if (gXInputGetState(index, &state) == ERROR_SUCCESS)
        {
            userIndex = index;
            return true;
        }
    }
    return false;
}
