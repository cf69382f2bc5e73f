/*
 * Checks the manager from outside in four groups: loading and sharing of data, the script queries,
 * the slicing of the write-back jobs, and the tile services for carving. Most tests bake a small
 * grid with round coordinates, load it as a surface and compare with numbers worked out by hand,
 * so a change to the shared floor or its tile size changes what they expect. The group names made
 * with using are aliases of one fixture; each of those tests starts without a mesh, and the first
 * data it loads becomes surface 1.
 */
#include "Runtime/Navigation/NavMeshManagerForTests.h"
#include "Runtime/Navigation/NavMeshAllocator.h"
#include "Tests/Support/LogCapture.h"

#include <cmath>
#include <cstring>
#include <limits>

namespace
{
using NavMeshManagerLoad = NavigationTest;

// The data is one surface however many scenes name it, and its tiles go only when the last of
// these scenes is released. The scenes are told apart by their handles, here -10 and -11.
TEST_F(NavMeshManagerLoad, TwoScenesShareOneDataAndUnloadItOneAtATime)
{
    NavMeshData& data = Floor();
    manager->AddSceneNavMeshData(-10, &data);
    manager->AddSceneNavMeshData(-11, &data);
    ASSERT_NE(manager->GetNavMesh(), nullptr);
    EXPECT_EQ(manager->GetSurfaceIDs(), std::vector<int>{1});
    EXPECT_EQ(manager->GetNavMesh()->GetTileCount(), 9); // 10 x 10 in tiles of 4: 3 x 3
    EXPECT_EQ(manager->GetSceneEntryCount(), 2u);

    manager->ReleaseSceneNavMeshData(-10);
    ASSERT_NE(manager->GetNavMesh(), nullptr);
    EXPECT_EQ(manager->GetNavMesh()->GetTileCount(), 9);

    // 7 stands for a value set by a script. Losing the last surface drops it together with the
    // mesh, and the getter is back at 100.
    manager->SetPathfindingIterationsPerFrame(7);
    manager->ReleaseSceneNavMeshData(-11);
    EXPECT_EQ(manager->GetNavMesh(), nullptr);
    EXPECT_EQ(manager->GetNavMeshQuery(), nullptr);
    EXPECT_EQ(manager->GetPathfindingIterationsPerFrame(), 100);
    EXPECT_FLOAT_EQ(manager->GetAvoidancePredictionTime(), 2.0f);
    // The crowd stays; ids start again at 1.
    EXPECT_NE(manager->GetCrowdManager(), nullptr);
    EXPECT_EQ(manager->LoadNavMeshData(&data), 1);
}

TEST_F(NavMeshManagerLoad, AdditiveDataBecomesASecondSurfaceAndDestroyingTheAssetRemovesIt)
{
    NavMeshData& first = Floor();
    NavBakeSettings s;
    // One tile at x 20..24, clear of the floor's 0..10, brings the total to 9 + 1.
    NavMeshData& second = Data(Blobs(BakeNavMeshGrid({{20, 0, 24, 4, 0}}, {}, s)));
    manager->AddSceneNavMeshData(-1, &first);
    manager->AddSceneNavMeshData(-2, &second);
    EXPECT_EQ(manager->GetSurfaceIDs(), (std::vector<int>{1, 2}));
    EXPECT_EQ(manager->GetNavMesh()->GetTileCount(), 10);
    // Unloading by data rather than by scene takes the entry of scene -2 along with the surface,
    // so one entry is left and the nine tiles of the first floor stay.
    manager->UnloadNavMeshData(&second);
    EXPECT_EQ(manager->GetSurfaceIDs(), std::vector<int>{1});
    EXPECT_EQ(manager->GetNavMesh()->GetTileCount(), 9);
    EXPECT_EQ(manager->GetSceneEntryCount(), 1u);
}

TEST_F(NavMeshManagerLoad, MismatchedBakesAreRefusedOnlyForTheComparedParameters)
{
    NavMeshData& base = Floor();
    ASSERT_EQ(manager->LoadNavMeshData(&base), 1);
    struct Case
    {
        const char* name;
        NavMeshParams params;
        bool loads;
    } cases[] = {
        {"cell size differs", Params(4.0f, 0.4f, 0.25f), true},
        {"climb within 1e-5", Params(4.0f, 0.400005f), true},
        {"climb off by 1e-4", Params(4.0f, 0.4001f), false},
        {"tile size differs", Params(8.0f), false},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        NavBakeSettings s;
        NavMeshData& extra = Data(Blobs(BakeNavMeshGrid({{40, 0, 44, 4, 0}}, {}, s)), c.params);
        LogCapture log;
        const int tiles = manager->GetNavMesh()->GetTileCount();
        const int id = manager->LoadNavMeshData(&extra);
        EXPECT_EQ(id != 0, c.loads);
        EXPECT_EQ(log.Contains("Loading additional NavMesh failed. NavMeshes must be baked using identical bake "
                               "settings."),
                  !c.loads);
        EXPECT_EQ(manager->GetNavMesh()->GetTileCount(), tiles + (c.loads ? 1 : 0));
        // Also called for refused data, which has no surface to remove. For data that did load it
        // frees the place at x 40..44, which the next case uses again.
        manager->UnloadNavMeshData(&extra);
    }
}

TEST_F(NavMeshManagerLoad, BadTilesLeaveNoTileBehindWithTheLoadMessage)
{
    NavBakeSettings s;
    std::vector<std::vector<uint8_t>> good = Blobs(BakeNavMeshGrid({{0, 0, 8, 4, 0}}, {}, s));
    ASSERT_EQ(good.size(), 2u);
    std::vector<uint8_t> wrongMagic = good[0];
    // XOR with a non-zero value changes the byte whatever it held. Byte 0 falls in the magic
    // number and byte 4 in the version, so each copy spoils one field and leaves the rest intact.
    wrongMagic[0] ^= 0xFF;
    std::vector<uint8_t> wrongVersion = good[0];
    wrongVersion[4] ^= 0x7F;
    std::vector<uint8_t> truncated(good[1].begin(), good[1].end() - 4);
    // The status the tile set gives the short blob, asked of a mesh of our own.
    TestNavMesh probe(Params());
    // Taking the code from a separate mesh keeps the expected message right if the tile checks
    // ever return another status for short data.
    const NavMeshStatus shortStatus = probe.Add(truncated);
    ASSERT_TRUE(NavMeshStatusFailed(shortStatus));
    char numbered[96];
    // Tiles are numbered from 0: in the last case good[0] is 0, the empty entry 1, good[1] 2 and
    // the truncated blob 3.
    std::snprintf(numbered, sizeof(numbered), "Loading NavMesh tile #3 failed. Error code: %x", unsigned(shortStatus));

    struct Case
    {
        const char* name;
        std::vector<std::vector<uint8_t>> blobs;
        std::string message;
    } cases[] = {
        {"wrong magic", {good[0], wrongMagic}, "Loading NavMesh failed - wrong format. Please rebake the NavMesh."},
        {"wrong version", {wrongVersion}, "Loading NavMesh failed - wrong format. Please rebake the NavMesh."},
        // Empty entries count in the tile numbers.
        {"short tile after an empty one", {good[0], {}, good[1], truncated}, numbered},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        NavMeshData& bad = Data(c.blobs);
        // First load: no mesh remains.
        {
            LogCapture log;
            // Good tiles ahead of the bad one must be gone as well, and with no other surface the
            // mesh itself goes.
            EXPECT_EQ(manager->LoadNavMeshData(&bad), 0);
            EXPECT_TRUE(log.Contains(c.message));
            EXPECT_EQ(manager->GetNavMesh(), nullptr);
        }
        // Beside a loaded surface: the other surface's tiles only.
        NavMeshData& base = Data(Blobs(BakeNavMeshGrid({{40, 0, 44, 4, 0}}, {}, s)));
        // The ID is 1 in every pass, because the unload at the end of the pass before removed the
        // only surface and the numbering began again.
        ASSERT_EQ(manager->LoadNavMeshData(&base), 1);
        {
            LogCapture log;
            EXPECT_EQ(manager->LoadNavMeshData(&bad), 0);
            EXPECT_TRUE(log.Contains(c.message));
            EXPECT_EQ(manager->GetNavMesh()->GetTileCount(), 1);
            EXPECT_EQ(manager->GetSurfaceIDs(), std::vector<int>{1});
        }
        manager->UnloadNavMeshData(&base);
    }
}

TEST_F(NavMeshManagerLoad, DataWithoutTilesMakesNoMeshAndSaysNothing)
{
    NavMeshData& empty = Data({});
    LogCapture log;
    // A refused load returns 0 too, so it is the empty log that tells data without tiles from bad
    // data.
    EXPECT_EQ(manager->LoadNavMeshData(&empty), 0);
    EXPECT_EQ(manager->GetNavMesh(), nullptr);
    EXPECT_EQ(log.Count(), 0u);
}

// Both setters clamp at zero: -1 second becomes 0 and -5 iterations become 0. The later 3.0 and
// 250 must then be held by the manager and the crowd alike; creating the mesh may not put the
// defaults back over them.
TEST_F(NavMeshManagerLoad, ValuesSetBeforeTheFirstMeshSurviveItsCreation)
{
    manager->SetAvoidancePredictionTime(-1.0f);
    EXPECT_FLOAT_EQ(manager->GetAvoidancePredictionTime(), 0.0f);
    manager->SetPathfindingIterationsPerFrame(-5);
    EXPECT_EQ(manager->GetPathfindingIterationsPerFrame(), 0);
    manager->SetAvoidancePredictionTime(3.0f);
    manager->SetPathfindingIterationsPerFrame(250);
    NavMeshData& data = Floor();
    ASSERT_EQ(manager->LoadNavMeshData(&data), 1);
    EXPECT_FLOAT_EQ(manager->GetAvoidancePredictionTime(), 3.0f);
    EXPECT_EQ(manager->GetPathfindingIterationsPerFrame(), 250);
    EXPECT_FLOAT_EQ(manager->GetCrowdManager()->predictionTime, 3.0f);
    EXPECT_EQ(manager->GetCrowdManager()->pathIterationsPerFrame, 250);
}

// Preset 0 is the base. Presets 1 to 4 keep its velocity bias and time-to-impact weight but have
// their own divisions, rings and depth, the three columns of the table in that order.
TEST_F(NavMeshManagerLoad, TheCrowdGetsFourAvoidancePresetsFromTheFirst)
{
    NavMeshData& data = Floor();
    ASSERT_EQ(manager->LoadNavMeshData(&data), 1);
    const CrowdManager& crowd = *manager->GetCrowdManager();
    const AvoidanceQualityParams& base = crowd.GetAvoidanceParams(0);
    const uint8_t expected[4][3] = {{5, 2, 1}, {5, 2, 2}, {7, 2, 3}, {7, 3, 3}};
    for (int i = 0; i < 4; ++i)
    {
        const AvoidanceQualityParams& p = crowd.GetAvoidanceParams(i + 1);
        EXPECT_EQ(p.divisions, expected[i][0]);
        EXPECT_EQ(p.rings, expected[i][1]);
        EXPECT_EQ(p.depth, expected[i][2]);
        EXPECT_EQ(p.velocityBias, base.velocityBias);
        EXPECT_EQ(p.weightTimeToImpact, base.weightTimeToImpact);
    }
    // The crowd's snapping box: twice ten agent radii across, 1.5 times high.
    EXPECT_FLOAT_EQ(crowd.GetQueryExtents()[0], 2.0f * 10.0f * 0.5f);
}

using NavMeshManagerQueries = NavigationTest;

TEST_F(NavMeshManagerQueries, SamplePositionFindsTheFloorWithinTheDistanceOnly)
{
    NavMeshData& data = Floor();
    ASSERT_EQ(manager->LoadNavMeshData(&data), 1);
    QueryFilter filter;
    NavQueryHit hit;
    // The floor lies straight below the point, so the distance is just the height of 0.75, within
    // the limit of 1.
    ASSERT_TRUE(manager->SamplePosition(hit, Vector3f(3.2f, 0.75f, 4.1f), filter, 1.0f));
    EXPECT_NEAR(hit.position.x, 3.2f, 1e-5f);
    EXPECT_NEAR(hit.position.y, 0.0f, 1e-5f);
    EXPECT_NEAR(hit.position.z, 4.1f, 1e-5f);
    EXPECT_NEAR(hit.distance, 0.75f, 1e-5f);
    EXPECT_EQ(hit.mask, 1u);
    EXPECT_EQ(hit.hit, 1);
    // The polygon lies inside the cube of half-size 0.8, but 0.8 * sqrt(2) away.
    EXPECT_FALSE(manager->SamplePosition(hit, Vector3f(10.6f, 0.6f, 5.0f), filter, 0.8f));
    // A miss still writes the record, with hit at 0 and an infinite distance, so values from the
    // earlier success don't linger in these fields.
    EXPECT_EQ(hit.hit, 0);
    EXPECT_TRUE(std::isinf(hit.distance));
    // NaN points find nothing.
    EXPECT_FALSE(manager->SamplePosition(hit, Vector3f(NAN, 0, 0), filter, 1.0f));
}

// Raycast returns true when something blocks the way and false when the target is reached, but it
// fills in the record either way. At a wall the mask is 0 and the normal points back towards the
// source; at an open target the mask is not 0.
TEST_F(NavMeshManagerQueries, RaysStopAtTheBlockedBoxAndReachAnOpenTarget)
{
    NavMeshData& data = Floor({{4, 3, 6, 9}});
    ASSERT_EQ(manager->LoadNavMeshData(&data), 1);
    QueryFilter filter;
    NavQueryHit hit;
    // Straight at the box's west face (x = 4) from x = 1 along z = 5.
    EXPECT_TRUE(manager->Raycast(hit, Vector3f(1, 0, 5), Vector3f(9, 0, 5), filter));
    EXPECT_NEAR(hit.position.x, 4.0f, 1e-4f);
    EXPECT_NEAR(hit.distance, 3.0f, 1e-4f);
    EXPECT_NEAR(hit.normal.x, -1.0f, 1e-4f);
    EXPECT_EQ(hit.mask, 0u);
    // Below the box the ray reaches its target on the surface.
    EXPECT_FALSE(manager->Raycast(hit, Vector3f(1, 0, 1), Vector3f(9, 0, 2), filter));
    EXPECT_NEAR(hit.position.x, 9.0f, 1e-4f);
    EXPECT_NEAR(hit.position.z, 2.0f, 1e-4f);
    // The ray runs 8 along x and 1 along z, about 8.06 in all.
    EXPECT_NEAR(hit.distance, std::sqrt(64.0f + 1.0f), 1e-4f);
    EXPECT_EQ(hit.mask, 1u);
}

TEST_F(NavMeshManagerQueries, APathGoesRoundTheBoxByItsNearCornersAndANaNEndLeavesItAlone)
{
    // Unit cells round a box over x 3..7, z 2..8: from just left of its top
    // corner to just right of the other, over the top.
    NavBakeSettings s;
    s.cellSize = 1.0f;
    s.tileSize = 5.0f;
    // The tile size in Params has to be the 5.0 of the bake. The island loaded further down
    // repeats the same parameters, since another tile size or climb would have it refused as a
    // second surface.
    NavMeshData& data = Data(Blobs(BakeNavMeshGrid({{0, 0, 10, 10, 0}}, {{3, 2, 7, 8}}, s)), Params(5.0f, 0.4f, 1.0f));
    ASSERT_EQ(manager->LoadNavMeshData(&data), 1);
    QueryFilter filter;
    NavMeshPathRecord path;
    EXPECT_EQ(path.status, 2);
    const int polys = manager->CalculatePath(path, Vector3f(2.5f, 0, 7.5f), Vector3f(7.5f, 0, 7.5f), filter);
    ASSERT_GT(polys, 0);
    EXPECT_EQ(path.status, 0);
    Vector3f corners[16];
    const int n = manager->CalculatePathCorners(corners, 16, path);
    // Over the top (4 + 2 x 0.71 long) rather than under (6 + 2 x 5.5).
    const Vector3f expected[] = {{2.5f, 0, 7.5f}, {3, 0, 8}, {7, 0, 8}, {7.5f, 0, 7.5f}};
    ASSERT_EQ(n, 4);
    for (int i = 0; i < n; ++i)
        for (int k = 0; k < 3; ++k)
            EXPECT_NEAR(corners[i][k], expected[i][k], 1e-4f) << i;
    // One slot can't hold both a start and an end, so the result is 0 corners rather than a cut
    // path.
    EXPECT_EQ(manager->CalculatePathCorners(corners, 1, path), 0);

    // The copy shows that a call with a NaN end returns 0 and leaves the earlier polygons and
    // status in place, so a zero result must not be read as an emptied path.
    const NavMeshPathRecord before = path;
    EXPECT_EQ(manager->CalculatePath(path, Vector3f(2.5f, 0, 7.5f), Vector3f(9, NAN, 5), filter), 0);
    EXPECT_EQ(path.polygons, before.polygons);
    EXPECT_EQ(path.status, 0);
    // Unreachable: a partial path ending on the nearest reachable polygon.
    NavMeshData& island = Data(Blobs(BakeNavMeshGrid({{20, 0, 25, 5, 0}}, {}, s)), Params(5.0f, 0.4f, 1.0f));
    ASSERT_EQ(manager->LoadNavMeshData(&island), 2);
    // A partial path also returns more than 0, so only the status tells a caller that the target
    // wasn't reached. The path ends at x = 10, the floor's edge facing the island, and not at the
    // requested 22.
    ASSERT_GT(manager->CalculatePath(path, Vector3f(2.5f, 0, 7.5f), Vector3f(22, 0, 2), filter), 0);
    EXPECT_EQ(path.status, 1);
    EXPECT_NEAR(path.end.x, 10.0f, 1e-4f);
}

TEST_F(NavMeshManagerQueries, OneQuadTriangulatesIntoTwoTrianglesOfItsFourVertices)
{
    NavTileSource source = MakeQuadTile(0, 0, 4.0f, 0, 0, 4, 4, 1.5f, {});
    // The area set here has to come back once for each triangle, not once for the polygon, hence
    // two entries of 3 below.
    source.polys[0].area = 3;
    source.polys[0].flags = 1u << 3;
    NavMeshData& data = Data({WriteNavMeshTile(source)});
    // Without a mesh the call must leave the result empty and not fail.
    NavMeshTriangulationResult out;
    manager->Triangulate(out);
    EXPECT_TRUE(out.vertices.empty());
    ASSERT_EQ(manager->LoadNavMeshData(&data), 1);
    manager->Triangulate(out);
    ASSERT_EQ(out.vertices.size(), 4u);
    // Both triangles start at vertex 0, which cuts the quad along the diagonal from 0 to 2.
    EXPECT_EQ(out.indices, (std::vector<int32_t>{0, 1, 2, 0, 2, 3}));
    EXPECT_EQ(out.areas, (std::vector<int32_t>{3, 3}));
    for (const Vector3f& v : out.vertices)
        EXPECT_FLOAT_EQ(v.y, 1.5f);
}

TEST_F(NavMeshManagerQueries, TheClosestEdgeOfTheFloorIsItsNearestBorder)
{
    NavMeshData& data = Floor();
    ASSERT_EQ(manager->LoadNavMeshData(&data), 1);
    QueryFilter filter;
    NavQueryHit hit;
    // The seam between tiles at z = 8 is only 0.5 away but is no edge of the floor, since the
    // tiles are joined there. Of the real borders, z = 10 is 1.5 away and x = 0 is 2 away, so z =
    // 10 wins.
    ASSERT_TRUE(manager->FindClosestEdge(hit, Vector3f(2, 0, 8.5f), filter));
    EXPECT_NEAR(hit.distance, 1.5f, 1e-4f);
    EXPECT_NEAR(hit.position.z, 10.0f, 1e-4f);
}

// 25 agents give 25 / 10 + 1 = 3 jobs: 25 / 3 = 8, then 17 / 2 = 8, then the 9 left. The rounding
// down pushes the remainder to the later jobs. No agents means no slices at all, although the
// formula alone would give one job.
TEST(NavMeshManagerJobs, AgentsAreSlicedIntoJobsOfOneMorePerTenUpToSixteen)
{
    struct Case
    {
        int agents;
        std::vector<int> slices;
    } cases[] = {{9, {9}}, {10, {5, 5}}, {25, {8, 8, 9}}, {0, {}}};
    for (const Case& c : cases)
        EXPECT_EQ(AgentTransformJobSlices(c.agents), c.slices) << c.agents;
    // 1000 / 10 + 1 would be 101 jobs, so this case reaches the cap of 16.
    const std::vector<int> many = AgentTransformJobSlices(1000);
    ASSERT_EQ(many.size(), 16u);
    int sum = 0;
    for (size_t i = 0; i < many.size(); ++i)
    {
        // The running sum guards against agents left out or handed to two jobs, which would have
        // two threads writing one transform.
        sum += many[i];
        // 1000 / 16 = 62.5: eight of 62 first, then eight of 63.
        EXPECT_EQ(many[i], i < 8 ? 62 : 63) << i;
    }
    EXPECT_EQ(sum, 1000);
}
} // namespace

namespace
{
using NavMeshManagerCarvingServices = NavigationTest;

TEST_F(NavMeshManagerCarvingServices, BakedTilesAreFoundRemovedReplacedAndRestored)
{
    NavMeshData& data = Floor();
    std::vector<BakedTileBounds> bounds;
    // Called before the load on purpose: without a mesh the list stays empty.
    manager->CollectBakedTileBounds(bounds);
    EXPECT_TRUE(bounds.empty());
    ASSERT_EQ(manager->LoadNavMeshData(&data), 1);
    manager->CollectBakedTileBounds(bounds);
    ASSERT_EQ(bounds.size(), 9u);
    // Entry 4 of the nine is the middle of the 3 x 3 grid, tile (1, 1), which starts at 1 * 4 = 4.
    EXPECT_EQ(bounds[4].x, 1);
    EXPECT_EQ(bounds[4].y, 1);
    EXPECT_FLOAT_EQ(bounds[4].bmin[0], 4.0f);
    EXPECT_EQ(bounds[4].surfaceID, 1);
    const NavMeshTileData* baked = manager->FindBakedTileData(1, 1, 1);
    ASSERT_NE(baked, nullptr);
    // A place outside the grid and a surface that was never loaded both give null.
    EXPECT_EQ(manager->FindBakedTileData(1, 7, 7), nullptr);
    EXPECT_EQ(manager->FindBakedTileData(2, 1, 1), nullptr);

    manager->RemoveTileAt(1, 1, 1);
    EXPECT_EQ(manager->GetNavMesh()->GetTileAt(1, 1, 1), nullptr);
    // A copy the mesh owns stands in for the baked tile, then the baked one
    // comes back.
    unsigned char* copy = static_cast<unsigned char*>(NavMeshAlloc(baked->m_MeshData.size()));
    std::memcpy(copy, baked->m_MeshData.data(), baked->m_MeshData.size());
    ASSERT_TRUE(manager->AddOwnedTile(copy, int(baked->m_MeshData.size()), 1));
    // Comparing pointers, not contents, shows that the mesh uses the very block it was given.
    EXPECT_EQ(manager->GetNavMesh()->GetTileAt(1, 1, 1)->data, copy);
    manager->RestoreBakedTile(1, 1, 1);
    // The restored tile points straight into the data's own bytes, so m_MeshData must not be
    // resized or freed while the surface is loaded. The count of 9 shows that the copy was
    // replaced and not joined by a second tile.
    EXPECT_EQ(manager->GetNavMesh()->GetTileAt(1, 1, 1)->data, baked->m_MeshData.data());
    EXPECT_EQ(manager->GetNavMesh()->GetTileCount(), 9);
    // A refused blob is freed, not leaked (the sanitizer build watches).
    unsigned char* junk = static_cast<unsigned char*>(NavMeshAlloc(64));
    std::memset(junk, 0, 64);
    // The block belongs to the mesh even after a refusal, so the test neither frees nor reads junk
    // from here on.
    EXPECT_FALSE(manager->AddOwnedTile(junk, 64, 1));
}
} // namespace
