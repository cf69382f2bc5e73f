#pragma once
// Capability records of a HID device written by hand, for tests.

#include "Compat/Win32/Win32Hid.h"

#include <cstdint>

// A value control on the generic desktop page.
inline HIDP_VALUE_CAPS HidValueCaps(uint16_t usage, uint16_t dataIndex, int32_t minimum, int32_t maximum,
                                    uint16_t bits = 8)
{
    HIDP_VALUE_CAPS caps = {};
    caps.UsagePage = 0x01;
    caps.BitSize = bits;
    caps.LogicalMin = minimum;
    caps.LogicalMax = maximum;
    caps.NotRange.Usage = usage;
    caps.NotRange.DataIndex = dataIndex;
    return caps;
}

// Buttons on the button page, one per data index of the range.
inline HIDP_BUTTON_CAPS HidButtonCaps(uint16_t firstIndex, uint16_t lastIndex)
{
    HIDP_BUTTON_CAPS caps = {};
    caps.UsagePage = 0x09;
    caps.IsRange = TRUE;
    caps.Range.UsageMin = 1;
    caps.Range.UsageMax = uint16_t(lastIndex - firstIndex + 1);
    caps.Range.DataIndexMin = firstIndex;
    caps.Range.DataIndexMax = lastIndex;
    return caps;
}
