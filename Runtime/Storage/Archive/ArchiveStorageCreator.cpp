/*
 * Turns a sequence of added bytes into an archive file made of a header, tables of block rows and
 * nodes, and the stored data. BeginBlock picks a compressor, AddData passes bytes through
 * WriteChunk or RunStreamLoop, and both of these advance the same CRC, totals and row list. Those
 * rows, with the nodes from AddNode, are serialized by WriteTables once Finalize has ended the
 * last block. The header goes in last, over space reserved earlier, because it records sizes known
 * only by then. When the tables precede the data, the data waits in a temporary file until the
 * tables are written.
 */
#include "Runtime/Storage/Archive/ArchiveStorageCreator.h"

#include "Runtime/Core/Allocator/MemoryMacros.h"
#include "Runtime/Core/Logging/LogAssert.h"
#include "Runtime/Core/Utilities/CRC32.h"
#include "Runtime/Core/Utilities/Compression.h"
#include "Runtime/Core/Utilities/StringFormat.h"
#include "Runtime/Storage/FileSystem/FileEntryForStream.h"
#include "Runtime/Storage/FileSystem/FileSystem.h"
#include "Runtime/Storage/Memory/MemoryFileData.h"
#include "Runtime/Storage/Memory/MemoryFileStream.h"

#include <cstring>

namespace
{
const char kTemporarySuffix[] = ".tmp";

// A short write counts as a failure even if Write itself reports success, so callers need only
// this one result.
bool WriteAll(FileAccessor& file, const void* bytes, uint64_t size)
{
    uint64_t count = 0;
    return file.Write(size, bytes, &count) && count == size;
}

// High byte first: 0x0102 is written as 01 02. The other integer writers keep the same order.
bool WriteU16(FileAccessor& file, uint16_t value)
{
    const uint8_t b[2] = {uint8_t(value >> 8), uint8_t(value)};
    return WriteAll(file, b, 2);
}

bool WriteU32(FileAccessor& file, uint32_t value)
{
    const uint8_t b[4] = {uint8_t(value >> 24), uint8_t(value >> 16), uint8_t(value >> 8), uint8_t(value)};
    return WriteAll(file, b, 4);
}

bool WriteU64(FileAccessor& file, uint64_t value)
{
    return WriteU32(file, uint32_t(value >> 32)) && WriteU32(file, uint32_t(value));
}

// Writes the terminating zero too, so a path of 5 characters takes 6 bytes. GetHeaderSize and
// WriteTables must allow for such terminators in their sizes.
bool WriteString(FileAccessor& file, const QueltStr& text)
{
    return WriteAll(file, text.c_str(), text.size() + 1);
}
} // namespace

// CRC-32 ends by inverting the register, so finalizing 0 yields the start value that UpdateCRC32
// goes on from. Create sets it the same way for each new archive.
ArchiveStorageCreator::ArchiveStorageCreator()
    : m_CRC(FinalizeCRC32(0)), m_Pending(kMemDynamicArray), m_OutputBuffer(kMemDynamicArray)
{
    std::memset(m_Hash, 0, sizeof(m_Hash));
}

ArchiveStorageCreator::~ArchiveStorageCreator()
{
    DestroyCompressor();
    m_Output.Close();
}

// The stream state belongs to the compressor that made it, so it is destroyed first, while that
// compressor still exists. Both pointers end up null, which makes repeated calls harmless and lets
// BeginBlock create a new compressor.
void ArchiveStorageCreator::DestroyCompressor()
{
    if (m_Compressor && m_StreamState)
        m_Compressor->DestroyStreamState(m_StreamState);
    m_StreamState = nullptr;
    if (m_Compressor)
        QUELT_DELETE(m_Compressor, kMemFile);
    m_Compressor = nullptr;
}

// The format must take exactly one string. Messages with more arguments call Format themselves, as
// AddNode and Finalize do.
void ArchiveStorageCreator::LogError(const char* format, const char* argument) const
{
    const QueltStr message = Format(format, argument);
    ErrorString(message.c_str());
}

// Depends on the flags, signature and engine strings alone, so the result is the same when space
// is reserved in Create and when the sizes are summed in Finalize. Changing any of these in
// between would shift everything behind the header.
uint64_t ArchiveStorageCreator::GetHeaderSize() const
{
    // Always the current layout's rule: the record may carry "QueltWeb",
    // which the header record would otherwise size as a legacy stream.
    const uint64_t signatureField = (m_Header.flags & kArchiveFlagLegacyWebSignature)
                                        ? kArchiveLegacyWebSignatureFieldSize
                                        : m_Header.signature.size() + 1;
    // With "QueltFS", engine version "5.x.x" and revision "5.3.1p2" this gives 8 + 26 + 5 + 7 = 46
    // bytes.
    return signatureField + 26 + m_Header.engineVersion.size() + m_Header.engineRevision.size();
}

// Leaves a gap at the start of the file and moves behind it, so that data or tables can be written
// before the header's contents are known. Finalize fills the gap.
bool ArchiveStorageCreator::ReserveHeader()
{
    const uint64_t headerSize = GetHeaderSize();
    // Seek from the start: the handlers do not agree on what kSeekEnd means.
    return m_Output.SetLength(headerSize) && m_Output.Seek(int64_t(headerSize), kSeekBegin);
}

// Clears what an earlier archive left in the creator, so one object can write several in turn. A
// compressor is kept, and BeginBlock decides whether it still fits.
bool ArchiveStorageCreator::Create(const QueltStr& path, bool tablesAfterHeader, bool legacyWebSignature)
{
    m_Output.Close();
    m_Path = path;
    m_NodeNames.clear();
    m_Header = ArchiveStorageHeader();
    // This flag also carries the layout choice to Finalize, which reads it back to decide whether
    // a temporary file has to be merged.
    m_Header.flags = tablesAfterHeader ? 0 : kArchiveFlagBlockTableAtEnd;
    if (legacyWebSignature)
    {
        m_Header.signature = kArchiveSignatureWeb;
        m_Header.flags |= kArchiveFlagLegacyWebSignature;
    }
    std::memset(m_Hash, 0, sizeof(m_Hash));
    m_Blocks.clear();
    m_Nodes.clear();
    m_DataSize = 0;
    m_TotalAdded = 0;
    m_CRC = FinalizeCRC32(0);
    m_Pending.clear_dealloc();
    m_CurrentBlock = StorageBlock();
    m_BlockBegun = false;

    // Tables that precede the data cannot be placed yet, since their size depends on rows still to
    // come. The data is therefore collected elsewhere first.
    const QueltStr openedPath = tablesAfterHeader ? m_Path + kTemporarySuffix : m_Path;
    if (!m_Output.OpenPath(openedPath.c_str(), kFileModeWrite, 0))
    {
        LogError("Unable to open archive file for writing: '%s'", openedPath.c_str());
        return false;
    }
    // The temporary file gets no gap: it holds stored data from offset 0, so Finalize can copy it
    // whole and compare the count with m_DataSize.
    if (!tablesAfterHeader && !ReserveHeader())
    {
        LogError("Unable to reserve header in the archive file: '%s'", m_Path.c_str());
        return false;
    }
    return true;
}

bool ArchiveStorageCreator::BeginBlock(bool streamed, int compression, int level, uint32_t chunkSize)
{
    // Must come before any setting changes: ending the old block may still compress its last short
    // chunk with the old compressor and level.
    if (m_BlockBegun && !EndBlock())
        return false;
    // A compressor of the same type is reused across blocks. For a stored block an existing one is
    // removed, because a null m_Compressor is what makes the write paths store bytes as they are.
    if (m_Compressor && m_Compressor->GetCompressionType() != compression)
        DestroyCompressor();
    m_CompressionLevel = level;
    m_ChunkSize = chunkSize;
    // A chunked block without a chunk size could never take a byte.
    if (!streamed && chunkSize == 0)
    {
        LogError("Chunk size must not be 0 for a chunked block in the archive '%s'!", m_Path.c_str());
        return false;
    }
    if (!m_Compressor && compression != kArchiveCompressionStored)
    {
        m_Compressor = CreateCompressor(compression, kMemFile);
        if (!m_Compressor)
            return false;
    }
    // Each streamed block starts from a fresh state, so nothing carries over from the stream
    // before it.
    if (streamed && m_Compressor)
    {
        if (m_StreamState)
            m_Compressor->DestroyStreamState(m_StreamState);
        // Cleared before the create call and again if that fails, so that DestroyCompressor cannot
        // destroy the same state twice.
        m_StreamState = nullptr;
        if (!m_Compressor->CreateStreamState(m_StreamState, level))
        {
            m_StreamState = nullptr;
            return false;
        }
    }
    m_CurrentBlock = StorageBlock();
    // Each row pushed for this block copies these flags, including rows of chunks that end up
    // stored because compression did not shrink them.
    m_CurrentBlock.flags = uint16_t((compression & kBlockFlagCompressionMask) | (streamed ? kBlockFlagStreamed : 0));
    m_BlockBegun = true;
    return true;
}

// Chunked data is cut at m_ChunkSize regardless of how the caller splits it. With chunks of
// 131072, adding 1000 and then 299000 bytes copies 1000 + 130072 into the first chunk, takes the
// second straight from the caller, and keeps 37856 bytes in m_Pending until more data or EndBlock.
// Streamed data is handed to RunStreamLoop within the same call.
bool ArchiveStorageCreator::AddData(const void* bytes, uint64_t count)
{
    if (!m_BlockBegun)
    {
        LogError("BeginBlock must be called before adding any data to the archive '%s'!", m_Path.c_str());
        return false;
    }
    // The cast is there for assign_external. The bytes are read through m_Pending and not
    // modified.
    uint8_t* input = static_cast<uint8_t*>(const_cast<void*>(bytes));
    if (!m_CurrentBlock.IsStreamed())
    {
        while (count > 0)
        {
            // At least 1 after a successful pass, because a full buffer is written and cleared at
            // once and BeginBlock refuses a chunk size of 0. The loop therefore keeps advancing.
            const uint64_t room = m_ChunkSize - m_Pending.size();
            const uint64_t n = count < room ? count : room;
            // A whole chunk at once is compressed straight from the caller's bytes.
            if (m_Pending.empty() && n == m_ChunkSize)
                m_Pending.assign_external(input, size_t(n));
            else
            {
                const size_t old = m_Pending.size();
                m_Pending.resize_uninitialized(old + size_t(n));
                std::memcpy(m_Pending.data() + old, input, size_t(n));
            }
            const bool ok = m_Pending.size() < m_ChunkSize || WriteChunk();
            // A borrowed buffer is dropped even when the write failed. Otherwise m_Pending would
            // still point at the caller's memory after the return, and later appends would work on
            // it.
            if (!m_Pending.owns_data())
                m_Pending = dynamic_array<uint8_t>(kMemDynamicArray);
            if (!ok)
                return false;
            input += n;
            count -= n;
        }
        return true;
    }
    // RunStreamLoop takes its input from m_Pending, which is replaced below, so bytes still
    // waiting there would be lost.
    if (!m_Pending.empty())
    {
        ErrorString("Compression buffer must not be used for the streamed block!");
        return false;
    }
    m_Pending.assign_external(input, size_t(count));
    const bool ok = RunStreamLoop(false);
    m_Pending = dynamic_array<uint8_t>(kMemDynamicArray);
    return ok;
}

// Writes m_Pending as one chunk with its own row, compressed only if that makes it smaller.
// AddData calls it for full chunks, EndBlock for the short remainder.
bool ArchiveStorageCreator::WriteChunk()
{
    // Data that is an exact multiple of the chunk size leaves nothing over, and ending the block
    // then adds no empty row.
    if (m_Pending.empty())
        return true;
    const uint32_t length = uint32_t(m_Pending.size());
    // Taken over the bytes before compression, so the archive's CRC does not depend on the
    // compression type or chunk size.
    m_CRC = UpdateCRC32(m_CRC, m_Pending.data(), length);
    const uint8_t* chosen = m_Pending.data();
    uint32_t chosenSize = length;
    if (m_Compressor)
    {
        m_OutputBuffer.resize_uninitialized(length);
        // Goes in as the room in the output buffer and comes back as the size used. The room is no
        // larger than the input, as a bigger result would not be kept anyway.
        size_t produced = length;
        if (m_Compressor->CompressMemory(m_Pending.data(), length, m_OutputBuffer.data(), produced,
                                         m_CompressionLevel) &&
            produced < length)
        {
            chosen = m_OutputBuffer.data();
            chosenSize = uint32_t(produced);
        }
        // Otherwise stored as it is: equal sizes read back as stored bytes.
    }
    if (!WriteAll(m_Output, chosen, chosenSize))
    {
        LogError("Failed to write compressed chunk to the archive '%s'!", m_Path.c_str());
        return false;
    }
    m_Pending.clear();
    // Two separate totals: m_TotalAdded counts the caller's bytes, m_DataSize the bytes that
    // reached the file. Only the latter enters the archive size.
    m_TotalAdded += length;
    m_DataSize += chosenSize;
    m_CurrentBlock.uncompressedSize += length;
    m_CurrentBlock.compressedSize += chosenSize;
    m_Blocks.push_back(m_CurrentBlock);
    // Only the sizes are reset. The flags stay for the block's next chunk.
    m_CurrentBlock.uncompressedSize = 0;
    m_CurrentBlock.compressedSize = 0;
    return true;
}

// Called with final false for each AddData, and with final true and an empty m_Pending by EndBlock
// to drain the compressor. Output leaves in steps of at most kStreamStepSize bytes when
// compressed, or in one piece when stored.
bool ArchiveStorageCreator::RunStreamLoop(bool final)
{
    const uint8_t* input = m_Pending.data();
    const uint64_t inputLength = m_Pending.size();
    // Block rows hold 32-bit sizes; a longer stream would wrap them.
    if (uint64_t(m_CurrentBlock.uncompressedSize) + inputLength > 0xFFFFFFFFull)
    {
        LogError("Streamed block is too large for the archive '%s'!", m_Path.c_str());
        return false;
    }
    uint64_t consumed = 0;
    uint64_t written = 0;
    // Without final the loop ends once the input is used up. With final it goes on after that,
    // because the compressor may need several steps to hand out what it still holds.
    while (consumed < inputLength || final)
    {
        const uint64_t remaining = inputLength - consumed;
        const uint8_t* produced = nullptr;
        size_t producedSize = 0;
        size_t taken = 0;
        if (m_Compressor)
        {
            m_OutputBuffer.resize_uninitialized(kStreamStepSize);
            taken = size_t(remaining);
            producedSize = kStreamStepSize;
            // Both sizes go in as limits and come back as amounts used. The last argument is true
            // only in a final run, since other runs enter the loop only while input remains.
            if (!m_Compressor->CompressStream(m_StreamState, remaining ? input + consumed : nullptr, taken,
                                              m_OutputBuffer.data(), producedSize, remaining == 0))
            {
                LogError("Failed to compress stream when creating archive '%s'!", m_Path.c_str());
                return false;
            }
            produced = m_OutputBuffer.data();
        }
        else
        {
            if (remaining == 0)
                break;
            produced = input + consumed;
            producedSize = size_t(remaining);
            taken = size_t(remaining);
        }
        // The normal end of a final run with a compressor: there is no input left to take and
        // nothing more came out.
        if (producedSize == 0 && taken == 0)
            break;
        if (producedSize && !WriteAll(m_Output, produced, producedSize))
        {
            LogError("Failed to write compressed stream to the archive '%s'!", m_Path.c_str());
            return false;
        }
        // Covers just the bytes taken in this step, so input offered again in the next step is not
        // counted twice.
        if (taken)
            m_CRC = UpdateCRC32(m_CRC, input + consumed, taken);
        consumed += taken;
        written += producedSize;
    }
    m_Pending.clear();
    m_TotalAdded += inputLength;
    m_CurrentBlock.uncompressedSize += uint32_t(inputLength);
    m_DataSize += written;
    m_CurrentBlock.compressedSize += uint32_t(written);
    // A streamed block gets a single row, pushed when it ends: adding 300000 and then 400000 bytes
    // gives one row of 700000. Clearing the sizes keeps a second EndBlock from pushing it again.
    if (final && m_CurrentBlock.uncompressedSize != 0)
    {
        m_Blocks.push_back(m_CurrentBlock);
        m_CurrentBlock.uncompressedSize = 0;
        m_CurrentBlock.compressedSize = 0;
    }
    return true;
}

// BeginBlock and Finalize call this without knowing whether the caller already did, so it has to
// tolerate being repeated.
bool ArchiveStorageCreator::EndBlock()
{
    if (!m_BlockBegun)
    {
        LogError("BeginBlock must be called before adding any data to the archive '%s'!", m_Path.c_str());
        return false;
    }
    // The block stays begun: ending it again writes nothing more.
    return m_CurrentBlock.IsStreamed() ? RunStreamLoop(true) : WriteChunk();
}

// Offsets count uncompressed bytes, in the order they were added. The range is not compared with
// the data added so far, so a node may be declared before its bytes. Each call scans the nodes
// already accepted.
bool ArchiveStorageCreator::AddNode(const QueltStr& path, uint32_t flags, uint64_t offset, uint64_t size)
{
    auto inserted = m_NodeNames.emplace(path, uint32_t(m_Nodes.size()));
    if (!inserted.second)
    {
        LogError("Node '%s' already exists in the archive", path.c_str());
        return false;
    }
    for (const ArchiveNode& existing : m_Nodes)
    {
        // Ranges are half-open. Against [0, 100), offset 50 with size 100 overlaps since 0 < 150
        // and 50 < 100, while offset 100 only touches it since 100 < 100 is false.
        if (existing.offset < offset + size && offset < existing.offset + existing.size)
        {
            const QueltStr message = Format("Node '%s' overlaps with existing node '%s' in the archive", path.c_str(),
                                            existing.path.c_str());
            ErrorString(message.c_str());
            return false;
        }
    }
    ArchiveNode node;
    node.offset = offset;
    node.size = size;
    node.flags = flags;
    node.path = path;
    m_Nodes.push_back(node);
    return true;
}

// Serializes the rows and nodes in memory, compresses them if that helps, writes them at the
// current output position and then completes the header fields. Every block must have ended before
// this, or its last row would be missing.
bool ArchiveStorageCreator::WriteTables()
{
    // The exact size is needed up front, because the buffer is allocated once and the stream
    // writes into it. A row takes 4 + 4 + 2 = 10 bytes, a node 8 + 8 + 4 plus its path and
    // terminator.
    uint64_t serializedSize = kArchiveBlocksInfoHashSize + 4 + uint64_t(kStorageBlockRecordSize) * m_Blocks.size() + 4;
    for (const ArchiveNode& node : m_Nodes)
        serializedSize += kArchiveNodeRecordMinSize + node.path.size();
    // The header keeps both table sizes in 32 bits.
    if (serializedSize > 0xFFFFFFFFull)
        return false;

    dynamic_array<uint8_t> buffer(kMemTempAlloc);
    buffer.resize_uninitialized(size_t(serializedSize));
    {
        // Serialized through a file over the buffer itself, without a copy.
        MemoryFileData* data =
            QUELT_NEW(ContiguousMemoryFileData, kMemTempAlloc)(kMemTempAlloc, buffer.data(), serializedSize, false);
        MemoryFileStream* stream = QUELT_NEW(MemoryFileStream, kMemTempAlloc)(kMemTempAlloc, data, kFileModeReadWrite);
        // Gives up this function's reference only after the stream has been built on the data,
        // which the stream goes on using.
        data->Release();
        FileSystemEntry entry;
        MakeFileEntryForFile(entry, kMemTempAlloc, stream, true);
        FileAccessor file;
        bool ok = file.Open(entry, kFileModeReadWrite, 0) && WriteAll(file, m_Hash, sizeof(m_Hash)) &&
                  WriteU32(file, uint32_t(m_Blocks.size()));
        // The order and width of the fields are the file format. After a first failure, ok skips
        // all further writes.
        for (const StorageBlock& block : m_Blocks)
            ok = ok && WriteU32(file, block.uncompressedSize) && WriteU32(file, block.compressedSize) &&
                 WriteU16(file, block.flags);
        ok = ok && WriteU32(file, uint32_t(m_Nodes.size()));
        for (const ArchiveNode& node : m_Nodes)
            ok = ok && WriteU64(file, node.offset) && WriteU64(file, node.size) && WriteU32(file, node.flags) &&
                 WriteString(file, node.path);
        // Catches a record size that no longer agrees with the fields written above.
        ok = ok && file.GetPosition() == serializedSize;
        file.Close();
        if (!ok)
            return false;
    }

    const uint8_t* chosen = buffer.data();
    uint64_t chosenSize = serializedSize;
    bool compressed = false;
    dynamic_array<uint8_t> packed(kMemTempAlloc);
    // Without a compressor, or if the result is not smaller, the tables are written as serialized.
    if (Compressor* compressor = CreateCompressor(kArchiveCompressionLZ4High, kMemTempAlloc))
    {
        packed.resize_uninitialized(size_t(serializedSize));
        size_t produced = size_t(serializedSize);
        // The level is the one given to the latest BeginBlock call.
        if (compressor->CompressMemory(buffer.data(), size_t(serializedSize), packed.data(), produced,
                                       m_CompressionLevel) &&
            produced < serializedSize)
        {
            chosen = packed.data();
            chosenSize = produced;
            compressed = true;
        }
        QUELT_DELETE(compressor, kMemTempAlloc);
    }
    if (!WriteAll(m_Output, chosen, chosenSize))
        return false;

    m_Header.compressedBlocksInfoSize = uint32_t(chosenSize);
    m_Header.uncompressedBlocksInfoSize = uint32_t(serializedSize);
    // Replaces only the compression bits, so the layout and signature flags set in Create survive.
    // Zero bits there mark tables written uncompressed.
    m_Header.flags = (m_Header.flags & ~uint32_t(kArchiveFlagCompressionMask)) |
                     (compressed ? uint32_t(kArchiveCompressionLZ4High) : 0u) | kArchiveFlagNodesInBlockTable;
    m_Header.size = GetHeaderSize() + m_DataSize + chosenSize;
    return true;
}

// The order matters: end the last block, write the tables, append the collected data if it is in a
// temporary file, and write the header last. Any failure returns early, and crcOut is then left
// untouched.
bool ArchiveStorageCreator::Finalize(uint32_t* crcOut)
{
    if (!EndBlock())
    {
        LogError("Unable to process final block of to archive file: '%s'", m_Path.c_str());
        return false;
    }
    const bool tablesAfterHeader = !m_Header.IsBlockTableAtEnd();
    const QueltStr temporaryPath = m_Path + kTemporarySuffix;
    if (tablesAfterHeader)
    {
        // The same accessor moves from the temporary file to the archive itself. Closing first
        // completes the temporary file before it is read back below.
        if (!m_Output.Close())
        {
            LogError("Failed to close temporary archive file: '%s'", m_Path.c_str());
            return false;
        }
        if (!m_Output.OpenPath(m_Path.c_str(), kFileModeWrite, 0))
        {
            LogError("Unable to open final archive file for writing: %s", m_Path.c_str());
            return false;
        }
        if (!ReserveHeader())
        {
            LogError("Unable to reserve header in the archive file: '%s'", m_Path.c_str());
            return false;
        }
    }
    const uint32_t crc = FinalizeCRC32(m_CRC);
    if (!WriteTables())
    {
        LogError("Unable to write directory to archive file: '%s'", m_Path.c_str());
        return false;
    }
    // WriteTables left the position right behind the tables, which is where the data belongs in
    // this layout.
    if (tablesAfterHeader)
    {
        FileAccessor temporary;
        if (!temporary.OpenPath(temporaryPath.c_str(), kFileModeRead, 0))
        {
            LogError("Unable to open temporary archive file for reading: '%s'", temporaryPath.c_str());
            return false;
        }
        dynamic_array<uint8_t> piece(kMemTempAlloc);
        piece.resize_uninitialized(kCopyBufferSize);
        uint64_t copied = 0;
        for (;;)
        {
            uint64_t count = 0;
            // A read error and the end of the file both just leave the loop. The comparison of
            // copied with m_DataSize then tells them apart. 100000 bytes arrive as three pieces of
            // 32768 and one of 1696.
            if (!temporary.Read(kCopyBufferSize, piece.data(), &count) || count == 0)
                break;
            uint64_t written = 0;
            const bool ok = m_Output.Write(count, piece.data(), &written);
            copied += written;
            if (!ok || written != count)
                break;
        }
        temporary.Close();
        if (copied != m_DataSize)
        {
            LogError("Copying data failed when creating archive file: '%s'", m_Path.c_str());
            return false;
        }
        // Deleted only once all data is known to be in the archive. After a failed copy the
        // temporary file stays.
        GetFileSystem()->DeletePath(temporaryPath.c_str(), true);
    }
    if (!m_Output.Seek(0, kSeekBegin))
    {
        LogError("Unable to seek archive file: '%s'", m_Path.c_str());
        return false;
    }
    // Has to fill the reserved gap exactly, as a longer header would overwrite the start of the
    // tables or data behind it.
    if (!WriteArchiveHeader(m_Output, m_Header))
    {
        LogError("Unable to write header to archive file: '%s'", m_Path.c_str());
        return false;
    }
    const uint64_t expected = m_DataSize + m_Header.compressedBlocksInfoSize + GetHeaderSize();
    const uint64_t actual = m_Output.Size();
    if (expected != actual)
    {
        const QueltStr message = Format("Mismatching archive size: '%s'. Expected %llu, got %llu", m_Path.c_str(),
                                        (unsigned long long)expected, (unsigned long long)actual);
        ErrorString(message.c_str());
        return false;
    }
    // Checked because a close can still report that earlier writes did not reach the file.
    if (!m_Output.Close())
    {
        LogError("Failed to close archive file: '%s'", m_Path.c_str());
        return false;
    }
    if (crcOut)
        *crcOut = crc;
    return true;
}
