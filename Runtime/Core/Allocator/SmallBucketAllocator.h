#pragma once
// Lock-free allocator of small fixed-size blocks (up to granularity x bucket
// count bytes, alignment at most 16). Owns its large blocks, which it carves
// into 16 KB pages; a page belongs to one bucket for good. Any thread may
// allocate and free; only adding pages and large blocks takes a lock.
// Construction takes its large-block table and first block from the system
// allocator and never calls the engine heap, so it can live in static storage.

#include "Runtime/Core/Allocator/AllocatorBase.h"
#include "Runtime/Core/Threads/AtomicStack.h"
#include "Runtime/Core/Threads/Mutex.h"
#include "Runtime/Core/Threads/Thread.h"

#include <atomic>
#include <cstddef>
#include <cstdint>

class SmallBucketAllocator : public AllocatorBase
{
public:
    // Pages are 16 KB and 16 KB-aligned; each starts with its element size.
    static constexpr uint32_t kPageSize = 16 * 1024;
    static constexpr uint32_t kPageHeaderSize = 16;
    // Buckets live inside the allocator object; no more than this many.
    static constexpr uint32_t kMaxBucketCount = 16;
    // The page cursor keeps the block index in 8 bits.
    static constexpr uint32_t kMaxLargeBlockCount = 255;

    SmallBucketAllocator(const char* name, uint32_t granularity, uint32_t bucketCount, uint32_t largeBlockSize,
                         uint32_t maxLargeBlocks);
    ~SmallBucketAllocator() override;
    SmallBucketAllocator(const SmallBucketAllocator&) = delete;
    SmallBucketAllocator& operator=(const SmallBucketAllocator&) = delete;

    void* Allocate(size_t size, int alignment) override;
    void* Reallocate(void* p, size_t size, int alignment) override;
    void Deallocate(void* p) override;
    bool TryDeallocate(void* p) override;
    bool Contains(const void* p) const override;
    size_t GetPtrSize(const void* p) const override;
    uint64_t GetUsedBytes() const override;
    uint64_t GetReservedBytes() const override;
    uint64_t GetPeakUsedBytes() const override;
    uint64_t GetBookkeepingBytes() const override { return 0; }
    uint32_t GetAllocationCount() const override;

    // The pairs' common paths, inline. Whether a request is the bucket
    // allocator's to serve at all:
    bool Serves(size_t size, size_t alignment) const { return size <= m_MaxBucketSize && alignment <= 16; }
    // A request that Serves; null when its bucket can grow no more.
    void* AllocateServed(size_t size)
    {
        Bucket& bucket = BucketForSize(size);
        void* element = bucket.freeList.Pop();
        if (__builtin_expect(element == nullptr, 0))
        {
            element = PopAfterGrowing(bucket);
            if (!element)
                return nullptr;
        }
        CountAllocation(bucket);
        return element;
    }
    // The memory manager's first try: a request that Serves, from its
    // bucket's free list alone; null when the list is empty (the caller then
    // goes the way that adds pages). No call on the way.
    __attribute__((always_inline)) void* TryAllocateServed(size_t size)
    {
        Bucket& bucket = BucketForSize(size);
        void* element = bucket.freeList.Pop();
        if (__builtin_expect(element == nullptr, 0))
            return nullptr;
        CountAllocation(bucket);
        return element;
    }
    // The large blocks are few (one in the player): a range test or two.
    bool ContainsInline(const void* p) const
    {
        const uint32_t count = m_LargeBlockCount.load(std::memory_order_acquire);
        for (uint32_t i = 0; i < count; ++i)
        {
            if (p >= m_LargeBlocks[i].start && p < m_LargeBlocks[i].end)
                return true;
        }
        return false;
    }
    // A non-null block that ContainsInline.
    void DeallocateContained(void* p)
    {
        Bucket& bucket = BucketOf(p);
        bucket.freeList.Push(static_cast<AtomicNode*>(p));
        if (Thread::CurrentThreadIsMainThreadCached())
            bucket.mainUsedCount.store(bucket.mainUsedCount.load(std::memory_order_relaxed) - 1,
                                       std::memory_order_relaxed);
        else
            bucket.usedCount.fetch_sub(1, std::memory_order_acq_rel);
    }

    size_t GetMaxBucketSize() const { return m_MaxBucketSize; }
    uint32_t GetBucketCount() const { return m_BucketCount; }
    uint32_t GetLargeBlockCount() const { return m_LargeBlockCount.load(std::memory_order_acquire); }
    // Pages handed to the bucket that serves the size (tests and statistics).
    uint32_t GetPageCount(size_t size) const;
    // False once the bucket that serves the size has run out of pages for good.
    bool CanGrow(size_t size) const;

private:
    // One cache line (or two) per bucket: threads working on different
    // sizes do not invalidate each other's free-list heads and counters.
    struct alignas(64) Bucket
    {
        // Free elements; the link is the element's first word.
        AtomicStack freeList;
        // The used count is the sum of two parts: usedCount, changed by
        // every thread with atomic adds, and mainUsedCount, changed only by
        // the main thread with plain atomic stores (no locked instruction on
        // its allocation path). Either part may wrap; the sum is exact.
        std::atomic<uint32_t> usedCount{0};
        std::atomic<uint32_t> pageCount{0};
        std::atomic<uint32_t> peakUsedCount{0};
        std::atomic<uint32_t> canGrow{1};
        uint32_t elementSize = 0;
        uint32_t elementStride = 0;
        std::atomic<uint32_t> mainUsedCount{0};
        Mutex mutex;

        uint32_t UsedCount() const
        {
            return usedCount.load(std::memory_order_relaxed) + mainUsedCount.load(std::memory_order_relaxed);
        }
    };

    struct LargeBlock
    {
        char* start;
        char* end;
        char* firstPage;
    };

    Bucket& BucketForSize(size_t size) { return m_Buckets[size == 0 ? 0 : (size - 1) >> m_GranularityShift]; }
    // The bucket that owns an element's page. The page words lie 16 KB
    // apart, all in the same few cache sets, so a free that reads its page's
    // word would often miss; the first large block's pages (the only block
    // in the player) are found in a table of their own instead.
    Bucket& BucketOf(const void* p)
    {
        const uintptr_t offset = uintptr_t(p) - uintptr_t(m_FirstBlockPages);
        if (offset < m_FirstBlockMappedBytes)
        {
            const uint32_t entry = m_FirstBlockPageBuckets[offset / kPageSize].load(std::memory_order_relaxed);
            if (entry != 0)
                return m_Buckets[entry - 1];
        }
        return BucketForSize(ElementSizeOf(p));
    }
    const Bucket& BucketForSize(size_t size) const
    {
        return m_Buckets[size == 0 ? 0 : (size - 1) >> m_GranularityShift];
    }
    static uint32_t ElementSizeOf(const void* p)
    {
        uint32_t size;
        __builtin_memcpy(&size, reinterpret_cast<const void*>(uintptr_t(p) & ~uintptr_t(kPageSize - 1)), sizeof(size));
        return size;
    }
    // Adds pages until the bucket's free list gives an element; null once
    // the bucket can grow no more.
    void* PopAfterGrowing(Bucket& bucket);
    void CountAllocation(Bucket& bucket)
    {
        uint32_t used;
        if (Thread::CurrentThreadIsMainThreadCached())
        {
            // Only the main thread writes this part: a load and a store.
            const uint32_t mainUsed = bucket.mainUsedCount.load(std::memory_order_relaxed) + 1;
            bucket.mainUsedCount.store(mainUsed, std::memory_order_relaxed);
            used = bucket.usedCount.load(std::memory_order_relaxed) + mainUsed;
        }
        else
        {
            used = bucket.usedCount.fetch_add(1, std::memory_order_acq_rel) + 1 +
                   bucket.mainUsedCount.load(std::memory_order_relaxed);
        }
        uint32_t peak = bucket.peakUsedCount.load(std::memory_order_relaxed);
        while (used > peak && !bucket.peakUsedCount.compare_exchange_weak(peak, used, std::memory_order_relaxed))
        {
        }
    }
    bool AddLargeBlock();
    // True when the caller should pop again (a page was added, or a new large
    // block is there to carve); false when the bucket can grow no more.
    bool AddPage(Bucket& bucket);

    uint32_t m_Granularity;
    uint32_t m_GranularityShift;
    size_t m_MaxBucketSize;
    uint32_t m_LargeBlockSize;
    LargeBlock* m_LargeBlocks = nullptr;
    std::atomic<uint32_t> m_LargeBlockCount{0};
    // Bits 0-7: index of the large block being carved; bits 8 and up: byte
    // offset of its next page. 64 bits wide so that the failed additions
    // past a block's end can never wrap the offset back into it.
    std::atomic<uint64_t> m_PageCursor{0};
    uint32_t m_MaxLargeBlocks;
    uint32_t m_BucketCount;
    Bucket m_Buckets[kMaxBucketCount];
    Mutex m_Mutex;
    // The first large block's pages and the bucket of each (index + 1; 0
    // while the page is not carved yet), up to kMappedPages of them. Set up
    // before the first page is carved, and an entry before its elements
    // are handed out.
    static constexpr uint32_t kMappedPages = 256;
    const char* m_FirstBlockPages = nullptr;
    uintptr_t m_FirstBlockMappedBytes = 0;
    std::atomic<uint8_t> m_FirstBlockPageBuckets[kMappedPages] = {};
};
