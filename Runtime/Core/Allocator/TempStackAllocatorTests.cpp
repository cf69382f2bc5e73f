#include "Runtime/Core/Allocator/TempStackAllocator.h"

#include "Runtime/Core/Allocator/MemoryManager.h"

#include "Runtime/Core/Allocator/TempJobAllocator.h"
#include "Tests/Support/LogCapture.h"

#include <gtest/gtest.h>

#include <cstring>
#include <vector>

namespace
{
constexpr size_t kKB = 1024;

class TempStackAllocatorTest : public ::testing::Test
{
protected:
    TempJobAllocator m_Job{1024 * kKB, 64, "ALLOC_TEMP_JOB"};
    TempStackAllocator m_Stack{"ALLOC_TEMP_THREAD", 64 * kKB, &m_Job};
};

TEST_F(TempStackAllocatorTest, AllocationsAreStackedInTheBlock)
{
    char* a = static_cast<char*>(m_Stack.Allocate(100, 16));
    char* b = static_cast<char*>(m_Stack.Allocate(1, 16));
    char* c = static_cast<char*>(m_Stack.Allocate(50, 64));
    ASSERT_TRUE(a && b && c);
    EXPECT_LT(a, b);
    EXPECT_LT(b, c);
    EXPECT_EQ(uintptr_t(c) % 64, 0u);
    EXPECT_GE(b, a + 100 + 16);
    EXPECT_TRUE(m_Stack.Contains(a));
    EXPECT_EQ(m_Stack.GetPtrSize(a), 100u);
    EXPECT_EQ(m_Stack.GetPtrSize(c), 50u);
    EXPECT_EQ(m_Job.GetAllocationCount(), 0u);

    EXPECT_EQ(m_Stack.GetUsedBytes(), 151u);
    EXPECT_EQ(m_Stack.GetBookkeepingBytes(), 48u);
    EXPECT_EQ(m_Stack.GetAllocationCount(), 3u);
    EXPECT_EQ(m_Stack.GetReservedBytes(), 64 * kKB);
    m_Stack.Deallocate(c);
    m_Stack.Deallocate(b);
    m_Stack.Deallocate(a);
    EXPECT_TRUE(m_Stack.IsEmpty());
    EXPECT_EQ(m_Stack.GetUsedBytes(), 0u);
    EXPECT_EQ(m_Stack.GetBookkeepingBytes(), 0u);
    EXPECT_EQ(m_Stack.GetPeakUsedBytes(), 151u);
}

TEST_F(TempStackAllocatorTest, FreeingBelowTheTopIsReclaimedWithTheTop)
{
    void* first = m_Stack.Allocate(64, 16);
    void* second = m_Stack.Allocate(64, 16);
    void* third = m_Stack.Allocate(64, 16);
    EXPECT_TRUE(m_Stack.TryDeallocate(second));
    EXPECT_EQ(m_Stack.GetAllocationCount(), 2u);
    EXPECT_TRUE(m_Stack.TryDeallocate(third));
    // The top is back on the first: the next block lands where the second was.
    EXPECT_EQ(m_Stack.Allocate(64, 16), second);
    m_Stack.Deallocate(second);
    m_Stack.Deallocate(first);
    EXPECT_TRUE(m_Stack.IsEmpty());
}

TEST_F(TempStackAllocatorTest, FreeingInAnyOrderEmptiesTheStack)
{
    const int orders[][4] = {{0, 1, 2, 3}, {3, 2, 1, 0}, {1, 3, 0, 2}, {0, 2, 3, 1}};
    for (const auto& order : orders)
    {
        void* p[4];
        for (int i = 0; i < 4; ++i)
            p[i] = m_Stack.Allocate(32 + 16 * i, 16);
        for (int i : order)
            m_Stack.Deallocate(p[i]);
        EXPECT_TRUE(m_Stack.IsEmpty());
        EXPECT_EQ(m_Stack.GetAllocationCount(), 0u);
        EXPECT_EQ(m_Stack.GetUsedBytes(), 0u);
        // Empty again: allocation restarts at the same place.
        void* again = m_Stack.Allocate(32, 16);
        EXPECT_EQ(again, p[0]);
        m_Stack.Deallocate(again);
    }
}

TEST_F(TempStackAllocatorTest, WhatDoesNotFitOverflowsAndGrowsTheNextBlock)
{
    void* small = m_Stack.Allocate(1000, 16);
    char* big = static_cast<char*>(m_Stack.Allocate(100 * kKB, 16));
    ASSERT_NE(big, nullptr);
    EXPECT_TRUE(m_Job.Contains(big));
    EXPECT_TRUE(m_Stack.Contains(big));
    EXPECT_EQ(m_Stack.GetPtrSize(big), 100 * kKB);
    EXPECT_EQ(m_Stack.GetOverflowBytesInUse(), int64_t(100 * kKB));
    big[100 * kKB - 1] = 1;

    // Nothing changes while anything is alive.
    m_Stack.FrameMaintenance(false);
    EXPECT_EQ(m_Stack.GetBlockSize(), 64 * kKB);
    m_Stack.Deallocate(big);
    EXPECT_EQ(m_Job.GetAllocationCount(), 0u);
    m_Stack.FrameMaintenance(false);
    EXPECT_EQ(m_Stack.GetBlockSize(), 64 * kKB);
    m_Stack.Deallocate(small);

    // 64 KB + 100 KB rounds up to the next power of two.
    m_Stack.FrameMaintenance(false);
    EXPECT_EQ(m_Stack.GetBlockSize(), 256 * kKB);
    EXPECT_EQ(m_Stack.GetReservedBytes(), 256 * kKB);
    EXPECT_EQ(m_Stack.GetOverflowPeak(), 0);
    void* fits = m_Stack.Allocate(100 * kKB, 16);
    EXPECT_FALSE(m_Job.Contains(fits));
    m_Stack.Deallocate(fits);
    // Without overflow the block stays as it is.
    m_Stack.FrameMaintenance(true);
    EXPECT_EQ(m_Stack.GetBlockSize(), 256 * kKB);
}

TEST(TempStackAllocator, BlocksAboveOneMegabyteGrowByWholeMegabytes)
{
    TempJobAllocator job(1024 * kKB, 64, "ALLOC_TEMP_JOB");
    TempStackAllocator stack("ALLOC_TEMP_THREAD", 512 * kKB, &job);
    void* big = stack.Allocate(1600 * kKB, 16);
    stack.Deallocate(big);
    stack.FrameMaintenance(false);
    EXPECT_EQ(stack.GetBlockSize(), 3 * 1024 * kKB);
}

TEST_F(TempStackAllocatorTest, ReallocateGrowsTheTopInPlaceAndMovesOthers)
{
    char* a = static_cast<char*>(m_Stack.Allocate(64, 16));
    std::memset(a, 1, 64);
    EXPECT_EQ(m_Stack.Reallocate(a, 4000, 16), a);
    EXPECT_EQ(m_Stack.GetPtrSize(a), 4000u);
    EXPECT_EQ(m_Stack.GetUsedBytes(), 4000u);

    char* b = static_cast<char*>(m_Stack.Allocate(16, 16));
    // Below the top: shrinking stays, growing moves and copies.
    EXPECT_EQ(m_Stack.Reallocate(a, 100, 16), a);
    char* moved = static_cast<char*>(m_Stack.Reallocate(a, 200, 16));
    ASSERT_NE(moved, a);
    EXPECT_GT(moved, b);
    for (int i = 0; i < 64; ++i)
        EXPECT_EQ(moved[i], 1);
    EXPECT_EQ(m_Stack.GetAllocationCount(), 2u);

    // Past the block: moves to the overflow allocator.
    char* overflowed = static_cast<char*>(m_Stack.Reallocate(moved, 80 * kKB, 16));
    ASSERT_NE(overflowed, nullptr);
    EXPECT_TRUE(m_Job.Contains(overflowed));
    EXPECT_EQ(overflowed[63], 1);
    EXPECT_EQ(m_Stack.GetOverflowBytesInUse(), int64_t(80 * kKB));
    m_Stack.Deallocate(overflowed);
    m_Stack.Deallocate(b);
    EXPECT_TRUE(m_Stack.IsEmpty());
    EXPECT_EQ(m_Stack.GetOverflowBytesInUse(), 0);
}

TEST_F(TempStackAllocatorTest, ResizeKeepsTheBytes)
{
    char* p = static_cast<char*>(m_Stack.Allocate(16, 16));
    std::memcpy(p, "temporary", 10);
    m_Stack.Deallocate(p);
    m_Stack.SetBlockSize(256 * kKB);
    EXPECT_EQ(m_Stack.GetBlockSize(), 256 * kKB);
    EXPECT_EQ(m_Stack.GetReservedBytes(), 256 * kKB);
    char* q = static_cast<char*>(m_Stack.Allocate(16, 16));
    EXPECT_STREQ(q, "temporary");
    m_Stack.Deallocate(q);
}

// A pointer that is neither in the block nor in the overflow allocator is
// not taken for an overflow allocation.
TEST_F(TempStackAllocatorTest, LeavesPointersItDoesNotOwn)
{
    std::vector<char> heap(256, 9);
    alignas(16) char local[64] = {};
    EXPECT_FALSE(m_Stack.Contains(heap.data()));
    EXPECT_FALSE(m_Stack.TryDeallocate(heap.data()));
    EXPECT_FALSE(m_Stack.TryDeallocate(local + 16));
    EXPECT_EQ(m_Stack.Reallocate(heap.data(), 10, 16), nullptr);
    EXPECT_EQ(heap[0], 9);
    // With every label on the platform allocator the owner search claims any
    // pointer; there only the checks without it are made.
    if (!IsSystemAllocatorBuild())
    {
        LogCapture log;
        m_Stack.Deallocate(local + 16);
        EXPECT_TRUE(log.Contains("does not own"));
    }
    EXPECT_EQ(m_Stack.GetOverflowBytesInUse(), 0);

    // Freeing an allocation twice leaves the statistics and the stack alone.
    void* a = m_Stack.Allocate(32, 16);
    void* b = m_Stack.Allocate(32, 16);
    m_Stack.Deallocate(a);
    {
        LogCapture log;
        EXPECT_TRUE(m_Stack.TryDeallocate(a));
        EXPECT_TRUE(log.Contains("does not own"));
    }
    EXPECT_EQ(m_Stack.GetAllocationCount(), 1u);
    EXPECT_EQ(m_Stack.GetUsedBytes(), 32u);
    m_Stack.Deallocate(b);
    EXPECT_TRUE(m_Stack.IsEmpty());
    EXPECT_EQ(m_Stack.GetAllocationCount(), 0u);
}

TEST_F(TempStackAllocatorTest, FreeingAJobAllocationSettlesItInTheOverflowAllocator)
{
    // A TempJobAlloc block freed through the stack (as TempAlloc frees on a
    // thread that has a stack) goes back to the job allocator.
    void* job = m_Job.Allocate(500, 16);
    EXPECT_TRUE(m_Stack.Contains(job));
    EXPECT_TRUE(m_Stack.TryDeallocate(job));
    EXPECT_EQ(m_Job.GetAllocationCount(), 0u);
}
} // namespace
