// A game controller whose capabilities and reports come from the bytes:
// the first byte gives the number of value controls (at most 8), each then
// takes 8 bytes (usage, bit size, logical minimum and maximum as 16-bit
// numbers), a byte gives the button count, and what is left is one report.
// However the capabilities lie about sizes and ranges, parsing must neither
// read past the report nor write past the axes, and every axis value
// stays a number.
#include "Compat/Win32/Win32HidDevices.h"
#include "Runtime/Core/Allocator/MemoryManager.h"
#include "Runtime/Platform/Windows/Input/HidCapsForTests.h"
#include "Runtime/Platform/Windows/Input/HidJoystickDevice.h"

#include <cmath>
#include <cstdint>
#include <cstring>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    static const bool ready = []
    {
        InitializeMainThreadMemory();
        return true;
    }();
    (void)ready;
    size_t at = 0;
    auto byte = [&]() -> uint8_t { return at < size ? data[at++] : 0; };
    auto word = [&]() -> uint16_t { return uint16_t(byte() | (byte() << 8)); };

    FakeHidDevice pad;
    pad.path = u"\\\\?\\HID#FUZZ";
    pad.product = u"Fuzz";
    const int values = byte() % 9;
    for (int i = 0; i < values; ++i)
    {
        const uint16_t usage = uint16_t(0x30 + byte() % 10);
        const uint16_t bits = uint16_t(1 + byte() % 32);
        const int32_t minimum = int16_t(word());
        const int32_t maximum = int16_t(word());
        byte();
        byte();
        pad.values.push_back(HidValueCaps(usage, uint16_t(i), minimum, maximum, bits));
    }
    const int buttons = byte() % 33;
    if (buttons > 0)
        pad.buttons.push_back(HidButtonCaps(uint16_t(values), uint16_t(values + buttons - 1)));
    const size_t reportSize = size - at;
    AddHidDeviceForTests(pad);
    {
        HidJoystickDevice device(0);
        if (device.Open(pad.path, 0))
        {
            device.ParseReport(reinterpret_cast<const char*>(data + at), ULONG(reportSize));
            // Values outside the logical range scale past +-1 (the input
            // manager clamps); they stay finite.
            for (float axis : device.GetState()->axes)
                if (!std::isfinite(axis))
                    __builtin_trap();
        }
    }
    ResetHidDevicesForTests();
    return 0;
}
