#pragma once
// The lock of a heap: recursive like the engine's Mutex, built for critical
// sections of a few hundred nanoseconds taken by several threads at once.
// A waiter spins for a bounded time, reading the lock word only, and then
// sleeps on it in the kernel's queue (woken in arrival order, one at a time),
// so that a holder preempted in its time slice costs the waiters a sleep
// instead of their whole slices, and releasing an uncontended lock is one
// exchange with no system call. Any thread.

#include "Runtime/Core/Threads/Thread.h"

#include <atomic>
#include <cstdint>

class HeapLock
{
public:
    HeapLock() = default;
    HeapLock(const HeapLock&) = delete;
    HeapLock& operator=(const HeapLock&) = delete;

    void Lock()
    {
        const uint32_t self = Thread::GetCurrentThreadID();
        // Only this thread ever stores its own ID here, so reading it back
        // means this thread holds the lock.
        if (m_Owner.load(std::memory_order_relaxed) == self)
        {
            ++m_Depth;
            return;
        }
        uint32_t expected = kFree;
        if (!m_State.compare_exchange_strong(expected, kHeld, std::memory_order_acquire, std::memory_order_relaxed))
            LockContended();
        m_Owner.store(self, std::memory_order_relaxed);
        m_Depth = 1;
    }

    bool TryLock()
    {
        const uint32_t self = Thread::GetCurrentThreadID();
        if (m_Owner.load(std::memory_order_relaxed) == self)
        {
            ++m_Depth;
            return true;
        }
        uint32_t expected = kFree;
        if (!m_State.compare_exchange_strong(expected, kHeld, std::memory_order_acquire, std::memory_order_relaxed))
            return false;
        m_Owner.store(self, std::memory_order_relaxed);
        m_Depth = 1;
        return true;
    }

    void Unlock()
    {
        if (--m_Depth != 0)
            return;
        m_Owner.store(0, std::memory_order_relaxed);
        if (m_State.exchange(kFree, std::memory_order_release) == kHeldWithSleepers)
            WakeOne();
    }

    // How long a waiter spins before it sleeps, in pause instructions, and
    // the longest gap between two looks at the lock.
    static constexpr int kSpinCount = 1024;
    static constexpr int kMaxPauses = 32;

private:
    enum : uint32_t
    {
        kFree = 0,
        kHeld = 1,
        // Held, and some waiter may be asleep: the release wakes one.
        kHeldWithSleepers = 2,
    };

    void LockContended();
    void WakeOne();

    std::atomic<uint32_t> m_State{kFree};
    std::atomic<uint32_t> m_Owner{0};
    // Written by the holder only.
    uint32_t m_Depth = 0;
};

class HeapLockScope
{
public:
    explicit HeapLockScope(HeapLock& lock) : m_Lock(lock) { m_Lock.Lock(); }
    ~HeapLockScope() { m_Lock.Unlock(); }
    HeapLockScope(const HeapLockScope&) = delete;
    HeapLockScope& operator=(const HeapLockScope&) = delete;

private:
    HeapLock& m_Lock;
};
