// Feeds arbitrary datagrams to a host's receive step, as if read from its
// socket, with connection 1 established to the datagrams' sender on a
// configuration of every QoS kind: routing, acknowledgements and message
// parsing must drop or close, never read past the datagram.
#include "Runtime/Transport/TransportLibrary.h"

#include <arpa/inet.h>
#include <cstdint>
#include <cstring>
#include <netinet/in.h>

namespace
{
struct FuzzHost
{
    FuzzHost()
    {
        GlobalConfig global;
        // No network thread: the target is the only one to touch the host.
        global.m_ReactorModel = 2;
        library = new TransportLibrary(&global);
        ConnectionConfig config;
        for (uint8_t qos = 0; qos < kQosTypeCount; ++qos)
            config.AddChannel(qos);
        id = library->AddHost(HostTopology(config, 3), "127.0.0.1", 0, 0, 0);
        host = library->HostAt(id);
        sockaddr_in peer{};
        peer.sin_family = AF_INET;
        // The discard port: pings and acks the host sends go nowhere.
        peer.sin_port = htons(9);
        peer.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        std::memcpy(address, &peer, sizeof(peer));
    }
    void Prepare()
    {
        for (size_t i = 0; i < host->records.size(); ++i)
        {
            ConnectionRecord& record = *host->records[i];
            const uint32_t state = record.State();
            if (i == 1 && state == kConnectionConnected)
                continue;
            host->core.TeardownConnection(record);
            host->slots[i]->state.store(kConnectionFree);
        }
        Drain();
        ConnectionRecord& record = *host->records[1];
        if (record.State() != kConnectionConnected)
        {
            std::memcpy(record.address, address, sizeof(sockaddr_in));
            record.addressLength = sizeof(sockaddr_in);
            record.remoteSession[0] = 0;
            record.remoteSession[1] = 1;
            record.remoteId = 1;
            record.packetWindow.Start(0);
            record.SetState(kConnectionConnected);
        }
    }
    // What the user's side would take, given back.
    void Drain()
    {
        MessageBus& bus = library->ReceivedMessagesBus();
        while (TransportEvent* event = host->receivedEvents.Take())
        {
            if (event->buffer != nullptr)
                bus.Release(event->buffer, false);
            host->receivedEvents.Recycle(event);
        }
        for (auto& slot : host->slots)
            for (uint32_t c = 0; c < slot->channelCount; ++c)
                if (TransportEvent* event = slot->channels[c].incoming.exchange(nullptr))
                {
                    if (event->buffer != nullptr)
                        bus.Release(event->buffer, false);
                    host->receivedEvents.Recycle(event);
                }
    }
    TransportLibrary* library;
    TransportHost* host;
    int id;
    uint8_t address[128] = {};
};
} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    static FuzzHost fuzz;
    fuzz.Prepare();
    MessageBus& bus = fuzz.library->ReceivedMessagesBus();
    PacketBuffer* buffer = bus.Allocate(0);
    const uint32_t room = bus.DataRoom();
    const size_t length = size < room ? size : room;
    std::memcpy(buffer->data, data, length);
    buffer->length = uint16_t(length);
    std::memcpy(buffer->address, fuzz.address, sizeof(buffer->address));
    buffer->addressLength = sizeof(sockaddr_in);
    fuzz.host->core.HandlePacket(buffer);
    fuzz.host->core.ProcessQueues();
    bus.Release(buffer, true);
    fuzz.Drain();
    return 0;
}
