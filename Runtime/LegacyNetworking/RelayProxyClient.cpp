// The relay proxy's side of the manager: a server's request for a relay
// port, a client's request to reach a server through the proxy, the
// messages the proxy relays from clients, and the headers in front of what
// goes back through it. A server with a password checks a relayed client
// by a challenge and the client's proof of the password: the proxy passes
// both on and never sees the password.

#include "Runtime/Core/Logging/LogAssert.h"
#include "Runtime/LegacyNetworking/NetworkFormat.h"
#include "Runtime/LegacyNetworking/NetworkManager.h"
#include "Runtime/LegacyNetworking/NetworkUtilities.h"

#include <openssl/crypto.h>
#include <openssl/evp.h>
#include <openssl/hmac.h>
#include <openssl/rand.h>

#include <algorithm>
#include <vector>

namespace
{
// Bytes of 135 before the client's message: the ID and the client's address.
constexpr unsigned kProxyRelayHeaderBytes = 7;
// A time stamp's ID and value in front of the inner message.
constexpr unsigned kProxyTimestampBytes = 9;
// A proof is an HMAC-SHA256 of the challenge keyed by the password.
constexpr size_t kRelayProofBytes = 32;
// Seconds a challenge waits for its proof, and how many wait at once.
constexpr double kRelayChallengeLifetime = 10;
// The list is searched from the front for each request and proof, so it is kept short. A full list
// turns new clients away until an entry is answered, leaves or expires.
constexpr size_t kMaxRelayChallenges = 64;
// Put in front of the challenge, so that the proof answers this question only.
constexpr char kRelayProofLabel[] = "relay password proof";

// Both ends use this: the server to work out the proof it expects, the client to answer. They must
// feed in the same bytes, first the 20 characters of the label without its closing zero, then the
// challenge. On false the contents of proof must not be used.
bool RelayProof(const std::string& password, const unsigned char* challenge, size_t challengeBytes,
                unsigned char (&proof)[kRelayProofBytes])
{
    std::vector<unsigned char> message(kRelayProofLabel, kRelayProofLabel + sizeof(kRelayProofLabel) - 1);
    message.insert(message.end(), challenge, challenge + challengeBytes);
    // Gives an empty password a real pointer with length 0, since a null key can have a meaning of
    // its own in OpenSSL's HMAC calls. A client without a password thus still sends a proof, which
    // a server with one then refuses.
    const unsigned char noKey = 0;
    unsigned length = 0;
    return HMAC(EVP_sha256(), password.empty() ? static_cast<const void*>(&noKey) : password.data(),
                static_cast<int>(password.size()), message.data(), message.size(), proof, &length) != nullptr &&
           length == kRelayProofBytes;
}
} // namespace

// Takes over the address only and keeps the port, so this and SetProxyPort can be called in either
// order. Parsing goes into a local first; a bad string leaves the old address in place.
void NetworkManager::SetProxyIP(const std::string& address)
{
    RakNet::SystemAddress parsed;
    if (!parsed.FromString(address))
    {
        ErrorString(NetworkFormat("Could not parse the proxy address %s", address.c_str()).c_str());
        return;
    }
    m_ProxyAddress.binaryAddress = parsed.binaryAddress;
}

// The range is checked on the int, before narrowing: 70000 would otherwise quietly become port
// 4464.
void NetworkManager::SetProxyPort(int port)
{
    if (port < 0 || port > 65535)
    {
        ErrorString(NetworkFormat("Proxy port %d is out of range", port).c_str());
        return;
    }
    m_ProxyAddress.port = static_cast<unsigned short>(port);
}

// The address is resolved first because Connect reads it. The result only says whether the attempt
// was started; whether the proxy accepts is learned later from a packet.
bool NetworkManager::ConnectToProxy()
{
    ResolveServiceAddress(m_ProxyAddress, GetServiceDefaultHost(kServiceProxy),
                          "Cannot resolve proxy address, make sure you are connected to the internet before "
                          "connecting to a server.");
    return m_Peer->Connect(m_ProxyAddress.ToString(false).c_str(), m_ProxyAddress.port,
                           m_ProxyPassword.empty() ? nullptr : m_ProxyPassword.data(),
                           static_cast<int>(m_ProxyPassword.size()), 12, 500);
}

void NetworkManager::SendProxyInitRequest()
{
    // The stream is a member that other messages can use too, so leftovers are dropped first. The
    // order of the writes is the message format and cannot change on this side alone.
    m_Stream.Reset();
    m_Stream.Write<unsigned char>(kProxyInitRequestID);
    m_Stream.Write<int32_t>(1);
    m_Stream.Write(m_ServerAddress);
    // The server's password is never handed to the proxy.
    m_Stream.Write0();
    m_Stream.Write(m_DoNAT);
    m_Stream.Write<int32_t>(1);
    if (!m_Peer->Send(&m_Stream, RakNet::HIGH_PRIORITY, RakNet::RELIABLE_ORDERED, 0, m_ProxyAddress, false))
        ErrorString("Failed to send client init to server.");
    LogInfo(NetworkFormat("Sending init req. to %s, relayed through proxy", m_ServerAddress.ToString().c_str()));
}

// Gives the ID to put in front of a message, or 0 when it goes directly. For a client the proxy's
// address stands for the server. A server goes by the relayed flag of the player's entry, so a
// client that has not joined yet counts as direct; messages to such a client must go through
// SendToRelayedClient.
unsigned char NetworkManager::RelayByteFor(const RakNet::SystemAddress& target) const
{
    if (!m_UseProxy)
        return 0;
    if (m_PeerType != kPeerTypeServer)
        return IsFromProxy(target) ? kProxyToServerID : 0;
    for (const NetworkPlayerEntry& entry : m_Players)
        if (entry.address == target)
            return entry.relayed ? kProxyToClientID : 0;
    return 0;
}

// Sends directly or wraps the message for the proxy, as RelayByteFor decides. Callers pass the
// same target in both cases; a wrapped message goes to the proxy whatever the target is.
bool NetworkManager::SendToPeer(const RakNet::BitStream& message, RakNet::PacketPriority priority,
                                RakNet::PacketReliability reliability, char channel,
                                const RakNet::SystemAddress& target)
{
    const unsigned char relay = RelayByteFor(target);
    if (relay == 0)
        return m_Peer->Send(&message, priority, reliability, channel, target, false);
    RakNet::BitStream out;
    out.Write<unsigned char>(relay);
    // Only a server has to say which client is meant, which makes its header 7 bytes long. A
    // client's header is the single ID byte, as its init request has already named the server.
    if (relay == kProxyToClientID)
        out.Write(target);
    // Copies the exact number of bits, which need not fill whole bytes. The false says that the
    // last bits sit at the high end of their byte, as a stream stores them: of a 12-bit message
    // the last four are the upper half of byte 1.
    out.WriteBits(message.GetData(), message.GetNumberOfBitsUsed(), false);
    return m_Peer->Send(&out, priority, reliability, channel, m_ProxyAddress, false);
}

// The way to a client that is still being checked. It has no entry in m_Players, so SendToPeer
// would take its address for a direct one.
bool NetworkManager::SendToRelayedClient(const RakNet::BitStream& message, const RakNet::SystemAddress& client)
{
    RakNet::BitStream out;
    out.Write<unsigned char>(kProxyToClientID);
    out.Write(client);
    out.WriteBits(message.GetData(), message.GetNumberOfBitsUsed(), false);
    return m_Peer->Send(&out, RakNet::HIGH_PRIORITY, RakNet::RELIABLE_ORDERED, 0, m_ProxyAddress, false);
}

// Only sends the message and touches no list. Callers have already removed the client's challenge,
// or never stored one.
void NetworkManager::RefuseRelayedClient(const RakNet::SystemAddress& client)
{
    // What a direct client with a wrong password hears from its peer.
    RakNet::BitStream refusal;
    refusal.Write<unsigned char>(kRelayRefusedID);
    SendToRelayedClient(refusal, client);
}

// No timer drives this; it runs when a new challenge is wanted. An old entry can therefore stay in
// the list beyond its ten seconds, which is why HandleRelayProof checks the age again.
void NetworkManager::ExpireRelayChallenges()
{
    const double now = WallClock();
    auto expired = [&](const RelayChallenge& c)
    {
        if (now - c.issued <= kRelayChallengeLifetime)
            return false;
        LogInfo(NetworkFormat("The password challenge of proxied client %s expired", c.client.ToString().c_str()));
        return true;
    };
    // The test also writes the log line; remove_if applies it exactly once to each entry, so no
    // expiry is reported twice.
    m_RelayChallenges.erase(std::remove_if(m_RelayChallenges.begin(), m_RelayChallenges.end(), expired),
                            m_RelayChallenges.end());
}

// Starts the check of a client when the server has a password. The version is kept with the
// challenge, since the init request that brought it is gone by the time the proof arrives. One
// address can have one challenge waiting.
void NetworkManager::ChallengeRelayedClient(const RakNet::SystemAddress& client, int32_t version)
{
    const std::string from = client.ToString();
    // Comes before the two checks below: a stale entry would make a new request look repeated, or
    // take up one of the 64 places.
    ExpireRelayChallenges();
    for (const RelayChallenge& c : m_RelayChallenges)
        if (c.client == client)
        {
            LogError(NetworkFormat("Repeated init request from %s ignored", from.c_str()));
            return;
        }
    if (m_RelayChallenges.size() >= kMaxRelayChallenges)
    {
        LogError(NetworkFormat("Relayed client %s refused: too many password challenges are waiting", from.c_str()));
        RefuseRelayedClient(client);
        return;
    }
    RelayChallenge challenge;
    challenge.client = client;
    challenge.version = version;
    challenge.issued = WallClock();
    // RAND_bytes gives 1 only on success. With any other result the bytes cannot be relied on as
    // random, so nothing is stored or sent.
    if (RAND_bytes(challenge.bytes, static_cast<int>(kRelayChallengeBytes)) != 1)
    {
        ErrorString(NetworkFormat("Could not make a password challenge for relayed client %s", from.c_str()).c_str());
        return;
    }
    // Stored before sending, so that an answer finds its challenge. If the send fails, the entry
    // stays until it expires.
    m_RelayChallenges.push_back(challenge);
    RakNet::BitStream message;
    message.Write<unsigned char>(kRelayChallengeID);
    message.WriteBytes(challenge.bytes, kRelayChallengeBytes);
    if (!SendToRelayedClient(message, client))
        ErrorString("Failed to send a password challenge to a proxied client");
    else
        LogInfo(NetworkFormat("Sent a password challenge to proxied client %s", from.c_str()));
}

// Finds the challenge by the client's address, uses it up, and then checks length, age and proof
// in that order. Only a client that passes all three is added. The data still begins with the
// message ID, so a proper proof is 33 bytes long.
void NetworkManager::HandleRelayProof(const RakNet::SystemAddress& client, const unsigned char* data, size_t length)
{
    const std::string from = client.ToString();
    auto it = std::find_if(m_RelayChallenges.begin(), m_RelayChallenges.end(),
                           [&](const RelayChallenge& c) { return c.client == client; });
    if (it == m_RelayChallenges.end())
    {
        LogError(NetworkFormat("Password proof from %s ignored: no challenge of ours waits for it", from.c_str()));
        return;
    }
    // One answer per challenge, right or wrong.
    const RelayChallenge challenge = *it;
    // Erasing makes the iterator invalid, hence the copy above. As it happens before the checks,
    // each return below has used the challenge up, and another try needs a new init request and
    // new random bytes.
    m_RelayChallenges.erase(it);
    // Must come before the comparison, which reads 32 bytes after the ID.
    if (length != 1 + kRelayProofBytes)
    {
        LogError(NetworkFormat("Malformed password proof from %s refused: %u bytes", from.c_str(), unsigned(length)));
        RefuseRelayedClient(client);
        return;
    }
    if (WallClock() - challenge.issued > kRelayChallengeLifetime)
    {
        LogError(NetworkFormat("Relayed client %s refused: its password proof came too late", from.c_str()));
        RefuseRelayedClient(client);
        return;
    }
    unsigned char expected[kRelayProofBytes];
    // If no proof could be computed, the comparison is skipped, since expected is then not filled.
    // CRYPTO_memcmp takes the same time wherever the bytes differ, so the timing does not tell how
    // much of a proof was right.
    const bool right = RelayProof(m_Peer->GetIncomingPassword(), challenge.bytes, kRelayChallengeBytes, expected) &&
                       CRYPTO_memcmp(expected, data + 1, kRelayProofBytes) == 0;
    // Runs for a right and a wrong proof alike. A plain memset on a local that is not read again
    // could be optimised away.
    OPENSSL_cleanse(expected, sizeof(expected));
    if (!right)
    {
        LogError(NetworkFormat("Relayed client %s refused: wrong password", from.c_str()));
        RefuseRelayedClient(client);
        return;
    }
    AddNewClient(client, std::string(), challenge.version, true);
}

// The client's half of the exchange: it answers with a proof made from the password it holds for
// the server, and the password itself is not sent.
void NetworkManager::HandleRelayChallenge(const RakNet::Packet& packet)
{
    const std::string from = packet.systemAddress.ToString();
    // Only our proxy, on the way to the server this client asked for.
    if (m_PeerType != kPeerTypeDisconnected || !IsFromProxy(packet.systemAddress) ||
        m_ServerAddress == RakNet::UNASSIGNED_SYSTEM_ADDRESS)
    {
        LogError(
            NetworkFormat("Password challenge from %s ignored: we are not joining through that proxy", from.c_str()));
        return;
    }
    // One proof for each attempt; RefusedThroughRelay clears the flag so that the next attempt can
    // answer again.
    if (m_RelayProofSent)
    {
        LogError(NetworkFormat("Repeated password challenge from %s ignored", from.c_str()));
        return;
    }
    // An exact length keeps RelayProof from reading beyond the packet.
    if (packet.length != 1 + kRelayChallengeBytes)
    {
        LogError(NetworkFormat("Malformed password challenge from %s refused: %u bytes", from.c_str(),
                               unsigned(packet.length)));
        return;
    }
    unsigned char proof[kRelayProofBytes];
    if (!RelayProof(m_ServerPassword, packet.data + 1, kRelayChallengeBytes, proof))
    {
        ErrorString("Could not answer the server's password challenge");
        return;
    }
    RakNet::BitStream message;
    message.Write<unsigned char>(kRelayProofID);
    message.WriteBytes(proof, kRelayProofBytes);
    if (!SendToPeer(message, RakNet::HIGH_PRIORITY, RakNet::RELIABLE_ORDERED, 0, m_ProxyAddress))
    {
        ErrorString("Failed to send the password proof to the proxy server.");
        return;
    }
    // Set only once the send has succeeded, so a failed one leaves the client able to answer
    // another challenge.
    m_RelayProofSent = true;
    LogInfo(NetworkFormat("Answered the password challenge of %s, relayed through proxy",
                          m_ServerAddress.ToString().c_str()));
}

// Ends an attempt that the server refused. The address, password and flag are cleared before Send
// reports the failure, so code reached from there finds nothing of the old attempt. With the
// address unassigned, a late challenge is ignored by HandleRelayChallenge.
void NetworkManager::RefusedThroughRelay()
{
    ErrorString("The remote system is using a password and has refused our connection because we did not set the "
                "correct password.");
    m_RelayProofSent = false;
    m_ServerAddress = RakNet::UNASSIGNED_SYSTEM_ADDRESS;
    m_ServerPassword.clear();
    // As a refused direct connect, this attempt leaves no connection behind.
    m_Peer->CloseConnection(m_ProxyAddress, true, 0, RakNet::LOW_PRIORITY);
    Send(kNetworkConnectionAttemptFailed, 23);
}

// A direct target is left to the peer's own RPC call. For a relayed one the message has to be
// built here, because the proxy's header must stand in front of it; the server unwraps it in
// HandleRelayedMessage and passes it to HandleRPCPacket.
bool NetworkManager::SendRPCToPeer(const char* name, const RakNet::BitStream* parameters,
                                   RakNet::PacketPriority priority, RakNet::PacketReliability reliability, char channel,
                                   const RakNet::SystemAddress& target, const RakNet::Time* timestamp)
{
    if (RelayByteFor(target) == 0)
        return m_Peer->RPC(name, parameters, priority, reliability, channel, target, false, timestamp);
    // WriteRPCMessage is reached only with a name; on the direct path a null name is the peer's to
    // deal with.
    if (name == nullptr)
        return false;
    RakNet::BitStream message;
    RakNet::RakPeerInterface::WriteRPCMessage(message, name, parameters, timestamp);
    return SendToPeer(message, priority, reliability, channel, target);
}

// Takes the proxy's answer to the request for a relay port: the ID, a 4-byte version and a 2-byte
// port. Either outcome reports the server as initialised, with -2 when a port was given and -1
// when not, so a listener must look at the number.
void NetworkManager::HandleProxyServerInit(const RakNet::Packet& packet)
{
    // Only the proxy this server asked answers for it.
    if (m_PeerType != kPeerTypeServer || !IsFromProxy(packet.systemAddress))
    {
        LogError(NetworkFormat("Proxy answer from %s ignored: it is not our proxy",
                               packet.systemAddress.ToString().c_str()));
        return;
    }
    RakNet::BitStream in(packet.data, packet.length);
    in.IgnoreBits(8);
    int32_t version = 0;
    uint16_t port = 0;
    if (!in.Read(version) || !in.Read(port))
    {
        LogError(NetworkFormat("Truncated proxy answer from %s dropped", packet.systemAddress.ToString().c_str()));
        return;
    }
    LogFull(NetworkFormat("Proxy version %d", version));
    // Port 0 means that the proxy had none to give; m_RelayPort is then left as it was.
    if (port != 0)
    {
        m_RelayPort = port;
        LogFull(
            NetworkFormat("Successfully initialized relay service from proxy server. Using port %u.", unsigned(port)));
        Send(kNetworkServerInitialized, -2);
    }
    else
    {
        LogFull(std::string("Failed to initialize relay service from proxy server. No available ports reported."));
        Send(kNetworkServerInitialized, -1);
    }
}

// Unwraps what a client sent through the proxy and handles it as if it had come from that client.
// Byte 0 is the relay ID, bytes 1 to 6 are the client's address, and the client's own message
// starts at byte 7.
void NetworkManager::HandleRelayedMessage(const RakNet::Packet& packet)
{
    const std::string proxy = packet.systemAddress.ToString();
    // Anyone else could name any client: only our proxy relays.
    if (m_PeerType != kPeerTypeServer || !IsFromProxy(packet.systemAddress))
    {
        LogError(NetworkFormat("Relayed message from %s ignored: it is not our proxy", proxy.c_str()));
        return;
    }
    RakNet::BitStream in(packet.data, packet.length);
    in.IgnoreBits(8);
    RakNet::SystemAddress client;
    // Equal is refused too: with exactly 7 bytes there would be no inner ID to read at index 7.
    if (packet.length <= kProxyRelayHeaderBytes || !in.Read(client))
    {
        LogError(NetworkFormat("Truncated relayed message from %s dropped", proxy.c_str()));
        return;
    }
    unsigned char inner = packet.data[kProxyRelayHeaderBytes];
    if (inner == RakNet::ID_TIMESTAMP)
    {
        // Behind a time stamp the real ID sits at 7 + 9 = 16, so at least 17 bytes are needed.
        if (packet.length <= kProxyRelayHeaderBytes + kProxyTimestampBytes)
        {
            LogError(NetworkFormat("Truncated relayed message from %s dropped", proxy.c_str()));
            return;
        }
        inner = packet.data[kProxyRelayHeaderBytes + kProxyTimestampBytes];
    }
    // A shallow copy whose data points into the original packet: it must not be freed, nor kept
    // after this call. If there is a time stamp it stays in front, for the handlers to read.
    RakNet::Packet relayed = packet;
    relayed.data = packet.data + kProxyRelayHeaderBytes;
    relayed.length = packet.length - kProxyRelayHeaderBytes;
    relayed.bitSize = relayed.length * 8;
    relayed.systemAddress = client;
    // The guid that came with the packet belongs to the proxy. It is replaced so that the client
    // is known by its address alone.
    relayed.guid = RakNet::RakNetGUID();
    const std::string from = client.ToString();
    switch (inner)
    {
    case RakNet::ID_RPC:
    {
        // The peer has seen only the relay message, so the RPC inside is handed to it here, under
        // the client's address.
        std::string error = m_Peer->HandleRPCPacket(relayed.data, relayed.length, client);
        if (!error.empty())
            LogError(NetworkFormat("Error receiving proxy RPC: %s", error.c_str()));
        return;
    }
    case RakNet::ID_DISCONNECTION_NOTIFICATION:
        // Done whether or not the client had joined: it frees the place, and the same address can
        // ask again at once.
        m_RelayChallenges.erase(std::remove_if(m_RelayChallenges.begin(), m_RelayChallenges.end(),
                                               [&](const RelayChallenge& c) { return c.client == client; }),
                                m_RelayChallenges.end());
        // One that was challenged, or refused, leaves without having joined.
        if (GetIndexFromSystemAddress(client) == -1)
        {
            LogInfo(NetworkFormat("A proxied client that had not joined has disconnected, IP %s", from.c_str()));
            return;
        }
        LogInfo(NetworkFormat("A proxied client has disconnected from this server. Player ID %d, IP %s",
                              GetIndexFromSystemAddress(client), from.c_str()));
        ClientDisconnected(client);
        return;
    case kStateUpdateID:
    case kStateInitialID:
        LogFull(NetworkFormat("State update from client %s, through proxy", from.c_str()));
        HandleStateUpdate(relayed);
        return;
    case kInitRequestID:
    {
        RakNet::BitStream request(relayed.data, relayed.length);
        request.IgnoreBits(8);
        int32_t version = 0, protocol = 0;
        if (!request.Read(version) || !request.Read(protocol))
        {
            LogError(NetworkFormat("Truncated init request from %s dropped", from.c_str()));
            return;
        }
        LogFull(NetworkFormat("Proxy version %d", version));
        // Covers clients that have joined. One whose challenge is still waiting has no index yet
        // and is caught in ChallengeRelayedClient.
        if (GetIndexFromSystemAddress(client) != -1)
        {
            LogError(NetworkFormat("Repeated init request from %s ignored", from.c_str()));
            return;
        }
        // The proxy never sees the password: the client proves it knows it.
        if (!m_Peer->GetIncomingPassword().empty())
        {
            // Only the second number goes along; AddNewClient receives it once the proof is right.
            ChallengeRelayedClient(client, protocol);
            return;
        }
        // Reached only when the server has no password, so the client is accepted at once, without
        // a challenge.
        AcceptNewClient(relayed, true);
        return;
    }
    case kRelayProofID:
        HandleRelayProof(client, relayed.data, relayed.length);
        return;
    default:
        LogError(NetworkFormat("Unhandled relayed message %d from %s", inner, proxy.c_str()));
        return;
    }
}

// The loss means different things to the two roles. A client has lost its server and the session
// ends; a server keeps its direct players and drops only those behind the proxy.
void NetworkManager::ProxyConnectionLost(const RakNet::SystemAddress& proxy, int reason)
{
    LogFull(NetworkFormat("Lost connection to proxy server at %s", proxy.ToString().c_str()));
    if (m_PeerType != kPeerTypeServer)
    {
        // Through the proxy the proxy was the server: the session has ended.
        ServerDisconnected(reason);
        m_ServerAddress = RakNet::UNASSIGNED_SYSTEM_ADDRESS;
        m_ServerPassword.clear();
        return;
    }
    // No one reaches the relay port any more, nor the players behind it.
    m_RelayPort = 0;
    // Proofs arrive only through the proxy, so no waiting challenge can be answered now.
    m_RelayChallenges.clear();
    // The addresses are collected first, because ClientDisconnected can change m_Players, which
    // would upset a loop running over it.
    std::vector<RakNet::SystemAddress> relayed;
    for (const NetworkPlayerEntry& entry : m_Players)
        if (entry.relayed)
            relayed.push_back(entry.address);
    for (const RakNet::SystemAddress& client : relayed)
    {
        // A script's answer to one leaving may have ended the session.
        if (GetIndexFromSystemAddress(client) == -1)
            continue;
        LogInfo(NetworkFormat("A proxied client has disconnected from this server. Player ID %d, IP %s",
                              GetIndexFromSystemAddress(client), client.ToString().c_str()));
        ClientDisconnected(client);
    }
}
