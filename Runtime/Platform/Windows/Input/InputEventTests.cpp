#include "Runtime/Platform/Windows/Input/InputEvent.h"

#include "Runtime/Objects/ObjectModelTestSetUp.h"
#include "Runtime/Platform/Windows/Input/InputManagerPlayerInput.h"
#include "Runtime/Player/Services/IPlayerInput.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>

namespace
{
InputEvent MakeEvent(int64_t type, int display = 0, int button = 0)
{
    InputEvent event;
    event.Init(display);
    event.m_Type = type;
    event.m_Button = button;
    return event;
}

class InputEventQueueTest : public ::testing::Test
{
protected:
    void SetUp() override { m_Queue.Clear(); }
    InputEventQueue m_Queue;
};

TEST(InputEventTest, InitZeroesEverythingButTypeAndDisplayAndDropsTheName)
{
    InputEvent event;
    event.Init(0);
    event.m_Button = 7;
    event.m_Pressure = 1.0f;
    event.m_Character = 'x';
    event.SetCommandName("Copy");
    event.Init(3);
    EXPECT_EQ(InputEvent::kIgnore, event.m_Type);
    EXPECT_EQ(3, event.m_DisplayIndex);
    EXPECT_EQ(0, event.m_Button);
    EXPECT_EQ(0.0f, event.m_Pressure);
    EXPECT_EQ(0, event.m_Character);
    EXPECT_EQ(nullptr, event.GetCommandName());
}

TEST(InputEventTest, CopiesOwnTheirCommandNames)
{
    InputEvent source = MakeEvent(InputEvent::kKeyDown);
    source.SetCommandName("SelectAll");
    InputEvent copy(source);
    ASSERT_NE(nullptr, copy.GetCommandName());
    EXPECT_NE(source.GetCommandName(), copy.GetCommandName());
    EXPECT_STREQ("SelectAll", copy.GetCommandName());

    InputEvent target = MakeEvent(InputEvent::kKeyUp);
    target.SetCommandName("Paste");
    target = source;
    source.SetCommandName(nullptr);
    EXPECT_STREQ("SelectAll", target.GetCommandName());
    EXPECT_EQ(InputEvent::kKeyDown, target.m_Type);
    target = target;
    EXPECT_STREQ("SelectAll", target.GetCommandName());
}

TEST_F(InputEventQueueTest, RefusesIgnoreAndSixteenButTakesUsedAndOtherValues)
{
    const struct
    {
        int64_t type;
        int countAfter;
    } cases[] = {{InputEvent::kIgnore, 0},    {16, 0}, {InputEvent::kUsed, 1},
                 {InputEvent::kMouseDown, 2}, {15, 3}, {17, 4}};
    for (const auto& c : cases)
    {
        m_Queue.QueueEvent(MakeEvent(c.type));
        EXPECT_EQ(c.countAfter, m_Queue.GetEventCount()) << "type " << c.type;
    }
}

TEST_F(InputEventQueueTest, PopOnEmptyLeavesTheRecordAsItWas)
{
    InputEvent record = MakeEvent(InputEvent::kScrollWheel, 2, 1);
    record.SetCommandName("Keep");
    const char* name = record.GetCommandName();
    EXPECT_FALSE(m_Queue.PopEvent(record));
    EXPECT_EQ(InputEvent::kScrollWheel, record.m_Type);
    EXPECT_EQ(2, record.m_DisplayIndex);
    EXPECT_EQ(1, record.m_Button);
    EXPECT_EQ(name, record.GetCommandName());
    EXPECT_STREQ("Keep", record.GetCommandName());
}

TEST_F(InputEventQueueTest, PopsOldestFirstIntoARecordThatHadAnotherName)
{
    InputEvent first = MakeEvent(InputEvent::kKeyDown);
    first.SetCommandName("Cut");
    m_Queue.QueueEvent(first);
    // The queue holds its own copy: the producer's record may go.
    first.SetCommandName("Changed");
    m_Queue.QueueEvent(MakeEvent(InputEvent::kKeyUp));

    InputEvent record = MakeEvent(InputEvent::kMouseUp);
    record.SetCommandName("Old name, longer than the new one");
    ASSERT_TRUE(m_Queue.PopEvent(record));
    EXPECT_EQ(InputEvent::kKeyDown, record.m_Type);
    EXPECT_STREQ("Cut", record.GetCommandName());
    EXPECT_EQ(1, m_Queue.GetEventCount());
    ASSERT_TRUE(m_Queue.PopEvent(record));
    EXPECT_EQ(InputEvent::kKeyUp, record.m_Type);
    EXPECT_EQ(nullptr, record.GetCommandName());
    EXPECT_FALSE(m_Queue.PopEvent(record));
}

TEST_F(InputEventQueueTest, FindsTheNewestEventOfADisplay)
{
    m_Queue.QueueEvent(MakeEvent(InputEvent::kMouseDown, 0, 0));
    m_Queue.QueueEvent(MakeEvent(InputEvent::kMouseDown, 1, 1));
    m_Queue.QueueEvent(MakeEvent(InputEvent::kMouseDown, 0, 2));
    InputEvent* last = m_Queue.FindLastEventForDisplay(0);
    ASSERT_NE(nullptr, last);
    EXPECT_EQ(&m_Queue.GetEvent(2), last);
    EXPECT_EQ(2, last->m_Button);
    EXPECT_EQ(&m_Queue.GetEvent(1), m_Queue.FindLastEventForDisplay(1));
    EXPECT_EQ(nullptr, m_Queue.FindLastEventForDisplay(2));
}

TEST_F(InputEventQueueTest, RemovingMovesLaterEventsUpAndUsedEventsGoHighestFirst)
{
    for (int button = 0; button < 5; ++button)
        m_Queue.QueueEvent(MakeEvent(InputEvent::kMouseDown, 0, button));
    m_Queue.RemoveEvent(0);
    EXPECT_EQ(4, m_Queue.GetEventCount());
    EXPECT_EQ(1, m_Queue.GetEvent(0).m_Button);

    // The GUI's pass: mark, then remove from the highest index down.
    m_Queue.GetEvent(1).m_Type = InputEvent::kUsed;
    m_Queue.GetEvent(3).m_Type = InputEvent::kUsed;
    for (int i = m_Queue.GetEventCount() - 1; i >= 0; --i)
        if (m_Queue.GetEvent(i).m_Type == InputEvent::kUsed)
            m_Queue.RemoveEvent(i);
    ASSERT_EQ(2, m_Queue.GetEventCount());
    EXPECT_EQ(1, m_Queue.GetEvent(0).m_Button);
    EXPECT_EQ(3, m_Queue.GetEvent(1).m_Button);
}

TEST_F(InputEventQueueTest, ClearLeavesTheQueueUsable)
{
    InputEvent named = MakeEvent(InputEvent::kKeyDown);
    named.SetCommandName("Delete");
    for (int i = 0; i < 1000; ++i)
        m_Queue.QueueEvent(named);
    m_Queue.Clear();
    EXPECT_EQ(0, m_Queue.GetEventCount());
    m_Queue.QueueEvent(named);
    EXPECT_EQ(1, m_Queue.GetEventCount());
    EXPECT_STREQ("Delete", m_Queue.GetEvent(0).GetCommandName());
}

TEST(InputEventQueueFrameTest, TheEndOfTheFrameDiscardsWhatNobodyConsumed)
{
    EnsureObjectModelForTests();
    InstallInputManagerPlayerInput();
    InputEventQueue& queue = GetInputEventQueue();
    queue.Clear();
    InputEvent event = MakeEvent(InputEvent::kKeyDown);
    event.SetCommandName("Find");
    queue.QueueEvent(event);
    queue.QueueEvent(MakeEvent(InputEvent::kMouseMove));
    ASSERT_EQ(2, queue.GetEventCount());
    // The player loop's end-of-frame step, with or without a loaded manager.
    GetPlayerInput().ClearFrameState();
    EXPECT_EQ(0, queue.GetEventCount());
    EXPECT_EQ(&queue, &GetInputEventQueue());
}
} // namespace
