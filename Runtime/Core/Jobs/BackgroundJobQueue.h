#pragma once
// The background queue "Background Workers": low-priority workers
// ("BackgroundWorker", one per logical processor) for long-lived work such as
// the steps of loading asset bundles, and a list of callbacks that the main
// thread runs once per frame. Any thread may schedule; ExecuteMainThreadJobs
// runs on the main thread.

#include "Runtime/Core/Jobs/JobTypes.h"
#include "Runtime/Core/Allocator/STLAllocator.h"
#include "Runtime/Core/Threads/Mutex.h"

#include <atomic>
#include <vector>

class JobQueue;

class BackgroundJobQueue
{
public:
    BackgroundJobQueue();
    ~BackgroundJobQueue();
    BackgroundJobQueue(const BackgroundJobQueue&) = delete;
    BackgroundJobQueue& operator=(const BackgroundJobQueue&) = delete;

    // Runs the function once on a background worker; nothing once shut down.
    void ScheduleJob(JobFunc function, void* userData);
    // Queues the function for the main thread's next ExecuteMainThreadJobs.
    void ScheduleMainThreadJob(JobFunc function, void* userData);
    // Calls the queued main-thread functions in the order they were queued.
    void ExecuteMainThreadJobs();
    // The player loop's per-frame call: ExecuteMainThreadJobs on the
    // background queue when it exists, else nothing.
    static void ExecuteMainThreadCallbacks();
    void Shutdown();

    bool IsStarted() const { return m_Started; }
    JobQueue* GetQueue() const { return m_Queue; }

private:
    std::atomic<bool> m_Started;
    Mutex m_Mutex;
    std::vector<JobListEntry, stl_allocator<JobListEntry, kMemJobScheduler>> m_MainThreadJobs;
    JobQueue* m_Queue;
};

// Creates the queue on first use.
BackgroundJobQueue& GetBackgroundJobQueue();
// Shuts the background queue down and deletes it, when it exists.
void ShutdownBackgroundJobQueue();
