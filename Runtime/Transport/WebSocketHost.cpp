/*
 * Carries messages between web socket clients and the library over two event buses, one for each
 * direction. Service drives everything on the network thread: the gate, libwebsockets and with it
 * Callback, the queued sends, and a timer wheel for pings and timeouts. A connection's Record goes
 * from free to established in Callback, to connected once Receive reports it, then through
 * disconnected back to free when Receive reports the end. A close asked for by Disconnect or by
 * the timeout passes through disconnect requested and is carried out in the writable callback.
 */
#include "Runtime/Transport/WebSocketHost.h"

#include "Runtime/Core/Logging/LogAssert.h"
#include "Runtime/Transport/TransportConnection.h"
#include "Runtime/Transport/TransportLibrary.h"

#include <libwebsockets.h>

#include <cstring>

namespace
{
const char kProtocolName[] = "queltgame";
const uint8_t kPingPayload[5] = {'p', 'i', 'n', 'g', 0};

// The third value makes libwebsockets keep one pointer for each connection, which comes back as
// user in the callback and holds the connection's Record. Create fills in the callback and the
// receive size; the entry with a null name ends the table.
lws_protocols gProtocols[] = {
    {kProtocolName, nullptr, sizeof(WebSocketHost::Record*), 0, 0, nullptr, 0},
    {nullptr, nullptr, 0, 0, 0, nullptr, 0},
};

// Passes the reason on as an int, so that the class's header can do without the libwebsockets one.
int WebSocketCallback(lws* connection, lws_callback_reasons reason, void* user, void* in, size_t length)
{
    return WebSocketHost::Callback(connection, int(reason), user, in, length);
}
} // namespace

WebSocketHost::WebSocketHost(TransportLibrary& library, const HostTopology& topology)
    : m_Library(library), m_Topology(topology), m_Count(topology.m_MaxDefaultConnections),
      m_Received("ReceivedEventBus", sizeof(TransportEvent), 61440, topology.m_ReceivedPoolSize),
      m_Sent("SentEventBus", sizeof(TransportEvent), 61440, topology.m_SentMessagePoolSize)
{
    const ConnectionConfig& config = m_Topology.configs[0].config;
    // One wheel slot covers half the ping timeout, and at least 1 ms because Schedule divides by
    // it. With a ping timeout of 500 and a disconnect timeout of 2000, slots are 250 ms long and
    // the wheel has 2000 / 250 + 1 = 9 of them.
    m_SlotLength = config.m_PingTimeout / 2 == 0 ? 1 : config.m_PingTimeout / 2;
    m_Slots = std::vector<LinkList>(config.m_DisconnectTimeout / m_SlotLength + 1);
    m_NextTick = NowMs();
    // Even with no connections the ring has one entry, as its size is used as a divisor and n - 1
    // as an index.
    const uint32_t n = m_Count == 0 ? 1 : m_Count;
    m_Ring.resize(n);
    for (uint32_t i = 0; i < n; ++i)
        m_Ring[i] = uint16_t(i + 1);
    m_Read.store(0);
    // Equal indexes mean that no id is free, so the entry at the write index cannot be taken yet.
    // With n = 4 the ring holds 1, 2, 3, 4, read is 0 and write is 3: ids 1 to 3 can be taken
    // before the two meet.
    m_Write.store(uint16_t(n - 1));
    // Record 0 stands for "none"; ids index the table directly.
    for (uint32_t i = 0; i <= m_Count; ++i)
    {
        m_Records.emplace_back(new Record());
        m_Records.back()->id = uint16_t(i);
        m_Records.back()->state.store(kConnectionFree);
    }
    // lws_write puts the frame header into the LWS_PRE bytes before the payload, so the buffer
    // must have that room in front.
    m_Ping.assign(LWS_PRE + sizeof(kPingPayload), 0);
    std::memcpy(m_Ping.data() + LWS_PRE, kPingPayload, sizeof(kPingPayload));
}

WebSocketHost* WebSocketHost::Create(TransportLibrary& library, const HostTopology& topology, const char* address,
                                     uint16_t port)
{
    std::unique_ptr<WebSocketHost> host(new WebSocketHost(library, topology));
    lws_set_log_level(LLL_ERR, nullptr);
    // The protocol table is global to the process and must be complete before the context is
    // created from it.
    gProtocols[0].callback = &WebSocketCallback;
    // Whole frames up to a packet buffer's room arrive in one callback.
    gProtocols[0].rx_buffer_size = library.ReceivedMessagesBus().DataRoom() + 1;
    lws_context_creation_info info;
    std::memset(&info, 0, sizeof(info));
    // The gate listens; libwebsockets serves the streams it hands over.
    info.port = CONTEXT_PORT_NO_LISTEN;
    info.protocols = gProtocols;
    // Callback gets this pointer back through lws_context_user; it is how a static function finds
    // its host.
    info.user = host.get();
    // With -1 for both, libwebsockets leaves the process's user and group as they are.
    info.gid = -1;
    info.uid = -1;
    // No context is made when the gate cannot listen, so the one null test below covers both
    // failures. The unique_ptr then destroys the half-built host; on success the caller owns it.
    if (host->m_Gate.Listen(address, port))
        host->m_Context = lws_create_context(&info);
    if (host->m_Context == nullptr)
    {
        TransportLog(kLogModeError, "libwebsocket init failed");
        TransportLog(kLogModeError, "Cannot initialize web socket server");
        return nullptr;
    }
    return host.release();
}

WebSocketHost::~WebSocketHost()
{
    for (LinkList& slot : m_Slots)
        slot.UnlinkAll();
    // Destroying the context can still run the closed callback, which uses the records and posts
    // to m_Received. So it goes before the buses are drained and while the records are alive.
    if (m_Context != nullptr)
        lws_context_destroy(m_Context);
    // An event that Receive held back for a larger buffer is no longer on the bus, so the loop
    // below would miss it.
    ReleaseEvent(m_Delivering);
    MessageBus& received = m_Library.ReceivedMessagesBus();
    while (TransportEvent* event = m_Received.Take())
        if (event->buffer != nullptr)
            received.Release(event->buffer, false);
    MessageBus& sent = m_Library.SentMessagesBus();
    while (TransportEvent* event = m_Sent.Take())
        if (event->buffer != nullptr)
            sent.Release(event->buffer, true);
    // Events that Service had already moved to a record's queue are not on m_Sent either and are
    // given back here.
    for (std::unique_ptr<Record>& record : m_Records)
        DropOutgoing(*record);
}

// Gives a sent event and its packet buffer back to their pools. Disconnect's events have no
// buffer.
void WebSocketHost::ReleaseSent(TransportEvent* event)
{
    if (event->buffer != nullptr)
        m_Library.SentMessagesBus().Release(event->buffer, false);
    event->buffer = nullptr;
    m_Sent.Recycle(event);
}

void WebSocketHost::DropOutgoing(Record& record)
{
    for (TransportEvent* event : record.outgoing)
        ReleaseSent(event);
    record.outgoing.clear();
    record.pingDue = false;
}

void WebSocketHost::Write(Record& record)
{
    // libwebsockets takes writes only here, when the socket has room; what
    // it cannot send at once it keeps and reports the pipe choked.
    if (record.pingDue)
    {
        // Cleared before writing, so one expiry of the timer gives one ping. The ping goes ahead
        // of queued messages.
        record.pingDue = false;
        lws_write(record.connection, m_Ping.data() + LWS_PRE, sizeof(kPingPayload), LWS_WRITE_PING);
    }
    while (!record.outgoing.empty() && !lws_send_pipe_choked(record.connection))
    {
        TransportEvent* event = record.outgoing.front();
        record.outgoing.pop_front();
        lws_write(record.connection, event->data, event->length, LWS_WRITE_BINARY);
        ReleaseSent(event);
    }
    // A writable request is good for one callback only, so whatever is left needs a new one.
    if (!record.outgoing.empty())
        lws_callback_on_writable(record.connection);
}

void WebSocketHost::ReleaseEvent(TransportEvent* event)
{
    if (event == nullptr)
        return;
    if (event->buffer != nullptr)
        m_Library.ReceivedMessagesBus().Release(event->buffer, false);
    event->buffer = nullptr;
    m_Received.Recycle(event);
}

// Moves the record to the slot that comes due after about timeoutMs, leaving its old slot, so a
// record waits in one slot at a time. With 250 ms slots, 500 gives k = 2: two slots past the
// current one.
void WebSocketHost::Schedule(Record& record, uint32_t timeoutMs)
{
    uint32_t k = timeoutMs / m_SlotLength;
    if (k < 1)
        k = 1;
    // A k equal to the slot count would wrap round to the current slot and come due at the next
    // tick, far too early.
    if (k >= m_Slots.size())
    {
        TransportLog(kLogModeError, "Requested timeout for ping is to big: {%d}", int(timeoutMs));
        return;
    }
    record.links.Unlink();
    m_Slots[(m_Current + k) % m_Slots.size()].PushBack(record.links);
}

// Tells the library's thread that a connection began or ended. Both kinds look alike, an event
// with no buffer; Receive tells them apart by the record's state, so the state must be stored
// before this is called.
void WebSocketHost::PostConnectionEvent(uint16_t id)
{
    // Never dropped for a full bus: the user's taking it returns the id.
    TransportEvent* event = m_Received.Allocate();
    if (event == nullptr)
        return;
    std::memset(static_cast<void*>(event), 0, sizeof(*event));
    event->hostId = kWebSocketHostId;
    event->connectionId = id;
    m_Received.Post(event);
}

int WebSocketHost::Callback(lws* connection, int reason, void* user, void* in, size_t length)
{
    lws_context* context = lws_get_context(connection);
    WebSocketHost* self = context != nullptr ? static_cast<WebSocketHost*>(lws_context_user(context)) : nullptr;
    Record** slot = static_cast<Record**>(user);
    // Null for callbacks without session data, for a client that got no id, and after the teardown
    // below.
    Record* record = slot != nullptr ? *slot : nullptr;
    if (self == nullptr)
        return 0;
    const ConnectionConfig& config = self->m_Topology.configs[0].config;
    const uint32_t now = NowMs();
    switch (reason)
    {
    case LWS_CALLBACK_FILTER_PROTOCOL_CONNECTION:
    {
        // RFC 6455 knows version 13 alone; libwebsockets would take any
        // other (or none) as 13.
        char version[8] = {};
        // A header that is missing or does not fit gives no positive length and is logged as
        // "none".
        const int n = lws_hdr_copy(connection, version, sizeof(version), WSI_TOKEN_VERSION);
        if (n > 0 && std::strcmp(version, "13") == 0)
            return 0;
        uint64_t heldBack = 0;
        if (self->m_Refusals.Allow(0, 0, NowMsDouble() / 1000.0, heldBack))
            TransportLog(kLogModeWarning, "Web socket handshake of version {%s} refused: only 13 is spoken",
                         n > 0 ? version : "none");
        return 1;
    }
    case LWS_CALLBACK_ESTABLISHED:
    {
        if (slot != nullptr)
            *slot = nullptr;
        const uint16_t read = self->m_Read.load(std::memory_order_relaxed);
        // Acquire pairs with the store in Receive, so the id written into the ring there is
        // visible here. The read index is changed by this thread alone and can be loaded relaxed.
        const uint16_t write = self->m_Write.load(std::memory_order_acquire);
        if (read == write || slot == nullptr)
        {
            // No id is free. The writable callback asked for here finds no record and closes the
            // connection by returning -1.
            lws_callback_on_writable(connection);
            return 0;
        }
        const uint16_t id = self->m_Ring[read];
        self->m_Read.store(uint16_t((read + 1) % self->m_Ring.size()), std::memory_order_release);
        Record& taken = *self->m_Records[id];
        taken.connection = connection;
        taken.lastActivity = now;
        // Stored after the record's fields are filled and before the event is posted, since
        // Receive reports a connect only if it finds this state.
        taken.state.store(kConnectionEstablished, std::memory_order_seq_cst);
        *slot = &taken;
        self->PostConnectionEvent(id);
        self->Schedule(taken, config.m_PingTimeout);
        return 0;
    }
    case LWS_CALLBACK_RECEIVE:
    {
        if (record == nullptr)
            return 0;
        const uint32_t state = record->state.load(std::memory_order_seq_cst);
        // Established counts too: a client may send before the library's thread has taken the
        // connect event. Once a disconnect is requested, what arrives is ignored.
        if (state != kConnectionConnected && state != kConnectionEstablished)
            return 0;
        MessageBus& bus = self->m_Library.ReceivedMessagesBus();
        // libwebsockets hands a message over in parts when it came in
        // continuation frames or in pieces from the socket: join them, and
        // drop the whole of one past a buffer. Empty messages are ignored.
        const uint8_t* piece = static_cast<const uint8_t*>(in);
        std::vector<uint8_t>& assembly = record->assembly;
        if (!record->assemblyTooLong && length > 0)
        {
            // The extra byte is the channel id, which is not copied to the packet buffer. With
            // room for 1000 bytes, a message of 1001 still fits. Past that, the flag makes the
            // remaining pieces be skipped until the final one resets it.
            if (assembly.size() + length > size_t(bus.DataRoom()) + 1)
            {
                record->assemblyTooLong = true;
                assembly.clear();
            }
            else
                assembly.insert(assembly.end(), piece, piece + length);
        }
        if (!lws_is_final_fragment(connection))
            return 0;
        const bool tooLong = record->assemblyTooLong;
        record->assemblyTooLong = false;
        length = assembly.size();
        if (tooLong || length < 1)
        {
            assembly.clear();
            return 0;
        }
        // A channel the host's configuration does not have closes the
        // connection, as on a UDP host.
        if (assembly[0] >= config.ChannelSize())
        {
            uint64_t heldBack = 0;
            if (self->m_Refusals.Allow(1, 1, NowMsDouble() / 1000.0, heldBack))
                TransportConsole("Warning: Received packet contains message for non-existing channel. Possible hack "
                                 "attack, connection will be closed. Connection {%d}, channel {%d}\n",
                                 int(record->id), int(assembly[0]));
            assembly.clear();
            static const char why[] = "no such channel";
            lws_close_reason(connection, LWS_CLOSE_STATUS_POLICY_VIOLATION,
                             reinterpret_cast<unsigned char*>(const_cast<char*>(why)), sizeof(why) - 1);
            // The reason set above goes out with the close that -1 brings about; the closed
            // callback then tears the record down.
            return -1;
        }
        TransportEvent* event = self->m_Received.AllocateChecked();
        // Without an event no buffer is asked for, so one null test covers both. An event that got
        // no buffer must go back to its pool; the message is lost but the connection stays.
        PacketBuffer* buffer = event != nullptr ? bus.AllocateChecked(uint32_t(length - 1)) : nullptr;
        if (buffer == nullptr)
        {
            if (event != nullptr)
                self->m_Received.Free(event);
            assembly.clear();
            TransportLog(kLogModeError, "No free events for incoming message");
            return 0;
        }
        const uint8_t* bytes = assembly.data();
        if (length > 1)
            std::memcpy(buffer->data, bytes + 1, length - 1);
        buffer->length = uint16_t(length - 1);
        std::memset(static_cast<void*>(event), 0, sizeof(*event));
        // The buffer marks the event as data, even when the message is only a channel byte and its
        // length is 0. Bytes 2, 10, 20, 30 become channel 2 with length 3.
        event->buffer = buffer;
        event->data = buffer->data;
        event->length = uint16_t(length - 1);
        event->hostId = kWebSocketHostId;
        event->connectionId = record->id;
        event->channelId = bytes[0];
        assembly.clear();
        self->m_Received.Post(event);
        record->lastActivity = now;
        // Traffic pushes the ping back, so pings go to connections that have been quiet.
        self->Schedule(*record, config.m_PingTimeout);
        return 0;
    }
    case LWS_CALLBACK_RECEIVE_PONG:
        if (record != nullptr)
        {
            record->lastActivity = now;
            self->Schedule(*record, config.m_PingTimeout);
        }
        return 0;
    case LWS_CALLBACK_CLOSED:
    case LWS_CALLBACK_SERVER_WRITEABLE:
    {
        if (record == nullptr)
            return -1;
        const uint32_t state = record->state.load(std::memory_order_seq_cst);
        if (state == kConnectionDisconnected || state == kConnectionFree)
            return reason == LWS_CALLBACK_CLOSED ? 0 : -1;
        // A writable callback in a live state just sends. In the disconnect requested state it
        // falls through to the teardown, and -1 makes libwebsockets close the socket.
        if (reason == LWS_CALLBACK_SERVER_WRITEABLE &&
            (state == kConnectionConnected || state == kConnectionEstablished))
        {
            self->Write(*record);
            return 0;
        }
        self->DropOutgoing(*record);
        record->assembly.clear();
        record->assemblyTooLong = false;
        record->links.Unlink();
        record->connection = nullptr;
        *slot = nullptr;
        // Comes after the cleanup because Receive may free the id as soon as it sees this state,
        // even from an older event. The cleared slot above keeps the closed callback that follows
        // a -1 from posting a second disconnect.
        record->state.store(kConnectionDisconnected, std::memory_order_seq_cst);
        self->PostConnectionEvent(record->id);
        return -1;
    }
    default:
        return 0;
    }
}

void WebSocketHost::Service()
{
    m_Gate.PumpIn(m_Context);
    // A negative wait polls without blocking.
    lws_service(m_Context, -1);
    m_Gate.PumpOut();
    if (m_Gate.TakeRefusals() != 0)
    {
        uint64_t heldBack = 0;
        if (m_Refusals.Allow(2, 2, NowMsDouble() / 1000.0, heldBack))
            TransportLog(kLogModeWarning, "Web socket client frame not masked: connection closed");
    }
    // Bounds the sends taken in one pass, so that a busy sender does not keep the timers waiting.
    // A pool of 128 gives 127; a pool of 0 is tested first, as the unsigned subtraction would
    // wrap.
    const uint32_t budget = m_Topology.sentMessagePoolSize > 0 ? m_Topology.sentMessagePoolSize - 1u : 0u;
    for (uint32_t i = 0; i < budget; ++i)
    {
        TransportEvent* event = m_Sent.Take();
        if (event == nullptr)
            break;
        Record* record = event->connectionId <= m_Count ? m_Records[event->connectionId].get() : nullptr;
        const uint32_t state = record != nullptr ? record->state.load(std::memory_order_seq_cst) : kConnectionFree;
        if (state == kConnectionConnected && record->connection != nullptr && event->buffer != nullptr)
        {
            // Written in order from the writable callback.
            record->outgoing.push_back(event);
            lws_callback_on_writable(record->connection);
            // The record's queue owns the event now, so it must not reach the ReleaseSent below.
            continue;
        }
        // A disconnect event only asks for the writable callback, which does the closing. Messages
        // still on the bus at that point are released unsent.
        if (state == kConnectionDisconnectRequested && record->connection != nullptr)
            lws_callback_on_writable(record->connection);
        ReleaseSent(event);
    }
    const ConnectionConfig& config = m_Topology.configs[0].config;
    const uint32_t now = NowMs();
    // Steps by whole slots, so a late pass works through each slot it missed.
    while (IsAfter32(now, m_NextTick))
    {
        // Emptied into a local list because Schedule may put a record back into the same slot:
        // with 3 slots and k = 2, a record from slot 0 lands in (1 + 2) % 3 = 0 and would
        // otherwise come up again at once.
        LinkList due;
        m_Slots[m_Current].SpliceInto(due);
        m_Current = (m_Current + 1) % uint32_t(m_Slots.size());
        m_NextTick += m_SlotLength;
        while (ListLinks* links = due.PopFront())
        {
            // Works only while links is the first member of Record.
            Record& record = *reinterpret_cast<Record*>(links);
            if (record.connection == nullptr)
                continue;
            // Sending a ping does not count as activity; a pong or a complete message accepted in
            // Callback does. A record that has timed out is not scheduled again, as its next
            // writable callback closes it.
            if (IsAfter32(now, record.lastActivity + config.m_DisconnectTimeout))
            {
                record.state.store(kConnectionDisconnectRequested, std::memory_order_seq_cst);
                lws_callback_on_writable(record.connection);
                continue;
            }
            record.pingDue = true;
            lws_callback_on_writable(record.connection);
            Schedule(record, config.m_PingTimeout);
        }
    }
}

// Copies the message into a packet buffer and queues it for Service. True means queued, not sent:
// if the connection ends first, the message is dropped.
bool WebSocketHost::Send(uint16_t connectionId, uint8_t channelId, const void* bytes, int length, uint8_t& error)
{
    if (connectionId == 0 || connectionId > m_Count)
    {
        error = kTransportBadConnection;
        return false;
    }
    // A closed connection's messages would only be dropped: say so.
    if (m_Records[connectionId]->state.load(std::memory_order_seq_cst) != kConnectionConnected)
    {
        TransportLog(kLogModeWarning, "Attempt to send to not connected connection {%d}", int(connectionId));
        error = kTransportBadConnection;
        return false;
    }
    MessageBus& bus = m_Library.SentMessagesBus();
    // The buffer holds LWS_PRE bytes for the frame header, the channel byte and the message. If
    // LWS_PRE is 16 and the room is 1000, a message may have 983 bytes.
    if (uint32_t(length) + LWS_PRE + 1 > bus.DataRoom())
    {
        error = kTransportMessageTooLong;
        return false;
    }
    TransportEvent* event = m_Sent.AllocateChecked();
    if (event == nullptr)
    {
        error = kTransportNoResources;
        return false;
    }
    PacketBuffer* buffer = bus.AllocateChecked(uint32_t(LWS_PRE + 1 + length));
    if (buffer == nullptr)
    {
        m_Sent.Free(event);
        error = kTransportNoResources;
        return false;
    }
    buffer->data[LWS_PRE] = channelId;
    std::memcpy(buffer->data + LWS_PRE + 1, bytes, size_t(length));
    buffer->length = uint16_t(LWS_PRE + 1 + length);
    std::memset(static_cast<void*>(event), 0, sizeof(*event));
    event->buffer = buffer;
    // Points at the channel byte, past the header room, since this is where lws_write expects the
    // payload to start. The event's length leaves that room out, the buffer's counts it.
    event->data = buffer->data + LWS_PRE;
    event->length = uint16_t(length + 1);
    event->channelId = channelId;
    event->connectionId = connectionId;
    event->hostId = kWebSocketHostId;
    m_Sent.Post(event);
    error = kTransportOk;
    return true;
}

// Asks for a close; the end itself is reported later by Receive. Messages not yet written are
// dropped. A second call fails with kTransportBadOperation, as the state is no longer connected.
bool WebSocketHost::Disconnect(uint16_t connectionId, uint8_t& error)
{
    if (connectionId == 0 || connectionId > m_Count)
    {
        error = kTransportBadConnection;
        return false;
    }
    Record& record = *m_Records[connectionId];
    if (record.state.load(std::memory_order_seq_cst) != kConnectionConnected)
    {
        error = kTransportBadOperation;
        return false;
    }
    // Taken before the state changes, so a failure here leaves the connection as it was.
    TransportEvent* event = m_Sent.AllocateChecked();
    if (event == nullptr)
    {
        error = kTransportNoResources;
        return false;
    }
    std::memset(static_cast<void*>(event), 0, sizeof(*event));
    event->connectionId = connectionId;
    event->hostId = kWebSocketHostId;
    // Must come before the post: Service acts on the state it finds when it takes the event.
    record.state.store(kConnectionDisconnectRequested, std::memory_order_seq_cst);
    m_Sent.Post(event);
    error = kTransportOk;
    return true;
}

int WebSocketHost::Receive(uint16_t& connectionId, uint8_t& channelId, void* buffer, int size, int& received,
                           uint8_t& error)
{
    error = kTransportOk;
    // A message that did not fit last time is delivered before anything new.
    TransportEvent* event = m_Delivering;
    m_Delivering = nullptr;
    if (event == nullptr)
        event = m_Received.Take();
    if (event == nullptr)
        return kEventNone;
    if (event->buffer == nullptr)
    {
        Record& record = *m_Records[event->connectionId];
        m_Received.Recycle(event);
        connectionId = record.id;
        channelId = 0;
        received = 0;
        // The state now counts, not the one at posting. If a client left before its connect event
        // was taken, that event reports the disconnect and frees the id; the second one then finds
        // the record free, or in use again, and goes by that.
        const uint32_t state = record.state.load(std::memory_order_seq_cst);
        if (state == kConnectionEstablished)
        {
            record.state.store(kConnectionConnected, std::memory_order_seq_cst);
            return kEventConnect;
        }
        if (state == kConnectionDisconnected)
        {
            // Free must be stored before the id goes back into the ring. The other way round, the
            // network thread could take the id and have its established state overwritten.
            record.state.store(kConnectionFree, std::memory_order_seq_cst);
            const uint16_t write = m_Write.load(std::memory_order_relaxed);
            m_Ring[write] = record.id;
            m_Write.store(uint16_t((write + 1) % m_Ring.size()), std::memory_order_seq_cst);
            return kEventDisconnect;
        }
        return kEventNone;
    }
    // Set before the size test, so a caller whose buffer is too small learns the length it needs
    // and can call again for the same message.
    received = event->length;
    if (buffer == nullptr || size < int(event->length))
    {
        error = kTransportMessageTooLong;
        m_Delivering = event;
        return kEventData;
    }
    if (event->length != 0)
        std::memcpy(buffer, event->data, event->length);
    connectionId = event->connectionId;
    channelId = event->channelId;
    ReleaseEvent(event);
    return kEventData;
}
