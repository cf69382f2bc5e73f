#pragma once
// MemoryCacheReader: a read back-end over one byte array (not owned), in
// 256-byte blocks. The array must outlive the reader and stay unchanged
// while blocks are locked. One thread at a time.

#include "Runtime/Core/Containers/dynamic_array.h"
#include "Runtime/Serialization/Transfer/CacheReaderBase.h"

class MemoryCacheReader : public CacheReaderBase
{
public:
    static constexpr uint64_t kBlockSize = 256;

    explicit MemoryCacheReader(dynamic_array<uint8_t>& data) : m_Data(&data), m_LockCount(0) {}

    bool DirectRead(void* destination, uint64_t position, uint64_t size) override;
    bool LockCacheBlock(int32_t block, uint8_t** start, uint8_t** end) override;
    void UnlockCacheBlock(int32_t) override { --m_LockCount; }
    uint64_t GetCacheSize() const override { return kBlockSize; }
    const char* GetPathName() const override { return "MemoryStream"; }
    uint64_t GetFileLength() const override { return m_Data->size(); }
    void* GetAddressOfMemory() override { return m_Data->data(); }
    int32_t GetLockCount() const { return m_LockCount; }

private:
    dynamic_array<uint8_t>* m_Data;
    int32_t m_LockCount;
};
