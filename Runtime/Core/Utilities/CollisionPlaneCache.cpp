#include "Runtime/Core/Utilities/CollisionPlaneCache.h"

#include "Runtime/Core/Utilities/MurmurHash.h"

#include <cfloat>
#include <cmath>

namespace
{
uint64_t HashQuantisedCell(float x, float y, float z)
{
    const float cell[3] = {x, y, z};
    return MurmurHash64A(cell, sizeof(cell), kCollisionPlaneCacheSeed);
}
} // namespace

uint32_t CollisionPlaneCacheFaceIndex(const Vector3f& direction)
{
    const float ax = std::fabs(direction.x);
    const float ay = std::fabs(direction.y);
    const float az = std::fabs(direction.z);
    if (ax >= ay && ax >= az)
        return direction.x > 0.0f ? 0u : 1u;
    if (ay >= az)
        return direction.y > 0.0f ? 2u : 3u;
    return direction.z > 0.0f ? 4u : 5u;
}

uint64_t CollisionPlaneCacheKey(const Vector3f& position, const Vector3f& direction, float cellSize)
{
    const float x = std::floor(position.x / cellSize);
    const float y = std::floor(position.y / (4.0f * cellSize));
    const float z = std::floor(position.z / cellSize);
    return HashQuantisedCell(x, y, z) ^ CollisionPlaneCacheFaceIndex(direction);
}

uint64_t CollisionPlaneCache::EmptyKey()
{
    static const uint64_t key = HashQuantisedCell(FLT_MAX, std::ldexp(1.0f, 126), FLT_MAX);
    return key;
}

// No deleted key is set: nothing is ever erased, and the one the layout
// names is the key of the cell at the origin facing +x, a real cell.
CollisionPlaneCache::CollisionPlaneCache()
{
    m_Map.set_empty_key(EmptyKey());
}

bool CollisionPlaneCache::Find(const Vector3f& position, const Vector3f& direction, Plane& plane, uint32_t& payload1,
                               uint32_t& payload2, float cellSize) const
{
    const uint64_t key = CollisionPlaneCacheKey(position, direction, cellSize);
    if (key == EmptyKey())
        return false;
    const Map::const_iterator it = m_Map.find(key);
    if (it == m_Map.end())
        return false;
    plane = it->second.plane;
    payload1 = it->second.payload1;
    payload2 = it->second.payload2;
    return true;
}

bool CollisionPlaneCache::Store(const Vector3f& position, const Vector3f& direction, const Plane& plane,
                                uint32_t payload1, uint32_t payload2, float cellSize)
{
    const uint64_t key = CollisionPlaneCacheKey(position, direction, cellSize);
    // The table cannot hold its own empty key.
    if (key == EmptyKey())
        return false;
    Entry entry;
    entry.plane = plane;
    entry.payload1 = payload1;
    entry.payload2 = payload2;
    // insert makes room for one more before it looks for the key, so a full
    // table grows even when the key turns out to be present.
    const std::pair<Map::iterator, bool> inserted = m_Map.insert(Map::value_type(key, entry));
    if (!inserted.second)
        inserted.first->second = entry;
    return true;
}

void CollisionPlaneCache::Clear()
{
    // The table's own clear shrinks to its minimum of 4 buckets.
    CollisionPlaneCache fresh;
    m_Map.swap(fresh.m_Map);
}
