#include "Runtime/Navigation/Carving/NavMeshCarving.h"
#include "Runtime/Core/Jobs/JobSystem.h"
#include "Runtime/Navigation/NavMeshManagerForTests.h"

#include <cmath>
#include <cstring>

namespace
{
class NavMeshCarvingTest : public NavigationTest
{
protected:
    // One frame of the carving: obstacles, preparation, jobs, then the next
    // frame's update applies them.
    void Frame(float dt = 0.1f)
    {
        manager->UpdateObstacles(dt);
        ASSERT_NE(manager->GetCarving(), nullptr);
        manager->GetCarving()->PrepareJobs();
        lastJobs = manager->GetCarving()->GetJobCount();
        manager->GetCarving()->ScheduleJobs();
        manager->Update();
    }
    // A carving box of the given size standing on the floor at (x, z).
    NavMeshObstacle& CarvingBox(float x, float z, const Vector3f& size, bool onlyStationary = false)
    {
        Quelt::GameObject& go = Make("Carver", Vector3f(x, 0, z), {"NavMeshObstacle"});
        NavMeshObstacle& o = Get<NavMeshObstacle>(go);
        o.SetShape(NavMeshObstacle::kBox);
        o.SetSize(size);
        o.SetCenter(Vector3f(0, size.y * 0.5f, 0));
        o.SetCarveOnlyStationary(onlyStationary);
        o.SetCarving(true);
        return o;
    }
    const NavMeshTile* Tile(int surface, int x, int y) { return manager->GetNavMesh()->GetTileAt(surface, x, y); }
    static const std::vector<uint8_t> Baked(NavMeshData& data, int x, int y)
    {
        for (const NavMeshTileData& t : data.GetNavMeshTiles())
        {
            const NavMeshTileHeader* h = reinterpret_cast<const NavMeshTileHeader*>(t.m_MeshData.data());
            if (h->x == x && h->y == y)
                return std::vector<uint8_t>(t.m_MeshData.begin(), t.m_MeshData.end());
        }
        return {};
    }
    static bool IsBaked(const NavMeshTile* tile, NavMeshData& data)
    {
        if (tile == nullptr)
            return false;
        for (const NavMeshTileData& t : data.GetNavMeshTiles())
            if (t.m_MeshData.data() == tile->data)
                return true;
        return false;
    }
    static double WalkableArea(const NavMeshTile* tile)
    {
        double area = 0;
        for (int p = 0; p < tile->header->polyCount; ++p)
        {
            const NavMeshPoly& poly = tile->polys[p];
            for (int k = 0; k < poly.vertCount; ++k)
            {
                const float* u = tile->verts + 3 * poly.verts[k];
                const float* v = tile->verts + 3 * poly.verts[(k + 1) % poly.vertCount];
                area += 0.5 * (double(u[2]) * v[0] - double(v[2]) * u[0]);
            }
        }
        return area;
    }
    static std::vector<uint8_t> Bytes(const NavMeshTile* tile)
    {
        return tile ? std::vector<uint8_t>(tile->data, tile->data + tile->dataSize) : std::vector<uint8_t>();
    }
    size_t lastJobs = 0;
};

// Whether the segment a-b passes through the open square (x0, x1) x (z0,
// z1), shrunk by 1e-3 (Liang-Barsky on x and z).
bool SegmentEntersSquare(const Vector3f& a, const Vector3f& b, float x0, float z0, float x1, float z1)
{
    const double e = 1e-3;
    double t0 = 0, t1 = 1;
    const double p[4] = {-(b.x - a.x), b.x - a.x, -(b.z - a.z), b.z - a.z};
    const double q[4] = {a.x - (x0 + e), (x1 - e) - a.x, a.z - (z0 + e), (z1 - e) - a.z};
    for (int k = 0; k < 4; ++k)
    {
        if (p[k] == 0)
        {
            if (q[k] < 0)
                return false;
            continue;
        }
        const double t = q[k] / p[k];
        if (p[k] < 0)
            t0 = std::max(t0, t);
        else
            t1 = std::min(t1, t);
    }
    return t0 < t1;
}

using NavMeshCarvingScheduler = NavMeshCarvingTest;

TEST_F(NavMeshCarvingScheduler, AnObstacleCarvesTheTilesItReachesAndTheBakedTilesComeBackByteForByte)
{
    NavMeshData& data = Floor();
    ASSERT_EQ(manager->LoadNavMeshData(&data), 1);
    ASSERT_NE(manager->GetCarving(), nullptr);
    // A 1 x 1 box at (5, 5): bounds x, z in [4.5, 5.5]. The tiles of x and z
    // 0..4 and 4..8 come within 1.415 r = 0.7075 of it; 8..10 does not.
    NavMeshObstacle& o = CarvingBox(5, 5, Vector3f(1, 1, 1));
    Frame();
    EXPECT_EQ(lastJobs, 4u);
    ASSERT_NE(manager->GetObstacleCarvingHandle(0), -1);
    // Inside tile (1, 1) the grown footprint is [4, 6] x [4, 6]: 16 - 4 left.
    const NavMeshTile* carved = Tile(1, 1, 1);
    ASSERT_NE(carved, nullptr);
    EXPECT_FALSE(IsBaked(carved, data));
    EXPECT_NEAR(WalkableArea(carved), 12.0, 1e-4);
    EXPECT_TRUE(IsBaked(Tile(1, 2, 2), data));
    // Nothing changed: nothing scheduled.
    Frame();
    EXPECT_EQ(lastJobs, 0u);

    // Carving switched off: the four tiles are restored from their bakes.
    o.SetCarving(false);
    Frame();
    EXPECT_EQ(lastJobs, 4u);
    for (int x = 0; x < 2; ++x)
        for (int y = 0; y < 2; ++y)
        {
            const NavMeshTile* tile = Tile(1, x, y);
            ASSERT_TRUE(IsBaked(tile, data)) << x << "," << y;
            EXPECT_EQ(Bytes(tile), Baked(data, x, y));
        }
}

TEST_F(NavMeshCarvingScheduler, ObstaclesRegisteredInOppositeOrdersGiveTheSameTile)
{
    NavMeshData& data = Floor();
    ASSERT_EQ(manager->LoadNavMeshData(&data), 1);
    std::vector<uint8_t> first;
    for (int order = 0; order < 2; ++order)
    {
        std::vector<Quelt::GameObject*> made;
        for (int k = 0; k < 2; ++k)
        {
            const int which = order == 0 ? k : 1 - k;
            NavMeshObstacle& o = CarvingBox(which == 0 ? 4.9f : 6.3f, which == 0 ? 5.2f : 6.1f,
                                            which == 0 ? Vector3f(1, 1, 1.5f) : Vector3f(0.8f, 2, 0.6f));
            made.push_back(o.GetGameObjectPtr());
        }
        Frame();
        const std::vector<uint8_t> bytes = Bytes(Tile(1, 1, 1));
        ASSERT_FALSE(bytes.empty());
        EXPECT_FALSE(IsBaked(Tile(1, 1, 1), data));
        if (order == 0)
            first = bytes;
        else
            EXPECT_EQ(bytes, first);
        for (Quelt::GameObject* go : made)
            Destroy(*go);
        Frame();
        EXPECT_EQ(Bytes(Tile(1, 1, 1)), Baked(data, 1, 1));
    }
}

TEST_F(NavMeshCarvingScheduler, APathGoesRoundTheCarvedFootprintByItsCorners)
{
    NavMeshData& data = Floor();
    ASSERT_EQ(manager->LoadNavMeshData(&data), 1);
    QueryFilter filter;
    NavMeshPathRecord path;
    Vector3f corners[16];
    const Vector3f from(4.75f, 0, 1.25f), to(4.75f, 0, 8.75f);
    ASSERT_GT(manager->CalculatePath(path, from, to, filter), 0);
    EXPECT_EQ(manager->CalculatePathCorners(corners, 16, path), 2); // straight before

    CarvingBox(5, 5, Vector3f(1, 1, 1));
    Frame();
    ASSERT_GT(manager->CalculatePath(path, from, to, filter), 0);
    EXPECT_EQ(path.status, 0);
    const int n = manager->CalculatePathCorners(corners, 16, path);
    // Round the near side of [4, 6] x [4, 6] by its corners (4, 4) and
    // (4, 6): the shortest route is 2 * |(0.75, 2.75)| + 2 long. The search
    // over half-unit cells may add a corner or two on the way; none of the
    // path may enter the footprint.
    ASSERT_GE(n, 4);
    EXPECT_EQ(corners[0], from);
    EXPECT_EQ(corners[n - 1], to);
    bool nearCorner = false, farCorner = false;
    double length = 0;
    for (int i = 0; i < n; ++i)
    {
        nearCorner = nearCorner || (std::fabs(corners[i].x - 4) < 1e-3f && std::fabs(corners[i].z - 4) < 1e-3f);
        farCorner = farCorner || (std::fabs(corners[i].x - 4) < 1e-3f && std::fabs(corners[i].z - 6) < 1e-3f);
        if (i == 0)
            continue;
        length += std::hypot(double(corners[i].x - corners[i - 1].x), double(corners[i].z - corners[i - 1].z));
        EXPECT_FALSE(SegmentEntersSquare(corners[i - 1], corners[i], 4, 4, 6, 6)) << i;
    }
    EXPECT_TRUE(nearCorner);
    EXPECT_TRUE(farCorner);
    const double shortest = 2 * std::hypot(0.75, 2.75) + 2;
    EXPECT_GE(length, shortest - 2e-3);
    EXPECT_LE(length, shortest + 0.3);
}

TEST_F(NavMeshCarvingScheduler, AStationaryOnlyObstacleCarvesOnlyAfterItsTimeToStationary)
{
    NavMeshData& data = Floor();
    ASSERT_EQ(manager->LoadNavMeshData(&data), 1);
    NavMeshObstacle& o = CarvingBox(5, 5, Vector3f(1, 1, 1), true);
    o.SetTimeToStationary(0.5f);
    Frame(0.2f);
    EXPECT_FALSE(IsBaked(Tile(1, 1, 1), data)); // still from the start
    o.GetGameObjectPtr()->GetComponent<Transform>().SetPosition(Vector3f(5.5f, 0, 5.5f));
    Frame(0.2f);
    EXPECT_TRUE(o.IsMoving());
    EXPECT_TRUE(IsBaked(Tile(1, 1, 1), data)); // moving: taken out of the mesh's holes
    Frame(0.2f);                               // still 0.2
    Frame(0.2f);                               // 0.4
    EXPECT_TRUE(IsBaked(Tile(1, 1, 1), data));
    Frame(0.2f); // 0.6 > 0.5
    EXPECT_FALSE(o.IsMoving());
    ASSERT_FALSE(IsBaked(Tile(1, 1, 1), data));
    // Now round (5.5, 5.5): [4.5, 6.5]^2 inside tile (1, 1).
    EXPECT_NEAR(WalkableArea(Tile(1, 1, 1)), 12.0, 1e-4);
}

TEST_F(NavMeshCarvingScheduler, ASecondSurfaceLoadsUnderExistingCarvers)
{
    NavMeshData& data = Floor();
    ASSERT_EQ(manager->LoadNavMeshData(&data), 1);
    CarvingBox(5, 5, Vector3f(1, 1, 1));
    Frame();
    NavMeshData& second = Floor();
    ASSERT_EQ(manager->LoadNavMeshData(&second), 2);
    EXPECT_TRUE(IsBaked(Tile(2, 1, 1), second));
    Frame();
    EXPECT_EQ(lastJobs, 4u); // the new surface's tiles under the box, nothing of the first
    EXPECT_FALSE(IsBaked(Tile(2, 1, 1), second));
    EXPECT_EQ(Bytes(Tile(2, 1, 1)), Bytes(Tile(1, 1, 1)));
    // Unloading the second surface leaves the first carved.
    manager->UnloadNavMeshData(&second);
    Frame();
    EXPECT_FALSE(IsBaked(Tile(1, 1, 1), data));
}

TEST_F(NavMeshCarvingScheduler, UpdateCarvingSchedulesAndUnregisteringFreesTheSlot)
{
    NavMeshData& data = Floor();
    ASSERT_EQ(manager->LoadNavMeshData(&data), 1);
    NavMeshObstacle& o = CarvingBox(5, 5, Vector3f(1, 1, 1));
    manager->UpdateCarving();
    manager->Update(); // the player's world plays: the next frame applies
    EXPECT_FALSE(IsBaked(Tile(1, 1, 1), data));
    Destroy(*o.GetGameObjectPtr());
    EXPECT_EQ(manager->GetObstacleCount(), 0u);
    manager->UpdateCarving();
    manager->Update(); // the player's world plays: the next frame applies
    EXPECT_TRUE(IsBaked(Tile(1, 1, 1), data));
    // The slot is reused by the next carver.
    CarvingBox(2, 2, Vector3f(1, 1, 1));
    manager->UpdateCarving();
    manager->Update(); // the player's world plays: the next frame applies
    EXPECT_EQ(manager->GetCarving()->GetSlotCount(), 1u);
    EXPECT_FALSE(IsBaked(Tile(1, 0, 0), data));
}

TEST_F(NavMeshCarvingScheduler, TheTilesAreTheSameOnAnyWorkerCount)
{
    NavMeshData& data = Floor();
    ASSERT_EQ(manager->LoadNavMeshData(&data), 1);
    CarvingBox(5, 5, Vector3f(1, 1, 1));
    CarvingBox(2.2f, 7.1f, Vector3f(1.3f, 1, 0.7f));
    CarvingBox(8.4f, 2.5f, Vector3f(0.6f, 0.4f, 2.1f));
    std::vector<std::vector<uint8_t>> reference;
    for (int workers : {-1, 0, 1, 4})
    {
        if (workers >= 0)
            CreateJobQueueWithWorkers(unsigned(workers));
        // Marked as new, the surface is carved again under all three.
        manager->GetCarving()->AddSurface(1);
        Frame();
        // (0..1, 0..1) under the first, (0, 1..2) the second, (1..2, 0..1)
        // the third.
        EXPECT_EQ(lastJobs, 7u) << workers;
        std::vector<std::vector<uint8_t>> tiles;
        for (int x = 0; x < 3; ++x)
            for (int y = 0; y < 3; ++y)
                tiles.push_back(Bytes(Tile(1, x, y)));
        if (workers >= 0)
            DestroyJobQueue();
        if (reference.empty())
            reference = tiles;
        else
            EXPECT_EQ(tiles, reference) << workers;
    }
}
} // namespace

namespace
{
TEST_F(NavMeshCarvingScheduler, NaNHugeAndZeroSizedObstaclesCarveNothing)
{
    NavMeshData& data = Floor();
    ASSERT_EQ(manager->LoadNavMeshData(&data), 1);
    struct Case
    {
        const char* name;
        Vector3f scale;
        Vector3f size;
    } cases[] = {{"NaN scale", Vector3f(NAN, 1, 1), Vector3f(1, 1, 1)},
                 {"huge scale", Vector3f(1e30f, 1e30f, 1e30f), Vector3f(1, 1, 1)},
                 {"zero size", Vector3f(1, 1, 1), Vector3f(0, 0, 0)}};
    for (const Case& c : cases)
    {
        NavMeshObstacle& o = CarvingBox(5, 5, c.size);
        o.GetGameObjectPtr()->GetComponent<Transform>().SetLocalScale(c.scale);
        Frame();
        for (int x = 0; x < 3; ++x)
            for (int y = 0; y < 3; ++y)
                EXPECT_TRUE(IsBaked(Tile(1, x, y), data)) << c.name << " " << x << "," << y;
        Destroy(*o.GetGameObjectPtr());
        Frame();
    }
}
} // namespace
