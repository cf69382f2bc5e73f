#pragma once
// The general-purpose heap: fixed-size pools from the system allocator, each
// managed by TLSF, and requests too large for a pool served straight from
// the system with a small header. Owns its pools and large blocks.
// With locking every operation runs under its lock and any thread may call
// it; without locking only the main thread allocates and frees (Contains and
// GetPtrSize still lock for other threads, and pool list changes always lock).
// The object itself never touches the heap, so it can live in static storage.

#include "Runtime/Core/Allocator/AllocatorBase.h"
#include "Runtime/Core/Allocator/HeapLock.h"

#include <atomic>
#include <cstddef>
#include <cstdint>

class SmallBucketAllocator;

class DynamicHeapAllocator : public AllocatorBase
{
public:
    // Requests whose rounded size is below splitSize use the small-pool list
    // (0: one list for everything).
    DynamicHeapAllocator(size_t poolSize, size_t splitSize, bool useLocking, SmallBucketAllocator* bucketAllocator,
                         const char* name);
    ~DynamicHeapAllocator() override;
    DynamicHeapAllocator(const DynamicHeapAllocator&) = delete;
    DynamicHeapAllocator& operator=(const DynamicHeapAllocator&) = delete;

    void* Allocate(size_t size, int alignment) override;
    void* Reallocate(void* p, size_t size, int alignment) override;
    void Deallocate(void* p) override { TryDeallocate(p); }
    bool TryDeallocate(void* p) override;
    bool Contains(const void* p) const override;
    size_t GetPtrSize(const void* p) const override;
    bool CheckIntegrity() override;

    size_t GetPoolSize() const { return m_PoolSize; }
    // Number of live pools and large allocations (tests and the overview).
    int GetPoolCount() const;
    int GetLargeAllocationCount() const;

protected:
    // Where pools, nodes and large blocks come from; tests replace it to
    // provoke failures.
    virtual void* SystemAllocate(size_t size);
    virtual void SystemDeallocate(void* p, size_t size);
    // How many bytes of emptied pools the heap keeps for its next ones
    // (tests lower it to reach the bound with a few small pools).
    void SetSparePoolBudget(size_t bytes) { m_SpareBudget = bytes; }

private:
    struct PoolList;
    struct PoolNode
    {
        PoolNode* prev;
        PoolNode* next;
        // The list it is linked into.
        PoolList* list;
        void* tlsf;
        char* memory;
        uint32_t size;
        uint32_t allocationCount;
    };
    // Circular doubly linked; the most recently successful pool first.
    struct PoolList
    {
        PoolNode* head = nullptr;
    };
    struct LargeAllocationNode
    {
        LargeAllocationNode* next;
        char* raw;
        void* user;
        size_t rawSize;
        size_t requestedSize;
    };

    class OptionalLock;

    // A pool block's size goes to *poolBlockSize for the caller to count.
    void* AllocateLocked(size_t size, size_t alignment, size_t* poolBlockSize);
    void* AllocateFromPool(PoolNode* pool, size_t roundedSize, size_t alignment, size_t* blockSize);
    PoolNode* CreatePool(size_t requestedSize);
    void ReleasePool(PoolList& list, PoolNode* pool);
    // Returns the pool's memory and node to the system.
    void FreePool(PoolNode* pool);
    void* AllocateLarge(size_t size, size_t alignment);
    // Under the lock, when no pool holds the block.
    bool TryDeallocateLarge(void* p);
    PoolNode* FindPool(const void* p, PoolList** owner = nullptr) const;
    LargeAllocationNode* FindLarge(const void* p) const;
    static size_t LargeSize(const void* user);
    void LinkFront(PoolList& list, PoolNode* pool);
    void Unlink(PoolList& list, PoolNode* pool);
    // Statistics. A heap without locking has one writer, the main thread:
    // a load and a store. A locked heap's hot paths count after releasing
    // the lock, with atomic adds, so that the lock covers only the heap.
    void CountUsed(int64_t bytes, int32_t allocations)
    {
        uint64_t used;
        if (!m_UseLocking)
        {
            used = __atomic_load_n(&m_UsedBytes, __ATOMIC_RELAXED) + uint64_t(bytes);
            __atomic_store_n(&m_UsedBytes, used, __ATOMIC_RELAXED);
            if (allocations)
                __atomic_store_n(&m_AllocationCount,
                                 __atomic_load_n(&m_AllocationCount, __ATOMIC_RELAXED) + uint32_t(allocations),
                                 __ATOMIC_RELAXED);
        }
        else
        {
            used = __atomic_add_fetch(&m_UsedBytes, uint64_t(bytes), __ATOMIC_RELAXED);
            if (allocations)
                __atomic_add_fetch(&m_AllocationCount, uint32_t(allocations), __ATOMIC_RELAXED);
        }
        if (bytes > 0)
        {
            uint64_t peak = __atomic_load_n(&m_PeakUsedBytes, __ATOMIC_RELAXED);
            while (used > peak && !__atomic_compare_exchange_n(&m_PeakUsedBytes, &peak, used, true, __ATOMIC_RELAXED,
                                                               __ATOMIC_RELAXED))
            {
            }
        }
    }
    static void AddTo(uint64_t& field, int64_t bytes) { __atomic_add_fetch(&field, uint64_t(bytes), __ATOMIC_RELAXED); }
    void CountBookkeeping(int64_t bytes) { AddTo(m_BookkeepingBytes, bytes); }
    void CountReserved(int64_t bytes) { AddTo(m_ReservedBytes, bytes); }
    bool NeedsLockForQuery() const;

    SmallBucketAllocator* m_BucketAllocator;
    size_t m_SplitSize;
    PoolList m_SmallPools;
    PoolList m_LargePools;
    // The lock on a line of its own: threads waiting for it read it there
    // without stealing the line that the holder's statistics and lists live on.
    alignas(64) mutable HeapLock m_Lock;
    alignas(64) bool m_UseLocking;
    size_t m_PoolSize;
    LargeAllocationNode* m_LargeAllocations = nullptr;
    // The pool the last search found, tried first by the next: frees tend to
    // come in runs from one pool. Reset under the lock when it is released.
    mutable std::atomic<PoolNode*> m_LastFoundPool{nullptr};
    // Counts pool releases (under the lock), so that a thread's remembered
    // pool (below) is known to be still there when the count is unchanged.
    uint64_t m_PoolGeneration = 0;
    // Emptied full-size pools (up to m_SpareBudget bytes), kept mapped with their
    // pages handed back to the kernel to reclaim at will, so that they count
    // as neither reserved nor live: a new pool reuses one's address range,
    // and whatever pages the kernel has not taken back, without faulting
    // them in and zeroing them afresh. Touched only where pools are made and
    // released (the main thread alone, or under the lock); freed with the
    // heap.
    PoolNode* m_SparePools = nullptr;
    size_t m_SpareBytes = 0;
    size_t m_SpareBudget = size_t(128) << 20;

    // The pool that last served this thread from a list: tried before the
    // list's front, so that threads sharing a locked heap each keep to their
    // own pool instead of all cutting into the front one. On one thread it
    // is the front pool itself.
    PoolNode* ThreadPoolHint(const PoolList& list) const;
    void SetThreadPoolHint(const PoolList& list, PoolNode* pool) const;
};
