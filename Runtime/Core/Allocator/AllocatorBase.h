/*
 * Pairs pure virtual memory operations with counters that derived allocators keep current and
 * getters that read them by relaxed atomic loads. Each counter is read by itself, so two getters
 * called in a row may describe different moments. The remaining virtuals have defaults, and an
 * allocator overrides those it needs.
 */
#pragma once
// The base of every allocator: its name and statistics, and the operations
// the memory manager routes to. Thread safety is each allocator's own.

#include <cstddef>
#include <cstdint>

class AllocatorBase
{
public:
    // Keeps the pointer, not a copy, so the string must outlive the allocator.
    explicit AllocatorBase(const char* name) : m_Name(name) {}
    virtual ~AllocatorBase() {}

    virtual void* Allocate(size_t size, int alignment) = 0;
    virtual void* Reallocate(void* p, size_t size, int alignment) = 0;
    virtual void Deallocate(void* p) = 0;
    // False means that p was left alone, since Deallocate runs only after Contains has said yes.
    virtual bool TryDeallocate(void* p)
    {
        if (!Contains(p))
            return false;
        Deallocate(p);
        return true;
    }
    virtual bool Contains(const void* p) const = 0;
    virtual size_t GetPtrSize(const void* p) const = 0;
    virtual bool IsReady() const { return true; }
    virtual bool CheckIntegrity() { return true; }
    // Read without the allocator's lock, from any thread.
    virtual uint64_t GetUsedBytes() const { return __atomic_load_n(&m_UsedBytes, __ATOMIC_RELAXED); }
    virtual uint64_t GetReservedBytes() const { return __atomic_load_n(&m_ReservedBytes, __ATOMIC_RELAXED); }
    virtual uint64_t GetPeakUsedBytes() const { return __atomic_load_n(&m_PeakUsedBytes, __ATOMIC_RELAXED); }
    virtual uint64_t GetBookkeepingBytes() const { return __atomic_load_n(&m_BookkeepingBytes, __ATOMIC_RELAXED); }
    virtual uint32_t GetAllocationCount() const { return __atomic_load_n(&m_AllocationCount, __ATOMIC_RELAXED); }
    virtual void HookA() {}
    virtual void HookB() {}
    virtual void ThreadInitialize(AllocatorBase*) {}
    virtual void ThreadCleanup() {}
    virtual void FrameMaintenance(bool /*cleanup*/) {}
    virtual bool Query() const { return false; }

    const char* GetName() const { return m_Name; }

protected:
    // Statistics helpers for allocators that count under their own lock.
    void RegisterAllocation(uint64_t usedBytes, uint64_t bookkeepingBytes)
    {
        m_UsedBytes += usedBytes;
        m_BookkeepingBytes += bookkeepingBytes;
        // With 100 bytes used and a peak of 150, adding 80 raises both to 180; a later
        // deallocation leaves the peak there.
        if (m_UsedBytes > m_PeakUsedBytes)
            m_PeakUsedBytes = m_UsedBytes;
        ++m_AllocationCount;
    }
    // Needs the same two figures as the matching RegisterAllocation, because the unsigned totals
    // would wrap below zero. Neither helper touches m_ReservedBytes.
    void RegisterDeallocation(uint64_t usedBytes, uint64_t bookkeepingBytes)
    {
        m_UsedBytes -= usedBytes;
        m_BookkeepingBytes -= bookkeepingBytes;
        --m_AllocationCount;
    }

    const char* m_Name;
    uint32_t m_AllocationCount = 0;
    uint64_t m_UsedBytes = 0;
    uint64_t m_ReservedBytes = 0;
    uint64_t m_PeakUsedBytes = 0;
    uint64_t m_BookkeepingBytes = 0;
};
