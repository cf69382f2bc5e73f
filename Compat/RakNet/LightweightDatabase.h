#pragma once
// The lightweight database messages between a client and a table server:
// cell updates, the table of a query reply, and the client that sends the
// query (75), row update (76) and row removal (77) requests through a peer.
// Values in network byte order; texts through the string compressor. Reads
// check every count against the bits left. One thread at a time.

#include "Compat/RakNet/BitStream.h"
#include "Compat/RakNet/RakNetTypes.h"

#include <cstdint>
#include <string>
#include <vector>

namespace RakNet
{
class RakPeerInterface;

enum LightweightDatabaseMessage : unsigned char
{
    ID_DATABASE_QUERY_REQUEST = 75,
    ID_DATABASE_UPDATE_ROW = 76,
    ID_DATABASE_REMOVE_ROW = 77,
    ID_DATABASE_QUERY_REPLY = 78,
    ID_DATABASE_UNKNOWN_TABLE = 79,
    ID_DATABASE_INCORRECT_PASSWORD = 80,
};

enum DatabaseCellType : unsigned char
{
    kCellNumeric = 0,
    kCellText = 1,
    kCellBinary = 2,
};

constexpr size_t kDatabaseColumnNameLength = 64;
constexpr size_t kDatabaseTableNameLength = 32;
constexpr size_t kDatabaseTextLength = 4095;
constexpr uint32_t kDatabaseBinaryLimit = 65536;

struct DatabaseCell
{
    bool isEmpty = true;
    double number = 0;
    std::string text;
    std::vector<unsigned char> binary;
};

struct DatabaseCellUpdate
{
    std::string columnName;
    DatabaseCellType columnType = kCellNumeric;
    DatabaseCell cell;
};

struct DatabaseColumn
{
    std::string name;
    DatabaseCellType type = kCellNumeric;
};

struct DatabaseRow
{
    uint32_t rowId = 0;
    std::vector<DatabaseCell> cells; // one per column
};

struct DatabaseTable
{
    std::vector<DatabaseColumn> columns;
    std::vector<DatabaseRow> rows;
};

void WriteCell(BitStream& stream, DatabaseCellType type, const DatabaseCell& cell);
bool ReadCell(BitStream& stream, DatabaseCellType type, DatabaseCell& cell);
void WriteCellUpdate(BitStream& stream, const DatabaseCellUpdate& update);
bool ReadCellUpdate(BitStream& stream, DatabaseCellUpdate& update);
void WriteTable(BitStream& stream, const DatabaseTable& table);
// False, with the table emptied, for anything malformed.
bool ReadTable(BitStream& stream, DatabaseTable& table);

// The client side: attached to a peer, it sends the requests; replies come
// back as the peer's packets.
class LightweightDatabaseClient
{
public:
    void Attach(RakPeerInterface* peer) { m_Peer = peer; }
    void Detach() { m_Peer = nullptr; }
    RakPeerInterface* GetPeer() const { return m_Peer; }

    // prefix: bytes sent right after the message ID (the protocol version).
    bool QueryTable(const std::vector<unsigned char>& prefix, const std::string& tableName,
                    const SystemAddress& server);
    bool UpdateRow(const std::vector<unsigned char>& prefix, const std::string& tableName, bool hasRowId,
                   uint32_t rowId, const std::vector<DatabaseCellUpdate>& updates, const SystemAddress& server);
    bool RemoveRow(const std::string& tableName, uint32_t rowId, const SystemAddress& server);

private:
    bool SendStream(const BitStream& stream, const SystemAddress& server);
    RakPeerInterface* m_Peer = nullptr;
};
} // namespace RakNet
