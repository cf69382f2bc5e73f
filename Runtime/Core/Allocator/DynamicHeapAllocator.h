#pragma once
// The general-purpose heap: fixed-size pools from the system allocator, each
// managed by TLSF, and requests too large for a pool served straight from
// the system with a small header. Owns its pools and large blocks.
// With locking every operation runs under its lock and any thread may call
// it; without locking only the main thread allocates and frees (Contains and
// GetPtrSize still lock for other threads, and pool list changes always lock).
// The object itself never touches the heap, so it can live in static storage.

#include "Runtime/Core/Allocator/AllocatorBase.h"
#include "Runtime/Core/Threads/Mutex.h"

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

private:
    struct PoolNode
    {
        PoolNode* prev;
        PoolNode* next;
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

    void* AllocateLocked(size_t size, size_t alignment);
    void* AllocateFromPool(PoolNode* pool, size_t roundedSize, size_t alignment);
    PoolNode* CreatePool(size_t requestedSize);
    void ReleasePool(PoolList& list, PoolNode* pool);
    void* AllocateLarge(size_t size, size_t alignment);
    PoolNode* FindPool(const void* p, PoolList** owner = nullptr) const;
    LargeAllocationNode* FindLarge(const void* p) const;
    static size_t LargeSize(const void* user);
    void LinkFront(PoolList& list, PoolNode* pool);
    void Unlink(PoolList& list, PoolNode* pool);
    void UpdatePeak()
    {
        if (m_UsedBytes > m_PeakUsedBytes)
            m_PeakUsedBytes = m_UsedBytes;
    }
    bool NeedsLockForQuery() const;

    SmallBucketAllocator* m_BucketAllocator;
    size_t m_SplitSize;
    PoolList m_SmallPools;
    PoolList m_LargePools;
    // The lock and its holder count on a line of their own: threads waiting
    // for the lock read the count there without stealing the line that the
    // holder's statistics and lists live on.
    alignas(64) mutable Mutex m_Mutex;
    mutable std::atomic<uint32_t> m_LockDepth{0};
    alignas(64) bool m_UseLocking;
    size_t m_PoolSize;
    LargeAllocationNode* m_LargeAllocations = nullptr;
};
