#pragma once
// One game controller opened as a HID device file: its controls learnt from
// the HID parser, its input reports read with overlapped I/O and parsed into
// its JoystickState each frame. A device keeps its joystick number for the
// back-end's life; it is open from a successful Open until it is unplugged,
// and a later Open of the same path gives it a fresh JoystickState. Main
// thread only.

#include "Compat/Win32/Win32HidDevices.h"
#include "Runtime/Core/Utilities/QueltStr.h"
#include "Runtime/Platform/Windows/Input/HidJoystickControls.h"
#include "Runtime/Platform/Windows/Input/Joysticks.h"

#include <string>
#include <vector>

// A joystick, a gamepad or any simulation control.
bool IsGameControllerUsage(WORD usagePage, WORD usage);

class HidJoystickDevice
{
public:
    explicit HidJoystickDevice(int number) : m_Number(number) {}
    ~HidJoystickDevice() { Close(); }
    HidJoystickDevice(const HidJoystickDevice&) = delete;
    HidJoystickDevice& operator=(const HidJoystickDevice&) = delete;

    // usedXInputMask: the XInput user indices other devices hold.
    bool Open(const std::u16string& path, uint32_t usedXInputMask);
    void Close();
    // Every report that arrived since the last call (at most 1000); false
    // when a read failed, the device unplugged included.
    bool ReadReports();
    bool ParseReport(const char* report, ULONG length);
    // Unplugged: held buttons are let go and axes return to rest (its state
    // stays with the input manager), then the device closes with a warning.
    void Disconnect();
    // Deactivation: buttons and hats as if nothing were pressed.
    void ClearState() { m_Controls.ClearState(); }

    bool IsOpen() const { return m_Handle != kInvalidHandle; }
    int GetNumber() const { return m_Number; }
    const std::u16string& GetPath() const { return m_Path; }
    const QueltStr& GetProductName() const { return m_ProductName; }
    const JoystickStateRef& GetState() const { return m_State; }

private:
    static inline const HANDLE kInvalidHandle = reinterpret_cast<HANDLE>(intptr_t(-1));
    enum class ReadStart
    {
        Completed,
        Pending,
        Failed,
    };
    ReadStart StartRead(DWORD& error);

    int m_Number;
    HANDLE m_Handle = kInvalidHandle;
    PHIDP_PREPARSED_DATA m_Preparsed = nullptr;
    std::u16string m_Path;
    QueltStr m_ProductName;
    std::vector<char> m_Report;
    HANDLE m_Event = nullptr;
    OVERLAPPED m_Overlapped{};
    bool m_ReadPending = false;
    std::vector<HIDP_DATA> m_Data;
    HidJoystickControls m_Controls;
    JoystickStateRef m_State;
};
