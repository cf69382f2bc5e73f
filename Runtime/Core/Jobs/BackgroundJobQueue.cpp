/*
 * Keeps two separate paths: worker jobs go straight to an owned JobQueue, while main-thread
 * callbacks wait in a mutex-guarded list until ExecuteMainThreadJobs takes them out and calls
 * them. One global instance is reached through an atomic pointer; it is created under a mutex on
 * first use. Shutting it down sets the pointer back to null, so a later GetBackgroundJobQueue
 * builds a new queue.
 */
#include "Runtime/Core/Jobs/BackgroundJobQueue.h"

#include "Runtime/Core/Allocator/MemoryMacros.h"
#include "Runtime/Core/Jobs/JobQueue.h"
#include "Runtime/Core/Jobs/ProcessorCount.h"

#include <atomic>
#include <mutex>

namespace
{
std::atomic<BackgroundJobQueue*> gBackgroundJobQueue{nullptr};
std::mutex gBackgroundJobQueueCreation;
} // namespace

BackgroundJobQueue::BackgroundJobQueue() : m_Started(true)
{
    m_Queue = QUELT_NEW(JobQueue, kMemJobScheduler)(unsigned(systeminfo::GetProcessorCount()), -1,
                                                    JobQueue::kJobQueueFlagsDefault, "Background Workers",
                                                    "BackgroundWorker", kLowPriority);
}

BackgroundJobQueue::~BackgroundJobQueue()
{
    // After an explicit Shutdown m_Queue is null, so a second one would call through a null
    // pointer.
    if (m_Started)
        Shutdown();
}

void BackgroundJobQueue::ScheduleJob(JobFunc function, void* userData)
{
    if (!m_Started)
        return;
    m_Queue->ScheduleJob(function, userData, JobGroupID(), kNormalJobPriority);
}

void BackgroundJobQueue::ScheduleMainThreadJob(JobFunc function, void* userData)
{
    MutexAutoLock lock(m_Mutex);
    m_MainThreadJobs.push_back(JobListEntry{function, userData});
}

void BackgroundJobQueue::ExecuteMainThreadJobs()
{
    std::vector<JobListEntry, stl_allocator<JobListEntry, kMemJobScheduler>> jobs;
    {
        MutexAutoLock lock(m_Mutex);
        // The swap empties the member list and lets the lock go before any callback runs. A
        // callback may therefore call ScheduleMainThreadJob itself; its entry runs at the next
        // call, not in this one.
        jobs.swap(m_MainThreadJobs);
    }
    for (const JobListEntry& job : jobs)
        job.function(job.userData);
}

void BackgroundJobQueue::ExecuteMainThreadCallbacks()
{
    if (BackgroundJobQueue* queue = gBackgroundJobQueue.load(std::memory_order_acquire))
        queue->ExecuteMainThreadJobs();
}

void BackgroundJobQueue::Shutdown()
{
    m_Queue->Shutdown(JobQueue::kShutdownImmediate);
    QUELT_DELETE(m_Queue, kMemJobScheduler);
    m_Queue = nullptr;
    m_Started = false;
}

BackgroundJobQueue& GetBackgroundJobQueue()
{
    BackgroundJobQueue* queue = gBackgroundJobQueue.load(std::memory_order_acquire);
    if (queue)
        return *queue;
    std::lock_guard<std::mutex> lock(gBackgroundJobQueueCreation);
    // Another thread may have created the queue between the first load and the lock, so the
    // pointer is read again.
    queue = gBackgroundJobQueue.load(std::memory_order_acquire);
    if (!queue)
    {
        queue = QUELT_NEW(BackgroundJobQueue, kMemJobScheduler)();
        gBackgroundJobQueue.store(queue, std::memory_order_release);
    }
    return *queue;
}

void ShutdownBackgroundJobQueue()
{
    std::lock_guard<std::mutex> lock(gBackgroundJobQueueCreation);
    BackgroundJobQueue* queue = gBackgroundJobQueue.exchange(nullptr);
    if (queue)
        QUELT_DELETE(queue, kMemJobScheduler);
}
