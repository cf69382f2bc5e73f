// The network thread's data path of each connection: packet ids and
// acknowledgements, delivery of received messages in each channel's order,
// state updates, fragments, combining, the send tick and resending.

#include "Runtime/Transport/NetworkThread.h"

#include "Runtime/Core/Logging/LogAssert.h"
#include "Runtime/Transport/PacketFormat.h"
#include "Runtime/Transport/TransportLibrary.h"
#include "Runtime/Transport/UdpSocket.h"

#include <cstddef>
#include <cstring>

namespace
{
// A message is sent again after this many round trips, acknowledgement
// delays and send intervals.
constexpr double kResendRttWeight = 1.14;
constexpr double kResendAckDelayWeight = 1.5;
constexpr double kResendSendIntervalWeight = 2.0;
} // namespace

// Returns false for a repeated id, and the caller must then drop the whole packet. On success the
// window reports the ids skipped before this one, which go into the loss counters. Pings share the
// window and the per-connection counts, but they leave the running total, the packets-since-ping
// count and the last receive time alone.
bool HostSocketCore::CheckPacketId(ConnectionRecord& c, uint16_t packetId, bool isPing)
{
    uint32_t lost = 0;
    bool late = false;
    if (!c.packetWindow.Check(packetId, lost, &late))
    {
        RemoteConsole(c.address, c.addressLength, "Warning: Packet has been already received, connection {%d}\n",
                      int(c.localId));
        return false;
    }
    // An overtaken packet was counted lost when the one that overtook it
    // came: it is not, and reordering alone must not slow the sender down
    // until the connection times out.
    if (late)
    {
        // The guards at zero keep these unsigned-style counters from going below nothing when a
        // late packet arrives after a counter has been reset or has not yet counted it.
        if (c.packetsLost > 0)
            --c.packetsLost;
        if (!isPing && c.packetsLostTotal.load() > 0)
            --c.packetsLostTotal;
    }
    c.packetsLost += lost;
    c.packetsExpected += lost + 1;
    if (!isPing)
    {
        c.packetsLostTotal += lost;
        ++c.receivedSincePing;
        c.lastReceiveTime = NowMs();
    }
    return true;
}

// Keeps one slot per channel holding the newest update, and takes ownership of the event. The
// queue carries a notice without a buffer instead of the update itself, so the reader has to fetch
// the data from the slot and gets whatever is newest by then.
void HostSocketCore::DeliverStateUpdate(ConnectionRecord& c, ChannelState& channel, TransportEvent* event)
{
    TransportEvent* older = channel.record->incoming.exchange(event);
    // An update was still waiting in the slot, so no second notice is posted: a burst of updates
    // costs one queue entry, and the replaced update is released here.
    if (older != nullptr)
    {
        ReleaseReceived(older);
        return;
    }
    TransportEvent* notice = m_Host.receivedEvents.Allocate();
    if (notice == nullptr)
        return;
    notice->buffer = nullptr;
    notice->data = nullptr;
    notice->length = 0;
    notice->sessionId = m_Host.sessionId;
    notice->hostId = m_Host.hostId;
    notice->connectionId = c.localId;
    notice->channelId = channel.channelId;
    notice->combined = 0;
    notice->fragmentGroupId = notice->fragmentCount = notice->fragmentIndex = 0;
    m_Host.receivedEvents.Post(notice);
}

// Checks run from cheap to binding: state, sender address, session bytes, packet id, then
// acknowledgements and messages. The address and session must be checked before the packet id,
// because CheckPacketId moves the receive window and the counters, and a stray packet must not do
// that.
void HostSocketCore::ReceiveUserPacket(ConnectionRecord& c, PacketBuffer* buffer)
{
    const uint32_t state = c.State();
    if ((state & kConnectionDataMask) == 0)
        return;
    const uint8_t* data = buffer->data;
    // A relayed connection's peer address is the relay's.
    if (!FromPeer(c, buffer))
    {
        RemoteConsole(buffer->address, buffer->addressLength,
                      "Warning: received user packet from another address than the peer's\n");
        return;
    }
    // Bytes 0 to 5 are the fixed header: connection id, packet id and two session bytes.
    // SendPacket writes the same layout.
    if (data[4] != c.remoteSession[0] || data[5] != c.remoteSession[1])
    {
        RemoteConsole(buffer->address, buffer->addressLength,
                      "Warning: received user packet belongs to wrong session\n");
        return;
    }
    const uint16_t packetId = GetBig16(data + 2);
    // The window starts just before this packet, which is then new.
    if (state == kConnectionAccepted)
        EstablishConnection(c, uint16_t(packetId - 1));
    if (!CheckPacketId(c, packetId, false))
        return;
    uint32_t remaining = buffer->length - 6u;
    const ConnectionConfig& config = c.Config();
    if (remaining > m_Host.topology.hostPacketSize)
    {
        TransportConsole("Warning: received not well-formed packet, connection {%d} will be closed\n", int(c.localId));
        Close(c, kTransportBadMessage);
        return;
    }
    const uint8_t* at = data + 6;
    if (config.m_AckKind != kAckNone)
    {
        const bool isLong = config.m_AckKind == kAckLong;
        // Two bytes of newest id plus a mask of 4 or 8 bytes.
        const uint32_t need = isLong ? 10u : 6u;
        if (remaining < need)
        {
            TransportConsole("Warning: received packet too short to hold regular acks, connection {%d} will be "
                             "closed\n",
                             int(c.localId));
            Close(c, kTransportBadMessage);
            return;
        }
        const uint16_t ackId = GetBig16(at);
        uint64_t mask = 0;
        // The two masks differ in byte order. The long one travels lowest byte first, so it is
        // rebuilt from the last byte down, while the regular one is big-endian. SendPacket has to
        // match both.
        if (isLong)
            for (int i = 7; i >= 0; --i)
                mask = (mask << 8) | at[2 + i];
        else
            mask = GetBig32(at + 2);
        ProcessAcks(c, ackId, mask);
        // Handling the acknowledgements may leave the connection disconnected, and its channels
        // must not receive messages after that.
        if (c.State() == kConnectionDisconnected)
            return;
        at += need;
        remaining -= need;
    }
    uint32_t taken = 0;
    uint32_t rejected = 0;
    const uint32_t highest = uint32_t(c.channels.size());
    // Walks the messages packed back to back until the bytes run out. A malformed message closes
    // the connection with break rather than return, so the messages already delivered from this
    // packet are still counted after the loop.
    while (remaining > 0)
    {
        const uint8_t channelId = at[0];
        if (channelId >= highest)
        {
            TransportConsole("Warning: Received packet contains message for non-existing channel. Possible hack "
                             "attack, connection will be closed. Connection {%d}, channel {%d}\n",
                             int(c.localId), int(channelId));
            Close(c, kTransportBadMessage);
            break;
        }
        ChannelState& channel = c.channels[channelId];
        if (remaining < 3)
        {
            TransportConsole("Warning: this packet is not well formed. Possible hack attack, connection will be "
                             "closed. Connection {%d}\n",
                             int(c.localId));
            Close(c, kTransportBadMessage);
            break;
        }
        // The low 15 bits give the message length including its own header, and the flag beside
        // them marks several payloads combined in one message. A channel header of 5 bytes and a
        // payload of 20 give a length of 25.
        const uint16_t field = GetBig16(at + 1);
        const uint32_t length = field & 0x7FFFu;
        const bool combined = (field & kCombinedFlag) != 0;
        TransportEvent* event = m_Host.receivedEvents.AllocateChecked();
        // Without a free event the message is skipped and counted as dropped, but the walk goes
        // on. The receive history is not touched, so a reliable message stays unacknowledged and a
        // resend can still deliver it. The length has to be validated here too, since it decides
        // where the next message starts.
        if (event == nullptr)
        {
            if (length < channel.headerSize || length > remaining)
            {
                TransportConsole("Warning: not well formed packet received; connection. Possible hack attack, "
                                 "connection will be closed. Connection {%d}\n",
                                 int(c.localId));
                Close(c, kTransportBadMessage);
                break;
            }
            c.bytesDropped += length;
            c.bytesReceived += length;
            at += length;
            remaining -= length;
            continue;
        }
        if (length > remaining || length < channel.headerSize)
        {
            TransportConsole("Warning: this packet is not well formed. Possible hack attack, connection will be "
                             "closed. Connection {%d}\n",
                             int(c.localId));
            m_Host.receivedEvents.Free(event);
            Close(c, kTransportBadMessage);
            break;
        }
        c.bytesReceived += length;
        event->sessionId = m_Host.sessionId;
        event->hostId = m_Host.hostId;
        event->connectionId = c.localId;
        event->channelId = channelId;
        event->combined = combined ? 1 : 0;
        event->fragmentGroupId = event->fragmentCount = event->fragmentIndex = 0;
        event->buffer = buffer;
        // The event points into the packet instead of copying from it, so each event holds its own
        // reference. It must be taken before any path below can release the event.
        buffer->refCount.fetch_add(1, std::memory_order_relaxed);
        event->data = const_cast<uint8_t*>(at) + 3;
        event->length = uint16_t(length - 3);
        ++taken;
        const uint8_t flags = channel.flags;
        bool keep = true;
        if (flags & kQosFlagReliable)
        {
            // Each header field is peeled off the front of the payload in the order
            // WriteMessageHeader wrote it. The earlier test against headerSize is what guarantees
            // that these bytes are present.
            const uint16_t id = GetBig16(event->data);
            event->data += 2;
            event->length = uint16_t(event->length - 2);
            const ReliableReceiveHistory::Result result = c.receiveHistory.Check(id, c.windowSize);
            if (result == ReliableReceiveHistory::kTooOld)
                RemoteConsole(c.address, c.addressLength, "Warning: receive reliable message older then window size\n");
            else if (result == ReliableReceiveHistory::kTooYoung)
                RemoteConsole(c.address, c.addressLength,
                              "Warning: receive reliable message younger than window size last was {%d} incoming "
                              "is {%d}\n",
                              int(c.receiveHistory.newest), int(id));
            else
                c.ackPacketsDue = 3;
            if (result == ReliableReceiveHistory::kGap)
                RemoteConsole(c.address, c.addressLength, "Warning: not all old messages was acknowledged\n");
            if (result != ReliableReceiveHistory::kAccepted)
            {
                ReleaseReceived(event);
                ++rejected;
                keep = false;
            }
        }
        if (keep)
        {
            if (flags & kQosFlagStateUpdate)
            {
                const uint8_t sequence = event->data[0];
                ++event->data;
                event->length = uint16_t(event->length - 1);
                // A state update that is not newer than the last one delivered is dropped, since
                // its content is already out of date.
                if (IsNewer8(sequence, channel.lastDelivered))
                {
                    channel.lastDelivered = sequence;
                    DeliverStateUpdate(c, channel, event);
                }
                else
                    ReleaseReceived(event);
            }
            else if ((flags & kQosFlagSequenced) == 0)
            {
                if (flags & kQosFlagFragmented)
                {
                    event->fragmentGroupId = event->data[0];
                    event->fragmentIndex = event->data[1];
                    event->fragmentCount = event->data[2];
                    event->data += 3;
                    event->length = uint16_t(event->length - 3);
                }
                m_Host.receivedEvents.Post(event);
            }
            else
            {
                const uint8_t sequence = event->data[0];
                ++event->data;
                event->length = uint16_t(event->length - 1);
                if (channel.reorder)
                {
                    // Insert takes the event if it accepts it. The loop then posts every message
                    // that has become next in order, so one arrival that fills a gap can release
                    // several waiting ones. The else belongs to the failed Insert.
                    if (channel.reorder->Insert(sequence, event))
                        while (TransportEvent* next = channel.reorder->TakeNext())
                            m_Host.receivedEvents.Post(next);
                    else
                        ReleaseReceived(event);
                }
                else if (IsNewer8(sequence, channel.lastDelivered))
                {
                    channel.lastDelivered = sequence;
                    m_Host.receivedEvents.Post(event);
                }
                else
                    ReleaseReceived(event);
            }
        }
        // Steps by the length on the wire, not by event->length, which has been reduced by the
        // headers.
        at += length;
        remaining -= length;
    }
    if (taken > rejected)
        m_Host.library.AddIncomingMessages(taken - rejected);
}

// Works by distance from the newest reliable id sent. Bit 0 of the mask stands for ackId and each
// higher bit for the id before it. With 100 sent last, ackId 97 and mask 101 in binary, the
// distance is 3: the loop acknowledges 97, skips 96, acknowledges 95 and stops.
void HostSocketCore::ProcessAcks(ConnectionRecord& c, uint16_t ackId, uint64_t mask)
{
    // The subtraction wraps in 16 bits, so it holds across the id rollover: last sent 2 and ackId
    // 65535 give 3. An id that was not sent yet, such as 3 here, gives 65535 and is refused.
    const uint16_t d = uint16_t(c.lastReliableSent - ackId);
    if (d > 512)
    {
        RemoteConsole(c.address, c.addressLength,
                      "Warning: Incoming message has out of window acknowledged id; connection {%d} ack Id {%d} "
                      "out Id {%d}\n",
                      int(c.localId), int(ackId), int(c.lastReliableSent));
        return;
    }
    const uint32_t w = c.windowSize;
    // The test against 64 has to come before the shift, because shifting a 64-bit value by 64 is
    // undefined.
    for (uint32_t i = d; i < c.windowCount && i - d < 64 && (mask >> (i - d)) != 0; ++i)
    {
        if (((mask >> (i - d)) & 1u) == 0)
            continue;
        const uint32_t at = (c.windowHead + w - i) % w;
        TransportEvent* message = c.windowMessages[at];
        if (message == nullptr || c.windowAcked[at])
            continue;
        // The timer is unlinked before the buffer goes, because OnResendTimer reads the payload.
        // The event itself stays in its slot, marked, until everything older is acknowledged too.
        c.windowAcked[at] = true;
        ItemOf(message).links.Unlink();
        if (message->buffer != nullptr)
            m_Host.library.SentMessagesBus().Release(message->buffer, false);
        message->buffer = nullptr;
    }
    // Slots are freed from the oldest end only. With 8, 9 and 10 outstanding, acknowledging 9 and
    // 10 frees nothing; once 8 follows, all three leave together. One lost message can therefore
    // keep the window full.
    while (c.windowCount > 0)
    {
        const uint32_t oldest = (c.windowHead + w - c.windowCount + 1) % w;
        TransportEvent* message = c.windowMessages[oldest];
        if (message == nullptr || !c.windowAcked[oldest])
            break;
        c.windowMessages[oldest] = nullptr;
        c.windowAcked[oldest] = false;
        --c.windowCount;
        m_Host.sentEvents.Recycle(message);
    }
}

// All-cost channels use their fixed timeout. Others use the estimate, capped by the configured
// timeout: a round trip of 100, an acknowledgement delay of 33 and a send interval of 10 give 114
// + 49.5 + 20, cut to 183.
uint32_t HostSocketCore::ResendTimeout(const ConnectionRecord& c, const ChannelState& channel) const
{
    const ConnectionConfig& config = c.Config();
    if (channel.flags & kQosFlagAllCost)
        return config.m_AllCostTimeout;
    const uint32_t estimate =
        uint32_t(kResendRttWeight * double(c.rtt) + kResendAckDelayWeight * double(config.m_AckDelay) +
                 kResendSendIntervalWeight * double(c.sendInterval));
    return estimate < config.m_ResendTimeout ? estimate : config.m_ResendTimeout;
}

// Not a pure query: a true result uses up one of the due packets and restarts the delay, so the
// caller must then send. The unsigned difference stays right when the clock wraps.
bool HostSocketCore::AckPacketDue(ConnectionRecord& c, uint32_t now)
{
    if (c.ackPacketsDue == 0 || uint32_t(now - c.ackTime) <= c.Config().m_AckDelay)
        return false;
    c.ackTime = now;
    --c.ackPacketsDue;
    return true;
}

void HostSocketCore::Flush(ConnectionRecord& c, uint32_t now)
{
    if (c.building == nullptr)
        return;
    // A length above the header means that messages are waiting. AckPacketDue is asked only when
    // there are none, since a packet with messages carries the acknowledgements anyway. If neither
    // holds, the empty packet is kept for a later tick.
    if (c.building->length > c.headerSize || AckPacketDue(c, now))
        SendPacket(c, now);
}

// Fills in the header last, because the packet may have been started ticks ago and the packet id
// and acknowledgements should be those of the moment of sending. Afterwards there is no packet
// under construction, and one must be allocated before another message is written.
void HostSocketCore::SendPacket(ConnectionRecord& c, uint32_t now)
{
    (void)now;
    PacketBuffer* packet = c.building;
    if (packet == nullptr)
        return;
    // The message bytes were charged in AddMessage, so just the header and the overhead are taken
    // here.
    if (c.bucket.capacity != 0)
        c.bucket.Drain(c.headerSize + c.overhead);
    uint8_t* data = packet->data;
    if (c.relayState == kRelayReady)
        WriteRelayPrefix(c, data);
    uint8_t* at = data + c.headerOffset;
    PutBig16(at, c.remoteId);
    PutBig16(at + 2, ++c.packetIdCounter);
    at[4] = c.ownSession[0];
    at[5] = c.ownSession[1];
    const uint32_t ackKind = c.Config().m_AckKind;
    if (ackKind == kAckRegular)
    {
        PutBig16(at + 6, c.receiveHistory.newest);
        PutBig32(at + 8, uint32_t(c.receiveHistory.bits));
    }
    else if (ackKind == kAckLong)
    {
        PutBig16(at + 6, c.receiveHistory.newest);
        uint64_t bits = c.receiveHistory.bits;
        for (int i = 0; i < 8; ++i, bits >>= 8)
            at[8 + i] = uint8_t(bits);
    }
    ++c.sentSincePing;
    if (packet->length > 6 && m_Socket != nullptr)
        if (!m_Socket->SendTo(data, packet->length, c.address, c.addressLength))
            TransportConsole("Error: sent failed\n");
    // The packet is released even when sending failed. To the protocol that equals a lost packet:
    // reliable messages are still in the window with their timers running.
    m_Host.library.SentPacketBus().Release(packet, true);
    c.building = nullptr;
}

// Writes from the event's fields alone, so a resend can rebuild the same header. The bytes written
// must add up to channel.headerSize: 3, plus 2 for a reliable id, plus 3 for a fragment or 1 for a
// sequence number.
void HostSocketCore::WriteMessageHeader(const ChannelState& channel, const TransportEvent* message, uint8_t* m)
{
    const uint32_t total = uint32_t(channel.headerSize) + message->length;
    m[0] = channel.channelId;
    PutBig16(m + 1, uint16_t(total | (message->combined ? kCombinedFlag : 0)));
    uint32_t at = 3;
    if (channel.flags & kQosFlagReliable)
    {
        PutBig16(m + at, message->reliableId);
        at += 2;
    }
    if (channel.flags & kQosFlagFragmented)
    {
        m[at] = message->fragmentGroupId;
        m[at + 1] = message->fragmentIndex;
        m[at + 2] = message->fragmentCount;
    }
    else if (channel.flags & (kQosFlagSequenced | kQosFlagStateUpdate))
        m[at] = message->sequence;
}

bool HostSocketCore::WriteMessage(ConnectionRecord& c, ChannelState& channel, TransportEvent* message)
{
    PacketBuffer* packet = c.building;
    const uint32_t headerSize = channel.headerSize;
    // A refusal must come before any number is assigned. An id or sequence used up by a message
    // that did not go out would leave a gap at the receiver and shift the window against
    // lastReliableSent.
    const uint32_t room = packet->requestedSize > packet->length ? packet->requestedSize - packet->length : 0;
    if (uint32_t(message->length) + headerSize > room)
        return false;
    // The header goes into the bytes just before the payload, so every outgoing buffer needs
    // headerSize bytes of space in front of data.
    uint8_t* m = message->data - headerSize;
    const uint32_t total = headerSize + message->length;
    if (channel.flags & kQosFlagReliable)
        message->reliableId = ++c.lastReliableSent;
    if ((channel.flags & kQosFlagFragmented) == 0 && (channel.flags & (kQosFlagSequenced | kQosFlagStateUpdate)))
        message->sequence = ++channel.outgoingSequence;
    WriteMessageHeader(channel, message, m);
    std::memcpy(packet->data + packet->length, m, total);
    packet->length = uint16_t(packet->length + total);
    return true;
}

// Merges queued messages of the same channel into the first one, each payload preceded by its
// length in 1 or 2 bytes, so that they share one header and one window slot. Expects c.pending to
// be empty, and leaves there the one message it popped but could not merge.
void HostSocketCore::Combine(ConnectionRecord& c, ChannelState& channel, TransportEvent* first)
{
    const ConnectionConfig& config = c.Config();
    const uint32_t p = config.CombinedPrefixWidth();
    const uint32_t limit = p == 1 ? 255u : 65535u;
    PacketBuffer* packet = c.building;
    uint32_t room = packet->requestedSize > packet->length ? packet->requestedSize - packet->length : 0;
    // Combining only pays when the first message fits with its prefix.
    if (first->length + p + channel.headerSize > room)
        return;
    TransportEvent* next = c.slot.sendQueue.Pop();
    if (next == nullptr)
        return;
    // Room is needed for both payloads, both prefixes and one header. For payloads of 10 and 20
    // with 1-byte prefixes and a 5-byte header that is 10 + 20 + 2 + 5 = 37.
    if (next->channelId != channel.channelId || next->buffer == nullptr || next->length > limit ||
        next->buffer->refCount.load(std::memory_order_acquire) != 1 ||
        room < uint32_t(first->length) + next->length + 2 * p + channel.headerSize)
    {
        c.pending = next;
        return;
    }
    uint8_t* payload = first->data;
    // Source and target overlap, so this has to be memmove. The payload is shifted to make space
    // for its own prefix.
    std::memmove(payload + p, payload, first->length);
    if (p == 1)
        payload[0] = uint8_t(first->length);
    else
        PutBig16(payload, first->length);
    first->length = uint16_t(first->length + p);
    room -= first->length + channel.headerSize;
    uint32_t count = 1;
    // The conditions are tested again for each further message. In the example above,
    // first->length goes from 11 to 32 after one pass.
    while (next != nullptr && next->channelId == channel.channelId && next->buffer != nullptr &&
           next->buffer->refCount.load(std::memory_order_acquire) == 1 && next->length <= limit &&
           room >= next->length + p && count < config.m_MaxCombinedReliableMessageCount)
    {
        uint8_t* end = first->data + first->length;
        if (p == 1)
            end[0] = uint8_t(next->length);
        else
            PutBig16(end, next->length);
        std::memcpy(end + p, next->data, next->length);
        first->length = uint16_t(first->length + p + next->length);
        room -= p + next->length;
        ReleaseSent(next);
        ++count;
        next = c.slot.sendQueue.Pop();
    }
    first->combined = 1;
    // Either null or a message taken from the queue too early; it keeps its turn by being the next
    // one sent.
    c.pending = next;
}

// Moves c.pending into the packet under construction, which must exist. False means that the
// message has to wait and is still pending; true means that it was consumed, though not
// necessarily written.
bool HostSocketCore::AddMessage(ConnectionRecord& c, uint32_t now)
{
    TransportEvent* message = c.pending;
    ChannelState& channel = c.channels[message->channelId];
    if (channel.flags & kQosFlagStateUpdate)
    {
        // The queue gives a state update its turn, and the slot holds its newest content. If the
        // slot is empty, a message without a buffer has nothing left to send, while one with a
        // buffer was fetched on an earlier try and is still the newest.
        TransportEvent* newest = channel.record->outgoing.exchange(nullptr);
        if (newest != nullptr)
        {
            ReleaseSent(message);
            c.pending = message = newest;
        }
        else if (message->buffer == nullptr)
        {
            m_Host.sentEvents.Recycle(message);
            c.pending = nullptr;
            return true;
        }
    }
    if (!c.bucket.Charge(uint32_t(channel.headerSize) + message->length, now))
        return false;
    const bool reliable = (channel.flags & kQosFlagReliable) != 0;
    if (reliable && c.WindowFull())
        return false;
    c.pending = nullptr;
    // A buffer that a multicast shares with other connections stays as it is.
    if (reliable && channel.qos == kQosReliable && message->length <= c.Config().m_MaxCombinedReliableMessageSize &&
        message->buffer->refCount.load(std::memory_order_acquire) == 1)
        Combine(c, channel, message);
    // What Combine left over is saved, because c.pending may have to take the current message
    // back.
    TransportEvent* leftover = c.pending;
    if (!WriteMessage(c, channel, message))
    {
        // Combine takes nothing from the queue unless the first message
        // fits, so nothing else is pending here.
        c.pending = message;
        return false;
    }
    c.pending = leftover;
    if (reliable)
    {
        c.ackTime = now;
        const uint32_t w = c.windowSize;
        // The window moves one slot for the one id WriteMessage assigned. ProcessAcks finds
        // messages by that pairing, so the two must advance together.
        c.windowHead = uint8_t((c.windowHead + 1) % w);
        c.windowMessages[c.windowHead] = message;
        c.windowAcked[c.windowHead] = false;
        ++c.windowCount;
        // A reliable message now belongs to the window until it is acknowledged. Any other is
        // finished once copied, and is released below.
        m_Wheel.AddResend(ItemOf(message), ResendTimeout(c, channel));
    }
    else
        ReleaseSent(message);
    return true;
}

// Builds and flushes at most one packet per due tick, trying the pending message before the queue.
// Each stop returns right after Flush, since the packet may be gone by then and AddMessage needs
// one.
void HostSocketCore::SendTick(ConnectionRecord& c, uint32_t now)
{
    if (IsAfter32(c.nextSendTime, now))
        return;
    // Stepping from the planned time rather than from now keeps the average rate: due at 100 with
    // an interval of 10 and run at 103, the next is due at 110. Run at 250 instead, it is set to
    // 250, so just one extra tick follows.
    c.nextSendTime += c.sendInterval;
    // Idle time is not made up for in a burst.
    if (IsAfter32(now, c.nextSendTime))
        c.nextSendTime = now;
    // A packet may already exist, left by an earlier tick or started by OnResendTimer.
    if (c.building == nullptr)
    {
        const uint16_t packetSize = c.Config().m_PacketSize;
        c.building = m_Host.library.SentPacketBus().AllocateChecked(packetSize);
        if (c.building == nullptr)
        {
            TransportConsole("Error: Cannot allocate new packet for sending\n");
            return;
        }
        c.building->length = c.headerSize;
    }
    // Asked before AddMessage so that a full window does not charge the bucket for a message that
    // cannot go. A blocked reliable message also holds back whatever is queued behind it, on other
    // channels too.
    auto blocked = [&c](TransportEvent* message)
    { return (c.channels[message->channelId].flags & kQosFlagReliable) != 0 && c.WindowFull(); };
    if (c.pending != nullptr)
    {
        if (blocked(c.pending))
        {
            Flush(c, now);
            return;
        }
        if (!AddMessage(c, now))
        {
            // Flushed, not sent: a bucket that refused would otherwise pay
            // for an empty packet every tick and never fill at low rates.
            Flush(c, now);
            return;
        }
    }
    for (;;)
    {
        if (c.pending == nullptr)
        {
            TransportEvent* message = c.slot.sendQueue.Pop();
            if (message == nullptr)
                break;
            if (message->channelId >= c.channels.size())
            {
                ReleaseSent(message);
                continue;
            }
            c.pending = message;
        }
        if (blocked(c.pending))
        {
            Flush(c, now);
            return;
        }
        if (!AddMessage(c, now))
        {
            Flush(c, now);
            return;
        }
    }
    Flush(c, now);
}

// Puts the message into the packet under construction but does not send it; the next flush does.
// Its id and window slot stay the same, so a late acknowledgement of the first copy still counts.
// For a closing connection the timer is not set again.
void HostSocketCore::OnResendTimer(TransportEvent* message)
{
    ConnectionRecord* c = RecordAt(message->connectionId);
    if (c == nullptr)
        return;
    const uint32_t state = c->State();
    if (state == kConnectionFree || state == kConnectionDisconnectRequested || state == kConnectionDisconnected)
        return;
    const ConnectionConfig& config = c->Config();
    ChannelState& channel = c->channels[message->channelId];
    const uint32_t total = uint32_t(channel.headerSize) + message->length;
    if (c->building != nullptr && c->building->requestedSize - c->building->length < total)
    {
        // The packet has no room left, so the message tries again after the short update timeout
        // instead of waiting a full resend period.
        m_Wheel.AddResend(ItemOf(message), config.m_MinUpdateTimeout);
        return;
    }
    if (c->building == nullptr)
    {
        c->building = m_Host.library.SentPacketBus().AllocateChecked(config.m_PacketSize);
        if (c->building == nullptr)
        {
            TransportConsole("Error: no free messages for send packet\n");
            m_Wheel.AddResend(ItemOf(message), config.m_MinUpdateTimeout);
            return;
        }
        c->building->length = c->headerSize;
    }
    uint8_t* to = c->building->data + c->building->length;
    std::memcpy(to, message->data - channel.headerSize, total);
    // Rewritten although the copy included a header: when connections share a buffer, the bytes
    // before the payload hold what the last of them wrote.
    WriteMessageHeader(channel, message, to);
    c->building->length = uint16_t(c->building->length + total);
    // Set again after each copy, so resending repeats until ProcessAcks unlinks the timer or the
    // connection closes.
    m_Wheel.AddResend(ItemOf(message), ResendTimeout(*c, channel));
}
