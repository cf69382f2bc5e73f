#pragma once
// The scripts' Ping objects and the work of the ping thread: one ICMP echo
// request per ping through "icmp.dll". A ping is shared by the script and
// the ping thread; its mutex guards the time, the done flag and the IP text,
// and whoever releases the last reference deletes it.

#include "Compat/Win32/Win32Icmp.h"

#include <atomic>
#include <deque>
#include <mutex>
#include <string>
#include <thread>

class Ping
{
public:
    // One reference: the script's.
    explicit Ping(const std::string& ip);
    int GetTime();
    bool GetIsDone();
    std::string GetIP();
    void SetTime(int time);
    void SetIsDone(bool done);
    void Retain();
    void Release();

private:
    ~Ping() = default;
    std::mutex m_Mutex;
    int m_Time = -1;
    bool m_IsDone = false;
    std::string m_IP;
    std::atomic<int> m_References{1};
};

// The three calls of "icmp.dll"; a null member is a missing export.
struct IcmpFunctions
{
    HANDLE (*create)();
    BOOL (*close)(HANDLE);
    DWORD (*send)(HANDLE, IPAddr, void*, WORD, IP_OPTION_INFORMATION*, void*, DWORD, DWORD);
};
// Tests: the library the ping thread uses (null: "icmp.dll" by name).
void SetIcmpFunctionsForTests(const IcmpFunctions* functions);

// The ping thread's work for one ping; releases the thread's reference.
void PerformPing(Ping* ping);

// The network manager's ping thread with its queue: one ping at a time, the
// next on a later update. Main thread only (the thread touches only its ping).
class PingRunner
{
public:
    ~PingRunner();
    // Takes a reference; runs at once when idle, else waits in the queue.
    void Start(Ping* ping);
    // Starts the oldest queued ping when the thread is idle.
    void Update();
    bool IsRunning() const { return m_Running.load(); }
    void WaitForEnd();
    // Releases every queued ping.
    void ReleaseQueued();

private:
    void Run(Ping* ping);
    std::thread m_Thread;
    std::atomic<bool> m_Running{false};
    std::deque<Ping*> m_Queue;
};
