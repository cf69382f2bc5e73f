/*
 * Turns the transport's message structs into fixed byte layouts and back, one encode and decode
 * pair per layout, with no state kept between calls. Encoders check everything before the first
 * write, so a return of 0 leaves the output untouched; some decoders, however, fill part of their
 * struct before they refuse. System messages open with connection id 0 and a type byte, while
 * channel messages open with a channel id. A receiver therefore peeks at that byte first, then
 * picks the decoder or the QoS flags to read the rest with. Those flags are not on the wire, so
 * both ends must use the same ones for a channel.
 */
#include "Runtime/Transport/PacketFormat.h"

#include "Runtime/Core/Utilities/ByteOrder.h"
#include "Runtime/Transport/TransportConfig.h"

#include <cstring>

namespace
{

// Writes 11 bytes without a size check; callers test the span first and put their own fields from
// offset 11 on.
void EncodeSystemHeader(const SystemHeader& header, uint8_t* out)
{
    // User packets never carry connection id 0 (their encoder refuses it), so two zero bytes here
    // mark a system message.
    PutBig16(out, 0);
    out[2] = header.type;
    PutBig16(out + 3, header.packetId);
    out[5] = header.sessionId[0];
    out[6] = header.sessionId[1];
    PutBig16(out + 7, header.senderConnectionId);
    PutBig16(out + 9, header.receiverConnectionId);
}

// Connection id 0 and the type expected.
bool DecodeSystemHeader(const uint8_t* in, SystemHeader& header)
{
    // Reads up to offset 10 unchecked, so the size test must come before this call. The type is
    // stored as found, and each caller compares it with the one it decodes.
    if (GetBig16(in) != 0)
        return false;
    header.type = in[2];
    header.packetId = GetBig16(in + 3);
    header.sessionId[0] = in[5];
    header.sessionId[1] = in[6];
    header.senderConnectionId = GetBig16(in + 7);
    header.receiverConnectionId = GetBig16(in + 9);
    return true;
}
} // namespace

size_t EncodeRelayPrefix(const RelayPrefix& prefix, uint8_t* out, size_t size)
{
    if (out == nullptr || size < kRelayPrefixSize)
        return 0;
    PutBig16(out, prefix.ownSlot);
    PutBig16(out + 2, prefix.peerSlot);
    return kRelayPrefixSize;
}

bool DecodeRelayPrefix(const uint8_t* in, size_t size, RelayPrefix& prefix)
{
    // A longer span passes, unlike in the fixed-size system messages: only the first four bytes
    // are read.
    if (in == nullptr || size < kRelayPrefixSize)
        return false;
    prefix.ownSlot = GetBig16(in);
    prefix.peerSlot = GetBig16(in + 2);
    return true;
}

// Channel id and length field take 3 bytes, a reliable id 2 more, then either 3 fragment bytes or
// 1 sequence byte. Fragmented wins over sequenced, so reliable and fragmented gives 3 + 2 + 3 = 8,
// and reliable and sequenced 3 + 2 + 1 = 6. The encoder and decoder below must branch in this same
// order.
size_t MessageHeaderSize(uint8_t qosFlags)
{
    size_t size = 3;
    if (qosFlags & kQosFlagReliable)
        size += 2;
    if (qosFlags & kQosFlagFragmented)
        size += 3;
    else if (qosFlags & (kQosFlagSequenced | kQosFlagStateUpdate))
        size += 1;
    return size;
}

size_t EncodeMessageHeader(const MessageHeader& header, uint8_t qosFlags, uint8_t* out, size_t size)
{
    const size_t length = MessageHeaderSize(qosFlags);
    // The span needs room for the header alone, though header.length also counts the payload the
    // caller places after it. A length above 0x7FFF would spill into the combined bit.
    if (out == nullptr || size < length || header.length < length || header.length > kMaxMessageLength)
        return 0;
    out[0] = header.channelId;
    // The top bit carries the combined flag and the low 15 the length: a combined message of 300
    // bytes is 0x012C | 0x8000 = 0x812C.
    PutBig16(out + 1, uint16_t(header.length | (header.combined ? kCombinedFlag : 0)));
    size_t at = 3;
    if (qosFlags & kQosFlagReliable)
    {
        PutBig16(out + at, header.reliableId);
        at += 2;
    }
    if (qosFlags & kQosFlagFragmented)
    {
        out[at] = header.fragmentGroupId;
        out[at + 1] = header.fragmentIndex;
        out[at + 2] = header.fragmentCount;
        at += 3;
    }
    else if (qosFlags & (kQosFlagSequenced | kQosFlagStateUpdate))
        out[at++] = header.sequence;
    return at;
}

bool DecodeMessageHeader(const uint8_t* in, size_t size, uint8_t qosFlags, MessageHeader& header)
{
    const size_t length = MessageHeaderSize(qosFlags);
    if (in == nullptr || size < length)
        return false;
    const uint16_t field = GetBig16(in + 1);
    header.channelId = in[0];
    header.combined = (field & kCombinedFlag) != 0;
    header.length = uint16_t(field & kMaxMessageLength);
    // The lower bound keeps length minus header size from wrapping below zero and makes a walk
    // from message to message advance. The channel id, flag and length are already stored when
    // this refuses.
    if (header.length < length || header.length > size)
        return false;
    size_t at = 3;
    // Fields that the QoS flags leave off the wire read as 0 instead of keeping what a reused
    // struct held.
    header.reliableId = 0;
    header.fragmentGroupId = header.fragmentIndex = header.fragmentCount = 0;
    header.sequence = 0;
    if (qosFlags & kQosFlagReliable)
    {
        header.reliableId = GetBig16(in + at);
        at += 2;
    }
    if (qosFlags & kQosFlagFragmented)
    {
        header.fragmentGroupId = in[at];
        header.fragmentIndex = in[at + 1];
        header.fragmentCount = in[at + 2];
    }
    else if (qosFlags & (kQosFlagSequenced | kQosFlagStateUpdate))
        header.sequence = in[at];
    return true;
}

bool PeekMessageChannel(const uint8_t* in, size_t size, uint8_t& channelId)
{
    if (in == nullptr || size < 1)
        return false;
    channelId = in[0];
    return true;
}

bool SplitCombinedMessage(const uint8_t* in, size_t size, uint32_t prefixWidth, SubMessageVisitor visit, void* user)
{
    // An empty payload is refused, so success means at least one sub-message was found.
    if ((prefixWidth != 1 && prefixWidth != 2) || (in == nullptr && size != 0) || size == 0)
        return false;
    size_t at = 0;
    while (at < size)
    {
        // Both bounds compare against the bytes left, size - at, which cannot wrap because at
        // never passes size. With width 1, the bytes 02 AA BB 00 give a sub-message of two bytes
        // and then an empty one.
        if (size - at < prefixWidth)
            return false;
        const size_t length = prefixWidth == 1 ? in[at] : GetBig16(in + at);
        at += prefixWidth;
        if (length > size - at)
            return false;
        // Without a visitor the loop only validates the prefixes. For an empty last sub-message
        // the pointer is one past the end, so a visitor must check length before reading.
        if (visit != nullptr)
            visit(in + at, length, user);
        at += length;
    }
    return true;
}

size_t EncodeSubMessage(const uint8_t* data, size_t length, uint32_t prefixWidth, uint8_t* out, size_t size)
{
    if ((prefixWidth != 1 && prefixWidth != 2) || out == nullptr || (data == nullptr && length != 0))
        return 0;
    // The prefix range is tested first, 255 or 65535 bytes, which also keeps the sum in the second
    // test from overflowing.
    if (length > (prefixWidth == 1 ? 0xFFu : 0xFFFFu) || size < prefixWidth + length)
        return 0;
    if (prefixWidth == 1)
        out[0] = uint8_t(length);
    else
        PutBig16(out, uint16_t(length));
    // An empty sub-message is just its prefix, and data may be null then.
    if (length != 0)
        std::memcpy(out + prefixWidth, data, length);
    return prefixWidth + length;
}

size_t EncodeConnectRequest(const ConnectRequest& request, uint8_t* out, size_t size)
{
    // The header's type picks the layout: 19 bytes for a direct connect, or 31 with two relay
    // slots and the network id appended.
    const bool relayed = request.header.type == kSysConnectViaRelay;
    if (!relayed && request.header.type != kSysConnect)
        return 0;
    const size_t length = relayed ? kConnectViaRelaySize : kConnectSize;
    if (out == nullptr || size < length)
        return 0;
    EncodeSystemHeader(request.header, out);
    PutBig32(out + 11, request.version);
    PutLittle32(out + 15, request.checksum);
    if (relayed)
    {
        PutBig16(out + 19, request.ownRelaySlot);
        PutBig16(out + 21, request.peerRelaySlot);
        PutLittle64(out + 23, request.networkId);
    }
    return length;
}

bool DecodeConnectRequest(const uint8_t* in, size_t size, ConnectRequest& request)
{
    // The shorter layout's size is enough to read the header; the exact size can be tested only
    // once the type is known.
    if (in == nullptr || size < kConnectSize || !DecodeSystemHeader(in, request.header))
        return false;
    const bool relayed = request.header.type == kSysConnectViaRelay;
    if (request.header.type != kSysConnect && !relayed)
        return false;
    // The size must match the type exactly, so a direct connect of 31 bytes is refused.
    if (size != (relayed ? kConnectViaRelaySize : kConnectSize))
        return false;
    request.version = GetBig32(in + 11);
    request.checksum = GetLittle32(in + 15);
    request.ownRelaySlot = relayed ? GetBig16(in + 19) : 0;
    request.peerRelaySlot = relayed ? GetBig16(in + 21) : 0;
    request.networkId = relayed ? GetLittle64(in + 23) : 0;
    return true;
}

size_t EncodeDisconnect(const DisconnectMessage& message, uint8_t* out, size_t size)
{
    if (out == nullptr || size < kDisconnectSize || message.header.type != kSysDisconnect)
        return 0;
    EncodeSystemHeader(message.header, out);
    PutBig32(out + 11, message.version);
    out[15] = message.reason;
    return kDisconnectSize;
}

bool DecodeDisconnect(const uint8_t* in, size_t size, DisconnectMessage& message)
{
    // The size test must stay ahead of DecodeSystemHeader, which reads 11 bytes unchecked.
    if (in == nullptr || size != kDisconnectSize || !DecodeSystemHeader(in, message.header) ||
        message.header.type != kSysDisconnect)
        return false;
    message.version = GetBig32(in + 11);
    message.reason = in[15];
    return true;
}

size_t EncodePing(const PingMessage& message, uint8_t* out, size_t size)
{
    if (out == nullptr || size < kPingSize || message.header.type != kSysPing)
        return 0;
    EncodeSystemHeader(message.header, out);
    PutBig32(out + 11, message.sendTime);
    PutBig32(out + 15, message.echo);
    PutBig32(out + 19, message.holdTime);
    out[23] = message.overflowDropRate;
    out[24] = message.networkDropRate;
    // Sent in the order given: the caller does the reversing, and the decoder does not undo it.
    out[25] = message.reversedSessionId[0];
    out[26] = message.reversedSessionId[1];
    return kPingSize;
}

bool DecodePing(const uint8_t* in, size_t size, PingMessage& message)
{
    if (in == nullptr || size != kPingSize || !DecodeSystemHeader(in, message.header) ||
        message.header.type != kSysPing)
        return false;
    message.sendTime = GetBig32(in + 11);
    message.echo = GetBig32(in + 15);
    message.holdTime = GetBig32(in + 19);
    message.overflowDropRate = in[23];
    message.networkDropRate = in[24];
    message.reversedSessionId[0] = in[25];
    message.reversedSessionId[1] = in[26];
    return true;
}

size_t EncodeRelayConnectRequest(const RelayConnectRequest& request, uint8_t* out, size_t size)
{
    if (out == nullptr || size < kRelayConnectRequestSize)
        return 0;
    // Relay handshakes skip the rest of the system header: their own fields start right after the
    // type, at offset 3.
    PutBig16(out, 0);
    out[2] = kSysRelayConnect;
    const uint8_t marker[4] = {0x00, 0x01, 0x01, 0x00};
    std::memcpy(out + 3, marker, 4);
    PutLittle64(out + 7, request.networkId);
    PutLittle64(out + 15, request.sourceId);
    PutBig16(out + 23, request.nodeId);
    PutBig16(out + 25, request.connectionId);
    return kRelayConnectRequestSize;
}

bool DecodeRelayConnectRequest(const uint8_t* in, size_t size, RelayConnectRequest& request)
{
    // A ping is also 27 bytes, so only the type tells the two apart.
    if (in == nullptr || size != kRelayConnectRequestSize || GetBig16(in) != 0 || in[2] != kSysRelayConnect)
        return false;
    // The four marker bytes must match what the encoder writes, or the request is refused.
    if (in[3] != 0x00 || in[4] != 0x01 || in[5] != 0x01 || in[6] != 0x00)
        return false;
    request.networkId = GetLittle64(in + 7);
    request.sourceId = GetLittle64(in + 15);
    request.nodeId = GetBig16(in + 23);
    request.connectionId = GetBig16(in + 25);
    return true;
}

size_t EncodeRelayConnectReply(const RelayConnectReply& reply, uint8_t* out, size_t size)
{
    if (out == nullptr || size < kRelayConnectReplySize)
        return 0;
    PutBig16(out, 0);
    out[2] = kSysRelayConnect;
    out[3] = reply.error;
    PutBig16(out + 4, reply.connectionId);
    // The peer's slot goes first here, the reverse of the relay prefix and the connect request.
    PutBig16(out + 6, reply.peerRelaySlot);
    PutBig16(out + 8, reply.ownRelaySlot);
    return kRelayConnectReplySize;
}

bool DecodeRelayConnectReply(const uint8_t* in, size_t size, RelayConnectReply& reply)
{
    if (in == nullptr || size != kRelayConnectReplySize || GetBig16(in) != 0 || in[2] != kSysRelayConnect)
        return false;
    reply.error = in[3];
    reply.connectionId = GetBig16(in + 4);
    reply.peerRelaySlot = GetBig16(in + 6);
    reply.ownRelaySlot = GetBig16(in + 8);
    return true;
}

size_t EncodeRelayDisconnect(uint64_t networkId, uint8_t* out, size_t size)
{
    if (out == nullptr || size < kRelayDisconnectSize)
        return 0;
    PutBig16(out, 0);
    out[2] = kSysRelayDisconnect;
    PutLittle64(out + 3, networkId);
    return kRelayDisconnectSize;
}

bool DecodeRelayDisconnect(const uint8_t* in, size_t size, uint64_t& networkId)
{
    // The host's relay message can carry this same type; its 5 bytes against 11 here keep the two
    // apart.
    if (in == nullptr || size != kRelayDisconnectSize || GetBig16(in) != 0 || in[2] != kSysRelayDisconnect)
        return false;
    networkId = GetLittle64(in + 3);
    return true;
}

size_t EncodeHostRelayMessage(const HostRelayMessage& message, uint8_t* out, size_t size)
{
    if (out == nullptr || size < kHostRelayMessageSize ||
        (message.type != kSysRelayDisconnect && message.type != kSysRelayKeepAlive))
        return 0;
    PutBig16(out, 0);
    out[2] = message.type;
    PutBig16(out + 3, message.nodeId);
    return kHostRelayMessageSize;
}

bool DecodeHostRelayMessage(const uint8_t* in, size_t size, HostRelayMessage& message)
{
    if (in == nullptr || size != kHostRelayMessageSize || GetBig16(in) != 0 ||
        (in[2] != kSysRelayDisconnect && in[2] != kSysRelayKeepAlive))
        return false;
    message.type = in[2];
    message.nodeId = GetBig16(in + 3);
    return true;
}

size_t EncodeBroadcast(const BroadcastMessage& message, uint8_t* out, size_t size)
{
    if (out == nullptr || (message.payload == nullptr && message.payloadLength != 0))
        return 0;
    // Capping the payload at 65507 - 49 = 65458 bytes first keeps the sum in the next test from
    // overflowing.
    if (message.payloadLength > kMaxDatagramSize - kBroadcastHeaderSize ||
        size < kBroadcastHeaderSize + message.payloadLength)
        return 0;
    PutBig16(out, 0);
    out[2] = kSysBroadcast;
    PutBig16(out + 3, message.port);
    // Clears offsets 5 to 40 before the key fills the first four, leaving 32 zero bytes. Swapping
    // the two steps would erase the key.
    std::memset(out + 5, 0, 36);
    PutBig32(out + 5, message.key);
    PutBig32(out + 41, message.version);
    PutBig32(out + 45, message.subversion);
    if (message.payloadLength != 0)
        std::memcpy(out + kBroadcastHeaderSize, message.payload, message.payloadLength);
    return kBroadcastHeaderSize + message.payloadLength;
}

bool DecodeBroadcast(const uint8_t* in, size_t size, BroadcastMessage& message)
{
    if (in == nullptr || size < kBroadcastHeaderSize || size > kMaxDatagramSize || GetBig16(in) != 0 ||
        in[2] != kSysBroadcast)
        return false;
    message.port = GetBig16(in + 3);
    message.key = GetBig32(in + 5);
    message.version = GetBig32(in + 41);
    message.subversion = GetBig32(in + 45);
    // No copy is made, so the input must outlive the message. With no payload this points one past
    // the end.
    message.payload = in + kBroadcastHeaderSize;
    message.payloadLength = size - kBroadcastHeaderSize;
    return true;
}

bool PeekSystemMessageType(const uint8_t* in, size_t size, uint8_t& type)
{
    // Any type value passes, known or not, so the dispatcher must handle unlisted ones.
    if (in == nullptr || size < 3 || GetBig16(in) != 0)
        return false;
    type = in[2];
    return true;
}
