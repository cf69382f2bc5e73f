/*
 * Drives the small state machines behind a connection with hand-picked ids, sequence numbers and
 * times, with no socket, thread or real clock. The first two groups decide whether an id is new,
 * repeated, late or outside a sliding window; the reorder buffer then puts numbered messages back
 * in order, and the bandwidth bucket limits bytes by time. State carries over from call to call,
 * so the order of the checks inside a test matters. Much of the effort goes into 8-bit and 16-bit
 * numbers wrapping to 0.
 */
#include "Runtime/Transport/TransportConnection.h"

#include <gtest/gtest.h>

namespace
{
TEST(PacketIdWindow, DuplicatesLossesAndJumps)
{
    PacketIdWindow window;
    // Starts at a value that Check would not give, so the 0 expected below proves that Check
    // writes the output even before Start.
    uint32_t lost = 7;
    EXPECT_TRUE(window.Check(10, lost)) << "not started: everything is new";
    EXPECT_EQ(lost, 0u);
    window.Start(100);
    EXPECT_FALSE(window.Check(100, lost)) << "the newest id again";
    EXPECT_TRUE(window.Check(106, lost));
    // From 100 to 106 the ids 101 to 105 were skipped, which makes five.
    EXPECT_EQ(lost, 5u);
    // Five back from the newest: its bit is clear once, set afterwards.
    EXPECT_TRUE(window.Check(103, lost));
    EXPECT_FALSE(window.Check(103, lost));
    // A jump of exactly 32 counts 31 lost and keeps only bit 0.
    EXPECT_TRUE(window.Check(138, lost));
    EXPECT_EQ(lost, 31u);
    EXPECT_EQ(window.history, 1u);
    EXPECT_TRUE(window.Check(137, lost)) << "one back after the jump was never seen";
}

// An overtaken packet inside the window is late, not lost: it says so, once,
// so that the loss counted for it when it was skipped is taken back.
TEST(PacketIdWindow, AnOvertakenPacketIsLateNotLost)
{
    PacketIdWindow window;
    window.Start(100);
    uint32_t lost = 0;
    // Starts true so that the first row shows Check clearing the flag for an ordinary new id.
    bool late = true;
    struct Case
    {
        uint16_t id;
        bool fresh;
        uint32_t lost;
        bool late;
    };
    // The rows share one window and must stay in this order. After 104 is seen, 102 is fresh and
    // late the first time, then a plain repeat. 140 lies 36 ahead of 104, so 105 to 139 count as
    // 35 lost; 104 is then 36 back and out of reach.
    const Case cases[] = {
        {101, true, 0, false}, {104, true, 2, false}, // 102 and 103 skipped
        {102, true, 0, true},  {102, false, 0, false},
        {103, true, 0, true},  {140, true, 35, false}, // a long jump restarts the window
        {104, true, 0, false},                         // beyond the window: new, never counted back
    };
    for (const Case& c : cases)
    {
        EXPECT_EQ(window.Check(c.id, lost, &late), c.fresh) << c.id;
        EXPECT_EQ(lost, c.lost) << c.id;
        EXPECT_EQ(late, c.late) << c.id;
    }
}

TEST(PacketIdWindow, ALongJumpRestartsTheWindowSoRepeatsAreCaught)
{
    PacketIdWindow window;
    window.Start(5);
    uint32_t lost = 0;
    // A jump of 40 is longer than the 32-id window, so no earlier bit survives, but the bit of the
    // new id itself must be set or its repeat would pass as fresh.
    ASSERT_TRUE(window.Check(5 + 40, lost));
    EXPECT_EQ(window.newest, 45);
    EXPECT_FALSE(window.Check(45, lost)) << "a repeat of the id after the jump";
    EXPECT_TRUE(window.Check(46, lost));
    EXPECT_FALSE(window.Check(46, lost));
}

TEST(PacketIdWindow, WrapsPast65535)
{
    PacketIdWindow window;
    window.Start(65534);
    uint32_t lost = 0;
    // 70000 steps go round the 65536 ids more than once. The last id is 4462, and the final check
    // takes 4452, ten back and already seen.
    for (uint32_t i = 1; i <= 70000; ++i)
        ASSERT_TRUE(window.Check(uint16_t(65534 + i), lost)) << i;
    EXPECT_EQ(lost, 0u);
    EXPECT_FALSE(window.Check(uint16_t(65534 + 70000), lost));
    EXPECT_FALSE(window.Check(uint16_t(65534 + 69990), lost));
}

TEST(ReliableReceiveHistory, WindowEdgesByAckKind)
{
    struct Case
    {
        uint32_t window;
        uint16_t id;
        ReliableReceiveHistory::Result expected;
    };
    // From newest 1000 with every bit set.
    const Case cases[] = {
        {32, 1000, ReliableReceiveHistory::kDuplicate},   {32, 1033, ReliableReceiveHistory::kTooYoung},
        {32, 1032, ReliableReceiveHistory::kAccepted},    {32, 1000 - 32, ReliableReceiveHistory::kDuplicate},
        {32, 1000 - 33, ReliableReceiveHistory::kTooOld}, {64, 1064, ReliableReceiveHistory::kAccepted},
        {64, 1065, ReliableReceiveHistory::kTooYoung},    {64, 1000 - 65, ReliableReceiveHistory::kTooOld},
    };
    for (const Case& c : cases)
    {
        // A fresh history for each row, because an accepted id moves the window and would change
        // the next answer.
        ReliableReceiveHistory history;
        history.newest = 1000;
        EXPECT_EQ(history.Check(c.id, c.window), c.expected) << c.window << " " << c.id;
    }
    ReliableReceiveHistory history;
    history.newest = 1000;
    ASSERT_EQ(history.Check(1032, 32), ReliableReceiveHistory::kAccepted);
    EXPECT_EQ(history.bits, 1u) << "a move by the whole window leaves only bit 0";
    EXPECT_EQ(history.Check(1031, 32), ReliableReceiveHistory::kAccepted);
    EXPECT_EQ(history.Check(1031, 32), ReliableReceiveHistory::kDuplicate);
    // 1033 would push out 1001, which never arrived.
    EXPECT_EQ(history.Check(1034, 32), ReliableReceiveHistory::kGap);
}

TEST(ReliableReceiveHistory, AcceptsEveryIdOnceAcrossTheWrap)
{
    ReliableReceiveHistory history;
    history.newest = 65530;
    for (uint32_t i = 1; i < 1000; ++i)
    {
        // The id becomes 0 at i = 6. Asking twice in a row proves that acceptance also records the
        // id.
        const uint16_t id = uint16_t(65530 + i);
        ASSERT_EQ(history.Check(id, 64), ReliableReceiveHistory::kAccepted) << i;
        ASSERT_EQ(history.Check(id, 64), ReliableReceiveHistory::kDuplicate) << i;
    }
}

TEST(ReorderBuffer, DeliversInOrderAndKeepsGoingPastTheWrap)
{
    ReorderBuffer buffer;
    TransportEvent events[300] = {};
    std::vector<TransportEvent*> out;
    auto insert = [&](uint32_t sequence)
    {
        // The number is cut to 8 bits while the event is picked by the full count, so the pointers
        // still tell message 4 from message 260, which share a number.
        const bool ok = buffer.Insert(uint8_t(sequence), &events[sequence]);
        while (TransportEvent* e = buffer.TakeNext())
            out.push_back(e);
        return ok;
    };
    ASSERT_TRUE(insert(1));
    ASSERT_TRUE(insert(3));
    ASSERT_TRUE(insert(2));
    ASSERT_EQ(out.size(), 3u);
    EXPECT_EQ(out[1], &events[2]);
    EXPECT_EQ(out[2], &events[3]);
    // Past 255 the next number is 0 again: with the started flag apart the
    // buffer does not take that for a new start.
    for (uint32_t s = 4; s < 300; ++s)
        ASSERT_TRUE(insert(s)) << s;
    ASSERT_EQ(out.size(), 299u);
    for (uint32_t i = 0; i < out.size(); ++i)
        ASSERT_EQ(out[i], &events[i + 1]) << i;
    // After 299 messages the next number is 300, which is 44 in 8 bits. 63 ahead of it is the last
    // place that fits.
    EXPECT_FALSE(buffer.Insert(uint8_t(300 + 64), &events[0])) << "64 or more ahead of the next";
    EXPECT_TRUE(buffer.Insert(uint8_t(300 + 63), &events[0]));
    EXPECT_FALSE(buffer.Insert(uint8_t(300 + 63), &events[1])) << "an occupied place";
}

TEST(ReorderBuffer, AFirstMessageThatComesLateIsWaitedFor)
{
    // The packet with 1 and 2 was lost and comes again after 3 and 4.
    for (bool cleared : {false, true})
    {
        ReorderBuffer buffer;
        TransportEvent events[5] = {};
        // The second round uses a buffer that has already delivered message 1: Clear must make it
        // expect 1 again, just like a new one.
        if (cleared)
        {
            ASSERT_TRUE(buffer.Insert(1, &events[0]));
            ASSERT_EQ(buffer.TakeNext(), &events[0]);
            buffer.Clear();
        }
        std::vector<TransportEvent*> out;
        for (uint8_t s : {3, 4, 1, 2})
        {
            ASSERT_TRUE(buffer.Insert(s, &events[s])) << int(s);
            while (TransportEvent* e = buffer.TakeNext())
                out.push_back(e);
            // 3 and 4 must be held back although nothing came before them; 1 then releases itself,
            // and 2 releases 2, 3 and 4 together.
            if (s > 2)
            {
                ASSERT_TRUE(out.empty()) << int(s);
            }
        }
        ASSERT_EQ(out.size(), 4u);
        for (uint32_t i = 0; i < out.size(); ++i)
            EXPECT_EQ(out[i], &events[i + 1]) << cleared;
    }
}

TEST(BandwidthBucket, AThousandBytesASecond)
{
    BandwidthBucket bucket;
    EXPECT_TRUE(bucket.Charge(1u << 30, 0)) << "no capacity: no limit";
    bucket.Set(1000, 1.0f, 5000);
    EXPECT_TRUE(bucket.Charge(1000, 5000));
    // Half a second has brought back only 500 tokens, and 5999 is one short. The refused charges
    // take nothing, otherwise the one at 6000 would fail too.
    EXPECT_FALSE(bucket.Charge(1000, 5500));
    EXPECT_FALSE(bucket.Charge(1000, 5999));
    EXPECT_TRUE(bucket.Charge(1000, 6000));
    // Charged every 10 ms at a low rate, tokens still come: 50 B/s fills
    // 50 bytes in a second.
    bucket.Set(50, 1.0f, 0);
    ASSERT_TRUE(bucket.Charge(50, 0));
    bool passed = false;
    // A step of 10 ms earns half a byte, so a bucket that rounded down and moved its clock on each
    // call would never fill.
    for (uint32_t t = 10; t <= 1000 && !passed; t += 10)
        passed = bucket.Charge(50, t);
    EXPECT_TRUE(passed);
    BandwidthBucket big;
    big.Set(1000, 2.5f, 0);
    EXPECT_EQ(big.capacity, 2500u);
}
} // namespace
