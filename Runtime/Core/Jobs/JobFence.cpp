/*
 * Puts handles held by callers in front of the global queue: a scheduling call first waits out the
 * group its fence holds, then stores the new handle there. The variants without a dependency pass
 * a null one on to those with it. A fence list borrows the same handle: from CreateJobFenceList
 * until ScheduleJobFenceListWaiter its group field points to a JobFenceList, so it must not be
 * waited for or tested in between.
 */
#include "Runtime/Core/Jobs/JobFence.h"

#include "Runtime/Core/Allocator/MemoryMacros.h"
#include "Runtime/Core/Jobs/JobQueue.h"
#include "Runtime/Core/Jobs/JobSystem.h"
#include "Runtime/Core/Logging/LogAssert.h"

namespace
{
// A fence list: this header, then room for the handles.
struct alignas(16) JobFenceList
{
    uint32_t capacity;
    uint32_t count;
    uint64_t unused;

    // The handles start right behind the 16-byte header, in the same allocation.
    JobGroupID* Handles() { return reinterpret_cast<JobGroupID*>(this + 1); }
};
// CreateJobFenceList counts its memory in units of 16 bytes, which holds only while both sizes are
// 16.
static_assert(sizeof(JobFenceList) == 16, "the fence list header is 16 bytes");
static_assert(sizeof(JobGroupID) == 16, "a listed handle takes 16 bytes");

int PriorityOf(int flags)
{
    // The flags carry the priority and the dependency bit in one int; the queue is given the
    // priority alone.
    return flags & ~kIgnoreDefaultDependency;
}

JobGroupID DefaultDependency(JobQueue* queue, JobGroupID dependency, int flags)
{
    // An explicit dependency wins, even when kIgnoreDefaultDependency is set.
    if (dependency.group)
        return dependency;
    if (flags & kIgnoreDefaultDependency)
        return JobGroupID();
    return queue->GetAnyJobGroupID();
}

void PrepareFence(JobGroupID& fence)
{
    if (fence.group)
        WaitForJobGroupAndClear(fence);
}

// Owns the list once scheduled. The free comes last because the handles lie in the same memory.
void WaitForFenceListJob(void* userData)
{
    JobFenceList* list = static_cast<JobFenceList*>(userData);
    JobQueue* queue = GetJobQueue();
    JobGroupID* handles = list->Handles();
    for (uint32_t i = 0; i < list->count; ++i)
        queue->WaitForJobGroup(handles[i], false);
    QUELT_FREE(kMemTempJobAlloc, list);
}
} // namespace

void ClearJobGroupID(JobGroupID& fence)
{
    fence.group = nullptr;
}

void WaitForJobGroupAndClear(JobGroupID& fence)
{
    // An empty fence needs no queue: there may be none (no job system yet).
    if (fence.group == nullptr)
        return;
    GetJobQueue()->WaitForJobGroup(fence, false);
    fence.group = nullptr;
}

bool IsJobGroupDone(const JobGroupID& fence)
{
    return fence.group == nullptr || GetJobQueue()->HasJobGroupCompleted(fence);
}

void ScheduleJobWithFence(JobGroupID& fence, JobFunc function, void* userData, int flags)
{
    ScheduleJobDependsOn(fence, function, userData, JobGroupID(), flags);
}

void ScheduleJobDependsOn(JobGroupID& fence, JobFunc function, void* userData, JobGroupID dependency, int flags)
{
    PrepareFence(fence);
    JobQueue* queue = GetJobQueue();
    fence = queue->ScheduleJob(function, userData, DefaultDependency(queue, dependency, flags), PriorityOf(flags));
}

void ScheduleJobListDependsOn(JobGroupID& fence, const JobListEntry* list, unsigned count, JobGroupID dependency,
                              int flags)
{
    PrepareFence(fence);
    // The fence stays null, which counts as done, so a wait on it returns at once whatever the
    // dependency.
    if (count == 0)
        return;
    JobQueue* queue = GetJobQueue();
    JobGroup* group = queue->CreateJobList(list, count, DefaultDependency(queue, dependency, flags));
    fence = queue->ScheduleGroup(group, PriorityOf(flags));
}

void ScheduleJobListWithFence(JobGroupID& fence, const JobListEntry* list, unsigned count, int flags)
{
    ScheduleJobListDependsOn(fence, list, count, JobGroupID(), flags);
}

void ScheduleJobForEachWithFence(JobGroupID& fence, JobForEachFunc function, void* userData, unsigned count,
                                 JobCompletionFunc completion, int flags)
{
    ScheduleJobForEachDependsOn(fence, function, userData, count, JobGroupID(), completion, flags);
}

void ScheduleJobForEachDependsOn(JobGroupID& fence, JobForEachFunc function, void* userData, unsigned count,
                                 JobGroupID dependency, JobCompletionFunc completion, int flags)
{
    PrepareFence(fence);
    JobQueue* queue = GetJobQueue();
    fence = queue->ScheduleJobsForEach(function, userData, count, completion,
                                       DefaultDependency(queue, dependency, flags), PriorityOf(flags));
}

void CreateJobFenceList(JobGroupID& fence, unsigned capacity)
{
    PrepareFence(fence);
    // One unit for the header, one per handle and one spare: a capacity of 3 takes (3 + 2) x 16 =
    // 80 bytes. The 64-bit sum cannot wrap for a large capacity.
    void* memory = QUELT_MALLOC_ALIGNED(kMemTempJobAlloc, (uint64_t(capacity) + 2) * 16, 16);
    JobFenceList* list = new (memory) JobFenceList();
    list->capacity = capacity;
    list->count = 0;
    fence.group = reinterpret_cast<JobGroup*>(list);
}

void AddJobForEachToFenceList(JobGroupID& fence, JobForEachFunc function, void* userData, unsigned count,
                              JobGroupID dependency, JobCompletionFunc completion, int flags)
{
    JobFenceList* list = reinterpret_cast<JobFenceList*>(fence.group);
    // A fresh null handle, so scheduling waits for no earlier group and the listed groups can
    // overlap.
    JobGroupID handle;
    ScheduleJobForEachDependsOn(handle, function, userData, count, dependency, completion, flags);
    if (list->count < list->capacity)
    {
        // The count is raised without a lock, so one thread at a time may add to a list.
        list->Handles()[list->count++] = handle;
        return;
    }
    // A full list has no room for the handle; waiting here keeps the
    // promise that the list's waiter covers every group added.
    ErrorString("Job fence list is full: the job group was waited for at once.");
    WaitForJobGroupAndClear(handle);
}

void ScheduleJobFenceListWaiter(JobGroupID& fence, int flags)
{
    JobFenceList* list = reinterpret_cast<JobFenceList*>(fence.group);
    // Cleared before scheduling, because ScheduleJobWithFence waits for whatever the fence holds
    // and would take the list for a JobGroup. The list itself travels on as the job's user data.
    fence.group = nullptr;
    ScheduleJobWithFence(fence, &WaitForFenceListJob, list, flags);
}
