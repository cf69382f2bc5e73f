/*
 * Publishes a running game server in a master server's host table and fetches the list of hosts
 * for a game type. Host registration travels over the network manager's peer, while queries use
 * m_Peer, a connection of this class's own. Neither waits for a connection: RegisterHost and
 * QueryHostList start one, set a pending flag and return, and ProcessPacket repeats the call when
 * the connection is accepted. NetworkUpdate is the periodic driver, resending a changed host row,
 * closing an idle query connection and handling received packets. Results reach the game through
 * Send, as events with an integer argument.
 */
#include "Runtime/LegacyNetworking/MasterServerInterface.h"

#include "Compat/RakNet/StringCompressor.h"
#include "Runtime/Core/Logging/LogAssert.h"
#include "Runtime/LegacyNetworking/NetworkFormat.h"
#include "Runtime/LegacyNetworking/NetworkManager.h"
#include "Runtime/LegacyNetworking/NetworkUtilities.h"
#include "Runtime/Objects/ClassRegistry.h"
#include "Runtime/Objects/GameObjectUtility.h"
#include "Runtime/Objects/ManagerContext.h"
#include "Runtime/Objects/MessageIdentifier.h"
#include "Runtime/Objects/ObjectSerializeImplementation.h"

#include <chrono>
#include <cstring>

namespace
{
// Set at construction and restored when the application quits.
constexpr unsigned short kDefaultMasterServerPort = 23466;
const char* const kResolveError = "Cannot resolve master server address, you must be connected to the internet "
                                  "before using it or set the address to something accessible to you.";

// Names, types and the cells built in BuildHostRow are matched by index, so a change to one needs
// the same change in the other two.
const char* const kColumnNames[8] = {
    "NAT", "Game name", "Connected players", "Player limit", "Password protected", "IP address", "Port", "Comment"};
// Each type must agree with the cell member that BuildHostRow fills: Number sets number, Text sets
// text, and column 5 holds the raw address slots in binary.
const RakNet::DatabaseCellType kColumnTypes[8] = {RakNet::kCellNumeric, RakNet::kCellText,    RakNet::kCellNumeric,
                                                  RakNet::kCellNumeric, RakNet::kCellNumeric, RakNet::kCellBinary,
                                                  RakNet::kCellNumeric, RakNet::kCellText};

// Clearing isEmpty matters: ReadHostList treats an empty cell as a missing one.
RakNet::DatabaseCell Number(double value)
{
    RakNet::DatabaseCell cell;
    cell.isEmpty = false;
    cell.number = value;
    return cell;
}

RakNet::DatabaseCell Text(const std::string& value)
{
    RakNet::DatabaseCell cell;
    cell.isEmpty = false;
    cell.text = value;
    return cell;
}

// Compares all the value members whatever the column type, so BuildHostRow can use one test for
// the whole row.
bool SameCell(const RakNet::DatabaseCell& a, const RakNet::DatabaseCell& b)
{
    return a.isEmpty == b.isEmpty && a.number == b.number && a.text == b.text && a.binary == b.binary;
}

bool ReadAddress(RakNet::BitStream& stream, RakNet::SystemAddress& address)
{
    return stream.Read(address);
}
} // namespace

QUELT_REGISTER_CORE_CLASS(MasterServerInterface, nullptr, nullptr, nullptr);

MasterServerInterface* GetMasterServerInterfacePtr()
{
    return static_cast<MasterServerInterface*>(GetManagerPtrFromContext(ManagerContext::kMasterServerInterface));
}

MasterServerInterface::MasterServerInterface(MemLabelIdentifier label, ObjectCreationMode mode)
    : GlobalGameManager(label, mode)
{
    m_Peer = RakNet::RakNetworkFactory::GetRakPeerInterface();
    m_Address = RakNet::UNASSIGNED_SYSTEM_ADDRESS;
    m_Address.binaryAddress = 0;
    m_Address.port = kDefaultMasterServerPort;
    // Starts the idle period that NetworkUpdate measures from the last query.
    m_LastQueryTime = Now();
}

MasterServerInterface::~MasterServerInterface()
{
    if (m_Peer)
        RakNet::RakNetworkFactory::DestroyRakPeerInterface(m_Peer);
    m_Peer = nullptr;
}

// Clearing m_Peer keeps the destructor from destroying the peer a second time. NetworkUpdate and
// DropOwnConnection test for null because the object can outlive its peer.
void MasterServerInterface::MainThreadCleanup()
{
    if (m_Peer)
        RakNet::RakNetworkFactory::DestroyRakPeerInterface(m_Peer);
    m_Peer = nullptr;
    Super::MainThreadCleanup();
}

// Only differences between two readings are used. The steady clock keeps a change of the system
// time from stretching or cutting short the intervals.
double MasterServerInterface::Now() const
{
    if (m_Clock)
        return m_Clock();
    return std::chrono::duration<double>(std::chrono::steady_clock::now().time_since_epoch()).count();
}

void MasterServerInterface::Send(MasterServerMessage message, int argument)
{
    // An installed sink takes the event in place of the game objects; nothing is broadcast then.
    if (m_Sink)
    {
        m_Sink(message, argument);
        return;
    }
    // Indexed by the MasterServerMessage value, so the entries must stay in the order of that
    // enum.
    static MessageIdentifier* const kMessages[] = {&kMasterServerConnectionAttemptFailed,
                                                   &kDisconnectedFromMasterServer, &kMasterServerEvent};
    MessageData data;
    data.SetInt(argument, kMessageParameterInt);
    Quelt::BroadcastMessageToActiveGameObjects(*kMessages[message], data);
}

// Tries the text as a numeric address first and asks DNS only if that fails. Only binaryAddress is
// replaced, so a port chosen with SetPort survives; if both attempts fail, the old address stays.
void MasterServerInterface::SetIPAddress(const std::string& address)
{
    RakNet::SystemAddress parsed;
    if (parsed.FromString(address))
    {
        m_Address.binaryAddress = parsed.binaryAddress;
        return;
    }
    std::optional<std::string> resolved = DNSLookup(address);
    if (resolved && parsed.FromString(*resolved))
        m_Address.binaryAddress = parsed.binaryAddress;
    else
        ErrorString(kResolveError);
}

void MasterServerInterface::SetPort(int port)
{
    // Checked before the narrowing cast, which would turn 65536 into 0. A rejected port leaves the
    // old one in place.
    if (port < 0 || port > 65535)
    {
        ErrorString(NetworkFormat("Master server port %d is out of range", port).c_str());
        return;
    }
    m_Address.port = static_cast<unsigned short>(port);
}

bool MasterServerInterface::ResolveAddress()
{
    return ResolveServiceAddress(m_Address, GetServiceDefaultHost(kServiceMasterServer), kResolveError);
}

// Returning true means only that the attempt has begun; its outcome arrives later as a packet in
// ProcessPacket.
bool MasterServerInterface::ConnectToMasterServer()
{
    ResolveAddress();
    if (!m_Peer->IsActive())
    {
        RakNet::SocketDescriptor sd(0, nullptr);
        // The first argument allows a single connection, so an old master server has to be dropped
        // before another can be reached. HandleRedirect does this through DropOwnConnection.
        if (!m_Peer->Startup(1, 30, &sd, 1))
        {
            Send(kMasterServerFailedToConnect, -2);
            return false;
        }
    }
    m_QueryClient.Attach(m_Peer);
    // Twelve attempts, 500 ms apart: about six seconds before the peer reports failure.
    if (!m_Peer->Connect(m_Address.ToString(false).c_str(), m_Address.port, nullptr, 0, 12, 500))
    {
        // With the one connection slot already taken, the error is logged but no failure event is
        // sent.
        if (m_Peer->NumberOfConnections() >= 1)
            ErrorString("Internal error while connecting to master server. Too many connected peers.");
        else
        {
            ErrorString("Internal error while attempting to connect to master server.");
            Send(kMasterServerFailedToConnect, -3);
        }
        return false;
    }
    return true;
}

// Returns true only if the network manager's peer is already connected to the master server.
// Otherwise it starts connecting, marks the registration as pending and returns false; the caller
// must then stop, and ProcessPacket carries on by calling RegisterHost.
bool MasterServerInterface::ConnectMasterServerForHost()
{
    ResolveAddress();
    NetworkManager* network = GetNetworkManagerPtr();
    if (network == nullptr)
        return false;
    RakNet::RakPeerInterface& peer = network->GetPeer();
    if (peer.IsActive() && peer.IsConnected(m_Address))
        return true;
    if (!peer.Connect(m_Address.ToString(false).c_str(), m_Address.port, nullptr, 0, 12, 500))
    {
        ErrorString("Internal error while attempting to connect to master server\n");
        Send(kMasterServerFailedToConnect, -5);
    }
    network->LogInfo(NetworkFormat("Attempting to connect to master server at %s:%d", m_Address.ToString(false).c_str(),
                                   int(m_Address.port)));
    m_RegistrationPending = true;
    return false;
}

// Rebuilds the row from the current server state and stores it only if a cell differs. Returns
// true if the stored row was replaced, false if it is unchanged or there is no network manager.
bool MasterServerInterface::BuildHostRow()
{
    NetworkManager* network = GetNetworkManagerPtr();
    if (network == nullptr)
        return false;
    char slots[kLocalAddressSlots * kLocalAddressSlotSize] = {};
    int count = GetLocalIPAddressList(slots);
    if (count <= 0)
    {
        ErrorString("Could not retrieve internal IP address. Host registration failed.");
        count = 0;
    }
    // Unless the server is dedicated, the host itself plays too and is added to both figures: 3
    // players with 4 connections allowed are published as 4 of 5.
    const int extra = m_DedicatedServer ? 0 : 1;
    RakNet::DatabaseCell cells[8];
    cells[0] = Number(network->GetUseNAT() ? 1 : 0);
    cells[1] = Text(m_GameName);
    cells[2] = Number(double(network->GetPlayers().size()) + extra);
    cells[3] = Number(double(network->GetMaxConnections()) + extra);
    cells[4] = Number(network->GetIncomingPassword().empty() ? 0 : 1);
    cells[5].isEmpty = false;
    // Only the filled slots are sent, as one block of count times kLocalAddressSlotSize bytes.
    // ReadHostList cuts the block up again by the same size.
    cells[5].binary.assign(slots, slots + size_t(count) * kLocalAddressSlotSize);
    cells[6] = Number(network->GetLocalPort());
    cells[7] = Text(m_Comment);
    // Before the first build m_HostRow has no cells to compare, so the row counts as changed.
    bool changed = m_HostRow.size() != 8;
    for (size_t i = 0; !changed && i < 8; ++i)
        changed = !SameCell(m_HostRow[i].cell, cells[i]);
    if (!changed)
        return false;
    m_HostRow.assign(8, RakNet::DatabaseCellUpdate());
    for (size_t i = 0; i < 8; ++i)
    {
        m_HostRow[i].columnName = kColumnNames[i];
        m_HostRow[i].columnType = kColumnTypes[i];
        m_HostRow[i].cell = cells[i];
    }
    return true;
}

// Runs in one pass if the connection is up, and otherwise in two: the first stores the arguments
// and starts connecting, the second comes from ProcessPacket with the stored values. Bad arguments
// or a server that isn't running are reported as events.
void MasterServerInterface::RegisterHost(const std::string& gameType, const std::string& gameName,
                                         const std::string& comment)
{
    // Calls during a pending registration or within two seconds of the last update are dropped
    // without an event.
    if (m_RegistrationPending || Now() - m_LastUpdateTime < 2.0)
        return;
    NetworkManager* network = GetNetworkManagerPtr();
    if (gameType.empty())
    {
        ErrorString("Empty game type given during host registration, aborting");
        Send(kMasterServerEventMessage, kRegistrationFailedGameType);
        return;
    }
    if (gameName.empty())
    {
        ErrorString("Empty game name given during host registration, aborting");
        Send(kMasterServerEventMessage, kRegistrationFailedGameName);
        return;
    }
    // A local port of 0 is taken to mean that no server is running.
    if (network == nullptr || network->GetLocalPort() == 0)
    {
        ErrorString("It's not possible to register a host until it is running.");
        Send(kMasterServerEventMessage, kRegistrationFailedNoServer);
        return;
    }
    // Stored before connecting, since ProcessPacket reads them back to repeat the registration.
    m_GameType = gameType;
    m_GameName = gameName;
    m_Comment = comment;
    m_HostClient.Attach(&network->GetPeer());
    if (!ConnectMasterServerForHost())
        return;
    // The result is ignored on purpose of the registration: the row is sent even if nothing in it
    // has changed.
    BuildHostRow();
    m_LastUpdateTime = Now();
    // No row identifier is passed, so this asks for a new row. The master server's identifier
    // comes back as kMasterServerRowIdentifier and is kept in m_RowID.
    m_HostClient.UpdateRow(m_Version, m_GameType, false, 0, m_HostRow, m_Address);
    network->LogFull(NetworkFormat("Sent host registration to master server, registering a %sNAT assisted game as\n "
                                   "\"%s\", %d, %d, %s, \"%s\"",
                                   network->GetUseNAT() ? "" : "non-", m_GameName.c_str(),
                                   int(m_HostRow[2].cell.number), int(m_HostRow[3].cell.number),
                                   m_HostRow[4].cell.number != 0 ? "password protected" : "not password protected",
                                   m_Comment.c_str()));
    m_HostRegistered = true;
}

// The row can be removed remotely only while connected and with a known identifier; the local
// registration is forgotten in either case.
void MasterServerInterface::UnregisterHost()
{
    NetworkManager* network = GetNetworkManagerPtr();
    if (network != nullptr && network->GetPeer().IsActive() && network->GetPeer().IsConnected(m_Address) &&
        m_RowID != -1)
    {
        m_HostClient.Attach(&network->GetPeer());
        m_HostClient.RemoveRow(m_GameType, static_cast<uint32_t>(m_RowID), m_Address);
    }
    if (network != nullptr && network->IsServer())
        m_HostClient.Detach();
    // Cleared only now because RemoveRow above needs both m_RowID and m_GameType.
    m_RowID = -1;
    m_GameType.clear();
    m_GameName.clear();
    m_Comment.clear();
    m_HostRegistered = false;
}

void MasterServerInterface::QueryHostList(const std::string& gameType)
{
    // Set even when the call goes no further, so continued asking keeps NetworkUpdate from closing
    // the connection as idle.
    m_LastQueryTime = Now();
    if (m_QueryPending)
        return;
    if (gameType.empty())
    {
        ErrorString("Empty game type given in QueryHostList(), aborting query.");
        return;
    }
    // Kept for the repeated query after connecting and for ReadHostList, which labels the hosts it
    // reads with this type.
    m_GameType = gameType;
    ResolveAddress();
    if (m_Peer->IsActive() && m_Peer->IsConnected(m_Address))
    {
        m_QueryClient.Attach(m_Peer);
        m_QueryClient.QueryTable(m_Version, m_GameType, m_Address);
        return;
    }
    ConnectToMasterServer();
    // ProcessPacket sees this flag when the connection is accepted and runs the query again, this
    // time over the open connection.
    m_QueryPending = true;
}

// Closes only the query connection. A host registration uses the network manager's peer and is not
// affected.
void MasterServerInterface::DropOwnConnection()
{
    if (m_Peer)
        m_Peer->Shutdown(200, 0, RakNet::LOW_PRIORITY);
    m_QueryClient.Detach();
}

void MasterServerInterface::SendHostUpdate()
{
    // The order matters. BuildHostRow stores the new row, so if it ran without a connection, the
    // next call would find no change and send nothing.
    if (!ConnectMasterServerForHost() || !BuildHostRow())
        return;
    // Needs no null check: ConnectMasterServerForHost returns true only when there is a network
    // manager.
    NetworkManager* network = GetNetworkManagerPtr();
    m_LastUpdateTime = Now();
    m_HostClient.Attach(&network->GetPeer());
    // Without an identifier the row is sent as a new one; with it, the existing row is updated in
    // place.
    if (m_RowID == -1)
    {
        m_HostClient.UpdateRow(m_Version, m_GameType, false, 0, m_HostRow, m_Address);
        network->LogInfo("Sent new host update to master server");
    }
    else
    {
        m_HostClient.UpdateRow(m_Version, m_GameType, true, static_cast<uint32_t>(m_RowID), m_HostRow, m_Address);
        network->LogInfo(NetworkFormat("Sent host update to master server with identifier %d", m_RowID));
    }
    m_HostRegistered = true;
}

void MasterServerInterface::NetworkUpdate()
{
    if (m_Peer == nullptr)
        return;
    // m_UpdateRate is in seconds, and zero or less turns the updates off. With a rate of 10 and a
    // last update at 100, the next check comes after 110. An unchanged row leaves m_LastUpdateTime
    // as it was, so the comparison is then repeated on each call until something differs.
    if (m_UpdateRate > 0 && m_HostRegistered && Now() - m_LastUpdateTime > m_UpdateRate && m_GameName.size() > 1 &&
        !m_RegistrationPending)
        SendHostUpdate();
    if (!m_Peer->IsActive())
        return;
    // With no host registered or pending, the query connection is closed once 20 seconds have
    // passed since the last query. A later QueryHostList starts the peer again.
    if (!m_HostRegistered && !m_RegistrationPending && Now() - m_LastQueryTime > 20.0)
    {
        m_Peer->Shutdown(50, 0, RakNet::LOW_PRIORITY);
        return;
    }
    while (RakNet::Packet* packet = m_Peer->Receive())
    {
        ProcessPacket(*packet);
        m_Peer->DeallocatePacket(packet);
        // Handling a packet can shut the peer down, as a redirect does, so its state is checked
        // again before the next Receive.
        if (m_Peer == nullptr || !m_Peer->IsActive())
            break;
    }
}

// Returns the settings to their defaults and drops the host data. The peer is shut down but not
// destroyed, so it can be started again by a later query.
void MasterServerInterface::NetworkOnApplicationQuit()
{
    if (m_Peer)
        m_Peer->Shutdown(100, 0, RakNet::LOW_PRIORITY);
    m_HostList.clear();
    m_Address.binaryAddress = 0;
    m_Address.port = kDefaultMasterServerPort;
    m_GameType.clear();
    m_GameName.clear();
    m_Comment.clear();
    m_RegistrationPending = false;
    m_QueryPending = false;
    m_RowID = -1;
    m_HostRegistered = false;
    m_UpdateRate = 10;
    m_DedicatedServer = false;
}

void MasterServerInterface::ProcessPacket(const RakNet::Packet& packet)
{
    // Guards the read of data[0], the message identifier, further down.
    if (packet.length == 0)
        return;
    NetworkManager* network = GetNetworkManagerPtr();
    auto info = [&](const std::string& text)
    {
        if (network)
            network->LogInfo(text);
    };
    const std::string from = packet.systemAddress.ToString();
    RakNet::BitStream stream(packet.data, packet.length);
    // Skips the identifier byte, so the handlers start reading at the payload.
    stream.IgnoreBits(8);
    switch (packet.data[0])
    {
    case RakNet::ID_CONNECTION_REQUEST_ACCEPTED:
        info(NetworkFormat("Connected to master server at %s", from.c_str()));
        if (m_RegistrationPending)
        {
            // Must be cleared before the call, because RegisterHost returns at once while a
            // registration is pending.
            m_RegistrationPending = false;
            // Copies, because RegisterHost takes references and assigns to these same members.
            const std::string type = m_GameType, name = m_GameName, comment = m_Comment;
            RegisterHost(type, name, comment);
        }
        if (m_QueryPending)
        {
            // Cleared first for the same reason: QueryHostList sends nothing while a query is
            // pending.
            m_QueryPending = false;
            QueryHostList(m_GameType);
        }
        return;
    case RakNet::ID_CONNECTION_ATTEMPT_FAILED:
        ErrorString(NetworkFormat("Failed to connect to master server at %s", from.c_str()).c_str());
        Send(kMasterServerFailedToConnect, 15);
        m_RegistrationPending = false;
        m_HostRegistered = false;
        return;
    case RakNet::ID_ALREADY_CONNECTED:
        if (network)
            network->LogError("Already connected to the master server, the server probably hasn't cleaned up because "
                              "of an abrupt disconnection.");
        Send(kMasterServerFailedToConnect, 16);
        m_QueryPending = false;
        return;
    case RakNet::ID_DISCONNECTION_NOTIFICATION:
        info("Disconnected from master server");
        Send(kMasterServerDisconnected, 19);
        m_QueryPending = false;
        return;
    case RakNet::ID_CONNECTION_LOST:
        // A server repairs its registration without telling the game: SendHostUpdate finds no
        // connection and starts one, and its acceptance leads back to RegisterHost. Without a
        // server the loss is reported as an event.
        if (network && network->IsServer())
        {
            info("Lost connection to master server, reconnecting and resending host info");
            m_RegistrationPending = false;
            m_HostRegistered = false;
            SendHostUpdate();
        }
        else
        {
            ErrorString("Connection with master server lost");
            Send(kMasterServerDisconnected, 20);
            m_QueryPending = false;
        }
        return;
    case RakNet::ID_CONNECTION_BANNED:
        ErrorString("Temporarily banned from the master server");
        Send(kMasterServerFailedToConnect, 22);
        return;
    case RakNet::ID_DATABASE_QUERY_REPLY:
        info("Incoming host list query response from master server.");
        ReadHostList(stream);
        return;
    case RakNet::ID_DATABASE_UNKNOWN_TABLE:
        ErrorString("Unkown game type");
        return;
    case RakNet::ID_DATABASE_INCORRECT_PASSWORD:
        ErrorString("Incorrect master server password");
        return;
    case kMasterServerRowIdentifier:
    {
        uint32_t id = 0;
        // A message too short for the identifier is dropped before m_RowID or the game hears of
        // it.
        if (!stream.Read(id))
        {
            ErrorString(NetworkFormat("Truncated row identifier from master server %s dropped", from.c_str()).c_str());
            return;
        }
        info(NetworkFormat("Received identifier %u from master server", id));
        Send(kMasterServerEventMessage, kRegistrationSucceeded);
        // From here on SendHostUpdate changes this row and UnregisterHost can remove it; -1 stands
        // for no row.
        m_RowID = static_cast<int>(id);
        return;
    }
    case kMasterServerRedirect:
        HandleRedirect(stream);
        return;
    case kMasterServerTextMessage:
    {
        int32_t n = 0;
        // The length comes from the message, so it is checked against the bits really left before
        // a string of that size is allocated. The product is taken in 64 bits: a length of
        // 536870912 times 8 would wrap to 0 in 32 bits and pass.
        if (stream.Read(n) && n >= 1 && uint64_t(n) * 8 <= stream.GetNumberOfUnreadBits())
        {
            std::string text(size_t(n), '\0');
            stream.ReadBits(reinterpret_cast<unsigned char*>(text.data()), size_t(n) * 8, true);
            LogString(NetworkFormat("Message from master server: %s", text.c_str()).c_str());
        }
        return;
    }
    default:
        if (network)
            network->LogError(
                NetworkFormat("Unknown message from master server (%s) %d", from.c_str(), int(packet.data[0])));
        return;
    }
}

// Replaces m_HostList with the rows of a query reply. Columns 4 to 11 are the eight that
// BuildHostRow publishes, shifted by four: its port in column 6 is read here from column 10.
// Column 12 holds the GUID.
void MasterServerInterface::ReadHostList(RakNet::BitStream& stream)
{
    RakNet::DatabaseTable table;
    const bool read = RakNet::ReadTable(stream, table);
    // Cleared even if the table can't be read, so hosts from an earlier query never remain under a
    // newer reply.
    m_HostList.clear();
    if (read)
        for (const RakNet::DatabaseRow& row : table.rows)
        {
            // Gives null both for a column the row doesn't have and for an empty cell, so short
            // rows need no separate check.
            auto cell = [&](size_t i) -> const RakNet::DatabaseCell*
            { return i < row.cells.size() && !row.cells[i].isEmpty ? &row.cells[i] : nullptr; };
            auto number = [&](size_t i) { return cell(i) ? static_cast<int>(cell(i)->number) : 0; };
            // A host needs a name, addresses, a port other than 0 and a GUID. A row lacking one of
            // them is skipped and the rest are still read; the other numbers fall back to 0 and
            // the comment to an empty string.
            if (!cell(5) || !cell(9) || cell(9)->binary.empty() || number(10) == 0 || !cell(12))
            {
                ErrorString("Received malformed data in the host list from the master server\n");
                continue;
            }
            HostData host;
            host.gameType = m_GameType;
            host.useNat = number(4);
            host.gameName = cell(5)->text;
            host.connectedPlayers = number(6);
            host.playerLimit = number(7);
            host.passwordProtected = number(8) != 0;
            host.port = number(10);
            host.comment = cell(11) ? cell(11)->text : std::string();
            host.guid = cell(12)->text;
            const std::vector<unsigned char>& ips = cell(9)->binary;
            // A block that isn't a whole number of slots can't be divided up reliably. The host is
            // still listed, but with no addresses.
            if (ips.size() % kLocalAddressSlotSize != 0)
                // An integer conversion: the size is a count of bytes.
                ErrorString(
                    NetworkFormat("Malformed data inside IP information packet. Size was %zu", ips.size()).c_str());
            else
                for (size_t slot = 0; slot < ips.size() / kLocalAddressSlotSize; ++slot)
                {
                    const char* text = reinterpret_cast<const char*>(ips.data() + slot * kLocalAddressSlotSize);
                    // Bounded by the slot size, since an address that fills its slot has no
                    // terminating zero.
                    const size_t length = strnlen(text, kLocalAddressSlotSize);
                    // The first empty slot ends the address list; later ones are not looked at.
                    if (length == 0)
                        break;
                    host.IP.emplace_back(text, length);
                }
            m_HostList.push_back(std::move(host));
        }
    // Sent even when the table was unreadable or rows were skipped, so the list may be empty when
    // the event arrives.
    Send(kMasterServerEventMessage, kHostListReceived);
}

// Moves to another master server and facilitator. A running server registers again at the new
// address; otherwise the last host list query is repeated there.
void MasterServerInterface::HandleRedirect(RakNet::BitStream& stream)
{
    RakNet::SystemAddress master, facilitator;
    // Both addresses are read before any state changes, so a truncated message leaves the current
    // servers in use.
    if (!ReadAddress(stream, master) || !ReadAddress(stream, facilitator))
    {
        ErrorString("Truncated redirect from master server dropped");
        return;
    }
    NetworkManager* network = GetNetworkManagerPtr();
    // Needed after m_Address is overwritten, to close the connection to the old server and to tell
    // the network manager about it.
    const RakNet::SystemAddress previous = m_Address;
    if (network != nullptr)
    {
        network->ChangeFacilitator(facilitator);
        network->SetPreviousMasterServerAddress(previous);
    }
    m_Address = master;
    // Both flags described the old server. SendHostUpdate sets the pending flag again when it
    // starts connecting to the new one.
    m_RegistrationPending = false;
    m_HostRegistered = false;
    if (network != nullptr && network->IsServer())
    {
        network->GetPeer().CloseConnection(previous, true, 0, RakNet::LOW_PRIORITY);
        network->LogInfo(NetworkFormat("Redirecting master server host updates to %s", master.ToString().c_str()));
        network->LogInfo(NetworkFormat("Changing facilitator location to %s", facilitator.ToString().c_str()));
        SendHostUpdate();
    }
    else
    {
        if (network)
        {
            network->LogInfo(
                NetworkFormat("Redirecting master server host list queries to %s", master.ToString().c_str()));
            network->LogInfo(NetworkFormat("Changing facilitator location to %s", facilitator.ToString().c_str()));
        }
        // Comes before the query because m_Peer allows only one connection, which the old master
        // server would still occupy.
        DropOwnConnection();
        QueryHostList(m_GameType);
    }
}
