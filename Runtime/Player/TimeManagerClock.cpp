#include "Runtime/Player/TimeManagerClock.h"

#include "Runtime/Storage/Files/SystemFunctions.h"

#include <sys/prctl.h>

#include <cerrno>
#include <ctime>

namespace
{
// The kernel may wake a sleeper this much late; the pacing's poll covers it.
double TimerSlackSeconds()
{
    const int slack = prctl(PR_GET_TIMERSLACK, 0, 0, 0, 0);
    return slack > 0 ? slack * 1e-9 : 50e-6;
}

class MonotonicClock : public ITimeManagerClock
{
public:
    double GetTimeSinceStartup() override { return ::GetTimeSinceStartup(); }

    // Whole milliseconds (Thread::Sleep) would leave a wait of less than one,
    // all of it at a high frame-rate cap, to the poll that follows, which then
    // holds a core: the frame sleeps to within the scheduler's slack instead,
    // so that the poll covers only a late wake-up.
    void Sleep(double seconds) override
    {
        const double s = seconds - TimerSlackSeconds();
        if (!(s > 0.0))
            return;
        timespec ts{time_t(s), long((s - double(time_t(s))) * 1e9)};
        while (nanosleep(&ts, &ts) != 0 && errno == EINTR)
        {
        }
    }
};

MonotonicClock gMonotonicClock;
ITimeManagerClock* gTimeManagerClock = &gMonotonicClock;
} // namespace

ITimeManagerClock& GetTimeManagerClock()
{
    return *gTimeManagerClock;
}

void SetTimeManagerClock(ITimeManagerClock* clock)
{
    gTimeManagerClock = clock != nullptr ? clock : &gMonotonicClock;
}
