/*
 * Exercises a pair allocator from the test's own thread and from std::threads, with a private
 * bucket allocator and two private heaps whose counters show where a block went. The tests rely on
 * the thread that runs them counting as the main thread, since that decides which heap serves a
 * request and whether a free is direct or queued. Queued frees show up as a nonzero delayed count
 * and an unchanged main heap until the main thread allocates from its heap or runs frame
 * maintenance.
 */
#include "Runtime/Core/Allocator/ThreadPairAllocator.h"

#include "Runtime/Core/Allocator/DynamicHeapAllocator.h"
#include "Runtime/Core/Allocator/MemoryManager.h"
#include "Runtime/Core/Allocator/SmallBucketAllocator.h"

#include <gtest/gtest.h>

#include <atomic>
#include <cstring>
#include <random>
#include <thread>
#include <vector>

namespace
{
// A pair of its own, used from the test's main thread and std::threads.
class ThreadPair : public ::testing::Test
{
protected:
    ThreadPair()
        : m_Bucket("TEST_BUCKET", 16, 8, 4 * 1024 * 1024, 1),
          m_Main(4 * 1024 * 1024, 1024, false, nullptr, "TEST_MAIN"),
          m_Thread(1024 * 1024, 1024, true, nullptr, "TEST_THREAD"), m_Pair("TEST_PAIR", &m_Bucket, &m_Main, &m_Thread)
    {
    }
    void SetUp() override
    {
        if (IsSystemAllocatorBuild())
            GTEST_SKIP() << "every label goes to the system allocator in this build";
    }
    // The pair's destructor leaves an existing queue alone, so clean-up has to happen here, while
    // the heap holding the queue's array is still alive.
    void TearDown() override { m_Pair.FrameMaintenance(true); }

    // Joins before returning, so lambdas may capture locals by reference and their results can be
    // read without further synchronisation.
    template <typename F> static void OnOtherThread(F f)
    {
        std::thread t(f);
        t.join();
    }

    SmallBucketAllocator m_Bucket;
    DynamicHeapAllocator m_Main;
    DynamicHeapAllocator m_Thread;
    // Declared last: it holds pointers to the three members above, so it is built after them and
    // destroyed before them.
    ThreadPairAllocator m_Pair;
};
} // namespace

TEST_F(ThreadPair, EachThreadUsesItsOwnHeap)
{
    void* onMain = m_Pair.Allocate(1000, 16);
    void* onOther = nullptr;
    OnOtherThread([&] { onOther = m_Pair.Allocate(1000, 16); });
    EXPECT_TRUE(m_Main.Contains(onMain));
    EXPECT_TRUE(m_Thread.Contains(onOther));
    EXPECT_TRUE(m_Pair.Contains(onMain));
    EXPECT_TRUE(m_Pair.Contains(onOther));
    // The size comes from the heap that holds the block.
    EXPECT_EQ(m_Thread.GetPtrSize(onOther), m_Pair.GetPtrSize(onOther));
    EXPECT_EQ(m_Main.GetPtrSize(onMain), m_Pair.GetPtrSize(onMain));
    EXPECT_EQ(m_Main.GetUsedBytes() + m_Thread.GetUsedBytes(), m_Pair.GetUsedBytes());
    m_Pair.Deallocate(onMain);
    m_Pair.Deallocate(onOther);
    // Both frees ran on the main thread, which may free into either heap directly, so nothing is
    // left waiting.
    EXPECT_EQ(0u, m_Pair.GetUsedBytes());
}

TEST_F(ThreadPair, SmallBlocksComeFromTheBucketAndAnyThreadFreesThem)
{
    void* p = m_Pair.Allocate(100, 16);
    EXPECT_TRUE(m_Bucket.Contains(p));
    // Bucket sizes step by 16, so 100 bytes occupy 112.
    EXPECT_EQ(112u, m_Pair.GetPtrSize(p));
    EXPECT_EQ(0u, m_Main.GetUsedBytes());
    const uint64_t bucketUsed = m_Bucket.GetUsedBytes();
    OnOtherThread([&] { EXPECT_TRUE(m_Pair.TryDeallocate(p)); });
    EXPECT_EQ(bucketUsed - 112, m_Bucket.GetUsedBytes());
    // The bucket is asked before the heaps and frees at once on any thread, so the queue is never
    // involved.
    EXPECT_EQ(0u, m_Pair.GetDelayedFreeCount());
    // Alignment above 16 skips the bucket.
    void* aligned = m_Pair.Allocate(100, 32);
    EXPECT_FALSE(m_Bucket.Contains(aligned));
    m_Pair.Deallocate(aligned);
}

TEST_F(ThreadPair, MainHeapBlocksFreedElsewhereWaitForTheMainThread)
{
    enum class Release
    {
        NextAllocation,
        FrameMaintenance
    };
    for (Release release : {Release::NextAllocation, Release::FrameMaintenance})
    {
        void* block = m_Pair.Allocate(2000, 16);
        const uint64_t used = m_Main.GetUsedBytes();
        ASSERT_GT(used, 0u);
        OnOtherThread([&] { EXPECT_TRUE(m_Pair.TryDeallocate(block)); });
        // Untouched until the main thread gets to it.
        EXPECT_EQ(used, m_Main.GetUsedBytes());
        EXPECT_EQ(1u, m_Main.GetAllocationCount());
        EXPECT_EQ(1u, m_Pair.GetDelayedFreeCount());
        void* next = nullptr;
        // The request must be too big for the bucket: one served there returns before the pending
        // flag is looked at.
        if (release == Release::NextAllocation)
            next = m_Pair.Allocate(3000, 16);
        else
            m_Pair.FrameMaintenance(false);
        EXPECT_EQ(0u, m_Pair.GetDelayedFreeCount());
        // The queue is drained before the new block is taken, so the one allocation left is the
        // new block.
        EXPECT_EQ(release == Release::NextAllocation ? 1u : 0u, m_Main.GetAllocationCount());
        // Still null in the frame maintenance pass, which the pair accepts as a free of nothing.
        m_Pair.Deallocate(next);
        EXPECT_EQ(0u, m_Main.GetUsedBytes());
    }
}

TEST_F(ThreadPair, AnotherThreadDoesNotQueueBlocksItsHeapsDoNotOwn)
{
    DynamicHeapAllocator stranger(1024 * 1024, 0, true, nullptr, "STRANGER");
    void* foreign = stranger.Allocate(5000, 16);
    alignas(16) static char notAHeapBlock[64];
    OnOtherThread(
        [&]
        {
            EXPECT_FALSE(m_Pair.TryDeallocate(foreign));
            EXPECT_FALSE(m_Pair.TryDeallocate(notAHeapBlock));
        });
    // Only blocks the main heap contains may be queued; a foreign pointer here would later be
    // freed into the wrong heap.
    EXPECT_EQ(0u, m_Pair.GetDelayedFreeCount());
    EXPECT_TRUE(stranger.Contains(foreign));
    stranger.Deallocate(foreign);
    EXPECT_FALSE(m_Pair.TryDeallocate(notAHeapBlock));
}

TEST_F(ThreadPair, ReallocateOnAnotherThreadMovesTheBlockToItsHeap)
{
    char* block = static_cast<char*>(m_Pair.Allocate(3000, 16));
    for (int i = 0; i < 3000; ++i)
        block[i] = char(i);
    char* moved = nullptr;
    OnOtherThread([&] { moved = static_cast<char*>(m_Pair.Reallocate(block, 6000, 16)); });
    ASSERT_NE(nullptr, moved);
    EXPECT_TRUE(m_Thread.Contains(moved));
    for (int i = 0; i < 3000; ++i)
        ASSERT_EQ(char(i), moved[i]);
    // The worker copied the bytes into the thread heap, but could only queue the old main-heap
    // block.
    EXPECT_EQ(1u, m_Pair.GetDelayedFreeCount());
    m_Pair.FrameMaintenance(false);
    EXPECT_EQ(0u, m_Main.GetUsedBytes());
    // Back on the main thread the block stays in the thread heap's hands
    // until it moves to the main heap.
    char* home = static_cast<char*>(m_Pair.Reallocate(moved, 7000, 16));
    EXPECT_TRUE(m_Main.Contains(home));
    // The fill repeats every 256 bytes: 2999 & 0xff is 183.
    EXPECT_EQ(char(2999 & 0xff), home[2999]);
    m_Pair.FrameMaintenance(true); // also frees the queue's own array
    EXPECT_EQ(0u, m_Thread.GetUsedBytes());
    m_Pair.Deallocate(home);
}

TEST_F(ThreadPair, CrossThreadFreesUnderStress)
{
    constexpr int kThreads = 4;
    constexpr int kBlocksPerThread = 3000;
    // Blocks the main thread hands out for the workers to free.
    std::vector<void*> mainBlocks(kThreads * 200);
    for (void*& p : mainBlocks)
        p = m_Pair.Allocate(200 + (reinterpret_cast<uintptr_t>(&p) % 7) * 300, 16);
    const uint64_t bucketBefore = m_Bucket.GetUsedBytes();

    std::atomic<int> running{kThreads};
    std::vector<std::thread> workers;
    for (int t = 0; t < kThreads; ++t)
    {
        workers.emplace_back(
            [&, t]
            {
                std::mt19937 rng(t);
                std::vector<std::pair<char*, size_t>> live;
                for (int i = 0; i < kBlocksPerThread; ++i)
                {
                    const size_t size = 16 + rng() % 4000;
                    char* p = static_cast<char*>(m_Pair.Allocate(size, 16));
                    ASSERT_NE(nullptr, p);
                    // Stamps up to 64 bytes with the worker's number, so a block handed out twice
                    // would show another worker's value.
                    std::memset(p, t, size < 64 ? size : 64);
                    live.push_back({p, size < 64 ? size : 64});
                    if (rng() % 2)
                    {
                        const size_t k = rng() % live.size();
                        for (size_t b = 0; b < live[k].second; ++b)
                            ASSERT_EQ(char(t), live[k].first[b]);
                        EXPECT_TRUE(m_Pair.TryDeallocate(live[k].first));
                        // Fills the hole with the last entry, as order does not matter.
                        live[k] = live.back();
                        live.pop_back();
                    }
                    // Runs for 3000 / 15 = 200 values of i, so each worker frees its own 200
                    // blocks exactly once; the last worker ends at 3 * 200 + 199 = 799.
                    if (i % 15 == 0)
                        m_Pair.Deallocate(mainBlocks[t * 200 + i / 15]);
                }
                for (auto& [p, size] : live)
                    m_Pair.Deallocate(p);
                // Comes after the worker's last free, so the main thread keeps allocating while
                // frees can still be queued.
                running.fetch_sub(1);
            });
    }
    // The main thread keeps allocating, which drains the queue as it goes.
    std::vector<void*> mine;
    while (running.load() > 0)
    {
        mine.push_back(m_Pair.Allocate(300 + mine.size() % 2000, 16));
        if (mine.size() > 500)
        {
            for (void* p : mine)
                m_Pair.Deallocate(p);
            mine.clear();
        }
    }
    for (std::thread& w : workers)
        w.join();
    for (void* p : mine)
        m_Pair.Deallocate(p);
    // Blocks queued after the main thread's last allocation are still waiting here.
    m_Pair.FrameMaintenance(false);
    EXPECT_EQ(0u, m_Pair.GetDelayedFreeCount());
    m_Pair.FrameMaintenance(true); // also frees the queue's own array

    EXPECT_EQ(0u, m_Main.GetUsedBytes());
    EXPECT_EQ(0u, m_Main.GetAllocationCount());
    EXPECT_EQ(0u, m_Thread.GetUsedBytes());
    EXPECT_EQ(0u, m_Main.GetReservedBytes());
    EXPECT_EQ(bucketBefore, m_Bucket.GetUsedBytes());
    EXPECT_TRUE(m_Pair.CheckIntegrity());
}
