#pragma once
// Every QNET packet and system message as bytes: each layout encodes into a
// span (the bytes written, 0 when the span is too short) and decodes from one
// (false for an empty, truncated or oversized span). Integers are big-endian
// on the wire except the long ack mask, the relay ids and the connect
// request's checksum. Pure functions: any thread.

#include "Runtime/Core/Utilities/ByteOrder.h"
#include "Runtime/Transport/TransportConfig.h"

#include <bit>
#include <cstddef>
#include <cstdint>
#include <cstring>

inline constexpr uint32_t kLibraryVersion = 0x00010001;
inline constexpr size_t kRelayPrefixSize = 4;
inline constexpr size_t kSystemHeaderSize = 11;
inline constexpr size_t kConnectSize = 19;
inline constexpr size_t kConnectViaRelaySize = 31;
inline constexpr size_t kDisconnectSize = 16;
inline constexpr size_t kPingSize = 27;
inline constexpr size_t kRelayConnectRequestSize = 27;
inline constexpr size_t kRelayConnectReplySize = 10;
inline constexpr size_t kRelayDisconnectSize = 11;
inline constexpr size_t kHostRelayMessageSize = 5;
inline constexpr size_t kBroadcastHeaderSize = 49;
// The 15-bit length field of a message.
inline constexpr uint32_t kMaxMessageLength = 0x7FFF;
inline constexpr uint16_t kCombinedFlag = 0x8000;

enum SystemMessageType : uint8_t
{
    kSysConnect = 1,
    kSysConnectViaRelay = 2,
    kSysDisconnect = 3,
    kSysPing = 4,
    kSysRelayConnect = 5,
    kSysRelayDisconnect = 6,
    kSysRelayKeepAlive = 7,
    kSysBroadcast = 9,
};

enum DisconnectReason : uint8_t
{
    kDisconnectNormal = 0,
    kDisconnectNoResources = 4,
    kDisconnectVersionMismatch = 9,
    kDisconnectConfigMismatch = 10,
};

struct RelayPrefix
{
    uint16_t ownSlot;
    uint16_t peerSlot;
};
size_t EncodeRelayPrefix(const RelayPrefix& prefix, uint8_t* out, size_t size);
bool DecodeRelayPrefix(const uint8_t* in, size_t size, RelayPrefix& prefix);

// The session id travels as two opaque bytes: [0] the high byte.
struct UserPacketHeader
{
    uint16_t connectionId;
    uint16_t packetId;
    uint8_t sessionId[2];
    uint32_t ackKind;
    uint16_t ackId;
    uint64_t ackMask;
};
// The header of a user packet of that ack kind; decoding reads what the kind
// says and leaves the messages after it (the span may be longer). Every
// packet passes through these, so they are inline and move whole words.
inline size_t EncodeUserPacketHeader(const UserPacketHeader& header, uint8_t* out, size_t size);
inline bool DecodeUserPacketHeader(const uint8_t* in, size_t size, uint32_t ackKind, UserPacketHeader& header);

struct MessageHeader
{
    uint8_t channelId;
    bool combined;
    // The whole message, this header included.
    uint16_t length;
    uint16_t reliableId;
    uint8_t fragmentGroupId;
    uint8_t fragmentIndex;
    uint8_t fragmentCount;
    uint8_t sequence;
};
// The header bytes of a message on a channel of those QoS flags: 3, 4, 5, 6 or 8.
size_t MessageHeaderSize(uint8_t qosFlags);
size_t EncodeMessageHeader(const MessageHeader& header, uint8_t qosFlags, uint8_t* out, size_t size);
// Refuses a length field below the header or past the span.
bool DecodeMessageHeader(const uint8_t* in, size_t size, uint8_t qosFlags, MessageHeader& header);
// Only the channel id (and so the QoS) is needed before the rest: false when empty.
bool PeekMessageChannel(const uint8_t* in, size_t size, uint8_t& channelId);

// Sub-messages of a combined payload: each a length prefix (1 or 2 bytes,
// big-endian) and its bytes. Calls visit(data, length) for each; false when
// the payload is truncated (visited ones stay visited) or a width is neither.
typedef void (*SubMessageVisitor)(const uint8_t* data, size_t length, void* user);
bool SplitCombinedMessage(const uint8_t* in, size_t size, uint32_t prefixWidth, SubMessageVisitor visit, void* user);
size_t EncodeSubMessage(const uint8_t* data, size_t length, uint32_t prefixWidth, uint8_t* out, size_t size);

struct SystemHeader
{
    uint8_t type;
    uint16_t packetId;
    uint8_t sessionId[2];
    uint16_t senderConnectionId;
    uint16_t receiverConnectionId;
};

struct ConnectRequest
{
    SystemHeader header;
    uint32_t version;
    uint32_t checksum;
    // Type 2 only.
    uint16_t ownRelaySlot;
    uint16_t peerRelaySlot;
    uint64_t networkId;
};
size_t EncodeConnectRequest(const ConnectRequest& request, uint8_t* out, size_t size);
bool DecodeConnectRequest(const uint8_t* in, size_t size, ConnectRequest& request);

struct DisconnectMessage
{
    SystemHeader header;
    uint32_t version;
    uint8_t reason;
};
size_t EncodeDisconnect(const DisconnectMessage& message, uint8_t* out, size_t size);
bool DecodeDisconnect(const uint8_t* in, size_t size, DisconnectMessage& message);

struct PingMessage
{
    SystemHeader header;
    uint32_t sendTime;
    uint32_t echo;
    uint32_t holdTime;
    uint8_t overflowDropRate;
    uint8_t networkDropRate;
    // The receiver's session id bytes, in the reverse of its own order.
    uint8_t reversedSessionId[2];
};
size_t EncodePing(const PingMessage& message, uint8_t* out, size_t size);
bool DecodePing(const uint8_t* in, size_t size, PingMessage& message);

struct RelayConnectRequest
{
    uint64_t networkId;
    uint64_t sourceId;
    uint16_t nodeId;
    uint16_t connectionId;
};
size_t EncodeRelayConnectRequest(const RelayConnectRequest& request, uint8_t* out, size_t size);
bool DecodeRelayConnectRequest(const uint8_t* in, size_t size, RelayConnectRequest& request);

struct RelayConnectReply
{
    uint8_t error;
    uint16_t connectionId;
    uint16_t peerRelaySlot;
    uint16_t ownRelaySlot;
};
size_t EncodeRelayConnectReply(const RelayConnectReply& reply, uint8_t* out, size_t size);
bool DecodeRelayConnectReply(const uint8_t* in, size_t size, RelayConnectReply& reply);

size_t EncodeRelayDisconnect(uint64_t networkId, uint8_t* out, size_t size);
bool DecodeRelayDisconnect(const uint8_t* in, size_t size, uint64_t& networkId);

// Host to relay: kSysRelayDisconnect or kSysRelayKeepAlive with the node id.
struct HostRelayMessage
{
    uint8_t type;
    uint16_t nodeId;
};
size_t EncodeHostRelayMessage(const HostRelayMessage& message, uint8_t* out, size_t size);
bool DecodeHostRelayMessage(const uint8_t* in, size_t size, HostRelayMessage& message);

struct BroadcastMessage
{
    uint16_t port;
    uint32_t key;
    uint32_t version;
    uint32_t subversion;
    // Decoding points into the span.
    const uint8_t* payload;
    size_t payloadLength;
};
size_t EncodeBroadcast(const BroadcastMessage& message, uint8_t* out, size_t size);
// 48 bytes or fewer, or a payload past what one datagram carries, is refused.
bool DecodeBroadcast(const uint8_t* in, size_t size, BroadcastMessage& message);

// The type byte of a system message, for dispatch: false unless the span
// starts with connection id 0 and has a type.
bool PeekSystemMessageType(const uint8_t* in, size_t size, uint8_t& type);

// The most bytes one UDP datagram carries.
inline constexpr size_t kMaxDatagramSize = 65507;

inline size_t EncodeUserPacketHeader(const UserPacketHeader& header, uint8_t* out, size_t size)
{
    const size_t length = PacketHeaderSize(header.ackKind);
    if (out == nullptr || size < length || header.connectionId == 0)
        return 0;
    PutBig16(out, header.connectionId);
    PutBig16(out + 2, header.packetId);
    std::memcpy(out + 4, header.sessionId, 2);
    if (length >= 12)
        PutBig16(out + 6, header.ackId);
    if (length == 12)
        PutBig32(out + 8, uint32_t(header.ackMask));
    else if (length == 16)
        PutLittle64(out + 8, header.ackMask);
    return length;
}

inline bool DecodeUserPacketHeader(const uint8_t* in, size_t size, uint32_t ackKind, UserPacketHeader& header)
{
    const size_t length = PacketHeaderSize(ackKind);
    if (in == nullptr || size < length || size > kMaxDatagramSize)
        return false;
    const uint16_t connectionId = GetBig16(in);
    if (connectionId == 0)
        return false;
    header.connectionId = connectionId;
    header.packetId = GetBig16(in + 2);
    std::memcpy(header.sessionId, in + 4, 2);
    header.ackKind = ackKind & 0xFF;
    header.ackId = length >= 12 ? GetBig16(in + 6) : 0;
    header.ackMask = length == 12 ? GetBig32(in + 8) : length == 16 ? GetLittle64(in + 8) : 0;
    return true;
}
