#pragma once
// One opened archive container of any layout: its header, block and node
// tables, and reads at any position of its uncompressed data. Blocks are
// decoded on demand into a cache of decoded blocks that all readers of the
// archive share.
//
// Made with QUELT_NEW(ArchiveStorageReader, kMemFile) and reference counted
// (starts at 1; Release deletes it). Open on one thread; after that ReadAt and
// the accessors may be called from any thread at once. The file lock
// serializes reads of the archive file; the cache lock guards the cached
// block list and item assignment, decoding runs outside it.
#include "Runtime/Core/Threads/Mutex.h"
#include "Runtime/Storage/Archive/ArchiveStorageHeader.h"
#include "Runtime/Storage/FileSystem/FileAccessor.h"
#include "Runtime/Storage/FileSystem/FileSystemEntry.h"

#include <atomic>
#include <cstdint>

class Decompressor;
class MemoryFileData;

class ArchiveStorageReader
{
public:
    ArchiveStorageReader();

    ArchiveStorageReader(const ArchiveStorageReader&) = delete;
    ArchiveStorageReader& operator=(const ArchiveStorageReader&) = delete;

    // 0 opened, 1 incomplete (a table or field could not be read whole), -1 failed.
    // With dataStillArriving (a source that grows while it is read, as the
    // converter's incoming data does) the archive opens once its header and
    // tables are there; its blocks may follow later.
    int Open(const FileSystemEntry& entry, bool dataStillArriving = false);
    int Open(const QueltStr& path);

    // Copies up to size bytes of the uncompressed data at position; true with
    // the count (fewer at the end of the data), false on a read or decode
    // failure or a position outside the data.
    bool ReadAt(uint64_t position, uint64_t size, void* buffer, uint64_t* countOut);

    // Some block is a compressed stream (decoded forward only).
    bool HasStreamedCompressedBlock() const;

    const ArchiveStorageHeader& GetHeader() const { return m_Header; }
    const StorageBlockList& GetBlocks() const { return m_Blocks; }
    const ArchiveNodeList& GetNodes() const { return m_Nodes; }
    const dynamic_array<uint64_t>& GetUncompressedStarts() const { return m_UncompressedStarts; }
    const dynamic_array<uint64_t>& GetStoredStarts() const { return m_StoredStarts; }
    bool IsDirectoryReady() const { return m_DirectoryReady.load(std::memory_order_acquire); }
    // A legacy "QueltWeb" directory whose collected bytes can never parse
    // (more entries than the stream holds, a node past its end): it will
    // never become ready, and no more bytes are collected for it.
    bool HasDirectoryFailed() const { return m_DirectoryFailed.load(std::memory_order_acquire); }
    const QueltStr& GetMountPrefix() const { return m_MountPrefix; }
    void SetMountPrefix(const QueltStr& prefix) { m_MountPrefix = prefix; }
    uint64_t GetUncompressedDataSize() const;
    const FileSystemEntry& GetArchiveEntry() const { return m_ArchiveEntry; }
    uint64_t GetDataOffset() const { return m_DataOffset; }
    uint64_t GetStoredBytesRead() const { return m_StoredBytesRead.load(std::memory_order_relaxed); }
    // For a source read forward from position while it still arrives: the
    // file offset before which no byte will be read again (keepFrom), and the
    // file size the next read needs to make progress (needed): a block
    // decoded as a whole needs all of its stored bytes, a stream or stored
    // data one more byte.
    void GetForwardReadRange(uint64_t position, uint64_t& keepFrom, uint64_t& needed);
    // Items in the decoded-block cache (for tests and statistics).
    size_t GetCachedBlockCount();

    void AddRef() { m_RefCount.fetch_add(1, std::memory_order_relaxed); }
    // Deletes the reader with the last reference.
    void Release();

protected:
    virtual ~ArchiveStorageReader();

private:
    struct CachedBlock;

    int ReadHeaderAndTables(bool dataStillArriving);
    uint64_t StoredToFileOffset(uint64_t storedPosition) const;
    int ReadCurrentLayoutTables();
    bool ReadStoredBytes(uint64_t position, uint64_t size, void* buffer, uint64_t* countOut);
    bool ReadFromBlock(uint32_t block, uint32_t offset, uint32_t size, uint8_t* buffer, uint32_t* countOut);
    CachedBlock* FindCachedBlock(uint32_t block, uint32_t offset);
    CachedBlock* AcquireCachedBlock(uint32_t block, int* resultOut);
    void AssignCachedBlock(CachedBlock& item, uint32_t block);
    int DecodeWholeBlock(CachedBlock& item);
    int DecodeNextChunk(CachedBlock& item);
    Decompressor* GetDecompressor(int compression);
    void FeedDirectory(uint64_t position, const uint8_t* bytes, uint64_t size);
    int ParseLegacyDirectory(MemoryFileData& data);
    void SetDirectoryParsed(int result);
    void TakeArchiveLock();
    void ReleaseArchiveLock();

    ArchiveStorageHeader m_Header;
    uint8_t m_Hash[kArchiveBlocksInfoHashSize];
    StorageBlockList m_Blocks;
    ArchiveNodeList m_Nodes;
    dynamic_array<uint64_t> m_UncompressedStarts;
    dynamic_array<uint64_t> m_StoredStarts;
    MemoryFileData* m_PendingDirectory = nullptr;
    std::atomic<bool> m_DirectoryReady{false};
    std::atomic<bool> m_DirectoryFailed{false};
    FileSystemEntry m_ArchiveEntry;
    FileAccessor m_ArchiveFile;
    uint64_t m_DataOffset = 0;
    std::atomic<uint64_t> m_StoredBytesRead{0};
    Mutex m_FileLock;
    QueltStr m_MountPrefix;
    bool m_SkipSizeField = false;
    dynamic_array<CachedBlock*> m_CachedBlocks;
    Mutex m_CacheLock;
    std::atomic<Decompressor*> m_Decompressors[kArchiveCompressionCount + 1];
    int m_LockDescriptor = -1;
    std::atomic<int32_t> m_RefCount{1};
};
