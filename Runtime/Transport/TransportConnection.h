#pragma once
// One connection's records: the user side's channel records (state-update
// slots, fragment tables) and the network thread's ConnectionRecord with its
// windows, reorder buffers and bandwidth bucket. The small window types are
// pure and any thread; a ConnectionRecord belongs to the network thread.

#include "Runtime/Core/Utilities/ByteOrder.h"
#include "Runtime/Transport/TransportConfig.h"
#include "Runtime/Transport/TransportLog.h"
#include "Runtime/Transport/TransportQueues.h"
#include "Runtime/Transport/TransportUtilities.h"

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <utility>
#include <vector>

// The pieces of the fragment group being received on one channel, and the
// id of the next group sent. On a reliable channel the groups that a newer
// one overtook wait beside it, up to the reliable window's count: their
// pieces were acknowledged and never come again, so throwing them away
// would lose the message. The user's thread.
struct FragmentTable
{
    struct Entry
    {
        PacketBuffer* buffer = nullptr;
        uint8_t* data = nullptr;
        uint16_t length = 0;
    };
    struct Group
    {
        uint8_t id = 0;
        uint8_t received = 0;
        uint8_t expected = 0;
        Entry entries[128];
    };
    uint8_t outgoingGroupId = 1;
    uint8_t incomingGroupId = 0;
    uint8_t received = 0;
    uint8_t expected = 0;
    Entry entries[128];
    std::vector<std::unique_ptr<Group>> waiting;

    // The current group and a waiting one change places.
    void Exchange(Group& group)
    {
        std::swap(incomingGroupId, group.id);
        std::swap(received, group.received);
        std::swap(expected, group.expected);
        std::swap(entries, group.entries);
    }
    // Every stored piece, the current group's and the waiting ones', given
    // back; no group left in progress.
    void ReleaseAll(MessageBus& bus)
    {
        for (Entry& entry : entries)
        {
            if (entry.buffer != nullptr)
                bus.Release(entry.buffer, false);
            entry = Entry();
        }
        for (auto& group : waiting)
            for (Entry& entry : group->entries)
                if (entry.buffer != nullptr)
                    bus.Release(entry.buffer, false);
        waiting.clear();
        received = expected = 0;
        incomingGroupId = 0;
    }
};

// The user side of one channel of a slot; the two state-update slots are
// exchanged atomically by both threads.
struct ChannelRecord
{
    uint8_t channelId = 0;
    uint8_t flags = 0;
    uint8_t headerSize = 3;
    std::atomic<TransportEvent*> incoming{nullptr};
    std::atomic<TransportEvent*> outgoing{nullptr};
    std::unique_ptr<FragmentTable> fragments;
};

// Packet ids seen lately: bit k of the history stands for newest - k.
struct PacketIdWindow
{
    uint32_t history = 0xFFFFFFFFu;
    uint16_t newest = 0;
    bool started = false;

    void Start(uint16_t id)
    {
        history = 0xFFFFFFFFu;
        newest = id;
        started = true;
    }
    // Whether id is new (false: a duplicate); lost gets the ids skipped.
    // late, when given, is set for an id inside the window that an earlier
    // packet overtook: it was counted in some earlier lost, and is not lost.
    bool Check(uint16_t id, uint32_t& lost, bool* late = nullptr);
};

// Reliable message ids received: bit k stands for newest - k, over W bits.
struct ReliableReceiveHistory
{
    uint64_t bits = ~uint64_t(0);
    uint16_t newest = 0;
    enum Result
    {
        kAccepted,
        kDuplicate,
        kTooOld,
        kTooYoung,
        kGap,
    };
    Result Check(uint16_t id, uint32_t window);
};

// Reliable sequenced messages waiting for their turn; 64 places.
// The peer numbers its first message 1 after a reset, so that is the first
// one expected: starting at whichever arrives first would drop, for good, an
// earlier one that a lost or late packet brings afterwards (it is acked once
// the receive history takes it). Numbers then run on past 255 through 0.
struct ReorderBuffer
{
    uint8_t head = 0;
    uint8_t next = 1;
    TransportEvent* items[64] = {};

    bool Insert(uint8_t sequence, TransportEvent* event);
    TransportEvent* TakeNext();
    void Clear()
    {
        head = 0;
        next = 1;
        for (TransportEvent*& e : items)
            e = nullptr;
    }
};

// Token bucket in bytes; a capacity of 0 means no limit.
struct BandwidthBucket
{
    uint32_t rate = 0;
    uint32_t capacity = 0;
    uint32_t tokens = 0;
    uint32_t reference = 0;

    void Set(uint32_t bytesPerSecond, float factor, uint32_t now);
    bool Charge(uint32_t bytes, uint32_t now);
    void Drain(uint32_t bytes) { tokens = bytes > tokens ? 0 : tokens - bytes; }
};

// The network side of one channel of a connection.
struct ChannelState
{
    uint8_t channelId = 0;
    uint8_t flags = 0;
    uint8_t qos = 0;
    uint8_t headerSize = 3;
    ChannelRecord* record = nullptr;
    std::unique_ptr<ReorderBuffer> reorder;
    uint8_t outgoingSequence = 0;
    uint8_t lastDelivered = 0;
};

enum RelayState : uint32_t
{
    kRelayIdle = 1,
    kRelayDisconnectRequested = 2,
    kRelayClosed = 3,
    kRelayConnecting = 4,
    kRelayConnected = 8,
    kRelayReady = 12,
};

// A host's registration with a relay server. The state is shared with the
// user's thread (Idle to Connecting, Connected to Ready, Ready to
// DisconnectRequested, Closed to Idle); the rest is the network thread's once
// Connecting is published.
struct RelayRecord
{
    uint64_t networkId = ~uint64_t(0);
    uint64_t sourceId = ~uint64_t(0);
    uint16_t nodeId = 0;
    std::atomic<uint32_t> state{kRelayIdle};
    uint8_t attemptsLeft = 0;
    uint16_t assignedNodeId = 0;
    uint32_t lastRequest = 0;
    uint8_t address[128] = {};
    uint32_t addressLength = 0;
};

struct ConnectionSlot;
struct RuntimeConnectionConfig;

// The network thread's record of one slot. Its timer item carries the
// connection id, by which the wheel's handlers find it again.
struct ConnectionRecord
{
    ConnectionRecord(ConnectionSlot& slot, const RuntimeConnectionConfig& config, ChannelRecord* channelRecords);

    TimerItem timer;
    uint16_t localId;
    ConnectionSlot& slot;
    uint16_t remoteId = 0;
    uint8_t remoteSession[2] = {0, 0};
    std::vector<ChannelState> channels;
    uint8_t address[128] = {};
    uint32_t addressLength = 0;
    uint32_t lastReceiveTime = 0;
    // Read by the statistics calls on the user's thread.
    std::atomic<uint32_t> rtt{0};
    uint32_t minRtt = 0xFFFFFFFFu;
    uint32_t peerPingTime = 0;
    uint32_t peerPingReceiptTime = 0;
    std::atomic<uint32_t> clockOffset{0};
    std::atomic<bool> clockOffsetMeasured{false};
    uint8_t ownOverflowRate = 0, ownNetworkRate = 0;
    uint8_t peerOverflowRate = 0, peerNetworkRate = 0;
    uint32_t bytesReceived = 0, bytesDropped = 0;
    uint8_t sentSincePing = 0;
    std::atomic<uint32_t> sentLastPeriod{0};
    uint32_t packetsExpected = 0, packetsLost = 0;
    std::atomic<uint32_t> packetsLostTotal{0};
    uint8_t receivedSincePing = 0;
    std::atomic<uint32_t> receivedLastPeriod{0};
    uint32_t nextSendTime = 0;
    uint32_t sendInterval = 10;
    uint8_t reducedPingsLeft = 32;
    uint16_t packetIdCounter = 0;
    uint8_t ownSession[2] = {0, 1};
    uint16_t lastReliableSent = 0;
    uint32_t ackTime = 0;
    uint8_t ackPacketsDue = 0;
    PacketIdWindow packetWindow;
    int32_t connectAttemptsLeft = 0;
    PacketBuffer* building = nullptr;
    uint16_t headerSize = 6;
    uint16_t headerOffset = 0;
    // IP header bytes of the socket's family, counted against the bucket.
    uint16_t overhead = 0;
    TransportEvent* pending = nullptr;
    uint64_t relayNetworkId = ~uint64_t(0);
    uint64_t relaySourceId = ~uint64_t(0);
    uint16_t relayNodeId = 0;
    uint32_t relayState = kRelayIdle;
    uint8_t relayAttemptsLeft = 0;
    uint16_t ownRelaySlot = 0, peerRelaySlot = 0;
    const RuntimeConnectionConfig* config;
    // The reliable send window.
    uint8_t windowCount = 0;
    uint8_t windowHead = 0;
    uint8_t windowSize = 32;
    TransportEvent* windowMessages[64] = {};
    bool windowAcked[64] = {};
    ReliableReceiveHistory receiveHistory;
    BandwidthBucket bucket;

    const ConnectionConfig& Config() const;
    uint32_t State() const;
    void SetState(uint32_t state);
    bool WindowFull() const { return windowCount >= windowSize; }
};

static_assert(offsetof(TransportEvent, links) == 0 && offsetof(TimerItem, links) == 0,
              "a resend event sits on the wheel by its links");
