/*
 * Opens an archive, reads its header and tables, and serves reads at any position of the
 * uncompressed data. ReadAt finds the blocks through running sums of their sizes; stored blocks
 * are read straight from the file, the others pass through a cache of decoded items. A block is
 * decoded whole, or forward in chunks when it is streamed. m_CacheLock guards the item list and
 * the handing out of items, while m_FileLock guards file reads and the collecting of a directory
 * that lies inside compressed data. Open has to succeed before ReadAt returns anything.
 */
#include "Runtime/Storage/Archive/ArchiveStorageReader.h"

#include "Runtime/Core/Allocator/MemoryMacros.h"
#include "Runtime/Core/Logging/LogAssert.h"
#include "Runtime/Core/Threads/Thread.h"
#include "Runtime/Core/Utilities/Compression.h"
#include "Runtime/Storage/FileSystem/FileEntryForStream.h"
#include "Runtime/Storage/FileSystem/FileSystemHandler.h"
#include "Runtime/Storage/FileSystem/LocalFileSystemHandler.h"
#include "Runtime/Storage/Files/SystemFunctions.h"
#include "Runtime/Storage/Memory/MemoryFileData.h"
#include "Runtime/Storage/Memory/MemoryFileStream.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

namespace
{
// Marks an item whose decoding failed, so that searches by block index pass it over and waiting
// readers notice the failure.
const uint32_t kNoBlock = 0xFFFFFFFF;
// Limits both the decoded bytes made per chunk and the stored bytes read from the file at a time.
const uint32_t kStreamChunkSize = 131072;
const uint64_t kPendingDirectoryBlockSize = 8192;

void LogArchiveError(const char* format, const char* path)
{
    // The format must hold a single %s. Its two characters give way to the path, so the two
    // lengths together always suffice, and the resize below trims what is left over.
    QueltStr message(strlen(format) + strlen(path), '\0');
    const int length = snprintf(&message[0], message.size() + 1, format, path);
    message.resize(length > 0 ? size_t(length) : 0);
    ErrorString(message.c_str());
}

// Runs parse over the bytes as a read-only in-memory file that does not own them.
template <typename Parse> int ParseFromMemory(const void* bytes, uint64_t size, Parse parse)
{
    MemoryFileData* data =
        QUELT_NEW(ContiguousMemoryFileData, kMemFile)(kMemFile, const_cast<void*>(bytes), size, false);
    MemoryFileStream* stream = QUELT_NEW(MemoryFileStream, kMemFile)(kMemFile, data, kFileModeRead);
    data->Release();
    FileSystemEntry entry;
    MakeFileEntryForFile(entry, kMemFile, stream, true);
    FileAccessor file;
    if (!file.Open(entry, kFileModeRead, 0))
        return kArchiveReadInvalid;
    // The accessor is local and closed right after this call, so parse must not keep it. Its
    // result is passed on unchanged.
    const int result = parse(file);
    file.Close();
    return result;
}

// Decodes a whole buffer to exactly expected bytes. The output grows only as
// bytes are produced for LZMA, and a size that no input of that length could
// expand to is refused, so a corrupt size never allocates much.
bool DecodeBuffer(Decompressor& decoder, const uint8_t* source, size_t sourceSize, dynamic_array<uint8_t>& out,
                  size_t expected)
{
    if (expected > GetMaxDecompressedSize(decoder.GetCompressionType(), sourceSize))
        return false;
    if (decoder.GetCompressionType() != kCompressionLZMA)
    {
        out.resize_uninitialized(expected);
        // Both sizes go in as limits and come back as the amounts used; a decoder that stops short
        // of the expected size counts as failed.
        size_t consumed = sourceSize, produced = expected;
        return decoder.DecompressMemory(source, consumed, out.data(), produced) && produced == expected;
    }
    void* state = nullptr;
    if (!decoder.CreateStreamState(state, expected))
        return false;
    size_t used = 0, produced = 0;
    bool ok = true;
    out.resize_uninitialized(0);
    while (ok && produced < expected)
    {
        // The room at least doubles after the first megabyte. For 5 MB expected, with each step
        // filled, the steps are 1, 1, 2 and 1 MB.
        const size_t grow = std::min(expected - produced, std::max<size_t>(produced, 1 << 20));
        out.resize_uninitialized(produced + grow);
        size_t consumed = sourceSize - used, made = grow;
        // The decoder is told that the output ends only when this step's room reaches the expected
        // size.
        const bool end = produced + grow == expected;
        // A step that neither takes nor makes a byte ends the loop; cut-off input would otherwise
        // keep it running forever.
        ok = decoder.DecompressStream(state, source + used, consumed, out.data() + produced, made, end) &&
             (consumed != 0 || made != 0);
        used += consumed;
        produced += made;
    }
    // Reached after success and failure alike, so the state does not leak.
    decoder.DestroyStreamState(state);
    out.resize_uninitialized(produced);
    return ok && produced == expected;
}
} // namespace

// One decoded block, or one decoded chunk of a streamed block.
struct ArchiveStorageReader::CachedBlock
{
    uint32_t blockIndex = kNoBlock;
    // Offset within the block of the first byte in decoded. It stays 0 for blocks decoded whole.
    uint32_t chunkStart = 0;
    dynamic_array<uint8_t> decoded = dynamic_array<uint8_t>(kMemDynamicArray);
    // Readers holding the item. An item is given to another block only while this is 0.
    std::atomic<int32_t> users{0};
    // Starts at 1, so a new item is already claimed by its maker. For a whole block it is cleared
    // once decoding ends, for a streamed one only when the reader is done, since reading on
    // changes the item.
    std::atomic<int32_t> busy{1};
    // Time of the last read, by which the longest unused item is picked for reuse.
    std::atomic<double> lastUse{0.0};
    void* streamState = nullptr;
    int streamCompression = 0; // the type whose decoder made streamState
    // Stored bytes read from the file for the decoder. They may outlast one chunk, because the
    // decoder need not take them all.
    dynamic_array<uint8_t> stored = dynamic_array<uint8_t>(kMemDynamicArray);
    // How much of stored the decoder has taken; when it equals the size of stored, more must be
    // read.
    uint32_t consumed = 0;
    // Total of the block's stored bytes read so far, which is also where the next file read
    // begins.
    uint32_t storedRead = 0;
};

ArchiveStorageReader::ArchiveStorageReader() : m_CachedBlocks(kMemFile)
{
    memset(m_Hash, 0, sizeof(m_Hash));
    // GetDecompressor takes null to mean "not made yet", so the slots need a defined start.
    // Relaxed order is enough while no other thread can know the object.
    for (auto& decoder : m_Decompressors)
        decoder.store(nullptr, std::memory_order_relaxed);
}

ArchiveStorageReader::~ArchiveStorageReader()
{
    if (m_PendingDirectory)
        m_PendingDirectory->Release();
    // Stream states go before the decoders, because each state has to be destroyed by a decoder of
    // the type that made it.
    for (CachedBlock* item : m_CachedBlocks)
    {
        if (item->streamState)
            if (Decompressor* decoder = GetDecompressor(item->streamCompression))
                decoder->DestroyStreamState(item->streamState);
        QUELT_DELETE(item, kMemFile);
    }
    for (auto& decoder : m_Decompressors)
        if (Decompressor* d = decoder.load(std::memory_order_acquire))
            QUELT_DELETE(d, kMemFile);
    ReleaseArchiveLock();
    m_ArchiveFile.Close();
}

void ArchiveStorageReader::Release()
{
    // fetch_sub returns the count before the subtraction, so 1 means this was the last reference.
    // The acquire and release order lets the destroying thread see what the other holders wrote.
    if (m_RefCount.fetch_sub(1, std::memory_order_acq_rel) == 1)
    {
        // Destruction and freeing are separate steps, so an object released this way must have
        // been allocated under kMemFile.
        this->~ArchiveStorageReader();
        free_alloc_internal(this, kMemFile);
    }
}

int ArchiveStorageReader::Open(const QueltStr& path)
{
    return Open(FileSystemEntry(path.c_str()));
}

// An incomplete archive is returned without a log entry, unlike an invalid one. dataStillArriving
// lifts only the check that the file already holds all block data; the header and tables must be
// there in any case.
int ArchiveStorageReader::Open(const FileSystemEntry& entry, bool dataStillArriving)
{
    m_ArchiveEntry = entry;
    if (!m_ArchiveFile.Open(m_ArchiveEntry, kFileModeRead, 0))
    {
        LogArchiveError("Unable to open archive file: %s", m_ArchiveEntry.GetPath());
        return kArchiveReadInvalid;
    }
    const int result = ReadHeaderAndTables(dataStillArriving);
    if (result == kArchiveReadInvalid)
        LogArchiveError("Unable to read header from archive file: %s", m_ArchiveEntry.GetPath());
    if (result != kArchiveReadOK)
    {
        m_ArchiveFile.Close();
        // Empty start tables are how ReadAt, GetForwardReadRange and GetUncompressedDataSize
        // recognise an archive that is not open.
        m_UncompressedStarts.clear();
        m_StoredStarts.clear();
        return result;
    }
    TakeArchiveLock();
    return kArchiveReadOK;
}

// Picks the table reader by signature, then puts all layouts through the same checks and builds
// the start tables that reads rely on.
int ArchiveStorageReader::ReadHeaderAndTables(bool dataStillArriving)
{
    QueltStr signature;
    if (ReadArchiveSignature(m_ArchiveFile, signature) != kArchiveReadOK)
        return kArchiveReadInvalid;

    bool directoryReady = true;
    int result;
    if (signature == kArchiveSignatureArchive)
        result = ReadOlderBlockArchive(m_ArchiveFile, m_Header, m_Blocks, m_Nodes);
    else if (signature == kArchiveSignatureRaw || signature == kArchiveSignatureWeb)
    {
        result = ReadLegacyStreamHeader(m_ArchiveFile, signature, m_Header, m_Blocks);
        if (result == kArchiveReadOK && signature == kArchiveSignatureRaw)
        {
            // A stored stream: its directory lies at the data offset as it is.
            if (!m_ArchiveFile.Seek(int64_t(m_Header.GetDataOffset()), kSeekBegin))
                result = kArchiveReadIncomplete;
            else
                result = ReadLegacyDirectory(m_ArchiveFile, m_Blocks[0].uncompressedSize, m_Nodes);
        }
        // In the web layout the directory is inside the compressed stream. It stays pending until
        // reads from the start have passed enough bytes to FeedDirectory.
        directoryReady = signature == kArchiveSignatureRaw;
    }
    else
        result = ReadCurrentLayoutTables();
    if (result != kArchiveReadOK)
        return result;
    // The legacy LZMA stream's 8-byte size field is dropped here, once, so
    // that the size checks see what the decoder will be given.
    if (m_Header.signature == kArchiveSignatureWeb && m_Blocks[0].compressedSize > kArchiveLegacySizeFieldSize)
    {
        // From here on stored positions leave the field out, and ReadStoredBytes and
        // StoredToFileOffset add it back.
        m_SkipSizeField = true;
        // 1000 stored bytes become 992. The size test above keeps this unsigned subtraction from
        // wrapping.
        m_Blocks[0].compressedSize -= kArchiveLegacySizeFieldSize;
    }
    // A node past the blocks' data could never be read (without blocks only
    // empty nodes can): refused here, not at its first read.
    if (!ArchiveTablesAreConsistent(m_Blocks, m_Nodes))
        return kArchiveReadInvalid;

    m_DataOffset = m_Header.GetDataOffset();
    if (!m_ArchiveFile.Seek(int64_t(m_DataOffset), kSeekBegin))
        return kArchiveReadIncomplete;
    // Counting starts at the data offset, so everything ahead of it is taken as read;
    // ReadStoredBytes adds to this.
    m_StoredBytesRead.store(m_ArchiveFile.GetPosition(), std::memory_order_relaxed);

    // Stored bytes that run past the end of the file: truncated.
    const size_t blockCount = m_Blocks.size();
    // One entry more than there are blocks: block i covers entry i up to entry i + 1, and the last
    // entry is the total. Sizes 100, 0 and 50 give 0, 100, 100, 150.
    m_UncompressedStarts.resize_uninitialized(blockCount + 1);
    m_StoredStarts.resize_uninitialized(blockCount + 1);
    m_UncompressedStarts[0] = 0;
    m_StoredStarts[0] = 0;
    for (size_t i = 0; i < blockCount; ++i)
    {
        m_UncompressedStarts[i + 1] = m_UncompressedStarts[i] + m_Blocks[i].uncompressedSize;
        m_StoredStarts[i + 1] = m_StoredStarts[i] + m_Blocks[i].compressedSize;
    }
    // The block size no longer includes the dropped field, but the file still does.
    const uint64_t skipped = m_SkipSizeField ? kArchiveLegacySizeFieldSize : 0;
    if (!dataStillArriving && m_DataOffset + m_StoredStarts[blockCount] + skipped > m_ArchiveFile.Size())
        return kArchiveReadIncomplete;
    // Set last and with release order, so a thread that acquires a true value also sees the
    // finished tables.
    m_DirectoryReady.store(directoryReady, std::memory_order_release);
    return kArchiveReadOK;
}

int ArchiveStorageReader::ReadCurrentLayoutTables()
{
    QueltStr signature(kArchiveSignatureFS);
    if (int result = ReadArchiveHeader(m_ArchiveFile, signature, m_Header))
        return result;
    uint64_t position = 0;
    // Tables at the end of a file that is still growing may be out of reach, so this counts as
    // incomplete rather than invalid.
    if (!m_Header.GetBlocksInfoPosition(position) || !m_ArchiveFile.Seek(int64_t(position), kSeekBegin))
        return kArchiveReadIncomplete;
    const bool withNodes = m_Header.HasNodesInBlockTable();
    const int compression = m_Header.GetBlocksInfoCompression();
    const uint32_t storedSize = m_Header.compressedBlocksInfoSize;
    const uint32_t decodedSize = m_Header.uncompressedBlocksInfoSize;
    // Uncompressed tables are parsed directly in the archive file, so their end is given as a file
    // position. Decoded tables are parsed from memory, where the end is simply their size.
    if (compression == kArchiveCompressionStored)
        return ReadBlocksInfo(m_ArchiveFile, position + storedSize, withNodes, m_Hash, m_Blocks, m_Nodes);

    // A size the stored bytes can not decode to is refused before any
    // decoder or buffer exists.
    if (decodedSize > GetMaxDecompressedSize(compression, storedSize))
        return kArchiveReadInvalid;
    Decompressor* decoder = CreateDecompressor(compression, kMemTempAlloc);
    if (!decoder)
        return kArchiveReadInvalid;
    // Stays incomplete unless the tables are read in full and decoded; only then does the result
    // of ReadBlocksInfo replace it.
    int result = kArchiveReadIncomplete;
    // Checked before the buffer is made, so its size never exceeds what the file holds.
    if (position + storedSize <= m_ArchiveFile.Size())
    {
        dynamic_array<uint8_t> stored(kMemTempAlloc);
        dynamic_array<uint8_t> decoded(kMemTempAlloc);
        stored.resize_uninitialized(storedSize);
        uint64_t count = 0;
        if (m_ArchiveFile.Read(storedSize, stored.data(), &count) && count == storedSize &&
            DecodeBuffer(*decoder, stored.data(), storedSize, decoded, decodedSize))
        {
            result = ParseFromMemory(decoded.data(), decodedSize,
                                     [&](FileAccessor& file) {
                                         return ReadBlocksInfo(file, decodedSize, withNodes, m_Hash, m_Blocks, m_Nodes);
                                     });
        }
    }
    QUELT_DELETE(decoder, kMemTempAlloc);
    return result;
}

// Windows share-read locking becomes an advisory shared flock on a read-only
// descriptor of its own: it keeps writers that lock out, and never creates
// or writes the archive file. Only local files have a descriptor to lock.
void ArchiveStorageReader::TakeArchiveLock()
{
    FileSystemHandler* handler = m_ArchiveEntry.GetResolvingHandler();
    // The name check has to come before the cast below, which is valid only for the local handler.
    if (!handler || strcmp(handler->GetName(), "Local") != 0)
        return;
    const QueltStr path = static_cast<LocalFileSystemHandler*>(handler)->NativePath(m_ArchiveEntry.GetPath());
    // O_CLOEXEC keeps a program started by this process from inheriting the descriptor and holding
    // the lock on.
    const int fd = open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0)
        return;
    // LOCK_NB returns at once if someone holds an exclusive lock. The archive then stays open
    // without a lock, and no error is reported.
    if (flock(fd, LOCK_SH | LOCK_NB) != 0)
    {
        close(fd);
        return;
    }
    m_LockDescriptor = fd;
}

void ArchiveStorageReader::ReleaseArchiveLock()
{
    // A negative descriptor means no lock is held, so a repeated call does nothing.
    if (m_LockDescriptor < 0)
        return;
    // Closing alone would keep the lock while a duplicate of the descriptor, such as one in a
    // forked child, is open.
    flock(m_LockDescriptor, LOCK_UN);
    close(m_LockDescriptor);
    m_LockDescriptor = -1;
}

uint64_t ArchiveStorageReader::GetUncompressedDataSize() const
{
    return m_UncompressedStarts.empty() ? 0 : m_UncompressedStarts.back();
}

static bool DecodesAsStream(const StorageBlock& block);

// Turns a position in the data as the decoder sees it into a file offset. With data at 100 and the
// 8-byte field skipped, position 3 maps to 103 and position 5 to 113.
uint64_t ArchiveStorageReader::StoredToFileOffset(uint64_t storedPosition) const
{
    // The legacy stream's size field sits after the 5 property bytes.
    const uint64_t skipped =
        m_SkipSizeField && storedPosition >= kArchiveLZMAPropertiesSize ? kArchiveLegacySizeFieldSize : 0;
    return m_DataOffset + storedPosition + skipped;
}

// For a read at position, keepFrom is the first file offset still wanted, and needed is the offset
// up to which the file must have arrived for the read to progress. Past the end, or when nothing
// is open, both are the end of the stored data.
void ArchiveStorageReader::GetForwardReadRange(uint64_t position, uint64_t& keepFrom, uint64_t& needed)
{
    const size_t blockCount = m_Blocks.size();
    if (m_UncompressedStarts.empty() || position >= m_UncompressedStarts[blockCount])
    {
        keepFrom = needed = StoredToFileOffset(m_StoredStarts.empty() ? 0 : m_StoredStarts[blockCount]);
        return;
    }
    const uint64_t* starts = m_UncompressedStarts.data();
    // The last block that starts at or before the position (empty blocks are
    // passed over as ReadAt does).
    size_t b = size_t(std::upper_bound(starts, starts + blockCount + 1, position) - starts) - 1;
    // With starts 0, 100, 100, 150 and position 100, upper_bound stops at index 3, so b is 2 and
    // the empty block 1 is skipped.
    const StorageBlock& info = m_Blocks[b];
    const uint64_t storedStart = m_StoredStarts[b];
    const uint64_t storedEnd = StoredToFileOffset(storedStart + info.compressedSize);
    const uint64_t offset = position - starts[b];
    if (info.GetCompression() == kArchiveCompressionStored)
    {
        // Stored bytes can be served singly, so one byte past the position is enough.
        keepFrom = StoredToFileOffset(storedStart + offset);
        needed = std::min(keepFrom + 1, storedEnd);
        return;
    }
    if (!DecodesAsStream(info))
    {
        // A block decoded whole gives nothing until all its stored bytes are there, wherever in it
        // the position lies.
        keepFrom = StoredToFileOffset(storedStart);
        needed = storedEnd;
        return;
    }
    // A stream continues from what its item has read so far; without an item
    // it starts again at the block's first stored byte.
    uint64_t read = 0;
    {
        MutexAutoLock lock(m_CacheLock);
        // The same window as in FindCachedBlock: an offset right at the end of the decoded chunk
        // fits too, because the next chunk starts there.
        for (const CachedBlock* item : m_CachedBlocks)
            if (item->blockIndex == b && item->chunkStart <= offset &&
                offset <= uint64_t(item->chunkStart) + item->decoded.size())
            {
                read = item->storedRead;
                break;
            }
    }
    // Bytes already read into the item are not wanted from the file again. For a block at file
    // offset 100 without a size field, a fresh stream needs the file up to 105; later steps need
    // one byte beyond keepFrom.
    keepFrom = StoredToFileOffset(storedStart + read);
    // A stream's first step takes its decoder's properties whole.
    needed =
        std::min(read == 0 ? StoredToFileOffset(storedStart + kArchiveLZMAPropertiesSize) : keepFrom + 1, storedEnd);
}

size_t ArchiveStorageReader::GetCachedBlockCount()
{
    MutexAutoLock lock(m_CacheLock);
    return m_CachedBlocks.size();
}

bool ArchiveStorageReader::HasStreamedCompressedBlock() const
{
    // Sizes are not compared here, so a block that DecodesAsStream turns down for having equal
    // sizes still counts.
    for (const StorageBlock& block : m_Blocks)
        if (block.GetCompression() != kArchiveCompressionStored && block.IsStreamed())
            return true;
    return false;
}

// Makes the decoder for a type on first use and shares it between threads without a lock. Stored
// data and unknown types give null, which callers have to test for.
Decompressor* ArchiveStorageReader::GetDecompressor(int compression)
{
    if (compression <= kArchiveCompressionStored || compression > kArchiveCompressionCount)
        return nullptr;
    std::atomic<Decompressor*>& slot = m_Decompressors[compression];
    Decompressor* decoder = slot.load(std::memory_order_acquire);
    if (decoder)
        return decoder;
    Decompressor* made = CreateDecompressor(compression, kMemFile);
    if (!made)
        return nullptr;
    // Only one thread can fill the empty slot. For a loser the exchange loads the winner's decoder
    // into decoder, which is returned after its own is deleted.
    if (slot.compare_exchange_strong(decoder, made, std::memory_order_acq_rel))
        return made;
    QUELT_DELETE(made, kMemFile); // another thread made it first
    return decoder;
}

// Reads stored bytes by their position in the data. Success may come with a short count when the
// file ends early, so callers compare the count with what they asked for.
bool ArchiveStorageReader::ReadStoredBytes(uint64_t position, uint64_t size, void* buffer, uint64_t* countOut)
{
    uint8_t* out = static_cast<uint8_t*>(buffer);
    uint64_t total = 0;
    MutexAutoLock lock(m_FileLock);
    if (m_SkipSizeField)
    {
        // The decoder sees the 5 property bytes followed by the coded data.
        if (position < kArchiveLZMAPropertiesSize)
        {
            // With the size field skipped, a read of 10 bytes at position 2 takes 3 property bytes
            // here and the other 7 from behind the field.
            const uint64_t want = std::min<uint64_t>(size, kArchiveLZMAPropertiesSize - position);
            uint64_t count = 0;
            if (!m_ArchiveFile.ReadAt(m_DataOffset + position, want, out, &count))
                return false;
            position += count;
            out += count;
            size -= count;
            total += count;
            // After a short read the rest must not follow, or coded bytes would land where
            // property bytes are missing.
            if (count < want)
                size = 0;
        }
        position += kArchiveLegacySizeFieldSize;
    }
    if (size > 0)
    {
        uint64_t count = 0;
        if (!m_ArchiveFile.ReadAt(m_DataOffset + position, size, out, &count))
            return false;
        total += count;
    }
    m_StoredBytesRead.fetch_add(total, std::memory_order_relaxed);
    *countOut = total;
    return true;
}

// Returns false for a position at or past the end and for a failed block. Data that has not
// arrived yet gives true with a smaller count, possibly 0.
bool ArchiveStorageReader::ReadAt(uint64_t position, uint64_t size, void* buffer, uint64_t* countOut)
{
    if (m_UncompressedStarts.empty())
        return false;
    const size_t blockCount = m_Blocks.size();
    const uint64_t* starts = m_UncompressedStarts.data();
    // k is the first start beyond the position. With starts 0, 100, 150, position 40 gives k = 1
    // and block 0, position 120 gives k = 2 and the last block, and position 150 gives k = 3 and
    // is refused.
    const size_t k = size_t(std::upper_bound(starts, starts + blockCount + 1, position) - starts);
    size_t first;
    if (k > 0 && k < blockCount)
        first = k - 1;
    else if (blockCount > 0 && position >= starts[blockCount - 1] && position < starts[blockCount])
        first = blockCount - 1;
    else
        return false;

    uint8_t* out = static_cast<uint8_t*>(buffer);
    uint64_t copied = 0;
    for (size_t b = first; copied < size && b < blockCount; ++b)
    {
        // Only the first block is entered partway; later ones are read from their start.
        const uint32_t offset = b == first ? uint32_t(position - starts[b]) : 0;
        const uint32_t amount = uint32_t(std::min<uint64_t>(size - copied, m_Blocks[b].uncompressedSize - offset));
        if (amount == 0)
            continue; // an empty block holds nothing to copy
        uint32_t count = 0;
        if (!ReadFromBlock(uint32_t(b), offset, amount, out + copied, &count))
            return false;
        if (count == 0)
            break;
        copied += count;
    }
    // Hands over the bytes the caller has just received, so the directory is collected as a
    // by-product of reading from the start.
    if (copied > 0 && !IsDirectoryReady())
        FeedDirectory(position, out, copied);
    *countOut = copied;
    return true;
}

// Streamed blocks are decoded forward in chunks; a block whose stored size
// equals its uncompressed size holds its bytes as they are.
static bool DecodesAsStream(const StorageBlock& block)
{
    return block.IsStreamed() && block.GetCompression() != kArchiveCompressionStored &&
           block.compressedSize != block.uncompressedSize;
}

bool ArchiveStorageReader::ReadFromBlock(uint32_t block, uint32_t offset, uint32_t size, uint8_t* buffer,
                                         uint32_t* countOut)
{
    const StorageBlock& info = m_Blocks[block];
    // Stored blocks bypass the cache, as there is nothing to decode or keep.
    if (info.GetCompression() == kArchiveCompressionStored)
    {
        uint64_t count = 0;
        const bool ok = ReadStoredBytes(m_StoredStarts[block] + offset, size, buffer, &count);
        *countOut = uint32_t(count);
        return ok;
    }
    int code = 0;
    CachedBlock* item = FindCachedBlock(block, offset);
    if (!item)
        item = AcquireCachedBlock(block, &code);
    if (!item)
    {
        *countOut = 0;
        // Negative codes are failures. A block whose bytes have not all arrived gives true and no
        // data.
        return code >= 0;
    }
    const bool streamed = DecodesAsStream(info);
    uint32_t copied = 0;
    // Copies what the item holds and, for a stream, decodes on until the wanted offset is reached.
    // A fresh item asked for offset 200000 drops its chunk 0 to 131072 and copies from the next.
    // The offset is never before the chunk, as both ways of getting an item ensure.
    while (copied < size)
    {
        const uint64_t at = uint64_t(offset) + copied;
        const uint64_t end = uint64_t(item->chunkStart) + item->decoded.size();
        if (at >= item->chunkStart && at < end)
        {
            const uint32_t n = uint32_t(std::min<uint64_t>(size - copied, end - at));
            memcpy(buffer + copied, item->decoded.data() + (at - item->chunkStart), n);
            copied += n;
        }
        else if (!streamed)
            break;
        else if ((code = DecodeNextChunk(*item)) != 0)
            break;
    }
    item->lastUse.store(GetTimeSinceStartup(), std::memory_order_relaxed);
    // From here a whole-block item may go to another block at once, so its bytes must be copied by
    // now. A streamed item stays claimed until busy is cleared.
    item->users.fetch_sub(1, std::memory_order_acq_rel);
    if (streamed)
        item->busy.store(0, std::memory_order_release);
    *countOut = copied;
    return code >= 0;
}

// Returns an item already counted as used, which the caller must give back, or null when the block
// has to be decoded anew.
ArchiveStorageReader::CachedBlock* ArchiveStorageReader::FindCachedBlock(uint32_t block, uint32_t offset)
{
    const bool streamed = DecodesAsStream(m_Blocks[block]);
    m_CacheLock.Lock();
    for (CachedBlock* item : m_CachedBlocks)
    {
        if (item->blockIndex != block)
            continue;
        if (!streamed)
        {
            // Counted as a user under the lock, so the item cannot be given
            // to another block while this reader waits for its decoding.
            item->users.fetch_add(1, std::memory_order_acq_rel);
            // The wait must not hold the lock: a decode that fails takes it in AcquireCachedBlock
            // before clearing busy, and both threads would hang.
            m_CacheLock.Unlock();
            while (item->busy.load(std::memory_order_acquire) != 0)
                Thread::Sleep(0.01);
            m_CacheLock.Lock();
            // A failed decode has reset the block index. The waiting reader gives back its count
            // and gets null, so its caller tries the decoding itself.
            const bool failed = item->blockIndex != block;
            if (failed)
                item->users.fetch_sub(1, std::memory_order_acq_rel);
            m_CacheLock.Unlock();
            return failed ? nullptr : item;
        }
        int expected = 0;
        // A streamed item serves one reader at a time. A busy one is passed over instead of waited
        // for, so a block may have several items at different offsets.
        if (item->busy.compare_exchange_strong(expected, 1, std::memory_order_acq_rel))
        {
            // A stream only moves forward. With decoded bytes from 0 to 131072, offset 131072
            // continues it, while 200000 is turned down and starts a new item.
            if (item->chunkStart <= offset && offset <= uint64_t(item->chunkStart) + item->decoded.size())
            {
                item->users.fetch_add(1, std::memory_order_acq_rel);
                m_CacheLock.Unlock();
                return item;
            }
            item->busy.store(0, std::memory_order_release);
        }
    }
    m_CacheLock.Unlock();
    return nullptr;
}

// Claims the longest unused free item, or adds one, and decodes the block into it. The result is
// null on failure, and also when a block to be decoded whole has not fully arrived.
ArchiveStorageReader::CachedBlock* ArchiveStorageReader::AcquireCachedBlock(uint32_t block, int* resultOut)
{
    const bool streamed = DecodesAsStream(m_Blocks[block]);
    m_CacheLock.Lock();
    CachedBlock* candidate = nullptr;
    for (CachedBlock* item : m_CachedBlocks)
    {
        int expected = 0;
        if (!item->busy.compare_exchange_strong(expected, 1, std::memory_order_acq_rel))
            continue;
        // Users are checked after claiming busy, because readers of a whole block hold the item
        // with busy cleared.
        if (item->users.load(std::memory_order_acquire) == 0 &&
            (!candidate ||
             item->lastUse.load(std::memory_order_relaxed) < candidate->lastUse.load(std::memory_order_relaxed)))
        {
            // The best item so far stays claimed during the scan and is let go only when an older
            // one replaces it.
            if (candidate)
                candidate->busy.store(0, std::memory_order_release);
            candidate = item;
        }
        else
            item->busy.store(0, std::memory_order_release);
    }
    // When every item is in use the list grows, so its length follows the number of simultaneous
    // readers.
    if (!candidate)
    {
        candidate = QUELT_NEW(CachedBlock, kMemFile)();
        m_CachedBlocks.push_back(candidate);
    }
    // Done under the lock, so a reader looking for the same whole block finds this item and waits
    // instead of decoding it again.
    AssignCachedBlock(*candidate, block);
    candidate->users.store(1, std::memory_order_release);
    // Decoding runs without the lock, and other blocks can be looked up meanwhile.
    m_CacheLock.Unlock();

    const int code = streamed ? DecodeNextChunk(*candidate) : DecodeWholeBlock(*candidate);
    *resultOut = code;
    // An incomplete stream keeps its item, since the decoder state can go on when more bytes
    // arrive. A whole block has to start over.
    if (code < 0 || (code == kArchiveReadIncomplete && !streamed))
    {
        MutexAutoLock lock(m_CacheLock);
        // The index is reset before busy is cleared, so that waiting readers see the failure when
        // they wake.
        candidate->blockIndex = kNoBlock;
        candidate->users.fetch_sub(1, std::memory_order_acq_rel);
        candidate->busy.store(0, std::memory_order_release);
        return nullptr;
    }
    if (!streamed)
        candidate->busy.store(0, std::memory_order_release);
    return candidate;
}

// Expects an item claimed through busy with no users. The buffers keep their place in the item and
// only their sizes are reset.
void ArchiveStorageReader::AssignCachedBlock(CachedBlock& item, uint32_t block)
{
    const StorageBlock& info = m_Blocks[block];
    const bool streamed = DecodesAsStream(info);
    // A state is kept only for another stream of the same compression type; otherwise the decoder
    // that made it destroys it here.
    if (item.streamState && (!streamed || info.GetCompression() != item.streamCompression))
    {
        if (Decompressor* decoder = GetDecompressor(item.streamCompression))
            decoder->DestroyStreamState(item.streamState);
        item.streamState = nullptr;
    }
    item.blockIndex = block;
    item.chunkStart = 0;
    item.decoded.resize_uninitialized(0);
    if (streamed)
    {
        // The decoder is shared, so the progress of each stream lives in the item's state. Without
        // a state, DecodeNextChunk reports the block as invalid.
        Decompressor* decoder = GetDecompressor(info.GetCompression());
        if (decoder && decoder->CreateStreamState(item.streamState, info.uncompressedSize))
            item.streamCompression = info.GetCompression();
    }
    item.stored.resize_uninitialized(0);
    item.consumed = 0;
    item.storedRead = 0;
}

int ArchiveStorageReader::DecodeWholeBlock(CachedBlock& item)
{
    const StorageBlock& info = m_Blocks[item.blockIndex];
    const uint64_t storedStart = m_StoredStarts[item.blockIndex];
    item.chunkStart = 0;
    uint64_t count = 0;
    // Equal sizes mean the bytes are not compressed, whatever type the block names; they are then
    // read straight into decoded below.
    if (info.compressedSize != info.uncompressedSize)
    {
        Decompressor* decoder = GetDecompressor(info.GetCompression());
        if (!decoder)
            return kArchiveReadInvalid;
        item.stored.resize_uninitialized(info.compressedSize);
        if (!ReadStoredBytes(storedStart, info.compressedSize, item.stored.data(), &count))
            return kArchiveReadUnreadable;
        if (count < info.compressedSize)
            return kArchiveReadIncomplete;
        if (!DecodeBuffer(*decoder, item.stored.data(), info.compressedSize, item.decoded, info.uncompressedSize))
        {
            // Leaves no partly decoded bytes behind in the item.
            item.decoded.resize_uninitialized(0);
            return kArchiveReadInvalid;
        }
        return kArchiveReadOK;
    }
    item.decoded.resize_uninitialized(info.uncompressedSize);
    if (!ReadStoredBytes(storedStart, info.uncompressedSize, item.decoded.data(), &count))
        return kArchiveReadUnreadable;
    return count < info.uncompressedSize ? kArchiveReadIncomplete : kArchiveReadOK;
}

// Replaces the item's chunk with the one that follows it. A result of incomplete can still leave
// some decoded bytes, and the next call goes on after them.
int ArchiveStorageReader::DecodeNextChunk(CachedBlock& item)
{
    const StorageBlock& info = m_Blocks[item.blockIndex];
    Decompressor* decoder = GetDecompressor(info.GetCompression());
    if (!decoder || !item.streamState)
        return kArchiveReadInvalid;
    // Advances by what was really decoded. In a block of 200000 bytes, a full first chunk moves
    // this to 131072 and leaves 68928 to make.
    item.chunkStart += uint32_t(item.decoded.size());
    const uint32_t want = std::min(info.uncompressedSize - item.chunkStart, kStreamChunkSize);
    item.decoded.resize_uninitialized(want);
    if (want == 0)
        return kArchiveReadIncomplete;
    const uint64_t storedStart = m_StoredStarts[item.blockIndex];
    uint32_t produced = 0;
    int result = kArchiveReadOK;
    while (produced < want)
    {
        // Refilled only when used up, because reading more overwrites the buffer.
        if (item.consumed == item.stored.size())
        {
            const uint32_t n = std::min(info.compressedSize - item.storedRead, kStreamChunkSize);
            if (n > 0)
            {
                item.stored.resize_uninitialized(n);
                uint64_t count = 0;
                if (!ReadStoredBytes(storedStart + item.storedRead, n, item.stored.data(), &count))
                {
                    result = kArchiveReadUnreadable;
                    break;
                }
                // Cut to the bytes that arrived, and storedRead grows by the same number, so a
                // later call resumes at the first missing byte.
                item.stored.resize_uninitialized(size_t(count));
                item.consumed = 0;
                item.storedRead += uint32_t(count);
            }
        }
        const uint32_t available = uint32_t(item.stored.size()) - item.consumed;
        const uint32_t room = want - produced;
        // This step ends both the input and the output.
        const bool final = item.storedRead == info.compressedSize &&
                           uint64_t(item.chunkStart) + produced + room == info.uncompressedSize;
        // On the final step the decoder is still called without input, as it may hold output it
        // has not delivered.
        if (available == 0 && !final)
        {
            result = kArchiveReadIncomplete;
            break;
        }
        size_t consumed = available, made = room;
        if (!decoder->DecompressStream(item.streamState, available ? item.stored.data() + item.consumed : nullptr,
                                       consumed, item.decoded.data() + produced, made, final))
        {
            result = kArchiveReadInvalid;
            break;
        }
        // Without progress on either side the loop would never end.
        if (consumed == 0 && made == 0)
        {
            result = kArchiveReadIncomplete;
            break;
        }
        item.consumed += uint32_t(consumed);
        produced += uint32_t(made);
    }
    // Must match the bytes made, since the end of the chunk is where the next one starts.
    item.decoded.resize_uninitialized(produced);
    return result;
}

int ArchiveStorageReader::ParseLegacyDirectory(MemoryFileData& data)
{
    void* bytes = nullptr;
    if (!data.LockData(&bytes))
        return kArchiveReadInvalid;
    const uint64_t size = data.Size();
    // Parsed into a local list and swapped in only on success, so an attempt on too few bytes
    // leaves m_Nodes as it was.
    ArchiveNodeList nodes;
    const int result = ParseFromMemory(
        bytes, size, [&](FileAccessor& file) { return ReadLegacyDirectory(file, GetUncompressedDataSize(), nodes); });
    data.UnlockData(bytes);
    if (result == kArchiveReadOK)
        m_Nodes.swap(nodes);
    return result;
}

void ArchiveStorageReader::FeedDirectory(uint64_t position, const uint8_t* bytes, uint64_t size)
{
    MutexAutoLock lock(m_FileLock);
    // Tested again under the lock, because another thread may have settled the directory since
    // ReadAt looked.
    if (IsDirectoryReady() || HasDirectoryFailed())
        return;
    if (!m_PendingDirectory && position == 0)
    {
        // The first read may already hold the whole directory, so it is tried in place before
        // anything is copied.
        ContiguousMemoryFileData first(kMemFile, const_cast<uint8_t*>(bytes), size, false);
        const int result = ParseLegacyDirectory(first);
        if (result != kArchiveReadIncomplete)
        {
            SetDirectoryParsed(result);
            return;
        }
    }
    if (!m_PendingDirectory)
        m_PendingDirectory = QUELT_NEW(BlockMemoryFileData, kMemFile)(kMemFile, kPendingDirectoryBlockSize);
    // Only a read that starts exactly where the collected bytes end is added. With 8192 collected,
    // one at 8192 is appended, while those at 4096 or 16384 are not.
    const uint64_t collected = m_PendingDirectory->Size();
    if (position < collected)
        return; // seen already
    // Bytes after a gap would leave zeros in the collected directory.
    if (position > collected)
        return;
    m_PendingDirectory->Write(position, size, bytes);
    // Each attempt parses everything collected from the start, as no parser state is kept between
    // calls.
    const int result = ParseLegacyDirectory(*m_PendingDirectory);
    if (result != kArchiveReadIncomplete)
    {
        SetDirectoryParsed(result);
        m_PendingDirectory->Release();
        m_PendingDirectory = nullptr;
    }
}

// A directory that parsed, or that can never parse (its fields already
// point past the stream): either way nothing more is collected.
void ArchiveStorageReader::SetDirectoryParsed(int result)
{
    if (result == kArchiveReadOK)
    {
        // Follows the swap of m_Nodes, so a thread that acquires a true value sees the complete
        // node list.
        m_DirectoryReady.store(true, std::memory_order_release);
        return;
    }
    // Refused as a directory read at open is (a node past the data, say).
    LogArchiveError("Unable to read header from archive file: %s", m_ArchiveEntry.GetPath());
    // Ends the collecting only; ReadAt goes on serving the data.
    m_DirectoryFailed.store(true, std::memory_order_release);
}
