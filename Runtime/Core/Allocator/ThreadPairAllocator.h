#pragma once
// Two heaps behind one allocator: the main thread uses its unlocked heap,
// every other thread the locked one, with the lock-free bucket allocator in
// front for small blocks. Blocks of the main-thread heap freed on another
// thread are queued and freed by the main thread at its next allocation or
// frame maintenance. Owns the queue, not the heaps. Any thread.

#include "Runtime/Core/Allocator/AllocatorBase.h"
#include "Runtime/Core/Allocator/DynamicHeapAllocator.h"
#include "Runtime/Core/Allocator/SmallBucketAllocator.h"
#include "Runtime/Core/Threads/Mutex.h"
#include "Runtime/Core/Threads/Thread.h"

#include <atomic>
#include <cstddef>
#include <cstdint>

class ThreadPairAllocator : public AllocatorBase
{
public:
    ThreadPairAllocator(const char* name, SmallBucketAllocator* bucketAllocator, DynamicHeapAllocator* mainHeap,
                        DynamicHeapAllocator* threadHeap);
    ~ThreadPairAllocator() override;
    ThreadPairAllocator(const ThreadPairAllocator&) = delete;
    ThreadPairAllocator& operator=(const ThreadPairAllocator&) = delete;

    void* Allocate(size_t size, int alignment) override { return AllocateInline(size, size_t(alignment)); }
    // The memory manager's paths: the same as Allocate and TryDeallocate,
    // inline, with the heaps and the bucket allocator called by their exact
    // class. The alignment is already raised to at least 16.
    void* AllocateInline(size_t size, size_t alignment)
    {
        if (m_BucketAllocator && m_BucketAllocator->Serves(size, alignment))
        {
            if (void* p = m_BucketAllocator->AllocateServed(size))
                return p;
        }
        return AllocateFromHeap(size, alignment);
    }
    // The heaps' part of AllocateInline, for a caller that asked the bucket
    // allocator already.
    void* AllocateFromHeap(size_t size, size_t alignment)
    {
        if (Thread::CurrentThreadIsMainThread())
        {
            DelayedFreeList* list = m_DelayedFree.load(std::memory_order_acquire);
            if (list && list->pending.load(std::memory_order_acquire))
                FreeDelayed();
            return m_MainHeap->DynamicHeapAllocator::Allocate(size, int(alignment));
        }
        return m_ThreadHeap->DynamicHeapAllocator::Allocate(size, int(alignment));
    }
    bool TryDeallocateInline(void* p)
    {
        if (m_BucketAllocator && m_BucketAllocator->ContainsInline(p))
        {
            m_BucketAllocator->DeallocateContained(p);
            return true;
        }
        return TryDeallocateFromHeap(p);
    }
    // The heaps' part of TryDeallocateInline, for a block the bucket
    // allocator is known not to hold.
    bool TryDeallocateFromHeap(void* p)
    {
        if (Thread::CurrentThreadIsMainThread())
            return m_MainHeap->DynamicHeapAllocator::TryDeallocate(p) ||
                   m_ThreadHeap->DynamicHeapAllocator::TryDeallocate(p);
        return TryDeallocateOnOtherThread(p);
    }
    SmallBucketAllocator* GetBucketAllocator() const { return m_BucketAllocator; }
    void* Reallocate(void* p, size_t size, int alignment) override;
    void Deallocate(void* p) override { TryDeallocate(p); }
    // False for a pointer that neither heap nor the bucket allocator owns.
    bool TryDeallocate(void* p) override { return !p || TryDeallocateInline(p); }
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
    struct DelayedFreeList
    {
        DelayedFreeList(DynamicHeapAllocator* main, DynamicHeapAllocator* thread) : mainHeap(main), threadHeap(thread)
        {
        }

        void** pointers = nullptr;
        uint32_t count = 0;
        uint32_t capacity = 0;
        std::atomic<uint32_t> pending{0};
        // Frees the queued blocks.
        DynamicHeapAllocator* mainHeap;
        // Holds the pointer array.
        DynamicHeapAllocator* threadHeap;
        Mutex mutex;
    };

    bool TryDeallocateOnOtherThread(void* p);

    DynamicHeapAllocator* CurrentHeap() const;
    DynamicHeapAllocator* OtherHeap() const;
    void QueueDelayedFree(void* p);
    void FreeDelayed();

    SmallBucketAllocator* m_BucketAllocator;
    DynamicHeapAllocator* m_MainHeap;
    DynamicHeapAllocator* m_ThreadHeap;
    std::atomic<DelayedFreeList*> m_DelayedFree{nullptr};
};
