/*
 * Asks a tester server for the NAT type with a one-byte message, or returns false when no peer is
 * attached.
 */
#include "Compat/RakNet/NatTypeDetection.h"

#include "Compat/RakNet/BitStream.h"
#include "Compat/RakNet/RakPeer.h"

namespace RakNet
{
bool NatTypeDetectionClient::DetectNATType(const SystemAddress& tester)
{
    if (m_Peer == nullptr)
        return false;
    BitStream out;
    out.Write<unsigned char>(ID_NAT_TYPE_DETECTION_REQUEST);
    return m_Peer->Send(&out, HIGH_PRIORITY, RELIABLE_ORDERED, 0, tester, false);
}
} // namespace RakNet
