#pragma once
// Counting semaphore: starts at 0, counts up to 0x7fffffff, unnamed. Any
// thread may signal or wait.

#include <semaphore.h>

class Semaphore
{
public:
    Semaphore();
    ~Semaphore();
    Semaphore(const Semaphore&) = delete;
    Semaphore& operator=(const Semaphore&) = delete;

    // Releases one count.
    void Signal();
    // Waits without time-out for one count.
    void WaitForSignal();
    // Takes one count when there is one; never waits.
    bool TryWaitForSignal();

private:
    sem_t m_Semaphore;
};
