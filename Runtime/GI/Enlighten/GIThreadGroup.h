#pragma once
// The solver's thread group: "EnlightenWorker" threads at below-normal
// priority, each idle on its go semaphore until a dispatch hands it its work
// parameters; Execute waits until every thread has finished its part.
// Initialise, Execute and Shutdown come from the update manager's thread;
// one dispatch at a time.

#include "Compat/Enlighten/EnlightenKit.h"
#include "Runtime/Core/Containers/dynamic_array.h"

class Semaphore;
class Thread;

class GIThreadGroup : public Enlighten::IThreadGroup
{
public:
    explicit GIThreadGroup(int threadCount);
    void Release() override;
    ~GIThreadGroup() override;
    bool Initialise() override;
    void Shutdown() override;
    int GetNumThreads() const override { return m_ThreadCount; }
    bool Execute(Enlighten::WorkParameters* parameters) override;

    struct WorkerContext
    {
        Thread* thread = nullptr;
        Enlighten::WorkParameters* parameters = nullptr;
        Semaphore* go = nullptr;
        Semaphore* done = nullptr;
    };
    size_t GetStartedThreadCount() const;

private:
    static void* WorkerMain(void* context);
    void Stop();
    bool IsWorkerRunning(size_t index) const;

    int32_t m_ThreadCount;
    dynamic_array<Thread*> m_Threads;
    dynamic_array<WorkerContext*> m_Contexts;
};

GIThreadGroup* CreateGIThreadGroup(int threadCount);
