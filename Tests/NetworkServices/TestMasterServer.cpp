#include "Tests/NetworkServices/TestMasterServer.h"

#include "Compat/RakNet/StringCompressor.h"

#include <algorithm>

namespace
{
const char* const kHostColumns[8] = {
    "NAT", "Game name", "Connected players", "Player limit", "Password protected", "IP address", "Port", "Comment"};
const RakNet::DatabaseCellType kHostTypes[8] = {RakNet::kCellNumeric, RakNet::kCellText,    RakNet::kCellNumeric,
                                                RakNet::kCellNumeric, RakNet::kCellNumeric, RakNet::kCellBinary,
                                                RakNet::kCellNumeric, RakNet::kCellText};
} // namespace

TestMasterServer::TestMasterServer(std::function<double()> clock) : m_Clock(std::move(clock)) {}

TestMasterServer::~TestMasterServer()
{
    m_Peer.Shutdown(0);
}

bool TestMasterServer::Start(unsigned short port)
{
    RakNet::SocketDescriptor sd(port, "127.0.0.1");
    if (!m_Peer.Startup(32, 1, &sd, 1))
        return false;
    m_Peer.SetMaximumIncomingConnections(32);
    return true;
}

unsigned short TestMasterServer::GetPort() const
{
    return m_Peer.GetInternalID().port;
}

void TestMasterServer::Update()
{
    while (RakNet::Packet* packet = m_Peer.Receive())
    {
        Handle(*packet);
        m_Peer.DeallocatePacket(packet);
    }
}

const std::vector<TestMasterServer::Row>* TestMasterServer::Rows(const std::string& table) const
{
    auto it = m_Tables.find(table);
    return it == m_Tables.end() ? nullptr : &it->second;
}

void TestMasterServer::Refuse(const RakNet::SystemAddress& to, const std::string& reason)
{
    if (m_Refused)
        m_Refused(reason);
    SendText(to, reason);
}

void TestMasterServer::Handle(const RakNet::Packet& packet)
{
    if (packet.length == 0)
        return;
    RakNet::BitStream in(packet.data, packet.length);
    in.IgnoreBits(8);
    switch (packet.data[0])
    {
    case RakNet::ID_NEW_INCOMING_CONNECTION:
        m_Clients.push_back(packet.systemAddress);
        return;
    case RakNet::ID_DISCONNECTION_NOTIFICATION:
    case RakNet::ID_CONNECTION_LOST:
        // A leaving server's rows go with it.
        for (auto& [name, rows] : m_Tables)
            rows.erase(
                std::remove_if(rows.begin(), rows.end(), [&](const Row& r) { return r.owner == packet.systemAddress; }),
                rows.end());
        m_Clients.erase(std::remove(m_Clients.begin(), m_Clients.end(), packet.systemAddress), m_Clients.end());
        return;
    case RakNet::ID_DATABASE_QUERY_REQUEST:
        Query(in, packet.systemAddress);
        return;
    case RakNet::ID_DATABASE_UPDATE_ROW:
        UpdateRow(in, packet);
        return;
    case RakNet::ID_DATABASE_REMOVE_ROW:
        RemoveRow(in, packet.systemAddress);
        return;
    default:
        return;
    }
}

void TestMasterServer::Query(RakNet::BitStream& in, const RakNet::SystemAddress& from)
{
    unsigned char version[3] = {};
    std::string table;
    bool password = false;
    unsigned char counts[3] = {};
    if (!in.Read(version[0]) || !in.Read(version[1]) || !in.Read(version[2]) ||
        !RakNet::StringCompressor::Instance()->DecodeString(table, RakNet::kDatabaseTableNameLength, in) ||
        !in.Read(password) || !in.Read(counts[0]) || !in.Read(counts[1]) || !in.Read(counts[2]))
        return Refuse(from, "Malformed query");
    auto it = m_Tables.find(table);
    RakNet::BitStream out;
    if (it == m_Tables.end())
    {
        out.Write<unsigned char>(RakNet::ID_DATABASE_UNKNOWN_TABLE);
        m_Peer.Send(&out, RakNet::HIGH_PRIORITY, RakNet::RELIABLE_ORDERED, 0, from, false);
        return;
    }
    RakNet::DatabaseTable reply;
    reply.columns = {{"Row", RakNet::kCellNumeric},
                     {"System address", RakNet::kCellText},
                     {"Owner port", RakNet::kCellNumeric},
                     {"Update time", RakNet::kCellNumeric}};
    for (int c = 0; c < 8; ++c)
        reply.columns.push_back({kHostColumns[c], kHostTypes[c]});
    reply.columns.push_back({"GUID", RakNet::kCellText});
    for (const Row& row : it->second)
    {
        RakNet::DatabaseRow r;
        r.rowId = row.id;
        r.cells.resize(13);
        r.cells[0].isEmpty = false;
        r.cells[0].number = row.id;
        r.cells[1].isEmpty = false;
        r.cells[1].text = row.owner.ToString(false);
        r.cells[2].isEmpty = false;
        r.cells[2].number = row.owner.port;
        r.cells[3].isEmpty = false;
        r.cells[3].number = row.updated;
        for (size_t c = 0; c < 8 && c < row.cells.size(); ++c)
            r.cells[4 + c] = row.cells[c].cell;
        // A host on a machine with no address but loopback lists none: the
        // address it registered from stands in.
        if (r.cells[9].binary.empty())
        {
            const std::string owner = row.owner.ToString(false);
            r.cells[9].isEmpty = false;
            r.cells[9].binary.assign(16, 0);
            std::copy(owner.begin(), owner.begin() + long(std::min<size_t>(owner.size(), 15)),
                      r.cells[9].binary.begin());
        }
        r.cells[12].isEmpty = false;
        r.cells[12].text = row.guid;
        reply.rows.push_back(std::move(r));
    }
    out.Write<unsigned char>(RakNet::ID_DATABASE_QUERY_REPLY);
    RakNet::WriteTable(out, reply);
    m_Peer.Send(&out, RakNet::HIGH_PRIORITY, RakNet::RELIABLE_ORDERED, 0, from, false);
}

void TestMasterServer::UpdateRow(RakNet::BitStream& in, const RakNet::Packet& packet)
{
    const RakNet::SystemAddress& from = packet.systemAddress;
    unsigned char version[3] = {};
    std::string table;
    bool password = false, hasRow = false;
    unsigned char mode = 0, count = 0;
    uint32_t rowId = 0;
    if (!in.Read(version[0]) || !in.Read(version[1]) || !in.Read(version[2]) ||
        !RakNet::StringCompressor::Instance()->DecodeString(table, RakNet::kDatabaseTableNameLength, in) ||
        !in.Read(password) || !in.Read(mode) || !in.Read(hasRow) || (hasRow && !in.Read(rowId)) || !in.Read(count))
        return Refuse(from, "Malformed row update");
    if (version[0] != 2 || table.empty())
        return Refuse(from, "Unsupported protocol version or table");
    // A row is the host's eight cells, each of its column's name and type.
    if (count != 8)
        return Refuse(from, "A host row has eight cells");
    std::vector<RakNet::DatabaseCellUpdate> cells(8);
    for (int c = 0; c < 8; ++c)
        if (!RakNet::ReadCellUpdate(in, cells[size_t(c)]) || cells[size_t(c)].columnName != kHostColumns[c] ||
            cells[size_t(c)].columnType != kHostTypes[c])
            return Refuse(from, "Bad cell in a host row");
    std::vector<Row>& rows = m_Tables[table];
    auto it = std::find_if(rows.begin(), rows.end(),
                           [&](const Row& r) { return hasRow && r.id == rowId && r.owner == from; });
    if (it == rows.end())
    {
        Row row;
        row.id = m_NextRow++;
        row.owner = from;
        row.guid = packet.guid.ToString();
        rows.push_back(row);
        it = rows.end() - 1;
    }
    it->cells = cells;
    it->updated = m_Clock ? m_Clock() : 0;
    RakNet::BitStream out;
    out.Write<unsigned char>(200);
    out.Write<uint32_t>(it->id);
    m_Peer.Send(&out, RakNet::HIGH_PRIORITY, RakNet::RELIABLE_ORDERED, 0, from, false);
}

void TestMasterServer::RemoveRow(RakNet::BitStream& in, const RakNet::SystemAddress& from)
{
    std::string table;
    bool password = false;
    uint32_t rowId = 0;
    if (!RakNet::StringCompressor::Instance()->DecodeString(table, RakNet::kDatabaseTableNameLength, in) ||
        !in.Read(password) || !in.Read(rowId))
        return Refuse(from, "Malformed row removal");
    auto it = m_Tables.find(table);
    if (it == m_Tables.end())
        return;
    // Only the row's owner removes it.
    it->second.erase(std::remove_if(it->second.begin(), it->second.end(),
                                    [&](const Row& r) { return r.id == rowId && r.owner == from; }),
                     it->second.end());
}

bool TestMasterServer::SendRedirect(const RakNet::SystemAddress& to, const RakNet::SystemAddress& master,
                                    const RakNet::SystemAddress& facilitator)
{
    RakNet::BitStream out;
    out.Write<unsigned char>(201);
    out.Write(master);
    out.Write(facilitator);
    return m_Peer.Send(&out, RakNet::HIGH_PRIORITY, RakNet::RELIABLE_ORDERED, 0, to, false);
}

bool TestMasterServer::SendText(const RakNet::SystemAddress& to, const std::string& text)
{
    RakNet::BitStream out;
    out.Write<unsigned char>(202);
    out.Write<int32_t>(static_cast<int32_t>(text.size()));
    out.WriteBits(reinterpret_cast<const unsigned char*>(text.data()), text.size() * 8, true);
    return m_Peer.Send(&out, RakNet::HIGH_PRIORITY, RakNet::RELIABLE_ORDERED, 0, to, false);
}
