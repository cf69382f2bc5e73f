/*
 * Routes each allocation and free through a chain of ever more general paths. The inlined entry
 * tries the bucket allocator, AllocateNotSmall and DeallocateNotSmall try the label's pair, and
 * the slow functions deal with temporary, custom and thread-heap labels and with the time before
 * set-up and after shutdown. A free that its label cannot place ends in a search of the allocators
 * by address. The label maps steer all of this: a null entry in the pair or small-block map sends
 * the call one step further down the chain. Set-up fills those maps and the main thread's
 * ThreadCleanup empties them.
 */
#include "Runtime/Core/Allocator/MemoryManager.h"

#include "Runtime/Core/Allocator/DynamicHeapAllocator.h"
#include "Runtime/Core/Allocator/MemoryMacros.h"
#include "Runtime/Core/Allocator/PerThreadTempAllocator.h"
#include "Runtime/Core/Allocator/SmallBucketAllocator.h"
#include "Runtime/Core/Allocator/SystemAllocator.h"
#include "Runtime/Core/Allocator/TempJobAllocator.h"
#include "Runtime/Core/Allocator/TempStackAllocator.h"
#include "Runtime/Core/Allocator/ThreadPairAllocator.h"
#include "Runtime/Core/Logging/LogAssert.h"
#include "Runtime/Core/Threads/Thread.h"

#include <atomic>
#include <cinttypes>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <malloc.h>
#include <mutex>
#include <new>
#include <utility>

namespace
{
constexpr size_t MB = 1024 * 1024;

// Every label on the platform allocator, so that sanitizers see each block.
// It owns every block it is asked about: there is nothing else to ask.
class PlatformHeapAllocator : public AllocatorBase
{
public:
    PlatformHeapAllocator() : AllocatorBase("ALLOC_SYSTEM") {}

    void* Allocate(size_t size, int alignment) override
    {
        void* p = nullptr;
        // A request for 0 bytes becomes 1, so that success gives a real block and null can only
        // mean failure.
        if (posix_memalign(&p, size_t(alignment), size ? size : 1) != 0)
            return nullptr;
        // Counts the usable size rather than the requested one, because that is the only size
        // Deallocate can find out again; both sides then add and subtract the same number.
        Count(p, +1);
        return p;
    }
    void* Reallocate(void* p, size_t size, int alignment) override
    {
        if (!p)
            return Allocate(size, alignment);
        // Built from a new block and a copy because the platform's realloc takes no alignment. On
        // failure the old block is left as it was and still belongs to the caller.
        void* n = Allocate(size, alignment);
        if (!n)
            return nullptr;
        const size_t old = malloc_usable_size(p);
        // Copies the smaller of the two sizes: shrinking from 100 usable bytes to 40 copies 40,
        // growing from 100 to 400 copies 100.
        std::memcpy(n, p, old < size ? old : size);
        Deallocate(p);
        return n;
    }
    void Deallocate(void* p) override
    {
        if (!p)
            return;
        // Has to come before the free, since the size is read from the live block.
        Count(p, -1);
        std::free(p);
    }
    // Claims success for any pointer, so a caller has to ask the custom allocators first;
    // PlatformOrCustomOwner does that.
    bool TryDeallocate(void* p) override
    {
        Deallocate(p);
        return true;
    }
    bool Contains(const void* p) const override { return p != nullptr; }
    size_t GetPtrSize(const void* p) const override { return malloc_usable_size(const_cast<void*>(p)); }
    uint64_t GetUsedBytes() const override { return m_Used.load(std::memory_order_relaxed); }
    uint64_t GetPeakUsedBytes() const override { return m_Peak.load(std::memory_order_relaxed); }
    uint32_t GetAllocationCount() const override { return m_Count.load(std::memory_order_relaxed); }

private:
    // Relaxed ordering is enough: the counters are statistics, and no other data is published
    // through them.
    void Count(void* p, int sign)
    {
        const uint64_t size = malloc_usable_size(p);
        if (sign > 0)
        {
            const uint64_t used = m_Used.fetch_add(size, std::memory_order_relaxed) + size;
            uint64_t peak = m_Peak.load(std::memory_order_relaxed);
            // Raises the peak without a lock. A failed exchange reloads peak, so the test runs
            // again: with used 300 and peak 250, if another thread stores 320 first, the exchange
            // fails, peak becomes 320 and the loop ends.
            while (used > peak && !m_Peak.compare_exchange_weak(peak, used, std::memory_order_relaxed))
            {
            }
            m_Count.fetch_add(1, std::memory_order_relaxed);
        }
        else
        {
            m_Used.fetch_sub(size, std::memory_order_relaxed);
            m_Count.fetch_sub(1, std::memory_order_relaxed);
        }
    }

    std::atomic<uint64_t> m_Used{0};
    std::atomic<uint64_t> m_Peak{0};
    std::atomic<uint32_t> m_Count{0};
};

// The manager and every allocator it builds live here, one after another;
// the area is never freed. Sized for exactly that set.
constexpr size_t Slot(size_t size)
{
    // Rounds up to a multiple of 64: 1 and 64 give 64, 65 gives 128. Every slot therefore starts
    // on a 64-byte boundary of the area.
    return (size + 63) & ~size_t(63);
}
// Eleven heaps are the fallback heap plus two for each of the five addPair calls in
// InitializeDefaultAllocators. Another pair or allocator built there needs its slots added here,
// or StaticNew aborts during set-up.
constexpr size_t kStaticAreaSize = Slot(sizeof(MemoryManager)) + 11 * Slot(sizeof(DynamicHeapAllocator)) +
                                   Slot(sizeof(SmallBucketAllocator)) + 5 * Slot(sizeof(ThreadPairAllocator)) +
                                   Slot(sizeof(PerThreadTempAllocator)) + Slot(sizeof(TempJobAllocator));
// In the system allocator build the platform allocator takes the slot counted for the fallback
// heap, so it must not be larger.
static_assert(Slot(sizeof(PlatformHeapAllocator)) <= Slot(sizeof(DynamicHeapAllocator)));

// Zero-initialised storage and constant-initialised state: usable from the
// first dynamic initialiser of the process, whatever the order.
alignas(64) char gStaticArea[kStaticAreaSize];
size_t gStaticAreaUsed = 0;
MemoryManager* gMemoryManager = nullptr;

// Constructs a T in the next free slot. Slots are never given back, so this is only for objects
// that are built once per process.
template <typename T, typename... Args> T* StaticNew(Args&&... args)
{
    static_assert(alignof(T) <= 64, "static area slots are 64-byte aligned");
    const size_t size = Slot(sizeof(T));
    if (gStaticAreaUsed + size > kStaticAreaSize)
    {
        printf_console("Fatal error: the memory manager's static area is full.\n");
        std::abort();
    }
    void* p = gStaticArea + gStaticAreaUsed;
    // Moves on before the constructor runs, because MemoryManager's constructor calls StaticNew
    // itself and must not be handed the slot it is being built in.
    gStaticAreaUsed += size;
    return new (p) T(std::forward<Args>(args)...);
}

size_t RoundAlignment(size_t alignment)
{
    // Gives at least 16 and leaves larger powers of two alone: 0 and 8 give 16, and 32 gives (31 |
    // 15) + 1 = 32. Rounding a second time changes nothing, so a request may pass through several
    // paths that each round.
    return alignment == 0 ? 16 : ((alignment - 1) | 15) + 1;
}

// Size plus alignment plus the largest header must stay representable.
bool WouldOverflow(size_t size, size_t alignment)
{
    // The alignment is tested first so that the subtraction in the second test cannot wrap below
    // zero.
    return alignment > SIZE_MAX - 65536 || size > SIZE_MAX - 65536 - alignment;
}

void LogOverflow()
{
    ErrorString("Overflow in memory allocator");
}

void LogUnownedPointer(const void* p)
{
    // Formatted on the stack, so that reporting a bad free needs no allocation for the text.
    char message[128];
    std::snprintf(message, sizeof(message), "Could not free memory at %p: no allocator owns it. It is ignored.", p);
    ErrorString(message);
}

// Guards the out-of-memory report's buffers.
std::mutex gOutOfMemoryReportLock;
// Static, so that the report needs no heap block for its text at a moment when the heap has just
// failed.
char gOutOfMemoryReport[30720];
} // namespace

MemoryManager::MemoryManager()
{
    // Chains all slots into the free list: slot 0 holds 1, slot 1 holds 2, and the last, slot 511,
    // holds 512, which AddCustomAllocator reads as a full table.
    for (int i = 0; i < kMaxCustomAllocators; ++i)
        m_CustomAllocators[i] = uintptr_t(i + 1);
#if defined(QUELT_SYSTEM_ALLOCATOR) && QUELT_SYSTEM_ALLOCATOR
    m_FallbackAllocator = StaticNew<PlatformHeapAllocator>();
    // This build has nothing more to set up: ThreadInitialize returns at once, so the flags are
    // raised here.
    m_Initialized = true;
    m_Active = true;
#else
    m_FallbackAllocator = StaticNew<DynamicHeapAllocator>(1 * MB, 0, true, nullptr, "ALLOC_FALLBACK");
#endif
    // Gives every regular label a valid allocator from the start. The pair and small-block maps
    // stay null, which keeps early requests on the slow path and so on the fallback heap.
    for (AllocatorBase*& entry : m_AllocatorMap)
        entry = m_FallbackAllocator;
}

MemoryManager& GetMemoryManager()
{
    // Not locked: the first call is the first allocation of the process,
    // made by a static initialiser on the main thread.
    if (!gMemoryManager)
        gMemoryManager = StaticNew<MemoryManager>();
    return *gMemoryManager;
}

void InitializeMainThreadMemory()
{
    // Must come first: ThreadInitialize builds the allocators only if it finds itself on the
    // recorded main thread.
    Thread::mainThreadId = Thread::GetCurrentThreadID();
    GetMemoryManager().ThreadInitialize(0);
}

void MemoryManager::InitializeDefaultAllocators()
{
    m_BucketAllocator = StaticNew<SmallBucketAllocator>("ALLOC_BUCKET", 16, 8, uint32_t(4 * MB), 1);

    // Builds a main heap, a thread heap and the pair over them, and registers all three under one
    // index. Every pair is given the same bucket allocator.
    auto addPair = [this](const char* name, const char* mainName, size_t mainPool, const char* threadName,
                          size_t threadPool, size_t split)
    {
        DynamicHeapAllocator* mainHeap = StaticNew<DynamicHeapAllocator>(mainPool, split, false, nullptr, mainName);
        DynamicHeapAllocator* threadHeap =
            StaticNew<DynamicHeapAllocator>(threadPool, split, true, nullptr, threadName);
        ThreadPairAllocator* pair = StaticNew<ThreadPairAllocator>(name, m_BucketAllocator, mainHeap, threadHeap);
        m_MainAllocators[m_NumAllocators] = mainHeap;
        m_ThreadAllocators[m_NumAllocators] = threadHeap;
        // The index moves on only here, after the two heap tables have used it. The job allocator
        // takes an index without filling those tables, so their entries there stay null and
        // readers must allow for that.
        m_Allocators[m_NumAllocators++] = pair;
        return pair;
    };

    ThreadPairAllocator* defaultAllocator =
        addPair("ALLOC_DEFAULT", "ALLOC_DEFAULT_MAIN", 4 * MB, "ALLOC_DEFAULT_THREAD", 1 * MB, 1024);
    m_TempAllocator = StaticNew<PerThreadTempAllocator>("ALLOC_TEMP_THREAD");
    TempJobAllocator* jobAllocator = StaticNew<TempJobAllocator>(1 * MB, 64, "ALLOC_TEMP_JOB");
    m_Allocators[m_NumAllocators++] = jobAllocator;
    ThreadPairAllocator* gfx = addPair("ALLOC_GFX", "ALLOC_GFX_MAIN", 4 * MB, "ALLOC_GFX_THREAD", 1 * MB, 0);
    ThreadPairAllocator* cache =
        addPair("ALLOC_CACHEOBJECTS", "ALLOC_CACHEOBJECTS_MAIN", 8 * MB, "ALLOC_CACHEOBJECTS_THREAD", 2 * MB, 0);
    ThreadPairAllocator* typeTree =
        addPair("ALLOC_TYPETREE", "ALLOC_TYPETREE_MAIN", 4 * MB, "ALLOC_TYPETREE_THREAD", 1 * MB, 0);
    ThreadPairAllocator* profiler =
        addPair("ALLOC_PROFILER", "ALLOC_PROFILER_MAIN", 4 * MB, "ALLOC_PROFILER_THREAD", 4 * MB, 0);

    // Fills every label with the default pair first; the lines below then overwrite the
    // exceptions. A label not named below ends up on the default pair.
    for (AllocatorBase*& entry : m_AllocatorMap)
        entry = defaultAllocator;
    m_AllocatorMap[kMemTempAlloc] = m_TempAllocator;
    m_AllocatorMap[kMemTempJobAlloc] = jobAllocator;
    // This label goes straight to the heap and not to the pair, so it gets no entry in the pair
    // map and is served by AllocateSlow and DeallocateSlow. The same holds for kMemGfxThread.
    m_AllocatorMap[kMemThread] = defaultAllocator->GetThreadHeap();
    for (MemLabelIdentifier label :
         {kMemDynamicGeometry, kMemVertexData, kMemImmediateGeometry, kMemGeometry, kMemBatchedGeometry, kMemTexture})
        m_AllocatorMap[label] = gfx;
    for (MemLabelIdentifier label : {kMemTextureCache, kMemSerialization, kMemFile})
        m_AllocatorMap[label] = cache;
    m_AllocatorMap[kMemGfxThread] = gfx->GetThreadHeap();
    for (MemLabelIdentifier label : {kMemProfiler, kMemMemoryProfiler, kMemMemoryProfilerString})
        m_AllocatorMap[label] = profiler;
    m_AllocatorMap[kMemTypeTree] = typeTree;
    // Temporary labels keep their own routing (a temporary free never goes
    // to the owner search).
    for (int label = 0; label < kMemLabelCount; ++label)
    {
        if (IsTempLabel(MemLabelIdentifier(label)))
            continue;
        // Compares the label's entry with each pair, so the two fast maps follow from
        // m_AllocatorMap and cannot disagree with it. They have to be filled after the last change
        // to that map.
        for (ThreadPairAllocator* pair : {defaultAllocator, gfx, cache, typeTree, profiler})
            if (m_AllocatorMap[label] == pair)
            {
                m_PairMap[label] = pair;
                m_SmallBlockMap[label] = pair->GetBucketAllocator();
            }
    }

    m_Initialized = true;
    m_Active = true;
}

AllocatorBase* MemoryManager::GetAllocator(MemLabelIdentifier label)
{
    // The unsigned cast turns a negative label into a huge number, so one comparison rejects both
    // ends of the range.
    if (uint32_t(label) < uint32_t(kMemLabelCount))
        return m_AllocatorMap[label];
    // Worked out in 64 bits so that no label value can overflow the subtraction. Labels outside
    // the table, such as the -1 of a failed registration, give null.
    const int64_t index = int64_t(label) - kMemFirstCustomLabel;
    if (index < 0 || index >= kMaxCustomAllocators)
        return nullptr;
    MutexAutoLock lock(m_CustomAllocatorMutex);
    const uintptr_t slot = m_CustomAllocators[index];
    // A free slot holds a small index and not an address, so it must be told apart before the
    // cast. A label whose allocator was removed therefore gives null.
    return IsCustomAllocator(slot) ? reinterpret_cast<AllocatorBase*>(slot) : nullptr;
}

void* MemoryManager::Allocate(size_t size, size_t alignment, MemLabelIdentifier label, int options, const char* file,
                              int line)
{
    return AllocateInlined(size, alignment, label, options, file, line);
}

__attribute__((always_inline)) inline void* MemoryManager::AllocateInlined(size_t size, size_t alignment,
                                                                           MemLabelIdentifier label, int options,
                                                                           const char* file, int line)
{
    // Most allocations: a small block of a label on a pair. Alignments up to
    // 16 all round to 16, and sizes of at most 128 cannot overflow.
    if (uint32_t(label) < uint32_t(kMemLabelCount))
    {
        // Null for temporary labels, for those mapped straight to a heap, and for all labels
        // before set-up and after shutdown, so no separate test of m_Active is needed.
        SmallBucketAllocator* bucket = m_SmallBlockMap[label];
        if (bucket && size <= bucket->GetMaxBucketSize() && alignment <= 16)
        {
            if (void* p = bucket->TryAllocateServed(size))
                return p;
        }
    }
    return AllocateNotSmallEntry(size, alignment, label, options, file, line);
}

// Six arguments, as the entry point has: the call after a miss is a jump.
void* MemoryManager::AllocateNotSmallEntry(size_t size, size_t alignment, MemLabelIdentifier label, int options,
                                           const char* file, int line)
{
    // Static, so no manager pointer is passed as a seventh argument; the manager is looked up
    // again here.
    return GetMemoryManager().AllocateNotSmall(size, alignment, label, options, file, line);
}

void* MemoryManager::AllocateNotSmall(size_t size, size_t alignment, MemLabelIdentifier label, int options,
                                      const char* file, int line)
{
    // Next: a regular label on a pair, no overflow.
    if (uint32_t(label) < uint32_t(kMemLabelCount))
    {
        if (ThreadPairAllocator* pair = m_PairMap[label])
        {
            size = size ? size : 1;
            alignment = RoundAlignment(alignment);
            // An overflowing request drops out to AllocateSlow, which repeats the test, logs the
            // overflow and returns null. The report is thus made in one place.
            if (!WouldOverflow(size, alignment))
            {
                // A small request whose bucket list was empty: the pair adds
                // pages to it, or else serves it from its heap.
                void* p = pair->AllocateInline(size, alignment);
                if (__builtin_expect(!p, 0) && !(options & kAllocateOptionReturnNullIfOutOfMemory))
                    OutOfMemoryError(size, alignment, label, line, file);
                return p;
            }
        }
    }
    return AllocateSlow(size, alignment, label, options, file, line);
}

// Serves what the pair map does not cover: temporary and custom labels, labels mapped to a single
// heap, overflowing requests and everything asked for while inactive.
void* MemoryManager::AllocateSlow(size_t size, size_t alignment, MemLabelIdentifier label, int options,
                                  const char* file, int line)
{
    if (size == 0)
        size = 1;
    alignment = RoundAlignment(alignment);
    if (WouldOverflow(size, alignment))
    {
        LogOverflow();
        return nullptr;
    }
    // While inactive the label is ignored. Such a block may be freed after set-up under its
    // regular label; the label's allocator then does not hold it, and the owner search finds the
    // fallback heap.
    if (!m_Active)
        return m_FallbackAllocator->Allocate(size, int(alignment));

    if (label == kMemTempAlloc && m_TempAllocator)
    {
        if (void* p = m_TempAllocator->Allocate(size, int(alignment)))
            return p;
        // No temporary block on this thread.
        label = kMemTempJobAlloc;
    }
    AllocatorBase* allocator = GetAllocator(label);
    // An unknown or unregistered label has no allocator and is treated like a failed allocation,
    // report included.
    void* p = allocator ? allocator->Allocate(size, int(alignment)) : nullptr;
    if (!p && !(options & kAllocateOptionReturnNullIfOutOfMemory))
        OutOfMemoryError(size, alignment, label, line, file);
    return p;
}

void* MemoryManager::Reallocate(void* p, size_t size, size_t alignment, MemLabelIdentifier label, int options,
                                const char* file, int line)
{
    if (!p)
        return Allocate(size, alignment, label, options, file, line);
    if (size == 0)
    {
        // A size of 0 means free, so the null returned here is not a failure and the old pointer
        // is gone. After an overflow, just below, null leaves the old block valid.
        Deallocate(p, label);
        return nullptr;
    }
    alignment = RoundAlignment(alignment);
    if (WouldOverflow(size, alignment))
    {
        LogOverflow();
        return nullptr;
    }
    if (!m_Active)
        return m_FallbackAllocator->Reallocate(p, size, int(alignment));

    if (!IsTempLabel(label))
    {
        AllocatorBase* allocator = PlatformOrCustomOwner(GetAllocator(label), p);
        // The label need not match the block's owner: the block may date from before set-up or
        // have been allocated under another label. Only an allocator that holds it may resize it
        // in place.
        if (allocator && allocator->Contains(p))
        {
            void* r = allocator->Reallocate(p, size, int(alignment));
            if (!r && !(options & kAllocateOptionReturnNullIfOutOfMemory))
                OutOfMemoryError(size, alignment, label, line, file);
            return r;
        }
        // The block moves to the label's allocator.
        AllocatorBase* owner = GetAllocatorContainingPtr(p);
        if (!owner)
        {
            LogUnownedPointer(p);
            return nullptr;
        }
        // Allocates before freeing, so that on failure the caller still has the old block with its
        // contents. Allocate has already made any report, so none is made here.
        void* n = Allocate(size, alignment, label, options, file, line);
        if (!n)
            return nullptr;
        // The size has to come from the old owner, and before the free; the label's own allocator
        // knows nothing of this block.
        const size_t oldSize = owner->GetPtrSize(p);
        std::memcpy(n, p, oldSize < size ? oldSize : size);
        owner->Deallocate(p);
        return n;
    }

    void* r;
    if (label == kMemTempAlloc && m_TempAllocator)
        r = m_TempAllocator->Reallocate(p, size, int(alignment));
    else
    {
        AllocatorBase* allocator = GetAllocator(label);
        r = allocator ? allocator->Reallocate(p, size, int(alignment)) : nullptr;
    }
    if (!r)
        r = GetAllocator(kMemTempJobAlloc)->Reallocate(p, size, int(alignment));
    return r;
}

void MemoryManager::Deallocate(void* p, MemLabelIdentifier label)
{
    DeallocateInlined(p, label);
}

__attribute__((always_inline)) inline void MemoryManager::DeallocateInlined(void* p, MemLabelIdentifier label)
{
    if (!p)
        return;
    if (uint32_t(label) < uint32_t(kMemLabelCount))
    {
        // All pairs share one bucket allocator, so a small block comes back here even if it is
        // freed under a different pair's label from the one that allocated it.
        SmallBucketAllocator* bucket = m_SmallBlockMap[label];
        if (bucket && bucket->ContainsInline(p))
        {
            bucket->DeallocateContained(p);
            return;
        }
    }
    DeallocateNotSmallEntry(p, label);
}

void MemoryManager::DeallocateNotSmallEntry(void* p, MemLabelIdentifier label)
{
    GetMemoryManager().DeallocateNotSmall(p, label);
}

void MemoryManager::DeallocateNotSmall(void* p, MemLabelIdentifier label)
{
    if (uint32_t(label) < uint32_t(kMemLabelCount))
    {
        if (ThreadPairAllocator* pair = m_PairMap[label])
        {
            // The pair's bucket allocator (the label's small-block entry)
            // was ruled out above.
            if (!pair->TryDeallocateFromHeap(p))
                Deallocate(p);
            return;
        }
    }
    DeallocateSlow(p, label);
}

void MemoryManager::DeallocateSlow(void* p, MemLabelIdentifier label)
{
    if (!m_Active)
    {
        // The label says nothing about the owner while inactive, so the block is looked up by
        // address.
        Deallocate(p);
        return;
    }
    if (IsTempLabel(label))
    {
        if (label == kMemTempAlloc && m_TempAllocator)
        {
            if (m_TempAllocator->TryDeallocate(p))
                return;
            label = kMemTempJobAlloc;
        }
        if (AllocatorBase* allocator = GetAllocator(label))
            allocator->Deallocate(p);
        return;
    }
    AllocatorBase* allocator = PlatformOrCustomOwner(GetAllocator(label), p);
    // TryDeallocate refuses a block that is not the allocator's own, which leaves it to the owner
    // search below.
    if (allocator && allocator->TryDeallocate(p))
        return;
    Deallocate(p);
}

AllocatorBase* MemoryManager::FindCustomOwner(const void* p)
{
    MutexAutoLock lock(m_CustomAllocatorMutex);
    // Saves walking all 512 slots in the usual case of no registrations.
    if (m_CustomAllocatorCount == 0)
        return nullptr;
    for (uintptr_t slot : m_CustomAllocators)
    {
        if (IsCustomAllocator(slot) && reinterpret_cast<AllocatorBase*>(slot)->Contains(p))
            return reinterpret_cast<AllocatorBase*>(slot);
    }
    return nullptr;
}

AllocatorBase* MemoryManager::PlatformOrCustomOwner(AllocatorBase* allocator, const void* p)
{
    // In the normal build an allocator can tell its own blocks from others, so it is returned
    // unchanged. A custom label's allocator also passes through unchanged.
    if (!IsSystemAllocatorBuild() || allocator != m_FallbackAllocator)
        return allocator;
    AllocatorBase* custom = FindCustomOwner(p);
    return custom ? custom : allocator;
}

void MemoryManager::Deallocate(void* p)
{
    if (!p)
        return;
    if (AllocatorBase* owner = GetAllocatorContainingPtr(p))
    {
        owner->Deallocate(p);
        return;
    }
    // Never handed to the platform's free: it is not the platform's block
    // either, as far as anyone knows. After shutdown such frees are expected.
    if (m_Active)
        LogUnownedPointer(p);
}

AllocatorBase* MemoryManager::GetAllocatorContainingPtr(const void* p)
{
    for (int i = 0; i < m_NumAllocators; ++i)
    {
        AllocatorBase* allocator = m_Allocators[i];
        if (allocator->IsReady() && allocator->Contains(p))
            return allocator;
    }
    // No default allocators are registered in this build, so the loop above finds nothing and the
    // answer is a custom owner or the platform allocator, never null.
    if (IsSystemAllocatorBuild())
        return PlatformOrCustomOwner(m_FallbackAllocator, p);
    if (m_FallbackAllocator->Contains(p))
        return m_FallbackAllocator;
    if (AllocatorBase* custom = FindCustomOwner(p))
        return custom;
    if (m_TempAllocator && m_TempAllocator->Contains(p))
        return m_TempAllocator;
    return nullptr;
}

void MemoryManager::ThreadInitialize(size_t tempSize)
{
    if (IsSystemAllocatorBuild())
        return;
    const bool mainThread = Thread::CurrentThreadIsMainThread();
    // The flag is never cleared, so the allocators are built once; a call after shutdown does not
    // rebuild them.
    if (mainThread && !m_Initialized)
        InitializeDefaultAllocators();
    // A thread that starts before set-up has nothing to bind to; one that is
    // already bound keeps its block.
    if (!m_TempAllocator || m_TempAllocator->IsReady())
        return;
    // An explicit size wins. With 0 the main thread gets 512 KB and any other thread 64 KB.
    const size_t size = tempSize ? tempSize : mainThread ? kMainThreadTempSize : kOtherThreadTempSize;
    // Reached only once the allocators exist, so this block comes through the normal routing. If
    // it fails, the thread simply has no temporary block and its temporary requests fall to the
    // job allocator.
    void* memory = malloc_internal(sizeof(TempStackAllocator), 16, kMemManager, 0, __FILE__, __LINE__);
    if (!memory)
        return;
    TempStackAllocator* stack = new (memory) TempStackAllocator("ALLOC_TEMP_THREAD", size);
    m_TempAllocator->ThreadInitialize(stack);
}

void MemoryManager::ThreadCleanup()
{
    if (IsSystemAllocatorBuild() || !m_Initialized)
        return;
    // Every thread runs this part. A thread other than the main one then gives up only its own
    // state, while the main thread goes on to tear everything down and so must be the last to
    // call.
    for (int i = 0; i < m_NumAllocators; ++i)
        m_Allocators[i]->ThreadCleanup();

    if (!Thread::CurrentThreadIsMainThread())
    {
        if (m_BucketAllocator)
            m_BucketAllocator->ThreadCleanup();
        if (m_TempAllocator)
            m_TempAllocator->ThreadCleanup();
        return;
    }

    if (m_TempAllocator)
        m_TempAllocator->ThreadCleanup();
    m_TempAllocator = nullptr;
    // The flag and both fast maps are cleared before any destructor runs, so that an allocation
    // from here on goes to the fallback heap and not to an allocator that is being destroyed.
    m_Active = false;
    for (ThreadPairAllocator*& entry : m_PairMap)
        entry = nullptr;
    for (SmallBucketAllocator*& entry : m_SmallBlockMap)
        entry = nullptr;
    // Destructors only: the objects stay in the static area.
    for (int i = m_NumAllocators - 1; i >= 0; --i)
    {
        m_Allocators[i]->~AllocatorBase();
        if (m_MainAllocators[i])
            m_MainAllocators[i]->~AllocatorBase();
        if (m_ThreadAllocators[i])
            m_ThreadAllocators[i]->~AllocatorBase();
        m_Allocators[i] = m_MainAllocators[i] = m_ThreadAllocators[i] = nullptr;
    }
    if (m_BucketAllocator)
        m_BucketAllocator->~SmallBucketAllocator();
    m_NumAllocators = 0;
    m_BucketAllocator = nullptr;
    // The fallback heap is not destroyed, so blocks from it can still be freed and late
    // allocations still succeed.
    for (AllocatorBase*& entry : m_AllocatorMap)
        entry = m_FallbackAllocator;
}

void MemoryManager::FrameMaintenance(bool cleanup)
{
    if (m_TempAllocator)
        m_TempAllocator->FrameMaintenance(cleanup);
    for (int i = 0; i < m_NumAllocators; ++i)
        m_Allocators[i]->FrameMaintenance(cleanup);
}

void MemoryManager::SetTempAllocatorSize(size_t size)
{
    if (!m_TempAllocator)
        return;
    // Affects the calling thread only, and does nothing if that thread has no temporary block.
    if (TempStackAllocator* stack = m_TempAllocator->GetThreadAllocator())
        stack->SetBlockSize(size);
}

void MemoryManager::TempFrameMaintenance()
{
    if (m_TempAllocator)
        m_TempAllocator->FrameMaintenance(false);
}

// The temporary and bucket allocators are not in m_Allocators and are added by hand. The fallback
// heap is not part of the sum.
size_t MemoryManager::GetTotalAllocatedMemory()
{
    size_t total = 0;
    if (m_TempAllocator)
        total += m_TempAllocator->GetUsedBytes();
    if (m_BucketAllocator)
        total += m_BucketAllocator->GetUsedBytes();
    for (int i = 0; i < m_NumAllocators; ++i)
        total += m_Allocators[i]->GetUsedBytes();
    MutexAutoLock lock(m_CustomAllocatorMutex);
    for (uintptr_t slot : m_CustomAllocators)
        if (IsCustomAllocator(slot))
            total += reinterpret_cast<AllocatorBase*>(slot)->GetUsedBytes();
    return total;
}

// Covers the same allocators as GetTotalAllocatedMemory, so that GetTotalUnusedReservedMemory can
// subtract one from the other. Keep the two in step.
size_t MemoryManager::GetTotalReservedMemory()
{
    size_t total = 0;
    if (m_TempAllocator)
        total += m_TempAllocator->GetReservedBytes();
    if (m_BucketAllocator)
        total += m_BucketAllocator->GetReservedBytes();
    for (int i = 0; i < m_NumAllocators; ++i)
        total += m_Allocators[i]->GetReservedBytes();
    MutexAutoLock lock(m_CustomAllocatorMutex);
    for (uintptr_t slot : m_CustomAllocators)
        if (IsCustomAllocator(slot))
            total += reinterpret_cast<AllocatorBase*>(slot)->GetReservedBytes();
    return total;
}

size_t MemoryManager::GetTotalUnusedReservedMemory()
{
    return GetTotalReservedMemory() - GetTotalAllocatedMemory();
}

MemLabelIdentifier MemoryManager::AddCustomAllocator(AllocatorBase* allocator)
{
    MutexAutoLock lock(m_CustomAllocatorMutex);
    const uint32_t index = m_NextFreeCustomAllocator;
    if (!allocator || index >= uint32_t(kMaxCustomAllocators))
        return MemLabelIdentifier(-1);
    // Takes the head off the free list. In a new table the head is 0 and slot 0 holds 1, so the
    // first caller gets kMemFirstCustomLabel itself and the head becomes 1.
    m_NextFreeCustomAllocator = uint32_t(m_CustomAllocators[index]);
    m_CustomAllocators[index] = reinterpret_cast<uintptr_t>(allocator);
    ++m_CustomAllocatorCount;
    return MemLabelIdentifier(kMemFirstCustomLabel + int32_t(index));
}

void MemoryManager::RemoveCustomAllocator(MemLabelIdentifier label)
{
    const int64_t index = int64_t(label) - kMemFirstCustomLabel;
    if (index < 0 || index >= kMaxCustomAllocators)
        return;
    MutexAutoLock lock(m_CustomAllocatorMutex);
    // Also stops a second removal of the same label, which would make the slot point to itself and
    // turn the free list into a loop.
    if (!IsCustomAllocator(m_CustomAllocators[index]))
        return;
    // Puts the slot at the head of the list, so its label is the next to be given out: with head
    // 7, removing index 3 stores 7 in slot 3 and makes 3 the head. The allocator itself is not
    // destroyed.
    m_CustomAllocators[index] = m_NextFreeCustomAllocator;
    m_NextFreeCustomAllocator = uint32_t(index);
    --m_CustomAllocatorCount;
}

void MemoryManager::OutOfMemoryError(size_t size, size_t alignment, MemLabelIdentifier label, int line,
                                     const char* file)
{
    // Held to the end of the function, because both outputs read the shared buffer.
    std::lock_guard<std::mutex> lock(gOutOfMemoryReportLock);
    char piece[10240];
    size_t length = 0;
    auto append = [&](const char* text)
    {
        const size_t n = std::strlen(text);
        // One byte is kept for the terminating zero. Once the buffer is full, room is 0 and
        // further text is dropped, so a long list of allocators shortens the report and cannot
        // overrun it.
        const size_t room = sizeof(gOutOfMemoryReport) - 1 - length;
        const size_t take = n < room ? n : room;
        std::memcpy(gOutOfMemoryReport + length, text, take);
        length += take;
        gOutOfMemoryReport[length] = 0;
    };
    gOutOfMemoryReport[0] = 0;

    append("Could not allocate memory: System out of memory!\n");
    std::snprintf(piece, sizeof(piece), "Trying to allocate: %" PRIu64 "B with %d alignment. MemoryLabel: %s\n",
                  uint64_t(size), int(alignment), GetMemLabelName(label));
    append(piece);
    std::snprintf(piece, sizeof(piece), "Allocation happend at: Line:%d in %s\n", line, file ? file : "");
    append(piece);
    append("Memory overview\n\n");
    for (int i = 0; i < m_NumAllocators; ++i)
    {
        AllocatorBase* allocator = m_Allocators[i];
        std::snprintf(piece, sizeof(piece),
                      "[ %s ] used: %" PRIu64 "B | peak: %" PRIu64 "B | reserved: %" PRIu64 "B \n",
                      allocator->GetName(), allocator->GetUsedBytes(), allocator->GetPeakUsedBytes(),
                      allocator->GetReservedBytes());
        append(piece);
    }

    // Passed as an argument and not as the format, so that a percent sign in a file path is
    // printed as it stands.
    printf_console("%s", gOutOfMemoryReport);
    DebugStringToFile(gOutOfMemoryReport, 0, file ? file : "", line, 0x8011);
}

// Entry points.

void* malloc_internal(uint64_t size, uint64_t alignment, MemLabelIdentifier label, int options, const char* file,
                      int line)
{
    // An allocation can come from a static initialiser before anything else has run, so the
    // manager is created on demand.
    if (__builtin_expect(gMemoryManager == nullptr, 0))
        GetMemoryManager();
    return gMemoryManager->AllocateInlined(size, alignment, label, options, file, line);
}

void* calloc_internal(uint64_t count, uint64_t size, int alignment, MemLabelIdentifier label, int options,
                      const char* file, int line)
{
    uint64_t total;
    // Without this check a product past 64 bits would wrap to a small number: 2^33 items of 2^31 +
    // 1 bytes would ask for 2^33 bytes and return a block far too small for the caller.
    if (__builtin_mul_overflow(count, size, &total))
    {
        LogOverflow();
        return nullptr;
    }
    void* p = GetMemoryManager().Allocate(total, size_t(alignment), label, options, file, line);
    if (p)
        std::memset(p, 0, total);
    return p;
}

void* realloc_internal(void* p, uint64_t size, int alignment, MemLabelIdentifier label, int options, const char* file,
                       int line)
{
    return GetMemoryManager().Reallocate(p, size, size_t(alignment), label, options, file, line);
}

void free_alloc_internal(void* p, MemLabelIdentifier label)
{
    // A free may also be the first call of the process, for example of a null pointer, so the
    // manager is created here too.
    if (__builtin_expect(gMemoryManager == nullptr, 0))
        GetMemoryManager();
    gMemoryManager->DeallocateInlined(p, label);
}

void* operator new(size_t size, MemLabelIdentifier label, int alignment, const char* file, int line)
{
    // Passes no options, so a failed allocation is reported before null comes back.
    return malloc_internal(size, size_t(alignment), label, 0, file, line);
}

void* operator new(size_t size, MemLabelIdentifier label, int alignment, const char*, const char*, const char* file,
                   int line)
{
    return malloc_internal(size, size_t(alignment), label, 0, file, line);
}

// The language calls this form when a constructor throws inside a new expression with the matching
// arguments. Its parameters must mirror those of the operator new above, or the block would not be
// released. An ordinary delete expression does not come here.
void operator delete(void* p, MemLabelIdentifier label, int, const char*, int)
{
    free_alloc_internal(p, label);
}

void operator delete(void* p, MemLabelIdentifier label, int, const char*, const char*, const char*, int)
{
    free_alloc_internal(p, label);
}
