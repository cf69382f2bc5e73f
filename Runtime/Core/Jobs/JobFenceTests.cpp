/*
 * Tests fences, fence lists, the batch dispatcher and main-thread jobs against a real global
 * queue, which the fixture creates before each of its tests and destroys afterwards. Most jobs
 * just raise an atomic counter, so a wait that returned too early shows up as a count that is too
 * low. The last test leaves the fixture out in order to see the helpers with no queue at all.
 */
#include "Runtime/Core/Jobs/JobFence.h"

#include "Runtime/Core/Jobs/JobBatchDispatcher.h"
#include "Runtime/Core/Jobs/JobGroup.h"
#include "Runtime/Core/Jobs/JobQueue.h"
#include "Runtime/Core/Jobs/JobSystem.h"
#include "Tests/Support/LogCapture.h"

#include <gtest/gtest.h>

#include <atomic>
#include <mutex>
#include <thread>
#include <vector>

namespace
{
class JobFences : public ::testing::Test
{
protected:
    void SetUp() override { CreateJobQueue(); }
    void TearDown() override { DestroyJobQueue(); }
};

void CountJob(void* userData)
{
    static_cast<std::atomic<int>*>(userData)->fetch_add(1);
}

void CountItem(void* userData, unsigned)
{
    static_cast<std::atomic<int>*>(userData)->fetch_add(1);
}

TEST_F(JobFences, TheGlobalQueueIsNamedAndSizedFromThePhysicalCores)
{
    ASSERT_TRUE(JobQueueExists());
    EXPECT_STREQ("Quelt Job System", GetJobQueue()->GetQueueName());
    // Only an upper bound is checked, since the number depends on the machine.
    EXPECT_LE(GetJobQueueThreadCount(), 128u);
}

TEST_F(JobFences, SchedulingIntoAHeldFenceWaitsForItsOldGroupFirst)
{
    std::atomic<int> count{0};
    JobGroupID fence;
    EXPECT_TRUE(IsJobGroupDone(fence));
    ScheduleJobForEachWithFence(fence, &CountItem, &count, 50);
    ScheduleJobWithFence(fence, &CountJob, &count);
    // The first group had to finish before the second was scheduled.
    EXPECT_GE(count.load(), 50);
    WaitForJobGroupAndClear(fence);
    EXPECT_EQ(nullptr, fence.group);
    // The 50 items of the for-each job plus the single job.
    EXPECT_EQ(51, count.load());
}

struct Ordered
{
    std::mutex lock;
    std::vector<int> order;
};

struct OrderedEntry
{
    Ordered* ordered;
    int value;
};

void AppendValue(void* userData)
{
    OrderedEntry* entry = static_cast<OrderedEntry*>(userData);
    // The three listed jobs may run on different workers at once, so the shared vector needs the
    // lock.
    std::lock_guard<std::mutex> lock(entry->ordered->lock);
    entry->ordered->order.push_back(entry->value);
}

TEST_F(JobFences, AJobListRunsAfterItsDependency)
{
    Ordered ordered;
    OrderedEntry first{&ordered, 0};
    OrderedEntry entries[3] = {{&ordered, 1}, {&ordered, 2}, {&ordered, 3}};
    JobGroupID dependency;
    ScheduleJobWithFence(dependency, &AppendValue, &first);
    JobListEntry list[3] = {{&AppendValue, &entries[0]}, {&AppendValue, &entries[1]}, {&AppendValue, &entries[2]}};
    JobGroupID fence;
    ScheduleJobListDependsOn(fence, list, 3, dependency, kHighJobPriority);
    // Waiting for the list is enough to cover the first job too, as the list cannot start before
    // its dependency is done.
    WaitForJobGroupAndClear(fence);
    ASSERT_EQ(4u, ordered.order.size());
    // Only the first place is fixed; the listed jobs may finish in any order among themselves.
    EXPECT_EQ(0, ordered.order[0]);

    JobGroupID empty;
    // A count of 0 schedules nothing and leaves the fence null.
    ScheduleJobListWithFence(empty, list, 0);
    EXPECT_EQ(nullptr, empty.group);
}

TEST_F(JobFences, FenceListWaiterWaitsForEveryListedGroup)
{
    std::atomic<int> count{0};
    JobGroupID fence;
    CreateJobFenceList(fence, 3);
    for (int i = 0; i < 3; ++i)
        AddJobForEachToFenceList(fence, &CountItem, &count, 20, JobGroupID());
    // From here the fence holds the waiter job's group instead of the list, so the normal wait
    // works on it again.
    ScheduleJobFenceListWaiter(fence);
    WaitForJobGroupAndClear(fence);
    EXPECT_EQ(60, count.load());
}

// Adding past the capacity must not write beyond the list: the extra group
// is waited for at once, so waiting for the list still covers it.
TEST_F(JobFences, FenceListBeyondItsCapacityStaysSafe)
{
    LogCapture log;
    std::atomic<int> count{0};
    JobGroupID fence;
    CreateJobFenceList(fence, 2);
    for (int i = 0; i < 5; ++i)
        AddJobForEachToFenceList(fence, &CountItem, &count, 10, JobGroupID());
    // Two of the five groups fit; each of the other three logs one message and is waited for
    // inside the add call.
    EXPECT_EQ(3u, log.Count());
    EXPECT_TRUE(log.Contains("Job fence list is full"));
    ScheduleJobFenceListWaiter(fence);
    WaitForJobGroupAndClear(fence);
    EXPECT_EQ(50, count.load());
}

TEST_F(JobFences, IgnoringTheDefaultDependencyGivesANullOne)
{
    std::atomic<int> count{0};
    JobGroupID fence;
    ScheduleJobWithFence(fence, &CountJob, &count, kNormalJobPriority | kIgnoreDefaultDependency);
    // Without the flag the group would be given the handle from GetAnyJobGroupID.
    EXPECT_EQ(nullptr, fence.group ? fence.group->dependency.group : nullptr);
    WaitForJobGroupAndClear(fence);
    EXPECT_EQ(1, count.load());
}

TEST_F(JobFences, BatchDispatcherHandsOverEveryJob)
{
    struct Case
    {
        // Covers a size taken from the worker count, one hand-over of all ten jobs by KickJobs,
        // and batches of 3 with one job left over.
        int batchSize;
    } cases[] = {{JobBatchDispatcher::kBatchWorkerCount}, {JobBatchDispatcher::kBatchNever}, {3}};
    for (const Case& c : cases)
    {
        std::atomic<int> count{0};
        // Declared outside the dispatcher's block, so the fences outlive it and can be waited for
        // after it is gone.
        std::vector<JobGroupID> fences(10);
        {
            JobBatchDispatcher dispatcher(0, c.batchSize);
            for (JobGroupID& fence : fences)
                dispatcher.AddJob(fence, &CountJob, &count);
            // Leaves nothing pending, so the destructor's own KickJobs returns at once.
            dispatcher.KickJobs();
        }
        for (JobGroupID& fence : fences)
            WaitForJobGroupAndClear(fence);
        EXPECT_EQ(10, count.load()) << "batch size " << c.batchSize;
    }
}

TEST_F(JobFences, MainThreadJobsRunThroughThePlayerLoopCall)
{
    std::atomic<int> count{0};
    JobGroupID fence;
    ScheduleJobWithFence(fence, &CountJob, &count, kMainThreadJobPriority);
    // No worker takes a job of this priority; it stays pending until the test thread runs it in
    // the next call.
    EXPECT_FALSE(IsJobGroupDone(fence));
    EXPECT_TRUE(ExecuteOneMainThreadJob());
    EXPECT_TRUE(IsJobGroupDone(fence));
    // The one job has already run, so there is nothing left to execute.
    EXPECT_FALSE(ExecuteOneMainThreadJob());
    EXPECT_EQ(1, count.load());
}

// A plain TEST, so no SetUp has created a queue; the first assertion also catches one left behind
// by an earlier test.
TEST(JobSystemLifetime, WithoutTheGlobalQueueTheHelpersDoNothing)
{
    ASSERT_FALSE(JobQueueExists());
    EXPECT_EQ(nullptr, GetJobQueue());
    EXPECT_EQ(0u, GetJobQueueThreadCount());
    EXPECT_FALSE(ExecuteOneJobIfQueueExists());
    EXPECT_FALSE(ExecuteOneMainThreadJob());
}
} // namespace
