/*
 * Runs the solver's work on a fixed number of threads that sleep between dispatches. Execute
 * stores a worker's parameters, signals its go semaphore and then waits on its done semaphore; the
 * worker loops over DoWork and signals done. Each side renews the semaphore it will wait on before
 * it signals the other, so no signal of the new round is lost. Stop ends the threads and frees
 * everything, and Initialise, Shutdown and the destructor all go through it.
 */
#include "Runtime/GI/Enlighten/GIThreadGroup.h"

#include "Runtime/Core/Allocator/MemoryMacros.h"
#include "Runtime/Core/Logging/LogAssert.h"
#include "Runtime/Core/Threads/Semaphore.h"
#include "Runtime/Core/Threads/Thread.h"

namespace
{
// Recreating a semaphore drops any late release of an earlier round.
void RecreateSemaphore(Semaphore*& semaphore)
{
    QUELT_DELETE(semaphore, kMemGI);
    semaphore = QUELT_NEW(Semaphore, kMemGI)();
}
} // namespace

GIThreadGroup* CreateGIThreadGroup(int threadCount)
{
    return QUELT_NEW(GIThreadGroup, kMemGI)(threadCount);
}

GIThreadGroup::GIThreadGroup(int threadCount)
    : m_ThreadCount(threadCount < 0 ? 0 : threadCount), m_Threads(kMemDynamicArray), m_Contexts(kMemDynamicArray)
{
}

void GIThreadGroup::Release()
{
    QUELT_DELETE(this, kMemGI);
}

GIThreadGroup::~GIThreadGroup()
{
    Stop();
}

// Counts thread objects, not running threads; IsWorkerRunning looks for the handle.
size_t GIThreadGroup::GetStartedThreadCount() const
{
    size_t count = 0;
    for (Thread* thread : m_Threads)
        count += thread != nullptr ? 1 : 0;
    return count;
}

bool GIThreadGroup::Initialise()
{
    // Makes a second call replace the threads instead of leaking the first ones.
    Stop();
    m_Threads.resize_initialized(size_t(m_ThreadCount), nullptr);
    m_Contexts.resize_initialized(size_t(m_ThreadCount), nullptr);
    for (int i = 0; i < m_ThreadCount; ++i)
        m_Threads[size_t(i)] = QUELT_NEW_ALIGNED(Thread, kMemGI, 16)();
    for (int i = 0; i < m_ThreadCount; ++i)
    {
        WorkerContext* context = QUELT_NEW(WorkerContext, kMemGI)();
        context->go = QUELT_NEW(Semaphore, kMemGI)();
        context->done = QUELT_NEW(Semaphore, kMemGI)();
        m_Contexts[size_t(i)] = context;
    }
    printf_console("Setting up %d worker threads for Enlighten.\n", m_ThreadCount);
    for (int i = 0; i < m_ThreadCount; ++i)
    {
        WorkerContext* context = m_Contexts[size_t(i)];
        context->parameters = nullptr;
        context->thread = m_Threads[size_t(i)];
        RecreateSemaphore(context->go);
        context->thread->SetName("EnlightenWorker");
        // Must come last: the new thread reads its context's thread and go semaphore straight
        // away.
        context->thread->Run(&WorkerMain, context, 0, -1);
    }
    return true;
}

void GIThreadGroup::Shutdown()
{
    Stop();
}

void* GIThreadGroup::WorkerMain(void* userData)
{
    WorkerContext* context = static_cast<WorkerContext*>(userData);
    context->thread->SetPriority(kBelowNormalPriority);
    printf_console("  Thread -> id: %lx -> priority: %d \n", (unsigned long)Thread::GetCurrentThreadID(),
                   int(context->thread->GetPriority()));
    while (!context->thread->IsQuitSignaled())
    {
        context->go->WaitForSignal();
        // Stop also signals go, only to wake the thread, so quitting is checked again before
        // looking for work.
        if (context->thread->IsQuitSignaled())
            break;
        if (Enlighten::WorkParameters* work = context->parameters)
        {
            // DoWork returns true while more is left. The cancel check is asked only between
            // pieces, and without one the loop runs until the work is used up.
            while (work->m_Worker->DoWork(work->m_ThreadIndex))
                if (work->m_CancelCheck != nullptr && work->m_CancelCheck->ShouldStop())
                    break;
        }
        context->parameters = nullptr;
        // Has to precede the done signal. Once done is signalled the caller may dispatch again,
        // and renewing go after that would throw the new signal away.
        RecreateSemaphore(context->go);
        context->done->Signal();
    }
    return nullptr;
}

bool GIThreadGroup::IsWorkerRunning(size_t index) const
{
    return index < m_Contexts.size() && m_Contexts[index] != nullptr && m_Contexts[index]->thread != nullptr &&
           m_Contexts[index]->thread->GetThread().HasHandle();
}

// The array needs an entry for each worker index and must stay alive until the call returns. False
// means that nothing was dispatched and the parameters were not read.
bool GIThreadGroup::Execute(Enlighten::WorkParameters* parameters)
{
    // A worker that could not start takes no part: the others take its
    // share of the work, and with none the caller does it all.
    size_t running = 0;
    for (size_t i = 0; i < m_Contexts.size(); ++i)
        running += IsWorkerRunning(i) ? 1 : 0;
    if (m_ThreadCount <= 0 || running == 0)
        return false;
    for (size_t i = 0; i < m_Contexts.size(); ++i)
    {
        if (!IsWorkerRunning(i))
            continue;
        WorkerContext* context = m_Contexts[i];
        context->parameters = &parameters[i];
        // Renewed before go is signalled, since a quick worker could otherwise signal the old
        // semaphore and leave the caller waiting.
        RecreateSemaphore(context->done);
        context->go->Signal();
    }
    for (size_t i = 0; i < m_Contexts.size(); ++i)
        if (IsWorkerRunning(i))
            m_Contexts[i]->done->WaitForSignal();
    return true;
}

void GIThreadGroup::Stop()
{
    for (size_t i = 0; i < m_Threads.size(); ++i)
    {
        Thread* thread = m_Threads[i];
        if (thread == nullptr)
            continue;
        // Quit is set before go wakes the thread, or it would find no work and go back to sleep.
        thread->SignalQuit();
        if (i < m_Contexts.size() && m_Contexts[i] != nullptr)
            m_Contexts[i]->go->Signal();
        thread->WaitForExit();
    }
    // Deleting starts only after all threads have been waited for, as they use their contexts and
    // semaphores until they exit.
    for (size_t i = 0; i < m_Threads.size(); ++i)
    {
        QUELT_DELETE(m_Threads[i], kMemGI);
        m_Threads[i] = nullptr;
    }
    for (size_t i = 0; i < m_Contexts.size(); ++i)
    {
        if (m_Contexts[i] == nullptr)
            continue;
        QUELT_DELETE(m_Contexts[i]->go, kMemGI);
        QUELT_DELETE(m_Contexts[i]->done, kMemGI);
        QUELT_DELETE(m_Contexts[i], kMemGI);
        m_Contexts[i] = nullptr;
    }
    // Empty lists make a further Stop do nothing, as when the destructor follows Shutdown.
    m_Threads.clear();
    m_Contexts.clear();
}
