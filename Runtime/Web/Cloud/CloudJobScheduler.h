#pragma once
// CloudJobScheduler: one service's background queue "CloudJobScheduler"
// with a single "Worker Thread" below normal priority, so its jobs run one
// at a time in the order they were scheduled. Start, Stop and Schedule run
// on the main thread; Schedule also from the worker's own jobs.

#include "Runtime/Core/Jobs/JobTypes.h"

#include <atomic>

class JobQueue;

class CloudJobScheduler
{
public:
    CloudJobScheduler() = default;
    virtual ~CloudJobScheduler();
    CloudJobScheduler(const CloudJobScheduler&) = delete;
    CloudJobScheduler& operator=(const CloudJobScheduler&) = delete;

    // False when already started.
    virtual bool Start();
    // False when not started; jobs still queued run before it returns.
    virtual bool Stop();
    // Always true once started; a job scheduled while stopped runs at once
    // on the calling thread, so that nothing it owns is lost.
    virtual bool Schedule(JobFunc function, void* data);

    bool IsStarted() const { return m_Started; }
    // Tests: returns once every job scheduled before the call has run.
    void WaitForScheduledJobs();

private:
    bool m_Started = false;
    JobQueue* m_Queue = nullptr;
};
