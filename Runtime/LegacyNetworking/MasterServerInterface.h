#pragma once
// The client of a master server that lists running game servers by game
// type (engine class 155, the global manager of slot 14). A server keeps one
// row of its game type's table up to date through the network manager's own
// peer, so that the master server sees the game's address; queries go
// through a peer of this class. Stores nothing in files. Main thread only.

#include "Compat/RakNet/LightweightDatabase.h"
#include "Compat/RakNet/RakPeer.h"
#include "Runtime/Objects/GameManager.h"

#include <functional>
#include <string>
#include <vector>

enum MasterServerMessage
{
    kMasterServerFailedToConnect,
    kMasterServerDisconnected,
    kMasterServerEventMessage,
};

enum MasterServerEvent
{
    kRegistrationFailedGameType = 0,
    kRegistrationFailedGameName = 1,
    kRegistrationFailedNoServer = 2,
    kRegistrationSucceeded = 3,
    kHostListReceived = 4,
};

enum MasterServerMessageID : unsigned char
{
    kMasterServerRowIdentifier = 200,
    kMasterServerRedirect = 201,
    kMasterServerTextMessage = 202,
};

struct HostData
{
    int useNat = 0;
    std::string gameType;
    std::string gameName;
    int connectedPlayers = 0;
    int playerLimit = 0;
    std::vector<std::string> IP;
    int port = 0;
    bool passwordProtected = false;
    std::string comment;
    std::string guid;
};

class MasterServerInterface : public GlobalGameManager
{
    QUELT_DECLARE_OBJECT_CLASS(MasterServerInterface, GlobalGameManager, ClassID(MasterServerInterface),
                               "MasterServerInterface")
public:
    typedef std::function<void(MasterServerMessage message, int argument)> MessageSink;

    MasterServerInterface(MemLabelIdentifier label, ObjectCreationMode mode);
    ~MasterServerInterface() override;
    void MainThreadCleanup() override;

    void RegisterHost(const std::string& gameType, const std::string& gameName, const std::string& comment);
    void UnregisterHost();
    void RequestHostList(const std::string& gameType) { QueryHostList(gameType); }
    void QueryHostList(const std::string& gameType);
    const std::vector<HostData>& PollHostList() const { return m_HostList; }
    void ClearHostList() { m_HostList.clear(); }
    // Shuts the query peer down (the network manager's disconnect, a redirect).
    void DropOwnConnection();

    std::string GetIPAddress() const { return m_Address.ToString(false); }
    void SetIPAddress(const std::string& address);
    int GetPort() const { return m_Address.port; }
    // A port outside 0 to 65535 is refused with an error.
    void SetPort(int port);
    const RakNet::SystemAddress& GetAddress() const { return m_Address; }
    int GetUpdateRate() const { return m_UpdateRate; }
    void SetUpdateRate(int seconds) { m_UpdateRate = seconds; }
    bool GetDedicatedServer() const { return m_DedicatedServer; }
    void SetDedicatedServer(bool dedicated) { m_DedicatedServer = dedicated; }
    int GetRowIdentifier() const { return m_RowID; }
    bool IsHostRegistered() const { return m_HostRegistered; }

    void NetworkUpdate() override;
    void NetworkOnApplicationQuit() override;
    // Packets of the query peer, and those the network manager's peer got
    // from the master server address.
    void ProcessPacket(const RakNet::Packet& packet);

    void SetMessageSink(MessageSink sink) { m_Sink = std::move(sink); }
    // Stand-in for the wall clock (seconds).
    void SetClockForTests(std::function<double()> clock) { m_Clock = std::move(clock); }

private:
    bool ConnectToMasterServer();
    bool ConnectMasterServerForHost();
    bool BuildHostRow();
    void SendHostUpdate();
    void ReadHostList(RakNet::BitStream& stream);
    void HandleRedirect(RakNet::BitStream& stream);
    bool ResolveAddress();
    void Send(MasterServerMessage message, int argument);
    double Now() const;

    RakNet::RakPeerInterface* m_Peer = nullptr;
    RakNet::LightweightDatabaseClient m_QueryClient;
    RakNet::LightweightDatabaseClient m_HostClient;
    bool m_RegistrationPending = false;
    bool m_QueryPending = false;
    std::string m_GameType;
    std::string m_GameName;
    std::string m_Comment;
    std::vector<HostData> m_HostList;
    int m_RowID = -1;
    bool m_HostRegistered = false;
    double m_LastUpdateTime = -1e9;
    RakNet::SystemAddress m_Address;
    std::vector<unsigned char> m_Version{2, 0, 0};
    int m_UpdateRate = 10;
    std::vector<RakNet::DatabaseCellUpdate> m_HostRow;
    bool m_DedicatedServer = false;
    double m_LastQueryTime = 0;
    MessageSink m_Sink;
    std::function<double()> m_Clock;
};

// The manager of slot 14; null when the game has none.
MasterServerInterface* GetMasterServerInterfacePtr();
