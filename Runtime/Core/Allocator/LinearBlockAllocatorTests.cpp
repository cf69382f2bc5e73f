/*
 * Checks the bump allocator from outside, through the addresses it returns and its block count.
 * The tests also write to the returned ranges, so overlapping or short allocations have a chance
 * to show.
 */
#include "Runtime/Core/Allocator/LinearBlockAllocator.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>

namespace LinearBlockAllocatorTestsNs
{
bool Aligned(const void* p, size_t alignment)
{
    return (reinterpret_cast<uintptr_t>(p) & (alignment - 1)) == 0;
}

TEST(LinearBlockAllocator, BumpsWithinABlockAndAddsOneWhenTheRestDoesNotFit)
{
    LinearBlockAllocator allocator(256, kMemDefault);
    uint8_t* a = static_cast<uint8_t*>(allocator.Allocate(100, 4));
    uint8_t* b = static_cast<uint8_t*>(allocator.Allocate(100, 4));
    EXPECT_EQ(allocator.GetBlockCount(), 1u);
    EXPECT_EQ(b, a + 100);
    // 200 used: 100 more does not fit in 256.
    uint8_t* c = static_cast<uint8_t*>(allocator.Allocate(100, 4));
    EXPECT_EQ(allocator.GetBlockCount(), 2u);
    // The first allocation sits at the start of its block, so a to a + 256 is that whole block and
    // c must lie outside it.
    EXPECT_TRUE(c < a || c >= a + 256);
    std::memset(a, 1, 100);
    std::memset(b, 2, 100);
    std::memset(c, 3, 100);
    EXPECT_EQ(a[99], 1);
    EXPECT_EQ(b[0], 2);
}

TEST(LinearBlockAllocator, AlignsEveryAllocation)
{
    LinearBlockAllocator allocator(1024, kMemDefault);
    const size_t alignments[] = {1, 2, 4, 8, 16, 32, 64, 256};
    for (size_t alignment : alignments)
    {
        // Three bytes at alignment 1 knock the offset askew, so the next request has to be padded
        // for alignments of 2 and up.
        allocator.Allocate(3, 1);
        void* p = allocator.Allocate(8, alignment);
        EXPECT_TRUE(Aligned(p, alignment)) << alignment;
    }
    // A large alignment in a fresh block still holds.
    LinearBlockAllocator fresh(64, kMemDefault);
    // The block grows to 64 + 256 = 320 bytes, so 64 bytes still fit after skipping to a 256
    // boundary.
    void* p = fresh.Allocate(64, 256);
    EXPECT_TRUE(Aligned(p, 256));
    std::memset(p, 0, 64);
}

TEST(LinearBlockAllocator, OversizedRequestGetsABlockOfItsOwnSize)
{
    LinearBlockAllocator allocator(64, kMemDefault);
    uint8_t* big = static_cast<uint8_t*>(allocator.Allocate(10000, 16));
    std::memset(big, 7, 10000);
    EXPECT_EQ(allocator.GetBlockCount(), 1u);
    // The oversized block is full: the next request opens a new one.
    allocator.Allocate(8, 8);
    EXPECT_EQ(allocator.GetBlockCount(), 2u);
}

TEST(LinearBlockAllocator, ReleaseKeepsTheFirstBlockRewoundOrFreesAll)
{
    LinearBlockAllocator allocator(128, kMemDefault);
    void* first = allocator.Allocate(100, 8);
    allocator.Allocate(100, 8);
    allocator.Allocate(100, 8);
    EXPECT_EQ(allocator.GetBlockCount(), 3u);
    allocator.Release(true);
    EXPECT_EQ(allocator.GetBlockCount(), 1u);
    // Getting the same address again shows that the offset went back to zero.
    EXPECT_EQ(allocator.Allocate(100, 8), first);
    allocator.Release(false);
    EXPECT_EQ(allocator.GetBlockCount(), 0u);
    // Asking to keep the first block of an empty list must not create one.
    allocator.Release(true);
    EXPECT_EQ(allocator.GetBlockCount(), 0u);
    EXPECT_NE(allocator.Allocate(1, 1), nullptr);
}
} // namespace LinearBlockAllocatorTestsNs
