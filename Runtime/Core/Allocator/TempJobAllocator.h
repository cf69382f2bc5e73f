#pragma once
// Lock-free linear allocator over fixed-size blocks, shared by all threads,
// for temporary memory handed between threads (TempJobAlloc). Owns its blocks
// (from the system allocator) for the life of the process; a block whose
// allocations are all freed is reused from its start. Requests that do not
// fit go to TempOverflow. Any thread may allocate and free; only switching
// the current block and the overflow list take the lock. Construction never
// calls the engine heap, so it can live in static storage.

#include "Runtime/Core/Allocator/AllocatorBase.h"
#include "Runtime/Core/Threads/Mutex.h"

#include <atomic>
#include <cstddef>
#include <cstdint>

class TempJobAllocator : public AllocatorBase
{
public:
    static constexpr uint32_t kAllocatedMarker = 0xcacef00d;
    static constexpr uint32_t kFreedMarker = 0xcdcdcdcd;
    // The location word keeps the block index in 8 bits.
    static constexpr uint32_t kMaxBlockCount = 256;

    TempJobAllocator(size_t blockSize, uint32_t maxBlocks, const char* name);
    ~TempJobAllocator() override;
    TempJobAllocator(const TempJobAllocator&) = delete;
    TempJobAllocator& operator=(const TempJobAllocator&) = delete;

    void* Allocate(size_t size, int alignment) override;
    void* Reallocate(void* p, size_t size, int alignment) override;
    void Deallocate(void* p) override;
    bool TryDeallocate(void* p) override;
    bool Contains(const void* p) const override;
    size_t GetPtrSize(const void* p) const override;
    uint64_t GetUsedBytes() const override;
    uint64_t GetReservedBytes() const override;
    uint32_t GetAllocationCount() const override;

    uint32_t GetBlockCount() const { return m_BlockCount.load(std::memory_order_acquire); }
    int GetCurrentBlockIndex() const { return m_CurrentBlock.load(std::memory_order_acquire); }
    uint32_t GetOverflowCount() const { return m_OverflowCount.load(std::memory_order_acquire); }
    size_t GetBlockSize() const { return m_BlockSize; }

private:
    struct Block
    {
        char* memory;
        // Keeps growing past the block size once the block is full; 64 bits
        // so that the additions of racing threads can never wrap it.
        std::atomic<uint64_t> usedBytes;
        std::atomic<uint32_t> liveCount;
    };
    struct Header
    {
        uint64_t size;
        // Bit 0: overflow; bits 1-8: block index; bits 9 and up: distance from
        // the reservation start to the user pointer.
        uint32_t location;
        uint32_t marker;
    };
    // Overflow reservations start with this link, so that a pointer can be
    // recognised as one of ours without reading memory we do not own.
    struct alignas(16) OverflowLink
    {
        OverflowLink* previous;
        OverflowLink* next;
        void* user;
    };

    static Header* HeaderOf(const void* p)
    {
        return reinterpret_cast<Header*>(const_cast<char*>(static_cast<const char*>(p)) - sizeof(Header));
    }
    // Index of the block holding p, or -1.
    int FindBlock(const void* p) const;
    // The live overflow allocation whose user pointer is p, or null.
    OverflowLink* FindOverflow(const void* p) const;
    // The header of a live allocation of ours at p, or null.
    Header* OwnedHeader(const void* p) const;
    // Under m_Mutex: makes an idle block other than current (or a new one)
    // current.
    bool MakeNextBlockCurrent(int current);
    void* AllocateOverflow(size_t size, size_t alignment);
    void ReleaseFromBlock(int blockIndex);
    void FreeUnowned(void* p);

    Block* m_Blocks = nullptr;
    std::atomic<int> m_CurrentBlock{-1};
    std::atomic<uint32_t> m_BlockCount{0};
    std::atomic<uint32_t> m_OverflowCount{0};
    uint32_t m_BlockSize;
    uint32_t m_MaxBlocks;
    OverflowLink* m_Overflow = nullptr;
    mutable Mutex m_Mutex;
};
