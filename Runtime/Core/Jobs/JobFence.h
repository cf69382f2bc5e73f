#pragma once
// Fences: JobGroupID handles that the caller holds, scheduled on and waited
// for through the global queue. A handle belongs to one caller at a time;
// any thread. Each scheduling operation first waits for and clears a group
// the handle still holds. The flags are a JobQueuePriority, plus
// kIgnoreDefaultDependency to drop the queue's default dependency.

#include "Runtime/Core/Jobs/JobTypes.h"

// What a device waits for before work that reads a job's results.
struct JobFence
{
    JobGroupID group;
};

void ClearJobGroupID(JobGroupID& fence);
void WaitForJobGroupAndClear(JobGroupID& fence);
bool IsJobGroupDone(const JobGroupID& fence);

void ScheduleJobWithFence(JobGroupID& fence, JobFunc function, void* userData, int flags = kNormalJobPriority);
void ScheduleJobDependsOn(JobGroupID& fence, JobFunc function, void* userData, JobGroupID dependency,
                          int flags = kNormalJobPriority);
void ScheduleJobListDependsOn(JobGroupID& fence, const JobListEntry* list, unsigned count, JobGroupID dependency,
                              int flags = kNormalJobPriority);
void ScheduleJobListWithFence(JobGroupID& fence, const JobListEntry* list, unsigned count,
                              int flags = kNormalJobPriority);
void ScheduleJobForEachWithFence(JobGroupID& fence, JobForEachFunc function, void* userData, unsigned count,
                                 JobCompletionFunc completion = nullptr, int flags = kNormalJobPriority);
void ScheduleJobForEachDependsOn(JobGroupID& fence, JobForEachFunc function, void* userData, unsigned count,
                                 JobGroupID dependency, JobCompletionFunc completion = nullptr,
                                 int flags = kNormalJobPriority);

// Fence lists: the handle carries a list of up to capacity handles; the
// waiter job makes the handle wait for all of them.
void CreateJobFenceList(JobGroupID& fence, unsigned capacity);
void AddJobForEachToFenceList(JobGroupID& fence, JobForEachFunc function, void* userData, unsigned count,
                              JobGroupID dependency, JobCompletionFunc completion = nullptr,
                              int flags = kNormalJobPriority);
void ScheduleJobFenceListWaiter(JobGroupID& fence, int flags = kNormalJobPriority);
