#pragma once
// BlockMemoryWriter: a write back-end of the cached writer that keeps the data
// in 256-byte blocks from the temporary label, so that one stream can carry
// object after object without reallocating. Owns its blocks. One thread at a
// time (the cloning code uses it on the main thread).

#include "Runtime/Core/Containers/dynamic_array.h"
#include "Runtime/Serialization/Transfer/CacheWriterBase.h"

#include <cstdint>

class BlockMemoryWriter : public CacheWriterBase
{
public:
    static constexpr uint64_t kBlockSize = 256;

    BlockMemoryWriter();
    ~BlockMemoryWriter() override;
    BlockMemoryWriter(const BlockMemoryWriter&) = delete;
    BlockMemoryWriter& operator=(const BlockMemoryWriter&) = delete;

    bool CompleteWriting(uint64_t size) override;
    void LockCacheBlock(int32_t block, uint8_t** start, uint8_t** end) override;
    void UnlockCacheBlock(int32_t) override {}
    uint64_t GetCacheSize() const override { return kBlockSize; }
    const char* GetPathName() const override { return "MemoryStream"; }
    uint64_t GetFileLength() const override { return m_Size; }

    // Frees the blocks beyond count and allocates missing ones.
    void ResizeBlocks(size_t count);
    uint8_t** GetBlocks() { return m_Blocks.data(); }
    size_t GetBlockCount() const { return m_Blocks.size(); }

private:
    dynamic_array<uint8_t*> m_Blocks;
    uint64_t m_Size;
};
