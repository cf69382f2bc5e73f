#pragma once
// A connection tester of our own for tests, on 127.0.0.1: it answers a NAT
// type request (107) with the type it is set to (108), and for a public
// address request (253, the port) connects back to that port from its own
// address, answering 254 when it cannot get through. Single-threaded:
// Update services the socket.

#include "Compat/RakNet/NatTypeDetection.h"
#include "Compat/RakNet/RakPeer.h"

#include <map>

class TestConnectionTester
{
public:
    TestConnectionTester() = default;
    ~TestConnectionTester() { m_Peer.Shutdown(0); }
    bool Start(unsigned short port = 0);
    unsigned short GetPort() const { return m_Peer.GetInternalID().port; }
    void SetNATType(unsigned char type) { m_Type = type; }
    void Update();

private:
    RakNet::RakPeerInterface m_Peer;
    unsigned char m_Type = RakNet::NAT_TYPE_NONE;
    // Connect-backs in progress: the port tried, and who asked.
    std::map<unsigned short, RakNet::SystemAddress> m_Pending;
};
