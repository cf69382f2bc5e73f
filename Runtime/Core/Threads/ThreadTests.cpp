#include "Runtime/Core/Threads/Thread.h"

#include "Tests/Support/LogCapture.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <cstring>
#include <ctime>
#include <thread>
#include <vector>
#include <sys/resource.h>
#include <unistd.h>

namespace
{
double Now()
{
    return std::chrono::duration<double>(std::chrono::steady_clock::now().time_since_epoch()).count();
}

// The CPU time the calling thread has had, by the kernel's clock.
double OwnCpuTime()
{
    timespec ts;
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &ts);
    return double(ts.tv_sec) + double(ts.tv_nsec) / 1e9;
}

int NiceOf(Thread::ThreadID tid)
{
    errno = 0;
    return getpriority(PRIO_PROCESS, id_t(tid));
}

int ProcessNice()
{
    return getpriority(PRIO_PROCESS, 0);
}

// The process's nice value moved by offset, as the kernel clamps it: a test
// run under "nice -n 19" can go no lower.
int ProcessNiceMovedBy(int offset)
{
    const int n = ProcessNice() + offset;
    return n < -20 ? -20 : (n > 19 ? 19 : n);
}

// A thread body that runs until told to quit, after telling what it saw.
struct Probe
{
    std::atomic<bool> started{false};
    std::atomic<int> niceAtStart{0};
    char name[32] = {};
    Thread* self = nullptr;
};

void* RunUntilQuit(void* data)
{
    Probe* probe = static_cast<Probe*>(data);
    probe->niceAtStart = NiceOf(Thread::GetCurrentThreadID());
    pthread_getname_np(pthread_self(), probe->name, sizeof(probe->name));
    probe->started = true;
    while (!probe->self->IsQuitSignaled())
        Thread::Sleep(0.001);
    return nullptr;
}

void* ReturnAtOnce(void*)
{
    return nullptr;
}

void WaitUntil(const std::atomic<bool>& flag)
{
    while (!flag.load())
        Thread::Sleep(0.0001);
}
} // namespace

TEST(Thread, IdentityOfTheMainThreadAndOfOtherThreads)
{
    EXPECT_TRUE(Thread::CurrentThreadIsMainThread());
    EXPECT_TRUE(Thread::EqualsCurrentThreadID(Thread::mainThreadId));
    EXPECT_EQ(Thread::GetCurrentThreadID(), Thread::ThreadID(gettid()));

    struct Seen
    {
        std::atomic<bool> isMain{true};
        std::atomic<Thread::ThreadID> id{0};
    } seen;
    Thread thread;
    thread.Run(
        [](void* data) -> void*
        {
            Seen* s = static_cast<Seen*>(data);
            s->isMain = Thread::CurrentThreadIsMainThread();
            s->id = Thread::GetCurrentThreadID();
            return nullptr;
        },
        &seen);
    thread.WaitForExit();
    EXPECT_FALSE(seen.isMain.load());
    EXPECT_EQ(seen.id.load(), thread.GetThread().GetThreadID());
    EXPECT_FALSE(Thread::EqualsThreadID(seen.id.load(), Thread::mainThreadId));
}

// Run returns once the new thread's ID is known, however many threads start
// at once from however many creators: none waits for ever, and each ID is
// the one its thread has.
TEST(Thread, RunKnowsTheIDOfEveryThreadWhileManyStartAtOnce)
{
    constexpr int kCreators = 4;
    constexpr int kThreadsEach = 25;
    struct Started
    {
        Thread thread;
        std::atomic<Thread::ThreadID> ownID{0};
        Thread::ThreadID knownAfterRun = 0;
    };
    std::vector<std::vector<Started>> started(kCreators);
    std::vector<std::thread> creators;
    for (int c = 0; c < kCreators; ++c)
        creators.emplace_back(
            [&started, c]
            {
                started[size_t(c)] = std::vector<Started>(kThreadsEach);
                for (Started& s : started[size_t(c)])
                {
                    s.thread.Run(
                        [](void* data) -> void*
                        {
                            static_cast<std::atomic<Thread::ThreadID>*>(data)->store(Thread::GetCurrentThreadID());
                            return nullptr;
                        },
                        &s.ownID);
                    s.knownAfterRun = s.thread.GetThread().GetThreadID();
                }
                for (Started& s : started[size_t(c)])
                    s.thread.WaitForExit();
            });
    for (std::thread& creator : creators)
        creator.join();
    for (const std::vector<Started>& each : started)
        for (const Started& s : each)
        {
            EXPECT_NE(s.knownAfterRun, 0u);
            EXPECT_EQ(s.knownAfterRun, s.ownID.load());
        }
}

TEST(Thread, RunSetsRunningAndWaitForExitSignalsQuitJoinsAndClears)
{
    Probe probe;
    Thread thread;
    probe.self = &thread;
    EXPECT_FALSE(thread.IsRunning());
    thread.Run(&RunUntilQuit, &probe);
    EXPECT_TRUE(thread.IsRunning());
    EXPECT_TRUE(thread.GetThread().HasHandle());
    EXPECT_NE(thread.GetThread().GetThreadID(), 0u);
    WaitUntil(probe.started);
    EXPECT_FALSE(thread.IsQuitSignaled());

    thread.WaitForExit(true);
    EXPECT_TRUE(thread.IsQuitSignaled());
    EXPECT_FALSE(thread.IsRunning());
    EXPECT_FALSE(thread.GetThread().HasHandle());

    // Running again clears the quit flag.
    probe.started = false;
    thread.Run(&RunUntilQuit, &probe);
    EXPECT_FALSE(thread.IsQuitSignaled());
    thread.SignalQuit();
    thread.WaitForExit(false);
    EXPECT_FALSE(thread.IsRunning());
}

TEST(Thread, WaitForExitOnAFinishedOrNeverStartedThread)
{
    // Already returned: joined, so the handle is closed.
    Thread finished;
    finished.Run(&ReturnAtOnce, nullptr);
    while (finished.IsRunning())
        Thread::Sleep(0.0001);
    EXPECT_TRUE(finished.GetThread().HasHandle());
    finished.WaitForExit(false);
    EXPECT_FALSE(finished.GetThread().HasHandle());
    EXPECT_FALSE(finished.IsQuitSignaled());

    // Never started: only the flags.
    Thread idle;
    idle.WaitForExit(true);
    EXPECT_FALSE(idle.IsRunning());
    EXPECT_FALSE(idle.IsQuitSignaled());
    EXPECT_FALSE(idle.GetThread().HasHandle());
}

namespace
{
// A thread-local whose destructor runs after the thread's entry has returned
// (so after IsRunning is false) and ends only when the test lets it.
struct EndingSlowly
{
    std::atomic<bool> release{false};
    std::atomic<bool> ended{false};
};

struct BlocksAtThreadExit
{
    EndingSlowly* ending = nullptr;
    ~BlocksAtThreadExit()
    {
        if (ending == nullptr)
            return;
        const double deadline = Now() + 10.0;
        while (!ending->release.load() && Now() < deadline)
            Thread::Sleep(0.001);
        ending->ended = true;
    }
};

void* ReturnAndEndSlowly(void* data)
{
    thread_local BlocksAtThreadExit blocker;
    blocker.ending = static_cast<EndingSlowly*>(data);
    return nullptr;
}
} // namespace

TEST(Thread, WaitForExitAfterTheEntryReturnedWaitsUntilTheThreadHasEnded)
{
    // Detaching a thread that is still ending would let the process exit, and
    // its static destructors run, under the thread's last steps.
    EndingSlowly ending;
    Thread thread;
    thread.Run(&ReturnAndEndSlowly, &ending);
    while (thread.IsRunning())
        Thread::Sleep(0.0001);
    std::atomic<bool> endedWhenWaitReturned{false};
    std::atomic<bool> waited{false};
    Thread waiter;
    struct Wait
    {
        Thread* thread;
        EndingSlowly* ending;
        std::atomic<bool>* endedWhenWaitReturned;
        std::atomic<bool>* waited;
    } wait{&thread, &ending, &endedWhenWaitReturned, &waited};
    waiter.Run(
        [](void* data) -> void*
        {
            Wait* w = static_cast<Wait*>(data);
            w->thread->WaitForExit(false);
            *w->endedWhenWaitReturned = w->ending->ended.load();
            *w->waited = true;
            return nullptr;
        },
        &wait);
    Thread::Sleep(0.05);
    EXPECT_FALSE(waited.load()) << "WaitForExit returned while the thread was still ending";
    ending.release = true;
    waiter.WaitForExit(false);
    EXPECT_TRUE(waited.load());
    EXPECT_TRUE(endedWhenWaitReturned.load());
    EXPECT_FALSE(thread.GetThread().HasHandle());
}

TEST(Thread, ExternalEarlySetRunningFalseMakesWaitForExitSkipTheJoin)
{
    // Static: the detached thread outlives this test's frame.
    static Probe probe;
    static Thread thread;
    probe.self = &thread;
    thread.Run(&RunUntilQuit, &probe);
    WaitUntil(probe.started);
    thread.ExternalEarlySetRunningFalse();
    EXPECT_FALSE(thread.IsRunning());
    // Not running: no quit signal and no wait; the handle is closed.
    thread.WaitForExit(true);
    EXPECT_FALSE(thread.IsQuitSignaled());
    EXPECT_FALSE(thread.GetThread().HasHandle());
    thread.SignalQuit();
}

namespace
{
struct SelfJoin
{
    Thread thread;
    std::atomic<bool> returned{false};
};

void* JoinMyself(void* data)
{
    SelfJoin* s = static_cast<SelfJoin*>(data);
    s->thread.WaitForExit(false);
    s->returned = true;
    return nullptr;
}
} // namespace

TEST(Thread, JoiningItselfLogsAndDoesNotWait)
{
    // Static: the thread still touches its Thread after its entry returns.
    static SelfJoin s;
    LogCapture log;
    s.thread.SetName("SelfJoiner");
    s.thread.Run(&JoinMyself, &s);
    WaitUntil(s.returned);
    EXPECT_TRUE(log.Contains("***Thread 'SelfJoiner' tried to join itself!***"));
    EXPECT_FALSE(s.thread.GetThread().HasHandle());
    while (s.thread.IsRunning())
        Thread::Sleep(0.0001);
}

TEST(Thread, NamesAreGivenToTheSystemCutToFifteenCharacters)
{
    struct Case
    {
        const char* name;
        const char* expected;
    } cases[] = {{"Worker Thread", "Worker Thread"}, {"BackgroundWorkerNumberSeven", "BackgroundWorke"}};
    for (const Case& c : cases)
    {
        Probe probe;
        Thread thread;
        probe.self = &thread;
        thread.SetName(c.name);
        thread.Run(&RunUntilQuit, &probe);
        WaitUntil(probe.started);
        thread.WaitForExit();
        EXPECT_STREQ(probe.name, c.expected);
        EXPECT_EQ(thread.GetName(), c.name);
    }
}

TEST(Thread, PriorityStoredBeforeRunIsAppliedAtStart)
{
    struct Case
    {
        ThreadPriority priority;
        int niceOffset;
    } cases[] = {{kLowPriority, 2}, {kBelowNormalPriority, 1}};
    for (const Case& c : cases)
    {
        Probe probe;
        Thread thread;
        probe.self = &thread;
        EXPECT_EQ(thread.GetPriority(), kNormalPriority);
        thread.SetPriority(c.priority);
        EXPECT_EQ(thread.GetPriority(), c.priority);
        EXPECT_FALSE(thread.GetThread().HasHandle());
        thread.Run(&RunUntilQuit, &probe);
        WaitUntil(probe.started);
        EXPECT_EQ(probe.niceAtStart.load(), ProcessNiceMovedBy(c.niceOffset));
        thread.WaitForExit();
    }
}

TEST(Thread, SetPriorityOnARunningThreadAppliesAtOnceButNotWhenUnchanged)
{
    Probe probe;
    Thread thread;
    probe.self = &thread;
    thread.Run(&RunUntilQuit, &probe);
    WaitUntil(probe.started);
    Thread::ThreadID tid = thread.GetThread().GetThreadID();
    EXPECT_EQ(probe.niceAtStart.load(), ProcessNice());

    // Someone else changes the thread; setting the current value leaves it.
    ASSERT_EQ(setpriority(PRIO_PROCESS, id_t(tid), ProcessNiceMovedBy(1)), 0);
    thread.SetPriority(kNormalPriority);
    EXPECT_EQ(NiceOf(tid), ProcessNiceMovedBy(1));

    thread.SetPriority(kLowPriority);
    EXPECT_EQ(thread.GetPriority(), kLowPriority);
    EXPECT_EQ(NiceOf(tid), ProcessNiceMovedBy(2));

    // Higher priority than the process needs privilege.
    if (geteuid() == 0)
    {
        thread.SetPriority(kHighPriority);
        EXPECT_EQ(NiceOf(tid), ProcessNiceMovedBy(-2));
        thread.SetPriority(kNormalPriority);
        EXPECT_EQ(NiceOf(tid), ProcessNice());
    }
    thread.WaitForExit();
}

TEST(Thread, SleepTruncatesToWholeMilliseconds)
{
    // Under 1 ms only yields: at least one of several tries returns before a
    // real 1 ms sleep could (a loaded machine may delay every yield a little).
    double fastest = 1.0;
    for (int i = 0; i < 200; ++i)
    {
        double start = Now();
        Thread::Sleep(0.0005);
        double elapsed = Now() - start;
        fastest = elapsed < fastest ? elapsed : fastest;
    }
    EXPECT_LT(fastest, 0.001);

    struct Case
    {
        double seconds;
        double atLeast;
    } cases[] = {{0.0019, 0.001}, {0.02, 0.02}, {1.5, 1.5}};
    for (const Case& c : cases)
    {
        double start = Now();
        Thread::Sleep(c.seconds);
        EXPECT_GE(Now() - start, c.atLeast - 1e-4) << c.seconds;
    }
}

TEST(Thread, RunningTimeCountsCpuTimeAndIsZeroForUnknownThreads)
{
    struct Spin
    {
        Thread thread;
        std::atomic<bool> spun{false};
    } spin;
    spin.thread.Run(
        [](void* data) -> void*
        {
            Spin* s = static_cast<Spin*>(data);
            // A tenth of a second of its own CPU time, however long a loaded
            // machine takes to give it that.
            volatile double sink = 0;
            while (OwnCpuTime() < 0.1)
                sink = sink + 1.0;
            s->spun = true;
            while (!s->thread.IsQuitSignaled())
                Thread::Sleep(0.001);
            return nullptr;
        },
        &spin);
    WaitUntil(spin.spun);
    double cpu = Thread::GetThreadRunningTime(spin.thread.GetThread().GetThreadID());
    EXPECT_GT(cpu, 0.09);
    EXPECT_LT(cpu, 10.0);
    spin.thread.WaitForExit();

    EXPECT_GT(Thread::GetThreadRunningTime(Thread::GetCurrentThreadID()), 0.0);
    EXPECT_EQ(Thread::GetThreadRunningTime(0), 0.0);
    EXPECT_EQ(Thread::GetThreadRunningTime(0x7ffffff0u), 0.0);
    // A thread that has ended cannot be opened.
    EXPECT_EQ(Thread::GetThreadRunningTime(spin.thread.GetThread().GetThreadID()), 0.0);
}
