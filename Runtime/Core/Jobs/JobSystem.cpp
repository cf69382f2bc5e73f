/*
 * Keeps the one engine-wide job queue in an atomic pointer and forwards work to it. Creation does
 * nothing while a queue exists, and destruction does nothing without one. The forwarding accessors
 * load the pointer once and answer 0 or false when it is null, so their callers need no check of
 * their own.
 */
#include "Runtime/Core/Jobs/JobSystem.h"

#include "Runtime/Core/Allocator/MemoryMacros.h"
#include "Runtime/Core/Jobs/JobQueue.h"
#include "Runtime/Core/Jobs/ProcessorCount.h"

#include <atomic>

namespace
{
std::atomic<JobQueue*> gJobQueue{nullptr};
const unsigned kMaxJobQueueWorkers = 128;
} // namespace

unsigned CalculateJobQueueWorkerCount(int physicalCores)
{
    // Tested before the subtraction, so zero or a negative count gives 0 workers instead of
    // wrapping to a huge unsigned value; 8 cores give 7 and 200 give 128.
    unsigned workers = physicalCores > 1 ? unsigned(physicalCores - 1) : 0;
    return workers < kMaxJobQueueWorkers ? workers : kMaxJobQueueWorkers;
}

void CreateJobQueue()
{
    CreateJobQueueWithWorkers(CalculateJobQueueWorkerCount(systeminfo::GetPhysicalCoreCount()));
}

void CreateJobQueueWithWorkers(unsigned workerCount)
{
    if (gJobQueue.load())
        return;
    JobQueue* queue = QUELT_NEW(JobQueue, kMemJobScheduler)(workerCount, -1, JobQueue::kJobQueueFlagsDefault,
                                                            "Quelt Job System", "Worker Thread");
    gJobQueue.store(queue);
}

void DestroyJobQueue()
{
    JobQueue* queue = gJobQueue.load();
    if (!queue)
        return;
    queue->Shutdown(JobQueue::kShutdownImmediate);
    // Cleared before the delete, so a later GetJobQueue returns null and not a deleted queue.
    gJobQueue.store(nullptr);
    QUELT_DELETE(queue, kMemJobScheduler);
}

JobQueue* GetJobQueue()
{
    return gJobQueue.load(std::memory_order_acquire);
}

bool JobQueueExists()
{
    return GetJobQueue() != nullptr;
}

unsigned GetJobQueueThreadCount()
{
    JobQueue* queue = GetJobQueue();
    return queue ? queue->GetThreadCount() : 0;
}

bool ExecuteOneJobIfQueueExists()
{
    JobQueue* queue = GetJobQueue();
    return queue ? queue->ExecuteOneJob() : false;
}

bool ExecuteOneMainThreadJob()
{
    JobQueue* queue = GetJobQueue();
    return queue ? queue->ExecuteOneJobOnMainThread() : false;
}
