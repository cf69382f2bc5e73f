/*
 * Turns window messages, raw mouse packets and HID joystick reports into the input manager's
 * state. ProcessInputMessage sends keys and raw packets to the back-end, which gathers them until
 * the frame's Update, while mouse buttons, typed text and pointer moves reach the manager at once.
 * InitializeInput creates gInputBackend and ShutdownInput deletes it; the free functions that use
 * it test it for null, so they can be called with no back-end. Deactivation releases the keys and
 * zeroes the axes, and a discarding Update drops what was gathered.
 */
#include "Runtime/Platform/Windows/Input/RawInputBackend.h"

#include "Runtime/Core/Logging/LogAssert.h"
#include "Runtime/Core/Utilities/StringFormat.h"
#include "Runtime/GfxDevice/ScreenManager.h"
#include "Runtime/Platform/Windows/Input/HidJoystickDevice.h"
#include "Runtime/Platform/Windows/Input/InputManager.h"
#include "Runtime/Platform/Windows/ScreenManagerWin.h"
#include "Runtime/Platform/Windows/WinUtils.h"
#include "Runtime/Player/PlayerLoop.h"

#include "Compat/Win32/Win32Error.h"
#include "Compat/Win32/Win32Module.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <memory>
#include <new>

InputBackend* gInputBackend = nullptr;

namespace
{
// The one live registration, replaced whenever the window changes and released by ShutdownInput.
HDEVNOTIFY gDeviceNotification = nullptr;
// The user's mouse trails while full screen turned them off; 0 = none.
int gSavedMouseTrails = 0;

// Only arrivals and removals of HID device interfaces reach the back-end.
LRESULT OnDeviceChangeMessage(WPARAM event, LPARAM lParam)
{
    // WM_DEVICECHANGE also reports events that carry no record, so the event and the pointer are
    // tested before lParam is read as a header.
    if (gInputBackend == nullptr || (event != DBT_DEVICEARRIVAL && event != DBT_DEVICEREMOVECOMPLETE) || lParam == 0)
        return 0;
    const DEV_BROADCAST_HDR* header = reinterpret_cast<const DEV_BROADCAST_HDR*>(lParam);
    // Only the common header may be read until its type says that the longer device interface
    // record follows.
    if (header->dbch_devicetype != DBT_DEVTYP_DEVICEINTERFACE)
        return 0;
    const DEV_BROADCAST_DEVICEINTERFACE_W* record = reinterpret_cast<const DEV_BROADCAST_DEVICEINTERFACE_W*>(lParam);
    GUID hid;
    HidD_GetHidGuid(&hid);
    // The registration asks for all interface classes, so devices other than HID ones arrive here
    // too and are sorted out by class.
    if (!(record->dbcc_classguid == hid))
        return 0;
    return gInputBackend->OnDeviceChange(record->dbcc_name, event == DBT_DEVICEARRIVAL);
}
} // namespace

namespace
{
int gVirtualKeyTable[256];
bool gVirtualKeyTableFilled = false;
HWND gCaptureWindow = nullptr;
// Counts the mouse buttons holding the capture, so that releasing one of two pressed buttons does
// not end it.
int gCaptureCount = 0;
// user32's touch entry points, looked up once.
struct TouchEntryPoints
{
    bool lookedUp = false;
    FARPROC registerTouchWindow = nullptr;
    FARPROC getTouchInputInfo = nullptr;
    FARPROC closeTouchInputHandle = nullptr;
};
TouchEntryPoints gTouchEntryPoints;

const TouchEntryPoints& GetTouchEntryPoints()
{
    if (!gTouchEntryPoints.lookedUp)
    {
        // Set before the search, so a failed lookup is not repeated on each call.
        gTouchEntryPoints.lookedUp = true;
        if (HMODULE user32 = GetModuleHandleA("User32.dll"))
        {
            gTouchEntryPoints.registerTouchWindow = GetProcAddress(user32, "RegisterTouchWindow");
            gTouchEntryPoints.getTouchInputInfo = GetProcAddress(user32, "GetTouchInputInfo");
            gTouchEntryPoints.closeTouchInputHandle = GetProcAddress(user32, "CloseTouchInputHandle");
        }
    }
    return gTouchEntryPoints;
}

// All three are needed together: registering a window without being able to read and close its
// touch handles would be of no use.
bool HaveTouchEntryPoints()
{
    const TouchEntryPoints& entries = GetTouchEntryPoints();
    return entries.registerTouchWindow != nullptr && entries.getTouchInputInfo != nullptr &&
           entries.closeTouchInputHandle != nullptr;
}

// The high half of a surrogate pair waiting for its low half.
char16_t gPendingHighSurrogate = 0;

constexpr int kKeyReturn = 13;
constexpr int kKeyEnter = 271;
constexpr int kKeyRightShift = 303;
constexpr int kKeyLeftShift = 304;
constexpr int kKeyRightCtrl = 305;
constexpr int kKeyLeftCtrl = 306;
constexpr int kKeyRightAlt = 307;
constexpr int kKeyLeftAlt = 308;
constexpr int kKeyAltGr = 313;
constexpr int kKeyMouse0 = 323;
constexpr int kKeyMouseLast = 329;
constexpr int kRawBufferSize = 1024;
constexpr int kMaxRawAttempts = 1000;

// In a key message's lParam, bit 31 is set on release, bit 24 marks extended keys such as the
// right Ctrl or the keypad's Enter, and bit 29 is set while Alt is held.
constexpr LPARAM kKeyUpBit = LPARAM(1) << 31;
constexpr LPARAM kExtendedBit = LPARAM(1) << 24;
constexpr LPARAM kContextBit = LPARAM(1) << 29;

bool IsDown(short state)
{
    return (state & kKeyStateDown) != 0;
}

// Reduces a wheel amount to its direction: 120 gives 1, -360 gives -1. One packet thus counts as
// one notch, however far it turned.
float ClampNotch(int16_t amount)
{
    return amount > 0 ? 1.0f : (amount < 0 ? -1.0f : 0.0f);
}

// UTF-8 of one code point into out (room for 4); the byte count.
int EncodeUtf8(uint32_t codePoint, char* out)
{
    // The first byte carries the length and the top bits, later bytes six bits each. U+20AC takes
    // the three-byte branch and gives E2 82 AC. Surrogate halves are not filtered here; the caller
    // joins or drops them.
    if (codePoint < 0x80)
    {
        out[0] = char(codePoint);
        return 1;
    }
    if (codePoint < 0x800)
    {
        out[0] = char(0xC0 | (codePoint >> 6));
        out[1] = char(0x80 | (codePoint & 0x3F));
        return 2;
    }
    if (codePoint < 0x10000)
    {
        out[0] = char(0xE0 | (codePoint >> 12));
        out[1] = char(0x80 | ((codePoint >> 6) & 0x3F));
        out[2] = char(0x80 | (codePoint & 0x3F));
        return 3;
    }
    out[0] = char(0xF0 | (codePoint >> 18));
    out[1] = char(0x80 | ((codePoint >> 12) & 0x3F));
    out[2] = char(0x80 | ((codePoint >> 6) & 0x3F));
    out[3] = char(0x80 | (codePoint & 0x3F));
    return 4;
}

// A typed UTF-16 unit into the input string. The halves of a pair are
// joined before the conversion, so characters above U+FFFF arrive whole; a
// half without its partner appends nothing.
void AppendTypedCharacter(char16_t unit)
{
    InputManager* manager = GetInputManagerPtr();
    uint32_t codePoint = unit;
    if (unit >= 0xD800 && unit <= 0xDBFF)
    {
        // Nothing is appended until the low half arrives. A second high half in a row replaces the
        // first.
        gPendingHighSurrogate = unit;
        return;
    }
    if (unit >= 0xDC00 && unit <= 0xDFFF)
    {
        const char16_t high = gPendingHighSurrogate;
        gPendingHighSurrogate = 0;
        if (high == 0)
            return;
        // D83D followed by DE00 gives 0x10000 + (0x3D << 10) + 0x200 = 0x1F600.
        codePoint = 0x10000 + ((uint32_t(high) - 0xD800) << 10) + (uint32_t(unit) - 0xDC00);
    }
    else
        gPendingHighSurrogate = 0;
    // Of the control characters only backspace (8), line feed (10) and carriage return (13) enter
    // the string. A low half is far above 32, so joined pairs pass.
    if (unit < 32 && unit != 8 && unit != 10 && unit != 13)
        return;
    char bytes[5] = {};
    const int length = EncodeUtf8(codePoint, bytes);
    if (manager != nullptr)
        manager->GetInputString().append(bytes, size_t(length));
}

void SetKey(int code, bool down)
{
    if (InputManager* manager = GetInputManagerPtr())
        manager->SetKeyState(code, down);
}
} // namespace

void InitVirtualKeyTable()
{
    if (gVirtualKeyTableFilled)
        return;
    // Entries left at 0 mean "no key", which OnKeyMessage does not queue.
    gVirtualKeyTableFilled = true;
    std::memset(gVirtualKeyTable, 0, sizeof(gVirtualKeyTable));
    for (int i = 0; i <= 9; ++i)
        gVirtualKeyTable[0x30 + i] = 48 + i;
    // Letter keys map to the lower-case codes whatever Shift does: virtual key 0x41 becomes 97,
    // "a".
    for (int i = 0; i < 26; ++i)
        gVirtualKeyTable[0x41 + i] = 97 + i;
    for (int i = 0; i <= 9; ++i)
        gVirtualKeyTable[VK_NUMPAD0 + i] = 256 + i;
    for (int i = 0; i < 15; ++i)
        gVirtualKeyTable[VK_F1 + i] = 282 + i;
    // VK_SHIFT and VK_MENU have no entry because OnKeyMessage picks the left or right key itself.
    // Two virtual keys may share a code, as VK_OEM_3 and VK_OEM_8 do with 96.
    const struct
    {
        int virtualKey, code;
    } singles[] = {
        {VK_BACK, 8},      {VK_TAB, 9},        {VK_RETURN, 13},    {VK_CONTROL, 306},  {VK_PAUSE, 19},
        {VK_CAPITAL, 301}, {VK_ESCAPE, 27},    {VK_SPACE, 32},     {VK_PRIOR, 280},    {VK_NEXT, 281},
        {VK_END, 279},     {VK_HOME, 278},     {VK_LEFT, 276},     {VK_UP, 273},       {VK_RIGHT, 275},
        {VK_DOWN, 274},    {VK_SNAPSHOT, 317}, {VK_INSERT, 277},   {VK_DELETE, 127},   {VK_LWIN, 310},
        {VK_RWIN, 309},    {VK_APPS, 319},     {VK_MULTIPLY, 268}, {VK_ADD, 270},      {VK_SUBTRACT, 269},
        {VK_DECIMAL, 266}, {VK_DIVIDE, 267},   {VK_NUMLOCK, 300},  {VK_SCROLL, 302},   {VK_LSHIFT, 304},
        {VK_RSHIFT, 303},  {VK_LCONTROL, 306}, {VK_RCONTROL, 305}, {VK_LMENU, 308},    {VK_RMENU, 307},
        {VK_OEM_1, 59},    {VK_OEM_PLUS, 61},  {VK_OEM_COMMA, 44}, {VK_OEM_MINUS, 45}, {VK_OEM_PERIOD, 46},
        {VK_OEM_2, 47},    {VK_OEM_3, 96},     {VK_OEM_4, 91},     {VK_OEM_5, 92},     {VK_OEM_6, 93},
        {VK_OEM_7, 39},    {VK_OEM_8, 96},     {VK_OEM_102, 92},
    };
    for (const auto& entry : singles)
        gVirtualKeyTable[entry.virtualKey] = entry.code;
}

int VirtualKeyToKeyCode(int virtualKey)
{
    // The mask keeps any argument inside the 256 entries, but it also wraps: 0x141 would read as
    // 0x41. OnKeyMessage therefore checks the range before calling.
    return gVirtualKeyTable[virtualKey & 0xff];
}

InputBackend::InputBackend() : m_Window(nullptr), m_Touches(GetScreenManager().GetDPI(), false), m_Active(false)
{
    ClearSums();
    m_KeyQueue.reserve(256);
    // These are the codes 330 to 349, which every joystick moves in addition to its own. They are
    // looked up once here, so Update needs no name search.
    for (int button = 0; button < JoystickState::kButtonKeyCount; ++button)
        m_SharedButtonKeys[button] = FormatJoystickKeyCode("joystick button %d", button);
}

RawInputBackend::RawInputBackend() = default;

RawInputBackend::~RawInputBackend()
{
    Shutdown();
}

bool RawInputBackend::Initialize(HWND window)
{
    // Starts from a clean state if called again. It also unloads XInput, so LoadXInput has to come
    // after it.
    Shutdown();
    m_Window = window;
    UINT count = 0;
    // A null list asks only for the number of devices.
    if (GetRawInputDeviceList(nullptr, &count, sizeof(RAWINPUTDEVICELIST)) == UINT(-1))
    {
        ErrorString(
            Format("<RI> Failed to get device count:\r\n%s", GetWindowsErrorText(GetLastError()).c_str()).c_str());
        Shutdown();
        return false;
    }
    LoadXInput();
    std::vector<RAWINPUTDEVICELIST> list(count);
    UINT listed = GetRawInputDeviceList(list.data(), &count, sizeof(RAWINPUTDEVICELIST));
    // A device plugged in between the two calls makes the list too short. The failed call updates
    // count, and one retry with the new size follows.
    if (listed == UINT(-1) && GetLastError() == DWORD(ERROR_INSUFFICIENT_BUFFER))
    {
        list.resize(count);
        listed = GetRawInputDeviceList(list.data(), &count, sizeof(RAWINPUTDEVICELIST));
    }
    if (listed == UINT(-1))
    {
        ErrorString(Format("<RI> Failed to get devices:\r\n%s", GetWindowsErrorText(GetLastError()).c_str()).c_str());
        Shutdown();
        return false;
    }
    // Fewer devices than counted may have been written, so the unused tail is cut off before the
    // loop.
    list.resize(listed);
    for (const RAWINPUTDEVICELIST& device : list)
    {
        if (device.dwType != RIM_TYPEHID)
            continue;
        RID_DEVICE_INFO info{};
        info.cbSize = sizeof(info);
        UINT size = sizeof(info);
        if (GetRawInputDeviceInfoW(device.hDevice, RIDI_DEVICEINFO, &info, &size) == UINT(-1))
        {
            WarningString(
                Format("<RI> Failed to get device info:\r\n%s", GetWindowsErrorText(GetLastError()).c_str()).c_str());
            // One unreadable device is skipped with a warning; it does not stop the others from
            // connecting.
            continue;
        }
        if (!IsGameControllerUsage(info.hid.usUsagePage, info.hid.usUsage))
            continue;
        char16_t name[1024] = {};
        UINT characters = UINT(std::size(name));
        if (GetRawInputDeviceInfoW(device.hDevice, RIDI_DEVICENAME, name, &characters) == UINT(-1))
        {
            WarningString(
                Format("<RI> Failed to get device name:\r\n%s", GetWindowsErrorText(GetLastError()).c_str()).c_str());
            continue;
        }
        // The last element is forced to zero so that the path ends inside the buffer even if the
        // call filled it.
        name[std::size(name) - 1] = 0;
        ConnectDevice(name, false);
    }
    // A failed mouse registration fails the whole start-up, so the joysticks connected above are
    // released again.
    if (!SetTargetWindow(false, window))
    {
        Shutdown();
        return false;
    }
    printf_console("<RI> Input initialized.\r\n");
    return true;
}

// Must stand being called repeatedly: Initialize, ShutdownInput and the destructor all come
// through here. Each step does nothing on an already empty state.
void RawInputBackend::Shutdown()
{
    UnloadXInput();
    m_Joysticks.clear();
    m_Devices.clear();
    InputBackend::Shutdown();
}

void RawInputBackend::SetActive(bool active)
{
    // Open devices reset their own state before the base class clears the shared one and tells the
    // manager.
    if (!active)
        for (const auto& device : m_Devices)
            if (device->IsOpen())
                device->ClearState();
    InputBackend::SetActive(active);
}

bool RawInputBackend::PollDevices()
{
    bool ok = InputBackend::PollDevices();
    for (const auto& device : m_Devices)
        ok = device->ReadReports() && ok;
    return ok;
}

namespace
{
// At most 1024 characters; a notification's "\\??\\" becomes the device
// list's "\\\\?\\".
std::u16string NormalisedDevicePath(const char16_t* path)
{
    std::u16string copy;
    for (size_t i = 0; path != nullptr && path[i] != 0 && i < 1024; ++i)
        copy.push_back(path[i]);
    if (copy.size() >= 3 && copy[0] == u'\\' && copy[1] == u'?' && copy[2] == u'?')
        copy[1] = u'\\';
    return copy;
}

// Folds only the ASCII capitals; other characters must match exactly.
char16_t FoldCase(char16_t c)
{
    return c >= u'A' && c <= u'Z' ? char16_t(c - u'A' + u'a') : c;
}

bool SamePathIgnoringCase(const std::u16string& a, const std::u16string& b)
{
    if (a.size() != b.size())
        return false;
    for (size_t i = 0; i < a.size(); ++i)
        if (FoldCase(a[i]) != FoldCase(b[i]))
            return false;
    return true;
}
} // namespace

bool RawInputBackend::ConnectDevice(const char16_t* rawPath, bool hotPlug)
{
    const std::u16string path = NormalisedDevicePath(rawPath);
    // One bit for each XInput user index held by an open device; indices 0 and 2 in use give
    // 0b101. The index of a closed device is left out, so a newly arrived controller can take it.
    uint32_t usedXInput = 0;
    for (const auto& [number, state] : m_Joysticks)
    {
        if (state->xinput != 1)
            continue;
        bool closed = false;
        for (const auto& device : m_Devices)
            if (device->GetNumber() == number && !device->IsOpen())
                closed = true;
        if (!closed)
            usedXInput |= 1u << state->xinputUserIndex;
    }
    if (hotPlug)
    {
        for (const auto& device : m_Devices)
        {
            // A path seen before gets its old device object back, and with it the old joystick
            // number, so a replugged controller keeps its place.
            if (!SamePathIgnoringCase(device->GetPath(), path))
                continue;
            if (!device->Open(path, usedXInput))
                return false;
            m_Joysticks[device->GetNumber()] = device->GetState();
            LogString(Format("Joystick reconnected (\"%s\").", device->GetProductName().c_str()).c_str());
            return true;
        }
    }
    // The number is only tentative until Open succeeds. The count goes up after that, so refused
    // devices leave no gaps.
    auto device = std::make_shared<HidJoystickDevice>(m_DeviceCount);
    // Devices that are not game controllers use up no number.
    if (!device->Open(path, usedXInput))
        return true;
    m_Devices.push_back(device);
    m_Joysticks[device->GetNumber()] = device->GetState();
    ++m_DeviceCount;
    if (hotPlug)
        LogString(Format("Joystick connected (\"%s\").", device->GetProductName().c_str()).c_str());
    return true;
}

LRESULT RawInputBackend::OnDeviceChange(const char16_t* rawPath, bool arrived)
{
    if (arrived)
    {
        ConnectDevice(rawPath, true);
        return 1;
    }
    const std::u16string path = NormalisedDevicePath(rawPath);
    for (const auto& device : m_Devices)
    {
        if (!SamePathIgnoringCase(device->GetPath(), path))
            continue;
        // The device stays in the list, closed, which is what lets ConnectDevice recognise it when
        // it returns. A device that is already closed is left alone.
        if (device->IsOpen())
            device->Disconnect();
        break;
    }
    return 1;
}

void RawInputBackend::GetJoystickNames(std::vector<QueltStr>& names) const
{
    names.clear();
    int highest = -1;
    for (const auto& device : m_Devices)
        highest = std::max(highest, device->GetNumber());
    // The list is indexed by joystick number, and closed devices keep an empty entry. With 0 and 2
    // open and 1 unplugged there are three entries, the middle one empty. Without devices highest
    // stays -1 and the list is empty.
    names.resize(size_t(highest + 1));
    for (const auto& device : m_Devices)
        if (device->IsOpen())
            names[size_t(device->GetNumber())] = device->GetProductName();
}

InputBackend::~InputBackend() = default;

bool InputBackend::Initialize(HWND window)
{
    return SetTargetWindow(false, window);
}

void InputBackend::Shutdown()
{
    m_Window = nullptr;
}

void InputBackend::ClearSums()
{
    m_Motion[0] = m_Motion[1] = 0.0f;
    m_Wheel[0] = m_Wheel[1] = 0.0f;
}

bool InputBackend::SetTargetWindow(bool, HWND window)
{
    m_Window = window;
    // RIDEV_INPUTSINK delivers packets even while the window is in the background, and it needs a
    // target window. Registering again for another window moves the delivery there.
    RAWINPUTDEVICE mouse = {0x01, 0x02, RIDEV_INPUTSINK, window};
    if (!RegisterRawInputDevices(&mouse, 1, sizeof(mouse)))
    {
        ErrorString(
            Format("<RI> Failed to register devices:\r\n%s", GetWindowsErrorText(GetLastError()).c_str()).c_str());
        return false;
    }
    return true;
}

void InputBackend::SetActive(bool active)
{
    m_Active = active;
    // Cleared in both directions: background packets go on adding to the sums while inactive, and
    // that motion must not appear as a jump in the first active frame.
    ClearSums();
    if (active)
        return;
    m_KeyQueue.clear();
    InputManager* manager = GetInputManagerPtr();
    if (manager == nullptr)
        return;
    manager->SetMouseDelta(0.0f, 0.0f, 0.0f, 0.0f);
    // The two loops release the mouse buttons, codes 323 to 329, and then all codes below them.
    // Joystick buttons lie above and follow with their joysticks. Without this, a key let go while
    // another window has the focus would stay pressed.
    for (int code = kKeyMouse0; code <= kKeyMouseLast; ++code)
        manager->SetKeyState(code, false);
    for (int code = 0; code < kKeyMouse0; ++code)
        manager->SetKeyState(code, false);
    for (auto& [number, joystick] : m_Joysticks)
    {
        joystick->queuedButtons.clear();
        for (int axis = 0; axis < JoystickState::kAxisCount; ++axis)
        {
            joystick->axes[axis] = 0.0f;
            // The manager's rows count from 1, the map's numbers from 0.
            manager->SetJoystickAxis(number + 1, axis, 0.0f);
        }
        for (int button = 0; button < JoystickState::kButtonKeyCount; ++button)
        {
            // Codes of 0 and -1 mean that the button has no key, so they are not passed on.
            if (m_SharedButtonKeys[button] > 0)
                manager->SetKeyState(m_SharedButtonKeys[button], false);
            if (joystick->buttonKeys[button] > 0)
                manager->SetKeyState(joystick->buttonKeys[button], false);
        }
    }
}

LRESULT InputBackend::OnDeviceChange(const char16_t*, bool)
{
    return 1;
}

void InputBackend::GetJoystickNames(std::vector<QueltStr>& names) const
{
    names.clear();
}

bool InputBackend::PollDevices()
{
    // Touches are brought up to date first, because the simulated mouse is taken from them.
    m_Touches.Update();
    SimulateMouseWithTouches(m_Touches, 0);
    return true;
}

bool InputBackend::Update(bool discard)
{
    // Comes before the activity test, so the pointer position follows the cursor even while the
    // input is inactive. A discarding call leaves the position alone.
    if (!discard)
        UpdateCursorPosition();
    if (!m_Active)
        return true;
    // Leaving here skips the clearing below, so the gathered motion, keys and buttons stay for the
    // next call.
    if (!PollDevices())
        return false;
    InputManager* manager = GetInputManagerPtr();
    if (!discard && manager != nullptr)
    {
        // Raw counts are halved, and y is negated because raw motion grows downwards: counts of
        // (4, 6) become a delta of (2, -3).
        manager->SetMouseDelta(m_Motion[0] * 0.5f, m_Motion[1] * -0.5f, m_Wheel[0], m_Wheel[1]);
        // While a text field has the keyboard and the manager is set to swallow keys, the queued
        // keys are not applied. They are cleared below all the same, so they do not turn up later.
        // Joysticks are not affected.
        if (!(manager->GetEatKeyPressOnTextFieldFocus() && manager->GetTextFieldInput()))
            for (const KeyEvent& key : m_KeyQueue)
                manager->SetKeyState(key.code, key.down);
        for (auto& [number, joystick] : m_Joysticks)
        {
            for (int axis = 0; axis < JoystickState::kAxisCount; ++axis)
                manager->SetJoystickAxis(number + 1, axis, joystick->axes[axis]);
            // Events are replayed in the order they came, so a press and release within one frame
            // both reach the manager.
            for (const JoystickState::ButtonEvent& event : joystick->queuedButtons)
            {
                // A device may have more buttons than the 20 that have keys; this also keeps the
                // two array reads below in range.
                if (event.button < 0 || event.button >= JoystickState::kButtonKeyCount)
                    continue;
                if (m_SharedButtonKeys[event.button] > 0)
                    manager->SetKeyState(m_SharedButtonKeys[event.button], event.down);
                if (joystick->buttonKeys[event.button] > 0)
                    manager->SetKeyState(joystick->buttonKeys[event.button], event.down);
            }
        }
    }
    // Runs for discarding calls too: Update(true) on an active back-end is how pending input is
    // thrown away.
    ClearSums();
    m_KeyQueue.clear();
    for (auto& entry : m_Joysticks)
        entry.second->queuedButtons.clear();
    return true;
}

LRESULT InputBackend::OnKeyMessage(HWND, UINT, WPARAM wParam, LPARAM lParam)
{
    const bool down = (lParam & kKeyUpBit) == 0;
    const bool extended = (lParam & kExtendedBit) != 0;
    switch (wParam)
    {
    case VK_RETURN:
        // Both Enter keys send VK_RETURN. The extended bit marks the keypad's, code 271; the main
        // one is 13.
        QueueKey(extended ? kKeyEnter : kKeyReturn, down);
        break;
    case VK_SHIFT:
        // Which shift changed is not in the message: both report their state.
        QueueKey(kKeyLeftShift, IsDown(GetAsyncKeyState(VK_LSHIFT)));
        QueueKey(kKeyRightShift, IsDown(GetAsyncKeyState(VK_RSHIFT)));
        break;
    case VK_CONTROL:
        if (extended)
            QueueKey(kKeyRightCtrl, down);
        else
        {
            // AltGr shows itself as a left Ctrl while Alt is held, so such a Ctrl moves the AltGr
            // key as well as the left Ctrl.
            if ((lParam & kContextBit) != 0)
                QueueKey(kKeyAltGr, down);
            QueueKey(kKeyLeftCtrl, down);
        }
        break;
    case VK_MENU:
        if (extended)
        {
            // On many keyboard layouts the right Alt is AltGr, so both codes are reported.
            QueueKey(kKeyAltGr, down);
            QueueKey(kKeyRightAlt, down);
        }
        else
            QueueKey(kKeyLeftAlt, down);
        break;
    default:
        // Larger values would be wrapped by the lookup's mask and hit a wrong key. A code of 0 is
        // no key and is not queued.
        if (wParam < 256)
            if (const int code = VirtualKeyToKeyCode(int(wParam)))
                QueueKey(code, down);
        break;
    }
    return 0;
}

void InputBackend::ParseRawPacket(const unsigned char* bytes, uint32_t size)
{
    RAWINPUTHEADER header;
    // The size is checked before each copy, because the packet is no longer than what was
    // received.
    if (size < sizeof(header))
    {
        ErrorString(Format("<RI> Ignored a raw input packet of %u bytes, shorter than its header.", size).c_str());
        return;
    }
    // Copied out rather than cast, so the byte buffer's alignment does not matter.
    std::memcpy(&header, bytes, sizeof(header));
    if (header.dwType != RIM_TYPEMOUSE)
        return;
    RAWMOUSE mouse;
    // Also refuses a packet whose header claims more bytes than were delivered.
    if (size < sizeof(header) + sizeof(mouse) || header.dwSize > size)
    {
        ErrorString(Format("<RI> Ignored a raw mouse packet of %u bytes, shorter than a mouse record.", size).c_str());
        return;
    }
    std::memcpy(&mouse, bytes + sizeof(header), sizeof(mouse));
    // Absolute positions, as sent by tablets or remote sessions, are not differences and would add
    // huge jumps. The wheel below counts in either case.
    if (mouse.usFlags == MOUSE_MOVE_RELATIVE)
    {
        m_Motion[0] += float(mouse.lLastX);
        m_Motion[1] += float(mouse.lLastY);
    }
    // usButtonData is unsigned but holds a signed amount: 0xFF88 is -120, which counts as -1.
    // Notches add up over the frame, so three packets make 3.
    if (mouse.usButtonFlags & RI_MOUSE_WHEEL)
        m_Wheel[1] += ClampNotch(int16_t(mouse.usButtonData));
    if (mouse.usButtonFlags & RI_MOUSE_HWHEEL)
        m_Wheel[0] += ClampNotch(int16_t(mouse.usButtonData));
}

LRESULT InputBackend::OnRawInput(HWND, UINT, WPARAM, HRAWINPUT input)
{
    // Ordinary packets fit this stack buffer, so no memory is allocated for them. The raw input
    // call expects aligned memory.
    alignas(8) unsigned char buffer[kRawBufferSize];
    std::unique_ptr<unsigned char[]> large;
    unsigned char* data = buffer;
    UINT size = kRawBufferSize;
    for (int attempt = 0; attempt < kMaxRawAttempts; ++attempt)
    {
        const UINT result = GetRawInputData(input, RID_INPUT, data, &size, sizeof(RAWINPUTHEADER));
        if (result != UINT(-1))
        {
            // The result is the number of bytes written, which bounds all reading in
            // ParseRawPacket.
            ParseRawPacket(data, result);
            return 0;
        }
        const DWORD error = GetLastError();
        if (error != DWORD(ERROR_INSUFFICIENT_BUFFER))
        {
            ErrorString(Format("<RI> Failed to get input data:\r\n%s", GetWindowsErrorText(error).c_str()).c_str());
            return 0;
        }
        // No device sends packets this large: refuse rather than allocate.
        if (size > kMaxRawPacketSize)
        {
            ErrorString(Format("<RI> Ignored a raw input packet of %u bytes, longer than %u.", size, kMaxRawPacketSize)
                            .c_str());
            return 0;
        }
        // Sized by what the failed call left in size; the next attempt reads into it. The
        // pointer's owner frees it on each way out.
        large.reset(new (std::nothrow) unsigned char[size]);
        if (!large)
        {
            ErrorString("<RI> Out of memory.");
            return 0;
        }
        data = large.get();
    }
    return 0;
}

void InputBackend::UpdateCursorPosition()
{
    InputManager* manager = GetInputManagerPtr();
    if (manager == nullptr)
        return;
    POINT point;
    if (!GetCursorPos(&point))
    {
        const DWORD error = GetLastError();
        // Windows refuses the cursor while another desktop is in front, such as the lock screen.
        // That is expected and would otherwise log an error each frame.
        if (error != DWORD(ERROR_ACCESS_DENIED))
            ErrorString(Format("<I> Failed to get cursor position:\r\n%s", GetWindowsErrorText(error).c_str()).c_str());
        return;
    }
    float position[2];
    if (ScreenToGameViewPosition(m_Window, point, position))
        manager->SetMousePosition(position[0], position[1]);
}

bool ScreenToGameViewPosition(HWND window, POINT point, float out[2])
{
    if (!IsWindowVisible(window))
        return false;
    if (!ScreenToClient(window, &point))
    {
        ErrorString(Format("<I.Mouse> Failed to convert screen coordinates to client:\r\n%s",
                           GetWindowsErrorText(GetLastError()).c_str())
                        .c_str());
        return false;
    }
    ScreenManager& screen = GetScreenManager();
    const int width = screen.GetWidth();
    const int height = screen.GetHeight();
    // Full screen without a mode change letterboxes the image: the view
    // rectangle's corner and scale map client pixels to screen pixels.
    int left = 0, top = 0;
    float scaleX = 1.0f, scaleY = 1.0f;
    screen.GetViewMapping(left, top, scaleX, scaleY);
    // A plain cast rounds towards zero, so negative values are moved down first. Client pixel -1
    // at scale 1 gives -0.5, then about -1.5, and casts to -1, where the bare cast would give 0.
    auto roundDown = [](float value)
    {
        if (value < 0.0f)
            value -= 0.99999994f;
        return int(value);
    };
    const int gx = roundDown(float(point.x - left) * scaleX + 0.5f);
    const int gy = roundDown(float(point.y - top) * scaleY + 0.5f);
    const int x = gx < 0 ? 0 : (gx > width ? width : gx);
    // Window rows count from the top, game rows from the bottom. With a height of 100, row 0
    // becomes 99 and row 99 becomes 0. Points outside the view are clamped to 0 and to the width
    // or height.
    int y = height - gy - 1;
    y = y < 0 ? 0 : (y > height ? height : y);
    out[0] = float(x);
    out[1] = float(y);
    return true;
}

void CaptureMouse(HWND window)
{
    if (window == gCaptureWindow && gCaptureCount > 0)
    {
        ++gCaptureCount;
        return;
    }
    // Giving up the capture sends WM_CAPTURECHANGED, whose handler zeroes the window and the
    // count. Both must therefore be set after this call.
    if (window != gCaptureWindow)
        ReleaseCapture();
    gCaptureWindow = window;
    gCaptureCount = 1;
    SetCapture(window);
}

void ReleaseMouseCapture()
{
    // A button released after the capture was lost finds the count at 0 and must not push it
    // below.
    if (gCaptureCount <= 0)
        return;
    if (--gCaptureCount == 0)
    {
        ReleaseCapture();
        gCaptureWindow = nullptr;
    }
}

void InitializeInput(HWND window)
{
    // A second call keeps the running back-end and its devices.
    if (gInputBackend != nullptr)
        return;
    InitVirtualKeyTable();
    printf_console("<RI> Initializing input.\r\n");
    gInputBackend = new RawInputBackend();
    // On failure the pointer goes back to null, so IsInputInitialized says no and the forwarding
    // functions take their empty answers.
    if (!gInputBackend->Initialize(window))
    {
        delete gInputBackend;
        gInputBackend = nullptr;
        printf_console("<RI> Input initialization failed.\r\n");
        return;
    }
    RegisterDeviceArrivalNotification(window);
}

bool IsInputInitialized()
{
    return gInputBackend != nullptr;
}

void RetargetInput(HWND window)
{
    if (gInputBackend != nullptr)
    {
        gInputBackend->SetTargetWindow(false, window);
        // Drops what was gathered for the old window; the manager's own frame state is cleared
        // below, even without a back-end.
        gInputBackend->Update(true);
    }
    if (InputManager* manager = GetInputManagerPtr())
        manager->ClearFrameState();
}

void ShutdownInput()
{
    // Unregistering comes before the early return, because OnInputWindowChanged may have
    // registered a window with no back-end running.
    if (gDeviceNotification != nullptr)
        UnregisterDeviceNotification(gDeviceNotification);
    gDeviceNotification = nullptr;
    if (gInputBackend == nullptr)
        return;
    gInputBackend->Shutdown();
    delete gInputBackend;
    gInputBackend = nullptr;
}

void ActivateInput()
{
    if (gInputBackend != nullptr)
        gInputBackend->SetActive(true);
}

void DeactivateInput()
{
    if (gInputBackend != nullptr)
        gInputBackend->SetActive(false);
}

void InputPreFrame()
{
    if (gInputBackend != nullptr)
        gInputBackend->Update(GetPlayerPause() == 2);
}

void InputPostFrame()
{
    if (gInputBackend != nullptr)
        gInputBackend->EndTouchFrame();
}

void ResetInputAxes()
{
    if (gInputBackend != nullptr)
        gInputBackend->Update(true);
    if (InputManager* manager = GetInputManagerPtr())
        manager->ResetInputAxes();
}

bool IsMousePresent()
{
    return gInputBackend != nullptr;
}

void InitializeTouch(HWND)
{
    // Without user32's touch calls (always so here) there is no message and
    // no touch; the window would be registered with RegisterTouchWindow.
    if (!HaveTouchEntryPoints())
        return;
    printf_console("<RI> Initialized touch support.\r\n");
}

void OnInputWindowChanged(HWND window, bool fullScreen)
{
    if (gInputBackend != nullptr)
        gInputBackend->SetTargetWindow(fullScreen, window);
    RegisterDeviceArrivalNotification(window);
    // Trails smear a full-screen game; they come back on leaving it.
    if (fullScreen && GetWindowsVersionNumber() >= 51)
    {
        // Told twice in a row (start-up after the screen manager), a second
        // reading would find our own 0 and forget the user's value.
        if (gSavedMouseTrails != 0)
            return;
        int trails = 0;
        // Values of 0 and 1 both mean that trails are off, so there is nothing to save or to
        // restore.
        if (SystemParametersInfoW(SPI_GETMOUSETRAILS, 0, &trails, 0) && trails > 1)
        {
            gSavedMouseTrails = trails;
            SystemParametersInfoW(SPI_SETMOUSETRAILS, 0, nullptr, 0);
        }
    }
    else if (!fullScreen && gSavedMouseTrails != 0)
    {
        SystemParametersInfoW(SPI_SETMOUSETRAILS, UINT(gSavedMouseTrails), nullptr, 0);
        gSavedMouseTrails = 0;
    }
}

bool DispatchPlayerMessage(const MSG* message)
{
    // Mouse messages Windows made up from pen or touch carry this mark.
    constexpr uintptr_t kPenOrTouchMask = 0xFFFFFF00u;
    constexpr uintptr_t kPenOrTouchSignature = 0xFF515700u;
    const HWND screenWindow = GetScreenManagerPtr() != nullptr ? GetScreenManager().GetWindow() : nullptr;
    // The extra information belongs to the message retrieved last, so this must run before another
    // one is fetched. The low byte is masked out because it varies between pen and touch messages.
    if ((uintptr_t(GetMessageExtraInfo()) & kPenOrTouchMask) == kPenOrTouchSignature && message->hwnd != nullptr &&
        message->hwnd == screenWindow)
    {
        // The touches themselves arrive as WM_TOUCH; their mouse copies count
        // only on the frame (a caption drag).
        if ((GetWindowLongPtrW(message->hwnd, GWL_STYLE) & WS_CAPTION) == 0)
            return false;
        RECT client;
        if (GetClientRect(message->hwnd, &client))
        {
            const LONG x = LONG(LOWORD(uintptr_t(message->lParam)));
            const LONG y = LONG(HIWORD(uintptr_t(message->lParam)));
            if (x >= client.left && x < client.right && y >= client.top && y < client.bottom)
                return false;
        }
    }
    TranslateMessage(message);
    DispatchMessageA(message);
    return true;
}

void RegisterDeviceArrivalNotification(HWND window)
{
    // The old handle is released first, so at most one registration exists and an arrival is not
    // reported twice.
    if (gDeviceNotification != nullptr)
        UnregisterDeviceNotification(gDeviceNotification);
    DEV_BROADCAST_DEVICEINTERFACE_W filter{};
    filter.dbcc_size = 32;
    filter.dbcc_devicetype = DBT_DEVTYP_DEVICEINTERFACE;
    // Null on failure; arrivals then go unnoticed until the next window.
    gDeviceNotification =
        RegisterDeviceNotificationW(window, &filter, DEVICE_NOTIFY_WINDOW_HANDLE | DEVICE_NOTIFY_ALL_INTERFACE_CLASSES);
}

void GetJoystickNames(std::vector<QueltStr>& names)
{
    if (gInputBackend != nullptr)
        gInputBackend->GetJoystickNames(names);
    else
        names.clear();
}

int GetTouchCount()
{
    return gInputBackend != nullptr ? gInputBackend->GetTouchTracker().GetTouchCount() : 0;
}

bool GetTouch(int index, Touch& out)
{
    // A negative index is refused before the cast, which would turn it into a huge unsigned one.
    return gInputBackend != nullptr && index >= 0 && gInputBackend->GetTouchTracker().GetTouch(unsigned(index), out);
}

int GetActiveTouchCount()
{
    return gInputBackend != nullptr ? gInputBackend->GetTouchTracker().GetActiveTouchCount() : 0;
}

bool IsMultiTouchEnabled()
{
    return gInputBackend != nullptr && gInputBackend->GetTouchTracker().IsMultiTouchEnabled();
}

void SetMultiTouchEnabled(bool enabled)
{
    if (gInputBackend != nullptr)
        gInputBackend->GetTouchTracker().SetMultiTouchEnabled(enabled);
}

LRESULT ProcessInputMessage(HWND window, UINT message, WPARAM wParam, LPARAM lParam, bool& handled)
{
    switch (message)
    {
    case WM_KEYDOWN:
    case WM_KEYUP:
    case WM_SYSKEYDOWN:
    case WM_SYSKEYUP:
        // Keys only join the back-end's queue here and reach the manager in the next Update.
        // Without a back-end they are dropped.
        return gInputBackend != nullptr ? gInputBackend->OnKeyMessage(window, message, wParam, lParam) : 0;
    case WM_CHAR:
        AppendTypedCharacter(char16_t(wParam));
        return 0;
    case WM_LBUTTONDOWN:
    case WM_LBUTTONDBLCLK:
        // Each press takes a capture count and each release gives one back, so dragging outside
        // the window still brings the release here. A double click counts as a press because
        // Windows sends it in place of the second one.
        CaptureMouse(window);
        SetKey(kKeyMouse0, true);
        return 0;
    case WM_LBUTTONUP:
        SetKey(kKeyMouse0, false);
        ReleaseMouseCapture();
        return 0;
    case WM_RBUTTONDOWN:
    case WM_RBUTTONDBLCLK:
        CaptureMouse(window);
        SetKey(kKeyMouse0 + 1, true);
        return 0;
    case WM_RBUTTONUP:
        SetKey(kKeyMouse0 + 1, false);
        ReleaseMouseCapture();
        return 0;
    case WM_MBUTTONDOWN:
    case WM_MBUTTONDBLCLK:
        CaptureMouse(window);
        SetKey(kKeyMouse0 + 2, true);
        return 0;
    case WM_MBUTTONUP:
        SetKey(kKeyMouse0 + 2, false);
        ReleaseMouseCapture();
        return 0;
    case WM_XBUTTONDOWN:
    case WM_XBUTTONDBLCLK:
    case WM_XBUTTONUP:
    {
        const WORD button = HIWORD(wParam);
        // Only the two known side buttons have a mapping, codes 326 and 327; anything else must
        // not touch the capture count.
        if (button != XBUTTON1 && button != XBUTTON2)
            return 0;
        const int code = button == XBUTTON1 ? kKeyMouse0 + 3 : kKeyMouse0 + 4;
        if (message == WM_XBUTTONUP)
        {
            SetKey(code, false);
            ReleaseMouseCapture();
        }
        else
        {
            CaptureMouse(window);
            SetKey(code, true);
        }
        return 0;
    }
    case WM_CAPTURECHANGED:
        // The capture has gone to another window, so the count starts again at 0 and later button
        // releases do not call ReleaseCapture.
        gCaptureWindow = nullptr;
        gCaptureCount = 0;
        return 0;
    case WM_MOUSEMOVE:
    {
        // The coordinates are signed 16-bit values: with the mouse captured left of the window,
        // 0xFFFF means -1, not 65535. They go to screen space because ScreenToGameViewPosition
        // starts from there.
        POINT point = {LONG(int16_t(LOWORD(uintptr_t(lParam)))), LONG(int16_t(HIWORD(uintptr_t(lParam))))};
        float position[2];
        InputManager* manager = GetInputManagerPtr();
        if (manager != nullptr && ClientToScreen(window, &point) && ScreenToGameViewPosition(window, point, position))
            manager->SetMousePosition(position[0], position[1]);
        return 0;
    }
    case WM_INPUT:
        if (gInputBackend != nullptr)
            gInputBackend->OnRawInput(window, message, wParam, reinterpret_cast<HRAWINPUT>(lParam));
        return 0;
    case WM_MOUSEWHEEL:
        // The wheel is already counted from raw packets, so this message adds nothing and is only
        // marked as handled.
        handled = true;
        return 0;
    case WM_DEVICECHANGE:
        return OnDeviceChangeMessage(wParam, lParam);
    case WM_TOUCH:
        // Touch points are read only through user32's touch calls, which
        // this platform lacks: the message changes nothing.
        return 0;
    default:
        return 0;
    }
}
