#include "Runtime/Player/TimeManagerClock.h"

#include "Runtime/Core/Threads/Thread.h"
#include "Runtime/Storage/Files/SystemFunctions.h"

namespace
{
class MonotonicClock : public ITimeManagerClock
{
public:
    double GetTimeSinceStartup() override { return ::GetTimeSinceStartup(); }
    void Sleep(double seconds) override { Thread::Sleep(seconds); }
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
