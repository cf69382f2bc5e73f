/*
 * Sends the punch-through request through the attached peer and decodes the facilitator's answer.
 */
#include "Compat/RakNet/NatPunchthrough.h"

#include "Compat/RakNet/RakPeer.h"

namespace RakNet
{
bool NatPunchthroughClient::OpenNAT(const RakNetGUID& target, const SystemAddress& facilitator)
{
    if (m_Peer == nullptr)
        return false;
    BitStream out;
    out.Write<unsigned char>(ID_NAT_PUNCHTHROUGH_REQUEST);
    out.Write<uint64_t>(target.g);
    return m_Peer->Send(&out, HIGH_PRIORITY, RELIABLE_ORDERED, 0, facilitator, false);
}

bool NatPunchthroughClient::ReadPunchTo(const unsigned char* data, unsigned length, bool& asked, SystemAddress& other)
{
    BitStream in(data, length);
    // Skips the message ID, which the caller has already looked at. asked is set only once both
    // fields have been read.
    in.IgnoreBits(8);
    unsigned char flag = 0;
    if (!in.Read(flag) || !in.Read(other))
        return false;
    asked = flag != 0;
    return true;
}
} // namespace RakNet
