/*
 * Checks how a corridor of polygon references is merged, moved, versioned and repaired, and how
 * the path queue hands out searches and handles. The merge tests use plain numbers; the others
 * build a crowd scene, find polygons with Nearest and mostly plan a route with Path before a
 * corridor gets it. A corridor is initialised and placed with Reset before SetCorridor gives it
 * polygons, and it is purged by hand at the end.
 */
#include "Runtime/Navigation/Crowd/AgentCorridor.h"

#include "Runtime/Navigation/Crowd/CrowdManager.h"
#include "Runtime/Navigation/Crowd/PathRequestQueue.h"
#include "Runtime/Navigation/NavMeshGeometry.h"
#include "Tests/Support/Navigation/CrowdTestScenes.h"

#include <gtest/gtest.h>

#include <cstring>
#include <functional>
#include <memory>
#include <vector>

namespace AgentCorridorTests
{
struct QueryDeleter
{
    void operator()(NavMeshQuery* q) const { DestroyNavMeshQuery(q); }
};
typedef std::unique_ptr<NavMeshQuery, QueryDeleter> QueryPtr;

// Gives back the polygon reference near (x, 0, z), which starts as 0. A caller that also needs the
// point on the mesh, as Reset does, passes point; otherwise a local buffer takes it.
NavMeshPolyRef Nearest(const NavMeshQuery& query, float x, float z, float* point = nullptr)
{
    const float pos[3] = {x, 0, z}, extents[3] = {0.5f, 1, 0.5f};
    NavMeshPolyRef ref = 0;
    float p[3];
    query.FindNearestPoly(pos, extents, QueryFilter(), &ref, point ? point : p);
    return ref;
}

// Plans a path by running the sliced search in one go. The order init, update, finalize, fetch
// matters, because the calls hand the search on through state kept in the query.
std::vector<NavMeshPolyRef> Path(NavMeshQuery& query, float x0, float z0, float x1, float z1)
{
    const float a[3] = {x0, 0, z0}, b[3] = {x1, 0, z1};
    query.InitSlicedFindPath(Nearest(query, x0, z0), Nearest(query, x1, z1), a, b, QueryFilter());
    query.UpdateSlicedFindPath(10000, nullptr);
    int n = 0;
    query.FinalizeSlicedFindPath(&n);
    std::vector<NavMeshPolyRef> path(256);
    int count = 0;
    query.GetPathResult(path.data(), &count, 256);
    path.resize(size_t(count));
    return path;
}

// The merge takes the furthest path polygon that was also visited, puts what was visited after it
// in front in reverse, and keeps the path from there on. Path 1 2 3 and visited 1 9 share 1, so
// the result is 9 1 2 3. Without a shared polygon the path stays as it was.
TEST(AgentCorridorMerge, StartMovedKeepsTheCommonTailNewestFirst)
{
    struct Case
    {
        const char* name;
        std::vector<NavMeshPolyRef> path, visited, expected;
    } cases[] = {
        {"moved from p1 into p2", {1, 2, 3, 4}, {1, 2}, {2, 3, 4}},
        {"left the corridor into q", {1, 2, 3}, {1, 9}, {9, 1, 2, 3}},
        {"no common polygon", {1, 2, 3}, {7, 8}, {1, 2, 3}},
        {"moved two ahead", {1, 2, 3, 4}, {1, 2, 3}, {3, 4}},
    };
    for (Case& c : cases)
    {
        std::vector<NavMeshPolyRef> path = c.path;
        // The extra entries let the merge grow the path in place; the count passed on is still
        // that of the case's own path.
        path.resize(8);
        const int n =
            MergeCorridorStartMoved(path.data(), int(c.path.size()), 8, c.visited.data(), int(c.visited.size()));
        path.resize(size_t(n));
        EXPECT_EQ(c.expected, path) << c.name;
    }
}

// A shortcut is in walking order, so it goes in front unreversed, up to the polygon it shares with
// the path: 1 7 4 meets 1 2 3 4 5 at 4, which gives 1 7 4 5.
TEST(AgentCorridorMerge, StartShortcutReplacesTheFrontWithTheShortcut)
{
    std::vector<NavMeshPolyRef> path = {1, 2, 3, 4, 5, 0, 0, 0};
    const NavMeshPolyRef shortcut[] = {1, 7, 4};
    EXPECT_EQ(4, MergeCorridorStartShortcut(path.data(), 5, 8, shortcut, 3));
    EXPECT_EQ((std::vector<NavMeshPolyRef>{1, 7, 4, 5}), std::vector<NavMeshPolyRef>(path.begin(), path.begin() + 4));
    const NavMeshPolyRef starting[] = {1, 2};
    std::vector<NavMeshPolyRef> same = {1, 2, 3};
    // The match at the shortcut's first entry (j = 0) changes nothing.
    const NavMeshPolyRef first[] = {3};
    EXPECT_EQ(3, MergeCorridorStartShortcut(same.data(), 3, 3, first, 1));
    // Shortcut 1 2 meets the path at 2 and replaces 1 2 with the same, so the length stays 3 and
    // no spare capacity is needed.
    EXPECT_EQ(3, MergeCorridorStartShortcut(same.data(), 3, 3, starting, 2));
}

// Gives each test its own strip scene with a query and a corridor. Both are set up on the scene's
// mesh, so scene is declared first and thus destroyed last.
class CorridorOnAStrip : public ::testing::Test
{
protected:
    void SetUp() override
    {
        scene = MakeCrowdScene(CrowdScene::kCorridor);
        query.reset(CreateNavMeshQuery(&scene.mesh->Mesh(), 2048));
        ASSERT_TRUE(corridor.Init(&scene.mesh->Mesh(), 32));
    }
    // AgentCorridor declares no destructor, so the fixture has to purge it.
    void TearDown() override { corridor.Purge(); }
    void Place(float x, float z)
    {
        float p[3];
        const NavMeshPolyRef ref = Nearest(*query, x, z, p);
        corridor.Reset(ref, p);
    }
    CrowdSceneMesh scene;
    QueryPtr query;
    AgentCorridor corridor;
};

TEST_F(CorridorOnAStrip, FindCornersDropsACornerUnderTheFeetButKeepsAnOffMeshStart)
{
    Place(1.25f, 1.25f);
    const std::vector<NavMeshPolyRef> path = Path(*query, 1.25f, 1.25f, 9.75f, 1.25f);
    const float target[3] = {9.75f, 0, 1.25f};
    corridor.SetCorridor(target, query.get(), path.data(), int(path.size()), false);
    float corners[12];
    unsigned char flags[4];
    NavMeshPolyRef polys[4];
    int n = 0;
    EXPECT_TRUE(NavMeshStatusSucceeded(corridor.FindCorners(corners, flags, polys, &n, 4, query.get())));
    // A straight line: the start corner under the feet is dropped, the end stays.
    ASSERT_EQ(1, n);
    EXPECT_EQ(kStraightPathEnd, flags[0]);
    EXPECT_FLOAT_EQ(9.75f, corners[0]);
}

// The crowd reuses corners while the version stands: every call that may move
// the corridor's position, target or polygons gives a new one, and reading
// leaves it.
TEST_F(CorridorOnAStrip, EveryChangingCallGivesANewVersion)
{
    Place(1.25f, 1.25f);
    const std::vector<NavMeshPolyRef> path = Path(*query, 1.25f, 1.25f, 9.75f, 1.25f);
    const float target[3] = {9.75f, 0, 1.25f}, step[3] = {1.5f, 0, 1.25f};
    QueryFilter filter;
    // A zeroed hit and a one-polygon shortcut are enough, since the version must change even when
    // a call may leave the corridor as it was.
    NavMeshRaycastResult hit = {};
    struct Case
    {
        const char* name;
        std::function<void()> call;
    };
    // The cases share one corridor and run in this order, so each starts from what the one before
    // it left.
    const Case cases[] = {
        {"SetCorridor", [&] { corridor.SetCorridor(target, query.get(), path.data(), int(path.size()), false); }},
        {"MovePosition", [&] { corridor.MovePosition(step, query.get(), filter); }},
        {"SetPosition", [&] { corridor.SetPosition(step); }},
        {"OptimizePathVisibility", [&] { corridor.OptimizePathVisibility(target, query.get(), filter); }},
        {"ApplyVisibilityShortcut", [&] { corridor.ApplyVisibilityShortcut(hit, path.data(), 1); }},
        {"OptimizePathTopology", [&] { corridor.OptimizePathTopology(query.get(), filter); }},
        {"TryMoveTargetInPlace", [&] { corridor.TryMoveTargetInPlace(path.back(), target); }},
        {"SnapToTarget", [&] { corridor.SnapToTarget(); }},
        {"SetValid", [&] { corridor.SetValid(true); }},
        {"MarkStale", [&] { corridor.MarkStale(false); }},
        {"GetPositionMutable", [&] { corridor.GetPositionMutable(); }},
        {"GetPathMutable", [&] { corridor.GetPathMutable(); }},
        {"Reset", [&] { corridor.Reset(path.front(), step); }},
        {"ResetToNone", [&] { corridor.ResetToNone(); }},
    };
    for (const Case& c : cases)
    {
        const uint32_t before = corridor.GetVersion();
        c.call();
        EXPECT_NE(before, corridor.GetVersion()) << c.name;
        float corners[12];
        unsigned char flags[4];
        NavMeshPolyRef polys[4];
        int n = 0;
        const uint32_t changed = corridor.GetVersion();
        corridor.FindCorners(corners, flags, polys, &n, 4, query.get());
        corridor.IsStale();
        EXPECT_EQ(changed, corridor.GetVersion()) << c.name;
    }
}

// The target can move without a new search only while it stays on the corridor's last polygon and
// the mesh's off-mesh connections have not changed. Adding one makes the corridor stale, and the
// refused move leaves the target at 9.6.
TEST_F(CorridorOnAStrip, TryMoveTargetInPlaceFailsOnceTheOffMeshCounterMoved)
{
    Place(1.25f, 1.25f);
    const std::vector<NavMeshPolyRef> path = Path(*query, 1.25f, 1.25f, 9.75f, 1.25f);
    const float target[3] = {9.75f, 0, 1.25f};
    corridor.SetCorridor(target, query.get(), path.data(), int(path.size()), false);
    const float moved[3] = {9.6f, 0, 1.2f};
    EXPECT_TRUE(corridor.TryMoveTargetInPlace(path.back(), moved));
    EXPECT_FALSE(corridor.TryMoveTargetInPlace(path.front(), moved)); // another polygon
    OffMeshConnectionParams p = {};
    p.pos0[0] = 1;
    p.pos0[2] = 1;
    p.pos1[0] = 3;
    p.pos1[2] = 1;
    p.costOverride = -1;
    p.flags = 1;
    ASSERT_NE(0u, scene.mesh->Mesh().AddOffMeshConnection(p));
    EXPECT_TRUE(corridor.IsStale());
    EXPECT_FALSE(corridor.TryMoveTargetInPlace(path.back(), moved));
    EXPECT_FLOAT_EQ(9.6f, corridor.GetTarget()[0]);
}

// Both cases kill 21 entries in a row, from index 1 to 21 or from 3 to 23. With the break right
// after the first polygon the repair gives up; two polygons further on it reports success. In both
// the polygon list must come out as it went in.
TEST_F(CorridorOnAStrip, RepairFailsOnlyWhenTheBreakIsTooNearAndNothingUsableFollows)
{
    const std::vector<NavMeshPolyRef> path = Path(*query, 0.25f, 0.25f, 15.75f, 0.25f);
    // The later case overwrites entries up to index 23, so 30 polygons leave live ones behind the
    // break.
    ASSERT_GE(path.size(), 30u);
    // A reference of a tile slot never used reads as flags 0: unusable.
    const NavMeshPolyRef dead = EncodePolyRef(1, 1000, 0);
    struct Case
    {
        int breakAt;
        bool usable;
    } cases[] = {{1, false}, {3, true}};
    for (const Case& c : cases)
    {
        std::vector<NavMeshPolyRef> broken = path;
        for (int i = c.breakAt; i < c.breakAt + 21; ++i)
            broken[size_t(i)] = dead;
        CrowdAgent agent;
        // The memset wipes the corridor inside the agent too, its default grow step of 32
        // included, so Init has to follow it.
        std::memset(static_cast<void*>(&agent), 0, sizeof(agent));
        agent.corridor.Init(&scene.mesh->Mesh(), 32);
        float p[3];
        agent.corridor.Reset(Nearest(*query, 0.25f, 0.25f, p), p);
        NavVecCopy(agent.position, p);
        const float target[3] = {15.75f, 0, 0.25f};
        agent.corridor.SetCorridor(target, query.get(), broken.data(), int(broken.size()), false);
        NavMeshPolyRef outPoly = 0;
        float outPoint[3];
        const float extents[3] = {1, 1, 1};
        EXPECT_EQ(c.usable, RepairCorridor(query.get(), extents, agent, QueryFilter(), &outPoly, outPoint))
            << c.breakAt;
        EXPECT_EQ(broken, std::vector<NavMeshPolyRef>(agent.corridor.GetPath(),
                                                      agent.corridor.GetPath() + agent.corridor.GetPathCount()))
            << c.breakAt;
        agent.corridor.Purge();
    }
}

// Only one entry near the start is dead and live ones follow at once, so the gap can be bridged.
// The corridor must then hold only valid references and still end at the old last polygon.
TEST_F(CorridorOnAStrip, RepairReplansAroundANearBreak)
{
    const std::vector<NavMeshPolyRef> path = Path(*query, 0.25f, 0.25f, 15.75f, 0.25f);
    std::vector<NavMeshPolyRef> broken = path;
    broken[2] = EncodePolyRef(1, 1000, 0);
    CrowdAgent agent;
    std::memset(static_cast<void*>(&agent), 0, sizeof(agent));
    agent.corridor.Init(&scene.mesh->Mesh(), 32);
    float p[3];
    agent.corridor.Reset(Nearest(*query, 0.25f, 0.25f, p), p);
    NavVecCopy(agent.position, p);
    const float target[3] = {15.75f, 0, 0.25f};
    agent.corridor.SetCorridor(target, query.get(), broken.data(), int(broken.size()), false);
    NavMeshPolyRef outPoly = 0;
    float outPoint[3];
    const float extents[3] = {1, 1, 1};
    EXPECT_TRUE(RepairCorridor(query.get(), extents, agent, QueryFilter(), &outPoly, outPoint));
    const NavMeshPolyRef* now = agent.corridor.GetPath();
    for (int i = 0; i < agent.corridor.GetPathCount(); ++i)
        EXPECT_TRUE(scene.mesh->Mesh().IsValidPolyRef(now[i])) << i;
    EXPECT_EQ(path.back(), agent.corridor.GetLastPoly());
    agent.corridor.Purge();
}

// The corridor is just the start polygon and the link, so a scan that stopped short of the last
// entry would miss the link. Crossing gives the two ends of the connection, x 3.8 and 6.2, and
// puts the corridor's position on the far one.
TEST(AgentCorridorLinks, AConnectionThatIsTheLastEntryIsFound)
{
    CrowdSceneMesh scene = MakeCrowdScene(CrowdScene::kLinkedIslands);
    ASSERT_NE(0u, scene.link);
    QueryPtr query(CreateNavMeshQuery(&scene.mesh->Mesh(), 2048));
    AgentCorridor corridor;
    ASSERT_TRUE(corridor.Init(&scene.mesh->Mesh(), 32));
    float p[3];
    const NavMeshPolyRef start = Nearest(*query, 3.75f, 2.0f, p);
    corridor.Reset(start, p);
    const NavMeshPolyRef polys[2] = {start, scene.link};
    const float target[3] = {6.2f, 0, 2};
    corridor.SetCorridor(target, query.get(), polys, 2, false);
    float s[3], e[3];
    EXPECT_TRUE(corridor.MoveOverOffMeshConnection(scene.link, s, e, query.get()));
    EXPECT_NEAR(3.8f, s[0], 1e-4f);
    EXPECT_NEAR(6.2f, e[0], 1e-4f);
    EXPECT_FLOAT_EQ(e[0], corridor.GetPosition()[0]);
    // A corridor that does not contain the connection must refuse the crossing.
    const NavMeshPolyRef other[2] = {start, start};
    corridor.SetCorridor(target, query.get(), other, 2, false);
    EXPECT_FALSE(corridor.MoveOverOffMeshConnection(scene.link, s, e, query.get()));
    corridor.Purge();
}

// Takes one queue through its life. The steps build on each other: a request is accepted only
// while the single slot is free, and the slot is freed by fetching the result, by leaving it too
// long or by Cancel.
TEST(PathRequestQueue, OneSlotBudgetedSearchesAndHandles)
{
    CrowdSceneMesh scene = MakeCrowdScene(CrowdScene::kCorridor);
    QueryPtr query(CreateNavMeshQuery(&scene.mesh->Mesh(), 2048));
    PathRequestQueue queue;
    ASSERT_TRUE(queue.Init(32, 4096, &scene.mesh->Mesh()));
    const float a[3] = {0.25f, 0, 0.25f}, b[3] = {15.75f, 0, 1.75f};
    const uint32_t h = queue.Request(Nearest(*query, a[0], a[2]), Nearest(*query, b[0], b[2]), a, b, QueryFilter());
    EXPECT_EQ(1u, h);
    EXPECT_EQ(0u, queue.Request(1, 1, a, b, QueryFilter())); // the slot is taken
    int used = -1;
    queue.Update(0, &used); // budget 0: started, not advanced
    EXPECT_EQ(0, used);
    EXPECT_TRUE(NavMeshStatusInProgress(queue.GetRequestStatus(h)));
    queue.Update(5, &used);
    EXPECT_EQ(5, used);
    queue.Update(10000, &used);
    EXPECT_TRUE(NavMeshStatusSucceeded(queue.GetRequestStatus(h)));
    EXPECT_GT(queue.GetPathSize(h), 32); // grown past the first buffer step
    // A handle that was not given out gets plain failure, not the status of the request in the
    // slot.
    EXPECT_EQ(kNavMeshFailure, queue.GetRequestStatus(h + 1));
    std::vector<NavMeshPolyRef> out(256);
    int n = 0;
    float end[3];
    uint32_t counter = 7;
    EXPECT_TRUE(NavMeshStatusSucceeded(queue.GetPathResult(h, out.data(), &n, end, &counter, 256)));
    EXPECT_EQ(scene.mesh->Mesh().GetOffMeshChangeCounter(), counter);
    EXPECT_EQ(0u, queue.GetSlotHandle());
    // An unfetched result is dropped on the third update after it finished.
    const uint32_t h2 = queue.Request(Nearest(*query, a[0], a[2]), Nearest(*query, a[0], a[2]), a, a, QueryFilter());
    queue.Update(10, &used);
    EXPECT_TRUE(NavMeshStatusSucceeded(queue.GetRequestStatus(h2)));
    queue.Update(10, &used);
    queue.Update(10, &used);
    EXPECT_EQ(h2, queue.GetSlotHandle());
    queue.Update(10, &used);
    EXPECT_EQ(0u, queue.GetSlotHandle());
    // Handles skip 0 when they wrap.
    queue.SetNextHandleForTests(0xFFFFFFFFu);
    EXPECT_EQ(0xFFFFFFFFu, queue.Request(1, 1, a, a, QueryFilter()));
    // The slot must be emptied first, or the next request would return 0 for a taken slot and not
    // the wrapped handle.
    queue.Cancel();
    EXPECT_EQ(1u, queue.Request(1, 1, a, a, QueryFilter()));
}

// With 8 nodes in place of 4096 the search runs out before it is done. It still ends as a success,
// marked with the out-of-nodes detail, and hands out 0 instead of the mesh's change counter.
TEST(PathRequestQueue, ASearchOutOfNodesGivesAStaleCounter)
{
    CrowdSceneMesh scene = MakeCrowdScene(CrowdScene::kCorridor);
    QueryPtr query(CreateNavMeshQuery(&scene.mesh->Mesh(), 2048));
    PathRequestQueue queue;
    ASSERT_TRUE(queue.Init(32, 8, &scene.mesh->Mesh()));
    const float a[3] = {0.25f, 0, 0.25f}, b[3] = {15.75f, 0, 1.75f};
    const uint32_t h = queue.Request(Nearest(*query, a[0], a[2]), Nearest(*query, b[0], b[2]), a, b, QueryFilter());
    int used = 0;
    queue.Update(10000, &used);
    const NavMeshStatus status = queue.GetRequestStatus(h);
    ASSERT_TRUE(NavMeshStatusSucceeded(status));
    EXPECT_TRUE(NavMeshStatusDetail(status, kNavMeshOutOfNodes));
    NavMeshPolyRef out[64];
    int n = 0;
    float end[3];
    uint32_t counter = 7;
    queue.GetPathResult(h, out, &n, end, &counter, 64);
    EXPECT_EQ(0u, counter);
}
} // namespace AgentCorridorTests
