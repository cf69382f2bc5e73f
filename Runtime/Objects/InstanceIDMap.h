#pragma once
// The ID-to-object map: a dense hash map (empty key -1, deleted key -2,
// Jenkins' integer hash, doubling above half full, shrinking below a fifth
// live at the next insertion, never below 32 buckets). Its changes are made
// under the object lock and, around the table itself, the map's writer
// lock; lookups and walks take the reader lock, so they are safe on any
// thread beside a thread that inserts (and rehashes).

#include "Runtime/Core/Allocator/STLAllocator.h"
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

// The labelled allocator with the older member types the hash library reads.
template <class T> class InstanceIDMapAllocator : public stl_allocator<T, kMemSTL, 16>
{
public:
    typedef T* pointer;
    typedef const T* const_pointer;
    typedef T& reference;
    typedef const T& const_reference;
    template <class U> struct rebind
    {
        typedef InstanceIDMapAllocator<U> other;
    };

    InstanceIDMapAllocator() noexcept = default;
    template <class U> InstanceIDMapAllocator(const InstanceIDMapAllocator<U>&) noexcept {}
    size_t max_size() const { return size_t(-1) / sizeof(T); }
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

// Readers share the table; a writer waits for them and keeps new readers
// out. Writers are rare (insert, erase) and short; never held across a call
// that could look the map up again.
class InstanceIDMapAccess
{
public:
    static void LockShared();
    static void UnlockShared();
    static void LockExclusive();
    static void UnlockExclusive();

private:
    static std::atomic<uint32_t> ms_State;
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
