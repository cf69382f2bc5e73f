#include "Tests/NetworkServices/TestConnectionTester.h"

#include "Compat/RakNet/BitStream.h"

bool TestConnectionTester::Start(unsigned short port)
{
    RakNet::SocketDescriptor sd(port, "127.0.0.1");
    if (!m_Peer.Startup(16, 1, &sd, 1))
        return false;
    m_Peer.SetMaximumIncomingConnections(8);
    return true;
}

void TestConnectionTester::Update()
{
    while (RakNet::Packet* packet = m_Peer.Receive())
    {
        const unsigned char id = packet->length > 0 ? packet->data[0] : 0;
        RakNet::BitStream in(packet->data, packet->length);
        in.IgnoreBits(8);
        switch (id)
        {
        case RakNet::ID_NAT_TYPE_DETECTION_REQUEST:
        {
            RakNet::BitStream out;
            out.Write<unsigned char>(RakNet::ID_NAT_TYPE_DETECTION_RESULT);
            out.Write<unsigned char>(m_Type);
            m_Peer.Send(&out, RakNet::HIGH_PRIORITY, RakNet::RELIABLE_ORDERED, 0, packet->systemAddress, false);
            break;
        }
        case 253:
        {
            uint32_t port = 0;
            if (in.Read(port) && port > 0 && port <= 65535)
            {
                m_Pending[static_cast<unsigned short>(port)] = packet->systemAddress;
                if (!m_Peer.Connect("127.0.0.1", static_cast<unsigned short>(port), nullptr, 0, 4, 200))
                    m_Pending.erase(static_cast<unsigned short>(port));
            }
            break;
        }
        case RakNet::ID_CONNECTION_REQUEST_ACCEPTED:
            // Through: the game server saw us; nothing more to say.
            m_Pending.erase(packet->systemAddress.port);
            m_Peer.CloseConnection(packet->systemAddress, true);
            break;
        case RakNet::ID_CONNECTION_ATTEMPT_FAILED:
        {
            auto it = m_Pending.find(packet->systemAddress.port);
            if (it != m_Pending.end())
            {
                RakNet::BitStream out;
                out.Write<unsigned char>(254);
                m_Peer.Send(&out, RakNet::HIGH_PRIORITY, RakNet::RELIABLE_ORDERED, 0, it->second, false);
                m_Pending.erase(it);
            }
            break;
        }
        default:
            break;
        }
        m_Peer.DeallocatePacket(packet);
    }
}
