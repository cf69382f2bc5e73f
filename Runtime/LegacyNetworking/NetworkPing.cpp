/*
 * Measures round-trip times by sending one ICMP echo request per ping on a worker thread and
 * leaving the result in the ping for its owner to poll. PingRunner::Start takes a reference, then
 * either launches a thread on PerformPing or queues the ping; Update launches the oldest queued
 * one after the running flag has dropped. PerformPing gives that reference back on each of its
 * exits, so a ping outlives its thread work even if the script lets go first.
 */
#include "Runtime/LegacyNetworking/NetworkPing.h"

#include "Compat/Win32/Win32Files.h"
#include "Compat/Win32/Win32Module.h"
#include "Runtime/Core/Logging/LogAssert.h"

#include <arpa/inet.h>
#include <cstdlib>
#include <cstring>

Ping::Ping(const std::string& ip) : m_IP(ip) {}

int Ping::GetTime()
{
    std::lock_guard<std::mutex> lock(m_Mutex);
    return m_Time;
}

bool Ping::GetIsDone()
{
    std::lock_guard<std::mutex> lock(m_Mutex);
    return m_IsDone;
}

std::string Ping::GetIP()
{
    std::lock_guard<std::mutex> lock(m_Mutex);
    return m_IP;
}

void Ping::SetTime(int time)
{
    std::lock_guard<std::mutex> lock(m_Mutex);
    m_Time = time;
}

void Ping::SetIsDone(bool done)
{
    std::lock_guard<std::mutex> lock(m_Mutex);
    m_IsDone = done;
}

void Ping::Retain()
{
    m_References.fetch_add(1);
}

void Ping::Release()
{
    // fetch_sub returns the count before the subtraction, so 1 means this call dropped the last
    // reference.
    if (m_References.fetch_sub(1) == 1)
        delete this;
}

namespace
{
std::atomic<const IcmpFunctions*> gTestFunctions{nullptr};

// "icmp.dll" stays loaded for the process once found.
const IcmpFunctions* LoadIcmp()
{
    // Looked up on every call, ahead of the cached library, so a test can swap its functions in
    // and out.
    if (const IcmpFunctions* test = gTestFunctions.load())
        return test;
    // The initializer runs once, so a failed load is remembered as null too and is not retried.
    static const IcmpFunctions* loaded = []() -> const IcmpFunctions*
    {
        HMODULE module = LoadLibraryW(u"icmp.dll");
        if (!module)
        {
            printf_console("Unable to locate icmp.dll");
            return nullptr;
        }
        static IcmpFunctions functions;
        functions.create = reinterpret_cast<HANDLE (*)()>(GetProcAddress(module, "IcmpCreateFile"));
        functions.close = reinterpret_cast<BOOL (*)(HANDLE)>(GetProcAddress(module, "IcmpCloseHandle"));
        functions.send = reinterpret_cast<decltype(functions.send)>(GetProcAddress(module, "IcmpSendEcho"));
        return &functions;
    }();
    return loaded;
}
} // namespace

void SetIcmpFunctionsForTests(const IcmpFunctions* functions)
{
    gTestFunctions = functions;
}

// Any failure leaves the time at -1 and the ping not done; only a reply sets both.
void PerformPing(Ping* ping)
{
    ping->SetTime(-1);
    ping->SetIsDone(false);
    const IcmpFunctions* icmp = LoadIcmp();
    if (!icmp || !icmp->create || !icmp->close || !icmp->send)
    {
        if (icmp)
            printf_console("Failed to get proc addr info for ICMP functions.");
        ping->Release();
        return;
    }
    in_addr address = {};
    inet_pton(AF_INET, ping->GetIP().c_str(), &address);
    HANDLE handle = icmp->create();
    if (handle == INVALID_HANDLE_VALUE_ID() || handle == nullptr)
    {
        printf_console("Ping: Error creating icmp handle\n");
        ping->Release();
        return;
    }
    char request[56];
    std::memset(request, 'X', sizeof(request));
    const DWORD replySize = 96;
    void* reply = std::malloc(replySize);
    if (!reply)
    {
        printf_console("Ping: Error allocating reply buffer\n");
        icmp->close(handle);
        ping->Release();
        return;
    }
    if (icmp->send(handle, address.s_addr, request, sizeof(request), nullptr, reply, replySize, 1000) > 0)
    {
        // The time before the flag, so that a reader who sees done sees the time.
        ping->SetTime(static_cast<int>(static_cast<ICMP_ECHO_REPLY*>(reply)->RoundTripTime));
        ping->SetIsDone(true);
    }
    else
        printf_console("Ping: Error performing ICMP transmission. Possibly because of a timeout\n");
    icmp->close(handle);
    std::free(reply);
    ping->Release();
}

PingRunner::~PingRunner()
{
    // The thread writes m_Running, so it must end before the members go.
    WaitForEnd();
    ReleaseQueued();
}

void PingRunner::Run(Ping* ping)
{
    // A finished thread stays joinable, and assigning over a joinable std::thread terminates the
    // process.
    if (m_Thread.joinable())
        m_Thread.join();
    // Raised before the thread exists; set afterwards, it could overwrite the false of a quick
    // ping and block the queue.
    m_Running = true;
    m_Thread = std::thread(
        [this, ping]
        {
            PerformPing(ping);
            m_Running = false;
        });
}

void PingRunner::Start(Ping* ping)
{
    ping->Retain();
    if (m_Running.load())
        m_Queue.push_back(ping);
    else
        Run(ping);
}

void PingRunner::Update()
{
    if (m_Queue.empty() || m_Running.load())
        return;
    Ping* next = m_Queue.front();
    m_Queue.pop_front();
    Run(next);
}

void PingRunner::WaitForEnd()
{
    if (m_Thread.joinable())
        m_Thread.join();
}

void PingRunner::ReleaseQueued()
{
    // Gives back the references that Start took for pings that never ran.
    for (Ping* p : m_Queue)
        p->Release();
    m_Queue.clear();
}
