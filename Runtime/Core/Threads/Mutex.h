#pragma once
// Recursive lock: the owning thread may lock it again. Any thread.

#include <pthread.h>

class Mutex
{
public:
    Mutex();
    ~Mutex();
    Mutex(const Mutex&) = delete;
    Mutex& operator=(const Mutex&) = delete;

    void Lock();
    void Unlock();
    // True when the lock was taken.
    bool TryLock();

private:
    // A critical section is recursive; so is this mutex. Its spin count has
    // no recursive pthread equivalent and is left out.
    pthread_mutex_t m_Mutex;
};

// Holds the lock for its scope.
class MutexAutoLock
{
public:
    explicit MutexAutoLock(Mutex& mutex) : m_Mutex(mutex) { m_Mutex.Lock(); }
    ~MutexAutoLock() { m_Mutex.Unlock(); }
    MutexAutoLock(const MutexAutoLock&) = delete;
    MutexAutoLock& operator=(const MutexAutoLock&) = delete;

private:
    Mutex& m_Mutex;
};
