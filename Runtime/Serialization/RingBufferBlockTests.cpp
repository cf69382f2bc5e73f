/*
 * Checks the capacity rule, the state a successful set-up leaves, and the refusal of sizes that no
 * block can have.
 */
#include "Runtime/Serialization/RingBufferBlock.h"

#include "Tests/Support/LogCapture.h"

#include <gtest/gtest.h>

#include <cstring>

TEST(RingBufferBlock, CapacityIsTheSmallestPowerOfTwoAtLeastTheMinimum)
{
    const struct
    {
        uint32_t minimum, capacity;
    } cases[] = {
        {1, 1},
        {2, 2},
        {3, 4},
        {4096, 4096},
        {4097, 8192},
        {8192, 8192},
        {12288, 16384},
        {0x40000001u, 0x80000000u},
        {0x80000000u, 0x80000000u},
        {0, 0},
        {0x80000001u, 0},
        {0xFFFFFFFFu, 0},
    };
    // The cases sit on both sides of each limit: 4096 stays as it is, 4097 doubles to 8192, and
    // 2^31 is the last size accepted.
    for (const auto& c : cases)
        EXPECT_EQ(RingBufferBlockCapacity(c.minimum), c.capacity) << c.minimum;
}

TEST(RingBufferBlock, InitAllocatesOwnedStorageAndLeavesTheLink)
{
    RingBufferBlock other;
    RingBufferBlock block;
    // Non-zero counts and a set link show which fields set-up overwrites and which it leaves.
    block.readCount = 5;
    block.writeCount = 9;
    block.next = &other;
    ASSERT_EQ(InitRingBufferBlock(&block, kMemSerialization, 12288), &block);
    EXPECT_EQ(block.capacity, 16384u);
    EXPECT_EQ(block.readCount, 0u);
    EXPECT_EQ(block.writeCount.load(), 0u);
    EXPECT_EQ(block.ownsStorage, 1);
    EXPECT_EQ(block.label, kMemSerialization);
    EXPECT_EQ(block.next.load(), &other);
    ASSERT_NE(block.data, nullptr);
    EXPECT_EQ(reinterpret_cast<uintptr_t>(block.data) % 16, 0u);
    // Fills the rounded 16384 bytes, not just the 12288 asked for, so storage of the smaller size
    // would be overrun here.
    std::memset(block.data, 0xAB, block.capacity);
    ReleaseRingBufferBlockStorage(block);
    EXPECT_EQ(block.data, nullptr);
}

TEST(RingBufferBlock, SizesOutsideTheRangeAreRefused)
{
    for (uint32_t minimum : {0u, 0x80000001u, 0xFFFFFFFFu})
    {
        RingBufferBlock block;
        LogCapture log;
        EXPECT_EQ(InitRingBufferBlock(&block, kMemSerialization, minimum), nullptr) << minimum;
        EXPECT_EQ(log.Count(), 1u);
        // The block still has its default values, because the refusal comes before the first
        // write.
        EXPECT_EQ(block.data, nullptr);
        EXPECT_EQ(block.ownsStorage, 0);
        EXPECT_EQ(block.capacity, 0u);
    }
}
