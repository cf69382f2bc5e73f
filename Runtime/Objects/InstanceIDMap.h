#pragma once
// The ID-to-object map: a dense hash map (empty key -1, deleted key -2,
// Jenkins' integer hash, doubling above half full, shrinking below a fifth
// live at the next insertion, never below 32 buckets). Its changes are made
// under the object lock and, around the table itself, the map's writer
// lock; lookups and walks take the reader lock, so they are safe on any
// thread beside a thread that inserts (and rehashes).

#include "Runtime/Core/Allocator/SparseHashAllocator.h"
#include "Runtime/Core/Utilities/IntegerHash.h"

#include <sparsehash/dense_hash_map>

#include <atomic>
#include <cstdint>
#include <functional>
#include <utility>

class Object;

struct InstanceIDHash
{
    size_t operator()(int32_t instanceID) const { return JenkinsIntegerHash(uint32_t(instanceID)); }
};

template <class T> using InstanceIDMapAllocator = sparsehash_allocator<T, kMemSTL>;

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

// Lookups take no shared lock: a reader counts itself in its own thread's
// stripe (a cache line no other reader writes), so readers on many threads
// never wait for or slow one another. A writer (insert, erase) claims the
// writer flag, then waits until every stripe is empty; readers that arrive
// meanwhile step back until it is done. A thread that already reads may read
// again inside (a visitor looking objects up during a walk) without waiting.
// Writers are rare and short; never take the writer side while reading on
// the same thread.
class InstanceIDMapAccess
{
public:
    static void LockShared();
    static void UnlockShared();
    static void LockExclusive();
    static void UnlockExclusive();

    enum
    {
        kStripeCount = 16
    };
    struct alignas(64) Stripe
    {
        std::atomic<uint32_t> readers{0};
    };

private:
    static Stripe ms_Stripes[kStripeCount];
    static std::atomic<uint32_t> ms_Writer;
};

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
