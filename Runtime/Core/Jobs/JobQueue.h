#pragma once
// JobQueue: a pool of worker threads that run jobs, with its runnable-job
// stack, its queue of normal-priority groups and its main-thread queue. Any
// thread may create groups, schedule them, wait for them and run jobs; jobs
// of main-thread groups run only on the main thread (or at shut-down). The
// group and job records are recycled through two pools that every queue
// shares; they are freed when the last queue is destroyed.

#include "Runtime/Core/Jobs/JobTypes.h"
#include "Runtime/Core/Threads/Semaphore.h"
#include "Runtime/Core/Threads/Thread.h"

#include <atomic>

class AtomicStack;
class AtomicQueue;
struct AtomicNode;
struct JobInfo;

class JobQueue
{
public:
    enum ShutdownMode
    {
        kShutdownNone = 0,
        kShutdownImmediate = 1,
        kShutdownWhenIdle = 2,
    };
    enum JobQueueFlags
    {
        kJobQueueFlagsDefault = 3,
    };

    // The workers start with the given priority (set before they run, so
    // that no running thread's priority field is written under it).
    JobQueue(unsigned threadCount, int firstProcessor, int flags, const char* queueName, const char* threadName,
             ThreadPriority workerPriority = kNormalPriority);
    ~JobQueue();
    JobQueue(const JobQueue&) = delete;
    JobQueue& operator=(const JobQueue&) = delete;

    // A group of jobCount jobs, not yet scheduled; the caller fills the jobs
    // through the records it gets back (see JobGroup.h) or uses the helpers.
    JobGroup* CreateGroup(unsigned jobCount, JobGroupID dependency);
    JobGroup* CreateJob(JobFunc function, void* userData, JobGroupID dependency);
    // The completion function, when given, receives the same user data.
    JobGroup* CreateJobsForEach(JobForEachFunc function, void* userData, unsigned count, JobCompletionFunc completion,
                                JobGroupID dependency);
    // A group whose jobs are the listed pairs, in list order.
    JobGroup* CreateJobList(const JobListEntry* list, unsigned count, JobGroupID dependency);

    JobGroupID ScheduleGroup(JobGroup* group, int priority);
    JobGroupID ScheduleJob(JobFunc function, void* userData, JobGroupID dependency, int priority);
    JobGroupID ScheduleJobsForEach(JobForEachFunc function, void* userData, unsigned count,
                                   JobCompletionFunc completion, JobGroupID dependency, int priority);

    // Batches: groups linked into a chain that is handed over in one step.
    JobGroup* CreateJobBatch(JobFunc function, void* userData, JobGroupID dependency, JobGroup* previous);
    JobGroup* CreateForEachJobBatch(JobForEachFunc function, void* userData, unsigned count,
                                    JobCompletionFunc completion, JobGroupID dependency, JobGroup* previous);
    static void LinkBatchedJob(JobGroup* group, JobGroup* previous);
    void ScheduleGroups(JobGroup* first, JobGroup* last);
    void EnqueueAll(JobGroup* first, JobGroup* last) { ScheduleGroups(first, last); }
    void MainEnqueueAll(JobGroup* first, JobGroup* last);
    static unsigned EnqueueAllInternal(JobGroup* first, JobGroup* last, AtomicQueue* queue, const int* priority);
    static unsigned CountGroup(const JobGroup* group);
    static unsigned CountGroups(const JobGroup* first, const JobGroup* last);

    // Returns when the group is complete; the calling thread runs jobs
    // meanwhile and never blocks on the operating system.
    void WaitForJobGroup(JobGroupID id, bool helpWithMainThreadJobs);
    bool HasJobGroupCompleted(JobGroupID id) const;
    static JobGroupID GetJobGroupID(JobGroup* group);

    bool ExecuteOneJob();
    bool ExecuteOneJobOnMainThread();
    bool ExecuteJobFromHighPriorityStack();
    bool ExecuteJobFromQueue();
    bool ExecuteJobFromMainQueue();
    static void ExecuteJobFunc(const JobInfo* job);
    JobInfo* Pop(JobGroupID unused);

    // Mode 1 stops the workers after their current job and drops queued
    // work; mode 2 lets them finish every queued job. A second call does
    // nothing.
    void Shutdown(int mode);
    void SetThreadPriority(ThreadPriority priority);
    void Wake(unsigned count);
    void Cleanup();

    unsigned GetThreadCount() const { return m_ThreadCount; }
    JobGroupID GetAnyJobGroupID() const { return m_AnyGroupID; }
    const char* GetQueueName() const { return m_QueueName; }

    // The shared pools; exist while any queue does.
    static AtomicStack* g_GroupPool;
    static AtomicStack* g_JobPool;

private:
    static void* WorkLoop(void* self);
    void ProcessJobs();
    int Exec(JobInfo* job, uint64_t doneTag, uint32_t amount);
    int Steal(JobGroup* group, JobInfo* head, uint64_t tag, uint32_t amount,
              std::atomic<int32_t>* releaseAfterPush = nullptr);
    void ScheduleDependencies(JobGroup* group, JobInfo* first, JobInfo* last);
    void ParkOnDependency(JobGroup* dependency, uint32_t version, JobInfo* first, JobInfo* last);
    void ResolveDependency(JobGroupID dependency);
    bool IsRealDependency(JobGroupID dependency) const;
    void PushJobs(JobInfo* first, JobInfo* last);
    void PushJobList(JobInfo* first);
    void DropQueueReference(JobGroup* group);
    void DropQueuedWork();
    void DropJob(JobInfo* job);
    static void RecycleGroup(JobGroup* group);
    static void RecycleJob(JobInfo* job);

    // Watches the queues with plain loads for a short while before a worker
    // goes to sleep; true when work (or a shut-down) turned up.
    bool SpinForWork();
    bool HasWorkForWorkers() const;

    // Read-mostly fields first; each field that threads change while others
    // poll it has a cache line of its own.
    AtomicStack* m_JobStack;
    AtomicQueue* m_GroupQueue;
    AtomicQueue* m_MainQueue;
    JobGroupID m_AnyGroupID;
    unsigned m_ThreadCount;
    Thread* m_Threads;
    int32_t m_SleepCounterMax;
    const char* m_QueueName;
    const char* m_ThreadName;
    int m_Flags;
    std::atomic<int32_t> m_ShutdownMode;
    alignas(64) std::atomic<int32_t> m_SleepCounter;
    Semaphore m_WakeSemaphore;
    alignas(64) std::atomic<int32_t> m_ActiveDequeues;
    char m_PadAfterActiveDequeues[64 - sizeof(std::atomic<int32_t>)];
};
