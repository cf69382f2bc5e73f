#pragma once
// The ID-to-object map: a dense hash map (empty key -1, deleted key -2,
// Jenkins' integer hash, doubling above half full, shrinking below a fifth
// live at the next insertion, never below 32 buckets). Its changes are made
// under the object lock and, around the table itself, the map's writer
// lock; lookups and walks need no lock of their own, so they are safe on any
// thread beside a thread that inserts (and rehashes).

#include "Runtime/Core/Allocator/SparseHashAllocator.h"
#include "Runtime/Core/Utilities/IntegerHash.h"

#include <sparsehash/dense_hash_map>

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <utility>

class Object;

struct InstanceIDHash
{
    size_t operator()(int32_t instanceID) const { return JenkinsIntegerHash(uint32_t(instanceID)); }
};

// A table of the given size; a large one sits on huge pages, since random
// lookups over tens of megabytes otherwise miss the TLB on nearly every probe.
void* AllocateInstanceIDMapTable(size_t bytes);

// The map's tables: a table let go of inside a write (a rehash) is freed
// only once no lookup can still be reading it.
template <class T> class InstanceIDMapAllocator : public sparsehash_allocator<T, kMemSTL>
{
public:
    template <class U> struct rebind
    {
        typedef InstanceIDMapAllocator<U> other;
    };

    InstanceIDMapAllocator() noexcept = default;
    template <class U> InstanceIDMapAllocator(const InstanceIDMapAllocator<U>&) noexcept {}
    T* allocate(size_t n) { return static_cast<T*>(AllocateInstanceIDMapTable(n * sizeof(T))); }
    void deallocate(T* p, size_t n) noexcept;
};

class InstanceIdToObjectPtrHashMap
    : public google::dense_hash_map<int32_t, Object*, InstanceIDHash, std::equal_to<int32_t>,
                                    InstanceIDMapAllocator<std::pair<const int32_t, Object*>>>
{
public:
    enum : int32_t
    {
        kEmptyKey = -1,
        kDeletedKey = -2,
    };
    static constexpr size_t kInitialBuckets = 131072;

    // Asks for the given number of buckets.
    explicit InstanceIdToObjectPtrHashMap(size_t buckets = kInitialBuckets);
};

// Two kinds of reader, neither of which writes a line that another thread
// reads on its way:
// - A lookup (Find) is optimistic: it reads the table between two reads of
//   a sequence count that writers make odd while they change the map, and
//   reads again when the count moved. Its thread's own slot says when it is
//   inside a lookup, so that a writer that let go of a table (a rehash)
//   frees it only after every lookup that may still read it has ended.
// - A walk (LockShared) keeps writers out while it runs: it counts itself in
//   its thread's stripe, and a writer waits until every stripe is empty. A
//   thread that already walks may walk again inside (a visitor walking or
//   looking objects up) without waiting.
// Writers are rare and short and run under the object lock; never take the
// writer side while walking or looking up on the same thread.
class InstanceIDMapAccess
{
public:
    static void LockShared();
    static void UnlockShared();
    static void LockExclusive();
    static void UnlockExclusive();

    // The object stored under the ID in *map (null when map is null or the
    // ID is absent); any thread.
    static Object* Find(InstanceIdToObjectPtrHashMap* const& map, int32_t instanceID);
    // Moves with every change of the map (odd while one is under way): an
    // answer of Find stays right while the count reads the same, even value.
    static uint32_t ChangeCount() { return ms_Sequence.load(std::memory_order_acquire); }
    // Starts fetching the first bucket a lookup of the ID visits, so that
    // walks over many IDs overlap their cache misses. A hint only: it reads
    // nothing it relies on and a prefetch never faults. The thread that may
    // destroy the map (the main thread).
    static void Prefetch(InstanceIdToObjectPtrHashMap* const& map, int32_t instanceID);
    // Returns once every lookup that began before the call has ended: then
    // memory that lookups could reach before the call may be freed.
    static void SynchronizeReaders();
    // A table of the map that is no longer in use.
    static void ReleaseTable(void* table);

    enum
    {
        kStripeCount = 16,
        kReaderSlotCount = 256
    };
    struct alignas(64) Stripe
    {
        std::atomic<uint32_t> readers{0};
    };
    // One per thread that looks up: odd while it is inside a lookup.
    struct alignas(64) ReaderSlot
    {
        std::atomic<uint32_t> state{0};
        std::atomic<uint32_t> owned{0};
    };

private:
    static ReaderSlot* ClaimReaderSlot();
    // Find's loop, for every case that its first try does not settle.
    static Object* FindWithRetries(InstanceIdToObjectPtrHashMap* const& map, int32_t instanceID);
    static Object* FindUnderWalk(InstanceIdToObjectPtrHashMap* const& map, int32_t instanceID);
    static uint32_t StepAsideForWriter(ReaderSlot& slot, uint32_t state);

    static Stripe ms_Stripes[kStripeCount];
    static std::atomic<uint32_t> ms_Writer;
    alignas(64) static std::atomic<uint32_t> ms_Sequence;
    static ReaderSlot ms_ReaderSlots[kReaderSlotCount];
    static std::atomic<uint32_t> ms_ReaderSlotCount;
};

template <class T> void InstanceIDMapAllocator<T>::deallocate(T* p, size_t) noexcept
{
    InstanceIDMapAccess::ReleaseTable(p);
}

class InstanceIDMapReadLock
{
public:
    InstanceIDMapReadLock() { InstanceIDMapAccess::LockShared(); }
    ~InstanceIDMapReadLock() { InstanceIDMapAccess::UnlockShared(); }
    InstanceIDMapReadLock(const InstanceIDMapReadLock&) = delete;
    InstanceIDMapReadLock& operator=(const InstanceIDMapReadLock&) = delete;
};

class InstanceIDMapWriteLock
{
public:
    InstanceIDMapWriteLock() { InstanceIDMapAccess::LockExclusive(); }
    ~InstanceIDMapWriteLock() { InstanceIDMapAccess::UnlockExclusive(); }
    InstanceIDMapWriteLock(const InstanceIDMapWriteLock&) = delete;
    InstanceIDMapWriteLock& operator=(const InstanceIDMapWriteLock&) = delete;
};
