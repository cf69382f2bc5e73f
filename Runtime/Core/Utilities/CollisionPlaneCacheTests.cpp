#include "Runtime/Core/Utilities/CollisionPlaneCache.h"

#include "Runtime/Core/Utilities/MurmurHash.h"

#include <gtest/gtest.h>

#include <cfloat>
#include <cmath>

namespace
{
CollisionPlaneCache::Plane MakePlane(float nx, float ny, float nz, float d)
{
    CollisionPlaneCache::Plane plane;
    plane.normal = Vector3f(nx, ny, nz);
    plane.distance = d;
    return plane;
}

bool FindPlane(const CollisionPlaneCache& cache, const Vector3f& position, const Vector3f& direction,
               CollisionPlaneCache::Plane& plane, float cellSize = 1.0f)
{
    uint32_t p1 = 0, p2 = 0;
    return cache.Find(position, direction, plane, p1, p2, cellSize);
}
} // namespace

TEST(CollisionPlaneCacheKey, FaceIndexOfTheDominantAxis)
{
    const struct
    {
        Vector3f direction;
        uint32_t face;
    } cases[] = {
        {{1, 0, 0}, 0},
        {{-1, 0, 0}, 1},
        {{0, 2, 0}, 2},
        {{0, -2, 0}, 3},
        {{0, 0, 3}, 4},
        {{0, 0, -3}, 5},
        {{1, 1, 0}, 0},
        {{-1, 1, 1}, 1},
        {{1, 0, 1}, 0},
        {{0, 1, 1}, 2},
        {{0, -1, 1}, 3},
        {{0, 0, 0}, 1},
        {{0.5f, -0.6f, 0.55f}, 3},
    };
    for (const auto& c : cases)
        EXPECT_EQ(CollisionPlaneCacheFaceIndex(c.direction), c.face)
            << c.direction.x << "," << c.direction.y << "," << c.direction.z;
}

TEST(CollisionPlaneCacheKey, HashesTheQuantisedCellAndMixesTheFace)
{
    // Cell size 2: x and z in cells of 2, y in cells of 8.
    const float cell[3] = {std::floor(3.5f / 2.0f), std::floor(-1.0f / 8.0f), std::floor(9.9f / 2.0f)};
    const uint64_t hash = MurmurHash64A(cell, sizeof(cell), 0xDEADBEEF186726FEull);
    EXPECT_EQ(CollisionPlaneCacheKey(Vector3f(3.5f, -1.0f, 9.9f), Vector3f(0, 0, -1), 2.0f), hash ^ 5u);
    // The vertical cells are four times taller.
    EXPECT_EQ(CollisionPlaneCacheKey(Vector3f(0.5f, 3.9f, 0.5f), Vector3f(1, 0, 0), 1.0f),
              CollisionPlaneCacheKey(Vector3f(0.1f, 0.1f, 0.1f), Vector3f(1, 0, 0), 1.0f));
    EXPECT_NE(CollisionPlaneCacheKey(Vector3f(0.5f, 4.0f, 0.5f), Vector3f(1, 0, 0), 1.0f),
              CollisionPlaneCacheKey(Vector3f(0.1f, 0.1f, 0.1f), Vector3f(1, 0, 0), 1.0f));
}

TEST(CollisionPlaneCache, SameCellAndFaceShareOneEntry)
{
    CollisionPlaneCache cache;
    EXPECT_TRUE(cache.Store(Vector3f(0.2f, 0.2f, 0.2f), Vector3f(0, -1, 0.5f), MakePlane(0, 1, 0, 0), 7, 8, 1.0f));
    CollisionPlaneCache::Plane plane;
    uint32_t p1 = 0, p2 = 0;
    ASSERT_TRUE(cache.Find(Vector3f(0.9f, 3.0f, 0.7f), Vector3f(0.1f, -3, 0), plane, p1, p2, 1.0f));
    EXPECT_EQ(plane.normal.y, 1.0f);
    EXPECT_EQ(p1, 7u);
    EXPECT_EQ(p2, 8u);
    // The opposite direction is another face: another entry.
    EXPECT_FALSE(FindPlane(cache, Vector3f(0.2f, 0.2f, 0.2f), Vector3f(0, 1, 0), plane));
    // So is the neighbouring cell.
    EXPECT_FALSE(FindPlane(cache, Vector3f(1.2f, 0.2f, 0.2f), Vector3f(0, -1, 0), plane));
}

TEST(CollisionPlaneCache, StoringTwiceKeepsOneElementWithTheSecondPlane)
{
    CollisionPlaneCache cache;
    cache.Store(Vector3f(5, 5, 5), Vector3f(0, 0, 1), MakePlane(0, 0, -1, 1), 1, 2, 0.5f);
    cache.Store(Vector3f(5.1f, 5.1f, 5.1f), Vector3f(0, 0, 1), MakePlane(0, 0, -1, 2), 3, 4, 0.5f);
    EXPECT_EQ(cache.GetSize(), 1u);
    CollisionPlaneCache::Plane plane;
    uint32_t p1 = 0, p2 = 0;
    ASSERT_TRUE(cache.Find(Vector3f(5, 5, 5), Vector3f(0, 0, 1), plane, p1, p2, 0.5f));
    EXPECT_EQ(plane.distance, 2.0f);
    EXPECT_EQ(p1, 3u);
    EXPECT_EQ(p2, 4u);
}

TEST(CollisionPlaneCache, SeventeenthStoreDoublesTheTable)
{
    CollisionPlaneCache cache;
    EXPECT_EQ(cache.GetBucketCount(), 32u);
    for (int i = 0; i < 16; ++i)
        cache.Store(Vector3f(float(i), 0, 0), Vector3f(1, 0, 0), MakePlane(1, 0, 0, float(i)), i, 0, 1.0f);
    EXPECT_EQ(cache.GetSize(), 16u);
    EXPECT_EQ(cache.GetBucketCount(), 32u);
    cache.Store(Vector3f(16, 0, 0), Vector3f(1, 0, 0), MakePlane(1, 0, 0, 16), 16, 0, 1.0f);
    EXPECT_EQ(cache.GetBucketCount(), 64u);
    for (int i = 0; i <= 16; ++i)
    {
        CollisionPlaneCache::Plane plane;
        ASSERT_TRUE(FindPlane(cache, Vector3f(float(i) + 0.5f, 0, 0), Vector3f(1, 0, 0), plane)) << i;
        EXPECT_EQ(plane.distance, float(i));
    }
}

TEST(CollisionPlaneCache, OriginCellFacingPlusXIsAnOrdinaryCell)
{
    CollisionPlaneCache cache;
    EXPECT_TRUE(cache.Store(Vector3f(0, 0, 0), Vector3f(1, 0, 0), MakePlane(-1, 0, 0, 3), 1, 1, 1.0f));
    CollisionPlaneCache::Plane plane;
    ASSERT_TRUE(FindPlane(cache, Vector3f(0.5f, 0.5f, 0.5f), Vector3f(2, 1, 0), plane));
    EXPECT_EQ(plane.distance, 3.0f);
    EXPECT_EQ(cache.GetSize(), 1u);
}

TEST(CollisionPlaneCache, CellWithTheEmptyKeyIsRefusedNotInserted)
{
    // x / 0.75 rounds to the largest float and y / 3 is 2^126: the reserved cell.
    const Vector3f position(FLT_MAX * 0.75f, 3.0f * std::ldexp(1.0f, 126), FLT_MAX * 0.75f);
    ASSERT_EQ(CollisionPlaneCacheKey(position, Vector3f(1, 0, 0), 0.75f), CollisionPlaneCache::EmptyKey());
    CollisionPlaneCache cache;
    EXPECT_FALSE(cache.Store(position, Vector3f(1, 0, 0), MakePlane(1, 0, 0, 0), 0, 0, 0.75f));
    CollisionPlaneCache::Plane plane;
    EXPECT_FALSE(FindPlane(cache, position, Vector3f(1, 0, 0), plane, 0.75f));
    EXPECT_EQ(cache.GetSize(), 0u);
}

TEST(CollisionPlaneCache, ClearGoesBackToThirtyTwoBucketsAndCopiesAreIndependent)
{
    CollisionPlaneCache cache;
    for (int i = 0; i < 40; ++i)
        cache.Store(Vector3f(float(i), 0, 0), Vector3f(0, 1, 0), MakePlane(0, 1, 0, float(i)), 0, 0, 1.0f);
    CollisionPlaneCache copy(cache);
    EXPECT_EQ(copy.GetSize(), 40u);
    cache.Clear();
    EXPECT_EQ(cache.GetSize(), 0u);
    EXPECT_EQ(cache.GetBucketCount(), 32u);
    CollisionPlaneCache::Plane plane;
    EXPECT_FALSE(FindPlane(cache, Vector3f(3, 0, 0), Vector3f(0, 1, 0), plane));
    ASSERT_TRUE(FindPlane(copy, Vector3f(3, 0, 0), Vector3f(0, 1, 0), plane));
    EXPECT_EQ(plane.distance, 3.0f);
    EXPECT_TRUE(cache.Store(Vector3f(3, 0, 0), Vector3f(0, 1, 0), MakePlane(0, 1, 0, 9), 0, 0, 1.0f));
    CollisionPlaneCache assigned;
    assigned = copy;
    ASSERT_TRUE(FindPlane(assigned, Vector3f(39, 0, 0), Vector3f(0, 1, 0), plane));
    EXPECT_EQ(plane.distance, 39.0f);
}
