#pragma once
// The "QNET" thread of one transport library: it takes hosts handed in by
// the library, serves their sockets with one of three reactor models and runs
// their timers, and hands hosts back. It shares with the library only its two
// host queues, the two flags and the wake semaphore.

#include "Runtime/Core/Logging/LogRateLimit.h"
#include "Runtime/Core/Threads/Semaphore.h"
#include "Runtime/Core/Threads/Thread.h"
#include "Runtime/Transport/TransportConfig.h"
#include "Runtime/Transport/TransportConnection.h"
#include "Runtime/Transport/TransportQueues.h"
#include "Runtime/Transport/TransportUtilities.h"

#include <atomic>
#include <cstdarg>
#include <cstdint>

class UdpSocket;
struct BroadcastDiscovery;
class WebSocketHost;
struct TransportHost;
class TransportLibrary;

// The network-thread side of a host: its socket, its spare buffer and its
// timer wheel. Opened and closed by the library while not served.
class HostSocketCore
{
public:
    HostSocketCore(TransportHost& host, MessageBus& receivedBus, const RuntimeHostTopology& topology);
    ~HostSocketCore();
    HostSocketCore(const HostSocketCore&) = delete;
    HostSocketCore& operator=(const HostSocketCore&) = delete;

    // Binds the socket and takes the spare buffer; false (logged) when it
    // cannot bind. The library's thread.
    bool Open(const char* address, uint16_t port);
    // The socket only; the spare buffer goes with the core, on the library's
    // thread, which owns the pool it came from.
    void CloseSocket();
    bool HasSocket() const { return m_Socket != nullptr; }
    int SocketHandle() const;
    UdpSocket* Socket() const { return m_Socket; }

    // Reads the ready datagrams while the budget lasts, then serves the
    // queued connect requests, disconnects and pings.
    void ReceiveStep(uint32_t& budget);
    // The wheel first, then the connection pass.
    void TimerStep(uint32_t now);
    TimerWheel& Wheel() { return m_Wheel; }
    // Datagrams dropped before reaching a connection (malformed, or read for
    // want of a buffer).
    uint32_t DroppedDatagrams() const { return m_Dropped.load(std::memory_order_relaxed); }

    // One datagram as read into a buffer (the fuzz target and tests call it).
    void HandlePacket(PacketBuffer* buffer);
    void ProcessQueues();

    // Membership in the network thread's served list.
    struct ServedNode
    {
        ListLinks links;
        HostSocketCore* owner;
    };
    ServedNode served;

    // The connection operations; the network thread.
    void ResetConnection(ConnectionRecord& c);
    void StartConnectAttempt(ConnectionRecord& c);
    void OnConnectTimer(ConnectionRecord& c);
    void OnPingTimer(ConnectionRecord& c);
    void OnResendTimer(TransportEvent* message);
    void SendPing(ConnectionRecord& c);
    void SendDisconnect(ConnectionRecord& c, uint8_t reason);
    void EstablishConnection(ConnectionRecord& c, uint16_t packetId);
    void TeardownConnection(ConnectionRecord& c);
    // Every connection, when the host is taken out of service.
    void TeardownAll();
    // Reliable delivery and packet assembly.
    bool CheckPacketId(ConnectionRecord& c, uint16_t packetId, bool isPing);
    void ReceiveUserPacket(ConnectionRecord& c, PacketBuffer* buffer);
    void ProcessAcks(ConnectionRecord& c, uint16_t ackId, uint64_t mask);
    void SendTick(ConnectionRecord& c, uint32_t now);
    void UpdateDropRates(ConnectionRecord& c);

private:
    struct QueueEntry
    {
        ConnectionRecord* connection;
        PacketBuffer* buffer;
        uint32_t receiptTime;
    };
    struct FixedQueue
    {
        QueueEntry* entries;
        uint32_t capacity;
        uint32_t count;
    };
    // A queued message's link in the timer wheel; the relay slots a relayed
    // packet starts with.
    static TimerItem& ItemOf(TransportEvent* event);
    static size_t WriteRelayPrefix(const ConnectionRecord& c, uint8_t* out);
    void HandleSystemMessage(PacketBuffer* buffer);
    void ReceiveBroadcast(PacketBuffer* buffer);
    void ReceiveRelayReply(PacketBuffer* buffer);
    void ReceiveRelayDisconnect(PacketBuffer* buffer);
    void OnRelayConnectReply(ConnectionRecord& c, const uint8_t* reply);
    void RelayHostStep(uint32_t now);
    bool Enqueue(FixedQueue& queue, ConnectionRecord* connection, PacketBuffer* buffer, uint32_t receiptTime);
    void AcceptConnectRequest(PacketBuffer* buffer);
    void HandleDisconnect(ConnectionRecord& c, PacketBuffer* buffer);
    void HandlePing(ConnectionRecord& c, PacketBuffer* buffer, uint32_t receiptTime);
    bool FromPeer(const ConnectionRecord& c, const PacketBuffer* buffer) const;
    // A console line that what a remote address sends brings on: one per
    // address and line a second, with the count of those held back.
    void RemoteConsole(const uint8_t* address, uint32_t addressLength, const char* format, ...)
        __attribute__((format(printf, 4, 5)));
    // The same for a warning of the log (mode kLogModeWarning and the like).
    void RemoteLog(int mode, const uint8_t* address, uint32_t addressLength, const char* format, ...)
        __attribute__((format(printf, 5, 6)));
    // mode < 0: a console line.
    void RemoteLine(int mode, const uint8_t* address, uint32_t addressLength, const char* format, va_list args);
    void SendBytes(const ConnectionRecord& c, const uint8_t* data, size_t length);
    void ReleaseQueued(ConnectionRecord& c);
    void ReleaseSent(TransportEvent* event);
    void ReleaseReceived(TransportEvent* event);
    void PostConnectionEvent(ConnectionRecord& c);
    void Close(ConnectionRecord& c, uint8_t error);
    bool AckPacketDue(ConnectionRecord& c, uint32_t now);
    void Flush(ConnectionRecord& c, uint32_t now);
    bool AddMessage(ConnectionRecord& c, uint32_t now);
    bool WriteMessage(ConnectionRecord& c, ChannelState& channel, TransportEvent* message);
    static void WriteMessageHeader(const ChannelState& channel, const TransportEvent* message, uint8_t* at);
    void Combine(ConnectionRecord& c, ChannelState& channel, TransportEvent* first);
    void SendPacket(ConnectionRecord& c, uint32_t now);
    uint32_t ResendTimeout(const ConnectionRecord& c, const ChannelState& channel) const;
    void DeliverStateUpdate(ConnectionRecord& c, ChannelState& channel, TransportEvent* event);
    ConnectionRecord* RecordAt(uint32_t id) const;
    static void OnConnectItem(TimerItem& item, void* user);
    static void OnPingItem(TimerItem& item, void* user);
    static void OnResendItem(TimerItem& item, void* user);

private:
    TransportHost& m_Host;
    MessageBus& m_ReceivedBus;
    UdpSocket* m_Socket = nullptr;
    PacketBuffer* m_Spare = nullptr;
    uint32_t m_ReceiveSize;
    TimerWheel m_Wheel;
    std::atomic<uint32_t> m_Dropped{0};
    LogRateLimit m_RemoteLines;
    // Where datagrams go when no buffer is left at all.
    uint8_t* m_Scratch = nullptr;
    QueueEntry m_ConnectEntries[50];
    QueueEntry m_DisconnectEntries[50];
    QueueEntry m_PingEntries[200];
    FixedQueue m_ConnectQueue{m_ConnectEntries, 50, 0};
    FixedQueue m_DisconnectQueue{m_DisconnectEntries, 50, 0};
    FixedQueue m_PingQueue{m_PingEntries, 200, 0};
    uint16_t m_Cursor = 0;
};

class NetworkThread
{
public:
    explicit NetworkThread(TransportLibrary& library, const GlobalConfig& config);
    ~NetworkThread();
    NetworkThread(const NetworkThread&) = delete;
    NetworkThread& operator=(const NetworkThread&) = delete;

    // Returns when the thread has started.
    void Start();
    void Wake();
    void NoWork();
    void Stop();
    // Hands the announcement record and its destinations over once; from
    // then on every pass serves it.
    void SetBroadcast(BroadcastDiscovery* record, const uint32_t* addresses, int count);
    // The web socket host to serve, or null; a host whose stop was asked is
    // let go and its semaphore signalled.
    void SetWebSocket(WebSocketHost* host) { m_WebSocket.store(host, std::memory_order_seq_cst); }
    // Library side of the two host queues.
    bool PushHost(TransportHost* host);
    TransportHost* PopHost();

    double IOTimeAverage() const { return m_IOTimeAverage.load(std::memory_order_relaxed); }
    uint32_t ReactorModel() const { return m_ReactorModel; }
    bool IsRunning() const { return m_Thread.IsRunning(); }
    // Passes run so far (tests wait on it).
    uint32_t PassCount() const { return m_Passes.load(std::memory_order_acquire); }
    uint32_t ServedCount() const { return m_ServedCount.load(std::memory_order_relaxed); }

private:
    static void* ThreadEntry(void* self);
    void Run();
    void Wait();
    void Pass();
    void HandOver();
    void ReactorSelect();
    void ReactorFixedRate();
    void ServeBroadcast();
    void ServeWebSocket();

    TransportLibrary& m_Library;
    LinkList m_Served;
    std::atomic<uint32_t> m_ServedCount{0};
    SpscQueue<TransportHost> m_Input;
    SpscQueue<TransportHost> m_Output;
    std::atomic<uint8_t> m_Quit{0};
    std::atomic<uint8_t> m_Awake{0};
    Thread m_Thread;
    Semaphore m_Wake;
    Semaphore m_Started;
    int32_t m_RemainingWait;
    uint32_t m_LastTimerPass;
    std::atomic<double> m_IOTimeAverage{0.0};
    uint32_t m_ReactorModel;
    uint32_t m_ThreadAwakeTimeout;
    uint32_t m_MaxReceived;
    std::atomic<uint32_t> m_Passes{0};
    std::atomic<BroadcastDiscovery*> m_Broadcast{nullptr};
    std::atomic<WebSocketHost*> m_WebSocket{nullptr};
    uint32_t m_BroadcastAddresses[16] = {};
    int m_BroadcastCount = 0;
};
