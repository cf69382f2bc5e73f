/*
 * Drives declared windows through the dispatcher with real events and checks order, focus,
 * modality, dragging and nesting. One script declares what m_Declared holds, the installed window
 * call runs the matching entry of m_Functions, and both write to the shared log, so a test can
 * compare the exact order of calls. Every sent event is preceded by a layout pass, which is where
 * changed declarations take effect.
 */
#include "Runtime/IMGUI/GUIWindows.h"

#include "Runtime/IMGUI/GUIForTests.h"
#include "Tests/Support/LogCapture.h"

namespace
{
class GUIWindowsTest : public GUIDispatcherTestBase
{
protected:
    void SetUp() override
    {
        GUIDispatcherTestBase::SetUp();
        // The window call is a plain function pointer without a context argument, so it reaches
        // the running fixture through this static. It is set before the call is installed and
        // cleared after the call is removed.
        sWindows = this;
        SetGUIWindowFunctionCall(&CallWindow);
    }
    void TearDown() override
    {
        SetGUIWindowFunctionCall(nullptr);
        sWindows = nullptr;
        GUIDispatcherTestBase::TearDown();
    }
    // A script that declares the windows of `declared` with their rects.
    void DeclaringScript()
    {
        AddScript("S",
                  [this](GUIDisplayState& s)
                  {
                      m_Log.push_back("S sees " + std::to_string(s.GetEvent().m_Type));
                      for (const auto& w : m_Declared)
                          m_Returned[w.first] = s.DoWindow(w.first, w.second, this, GUIContent(), nullptr, nullptr,
                                                           false, w.first == m_ModalID);
                  });
    }
    // The list is created by the first DoWindow, so a test must send an event with a declared
    // window before it uses this.
    GUIWindowList& Windows() { return *m_Dispatcher->GetWindowList(0); }
    std::vector<int> Order()
    {
        std::vector<int> ids;
        for (GUIWindow* w : Windows().windows)
            ids.push_back(w->id);
        return ids;
    }

    std::map<int, Rectf> m_Declared;
    std::map<int, Rectf> m_Returned;
    std::map<int, std::function<void(GUIDisplayState&)>> m_Functions;
    // Matches no id the tests declare, so windows are ordinary unless a test changes it.
    int m_ModalID = -100;

private:
    // The slot keeps the list between events; the state has it during one.
    static bool CallWindow(GUIWindow& w, GUIDisplayState& state)
    {
        sWindows->m_Log.push_back("W" + std::to_string(w.id) + " sees " + std::to_string(state.GetEvent().m_Type));
        auto f = sWindows->m_Functions.find(w.id);
        if (f != sWindows->m_Functions.end())
            f->second(state);
        return true;
    }
    static inline GUIWindowsTest* sWindows = nullptr;
};

TEST_F(GUIWindowsTest, AClickBringsAWindowToTheFrontAndFocusesItAClickOutsideClearsTheFocus)
{
    m_Declared = {{1, Rectf(0, 0, 100, 100)}, {2, Rectf(50, 50, 100, 100)}};
    DeclaringScript();
    Send(MakeGUIEvent(InputEvent::kMouseMove, 500, 500));
    EXPECT_EQ(Order(), (std::vector<int>{1, 2}));
    EXPECT_EQ(Windows().focusedWindowID, -1);
    // Only window 2 lies under (120, 120).
    m_Log.clear();
    Send(MakeGUIEvent(InputEvent::kMouseDown, 120, 120));
    EXPECT_EQ(Order(), (std::vector<int>{2, 1}));
    EXPECT_EQ(Windows().windows[0]->depth, 0);
    EXPECT_EQ(Windows().focusedWindowID, 2);
    // Layout: the script, then the windows' layout pass in the old order;
    // then the event goes to the clicked window before the script.
    EXPECT_EQ(m_Log,
              (std::vector<std::string>{"S:8", "S sees 8", "W1 sees 8", "W2 sees 8", "W2 sees 0", "S:0", "S sees 0"}));
    // Window 2 starts at 50, so (20, 20) hits window 1 alone and brings it back to the front.
    Send(MakeGUIEvent(InputEvent::kMouseDown, 20, 20));
    EXPECT_EQ(Order(), (std::vector<int>{1, 2}));
    EXPECT_EQ(Windows().focusedWindowID, 1);
    // A click on nothing clears the focus but leaves the order alone.
    Send(MakeGUIEvent(InputEvent::kMouseDown, 500, 500));
    EXPECT_EQ(Windows().focusedWindowID, -1);
    EXPECT_EQ(Order(), (std::vector<int>{1, 2}));
}

TEST_F(GUIWindowsTest, AWindowNotDeclaredInALayoutPassIsDroppedWithItsFocus)
{
    m_Declared = {{1, Rectf(0, 0, 100, 100)}, {2, Rectf(200, 0, 100, 100)}};
    DeclaringScript();
    Send(MakeGUIEvent(InputEvent::kMouseDown, 250, 50));
    EXPECT_EQ(Windows().focusedWindowID, 2);
    // The next event's layout pass no longer declares window 2, so EndWindows destroys it and
    // drops the focus that named it.
    m_Declared.erase(2);
    Send(MakeGUIEvent(InputEvent::kMouseMove, 0, 0));
    EXPECT_EQ(Order(), (std::vector<int>{1}));
    EXPECT_EQ(Windows().focusedWindowID, -1);
}

TEST_F(GUIWindowsTest, AModalWindowTakesTheMouseFromEverythingBehindIt)
{
    m_Declared = {{1, Rectf(0, 0, 100, 100)}, {5, Rectf(300, 300, 50, 50)}};
    m_ModalID = 5;
    DeclaringScript();
    Send(MakeGUIEvent(InputEvent::kMouseMove, 0, 0));
    ASSERT_NE(Windows().modalWindow, nullptr);
    EXPECT_EQ(Windows().modalWindow->id, 5);
    EXPECT_EQ(Order(), (std::vector<int>{1})) << "the modal window is not in the vector";
    m_Log.clear();
    // A click on window 1 goes to the modal window; the script sees ignore.
    Send(MakeGUIEvent(InputEvent::kMouseDown, 10, 10));
    EXPECT_EQ(m_Log, (std::vector<std::string>{"S:8", "S sees 8", "W5 sees 8", "W1 sees 8", "W5 sees 0", "S:11",
                                               "S sees 11"}));
    EXPECT_EQ(Windows().focusedWindowID, 5);
    LogCapture log;
    // Window 5 is still declared, now without the modal flag, yet it keeps the modal slot. Window
    // 6 comes after it in the map's order, finds the slot taken and is refused.
    m_Declared[6] = Rectf(1, 2, 3, 4);
    m_ModalID = 6;
    Send(MakeGUIEvent(InputEvent::kMouseMove, 0, 0));
    EXPECT_TRUE(log.Contains("You cannot show two modal windows at once"));
    EXPECT_FLOAT_EQ(m_Returned[6].width, 3) << "the given rect comes back";
}

TEST_F(GUIWindowsTest, DraggingMovesTheWindowAndTheNextDeclarationKeepsTheDraggedRect)
{
    m_Declared = {{1, Rectf(0, 0, 100, 100)}};
    // The top 20 units act as a title bar; the press at (10, 10) falls inside it and makes the
    // control hot.
    m_Functions[1] = [](GUIDisplayState& s) { s.DragWindow(Rectf(0, 0, 100, 20)); };
    DeclaringScript();
    EXPECT_EQ(Send(MakeGUIEvent(InputEvent::kMouseDown, 10, 10)), InputEvent::kUsed);
    InputEvent drag = MakeGUIEvent(InputEvent::kMouseDrag, 40, 30);
    drag.m_Delta[0] = 30;
    drag.m_Delta[1] = 20;
    EXPECT_EQ(Send(drag), InputEvent::kUsed);
    // The mouse up's layout pass is the next declaration.
    EXPECT_EQ(Send(MakeGUIEvent(InputEvent::kMouseUp, 40, 30)), InputEvent::kUsed);
    EXPECT_EQ(m_Dispatcher->GetSharedState().hotControl, 0);
    // Grabbed at (10, 10) and dragged to (40, 30), the window moves by (30, 20) from its corner at
    // 0, 0.
    EXPECT_FLOAT_EQ(m_Returned[1].x, 30);
    EXPECT_FLOAT_EQ(m_Returned[1].y, 20);
    EXPECT_FLOAT_EQ(m_Returned[1].width, 100);
    // The moved mark was used up by the previous declaration, and the script still passes its old
    // rect.
    Send(MakeGUIEvent(InputEvent::kMouseMove, 0, 0));
    EXPECT_FLOAT_EQ(m_Returned[1].x, 0) << "after that the script's rect again";
    LogCapture log;
    // No window function is running here, so the call must report an error and change nothing.
    State().DragWindow(Rectf());
    EXPECT_TRUE(log.Contains("Dragwindow can only be called within a window callback"));
}

TEST_F(GUIWindowsTest, AWindowDeclaredInsideAWindowFunctionIsRefused)
{
    m_Declared = {{1, Rectf(0, 0, 100, 100)}};
    // Starts out non-empty, so a width of 0 shows that the refusal's empty rect was written.
    Rectf inner(1, 1, 1, 1);
    m_Functions[1] = [&inner, this](GUIDisplayState& s)
    { inner = s.DoWindow(9, Rectf(5, 5, 5, 5), this, GUIContent(), nullptr, nullptr, false, false); };
    DeclaringScript();
    LogCapture log;
    Send(MakeGUIEvent(InputEvent::kMouseMove, 0, 0));
    EXPECT_TRUE(log.Contains("You called GUI.Window inside a another window's function"));
    EXPECT_FLOAT_EQ(inner.width, 0);
}
} // namespace
