#pragma once
// NAT punch-through between two peers known to one facilitator: a client
// asks (64, the target's GUID); the facilitator tells both sides where the
// other is (65: a byte set for the side that asked, the other's address and
// GUID), or that the target is not connected to it (69, the GUID). The
// client side turns 65 into 74 (punch-through succeeded) from the other's
// address. One thread at a time.

#include "Compat/RakNet/BitStream.h"
#include "Compat/RakNet/RakNetTypes.h"

namespace RakNet
{
class RakPeerInterface;

enum NatPunchthroughMessage : unsigned char
{
    ID_NAT_PUNCHTHROUGH_REQUEST = 64,
    ID_NAT_PUNCH_TO = 65,
    ID_NAT_TARGET_NOT_CONNECTED = 69,
    ID_NAT_CONNECTION_TO_TARGET_LOST = 71,
    ID_NAT_PUNCHTHROUGH_FAILED = 73,
    ID_NAT_PUNCHTHROUGH_SUCCEEDED = 74,
};

class NatPunchthroughClient
{
public:
    void Attach(RakPeerInterface* peer) { m_Peer = peer; }
    void Detach() { m_Peer = nullptr; }
    bool IsAttached() const { return m_Peer != nullptr; }
    bool OpenNAT(const RakNetGUID& target, const SystemAddress& facilitator);
    // Reads a 65 from the facilitator: whether this side asked, and where
    // the other side is. False when malformed.
    static bool ReadPunchTo(const unsigned char* data, unsigned length, bool& asked, SystemAddress& other);

private:
    RakPeerInterface* m_Peer = nullptr;
};
} // namespace RakNet
