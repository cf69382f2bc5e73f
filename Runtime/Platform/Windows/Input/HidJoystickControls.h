#pragma once
// How a HID joystick's controls become a JoystickState: the value controls
// classified into axes, sliders and hats and numbered densely, buttons
// numbered in capability order, and each report's data items turned into
// axis values, hat directions and button changes. Main thread only.

#include "Compat/Win32/Win32Hid.h"
#include "Runtime/Platform/Windows/Input/Joysticks.h"

#include <map>
#include <vector>

struct JoystickValueControl
{
    int16_t kind; // 0 axis, 1 slider, 2 hat
    uint16_t index;
    uint16_t dataIndex;
    int32_t minimum;
    int32_t maximum;
    uint16_t bitSize;
};

// Appends the control when the usage is one the player reads; `page` is the
// usage page of the device's top-level collection.
void ClassifyHidValueControl(uint16_t page, uint16_t usage, uint16_t dataIndex, int32_t logicalMin, int32_t logicalMax,
                             uint16_t bitSize, std::vector<JoystickValueControl>& list);

// The hat direction of a hat value 0-7; (0, 0) for any other value.
void HatDirection(int value, float& x, float& y);

class HidJoystickControls
{
public:
    // Builds the data-index map from the device's capabilities.
    void Configure(uint16_t topUsagePage, const std::vector<HIDP_BUTTON_CAPS>& buttons,
                   const std::vector<HIDP_VALUE_CAPS>& values);
    int GetButtonCount() const { return m_ButtonCount; }
    int GetAxisCount() const { return m_AxisCount; }
    // One report's items: buttons not listed as on are released, axes keep
    // their value until an item carries them. Items of unknown data indices
    // are ignored.
    void ParseData(const HIDP_DATA* items, size_t count, JoystickState& state);
    // The device went away: every held button is let go and the axes return
    // to rest, so nothing stays pressed until the joystick returns.
    void ReleaseAll(JoystickState& state);
    void ClearState();

private:
    enum Handler
    {
        kButton,
        kAxis,
        kHat,
    };
    struct HandlerRecord
    {
        Handler handler;
        int32_t index;
        int32_t minimum;
        int32_t maximum;
        uint16_t bitSize;
    };
    std::map<uint16_t, HandlerRecord> m_Handlers;
    std::vector<bool> m_Buttons, m_PreviousButtons;
    std::map<uint16_t, int32_t> m_Hats, m_PreviousHats;
    int m_ButtonCount = 0;
    int m_AxisCount = 0;
};
