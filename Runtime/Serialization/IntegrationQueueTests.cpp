/*
 * Exercises IntegrationQueue through its public calls, mostly from one thread and finally with a
 * real producer and consumer pair. Records carry their own index, so a lost, repeated or reordered
 * record shows up as a mismatch when it is read back. Block counts are checked as well, which pins
 * down when the queue allocates a block and when it frees one.
 */
#include "Runtime/Serialization/IntegrationQueue.h"

#include <gtest/gtest.h>

#include <atomic>
#include <cstdint>
#include <thread>

namespace
{
// The shape of an upload-fence record: two fence words and an instance ID.
struct FenceRecord
{
    uint64_t words[2];
    int32_t instanceID;
    int32_t padding;
};
// The block arithmetic below depends on this size: 682 records of 24 bytes take 16,368 bytes of a
// 16,384-byte block.
static_assert(sizeof(FenceRecord) == 24, "fence records are 24 bytes");

TEST(IntegrationQueue, BlockCapacityIsRequestedSizeRoundedUpToPowerOfTwo)
{
    // The edge cases: a request of 1 byte is raised to the 24-byte record and rounds up to 32; a
    // record size of 0 is treated as 1, giving a one-byte block; a request of 2^40 is held to the
    // largest block, 2^31.
    struct Case
    {
        size_t record, requested, capacity;
    } cases[] = {{4, 4096, 4096}, {24, 12288, 16384}, {24, 1, 32},
                 {8, 100, 128},   {0, 0, 1},          {8, size_t(1) << 40, size_t(1) << 31}};
    for (const Case& c : cases)
    {
        IntegrationQueue queue(c.record, c.requested);
        EXPECT_EQ(queue.GetBlockCapacity(), c.capacity) << c.record << " " << c.requested;
    }
}

TEST(IntegrationQueue, EmptyQueueHasNoFrontAndPopIsHarmless)
{
    IntegrationQueue queue(4, 4096);
    EXPECT_TRUE(queue.Empty());
    EXPECT_EQ(queue.Front(), nullptr);
    queue.Pop();
    EXPECT_TRUE(queue.Empty());
    EXPECT_EQ(queue.GetBlockCount(), 0u);
}

// 16,384-byte blocks leave 16 bytes that a 24-byte record never fits: every
// record past the first 682 must still arrive, in order, in later blocks.
TEST(IntegrationQueue, RecordsThatDoNotFitTheBlockTailGoIntoNewBlocksInOrder)
{
    IntegrationQueue queue(sizeof(FenceRecord), 12288);
    const int kCount = 5000;
    for (int i = 0; i < kCount; ++i)
        queue.PushRecord(FenceRecord{{uint64_t(i), uint64_t(i) + 1}, i, 0});
    EXPECT_EQ(queue.GetByteCount(), size_t(kCount) * 24);
    // Division rounding up: (5000 + 681) / 682 = 8, as seven full blocks hold only 4,774 records.
    EXPECT_EQ(queue.GetBlockCount(), size_t((kCount + 681) / 682));
    for (int i = 0; i < kCount; ++i)
    {
        const FenceRecord* front = queue.FrontRecord<FenceRecord>();
        ASSERT_NE(front, nullptr) << i;
        ASSERT_EQ(front->instanceID, i);
        ASSERT_EQ(front->words[1], uint64_t(i) + 1);
        queue.Pop();
    }
    EXPECT_TRUE(queue.Empty());
    // Read blocks with a successor are gone; only the last may stay.
    EXPECT_LE(queue.GetBlockCount(), 1u);
}

TEST(IntegrationQueue, ExactlyFullBlockContinuesInNextBlock)
{
    IntegrationQueue queue(4, 16);
    for (int32_t i = 0; i < 9; ++i)
        queue.PushRecord(i);
    // Four 4-byte records fill 16 bytes exactly, so nine records split 4 + 4 + 1 over three
    // blocks.
    EXPECT_EQ(queue.GetBlockCount(), 3u);
    for (int32_t i = 0; i < 9; ++i)
    {
        ASSERT_EQ(*queue.FrontRecord<int32_t>(), i);
        queue.Pop();
    }
    EXPECT_EQ(queue.Front(), nullptr);
}

TEST(IntegrationQueue, InterleavedPushAndPopKeepOrder)
{
    IntegrationQueue queue(4, 16);
    int32_t next = 0, expected = 0;
    for (int round = 0; round < 50; ++round)
    {
        // Rounds push 1 to 7 records and pop 1 to 5, so the queue swings between nearly empty and
        // several blocks long.
        for (int k = 0; k < round % 7 + 1; ++k)
            queue.PushRecord(next++);
        for (int k = 0; k < round % 5 + 1 && !queue.Empty(); ++k)
        {
            ASSERT_EQ(*queue.FrontRecord<int32_t>(), expected++);
            queue.Pop();
        }
    }
    while (!queue.Empty())
    {
        ASSERT_EQ(*queue.FrontRecord<int32_t>(), expected++);
        queue.Pop();
    }
    EXPECT_EQ(expected, next);
}

TEST(IntegrationQueue, FreeBlocksDropsEverythingAndQueueStaysUsable)
{
    IntegrationQueue queue(24, 12288);
    for (int i = 0; i < 2000; ++i)
        queue.PushRecord(FenceRecord{{0, 1}, i, 0});
    // Popping one record first gives the consumer a read block, so FreeBlocks starts from there
    // and not from the head pointer.
    queue.Pop();
    queue.FreeBlocks();
    EXPECT_TRUE(queue.Empty());
    EXPECT_EQ(queue.GetBlockCount(), 0u);
    // The write pointer was reset too, so this push has to allocate and publish a first block
    // again.
    queue.PushRecord(FenceRecord{{0, 1}, 77, 0});
    ASSERT_NE(queue.Front(), nullptr);
    EXPECT_EQ(queue.FrontRecord<FenceRecord>()->instanceID, 77);
}

// One loading thread appends, one main thread consumes while it does (run
// under ThreadSanitizer in the -tsan build).
TEST(IntegrationQueue, SingleProducerSingleConsumerDeliversAllRecordsInOrder)
{
    IntegrationQueue queue(sizeof(FenceRecord), 12288);
    const int kCount = 20000;
    std::atomic<bool> producerDone{false};
    std::thread producer(
        [&]
        {
            for (int i = 0; i < kCount; ++i)
                queue.PushRecord(FenceRecord{{uint64_t(i) * 3, uint64_t(i) + 1}, i, 0});
            producerDone.store(true, std::memory_order_release);
        });
    int expected = 0;
    // A flag is used in the loop because a fatal assertion would return before join, and
    // destroying a joinable std::thread ends the process.
    bool inOrder = true;
    while (expected < kCount)
    {
        const FenceRecord* front = queue.FrontRecord<FenceRecord>();
        // Null only means that the producer has not published the next record yet, so the consumer
        // yields and retries.
        if (front == nullptr)
        {
            std::this_thread::yield();
            continue;
        }
        if (front->instanceID != expected || front->words[0] != uint64_t(expected) * 3)
            inOrder = false;
        queue.Pop();
        ++expected;
    }
    producer.join();
    EXPECT_TRUE(producerDone.load());
    EXPECT_TRUE(inOrder);
    EXPECT_TRUE(queue.Empty());
}
} // namespace
