/*
 * Turns table cells, cell updates and whole tables into bits and back, and builds the requests a
 * client sends to a table server. Each Write function has a Read function that takes the same
 * fields in the same order, so the two must change together. A cell does not carry its own type:
 * an update sends the type just before the cell, and a table sends it once per column. The
 * client's requests are built in a local stream, with the message ID first, and all leave through
 * SendStream.
 */
#include "Compat/RakNet/LightweightDatabase.h"

#include "Compat/RakNet/RakPeer.h"
#include "Compat/RakNet/StringCompressor.h"

namespace RakNet
{
void WriteCell(BitStream& stream, DatabaseCellType type, const DatabaseCell& cell)
{
    // One bit tells whether a value follows, so an empty cell costs a single bit and a numeric one
    // 1 + 64.
    stream.Write(!cell.isEmpty);
    if (cell.isEmpty)
        return;
    switch (type)
    {
    case kCellNumeric:
        stream.Write(cell.number);
        break;
    case kCellText:
        StringCompressor::Instance()->EncodeString(cell.text, kDatabaseTextLength, stream);
        break;
    case kCellBinary:
        // The length goes first because the reader sizes its buffer from it. Three bytes take 1 +
        // 32 + 24 = 57 bits.
        stream.Write<uint32_t>(static_cast<uint32_t>(cell.binary.size()));
        if (!cell.binary.empty())
            stream.WriteBits(cell.binary.data(), cell.binary.size() * 8, true);
        break;
    }
}

// The type must be the one the cell was written with, since the stream cannot show a mismatch. The
// cell is reset first, so nothing of an earlier value survives.
bool ReadCell(BitStream& stream, DatabaseCellType type, DatabaseCell& cell)
{
    cell = DatabaseCell();
    bool present = false;
    if (!stream.Read(present))
        return false;
    // An absent value is a valid empty cell and not a failure.
    if (!present)
        return true;
    cell.isEmpty = false;
    switch (type)
    {
    case kCellNumeric:
        return stream.Read(cell.number);
    case kCellText:
        return StringCompressor::Instance()->DecodeString(cell.text, kDatabaseTextLength, stream);
    case kCellBinary:
    {
        // A size of 100 needs 800 unread bits. Exactly kDatabaseBinaryLimit bytes are still
        // accepted.
        uint32_t size = 0;
        // The size is bounded by the bits left before anything is made.
        if (!stream.Read(size) || size > kDatabaseBinaryLimit || uint64_t(size) * 8 > stream.GetNumberOfUnreadBits())
            return false;
        cell.binary.resize(size);
        return size == 0 || stream.ReadBits(cell.binary.data(), size_t(size) * 8, true);
    }
    }
    // Reached only for a type outside the three known ones.
    return false;
}

void WriteCellUpdate(BitStream& stream, const DatabaseCellUpdate& update)
{
    StringCompressor::Instance()->EncodeString(update.columnName, kDatabaseColumnNameLength, stream);
    // The type has to come before the cell, as the reader needs it to choose how to read the
    // value.
    stream.Write<unsigned char>(update.columnType);
    WriteCell(stream, update.columnType, update.cell);
}

bool ReadCellUpdate(BitStream& stream, DatabaseCellUpdate& update)
{
    // Read as a plain number and checked before the cast, so a byte from 3 to 255 is refused and
    // never becomes a cell type.
    unsigned char type = 0;
    if (!StringCompressor::Instance()->DecodeString(update.columnName, kDatabaseColumnNameLength, stream) ||
        !stream.Read(type) || type > kCellBinary)
        return false;
    update.columnType = static_cast<DatabaseCellType>(type);
    return ReadCell(stream, update.columnType, update.cell);
}

void WriteTable(BitStream& stream, const DatabaseTable& table)
{
    stream.Write<uint16_t>(static_cast<uint16_t>(table.columns.size()));
    for (const DatabaseColumn& column : table.columns)
    {
        StringCompressor::Instance()->EncodeString(column.name, kDatabaseColumnNameLength, stream);
        stream.Write<unsigned char>(column.type);
    }
    stream.Write<uint32_t>(static_cast<uint32_t>(table.rows.size()));
    for (const DatabaseRow& row : table.rows)
    {
        stream.Write(row.rowId);
        // The columns decide how many cells go out. A row with one cell in a table of three
        // columns gets two empty cells, and cells beyond the last column are left out.
        for (size_t c = 0; c < table.columns.size(); ++c)
            WriteCell(stream, table.columns[c].type, c < row.cells.size() ? row.cells[c] : DatabaseCell());
    }
}

// Reads the columns first, since their types are needed to read the cells of each row. Every
// failure empties the table, so a caller never sees half of one. Bits behind the last row are left
// unread and do not count as an error.
bool ReadTable(BitStream& stream, DatabaseTable& table)
{
    table = DatabaseTable();
    uint16_t columns = 0;
    if (!stream.Read(columns))
        return false;
    for (uint16_t c = 0; c < columns; ++c)
    {
        DatabaseColumn column;
        unsigned char type = 0;
        if (!StringCompressor::Instance()->DecodeString(column.name, kDatabaseColumnNameLength, stream) ||
            !stream.Read(type) || type > kCellBinary)
        {
            table = DatabaseTable();
            return false;
        }
        column.type = static_cast<DatabaseCellType>(type);
        table.columns.push_back(column);
    }
    // With three columns a row takes at least 32 + 3 = 35 bits, so ten rows need 350. The product
    // is made in 64 bits, as a large row count would wrap in 32.
    uint32_t rows = 0;
    // Each row takes at least its identifier and one bit per column.
    if (!stream.Read(rows) || uint64_t(rows) * (32 + columns) > stream.GetNumberOfUnreadBits())
    {
        table = DatabaseTable();
        return false;
    }
    for (uint32_t r = 0; r < rows; ++r)
    {
        DatabaseRow row;
        if (!stream.Read(row.rowId))
        {
            table = DatabaseTable();
            return false;
        }
        // Gives every row exactly one cell per column before any is read.
        row.cells.resize(columns);
        for (uint16_t c = 0; c < columns; ++c)
            if (!ReadCell(stream, table.columns[c].type, row.cells[c]))
            {
                table = DatabaseTable();
                return false;
            }
        table.rows.push_back(std::move(row));
    }
    return true;
}

// Returns false without sending when no peer is attached. All requests share ordering channel 0,
// so an update followed by a query to the same server keeps that order.
bool LightweightDatabaseClient::SendStream(const BitStream& stream, const SystemAddress& server)
{
    return m_Peer != nullptr && m_Peer->Send(&stream, HIGH_PRIORITY, RELIABLE_ORDERED, 0, server, false);
}

// Does not wait for the table: the result only reports the send, and the reply arrives later as a
// packet of the peer.
bool LightweightDatabaseClient::QueryTable(const std::vector<unsigned char>& prefix, const std::string& tableName,
                                           const SystemAddress& server)
{
    BitStream out;
    out.Write<unsigned char>(ID_DATABASE_QUERY_REQUEST);
    for (unsigned char b : prefix)
        out.Write(b);
    StringCompressor::Instance()->EncodeString(tableName, kDatabaseTableNameLength, out);
    out.Write0();                // no password
    out.Write<unsigned char>(0); // column names
    out.Write<unsigned char>(0); // filters
    out.Write<unsigned char>(0); // row identifiers
    return SendStream(out, server);
}

bool LightweightDatabaseClient::UpdateRow(const std::vector<unsigned char>& prefix, const std::string& tableName,
                                          bool hasRowId, uint32_t rowId, const std::vector<DatabaseCellUpdate>& updates,
                                          const SystemAddress& server)
{
    BitStream out;
    out.Write<unsigned char>(ID_DATABASE_UPDATE_ROW);
    for (unsigned char b : prefix)
        out.Write(b);
    StringCompressor::Instance()->EncodeString(tableName, kDatabaseTableNameLength, out);
    out.Write0();
    out.Write<unsigned char>(1);
    // This bit tells the reader whether 32 bits of row identifier follow. When it is false, the
    // rowId argument is ignored.
    out.Write(hasRowId);
    if (hasRowId)
        out.Write(rowId);
    out.Write<unsigned char>(static_cast<unsigned char>(updates.size()));
    for (const DatabaseCellUpdate& update : updates)
        WriteCellUpdate(out, update);
    return SendStream(out, server);
}

// Takes no prefix, unlike the other two requests, so the table name follows the message ID
// directly.
bool LightweightDatabaseClient::RemoveRow(const std::string& tableName, uint32_t rowId, const SystemAddress& server)
{
    BitStream out;
    out.Write<unsigned char>(ID_DATABASE_REMOVE_ROW);
    StringCompressor::Instance()->EncodeString(tableName, kDatabaseTableNameLength, out);
    out.Write0();
    out.Write(rowId);
    return SendStream(out, server);
}
} // namespace RakNet
