#pragma once
// Routes TempAlloc to the calling thread's TempStackAllocator, found through
// a thread-local slot. Owns the stacks bound to it (destroys them at the
// thread's clean-up) and a registry of them for the statistics. Any thread;
// each thread reaches only its own stack. Only one instance per process.

#include "Runtime/Core/Allocator/AllocatorBase.h"

#include <cstddef>
#include <cstdint>

class TempStackAllocator;

class PerThreadTempAllocator : public AllocatorBase
{
public:
    static constexpr int kMaxThreads = 128;

    explicit PerThreadTempAllocator(const char* name);
    ~PerThreadTempAllocator() override;
    PerThreadTempAllocator(const PerThreadTempAllocator&) = delete;
    PerThreadTempAllocator& operator=(const PerThreadTempAllocator&) = delete;

    // Null when the calling thread has no stack.
    void* Allocate(size_t size, int alignment) override;
    void* Reallocate(void* p, size_t size, int alignment) override;
    void Deallocate(void* p) override;
    bool TryDeallocate(void* p) override;
    bool Contains(const void* p) const override;
    size_t GetPtrSize(const void* p) const override;
    bool IsReady() const override;
    uint64_t GetUsedBytes() const override;
    uint64_t GetReservedBytes() const override;
    uint64_t GetBookkeepingBytes() const override;

    // Binds the stack (a TempStackAllocator allocated under the label Manager)
    // to the calling thread.
    void ThreadInitialize(AllocatorBase* stackAllocator) override;
    // Unbinds the calling thread's stack, destroys it and frees it.
    void ThreadCleanup() override;
    void FrameMaintenance(bool cleanup) override;

    // The calling thread's stack, or null.
    TempStackAllocator* GetThreadAllocator() const;

private:
    TempStackAllocator* m_Registry[kMaxThreads] = {};
};
