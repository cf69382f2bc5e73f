/*
 * Translates between the big-endian byte layouts of four archive kinds and one common set of
 * records: an ArchiveStorageHeader, a block list and a node list. ReadArchiveSignature comes
 * first, and the signature it returns decides which reader fits: ReadArchiveHeader and then
 * ReadBlocksInfo, ReadLegacyStreamHeader and then ReadLegacyDirectory, or ReadOlderBlockArchive.
 * The readers carry on from the accessor's current position, so the order of field reads is the
 * format itself. Table counts are compared with the bytes left before a list is sized from them.
 * The table readers for the current layout do not compare nodes with blocks;
 * ArchiveTablesAreConsistent does that afterwards.
 */
#include "Runtime/Storage/Archive/ArchiveStorageHeader.h"

#include "Runtime/Core/Utilities/Compression.h"
#include "Runtime/Storage/FileSystem/FileAccessor.h"

#include <algorithm>
#include <cstring>

// These are arrays, not pointers, so sizeof counts the NUL: sizeof(kArchiveSignatureWeb) is 9,
// which WriteArchiveHeader uses as a byte count.
const char kArchiveSignatureFS[] = "QueltFS";
const char kArchiveSignatureWeb[] = "QueltWeb";
const char kArchiveSignatureRaw[] = "QueltRaw";
const char kArchiveSignatureArchive[] = "QueltArchive";

namespace
{
// A read that succeeds but delivers fewer bytes than asked counts as a failure, so callers do not
// go on with a half-filled buffer. The file position may have moved even then.
bool ReadBytes(FileAccessor& file, void* buffer, uint64_t size)
{
    uint64_t count = 0;
    return file.Read(size, buffer, &count) && count == size;
}

bool ReadU16(FileAccessor& file, uint16_t& value)
{
    uint8_t b[2];
    if (!ReadBytes(file, b, 2))
        return false;
    value = uint16_t(b[0] << 8 | b[1]);
    return true;
}

bool ReadU32(FileAccessor& file, uint32_t& value)
{
    uint8_t b[4];
    if (!ReadBytes(file, b, 4))
        return false;
    // Each byte is widened to uint32_t before the shift. Left as uint8_t it would promote to
    // signed int, and a first byte of 0x80 or more shifted by 24 would reach the sign bit.
    value = uint32_t(b[0]) << 24 | uint32_t(b[1]) << 16 | uint32_t(b[2]) << 8 | uint32_t(b[3]);
    return true;
}

bool ReadU64(FileAccessor& file, uint64_t& value)
{
    uint32_t hi, lo;
    // The high word comes first on disk, and value stays untouched unless both halves arrive.
    if (!ReadU32(file, hi) || !ReadU32(file, lo))
        return false;
    value = uint64_t(hi) << 32 | lo;
    return true;
}

// Reads up to and past the NUL. Reads in small pieces and seeks back after the
// terminator, so that a long table of paths costs few handler calls. With
// endOk a string that runs to the end of the data is accepted.
bool ReadString(FileAccessor& file, QueltStr& text, bool endOk = false)
{
    text.clear();
    // The position is counted by hand because each read may run up to 63 bytes past the
    // terminator.
    uint64_t position = file.GetPosition();
    char piece[64];
    for (;;)
    {
        uint64_t count = 0;
        if (!file.Read(sizeof(piece), piece, &count))
            return false;
        // The data ended without a NUL. Even with endOk an empty text is refused, so an empty file
        // does not count as holding a string.
        if (count == 0)
            return endOk && !text.empty();
        const void* nul = memchr(piece, 0, size_t(count));
        if (nul)
        {
            const size_t length = size_t(static_cast<const char*>(nul) - piece);
            text.append(piece, length);
            // The next field starts just after the NUL: with a piece read at 100 and the NUL at
            // index 7, position becomes 108. The seek is skipped when the NUL was the last byte
            // read, since the file already stands there.
            position += length + 1;
            return count == length + 1 || file.Seek(int64_t(position), kSeekBegin);
        }
        text.append(piece, size_t(count));
        position += count;
    }
}

bool WriteBytes(FileAccessor& file, const void* bytes, uint64_t size)
{
    uint64_t count = 0;
    return file.Write(size, bytes, &count) && count == size;
}

bool WriteU32(FileAccessor& file, uint32_t value)
{
    const uint8_t b[4] = {uint8_t(value >> 24), uint8_t(value >> 16), uint8_t(value >> 8), uint8_t(value)};
    return WriteBytes(file, b, 4);
}

bool WriteU64(FileAccessor& file, uint64_t value)
{
    return WriteU32(file, uint32_t(value >> 32)) && WriteU32(file, uint32_t(value));
}

bool WriteString(FileAccessor& file, const QueltStr& text)
{
    return WriteBytes(file, text.c_str(), text.size() + 1);
}

// Bytes left between the current position and the end (of the data or the
// section), so that counts are checked before anything is allocated. A
// section end claimed past the end of the file counts only the bytes there.
uint64_t BytesLeft(FileAccessor& file, uint64_t end)
{
    // A position at or past the end gives 0. A plain subtraction would wrap to a huge count and
    // let any table size pass.
    const uint64_t position = file.GetPosition();
    end = std::min(end, file.Size());
    return end > position ? end - position : 0;
}

int ReadCurrentNode(FileAccessor& file, ArchiveNode& node)
{
    if (!ReadU64(file, node.offset) || !ReadU64(file, node.size) || !ReadU32(file, node.flags) ||
        !ReadString(file, node.path))
        return kArchiveReadIncomplete;
    return kArchiveReadOK;
}

int ReadCurrentNodes(FileAccessor& file, uint64_t end, ArchiveNodeList& nodes)
{
    uint32_t count;
    if (!ReadU32(file, count))
        return kArchiveReadIncomplete;
    // The product is taken in 64 bits because a count near 2^32 times 21 would wrap in 32 bits and
    // slip through. Ten nodes need at least 210 bytes; longer paths are caught later by the reads
    // themselves.
    if (uint64_t(count) * kArchiveNodeRecordMinSize > BytesLeft(file, end))
        return kArchiveReadIncomplete;
    nodes.clear();
    nodes.resize(count);
    for (ArchiveNode& node : nodes)
        if (int result = ReadCurrentNode(file, node))
            return result;
    return kArchiveReadOK;
}
} // namespace

ArchiveStorageHeader::ArchiveStorageHeader()
    : signature(kArchiveSignatureFS), version(kArchiveCurrentVersion), engineVersion("5.x.x"),
      engineRevision("5.3.1p2"), size(0), compressedBlocksInfoSize(0), uncompressedBlocksInfoSize(0), flags(0)
{
}

bool ArchiveStorageHeader::IsLegacyStream() const
{
    // Only the signature text decides, not the version. This works because ReadArchiveSignature
    // has already renamed a version 6 "QueltWeb" file to "QueltFS".
    return signature == kArchiveSignatureWeb || signature == kArchiveSignatureRaw;
}

bool ArchiveStorageHeader::IsOlderBlockArchive() const
{
    return signature == kArchiveSignatureArchive;
}

uint64_t ArchiveStorageHeader::GetHeaderSize() const
{
    // For these layouts the readers store the start of the data in compressedBlocksInfoSize, so
    // the field is an offset here and not a table size.
    if (IsLegacyStream() || IsOlderBlockArchive())
        return compressedBlocksInfoSize;
    const uint64_t signatureField =
        (flags & kArchiveFlagLegacyWebSignature) ? kArchiveLegacyWebSignatureFieldSize : signature.size() + 1;
    // The 26 is the version (4), two string NULs (2), the total size (8) and three 32-bit fields
    // (12). With the default strings the result is 8 + 26 + 5 + 7 = 46, or 48 with the 10-byte
    // signature field.
    return signatureField + 26 + engineVersion.size() + engineRevision.size();
}

bool ArchiveStorageHeader::GetBlocksInfoPosition(uint64_t& position) const
{
    if (IsBlockTableAtEnd())
    {
        // A total smaller than the table would make the subtraction below wrap. With size 1000 and
        // a table of 200 bytes the position is 800.
        if (size == 0 || size < compressedBlocksInfoSize)
            return false;
        position = size - compressedBlocksInfoSize;
        return true;
    }
    position = GetHeaderSize();
    return true;
}

uint64_t ArchiveStorageHeader::GetDataOffset() const
{
    if (IsLegacyStream() || IsOlderBlockArchive())
        return compressedBlocksInfoSize;
    // A table at the end leaves the blocks directly behind the header. Otherwise the table lies
    // between them: a 46-byte header and a 200-byte table put the data at 246.
    return GetHeaderSize() + (IsBlockTableAtEnd() ? 0 : compressedBlocksInfoSize);
}

uint64_t ArchiveStorageHeader::GetBytesNeededBeforeTables() const
{
    if (IsLegacyStream() || IsOlderBlockArchive())
        return compressedBlocksInfoSize;
    // A result of 0 here means the table cannot be located, not that it is ready to read.
    if (IsBlockTableAtEnd() && size == 0)
        return 0;
    uint64_t position = 0;
    if (!GetBlocksInfoPosition(position))
        return 0;
    // For a table at the end this sum equals size, so the whole file must have arrived. For a
    // table at the front the header and table are enough.
    return position + compressedBlocksInfoSize;
}

bool IsArchiveStream(FileAccessor& file)
{
    QueltStr signature;
    // endOk lets a file that ends right after the signature text, without its NUL, still match.
    // The position is not restored, so a caller that goes on to parse must seek back.
    if (!ReadString(file, signature, true))
        return false;
    return signature == kArchiveSignatureFS || signature == kArchiveSignatureWeb || signature == kArchiveSignatureRaw ||
           signature == kArchiveSignatureArchive;
}

int ReadArchiveSignature(FileAccessor& file, QueltStr& signature)
{
    if (!ReadString(file, signature))
        return kArchiveReadInvalid;
    if (signature == kArchiveSignatureFS || signature == kArchiveSignatureArchive || signature == kArchiveSignatureRaw)
        return kArchiveReadOK;
    if (signature != kArchiveSignatureWeb)
        return kArchiveReadInvalid;
    // The version is only peeked at. When fewer than four bytes follow, the signature stays
    // "QueltWeb" and the result is still OK; the legacy header read then reports the missing bytes
    // as incomplete.
    const uint64_t afterSignature = file.GetPosition();
    uint32_t version = 0;
    if (ReadU32(file, version) && version == kArchiveCurrentVersion)
        signature = kArchiveSignatureFS;
    return file.Seek(int64_t(afterSignature), kSeekBegin) ? kArchiveReadOK : kArchiveReadInvalid;
}

int ReadArchiveHeader(FileAccessor& file, const QueltStr& signature, ArchiveStorageHeader& header)
{
    header.signature = signature;
    if (!ReadU32(file, header.version) || !ReadString(file, header.engineVersion) ||
        !ReadString(file, header.engineRevision) || !ReadU64(file, header.size) ||
        !ReadU32(file, header.compressedBlocksInfoSize) || !ReadU32(file, header.uncompressedBlocksInfoSize) ||
        !ReadU32(file, header.flags))
        return kArchiveReadIncomplete;
    // Equal table sizes are accepted, as for a stored table, but a decoded size below the stored
    // one is not. Versions below the current one pass too.
    if (header.signature != kArchiveSignatureFS || header.version > kArchiveCurrentVersion ||
        header.uncompressedBlocksInfoSize < header.compressedBlocksInfoSize || (header.flags & ~kArchiveFlagKnownMask))
        return kArchiveReadInvalid;
    // With kArchiveFlagLegacyWebSignature the extra zero byte is still unread, so the file stands
    // one byte before GetHeaderSize(). Seek to GetBlocksInfoPosition instead of reading the table
    // from here.
    return kArchiveReadOK;
}

bool WriteArchiveHeader(FileAccessor& file, const ArchiveStorageHeader& header)
{
    // The flag overrides header.signature, which holds "QueltFS" for such a file once it has been
    // read back.
    if (header.flags & kArchiveFlagLegacyWebSignature)
    {
        if (!WriteBytes(file, kArchiveSignatureWeb, sizeof(kArchiveSignatureWeb)))
            return false;
    }
    else if (!WriteString(file, header.signature))
        return false;
    if (!WriteU32(file, header.version) || !WriteString(file, header.engineVersion) ||
        !WriteString(file, header.engineRevision) || !WriteU64(file, header.size) ||
        !WriteU32(file, header.compressedBlocksInfoSize) || !WriteU32(file, header.uncompressedBlocksInfoSize) ||
        !WriteU32(file, header.flags))
        return false;
    // The legacy signature field counts 10 bytes: the tenth follows the fields.
    const uint8_t zero = 0;
    return !(header.flags & kArchiveFlagLegacyWebSignature) || WriteBytes(file, &zero, 1);
}

int ReadLegacyStreamHeader(FileAccessor& file, const QueltStr& signature, ArchiveStorageHeader& header,
                           StorageBlockList& blocks)
{
    header.signature = signature;
    header.flags = 0;
    header.size = 0;
    uint32_t unused, headerSize, levelsBeforeStreaming, levelCount;
    if (!ReadU32(file, header.version) || !ReadString(file, header.engineVersion) ||
        !ReadString(file, header.engineRevision))
        return kArchiveReadIncomplete;
    // From version 4 on, 20 more bytes precede the sizes. They are read only to step over them;
    // skipping this would shift every later field.
    if (header.version >= 4)
    {
        uint8_t hashAndChecksum[20];
        if (!ReadBytes(file, hashAndChecksum, sizeof(hashAndChecksum)))
            return kArchiveReadIncomplete;
    }
    if (!ReadU32(file, unused) || !ReadU32(file, headerSize) || !ReadU32(file, levelsBeforeStreaming) ||
        !ReadU32(file, levelCount))
        return kArchiveReadIncomplete;
    if (uint64_t(levelCount) * 8 > BytesLeft(file, file.Size()))
        return kArchiveReadIncomplete;
    uint32_t storedEnd = 0, uncompressedEnd = 0;
    // Each row overwrites the one before, so only the last ends survive: rows (100, 300) and (250,
    // 900) leave 250 stored and 900 uncompressed bytes. With no levels both stay 0.
    for (uint32_t i = 0; i < levelCount; ++i)
        if (!ReadU32(file, storedEnd) || !ReadU32(file, uncompressedEnd))
            return kArchiveReadIncomplete;
    // Version 1 streams carry no total, so header.size keeps the 0 set above.
    if (header.version >= 2)
    {
        uint32_t completeSize;
        if (!ReadU32(file, completeSize))
            return kArchiveReadIncomplete;
        header.size = completeSize;
    }
    if (header.version >= 3 && !ReadU32(file, unused))
        return kArchiveReadIncomplete;
    if (levelsBeforeStreaming > levelCount)
        return kArchiveReadIncomplete;

    // Both fields take the header size so that GetHeaderSize and GetDataOffset return where the
    // stream's bytes begin.
    header.compressedBlocksInfoSize = headerSize;
    header.uncompressedBlocksInfoSize = headerSize;
    StorageBlock block;
    block.uncompressedSize = uncompressedEnd;
    block.compressedSize = storedEnd;
    // The flags come out as 0x41 for "QueltWeb" and 0x40 for "QueltRaw". The casts to int join
    // values from two different enums.
    block.flags =
        uint16_t(int(kBlockFlagStreamed) |
                 int(signature == kArchiveSignatureWeb ? kArchiveCompressionLZMA : kArchiveCompressionStored));
    blocks.clear();
    blocks.push_back(block);
    return kArchiveReadOK;
}

bool IsLegacySerializedFileName(const char* path)
{
    // Only the last path component is searched for a dot, so "data.v1/level0" has no extension and
    // counts as serialized. A trailing dot counts as no extension too, and the comparison is
    // case-sensitive.
    const char* name = strrchr(path, '/');
    name = name ? name + 1 : path;
    const char* dot = strrchr(name, '.');
    if (!dot)
        return true;
    const char* extension = dot + 1;
    return *extension == 0 || strcmp(extension, "assets") == 0 || strcmp(extension, "sharedAssets") == 0;
}

int ReadLegacyDirectory(FileAccessor& file, uint64_t dataSize, ArchiveNodeList& nodes)
{
    uint32_t count;
    if (!ReadU32(file, count))
        return kArchiveReadIncomplete;
    // Each entry takes at least its NUL and two 32-bit fields: more than the
    // whole stream holds can never arrive.
    if (uint64_t(count) * 9 + 4 > dataSize)
        return kArchiveReadInvalid;
    // Here the entries could fit the stream but have not all arrived, so the result is incomplete
    // rather than invalid. With a dataSize of 100, 10 entries (94 bytes) may still come, while 11
    // (103 bytes) never can.
    if (uint64_t(count) * 9 > BytesLeft(file, file.Size()))
        return kArchiveReadIncomplete;
    // Entries are collected in a local list and swapped in at the end, so a failure leaves the
    // caller's nodes as they were.
    ArchiveNodeList read;
    read.resize(count);
    for (ArchiveNode& node : read)
    {
        uint32_t offset, size;
        if (!ReadString(file, node.path) || !ReadU32(file, offset) || !ReadU32(file, size))
            return kArchiveReadIncomplete;
        node.offset = offset;
        node.size = size;
        node.flags = IsLegacySerializedFileName(node.path.c_str()) ? kNodeFlagSerializedFile : 0;
        // Both values were widened from 32 bits, so their 64-bit sum cannot wrap.
        if (node.offset + node.size > dataSize)
            return kArchiveReadInvalid;
    }
    nodes.swap(read);
    return kArchiveReadOK;
}

int ReadOlderBlockArchive(FileAccessor& file, ArchiveStorageHeader& header, StorageBlockList& blocks,
                          ArchiveNodeList& nodes)
{
    header.signature = kArchiveSignatureArchive;
    header.flags = kArchiveFlagNodesInBlockTable;
    const uint64_t fileSize = file.Size();
    header.size = fileSize;
    uint64_t informationOffset;
    if (!ReadU64(file, informationOffset))
        return kArchiveReadIncomplete;
    if (informationOffset >= fileSize || !file.Seek(int64_t(informationOffset), kSeekBegin))
        return kArchiveReadIncomplete;
    if (!ReadU32(file, header.version))
        return kArchiveReadIncomplete;
    if (header.version != kArchiveOlderBlockVersion)
        return kArchiveReadInvalid;
    uint8_t hash[16];
    uint32_t unused, directoryOffset, dataOffset;
    if (!ReadString(file, header.engineVersion) || !ReadString(file, header.engineRevision) ||
        !ReadBytes(file, hash, sizeof(hash)) || !ReadU32(file, unused) || !ReadU32(file, unused) ||
        !ReadU32(file, directoryOffset))
        return kArchiveReadIncomplete;
    // The directory offset counts from the information section, not from the file start: 1000 and
    // 64 give 1064.
    const uint64_t directory = informationOffset + directoryOffset;
    if (directory >= fileSize || !file.Seek(int64_t(directory), kSeekBegin))
        return kArchiveReadIncomplete;
    if (!ReadU32(file, dataOffset))
        return kArchiveReadIncomplete;
    // Kept in the table size fields because GetDataOffset returns that value for this layout.
    header.compressedBlocksInfoSize = dataOffset;
    header.uncompressedBlocksInfoSize = dataOffset;
    if (int result = ReadCurrentNodes(file, fileSize, nodes))
        return result;

    uint32_t blockCount;
    if (!ReadU32(file, blockCount))
        return kArchiveReadIncomplete;
    blocks.clear();
    // Without blocks the function returns before looking for the closing boundary record, so none
    // is required.
    if (blockCount == 0)
        return kArchiveReadOK;
    // The tables hold boundaries, not sizes, so N blocks need N + 1 records. Each takes 24 bytes:
    // an 8-byte uncompressed position, then 8 + 4 + 4 in the stored table.
    const uint64_t records = uint64_t(blockCount) + 1;
    if (records * 24 > BytesLeft(file, fileSize))
        return kArchiveReadIncomplete;
    dynamic_array<uint64_t> uncompressed(kMemTempAlloc);
    uncompressed.resize_uninitialized(size_t(records));
    // All uncompressed positions come before the first stored record, so they are held in memory
    // until the loop below can pair them.
    for (uint64_t& position : uncompressed)
        if (!ReadU64(file, position))
            return kArchiveReadIncomplete;
    // Rows are filled in two steps over neighbouring records, so after an early return they can be
    // half filled. The list is usable only with kArchiveReadOK.
    blocks.resize_uninitialized(blockCount);
    uint64_t previousStored = 0;
    for (uint64_t i = 0; i < records; ++i)
    {
        uint64_t stored;
        uint32_t type, flagsWord;
        if (!ReadU64(file, stored) || !ReadU32(file, type) || !ReadU32(file, flagsWord))
            return kArchiveReadIncomplete;
        // Record i closes block i - 1. Uncompressed positions 0, 100, 250 and stored positions 0,
        // 60, 160 give blocks of 60 stored for 100 bytes and 100 stored for 150.
        if (i > 0)
        {
            // Positions must grow and each size must fit its 32-bit row.
            if (stored < previousStored || stored - previousStored > UINT32_MAX ||
                uncompressed[i] < uncompressed[i - 1] || uncompressed[i] - uncompressed[i - 1] > UINT32_MAX)
                return kArchiveReadInvalid;
            StorageBlock& block = blocks[i - 1];
            block.compressedSize = uint32_t(stored - previousStored);
            block.uncompressedSize = uint32_t(uncompressed[i] - uncompressed[i - 1]);
        }
        // Record i also opens block i. The last record only marks the end, so its type and flags
        // are dropped, and writing them would go past the list.
        if (i < blockCount)
            blocks[i].flags = uint16_t((type & kBlockFlagCompressionMask) | (flagsWord & kBlockFlagStreamed));
        previousStored = stored;
    }
    return kArchiveReadOK;
}

int ReadBlocksInfo(FileAccessor& file, uint64_t sectionEnd, bool withNodes, uint8_t hash[kArchiveBlocksInfoHashSize],
                   StorageBlockList& blocks, ArchiveNodeList& nodes)
{
    uint32_t blockCount;
    // The hash is passed to the caller as read; it is not compared with anything here.
    if (!ReadBytes(file, hash, kArchiveBlocksInfoHashSize) || !ReadU32(file, blockCount))
        return kArchiveReadIncomplete;
    if (uint64_t(blockCount) * kStorageBlockRecordSize > BytesLeft(file, sectionEnd))
        return kArchiveReadIncomplete;
    blocks.resize_uninitialized(blockCount);
    for (StorageBlock& block : blocks)
        if (!ReadU32(file, block.uncompressedSize) || !ReadU32(file, block.compressedSize) ||
            !ReadU16(file, block.flags))
            return kArchiveReadIncomplete;
    // Cleared even when no nodes are wanted, so that entries from an earlier read do not remain.
    nodes.clear();
    if (withNodes)
        return ReadCurrentNodes(file, sectionEnd, nodes);
    return kArchiveReadOK;
}

bool StorageBlockSizesAreConsistent(const StorageBlock& block)
{
    // Equal sizes mean the bytes are held as they are, so this passes before the type matters,
    // even for a type without codec.
    if (block.compressedSize == block.uncompressedSize)
        return true;
    // A stored block takes exactly its stored size.
    const int compression = block.GetCompression();
    if (compression == kArchiveCompressionStored)
        return false;
    // A type without codec can not be read at all; its reads fail.
    if (compression >= kArchiveCompressionCount)
        return true;
    // Only the upper limit is tested; a block that decodes to fewer bytes than it stores also
    // passes.
    return block.uncompressedSize <= GetMaxDecompressedSize(compression, block.compressedSize);
}

bool ArchiveTablesAreConsistent(const StorageBlockList& blocks, const ArchiveNodeList& nodes)
{
    uint64_t total = 0;
    for (const StorageBlock& block : blocks)
    {
        if (!StorageBlockSizesAreConsistent(block))
            return false;
        total += block.uncompressedSize;
    }
    // Node ranges refer to the joined uncompressed blocks. Subtracting instead of adding offset
    // and size avoids a 64-bit wrap: with a total of 1000, offset 900 and size 200 fail because
    // 200 exceeds 100. An empty node exactly at the end passes.
    for (const ArchiveNode& node : nodes)
        if (node.offset > total || node.size > total - node.offset)
            return false;
    return true;
}
