// The network thread's side of a host: routing of received datagrams, the
// connect handshake, pings, time-outs and teardown. The data path of each
// connection is in HostReliablePath.cpp.

#include "Runtime/Transport/NetworkThread.h"

#include "Runtime/Core/Logging/LogAssert.h"
#include "Runtime/Transport/PacketFormat.h"
#include "Runtime/Transport/TransportLibrary.h"
#include "Runtime/Transport/UdpSocket.h"

#include <cstdarg>
#include <cstddef>
#include <cstdio>
#include <cstring>
#include <netinet/in.h>
#include <sys/socket.h>

namespace
{
// Family, port and address of two socket addresses; IPv6 flow and scope
// fields do not make another peer.
bool SameEndpoint(const uint8_t* a, uint32_t aLength, const uint8_t* b, uint32_t bLength)
{
    // Two empty addresses do not match, as a length of 0 is too short for the family field.
    // FromPeer is therefore false for a record that ResetConnection has cleared.
    if (aLength < sizeof(sa_family_t) || bLength < sizeof(sa_family_t))
        return false;
    const sockaddr* sa = reinterpret_cast<const sockaddr*>(a);
    const sockaddr* sb = reinterpret_cast<const sockaddr*>(b);
    if (sa->sa_family != sb->sa_family)
        return false;
    if (sa->sa_family == AF_INET && aLength >= sizeof(sockaddr_in) && bLength >= sizeof(sockaddr_in))
    {
        const sockaddr_in* x = reinterpret_cast<const sockaddr_in*>(a);
        const sockaddr_in* y = reinterpret_cast<const sockaddr_in*>(b);
        return x->sin_port == y->sin_port && x->sin_addr.s_addr == y->sin_addr.s_addr;
    }
    if (sa->sa_family == AF_INET6 && aLength >= sizeof(sockaddr_in6) && bLength >= sizeof(sockaddr_in6))
    {
        const sockaddr_in6* x = reinterpret_cast<const sockaddr_in6*>(a);
        const sockaddr_in6* y = reinterpret_cast<const sockaddr_in6*>(b);
        return x->sin6_port == y->sin6_port && std::memcmp(&x->sin6_addr, &y->sin6_addr, sizeof(in6_addr)) == 0;
    }
    // Other families, and addresses too short for their family, match when length and bytes are
    // identical.
    return aLength == bLength && std::memcmp(a, b, aLength) == 0;
}

// The inverse of ItemOf. Both casts hold as long as the TimerItem sits at the very start of
// TransportEvent; moving it would break the resend timers.
TransportEvent* EventOf(TimerItem& item)
{
    return reinterpret_cast<TransportEvent*>(&item);
}

// A round-trip sample's weight in the smoothed estimate.
constexpr double kRttSampleWeight = 0.125;
// The send interval grows by an eighth while the peer reports drops above the
// thresholds and shrinks by an eighth while it reports fewer: gentle steps,
// so that the rate settles rather than swings.
constexpr double kSendIntervalGrowth = 1.125;
constexpr double kSendIntervalShrink = 0.875;
} // namespace

// Gives a sent event's timer links, which TeardownConnection needs to take an unacknowledged
// message off the wheel.
TimerItem& HostSocketCore::ItemOf(TransportEvent* event)
{
    return *reinterpret_cast<TimerItem*>(event);
}

// Writes two big-endian 16-bit slots, the sender's own first, and returns the prefix size as the
// offset at which the caller encodes the message itself.
size_t HostSocketCore::WriteRelayPrefix(const ConnectionRecord& c, uint8_t* out)
{
    PutBig16(out, c.ownRelaySlot);
    PutBig16(out + 2, c.peerRelaySlot);
    return kRelayPrefixSize;
}

// Returns null for an id outside the table, so ids read from the network can be looked up directly
// and the result tested.
ConnectionRecord* HostSocketCore::RecordAt(uint32_t id) const
{
    return id < m_Host.records.size() ? m_Host.records[id].get() : nullptr;
}

bool HostSocketCore::FromPeer(const ConnectionRecord& c, const PacketBuffer* buffer) const
{
    // Relayed packets all come from the relay, whose address the record holds.
    return SameEndpoint(c.address, c.addressLength, buffer->address, buffer->addressLength);
}

void HostSocketCore::RemoteConsole(const uint8_t* address, uint32_t addressLength, const char* format, ...)
{
    va_list args;
    va_start(args, format);
    RemoteLine(-1, address, addressLength, format, args);
    va_end(args);
}

void HostSocketCore::RemoteLog(int mode, const uint8_t* address, uint32_t addressLength, const char* format, ...)
{
    va_list args;
    va_start(args, format);
    RemoteLine(mode, address, addressLength, format, args);
    va_end(args);
}

// Common end of RemoteConsole (mode -1) and RemoteLog. Lines caused by remote packets are
// rate-limited per address and per format, so that a flood of bad datagrams does not become a
// flood of output.
void HostSocketCore::RemoteLine(int mode, const uint8_t* address, uint32_t addressLength, const char* format,
                                va_list args)
{
    // FNV-1a of the address bytes; the line is told apart by its format.
    uint64_t peer = 0xCBF29CE484222325ull;
    for (uint32_t i = 0; i < addressLength && i < 128; ++i)
        peer = (peer ^ address[i]) * 0x100000001B3ull;
    // The address of the format, folded to 32 bits, identifies the line. Formats therefore have to
    // be strings with a fixed address, such as literals.
    const uintptr_t site = reinterpret_cast<uintptr_t>(format);
    uint64_t heldBack = 0;
    // A refused line returns before any formatting; an allowed one receives in heldBack the number
    // to report.
    if (!m_RemoteLines.Allow(peer, uint32_t(site ^ (uint64_t(site) >> 32)), NowMsDouble() / 1000.0, heldBack))
        return;
    char text[512];
    std::vsnprintf(text, sizeof(text), format, args);
    size_t length = std::strlen(text);
    const bool newline = length > 0 && text[length - 1] == '\n';
    if (heldBack > 0)
    {
        // The line break is taken off and put back behind the count, so "text\n" with 3 held back
        // becomes "text (3 more from this address since the last line)\n".
        if (newline)
            text[--length] = 0;
        std::snprintf(text + length, sizeof(text) - length, " (%llu more from this address since the last line)%s",
                      static_cast<unsigned long long>(heldBack), newline ? "\n" : "");
    }
    if (mode < 0)
        TransportConsole("%s", text);
    else
        TransportLog(mode, "%s", text);
}

// Does nothing without a socket or while addressLength is 0, which is how ResetConnection marks a
// record that has no peer address.
void HostSocketCore::SendBytes(const ConnectionRecord& c, const uint8_t* data, size_t length)
{
    if (m_Socket != nullptr && c.addressLength != 0)
        m_Socket->SendTo(data, length, c.address, c.addressLength);
}

// Gives back an outgoing event and its buffer reference. Null is accepted, so callers can pass the
// result of an atomic exchange or an empty pending pointer unchecked.
void HostSocketCore::ReleaseSent(TransportEvent* event)
{
    if (event == nullptr)
        return;
    if (event->buffer != nullptr)
        m_Host.library.SentMessagesBus().Release(event->buffer, false);
    event->buffer = nullptr;
    m_Host.sentEvents.Recycle(event);
}

void HostSocketCore::ReleaseReceived(TransportEvent* event)
{
    if (event == nullptr)
        return;
    if (event->buffer != nullptr)
        m_ReceivedBus.Release(event->buffer, true);
    m_Host.receivedEvents.Free(event);
}

// Returns a record to its state before a connection, without freeing anything: message pointers
// are simply overwritten, so the caller must have released them first, as TeardownConnection does.
// The slot's error is left alone so that the user can still read why the connection ended.
void HostSocketCore::ResetConnection(ConnectionRecord& c)
{
    const ConnectionConfig& config = c.Config();
    const uint32_t now = NowMs();
    c.connectAttemptsLeft = config.m_MaxConnectionAttempt;
    c.relayAttemptsLeft = config.m_MaxConnectionAttempt;
    c.relayState = kRelayIdle;
    c.relayNetworkId = ~uint64_t(0);
    c.relaySourceId = ~uint64_t(0);
    c.relayNodeId = 0;
    c.ownRelaySlot = c.peerRelaySlot = 0;
    c.rtt = 0;
    // Starts at the largest value so that the first round-trip sample becomes the minimum and sets
    // the clock offset.
    c.minRtt = 0xFFFFFFFFu;
    c.peerPingTime = c.peerPingReceiptTime = 0;
    c.clockOffset = 0;
    c.clockOffsetMeasured = false;
    c.ownOverflowRate = c.ownNetworkRate = c.peerOverflowRate = c.peerNetworkRate = 0;
    c.bytesReceived = c.bytesDropped = 0;
    c.sentSincePing = 0;
    c.sentLastPeriod = 0;
    c.packetsExpected = c.packetsLost = c.packetsLostTotal = 0;
    c.receivedSincePing = 0;
    c.receivedLastPeriod = 0;
    c.sendInterval = config.m_MinUpdateTimeout;
    c.nextSendTime = now;
    c.timer.due = now;
    c.reducedPingsLeft = 32;
    // Set from the acknowledgement kind again, which also undoes the relay prefix that
    // EstablishConnection adds.
    c.headerSize = uint16_t(PacketHeaderSize(config.m_AckKind));
    c.windowSize = config.m_AckKind == kAckLong ? 64 : 32;
    c.headerOffset = 0;
    c.overhead = 0;
    c.windowHead = uint8_t(c.windowSize - 1);
    c.windowCount = 0;
    for (int i = 0; i < 64; ++i)
    {
        c.windowMessages[i] = nullptr;
        c.windowAcked[i] = false;
    }
    c.lastReceiveTime = now - 1500;
    std::memset(c.address, 0, sizeof(c.address));
    c.addressLength = 0;
    c.remoteId = 0;
    c.remoteSession[0] = c.remoteSession[1] = 0;
    c.packetWindow = PacketIdWindow();
    c.packetIdCounter = uint16_t(Random32());
    c.receiveHistory = ReliableReceiveHistory();
    c.lastReliableSent = 0;
    // The number is odd, so the session id is never 0. HandleSystemMessage relies on this when it
    // reads two zero bytes as a peer session not yet known. For example, 0x1235 is stored as 0x12,
    // 0x35.
    const uint16_t session = uint16_t(RandomOdd32());
    c.ownSession[0] = uint8_t(session >> 8);
    c.ownSession[1] = uint8_t(session);
    c.ackTime = now;
    c.ackPacketsDue = 0;
    c.bucket = BandwidthBucket();
    for (ChannelState& channel : c.channels)
    {
        channel.outgoingSequence = 0;
        channel.lastDelivered = 0;
        if (channel.reorder)
            channel.reorder->Clear();
    }
}

// Drops what is still waiting in the slot's channels and send queue, so that a new connection does
// not send messages meant for an earlier one.
void HostSocketCore::ReleaseQueued(ConnectionRecord& c)
{
    // The exchange takes the pointer and clears it in one atomic step, so no other thread can pick
    // up the same event.
    for (ChannelState& channel : c.channels)
        ReleaseSent(channel.record->outgoing.exchange(nullptr));
    while (TransportEvent* event = c.slot.sendQueue.Pop())
        ReleaseSent(event);
}

// Tells the user that a connection opened or closed. The event does not say which of the two, so
// callers set the record's state before posting it. Without a free event nothing is posted.
void HostSocketCore::PostConnectionEvent(ConnectionRecord& c)
{
    // Connection events are never dropped for a full bus.
    TransportEvent* event = m_Host.receivedEvents.Allocate();
    if (event == nullptr)
        return;
    event->buffer = nullptr;
    event->data = nullptr;
    event->length = 0;
    event->sessionId = m_Host.sessionId;
    event->hostId = m_Host.hostId;
    event->connectionId = c.localId;
    event->channelId = kConnectionEventChannel;
    event->combined = 0;
    event->fragmentGroupId = event->fragmentCount = event->fragmentIndex = 0;
    m_Host.receivedEvents.Post(event);
}

void HostSocketCore::StartConnectAttempt(ConnectionRecord& c)
{
    OnConnectTimer(c);
}

// Runs one attempt and puts the timer back on the wheel for the next. A relayed connection first
// asks the relay until it answers, then sends its connect request through it; the two phases count
// their attempts separately.
void HostSocketCore::OnConnectTimer(ConnectionRecord& c)
{
    if (c.State() != kConnectionConnecting)
        return;
    const ConnectionConfig& config = c.Config();
    const uint32_t now = NowMs();
    if (c.relayState == kRelayConnecting)
    {
        // The old value is tested, so the call that finds 1 left closes instead of sending: with 5
        // attempts, calls one to four send and the fifth gives up.
        const uint8_t before = c.relayAttemptsLeft--;
        if (before == 1)
        {
            TransportConsole("Log: cannot connect to relay server after %d attempt to address {%s}\n",
                             int(config.m_MaxConnectionAttempt), AddressToText(c.address, c.addressLength).c_str());
            Close(c, kTransportTimedOut);
            return;
        }
        uint8_t bytes[kRelayConnectRequestSize];
        RelayConnectRequest request{c.relayNetworkId, c.relaySourceId, c.relayNodeId, c.localId};
        const size_t length = EncodeRelayConnectRequest(request, bytes, sizeof(bytes));
        SendBytes(c, bytes, length);
        m_Wheel.AddConnection(c.timer, m_Host.topology.configs[0].config.m_RelayConnectInterval, now);
        return;
    }
    const int32_t before = c.connectAttemptsLeft--;
    if (before == 1)
    {
        TransportConsole("Log: cannot connect after %d attempt address {%s}\n", int(config.m_MaxConnectionAttempt),
                         AddressToText(c.address, c.addressLength).c_str());
        Close(c, kTransportTimedOut);
        return;
    }
    const bool relayed = c.relayState == kRelayReady;
    ConnectRequest request{};
    request.header.type = relayed ? kSysConnectViaRelay : kSysConnect;
    // Each attempt gets a new packet id but keeps the session id, by which AcceptConnectRequest
    // recognises a repeated request.
    request.header.packetId = ++c.packetIdCounter;
    request.header.sessionId[0] = c.ownSession[0];
    request.header.sessionId[1] = c.ownSession[1];
    request.header.senderConnectionId = c.localId;
    request.header.receiverConnectionId = c.remoteId;
    request.version = kLibraryVersion;
    request.checksum = c.config->checksum;
    request.ownRelaySlot = c.ownRelaySlot;
    request.peerRelaySlot = c.peerRelaySlot;
    request.networkId = c.relayNetworkId;
    uint8_t bytes[kRelayPrefixSize + kConnectViaRelaySize];
    // The prefix goes in front only once the relay is ready; the message is then encoded behind
    // it, and the buffer is sized for both.
    size_t at = relayed ? WriteRelayPrefix(c, bytes) : 0;
    at += EncodeConnectRequest(request, bytes + at, sizeof(bytes) - at);
    SendBytes(c, bytes, at);
    m_Wheel.AddConnection(c.timer, config.m_ConnectTimeout, now);
}

// Sends a ping that also closes the measuring period: counters since the last ping are moved aside
// and the drop rates brought up to date. It carries what the peer needs for its round-trip sample,
// its send rate and the check of the session.
void HostSocketCore::SendPing(ConnectionRecord& c)
{
    const uint32_t now = NowMs();
    c.receivedLastPeriod = c.receivedSincePing;
    c.receivedSincePing = 0;
    c.sentLastPeriod = c.sentSincePing;
    c.sentSincePing = 0;
    UpdateDropRates(c);
    PingMessage ping{};
    ping.header.type = kSysPing;
    ping.header.packetId = ++c.packetIdCounter;
    ping.header.sessionId[0] = c.ownSession[0];
    ping.header.sessionId[1] = c.ownSession[1];
    ping.header.senderConnectionId = c.localId;
    ping.header.receiverConnectionId = c.remoteId;
    ping.sendTime = now;
    // Stays 0 until a ping has been handled since the last reset; the receiver then takes no
    // sample, so the hold time beside it does not matter.
    ping.echo = c.peerPingTime;
    // How long the peer's ping waited here. The peer subtracts it, so a slow ping interval does
    // not look like a slow network.
    ping.holdTime = now - c.peerPingReceiptTime;
    ping.overflowDropRate = c.ownOverflowRate;
    ping.networkDropRate = c.ownNetworkRate;
    // The peer's session bytes are returned in swapped order; HandlePing on the other side
    // compares them crosswise with its own and drops the ping if they differ.
    ping.reversedSessionId[0] = c.remoteSession[1];
    ping.reversedSessionId[1] = c.remoteSession[0];
    uint8_t bytes[kRelayPrefixSize + kPingSize];
    size_t at = c.relayState == kRelayReady ? WriteRelayPrefix(c, bytes) : 0;
    at += EncodePing(ping, bytes + at, sizeof(bytes) - at);
    SendBytes(c, bytes, at);
}

// Sends one disconnect message without waiting for an answer. It must run before
// TeardownConnection, whose reset wipes the address, ids and session used here.
void HostSocketCore::SendDisconnect(ConnectionRecord& c, uint8_t reason)
{
    const uint32_t state = c.State();
    if (state != kConnectionDisconnectRequested)
    {
        TransportConsole("Log: call disconnect for connection which not in proper state; connection {%d}, state {%d}\n",
                         int(c.localId), int(state));
        return;
    }
    DisconnectMessage message{};
    message.header.type = kSysDisconnect;
    message.header.packetId = 0;
    message.header.sessionId[0] = c.ownSession[0];
    message.header.sessionId[1] = c.ownSession[1];
    message.header.senderConnectionId = c.localId;
    message.header.receiverConnectionId = c.remoteId;
    message.version = kLibraryVersion;
    message.reason = reason;
    uint8_t bytes[kRelayPrefixSize + kDisconnectSize];
    size_t at = c.relayState == kRelayReady ? WriteRelayPrefix(c, bytes) : 0;
    at += EncodeDisconnect(message, bytes + at, sizeof(bytes) - at);
    SendBytes(c, bytes, at);
}

// Last step of the handshake on both sides. It is to run once per reset, because the relay prefix
// is added to the header size each time.
void HostSocketCore::EstablishConnection(ConnectionRecord& c, uint16_t packetId)
{
    if (c.relayState == kRelayReady)
    {
        c.headerSize = uint16_t(c.headerSize + kRelayPrefixSize);
        c.headerOffset = kRelayPrefixSize;
    }
    // Packet ids are tracked from the handshake ping onwards, and this is done before the user can
    // see the connection as established.
    c.packetWindow.Start(packetId);
    c.SetState(kConnectionEstablished);
    PostConnectionEvent(c);
}

// Stores the reason before the teardown, whose last act is the event that makes the user look at
// the slot. The record has been reset when this returns, so callers should leave straight after.
void HostSocketCore::Close(ConnectionRecord& c, uint8_t error)
{
    c.slot.error = error;
    TeardownConnection(c);
}

// Releases everything the connection holds, resets the record and reports the disconnect.
void HostSocketCore::TeardownConnection(ConnectionRecord& c)
{
    const uint32_t state = c.State();
    // Free and disconnected slots have nothing left to release, and a claimed one is still in the
    // user's hands. This also keeps a second call from posting a second disconnect event.
    if (state == kConnectionFree || state == kConnectionDisconnected || state == kConnectionClaimed)
        return;
    if (c.building != nullptr)
        m_Host.library.SentPacketBus().Release(c.building, true);
    c.building = nullptr;
    ReleaseSent(c.pending);
    c.pending = nullptr;
    // The record must be off the wheel before it is reset, or its timer would still fire for a
    // closed connection.
    c.timer.links.Unlink();
    const uint32_t w = c.windowSize;
    for (uint32_t k = 0; k < c.windowCount; ++k)
    {
        // Walks back from the newest entry and wraps round: with a window of 32, head 1 and three
        // messages, the entries visited are 1, 0 and 31.
        const uint32_t at = (c.windowHead + w - k) % w;
        TransportEvent* message = c.windowMessages[at];
        if (message == nullptr)
            continue;
        // Unacknowledged messages are still linked for resending. The links lie inside the event,
        // so they are undone before the event is given back.
        if (!c.windowAcked[at])
            ItemOf(message).links.Unlink();
        ReleaseSent(message);
        c.windowMessages[at] = nullptr;
        c.windowAcked[at] = false;
    }
    c.windowCount = 0;
    for (ChannelState& channel : c.channels)
    {
        ReleaseSent(channel.record->outgoing.exchange(nullptr));
        if (channel.reorder)
        {
            // The reorder buffer may have gaps; ReleaseReceived ignores the null entries.
            for (TransportEvent*& event : channel.reorder->items)
            {
                ReleaseReceived(event);
                event = nullptr;
            }
            channel.reorder->Clear();
        }
        channel.outgoingSequence = 0;
        channel.lastDelivered = 0;
    }
    while (TransportEvent* event = c.slot.sendQueue.Pop())
        ReleaseSent(event);
    // The reset comes before the state change and the event, so whoever reacts to the disconnect
    // finds a record already emptied.
    ResetConnection(c);
    c.SetState(kConnectionDisconnected);
    PostConnectionEvent(c);
}

// Needs no check of its own, since TeardownConnection passes over slots that are free,
// disconnected or claimed.
void HostSocketCore::TeardownAll()
{
    for (auto& record : m_Host.records)
        TeardownConnection(*record);
}

// Works out the percentages of received traffic that were lost, for the next ping to report. A
// period without received bytes sets the overflow rate to 0 and leaves the network rate as it was.
void HostSocketCore::UpdateDropRates(ConnectionRecord& c)
{
    if (c.bytesReceived > 0)
    {
        // 50 dropped of 200 received bytes give 25. The 64-bit product keeps large byte counts
        // from overflowing.
        c.ownOverflowRate = uint8_t(uint64_t(c.bytesDropped) * 100u / c.bytesReceived);
        c.bytesDropped = c.bytesReceived = 0;
        // Fewer than 101 expected packets are too few for a rate, so both counts run on into the
        // next period and the old rate stands. With 3 lost of 150 the rate is 2.
        if (c.packetsExpected >= 101)
        {
            c.ownNetworkRate = uint8_t(uint64_t(c.packetsLost) * 100u / c.packetsExpected);
            c.packetsLost = c.packetsExpected = 0;
        }
    }
    else
        c.ownOverflowRate = 0;
}

// Closes a connection whose peer has gone silent or become too slow, otherwise sends a ping and
// schedules the next one.
void HostSocketCore::OnPingTimer(ConnectionRecord& c)
{
    const uint32_t state = c.State();
    if ((state & kConnectionOpenMask) == 0)
        return;
    const ConnectionConfig& config = c.Config();
    const uint32_t now = NowMs();
    // IsAfter32 compares times that may wrap round. A smoothed round trip above the time-out
    // closes the connection even if packets still arrive.
    if (IsAfter32(now, c.lastReceiveTime + config.m_DisconnectTimeout) || c.rtt > config.m_DisconnectTimeout)
    {
        TransportConsole("Log: connection {%d} has been disconnected by timeout; address {%s}\n", int(c.localId),
                         AddressToText(c.address, c.addressLength).c_str());
        Close(c, kTransportTimedOut);
        // Leaving here matters: going on would put the timer of a closed record back on the wheel.
        return;
    }
    SendPing(c);
    // Pings are more frequent while the handshake is unfinished and for the first 32 after a
    // reset, so that the round-trip estimate settles early.
    uint32_t timeout = config.m_PingTimeout;
    if (state == kConnectionAccepted)
        timeout = config.m_ReducedPingTimeout;
    else if (c.reducedPingsLeft > 0)
    {
        --c.reducedPingsLeft;
        timeout = config.m_ReducedPingTimeout;
    }
    m_Wheel.AddPing(c.timer, timeout, now);
}

// Completes the handshake and measures the link. The connecting side is established by the
// accepting side's first ping and answers with its own, which in turn establishes the accepting
// side. Later pings update the round trip, the clock offset and the send interval.
void HostSocketCore::HandlePing(ConnectionRecord& c, PacketBuffer* buffer, uint32_t receiptTime)
{
    PingMessage ping{};
    if (!DecodePing(buffer->data, buffer->length, ping))
        return;
    // The peer must return this side's session id with its bytes swapped; a ping that does not is
    // ignored.
    if (ping.reversedSessionId[0] != c.ownSession[1] || ping.reversedSessionId[1] != c.ownSession[0])
        return;
    const ConnectionConfig& config = c.Config();
    const uint32_t state = c.State();
    if (state == kConnectionConnecting || state == kConnectionAccepted)
    {
        // Takes the timer out of the list it is in, the connect list for a connecting record,
        // before AddPing links it again below.
        c.timer.links.Unlink();
        // The connecting side learns the peer's id and session here; the accepting side already
        // has them from the connect request.
        if (c.remoteId == 0)
        {
            c.remoteId = ping.header.senderConnectionId;
            c.remoteSession[0] = ping.header.sessionId[0];
            c.remoteSession[1] = ping.header.sessionId[1];
        }
        // Sent after the peer's session is stored, since the reply has to return it to be
        // accepted.
        SendPing(c);
        m_Wheel.AddPing(c.timer, config.m_ReducedPingTimeout, NowMs());
        EstablishConnection(c, ping.header.packetId);
    }
    c.peerPingTime = ping.sendTime;
    c.peerPingReceiptTime = receiptTime;
    if (ping.echo != 0)
    {
        // Time since the echoed ping was sent, less the time the peer held it, and not below 0: an
        // echo from 200, received at 300 after a hold of 20, gives 80.
        uint32_t sample = receiptTime - ping.echo;
        sample = ping.holdTime < sample ? sample - ping.holdTime : 0;
        // A moving average: with an estimate of 100, a sample of 180 gives 87.5 + 22.5 = 110. It
        // starts at 0 after a reset, so it climbs towards the true value over several pings.
        c.rtt = uint32_t((1.0 - kRttSampleWeight) * double(c.rtt.load()) + kRttSampleWeight * double(sample));
        // The shortest round trip has the least queueing, so it gives the best clock offset.
        // Received at 1000 with a sample of 80 and a send time of 700, the offset is 260, to be
        // added to the peer's clock. An equal sample measures it afresh.
        if (sample <= c.minRtt)
        {
            c.minRtt = sample;
            c.clockOffset = receiptTime - sample / 2 - ping.sendTime;
            c.clockOffsetMeasured = true;
        }
    }
    c.peerOverflowRate = ping.overflowDropRate;
    c.peerNetworkRate = ping.networkDropRate;
    uint32_t interval;
    if (c.peerOverflowRate > config.m_OverflowDropThreshold || c.peerNetworkRate > config.m_NetworkDropThreshold)
    {
        // Truncation can swallow the growth: 8 becomes 9, but 7 stays 7 and is doubled to 14
        // instead, so that small intervals still move.
        interval = uint32_t(double(c.sendInterval) * kSendIntervalGrowth);
        if (interval == c.sendInterval)
            interval = c.sendInterval * 2;
    }
    else
    {
        interval = uint32_t(double(c.sendInterval) * kSendIntervalShrink);
        if (interval < config.m_MinUpdateTimeout)
            interval = config.m_MinUpdateTimeout;
    }
    c.sendInterval = interval;
    // An interval that has grown past the disconnect time-out is treated as a lost connection.
    // This stays last because Close resets the record.
    if (interval > config.m_DisconnectTimeout)
        Close(c, kTransportTimedOut);
}

// Answers a connect request: a new peer gets a slot and a ping, a peer with another version or
// configuration gets a disconnect message, and one for whom no slot is free gets no reply.
void HostSocketCore::AcceptConnectRequest(PacketBuffer* buffer)
{
    ConnectRequest request{};
    // Requests of other than their exact sizes are dropped here.
    if (!DecodeConnectRequest(buffer->data, buffer->length, request))
        return;
    // A repeated request of a peer already accepted gets the ping again
    // instead of a second slot.
    for (auto& record : m_Host.records)
    {
        ConnectionRecord& c = *record;
        const uint32_t state = c.State();
        if ((state == kConnectionAccepted || state == kConnectionEstablished || state == kConnectionConnected) &&
            c.remoteId == request.header.senderConnectionId && c.remoteSession[0] == request.header.sessionId[0] &&
            c.remoteSession[1] == request.header.sessionId[1] && FromPeer(c, buffer))
        {
            if (state == kConnectionAccepted)
                SendPing(c);
            return;
        }
    }
    // The slot is claimed before the request is checked, because the configuration checksum to
    // compare with belongs to the slot.
    const uint16_t id = m_Host.library.ClaimConnectionId(m_Host, 0);
    if (id == 0)
    {
        TransportConsole("Warning: no free slot for incoming connection\n");
        return;
    }
    ConnectionRecord& c = *RecordAt(id);
    const bool relayed = request.header.type == kSysConnectViaRelay;
    uint8_t reason = kDisconnectNormal;
    if (request.version != kLibraryVersion)
        reason = kDisconnectVersionMismatch;
    // Tested second, so a request that fails both checks is told of the configuration mismatch.
    if (request.checksum != c.config->checksum)
        reason = kDisconnectConfigMismatch;
    if (reason != kDisconnectNormal)
    {
        // The claimed slot is given back directly, without a teardown, so the user sees no event
        // for a refused peer.
        c.SetState(kConnectionFree);
        DisconnectMessage message{};
        message.header.type = kSysDisconnect;
        message.header.receiverConnectionId = request.header.senderConnectionId;
        message.version = kLibraryVersion;
        message.reason = reason;
        uint8_t bytes[kRelayPrefixSize + kDisconnectSize];
        size_t at = 0;
        if (relayed)
        {
            // The sender's peer slot is this side's own slot, so the two change places in the
            // reply, as they do for an accepted connection below.
            PutBig16(bytes, request.peerRelaySlot);
            PutBig16(bytes + 2, request.ownRelaySlot);
            at = kRelayPrefixSize;
        }
        at += EncodeDisconnect(message, bytes + at, sizeof(bytes) - at);
        if (m_Socket != nullptr)
            m_Socket->SendTo(bytes, at, buffer->address, buffer->addressLength);
        return;
    }
    // Messages left in the slot from earlier use go before the new peer's address is filled in.
    ReleaseQueued(c);
    c.lastReceiveTime = NowMs();
    std::memcpy(c.address, buffer->address, sizeof(c.address));
    c.addressLength = buffer->addressLength;
    if (relayed)
    {
        c.ownRelaySlot = request.peerRelaySlot;
        c.peerRelaySlot = request.ownRelaySlot;
        c.relayNetworkId = request.networkId;
        // Set before the ping below, which would otherwise leave without the relay prefix.
        c.relayState = kRelayReady;
    }
    c.remoteId = request.header.senderConnectionId;
    c.remoteSession[0] = request.header.sessionId[0];
    c.remoteSession[1] = request.header.sessionId[1];
    // This ping is the answer to the request: it gives the peer this side's id and session and
    // returns the peer's own session as proof.
    SendPing(c);
    if (!c.timer.links.IsLinked())
        m_Wheel.AddPing(c.timer, c.Config().m_MinUpdateTimeout, NowMs());
    // The state changes after the peer's fields are filled. The connection becomes established
    // once the peer's ping comes back.
    c.SetState(kConnectionAccepted);
}

// Stores the peer's reason as the slot's error and tears the connection down. The error goes in
// first because the teardown posts the event; a normal disconnect leaves the error as it is.
void HostSocketCore::HandleDisconnect(ConnectionRecord& c, PacketBuffer* buffer)
{
    DisconnectMessage message{};
    // Disconnects of other than their exact size are dropped.
    if (!DecodeDisconnect(buffer->data, buffer->length, message))
        return;
    switch (message.reason)
    {
    case kDisconnectNormal:
        break;
    case kDisconnectNoResources:
        TransportConsole("Log: Connected peer has not got free resources\n");
        c.slot.error = kTransportNoResources;
        break;
    case kDisconnectVersionMismatch:
        TransportConsole("Log: Library version mismatch\n");
        c.slot.error = kTransportVersionMismatch;
        break;
    case kDisconnectConfigMismatch:
        TransportConsole("Log: Channel configuration mismatch\n");
        c.slot.error = kTransportConfigMismatch;
        break;
    default:
        TransportConsole("Error: Hack attack in disconnect packet\n");
        c.slot.error = kTransportBadMessage;
        break;
    }
    TeardownConnection(c);
}

// Keeps a datagram for ProcessQueues by taking a reference to its buffer. A full queue returns
// false and takes none, so the datagram is lost when ReceiveStep releases it.
bool HostSocketCore::Enqueue(FixedQueue& queue, ConnectionRecord* connection, PacketBuffer* buffer,
                             uint32_t receiptTime)
{
    if (queue.count >= queue.capacity)
        return false;
    // The caller still holds a reference, so the count cannot reach 0 meanwhile and relaxed order
    // is enough.
    buffer->refCount.fetch_add(1, std::memory_order_relaxed);
    queue.entries[queue.count++] = QueueEntry{connection, buffer, receiptTime};
    return true;
}

// Handles what the receive loop collected and drops the references Enqueue took. Disconnects go
// before pings, so a connection closed in this batch does not answer a ping from the same batch.
void HostSocketCore::ProcessQueues()
{
    for (uint32_t i = 0; i < m_ConnectQueue.count; ++i)
    {
        AcceptConnectRequest(m_ConnectQueue.entries[i].buffer);
        m_ReceivedBus.Release(m_ConnectQueue.entries[i].buffer, true);
    }
    m_ConnectQueue.count = 0;
    for (uint32_t i = 0; i < m_DisconnectQueue.count; ++i)
    {
        QueueEntry& entry = m_DisconnectQueue.entries[i];
        HandleDisconnect(*entry.connection, entry.buffer);
        m_ReceivedBus.Release(entry.buffer, true);
    }
    m_DisconnectQueue.count = 0;
    for (uint32_t i = 0; i < m_PingQueue.count; ++i)
    {
        QueueEntry& entry = m_PingQueue.entries[i];
        // A connection torn down since the ping was queued has nothing to do.
        if ((entry.connection->State() & kConnectionClosingMask) == 0)
            HandlePing(*entry.connection, entry.buffer, entry.receiptTime);
        m_ReceivedBus.Release(entry.buffer, true);
    }
    m_PingQueue.count = 0;
}

// Sorts a datagram by its first two bytes: 0 marks a system message, another value names the
// connection that a user packet is for. The buffer stays the caller's; whoever keeps it adds a
// reference.
void HostSocketCore::HandlePacket(PacketBuffer* buffer)
{
    // Covers the reads of the connection id here and of the type byte in HandleSystemMessage.
    if (buffer->length < 6)
    {
        RemoteConsole(buffer->address, buffer->addressLength,
                      "Warning: Received packet has size less than Packet header, possible hack attack\n");
        m_Dropped.fetch_add(1, std::memory_order_relaxed);
        return;
    }
    const uint16_t connectionId = GetBig16(buffer->data);
    if (connectionId == 0)
    {
        HandleSystemMessage(buffer);
        return;
    }
    ConnectionRecord* c = RecordAt(connectionId);
    if (c == nullptr)
    {
        RemoteConsole(buffer->address, buffer->addressLength, "Warning: wrong connectionId in received user packet\n");
        m_Dropped.fetch_add(1, std::memory_order_relaxed);
        return;
    }
    ReceiveUserPacket(*c, buffer);
}

// Checks a system message against the connection it names, then queues it by type. Broadcasts and
// relay messages have their own layouts and are passed on before the common header is read.
void HostSocketCore::HandleSystemMessage(PacketBuffer* buffer)
{
    const uint8_t* data = buffer->data;
    const uint32_t length = buffer->length;
    const uint8_t type = data[2];
    if (type == kSysBroadcast)
    {
        ReceiveBroadcast(buffer);
        return;
    }
    // A relay reply may be shorter than the common header, so its exact size is let through here;
    // the same length under another type is dropped further down.
    if (length < kSystemHeaderSize && length != kRelayConnectReplySize)
    {
        RemoteConsole(buffer->address, buffer->addressLength,
                      "Warning: received system packet has size less than system message header, possible hack "
                      "attack\n");
        m_Dropped.fetch_add(1, std::memory_order_relaxed);
        return;
    }
    if (type == kSysRelayConnect)
    {
        ReceiveRelayReply(buffer);
        return;
    }
    if (type == kSysRelayDisconnect)
    {
        ReceiveRelayDisconnect(buffer);
        return;
    }
    if (length < kSystemHeaderSize)
        return;
    const uint16_t packetId = GetBig16(data + 3);
    const uint16_t receiver = GetBig16(data + 9);
    if (receiver >= m_Host.records.size())
    {
        RemoteConsole(buffer->address, buffer->addressLength,
                      "Warning: received system packet has wrong connection id\n");
        return;
    }
    // Receiver 0 means that the sender does not know an id here yet. A connect request can proceed
    // without a record, while disconnects and pings are ignored.
    ConnectionRecord* c = receiver != 0 ? RecordAt(receiver) : nullptr;
    if (c != nullptr)
    {
        // A slot being claimed belongs to the user's thread until it connects.
        const uint32_t state = c->State();
        if ((state & kConnectionClosingMask) != 0 || state == kConnectionClaimed)
            return;
        // A stored session of 0, 0 means the peer's id is still unknown, as it is while
        // connecting, so any session passes until the first ping fills it in.
        if ((c->remoteSession[0] != 0 || c->remoteSession[1] != 0) &&
            (c->remoteSession[0] != data[5] || c->remoteSession[1] != data[6]))
        {
            RemoteConsole(buffer->address, buffer->addressLength,
                          "Warning: received system packet belongs to wrong session\n");
            return;
        }
        // The session id is the only other tie: a stranger who learns it must
        // still send from the peer's address.
        if (c->addressLength != 0 && !FromPeer(*c, buffer))
        {
            RemoteConsole(buffer->address, buffer->addressLength,
                          "Warning: received system packet from another address than the peer's\n");
            return;
        }
    }
    switch (type)
    {
    case kSysConnect:
    case kSysConnectViaRelay:
        Enqueue(m_ConnectQueue, nullptr, buffer, 0);
        break;
    case kSysDisconnect:
        if (c != nullptr)
            Enqueue(m_DisconnectQueue, c, buffer, 0);
        break;
    case kSysPing:
    {
        if (c == nullptr)
            break;
        if (!CheckPacketId(*c, packetId, true))
            break;
        // Taken on arrival and carried through the queue, so that the wait for ProcessQueues does
        // not count as round-trip time.
        const uint32_t now = NowMs();
        c->lastReceiveTime = now;
        if (length != kPingSize)
        {
            RemoteConsole(buffer->address, buffer->addressLength, "Warning: malformed ping received\n");
            break;
        }
        Enqueue(m_PingQueue, c, buffer, now);
        break;
    }
    default:
        RemoteConsole(buffer->address, buffer->addressLength, "Warning: received unknown type of system request\n");
        break;
    }
}

// Turns a broadcast with matching credentials into a received event on connection id 0. Unlike
// connection events, it is dropped when no event can be had.
void HostSocketCore::ReceiveBroadcast(PacketBuffer* buffer)
{
    if (buffer->length < kBroadcastHeaderSize)
        return;
    for (size_t i = 0; i < kBroadcastCredentialSize; ++i)
        if (buffer->data[5 + i] != m_Host.broadcastCredentials[i].load(std::memory_order_relaxed))
        {
            RemoteLog(kLogModeWarning, buffer->address, buffer->addressLength,
                      "incoming broadcast packet has wrong credentials");
            return;
        }
    TransportEvent* event = m_Host.receivedEvents.AllocateChecked();
    if (event == nullptr)
        return;
    // The sender answers on the port its packet names; the port field sits
    // at the same place in both families' addresses.
    std::memcpy(buffer->address + offsetof(sockaddr_in, sin_port), buffer->data + 3, 2);
    // The event points into the datagram, so it holds its own reference, which must outlast the
    // one ReceiveStep releases; ReleaseReceived gives it back.
    buffer->refCount.fetch_add(1, std::memory_order_relaxed);
    event->buffer = buffer;
    event->data = buffer->data + kBroadcastHeaderSize;
    event->length = uint16_t(buffer->length - kBroadcastHeaderSize);
    event->sessionId = m_Host.sessionId;
    event->hostId = m_Host.hostId;
    event->connectionId = 0;
    event->channelId = kConnectionEventChannel;
    event->combined = 0;
    event->fragmentGroupId = event->fragmentCount = event->fragmentIndex = 0;
    m_Host.receivedEvents.Post(event);
}

// Handles both kinds of relay answer: one with a connection id belongs to an outgoing connection,
// one with id 0 to the host's own registration.
void HostSocketCore::ReceiveRelayReply(PacketBuffer* buffer)
{
    RelayConnectReply reply{};
    if (buffer->length != kRelayConnectReplySize || !DecodeRelayConnectReply(buffer->data, buffer->length, reply))
    {
        TransportConsole("Log: malformed connection packet from relay come in\n");
        return;
    }
    if (reply.connectionId != 0)
    {
        ConnectionRecord* c = RecordAt(reply.connectionId);
        if (c == nullptr)
        {
            TransportConsole("Log: malformed connection packet from relay come in, connection id is not in the "
                             "allowed range\n");
            return;
        }
        // Only the relay that the connection talks to answers for it.
        if (!FromPeer(*c, buffer))
            return;
        OnRelayConnectReply(*c, buffer->data);
        return;
    }
    RelayRecord& relay = m_Host.relay;
    // An answer counts only while the registration is waiting for it, so a late or repeated one
    // changes nothing.
    if (relay.state.load(std::memory_order_seq_cst) != kRelayConnecting ||
        !SameEndpoint(relay.address, relay.addressLength, buffer->address, buffer->addressLength))
        return;
    if (reply.error != 0)
    {
        TransportConsole("Error: host connection request failed with error code {%d}\n", int(reply.error));
        relay.state.store(kRelayClosed, std::memory_order_seq_cst);
        return;
    }
    // For a host registration both slots must name the same node; otherwise the assignment is
    // treated as failed.
    if (reply.peerRelaySlot != reply.ownRelaySlot)
    {
        TransportConsole("Error: host connection request failed host nodeid assignment\n");
        relay.state.store(kRelayClosed, std::memory_order_seq_cst);
        return;
    }
    // The node id is written before the state, so a thread that reads the connected state also
    // sees the id.
    relay.assignedNodeId = reply.ownRelaySlot;
    std::atomic_thread_fence(std::memory_order_seq_cst);
    relay.state.store(kRelayConnected, std::memory_order_seq_cst);
}

// Marks the host's registration as closed when the relay says so. The packet must have the exact
// size, come from the relay's address and name this host's network; otherwise the state stays as
// it is.
void HostSocketCore::ReceiveRelayDisconnect(PacketBuffer* buffer)
{
    uint64_t networkId = 0;
    if (buffer->length != kRelayDisconnectSize || !DecodeRelayDisconnect(buffer->data, buffer->length, networkId))
    {
        TransportConsole("Log: malformed disconnection packet from relay come in\n");
        return;
    }
    RelayRecord& relay = m_Host.relay;
    const uint32_t state = relay.state.load(std::memory_order_seq_cst);
    if ((state & kRelayConnected) == 0)
    {
        TransportConsole("Log: host has been already disconnected\n");
        return;
    }
    // Only the relay may close the registration.
    if (!SameEndpoint(relay.address, relay.addressLength, buffer->address, buffer->addressLength))
    {
        TransportConsole("Warning: relay disconnection packet from another address than the relay's\n");
        return;
    }
    if (networkId != relay.networkId)
    {
        TransportConsole("Log: disconnection packet for network {%llX} doesn't match host network {%llX}\n",
                         static_cast<unsigned long long>(networkId), static_cast<unsigned long long>(relay.networkId));
        return;
    }
    relay.state.store(kRelayClosed, std::memory_order_seq_cst);
}

// Takes the slots the relay assigned and makes the connection ready to send through it; an error
// ends the connection.
void HostSocketCore::OnRelayConnectReply(ConnectionRecord& c, const uint8_t* reply)
{
    const uint8_t error = reply[3];
    if (error != 0)
    {
        TransportConsole("Error: relay connection request for connection {%d} failed with error code {%d}\n",
                         int(c.localId), int(error));
        TeardownConnection(c);
        return;
    }
    if (c.relayState == kRelayConnecting)
    {
        c.ownRelaySlot = GetBig16(reply + 8);
        // A peer slot that is already set is kept over the one in the reply.
        if (c.peerRelaySlot == 0)
            c.peerRelaySlot = GetBig16(reply + 6);
        c.relayState = kRelayReady;
        // The next attempt sends the connect request through the relay.
        c.timer.links.Unlink();
        return;
    }
    if (c.relayState != kRelayReady)
        TransportConsole("Error: receive relay packet for connection {%d} which in the wrong state {%d}\n",
                         int(c.localId), int(c.relayState));
}

// Drives the host's registration at the relay, one step per call: repeats the request while
// connecting, sends keep-alives while connected, and signs off when asked to.
void HostSocketCore::RelayHostStep(uint32_t now)
{
    RelayRecord& relay = m_Host.relay;
    const uint32_t state = relay.state.load(std::memory_order_seq_cst);
    const RuntimeHostTopology& topology = m_Host.topology;
    const ConnectionConfig& config = topology.configs[0].config;
    uint8_t bytes[kRelayConnectRequestSize];
    if (state == kRelayConnecting)
    {
        // Unsigned subtraction gives the elapsed time even across a clock wrap: from 0xFFFFFFF0 to
        // 0x10 is 32.
        if (uint32_t(now - relay.lastRequest) <= config.m_RelayConnectInterval)
            return;
        if (--relay.attemptsLeft == 0)
        {
            relay.state.store(kRelayClosed, std::memory_order_seq_cst);
            return;
        }
        relay.lastRequest = now;
        RelayConnectRequest request{relay.networkId, relay.sourceId, relay.nodeId, 0};
        const size_t n = EncodeRelayConnectRequest(request, bytes, sizeof(bytes));
        if (m_Socket != nullptr)
            m_Socket->SendTo(bytes, n, relay.address, relay.addressLength);
    }
    else if (state & kRelayConnected)
    {
        if (uint32_t(now - relay.lastRequest) <= config.m_RelayKeepAliveInterval)
            return;
        relay.lastRequest = now;
        HostRelayMessage message{kSysRelayKeepAlive, relay.assignedNodeId};
        const size_t n = EncodeHostRelayMessage(message, bytes, sizeof(bytes));
        if (m_Socket != nullptr)
            m_Socket->SendTo(bytes, n, relay.address, relay.addressLength);
    }
    else if (state == kRelayDisconnectRequested)
    {
        // Without an assigned node id there is nothing to sign off from. The state goes to closed
        // either way, as no answer is awaited.
        if (relay.assignedNodeId != 0 && m_Socket != nullptr)
        {
            HostRelayMessage message{kSysRelayDisconnect, relay.assignedNodeId};
            const size_t n = EncodeHostRelayMessage(message, bytes, sizeof(bytes));
            m_Socket->SendTo(bytes, n, relay.address, relay.addressLength);
        }
        relay.state.store(kRelayClosed, std::memory_order_seq_cst);
    }
}

// The wheel calls plain functions, so the core arrives through the user pointer and the record
// through the id in its timer item.
void HostSocketCore::OnConnectItem(TimerItem& item, void* user)
{
    HostSocketCore& core = *static_cast<HostSocketCore*>(user);
    if (ConnectionRecord* c = core.RecordAt(item.id))
        core.OnConnectTimer(*c);
}

void HostSocketCore::OnPingItem(TimerItem& item, void* user)
{
    HostSocketCore& core = *static_cast<HostSocketCore*>(user);
    if (ConnectionRecord* c = core.RecordAt(item.id))
        core.OnPingTimer(*c);
}

// Resend items are the heads of sent events rather than of connection records, so the event is
// recovered by a cast instead of by id.
void HostSocketCore::OnResendItem(TimerItem& item, void* user)
{
    static_cast<HostSocketCore*>(user)->OnResendTimer(EventOf(item));
}

// Reads datagrams until the socket has none or the caller's budget is spent, then handles the
// queued system messages. The budget is lowered in place, so the caller knows what is left.
void HostSocketCore::ReceiveStep(uint32_t& budget)
{
    if (m_Socket == nullptr)
        return;
    while (budget > 0)
    {
        PacketBuffer* buffer = m_ReceivedBus.IsExhausted() ? nullptr : m_ReceivedBus.Allocate(m_ReceiveSize);
        if (buffer != nullptr)
        {
            uint32_t addressLength = sizeof(buffer->address);
            const int received = m_Socket->ReceiveFrom(buffer->data, m_ReceiveSize, buffer->address, addressLength);
            if (received <= 0)
            {
                // The buffer was allocated before the read, so it is given back when nothing was
                // received.
                m_ReceivedBus.Release(buffer, true);
                break;
            }
            --budget;
            buffer->length = uint16_t(received);
            buffer->addressLength = addressLength;
            HandlePacket(buffer);
            // Releases the loop's own reference; a buffer that was queued or put into an event
            // lives on through the reference taken there.
            m_ReceivedBus.Release(buffer, true);
            continue;
        }
        TransportConsole("Error: insufficient buffers number for received messages\n");
        uint8_t address[128];
        uint32_t addressLength = sizeof(address);
        // With no buffer free the datagram is still read, into memory that is overwritten next
        // time, so that the socket's backlog drains. It counts against the budget and as dropped.
        uint8_t* into = m_Spare != nullptr ? m_Spare->data : m_Scratch;
        if (into == nullptr)
            break;
        const int received = m_Socket->ReceiveFrom(into, m_ReceiveSize, address, addressLength);
        if (received <= 0)
            break;
        --budget;
        m_Dropped.fetch_add(1, std::memory_order_relaxed);
    }
    ProcessQueues();
}

// One round of timed work: due timers first, then the relay registration, then a pass over the
// connections by state.
void HostSocketCore::TimerStep(uint32_t now)
{
    TimerHandlers handlers;
    handlers.onConnect = &HostSocketCore::OnConnectItem;
    handlers.onPing = &HostSocketCore::OnPingItem;
    handlers.onResend = &HostSocketCore::OnResendItem;
    handlers.user = this;
    m_Wheel.RunTimers(now, handlers);
    RelayHostStep(now);
    const uint32_t count = uint32_t(m_Host.records.size());
    for (uint32_t k = 0; k < count; ++k)
    {
        // Stepping the cursor count times visits each record once: with 4 records and the cursor
        // at 1, the order is 2, 3, 0, 1. With no records the loop does not run, so there is no
        // division by 0.
        m_Cursor = uint16_t((m_Cursor + 1u) % count);
        ConnectionRecord& c = *m_Host.records[m_Cursor];
        switch (c.State())
        {
        case kConnectionDisconnectRequested:
            SendDisconnect(c, kDisconnectNormal);
            TeardownConnection(c);
            break;
        case kConnectionConnecting:
            // An unlinked timer means that no attempt is pending, as when OnRelayConnectReply has
            // just taken it off the wheel, so the next attempt starts in this pass.
            if (!c.timer.links.IsLinked())
            {
                ReleaseQueued(c);
                StartConnectAttempt(c);
            }
            break;
        case kConnectionConnected:
            SendTick(c, now);
            // Read again after the sending, so that the next records get a time that includes what
            // this one took.
            now = NowMs();
            break;
        default:
            break;
        }
    }
}
