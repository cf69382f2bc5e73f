/*
 * Runs a network session over one RakNet peer, as server or as client, from start to
 * disconnection. The calls that start a server or a connection only set things going: the outcome
 * arrives as packets, which NetworkUpdate takes from the peer and hands to ProcessPacket, and Send
 * then tells the game. Players, master server, facilitator and proxy reach this code through the
 * same peer, so a packet's meaning depends on its sender as well as its ID. m_PeerType and
 * m_Players hold the session's state: AddNewClient fills the list on a server, ReceivePlayerInit
 * on a client, and Disconnect clears it.
 */
#include "Runtime/LegacyNetworking/NetworkManager.h"

#include "Runtime/Core/Logging/LogAssert.h"
#include "Runtime/LegacyNetworking/MasterServerInterface.h"
#include "Runtime/LegacyNetworking/NetworkFormat.h"
#include "Runtime/LegacyNetworking/NetworkUtilities.h"
#include "Runtime/Objects/ClassRegistry.h"
#include "Runtime/Objects/GameObjectUtility.h"
#include "Runtime/Objects/ManagerContext.h"
#include "Runtime/Objects/MessageIdentifier.h"
#include "Runtime/Objects/ObjectSerializeImplementation.h"
#include "Runtime/Player/PlayerLoop.h"

#include <algorithm>
#include <chrono>
#include <cstdarg>
#include <cstdio>
#include <thread>

namespace
{
// Declared apart from its definition to carry the attribute, which makes the compiler check the
// arguments against the format string.
std::string Format(const char* format, ...) __attribute__((format(printf, 1, 2)));
std::string Format(const char* format, ...)
{
    // Text past 1023 characters is cut off: vsnprintf never writes beyond the buffer and always
    // ends it with a null.
    char text[1024];
    va_list args;
    va_start(args, format);
    vsnprintf(text, sizeof(text), format, args);
    va_end(args);
    return text;
}

// Both ends register handlers under these names, so the strings are part of the protocol. A client
// calls the first on the server, and the server answers by calling the second on that client.
const char* kRequestViewIDBatch = "__RPCRequestViewIDBatch";
const char* kReceiveViewIDBatch = "__RPCReceiveViewIDBatch";

// The services' ports until a script sets their addresses.
constexpr unsigned short kDefaultTesterPort = 10737;
constexpr unsigned short kDefaultFacilitatorPort = 50005;
constexpr unsigned short kDefaultProxyPort = 10746;

// Starting a new session ends the old one first, waiting this long for its
// last packets (the disconnect notices among them) to leave.
constexpr int kRestartDisconnectMs = 200;

// The results of starting a session, as the scripts' NetworkConnectionError
// reads them.
constexpr int kCreateSocketOrThreadFailure = -2;
constexpr int kIncorrectParameters = -3;
constexpr int kEmptyConnectTarget = -4;
} // namespace

// The three log functions gated by "m_DebugLevel".
#define NetworkLogError(text)                                                                                          \
    do                                                                                                                 \
    {                                                                                                                  \
        if (m_DebugLevel >= 0)                                                                                         \
            ErrorString((text).c_str());                                                                               \
    } while (0)
// The text is built only when the level lets it through, so a Format call in the argument costs
// nothing at lower levels and must have no side effects. The do/while (0) makes the macro one
// statement, which lets it stand without braces before an else, as in RequestViewIDBatch. Reset
// sets the level to 0, which shows errors but neither of the other two kinds. Direct ErrorString
// and LogString calls ignore the level.
#define NetworkLogInfo(text)                                                                                           \
    do                                                                                                                 \
    {                                                                                                                  \
        if (m_DebugLevel >= 1)                                                                                         \
            LogString((text).c_str());                                                                                 \
    } while (0)
#define NetworkLogFull(text)                                                                                           \
    do                                                                                                                 \
    {                                                                                                                  \
        if (m_DebugLevel >= 2)                                                                                         \
            LogString((text).c_str());                                                                                 \
    } while (0)

QUELT_REGISTER_CORE_CLASS(NetworkManager, nullptr, nullptr, nullptr);
QUELT_IMPLEMENT_OBJECT_SERIALIZE(NetworkManager)

NetworkManager* GetNetworkManagerPtr()
{
    return static_cast<NetworkManager*>(GetManagerPtrFromContext(ManagerContext::kNetworkManager));
}

NetworkManager::NetworkManager(MemLabelIdentifier label, ObjectCreationMode mode) : GlobalGameManager(label, mode)
{
    // The handlers capture this, so the peer must not run them once the manager is gone; the
    // destructor destroys the peer for that reason too. They are registered once here and serve
    // every later session, since Disconnect shuts the peer down without replacing it.
    m_Peer = RakNet::RakNetworkFactory::GetRakPeerInterface();
    m_Peer->RegisterAsRemoteProcedureCall(kRequestViewIDBatch,
                                          [this](RakNet::RPCParameters* p) { RequestViewIDBatch(p); });
    m_Peer->RegisterAsRemoteProcedureCall(kReceiveViewIDBatch,
                                          [this](RakNet::RPCParameters* p) { ReceiveViewIDBatch(p); });
    m_Peer->RegisterAsRemoteProcedureCall("__RPCNetworkInstantiate",
                                          [this](RakNet::RPCParameters* p) { ReceiveNetworkInstantiate(*p); });
    m_Peer->RegisterAsRemoteProcedureCall("__RPCNetworkDestroy",
                                          [this](RakNet::RPCParameters* p) { ReceiveNetworkDestroy(*p); });
    m_Peer->SetOccasionalPing(true);
    m_Allocator.Clear(50, 100, 0, -1);
    ResetServiceAddresses();
    // Puts the session fields into the same state as after a session: no players, player ID -1 and
    // the peer type disconnected.
    Disconnect(0, true);
}

void NetworkManager::ResetServiceAddresses()
{
    // A binary address of 0 marks a service whose address is not known yet. Code that compares a
    // sender with a service tests for 0 first, so an unset service matches nobody.
    m_TesterAddress.binaryAddress = 0;
    m_TesterAddress.port = kDefaultTesterPort;
    m_FacilitatorAddress.binaryAddress = 0;
    m_FacilitatorAddress.port = kDefaultFacilitatorPort;
    m_ProxyAddress.binaryAddress = 0;
    m_ProxyAddress.port = kDefaultProxyPort;
}

NetworkManager::~NetworkManager()
{
    // Waits for the pings before the peer and the view lists are taken down.
    m_Pings.WaitForEnd();
    RakNet::RakNetworkFactory::DestroyRakPeerInterface(m_Peer);
    m_Sources.clear();
    m_NonSyncSources.clear();
    m_AllNetworkViews.clear();
}

void NetworkManager::Reset()
{
    Super::Reset();
    m_DebugLevel = 0;
    m_Sendrate = 15.0f;
    m_AssetToPrefab.clear();
}

void NetworkManager::MainThreadCleanup()
{
    m_Sources.clear();
    m_NonSyncSources.clear();
    m_AllNetworkViews.clear();
    Super::MainThreadCleanup();
}

void NetworkManager::LogError(const std::string& text) const
{
    if (m_DebugLevel >= 0)
        ErrorString(text.c_str());
}

void NetworkManager::LogInfo(const std::string& text) const
{
    if (m_DebugLevel >= 1)
        LogString(text.c_str());
}

void NetworkManager::LogFull(const std::string& text) const
{
    if (m_DebugLevel >= 2)
        LogString(text.c_str());
}

void NetworkManager::Send(NetworkMessage message, int argument)
{
    // A sink, when set, replaces the broadcast altogether: game objects then get no message.
    if (m_Sink)
    {
        m_Sink(message, argument);
        return;
    }
    // Indexed by the NetworkMessage value, so the order here must be that of the enum. The
    // assertion below catches a missing or extra entry but not two that are swapped.
    static MessageIdentifier* const kMessages[] = {&kServerInitialized,      &kPlayerConnected,
                                                   &kConnectedToServer,      &kPlayerDisconnected,
                                                   &kDisconnectedFromServer, &kConnectionAttemptFailed};
    static_assert(sizeof(kMessages) / sizeof(kMessages[0]) == kNetworkConnectionAttemptFailed + 1,
                  "one message identifier per network message");
    MessageIdentifier& identifier = *kMessages[message];
    MessageData data;
    // The argument goes along only for identifiers that declare an int parameter; for the others
    // it is dropped.
    if (identifier.parameterClassID == kMessageParameterInt)
        data.SetInt(argument, kMessageParameterInt);
    Quelt::BroadcastMessageToActiveGameObjects(identifier, data);
}

NetworkView* NetworkManager::ViewIDToNetworkView(const NetworkViewID& id)
{
    // Searches the synchronised sources first, then the others. A view that is only in
    // m_AllNetworkViews is not found. Callers must be ready for null, which is logged whatever the
    // debug level is.
    for (List<NetworkViewListNode>* list : {&m_Sources, &m_NonSyncSources})
        for (NetworkViewListNode& node : *list)
            if (node.GetData()->GetViewID() == id)
                return node.GetData();
    ErrorString(
        Format("View ID %s not found during lookup. Strange behaviour may occur", id.ToString().c_str()).c_str());
    return nullptr;
}

NetworkViewID NetworkManager::GetNextSceneViewID()
{
    // Takes one more than the highest scene ID in use and does not fill gaps: with scene IDs 3 and
    // 7 the next is 8. With no scene views it is 1, so 0 is not handed out here.
    uint32_t highest = 0;
    for (NetworkViewListNode& node : m_AllNetworkViews)
        if (node.GetData()->GetViewID().IsSceneID() && node.GetData()->GetViewID().m_ID > highest)
            highest = node.GetData()->GetViewID().m_ID;
    return NetworkViewID::MakeSceneID(highest + 1);
}

double NetworkManager::WallClock() const
{
    // An installed clock replaces the system one, and may return fractions. The system branch
    // counts whole seconds, so differences between two readings are whole numbers as well.
    if (m_WallClock)
        return m_WallClock();
    return static_cast<double>(
        std::chrono::duration_cast<std::chrono::seconds>(std::chrono::system_clock::now().time_since_epoch()).count());
}

bool NetworkManager::StartPeer(int connections, int listenPort)
{
    // The range is checked before the casts below, which would otherwise wrap: 65536 would become
    // 0. Listen port 0 is allowed and leaves the choice of port to the operating system.
    if (listenPort < 0 || listenPort > 65535 || connections < 0 || connections > 65535)
        return false;
    RakNet::SocketDescriptor sd(static_cast<unsigned short>(listenPort), nullptr);
    return m_Peer->Startup(static_cast<unsigned short>(connections), 1, &sd, 1);
}

int NetworkManager::InitializeServer(int connections, int listenPort, bool useNat)
{
    // Passes false so that the incoming password and the security layer, which are set up before
    // the server starts, survive. It must come first, because Disconnect also clears the player
    // IDs and the group mask that are set further down.
    Disconnect(kRestartDisconnectMs, false);
    m_MaxConnections = connections;
    m_DoNAT = useNat;
    // The peer gets two connections more than the players are allowed, while the incoming limit
    // below stays at the players' number. The server's own connections to the facilitator and the
    // proxy then take no player's place: 32 players give 34 connections, 32 of them incoming. A
    // negative count is tested here because -1 + 2 would pass the check in StartPeer.
    if (connections < 0 || !StartPeer(connections + 2, listenPort))
    {
        ErrorString("Failed to initialize network interface. Is the listen port already in use?");
        return kCreateSocketOrThreadFailure;
    }
    m_Peer->SetMaximumIncomingConnections(static_cast<unsigned short>(connections));
    // The server is player 0 itself, and clients are numbered from 1 by AddNewClient.
    m_PlayerID = 0;
    m_HighestPlayerID = 0;
    m_SendingGroupMask = 0xFFFFFFFFu;
    m_Allocator.Clear(50, m_MinimumAllocatableViewIDs, 0, -1);
    // The server hands its first batch of view IDs straight to its own allocator; clients get
    // theirs in the init reply. This follows Clear, which starts the allocator afresh.
    m_Allocator.FeedAvailableBatchOnServer(m_Allocator.AllocateBatch(0));
    m_PeerType = kPeerTypeServer;
    NetworkLogInfo(std::string("Running as server. Player ID is 0."));
    if (m_DoNAT)
    {
        m_Punchthrough.Attach(m_Peer);
        ConnectToFacilitator();
    }
    // Through the proxy, the server is initialised once it gives a relay port.
    if (m_UseProxy)
    {
        if (!ConnectToProxy())
            ErrorString(Format("Failed to connect to proxy server at %s.", m_ProxyAddress.ToString().c_str()).c_str());
        return 0;
    }
    Send(kNetworkServerInitialized, 0);
    return 0;
}

int NetworkManager::ConnectToSingleIP(const std::string& host, int remotePort, int listenPort,
                                      const std::string& password)
{
    // Unlike a server start, this also drops the incoming password and the security layer. It must
    // run before ConnectDirect, which stores the server's address and password in fields that
    // Disconnect clears.
    Disconnect(kRestartDisconnectMs, true);
    if (!StartPeer(2, listenPort))
    {
        ErrorString("Failed to initialize network connection before connecting.");
        return kCreateSocketOrThreadFailure;
    }
    return ConnectDirect(host, remotePort, password);
}

int NetworkManager::ConnectDirect(const std::string& host, int remotePort, const std::string& password)
{
    // A direct connection needs no punch-through, so a NAT setting left by an earlier
    // ConnectToGuid is switched off. This method must not call Disconnect: the pong case in
    // ProcessPacket passes m_ServerPassword itself by reference, and Disconnect would empty it
    // before use.
    if (m_DoNAT)
        SetUseNat(false);
    if (m_UseProxy)
    {
        // The server's address goes to the proxy once it accepts: one that
        // cannot be read starts nothing.
        RakNet::SystemAddress server;
        if (remotePort < 0 || remotePort > 65535 || !server.FromString(host))
        {
            ErrorString(Format("Could not parse the server address %s", host.c_str()).c_str());
            return kCreateSocketOrThreadFailure;
        }
        if (!ConnectToProxy())
        {
            ErrorString(Format("Failed to connect to proxy server at %s\n", m_ProxyAddress.ToString().c_str()).c_str());
            return kCreateSocketOrThreadFailure;
        }
        NetworkLogInfo(Format("Sent connect request to proxy at %s\n", m_ProxyAddress.ToString().c_str()));
        // Set after FromString, so the port is the caller's whatever the parsed text held. The
        // address waits in m_ServerAddress until the proxy accepts the connection.
        server.port = static_cast<unsigned short>(remotePort);
        m_ServerAddress = server;
        if (!password.empty())
            m_ServerPassword = password;
        NetworkLogInfo(std::string("Running as client. No player ID set yet."));
        return 0;
    }
    // Success means only that the request went out. The answer comes later through ProcessPacket,
    // as ID_CONNECTION_REQUEST_ACCEPTED or one of the failure messages, and the peer type stays
    // disconnected until ReceivePlayerInit.
    if (remotePort < 0 || remotePort > 65535 ||
        !m_Peer->Connect(host.c_str(), static_cast<unsigned short>(remotePort),
                         password.empty() ? nullptr : password.data(), static_cast<int>(password.size()), 12, 500))
    {
        ErrorString("Failed to connect. This is caused by an incorrect parameters, internal error or too many existing "
                    "connections.");
        return kIncorrectParameters;
    }
    NetworkLogInfo(std::string("Running as client. No player ID set yet."));
    return 0;
}

int NetworkManager::ConnectToIPs(const std::vector<std::string>& hosts, int remotePort, int listenPort,
                                 const std::string& password)
{
    // A single host is connected to directly. With several, each one is pinged and the first of
    // the recorded addresses to answer is connected to, in the ID_PONG case of ProcessPacket.
    if (hosts.size() == 1)
        return ConnectToSingleIP(hosts[0], remotePort, listenPort, password);
    if (hosts.empty())
    {
        ErrorString("Empty host IP list given in Connect\n");
        return kEmptyConnectTarget;
    }
    if (!password.empty())
        m_ServerPassword = password;
    m_PingedAddresses.clear();
    for (const std::string& host : hosts)
    {
        if (host.empty())
            continue;
        // The peer is started at the first host that is not empty and then serves the rest of the
        // list.
        if (!m_Peer->IsActive() && !StartPeer(2, listenPort))
        {
            ErrorString("Failed to initialize network connection before connecting.");
            return kCreateSocketOrThreadFailure;
        }
        if (remotePort >= 0 && remotePort <= 65535)
        {
            RakNet::SystemAddress pinged;
            pinged.port = static_cast<unsigned short>(remotePort);
            if (pinged.FromString(host))
            {
                // The parse may have changed the port, so it is set again. A pong's sender is
                // compared with address and port together, and a wrong port here would make the
                // right server look unknown.
                pinged.port = static_cast<unsigned short>(remotePort);
                m_PingedAddresses.push_back(pinged);
            }
            m_Peer->Ping(host.c_str(), static_cast<unsigned short>(remotePort), false);
        }
        // Set inside the loop, past the test for empty hosts, so a list of nothing but empty
        // strings starts no wait. The time is taken anew for each host, and the timeout in
        // NetworkUpdate therefore counts from the last one.
        m_ConnectingAfterPing = true;
        m_PingConnectTimestamp = WallClock();
    }
    return 0;
}

void NetworkManager::Disconnect(int timeoutMs, bool reset)
{
    // The master server entry is withdrawn while the peer still runs, since the shutdown below
    // ends the connections it carries.
    if (MasterServerInterface* master = GetMasterServerInterfacePtr())
    {
        master->UnregisterHost();
        master->DropOwnConnection();
    }
    m_Peer->Shutdown(timeoutMs > 0 ? static_cast<unsigned>(timeoutMs) : 0u, 0, RakNet::LOW_PRIORITY);
    // Sent only if there was a session, which m_PeerType still tells at this point. The game is
    // told before the fields below are cleared, so its handlers can still look up the players and
    // the player ID.
    if (m_PeerType == kPeerTypeServer || m_PeerType == kPeerTypeClient)
        Send(kNetworkDisconnectedFromServer, 19);
    if (reset)
    {
        m_Peer->DisableSecurity();
        m_Peer->SetIncomingPassword(nullptr, 0);
    }
    m_Players.clear();
    m_PeerType = kPeerTypeDisconnected;
    // A queue paused during the old session would keep NetworkUpdate from receiving anything in
    // the next one.
    m_MessageQueueRunning = true;
    // With no session, sending is off for all 32 groups. InitializeServer and ReceivePlayerInit
    // turn them all on again, so a choice made with SetSendingGlobal does not outlast a session.
    m_SendingGroupMask = 0;
    m_LevelPrefix = 0;
    m_ServerAddress = RakNet::UNASSIGNED_SYSTEM_ADDRESS;
    m_ServerPassword.clear();
    m_RelayPort = 0;
    m_RelayChallenges.clear();
    m_RelayProofSent = false;
    m_HighestPlayerID = 0;
    m_PlayerID = -1;
    m_LastSendTime = -1;
    m_LastStateSend = -1;
    m_ConnectingAfterPing = false;
    m_PingedAddresses.clear();
    // The next server hands out init indices from 0 again, so the views must also forget which
    // indices got their initial state. Otherwise a new player could take over the mark of an old
    // one and be left without that state.
    m_UsedInitIndices.clear();
    m_RPCBuffer.clear();
    for (NetworkViewListNode& node : m_AllNetworkViews)
        node.GetData()->ClearInitialState();
}

void NetworkManager::CloseConnection(int playerIndex, bool sendDisconnectionNotification)
{
    const NetworkPlayerEntry* entry = FindPlayerEntry(playerIndex);
    if (!entry)
    {
        ErrorString("Couldn't close connection because the player is not connected.");
        return;
    }
    // Only the connection is closed here; the entry stays in m_Players. ClientDisconnected is what
    // removes a single player's entry.
    m_Peer->CloseConnection(entry->address, sendDisconnectionNotification, 0, RakNet::LOW_PRIORITY);
}

void NetworkManager::InitializeSecurity()
{
    // Security has to be in place before the peer starts, so a running peer is refused. The order
    // for a server is InitializeSecurity, then InitializeServer, which keeps the setting.
    if (m_Peer->IsActive())
    {
        ErrorString("You may not be connected when initializing security layer.");
        return;
    }
    m_Peer->InitializeSecurity();
}

std::string NetworkManager::GetIncomingPassword() const
{
    return m_Peer->GetIncomingPassword();
}

void NetworkManager::SetIncomingPassword(const std::string& password)
{
    m_Peer->SetIncomingPassword(password.empty() ? nullptr : password.data(), static_cast<int>(password.size()));
}

void NetworkManager::SetMaxConnections(int connections)
{
    // -1 sets the limit to the present number of players, so nobody new gets in: with 5 players
    // connected it becomes 5. Other values outside 0 to 65535 are ignored without a message, and
    // m_MaxConnections keeps its old value.
    if (connections == -1)
        connections = static_cast<int>(m_Players.size());
    if (connections < 0 || connections > 65535)
        return;
    m_Peer->SetMaximumIncomingConnections(static_cast<unsigned short>(connections));
    m_MaxConnections = connections;
}

std::vector<int> NetworkManager::GetConnections() const
{
    std::vector<int> result;
    for (const NetworkPlayerEntry& p : m_Players)
        result.push_back(p.playerIndex);
    return result;
}

void NetworkManager::SetMinimumAllocatableViewIDs(int minimum)
{
    m_MinimumAllocatableViewIDs = minimum;
    m_Allocator.SetMinAvailableViewIDs(minimum);
}

void NetworkManager::SetSendingGlobal(int group, bool enabled)
{
    // Masking with 31 keeps the shift within the 32 bits, as a shift by 32 or more is undefined in
    // C++. Group numbers therefore wrap: group 33 is the same bit as group 1.
    uint32_t bit = 1u << (group & 31);
    m_SendingGroupMask = enabled ? (m_SendingGroupMask | bit) : (m_SendingGroupMask & ~bit);
}

NetworkViewID NetworkManager::AllocateViewID()
{
    // The allocator says how many batches it is short of. A server supplies itself on the spot,
    // while a client has to ask and wait for the reply.
    int n = m_Allocator.ShouldRequestMoreBatches();
    if (n > 0 && m_PeerType == kPeerTypeServer)
    {
        for (int i = 0; i < n; ++i)
            m_Allocator.FeedAvailableBatchOnServer(m_Allocator.AllocateBatch(m_PlayerID));
    }
    else if (n > 0 && m_PeerType == kPeerTypeClient)
    {
        // Counts the batches as under way, so that calls made before the replies arrive do not ask
        // for them again. ReceiveViewIDBatch takes one off for each batch that comes in.
        m_Allocator.AddRequestedBatches(n);
        RakNet::BitStream empty;
        for (int i = 0; i < n; ++i)
            if (!SendRPCToPeer(kRequestViewIDBatch, &empty, RakNet::HIGH_PRIORITY, RakNet::RELIABLE_ORDERED, 0,
                               m_ServerAddress))
                ErrorString("Failed to request view id batch");
    }
    // On a client this draws on batches already held, as those just requested cannot have arrived
    // yet. The minimum must therefore cover the IDs used during one round trip. A default
    // NetworkViewID means that none was left, and it is returned after the error.
    NetworkViewID id = m_Allocator.AllocateViewID();
    if (id == NetworkViewID())
        ErrorString("Failed to allocate view id because no NetworkView's were available to allocate from. You should "
                    "increase the minimum client NetworkViewID count.");
    NetworkLogInfo(Format("Allocating view ID %s.\n", id.ToString().c_str()));
    return id;
}

void NetworkManager::RequestViewIDBatch(RakNet::RPCParameters* parameters)
{
    // The player comes from the sender's address and not from the message, so a client can get
    // batches only in its own name. A connection that has not completed its init request has no
    // index and is refused.
    int player = GetIndexFromSystemAddress(parameters->sender);
    // Batches are the server's to give.
    if (m_PeerType != kPeerTypeServer || player == -1)
    {
        ErrorString("Failed to send RPC batch to because he is not in the player list!");
        return;
    }
    // The allocator records the batch under that player's number. The reply carries only the batch
    // index, since the client learned the batch size from its init reply.
    uint32_t batch = m_Allocator.AllocateBatch(player);
    RakNet::BitStream out;
    out.Write<uint32_t>(batch);
    if (SendRPCToPeer(kReceiveViewIDBatch, &out, RakNet::HIGH_PRIORITY, RakNet::RELIABLE_ORDERED, 0,
                      parameters->sender))
        NetworkLogFull(
            Format("Sent batch %d of size %d to %d\n", static_cast<int>(batch), m_Allocator.GetBatchSize(), player));
    else
        ErrorString("Failed to send RPC batch to client!");
}

void NetworkManager::ReceiveViewIDBatch(RakNet::RPCParameters* parameters)
{
    // The length arrives in bits and is rounded up to whole bytes: 33 bits make 5 bytes.
    RakNet::BitStream in(parameters->input, (parameters->numberOfBitsOfData + 7) / 8);
    uint32_t batch = 0;
    // Keeps every view ID of a batch within 32 bits. With a batch size of 50 the limit is
    // 4294967295 / 50 = 85899345, so the highest index accepted is 85899344. The division relies
    // on a batch size above 0, which ReceivePlayerInit checks before it passes one to the
    // allocator.
    uint32_t limit = 0xFFFFFFFFu / static_cast<uint32_t>(m_Allocator.GetBatchSize());
    if (parameters->numberOfBitsOfData < 32 || !in.Read(batch) || parameters->sender != m_ServerAddress ||
        batch >= limit)
    {
        ErrorString("Failed receiving RPC batch index");
        return;
    }
    m_Allocator.AddBatch(batch);
    m_Allocator.AddRequestedBatches(-1);
}

NetworkPlayerEntry* NetworkManager::FindPlayerEntry(int playerIndex)
{
    // The result points into m_Players and must not be kept across a change to that list. It is
    // null for an unknown player.
    for (NetworkPlayerEntry& p : m_Players)
        if (p.playerIndex == playerIndex)
            return &p;
    return nullptr;
}

RakNet::SystemAddress NetworkManager::GetSystemAddressFromIndex(int playerIndex) const
{
    for (const NetworkPlayerEntry& p : m_Players)
        if (p.playerIndex == playerIndex)
            return p.address;
    return RakNet::UNASSIGNED_SYSTEM_ADDRESS;
}

int NetworkManager::GetIndexFromSystemAddress(const RakNet::SystemAddress& address) const
{
    for (const NetworkPlayerEntry& p : m_Players)
        if (p.address == address)
            return p.playerIndex;
    return -1;
}

bool NetworkManager::IsReceivingEnabled(const RakNet::SystemAddress& address, int group) const
{
    // The mask holds one bit per group, and group numbers wrap at 32 as in SetSendingGlobal. An
    // address that belongs to no player counts as disabled.
    for (const NetworkPlayerEntry& p : m_Players)
        if (p.address == address)
            return (p.receivingGroupMask >> (group & 31)) & 1u;
    return false;
}

bool NetworkManager::IsSendingEnabled(const RakNet::SystemAddress& address, int group) const
{
    for (const NetworkPlayerEntry& p : m_Players)
        if (p.address == address)
            return (p.sendingGroupMask >> (group & 31)) & 1u;
    NetworkLogInfo(
        Format("NetworkPlayer instance not found for address %s, probably not connected", address.ToString().c_str()));
    return false;
}

void NetworkManager::SetReceivingEnabled(int playerIndex, int group, bool enabled)
{
    NetworkPlayerEntry* p = FindPlayerEntry(playerIndex);
    if (!p)
    {
        ErrorString("SetReceivingEnabled failed because the player is not connected.");
        return;
    }
    // Changes this one player's mask only. On a client the server has an entry too, under the
    // server's player number.
    uint32_t bit = 1u << (group & 31);
    p->receivingGroupMask = enabled ? (p->receivingGroupMask | bit) : (p->receivingGroupMask & ~bit);
}

void NetworkManager::SetSendingEnabled(int playerIndex, int group, bool enabled)
{
    NetworkPlayerEntry* p = FindPlayerEntry(playerIndex);
    if (!p)
    {
        ErrorString("SetSendingEnabled failed because the player is not connected.");
        return;
    }
    NetworkLogInfo(
        Format(enabled ? "Enabling sending group %d for player %d" : "Disabling sending group %d for player %d", group,
               playerIndex));
    uint32_t bit = 1u << (group & 31);
    p->sendingGroupMask = enabled ? (p->sendingGroupMask | bit) : (p->sendingGroupMask & ~bit);
}

int NetworkManager::GetPlayerPort(int playerIndex) const
{
    // For a server behind the proxy, -2 asks for the port that the proxy relays from. It is 0
    // until the proxy has given one, the same value as for an unknown player.
    if (playerIndex == -2 && m_PeerType == kPeerTypeServer && m_UseProxy)
        return m_RelayPort;
    for (const NetworkPlayerEntry& p : m_Players)
        if (p.playerIndex == playerIndex)
            return p.address.port;
    return 0;
}

int NetworkManager::GetLastPing(int playerIndex) const
{
    RakNet::SystemAddress address = GetSystemAddressFromIndex(playerIndex);
    if (address == RakNet::UNASSIGNED_SYSTEM_ADDRESS)
        return -1;
    return m_Peer->GetLastPing(address);
}

std::string NetworkManager::GetIPAddress(int playerIndex) const
{
    // -2 names the server's relay address at the proxy.
    if (playerIndex == -2 && m_PeerType == kPeerTypeServer && m_UseProxy)
        return m_ProxyAddress.ToString(false);
    for (const NetworkPlayerEntry& p : m_Players)
        if (p.playerIndex == playerIndex)
            return p.address.ToString(false);
    return std::string();
}

std::string NetworkManager::GetGUID(int playerIndex) const
{
    // A relayed client is registered without a GUID, so the search below gives an empty string for
    // it, while an unknown player gives "0".
    if (playerIndex == -2 && m_PeerType == kPeerTypeServer && m_UseProxy)
        return m_Peer->GetGuidFromSystemAddress(m_ProxyAddress).ToString();
    for (const NetworkPlayerEntry& p : m_Players)
        if (p.playerIndex == playerIndex)
            return p.guid;
    return "0";
}

int NetworkManager::GetLocalPort() const
{
    return m_Peer->IsActive() ? m_Peer->GetInternalID().port : 0;
}

int NetworkManager::AllocateInitIndex()
{
    // A reused index starts with no initial state sent; every index starts in
    // scope.
    for (size_t i = 0; i < m_UsedInitIndices.size(); ++i)
        if (!m_UsedInitIndices[i])
        {
            m_UsedInitIndices[i] = true;
            for (NetworkViewListNode& node : m_AllNetworkViews)
            {
                node.GetData()->SetInitialStateSent(int(i), false);
                node.GetData()->SetScopeForInitIndex(int(i), true);
            }
            return static_cast<int>(i);
        }
    // No free slot was found, so the list grows by one. Only the scope has to be set for a new
    // index, since no earlier player of this session can have left an initial state mark on it.
    // With slots used, free, used the loop above returns 1; with all three used this returns 3.
    m_UsedInitIndices.push_back(true);
    const int index = static_cast<int>(m_UsedInitIndices.size() - 1);
    for (NetworkViewListNode& node : m_AllNetworkViews)
        node.GetData()->SetScopeForInitIndex(index, true);
    return index;
}

void NetworkManager::NetworkUpdate()
{
    // While the message queue is paused nothing is taken from the peer, and the packets wait there
    // until it runs again.
    RakNet::Packet* packet = m_MessageQueueRunning ? m_Peer->Receive() : nullptr;
    // With the whole seconds of the system clock, the difference must reach 6 to pass this test. A
    // wait that starts at 100.9 is read as 100 and ends when the clock reaches 106, a little over
    // 5 seconds later.
    if (m_ConnectingAfterPing && WallClock() - m_PingConnectTimestamp > 5)
    {
        m_ConnectingAfterPing = false;
        m_PingedAddresses.clear();
        NetworkLogError(std::string("Unable to connect internally to NAT target(s), no response."));
        Send(kNetworkConnectionAttemptFailed, -5);
    }
    m_Pings.Update();
    while (packet)
    {
        // A timestamped packet starts with its ID byte and 8 bytes of time, so the real message ID
        // is byte 9. The length is tested before either byte is read, and an empty packet counts
        // as ID 0.
        unsigned char id = packet->length > 0 ? packet->data[0] : 0;
        if (id == RakNet::ID_TIMESTAMP && packet->length > 9)
            id = packet->data[9];
        ProcessPacket(*packet, id);
        m_Peer->DeallocatePacket(packet);
        // The pause flag is read again for each packet, because a handler run by ProcessPacket may
        // have stopped the queue. The remaining packets are then left for a later update.
        packet = m_MessageQueueRunning ? m_Peer->Receive() : nullptr;
    }
    // States go out after the incoming packets are handled, so they reflect what those packets
    // changed. A client sends none before its init reply, as its type is still disconnected until
    // then.
    if (m_Peer->IsActive() && m_PeerType != kPeerTypeDisconnected)
        SendStates();
    if (m_Tester)
    {
        // Only a definite result is stored, so an update that is still undecided does not wipe out
        // an earlier answer.
        const int status = m_Tester->Update(*this);
        if (status != kTestUndetermined)
            m_TesterStatus = status;
    }
}

bool NetworkManager::ConnectToFacilitator()
{
    // Called for its side effect: it resolves the facilitator's address into m_FacilitatorAddress
    // before that is used below.
    GetFacilitatorIP();
    return m_Peer->Connect(m_FacilitatorAddress.ToString(false).c_str(), m_FacilitatorAddress.port, nullptr, 0, 12,
                           500);
}

void NetworkManager::ChangeFacilitator(const RakNet::SystemAddress& address)
{
    // Whether it was connected is taken before the close, which would leave
    // it closing and so never move the registration.
    const bool wasConnected = m_FacilitatorAddress.binaryAddress != 0 && m_Peer->IsConnected(m_FacilitatorAddress);
    if (m_FacilitatorAddress.binaryAddress != 0)
        m_Peer->CloseConnection(m_FacilitatorAddress, true, 0, RakNet::LOW_PRIORITY);
    // The old address is remembered so that the late notice of its closing is recognised by
    // IsPreviousService. A server would otherwise take it for a client's disconnection.
    m_PreviousFacilitator = m_FacilitatorAddress;
    m_FacilitatorAddress = address;
    if (wasConnected &&
        !m_Peer->Connect(m_FacilitatorAddress.ToString(false).c_str(), m_FacilitatorAddress.port, nullptr, 0, 12, 500))
        ErrorString("Internal problem connecting to new facilitator address");
}

bool NetworkManager::IsPreviousService(const RakNet::SystemAddress& sender) const
{
    // The tests for 0 keep a service that was never replaced from matching a sender.
    return (m_PreviousMasterServer.binaryAddress != 0 && sender == m_PreviousMasterServer) ||
           (m_PreviousFacilitator.binaryAddress != 0 && sender == m_PreviousFacilitator);
}

void NetworkManager::SetUseNat(bool useNat)
{
    m_DoNAT = useNat;
    if (useNat)
        m_Punchthrough.Attach(m_Peer);
    else
        m_Punchthrough.Detach();
}

std::string NetworkManager::GetFacilitatorIP()
{
    ResolveServiceAddress(m_FacilitatorAddress, GetServiceDefaultHost(kServiceFacilitator),
                          "Cannot resolve facilitator address, make sure you are connected to the internet before "
                          "connecting to a server with NAT punchthrough enabled");
    return m_FacilitatorAddress.ToString(true);
}

int NetworkManager::GetFacilitatorPort()
{
    GetFacilitatorIP();
    return m_FacilitatorAddress.port;
}

void NetworkManager::SetFacilitatorIP(const std::string& address)
{
    RakNet::SystemAddress parsed;
    if (!parsed.FromString(address))
    {
        ErrorString(Format("Could not parse the facilitator address %s", address.c_str()).c_str());
        return;
    }
    // Takes the address alone, so the port stays at its default or at what SetFacilitatorPort
    // gave. Text that cannot be parsed changes nothing.
    m_FacilitatorAddress.binaryAddress = parsed.binaryAddress;
}

void NetworkManager::SetFacilitatorPort(int port)
{
    if (port < 0 || port > 65535)
    {
        ErrorString(Format("Facilitator port %d is out of range", port).c_str());
        return;
    }
    m_FacilitatorAddress.port = static_cast<unsigned short>(port);
}

int NetworkManager::ConnectToGuid(const std::string& guidText, const std::string& password)
{
    RakNet::RakNetGUID guid;
    guid.g = 0;
    if (!guidText.empty() && !guid.FromString(guidText))
        guid.g = 0;
    if (!m_DoNAT)
        SetUseNat(true);
    // Has to come before the password is stored, because it clears m_ServerPassword.
    Disconnect(kRestartDisconnectMs, true);
    m_DoNAT = true;
    m_Punchthrough.Attach(m_Peer);
    // Room for two connections, one to the facilitator and then one to the server. Listen port 0
    // lets the system choose a free port.
    if (!StartPeer(2, 0))
    {
        ErrorString("Failed to initialize network connection before connecting.");
        return kCreateSocketOrThreadFailure;
    }
    if (!ConnectToFacilitator())
    {
        ErrorString(
            Format("Failed to connect to NAT facilitator at %s\n", m_FacilitatorAddress.ToString().c_str()).c_str());
        return kCreateSocketOrThreadFailure;
    }
    NetworkLogInfo(Format("Sent connect request to facilitator at %s\n", m_FacilitatorAddress.ToString().c_str()));
    if (!password.empty())
        m_ServerPassword = password;
    // The target is needed only when the facilitator accepts the connection. That packet is
    // handled in a later NetworkUpdate, so storing the GUID after the connect call is early
    // enough.
    m_NATTargetGUID = guid;
    return 0;
}

// The facilitator's messages and the punch-through outcomes; false for any
// other message.
bool NetworkManager::HandleNatMessage(const RakNet::Packet& packet, unsigned char messageID)
{
    const RakNet::SystemAddress& sender = packet.systemAddress;
    const bool fromFacilitator = m_FacilitatorAddress.binaryAddress != 0 && sender == m_FacilitatorAddress;
    if (fromFacilitator && messageID == RakNet::ID_CONNECTION_REQUEST_ACCEPTED)
    {
        NetworkLogInfo(Format("Connected to facilitator at %s\n", sender.ToString().c_str()));
        // Only a client starts a punch-through. A server connects to the facilitator just to be
        // known there, and waits for clients to ask.
        if (m_DoNAT && m_PeerType != kPeerTypeServer)
        {
            NetworkLogInfo(Format("Doing NAT punch through to %s using %s\n", m_NATTargetGUID.ToString().c_str(),
                                  sender.ToString().c_str()));
            m_Punchthrough.OpenNAT(m_NATTargetGUID, m_FacilitatorAddress);
        }
        return true;
    }
    if (fromFacilitator && messageID == RakNet::ID_NAT_PUNCH_TO)
    {
        bool asked = false;
        RakNet::SystemAddress other;
        if (!RakNet::NatPunchthroughClient::ReadPunchTo(packet.data, packet.length, asked, other))
        {
            NetworkLogError(Format("Malformed punch-through message from %s dropped", sender.ToString().c_str()));
            return true;
        }
        // Turns the facilitator's message into a success packet whose sender is the other peer, so
        // that the case below can work from the sender's address. The second byte is 1 when this
        // peer asked for the punch-through and should connect, and 0 when it only has to accept.
        // The data points to this local array, which is enough because the nested call is finished
        // with it before returning.
        unsigned char bytes[2] = {RakNet::ID_NAT_PUNCHTHROUGH_SUCCEEDED, static_cast<unsigned char>(asked ? 1 : 0)};
        RakNet::Packet succeeded = packet;
        succeeded.data = bytes;
        succeeded.length = 2;
        succeeded.bitSize = 16;
        succeeded.systemAddress = other;
        HandleNatMessage(succeeded, RakNet::ID_NAT_PUNCHTHROUGH_SUCCEEDED);
        return true;
    }
    switch (messageID)
    {
    case RakNet::ID_NAT_PUNCHTHROUGH_SUCCEEDED:
        // Only from the facilitator, through the translation above.
        if (packet.length >= 2 && packet.data[1] != 0)
        {
            NetworkLogInfo(Format("Successfully performed NAT punchthrough to %s\n", sender.ToString().c_str()));
            // The password comes from ConnectToGuid and goes only to the server, not to the
            // facilitator, whose connection is made without one.
            m_ServerAddress = sender;
            if (!m_Peer->Connect(sender.ToString(false).c_str(), sender.port,
                                 m_ServerPassword.empty() ? nullptr : m_ServerPassword.data(),
                                 static_cast<int>(m_ServerPassword.size()), 12, 500))
                ErrorString("Failed to connect. This is caused by an incorrect parameters, internal error or too many "
                            "existing connections.");
        }
        else
            NetworkLogInfo(
                Format("Successfully accepted NAT punchthrough connection from %s\n", sender.ToString().c_str()));
        return true;
    case RakNet::ID_NAT_TARGET_NOT_CONNECTED:
    case RakNet::ID_NAT_CONNECTION_TO_TARGET_LOST:
    {
        if (!fromFacilitator)
            return false;
        // After the ID byte comes the target's 64-bit GUID. It serves the log line only, so a
        // message too short to hold it is still reported as a failure, with a GUID of 0.
        RakNet::BitStream in(packet.data, packet.length);
        in.IgnoreBits(8);
        RakNet::RakNetGUID target;
        target.g = 0;
        uint64_t value = 0;
        if (in.Read(value))
            target.g = value;
        if (messageID == RakNet::ID_NAT_TARGET_NOT_CONNECTED)
            ErrorString(Format("NAT target %s not connected to NAT facilitator %s\n", target.ToString().c_str(),
                               sender.ToString().c_str())
                            .c_str());
        else
            ErrorString(Format("Connection to target %s lost\n", target.ToString().c_str()).c_str());
        Send(kNetworkConnectionAttemptFailed, messageID);
        return true;
    }
    case RakNet::ID_NAT_PUNCHTHROUGH_FAILED:
    {
        if (!fromFacilitator)
            return false;
        // The top bit of the second byte tells the two sides apart. Only the side that started the
        // attempt tells the game that connecting failed; the receiving side just logs it.
        if (packet.length >= 2 && (packet.data[1] & 0x80))
        {
            ErrorString(
                Format("Initiating NAT punchthrough attempt to target %s failed\n", packet.guid.ToString().c_str())
                    .c_str());
            Send(kNetworkConnectionAttemptFailed, 73);
        }
        else
            ErrorString(
                Format("Receiving NAT punchthrough attempt from target %s failed\n", packet.guid.ToString().c_str())
                    .c_str());
        return true;
    }
    default:
        if (!fromFacilitator)
            return false;
        // A server keeps itself known to the facilitator.
        if ((messageID == RakNet::ID_DISCONNECTION_NOTIFICATION || messageID == RakNet::ID_CONNECTION_LOST) &&
            m_PeerType == kPeerTypeServer && m_DoNAT)
        {
            if (ConnectToFacilitator())
                LogString("Connection lost to NAT facilitator, reconnecting.\n");
            else
                ErrorString(
                    Format("Failed to reconnect to NAT facilitator at %s\n", m_FacilitatorAddress.ToString().c_str())
                        .c_str());
        }
        // The facilitator's connection messages count as handled here. If they went on to
        // ProcessPacket, a client that lost the facilitator would end its session through
        // ServerDisconnected, and a server would look for a player who does not exist. Other
        // messages from the facilitator return false and go on to the general handling.
        return messageID == RakNet::ID_DISCONNECTION_NOTIFICATION || messageID == RakNet::ID_CONNECTION_LOST ||
               messageID == RakNet::ID_NEW_INCOMING_CONNECTION || messageID == RakNet::ID_CONNECTION_ATTEMPT_FAILED;
    }
}

void NetworkManager::EnsureConnectionTester()
{
    if (m_Tester)
        return;
    // The address is resolved only when the tester is first made. Later changes reach an existing
    // tester through ChangeTesterAddress.
    ResolveServiceAddress(m_TesterAddress, GetServiceDefaultHost(kServiceConnectionTester),
                          "Cannot resolve connection tester address, you must be connected to the internet before "
                          "performing this or set the address to something accessible to you.");
    m_Tester = std::make_unique<ConnectionTester>(m_TesterAddress);
}

int NetworkManager::TestConnection(bool force, bool natTest)
{
    // A finished result is returned again without a new test unless force is set. While the status
    // is undetermined, each call goes on to RunTest, and NetworkUpdate stores the result when the
    // test ends.
    if (!force && m_TesterStatus != kTestUndetermined)
        return m_TesterStatus;
    EnsureConnectionTester();
    m_TesterStatus = m_Tester->RunTest(*this, natTest);
    return m_TesterStatus;
}

void NetworkManager::ChangeTesterAddress()
{
    EnsureConnectionTester();
    m_Tester->SetAddress(m_TesterAddress);
    // The old result belongs to the old address, so it is dropped and the next TestConnection runs
    // a new test.
    m_TesterStatus = kTestUndetermined;
}

void NetworkManager::SetConnectionTesterIP(const std::string& address)
{
    RakNet::SystemAddress parsed;
    if (!parsed.FromString(address))
    {
        ErrorString(Format("Could not parse the connection tester address %s", address.c_str()).c_str());
        return;
    }
    m_TesterAddress.binaryAddress = parsed.binaryAddress;
    ChangeTesterAddress();
}

void NetworkManager::SetConnectionTesterPort(int port)
{
    if (port < 0 || port > 65535)
    {
        ErrorString(Format("Connection tester port %d is out of range", port).c_str());
        return;
    }
    m_TesterAddress.port = static_cast<unsigned short>(port);
    ChangeTesterAddress();
}

void NetworkManager::NetworkOnApplicationQuit()
{
    // Without a quit request the session and its settings are left alone.
    if (IsQuitRequested())
        ResetAfterQuit();
}

void NetworkManager::ResetAfterQuit()
{
    // Disconnect ends the session but keeps the NAT, proxy, tester and service address settings,
    // so those are put back one by one below.
    Disconnect(100, true);
    m_MinimumAllocatableViewIDs = 100;
    if (m_DoNAT)
        SetUseNat(false);
    ResetServiceAddresses();
    m_Tester.reset();
    m_TesterStatus = kTestUndetermined;
    m_MaxConnections = 0;
    m_Pings.WaitForEnd();
    m_UseProxy = false;
    m_ProxyPassword.clear();
}

void NetworkManager::ProcessPacket(const RakNet::Packet& packet, unsigned char messageID)
{
    // The order of the checks matters, because the services send the same connection messages as
    // players do. Replaced services, the facilitator and the master server are sorted out first,
    // and only what is left is treated as coming from a player, the server, the proxy or the
    // tester.
    const RakNet::SystemAddress& sender = packet.systemAddress;
    // A server left the old master server and facilitator on a redirect.
    if ((messageID == RakNet::ID_DISCONNECTION_NOTIFICATION || messageID == RakNet::ID_CONNECTION_LOST) &&
        m_PeerType == kPeerTypeServer && IsPreviousService(sender))
        return;
    if (HandleNatMessage(packet, messageID))
        return;
    // What the master server sends this peer is the master server client's.
    MasterServerInterface* master = GetMasterServerInterfacePtr();
    if (master != nullptr && master->GetAddress().binaryAddress != 0 && sender == master->GetAddress())
    {
        master->ProcessPacket(packet);
        return;
    }
    std::string from = sender.ToString();
    switch (messageID)
    {
    case RakNet::ID_PING:
        return;
    case RakNet::ID_RPC:
    {
        std::string error = m_Peer->HandleRPCPacket(packet.data, packet.length, sender);
        if (!error.empty())
            NetworkLogError(Format("%s", error.c_str()));
        return;
    }
    case RakNet::ID_CONNECTION_REQUEST_ACCEPTED:
    {
        if (m_ProxyAddress.binaryAddress != 0 && sender == m_ProxyAddress)
        {
            if (m_PeerType == kPeerTypeServer)
            {
                if (!m_UseProxy)
                {
                    ErrorString("Connected to proxy server but proxy support not enabled.");
                    return;
                }
                // A server's first message to the proxy asks for a relay port.
                // kNetworkServerInitialized is held back until the proxy has given one.
                m_Stream.Reset();
                m_Stream.Write<unsigned char>(kProxyServerInitID);
                m_Stream.Write<int32_t>(1);
                if (!m_Peer->Send(&m_Stream, RakNet::HIGH_PRIORITY, RakNet::RELIABLE_ORDERED, 0, sender, false))
                    ErrorString("Failed to send server init to proxy server.");
                else
                    NetworkLogInfo(Format("Sending init req. to proxy server at %s", from.c_str()));
                return;
            }
            if (m_UseProxy)
            {
                SendProxyInitRequest();
                return;
            }
        }
        // A connection alone does not make this peer a player: the init request does. It is the ID
        // byte and a 32-bit number, which AcceptNewClient reads as the protocol version.
        // m_ServerAddress is set before the reply can arrive, since a reply from any other address
        // is refused.
        m_Stream.Reset();
        m_Stream.Write<unsigned char>(kInitRequestID);
        m_Stream.Write<int32_t>(1);
        m_ServerAddress = sender;
        if (!m_Peer->Send(&m_Stream, RakNet::HIGH_PRIORITY, RakNet::RELIABLE_ORDERED, 0, sender, false))
            ErrorString("Failed to send client init to server.");
        NetworkLogInfo(Format("Connected to %s\n", from.c_str()));
        return;
    }
    case RakNet::ID_CONNECTION_ATTEMPT_FAILED:
        ErrorString(
            Format("The connection request to %s failed. Are you sure the server can be connected to?", from.c_str())
                .c_str());
        Send(kNetworkConnectionAttemptFailed, 15);
        return;
    case RakNet::ID_ALREADY_CONNECTED:
        NetworkLogError(Format("Failed to connect to %s because this system is already connected. This can occur when "
                               "the network connection is disconnected too quickly for the remote system to receive "
                               "the disconnect notification, for example when using Network.Disconnect(0).",
                               from.c_str()));
        Send(kNetworkConnectionAttemptFailed, 16);
        return;
    case RakNet::ID_NEW_INCOMING_CONNECTION:
        // The tester reaching this server is the public address test's answer.
        if (m_Tester && sender.binaryAddress == m_TesterAddress.binaryAddress && sender.port == m_TesterAddress.port)
        {
            m_TesterStatus = kPublicIPIsConnectable;
            m_Tester->ReportConnectable();
            // Closed at once, so the tester does not go on holding one of the incoming connections
            // meant for players.
            m_Peer->CloseConnection(sender, true, 0, RakNet::LOW_PRIORITY);
            return;
        }
        // On a server the newcomer has no player ID yet; it becomes a player when its init request
        // arrives. A peer that is not a server closes the connection.
        if (m_PeerType == kPeerTypeServer)
            NetworkLogInfo(Format("New connection established (%s)", from.c_str()));
        else
        {
            m_Peer->CloseConnection(sender, true, 0, RakNet::LOW_PRIORITY);
            NetworkLogError(std::string("New incoming connection but not a server."));
        }
        return;
    case RakNet::ID_NO_FREE_INCOMING_CONNECTIONS:
        ErrorString("The system we attempted to connect to is not accepting new connections.");
        Send(kNetworkConnectionAttemptFailed, 18);
        return;
    case RakNet::ID_DISCONNECTION_NOTIFICATION:
    case RakNet::ID_CONNECTION_LOST:
        // The tester closes what it opened for the public address test.
        if (m_TesterAddress.binaryAddress != 0 && sender == m_TesterAddress)
            return;
        if (IsFromProxy(sender))
        {
            ProxyConnectionLost(sender, messageID);
            return;
        }
        if (m_PeerType == kPeerTypeServer)
        {
            // Logged before the call below, which removes the entry that the player ID is looked
            // up from.
            NetworkLogInfo(Format("A client has disconnected from this server. Player ID %d, IP %s",
                                  GetIndexFromSystemAddress(sender), from.c_str()));
            ClientDisconnected(sender);
        }
        else
        {
            LogString("The server has disconnected from the client. Most likely the server has shut down.");
            ServerDisconnected(messageID);
        }
        return;
    case RakNet::ID_RSA_PUBLIC_KEY_MISMATCH:
        ErrorString("We preset an RSA public key which does not match what the system we connected to is using.");
        Send(kNetworkConnectionAttemptFailed, 21);
        return;
    case RakNet::ID_CONNECTION_BANNED:
        ErrorString("We are banned from the system we attempted to connect to.");
        Send(kNetworkConnectionAttemptFailed, 22);
        return;
    case RakNet::ID_INVALID_PASSWORD:
        if (IsFromProxy(sender))
        {
            ErrorString("The proxy server is using a password and has refused our connection because we did not set "
                        "it correctly.");
            Send(kNetworkConnectionAttemptFailed, 23);
            return;
        }
        ErrorString("The remote system is using a password and has refused our connection because we did not set the "
                    "correct password.");
        Send(kNetworkConnectionAttemptFailed, 23);
        return;
    case RakNet::ID_MODIFIED_PACKET:
        ErrorString("A packet has been tampered with in transit.");
        return;
    case RakNet::ID_PONG:
        LogString(Format("Received pong from %s", from.c_str()).c_str());
        if (m_ConnectingAfterPing)
        {
            // Anyone may send a pong: only an address we pinged is a server.
            if (std::find(m_PingedAddresses.begin(), m_PingedAddresses.end(), sender) == m_PingedAddresses.end())
            {
                NetworkLogInfo(Format("Pong from %s ignored: no address we pinged", from.c_str()));
                return;
            }
            // The first recorded address to answer wins: clearing the flag and the list makes
            // later pongs from the other hosts do nothing here.
            m_ConnectingAfterPing = false;
            m_PingedAddresses.clear();
            ConnectDirect(sender.ToString(false), sender.port, m_ServerPassword);
        }
        return;
    case kRelayRefusedID:
        // After our proof, the refusal is the server's, passed on by the proxy.
        if (m_PeerType != kPeerTypeServer && IsFromProxy(sender) && m_RelayProofSent)
            RefusedThroughRelay();
        else
            NetworkLogError(
                Format("Relay refusal from %s ignored: we sent no password proof through it", from.c_str()));
        return;
    case kInitReplyID:
        // Only the server this client reached answers its init request.
        // Through the proxy the reply comes from the proxy, which then stands
        // for the server.
        if (m_PeerType != kPeerTypeServer && IsFromProxy(sender))
            m_ServerAddress = sender;
        if (m_PeerType == kPeerTypeServer || sender != m_ServerAddress)
        {
            NetworkLogError(Format("Init reply from %s ignored: it is not our server", from.c_str()));
            return;
        }
        ReceivePlayerInit(packet);
        return;
    case kStateUpdateID:
    case kStateInitialID:
        HandleStateUpdate(packet);
        return;
    case kRemoveRPCsID:
        HandleRemoveRPCsMessage(packet);
        return;
    case kProxyServerInitID:
        HandleProxyServerInit(packet);
        return;
    case kProxyRelayedID:
        HandleRelayedMessage(packet);
        return;
    case kRelayChallengeID:
        HandleRelayChallenge(packet);
        return;
    case kInitRequestID:
        // Only a server answers an init request.
        if (m_PeerType != kPeerTypeServer)
        {
            NetworkLogError(Format("Init request from %s ignored: this peer is not a server", from.c_str()));
            return;
        }
        // A second request from the same address would otherwise give one connection two player
        // IDs and two sets of view ID batches.
        if (GetIndexFromSystemAddress(sender) != -1)
        {
            NetworkLogError(Format("Repeated init request from %s ignored", from.c_str()));
            return;
        }
        AcceptNewClient(packet);
        return;
    default:
    {
        std::string more;
        if (RemoteLine(sender, kLineUnhandledMessage, more))
            NetworkLogError(
                NetworkFormat("Unhandled message %d from %s", packet.length > 0 ? packet.data[0] : 0, from.c_str()) +
                more);
        return;
    }
    }
}

bool NetworkManager::RemoteLine(const RakNet::SystemAddress& from, RemoteLineCause cause, std::string& suffix)
{
    uint64_t heldBack = 0;
    // Puts the address above the 16 bits of the port, so two peers behind one address are counted
    // apart.
    const uint64_t peer = (uint64_t(from.binaryAddress) << 16) | from.port;
    // Limits how often one peer can cause the same kind of log line. The suffix is written only
    // when the line may appear, and tells how many were held back: a count of 3 gives " (3 more
    // since the last line)", a count of 0 gives nothing.
    if (!m_RemoteLines.Allow(peer, cause, WallClock(), heldBack))
        return false;
    suffix = heldBack > 0 ? NetworkFormat(" (%llu more since the last line)", static_cast<unsigned long long>(heldBack))
                          : std::string();
    return true;
}

void NetworkManager::AcceptNewClient(const RakNet::Packet& packet, bool relayed)
{
    // Skips the ID byte, or 40 bits for a relayed request: 8 for the ID and 32 for the proxy's
    // version. m_Stream is shared by the whole class, so the version is read out before
    // AddNewClient resets the stream for its reply.
    m_Stream = RakNet::BitStream(packet.data, packet.length);
    // A relayed request carries the proxy's version before the client's.
    m_Stream.IgnoreBits(relayed ? 8 + 32 : 8);
    int32_t version = 0;
    if (!m_Stream.Read(version))
    {
        NetworkLogError(Format("Truncated init request from %s dropped", packet.systemAddress.ToString().c_str()));
        return;
    }
    AddNewClient(packet.systemAddress, relayed ? std::string() : packet.guid.ToString(), version, relayed);
}

void NetworkManager::AddNewClient(const RakNet::SystemAddress& address, const std::string& guid, int32_t version,
                                  bool relayed)
{
    // Player IDs are not reused within a session, but init indices are. If players 1 and 2 have
    // joined and player 1 leaves, the next client is player 3 with init index 0. An ID that a
    // script has kept therefore never comes to mean someone else.
    m_HighestPlayerID += 1;
    int player = m_HighestPlayerID;
    NetworkLogFull(Format("Network protocol version %d connected", version));
    NetworkPlayerEntry entry;
    entry.playerIndex = player;
    entry.initIndex = AllocateInitIndex();
    entry.address = address;
    entry.relayed = relayed;
    entry.guid = guid;
    if (relayed)
        NetworkLogInfo(Format("Registering new proxied client %s", address.ToString().c_str()));
    m_Players.push_back(entry);

    m_Stream.Reset();
    int batchSize = m_Allocator.GetBatchSize();
    // Rounds the minimum up to whole batches: 100 IDs in batches of 50 give 99 / 50 + 1 = 2, and
    // 120 give 3. A large negative minimum would make the result less than 1, so the test below
    // raises it to one batch.
    int count = (m_MinimumAllocatableViewIDs - 1) / batchSize + 1;
    if (count < 1)
        count = 1;
    // The order and widths here must match what ReceivePlayerInit reads: the ID byte, five 32-bit
    // numbers, and then as many batch indices as the fifth number says.
    m_Stream.Write<unsigned char>(kInitReplyID);
    m_Stream.Write<int32_t>(1);
    m_Stream.Write<int32_t>(m_PlayerID);
    m_Stream.Write<int32_t>(player);
    m_Stream.Write<int32_t>(batchSize);
    m_Stream.Write<int32_t>(count);
    for (int i = 0; i < count; ++i)
        m_Stream.Write<int32_t>(static_cast<int32_t>(m_Allocator.AllocateBatch(player)));
    NetworkLogFull(Format("Allocated %d batches of size %d for player %d", count, batchSize, player));
    if (SendToPeer(m_Stream, RakNet::HIGH_PRIORITY, RakNet::RELIABLE_ORDERED, 0, address))
        NetworkLogInfo(Format("Sent initalization to player %d", player));
    else
        ErrorString("Failed to send initialization message to new client");
    // Follows the init reply, which carries the player ID and view ID batches that the client
    // starts with. The game hears of the player last, after both.
    SendBufferedRPCs(entry);
    Send(kNetworkPlayerConnected, player);
}

void NetworkManager::ReceivePlayerInit(const RakNet::Packet& packet)
{
    m_Stream = RakNet::BitStream(packet.data, packet.length);
    m_Stream.IgnoreBits(8);
    int32_t one = 0, server = 0, own = 0, batchSize = 0, count = 0;
    bool ok = m_Stream.Read(one) && m_Stream.Read(server) && m_Stream.Read(own) && m_Stream.Read(batchSize) &&
              m_Stream.Read(count);
    // A count past the stream, or a batch size no identifier fits, is refused
    // before anything changes.
    if (!ok || batchSize <= 0 || count < 0 || static_cast<size_t>(count) * 32 > m_Stream.GetNumberOfUnreadBits())
    {
        NetworkLogError(Format("Malformed init reply from %s dropped", packet.systemAddress.ToString().c_str()));
        return;
    }
    // The count is known to fit the data by now: two batches need 64 unread bits. A false count
    // can therefore not cause a huge allocation.
    std::vector<uint32_t> batches(static_cast<size_t>(count));
    // The same limit as in ReceiveViewIDBatch, but with the batch size from this message, as the
    // allocator has not been given it yet. All indices are checked before any is used, so a bad
    // one leaves the allocator and the player list untouched.
    uint32_t limit = 0xFFFFFFFFu / static_cast<uint32_t>(batchSize);
    for (uint32_t& b : batches)
    {
        int32_t value = 0;
        m_Stream.Read(value);
        if (value < 0 || static_cast<uint32_t>(value) >= limit)
        {
            NetworkLogError(Format("Malformed init reply from %s dropped", packet.systemAddress.ToString().c_str()));
            return;
        }
        b = static_cast<uint32_t>(value);
    }
    m_PlayerID = own;
    // Takes over the server's batch size before the batches are added, because an index means
    // nothing without the size it is multiplied by.
    m_Allocator.Clear(batchSize, m_MinimumAllocatableViewIDs, server, own);
    for (uint32_t b : batches)
        m_Allocator.AddBatch(b);
    // On a client the server is entered in m_Players like any player, which is how lookups by
    // player number or address find it. Its init index is fixed at 0, without a call to
    // AllocateInitIndex.
    NetworkPlayerEntry entry;
    entry.playerIndex = server;
    entry.initIndex = 0;
    entry.address = packet.systemAddress;
    m_Players.push_back(entry);
    m_PeerType = kPeerTypeClient;
    m_SendingGroupMask = 0xFFFFFFFFu;
    m_RelayProofSent = false;
    // Sent once the player ID, view IDs, server entry and peer type are all in place, so handlers
    // can use the network at once.
    Send(kNetworkConnectedToServer, 0);
    NetworkLogInfo(Format("Set player ID to %d\n", own));
}

void NetworkManager::ClientDisconnected(const RakNet::SystemAddress& address)
{
    int player = GetIndexFromSystemAddress(address);
    if (player == -1)
    {
        ErrorString("A client which was not in the connected player list disconnected. ???");
        return;
    }
    NetworkPlayerEntry* entry = FindPlayerEntry(player);
    // The entry is only marked at first and stays in the list while the game is told, so handlers
    // can still ask for the player's address or GUID.
    entry->disconnected = true;
    Send(kNetworkPlayerDisconnected, player);
    // Searches again by address and does not use the earlier pointer, because a handler may have
    // changed m_Players. If one called Disconnect, the list is empty and the loop does nothing.
    for (auto it = m_Players.begin(); it != m_Players.end(); ++it)
        if (it->address == address)
        {
            // Frees the slot for the next client. The range check covers an index that
            // m_UsedInitIndices no longer holds or never held.
            if (it->initIndex >= 0 && static_cast<size_t>(it->initIndex) < m_UsedInitIndices.size())
                m_UsedInitIndices[static_cast<size_t>(it->initIndex)] = false;
            m_Players.erase(it);
            break;
        }
}

void NetworkManager::ServerDisconnected(int reason)
{
    // Told before the state is cleared, so handlers still see a client with its server entry. The
    // peer is not shut down here; a later Disconnect does that, and sends no second message
    // because the type is disconnected by then.
    Send(kNetworkDisconnectedFromServer, reason);
    m_PeerType = kPeerTypeDisconnected;
    m_Players.clear();
}
