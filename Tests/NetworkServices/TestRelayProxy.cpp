/*
 * Passes messages between clients and the servers they name, through one peer whose single socket
 * carries both sides. Update drains that socket and hands each packet to Relay, which acts on its
 * first byte. A server has to register before a client's request can find it; the request ties
 * client to server, and later traffic in both directions is looked up through that tie. The maps
 * describe one shared state, so an entry added to or removed from one usually needs its partner
 * changed too.
 */
#include "Tests/NetworkServices/TestRelayProxy.h"

#include <vector>

namespace
{
constexpr unsigned char kInitRequest = 132, kToServer = 133, kToClient = 134, kRelayed = 135, kServerInit = 136;
constexpr unsigned char kInitRequestForServer = 131;
} // namespace

bool TestRelayProxy::Start(unsigned short firstRelayPort, const std::string& password)
{
    m_NextRelayPort = firstRelayPort;
    // Port 0 lets the system pick a free port, which GetPort reports afterwards.
    RakNet::SocketDescriptor sd(0, "127.0.0.1");
    if (!m_Peer.Startup(16, 1, &sd, 1))
        return false;
    if (!password.empty())
        m_Peer.SetIncomingPassword(password.data(), static_cast<int>(password.size()));
    m_Peer.SetMaximumIncomingConnections(16);
    return true;
}

bool TestRelayProxy::SendBytes(const unsigned char* data, size_t length, const RakNet::SystemAddress& to)
{
    // Recorded before the send, so a message whose send fails is in the record as well.
    m_Record.emplace_back(data, data + length);
    return m_Peer.Send(reinterpret_cast<const char*>(data), static_cast<int>(length), RakNet::HIGH_PRIORITY,
                       RakNet::RELIABLE_ORDERED, 0, to, false);
}

bool TestRelayProxy::SendStream(const RakNet::BitStream& out, const RakNet::SystemAddress& to)
{
    return SendBytes(out.GetData(), out.GetNumberOfBytesUsed(), to);
}

void TestRelayProxy::DropAll(bool notify)
{
    // The addresses to close come from the maps, so the maps are cleared only afterwards. The
    // relay port counter is not reset: a server that registers again gets a new port.
    for (const auto& server : m_ByRelayPort)
        m_Peer.CloseConnection(server.second, notify);
    for (const auto& client : m_Clients)
        m_Peer.CloseConnection(client.second, notify);
    m_Servers.clear();
    m_ByRelayPort.clear();
    m_ClientToServer.clear();
    m_Clients.clear();
}

void TestRelayProxy::Update()
{
    while (RakNet::Packet* packet = m_Peer.Receive())
    {
        const unsigned char id = packet->length > 0 ? packet->data[0] : 0;
        // Recorded before Relay runs, so a message stands ahead of those it causes.
        m_Record.emplace_back(packet->data, packet->data + packet->length);
        Relay(*packet, id);
        m_Peer.DeallocatePacket(packet);
    }
}

void TestRelayProxy::Relay(const RakNet::Packet& packet, unsigned char id)
{
    const RakNet::SystemAddress& from = packet.systemAddress;
    RakNet::BitStream in(packet.data, packet.length);
    in.IgnoreBits(8);
    switch (id)
    {
    case kServerInit:
    {
        int32_t one = 0;
        if (!in.Read(one))
            return;
        // Ports count up from the first one: with 41000, the first server gets 41000 and the next
        // 41001. At 0 nothing is registered and the answer carries port 0; counting past 65535
        // wraps to that same state.
        unsigned short port = m_NextRelayPort;
        if (port != 0)
        {
            m_NextRelayPort = static_cast<unsigned short>(port + 1);
            m_Servers[Key(from)] = port;
            m_ByRelayPort[port] = from;
        }
        RakNet::BitStream out;
        out.Write<unsigned char>(kServerInit);
        out.Write<int32_t>(kVersion);
        out.Write<uint16_t>(port);
        SendStream(out, from);
        return;
    }
    case kInitRequest:
    {
        int32_t one = 0, protocol = 0;
        RakNet::SystemAddress server;
        bool hasPassword = false, nat = false;
        if (!in.Read(one) || !in.Read(server) || !in.Read(hasPassword) || hasPassword || !in.Read(nat) ||
            !in.Read(protocol))
        {
            m_Peer.CloseConnection(from, true);
            return;
        }
        // A server's own address wins. Otherwise only the port counts: a client naming port 41000
        // gets the address of the server that was given 41000.
        auto byPort = m_ByRelayPort.find(server.port);
        if (m_Servers.count(Key(server)) == 0 && byPort != m_ByRelayPort.end())
            server = byPort->second;
        if (m_Servers.count(Key(server)) == 0)
        {
            m_Peer.CloseConnection(from, true);
            return;
        }
        m_ClientToServer[Key(from)] = server;
        m_Clients[Key(from)] = from;
        RakNet::BitStream out;
        out.Write<unsigned char>(kRelayed);
        out.Write(from);
        out.Write<unsigned char>(kInitRequestForServer);
        out.Write<int32_t>(kVersion);
        out.Write<int32_t>(protocol);
        SendStream(out, server);
        return;
    }
    case kToServer:
    {
        auto it = m_ClientToServer.find(Key(from));
        if (it == m_ClientToServer.end() || packet.length < 2)
            return;
        RakNet::BitStream out;
        out.Write<unsigned char>(kRelayed);
        out.Write(from);
        std::vector<unsigned char> bytes(out.GetData(), out.GetData() + out.GetNumberOfBytesUsed());
        // The payload follows the 7-byte header without its id byte: a 10-byte message leaves as 7
        // + 9 = 16 bytes.
        bytes.insert(bytes.end(), packet.data + 1, packet.data + packet.length);
        SendBytes(bytes.data(), bytes.size(), it->second);
        return;
    }
    case kToClient:
    {
        RakNet::SystemAddress client;
        // The id takes 1 byte and the address 6, so a message of 7 bytes or fewer has no payload
        // to hand on.
        if (!in.Read(client) || packet.length <= 7)
            return;
        // Only to a client of the server that sends.
        auto it = m_ClientToServer.find(Key(client));
        if (it == m_ClientToServer.end() || !(it->second == from))
            return;
        SendBytes(packet.data + 7, packet.length - 7, m_Clients[Key(client)]);
        return;
    }
    case RakNet::ID_DISCONNECTION_NOTIFICATION:
    case RakNet::ID_CONNECTION_LOST:
    {
        auto client = m_ClientToServer.find(Key(from));
        if (client != m_ClientToServer.end())
        {
            // The server gets the same notification whether the client left or was lost. It is
            // sent before the erase, which would invalidate the iterator holding the server's
            // address.
            RakNet::BitStream out;
            out.Write<unsigned char>(kRelayed);
            out.Write(from);
            out.Write<unsigned char>(RakNet::ID_DISCONNECTION_NOTIFICATION);
            SendStream(out, client->second);
            m_Clients.erase(Key(from));
            m_ClientToServer.erase(client);
            return;
        }
        auto server = m_Servers.find(Key(from));
        if (server != m_Servers.end())
        {
            m_ByRelayPort.erase(server->second);
            m_Servers.erase(server);
        }
        return;
    }
    default:
        return;
    }
}
