#pragma once
// PreloadManagerOperation: the base of every operation the preload manager
// runs. Perform runs on the loading thread; the Integrate calls, activation
// and completion on the main thread. The status moves 0 queued -> 1 performed
// -> 2 integrated; priority and progress may be read from either thread.

#include "Runtime/Serialization/AsyncOperation.h"

#include <atomic>
#include <cstdint>

class PreloadManagerOperation : public AsyncOperation
{
public:
    enum Status
    {
        kStatusQueued = 0,
        kStatusPerformed = 1,
        kStatusIntegrated = 2,
    };

    bool IsDone() override { return GetStatus() == kStatusIntegrated; }
    float GetProgress() override
    {
        float progress;
        __atomic_load(&m_Progress, &progress, __ATOMIC_RELAXED);
        return progress;
    }
    int GetPriority() override { return m_Priority.load(std::memory_order_relaxed); }
    void SetPriority(int priority) override { m_Priority.store(priority, std::memory_order_relaxed); }

    // The loading-thread work.
    virtual void Perform() = 0;
    // Main-thread work that may be spread over frames; true when finished.
    virtual bool IntegrateTimeSliced(int /*budgetMilliseconds*/) { return true; }
    // The final main-thread step.
    virtual void IntegrateMainThread() {}
    // True: the operation must be finished within the next frame.
    virtual bool MustCompleteNextFrame() { return false; }
    // False: the loading thread waits until this one is integrated.
    virtual bool CanOverlapIntegration() { return true; }

    int GetStatus() const { return m_Status.load(std::memory_order_seq_cst); }
    // A sequentially consistent store stands in for the write with a full fence.
    void SetStatus(int status) { m_Status.store(status, std::memory_order_seq_cst); }
    void SetProgress(float progress) { __atomic_store(&m_Progress, &progress, __ATOMIC_RELAXED); }
    // For loaders that report progress through a float; they write it with
    // relaxed atomic stores, as SetProgress does.
    float* GetProgressTarget() { return &m_Progress; }

    // For operations with nothing to do, which are never queued.
    void CompleteImmediately()
    {
        SetProgress(1.0f);
        SetStatus(kStatusPerformed);
        SetStatus(kStatusIntegrated);
    }

private:
    std::atomic<int32_t> m_Status{kStatusQueued};
    std::atomic<int32_t> m_Priority{0};
    float m_Progress = 0.0f;
};
