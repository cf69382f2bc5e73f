#pragma once
// Maps every memory label to one of a fixed set of allocators and routes the
// engine's allocation entry points to them. Creates itself on the first
// allocation of the process, in static storage, and serves everything from
// its fallback heap until the main thread's ThreadInitialize builds the real
// allocators (also in static storage: building them never calls the heap).
// Routing takes no lock; set-up and shutdown run on the main thread. Any
// thread may allocate and free.

#include "Runtime/Core/Allocator/MemoryLabels.h"
#include "Runtime/Core/Threads/Mutex.h"

#include <cstddef>
#include <cstdint>

class AllocatorBase;
class PerThreadTempAllocator;
class SmallBucketAllocator;
class ThreadPairAllocator;

class MemoryManager
{
public:
    static constexpr int kMaxAllocators = 16;
    static constexpr int kMaxCustomAllocators = 512;
    static constexpr size_t kMainThreadTempSize = 512 * 1024;
    static constexpr size_t kOtherThreadTempSize = 64 * 1024;

    MemoryManager();
    MemoryManager(const MemoryManager&) = delete;
    MemoryManager& operator=(const MemoryManager&) = delete;

    void* Allocate(size_t size, size_t alignment, MemLabelIdentifier label, int options, const char* file, int line);
    void* Reallocate(void* p, size_t size, size_t alignment, MemLabelIdentifier label, int options, const char* file,
                     int line);
    void Deallocate(void* p, MemLabelIdentifier label);
    // The owner search: frees through whichever allocator holds the block.
    void Deallocate(void* p);
    // Allocate and Deallocate with a label, inlined into the entry points
    // of MemoryManager.cpp (defined there only).
    inline void* AllocateInlined(size_t size, size_t alignment, MemLabelIdentifier label, int options, const char* file,
                                 int line);
    inline void DeallocateInlined(void* p, MemLabelIdentifier label);

    AllocatorBase* GetAllocator(MemLabelIdentifier label);
    AllocatorBase* GetAllocatorContainingPtr(const void* p);

    // Every thread calls these when it starts and before it ends; the main
    // thread's first call builds the allocators and its last tears them down.
    // tempSize 0 takes the default temporary block size.
    void ThreadInitialize(size_t tempSize = 0);
    void ThreadCleanup();
    // Once per frame on the main thread; cleanup at shutdown.
    void FrameMaintenance(bool cleanup);
    // The calling thread's temporary block becomes this size.
    void SetTempAllocatorSize(size_t size);
    void TempFrameMaintenance();

    size_t GetTotalAllocatedMemory();
    size_t GetTotalReservedMemory();
    size_t GetTotalUnusedReservedMemory();

    // Custom allocators answer to the labels from kMemFirstCustomLabel up.
    // Returns the label, or -1 when the table is full. The allocator must
    // outlive its registration.
    MemLabelIdentifier AddCustomAllocator(AllocatorBase* allocator);
    void RemoveCustomAllocator(MemLabelIdentifier label);

    bool IsInitialized() const { return m_Initialized; }
    bool IsActive() const { return m_Active; }
    int GetAllocatorCount() const { return m_NumAllocators; }
    AllocatorBase* GetRegisteredAllocator(int index) const { return m_Allocators[index]; }
    AllocatorBase* GetMainThreadAllocator(int index) const { return m_MainAllocators[index]; }
    AllocatorBase* GetThreadAllocator(int index) const { return m_ThreadAllocators[index]; }
    AllocatorBase* GetFallbackAllocator() const { return m_FallbackAllocator; }
    SmallBucketAllocator* GetBucketAllocator() const { return m_BucketAllocator; }
    PerThreadTempAllocator* GetTempAllocator() const { return m_TempAllocator; }

    // Writes the out-of-memory report to the console and the log.
    __attribute__((noinline, cold)) void OutOfMemoryError(size_t size, size_t alignment, MemLabelIdentifier label,
                                                          int line, const char* file);

private:
    void InitializeDefaultAllocators();
    // Kept out of line, so that the common paths stay small enough to be
    // inlined into the entry points.
    __attribute__((noinline)) void* AllocateSlow(size_t size, size_t alignment, MemLabelIdentifier label, int options,
                                                 const char* file, int line);
    __attribute__((noinline)) void DeallocateSlow(void* p, MemLabelIdentifier label);
    // Everything but a small block served or freed by the bucket allocator.
    __attribute__((noinline)) void* AllocateNotSmall(size_t size, size_t alignment, MemLabelIdentifier label,
                                                     int options, const char* file, int line);
    __attribute__((noinline)) void DeallocateNotSmall(void* p, MemLabelIdentifier label);
    __attribute__((noinline)) static void* AllocateNotSmallEntry(size_t size, size_t alignment,
                                                                 MemLabelIdentifier label, int options,
                                                                 const char* file, int line);
    __attribute__((noinline)) static void DeallocateNotSmallEntry(void* p, MemLabelIdentifier label);
    // The custom allocator that holds the block, or null.
    AllocatorBase* FindCustomOwner(const void* p);
    // With every label on the platform allocator, which claims any block,
    // custom allocators must be asked first.
    AllocatorBase* PlatformOrCustomOwner(AllocatorBase* allocator, const void* p);
    bool IsCustomAllocator(uintptr_t slot) const { return slot > uintptr_t(kMaxCustomAllocators); }

    int m_NumAllocators = 0;
    bool m_Initialized = false;
    bool m_Active = false;
    PerThreadTempAllocator* m_TempAllocator = nullptr;
    SmallBucketAllocator* m_BucketAllocator = nullptr;
    AllocatorBase* m_FallbackAllocator = nullptr;
    AllocatorBase* m_Allocators[kMaxAllocators] = {};
    AllocatorBase* m_MainAllocators[kMaxAllocators] = {};
    AllocatorBase* m_ThreadAllocators[kMaxAllocators] = {};
    Mutex m_CustomAllocatorMutex;
    // A free slot holds the index of the next free slot (at most 512), a
    // used one its allocator's address.
    uintptr_t m_CustomAllocators[kMaxCustomAllocators];
    uint32_t m_NextFreeCustomAllocator = 0;
    int m_CustomAllocatorCount = 0;
    AllocatorBase* m_AllocatorMap[kMemLabelCount] = {};
    // The label map's entry where it is a pair and the label is regular (the
    // common case), else null; all null while inactive. Lets routing call the pair by its exact class.
    ThreadPairAllocator* m_PairMap[kMemLabelCount] = {};
    // The bucket allocator in front of the label's pair, where it has one:
    // small blocks are served and freed with no call beyond it.
    SmallBucketAllocator* m_SmallBlockMap[kMemLabelCount] = {};
};

MemoryManager& GetMemoryManager();

// The player's early start-up on the main thread: records it as the main
// thread and builds the real allocators with its temporary block.
void InitializeMainThreadMemory();

// True when every label goes to the platform allocator (sanitizer builds):
// tests of allocator internals skip themselves then.
constexpr bool IsSystemAllocatorBuild()
{
#if defined(QUELT_SYSTEM_ALLOCATOR) && QUELT_SYSTEM_ALLOCATOR
    return true;
#else
    return false;
#endif
}
