/*
 * Turns HID reports into axis values and button events in two stages. Configure maps a device's
 * data indices to dense button and axis numbers, passing each value control through
 * ClassifyHidValueControl. ParseData then looks up each item of a report in that map and compares
 * the outcome with the previous report to decide which button events and hat axes to write to the
 * caller's JoystickState. ClearState forgets that remembered picture silently, while ReleaseAll
 * first queues releases from it.
 */
#include "Runtime/Platform/Windows/Input/HidJoystickControls.h"

#include <algorithm>

namespace
{
constexpr float kDiagonal = 0.70710677f;

// The raw bits of a signed control, read as the signed number they are.
int64_t ControlValue(uint32_t raw, int32_t minimum, uint16_t bitSize)
{
    // A minimum of 0 or more means the bits are unsigned. A size of 0 or above 32 would be no
    // valid shift count below, and a 32-bit control already fills an int32_t.
    if (minimum >= 0 || bitSize == 0 || bitSize >= 32)
        return minimum >= 0 ? int64_t(raw) : int64_t(int32_t(raw));
    // Sign extension: flipping the sign bit and then subtracting its weight puts the upper half
    // below zero. With 8 bits, raw 0x81 becomes 0x81 ^ 0x80 = 1, and 1 - 128 = -127.
    const uint32_t sign = 1u << (bitSize - 1);
    const uint32_t bits = raw & ((sign << 1) - 1);
    return int64_t(int32_t(bits ^ sign)) - int64_t(sign);
}
} // namespace

void ClassifyHidValueControl(uint16_t page, uint16_t usage, uint16_t dataIndex, int32_t logicalMin, int32_t logicalMax,
                             uint16_t bitSize, std::vector<JoystickValueControl>& list)
{
    // Slider and hat numbers come from what the list already holds, so one device's controls must
    // all go through the same list.
    auto count = [&list](int16_t kind)
    {
        return int(
            std::count_if(list.begin(), list.end(), [kind](const JoystickValueControl& c) { return c.kind == kind; }));
    };
    // Axes and sliders scale over their whole logical range.
    if (page == 0x01 && usage >= 0x30 && usage <= 0x35)
        list.push_back({0, uint16_t(usage - 0x30), dataIndex, logicalMin, logicalMax, bitSize});
    else if ((page == 0x01 && usage >= 0x36 && usage <= 0x38) || (page == 0x02 && usage == 0xBB))
    {
        const int sliders = count(1);
        if (sliders < 2)
            list.push_back({1, uint16_t(sliders), dataIndex, logicalMin, logicalMax, bitSize});
    }
    else if (page == 0x01 && usage == 0x39)
    {
        const int hats = count(2);
        // HatDirection has exactly eight directions, so 0..7 and 1..8 pass but 0..8 does not. The
        // 64-bit arithmetic keeps extreme limits from overflowing.
        if (hats < 4 && int64_t(logicalMax) - int64_t(logicalMin) + 1 == 8)
            list.push_back({2, uint16_t(hats), dataIndex, logicalMin, logicalMax, bitSize});
    }
    else if (page == 0x02 && usage == 0xBA)
        list.push_back({0, 2, dataIndex, logicalMin, logicalMax, bitSize});
}

void HatDirection(int value, float& x, float& y)
{
    // The steps run clockwise from up, with y positive upwards: 0 is (0, 1), 2 is (1, 0), 4 is (0,
    // -1). kDiagonal keeps the slanted directions at length 1.
    static const float kX[8] = {0, kDiagonal, 1, kDiagonal, 0, -kDiagonal, -1, -kDiagonal};
    static const float kY[8] = {1, kDiagonal, 0, -kDiagonal, -1, -kDiagonal, 0, kDiagonal};
    if (value < 0 || value > 7)
    {
        x = y = 0.0f;
        return;
    }
    x = kX[value];
    y = kY[value];
}

void HidJoystickControls::Configure(uint16_t topUsagePage, const std::vector<HIDP_BUTTON_CAPS>& buttons,
                                    const std::vector<HIDP_VALUE_CAPS>& values)
{
    m_Handlers.clear();
    m_Hats.clear();
    m_PreviousHats.clear();
    int button = 0;
    for (const HIDP_BUTTON_CAPS& caps : buttons)
    {
        if (caps.IsRange)
        {
            // The counter is wider than the 16-bit data index, so a maximum of 65535 still ends
            // the loop.
            for (uint32_t index = caps.Range.DataIndexMin; index <= caps.Range.DataIndexMax; ++index)
                m_Handlers[uint16_t(index)] = {kButton, button++, 0, 0, 1};
        }
        else
            m_Handlers[caps.NotRange.DataIndex] = {kButton, button++, 0, 0, 1};
    }
    m_ButtonCount = button;
    // Both vectors need the same length, because ParseData compares them element by element.
    const size_t bits = size_t(std::max(JoystickState::kButtonKeyCount, button));
    m_Buttons.assign(bits, false);
    m_PreviousButtons.assign(bits, false);

    std::vector<JoystickValueControl> controls;
    for (const HIDP_VALUE_CAPS& caps : values)
    {
        if (!caps.IsRange)
        {
            ClassifyHidValueControl(topUsagePage, caps.NotRange.Usage, caps.NotRange.DataIndex, caps.LogicalMin,
                                    caps.LogicalMax, caps.BitSize, controls);
            continue;
        }
        // Usage and data index advance together; once UsageMax is reached, further data indices
        // repeat that usage.
        uint32_t usage = caps.Range.UsageMin;
        for (uint32_t index = caps.Range.DataIndexMin; index <= caps.Range.DataIndexMax; ++index)
        {
            ClassifyHidValueControl(topUsagePage, uint16_t(usage), uint16_t(index), caps.LogicalMin, caps.LogicalMax,
                                    caps.BitSize, controls);
            if (usage < caps.Range.UsageMax)
                ++usage;
        }
    }
    // Axes come first in usage order, then sliders, then hats, whatever order the device lists
    // them in. The sort is stable, so controls with equal kind and index, such as Z and a rudder,
    // keep their listed order.
    std::stable_sort(controls.begin(), controls.end(),
                     [](const JoystickValueControl& a, const JoystickValueControl& b)
                     { return a.kind != b.kind ? a.kind < b.kind : a.index < b.index; });
    int axis = 0;
    for (const JoystickValueControl& control : controls)
    {
        const Handler handler = control.kind == 2 ? kHat : kAxis;
        m_Handlers[control.dataIndex] = {handler, axis, control.minimum, control.maximum, control.bitSize};
        if (handler == kHat)
        {
            // A hat is keyed by the first of its two axis numbers, x then y. The value -1 stands
            // for no direction.
            m_Hats[uint16_t(axis)] = -1;
            m_PreviousHats[uint16_t(axis)] = -1;
            axis += 2;
        }
        else
            axis += 1;
    }
    m_AxisCount = axis;
}

void HidJoystickControls::ParseData(const HIDP_DATA* items, size_t count, JoystickState& state)
{
    m_PreviousButtons = m_Buttons;
    std::fill(m_Buttons.begin(), m_Buttons.end(), false);
    for (auto& [axis, value] : m_Hats)
    {
        // Hats start each report centred, so one that the report leaves out is released, just like
        // a button.
        m_PreviousHats[axis] = value;
        value = -1;
    }
    for (size_t i = 0; i < count; ++i)
    {
        const auto found = m_Handlers.find(items[i].DataIndex);
        if (found == m_Handlers.end())
            continue;
        const HandlerRecord& record = found->second;
        switch (record.handler)
        {
        case kButton:
            if (size_t(record.index) < m_Buttons.size())
                m_Buttons[size_t(record.index)] = items[i].On;
            break;
        case kAxis:
        {
            const int64_t range = int64_t(record.maximum) - int64_t(record.minimum);
            // No range, no meaning: the axis keeps its value.
            if (range <= 0 || record.index >= JoystickState::kAxisCount)
                break;
            const int64_t value = ControlValue(items[i].RawValue, record.minimum, record.bitSize);
            // Maps minimum..maximum onto -1..1 with a single division. For 0..255, a value of 64
            // gives (2 * 64 - 255) / 255, about -0.498.
            const int64_t numerator = 2 * (value - record.minimum) - range;
            state.axes[record.index] = float(numerator) / float(range);
            break;
        }
        case kHat:
            m_Hats[uint16_t(record.index)] = int32_t(int64_t(items[i].RawValue) - record.minimum);
            break;
        }
    }
    // This follows the item loop so that the XInput triggers replace whatever the items put in
    // axes 8 and 9. A failed read sets both to 0.
    if (state.xinput == 1)
    {
        XINPUT_STATE pad;
        const bool read = XInputGetStateSafe(state.xinputUserIndex, &pad) == ERROR_SUCCESS;
        state.axes[8] = read ? float(pad.Gamepad.bLeftTrigger) / 255.0f : 0.0f;
        state.axes[9] = read ? float(pad.Gamepad.bRightTrigger) / 255.0f : 0.0f;
    }
    // Only differences are queued, so a button held over many reports gives one press event.
    for (size_t button = 0; button < m_Buttons.size(); ++button)
        if (m_Buttons[button] != m_PreviousButtons[button])
            state.QueueButtonEvent(int(button), m_Buttons[button]);
    for (const auto& [axis, value] : m_Hats)
    {
        // An unchanged hat leaves its axes alone; they are rewritten only when the direction
        // changes.
        if (value == m_PreviousHats[axis])
            continue;
        float x, y;
        HatDirection(value, x, y);
        if (axis < JoystickState::kAxisCount)
            state.axes[axis] = x;
        if (axis + 1 < JoystickState::kAxisCount)
            state.axes[axis + 1] = y;
    }
}

void HidJoystickControls::ReleaseAll(JoystickState& state)
{
    // The releases must be queued before ClearState, which wipes the record of what is held.
    for (size_t button = 0; button < m_Buttons.size(); ++button)
        if (m_Buttons[button])
            state.QueueButtonEvent(int(button), false);
    ClearState();
    std::fill(std::begin(state.axes), std::end(state.axes), 0.0f);
}

// Queues no events and keeps the map built by Configure. A button still down in the next report
// then differs from the cleared picture and is queued as a new press.
void HidJoystickControls::ClearState()
{
    std::fill(m_Buttons.begin(), m_Buttons.end(), false);
    std::fill(m_PreviousButtons.begin(), m_PreviousButtons.end(), false);
    for (auto& entry : m_Hats)
        entry.second = -1;
    for (auto& entry : m_PreviousHats)
        entry.second = -1;
}
