/*
 * Drives the preload manager with scripted operations and checks what runs, in which order and in
 * which frame. The test plays the main thread by calling IntegrateFinishedOperations in a loop;
 * the first such frame that finds work starts the loading thread. Operations write to an EventLog
 * and set flags, which the test then compares with what it expects. They are reference counted,
 * and the test keeps its own reference so that it can inspect them after the manager has let go.
 * The later tests exercise completion callbacks and reference counts directly on an operation,
 * without queueing it.
 */
#include "Runtime/Serialization/PreloadManager.h"

#include "Runtime/Core/Allocator/MemoryMacros.h"
#include "Runtime/Core/Utilities/GlobalCallbacks.h"
#include "Runtime/Serialization/PreloadManagerOperation.h"
#include "Runtime/Serialization/PreloadManagerServices.h"
#include "Runtime/Serialization/SerializationTestClasses.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace
{
// A steady clock does not jump when the system time is changed, so the measured durations stay
// valid.
typedef std::chrono::steady_clock Clock;

double MillisecondsSince(Clock::time_point start)
{
    return std::chrono::duration<double, std::milli>(Clock::now() - start).count();
}

void SleepMs(int ms)
{
    std::this_thread::sleep_for(std::chrono::milliseconds(ms));
}

// What the operations did, in order, from both threads.
class EventLog
{
public:
    void Add(const std::string& event)
    {
        std::lock_guard<std::mutex> lock(m_Lock);
        m_Events.push_back(event);
    }
    std::vector<std::string> Events()
    {
        std::lock_guard<std::mutex> lock(m_Lock);
        // Returned as a copy made under the lock, so the caller can walk it while the other thread
        // goes on adding.
        return m_Events;
    }
    // The events that start with the prefix, without it.
    std::vector<std::string> With(const std::string& prefix)
    {
        // With "perform:" the events {"perform:a", "integrate:a", "perform:b"} give {"a", "b"}:
        // the order of one phase, apart from how the two threads interleave.
        std::vector<std::string> out;
        for (const std::string& e : Events())
            if (e.compare(0, prefix.size(), prefix) == 0)
                out.push_back(e.substr(prefix.size()));
        return out;
    }

private:
    std::mutex m_Lock;
    std::vector<std::string> m_Events;
};

// An operation that records its calls and can be told to sleep, to hold its
// loading-thread work until released, to hold back its time-sliced step, to
// refuse activation, to demand completion next frame or not to overlap.
class RecordingOperation : public PreloadManagerOperation
{
public:
    RecordingOperation(EventLog& log, std::string name, int priority = 0) : m_Log(log), m_Name(std::move(name))
    {
        SetPriority(priority);
    }
    ~RecordingOperation() override
    {
        // The flag lives in the test, so the deletion can be seen without touching the freed
        // operation.
        if (m_Destroyed)
            *m_Destroyed = true;
    }

    void Perform() override
    {
        // Logged and flagged before the wait below, so a test can catch the operation while it is
        // held inside Perform.
        m_Log.Add("perform:" + m_Name);
        m_PerformStarted = true;
        while (!m_PerformMayFinish.load())
            SleepMs(1);
        if (m_PerformSleepMs)
            SleepMs(m_PerformSleepMs);
        SetProgress(1.0f);
        // Set last: a test that sees it knows the log entry and the progress are in place. The
        // manager's own work after Perform returns may still be under way.
        m_Performed = true;
    }
    bool IntegrateTimeSliced(int budget) override
    {
        // Kept so that a test can check the budget handed down; it stays at -1 until the first
        // call.
        m_LastBudget = budget;
        // False holds the operation in the performed state, and the manager asks again later. This
        // is how tests keep it from being integrated.
        return m_TimeSlicedMayFinish.load();
    }
    void IntegrateMainThread() override
    {
        m_IntegrateStart = Clock::now();
        m_Log.Add("integrate:" + m_Name);
        if (m_IntegrateSleepMs)
            SleepMs(m_IntegrateSleepMs);
        m_IntegrateEnd = Clock::now();
    }
    bool GetAllowSceneActivation() override { return m_AllowActivation.load(); }
    void SetAllowSceneActivation(bool allow) override { m_AllowActivation = allow; }
    bool MustCompleteNextFrame() override { return m_MustComplete; }
    bool CanOverlapIntegration() override { return m_Overlap; }

    // Held by reference, so the log must outlive the operation, whose calls write to it.
    EventLog& m_Log;
    std::string m_Name;
    // These flags are atomic because the test sets or polls them while the loading thread is
    // running.
    std::atomic<bool> m_PerformMayFinish{true};
    std::atomic<bool> m_PerformStarted{false};
    std::atomic<bool> m_Performed{false};
    std::atomic<bool> m_TimeSlicedMayFinish{true};
    std::atomic<bool> m_AllowActivation{true};
    // Not atomic although Perform reads it on the loading thread, so a test sets it before the
    // first frame starts that thread.
    int m_PerformSleepMs = 0;
    int m_IntegrateSleepMs = 0;
    bool m_MustComplete = false;
    bool m_Overlap = true;
    int m_LastBudget = -1;
    Clock::time_point m_IntegrateStart{};
    Clock::time_point m_IntegrateEnd{};
    bool* m_Destroyed = nullptr;
};

class PreloadManagerTest : public ::testing::Test
{
protected:
    ~PreloadManagerTest() override
    {
        // Stopped first, so that no loading thread can still be using an operation when the test
        // gives up its references.
        m_Manager.Stop();
        for (RecordingOperation* operation : m_Operations)
            operation->Release();
    }

    // The test keeps the creator's reference until the end.
    RecordingOperation* Make(const std::string& name, int priority = 0)
    {
        RecordingOperation* operation = QUELT_NEW(RecordingOperation, kMemSerialization)(m_Log, name, priority);
        m_Operations.push_back(operation);
        return operation;
    }

    RecordingOperation* Queue(const std::string& name, int priority = 0)
    {
        RecordingOperation* operation = Make(name, priority);
        // The manager takes a reference of its own, so the count is 2 while the operation is
        // pending and falls back to 1 afterwards.
        m_Manager.QueueOperation(operation);
        return operation;
    }

    // Runs frames until the condition holds; false after five seconds.
    template <class Condition> bool FramesUntil(Condition condition)
    {
        // The condition is tested before each frame, so one that already holds runs no frame at
        // all.
        Clock::time_point start = Clock::now();
        while (!condition())
        {
            if (MillisecondsSince(start) > 5000.0)
                return false;
            m_Manager.IntegrateFinishedOperations();
            SleepMs(1);
        }
        return true;
    }

    // Also true when there are no operations, so queue at least one before looping on it.
    bool AllDone()
    {
        for (RecordingOperation* operation : m_Operations)
            if (!operation->IsDone())
                return false;
        return true;
    }

    // Declared before the manager and therefore destroyed after it.
    EventLog m_Log;
    PreloadManager m_Manager;
    std::vector<RecordingOperation*> m_Operations;
};

// ---- Order ----

struct PriorityCase
{
    // The position in this list becomes the operation's name: {0, 5} makes "0" with priority 0 and
    // "1" with priority 5, so "1" is expected first.
    std::vector<int> priorities;
    std::vector<std::string> expectedOrder;
};

TEST_F(PreloadManagerTest, PerformsByHighestPriorityThenQueueOrderAndIntegratesInTakenOrder)
{
    // In the last case the two operations of priority 5 keep their queue order, "1" then "2";
    // priority 2 follows as "3", priority 1 as "0" and priority -1 as "4".
    const PriorityCase cases[] = {
        {{0, 5}, {"1", "0"}},
        {{3, 3, 3}, {"0", "1", "2"}},
        {{1, 5, 5, 2, -1}, {"1", "2", "3", "0", "4"}},
    };
    for (const PriorityCase& c : cases)
    {
        EventLog log;
        // A new manager for each case, as its thread must not be running yet while the operations
        // are queued.
        PreloadManager manager;
        std::vector<RecordingOperation*> operations;
        // Queued before the first frame starts the thread, so the thread
        // chooses among all of them.
        for (size_t i = 0; i < c.priorities.size(); ++i)
        {
            operations.push_back(
                QUELT_NEW(RecordingOperation, kMemSerialization)(log, std::to_string(i), c.priorities[i]));
            manager.QueueOperation(operations.back());
        }
        Clock::time_point start = Clock::now();
        while (manager.HasPendingOperations() && MillisecondsSince(start) < 5000.0)
        {
            manager.IntegrateFinishedOperations();
            SleepMs(1);
        }
        EXPECT_EQ(log.With("perform:"), c.expectedOrder);
        // Integration follows the order in which the thread took the operations, so the same list
        // serves for both phases.
        EXPECT_EQ(log.With("integrate:"), c.expectedOrder);
        for (RecordingOperation* operation : operations)
        {
            EXPECT_TRUE(operation->IsDone());
            // Only the test's reference is left; the manager has released the one it took when the
            // operation was queued.
            EXPECT_EQ(operation->GetRefCount(), 1);
            operation->Release();
        }
    }
}

TEST_F(PreloadManagerTest, ThreadStartsOnlyWhenAFrameFindsWorkAndWakeCallbacksRun)
{
    // Static because a member function of a local class cannot use the test's automatic variables.
    // It is reset below, since it keeps its value if the test is repeated in one process.
    static std::atomic<int> wakeUps{0};
    struct Wake
    {
        static void Count() { ++wakeUps; }
    };
    wakeUps = 0;
    GlobalCallbacks::Get().preloadThreadWake.Register(&Wake::Count);

    // An empty frame must not start the thread, and neither must queueing alone, which is checked
    // next; it takes a frame with work.
    m_Manager.IntegrateFinishedOperations();
    EXPECT_FALSE(m_Manager.IsThreadRunning());
    RecordingOperation* operation = Queue("a");
    EXPECT_FALSE(m_Manager.IsThreadRunning());
    EXPECT_TRUE(m_Manager.HasPendingOperations());
    EXPECT_EQ(operation->GetRefCount(), 2);

    ASSERT_TRUE(FramesUntil([&] { return operation->IsDone(); }));
    EXPECT_TRUE(m_Manager.IsThreadRunning());
    EXPECT_FALSE(m_Manager.HasPendingOperations());
    EXPECT_EQ(operation->GetRefCount(), 1);
    EXPECT_FLOAT_EQ(operation->GetProgress(), 1.0f);
    EXPECT_GE(wakeUps.load(), 1);

    // The thread is stopped before the callback is taken out, so it is gone when the list of
    // callbacks changes.
    m_Manager.Stop();
    GlobalCallbacks::Get().preloadThreadWake.Unregister(&Wake::Count);
    EXPECT_FALSE(m_Manager.IsThreadRunning());
}

// ---- Budgets ----

TEST(PreloadManagerBudget, FollowsTheLoadingThreadPriority)
{
    // The rows for 3 and -1 expect the same 4 ms as below-normal priority, the value a manager
    // starts with.
    const int table[][2] = {
        {kLowPriority, 2}, {kBelowNormalPriority, 4}, {kNormalPriority, 10}, {kHighPriority, 50}, {3, 4}, {-1, 4}};
    for (const auto& row : table)
        EXPECT_EQ(PreloadManager::GetIntegrationBudget(row[0]), row[1]) << "priority " << row[0];

    PreloadManager manager;
    EXPECT_EQ(manager.GetThreadPriority(), kBelowNormalPriority);
}

TEST_F(PreloadManagerTest, AFrameStartsNoStepOnceItsBudgetIsUsedAndTheRestFollowNextFrame)
{
    // Normal priority gives the 10 ms of kBudget. With steps of 4 ms, three can start at about 0,
    // 4 and 8 ms; the third ends near 12 ms, so a fourth has to wait for the next frame.
    m_Manager.SetThreadPriority(kNormalPriority);
    const int kBudget = 10;
    std::vector<RecordingOperation*> operations;
    for (int i = 0; i < 6; ++i)
    {
        RecordingOperation* operation = Queue(std::to_string(i));
        operation->m_IntegrateSleepMs = 4;
        // Holds every operation back, so that loading time plays no part in the frames measured
        // below.
        operation->m_TimeSlicedMayFinish = false;
        operations.push_back(operation);
    }
    // Every operation is performed before any may integrate.
    ASSERT_TRUE(FramesUntil(
        [&]
        {
            for (RecordingOperation* operation : operations)
                if (!operation->m_Performed)
                    return false;
            return true;
        }));
    for (RecordingOperation* operation : operations)
    {
        EXPECT_FALSE(operation->IsDone());
        operation->m_TimeSlicedMayFinish = true;
    }

    // Counts the operations integrated so far, which is also the index of the next one due.
    size_t integrated = 0;
    int frames = 0;
    while (integrated < operations.size() && frames < 20)
    {
        Clock::time_point frameStart = Clock::now();
        m_Manager.IntegrateFinishedOperations();
        ++frames;
        size_t before = integrated;
        // Operations are integrated in the order they were taken, so the finished ones form an
        // unbroken run from the start, and counting on from the last total finds what this frame
        // added.
        while (integrated < operations.size() && operations[integrated]->IsDone())
            ++integrated;
        ASSERT_GT(integrated, before) << "a frame with work integrated nothing";
        // Every step began while whole elapsed milliseconds were under the
        // budget; the first one received the whole budget.
        for (size_t i = before; i < integrated; ++i)
        {
            // Whole milliseconds under 10 allow a start just short of 10.0 ms. The extra 1 ms in
            // the check allows for the gap between the clock readings here and the manager's own.
            double startedAfter =
                std::chrono::duration<double, std::milli>(operations[i]->m_IntegrateStart - frameStart).count();
            EXPECT_LT(startedAfter, kBudget + 1.0) << "step " << i;
        }
        // Only the first step of a frame is sure to get the full budget; by the time later ones
        // run, some of it is used.
        EXPECT_EQ(operations[before]->m_LastBudget, kBudget);
        // A frame that left work stopped only once its budget was used.
        if (integrated < operations.size())
        {
            // Guards against the opposite error, a frame that gives up early: the last step must
            // have ended at about 10 ms or later if work was left over.
            double lastStepEnd =
                std::chrono::duration<double, std::milli>(operations[integrated - 1]->m_IntegrateEnd - frameStart)
                    .count();
            EXPECT_GE(lastStepEnd, kBudget - 1.0);
        }
    }
    EXPECT_EQ(integrated, operations.size());
    // 4 ms each under a 10 ms budget: at most three per frame.
    EXPECT_GE(frames, 2);
}

// The main thread's frames stay short while a slow operation loads and
// another integrates in slices.
TEST_F(PreloadManagerTest, MainThreadIsNeverBlockedLongerThanTheBudgetWhileAnOperationLoads)
{
    class SlicedOperation : public RecordingOperation
    {
    public:
        using RecordingOperation::RecordingOperation;
        bool IntegrateTimeSliced(int budget) override
        {
            // Each chunk sleeps for at least 1 ms, so a budget of 4 ms allows at most four chunks
            // per call, and the 40 chunks need at least ten calls.
            Clock::time_point start = Clock::now();
            while (m_ChunksLeft > 0 && MillisecondsSince(start) < budget)
            {
                SleepMs(1);
                --m_ChunksLeft;
            }
            return m_ChunksLeft == 0;
        }
        int m_ChunksLeft = 40;
    };

    RecordingOperation* slow = Queue("slow");
    slow->m_PerformSleepMs = 400;
    SlicedOperation* sliced = QUELT_NEW(SlicedOperation, kMemSerialization)(m_Log, "sliced");
    // Added by hand because Make builds plain RecordingOperations; the fixture's destructor then
    // releases this one as well.
    m_Operations.push_back(sliced);
    m_Manager.QueueOperation(sliced);

    // The thread priority is still the default, below normal, so the budget is 4 ms and the limit
    // checked at the end comes to 254 ms.
    const int budget = PreloadManager::GetIntegrationBudget(m_Manager.GetThreadPriority());
    double longest = 0.0;
    Clock::time_point start = Clock::now();
    while (!AllDone() && MillisecondsSince(start) < 10000.0)
    {
        Clock::time_point frameStart = Clock::now();
        m_Manager.IntegrateFinishedOperations();
        // Only the manager's call is timed; the sleep that follows is not part of the frame.
        longest = std::max(longest, MillisecondsSince(frameStart));
        SleepMs(1);
    }
    ASSERT_TRUE(AllDone());
    // Shows that the 400 ms load fell within the measured frames, without which the limit on the
    // longest frame would prove nothing.
    EXPECT_GE(MillisecondsSince(start), 400.0);
    // Generous for sanitizers on a loaded two-core machine, yet below the
    // 400 ms a frame would take if it waited for the load.
    EXPECT_LT(longest, budget + 250.0);
}

// ---- Activation ----

enum class ActivationRelease
{
    // The ways to end the hold. Only this one lifts the refusal; the other two have to integrate
    // the operation while it still refuses activation.
    kAllowActivation,
    kWaitForAll,
    kStop,
};

TEST_F(PreloadManagerTest, AnOperationHeldForActivationHoldsBackEveryOperationBehindIt)
{
    const ActivationRelease releases[] = {ActivationRelease::kAllowActivation, ActivationRelease::kWaitForAll,
                                          ActivationRelease::kStop};
    for (ActivationRelease release : releases)
    {
        EventLog log;
        PreloadManager manager;
        RecordingOperation* held = QUELT_NEW(RecordingOperation, kMemSerialization)(log, "held");
        RecordingOperation* behind = QUELT_NEW(RecordingOperation, kMemSerialization)(log, "behind");
        // Set before the first frame, so the operation is performed but cannot be integrated.
        held->m_AllowActivation = false;
        manager.QueueOperation(held);
        manager.QueueOperation(behind);

        Clock::time_point start = Clock::now();
        // Waits for both to be performed: the one behind is then held back by its place in the
        // order and not by unfinished loading.
        while (!(held->m_Performed && behind->m_Performed) && MillisecondsSince(start) < 5000.0)
        {
            manager.IntegrateFinishedOperations();
            SleepMs(1);
        }
        ASSERT_TRUE(behind->m_Performed);
        // Extra frames that give both operations the chance to be integrated if the hold did not
        // work.
        for (int frame = 0; frame < 5; ++frame)
            manager.IntegrateFinishedOperations();
        EXPECT_FALSE(held->IsDone());
        EXPECT_FALSE(behind->IsDone());
        EXPECT_EQ(held->GetStatus(), PreloadManagerOperation::kStatusPerformed);
        EXPECT_TRUE(manager.HasPendingOperations());

        switch (release)
        {
        case ActivationRelease::kAllowActivation:
            held->SetAllowSceneActivation(true);
            start = Clock::now();
            // Waiting for the second is enough, as it cannot be integrated before the first.
            while (!behind->IsDone() && MillisecondsSince(start) < 5000.0)
                manager.IntegrateFinishedOperations();
            break;
        case ActivationRelease::kWaitForAll:
            manager.WaitForAllAsyncOperationsToComplete();
            // The default priority must be in place again once the blocking wait returns.
            EXPECT_EQ(manager.GetThreadPriority(), kBelowNormalPriority);
            break;
        case ActivationRelease::kStop:
            // Both operations have been performed, so Stop integrates them. It drops those the
            // thread has not taken yet, which the stop tests below cover.
            manager.Stop();
            break;
        }
        EXPECT_TRUE(held->IsDone());
        EXPECT_TRUE(behind->IsDone());
        EXPECT_FALSE(manager.HasPendingOperations());
        EXPECT_EQ(log.With("integrate:"), (std::vector<std::string>{"held", "behind"}));
        held->Release();
        behind->Release();
    }
}

// ---- Must complete next frame ----

TEST_F(PreloadManagerTest, AnOperationThatMustCompleteNextFrameTurnsTheFrameIntoAWaitForAll)
{
    // The demanding operation is the one being performed (taken) or the one
    // still queued behind it.
    for (bool demandingTaken : {true, false})
    {
        EventLog log;
        PreloadManager manager;
        RecordingOperation* first = QUELT_NEW(RecordingOperation, kMemSerialization)(log, "first");
        RecordingOperation* second = QUELT_NEW(RecordingOperation, kMemSerialization)(log, "second");
        // Keeps the thread inside the first operation, so that the second is certain to be still
        // queued when the demand is made.
        first->m_PerformMayFinish = false;
        // Long enough that a frame which did not wait for the second operation would return before
        // it was done.
        second->m_PerformSleepMs = 50;
        // Activation is no obstacle to a blocking wait.
        first->m_AllowActivation = false;
        manager.QueueOperation(first);
        manager.QueueOperation(second);
        Clock::time_point start = Clock::now();
        while (!first->m_PerformStarted && MillisecondsSince(start) < 5000.0)
        {
            manager.IntegrateFinishedOperations();
            SleepMs(1);
        }
        ASSERT_TRUE(first->m_PerformStarted);
        EXPECT_FALSE(first->IsDone());

        (demandingTaken ? first : second)->m_MustComplete = true;
        // The frame below blocks until the first operation has been performed, so the release has
        // to come from another thread; made on this one after the call, it would come too late.
        std::thread finisher(
            [first]
            {
                SleepMs(50);
                first->m_PerformMayFinish = true;
            });
        // A single frame has to finish both operations, whichever of them made the demand.
        manager.IntegrateFinishedOperations();
        finisher.join();
        EXPECT_TRUE(first->IsDone());
        EXPECT_TRUE(second->IsDone());
        EXPECT_FALSE(manager.HasPendingOperations());
        EXPECT_EQ(manager.GetThreadPriority(), kBelowNormalPriority);
        EXPECT_EQ(log.With("integrate:"), (std::vector<std::string>{"first", "second"}));
        first->Release();
        second->Release();
    }
}

TEST_F(PreloadManagerTest, NonOverlappingOperationKeepsTheThreadFromTheNextUntilIntegrated)
{
    RecordingOperation* exclusive = Queue("exclusive");
    exclusive->m_Overlap = false;
    // Leaves the operation performed but not integrated, the state in which the thread must not
    // take the next one.
    exclusive->m_TimeSlicedMayFinish = false;
    RecordingOperation* next = Queue("next");

    ASSERT_TRUE(FramesUntil([&] { return exclusive->m_Performed.load(); }));
    // Nothing signals that an operation was not taken, so the thread is simply given 50 ms in
    // which it could start it.
    SleepMs(50);
    m_Manager.IntegrateFinishedOperations();
    EXPECT_FALSE(next->m_PerformStarted);

    exclusive->m_TimeSlicedMayFinish = true;
    ASSERT_TRUE(FramesUntil([&] { return next->IsDone(); }));
    // The whole log is compared, not one phase: with overlap allowed, "perform:next" could come
    // before "integrate:exclusive".
    EXPECT_EQ(m_Log.Events(),
              (std::vector<std::string>{"perform:exclusive", "integrate:exclusive", "perform:next", "integrate:next"}));
}

// ---- Stop ----

struct CompletionRecord
{
    // Passed as user data. The two counts tell a finished operation (1 and 1) from a dropped one
    // (0 and 1).
    int completions = 0;
    int cleanups = 0;
};

void CountCompletion(Object*, void* userData)
{
    ++static_cast<CompletionRecord*>(userData)->completions;
}

void CountCleanup(void* userData)
{
    ++static_cast<CompletionRecord*>(userData)->cleanups;
}

class PreloadManagerStopTest : public PreloadManagerTest
{
protected:
    void SetUp() override { EnsureObjectModelForTests(); }
    void TearDown() override
    {
        for (Object* object : m_Objects)
            DestroySingleObject(object);
    }
    Object* MakeObject()
    {
        Object* object =
            Object::Produce(ReferenceTestObject::GetClassIDStatic(), 0, kMemBaseObject, kCreateObjectDefault);
        // TearDown destroys whatever is listed here, so a test that destroys an object itself must
        // take it off the list first.
        m_Objects.push_back(object);
        return object;
    }
    std::vector<Object*> m_Objects;
};

TEST_F(PreloadManagerStopTest, IntegratesTheRunningOperationAndDropsTheQueuedOnes)
{
    Object* object = MakeObject();
    CompletionRecord running, queuedA, queuedB;
    RecordingOperation* loading = Queue("loading");
    // Keeps the thread busy with this operation, so the two behind it are still queued when Stop
    // is called.
    loading->m_PerformMayFinish = false;
    // Stop must integrate the running operation even though it refuses activation.
    loading->m_AllowActivation = false;
    loading->SetCompletionCallback(&CountCompletion, object, &CountCleanup, &running);
    RecordingOperation* a = Queue("a");
    a->SetCompletionCallback(&CountCompletion, object, &CountCleanup, &queuedA);
    RecordingOperation* b = Queue("b");
    b->SetCompletionCallback(&CountCompletion, object, &CountCleanup, &queuedB);

    ASSERT_TRUE(FramesUntil([&] { return loading->m_PerformStarted.load(); }));
    // Stop waits for the running Perform to return, so another thread has to release it.
    std::thread finisher(
        [&]
        {
            SleepMs(50);
            loading->m_PerformMayFinish = true;
        });
    m_Manager.Stop();
    finisher.join();

    EXPECT_FALSE(m_Manager.IsThreadRunning());
    EXPECT_FALSE(m_Manager.HasPendingOperations());
    EXPECT_TRUE(loading->IsDone());
    EXPECT_EQ(running.completions, 1);
    EXPECT_EQ(running.cleanups, 1);
    for (RecordingOperation* dropped : {a, b})
    {
        EXPECT_FALSE(dropped->IsDone());
        // A dropped operation keeps its queued status and does not count as done, which is how its
        // holder can tell it from a finished one.
        EXPECT_EQ(dropped->GetStatus(), PreloadManagerOperation::kStatusQueued);
        EXPECT_EQ(dropped->GetRefCount(), 1);
        EXPECT_FALSE(dropped->HasCompletionCallback());
    }
    EXPECT_EQ(queuedA.completions, 0);
    // The cleanup runs even though the completion does not, so that user data is given back for
    // dropped operations too.
    EXPECT_EQ(queuedA.cleanups, 1);
    EXPECT_EQ(queuedB.completions, 0);
    EXPECT_EQ(queuedB.cleanups, 1);
    EXPECT_EQ(m_Log.With("perform:"), (std::vector<std::string>{"loading"}));

    // The manager stays usable: the next frame with work starts the thread.
    RecordingOperation* later = Queue("later");
    ASSERT_TRUE(FramesUntil([&] { return later->IsDone(); }));
    // Dropped operations are forgotten: restarting the thread does not bring them back.
    EXPECT_FALSE(a->IsDone());
}

TEST_F(PreloadManagerStopTest, StopWithoutAThreadDropsWhatIsQueued)
{
    CompletionRecord record;
    RecordingOperation* queued = Queue("queued");
    queued->SetCompletionCallback(&CountCompletion, MakeObject(), &CountCleanup, &record);
    // No frame has run, so there is no thread to join, yet the queue must be emptied and the
    // cleanup run.
    m_Manager.Stop();
    EXPECT_EQ(record.completions, 0);
    EXPECT_EQ(record.cleanups, 1);
    EXPECT_FALSE(m_Manager.HasPendingOperations());
    EXPECT_TRUE(m_Log.Events().empty());
}

// ---- Services ----

TEST_F(PreloadManagerTest, TheThreadAttachesToTheMainThreadsDomainAndAppliesUploadSettings)
{
    struct Scripting : IPreloadScripting
    {
        // The addresses of the two members serve as the domain and the thread handle. As they
        // differ, the checks can tell which one was passed where.
        void* GetCurrentDomain() override { return &m_Domain; }
        void* AttachThread(void* domain) override
        {
            m_Attached = domain;
            return &m_Handle;
        }
        void DetachThread(void* handle) override { m_Detached = handle; }
        int m_Domain = 0, m_Handle = 0;
        // Atomic because the loading thread writes them and the test reads them.
        std::atomic<void*> m_Attached{nullptr}, m_Detached{nullptr};
    } scripting;
    struct Settings : IAsyncUploadSettingsSource
    {
        bool GetAsyncUploadSettings(int& slice, int& size) override
        {
            // The two values differ from each other and from the device's initial 0, so swapped or
            // missing settings would show.
            slice = 7;
            size = 16;
            return true;
        }
    } settings;
    struct Device : IAsyncUploadDevice
    {
        void SetAsyncUploadSettings(int slice, int size) override
        {
            m_Slice = slice;
            m_Size = size;
        }
        int m_Slice = 0, m_Size = 0;
    } device;
    struct Materials : IProceduralMaterialSystem
    {
        bool HasPendingWork() override { return true; }
        // Counts stopping and ordinary updates separately, as the test expects at least one of
        // each.
        void Update(bool stopping) override { (stopping ? m_StoppingUpdates : m_Updates)++; }
        void IncrementLoadsInProgress() override {}
        int m_Updates = 0, m_StoppingUpdates = 0;
    } materials;
    // The services are installed before the first frame, because that frame starts the thread that
    // attaches to the domain.
    SetPreloadScripting(&scripting);
    SetAsyncUploadSettingsSource(&settings);
    SetAsyncUploadDevice(&device);
    SetProceduralMaterialSystem(&materials);

    RecordingOperation* operation = Queue("a");
    // The result is kept and asserted only after the services are taken out: an ASSERT here would
    // return at once and leave global pointers to dead locals.
    bool done = FramesUntil([&] { return operation->IsDone(); });
    // One stopping step run by hand, so that the count of stopping updates does not depend on what
    // Stop does.
    m_Manager.UpdatePreloadingSingleStep(PreloadManager::kStepStopping, 0);
    // Comes before the services are removed, so that the detaching thread still reaches this
    // scripting object and m_Detached is filled in.
    m_Manager.Stop();
    SetPreloadScripting(nullptr);
    SetAsyncUploadSettingsSource(nullptr);
    SetAsyncUploadDevice(nullptr);
    SetProceduralMaterialSystem(nullptr);

    ASSERT_TRUE(done);
    EXPECT_EQ(scripting.m_Attached.load(), &scripting.m_Domain);
    EXPECT_EQ(scripting.m_Detached.load(), &scripting.m_Handle);
    EXPECT_EQ(device.m_Slice, 7);
    EXPECT_EQ(device.m_Size, 16);
    EXPECT_GE(materials.m_Updates, 1);
    EXPECT_GE(materials.m_StoppingUpdates, 1);
}

TEST(PreloadManagerGlobal, IsCreatedOnFirstUseWithoutAThreadAndForgottenOnRelease)
{
    PreloadManager& manager = GetPreloadManager();
    EXPECT_EQ(&GetPreloadManager(), &manager);
    EXPECT_FALSE(manager.IsThreadRunning());
    StopPreloadManager();
    ReleasePreloadManager();
    // Releasing again, and stopping below, must both be harmless when there is no manager.
    ReleasePreloadManager();
    StopPreloadManager();
    // The getter makes a new manager after the release, so it has to be released once more to
    // leave none behind.
    EXPECT_FALSE(GetPreloadManager().IsThreadRunning());
    ReleasePreloadManager();
}

// ---- AsyncOperation ----

class CompletionTest : public PreloadManagerStopTest
{
};

TEST_F(CompletionTest, RunsTheCallbackWithObjectAndUserDataThenTheCleanupOnce)
{
    struct Case
    {
        bool withObject;
        bool withCleanup;
        int completions;
        int cleanups;
    };
    // The completion needs an object, while the cleanup does not: {false, true, 0, 1} skips the
    // callback but still gives the user data back.
    const Case cases[] = {{true, true, 1, 1}, {true, false, 1, 0}, {false, true, 0, 1}, {false, false, 0, 0}};
    for (const Case& c : cases)
    {
        // Static so that the local class can reach it.
        static Object* received = nullptr;
        struct Callback
        {
            static void Run(Object* object, void* userData)
            {
                received = object;
                CountCompletion(object, userData);
            }
        };
        // Cleared for each case; otherwise the cases without an object would still see the one
        // received earlier and the comparison with null would fail.
        received = nullptr;
        EventLog log;
        RecordingOperation* operation = QUELT_NEW(RecordingOperation, kMemSerialization)(log, "op");
        Object* object = c.withObject ? MakeObject() : nullptr;
        CompletionRecord record;
        operation->SetCompletionCallback(&Callback::Run, object, c.withCleanup ? &CountCleanup : nullptr, &record);
        // With no object the reported instance ID is 0.
        EXPECT_EQ(operation->GetCallbackObjectInstanceID(), object ? object->GetInstanceID() : 0);
        operation->InvokeCompletionCallback();
        // The first call uses up the callback and its cleanup, so this one and the clear after it
        // must leave the counts unchanged.
        operation->InvokeCompletionCallback();
        operation->ClearCompletionCallback();
        EXPECT_EQ(record.completions, c.completions);
        EXPECT_EQ(record.cleanups, c.cleanups);
        EXPECT_EQ(received, object);
        EXPECT_FALSE(operation->HasCompletionCallback());
        operation->Release();
    }
}

TEST_F(CompletionTest, AnObjectDestroyedBeforeCompletionGetsNoCallback)
{
    EventLog log;
    RecordingOperation* operation = QUELT_NEW(RecordingOperation, kMemSerialization)(log, "op");
    Object* object = MakeObject();
    CompletionRecord record;
    operation->SetCompletionCallback(&CountCompletion, object, &CountCleanup, &record);
    // Taken off the list because TearDown would otherwise destroy the object a second time.
    m_Objects.pop_back();
    DestroySingleObject(object);
    // The operation must notice that its object is gone and skip the callback, but still run the
    // cleanup.
    operation->InvokeCompletionCallback();
    EXPECT_EQ(record.completions, 0);
    EXPECT_EQ(record.cleanups, 1);
    operation->Release();
}

TEST_F(CompletionTest, DroppingRunsOnlyTheCleanup)
{
    EventLog log;
    RecordingOperation* operation = QUELT_NEW(RecordingOperation, kMemSerialization)(log, "op");
    CompletionRecord record;
    operation->SetCompletionCallback(&CountCompletion, MakeObject(), &CountCleanup, &record);
    operation->ClearCompletionCallback();
    // Clearing again, and invoking after that, must find nothing left to run, so the cleanup count
    // stays at 1.
    operation->ClearCompletionCallback();
    operation->InvokeCompletionCallback();
    EXPECT_EQ(record.completions, 0);
    EXPECT_EQ(record.cleanups, 1);
    operation->Release();
}

TEST_F(CompletionTest, ACallbackThatDropsItsOwnCompletionDoesNotRunTheCleanupTwice)
{
    struct Reentrant
    {
        static void Run(Object*, void* userData)
        {
            // The user data carries the operation as well as the record, since the callback has to
            // reach the operation it belongs to.
            auto* self = static_cast<std::pair<AsyncOperation*, CompletionRecord*>*>(userData);
            ++self->second->completions;
            // Clears the completion while InvokeCompletionCallback is still under way. Whichever
            // of the two calls runs the cleanup, the other must not run it again.
            self->first->ClearCompletionCallback();
        }
        static void Cleanup(void* userData)
        {
            ++static_cast<std::pair<AsyncOperation*, CompletionRecord*>*>(userData)->second->cleanups;
        }
    };
    EventLog log;
    RecordingOperation* operation = QUELT_NEW(RecordingOperation, kMemSerialization)(log, "op");
    CompletionRecord record;
    std::pair<AsyncOperation*, CompletionRecord*> data(operation, &record);
    operation->SetCompletionCallback(&Reentrant::Run, MakeObject(), &Reentrant::Cleanup, &data);
    operation->InvokeCompletionCallback();
    EXPECT_EQ(record.completions, 1);
    EXPECT_EQ(record.cleanups, 1);
    operation->Release();
}

TEST(AsyncOperationReferences, TheLastReleaseOnAnyThreadDestroysTheOperationOnce)
{
    EventLog log;
    bool destroyed = false;
    RecordingOperation* operation = QUELT_NEW(RecordingOperation, kMemSerialization)(log, "op");
    operation->m_Destroyed = &destroyed;
    EXPECT_EQ(operation->GetRefCount(), 1);
    EXPECT_FALSE(operation->IsDone());
    EXPECT_EQ(operation->GetPriority(), 0);
    EXPECT_FLOAT_EQ(operation->GetProgress(), 0.0f);

    // Each thread makes 10000 Retain and Release pairs and then one more Retain, so 1 + 4 = 5
    // references must remain however the threads interleave. An update lost among the 80000 paired
    // calls would change that sum.
    const int kThreads = 4, kRounds = 10000;
    std::vector<std::thread> threads;
    for (int t = 0; t < kThreads; ++t)
        threads.emplace_back(
            [operation]
            {
                for (int i = 0; i < kRounds; ++i)
                {
                    // The count cannot reach zero in this loop, because the test holds its own
                    // reference throughout.
                    operation->Retain();
                    operation->Release();
                }
                operation->Retain();
            });
    for (std::thread& thread : threads)
        thread.join();
    EXPECT_EQ(operation->GetRefCount(), 1 + kThreads);
    // Four releases bring the count from 5 down to 1, which must not destroy the operation yet.
    for (int t = 0; t < kThreads; ++t)
        operation->Release();
    EXPECT_FALSE(destroyed);
    // Drops the last reference. The operation is gone after this, so only the local flag may be
    // read.
    operation->Release();
    EXPECT_TRUE(destroyed);
}

TEST(AsyncOperationReferences, CompleteImmediatelyReportsDoneWithFullProgress)
{
    EventLog log;
    RecordingOperation* operation = QUELT_NEW(RecordingOperation, kMemSerialization)(log, "op");
    // The operation was neither queued nor performed, so both its done state and its full progress
    // come from this call alone.
    operation->CompleteImmediately();
    EXPECT_TRUE(operation->IsDone());
    EXPECT_FLOAT_EQ(operation->GetProgress(), 1.0f);
    EXPECT_TRUE(operation->GetAllowSceneActivation());
    operation->Release();
}
} // namespace
