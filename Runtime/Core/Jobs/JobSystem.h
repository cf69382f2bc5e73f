#pragma once
// The engine-wide job queue "Quelt Job System". Created and destroyed on the
// main thread during graphics start-up and shut-down; the accessors may be
// called from any thread while it exists.

class JobQueue;

// The global queue's worker count for a machine with that many physical
// cores: one less than the cores, at most 128.
unsigned CalculateJobQueueWorkerCount(int physicalCores);

void CreateJobQueue();
// The same queue with a given worker count (tests and measurements).
void CreateJobQueueWithWorkers(unsigned workerCount);
void DestroyJobQueue();
// The names the player's start-up and shut-down use for the two above.
inline void CreateJobSystem()
{
    CreateJobQueue();
}
inline void DestroyJobSystem()
{
    DestroyJobQueue();
}
JobQueue* GetJobQueue();
bool JobQueueExists();
unsigned GetJobQueueThreadCount();
bool ExecuteOneJobIfQueueExists();
// The player loop calls this once per frame.
bool ExecuteOneMainThreadJob();
