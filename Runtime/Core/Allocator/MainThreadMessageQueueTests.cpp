/*
 * Exercises the queue with messages that write into state owned by the test: a Journal, or plain
 * counters in the stress test. Most tests use a queue of their own, while one goes through the
 * process-wide queue and its free functions. Message destructors also write to the Journal, so it
 * must outlive every message still queued.
 */
#include "Runtime/Core/Allocator/MainThreadMessageQueue.h"

#include <gtest/gtest.h>

#include <atomic>
#include <thread>
#include <vector>

namespace
{
// Records what it was given when run; counts its destructions.
struct Journal
{
    std::vector<int> ran;
    int destroyed = 0;
};

class RecordMessage : public MainThreadMessage
{
public:
    RecordMessage(Journal* journal, int value) : m_Journal(journal), m_Value(value) {}
    // Counting here catches messages that are discarded unrun as well as those deleted after
    // running.
    ~RecordMessage() override { ++m_Journal->destroyed; }
    void Run() override { m_Journal->ran.push_back(m_Value); }

private:
    Journal* m_Journal;
    int m_Value;
};

MainThreadMessage* MakeRecord(Journal* journal, int value)
{
    // The label must be this one, because the queue deletes its messages under it.
    return QUELT_NEW(RecordMessage, kMemMessageLoop)(journal, value);
}

// Posts a follow-up into the same queue when run.
class ChainMessage : public MainThreadMessage
{
public:
    ChainMessage(MainThreadMessageQueue* queue, Journal* journal, int remaining)
        : m_Queue(queue), m_Journal(journal), m_Remaining(remaining)
    {
    }
    void Run() override
    {
        // A start value of 3 records 3, 2, 1, 0: each run posts the next lower number, and zero
        // ends the chain.
        m_Journal->ran.push_back(m_Remaining);
        if (m_Remaining > 0)
            m_Queue->Post(QUELT_NEW(ChainMessage, kMemMessageLoop)(m_Queue, m_Journal, m_Remaining - 1));
    }

private:
    MainThreadMessageQueue* m_Queue;
    Journal* m_Journal;
    int m_Remaining;
};

TEST(MainThreadMessageQueue, DrainRunsInArrivalOrderAndDestroysEachMessage)
{
    MainThreadMessageQueue queue;
    Journal journal;
    EXPECT_TRUE(queue.IsEmpty());
    // Twenty messages outnumber the 8 pooled nodes, so this also covers growth of the pool.
    for (int i = 0; i < 20; ++i)
        queue.Post(MakeRecord(&journal, i));
    EXPECT_FALSE(queue.IsEmpty());
    EXPECT_TRUE(journal.ran.empty()) << "posting runs nothing";

    queue.Drain();
    ASSERT_EQ(journal.ran.size(), 20u);
    for (int i = 0; i < 20; ++i)
        EXPECT_EQ(journal.ran[size_t(i)], i);
    EXPECT_EQ(journal.destroyed, 20);
    EXPECT_TRUE(queue.IsEmpty());

    queue.Drain();
    EXPECT_EQ(journal.ran.size(), 20u) << "a drained queue runs nothing twice";
}

TEST(MainThreadMessageQueue, NodesReturnToThePool)
{
    MainThreadMessageQueue queue;
    Journal journal;
    const size_t initial = queue.GetAllocatedNodeCount();
    EXPECT_GE(initial, size_t(MainThreadMessageQueue::kInitialNodes));

    // Eight posts use up the pool exactly, so no further node is made.
    for (int i = 0; i < MainThreadMessageQueue::kInitialNodes; ++i)
        queue.Post(MakeRecord(&journal, i));
    queue.Drain();
    EXPECT_EQ(queue.GetAllocatedNodeCount(), initial) << "the initial pool serves a small frame";

    for (int round = 0; round < 3; ++round)
    {
        for (int i = 0; i < 50; ++i)
            queue.Post(MakeRecord(&journal, i));
        queue.Drain();
    }
    // Fifty waiting messages need 50 nodes: 8 come from the pool and 42 are new, which takes the
    // count from 9 to 51, within the bound of 59.
    EXPECT_LE(queue.GetAllocatedNodeCount(), initial + 50) << "later rounds reuse the nodes of the first";
    EXPECT_EQ(journal.destroyed, 8 + 150);
}

TEST(MainThreadMessageQueue, MessagesPostedWhileDrainingRunInTheSameDrain)
{
    MainThreadMessageQueue queue;
    Journal journal;
    queue.Post(QUELT_NEW(ChainMessage, kMemMessageLoop)(&queue, &journal, 3));
    queue.Post(MakeRecord(&journal, 100));
    queue.Drain();
    // The first link posts 2 behind the 100 that is already queued, so 100 runs before the rest of
    // the chain.
    EXPECT_EQ(journal.ran, (std::vector<int>{3, 100, 2, 1, 0}));
    EXPECT_TRUE(queue.IsEmpty());
}

TEST(MainThreadMessageQueue, DestructionReleasesUnrunMessages)
{
    Journal journal;
    {
        // The inner scope destroys the queue while the journal is still alive to count the
        // destructions.
        MainThreadMessageQueue queue;
        for (int i = 0; i < 12; ++i)
            queue.Post(MakeRecord(&journal, i));
    }
    EXPECT_TRUE(journal.ran.empty());
    EXPECT_EQ(journal.destroyed, 12);
}

TEST(MainThreadMessageQueue, ProcessQueueComesFromTheStartUpRegistry)
{
    // Needs the start-up registry to have run before the tests do.
    ASSERT_NE(GetMainThreadMessageQueue(), nullptr);
    Journal journal;
    EXPECT_TRUE(PostMainThreadMessage<RecordMessage>(&journal, 7));
    EXPECT_TRUE(PostMainThreadMessage(MakeRecord(&journal, 8)));
    // A null message is refused before the queue is looked up, so nothing is added to the drain
    // below.
    EXPECT_FALSE(PostMainThreadMessage(nullptr));
    DrainMainThreadMessages();
    EXPECT_EQ(journal.ran, (std::vector<int>{7, 8}));
    EXPECT_EQ(journal.destroyed, 2);
}

// Producers post (producer, sequence) pairs while the main thread drains; every
// message arrives exactly once and each producer's messages in its order.
class StressMessage : public MainThreadMessage
{
public:
    StressMessage(std::vector<int>* last, int* received, int producer, int sequence)
        : m_Last(last), m_Received(received), m_Producer(producer), m_Sequence(sequence)
    {
    }
    void Run() override
    {
        // The entries start at -1, so the first sequence number expected from a producer is 0.
        // Plain ints are enough here, since only the draining thread runs messages.
        EXPECT_EQ((*m_Last)[size_t(m_Producer)] + 1, m_Sequence) << "producer " << m_Producer;
        (*m_Last)[size_t(m_Producer)] = m_Sequence;
        ++*m_Received;
    }

private:
    std::vector<int>* m_Last;
    int* m_Received;
    int m_Producer;
    int m_Sequence;
};

TEST(MainThreadMessageQueue, ManyProducersOneDrainingThread)
{
    constexpr int kProducers = 4;
    constexpr int kPerProducer = 20000;
    MainThreadMessageQueue queue;
    std::vector<int> last(kProducers, -1);
    int received = 0;
    std::atomic<bool> go{false};

    std::vector<std::thread> producers;
    for (int p = 0; p < kProducers; ++p)
        producers.emplace_back(
            [&, p]
            {
                // Holds the producers at a common start, so that their posts overlap each other
                // and the drains.
                while (!go.load(std::memory_order_acquire))
                    std::this_thread::yield();
                for (int i = 0; i < kPerProducer; ++i)
                    queue.Post(QUELT_NEW(StressMessage, kMemMessageLoop)(&last, &received, p, i));
            });
    go.store(true, std::memory_order_release);
    // Bounded: the producers finish in well under this many drains.
    for (long spins = 0; received < kProducers * kPerProducer && spins < 100000000L; ++spins)
        queue.Drain();
    for (std::thread& t : producers)
        t.join();
    // Picks up whatever is left if the loop above stopped at its spin limit before the producers
    // were done.
    queue.Drain();

    EXPECT_EQ(received, kProducers * kPerProducer);
    for (int p = 0; p < kProducers; ++p)
        EXPECT_EQ(last[size_t(p)], kPerProducer - 1);
    EXPECT_TRUE(queue.IsEmpty());
}
} // namespace
