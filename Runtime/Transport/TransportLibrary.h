#pragma once
// The transport library: its global configuration, the three message buses,
// the table of at most 16 hosts and the network thread that serves them.
// Every operation runs on the caller's thread (the main thread for the global
// instance); hosts cross to the network thread through its queues.

#include "Runtime/Objects/ModuleInterfaces.h"
#include "Runtime/Transport/NetworkThread.h"
#include "Runtime/Transport/TransportConfig.h"
#include "Runtime/Transport/TransportQueues.h"
#include "Runtime/Transport/WebSocketHost.h"

#include <atomic>
#include <cstdint>
#include <memory>
#include <vector>

enum TransportError : uint8_t
{
    kTransportOk = 0,
    kTransportBadHost = 1,
    kTransportBadConnection = 2,
    kTransportBadChannel = 3,
    kTransportNoResources = 4,
    kTransportBadMessage = 5,
    kTransportTimedOut = 6,
    kTransportMessageTooLong = 7,
    kTransportBadOperation = 8,
    kTransportVersionMismatch = 9,
    kTransportConfigMismatch = 10,
};

enum TransportEventType
{
    kEventData = 0,
    kEventConnect = 1,
    kEventDisconnect = 2,
    kEventNone = 3,
    kEventBroadcast = 4,
};

enum ConnectionState : uint32_t
{
    kConnectionClaimed = 0,
    kConnectionFree = 1,
    kConnectionDisconnectRequested = 2,
    kConnectionDisconnected = 3,
    kConnectionConnecting = 4,
    kConnectionEstablished = 8,
    kConnectionConnected = 12,
    kConnectionAccepted = 20,
};

// Bits the states above share: a state in kConnectionClosingMask is free or
// being given up; one in kConnectionOpenMask is connecting or further; one in
// kConnectionDataMask (established, connected, accepted) takes user packets.
inline constexpr uint32_t kConnectionClosingMask = 0x3;
inline constexpr uint32_t kConnectionOpenMask = 0xC;
inline constexpr uint32_t kConnectionDataMask = 0x18;

enum HostState : uint32_t
{
    kHostPending = 0,
    kHostAdding = 1,
    kHostRemoving = 2,
    kHostActive = 3,
};

inline constexpr int kMaxHosts = 16;
// The most timer wheel slots a host may ask for (the cluster renderer's
// 100001 ms over 1 ms needs 100002).
inline constexpr uint32_t kMaxTimerSlots = 1u << 20;
inline constexpr int kWebSocketHostId = 65534;

// The user side of one connection slot.
struct ConnectionSlot
{
    ConnectionSlot(uint16_t id, const ConnectionConfig& slotConfig, uint32_t sendQueueNodes);
    uint16_t connectionId;
    std::atomic<uint32_t> state{kConnectionFree};
    uint8_t error = kTransportOk;
    const ConnectionConfig* config;
    SpscQueue<TransportEvent> sendQueue;
    uint32_t channelCount;
    std::unique_ptr<ChannelRecord[]> channels;
};

// The library's announcement of a game on the local network: filled by the
// library's thread while stopped, sent by the network thread while running.
struct BroadcastDiscovery
{
    ~BroadcastDiscovery();
    uint32_t lastTime = 0;
    uint32_t interval = 0;
    // Network byte order.
    uint16_t port = 0;
    UdpSocket* socket = nullptr;
    // 0 stopped, 1 running, 2 stop requested.
    std::atomic<uint32_t> state{0};
    std::vector<uint8_t> packet;
};

inline constexpr size_t kBroadcastCredentialSize = 44;

struct TransportHost
{
    TransportHost(TransportLibrary& owner, const HostTopology& source);
    ~TransportHost();

    // Membership in one of the library's three host lists.
    struct ListNode
    {
        ListLinks links;
        TransportHost* owner;
    };
    ListNode node;
    RuntimeHostTopology topology;
    TransportLibrary& library;
    uint32_t sessionId;
    std::vector<std::unique_ptr<ConnectionSlot>> slots;
    TransportEventBus receivedEvents;
    TransportEventBus sentEvents;
    std::vector<std::unique_ptr<ConnectionRecord>> records;
    HostSocketCore core;
    int32_t hostId = -1;
    std::atomic<uint32_t> state{kHostPending};
    uint32_t removalRequested = 0;
    RelayRecord relay;
    // The event a Receive took and has not finished; the user's thread.
    TransportEvent* delivering = nullptr;
    // Bytes 5 to 48 of the announcements this host accepts; set by the
    // user's thread, compared by the network thread.
    std::atomic<uint8_t> broadcastCredentials[kBroadcastCredentialSize] = {};
    // The prepared multicast message (one buffer, or one per fragment), its
    // piece count (0: none) and channel; the user's thread.
    PacketBuffer* multicastBuffers[32] = {};
    uint8_t multicastCount = 0;
    uint8_t multicastChannel = 0;

    uint16_t SpecialCount() const { return uint16_t(topology.configs.size() - 1); }
    uint32_t SlotCount() const { return uint32_t(slots.size()); }
};

class TransportLibrary : public INetwork
{
public:
    explicit TransportLibrary(const GlobalConfig* config = nullptr);
    ~TransportLibrary();
    TransportLibrary(const TransportLibrary&) = delete;
    TransportLibrary& operator=(const TransportLibrary&) = delete;

    // The global instance of the scripts.
    static void Init(const GlobalConfig* config);
    static void Shutdown();
    static bool IsStarted();
    static TransportLibrary* Get();

    // The host id, or -1 (logged).
    int AddHost(const HostTopology& topology, const char* address, uint16_t port, int simulatorMin, int simulatorMax);
    bool RemoveHost(int hostId);
    // The web socket host: 65534, or -1 (logged).
    int AddWsHost(const HostTopology& topology, const char* address, uint16_t port);
    WebSocketHost* WsHost() const { return m_WebSocket; }
    // The first step of every per-host operation: the host, or null with
    // kTransportBadHost in error (logged).
    TransportHost* CheckHost(int hostId, uint8_t& error);
    // Claims a free slot (requested 0: the first default one); 0 when none.
    uint16_t ClaimConnectionId(TransportHost& host, uint16_t requested);
    // Runs the hand-off with the network thread; whether anything is served.
    bool HandOff();

    // The connection operations; the connection id, or 0 with the error.
    uint16_t Connect(int hostId, const char* address, int port, uint16_t requested, uint8_t& error);
    uint16_t ConnectToNetworkPeer(int hostId, const char* address, int port, uint16_t requested, uint16_t relaySlot,
                                  uint64_t networkId, uint64_t sourceId, uint16_t nodeId, uint32_t rate, float factor,
                                  uint8_t& error);
    // The host's registration with a relay server.
    void ConnectAsNetworkHost(int hostId, const char* address, int port, uint64_t networkId, uint64_t sourceId,
                              uint16_t nodeId, uint8_t& error);
    void DisconnectNetworkHost(int hostId, uint8_t& error);
    TransportEventType ReceiveRelayEventFromHost(int hostId, uint8_t& error);
    uint16_t ConnectEndPoint(int hostId, const void* address, uint32_t length, uint16_t requested, uint8_t& error);
    bool Disconnect(int hostId, uint16_t connectionId, uint8_t& error);
    // Queues a message for the network thread; false with the error.
    bool Send(int hostId, uint16_t connectionId, uint8_t channelId, const void* bytes, int length, uint8_t& error);
    // One event of any host, in turn; the outputs are written for results
    // other than kEventNone.
    TransportEventType Receive(int& hostId, uint16_t& connectionId, uint8_t& channelId, void* buffer, int size,
                               int& received, uint8_t& error);
    TransportEventType ReceiveFromHost(int hostId, uint16_t& connectionId, uint8_t& channelId, void* buffer, int size,
                                       int& received, uint8_t& error);

    // Statistics of a connected slot; 0 with the error otherwise.
    uint32_t GetCurrentRtt(int hostId, uint16_t connectionId, uint8_t& error);
    uint32_t GetNetworkLostPacketNum(int hostId, uint16_t connectionId, uint8_t& error);
    uint32_t GetPacketReceivedRate(int hostId, uint16_t connectionId, uint8_t& error);
    uint32_t GetPacketSentRate(int hostId, uint16_t connectionId, uint8_t& error);
    uint32_t GetRemoteDelayTimeMS(int hostId, uint16_t connectionId, uint32_t remoteTime, uint8_t& error);
    // The peer's address text into out, its port, relay network id and node id.
    void GetConnectionInfo(int hostId, uint16_t connectionId, char* out, size_t outSize, int& port, uint64_t& networkId,
                           uint16_t& nodeId, uint8_t& error);

    // One message prepared once and queued on many connections, sharing its
    // buffers.
    bool StartSendMulticast(int hostId, uint8_t channelId, const void* bytes, int length, uint8_t& error);
    bool SendMulticast(int hostId, uint16_t connectionId, uint8_t& error);
    bool FinishSendMulticast(int hostId, uint8_t& error);

    // Broadcast discovery.
    bool StartBroadcastDiscovery(int hostId, int port, int key, int version, int subversion, const void* payload,
                                 int length, int interval, uint8_t& error);
    void StopBroadcastDiscovery();
    bool IsBroadcastDiscoveryRunning() const;
    void SetBroadcastCredentials(int hostId, int key, int version, int subversion, uint8_t& error);
    // The sender of the broadcast event being delivered; its text in out.
    int GetBroadcastConnectionInfo(int hostId, char* out, size_t outSize, uint8_t& error);
    void GetBroadcastConnectionMessage(int hostId, void* buffer, int size, int& received, uint8_t& error);
    // Replaces the broadcast address table (network order) before the first
    // start; tests point it at loopback, which the enumeration leaves out.
    void SetBroadcastAddresses(const uint32_t* addresses, int count);

    uint32_t GetCurrentIncomingMessageAmount() const { return m_IncomingMessages.load(std::memory_order_relaxed); }
    uint32_t GetCurrentOutgoingMessageAmount() const { return m_OutgoingMessages; }
    uint32_t GetNetworkTimestamp() const;
    uint32_t GetNetIOTimeuS() const;
    int GetMaxPacketSize() const { return m_Config.m_MaxPacketSize; }
    void SetPacketStat(int direction, int statId, int value);
    int GetPacketStat(int direction, int statId) const;

    bool IsInitialized() const { return m_Initialized; }
    const GlobalConfig& Config() const { return m_Config; }
    MessageBus& ReceivedMessagesBus() { return *m_ReceivedMessages; }
    MessageBus& SentMessagesBus() { return *m_SentMessages; }
    MessageBus& SentPacketBus() { return *m_SentPackets; }
    NetworkThread& Thread() { return *m_Thread; }
    // The host of an id while it is in the table (tests).
    TransportHost* HostAt(int hostId) const;
    int HostTableSize() const { return int(m_Hosts.size()); }
    void AddIncomingMessages(uint32_t count) { m_IncomingMessages.fetch_add(count, std::memory_order_relaxed); }

private:
    void DestroyHost(TransportHost* host);
    const TransportEvent* BroadcastEvent(int hostId, uint8_t& error);
    ConnectionRecord* ConnectedRecord(int hostId, uint16_t connectionId, uint8_t& error);
    TransportEventType Deliver(TransportHost& host, uint16_t& connectionId, uint8_t& channelId, void* buffer, int size,
                               int& received, uint8_t& error);
    TransportEventType DeliverEvent(TransportHost& host, TransportEvent* event, bool fromStep3, uint16_t& connectionId,
                                    uint8_t& channelId, void* buffer, int size, int& received, uint8_t& error,
                                    bool& takeNext);
    void DropEvent(TransportHost& host, TransportEvent* event);
    void ClearChannels(TransportHost& host, ConnectionSlot& slot);

    std::vector<TransportHost*> m_Hosts;
    bool m_Initialized = false;
    GlobalConfig m_Config;
    std::unique_ptr<MessageBus> m_ReceivedMessages;
    std::unique_ptr<MessageBus> m_SentMessages;
    std::unique_ptr<MessageBus> m_SentPackets;
    LinkList m_PendingAddition;
    LinkList m_PendingRemoval;
    LinkList m_Active;
    std::unique_ptr<NetworkThread> m_Thread;
    TransportHost* m_ReceiveCursor = nullptr;
    int32_t m_PacketStats[2][255] = {};
    std::atomic<uint32_t> m_IncomingMessages{0};
    uint32_t m_OutgoingMessages = 0;
    uint32_t m_BroadcastAddresses[16] = {};
    int m_BroadcastAddressCount = 0;
    std::unique_ptr<BroadcastDiscovery> m_Broadcast;
    WebSocketHost* m_WebSocket = nullptr;
};
