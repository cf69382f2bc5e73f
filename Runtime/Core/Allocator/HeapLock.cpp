#include "Runtime/Core/Allocator/HeapLock.h"

#include "Runtime/Core/Threads/SpinWait.h"

#include <linux/futex.h>
#include <sys/syscall.h>
#include <unistd.h>

namespace
{
void FutexWait(std::atomic<uint32_t>* word, uint32_t expected)
{
    // Returns at once when the word no longer holds the expected value, on a
    // wake and on a signal; the caller looks at the word again either way.
    syscall(SYS_futex, reinterpret_cast<uint32_t*>(word), FUTEX_WAIT_PRIVATE, expected, nullptr, nullptr, 0);
}
} // namespace

void HeapLock::LockContended()
{
    // Once this thread has slept, others may be asleep too: it takes the
    // lock with the mark, so that its own release wakes the next one.
    uint32_t taken = kHeld;
    for (;;)
    {
        // Spin while the holder is likely running and about to let go. Only
        // reads: the holder keeps the line until it releases.
        // The pauses between looks grow, so that the waiters do not all try
        // for the line the moment it is released.
        int pauses = 1;
        for (int spent = 0; spent < kSpinCount; spent += pauses)
        {
            uint32_t state = m_State.load(std::memory_order_relaxed);
            if (state == kFree &&
                m_State.compare_exchange_weak(state, taken, std::memory_order_acquire, std::memory_order_relaxed))
                return;
            for (int i = 0; i < pauses; ++i)
                spinwait::CpuPause();
            if (pauses < kMaxPauses)
                pauses *= 2;
        }
        // Then sleep. Marking the word first makes the holder's release wake
        // a sleeper; taking the lock this way keeps the mark, since other
        // sleepers may still be waiting.
        if (m_State.exchange(kHeldWithSleepers, std::memory_order_acquire) == kFree)
            return;
        FutexWait(&m_State, kHeldWithSleepers);
        taken = kHeldWithSleepers;
    }
}

void HeapLock::WakeOne()
{
    syscall(SYS_futex, reinterpret_cast<uint32_t*>(&m_State), FUTEX_WAKE_PRIVATE, 1, nullptr, nullptr, 0);
}
