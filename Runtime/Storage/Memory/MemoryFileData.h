#pragma once
// The contents of a memory file, shared by reference between the node that
// names it and the streams that have it open. Each object guards its bytes
// with its own lock, so any thread may read or write it; the reference count
// is atomic because streams on other threads drop their references.

#include "Runtime/Core/Allocator/MemoryLabels.h"
#include "Runtime/Core/Containers/dynamic_array.h"
#include "Runtime/Core/Threads/Mutex.h"

#include <atomic>
#include <cstdint>

class MemoryFileData
{
public:
    explicit MemoryFileData(MemLabelIdentifier label) : m_RefCount(1), m_Label(label) {}
    virtual ~MemoryFileData() {}
    MemoryFileData(const MemoryFileData&) = delete;
    MemoryFileData& operator=(const MemoryFileData&) = delete;

    // Holds the object's lock and gives one contiguous view of all its bytes
    // until UnlockData.
    virtual bool LockData(void** data) = 0;
    virtual void UnlockData(void* data) = 0;
    virtual uint64_t Read(uint64_t position, uint64_t size, void* buffer) = 0;
    virtual uint64_t Write(uint64_t position, uint64_t size, const void* bytes) = 0;
    virtual void Resize(uint64_t length) = 0;
    virtual uint64_t Size() = 0;

    void Retain() { m_RefCount.fetch_add(1, std::memory_order_relaxed); }
    // The holder that drops the last reference destroys the object.
    void Release();
    int GetRefCount() const { return m_RefCount.load(std::memory_order_acquire); }
    MemLabelIdentifier GetMemoryLabel() const { return m_Label; }

private:
    std::atomic<int32_t> m_RefCount;
    MemLabelIdentifier m_Label;
};

// Fixed-size blocks allocated as they are written; a block never written
// reads as zeros. The memory handler's files.
class BlockMemoryFileData : public MemoryFileData
{
public:
    static const uint64_t kDefaultBlockSize = 8192;

    BlockMemoryFileData(MemLabelIdentifier label, uint64_t blockSize = kDefaultBlockSize);
    ~BlockMemoryFileData() override;

    bool LockData(void** data) override;
    void UnlockData(void* data) override;
    uint64_t Read(uint64_t position, uint64_t size, void* buffer) override;
    uint64_t Write(uint64_t position, uint64_t size, const void* bytes) override;
    void Resize(uint64_t length) override;
    uint64_t Size() override;

private:
    uint64_t m_BlockSize;
    dynamic_array<uint8_t*> m_Blocks;
    uint64_t m_Length = 0;
    Mutex m_Lock;
};

// One buffer: either the caller's bytes used in place (owned or not) or a
// buffer of its own. A buffer it does not own never grows.
class ContiguousMemoryFileData : public MemoryFileData
{
public:
    ContiguousMemoryFileData(MemLabelIdentifier label, void* bytes, uint64_t size, bool takeOwnership);
    ~ContiguousMemoryFileData() override;

    bool LockData(void** data) override;
    void UnlockData(void* data) override;
    uint64_t Read(uint64_t position, uint64_t size, void* buffer) override;
    uint64_t Write(uint64_t position, uint64_t size, const void* bytes) override;
    void Resize(uint64_t length) override;
    uint64_t Size() override;

private:
    // Grows an owned buffer to at least the capacity; false for a foreign one.
    bool Reserve(uint64_t capacity);

    uint8_t* m_Bytes = nullptr;
    uint64_t m_Length = 0;
    uint64_t m_Capacity = 0;
    bool m_Owned = true;
    Mutex m_Lock;
};
