#pragma once
// A relay proxy of our own for tests, on 127.0.0.1: a server that asks (136)
// gets a relay port; a client that names a server by that port or by the
// server's own address (132) has its messages (133) handed to the server
// with its address in front (135), and the server's messages for it (134)
// handed on. A request for a server it does not relay closes the client's
// connection. Every message it takes or sends is kept, so that a test can
// look for what the proxy must never see. Single-threaded: Update services
// the socket.

#include "Compat/RakNet/RakPeer.h"

#include <cstdint>
#include <map>
#include <string>
#include <vector>

class TestRelayProxy
{
public:
    TestRelayProxy() = default;
    ~TestRelayProxy() { m_Peer.Shutdown(0); }
    // A relay port of 0 makes the proxy answer that it has none.
    bool Start(unsigned short firstRelayPort = 41000, const std::string& password = std::string());
    unsigned short GetPort() const { return m_Peer.GetInternalID().port; }
    const RakNet::RakNetGUID& GetGUID() const { return m_Peer.GetMyGUID(); }
    void Update();
    size_t ServerCount() const { return m_Servers.size(); }
    size_t ClientCount() const { return m_ClientToServer.size(); }
    // Ends every connection and forgets what it relays: with a notification
    // (the peers see a disconnection), or without a word, so that the peers
    // find the connection lost once it stops answering.
    void DropAll(bool notify);
    static constexpr int32_t kVersion = 2;
    // Every message taken and sent so far, in order, as its bytes.
    const std::vector<std::vector<unsigned char>>& GetRecord() const { return m_Record; }

private:
    static uint64_t Key(const RakNet::SystemAddress& a) { return (uint64_t(a.binaryAddress) << 16) | a.port; }
    void Relay(const RakNet::Packet& packet, unsigned char id);
    bool SendBytes(const unsigned char* data, size_t length, const RakNet::SystemAddress& to);
    bool SendStream(const RakNet::BitStream& out, const RakNet::SystemAddress& to);

    RakNet::RakPeerInterface m_Peer;
    unsigned short m_NextRelayPort = 0;
    // Server key to its relay port, and the reverse.
    std::map<uint64_t, unsigned short> m_Servers;
    std::map<unsigned short, RakNet::SystemAddress> m_ByRelayPort;
    // Client key to the server it reaches.
    std::map<uint64_t, RakNet::SystemAddress> m_ClientToServer;
    std::map<uint64_t, RakNet::SystemAddress> m_Clients;
    std::vector<std::vector<unsigned char>> m_Record;
};
