/*
 * Serves requests from an optional bucket allocator for small sizes, from TLSF pools in two
 * circular lists split by size, or from single system allocations for what the pools do not take.
 * Freeing and reallocating find the source again by address, in that order. A pool is linked once
 * its first block is out and released when its last one comes back, so a linked pool is never
 * empty. With m_UseLocking the lock covers pool and large-block work; without it the main thread
 * works unlocked but still locks list changes, because other threads may query the lists.
 */
#include "Runtime/Core/Allocator/DynamicHeapAllocator.h"

#include "Runtime/Core/Allocator/SmallBucketAllocator.h"
#include "Runtime/Core/Allocator/SystemAllocator.h"
#include "Runtime/Core/Allocator/Tlsf.h"
#include "Runtime/Core/Logging/LogAssert.h"
#include "Runtime/Core/Threads/Thread.h"

#include <cstring>
#include <sys/mman.h>

// Takes the heap's lock for its scope when asked to.
class DynamicHeapAllocator::OptionalLock
{
public:
    // A null m_Heap records that no lock was taken, so the destructor undoes just what happened
    // here, on early returns too.
    OptionalLock(const DynamicHeapAllocator& heap, bool lock) : m_Heap(lock ? &heap : nullptr)
    {
        if (m_Heap)
            m_Heap->m_Lock.Lock();
    }
    ~OptionalLock()
    {
        if (m_Heap)
            m_Heap->m_Lock.Unlock();
    }
    OptionalLock(const OptionalLock&) = delete;
    OptionalLock& operator=(const OptionalLock&) = delete;

private:
    const DynamicHeapAllocator* m_Heap;
};

namespace
{
constexpr size_t kMinAlignment = 16;

// Anything below 16, zero and negative values included, becomes 16, and a value that is not a
// power of two goes up to the next one: 24 has 59 leading zero bits, which gives 1 << 5 = 32. The
// masks in RoundUp and AllocateLarge work only with powers of two.
size_t NormalizeAlignment(int alignment)
{
    size_t a = alignment < int(kMinAlignment) ? kMinAlignment : size_t(alignment);
    if (a & (a - 1))
        a = size_t(1) << (64 - __builtin_clzll(uint64_t(a)));
    return a;
}

// Rounds up to a multiple of align (a power of two); false on overflow.
bool RoundUp(size_t size, size_t align, size_t* result)
{
    // Tested before the addition, which would wrap: with align 16, sizes above SIZE_MAX - 15 are
    // refused.
    if (size > SIZE_MAX - (align - 1))
        return false;
    *result = (size + align - 1) & ~(align - 1);
    return true;
}

// x must not be zero, for which __builtin_clzll is undefined; AllocateLocked calls this only above
// 32.
int FloorLog2(size_t x)
{
    return 63 - __builtin_clzll(uint64_t(x));
}

void EmptyWalker(void*, size_t, int, void*) {}

// A few remembered pools per thread, indexed by the list's address.
struct ThreadPoolHintEntry
{
    // Several lists can share a slot, so this has to match before the pool is used.
    const void* list;
    void* pool;
    uint64_t generation;
};
constexpr int kThreadPoolHints = 8;
// Every heap's generations start at a count of its own, so that a hint left
// by a heap that has gone never matches one built in its place.
std::atomic<uint64_t> gHeapSerial{1};
__thread ThreadPoolHintEntry tPoolHints[kThreadPoolHints];

// On a collision the later list replaces the earlier hint, which costs only a search: addresses
// ending in 0x40 and 0xC0 give 4 and 12, both slot 4.
ThreadPoolHintEntry& HintSlot(const void* list)
{
    return tPoolHints[(uintptr_t(list) >> 4) % kThreadPoolHints];
}
} // namespace

// The remembered pointer may dangle once a pool has been freed, so it is handed out only while its
// generation is still the heap's. Releasing one pool therefore drops the hints of every thread for
// both lists.
DynamicHeapAllocator::PoolNode* DynamicHeapAllocator::ThreadPoolHint(const PoolList& list) const
{
    const ThreadPoolHintEntry& entry = HintSlot(&list);
    if (entry.list != &list || entry.generation != m_PoolGeneration)
        return nullptr;
    return static_cast<PoolNode*>(entry.pool);
}

void DynamicHeapAllocator::SetThreadPoolHint(const PoolList& list, PoolNode* pool) const
{
    if (!m_UseLocking)
        return;
    ThreadPoolHintEntry& entry = HintSlot(&list);
    entry.list = &list;
    entry.pool = pool;
    entry.generation = m_PoolGeneration;
}

// The heap's serial fills the upper 32 bits of the generation and pool releases count up in the
// lower ones. The first heap starts at 1 << 32 and the second at 2 << 32, so they stay apart for
// 2^32 releases.
DynamicHeapAllocator::DynamicHeapAllocator(size_t poolSize, size_t splitSize, bool useLocking,
                                           SmallBucketAllocator* bucketAllocator, const char* name)
    : AllocatorBase(name), m_BucketAllocator(bucketAllocator), m_SplitSize(splitSize), m_UseLocking(useLocking),
      m_PoolSize(poolSize), m_PoolGeneration(gHeapSerial.fetch_add(1, std::memory_order_relaxed) << 32)
{
}

// Pools are freed even if blocks in them are still in use, so no pool memory may be touched after
// this.
DynamicHeapAllocator::~DynamicHeapAllocator()
{
    HeapLockScope lock(m_Lock);
    for (PoolList* list : {&m_SmallPools, &m_LargePools})
    {
        while (list->head)
        {
            PoolNode* pool = list->head;
            Unlink(*list, pool);
            ++m_PoolGeneration;
            m_LastFoundPool.store(nullptr, std::memory_order_relaxed);
            CountReserved(-int64_t(pool->size));
            FreePool(pool);
        }
    }
    // Its size left the reserved bytes when it was set aside.
    while (PoolNode* spare = m_SparePools)
    {
        m_SparePools = spare->next;
        FreePool(spare);
    }
    m_SpareBytes = 0;
    // Large allocations still alive now are left to the process end.
}

namespace
{
constexpr size_t kHeapMappedUnit = 1024 * 1024;
constexpr size_t kHeapHugePage = 2 * 1024 * 1024;

// Pools (whole mebibytes) come straight from the kernel, so that a fresh pool
// costs a few faults instead of one per page: those of whole huge pages are
// aligned to them and asked to use them, smaller ones are mapped populated.
// An emptied pool goes back to the system at once, but for one a heap keeps
// mapped with its pages lazily freed (see m_SparePools).
bool IsHeapMappedSize(size_t size)
{
    return size >= kHeapMappedUnit && size % kHeapMappedUnit == 0;
}

void* MapHeapMemory(size_t size)
{
    if (size % kHeapHugePage != 0)
    {
        void* p = mmap(nullptr, size, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS | MAP_POPULATE, -1, 0);
        return p == MAP_FAILED ? nullptr : p;
    }
    // mmap aligns only to pages, so 2 MiB extra are mapped and both ends trimmed. For 4 MiB mapped
    // at address 3 MiB, start is 4 MiB, head is 1 MiB and the last 1 MiB goes as well, which
    // leaves exactly size bytes for a later munmap.
    char* raw = static_cast<char*>(
        mmap(nullptr, size + kHeapHugePage, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0));
    if (raw == MAP_FAILED)
        return nullptr;
    char* start = reinterpret_cast<char*>((uintptr_t(raw) + kHeapHugePage - 1) & ~uintptr_t(kHeapHugePage - 1));
    const size_t head = size_t(start - raw);
    if (head != 0)
        munmap(raw, head);
    if (kHeapHugePage - head != 0)
        munmap(start + size, kHeapHugePage - head);
    // This is advice only: if the kernel declines, the mapping still works with ordinary pages, so
    // the result is not checked.
    madvise(start, size, MADV_HUGEPAGE);
    return start;
}
} // namespace

// The size alone picks the route, so SystemDeallocate must be given the very size that was passed
// here, or the block would go back to the wrong owner.
void* DynamicHeapAllocator::SystemAllocate(size_t size)
{
    if (IsHeapMappedSize(size))
        return MapHeapMemory(size);
    return SystemAllocator::Allocate(size);
}

void DynamicHeapAllocator::SystemDeallocate(void* p, size_t size)
{
    if (IsHeapMappedSize(size))
    {
        if (p != nullptr)
            munmap(p, size);
        return;
    }
    SystemAllocator::Deallocate(p, size);
}

// On a heap without m_UseLocking the main thread is the one that changes the lists, so it can read
// them unlocked; other threads must shut those changes out.
bool DynamicHeapAllocator::NeedsLockForQuery() const
{
    return m_UseLocking || !Thread::CurrentThreadIsMainThread();
}

// The list is a ring whose head->prev is the tail, so no walk is needed. pool->list is set here
// because FindPool reports it as the owner of a cached pool.
void DynamicHeapAllocator::LinkFront(PoolList& list, PoolNode* pool)
{
    pool->list = &list;
    if (!list.head)
    {
        pool->prev = pool->next = pool;
    }
    else
    {
        PoolNode* head = list.head;
        pool->next = head;
        pool->prev = head->prev;
        head->prev->next = pool;
        head->prev = pool;
    }
    list.head = pool;
}

// A pool that is its own neighbour is the last one, so the list becomes empty; otherwise a removed
// head hands its place to the next pool.
void DynamicHeapAllocator::Unlink(PoolList& list, PoolNode* pool)
{
    if (pool->next == pool)
    {
        list.head = nullptr;
    }
    else
    {
        pool->prev->next = pool->next;
        pool->next->prev = pool->prev;
        if (list.head == pool)
            list.head = pool->next;
    }
    pool->prev = pool->next = nullptr;
}

void* DynamicHeapAllocator::Allocate(size_t size, int alignmentIn)
{
    const size_t alignment = NormalizeAlignment(alignmentIn);
    if (m_BucketAllocator && size <= m_BucketAllocator->GetMaxBucketSize() && alignment <= kMinAlignment)
    {
        // A null result is no failure yet: the request goes on to the pools.
        if (void* p = m_BucketAllocator->SmallBucketAllocator::Allocate(size, int(alignment)))
            return p;
    }
    void* p;
    size_t poolBlockSize = 0;
    {
        OptionalLock lock(*this, m_UseLocking);
        p = AllocateLocked(size, alignment, &poolBlockSize);
    }
    // No real block has this address, as all are aligned to at least 16.
    if (p == reinterpret_cast<void*>(uintptr_t(1)))
    {
        ErrorString("Size overflow in allocator.");
        return nullptr;
    }
    // Stays zero for a large block, which AllocateLarge has already counted itself.
    if (poolBlockSize)
        CountUsed(int64_t(poolBlockSize), 1);
    return p;
}

// Returns the address 1 for a size overflow, so that the message is logged
// outside the lock.
void* DynamicHeapAllocator::AllocateLocked(size_t size, size_t alignment, size_t* poolBlockSize)
{
    size_t rounded;
    if (!RoundUp(size, alignment, &rounded))
        return reinterpret_cast<void*>(uintptr_t(1));
    if (rounded > 32)
    {
        // Round to TLSF's list granularity so that the first block found fits.
        const size_t granularity = size_t(1) << (FloorLog2(rounded) - 5);
        // For example, 5000 bytes at alignment 16 become 5008; FloorLog2 gives 12, the granularity
        // is 1 << 7 = 128, and TLSF is asked for 5120.
        if (!RoundUp(rounded, granularity, &rounded))
            return reinterpret_cast<void*>(uintptr_t(1));
    }

    // Below a quarter of m_PoolSize a request may search its whole list and make a new pool; from
    // there up to m_PoolSize it tries only the hinted and the front pool; anything bigger goes
    // straight to AllocateLarge. With 16 MiB pools, 3 MiB may create a pool but 5 MiB may not.
    if (size < m_PoolSize)
    {
        PoolList& list = rounded < m_SplitSize ? m_SmallPools : m_LargePools;
        // Only a heap that several threads share needs them apart.
        PoolNode* hint = m_UseLocking ? ThreadPoolHint(list) : nullptr;
        // A hint that is also the head is left to the next step, so that it is not tried twice.
        if (hint && hint != list.head)
        {
            if (void* p = AllocateFromPool(hint, rounded, alignment, poolBlockSize))
                return p;
        }
        if (list.head)
        {
            if (void* p = AllocateFromPool(list.head, rounded, alignment, poolBlockSize))
            {
                SetThreadPoolHint(list, list.head);
                return p;
            }
        }
        // Large requests do not scan the pools.
        if (size < m_PoolSize / 4)
        {
            if (list.head)
            {
                // Runs backwards from the tail and ends at the head, which has already failed. A
                // pool that fits moves to the front, where the next request looks first.
                for (PoolNode* pool = list.head->prev; pool != list.head; pool = pool->prev)
                {
                    if (pool == hint)
                        continue;
                    if (void* p = AllocateFromPool(pool, rounded, alignment, poolBlockSize))
                    {
                        // Without m_UseLocking this is the only lock taken on the way, and it
                        // keeps the relinking from queries on other threads.
                        HeapLockScope listLock(m_Lock);
                        Unlink(list, pool);
                        LinkFront(list, pool);
                        SetThreadPoolHint(list, pool);
                        return p;
                    }
                }
            }
            if (PoolNode* pool = CreatePool(size))
            {
                if (void* p = AllocateFromPool(pool, rounded, alignment, poolBlockSize))
                {
                    // The pool is linked only now that it holds a block. An empty one would stay
                    // in the list, since release is triggered by the free that brings its count to
                    // zero.
                    HeapLockScope listLock(m_Lock);
                    LinkFront(list, pool);
                    SetThreadPoolHint(list, pool);
                    return p;
                }
                // A pool shrunk by memory pressure may not fit the request.
                CountReserved(-int64_t(pool->size));
                FreePool(pool);
            }
        }
    }
    return AllocateLarge(size, alignment);
}

// The count raised here is the one TryDeallocate lowers. blockSize reports what TLSF handed out,
// which may exceed the request; the same measure is subtracted on free, so the used bytes balance.
void* DynamicHeapAllocator::AllocateFromPool(PoolNode* pool, size_t roundedSize, size_t alignment, size_t* blockSize)
{
    void* p = tlsf_memalign(pool->tlsf, alignment, roundedSize);
    if (!p)
        return nullptr;
    ++pool->allocationCount;
    *blockSize = tlsf_block_size(p);
    return p;
}

DynamicHeapAllocator::PoolNode* DynamicHeapAllocator::CreatePool(size_t requestedSize)
{
    // The spare pool is touched only where pools are made and released: by
    // the main thread alone, or under the lock.
    if (PoolNode* spare = m_SparePools)
    {
        // No size check is needed: ReleasePool keeps only pools of the full m_PoolSize, and
        // requests that get here are below a quarter of that.
        m_SparePools = spare->next;
        m_SpareBytes -= spare->size;
        spare->next = nullptr;
        // Pages the kernel took back read as zero: set the pool up anew.
        spare->tlsf = tlsf_create(spare->memory, spare->size);
        spare->allocationCount = 0;
        CountReserved(int64_t(spare->size));
        return spare;
    }
    size_t poolSize = m_PoolSize;
    void* memory = nullptr;
    while (true)
    {
        if (poolSize < tlsf_pool_size_min())
            return nullptr;
        memory = SystemAllocate(poolSize);
        if (memory)
            break;
        // Settles for a smaller pool while it is still more than twice the request. For 3 MiB and
        // 16 MiB pools, 8 MiB is tried next, but 4 MiB is not above 6 MiB, so the caller falls
        // back to AllocateLarge.
        poolSize /= 2;
        if (poolSize <= 2 * requestedSize)
            return nullptr;
    }
    PoolNode* pool = static_cast<PoolNode*>(SystemAllocate(sizeof(PoolNode)));
    if (!pool)
    {
        SystemDeallocate(memory, poolSize);
        return nullptr;
    }
    pool->tlsf = tlsf_create(memory, poolSize);
    if (!pool->tlsf)
    {
        SystemDeallocate(memory, poolSize);
        SystemDeallocate(pool, sizeof(PoolNode));
        return nullptr;
    }
    pool->prev = pool->next = nullptr;
    pool->list = nullptr;
    pool->memory = static_cast<char*>(memory);
    // Stored in 32 bits, so a pool has to stay below 4 GiB.
    pool->size = uint32_t(poolSize);
    pool->allocationCount = 0;
    CountReserved(int64_t(poolSize));
    return pool;
}

// Expects a pool without live blocks and, on a heap with m_UseLocking, a caller that holds the
// lock.
void DynamicHeapAllocator::ReleasePool(PoolList& list, PoolNode* pool)
{
    {
        HeapLockScope listLock(m_Lock);
        // The pool leaves the list, the last-found cache and, through the generation, all thread
        // hints before its memory goes, so that no later lookup can reach it.
        Unlink(list, pool);
        ++m_PoolGeneration;
        if (m_LastFoundPool.load(std::memory_order_relaxed) == pool)
            m_LastFoundPool.store(nullptr, std::memory_order_relaxed);
    }
    tlsf_destroy(pool->tlsf);
    CountReserved(-int64_t(pool->size));
    // A full-size mapped pool is kept while the spares stay within their
    // budget (a scene's or a mesh set's worth of pools): the kernel may reclaim
    // its pages from now on, so it is no longer reserved, but the next pool
    // does not fault in and zero the pages it still has. Pools shrunk under
    // memory pressure go back whole.
    if (m_SpareBytes + pool->size <= m_SpareBudget && pool->size == m_PoolSize && IsHeapMappedSize(pool->size) &&
        madvise(pool->memory, pool->size, MADV_FREE) == 0)
    {
        // Spares form a stack linked through next alone. The node stays with its memory, so
        // CreatePool gets both back without a system allocation.
        pool->next = m_SparePools;
        m_SparePools = pool;
        m_SpareBytes += pool->size;
        return;
    }
    FreePool(pool);
}

void DynamicHeapAllocator::FreePool(PoolNode* pool)
{
    SystemDeallocate(pool->memory, pool->size);
    SystemDeallocate(pool, sizeof(PoolNode));
}

void* DynamicHeapAllocator::AllocateLarge(size_t size, size_t alignment)
{
    if (size > SIZE_MAX - alignment - 8)
        return reinterpret_cast<void*>(uintptr_t(1));
    // Room for the worst case: alignment - 1 bytes of filler plus the 8-byte header.
    const size_t rawSize = size + alignment - 1 + 8;
    char* raw = nullptr;
    // Memory may be freed elsewhere in the meantime, so each failure waits longer than the one
    // before, from 0.05 to 0.2 and 0.5 in all, before the fifth and last attempt.
    for (int attempt = 1; attempt <= 5; ++attempt)
    {
        raw = static_cast<char*>(SystemAllocate(rawSize));
        if (raw)
            break;
        if (attempt == 5)
        {
            printf_console("DynamicHeapAllocator out of memory - Could not get memory for large allocation %llu!\n",
                           (unsigned long long)size);
            return nullptr;
        }
        printf_console("DynamicHeapAllocator allocation probe %d failed - Could not get memory for large allocation "
                       "%llu.\n",
                       attempt, (unsigned long long)size);
        Thread::Sleep(attempt * 0.05);
    }
    LargeAllocationNode* node = static_cast<LargeAllocationNode*>(SystemAllocate(sizeof(LargeAllocationNode)));
    if (!node)
    {
        SystemDeallocate(raw, rawSize);
        return nullptr;
    }

    // Padding, an 8-byte header, then the user block.
    const size_t padding = alignment - ((reinterpret_cast<uintptr_t>(raw) + 7) & (alignment - 1));
    // padding runs from 1 to alignment and is one more than the filler bytes. At alignment 16 with
    // raw a multiple of 16, the masked value is 7 and padding is 9: 8 filler bytes, the header at
    // raw + 8 and the user block at raw + 16.
    char* header = raw + padding - 1;
    char* user = raw + padding + 7;
    // Doubling the size frees the lowest bit, which marks filler before the header; the filler's
    // length then sits in the 4 bytes just ahead of the header. 100000 bytes with filler are
    // stored as 200001.
    uint64_t headerValue = uint64_t(size) * 2;
    if (padding > 1)
    {
        headerValue |= 1;
        std::memset(raw, 0xAA, padding - 1);
        const uint32_t pad = uint32_t(padding - 1);
        std::memcpy(header - 4, &pad, sizeof(pad));
    }
    std::memcpy(header, &headerValue, sizeof(headerValue));

    node->raw = raw;
    node->user = user;
    // SystemDeallocate needs this exact figure, as it can fall on either route: 1048553 bytes at
    // alignment 16 add up to exactly 1 MiB and are mapped.
    node->rawSize = rawSize;
    node->requestedSize = size;
    CountReserved(int64_t(size));
    {
        // The node is filled in before it is linked, because a query on another thread may walk
        // the list as soon as the lock is free.
        HeapLockScope listLock(m_Lock);
        node->next = m_LargeAllocations;
        m_LargeAllocations = node;
    }
    // For 100000 bytes at alignment 16, rawSize is 100023: 100000 count as reserved and used, and
    // 23 as bookkeeping.
    CountBookkeeping(int64_t(rawSize - size));
    CountUsed(int64_t(size), 1);
    return user;
}

// Works only on the user address of a live large block, whose header lies in the 8 bytes before
// it. The shift drops the filler mark, so 200001 gives 100000.
size_t DynamicHeapAllocator::LargeSize(const void* user)
{
    uint64_t header;
    std::memcpy(&header, static_cast<const char*>(user) - 8, sizeof(header));
    return size_t(header >> 1);
}

// Compares ranges, so an address in the middle of a block is found too. The pool of the last hit
// is tried first, which spares the walk when successive pointers share a pool; its owner then
// comes from pool->list.
DynamicHeapAllocator::PoolNode* DynamicHeapAllocator::FindPool(const void* p, PoolList** owner) const
{
    const char* c = static_cast<const char*>(p);
    PoolNode* last = m_LastFoundPool.load(std::memory_order_relaxed);
    if (last && c >= last->memory && c < last->memory + last->size)
    {
        if (owner)
            *owner = last->list;
        return last;
    }
    for (PoolList* list : {const_cast<PoolList*>(&m_SmallPools), const_cast<PoolList*>(&m_LargePools)})
    {
        PoolNode* pool = list->head;
        if (!pool)
            continue;
        do
        {
            if (c >= pool->memory && c < pool->memory + pool->size)
            {
                if (owner)
                    *owner = list;
                m_LastFoundPool.store(pool, std::memory_order_relaxed);
                return pool;
            }
            pool = pool->next;
        } while (pool != list->head);
    }
    return nullptr;
}

// Unlike FindPool, this matches only the exact address that was handed out.
DynamicHeapAllocator::LargeAllocationNode* DynamicHeapAllocator::FindLarge(const void* p) const
{
    for (LargeAllocationNode* node = m_LargeAllocations; node; node = node->next)
        if (node->user == p)
            return node;
    return nullptr;
}

// False means that p came from none of the three sources and nothing was changed; null counts as
// done.
bool DynamicHeapAllocator::TryDeallocate(void* p)
{
    if (!p)
        return true;
    if (m_BucketAllocator && m_BucketAllocator->SmallBucketAllocator::Contains(p))
    {
        m_BucketAllocator->SmallBucketAllocator::Deallocate(p);
        return true;
    }

    size_t freedPoolBlock = 0;
    {
        OptionalLock lock(*this, m_UseLocking);
        PoolList* list = nullptr;
        if (PoolNode* pool = FindPool(p, &list))
        {
            // Has to be read before tlsf_free, which may merge the block with its neighbours.
            freedPoolBlock = tlsf_block_size(p);
            --pool->allocationCount;
            tlsf_free(pool->tlsf, p);
            if (pool->allocationCount == 0)
            {
                // An emptied pool goes back to the system at once.
                ReleasePool(*list, pool);
            }
        }
        else
            return TryDeallocateLarge(p);
    }
    CountUsed(-int64_t(freedPoolBlock), -1);
    return true;
}

// Walks the list itself instead of calling FindLarge, since unlinking from a singly linked list
// needs the node before.
bool DynamicHeapAllocator::TryDeallocateLarge(void* p)
{
    LargeAllocationNode* prev = nullptr;
    for (LargeAllocationNode* node = m_LargeAllocations; node; prev = node, node = node->next)
    {
        if (node->user != p)
            continue;
        CountUsed(-int64_t(node->requestedSize), -1);
        CountBookkeeping(-int64_t(node->rawSize - node->requestedSize));
        {
            HeapLockScope listLock(m_Lock);
            if (prev)
                prev->next = node->next;
            else
                m_LargeAllocations = node->next;
        }
        CountReserved(-int64_t(node->requestedSize));
        // The node goes last, because the raw address and size are read from it.
        SystemDeallocate(node->raw, node->rawSize);
        SystemDeallocate(node, sizeof(LargeAllocationNode));
        return true;
    }
    return false;
}

// Null p allocates, and size 0 frees and returns null. If no memory is found the result is null
// and the old block stays valid, so the caller must keep p until it has seen the result.
void* DynamicHeapAllocator::Reallocate(void* p, size_t size, int alignmentIn)
{
    if (!p)
        return Allocate(size, alignmentIn);
    if (size == 0)
    {
        Deallocate(p);
        return nullptr;
    }
    const size_t alignment = NormalizeAlignment(alignmentIn);

    if (m_BucketAllocator && m_BucketAllocator->SmallBucketAllocator::Contains(p))
    {
        if (size <= m_BucketAllocator->GetMaxBucketSize() && alignment <= kMinAlignment)
        {
            if (void* r = m_BucketAllocator->SmallBucketAllocator::Reallocate(p, size, int(alignment)))
                return r;
        }
        // Reached when the new size or alignment is beyond the buckets or when resizing there
        // failed. The old block is freed only after its bytes have been copied.
        void* n = Allocate(size, int(alignment));
        if (!n)
            return nullptr;
        const size_t old = m_BucketAllocator->SmallBucketAllocator::GetPtrSize(p);
        std::memcpy(n, p, old < size ? old : size);
        m_BucketAllocator->SmallBucketAllocator::Deallocate(p);
        return n;
    }

    // Stays held across Allocate and TryDeallocate below, which take it again, so m_Lock has to
    // let its owner re-enter.
    OptionalLock lock(*this, m_UseLocking);
    size_t oldSize;
    if (PoolNode* pool = FindPool(p))
    {
        oldSize = tlsf_block_size(p);
        size_t rounded;
        if (RoundUp(size, alignment, &rounded))
        {
            if (void* r = tlsf_realloc(pool->tlsf, p, alignment, rounded))
            {
                // The number of allocations is unchanged, hence the 0. A block growing from 64 to
                // 128 bytes adds 128 and then takes off 64, so the total never dips in between.
                CountUsed(int64_t(tlsf_block_size(r)), 0);
                CountUsed(-int64_t(oldSize), 0);
                return r;
            }
        }
    }
    else if (FindLarge(p))
    {
        // A large block is not resized in place; even a smaller size moves it to a new block.
        oldSize = LargeSize(p);
    }
    else
    {
        // Not ours: there is no size to copy, so leave the block alone.
        return nullptr;
    }

    void* n = Allocate(size, int(alignment));
    if (!n)
        return nullptr;
    // For a pool block oldSize is TLSF's block size, which can be more than was asked for; the
    // smaller of the two keeps the copy within both blocks.
    std::memcpy(n, p, oldSize < size ? oldSize : size);
    TryDeallocate(p);
    return n;
}

// True for any address within a pool's memory, but for a large allocation only at its start.
bool DynamicHeapAllocator::Contains(const void* p) const
{
    if (m_BucketAllocator && m_BucketAllocator->SmallBucketAllocator::Contains(p))
        return true;
    OptionalLock lock(*this, NeedsLockForQuery());
    return FindPool(p) || FindLarge(p);
}

// p must belong to this heap: whatever is in neither the buckets nor a pool is taken for a large
// block, and its header is read. Pool blocks report TLSF's block size, large ones the size
// requested.
size_t DynamicHeapAllocator::GetPtrSize(const void* p) const
{
    if (m_BucketAllocator && m_BucketAllocator->SmallBucketAllocator::Contains(p))
        return m_BucketAllocator->SmallBucketAllocator::GetPtrSize(p);
    OptionalLock lock(*this, NeedsLockForQuery());
    if (FindPool(p))
        return tlsf_block_size(p);
    return LargeSize(p);
}

// Covers the linked pools alone; buckets, spare pools and large blocks are not visited.
bool DynamicHeapAllocator::CheckIntegrity()
{
    HeapLockScope lock(m_Lock);
    for (const PoolList* list : {&m_SmallPools, &m_LargePools})
    {
        PoolNode* pool = list->head;
        if (!pool)
            continue;
        do
        {
            tlsf_check(pool->tlsf);
            tlsf_walk_pool(pool->tlsf, EmptyWalker, nullptr);
            pool = pool->next;
        } while (pool != list->head);
    }
    return true;
}

// Spare pools are in neither list and so do not count. In a ring the head is both the start and
// the stop mark, hence the do-while after the check for an empty list.
int DynamicHeapAllocator::GetPoolCount() const
{
    OptionalLock lock(*this, NeedsLockForQuery());
    int count = 0;
    for (const PoolList* list : {&m_SmallPools, &m_LargePools})
    {
        PoolNode* pool = list->head;
        if (!pool)
            continue;
        do
        {
            ++count;
            pool = pool->next;
        } while (pool != list->head);
    }
    return count;
}

// Walks the whole list, so the cost grows with the number of large blocks.
int DynamicHeapAllocator::GetLargeAllocationCount() const
{
    OptionalLock lock(*this, NeedsLockForQuery());
    int count = 0;
    for (LargeAllocationNode* node = m_LargeAllocations; node; node = node->next)
        ++count;
    return count;
}
