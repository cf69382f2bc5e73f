#pragma once
// Collects one-job groups for the global queue and hands them over in
// batches, one wake-up per batch. Owned and used by one thread at a time.

#include "Runtime/Core/Jobs/JobTypes.h"

class JobBatchDispatcher
{
public:
    enum
    {
        kBatchNever = -1,       // hands over only in KickJobs
        kBatchWorkerCount = -2, // the global queue's worker count, at least 1
    };

    // flags: kIgnoreDefaultDependency makes the default dependency null.
    explicit JobBatchDispatcher(int flags = 0, int batchSize = kBatchWorkerCount);
    ~JobBatchDispatcher();
    JobBatchDispatcher(const JobBatchDispatcher&) = delete;
    JobBatchDispatcher& operator=(const JobBatchDispatcher&) = delete;

    void AddJob(JobGroupID& fence, JobFunc function, void* userData, JobGroupID dependency = JobGroupID());
    void KickJobs();

private:
    JobGroup* m_First;
    JobGroup* m_Last;
    JobGroupID m_DefaultDependency;
    int m_BatchSize;
    int m_PendingJobs;
};
