#pragma once
// NAT type detection between a client and a tester server: the client asks
// (107) and the server answers with the kind of address translation it saw
// (108, the type in byte 1). One thread at a time.

#include "Compat/RakNet/RakNetTypes.h"

namespace RakNet
{
class RakPeerInterface;

enum NatTypeDetectionMessage : unsigned char
{
    ID_NAT_TYPE_DETECTION_REQUEST = 107,
    ID_NAT_TYPE_DETECTION_RESULT = 108,
};

enum NATTypeDetectionResult : unsigned char
{
    NAT_TYPE_NONE = 0,
    NAT_TYPE_FULL_CONE = 1,
    NAT_TYPE_ADDRESS_RESTRICTED = 2,
    NAT_TYPE_PORT_RESTRICTED = 3,
    NAT_TYPE_SYMMETRIC = 4,
};

class NatTypeDetectionClient
{
public:
    void Attach(RakPeerInterface* peer) { m_Peer = peer; }
    void Detach() { m_Peer = nullptr; }
    // The tester must be connected; false when the request cannot be sent.
    bool DetectNATType(const SystemAddress& tester);

private:
    RakPeerInterface* m_Peer = nullptr;
};
} // namespace RakNet
