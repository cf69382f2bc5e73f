#include "Runtime/Core/Threads/Semaphore.h"

#include "Runtime/Core/Threads/Thread.h"

#include <cerrno>
#include <climits>

// A Windows semaphore created with maximum count 0x7fffffff; SEM_VALUE_MAX
// is INT_MAX on Linux, the same ceiling.
static_assert(SEM_VALUE_MAX >= 0x7fffffff, "semaphore count ceiling");

Semaphore::Semaphore()
{
    sem_init(&m_Semaphore, 0, 0);
}

Semaphore::~Semaphore()
{
    sem_destroy(&m_Semaphore);
}

void Semaphore::Signal()
{
    sem_post(&m_Semaphore);
}

void Semaphore::WaitForSignal()
{
    // The alertable wait maps to sem_wait: a signal handler interrupting it
    // (EINTR) stands in for an I/O completion wake-up, after which the wait
    // sleeps 1 ms and waits again; any other failure waits again at once.
    while (sem_wait(&m_Semaphore) != 0)
    {
        if (errno == EINTR)
            Thread::Sleep(0.001);
    }
}

bool Semaphore::TryWaitForSignal()
{
    return sem_trywait(&m_Semaphore) == 0;
}
