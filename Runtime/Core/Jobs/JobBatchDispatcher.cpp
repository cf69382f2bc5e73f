/*
 * Links one group per AddJob into a chain and hands the chain to the global queue when the batch
 * is full, on KickJobs, or on destruction. The fence is filled in AddJob, before its group is
 * handed over.
 */
#include "Runtime/Core/Jobs/JobBatchDispatcher.h"

#include "Runtime/Core/Jobs/JobFence.h"
#include "Runtime/Core/Jobs/JobQueue.h"
#include "Runtime/Core/Jobs/JobSystem.h"

JobBatchDispatcher::JobBatchDispatcher(int flags, int batchSize)
    : m_First(nullptr), m_Last(nullptr), m_BatchSize(batchSize), m_PendingJobs(0)
{
    // Read once here, so later jobs without a dependency of their own share this handle.
    if (!(flags & kIgnoreDefaultDependency))
        m_DefaultDependency = GetJobQueue()->GetAnyJobGroupID();
    if (m_BatchSize == kBatchWorkerCount)
    {
        int workers = int(GetJobQueueThreadCount());
        m_BatchSize = workers > 1 ? workers : 1;
    }
}

JobBatchDispatcher::~JobBatchDispatcher()
{
    // Jobs added are never lost: what is still pending goes out now.
    KickJobs();
}

void JobBatchDispatcher::AddJob(JobGroupID& fence, JobFunc function, void* userData, JobGroupID dependency)
{
    if (fence.group)
        WaitForJobGroupAndClear(fence);
    JobQueue* queue = GetJobQueue();
    // A dependency passed by the caller replaces the default one; the two are not combined.
    JobGroup* group =
        queue->CreateJobBatch(function, userData, dependency.group ? dependency : m_DefaultDependency, m_Last);
    if (!m_First)
        m_First = group;
    m_Last = group;
    fence = JobQueue::GetJobGroupID(group);
    ++m_PendingJobs;
    // With a batch size of 3, ten jobs go out after the third, sixth and ninth; the tenth waits
    // for KickJobs.
    if (m_BatchSize != kBatchNever && m_PendingJobs >= m_BatchSize)
        KickJobs();
}

void JobBatchDispatcher::KickJobs()
{
    if (!m_First)
        return;
    GetJobQueue()->ScheduleGroups(m_First, m_Last);
    m_First = nullptr;
    m_Last = nullptr;
    m_PendingJobs = 0;
}
