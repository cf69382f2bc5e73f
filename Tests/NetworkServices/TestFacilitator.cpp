#include "Tests/NetworkServices/TestFacilitator.h"

#include "Compat/RakNet/NatPunchthrough.h"

bool TestFacilitator::Start(unsigned short port)
{
    RakNet::SocketDescriptor sd(port, "127.0.0.1");
    if (!m_Peer.Startup(16, 1, &sd, 1))
        return false;
    m_Peer.SetMaximumIncomingConnections(16);
    return true;
}

void TestFacilitator::Update()
{
    while (RakNet::Packet* packet = m_Peer.Receive())
    {
        const unsigned char id = packet->length > 0 ? packet->data[0] : 0;
        switch (id)
        {
        case RakNet::ID_NEW_INCOMING_CONNECTION:
            m_ByGuid[packet->guid.g] = packet->systemAddress;
            break;
        case RakNet::ID_DISCONNECTION_NOTIFICATION:
        case RakNet::ID_CONNECTION_LOST:
            m_ByGuid.erase(packet->guid.g);
            break;
        case RakNet::ID_NAT_PUNCHTHROUGH_REQUEST:
        {
            RakNet::BitStream in(packet->data, packet->length);
            in.IgnoreBits(8);
            uint64_t target = 0;
            if (!in.Read(target))
                break;
            auto it = m_ByGuid.find(target);
            RakNet::BitStream out;
            if (it == m_ByGuid.end())
            {
                out.Write<unsigned char>(RakNet::ID_NAT_TARGET_NOT_CONNECTED);
                out.Write<uint64_t>(target);
                m_Peer.Send(&out, RakNet::HIGH_PRIORITY, RakNet::RELIABLE_ORDERED, 0, packet->systemAddress, false);
                break;
            }
            for (bool asked : {true, false})
            {
                RakNet::BitStream punch;
                punch.Write<unsigned char>(RakNet::ID_NAT_PUNCH_TO);
                punch.Write<unsigned char>(asked ? 1 : 0);
                punch.Write(asked ? it->second : packet->systemAddress);
                m_Peer.Send(&punch, RakNet::HIGH_PRIORITY, RakNet::RELIABLE_ORDERED, 0,
                            asked ? packet->systemAddress : it->second, false);
            }
            break;
        }
        default:
            break;
        }
        m_Peer.DeallocatePacket(packet);
    }
}
