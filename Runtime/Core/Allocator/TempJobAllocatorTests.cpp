/*
 * Exercises the linear block allocator through its public interface, with block sizes picked so
 * that a few requests fill a block. Each test builds its own allocator and works out from the
 * reservation arithmetic which block a request lands in: for 16-byte alignment a reservation is
 * the size plus 31 bytes, a 16-byte header and 15 bytes of slack. The cases go from one block to
 * overflow, reuse and the block limit, then to foreign pointers and threads. Allocations are freed
 * before the closing counter checks, since a leftover one would keep its block from going idle.
 */
#include "Runtime/Core/Allocator/TempJobAllocator.h"

#include "Runtime/Core/Allocator/MemoryManager.h"

#include "Tests/Support/LogCapture.h"

#include <gtest/gtest.h>

#include <atomic>
#include <cstring>
#include <mutex>
#include <thread>
#include <vector>

namespace
{
constexpr size_t kMB = 1024 * 1024;
// Holds three of the 1031-byte reservations (3093 bytes); a fourth would end at 4124.
constexpr size_t kSmallBlock = 4096;

// Fills the current block with 1000-byte requests (1031-byte reservations)
// and returns them; the last one that did not fit landed in the next block.
std::vector<void*> FillCurrentBlock(TempJobAllocator& job)
{
    std::vector<void*> result;
    int block = job.GetCurrentBlockIndex();
    // The switch shows only after the request that caused it, so the last pointer belongs to the
    // next block and callers must treat it apart from the rest.
    while (job.GetCurrentBlockIndex() == block)
        result.push_back(job.Allocate(1000, 16));
    return result;
}

TEST(TempJobAllocator, ServesFromTheFirstBlockWithTheRequestedSize)
{
    TempJobAllocator job(kMB, 64, "ALLOC_TEMP_JOB");
    EXPECT_EQ(job.GetBlockCount(), 1u);
    EXPECT_EQ(job.GetCurrentBlockIndex(), 0);
    EXPECT_EQ(job.GetReservedBytes(), uint64_t(kMB));

    const int alignments[] = {1, 16, 64, 256};
    for (int alignment : alignments)
    {
        SCOPED_TRACE(alignment);
        char* p = static_cast<char*>(job.Allocate(100, alignment));
        ASSERT_NE(p, nullptr);
        // Alignments below 16 are raised to 16, so a request for alignment 1 is held to the
        // stricter value too.
        EXPECT_EQ(uintptr_t(p) % (alignment < 16 ? 16 : alignment), 0u);
        EXPECT_TRUE(job.Contains(p));
        EXPECT_EQ(job.GetPtrSize(p), 100u);
        std::memset(p, 0x5a, 100);
        job.Deallocate(p);
    }
    EXPECT_EQ(job.GetOverflowCount(), 0u);
    EXPECT_EQ(job.GetAllocationCount(), 0u);
}

TEST(TempJobAllocator, RequestTooBigForABlockOverflows)
{
    TempJobAllocator job(kMB, 64, "ALLOC_TEMP_JOB");
    // The payload alone would fit, but with the 31 bytes of overhead the reservation is 23 bytes
    // larger than the block. The one existing block stays the only one, because a new block would
    // be no bigger.
    char* p = static_cast<char*>(job.Allocate(kMB - 8, 16));
    ASSERT_NE(p, nullptr);
    EXPECT_EQ(job.GetOverflowCount(), 1u);
    EXPECT_EQ(job.GetBlockCount(), 1u);
    EXPECT_TRUE(job.Contains(p));
    EXPECT_EQ(job.GetPtrSize(p), kMB - 8);
    // Touches the first and the last byte of the kMB - 8 requested.
    p[0] = 1;
    p[kMB - 9] = 2;
    job.Deallocate(p);
    EXPECT_EQ(job.GetOverflowCount(), 0u);
    EXPECT_FALSE(job.Contains(p));
}

TEST(TempJobAllocator, StatisticsCountBlocksWithLiveAllocations)
{
    TempJobAllocator job(kSmallBlock, 4, "ALLOC_TEMP_JOB");
    void* a = job.Allocate(100, 16); // reservation 131
    void* b = job.Allocate(200, 16); // reservation 231
    EXPECT_EQ(job.GetUsedBytes(), 131u + 231u);
    EXPECT_EQ(job.GetAllocationCount(), 2u);
    job.Deallocate(a);
    EXPECT_EQ(job.GetUsedBytes(), 131u + 231u); // linear: space returns only when the block is idle
    job.Deallocate(b);
    // Freeing the last live allocation makes the block idle, and both reservations leave the count
    // at once.
    EXPECT_EQ(job.GetUsedBytes(), 0u);
    EXPECT_EQ(job.GetReservedBytes(), uint64_t(kSmallBlock));
}

TEST(TempJobAllocator, IdleBlockIsReusedFromItsStart)
{
    TempJobAllocator job(kSmallBlock, 4, "ALLOC_TEMP_JOB");
    std::vector<void*> first = FillCurrentBlock(job);
    ASSERT_EQ(job.GetCurrentBlockIndex(), 1);
    // This allocation keeps block 1 busy while block 0 is emptied, so it is held back from the
    // loop below.
    void* inSecond = first.back();
    first.pop_back();
    for (void* p : first)
        job.Deallocate(p);

    // Block 0 is idle; when block 1 fills up it is taken again, not a new one.
    std::vector<void*> second = FillCurrentBlock(job);
    // Block 1 already held one allocation, so two more fit and the third request moves on to block
    // 0.
    EXPECT_EQ(job.GetCurrentBlockIndex(), 0);
    EXPECT_EQ(job.GetBlockCount(), 2u);
    // Equal addresses prove that block 0 restarted at offset 0. The pointers in first are already
    // freed and serve just as values to compare.
    EXPECT_EQ(second.back(), first.front());
    for (void* p : second)
        job.Deallocate(p);
    job.Deallocate(inSecond);
    EXPECT_EQ(job.GetAllocationCount(), 0u);
}

TEST(TempJobAllocator, StopsAtTheBlockLimitAndResumesWhenABlockEmpties)
{
    TempJobAllocator job(kSmallBlock, 64, "ALLOC_TEMP_JOB");
    // Each allocation lands in the block that is current after it.
    std::vector<std::vector<void*>> blocks(64);
    void* firstOverflow = nullptr;
    while (!firstOverflow)
    {
        void* p = job.Allocate(1000, 16);
        // Test for overflow before using the index: once the limit is reached the current block is
        // -1, which must not index the vector. With three requests per block, the 193rd is the
        // first to overflow.
        if (job.GetOverflowCount() > 0)
            firstOverflow = p;
        else
            blocks[job.GetCurrentBlockIndex()].push_back(p);
    }
    EXPECT_EQ(job.GetCurrentBlockIndex(), -1);
    EXPECT_EQ(job.GetBlockCount(), 64u);
    EXPECT_EQ(job.GetReservedBytes(), uint64_t(64 * kSmallBlock));
    for (const std::vector<void*>& block : blocks)
        EXPECT_EQ(block.size(), 3u);

    // No block is current: further requests overflow.
    void* overflow = job.Allocate(16, 16);
    EXPECT_EQ(job.GetOverflowCount(), 2u);
    EXPECT_TRUE(job.Contains(overflow));

    // Emptying block 5 makes it current, from offset 0.
    for (void* p : blocks[5])
        job.Deallocate(p);
    // The last free in block 5 makes it current by itself, with no allocation in between, because
    // no other block was current.
    EXPECT_EQ(job.GetCurrentBlockIndex(), 5);
    void* again = job.Allocate(1000, 16);
    EXPECT_EQ(again, blocks[5].front());
    job.Deallocate(again);

    job.Deallocate(overflow);
    job.Deallocate(firstOverflow);
    for (size_t i = 0; i < blocks.size(); ++i)
    {
        // The pointers of block 5 were freed above; a second free would be reported as unowned.
        if (i == 5)
            continue;
        for (void* p : blocks[i])
            job.Deallocate(p);
    }
    EXPECT_EQ(job.GetOverflowCount(), 0u);
    EXPECT_EQ(job.GetAllocationCount(), 0u);
}

TEST(TempJobAllocator, ReallocateKeepsThePointerWhenItFitsAndCopiesOtherwise)
{
    TempJobAllocator job(kMB, 64, "ALLOC_TEMP_JOB");
    char* p = static_cast<char*>(job.Allocate(64, 16));
    std::memset(p, 7, 64);
    EXPECT_EQ(job.Reallocate(p, 32, 16), p);
    // 500 bytes exceed the original 64-byte reservation, so the data has to move.
    char* grown = static_cast<char*>(job.Reallocate(p, 500, 16));
    ASSERT_NE(grown, p);
    EXPECT_EQ(job.GetPtrSize(grown), 500u);
    // All 64 original bytes must survive, although the last size asked for was 32.
    for (int i = 0; i < 64; ++i)
        EXPECT_EQ(grown[i], 7);
    job.Deallocate(grown);
    EXPECT_EQ(job.GetAllocationCount(), 0u);
}

// Pointers the allocator does not own are reported and left alone instead of
// being taken for one of its allocations.
TEST(TempJobAllocator, RefusesPointersItDoesNotOwn)
{
    TempJobAllocator job(kMB, 64, "ALLOC_TEMP_JOB");
    void* live = job.Allocate(100, 16);
    void* overflow = job.Allocate(2 * kMB, 16);
    alignas(16) char local[64] = {};
    // Pointers 16 bytes into a buffer leave room for a header in front of them, so even a header
    // read would stay inside the test's own memory.
    std::vector<char> heap(256, 3);

    EXPECT_FALSE(job.Contains(local + 16));
    EXPECT_FALSE(job.TryDeallocate(local + 16));
    EXPECT_FALSE(job.TryDeallocate(heap.data() + 16));
    EXPECT_EQ(job.GetPtrSize(heap.data() + 16), 0u);
    // With every label on the platform allocator the owner search claims any
    // pointer, so only the checks without it are made there.
    if (!IsSystemAllocatorBuild())
    {
        LogCapture log;
        job.Deallocate(local + 16);
        job.Deallocate(local + 32);
        EXPECT_EQ(log.Count(), 2u);
        EXPECT_TRUE(log.Contains("does not own"));
    }
    // The refused calls must not have written to the foreign buffer.
    EXPECT_EQ(heap[100], 3);
    EXPECT_EQ(job.GetAllocationCount(), 2u);
    EXPECT_EQ(job.GetOverflowCount(), 1u);

    // A second free of the same allocation is no live allocation either.
    job.Deallocate(live);
    job.Deallocate(overflow);
    EXPECT_FALSE(job.TryDeallocate(live));
    if (!IsSystemAllocatorBuild())
    {
        LogCapture log;
        job.Deallocate(live);
        EXPECT_TRUE(log.Contains("does not own"));
    }
    EXPECT_EQ(job.GetAllocationCount(), 0u);
    EXPECT_EQ(job.GetOverflowCount(), 0u);
}

TEST(TempJobAllocator, AllocationsMadeOnOneThreadAreFreedOnOthers)
{
    TempJobAllocator job(64 * 1024, 64, "ALLOC_TEMP_JOB");
    constexpr int kThreads = 6;
    constexpr int kRounds = 300;
    std::mutex lock;
    std::vector<std::pair<unsigned char*, int>> shared;
    std::atomic<int> corrupted{0};

    auto worker = [&](int id)
    {
        uint32_t seed = uint32_t(id + 1) * 747796405u;
        // Each round publishes a new batch and frees the one published before it, usually by
        // another thread.
        for (int round = 0; round < kRounds; ++round)
        {
            std::vector<std::pair<unsigned char*, int>> mine;
            for (int i = 0; i < 32; ++i)
            {
                seed = seed * 1664525u + 1013904223u;
                // Gives sizes from 1 to 3000, so zero never occurs. The shift drops the low bits,
                // which repeat with a short period in a generator of this kind.
                int size = 1 + int((seed >> 8) % 3000);
                unsigned char* p = static_cast<unsigned char*>(job.Allocate(size, 16));
                std::memset(p, id + 1, size);
                mine.emplace_back(p, size);
            }
            std::vector<std::pair<unsigned char*, int>> theirs;
            {
                // Taking the old batch and publishing the new one happen under one lock, so no
                // batch is lost or freed by two threads. Checking and freeing run outside it, to
                // let the allocator calls overlap.
                std::lock_guard<std::mutex> guard(lock);
                theirs.swap(shared);
                shared = mine;
            }
            for (auto& [p, size] : theirs)
            {
                // The writer's id is not handed over, so the first byte stands for it; a differing
                // byte means that something else wrote into the allocation.
                unsigned char expected = p[0];
                for (int k = 0; k < size; ++k)
                {
                    if (p[k] != expected)
                    {
                        ++corrupted;
                        break;
                    }
                }
                job.Deallocate(p);
            }
        }
    };
    std::vector<std::thread> threads;
    for (int i = 0; i < kThreads; ++i)
        threads.emplace_back(worker, i);
    for (std::thread& t : threads)
        t.join();
    // The batch published last has no taker, so it is freed here after all threads have joined.
    for (auto& [p, size] : shared)
        job.Deallocate(p);

    EXPECT_EQ(corrupted.load(), 0);
    EXPECT_EQ(job.GetAllocationCount(), 0u);
    EXPECT_EQ(job.GetOverflowCount(), 0u);
    EXPECT_LE(job.GetBlockCount(), 64u);
}
} // namespace
