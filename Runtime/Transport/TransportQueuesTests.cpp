/*
 * Checks the single-producer queue and the element pools built on it, first on one thread, where
 * order, node reuse, capacity and reference counts can be read exactly, then with a second thread
 * as producer. The one-thread cases play both roles in turn, so each result follows directly from
 * the calls before it. The two-thread cases number their values from 1 and let the main thread
 * consume until the last number has arrived, so a lost value would keep the loop running and a
 * swapped one would clear the ordered flag.
 */
#include "Runtime/Transport/TransportQueues.h"

#include <gtest/gtest.h>

#include <thread>
#include <vector>

namespace
{
TEST(SpscQueue, PopOnEmptyReportsEmptyAndValuesComeOutInOrder)
{
    SpscQueue<int> queue(2);
    int* out = nullptr;
    EXPECT_FALSE(queue.Pop(out));
    EXPECT_EQ(out, nullptr);
    int values[5] = {1, 2, 3, 4, 5};
    for (int& v : values)
        queue.Push(&v);
    // Push adds to the count before it links the node and Pop subtracts after taking it, so the
    // count never dips below zero.
    EXPECT_EQ(queue.QueuedCount(), 5u);
    for (int& v : values)
    {
        ASSERT_TRUE(queue.Pop(out));
        EXPECT_EQ(out, &v);
    }
    EXPECT_FALSE(queue.Pop(out));
    EXPECT_EQ(queue.QueuedCount(), 0u);
}

TEST(SpscQueue, ReusesConsumedNodesInsteadOfMakingNew)
{
    SpscQueue<int> queue(4);
    const uint32_t made = queue.NodeCount();
    int v = 0;
    for (int round = 0; round < 1000; ++round)
    {
        // At most two nodes are in use per round while four wait in the cache, so TakeNode finds a
        // node each time; a count above made would mean that NewNode ran again.
        queue.Push(&v);
        queue.Push(&v);
        queue.Pop();
        queue.Pop();
    }
    EXPECT_EQ(queue.NodeCount(), made);
}

// A million values through one queue from a second thread: none lost, none
// reordered, and nothing raced (the ThreadSanitizer tree runs this).
TEST(SpscQueue, TwoThreadsMillionValuesKeepTheirOrder)
{
    constexpr uintptr_t kCount = 1000000;
    SpscQueue<void> queue(16);
    std::thread producer(
        [&queue]
        {
            for (uintptr_t i = 1; i <= kCount; ++i)
                queue.Push(reinterpret_cast<void*>(i));
        });
    uintptr_t expected = 1;
    bool ordered = true;
    while (expected <= kCount)
    {
        void* value = nullptr;
        if (!queue.Pop(value))
        {
            // An empty queue is normal here, whenever the consumer catches up; yielding gives the
            // producer a chance to run.
            std::this_thread::yield();
            continue;
        }
        ordered = ordered && reinterpret_cast<uintptr_t>(value) == expected;
        ++expected;
    }
    producer.join();
    EXPECT_TRUE(ordered);
    EXPECT_EQ(queue.QueuedCount(), 0u);
}

TEST(EventBus, RecycledElementIsHandedOutBeforeANewBlock)
{
    TransportEventBus bus("SentEventBus", sizeof(TransportEvent), 61440, 8);
    TransportEvent* first = bus.Allocate();
    ASSERT_NE(first, nullptr);
    bus.Post(first);
    TransportEvent* taken = bus.Take();
    EXPECT_EQ(taken, first);
    bus.Recycle(taken);
    EXPECT_EQ(bus.Allocate(), first);
}

TEST(EventBus, CapacityCheckCountsPostedNotTaken)
{
    TransportEventBus bus("ReceivedEventBus", sizeof(TransportEvent), 61440, 2);
    // Allowed while the in-use count does not exceed the capacity: 0, 1, 2.
    for (int i = 0; i < 3; ++i)
    {
        TransportEvent* e = bus.AllocateChecked();
        ASSERT_NE(e, nullptr) << i;
        bus.Post(e);
    }
    EXPECT_EQ(bus.InUse(), 3u);
    // Three are posted against a capacity of 2: 3 > 2 is refused, while 2 > 2 after one Take is
    // not, so a bus admits one more than its capacity.
    EXPECT_EQ(bus.AllocateChecked(), nullptr);
    bus.Recycle(bus.Take());
    EXPECT_EQ(bus.InUse(), 2u);
    EXPECT_NE(bus.AllocateChecked(), nullptr);
}

TEST(EventBus, PacketBufferReturnsOnlyAfterBothHoldersReleased)
{
    MessageBus bus("SentMessagesBus", 2000, 4096 * 501, 16);
    PacketBuffer* buffer = bus.Allocate(1500);
    ASSERT_NE(buffer, nullptr);
    EXPECT_EQ(buffer->requestedSize, 1500u);
    EXPECT_EQ(buffer->length, 0u);
    EXPECT_EQ(buffer->refCount.load(), 1);
    buffer->refCount.fetch_add(1);
    EXPECT_FALSE(bus.Release(buffer, false));
    // The count goes 1, 2, 1, 0; the call that brings it to 0 gives the buffer back, and Prepare
    // raises it to 1 again on the next Allocate.
    EXPECT_TRUE(bus.Release(buffer, false));
    // It went through the return queue, so the next allocation gets it again.
    EXPECT_EQ(bus.Allocate(100), buffer);
    EXPECT_EQ(buffer->refCount.load(), 1);
}

TEST(EventBus, DataRoomIsTheBlockLessTheBufferFields)
{
    MessageBus bus("ReceivedMessagesBus", 2000, 4096, 1);
    EXPECT_EQ(bus.DataRoom(), 2000u - kPacketBufferHeaderSize);
    // A block too small for the fields gets room for none.
    MessageBus tiny("ReceivedMessagesBus", 10, 4096, 1);
    EXPECT_EQ(tiny.DataRoom(), 0u);
}

// Events posted by one thread, taken and recycled by the other, their
// payload words in order; the producer reuses what comes back.
TEST(EventBus, TwoThreadsMillionEventsKeepOrderAndRecycle)
{
    constexpr uint32_t kCount = 1000000;
    TransportEventBus bus("ReceivedEventBus", sizeof(TransportEvent), 61440, kCount);
    std::thread producer(
        [&bus]
        {
            for (uint32_t i = 1; i <= kCount; ++i)
            {
                TransportEvent* e = bus.Allocate();
                e->sessionId = i;
                bus.Post(e);
            }
        });
    uint32_t expected = 1;
    bool ordered = true;
    while (expected <= kCount)
    {
        TransportEvent* e = bus.Take();
        if (e == nullptr)
        {
            std::this_thread::yield();
            continue;
        }
        ordered = ordered && e->sessionId == expected;
        ++expected;
        bus.Recycle(e);
    }
    producer.join();
    EXPECT_TRUE(ordered);
    EXPECT_EQ(bus.InUse(), 0u);
}
} // namespace
