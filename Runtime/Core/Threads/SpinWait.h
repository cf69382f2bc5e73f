#pragma once
// A bounded spin before a blocking wait, for hand-offs between two threads
// that take a few tens of microseconds each: waking a thread that went to
// sleep costs about as much again, on both sides of every round trip. Spins
// only where the other thread can run meanwhile (this thread may use more
// than one processor). Any thread.

#include <chrono>
#include <thread>

namespace spinwait
{
// One pause of a spinning thread: tells the processor that this is a spin,
// so that it yields to its sibling and leaves the looked-at line alone.
inline void CpuPause()
{
#if defined(__x86_64__) || defined(__i386__)
    __builtin_ia32_pause();
#else
    std::this_thread::yield();
#endif
}

// Pauses with gaps that double from one call to the next up to maxPauses;
// once there, offers the processor to other threads instead: on a machine
// with more runnable threads than cores a spinning thread must not keep the
// one it waits for off a core.
inline void PauseFor(unsigned& pauses, unsigned maxPauses = 64)
{
    if (pauses >= maxPauses)
    {
        std::this_thread::yield();
        return;
    }
    for (unsigned i = 0; i < pauses; ++i)
        CpuPause();
    pauses *= 2;
}

// Whether this process may run on more than one processor; asked once.
bool SpinningCanHelp();

// Looks at ready() until it answers true or about seconds have passed;
// returns its last answer. Does not look at all where spinning cannot help
// or seconds is not positive, and then returns false.
template <typename Ready> bool SpinUntil(Ready&& ready, double seconds)
{
    if (seconds <= 0.0 || !SpinningCanHelp())
        return false;
    // The clock is read once per batch of looks, not at every look.
    const int kLooksPerClockRead = 64;
    const auto end = std::chrono::steady_clock::now() + std::chrono::duration<double>(seconds);
    for (;;)
    {
        for (int i = 0; i < kLooksPerClockRead; ++i)
        {
            if (ready())
                return true;
            CpuPause();
        }
        if (std::chrono::steady_clock::now() >= end)
            return ready();
    }
}
} // namespace spinwait
