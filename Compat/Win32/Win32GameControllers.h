#pragma once
// Game controllers on Linux behind the HID device table (Win32HidDevices.h)
// and the XInput stand-in: the kernel's evdev devices, found and followed
// through udev, read with libevdev (Win32GameControllersEvdev.cpp, a thin
// layer), each mapped to a HID game controller whose input reports the
// input back-end reads as on Windows. A test hook plays a recording
// instead: QUELT_JOYSTICK_RECORDING names one or more evemu recordings
// (separated by ':'); each is a device present from the start whose events
// play from the device's first read on, and which is unplugged after its
// last event. Main thread only, like the rest of the stand-in.

#include "Compat/Win32/Win32HidDevices.h"

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

// What libevdev reports of a device.
struct EvdevDeviceInfo
{
    std::string name;
    uint16_t bustype = 0, vendor = 0, product = 0, version = 0;
    struct Axis
    {
        uint16_t code;
        int32_t minimum, maximum;
    };
    std::vector<Axis> axes;     // in ascending code
    std::vector<uint16_t> keys; // in ascending code
};

// One input_event: type, code, value and its time in seconds.
struct EvdevEvent
{
    double time = 0.0;
    uint16_t type = 0, code = 0;
    int32_t value = 0;
};

// The XInput view of a controller (the fields of XINPUT_GAMEPAD).
struct EvdevPadState
{
    uint16_t buttons = 0;
    uint8_t leftTrigger = 0, rightTrigger = 0;
    int16_t thumbLX = 0, thumbLY = 0, thumbRX = 0, thumbRY = 0;
};

// One evdev device as a HID game controller. The top-level collection is a
// gamepad (usage 5) with gamepad buttons, else a joystick (usage 4), on the
// generic desktop page. Value controls, in this order: the axes (ABS_X..RZ
// as X..Rz, throttle, gas and brake as sliders, rudder as dial, wheel), then
// one hat switch per hat pair (logical 0..7, 8 for none); each axis with a
// logical range of 0 to the evdev range's span (scaled into 16 bits when it
// is wider). Then the buttons, numbered in ascending key code as Linux's
// joystick interface does (so a gamepad's south button is button 0).
class EvdevGameController
{
public:
    // id: what makes the path unique (the event node's name).
    EvdevGameController(const std::string& id, const EvdevDeviceInfo& info);

    // Whether it has the buttons or axes of a game controller at all.
    bool IsGameController() const { return m_IsController; }
    // Microsoft's pads: the path marks them as XInput devices ("IG_").
    bool IsXInput() const { return m_IsXInput; }
    const FakeHidDevice& GetHidDevice() const { return m_Hid; }

    // Takes one event; at the end of a frame of events (SYN_REPORT) that
    // changed something, true with the report the device then sends. After
    // SYN_DROPPED the frame's events are dropped up to the next SYN_REPORT.
    bool Apply(const EvdevEvent& event, std::vector<char>& report);
    // The report of the current state.
    std::vector<char> MakeReport() const;
    EvdevPadState GetPadState() const;

private:
    struct Value
    {
        uint16_t code; // the evdev axis, or the hat's x axis
        bool hat;
        int32_t minimum, span;
        uint32_t logicalMax;
    };
    uint32_t RawValue(const Value& value) const;
    int32_t AxisValue(uint16_t code) const;

    FakeHidDevice m_Hid;
    std::vector<Value> m_Values;
    std::vector<uint16_t> m_Buttons;
    std::vector<int32_t> m_Axes; // by evdev code, 0..ABS_MAX
    std::vector<uint8_t> m_Keys; // by evdev code, 0..KEY_MAX
    std::vector<EvdevDeviceInfo::Axis> m_Ranges;
    // The events of the frame going on, applied at its end.
    std::vector<EvdevEvent> m_Pending;
    bool m_IsController = false;
    bool m_IsXInput = false;
    bool m_Dropped = false;
};

// An evemu recording ("N:", "I:", "B:" and "A:" lines describe the device,
// "E: <seconds> <type> <code> <value>" lines its events, type and code in
// hexadecimal). False with the reason for anything else that is malformed,
// a file over 16 MB or more than a million events.
bool ParseEvemuRecording(const std::string& text, EvdevDeviceInfo& info, std::vector<EvdevEvent>& events,
                         std::string& error);

// Starts the sources once (the recording when the variable names one, else
// udev and evdev); the input back-end's device enumeration calls it.
void StartGameControllerSources();
// Plays due recorded events, reads the evdev devices and follows udev's
// hot-plug notices; the message pump calls it.
void PumpGameControllers();
// The first read of a device's report: a recording starts playing.
void NoteGameControllerRead(const std::u16string& path);
// The XInput state of user index 0-3: the XInput controllers in the order
// they came, each keeping its index until it goes. False when none has it.
bool GetGameControllerPadState(uint32_t userIndex, EvdevPadState& state, uint32_t& packet);
// Stops the sources and forgets their devices (tests).
void StopGameControllerSources();
// Recordings play as if this many seconds had passed since their first
// read; negative gives the real clock back (tests).
void SetGameControllerTimeForTests(double seconds);

// The thin layer over libudev and libevdev (Win32GameControllersEvdev.cpp).
namespace EvdevDevices
{
// Game controllers as udev lists them: their event nodes.
std::vector<std::string> List();
// A udev monitor of input devices; -1 when there is none.
int OpenMonitor();
// The next notice: true with the node and whether it arrived or went.
bool ReadMonitor(int monitor, std::string& node, bool& added);
void CloseMonitor(int monitor);

struct Device;
// Opened for reading without blocking; null when it can not be read.
Device* Open(const std::string& node, EvdevDeviceInfo& info);
// The events waiting; false once the device is gone.
bool Read(Device* device, std::vector<EvdevEvent>& events);
void Close(Device* device);
} // namespace EvdevDevices
