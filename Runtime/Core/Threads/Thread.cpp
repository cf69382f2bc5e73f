#include "Runtime/Core/Threads/Thread.h"

#include "Runtime/Core/Allocator/MemoryManager.h"
#include "Runtime/Core/Logging/LogAssert.h"

#include <atomic>
#include <cerrno>
#include <climits>
#include <cstdio>
#include <cstring>
#include <ctime>
#include <sched.h>
#include <sys/resource.h>
#include <sys/syscall.h>
#include <unistd.h>

namespace
{
// Windows relative thread priority of each ThreadPriority value.
int WindowsPriority(ThreadPriority priority)
{
    switch (priority)
    {
    case kLowPriority:
        return -2; // THREAD_PRIORITY_LOWEST
    case kBelowNormalPriority:
        return -1; // THREAD_PRIORITY_BELOW_NORMAL
    case kHighPriority:
        return 2; // THREAD_PRIORITY_HIGHEST
    case kNormalPriority:
    default:
        return 0; // THREAD_PRIORITY_NORMAL
    }
}

// SetThreadPriority maps to the thread's nice value, set relative to the
// process's: one Windows step is one nice step, higher priority being lower
// nice. Raising priority above the process's needs privilege; without it the
// call leaves the thread as it is.
void ApplyPriority(PlatformThread::ThreadID tid, ThreadPriority priority)
{
    if (tid == 0)
        return;
    errno = 0;
    int processNice = getpriority(PRIO_PROCESS, 0);
    if (processNice == -1 && errno != 0)
        processNice = 0;
    int nice = processNice - WindowsPriority(priority);
    setpriority(PRIO_PROCESS, id_t(tid), nice);
}
} // namespace

__thread uint32_t gCurrentThreadIDCache = 0;

PlatformThread::ThreadID PlatformThread::CacheCurrentThreadID()
{
    // The kernel thread ID stands in for GetCurrentThreadId.
    gCurrentThreadIDCache = ThreadID(syscall(SYS_gettid));
    return gCurrentThreadIDCache;
}

void PlatformThread::Create(Thread* thread, uint32_t stackSize, int /*processor*/)
{
    // CreateThread maps to pthread_create with Thread::RunThreadWrapper as the
    // start routine and the Thread as its parameter.
    pthread_attr_t attr;
    pthread_attr_init(&attr);
    if (stackSize > 0)
        pthread_attr_setstacksize(&attr, stackSize < PTHREAD_STACK_MIN ? size_t(PTHREAD_STACK_MIN) : stackSize);
    __atomic_store_n(&m_ThreadID, 0, __ATOMIC_RELAXED);
    int error = pthread_create(&m_Handle, &attr, &Thread::RunThreadWrapper, thread);
    pthread_attr_destroy(&attr);
    if (error != 0)
    {
        __atomic_store_n(&m_HasHandle, false, __ATOMIC_RELEASE);
        __atomic_store_n(&thread->m_Running, false, __ATOMIC_SEQ_CST);
        printf_console("Failed to create thread '%s' (error %d).\n", thread->m_Name ? thread->m_Name : "", error);
        return;
    }
    __atomic_store_n(&m_HasHandle, true, __ATOMIC_RELEASE);
    std::atomic_ref<bool>(m_HasHandle).notify_one();
    // CreateThread returns the ID at once; the kernel ID is known only on the
    // new thread, which publishes it once its start-up priority is applied
    // (so that a SetPriority right after Run cannot be undone by it). A
    // blocking wait: on a busy machine the new thread may wait a while for a
    // core, and yielding in a loop would burn this one meanwhile.
    std::atomic_ref<ThreadID>(m_ThreadID).wait(0, std::memory_order_acquire);
}

void PlatformThread::Enter(Thread* thread)
{
    // Runs on the new thread before it has published its ID.
    ThreadPriority priority = thread->GetPriority();
    if (priority != kNormalPriority)
        ApplyPriority(GetCurrentThreadID(), priority);
}

void PlatformThread::Exit(Thread*, void*) {}

void PlatformThread::UpdatePriority(Thread* thread) const
{
    ApplyPriority(GetThreadID(), thread->GetPriority());
}

void PlatformThread::Join(Thread* thread)
{
    if (GetThreadID() == Thread::GetCurrentThreadID())
    {
        char message[320];
        std::snprintf(message, sizeof(message), "***Thread '%s' tried to join itself!***",
                      thread->m_Name ? thread->m_Name : "");
        ErrorString(message);
    }
    else if (HasHandle() && (thread->IsRunning() || __atomic_load_n(&thread->m_EntryReturned, __ATOMIC_ACQUIRE)))
    {
        // WaitForSingleObject without time-out. A thread whose entry has
        // returned is joined too: it is still ending (its allocator's
        // clean-up, its thread-local destructors), and detached it would
        // race the process's exit and the static destructors.
        pthread_join(m_Handle, nullptr);
        __atomic_store_n(&m_HasHandle, false, __ATOMIC_RELEASE);
    }
    // CloseHandle: a thread not joined above (declared ended from outside,
    // or joining itself) is detached, so that it releases its resources when
    // it ends.
    if (HasHandle())
    {
        pthread_detach(m_Handle);
        __atomic_store_n(&m_HasHandle, false, __ATOMIC_RELEASE);
    }
}

// Recorded by the thread that runs static initialisation.
Thread::ThreadID Thread::mainThreadId = PlatformThread::GetCurrentThreadID();

Thread::Thread() = default;

Thread::~Thread() = default;

void Thread::Run(EntryFunction entry, void* userData, uint32_t stackSize, int processor)
{
    m_EntryPoint = entry;
    m_UserData = userData;
    __atomic_store_n(&m_QuitSignaled, false, __ATOMIC_RELAXED);
    __atomic_store_n(&m_EntryReturned, false, __ATOMIC_RELAXED);
    __atomic_store_n(&m_Running, true, __ATOMIC_SEQ_CST);
    m_Thread.Create(this, stackSize, processor);
}

void Thread::SignalQuit()
{
    // A sequentially consistent store: the store and full fence in one.
    __atomic_store_n(&m_QuitSignaled, true, __ATOMIC_SEQ_CST);
}

void Thread::WaitForExit(bool signalQuit)
{
    if (IsRunning() && signalQuit)
        SignalQuit();
    m_Thread.Join(this);
    __atomic_store_n(&m_Running, false, __ATOMIC_SEQ_CST);
}

void Thread::SetPriority(ThreadPriority priority)
{
    if (GetPriority() == priority)
        return;
    __atomic_store_n(&m_Priority, priority, __ATOMIC_RELAXED);
    if (IsRunning())
        m_Thread.UpdatePriority(this);
}

void Thread::ExternalEarlySetRunningFalse()
{
    __atomic_store_n(&m_Running, false, __ATOMIC_SEQ_CST);
}

void* Thread::RunThreadWrapper(void* self)
{
    Thread* thread = static_cast<Thread*>(self);

    // Gives the thread its own temporary allocator.
    GetMemoryManager().ThreadInitialize();

    thread->m_Thread.Enter(thread);

    // Lets Create return, then waits until the creator has stored the handle.
    __atomic_store_n(&thread->m_Thread.m_ThreadID, PlatformThread::GetCurrentThreadID(), __ATOMIC_RELEASE);
    std::atomic_ref<ThreadID>(thread->m_Thread.m_ThreadID).notify_one();
    std::atomic_ref<bool>(thread->m_Thread.m_HasHandle).wait(false, std::memory_order_acquire);

    // The debugger naming exception maps to pthread_setname_np, whose names
    // hold at most 15 characters.
    if (thread->m_Name)
    {
        char name[16];
        std::strncpy(name, thread->m_Name, sizeof(name) - 1);
        name[sizeof(name) - 1] = '\0';
        pthread_setname_np(pthread_self(), name);
    }

    void* result = thread->m_EntryPoint(thread->m_UserData);

    // After the second store the owner may destroy the Thread: touch it no
    // more. (Sequentially consistent stores: the store and full fence in one.)
    __atomic_store_n(&thread->m_EntryReturned, true, __ATOMIC_SEQ_CST);
    __atomic_store_n(&thread->m_Running, false, __ATOMIC_SEQ_CST);

    GetMemoryManager().ThreadCleanup();

    // PlatformThread::Exit does nothing here, so it is not called with a
    // Thread that may already be gone. The exit code is the result
    // truncated to 32 bits.
    return reinterpret_cast<void*>(uintptr_t(uint32_t(uintptr_t(result))));
}

bool Thread::EqualsCurrentThreadID(ThreadID id)
{
    return id == GetCurrentThreadID();
}

bool Thread::EqualsCurrentThreadIDForAssert(ThreadID id)
{
    return EqualsCurrentThreadID(id);
}

void Thread::Sleep(double seconds)
{
    // SleepEx takes whole milliseconds (truncated); 0 only yields. Being
    // alertable, it maps to nanosleep resumed after interruptions.
    long ms = long(seconds * 1000.0);
    if (ms <= 0)
    {
        sched_yield();
        return;
    }
    timespec ts{ms / 1000, (ms % 1000) * 1000000L};
    while (nanosleep(&ts, &ts) != 0 && errno == EINTR)
    {
    }
}

void Thread::SetCurrentThreadProcessor(int) {}

double Thread::GetThreadRunningTime(ThreadID id)
{
    // OpenThread + GetThreadTimes map to the kernel's per-thread CPU clock of
    // the thread ID (the clock ID that pthread_getcpuclockid builds: the
    // complemented ID shifted by 3, per-thread bit 4, scheduler clock 2).
    // ID 0 would name the calling thread, which OpenThread refuses.
    if (id == 0 || id > uint32_t(INT_MAX))
        return 0.0;
    clockid_t clock = clockid_t((~uint32_t(id)) << 3 | 4 | 2);
    timespec ts;
    if (clock_gettime(clock, &ts) == 0)
        return double(ts.tv_sec) + double(ts.tv_nsec) / 1e9;

    // Without that clock: utime + stime of /proc/self/task/<id>/stat.
    char path[64];
    std::snprintf(path, sizeof(path), "/proc/self/task/%u/stat", id);
    FILE* file = std::fopen(path, "r");
    if (!file)
        return 0.0;
    char line[1024];
    size_t length = std::fread(line, 1, sizeof(line) - 1, file);
    std::fclose(file);
    line[length] = '\0';
    const char* afterName = std::strrchr(line, ')');
    unsigned long long utime = 0, stime = 0;
    if (!afterName ||
        std::sscanf(afterName + 1, " %*c %*d %*d %*d %*d %*d %*u %*u %*u %*u %*u %llu %llu", &utime, &stime) != 2)
        return 0.0;
    long ticks = sysconf(_SC_CLK_TCK);
    return ticks > 0 ? double(utime + stime) / double(ticks) : 0.0;
}
