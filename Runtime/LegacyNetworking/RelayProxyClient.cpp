// The relay proxy's side of the manager: a server's request for a relay
// port, a client's request to reach a server through the proxy, the
// messages the proxy relays from clients, and the headers in front of what
// goes back through it.

#include "Runtime/Core/Logging/LogAssert.h"
#include "Runtime/LegacyNetworking/NetworkFormat.h"
#include "Runtime/LegacyNetworking/NetworkManager.h"
#include "Runtime/LegacyNetworking/NetworkUtilities.h"

namespace
{
// Bytes of 135 before the client's message: the ID and the client's address.
constexpr unsigned kProxyRelayHeaderBytes = 7;
// A time stamp's ID and value in front of the inner message.
constexpr unsigned kProxyTimestampBytes = 9;
} // namespace

void NetworkManager::SetProxyIP(const std::string& address)
{
    RakNet::SystemAddress parsed;
    if (!parsed.FromString(address))
    {
        ErrorString(NetworkFormat("Could not parse the proxy address %s", address.c_str()).c_str());
        return;
    }
    m_ProxyAddress.binaryAddress = parsed.binaryAddress;
}

void NetworkManager::SetProxyPort(int port)
{
    if (port < 0 || port > 65535)
    {
        ErrorString(NetworkFormat("Proxy port %d is out of range", port).c_str());
        return;
    }
    m_ProxyAddress.port = static_cast<unsigned short>(port);
}

bool NetworkManager::ConnectToProxy()
{
    ResolveServiceAddress(m_ProxyAddress, GetServiceDefaultHost(kServiceProxy),
                          "Cannot resolve proxy address, make sure you are connected to the internet before "
                          "connecting to a server.");
    return m_Peer->Connect(m_ProxyAddress.ToString(false).c_str(), m_ProxyAddress.port,
                           m_ProxyPassword.empty() ? nullptr : m_ProxyPassword.data(),
                           static_cast<int>(m_ProxyPassword.size()), 12, 500);
}

void NetworkManager::SendProxyInitRequest()
{
    m_Stream.Reset();
    m_Stream.Write<unsigned char>(kProxyInitRequestID);
    m_Stream.Write<int32_t>(1);
    m_Stream.Write(m_ServerAddress);
    // The server's password is never handed to the proxy.
    m_Stream.Write0();
    m_Stream.Write(m_DoNAT);
    m_Stream.Write<int32_t>(1);
    if (!m_Peer->Send(&m_Stream, RakNet::HIGH_PRIORITY, RakNet::RELIABLE_ORDERED, 0, m_ProxyAddress, false))
        ErrorString("Failed to send client init to server.");
    LogInfo(NetworkFormat("Sending init req. to %s, relayed through proxy", m_ServerAddress.ToString().c_str()));
}

unsigned char NetworkManager::RelayByteFor(const RakNet::SystemAddress& target) const
{
    if (!m_UseProxy)
        return 0;
    if (m_PeerType != 1)
        return IsFromProxy(target) ? kProxyToServerID : 0;
    for (const NetworkPlayerEntry& entry : m_Players)
        if (entry.address == target)
            return entry.relayed ? kProxyToClientID : 0;
    return 0;
}

bool NetworkManager::SendToPeer(const RakNet::BitStream& message, RakNet::PacketPriority priority,
                                RakNet::PacketReliability reliability, char channel,
                                const RakNet::SystemAddress& target)
{
    const unsigned char relay = RelayByteFor(target);
    if (relay == 0)
        return m_Peer->Send(&message, priority, reliability, channel, target, false);
    RakNet::BitStream out;
    out.Write<unsigned char>(relay);
    if (relay == kProxyToClientID)
        out.Write(target);
    out.WriteBits(message.GetData(), message.GetNumberOfBitsUsed(), false);
    return m_Peer->Send(&out, priority, reliability, channel, m_ProxyAddress, false);
}

bool NetworkManager::SendRPCToPeer(const char* name, const RakNet::BitStream* parameters,
                                   RakNet::PacketPriority priority, RakNet::PacketReliability reliability, char channel,
                                   const RakNet::SystemAddress& target, const RakNet::Time* timestamp)
{
    if (RelayByteFor(target) == 0)
        return m_Peer->RPC(name, parameters, priority, reliability, channel, target, false, timestamp);
    if (name == nullptr)
        return false;
    RakNet::BitStream message;
    RakNet::RakPeerInterface::WriteRPCMessage(message, name, parameters, timestamp);
    return SendToPeer(message, priority, reliability, channel, target);
}

void NetworkManager::HandleProxyServerInit(const RakNet::Packet& packet)
{
    // Only the proxy this server asked answers for it.
    if (m_PeerType != 1 || !IsFromProxy(packet.systemAddress))
    {
        LogError(NetworkFormat("Proxy answer from %s ignored: it is not our proxy",
                               packet.systemAddress.ToString().c_str()));
        return;
    }
    RakNet::BitStream in(packet.data, packet.length);
    in.IgnoreBits(8);
    int32_t version = 0;
    uint16_t port = 0;
    if (!in.Read(version) || !in.Read(port))
    {
        LogError(NetworkFormat("Truncated proxy answer from %s dropped", packet.systemAddress.ToString().c_str()));
        return;
    }
    LogFull(NetworkFormat("Proxy version %d", version));
    if (port != 0)
    {
        m_RelayPort = port;
        LogFull(
            NetworkFormat("Successfully initialized relay service from proxy server. Using port %u.", unsigned(port)));
        Send(kNetworkServerInitialized, -2);
    }
    else
    {
        LogFull(std::string("Failed to initialize relay service from proxy server. No available ports reported."));
        Send(kNetworkServerInitialized, -1);
    }
}

void NetworkManager::HandleRelayedMessage(const RakNet::Packet& packet)
{
    const std::string proxy = packet.systemAddress.ToString();
    // Anyone else could name any client: only our proxy relays.
    if (m_PeerType != 1 || !IsFromProxy(packet.systemAddress))
    {
        LogError(NetworkFormat("Relayed message from %s ignored: it is not our proxy", proxy.c_str()));
        return;
    }
    RakNet::BitStream in(packet.data, packet.length);
    in.IgnoreBits(8);
    RakNet::SystemAddress client;
    if (packet.length <= kProxyRelayHeaderBytes || !in.Read(client))
    {
        LogError(NetworkFormat("Truncated relayed message from %s dropped", proxy.c_str()));
        return;
    }
    unsigned char inner = packet.data[kProxyRelayHeaderBytes];
    if (inner == RakNet::ID_TIMESTAMP)
    {
        if (packet.length <= kProxyRelayHeaderBytes + kProxyTimestampBytes)
        {
            LogError(NetworkFormat("Truncated relayed message from %s dropped", proxy.c_str()));
            return;
        }
        inner = packet.data[kProxyRelayHeaderBytes + kProxyTimestampBytes];
    }
    RakNet::Packet relayed = packet;
    relayed.data = packet.data + kProxyRelayHeaderBytes;
    relayed.length = packet.length - kProxyRelayHeaderBytes;
    relayed.bitSize = relayed.length * 8;
    relayed.systemAddress = client;
    relayed.guid = RakNet::RakNetGUID();
    const std::string from = client.ToString();
    switch (inner)
    {
    case RakNet::ID_RPC:
    {
        std::string error = m_Peer->HandleRPCPacket(relayed.data, relayed.length, client);
        if (!error.empty())
            LogError(NetworkFormat("Error receiving proxy RPC: %s", error.c_str()));
        return;
    }
    case RakNet::ID_DISCONNECTION_NOTIFICATION:
        LogInfo(NetworkFormat("A proxied client has disconnected from this server. Player ID %d, IP %s",
                              GetIndexFromSystemAddress(client), from.c_str()));
        ClientDisconnected(client);
        return;
    case kStateUpdateID:
    case kStateInitialID:
        LogFull(NetworkFormat("State update from client %s, through proxy", from.c_str()));
        HandleStateUpdate(relayed);
        return;
    case kInitRequestID:
    {
        RakNet::BitStream request(relayed.data, relayed.length);
        request.IgnoreBits(8);
        int32_t version = 0;
        if (!request.Read(version))
        {
            LogError(NetworkFormat("Truncated init request from %s dropped", from.c_str()));
            return;
        }
        LogFull(NetworkFormat("Proxy version %d", version));
        if (GetIndexFromSystemAddress(client) != -1)
        {
            LogError(NetworkFormat("Repeated init request from %s ignored", from.c_str()));
            return;
        }
        // The proxy never sees the password, and its proof does not pass
        // through the relay yet: a server with a password takes no relayed
        // clients rather than letting them in unchecked.
        if (!m_Peer->GetIncomingPassword().empty())
        {
            ErrorString(NetworkFormat("Relayed client %s refused: this server uses a password", from.c_str()).c_str());
            return;
        }
        AcceptNewClient(relayed, true);
        return;
    }
    default:
        LogError(NetworkFormat("Unhandled relayed message %d from %s", inner, proxy.c_str()));
        return;
    }
}

void NetworkManager::ProxyConnectionLost(const RakNet::SystemAddress& proxy, int reason)
{
    LogFull(NetworkFormat("Lost connection to proxy server at %s", proxy.ToString().c_str()));
    if (m_PeerType != 1)
    {
        // Through the proxy the proxy was the server: the session has ended.
        ServerDisconnected(reason);
        m_ServerAddress = RakNet::UNASSIGNED_SYSTEM_ADDRESS;
        m_ServerPassword.clear();
        return;
    }
    // No one reaches the relay port any more, nor the players behind it.
    m_RelayPort = 0;
    std::vector<RakNet::SystemAddress> relayed;
    for (const NetworkPlayerEntry& entry : m_Players)
        if (entry.relayed)
            relayed.push_back(entry.address);
    for (const RakNet::SystemAddress& client : relayed)
    {
        // A script's answer to one leaving may have ended the session.
        if (GetIndexFromSystemAddress(client) == -1)
            continue;
        LogInfo(NetworkFormat("A proxied client has disconnected from this server. Player ID %d, IP %s",
                              GetIndexFromSystemAddress(client), client.ToString().c_str()));
        ClientDisconnected(client);
    }
}
