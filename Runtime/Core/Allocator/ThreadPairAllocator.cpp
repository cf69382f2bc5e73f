#include "Runtime/Core/Allocator/ThreadPairAllocator.h"

#include "Runtime/Core/Allocator/DynamicHeapAllocator.h"
#include "Runtime/Core/Allocator/MemoryMacros.h"
#include "Runtime/Core/Allocator/SmallBucketAllocator.h"
#include "Runtime/Core/Threads/Mutex.h"
#include "Runtime/Core/Threads/Thread.h"

#include <cstring>
#include <mutex>
#include <new>

// The heaps and the bucket allocator are called by their exact class, which
// the compiler can then call directly.
namespace
{
constexpr size_t kBucketAlignment = 16;
constexpr uint32_t kMinDelayedCapacity = 128;

// Guards the first creation of any pair's delayed-free list. Constant
// initialised, so it works during static initialisation.
std::mutex gDelayedFreeCreationLock;
} // namespace

ThreadPairAllocator::ThreadPairAllocator(const char* name, SmallBucketAllocator* bucketAllocator,
                                         DynamicHeapAllocator* mainHeap, DynamicHeapAllocator* threadHeap)
    : AllocatorBase(name), m_BucketAllocator(bucketAllocator), m_MainHeap(mainHeap), m_ThreadHeap(threadHeap)
{
}

ThreadPairAllocator::~ThreadPairAllocator()
{
    // The queue is released by the main thread's clean-up; a list still
    // here at destruction is left, like the heaps' large blocks.
}

DynamicHeapAllocator* ThreadPairAllocator::CurrentHeap() const
{
    return Thread::CurrentThreadIsMainThread() ? m_MainHeap : m_ThreadHeap;
}

DynamicHeapAllocator* ThreadPairAllocator::OtherHeap() const
{
    return Thread::CurrentThreadIsMainThread() ? m_ThreadHeap : m_MainHeap;
}

bool ThreadPairAllocator::TryDeallocateOnOtherThread(void* p)
{
    if (m_ThreadHeap->DynamicHeapAllocator::TryDeallocate(p))
        return true;
    // Only blocks of our own main-thread heap may be queued for it; anything
    // else is left to the owner search.
    if (!m_MainHeap->DynamicHeapAllocator::Contains(p))
        return false;
    QueueDelayedFree(p);
    return true;
}

void ThreadPairAllocator::QueueDelayedFree(void* p)
{
    DelayedFreeList* list = m_DelayedFree.load(std::memory_order_acquire);
    if (!list)
    {
        std::lock_guard<std::mutex> creation(gDelayedFreeCreationLock);
        list = m_DelayedFree.load(std::memory_order_acquire);
        if (!list)
        {
            void* memory = malloc_internal(sizeof(DelayedFreeList), 16, kMemManager, 0, __FILE__, __LINE__);
            if (!memory)
                return; // out of memory: the block stays allocated
            list = new (memory) DelayedFreeList(m_MainHeap, m_ThreadHeap);
            m_DelayedFree.store(list, std::memory_order_release);
        }
    }

    MutexAutoLock lock(list->mutex);
    if (list->count == list->capacity)
    {
        const uint32_t capacity = list->capacity * 2 > kMinDelayedCapacity ? list->capacity * 2 : kMinDelayedCapacity;
        void* grown = m_ThreadHeap->DynamicHeapAllocator::Reallocate(list->pointers, capacity * sizeof(void*), 16);
        if (!grown)
            return; // out of memory: the block stays allocated
        list->pointers = static_cast<void**>(grown);
        list->capacity = capacity;
    }
    list->pointers[list->count++] = p;
    list->pending.store(1, std::memory_order_release);
}

void ThreadPairAllocator::FreeDelayed()
{
    DelayedFreeList* list = m_DelayedFree.load(std::memory_order_acquire);
    if (!list)
        return;
    MutexAutoLock lock(list->mutex);
    list->pending.store(0, std::memory_order_relaxed);
    for (uint32_t i = 0; i < list->count; ++i)
        m_MainHeap->DynamicHeapAllocator::Deallocate(list->pointers[i]);
    list->count = 0;
}

uint32_t ThreadPairAllocator::GetDelayedFreeCount() const
{
    DelayedFreeList* list = m_DelayedFree.load(std::memory_order_acquire);
    if (!list)
        return 0;
    MutexAutoLock lock(list->mutex);
    return list->count;
}

void* ThreadPairAllocator::Reallocate(void* p, size_t size, int alignment)
{
    if (!p)
        return Allocate(size, alignment);
    if (size == 0)
    {
        Deallocate(p);
        return nullptr;
    }
    if (m_BucketAllocator && m_BucketAllocator->SmallBucketAllocator::Contains(p))
    {
        if (size <= m_BucketAllocator->GetMaxBucketSize() && size_t(alignment) <= kBucketAlignment)
        {
            if (void* r = m_BucketAllocator->SmallBucketAllocator::Reallocate(p, size, alignment))
                return r;
        }
        void* n = Allocate(size, alignment);
        if (!n)
            return nullptr;
        const size_t old = m_BucketAllocator->SmallBucketAllocator::GetPtrSize(p);
        std::memcpy(n, p, old < size ? old : size);
        m_BucketAllocator->SmallBucketAllocator::Deallocate(p);
        return n;
    }

    DynamicHeapAllocator* current = CurrentHeap();
    if (current->DynamicHeapAllocator::Contains(p))
        return current->DynamicHeapAllocator::Reallocate(p, size, alignment);
    DynamicHeapAllocator* other = OtherHeap();
    if (!other->DynamicHeapAllocator::Contains(p))
        return nullptr;
    const size_t old = other->DynamicHeapAllocator::GetPtrSize(p);
    void* n = current->DynamicHeapAllocator::Allocate(size, alignment);
    if (!n)
        return nullptr;
    std::memcpy(n, p, old < size ? old : size);
    // Queued when another thread lets go of a main-thread block.
    Deallocate(p);
    return n;
}

bool ThreadPairAllocator::Contains(const void* p) const
{
    if (m_BucketAllocator && m_BucketAllocator->SmallBucketAllocator::Contains(p))
        return true;
    return CurrentHeap()->Contains(p) || OtherHeap()->Contains(p);
}

size_t ThreadPairAllocator::GetPtrSize(const void* p) const
{
    if (m_BucketAllocator && m_BucketAllocator->SmallBucketAllocator::Contains(p))
        return m_BucketAllocator->SmallBucketAllocator::GetPtrSize(p);
    // Ask the heap that holds the block: the other one would read its size
    // word as a large-allocation header.
    if (m_ThreadHeap->DynamicHeapAllocator::Contains(p))
        return m_ThreadHeap->DynamicHeapAllocator::GetPtrSize(p);
    return m_MainHeap->DynamicHeapAllocator::GetPtrSize(p);
}

bool ThreadPairAllocator::CheckIntegrity()
{
    bool ok = m_ThreadHeap->CheckIntegrity();
    if (Thread::CurrentThreadIsMainThread())
        ok = m_MainHeap->CheckIntegrity() && ok;
    return ok;
}

uint64_t ThreadPairAllocator::GetUsedBytes() const
{
    return m_MainHeap->GetUsedBytes() + m_ThreadHeap->GetUsedBytes();
}

uint64_t ThreadPairAllocator::GetReservedBytes() const
{
    return m_MainHeap->GetReservedBytes() + m_ThreadHeap->GetReservedBytes();
}

uint64_t ThreadPairAllocator::GetPeakUsedBytes() const
{
    // The heaps' peaks, so that the memory overview shows something useful.
    return m_MainHeap->GetPeakUsedBytes() + m_ThreadHeap->GetPeakUsedBytes();
}

uint64_t ThreadPairAllocator::GetBookkeepingBytes() const
{
    return m_MainHeap->GetBookkeepingBytes() + m_ThreadHeap->GetBookkeepingBytes();
}

uint32_t ThreadPairAllocator::GetAllocationCount() const
{
    return m_MainHeap->GetAllocationCount() + m_ThreadHeap->GetAllocationCount();
}

void ThreadPairAllocator::FrameMaintenance(bool cleanup)
{
    // Main-thread heap blocks are only ever freed by the main thread.
    if (!m_DelayedFree.load(std::memory_order_acquire) || !Thread::CurrentThreadIsMainThread())
        return;
    FreeDelayed();
    if (cleanup)
    {
        DelayedFreeList* list = m_DelayedFree.load(std::memory_order_acquire);
        {
            MutexAutoLock lock(list->mutex);
            m_ThreadHeap->DynamicHeapAllocator::Deallocate(list->pointers);
            list->pointers = nullptr;
            list->capacity = 0;
        }
        ThreadCleanup();
    }
}

void ThreadPairAllocator::ThreadCleanup()
{
    if (!Thread::CurrentThreadIsMainThread())
        return;
    DelayedFreeList* list = m_DelayedFree.load(std::memory_order_acquire);
    if (!list)
        return;
    FreeDelayed();
    m_DelayedFree.store(nullptr, std::memory_order_release);
    if (list->pointers)
        m_ThreadHeap->DynamicHeapAllocator::Deallocate(list->pointers);
    list->~DelayedFreeList();
    free_alloc_internal(list, kMemManager);
}
