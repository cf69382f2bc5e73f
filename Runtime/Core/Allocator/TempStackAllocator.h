#pragma once
// One thread's temporary stack: allocations are bumped off one block and
// freed mostly in reverse order. Owns its block (from the system allocator).
// What does not fit goes to the temporary job allocator. Used only by the
// thread it belongs to.

#include "Runtime/Core/Allocator/AllocatorBase.h"

#include <cstddef>
#include <cstdint>

class TempStackAllocator : public AllocatorBase
{
public:
    // overflowAllocator serves what does not fit in the block; null means the
    // memory manager's allocator of TempJobAlloc.
    TempStackAllocator(const char* name, size_t blockSize, AllocatorBase* overflowAllocator = nullptr);
    ~TempStackAllocator() override;
    TempStackAllocator(const TempStackAllocator&) = delete;
    TempStackAllocator& operator=(const TempStackAllocator&) = delete;

    void* Allocate(size_t size, int alignment) override;
    void* Reallocate(void* p, size_t size, int alignment) override;
    void Deallocate(void* p) override;
    // False only for a pointer that neither the block nor the overflow
    // allocator owns.
    bool TryDeallocate(void* p) override;
    bool Contains(const void* p) const override;
    size_t GetPtrSize(const void* p) const override;
    void FrameMaintenance(bool cleanup) override;

    // Replaces the block by one of the new size, keeping its bytes. Called
    // while the stack is empty.
    void SetBlockSize(size_t blockSize);

    size_t GetBlockSize() const { return m_BlockSize; }
    bool IsEmpty() const { return m_Top == nullptr; }
    int64_t GetOverflowBytesInUse() const { return m_OverflowBytesInUse; }
    int64_t GetOverflowPeak() const { return m_OverflowPeak; }

private:
    struct Header
    {
        char* previousTop;
        // Requested size x 2; bit 0 set once the allocation is freed.
        uint32_t sizeWord;
        uint32_t padding;
    };
    static Header* HeaderOf(const void* p)
    {
        return reinterpret_cast<Header*>(const_cast<char*>(static_cast<const char*>(p)) - sizeof(Header));
    }
    bool InBlock(const void* p) const { return p >= m_Block && p < m_Block + m_BlockSize; }
    AllocatorBase* OverflowAllocator() const;

    char* m_Block = nullptr;
    size_t m_BlockSize = 0;
    char* m_Top = nullptr;
    int64_t m_OverflowBytesInUse = 0;
    int64_t m_OverflowPeak = 0;
    AllocatorBase* m_OverflowAllocator;
};
