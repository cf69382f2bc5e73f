#pragma once
// PreloadManager: runs every asynchronous load. Operations are queued on the
// main thread, performed one at a time by priority on the loading thread
// "QueltPreload", and integrated on the main thread a little per frame within
// the budget of the loading thread's priority. The main thread queues,
// integrates, waits and stops; the loading thread only takes and performs.
// m_Mutex guards both arrays and is never held while an operation is
// performed or integrated.

#include "Runtime/Core/Containers/dynamic_array.h"
#include "Runtime/Core/Threads/Mutex.h"
#include "Runtime/Core/Threads/Thread.h"
#include "Runtime/Storage/Async/AutoResetEvent.h"

#include <cstdint>

class PreloadManagerOperation;
class Semaphore;

class PreloadManager
{
public:
    enum StepFlags
    {
        // Do not start the thread; ignore activation.
        kStepStopping = 1,
        // Ignore activation.
        kStepCompletingSynchronously = 2,
    };

    static constexpr int kUnlimitedBudget = 2147483647;
    static constexpr uint32_t kThreadStackSize = 131072;
    static constexpr size_t kThreadTempAllocatorSize = 262144;

    PreloadManager();
    ~PreloadManager();
    PreloadManager(const PreloadManager&) = delete;
    PreloadManager& operator=(const PreloadManager&) = delete;

    // Adds the manager's reference; the caller keeps its own.
    void QueueOperation(PreloadManagerOperation* operation);
    // The per-frame step.
    void IntegrateFinishedOperations();
    // Blocks until nothing is queued or waiting for integration.
    void WaitForAllAsyncOperationsToComplete();
    // Integrates at most one operation; true when one was integrated.
    bool UpdatePreloadingSingleStep(int flags, int budgetMilliseconds);
    bool HasPendingOperations();
    // Integrates what the thread took, ends the thread and drops what is
    // still queued (their clean-ups run, their completions never do). The
    // manager stays usable.
    void Stop();

    ThreadPriority GetThreadPriority() const { return m_Thread.GetPriority(); }
    void SetThreadPriority(ThreadPriority priority) { m_Thread.SetPriority(priority); }
    bool IsThreadRunning() const { return m_Thread.IsRunning(); }

    // The per-frame budget of a loading-thread priority, in milliseconds.
    static int GetIntegrationBudget(int priority);

private:
    static void* LoadingThreadEntry(void* self);
    void LoadingThreadBody();
    PreloadManagerOperation* TakeNextOperation();

    Thread m_Thread;
    Semaphore* m_Semaphore;
    AutoResetEvent m_IntegrationEvent;
    Mutex m_Mutex;
    dynamic_array<PreloadManagerOperation*> m_PreloadQueue;
    dynamic_array<PreloadManagerOperation*> m_IntegrationQueue;
    void* m_ScriptingDomain = nullptr;
};

// Created on first use; creation does not start the thread. Main thread.
PreloadManager& GetPreloadManager();
// Stops the global manager when it exists.
void StopPreloadManager();
// Stops, destroys and forgets the global manager.
void ReleasePreloadManager();
