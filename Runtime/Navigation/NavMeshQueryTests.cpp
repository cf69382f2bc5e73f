/*
 * Builds small navigation meshes of known shape and checks what a NavMeshQuery answers on them:
 * path searches, string pulling, raycasts, wall distances, heights and moves. A path test runs
 * mesh, query, FindPath, Pull: FindPath looks up the end polygons, drives the sliced search to its
 * end and copies the corridor out, and Pull turns that corridor into corners. Initialise, update,
 * finalise and fetch must come in that order, since each step works on state the query keeps from
 * the one before. A query also keeps using the mesh it was created on, so the tests declare the
 * mesh first and it is destroyed last. The closing part folds the results of hundreds of searches
 * into hashes and compares them with recorded values.
 */
#include "Runtime/Navigation/NavMeshQuery.h"

#include "Tests/Support/Navigation/CrowdTestScenes.h"
#include "Tests/Support/Navigation/NavMeshTestMeshes.h"
#include "Tests/Support/Navigation/ShortestRoutes.h"

#include <gtest/gtest.h>

#include <cfloat>
#include <array>
#include <cmath>
#include <cstring>
#include <memory>
#include <vector>

namespace
{
// Pairs CreateNavMeshQuery with DestroyNavMeshQuery, so a test that leaves early through a failed
// ASSERT still gives its query back.
struct QueryDeleter
{
    void operator()(NavMeshQuery* q) const { DestroyNavMeshQuery(q); }
};
typedef std::unique_ptr<NavMeshQuery, QueryDeleter> QueryPtr;

QueryPtr MakeQuery(NavMesh& mesh, int maxNodes = 2048)
{
    return QueryPtr(CreateNavMeshQuery(&mesh, maxNodes));
}

// Looks within 0.5 sideways and 1 in height of pos, under the default filter. The status is
// dropped: a caller sees a miss only as reference 0.
NavMeshPolyRef Nearest(const NavMeshQuery& query, const float* pos)
{
    const float extents[3] = {0.5f, 1.0f, 0.5f};
    NavMeshPolyRef ref = 0;
    float point[3];
    query.FindNearestPoly(pos, extents, QueryFilter(), &ref, point);
    return ref;
}

// finalizeStatus tells how the search ended, resultStatus how the copy into the caller's buffer
// went. When finalising fails, the copy is never tried, so resultStatus stays 0 and polys stays
// empty.
struct PathResult
{
    NavMeshStatus finalizeStatus = 0;
    NavMeshStatus resultStatus = 0;
    std::vector<NavMeshPolyRef> polys;
};

// Runs a whole search in one call. The filter applies to the search alone; maxPath limits the copy
// and not the search, so a short buffer shows up in resultStatus while finalizeStatus is
// unaffected.
PathResult FindPath(NavMeshQuery& query, const float* start, const float* end, const QueryFilter& filter = {},
                    int maxPath = 256)
{
    PathResult r;
    // Nearest uses the default filter, so the ends can be polygons that the search's own filter
    // refuses.
    const NavMeshPolyRef s = Nearest(query, start), e = Nearest(query, end);
    NavMeshStatus status = query.InitSlicedFindPath(s, e, start, end, filter);
    // A search that is settled or has failed at initialisation skips the update. Finalising
    // follows in either case and its status is the one reported.
    if (NavMeshStatusInProgress(status))
        status = query.UpdateSlicedFindPath(65535, nullptr);
    int count = 0;
    r.finalizeStatus = query.FinalizeSlicedFindPath(&count);
    if (NavMeshStatusFailed(r.finalizeStatus))
        return r;
    // At least one element, so that data() points at real storage even for a count of 0.
    r.polys.resize(std::max(count, 1));
    int written = 0;
    r.resultStatus = query.GetPathResult(r.polys.data(), &written, maxPath < count ? maxPath : count);
    // Drops the unwritten tail, so that size() and back() speak of real polygons.
    r.polys.resize(written);
    return r;
}

// Parallel arrays, one entry per corner in flags and refs and three floats in points. The pointer
// from At() holds only as long as points isn't resized.
struct Corners
{
    NavMeshStatus status = 0;
    std::vector<float> points;
    std::vector<unsigned char> flags;
    std::vector<NavMeshPolyRef> refs;
    int Count() const { return int(flags.size()); }
    const float* At(int i) const { return &points[i * 3]; }
};

// Gives the query buffers for maxPoints corners, then trims them to the count it reports, so that
// flags.back() is the last corner written and not an unused slot.
Corners Pull(const NavMeshQuery& query, const float* start, const float* end, const std::vector<NavMeshPolyRef>& path,
             int maxPoints = 32)
{
    Corners c;
    c.points.resize(maxPoints * 3);
    c.flags.resize(maxPoints);
    c.refs.resize(maxPoints);
    int count = 0;
    c.status = query.FindStraightPath(start, end, path.data(), int(path.size()), c.points.data(), c.flags.data(),
                                      c.refs.data(), &count, maxPoints);
    c.points.resize(count * 3);
    c.flags.resize(count);
    c.refs.resize(count);
    return c;
}

// The tile size given here has to agree with the one in MakeNavMeshParams; each baked test passes
// the same number to both. With the default radius of 0 the floor keeps its full size, so walls
// lie where the test's rectangles end.
NavBakeSettings Cells(float cellSize, float tileSize, float agentRadius = 0.0f)
{
    NavBakeSettings s;
    s.cellSize = cellSize;
    s.tileSize = tileSize;
    s.agentRadius = agentRadius;
    return s;
}

// Search results ----------------------------------------------------------------

TEST(NavMeshPathSearch, StatusWordsOfTheSearch)
{
    // Two islands: x 0..2 and x 4..6.
    TestNavMesh islands(MakeNavMeshParams(3.0f));
    // Nothing covers x 2..4, so no edge is shared and no corridor can join the two islands.
    islands.AddBaked(BakeNavMeshGrid({{0, 0, 2, 2, 0}, {4, 0, 6, 2, 0}}, {}, Cells(1, 3)));
    QueryPtr query = MakeQuery(islands.Mesh());
    const float a[3] = {0.5f, 0, 0.5f}, b[3] = {5.5f, 0, 1.5f}, a2[3] = {1.5f, 0, 1.5f};
    PathResult unreachable = FindPath(*query, a, b);
    // An end that can't be reached is a success with a detail bit, not a failure: the corridor
    // returned leads as near as the search could get.
    EXPECT_EQ(0x40000040u, unreachable.finalizeStatus);
    // Has to stop the test here, because front() and back() on an empty vector are undefined.
    ASSERT_FALSE(unreachable.polys.empty());
    // The corridor ends at the polygon nearest the end: the island's corner cell.
    EXPECT_EQ(Nearest(*query, a2), unreachable.polys.back());
    EXPECT_EQ(Nearest(*query, a), unreachable.polys.front());

    // A long strip with 8 nodes runs out of them and still finishes.
    TestNavMesh strip(MakeNavMeshParams(4.0f));
    // 16 by 2 cells make 32 polygons, and a corridor from the first column to the last takes at
    // least 16 of them, twice what a pool of 8 nodes can hold.
    strip.AddBaked(BakeNavMeshGrid({{0, 0, 16, 2, 0}}, {}, Cells(1, 4)));
    QueryPtr small = MakeQuery(strip.Mesh(), 8);
    const float s0[3] = {0.5f, 0, 0.5f}, s1[3] = {15.5f, 0, 1.5f};
    PathResult starved = FindPath(*small, s0, s1);
    EXPECT_FALSE(NavMeshStatusFailed(starved.finalizeStatus));
    EXPECT_TRUE(NavMeshStatusDetail(starved.finalizeStatus, kNavMeshOutOfNodes)) << std::hex << starved.finalizeStatus;
    // The bits of the unreachable case with 0x20 added: running out of nodes also leaves the path
    // partial.
    EXPECT_EQ(0x40000060u, starved.finalizeStatus);

    // Room for two references of a longer corridor.
    QueryPtr big = MakeQuery(strip.Mesh());
    // The same search with enough nodes finishes fully, so finalising reports plain success; only
    // the copy, with room for 2, reports that it was cut.
    PathResult cut = FindPath(*big, s0, s1, QueryFilter(), 2);
    EXPECT_EQ(kNavMeshSuccess, cut.finalizeStatus);
    EXPECT_EQ(0x40000010u, cut.resultStatus);
    EXPECT_EQ(2u, cut.polys.size());

    // Start equals end; a start the filter refuses.
    PathResult same = FindPath(*big, s0, s0);
    EXPECT_EQ(kNavMeshSuccess, same.resultStatus);
    // One polygon and not two: the start isn't repeated as the end.
    ASSERT_EQ(1u, same.polys.size());
    EXPECT_EQ(Nearest(*big, s0), same.polys[0]);
    QueryFilter none;
    // A mask with no bit set refuses every area.
    none.areaMask = 0;
    // Both references are valid, as Nearest doesn't use the empty filter. The failure expected
    // below therefore comes from the filter, while reference 0 in the call after it fails with a
    // detail bit of its own.
    const NavMeshPolyRef s = Nearest(*big, s0), e = Nearest(*big, s1);
    EXPECT_EQ(0x80000000u, big->InitSlicedFindPath(s, e, s0, s1, none));
    EXPECT_EQ(0x80000008u, big->InitSlicedFindPath(0, e, s0, s1, QueryFilter()));
}

// Cutting a search into slices may change when the work is done but not its result. Both runs use
// the same query, so this also shows that initialising again leaves nothing over from the search
// before.
TEST(NavMeshPathSearch, SlicedSearchMatchesTheOneCallSearch)
{
    TestNavMesh mesh(MakeNavMeshParams(4.0f));
    // The two boxes take 11 of the 144 cells and stand between the corners, so the search has to
    // work its way round them.
    mesh.AddBaked(BakeNavMeshGrid({{0, 0, 12, 12, 0}}, {{3, 3, 9, 4}, {3, 7, 4, 12}}, Cells(1, 4)));
    QueryPtr query = MakeQuery(mesh.Mesh());
    const float start[3] = {0.5f, 0, 0.5f}, end[3] = {11.5f, 0, 11.5f};
    const PathResult once = FindPath(*query, start, end);
    ASSERT_EQ(kNavMeshSuccess, once.finalizeStatus);

    const NavMeshPolyRef s = Nearest(*query, start), e = Nearest(*query, end);
    NavMeshStatus status = query->InitSlicedFindPath(s, e, start, end, QueryFilter());
    int slices = 0;
    while (NavMeshStatusInProgress(status))
    {
        int done = 0;
        status = query->UpdateSlicedFindPath(3, &done);
        // An update may do less than its budget, as the last one can, but never more.
        EXPECT_LE(done, 3);
        ++slices;
    }
    // From corner to corner the corridor is at least 23 cells long, 11 steps each way and the
    // start. At 3 iterations a slice that can't end within five slices, so the loop really did
    // stop and resume.
    EXPECT_GT(slices, 5);
    int count = 0;
    ASSERT_EQ(kNavMeshSuccess, query->FinalizeSlicedFindPath(&count));
    // Finalising reports the length first, so the buffer can be sized exactly and the copy has no
    // reason to be cut.
    std::vector<NavMeshPolyRef> path(count);
    int written = 0;
    ASSERT_EQ(kNavMeshSuccess, query->GetPathResult(path.data(), &written, count));
    EXPECT_EQ(once.polys, path);
}

// String pulling -----------------------------------------------------------------

TEST(NavMeshStringPulling, TwoPolygonsAcrossAStraightPortalGiveStartAndEnd)
{
    TestNavMesh mesh(MakeNavMeshParams(4.0f));
    // Two cells that meet at x = 1 along z 0..1. The straight line from start to end crosses there
    // at z = 0.375, well inside the portal, so no corner is needed.
    mesh.AddBaked(BakeNavMeshGrid({{0, 0, 2, 1, 0}}, {}, Cells(1, 4)));
    QueryPtr query = MakeQuery(mesh.Mesh());
    const float start[3] = {0.25f, 0, 0.5f}, end[3] = {1.75f, 0, 0.25f};
    const PathResult path = FindPath(*query, start, end);
    ASSERT_EQ(2u, path.polys.size());
    const Corners c = Pull(*query, start, end, path.polys);
    EXPECT_EQ(kNavMeshSuccess, c.status);
    ASSERT_EQ(2, c.Count());
    EXPECT_EQ(kStraightPathStart, c.flags[0]);
    EXPECT_EQ(kStraightPathEnd, c.flags[1]);
    EXPECT_EQ(0.25f, c.At(1)[2]);
    EXPECT_EQ(path.polys[0], c.refs[0]);
    // The end corner carries reference 0, because no polygon is entered after it.
    EXPECT_EQ(0u, c.refs[1]);
}

// An L: a column x 0..1 up to z 4 and a row z 3..4 out to x 4. The only
// corner of the shortest route is the L's inner corner (1, 3).
TEST(NavMeshStringPulling, AnLCorridorTurnsAtItsInnerCorner)
{
    // A height other than 0, so that a corner whose height was never filled in would show.
    const float height = 0.25f;
    const float columnMaxX = 1, rowMinZ = 3;
    TestNavMesh mesh(MakeNavMeshParams(2.0f));
    mesh.AddBaked(BakeNavMeshGrid({{0, 0, columnMaxX, 4, height}, {0, rowMinZ, 4, 4, height}}, {}, Cells(1, 2)));
    QueryPtr query = MakeQuery(mesh.Mesh());
    const float start[3] = {0.5f, height, 0.5f}, end[3] = {3.5f, height, 3.5f};
    const PathResult path = FindPath(*query, start, end);
    ASSERT_EQ(kNavMeshSuccess, path.finalizeStatus);
    // Four cells up the column and three more along the row. With tiles of 2 the corridor also
    // crosses tile borders.
    EXPECT_EQ(7u, path.polys.size());
    const Corners c = Pull(*query, start, end, path.polys);
    ASSERT_EQ(3, c.Count());
    EXPECT_EQ(kNavMeshSuccess, c.status);
    // A turn in the middle of a route carries no flag; only the two ends are marked.
    EXPECT_EQ(std::vector<unsigned char>({kStraightPathStart, 0, kStraightPathEnd}), c.flags);
    EXPECT_FLOAT_EQ(columnMaxX, c.At(1)[0]);
    EXPECT_FLOAT_EQ(height, c.At(1)[1]);
    EXPECT_FLOAT_EQ(rowMinZ, c.At(1)[2]);

    // Room for two points: the start, the corner, and the buffer is full.
    const Corners cut = Pull(*query, start, end, path.polys, 2);
    EXPECT_EQ(0x40000010u, cut.status);
    ASSERT_EQ(2, cut.Count());
    EXPECT_FLOAT_EQ(rowMinZ, cut.At(1)[2]);
}

// Two polygons 1 apart in one tile, joined by an off-mesh connection whose
// entry is at the start.
TEST(NavMeshStringPulling, AnOffMeshConnectionAtTheStartIsItsSecondCorner)
{
    struct Case
    {
        const char* name;
        float startX;
        int expectedFirstFlags;
    };
    // However close the start is to the entry, it stays a corner of its own while the two differ.
    // When they coincide, the two corners merge into one, which carries the connection's flag in
    // place of the start's.
    const Case cases[] = {{"start 0.0005 before the entry", 1.7995f, kStraightPathStart},
                          {"start on the entry", 1.8f, kStraightPathOffMeshConnection}};
    for (const Case& k : cases)
    {
        TestNavMesh mesh(MakeNavMeshParams(8.0f, 0.5f, 0.5f, 0.4f));
        NavTileSource s;
        s.bmax[0] = s.bmax[2] = 8;
        // The quads end at x = 2 and begin at x = 3, and neither names a neighbour, so the
        // connection is the only way across.
        s.polys = {MakeNavQuad(s.verts, 0, 0, 2, 2, 0), MakeNavQuad(s.verts, 3, 0, 5, 2, 0)};
        ASSERT_EQ(kNavMeshSuccess, mesh.Add(WriteNavMeshTile(s)));
        OffMeshConnectionParams p = {};
        // Entry and exit lie 0.2 inside the facing edges, 1.8 before x = 2 and 3.2 after x = 3, so
        // each end is over a polygon.
        p.pos0[0] = 1.8f;
        p.pos0[2] = 1;
        p.pos1[0] = 3.2f;
        p.pos1[2] = 1;
        p.costOverride = -1;
        p.direction = 1;
        p.flags = 1;
        const NavMeshPolyRef c = mesh->AddOffMeshConnection(p);
        ASSERT_NE(0u, c);
        QueryPtr query = MakeQuery(mesh.Mesh());
        const float start[3] = {k.startX, 0, 1}, end[3] = {4, 0, 1};
        const PathResult path = FindPath(*query, start, end);
        // The connection counts as a polygon of the corridor: ground, connection, ground.
        ASSERT_EQ(3u, path.polys.size()) << k.name;
        EXPECT_EQ(c, path.polys[1]) << k.name;
        const Corners corners = Pull(*query, start, end, path.polys);
        ASSERT_GE(corners.Count(), 3) << k.name;
        EXPECT_EQ(k.expectedFirstFlags, corners.flags[0]) << k.name;
        // With a separate start corner the entry comes second, otherwise it comes first.
        const int entry = k.expectedFirstFlags == kStraightPathStart ? 1 : 0;
        EXPECT_EQ(kStraightPathOffMeshConnection, corners.flags[entry]) << k.name;
        EXPECT_EQ(c, corners.refs[entry]) << k.name;
        EXPECT_FLOAT_EQ(1.8f, corners.At(entry)[0]) << k.name;
        EXPECT_EQ(kStraightPathEnd, corners.flags.back()) << k.name;
        // Counted from the back, because the number of corners differs between the cases: the last
        // is the end and the one before it the connection's exit.
        EXPECT_FLOAT_EQ(3.2f, corners.At(corners.Count() - 2)[0]) << k.name;
    }
}

// Baked paths against the shortest route (Tests/Support/Navigation) ----------

TEST(NavMeshBakedPaths, PulledPathsRoundABlockedBoxFollowTheShortestRoute)
{
    const float y = 0.5f;
    const float radius = 0.25f;
    // Grown by the radius of 0.25, the box covers x 2..4 and z 1..4. That falls exactly on the
    // cell lines, so the baked hole and the rectangle given to ShortestRoute have the same
    // corners.
    const NavBakeBox box = {2.25f, 1.25f, 3.75f, 3.75f};
    // Cases whose shortest route lies in the corridor the search picks: the
    // corridor of cells hugs the route (a diagonal through a staircase of
    // cells may be pulled through another staircase of equal search cost).
    // The ties are played on the builder's Recast bake, whose few large
    // polygons keep the corridor on the route (the game builder's
    // NavMeshBakedPaths test).
    struct Case
    {
        const char* name;
        float start[3];
        float end[3];
    };
    // Over the top the route is (1.5, 3.5), (2, 4), (4, 4), (4.5, 3.5), about 3.41 long. Under the
    // bottom it mirrors this by way of (2, 1) and (4, 1). The last case stays below z = 1 all the
    // way, so its route is just the two ends.
    const Case cases[] = {
        {"over the top", {1.5f, y, 3.5f}, {4.5f, y, 3.5f}},
        {"under the bottom", {1.5f, y, 1.5f}, {4.5f, y, 1.5f}},
        {"in sight", {0.5f, y, 0.5f}, {5.5f, y, 0.7f}},
    };
    TestNavMesh mesh(MakeNavMeshParams(3.0f));
    mesh.AddBaked(BakeNavMeshGrid({{0, 0, 6, 5, y}}, {box}, Cells(1, 3, radius)));
    // A floor of 6 by 5 in tiles of 3 needs two tiles each way, so these routes are pulled across
    // tile borders.
    EXPECT_EQ(4, mesh->GetTileCount());
    QueryPtr query = MakeQuery(mesh.Mesh());
    for (const Case& c : cases)
    {
        const std::vector<shortest_routes::Point2> expected = shortest_routes::ShortestRoute(
            {c.start[0], c.start[2]}, {c.end[0], c.end[2]},
            {{box.minX - radius, box.minZ - radius, box.maxX + radius, box.maxZ + radius}});
        const PathResult path = FindPath(*query, c.start, c.end);
        ASSERT_EQ(kNavMeshSuccess, path.finalizeStatus) << c.name;
        const Corners corners = Pull(*query, c.start, c.end, path.polys);
        // Equal counts must be certain before the loop, which indexes expected by the corner's
        // number.
        ASSERT_EQ(int(expected.size()), corners.Count()) << c.name;
        std::vector<shortest_routes::Point2> got;
        for (int i = 0; i < corners.Count(); ++i)
        {
            const float* corner = corners.At(i);
            got.push_back({corner[0], corner[2]});
            EXPECT_NEAR(expected[i].x, corner[0], 1e-4) << c.name << " corner " << i;
            EXPECT_NEAR(y, corner[1], 1e-4) << c.name << " corner " << i;
            EXPECT_NEAR(expected[i].z, corner[2], 1e-4) << c.name << " corner " << i;
        }
        EXPECT_NEAR(shortest_routes::RouteLength(expected), shortest_routes::RouteLength(got), 1e-4) << c.name;
    }
}

// Surface queries -----------------------------------------------------------------

TEST(NavMeshRaycast, RaysStopAtSolidEdgesAndRefusedNeighbours)
{
    TestNavMesh mesh(MakeNavMeshParams(8.0f));
    NavTileSource s;
    s.bmax[0] = s.bmax[2] = 8;
    NavTileSourcePoly a = MakeNavQuad(s.verts, 0, 0, 2, 2, 0);
    NavTileSourcePoly b = MakeNavQuad(s.verts, 2, 0, 4, 2, 0);
    // A neighbour is stored as its index plus one and 0 marks a solid edge. So a's edge at x = 2
    // names polygon 1 as 2, and b's edge there names polygon 0 as 1. Each side has to name the
    // other for the border to be open both ways.
    a.neis[2] = 2;
    b.neis[0] = 1;
    b.area = 1;
    b.flags = 2;
    s.polys = {a, b};
    NavMeshPolyRef tile = 0;
    ASSERT_EQ(kNavMeshSuccess, mesh.Add(WriteNavMeshTile(s), 1, &tile));
    // A polygon's index sits in the low bits of its reference, in the order of s.polys: a is 0, b
    // is 1.
    const NavMeshPolyRef refA = tile, refB = tile | 1;
    QueryPtr query = MakeQuery(mesh.Mesh());
    QueryFilter onlyA;
    // The mask has one bit per area, so 1 lets in area 0 alone and refuses b, whose area is 1.
    onlyA.areaMask = 1;
    QueryFilter both;
    struct Case
    {
        const char* name;
        float start[3];
        float end[3];
        const QueryFilter* filter;
        float t;
        float normalX, normalZ;
        NavMeshPolyRef hit;
        int pathCount;
    };
    // t is the share of the ray travelled, and 1 means that it arrived. From z = 1 towards z = -1
    // the edge at z = 0 is met half-way, at 0.5. The normal points back to the side the ray came
    // from. A solid edge reports polygon 0, a refused neighbour its own reference, and that
    // neighbour isn't counted in the path.
    const Case cases[] = {
        {"ends inside the start", {0.5f, 0, 0.5f}, {1.5f, 0, 1.5f}, &onlyA, 1.0f, 0, 0, refA, 1},
        {"leaves through a solid edge", {1, 0, 1}, {1, 0, -1}, &onlyA, 0.5f, 0, 1, 0, 1},
        {"meets a neighbour the filter refuses", {1, 0, 1}, {3, 0, 1}, &onlyA, 0.5f, -1, 0, refB, 1},
        {"crosses into the neighbour", {1, 0, 1}, {3, 0, 1}, &both, 1.0f, 0, 0, refB, 2},
    };
    for (const Case& c : cases)
    {
        NavMeshRaycastResult hit;
        NavMeshPolyRef path[8];
        int count = 0;
        EXPECT_EQ(kNavMeshSuccess, query->Raycast(refA, c.start, c.end, *c.filter, &hit, path, &count, 8)) << c.name;
        EXPECT_FLOAT_EQ(c.t, hit.t) << c.name;
        EXPECT_FLOAT_EQ(c.normalX, hit.normalX) << c.name;
        EXPECT_FLOAT_EQ(c.normalZ, hit.normalZ) << c.name;
        EXPECT_EQ(c.hit, hit.hitPoly) << c.name;
        EXPECT_EQ(c.pathCount, count) << c.name;
        EXPECT_EQ(refA, path[0]) << c.name;
    }
}

// All four walls are equally far from the centre, so which of them is reported depends on the
// order of the search. The checks accept any wall and derive the normal from the hit.
TEST(NavMeshDistanceToWall, TheMiddleOfAFourByFourRoomIsTwoFromItsWalls)
{
    TestNavMesh mesh(MakeNavMeshParams(4.0f));
    mesh.AddBaked(BakeNavMeshGrid({{0, 0, 4, 4, 0}}, {}, Cells(1, 4)));
    QueryPtr query = MakeQuery(mesh.Mesh());
    const float centre[3] = {2, 0, 2};
    const NavMeshPolyRef start = Nearest(*query, centre);
    float distance = 0, hit[3], normal[3];
    uint32_t flags = 0;
    EXPECT_EQ(kNavMeshSuccess, query->FindDistanceToWall(start, centre, QueryFilter(), &distance, hit, normal, &flags));
    EXPECT_FLOAT_EQ(2.0f, distance);
    EXPECT_EQ(1u, flags);
    const bool onWall = hit[0] == 0 || hit[0] == 4 || hit[2] == 0 || hit[2] == 4;
    EXPECT_TRUE(onWall) << hit[0] << " " << hit[2];
    // The normal is the unit vector from the wall to the centre: for a hit at (0, 0, 2) it is (2 -
    // 0) / 2 = 1 along x and 0 along z.
    EXPECT_FLOAT_EQ((centre[0] - hit[0]) / 2, normal[0]);
    EXPECT_FLOAT_EQ(0.0f, normal[1]);
    EXPECT_FLOAT_EQ((centre[2] - hit[2]) / 2, normal[2]);
}

// With one node the search sees only its start polygon, an inner cell with
// no wall: the outputs are still written and the result says partial.
TEST(NavMeshDistanceToWall, NoWallInReachIsAPartialResultWithItsOutputsWritten)
{
    TestNavMesh mesh(MakeNavMeshParams(4.0f));
    mesh.AddBaked(BakeNavMeshGrid({{0, 0, 4, 4, 0}}, {}, Cells(1, 4)));
    QueryPtr query = MakeQuery(mesh.Mesh(), 1);
    const float centre[3] = {1.5f, 0, 1.5f};
    const NavMeshPolyRef start = Nearest(*query, centre);
    // 99 can't be a result here, so a value left unwritten would be noticed.
    float distance = 0, hit[3] = {99, 99, 99}, normal[3] = {99, 99, 99};
    const NavMeshStatus status =
        query->FindDistanceToWall(start, centre, QueryFilter(), &distance, hit, normal, nullptr);
    EXPECT_EQ(kNavMeshSuccess | kNavMeshPartialResult | kNavMeshOutOfNodes, status);
    // The search keeps its best distance squared, beginning at FLT_MAX. With no wall to lower it,
    // the root of that start value comes out, and the hit is the centre itself with a zero normal.
    EXPECT_EQ(std::sqrt(FLT_MAX), distance);
    EXPECT_EQ(1.5f, hit[0]);
    EXPECT_EQ(0.0f, hit[1]);
    EXPECT_EQ(1.5f, hit[2]);
    EXPECT_EQ(0.0f, normal[0]);
    EXPECT_EQ(0.0f, normal[2]);
}

// Covers lookups that miss and hit, a move that meets a wall, and the height on a connection,
// which has two ends in place of a surface.
TEST(NavMeshSurface, NearestPolygonsHeightsAndMoves)
{
    TestNavMesh mesh(MakeNavMeshParams(4.0f));
    mesh.AddBaked(BakeNavMeshGrid({{0, 0, 4, 2, 1.0f}}, {}, Cells(1, 4)));
    QueryPtr query = MakeQuery(mesh.Mesh());

    // A box that touches nothing.
    const float away[3] = {10, 0, 10}, extents[3] = {1, 1, 1};
    // Starts with values that aren't 0, to show that a miss clears both outputs. Its status is
    // still success, so a caller must test the reference.
    NavMeshPolyRef ref = 5;
    float point[3] = {7, 7, 7};
    EXPECT_EQ(kNavMeshSuccess, query->FindNearestPoly(away, extents, QueryFilter(), &ref, point));
    EXPECT_EQ(0u, ref);
    EXPECT_EQ(0.0f, point[0]);
    EXPECT_EQ(0.0f, point[1]);
    EXPECT_EQ(0.0f, point[2]);

    // Above a polygon: the point below on its surface.
    const float above[3] = {2.5f, 1.5f, 0.5f};
    ASSERT_EQ(kNavMeshSuccess, query->FindNearestPoly(above, extents, QueryFilter(), &ref, point));
    EXPECT_NE(0u, ref);
    EXPECT_FLOAT_EQ(1.0f, point[1]);
    EXPECT_FLOAT_EQ(2.5f, point[0]);

    // Moving towards a point behind the wall at z = 2 ends on the wall
    // nearest the target.
    const float from[3] = {0.5f, 1, 0.5f}, to[3] = {1.5f, 1, 3.0f};
    float moved[3];
    NavMeshPolyRef visited[16];
    int visitedCount = 0;
    EXPECT_EQ(kNavMeshSuccess, query->MoveAlongSurface(Nearest(*query, from), from, to, QueryFilter(), moved, visited,
                                                       &visitedCount, 16));
    EXPECT_FLOAT_EQ(1.5f, moved[0]);
    EXPECT_FLOAT_EQ(2.0f, moved[2]);
    EXPECT_GE(visitedCount, 2);
    // The list of visited polygons begins with the start polygon, even when the move leaves it.
    EXPECT_EQ(Nearest(*query, from), visited[0]);

    // An off-mesh connection's height half-way is the mean of its ends.
    TestNavMesh two(MakeNavMeshParams(4.0f, 0.5f, 0.5f, 0.4f));
    two.Add(WriteNavMeshTile(MakeQuadTile(0, 0, 4, 0, 0, 4, 4, 0)));
    two.Add(WriteNavMeshTile(MakeQuadTile(1, 0, 4, 4, 0, 8, 4, 2.0f, {})));
    OffMeshConnectionParams p = {};
    p.pos0[0] = 3;
    p.pos0[2] = 1;
    p.pos1[0] = 5;
    p.pos1[1] = 2;
    p.pos1[2] = 1;
    p.costOverride = -1;
    p.flags = 1;
    const NavMeshPolyRef c = two->AddOffMeshConnection(p);
    ASSERT_NE(0u, two->GetOffMeshConnection(c)->ref1);
    QueryPtr twoQuery = MakeQuery(two.Mesh());
    // x = 4 is half-way from the end at x = 3, height 0, to the end at x = 5, height 2, which
    // gives 1.
    const float mid[3] = {4, 1, 1};
    float h = 0;
    EXPECT_EQ(kNavMeshSuccess, twoQuery->GetPolyHeight(c, mid, &h));
    EXPECT_FLOAT_EQ(1.0f, h);
}

// An edge that is only partly covered by a neighbour must come back in two pieces, a portal and a
// wall. Passing an array for references decides whether portals are listed at all.
TEST(NavMeshSurface, WallSegmentsOfAHalfCoveredBorderEdge)
{
    // The neighbour covers z 2 to 4 of the border at x = 4; the edge runs
    // from z 4 to 0, so the link spans bytes 0 to 127.
    TestNavMesh mesh(MakeNavMeshParams(4.0f));
    NavMeshPolyRef a = 0;
    ASSERT_EQ(kNavMeshSuccess, mesh.Add(WriteNavMeshTile(MakeQuadTile(0, 0, 4, 0, 0, 4, 4, 0)), 1, &a));
    ASSERT_EQ(kNavMeshSuccess, mesh.Add(WriteNavMeshTile(MakeQuadTile(1, 0, 4, 4, 2, 8, 4, 0))));
    const NavMeshLink* link = mesh->GetFirstLink(a);
    ASSERT_NE(nullptr, link);
    EXPECT_EQ(0, link->bmin);
    // Half of the edge is 0.5 * 255 = 127.5, stored as the whole byte 127.
    EXPECT_EQ(127, link->bmax);
    QueryPtr query = MakeQuery(mesh.Mesh());
    float segs[16 * 6];
    NavMeshPolyRef refs[16];
    int count = 0;
    // Without an array for references only solid segments are returned.
    ASSERT_EQ(kNavMeshSuccess, query->GetPolyWallSegments(a, QueryFilter(), segs, nullptr, &count, 16));
    // Three solid edges and the uncovered part of the border.
    ASSERT_EQ(4, count);
    bool found = false;
    // A segment is six floats, its two end points. Both ends at x = 4 pick out the one on the
    // shared border.
    for (int i = 0; i < count; ++i)
        if (segs[i * 6] == 4 && segs[i * 6 + 3] == 4)
        {
            found = true;
            // The byte and not the neighbour's corner sets the split: 4 - 4 * 127 / 255 is about
            // 2.008, a little beyond the true border at z = 2.
            EXPECT_NEAR(4 - 4 * 127.0f / 255, segs[i * 6 + 2], 1e-5);
            EXPECT_NEAR(0, segs[i * 6 + 5], 1e-6);
        }
    EXPECT_TRUE(found);
    // Now the portal is listed too, with its neighbour's reference, while walls have 0: four walls
    // and one portal.
    ASSERT_EQ(kNavMeshSuccess, query->GetPolyWallSegments(a, QueryFilter(), segs, refs, &count, 16));
    EXPECT_EQ(5, count);
    int portals = 0;
    for (int i = 0; i < count; ++i)
        portals += refs[i] != 0;
    EXPECT_EQ(1, portals);
    // Too small a buffer is filled as far as it goes, and the count tells what was written, 2 and
    // not the 5 there are.
    EXPECT_EQ(0x40000010u, query->GetPolyWallSegments(a, QueryFilter(), segs, refs, &count, 2));
    EXPECT_EQ(2, count);
}

// On a strip one cell wide each polygon can be reached only through the one before it, so both the
// order and the parents are fixed.
TEST(NavMeshSurface, LocalNeighbourhoodStaysWithinItsRadius)
{
    TestNavMesh mesh(MakeNavMeshParams(4.0f));
    mesh.AddBaked(BakeNavMeshGrid({{0, 0, 8, 1, 0}}, {}, Cells(1, 4)));
    QueryPtr query = MakeQuery(mesh.Mesh());
    const float centre[3] = {0.5f, 0, 0.5f};
    NavMeshPolyRef refs[16], parents[16];
    int count = 0;
    EXPECT_EQ(kNavMeshSuccess, query->FindLocalNeighbourhood(Nearest(*query, centre), centre, 2.2f, QueryFilter(), refs,
                                                             parents, &count, 16));
    // Portals at x = 1 and 2 lie within 2.2 of x = 0.5; the one at 3 does not.
    EXPECT_EQ(3, count);
    // The start comes first and has no parent.
    EXPECT_EQ(0u, parents[0]);
    for (int i = 1; i < count; ++i)
        EXPECT_EQ(refs[i - 1], parents[i]);
}
} // namespace

namespace
{
// A search cut short ends at the farthest polygon of an earlier corridor
// that it reached.
TEST(NavMeshPathSearch, PartialFinaliseEndsOnTheEarlierCorridor)
{
    TestNavMesh mesh(MakeNavMeshParams(4.0f));
    mesh.AddBaked(BakeNavMeshGrid({{0, 0, 16, 1, 0}}, {}, Cells(1, 4)));
    QueryPtr query = MakeQuery(mesh.Mesh());
    const float start[3] = {0.5f, 0, 0.5f}, end[3] = {15.5f, 0, 0.5f};
    const PathResult full = FindPath(*query, start, end);
    ASSERT_EQ(16u, full.polys.size());

    // Reuses the ends of the full corridor, so the second search closes polygons in the same line
    // as the corridor it is compared with.
    ASSERT_EQ(kNavMeshInProgress,
              query->InitSlicedFindPath(full.polys.front(), full.polys.back(), start, end, QueryFilter()));
    ASSERT_EQ(kNavMeshInProgress, query->UpdateSlicedFindPath(4, nullptr));
    int count = 0;
    // An earlier corridor of length 0 is refused, and the refusal must leave the running search as
    // it was, because the next call finalises that same search.
    EXPECT_EQ(kNavMeshFailure, query->FinalizeSlicedFindPathPartial(full.polys.data(), 0, &count));
    ASSERT_EQ(kNavMeshSuccess, query->FinalizeSlicedFindPathPartial(full.polys.data(), int(full.polys.size()), &count));
    // Four polygons closed, the fifth reached: the corridor's first five.
    ASSERT_EQ(5, count);
    std::vector<NavMeshPolyRef> path(count);
    int written = 0;
    ASSERT_EQ(kNavMeshSuccess, query->GetPathResult(path.data(), &written, count));
    EXPECT_EQ(std::vector<NavMeshPolyRef>(full.polys.begin(), full.polys.begin() + 5), path);
}

// A quad sloping up along x (height = x): inside, the surface's height; just
// outside, the height of the nearest detail edge.
TEST(NavMeshSurface, HeightsOutsideTheDetailTrianglesComeFromTheNearestEdge)
{
    TestNavMesh mesh(MakeNavMeshParams(4.0f));
    NavTileSource s;
    s.bmax[0] = s.bmax[2] = 4;
    // The slope reaches height 2 at x = 2, so the tile's bounds have to be raised to contain it.
    s.bmax[1] = 2;
    s.polys = {MakeNavQuad(s.verts, 0, 0, 2, 2, 0)};
    // Vertices are packed as x, y, z; copying x into y makes the slope.
    for (size_t v = 0; v < s.verts.size(); v += 3)
        s.verts[v + 1] = s.verts[v];
    NavMeshPolyRef tile = 0;
    ASSERT_EQ(kNavMeshSuccess, mesh.Add(WriteNavMeshTile(s), 1, &tile));
    QueryPtr query = MakeQuery(mesh.Mesh());
    struct Case
    {
        float x, z, height;
    };
    // The first two points are inside, where the height equals x. (2.1, 1) takes the edge at x = 2
    // and gives 2, (-0.1, 1) takes the one at x = 0 and gives 0, and (1.5, 2.3) drops to the edge
    // at z = 2, where x is still 1.5.
    const Case cases[] = {
        {1.0f, 1.0f, 1.0f}, {0.5f, 1.5f, 0.5f}, {2.1f, 1.0f, 2.0f}, {-0.1f, 1.0f, 0.0f}, {1.5f, 2.3f, 1.5f}};
    for (const Case& c : cases)
    {
        // Far above the surface, to show that the point's own height has no effect on the answer.
        const float pos[3] = {c.x, 5.0f, c.z};
        float h = -1;
        EXPECT_EQ(kNavMeshSuccess, query->GetPolyHeight(tile, pos, &h));
        EXPECT_FLOAT_EQ(c.height, h) << c.x << ", " << c.z;
    }
}
// Recorded searches -------------------------------------------------------------

// The searches' results on meshes of many tiles, partial border portals, areas
// of different costs, refused areas, an off-mesh connection, a starved pool
// and small slices, hashed bit for bit as the search gave them when its
// results were taken as the reference: a change to how the search reads the
// mesh must leave every status, polygon and corner as it was.
struct RecordedSearch
{
    const char* name;
    int mesh;          // 0: 64 tiles round 12 boxes; 1: the same with areas 0 to 2; 2: two linked islands
    int maxNodes;      // of the query
    int slice;         // iterations per update; 0: all at once
    uint32_t mask;     // of the filter
    uint64_t expected; // the hash of all results
};

// Folds each byte in by xor and multiply. The running value goes in and comes out, so calls chain
// and their order counts; a size of 0 leaves it unchanged. It works on raw bits, so even 0.0 and
// -0.0 differ, and a change here would invalidate each recorded hash.
uint64_t HashIn(uint64_t h, const void* data, size_t size)
{
    const unsigned char* bytes = static_cast<const unsigned char*>(data);
    for (size_t i = 0; i < size; ++i)
        h = (h ^ bytes[i]) * 1099511628211ull;
    return h;
}

// Every polygon's area becomes its index modulo 3 (flags 1 << area).
void SpreadAreas(std::vector<NavBakedTile>& tiles)
{
    for (NavBakedTile& t : tiles)
    {
        int32_t polyCount = 0, vertCount = 0;
        // Tile data is a plain byte buffer, so values are copied in and out instead of being read
        // through a cast pointer, which would need them aligned.
        std::memcpy(&polyCount, t.data.data() + 20, 4);
        std::memcpy(&vertCount, t.data.data() + 24, 4);
        for (int p = 0; p < polyCount; ++p)
        {
            // The polygons follow 72 bytes and the vertices at 12 bytes each, and take 32 bytes
            // apiece. With 10 vertices, polygon 2 begins at 72 + 120 + 64 = 256, its flags at 280
            // and its area at 285. These offsets must follow the tile format.
            unsigned char* poly = t.data.data() + 72 + 12 * vertCount + 32 * p;
            const uint8_t area = uint8_t(p % 3);
            const uint32_t flags = 1u << area;
            std::memcpy(poly + 24, &flags, 4);
            poly[29] = area;
        }
    }
}

// Builds the case's mesh, lists its polygons with a centre for each, runs 300 searches between
// pairs drawn from a fixed sequence, and hashes what every step returns. The mesh, the order of
// the list and the order of the draws all feed the result, so changing one of them changes the
// hash even if the search is untouched.
uint64_t RunRecordedSearches(const RecordedSearch& c)
{
    // Only one of these two holds the mesh in a given case. Both are declared ahead of the query,
    // which must be destroyed before them.
    std::unique_ptr<TestNavMesh> owned;
    CrowdSceneMesh islands;
    NavMesh* mesh = nullptr;
    if (c.mesh == 2)
    {
        islands = MakeCrowdScene(CrowdScene::kLinkedIslands);
        mesh = &islands.mesh->Mesh();
    }
    else
    {
        owned = std::make_unique<TestNavMesh>(MakeNavMeshParams(4.0f, 1.0f));
        std::vector<NavBakeBox> boxes;
        for (int i = 0; i < 12; ++i)
        {
            // Scatters the boxes without a random source. Box 4 gets x = 2 + 28 % 26 = 4 and z = 2
            // + 44 % 26 = 20; grown by the radius of 0.25 it covers x 4..7 and z 20..22, whole
            // cells again.
            const float x = 2.0f + float((i * 7) % 26), z = 2.0f + float((i * 11) % 26);
            boxes.push_back({x + 0.25f, z + 0.25f, x + 2.75f, z + 0.75f + float(i % 3)});
        }
        std::vector<NavBakedTile> tiles = BakeNavMeshGrid({{0, 0, 32, 32, 0}}, boxes, Cells(1, 4, 0.25f));
        // The areas are patched into the baked bytes, so this has to come before the tiles are
        // added to the mesh.
        if (c.mesh == 1)
            SpreadAreas(tiles);
        owned->AddBaked(tiles);
        mesh = &owned->Mesh();
    }
    QueryPtr query(CreateNavMeshQuery(mesh, c.maxNodes));
    QueryFilter filter;
    // One bit per area: 0x5 has bits 0 and 2 set, which lets in areas 0 and 2 and refuses area 1.
    filter.areaMask = c.mask;
    filter.areaCost[1] = 2.5f;
    filter.areaCost[2] = 0.7f;

    // Parallel lists: centres[i] belongs to refs[i], so the two must grow together.
    std::vector<NavMeshPolyRef> refs;
    std::vector<std::array<float, 3>> centres;
    for (int t = 0; t < mesh->GetMaxTiles(); ++t)
    {
        const NavMeshTile* tile = mesh->GetTile(t);
        // A slot without a header holds no tile.
        if (!tile->header)
            continue;
        for (int p = 0; p < tile->header->polyCount; ++p)
        {
            refs.push_back(mesh->GetTileRef(tile) | NavMeshPolyRef(p));
            std::array<float, 3> centre = {0, 0, 0};
            const NavMeshPoly& poly = tile->polys[p];
            for (int v = 0; v < poly.vertCount; ++v)
                for (int k = 0; k < 3; ++k)
                    centre[k] += tile->verts[poly.verts[v] * 3 + k] / poly.vertCount;
            centres.push_back(centre);
        }
    }
    if (c.mesh == 2)
        refs.push_back(islands.link), centres.push_back({3.8f, 0, 2});

    uint64_t h = 1469598103934665603ull;
    uint32_t seed = 7;
    // Unsigned arithmetic wraps, so the sequence is the same everywhere. The low bits of such a
    // generator repeat after short periods, which is why the draws below shift 8 of them away.
    auto next = [&seed] { return seed = seed * 1664525u + 1013904223u; };
    for (int r = 0; r < 300; ++r)
    {
        // a is drawn before b. They may be equal, and under a mask either may lie in a refused
        // area; such searches belong to the record too.
        const size_t a = (next() >> 8) % refs.size(), b = (next() >> 8) % refs.size();
        const float* sp = centres[a].data();
        const float* ep = centres[b].data();
        NavMeshStatus status = query->InitSlicedFindPath(refs[a], refs[b], sp, ep, filter);
        h = HashIn(h, &status, sizeof(status));
        while (NavMeshStatusInProgress(status))
        {
            int done = 0;
            status = query->UpdateSlicedFindPath(c.slice > 0 ? c.slice : 65535, &done);
            // The work done by each update is hashed as well, so a sliced run has another hash
            // than the same search done at once, even when the paths agree.
            h = HashIn(h, &done, sizeof(done));
        }
        h = HashIn(h, &status, sizeof(status));
        int count = 0;
        status = query->FinalizeSlicedFindPath(&count);
        h = HashIn(h, &status, sizeof(status));
        // A failed search adds its statuses and nothing more, as there is no corridor to fetch.
        if (NavMeshStatusFailed(status))
            continue;
        std::vector<NavMeshPolyRef> path(size_t(std::max(count, 1)));
        int written = 0;
        status = query->GetPathResult(path.data(), &written, int(path.size()));
        // Trimmed to what was written, so that unused slots can't reach the hash or the string
        // pulling.
        path.resize(size_t(written));
        h = HashIn(h, &status, sizeof(status));
        h = HashIn(h, path.data(), path.size() * sizeof(NavMeshPolyRef));
        // With room for 24 corners, a route with more is cut, and its status and first corners are
        // hashed as they stand.
        const Corners corners = Pull(*query, sp, ep, path, 24);
        h = HashIn(h, &corners.status, sizeof(corners.status));
        h = HashIn(h, corners.points.data(), corners.points.size() * sizeof(float));
        h = HashIn(h, corners.flags.data(), corners.flags.size());
        h = HashIn(h, corners.refs.data(), corners.refs.size() * sizeof(NavMeshPolyRef));
    }
    return h;
}

// A mismatch says that something in a case changed but not which search or step; comparing the
// running hash after each search narrows it down.
TEST(NavMeshPathSearch, RecordedSearchesGiveTheirRecordedResults)
{
    const RecordedSearch cases[] = {
        {"64 tiles", 0, 2048, 0, 0xFFFFFFFFu, 0x35d99326e7d28cc2ull},
        {"64 tiles in slices of 7", 0, 2048, 7, 0xFFFFFFFFu, 0xef48c07524522d09ull},
        {"64 tiles, 48 nodes", 0, 48, 0, 0xFFFFFFFFu, 0xda98e8046e1e6cb1ull},
        {"areas of three costs", 1, 2048, 0, 0xFFFFFFFFu, 0x987710fd931966adull},
        {"area 1 refused", 1, 2048, 0, 0x5u, 0x4d94de66e6a5888bull},
        {"linked islands", 2, 512, 0, 0xFFFFFFFFu, 0x5bd4786afed2b048ull},
        {"linked islands in slices of 2", 2, 512, 2, 0xFFFFFFFFu, 0xbc3e99d41b18427cull},
    };
    for (const RecordedSearch& c : cases)
        EXPECT_EQ(c.expected, RunRecordedSearches(c)) << c.name;
}

} // namespace
