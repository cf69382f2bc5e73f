#include "Runtime/Platform/Windows/Input/InputEventsFromMessages.h"

#include "Runtime/GfxDevice/ScreenManager.h"
#include "Runtime/Platform/Windows/Input/InputEvent.h"
#include "Runtime/Platform/Windows/Input/InputManager.h"
#include "Runtime/Platform/Windows/Input/RawInputBackend.h"

namespace
{
float gPreviousMousePosition[2] = {0.0f, 0.0f};

bool Held(int virtualKey)
{
    return (GetKeyState(virtualKey) & kKeyStateDown) != 0;
}

float WheelNotches(WPARAM wParam)
{
    return float(int16_t(HIWORD(wParam)) / WHEEL_DELTA) * 3.0f;
}
} // namespace

void ResetPreviousMouseEventPosition()
{
    gPreviousMousePosition[0] = gPreviousMousePosition[1] = 0.0f;
}

void MakeInputEventFromMessage(InputEvent& event, UINT message, WPARAM wParam, LPARAM lParam)
{
    event.Init(0);
    bool mouse = false;
    bool key = false;
    switch (message)
    {
    case WM_MOUSEMOVE:
        event.m_Type = InputEvent::kMouseMove;
        if (wParam & MK_LBUTTON)
        {
            event.m_Type = InputEvent::kMouseDrag;
            event.m_Button = 0;
        }
        if (wParam & MK_RBUTTON)
        {
            event.m_Type = InputEvent::kMouseDrag;
            event.m_Button = 1;
        }
        if (wParam & MK_MBUTTON)
        {
            event.m_Type = InputEvent::kMouseDrag;
            event.m_Button += 2;
        }
        mouse = true;
        break;
    case WM_LBUTTONDOWN:
    case WM_RBUTTONDOWN:
    case WM_MBUTTONDOWN:
    case WM_LBUTTONUP:
    case WM_RBUTTONUP:
    case WM_MBUTTONUP:
    case WM_LBUTTONDBLCLK:
    case WM_RBUTTONDBLCLK:
    case WM_MBUTTONDBLCLK:
    {
        const bool up = message == WM_LBUTTONUP || message == WM_RBUTTONUP || message == WM_MBUTTONUP;
        const bool doubleClick =
            message == WM_LBUTTONDBLCLK || message == WM_RBUTTONDBLCLK || message == WM_MBUTTONDBLCLK;
        event.m_Type = up ? InputEvent::kMouseUp : InputEvent::kMouseDown;
        if (message == WM_RBUTTONDOWN || message == WM_RBUTTONUP || message == WM_RBUTTONDBLCLK)
            event.m_Button = 1;
        else if (message == WM_MBUTTONDOWN || message == WM_MBUTTONUP || message == WM_MBUTTONDBLCLK)
            event.m_Button = 2;
        event.m_ClickCount = doubleClick ? 2 : 1;
        mouse = true;
        break;
    }
    case WM_MOUSEWHEEL:
        event.m_Type = InputEvent::kScrollWheel;
        event.m_Delta[1] = -WheelNotches(wParam);
        break;
    case WM_MOUSEHWHEEL:
        event.m_Type = InputEvent::kScrollWheel;
        event.m_Delta[0] = WheelNotches(wParam);
        break;
    case WM_KEYDOWN:
    case WM_SYSKEYDOWN:
        event.m_Type = InputEvent::kKeyDown;
        key = true;
        break;
    case WM_KEYUP:
    case WM_SYSKEYUP:
        event.m_Type = InputEvent::kKeyUp;
        key = true;
        break;
    case WM_CHAR:
        if ((lParam & (LPARAM(1) << 31)) == 0)
        {
            event.m_Type = InputEvent::kKeyDown;
            key = true;
        }
        break;
    default:
        break;
    }
    if (event.m_Type == InputEvent::kIgnore)
        return;

    if (Held(VK_SHIFT))
        event.m_Modifiers |= InputEvent::kShift;
    if (Held(VK_CONTROL))
        event.m_Modifiers |= InputEvent::kControl;
    if (Held(VK_MENU))
        event.m_Modifiers |= InputEvent::kAlt;
    if (Held(VK_LWIN) || Held(VK_RWIN))
        event.m_Modifiers |= InputEvent::kCommand;
    if (Held(VK_CAPITAL))
        event.m_Modifiers |= InputEvent::kCapsLock;

    const InputManager* manager = GetInputManagerPtr();
    const float x = manager != nullptr ? manager->GetMousePosition(0) : 0.0f;
    const float y = manager != nullptr ? manager->GetMousePosition(1) : 0.0f;
    event.m_MousePosition[0] = x;
    event.m_MousePosition[1] = float(GetScreenManager().GetHeight()) - y;

    const bool wheel = event.m_Type == InputEvent::kScrollWheel;
    if (mouse || wheel)
        event.m_Pressure = 1.0f;
    if (mouse)
    {
        event.m_Delta[0] = event.m_MousePosition[0] - gPreviousMousePosition[0];
        event.m_Delta[1] = event.m_MousePosition[1] - gPreviousMousePosition[1];
        gPreviousMousePosition[0] = event.m_MousePosition[0];
        gPreviousMousePosition[1] = event.m_MousePosition[1];
        const bool moved = event.m_Type == InputEvent::kMouseMove || event.m_Type == InputEvent::kMouseDrag;
        if (moved && event.m_Delta[0] == 0.0f && event.m_Delta[1] == 0.0f)
            event.m_Type = InputEvent::kIgnore;
        return;
    }
    if (!key)
        return;

    if (message == WM_CHAR)
    {
        const WPARAM character = wParam & 0xffff;
        if (character < 32 ? (character != 9 && character != 10 && character != 13) : character == 127)
        {
            event.m_Type = InputEvent::kIgnore;
            return;
        }
        event.m_Character = uint16_t(character);
    }
    else
    {
        int virtualKey = int(wParam & 0xff);
        if (wParam >= 256)
            virtualKey = 0;
        const bool extended = (lParam & (LPARAM(1) << 24)) != 0;
        if (wParam == VK_CONTROL)
            virtualKey = extended ? VK_RCONTROL : VK_LCONTROL;
        else if (wParam == VK_MENU)
            virtualKey = extended ? VK_RMENU : VK_LMENU;
        InitVirtualKeyTable();
        event.m_KeyCode = uint16_t(VirtualKeyToKeyCode(virtualKey));
        if (event.m_KeyCode == 0)
        {
            event.m_Type = InputEvent::kIgnore;
            return;
        }
        if ((virtualKey >= 33 && virtualKey <= 47) || (virtualKey >= 112 && !(virtualKey >= 186 && virtualKey <= 223)))
            event.m_Modifiers |= InputEvent::kFunctionKey;
    }
    if (event.m_KeyCode == 8)
        event.m_Modifiers |= InputEvent::kFunctionKey;
    if (event.m_Character == 13)
        event.m_Character = 10;
}

void QueueInputEventFromMessage(HWND, UINT message, WPARAM wParam, LPARAM lParam)
{
    InputEvent event;
    MakeInputEventFromMessage(event, message, wParam, lParam);
    GetInputEventQueue().QueueEvent(event);
}
