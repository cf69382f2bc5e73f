#include "Runtime/Objects/InstanceIDMap.h"

#include <thread>

InstanceIdToObjectPtrHashMap::InstanceIdToObjectPtrHashMap(size_t buckets)
    // The table takes the fewest buckets that keep this many entries below
    // half full: buckets / 2 - 1 entries ask for exactly `buckets`.
    : dense_hash_map(buckets / 2 - 1)
{
    max_load_factor(0.5f);
    min_load_factor(0.2f);
    set_empty_key(kEmptyKey);
    set_deleted_key(kDeletedKey);
}

namespace
{
constexpr uint32_t kWriterBit = 0x80000000u;

void Pause(int& spins)
{
    if (++spins < 64)
        return;
    spins = 0;
    std::this_thread::yield();
}
} // namespace

std::atomic<uint32_t> InstanceIDMapAccess::ms_State{0};

void InstanceIDMapAccess::LockShared()
{
    int spins = 0;
    uint32_t state = ms_State.load(std::memory_order_relaxed);
    for (;;)
    {
        if ((state & kWriterBit) == 0 &&
            ms_State.compare_exchange_weak(state, state + 1, std::memory_order_acquire, std::memory_order_relaxed))
            return;
        if (state & kWriterBit)
        {
            Pause(spins);
            state = ms_State.load(std::memory_order_relaxed);
        }
    }
}

void InstanceIDMapAccess::UnlockShared()
{
    ms_State.fetch_sub(1, std::memory_order_release);
}

void InstanceIDMapAccess::LockExclusive()
{
    int spins = 0;
    uint32_t state = ms_State.load(std::memory_order_relaxed);
    // Claim the writer bit first, so that new readers wait...
    for (;;)
    {
        if ((state & kWriterBit) == 0 &&
            ms_State.compare_exchange_weak(state, state | kWriterBit, std::memory_order_acquire,
                                           std::memory_order_relaxed))
            break;
        if (state & kWriterBit)
        {
            Pause(spins);
            state = ms_State.load(std::memory_order_relaxed);
        }
    }
    // ...then let the readers inside finish.
    while ((ms_State.load(std::memory_order_acquire) & ~kWriterBit) != 0)
        Pause(spins);
}

void InstanceIDMapAccess::UnlockExclusive()
{
    ms_State.fetch_and(~kWriterBit, std::memory_order_release);
}
