#pragma once
// MemoryBlockCacheReader: a read back-end over an array of fixed-size memory
// blocks (not owned) with a total length. One thread at a time.

#include "Runtime/Serialization/Transfer/CacheReaderBase.h"

class MemoryBlockCacheReader : public CacheReaderBase
{
public:
    MemoryBlockCacheReader(uint8_t** blocks, int32_t length, uint64_t blockSize)
        : m_Blocks(blocks), m_Length(length), m_BlockSize(blockSize)
    {
    }

    bool DirectRead(void* destination, uint64_t position, uint64_t size) override;
    bool LockCacheBlock(int32_t block, uint8_t** start, uint8_t** end) override;
    void UnlockCacheBlock(int32_t) override {}
    uint64_t GetCacheSize() const override { return m_BlockSize; }
    const char* GetPathName() const override { return "none"; }
    uint64_t GetFileLength() const override { return uint64_t(m_Length); }
    void* GetAddressOfMemory() override { return m_Blocks[0]; }

private:
    uint8_t** m_Blocks;
    int64_t m_Length;
    uint64_t m_BlockSize;
};

// Copies [position, position + size) of any read back-end block by block.
bool ReadFromCacheBlocks(CacheReaderBase& cacher, void* destination, uint64_t position, uint64_t size);
