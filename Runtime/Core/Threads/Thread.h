#pragma once
// An engine thread: name, priority and the quit signal. Owned by whoever
// starts it; its fields are written by the owner, except the running flag
// (cleared by the thread itself) and the quit flag (set by other threads).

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
    static ThreadID GetCurrentThreadID();

    bool HasHandle() const { return m_HasHandle; }
    ThreadID GetThreadID() const { return m_ThreadID; }

private:
    friend class Thread;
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

    void Run(EntryFunction entry, void* userData, uint32_t stackSize = 0, int processor = -1);
    void SignalQuit();
    bool IsQuitSignaled() const;
    void WaitForExit(bool signalQuit = true);
    void SetPriority(ThreadPriority priority);
    ThreadPriority GetPriority() const { return m_Priority; }
    bool IsRunning() const;
    const PlatformThread& GetThread() const { return m_Thread; }
    void SetName(const char* name) { m_Name = name; }
    const char* GetName() const { return m_Name; }
    void ExternalEarlySetRunningFalse();

    static ThreadID GetCurrentThreadID();
    static bool EqualsCurrentThreadID(ThreadID id);
    static bool EqualsCurrentThreadIDForAssert(ThreadID id);
    static bool EqualsThreadID(ThreadID a, ThreadID b) { return a == b; }
    static bool CurrentThreadIsMainThread();
    static void Sleep(double seconds);
    static void SetCurrentThreadProcessor(int processor);
    static double GetThreadRunningTime(ThreadID id);

    // The main thread's operating-system ID.
    static ThreadID mainThreadId;

private:
    friend class PlatformThread;
    static void* RunThreadWrapper(void* self);

    PlatformThread m_Thread;
    void* m_UserData = nullptr;
    EntryFunction m_EntryPoint = nullptr;
    volatile bool m_Running = false;
    volatile bool m_QuitSignaled = false;
    ThreadPriority m_Priority = kNormalPriority;
    const char* m_Name = nullptr;
};
