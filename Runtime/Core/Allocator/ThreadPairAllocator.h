#pragma once
// Two heaps behind one allocator: the main thread uses its unlocked heap,
// every other thread the locked one, with the lock-free bucket allocator in
// front for small blocks. Blocks of the main-thread heap freed on another
// thread are queued and freed by the main thread at its next allocation or
// frame maintenance. Owns the queue, not the heaps. Any thread.

#include "Runtime/Core/Allocator/AllocatorBase.h"

#include <atomic>
#include <cstddef>
#include <cstdint>

class DynamicHeapAllocator;
class SmallBucketAllocator;

class ThreadPairAllocator : public AllocatorBase
{
public:
    ThreadPairAllocator(const char* name, SmallBucketAllocator* bucketAllocator, DynamicHeapAllocator* mainHeap,
                        DynamicHeapAllocator* threadHeap);
    ~ThreadPairAllocator() override;
    ThreadPairAllocator(const ThreadPairAllocator&) = delete;
    ThreadPairAllocator& operator=(const ThreadPairAllocator&) = delete;

    void* Allocate(size_t size, int alignment) override;
    void* Reallocate(void* p, size_t size, int alignment) override;
    void Deallocate(void* p) override { TryDeallocate(p); }
    // False for a pointer that neither heap nor the bucket allocator owns.
    bool TryDeallocate(void* p) override;
    bool Contains(const void* p) const override;
    size_t GetPtrSize(const void* p) const override;
    bool CheckIntegrity() override;
    uint64_t GetUsedBytes() const override;
    uint64_t GetReservedBytes() const override;
    uint64_t GetPeakUsedBytes() const override;
    uint64_t GetBookkeepingBytes() const override;
    uint32_t GetAllocationCount() const override;
    void ThreadCleanup() override;
    void FrameMaintenance(bool cleanup) override;

    DynamicHeapAllocator* GetMainHeap() const { return m_MainHeap; }
    DynamicHeapAllocator* GetThreadHeap() const { return m_ThreadHeap; }
    // Blocks waiting for the main thread (tests).
    uint32_t GetDelayedFreeCount() const;

private:
    struct DelayedFreeList;

    DynamicHeapAllocator* CurrentHeap() const;
    DynamicHeapAllocator* OtherHeap() const;
    void QueueDelayedFree(void* p);
    void FreeDelayed();

    SmallBucketAllocator* m_BucketAllocator;
    DynamicHeapAllocator* m_MainHeap;
    DynamicHeapAllocator* m_ThreadHeap;
    std::atomic<DelayedFreeList*> m_DelayedFree{nullptr};
};
