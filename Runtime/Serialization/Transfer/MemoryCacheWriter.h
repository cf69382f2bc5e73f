#pragma once
// MemoryCacheWriter: a write back-end that grows one byte array (not owned)
// in 256-byte blocks. One thread at a time.

#include "Runtime/Core/Containers/dynamic_array.h"
#include "Runtime/Serialization/Transfer/CacheWriterBase.h"

class MemoryCacheWriter : public CacheWriterBase
{
public:
    static constexpr uint64_t kBlockSize = 256;

    explicit MemoryCacheWriter(dynamic_array<uint8_t>& data) : m_Data(&data), m_LockCount(0) {}

    bool CompleteWriting(uint64_t size) override;
    void LockCacheBlock(int32_t block, uint8_t** start, uint8_t** end) override;
    void UnlockCacheBlock(int32_t) override { --m_LockCount; }
    uint64_t GetCacheSize() const override { return kBlockSize; }
    const char* GetPathName() const override { return "MemoryStream"; }
    uint64_t GetFileLength() const override { return m_Data->size(); }
    void* GetAddressOfMemory() override { return m_Data->data(); }

private:
    dynamic_array<uint8_t>* m_Data;
    int32_t m_LockCount;
};
