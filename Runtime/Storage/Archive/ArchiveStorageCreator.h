#pragma once
// Writes a new "QueltFS" archive (format version 6): data is added block by
// block, each compressed in fixed-size chunks (one block row per chunk) or as
// one continuous stream; nodes are then declared as ranges of that data and
// Finalize writes the tables and the header and returns the CRC-32 of every
// byte added.
//
// Owns its output file, its compressor with its stream state and its
// buffers. One thread at a time. Calling order: Create; per block
// BeginBlock and AddData; AddNode for every node; Finalize. Destroying the
// creator before Finalize leaves the partly written file behind.
#include "Runtime/Core/Containers/dynamic_array.h"
#include "Runtime/Core/Utilities/QueltStr.h"
#include "Runtime/Storage/Archive/ArchiveStorageHeader.h"
#include "Runtime/Storage/FileSystem/FileAccessor.h"

#include <cstdint>
#include <map>

class Compressor;

class ArchiveStorageCreator
{
public:
    static const int kDefaultCompressionLevel = 5;
    static const uint32_t kStreamStepSize = 131072;
    static const uint32_t kCopyBufferSize = 32768;

    ArchiveStorageCreator();
    ~ArchiveStorageCreator();
    ArchiveStorageCreator(const ArchiveStorageCreator&) = delete;
    ArchiveStorageCreator& operator=(const ArchiveStorageCreator&) = delete;

    // Resets the creator and opens the output: the archive itself when the
    // tables go to the end, else the archive path with ".tmp" appended, which
    // collects the data until Finalize copies it behind the tables.
    bool Create(const QueltStr& path, bool tablesAfterHeader, bool legacyWebSignature);

    // Ends a begun block first. False without a message when no compressor
    // exists for the type.
    bool BeginBlock(bool streamed, int compression, int level, uint32_t chunkSize);
    bool BeginChunkedBlock(int compression, int level, uint32_t chunkSize)
    {
        return BeginBlock(false, compression, level, chunkSize);
    }
    bool BeginStreamedBlock(int compression, int level) { return BeginBlock(true, compression, level, 0); }

    bool AddData(const void* bytes, uint64_t count);
    bool EndBlock();
    bool AddNode(const QueltStr& path, uint32_t flags, uint64_t offset, uint64_t size);
    // Writes the tables and the header and closes the output; crcOut may be null.
    bool Finalize(uint32_t* crcOut);

    const QueltStr& GetPath() const { return m_Path; }
    const ArchiveStorageHeader& GetHeader() const { return m_Header; }
    const StorageBlockList& GetBlocks() const { return m_Blocks; }
    const ArchiveNodeList& GetNodes() const { return m_Nodes; }
    uint64_t GetDataSize() const { return m_DataSize; }
    uint64_t GetTotalAdded() const { return m_TotalAdded; }

private:
    bool WriteChunk();
    bool RunStreamLoop(bool final);
    bool WriteTables();
    bool ReserveHeader();
    uint64_t GetHeaderSize() const;
    void DestroyCompressor();
    void LogError(const char* format, const char* argument) const;

    QueltStr m_Path;
    FileAccessor m_Output;
    std::map<QueltStr, uint32_t> m_NodeNames;
    ArchiveStorageHeader m_Header;
    uint8_t m_Hash[kArchiveBlocksInfoHashSize];
    StorageBlockList m_Blocks;
    ArchiveNodeList m_Nodes;
    uint64_t m_DataSize = 0;
    uint32_t m_CRC;
    int m_CompressionLevel = kDefaultCompressionLevel;
    uint32_t m_ChunkSize = 0;
    Compressor* m_Compressor = nullptr;
    void* m_StreamState = nullptr;
    dynamic_array<uint8_t> m_Pending;
    dynamic_array<uint8_t> m_OutputBuffer;
    uint64_t m_TotalAdded = 0;
    StorageBlock m_CurrentBlock;
    bool m_BlockBegun = false;
};
