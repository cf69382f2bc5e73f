/*
 * Drives the touch tracker and the mouse simulation through whole frames with invented source ids,
 * positions and millisecond times. Frame returns what the tracker shows before the frame counter
 * moves, so successive calls read as successive frames. The simulation tests share a fixture that
 * installs its own input manager and clears the event queue, because the simulation writes to both
 * and also keeps globals. The last tests cover the empty sensor records and touch queries without
 * a back-end.
 */
#include "Runtime/Platform/Windows/Input/TouchTracker.h"

#include "Runtime/GfxDevice/ScreenManager.h"
#include "Runtime/Objects/ManagerContext.h"
#include "Runtime/Objects/ObjectModelTestSetUp.h"
#include "Runtime/Platform/Windows/Input/InputEvent.h"
#include "Runtime/Platform/Windows/Input/InputManager.h"
#include "Runtime/Platform/Windows/Input/RawInputBackend.h"

#include <gtest/gtest.h>

#include <cfloat>
#include <vector>

namespace
{
constexpr float kDpi = 96.0f; // a tap radius of about 15 pixels

// One frame of the back-end: the quick-tap pass, the scripts' view, the end.
std::vector<Touch> Frame(TouchTracker& tracker)
{
    // Merging must precede reading, and EndFrame comes last because it hides touches that ended in
    // this frame.
    tracker.Update();
    std::vector<Touch> touches;
    Touch touch;
    for (unsigned i = 0; tracker.GetTouch(i, touch); ++i)
        touches.push_back(touch);
    tracker.EndFrame();
    return touches;
}

// The rate of 1000 makes the times milliseconds, stored by the tracker as microseconds.
void Down(TouchTracker& t, int id, float x, float y, int64_t ms)
{
    t.AddTouchEvent(id, x, y, kTouchBegan, ms, 1000);
}
void Up(TouchTracker& t, int id, float x, float y, int64_t ms)
{
    t.AddTouchEvent(id, x, y, kTouchEnded, ms, 1000);
}

// The end arrives in the frame the touch began in, so it waits as pending: began shows first,
// EndFrame turns it into ended for the second frame, and the third shows nothing although the slot
// is still occupied for a retap.
TEST(TouchTrackerTest, ATapWithinOneFrameIsBeganThenEndedThenGone)
{
    TouchTracker tracker(kDpi, false);
    Down(tracker, 7, 50, 60, 1000);
    Up(tracker, 7, 50, 60, 1010);
    std::vector<Touch> first = Frame(tracker);
    ASSERT_EQ(1u, first.size());
    EXPECT_EQ(kTouchBegan, first[0].phase);
    EXPECT_EQ(0, first[0].fingerId);
    EXPECT_EQ(1, first[0].tapCount);
    std::vector<Touch> second = Frame(tracker);
    ASSERT_EQ(1u, second.size());
    EXPECT_EQ(kTouchEnded, second[0].phase);
    EXPECT_TRUE(Frame(tracker).empty());
}

// Gaps run from the lift. The second press comes 250 - 50 = 200 ms after it and counts 2; the
// third comes 800 - 300 = 500 ms after, beyond the 400 ms limit, and starts again at 1.
TEST(TouchTrackerTest, QuickRetapsCountUpAndASlowOneStartsAgain)
{
    const struct
    {
        // At 0 dpi the tap radius is 0, so even a press on the same spot counts as a first tap.
        float dpi;
        int expected[3];
    } cases[] = {{kDpi, {1, 2, 1}}, {0.0f, {1, 1, 1}}};
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.dpi);
        TouchTracker tracker(c.dpi, false);
        // Downs 0.2 s after the previous up, then 0.5 s after.
        const int64_t downs[3] = {0, 250, 800};
        for (int tap = 0; tap < 3; ++tap)
        {
            Down(tracker, 1, 100, 100, downs[tap]);
            std::vector<Touch> touches = Frame(tracker);
            ASSERT_EQ(1u, touches.size());
            EXPECT_EQ(c.expected[tap], touches[0].tapCount) << "tap " << tap;
            EXPECT_EQ(0, touches[0].fingerId);
            Up(tracker, 1, 102, 101, downs[tap] + 50);
            // The first frame shows the end and leaves the finished slot in an earlier frame,
            // where a quick press can reuse it.
            Frame(tracker);
            Frame(tracker);
        }
    }
}

// A step of 0.3 keeps the phase stationary but still updates position and delta, so the next step
// is measured from 10.3 and its 0.6 counts as a move.
TEST(TouchTrackerTest, MovesNeedHalfAPixelFromStationary)
{
    TouchTracker tracker(kDpi, false);
    Down(tracker, 3, 10, 10, 1000);
    Frame(tracker);
    EXPECT_EQ(kTouchStationary, Frame(tracker)[0].phase);
    tracker.AddTouchEvent(3, 10.3f, 10, kTouchMoved, 1020, 1000);
    std::vector<Touch> small = Frame(tracker);
    EXPECT_EQ(kTouchStationary, small[0].phase);
    EXPECT_NEAR(0.3f, small[0].positionDelta[0], 1e-5f);
    // The 20 ms run from the press, since the held frame in between left the slot's time alone.
    EXPECT_FLOAT_EQ(0.02f, small[0].timeDelta);
    tracker.AddTouchEvent(3, 10.9f, 10, kTouchMoved, 1040, 1000);
    std::vector<Touch> moved = Frame(tracker);
    EXPECT_EQ(kTouchMoved, moved[0].phase);
    EXPECT_FLOAT_EQ(10.0f, moved[0].startPosition[0]);
}

// A previous position of 0, 0 yields no delta, so the zero written by EndFrame is what shows,
// while the position does change.
TEST(TouchTrackerTest, ATouchAtTheOriginGetsNoDeltaForItsMove)
{
    TouchTracker tracker(kDpi, false);
    Down(tracker, 3, 0, 0, 0);
    Frame(tracker);
    tracker.AddTouchEvent(3, 5, 5, kTouchMoved, 20, 1000);
    std::vector<Touch> touches = Frame(tracker);
    EXPECT_EQ(0.0f, touches[0].positionDelta[0]);
    EXPECT_EQ(5.0f, touches[0].position[0]);
}

// The touch named in the event began in an earlier frame and shows canceled at once. The other is
// marked and stays stationary until EndFrame applies the mark, by which time the first is out of
// view.
TEST(TouchTrackerTest, ACancelCancelsEveryOtherTouchAtTheNextFrameEnd)
{
    TouchTracker tracker(kDpi, false);
    Down(tracker, 1, 10, 10, 0);
    Down(tracker, 2, 200, 10, 0);
    Frame(tracker);
    tracker.AddTouchEvent(1, 10, 10, kTouchCanceled, 30, 1000);
    std::vector<Touch> now = Frame(tracker);
    ASSERT_EQ(2u, now.size());
    EXPECT_EQ(kTouchCanceled, now[0].phase);
    EXPECT_EQ(kTouchStationary, now[1].phase);
    std::vector<Touch> next = Frame(tracker);
    ASSERT_EQ(1u, next.size());
    EXPECT_EQ(kTouchCanceled, next[0].phase);
    EXPECT_EQ(0, tracker.GetActiveTouchCount());
}

TEST(TouchTrackerTest, ThirtyTwoFingersFillEverySlotAndTheNextIsDropped)
{
    TouchTracker tracker(kDpi, false);
    for (int id = 0; id < 33; ++id)
        Down(tracker, 1000 + id, float(id * 40), 0, 0);
    std::vector<Touch> touches = Frame(tracker);
    ASSERT_EQ(32u, touches.size());
    for (int i = 0; i < 32; ++i)
        EXPECT_EQ(i, touches[size_t(i)].fingerId);
    // Events of the dropped finger have no slot to go to.
    tracker.AddTouchEvent(1032, 5, 5, kTouchMoved, 10, 1000);
    EXPECT_EQ(32, tracker.GetTouchCount());
    // A lifted finger's id is the next one's.
    Up(tracker, 1005, 200, 0, 20);
    Frame(tracker);
    Frame(tracker);
    // At 1000 ms the lift is 980 ms old, so this press first expires that slot, and its id 5 is
    // the one free id.
    Down(tracker, 2000, 900, 900, 1000);
    touches = Frame(tracker);
    bool found = false;
    for (const Touch& touch : touches)
        found = found || (touch.phase == kTouchBegan && touch.fingerId == 5);
    EXPECT_TRUE(found);
}

TEST(TouchTrackerTest, WithMultiTouchOffASecondFingerIsDropped)
{
    TouchTracker tracker(kDpi, false);
    tracker.SetMultiTouchEnabled(false);
    Down(tracker, 1, 10, 10, 0);
    Frame(tracker);
    // EndFrame carried the held finger into this frame, so it counts as shown and the new source
    // is refused.
    Down(tracker, 2, 300, 10, 10);
    EXPECT_EQ(1u, Frame(tracker).size());
    TouchTracker locked(kDpi, true);
    EXPECT_FALSE(locked.IsMultiTouchEnabled());
    locked.SetMultiTouchEnabled(true);
    EXPECT_FALSE(locked.IsMultiTouchEnabled());
}

TEST(TouchTrackerTest, ResetAllEmptiesEverySlot)
{
    TouchTracker tracker(kDpi, false);
    Down(tracker, 1, 10, 10, 0);
    Down(tracker, 2, 300, 10, 0);
    Frame(tracker);
    tracker.ResetAll();
    Touch touch;
    EXPECT_FALSE(tracker.GetTouch(0, touch));
    EXPECT_EQ(1u, tracker.GetFrame());
    Down(tracker, 2, 300, 10, 100);
    // Readable without a Frame call: a press is stamped with the current frame, which is 1 again
    // after the reset.
    ASSERT_TRUE(tracker.GetTouch(0, touch));
    EXPECT_EQ(0, touch.fingerId);
}

// The second press finds the first tap still pending, so it takes a slot of its own with id 1 and
// tap count 2 until Update merges them.
TEST(TouchTrackerTest, TwoTapsOfOneFingerInOneFrameMergeIntoOneDoubleTap)
{
    TouchTracker tracker(kDpi, false);
    Down(tracker, 4, 100, 100, 0);
    Up(tracker, 4, 100, 100, 10);
    Down(tracker, 4, 101, 100, 50);
    // The first tap is folded into the second, which takes its finger id.
    std::vector<Touch> touches = Frame(tracker);
    ASSERT_EQ(1u, touches.size());
    EXPECT_EQ(0, touches[0].fingerId);
    EXPECT_EQ(2, touches[0].tapCount);
    EXPECT_EQ(kTouchBegan, touches[0].phase);
    touches = Frame(tracker);
    ASSERT_EQ(1u, touches.size());
    EXPECT_EQ(kTouchStationary, touches[0].phase);
    // The next finger takes the slot the merge emptied (first in slot order)
    // and the next free id.
    Down(tracker, 5, 300, 300, 100);
    touches = Frame(tracker);
    ASSERT_EQ(2u, touches.size());
    EXPECT_FLOAT_EQ(300.0f, touches[0].position[0]);
    EXPECT_EQ(1, touches[0].fingerId);
    EXPECT_EQ(0, touches[1].fingerId);
}

// Clears the simulation's globals and the queue before and after each test, so results do not
// depend on test order.
class TouchSimulationTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        EnsureObjectModelForTests();
        InputManager::InitializeClass();
        m_Saved = GetManagerPtrFromContext(ManagerContext::kInputManager);
        m_Manager =
            static_cast<InputManager*>(Object::Produce(ClassID(InputManager), 0, kMemBaseObject, kCreateObjectDefault));
        SetManagerInContext(ManagerContext::kInputManager, m_Manager);
        ResetTouchSimulation();
        GetInputEventQueue().Clear();
    }
    void TearDown() override
    {
        // The saved manager goes back first, so the context does not point at a destroyed object.
        SetManagerInContext(ManagerContext::kInputManager, m_Saved);
        DestroySingleObject(m_Manager);
        ResetTouchSimulation();
        GetInputEventQueue().Clear();
    }
    // Stops short of EndFrame; a test that needs another frame calls it itself.
    void SimulatedFrame()
    {
        m_Tracker.Update();
        SimulateMouseWithTouches(m_Tracker, 0);
    }
    Object* m_Saved = nullptr;
    InputManager* m_Manager = nullptr;
    TouchTracker m_Tracker{kDpi, false};
};

// Runs with the option on and then off: the keys follow it, while position and events come out the
// same.
TEST_F(TouchSimulationTest, FingersHoldMouseButtonsAtTheirAverage)
{
    const float height = float(GetScreenManager().GetHeight());
    for (bool simulate : {true, false})
    {
        SCOPED_TRACE(simulate);
        m_Manager->SetSimulateMouseWithTouches(simulate);
        m_Manager->ResetInputAxes();
        ResetTouchSimulation();
        GetInputEventQueue().Clear();
        Down(m_Tracker, 1, 100, 40, 0);
        Down(m_Tracker, 2, 200, 60, 0);
        SimulatedFrame();
        EXPECT_EQ(simulate, m_Manager->GetKey(323));
        EXPECT_EQ(simulate, m_Manager->GetKey(324));
        EXPECT_FALSE(m_Manager->GetKey(325));
        EXPECT_FLOAT_EQ(150.0f, m_Manager->GetMousePosition(0));
        EXPECT_FLOAT_EQ(50.0f, m_Manager->GetMousePosition(1));
        // A move, then both buttons down; the events whatever the keys do.
        InputEventQueue& queue = GetInputEventQueue();
        // The average jumps from the reset 0, 0 to 150, 50, which makes event 0 the move; the
        // presses of buttons 0 and 1 follow.
        ASSERT_EQ(3, queue.GetEventCount());
        EXPECT_EQ(InputEvent::kMouseDown, queue.GetEvent(1).m_Type);
        EXPECT_EQ(1, queue.GetEvent(2).m_Button);
        queue.Clear();
        m_Tracker.EndFrame();
        m_Manager->ClearFrameState();

        // Both touches began in an earlier frame, so the lifts take effect at once. They are still
        // shown, which keeps the average at 150, 50 and queues no move.
        Up(m_Tracker, 1, 100, 40, 100);
        Up(m_Tracker, 2, 200, 60, 100);
        SimulatedFrame();
        EXPECT_FALSE(m_Manager->GetKey(323));
        EXPECT_EQ(simulate, m_Manager->GetKeyUp(323));
        EXPECT_EQ(simulate, m_Manager->GetKeyUp(324));
        ASSERT_EQ(4, queue.GetEventCount());
        // Each release queues a pair, the button's own event and then one for button 0 at FLT_MAX,
        // so indices 0 and 2 belong to buttons 0 and 1.
        for (int i = 0; i < 4; i += 2)
        {
            const InputEvent& up = queue.GetEvent(i);
            EXPECT_EQ(InputEvent::kMouseUp, up.m_Type);
            EXPECT_EQ(i / 2, up.m_Button);
            EXPECT_FLOAT_EQ(150.0f, up.m_MousePosition[0]);
            EXPECT_FLOAT_EQ(height - 50.0f, up.m_MousePosition[1]);
            const InputEvent& away = queue.GetEvent(i + 1);
            EXPECT_EQ(InputEvent::kMouseUp, away.m_Type);
            EXPECT_EQ(0, away.m_Button);
            EXPECT_EQ(FLT_MAX, away.m_MousePosition[0]);
        }
        // Leaves the tracker empty for the second round, whose times start again at 0.
        m_Tracker.EndFrame();
        m_Tracker.EndFrame();
        m_Tracker.ResetAll();
    }
}

TEST_F(TouchSimulationTest, AThirdFingerHoldsMouseTwoWithoutAnEventAndAFourthNothing)
{
    for (int id = 0; id < 4; ++id)
        Down(m_Tracker, id, 10.0f * float(id), 0, 0);
    SimulatedFrame();
    EXPECT_TRUE(m_Manager->GetKey(325));
    EXPECT_FALSE(m_Manager->GetKey(326));
    InputEventQueue& queue = GetInputEventQueue();
    for (int i = 0; i < queue.GetEventCount(); ++i)
        EXPECT_NE(2, queue.GetEvent(i).m_Button);
    // The average x of 0, 10, 20 and 30 is 15, so motion comes first, and with no button held in
    // the previous frame it is not a drag.
    EXPECT_EQ(InputEvent::kMouseMove, queue.GetEvent(0).m_Type);
}

// No touch is involved: the key states alone drive the events, compared with what the previous
// call saw.
TEST_F(TouchSimulationTest, TheBridgesMouseKeysBecomeButtonEvents)
{
    const float height = float(GetScreenManager().GetHeight());
    InputEventQueue& queue = GetInputEventQueue();
    m_Manager->SetMousePosition(30, 40);
    m_Manager->SetKeyState(323, true);
    QueueMouseEventsFromMouseButtons(0);
    ASSERT_EQ(1, queue.GetEventCount());
    EXPECT_EQ(InputEvent::kMouseDown, queue.GetEvent(0).m_Type);
    EXPECT_EQ(0, queue.GetEvent(0).m_Button);
    EXPECT_FLOAT_EQ(height - 40.0f, queue.GetEvent(0).m_MousePosition[1]);
    EXPECT_EQ(1, queue.GetEvent(0).m_ClickCount);
    // Held on: no new event; then button 1 joins and button 0 lets go.
    queue.Clear();
    m_Manager->ClearFrameState();
    QueueMouseEventsFromMouseButtons(0);
    EXPECT_EQ(0, queue.GetEventCount());
    m_Manager->SetKeyState(323, false);
    m_Manager->SetKeyState(324, true);
    m_Manager->ClearFrameState();
    QueueMouseEventsFromMouseButtons(0);
    // Button 0 is handled first and its release gives two events; the press of button 1 is the
    // third.
    ASSERT_EQ(3, queue.GetEventCount());
    EXPECT_EQ(InputEvent::kMouseUp, queue.GetEvent(0).m_Type);
    EXPECT_EQ(0, queue.GetEvent(0).m_Button);
    EXPECT_EQ(FLT_MAX, queue.GetEvent(1).m_MousePosition[0]);
    EXPECT_EQ(InputEvent::kMouseDown, queue.GetEvent(2).m_Type);
    EXPECT_EQ(1, queue.GetEvent(2).m_Button);
}

TEST(TouchSensorsTest, ThisPlatformHasNoLocationAndNoCompass)
{
    LocationData location;
    // A nonzero start shows that the call overwrites the field.
    location.latitude = 5.0f;
    GetLocationData(location);
    EXPECT_EQ(0.0f, location.latitude);
    EXPECT_EQ(0.0, location.timestamp);
    const CompassData& compass = GetCompassData();
    EXPECT_EQ(0.0f, compass.trueHeading);
    EXPECT_EQ(0.0f, compass.rawVector[2]);
}

TEST(TouchBackendTest, NoTouchEntryPointsMeanNoMessageAndNoTouch)
{
    // Without a back-end every touch query answers nothing.
    ShutdownInput();
    EXPECT_EQ(0, GetTouchCount());
    Touch touch;
    EXPECT_FALSE(GetTouch(0, touch));
    EXPECT_FALSE(IsMultiTouchEnabled());
    InitializeTouch(nullptr);
    bool handled = false;
    // After InitializeTouch with null, a touch message must leave handled false.
    ProcessInputMessage(nullptr, WM_TOUCH, 3, 0, handled);
    EXPECT_FALSE(handled);
}
} // namespace
