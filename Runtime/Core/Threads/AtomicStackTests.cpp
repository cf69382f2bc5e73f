/*
 * Checks the stack's last-in first-out order, its tag, the operations on whole chains and its
 * behaviour under contention, and also how the create functions place stacks and queues in memory.
 * The nodes belong to the tests: they sit in a vector declared before the stack, so they outlive
 * it and are not freed one by one. The tests can thus compare node addresses and exact tags, and
 * the threaded one turns an address into an index for its count of holders.
 */
#include "Runtime/Core/Threads/AtomicStack.h"
#include "Runtime/Core/SanitizerBuild.h"

#include "Runtime/Core/Threads/AtomicQueue.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <set>
#include <thread>
#include <vector>

namespace
{
#if defined(QUELT_THREAD_SANITIZER)
constexpr int kStressIterations = 20000;
#else
constexpr int kStressIterations = 200000;
#endif

// The nodes of one test. The vector gets its size once and must not grow afterwards, since the
// stacks and links hold raw pointers into it.
struct alignas(16) TestNodes
{
    explicit TestNodes(size_t count) : nodes(count)
    {
        for (size_t i = 0; i < count; ++i)
        {
            nodes[i].Link(nullptr);
            for (int w = 0; w < 3; ++w)
                nodes[i].SetData(w, nullptr);
        }
    }
    std::vector<AtomicNode> nodes;
};
} // namespace

TEST(AtomicStack, PushReturnsPreviousHeadAndPopIsLastInFirstOut)
{
    TestNodes n(3);
    AtomicStack stack;
    EXPECT_TRUE(stack.IsEmpty());
    // Push returns the head its exchange replaced, so null tells that the stack was empty.
    EXPECT_EQ(stack.Push(&n.nodes[0]), nullptr);
    EXPECT_EQ(stack.Push(&n.nodes[1]), &n.nodes[0]);
    EXPECT_EQ(stack.Push(&n.nodes[2]), &n.nodes[1]);
    EXPECT_FALSE(stack.IsEmpty());
    EXPECT_EQ(stack.Pop(), &n.nodes[2]);
    EXPECT_EQ(stack.Pop(), &n.nodes[1]);
    EXPECT_EQ(stack.Pop(), &n.nodes[0]);
    EXPECT_EQ(stack.Pop(), nullptr);
    EXPECT_TRUE(stack.IsEmpty());
}

TEST(AtomicStack, EveryChangeBumpsTheTagButAnEmptyPopDoesNot)
{
    TestNodes n(1);
    AtomicStack stack;
    EXPECT_EQ(stack.GetTag(), 0u);
    // Both calls return on the null head before any exchange, so the tag stays at 0.
    EXPECT_EQ(stack.Pop(), nullptr);
    EXPECT_EQ(stack.PopAll(), nullptr);
    EXPECT_EQ(stack.GetTag(), 0u);
    stack.Push(&n.nodes[0]);
    EXPECT_EQ(stack.GetTag(), 1u);
    stack.Pop();
    // The stack is empty again as it was at tag 0, but an exchange that still expects that first
    // state now fails.
    EXPECT_EQ(stack.GetTag(), 2u);
}

TEST(AtomicStack, PushAllPutsTheChainOnTopInOneStepAndPopAllDetachesEverything)
{
    TestNodes n(4);
    AtomicStack stack;
    // Gives PushAll an old head, which it must link behind the chain's last node.
    stack.Push(&n.nodes[3]);
    // Chain 0 -> 1 -> 2.
    n.nodes[0].Link(&n.nodes[1]);
    n.nodes[1].Link(&n.nodes[2]);
    stack.PushAll(&n.nodes[0], &n.nodes[2]);
    // One for Push and one for PushAll: the three nodes of the chain went in with a single
    // exchange.
    EXPECT_EQ(stack.GetTag(), 2u);

    AtomicNode* chain = stack.PopAll();
    EXPECT_TRUE(stack.IsEmpty());
    std::vector<AtomicNode*> order;
    // PopAll leaves the links as they are, so the chain can be walked; the step from node 2 to
    // node 3 is the link PushAll made.
    for (AtomicNode* node = chain; node; node = node->Next())
        order.push_back(node);
    std::vector<AtomicNode*> expected = {&n.nodes[0], &n.nodes[1], &n.nodes[2], &n.nodes[3]};
    EXPECT_EQ(order, expected);
}

TEST(AtomicStack, CreateAndFreeUnderThreadLabel)
{
    AtomicStack* stack = CreateAtomicStack();
    ASSERT_NE(stack, nullptr);
    EXPECT_EQ(reinterpret_cast<uintptr_t>(stack) % 16, 0u);
    EXPECT_TRUE(stack->IsEmpty());
    EXPECT_EQ(stack->GetTag(), 0u);
    // The stack owns no nodes, so its memory is released without a destructor call.
    FreeUnderThreadLabel(stack);
}

// Stacks and queues made one after another (a job queue's stack beside the
// shared pools) must not share a cache line: idle workers polling one would
// slow every exchange on the other.
TEST(AtomicStack, ContainersMadeInARowEachHaveALineOfTheirOwn)
{
    AtomicStack* stacks[3] = {CreateAtomicStack(), CreateAtomicStack(), CreateAtomicStack()};
    AtomicQueue* queues[2] = {CreateAtomicQueue(), CreateAtomicQueue()};
    std::vector<uintptr_t> lines;
    for (AtomicStack* stack : stacks)
    {
        EXPECT_EQ(reinterpret_cast<uintptr_t>(stack) % kCacheLineSize, 0u);
        // The quotient numbers the cache line: addresses 128 and 191 both give 2, while 192 gives
        // 3.
        lines.push_back(reinterpret_cast<uintptr_t>(stack) / kCacheLineSize);
    }
    for (AtomicQueue* queue : queues)
    {
        EXPECT_EQ(reinterpret_cast<uintptr_t>(queue) % kCacheLineSize, 0u);
        // A queue takes two lines; this is the first, which holds the head.
        lines.push_back(reinterpret_cast<uintptr_t>(queue) / kCacheLineSize);
    }
    // Sorting puts equal line numbers side by side, where adjacent_find would report them.
    std::sort(lines.begin(), lines.end());
    EXPECT_EQ(std::adjacent_find(lines.begin(), lines.end()), lines.end());
    // A queue also has a dummy node to free, so it needs its own destroy function, unlike the
    // stacks.
    for (AtomicQueue* queue : queues)
        DestroyAtomicQueue(queue);
    for (AtomicStack* stack : stacks)
        FreeUnderThreadLabel(stack);
}

// Threads pop a node, claim it, release it and push it back. A lost update
// or an ABA mistake shows up as a node held by two threads at once, or as a
// node missing or repeated when the stack is drained.
TEST(AtomicStack, ConcurrentPopPushNeitherLosesNorDuplicatesNodes)
{
    // With so few nodes the same address soon returns to the top, which is the case the tag has to
    // catch.
    constexpr int kNodes = 8;
    constexpr int kThreads = 4;
    TestNodes n(kNodes);
    AtomicStack stack;
    for (auto& node : n.nodes)
        stack.Push(&node);

    std::vector<std::atomic<int>> holders(kNodes);
    std::atomic<int> doubleHeld{0};
    std::atomic<bool> go{false};
    std::vector<std::thread> threads;
    for (int t = 0; t < kThreads; ++t)
        threads.emplace_back(
            [&, t]
            {
                // Holds the threads back until all are created, so that their loops overlap.
                while (!go.load())
                {
                }
                for (int i = 0; i < kStressIterations; ++i)
                {
                    // One round in five skips Pop, at other values of i for each thread: thread 0
                    // at 0, 5, 10 and thread 1 at 4, 9, 14. A Pop that finds the stack empty takes
                    // the same branch.
                    AtomicNode* node = (i + t) % 5 == 0 ? nullptr : stack.Pop();
                    if (!node)
                    {
                        // Now and then take the whole stack and put it back.
                        AtomicNode* chain = stack.PopAll();
                        // Empty because the other threads hold the nodes at this moment; the round
                        // is simply spent.
                        if (!chain)
                            continue;
                        AtomicNode* last = chain;
                        // No other thread changes the links of a detached chain, so its last node
                        // stays the last until PushAll.
                        while (last->Next())
                            last = last->Next();
                        stack.PushAll(chain, last);
                        continue;
                    }
                    size_t index = node - n.nodes.data();
                    // The old count must be 0; anything else means another thread popped this node
                    // and has not released it.
                    if (holders[index].fetch_add(1) != 0)
                        doubleHeld.fetch_add(1);
                    // Released before the push, because another thread may pop the node at once
                    // and would find it still claimed.
                    holders[index].fetch_sub(1);
                    stack.Push(node);
                }
            });
    go = true;
    for (auto& thread : threads)
        thread.join();

    EXPECT_EQ(doubleHeld.load(), 0);
    std::set<AtomicNode*> seen;
    int count = 0;
    while (AtomicNode* node = stack.Pop())
    {
        seen.insert(node);
        ++count;
    }
    // The count alone would miss one node lost and another repeated; 8 pops with 8 different
    // addresses show that each node is there once.
    EXPECT_EQ(count, kNodes);
    EXPECT_EQ(seen.size(), size_t(kNodes));
}
