// What a relay proxy sends a server and a client that use it: its server
// init reply, relayed client messages (init requests, password proofs,
// states, RPCs, disconnects) and, to a client, the server's challenges,
// refusals and replies passed on. Byte 0: bit 0 picks the server (with a
// password on bit 1) or the client; then messages from the proxy's
// address, each behind a length byte (0: the rest of the input).
#include "Runtime/LegacyNetworking/NetworkManagerForTests.h"

#include <cstdint>
#include <memory>
#include <vector>

namespace
{
const char kProxy[] = "127.0.0.1";
const int kProxyPort = 10746;

RakNet::SystemAddress ProxyAddress()
{
    RakNet::SystemAddress a;
    a.FromString("127.0.0.1:10746");
    return a;
}

void UseTheProxy(NetworkManager& m)
{
    m.SetDebugLevel(-1);
    m.SetUseProxy(true);
    m.SetProxyIP(kProxy);
    m.SetProxyPort(kProxyPort);
}

// A server whose proxy connection is up (as far as the messages go).
NetworkManager& Server(bool password)
{
    static std::unique_ptr<ScopedNetworkManager> servers[2];
    std::unique_ptr<ScopedNetworkManager>& s = servers[password ? 1 : 0];
    if (!s || (*s)->GetConnections().size() > 8)
    {
        s.reset();
        EnsureObjectModelForTests();
        s.reset(new ScopedNetworkManager());
        UseTheProxy(**s);
        if (password)
            (*s)->SetIncomingPassword("secret");
        (*s)->InitializeServer(4, 0, false);
    }
    return **s;
}
} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size == 0)
        return 0;
    std::unique_ptr<ScopedNetworkManager> client;
    NetworkManager* target = nullptr;
    if (data[0] & 1)
        target = &Server((data[0] & 2) != 0);
    else
    {
        EnsureObjectModelForTests();
        client.reset(new ScopedNetworkManager());
        UseTheProxy(**client);
        // Joining through the proxy: the server named, a password to prove.
        (*client)->ConnectToSingleIP("127.0.0.1", 25000, 0, (data[0] & 2) ? "secret" : "");
        target = client->get();
    }
    size_t at = 1;
    while (at < size)
    {
        size_t length = data[at++];
        if (length == 0 || length > size - at)
            length = size - at;
        std::vector<unsigned char> bytes(data + at, data + at + length);
        at += length;
        RakNet::Packet packet;
        packet.data = bytes.data();
        packet.length = static_cast<unsigned>(bytes.size());
        packet.bitSize = packet.length * 8;
        packet.systemAddress = ProxyAddress();
        unsigned char id = bytes.empty() ? 0 : bytes[0];
        if (id == RakNet::ID_TIMESTAMP && bytes.size() > 9)
            id = bytes[9];
        target->ProcessPacket(packet, id);
    }
    return 0;
}
