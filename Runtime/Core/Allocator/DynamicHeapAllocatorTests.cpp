/*
 * Drives the heap through a subclass that sits between it and the system, so a test can refuse
 * memory above a chosen size and count what is really taken and given back. The tests see the heap
 * from outside: they allocate, resize and free blocks, then compare used, reserved and bookkeeping
 * bytes, pool counts and large-allocation counts with exact values. Sizes are picked against three
 * borders, namely the split size, a quarter of a pool and a whole pool, because these decide which
 * list or path serves a request. Apart from the last test, which shares one locked heap between
 * threads, the work is done on a single thread.
 */
#include "Runtime/Core/Allocator/DynamicHeapAllocator.h"

#include "Runtime/Core/Allocator/MemoryManager.h"
#include "Runtime/Core/Allocator/SystemAllocator.h"
#include "Tests/Support/LogCapture.h"

#include <gtest/gtest.h>

#include <atomic>
#include <cstdint>
#include <cstring>
#include <string>
#include <thread>
#include <vector>

namespace
{
// Besides being the usual pool size, this is the threshold from which TestHeap counts a system
// request as pool-sized. Pools below it, such as the 64 KiB ones of the threaded test, do not show
// up in those two counters.
constexpr size_t kPool = 1024 * 1024;

// A heap whose system source can be told to refuse, and which counts what it
// takes from the system.
class TestHeap : public DynamicHeapAllocator
{
public:
    TestHeap(size_t poolSize, size_t split, bool locking = true)
        : DynamicHeapAllocator(poolSize, split, locking, nullptr, "TEST_HEAP")
    {
    }
    using DynamicHeapAllocator::SetSparePoolBudget;
    // Requests at least this large are refused.
    size_t refuseFrom = SIZE_MAX;
    // Granted requests of any size, so bookkeeping nodes count as well as pools and large blocks.
    int systemAllocations = 0;
    int refusals = 0;

protected:
    void* SystemAllocate(size_t size) override
    {
        // The check comes before the counters, so a refused request shows up in refusals alone.
        // The real allocator is not called, which makes the failure look to the heap like a system
        // out of memory.
        if (size >= refuseFrom)
        {
            ++refusals;
            return nullptr;
        }
        ++systemAllocations;
        if (size >= kPool)
            ++poolSizedAllocations;
        return DynamicHeapAllocator::SystemAllocate(size);
    }
    void SystemDeallocate(void* p, size_t size) override
    {
        // Counted through a pointer, so a test can point it at a variable that outlives the heap.
        if (size >= kPool)
            ++*poolSizedReleases;
        DynamicHeapAllocator::SystemDeallocate(p, size);
    }

public:
    int poolSizedAllocations = 0;
    // Outside the heap, so that its destructor's releases can be counted.
    int ownReleases = 0;
    int* poolSizedReleases = &ownReleases;
};

class DynamicHeap : public ::testing::Test
{
protected:
    void SetUp() override
    {
        // A skip raised in SetUp keeps the test body from running, so no test below needs its own
        // check.
        if (IsSystemAllocatorBuild())
            GTEST_SKIP() << "every label goes to the system allocator in this build";
    }
};
} // namespace

TEST_F(DynamicHeap, StatisticsFollowAllocateReallocateAndFree)
{
    TestHeap heap(kPool, 0);
    void* a = heap.Allocate(100, 16);
    ASSERT_NE(nullptr, a);
    // A pool block may be larger than requested, so the statistics are compared with the size the
    // heap reports and not with 100.
    const size_t sizeA = heap.GetPtrSize(a);
    EXPECT_GE(sizeA, 100u);
    EXPECT_EQ(sizeA, heap.GetUsedBytes());
    EXPECT_EQ(1u, heap.GetAllocationCount());
    // Reserved memory grows by whole pools: one block of 100 bytes already accounts for the full 1
    // MiB.
    EXPECT_EQ(kPool, heap.GetReservedBytes());

    void* b = heap.Allocate(3000, 16);
    const size_t sizeB = heap.GetPtrSize(b);
    EXPECT_EQ(sizeA + sizeB, heap.GetUsedBytes());
    EXPECT_EQ(2u, heap.GetAllocationCount());

    std::memset(a, 7, 100);
    void* a2 = heap.Reallocate(a, 5000, 16);
    ASSERT_NE(nullptr, a2);
    // Index 99 is the last of the 100 old bytes, so a copy that stops short is noticed.
    EXPECT_EQ(7, static_cast<char*>(a2)[99]);
    const size_t sizeA2 = heap.GetPtrSize(a2);
    EXPECT_GE(sizeA2, 5000u);
    EXPECT_EQ(sizeA2 + sizeB, heap.GetUsedBytes());
    EXPECT_EQ(2u, heap.GetAllocationCount());
    // b blocks growing in place: the block moved inside the pool, and for a
    // moment both copies were counted.
    EXPECT_NE(a, a2);
    const uint64_t peak = sizeA + sizeB + sizeA2;
    EXPECT_EQ(peak, heap.GetPeakUsedBytes());

    heap.Deallocate(b);
    EXPECT_EQ(sizeA2, heap.GetUsedBytes());
    EXPECT_EQ(peak, heap.GetPeakUsedBytes());
    heap.Deallocate(a2);
    EXPECT_EQ(0u, heap.GetUsedBytes());
    EXPECT_EQ(0u, heap.GetAllocationCount());
    EXPECT_TRUE(heap.CheckIntegrity());
}

TEST_F(DynamicHeap, PoolIsReleasedWithItsLastBlock)
{
    TestHeap heap(kPool, 0);
    void* a = heap.Allocate(1000, 16);
    void* b = heap.Allocate(2000, 16);
    EXPECT_EQ(1, heap.GetPoolCount());
    EXPECT_EQ(kPool, heap.GetReservedBytes());
    heap.Deallocate(a);
    // The pool stays reserved in full while b lives in it; freeing a alone gives nothing back.
    EXPECT_EQ(kPool, heap.GetReservedBytes());
    heap.Deallocate(b);
    EXPECT_EQ(0u, heap.GetReservedBytes());
    EXPECT_EQ(0, heap.GetPoolCount());
    // b is used here as a bare address. The emptied pool may still be mapped as a spare, but the
    // heap must no longer claim it.
    EXPECT_FALSE(heap.Contains(b));
}

// Emptied full-size pools stay mapped for the next ones, within a budget,
// though they count as neither reserved nor live; one shrunk under pressure
// goes back to the system.
TEST_F(DynamicHeap, EmptiedPoolsAreKeptForTheNext)
{
    constexpr size_t kMB = size_t(1) << 20;
    struct Case
    {
        const char* name;
        size_t poolSize;
        size_t refuseFrom;
        size_t budget;
        int poolsAtOnce;
        // Pools that go back to the system when they empty (beyond the
        // budget, or shrunk); the others are kept and made again for free.
        int released;
    };
    // Two rows need arithmetic. Beyond the budget: 2.5 pools are allowed, so two of the three
    // emptied pools are kept and the third, which would bring the total to 3, is released. Shrunk
    // pool: 4 MiB is refused from 3 MiB up, the heap settles for 2 MiB, and since that is not a
    // full-size pool it is not kept.
    const Case cases[] = {
        {"one populated pool", kPool, SIZE_MAX, 128 * kMB, 1, 0},
        {"one huge-page pool", 4 * kMB, SIZE_MAX, 128 * kMB, 1, 0},
        {"three pools", kPool, SIZE_MAX, 128 * kMB, 3, 0},
        {"beyond the budget", kPool, SIZE_MAX, 2 * kPool + kPool / 2, 3, 1},
        {"no budget", 4 * kMB, SIZE_MAX, 0, 1, 1},
        {"shrunk pool", 4 * kMB, 3 * kMB, 128 * kMB, 1, 1},
    };
    for (const Case& c : cases)
    {
        int releases = 0;
        TestHeap* heap = new TestHeap(c.poolSize, 0);
        // Set, like the refusal limit and the budget, before the first allocation, so that the
        // whole life of the pools is covered.
        heap->poolSizedReleases = &releases;
        heap->refuseFrom = c.refuseFrom;
        heap->SetSparePoolBudget(c.budget);
        // A sixteenth of a pool is well below the quarter from which requests may go to the large
        // path, so these blocks come from pools. Even in the pool shrunk to half it is only an
        // eighth.
        const size_t block = c.poolSize / 16;
        // Only the ends of each block are written: enough to see a block
        // handed out twice, without faulting in every page.
        auto fill = [&](std::vector<char*>& blocks, char value)
        {
            // Stops with the block that brings the last wanted pool into being, so that pool holds
            // a single block while the earlier ones are full.
            while (heap->GetPoolCount() < c.poolsAtOnce || blocks.empty())
            {
                char* p = static_cast<char*>(heap->Allocate(block, 16));
                ASSERT_NE(nullptr, p) << c.name;
                p[0] = p[block - 1] = value;
                blocks.push_back(p);
            }
        };
        auto empty = [&](std::vector<char*>& blocks, char value)
        {
            for (char* p : blocks)
            {
                EXPECT_EQ(value, p[0]) << c.name;
                EXPECT_EQ(value, p[block - 1]) << c.name;
                heap->Deallocate(p);
            }
            blocks.clear();
            EXPECT_EQ(0u, heap->GetReservedBytes()) << c.name;
            EXPECT_EQ(0, heap->GetPoolCount()) << c.name;
        };
        std::vector<char*> blocks;
        fill(blocks, 0x11);
        const int allocated = heap->poolSizedAllocations;
        char* first = blocks.front();
        empty(blocks, 0x11);
        EXPECT_EQ(c.released, releases) << c.name;
        EXPECT_FALSE(heap->Contains(first)) << c.name;

        fill(blocks, 0x22);
        // Only pools that were really released have to be requested again. With three pools and
        // one released, the count goes from 3 to 4; where all were kept it does not move.
        EXPECT_EQ(allocated + c.released, heap->poolSizedAllocations) << c.name;
        const size_t poolSize = c.refuseFrom == SIZE_MAX ? c.poolSize : c.poolSize / 2;
        EXPECT_EQ(uint64_t(c.poolsAtOnce) * poolSize, heap->GetReservedBytes()) << c.name;
        EXPECT_TRUE(heap->CheckIntegrity()) << c.name;
        empty(blocks, 0x22);
        // The second emptying must release as many as the first. A reused spare has to return to
        // the kept set and not drop out of it.
        EXPECT_EQ(2 * c.released, releases) << c.name;
        // The kept ones go back with the heap (its base destructor's calls
        // are not observable here).
        delete heap;
    }
}

TEST_F(DynamicHeap, EveryByteOfAPoolIsUsableWhateverItsSize)
{
    // Whole huge pages, whole mebibytes between them, and sizes of neither.
    for (size_t poolSize : {size_t(1) << 20, size_t(2) << 20, size_t(3) << 20, size_t(4) << 20, size_t(1536) << 10})
    {
        TestHeap heap(poolSize, 0);
        std::vector<char*> blocks;
        while (heap.GetPoolCount() < 3)
        {
            char* block = static_cast<char*>(heap.Allocate(poolSize / 16, 16));
            ASSERT_NE(nullptr, block) << poolSize;
            // Writes the whole block, so a part of the pool that is not backed by usable memory
            // would fault here.
            std::memset(block, 0x5A, poolSize / 16);
            blocks.push_back(block);
        }
        // Exact equality: whatever rounding a pool size such as 1.5 MiB needs must not leak into
        // the reserved count.
        EXPECT_EQ(3 * poolSize, heap.GetReservedBytes()) << poolSize;
        for (char* block : blocks)
        {
            EXPECT_EQ(0x5A, block[poolSize / 16 - 1]) << poolSize;
            heap.Deallocate(block);
        }
        EXPECT_EQ(0u, heap.GetReservedBytes()) << poolSize;
        EXPECT_EQ(0, heap.GetPoolCount()) << poolSize;
        EXPECT_TRUE(heap.CheckIntegrity()) << poolSize;
    }
}

TEST_F(DynamicHeap, SplitSizeSeparatesSmallAndLargePools)
{
    TestHeap heap(kPool, 1024);
    void* small = heap.Allocate(500, 16);
    void* large = heap.Allocate(2000, 16);
    // One pool has ample room for both blocks; the second exists only because 500 is below the
    // split of 1024 and 2000 is not.
    EXPECT_EQ(2, heap.GetPoolCount());
    EXPECT_EQ(2 * kPool, heap.GetReservedBytes());
    heap.Deallocate(small);
    EXPECT_EQ(1, heap.GetPoolCount());
    heap.Deallocate(large);
    EXPECT_EQ(0, heap.GetPoolCount());
}

TEST_F(DynamicHeap, OnlyRequestsBelowAQuarterPoolScanOtherPools)
{
    TestHeap heap(kPool, 0);
    // Fill the first pool with 200 KB blocks until a second pool is made.
    std::vector<void*> firstPool;
    // Five blocks of 204800 bytes take 1024000 of the 1048576, so the sixth no longer fits and
    // opens the second pool. That last block is split off below, leaving firstPool with blocks of
    // the older pool only.
    while (heap.GetPoolCount() < 2)
        firstPool.push_back(heap.Allocate(200 * 1024, 16));
    void* secondPoolBlock = firstPool.back();
    firstPool.pop_back();
    ASSERT_GE(firstPool.size(), 4u);
    // A 400 KB hole in the older pool, and the front pool nearly full.
    heap.Deallocate(firstPool[1]);
    heap.Deallocate(firstPool[2]);
    // The front pool has about 843000 bytes left, so this fits and leaves some 43000, too little
    // for either request below. It is far above a quarter pool and yet not a large allocation: the
    // limit governs the scan of other pools, not the use of the front one.
    void* frontFill = heap.Allocate(800000, 16);
    ASSERT_EQ(2, heap.GetPoolCount());
    ASSERT_EQ(0, heap.GetLargeAllocationCount());

    // Exactly a quarter: the large path, though the older pool has room.
    const int before = heap.systemAllocations;
    void* quarter = heap.Allocate(kPool / 4, 16);
    ASSERT_NE(nullptr, quarter);
    EXPECT_EQ(1, heap.GetLargeAllocationCount());
    EXPECT_EQ(2, heap.GetPoolCount());
    EXPECT_EQ(before + 2, heap.systemAllocations); // the raw block and its node
    EXPECT_EQ(kPool / 4, heap.GetPtrSize(quarter));

    // Below a quarter: the older pool is found by the scan.
    void* scanned = heap.Allocate(kPool / 4 - 4096, 16);
    // 258048 bytes fit the hole of 409600 in the older pool, so neither a pool nor a system
    // request is added.
    ASSERT_NE(nullptr, scanned);
    EXPECT_EQ(1, heap.GetLargeAllocationCount());
    EXPECT_EQ(2, heap.GetPoolCount());
    EXPECT_EQ(before + 2, heap.systemAllocations);

    for (void* p : {quarter, scanned, frontFill, secondPoolBlock, firstPool[0]})
        heap.Deallocate(p);
    // Starts at 3 because blocks 1 and 2 were freed to make the hole and block 0 was freed just
    // above.
    for (size_t i = 3; i < firstPool.size(); ++i)
        heap.Deallocate(firstPool[i]);
    EXPECT_EQ(0u, heap.GetReservedBytes());
    EXPECT_EQ(0u, heap.GetUsedBytes());
}

TEST_F(DynamicHeap, PoolSizedRequestsAreAlwaysLarge)
{
    TestHeap heap(kPool, 0);
    for (size_t size : {kPool, kPool + 1, 3 * kPool})
    {
        void* p = heap.Allocate(size, 16);
        ASSERT_NE(nullptr, p);
        EXPECT_EQ(0, heap.GetPoolCount());
        EXPECT_EQ(1, heap.GetLargeAllocationCount());
        EXPECT_EQ(size, heap.GetPtrSize(p));
        EXPECT_EQ(size, heap.GetUsedBytes());
        // Reserved equals the requested size exactly; the header and node are counted as
        // bookkeeping, which is why that must be above zero here and back at zero after the free.
        EXPECT_EQ(size, heap.GetReservedBytes());
        EXPECT_GT(heap.GetBookkeepingBytes(), 0u);
        EXPECT_TRUE(heap.Contains(p));
        heap.Deallocate(p);
        EXPECT_EQ(0, heap.GetLargeAllocationCount());
        EXPECT_EQ(0u, heap.GetUsedBytes());
        EXPECT_EQ(0u, heap.GetBookkeepingBytes());
    }
}

TEST_F(DynamicHeap, LargeAllocationWithAlignment64)
{
    TestHeap heap(kPool, 0);
    // The odd 3 bytes keep the size from being a multiple of the alignment, so a size rounded
    // anywhere on the way would show.
    const size_t size = 5 * kPool + 3;
    for (int i = 0; i < 4; ++i)
    {
        char* p = static_cast<char*>(heap.Allocate(size, 64));
        ASSERT_NE(nullptr, p);
        EXPECT_EQ(0u, reinterpret_cast<uintptr_t>(p) % 64);
        EXPECT_EQ(size, heap.GetPtrSize(p));
        // The header: requested size x 2 with the padding flag.
        uint64_t header;
        std::memcpy(&header, p - 8, 8);
        // For 5242883 bytes the header is 10485766 with the lowest bit set, 10485767. Doubling
        // leaves that bit free for the flag.
        EXPECT_EQ(uint64_t(size) * 2 | 1, header);
        std::memset(p, 1, size);
        heap.Deallocate(p);
    }
}

TEST_F(DynamicHeap, ReallocateMovesBetweenPoolAndLargePath)
{
    TestHeap heap(kPool, 0);
    char* p = static_cast<char*>(heap.Allocate(1000, 16));
    for (int i = 0; i < 1000; ++i)
        p[i] = char(i * 7);
    char* large = static_cast<char*>(heap.Reallocate(p, 2 * kPool, 16));
    ASSERT_NE(nullptr, large);
    EXPECT_EQ(1, heap.GetLargeAllocationCount());
    // The old block was the only one in its pool, so moving it out must also release the pool.
    EXPECT_EQ(0, heap.GetPoolCount());
    for (int i = 0; i < 1000; ++i)
        ASSERT_EQ(char(i * 7), large[i]);
    char* back = static_cast<char*>(heap.Reallocate(large, 500, 16));
    ASSERT_NE(nullptr, back);
    EXPECT_EQ(0, heap.GetLargeAllocationCount());
    for (int i = 0; i < 500; ++i)
        ASSERT_EQ(char(i * 7), back[i]);
    // Resizing to zero frees the block and returns null, so nothing is left to deallocate and the
    // totals drop to zero.
    EXPECT_EQ(nullptr, heap.Reallocate(back, 0, 16));
    EXPECT_EQ(0u, heap.GetUsedBytes());
    EXPECT_EQ(0u, heap.GetAllocationCount());
}

TEST_F(DynamicHeap, ForeignPointersAreNotOwned)
{
    TestHeap heap(kPool, 0);
    void* mine = heap.Allocate(64, 16);
    alignas(16) char local[64] = {};
    EXPECT_TRUE(heap.Contains(mine));
    EXPECT_FALSE(heap.Contains(local));
    EXPECT_FALSE(heap.TryDeallocate(local));
    // Null here means refusal: the heap cannot know the size of a block it does not own, so it
    // neither copies nor frees it.
    EXPECT_EQ(nullptr, heap.Reallocate(local, 128, 16));
    EXPECT_TRUE(heap.TryDeallocate(mine));
    // Null counts as handled, unlike a foreign pointer.
    EXPECT_TRUE(heap.TryDeallocate(nullptr));
}

TEST_F(DynamicHeap, ShrinksThePoolUnderMemoryPressure)
{
    TestHeap heap(kPool, 0);
    heap.refuseFrom = kPool / 2;
    void* p = heap.Allocate(1000, 16);
    ASSERT_NE(nullptr, p);
    // The limit is inclusive: 1 MiB and 512 KiB are refused, and 256 KiB is the first size
    // granted.
    EXPECT_EQ(kPool / 4, heap.GetReservedBytes());
    heap.Deallocate(p);
}

TEST_F(DynamicHeap, OutOfMemoryProbesThenGivesUp)
{
    TestHeap heap(kPool, 0);
    heap.refuseFrom = 4 * kPool;
    testing::internal::CaptureStdout();
    EXPECT_EQ(nullptr, heap.Allocate(4 * kPool, 16));
    const std::string out = testing::internal::GetCapturedStdout();
    std::string expected;
    // Each failed probe prints its own line and the final failure one more, with the requested
    // size of 4 x 1048576 bytes in all of them.
    for (int k = 1; k <= 4; ++k)
        expected += "DynamicHeapAllocator allocation probe " + std::to_string(k) +
                    " failed - Could not get memory for large allocation 4194304.\n";
    expected += "DynamicHeapAllocator out of memory - Could not get memory for large allocation 4194304!\n";
    EXPECT_EQ(expected, out);
    // One more refusal than there are probe lines.
    EXPECT_EQ(5, heap.refusals);
    EXPECT_EQ(0u, heap.GetUsedBytes());
}

TEST_F(DynamicHeap, SizeOverflowIsAnError)
{
    TestHeap heap(kPool, 0);
    LogCapture log;
    // Adding as little as 16 to this size would wrap around to 11, and a tiny block would pass for
    // a huge one. The heap has to notice before it asks for memory.
    EXPECT_EQ(nullptr, heap.Allocate(SIZE_MAX - 4, 16));
    EXPECT_TRUE(log.Contains("Size overflow in allocator."));
}

// Several threads on one locked heap whose small pools fill, empty and come
// back all the time (each thread keeping to the pool that served it last):
// no block is handed out twice, and the statistics, counted outside the
// lock, come back to zero exactly.
TEST_F(DynamicHeap, SharedLockedHeapUnderThreadsKeepsBlocksApartAndCountsExactly)
{
    TestHeap heap(64 * 1024, 1024);
    constexpr int kThreads = 6;
    constexpr int kRounds = 20000;
    std::vector<std::thread> threads;
    std::atomic<int> corrupted{0};
    for (int t = 0; t < kThreads; ++t)
    {
        threads.emplace_back(
            [&heap, &corrupted, t]
            {
                struct Live
                {
                    unsigned char* p = nullptr;
                    size_t size = 0;
                };
                std::vector<Live> live(64);
                // Fixed seeds give each thread its own repeatable sequence of slots and sizes;
                // only the interleaving varies between runs. The unsigned arithmetic wraps on
                // purpose, and the values are taken from the higher bits because the low bits of
                // such a generator repeat quickly.
                uint32_t seed = 12345u + uint32_t(t);
                for (int i = 0; i < kRounds; ++i)
                {
                    seed = seed * 1664525u + 1013904223u;
                    Live& slot = live[(seed >> 8) % live.size()];
                    if (slot.p)
                    {
                        // Blocks are filled with the index of the thread that owns them, so a
                        // different byte means another thread wrote into this one. The whole block
                        // is checked just before it is freed.
                        for (size_t b = 0; b < slot.size; ++b)
                            if (slot.p[b] != static_cast<unsigned char>(t))
                            {
                                corrupted.fetch_add(1);
                                break;
                            }
                        heap.Deallocate(slot.p);
                    }
                    // Mostly pool blocks of both lists, now and then one
                    // that takes the large path.
                    slot.size = (seed >> 20) % 16 == 0 ? 40000 : 16 + (seed >> 16) % 3000;
                    slot.p = static_cast<unsigned char*>(heap.Allocate(slot.size, 16));
                    std::memset(slot.p, t, slot.size);
                }
                // A slot that was never filled still holds null, which Deallocate accepts.
                for (Live& slot : live)
                    heap.Deallocate(slot.p);
            });
    }
    // The totals are final only after the join, since a thread updates them after it has let go of
    // the heap's lock.
    for (std::thread& t : threads)
        t.join();
    EXPECT_EQ(0, corrupted.load());
    EXPECT_EQ(0u, heap.GetUsedBytes());
    EXPECT_EQ(0u, heap.GetAllocationCount());
    EXPECT_EQ(0u, heap.GetBookkeepingBytes());
    EXPECT_EQ(0u, heap.GetReservedBytes());
    EXPECT_EQ(0, heap.GetPoolCount());
    // The peak is a high-water mark and stays up when the heap is empty again.
    EXPECT_GT(heap.GetPeakUsedBytes(), 0u);
    EXPECT_TRUE(heap.CheckIntegrity());
}
