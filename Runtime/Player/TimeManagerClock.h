#pragma once
// The real clock the time manager reads and the sleep its frame pacing
// waits with. The default is the engine's monotonic start-up clock and a
// sleep to within the kernel's timer slack; tests install their own. The
// installed clock is not owned. Main thread only.

class ITimeManagerClock
{
public:
    virtual ~ITimeManagerClock() = default;
    // Seconds on a monotonic clock.
    virtual double GetTimeSinceStartup() = 0;
    virtual void Sleep(double seconds) = 0;
};

ITimeManagerClock& GetTimeManagerClock();
// Null restores the default clock.
void SetTimeManagerClock(ITimeManagerClock* clock);
