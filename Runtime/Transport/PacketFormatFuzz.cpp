// Feeds arbitrary bytes to every packet decoder, as a receiving host would:
// each decoder either refuses the span or reads only inside it, and what one
// accepts encodes back to the same bytes (the layouts are fixed), or the
// target aborts. Message headers are read for every QoS kind, and combined
// payloads split with both prefix widths.
#include "Runtime/Transport/PacketFormat.h"
#include "Runtime/Transport/TransportConfig.h"

#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <vector>

namespace
{
// Encodes what was decoded and compares with the input's first bytes.
template <typename T, typename Encode> void RoundTrip(const T& value, Encode encode, const uint8_t* in, size_t size)
{
    std::vector<uint8_t> out(size + 16);
    const size_t n = encode(value, out.data(), out.size());
    if (n != size || std::memcmp(out.data(), in, n) != 0)
        std::abort();
}

void CountSubMessage(const uint8_t* data, size_t length, void* user)
{
    // Touch both ends: an out-of-span read shows under the sanitizers.
    if (length != 0 && data[0] == data[length - 1])
        ++*static_cast<size_t*>(user);
}
} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    // A copy of exactly size bytes, so that a read past the span is caught.
    std::vector<uint8_t> copy(data, data + size);
    const uint8_t* in = copy.empty() ? nullptr : copy.data();

    ConnectRequest connect;
    if (DecodeConnectRequest(in, size, connect))
        RoundTrip(connect, EncodeConnectRequest, in, size);
    DisconnectMessage disconnect;
    if (DecodeDisconnect(in, size, disconnect))
        RoundTrip(disconnect, EncodeDisconnect, in, size);
    PingMessage ping;
    if (DecodePing(in, size, ping))
        RoundTrip(ping, EncodePing, in, size);
    RelayConnectRequest relayRequest;
    if (DecodeRelayConnectRequest(in, size, relayRequest))
        RoundTrip(relayRequest, EncodeRelayConnectRequest, in, size);
    RelayConnectReply relayReply;
    if (DecodeRelayConnectReply(in, size, relayReply))
        RoundTrip(relayReply, EncodeRelayConnectReply, in, size);
    uint64_t network = 0;
    if (DecodeRelayDisconnect(in, size, network))
    {
        uint8_t out[kRelayDisconnectSize];
        if (EncodeRelayDisconnect(network, out, sizeof(out)) != size || std::memcmp(out, in, size) != 0)
            std::abort();
    }
    HostRelayMessage hostRelay;
    if (DecodeHostRelayMessage(in, size, hostRelay))
        RoundTrip(hostRelay, EncodeHostRelayMessage, in, size);
    BroadcastMessage broadcast;
    if (DecodeBroadcast(in, size, broadcast))
    {
        if (broadcast.payload + broadcast.payloadLength != in + size)
            std::abort();
        // The 32 key bytes after the key word are not kept.
        std::vector<uint8_t> out(size);
        if (EncodeBroadcast(broadcast, out.data(), out.size()) != size || std::memcmp(out.data(), in, 9) != 0 ||
            std::memcmp(out.data() + 41, in + 41, size - 41) != 0)
            std::abort();
    }
    uint8_t type = 0;
    PeekSystemMessageType(in, size, type);

    for (uint32_t ack = kAckNone; ack <= kAckLong; ++ack)
    {
        UserPacketHeader header;
        if (!DecodeUserPacketHeader(in, size, ack, header))
            continue;
        const size_t length = PacketHeaderSize(ack);
        RoundTrip(header, EncodeUserPacketHeader, in, length);
        // The messages after the header, each read with its channel's QoS.
        size_t at = length;
        uint8_t channel = 0;
        while (PeekMessageChannel(in + at, size - at, channel))
        {
            const QosDescriptor& qos = GetQosDescriptor(channel % kQosTypeCount);
            MessageHeader message;
            if (!DecodeMessageHeader(in + at, size - at, qos.flags, message))
                break;
            size_t parts = 0;
            const size_t head = MessageHeaderSize(qos.flags);
            SplitCombinedMessage(in + at + head, message.length - head, 1, CountSubMessage, &parts);
            SplitCombinedMessage(in + at + head, message.length - head, 2, CountSubMessage, &parts);
            at += message.length;
        }
    }
    return 0;
}
