// Broadcast discovery: the library's announcement of a game on the local
// network and the receiving host's credentials and broadcast event.

#include "Runtime/Transport/TransportLibrary.h"

#include "Runtime/Core/Logging/LogAssert.h"
#include "Runtime/Transport/PacketFormat.h"
#include "Runtime/Transport/UdpSocket.h"

#include <algorithm>
#include <arpa/inet.h>
#include <cstring>

BroadcastDiscovery::~BroadcastDiscovery()
{
    DestroyUdpSocket(socket);
}

void TransportLibrary::SetBroadcastAddresses(const uint32_t* addresses, int count)
{
    m_BroadcastAddressCount = std::clamp(count, 0, 16);
    for (int i = 0; i < m_BroadcastAddressCount; ++i)
        m_BroadcastAddresses[i] = addresses[i];
}

bool TransportLibrary::StartBroadcastDiscovery(int hostId, int port, int key, int version, int subversion,
                                               const void* payload, int length, int interval, uint8_t& error)
{
    error = kTransportOk;
    if (port <= 0 || port >= 0xFFFF || key < 0 || version < 0 || subversion < 0)
    {
        TransportLog(kLogModeError, "check parameters, all parameters should be > 0 and broadcastPort < 0xFFFF, key, "
                                    "version, subversion < 0xFFFFFFFF");
        error = kTransportBadOperation;
        return false;
    }
    TransportHost* host = CheckHost(hostId, error);
    if (host == nullptr)
        return false;
    if (m_BroadcastAddressCount <= 0)
    {
        TransportLog(kLogModeError, "By some reason host doesn't have broadcast addreses");
        error = kTransportBadOperation;
        return false;
    }
    const int payloadLength = payload != nullptr && length > 0 ? length : 0;
    if (payloadLength > int(m_Config.m_MaxPacketSize) - int(kBroadcastHeaderSize))
    {
        TransportLog(kLogModeError, "Broadcast message is too long to be sent");
        error = kTransportMessageTooLong;
        return false;
    }
    if (!m_Broadcast)
    {
        std::unique_ptr<BroadcastDiscovery> record(new BroadcastDiscovery());
        record->socket = OpenUdpSocket();
        if (record->socket == nullptr || !record->socket->IsValid())
        {
            TransportLog(kLogModeError, "Cannot open broadcasting socket");
            error = kTransportNoResources;
            return false;
        }
        if (!record->socket->EnableBroadcast())
        {
            TransportLog(kLogModeError, "Cannot set broadcast option for socket");
            error = kTransportNoResources;
            return false;
        }
        m_Broadcast = std::move(record);
        m_Thread->SetBroadcast(m_Broadcast.get(), m_BroadcastAddresses, m_BroadcastAddressCount);
    }
    else if (m_Broadcast->state.load(std::memory_order_seq_cst) != 0)
    {
        TransportLog(kLogModeError,
                     "Broadcast discovery has been already running. Stop discovery first before repeat this call");
        error = kTransportBadOperation;
        return false;
    }
    BroadcastDiscovery& record = *m_Broadcast;
    record.port = htons(uint16_t(port));
    record.lastTime = NowMs();
    record.interval = uint32_t(interval < 0 ? 0 : interval);
    BroadcastMessage message{};
    message.port = LocalPort(host->core.SocketHandle());
    message.key = uint32_t(key);
    message.version = uint32_t(version);
    message.subversion = uint32_t(subversion);
    message.payload = static_cast<const uint8_t*>(payload);
    message.payloadLength = size_t(payloadLength);
    record.packet.assign(kBroadcastHeaderSize + size_t(payloadLength), 0);
    EncodeBroadcast(message, record.packet.data(), record.packet.size());
    record.state.store(1, std::memory_order_seq_cst);
    return true;
}

void TransportLibrary::StopBroadcastDiscovery()
{
    if (!m_Broadcast)
    {
        TransportLog(kLogModeError, "Broadcasting socket doesn't exist");
        return;
    }
    uint32_t running = 1;
    m_Broadcast->state.compare_exchange_strong(running, 2, std::memory_order_seq_cst);
}

bool TransportLibrary::IsBroadcastDiscoveryRunning() const
{
    return m_Broadcast && m_Broadcast->state.load(std::memory_order_seq_cst) != 0;
}

void TransportLibrary::SetBroadcastCredentials(int hostId, int key, int version, int subversion, uint8_t& error)
{
    TransportHost* host = CheckHost(hostId, error);
    if (host == nullptr)
        return;
    error = kTransportOk;
    uint8_t block[kBroadcastCredentialSize] = {};
    PutBig32(block, uint32_t(key));
    PutBig32(block + 36, uint32_t(version));
    PutBig32(block + 40, uint32_t(subversion));
    for (size_t i = 0; i < kBroadcastCredentialSize; ++i)
        host->broadcastCredentials[i].store(block[i], std::memory_order_relaxed);
}

const TransportEvent* TransportLibrary::BroadcastEvent(int hostId, uint8_t& error)
{
    TransportHost* host = CheckHost(hostId, error);
    if (host == nullptr)
        return nullptr;
    error = kTransportOk;
    const TransportEvent* event = host->delivering;
    if (event == nullptr || event->connectionId != 0 || event->buffer == nullptr)
    {
        TransportLog(kLogModeError, "No diecovery message received");
        error = kTransportBadOperation;
        return nullptr;
    }
    return event;
}

int TransportLibrary::GetBroadcastConnectionInfo(int hostId, char* out, size_t outSize, uint8_t& error)
{
    if (out != nullptr && outSize > 0)
        out[0] = '\0';
    const TransportEvent* event = BroadcastEvent(hostId, error);
    if (event == nullptr)
        return 0;
    const int port = AddressToHostAndPort(event->buffer->address, event->buffer->addressLength, out, outSize);
    return port < 0 ? 0 : port;
}

void TransportLibrary::GetBroadcastConnectionMessage(int hostId, void* buffer, int size, int& received, uint8_t& error)
{
    const TransportEvent* event = BroadcastEvent(hostId, error);
    if (event == nullptr)
        return;
    received = event->length;
    if (buffer == nullptr || size < int(event->length))
    {
        error = kTransportMessageTooLong;
        return;
    }
    if (event->length != 0)
        std::memcpy(buffer, event->data, event->length);
}
