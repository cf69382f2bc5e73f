/*
 * Performs queued operations on one loading thread and finishes them on the main thread. Queueing
 * signals a semaphore; the loading thread moves the operation with the highest priority to the
 * integration queue, performs it and marks it performed; a main-thread step then integrates the
 * front entry, calls its completion and drops the manager's reference. The thread is started by
 * such a step, not by queueing, so queued work waits until somebody steps the manager. Stopping
 * ends the thread but leaves the manager able to start it again.
 */
#include "Runtime/Serialization/PreloadManager.h"

#include "Runtime/Core/Allocator/MemoryManager.h"
#include "Runtime/Core/Threads/Semaphore.h"
#include "Runtime/Core/Utilities/GlobalCallbacks.h"
#include "Runtime/Serialization/PreloadManagerOperation.h"
#include "Runtime/Serialization/PreloadManagerServices.h"

#include <atomic>
#include <chrono>
#include <mutex>

namespace
{
// Stored with release and loaded with acquire, so a thread that sees the pointer also sees the
// fully constructed manager.
std::atomic<PreloadManager*> gPreloadManager{nullptr};
// A job worker may be the first to ask for the manager (an asynchronous
// bundle load hands itself over from a background job).
std::mutex gPreloadManagerCreation;

// The processor hint of the loading thread (the thread layer ignores it).
const int kLoadingThreadProcessor = 1;
// The poll interval of blocking waits and of stopping.
const double kPollSeconds = 0.01;
} // namespace

PreloadManager::PreloadManager()
    : m_Semaphore(QUELT_NEW(Semaphore, kMemManager)), m_PreloadQueue(kMemDynamicArray),
      m_IntegrationQueue(kMemDynamicArray)
{
    m_Thread.SetName("QueltPreload");
    m_Thread.SetPriority(kBelowNormalPriority);
}

PreloadManager::~PreloadManager()
{
    Stop();
    QUELT_DELETE(m_Semaphore, kMemManager);
}

void PreloadManager::QueueOperation(PreloadManagerOperation* operation)
{
    MutexAutoLock lock(m_Mutex);
    operation->Retain();
    m_PreloadQueue.push_back(operation);
    // One signal for each operation, since the thread takes at most one per wake. Signals sent
    // before the thread runs are kept in the semaphore's count.
    m_Semaphore->Signal();
}

bool PreloadManager::HasPendingOperations()
{
    MutexAutoLock lock(m_Mutex);
    return !m_PreloadQueue.empty() || !m_IntegrationQueue.empty();
}

int PreloadManager::GetIntegrationBudget(int priority)
{
    switch (priority)
    {
    case kLowPriority:
        return 2;
    case kBelowNormalPriority:
        return 4;
    case kNormalPriority:
        return 10;
    case kHighPriority:
        return 50;
    // A priority not listed gets the below-normal budget.
    default:
        return 4;
    }
}

void* PreloadManager::LoadingThreadEntry(void* self)
{
    static_cast<PreloadManager*>(self)->LoadingThreadBody();
    return nullptr;
}

void PreloadManager::LoadingThreadBody()
{
    GetMemoryManager().SetTempAllocatorSize(kThreadTempAllocatorSize);
    IPreloadScripting& scripting = GetPreloadScripting();
    // The main thread stores the domain just before it starts this thread; it is needed only for
    // this attach.
    void* scriptingThread = scripting.AttachThread(m_ScriptingDomain);
    m_ScriptingDomain = nullptr;

    for (;;)
    {
        // The alertable wait: an interrupted wait sleeps 1 ms and waits again
        // (inside Semaphore).
        m_Semaphore->WaitForSignal();
        GlobalCallbacks::Get().preloadThreadWake.Invoke();
        // Quit is tested before taking work, so operations still queued stay in m_PreloadQueue,
        // where Stop releases them.
        if (m_Thread.IsQuitSignaled())
        {
            scripting.DetachThread(scriptingThread);
            return;
        }

        if (PreloadManagerOperation* operation = TakeNextOperation())
        {
            operation->Perform();
            // Asked before the status is stored: once the operation counts as performed, the main
            // thread may integrate and release it, so it must not be touched after that.
            bool overlap = operation->CanOverlapIntegration();
            operation->SetStatus(PreloadManagerOperation::kStatusPerformed);
            // A non-overlapping operation (the unloading of unused assets)
            // must be integrated before the next one starts.
            if (!overlap)
                m_IntegrationEvent.Wait();
        }

        GetMemoryManager().TempFrameMaintenance();
    }
}

PreloadManagerOperation* PreloadManager::TakeNextOperation()
{
    MutexAutoLock lock(m_Mutex);
    if (m_PreloadQueue.empty())
        return nullptr;
    size_t best = 0;
    int bestPriority = m_PreloadQueue[0]->GetPriority();
    for (size_t i = 1; i < m_PreloadQueue.size(); ++i)
    {
        int priority = m_PreloadQueue[i]->GetPriority();
        // The strict comparison keeps the earliest among equals: priorities 0, 5, 5 select index
        // 1.
        if (priority > bestPriority)
        {
            best = i;
            bestPriority = priority;
        }
    }
    PreloadManagerOperation* operation = m_PreloadQueue[best];
    m_PreloadQueue.erase(m_PreloadQueue.begin() + best);
    // Both queues change under one lock and before Perform, so HasPendingOperations never misses
    // an operation in between, and time-sliced integration can begin while it is still being
    // performed.
    m_IntegrationQueue.push_back(operation);
    return operation;
}

bool PreloadManager::UpdatePreloadingSingleStep(int flags, int budgetMilliseconds)
{
    // Without the stopping test, the steps made by Stop would start the thread again for the
    // operations that Stop is about to drop.
    if (!m_Thread.IsRunning() && (flags & kStepStopping) == 0)
    {
        bool hasQueued;
        {
            MutexAutoLock lock(m_Mutex);
            hasQueued = !m_PreloadQueue.empty();
        }
        if (hasQueued)
        {
            m_ScriptingDomain = GetPreloadScripting().GetCurrentDomain();
            m_Thread.Run(&LoadingThreadEntry, this, kThreadStackSize, kLoadingThreadProcessor);
        }
    }

    int timeSlice = 0, bufferSize = 0;
    if (GetAsyncUploadSettingsSource().GetAsyncUploadSettings(timeSlice, bufferSize))
        GetAsyncUploadDevice().SetAsyncUploadSettings(timeSlice, bufferSize);
    if (IProceduralMaterialSystem* proceduralMaterials = GetProceduralMaterialSystem())
    {
        if (proceduralMaterials->HasPendingWork())
            proceduralMaterials->Update((flags & kStepStopping) != 0);
    }

    PreloadManagerOperation* operation;
    {
        MutexAutoLock lock(m_Mutex);
        if (m_IntegrationQueue.empty())
            return false;
        // Only the front is considered, so operations finish in the order the thread took them,
        // and one that may not activate yet holds back those behind it. The pointer stays valid
        // after unlocking because the manager's reference is released only at the end of this
        // method.
        operation = m_IntegrationQueue.front();
    }
    if (operation == nullptr)
        return false;

    // Read before the time-sliced step: an operation still being performed
    // may integrate part of its work now, but is not finished this step.
    int status = operation->GetStatus();
    if (!operation->IntegrateTimeSliced(budgetMilliseconds))
        return false;

    bool mayActivate =
        operation->GetAllowSceneActivation() || (flags & (kStepStopping | kStepCompletingSynchronously)) != 0;
    if (status != PreloadManagerOperation::kStatusPerformed || !mayActivate)
        return false;

    {
        MutexAutoLock lock(m_Mutex);
        // Removed before the final step, so code called from there that steps the manager again
        // does not meet the same operation.
        m_IntegrationQueue.erase(m_IntegrationQueue.begin());
    }
    operation->IntegrateMainThread();
    if (!operation->CanOverlapIntegration())
        m_IntegrationEvent.Signal();

    // Set before the callback, so IsDone already returns true inside it.
    operation->SetStatus(PreloadManagerOperation::kStatusIntegrated);
    operation->InvokeCompletionCallback();
    operation->Release();
    return true;
}

void PreloadManager::WaitForAllAsyncOperationsToComplete()
{
    ThreadPriority oldPriority = m_Thread.GetPriority();
    // The caller is blocked until loading ends, so the loading thread is raised meanwhile. The old
    // priority must come back, because the frame budget is derived from it.
    m_Thread.SetPriority(kHighPriority);
    while (HasPendingOperations())
    {
        UpdatePreloadingSingleStep(kStepCompletingSynchronously, kUnlimitedBudget);
        Thread::Sleep(kPollSeconds);
    }
    m_Thread.SetPriority(oldPriority);
}

void PreloadManager::IntegrateFinishedOperations()
{
    bool mustComplete = false;
    {
        MutexAutoLock lock(m_Mutex);
        // The call stands left of the || so that each operation is asked, even after one has
        // answered true.
        for (PreloadManagerOperation* operation : m_PreloadQueue)
            mustComplete = operation->MustCompleteNextFrame() || mustComplete;
        for (PreloadManagerOperation* operation : m_IntegrationQueue)
            mustComplete = operation->MustCompleteNextFrame() || mustComplete;
    }
    if (mustComplete)
    {
        WaitForAllAsyncOperationsToComplete();
        return;
    }

    const int budget = GetIntegrationBudget(m_Thread.GetPriority());
    const auto start = std::chrono::steady_clock::now();
    int remaining = budget;
    while (UpdatePreloadingSingleStep(0, remaining))
    {
        int64_t elapsedNs =
            std::chrono::duration_cast<std::chrono::nanoseconds>(std::chrono::steady_clock::now() - start).count();
        // Elapsed time is cut to whole milliseconds: with a budget of 4, 1.5 ms leaves 3 for the
        // next step, and 4.2 ms leaves 0 and ends the loop.
        remaining = budget - int(elapsedNs / 1000000);
        if (remaining <= 0)
            break;
    }
}

void PreloadManager::Stop()
{
    // Quit is signalled before the semaphore, so the thread finds it set when it wakes.
    m_Thread.SignalQuit();
    m_Semaphore->Signal();

    // Whatever the thread took is integrated, activation or not.
    for (;;)
    {
        bool integrationEmpty;
        {
            MutexAutoLock lock(m_Mutex);
            integrationEmpty = m_IntegrationQueue.empty() || m_IntegrationQueue.front() == nullptr;
        }
        // Integration has to go on while the thread is alive, because it may be waiting for a
        // non-overlapping operation to be integrated; joining it directly could then block
        // forever.
        if (!m_Thread.IsRunning() && integrationEmpty)
            break;
        UpdatePreloadingSingleStep(kStepStopping, kUnlimitedBudget);
        Thread::Sleep(kPollSeconds);
    }

    m_Thread.WaitForExit();
    // Closing the semaphore and making a fresh one forgets the releases of
    // the operations dropped below and of the stop itself.
    QUELT_DELETE(m_Semaphore, kMemManager);
    m_Semaphore = QUELT_NEW(Semaphore, kMemManager);

    MutexAutoLock lock(m_Mutex);
    for (PreloadManagerOperation* operation : m_PreloadQueue)
    {
        // These were never performed, so their completions must not run. Release gives back the
        // reference taken in QueueOperation.
        operation->ClearCompletionCallback();
        operation->Release();
    }
    m_PreloadQueue.clear();
    m_ScriptingDomain = nullptr;
}

PreloadManager& GetPreloadManager()
{
    PreloadManager* manager = gPreloadManager.load(std::memory_order_acquire);
    if (manager != nullptr)
        return *manager;
    std::lock_guard<std::mutex> lock(gPreloadManagerCreation);
    // Another thread may have created the manager while this one waited for the lock. The mutex
    // already orders this load, so relaxed is enough.
    manager = gPreloadManager.load(std::memory_order_relaxed);
    if (manager == nullptr)
    {
        manager = QUELT_NEW(PreloadManager, kMemManager)();
        gPreloadManager.store(manager, std::memory_order_release);
    }
    return *manager;
}

void StopPreloadManager()
{
    if (PreloadManager* manager = gPreloadManager.load(std::memory_order_acquire))
        manager->Stop();
}

void ReleasePreloadManager()
{
    std::lock_guard<std::mutex> lock(gPreloadManagerCreation);
    // The pointer is cleared before deletion, so a later request creates a new manager. The
    // destructor does the stopping.
    PreloadManager* manager = gPreloadManager.exchange(nullptr, std::memory_order_acq_rel);
    if (manager == nullptr)
        return;
    QUELT_DELETE(manager, kMemManager);
}
