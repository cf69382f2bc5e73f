#pragma once
// The messages of the cluster's frame protocol and the frame state they
// carry. Every message starts with a 16-byte header: magic "QCLS", version,
// kind, two zero bytes, frame number and payload length (little-endian), so
// that a stray, stale, cut or padded datagram is told apart and refused;
// behind the payload an HMAC-SHA-256 tag over header and payload under the
// cluster's shared secret, so that only a node that holds it is heard. The
// frame state's payload: the scripting generator's first state word, then
// the input manager's, the time manager's and the cluster input manager's
// live states, each as a 32-bit length and its bytes. The managers are
// named by the caller (ClusterFrameParts), the process's own in the player.
// Main thread.

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

class Rand;
class InputManager;
class TimeManager;
class ClusterInputManager;

// What a frame state writes and reads; a null manager writes an empty part
// and skips the part it reads.
struct ClusterFrameParts
{
    Rand* rand = nullptr;
    InputManager* input = nullptr;
    TimeManager* time = nullptr;
    ClusterInputManager* clusterInput = nullptr;
};

// The scripting generator and the managers of the loaded game.
ClusterFrameParts GetProcessClusterFrameParts();

enum ClusterMessageKind : uint8_t
{
    kClusterMessageStart = 1,
    kClusterMessageAck = 2,
    kClusterMessageState = 3,
    // A slave's proof of the secret, its first message.
    kClusterMessageHello = 4,
};

inline constexpr uint32_t kClusterMessageMagic = 0x534C4351u; // "QCLS" in memory order
inline constexpr uint8_t kClusterProtocolVersion = 1;
inline constexpr size_t kClusterHeaderBytes = 16;
inline constexpr size_t kClusterTagBytes = 32;
// A secret shorter than this is refused.
inline constexpr size_t kClusterMinSecretBytes = 16;
// The transport's largest message: no message, and no receive buffer,
// grows past it.
inline constexpr size_t kClusterMaxMessageBytes = 65527;

struct ClusterMessageHeader
{
    uint8_t kind = 0;
    uint32_t frame = 0;
    uint32_t length = 0;
};

// Header, payload and tag in one message.
std::vector<uint8_t> MakeClusterMessage(const std::string& secret, uint8_t kind, uint32_t frame, const uint8_t* payload,
                                        size_t length);
// Whether the bytes are one whole message of the version: the right magic,
// a known kind, the zero bytes, exactly the announced payload behind the
// header and then the tag the secret gives. fault names what is wrong
// otherwise.
bool ParseClusterMessage(const std::string& secret, const uint8_t* bytes, size_t size, ClusterMessageHeader& out,
                         const char*& fault);
// The message's payload, once parsed.
inline const uint8_t* ClusterMessagePayload(const uint8_t* bytes)
{
    return bytes + kClusterHeaderBytes;
}

// Reads the cluster's secret: the file must be a regular file of this user
// that no one else may read or write (mode 0600 or stricter), not a link,
// of 16 to 4096 bytes; a final line end is not part of it. False, with the
// error logged, otherwise.
bool ReadClusterSecretFile(const char* path, std::string& out);

// The state message of the frame; false, logged, when it would exceed the
// largest message. The generator is re-seeded from the word it sends.
bool WriteClusterFrameState(const ClusterFrameParts& parts, const std::string& secret, uint32_t frame,
                            std::vector<uint8_t>& message);
// Takes a state payload: its parts are checked to fit the payload exactly
// before any is applied; a state that does not is refused with the error
// "Cluster frame state refused: ...". The parts are then applied in order
// up to the first that its manager does not take whole (the parts before it
// stay applied), the seed last. Whether the state was taken whole.
bool ReadClusterFrameState(const ClusterFrameParts& parts, const uint8_t* payload, size_t size);
