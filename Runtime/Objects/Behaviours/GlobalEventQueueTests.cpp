/*
 * Runs real queues and checks what arrives, in which order, and what is refused. Most tests
 * register listeners that append "name:value" to one vector, post 32-bit values, pump on the
 * test's own thread, which owns the queue, and compare the vector. Where a refusal is expected, a
 * LogCapture is set up before the posts that cause it and is then searched for words of the error
 * text.
 */
#include "Runtime/Objects/Behaviours/GlobalEventQueue.h"

#include "Tests/Support/LogCapture.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <cstring>
#include <functional>
#include <string>
#include <thread>
#include <vector>

namespace
{
const EventQueueKey kTestKey = {0x0123456789abcdefull, 0xfedcba9876543210ull};
// Shares its first word with kTestKey, so events reach the right listener only if the second word
// is compared too.
const EventQueueKey kOtherKey = {0x0123456789abcdefull, 0x1ull};

// Records "<name>:<first payload word>" for each event it receives.
class RecordingListener : public EventQueueListener
{
public:
    // The log is kept by reference, so several listeners can write to one vector and show their
    // relative order. The vector must outlive them.
    RecordingListener(std::vector<std::string>& log, const char* name, EventQueueKey key = kTestKey)
        : m_Log(log), m_Name(name), m_Key(key)
    {
    }
    void HandleEvent(const void* key, const void* payload) override
    {
        EXPECT_EQ(0, std::memcmp(key, &m_Key, sizeof(m_Key)));
        uint32_t value;
        std::memcpy(&value, payload, sizeof(value));
        m_Log.push_back(m_Name + ":" + std::to_string(value));
        if (onEvent)
            onEvent(payload);
    }
    void GetEventType(void* key) const override { std::memcpy(key, &m_Key, sizeof(m_Key)); }
    EventQueueListener* GetHandler() override { return handler; }

    std::function<void(const void*)> onEvent;
    EventQueueListener* handler = nullptr;

private:
    std::vector<std::string>& m_Log;
    std::string m_Name;
    EventQueueKey m_Key;
};

bool Post(GlobalEventQueue& queue, uint32_t value, const EventQueueKey& key = kTestKey)
{
    return queue.PostEvent(&key, &value, sizeof(value));
}
} // namespace

TEST(GlobalEventQueueTests, ListenersNewestFirstThenTheKeysHandler)
{
    // Declared before its listeners, the queue is destroyed after them. That works because its
    // destructor walks only the chains of its three built-in keys, where no listener of this test
    // is registered.
    GlobalEventQueue queue(4096);
    std::vector<std::string> log;
    RecordingListener a(log, "A"), b(log, "B"), firstHandler(log, "H1"), secondHandler(log, "H2");
    RecordingListener other(log, "O", kOtherKey);
    queue.AddListener(&a);
    queue.AddListener(&b);
    queue.AddListener(&other);
    queue.SetHandler(&firstHandler);
    queue.SetHandler(&secondHandler);
    queue.AddListener(&b); // twice: stays once, at the head

    ASSERT_TRUE(Post(queue, 1));
    ASSERT_TRUE(Post(queue, 2, kOtherKey));
    ASSERT_TRUE(Post(queue, 3, EventQueueKey{9, 9})); // nobody listens: dropped
    queue.Pump();
    // The newest listener goes to the head, hence B before A. H1 is missing because the second
    // SetHandler replaced it, and O:2 comes last because events keep their posting order.
    EXPECT_EQ((std::vector<std::string>{"B:1", "A:1", "H2:1", "O:2"}), log);

    log.clear();
    RecordingListener stranger(log, "S");
    // A link into the live chain would make a wrong removal visible: A must still receive event 4
    // below.
    stranger.m_Next = &a;
    queue.RemoveListener(&stranger); // not registered: only its link is cleared
    EXPECT_EQ(nullptr, stranger.m_Next);
    queue.RemoveListener(&b);
    Post(queue, 4);
    queue.Pump();
    EXPECT_EQ((std::vector<std::string>{"A:4", "H2:4"}), log);
}

TEST(GlobalEventQueueTests, AddListenerInstallsTheListenersHandler)
{
    GlobalEventQueue queue(4096);
    std::vector<std::string> log;
    RecordingListener handler(log, "H"), listener(log, "L");
    // Has to be set before AddListener, which asks for the handler at registration.
    listener.handler = &handler;
    queue.AddListener(&listener);
    Post(queue, 7);
    queue.Pump();
    EXPECT_EQ((std::vector<std::string>{"L:7", "H:7"}), log);
}

TEST(GlobalEventQueueTests, WorkersIntoSmallRingWhileOwnerPumps_NoneLostOrderPerProducer)
{
    const int kProducers = 4;
    const uint32_t kPerProducer = 5000;
    // By PostEvent's sum an 8-byte payload takes 4 + 24 = 28 bytes, so about 18 events fill 512
    // bytes, against 20000 posted. Producers can thus meet a full ring often, and the 30-second
    // bound leaves a slow owner time to make room.
    GlobalEventQueue queue(512, kMemManager, 30.0);

    struct Counter : EventQueueListener
    {
        // Element p is the number expected next from producer p. It needs no atomic, as
        // HandleEvent runs on the pumping thread alone.
        std::vector<uint32_t> next = std::vector<uint32_t>(kProducers, 0);
        int outOfOrder = 0;
        std::atomic<uint32_t> received{0};
        void HandleEvent(const void*, const void* payload) override
        {
            uint32_t words[2];
            std::memcpy(words, payload, sizeof(words));
            // The range test comes first so that a damaged producer number is not used as an
            // index. On a mismatch the expected number stays, so a single lost event shows up
            // repeatedly: expecting 5 and getting 6, 7 and 8 counts three.
            if (words[0] >= uint32_t(kProducers) || words[1] != next[words[0]])
                ++outOfOrder;
            else
                ++next[words[0]];
            received.fetch_add(1, std::memory_order_relaxed);
        }
        void GetEventType(void* key) const override { std::memcpy(key, &kTestKey, sizeof(kTestKey)); }
    } counter;
    queue.AddListener(&counter);

    std::atomic<int> refused{0};
    std::vector<std::thread> producers;
    for (int p = 0; p < kProducers; ++p)
        producers.emplace_back(
            [&, p]
            {
                for (uint32_t i = 0; i < kPerProducer; ++i)
                {
                    uint32_t words[2] = {uint32_t(p), i};
                    if (!queue.PostEvent(&kTestKey, words, sizeof(words)))
                        refused.fetch_add(1);
                }
            });
    const uint32_t total = kProducers * kPerProducer;
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(60);
    // Pumping has to go on while the producers post, or they would wait at a full ring until their
    // bound. The deadline ends the loop if events go missing.
    while (counter.received.load() < total && std::chrono::steady_clock::now() < deadline)
        queue.Pump();
    for (std::thread& t : producers)
        t.join();
    queue.Pump();

    EXPECT_EQ(0, refused.load());
    EXPECT_EQ(total, counter.received.load());
    EXPECT_EQ(0, counter.outOfOrder);
    for (int p = 0; p < kProducers; ++p)
        EXPECT_EQ(kPerProducer, counter.next[p]);
}

TEST(GlobalEventQueueTests, PayloadSizes_LargestFitsLargerRefused)
{
    struct Case
    {
        uint32_t ringSize;
        uint32_t payloadSize;
        bool accepted;
    };
    // In the 64-byte ring a payload of 40 gives 4 + 56 = 60, which is below 64 and accepted, while
    // 44 gives 4 + 60 = 64, which is refused because the sum must stay under the ring size.
    const Case cases[] = {
        {65536, GlobalEventQueue::kMaxPayloadSize, true},
        {65536, GlobalEventQueue::kMaxPayloadSize + 1, false}, // would overrun the receive buffer
        {65536, 100000, false},
        {64, 40, true},
        {64, 44, false}, // never fits the ring: refused instead of waiting for ever
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.payloadSize);
        GlobalEventQueue queue(c.ringSize);
        struct LastByte : EventQueueListener
        {
            uint32_t size = 0;
            int calls = 0;
            uint8_t first = 0, last = 0;
            void HandleEvent(const void*, const void* payload) override
            {
                ++calls;
                first = static_cast<const uint8_t*>(payload)[0];
                last = static_cast<const uint8_t*>(payload)[size - 1];
            }
            void GetEventType(void* key) const override { std::memcpy(key, &kTestKey, sizeof(kTestKey)); }
        } listener;
        listener.size = c.payloadSize;
        queue.AddListener(&listener);
        std::vector<uint8_t> payload(c.payloadSize, 0x11);
        // Differs from the fill value, so a copy that is cut short or shifted is noticed at the
        // last byte.
        payload.back() = 0x7e;
        LogCapture capture;
        EXPECT_EQ(c.accepted, queue.PostEvent(&kTestKey, payload.data(), c.payloadSize));
        EXPECT_EQ(!c.accepted, capture.Contains("refused"));
        queue.Pump();
        EXPECT_EQ(c.accepted ? 1 : 0, listener.calls);
        if (c.accepted)
        {
            EXPECT_EQ(0x11, listener.first);
            EXPECT_EQ(0x7e, listener.last);
        }
    }
}

TEST(GlobalEventQueueTests, WorkerPostingToFullRingGivesUpWhileOwnerWaitsForIt)
{
    GlobalEventQueue queue(128, kMemManager, 0.05);
    std::vector<std::string> log;
    RecordingListener listener(log, "L");
    queue.AddListener(&listener);
    uint32_t posted = 0;
    // Each value takes 4 + 20 = 24 bytes by PostEvent's sum, so five take 120 of the 128. Stopping
    // there keeps the owner from meeting a full ring, where its own post would drain it.
    while (Post(queue, posted) && posted < 100)
    {
        ++posted;
        if (posted == 5)
            break;
    }
    LogCapture capture;
    bool result = true;
    // The owner joins the worker without pumping: an unbounded wait would hang here.
    std::thread worker(
        [&]
        {
            for (int i = 0; i < 10 && result; ++i)
                result = Post(queue, 1000 + i);
        });
    worker.join();
    EXPECT_FALSE(result);
    EXPECT_TRUE(capture.Contains("ring stayed full"));
    queue.Pump();
    // The log may be longer than the owner's share, because worker posts accepted before the
    // refusal are delivered too, after the owner's.
    ASSERT_GE(log.size(), size_t(posted));
    for (uint32_t i = 0; i < posted; ++i)
        EXPECT_EQ("L:" + std::to_string(i), log[i]);
}

TEST(GlobalEventQueueTests, OwnerPostingToFullRing_DrainsOutsideDeliveryRefusesInside)
{
    GlobalEventQueue queue(128);
    std::vector<std::string> log;
    RecordingListener listener(log, "L");
    queue.AddListener(&listener);
    // Outside a delivery: a full ring is drained first, then the event is queued.
    uint32_t i = 0;
    for (; i < 20; ++i)
        ASSERT_TRUE(Post(queue, i));
    queue.Pump();
    ASSERT_EQ(20u, log.size());
    for (i = 0; i < 20; ++i)
        EXPECT_EQ("L:" + std::to_string(i), log[i]);

    // Inside a delivery: the ring is filled from the listener; the payload being
    // delivered must stay intact and later events still arrive.
    log.clear();
    int refusals = 0;
    uint32_t seenAfter = 0;
    bool nested = false;
    listener.onEvent = [&](const void* payload)
    {
        // The events posted below reach this same listener; without the flag, each delivery would
        // post twenty more.
        if (nested)
            return;
        nested = true;
        for (uint32_t v = 100; v < 120; ++v)
            if (!Post(queue, v))
                ++refusals;
        // Read after the nested posts, since a drain during them would have put another event into
        // the receive buffer.
        std::memcpy(&seenAfter, payload, sizeof(seenAfter));
    };
    LogCapture capture;
    Post(queue, 42);
    queue.Pump();
    EXPECT_EQ(42u, seenAfter);
    EXPECT_GT(refusals, 0);
    EXPECT_TRUE(capture.Contains("delivering events"));
    ASSERT_GE(log.size(), 2u);
    EXPECT_EQ("L:42", log[0]);
    // Nothing frees room during the nested posts, so after the first refusal the rest are refused
    // too. The accepted values form a run from 100: log[1] holds 100, log[2] holds 101.
    for (size_t k = 1; k < log.size(); ++k)
        EXPECT_EQ("L:" + std::to_string(100 + k - 1), log[k]);
}

TEST(GlobalEventQueueTests, ListenerChangeEventsAreRefused)
{
    GlobalEventQueue queue(4096);
    std::vector<std::string> log;
    RecordingListener listener(log, "L"), registered(log, "R");
    queue.AddListener(&registered);
    LogCapture capture;
    std::thread worker(
        [&]
        {
            EventQueueListener* pointer = &listener;
            queue.PostEvent(&GlobalEventQueue::kAddListenerKey, &pointer, sizeof(pointer));
            pointer = &registered;
            queue.PostEvent(&GlobalEventQueue::kRemoveListenerKey, &pointer, sizeof(pointer));
            Post(queue, 5);
            // Direct calls from a thread that does not own the queue are refused too.
            queue.AddListener(&listener);
        });
    worker.join();
    queue.Pump();
    // R:5 alone proves both halves: the remove event left the registered listener in place, and
    // neither the add event nor the direct call brought in the other one.
    EXPECT_EQ((std::vector<std::string>{"R:5"}), log);
    EXPECT_TRUE(capture.Contains("Add-listener event ignored"));
    EXPECT_TRUE(capture.Contains("Remove-listener event ignored"));
    EXPECT_TRUE(capture.Contains("owner thread"));
}

TEST(GlobalEventQueueTests, ConsoleLineEventPrintsTheText)
{
    GlobalEventQueue queue(4096);
    const char text[] = "abc";
    // sizeof counts the terminator, so four bytes are posted and the printing listener finds the
    // end of the text.
    ASSERT_TRUE(queue.PostEvent(&GlobalEventQueue::kConsoleLineKey, text, sizeof(text)));
    testing::internal::CaptureStdout();
    queue.Pump();
    EXPECT_NE(std::string::npos, testing::internal::GetCapturedStdout().find("abc\n"));
}

TEST(GlobalEventQueueTests, GlobalInstanceLifecycle)
{
    // Holds only if nothing earlier in the process left the shared queue alive; destroying it
    // below restores that state.
    EXPECT_EQ(nullptr, GetGlobalEventQueue());
    CreateGlobalEventQueue();
    ASSERT_NE(nullptr, GetGlobalEventQueue());
    std::vector<std::string> log;
    RecordingListener listener(log, "L");
    GetGlobalEventQueue()->AddListener(&listener);
    uint32_t value = 3;
    GetGlobalEventQueue()->PostEvent(&kTestKey, &value, sizeof(value));
    PumpGlobalEventQueue();
    DestroyGlobalEventQueue();
    EXPECT_EQ(nullptr, GetGlobalEventQueue());
    EXPECT_EQ((std::vector<std::string>{"L:3"}), log);
}
