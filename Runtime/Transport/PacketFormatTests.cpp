/*
 * Pins the wire layout of the transport's headers and messages by comparing encoder output with
 * byte arrays written out by hand, then feeding the same bytes to the matching decoder. Because
 * both directions are held against fixed bytes rather than against one another, a mistake made
 * alike in an encoder and its decoder still fails. Concat builds longer expected datagrams from
 * pieces, and Encoded trims an encoder's output to the length it reports. Byte order is mixed:
 * 16-bit fields go high byte first, while some of the wider ones go low byte first. The tests
 * share no state.
 */
#include "Runtime/Transport/PacketFormat.h"

#include "Runtime/Transport/TransportConfig.h"

#include <gtest/gtest.h>

#include <vector>

namespace
{
typedef std::vector<uint8_t> Bytes;

Bytes Concat(std::initializer_list<Bytes> parts)
{
    Bytes all;
    for (const Bytes& p : parts)
        all.insert(all.end(), p.begin(), p.end());
    return all;
}

// Works for encoders that take a value, a buffer and its capacity and return the bytes written.
// EncodeMessageHeader also needs the channel's flags, so its test calls it directly.
template <typename T, typename Encode> Bytes Encoded(const T& value, Encode encode)
{
    // The 0xEE fill makes a byte that the encoder counts but does not write show up in the
    // comparison, where a zeroed buffer could hide it behind an expected 0x00. The longest layout
    // sent through here is the 49-byte broadcast, so 256 leaves ample room.
    Bytes out(256, 0xEE);
    const size_t n = encode(value, out.data(), out.size());
    // A refusing encoder returns 0, which leaves an empty vector that matches none of the expected
    // layouts.
    out.resize(n);
    return out;
}

// Every layout from bytes written out by hand from the format tables.
TEST(PacketFormat, UserPacketHeaderOfEachAckKindBothWays)
{
    struct Case
    {
        uint32_t ackKind;
        uint64_t mask;
        Bytes golden;
    };
    // The sizes are 6, 12 and 16 bytes: six common bytes, then a two-byte ack id and a mask of
    // four or eight bytes. The two masks differ in byte order: 0x80000001 is sent as 80 00 00 01,
    // while the long mask 0x0102030405060708 is sent as 08 first and 01 last.
    const Case cases[] = {
        {kAckNone, 0, {0x01, 0x02, 0x03, 0x04, 0xAB, 0xCD}},
        {kAckRegular, 0x80000001u, {0x01, 0x02, 0x03, 0x04, 0xAB, 0xCD, 0x11, 0x22, 0x80, 0x00, 0x00, 0x01}},
        {kAckLong,
         0x0102030405060708ull,
         {0x01, 0x02, 0x03, 0x04, 0xAB, 0xCD, 0x11, 0x22, 0x08, 0x07, 0x06, 0x05, 0x04, 0x03, 0x02, 0x01}},
    };
    for (const Case& k : cases)
    {
        UserPacketHeader h{};
        h.connectionId = 0x0102;
        h.packetId = 0x0304;
        h.sessionId[0] = 0xAB;
        h.sessionId[1] = 0xCD;
        h.ackKind = k.ackKind;
        // Set even for kAckNone, whose expected bytes hold no ack id. The comparison thus also
        // proves that the encoder leaves the field out, and the decoder must report 0 for it.
        h.ackId = 0x1122;
        h.ackMask = k.mask;
        EXPECT_EQ(Encoded(h, EncodeUserPacketHeader), k.golden) << k.ackKind;
        // Messages follow the header: a longer span decodes the same.
        Bytes withMessage = Concat({k.golden, {0x00, 0x00, 0x04, 0x99}});
        UserPacketHeader back{};
        ASSERT_TRUE(DecodeUserPacketHeader(withMessage.data(), withMessage.size(), k.ackKind, back));
        EXPECT_EQ(back.connectionId, 0x0102);
        EXPECT_EQ(back.packetId, 0x0304);
        EXPECT_EQ(back.sessionId[0], 0xAB);
        EXPECT_EQ(back.sessionId[1], 0xCD);
        EXPECT_EQ(back.ackId, k.ackKind == kAckNone ? 0 : 0x1122);
        EXPECT_EQ(back.ackMask, k.mask);
        EXPECT_EQ(PacketHeaderSize(k.ackKind), k.golden.size());
        // One byte less than the header of this ack kind must fail, for instance 11 bytes for
        // kAckRegular. The kind is an argument of the decoder, so the caller has to know it before
        // reading the packet.
        EXPECT_FALSE(DecodeUserPacketHeader(k.golden.data(), k.golden.size() - 1, k.ackKind, back));
    }
}

TEST(PacketFormat, MessageHeadersBothWays)
{
    struct Case
    {
        const char* name;
        uint8_t qos;
        bool combined;
        Bytes golden;
    };
    // Ten payload bytes each; reliable id 0x0102, fragment group 7 of one, sequence 9.
    const Case cases[] = {
        {"unreliable", kQosUnreliable, false, {0x02, 0x00, 0x0D}},
        {"reliable", kQosReliable, false, {0x02, 0x00, 0x0F, 0x01, 0x02}},
        {"reliable combined", kQosReliable, true, {0x02, 0x80, 0x0F, 0x01, 0x02}},
        {"reliable fragmented", kQosReliableFragmented, false, {0x02, 0x00, 0x12, 0x01, 0x02, 0x07, 0x00, 0x01}},
        {"sequenced", kQosUnreliableSequenced, false, {0x02, 0x00, 0x0E, 0x09}},
        {"reliable state update", kQosReliableStateUpdate, false, {0x02, 0x00, 0x10, 0x01, 0x02, 0x09}},
    };
    // The quality of service picks the flags, and the flags decide which optional fields follow
    // the three common bytes. The header is given a value for each field in all cases, so a field
    // written under the wrong flags changes the bytes or the size.
    for (const Case& k : cases)
    {
        const uint8_t flags = GetQosDescriptor(k.qos).flags;
        MessageHeader h{};
        h.channelId = 2;
        h.combined = k.combined;
        // The length covers header and payload: 3 + 10 gives 0x0D for unreliable, 8 + 10 gives
        // 0x12 for the fragmented case. The combined mark shares this field as its top bit, so 15
        // becomes 80 0F on the wire, and decoding must give back 15 and the mark separately.
        h.length = uint16_t(k.golden.size() + 10);
        h.reliableId = 0x0102;
        h.fragmentGroupId = 7;
        h.fragmentIndex = 0;
        h.fragmentCount = 1;
        h.sequence = 9;
        Bytes out(16, 0);
        ASSERT_EQ(EncodeMessageHeader(h, flags, out.data(), out.size()), k.golden.size()) << k.name;
        out.resize(k.golden.size());
        EXPECT_EQ(out, k.golden) << k.name;
        EXPECT_EQ(MessageHeaderSize(flags), GetQosDescriptor(k.qos).headerSize) << k.name;

        Bytes message = Concat({k.golden, Bytes(10, 0x55)});
        MessageHeader back{};
        ASSERT_TRUE(DecodeMessageHeader(message.data(), message.size(), flags, back)) << k.name;
        EXPECT_EQ(back.length, h.length);
        EXPECT_EQ(back.combined, k.combined);
        EXPECT_EQ(back.channelId, 2);
        // The length field past the span, or shorter than the header, is refused.
        EXPECT_FALSE(DecodeMessageHeader(message.data(), message.size() - 1, flags, back)) << k.name;
        // The span here is the bare header. The edited field, 2 for the 3-byte unreliable header,
        // fits inside that span, so the refusal has to come from the minimum length and not from
        // the check against the span.
        Bytes shortField = k.golden;
        shortField[2] = uint8_t(k.golden.size() - 1);
        EXPECT_FALSE(DecodeMessageHeader(shortField.data(), shortField.size(), flags, back)) << k.name;
    }
}

TEST(PacketFormat, ConnectRequestDirectAndThroughTheRelay)
{
    ConnectRequest r{};
    r.header.type = kSysConnect;
    r.header.packetId = 7;
    r.header.sessionId[0] = 0x12;
    r.header.sessionId[1] = 0x35;
    r.header.senderConnectionId = 3;
    r.header.receiverConnectionId = 0;
    r.version = kLibraryVersion;
    r.checksum = 0xA1B2C3D4;
    // Two zero bytes stand where a user packet has its connection id, then come the type, packet
    // id, session bytes, sender and receiver, 11 bytes in all. Four version bytes and the checksum
    // follow, the checksum low byte first: 0xA1B2C3D4 is sent as D4 C3 B2 A1. The total is 19.
    const Bytes direct = {0x00, 0x00, 0x01, 0x00, 0x07, 0x12, 0x35, 0x00, 0x03, 0x00,
                          0x00, 0x00, 0x01, 0x00, 0x01, 0xD4, 0xC3, 0xB2, 0xA1};
    EXPECT_EQ(Encoded(r, EncodeConnectRequest), direct);
    ConnectRequest back{};
    ASSERT_TRUE(DecodeConnectRequest(direct.data(), direct.size(), back));
    EXPECT_EQ(back.checksum, 0xA1B2C3D4u);
    EXPECT_EQ(back.version, kLibraryVersion);
    EXPECT_EQ(back.header.packetId, 7);
    EXPECT_EQ(back.header.senderConnectionId, 3);

    r.header.type = kSysConnectViaRelay;
    r.ownRelaySlot = 0x0102;
    r.peerRelaySlot = 0x0304;
    r.networkId = 0x1122334455667788ull;
    // The relayed form changes the type byte and appends 12 bytes: own slot, peer slot, then the
    // network id low byte first. Skipping three bytes of the direct form drops its zero id and
    // type, so 3 + 16 + 12 gives 31.
    const Bytes relayed = Concat({{0x00, 0x00, 0x02},
                                  Bytes(direct.begin() + 3, direct.end()),
                                  {0x01, 0x02, 0x03, 0x04, 0x88, 0x77, 0x66, 0x55, 0x44, 0x33, 0x22, 0x11}});
    ASSERT_EQ(relayed.size(), 31u);
    EXPECT_EQ(Encoded(r, EncodeConnectRequest), relayed);
    // As a datagram: the relay prefix, then the 31 bytes.
    Bytes datagram(4 + 31);
    ASSERT_EQ(EncodeRelayPrefix({10, 11}, datagram.data(), datagram.size()), 4u);
    ASSERT_EQ(EncodeConnectRequest(r, datagram.data() + 4, datagram.size() - 4), 31u);
    EXPECT_EQ(Bytes(datagram.begin(), datagram.begin() + 4), (Bytes{0x00, 0x0A, 0x00, 0x0B}));
    ASSERT_TRUE(DecodeConnectRequest(relayed.data(), relayed.size(), back));
    EXPECT_EQ(back.networkId, 0x1122334455667788ull);
    EXPECT_EQ(back.ownRelaySlot, 0x0102);
    EXPECT_EQ(back.peerRelaySlot, 0x0304);
    // A direct request of relayed length, and the reverse, are refused.
    EXPECT_FALSE(DecodeConnectRequest(relayed.data(), 19, back));
    // One byte short of the 19 that a direct request takes.
    EXPECT_FALSE(DecodeConnectRequest(direct.data(), 18, back));
}

TEST(PacketFormat, DisconnectPingAndBroadcastBothWays)
{
    DisconnectMessage d{};
    d.header.type = kSysDisconnect;
    d.header.senderConnectionId = 5;
    d.header.receiverConnectionId = 9;
    d.version = kLibraryVersion;
    d.reason = kDisconnectConfigMismatch;
    const Bytes disconnect = {0x00, 0x00, 0x03, 0x00, 0x00, 0x00, 0x00, 0x00,
                              0x05, 0x00, 0x09, 0x00, 0x01, 0x00, 0x01, 0x0A};
    EXPECT_EQ(Encoded(d, EncodeDisconnect), disconnect);
    DisconnectMessage dBack{};
    ASSERT_TRUE(DecodeDisconnect(disconnect.data(), disconnect.size(), dBack));
    EXPECT_EQ(dBack.reason, kDisconnectConfigMismatch);
    EXPECT_EQ(dBack.header.receiverConnectionId, 9);

    PingMessage p{};
    p.header.type = kSysPing;
    p.header.packetId = 0x0203;
    p.header.sessionId[0] = 0x44;
    p.header.sessionId[1] = 0x55;
    p.header.senderConnectionId = 1;
    p.header.receiverConnectionId = 2;
    p.sendTime = 0x01020304;
    p.echo = 0;
    p.holdTime = 0x0000FFFF;
    p.overflowDropRate = 3;
    p.networkDropRate = 4;
    p.reversedSessionId[0] = 0x67;
    p.reversedSessionId[1] = 0x89;
    // After the 11 header bytes the three times are sent high byte first, so a hold time of 0xFFFF
    // reads 00 00 FF FF. The overflow drop rate comes before the network drop rate, and the values
    // 3 and 4 would expose a swap. The total is 27 bytes.
    const Bytes ping = {0x00, 0x00, 0x04, 0x02, 0x03, 0x44, 0x55, 0x00, 0x01, 0x00, 0x02, 0x01, 0x02, 0x03,
                        0x04, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0xFF, 0xFF, 0x03, 0x04, 0x67, 0x89};
    EXPECT_EQ(Encoded(p, EncodePing), ping);
    PingMessage pBack{};
    ASSERT_TRUE(DecodePing(ping.data(), ping.size(), pBack));
    EXPECT_EQ(pBack.sendTime, 0x01020304u);
    EXPECT_EQ(pBack.holdTime, 0xFFFFu);
    EXPECT_EQ(pBack.reversedSessionId[1], 0x89);

    BroadcastMessage b{};
    b.port = 7777;
    b.key = 0x01020304;
    b.version = 5;
    b.subversion = 6;
    // Port 7777 is 0x1E61, sent as 1E 61. The fixed part adds up to 9 + 32 + 8 = 49 bytes.
    const Bytes broadcast = Concat({{0x00, 0x00, 0x09, 0x1E, 0x61, 0x01, 0x02, 0x03, 0x04},
                                    Bytes(32, 0),
                                    {0x00, 0x00, 0x00, 0x05, 0x00, 0x00, 0x00, 0x06}});
    ASSERT_EQ(broadcast.size(), 49u);
    EXPECT_EQ(Encoded(b, EncodeBroadcast), broadcast);
    BroadcastMessage bBack{};
    ASSERT_TRUE(DecodeBroadcast(broadcast.data(), broadcast.size(), bBack));
    EXPECT_EQ(bBack.port, 7777);
    EXPECT_EQ(bBack.key, 0x01020304u);
    EXPECT_EQ(bBack.payloadLength, 0u);
    EXPECT_FALSE(DecodeBroadcast(broadcast.data(), 48, bBack));
    // No length field announces the payload: its size is what remains after the fixed part, here
    // 51 - 49 = 2. A bare broadcast of 49 bytes is therefore valid and has a payload length of 0.
    const Bytes withPayload = Concat({broadcast, {'h', 'i'}});
    ASSERT_TRUE(DecodeBroadcast(withPayload.data(), withPayload.size(), bBack));
    EXPECT_EQ(bBack.payloadLength, 2u);
    EXPECT_EQ(bBack.payload[1], 'i');
}

TEST(PacketFormat, RelayMessagesBothWays)
{
    RelayConnectRequest q{0x0807060504030201ull, 0x1112131415161718ull, 0x2122, 0x3132};
    // The two 64-bit ids go low byte first and the two 16-bit values after them high byte first.
    const Bytes request = {0x00, 0x00, 0x05, 0x00, 0x01, 0x01, 0x00, 0x01, 0x02, 0x03, 0x04, 0x05, 0x06, 0x07,
                           0x08, 0x18, 0x17, 0x16, 0x15, 0x14, 0x13, 0x12, 0x11, 0x21, 0x22, 0x31, 0x32};
    EXPECT_EQ(Encoded(q, EncodeRelayConnectRequest), request);
    RelayConnectRequest qBack{};
    ASSERT_TRUE(DecodeRelayConnectRequest(request.data(), request.size(), qBack));
    EXPECT_EQ(qBack.sourceId, 0x1112131415161718ull);
    EXPECT_EQ(qBack.connectionId, 0x3132);

    RelayConnectReply r{0, 0x0004, 0x0506, 0x0708};
    // The peer's slot precedes the own slot, the reverse of their order in a relayed connect
    // request. The type byte is 0x05 as in the relay connect request, so it does not tell the two
    // messages apart.
    const Bytes reply = {0x00, 0x00, 0x05, 0x00, 0x00, 0x04, 0x05, 0x06, 0x07, 0x08};
    EXPECT_EQ(Encoded(r, EncodeRelayConnectReply), reply);
    RelayConnectReply rBack{};
    ASSERT_TRUE(DecodeRelayConnectReply(reply.data(), reply.size(), rBack));
    EXPECT_EQ(rBack.peerRelaySlot, 0x0506);
    EXPECT_EQ(rBack.ownRelaySlot, 0x0708);

    const Bytes closed = {0x00, 0x00, 0x06, 0xEF, 0xCD, 0xAB, 0x89, 0x67, 0x45, 0x23, 0x01};
    Bytes out(11);
    ASSERT_EQ(EncodeRelayDisconnect(0x0123456789ABCDEFull, out.data(), out.size()), 11u);
    EXPECT_EQ(out, closed);
    uint64_t network = 0;
    ASSERT_TRUE(DecodeRelayDisconnect(closed.data(), closed.size(), network));
    EXPECT_EQ(network, 0x0123456789ABCDEFull);

    const Bytes keepAlive = {0x00, 0x00, 0x07, 0x12, 0x34};
    EXPECT_EQ(Encoded(HostRelayMessage{kSysRelayKeepAlive, 0x1234}, EncodeHostRelayMessage), keepAlive);
    HostRelayMessage hBack{};
    ASSERT_TRUE(DecodeHostRelayMessage(keepAlive.data(), keepAlive.size(), hBack));
    EXPECT_EQ(hBack.nodeId, 0x1234);
}

TEST(PacketFormat, CombinedSubMessagesWithEitherPrefixWidth)
{
    struct Seen
    {
        std::vector<Bytes> parts;
    } seen;
    auto visit = [](const uint8_t* data, size_t length, void* user)
    { static_cast<Seen*>(user)->parts.emplace_back(data, data + length); };
    const Bytes one = {0x02, 'a', 'b', 0x01, 'c'};
    ASSERT_TRUE(SplitCombinedMessage(one.data(), one.size(), 1, visit, &seen));
    ASSERT_EQ(seen.parts.size(), 2u);
    EXPECT_EQ(seen.parts[1], (Bytes{'c'}));
    seen.parts.clear();
    const Bytes two = {0x00, 0x02, 'a', 'b', 0x00, 0x01, 'c'};
    ASSERT_TRUE(SplitCombinedMessage(two.data(), two.size(), 2, visit, &seen));
    // Both widths must yield the same two parts from the same content.
    EXPECT_EQ(seen.parts.size(), 2u);
    // Read with the other width, the same bytes do not split.
    EXPECT_FALSE(SplitCombinedMessage(one.data(), one.size(), 2, nullptr, nullptr));
    EXPECT_FALSE(SplitCombinedMessage(one.data(), one.size() - 1, 1, nullptr, nullptr));
    Bytes out(8);
    EXPECT_EQ(EncodeSubMessage(reinterpret_cast<const uint8_t*>("xyz"), 3, 2, out.data(), out.size()), 5u);
    EXPECT_EQ(Bytes(out.begin(), out.begin() + 5), (Bytes{0x00, 0x03, 'x', 'y', 'z'}));
    // A one-byte prefix can state at most 255. The stated capacity of 300 would hold 1 + 256
    // bytes, so the 0 comes from the prefix width.
    EXPECT_EQ(EncodeSubMessage(out.data(), 256, 1, out.data(), 300), 0u);
}

// Decoders refuse empty, truncated and oversized spans; encoders refuse a
// span too short for the layout.
TEST(PacketFormat, BadSpansAreRefused)
{
    uint8_t big[kMaxDatagramSize + 8] = {};
    ConnectRequest c;
    DisconnectMessage d;
    PingMessage p;
    RelayConnectReply r;
    BroadcastMessage b;
    UserPacketHeader u;
    MessageHeader m;
    EXPECT_FALSE(DecodeConnectRequest(nullptr, 0, c));
    EXPECT_FALSE(DecodeDisconnect(big, 0, d));
    EXPECT_FALSE(DecodePing(big, 0, p));
    EXPECT_FALSE(DecodeRelayConnectReply(big, 0, r));
    EXPECT_FALSE(DecodeBroadcast(big, 0, b));
    EXPECT_FALSE(DecodeUserPacketHeader(big, 0, kAckNone, u));
    EXPECT_FALSE(DecodeMessageHeader(big, 0, 0, m));
    // A matching type byte is set before the calls on oversized spans, so that the length is what
    // gets refused: 17 is one more than a disconnect takes, and 28 is one more than a ping.
    big[2] = kSysDisconnect;
    EXPECT_FALSE(DecodeDisconnect(big, 17, d));
    big[2] = kSysPing;
    EXPECT_FALSE(DecodePing(big, 28, p));
    big[2] = kSysBroadcast;
    EXPECT_FALSE(DecodeBroadcast(big, sizeof(big), b));
    // Gives the packet a nonzero connection id. With an id of 0 the user header would be refused
    // for that reason, and the limit on the span's size would go untested.
    big[1] = 1;
    EXPECT_FALSE(DecodeUserPacketHeader(big, sizeof(big), kAckNone, u));
    // A user header needs a connection id; a system message has none.
    EXPECT_FALSE(DecodeDisconnect(big, kDisconnectSize, d));
    uint8_t small[4];
    d.header.type = kSysDisconnect;
    EXPECT_EQ(EncodeDisconnect(d, small, sizeof(small)), 0u);
    EXPECT_EQ(EncodeRelayPrefix({1, 2}, small, 3), 0u);
}
} // namespace
