/*
 * Answers pad queries from a static table first, and from the game controller reader when the
 * table's slot is not connected. A caller gets a handle by library name, asks it for the entry
 * point and then polls that. The handles are only addresses compared for identity, so nothing is
 * opened and nothing needs freeing. The setters at the end change the same table, so later loads
 * and queries see the change at once.
 */
#include "Compat/XInput/XInput.h"

#include "Compat/Win32/Win32Error.h"
#include "Compat/Win32/Win32GameControllers.h"

#include <cstring>
#include <strings.h>

namespace
{
struct Controller
{
    bool connected = false;
    DWORD packet = 0;
    XINPUT_GAMEPAD pad = {};
};

struct Table
{
    Controller controllers[XUSER_MAX_COUNT];
    bool version13 = true;
    bool version910 = true;
};

Table& GetTable()
{
    static Table table;
    return table;
}

// Distinct non-null handles for the two names.
char gLibrary13;
char gLibrary910;
} // namespace

HMODULE LoadXInputLibrary(LPCSTR name)
{
    const Table& table = GetTable();
    // Letter case does not matter in the name; a version switched off falls through to the error.
    if (name != nullptr && strcasecmp(name, "xinput1_3.dll") == 0 && table.version13)
        return &gLibrary13;
    if (name != nullptr && strcasecmp(name, "xinput9_1_0.dll") == 0 && table.version910)
        return &gLibrary910;
    SetLastError(ERROR_MOD_NOT_FOUND);
    return nullptr;
}

FARPROC GetXInputProcAddress(HMODULE library, LPCSTR name)
{
    // Both handles give the same function. The version flags are not read here, so a handle taken
    // earlier still resolves after its library is switched off.
    if ((library == &gLibrary13 || library == &gLibrary910) && name != nullptr &&
        std::strcmp(name, "XInputGetState") == 0)
        return reinterpret_cast<FARPROC>(&XInputGetState);
    SetLastError(ERROR_PROC_NOT_FOUND);
    return nullptr;
}

void FreeXInputLibrary(HMODULE) {}

DWORD XInputGetState(DWORD userIndex, XINPUT_STATE* state)
{
    // The index is judged first: index 4 with a null state gives ERROR_DEVICE_NOT_CONNECTED, index
    // 0 with a null state ERROR_INVALID_PARAMETER.
    if (userIndex >= XUSER_MAX_COUNT || state == nullptr)
        return userIndex >= XUSER_MAX_COUNT ? ERROR_DEVICE_NOT_CONNECTED : DWORD(ERROR_INVALID_PARAMETER);
    const Controller& controller = GetTable().controllers[userIndex];
    if (controller.connected)
    {
        state->dwPacketNumber = controller.packet;
        state->Gamepad = controller.pad;
        return ERROR_SUCCESS;
    }
    // The machine's own XInput pads (Microsoft's, read through evdev).
    EvdevPadState pad;
    uint32_t packet = 0;
    // On this failure the caller's state is left unwritten.
    if (!GetGameControllerPadState(userIndex, pad, packet))
        return ERROR_DEVICE_NOT_CONNECTED;
    state->dwPacketNumber = packet;
    state->Gamepad.wButtons = pad.buttons;
    state->Gamepad.bLeftTrigger = pad.leftTrigger;
    state->Gamepad.bRightTrigger = pad.rightTrigger;
    state->Gamepad.sThumbLX = pad.thumbLX;
    state->Gamepad.sThumbLY = pad.thumbLY;
    state->Gamepad.sThumbRX = pad.thumbRX;
    state->Gamepad.sThumbRY = pad.thumbRY;
    return ERROR_SUCCESS;
}

void SetXInputControllerForTests(DWORD userIndex, bool connected, const XINPUT_GAMEPAD& pad)
{
    if (userIndex >= XUSER_MAX_COUNT)
        return;
    Controller& controller = GetTable().controllers[userIndex];
    controller.connected = connected;
    controller.pad = pad;
    // Counts up even when the pad is unchanged or disconnected, so a poller that compares packet
    // numbers sees each set as news.
    ++controller.packet;
}

void SetXInputLibrariesForTests(bool version13, bool version910)
{
    GetTable().version13 = version13;
    GetTable().version910 = version910;
}

void ResetXInputForTests()
{
    GetTable() = Table();
}
