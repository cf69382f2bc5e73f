#pragma once
// The plain values of the peer library: addresses, GUIDs, packets, send
// options and the message identifiers. The numbering of the identifiers is
// the wire protocol of our own peers; no outside peer speaks it.

#include <cstdint>
#include <string>

namespace RakNet
{
// An IPv4 address (binaryAddress in network byte order) and a port.
struct SystemAddress
{
    uint32_t binaryAddress = 0xFFFFFFFFu;
    uint16_t port = 0xFFFF;
    uint16_t systemIndex = 0xFFFF;

    // Dotted text, with ":port" when writePort.
    std::string ToString(bool writePort = true) const;
    // A dotted address or "localhost", optionally ":port"; other names go
    // through the system resolver. False leaves the address as it was.
    bool FromString(const std::string& text);
    bool operator==(const SystemAddress& other) const
    {
        return binaryAddress == other.binaryAddress && port == other.port;
    }
    bool operator!=(const SystemAddress& other) const { return !(*this == other); }
};

struct RakNetGUID
{
    uint64_t g = 0xFFFFFFFFFFFFFFFFull;
    // Decimal text.
    std::string ToString() const;
    // Whole decimal text of an unsigned 64-bit number; false otherwise.
    bool FromString(const std::string& text);
    bool operator==(const RakNetGUID& other) const { return g == other.g; }
    bool operator!=(const RakNetGUID& other) const { return g != other.g; }
};

extern const SystemAddress UNASSIGNED_SYSTEM_ADDRESS;
extern const RakNetGUID UNASSIGNED_RAKNET_GUID;

typedef uint64_t Time;
// Milliseconds of a monotonic clock; one origin for the process.
Time GetTime();

enum PacketPriority
{
    SYSTEM_PRIORITY,
    HIGH_PRIORITY,
    MEDIUM_PRIORITY,
    LOW_PRIORITY,
};

enum PacketReliability
{
    UNRELIABLE,
    UNRELIABLE_SEQUENCED,
    RELIABLE,
    RELIABLE_ORDERED,
    RELIABLE_SEQUENCED,
};

// Ordering channels per connection.
constexpr int kNumberOfOrderedStreams = 32;

enum DefaultMessageIDTypes : unsigned char
{
    ID_INTERNAL_PING = 0,
    ID_PING = 1,
    ID_RPC = 11,
    ID_CONNECTION_REQUEST_ACCEPTED = 14,
    ID_CONNECTION_ATTEMPT_FAILED = 15,
    ID_ALREADY_CONNECTED = 16,
    ID_NEW_INCOMING_CONNECTION = 17,
    ID_NO_FREE_INCOMING_CONNECTIONS = 18,
    ID_DISCONNECTION_NOTIFICATION = 19,
    ID_CONNECTION_LOST = 20,
    ID_RSA_PUBLIC_KEY_MISMATCH = 21,
    ID_CONNECTION_BANNED = 22,
    ID_INVALID_PASSWORD = 23,
    ID_MODIFIED_PACKET = 26,
    ID_TIMESTAMP = 27,
    ID_PONG = 28,
    ID_USER_PACKET_ENUM = 127,
};

// A received message: the bytes begin with its identifier.
struct Packet
{
    SystemAddress systemAddress;
    RakNetGUID guid;
    unsigned int length = 0;
    unsigned int bitSize = 0;
    unsigned char* data = nullptr;
};
} // namespace RakNet
