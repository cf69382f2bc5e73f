/*
 * Tests the routing of temporary memory at two levels. The first fixture drives its own
 * PerThreadTempAllocator with hand-made stacks that overflow into a TempJobAllocator; the second
 * goes through the labelled entry points and the memory manager's own instance. The thread-local
 * slot ends with its thread, so stacks are bound, used and cleaned up inside short-lived
 * std::threads. Their lambdas capture by reference, which holds because the threads are joined
 * before the captured locals go.
 */
#include "Runtime/Core/Allocator/PerThreadTempAllocator.h"

#include "Runtime/Core/Allocator/MemoryMacros.h"
#include "Runtime/Core/Allocator/MemoryManager.h"
#include "Runtime/Core/Allocator/TempJobAllocator.h"
#include "Runtime/Core/Allocator/TempStackAllocator.h"
#include "Tests/Support/LogCapture.h"

#include <gtest/gtest.h>

#include <atomic>
#include <new>
#include <thread>
#include <vector>

namespace
{
constexpr size_t kKB = 1024;

// The slot is per thread and shared by every instance, so the tests bind
// stacks only on threads of their own, never on the test's main thread
// (whose slot the memory manager's instance may be using).
TempStackAllocator* NewStack(size_t size, AllocatorBase* overflow)
{
    // Label and construction must match PerThreadTempAllocator::ThreadCleanup, which calls the
    // destructor by hand and frees the memory under kMemManager. Binding the stack hands over its
    // ownership.
    void* memory = malloc_internal(sizeof(TempStackAllocator), 16, kMemManager, 0, __FILE__, __LINE__);
    return new (memory) TempStackAllocator("ALLOC_TEMP_THREAD", size, overflow);
}

class PerThreadTempAllocatorTest : public ::testing::Test
{
protected:
    // Takes what the stacks cannot hold. Declared first, it is destroyed last.
    TempJobAllocator m_Job{1024 * kKB, 64, "ALLOC_TEMP_JOB"};
    // A second instance next to the memory manager's reports itself once.
    LogCapture m_Log;
    // Built after m_Log, as members are constructed in declaration order, so the report from this
    // constructor is captured.
    PerThreadTempAllocator m_PerThread{"ALLOC_TEMP_THREAD"};
};

TEST_F(PerThreadTempAllocatorTest, ThreadWithoutAStackGetsNothing)
{
    std::thread(
        [&]
        {
            EXPECT_FALSE(m_PerThread.IsReady());
            EXPECT_EQ(m_PerThread.GetThreadAllocator(), nullptr);
            EXPECT_EQ(m_PerThread.Allocate(64, 16), nullptr);
            EXPECT_EQ(m_PerThread.Reallocate(nullptr, 64, 16), nullptr);
            // Not an allocation, just an address that no allocator owns.
            int local;
            EXPECT_FALSE(m_PerThread.TryDeallocate(&local));
            EXPECT_FALSE(m_PerThread.Contains(&local));
            EXPECT_EQ(m_PerThread.GetPtrSize(&local), 0u);
        })
        .join();
}

TEST_F(PerThreadTempAllocatorTest, EachThreadUsesItsOwnStack)
{
    constexpr int kThreads = 4;
    std::atomic<int> bound{0};
    std::atomic<bool> release{false};
    std::vector<void*> blocks(kThreads);
    std::vector<std::thread> threads;
    for (int i = 0; i < kThreads; ++i)
    {
        threads.emplace_back(
            [&, i]
            {
                m_PerThread.ThreadInitialize(NewStack(64 * kKB, &m_Job));
                EXPECT_TRUE(m_PerThread.IsReady());
                // Sizes differ per thread, 1000 to 4000 bytes, so a mix-up between stacks would
                // show in GetPtrSize or in the sum of 10000.
                blocks[i] = m_PerThread.Allocate(1000 * (i + 1), 16);
                EXPECT_TRUE(m_PerThread.Contains(blocks[i]));
                EXPECT_EQ(m_PerThread.GetPtrSize(blocks[i]), size_t(1000 * (i + 1)));
                ++bound;
                // Holds the stack bound until the main thread has read the sums; a thread that
                // cleaned up early would drop out of the registry and lower them.
                while (!release.load())
                    std::this_thread::yield();
                EXPECT_TRUE(m_PerThread.TryDeallocate(blocks[i]));
                m_PerThread.ThreadCleanup();
                EXPECT_FALSE(m_PerThread.IsReady());
            });
    }
    while (bound.load() < kThreads)
        std::this_thread::yield();
    // The statistics are the sums over every bound stack.
    EXPECT_EQ(m_PerThread.GetUsedBytes(), uint64_t(1000 + 2000 + 3000 + 4000));
    EXPECT_EQ(m_PerThread.GetReservedBytes(), uint64_t(kThreads * 64 * kKB));
    EXPECT_EQ(m_PerThread.GetBookkeepingBytes(), uint64_t(kThreads * 16));
    release = true;
    for (std::thread& t : threads)
        t.join();
    EXPECT_EQ(m_PerThread.GetUsedBytes(), 0u);
    EXPECT_EQ(m_PerThread.GetReservedBytes(), 0u);
}

TEST_F(PerThreadTempAllocatorTest, FrameMaintenanceGrowsTheCallingThreadsStack)
{
    std::thread(
        [&]
        {
            m_PerThread.ThreadInitialize(NewStack(64 * kKB, &m_Job));
            // 100 KB does not fit the 64 KB stack, so the stack passes the request on to m_Job.
            void* big = m_PerThread.Allocate(100 * kKB, 16);
            EXPECT_TRUE(m_Job.Contains(big));
            m_PerThread.Deallocate(big);
            // The grown size is expected only after maintenance, with the overflowing block
            // already freed.
            m_PerThread.FrameMaintenance(false);
            EXPECT_EQ(m_PerThread.GetThreadAllocator()->GetBlockSize(), 256 * kKB);
            m_PerThread.ThreadCleanup();
        })
        .join();
    EXPECT_EQ(m_Job.GetAllocationCount(), 0u);
}

TEST(PerThreadTempAllocator, SecondInstanceIsReported)
{
    // The capture starts before either instance exists. With the memory manager's instance alive
    // the first one reports too, which the check tolerates.
    LogCapture log;
    PerThreadTempAllocator first("ALLOC_TEMP_THREAD");
    PerThreadTempAllocator second("ALLOC_TEMP_THREAD");
    EXPECT_TRUE(log.Contains("Only one instance of the TLS allocator is allowed because of TLS implementation"));
}

// Through the memory manager, as the engine uses the temporary labels.
class TempAllocRoutingTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        if (IsSystemAllocatorBuild() || !GetMemoryManager().IsActive())
            GTEST_SKIP() << "the temporary allocators are not in use";
        m_Job = GetMemoryManager().GetAllocator(kMemTempJobAlloc);
    }
    AllocatorBase* m_Job = nullptr;
};

TEST_F(TempAllocRoutingTest, ThreadWithoutAStackIsServedByTheJobAllocator)
{
    std::thread(
        [&]
        {
            // ThreadInitialize is not called here, so the slot is null and
            // PerThreadTempAllocator::Allocate returns null. The count shows the job allocator
            // stepping in: one block more after the allocation, back at the old value after the
            // free.
            uint32_t before = m_Job->GetAllocationCount();
            char* p = static_cast<char*>(malloc_internal(100, 16, kMemTempAlloc, 0, __FILE__, __LINE__));
            ASSERT_NE(p, nullptr);
            EXPECT_TRUE(m_Job->Contains(p));
            EXPECT_EQ(m_Job->GetAllocationCount(), before + 1);
            p = static_cast<char*>(realloc_internal(p, 300, 16, kMemTempAlloc, 0, __FILE__, __LINE__));
            ASSERT_NE(p, nullptr);
            EXPECT_TRUE(m_Job->Contains(p));
            free_alloc_internal(p, kMemTempAlloc);
            EXPECT_EQ(m_Job->GetAllocationCount(), before);
        })
        .join();
}

TEST_F(TempAllocRoutingTest, WorkerStackOverflowsToTheJobAllocatorAndGrows)
{
    std::thread(
        [&]
        {
            GetMemoryManager().ThreadInitialize(0);
            PerThreadTempAllocator* perThread = GetMemoryManager().GetTempAllocator();
            ASSERT_TRUE(perThread->IsReady());
            TempStackAllocator* stack = perThread->GetThreadAllocator();
            EXPECT_EQ(stack->GetBlockSize(), 64 * kKB);

            void* small = malloc_internal(1000, 16, kMemTempAlloc, 0, __FILE__, __LINE__);
            EXPECT_FALSE(m_Job->Contains(small));
            void* big = malloc_internal(100 * kKB, 16, kMemTempAlloc, 0, __FILE__, __LINE__);
            EXPECT_TRUE(m_Job->Contains(big));
            free_alloc_internal(big, kMemTempAlloc);
            free_alloc_internal(small, kMemTempAlloc);
            GetMemoryManager().TempFrameMaintenance();
            EXPECT_EQ(stack->GetBlockSize(), 256 * kKB);

            // Sets a size below the grown one, so this covers shrinking: 256 KB down to 128 KB.
            GetMemoryManager().SetTempAllocatorSize(128 * kKB);
            EXPECT_EQ(stack->GetBlockSize(), 128 * kKB);
            GetMemoryManager().ThreadCleanup();
            // The clean-up has destroyed the object behind stack, so the check asks perThread
            // instead.
            EXPECT_FALSE(perThread->IsReady());
        })
        .join();
}

// A block of another allocator freed under TempAlloc is not taken for a
// temporary one: the owner search returns it to its heap.
TEST_F(TempAllocRoutingTest, ForeignBlockFreedUnderTempAllocGoesToItsOwner)
{
    AllocatorBase* defaultAllocator = GetMemoryManager().GetAllocator(kMemDefault);
    std::thread(
        [&]
        {
            GetMemoryManager().ThreadInitialize(0);
            TempStackAllocator* stack = GetMemoryManager().GetTempAllocator()->GetThreadAllocator();
            void* p = malloc_internal(5000, 16, kMemDefault, 0, __FILE__, __LINE__);
            ASSERT_TRUE(defaultAllocator->Contains(p));
            // Read after the allocation, so it includes p, and a lower value later shows that the
            // block went back to this allocator.
            uint64_t used = defaultAllocator->GetUsedBytes();
            free_alloc_internal(p, kMemTempAlloc);
            EXPECT_LT(defaultAllocator->GetUsedBytes(), used);
            // Zero shows that the stack did not book the block as overflow of its own.
            EXPECT_EQ(stack->GetOverflowBytesInUse(), 0);
            GetMemoryManager().ThreadCleanup();
        })
        .join();
}
} // namespace
