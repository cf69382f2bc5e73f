/*
 * Drives the crowd manager through whole updates on small generated meshes and checks what agents,
 * requests, links and pools look like afterwards. Most tests go through a fixture that owns a
 * scene and a crowd, adds agents, requests targets and steps at 0.05 seconds a frame. Paths are
 * searched inside the update, so a test has to step before it can look at a corridor or a
 * velocity. The last tests hash the final state of whole crowds bit by bit, so that runs with
 * different worker counts, search budgets or recorded results can be compared exactly.
 */
#include "Runtime/Navigation/Crowd/CrowdManager.h"

#include "Runtime/Core/Jobs/JobSystem.h"
#include "Runtime/Navigation/Crowd/CrowdGrid.h"
#include "Runtime/Navigation/NavMeshGeometry.h"
#include "Tests/Support/Navigation/CrowdTestScenes.h"

#include <gtest/gtest.h>

#include <cfloat>
#include <cmath>
#include <cstring>
#include <memory>
#include <vector>

namespace CrowdManagerTests
{
// The common agent: quick to speed up and with no stopping distance, so it aims for the target
// itself. Fields not set here keep their defaults, and tests that need one behaviour alone
// overwrite updateFlags.
CrowdAgentParams Params(float radius = 0.3f, float speed = 2.0f)
{
    CrowdAgentParams p;
    p.radius = radius;
    p.height = 2.0f;
    p.maxAcceleration = 8.0f;
    p.maxSpeed = speed;
    p.stoppingDistance = 0.0f;
    return p;
}

// A scene with a crowd on it. The pool size defaults to 4, so adding a fifth agent also exercises
// growth.
struct Crowd
{
    explicit Crowd(CrowdScene scene, int agents = 4) : mesh(MakeCrowdScene(scene))
    {
        // EXPECT is needed here because the ASSERT macros return from the function, which a
        // constructor does not allow.
        EXPECT_TRUE(crowd.Init(agents));
        EXPECT_TRUE(crowd.InitNavMesh(&mesh.mesh->Mesh(), nullptr, 0.5f, 4096));
    }
    // Returns the new agent's handle. A failed add is reported here and leaves -1 unless the
    // manager wrote something else.
    int Add(float x, float z, const CrowdAgentParams& params = Params())
    {
        const float p[3] = {x, 0, z};
        int h = -1;
        EXPECT_TRUE(crowd.AddAgent(&h, p, params));
        return h;
    }
    bool Request(int h, float x, float z)
    {
        const float t[3] = {x, 0, z};
        return crowd.RequestMoveTarget(h, t);
    }
    void Step(int frames, float dt = 0.05f)
    {
        for (int i = 0; i < frames; ++i)
            crowd.Update(dt);
    }
    const CrowdAgent& Agent(int h) const { return *crowd.GetAgent(h); }
    // Declared before the crowd so that it is built first and destroyed last: the crowd works on
    // this mesh through a pointer.
    CrowdSceneMesh mesh;
    CrowdManager crowd;
};

float Dist2D(const float* a, float x, float z)
{
    return std::hypot(a[0] - x, a[2] - z);
}

TEST(CrowdBatches, BatchCountsForAgentsAndWorkers)
{
    // The cases pin both limits. The agent count allows one batch for 99, two for 100 and four for
    // 200, while 1000 agents are held to 16 batches on 8 workers and 8 on one. Without workers
    // there is a single batch.
    struct Case
    {
        int agents, workers, batches;
    } cases[] = {{99, 8, 1}, {100, 8, 2}, {1000, 8, 16}, {1000, 0, 1}, {1000, 1, 8}, {200, 7, 4}, {1, 3, 1}};
    for (const Case& c : cases)
        EXPECT_EQ(c.batches, CrowdJobBatchCount(c.agents, c.workers)) << c.agents << " on " << c.workers;
}

TEST(CrowdPools, AFifthAgentDoublesThePoolsAndRebuildsTheGrid)
{
    Crowd c(CrowdScene::kCorridor, 4);
    EXPECT_EQ(4, c.crowd.GetAgentCapacity());
    // The grid is sized from the agent capacity, so growth must rebuild it: 64 items for 4 agents,
    // 96 for 8.
    EXPECT_EQ((4 + 4) * 8, c.crowd.GetGrid()->GetMaxItems());
    for (int i = 0; i < 5; ++i)
        EXPECT_EQ(i, c.Add(1.0f + 2 * i, 1.0f));
    EXPECT_EQ(8, c.crowd.GetAgentCapacity());
    EXPECT_EQ((8 + 4) * 8, c.crowd.GetGrid()->GetMaxItems());
    // Removal takes the handle by address and sets it to -1, so the caller is not left with a
    // handle to a freed slot.
    int h = 2;
    c.crowd.RemoveAgent(&h);
    EXPECT_EQ(-1, h);
    EXPECT_EQ(2, c.Add(5, 1)); // the freed slot comes back first
    // This point is far off the corridor, so no polygon is found near it. Adding fails and the
    // handle stays -1.
    const float far[3] = {50, 0, 50};
    EXPECT_FALSE(c.crowd.AddAgent(&h, far, Params()));
    EXPECT_EQ(-1, h);
}

// An obstacle by itself does not start an update: no batch runs and it is not even put into the
// grid.
TEST(CrowdUpdate, NoActiveAgentMeansNothingHappens)
{
    Crowd c(CrowdScene::kCorridor);
    int o = -1;
    ASSERT_TRUE(c.crowd.AddObstacle(&o));
    c.Step(1);
    EXPECT_EQ(0, c.crowd.GetLastBatchCount());
    EXPECT_EQ(0, c.crowd.GetGrid()->GetItemCount());
}

// One journey: start, target and the number of 0.05 second frames allowed for it.
struct ArrivalCase
{
    const char* name;
    CrowdScene scene;
    float x0, z0, x1, z1;
    int frames;
};

TEST(CrowdScenario, AgentsArriveAndStopAtTheirTargets)
{
    const ArrivalCase cases[] = {
        {"corridor", CrowdScene::kCorridor, 0.75f, 1.0f, 15.25f, 1.0f, 200},
        {"two rooms and a door", CrowdScene::kTwoRooms, 1.0f, 1.0f, 1.0f, 13.0f, 300},
        {"round the ring", CrowdScene::kRing, 1.0f, 5.0f, 9.0f, 5.0f, 300},
        {"over the link", CrowdScene::kLinkedIslands, 1.0f, 2.0f, 9.0f, 2.0f, 300},
    };
    for (const ArrivalCase& k : cases)
    {
        Crowd c(k.scene);
        const int h = c.Add(k.x0, k.z0);
        ASSERT_TRUE(c.Request(h, k.x1, k.z1)) << k.name;
        c.Step(k.frames);
        const CrowdAgent& a = c.Agent(h);
        std::printf("%-22s final (%.4f, %.4f) target (%.4f, %.4f)\n", k.name, a.position[0], a.position[2], k.x1, k.z1);
        // Being close is not enough: the agent must also have come to rest and have let go of any
        // link it crossed.
        EXPECT_LT(Dist2D(a.position, k.x1, k.z1), 0.05f) << k.name;
        EXPECT_LT(std::hypot(a.velocity[0], a.velocity[2]), 1e-4f) << k.name;
        EXPECT_EQ(0u, c.crowd.GetOffMeshLinkTraversal(h)->link) << k.name;
    }
}

TEST(CrowdScenario, RequestsAreServedInOrderAndBudgetZeroServesNothing)
{
    Crowd c(CrowdScene::kCorridor);
    const int a = c.Add(0.75f, 0.5f), b = c.Add(0.75f, 1.5f);
    // A budget of zero stops the search from advancing but not the handing out of the slot, which
    // the states below tell apart.
    c.crowd.pathIterationsPerFrame = 0;
    ASSERT_TRUE(c.Request(a, 15, 0.5f));
    ASSERT_TRUE(c.Request(b, 15, 1.5f));
    ASSERT_EQ(2, c.crowd.GetMoveRequestCount());
    EXPECT_EQ(a, c.crowd.GetMoveRequests()[0]);
    c.Step(3);
    // The first got its slot and the start of its search, and no iteration.
    EXPECT_EQ(kMoveRequestSearching, c.Agent(a).moveRequestState);
    EXPECT_EQ(kMoveRequestPending, c.Agent(b).moveRequestState);
    // With no path yet the corridor is still the one polygon under the agent, and the agent has
    // not moved.
    EXPECT_EQ(1, c.Agent(a).corridor.GetPathCount());
    EXPECT_LT(Dist2D(c.Agent(a).position, 0.75f, 0.5f), 1e-3f);
    // A small budget finishes the first before the second starts.
    c.crowd.pathIterationsPerFrame = 20;
    // Each holds the first frame in which the agent's request was done, or -1 until then. The
    // strict comparison below requires the two to finish in different frames, in the order they
    // were asked for.
    int firstDone = -1, secondDone = -1;
    for (int frame = 0; frame < 20; ++frame)
    {
        c.Step(1);
        if (firstDone < 0 && c.Agent(a).moveRequestState == kMoveRequestNone)
            firstDone = frame;
        if (secondDone < 0 && c.Agent(b).moveRequestState == kMoveRequestNone)
            secondDone = frame;
    }
    ASSERT_GE(firstDone, 0);
    ASSERT_GE(secondDone, 0);
    EXPECT_LT(firstDone, secondDone);
    EXPECT_GT(c.Agent(a).corridor.GetPathCount(), 1);
    EXPECT_GT(c.Agent(b).corridor.GetPathCount(), 1);
}

TEST(CrowdScenario, RemovingTheSearchingAgentFreesTheSlotForTheNext)
{
    Crowd c(CrowdScene::kCorridor);
    int a = c.Add(0.75f, 0.5f);
    const int b = c.Add(0.75f, 1.5f);
    // One iteration a frame keeps the search from finishing, so the agent is removed while it
    // holds the slot.
    c.crowd.pathIterationsPerFrame = 1;
    ASSERT_TRUE(c.Request(a, 15, 0.5f));
    ASSERT_TRUE(c.Request(b, 15, 1.5f));
    c.Step(1);
    ASSERT_EQ(kMoveRequestSearching, c.Agent(a).moveRequestState);
    ASSERT_NE(0u, c.crowd.GetPathQueue().GetSlotHandle());
    c.crowd.RemoveAgent(&a);
    // The queue's slot and the manager's record of the running request must be cleared together. A
    // leftover in either would block the next agent or hand it a search meant for the removed one.
    EXPECT_EQ(0u, c.crowd.GetPathQueue().GetSlotHandle());
    EXPECT_EQ(0u, c.crowd.GetRunningRequest());
    ASSERT_EQ(1, c.crowd.GetMoveRequestCount());
    c.Step(1);
    EXPECT_EQ(kMoveRequestSearching, c.Agent(b).moveRequestState);
}

TEST(CrowdScenario, ARequestForTheSearchedPolygonKeepsTheSearch)
{
    Crowd c(CrowdScene::kCorridor);
    const int a = c.Add(0.75f, 0.5f), b = c.Add(0.75f, 1.5f);
    // Keeps the first search running over the steps below, so that the new requests meet it in
    // progress.
    c.crowd.pathIterationsPerFrame = 1;
    ASSERT_TRUE(c.Request(a, 15.25f, 0.75f));
    ASSERT_TRUE(c.Request(b, 15, 1.5f));
    c.Step(1);
    const uint32_t running = c.crowd.GetRunningRequest();
    ASSERT_NE(0u, running);
    ASSERT_TRUE(c.Request(a, 15.3f, 0.8f)); // same cell polygon
    EXPECT_EQ(running, c.crowd.GetRunningRequest());
    ASSERT_TRUE(c.Request(a, 5.25f, 0.25f)); // another polygon: queued again at the end
    EXPECT_EQ(0u, c.crowd.GetRunningRequest());
    // The changed request lost its place: b now comes first, and a is listed once, behind it.
    ASSERT_EQ(2, c.crowd.GetMoveRequestCount());
    EXPECT_EQ(b, c.crowd.GetMoveRequests()[0]);
    EXPECT_EQ(a, c.crowd.GetMoveRequests()[1]);
}

// A link carries one agent at a time. The flags leave out automatic crossing, so the agent that
// enters stays on the link until the test completes it, and the others have to wait at its start.
TEST(CrowdScenario, ThreeAgentsAtOneLinkOneEntersTwoWait)
{
    Crowd c(CrowdScene::kLinkedIslands);
    ASSERT_NE(0u, c.mesh.link);
    int h[3];
    for (int i = 0; i < 3; ++i)
    {
        CrowdAgentParams p = Params(0.2f);
        p.updateFlags = kUpdateAutoBraking | kUpdateAutoRepath; // crossing completed by hand
        // The agents start side by side at z = 1.4, 2.0 and 2.6, close to the link, so 60 frames
        // are enough for the three to reach it.
        h[i] = c.Add(3.0f, 1.4f + 0.6f * i, p);
        ASSERT_TRUE(c.Request(h[i], 9, 2));
    }
    c.Step(60);
    int onLink = 0, waiting = 0;
    for (int i = 0; i < 3; ++i)
    {
        onLink += c.Agent(h[i]).state == kAgentOnOffMeshLink;
        waiting += c.Agent(h[i]).state == kAgentAtOffMeshLink;
    }
    EXPECT_EQ(1, onLink);
    EXPECT_EQ(2, waiting);
    EXPECT_TRUE(c.crowd.IsOffMeshLinkInUse(c.mesh.link));
    // Completing the crossing frees the link. One of the waiting agents must take it in the next
    // update, so the count is one again and not zero or two.
    for (int i = 0; i < 3; ++i)
        if (c.Agent(h[i]).state == kAgentOnOffMeshLink)
            c.crowd.CompleteOffMeshLink(h[i], true);
    c.Step(1);
    EXPECT_EQ(1, int(c.Agent(h[0]).state == kAgentOnOffMeshLink) + int(c.Agent(h[1]).state == kAgentOnOffMeshLink) +
                     int(c.Agent(h[2]).state == kAgentOnOffMeshLink));
}

// Three quads in a row, the middle one of area 1.
NavTileSource ThreeQuads()
{
    // Neighbours are numbered from 1: the first quad's edge 2 holds 2, the second quad, whose edge
    // 0 holds 1 for the way back. Edges 0 and 2 are the sides facing -x and +x. The middle quad
    // gets flag 2, so an area mask of 1 shuts it out.
    NavTileSource s;
    s.bmax[0] = 6;
    s.bmax[2] = 6;
    s.polys = {MakeNavQuad(s.verts, 0, 0, 2, 2, 0), MakeNavQuad(s.verts, 2, 0, 4, 2, 0),
               MakeNavQuad(s.verts, 4, 0, 6, 2, 0)};
    s.polys[0].neis[2] = 2;
    s.polys[1].neis[0] = 1;
    s.polys[1].neis[2] = 3;
    s.polys[2].neis[0] = 2;
    s.polys[1].area = 1;
    s.polys[1].flags = 2;
    return s;
}

// Closing the middle quad cuts the agent off from its target. The old path has to be dropped for a
// partial one that ends in the first quad.
TEST(CrowdScenario, AnAreaMaskChangeRepathsTheAgent)
{
    TestNavMesh mesh(MakeNavMeshParams(8.0f));
    ASSERT_EQ(kNavMeshSuccess, mesh.Add(WriteNavMeshTile(ThreeQuads())));
    CrowdManager crowd;
    ASSERT_TRUE(crowd.Init(4));
    ASSERT_TRUE(crowd.InitNavMesh(&mesh.Mesh(), nullptr, 0.5f, 4096));
    int h = -1;
    const float start[3] = {0.5f, 0, 1}, target[3] = {5.5f, 0, 1};
    CrowdAgentParams params = Params();
    ASSERT_TRUE(crowd.AddAgent(&h, start, params));
    ASSERT_TRUE(crowd.RequestMoveTarget(h, target));
    crowd.Update(0.05f);
    // One update is enough to search this small mesh, so the path through the three quads is there
    // at once.
    ASSERT_EQ(3, crowd.GetAgent(h)->corridor.GetPathCount());
    params.areaMask = 1; // area 1 is no longer walkable
    crowd.UpdateAgentParameters(h, params);
    // The change marks the path stale straight away; the new search waits for the updates that
    // follow.
    EXPECT_TRUE(crowd.GetAgent(h)->corridor.IsStale());
    for (int i = 0; i < 40; ++i)
        crowd.Update(0.05f);
    const CrowdAgent& a = *crowd.GetAgent(h);
    EXPECT_EQ(1, a.corridor.GetPathCount());
    EXPECT_TRUE(a.corridor.IsPartial());
    // The first quad ends at x = 2, so the agent must not have slipped past the closed edge.
    EXPECT_LE(a.position[0], 2.0f + 1e-4f);
}

TEST(CrowdSteering, AStoppedAgentKeepsItsCorridorButStandsStill)
{
    Crowd c(CrowdScene::kCorridor);
    const int h = c.Add(0.75f, 1.0f);
    ASSERT_TRUE(c.Request(h, 15, 1));
    // The agent gets its path and starts to move before it is stopped.
    c.Step(2);
    c.crowd.SetAgentStopped(h, true);
    // At speed 2 and an acceleration of 8 the agent needs about a quarter of a second to stop.
    // These 1.5 seconds leave it at rest before its position is taken.
    c.Step(30);
    const int polys = c.Agent(h).corridor.GetPathCount();
    const float x = c.Agent(h).position[0];
    c.Step(10);
    // A stop keeps the path, so the agent could walk on without a new search.
    EXPECT_GT(polys, 1);
    EXPECT_EQ(0.0f, c.Agent(h).desiredSpeed);
    EXPECT_NEAR(x, c.Agent(h).position[0], 1e-4f);
}

TEST(CrowdSteering, ArrivalBrakesWithTheStoppingDecelerationThenSnaps)
{
    Crowd c(CrowdScene::kCorridor);
    CrowdAgentParams p = Params(0.5f, 1.0f);
    p.updateFlags = kUpdateAutoBraking;
    const int h = c.Add(10.25f, 1.25f, p);
    ASSERT_TRUE(c.Request(h, 11.0f, 1.25f));
    c.Step(1);
    const float v[3] = {1.0f, 0, 0};
    // Sets full speed directly, as speeding up would use part of the short distance. The step
    // before it gave the agent its path without moving it, since a step moves by the velocity it
    // started with.
    c.crowd.SetAgentVelocity(h, v);
    const float dt = 0.05f;
    // Distance to the end 0.75 (< 2 r = 1) and s 2 r > e maxSpeed:
    // desiredSpeed = s - s^2 dt / (2 e).
    const float e = 11.0f - c.Agent(h).position[0];
    c.crowd.Update(dt);
    // With e = 0.75 the expected speed is 1 - 0.05 / 1.5 = 0.9667.
    EXPECT_NEAR(1.0f - 1.0f * dt / (2 * e), c.Agent(h).desiredSpeed, 1e-4f);
    EXPECT_TRUE(c.Agent(h).flags & kAgentBraking);
    // Long enough to reach the end. The snap in Steering copies the target's position and zeroes
    // the velocity, so the exact comparisons hold where a gradual approach would only come close.
    c.Step(200, dt);
    EXPECT_FLOAT_EQ(11.0f, c.Agent(h).position[0]);
    EXPECT_EQ(0.0f, c.Agent(h).velocity[0]);
}

// Steering skips pairs this close because they give no direction, so the split has to come from
// the collision handling.
TEST(CrowdCollisions, TwoAgentsOnOneSpotArePushedApartSideways)
{
    Crowd c(CrowdScene::kCorridor);
    CrowdAgentParams p = Params();
    p.updateFlags = kUpdateAvoidance;
    const int a = c.Add(8, 1, p), b = c.Add(8, 1, p);
    const float dv[3] = {1, 0, 0};
    // Give them a desired velocity through a short walk target ahead.
    ASSERT_TRUE(c.Request(a, 12, 1));
    ASSERT_TRUE(c.Request(b, 12, 1));
    c.Step(1);
    (void)dv;
    // Same spot, same direction: the lower slot goes to -z... or +z by its
    // perpendicular; the two move to opposite sides.
    const float za = c.Agent(a).position[2], zb = c.Agent(b).position[2];
    EXPECT_NE(za, zb);
    // Both are moved by the same amount, so the middle stays at z = 1.
    EXPECT_NEAR(1.0f, (za + zb) / 2, 1e-4f);
}

TEST(CrowdCollisions, TheMoreImportantAgentIsNotPushed)
{
    Crowd c(CrowdScene::kCorridor);
    CrowdAgentParams low = Params(0.5f), high = Params(0.5f);
    low.priority = 10;
    high.priority = 90;
    low.updateFlags = high.updateFlags = kUpdateAvoidance;
    // Two radii of 0.5 at a distance of 0.6 overlap by 0.4. Neither agent has a target, so any
    // movement comes from resolving that overlap, and the agent with priority 10 must do it alone.
    const int a = c.Add(8.0f, 1.0f, high), b = c.Add(8.6f, 1.0f, low);
    c.Step(1);
    EXPECT_NEAR(8.0f, c.Agent(a).position[0], 1e-5f);
    EXPECT_GT(c.Agent(b).position[0], 8.6f);
}

// Each axis gets its own cell size, from the item's diameter plus the distance it covers in the
// prediction time, with a minimum of 1. In the last case x gives 1 * 2 + 2 * 0.5 = 3, while z
// gives 1.
TEST(CrowdGridCells, CellSizeFollowsTheItemsSweep)
{
    struct Case
    {
        float radius, vx, prediction, width, height;
    } cases[] = {
        {0.3f, 0, 0, 1, 1}, // 0.6 clamps to the minimum 1
        {1.5f, 0, 2, 3, 3}, // 2 r
        {0.5f, 1, 2, 3, 1}, // |v.x| t + 2 r along x only
    };
    for (const Case& k : cases)
    {
        Crowd c(CrowdScene::kCorridor);
        c.crowd.predictionTime = k.prediction;
        CrowdAgentParams p = Params(k.radius);
        p.updateFlags = 0;
        const int h = c.Add(8, 1, p);
        const float v[3] = {k.vx, 0, 0};
        c.crowd.SetAgentVelocity(h, v);
        // A very short step builds the grid while leaving the velocity that was set almost
        // unchanged.
        c.crowd.Update(0.0001f);
        EXPECT_FLOAT_EQ(1.0f / k.width, c.crowd.GetGrid()->GetInverseCellSize(0)) << k.radius;
        EXPECT_FLOAT_EQ(1.0f / k.height, c.crowd.GetGrid()->GetInverseCellSize(1)) << k.radius;
    }
}

// After the first eight distances the cache holds 1, 2, 3, 5, 6, 7, 8 and 9. Then 4 pushes out 9,
// 0.5 pushes out 8, and 10 is refused. The segment's end points play no part, so they are the same
// throughout.
TEST(CrowdWalls, TheCacheKeepsTheEightNearestInOrder)
{
    LocalWallCache cache;
    cache.Reset();
    EXPECT_EQ(FLT_MAX, cache.centre[0]);
    const float a[3] = {0, 0, 0}, b[3] = {1, 0, 0};
    const float order[] = {5, 3, 9, 1, 7, 2, 8, 6, 4, 0.5f, 10};
    for (float d : order)
        cache.AddSegment(d, a, b);
    ASSERT_EQ(8, cache.count);
    const float expected[8] = {0.5f, 1, 2, 3, 4, 5, 6, 7};
    for (int i = 0; i < 8; ++i)
        EXPECT_EQ(expected[i], cache.segments[i].distance) << i;
}

// Setting a cost to the value it already has must not make the agents search again, while a real
// change must.
TEST(CrowdCosts, OnlyARealCostChangeMarksThePathStale)
{
    Crowd c(CrowdScene::kCorridor);
    const int h = c.Add(0.75f, 1.25f);
    ASSERT_TRUE(c.Request(h, 15, 1.25f));
    c.Step(2);
    ASSERT_FALSE(c.Agent(h).corridor.IsStale());
    c.crowd.SetAreaCost(0, 1.0f); // the value it has
    EXPECT_FALSE(c.Agent(h).corridor.IsStale());
    c.crowd.SetAreaCost(0, 2.0f);
    EXPECT_TRUE(c.Agent(h).corridor.IsStale());
    // The new cost also has to reach the filter this agent's own queries use.
    EXPECT_EQ(2.0f, c.crowd.GetAgentFilter(h)->areaCost[0]);
}

// The flags leave out automatic crossing, so the agent is still on the link when it is removed. If
// the link were not released, no other agent could enter it again.
TEST(CrowdRemoval, AnAgentOnALinkFreesItWhenRemoved)
{
    Crowd c(CrowdScene::kLinkedIslands);
    CrowdAgentParams p = Params(0.2f);
    p.updateFlags = kUpdateAutoBraking;
    int h = c.Add(3.0f, 2.0f, p);
    ASSERT_TRUE(c.Request(h, 9, 2));
    // Steps just until the agent enters the link, with a limit so that a failure ends the loop and
    // shows in the assertion after it.
    for (int i = 0; i < 60 && c.Agent(h).state != kAgentOnOffMeshLink; ++i)
        c.Step(1);
    ASSERT_EQ(kAgentOnOffMeshLink, c.Agent(h).state);
    ASSERT_TRUE(c.crowd.IsOffMeshLinkInUse(c.mesh.link));
    c.crowd.RemoveAgent(&h);
    EXPECT_FALSE(c.crowd.IsOffMeshLinkInUse(c.mesh.link));
}

// Steering starts from the corners the last move found while they hold: they
// are what a new search gives, and any change to the corridor, a tile or a
// connection makes the next steering search again.
TEST(CrowdSteering, TheLastMovesCornersHoldUntilTheCorridorOrTheMeshChanges)
{
    TestNavMesh floor(MakeNavMeshParams(8.0f, 1.0f, 0.3f, 0.4f));
    NavBakeSettings cells;
    cells.cellSize = 1.0f;
    cells.tileSize = 8.0f;
    floor.AddBaked(BakeNavMeshGrid({{0, 0, 24, 24, 0}}, {}, cells));
    CrowdManager crowd;
    ASSERT_TRUE(crowd.Init(4));
    ASSERT_TRUE(crowd.InitNavMesh(&floor.Mesh(), nullptr, 3.0f, 4096));
    const float at[3] = {2, 0, 2}, to[3] = {22, 0, 13};
    int h = -1;
    ASSERT_TRUE(crowd.AddAgent(&h, at, Params()));
    ASSERT_TRUE(crowd.RequestMoveTarget(h, to));
    const CrowdAgent& a = *crowd.GetAgent(h);
    // No update has run yet, so there are no stored corners to reuse.
    EXPECT_FALSE(AgentCornersAreCurrent(a, floor.Mesh()));
    for (int u = 0; u < 3; ++u)
        crowd.Update(0.05f);
    ASSERT_EQ(kAgentWalking, a.state);
    ASSERT_TRUE(AgentCornersAreCurrent(a, floor.Mesh()));
    float corners[12];
    unsigned char flags[4];
    NavMeshPolyRef polys[4];
    int count = 0;
    // Repeats the search on the same corridor. Status, count and raw bytes must match what
    // MoveAgents stored, or reusing the corners would steer the agent differently from a new
    // search.
    const NavMeshStatus status = a.corridor.FindCorners(corners, flags, polys, &count, 4, crowd.GetCrowdQuery());
    EXPECT_EQ(status, a.cornersStatus);
    ASSERT_EQ(count, a.cornerCount);
    EXPECT_EQ(0, std::memcmp(corners, a.corners, sizeof(float) * 3 * size_t(count)));
    EXPECT_EQ(0, std::memcmp(flags, a.cornerFlags, size_t(count)));
    EXPECT_EQ(0, std::memcmp(polys, a.cornerPolys, sizeof(NavMeshPolyRef) * size_t(count)));

    // A tile the agent never reaches, taken out and put back.
    const NavMeshTile* far = nullptr;
    // Picks the tile at the corner x 0, y 2, away from the route from (2, 2) to (22, 13).
    for (int t = 0; t < floor->GetMaxTiles() && !far; ++t)
        if (floor->GetTile(t)->header && floor->GetTile(t)->header->x == 0 && floor->GetTile(t)->header->y == 2)
            far = floor->GetTile(t);
    ASSERT_NE(nullptr, far);
    unsigned char* data = nullptr;
    int size = 0;
    ASSERT_TRUE(NavMeshStatusSucceeded(floor->RemoveTile(floor->GetPolyRefBase(far), &data, &size)));
    EXPECT_FALSE(AgentCornersAreCurrent(a, floor.Mesh()));
    // Putting the same data back does not make the corners current again, because the counter
    // records changes and not contents. The next update finds new ones.
    ASSERT_TRUE(NavMeshStatusSucceeded(floor->AddTile(data, size, 0, 1, nullptr)));
    crowd.Update(0.05f);
    ASSERT_TRUE(AgentCornersAreCurrent(a, floor.Mesh()));

    // A short connection away from the route. It counts as well, since adding a connection
    // anywhere changes the mesh's counter.
    OffMeshConnectionParams link = {};
    link.pos0[0] = 1;
    link.pos0[2] = 20;
    link.pos1[0] = 3;
    link.pos1[2] = 20;
    link.radius = 0.5f;
    link.costOverride = -1;
    link.flags = 1;
    ASSERT_NE(0u, floor->AddOffMeshConnection(link));
    EXPECT_FALSE(AgentCornersAreCurrent(a, floor.Mesh()));
    crowd.Update(0.05f);
    ASSERT_TRUE(AgentCornersAreCurrent(a, floor.Mesh()));

    const float elsewhere[3] = {22, 0, 22};
    crowd.RequestMoveTarget(h, elsewhere);
    // The request changes the corridor, so the corners are out of date before any update runs.
    EXPECT_FALSE(AgentCornersAreCurrent(a, floor.Mesh()));
}

// Runs 200 agents for 100 updates and folds the bits of their final positions into one number.
// Without useJobs there is no job queue at all, which differs from a queue with no workers.
uint64_t RunCrowd(unsigned workers, bool useJobs)
{
    if (useJobs)
        CreateJobQueueWithWorkers(workers);
    uint64_t hash = 1469598103934665603ull;
    {
        // Starts with room for 8, so the pools grow several times while the agents are added. The
        // enclosing block destroys the crowd before the job queue it may have used.
        Crowd c(CrowdScene::kRing, 8);
        // 200 agents on a 20 x 10 lattice of the ring's free cells, each sent
        // to the point opposite the block.
        int added = 0;
        for (int i = 0; i < 40 && added < 200; ++i)
            for (int j = 0; j < 40 && added < 200; ++j)
            {
                const float x = 0.25f + 0.25f * i, z = 0.25f + 0.25f * j;
                // Leaves out the block in the middle with a margin round it, since agents cannot
                // be placed there. The next test keeps every other point, like the squares of one
                // colour on a chessboard.
                if (x > 2.7f && x < 7.3f && z > 2.7f && z < 7.3f)
                    continue;
                if ((i + j) % 2)
                    continue;
                const int h = c.Add(x, z);
                c.Request(h, 10 - x, 10 - z);
                ++added;
            }
        EXPECT_EQ(200, added);
        for (int f = 0; f < 100; ++f)
            c.crowd.Update(0.05f);
        for (int i = 0; i < c.crowd.GetActiveAgentCount(); ++i)
        {
            const CrowdAgent& a = *c.crowd.GetAgent(c.crowd.GetActiveAgents()[i]);
            uint32_t bits[3];
            // Copying the bits makes the comparison exact: a difference in the last place of one
            // coordinate changes the hash.
            std::memcpy(bits, a.position, sizeof(bits));
            for (uint32_t b : bits)
                hash = (hash ^ b) * 1099511628211ull;
        }
        // Shows that the parallel path really ran: 200 agents make 4 batches as soon as there is a
        // worker, and one batch otherwise.
        EXPECT_EQ(useJobs && workers > 0 ? 4 : 1, c.crowd.GetLastBatchCount());
    }
    if (useJobs)
        DestroyJobQueue();
    return hash;
}

// The run without a queue is the reference. Which batch claims which agents varies with the
// workers and their timing, and none of that may show in the positions.
TEST(CrowdDeterminism, TwoHundredAgentsGiveTheSamePositionsOnAnyWorkerCount)
{
    const uint64_t serial = RunCrowd(0, false);
    EXPECT_EQ(serial, RunCrowd(0, true));
    EXPECT_EQ(serial, RunCrowd(1, true));
    EXPECT_EQ(serial, RunCrowd(7, true));
}
// Recorded crowds: positions and velocities of every agent after a number of
// updates, hashed bit for bit as the crowd gave them when its results were
// taken as the reference. A change to how the crowd or its queries read the
// mesh must leave every agent where it was.
struct RecordedCrowd
{
    const char* name;
    int scene;     // 0: a 24 x 24 floor of 8-unit tiles; else the CrowdScene + 1
    int agents;    // on a lattice, each sent to the point mirrored through (cx, cz)
    float spacing; // of the lattice
    float cx, cz;  // cz < 0: mirrored in x alone
    int updates;
    uint64_t expected;
};

// Runs on the calling thread alone unless workers >= 0 asks for a job queue
// of that many workers; budget < 0 keeps the recorded budget; searches counts
// the searches the workers made that the crowd took.
uint64_t RunRecordedCrowd(const RecordedCrowd& rc, int workers = -1, int budget = -1, int* searches = nullptr)
{
    // Here -1 means no queue, while 0 creates one without workers.
    if (workers >= 0)
        CreateJobQueueWithWorkers(unsigned(workers));
    std::unique_ptr<TestNavMesh> floor;
    CrowdSceneMesh scene;
    NavMesh* mesh;
    float size = 10.0f;
    if (rc.scene == 0)
    {
        floor = std::make_unique<TestNavMesh>(MakeNavMeshParams(8.0f, 1.0f, 0.3f, 0.4f));
        NavBakeSettings cells;
        cells.cellSize = 1.0f;
        cells.tileSize = 8.0f;
        floor->AddBaked(BakeNavMeshGrid({{0, 0, 24, 24, 0}}, {}, cells));
        mesh = &floor->Mesh();
        size = 24.0f;
    }
    else
    {
        // Scene 0 is the baked floor, so the other scenes are stored one higher than their enum
        // value.
        scene = MakeCrowdScene(CrowdScene(rc.scene - 1));
        mesh = &scene.mesh->Mesh();
        size = rc.scene == 1 + int(CrowdScene::kTwoRooms) ? 14.0f : 10.0f;
    }
    CrowdManager crowd;
    EXPECT_TRUE(crowd.Init(8));
    EXPECT_TRUE(crowd.InitNavMesh(mesh, nullptr, 3.0f, 4096));
    crowd.pathIterationsPerFrame = budget < 0 ? 400 : budget;
    // Keeps the lattice off the outer edge: a size of 10 with a spacing of 0.75 gives 13 - 1 = 12
    // columns, from x = 0.75 to 9.
    const int perRow = int(size / rc.spacing) - 1;
    // Points without mesh are refused and skipped, so more points than agents are tried, with a
    // limit that ends the loop if too few fit.
    for (int i = 0, added = 0; added < rc.agents && i < 4 * rc.agents; ++i)
    {
        const float x = rc.spacing * float(1 + i % perRow), z = rc.spacing * float(1 + i / perRow);
        // Speed, avoidance quality and priority follow the lattice index with periods of 5, 4 and
        // 3. Neighbours thus differ, and the combinations repeat only after 60 points.
        CrowdAgentParams p = Params(0.3f, 1.5f + 0.1f * float(i % 5));
        p.updateFlags = kUpdateAvoidance | kUpdateAutoBraking | kUpdateAutoRepath | kUpdateAutoTraverseOffMeshLink;
        p.avoidanceQuality = uint8_t(1 + i % 4);
        p.priority = uint8_t(i % 3);
        int h = -1;
        // Mirroring through the centre sends the agents across each other's way. For the link
        // scene z is kept, so each agent crosses from one island to the other.
        const float at[3] = {x, 0, z}, to[3] = {2 * rc.cx - x, 0, rc.cz < 0 ? z : 2 * rc.cz - z};
        if (!crowd.AddAgent(&h, at, p))
            continue;
        crowd.RequestMoveTarget(h, to);
        ++added;
    }
    uint64_t hash = 1469598103934665603ull;
    for (int u = 0; u < rc.updates; ++u)
        crowd.Update(0.05f);
    for (int i = 0; i < crowd.GetActiveAgentCount(); ++i)
    {
        const CrowdAgent& a = *crowd.GetAgent(crowd.GetActiveAgents()[i]);
        uint32_t bits[7];
        std::memcpy(bits, a.position, 12);
        std::memcpy(bits + 3, a.velocity, 12);
        // Packs the state, the corner count from bit 8 and the path length from bit 16. A run
        // whose corridors differ is noticed even if its agents still stand in the same places.
        bits[6] = a.state | uint32_t(a.cornerCount) << 8 | uint32_t(a.corridor.GetPathCount()) << 16;
        for (uint32_t b : bits)
            hash = (hash ^ b) * 1099511628211ull;
    }
    if (searches)
        *searches = crowd.GetAdoptedSearchCount();
    // Clears the crowd while the job queue and the mesh still exist. The count of taken searches
    // is read before that.
    crowd.Purge();
    if (workers >= 0)
        DestroyJobQueue();
    return hash;
}

// The hashes hold exact bits, so even reordering a floating-point sum in one of the phases would
// change them. A failure means that agents moved differently, not that they moved wrongly.
TEST(CrowdDeterminism, RecordedCrowdsEndWhereTheyEndedBefore)
{
    const RecordedCrowd cases[] = {
        {"300 agents crossing a floor of 9 tiles", 0, 300, 1.2f, 12, 12, 80, 0x55ea2d0f5141131full},
        {"agents through a door", 1 + int(CrowdScene::kTwoRooms), 40, 0.7f, 3, 7, 160, 0xe96c1be6dd6fb5a5ull},
        {"agents round a block", 1 + int(CrowdScene::kRing), 60, 0.6f, 5, 5, 100, 0x638c20a54831685cull},
        {"agents over a link", 1 + int(CrowdScene::kLinkedIslands), 12, 0.75f, 5, -1, 160, 0x4cf2b4db32be6b8bull},
    };
    for (const RecordedCrowd& c : cases)
        EXPECT_EQ(c.expected, RunRecordedCrowd(c)) << c.name;
}

// The workers search ahead for the pending requests; the slot takes a search
// only where its budget would have finished the same one, so any budget,
// from one iteration a frame to all of them, gives the serial crowd's result.
TEST(CrowdDeterminism, SearchesMadeByTheWorkersGiveTheSerialCrowdOnAnyBudget)
{
    // The expected hash is 0 because it is not used: each case is compared with its own serial run
    // on the same budget.
    const RecordedCrowd cases[] = {
        {"300 agents crossing a floor of 9 tiles", 0, 300, 1.2f, 12, 12, 30, 0},
        {"agents round a block", 1 + int(CrowdScene::kRing), 60, 0.6f, 5, 5, 40, 0},
        {"agents over a link", 1 + int(CrowdScene::kLinkedIslands), 12, 0.75f, 5, -1, 60, 0},
    };
    for (const RecordedCrowd& c : cases)
        for (int budget : {1, 37, 400, 1 << 20})
        {
            // Starts at -1 so that the check for 0 proves the count was written. Without workers
            // nothing is searched ahead.
            int serialSearches = -1;
            const uint64_t serial = RunRecordedCrowd(c, -1, budget, &serialSearches);
            EXPECT_EQ(0, serialSearches);
            int taken = 0;
            for (int workers : {1, 7})
            {
                int searches = 0;
                EXPECT_EQ(serial, RunRecordedCrowd(c, workers, budget, &searches))
                    << c.name << ", budget " << budget << ", " << workers << " workers";
                taken += searches;
            }
            // On a small budget the slot may have no search it is allowed to take, so none is
            // demanded there. From 400 up at least one must be taken over the two runs, or the
            // equal hashes would say nothing about searches made ahead.
            if (budget >= 400)
            {
                EXPECT_LT(0, taken) << c.name << ", budget " << budget;
            }
        }
}

} // namespace CrowdManagerTests
