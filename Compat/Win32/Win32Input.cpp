#include "Compat/Win32/Win32Input.h"

#include "Compat/Win32/Win32Error.h"

#include <cstring>
#include <deque>
#include <vector>

namespace
{
struct InputState
{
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
    uintptr_t nextHandle = 1;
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

short GetAsyncKeyState(int virtualKey)
{
    return IsVirtualKey(virtualKey) && State().keyDown[virtualKey] ? kKeyStateDown : short(0);
}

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
    state.capture = window;
    if (previous != nullptr && previous != window && IsWindow(previous))
        SendMessageW(previous, WM_CAPTURECHANGED, 0, LPARAM(window));
    return previous;
}

BOOL ReleaseCapture()
{
    InputState& state = State();
    const HWND previous = state.capture;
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
    for (UINT i = 0; i < count; ++i)
        if (devices[i].usUsagePage != 0x01)
        {
            SetLastError(ERROR_INVALID_PARAMETER);
            return FALSE;
        }
    std::vector<RAWINPUTDEVICE>& registered = State().registered;
    for (UINT i = 0; i < count; ++i)
    {
        bool replaced = false;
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

void RecordCursorPos(LONG x, LONG y)
{
    State().cursor = {x, y};
}

HRAWINPUT QueueRawInputPacket(const void* bytes, size_t size)
{
    InputState& state = State();
    if (state.packets.size() >= kMaxQueuedPackets)
        state.packets.pop_front();
    InputState::Packet packet;
    packet.handle = state.nextHandle++;
    const unsigned char* begin = static_cast<const unsigned char*>(bytes);
    packet.bytes.assign(begin, begin + size);
    state.packets.push_back(std::move(packet));
    return reinterpret_cast<HRAWINPUT>(state.packets.back().handle);
}

UINT GetRegisteredRawInputDeviceCountForTests()
{
    return UINT(State().registered.size());
}

void ResetInputStateForTests()
{
    State() = InputState();
}
