#pragma once
// One network peer over ENet: a server with incoming connections or a
// client of one server. It has no thread of its own: Receive services the
// socket and hands the messages over, so a peer belongs to the thread that
// calls it. Connections pass a password handshake (HMAC-SHA-256 on a server
// nonce, the password never sent) and, with security on at the server, each
// session gets X25519 keys and ChaCha20-Poly1305 on every message. Datagrams
// from addresses without a connection are dropped, bar connects and pings.
// Connections that have not finished the handshake wait in room of their
// own, bounded in count, per address and in time, so that strangers who
// never answer cannot take a player's place.

#include "Compat/RakNet/BitStream.h"
#include "Compat/RakNet/RakNetTypes.h"
#include "Runtime/Core/Logging/LogRateLimit.h"

#include <deque>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <vector>

typedef struct _ENetHost ENetHost;
typedef struct _ENetPeer ENetPeer;
typedef struct _ENetEvent ENetEvent;
typedef struct _ENetAddress ENetAddress;

namespace RakNet
{
struct SocketDescriptor
{
    SocketDescriptor() = default;
    SocketDescriptor(unsigned short p, const char* address) : port(p)
    {
        if (address)
            hostAddress = address;
    }
    unsigned short port = 0;
    std::string hostAddress;
};

struct RPCParameters
{
    const unsigned char* input = nullptr;
    unsigned int numberOfBitsOfData = 0;
    SystemAddress sender;
    class RakPeerInterface* recipient = nullptr;
    Time remoteTimestamp = 0;
};

typedef std::function<void(RPCParameters*)> RPCFunction;

class RakPeerInterface
{
public:
    RakPeerInterface();
    ~RakPeerInterface();
    RakPeerInterface(const RakPeerInterface&) = delete;
    RakPeerInterface& operator=(const RakPeerInterface&) = delete;

    // Binds one socket (port 0 picks a free one) with room for
    // maxConnections connections and the pending room; false when the peer
    // is already active or the port cannot be bound.
    bool Startup(unsigned short maxConnections, int threadSleepTimer, const SocketDescriptor* socketDescriptors,
                 unsigned socketDescriptorCount, int threadPriority = -99999);
    // Notifies every connection and waits up to blockDuration ms for them
    // to go; 0 drops them at once.
    void Shutdown(unsigned int blockDuration, unsigned char orderingChannel = 0,
                  PacketPriority disconnectionNotificationPriority = LOW_PRIORITY);
    bool IsActive() const { return m_Host != nullptr; }

    // Only connections that finished the handshake count against it.
    void SetMaximumIncomingConnections(unsigned short numberAllowed) { m_MaxIncoming = numberAllowed; }
    unsigned short GetMaximumIncomingConnections() const { return m_MaxIncoming; }
    void SetIncomingPassword(const char* passwordData, int passwordDataLength);
    void GetIncomingPassword(char* passwordData, int* passwordDataLength) const;
    const std::string& GetIncomingPassword() const { return m_IncomingPassword; }

    // The server's side decides: with security on, every session it accepts
    // afterwards is secured (clients follow). Refused while active.
    bool InitializeSecurity();
    void DisableSecurity() { m_Security = false; }
    bool IsSecurityOn() const { return m_Security; }

    // Starts a connection attempt; false when inactive, the host cannot be
    // resolved or the attempt cannot be made. The result arrives as a
    // message (14, 15, 18 or 23).
    bool Connect(const char* host, unsigned short remotePort, const char* passwordData, int passwordDataLength,
                 unsigned sendConnectionAttemptCount = 12, unsigned timeBetweenSendConnectionAttemptsMS = 500,
                 Time timeoutTime = 0);
    void CloseConnection(const SystemAddress& target, bool sendDisconnectionNotification,
                         unsigned char orderingChannel = 0, PacketPriority priority = LOW_PRIORITY);
    unsigned short NumberOfConnections() const;
    // How long a connection may go unanswered before it is lost (message 20).
    void SetTimeoutTime(Time timeMS, const SystemAddress& target);

    // broadcast sends to every connection but target.
    bool Send(const BitStream* bitStream, PacketPriority priority, PacketReliability reliability, char orderingChannel,
              const SystemAddress& target, bool broadcast);
    bool Send(const char* data, int length, PacketPriority priority, PacketReliability reliability,
              char orderingChannel, const SystemAddress& target, bool broadcast);
    // Services the socket and returns the next message, RPCs included
    // (HandleRPCPacket runs them); null when none is waiting.
    Packet* Receive();
    void DeallocatePacket(Packet* packet);

    // An unconnected ping: a pong (message 28) comes back from any of our
    // peers listening there.
    bool Ping(const char* host, unsigned short remotePort, bool onlyReplyOnAcceptingConnections);
    void SetOccasionalPing(bool doPing) { m_OccasionalPing = doPing; }
    int GetLastPing(const SystemAddress& target) const;

    void RegisterAsRemoteProcedureCall(const char* uniqueID, RPCFunction function);
    void UnregisterAsRemoteProcedureCall(const char* uniqueID);
    // Sends the RPC by name: message 11, the name, the time stamp when given,
    // the parameter bits.
    bool RPC(const char* uniqueID, const BitStream* parameters, PacketPriority priority, PacketReliability reliability,
             char orderingChannel, const SystemAddress& target, bool broadcast,
             const Time* includedTimestamp = nullptr);
    // The bytes RPC sends, for a sender that wraps them (the relay proxy).
    static void WriteRPCMessage(BitStream& out, const char* uniqueID, const BitStream* parameters,
                                const Time* includedTimestamp);
    // Runs the handler an RPC message names; the error text, empty on success.
    std::string HandleRPCPacket(const unsigned char* data, unsigned int length, const SystemAddress& sender);

    // The bound address (127.0.0.1 for a socket on all interfaces).
    SystemAddress GetInternalID() const;
    // How the remote system saw us (the unassigned address: the first that reported it).
    SystemAddress GetExternalID(const SystemAddress& target) const;
    const RakNetGUID& GetMyGUID() const { return m_Guid; }
    RakNetGUID GetGuidFromSystemAddress(const SystemAddress& address) const;
    SystemAddress GetSystemAddressFromGuid(const RakNetGUID& guid) const;
    bool IsConnected(const SystemAddress& address) const;

    // Whether a message's identifier (behind a time stamp, when it has one)
    // is one this library posts itself: a peer's frame that begins so would
    // pass for a connect, a disconnect or a refusal, and is dropped.
    static bool IsReservedMessage(const unsigned char* data, size_t length);
    // The fuzzer's way in: a connection of ours with no ENet peer behind it
    // (what we would send it fails quietly), in one stage of the handshake:
    // 0 a client awaiting the challenge, 1 a server awaiting the response
    // (secured when security is on), 2 a client awaiting acceptance, 3 and 4
    // connected in clear and sealed (zero keys). FeedFuzzFrame hands it one
    // ENet packet's bytes; what it posts comes out of Receive. The peer is
    // not started.
    void StartFuzzConnection(unsigned stage);
    void FeedFuzzFrame(const unsigned char* data, size_t length);
    // The room for incoming connections that have not finished the
    // handshake: at most count of them, perAddress from one IP address (a
    // newcomer past either bound takes the place of the oldest), each
    // dropped when it has not answered within milliseconds. Set before
    // Startup, which sizes the host by count.
    struct PendingLimits
    {
        unsigned count = 256;
        unsigned perAddress = 64;
        unsigned milliseconds = 3000;
    };
    void SetPendingLimits(const PendingLimits& limits) { m_PendingLimits = limits; }
    // Incoming connections waiting for the handshake now, for tests.
    unsigned PendingConnections() const;

    // Lines held back by the drop log's rate limit so far.
    uint64_t DropLinesHeldBack() const { return m_DropLog.HeldBackTotal(); }

private:
    struct Connection;
    static int Intercept(ENetHost* host, ENetEvent* event);
    void Pump();
    void HandleConnect(ENetPeer* peer);
    void HandleDisconnect(ENetPeer* peer, unsigned data);
    void HandleFrame(ENetPeer* peer, const unsigned char* data, size_t length);
    void HandleChallenge(Connection& c, const unsigned char* data, size_t length);
    void HandleResponse(Connection& c, const unsigned char* data, size_t length);
    bool SendFrame(Connection& c, const unsigned char* payload, size_t length, PacketReliability reliability,
                   int channel);
    bool SendControl(Connection& c, const std::vector<unsigned char>& frame);
    void Post(unsigned char id, const SystemAddress& from, const RakNetGUID& guid, const unsigned char* body = nullptr,
              size_t bodyLength = 0);
    void PostRaw(const SystemAddress& from, const RakNetGUID& guid, const unsigned char* data, size_t length);
    Connection* Find(const SystemAddress& address) const;
    // One line per peer and cause a second: what a peer sends must not fill the log.
    void LogDrop(const SystemAddress& from, unsigned cause, const char* format, ...)
        __attribute__((format(printf, 4, 5)));
    void Drop(Connection* c);
    // Incoming players that finished the handshake.
    unsigned short HandshakenIncoming() const;
    bool IsPending(const ENetPeer& peer) const;
    // Makes room for a connect request from address when it arrives.
    void AdmitConnectRequest(const ENetAddress& address, uint32_t connectID);
    // Drops pending connections past their time.
    void ExpirePending();
    void Evict(ENetPeer& peer, unsigned cause, const char* why);
    void Refuse(Connection& c, unsigned char reason);
    double PendingAge(const ENetPeer& peer, double now) const;

    ENetHost* m_Host = nullptr;
    RakNetGUID m_Guid;
    unsigned short m_MaxIncoming = 0;
    std::string m_IncomingPassword;
    bool m_Security = false;
    bool m_OccasionalPing = false;
    std::vector<std::unique_ptr<Connection>> m_Connections;
    std::deque<Packet*> m_Incoming;
    std::map<std::string, RPCFunction> m_RPCs;
    SystemAddress m_FirstExternal;
    LogRateLimit m_DropLog;
    PendingLimits m_PendingLimits;
    // Per host peer: since when it has been pending (0: not pending), and
    // the ENet connection it was seen for.
    struct PendingSince
    {
        uint32_t connectID = 0;
        double since = 0.0;
    };
    std::vector<PendingSince> m_PendingSince;
    ENetPeer* m_FuzzPeer = nullptr;
    void EndFuzzConnection();
};

namespace RakNetworkFactory
{
RakPeerInterface* GetRakPeerInterface();
void DestroyRakPeerInterface(RakPeerInterface* peer);
} // namespace RakNetworkFactory
} // namespace RakNet
