#pragma once
// A NAT facilitator of our own for tests, on 127.0.0.1: it knows every peer
// connected to it by GUID, and on a punch-through request (64) tells both
// sides where the other is (65), or the asker that the target is not
// connected (69). Single-threaded: Update services the socket.

#include "Compat/RakNet/RakPeer.h"

#include <map>

class TestFacilitator
{
public:
    TestFacilitator() = default;
    ~TestFacilitator() { m_Peer.Shutdown(0); }
    bool Start(unsigned short port = 0);
    unsigned short GetPort() const { return m_Peer.GetInternalID().port; }
    void Update();
    size_t ConnectedCount() const { return m_ByGuid.size(); }

private:
    RakNet::RakPeerInterface m_Peer;
    std::map<uint64_t, RakNet::SystemAddress> m_ByGuid;
};
