#include "Runtime/Core/Threads/AtomicPacketRing.h"
#include "Runtime/Core/SanitizerBuild.h"

#include "Runtime/Core/Threads/Thread.h"
#include "Tests/Support/LogCapture.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <cstring>
#include <thread>
#include <vector>

namespace
{
void* Post(AtomicPacketRing& ring, uint32_t value, uint32_t length = 4)
{
    void* header = ring.Reserve(length);
    if (header)
    {
        std::vector<uint8_t> payload(length, uint8_t(value));
        if (length >= 4)
            std::memcpy(payload.data(), &value, 4);
        ring.Commit(header, payload.data(), 0, length);
    }
    return header;
}

uint32_t PopValue(AtomicPacketRing& ring)
{
    uint8_t buffer[64] = {};
    if (!ring.Pop(buffer, sizeof(buffer)))
        return 0xffffffffu;
    uint32_t value;
    std::memcpy(&value, buffer, 4);
    return value;
}
} // namespace

// Packets of 4 bytes take 8 bytes each; the ring never fills completely, so
// a 64-byte ring holds 7 of them, and one more for each one read.
TEST(AtomicPacketRing, SixtyFourByteRingAcceptsPacketsUntilTheNextWouldReachTheReader)
{
    AtomicPacketRing ring(64);
    for (uint32_t i = 1; i <= 7; ++i)
        ASSERT_NE(Post(ring, i), nullptr) << i;
    EXPECT_EQ(ring.Reserve(4), nullptr);

    EXPECT_EQ(PopValue(ring), 1u);
    EXPECT_NE(Post(ring, 8), nullptr);
    EXPECT_EQ(ring.Reserve(4), nullptr);
    for (uint32_t i = 2; i <= 8; ++i)
        EXPECT_EQ(PopValue(ring), i);
    uint8_t buffer[8];
    EXPECT_FALSE(ring.Pop(buffer, sizeof(buffer)));
}

TEST(AtomicPacketRing, PayloadsAndHeadersWrapAroundTheEndIntact)
{
    AtomicPacketRing ring(64);
    uint8_t out[64];
    // Header + 40 bytes: the next packet starts at 44.
    ASSERT_NE(Post(ring, 1, 40), nullptr);
    ASSERT_TRUE(ring.Pop(out, sizeof(out)));

    // Header at 44, 24-byte payload from 48 across the end to 8.
    uint8_t pattern[24];
    for (int i = 0; i < 24; ++i)
        pattern[i] = uint8_t(0xA0 + i);
    void* header = ring.Reserve(24);
    ASSERT_NE(header, nullptr);
    // Written in two parts, the second starting past the end of the buffer.
    ring.WriteAt(header, pattern, 0, 10);
    ring.Commit(header, pattern + 20, 20, 4);
    ring.WriteAt(header, pattern + 10, 10, 10);
    std::memset(out, 0, sizeof(out));
    ASSERT_TRUE(ring.Pop(out, sizeof(out)));
    EXPECT_EQ(std::memcmp(out, pattern, 24), 0);

    // Now at 8; a 44-byte payload puts the next header at 56, its payload
    // at 60 and across the end.
    ASSERT_NE(Post(ring, 2, 44), nullptr);
    ASSERT_TRUE(ring.Pop(out, sizeof(out)));
    ASSERT_NE(Post(ring, 0x01020304, 12), nullptr);
    std::memset(out, 0, sizeof(out));
    ASSERT_TRUE(ring.Pop(out, sizeof(out)));
    uint32_t value;
    std::memcpy(&value, out, 4);
    EXPECT_EQ(value, 0x01020304u);
    EXPECT_EQ(out[4], 0x04);
    EXPECT_EQ(out[11], 0x04);
}

TEST(AtomicPacketRing, PacketsBecomeVisibleInReservationOrder)
{
    AtomicPacketRing ring(256);
    void* a = ring.Reserve(4);
    void* b = ring.Reserve(4);
    ASSERT_NE(a, nullptr);
    ASSERT_NE(b, nullptr);
    uint32_t valueA = 0xAAAA, valueB = 0xBBBB;
    std::atomic<bool> bCommitted{false};
    std::thread committer(
        [&]
        {
            ring.Commit(b, &valueB, 0, 4);
            bCommitted = true;
        });
    Thread::Sleep(0.02);
    // B waits for A, and nothing is visible yet.
    EXPECT_FALSE(bCommitted.load());
    uint8_t out[8];
    EXPECT_FALSE(ring.Pop(out, sizeof(out)));
    ring.Commit(a, &valueA, 0, 4);
    committer.join();
    EXPECT_EQ(PopValue(ring), 0xAAAAu);
    EXPECT_EQ(PopValue(ring), 0xBBBBu);
    EXPECT_EQ(PopValue(ring), 0xffffffffu);
}

TEST(AtomicPacketRing, PacketsThatCanNeverFitAreRefused)
{
    struct Case
    {
        uint32_t length;
        bool accepted;
    } cases[] = {{56, true}, {57, false}, {60, false}, {100, false}, {0xfffffffdu, false}, {0xffffffffu, false}};
    for (const Case& c : cases)
    {
        AtomicPacketRing ring(64);
        // Move the positions off 0, where the wrap check alone would catch it.
        ASSERT_NE(Post(ring, 1, 20), nullptr);
        uint8_t out[64];
        ASSERT_TRUE(ring.Pop(out, sizeof(out)));
        EXPECT_EQ(ring.Reserve(c.length) != nullptr, c.accepted) << c.length;
    }
}

TEST(AtomicPacketRing, PopNeverWritesPastTheDestination)
{
    AtomicPacketRing ring(256);
    ASSERT_NE(Post(ring, 7, 12), nullptr);
    ASSERT_NE(Post(ring, 9, 4), nullptr);
    uint8_t out[12];
    std::memset(out, 0xEE, sizeof(out));
    LogCapture log;
    // 12 bytes do not fit 8: the packet is dropped and the next one arrives.
    ASSERT_TRUE(ring.Pop(out, 8));
    uint32_t value;
    std::memcpy(&value, out, 4);
    EXPECT_EQ(value, 9u);
    for (int i = 4; i < 12; ++i)
        EXPECT_EQ(out[i], 0xEE) << i;
    EXPECT_TRUE(log.Contains("Dropped a packet of 12 bytes"));
    EXPECT_FALSE(ring.Pop(out, 8));
    // Exactly the rounded length fits.
    ASSERT_NE(Post(ring, 5, 7), nullptr);
    EXPECT_TRUE(ring.Pop(out, 8));
}

namespace
{
// Numbered packets of varying length: the writer and its sequence number,
// then bytes that follow from both. Check takes a received packet against
// each writer's next number and returns the faults found in it.
struct NumberedPackets
{
    uint32_t sequenceStep, writerStep, lengthSpread, byteWriterStep;

    uint32_t Length(uint32_t w, uint32_t s) const { return 8 + (s * sequenceStep + w * writerStep) % lengthSpread; }
    uint8_t Byte(uint32_t w, uint32_t s, uint32_t i) const { return uint8_t(w * byteWriterStep + s + i); }
    uint32_t Fill(uint8_t* payload, uint32_t w, uint32_t s) const
    {
        const uint32_t length = Length(w, s);
        std::memcpy(payload, &w, 4);
        std::memcpy(payload + 4, &s, 4);
        for (uint32_t i = 8; i < length; ++i)
            payload[i] = Byte(w, s, i);
        return length;
    }
    uint32_t Check(const uint8_t* out, std::vector<uint32_t>& next) const
    {
        uint32_t w, s;
        std::memcpy(&w, out, 4);
        std::memcpy(&s, out + 4, 4);
        if (w >= next.size() || s != next[w])
            return 1;
        ++next[w];
        uint32_t bad = 0;
        for (uint32_t i = 8; i < Length(w, s); ++i)
            bad += out[i] != Byte(w, s, i);
        return bad;
    }
};
} // namespace

// Several writers post numbered packets of varying length through a small
// ring; the one reader must get every packet intact and each writer's in
// order.
TEST(AtomicPacketRing, ManyWritersOneReaderKeepEveryPacketIntactAndInOrder)
{
#if defined(QUELT_THREAD_SANITIZER)
    constexpr uint32_t kPerWriter = 2000;
#else
    constexpr uint32_t kPerWriter = 20000;
#endif
    constexpr uint32_t kWriters = 3;
    const NumberedPackets packets{7, 1, 37, 1};
    AtomicPacketRing ring(256);
    std::vector<std::thread> writers;
    for (uint32_t w = 0; w < kWriters; ++w)
        writers.emplace_back(
            [&, w]
            {
                for (uint32_t s = 0; s < kPerWriter; ++s)
                {
                    uint8_t payload[64];
                    const uint32_t length = packets.Fill(payload, w, s);
                    void* header;
                    while (!(header = ring.Reserve(length)))
                        std::this_thread::yield();
                    ring.WriteAt(header, payload, 0, 8);
                    ring.Commit(header, payload + 8, 8, length - 8);
                }
            });
    std::vector<uint32_t> next(kWriters, 0);
    uint32_t bad = 0, received = 0;
    while (received < kWriters * kPerWriter)
    {
        uint8_t out[64];
        if (!ring.Pop(out, sizeof(out)))
        {
            std::this_thread::yield();
            continue;
        }
        ++received;
        bad += packets.Check(out, next);
    }
    for (auto& writer : writers)
        writer.join();
    EXPECT_EQ(bad, 0u);
    uint8_t out[64];
    EXPECT_FALSE(ring.Pop(out, sizeof(out)));
}

// More writers than cores on a small ring: a writer is often preempted in
// the middle of its reservation while the others and the reader go round
// the ring many times. Every packet still arrives whole and in order, and
// the run never stalls.
TEST(AtomicPacketRing, PreemptedWritersOnASmallRingNeverOverwriteUnreadPackets)
{
#if defined(QUELT_THREAD_SANITIZER)
    constexpr uint32_t kPerWriter = 2000;
#else
    constexpr uint32_t kPerWriter = 30000;
#endif
    constexpr uint32_t kWriters = 8;
    const NumberedPackets packets{5, 3, 13, 31};
    AtomicPacketRing ring(64);
    std::atomic<bool> stop{false};
    std::vector<std::thread> writers;
    for (uint32_t w = 0; w < kWriters; ++w)
        writers.emplace_back(
            [&, w]
            {
                for (uint32_t s = 0; s < kPerWriter && !stop.load(std::memory_order_relaxed); ++s)
                {
                    uint8_t payload[32];
                    const uint32_t length = packets.Fill(payload, w, s);
                    void* header;
                    while (!(header = ring.Reserve(length)))
                    {
                        if (stop.load(std::memory_order_relaxed))
                            return;
                        std::this_thread::yield();
                    }
                    ring.Commit(header, payload, 0, length);
                }
            });
    std::vector<uint32_t> next(kWriters, 0);
    uint32_t bad = 0, received = 0;
    auto lastProgress = std::chrono::steady_clock::now();
    while (received < kWriters * kPerWriter)
    {
        uint8_t out[32];
        if (!ring.Pop(out, sizeof(out)))
        {
            if (std::chrono::steady_clock::now() - lastProgress > std::chrono::seconds(20))
                break;
            std::this_thread::yield();
            continue;
        }
        lastProgress = std::chrono::steady_clock::now();
        ++received;
        bad += packets.Check(out, next);
    }
    stop = true;
    for (auto& writer : writers)
        writer.join();
    EXPECT_EQ(received, kWriters * kPerWriter) << "the ring stalled";
    EXPECT_EQ(bad, 0u);
}
