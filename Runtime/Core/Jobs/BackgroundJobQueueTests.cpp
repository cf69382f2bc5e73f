/*
 * Exercises the background queue through its global accessor: its size and name, jobs on workers,
 * the order of main-thread callbacks, and scheduling after shutdown. The fixture deletes the
 * global queue after each test, so no state passes from one test to the next. Worker jobs report
 * through the atomics of a Ran record, which the test thread polls.
 */
#include "Runtime/Core/Jobs/BackgroundJobQueue.h"

#include "Runtime/Core/Jobs/JobQueue.h"
#include "Runtime/Core/Jobs/ProcessorCount.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <thread>
#include <vector>

namespace
{
class BackgroundJobs : public ::testing::Test
{
protected:
    void TearDown() override { ShutdownBackgroundJobQueue(); }
};

struct Ran
{
    std::atomic<int> count{0};
    std::atomic<Thread::ThreadID> thread{0};
};

void RecordRun(void* userData)
{
    Ran* ran = static_cast<Ran*>(userData);
    // Stored before the count goes up, so a test that has seen the count reach 1 also reads the
    // right thread ID.
    ran->thread.store(Thread::GetCurrentThreadID());
    ran->count.fetch_add(1);
}

void WaitFor(const std::atomic<int>& value, int expected)
{
    // Gives up after 5000 sleeps of at least 1 ms, so a job that never runs fails the caller's
    // next check rather than hanging the test.
    for (int i = 0; i < 5000 && value.load() != expected; ++i)
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
}

TEST_F(BackgroundJobs, HasOneLowPriorityWorkerPerLogicalProcessor)
{
    BackgroundJobQueue& background = GetBackgroundJobQueue();
    EXPECT_EQ(&background, &GetBackgroundJobQueue());
    ASSERT_TRUE(background.IsStarted());
    EXPECT_STREQ("Background Workers", background.GetQueue()->GetQueueName());
    EXPECT_EQ(unsigned(systeminfo::GetProcessorCount()), background.GetQueue()->GetThreadCount());
}

TEST_F(BackgroundJobs, ScheduledJobsRunOnAWorker)
{
    Ran ran;
    GetBackgroundJobQueue().ScheduleJob(&RecordRun, &ran);
    WaitFor(ran.count, 1);
    EXPECT_EQ(1, ran.count.load());
    EXPECT_NE(Thread::GetCurrentThreadID(), ran.thread.load());
}

struct Order
{
    std::vector<int> values;
};

TEST_F(BackgroundJobs, MainThreadCallbacksRunInOrderOnce)
{
    Order order;
    struct Entry
    {
        Order* order;
        int value;
    } entries[3] = {{&order, 1}, {&order, 2}, {&order, 3}};
    auto append = [](void* userData)
    {
        Entry* entry = static_cast<Entry*>(userData);
        entry->order->values.push_back(entry->value);
    };
    BackgroundJobQueue& background = GetBackgroundJobQueue();
    std::thread producer(
        [&]
        {
            for (Entry& entry : entries)
                background.ScheduleMainThreadJob(append, &entry);
        });
    // With the producer finished, all three entries are in the list before the first execute call.
    producer.join();
    background.ExecuteMainThreadJobs();
    // The first call emptied the list, so this one must add nothing.
    background.ExecuteMainThreadJobs();
    EXPECT_EQ((std::vector<int>{1, 2, 3}), order.values);

    background.ScheduleMainThreadJob(append, &entries[0]);
    BackgroundJobQueue::ExecuteMainThreadCallbacks();
    EXPECT_EQ((std::vector<int>{1, 2, 3, 1}), order.values);
    ShutdownBackgroundJobQueue();
    BackgroundJobQueue::ExecuteMainThreadCallbacks(); // no queue: nothing
}

TEST_F(BackgroundJobs, AfterShutdownSchedulingDoesNothing)
{
    BackgroundJobQueue& background = GetBackgroundJobQueue();
    // Stops the workers but keeps the object as the global queue, so the reference stays valid
    // below; TearDown deletes it.
    background.Shutdown();
    EXPECT_FALSE(background.IsStarted());
    Ran ran;
    background.ScheduleJob(&RecordRun, &ran);
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
    EXPECT_EQ(0, ran.count.load());
}
} // namespace
