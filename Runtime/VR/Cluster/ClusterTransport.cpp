/*
 * Carries the cluster's start, frame state and ack messages between one master and its slaves,
 * over a transport host private to each node. The master polls its host until enough connections
 * have sent a valid hello, sends the start, then publishes each state and waits for the acks. A
 * slave connects, sends its hello when the connection stands, waits for the start, then takes
 * states and acks them by frame number. The master's subscriber list ties its steps together: the
 * hello fills it, start and publish walk it, and a disconnect or a missing ack shrinks it.
 */
#include "Runtime/VR/Cluster/ClusterTransport.h"

#include "Runtime/Core/Allocator/MemoryMacros.h"
#include "Runtime/Core/Logging/LogAssert.h"
#include "Runtime/Core/Utilities/StringFormat.h"
#include "Runtime/Transport/TransportLibrary.h"
#include "Runtime/Transport/UdpSocket.h"
#include "Runtime/VR/Cluster/ClusterFrameState.h"

#include <algorithm>
#include <chrono>
#include <cstring>
#include <thread>

namespace ClusterTransportSteps
{
// A wait's pause between two polls that found nothing.
void Pause()
{
    // Short against the millisecond time-outs, so a wait notices a new message soon without
    // keeping a core busy.
    std::this_thread::sleep_for(std::chrono::microseconds(250));
}

// Whether more than the time-out has passed since start, on the
// transport's wrapping millisecond clock.
bool Expired(uint32_t start, uint32_t now, uint32_t timeoutMs)
{
    // The unsigned difference stays right when the clock wraps: start 0xFFFFFFF0 and now
    // 0x00000010 give 32. The comparison is strict, so 32 ms are not yet expired for a time-out of
    // 32 but are for one of 31.
    return uint32_t(now - start) > timeoutMs;
}

GlobalConfig ClusterGlobalConfig()
{
    GlobalConfig config;
    config.m_ThreadAwakeTimeout = 1;
    return config;
}

// The master's addresses are dotted quads: a name is never looked up.
const size_t kMaxMasterAddressLength = 127;
} // namespace ClusterTransportSteps

HostTopology MakeClusterHostTopology(uint16_t maxConnections)
{
    ConnectionConfig config;
    config.m_DisconnectTimeout = 100000;
    config.m_MinUpdateTimeout = 1;
    // Channels are numbered in the order they are added, so these three calls must stay in step
    // with ClusterChannel: start is 0, ack is 1, state is 2. Both ends build their topology here,
    // which keeps their configurations equal.
    config.AddChannel(kQosReliableSequenced);
    config.AddChannel(kQosReliableSequenced);
    config.AddChannel(kQosUnreliableFragmented);
    return HostTopology(config, maxConnections);
}

ClusterTransport::ClusterTransport()
{
    const GlobalConfig config = ClusterTransportSteps::ClusterGlobalConfig();
    m_Library = QUELT_NEW(TransportLibrary, kMemClusterRenderer)(&config);
}

ClusterTransport::~ClusterTransport()
{
    QUELT_DELETE(m_Library, kMemClusterRenderer);
}

uint32_t ClusterTransport::Now() const
{
    return m_Library->GetNetworkTimestamp();
}

uint16_t ClusterTransport::GetLocalPort() const
{
    // The port is read from the host's socket, not from the address that was asked for.
    const TransportHost* host = m_Library->HostAt(m_HostId);
    return host != nullptr ? LocalPort(host->core.SocketHandle()) : 0;
}

int ClusterTransport::OpenSocket(const char* address, uint16_t maxConnections)
{
    ClusterAddress parsed;
    if (!ParseClusterAddress(address, parsed))
        return -1;
    // At least one connection is configured, so a master set up for 0 nodes still gets a valid
    // topology.
    const HostTopology topology = MakeClusterHostTopology(std::max<uint16_t>(maxConnections, 1));
    // An address for any host is passed as a null host name; parsed.host is used only when a
    // specific one was given.
    return m_Library->AddHost(topology, parsed.anyHost ? nullptr : parsed.host.c_str(), parsed.port, 0, 0);
}

void ClusterTransport::LogError(const char* step, uint8_t error) const
{
    ErrorString(Format("%s QNET Error code: %d", step, int(error)).c_str());
}

ClusterMasterTransport::ClusterMasterTransport(const char* address, int nodeCount, const std::string& secret)
{
    m_Secret = secret;
    // The clamp comes before the narrowing cast: 70000 would otherwise turn into 4464, and here
    // becomes 65534. A negative count becomes 0, which OpenSocket raises to 1.
    m_HostId = OpenSocket(address, uint16_t(std::clamp(nodeCount, 0, 65534)));
    // A failed open does not stop construction. The id stays -1, and WaitForSubscribers tests for
    // it before it polls.
    if (m_HostId == -1)
        ErrorString("Master : Failed to open socket.");
    else
        printf_console("Master : listening on port %d for %d slaves.\n", int(GetLocalPort()), nodeCount);
}

TransportEventType ClusterMasterTransport::ReceiveSmall(uint16_t& connection, uint8_t& channel, uint8_t* buffer,
                                                        int size, int& received, uint8_t& error)
{
    error = kTransportOk;
    TransportEventType event = m_Library->ReceiveFromHost(m_HostId, connection, channel, buffer, size, received, error);
    // A message that does not fit stays in the transport's queue, so it must be taken out with a
    // larger buffer or the next poll would meet it again.
    if (error == kTransportMessageTooLong)
    {
        // Slaves send only acks and hellos: a longer message is taken into
        // a buffer of the largest size and dropped.
        std::vector<uint8_t> drop(kClusterMaxMessageBytes);
        // The first receive's error is cleared so that the caller sees only the result of the
        // second one.
        error = kTransportOk;
        event =
            m_Library->ReceiveFromHost(m_HostId, connection, channel, drop.data(), int(drop.size()), received, error);
        // The data event becomes "nothing received", so callers neither parse their untouched
        // buffer nor count the message. Any other event passes through unchanged.
        received = 0;
        if (event == kEventData)
            event = kEventNone;
    }
    return event;
}

// Meant for connections that are still pending: it takes them out of m_Pending and leaves
// m_Subscribers alone.
void ClusterMasterTransport::Refuse(uint16_t connection, const char* fault)
{
    ErrorString(Format("Master : connection %d did not prove the cluster's secret (%s); it is disconnected.",
                       int(connection), fault)
                    .c_str());
    uint8_t error = kTransportOk;
    m_Library->Disconnect(m_HostId, connection, error);
    // Once out of the list, data still arriving from this connection fails the pending test in
    // WaitForSubscribers. SendStart walks a copy of m_Pending because this erase would invalidate
    // its iterators.
    m_Pending.erase(std::remove(m_Pending.begin(), m_Pending.end(), connection), m_Pending.end());
}

bool ClusterMasterTransport::WaitForSubscribers(int count, uint32_t timeoutMs)
{
    using namespace ClusterTransportSteps;
    // Without a host nobody can subscribe, so only a wait for no slaves at all succeeds.
    if (m_HostId == -1)
        return count <= 0;
    const uint32_t start = Now();
    // Room for a header and a tag is enough for a hello, which has no payload. Anything longer is
    // dropped by ReceiveSmall.
    uint8_t buffer[kClusterHeaderBytes + kClusterTagBytes];
    auto remove = [](std::vector<uint16_t>& list, uint16_t c)
    { list.erase(std::remove(list.begin(), list.end(), c), list.end()); };
    auto has = [](const std::vector<uint16_t>& list, uint16_t c)
    { return std::find(list.begin(), list.end(), c) != list.end(); };
    while (int(m_Subscribers.size()) < count)
    {
        uint16_t connection = 0;
        uint8_t channel = 0;
        int received = 0;
        uint8_t error = kTransportOk;
        const TransportEventType event = ReceiveSmall(connection, channel, buffer, sizeof(buffer), received, error);
        // Only a bad host ends the wait. After any other error the event is still looked at, so a
        // disconnect that comes with an error code still updates the lists.
        if (error != kTransportOk)
        {
            LogError("Failed to wait for subscriber.", error);
            if (error == kTransportBadHost)
                return false;
        }
        // A connection subscribes once its hello proves the secret.
        if (event == kEventConnect)
            m_Pending.push_back(connection);
        else if (event == kEventDisconnect)
        {
            // The connection may be in either list, so both are cleaned. If one of two subscribers
            // drops while three are wanted, the count falls to 1 and the loop waits for two more.
            remove(m_Pending, connection);
            remove(m_Subscribers, connection);
        }
        else if (event == kEventData && has(m_Pending, connection))
        {
            ClusterMessageHeader header;
            const char* fault = nullptr;
            if (!ParseClusterMessage(m_Secret, buffer, size_t(received), header, fault))
                Refuse(connection, fault);
            else if (header.kind != kClusterMessageHello || channel != kClusterAckChannel)
                Refuse(connection, "its first message is no hello");
            else
            {
                // Moving the connection keeps it in one list at a time, and a second hello from it
                // is ignored because it is no longer pending.
                remove(m_Pending, connection);
                m_Subscribers.push_back(connection);
                printf_console("Master : connection %d subscribed (%d of %d slaves).\n", int(connection),
                               int(m_Subscribers.size()), count);
            }
        }
        else if (event == kEventNone)
        {
            if (Expired(start, Now(), timeoutMs))
            {
                ErrorString(Format("Master : %d of %d slaves subscribed before the start time-out of %u ms; the "
                                   "cluster starts with them.",
                                   int(m_Subscribers.size()), count, timeoutMs)
                                .c_str());
                // The subscribers found so far are kept: with 2 of 3 present, the caller gets
                // false, but a following SendStart still reaches those 2.
                return false;
            }
            Pause();
        }
    }
    return true;
}

void ClusterMasterTransport::SendStart()
{
    // The start has no payload and carries frame 0. It is the same for all slaves, so it is built
    // once.
    const std::vector<uint8_t> message = MakeClusterMessage(m_Secret, kClusterMessageStart, 0, nullptr, 0);
    for (uint16_t connection : m_Subscribers)
    {
        uint8_t error = kTransportOk;
        // A failed send is only logged and the slave stays subscribed; if it then never acks,
        // WaitForAcks removes it.
        if (!m_Library->Send(m_HostId, connection, kClusterStartChannel, message.data(), int(message.size()), error))
            LogError("Failed to send start message.", error);
    }
    // Those that did not prove the secret in time take no part.
    for (uint16_t connection : std::vector<uint16_t>(m_Pending))
        Refuse(connection, "no hello before the start");
}

// The message must already be complete, with header and tag, made with the same secret and of the
// state kind, because the slave parses the bytes as they arrive. It is sent once on the unreliable
// channel: a slave that misses it cannot ack the frame and is dropped when WaitForAcks times out.
void ClusterMasterTransport::Publish(const std::vector<uint8_t>& message)
{
    for (uint16_t connection : m_Subscribers)
    {
        uint8_t error = kTransportOk;
        if (!m_Library->Send(m_HostId, connection, kClusterStateChannel, message.data(), int(message.size()), error))
            LogError("Failed to publish.", error);
    }
}

void ClusterMasterTransport::WaitForAcks(uint32_t frame, uint32_t timeoutMs)
{
    using namespace ClusterTransportSteps;
    std::vector<uint16_t> acked;
    const uint32_t start = Now();
    uint8_t buffer[kClusterHeaderBytes + kClusterTagBytes];
    auto subscribed = [this](uint16_t c)
    { return std::find(m_Subscribers.begin(), m_Subscribers.end(), c) != m_Subscribers.end(); };
    // Comparing sizes is enough because acked holds only current subscribers, each once. With 3
    // subscribers and 2 acks, a disconnect of the third makes it 2 against 2 and the wait ends at
    // once.
    while (acked.size() < m_Subscribers.size())
    {
        uint16_t connection = 0;
        uint8_t channel = 0;
        int received = 0;
        uint8_t error = kTransportOk;
        const TransportEventType event = ReceiveSmall(connection, channel, buffer, sizeof(buffer), received, error);
        if (error != kTransportOk)
        {
            LogError("Failed to read ack.", error);
            // Leaving here skips the time-out branch, so no subscriber is dropped because the
            // master's own host is gone.
            if (error == kTransportBadHost)
                break;
        }
        if (event == kEventData)
        {
            ClusterMessageHeader header;
            const char* fault = nullptr;
            // The frame must match exactly: while waiting for frame 42, a late ack for 41 does not
            // count. The last test keeps a repeated ack from being counted twice. Data that fails
            // any test is passed over without a log.
            if (channel == kClusterAckChannel && subscribed(connection) &&
                ParseClusterMessage(m_Secret, buffer, size_t(received), header, fault) &&
                header.kind == kClusterMessageAck && header.frame == frame &&
                std::find(acked.begin(), acked.end(), connection) == acked.end())
                acked.push_back(connection);
            // No pause after an event, so further acks already waiting are read straight away.
            continue;
        }
        if (event == kEventDisconnect)
        {
            m_Subscribers.erase(std::remove(m_Subscribers.begin(), m_Subscribers.end(), connection),
                                m_Subscribers.end());
            // The ack must go with its subscriber. With subscribers 1 and 2 and only 1 acked,
            // losing 1 would otherwise leave one ack against one subscriber and end the wait
            // before 2 has answered.
            acked.erase(std::remove(acked.begin(), acked.end(), connection), acked.end());
            continue;
        }
        if (event == kEventConnect)
        {
            // Late comers take no part in a started cluster.
            uint8_t ignored = kTransportOk;
            m_Library->Disconnect(m_HostId, connection, ignored);
            continue;
        }
        if (Expired(start, Now(), timeoutMs))
        {
            std::vector<uint16_t> kept;
            for (uint16_t c : m_Subscribers)
                if (std::find(acked.begin(), acked.end(), c) != acked.end())
                    kept.push_back(c);
                else
                    WarningString(Format("Master : the slave on connection %d did not ack frame %u within %u ms and "
                                         "is dropped.",
                                         int(c), frame, timeoutMs)
                                      .c_str());
            // A dropped slave only leaves the list: Publish no longer sends to it, and its later
            // acks fail the subscribed test.
            m_Subscribers.swap(kept);
            break;
        }
        Pause();
    }
}

ClusterSlaveTransport::ClusterSlaveTransport(const char* listenAddress, const char* masterAddress,
                                             const std::string& secret)
    : m_Buffer(64)
{
    m_Secret = secret;
    const size_t length = masterAddress != nullptr ? std::strlen(masterAddress) : 0;
    // The length is tested before parsing, so an overlong address leaves m_HasMasterAddress false
    // and Subscribe refuses to connect.
    if (length > ClusterTransportSteps::kMaxMasterAddressLength)
        ErrorString("Slave : the master's address holds more than 127 characters.");
    else
        m_HasMasterAddress = ParseClusterAddress(masterAddress, m_Master) && !m_Master.anyHost;
    if (!m_HasMasterAddress)
        ErrorString(
            Format("Slave : no master to connect to at \"%.127s\".", masterAddress ? masterAddress : "").c_str());
    // The slave opens its socket even without a usable master address; it needs a single
    // connection, the one to the master.
    m_HostId = OpenSocket(listenAddress, 1);
    if (m_HostId == -1)
        ErrorString("Slave : Failed to open socket.");
}

bool ClusterSlaveTransport::ReceiveIntoBuffer(const char* failure, TransportEventType& event, uint16_t& connection,
                                              uint8_t& channel, int& received)
{
    // Goes round again only after the buffer has grown. GrowBuffer either enlarges it or fails, so
    // the retries come to an end.
    for (;;)
    {
        uint8_t error = kTransportOk;
        event = m_Library->ReceiveFromHost(m_HostId, connection, channel, m_Buffer.data(), int(m_Buffer.size()),
                                           received, error);
        if (error == kTransportMessageTooLong)
        {
            // With this error, received holds the size of the waiting message, not a count of
            // bytes copied.
            if (!GrowBuffer(received))
                return false;
            continue;
        }
        if (error != kTransportOk)
        {
            LogError(failure, error);
            // Other errors are logged but still return true, so that the caller can act on the
            // event that came with them.
            if (error == kTransportBadHost)
                return false;
        }
        return true;
    }
}

bool ClusterSlaveTransport::GrowBuffer(int needed)
{
    // The transport says how large the waiting message is; the buffer grows
    // only up to the largest message, whatever it says.
    const size_t size = size_t(std::max(needed, 0));
    // A message of 1000 bytes gives a buffer of 1100, so slightly larger states later need no new
    // growth. Near the limit the cap trims only the spare tenth.
    const size_t grown = std::min(kClusterMaxMessageBytes, size + size / 10);
    // The last test refuses a size that would not enlarge the buffer, such as a reported 0 against
    // the first 64 bytes; retrying with the same buffer would loop forever.
    if (size > kClusterMaxMessageBytes || grown < size || grown <= m_Buffer.size())
    {
        ErrorString(Format("Cluster frame state refused: a message of %zu bytes exceeds the largest of %zu.", size,
                           kClusterMaxMessageBytes)
                        .c_str());
        return false;
    }
    m_Buffer.resize(grown);
    return true;
}

// Only starts the connection. The connect event is picked up by WaitForStart, which must therefore
// follow.
bool ClusterSlaveTransport::Subscribe()
{
    if (!m_HasMasterAddress)
        return false;
    uint8_t error = kTransportOk;
    m_ConnectionId = m_Library->Connect(m_HostId, m_Master.host.c_str(), m_Master.port, 0, error);
    // Id 0 counts as no connection, here and in Unsubscribe.
    if (error != kTransportOk || m_ConnectionId == 0)
    {
        LogError("Failed to subscribe.", error);
        return false;
    }
    return true;
}

bool ClusterSlaveTransport::WaitForStart(uint32_t timeoutMs)
{
    using namespace ClusterTransportSteps;
    const uint32_t start = Now();
    for (;;)
    {
        uint16_t connection = 0;
        uint8_t channel = 0;
        int received = 0;
        TransportEventType event = kEventNone;
        if (!ReceiveIntoBuffer("Failed to listen to start.", event, connection, channel, received))
            return false;
        if (event == kEventConnect && connection == m_ConnectionId)
        {
            // The hello has to wait for this event, since the connection is not usable before it.
            // From here on Unsubscribe has something to disconnect.
            m_Connected = true;
            const std::vector<uint8_t> hello = MakeClusterMessage(m_Secret, kClusterMessageHello, 0, nullptr, 0);
            uint8_t sent = kTransportOk;
            // A failed hello does not end the wait; without a start it ends by the time-out or by
            // the master's disconnect.
            if (!m_Library->Send(m_HostId, m_ConnectionId, kClusterAckChannel, hello.data(), int(hello.size()), sent))
                LogError("Failed to subscribe.", sent);
        }
        else if (event == kEventDisconnect && connection == m_ConnectionId)
        {
            ErrorString("Slave : the master closed the connection before the start.");
            m_Connected = false;
            return false;
        }
        else if (event == kEventData)
        {
            ClusterMessageHeader header;
            const char* fault = nullptr;
            if (connection != m_ConnectionId)
                continue;
            if (!ParseClusterMessage(m_Secret, m_Buffer.data(), size_t(received), header, fault))
            {
                ErrorString(Format("Cluster frame state refused: %s.", fault).c_str());
                // A message that fails to parse is dropped, and the wait goes on for a valid one.
                continue;
            }
            if (channel == kClusterStartChannel && header.kind == kClusterMessageStart)
                return true;
            // The first state may overtake the start on its own channel: it
            // is kept for the first frame, and it means the start was sent.
            if (channel == kClusterStateChannel && header.kind == kClusterMessageState)
            {
                m_PendingFrame = header.frame;
                // Copied because the next receive overwrites m_Buffer. The end comes from
                // header.length, as the buffer is usually larger than the message. The frame
                // number is stored beside it because the header is not kept.
                m_Pending.assign(m_Buffer.begin() + kClusterHeaderBytes,
                                 m_Buffer.begin() + ptrdiff_t(kClusterHeaderBytes + header.length));
                m_HasPending = true;
                return true;
            }
        }
        else if (event == kEventNone)
        {
            if (Expired(start, Now(), timeoutMs))
            {
                ErrorString(Format("Slave : no start message from the master within %u ms.", timeoutMs).c_str());
                return false;
            }
            Pause();
        }
    }
}

bool ClusterSlaveTransport::ReceiveSyncData(uint32_t lastFrame, uint32_t timeoutMs, uint32_t& frame,
                                            std::vector<uint8_t>& out)
{
    using namespace ClusterTransportSteps;
    if (m_HasPending)
    {
        // The kept state is offered once, used or not. With lastFrame 0 a pending frame 1 is
        // returned without polling; with lastFrame 1 it is passed over and the wait begins.
        m_HasPending = false;
        if (m_PendingFrame > lastFrame)
        {
            frame = m_PendingFrame;
            // The swap hands over the payload without a copy. What m_Pending holds afterwards has
            // no meaning while m_HasPending is false.
            out.swap(m_Pending);
            return true;
        }
    }
    const uint32_t start = Now();
    for (;;)
    {
        uint16_t connection = 0;
        uint8_t channel = 0;
        int received = 0;
        TransportEventType event = kEventNone;
        if (!ReceiveIntoBuffer("Failed to get sync data.", event, connection, channel, received))
            return false;
        if (event == kEventData)
        {
            // A start that arrives after the state that overtook it ends up here and is skipped
            // without a warning, as it comes from the master on another channel.
            if (connection != m_ConnectionId || channel != kClusterStateChannel)
            {
                if (connection != m_ConnectionId)
                    WarningString(
                        Format("Cluster : a message of connection %d, not the master's, is ignored.", int(connection))
                            .c_str());
                continue;
            }
            ClusterMessageHeader header;
            const char* fault = nullptr;
            // fault stays null when the message parses but is of another kind, hence the
            // substitute text in the log.
            if (!ParseClusterMessage(m_Secret, m_Buffer.data(), size_t(received), header, fault) ||
                header.kind != kClusterMessageState)
            {
                ErrorString(
                    Format("Cluster frame state refused: %s.", fault != nullptr ? fault : "not a frame state").c_str());
                continue;
            }
            // A repeated or older state is not this frame's.
            if (header.frame <= lastFrame)
                continue;
            // Frames may be skipped but never go back: after lastFrame 7, frame 9 is accepted even
            // if 8 was lost.
            frame = header.frame;
            out.assign(m_Buffer.begin() + kClusterHeaderBytes,
                       m_Buffer.begin() + ptrdiff_t(kClusterHeaderBytes + header.length));
            return true;
        }
        if (event == kEventDisconnect && connection == m_ConnectionId)
        {
            ErrorString("Slave : the master closed the connection.");
            m_Connected = false;
            return false;
        }
        if (event == kEventNone)
        {
            if (Expired(start, Now(), timeoutMs))
            {
                ErrorString(Format("Slave : no frame state from the master within %u ms.", timeoutMs).c_str());
                return false;
            }
            Pause();
        }
    }
}

// The frame must be the number ReceiveSyncData returned, since the master accepts an ack only for
// the exact frame it waits for.
void ClusterSlaveTransport::SendAck(uint32_t frame)
{
    const std::vector<uint8_t> message = MakeClusterMessage(m_Secret, kClusterMessageAck, frame, nullptr, 0);
    uint8_t error = kTransportOk;
    if (!m_Library->Send(m_HostId, m_ConnectionId, kClusterAckChannel, message.data(), int(message.size()), error))
        LogError("Failed to send ack.", error);
}

void ClusterSlaveTransport::Unsubscribe()
{
    // m_Connected is false before the connect event and after the master's disconnect, so a
    // connection that is not up is never closed, and a second call does nothing.
    if (m_ConnectionId == 0 || !m_Connected)
        return;
    uint8_t error = kTransportOk;
    if (!m_Library->Disconnect(m_HostId, m_ConnectionId, error))
        LogError("Failed to unsubscibe.", error);
    m_Connected = false;
}
