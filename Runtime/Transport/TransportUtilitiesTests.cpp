/*
 * Pins down sequence-number comparison, the random generators and the timer wheel with fixed
 * inputs and exact results. The comparisons run over tables with rows at wrap-around and at half
 * the number range. The wheel tests put items in through the Add calls, move the clock with
 * RunTimers, and read back slots, due times and the order in which handlers fired. Handlers reach
 * their test's record through the user pointer.
 */
#include "Runtime/Transport/TransportUtilities.h"

#include "Tests/Support/LogCapture.h"

#include <gtest/gtest.h>

#include <set>
#include <thread>
#include <vector>

namespace
{
TEST(SerialComparison, Tables)
{
    struct Case32
    {
        uint32_t a, b;
        bool after;
    };
    // 5 is 21 steps past 0xFFFFFFF0 with wrap-around, so it counts as after. The largest distance
    // that still counts is 0x7FFFFFFF. At exactly 0x80000000 apart the difference is the same both
    // ways, and the numerically smaller value is the one that counts as after.
    const Case32 cases32[] = {
        {5, 0xFFFFFFF0u, true}, {0xFFFFFFF0u, 5, false}, {7, 7, false},          {1, 0, true},
        {0, 1, false},          {0x80000000u, 0, false}, {0x7FFFFFFFu, 0, true}, {0, 0x80000000u, true},
    };
    for (const Case32& c : cases32)
        EXPECT_EQ(IsAfter32(c.a, c.b), c.after) << c.a << " " << c.b;

    struct Case16
    {
        uint16_t a, b;
        bool newer;
    };
    const Case16 cases16[] = {{2, 65530, true},  {65530, 2, false},  {9, 9, false},
                              {0x7FFF, 0, true}, {0x8000, 0, false}, {0, 0x8000, true}};
    for (const Case16& c : cases16)
        EXPECT_EQ(IsNewer16(c.a, c.b), c.newer) << c.a << " " << c.b;

    struct Case8
    {
        uint8_t a, b;
        bool newer;
    };
    // 200 is 100 ahead of 100 and so newer; 100 is 156 ahead of 200, past half of 256, and so is
    // not.
    const Case8 cases8[] = {{0, 200, true},  {100, 200, false}, {200, 100, true}, {127, 0, true},
                            {128, 0, false}, {0, 128, true},    {5, 5, false}};
    // The casts make the values print as numbers; a uint8_t would be streamed as a character.
    for (const Case8& c : cases8)
        EXPECT_EQ(IsNewer8(c.a, c.b), c.newer) << int(c.a) << " " << int(c.b);
}

TEST(Xorshift128, SequenceFromAFixedSeed)
{
    // x = 12345, y, z, w by the 1812433253 recurrence, then four draws.
    Xorshift128 r(12345);
    // Read before the first draw, since drawing moves the state on. The arithmetic wraps modulo
    // 2^32.
    EXPECT_EQ(r.y, 12345u * 1812433253u + 1u);
    const uint32_t expected[] = {0x294b1decu, 0xdaf324ccu, 0x2144297fu, 0x52f52ea2u};
    for (uint32_t e : expected)
        EXPECT_EQ(r.Next(), e);
}

// Two threads draw from generators of their own: their sequences differ
// (seeded apart by the kernel) and neither races the other.
TEST(Random32, ThreadsDrawOwnSequencesAndOddDrawsAreOdd)
{
    std::vector<uint32_t> mine, theirs;
    std::thread other(
        [&theirs]
        {
            for (int i = 0; i < 64; ++i)
                theirs.push_back(Random32());
        });
    for (int i = 0; i < 64; ++i)
        mine.push_back(Random32());
    // The join comes before theirs is read, so the two threads never touch the vector at the same
    // time.
    other.join();
    EXPECT_NE(mine, theirs);
    // Leaves room for up to three repeated values among the 64 draws.
    EXPECT_GT(std::set<uint32_t>(mine.begin(), mine.end()).size(), 60u);
    for (int i = 0; i < 100; ++i)
        EXPECT_EQ(RandomOdd32() & 1u, 1u);
}

TEST(TimerWheel, SlotsAndWhereTimeOutsLand)
{
    LogCapture log;
    TimerWheel wheel(10, 5010, 1000);
    // 5010 / 10 gives 501, and one more slot makes 502.
    EXPECT_EQ(wheel.SlotCount(), 502u);
    struct Case
    {
        uint32_t timeout;
        int slot;
        bool accepted;
    };
    // The slot is the time-out divided by the tick of 10, rounded down but at least 1: 5009 gives
    // 500 and 3 gives 1. 6000 is beyond the range, so AddPing returns false, yet the item still
    // sits in the last slot, 501.
    const Case cases[] = {{500, 50, true}, {3, 1, true}, {10, 1, true}, {5009, 500, true}, {6000, 501, false}};
    for (const Case& c : cases)
    {
        TimerItem item;
        item.id = 4;
        EXPECT_EQ(wheel.AddPing(item, c.timeout, 1000), c.accepted) << c.timeout;
        EXPECT_EQ(wheel.SlotOf(item), c.slot) << c.timeout;
        // The due time keeps the requested time-out even when the slot was limited: 7000 for the
        // last case.
        EXPECT_EQ(item.due, 1000 + c.timeout);
        // The item lives for one turn of the loop, so it leaves the slot's list before it goes out
        // of scope.
        item.links.Unlink();
    }
    EXPECT_TRUE(log.Contains("Requested timeout for ping is to big: {6000}"));
}

TEST(TimerWheel, AddingAnItemTwiceChangesNothing)
{
    LogCapture log;
    TimerWheel wheel(10, 1000, 0);
    TimerItem item;
    item.id = 7;
    ASSERT_TRUE(wheel.AddConnection(item, 100, 0));
    // The refusal leaves the first entry alone: slot 10 and due time 100 stay, not the 350 asked
    // for here.
    EXPECT_FALSE(wheel.AddPing(item, 300, 50));
    EXPECT_EQ(wheel.SlotOf(item), 10);
    EXPECT_EQ(item.due, 100u);
    EXPECT_TRUE(log.Contains("AddPing: Connection {7} has already in the list"));
    EXPECT_FALSE(wheel.AddResend(item, 20));
    EXPECT_TRUE(log.Contains("Event has already in the list"));
}

struct Fired
{
    std::vector<std::pair<char, uint32_t>> order;
    TimerWheel* wheel = nullptr;
    bool reAdd = false;
};

TEST(TimerWheel, RunTimersFiresDueSlotsConnectThenPingThenResend)
{
    TimerWheel wheel(10, 1000, 0);
    TimerItem connect, ping, resend, later;
    connect.id = 1;
    ping.id = 2;
    resend.id = 3;
    later.id = 4;
    // Added in a different order from the one expected below, so the firing order must come from
    // the wheel.
    wheel.AddPing(ping, 20, 0);
    wheel.AddResend(resend, 20);
    wheel.AddConnection(connect, 20, 0);
    wheel.AddConnection(later, 500, 0);
    Fired fired;
    fired.wheel = &wheel;
    TimerHandlers handlers;
    handlers.user = &fired;
    handlers.onConnect = [](TimerItem& i, void* u)
    {
        Fired& f = *static_cast<Fired*>(u);
        f.order.push_back({'c', i.id});
        // The item is off its list before the handler runs, which is what lets the handler add it
        // again.
        EXPECT_FALSE(i.links.IsLinked());
        // Putting the item back from its handler is allowed.
        if (i.id == 1)
            f.wheel->AddConnection(i, 1000, 0);
    };
    handlers.onPing = [](TimerItem& i, void* u) { static_cast<Fired*>(u)->order.push_back({'p', i.id}); };
    handlers.onResend = [](TimerItem& i, void* u) { static_cast<Fired*>(u)->order.push_back({'r', i.id}); };
    // Ticks at 0, 10, 20 have come by 25: slots 0, 1 and 2.
    wheel.RunTimers(25, handlers);
    ASSERT_EQ(fired.order.size(), 3u);
    EXPECT_EQ(fired.order[0], std::make_pair('c', 1u));
    EXPECT_EQ(fired.order[1], std::make_pair('p', 2u));
    EXPECT_EQ(fired.order[2], std::make_pair('r', 3u));
    // Slot 3 is the next to run; the item waiting for 500 has not fired.
    EXPECT_EQ(wheel.CurrentSlot(), 3u);
    EXPECT_TRUE(connect.links.IsLinked());
    // The wheel's clock wraps with the transport clock.
    TimerWheel wrapping(10, 100, 0xFFFFFFF8u);
    TimerItem w;
    // 0xFFFFFFF8 plus 10 wraps to 2, and time 5 is 13 past the start, so the ping is due.
    wrapping.AddPing(w, 10, 0xFFFFFFF8u);
    Fired f2;
    TimerHandlers h2;
    h2.user = &f2;
    h2.onPing = [](TimerItem& i, void* u) { static_cast<Fired*>(u)->order.push_back({'p', i.id}); };
    wrapping.RunTimers(5, h2);
    EXPECT_EQ(f2.order.size(), 1u);
}
} // namespace
