/*
 * Tests the delayed-call manager against a clock set by hand. The fixture creates a manager and an
 * owner object, and its callbacks and clean-ups write labels to one shared log, so a test checks
 * which calls ran and in what order by comparing that log. Entries can also carry an action that
 * schedules or cancels calls from inside a callback, which exercises changes to the set during a
 * walk. Modes are written as plain numbers: 1 is the fixed step, 2 the frame step, 3 both, 10 the
 * frame step with the next-frame condition, and 67 both steps plus run-on-clear.
 */
#include "Runtime/Objects/Behaviours/DelayedCallManager.h"

#include "Runtime/Objects/Behaviours/DelayedCallClockForTests.h"
#include "Runtime/Objects/ClassRegistry.h"
#include "Runtime/Objects/EditorExtension.h"
#include "Runtime/Objects/ObjectModelTestSetUp.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <functional>
#include <limits>
#include <string>
#include <vector>

namespace
{
// A bare object whose instance ID the scheduled calls can name. SetUp produces it by the same
// number, 317.
class DelayedCallOwner : public EditorExtension
{
    QUELT_DECLARE_OBJECT_CLASS(DelayedCallOwner, EditorExtension, ClassIDType(317), "DelayedCallOwner")
    DelayedCallOwner(MemLabelIdentifier label, ObjectCreationMode mode) : EditorExtension(label, mode) {}
};
} // namespace

QUELT_REGISTER_CORE_CLASS(DelayedCallOwner, nullptr, nullptr, nullptr);

namespace
{
// userData of every test call: a label and the log it writes to.
struct Entry
{
    std::string label;
    std::vector<std::string>* log;
    // Optional; runs after the label is logged, so whatever it causes appears later in the log.
    std::function<void()> onCall;
};

void RecordCall(Object*, void* userData)
{
    Entry* e = static_cast<Entry*>(userData);
    e->log->push_back(e->label);
    if (e->onCall)
        e->onCall();
}

// Logs without deleting the entry, so a second clean-up of the same record would show up as a
// second line.
void RecordCleanup(void* userData)
{
    Entry* e = static_cast<Entry*>(userData);
    e->log->push_back(e->label + ".cleanup");
}

// Gives the cancel tests a callback address that differs from RecordCall.
void OtherCall(Object*, void*) {}

class DelayedCallManagerTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        EnsureObjectModelForTests();
        m_Manager = static_cast<DelayedCallManager*>(
            Object::Produce(ClassID(DelayedCallManager), 0, kMemBaseObject, kCreateObjectDefault));
        ASSERT_NE(m_Manager, nullptr);
        m_Manager->SetTimeSource(&m_Clock);
        m_Owner = Object::Produce(ClassIDType(317), 0, kMemBaseObject, kCreateObjectDefault);
        ASSERT_NE(m_Owner, nullptr);
    }
    void TearDown() override
    {
        // The manager goes first and the entries last, because records still pending point at both
        // the clock and the entries. The null checks cover a failed SetUp and the test that
        // destroys the owner itself.
        if (m_Manager)
            DestroySingleObject(m_Manager);
        if (m_Owner)
            DestroySingleObject(m_Owner);
        for (Entry* e : m_Entries)
            delete e;
    }

    // The fixture owns the entry until TearDown. The vector stores pointers, so entries keep their
    // address when it grows.
    Entry* Make(const char* label)
    {
        m_Entries.push_back(new Entry{label, &m_Log, {}});
        return m_Entries.back();
    }
    // An instanceID of 0 means the fixture's owner. The clean-up is passed every time, so a
    // refused call is logged too.
    bool Schedule(const char* label, float delay, int mode, float rate = 0.0f, int instanceID = 0)
    {
        return m_Manager->ScheduleCall(&RecordCall, instanceID ? instanceID : m_Owner->GetInstanceID(), delay,
                                       Make(label), rate, &RecordCleanup, mode);
    }
    std::vector<std::string> Run(int mask)
    {
        // Drops earlier lines, so the result holds just what this pass wrote. The log is kept
        // afterwards, and later cancels add to it.
        m_Log.clear();
        m_Manager->RunDueCalls(mask);
        return m_Log;
    }
    typedef std::vector<std::string> Log;

    DelayedCallTestClock m_Clock;
    DelayedCallManager* m_Manager = nullptr;
    Object* m_Owner = nullptr;
    std::vector<Entry*> m_Entries;
    Log m_Log;
};

TEST_F(DelayedCallManagerTest, DueCallsRunInTimeOrderAndEqualTimesKeepSchedulingOrder)
{
    Schedule("late", 2.0f, 2);
    Schedule("a", 1.0f, 2);
    Schedule("b", 1.0f, 2);
    Schedule("early", 0.5f, 2);
    m_Clock.NextFrame(1.0);
    // At time 1.0 the records due at 0.5 and 1.0 run, since a due time equal to now counts as due;
    // the one at 2.0 stays.
    EXPECT_EQ(Run(2), (Log{"early", "early.cleanup", "a", "a.cleanup", "b", "b.cleanup"}));
    EXPECT_EQ(m_Manager->GetCallCount(), 1u);
    // The mask decides: the frame-step record is not run at a fixed point.
    m_Clock.NextFrame(1.0);
    // The late record is due at 2.0, but mode 2 shares no bit with mask 1, so it stays for the
    // next line.
    EXPECT_EQ(Run(1), Log{});
    EXPECT_EQ(Run(2), (Log{"late", "late.cleanup"}));
}

TEST_F(DelayedCallManagerTest, RepeatRateShorterThanTheFrameRunsSeveralTimesInOnePass)
{
    Schedule("r", 0.1f, 2, 0.1f);
    m_Clock.NextFrame(0.35);
    // Runs fall at 0.1, 0.2 and 0.3, and the record for 0.4 stays pending. No clean-up is logged
    // because the repeat goes on.
    EXPECT_EQ(Run(2), (Log{"r", "r", "r"}));
    EXPECT_EQ(m_Manager->GetCallCount(), 1u);
}

TEST_F(DelayedCallManagerTest, NegativeRateWithNextFrameRunsOncePerFrameUntilCancelled)
{
    // The rate of -1 moves the due time to -1, -2 and -3, so the time test is met throughout and
    // the frame number alone spaces the calls.
    Schedule("poll", 0.0f, 10, -1.0f);
    EXPECT_EQ(Run(2), Log{}); // frame condition: not in the frame it was scheduled
    for (int i = 0; i < 3; ++i)
    {
        m_Clock.NextFrame(0.02);
        EXPECT_EQ(Run(2), Log{"poll"});
        EXPECT_EQ(Run(2), Log{}); // the second frame-step point of the same frame
    }
    m_Manager->CancelCalls(m_Owner->GetInstanceID(), &RecordCall);
    // The last Run cleared the log, so the clean-up from the cancel is its one line.
    EXPECT_EQ(m_Log, Log{"poll.cleanup"});
    m_Clock.NextFrame(0.02);
    EXPECT_EQ(Run(2), Log{});
}

TEST_F(DelayedCallManagerTest, CallsScheduledDuringAPassRunOnTheNextPass)
{
    Entry* outer = Make("outer");
    // The inner call is due at once, at time 0, yet it must not run in the pass that scheduled it.
    outer->onCall = [this] { Schedule("inner", 0.0f, 2); };
    m_Manager->ScheduleCall(&RecordCall, m_Owner->GetInstanceID(), 0.0f, outer, 0.0f, nullptr, 2);
    EXPECT_EQ(Run(2), Log{"outer"});
    EXPECT_EQ(Run(2), (Log{"inner", "inner.cleanup"}));
}

TEST_F(DelayedCallManagerTest, NextFrameCallWaitsForTheFollowingFrame)
{
    Entry* outer = Make("outer");
    outer->onCall = [this] { Schedule("next", 0.0f, 10); };
    m_Manager->ScheduleCall(&RecordCall, m_Owner->GetInstanceID(), 0.0f, outer, 0.0f, nullptr, 2);
    EXPECT_EQ(Run(2), Log{"outer"});
    EXPECT_EQ(Run(2), Log{}); // the later frame-step point of frame N
    m_Clock.NextFrame(0.02);
    EXPECT_EQ(Run(2), (Log{"next", "next.cleanup"}));
}

// matchData is a C string; comparing it with a std::string compares the text, not the addresses.
bool MatchLabel(void* userData, void* matchData)
{
    return static_cast<Entry*>(userData)->label == static_cast<const char*>(matchData);
}

TEST_F(DelayedCallManagerTest, CancellingTheNextRecordFromACallbackSkipsToTheOneAfter)
{
    // Static, so the lambda can use it without a capture, and not const, because matchData is a
    // plain void pointer.
    static char secondName[] = "second";
    Entry* first = Make("first");
    first->onCall = [this] { m_Manager->CancelCalls(m_Owner->GetInstanceID(), &RecordCall, &MatchLabel, secondName); };
    m_Manager->ScheduleCall(&RecordCall, m_Owner->GetInstanceID(), 0.0f, first, 0.0f, nullptr, 2);
    Schedule("second", 0.0f, 2);
    Schedule("third", 0.0f, 2);
    // second is cancelled while it is the next to visit: the pass goes on
    // with third.
    EXPECT_EQ(Run(2), (Log{"first", "second.cleanup", "third", "third.cleanup"}));
    EXPECT_EQ(m_Manager->GetCallCount(), 0u);
}

TEST_F(DelayedCallManagerTest, CancelWithMatchRemovesOnlyAcceptedRecords)
{
    Schedule("keep", 1.0f, 2);
    Schedule("drop", 1.0f, 2);
    const int id = m_Owner->GetInstanceID();
    char dropName[] = "drop";
    char keepName[] = "keep";
    m_Manager->CancelCalls(id, &RecordCall, &MatchLabel, dropName);
    EXPECT_EQ(m_Log, Log{"drop.cleanup"});
    EXPECT_FALSE(m_Manager->HasCall(id, &RecordCall, &MatchLabel, dropName));
    EXPECT_TRUE(m_Manager->HasCall(id, &RecordCall, &MatchLabel, keepName));
    // RecordCall is given as the second callback here, so the remaining record goes through that
    // half of the test.
    m_Manager->CancelCallsOfEither(id, &OtherCall, &RecordCall);
    EXPECT_EQ(m_Manager->GetCallCount(), 0u);
}

TEST_F(DelayedCallManagerTest, CallOfADestroyedOwnerIsDroppedWithOneCleanup)
{
    Schedule("gone", 0.5f, 2);
    // The record keeps just the instance ID, so destroying the owner leaves it pending. Its
    // clean-up comes when the record is due and the lookup fails, at time 1.1 here.
    DestroySingleObject(m_Owner);
    m_Owner = nullptr;
    m_Clock.NextFrame(0.1);
    EXPECT_EQ(Run(2), Log{}); // not due yet
    m_Clock.NextFrame(1.0);
    EXPECT_EQ(Run(2), Log{"gone.cleanup"});
    EXPECT_EQ(Run(2), Log{});
    EXPECT_EQ(m_Manager->GetCallCount(), 0u);
}

TEST_F(DelayedCallManagerTest, ClearAllRunsOnlyRunOnClearCallsAndCleansEveryRecord)
{
    Schedule("timedDestroy", 5.0f, 67);
    Schedule("invoke", 5.0f, 3);
    // The clock still stands at 0 and both calls are due at 5.0: clearing does not look at due
    // times.
    m_Manager->ClearAll();
    EXPECT_EQ(m_Log, (Log{"timedDestroy", "timedDestroy.cleanup", "invoke.cleanup"}));
    EXPECT_EQ(m_Manager->GetCallCount(), 0u);
}

// Unlike RecordCleanup, it also runs the entry's action, so a clean-up can itself cancel records.
void CancellingCleanup(void* userData)
{
    Entry* e = static_cast<Entry*>(userData);
    RecordCleanup(userData);
    if (e->onCall)
        e->onCall();
}

// A clear-time call or a clean-up that cancels its own record (or a later
// one) gets one clean-up per record, and the walk never reads a freed record.
TEST_F(DelayedCallManagerTest, ClearAllCleansEachRecordOnceWhenItsCallsCancelRecords)
{
    static char selfName[] = "self";
    static char laterName[] = "later";
    const int id = m_Owner->GetInstanceID();
    Entry* self = Make("self");
    self->onCall = [this, id]
    {
        m_Manager->CancelCalls(id, &RecordCall, &MatchLabel, selfName);
        m_Manager->CancelCalls(id, &RecordCall, &MatchLabel, laterName);
    };
    m_Manager->ScheduleCall(&RecordCall, id, 1.0f, self, 0.0f, &RecordCleanup, 67);
    Schedule("later", 2.0f, 67);
    Entry* cleaner = Make("cleaner");
    cleaner->onCall = [this, id]
    {
        static char cleanerName[] = "cleaner";
        m_Manager->CancelCalls(id, &OtherCall, &MatchLabel, cleanerName);
    };
    m_Manager->ScheduleCall(&OtherCall, id, 3.0f, cleaner, 0.0f, &CancellingCleanup, 3);
    Schedule("last", 4.0f, 3);
    m_Manager->ClearAll();
    // The self record has left the set before its call runs, so cancelling it finds nothing.
    // Cancelling the later one logs its clean-up at once and moves the walk on to the cleaner,
    // whose call does not run because mode 3 lacks the run-on-clear bit.
    EXPECT_EQ(m_Log, (Log{"self", "later.cleanup", "self.cleanup", "cleaner.cleanup", "last.cleanup"}));
    EXPECT_EQ(m_Manager->GetCallCount(), 0u);
}

// The pass count wraps past its largest value: calls scheduled in a pass
// still wait for the next one, and a fast repeat stays bounded per pass.
TEST_F(DelayedCallManagerTest, PassCountWrapsWithoutChangingWhichCallsRun)
{
    // The first pass gets the largest value and the second gets 0. The call scheduled in the first
    // carries the largest value, which differs from 0, so the second pass runs it.
    m_Manager->SetPassCounter(std::numeric_limits<uint32_t>::max() - 1);
    Entry* again = Make("again");
    again->onCall = [this] { Schedule("next", 0.0f, 2); };
    m_Manager->ScheduleCall(&RecordCall, m_Owner->GetInstanceID(), 0.0f, again, 0.0f, nullptr, 2);
    EXPECT_EQ(Run(2), Log{"again"});
    EXPECT_EQ(Run(2), (Log{"next", "next.cleanup"}));
    EXPECT_EQ(m_Manager->GetPassCounter(), 0u);
    Schedule("fast", 0.0f, 2, 0.001f);
    m_Clock.NextFrame(10.0);
    // At rate 0.001 the ten seconds hold about 10000 repeats, far above the limit, so the size
    // shows that the limit cut the pass short.
    EXPECT_EQ(Run(2).size(), size_t(DelayedCallManager::kMaxRepeatsPerPass));
    m_Manager->CancelCalls(m_Owner->GetInstanceID(), &RecordCall);
}

TEST_F(DelayedCallManagerTest, FixedOrFrameCallUsesTheEarlierTimeBase)
{
    m_Clock.fixedTime = 0.0;
    m_Clock.frameTime = 0.5;
    Schedule("invoke", 1.0f, 3); // due at 1.0 (fixed time base)
    m_Clock.NextFrame(0.4);      // frame time 0.9
    // A base taken from the frame time would make the call due at 1.5, and the pass at 1.0 below
    // would find nothing.
    EXPECT_EQ(Run(2), Log{});
    m_Clock.NextFrame(0.1);
    EXPECT_EQ(Run(2), (Log{"invoke", "invoke.cleanup"}));
}

// Non-finite values used to enter the time-ordered set (a NaN breaks its
// ordering); they are refused and the caller's data is cleaned up.
TEST_F(DelayedCallManagerTest, NonFiniteDelayOrRateIsRefused)
{
    const float inf = std::numeric_limits<float>::infinity();
    const float nan = std::numeric_limits<float>::quiet_NaN();
    struct Case
    {
        float delay;
        float rate;
    } cases[] = {{nan, 0.0f}, {inf, 0.0f}, {-inf, 0.0f}, {0.0f, nan}, {0.0f, inf}, {0.0f, -inf}};
    for (const Case& c : cases)
    {
        // Schedule does not clear the log as Run does, so the line of the previous case has to be
        // dropped here.
        m_Log.clear();
        EXPECT_FALSE(Schedule("bad", c.delay, 2, c.rate)) << c.delay << " " << c.rate;
        EXPECT_EQ(m_Log, Log{"bad.cleanup"});
        EXPECT_EQ(m_Manager->GetCallCount(), 0u);
    }
    // After the refusals, calls scheduled out of order still run by time.
    EXPECT_TRUE(Schedule("b", 2.0f, 2));
    EXPECT_TRUE(Schedule("a", 1.0f, 2));
    m_Clock.NextFrame(3.0);
    EXPECT_EQ(Run(2), (Log{"a", "a.cleanup", "b", "b.cleanup"}));
}

// A tiny rate after a long frame used to loop for (frame / rate) calls in one
// pass; the calls of one record per pass are bounded.
TEST_F(DelayedCallManagerTest, TinyRepeatRateAfterALongFrameIsBoundedPerPass)
{
    Schedule("r", 0.0f, 2, 1e-6f);
    Schedule("after", 0.5f, 2);
    m_Clock.NextFrame(10.0);
    Log log = Run(2);
    // Without the limit, ten seconds at this rate would mean about ten million calls. After 1000
    // of them the record stands near 0.001, still due but skipped, and the walk reaches the one at
    // 0.5.
    EXPECT_EQ(std::count(log.begin(), log.end(), "r"), DelayedCallManager::kMaxRepeatsPerPass);
    // The pass goes on past the capped record.
    EXPECT_EQ(std::count(log.begin(), log.end(), "after"), 1);
    // A new pass starts the count again, so the backlog gives another 1000 calls although the
    // clock has not moved.
    log = Run(2);
    EXPECT_EQ(std::count(log.begin(), log.end(), "r"), DelayedCallManager::kMaxRepeatsPerPass);
}
} // namespace
