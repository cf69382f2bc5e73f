/*
 * Carves bubbles into equal blocks and chains the free ones into a list whose links are stored in
 * the blocks themselves. Allocate pops the head and adds a bubble when the list is empty;
 * Deallocate pushes the block back. Bubbles go back to the label's allocator only all together,
 * which ends the life of every block handed out. Pools registered as static sit in one shared
 * list, created and destroyed through the static init registry.
 */
#include "Runtime/Core/Allocator/MemoryPool.h"

#include "Runtime/Core/Logging/LogAssert.h"
#include "Runtime/Core/Utilities/StaticInitCleanup.h"

#include <cstdio>
#include <cstring>
#include <vector>

namespace
{
// Blocks may be smaller than their alignment would need: the next-free link
// is read and written bytewise.
void* LoadNext(void* block)
{
    void* next;
    std::memcpy(&next, block, sizeof(next));
    return next;
}
void StoreNext(void* block, void* next)
{
    std::memcpy(block, &next, sizeof(next));
}

typedef std::vector<MemoryPool*, stl_allocator<MemoryPool*, kMemPoolAlloc>> StaticPools;
StaticPools* gStaticPools = nullptr;

StaticInitCleanupRegistrar gMemoryPoolStatics(&MemoryPool::StaticInitialize, &MemoryPool::StaticDestroy, 0);
} // namespace

MemoryPool::MemoryPool(bool, const char*, int blockSize, int bubbleSize, MemLabelIdentifier label, int alignment)
    : m_Bubbles(label), m_HeadOfFreeList(nullptr), m_AllocateMemoryAutomatically(true), m_Alignment(alignment),
      m_Label(label)
{
    // A free block has to hold the link to the next one, which takes 8 bytes with 64-bit pointers.
    m_BlockSize = blockSize < 8 ? 8u : uint32_t(blockSize);
    // Rounds up to a multiple of 4096: 5000 becomes 8192, while 4096 stays.
    m_BubbleSize = (uint32_t(bubbleSize) + 4095u) & ~4095u;
    // Whole blocks only: 4096 bytes in blocks of 24 give 170, and the last 16 bytes stay unused.
    m_BlocksPerBubble = m_BubbleSize / m_BlockSize;
}

MemoryPool::~MemoryPool()
{
    DeallocateAll();
}

void* MemoryPool::Allocate()
{
    return Allocate(m_BlockSize);
}

void* MemoryPool::Allocate(size_t size)
{
    if (size > m_BlockSize)
    {
        char message[128];
        std::snprintf(message, sizeof(message), "requested larger amount than block size! requested: %d, blocksize: %d",
                      int(size), int(m_BlockSize));
        ErrorString(message);
        return nullptr;
    }
    if (!m_HeadOfFreeList)
    {
        AllocNewBubble();
        // Still empty if growth is switched off, memory ran out, or a bubble is too small for even
        // one block.
        if (!m_HeadOfFreeList)
            return nullptr;
    }
    void* block = m_HeadOfFreeList;
    m_HeadOfFreeList = LoadNext(block);
    return block;
}

void MemoryPool::Deallocate(void* p)
{
    if (!p)
        return;
    // Overwrites the start of the block, so its old contents are lost. The block must come from
    // this pool and be in use.
    StoreNext(p, m_HeadOfFreeList);
    m_HeadOfFreeList = p;
}

void MemoryPool::DeallocateAll()
{
    for (void* bubble : m_Bubbles)
        free_alloc_internal(bubble, m_Label);
    m_Bubbles.clear_dealloc();
    // The links lay inside the bubbles just freed, so the list must not outlive them.
    m_HeadOfFreeList = nullptr;
}

void MemoryPool::PreallocateMemory(int bytes)
{
    const bool wasAutomatic = m_AllocateMemoryAutomatically;
    // AllocNewBubble does nothing on a manual pool, so growth is switched on for the loop and put
    // back afterwards.
    m_AllocateMemoryAutomatically = true;
    const int perBubble = int(m_BlocksPerBubble * m_BlockSize);
    // Always one more than the whole bubbles that fit: 0 bytes give one, 5000 bytes with bubbles
    // of 4096 give two.
    const int bubbles = (perBubble > 0 ? bytes / perBubble : 0) + 1;
    for (int i = 0; i < bubbles; ++i)
        AllocNewBubble();
    m_AllocateMemoryAutomatically = wasAutomatic;
}

void MemoryPool::AllocNewBubble()
{
    if (!m_AllocateMemoryAutomatically)
        return;
    char* bubble = static_cast<char*>(malloc_internal(m_BubbleSize, m_Alignment, m_Label,
                                                      kAllocateOptionReturnNullIfOutOfMemory, __FILE__, __LINE__));
    if (!bubble)
    {
        ErrorString("out of memory!");
        return;
    }
    m_Bubbles.push_back(bubble);
    // The bubble is already recorded and will be freed, but it has no blocks to link; below, the
    // count minus one would wrap.
    if (m_BlocksPerBubble == 0)
        return;
    // Address order: the first block becomes the head, the last points to
    // the old head.
    for (uint32_t i = 0; i + 1 < m_BlocksPerBubble; ++i)
        StoreNext(bubble + size_t(i) * m_BlockSize, bubble + size_t(i + 1) * m_BlockSize);
    StoreNext(bubble + size_t(m_BlocksPerBubble - 1) * m_BlockSize, m_HeadOfFreeList);
    m_HeadOfFreeList = bubble;
}

void MemoryPool::StaticInitialize(void*)
{
    if (!gStaticPools)
        gStaticPools = QUELT_NEW(StaticPools, kMemPoolAlloc)();
}

void MemoryPool::StaticDestroy(void*)
{
    if (!gStaticPools)
        return;
    // Each pool's destructor returns its bubbles before the list itself goes.
    for (MemoryPool* pool : *gStaticPools)
        QUELT_DELETE(pool, kMemPoolAlloc);
    QUELT_DELETE(gStaticPools, kMemPoolAlloc);
    gStaticPools = nullptr;
}

void MemoryPool::RegisterStaticMemoryPool(MemoryPool* pool)
{
    // A pool registered before the registry pass creates the list at once.
    StaticInitialize();
    // The list now owns the pool: it must come from QUELT_NEW under kMemPoolAlloc and be
    // registered once, or it would be deleted twice.
    gStaticPools->push_back(pool);
}
