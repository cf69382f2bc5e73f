/*
 * Opens one HID game controller and keeps a single overlapped read going on it. Open queries the
 * device through a plain handle, configures m_Controls from its capabilities, then reopens the
 * path for overlapped reading and starts the first read. ReadReports collects finished reads,
 * hands full-length reports to ParseReport, and starts the next read until one stays pending.
 * ParseReport has the HID parser split a report into items, which m_Controls applies to m_State. A
 * lost device goes through Disconnect, which releases held input before Close drops the state.
 */
#include "Runtime/Platform/Windows/Input/HidJoystickDevice.h"

#include "Compat/Win32/Win32Error.h"
#include "Compat/Win32/Win32Files.h"
#include "Runtime/Core/Logging/LogAssert.h"
#include "Runtime/Core/Utilities/StringFormat.h"
#include "Runtime/Core/Utilities/TextEncoding.h"
#include "Runtime/Platform/Windows/WinUtils.h"

#include <cstring>

namespace
{
constexpr int kMaxReportsPerFrame = 1000;
constexpr ULONG kProductBufferBytes = 512;
constexpr DWORD kShareAll = FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE;

QueltStr ErrorText(DWORD code)
{
    return GetWindowsErrorText(code);
}
} // namespace

// On page 0x01 just two usages count, so a keyboard (0x06) is turned away, while page 0x02 is
// accepted whatever the usage.
bool IsGameControllerUsage(WORD usagePage, WORD usage)
{
    return (usagePage == 0x01 && (usage == 0x04 || usage == 0x05)) || usagePage == 0x02;
}

bool HidJoystickDevice::Open(const std::u16string& path, uint32_t usedXInputMask)
{
    // Lets the same object be opened again: whatever an earlier Open left is given back first.
    Close();
    m_Path = path;
    m_Handle = CreateFileW(path.c_str(), GENERIC_READ, kShareAll, nullptr, OPEN_EXISTING, 0, nullptr);
    if (m_Handle == kInvalidHandle)
    {
        const DWORD error = GetLastError();
        // System keyboards and mice refuse to open; that is no failure.
        if (error != DWORD(ERROR_ACCESS_DENIED))
            ErrorString(
                Format("<RI.Hid> Failed to create device file:\r\n %x %s", error, ErrorText(error).c_str()).c_str());
        return false;
    }
    if (!HidD_GetPreparsedData(m_Handle, &m_Preparsed))
    {
        const DWORD error = GetLastError();
        if (error != DWORD(ERROR_INVALID_FUNCTION) && error != DWORD(ERROR_INVALID_PARAMETER))
            ErrorString(Format("<RI.Hid> Failed to get preparsed data: %s", ErrorText(error).c_str()).c_str());
        // Close frees any non-null m_Preparsed, so it must not see a value left by the failed
        // call.
        m_Preparsed = nullptr;
        Close();
        return false;
    }
    // The name is optional: if the query fails it stays empty and opening goes on. It is read this
    // early so that the later error messages can include it.
    char16_t product[kProductBufferBytes / sizeof(char16_t)] = {};
    if (HidD_GetProductString(m_Handle, product, kProductBufferBytes))
    {
        // Ends the string even if the device filled the whole buffer; otherwise the length search
        // could run past its end.
        product[std::size(product) - 1] = 0;
        ConvertUTF16StringToUTF8(product, std::char_traits<char16_t>::length(product), m_ProductName);
    }
    HIDP_CAPS caps{};
    const NTSTATUS status = HidP_GetCaps(m_Preparsed, &caps);
    if (status != HIDP_STATUS_SUCCESS)
    {
        ErrorString(
            Format("<RI.Hid> Failed to get device caps (0x%.8x) for %s.", unsigned(status), m_ProductName.c_str())
                .c_str());
        Close();
        return false;
    }
    // A device of another kind is no error, so it is closed without a message.
    if (!IsGameControllerUsage(caps.UsagePage, caps.Usage))
    {
        Close();
        return false;
    }
    // This size serves twice: it is the read buffer's length and the exact byte count ReadReports
    // demands of a report.
    m_Report.assign(caps.InputReportByteLength, 0);

    std::vector<HIDP_BUTTON_CAPS> buttons(caps.NumberInputButtonCaps);
    WORD buttonCount = caps.NumberInputButtonCaps;
    // The count goes in as the array's capacity and comes back as the number filled in, hence the
    // resize afterwards. A device without buttons skips the call and counts as a success.
    NTSTATUS result =
        buttonCount ? HidP_GetButtonCaps(HidP_Input, buttons.data(), &buttonCount, m_Preparsed) : HIDP_STATUS_SUCCESS;
    if (result != HIDP_STATUS_SUCCESS)
    {
        ErrorString(
            Format("<RI.Hid> Failed to get button caps (0x%.8x) for %s.", unsigned(result), m_ProductName.c_str())
                .c_str());
        Close();
        return false;
    }
    buttons.resize(buttonCount);
    std::vector<HIDP_VALUE_CAPS> values(caps.NumberInputValueCaps);
    WORD valueCount = caps.NumberInputValueCaps;
    result = valueCount ? HidP_GetValueCaps(HidP_Input, values.data(), &valueCount, m_Preparsed) : HIDP_STATUS_SUCCESS;
    if (result != HIDP_STATUS_SUCCESS)
    {
        ErrorString(
            Format("<RI.Hid> Failed to get value caps (0x%.8x) for %s.", unsigned(result), m_ProductName.c_str())
                .c_str());
        Close();
        return false;
    }
    values.resize(valueCount);
    // The page passed on is that of the top-level collection, not of each control, and it decides
    // which usages are recognised.
    m_Controls.Configure(caps.UsagePage, buttons, values);

    const ULONG dataLength = HidP_MaxDataListLength(HidP_Input, m_Preparsed);
    if (dataLength == 0)
    {
        ErrorString("<RI.Hid> Failed to get maximum data list length.");
        Close();
        return false;
    }
    // Sized for the longest item list a report can produce, so ParseReport can reuse it without
    // allocating.
    m_Data.assign(dataLength, HIDP_DATA{});

    // Each successful pass through here makes a new state object, so a holder of the previous one
    // does not see the new connection's input.
    m_State = std::make_shared<JoystickState>(m_Number);
    uint32_t userIndex = 0;
    // xinput is set only when the path is an XInput one and a user index is still free; ParseData
    // then reads the triggers through that index.
    if (IsXInputDevicePath(path.c_str()) && FindFreeXInputUserIndex(usedXInputMask, userIndex))
    {
        m_State->xinput = 1;
        m_State->xinputUserIndex = userIndex;
    }

    // Overlapped mode is fixed when a handle is created, so the path has to be opened again.
    // m_Preparsed has its own memory and stays usable after the first handle is closed.
    CloseHandle(m_Handle);
    m_Handle =
        CreateFileW(path.c_str(), GENERIC_READ, kShareAll, nullptr, OPEN_EXISTING, FILE_FLAG_OVERLAPPED, nullptr);
    if (m_Handle == kInvalidHandle)
    {
        ErrorString(
            Format("<RI.Hid> Failed to open asynchronous device handle:\r\n%s", ErrorText(GetLastError()).c_str())
                .c_str());
        Close();
        return false;
    }
    m_Event = CreateEventW(nullptr, FALSE, FALSE, nullptr);
    if (m_Event == nullptr)
    {
        ErrorString(Format("<RI.Hid> Failed to create input event for %s:\r\n%s", m_ProductName.c_str(),
                           ErrorText(GetLastError()).c_str())
                        .c_str());
        Close();
        return false;
    }
    DWORD error = 0;
    // Both Completed and Pending are good here; either way the first ReadReports collects the
    // result.
    if (StartRead(error) == ReadStart::Failed)
    {
        ErrorString(Format("<RI.Hid> Failed to start reading input report for %s:\r\n%s", m_ProductName.c_str(),
                           ErrorText(error).c_str())
                        .c_str());
        Close();
        return false;
    }
    return true;
}

HidJoystickDevice::ReadStart HidJoystickDevice::StartRead(DWORD& error)
{
    std::memset(&m_Overlapped, 0, sizeof(m_Overlapped));
    m_Overlapped.hEvent = m_Event;
    SetEvent(m_Event);
    if (ReadFile(m_Handle, m_Report.data(), DWORD(m_Report.size()), nullptr, &m_Overlapped))
    {
        // A read that finished at once is still marked pending, because ReadReports fetches its
        // byte count and parses it in the same way as a delayed one.
        m_ReadPending = true;
        return ReadStart::Completed;
    }
    error = GetLastError();
    if (error == DWORD(ERROR_IO_PENDING))
    {
        m_ReadPending = true;
        return ReadStart::Pending;
    }
    return ReadStart::Failed;
}

// Works on a half-opened device and may be called twice, since each resource is checked and then
// reset to its empty value. m_Path and m_Number are kept, so a closed device can still be
// recognised and reopened.
void HidJoystickDevice::Close()
{
    if (m_Handle != kInvalidHandle)
        CancelIo(m_Handle);
    m_ReadPending = false;
    if (m_Event != nullptr)
        CloseHandle(m_Event);
    m_Event = nullptr;
    std::memset(&m_Overlapped, 0, sizeof(m_Overlapped));
    m_Controls.ClearState();
    // Gives up only this object's reference; other holders keep the state and the events queued in
    // it.
    m_State.reset();
    m_ProductName.clear();
    m_Data.clear();
    if (m_Preparsed != nullptr)
        HidD_FreePreparsedData(m_Preparsed);
    m_Preparsed = nullptr;
    if (m_Handle != kInvalidHandle)
        CloseHandle(m_Handle);
    m_Handle = kInvalidHandle;
}

void HidJoystickDevice::Disconnect()
{
    // Copied because Close clears m_ProductName before the warning is written.
    const QueltStr product = m_ProductName;
    // Must come before Close, which drops m_State and clears the buttons without queuing releases.
    if (m_State)
        m_Controls.ReleaseAll(*m_State);
    Close();
    WarningString(Format("Joystick disconnected (\"%s\").", product.c_str()).c_str());
}

// With reports A and B waiting, the first pass parses A and its new read completes at once with B;
// the second pass parses B, its new read stays pending, and the call returns true.
bool HidJoystickDevice::ReadReports()
{
    if (!IsOpen())
        return true;
    // The limit keeps a device that delivers as fast as it is read from holding up the frame.
    for (int pass = 0; pass < kMaxReportsPerFrame; ++pass)
    {
        DWORD bytes = 0;
        if (m_ReadPending)
        {
            if (!GetOverlappedResult(m_Handle, &m_Overlapped, &bytes, FALSE))
            {
                const DWORD error = GetLastError();
                // Nothing has arrived yet. m_ReadPending stays set, so the next call asks about
                // this same read.
                if (error == DWORD(ERROR_IO_INCOMPLETE))
                    return true;
                if (error != DWORD(ERROR_HID_DEVICE_NOT_CONNECTED))
                    ErrorString(
                        Format("<RI.Hid> Failed to read input report:\r\n%s", ErrorText(error).c_str()).c_str());
                // A failed read is treated as an empty one and control goes on to StartRead, whose
                // own error decides below whether the device is gone.
                bytes = 0;
            }
            m_ReadPending = false;
            // A short or long read is not a report of this device.
            if (bytes == m_Report.size())
                ParseReport(m_Report.data(), bytes);
        }
        // A read done at once is collected by the next pass, so every
        // buffered report is parsed this frame.
        DWORD error = 0;
        const ReadStart start = StartRead(error);
        if (start == ReadStart::Completed)
            continue;
        if (start == ReadStart::Pending)
            return true;
        if (error == DWORD(ERROR_HID_DEVICE_NOT_CONNECTED))
        {
            Disconnect();
            return false;
        }
        // Unlike a disconnection, this leaves the device open with no read pending, so the next
        // call tries to start one again.
        ErrorString(Format("<RI.Hid> Failed to start reading input report:\r\n%s", ErrorText(error).c_str()).c_str());
        return false;
    }
    // Reached when the limit is used up: the last read is complete but still marked pending, so
    // its report is parsed by the next call.
    return true;
}

bool HidJoystickDevice::ParseReport(const char* report, ULONG length)
{
    // Holds the list's capacity on the way in and the number of items found on the way out. m_Data
    // keeps its full size, so entries past the count are stale and must not be used.
    ULONG count = ULONG(m_Data.size());
    const NTSTATUS status = HidP_GetData(HidP_Input, m_Data.data(), &count, m_Preparsed, report, length);
    if (status != HIDP_STATUS_SUCCESS)
    {
        ErrorString(Format("<RI.Hid> Failed to get report data (0x%.8x).", unsigned(status)).c_str());
        return false;
    }
    if (m_State)
        m_Controls.ParseData(m_Data.data(), count, *m_State);
    return true;
}
