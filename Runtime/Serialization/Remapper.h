#pragma once
// Remapper: the persistent manager's mapping between stored objects
// (serialized file index, local identifier) and process-wide instance IDs.
// Handed-out IDs are positive, even and never reused; a pair keeps its ID
// until it is removed. One contiguous range may be reserved for one file, so
// that file's objects convert by arithmetic with no map entries. Owns its
// node pool and both maps. Not thread-safe: every call is made under the
// persistent manager's lock.

#include "Runtime/Core/Allocator/MemoryMacros.h"
#include "Runtime/Core/Allocator/MemoryPool.h"
#include "Runtime/Serialization/SerializedObjectIdentifier.h"

#include <cstddef>
#include <cstdint>
#include <map>
#include <set>
#include <vector>

// Hands single map nodes to a pool and anything else to the labelled heap.
// Stateful: it points at the owner's pool.
template <class T> class RemapperPoolAllocator
{
public:
    typedef T value_type;
    template <class U> struct rebind
    {
        typedef RemapperPoolAllocator<U> other;
    };

    explicit RemapperPoolAllocator(MemoryPool* pool) noexcept : m_Pool(pool) {}
    template <class U> RemapperPoolAllocator(const RemapperPoolAllocator<U>& other) noexcept : m_Pool(other.m_Pool) {}

    T* allocate(size_t n)
    {
        if (n == 1 && sizeof(T) <= size_t(m_Pool->GetBlockSize()))
            return static_cast<T*>(m_Pool->Allocate());
        return static_cast<T*>(malloc_internal(n * sizeof(T), 16, m_Pool->GetAllocLabel(), 0, __FILE__, __LINE__));
    }
    void deallocate(T* p, size_t n) noexcept
    {
        if (n == 1 && sizeof(T) <= size_t(m_Pool->GetBlockSize()))
            m_Pool->Deallocate(p);
        else
            free_alloc_internal(p, m_Pool->GetAllocLabel());
    }

    template <class U> bool operator==(const RemapperPoolAllocator<U>& other) const noexcept
    {
        return m_Pool == other.m_Pool;
    }
    template <class U> bool operator!=(const RemapperPoolAllocator<U>& other) const noexcept
    {
        return m_Pool != other.m_Pool;
    }

    MemoryPool* m_Pool;
};

class Remapper
{
public:
    // Bytes of one map node on this platform (both maps' nodes have it).
    static constexpr int kNodeBlockSize = 56;
    static constexpr int kPoolBubbleSize = 16384;

    typedef std::map<SerializedObjectIdentifier, int32_t, std::less<SerializedObjectIdentifier>,
                     RemapperPoolAllocator<std::pair<const SerializedObjectIdentifier, int32_t>>>
        SerializedObjectToInstanceIDMap;
    typedef std::map<int32_t, SerializedObjectIdentifier, std::less<int32_t>,
                     RemapperPoolAllocator<std::pair<const int32_t, SerializedObjectIdentifier>>>
        InstanceIDToSerializedObjectMap;

    Remapper();
    ~Remapper();
    Remapper(const Remapper&) = delete;
    Remapper& operator=(const Remapper&) = delete;

    // 0 for file index -1; otherwise the pair's ID, made on first request.
    int32_t GetOrCreateInstanceID(const SerializedObjectIdentifier& identifier);
    // False (and (-1, 0)) for an ID that names no stored object.
    bool InstanceIDToSerializedObjectIdentifier(int32_t instanceID, SerializedObjectIdentifier& out) const;
    void Remove(int32_t instanceID);
    // Forgets every pair of the file; appends their IDs to instanceIDs.
    void RemoveCompleteSerializedFileIndex(int32_t serializedFileIndex, std::vector<int32_t>& instanceIDs);
    // Adds the file's mapped IDs whose objects are in the object table.
    void GetLoadedInstanceIDsOfFile(int32_t serializedFileIndex, std::set<int32_t>& instanceIDs) const;

    // Reserves start .. start + 2 x largestLocalIdentifier (a negative one
    // counts as 0) for the file and returns start. Returns 0 and reserves
    // nothing when the range would not fit positive 32-bit IDs or a range is
    // reserved already; the file's objects then go through the maps.
    int32_t ReserveRange(int32_t serializedFileIndex, int64_t largestLocalIdentifier);
    // IDs of the released range stay used: later IDs are handed out above it.
    void ReleaseRange();
    void RaiseHighestInstanceID(int32_t minimum);

    bool HasReservedRange() const { return m_ActiveRangeFileIndex != -1; }
    int32_t GetActiveRangeStart() const { return m_ActiveRangeStart; }
    int32_t GetActiveRangeEnd() const { return m_ActiveRangeEnd; }
    int32_t GetActiveRangeFileIndex() const { return m_ActiveRangeFileIndex; }
    int32_t GetHighestInstanceID() const { return m_HighestInstanceID; }
    size_t GetMappedCount() const { return m_SerializedObjectToInstanceID.size(); }
    const MemoryPool& GetPool() const { return m_Pool; }

private:
    MemoryPool m_Pool;
    SerializedObjectToInstanceIDMap m_SerializedObjectToInstanceID;
    InstanceIDToSerializedObjectMap m_InstanceIDToSerializedObject;
    int32_t m_HighestInstanceID;
    int32_t m_ActiveRangeStart;
    int32_t m_ActiveRangeEnd;
    int32_t m_ActiveRangeFileIndex;
};
