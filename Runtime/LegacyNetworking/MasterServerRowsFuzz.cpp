// Arbitrary messages from a master server to its client: host list tables,
// row identifiers, redirects and texts, and the table and cell readers
// underneath.
#include "Compat/RakNet/LightweightDatabase.h"
#include "Runtime/LegacyNetworking/MasterServerInterface.h"
#include "Runtime/Objects/ManagerContext.h"
#include "Runtime/Objects/ObjectModelTestSetUp.h"

#include <cstdint>
#include <vector>

namespace
{
MasterServerInterface& Client()
{
    static MasterServerInterface* client = []
    {
        EnsureObjectModelForTests();
        MasterServerInterface* m = static_cast<MasterServerInterface*>(
            Object::Produce(ClassID(MasterServerInterface), 0, kMemBaseObject, kCreateObjectDefault));
        m->SetMessageSink([](MasterServerMessage, int) {});
        return m;
    }();
    return *client;
}
} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size == 0)
        return 0;
    std::vector<unsigned char> bytes(data, data + size);
    RakNet::Packet packet;
    packet.data = bytes.data();
    packet.length = static_cast<unsigned>(bytes.size());
    packet.bitSize = packet.length * 8;
    packet.systemAddress.FromString("127.0.0.1:23466");
    MasterServerInterface& client = Client();
    // Redirects are not followed here: they would connect.
    if (bytes[0] != 201)
        client.ProcessPacket(packet);
    client.ClearHostList();

    RakNet::BitStream table(bytes.data(), bytes.size());
    RakNet::DatabaseTable read;
    RakNet::ReadTable(table, read);
    RakNet::BitStream cells(bytes.data(), bytes.size());
    RakNet::DatabaseCellUpdate update;
    while (RakNet::ReadCellUpdate(cells, update))
    {
    }
    return 0;
}
