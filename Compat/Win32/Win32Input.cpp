/*
 * Turns X11 events into Windows input messages and keeps the key, cursor, capture and raw input
 * state that the Windows calls report. TranslateX11InputEvent sends each event to a translator,
 * which updates the shared InputState and appends messages to the caller's list. Raw mouse data
 * takes a second path: QueueRawMouse stores a packet and appends a WM_INPUT whose lParam is the
 * packet's handle, which GetRawInputData later trades for the bytes. That path is open only after
 * RegisterRawInputDevices has named the mouse.
 */
#include "Compat/Win32/Win32Input.h"

#include "Compat/Win32/Win32CursorX11.h"
#include "Compat/Win32/Win32Error.h"
#include "Compat/Win32/Win32InputKeysyms.h"
#include "Compat/Win32/Win32Monitors.h"
#include "Compat/Win32/Win32WindowX11.h"

#include <atomic>
#include <cstdlib>
#include <cstring>
#include <deque>
#include <vector>

namespace
{
// Held as one record so that ResetInputStateForTests can restore every default with a single
// assignment. It has no lock, so its users must not run at the same time.
struct InputState
{
    // Indexed by virtual key, with shared keys such as VK_SHIFT and their left and right forms in
    // separate slots. Check an index from outside with IsVirtualKey first.
    bool keyDown[256] = {};
    POINT cursor = {0, 0};
    HWND capture = nullptr;
    std::vector<RAWINPUTDEVICE> registered;
    // Packets by handle value; a handle is spent once its packet was read.
    struct Packet
    {
        uintptr_t handle;
        std::vector<unsigned char> bytes;
    };
    std::deque<Packet> packets;
    // Starts at 1, so the first packets do not get a handle that reads as null.
    uintptr_t nextHandle = 1;
    // The last pointer position on the screen, for raw motion.
    bool havePointer = false;
    // Differs from cursor: SetCursorPos and button events move cursor, while only TranslateMotion
    // writes this, so steps are measured from one motion event to the next.
    POINT pointer = {0, 0};
    DWORD registrationError = 0;
    // Counts down by one for each registration made to fail; at 0 registrations work again.
    int registrationFailures = 0;
    // The press a second one may make a double click of; a double click
    // itself starts no new one.
    struct Press
    {
        HWND window = nullptr;
        unsigned button = 0;
        unsigned long time = 0;
        POINT at = {0, 0};
    } lastPress;
};

InputState& State()
{
    static InputState state;
    return state;
}

// Keeps the queue of unread packets short: a producer that outruns its
// reader loses the oldest, as a full system queue does.
constexpr size_t kMaxQueuedPackets = 4096;

bool IsVirtualKey(int key)
{
    return key >= 0 && key < 256;
}

bool ClientOrigin(HWND window, POINT& origin)
{
    RECT rect;
    if (!GetWindowRect(window, &rect))
        return false;
    // The stand-in's windows have no frame: the client area starts at the
    // window's corner.
    origin = {rect.left, rect.top};
    return true;
}
} // namespace

// Reports only whether the key is down. The range test comes first because it guards the array
// index.
short GetAsyncKeyState(int virtualKey)
{
    return IsVirtualKey(virtualKey) && State().keyDown[virtualKey] ? kKeyStateDown : short(0);
}

// Reads the same live table, so the answer follows the last translated event, not the message
// being handled.
short GetKeyState(int virtualKey)
{
    return GetAsyncKeyState(virtualKey);
}

BOOL GetCursorPos(POINT* point)
{
    if (point == nullptr)
    {
        SetLastError(ERROR_INVALID_PARAMETER);
        return FALSE;
    }
    *point = State().cursor;
    return TRUE;
}

// With the window's corner at (100, 50), screen point (130, 45) becomes (30, -5). On failure the
// point is left unchanged.
BOOL ScreenToClient(HWND window, POINT* point)
{
    POINT origin;
    if (point == nullptr || !ClientOrigin(window, origin))
        return FALSE;
    point->x -= origin.x;
    point->y -= origin.y;
    return TRUE;
}

BOOL ClientToScreen(HWND window, POINT* point)
{
    POINT origin;
    if (point == nullptr || !ClientOrigin(window, origin))
        return FALSE;
    point->x += origin.x;
    point->y += origin.y;
    return TRUE;
}

HWND SetCapture(HWND window)
{
    InputState& state = State();
    const HWND previous = state.capture;
    // Stored before the message goes out, so a handler of WM_CAPTURECHANGED that calls GetCapture
    // already sees the new owner.
    state.capture = window;
    // Setting the same window again sends nothing, and IsWindow covers a previous owner that has
    // since been destroyed.
    if (previous != nullptr && previous != window && IsWindow(previous))
        SendMessageW(previous, WM_CAPTURECHANGED, 0, LPARAM(window));
    return previous;
}

BOOL ReleaseCapture()
{
    InputState& state = State();
    const HWND previous = state.capture;
    // Cleared before the message for the same reason as in SetCapture: the handler must find the
    // capture gone.
    state.capture = nullptr;
    if (previous != nullptr && IsWindow(previous))
        SendMessageW(previous, WM_CAPTURECHANGED, 0, 0);
    return TRUE;
}

HWND GetCapture()
{
    return State().capture;
}

BOOL RegisterRawInputDevices(const RAWINPUTDEVICE* devices, UINT count, UINT size)
{
    if (devices == nullptr || count == 0 || size != sizeof(RAWINPUTDEVICE))
    {
        SetLastError(ERROR_INVALID_PARAMETER);
        return FALSE;
    }
    // The whole array is checked before anything is stored, so a refused call leaves the earlier
    // registrations as they were.
    for (UINT i = 0; i < count; ++i)
        if (devices[i].usUsagePage != 0x01)
        {
            SetLastError(ERROR_INVALID_PARAMETER);
            return FALSE;
        }
    if (State().registrationFailures > 0)
    {
        --State().registrationFailures;
        SetLastError(State().registrationError);
        return FALSE;
    }
    std::vector<RAWINPUTDEVICE>& registered = State().registered;
    for (UINT i = 0; i < count; ++i)
    {
        bool replaced = false;
        // Usage page and usage together are the key. Registering page 1, usage 2 twice leaves one
        // entry holding the later flags and target, also when both stand in the same array.
        for (RAWINPUTDEVICE& known : registered)
            if (known.usUsagePage == devices[i].usUsagePage && known.usUsage == devices[i].usUsage)
            {
                known = devices[i];
                replaced = true;
            }
        if (!replaced)
            registered.push_back(devices[i]);
    }
    return TRUE;
}

void FailRawInputRegistrationForTests(DWORD error, int count)
{
    State().registrationError = error;
    State().registrationFailures = count;
}

UINT GetDoubleClickTime()
{
    return 500;
}

namespace
{
// Atomic so that it can be read and set from different threads; relaxed order is enough because no
// other data depends on it.
std::atomic<UINT> gCaretBlinkTime{530};
}

UINT GetCaretBlinkTime()
{
    return gCaretBlinkTime.load(std::memory_order_relaxed);
}

BOOL SetCaretBlinkTime(UINT milliseconds)
{
    gCaretBlinkTime.store(milliseconds, std::memory_order_relaxed);
    return TRUE;
}

// A packet can be read once. Asking for the size with null data, or passing too short a buffer,
// leaves it queued, so the caller can come back with enough room. After a successful copy the
// handle is unknown and gives ERROR_INVALID_HANDLE.
UINT GetRawInputData(HRAWINPUT input, UINT command, void* data, UINT* size, UINT headerSize)
{
    if (command != RID_INPUT || size == nullptr || headerSize != sizeof(RAWINPUTHEADER))
    {
        SetLastError(ERROR_INVALID_PARAMETER);
        return UINT(-1);
    }
    std::deque<InputState::Packet>& packets = State().packets;
    for (auto it = packets.begin(); it != packets.end(); ++it)
    {
        if (it->handle != uintptr_t(input))
            continue;
        // Kept in a local because the packet is gone by the time the size is returned.
        const UINT needed = UINT(it->bytes.size());
        if (data == nullptr)
        {
            *size = needed;
            return 0;
        }
        if (*size < needed)
        {
            *size = needed;
            SetLastError(ERROR_INSUFFICIENT_BUFFER);
            return UINT(-1);
        }
        if (needed != 0)
            std::memcpy(data, it->bytes.data(), needed);
        packets.erase(it);
        return needed;
    }
    SetLastError(ERROR_INVALID_HANDLE);
    return UINT(-1);
}

void RecordKeyState(int virtualKey, bool down)
{
    if (IsVirtualKey(virtualKey))
        State().keyDown[virtualKey] = down;
}

BOOL SetCursorPos(int x, int y)
{
    State().cursor = {LONG(x), LONG(y)};
    // The real pointer follows when there is a display.
    X11Cursors::Warp(x, y);
    return TRUE;
}

void RecordCursorPos(LONG x, LONG y)
{
    State().cursor = {x, y};
}

HRAWINPUT QueueRawInputPacket(const void* bytes, size_t size)
{
    InputState& state = State();
    // Dropping the oldest packet does not withdraw its WM_INPUT message; reading that handle later
    // fails with ERROR_INVALID_HANDLE.
    if (state.packets.size() >= kMaxQueuedPackets)
        state.packets.pop_front();
    InputState::Packet packet;
    packet.handle = state.nextHandle++;
    const unsigned char* begin = static_cast<const unsigned char*>(bytes);
    // The bytes are copied, so the caller's packet may be a local variable.
    packet.bytes.assign(begin, begin + size);
    state.packets.push_back(std::move(packet));
    return reinterpret_cast<HRAWINPUT>(state.packets.back().handle);
}

UINT GetRegisteredRawInputDeviceCountForTests()
{
    return UINT(State().registered.size());
}

// Handles start from 1 again afterwards. The caret blink time is held outside the record and keeps
// its value.
void ResetInputStateForTests()
{
    State() = InputState();
}

namespace
{
constexpr UINT kActivate = 0x0006; // WM_ACTIVATE
bool RawMouseRegistered()
{
    for (const RAWINPUTDEVICE& device : State().registered)
        if (device.usUsagePage == 0x01 && device.usUsage == 0x02)
            return true;
    return false;
}

MSG Message(HWND window, UINT message, WPARAM wParam, LPARAM lParam)
{
    MSG msg = {};
    msg.hwnd = window;
    msg.message = message;
    msg.wParam = wParam;
    msg.lParam = lParam;
    return msg;
}

// In X, button 2 is the middle one and button 3 the right one, hence the crossed order against the
// Windows names.
WPARAM MouseKeyFlags(unsigned state)
{
    WPARAM flags = 0;
    if (state & X11Windows::kButton1Mask)
        flags |= MK_LBUTTON;
    if (state & X11Windows::kButton2Mask)
        flags |= MK_MBUTTON;
    if (state & X11Windows::kButton3Mask)
        flags |= MK_RBUTTON;
    if (state & X11Windows::kShiftMask)
        flags |= MK_SHIFT;
    if (state & X11Windows::kControlMask)
        flags |= MK_CONTROL;
    return flags;
}

// Each coordinate is cut to 16 bits with its sign kept in the pattern: -5 becomes 0xFFFB, which a
// reader gets back by casting the word to a signed 16-bit value. Points left of or above the
// client area therefore survive.
LPARAM ClientPoint(int x, int y)
{
    return MAKELPARAM(WORD(int16_t(x)), WORD(int16_t(y)));
}

// A mouse packet as raw input delivers it, when the window asked.
void QueueRawMouse(HWND window, LONG dx, LONG dy, WORD buttonFlags, int16_t wheel, std::vector<MSG>& messages,
                   WORD moveFlags = MOUSE_MOVE_RELATIVE)
{
    if (!RawMouseRegistered())
        return;
    RAWINPUT packet = {};
    packet.header.dwType = RIM_TYPEMOUSE;
    packet.header.dwSize = sizeof(packet);
    packet.data.mouse.usFlags = moveFlags;
    packet.data.mouse.usButtonFlags = buttonFlags;
    packet.data.mouse.usButtonData = WORD(wheel);
    packet.data.mouse.lLastX = dx;
    packet.data.mouse.lLastY = dy;
    // Queued first because the message needs the handle that queuing returns.
    const HRAWINPUT handle = QueueRawInputPacket(&packet, sizeof(packet));
    messages.push_back(Message(window, WM_INPUT, 0, reinterpret_cast<LPARAM>(handle)));
}

void TranslateKey(HWND window, const X11Windows::Event& event, std::vector<MSG>& messages)
{
    InputState& state = State();
    const KeysymVirtualKey key = KeysymToVirtualKey(event.baseKeysym);
    const bool altGr = event.baseKeysym == 0xfe03; // ISO_Level3_Shift
    // X's modifier state is the one from before the event, so the press of Alt itself does not
    // show in the mask and has to be recognised by its key.
    const bool altHeld = (event.state & X11Windows::kAltMask) != 0 || key.virtualKey == VK_MENU || altGr;
    // X key codes lie 8 above the keyboard's own: code 38 gives scan code 30 (0x1e), the A key.
    // Codes below 8 would wrap, so they give 0.
    const unsigned scanCode = event.code >= 8 ? event.code - 8 : 0;
    // A key without a virtual key skips the key messages but can still produce characters below.
    if (key.virtualKey != 0)
    {
        // Must be read before the slot is overwritten; a press of a key already down is an
        // auto-repeat and is marked so in lParam.
        const bool wasDown = state.keyDown[key.virtualKey];
        state.keyDown[key.virtualKey] = event.down;
        // The side slot has to be current before the shared one is worked out. Releasing left
        // Shift while right Shift is held leaves VK_LSHIFT off and VK_RSHIFT on, so VK_SHIFT stays
        // on.
        if (key.sideKey != 0)
            state.keyDown[key.sideKey] = event.down;
        // With a side key held the shared one stays down.
        if (!event.down && key.virtualKey == VK_SHIFT)
            state.keyDown[VK_SHIFT] = state.keyDown[VK_LSHIFT] || state.keyDown[VK_RSHIFT];
        if (!event.down && key.virtualKey == VK_CONTROL)
            state.keyDown[VK_CONTROL] = state.keyDown[VK_LCONTROL] || state.keyDown[VK_RCONTROL];
        if (!event.down && key.virtualKey == int(VK_MENU))
            state.keyDown[VK_MENU] = state.keyDown[VK_LMENU] || state.keyDown[VK_RMENU];
        // Alt turns key messages into system ones, unless Control is held too.
        const bool control = (event.state & X11Windows::kControlMask) != 0;
        // Alt+F4 thus comes as WM_SYSKEYDOWN and Ctrl+Alt+F4 as WM_KEYDOWN. AltGr is kept out, so
        // it sends plain key messages although altHeld is set for it.
        const bool system = altHeld && !control && !altGr;
        const UINT message = event.down ? (system ? WM_SYSKEYDOWN : WM_KEYDOWN) : (system ? WM_SYSKEYUP : WM_KEYUP);
        // AltGr comes as a left control with the Alt context, then the
        // right Alt, as Windows reports it.
        if (altGr)
        {
            state.keyDown[VK_CONTROL] = state.keyDown[VK_LCONTROL] = event.down;
            messages.push_back(Message(window, message, WPARAM(VK_CONTROL),
                                       MakeKeyMessageLParam(0x1d, false, true, wasDown, !event.down)));
        }
        messages.push_back(
            Message(window, message, WPARAM(key.virtualKey),
                    MakeKeyMessageLParam(scanCode, key.extended, altHeld, event.down && wasDown, !event.down)));
    }
    // Characters come from presses only, repeats included, and follow the key message in the list.
    if (!event.down)
        return;
    const bool control = (event.state & X11Windows::kControlMask) != 0;
    // The base keysym stands in when the event carries no translated one. Keys that give no
    // character yield 0 and stop here.
    const uint32_t codePoint = KeysymToCodePoint(event.keysym != 0 ? event.keysym : event.baseKeysym, control);
    if (codePoint == 0)
        return;
    char16_t units[2];
    // A code point above U+FFFF takes two units and so two WM_CHAR messages: U+1F600 is sent as
    // 0xD83D, then 0xDE00.
    const int count = CodePointToUtf16(codePoint, units);
    const LPARAM lParam = MakeKeyMessageLParam(scanCode, key.extended, altHeld, false, false);
    for (int i = 0; i < count; ++i)
        messages.push_back(Message(window, WM_CHAR, WPARAM(units[i]), lParam));
}

// Whether this press of a button makes a double click of the previous one:
// the same window and button, within the double-click time and rectangle.
// A double click starts no new one, so a third press is a plain one.
bool IsDoubleClick(HWND window, const X11Windows::Event& event, bool doubleClicks)
{
    // A reference, so the assignments below replace the remembered press for the next call. It
    // must be called once per press, since each call changes that memory.
    InputState::Press& last = State().lastPress;
    const int halfWidth = GetSystemMetrics(SM_CXDOUBLECLK) / 2;
    const int halfHeight = GetSystemMetrics(SM_CYDOUBLECLK) / 2;
    // X's times are 32-bit milliseconds that wrap.
    const uint32_t elapsed = uint32_t(event.time) - uint32_t(last.time);
    // The subtraction is unsigned and stays right across the wrap: from 0xFFFFFF00 to 0x00000064
    // it gives 0x164, or 356 ms, which is within 500. The distance is taken on the screen, half
    // the rectangle to each side.
    const bool doubled = doubleClicks && last.window == window && last.button == event.code &&
                         elapsed <= GetDoubleClickTime() && std::abs(event.rootX - last.at.x) <= halfWidth &&
                         std::abs(event.rootY - last.at.y) <= halfHeight;
    if (doubled)
        last = InputState::Press();
    else
        last = {window, event.code, event.time, {event.rootX, event.rootY}};
    return doubled;
}

void TranslateButton(HWND window, const X11Windows::Event& event, bool doubleClicks, std::vector<MSG>& messages)
{
    InputState& state = State();
    state.cursor = {event.rootX, event.rootY};
    const LPARAM point = ClientPoint(event.x, event.y);
    // X reports the buttons held before this event, while Windows wants those held after it, so
    // the cases below set or clear the button's own bit. A lone left press starts from 0 and ends
    // with MK_LBUTTON; its release starts with the bit and ends with 0.
    WPARAM flags = MouseKeyFlags(event.state);
    // Wheel codes 4 to 7 are left out, so a notch between two clicks does not disturb the
    // remembered press.
    const bool clickButton = event.code <= 3 || event.code == 8 || event.code == 9;
    // The order of the tests matters: IsDoubleClick changes the remembered press, so it may run
    // only for the press of a real button.
    const bool doubled = event.down && clickButton && IsDoubleClick(window, event, doubleClicks);
    switch (event.code)
    {
    case 1:
        state.keyDown[VK_LBUTTON] = event.down;
        flags = event.down ? (flags | MK_LBUTTON) : (flags & ~MK_LBUTTON);
        messages.push_back(
            Message(window, event.down ? (doubled ? WM_LBUTTONDBLCLK : WM_LBUTTONDOWN) : WM_LBUTTONUP, flags, point));
        break;
    case 2:
        flags = event.down ? (flags | MK_MBUTTON) : (flags & ~MK_MBUTTON);
        messages.push_back(
            Message(window, event.down ? (doubled ? WM_MBUTTONDBLCLK : WM_MBUTTONDOWN) : WM_MBUTTONUP, flags, point));
        break;
    case 3:
        flags = event.down ? (flags | MK_RBUTTON) : (flags & ~MK_RBUTTON);
        messages.push_back(
            Message(window, event.down ? (doubled ? WM_RBUTTONDBLCLK : WM_RBUTTONDOWN) : WM_RBUTTONUP, flags, point));
        break;
    case 4:
    case 5:
    case 6:
    case 7:
    {
        // A wheel notch is a press and a release; the press stands for it.
        if (!event.down)
            break;
        // Code 4 is up, 5 down, 6 left and 7 right; up and right are positive. Code 5 gives -120,
        // which goes into the high word as 0xFF88. The cast to uint16_t there keeps the sign from
        // spreading into the bits above.
        const int16_t amount = int16_t(event.code == 4 || event.code == 7 ? WHEEL_DELTA : -WHEEL_DELTA);
        const bool vertical = event.code <= 5;
        QueueRawMouse(window, 0, 0, vertical ? RI_MOUSE_WHEEL : RI_MOUSE_HWHEEL, amount, messages);
        // The wheel messages carry screen coordinates.
        messages.push_back(Message(window, vertical ? WM_MOUSEWHEEL : WM_MOUSEHWHEEL,
                                   (WPARAM(uint16_t(amount)) << 16) | flags, ClientPoint(event.rootX, event.rootY)));
        break;
    }
    case 8:
    case 9:
    {
        // Both extra buttons share the same messages, so the high word of wParam tells them apart.
        const WORD which = event.code == 8 ? XBUTTON1 : XBUTTON2;
        messages.push_back(Message(window, event.down ? (doubled ? WM_XBUTTONDBLCLK : WM_XBUTTONDOWN) : WM_XBUTTONUP,
                                   (WPARAM(which) << 16) | flags, point));
        break;
    }
    default:
        break;
    }
}

void TranslateMotion(HWND window, const X11Windows::Event& event, std::vector<MSG>& messages)
{
    InputState& state = State();
    // Without the devices' own motion, the pointer's steps stand for it.
    if (state.havePointer && !X11Windows::HasRawMotion())
    {
        // From (100, 50) to (103, 48) the step is 3, -2. The first motion event has nothing to be
        // measured against and gives no raw packet.
        const LONG dx = event.rootX - state.pointer.x;
        const LONG dy = event.rootY - state.pointer.y;
        if (dx != 0 || dy != 0)
            QueueRawMouse(window, dx, dy, 0, 0, messages);
    }
    state.havePointer = true;
    // Updated even when the devices report their own motion, so a later step is measured from the
    // latest position.
    state.pointer = {event.rootX, event.rootY};
    state.cursor = state.pointer;
    messages.push_back(Message(window, WM_MOUSEMOVE, MouseKeyFlags(event.state), ClientPoint(event.x, event.y)));
}
} // namespace

// Null means either that no mouse is registered or that it was registered without a target window.
HWND GetRawMouseTarget()
{
    for (const RAWINPUTDEVICE& device : State().registered)
        if (device.usUsagePage == 0x01 && device.usUsage == 0x02)
            return device.hwndTarget;
    return nullptr;
}

void TranslateX11RawMotion(HWND target, const X11Windows::Event& event, std::vector<MSG>& messages)
{
    // An absolute position of (0, 0) is a real place and is passed on, whereas a relative step of
    // (0, 0) says nothing and is dropped.
    if (event.absolute)
        QueueRawMouse(target, LONG(event.rawX), LONG(event.rawY), 0, 0, messages, MOUSE_MOVE_ABSOLUTE);
    else if (event.rawX != 0 || event.rawY != 0)
        QueueRawMouse(target, LONG(event.rawX), LONG(event.rawY), 0, 0, messages);
}

// Only appends to messages and sends nothing itself, so the caller decides when they are
// delivered. One event may add several messages or none, and their order in the list is the order
// they are meant to arrive in.
void TranslateX11InputEvent(HWND window, const X11Windows::Event& event, bool doubleClicks, std::vector<MSG>& messages)
{
    switch (event.kind)
    {
    case X11Windows::Event::kKey:
        TranslateKey(window, event, messages);
        break;
    case X11Windows::Event::kButton:
        TranslateButton(window, event, doubleClicks, messages);
        break;
    case X11Windows::Event::kMotion:
        TranslateMotion(window, event, messages);
        break;
    case X11Windows::Event::kFocus:
        messages.push_back(Message(window, kActivate, event.down ? 1 : 0, 0));
        break;
    default:
        break;
    }
}
