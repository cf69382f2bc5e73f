#pragma once
// The on-disk records of archive containers and the readers of their headers
// and tables. Four signatures exist: "QueltFS" (current layout), "QueltWeb"
// (legacy LZMA stream, or the current layout under the old signature when its
// version is 6), "QueltRaw" (legacy stored stream) and "QueltArchive" (older
// block archive). All integers are big-endian.
//
// Plain data and free functions: no shared state. The read functions work on
// the caller's FileAccessor, which belongs to one thread at a time.
#include "Runtime/Core/Allocator/STLAllocator.h"
#include "Runtime/Core/Containers/dynamic_array.h"
#include "Runtime/Core/Utilities/QueltStr.h"

#include <cstdint>
#include <vector>

class FileAccessor;

// Compression types: the low 6 bits of the archive flags and block flags.
enum ArchiveCompression
{
    kArchiveCompressionStored = 0,
    kArchiveCompressionLZMA = 1,
    kArchiveCompressionLZ4 = 2,
    kArchiveCompressionLZ4High = 3,
    kArchiveCompressionCount = 4, // 4 to 63 have no codec
};

enum ArchiveFlags
{
    kArchiveFlagCompressionMask = 0x3F,
    kArchiveFlagNodesInBlockTable = 0x40,
    kArchiveFlagBlockTableAtEnd = 0x80,
    kArchiveFlagLegacyWebSignature = 0x100,
    kArchiveFlagKnownMask = 0x1FF, // any other bit makes a header invalid
};

enum StorageBlockFlags
{
    kBlockFlagCompressionMask = 0x3F,
    kBlockFlagStreamed = 0x40,
};

enum ArchiveNodeFlags
{
    kNodeFlagDirectory = 1,
    kNodeFlagSerializedFile = 4,
};

// Results of the archive code.
enum ArchiveReadResult
{
    kArchiveReadOK = 0,
    kArchiveReadIncomplete = 1, // a field or section could not be read whole
    kArchiveReadInvalid = -1,   // not an archive, inconsistent, or a decoder failed
    kArchiveReadUnreadable = -2 // the archive file could not be read
};

extern const char kArchiveSignatureFS[];      // "QueltFS"
extern const char kArchiveSignatureWeb[];     // "QueltWeb"
extern const char kArchiveSignatureRaw[];     // "QueltRaw"
extern const char kArchiveSignatureArchive[]; // "QueltArchive"

const uint32_t kArchiveCurrentVersion = 6;
const uint32_t kArchiveOlderBlockVersion = 5;
const uint32_t kArchiveBlocksInfoHashSize = 16;
const uint32_t kArchiveLegacyWebSignatureFieldSize = 10; // "QueltWeb", NUL, one zero byte
const uint32_t kArchiveLegacySizeFieldSize = 8;          // after the 5 LZMA property bytes
const uint32_t kArchiveLZMAPropertiesSize = 5;
const uint32_t kStorageBlockRecordSize = 10;
const uint32_t kArchiveNodeRecordMinSize = 21; // offset, size, flags and the path's NUL

// One row of the block table.
struct StorageBlock
{
    uint32_t uncompressedSize = 0;
    uint32_t compressedSize = 0; // the stored size
    uint16_t flags = 0;

    int GetCompression() const { return flags & kBlockFlagCompressionMask; }
    bool IsStreamed() const { return (flags & kBlockFlagStreamed) != 0; }
    // A block whose stored size equals its uncompressed size holds its bytes as
    // they are, whatever its type says.
    bool IsStoredAsIs() const
    {
        return GetCompression() == kArchiveCompressionStored || compressedSize == uncompressedSize;
    }
};

// One row of the node table.
struct ArchiveNode
{
    uint64_t offset = 0; // in the uncompressed data
    uint64_t size = 0;
    uint32_t flags = 0;
    QueltStr path;
};

typedef dynamic_array<StorageBlock> StorageBlockList;
typedef std::vector<ArchiveNode, stl_allocator<ArchiveNode, kMemFile>> ArchiveNodeList;

// The header record. Default construction gives the writer's defaults.
struct ArchiveStorageHeader
{
    QueltStr signature;
    uint32_t version;
    QueltStr engineVersion;
    QueltStr engineRevision;
    uint64_t size;                       // total file size
    uint32_t compressedBlocksInfoSize;   // stored blocks-info size
    uint32_t uncompressedBlocksInfoSize; // decoded blocks-info size
    uint32_t flags;

    ArchiveStorageHeader();

    int GetBlocksInfoCompression() const { return int(flags & kArchiveFlagCompressionMask); }
    bool HasNodesInBlockTable() const { return (flags & kArchiveFlagNodesInBlockTable) != 0; }
    bool IsBlockTableAtEnd() const { return (flags & kArchiveFlagBlockTableAtEnd) != 0; }
    // "QueltWeb" or "QueltRaw" read as a legacy stream.
    bool IsLegacyStream() const;
    bool IsOlderBlockArchive() const;

    // Bytes of the current-layout header as stored (26 + the two string
    // lengths + the signature field, 10 for the legacy-signature mode); for
    // the legacy streams the header size field.
    uint64_t GetHeaderSize() const;
    // Current layout: false when the table is at the end and the total size is 0.
    bool GetBlocksInfoPosition(uint64_t& position) const;
    // Absolute position of the first block's stored bytes.
    uint64_t GetDataOffset() const;
    // Bytes that must have arrived before the tables can be read.
    uint64_t GetBytesNeededBeforeTables() const;
};

// Reads one string up to its NUL (or the end) and compares it with the four
// signatures. The accessor must be at the start of the data.
bool IsArchiveStream(FileAccessor& file);

// Reads the signature at the current position. A "QueltWeb" file with version
// 6 comes back as "QueltFS" with the file left just after the signature, so
// that ReadArchiveHeader reads it as the current layout. -1 when the signature
// is none of the four.
int ReadArchiveSignature(FileAccessor& file, QueltStr& signature);

// Current layout, from just after the signature (the signature given is kept
// in the record). 0, 1 incomplete or -1 invalid.
int ReadArchiveHeader(FileAccessor& file, const QueltStr& signature, ArchiveStorageHeader& header);

// Writes the current-layout header at the current position (with
// kArchiveFlagLegacyWebSignature the 10-byte "QueltWeb" signature field).
bool WriteArchiveHeader(FileAccessor& file, const ArchiveStorageHeader& header);

// Legacy stream header, from just after the signature. The stream becomes one
// block (streamed; LZMA for "QueltWeb", stored for "QueltRaw") whose stored
// size is the last stored end as written: the reader drops the 8-byte size
// field of a "QueltWeb" stream itself.
int ReadLegacyStreamHeader(FileAccessor& file, const QueltStr& signature, ArchiveStorageHeader& header,
                           StorageBlockList& blocks);

// The directory at the start of a legacy stream's uncompressed bytes, read
// from the current position. Node ranges past dataSize make it invalid.
int ReadLegacyDirectory(FileAccessor& file, uint64_t dataSize, ArchiveNodeList& nodes);

// "QueltArchive", from just after the signature.
int ReadOlderBlockArchive(FileAccessor& file, ArchiveStorageHeader& header, StorageBlockList& blocks,
                          ArchiveNodeList& nodes);

// The decoded blocks-info section at the current position; sectionEnd is the
// position where the section ends (counts that could not fit before it are
// refused before anything is allocated).
int ReadBlocksInfo(FileAccessor& file, uint64_t sectionEnd, bool withNodes, uint8_t hash[kArchiveBlocksInfoHashSize],
                   StorageBlockList& blocks, ArchiveNodeList& nodes);

// A stored block's two sizes are equal, and a compressed block's
// uncompressed size is one its stored bytes can decode to.
bool StorageBlockSizesAreConsistent(const StorageBlock& block);
// Every block's sizes consistent and node ranges within the data.
bool ArchiveTablesAreConsistent(const StorageBlockList& blocks, const ArchiveNodeList& nodes);

// Legacy directory rule: no extension, "assets" or "sharedAssets".
bool IsLegacySerializedFileName(const char* path);
