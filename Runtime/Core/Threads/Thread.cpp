// Interim: the thread identity and sleeping; the rest of Thread follows.
#include "Runtime/Core/Threads/Thread.h"

#include <ctime>
#include <sched.h>
#include <sys/syscall.h>
#include <unistd.h>

PlatformThread::ThreadID PlatformThread::GetCurrentThreadID()
{
    // The kernel thread ID stands in for GetCurrentThreadId.
    static thread_local ThreadID tId = ThreadID(syscall(SYS_gettid));
    return tId;
}

// Recorded by the thread that runs static initialisation.
Thread::ThreadID Thread::mainThreadId = PlatformThread::GetCurrentThreadID();

Thread::ThreadID Thread::GetCurrentThreadID()
{
    return PlatformThread::GetCurrentThreadID();
}

bool Thread::EqualsCurrentThreadID(ThreadID id)
{
    return id == GetCurrentThreadID();
}

bool Thread::EqualsCurrentThreadIDForAssert(ThreadID id)
{
    return EqualsCurrentThreadID(id);
}

bool Thread::CurrentThreadIsMainThread()
{
    return GetCurrentThreadID() == mainThreadId;
}

void Thread::Sleep(double seconds)
{
    // SleepEx takes whole milliseconds; under 1 ms it only yields.
    long ms = long(seconds * 1000.0);
    if (ms <= 0)
    {
        sched_yield();
        return;
    }
    timespec ts{ms / 1000, (ms % 1000) * 1000000L};
    while (nanosleep(&ts, &ts) != 0)
    {
    }
}
