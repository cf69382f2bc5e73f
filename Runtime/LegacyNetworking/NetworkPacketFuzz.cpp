// Arbitrary datagram contents through the dispatch of received messages, on a
// client that has reached a server and on a running server, and through the
// readers every message uses (view IDs, the state packer, RPC framing).
// Byte 0 picks the receiver; the rest is the message as the peer hands it on.
#include "Compat/RakNet/BitStream.h"
#include "Runtime/LegacyNetworking/NetworkManagerForTests.h"
#include "Runtime/LegacyNetworking/StatePacker.h"

#include <cstdint>
#include <string>
#include <vector>

namespace
{
RakNet::SystemAddress Sender()
{
    RakNet::SystemAddress a;
    a.FromString("127.0.0.1:4000");
    return a;
}

void Dispatch(NetworkManager& manager, std::vector<unsigned char>& bytes)
{
    RakNet::Packet packet;
    packet.data = bytes.data();
    packet.length = static_cast<unsigned>(bytes.size());
    packet.bitSize = packet.length * 8;
    packet.systemAddress = Sender();
    unsigned char id = bytes.empty() ? 0 : bytes[0];
    if (id == RakNet::ID_TIMESTAMP && bytes.size() > 9)
        id = bytes[9];
    manager.ProcessPacket(packet, id);
}

NetworkManager& Server()
{
    static NetworkManager* server = []
    {
        EnsureObjectModelForTests();
        NetworkManager* m = static_cast<NetworkManager*>(
            Object::Produce(ClassID(NetworkManager), 0, kMemBaseObject, kCreateObjectDefault));
        m->SetDebugLevel(-1);
        m->InitializeServer(4, 0, false);
        return m;
    }();
    return *server;
}
} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size == 0)
        return 0;
    std::vector<unsigned char> bytes(data + 1, data + size);
    if (data[0] & 1)
    {
        NetworkManager& server = Server();
        Dispatch(server, bytes);
        // Keep one input from growing the next one's player list.
        if (server.GetConnections().size() > 8)
        {
            server.Disconnect(0, false);
            server.InitializeServer(4, 0, false);
        }
    }
    else
    {
        ScopedNetworkManager scoped;
        NetworkManager& client = *scoped;
        client.SetDebugLevel(-1);
        // The server's acceptance first, so that its replies are taken.
        std::vector<unsigned char> accepted = {RakNet::ID_CONNECTION_REQUEST_ACCEPTED};
        Dispatch(client, accepted);
        Dispatch(client, bytes);
    }

    RakNet::BitStream stream(bytes.data(), bytes.size());
    NetworkViewID id;
    while (id.Read(stream))
    {
    }
    RakNet::BitStream state(bytes.data(), bytes.size());
    std::vector<unsigned char> next;
    StatePacker packer(state, &next, bytes.data(), static_cast<int>(bytes.size() / 2), true);
    for (int i = 0; i < 8 && !packer.HasReadOutOfBounds(); ++i)
    {
        bool b = false;
        int n = 0;
        float f = 0;
        std::string text;
        NetworkViewID v;
        packer.Serialize(b);
        packer.Serialize(n);
        packer.Serialize(f, 0.1f);
        packer.Serialize(text);
        packer.Serialize(v);
    }
    RakNet::RakPeerInterface peer;
    peer.RegisterAsRemoteProcedureCall("__RPCReceiveViewIDBatch",
                                       [](RakNet::RPCParameters* p)
                                       {
                                           RakNet::BitStream in(p->input, (p->numberOfBitsOfData + 7) / 8);
                                           uint32_t batch = 0;
                                           in.Read(batch);
                                       });
    if (!bytes.empty())
    {
        bytes[0] = RakNet::ID_RPC;
        peer.HandleRPCPacket(bytes.data(), static_cast<unsigned>(bytes.size()), Sender());
    }
    return 0;
}
