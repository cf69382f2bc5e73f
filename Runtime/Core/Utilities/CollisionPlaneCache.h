#pragma once
// CollisionPlaneCache: for small cells of space and a direction of travel,
// the plane a world-collision query found there, with two payload words the
// caller gets back, so that one query serves many particles. A dense hash map
// keyed by the cell's 64-bit key; it never erases, so it only grows until
// Clear. One owner; no locking.

#include "Runtime/Core/Allocator/SparseHashAllocator.h"
#include "Runtime/Core/Math/Vector3f.h"

#include <sparsehash/dense_hash_map>

#include <cstddef>
#include <cstdint>
#include <functional>
#include <utility>

// The key of the cell holding position (cells of size s, four times taller
// than wide), mixed with the face of the direction's dominant axis.
uint64_t CollisionPlaneCacheKey(const Vector3f& position, const Vector3f& direction, float cellSize);
// 0 or 1 for +x or not, 2 or 3 for y, 4 or 5 for z; ties go to x, then y.
uint32_t CollisionPlaneCacheFaceIndex(const Vector3f& direction);

// Normal x, y, z and distance.
struct CollisionPlaneCachePlane
{
    Vector3f normal;
    float distance = 0.0f;
};

// What one cell keeps: its plane and the caller's two words.
struct CollisionPlaneCacheEntry
{
    CollisionPlaneCachePlane plane;
    uint32_t payload1 = 0;
    uint32_t payload2 = 0;
};

class CollisionPlaneCache
{
public:
    typedef CollisionPlaneCachePlane Plane;
    typedef CollisionPlaneCacheEntry Entry;

    // The bucket is chosen by the key's upper 32 bits.
    struct KeyHash
    {
        size_t operator()(uint64_t key) const { return size_t(key >> 32); }
    };
    typedef google::dense_hash_map<uint64_t, Entry, KeyHash, std::equal_to<uint64_t>,
                                   sparsehash_allocator<std::pair<const uint64_t, Entry>>>
        Map;

    // The key no cell may have: that of the cell (largest float, 2^126,
    // largest float). A cell whose key collides with it is never cached.
    static uint64_t EmptyKey();

    CollisionPlaneCache();
    CollisionPlaneCache(const CollisionPlaneCache& other) = default;
    CollisionPlaneCache& operator=(const CollisionPlaneCache& other) = default;

    bool Find(const Vector3f& position, const Vector3f& direction, Plane& plane, uint32_t& payload1, uint32_t& payload2,
              float cellSize) const;
    // Inserts or overwrites; false only for a cell that has the empty key.
    bool Store(const Vector3f& position, const Vector3f& direction, const Plane& plane, uint32_t payload1,
               uint32_t payload2, float cellSize);
    // Back to an empty table of 32 buckets.
    void Clear();

    size_t GetSize() const { return m_Map.size(); }
    size_t GetBucketCount() const { return m_Map.bucket_count(); }

private:
    Map m_Map;
};
