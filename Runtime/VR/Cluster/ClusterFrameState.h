#pragma once
// The messages of the cluster's frame protocol and the frame state they
// carry. Every message starts with a 16-byte header: magic "QCLS", version,
// kind, two zero bytes, frame number and payload length (little-endian), so
// that a stray, stale, cut or padded datagram is told apart and refused. The
// frame state's payload: the scripting generator's first state word, then
// the input manager's, the time manager's and the cluster input manager's
// live states, each as a 32-bit length and its bytes. The managers are
// named by the caller (ClusterFrameParts), the process's own in the player.
// Main thread.

#include <cstddef>
#include <cstdint>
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
};

inline constexpr uint32_t kClusterMessageMagic = 0x534C4351u; // "QCLS" in memory order
inline constexpr uint8_t kClusterProtocolVersion = 1;
inline constexpr size_t kClusterHeaderBytes = 16;
// The transport's largest message: no message, and no receive buffer,
// grows past it.
inline constexpr size_t kClusterMaxMessageBytes = 65527;

struct ClusterMessageHeader
{
    uint8_t kind = 0;
    uint32_t frame = 0;
    uint32_t length = 0;
};

// Header and payload in one message.
std::vector<uint8_t> MakeClusterMessage(uint8_t kind, uint32_t frame, const uint8_t* payload, size_t length);
// Whether the bytes are one whole message of the version: the right magic,
// a known kind, the zero bytes, and exactly the announced payload behind
// the header. fault names what is wrong otherwise.
bool ParseClusterMessage(const uint8_t* bytes, size_t size, ClusterMessageHeader& out, const char*& fault);

// The state message of the frame; false, logged, when it would exceed the
// largest message. The generator is re-seeded from the word it sends.
bool WriteClusterFrameState(const ClusterFrameParts& parts, uint32_t frame, std::vector<uint8_t>& message);
// Takes a state payload: its parts are checked to fit the payload exactly
// before any is applied; a state that does not is refused with the error
// "Cluster frame state refused: ...". The parts are then applied in order
// up to the first that its manager does not take whole (the parts before it
// stay applied), the seed last. Whether the state was taken whole.
bool ReadClusterFrameState(const ClusterFrameParts& parts, const uint8_t* payload, size_t size);
