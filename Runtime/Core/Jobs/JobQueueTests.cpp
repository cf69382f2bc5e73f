/*
 * Builds real JobQueue objects, gives them small callbacks that count or record in atomics, and
 * checks the totals once a wait or a shut-down has returned. Queues without workers make the order
 * predictable: nothing runs there until some thread waits or executes a job itself. Queues with
 * workers cover the races: dependencies, wake-ups, several producers and shut-down with work still
 * queued. Group records come from pools that the queues share, so some tests watch the pools
 * themselves and handles that outlive their group's use. The last part compares results bit for
 * bit across worker counts.
 */
#include "Runtime/Core/Jobs/JobQueue.h"

#include "Runtime/Core/Jobs/JobGroup.h"
#include "Runtime/Core/Jobs/JobSystem.h"
#include "Runtime/Core/SanitizerBuild.h"
#include "Runtime/Core/Threads/AtomicStack.h"
#include "Tests/Support/AddressSpaceLimit.h"
#include "Tests/Support/LogCapture.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <random>
#include <thread>
#include <vector>

namespace
{
// The caller owns the queue, and its lifetime is the scope it is declared in. Counters declared
// after it are destroyed before it, so a test has to wait for its jobs, or shut the queue down,
// before that scope ends.
std::unique_ptr<JobQueue> MakeQueue(unsigned workers)
{
    return std::make_unique<JobQueue>(workers, -1, JobQueue::kJobQueueFlagsDefault, "Test Jobs", "Test Worker");
}

// ---------------------------------------------------------------------------
// For-each groups

struct ForEachRecord
{
    // One slot for each index of the 100-item group. The array has no initialiser, so the test
    // stores zeros before it schedules anything.
    std::atomic<int> calls[100];
    std::atomic<int> itemsDone{0};
    std::atomic<int> completions{0};
    // Starts at -1, which no count can give, so a completion that never ran differs from one that
    // ran before the first item (0).
    std::atomic<int> itemsDoneAtCompletion{-1};
};

void RecordItem(void* userData, unsigned index)
{
    ForEachRecord* record = static_cast<ForEachRecord*>(userData);
    record->calls[index].fetch_add(1);
    // Raised after the item's own slot, so a total of 100 means that all the slot updates have
    // been made as well.
    record->itemsDone.fetch_add(1);
}

void RecordCompletion(void* userData)
{
    ForEachRecord* record = static_cast<ForEachRecord*>(userData);
    // The snapshot is stored before completions is raised, so a reader that sees the completion
    // also sees how many items were done when it began.
    record->itemsDoneAtCompletion.store(record->itemsDone.load());
    record->completions.fetch_add(1);
}

// The parameter is the number of worker threads.
class JobQueueWorkers : public ::testing::TestWithParam<unsigned>
{
};

TEST_P(JobQueueWorkers, ForEachOf100CallsEveryIndexOnceThenTheCompletionOnce)
{
    for (int priority : {int(kNormalJobPriority), int(kHighJobPriority)})
    {
        auto queue = MakeQueue(GetParam());
        ForEachRecord record;
        for (auto& c : record.calls)
            c.store(0);
        // The dependency is the queue's any-group handle, where other tests pass an empty one. It
        // names no group to wait for, so the items must start all the same.
        JobGroupID id = queue->ScheduleJobsForEach(&RecordItem, &record, 100, &RecordCompletion,
                                                   queue->GetAnyJobGroupID(), priority);
        queue->WaitForJobGroup(id, false);
        // Complete only once the completion has run, after every item.
        EXPECT_EQ(1, record.completions.load());
        EXPECT_EQ(100, record.itemsDoneAtCompletion.load());
        for (int i = 0; i < 100; ++i)
            EXPECT_EQ(1, record.calls[i].load()) << "index " << i << ", priority " << priority;
        EXPECT_TRUE(queue->HasJobGroupCompleted(id));
    }
}

// ---------------------------------------------------------------------------
// Dependencies

struct Stage
{
    std::atomic<int>* done;     // this stage's finished items
    std::atomic<int>* previous; // the stage it depends on, or null
    // Item count of the previous stage. It is compared for equality, so it must match the count
    // which that stage was scheduled with.
    int previousCount;
    std::atomic<int>* violations;
};

// Checks the earlier stage first and counts itself last. If 39 of 40 earlier items are done when
// this one starts, that is one violation. The yield between check and count keeps an item
// unfinished for longer, which gives a stage released too early more chance to be caught.
void RunStageItem(void* userData, unsigned)
{
    Stage* stage = static_cast<Stage*>(userData);
    if (stage->previous && stage->previous->load() != stage->previousCount)
        stage->violations->fetch_add(1);
    std::this_thread::yield();
    stage->done->fetch_add(1);
}

TEST_P(JobQueueWorkers, DependentGroupsStartOnlyAfterTheirDependencyCompleted)
{
    const int kItems = 40;
    for (int priority : {int(kNormalJobPriority), int(kHighJobPriority)})
    {
        auto queue = MakeQueue(GetParam());
        std::atomic<int> done[3] = {0, 0, 0};
        std::atomic<int> violations{0};
        Stage a{&done[0], nullptr, 0, &violations};
        Stage b{&done[1], &done[0], kItems, &violations};
        Stage c{&done[2], &done[1], kItems, &violations};
        JobGroupID idA = queue->ScheduleJobsForEach(&RunStageItem, &a, kItems, nullptr, JobGroupID(), priority);
        JobGroupID idB = queue->ScheduleJobsForEach(&RunStageItem, &b, kItems, nullptr, idA, priority);
        JobGroupID idC = queue->ScheduleJobsForEach(&RunStageItem, &c, kItems, nullptr, idB, priority);
        // Waiting for the last stage is enough: it can complete only after b, and b only after a,
        // which the two handle checks below confirm.
        queue->WaitForJobGroup(idC, false);
        EXPECT_EQ(0, violations.load()) << "priority " << priority;
        EXPECT_EQ(kItems, done[2].load());
        EXPECT_TRUE(queue->HasJobGroupCompleted(idA));
        EXPECT_TRUE(queue->HasJobGroupCompleted(idB));
    }
}

void CountJob(void* userData)
{
    static_cast<std::atomic<int>*>(userData)->fetch_add(1);
}

// The dependency is already complete when the second job is scheduled, so no later completion will
// come to release it. It has to be made runnable by the scheduling call, or the second wait would
// not return.
TEST_P(JobQueueWorkers, DependencyOnACompletedGroupRunsAtOnce)
{
    auto queue = MakeQueue(GetParam());
    std::atomic<int> count{0};
    JobGroupID first = queue->ScheduleJob(&CountJob, &count, JobGroupID(), kNormalJobPriority);
    queue->WaitForJobGroup(first, false);
    JobGroupID second = queue->ScheduleJob(&CountJob, &count, first, kHighJobPriority);
    queue->WaitForJobGroup(second, false);
    EXPECT_EQ(2, count.load());
}

// With 0 workers the waiting thread runs everything, with 1 it shares the work with a single
// worker, and with 3 the workers also compete with each other.
INSTANTIATE_TEST_SUITE_P(WorkerCounts, JobQueueWorkers, ::testing::Values(0u, 1u, 3u));

// ---------------------------------------------------------------------------
// Zero workers: only waiting threads run jobs.

void RecordThread(void* userData)
{
    static_cast<std::atomic<Thread::ThreadID>*>(userData)->store(Thread::GetCurrentThreadID());
}

// The wait happens on a thread other than the one that scheduled the job, so equal thread IDs show
// that the waiter ran it and not the scheduler.
TEST(JobQueueWithoutWorkers, JobsRunOnTheWaitingThreadOnlyWhenItWaits)
{
    auto queue = MakeQueue(0);
    EXPECT_EQ(0u, queue->GetThreadCount());
    std::atomic<Thread::ThreadID> ranOn{0};
    JobGroupID id = queue->ScheduleJob(&RecordThread, &ranOn, JobGroupID(), kNormalJobPriority);
    // Leaves time for the job to run by mistake; a check straight after scheduling could pass
    // merely by being early.
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
    EXPECT_FALSE(queue->HasJobGroupCompleted(id));

    std::atomic<Thread::ThreadID> waiterId{0};
    std::thread waiter(
        [&]
        {
            waiterId.store(Thread::GetCurrentThreadID());
            queue->WaitForJobGroup(id, false);
        });
    waiter.join();
    EXPECT_TRUE(queue->HasJobGroupCompleted(id));
    EXPECT_EQ(waiterId.load(), ranOn.load());
}

TEST(JobQueueWithoutWorkers, EachWaitMovesOneQueuedGroupsJobsOntoTheStack)
{
    auto queue = MakeQueue(0);
    std::atomic<int> count{0};
    JobGroupID waitedFor = queue->ScheduleJob(&CountJob, &count, JobGroupID(), kNormalJobPriority);
    JobGroupID other = queue->ScheduleJob(&CountJob, &count, JobGroupID(), kNormalJobPriority);
    queue->WaitForJobGroup(waitedFor, false);
    EXPECT_EQ(1, count.load());
    // The wait ran its own group; the clean-up step dropped the queue's hold
    // on it and moved the other group's job onto the stack, unrun.
    EXPECT_FALSE(queue->HasJobGroupCompleted(other));
    // True means that a job was run. The second call below finds nothing left on the stack or in
    // the queue and returns false.
    EXPECT_TRUE(queue->ExecuteOneJob());
    EXPECT_TRUE(queue->HasJobGroupCompleted(other));
    EXPECT_FALSE(queue->ExecuteOneJob());
}

// At first only the five jobs of a can run, and there are no workers. The waiter must therefore
// run jobs of a group it did not ask for; if it looked only for jobs of b, it would wait forever.
TEST(JobQueueWithoutWorkers, WaitingOnANotStartedDependantRunsItsDependencyFirst)
{
    auto queue = MakeQueue(0);
    std::atomic<int> done[2] = {0, 0};
    std::atomic<int> violations{0};
    Stage a{&done[0], nullptr, 0, &violations};
    Stage b{&done[1], &done[0], 5, &violations};
    JobGroupID idA = queue->ScheduleJobsForEach(&RunStageItem, &a, 5, nullptr, JobGroupID(), kNormalJobPriority);
    JobGroupID idB = queue->ScheduleJobsForEach(&RunStageItem, &b, 3, nullptr, idA, kNormalJobPriority);
    queue->WaitForJobGroup(idB, false);
    EXPECT_EQ(0, violations.load());
    EXPECT_EQ(5, done[0].load());
    EXPECT_EQ(3, done[1].load());
}

// ---------------------------------------------------------------------------
// Workers that can not start

// Run in a child process whose address space is held to what it uses now
// (and a little), so that no worker's stack fits: the queue keeps no worker,
// says so once, and its jobs, dependants among them, run on the waiting
// thread. The number of faults found.
int PlayAQueueWithoutRoomForWorkers()
{
    // The three checks below add at most 3 to the result, so 100 can only mean that the limit
    // could not be set. The allowance is 2 << 20 bytes, or 2 MiB.
    if (!LimitAddressSpaceToWhatIsUsedPlus(size_t(2) << 20))
        return 100;
    int faults = 0;
    // Has to exist before the queue, because the message is logged while the queue starts its
    // workers.
    LogCapture log;
    auto queue = MakeQueue(3);
    faults += queue->GetThreadCount() != 0;
    std::atomic<int> done[2] = {0, 0};
    std::atomic<int> violations{0};
    Stage a{&done[0], nullptr, 0, &violations};
    Stage b{&done[1], &done[0], 4, &violations};
    JobGroupID idA = queue->ScheduleJobsForEach(&RunStageItem, &a, 4, nullptr, JobGroupID(), kNormalJobPriority);
    JobGroupID idB = queue->ScheduleJobsForEach(&RunStageItem, &b, 3, nullptr, idA, kNormalJobPriority);
    queue->WaitForJobGroup(idB, false);
    faults += violations.load() != 0 || done[0].load() != 4 || done[1].load() != 3;
    size_t said = 0;
    for (const LogCapture::Entry& entry : log.Entries())
        said += entry.text.find("0 of 3 worker threads could be started") != std::string::npos;
    // Exactly one matching entry is wanted: silence is a fault, and so is a message repeated for
    // each worker.
    faults += said != 1;
    queue->Shutdown(JobQueue::kShutdownImmediate);
    // The caller ends the child with std::_Exit, which need not flush the C streams, so buffered
    // output is written out here.
    std::fflush(nullptr);
    return faults;
}

TEST(JobQueueWorkersThatCanNotStart, TheQueueRunsWithNoneAndSaysSoOnce)
{
#if defined(QUELT_ADDRESS_SANITIZER) || defined(QUELT_THREAD_SANITIZER)
    GTEST_SKIP() << "the sanitizers' shadow memory takes no address-space limit";
#endif
    // In this style the child runs the test program afresh instead of going on from a fork, so it
    // does not inherit the state of threads that earlier tests started.
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    // The child's exit code is its fault count, so only 0 passes. The address-space limit ends
    // with the child and does not touch later tests.
    EXPECT_EXIT(std::_Exit(PlayAQueueWithoutRoomForWorkers()), ::testing::ExitedWithCode(0), "");
}

// ---------------------------------------------------------------------------
// Handles

TEST(JobGroupHandles, AGroupWithoutJobsYieldsANullHandle)
{
    auto queue = MakeQueue(1);
    JobGroupID id = queue->ScheduleGroup(queue->CreateGroup(0, JobGroupID()), kNormalJobPriority);
    EXPECT_EQ(nullptr, id.group);
    EXPECT_TRUE(queue->HasJobGroupCompleted(id));
    // Must return at once: there is no group behind the handle whose completion could end the
    // wait.
    queue->WaitForJobGroup(id, false);
}

// Without workers the first group's record is back in the pool and next in line when the second
// job is created, which makes the reuse predictable.
TEST(JobGroupHandles, StaleHandlesReadCompleteAfterTheGroupIsReused)
{
    auto queue = MakeQueue(0);
    std::atomic<int> count{0};
    JobGroupID first = queue->ScheduleJob(&CountJob, &count, JobGroupID(), kNormalJobPriority);
    queue->WaitForJobGroup(first, false);
    queue->WaitForJobGroup(first, false); // twice returns at once
    EXPECT_EQ(1, count.load());

    // The pool hands the same group back for the next use.
    JobGroupID second = queue->ScheduleJob(&CountJob, &count, JobGroupID(), kNormalJobPriority);
    // The checks below mean something only if both handles name the same record, so the test stops
    // here if they do not.
    ASSERT_EQ(first.group, second.group);
    EXPECT_NE(first.version, second.version);
    EXPECT_FALSE(queue->HasJobGroupCompleted(second));
    EXPECT_TRUE(queue->HasJobGroupCompleted(first));
    // Waiting on the old handle must neither wait for the record's new use nor run its job, so the
    // count stays at 1.
    queue->WaitForJobGroup(first, false);
    EXPECT_EQ(1, count.load());
    queue->WaitForJobGroup(second, false);
    EXPECT_EQ(2, count.load());
}

// A handle keeps 32 bits of the 64-bit tag; a group used more than 2^31
// times must still read pending to its current handle.
class JobGroupHandleTags : public ::testing::TestWithParam<uint64_t>
{
};

TEST_P(JobGroupHandleTags, PendingGroupReadsIncompleteWhateverItsTag)
{
    auto queue = MakeQueue(0);
    std::atomic<int> count{0};
    // Created but not scheduled, so no other thread can see the group while its tag is replaced.
    JobGroup* group = queue->CreateJob(&CountJob, &count, JobGroupID());
    AtomicPair seen = group->LoadState();
    // Replaces only the tag and keeps the pointer half as it was read. This comes before
    // ScheduleGroup, so the handle returned there belongs to the new tag.
    while (!group->CompareExchangeState(seen, AtomicPair{seen.ptr, GetParam()}))
    {
    }
    JobGroupID id = queue->ScheduleGroup(group, kNormalJobPriority);
    EXPECT_FALSE(queue->HasJobGroupCompleted(id));
    queue->WaitForJobGroup(id, false);
    EXPECT_EQ(1, count.load());
    EXPECT_TRUE(queue->HasJobGroupCompleted(id));
    // One complete use moves the tag on by two. From 0xFFFFFFFE it ends at 0x100000000, so the low
    // 32 bits wrap to 0 during the use. The record can still be read after completion because the
    // pools last as long as a queue does.
    EXPECT_EQ(GetParam() + 2, group->LoadTag());
}

// The first tag wraps its low 32 bits during the use, the second starts with them at zero, and the
// third has them at 0xFFFFFFF0, which is negative when taken as a signed number.
INSTANTIATE_TEST_SUITE_P(Tags, JobGroupHandleTags,
                         ::testing::Values(uint64_t(0xFFFFFFFEull), uint64_t(0x100000000ull),
                                           uint64_t(0x7FFFFFFFFFFFFFF0ull)));

// ---------------------------------------------------------------------------
// Main-thread groups

TEST(JobQueueMainThread, MainThreadGroupsRunOnlyOnTheMainThread)
{
    // The test body plays the part of the main thread, so nothing below holds if the runner calls
    // it from another thread.
    ASSERT_TRUE(Thread::CurrentThreadIsMainThread());
    auto queue = MakeQueue(2);
    std::atomic<Thread::ThreadID> ranOn{0};
    JobGroupID id;
    // Scheduled from another thread to show that the priority decides where the job runs, not the
    // scheduling thread. The join also makes the write to id visible here.
    std::thread producer([&] { id = queue->ScheduleJob(&RecordThread, &ranOn, JobGroupID(), kMainThreadJobPriority); });
    producer.join();
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
    EXPECT_FALSE(queue->HasJobGroupCompleted(id)); // no worker took it
    EXPECT_TRUE(queue->ExecuteOneJobOnMainThread());
    EXPECT_TRUE(queue->HasJobGroupCompleted(id));
    EXPECT_EQ(Thread::mainThreadId, ranOn.load());
    EXPECT_FALSE(queue->ExecuteOneJobOnMainThread());

    // Waiting on the main thread runs it there too.
    ranOn.store(0);
    id = queue->ScheduleJob(&RecordThread, &ranOn, JobGroupID(), kMainThreadJobPriority);
    // The flag for helping with main-thread jobs is false, yet the wait must run this one, since
    // it is the group waited for and no worker may take it.
    queue->WaitForJobGroup(id, false);
    EXPECT_EQ(Thread::mainThreadId, ranOn.load());
}

// ---------------------------------------------------------------------------
// Shut-down

struct SlowCounter
{
    std::atomic<int> count{0};
};

// The pause makes a backlog. With two workers, 100 jobs take at least 25 ms and 200 jobs at least
// 50 ms, so the shut-down calls find work still queued.
void SlowCount(void* userData)
{
    std::this_thread::sleep_for(std::chrono::microseconds(500));
    static_cast<SlowCounter*>(userData)->count.fetch_add(1);
}

TEST(JobQueueShutdown, WhenIdleFinishesEveryQueuedJob)
{
    auto queue = MakeQueue(2);
    SlowCounter counter;
    for (int i = 0; i < 100; ++i)
        queue->ScheduleJob(&SlowCount, &counter, JobGroupID(), i % 2 ? kHighJobPriority : kNormalJobPriority);
    // The handles were not kept and nobody waits, so this call alone must see the jobs through. It
    // may return only when they are finished, as the count is read straight after.
    queue->Shutdown(JobQueue::kShutdownWhenIdle);
    EXPECT_EQ(100, counter.count.load());
    queue->Shutdown(JobQueue::kShutdownImmediate); // a second call does nothing
    EXPECT_EQ(100, counter.count.load());
}

TEST(JobQueueShutdown, ImmediateDropsWorkNotStartedAndItsHandlesReadComplete)
{
    auto keeper = MakeQueue(1); // keeps the shared pools alive
    auto queue = MakeQueue(2);
    SlowCounter counter;
    std::vector<JobGroupID> ids;
    for (int i = 0; i < 200; ++i)
        ids.push_back(queue->ScheduleJob(&SlowCount, &counter, JobGroupID(), kNormalJobPriority));
    queue->Shutdown(JobQueue::kShutdownImmediate);
    int ran = counter.count.load();
    // Running all 200 would take two workers at least 50 ms, far longer than scheduling them
    // normally does.
    EXPECT_LT(ran, 200);
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
    EXPECT_EQ(ran, counter.count.load()); // nothing runs afterwards
    // Dropped groups must read complete too, or a thread waiting on one would never return.
    // Another queue is asked, which works because group records belong to the shared pools.
    for (const JobGroupID& id : ids)
        EXPECT_TRUE(keeper->HasJobGroupCompleted(id));
}

// Shutting one queue down must leave the pools that the other queues share
// in place: they are freed only with the last queue.
TEST(JobQueueShutdown, OneQueuesShutdownLeavesTheSharedPoolsToTheOthers)
{
    auto busy = MakeQueue(2);
    // The busy queue exists by now, so the pool does too. The address is kept to show later that
    // it is still the same pool.
    AtomicStack* const pool = JobQueue::g_GroupPool;
    std::atomic<int> count{0};
    std::atomic<bool> stop{false};
    std::thread producer(
        [&]
        {
            while (!stop.load())
            {
                JobGroupID id = busy->ScheduleJobsForEach([](void* userData, unsigned)
                                                          { static_cast<std::atomic<int>*>(userData)->fetch_add(1); },
                                                          &count, 8, nullptr, JobGroupID(), kNormalJobPriority);
                busy->WaitForJobGroup(id, false);
            }
        });
    // Each round creates a queue, uses it and destroys it while the busy queue keeps taking
    // records from the same pools.
    for (int i = 0; i < 20; ++i)
    {
        auto other = MakeQueue(1);
        std::atomic<int> otherCount{0};
        other->WaitForJobGroup(other->ScheduleJob(&CountJob, &otherCount, JobGroupID(), kNormalJobPriority), false);
        EXPECT_EQ(1, otherCount.load());
    }
    stop.store(true);
    producer.join();
    ASSERT_EQ(pool, JobQueue::g_GroupPool) << "the pool of the queue still running was replaced";
    // The busy queue's workers hand their recycled groups back in batches,
    // once they run out of work: until then the pool may well be empty.
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(30);
    // The time limit turns records that never come back into a failed check below instead of a
    // hang.
    while (JobQueue::g_GroupPool->IsEmpty() && std::chrono::steady_clock::now() < deadline)
        std::this_thread::yield();
    EXPECT_FALSE(JobQueue::g_GroupPool->IsEmpty());
    // The producer waits for each group before it looks at stop, so only whole groups of 8 have
    // been counted.
    EXPECT_EQ(0, count.load() % 8);
    std::atomic<int> last{0};
    busy->WaitForJobGroup(busy->ScheduleJob(&CountJob, &last, JobGroupID(), kNormalJobPriority), false);
    EXPECT_EQ(1, last.load());
}

TEST(JobQueueShutdown, ThePoolsGoWithTheLastQueue)
{
    // Pools last while any queue exists, so with a global queue alive the null checks at the end
    // could not hold.
    if (JobQueueExists())
        GTEST_SKIP() << "the global queue holds the pools";
    {
        auto a = MakeQueue(0);
        auto b = MakeQueue(0);
        a.reset();
        // One of the two queues is gone, but b still holds the pools; they go when b is destroyed
        // at the closing brace.
        EXPECT_NE(nullptr, JobQueue::g_JobPool);
    }
    EXPECT_EQ(nullptr, JobQueue::g_GroupPool);
    EXPECT_EQ(nullptr, JobQueue::g_JobPool);
}

// ---------------------------------------------------------------------------
// Many producers

struct ProducerTotals
{
    std::atomic<int> items{0};
    std::atomic<int> completions{0};
};

TEST(JobQueueProducers, ManyGroupsFromSeveralThreadsAllComplete)
{
    auto queue = MakeQueue(3);
    ProducerTotals totals;
    const int kThreads = 4, kGroups = 300;
    std::vector<std::thread> producers;
    for (int t = 0; t < kThreads; ++t)
    {
        producers.emplace_back(
            [&, t]
            {
                JobGroupID previous;
                std::vector<JobGroupID> ids;
                for (int g = 0; g < kGroups; ++g)
                {
                    // Adding the thread number shifts the pattern, so the producers do not all use
                    // the same priority at the same step.
                    int priority = (g + t) % 3 == 0 ? kHighJobPriority : kNormalJobPriority;
                    // Every fourth group depends on the one this thread scheduled just before it:
                    // group 4 on group 3, for instance. Group 0 gets the empty handle.
                    JobGroupID dependency = g % 4 == 0 ? previous : JobGroupID();
                    previous = queue->ScheduleJobsForEach(
                        [](void* userData, unsigned) { static_cast<ProducerTotals*>(userData)->items.fetch_add(1); },
                        &totals, 1 + g % 5,
                        [](void* userData) { static_cast<ProducerTotals*>(userData)->completions.fetch_add(1); },
                        dependency, priority);
                    ids.push_back(previous);
                    // At g = 49 there are 50 handles and the wait is for ids[25]. By then that
                    // group may have completed and its record may serve another group, so stale
                    // handles are tested under load.
                    if (g % 50 == 49)
                        queue->WaitForJobGroup(ids[ids.size() / 2], false);
                }
                for (const JobGroupID& id : ids)
                    queue->WaitForJobGroup(id, false);
            });
    }
    for (auto& producer : producers)
        producer.join();
    // Sizes repeat as 1 to 5, which is 15 items per five groups: 900 for 300 groups, and 3600 over
    // the four threads, with 1200 completions.
    int expectedItems = 0;
    for (int g = 0; g < kGroups; ++g)
        expectedItems += 1 + g % 5;
    EXPECT_EQ(kThreads * expectedItems, totals.items.load());
    EXPECT_EQ(kThreads * kGroups, totals.completions.load());
}

// ---------------------------------------------------------------------------
// Wake-ups: nobody waits or helps here, so a job whose wake-up is lost stays
// unrun and the deadline passes.

bool RunsWithoutHelp(JobQueue& queue, JobGroupID id)
{
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    while (!queue.HasJobGroupCompleted(id))
    {
        if (std::chrono::steady_clock::now() > deadline)
            return false;
        // Gives up the processor between looks, so that polling does not keep a worker from
        // running, but runs no job itself.
        std::this_thread::yield();
    }
    return true;
}

// The gaps straddle the time an idle worker watches for work before it
// sleeps, so jobs arrive while workers watch, while they decide to sleep
// and while they sleep.
TEST(JobQueueWakeUps, JobsScheduledAsWorkersFallAsleepRunWithoutAWaiter)
{
    for (unsigned workers : {1u, 3u})
    {
        auto queue = MakeQueue(workers);
        std::atomic<int> count{0};
        // A fixed seed for each worker count repeats the same gaps in every run; only the thread
        // timing varies.
        std::mt19937 random(workers);
        std::uniform_int_distribution<int> gapMicroseconds(0, 200);
        for (int i = 0; i < 300; ++i)
        {
            std::this_thread::sleep_for(std::chrono::microseconds(gapMicroseconds(random)));
            int priority = i % 2 ? kHighJobPriority : kNormalJobPriority;
            JobGroupID id = queue->ScheduleJob(&CountJob, &count, JobGroupID(), priority);
            // Stops at the first lost wake-up; going on could cost the full ten seconds for each
            // further job.
            ASSERT_TRUE(RunsWithoutHelp(*queue, id)) << workers << " workers, job " << i;
        }
        EXPECT_EQ(300, count.load());
    }
}

// Several threads schedule at random gaps, each watching its own jobs run.
TEST(JobQueueWakeUps, JobsFromSeveralThreadsAtRandomGapsRunWithoutAWaiter)
{
    auto queue = MakeQueue(2);
    std::atomic<int> count{0};
    // Shared by the producers: once one of them misses a deadline, the others leave their loops
    // too.
    std::atomic<int> unrun{0};
    const int kThreads = 4, kJobs = 150;
    std::vector<std::thread> producers;
    for (int t = 0; t < kThreads; ++t)
    {
        producers.emplace_back(
            [&, t]
            {
                std::mt19937 random(t);
                std::uniform_int_distribution<int> gapMicroseconds(0, 200);
                for (int i = 0; i < kJobs && unrun.load() == 0; ++i)
                {
                    std::this_thread::sleep_for(std::chrono::microseconds(gapMicroseconds(random)));
                    JobGroupID id = queue->ScheduleJob(&CountJob, &count, JobGroupID(), kNormalJobPriority);
                    if (!RunsWithoutHelp(*queue, id))
                        unrun.fetch_add(1);
                }
            });
    }
    for (auto& producer : producers)
        producer.join();
    EXPECT_EQ(0, unrun.load());
    EXPECT_EQ(kThreads * kJobs, count.load());
}

// ---------------------------------------------------------------------------
// Batches

TEST(JobQueueBatches, AChainOfGroupsIsHandedOverInOneStep)
{
    auto queue = MakeQueue(2);
    std::atomic<int> count{0};
    JobGroup* first = nullptr;
    JobGroup* last = nullptr;
    std::vector<JobGroupID> ids;
    for (int i = 0; i < 10; ++i)
    {
        // Null on the first pass, which starts the chain; after that each new group is linked
        // behind the one before it.
        last = queue->CreateJobBatch(&CountJob, &count, JobGroupID(), last);
        if (!first)
            first = last;
        // Taken before the hand-over. Afterwards a worker may finish the group and recycle its
        // record, and a handle read then could belong to another use.
        ids.push_back(JobQueue::GetJobGroupID(last));
    }
    EXPECT_EQ(10u, JobQueue::CountGroups(first, last));
    EXPECT_EQ(1u, JobQueue::CountGroup(first));
    queue->ScheduleGroups(first, last);
    for (const JobGroupID& id : ids)
        queue->WaitForJobGroup(id, false);
    EXPECT_EQ(10, count.load());
}

// ---------------------------------------------------------------------------
// Determinism: the same work on 0..N workers gives the same bits.

struct DeterminismWork
{
    static const unsigned kItems = 4096;
    static const unsigned kBlocks = 64;
    float values[kItems];
    double blockSums[kBlocks];
    double total;
};

// Each index writes only its own element, so the items need no lock and may run in any order.
void ComputeValue(void* userData, unsigned index)
{
    DeterminismWork* work = static_cast<DeterminismWork*>(userData);
    float x = float(index) * 0.001f;
    work->values[index] = std::sin(x) * std::sqrt(x + 1.0f) + float(index % 7);
}

// Each block covers 64 items, so block 1 sums indices 64 to 127. Halving the running sum makes the
// result depend on the order within the block, and a changed order would show in the hash.
void SumBlock(void* userData, unsigned block)
{
    DeterminismWork* work = static_cast<DeterminismWork*>(userData);
    const unsigned per = DeterminismWork::kItems / DeterminismWork::kBlocks;
    double sum = 0.0;
    for (unsigned i = block * per; i < (block + 1) * per; ++i)
        sum = sum * 0.5 + work->values[i];
    work->blockSums[block] = sum;
}

// Runs as the completion of the block group, when every block sum is written. It goes through them
// in index order, so the order in which blocks finished has no effect.
void SumBlocks(void* userData)
{
    DeterminismWork* work = static_cast<DeterminismWork*>(userData);
    double total = 0.0;
    for (double s : work->blockSums)
        total = total * 0.75 + s;
    work->total = total;
}

// Takes the hash so far and returns it updated, so several arrays chain into one value; a size of
// 0 leaves it as it was. Comparing bytes is stricter than comparing floats: 0.0 and -0.0 differ
// here. The unsigned product wraps by definition.
uint64_t HashBytes(const void* data, size_t size, uint64_t hash)
{
    const unsigned char* bytes = static_cast<const unsigned char*>(data);
    for (size_t i = 0; i < size; ++i)
        hash = (hash ^ bytes[i]) * 1099511628211ull;
    return hash;
}

uint64_t RunDeterminismWork(unsigned workers)
{
    auto queue = MakeQueue(workers);
    auto work = std::make_unique<DeterminismWork>();
    JobGroupID values = queue->ScheduleJobsForEach(&ComputeValue, work.get(), DeterminismWork::kItems, nullptr,
                                                   JobGroupID(), kHighJobPriority);
    // The dependency on values is what lets SumBlock read the array without a lock. The two groups
    // also use different priorities, so the dependency crosses between them.
    JobGroupID sums = queue->ScheduleJobsForEach(&SumBlock, work.get(), DeterminismWork::kBlocks, &SumBlocks, values,
                                                 kNormalJobPriority);
    queue->WaitForJobGroup(sums, false);
    uint64_t hash = 14695981039346656037ull;
    hash = HashBytes(work->values, sizeof(work->values), hash);
    hash = HashBytes(work->blockSums, sizeof(work->blockSums), hash);
    return HashBytes(&work->total, sizeof(work->total), hash);
}

TEST(JobQueueDeterminism, SameHashOnEveryWorkerCount)
{
    // hardware_concurrency may return 0 when the count is unknown, and the lower bound then still
    // gives 2 workers. With 4 processors the limit is 4, and with 16 it is 8.
    unsigned maxWorkers = std::max(2u, std::min(8u, std::thread::hardware_concurrency()));
    // The reference runs wholly on this thread, as that queue has no workers.
    uint64_t reference = RunDeterminismWork(0);
    for (unsigned workers = 1; workers <= maxWorkers; ++workers)
        EXPECT_EQ(reference, RunDeterminismWork(workers)) << workers << " workers";
}

// ---------------------------------------------------------------------------
// Sizing

TEST(JobQueueSizing, WorkersAreThePhysicalCoresLessOneAtMost128)
{
    // Zero and one core both give no workers, so the subtraction must not wrap below zero. 129 is
    // the first count to reach the limit of 128, and 400 must stay there.
    struct Case
    {
        int cores;
        unsigned workers;
    } cases[] = {{0, 0}, {1, 0}, {2, 1}, {8, 7}, {129, 128}, {400, 128}};
    for (const Case& c : cases)
        EXPECT_EQ(c.workers, CalculateJobQueueWorkerCount(c.cores)) << c.cores << " cores";
}
} // namespace
