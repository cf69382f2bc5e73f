// What a connection tester answers: its peer library notices, the NAT type
// result (a type byte), the blocked-port reply and anything else, each
// behind a length byte (0: the rest of the input), to a tester of a running
// server.
#include "Runtime/LegacyNetworking/ConnectionTester.h"
#include "Runtime/LegacyNetworking/NetworkManagerForTests.h"

#include <cstdint>
#include <vector>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    EnsureObjectModelForTests();
    ScopedNetworkManager scoped;
    NetworkManager& manager = *scoped;
    manager.SetDebugLevel(-1);
    RakNet::SystemAddress address;
    address.FromString("127.0.0.1:10737");
    ConnectionTester tester(address);
    size_t at = 0;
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
        packet.systemAddress = address;
        tester.HandleReply(manager, packet);
    }
    return 0;
}
