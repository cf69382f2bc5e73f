#include "Runtime/Platform/Windows/Input/InputEventsFromMessages.h"

#include "Runtime/GfxDevice/ScreenManager.h"
#include "Runtime/Objects/ManagerContext.h"
#include "Runtime/Objects/ObjectModelTestSetUp.h"
#include "Runtime/Platform/Windows/Input/InputEvent.h"
#include "Runtime/Platform/Windows/Input/InputManager.h"

#include <gtest/gtest.h>

#include <vector>

namespace
{
constexpr LPARAM kExtended = LPARAM(1) << 24;
constexpr LPARAM kUp = LPARAM(1) << 31;
constexpr int64_t kIgnore = InputEvent::kIgnore;

class InputEventsFromMessagesTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        EnsureObjectModelForTests();
        InputManager::InitializeClass();
        ResetInputStateForTests();
        ResetPreviousMouseEventPosition();
        m_Saved = GetManagerPtrFromContext(ManagerContext::kInputManager);
        m_Manager =
            static_cast<InputManager*>(Object::Produce(ClassID(InputManager), 0, kMemBaseObject, kCreateObjectDefault));
        SetManagerInContext(ManagerContext::kInputManager, m_Manager);
        GetInputEventQueue().Clear();
    }
    void TearDown() override
    {
        SetManagerInContext(ManagerContext::kInputManager, m_Saved);
        DestroySingleObject(m_Manager);
        ResetInputStateForTests();
        GetInputEventQueue().Clear();
    }
    InputEvent Make(UINT message, WPARAM wParam, LPARAM lParam)
    {
        InputEvent event;
        MakeInputEventFromMessage(event, message, wParam, lParam);
        return event;
    }
    Object* m_Saved = nullptr;
    InputManager* m_Manager = nullptr;
};

TEST_F(InputEventsFromMessagesTest, KeyAndCharacterMessages)
{
    const struct
    {
        const char* name;
        std::vector<int> heldKeys;
        UINT message;
        WPARAM wParam;
        LPARAM lParam;
        int64_t type;
        int keyCode;
        uint32_t modifiers;
        int character;
    } cases[] = {
        {"shift alone makes no event", {VK_SHIFT}, WM_KEYDOWN, VK_SHIFT, 0, kIgnore, 0, 0, 0},
        {"A with shift", {VK_SHIFT}, WM_KEYDOWN, 'A', 0, InputEvent::kKeyDown, 97, InputEvent::kShift, 0},
        {"its character", {VK_SHIFT}, WM_CHAR, 'A', 1, InputEvent::kKeyDown, 0, InputEvent::kShift, 'A'},
        {"keypad enter keeps 13 in its event", {}, WM_KEYDOWN, VK_RETURN, kExtended, InputEvent::kKeyDown, 13, 0, 0},
        {"its character 13 is stored as 10", {}, WM_CHAR, 13, 1, InputEvent::kKeyDown, 0, 0, 10},
        {"left control is 306, a function key",
         {VK_CONTROL},
         WM_KEYDOWN,
         VK_CONTROL,
         0,
         InputEvent::kKeyDown,
         306,
         InputEvent::kControl | InputEvent::kFunctionKey,
         0},
        {"extended control is right ctrl",
         {},
         WM_KEYUP,
         VK_CONTROL,
         kExtended | kUp,
         InputEvent::kKeyUp,
         305,
         InputEvent::kFunctionKey,
         0},
        {"AltGr's alt half is right alt",
         {VK_MENU, VK_CONTROL},
         WM_SYSKEYDOWN,
         VK_MENU,
         kExtended,
         InputEvent::kKeyDown,
         307,
         InputEvent::kAlt | InputEvent::kControl | InputEvent::kFunctionKey,
         0},
        {"F5 is a function key", {}, WM_KEYDOWN, VK_F5, 0, InputEvent::kKeyDown, 286, InputEvent::kFunctionKey, 0},
        {"';' is not", {}, WM_KEYDOWN, VK_OEM_1, 0, InputEvent::kKeyDown, 59, 0, 0},
        {"arrows are", {}, WM_KEYDOWN, VK_LEFT, 0, InputEvent::kKeyDown, 276, InputEvent::kFunctionKey, 0},
        {"backspace is", {}, WM_KEYDOWN, VK_BACK, 0, InputEvent::kKeyDown, 8, InputEvent::kFunctionKey, 0},
        {"windows key and caps lock held",
         {VK_LWIN, VK_CAPITAL},
         WM_KEYDOWN,
         'Q',
         0,
         InputEvent::kKeyDown,
         113,
         InputEvent::kCommand | InputEvent::kCapsLock,
         0},
        {"tab passes as a character", {}, WM_CHAR, 9, 1, InputEvent::kKeyDown, 0, 0, 9},
        {"escape does not", {}, WM_CHAR, 27, 1, kIgnore, 0, 0, 0},
        {"delete does not", {}, WM_CHAR, 127, 1, kIgnore, 0, 0, 0},
        {"a character released", {}, WM_CHAR, 'x', kUp, kIgnore, 0, 0, 0},
        {"virtual keys past the table", {}, WM_KEYDOWN, 0x141, 0, kIgnore, 0, 0, 0},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.name);
        ResetInputStateForTests();
        for (int key : c.heldKeys)
            RecordKeyState(key, true);
        const InputEvent event = Make(c.message, c.wParam, c.lParam);
        EXPECT_EQ(c.type, event.m_Type);
        if (c.type == kIgnore)
            continue;
        EXPECT_EQ(c.keyCode, event.m_KeyCode);
        EXPECT_EQ(c.modifiers, event.m_Modifiers);
        EXPECT_EQ(c.character, event.m_Character);
        EXPECT_EQ(0.0f, event.m_Pressure);
        EXPECT_EQ(0, event.m_DisplayIndex);
    }
}

TEST_F(InputEventsFromMessagesTest, MouseMessagesInSequence)
{
    const float height = float(GetScreenManager().GetHeight());
    const struct
    {
        const char* name;
        float x, y; // the input manager's position before the message
        UINT message;
        WPARAM wParam;
        int64_t type;
        int button;
        int clickCount;
        float dx, dy;
    } steps[] = {
        {"a move", 10, 20, WM_MOUSEMOVE, 0, InputEvent::kMouseMove, 0, 0, 10, height - 20},
        {"no motion since: dropped", 10, 20, WM_MOUSEMOVE, 0, kIgnore, 0, 0, 0, 0},
        {"left down", 10, 20, WM_LBUTTONDOWN, MK_LBUTTON, InputEvent::kMouseDown, 0, 1, 0, 0},
        {"a drag with the left button", 13, 16, WM_MOUSEMOVE, MK_LBUTTON, InputEvent::kMouseDrag, 0, 0, 3, 4},
        {"right wins over left", 14, 16, WM_MOUSEMOVE, MK_LBUTTON | MK_RBUTTON, InputEvent::kMouseDrag, 1, 0, 1, 0},
        {"middle adds two", 15, 16, WM_MOUSEMOVE, MK_RBUTTON | MK_MBUTTON, InputEvent::kMouseDrag, 3, 0, 1, 0},
        {"one wheel notch away", 99, 99, WM_MOUSEWHEEL, WPARAM(120) << 16, InputEvent::kScrollWheel, 0, 0, 0, -3},
        {"sideways", 99, 99, WM_MOUSEHWHEEL, WPARAM(120) << 16, InputEvent::kScrollWheel, 0, 0, 3, 0},
        {"towards the user, two notches", 99, 99, WM_MOUSEWHEEL, WPARAM(uint16_t(-240)) << 16, InputEvent::kScrollWheel,
         0, 0, 0, 6},
        {"the wheel left the previous position alone", 16, 16, WM_MOUSEMOVE, 0, InputEvent::kMouseMove, 0, 0, 1, 0},
        {"a double click", 16, 16, WM_MBUTTONDBLCLK, MK_MBUTTON, InputEvent::kMouseDown, 2, 2, 0, 0},
        {"right up", 16, 16, WM_RBUTTONUP, 0, InputEvent::kMouseUp, 1, 1, 0, 0},
        {"X buttons never make events", 16, 16, WM_XBUTTONDOWN, WPARAM(XBUTTON1) << 16, kIgnore, 0, 0, 0, 0},
    };
    for (const auto& s : steps)
    {
        SCOPED_TRACE(s.name);
        m_Manager->SetMousePosition(s.x, s.y);
        QueueInputEventFromMessage(nullptr, s.message, s.wParam, 0);
        InputEvent event;
        event.Init(0);
        const bool queued = GetInputEventQueue().PopEvent(event);
        ASSERT_EQ(s.type != kIgnore, queued);
        if (!queued)
            continue;
        EXPECT_EQ(s.type, event.m_Type);
        EXPECT_EQ(s.button, event.m_Button);
        EXPECT_EQ(s.clickCount, event.m_ClickCount);
        EXPECT_EQ(1.0f, event.m_Pressure);
        EXPECT_FLOAT_EQ(s.dx, event.m_Delta[0]);
        EXPECT_FLOAT_EQ(s.dy, event.m_Delta[1]);
        EXPECT_FLOAT_EQ(s.x, event.m_MousePosition[0]);
        EXPECT_FLOAT_EQ(height - s.y, event.m_MousePosition[1]);
    }
}
} // namespace
