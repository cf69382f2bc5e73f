#pragma once
// The legacy networking's session: one peer made at construction, server and
// connect operations, the player list with indices and group masks, the view
// ID allocator and its batch RPCs, and the per-frame update that dispatches
// every received message and runs the handshake that turns a connection
// into a player. Engine class 149, the global manager of slot 13; its
// settings are the log level, the send rate and the prefabs that network
// instantiation may create. It keeps the three lists of network views. Main
// thread only; the peer has no thread of its own.

#include "Compat/RakNet/BitStream.h"
#include "Compat/RakNet/NatPunchthrough.h"
#include "Compat/RakNet/RakPeer.h"
#include "Runtime/Core/Logging/LogRateLimit.h"
#include "Runtime/Core/Math/Quaternionf.h"
#include "Runtime/Core/Math/Vector3f.h"
#include "Runtime/Core/Utilities/QueltGUID.h"
#include "Runtime/LegacyNetworking/ConnectionTester.h"
#include "Runtime/LegacyNetworking/NetworkPing.h"
#include "Runtime/LegacyNetworking/NetworkView.h"
#include "Runtime/LegacyNetworking/NetworkViewID.h"
#include "Runtime/Objects/GameManager.h"
#include "Runtime/Objects/GameObject.h"
#include "Runtime/Objects/PPtr.h"

#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <vector>

// The messages scripts receive, with their one integer.
// What this peer is in a session; the scripts see the same numbers.
enum NetworkPeerType
{
    kPeerTypeDisconnected = 0,
    kPeerTypeServer = 1,
    kPeerTypeClient = 2,
};

enum NetworkMessage
{
    kNetworkServerInitialized,
    kNetworkPlayerConnected,
    kNetworkConnectedToServer,
    kNetworkPlayerDisconnected,
    kNetworkDisconnectedFromServer,
    kNetworkConnectionAttemptFailed,
};

// Session message identifiers of this subsystem.
enum NetworkMessageID : unsigned char
{
    kStateUpdateID = 127,
    kStateInitialID = 128,
    kInitReplyID = 129,
    kRemoveRPCsID = 130,
    kInitRequestID = 131,
    kProxyInitRequestID = 132,
    kProxyToServerID = 133,
    kProxyToClientID = 134,
    kProxyRelayedID = 135,
    kProxyServerInitID = 136,
    // Through the relay a server with a password challenges the client
    // (137), which answers with a proof of the password (138); a wrong or
    // late proof is refused (139: the peer library's own refusal is never
    // taken from a peer's message).
    kRelayChallengeID = 137,
    kRelayProofID = 138,
    kRelayRefusedID = 139,
};

// One RPC the server keeps for players who connect later.
struct BufferedRPC
{
    std::string name;
    NetworkViewID viewID;
    int playerIndex = -1;
    int group = 0;
    std::vector<unsigned char> data;
    size_t bits = 0;
};

struct NetworkPlayerEntry
{
    int playerIndex = -1;
    int initIndex = -1;
    RakNet::SystemAddress address;
    uint32_t receivingGroupMask = 0xFFFFFFFFu;
    uint32_t sendingGroupMask = 0xFFFFFFFFu;
    bool disconnected = false;
    bool relayed = false;
    std::string guid;
};

// A prefab's key in the stored map: its four words as "data[0]" to "data[3]".
struct NetworkPrefabGUID
{
    QueltGUID value;
    static const char* GetTypeString() { return "GUID"; }
    static constexpr bool MightContainPPtr() { return false; }
    bool operator<(const NetworkPrefabGUID& o) const { return value < o.value; }
    template <class TransferFunction> void Transfer(TransferFunction& transfer)
    {
        transfer.Transfer(value.data[0], "data[0]");
        transfer.Transfer(value.data[1], "data[1]");
        transfer.Transfer(value.data[2], "data[2]");
        transfer.Transfer(value.data[3], "data[3]");
    }
};

class NetworkManager : public GlobalGameManager
{
    QUELT_DECLARE_OBJECT_CLASS(NetworkManager, GlobalGameManager, ClassID(NetworkManager), "NetworkManager")
public:
    typedef std::function<void(NetworkMessage message, int argument)> MessageSink;
    typedef std::map<NetworkPrefabGUID, PPtr<Quelt::GameObject>> AssetToPrefab;

    NetworkManager(MemLabelIdentifier label, ObjectCreationMode mode);
    ~NetworkManager() override;

    void Reset() override;
    void MainThreadCleanup() override;

    QUELT_DECLARE_OBJECT_SERIALIZE()
    template <class TransferFunction> void Transfer(TransferFunction& transfer)
    {
        Super::Transfer(transfer);
        transfer.Transfer(m_DebugLevel, "m_DebugLevel");
        transfer.Transfer(m_Sendrate, "m_Sendrate");
        transfer.Transfer(m_AssetToPrefab, "m_AssetToPrefab", kHideInEditorMask);
    }

    // Where messages to scripts go; by default every active game object.
    void SetMessageSink(MessageSink sink) { m_Sink = std::move(sink); }

    int InitializeServer(int connections, int listenPort, bool useNat);
    int ConnectToSingleIP(const std::string& host, int remotePort, int listenPort, const std::string& password);
    int ConnectDirect(const std::string& host, int remotePort, const std::string& password);
    int ConnectToIPs(const std::vector<std::string>& hosts, int remotePort, int listenPort,
                     const std::string& password);
    void Disconnect(int timeoutMs, bool reset);
    void CloseConnection(int playerIndex, bool sendDisconnectionNotification);
    void InitializeSecurity();
    std::string GetIncomingPassword() const;
    void SetIncomingPassword(const std::string& password);
    int GetMaxConnections() const { return m_MaxConnections; }
    void SetMaxConnections(int connections);
    std::vector<int> GetConnections() const;
    int GetPlayerIndex() const { return m_PlayerID; }
    NetworkPeerType GetPeerType() const { return m_PeerType; }
    bool GetUseNAT() const { return m_DoNAT; }
    bool IsServer() const { return m_PeerType == kPeerTypeServer; }
    bool IsClient() const { return m_PeerType == kPeerTypeClient; }
    int GetDebugLevel() const { return m_DebugLevel; }
    void SetDebugLevel(int level) { m_DebugLevel = level; }
    float GetSendRate() const { return m_Sendrate; }
    void SetSendRate(float rate) { m_Sendrate = rate; }
    bool GetMessageQueueRunning() const { return m_MessageQueueRunning; }
    void SetMessageQueueRunning(bool running) { m_MessageQueueRunning = running; }
    void SetLevelPrefix(int prefix) { m_LevelPrefix = prefix; }
    int GetLevelPrefix() const { return m_LevelPrefix; }
    int GetMinimumAllocatableViewIDs() const { return m_MinimumAllocatableViewIDs; }
    void SetMinimumAllocatableViewIDs(int minimum);
    void SetSendingGlobal(int group, bool enabled);
    bool GetSendingGlobal(int group) const { return (m_SendingGroupMask >> (group & 31)) & 1u; }
    double GetTime() const { return static_cast<double>(RakNet::GetTime()) / 1000.0; }

    NetworkViewID AllocateViewID();
    int FindViewIDOwner(const NetworkViewID& id) const { return m_Allocator.FindOwner(id); }
    bool IsViewIDMine(const NetworkViewID& id) const { return FindViewIDOwner(id) == m_PlayerID; }
    const NetworkViewIDAllocator& GetAllocator() const { return m_Allocator; }

    // Player queries and groups.
    NetworkPlayerEntry* FindPlayerEntry(int playerIndex);
    RakNet::SystemAddress GetSystemAddressFromIndex(int playerIndex) const;
    int GetIndexFromSystemAddress(const RakNet::SystemAddress& address) const;
    bool IsReceivingEnabled(const RakNet::SystemAddress& address, int group) const;
    bool IsSendingEnabled(const RakNet::SystemAddress& address, int group) const;
    void SetReceivingEnabled(int playerIndex, int group, bool enabled);
    void SetSendingEnabled(int playerIndex, int group, bool enabled);
    int GetPlayerPort(int playerIndex) const;
    int GetLastPing(int playerIndex) const;
    std::string GetIPAddress(int playerIndex) const;
    std::string GetGUID(int playerIndex) const;
    std::string GetLocalGUID() const { return m_Peer->GetMyGUID().ToString(); }
    int GetLocalPort() const;
    // This peer's address as the first remote system reported it.
    RakNet::SystemAddress GetExternalAddress() const
    {
        return m_Peer->GetExternalID(RakNet::UNASSIGNED_SYSTEM_ADDRESS);
    }
    const std::vector<NetworkPlayerEntry>& GetPlayers() const { return m_Players; }
    int AllocateInitIndex();

    // Once per frame: every received message, then the state sends.
    void NetworkUpdate() override;
    // Only when the player really quits.
    void NetworkOnApplicationQuit() override;
    // The same, whatever the player's quit state.
    void ResetAfterQuit();
    // Dispatches one received message (the peer's packet) by its identifier.
    void ProcessPacket(const RakNet::Packet& packet, unsigned char messageID);

    // A script's Ping: runs on the ping thread, one at a time.
    void PingWrapper(Ping* ping) { m_Pings.Start(ping); }
    bool IsPingThreadRunning() const { return m_Pings.IsRunning(); }

    RakNet::RakPeerInterface& GetPeer() { return *m_Peer; }
    const AssetToPrefab& GetAssetToPrefab() const { return m_AssetToPrefab; }
    AssetToPrefab& GetAssetToPrefab() { return m_AssetToPrefab; }

    // The view lists: a view joins the all-views list at its awake and the
    // synchronised or unsynchronised list while enabled, each at the front.
    void AddAllNetworkView(NetworkViewListNode& node) { m_AllNetworkViews.push_front(node); }
    void AddNetworkView(NetworkViewListNode& node, bool synchronised)
    {
        (synchronised ? m_Sources : m_NonSyncSources).push_front(node);
    }
    List<NetworkViewListNode>& GetSynchronisedViews() { return m_Sources; }
    List<NetworkViewListNode>& GetUnsynchronisedViews() { return m_NonSyncSources; }
    List<NetworkViewListNode>& GetAllNetworkViews() { return m_AllNetworkViews; }
    // The enabled view with that ID, synchronised views first; null, logged,
    // when none.
    NetworkView* ViewIDToNetworkView(const NetworkViewID& id);
    // One more than the highest scene ID among all views (1 when none).
    NetworkViewID GetNextSceneViewID();
    size_t GetInitIndexCount() const { return m_UsedInitIndices.size(); }

    // Remote procedure calls (NetworkRPCMessages.cpp). Names reach the
    // peer's table as script classes with RPC methods are cached.
    void RegisterRPCName(const char* name);
    void PerformRPC(const std::string& name, int mode, const RakNet::BitStream& stream, const NetworkViewID& viewID,
                    int group);
    void BroadcastRPC(const std::string& name, const RakNet::BitStream& stream, RakNet::PacketPriority priority,
                      const RakNet::SystemAddress& excluded, const RakNet::Time* timestamp, int group);
    void SendRPCToPlayer(const std::string& name, const NetworkPlayerEntry& entry, const RakNet::BitStream& stream,
                         int group);
    void RelayRPCToPlayer(const std::string& name, const RakNet::BitStream& stream, int target);
    void ReceiveRPC(const RakNet::RPCParameters& parameters, const std::string& name);
    void RelayAndBufferRPC(const std::string& name, int mode, const NetworkViewID& viewID, int group,
                           RakNet::Time timestamp, const RakNet::SystemAddress& sender,
                           const RakNet::BitStream& stream);
    void AddRPCToBuffer(const std::string& name, int playerIndex, const NetworkViewID& viewID, int group,
                        const RakNet::BitStream& stream);
    void SendBufferedRPCs(const NetworkPlayerEntry& entry);
    void RemoveRPCs(int playerIndex, const NetworkViewID& viewID, uint32_t groupMask);
    void HandleRemoveRPCsMessage(const RakNet::Packet& packet);
    const std::vector<BufferedRPC>& GetRPCBuffer() const { return m_RPCBuffer; }
    RakNet::SystemAddress GetOwnAddress() const { return m_Peer->GetInternalID(); }
    const RakNet::SystemAddress& GetServerAddress() const { return m_ServerAddress; }
    uint32_t GetSendingGroupMask() const { return m_SendingGroupMask; }

    // Network instantiation and destruction (NetworkInstantiate.cpp).
    Object* NetworkInstantiate(Object& prefab, const Vector3f& position, const Quaternionf& rotation, int group);
    Object* InstantiateFromStream(RakNet::BitStream& stream, const RakNet::SystemAddress& sender,
                                  RakNet::Time timestamp);
    void ReceiveNetworkInstantiate(const RakNet::RPCParameters& parameters);
    void DestroyNetworkView(const NetworkViewID& viewID);
    void ReceiveNetworkDestroy(const RakNet::RPCParameters& parameters);
    void DestroyPlayerObjects(int playerIndex);
    void RebuildPrefabToGUIDMap();
    void AwakeFromLoad(AwakeFromLoadMode mode) override;

    // State synchronisation (NetworkStateSync.cpp).
    void SendStates();
    void HandleStateUpdate(const RakNet::Packet& packet);
    // Stand-in for the send clock (seconds).
    void SetSendClockForTests(std::function<double()> clock) { m_SendClock = std::move(clock); }
    // Buffers that every view's state send of a pass reuses, so that a pass
    // allocates nothing once they have grown (main thread).
    struct StateSendScratch
    {
        struct Target
        {
            RakNet::SystemAddress address;
            int initIndex = -1;
        };
        std::vector<Target> updates;
        std::vector<Target> initials;
        RakNet::BitStream stream;
        std::vector<unsigned char> record;
        const std::vector<unsigned char> empty{};
    };
    StateSendScratch& GetStateSendScratch() { return m_StateSendScratch; }

    // NAT punch-through: a client that knows only the server's GUID reaches
    // it through the facilitator, which a server with use NAT registers with.
    int ConnectToGuid(const std::string& guid, const std::string& password);
    bool GetUseNat() const { return m_DoNAT; }
    void SetUseNat(bool useNat);
    // Both resolve an unset facilitator address first; the IP reads as the
    // dotted address, a colon and the port.
    std::string GetFacilitatorIP();
    int GetFacilitatorPort();
    void SetFacilitatorIP(const std::string& address);
    void SetFacilitatorPort(int port);
    const RakNet::SystemAddress& GetFacilitatorAddress() const { return m_FacilitatorAddress; }
    // A master server redirect moves the facilitator; a server keeps its
    // registration there when it had one.
    void ChangeFacilitator(const RakNet::SystemAddress& address);
    // The old master server, whose disconnection a server then ignores.
    void SetPreviousMasterServerAddress(const RakNet::SystemAddress& address) { m_PreviousMasterServer = address; }

    // The relay proxy: a server that cannot be reached gets a relay port on
    // the proxy; clients then reach it through the proxy, which names the
    // client each message concerns.
    bool GetUseProxy() const { return m_UseProxy; }
    void SetUseProxy(bool useProxy) { m_UseProxy = useProxy; }
    std::string GetProxyIP() const { return m_ProxyAddress.ToString(false); }
    int GetProxyPort() const { return m_ProxyAddress.port; }
    void SetProxyIP(const std::string& address);
    void SetProxyPort(int port);
    std::string GetProxyPassword() const { return m_ProxyPassword; }
    void SetProxyPassword(const std::string& password) { m_ProxyPassword = password; }
    const RakNet::SystemAddress& GetProxyAddress() const { return m_ProxyAddress; }
    // The port the proxy relays for this server (0: none yet).
    int GetRelayPort() const { return m_RelayPort; }
    // Relayed clients of a server with a password that were challenged and
    // have not answered yet.
    size_t GetPendingRelayChallenges() const { return m_RelayChallenges.size(); }
    // Sends to a peer of the session: to a relayed player through the proxy
    // behind that player's address, from a client that reached its server
    // through the proxy behind the byte 133; else directly.
    bool SendToPeer(const RakNet::BitStream& message, RakNet::PacketPriority priority,
                    RakNet::PacketReliability reliability, char channel, const RakNet::SystemAddress& target);
    bool SendRPCToPeer(const char* name, const RakNet::BitStream* parameters, RakNet::PacketPriority priority,
                       RakNet::PacketReliability reliability, char channel, const RakNet::SystemAddress& target,
                       const RakNet::Time* timestamp = nullptr);

    // The connection tester (a result of ConnectionTesterStatus; -1 while
    // none is known). Unless forced, a known result is returned at once.
    int TestConnection(bool force, bool natTest);
    std::string GetConnectionTesterIP() const { return m_TesterAddress.ToString(false); }
    int GetConnectionTesterPort() const { return m_TesterAddress.port; }
    void SetConnectionTesterIP(const std::string& address);
    void SetConnectionTesterPort(int port);
    ConnectionTester* GetConnectionTester() { return m_Tester.get(); }

    // The three log functions, gated by the log level.
    void LogError(const std::string& text) const;
    void LogInfo(const std::string& text) const;
    void LogFull(const std::string& text) const;
    // Stand-in for the wall clock of the ping-based connect (seconds).
    void SetWallClockForTests(std::function<double()> clock) { m_WallClock = std::move(clock); }

private:
    // The tester, facilitator and proxy back at their default ports, no host.
    void ResetServiceAddresses();
    void Send(NetworkMessage message, int argument);
    void AcceptNewClient(const RakNet::Packet& packet, bool relayed = false);
    void AddNewClient(const RakNet::SystemAddress& address, const std::string& guid, int32_t version, bool relayed);
    // The relay proxy client (RelayProxyClient.cpp).
    bool ConnectToProxy();
    void SendProxyInitRequest();
    void HandleProxyServerInit(const RakNet::Packet& packet);
    void HandleRelayedMessage(const RakNet::Packet& packet);
    // The connection to the proxy ended: a server loses its relay port and
    // the players it reached through it, a client its server.
    void ProxyConnectionLost(const RakNet::SystemAddress& proxy, int reason);
    bool IsFromProxy(const RakNet::SystemAddress& sender) const
    {
        return m_UseProxy && m_ProxyAddress.binaryAddress != 0 && sender == m_ProxyAddress;
    }
    unsigned char RelayByteFor(const RakNet::SystemAddress& target) const;
    // The password's check through the relay: the proxy passes a random
    // challenge to the client and its proof back, never the password.
    static constexpr size_t kRelayChallengeBytes = 32;
    struct RelayChallenge
    {
        RakNet::SystemAddress client;
        unsigned char bytes[kRelayChallengeBytes] = {};
        int32_t version = 0;
        double issued = 0;
    };
    bool SendToRelayedClient(const RakNet::BitStream& message, const RakNet::SystemAddress& client);
    void ChallengeRelayedClient(const RakNet::SystemAddress& client, int32_t version);
    void HandleRelayProof(const RakNet::SystemAddress& client, const unsigned char* data, size_t length);
    void RefuseRelayedClient(const RakNet::SystemAddress& client);
    void ExpireRelayChallenges();
    void HandleRelayChallenge(const RakNet::Packet& packet);
    void RefusedThroughRelay();
    void ReceivePlayerInit(const RakNet::Packet& packet);
    void ClientDisconnected(const RakNet::SystemAddress& address);
    void ServerDisconnected(int reason);
    void RequestViewIDBatch(RakNet::RPCParameters* parameters);
    void ReceiveViewIDBatch(RakNet::RPCParameters* parameters);
    bool StartPeer(int connections, int listenPort);
    double WallClock() const;
    // What a remote peer's messages make us log: one line per peer and
    // cause a second, the rest counted into the next (its suffix, or
    // empty); false while the line is held back.
    enum RemoteLineCause : uint32_t
    {
        kLineUnknownView,
        kLineUnhandledMessage,
        kLineTruncatedState,
    };
    bool RemoteLine(const RakNet::SystemAddress& from, RemoteLineCause cause, std::string& suffix);

    RakNet::RakPeerInterface* m_Peer = nullptr;
    LogRateLimit m_RemoteLines;
    MessageSink m_Sink;
    bool m_MessageQueueRunning = true;
    float m_Sendrate = 15.0f;
    float m_LastSendTime = -1.0f;
    NetworkPeerType m_PeerType = kPeerTypeDisconnected;
    int m_PlayerID = -1;
    int m_HighestPlayerID = 0;
    int m_MinimumAllocatableViewIDs = 100;
    int m_LevelPrefix = 0;
    RakNet::BitStream m_Stream;
    RakNet::SystemAddress m_ServerAddress;
    StateSendScratch m_StateSendScratch;
    std::string m_ServerPassword;
    std::vector<NetworkPlayerEntry> m_Players;
    int m_DebugLevel = 0;
    NetworkViewIDAllocator m_Allocator;
    uint32_t m_SendingGroupMask = 0;
    bool m_DoNAT = false;
    bool m_ConnectingAfterPing = false;
    double m_PingConnectTimestamp = 0;
    // The addresses pinged: only their pongs may decide.
    std::vector<RakNet::SystemAddress> m_PingedAddresses;
    std::vector<bool> m_UsedInitIndices;
    int m_MaxConnections = 0;
    std::function<double()> m_WallClock;
    PingRunner m_Pings;
    AssetToPrefab m_AssetToPrefab;
    std::map<int, NetworkPrefabGUID> m_PrefabToGUID;
    std::vector<BufferedRPC> m_RPCBuffer;
    std::function<double()> m_SendClock;
    std::unique_ptr<ConnectionTester> m_Tester;
    RakNet::NatPunchthroughClient m_Punchthrough;
    RakNet::SystemAddress m_FacilitatorAddress;
    RakNet::SystemAddress m_PreviousFacilitator;
    RakNet::SystemAddress m_PreviousMasterServer;
    bool IsPreviousService(const RakNet::SystemAddress& sender) const;
    RakNet::RakNetGUID m_NATTargetGUID;
    bool ConnectToFacilitator();
    bool HandleNatMessage(const RakNet::Packet& packet, unsigned char messageID);
    bool m_UseProxy = false;
    RakNet::SystemAddress m_ProxyAddress;
    std::string m_ProxyPassword;
    int m_RelayPort = 0;
    std::vector<RelayChallenge> m_RelayChallenges;
    // A client that answered its server's challenge through the proxy.
    bool m_RelayProofSent = false;
    RakNet::SystemAddress m_TesterAddress;
    int m_TesterStatus = -1;
    void EnsureConnectionTester();
    void ChangeTesterAddress();
    double m_LastStateSend = -1;
    List<NetworkViewListNode> m_Sources;
    List<NetworkViewListNode> m_NonSyncSources;
    List<NetworkViewListNode> m_AllNetworkViews;
};

// The manager of slot 13; null when the game has none.
NetworkManager* GetNetworkManagerPtr();
