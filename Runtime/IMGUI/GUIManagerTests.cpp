/*
 * Drives the dispatcher with fake scripts and compares the calls they log, so order as well as
 * delivery is checked. A log entry is the script's name and the event type it saw: 8 is layout, 7
 * repaint, 0 mouse down, 2 mouse move, 4 key down, and "/direct" marks a script without layout.
 * Events go in either through Send, which returns the event's type after the dispatch, or through
 * the input queue and ProcessInputEvents. The last test needs no fixture: it runs the module's
 * set-up and clean-up on the real globals and puts the earlier ones back.
 */
#include "Runtime/IMGUI/GUIManager.h"

#include "Runtime/IMGUI/GUIForTests.h"
#include "Runtime/IMGUI/GUIStyle.h"
#include "Runtime/Objects/ModuleInterfaces.h"
#include "Runtime/Player/PlayerLoopCallbacks.h"

namespace
{
// A global because DialogSource is a plain function pointer: the lambda in AddDialog cannot
// capture the fixture and reads this instead.
ListNode<MonoBehaviour>* gPendingDialog = nullptr;

// Adds a clean input queue and a controllable authorization dialog to the base fixture.
class GUIManagerTest : public GUIDispatcherTestBase
{
protected:
    void SetUp() override
    {
        GUIDispatcherTestBase::SetUp();
        // The queue is shared by the whole process, so events left by another test would be
        // dispatched here.
        GetInputEventQueue().Clear();
        gPendingDialog = nullptr;
    }
    void TearDown() override
    {
        // The node lives in a fake script held by the fixture, so the pointer must not outlast it.
        gPendingDialog = nullptr;
        GetInputEventQueue().Clear();
        GUIDispatcherTestBase::TearDown();
    }
    // A script the dispatcher does not list, handed out as the pending
    // authorization request's dialog while gPendingDialog points at it.
    FakeGUIScript& AddDialog(const std::string& name)
    {
        // Held by unique_ptr, so the script's address, and with it the returned reference and the
        // node, stays valid when the vector grows.
        m_Scripts.push_back(std::make_unique<FakeGUIScript>());
        FakeGUIScript& s = *m_Scripts.back();
        s.name = name;
        m_ByNode[&s.node] = &s;
        // The source is asked again later, so a test answers the request just by setting
        // gPendingDialog to null.
        m_Dispatcher->SetDialogSource([]() { return gPendingDialog; });
        return s;
    }
};

// While a request is pending its dialog takes every event and repaint
// alone, layout first, whatever its display mask; the scripts, with or
// without layout, get nothing until the request is answered.
TEST_F(GUIManagerTest, APendingAuthorizationDialogTakesEveryEventAlone)
{
    AddScript("A", nullptr);
    AddScript("direct", nullptr).usesLayout = false;
    FakeGUIScript& dialog = AddDialog("dialog");
    // Mask 2 has only bit 1 set and so leaves out display 0, where these events go; the dialog
    // must get them all the same.
    dialog.mask = 2;
    gPendingDialog = &dialog.node;
    Send(MakeGUIEvent(InputEvent::kMouseDown));
    EXPECT_EQ(m_Log, (std::vector<std::string>{"dialog:8", "dialog:0"}));
    m_Log.clear();
    Send(MakeGUIEvent(InputEvent::kRepaint), false);
    EXPECT_EQ(m_Log, (std::vector<std::string>{"dialog:8", "dialog:7"}));

    m_Log.clear();
    gPendingDialog = nullptr;
    Send(MakeGUIEvent(InputEvent::kMouseDown));
    // With the request answered, the script without layout runs first and only then does A get its
    // layout and event.
    EXPECT_EQ(m_Log, (std::vector<std::string>{"direct:0/direct", "A:8", "A:0"}));
}

// Without any GUI script the dialog still gets its events, and uses them.
TEST_F(GUIManagerTest, TheDialogGetsEventsWhenNoScriptHasOnGUI)
{
    FakeGUIScript& dialog = AddDialog("dialog");
    // Uses up key events only, so the layout pass before them goes through unchanged.
    dialog.onGUI = [](GUIDisplayState& s)
    {
        if (s.GetEvent().m_Type == InputEvent::kKeyDown)
            s.GetEvent().m_Type = InputEvent::kUsed;
    };
    gPendingDialog = &dialog.node;
    EXPECT_EQ(Send(MakeGUIEvent(InputEvent::kKeyDown)), InputEvent::kUsed);
    EXPECT_EQ(m_Log, (std::vector<std::string>{"dialog:8", "dialog:4"}));
    m_Log.clear();
    gPendingDialog = nullptr;
    // With neither dialog nor scripts nobody can use the event, so its type comes back unchanged.
    EXPECT_EQ(Send(MakeGUIEvent(InputEvent::kKeyDown)), InputEvent::kKeyDown);
    EXPECT_TRUE(m_Log.empty());
}

// Layout runs in list order both times. Repaint is reversed so that the script first offered an
// event, here A, is painted last and ends up on top.
TEST_F(GUIManagerTest, EqualDepthsGetEventsInListOrderAndRepaintInReverse)
{
    AddScript("A", nullptr);
    AddScript("B", nullptr);
    Send(MakeGUIEvent(InputEvent::kMouseMove));
    EXPECT_EQ(m_Log, (std::vector<std::string>{"A:8", "B:8", "A:2", "B:2"}));
    m_Log.clear();
    Send(MakeGUIEvent(InputEvent::kRepaint), false);
    EXPECT_EQ(m_Log, (std::vector<std::string>{"A:8", "B:8", "B:7", "A:7"}));
}

// "back" is added first, so list order alone would give the wrong result: depth -1 must beat depth
// 5 for events and be painted over it. Layout still follows the list, not the depth.
TEST_F(GUIManagerTest, LowerDepthsComeFirstInEventsAndLastInRepaints)
{
    AddScript("back", nullptr).depth = 5;
    AddScript("front", nullptr).depth = -1;
    Send(MakeGUIEvent(InputEvent::kMouseMove));
    EXPECT_EQ(m_Log, (std::vector<std::string>{"back:8", "front:8", "front:2", "back:2"}));
    m_Log.clear();
    Send(MakeGUIEvent(InputEvent::kRepaint), false);
    EXPECT_EQ(m_Log, (std::vector<std::string>{"back:8", "front:8", "back:7", "front:7"}));
}

TEST_F(GUIManagerTest, ScriptsWithoutLayoutGetOnlyTheEventUntilOneUsesIt)
{
    // The eater comes first in the list and uses the event, so "late" must not appear in the log.
    AddScript("eater", [](GUIDisplayState& s) { s.GetEvent().m_Type = InputEvent::kUsed; }).usesLayout = false;
    AddScript("late", nullptr).usesLayout = false;
    AddScript("other display", nullptr).mask = 2;
    EXPECT_EQ(Send(MakeGUIEvent(InputEvent::kKeyDown)), InputEvent::kUsed);
    EXPECT_EQ(m_Log, (std::vector<std::string>{"eater:4/direct"}));
    m_Log.clear();
    // The last argument is the display: mask 2 is 1 << 1, so only this script answers for display
    // 1.
    Send(MakeGUIEvent(InputEvent::kKeyDown, 0, 0, 1));
    EXPECT_EQ(m_Log, (std::vector<std::string>{"other display:8", "other display:4"}));
    m_Log.clear();
    Send(MakeGUIEvent(InputEvent::kKeyDown, 0, 0, 8));
    EXPECT_TRUE(m_Log.empty()) << "eight displays only";
}

// Follows one button through press, drag and release, first through the queue and then with keys.
// Used events leave the queue and unused ones stay for other readers.
TEST_F(GUIManagerTest, AButtonClicksOnReleaseInsideAndTheQueueKeepsOnlyUnusedEvents)
{
    GUIStyle style;
    std::vector<std::string> clicks;
    bool focusIt = false;
    AddScript("A",
              [&](GUIDisplayState& s)
              {
                  // Takes the button's ID from the list an earlier pass filled. The check for
                  // empty matters on the very first pass, when no control has been registered yet.
                  if (focusIt && !s.controlIDList->entries.empty())
                      s.keyboardControl = s.controlIDList->entries[0].id;
                  if (GUIButton(s, Rectf(0, 0, 50, 20), GUIContent(), style))
                      clicks.push_back("IMGUI button clicked");
              });
    InputEventQueue& queue = GetInputEventQueue();
    InputEvent key = MakeGUIEvent(InputEvent::kKeyDown);
    key.m_Character = 'x';
    queue.QueueEvent(MakeGUIEvent(InputEvent::kMouseDown, 10, 10));
    queue.QueueEvent(key);
    queue.QueueEvent(MakeGUIEvent(InputEvent::kMouseDrag, 12, 10));
    queue.QueueEvent(MakeGUIEvent(InputEvent::kMouseUp, 12, 10));
    m_Dispatcher->ProcessInputEvents();
    EXPECT_EQ(clicks, (std::vector<std::string>{"IMGUI button clicked"}));
    // Four events went in; the button used the press, the drag and the release, and the key stays
    // because the button is not the keyboard control.
    ASSERT_EQ(queue.GetEventCount(), 1);
    EXPECT_EQ(queue.GetEvent(0).m_Type, InputEvent::kKeyDown);
    EXPECT_EQ(m_Dispatcher->GetSharedState().hotControl, 0);

    // Pressed inside, released outside: used, but no click.
    queue.Clear();
    clicks.clear();
    queue.QueueEvent(MakeGUIEvent(InputEvent::kMouseDown, 10, 10));
    m_Dispatcher->ProcessInputEvents();
    EXPECT_NE(m_Dispatcher->GetSharedState().hotControl, 0) << "the button holds the mouse";
    // The release is far outside the button but still reaches it, because it is the hot control.
    // It must use the event and let go of the mouse without a click.
    queue.QueueEvent(MakeGUIEvent(InputEvent::kMouseUp, 200, 200));
    m_Dispatcher->ProcessInputEvents();
    EXPECT_TRUE(clicks.empty());
    EXPECT_EQ(queue.GetEventCount(), 0);
    EXPECT_EQ(m_Dispatcher->GetSharedState().hotControl, 0);

    // A press outside is not the button's and stays queued.
    queue.QueueEvent(MakeGUIEvent(InputEvent::kMouseDown, 100, 100));
    m_Dispatcher->ProcessInputEvents();
    EXPECT_EQ(queue.GetEventCount(), 1);

    // Space on the keyboard control clicks too; other keys do not.
    queue.Clear();
    InputEvent space = MakeGUIEvent(InputEvent::kKeyDown);
    space.m_Character = 32;
    EXPECT_EQ(Send(space), InputEvent::kKeyDown) << "not the keyboard control";
    EXPECT_TRUE(clicks.empty());
    // From here the button makes itself the keyboard control before it is drawn, so the same space
    // key that was ignored above now counts.
    focusIt = true;
    EXPECT_EQ(Send(key), InputEvent::kKeyDown);
    EXPECT_EQ(Send(space), InputEvent::kUsed);
    // The list was last cleared before the outside release, so the single entry comes from the
    // space key.
    EXPECT_EQ(clicks.size(), 1u);
}

// An empty list means no calls at all, not even a layout pass.
TEST_F(GUIManagerTest, WithNoScriptsARepaintOnlyClearsTheMouseUsedFlag)
{
    Send(MakeGUIEvent(InputEvent::kRepaint), false);
    EXPECT_FALSE(m_Dispatcher->GetMouseUsed());
    EXPECT_TRUE(m_Log.empty());
}

TEST(IMGUIModuleTest, SetUpInstallsTheInterfaceAndBothFunctionsAndCleanUpClearsThem)
{
    IIMGUI* savedGUI = GetIIMGUI();
    GUIDispatcher* savedDispatcher = GetGUIDispatcher();
    // Cleared first, so that a non-null value after the set-up proves that the set-up installed
    // it.
    SetIIMGUI(nullptr);
    SetGUIDispatcher(nullptr);
    SetupIMGUIModule();
    EXPECT_NE(GetIIMGUI(), nullptr);
    EXPECT_NE(GetGUIDispatcher(), nullptr);
    EXPECT_NE(gPlayerLoopCallbacks.IMGUIUpdate, nullptr);
    EXPECT_NE(gPlayerLoopCallbacks.GUIRepaintDisplay, nullptr);
    // The set-up fills only the update and repaint callbacks; this one stays null.
    EXPECT_EQ(gPlayerLoopCallbacks.IMGUIFrameStart, nullptr);
    EXPECT_EQ(GetIIMGUI()->GetGUITargetAttributeValue(nullptr), 1);
    EXPECT_FALSE(GetIIMGUI()->GetDeveloperConsoleVisible());
    EXPECT_FALSE(GetIIMGUI()->DoScriptGUI(0, nullptr, 1, 0, nullptr, 12345)) << "no such script";
    gPlayerLoopCallbacks.GUIRepaintDisplay(0);
    // There are eight displays, so 99 is out of range and the callback has to cope with it.
    gPlayerLoopCallbacks.GUIRepaintDisplay(99);
    CleanupIMGUIModule();
    EXPECT_EQ(GetIIMGUI(), nullptr);
    EXPECT_EQ(GetGUIDispatcher(), nullptr);
    EXPECT_EQ(gPlayerLoopCallbacks.IMGUIUpdate, nullptr);
    EXPECT_EQ(gPlayerLoopCallbacks.GUIRepaintDisplay, nullptr);
    // Other tests in the same process may rely on what was installed before.
    SetIIMGUI(savedGUI);
    SetGUIDispatcher(savedDispatcher);
}
} // namespace
