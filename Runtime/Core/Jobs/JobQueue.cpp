#include "Runtime/Core/Jobs/JobQueue.h"

#include "Runtime/Core/Allocator/MemoryMacros.h"
#include "Runtime/Core/Jobs/JobGroup.h"
#include "Runtime/Core/Logging/LogAssert.h"
#include "Runtime/Core/Threads/AtomicQueue.h"
#include "Runtime/Core/Threads/AtomicStack.h"
#include "Runtime/Core/Threads/SpinWait.h"
#include "Runtime/Core/Utilities/StringFormat.h"

#include <chrono>
#include <mutex>
#include <new>
#include <thread>

AtomicStack* JobQueue::g_GroupPool = nullptr;
AtomicStack* JobQueue::g_JobPool = nullptr;

namespace
{
// The pools outlive any one queue: a queue's shut-down must not free records
// that other queues (and their workers) are still taking from them.
std::mutex gPoolLock;
int gQueueCount = 0;
// Nodes without a group: the dummies that shut-down queues leave behind.
// Kept with the pools, since another queue's consumer may still read one.
AtomicStack* gSpareNodes = nullptr;

// How long an idle worker watches for work before it sleeps: long enough to
// span the gaps between the jobs of one burst, short against a frame.
constexpr std::chrono::microseconds kSpinBeforeSleep(50);
// Workers that take from the group queue at once: each group has one taker,
// and every further worker at the head only takes its line from the others.
constexpr int32_t kRacingDequeues = 1;
using spinwait::CpuPause;
using spinwait::PauseFor;

void AcquireSharedPools()
{
    std::lock_guard<std::mutex> lock(gPoolLock);
    if (gQueueCount++ == 0)
    {
        JobQueue::g_GroupPool = CreateAtomicStack();
        JobQueue::g_JobPool = CreateAtomicStack();
        gSpareNodes = CreateAtomicStack();
    }
}

void ReleaseSharedPools()
{
    std::lock_guard<std::mutex> lock(gPoolLock);
    if (--gQueueCount != 0)
        return;
    while (AtomicNode* node = JobQueue::g_GroupPool->Pop())
    {
        QUELT_FREE(kMemThread, GroupOfNode(node));
        QUELT_FREE(kMemThread, node);
    }
    while (AtomicNode* job = JobQueue::g_JobPool->Pop())
        QUELT_FREE(kMemThread, job);
    while (AtomicNode* node = gSpareNodes->Pop())
        QUELT_FREE(kMemThread, node);
    FreeUnderThreadLabel(JobQueue::g_GroupPool);
    FreeUnderThreadLabel(JobQueue::g_JobPool);
    FreeUnderThreadLabel(gSpareNodes);
    gSpareNodes = nullptr;
    JobQueue::g_GroupPool = nullptr;
    JobQueue::g_JobPool = nullptr;
}

AtomicNode* AllocateNode()
{
    AtomicNode* node = static_cast<AtomicNode*>(QUELT_MALLOC_ALIGNED(kMemThread, sizeof(AtomicNode), 16));
    node->Link(nullptr);
    for (int i = 0; i < 3; ++i)
        node->SetData(i, nullptr);
    return node;
}

// Before a queue is freed, its dummy (a node that has travelled through the
// other queues) is swapped for a fresh one that no other thread has seen.
void DestroyQueueKeepingItsDummy(AtomicQueue* queue)
{
    queue->Enqueue(AllocateNode());
    gSpareNodes->Push(queue->Dequeue());
    DestroyAtomicQueue(queue);
}

// A worker returns the records it recycles to the shared pools in batches:
// one exchange on a pool's head per batch instead of one per job, so that
// the threads creating groups mostly find the heads in their own caches.
// Flushed whenever the worker runs out of work and when it ends.
constexpr unsigned kRecycleBatch = 32;

struct RecycleBatch
{
    AtomicNode* first = nullptr;
    AtomicNode* last = nullptr;
    unsigned count = 0;

    void Add(AtomicNode* node, AtomicStack* pool)
    {
        node->Link(first);
        if (!first)
            last = node;
        first = node;
        if (++count == kRecycleBatch)
            Flush(pool);
    }
    void Flush(AtomicStack* pool)
    {
        if (first)
            pool->PushAll(first, last);
        first = last = nullptr;
        count = 0;
    }
};

struct WorkerRecycling
{
    RecycleBatch groups;
    RecycleBatch jobs;

    void Flush()
    {
        groups.Flush(JobQueue::g_GroupPool);
        jobs.Flush(JobQueue::g_JobPool);
    }
};

thread_local WorkerRecycling* tWorkerRecycling = nullptr;

JobInfo* LastJobOf(JobInfo* first, unsigned& count)
{
    count = 1;
    JobInfo* last = first;
    while (JobInfo* next = last->NextJob())
    {
        last = next;
        ++count;
    }
    return last;
}
} // namespace

JobQueue::JobQueue(unsigned threadCount, int firstProcessor, int flags, const char* queueName, const char* threadName,
                   ThreadPriority workerPriority)
    : m_JobStack(nullptr), m_GroupQueue(nullptr), m_MainQueue(nullptr), m_ThreadCount(threadCount), m_Threads(nullptr),
      m_SleepCounterMax(int32_t(threadCount)), m_QueueName(queueName), m_ThreadName(threadName), m_Flags(flags),
      m_ShutdownMode(0), m_SleepCounter(0), m_ActiveDequeues(0)
{
    AcquireSharedPools();
    m_JobStack = CreateAtomicStack();
    m_GroupQueue = CreateAtomicQueue();
    m_MainQueue = CreateAtomicQueue();
    m_AnyGroupID = GetJobGroupID(CreateGroup(0, JobGroupID()));

    if (threadCount == 0)
        return;
    m_Threads = static_cast<Thread*>(QUELT_MALLOC_ALIGNED(kMemThread, sizeof(Thread) * threadCount, 16));
    for (unsigned i = 0; i < threadCount; ++i)
        new (&m_Threads[i]) Thread();
    unsigned started = 0;
    for (; started < threadCount; ++started)
    {
        // The processor mask is passed on; it has no effect on this platform.
        int processor = firstProcessor < 0 ? -1 : int(1u << ((unsigned(firstProcessor) + started) & 31));
        m_Threads[started].SetName(threadName);
        m_Threads[started].SetPriority(workerPriority);
        m_Threads[started].Run(&JobQueue::WorkLoop, this, 0, processor);
        // A thread that can not start (no room for its stack, a limit on
        // threads) means the next ones will not either.
        if (!m_Threads[started].GetThread().HasHandle())
            break;
    }
    if (started == threadCount)
        return;
    // The queue runs with the workers it has; with none, its jobs run on the
    // threads that wait for them. The workers read neither count.
    for (unsigned i = started; i < threadCount; ++i)
        m_Threads[i].~Thread();
    m_ThreadCount = started;
    m_SleepCounterMax = int32_t(started);
    if (started == 0)
    {
        QUELT_FREE(kMemThread, m_Threads);
        m_Threads = nullptr;
    }
    WarningString(Format("%s: %u of %u worker threads could be started; its jobs also run on the threads that wait "
                         "for them.",
                         queueName != nullptr ? queueName : "Job queue", started, threadCount)
                      .c_str());
}

JobQueue::~JobQueue()
{
    Shutdown(kShutdownImmediate);
    ReleaseSharedPools();
}

// ---------------------------------------------------------------------------
// Creating groups

JobGroup* JobQueue::CreateGroup(unsigned jobCount, JobGroupID dependency)
{
    JobGroup* group;
    AtomicNode* node = g_GroupPool->Pop();
    if (node)
        group = GroupOfNode(node);
    else
    {
        node = gSpareNodes->Pop();
        if (!node)
            node = AllocateNode();
        group = new (QUELT_MALLOC_ALIGNED(kMemThread, sizeof(JobGroup), 16)) JobGroup();
        group->state = AtomicPair{nullptr, 0};
        node->SetData(0, group);
    }
    group->node = node;
    node->Link(nullptr);
    node->SetData(1, nullptr);
    node->SetData(2, nullptr);
    group->dependency = dependency;
    group->completion = nullptr;
    group->completionUserData = nullptr;
    group->priority.store(kNormalJobPriority, std::memory_order_relaxed);

    if (jobCount == 0)
    {
        group->tail = nullptr;
        group->count.store(0, std::memory_order_relaxed);
        return group;
    }

    JobInfo* first = nullptr;
    JobInfo* previous = nullptr;
    for (unsigned i = 0; i < jobCount; ++i)
    {
        JobInfo* job = static_cast<JobInfo*>(g_JobPool->Pop());
        if (!job)
            job = new (QUELT_MALLOC_ALIGNED(kMemThread, sizeof(JobInfo), 16)) JobInfo();
        job->group = group;
        job->SetFunction(nullptr);
        job->SetUserData(nullptr);
        job->SetIndexWord(0);
        if (previous)
            previous->Link(job);
        else
            first = job;
        previous = job;
    }
    previous->Link(nullptr);
    group->tail = previous;
    group->count.store(jobCount, std::memory_order_relaxed);
    // Publishes the group's fields to whoever takes the list; the tag stays.
    __atomic_store_n(&group->state.ptr, static_cast<void*>(first), __ATOMIC_RELEASE);
    return group;
}

JobGroup* JobQueue::CreateJob(JobFunc function, void* userData, JobGroupID dependency)
{
    JobGroup* group = CreateGroup(1, dependency);
    JobInfo* job = group->LoadHead();
    job->SetFunction(reinterpret_cast<void (*)()>(function));
    job->SetUserData(userData);
    return group;
}

JobGroup* JobQueue::CreateJobsForEach(JobForEachFunc function, void* userData, unsigned count,
                                      JobCompletionFunc completion, JobGroupID dependency)
{
    JobGroup* group = CreateGroup(count, dependency);
    unsigned index = 0;
    for (JobInfo* job = group->LoadHead(); job; job = job->NextJob(), ++index)
    {
        job->SetFunction(reinterpret_cast<void (*)()>(function));
        job->SetUserData(userData);
        job->SetIndexWord(JobInfo::kForEachBit | (index & ~JobInfo::kForEachBit));
    }
    group->completion = completion;
    group->completionUserData = userData;
    return group;
}

JobGroup* JobQueue::CreateJobList(const JobListEntry* list, unsigned count, JobGroupID dependency)
{
    JobGroup* group = CreateGroup(count, dependency);
    unsigned index = 0;
    for (JobInfo* job = group->LoadHead(); job; job = job->NextJob(), ++index)
    {
        job->SetFunction(reinterpret_cast<void (*)()>(list[index].function));
        job->SetUserData(list[index].userData);
    }
    return group;
}

JobGroupID JobQueue::GetJobGroupID(JobGroup* group)
{
    return JobGroupID{group, uint32_t(group->LoadTag() + 2)};
}

// ---------------------------------------------------------------------------
// Scheduling

JobGroupID JobQueue::ScheduleGroup(JobGroup* group, int priority)
{
    AtomicPair seen = group->LoadState();
    JobInfo* head = static_cast<JobInfo*>(seen.ptr);
    if (!head)
    {
        // Nothing refers to a group without jobs; it goes straight back.
        RecycleGroup(group);
        return JobGroupID();
    }
    JobGroupID id{group, uint32_t(seen.tag + 2)};
    unsigned jobCount = group->count.load(std::memory_order_relaxed) & ~JobGroup::kQueuedBit;
    group->priority.store(priority, std::memory_order_relaxed);

    if (priority == kMainThreadJobPriority)
    {
        group->count.fetch_or(JobGroup::kQueuedBit, std::memory_order_relaxed);
        m_MainQueue->Enqueue(group->node);
        return id;
    }
    if (priority == kHighJobPriority)
    {
        // Fails only when a waiter already took the list, which then runs it.
        AtomicPair expected = seen;
        if (group->CompareExchangeState(expected, AtomicPair{nullptr, seen.tag + 1}))
        {
            if (IsRealDependency(group->dependency))
                ScheduleDependencies(group, head, group->tail);
            else
                PushJobs(head, group->tail);
        }
    }
    else
    {
        group->count.fetch_or(JobGroup::kQueuedBit, std::memory_order_relaxed);
        m_GroupQueue->Enqueue(group->node);
    }
    Wake(jobCount);
    return id;
}

JobGroupID JobQueue::ScheduleJob(JobFunc function, void* userData, JobGroupID dependency, int priority)
{
    return ScheduleGroup(CreateJob(function, userData, dependency), priority);
}

JobGroupID JobQueue::ScheduleJobsForEach(JobForEachFunc function, void* userData, unsigned count,
                                         JobCompletionFunc completion, JobGroupID dependency, int priority)
{
    return ScheduleGroup(CreateJobsForEach(function, userData, count, completion, dependency), priority);
}

JobGroup* JobQueue::CreateJobBatch(JobFunc function, void* userData, JobGroupID dependency, JobGroup* previous)
{
    JobGroup* group = CreateJob(function, userData, dependency);
    LinkBatchedJob(group, previous);
    return group;
}

JobGroup* JobQueue::CreateForEachJobBatch(JobForEachFunc function, void* userData, unsigned count,
                                          JobCompletionFunc completion, JobGroupID dependency, JobGroup* previous)
{
    JobGroup* group = CreateJobsForEach(function, userData, count, completion, dependency);
    LinkBatchedJob(group, previous);
    return group;
}

void JobQueue::LinkBatchedJob(JobGroup* group, JobGroup* previous)
{
    if (previous)
        previous->node->Link(group->node);
    group->count.fetch_or(JobGroup::kQueuedBit, std::memory_order_relaxed);
}

unsigned JobQueue::EnqueueAllInternal(JobGroup* first, JobGroup* last, AtomicQueue* queue, const int* priority)
{
    // Walk the chain before it is handed over: once enqueued, its nodes move.
    unsigned jobCount = 0;
    for (AtomicNode* node = first->node;; node = node->Next())
    {
        JobGroup* group = GroupOfNode(node);
        if (priority)
            group->priority.store(*priority, std::memory_order_relaxed);
        jobCount += group->count.load(std::memory_order_relaxed) & ~JobGroup::kQueuedBit;
        if (group == last)
            break;
    }
    queue->EnqueueAll(first->node, last->node);
    return jobCount;
}

void JobQueue::ScheduleGroups(JobGroup* first, JobGroup* last)
{
    if (!first)
        return;
    Wake(EnqueueAllInternal(first, last, m_GroupQueue, nullptr));
}

void JobQueue::MainEnqueueAll(JobGroup* first, JobGroup* last)
{
    if (!first)
        return;
    int priority = kMainThreadJobPriority;
    EnqueueAllInternal(first, last, m_MainQueue, &priority);
}

unsigned JobQueue::CountGroup(const JobGroup* group)
{
    unsigned count = 0;
    for (const JobInfo* job = group->LoadHead(); job; job = job->NextJob())
    {
        ++count;
        if (job == group->tail)
            break;
    }
    return count;
}

unsigned JobQueue::CountGroups(const JobGroup* first, const JobGroup* last)
{
    unsigned count = 0;
    for (const AtomicNode* node = first->node; node; node = node->Next())
    {
        ++count;
        if (GroupOfNode(node) == last)
            break;
    }
    return count;
}

// ---------------------------------------------------------------------------
// Running jobs

void JobQueue::ExecuteJobFunc(const JobInfo* job)
{
    uint32_t word = job->GetIndexWord();
    if (word & JobInfo::kForEachBit)
        reinterpret_cast<JobForEachFunc>(job->GetFunction())(job->GetUserData(), word & ~JobInfo::kForEachBit);
    else
        reinterpret_cast<JobFunc>(job->GetFunction())(job->GetUserData());
}

bool JobQueue::IsRealDependency(JobGroupID dependency) const
{
    return dependency.group != nullptr && dependency.group != m_AnyGroupID.group;
}

int JobQueue::Exec(JobInfo* job, uint64_t doneTag, uint32_t amount)
{
    JobGroup* group = job->group;
    if (IsRealDependency(group->dependency))
        ResolveDependency(group->dependency);

    ExecuteJobFunc(job);

    uint32_t remaining = group->count.fetch_sub(amount, std::memory_order_acq_rel) - amount;
    if ((remaining & ~JobGroup::kQueuedBit) != 0)
    {
        RecycleJob(job);
        return 0;
    }

    if (group->completion)
        group->completion(group->completionUserData);
    AtomicPair seen = group->LoadState();
    while (!group->CompareExchangeState(seen, AtomicPair{nullptr, doneTag}))
    {
    }
    if (seen.ptr)
        PushJobList(static_cast<JobInfo*>(seen.ptr));
    if (remaining == 0)
        RecycleGroup(group);
    RecycleJob(job);
    return 1;
}

int JobQueue::Steal(JobGroup* group, JobInfo* head, uint64_t tag, uint32_t amount,
                    std::atomic<int32_t>* releaseAfterPush)
{
    AtomicPair expected{head, tag};
    if (group->CompareExchangeState(expected, AtomicPair{nullptr, tag + 1}))
    {
        if (!IsRealDependency(group->dependency))
        {
            JobInfo* tail = group->tail;
            bool several = head != tail;
            if (several)
                PushJobs(head->NextJob(), tail);
            if (releaseAfterPush)
                releaseAfterPush->fetch_sub(1, std::memory_order_seq_cst);
            Exec(head, tag + 2, amount);
            return several ? -1 : 1;
        }
        ScheduleDependencies(group, head, group->tail);
    }
    if (releaseAfterPush)
        releaseAfterPush->fetch_sub(1, std::memory_order_seq_cst);
    if (amount & JobGroup::kQueuedBit)
        DropQueueReference(group);
    return 0;
}

void JobQueue::ScheduleDependencies(JobGroup* group, JobInfo* first, JobInfo* last)
{
    JobGroupID dependency = group->dependency;
    for (;;)
    {
        if (!IsRealDependency(dependency))
        {
            PushJobs(first, last);
            return;
        }
        JobGroup* other = dependency.group;
        AtomicPair seen = other->LoadState();
        if (JobGroupIsPendingFor(seen.tag, dependency.version))
        {
            // A main-thread group is never taken here: its job must stay on
            // the main thread. Not parkable either, so the jobs go to the
            // stack and wait for it when they run.
            AtomicPair expected = seen;
            if (seen.ptr && other->priority.load(std::memory_order_relaxed) != kMainThreadJobPriority &&
                other->CompareExchangeState(expected, AtomicPair{nullptr, seen.tag + 1}))
            {
                ParkOnDependency(other, dependency.version, first, last);
                first = static_cast<JobInfo*>(seen.ptr);
                last = other->tail;
                dependency = other->dependency;
                continue;
            }
            ParkOnDependency(other, dependency.version, first, last);
            return;
        }
        if (JobGroupIsRunningFor(seen.tag, dependency.version))
            ParkOnDependency(other, dependency.version, first, last);
        else
            PushJobs(first, last);
        return;
    }
}

void JobQueue::ParkOnDependency(JobGroup* dependency, uint32_t version, JobInfo* first, JobInfo* last)
{
    AtomicPair seen = dependency->LoadState();
    for (;;)
    {
        if (!JobGroupIsRunningFor(seen.tag, version))
        {
            // Completed meanwhile (or not parkable): run them as usual.
            PushJobs(first, last);
            return;
        }
        last->Link(static_cast<AtomicNode*>(seen.ptr));
        if (dependency->CompareExchangeState(seen, AtomicPair{first, seen.tag}))
            return;
    }
}

void JobQueue::ResolveDependency(JobGroupID dependency)
{
    JobGroup* other = dependency.group;
    for (;;)
    {
        AtomicPair seen = other->LoadState();
        if (!JobGroupIsIncompleteFor(seen.tag, dependency.version))
            return;
        if (JobGroupIsPendingFor(seen.tag, dependency.version) && seen.ptr &&
            other->priority.load(std::memory_order_relaxed) != kMainThreadJobPriority)
        {
            if (Steal(other, static_cast<JobInfo*>(seen.ptr), seen.tag, 1) == 1)
                return;
            continue;
        }
        JobInfo* job = static_cast<JobInfo*>(m_JobStack->Pop());
        if (!job)
        {
            CpuPause();
            continue;
        }
        bool ofDependency = job->group == other;
        if (Exec(job, job->group->LoadTag() + 1, 1) == 1 && ofDependency)
            return;
    }
}

JobInfo* JobQueue::Pop(JobGroupID)
{
    return static_cast<JobInfo*>(m_JobStack->Pop());
}

bool JobQueue::ExecuteJobFromHighPriorityStack()
{
    JobInfo* job = static_cast<JobInfo*>(m_JobStack->Pop());
    if (!job)
        return false;
    Exec(job, job->group->LoadTag() + 1, 1);
    return true;
}

bool JobQueue::ExecuteJobFromQueue()
{
    m_ActiveDequeues.fetch_add(1, std::memory_order_seq_cst);
    AtomicNode* node = m_GroupQueue->Dequeue();
    if (!node)
    {
        m_ActiveDequeues.fetch_sub(1, std::memory_order_seq_cst);
        return false;
    }
    JobGroup* group = GroupOfNode(node);
    group->node = node;
    AtomicPair seen = group->LoadState();
    if (seen.ptr && (seen.tag & 1) == 0)
    {
        // The dequeue stays counted until the group's other jobs are on the
        // stack, so that idle workers do not fall asleep before them.
        Steal(group, static_cast<JobInfo*>(seen.ptr), seen.tag, JobGroup::kQueuedBit | 1, &m_ActiveDequeues);
    }
    else
    {
        m_ActiveDequeues.fetch_sub(1, std::memory_order_seq_cst);
        DropQueueReference(group);
    }
    return true;
}

bool JobQueue::ExecuteJobFromMainQueue()
{
    AtomicNode* node = m_MainQueue->Dequeue();
    if (!node)
        return false;
    JobGroup* group = GroupOfNode(node);
    group->node = node;
    AtomicPair seen = group->LoadState();
    while (!group->CompareExchangeState(seen, AtomicPair{nullptr, seen.tag}))
    {
    }
    JobInfo* head = static_cast<JobInfo*>(seen.ptr);
    if (head)
        Exec(head, seen.tag + 2, JobGroup::kQueuedBit | 1);
    else
        DropQueueReference(group);
    return true;
}

bool JobQueue::ExecuteOneJob()
{
    return ExecuteJobFromHighPriorityStack() || ExecuteJobFromQueue();
}

bool JobQueue::ExecuteOneJobOnMainThread()
{
    return ExecuteJobFromMainQueue();
}

// ---------------------------------------------------------------------------
// Waiting

bool JobQueue::HasJobGroupCompleted(JobGroupID id) const
{
    return id.group == nullptr || !JobGroupIsIncompleteFor(id.group->LoadTag(), id.version);
}

void JobQueue::WaitForJobGroup(JobGroupID id, bool helpWithMainThreadJobs)
{
    if (!id.group)
        return;
    JobGroup* group = id.group;
    bool onMainThread = Thread::CurrentThreadIsMainThread();

    if (group->priority.load(std::memory_order_relaxed) == kMainThreadJobPriority)
    {
        while (JobGroupIsIncompleteFor(group->LoadTag(), id.version))
        {
            if (onMainThread)
            {
                if (!ExecuteJobFromMainQueue())
                    CpuPause();
                continue;
            }
            JobInfo* job = static_cast<JobInfo*>(m_JobStack->Pop());
            if (!job)
            {
                CpuPause();
                continue;
            }
            bool ofGroup = job->group == group;
            if (Exec(job, job->group->LoadTag() + 1, 1) == 1 && ofGroup)
                break;
        }
    }
    else
    {
        for (;;)
        {
            AtomicPair seen = group->LoadState();
            if (!JobGroupIsIncompleteFor(seen.tag, id.version))
                break;
            if (JobGroupIsPendingFor(seen.tag, id.version) && seen.ptr)
            {
                if (Steal(group, static_cast<JobInfo*>(seen.ptr), seen.tag, 1) == 1)
                    break;
                continue;
            }
            if (onMainThread && helpWithMainThreadJobs)
                ExecuteJobFromMainQueue();
            JobInfo* job = static_cast<JobInfo*>(m_JobStack->Pop());
            if (!job)
            {
                CpuPause();
                continue;
            }
            bool ofGroup = job->group == group;
            if (Exec(job, job->group->LoadTag() + 1, 1) == 1 && ofGroup)
                break;
        }
    }

    if (m_ThreadCount == 0)
        Cleanup();
}

void JobQueue::Cleanup()
{
    AtomicNode* node = m_GroupQueue->Dequeue();
    if (!node)
        return;
    JobGroup* group = GroupOfNode(node);
    group->node = node;
    AtomicPair seen = group->LoadState();
    if (seen.ptr && (seen.tag & 1) == 0)
    {
        AtomicPair expected = seen;
        if (group->CompareExchangeState(expected, AtomicPair{nullptr, seen.tag + 1}))
            PushJobs(static_cast<JobInfo*>(seen.ptr), group->tail);
    }
    DropQueueReference(group);
}

// ---------------------------------------------------------------------------
// Workers

void* JobQueue::WorkLoop(void* self)
{
    static_cast<JobQueue*>(self)->ProcessJobs();
    return nullptr;
}

bool JobQueue::HasWorkForWorkers() const
{
    return !m_JobStack->IsEmpty() || !m_GroupQueue->IsEmpty();
}

bool JobQueue::SpinForWork()
{
    // Polls with growing gaps, so that a crowd of idle workers does not keep
    // the lines busy that schedulers write; the clock is read now and then.
    const auto deadline = std::chrono::steady_clock::now() + kSpinBeforeSleep;
    unsigned pauses = 1;
    for (unsigned round = 1;; ++round)
    {
        if (HasWorkForWorkers() || m_ShutdownMode.load(std::memory_order_relaxed) != kShutdownNone)
            return true;
        PauseFor(pauses);
        if ((round & 15) == 0 && std::chrono::steady_clock::now() >= deadline)
            return false;
    }
}

void JobQueue::ProcessJobs()
{
    WorkerRecycling recycling;
    tWorkerRecycling = &recycling;
    unsigned pauses = 1;
    // One watch per idle spell: after it, wake-ups banked for jobs that
    // others took are used up at once and the worker sleeps.
    bool watched = false;
    while (m_ShutdownMode.load(std::memory_order_seq_cst) != kShutdownImmediate)
    {
        // The group queue is looked at before its dequeue is counted: the
        // count is a write that idle workers would otherwise all make on
        // every round.
        if (ExecuteJobFromHighPriorityStack())
        {
            pauses = 1;
            watched = false;
            continue;
        }
        if (!m_GroupQueue->IsEmpty())
        {
            // A worker that finds the head taken waits its turn awake: the
            // taker leaves the count before it runs the group's first job.
            if (m_ActiveDequeues.load(std::memory_order_relaxed) >= kRacingDequeues)
            {
                PauseFor(pauses);
                continue;
            }
            if (ExecuteJobFromQueue())
            {
                pauses = 1;
                watched = false;
                continue;
            }
        }
        if (m_ActiveDequeues.load(std::memory_order_seq_cst) != 0)
        {
            // Another thread is about to push jobs; wait for them with
            // growing gaps rather than polling the queues' lines flat out.
            PauseFor(pauses);
            continue;
        }
        if (m_ShutdownMode.load(std::memory_order_seq_cst) == kShutdownWhenIdle)
            break;
        recycling.Flush();
        if (!watched)
        {
            if (SpinForWork())
                continue;
            watched = true;
        }

        int32_t value = m_SleepCounter.load(std::memory_order_seq_cst);
        while (value - 1 != INT32_MIN &&
               !m_SleepCounter.compare_exchange_weak(value, value - 1, std::memory_order_seq_cst))
        {
        }
        if (value - 1 != INT32_MIN && value - 1 < 0)
        {
            m_WakeSemaphore.WaitForSignal();
            watched = false;
        }
        m_SleepCounter.fetch_add(0, std::memory_order_seq_cst);
        pauses = 1;
    }
    recycling.Flush();
    tWorkerRecycling = nullptr;
}

void JobQueue::Wake(unsigned count)
{
    unsigned n = count < m_ThreadCount ? count : m_ThreadCount;
    for (unsigned i = 0; i < n; ++i)
    {
        // A full fence (a locked operation, which the race checker follows).
        int32_t value = m_SleepCounter.fetch_add(0, std::memory_order_seq_cst);
        for (;;)
        {
            if (value >= m_SleepCounterMax)
                break;
            if (m_SleepCounter.compare_exchange_weak(value, value + 1, std::memory_order_seq_cst))
            {
                if (value < 0)
                    m_WakeSemaphore.Signal();
                break;
            }
        }
    }
}

void JobQueue::SetThreadPriority(ThreadPriority priority)
{
    for (unsigned i = 0; i < m_ThreadCount && m_Threads; ++i)
        m_Threads[i].SetPriority(priority);
}

// ---------------------------------------------------------------------------
// Records and shut-down

void JobQueue::PushJobs(JobInfo* first, JobInfo* last)
{
    m_JobStack->PushAll(first, last);
}

void JobQueue::PushJobList(JobInfo* first)
{
    unsigned count;
    JobInfo* last = LastJobOf(first, count);
    m_JobStack->PushAll(first, last);
    Wake(count);
}

void JobQueue::DropQueueReference(JobGroup* group)
{
    if (group->count.fetch_sub(JobGroup::kQueuedBit, std::memory_order_acq_rel) != JobGroup::kQueuedBit)
        return;
    // Every job has finished; wait until the last one has marked the group
    // done before it goes back to the pool.
    while (group->LoadTag() & 1)
        CpuPause();
    RecycleGroup(group);
}

void JobQueue::RecycleGroup(JobGroup* group)
{
    if (WorkerRecycling* recycling = tWorkerRecycling)
        recycling->groups.Add(group->node, g_GroupPool);
    else
        g_GroupPool->Push(group->node);
}

void JobQueue::RecycleJob(JobInfo* job)
{
    if (WorkerRecycling* recycling = tWorkerRecycling)
        recycling->jobs.Add(job, g_JobPool);
    else
        g_JobPool->Push(job);
}

void JobQueue::DropJob(JobInfo* job)
{
    // Accounts for a job that will never run, so that its group still
    // completes (without its completion function) and goes back to the pool.
    JobGroup* group = job->group;
    uint64_t doneTag = group->LoadTag() + 1;
    uint32_t remaining = group->count.fetch_sub(1, std::memory_order_acq_rel) - 1;
    if ((remaining & ~JobGroup::kQueuedBit) == 0)
    {
        AtomicPair seen = group->LoadState();
        while (!group->CompareExchangeState(seen, AtomicPair{nullptr, doneTag}))
        {
        }
        if (seen.ptr)
        {
            unsigned count;
            JobInfo* first = static_cast<JobInfo*>(seen.ptr);
            m_JobStack->PushAll(first, LastJobOf(first, count));
        }
        if (remaining == 0)
            RecycleGroup(group);
    }
    RecycleJob(job);
}

void JobQueue::DropQueuedWork()
{
    while (AtomicNode* node = m_GroupQueue->Dequeue())
    {
        JobGroup* group = GroupOfNode(node);
        group->node = node;
        AtomicPair seen = group->LoadState();
        if (seen.ptr && (seen.tag & 1) == 0)
        {
            AtomicPair expected = seen;
            if (group->CompareExchangeState(expected, AtomicPair{nullptr, seen.tag + 1}))
                PushJobs(static_cast<JobInfo*>(seen.ptr), group->tail);
        }
        DropQueueReference(group);
    }
    while (JobInfo* job = static_cast<JobInfo*>(m_JobStack->Pop()))
        DropJob(job);
}

void JobQueue::Shutdown(int mode)
{
    int32_t expected = kShutdownNone;
    if (!m_ShutdownMode.compare_exchange_strong(expected, mode, std::memory_order_seq_cst))
        return;

    Wake(m_ThreadCount);
    for (unsigned i = 0; i < m_ThreadCount; ++i)
        m_Threads[i].WaitForExit(true);
    for (unsigned i = 0; i < m_ThreadCount; ++i)
        m_Threads[i].~Thread();
    if (m_Threads)
        QUELT_FREE(kMemThread, m_Threads);
    m_Threads = nullptr;

    while (ExecuteJobFromMainQueue())
    {
    }
    // Work that was never started is dropped: its records go back to the
    // shared pools, and its groups read as complete.
    DropQueuedWork();
    // The any-group leaves marked done, so that its old handles never read
    // as pending for the group's next use.
    JobGroup* any = m_AnyGroupID.group;
    AtomicPair seen = any->LoadState();
    while (!any->CompareExchangeState(seen, AtomicPair{nullptr, seen.tag + 2}))
    {
    }
    RecycleGroup(any);

    FreeUnderThreadLabel(m_JobStack);
    DestroyQueueKeepingItsDummy(m_GroupQueue);
    DestroyQueueKeepingItsDummy(m_MainQueue);
    m_JobStack = nullptr;
    m_GroupQueue = nullptr;
    m_MainQueue = nullptr;
}
