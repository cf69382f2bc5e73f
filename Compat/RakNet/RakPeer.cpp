/*
 * Runs a RakNet-style peer on top of ENet: it connects, authenticates, optionally encrypts, and
 * queues messages for the caller to collect. Control enters through Receive, whose Pump services
 * ENet and hands events to the Handle methods; these move a Connection through its states and post
 * packets to m_Incoming. The server sends a challenge, the client answers with a MAC over the
 * password and session data, and the server accepts or refuses. Each ENet peer's data field points
 * to a Connection owned by m_Connections, so code that removes a Connection must clear that
 * pointer too. Datagrams pass through Intercept before ENet parses them, which is where pings are
 * answered and room is made for new connection attempts.
 */
#include "Compat/RakNet/RakPeer.h"

#include "Compat/RakNet/NatPunchthrough.h"
#include "Compat/RakNet/ReplayWindow.h"
#include "Compat/RakNet/StringCompressor.h"
#include "Runtime/Core/Utilities/ByteOrder.h"
#include "Runtime/Core/Logging/LogAssert.h"

#include <algorithm>
#include <chrono>
#include <cstdarg>
#include <cstddef>
#include <cstdio>
#include <cstring>
#include <enet/enet.h>
#include <mutex>
#include <openssl/crypto.h>
#include <openssl/evp.h>
#include <openssl/hmac.h>
#include <openssl/rand.h>
#include <openssl/sha.h>
#include <thread>

namespace RakNet
{
namespace
{
// The first byte of every ENet packet says what follows.
enum FrameKind : unsigned char
{
    // These values go over the wire, so both ends must agree on them. Kinds 1 to 4 belong to the
    // handshake; the other two carry user messages once connected. In a sealed frame this byte is
    // also authenticated, so it can't change on the way without failing the check.
    kFrameChallenge = 1,
    kFrameResponse = 2,
    kFrameAccepted = 3,
    kFrameRefused = 4,
    kFrameClear = 0x10,
    kFrameSealed = 0x11,
};

constexpr size_t kNonceSize = 16;
constexpr size_t kKeySize = 32;
constexpr size_t kTagSize = 16;
constexpr size_t kMacSize = 32;
constexpr unsigned kChannels = kNumberOfOrderedStreams;
// Unconnected pings travel as raw datagrams that ENet's own headers never
// begin with (peer 0xFFF with the compression flag, which we never switch on).
const unsigned char kPingMagic[5] = {0xFF, 0xFF, 'Q', 'P', 'I'};
const unsigned char kPongMagic[5] = {0xFF, 0xFF, 'Q', 'P', 'O'};

// ENet's intercept callback receives the host but no user pointer, so the peer being serviced is
// left here for it. Code that calls enet_host_service must set this first and restore the old
// value afterwards, which keeps nested servicing of two peers on one thread working.
thread_local RakPeerInterface* t_Servicing = nullptr;

// What the drop log counts apart, per peer.
enum DropCause : unsigned
{
    kDropBeforeHandshake,
    kDropUnsealed,
    kDropFailedCheck,
    kDropReplayed,
    kDropMalformed,
    kDropReserved,
    kDropPendingCrowded,
    kDropPendingLate,
    kDropSecondIdentity,
};

// An ENet connect request: no peer ID yet, not compressed (we never are),
// and the connect as its first command, which ENet requires of a datagram
// from a stranger. connectID gets the request's ID as ENet keeps it.
bool IsConnectRequest(const unsigned char* data, size_t length, uint32_t& connectID)
{
    if (length < 2)
        return false;
    // The header is a big-endian 16-bit word with the peer ID in its low 12 bits. For example,
    // bytes 8F FF give 0x8FFF: the ID is 0xFFF, the compression flag is clear and the sent-time
    // flag is set, so the first command starts at offset 4 instead of 2.
    const unsigned header = (unsigned(data[0]) << 8) | data[1];
    if ((header & ENET_PROTOCOL_MAXIMUM_PEER_ID) != ENET_PROTOCOL_MAXIMUM_PEER_ID ||
        (header & ENET_PROTOCOL_HEADER_FLAG_COMPRESSED) != 0)
        return false;
    const size_t at = (header & ENET_PROTOCOL_HEADER_FLAG_SENT_TIME) != 0 ? 4 : 2;
    // The length is tested first, so neither data[at] nor the connectID copy below can read past
    // the datagram.
    if (length < at + sizeof(ENetProtocolConnect) ||
        (data[at] & ENET_PROTOCOL_COMMAND_MASK) != ENET_PROTOCOL_COMMAND_CONNECT)
        return false;
    std::memcpy(&connectID, data + at + offsetof(ENetProtocolConnect, connectID), sizeof(connectID));
    return true;
}

// What a client posts for the server's refusal.
unsigned char RefusalMessage(unsigned char reason)
{
    // Unknown reasons fall back to the "no free connections" message, so the byte from the server
    // can't make the client post an arbitrary identifier.
    if (reason == ID_INVALID_PASSWORD || reason == ID_ALREADY_CONNECTED)
        return reason;
    return ID_NO_FREE_INCOMING_CONNECTIONS;
}

// The identifier the network manager reads: the one after a time stamp.
unsigned ReservedId(const unsigned char* data, size_t length)
{
    // A time-stamped message is one identifier byte, eight bytes of time, then the real identifier
    // at index 9. It therefore takes at least 10 bytes to have one; a shorter time-stamped message
    // reports ID_TIMESTAMP itself.
    if (length > 9 && data[0] == ID_TIMESTAMP)
        return data[9];
    return length > 0 ? data[0] : 0;
}

// The steady clock never jumps with the wall clock, so pending ages and the drop log's timing
// survive a change of system time.
double SteadySeconds()
{
    return std::chrono::duration<double>(std::chrono::steady_clock::now().time_since_epoch()).count();
}

bool InitializeENet()
{
    // The result of the single enet_initialize call is kept for the life of the process: a failure
    // is not retried, and every later Startup sees the same answer.
    static std::once_flag once;
    static bool ok = false;
    std::call_once(once, [] { ok = enet_initialize() == 0; });
    return ok;
}

// ENet keeps the host in network byte order and the port in host order, and both are copied
// unchanged. That is why the accepted frame can copy the address bytes raw but has to split the
// port by hand.
SystemAddress FromENet(const ENetAddress& a)
{
    SystemAddress s;
    s.binaryAddress = a.host;
    s.port = a.port;
    return s;
}

// Returns a key the caller owns and must release with EVP_PKEY_free, or null when any step fails.
// PublicKey accepts that null and returns false, so callers can test the two steps together.
EVP_PKEY* GenerateX25519()
{
    EVP_PKEY_CTX* ctx = EVP_PKEY_CTX_new_id(EVP_PKEY_X25519, nullptr);
    EVP_PKEY* key = nullptr;
    if (!ctx || EVP_PKEY_keygen_init(ctx) != 1 || EVP_PKEY_keygen(ctx, &key) != 1)
        key = nullptr;
    EVP_PKEY_CTX_free(ctx);
    return key;
}

bool PublicKey(EVP_PKEY* key, unsigned char* out)
{
    size_t length = kKeySize;
    return key && EVP_PKEY_get_raw_public_key(key, out, &length) == 1 && length == kKeySize;
}

// Derives the X25519 secret from our private key and the other end's raw 32-byte public key. Both
// free calls accept null, so a failure at any step still releases what was made. When it returns
// false, the contents of out must not be used.
bool SharedSecret(EVP_PKEY* mine, const unsigned char* theirs, unsigned char* out)
{
    EVP_PKEY* peer = EVP_PKEY_new_raw_public_key(EVP_PKEY_X25519, nullptr, theirs, kKeySize);
    EVP_PKEY_CTX* ctx = peer ? EVP_PKEY_CTX_new(mine, nullptr) : nullptr;
    size_t length = kKeySize;
    bool ok = ctx && EVP_PKEY_derive_init(ctx) == 1 && EVP_PKEY_derive_set_peer(ctx, peer) == 1 &&
              EVP_PKEY_derive(ctx, out, &length) == 1 && length == kKeySize;
    EVP_PKEY_CTX_free(ctx);
    EVP_PKEY_free(peer);
    // A low-order public key gives the all-zero secret.
    unsigned char zero[kKeySize] = {};
    return ok && CRYPTO_memcmp(out, zero, kKeySize) != 0;
}

// Hashes label, secret and nonce, 3 + 32 + 16 = 51 bytes, into one 32-byte key. The label must
// have at least three characters, as exactly three are copied. Using "c2s" and "s2c" gives each
// direction its own key, which matters because both ends count their messages from 1 and would
// otherwise repeat a key and counter pair.
void DeriveKey(const char* label, const unsigned char* shared, const unsigned char* nonce, unsigned char* out)
{
    unsigned char input[3 + kKeySize + kNonceSize];
    std::memcpy(input, label, 3);
    std::memcpy(input + 3, shared, kKeySize);
    std::memcpy(input + 3 + kKeySize, nonce, kNonceSize);
    SHA256(input, sizeof(input), out);
    OPENSSL_cleanse(input, sizeof(input));
}

// Seals or opens with ChaCha20-Poly1305. The tag is written when sealing and read when opening. On
// opening, plaintext reaches out before the tag has been checked, so a caller must ignore out when
// this returns false.
bool Aead(bool seal, const unsigned char* key, uint64_t counter, const unsigned char* aad, size_t aadLength,
          const unsigned char* in, size_t length, unsigned char* out, unsigned char* tag)
{
    // The 12-byte IV is four zero bytes followed by the big-endian counter. It is unique only as
    // long as a counter is never used twice with the same key, which SendFrame sees to.
    unsigned char iv[12] = {};
    PutBig64(iv + 4, counter);
    EVP_CIPHER_CTX* ctx = EVP_CIPHER_CTX_new();
    int n = 0;
    // The cipher is chosen first, then the IV length, and only then are key and IV loaded, since
    // the length has to be known by that point. A null output pointer makes the first update take
    // its input as authenticated but unencrypted data. With an empty body the second update is
    // skipped and the tag covers that data alone.
    bool ok = ctx && EVP_CipherInit_ex(ctx, EVP_chacha20_poly1305(), nullptr, nullptr, nullptr, seal ? 1 : 0) == 1 &&
              EVP_CIPHER_CTX_ctrl(ctx, EVP_CTRL_AEAD_SET_IVLEN, 12, nullptr) == 1 &&
              EVP_CipherInit_ex(ctx, nullptr, nullptr, key, iv, seal ? 1 : 0) == 1 &&
              EVP_CipherUpdate(ctx, nullptr, &n, aad, static_cast<int>(aadLength)) == 1 &&
              (length == 0 || EVP_CipherUpdate(ctx, out, &n, in, static_cast<int>(length)) == 1);
    // When opening, the expected tag has to be in place before the final call, because that call
    // does the comparison. When sealing, the tag exists only after it.
    if (ok && !seal)
        ok = EVP_CIPHER_CTX_ctrl(ctx, EVP_CTRL_AEAD_SET_TAG, kTagSize, tag) == 1;
    ok = ok && EVP_CipherFinal_ex(ctx, out + length, &n) == 1;
    if (ok && seal)
        ok = EVP_CIPHER_CTX_ctrl(ctx, EVP_CTRL_AEAD_GET_TAG, kTagSize, tag) == 1;
    EVP_CIPHER_CTX_free(ctx);
    return ok;
}
} // namespace

// The state of one remote system, from the first contact until its ENet peer is gone.
// m_Connections owns it, while peer belongs to ENet (or to the fuzz hooks). It lives on the heap,
// so the raw pointer in the ENet peer's data stays valid when the list grows.
struct RakPeerInterface::Connection
{
    enum State
    {
        kWaitingChallenge,
        // On the server this means waiting for the client's response; on the client it means the
        // response was sent and the verdict is awaited. The incoming flag tells the two apart.
        kWaitingResponse,
        kConnected,
        // Client side only: the refusal has been posted already, so the disconnect that follows
        // posts nothing more.
        kRefused,
        // We are ending the connection ourselves. Find no longer returns it and HandleFrame
        // ignores its frames, but the object can stay until ENet reports the disconnect.
        kClosing,
    };
    ENetPeer* peer = nullptr;
    SystemAddress address;
    RakNetGUID guid;
    bool incoming = false;
    State state = kWaitingChallenge;
    // Reached kConnected once: closing afterwards is no longer pending.
    bool handshaken = false;
    std::string password;
    unsigned char nonce[kNonceSize] = {};
    bool secured = false;
    EVP_PKEY* ephemeral = nullptr;
    unsigned char serverPublic[kKeySize] = {};
    unsigned char sendKey[kKeySize] = {};
    unsigned char receiveKey[kKeySize] = {};
    // Raised before each sealed send, so the first message carries 1. It is not wound back when a
    // send fails, because a counter must never be used again with the same key.
    uint64_t sendCounter = 0;
    ReplayWindow received;
    // Our own address as the server saw it. It is filled in from the accepted frame, so only
    // outgoing connections have one.
    SystemAddress external;

    ~Connection()
    {
        EVP_PKEY_free(ephemeral);
        OPENSSL_cleanse(sendKey, sizeof(sendKey));
        OPENSSL_cleanse(receiveKey, sizeof(receiveKey));
        OPENSSL_cleanse(password.data(), password.size());
    }
};

namespace
{
// What both ends sign with the password: nothing of it crosses the wire.
void HandshakeMac(const std::string& password, const unsigned char* nonce, uint64_t serverGuid, uint64_t clientGuid,
                  bool secured, const unsigned char* serverPublic, const unsigned char* clientPublic,
                  unsigned char* out)
{
    std::vector<unsigned char> message = {'Q', 'u', 'e', 'l', 't', 'P', 'e', 'e', 'r', '1'};
    message.insert(message.end(), nonce, nonce + kNonceSize);
    unsigned char g[8];
    PutBig64(g, serverGuid);
    message.insert(message.end(), g, g + 8);
    PutBig64(g, clientGuid);
    message.insert(message.end(), g, g + 8);
    message.push_back(secured ? 1 : 0);
    if (secured)
    {
        message.insert(message.end(), serverPublic, serverPublic + kKeySize);
        message.insert(message.end(), clientPublic, clientPublic + kKeySize);
    }
    static const unsigned char noKey = 0;
    unsigned int length = kMacSize;
    HMAC(EVP_sha256(), password.empty() ? static_cast<const void*>(&noKey) : static_cast<const void*>(password.data()),
         static_cast<int>(password.size()), message.data(), message.size(), out, &length);
}
} // namespace

RakPeerInterface::RakPeerInterface()
{
    // Without random bytes the clock supplies the identity. The value that means "unassigned" is
    // then replaced, since GetGuidFromSystemAddress returns it for "no such system".
    if (RAND_bytes(reinterpret_cast<unsigned char*>(&m_Guid.g), sizeof(m_Guid.g)) != 1)
        m_Guid.g = static_cast<uint64_t>(std::chrono::steady_clock::now().time_since_epoch().count());
    if (m_Guid == UNASSIGNED_RAKNET_GUID)
        m_Guid.g = 1;
}

RakPeerInterface::~RakPeerInterface()
{
    // The fuzz connection goes first because its peer is no part of the ENet host, while Shutdown
    // disconnects and resets the peer of each connection still listed.
    EndFuzzConnection();
    delete m_FuzzPeer;
    Shutdown(0);
}

void RakPeerInterface::EndFuzzConnection()
{
    if (!m_FuzzPeer)
        return;
    // Erasing returns the next element, so the iterator only advances by hand when nothing was
    // removed.
    for (auto it = m_Connections.begin(); it != m_Connections.end();)
        it = (*it)->peer == m_FuzzPeer ? m_Connections.erase(it) : it + 1;
    *m_FuzzPeer = ENetPeer();
}

// Plants a connection in a chosen handshake state without any network. The stage is taken modulo
// 5: 0 is a client awaiting the challenge, 1 a server awaiting the response, 2 a client awaiting
// the verdict, 3 a connected clear session and 4 a connected sealed one. Stage 7, for instance,
// gives 7 % 5 = 2. An earlier fuzz connection is removed first, so there is at most one.
void RakPeerInterface::StartFuzzConnection(unsigned stage)
{
    EndFuzzConnection();
    if (!m_FuzzPeer)
        m_FuzzPeer = new ENetPeer();
    // A disconnected peer: ENet refuses every send and disconnect at once.
    *m_FuzzPeer = ENetPeer();
    m_FuzzPeer->state = ENET_PEER_STATE_DISCONNECTED;
    m_FuzzPeer->address.host = 0x0100007F;
    m_FuzzPeer->address.port = 4000;
    auto c = std::make_unique<Connection>();
    c->peer = m_FuzzPeer;
    c->address = FromENet(m_FuzzPeer->address);
    c->password = "pw";
    switch (stage % 5)
    {
    case 0:
        c->state = Connection::kWaitingChallenge;
        break;
    case 1:
        c->incoming = true;
        c->state = Connection::kWaitingResponse;
        RAND_bytes(c->nonce, kNonceSize);
        c->secured = m_Security;
        if (c->secured)
        {
            c->ephemeral = GenerateX25519();
            PublicKey(c->ephemeral, c->serverPublic);
        }
        break;
    case 2:
        c->state = Connection::kWaitingResponse;
        break;
    default:
        c->state = Connection::kConnected;
        c->secured = stage % 5 == 4;
        break;
    }
    m_FuzzPeer->data = c.get();
    m_Connections.push_back(std::move(c));
}

// Takes the same path as a frame received from ENet; without a planted connection it does nothing.
void RakPeerInterface::FeedFuzzFrame(const unsigned char* data, size_t length)
{
    if (m_FuzzPeer && m_FuzzPeer->data)
        HandleFrame(m_FuzzPeer, data, length);
}

bool RakPeerInterface::Startup(unsigned short maxConnections, int, const SocketDescriptor* socketDescriptors,
                               unsigned socketDescriptorCount, int)
{
    // A second Startup fails until Shutdown has released the host. Only the first socket
    // descriptor is used; without one the port stays 0 and the system picks a free port.
    if (m_Host || !InitializeENet())
        return false;
    ENetAddress address = {};
    address.host = ENET_HOST_ANY;
    if (socketDescriptors && socketDescriptorCount > 0)
    {
        address.port = socketDescriptors[0].port;
        if (!socketDescriptors[0].hostAddress.empty() &&
            enet_address_set_host_ip(&address, socketDescriptors[0].hostAddress.c_str()) != 0)
            return false;
    }
    // Waiting handshakes occupy ENet slots too, so they get room on top of the wanted connections.
    // With 32 connections and a pending limit of 16 the host gets 48 slots, capped at the highest
    // peer count ENet allows.
    const size_t peers =
        std::min<size_t>(ENET_PROTOCOL_MAXIMUM_PEER_ID, std::max<size_t>(1, maxConnections) + m_PendingLimits.count);
    m_Host = enet_host_create(&address, peers, kChannels, 0, 0);
    if (!m_Host)
        return false;
    // One entry per ENet slot, found by the peer's offset in m_Host->peers, so the two arrays must
    // keep the same length.
    m_PendingSince.assign(m_Host->peerCount, PendingSince());
    m_Host->intercept = &RakPeerInterface::Intercept;
    m_FirstExternal = UNASSIGNED_SYSTEM_ADDRESS;
    return true;
}

// Ends all connections and frees the host along with any packets not yet received. With a zero
// duration each peer gets one immediate notice and no wait; otherwise the method blocks up to that
// many milliseconds for the peers to confirm. The value 1 sent with the disconnect tells the other
// end that this was deliberate, as HandleDisconnect shows.
void RakPeerInterface::Shutdown(unsigned int blockDuration, unsigned char, PacketPriority)
{
    if (!m_Host)
        return;
    for (auto& c : m_Connections)
    {
        c->state = Connection::kClosing;
        if (blockDuration > 0)
            enet_peer_disconnect(c->peer, 1);
        else
            enet_peer_disconnect_now(c->peer, 1);
    }
    if (blockDuration > 0)
    {
        // A disconnecting peer no longer counts as connected in ENet, so
        // wait on the peers' own states until each has gone or time is up.
        enet_host_flush(m_Host);
        auto pending = [&]
        {
            for (auto& c : m_Connections)
                if (c->peer->state != ENET_PEER_STATE_DISCONNECTED && c->peer->state != ENET_PEER_STATE_ZOMBIE)
                    return true;
            return false;
        };
        auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(blockDuration);
        ENetEvent event;
        while (pending() && std::chrono::steady_clock::now() < deadline)
        {
            // Intercept still runs while we wait, so the serviced peer must be set here just as in
            // Pump.
            RakPeerInterface* saved = t_Servicing;
            t_Servicing = this;
            int r = enet_host_service(m_Host, &event, 1);
            t_Servicing = saved;
            if (r < 0)
                break;
            // Messages that arrive during the wait are thrown away, but ENet has handed the packet
            // over and it must still be freed.
            if (r > 0 && event.type == ENET_EVENT_TYPE_RECEIVE)
                enet_packet_destroy(event.packet);
        }
    }
    for (auto& c : m_Connections)
    {
        // The pointers are cleared and the peers reset before the connections are destroyed, and
        // both come before enet_host_destroy frees the peers themselves.
        c->peer->data = nullptr;
        enet_peer_reset(c->peer);
    }
    m_Connections.clear();
    enet_host_destroy(m_Host);
    m_Host = nullptr;
    for (Packet* p : m_Incoming)
        DeallocatePacket(p);
    m_Incoming.clear();
}

// Null or a length of zero or less clears the password. The bytes are taken by length, so they may
// include zeros. HandleResponse reads the password when a response arrives, so a change also
// affects handshakes already under way.
void RakPeerInterface::SetIncomingPassword(const char* passwordData, int passwordDataLength)
{
    if (!passwordData || passwordDataLength <= 0)
        m_IncomingPassword.clear();
    else
        m_IncomingPassword.assign(passwordData, static_cast<size_t>(passwordDataLength));
}

void RakPeerInterface::GetIncomingPassword(char* passwordData, int* passwordDataLength) const
{
    // The length is the buffer size on entry and the copied size on return. A 10-byte password
    // with a 4-byte buffer copies 4 bytes and reports 4, and no terminator is added.
    int length = std::min<int>(*passwordDataLength, static_cast<int>(m_IncomingPassword.size()));
    if (length > 0)
        std::memcpy(passwordData, m_IncomingPassword.data(), static_cast<size_t>(length));
    *passwordDataLength = length;
}

bool RakPeerInterface::InitializeSecurity()
{
    // Must be called before Startup. It governs incoming connections only: an outgoing one follows
    // the secured flag in the server's challenge.
    if (m_Host)
        return false;
    m_Security = true;
    return true;
}

// True means the attempt has begun or was answered with a posted message, not that a connection
// exists. The outcome arrives later through Receive.
bool RakPeerInterface::Connect(const char* host, unsigned short remotePort, const char* passwordData,
                               int passwordDataLength, unsigned attempts, unsigned interval, Time timeoutTime)
{
    if (!m_Host || !host)
        return false;
    SystemAddress target;
    target.port = remotePort;
    if (!target.FromString(host))
        return false;
    // Set again after parsing, so that remotePort applies even if FromString touched the port.
    target.port = remotePort;
    // Find also returns attempts still in their handshake, so a second Connect to the same address
    // reports "already connected" instead of opening another.
    if (Connection* existing = Find(target))
    {
        Post(ID_ALREADY_CONNECTED, existing->address, existing->guid);
        return true;
    }
    ENetAddress address;
    address.host = target.binaryAddress;
    address.port = target.port;
    ENetPeer* peer = enet_host_connect(m_Host, &address, kChannels, 0);
    if (!peer)
        return false;
    // Six attempts at 500 ms give 3000 ms as ENet's minimum timeout. With a timeoutTime of 10000
    // the maximum is 10000, while one below 3000 would be raised to 3000. The limit of 0 selects
    // ENet's default.
    unsigned connectTime = std::max(1u, attempts) * std::max(1u, interval);
    enet_peer_timeout(peer, 0, connectTime, std::max<unsigned>(connectTime, static_cast<unsigned>(timeoutTime)));
    auto c = std::make_unique<Connection>();
    c->peer = peer;
    c->address = target;
    if (passwordData && passwordDataLength > 0)
        c->password.assign(passwordData, static_cast<size_t>(passwordDataLength));
    // A filled data pointer is how HandleConnect knows that this is our own attempt, so it has to
    // be set before the next service call.
    peer->data = c.get();
    m_Connections.push_back(std::move(c));
    return true;
}

// Returns connections in any state but kClosing, so callers that need a finished handshake must
// check the state too. The pointer is good until the connection is dropped.
RakPeerInterface::Connection* RakPeerInterface::Find(const SystemAddress& address) const
{
    for (auto& c : m_Connections)
        if (c->address == address && c->state != Connection::kClosing)
            return c.get();
    return nullptr;
}

// Destroys the Connection but leaves the ENet peer alone; the caller clears peer->data beforehand.
// It erases from m_Connections, so it must not be called from inside a loop over that list.
void RakPeerInterface::Drop(Connection* c)
{
    for (auto it = m_Connections.begin(); it != m_Connections.end(); ++it)
        if (it->get() == c)
        {
            m_Connections.erase(it);
            return;
        }
}

void RakPeerInterface::CloseConnection(const SystemAddress& target, bool sendDisconnectionNotification, unsigned char,
                                       PacketPriority)
{
    Connection* c = Find(target);
    if (!c)
        return;
    c->state = Connection::kClosing;
    // With a notice, ENet delivers queued messages first and the object waits for the disconnect
    // event. Without one, the peer is reset on the spot: no event follows, so it is dropped here,
    // and the other end notices only when it times out.
    if (sendDisconnectionNotification)
        enet_peer_disconnect_later(c->peer, 1);
    else
    {
        c->peer->data = nullptr;
        enet_peer_reset(c->peer);
        Drop(c);
    }
}

void RakPeerInterface::SetTimeoutTime(Time timeMS, const SystemAddress& target)
{
    if (Connection* c = Find(target))
    {
        // At least 1, because ENet reads 0 as "use the default". Minimum and maximum are equal,
        // which makes the limit exact.
        const unsigned limit = static_cast<unsigned>(std::max<Time>(1, timeMS));
        enet_peer_timeout(c->peer, 0, limit, limit);
    }
}

unsigned short RakPeerInterface::NumberOfConnections() const
{
    unsigned short n = 0;
    for (auto& c : m_Connections)
        n += c->state == Connection::kConnected ? 1 : 0;
    return n;
}

bool RakPeerInterface::IsConnected(const SystemAddress& address) const
{
    Connection* c = Find(address);
    return c && c->state == Connection::kConnected;
}

bool RakPeerInterface::SendFrame(Connection& c, const unsigned char* payload, size_t length,
                                 PacketReliability reliability, int channel)
{
    enet_uint32 flags = 0;
    // Reliable sequenced traffic is sent as plain reliable, so nothing is skipped. Unreliable
    // messages may arrive in any order, and the remaining kind uses flags 0, where ENet discards
    // those that arrive late.
    if (reliability == RELIABLE || reliability == RELIABLE_ORDERED || reliability == RELIABLE_SEQUENCED)
        flags = ENET_PACKET_FLAG_RELIABLE;
    else if (reliability == UNRELIABLE)
        flags = ENET_PACKET_FLAG_UNSEQUENCED;
    // A sealed frame is kind 1, counter 8, body, tag 16, so a 100-byte message takes 125 bytes. A
    // clear frame adds only the kind byte.
    size_t size = c.secured ? 1 + 8 + length + kTagSize : 1 + length;
    ENetPacket* packet = enet_packet_create(nullptr, size, flags);
    if (!packet)
        return false;
    unsigned char* out = packet->data;
    if (c.secured)
    {
        out[0] = kFrameSealed;
        uint64_t counter = ++c.sendCounter;
        PutBig64(out + 1, counter);
        // The nine header bytes already written are passed as authenticated data, which binds kind
        // and counter to the body. They must therefore be complete before this call.
        if (!Aead(true, c.sendKey, counter, out, 9, payload, length, out + 9, out + 9 + length))
        {
            enet_packet_destroy(packet);
            return false;
        }
    }
    else
    {
        out[0] = kFrameClear;
        std::memcpy(out + 1, payload, length);
    }
    // ENet owns the packet once the send succeeds; after a failure it is still ours to destroy.
    if (enet_peer_send(c.peer, static_cast<enet_uint8>(channel), packet) != 0)
    {
        enet_packet_destroy(packet);
        return false;
    }
    return true;
}

// Handshake frames go out unsealed, reliable and on channel 0, whatever the connection's secured
// flag says. The flush sends them at once, without waiting for the next Pump.
bool RakPeerInterface::SendControl(Connection& c, const std::vector<unsigned char>& frame)
{
    ENetPacket* packet = enet_packet_create(frame.data(), frame.size(), ENET_PACKET_FLAG_RELIABLE);
    if (!packet)
        return false;
    if (enet_peer_send(c.peer, 0, packet) != 0)
    {
        enet_packet_destroy(packet);
        return false;
    }
    enet_host_flush(m_Host);
    return true;
}

bool RakPeerInterface::Send(const char* data, int length, PacketPriority, PacketReliability reliability,
                            char orderingChannel, const SystemAddress& target, bool broadcast)
{
    if (!m_Host || !data || length <= 0)
        return false;
    // The cast to unsigned keeps a negative char from producing a negative channel.
    int channel = static_cast<unsigned char>(orderingChannel) % kChannels;
    bool sent = false;
    for (auto& c : m_Connections)
    {
        if (c->state != Connection::kConnected)
            continue;
        // In a broadcast the target is the one system left out; otherwise it is the only one
        // chosen.
        bool chosen = broadcast ? c->address != target : c->address == target;
        // SendFrame stands left of the ||, so it runs for each chosen connection even after an
        // earlier success. The result is true if at least one send worked.
        if (chosen)
            sent = SendFrame(*c, reinterpret_cast<const unsigned char*>(data), static_cast<size_t>(length), reliability,
                             channel) ||
                   sent;
    }
    if (sent)
        enet_host_flush(m_Host);
    return sent;
}

bool RakPeerInterface::Send(const BitStream* bitStream, PacketPriority priority, PacketReliability reliability,
                            char orderingChannel, const SystemAddress& target, bool broadcast)
{
    if (!bitStream)
        return false;
    return Send(reinterpret_cast<const char*>(bitStream->GetData()),
                static_cast<int>(bitStream->GetNumberOfBytesUsed()), priority, reliability, orderingChannel, target,
                broadcast);
}

// Copies the bytes, so the source can be freed straight after. An empty message still gets a
// one-byte buffer. The packet belongs to the queue until Receive hands it out, and then to the
// caller.
void RakPeerInterface::PostRaw(const SystemAddress& from, const RakNetGUID& guid, const unsigned char* data,
                               size_t length)
{
    Packet* p = new Packet;
    p->systemAddress = from;
    p->guid = guid;
    p->length = static_cast<unsigned>(length);
    p->bitSize = static_cast<unsigned>(length * 8);
    p->data = new unsigned char[length > 0 ? length : 1];
    if (length > 0)
        std::memcpy(p->data, data, length);
    m_Incoming.push_back(p);
}

void RakPeerInterface::Post(unsigned char id, const SystemAddress& from, const RakNetGUID& guid,
                            const unsigned char* body, size_t bodyLength)
{
    std::vector<unsigned char> data(1 + bodyLength);
    data[0] = id;
    if (bodyLength > 0)
        std::memcpy(data.data() + 1, body, bodyLength);
    PostRaw(from, guid, data.data(), data.size());
}

// Recognizes identifiers that are meant to be posted locally. User messages end up in the same
// queue as local notices, so without this test a remote could send one that looks like a real
// connection event. Looking behind a time stamp matters, as the reader does the same.
bool RakPeerInterface::IsReservedMessage(const unsigned char* data, size_t length)
{
    if (length == 0)
        return false;
    switch (ReservedId(data, length))
    {
    case ID_INTERNAL_PING:
    case ID_PING:
    case ID_CONNECTION_REQUEST_ACCEPTED:
    case ID_CONNECTION_ATTEMPT_FAILED:
    case ID_ALREADY_CONNECTED:
    case ID_NEW_INCOMING_CONNECTION:
    case ID_NO_FREE_INCOMING_CONNECTIONS:
    case ID_DISCONNECTION_NOTIFICATION:
    case ID_CONNECTION_LOST:
    case ID_RSA_PUBLIC_KEY_MISMATCH:
    case ID_CONNECTION_BANNED:
    case ID_INVALID_PASSWORD:
    case ID_MODIFIED_PACKET:
    case ID_PONG:
    // Posted by the network manager for the facilitator's punch order.
    case ID_NAT_PUNCHTHROUGH_SUCCEEDED:
        return true;
    default:
        return false;
    }
}

void RakPeerInterface::LogDrop(const SystemAddress& from, unsigned cause, const char* format, ...)
{
    uint64_t heldBack = 0;
    // Address and port are packed into one 48-bit key, so the log limits lines per sender and
    // cause. Evict passes port 0 to count all ports of an address together.
    const uint64_t peer = (uint64_t(from.binaryAddress) << 16) | from.port;
    if (!m_DropLog.Allow(peer, cause, SteadySeconds(), heldBack))
        return;
    // Longer text is cut to fit the buffer.
    char what[160];
    va_list args;
    va_start(args, format);
    std::vsnprintf(what, sizeof(what), format, args);
    va_end(args);
    // Port 0 stands for every port of the address.
    const std::string sender = from.ToString(from.port != 0);
    if (heldBack > 0)
        printf_console("RakPeer: %s from %s dropped (and %llu more since the last line)\n", what, sender.c_str(),
                       static_cast<unsigned long long>(heldBack));
    else
        printf_console("RakPeer: %s from %s dropped\n", what, sender.c_str());
}

// Services the network, then returns at most one message, or null when none is queued. All network
// work outside Shutdown's wait happens here, so a caller must keep calling it even when it expects
// no messages. Returned packets go back through DeallocatePacket.
Packet* RakPeerInterface::Receive()
{
    if (m_Host)
        Pump();
    if (m_Incoming.empty())
        return nullptr;
    Packet* p = m_Incoming.front();
    m_Incoming.pop_front();
    return p;
}

void RakPeerInterface::DeallocatePacket(Packet* packet)
{
    if (!packet)
        return;
    delete[] packet->data;
    delete packet;
}

void RakPeerInterface::Pump()
{
    RakPeerInterface* saved = t_Servicing;
    t_Servicing = this;
    ENetEvent event;
    while (m_Host && enet_host_service(m_Host, &event, 0) > 0)
    {
        switch (event.type)
        {
        case ENET_EVENT_TYPE_CONNECT:
            HandleConnect(event.peer);
            break;
        case ENET_EVENT_TYPE_DISCONNECT:
            HandleDisconnect(event.peer, event.data);
            break;
        case ENET_EVENT_TYPE_RECEIVE:
            // The packet is freed right after the handler returns, so handlers must copy whatever
            // they keep.
            HandleFrame(event.peer, event.packet->data, event.packet->dataLength);
            enet_packet_destroy(event.packet);
            break;
        default:
            break;
        }
    }
    // Late handshakes are expired after the events have been handled, so a response that was
    // already waiting still counts.
    if (m_Host)
        ExpirePending();
    t_Servicing = saved;
}

void RakPeerInterface::HandleConnect(ENetPeer* peer)
{
    // ENet reuses its slots, so this test relies on the data pointer having been cleared when the
    // previous connection in the slot ended.
    if (peer->data)
        return; // our own attempt: the server's challenge comes next
    auto c = std::make_unique<Connection>();
    c->peer = peer;
    c->incoming = true;
    c->state = Connection::kWaitingResponse;
    c->address = FromENet(peer->address);
    peer->data = c.get();
    Connection& conn = *c;
    m_Connections.push_back(std::move(c));
    // Replaces ENet's default timeouts with 5 seconds minimum and 10 seconds maximum.
    enet_peer_timeout(peer, 0, 5000, 10000);
    // The new connection isn't connected yet and so doesn't count itself. It is already listed,
    // because Refuse keeps it alive until the disconnect event.
    if (HandshakenIncoming() >= m_MaxIncoming)
    {
        Refuse(conn, ID_NO_FREE_INCOMING_CONNECTIONS);
        return;
    }
    std::vector<unsigned char> frame = {kFrameChallenge};
    RAND_bytes(conn.nonce, kNonceSize);
    frame.insert(frame.end(), conn.nonce, conn.nonce + kNonceSize);
    unsigned char g[8];
    PutBig64(g, m_Guid.g);
    frame.insert(frame.end(), g, g + 8);
    conn.secured = m_Security;
    // The challenge is 1 + 16 + 8 + 1 = 26 bytes, and 58 with the server's key; HandleChallenge
    // reads it by those fixed offsets.
    frame.push_back(conn.secured ? 1 : 0);
    if (conn.secured)
    {
        conn.ephemeral = GenerateX25519();
        if (!PublicKey(conn.ephemeral, conn.serverPublic))
        {
            printf_console("RakPeer: could not make a session key; connection from %s closed\n",
                           conn.address.ToString().c_str());
            conn.state = Connection::kClosing;
            enet_peer_disconnect_later(peer, 0);
            return;
        }
        frame.insert(frame.end(), conn.serverPublic, conn.serverPublic + kKeySize);
    }
    SendControl(conn, frame);
}

// Turns ENet's disconnect into a message that fits the state. A connected peer gives a
// notification when the data is 1 and "connection lost" otherwise, which includes timeouts. An
// outgoing attempt still in its handshake gives "attempt failed". Refused, closing and unfinished
// incoming connections post nothing.
void RakPeerInterface::HandleDisconnect(ENetPeer* peer, unsigned data)
{
    Connection* c = static_cast<Connection*>(peer->data);
    peer->data = nullptr;
    if (!c)
        return;
    if (c->state == Connection::kConnected)
        Post(data == 1 ? ID_DISCONNECTION_NOTIFICATION : ID_CONNECTION_LOST, c->address, c->guid);
    else if (!c->incoming && (c->state == Connection::kWaitingChallenge || c->state == Connection::kWaitingResponse))
        Post(ID_CONNECTION_ATTEMPT_FAILED, c->address, c->guid);
    Drop(c);
}

// Client side of the handshake: takes nonce, GUID and mode from the server, derives the session
// keys if secured, and replies with the MAC. The state moves on before the reply is sent. A
// malformed frame leaves the state unchanged.
void RakPeerInterface::HandleChallenge(Connection& c, const unsigned char* data, size_t length)
{
    // [kind][nonce 16][server GUID 8][secured 1][server key 32 when secured]
    if (length < 1 + kNonceSize + 8 + 1 || (data[1 + kNonceSize + 8] == 1 && length < 26 + kKeySize) ||
        data[1 + kNonceSize + 8] > 1)
    {
        printf_console("RakPeer: malformed challenge from %s dropped\n", c.address.ToString().c_str());
        return;
    }
    std::memcpy(c.nonce, data + 1, kNonceSize);
    c.guid.g = GetBig64(data + 1 + kNonceSize);
    c.secured = data[1 + kNonceSize + 8] == 1;
    unsigned char clientPublic[kKeySize] = {};
    std::vector<unsigned char> frame = {kFrameResponse};
    unsigned char g[8];
    PutBig64(g, m_Guid.g);
    frame.insert(frame.end(), g, g + 8);
    if (c.secured)
    {
        std::memcpy(c.serverPublic, data + 26, kKeySize);
        c.ephemeral = GenerateX25519();
        unsigned char shared[kKeySize];
        if (!PublicKey(c.ephemeral, clientPublic) || !SharedSecret(c.ephemeral, c.serverPublic, shared))
        {
            printf_console("RakPeer: the secured handshake with %s failed\n", c.address.ToString().c_str());
            c.state = Connection::kClosing;
            enet_peer_disconnect_now(c.peer, 0);
            Post(ID_CONNECTION_ATTEMPT_FAILED, c.address, c.guid);
            return;
        }
        // The labels mirror those in HandleResponse: what the client sends with, the server
        // receives with. Swapping them on one side alone would make each sealed message fail its
        // check.
        DeriveKey("c2s", shared, c.nonce, c.sendKey);
        DeriveKey("s2c", shared, c.nonce, c.receiveKey);
        OPENSSL_cleanse(shared, sizeof(shared));
        // The private key is needed only for this one derivation, so it is released as soon as
        // both session keys exist.
        EVP_PKEY_free(c.ephemeral);
        c.ephemeral = nullptr;
    }
    unsigned char mac[kMacSize];
    HandshakeMac(c.password, c.nonce, c.guid.g, m_Guid.g, c.secured, c.serverPublic, clientPublic, mac);
    frame.insert(frame.end(), mac, mac + kMacSize);
    if (c.secured)
        frame.insert(frame.end(), clientPublic, clientPublic + kKeySize);
    c.state = Connection::kWaitingResponse;
    SendControl(c, frame);
}

// Server side of the handshake. The checks run in order: exact length, password MAC, free place,
// unique identity, then key agreement. Only a response that passes them all makes the connection
// kConnected and posts the new-connection message.
void RakPeerInterface::HandleResponse(Connection& c, const unsigned char* data, size_t length)
{
    // [kind][client GUID 8][mac 32][client key 32 when secured]
    size_t expected = 1 + 8 + kMacSize + (c.secured ? kKeySize : 0);
    if (length != expected)
    {
        printf_console("RakPeer: malformed handshake response from %s dropped\n", c.address.ToString().c_str());
        return;
    }
    c.guid.g = GetBig64(data + 1);
    const unsigned char* clientPublic = c.secured ? data + 1 + 8 + kMacSize : nullptr;
    unsigned char mac[kMacSize];
    // The GUIDs go in as server first, client second, matching the client's call where the same
    // two are named the other way round. The client's GUID comes from this frame and is covered by
    // the MAC as well.
    HandshakeMac(m_IncomingPassword, c.nonce, m_Guid.g, c.guid.g, c.secured, c.serverPublic, clientPublic, mac);
    // Compares in constant time, so the duration doesn't reveal how many leading bytes matched.
    if (CRYPTO_memcmp(mac, data + 9, kMacSize) != 0)
    {
        Refuse(c, ID_INVALID_PASSWORD);
        return;
    }
    // Others may have finished their handshakes meanwhile.
    if (HandshakenIncoming() >= m_MaxIncoming)
    {
        Refuse(c, ID_NO_FREE_INCOMING_CONNECTIONS);
        return;
    }
    // One identity, one connection: the first keeps its place.
    for (auto& other : m_Connections)
        if (other.get() != &c && other->state == Connection::kConnected && other->guid == c.guid)
        {
            LogDrop(c.address, kDropSecondIdentity, "a second connection of the connected identity %s",
                    c.guid.ToString().c_str());
            Refuse(c, ID_ALREADY_CONNECTED);
            return;
        }
    if (c.secured)
    {
        unsigned char shared[kKeySize];
        bool ok = SharedSecret(c.ephemeral, clientPublic, shared);
        EVP_PKEY_free(c.ephemeral);
        c.ephemeral = nullptr;
        if (!ok)
        {
            printf_console("RakPeer: the secured handshake with %s failed\n", c.address.ToString().c_str());
            c.state = Connection::kClosing;
            enet_peer_disconnect_later(c.peer, 0);
            return;
        }
        DeriveKey("s2c", shared, c.nonce, c.sendKey);
        DeriveKey("c2s", shared, c.nonce, c.receiveKey);
        OPENSSL_cleanse(shared, sizeof(shared));
    }
    std::vector<unsigned char> frame = {kFrameAccepted};
    unsigned char ip[4];
    std::memcpy(ip, &c.address.binaryAddress, 4);
    // Tells the client which address it was seen under: four raw address bytes, then the port high
    // byte first. Port 4000 is 0x0FA0 and goes out as 0F, A0.
    frame.insert(frame.end(), ip, ip + 4);
    frame.push_back(static_cast<unsigned char>(c.address.port >> 8));
    frame.push_back(static_cast<unsigned char>(c.address.port));
    // The accepted frame is sent before the message is posted, so a send that the caller makes in
    // reaction comes after it.
    SendControl(c, frame);
    c.state = Connection::kConnected;
    c.handshaken = true;
    Post(ID_NEW_INCOMING_CONNECTION, c.address, c.guid);
}

// Sorts a frame by the connection's state first and its kind second, so a kind that doesn't fit
// the current state is logged and dropped. Connections that are closing or refused ignore whatever
// still arrives.
void RakPeerInterface::HandleFrame(ENetPeer* peer, const unsigned char* data, size_t length)
{
    Connection* c = static_cast<Connection*>(peer->data);
    if (!c || length == 0 || c->state == Connection::kClosing || c->state == Connection::kRefused)
        return;
    unsigned char kind = data[0];
    if (c->state == Connection::kWaitingChallenge && !c->incoming)
    {
        if (kind == kFrameChallenge)
            HandleChallenge(*c, data, length);
        else if (kind == kFrameRefused && length == 2)
        {
            c->state = Connection::kRefused;
            Post(RefusalMessage(data[1]), c->address, c->guid);
        }
        else
            LogDrop(c->address, kDropBeforeHandshake, "message %u before the handshake", kind);
        return;
    }
    if (c->state == Connection::kWaitingResponse)
    {
        if (c->incoming && kind == kFrameResponse)
            HandleResponse(*c, data, length);
        else if (!c->incoming && kind == kFrameAccepted && length == 7)
        {
            std::memcpy(&c->external.binaryAddress, data + 1, 4);
            c->external.port = static_cast<uint16_t>((data[5] << 8) | data[6]);
            // Only the first server's view is kept as the general external address; Startup resets
            // it.
            if (m_FirstExternal == UNASSIGNED_SYSTEM_ADDRESS)
                m_FirstExternal = c->external;
            c->state = Connection::kConnected;
            Post(ID_CONNECTION_REQUEST_ACCEPTED, c->address, c->guid);
        }
        else if (!c->incoming && kind == kFrameRefused && length == 2)
        {
            c->state = Connection::kRefused;
            Post(RefusalMessage(data[1]), c->address, c->guid);
        }
        else
            LogDrop(c->address, kDropBeforeHandshake, "message %u before the handshake", kind);
        return;
    }
    // Connected: user messages only, sealed exactly when the session is.
    if (c->secured)
    {
        // The shortest valid frame is 1 + 8 + 16 + 1 = 26 bytes, so the body has at least one byte
        // and the subtraction below can't wrap. A frame of 125 bytes leaves a body of 100.
        if (kind != kFrameSealed || length < 1 + 8 + kTagSize + 1)
        {
            LogDrop(c->address, kDropUnsealed, "unsealed or short message");
            return;
        }
        size_t bodyLength = length - 9 - kTagSize;
        std::vector<unsigned char> body(bodyLength + kTagSize);
        unsigned char tag[kTagSize];
        std::memcpy(tag, data + 9 + bodyLength, kTagSize);
        if (!Aead(false, c->receiveKey, GetBig64(data + 1), data, 9, data + 9, bodyLength, body.data(), tag))
        {
            LogDrop(c->address, kDropFailedCheck, "a sealed message that failed its check");
            // The caller is told of the damaged message, but the connection stays open.
            Post(ID_MODIFIED_PACKET, c->address, c->guid);
            return;
        }
        // The replay check comes after the tag check on purpose: a counter should reach the window
        // only once the tag has confirmed it. Otherwise a garbled counter could affect how genuine
        // messages are judged.
        if (!c->received.Accept(GetBig64(data + 1)))
        {
            LogDrop(c->address, kDropReplayed, "a replayed sealed message");
            return;
        }
        if (IsReservedMessage(body.data(), bodyLength))
        {
            LogDrop(c->address, kDropReserved, "a message with the reserved identifier %u",
                    ReservedId(body.data(), bodyLength));
            return;
        }
        PostRaw(c->address, c->guid, body.data(), bodyLength);
        return;
    }
    // At least one body byte is required here too. A sealed frame in a clear session is dropped
    // like any other wrong kind.
    if (kind != kFrameClear || length < 2)
    {
        LogDrop(c->address, kDropMalformed, "malformed message");
        return;
    }
    if (IsReservedMessage(data + 1, length - 1))
    {
        LogDrop(c->address, kDropReserved, "a message with the reserved identifier %u",
                ReservedId(data + 1, length - 1));
        return;
    }
    PostRaw(c->address, c->guid, data + 1, length - 1);
}

// Called by ENet for each datagram it receives, before parsing. Returning 1 means the datagram was
// dealt with here; returning 0 lets ENet process it as usual.
int RakPeerInterface::Intercept(ENetHost* host, ENetEvent*)
{
    RakPeerInterface* self = t_Servicing;
    const unsigned char* data = host->receivedData;
    size_t length = host->receivedDataLength;
    if (!self || length < 5)
        return 0;
    SystemAddress from = FromENet(host->receivedAddress);
    if (std::memcmp(data, kPingMagic, 5) == 0)
    {
        // [magic 5][accepting-only 1][time 8]
        if (length != 14)
            return 1;
        // A full server stays silent when the sender asked for a reply only from hosts that accept
        // connections.
        if (data[5] == 1 && self->HandshakenIncoming() >= self->m_MaxIncoming)
            return 1;
        unsigned char reply[5 + 8 + 8];
        std::memcpy(reply, kPongMagic, 5);
        // The sender's time goes back unchanged, so it can work out the round trip on its own
        // clock. The pong is 5 + 8 + 8 = 21 bytes: magic, time, GUID.
        std::memcpy(reply + 5, data + 6, 8);
        PutBig64(reply + 13, self->m_Guid.g);
        ENetBuffer buffer;
        buffer.data = reply;
        buffer.dataLength = sizeof(reply);
        enet_socket_send(host->socket, &host->receivedAddress, &buffer, 1);
        return 1;
    }
    if (std::memcmp(data, kPongMagic, 5) == 0)
    {
        if (length != 21)
            return 1;
        RakNetGUID guid;
        guid.g = GetBig64(data + 13);
        // The posted message is ID_PONG followed by the eight echoed time bytes; the GUID travels
        // in the packet's own field.
        self->Post(ID_PONG, from, guid, data + 5, 8);
        return 1;
    }
    uint32_t connectID = 0;
    // Room has to be made before ENet sees the request, as ENet looks for a free slot while
    // handling it. The return value stays 0, so ENet still answers the request itself.
    if (IsConnectRequest(data, length, connectID))
        self->AdmitConnectRequest(host->receivedAddress, connectID);
    return 0;
}

// Decides which slots count against the pending limits. Our own outgoing attempts don't, and
// neither does an incoming connection that once finished its handshake, even while it is closing.
// A refused one counts until it is gone.
bool RakPeerInterface::IsPending(const ENetPeer& peer) const
{
    const Connection* c = static_cast<const Connection*>(peer.data);
    if (!c)
        // ENet's own handshake, or connected and not yet seen by us.
        return peer.state == ENET_PEER_STATE_ACKNOWLEDGING_CONNECT ||
               peer.state == ENET_PEER_STATE_CONNECTION_PENDING || peer.state == ENET_PEER_STATE_CONNECTED;
    return c->incoming && !c->handshaken;
}

double RakPeerInterface::PendingAge(const ENetPeer& peer, double now) const
{
    // ENet reuses slots, so a recorded time is valid only while the connectID matches. An
    // unstamped slot or one with a new occupant has age 0.
    const PendingSince& slot = m_PendingSince[static_cast<size_t>(&peer - m_Host->peers)];
    return slot.since > 0.0 && slot.connectID == peer.connectID ? now - slot.since : 0.0;
}

unsigned RakPeerInterface::PendingConnections() const
{
    unsigned n = 0;
    if (m_Host)
        for (const ENetPeer* p = m_Host->peers; p < m_Host->peers + m_Host->peerCount; ++p)
            n += p->state != ENET_PEER_STATE_DISCONNECTED && IsPending(*p) ? 1 : 0;
    return n;
}

// Keeps a place open for a new connection request by evicting the longest-waiting handshake when a
// limit is reached. The limit per address comes first: with a limit of 4 and four waiting from the
// same host, the oldest of those goes and other hosts are untouched. At most one is evicted, which
// is enough for one request.
void RakPeerInterface::AdmitConnectRequest(const ENetAddress& address, uint32_t connectID)
{
    const double now = SteadySeconds();
    ENetPeer* oldest = nullptr;
    ENetPeer* oldestHere = nullptr;
    // Starting at -1 lets a handshake of age 0 still be picked. On equal ages the lower slot wins.
    double oldestAge = -1.0, oldestHereAge = -1.0;
    unsigned pending = 0, here = 0;
    for (ENetPeer* p = m_Host->peers; p < m_Host->peers + m_Host->peerCount; ++p)
    {
        if (p->state == ENET_PEER_STATE_DISCONNECTED)
            continue;
        // A repeated request: ENet knows it already.
        if (p->address.host == address.host && p->address.port == address.port && p->connectID == connectID)
            return;
        if (!IsPending(*p))
            continue;
        const double age = PendingAge(*p, now);
        ++pending;
        if (age > oldestAge)
        {
            oldestAge = age;
            oldest = p;
        }
        if (p->address.host == address.host)
        {
            ++here;
            if (age > oldestHereAge)
            {
                oldestHereAge = age;
                oldestHere = p;
            }
        }
    }
    if (here >= m_PendingLimits.perAddress && oldestHere)
        Evict(*oldestHere, kDropPendingCrowded, "its address has too many waiting");
    else if (pending >= m_PendingLimits.count && oldest)
        Evict(*oldest, kDropPendingCrowded, "too many are waiting");
}

// Stamps waiting handshakes when first seen and evicts those past the limit. If the limit is 5000
// ms and a peer was first seen at 100.0 s, it goes at the first Pump from 105.0 s on. Slots that
// are free or no longer pending lose their stamp.
void RakPeerInterface::ExpirePending()
{
    const double now = SteadySeconds();
    for (ENetPeer* p = m_Host->peers; p < m_Host->peers + m_Host->peerCount; ++p)
    {
        PendingSince& slot = m_PendingSince[static_cast<size_t>(p - m_Host->peers)];
        if (p->state == ENET_PEER_STATE_DISCONNECTED || !IsPending(*p))
            slot = PendingSince();
        else if (slot.since <= 0.0 || slot.connectID != p->connectID)
            slot = PendingSince{p->connectID, now};
        else if ((now - slot.since) * 1000.0 >= m_PendingLimits.milliseconds)
            Evict(*p, kDropPendingLate, "it did not finish the handshake in time");
    }
}

void RakPeerInterface::Evict(ENetPeer& peer, unsigned cause, const char* why)
{
    SystemAddress host = FromENet(peer.address);
    host.port = 0;
    LogDrop(host, cause, "a waiting connection (%s)", why);
    // The immediate disconnect raises no ENet event, so HandleDisconnect won't clean up and the
    // Connection is dropped by hand. The pointer is cleared first, so the slot's next occupant
    // doesn't inherit it. The slot is free as soon as this returns.
    if (Connection* c = static_cast<Connection*>(peer.data))
    {
        peer.data = nullptr;
        Drop(c);
    }
    m_PendingSince[static_cast<size_t>(&peer - m_Host->peers)] = PendingSince();
    enet_peer_disconnect_now(&peer, 0);
}

unsigned short RakPeerInterface::HandshakenIncoming() const
{
    unsigned short n = 0;
    for (auto& c : m_Connections)
        n += c->incoming && c->state == Connection::kConnected ? 1 : 0;
    return n;
}

// Sends the reason, then lets ENet disconnect only after that frame has been delivered. The
// Connection therefore stays valid for the caller and is dropped on the disconnect event.
void RakPeerInterface::Refuse(Connection& c, unsigned char reason)
{
    SendControl(c, {kFrameRefused, reason});
    c.state = Connection::kClosing;
    enet_peer_disconnect_later(c.peer, 0);
}

bool RakPeerInterface::Ping(const char* host, unsigned short remotePort, bool onlyReplyOnAcceptingConnections)
{
    if (!m_Host || !host)
        return false;
    SystemAddress target;
    if (!target.FromString(host))
        return false;
    unsigned char request[14];
    std::memcpy(request, kPingMagic, 5);
    request[5] = onlyReplyOnAcceptingConnections ? 1 : 0;
    PutBig64(request + 6, GetTime());
    ENetAddress address;
    address.host = target.binaryAddress;
    address.port = remotePort;
    ENetBuffer buffer;
    buffer.data = request;
    buffer.dataLength = sizeof(request);
    // The datagram leaves from the host's own socket, so the pong comes back to Intercept. True
    // only means that it was sent; an answer shows up as ID_PONG from Receive.
    return enet_socket_send(m_Host->socket, &address, &buffer, 1) == static_cast<int>(sizeof(request));
}

int RakPeerInterface::GetLastPing(const SystemAddress& target) const
{
    Connection* c = Find(target);
    if (!c || c->state != Connection::kConnected)
        return -1;
    // ENet's smoothed round-trip time in milliseconds; anything not connected gives -1.
    return static_cast<int>(c->peer->roundTripTime);
}

void RakPeerInterface::RegisterAsRemoteProcedureCall(const char* uniqueID, RPCFunction function)
{
    // Registering a name again replaces the earlier function. An empty function can be stored, but
    // HandleRPCPacket treats it as not registered.
    if (uniqueID)
        m_RPCs[uniqueID] = std::move(function);
}

void RakPeerInterface::UnregisterAsRemoteProcedureCall(const char* uniqueID)
{
    if (uniqueID)
        m_RPCs.erase(uniqueID);
}

bool RakPeerInterface::RPC(const char* uniqueID, const BitStream* parameters, PacketPriority priority,
                           PacketReliability reliability, char orderingChannel, const SystemAddress& target,
                           bool broadcast, const Time* includedTimestamp)
{
    if (!uniqueID)
        return false;
    BitStream out;
    WriteRPCMessage(out, uniqueID, parameters, includedTimestamp);
    return Send(&out, priority, reliability, orderingChannel, target, broadcast);
}

// Writes identifier, name, a time flag with an optional 64-bit time, the parameter bit count, then
// the bits. HandleRPCPacket reads the same fields in the same order and with the same limit of
// 256, so the two must change together.
void RakPeerInterface::WriteRPCMessage(BitStream& out, const char* uniqueID, const BitStream* parameters,
                                       const Time* includedTimestamp)
{
    out.Write<unsigned char>(ID_RPC);
    StringCompressor::Instance()->EncodeString(uniqueID, 256, out);
    out.Write(includedTimestamp != nullptr);
    if (includedTimestamp)
        out.Write<uint64_t>(*includedTimestamp);
    uint32_t bits = parameters ? static_cast<uint32_t>(parameters->GetNumberOfBitsUsed()) : 0;
    out.Write<uint32_t>(bits);
    if (bits > 0)
        out.WriteBits(parameters->GetData(), bits, false);
}

// Returns an empty string on success and otherwise an error text. The name comes from the sender,
// so only functions that were registered here can be reached.
std::string RakPeerInterface::HandleRPCPacket(const unsigned char* data, unsigned int length,
                                              const SystemAddress& sender)
{
    if (!data || length == 0 || data[0] != ID_RPC)
        return "RPC message malformed";
    BitStream in(data, length, false);
    in.IgnoreBits(8);
    std::string name;
    bool hasTime = false;
    uint64_t time = 0;
    uint32_t bits = 0;
    // The announced bit count is checked against what is left in the message before it sizes the
    // buffer or drives the read.
    if (!StringCompressor::Instance()->DecodeString(name, 256, in) || !in.Read(hasTime) ||
        (hasTime && !in.Read(time)) || !in.Read(bits) || bits > in.GetNumberOfUnreadBits())
        return "RPC message malformed";
    auto it = m_RPCs.find(name);
    if (it == m_RPCs.end() || !it->second)
        return "RPC " + name + " is not registered";
    // Rounds up to whole bytes and adds one zero byte: 9 bits give 2 + 1 = 3 bytes, and 0 bits
    // still give a valid pointer. The buffer dies when this method returns, so a function that
    // needs the parameters later must copy them.
    std::vector<unsigned char> parameters((bits + 7) / 8 + 1, 0);
    in.ReadBits(parameters.data(), bits, false);
    RPCParameters call;
    call.input = parameters.data();
    call.numberOfBitsOfData = bits;
    call.sender = sender;
    call.recipient = this;
    call.remoteTimestamp = time;
    it->second(&call);
    return std::string();
}

SystemAddress RakPeerInterface::GetInternalID() const
{
    if (!m_Host)
        return UNASSIGNED_SYSTEM_ADDRESS;
    ENetAddress address = m_Host->address;
    enet_socket_get_address(m_Host->socket, &address);
    SystemAddress result = FromENet(address);
    // A host bound to all interfaces reports address 0, which nobody can connect to, so loopback
    // stands in for it with the port kept.
    if (result.binaryAddress == 0)
        result.FromString("127.0.0.1");
    return result;
}

// Without a target this gives the address that the first accepting server reported. For an
// incoming connection the field was never filled and holds its default.
SystemAddress RakPeerInterface::GetExternalID(const SystemAddress& target) const
{
    if (target == UNASSIGNED_SYSTEM_ADDRESS)
        return m_FirstExternal;
    Connection* c = Find(target);
    return c ? c->external : UNASSIGNED_SYSTEM_ADDRESS;
}

// The unassigned address asks for our own GUID. Find also returns unfinished handshakes, whose
// GUID may not be known yet.
RakNetGUID RakPeerInterface::GetGuidFromSystemAddress(const SystemAddress& address) const
{
    if (address == UNASSIGNED_SYSTEM_ADDRESS)
        return m_Guid;
    Connection* c = Find(address);
    return c ? c->guid : UNASSIGNED_RAKNET_GUID;
}

SystemAddress RakPeerInterface::GetSystemAddressFromGuid(const RakNetGUID& guid) const
{
    for (auto& c : m_Connections)
        if (c->guid == guid && c->state == Connection::kConnected)
            return c->address;
    return UNASSIGNED_SYSTEM_ADDRESS;
}

namespace RakNetworkFactory
{
RakPeerInterface* GetRakPeerInterface()
{
    return new RakPeerInterface;
}
void DestroyRakPeerInterface(RakPeerInterface* peer)
{
    // The destructor calls Shutdown with no wait, so remote systems get one immediate notice at
    // most.
    delete peer;
}
} // namespace RakNetworkFactory
} // namespace RakNet
