// The caller's side of the data path: connecting and disconnecting slots,
// Send into a slot's send queue, and Receive turning the network thread's
// events into one result per call.

#include "Runtime/Transport/TransportLibrary.h"

#include "Runtime/Core/Logging/LogAssert.h"
#include "Runtime/Transport/UdpSocket.h"

#include <cstring>
#include <sys/socket.h>

namespace
{
// IP header bytes that each packet costs on the wire, by family.
uint16_t IpHeaderBytes(int family)
{
    return family == kFamilyIPv6 ? 40 : 20;
}

// What AddPiece did with a piece. After kPieceDropped or kPieceStored the event has no buffer
// left; kGroupComplete means that the table's current group holds all its pieces and can be copied
// out.
enum PieceResult
{
    kPieceDropped,
    kPieceStored,
    kGroupComplete,
};
} // namespace

// Claims a slot, fills its record with the resolved address and then marks it as connecting.
// Returns the connection id, or 0 with error set. The Connect event comes later, through Deliver,
// once the slot's state is established.
uint16_t TransportLibrary::Connect(int hostId, const char* address, int port, uint16_t requested, uint8_t& error)
{
    TransportHost* host = CheckHost(hostId, error);
    if (host == nullptr)
        return 0;
    error = kTransportOk;
    if (address == nullptr || address[0] == '\0')
    {
        TransportLog(kLogModeError, "Wrong ip address {} or port {%d}", port);
        error = kTransportBadOperation;
        return 0;
    }
    const uint16_t id = ClaimConnectionId(*host, requested);
    if (id == 0)
    {
        TransportLog(kLogModeWarning, "No free connection");
        error = kTransportNoResources;
        return 0;
    }
    ConnectionSlot& slot = *host->slots[id];
    ConnectionRecord& record = *host->records[id];
    const int family = host->core.Socket() != nullptr ? host->core.Socket()->Family() : kFamilyIPv4;
    // A port outside 0 to 65535 becomes length -1 and shares the failure path of an address that
    // does not resolve; without the test the cast would turn 65537 into 1.
    const int length = port < 0 || port > 65535
                           ? -1
                           : ResolveAddress(address, uint16_t(port), record.address, sizeof(record.address), family);
    if (length <= 0)
    {
        // The id is already claimed at this point, so the failure has to put the slot back to
        // free, or it would stay taken with no connection behind it.
        slot.state.store(kConnectionFree, std::memory_order_seq_cst);
        TransportLog(kLogModeError, "Wrong ip address {%s} or port {%d}", address, port);
        error = kTransportBadOperation;
        return 0;
    }
    record.addressLength = uint32_t(length);
    record.overhead = uint16_t(record.overhead + IpHeaderBytes(family));
    // The state is stored last: a thread that reads kConnectionConnecting from this store also
    // sees the address, length and overhead written before it.
    slot.state.store(kConnectionConnecting, std::memory_order_seq_cst);
    return id;
}

// Takes a socket address as raw bytes, so no lookup is needed. The checks on the bytes come before
// the claim, which leaves no slot to give back when they fail.
uint16_t TransportLibrary::ConnectEndPoint(int hostId, const void* address, uint32_t length, uint16_t requested,
                                           uint8_t& error)
{
    TransportHost* host = CheckHost(hostId, error);
    if (host == nullptr)
        return 0;
    error = kTransportOk;
    uint16_t family = 0;
    if (address != nullptr && length >= 2)
        std::memcpy(&family, address, sizeof(family));
    if (address == nullptr || length < 1 || length > 128 || (family != kFamilyIPv4 && family != kFamilyIPv6))
    {
        TransportLog(kLogModeWarning, "Invalid sockaddr object");
        error = kTransportBadOperation;
        return 0;
    }
    const uint16_t id = ClaimConnectionId(*host, requested);
    if (id == 0)
    {
        TransportLog(kLogModeWarning, "No free connection");
        error = kTransportNoResources;
        return 0;
    }
    ConnectionRecord& record = *host->records[id];
    std::memcpy(record.address, address, length);
    // Winsock's family numbers become the system's (23 is AF_INET6 there).
    const uint16_t native = family == kFamilyIPv6 ? uint16_t(AF_INET6) : uint16_t(AF_INET);
    std::memcpy(record.address, &native, sizeof(native));
    record.addressLength = length;
    host->slots[id]->state.store(kConnectionConnecting, std::memory_order_seq_cst);
    return id;
}

// Requests the end of a connection and returns at once. The slot stays occupied until Deliver
// finds it in kConnectionDisconnected, reports that and frees it; meanwhile Send refuses it, as
// the state is no longer connected.
bool TransportLibrary::Disconnect(int hostId, uint16_t connectionId, uint8_t& error)
{
    if (hostId == kWebSocketHostId && m_WebSocket != nullptr)
        return m_WebSocket->Disconnect(connectionId, error);
    TransportHost* host = CheckHost(hostId, error);
    if (host == nullptr)
        return false;
    error = kTransportOk;
    if (connectionId == 0 || connectionId >= host->SlotCount() ||
        host->slots[connectionId]->state.load(std::memory_order_seq_cst) != kConnectionConnected)
    {
        error = kTransportBadConnection;
        return false;
    }
    host->slots[connectionId]->state.store(kConnectionDisconnectRequested, std::memory_order_seq_cst);
    return true;
}

// Checks the arguments, then queues the message as one event, or as a group of them on a
// fragmented channel. For a slot of a host the bytes are copied into bus buffers first, so the
// caller may reuse its own at once. True means queued, not sent.
bool TransportLibrary::Send(int hostId, uint16_t connectionId, uint8_t channelId, const void* bytes, int length,
                            uint8_t& error)
{
    const bool webSocket = hostId == kWebSocketHostId && m_WebSocket != nullptr;
    TransportHost* host = webSocket ? nullptr : CheckHost(hostId, error);
    if (host == nullptr && !webSocket)
        return false;
    if (length >= 65528)
    {
        TransportLog(kLogModeError, "Max message size cannot be greater than %d", 65527);
        error = kTransportMessageTooLong;
        return false;
    }
    if (length <= 0)
    {
        TransportLog(kLogModeError, "Cannot send message of 0 bytes length");
        error = kTransportBadMessage;
        return false;
    }
    error = kTransportOk;
    if (bytes == nullptr)
    {
        TransportLog(kLogModeError, "Data buffer is not initialized");
        error = kTransportBadOperation;
        return false;
    }
    if (webSocket)
        return m_WebSocket->Send(connectionId, channelId, bytes, length, error);
    if (connectionId == 0 || connectionId >= host->SlotCount())
    {
        error = kTransportBadConnection;
        return false;
    }
    ConnectionSlot& slot = *host->slots[connectionId];
    if (channelId >= slot.channelCount)
    {
        TransportLog(kLogModeError, "Wrong channelId {%d} for connectionId {%d}", int(channelId), int(connectionId));
        error = kTransportBadChannel;
        return false;
    }
    if (host->multicastCount != 0)
    {
        TransportLog(kLogModeError, "Broadcast or group sending have not finished yet");
        error = kTransportBadOperation;
        return false;
    }
    if (slot.state.load(std::memory_order_seq_cst) != kConnectionConnected)
    {
        TransportLog(kLogModeWarning, "Attempt to send to not connected connection {%d}", int(connectionId));
        error = kTransportBadConnection;
        return false;
    }
    const ConnectionConfig& config = *slot.config;
    // Free places in the send queue. The casts to int let a queue longer than its limit give a
    // negative room instead of a huge unsigned one.
    const int room = int(config.m_MaxSentMessageQueueSize) - int(slot.sendQueue.QueuedCount());
    if (room <= 0)
    {
        TransportLog(kLogModeWarning, "no free events for message");
        error = kTransportNoResources;
        return false;
    }
    ChannelRecord& channel = slot.channels[channelId];
    const uint32_t headerSize = channel.headerSize;
    MessageBus& messages = *m_SentMessages;
    TransportEventBus& events = host->sentEvents;
    // Allocate zeroes only memory fresh from the pool, so a recycled event still has the fragment
    // and combined values of its last use; they are reset here. A null buffer makes the event a
    // notice for a state-update channel.
    auto fill = [&](TransportEvent* event, PacketBuffer* buffer, uint16_t payload)
    {
        event->buffer = buffer;
        event->data = buffer != nullptr ? buffer->data + headerSize : nullptr;
        event->length = payload;
        event->sessionId = host->sessionId;
        event->fragmentGroupId = event->fragmentCount = event->fragmentIndex = 0;
        event->combined = 0;
        event->hostId = hostId;
        event->connectionId = connectionId;
        event->channelId = channelId;
    };
    const uint8_t* source = static_cast<const uint8_t*>(bytes);
    if ((channel.flags & kQosFlagFragmented) == 0)
    {
        // With a packet size of 1500 the longest unfragmented message is 1500 - 28 = 1472 bytes;
        // the second test below keeps the length under 32768 whatever the packet size.
        const int limit = int(config.m_PacketSize) - 28;
        if (length > limit || length >= 32768)
        {
            TransportLog(kLogModeWarning,
                         "Channel {%d} for connection {%d} does not support fragmented messages; MTU: {%d}, message "
                         "length: {%d}, max length {%d} ",
                         int(channelId), int(connectionId), int(config.m_PacketSize), length, limit);
            error = kTransportMessageTooLong;
            return false;
        }
        PacketBuffer* buffer = messages.AllocateChecked(headerSize + uint32_t(length));
        if (buffer == nullptr)
        {
            TransportLog(kLogModeError, "No memory to allocate message with len {%d} ", length);
            error = kTransportNoResources;
            return false;
        }
        buffer->length = uint16_t(headerSize + uint32_t(length));
        std::memcpy(buffer->data + headerSize, source, size_t(length));
        TransportEvent* event = events.AllocateChecked();
        if (event == nullptr)
        {
            TransportLog(kLogModeLog, "No free outgoing events for connectionId {%d}, channelId {%d}",
                         int(connectionId), int(channelId));
            messages.Release(buffer, true);
            error = kTransportNoResources;
            return false;
        }
        fill(event, buffer, uint16_t(length));
        if (channel.flags & kQosFlagStateUpdate)
        {
            // The channel keeps one pending message, the newest. If an older one was still there,
            // its notice has not been used yet and will lead to this one, so the old message is
            // freed without a second notice. Three sends before the queue is read, A, B and C,
            // leave one notice in the queue and C in the slot.
            TransportEvent* older = channel.outgoing.exchange(event);
            if (older != nullptr)
            {
                if (older->buffer != nullptr)
                    messages.Release(older->buffer, true);
                events.Free(older);
            }
            else
            {
                TransportEvent* notice = events.Allocate();
                if (notice == nullptr)
                {
                    error = kTransportNoResources;
                    return false;
                }
                fill(notice, nullptr, 0);
                slot.sendQueue.Push(notice);
            }
        }
        else
            slot.sendQueue.Push(event);
        ++m_OutgoingMessages;
        return true;
    }
    // A piece must fit a packet beside the longest packet header, and its
    // buffer; a configuration that allows neither would stall the channel.
    const uint32_t pieceSize = config.m_FragmentSize;
    // With 500-byte pieces and a 4-byte header the packet size must be at least 520 and the data
    // room at least 504. A piece size of 0 is refused first, as the count below divides by it.
    if (pieceSize == 0 || pieceSize + headerSize + 16 > config.m_PacketSize ||
        pieceSize + headerSize > messages.DataRoom())
    {
        TransportLog(kLogModeError, "Fragment size {%d} does not fit a packet of {%d} bytes", int(pieceSize),
                     int(config.m_PacketSize));
        error = kTransportMessageTooLong;
        return false;
    }
    // Rounds up: 2500 bytes in pieces of 1000 give (2500 + 999) / 1000 = 3 pieces, the last of 500
    // bytes.
    const uint32_t count = (uint32_t(length) + pieceSize - 1) / pieceSize;
    // The whole group has to fit the queue's free places. 128 is also the size of the pieces array
    // and the highest count that AddPiece accepts.
    if (count > uint32_t(room) || count > 128)
    {
        TransportLog(kLogModeWarning, "no free events for long message");
        error = kTransportNoResources;
        return false;
    }
    PacketBuffer* pieces[128];
    // All buffers are obtained before the group id moves or an event is queued, so running short
    // here releases those already held and leaves the channel as it was.
    for (uint32_t k = 0; k < count; ++k)
    {
        const uint32_t size = k + 1 < count ? pieceSize : uint32_t(length) - k * pieceSize;
        pieces[k] = messages.AllocateChecked(headerSize + size);
        if (pieces[k] == nullptr)
        {
            for (uint32_t j = 0; j < k; ++j)
                messages.Release(pieces[j], true);
            TransportLog(kLogModeWarning, "no free memory for long message");
            error = kTransportNoResources;
            return false;
        }
        pieces[k]->length = uint16_t(headerSize + size);
    }
    FragmentTable& table = *channel.fragments;
    // Group id 0 means no group, and AddPiece drops pieces that carry it, so after 255 the counter
    // goes on at 1.
    if (++table.outgoingGroupId == 0)
        table.outgoingGroupId = 1;
    for (uint32_t k = 0; k < count; ++k)
    {
        const uint32_t size = pieces[k]->length - headerSize;
        std::memcpy(pieces[k]->data + headerSize, source + k * pieceSize, size);
        TransportEvent* event = events.Allocate();
        if (event == nullptr)
        {
            messages.Release(pieces[k], true);
            continue;
        }
        fill(event, pieces[k], uint16_t(size));
        // Each piece repeats the id and the count, so the receiver can start a group with
        // whichever piece comes first.
        event->fragmentGroupId = table.outgoingGroupId;
        event->fragmentCount = uint8_t(count);
        event->fragmentIndex = uint8_t(k);
        slot.sendQueue.Push(event);
    }
    ++m_OutgoingMessages;
    return true;
}

// Gives up a received event and its hold on the buffer. This thread is the consumer of the
// received buses, hence false: a last reference travels through the return queue, since only the
// producer's thread may free to the pool. A null event is accepted, which lets ClearChannels pass
// on whatever the exchange returned.
void TransportLibrary::DropEvent(TransportHost& host, TransportEvent* event)
{
    if (event == nullptr)
        return;
    if (event->buffer != nullptr)
        m_ReceivedMessages->Release(event->buffer, false);
    // Cleared before Recycle, because from then on the producer may take the event again, and
    // Allocate does not clear the fields of a recycled one.
    event->buffer = nullptr;
    host.receivedEvents.Recycle(event);
}

// Empties what the receiving side holds for a slot before it is freed: each channel's pending
// state-update message and its received pieces. Otherwise the next connection in the slot could be
// handed messages of the last one.
void TransportLibrary::ClearChannels(TransportHost& host, ConnectionSlot& slot)
{
    for (uint32_t i = 0; i < slot.channelCount; ++i)
    {
        ChannelRecord& channel = slot.channels[i];
        DropEvent(host, channel.incoming.exchange(nullptr));
        if (channel.fragments)
        {
            FragmentTable& table = *channel.fragments;
            table.ReleaseAll(*m_ReceivedMessages);
            table.outgoingGroupId = uint8_t(RandomOdd32());
        }
    }
}

namespace
{
// keepOverlapped: a reliable channel, whose groups may overlap (the pieces
// of a later group overtake a resent piece of an earlier one); up to
// maxWaiting overtaken groups wait beside the current one.
PieceResult AddPiece(FragmentTable& table, TransportEvent* event, MessageBus& bus, bool keepOverlapped,
                     size_t maxWaiting)
{
    // Gives up the piece's buffer but not the event, which DeliverEvent still recycles through
    // DropEvent; buffer has to be null by then, or the reference would be dropped twice.
    auto drop = [&]
    {
        if (event->buffer != nullptr)
            bus.Release(event->buffer, false);
        event->buffer = nullptr;
        return kPieceDropped;
    };
    // Malformed pieces (no group, no count, an index past the count) would
    // leave holes in a group that counts as complete.
    if (event->fragmentIndex >= 128 || event->fragmentGroupId == 0 || event->fragmentCount == 0 ||
        event->fragmentCount > 128 || event->fragmentIndex >= event->fragmentCount)
        return drop();
    // Moves the reference from the event to the table: the count stays the same, and the null in
    // the event keeps DropEvent from releasing bytes that the table still needs.
    auto store = [&](FragmentTable::Entry& entry)
    {
        entry = FragmentTable::Entry{event->buffer, event->data, event->length};
        event->buffer = nullptr;
    };
    // Parks the current group (when one is in progress) to make room for
    // another; the oldest waiting group goes when there are too many.
    auto park = [&]() -> FragmentTable::Group&
    {
        if (table.waiting.size() >= maxWaiting && !table.waiting.empty())
        {
            TransportLog(kLogModeWarning, "Fragment group {%d} was dropped: more groups overlap than the window holds",
                         int(table.waiting.front()->id));
            for (FragmentTable::Entry& entry : table.waiting.front()->entries)
                if (entry.buffer != nullptr)
                    bus.Release(entry.buffer, false);
            table.waiting.erase(table.waiting.begin());
        }
        table.waiting.push_back(std::make_unique<FragmentTable::Group>());
        FragmentTable::Group& group = *table.waiting.back();
        // Swaps the current group with the fresh empty one, so the table has no group in progress
        // and the parked one keeps its pieces at the back of waiting.
        table.Exchange(group);
        return group;
    };
    if (keepOverlapped && maxWaiting > 0)
    {
        // Waiting groups are searched first: compared with the current group alone, a piece of an
        // overtaken group would look like the start of another one.
        for (size_t i = 0; i < table.waiting.size(); ++i)
        {
            FragmentTable::Group& group = *table.waiting[i];
            if (group.id != event->fragmentGroupId)
                continue;
            // A filled entry means that this piece has come already, and a different count
            // contradicts the group's first piece; counting either would make the group look
            // complete too soon.
            if (group.entries[event->fragmentIndex].buffer != nullptr || event->fragmentCount != group.expected)
                return drop();
            store(group.entries[event->fragmentIndex]);
            if (++group.received != group.expected)
                return kPieceStored;
            // Complete: it becomes the current group, which is delivered;
            // the one in progress waits in its place.
            table.Exchange(group);
            // An id of 0 means that nothing was in progress, so no empty group is left waiting.
            // The reference group is invalid after the erase and is not used again.
            if (group.id == 0)
                table.waiting.erase(table.waiting.begin() + long(i));
            return kGroupComplete;
        }
    }
    FragmentTable::Entry& entry = table.entries[event->fragmentIndex];
    // With a group in progress the piece is of an older group, of the same one (neither id is
    // newer than the other), or of a newer one, which the else branch further down handles. On an
    // idle table the piece simply starts a group.
    if (table.incomingGroupId != 0 && !IsNewer8(event->fragmentGroupId, table.incomingGroupId))
    {
        if (IsNewer8(table.incomingGroupId, event->fragmentGroupId))
        {
            if (!keepOverlapped || maxWaiting == 0)
                return drop();
            // An earlier group whose first piece comes after a later one's:
            // it starts as the current group and the later one waits.
            park();
        }
        else if (entry.buffer != nullptr || event->fragmentCount != table.expected)
            return drop();
        else
        {
            store(entry);
            // Completion is judged by the number of pieces, so they may come in any order: 2, 0, 1
            // completes a group of three at the last.
            ++table.received;
            return table.received == table.expected ? kGroupComplete : kPieceStored;
        }
    }
    else if (table.incomingGroupId != 0)
    {
        // A newer group has started. On a reliable channel the unfinished one is kept for its
        // resent pieces; otherwise its buffers are released and its entries emptied, so that old
        // pieces do not mix with the new group.
        if (keepOverlapped && maxWaiting > 0)
            park();
        else
            for (FragmentTable::Entry& old : table.entries)
            {
                if (old.buffer != nullptr)
                    bus.Release(old.buffer, false);
                old = FragmentTable::Entry();
            }
    }
    // The table is idle or just emptied here. The piece sets the id and count against which later
    // ones are checked; a group of one piece is complete at once.
    table.incomingGroupId = event->fragmentGroupId;
    table.expected = event->fragmentCount;
    store(table.entries[event->fragmentIndex]);
    table.received = 1;
    return table.expected == 1 ? kGroupComplete : kPieceStored;
}
} // namespace

// Turns one event into at most one result. fromStep3 says that the event stands for a group
// already complete in the table, so its piece must not be added again; takeNext tells Deliver to
// try another event. If the buffer is too small, the event stays in host.delivering and received
// gives the size needed, so the caller can come back with more room.
TransportEventType TransportLibrary::DeliverEvent(TransportHost& host, TransportEvent* event, bool fromStep3,
                                                  uint16_t& connectionId, uint8_t& channelId, void* buffer, int size,
                                                  int& received, uint8_t& error, bool& takeNext)
{
    takeNext = false;
    ConnectionSlot& slot = *host.slots[event->connectionId];
    ChannelRecord& channel = slot.channels[event->channelId];
    uint8_t* out = static_cast<uint8_t*>(buffer);
    // A null buffer or a size of 0 or less counts as no room, so a call can learn the size of a
    // message without taking it.
    const int room = buffer != nullptr && size > 0 ? size : 0;
    if (event->combined)
    {
        // A combined event holds messages one after the other, each behind a length prefix of p
        // bytes. The event's data and length serve as the read position and shrink as messages are
        // used up, so a later call can resume.
        const uint32_t p = slot.config->CombinedPrefixWidth();
        for (;;)
        {
            if (event->length < p)
                break;
            // A two-byte prefix has its high byte first: 0x01 0x2C is 1 * 256 + 44 = 300.
            const uint32_t length = p == 1 ? event->data[0] : (uint32_t(event->data[0]) << 8) | event->data[1];
            // A length that reaches past the end of the data ends the walk, and what is left of
            // the event is dropped below.
            if (length + p > event->length)
                break;
            // A state-update channel hands out only the last of them.
            if ((channel.flags & kQosFlagStateUpdate) && length + p < event->length)
            {
                // With a 1-byte prefix and three 4-byte messages, 15 bytes in all, this skips at
                // 15 and at 10 and delivers at 5, where the message ends with the data.
                event->data += length + p;
                event->length = uint16_t(event->length - length - p);
                continue;
            }
            received = int(length);
            if (room < int(length))
            {
                error = kTransportMessageTooLong;
                host.delivering = event;
                return kEventData;
            }
            connectionId = event->connectionId;
            channelId = event->channelId;
            std::memcpy(out, event->data + p, length);
            event->data += length + p;
            event->length = uint16_t(event->length - length - p);
            // The event is given back with its last message; until then it waits in
            // host.delivering, where Deliver looks before taking new events, and that keeps the
            // messages in order.
            if (event->length == 0)
            {
                DropEvent(host, event);
                host.delivering = nullptr;
            }
            else
                host.delivering = event;
            return kEventData;
        }
        DropEvent(host, event);
        host.delivering = nullptr;
        takeNext = fromStep3;
        return kEventNone;
    }
    if ((channel.flags & kQosFlagFragmented) == 0)
    {
        received = event->length;
        if (room < int(event->length))
        {
            error = kTransportMessageTooLong;
            host.delivering = event;
            return kEventData;
        }
        connectionId = event->connectionId;
        channelId = event->channelId;
        std::memcpy(out, event->data, event->length);
        DropEvent(host, event);
        host.delivering = nullptr;
        return kEventData;
    }
    FragmentTable& table = *channel.fragments;
    if (!fromStep3)
    {
        const bool reliable = (channel.flags & kQosFlagReliable) != 0;
        // How many overtaken groups may wait: 64 with kAckLong, otherwise 32. AddPiece uses it on
        // reliable channels only.
        const size_t window = slot.config->m_AckKind == kAckLong ? 64 : 32;
        const PieceResult result = AddPiece(table, event, *m_ReceivedMessages, reliable, window);
        // Stored and dropped end alike: the buffer has left the event, which goes back alone, and
        // Deliver carries on with the next one instead of ending without a result.
        if (result != kGroupComplete)
        {
            DropEvent(host, event);
            host.delivering = nullptr;
            takeNext = true;
            return kEventNone;
        }
    }
    uint32_t total = 0;
    // The completed group is the table's current one even if it had been waiting, since AddPiece
    // swaps it in. The total is known before anything is copied, so a short buffer leaves the
    // group whole for a later call.
    for (uint32_t k = 0; k < table.expected; ++k)
        total += table.entries[k].length;
    received = int(total);
    if (uint32_t(room) < total)
    {
        error = kTransportMessageTooLong;
        host.delivering = event;
        return kEventData;
    }
    connectionId = event->connectionId;
    channelId = event->channelId;
    uint32_t at = 0;
    for (uint32_t k = 0; k < table.expected; ++k)
    {
        FragmentTable::Entry& entry = table.entries[k];
        if (entry.length != 0)
            std::memcpy(out + at, entry.data, entry.length);
        at += entry.length;
        if (entry.buffer != nullptr)
            m_ReceivedMessages->Release(entry.buffer, false);
        // Entries have to be emptied, because AddPiece reads a non-null buffer as a piece already
        // received.
        entry = FragmentTable::Entry();
    }
    table.received = table.expected = 0;
    table.incomingGroupId = 0;
    DropEvent(host, event);
    host.delivering = nullptr;
    return kEventData;
}

// Finds the next result for one host: first from what an earlier call left in host.delivering,
// then from the received queue, until an event gives a result or the queue is empty. Stale events
// and pieces of unfinished groups are used up on the way.
TransportEventType TransportLibrary::Deliver(TransportHost& host, uint16_t& connectionId, uint8_t& channelId,
                                             void* buffer, int size, int& received, uint8_t& error)
{
    if (error != kTransportOk)
    {
        TransportLog(kLogModeWarning, "Before call Receive function, error should be set to OK");
        error = kTransportOk;
    }
    received = 0;
    if (host.multicastCount != 0)
    {
        TransportLog(kLogModeError, "Previous multicast sending has not finished yet");
        error = kTransportBadOperation;
        return kEventNone;
    }
    bool takeNext = false;
    if (TransportEvent* event = host.delivering)
    {
        // Taken out first; DeliverEvent puts the event back if it is still not finished. A
        // broadcast event, with connection 0, was kept since the earlier call and ends here, as
        // does one whose session is no longer the host's.
        host.delivering = nullptr;
        if (event->sessionId != host.sessionId || event->connectionId == 0)
            DropEvent(host, event);
        else
        {
            ChannelRecord& channel = host.slots[event->connectionId]->channels[event->channelId];
            // A message kept from an earlier call gives way to a newer one waiting in the slot.
            // The newer one's notice may then find the slot empty, which the loop below skips.
            if (channel.flags & kQosFlagStateUpdate)
                if (TransportEvent* newer = channel.incoming.exchange(nullptr))
                {
                    DropEvent(host, event);
                    event = newer;
                }
            // An uncombined event on a fragmented channel was kept because its complete group did
            // not fit the buffer. Its own buffer has already moved to the table, so its piece must
            // not be added again.
            const bool isGroup = (channel.flags & kQosFlagFragmented) != 0 && !event->combined;
            const TransportEventType result =
                DeliverEvent(host, event, isGroup, connectionId, channelId, buffer, size, received, error, takeNext);
            if (result != kEventNone)
                return result;
        }
    }
    for (;;)
    {
        TransportEvent* event = host.receivedEvents.Take();
        if (event == nullptr)
            return kEventNone;
        // Tested before the connection id is used as an index, so an event from another session
        // does not reach the slots.
        if (event->sessionId != host.sessionId)
        {
            DropEvent(host, event);
            continue;
        }
        // Nothing is copied for a broadcast; the event stays in host.delivering, with its bytes in
        // place, until a later Deliver drops it.
        if (event->connectionId == 0)
        {
            host.delivering = event;
            connectionId = 0;
            channelId = 0;
            received = 0;
            return kEventBroadcast;
        }
        ConnectionSlot& slot = *host.slots[event->connectionId];
        // The event says only that something changed; the slot's state decides what. Channel 255
        // marks no real channel, so this branch must come before slot.channels is indexed.
        if (event->channelId == kConnectionEventChannel)
        {
            const uint32_t state = slot.state.load(std::memory_order_seq_cst);
            if (state == kConnectionEstablished)
            {
                slot.state.store(kConnectionConnected, std::memory_order_seq_cst);
                host.receivedEvents.Recycle(event);
                connectionId = slot.connectionId;
                channelId = 0;
                received = 0;
                return kEventConnect;
            }
            if (state == kConnectionDisconnected)
            {
                // The slot becomes free after its channels and error are reset, since a free slot
                // can be claimed for a new connection. The stored reason for the disconnect is
                // passed on in error.
                ClearChannels(host, slot);
                error = slot.error;
                slot.error = kTransportOk;
                slot.state.store(kConnectionFree, std::memory_order_seq_cst);
                host.receivedEvents.Recycle(event);
                connectionId = slot.connectionId;
                channelId = 0;
                received = 0;
                return kEventDisconnect;
            }
            host.receivedEvents.Recycle(event);
            continue;
        }
        // No buffer means a notice: the message itself is taken from the channel's incoming slot.
        // That can be empty when the message was already picked up in place of one kept from an
        // earlier call.
        if (event->buffer == nullptr)
        {
            TransportEvent* newest = slot.channels[event->channelId].incoming.exchange(nullptr);
            host.receivedEvents.Recycle(event);
            if (newest == nullptr)
                continue;
            event = newest;
        }
        const TransportEventType result =
            DeliverEvent(host, event, false, connectionId, channelId, buffer, size, received, error, takeNext);
        if (takeNext)
            continue;
        return result;
    }
}

// Asks one host for its next result. The results go through local variables, so the caller's
// connectionId, channelId and received stay as they were when there is no event; error is written
// either way.
TransportEventType TransportLibrary::ReceiveFromHost(int hostId, uint16_t& connectionId, uint8_t& channelId,
                                                     void* buffer, int size, int& received, uint8_t& error)
{
    const uint8_t entry = error;
    error = kTransportOk;
    if (!HandOff())
        return kEventNone;
    if (hostId == kWebSocketHostId && m_WebSocket != nullptr)
    {
        int got = 0;
        uint16_t connection = 0;
        uint8_t channel = 0;
        const TransportEventType result =
            TransportEventType(m_WebSocket->Receive(connection, channel, buffer, size, got, error));
        if (result != kEventNone)
        {
            connectionId = connection;
            channelId = channel;
            received = got;
        }
        return result;
    }
    TransportHost* host = CheckHost(hostId, error);
    if (host == nullptr)
        return kEventNone;
    uint16_t connection = 0;
    uint8_t channel = 0;
    int size2 = 0;
    // The caller's own value is put back just before Deliver, which warns when it was not OK at
    // entry.
    error = entry;
    const TransportEventType result = Deliver(*host, connection, channel, buffer, size, size2, error);
    if (result != kEventNone)
    {
        connectionId = connection;
        channelId = channel;
        received = size2;
    }
    return result;
}

// Asks the hosts in turn and returns the first result. After the web socket host the others follow
// in a ring that starts where the last result left off, so one busy host does not keep the rest
// waiting.
TransportEventType TransportLibrary::Receive(int& hostId, uint16_t& connectionId, uint8_t& channelId, void* buffer,
                                             int size, int& received, uint8_t& error)
{
    const uint8_t entry = error;
    error = kTransportOk;
    if (!HandOff())
        return kEventNone;
    // The web socket host is asked first.
    if (m_WebSocket != nullptr)
    {
        int got = 0;
        uint16_t connection = 0;
        uint8_t channel = 0;
        uint8_t result = kTransportOk;
        const TransportEventType type =
            TransportEventType(m_WebSocket->Receive(connection, channel, buffer, size, got, result));
        if (type != kEventNone)
        {
            hostId = kWebSocketHostId;
            connectionId = connection;
            channelId = channel;
            received = got;
            error = result;
            return type;
        }
    }
    if (m_Active.Empty())
        return kEventNone;
    ListLinks* start = m_ReceiveCursor != nullptr && m_ReceiveCursor->node.links.IsLinked()
                           ? &m_ReceiveCursor->node.links
                           : m_Active.Front();
    ListLinks* links = start;
    bool warned = false;
    do
    {
        TransportHost* host = reinterpret_cast<TransportHost::ListNode*>(links)->owner;
        ListLinks* next = m_Active.Next(*links);
        uint16_t connection = 0;
        uint8_t channel = 0;
        int size2 = 0;
        // The entry error is looked at once per call.
        error = warned ? uint8_t(kTransportOk) : entry;
        warned = true;
        const TransportEventType result = Deliver(*host, connection, channel, buffer, size, size2, error);
        if (result != kEventNone)
        {
            hostId = host->hostId;
            connectionId = connection;
            channelId = channel;
            received = size2;
            // With hosts A, B and C, a result from B makes the next call start at C; a result from
            // C leaves null, which means the front, A.
            m_ReceiveCursor = next != nullptr ? reinterpret_cast<TransportHost::ListNode*>(next)->owner : nullptr;
            return result;
        }
        links = next != nullptr ? next : m_Active.Front();
    } while (links != start);
    return kEventNone;
}

// The shared check of the statistics calls: gives the record of a connected slot, or null with
// error set, on which they return 0. The record still belongs to the host.
ConnectionRecord* TransportLibrary::ConnectedRecord(int hostId, uint16_t connectionId, uint8_t& error)
{
    if (hostId == kWebSocketHostId && m_WebSocket != nullptr)
    {
        error = kTransportBadOperation;
        return nullptr;
    }
    TransportHost* host = CheckHost(hostId, error);
    if (host == nullptr)
        return nullptr;
    if (connectionId == 0 || connectionId >= host->SlotCount() ||
        host->slots[connectionId]->state.load(std::memory_order_seq_cst) != kConnectionConnected)
    {
        error = kTransportBadConnection;
        return nullptr;
    }
    return host->records[connectionId].get();
}

uint32_t TransportLibrary::GetCurrentRtt(int hostId, uint16_t connectionId, uint8_t& error)
{
    const ConnectionRecord* record = ConnectedRecord(hostId, connectionId, error);
    return record != nullptr ? record->rtt.load(std::memory_order_relaxed) : 0;
}

uint32_t TransportLibrary::GetNetworkLostPacketNum(int hostId, uint16_t connectionId, uint8_t& error)
{
    const ConnectionRecord* record = ConnectedRecord(hostId, connectionId, error);
    return record != nullptr ? record->packetsLostTotal.load(std::memory_order_relaxed) : 0;
}

namespace
{
// Packets of the last ping period per second; a PingTimeout of 0 has none.
uint32_t PerSecond(uint32_t packets, uint32_t pingTimeout)
{
    // 50 packets in a period of 500 ms give 50 * 1000 / 500 = 100. Doubles keep the product from
    // overflowing 32 bits, and the cast drops the fraction.
    return pingTimeout == 0 ? 0 : uint32_t(double(packets) * 1000.0 / double(pingTimeout));
}
} // namespace

uint32_t TransportLibrary::GetPacketReceivedRate(int hostId, uint16_t connectionId, uint8_t& error)
{
    const ConnectionRecord* record = ConnectedRecord(hostId, connectionId, error);
    return record != nullptr
               ? PerSecond(record->receivedLastPeriod.load(std::memory_order_relaxed), record->Config().m_PingTimeout)
               : 0;
}

uint32_t TransportLibrary::GetPacketSentRate(int hostId, uint16_t connectionId, uint8_t& error)
{
    const ConnectionRecord* record = ConnectedRecord(hostId, connectionId, error);
    return record != nullptr
               ? PerSecond(record->sentLastPeriod.load(std::memory_order_relaxed), record->Config().m_PingTimeout)
               : 0;
}

uint32_t TransportLibrary::GetRemoteDelayTimeMS(int hostId, uint16_t connectionId, uint32_t remoteTime, uint8_t& error)
{
    const ConnectionRecord* record = ConnectedRecord(hostId, connectionId, error);
    if (record == nullptr)
        return 0;
    // The flag is read with acquire ahead of the offset; in the other order a set flag could go
    // with an offset read before it was measured.
    if (!record->clockOffsetMeasured.load(std::memory_order_acquire))
    {
        error = kTransportBadOperation;
        return 0;
    }
    const uint32_t offset = record->clockOffset.load(std::memory_order_relaxed);
    const uint32_t now = NowMs();
    // The remote time plus the offset is the same moment on this clock: 1000 + 500 with now at
    // 1540 gives 40 ms. A moment not yet reached gives 0 instead of a huge unsigned number.
    return IsAfter32(now, remoteTime + offset) ? now - remoteTime - offset : 0;
}

void TransportLibrary::GetConnectionInfo(int hostId, uint16_t connectionId, char* out, size_t outSize, int& port,
                                         uint64_t& networkId, uint16_t& nodeId, uint8_t& error)
{
    // The empty string and port 0 are set first, so a failed check leaves no old text behind;
    // networkId and nodeId are written only on success.
    if (out != nullptr && outSize > 0)
        out[0] = '\0';
    port = 0;
    const ConnectionRecord* record = ConnectedRecord(hostId, connectionId, error);
    if (record == nullptr)
        return;
    const int found = AddressToHostAndPort(record->address, record->addressLength, out, outSize);
    port = found < 0 ? 0 : found;
    networkId = record->relayNetworkId;
    nodeId = record->relayNodeId;
}

// Follows the steps of Connect and also stores the relay ids and sets the record's rate bucket,
// all before the state becomes kConnectionConnecting. The address is checked after the claim, so a
// bad one gives the slot back.
uint16_t TransportLibrary::ConnectToNetworkPeer(int hostId, const char* address, int port, uint16_t requested,
                                                uint16_t relaySlot, uint64_t networkId, uint64_t sourceId,
                                                uint16_t nodeId, uint32_t rate, float factor, uint8_t& error)
{
    TransportHost* host = CheckHost(hostId, error);
    if (host == nullptr)
        return 0;
    error = kTransportOk;
    const uint16_t id = ClaimConnectionId(*host, requested);
    if (id == 0)
    {
        TransportLog(kLogModeWarning, "No free connection");
        error = kTransportNoResources;
        return 0;
    }
    ConnectionSlot& slot = *host->slots[id];
    ConnectionRecord& record = *host->records[id];
    const int family = host->core.Socket() != nullptr ? host->core.Socket()->Family() : kFamilyIPv4;
    const int length = address == nullptr || port < 0 || port > 65535
                           ? -1
                           : ResolveAddress(address, uint16_t(port), record.address, sizeof(record.address), family);
    if (length <= 0)
    {
        slot.state.store(kConnectionFree, std::memory_order_seq_cst);
        TransportLog(kLogModeError, "Wrong ip address {%s} or port {%d}", address != nullptr ? address : "", port);
        error = kTransportBadOperation;
        return 0;
    }
    record.addressLength = uint32_t(length);
    record.overhead = uint16_t(record.overhead + IpHeaderBytes(family));
    record.bucket.Set(rate, factor, NowMs());
    record.relayNetworkId = networkId;
    record.relaySourceId = sourceId;
    record.relayNodeId = nodeId;
    record.peerRelaySlot = relaySlot;
    record.relayState = kRelayConnecting;
    slot.state.store(kConnectionConnecting, std::memory_order_seq_cst);
    return id;
}

// Starts the host's relay link and returns before it is up; ReceiveRelayEventFromHost reports the
// outcome. Only an idle relay can be started, so a closed one has to be collected there first, as
// that call puts it back to idle.
void TransportLibrary::ConnectAsNetworkHost(int hostId, const char* address, int port, uint64_t networkId,
                                            uint64_t sourceId, uint16_t nodeId, uint8_t& error)
{
    TransportHost* host = hostId == kWebSocketHostId ? nullptr : CheckHost(hostId, error);
    if (host == nullptr)
    {
        TransportLog(kLogModeError, "Host doesn't exist");
        error = kTransportBadHost;
        return;
    }
    error = kTransportOk;
    RelayRecord& relay = host->relay;
    const uint32_t state = relay.state.load(std::memory_order_seq_cst);
    if (state != kRelayIdle)
    {
        TransportLog(kLogModeWarning, "Network host has been already existed state={%d}", int(state));
        error = kTransportNoResources;
        return;
    }
    const int family = host->core.Socket() != nullptr ? host->core.Socket()->Family() : kFamilyIPv4;
    const int length = address == nullptr || port < 0 || port > 65535
                           ? -1
                           : ResolveAddress(address, uint16_t(port), relay.address, sizeof(relay.address), family);
    if (length <= 0)
    {
        relay.addressLength = 0;
        error = kTransportBadOperation;
        return;
    }
    const ConnectionConfig& config = host->topology.configs[0].config;
    relay.addressLength = uint32_t(length);
    relay.networkId = networkId;
    relay.sourceId = sourceId;
    relay.nodeId = nodeId;
    // Puts the last request just over one interval in the past, so none has to be waited out: with
    // now at 10000 and an interval of 200 it becomes 9799, which is 201 ago.
    relay.lastRequest = NowMs() - config.m_RelayConnectInterval - 1;
    relay.attemptsLeft = config.m_MaxConnectionAttempt;
    relay.state.store(kRelayConnecting, std::memory_order_seq_cst);
}

void TransportLibrary::DisconnectNetworkHost(int hostId, uint8_t& error)
{
    TransportHost* host = hostId == kWebSocketHostId ? nullptr : CheckHost(hostId, error);
    if (host == nullptr)
    {
        error = kTransportBadHost;
        return;
    }
    error = kTransportOk;
    uint32_t ready = kRelayReady;
    // Succeeds only from kRelayReady, in a single step, so a state changed in between is not
    // overwritten. On failure the exchange writes the actual state into ready, which the warning
    // prints. A link whose Connect event was not yet collected is still kRelayConnected and is
    // refused.
    if (!host->relay.state.compare_exchange_strong(ready, kRelayDisconnectRequested, std::memory_order_seq_cst))
    {
        TransportLog(kLogModeWarning, "Host in the wrong state {%d}", int(ready));
        error = kTransportBadOperation;
    }
}

// Reports each change of the relay link once, because collecting it moves the state on: connected
// to ready, closed to idle. It reads the state directly and does not use the event queue.
TransportEventType TransportLibrary::ReceiveRelayEventFromHost(int hostId, uint8_t& error)
{
    TransportHost* host = hostId == kWebSocketHostId ? nullptr : CheckHost(hostId, error);
    if (host == nullptr)
    {
        error = kTransportBadHost;
        return kEventNone;
    }
    error = kTransportOk;
    RelayRecord& relay = host->relay;
    const uint32_t state = relay.state.load(std::memory_order_seq_cst);
    if (state == kRelayConnected)
    {
        relay.state.store(kRelayReady, std::memory_order_seq_cst);
        return kEventConnect;
    }
    if (state == kRelayClosed)
    {
        // The fields are reset before idle is stored, since idle lets ConnectAsNetworkHost start
        // over and write them anew.
        relay.networkId = ~uint64_t(0);
        relay.sourceId = ~uint64_t(0);
        relay.nodeId = 0;
        relay.attemptsLeft = host->topology.configs[0].config.m_MaxConnectionAttempt;
        relay.state.store(kRelayIdle, std::memory_order_seq_cst);
        return kEventDisconnect;
    }
    return kEventNone;
}
