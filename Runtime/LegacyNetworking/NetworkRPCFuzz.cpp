// Arbitrary parameters of arriving remote procedure calls: the RPC header
// with its relay request, the instantiate and destroy parameters and the
// remove-buffered-calls message, on a server with one scene view and a
// prefab, and state messages for that view. Byte 0 picks the receiver; the
// rest is the parameter bits.
#include "Compat/RakNet/BitStream.h"
#include "Runtime/LegacyNetworking/NetworkManagerForTests.h"
#include "Runtime/Objects/ComponentRequirement.h"
#include "Runtime/Objects/ManagerContext.h"

#include <cstdint>
#include <vector>

namespace
{
struct Server
{
    NetworkManager* manager;
    Server()
    {
        EnsureObjectModelForTests();
        manager = static_cast<NetworkManager*>(
            Object::Produce(ClassID(NetworkManager), 0, kMemBaseObject, kCreateObjectDefault));
        manager->SetDebugLevel(-1);
        SetManagerInContext(ManagerContext::kNetworkManager, manager);
        manager->InitializeServer(4, 0, false);
        Quelt::GameObject& go = CreateGameObjectWithComponents("Viewed", "Transform", "NetworkView", nullptr);
        go.QueryComponent<NetworkView>()->SetViewID(NetworkViewID::MakeSceneID(1));
        Quelt::GameObject& prefab = CreateGameObjectWithComponents("Prefab", "Transform", "NetworkView", nullptr);
        manager->GetAssetToPrefab()[NetworkPrefabGUID{QueltGUID(1, 2, 3, 4)}] = &prefab;
        manager->RebuildPrefabToGUIDMap();
    }
};

Server& GetServer()
{
    static Server server;
    return server;
}
} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size == 0)
        return 0;
    NetworkManager& m = *GetServer().manager;
    std::vector<unsigned char> bytes(data + 1, data + size);
    RakNet::RPCParameters p;
    p.input = bytes.data();
    p.numberOfBitsOfData = static_cast<unsigned>(bytes.size() * 8);
    p.sender.FromString("127.0.0.1:4000");
    p.remoteTimestamp = 1000;
    switch (data[0] % 5)
    {
    case 0:
        m.ReceiveRPC(p, "Anything");
        break;
    case 1:
        m.ReceiveNetworkInstantiate(p);
        break;
    case 2:
        m.ReceiveNetworkDestroy(p);
        break;
    default:
    {
        // 130 and the state messages as whole packets.
        bytes.insert(bytes.begin(), data[0] % 5 == 3 ? kRemoveRPCsID : kStateInitialID);
        RakNet::Packet packet;
        packet.data = bytes.data();
        packet.length = static_cast<unsigned>(bytes.size());
        packet.bitSize = packet.length * 8;
        packet.systemAddress = p.sender;
        m.ProcessPacket(packet, bytes[0]);
        break;
    }
    }
    // Keep the buffer from growing across inputs.
    m.RemoveRPCs(-1, NetworkViewID(), 0xFFFFFFFFu);
    return 0;
}
