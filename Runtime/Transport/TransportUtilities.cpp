/*
 * Supplies the transport's millisecond clock, a random generator per thread and a timer wheel. The
 * wheel is a ring of slots, each holding separate connect, ping and resend lists. Adding turns a
 * time-out into a number of ticks ahead of the current slot, and RunTimers walks the ring as the
 * clock passes each tick, unlinking items and handing them to the caller's handlers. Timers do not
 * repeat: a handler has to add its item again.
 */
#include "Runtime/Transport/TransportUtilities.h"

#include "Runtime/Core/Logging/LogAssert.h"
#include "Runtime/Transport/TransportLog.h"
#include "Runtime/Storage/Files/SystemFunctions.h"

#include <cstdio>
#include <ctime>
#include <sys/random.h>

uint32_t NowMs()
{
    // Goes through 64 bits so that the value wraps modulo 2^32; converting a too large double
    // straight to uint32_t is undefined.
    return uint32_t(uint64_t(GetTimeSinceStartup() * 1000.0));
}

double NowMsDouble()
{
    return GetTimeSinceStartup() * 1000.0;
}

namespace
{
uint32_t KernelSeed()
{
    uint32_t seed = 0;
    if (getrandom(&seed, sizeof(seed), 0) != ssize_t(sizeof(seed)))
    {
        // Without the kernel's source, the clock and the stack address at least differ per thread.
        timespec now{};
        clock_gettime(CLOCK_MONOTONIC, &now);
        seed = uint32_t(now.tv_nsec) ^ uint32_t(now.tv_sec) ^ uint32_t(reinterpret_cast<uintptr_t>(&now));
    }
    return seed;
}

thread_local bool tRandomSeeded = false;
// The zero seed is a placeholder: Random32 replaces the generator before its first draw.
thread_local Xorshift128 tRandom(0);
} // namespace

uint32_t Random32()
{
    if (!tRandomSeeded)
    {
        tRandom = Xorshift128(KernelSeed());
        tRandomSeeded = true;
    }
    return tRandom.Next();
}

TimerWheel::TimerWheel(uint32_t tickMs, uint32_t spanMs, uint32_t now)
    : m_Tick(tickMs == 0 ? 1 : tickMs), m_Current(0), m_NextTick(now)
{
    // The extra slot lets a time-out of the full span fit: tick 10 and span 100 give 11 slots, so
    // up to 10 ticks ahead.
    m_Slots = std::vector<Slot>(spanMs / m_Tick + 1);
}

LinkList& TimerWheel::ListOf(Slot& slot, ListKind kind)
{
    return kind == kResendList ? slot.resend : kind == kPingList ? slot.ping : slot.connect;
}

bool TimerWheel::Add(TimerItem& item, uint32_t timeoutMs, ListKind kind)
{
    if (item.links.IsLinked())
    {
        if (kind == kResendList)
            TransportLog(kLogModeError, "Event has already in the list");
        else
            TransportLog(kLogModeError, "%s: Connection {%u} has already in the list",
                         kind == kPingList ? "AddPing" : "AddConnection", item.id);
        return false;
    }
    const uint32_t count = SlotCount();
    // Rounds down to whole ticks, at least one. With tick 10, 11 slots and current slot 9, 35 ms
    // is 3 ticks and lands in slot (9 + 3) % 11 = 1.
    uint32_t k = timeoutMs / m_Tick;
    if (k < 1)
        k = 1;
    bool fits = true;
    uint32_t slot;
    if (k < count)
        slot = (m_Current + k) % count;
    else
    {
        // Indexed by ListKind, so the order must match the enum.
        static const char* const kWhat[] = {"RTO timer is too big", "ping is to big", "connecting request is to big"};
        TransportLog(kLogModeError, "Requested timeout for %s: {%u}", kWhat[kind], timeoutMs);
        slot = (m_Current + count - 1) % count;
        fits = false;
    }
    ListOf(m_Slots[slot], kind).PushBack(item.links);
    return fits;
}

bool TimerWheel::AddPing(TimerItem& item, uint32_t timeoutMs, uint32_t now)
{
    // Read before Add, which links the item; a refused duplicate keeps its earlier due time.
    const bool linked = item.links.IsLinked();
    const bool result = Add(item, timeoutMs, kPingList);
    if (!linked)
        item.due = now + timeoutMs;
    return result;
}

bool TimerWheel::AddConnection(TimerItem& item, uint32_t timeoutMs, uint32_t now)
{
    const bool linked = item.links.IsLinked();
    const bool result = Add(item, timeoutMs, kConnectList);
    if (!linked)
        item.due = now + timeoutMs;
    return result;
}

bool TimerWheel::AddResend(TimerItem& item, uint32_t timeoutMs)
{
    return Add(item, timeoutMs, kResendList);
}

void TimerWheel::RunTimers(uint32_t now, const TimerHandlers& handlers)
{
    // A late call catches up one slot per elapsed tick, and the serial comparison survives the
    // clock's wrap.
    while (IsAfter32(now, m_NextTick))
    {
        Slot& slot = m_Slots[m_Current];
        // Advanced before the handlers run, so their new time-outs count from the next slot.
        m_Current = (m_Current + 1) % SlotCount();
        m_NextTick += m_Tick;
        // Taken out first: a handler may put its item back, even into this slot.
        LinkList connect, ping, resend;
        slot.connect.SpliceInto(connect);
        slot.ping.SpliceInto(ping);
        slot.resend.SpliceInto(resend);
        // Each item is unlinked before its handler runs.
        while (ListLinks* l = connect.PopFront())
            if (handlers.onConnect)
                handlers.onConnect(*reinterpret_cast<TimerItem*>(l), handlers.user);
        // The casts rely on links being TimerItem's first member. Without a handler, the item is
        // simply left unlinked.
        while (ListLinks* l = ping.PopFront())
            if (handlers.onPing)
                handlers.onPing(*reinterpret_cast<TimerItem*>(l), handlers.user);
        while (ListLinks* l = resend.PopFront())
            if (handlers.onResend)
                handlers.onResend(*reinterpret_cast<TimerItem*>(l), handlers.user);
    }
}

int TimerWheel::SlotOf(const TimerItem& item) const
{
    for (size_t i = 0; i < m_Slots.size(); ++i)
    {
        const Slot& s = m_Slots[i];
        if (s.resend.Contains(item.links) || s.ping.Contains(item.links) || s.connect.Contains(item.links))
            return int(i);
    }
    return -1;
}
