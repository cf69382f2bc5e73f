#pragma once
// The transport's clock, serial comparisons and random generator, and the
// timer wheel that drives connect retries, pings and resends of one host.

#include "Runtime/Transport/TransportQueues.h"

#include <cstdint>
#include <vector>

// The engine's time since start-up in milliseconds, truncated to 32 bits
// (wraps after about 49.7 days). Any thread.
uint32_t NowMs();
double NowMsDouble();

// a later than b in 32-bit serial arithmetic; never for a == b.
inline bool IsAfter32(uint32_t a, uint32_t b)
{
    return (b < a && a - b < 0x80000000u) || (a < b && b - a >= 0x80000000u);
}
inline bool IsNewer16(uint16_t a, uint16_t b)
{
    return (b < a && a - b < 0x8000) || (a < b && b - a > 0x7FFF);
}
inline bool IsNewer8(uint8_t a, uint8_t b)
{
    return (b < a && a - b < 128) || (a < b && b - a > 127);
}

// xorshift128 with the seed spread by the 1812433253 recurrence.
struct Xorshift128
{
    uint32_t x, y, z, w;

    explicit Xorshift128(uint32_t seed)
    {
        x = seed;
        y = x * 1812433253u + 1u;
        z = y * 1812433253u + 1u;
        w = z * 1812433253u + 1u;
    }
    uint32_t Next()
    {
        const uint32_t t = x ^ (x << 11);
        x = y;
        y = z;
        z = w;
        w = w ^ (w >> 19) ^ t ^ (t >> 8);
        return w;
    }
};

// One generator per thread, seeded from the kernel's random source on the
// thread's first draw: session ids are not guessable from the start time, and
// the two threads that draw never share state. Any thread.
uint32_t Random32();
inline uint32_t RandomOdd32()
{
    return Random32() | 1u;
}

// An item on a wheel list: connection timers and resend events embed one.
struct TimerItem
{
    ListLinks links;
    // The connection id (or the event's) for the messages.
    uint32_t id = 0;
    // Connections only: now + time-out when added.
    uint32_t due = 0;
};

// What RunTimers calls for each due item, after unlinking it; a handler may
// put the item back.
struct TimerHandlers
{
    void (*onConnect)(TimerItem& item, void* user) = nullptr;
    void (*onPing)(TimerItem& item, void* user) = nullptr;
    void (*onResend)(TimerItem& item, void* user) = nullptr;
    void* user = nullptr;
};

// Slots of tick milliseconds over the host's timer span; the network
// thread only. O(1) to add and to fire.
class TimerWheel
{
public:
    TimerWheel(uint32_t tickMs, uint32_t spanMs, uint32_t now);
    TimerWheel(const TimerWheel&) = delete;
    TimerWheel& operator=(const TimerWheel&) = delete;

    // False when the item is already on a list, or the time-out is past the
    // span (it then lands in the farthest slot).
    bool AddPing(TimerItem& item, uint32_t timeoutMs, uint32_t now);
    bool AddConnection(TimerItem& item, uint32_t timeoutMs, uint32_t now);
    bool AddResend(TimerItem& item, uint32_t timeoutMs);
    void RunTimers(uint32_t now, const TimerHandlers& handlers);

    uint32_t SlotCount() const { return uint32_t(m_Slots.size()); }
    uint32_t CurrentSlot() const { return m_Current; }
    uint32_t Tick() const { return m_Tick; }
    // The slot an item sits in, or -1 (tests).
    int SlotOf(const TimerItem& item) const;

private:
    struct Slot
    {
        LinkList resend;
        LinkList ping;
        LinkList connect;
    };
    enum ListKind
    {
        kResendList,
        kPingList,
        kConnectList
    };
    bool Add(TimerItem& item, uint32_t timeoutMs, ListKind kind);
    LinkList& ListOf(Slot& slot, ListKind kind);

    std::vector<Slot> m_Slots;
    uint32_t m_Tick;
    uint32_t m_Current;
    uint32_t m_NextTick;
};
