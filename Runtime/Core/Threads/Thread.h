#pragma once
// An engine thread: name, priority and the quit signal. Owned by whoever
// starts it; its fields are written by the owner, except the running flag
// (cleared by the thread itself) and the quit flag (set by other threads).
// The owner calls WaitForExit before destroying it.

#include <cstdint>
#include <pthread.h>

enum ThreadPriority
{
    kLowPriority = 0,
    kBelowNormalPriority = 1,
    kNormalPriority = 2,
    kHighPriority = 4,
};

class Thread;

// The calling thread's kernel ID once asked for (0 before): a plain
// thread-local word, so that the allocator's per-call thread test is one load.
extern __thread uint32_t gCurrentThreadIDCache;

// The operating-system side of a thread.
class PlatformThread
{
public:
    typedef uint32_t ThreadID;

    void Create(Thread* thread, uint32_t stackSize, int processor);
    void Enter(Thread* thread);
    void Exit(Thread* thread, void* result);
    void UpdatePriority(Thread* thread) const;
    void Join(Thread* thread);
    static ThreadID GetCurrentThreadID()
    {
        const ThreadID id = gCurrentThreadIDCache;
        return __builtin_expect(id != 0, 1) ? id : CacheCurrentThreadID();
    }

    bool HasHandle() const { return __atomic_load_n(&m_HasHandle, __ATOMIC_ACQUIRE); }
    // The kernel thread ID; 0 before the thread was created.
    ThreadID GetThreadID() const { return __atomic_load_n(&m_ThreadID, __ATOMIC_ACQUIRE); }

private:
    friend class Thread;
    static ThreadID CacheCurrentThreadID();

    pthread_t m_Handle{};
    bool m_HasHandle = false;
    ThreadID m_ThreadID = 0;
};

class Thread
{
public:
    typedef PlatformThread::ThreadID ThreadID;
    typedef void* (*EntryFunction)(void* userData);

    Thread();
    ~Thread();
    Thread(const Thread&) = delete;
    Thread& operator=(const Thread&) = delete;

    // stackSize 0 is the system default; the processor has no effect.
    void Run(EntryFunction entry, void* userData, uint32_t stackSize = 0, int processor = -1);
    void SignalQuit();
    bool IsQuitSignaled() const { return __atomic_load_n(&m_QuitSignaled, __ATOMIC_RELAXED); }
    void WaitForExit(bool signalQuit = true);
    void SetPriority(ThreadPriority priority);
    ThreadPriority GetPriority() const { return __atomic_load_n(&m_Priority, __ATOMIC_RELAXED); }
    bool IsRunning() const { return __atomic_load_n(&m_Running, __ATOMIC_ACQUIRE); }
    const PlatformThread& GetThread() const { return m_Thread; }
    // The text must outlive the thread; it takes effect when the thread starts.
    void SetName(const char* name) { m_Name = name; }
    const char* GetName() const { return m_Name; }
    void ExternalEarlySetRunningFalse();

    static ThreadID GetCurrentThreadID() { return PlatformThread::GetCurrentThreadID(); }
    static bool EqualsCurrentThreadID(ThreadID id);
    static bool EqualsCurrentThreadIDForAssert(ThreadID id);
    static bool EqualsThreadID(ThreadID a, ThreadID b) { return a == b; }
    static bool CurrentThreadIsMainThread() { return GetCurrentThreadID() == mainThreadId; }
    // The same without a call: every assignment of mainThreadId asks the main
    // thread for its ID, which caches it, so a thread whose cache is still
    // empty is not the main thread.
    static bool CurrentThreadIsMainThreadCached()
    {
        const ThreadID id = gCurrentThreadIDCache;
        return id != 0 && id == mainThreadId;
    }
    // Whole milliseconds, truncated; under 1 ms only yields.
    static void Sleep(double seconds);
    static void SetCurrentThreadProcessor(int processor);
    // Kernel plus user time of the thread in seconds; 0 when unknown.
    static double GetThreadRunningTime(ThreadID id);

    // The main thread's operating-system ID.
    static ThreadID mainThreadId;

private:
    friend class PlatformThread;
    static void* RunThreadWrapper(void* self);

    PlatformThread m_Thread;
    void* m_UserData = nullptr;
    EntryFunction m_EntryPoint = nullptr;
    bool m_Running = false;
    // Set by the thread itself once its entry has returned: a thread that
    // ended so is still joined, only one declared ended from outside is not.
    bool m_EntryReturned = false;
    bool m_QuitSignaled = false;
    ThreadPriority m_Priority = kNormalPriority;
    const char* m_Name = nullptr;
};
