/*
 * Checks the queue's order, its handing over of nodes and its behaviour under contention. The
 * single-threaded tests follow numbered payload words through known nodes, since a dequeue returns
 * the previous dummy and not the node enqueued. The threaded test sends a small pool of nodes in a
 * circle, from a free stack through a producer, the queue and a consumer back to the stack.
 * Whichever node is the dummy at the end is freed by the queue, so a test frees exactly the
 * others.
 */
#include "Runtime/Core/Threads/AtomicQueue.h"
#include "Runtime/Core/SanitizerBuild.h"

#include "Runtime/Core/Allocator/MemoryMacros.h"
#include "Runtime/Core/Threads/AtomicStack.h"

#include <gtest/gtest.h>

#include <atomic>
#include <thread>
#include <vector>

namespace
{
#if defined(QUELT_THREAD_SANITIZER)
constexpr int kItemsPerProducer = 5000;
#else
constexpr int kItemsPerProducer = 50000;
#endif

void* Word(uintptr_t value)
{
    return reinterpret_cast<void*>(value);
}
uintptr_t Value(void* word)
{
    return reinterpret_cast<uintptr_t>(word);
}

// Nodes live under the Thread label: the queue frees its last dummy there.
AtomicNode* NewNode()
{
    AtomicNode* node = static_cast<AtomicNode*>(QUELT_MALLOC_ALIGNED(kMemThread, sizeof(AtomicNode), 16));
    node->Link(nullptr);
    // Dequeue copies all three words even when a test sets only the first, so the others must hold
    // a defined value.
    for (int w = 0; w < 3; ++w)
        node->SetData(w, nullptr);
    return node;
}
} // namespace

TEST(AtomicQueue, DequeuesInEnqueueOrderAndHandsBackThePreviousDummy)
{
    AtomicQueue* queue = CreateAtomicQueue();
    // The 16-byte exchange on the head needs this alignment.
    EXPECT_EQ(reinterpret_cast<uintptr_t>(queue) % 16, 0u);
    EXPECT_TRUE(queue->IsEmpty());
    // The dummy has no successor, so Dequeue returns before it tries an exchange.
    EXPECT_EQ(queue->Dequeue(), nullptr);

    AtomicNode* nodes[3];
    for (int i = 0; i < 3; ++i)
    {
        nodes[i] = NewNode();
        // The hundreds digit tells the word and the last digit the node, so a mix-up shows in the
        // value: 201 is word 1 of nodes[1].
        nodes[i]->SetData(0, Word(100 + i));
        nodes[i]->SetData(1, Word(200 + i));
        nodes[i]->SetData(2, Word(300 + i));
        queue->Enqueue(nodes[i]);
    }
    EXPECT_FALSE(queue->IsEmpty());

    // The first entry comes back in the creation-time dummy; each later one
    // in the node enqueued before it.
    AtomicNode* first = queue->Dequeue();
    ASSERT_NE(first, nullptr);
    for (AtomicNode* node : nodes)
        EXPECT_NE(first, node);
    EXPECT_EQ(Value(first->GetData(0)), 100u);
    EXPECT_EQ(Value(first->GetData(1)), 200u);
    EXPECT_EQ(Value(first->GetData(2)), 300u);

    // Dequeue moves the head on to nodes[i] and returns nodes[i - 1] with the payload of nodes[i]
    // copied in: for i = 1, nodes[0] comes back holding 101, 201 and 301.
    for (int i = 1; i < 3; ++i)
    {
        AtomicNode* node = queue->Dequeue();
        ASSERT_EQ(node, nodes[i - 1]);
        EXPECT_EQ(Value(node->GetData(0)), uintptr_t(100 + i));
        EXPECT_EQ(Value(node->GetData(1)), uintptr_t(200 + i));
        EXPECT_EQ(Value(node->GetData(2)), uintptr_t(300 + i));
    }
    // nodes[2] still holds its 102, but as the dummy it counts as consumed.
    EXPECT_EQ(queue->Dequeue(), nullptr);
    EXPECT_TRUE(queue->IsEmpty());

    // nodes[2] is now the dummy and goes with the queue.
    FreeUnderThreadLabel(first);
    // Head and tail both point at nodes[2] by now, so these nodes can no longer be reached and may
    // go before the queue does.
    FreeUnderThreadLabel(nodes[0]);
    FreeUnderThreadLabel(nodes[1]);
    DestroyAtomicQueue(queue);
}

TEST(AtomicQueue, EnqueueAllAppendsAChainBehindEarlierEntries)
{
    // The destructor frees nodes[3], which is the dummy once all four entries are out.
    AtomicQueue queue;
    AtomicNode* nodes[4];
    for (int i = 0; i < 4; ++i)
    {
        nodes[i] = NewNode();
        nodes[i]->SetData(0, Word(i + 1));
    }
    queue.Enqueue(nodes[0]);
    // nodes[3] needs no link here: EnqueueAll clears the last node's link before it moves the
    // tail.
    nodes[1]->Link(nodes[2]);
    nodes[2]->Link(nodes[3]);
    queue.EnqueueAll(nodes[1], nodes[3]);

    std::vector<uintptr_t> order;
    std::vector<AtomicNode*> returned;
    // The values read 1 to 4 while the nodes returned are the first dummy and nodes[0] to
    // nodes[2], so the nodes to free are taken from what Dequeue returns.
    while (AtomicNode* node = queue.Dequeue())
    {
        order.push_back(Value(node->GetData(0)));
        returned.push_back(node);
    }
    EXPECT_EQ(order, (std::vector<uintptr_t>{1, 2, 3, 4}));
    for (AtomicNode* node : returned)
        FreeUnderThreadLabel(node);
}

// Producers enqueue (producer, sequence) pairs, consumers dequeue them and
// recycle the nodes through a shared free stack. Every pair must arrive
// exactly once, and each consumer must see each producer's pairs in order.
TEST(AtomicQueue, ManyProducersAndConsumersKeepOrderAndLoseNothing)
{
    constexpr int kProducers = 3;
    constexpr int kConsumers = 3;
    // Far fewer nodes than entries, so each address comes round many times while other threads may
    // still hold stale copies of it.
    constexpr int kPool = 64;
    AtomicQueue* queue = CreateAtomicQueue();
    AtomicStack freeNodes;
    std::vector<AtomicNode*> allocated;
    for (int i = 0; i < kPool; ++i)
    {
        allocated.push_back(NewNode());
        freeNodes.Push(allocated.back());
    }

    std::vector<std::atomic<uint8_t>> received(size_t(kProducers) * kItemsPerProducer);
    std::atomic<int> duplicates{0}, outOfOrder{0}, consumed{0};
    std::vector<std::thread> threads;
    for (int p = 0; p < kProducers; ++p)
        threads.emplace_back(
            [&, p]
            {
                for (int s = 0; s < kItemsPerProducer; ++s)
                {
                    AtomicNode* node;
                    // The pool runs dry when the producers get ahead; yielding lets a consumer run
                    // and return nodes.
                    while (!(node = freeNodes.Pop()))
                        std::this_thread::yield();
                    // A slow consumer may still be reading this node as part of an old state of
                    // the queue. Its exchange then fails on the moved tag, and the node stays
                    // allocated until the threads have joined.
                    node->SetData(0, Word(p));
                    node->SetData(1, Word(s));
                    // Ties the other two words together: p = 2 and s = 7 give 2000013, so a
                    // payload mixed from two entries does not match.
                    node->SetData(2, Word(uintptr_t(p) * 1000003u + s));
                    queue->Enqueue(node);
                }
            });
    for (int c = 0; c < kConsumers; ++c)
        threads.emplace_back(
            [&]
            {
                // Starts at -1 so that sequence 0 passes. Gaps are normal, since the other
                // consumers take entries too; only a step back or a repeat is a fault.
                std::vector<long> last(kProducers, -1);
                while (consumed.load() < kProducers * kItemsPerProducer)
                {
                    AtomicNode* node = queue->Dequeue();
                    // Null does not mean the end: producers may still be running, or one may stand
                    // between its tail exchange and its link store.
                    if (!node)
                    {
                        std::this_thread::yield();
                        continue;
                    }
                    // The words are read before the node is pushed back, because a producer may
                    // then pop it and overwrite them.
                    uintptr_t p = Value(node->GetData(0));
                    uintptr_t s = Value(node->GetData(1));
                    uintptr_t check = Value(node->GetData(2));
                    freeNodes.Push(node);
                    // Checked before p and s serve as indices into last and received.
                    if (p >= kProducers || s >= uintptr_t(kItemsPerProducer) || check != p * 1000003u + s)
                    {
                        duplicates.fetch_add(1);
                        // A bad entry counts as consumed as well, or the total would never be
                        // reached and the consumers would not stop.
                        consumed.fetch_add(1);
                        continue;
                    }
                    if (long(s) <= last[p])
                        outOfOrder.fetch_add(1);
                    last[p] = long(s);
                    // fetch_add returns the old count, so anything but 0 means this pair has
                    // arrived before.
                    if (received[p * kItemsPerProducer + s].fetch_add(1) != 0)
                        duplicates.fetch_add(1);
                    consumed.fetch_add(1);
                }
            });
    for (auto& thread : threads)
        thread.join();

    EXPECT_EQ(duplicates.load(), 0);
    EXPECT_EQ(outOfOrder.load(), 0);
    int missing = 0;
    for (auto& r : received)
        missing += r.load() == 1 ? 0 : 1;
    EXPECT_EQ(missing, 0);
    EXPECT_TRUE(queue->IsEmpty());

    // Every node but the queue's current dummy is back on the free stack,
    // plus the creation-time dummy that a dequeue handed out.
    int freeCount = 0;
    // The threads have joined, so no Pop or Dequeue can still be reading a node that is freed
    // here.
    while (AtomicNode* node = freeNodes.Pop())
    {
        ++freeCount;
        FreeUnderThreadLabel(node);
    }
    // 64 pool nodes and the first dummy make 65, less the one the queue keeps.
    EXPECT_EQ(freeCount, kPool);
    DestroyAtomicQueue(queue);
}
