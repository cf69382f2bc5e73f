#include "Runtime/Objects/InstanceIDMap.h"
#include "Runtime/Core/SanitizerBuild.h"

#include <linux/membarrier.h>
#include <mutex>
#include <pthread.h>
#include <sys/mman.h>
#include <sys/syscall.h>
#include <thread>
#include <unistd.h>

#if defined(QUELT_THREAD_SANITIZER)
// A lookup's reads of the table race with a writer by design and are
// validated by the sequence count afterwards; the race detector is told to
// look away from them (the count itself is atomic and still synchronises).
extern "C" void AnnotateIgnoreReadsBegin(const char* file, int line);
extern "C" void AnnotateIgnoreReadsEnd(const char* file, int line);
#define QUELT_IGNORE_READS_BEGIN() AnnotateIgnoreReadsBegin(__FILE__, __LINE__)
#define QUELT_IGNORE_READS_END() AnnotateIgnoreReadsEnd(__FILE__, __LINE__)
#else
#define QUELT_IGNORE_READS_BEGIN() ((void)0)
#define QUELT_IGNORE_READS_END() ((void)0)
#endif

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

void* AllocateInstanceIDMapTable(size_t bytes)
{
    constexpr size_t kHugePage = size_t(2) << 20;
    if (bytes < 2 * kHugePage)
        return malloc_internal(bytes, 16, kMemSTL, 0, __FILE__, __LINE__);
    // Aligned to a huge page and advised before the map first fills it; a
    // hint only (a kernel without transparent huge pages ignores it).
    void* table = malloc_internal(bytes, kHugePage, kMemSTL, 0, __FILE__, __LINE__);
    if (table != nullptr)
        madvise(table, bytes & ~(kHugePage - 1), MADV_HUGEPAGE);
    return table;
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

// This thread's lookup slot; the marker below when every slot is taken, and
// the thread's lookups then walk instead.
thread_local InstanceIDMapAccess::ReaderSlot* t_ReaderSlot = nullptr;
// The slot again once the thread has one and lookups need no barrier of
// their own: then one load says whether the short way may be taken.
thread_local InstanceIDMapAccess::ReaderSlot* t_FastReaderSlot = nullptr;
InstanceIDMapAccess::ReaderSlot gNoReaderSlot;
// The thread holds the writer side: a table it lets go of waits for lookups.
thread_local bool t_Writing = false;

// A writer that frees a table makes every other running thread pass a full
// barrier (membarrier), so that a lookup's slot store is seen before the
// writer looks at the slots, and the lookup itself needs no barrier. Where
// the kernel offers no such call, each lookup pays for a barrier instead.
std::once_flag gReaderSetUp;
bool gHasMembarrier = false;
bool gLookupsFence = false;
pthread_key_t gReaderSlotKey;

void ReleaseReaderSlot(void* slot)
{
    static_cast<InstanceIDMapAccess::ReaderSlot*>(slot)->owned.store(0, std::memory_order_release);
}

void SetUpReaders()
{
    const long commands = syscall(__NR_membarrier, MEMBARRIER_CMD_QUERY, 0, 0);
    gHasMembarrier = commands > 0 && (commands & MEMBARRIER_CMD_PRIVATE_EXPEDITED) != 0 &&
                     syscall(__NR_membarrier, MEMBARRIER_CMD_REGISTER_PRIVATE_EXPEDITED, 0, 0) == 0;
    gLookupsFence = !gHasMembarrier;
    pthread_key_create(&gReaderSlotKey, ReleaseReaderSlot);
}

// Loads that must not move past the sequence checks around them; on x86 a
// compiler barrier.
inline void LoadFence()
{
    std::atomic_thread_fence(std::memory_order_acquire);
}

using MapValue = InstanceIdToObjectPtrHashMap::value_type;

// The map's table and its bucket count as they stand, read without a lock
// (a writer may be changing them: the caller checks or only hints).
inline const MapValue* ReadTable(InstanceIdToObjectPtrHashMap* const& map, size_t& bucketCount)
{
    const MapValue* table = nullptr;
    QUELT_IGNORE_READS_BEGIN();
    const InstanceIdToObjectPtrHashMap* current = map;
    if (current != nullptr)
    {
        bucketCount = current->bucket_count();
        table = current->begin(0).pos;
    }
    QUELT_IGNORE_READS_END();
    return table;
}

// Quadratic probing as the map does it: the n-th probe moves n buckets on.
// Bounded, because a table being changed may have no empty bucket left in
// the part this lookup sees.
inline Object* ProbeTable(const MapValue* table, size_t bucketCount, int32_t instanceID)
{
    // A power of two: probe <= bucketCount is probe - 1 <= mask.
    const size_t mask = bucketCount - 1;
    size_t bucket = InstanceIDHash()(instanceID) & mask;
    for (size_t probe = 1; probe - 1 <= mask; ++probe)
    {
        const int32_t key = table[bucket].first;
        if (key == instanceID)
            return table[bucket].second;
        if (key == InstanceIdToObjectPtrHashMap::kEmptyKey)
            return nullptr;
        bucket = (bucket + probe) & mask;
    }
    return nullptr;
}
} // namespace

InstanceIDMapAccess::Stripe InstanceIDMapAccess::ms_Stripes[InstanceIDMapAccess::kStripeCount];
std::atomic<uint32_t> InstanceIDMapAccess::ms_Writer{0};
alignas(64) std::atomic<uint32_t> InstanceIDMapAccess::ms_Sequence{0};
InstanceIDMapAccess::ReaderSlot InstanceIDMapAccess::ms_ReaderSlots[InstanceIDMapAccess::kReaderSlotCount];
std::atomic<uint32_t> InstanceIDMapAccess::ms_ReaderSlotCount{0};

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
    // Odd from here on: lookups under way will read again, new ones wait.
    ms_Sequence.store(ms_Sequence.load(std::memory_order_relaxed) + 1, std::memory_order_relaxed);
    std::atomic_thread_fence(std::memory_order_seq_cst);
    t_Writing = true;
}

void InstanceIDMapAccess::UnlockExclusive()
{
    t_Writing = false;
    ms_Sequence.store(ms_Sequence.load(std::memory_order_relaxed) + 1, std::memory_order_release);
    ms_Writer.store(0, std::memory_order_release);
}

InstanceIDMapAccess::ReaderSlot* InstanceIDMapAccess::ClaimReaderSlot()
{
    std::call_once(gReaderSetUp, SetUpReaders);
    for (uint32_t i = 0; i < kReaderSlotCount; ++i)
    {
        ReaderSlot& slot = ms_ReaderSlots[i];
        uint32_t free = 0;
        if (slot.owned.load(std::memory_order_relaxed) != 0 ||
            !slot.owned.compare_exchange_strong(free, 1, std::memory_order_acq_rel))
            continue;
        // Writers scan the slots up to the highest one ever claimed.
        uint32_t count = ms_ReaderSlotCount.load(std::memory_order_relaxed);
        while (count < i + 1 && !ms_ReaderSlotCount.compare_exchange_weak(count, i + 1, std::memory_order_seq_cst))
        {
        }
        pthread_setspecific(gReaderSlotKey, &slot);
        t_ReaderSlot = &slot;
        if (!gLookupsFence)
            t_FastReaderSlot = &slot;
        return &slot;
    }
    t_ReaderSlot = &gNoReaderSlot;
    return &gNoReaderSlot;
}

Object* InstanceIDMapAccess::FindUnderWalk(InstanceIdToObjectPtrHashMap* const& map, int32_t instanceID)
{
    InstanceIDMapReadLock walk;
    if (map == nullptr)
        return nullptr;
    InstanceIdToObjectPtrHashMap::const_iterator it = map->find(instanceID);
    return it == map->end() ? nullptr : it->second;
}

// Leaves the lookup while a writer works, so that a writer that waits for
// lookups to end is not kept waiting by this one; returns the slot's state
// once inside again.
uint32_t InstanceIDMapAccess::StepAsideForWriter(ReaderSlot& slot, uint32_t state)
{
    slot.state.store(state + 1, std::memory_order_release);
    int spins = 0;
    while (ms_Sequence.load(std::memory_order_acquire) & 1u)
        Pause(spins);
    state += 2;
    slot.state.store(state, std::memory_order_relaxed);
    if (gLookupsFence)
        std::atomic_thread_fence(std::memory_order_seq_cst);
    return state;
}

Object* InstanceIDMapAccess::Find(InstanceIdToObjectPtrHashMap* const& map, int32_t instanceID)
{
    // The short way: one try, without the retry loop or a call; anything
    // else (no slot yet, a writer under way or come between, the reserved
    // keys, no map) goes the long way and starts again from there.
    ReaderSlot* const slot = t_FastReaderSlot;
    if (__builtin_expect(slot == nullptr || uint32_t(instanceID) + 2u <= 1u, 0))
        return FindWithRetries(map, instanceID);
    const uint32_t state = slot->state.load(std::memory_order_relaxed) + 1;
    slot->state.store(state, std::memory_order_relaxed);
    std::atomic_signal_fence(std::memory_order_seq_cst);
    const uint32_t sequence = ms_Sequence.load(std::memory_order_acquire);
    size_t bucketCount = 0;
    const MapValue* table = ReadTable(map, bucketCount);
    LoadFence();
    // One branch for both: a writer under way, or one that came between.
    const uint32_t moved = (sequence & 1u) | (ms_Sequence.load(std::memory_order_relaxed) ^ sequence);
    if (__builtin_expect(moved != 0 || table == nullptr, 0))
    {
        slot->state.store(state + 1, std::memory_order_release);
        return FindWithRetries(map, instanceID);
    }
    QUELT_IGNORE_READS_BEGIN();
    Object* const result = ProbeTable(table, bucketCount, instanceID);
    QUELT_IGNORE_READS_END();
    LoadFence();
    const bool unchanged = ms_Sequence.load(std::memory_order_relaxed) == sequence;
    slot->state.store(state + 1, std::memory_order_release);
    if (__builtin_expect(!unchanged, 0))
        return FindWithRetries(map, instanceID);
    return result;
}

Object* InstanceIDMapAccess::FindWithRetries(InstanceIdToObjectPtrHashMap* const& map, int32_t instanceID)
{
    if (instanceID == InstanceIdToObjectPtrHashMap::kEmptyKey ||
        instanceID == InstanceIdToObjectPtrHashMap::kDeletedKey)
        return nullptr;
    ReaderSlot* slot = t_ReaderSlot;
    if (__builtin_expect(slot == nullptr, 0))
        slot = ClaimReaderSlot();
    if (__builtin_expect(slot == &gNoReaderSlot, 0))
        return FindUnderWalk(map, instanceID);

    // Odd while inside.
    uint32_t state = slot->state.load(std::memory_order_relaxed) + 1;
    slot->state.store(state, std::memory_order_relaxed);
    if (gLookupsFence)
        std::atomic_thread_fence(std::memory_order_seq_cst);
    else
        std::atomic_signal_fence(std::memory_order_seq_cst);

    Object* result;
    for (;;)
    {
        const uint32_t sequence = ms_Sequence.load(std::memory_order_acquire);
        if (__builtin_expect(sequence & 1u, 0))
        {
            state = StepAsideForWriter(*slot, state);
            continue;
        }
        size_t bucketCount = 0;
        const MapValue* table = ReadTable(map, bucketCount);
        LoadFence();
        // The table and its size are of one state only when no writer came
        // between; then the table stays readable until this lookup ends.
        if (ms_Sequence.load(std::memory_order_relaxed) != sequence)
            continue;
        QUELT_IGNORE_READS_BEGIN();
        result = table != nullptr ? ProbeTable(table, bucketCount, instanceID) : nullptr;
        QUELT_IGNORE_READS_END();
        LoadFence();
        if (ms_Sequence.load(std::memory_order_relaxed) == sequence)
            break;
    }
    slot->state.store(state + 1, std::memory_order_release);
    return result;
}

void InstanceIDMapAccess::Prefetch(InstanceIdToObjectPtrHashMap* const& map, int32_t instanceID)
{
    size_t bucketCount = 0;
    const MapValue* table = ReadTable(map, bucketCount);
    if (table != nullptr && bucketCount != 0)
        __builtin_prefetch(&table[InstanceIDHash()(instanceID) & (bucketCount - 1)]);
}

void InstanceIDMapAccess::SynchronizeReaders()
{
    const uint32_t count = ms_ReaderSlotCount.load(std::memory_order_acquire);
    if (count == 0)
        return; // no thread has looked anything up yet
    if (gHasMembarrier)
        syscall(__NR_membarrier, MEMBARRIER_CMD_PRIVATE_EXPEDITED, 0, 0);
    std::atomic_thread_fence(std::memory_order_seq_cst);
    int spins = 0;
    for (uint32_t i = 0; i < count; ++i)
    {
        ReaderSlot& slot = ms_ReaderSlots[i];
        const uint32_t state = slot.state.load(std::memory_order_acquire);
        if ((state & 1u) == 0)
            continue;
        while (slot.state.load(std::memory_order_acquire) == state)
            Pause(spins);
    }
}

void InstanceIDMapAccess::ReleaseTable(void* table)
{
    // Only the map that writers change under the writer side is ever looked
    // up; any other map's tables go at once.
    if (t_Writing)
        SynchronizeReaders();
    free_alloc_internal(table, kMemSTL);
}
