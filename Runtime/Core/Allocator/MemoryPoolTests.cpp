/*
 * Checks the block pool's rounding, order of reuse, growth and cleanup, then the allocator of
 * versioned handles. Pool tests compare addresses and bubble counts, and a counting allocator
 * under a custom label shows whether static pools give their memory back. Handle tests take a
 * handle apart into a version in the top 8 bits and a slot index in the low 24, and check that a
 * freed handle is no longer accepted once its slot is reused.
 */
#include "Runtime/Core/Allocator/MemoryPool.h"
#include "Runtime/Core/Allocator/AllocatorBase.h"
#include "Runtime/Core/Allocator/DynamicHeapAllocator.h"
#include "Runtime/Core/Allocator/MemoryManager.h"
#include "Runtime/Core/Allocator/MemoryMacros.h"
#include "Runtime/Core/Allocator/VersionedIndexAllocator.h"

#include "Tests/Support/LogCapture.h"

#include <gtest/gtest.h>

#include <type_traits>

namespace
{
TEST(MemoryPoolTest, SizesAreRoundedAsDocumented)
{
    // A block size of 4 is raised to 8 and a bubble size of 5000 to 8192, two pages of 4096.
    MemoryPool pool(false, "test", 4, 5000, kMemPoolAlloc, 16);
    EXPECT_EQ(pool.GetBlockSize(), 8);
    EXPECT_EQ(pool.GetBubbleSize(), 8192);
    EXPECT_EQ(pool.GetAllocatedBytes(), 0u);
    // The constructor takes no bubble; the first allocation brings it in.
    pool.Allocate();
    EXPECT_EQ(pool.GetAllocatedBytes(), 8192u);
}

TEST(MemoryPoolTest, BlocksComeInAddressOrderAndFreedBlocksFirst)
{
    MemoryPool pool(false, "test", 32, 4096);
    char* a = static_cast<char*>(pool.Allocate());
    char* b = static_cast<char*>(pool.Allocate());
    char* c = static_cast<char*>(pool.Allocate(32));
    EXPECT_EQ(b, a + 32);
    EXPECT_EQ(c, b + 32);
    pool.Deallocate(b);
    // Null is ignored, so b stays at the head of the list and is the next block out.
    pool.Deallocate(nullptr);
    EXPECT_EQ(pool.Allocate(), b);
    // With b in use again, the list goes on where it left off, at the fourth block.
    EXPECT_EQ(pool.Allocate(), c + 32);
    // A full bubble of 128 blocks, then a second bubble.
    for (int i = 4; i < 128; ++i)
        pool.Allocate();
    EXPECT_EQ(pool.GetBubbleCount(), 1u);
    EXPECT_NE(pool.Allocate(), nullptr);
    EXPECT_EQ(pool.GetBubbleCount(), 2u);
}

TEST(MemoryPoolTest, OversizedRequestFailsWithTheMessage)
{
    LogCapture log;
    MemoryPool pool(false, "test", 24, 4096);
    EXPECT_EQ(pool.Allocate(25), nullptr);
    EXPECT_TRUE(log.Contains("requested larger amount than block size! requested: 25, blocksize: 24"));
    // The limit itself is allowed, and the refused request has not harmed the pool.
    EXPECT_NE(pool.Allocate(24), nullptr);
}

TEST(MemoryPoolTest, ManualPoolsGrowOnlyByPreallocation)
{
    MemoryPool pool(false, "test", 1024, 4096);
    pool.SetAllocateMemoryAutomatically(false);
    EXPECT_EQ(pool.Allocate(), nullptr);
    // Even a request for no bytes adds a bubble, here with four blocks of 1024.
    pool.PreallocateMemory(0);
    EXPECT_EQ(pool.GetBubbleCount(), 1u);
    for (int i = 0; i < 4; ++i)
        EXPECT_NE(pool.Allocate(), nullptr);
    EXPECT_EQ(pool.Allocate(), nullptr) << "still manual after preallocating";
    pool.PreallocateMemory(8192); // floor(8192 / 4096) + 1 bubbles
    // The one from before plus three new ones.
    EXPECT_EQ(pool.GetBubbleCount(), 4u);
    pool.DeallocateAll();
    EXPECT_EQ(pool.GetBubbleCount(), 0u);
    // DeallocateAll keeps the manual setting, so the emptied pool does not grow by itself.
    EXPECT_EQ(pool.Allocate(), nullptr);
}

TEST(MemoryPoolTest, PoolsCannotBeCopied)
{
    // A copy would share the bubbles and free them twice.
    EXPECT_FALSE(std::is_copy_constructible_v<MemoryPool>);
    EXPECT_FALSE(std::is_copy_assignable_v<MemoryPool>);
}

namespace
{
// Counts the blocks it holds, so a test sees what a pool gave back.
class CountingAllocator : public AllocatorBase
{
public:
    CountingAllocator() : AllocatorBase("COUNTING"), m_Heap(1024 * 1024, 0, true, nullptr, "COUNTING_HEAP") {}
    void* Allocate(size_t size, int alignment) override
    {
        ++liveBlocks;
        return m_Heap.Allocate(size, alignment);
    }
    void* Reallocate(void* p, size_t size, int alignment) override
    {
        // Reallocating null is an allocation and adds a block; resizing an existing one leaves the
        // count alone.
        liveBlocks += p == nullptr;
        return m_Heap.Reallocate(p, size, alignment);
    }
    void Deallocate(void* p) override
    {
        liveBlocks -= p != nullptr;
        m_Heap.Deallocate(p);
    }
    bool Contains(const void* p) const override { return m_Heap.Contains(p); }
    size_t GetPtrSize(const void* p) const override { return m_Heap.GetPtrSize(p); }

    int liveBlocks = 0;

private:
    DynamicHeapAllocator m_Heap;
};
} // namespace

TEST(MemoryPoolTest, StaticPoolsAreFreedByTheRegistryCleanup)
{
    CountingAllocator counting;
    const MemLabelIdentifier label = GetMemoryManager().AddCustomAllocator(&counting);
    ASSERT_GE(int(label), int(kMemFirstCustomLabel));
    // Two labels are at work: the pool object lies under kMemPoolAlloc, as StaticDestroy expects,
    // while its bubbles and the array that lists them go to the counting allocator.
    MemoryPool* pool = QUELT_NEW(MemoryPool, kMemPoolAlloc)(false, "static", 16, 4096, label);
    ASSERT_NE(pool->Allocate(), nullptr);
    EXPECT_GT(counting.liveBlocks, 0);
    MemoryPool::RegisterStaticMemoryPool(pool);
    // Destroys every pool registered in the process, not just this one; the pointer is dangling
    // afterwards.
    MemoryPool::StaticDestroy();
    // The pool and its bubbles are gone.
    EXPECT_EQ(counting.liveBlocks, 0);
    MemoryPool::StaticInitialize(); // usable again for the rest of the process
    // A second round shows that the list can be built again after it was destroyed.
    MemoryPool* again = QUELT_NEW(MemoryPool, kMemPoolAlloc)(false, "again", 16, 4096, label);
    MemoryPool::RegisterStaticMemoryPool(again);
    MemoryPool::StaticDestroy();
    EXPECT_EQ(counting.liveBlocks, 0);
    MemoryPool::StaticInitialize();
    // Only now is nothing left under this label; it has to go before the counting allocator leaves
    // scope.
    GetMemoryManager().RemoveCustomAllocator(label);
}

TEST(VersionedIndexAllocatorTest, HandlesCarryVersions)
{
    VersionedIndexAllocator handles(kMemDynamicArray);
    const uint32_t first = handles.Allocate();
    // Version 1 in the top byte and slot 1 below it; slots are handed out from 1, so 0 is never a
    // valid handle.
    EXPECT_EQ(first, (1u << 24) | 1u);
    EXPECT_TRUE(handles.IsValid(first));
    const uint32_t second = handles.Allocate();
    EXPECT_EQ(second, (1u << 24) | 2u);
    handles.Free(first);
    EXPECT_FALSE(handles.IsValid(first)) << "a stale handle resolves to nothing";
    const uint32_t reused = handles.Allocate();
    // The same slot again with version 2, which is what tells it from the stale handle.
    EXPECT_EQ(reused, (2u << 24) | 1u);
    EXPECT_FALSE(handles.IsValid(first));
    EXPECT_TRUE(handles.IsValid(reused));
    EXPECT_FALSE(handles.IsValid(0));
    EXPECT_FALSE(handles.IsValid(0x00FFFFFFu)) << "the reserved slot is never a handle";
    EXPECT_FALSE(handles.IsValid((1u << 24) | 999u)) << "out of range";
}

TEST(VersionedIndexAllocatorTest, FreeingAStaleHandleLeavesTheFreeListIntact)
{
    VersionedIndexAllocator handles(kMemDynamicArray);
    const uint32_t a = handles.Allocate();
    const uint32_t b = handles.Allocate();
    handles.Free(a);
    handles.Free(a);      // stale: ignored
    handles.FreeIndex(1); // free already: ignored
    // Had the second free put slot 1 on the list again, c and d would now share it. Slot 2 is
    // still held by b, so d gets slot 3.
    const uint32_t c = handles.Allocate();
    const uint32_t d = handles.Allocate();
    EXPECT_EQ(VersionedIndexAllocator::GetIndex(c), 1u);
    EXPECT_EQ(VersionedIndexAllocator::GetIndex(d), 3u) << "slot 1 was not handed out twice";
    EXPECT_TRUE(handles.IsValid(b));
    EXPECT_TRUE(handles.IsValid(c));
    EXPECT_TRUE(handles.IsValid(d));
}

TEST(VersionedIndexAllocatorTest, VersionWrapsAfter256ReusesAndFreeAllFreesEverything)
{
    VersionedIndexAllocator handles(kMemDynamicArray);
    uint32_t h = 0;
    for (int i = 0; i < 256; ++i)
    {
        h = handles.Allocate();
        handles.Free(h);
    }
    // Each pass reuses slot 1 with a version one higher, so the last of 256 passes has version
    // 256, which is 0 in 8 bits.
    EXPECT_EQ(VersionedIndexAllocator::GetVersion(h), 0u);
    EXPECT_EQ(VersionedIndexAllocator::GetIndex(h), 1u);
    const uint32_t x = handles.Allocate();
    const uint32_t y = handles.Allocate();
    handles.FreeAll();
    EXPECT_FALSE(handles.IsValid(x));
    EXPECT_FALSE(handles.IsValid(y));
    // x held slot 1 and y slot 2; after FreeAll the higher of the two comes out first.
    EXPECT_EQ(VersionedIndexAllocator::GetIndex(handles.AllocateIndex() | 0), 2u);
    handles.Release();
}
} // namespace
