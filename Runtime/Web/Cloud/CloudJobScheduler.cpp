#include "Runtime/Web/Cloud/CloudJobScheduler.h"

#include "Runtime/Core/Allocator/MemoryMacros.h"
#include "Runtime/Core/Jobs/JobQueue.h"

#include <condition_variable>
#include <mutex>

CloudJobScheduler::~CloudJobScheduler()
{
    if (m_Started)
        Stop();
}

bool CloudJobScheduler::Start()
{
    if (m_Started)
        return false;
    m_Queue = QUELT_NEW(JobQueue, kMemCloudService)(1, -1, JobQueue::kJobQueueFlagsDefault, "CloudJobScheduler",
                                                    "Worker Thread", kBelowNormalPriority);
    m_Started = true;
    return true;
}

bool CloudJobScheduler::Stop()
{
    if (!m_Started)
        return false;
    m_Queue->Shutdown(JobQueue::kShutdownWhenIdle);
    QUELT_DELETE(m_Queue, kMemCloudService);
    m_Queue = nullptr;
    m_Started = false;
    return true;
}

bool CloudJobScheduler::Schedule(JobFunc function, void* data)
{
    if (!m_Started)
    {
        function(data);
        return true;
    }
    m_Queue->ScheduleJob(function, data, JobGroupID(), kNormalJobPriority);
    return true;
}

namespace
{
struct SchedulerBarrier
{
    std::mutex lock;
    std::condition_variable reached;
    bool done = false;
};

void ReachBarrier(void* data)
{
    SchedulerBarrier& barrier = *static_cast<SchedulerBarrier*>(data);
    std::lock_guard<std::mutex> guard(barrier.lock);
    barrier.done = true;
    barrier.reached.notify_all();
}
} // namespace

void CloudJobScheduler::WaitForScheduledJobs()
{
    SchedulerBarrier barrier;
    Schedule(&ReachBarrier, &barrier);
    std::unique_lock<std::mutex> guard(barrier.lock);
    barrier.reached.wait(guard, [&] { return barrier.done; });
}
