// What a NAT facilitator sends a server and a client: its acceptance, punch
// orders (the address to punch to), target-not-connected and lost
// notices, failures and disconnects, read before and by the network
// manager. Byte 0: bit 0 picks the server or the client; then messages from
// the facilitator's address, each behind a length byte (0: the rest).
#include "Compat/RakNet/NatPunchthrough.h"
#include "Runtime/LegacyNetworking/NetworkManagerForTests.h"

#include <algorithm>
#include <cstdint>
#include <memory>
#include <vector>

namespace
{
RakNet::SystemAddress FacilitatorAddress()
{
    RakNet::SystemAddress a;
    a.FromString("127.0.0.1:50005");
    return a;
}
} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size == 0)
        return 0;
    EnsureObjectModelForTests();
    ScopedNetworkManager scoped;
    NetworkManager& manager = *scoped;
    manager.SetDebugLevel(-1);
    manager.SetFacilitatorIP("127.0.0.1");
    manager.SetFacilitatorPort(50005);
    if (data[0] & 1)
        manager.InitializeServer(4, 0, false);
    size_t at = 1;
    while (at < size)
    {
        size_t length = data[at++];
        if (length == 0 || length > size - at)
            length = size - at;
        std::vector<unsigned char> bytes(data + at, data + at + length);
        at += length;
        // A punch order makes the manager connect to the address it names:
        // always this machine's, so that a fuzzed one sends nothing away.
        if (bytes.size() >= 6 && bytes[0] == RakNet::ID_NAT_PUNCH_TO)
        {
            const unsigned char loopback[4] = {0x80, 0xFF, 0xFF, 0xFE};
            std::copy(loopback, loopback + 4, bytes.begin() + 2);
        }
        bool asked = false;
        RakNet::SystemAddress other;
        RakNet::NatPunchthroughClient::ReadPunchTo(bytes.data(), static_cast<unsigned>(bytes.size()), asked, other);
        RakNet::Packet packet;
        packet.data = bytes.data();
        packet.length = static_cast<unsigned>(bytes.size());
        packet.bitSize = packet.length * 8;
        packet.systemAddress = FacilitatorAddress();
        manager.ProcessPacket(packet, bytes.empty() ? 0 : bytes[0]);
    }
    return 0;
}
