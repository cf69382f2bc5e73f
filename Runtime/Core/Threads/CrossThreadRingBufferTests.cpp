#include "Runtime/Core/Threads/CrossThreadRingBuffer.h"
#include "Runtime/Core/SanitizerBuild.h"

#include "Runtime/Core/Threads/Thread.h"
#include "Tests/Support/LogCapture.h"

#include <gtest/gtest.h>

#if defined(__linux__)
#include <pthread.h>
#include <sched.h>
#endif

#include <atomic>
#include <chrono>
#include <thread>
#include <vector>

struct CrossThreadRingBufferTestAccess
{
    // Puts every wrapping counter at value, as after a long run.
    static void SeedCounters(CrossThreadRingBuffer& buffer, uint32_t value)
    {
        buffer.m_Reader.base = value;
        buffer.m_Writer.base = value;
        buffer.m_PublishedReadPosition = value;
        buffer.m_PublishedWritePosition = value;
    }
    static uint32_t Size(const CrossThreadRingBuffer& buffer) { return buffer.m_Size; }
    static uint32_t WriteBase(const CrossThreadRingBuffer& buffer) { return buffer.m_Writer.base; }
    static uint32_t PublishedRead(const CrossThreadRingBuffer& buffer) { return buffer.m_PublishedReadPosition; }
    static uint32_t ReaderBlocks(const CrossThreadRingBuffer& buffer) { return buffer.m_ReaderBlocks; }
};

namespace
{
using Access = CrossThreadRingBufferTestAccess;

const uint8_t* Bytes(const void* p)
{
    return static_cast<const uint8_t*>(p);
}
} // namespace

TEST(CrossThreadRingBuffer, RequestEndingOnTheBufferEndDoesNotWrapOneByteMoreDoes)
{
    CrossThreadRingBuffer ring(CrossThreadRingBuffer::kModeThreaded, 64);
    const uint8_t* base = Bytes(ring.GetBuffer());

    EXPECT_EQ(ring.GetWritePointer(60), base);
    EXPECT_EQ(ring.GetWritePointer(4), base + 60);
    ring.PublishWritePosition();
    EXPECT_TRUE(ring.HasDataToRead());
    EXPECT_EQ(ring.GetReadPointer(60), base);
    EXPECT_EQ(ring.GetReadPointer(4), base + 60);
    ring.PublishReadPosition();
    EXPECT_FALSE(ring.HasDataToRead());

    // 60 + 8 passes the end: both sides skip the tail and go to offset 0.
    EXPECT_EQ(ring.GetWritePointer(60), base);
    ring.PublishWritePosition();
    EXPECT_EQ(ring.GetReadPointer(60), base);
    ring.PublishReadPosition();
    uint8_t* wrapped = static_cast<uint8_t*>(ring.GetWritePointer(8));
    ASSERT_EQ(wrapped, base);
    std::memcpy(wrapped, "ABCDEFGH", 8);
    ring.PublishWritePosition();
    const void* read = ring.GetReadPointer(8);
    ASSERT_EQ(read, base);
    EXPECT_EQ(std::memcmp(read, "ABCDEFGH", 8), 0);
    ring.PublishReadPosition();
    EXPECT_FALSE(ring.HasDataToRead());
}

TEST(CrossThreadRingBuffer, AlignedRequestsStartOnTheirAlignment)
{
    CrossThreadRingBuffer ring(CrossThreadRingBuffer::kModeThreaded, 256);
    const uint8_t* base = Bytes(ring.GetBuffer());
    ring.WriteValue<uint32_t>(7);
    EXPECT_EQ(ring.GetWritePointer(8, 16), base + 16);
    ring.WriteValue<uint64_t>(0x1122334455667788ull);
    ring.PublishWritePosition();
    EXPECT_EQ(ring.ReadValue<uint32_t>(), 7u);
    EXPECT_EQ(ring.GetReadPointer(8, 16), base + 16);
    EXPECT_EQ(ring.ReadValue<uint64_t>(), 0x1122334455667788ull);
}

// The writer fills the buffer and blocks; each time the reader publishes N
// bytes the writer may write exactly N more before blocking again.
TEST(CrossThreadRingBuffer, FullWriterBlocksUntilTheReaderPublishes)
{
    CrossThreadRingBuffer ring(CrossThreadRingBuffer::kModeThreaded, 64);
    constexpr uint32_t kValues = 40;
    std::atomic<uint32_t> written{0};
    std::thread writer(
        [&]
        {
            for (uint32_t i = 0; i < kValues; ++i)
            {
                ring.WriteValue<uint32_t>(i);
                ring.PublishWritePosition();
                written = i + 1;
            }
        });
    // Waits for the writer to get that far, then a while longer to see that
    // it goes no further.
    auto settle = [&](uint32_t expected)
    {
        for (int i = 0; i < 2000 && written.load() < expected; ++i)
            Thread::Sleep(0.001);
        Thread::Sleep(0.03);
        return written.load();
    };
    EXPECT_EQ(settle(16), 16u);
    EXPECT_EQ(ring.ReadValue<uint32_t>(), 0u);
    EXPECT_EQ(ring.ReadValue<uint32_t>(), 1u);
    // Read but not published: no room yet.
    EXPECT_EQ(settle(0), 16u);
    ring.PublishReadPosition();
    EXPECT_EQ(settle(18), 18u);
    for (uint32_t i = 2; i < kValues; ++i)
    {
        EXPECT_EQ(ring.ReadValue<uint32_t>(), i);
        ring.PublishReadPosition();
    }
    writer.join();
    EXPECT_GT(ring.GetTotalWriterWaitTime(), 0.0);
    EXPECT_FALSE(ring.HasDataToRead());
}

TEST(CrossThreadRingBuffer, ReaderSleepsUntilTheWriterPublishes)
{
    CrossThreadRingBuffer ring(CrossThreadRingBuffer::kModeThreaded, 16);
    std::atomic<bool> done{false};
    uint32_t value = 0;
    std::thread reader(
        [&]
        {
            value = ring.ReadValue<uint32_t>();
            ring.PublishReadPosition();
            done = true;
        });
    Thread::Sleep(0.05);
    EXPECT_FALSE(done.load());
    ring.WriteValue<uint32_t>(42);
    // Written but not published: still nothing to read.
    Thread::Sleep(0.02);
    EXPECT_FALSE(done.load());
    ring.PublishWritePosition();
    reader.join();
    EXPECT_EQ(value, 42u);
    EXPECT_GT(ring.GetTotalReaderWaitTime(), 0.01);
}

TEST(CrossThreadRingBuffer, StreamingMovesBlocksLargerThanTheBuffer)
{
    struct Case
    {
        uint32_t bufferSize, size, alignment, chunk;
    } cases[] = {{4096, 10000, 4, 1024}, {4096, 10000, 16, 1024}, {64, 1001, 4, 24}, {4096, 0, 4, 1024}};
    for (const Case& c : cases)
    {
        CrossThreadRingBuffer ring(CrossThreadRingBuffer::kModeThreaded, c.bufferSize);
        std::vector<uint8_t> source(c.size), destination(c.size, 0);
        for (uint32_t i = 0; i < c.size; ++i)
            source[i] = uint8_t(i * 31 + 7);
        std::thread writer(
            [&]
            {
                ring.WriteStreamingData(source.data(), c.size, c.alignment, c.chunk);
                ring.WriteValue<uint32_t>(0xC0FFEE);
                ring.PublishWritePosition();
            });
        ring.ReadStreamingData(destination.data(), c.size, c.alignment, c.chunk);
        // What follows the block arrives where the writer put it.
        EXPECT_EQ(ring.ReadValue<uint32_t>(), 0xC0FFEEu) << c.size;
        ring.PublishReadPosition();
        writer.join();
        EXPECT_EQ(source, destination) << c.size;
    }
}

TEST(CrossThreadRingBuffer, StreamingNothingWritesOnlyTheSizeWord)
{
    CrossThreadRingBuffer ring(CrossThreadRingBuffer::kModeGrowable, 0);
    ring.WriteStreamingData(nullptr, 0, 4, 1024);
    EXPECT_EQ(ring.GetCurrentSize(), 4u);
}

TEST(CrossThreadRingBuffer, GrowableBufferGrowsByTheStepOrTheRequest)
{
    CrossThreadRingBuffer ring(CrossThreadRingBuffer::kModeGrowable, 0);
    EXPECT_EQ(Access::Size(ring), 0u);
    ring.WriteValue<uint32_t>(1);
    EXPECT_EQ(Access::Size(ring), 8192u);
    EXPECT_EQ(ring.GetCurrentSize(), 4u);
    // 10000 bytes from offset 4 do not fit: it grows by the request's size.
    uint8_t* block = static_cast<uint8_t*>(ring.GetWritePointer(10000));
    ASSERT_NE(block, nullptr);
    EXPECT_EQ(Access::Size(ring), 18192u);
    std::memset(block, 0x5A, 10000);
    ring.WriteValue<uint32_t>(2);
    EXPECT_EQ(ring.GetCurrentSize(), 10008u);
    // Nothing wraps in a recording.
    EXPECT_EQ(Access::WriteBase(ring), 0u);

    // Play the recording back.
    CrossThreadRingBuffer playback;
    playback.CreateReadOnlyMemory(ring.GetBuffer(), ring.GetCurrentSize());
    EXPECT_EQ(playback.ReadValue<uint32_t>(), 1u);
    const uint8_t* read = Bytes(playback.GetReadPointer(10000));
    ASSERT_NE(read, nullptr);
    EXPECT_EQ(read[0], 0x5A);
    EXPECT_EQ(read[9999], 0x5A);
    EXPECT_EQ(playback.ReadValue<uint32_t>(), 2u);
    EXPECT_FALSE(playback.HasDataToRead());

    // Recording again in the same buffer.
    ring.ResetPositions();
    EXPECT_EQ(ring.GetCurrentSize(), 0u);
    EXPECT_EQ(ring.GetWritePointer(4), ring.GetBuffer());
}

TEST(CrossThreadRingBuffer, GrowthReachesTheEndOfAnAlignedRequest)
{
    CrossThreadRingBuffer ring(CrossThreadRingBuffer::kModeGrowable, 100);
    ASSERT_NE(ring.GetWritePointer(100), nullptr);
    // Aligned to 64 the request starts at 128, past the old end of 100.
    uint8_t* block = static_cast<uint8_t*>(ring.GetWritePointer(10000, 64));
    ASSERT_NE(block, nullptr);
    EXPECT_EQ(block, Bytes(ring.GetBuffer()) + 128);
    EXPECT_GE(Access::Size(ring), 10128u);
    std::memset(block, 1, 10000);
    EXPECT_EQ(ring.GetCurrentSize(), 10128u);
}

TEST(CrossThreadRingBuffer, ReadOnlyBlockReadsWholeAndFailsPastItsEnd)
{
    uint8_t memory[100];
    for (int i = 0; i < 100; ++i)
        memory[i] = uint8_t(i);
    CrossThreadRingBuffer ring;
    EXPECT_EQ(ring.GetMode(), CrossThreadRingBuffer::kModeReadOnly);
    ring.CreateReadOnlyMemory(memory, 100);
    EXPECT_TRUE(ring.HasDataToRead());
    EXPECT_EQ(ring.GetReadPointer(60), memory);
    EXPECT_EQ(ring.GetReadPointer(36), memory + 60);
    EXPECT_EQ(ring.ReadValue<uint32_t>(), 0x63626160u);
    EXPECT_FALSE(ring.HasDataToRead());

    // Past the end: no writer will ever add more, so the request fails at
    // once instead of waiting.
    LogCapture log;
    EXPECT_EQ(ring.GetReadPointer(4), nullptr);
    EXPECT_EQ(ring.ReadValue<uint32_t>(), 0u);
    EXPECT_TRUE(log.Contains("Read past the end"));
}

TEST(CrossThreadRingBuffer, DestructionReturnsToTheDefaultState)
{
    CrossThreadRingBuffer ring(CrossThreadRingBuffer::kModeThreaded, 64);
    ring.WriteValue<uint32_t>(5);
    ring.~CrossThreadRingBuffer();
    EXPECT_EQ(ring.GetMode(), CrossThreadRingBuffer::kModeReadOnly);
    EXPECT_EQ(ring.GetBuffer(), nullptr);
    new (&ring) CrossThreadRingBuffer(CrossThreadRingBuffer::kModeThreaded, 32);
    EXPECT_EQ(ring.GetWritePointer(4), ring.GetBuffer());
}

// A writer and a reader make the same mixed requests through buffers from
// tiny to large, with the wrapping counters starting at 0 or just below
// 2^32, and every value must arrive. Requests stay within half the buffer,
// as the direct-write limit asks: a larger one can wait for ever on a reader
// whose skipped tail it needs.
TEST(CrossThreadRingBuffer, WriterAndReaderAgreeAcrossWrapsAndCounterOverflow)
{
#if defined(QUELT_THREAD_SANITIZER)
    constexpr uint32_t kItems = 3000;
#else
    constexpr uint32_t kItems = 30000;
#endif
    struct Case
    {
        uint32_t size;
        uint32_t seed;
    } cases[] = {{8, 0}, {16, 0u - 40u}, {64, 0u - 130u}, {4096, 0u - 4096u * 3u}, {64, 0u - 4u}};
    for (const Case& c : cases)
    {
        CrossThreadRingBuffer ring(CrossThreadRingBuffer::kModeThreaded, c.size);
        Access::SeedCounters(ring, c.seed);
        uint32_t maxBlock = c.size / 2 < 16 ? c.size / 2 : 16;
        bool wide = c.size >= 16;
        std::thread writer(
            [&]
            {
                for (uint32_t i = 0; i < kItems; ++i)
                {
                    switch (i % 3)
                    {
                    case 0:
                        ring.WriteValue<uint32_t>(i);
                        break;
                    case 1:
                        if (wide)
                            ring.WriteValue<uint64_t>(uint64_t(i) * 0x100000001ull);
                        else
                            ring.WriteValue<uint32_t>(i * 5);
                        break;
                    default:
                    {
                        uint32_t length = (i / 3 * 4) % (maxBlock + 4);
                        uint8_t* p = static_cast<uint8_t*>(ring.GetWritePointer(length));
                        for (uint32_t b = 0; b < length; ++b)
                            p[b] = uint8_t(i + b);
                    }
                    }
                    ring.PublishWritePosition();
                }
            });
        uint32_t bad = 0;
        for (uint32_t i = 0; i < kItems; ++i)
        {
            switch (i % 3)
            {
            case 0:
                bad += ring.ReadValue<uint32_t>() != i;
                break;
            case 1:
                if (wide)
                    bad += ring.ReadValue<uint64_t>() != uint64_t(i) * 0x100000001ull;
                else
                    bad += ring.ReadValue<uint32_t>() != i * 5;
                break;
            default:
            {
                uint32_t length = (i / 3 * 4) % (maxBlock + 4);
                const uint8_t* p = Bytes(ring.GetReadPointer(length));
                for (uint32_t b = 0; b < length; ++b)
                    bad += p[b] != uint8_t(i + b);
            }
            }
            ring.PublishReadPosition();
        }
        writer.join();
        EXPECT_EQ(bad, 0u) << "size " << c.size << " seed " << c.seed;
        EXPECT_FALSE(ring.HasDataToRead());
        // The counters went past 2^32 when seeded close to it.
        if (c.seed > 0x80000000u)
        {
            EXPECT_LT(Access::WriteBase(ring), 0x80000000u) << c.size;
        }
    }
}

// A writer of small records publishes once enough of them wait, also across
// a lap and with the wrapping counters near their end.
TEST(CrossThreadRingBuffer, PublishingAfterABatchShowsTheReaderWholeBatchesOnly)
{
    for (uint32_t seed : {0u, 0xFFFFFFE0u})
    {
        SCOPED_TRACE(seed);
        CrossThreadRingBuffer ring(CrossThreadRingBuffer::kModeThreaded, 64);
        Access::SeedCounters(ring, seed);
        ring.PublishWritePosition(); // the writer's own record of it follows the seed
        for (uint32_t i = 0; i < 40; ++i)
        {
            ring.WriteValue<uint32_t>(i);
            ring.PublishWritePositionAfter(16);
            // Four values make a batch: the reader sees them only then.
            EXPECT_EQ(ring.HasDataToRead(), (i % 4) == 3) << i;
            if ((i % 4) != 3)
                continue;
            for (uint32_t j = i - 3; j <= i; ++j)
                EXPECT_EQ(ring.ReadValue<uint32_t>(), j);
            ring.PublishReadPosition();
        }
    }
}

// A batch larger than the whole buffer never keeps the reader waiting: the
// writer publishes what it has before it waits for room.
TEST(CrossThreadRingBuffer, ABatchLargerThanTheBufferStillReachesTheReader)
{
    CrossThreadRingBuffer ring(CrossThreadRingBuffer::kModeThreaded, 64);
    constexpr uint32_t kValues = 2000;
    std::atomic<uint32_t> wrong{0};
    std::thread reader(
        [&]
        {
            for (uint32_t i = 0; i < kValues; ++i)
            {
                if (ring.ReadValue<uint32_t>() != i)
                    ++wrong;
                ring.PublishReadPosition();
            }
        });
    for (uint32_t i = 0; i < kValues; ++i)
    {
        ring.WriteValue<uint32_t>(i);
        ring.PublishWritePositionAfter(1024);
    }
    ring.PublishWritePosition();
    reader.join();
    EXPECT_EQ(wrong.load(), 0u);
}

// A reader that publishes after runs of reads still frees a ring that the
// writer fills, also with runs longer than the ring: it publishes before it
// waits for data.
TEST(CrossThreadRingBuffer, AReaderPublishingAfterRunsStillFreesAFullRing)
{
    CrossThreadRingBuffer ring(CrossThreadRingBuffer::kModeThreaded, 64);
    constexpr uint32_t kValues = 2000;
    std::atomic<uint32_t> wrong{0};
    std::thread reader(
        [&]
        {
            for (uint32_t i = 0; i < kValues; ++i)
            {
                if (ring.ReadValue<uint32_t>() != i)
                    ++wrong;
                ring.PublishReadPositionAfter(1024);
            }
        });
    for (uint32_t i = 0; i < kValues; ++i)
    {
        ring.WriteValue<uint32_t>(i);
        ring.PublishWritePosition();
    }
    reader.join();
    EXPECT_EQ(wrong.load(), 0u);
}

TEST(CrossThreadRingBuffer, PublishingReadsAfterARunFreesRoomInWholeRunsOnly)
{
    for (uint32_t seed : {0u, 0xFFFFFFE0u})
    {
        SCOPED_TRACE(seed);
        CrossThreadRingBuffer ring(CrossThreadRingBuffer::kModeThreaded, 64);
        Access::SeedCounters(ring, seed);
        ring.PublishReadPosition(); // the reader's own record of it follows the seed
        for (uint32_t i = 0; i < 16; ++i)
            ring.WriteValue<uint32_t>(i);
        ring.PublishWritePosition();
        // The ring is full: the writer's limit moves only with whole runs of
        // four reads.
        for (uint32_t i = 0; i < 16; ++i)
        {
            EXPECT_EQ(ring.ReadValue<uint32_t>(), i);
            ring.PublishReadPositionAfter(16);
            EXPECT_EQ(Access::PublishedRead(ring) - seed, ((i + 1) / 4) * 16) << i;
        }
    }
}

#if defined(__linux__)
namespace
{
// Pins the calling thread to one processor, and puts its old set back.
class PinnedToProcessor
{
public:
    explicit PinnedToProcessor(int processor)
    {
        m_Pinned = pthread_getaffinity_np(pthread_self(), sizeof(m_Old), &m_Old) == 0;
        cpu_set_t one;
        CPU_ZERO(&one);
        CPU_SET(processor, &one);
        m_Pinned = m_Pinned && pthread_setaffinity_np(pthread_self(), sizeof(one), &one) == 0;
    }
    ~PinnedToProcessor()
    {
        if (m_Pinned)
            pthread_setaffinity_np(pthread_self(), sizeof(m_Old), &m_Old);
    }
    bool Pinned() const { return m_Pinned; }

private:
    cpu_set_t m_Old;
    bool m_Pinned = false;
};

int FirstAllowedProcessor()
{
    cpu_set_t set;
    if (sched_getaffinity(0, sizeof(set), &set) != 0)
        return -1;
    for (int i = 0; i < CPU_SETSIZE; ++i)
        if (CPU_ISSET(i, &set))
            return i;
    return -1;
}
} // namespace

// A reader woken onto its writer's processor must hand that processor back
// when it has caught up, not sleep at once: sleeping, it was woken again by
// every publish and the two threads ran in turns, a pair of switches a
// publish.
TEST(CrossThreadRingBuffer, AReaderOnTheWritersProcessorDoesNotSleepAtEveryPublish)
{
    const int processor = FirstAllowedProcessor();
    if (processor < 0)
        GTEST_SKIP() << "no processor set";
    constexpr uint32_t kRecords = 2000;
    CrossThreadRingBuffer ring(CrossThreadRingBuffer::kModeThreaded, 1 << 20);
    std::atomic<uint32_t> wrong{0};
    std::atomic<bool> readerPinned{false};
    std::atomic<bool> readerStarted{false};
    PinnedToProcessor writerPin(processor);
    if (!writerPin.Pinned())
        GTEST_SKIP() << "cannot pin threads";
    std::thread reader(
        [&]
        {
            PinnedToProcessor pin(processor);
            readerPinned = pin.Pinned();
            readerStarted = true;
            for (uint32_t i = 0; i < kRecords; ++i)
            {
                if (ring.ReadValue<uint64_t>() != i)
                    ++wrong;
                ring.PublishReadPosition();
            }
        });
    // The reader is asleep waiting for the first record.
    while (!readerStarted.load())
        std::this_thread::yield();
    Thread::Sleep(0.02);
    for (uint32_t i = 0; i < kRecords; ++i)
    {
        // A record takes the writer a moment, as a draw's does.
        const auto until = std::chrono::steady_clock::now() + std::chrono::microseconds(2);
        while (std::chrono::steady_clock::now() < until)
        {
        }
        ring.WriteValue<uint64_t>(i);
        ring.PublishWritePosition();
    }
    reader.join();
    ASSERT_TRUE(readerPinned.load());
    EXPECT_EQ(wrong.load(), 0u);
    // Handing over, it slept about once; sleeping at once, 170 to 400
    // times in most runs.
    EXPECT_LT(Access::ReaderBlocks(ring), kRecords / 50);
}
#endif
