#pragma once
// JoystickState: what one joystick reports between two frames (28 axis
// values and the button changes in order), handed to the input manager by
// the back-end's update. The XInput helpers read the analogue triggers of
// controllers whose device path marks them as XInput devices. Main thread
// only.

#include "Compat/XInput/XInput.h"

#include <cstdint>
#include <memory>
#include <vector>

struct JoystickState
{
    static constexpr int kAxisCount = 28;
    static constexpr int kButtonKeyCount = 20;

    explicit JoystickState(int number);

    void QueueButtonEvent(int button, bool down) { queuedButtons.push_back({button, down}); }

    struct ButtonEvent
    {
        int32_t button;
        bool down;
    };
    int32_t number;
    // 1 when the triggers come from XInput, with its user index (0-3).
    uint32_t xinput = 0;
    uint32_t xinputUserIndex = 0;
    // The codes of "joystick <number + 1> button <n>"; -1 when the name does
    // not format, 0 when the key table lacks it (joysticks 11 and above).
    int32_t buttonKeys[kButtonKeyCount];
    std::vector<ButtonEvent> queuedButtons;
    float axes[kAxisCount] = {};
};

typedef std::shared_ptr<JoystickState> JoystickStateRef;

// The code of the name formatted with the arguments into 40 bytes; -1 when
// it does not fit.
int FormatJoystickKeyCode(const char* format, int first, int second = 0);

bool LoadXInput();
void UnloadXInput();
bool IsXInputLoaded();
// XInputGetState when loaded, else ERROR_DEVICE_NOT_CONNECTED.
DWORD XInputGetStateSafe(DWORD userIndex, XINPUT_STATE* state);
// The path contains "IG_" or "ig_".
bool IsXInputDevicePath(const char16_t* path);
// The first user index 0-3 outside the mask whose state reads; false when
// none does or XInput is not loaded.
bool FindFreeXInputUserIndex(uint32_t usedMask, uint32_t& userIndex);
