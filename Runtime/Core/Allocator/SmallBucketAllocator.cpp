/*
 * Serves small requests from buckets of equal-sized elements, each bucket with its own free list.
 * Memory moves down in three stages: the system allocator gives a large block, AddPage cuts one
 * page from it through a shared cursor, and the page's elements are linked into the free list of
 * the bucket that asked. Large blocks go back to the system in the destructor. Growing takes the
 * bucket's mutex first and m_Mutex second, an order that new code has to keep to avoid a deadlock.
 */
#include "Runtime/Core/Allocator/SmallBucketAllocator.h"

#include "Runtime/Core/Allocator/SystemAllocator.h"
#include "Runtime/Core/Threads/Thread.h"

#include <cstring>

namespace
{
// The page cursor packs two values into one atomic word: the large block index in the low 8 bits
// and the byte offset above them. Index 2 at offset 0x4000 is 0x400002. One fetch_add thus claims
// a page without a lock.
constexpr uint64_t kCursorIndexMask = 0xff;
constexpr int kCursorOffsetShift = 8;

uint32_t FloorLog2(uint32_t value)
{
    uint32_t shift = 0;
    while (value > 1)
    {
        value >>= 1;
        ++shift;
    }
    return shift;
}

// A free element is linked through its first word only: elements of 16 bytes
// are smaller than a whole AtomicNode, and the stack touches nothing else.
AtomicNode* AsNode(void* element)
{
    return static_cast<AtomicNode*>(element);
}
} // namespace

SmallBucketAllocator::SmallBucketAllocator(const char* name, uint32_t granularity, uint32_t bucketCount,
                                           uint32_t largeBlockSize, uint32_t maxLargeBlocks)
    : AllocatorBase(name), m_Granularity(granularity ? granularity : 16), m_GranularityShift(FloorLog2(m_Granularity)),
      m_LargeBlockSize(largeBlockSize),
      m_MaxLargeBlocks(maxLargeBlocks < kMaxLargeBlockCount ? maxLargeBlocks : kMaxLargeBlockCount),
      m_BucketCount(bucketCount < kMaxBucketCount ? bucketCount : kMaxBucketCount)
{
    m_MaxBucketSize = size_t(m_Granularity) * m_BucketCount;
    for (uint32_t i = 0; i < m_BucketCount; ++i)
    {
        m_Buckets[i].elementSize = m_Granularity * (i + 1);
        // Rounds up to a multiple of 16 so that each element starts a multiple of 16 bytes after
        // the first: size 24 gets stride 32, size 32 keeps 32.
        m_Buckets[i].elementStride = (m_Buckets[i].elementSize + 15) & ~15u;
    }

    // The table comes from the system allocator, not the engine heap: this
    // runs while the memory manager is setting itself up.
    if (m_MaxLargeBlocks > 0)
        m_LargeBlocks = static_cast<LargeBlock*>(SystemAllocator::Allocate(sizeof(LargeBlock) * m_MaxLargeBlocks));
    bool ready = false;
    if (m_LargeBlocks)
    {
        MutexAutoLock lock(m_Mutex);
        ready = AddLargeBlock();
    }
    // Without a first large block, the cleared canGrow flags make PopAfterGrowing return null
    // before AddPage could index the table.
    if (!ready)
    {
        for (uint32_t i = 0; i < kMaxBucketCount; ++i)
            m_Buckets[i].canGrow.store(0, std::memory_order_release);
    }
    for (uint32_t i = m_BucketCount; i < kMaxBucketCount; ++i)
        m_Buckets[i].canGrow.store(0, std::memory_order_release);
}

SmallBucketAllocator::~SmallBucketAllocator()
{
    uint32_t count = m_LargeBlockCount.load(std::memory_order_acquire);
    for (uint32_t i = 0; i < count; ++i)
        SystemAllocator::Deallocate(m_LargeBlocks[i].start, m_LargeBlockSize);
    if (m_LargeBlocks)
        SystemAllocator::Deallocate(m_LargeBlocks, sizeof(LargeBlock) * m_MaxLargeBlocks);
    m_LargeBlocks = nullptr;
    m_LargeBlockCount.store(0, std::memory_order_release);
}

// Call with m_Mutex held, since the index is read first and the count raised at the end. On
// failure nothing has changed.
bool SmallBucketAllocator::AddLargeBlock()
{
    uint32_t index = m_LargeBlockCount.load(std::memory_order_acquire);
    if (index >= m_MaxLargeBlocks)
        return false;
    char* memory = static_cast<char*>(SystemAllocator::Allocate(m_LargeBlockSize));
    if (!memory)
        return false;
    LargeBlock& block = m_LargeBlocks[index];
    block.start = memory;
    block.end = memory + m_LargeBlockSize;
    block.firstPage = reinterpret_cast<char*>((uintptr_t(memory) + kPageSize - 1) & ~uintptr_t(kPageSize - 1));
    if (index == 0)
    {
        m_FirstBlockPages = block.firstPage;
        const uintptr_t carved = uintptr_t(block.end - block.firstPage);
        const uintptr_t mapped = uintptr_t(kMappedPages) * kPageSize;
        m_FirstBlockMappedBytes = carved < mapped ? carved : mapped;
    }
    // The page at offset 0 is never used: carving starts one page in.
    m_PageCursor.store(uint64_t(index) | (uint64_t(kPageSize) << kCursorOffsetShift), std::memory_order_release);
    m_LargeBlockCount.store(index + 1, std::memory_order_release);
    return true;
}

// Returning true means that popping again is worthwhile, not that a page was added: the slow path
// may only have provided a new large block.
bool SmallBucketAllocator::AddPage(Bucket& bucket)
{
    uint64_t cursor = m_PageCursor.fetch_add(uint64_t(kPageSize) << kCursorOffsetShift, std::memory_order_acq_rel);
    uint32_t blockIndex = uint32_t(cursor & kCursorIndexMask);
    uint64_t offset = cursor >> kCursorOffsetShift;
    // A large block of 4 pages gives out offsets of 1 and 2 pages; at 3, 3 + 1 < 4 fails. The page
    // left over makes room for rounding firstPage up.
    if (offset + kPageSize < m_LargeBlockSize)
    {
        char* page = m_LargeBlocks[blockIndex].firstPage + offset;
        bucket.pageCount.fetch_add(1, std::memory_order_acq_rel);
        std::memcpy(page, &bucket.elementSize, sizeof(uint32_t));
        if (blockIndex == 0 && offset < m_FirstBlockMappedBytes)
            m_FirstBlockPageBuckets[offset / kPageSize].store(uint8_t(&bucket - m_Buckets + 1),
                                                              std::memory_order_relaxed);
        // Link the elements in address order, the last one on top, and hand
        // the whole chain over in one exchange.
        uint32_t count = (kPageSize - kPageHeaderSize) / bucket.elementStride;
        char* first = page + kPageHeaderSize;
        char* last = first + size_t(count - 1) * bucket.elementStride;
        // With three elements of stride 32, last is first + 64 and the links run 64, 32, 0.
        for (char* element = last; element > first; element -= bucket.elementStride)
            AsNode(element)->Link(AsNode(element - bucket.elementStride));
        bucket.freeList.PushAll(AsNode(last), AsNode(first));
        return true;
    }

    MutexAutoLock lock(m_Mutex);
    // Another thread may have added a large block while this one waited. Adding a second would
    // overwrite the cursor and strand the unused pages of the first.
    uint64_t now = m_PageCursor.load(std::memory_order_acquire);
    if ((now & kCursorIndexMask) == blockIndex && !AddLargeBlock())
    {
        uint32_t expected = 1;
        bucket.canGrow.compare_exchange_strong(expected, 0, std::memory_order_acq_rel);
        return false;
    }
    // A new large block is there (or another thread added one): pop again.
    return true;
}

void* SmallBucketAllocator::PopAfterGrowing(Bucket& bucket)
{
    void* element;
    while ((element = bucket.freeList.Pop()) == nullptr)
    {
        if (bucket.canGrow.load(std::memory_order_acquire) == 0)
            return nullptr;
        uint32_t pages = bucket.pageCount.load(std::memory_order_acquire);
        MutexAutoLock lock(bucket.mutex);
        // A changed page count means that another thread grew the bucket during the wait, so the
        // loop pops again instead of adding a further page.
        if (pages == bucket.pageCount.load(std::memory_order_acquire) && !AddPage(bucket))
            return nullptr;
    }
    return element;
}

void* SmallBucketAllocator::Allocate(size_t size, int alignment)
{
    if (!Serves(size, size_t(alignment < 0 ? 0 : alignment)))
        return nullptr;
    return AllocateServed(size);
}

void SmallBucketAllocator::Deallocate(void* p)
{
    if (p)
        DeallocateContained(p);
}

bool SmallBucketAllocator::TryDeallocate(void* p)
{
    if (!Contains(p))
        return false;
    Deallocate(p);
    return true;
}

bool SmallBucketAllocator::Contains(const void* p) const
{
    return ContainsInline(p);
}

size_t SmallBucketAllocator::GetPtrSize(const void* p) const
{
    return Contains(p) ? ElementSizeOf(p) : 0;
}

void* SmallBucketAllocator::Reallocate(void* p, size_t size, int alignment)
{
    if (!p)
        return Allocate(size, alignment);
    if (size == 0)
    {
        Deallocate(p);
        return nullptr;
    }
    size_t oldSize = ElementSizeOf(p);
    // Stays in place when the element is large enough and aligned: 40 bytes still fit an element
    // of 64. The mask needs a power of two.
    if (oldSize >= size && (uintptr_t(p) & uintptr_t(alignment > 0 ? alignment - 1 : 0)) == 0)
        return p;
    // If this fails, p stays live and unchanged.
    void* moved = Allocate(size, alignment);
    if (!moved)
        return nullptr;
    std::memcpy(moved, p, oldSize);
    Deallocate(p);
    return moved;
}

uint64_t SmallBucketAllocator::GetUsedBytes() const
{
    // Counts whole elements, not requested sizes: three live 48-byte elements make 144.
    uint64_t total = 0;
    for (uint32_t i = 0; i < m_BucketCount; ++i)
        total += uint64_t(m_Buckets[i].UsedCount()) * m_Buckets[i].elementSize;
    return total;
}

uint64_t SmallBucketAllocator::GetPeakUsedBytes() const
{
    // Adds up per-bucket peaks that may lie at different times, so the sum can exceed the true
    // peak: 1600 bytes in one bucket, later 1600 in another, gives 3200.
    uint64_t total = 0;
    for (uint32_t i = 0; i < m_BucketCount; ++i)
        total += uint64_t(m_Buckets[i].peakUsedCount.load(std::memory_order_relaxed)) * m_Buckets[i].elementSize;
    return total;
}

uint64_t SmallBucketAllocator::GetReservedBytes() const
{
    return uint64_t(m_LargeBlockCount.load(std::memory_order_acquire)) * m_LargeBlockSize;
}

uint32_t SmallBucketAllocator::GetAllocationCount() const
{
    uint32_t total = 0;
    for (uint32_t i = 0; i < m_BucketCount; ++i)
        total += m_Buckets[i].UsedCount();
    return total;
}

uint32_t SmallBucketAllocator::GetPageCount(size_t size) const
{
    if (size > m_MaxBucketSize)
        return 0;
    return BucketForSize(size).pageCount.load(std::memory_order_acquire);
}

bool SmallBucketAllocator::CanGrow(size_t size) const
{
    if (size > m_MaxBucketSize)
        return false;
    // The flag falls once growth has failed, so true is no promise that the next attempt succeeds.
    return BucketForSize(size).canGrow.load(std::memory_order_acquire) != 0;
}
