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
void Pause(int& spins)
{
    if (++spins < 64)
        return;
    spins = 0;
    std::this_thread::yield();
}

// Threads take stripes in turn; two threads sharing one only share its line.
std::atomic<uint32_t> gNextStripe{0};
thread_local InstanceIDMapAccess::Stripe* t_Stripe = nullptr;
thread_local uint32_t t_ReadDepth = 0;
} // namespace

InstanceIDMapAccess::Stripe InstanceIDMapAccess::ms_Stripes[InstanceIDMapAccess::kStripeCount];
std::atomic<uint32_t> InstanceIDMapAccess::ms_Writer{0};

void InstanceIDMapAccess::LockShared()
{
    if (t_ReadDepth++ != 0)
        return; // the outer read keeps writers out already
    Stripe* stripe = t_Stripe;
    if (stripe == nullptr)
        stripe = t_Stripe = &ms_Stripes[gNextStripe.fetch_add(1, std::memory_order_relaxed) % kStripeCount];
    int spins = 0;
    for (;;)
    {
        // Both sides announce themselves before looking at the other (seq_cst
        // on each), so a reader and a writer never both go ahead.
        stripe->readers.fetch_add(1, std::memory_order_seq_cst);
        if (ms_Writer.load(std::memory_order_seq_cst) == 0)
            return;
        stripe->readers.fetch_sub(1, std::memory_order_release);
        while (ms_Writer.load(std::memory_order_relaxed) != 0)
            Pause(spins);
    }
}

void InstanceIDMapAccess::UnlockShared()
{
    if (--t_ReadDepth != 0)
        return;
    t_Stripe->readers.fetch_sub(1, std::memory_order_release);
}

void InstanceIDMapAccess::LockExclusive()
{
    int spins = 0;
    uint32_t expected = 0;
    while (!ms_Writer.compare_exchange_weak(expected, 1, std::memory_order_seq_cst, std::memory_order_relaxed))
    {
        expected = 0;
        Pause(spins);
    }
    for (Stripe& stripe : ms_Stripes)
        while (stripe.readers.load(std::memory_order_seq_cst) != 0)
            Pause(spins);
}

void InstanceIDMapAccess::UnlockExclusive()
{
    ms_Writer.store(0, std::memory_order_release);
}
