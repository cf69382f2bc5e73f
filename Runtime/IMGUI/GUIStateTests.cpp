/*
 * Plays GUI events against a display state and compares the resulting control IDs, focus, filtered
 * event types and names with literal values. The ID tests replay hint lists through one helper
 * that wraps a script pass around them, while others register scripts and send events through the
 * dispatcher. The expected IDs are absolute numbers, so they hold only while a test starts with a
 * fresh shared counter and asks for IDs in the written order.
 */
#include "Runtime/IMGUI/GUIState.h"

#include "Runtime/IMGUI/GUIForTests.h"
#include "Runtime/IMGUI/GUIStyle.h"
#include "Runtime/GfxDevice/ScreenManager.h"
#include "Tests/Support/LogCapture.h"

namespace
{
class GUIStateTest : public GUIDispatcherTestBase
{
protected:
    // One pass of a script over the hints; the IDs it got.
    std::vector<int> Pass(GUIControlIDList& list, const std::vector<int>& hints, int64_t type = InputEvent::kRepaint,
                          int focusType = 0)
    {
        GUIDisplayState& s = State();
        // GetControlID reads the current event's type, so the event goes in before any ID is asked
        // for. The list is the caller's and keeps its entries after EndScriptPass, which lets a
        // later pass find the same IDs.
        s.SetEvent(MakeGUIEvent(type));
        s.BeginScriptPass(&list);
        std::vector<int> ids;
        for (int h : hints)
            ids.push_back(s.GetControlID(h, focusType));
        s.EndScriptPass();
        return ids;
    }
};

TEST_F(GUIStateTest, ControlIDsAreMatchedByHintInOrderAndStayStable)
{
    GUIControlIDList list;
    struct Case
    {
        std::vector<int> hints;
        std::vector<int> ids;
        size_t entries;
    };
    // A hint with no entry after the read position gets a new ID, and so does
    // every later control of that pass; the same hints again find them.
    const Case cases[] = {
        {{5, 7, 5}, {1, 2, 3}, 3}, {{5, 7, 5}, {1, 2, 3}, 3}, {{5, 9, 7}, {1, 4, 5}, 5},
        {{5, 9, 7}, {1, 4, 5}, 5}, {{5, 7, 5}, {1, 2, 3}, 5},
    };
    // The rows share one list, so each depends on those before it. In the third row 5 still finds
    // ID 1, 9 is unknown and takes 4, and 7 then takes 5 although the entry with ID 2 has that
    // hint. The last row shows that the older entries survived: 7 gives 2 again and the list stays
    // at five.
    for (const Case& c : cases)
    {
        EXPECT_EQ(Pass(list, c.hints), c.ids);
        EXPECT_EQ(list.entries.size(), c.entries);
    }
    GUIDisplayState& s = State();
    EXPECT_EQ(s.GetControlID(5, 0), 6) << "outside a pass the shared counter answers";
    s.SetEvent(MakeGUIEvent(InputEvent::kUsed));
    s.BeginScriptPass(&list);
    EXPECT_EQ(s.GetControlID(5, 0), -1) << "a used event gives no ID";
    s.EndScriptPass();
}

TEST_F(GUIStateTest, HintsThatChangeEveryFrameDoNotGrowTheListInLayout)
{
    GUIControlIDList list;
    for (int frame = 0; frame < 100; ++frame)
    {
        // Only the middle hint is new in each frame, and the repaint repeats the hints of its
        // layout. If every unknown hint added entries for good, a hundred frames would leave far
        // more than the three that a frame uses.
        Pass(list, {1, 1000 + frame, 2}, InputEvent::kLayout);
        Pass(list, {1, 1000 + frame, 2}, InputEvent::kRepaint);
    }
    EXPECT_EQ(list.entries.size(), 3u);
    const std::vector<int> first = Pass(list, {1, 7, 2}, InputEvent::kLayout);
    EXPECT_EQ(Pass(list, {1, 7, 2}, InputEvent::kMouseDown), first) << "stable within the frame";
}

TEST_F(GUIStateTest, TheFocusWalkFindsTheNextAndPreviousControlAcrossLists)
{
    GUIControlIDList a, b, empty;
    // Keyboard-focusable controls (focus type 1): a gets 1, 2; b gets 3, 4.
    Pass(a, {10, 11}, InputEvent::kLayout, 1);
    Pass(b, {10, 11}, InputEvent::kLayout, 1);
    struct Case
    {
        int keyboard;
        bool forward;
        int expected;
    };
    const Case cases[] = {
        {1, true, 2},  {2, true, 3},  {4, true, 1}, {1, false, 4},
        {3, false, 2}, {2, false, 1}, {0, true, 1}, {0, false, 4},
    };
    // The walk follows the order of the lists and wraps: from 4 forward comes 1, from 1 backward
    // comes 4. With nothing focused (0), forward starts at the first control and backward at the
    // last. The empty list between a and b must not stop it, so 2 forward still gives 3.
    for (const Case& c : cases)
    {
        // FindNextKeyboardControl gets only the lists, not the display, so the focused control has
        // to be set before the key-down passes over them.
        State().keyboardControl = c.keyboard;
        Pass(a, {10, 11}, InputEvent::kKeyDown, 1);
        Pass(b, {10, 11}, InputEvent::kKeyDown, 1);
        EXPECT_EQ(FindNextKeyboardControl({&a, &empty, &b}, c.forward), c.expected)
            << "from " << c.keyboard << (c.forward ? " forward" : " backward");
    }
    Pass(empty, {}, InputEvent::kKeyDown, 1);
    EXPECT_EQ(FindNextKeyboardControl({&empty}, true), 0);
    EXPECT_EQ(FindNextKeyboardControl({&empty}, false), 0);
    EXPECT_EQ(FindNextKeyboardControl({}, true), 0);
}

TEST_F(GUIStateTest, TabAndShiftTabWalkTheFocusableControlsOfAllScripts)
{
    // A gets the IDs 1 and 2 (focusable) and 3 (not); B gets 4.
    AddScript("A",
              [](GUIDisplayState& s)
              {
                  s.GetControlID(10, 1);
                  s.GetControlID(11, 1);
                  s.GetControlID(12, 0);
              });
    AddScript("B", [](GUIDisplayState& s) { s.GetControlID(10, 1); });
    InputEvent tab = MakeGUIEvent(InputEvent::kKeyDown);
    tab.m_Character = 9;
    InputEvent back = tab;
    back.m_Modifiers = InputEvent::kShift;
    const struct
    {
        bool forward;
        int expected;
    } steps[] = {{true, 1}, {true, 2}, {true, 4}, {true, 1}, {false, 4}, {false, 2}, {false, 1}};
    // The walk starts with nothing focused. Control 3 has focus type 0 and is stepped over, so
    // forward 2 leads to 4, and backward 4 leads to 2.
    for (const auto& step : steps)
    {
        Send(step.forward ? tab : back);
        EXPECT_EQ(State().keyboardControl, step.expected);
    }
    Send(MakeGUIEvent(InputEvent::kMouseDown, 5, 5));
    EXPECT_EQ(State().keyboardControl, 0) << "a mouse down that no control used clears it";
}

TEST_F(GUIStateTest, TheEventFilterHidesWhatAControlMustNotSee)
{
    GUIDisplayState& s = State();
    struct Case
    {
        bool enabled;
        bool mouseInside;
        int hot;
        int control;
        int keyboard;
        int64_t type;
        int expected;
    };
    const Case cases[] = {
        // Disabled: only repaint, layout and used pass.
        {false, true, 0, 1, 0, InputEvent::kMouseDown, 11},
        {false, true, 0, 1, 0, InputEvent::kKeyDown, 11},
        {false, true, 0, 1, 0, InputEvent::kRepaint, 7},
        {false, true, 0, 1, 0, InputEvent::kLayout, 8},
        {false, true, 0, 1, 0, InputEvent::kUsed, 12},
        // Outside the clip: clicks are ignored, moves and keys are not.
        {true, false, 0, 1, 0, InputEvent::kMouseDown, 11},
        {true, false, 0, 1, 0, InputEvent::kMouseUp, 11},
        {true, false, 0, 1, 0, 10, 11},
        {true, false, 0, 1, 0, InputEvent::kMouseDrag, 3},
        {true, false, 0, 1, 0, InputEvent::kKeyDown, 4},
        // With a hot control: it keeps the mouse outside the clip.
        {true, false, 1, 1, 0, InputEvent::kMouseUp, 1},
        {true, false, 1, 2, 0, InputEvent::kMouseUp, 11},
        {true, false, 1, 2, 0, InputEvent::kMouseMove, 11},
        {true, false, 1, 2, 2, InputEvent::kKeyDown, 4},
        {true, false, 1, 2, 0, InputEvent::kKeyDown, 11},
        {true, true, 1, 2, 0, InputEvent::kMouseDown, 0},
        {false, true, 1, 1, 0, InputEvent::kMouseUp, 11},
        {true, false, 1, 2, 0, InputEvent::kRepaint, 7},
    };
    for (const Case& c : cases)
    {
        InputEvent e = MakeGUIEvent(c.type, 50, 50);
        s.SetEvent(e);
        s.clip.BeginOnGUI(s.GetEvent());
        Vector2f scroll;
        if (!c.mouseInside)
            s.clip.Push(s.GetEvent(), Rectf(0, 0, 10, 10), scroll, Vector2f(), false);
        s.enabled = c.enabled;
        s.shared->hotControl = c.hot;
        s.keyboardControl = c.keyboard;
        EXPECT_EQ(s.GetEventTypeForControl(s.GetEvent(), c.control), c.expected)
            << "type " << c.type << " enabled " << c.enabled << " inside " << c.mouseInside << " hot " << c.hot;
        // Each case needs an empty clip stack, or a pushed 10 by 10 clip would carry over into the
        // next one.
        s.clip.Clear();
    }
    s.shared->hotControl = 0;
}

class LockedScreen final : public ScreenManager
{
public:
    int GetCursorLockState() const override { return 1; }
    int GetWidth() const override { return 640; }
    int GetHeight() const override { return 480; }
};

TEST_F(GUIStateTest, WithTheCursorLockedControlsSeeTheMouseFarAway)
{
    ScreenManager* saved = GetScreenManagerPtr();
    LockedScreen locked;
    SetScreenManager(&locked);
    std::vector<Vector2f> seen;
    AddScript("A", [&seen](GUIDisplayState& s)
              { seen.push_back(Vector2f(s.GetEvent().m_MousePosition[0], s.GetEvent().m_MousePosition[1])); });
    Send(MakeGUIEvent(InputEvent::kMouseDown, 30, 40));
    // The saved manager goes back before the ASSERT, which leaves the test on failure and would
    // otherwise keep a pointer to the local LockedScreen.
    SetScreenManager(saved);
    ASSERT_EQ(seen.size(), 2u);
    for (const Vector2f& p : seen)
    {
        EXPECT_EQ(p.x, -10000.0f);
        EXPECT_EQ(p.y, -10000.0f);
    }
}

TEST_F(GUIStateTest, NamedControlsTakeTheFocusAndAControlHasOneName)
{
    GUIDisplayState& s = State();
    GUIControlIDList list;
    s.SetEvent(MakeGUIEvent(InputEvent::kLayout));
    s.BeginScriptPass(&list);
    s.SetNextControlName("first");
    // The pending name goes to the next control that asks for an ID, so each SetNextControlName
    // stands directly before its GetControlID.
    const int a = s.GetControlID(1, 1);
    s.SetNextControlName("second");
    const int b = s.GetControlID(2, 1);
    s.EndScriptPass();
    s.FocusControl("second");
    EXPECT_EQ(s.keyboardControl, b);
    EXPECT_EQ(s.GetNameOfFocusedControl(), "second");
    s.FocusControl("nothing");
    EXPECT_EQ(s.keyboardControl, 0);
    s.keyboardControl = a;
    EXPECT_EQ(s.GetNameOfFocusedControl(), "first");
    // namedControls is a raw pointer, nulled after the delete so that no later lookup follows it.
    delete s.namedControls;
    s.namedControls = nullptr;
}
} // namespace
