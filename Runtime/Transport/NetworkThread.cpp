/*
 * Runs the network thread of a transport library and opens and closes the sockets it serves. The
 * library queues a host, sets its state and wakes the thread; HandOver then links or unlinks the
 * host in the served list and queues it back as the acknowledgement. Each pass takes host changes
 * first, then serves the web socket host and the broadcast record, and last runs the reactor that
 * receives datagrams and steps timers. The served list belongs to the running thread alone, while
 * the flags, host queues and published pointers cross between threads.
 */
#include "Runtime/Transport/NetworkThread.h"

#include "Runtime/Core/Logging/LogAssert.h"
#include "Runtime/Transport/TransportLog.h"
#include "Runtime/Transport/TransportLibrary.h"
#include "Runtime/Transport/UdpSocket.h"
#include "Runtime/Transport/WebSocketHost.h"

#include <cerrno>
#include <cstdio>
#include <ctime>
#include <netinet/in.h>
#include <poll.h>

HostSocketCore::HostSocketCore(TransportHost& host, MessageBus& receivedBus, const RuntimeHostTopology& topology)
    : m_Host(host), m_ReceivedBus(receivedBus), m_ReceiveSize(topology.hostPacketSize),
      m_Wheel(topology.tick, topology.timerSpan, NowMs())
{
    // CoreOf gets from a list link back to its core through this pointer, so it must be set before
    // the host can be served.
    served.owner = this;
}

// The socket may be closed already, by HandOver on removal; CloseSocket then passes a null pointer
// on.
HostSocketCore::~HostSocketCore()
{
    CloseSocket();
    // The library's thread: the network thread allocates from this bus, so
    // the spare goes back through the return queue.
    if (m_Spare != nullptr)
        m_ReceivedBus.Release(m_Spare, false);
    delete[] m_Scratch;
}

// A failure leaves m_Socket null, so HasSocket stays false and SocketHandle gives kInvalidSocket,
// which ReactorSelect skips.
bool HostSocketCore::Open(const char* address, uint16_t port)
{
    int family = kFamilyIPv4;
    const int handle = BindSocket(address, port, family);
    if (handle == kInvalidSocket)
    {
        TransportLog(kLogModeError,
                     "Cannot open socket on ip {%s} and port {%d}; check please your network, most probably port has "
                     "been already occupied",
                     address != nullptr ? address : "*", int(port));
        return false;
    }
    m_Socket = WrapUdpSocket(handle, family);
    if (!m_Socket->IsValid())
    {
        DestroyUdpSocket(m_Socket);
        m_Socket = nullptr;
        return false;
    }
    // Datagrams read for want of a buffer land in a scratch area of the
    // core's own: a spare taken from the bus here would be allocated on the
    // library's thread from a pool that the network thread allocates from.
    m_Scratch = new uint8_t[m_ReceiveSize == 0 ? 1 : m_ReceiveSize];
    return true;
}

void HostSocketCore::CloseSocket()
{
    DestroyUdpSocket(m_Socket);
    m_Socket = nullptr;
}

int HostSocketCore::SocketHandle() const
{
    return m_Socket != nullptr ? m_Socket->Handle() : kInvalidSocket;
}

// The settings are copied out of config, so changing it later has no effect on a made thread.
NetworkThread::NetworkThread(TransportLibrary& library, const GlobalConfig& config)
    : m_Library(library), m_Input(16), m_Output(16), m_RemainingWait(10000), m_LastTimerPass(NowMs()),
      m_ReactorModel(config.EffectiveReactorModel()), m_ThreadAwakeTimeout(config.m_ThreadAwakeTimeout),
      m_MaxReceived(config.m_ReactorMaximumReceivedMessages)
{
    m_Thread.SetName("QNET");
}

// The thread must have ended before the list is emptied, since a running pass walks it without a
// lock. The nodes live inside the hosts' cores and are only unlinked here.
NetworkThread::~NetworkThread()
{
    Stop();
    m_Served.UnlinkAll();
}

void NetworkThread::Start()
{
    m_Thread.Run(&NetworkThread::ThreadEntry, this);
    // Returns once the thread runs under its name, so that a started library
    // always shows its "QNET" thread.
    m_Started.WaitForSignal();
}

void NetworkThread::Wake()
{
    m_Awake.store(1, std::memory_order_seq_cst);
    m_Wake.Signal();
}

// Sends no signal: the thread finishes its current pass and parks at the next check of the flag.
// Hosts still linked are not serviced until Wake.
void NetworkThread::NoWork()
{
    m_Awake.store(0, std::memory_order_seq_cst);
}

void NetworkThread::Stop()
{
    // Both flags are set before the signal, so a thread that wakes from Wait finds m_Quit set and
    // leaves Run.
    m_Awake.store(1, std::memory_order_seq_cst);
    m_Quit.store(1, std::memory_order_seq_cst);
    m_Wake.Signal();
    // Joined even when it has already returned.
    m_Thread.WaitForExit();
}

// Does not wake the thread; a parked one takes the host only after Wake. The host's state must be
// set before the push, because HandOver decides by it.
bool NetworkThread::PushHost(TransportHost* host)
{
    m_Input.Push(host);
    return true;
}

TransportHost* NetworkThread::PopHost()
{
    return m_Output.Pop();
}

void* NetworkThread::ThreadEntry(void* self)
{
    static_cast<NetworkThread*>(self)->m_Started.Signal();
    static_cast<NetworkThread*>(self)->Run();
    return nullptr;
}

void NetworkThread::Wait()
{
    // An infinite wait; the semaphore's wait already retries interrupts.
    m_Wake.WaitForSignal();
}

void NetworkThread::Run()
{
    while (!m_Thread.IsQuitSignaled() && m_Quit.load(std::memory_order_seq_cst) == 0)
    {
        if (m_Awake.load(std::memory_order_seq_cst) != 0)
        {
            Pass();
            m_Passes.fetch_add(1, std::memory_order_release);
            // With nothing to serve the thread parks even while m_Awake is 1, as no reactor would
            // pace the loop. A signal sent just before Wait is kept by the semaphore, so that wake
            // is not lost.
            if (m_Served.Empty() && m_WebSocket.load(std::memory_order_seq_cst) == nullptr &&
                m_Quit.load(std::memory_order_seq_cst) == 0)
                Wait();
        }
        else if (m_Quit.load(std::memory_order_seq_cst) == 0)
            Wait();
    }
}

void NetworkThread::HandOver()
{
    // 16 is the size m_Output was made with. When the library has not collected its hosts, further
    // ones stay in m_Input for a later pass.
    while (m_Output.QueuedCount() < 16)
    {
        TransportHost* host = m_Input.Pop();
        if (host == nullptr)
            return;
        const uint32_t state = host->state.load(std::memory_order_seq_cst);
        if (state == kHostAdding)
        {
            // Guards against linking the same node twice, which would corrupt the list.
            if (!host->core.served.links.IsLinked())
                m_Served.PushBack(host->core.served.links);
        }
        else if (state == kHostRemoving)
        {
            // Unlinked first, so the reactor of this same pass no longer reaches the core. Once
            // the host is in m_Output, the thread has let go of it.
            host->core.served.links.Unlink();
            host->core.TeardownAll();
            host->core.CloseSocket();
        }
        else
        {
            TransportLog(kLogModeError, "Host is in the wrong state %u", state);
            continue;
        }
        uint32_t served = 0;
        for (ListLinks* l = m_Served.Front(); l != nullptr; l = m_Served.Next(*l))
            ++served;
        m_ServedCount.store(served, std::memory_order_relaxed);
        m_Output.Push(host);
    }
}

void NetworkThread::SetBroadcast(BroadcastDiscovery* record, const uint32_t* addresses, int count)
{
    m_BroadcastCount = count < 0 ? 0 : (count > 16 ? 16 : count);
    for (int i = 0; i < m_BroadcastCount; ++i)
        m_BroadcastAddresses[i] = addresses[i];
    // The release store comes after the addresses and count are written; the acquire load in
    // ServeBroadcast therefore sees them complete.
    m_Broadcast.store(record, std::memory_order_release);
}

void NetworkThread::ServeBroadcast()
{
    BroadcastDiscovery* record = m_Broadcast.load(std::memory_order_acquire);
    if (record == nullptr)
        return;
    const uint32_t state = record->state.load(std::memory_order_seq_cst);
    // State 2 asks for a stop and 0 confirms it; only state 1 sends.
    if (state == 2)
    {
        record->state.store(0, std::memory_order_seq_cst);
        return;
    }
    const uint32_t now = NowMs();
    // The unsigned difference survives the clock's wrap: from 0xFFFFFFF0 to 0x10 is 32 ms.
    if (state != 1 || uint32_t(now - record->lastTime) < record->interval)
        return;
    for (int i = 0; i < m_BroadcastCount; ++i)
    {
        sockaddr_in to{};
        to.sin_family = AF_INET;
        // Port and address are stored unconverted, so both must already be in network byte order.
        to.sin_port = record->port;
        to.sin_addr.s_addr = m_BroadcastAddresses[i];
        record->socket->SendTo(record->packet.data(), record->packet.size(), &to, sizeof(to));
    }
    record->lastTime = now;
}

void NetworkThread::ServeWebSocket()
{
    WebSocketHost* host = m_WebSocket.load(std::memory_order_seq_cst);
    if (host == nullptr)
        return;
    if (host->stopRequested.load(std::memory_order_seq_cst) != 0)
    {
        // The pointer is cleared before the signal, so the thread no longer touches the host once
        // the waiter resumes.
        m_WebSocket.store(nullptr, std::memory_order_seq_cst);
        host->stopped.Signal();
        return;
    }
    host->Service();
    // Without a UDP host the select reactor would not wait: pace the loop.
    if (m_Served.Empty())
    {
        // Clamped to 1 to 100 ms: a timeout of 0 sleeps 1 ms, one of 250 sleeps 100 ms.
        timespec delay{0,
                       long(m_ThreadAwakeTimeout == 0 ? 1 : (m_ThreadAwakeTimeout > 100 ? 100 : m_ThreadAwakeTimeout)) *
                           1000000L};
        nanosleep(&delay, nullptr);
    }
}

void NetworkThread::Pass()
{
    HandOver();
    ServeWebSocket();
    ServeBroadcast();
    if (m_ReactorModel == 0)
        ReactorSelect();
    else if (m_ReactorModel == 1)
        ReactorFixedRate();
}

namespace
{
HostSocketCore& CoreOf(ListLinks* links)
{
    // Valid only while links is the first member of ServedNode.
    return *reinterpret_cast<HostSocketCore::ServedNode*>(links)->owner;
}

void UpdateAverage(std::atomic<double>& average, double sampleMs)
{
    // A smoothed average: 2 ms with a new sample of 12 ms becomes 1.9 + 0.6 = 2.5 ms. The separate
    // load and store suffice because only the network thread writes it.
    average.store(0.95 * average.load(std::memory_order_relaxed) + 0.05 * sampleMs, std::memory_order_relaxed);
}
} // namespace

// Waits on up to 64 distinct sockets, but steps the timers of every served host. With no valid
// socket, poll simply sleeps for the wait.
void NetworkThread::ReactorSelect()
{
    if (m_Served.Empty())
        return;
    // poll stands for select: no 64-socket limit, and the same readiness.
    pollfd fds[64];
    HostSocketCore* cores[64];
    int count = 0;
    for (ListLinks* l = m_Served.Front(); l != nullptr && count < 64; l = m_Served.Next(*l))
    {
        HostSocketCore& core = CoreOf(l);
        const int handle = core.SocketHandle();
        if (handle == kInvalidSocket)
            continue;
        bool seen = false;
        for (int i = 0; i < count; ++i)
            seen = seen || fds[i].fd == handle;
        if (seen)
            continue;
        fds[count].fd = handle;
        fds[count].events = POLLIN;
        fds[count].revents = 0;
        cores[count] = &core;
        ++count;
    }
    // A period past 2^31 ms would turn negative and spin.
    const int32_t period = m_ThreadAwakeTimeout > 0x7FFFFFFFu ? 0x7FFFFFFF : int32_t(m_ThreadAwakeTimeout);
    uint32_t budget = m_MaxReceived;
    if (period < m_RemainingWait)
    {
        m_RemainingWait = period;
        m_LastTimerPass = NowMs();
    }
    const int ready = poll(fds, nfds_t(count), m_RemainingWait < 0 ? 0 : m_RemainingWait);
    const double t1 = NowMsDouble();
    // A failed or interrupted poll is handled like a timeout, so timers still run.
    if (ready <= 0)
    {
        const uint32_t now = NowMs();
        for (ListLinks* l = m_Served.Front(); l != nullptr; l = m_Served.Next(*l))
            CoreOf(l).TimerStep(now);
        m_RemainingWait = period;
        m_LastTimerPass = now;
    }
    else
    {
        // All cores draw on one budget, passed by reference, so earlier ones can use it up. Unread
        // datagrams stay in the socket and make the next poll return at once.
        for (int i = 0; i < count && budget > 0; ++i)
            if (fds[i].revents & (POLLIN | POLLERR))
                cores[i]->ReceiveStep(budget);
        m_RemainingWait -= int32_t(uint32_t(t1) - m_LastTimerPass);
        if (m_RemainingWait < 0)
        {
            const uint32_t now = NowMs();
            for (ListLinks* l = m_Served.Front(); l != nullptr; l = m_Served.Next(*l))
                CoreOf(l).TimerStep(now);
            m_RemainingWait = period;
            m_LastTimerPass = now;
        }
    }
    UpdateAverage(m_IOTimeAverage, NowMsDouble() - t1);
}

void NetworkThread::ReactorFixedRate()
{
    const double t0 = NowMsDouble();
    uint32_t budget = m_MaxReceived;
    for (ListLinks* l = m_Served.Front(); l != nullptr && budget > 0; l = m_Served.Next(*l))
        CoreOf(l).ReceiveStep(budget);
    // Timers run for every host, even when the budget ended the receive loop early.
    const uint32_t now = NowMs();
    for (ListLinks* l = m_Served.Front(); l != nullptr; l = m_Served.Next(*l))
        CoreOf(l).TimerStep(now);
    UpdateAverage(m_IOTimeAverage, NowMsDouble() - t0);
    // Uses the smoothed average, cut to whole milliseconds: a timeout of 10 with an average of 3.7
    // sleeps 7 ms.
    const int64_t sleepMs = int64_t(m_ThreadAwakeTimeout) - int64_t(IOTimeAverage());
    if (sleepMs > 0)
    {
        // Split because nanosleep rejects a nanosecond part of a full second or more: 1500 ms
        // becomes 1 s and 500000000 ns.
        timespec delay{time_t(sleepMs / 1000), long(sleepMs % 1000) * 1000000L};
        nanosleep(&delay, nullptr);
    }
}
