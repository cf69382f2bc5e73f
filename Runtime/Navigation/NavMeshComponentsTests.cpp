/*
 * Gives navigation components known settings, runs the manager's update calls by hand and compares
 * what comes out: stored bytes, log texts, transforms and the entries kept by the crowd and the
 * mesh. The suites are aliases of one fixture, which supplies the manager and the helpers that
 * make objects and mesh data. Time passes only through the step given to an update call, so a test
 * decides how many frames an agent walks or an obstacle rests. Whether the mesh is loaded before
 * or after a component is made matters, because an agent joins the crowd only where there is a
 * mesh near it.
 */
#include "Runtime/Core/Math/EulerAngles.h"
#include "Runtime/Navigation/NavMeshManagerForTests.h"
#include "Runtime/Objects/ObjectBytesForTests.h"
#include "Tests/Support/LogCapture.h"

#include <cmath>
#include <cstring>
#include <limits>

namespace
{
using NavMeshAgentComponent = NavigationTest;

TEST_F(NavMeshAgentComponent, ANewAgentStoresItsDefaultsInTheirOrder)
{
    Quelt::GameObject& go = Make("A", Vector3f(0, 0, 0), {"NavMeshAgent"});
    NavMeshAgent& agent = Get<NavMeshAgent>(go);
    StoredBytes expected;
    expected.I32(0); // the game object reference: file
    expected.I64(0); // and path (written without remapping)
    // The enabled flag sits at byte 12, after the 4-byte file and 8-byte path, and padding brings
    // the next field to byte 16. The test that patches a stored radius at 16 and speed at 20
    // depends on this layout.
    expected.Byte(1);
    expected.Align();
    // Radius, speed and acceleration, in that order.
    for (float f : {0.5f, 3.5f, 8.0f})
        expected.F32(f);
    expected.I32(50);
    expected.F32(120.0f);
    expected.F32(0.0f);
    // Three one-byte flags in a row share a single alignment, so they take four bytes together.
    // Aligning after each one would shift every later field.
    expected.Byte(1);
    expected.Byte(1);
    expected.Byte(1);
    expected.Align();
    expected.F32(2.0f);
    expected.F32(0.0f);
    expected.U32(0xFFFFFFFFu);
    expected.I32(4);
    std::vector<uint8_t> bytes = WriteObjectBytes(agent);
    // The game object's own reference differs by run: compare after it.
    ASSERT_EQ(bytes.size(), expected.data.size());
    EXPECT_EQ(std::vector<uint8_t>(bytes.begin() + 12, bytes.end()),
              std::vector<uint8_t>(expected.data.begin() + 12, expected.data.end()));
}

TEST_F(NavMeshAgentComponent, SettingsAreClampedAndTheCrowdGetsScaledSizesAndTheInvertedPriority)
{
    NavMeshData& data = Floor();
    // The mesh is loaded before the agent is made, so the agent is in the crowd from creation and
    // each setter below can be checked on both sides.
    ASSERT_EQ(manager->LoadNavMeshData(&data), 1);
    Quelt::GameObject& go = Make("A", Vector3f(2, 0, 2), {"NavMeshAgent"});
    NavMeshAgent& agent = Get<NavMeshAgent>(go);
    ASSERT_TRUE(agent.InCrowd());
    const CrowdManager& crowd = *manager->GetCrowdManager();
    // Zero and negative radii end at the same small positive floor, so the stored radius is never
    // zero.
    agent.SetRadius(0.0f);
    EXPECT_FLOAT_EQ(agent.GetRadius(), 0.00001f);
    agent.SetRadius(-3.0f);
    EXPECT_FLOAT_EQ(agent.GetRadius(), 0.00001f);
    agent.SetAvoidancePriority(150);
    EXPECT_EQ(agent.GetAvoidancePriority(), 99);
    // The crowd counts priority the other way round: 150 is clamped to 99, and 99 reaches the
    // crowd as 0.
    EXPECT_EQ(crowd.GetAgent(agent.GetCrowdHandle())->params.priority, 0);
    agent.SetSpeed(2e15f);
    EXPECT_FLOAT_EQ(agent.GetSpeed(), 1e15f);

    agent.SetRadius(0.5f);
    // The scale reaches the crowd with no update call in between. Radius 0.5 is multiplied by the
    // x scale 2, not the z scale 0.5, giving 1; height 2 times the y scale 3 gives 6.
    go.GetComponent<Transform>().SetLocalScale(Vector3f(2, 3, 0.5f));
    const CrowdAgentParams& p = crowd.GetAgent(agent.GetCrowdHandle())->params;
    EXPECT_FLOAT_EQ(p.radius, 1.0f);
    EXPECT_FLOAT_EQ(p.height, 6.0f);
    // Filling a fresh struct must give the same scaled sizes as the change pushed to the live
    // agent, so the two routes can't drift apart.
    CrowdAgentParams filled;
    agent.FillCrowdParams(filled);
    EXPECT_FLOAT_EQ(filled.radius, 1.0f);
    EXPECT_FLOAT_EQ(filled.height, 6.0f);
}

// A stored radius or speed of infinity or 1e30 reached the crowd's grid as
// a cell number no int holds: each is bounded when read, with a message, and
// a crowd of such an agent and a plain one still walks to finite places.
TEST_F(NavMeshAgentComponent, StoredSizesAndSpeedsPastTheirRangeAreBoundedWithAMessage)
{
    const float inf = std::numeric_limits<float>::infinity();
    const float nan = std::numeric_limits<float>::quiet_NaN();
    NavMeshData& data = Floor();
    ASSERT_EQ(manager->LoadNavMeshData(&data), 1);
    // Offsets in the stored form: the game object reference (12 bytes), the
    // enabled flag and its alignment, then radius, speed and acceleration.
    const size_t kRadius = 16, kSpeed = 20;
    // Infinity and 1e30 fall to the upper bound, while NaN, which compares false with everything,
    // has to land on the lower one. The last row is in range and must pass unchanged and without a
    // message.
    struct Case
    {
        size_t offset;
        float stored, expected;
        const char* message;
    } cases[] = {
        {kRadius, inf, 1e6f, "NavMeshAgent 'A': radius inf is out of range; 1e+06 is used"},
        {kRadius, 1e30f, 1e6f, "NavMeshAgent 'A': radius 1e+30 is out of range; 1e+06 is used"},
        {kRadius, nan, 0.00001f, "NavMeshAgent 'A': radius nan is out of range; 1e-05 is used"},
        {kSpeed, inf, 1e15f, "NavMeshAgent 'A': speed inf is out of range; 1e+15 is used"},
        {kSpeed, 1e30f, 1e15f, "NavMeshAgent 'A': speed 1e+30 is out of range; 1e+15 is used"},
        {kSpeed, 4.0f, 4.0f, nullptr},
    };
    for (const Case& c : cases)
    {
        Quelt::GameObject& go = Make("A", Vector3f(2, 0, 2), {"NavMeshAgent"});
        // The plain neighbour one unit away shares the crowd with the patched agent, so a bad size
        // or speed could spoil its position too.
        Quelt::GameObject& other = Make("B", Vector3f(3, 0, 2), {"NavMeshAgent"});
        NavMeshAgent& agent = Get<NavMeshAgent>(go);
        std::vector<uint8_t> bytes = WriteObjectBytes(agent);
        // Makes sure the four patched bytes lie inside the buffer before they are overwritten.
        ASSERT_GT(bytes.size(), c.offset + 4);
        std::memcpy(&bytes[c.offset], &c.stored, 4);
        LogCapture log;
        ReadObjectBytes(bytes, agent);
        // Reading only replaces the fields. The awake call then follows, as after a load, before
        // the agent is asked to walk.
        agent.AwakeFromLoad(kAwakeDefault);
        const float read = c.offset == kRadius ? agent.GetRadius() : agent.GetSpeed();
        EXPECT_FLOAT_EQ(read, c.expected) << c.stored;
        // Exactly one message for a bounded value, so a value reported both on reading and on
        // waking would fail here.
        EXPECT_EQ(log.Count(), c.message != nullptr ? 1u : 0u) << c.stored;
        if (c.message != nullptr)
        {
            EXPECT_TRUE(log.Contains(c.message)) << c.message;
        }
        ASSERT_TRUE(agent.InCrowd());
        EXPECT_TRUE(agent.SetDestination(Vector3f(8, 0, 8)));
        EXPECT_TRUE(Get<NavMeshAgent>(other).SetDestination(Vector3f(8, 0, 2)));
        for (int frame = 0; frame < 10; ++frame)
            manager->UpdateAgents(0.05f);
        for (Quelt::GameObject* g : {&go, &other})
        {
            const Vector3f p = g->GetComponent<Transform>().GetPosition();
            EXPECT_TRUE(std::isfinite(p.x) && std::isfinite(p.y) && std::isfinite(p.z)) << c.stored;
        }
        // Both objects go before the next case, so each case starts with a crowd of just its own
        // two agents.
        Destroy(other);
        Destroy(go);
    }
}

TEST_F(NavMeshAgentComponent, TurningIsLimitedToTheAngularSpeed)
{
    NavMeshData& data = Floor();
    ASSERT_EQ(manager->LoadNavMeshData(&data), 1);
    Quelt::GameObject& go = Make("A", Vector3f(5, 0, 5), {"NavMeshAgent"});
    NavMeshAgent& agent = Get<NavMeshAgent>(go);
    ASSERT_TRUE(agent.InCrowd());
    CrowdManager& crowd = *manager->GetCrowdManager();
    // Facing +z, asked to go -z: half a turn away, speed 1.
    const float back[3] = {0, 0, -1};
    // The velocity is set directly in the crowd, so the turn depends on this value alone and not
    // on steering or a path.
    crowd.SetAgentVelocity(agent.GetCrowdHandle(), back);
    ASSERT_FLOAT_EQ(crowd.GetAgent(agent.GetCrowdHandle())->velocity[2], -1.0f);
    const float dt = 0.1f;
    EXPECT_EQ(agent.UpdateTransform(dt), 3);
    // 120 degrees is 2 pi / 3, about 2.094 radians, and is below the other limit of 2 pi, about
    // 6.283. Over 0.1 seconds the agent may therefore turn about 0.209 radians, or 12 degrees, of
    // the half turn it wants.
    const float pi = 3.14159265358979f;
    // min(120 degrees a second, (1 + 1) x pi) x dt.
    EXPECT_NEAR(agent.GetStoredYaw(), 2.0f * pi / 3.0f * dt, 1e-5f);
    const Quaternionf q = go.GetComponent<Transform>().GetRotation();
    // A turn about the y axis alone has sin(yaw / 2) as its y component, here about 0.1045, so the
    // written rotation must agree with the stored yaw.
    EXPECT_NEAR(q.y, std::sin(agent.GetStoredYaw() / 2), 1e-5f);
    // Too slow to turn: the heading stays, the rotation is still written.
    const float slow[3] = {0.02f, 0, 0.02f};
    // This velocity is about 0.028 units a second long and points 45 degrees to the side, so any
    // turning would show in the yaw.
    crowd.SetAgentVelocity(agent.GetCrowdHandle(), slow);
    const float before = agent.GetStoredYaw();
    EXPECT_EQ(agent.UpdateTransform(dt), 3);
    EXPECT_FLOAT_EQ(agent.GetStoredYaw(), before);
}

TEST_F(NavMeshAgentComponent, AnInactiveAgentLogsTheGuardTextsAndGivesNeutralValues)
{
    // The capture has to exist before the agent is made, because the first warning is logged
    // during creation.
    LogCapture log;
    Quelt::GameObject& go = Make("A", Vector3f(0, 0, 0), {"NavMeshAgent"});
    NavMeshAgent& agent = Get<NavMeshAgent>(go);
    EXPECT_TRUE(log.Contains("Failed to create agent because there is no valid NavMesh"));
    log.Clear();
    EXPECT_TRUE(std::isinf(agent.GetRemainingDistance()));
    EXPECT_TRUE(log.Contains("\"GetRemainingDistance\" can only be called on an active agent that has been placed on "
                             "a NavMesh."));
    EXPECT_FALSE(agent.SetDestination(Vector3f(1, 0, 1)));
    EXPECT_TRUE(
        log.Contains("\"SetDestination\" can only be called on an active agent that has been placed on a NavMesh."));
    log.Clear();
    // These two getters answer without a log message, unlike the two calls above. The log was
    // cleared just before so that the count of zero proves it.
    EXPECT_TRUE(std::isinf(agent.GetDestination().x));
    EXPECT_EQ(agent.GetPathStatus(), 2);
    EXPECT_EQ(log.Count(), 0u);

    // Far from the mesh: the other warning; loading puts a near agent on it.
    NavMeshData& data = Floor();
    // Made without an agent so that the load below places only the near one. The component is
    // added once a mesh exists, which leads to the distance warning instead of the missing mesh
    // one.
    Quelt::GameObject& far = Make("Far", Vector3f(50, 0, 50), {});
    EXPECT_EQ(manager->LoadNavMeshData(&data), 1);
    EXPECT_TRUE(agent.InCrowd());
    log.Clear();
    AddComponentByName(far, "NavMeshAgent", nullptr);
    EXPECT_TRUE(log.Contains("Failed to create agent because it is not close enough to the NavMesh"));
    EXPECT_FALSE(Get<NavMeshAgent>(far).InCrowd());
}

TEST_F(NavMeshAgentComponent, AnAgentWalksRoundTheBoxAndItsTransformFollows)
{
    // The box covers x 3 to 7 and z 2 to 8. Start and goal both lie at z 7.5 on opposite sides of
    // it, so the straight line is blocked and the agent must go round.
    NavMeshData& data = Floor({{3, 2, 7, 8}});
    ASSERT_EQ(manager->LoadNavMeshData(&data), 1);
    Quelt::GameObject& go = Make("A", Vector3f(2.5f, 0, 7.5f), {"NavMeshAgent"});
    NavMeshAgent& agent = Get<NavMeshAgent>(go);
    agent.SetRadius(0.01f);
    ASSERT_TRUE(agent.SetDestination(Vector3f(7.5f, 0, 7.5f)));
    // Setting a destination only queues the request. The path is found during the updates that
    // follow.
    EXPECT_TRUE(agent.PathPending());
    Transform& t = go.GetComponent<Transform>();
    // The frame limit, a little over 13 seconds of walking, ends the loop if the agent never
    // arrives. HasPath is asked first, so the distance is read only once there is a path to
    // measure.
    for (int frame = 0; frame < 400 && !(agent.HasPath() && agent.GetRemainingDistance() < 0.1f); ++frame)
    {
        manager->UpdateAgents(1.0f / 30.0f);
        const Vector3f p = t.GetPosition();
        // The box is shrunk by 0.001 on each side, so an agent sliding exactly along an edge
        // doesn't count as inside because of rounding.
        EXPECT_FALSE(p.x > 3.001f && p.x < 6.999f && p.z > 2.001f && p.z < 7.999f) << frame;
    }
    EXPECT_FALSE(agent.PathPending());
    EXPECT_NEAR(t.GetPosition().x, 7.5f, 0.1f);
    EXPECT_NEAR(t.GetPosition().z, 7.5f, 0.1f);
}

TEST_F(NavMeshAgentComponent, WriteBackJobsAreSlicedAndNestedAgentsShareOne)
{
    NavMeshData& data = Floor();
    ASSERT_EQ(manager->LoadNavMeshData(&data), 1);
    std::vector<Quelt::GameObject*> agents;
    for (int i = 0; i < 25; ++i)
        agents.push_back(
            &Make("A", Vector3f(0.5f + 0.35f * float(i % 25), 0, 0.5f + 0.35f * float(i / 5)), {"NavMeshAgent"}));
    manager->UpdateAgents(0.02f);
    // Each pair is a first index and a count. 25 agents give 25 / 10 + 1 = 3 jobs of 25 / 3 = 8
    // agents, and the last job takes the one left over: 16 + 9 = 25.
    EXPECT_EQ(manager->GetLastJobSlices(), (std::vector<std::pair<int, int>>{{0, 8}, {8, 8}, {16, 9}}));
    // The 9th agent becomes the 1st's child: both are now in the first job,
    // which grows by one to keep the hierarchy whole.
    agents[8]->GetComponent<Transform>().SetParent(&agents[0]->GetComponent<Transform>(),
                                                   Transform::kSetParentKeepWorld);
    manager->UpdateAgents(0.02f);
    EXPECT_EQ(manager->GetLastJobSlices(), (std::vector<std::pair<int, int>>{{0, 8}, {8, 8}, {16, 9}}));
    agents[7]->GetComponent<Transform>().SetParent(&agents[0]->GetComponent<Transform>(),
                                                   Transform::kSetParentKeepWorld);
    agents[9]->GetComponent<Transform>().SetParent(&agents[0]->GetComponent<Transform>(),
                                                   Transform::kSetParentKeepWorld);
    manager->UpdateAgents(0.02f);
    const auto slices = manager->GetLastJobSlices();
    // Stops here if there are no slices, since the next check reads the first one.
    ASSERT_FALSE(slices.empty());
    // Agents 0, 7, 8 and 9 come first, together, then the rest in order.
    EXPECT_GE(slices[0].second, 4);
    // Exact cuts are not fixed here, only that the four related agents fit in the first job and
    // that the counts still add up to all 25 agents.
    int total = 0;
    for (const auto& s : slices)
        total += s.second;
    EXPECT_EQ(total, 25);
    // A paused frame moves nothing.
    const Vector3f before = agents[3]->GetComponent<Transform>().GetPosition();
    // With a zero step no write-back job is made at all, so the slice list is emptied and doesn't
    // keep the previous frame's cuts.
    manager->UpdateAgents(0.0f);
    EXPECT_TRUE(manager->GetLastJobSlices().empty());
    EXPECT_EQ(agents[3]->GetComponent<Transform>().GetPosition().x, before.x);
}

TEST_F(NavMeshAgentComponent, UnregisteringTheMiddleAgentMovesTheLastIntoItsPlace)
{
    Quelt::GameObject& a = Make("A", Vector3f(0, 0, 0), {"NavMeshAgent"});
    Quelt::GameObject& b = Make("B", Vector3f(0, 0, 0), {"NavMeshAgent"});
    Quelt::GameObject& c = Make("C", Vector3f(0, 0, 0), {"NavMeshAgent"});
    EXPECT_EQ(Get<NavMeshAgent>(c).ManagerIndex(), 2);
    // Removal fills the gap with the last entry instead of shifting the rest: the agent at index 2
    // moves to 1 and its stored index is updated with it. An index kept across a removal may then
    // name another agent. No mesh is loaded, so registration doesn't depend on being in the crowd.
    Get<NavMeshAgent>(b).SetEnabled(false);
    EXPECT_EQ(Get<NavMeshAgent>(b).ManagerIndex(), -1);
    EXPECT_EQ(Get<NavMeshAgent>(c).ManagerIndex(), 1);
    EXPECT_EQ(manager->GetAgents(), (std::vector<NavMeshAgent*>{&Get<NavMeshAgent>(a), &Get<NavMeshAgent>(c)}));
    // An obstacle beside an agent is registered with a warning.
    LogCapture log;
    AddComponentByName(a, "NavMeshObstacle", nullptr);
    EXPECT_TRUE(log.Contains("NavMeshAgent and NavMeshObstacle components are active at the same time."));
    EXPECT_EQ(manager->GetObstacleCount(), 1u);
}

using NavMeshObstacleComponent = NavigationTest;

TEST_F(NavMeshObstacleComponent, DefaultsAndShapeSettersStoreTheExtents)
{
    Quelt::GameObject& go = Make("O", Vector3f(0, 0, 0), {"NavMeshObstacle"});
    NavMeshObstacle& o = Get<NavMeshObstacle>(go);
    EXPECT_EQ(o.GetShape(), NavMeshObstacle::kBox);
    // Added to a game object without a renderer it fits the default box.
    EXPECT_FLOAT_EQ(o.GetExtents().y, 0.5f);
    // Reset gives a y extent of 1, twice the 0.5 that fitting gave when the component was added.
    o.Reset();
    EXPECT_FLOAT_EQ(o.GetExtents().x, 0.5f);
    EXPECT_FLOAT_EQ(o.GetExtents().y, 1.0f);
    EXPECT_FLOAT_EQ(o.GetMoveThreshold(), 0.1f);
    EXPECT_FLOAT_EQ(o.GetTimeToStationary(), 0.5f);
    EXPECT_FALSE(o.GetCarving());
    EXPECT_TRUE(o.GetCarveOnlyStationary());
    // Extents are half sizes: 2, 4, 6 is stored as 1, 2, 3, and GetSize doubles them again.
    o.SetSize(Vector3f(2, 4, 6));
    EXPECT_FLOAT_EQ(o.GetExtents().z, 3.0f);
    EXPECT_FLOAT_EQ(o.GetSize().y, 4.0f);
    // The radius writes both x and z and has the same small floor as an agent's radius, so zero
    // doesn't flatten the obstacle completely.
    o.SetRadius(0);
    EXPECT_FLOAT_EQ(o.GetExtents().x, 0.00001f);
    EXPECT_FLOAT_EQ(o.GetExtents().z, 0.00001f);
    // Height changes only the y extent, to 3 / 2 = 1.5.
    o.SetHeight(3);
    EXPECT_FLOAT_EQ(o.GetExtents().y, 1.5f);
    EXPECT_FLOAT_EQ(o.GetHeight(), 3.0f);
    // Changing the shape fits the extents afresh and drops the sizes set above, so a size has to
    // be set after the shape to last.
    o.SetShape(NavMeshObstacle::kCapsule);
    EXPECT_FLOAT_EQ(o.GetExtents().x, 0.5f);
    EXPECT_FLOAT_EQ(o.GetExtents().y, 1.0f);
    o.SetShape(NavMeshObstacle::kBox);
    EXPECT_FLOAT_EQ(o.GetExtents().y, 0.5f);
    // A body's velocity change reaches the obstacle: its game object says it
    // takes them.
    EXPECT_NE(go.GetSupportedMessages() & 32, 0u);
    Vector3f velocity(1, 2, 3);
    MessageData message;
    message.SetData(&velocity, kMessageParameterVelocityChange);
    go.SendMessageAny(kDidVelocityChange, message);
    EXPECT_FLOAT_EQ(o.GetVelocity().y, 2.0f);
    const int version = o.GetCarveVersion();
    o.SetMoveThreshold(0.3f);
    // The shape setters only leave a change pending, and the version rises during an update. The
    // second update shows that one change is counted once.
    manager->UpdateObstacles(0.0f);
    manager->UpdateObstacles(0.0f);
    EXPECT_EQ(o.GetCarveVersion(), version + 1); // the shape change, not the threshold
}

TEST_F(NavMeshObstacleComponent, AnObstacleIsCarvedWhileStillAndAvoidedWhileMoving)
{
    NavMeshData& data = Floor();
    ASSERT_EQ(manager->LoadNavMeshData(&data), 1);
    Quelt::GameObject& go = Make("O", Vector3f(5, 0, 5), {"NavMeshObstacle"});
    NavMeshObstacle& o = Get<NavMeshObstacle>(go);
    manager->UpdateObstacles(0.1f);
    ASSERT_EQ(manager->GetObstacleCount(), 1u);
    // Not carving: always avoided.
    EXPECT_NE(manager->GetObstacleCrowdHandle(0), -1);
    // This refers to the crowd's own entry and is read only before carving is switched on, since
    // carving takes the obstacle out of the crowd.
    const CrowdObstacle& crowdObstacle = *manager->GetCrowdManager()->GetObstacle(manager->GetObstacleCrowdHandle(0));
    EXPECT_EQ(crowdObstacle.shape, kObstacleBox);
    EXPECT_FLOAT_EQ(crowdObstacle.position[0], 5.0f);
    // Carving and still: out of the avoidance.
    o.SetCarving(true);
    manager->UpdateObstacles(0.1f);
    EXPECT_EQ(manager->GetObstacleCrowdHandle(0), -1);
    // Moving past the threshold: avoided in the same frame.
    Transform& t = go.GetComponent<Transform>();
    t.SetPosition(Vector3f(5.5f, 0, 5));
    // The obstacle moved 0.5, past the default threshold of 0.1. Its hole can't follow at once, so
    // avoidance has to take over within this same update.
    manager->UpdateObstacles(0.1f);
    EXPECT_TRUE(o.IsMoving());
    EXPECT_NE(manager->GetObstacleCrowdHandle(0), -1);
    // Still for longer than the time to stationary: carved again, once.
    const int version = o.GetCarveVersion();
    for (int i = 0; i < 5; ++i)
        manager->UpdateObstacles(0.1f);
    // Five steps of 0.1 only reach the default 0.5 seconds, and the rest time must be exceeded.
    // The sixth step, at 0.6, ends the movement and raises the version by one.
    EXPECT_TRUE(o.IsMoving());
    manager->UpdateObstacles(0.1f);
    EXPECT_FALSE(o.IsMoving());
    EXPECT_EQ(o.GetCarveVersion(), version + 1);
    EXPECT_EQ(manager->GetObstacleCrowdHandle(0), -1);
    // Without a mesh obstacles still update and the crowd still avoids them.
    o.SetCarving(false);
    manager->UnloadNavMeshData(&data);
    manager->UpdateObstacles(0.1f);
    // The crowd outlives the mesh data, so a non-carving obstacle still gets a handle in it.
    EXPECT_NE(manager->GetObstacleCrowdHandle(0), -1);
}

using OffMeshLinkComponent = NavigationTest;

TEST_F(OffMeshLinkComponent, ALinkIsBuiltBetweenItsTransformsAndRebuiltWhenAnEndMovesFarEnough)
{
    NavBakeSettings s;
    // Two platforms with a gap from x 4 to 6. The link's ends, at 3.8 and 6.2, stand just inside
    // the facing edges.
    NavMeshData& data = Data(Blobs(BakeNavMeshGrid({{0, 0, 4, 4, 0}, {6, 0, 10, 4, 0}}, {}, s)));
    ASSERT_EQ(manager->LoadNavMeshData(&data), 1);
    Quelt::GameObject& a = Make("Start", Vector3f(3.8f, 0, 2), {});
    Quelt::GameObject& b = Make("End", Vector3f(6.2f, 0, 2), {});
    Quelt::GameObject& go = Make("Link", Vector3f(0, 0, 0), {"OffMeshLink"});
    OffMeshLink& link = Get<OffMeshLink>(go);
    EXPECT_FLOAT_EQ(link.GetCostOverride(), -1.0f);
    EXPECT_TRUE(link.GetBiDirectional());
    EXPECT_TRUE(link.GetActivated());
    manager->Update();
    EXPECT_EQ(link.GetConnectionRef(), 0u); // no transforms yet
    link.SetAutoUpdatePositions(true);
    link.SetStartTransform(&a.GetComponent<Transform>());
    link.SetEndTransform(&b.GetComponent<Transform>());
    manager->Update();
    const NavMeshPolyRef first = link.GetConnectionRef();
    ASSERT_NE(first, 0u);
    Vector3f p0, p1;
    float radius = 0;
    ASSERT_TRUE(manager->GetOffMeshConnectionPoints(first, p0, p1, radius));
    EXPECT_FLOAT_EQ(p1.x, 6.2f);
    EXPECT_FLOAT_EQ(radius, 0.5f);
    // Within the radius: kept.
    b.GetComponent<Transform>().SetPosition(Vector3f(6.5f, 0, 2));
    // The end has moved 0.3, less than the radius of 0.5, so the connection and its reference
    // stay.
    manager->Update();
    EXPECT_EQ(link.GetConnectionRef(), first);
    // Past it: rebuilt at the new end.
    b.GetComponent<Transform>().SetPosition(Vector3f(7.0f, 0, 2.5f));
    // Measured from the built end at (6.2, 2), the new place is 0.8 and 0.5 away, about 0.94 in
    // all, which is past the radius.
    manager->Update();
    ASSERT_NE(link.GetConnectionRef(), first);
    ASSERT_TRUE(manager->GetOffMeshConnectionPoints(link.GetConnectionRef(), p0, p1, radius));
    EXPECT_FLOAT_EQ(p1.x, 7.0f);
    // The old reference must fail instead of resolving to the new connection, so whoever holds one
    // has to fetch it again after a rebuild.
    EXPECT_FALSE(manager->GetOffMeshConnectionPoints(first, p0, p1, radius));
    // Switched off and on through the mesh's flags.
    link.SetActivated(false);
    // Deactivating clears the polygon's flags but keeps the connection, so switching back on needs
    // no rebuild.
    EXPECT_EQ(manager->GetNavMesh()->GetPolyFlags(link.GetConnectionRef()), 0u);
    link.SetActivated(true);
    EXPECT_EQ(manager->GetNavMesh()->GetPolyFlags(link.GetConnectionRef()), 1u);
    // Area 1 is never built.
    link.SetArea(1);
    EXPECT_EQ(link.GetConnectionRef(), 0u);
}
} // namespace

namespace
{
// Writes the first stored layout under the component's real type name, so the reader takes it for
// an old obstacle. The values differ from the component's defaults, which makes a field lost in
// conversion visible.
struct StoredObstacleV1 : StoredBehaviourFields
{
    float radius = 0.4f, height = 3.0f, moveThreshold = 0.2f;
    bool carve = true;
    static const char* GetTypeString() { return "NavMeshObstacle"; }
    static bool MightContainPPtr() { return false; }
    static bool AllowTransferOptimization() { return false; }
    template <class T> void Transfer(T& transfer)
    {
        transfer.SetVersion(1);
        TransferBehaviour(transfer);
        transfer.Transfer(radius, "m_Radius");
        transfer.Transfer(height, "m_Height");
        transfer.Transfer(moveThreshold, "m_MoveThreshold");
        transfer.Transfer(carve, "m_Carve");
        transfer.Align();
    }
};

// The second layout stores a shape and a full size, where the component keeps half extents.
struct StoredObstacleV2 : StoredBehaviourFields
{
    int32_t shape = 1;
    Vector3f size = Vector3f(2, 4, 6);
    static const char* GetTypeString() { return "NavMeshObstacle"; }
    static bool MightContainPPtr() { return false; }
    static bool AllowTransferOptimization() { return false; }
    template <class T> void Transfer(T& transfer)
    {
        transfer.SetVersion(2);
        TransferBehaviour(transfer);
        transfer.Transfer(shape, "m_Shape");
        transfer.Transfer(size, "m_Size");
    }
};

// Here the area is still stored under the name m_NavMeshLayer, and the reader has to carry it over
// to the area.
struct StoredLinkV2 : StoredBehaviourFields
{
    uint32_t layer = 5;
    float cost = 2.5f;
    static const char* GetTypeString() { return "OffMeshLink"; }
    static bool MightContainPPtr() { return false; }
    static bool AllowTransferOptimization() { return false; }
    template <class T> void Transfer(T& transfer)
    {
        transfer.SetVersion(2);
        TransferBehaviour(transfer);
        transfer.Transfer(layer, "m_NavMeshLayer");
        transfer.Transfer(cost, "m_CostOverride");
    }
};

using NavMeshStoredVersions = NavigationTest;

TEST_F(NavMeshStoredVersions, OlderObstaclesAndLinksConvertThroughTheTypeTreeReader)
{
    {
        StoredObstacleV1 old;
        TypeTree tree(kMemTypeTree);
        std::vector<uint8_t> bytes;
        BuildStoredForm(old, tree, bytes);
        NavMeshObstacle* o = static_cast<NavMeshObstacle*>(
            Object::Produce(ClassID(NavMeshObstacle), 0, kMemBaseObject, kCreateObjectDefault));
        EXPECT_FALSE(ReadObjectBytesTolerantly(tree, bytes, *o).corrupted);
        // The first layout has no shape field, so the conversion must choose the capsule.
        EXPECT_EQ(o->GetShape(), NavMeshObstacle::kCapsule);
        // The radius fills x and z, and the height of 3 is halved to 1.5. The centre is raised by
        // the same 1.5, which puts the bottom of the capsule at the object's origin.
        EXPECT_FLOAT_EQ(o->GetExtents().x, 0.4f);
        EXPECT_FLOAT_EQ(o->GetExtents().y, 1.5f);
        EXPECT_FLOAT_EQ(o->GetExtents().z, 0.4f);
        EXPECT_FLOAT_EQ(o->GetCenter().y, 1.5f);
        // The old data has no such field. Conversion turns it off, although a new obstacle has it
        // on.
        EXPECT_FALSE(o->GetCarveOnlyStationary());
        EXPECT_TRUE(o->GetCarving());
        EXPECT_FLOAT_EQ(o->GetMoveThreshold(), 0.2f);
        // The object was produced directly, not through the fixture's Make, so the test destroys
        // it itself.
        DestroySingleObject(o);
    }
    {
        StoredObstacleV2 old;
        TypeTree tree(kMemTypeTree);
        std::vector<uint8_t> bytes;
        BuildStoredForm(old, tree, bytes);
        NavMeshObstacle* o = static_cast<NavMeshObstacle*>(
            Object::Produce(ClassID(NavMeshObstacle), 0, kMemBaseObject, kCreateObjectDefault));
        ReadObjectBytesTolerantly(tree, bytes, *o);
        EXPECT_EQ(o->GetShape(), NavMeshObstacle::kBox);
        // The stored size 2, 4, 6 becomes 1, 2, 3 once halved.
        EXPECT_FLOAT_EQ(o->GetExtents().x, 1.0f);
        EXPECT_FLOAT_EQ(o->GetExtents().z, 3.0f);
        EXPECT_FALSE(o->GetCarveOnlyStationary());
        DestroySingleObject(o);
    }
    {
        StoredLinkV2 old;
        TypeTree tree(kMemTypeTree);
        std::vector<uint8_t> bytes;
        BuildStoredForm(old, tree, bytes);
        OffMeshLink* link =
            static_cast<OffMeshLink*>(Object::Produce(ClassID(OffMeshLink), 0, kMemBaseObject, kCreateObjectDefault));
        ReadObjectBytesTolerantly(tree, bytes, *link);
        EXPECT_EQ(link->GetArea(), 5u);
        EXPECT_FLOAT_EQ(link->GetCostOverride(), 2.5f);
        DestroySingleObject(link);
    }
}

TEST_F(OffMeshLinkComponent, AnAgentOnALinkWhoseEndMovedGoesOnOverTheNewConnection)
{
    NavBakeSettings s;
    NavMeshData& data = Data(Blobs(BakeNavMeshGrid({{0, 0, 4, 4, 0}, {6, 0, 10, 4, 0}}, {}, s)));
    ASSERT_EQ(manager->LoadNavMeshData(&data), 1);
    Quelt::GameObject& a = Make("Start", Vector3f(3.8f, 0, 2), {});
    Quelt::GameObject& b = Make("End", Vector3f(6.2f, 0, 2), {});
    Quelt::GameObject& go = Make("Link", Vector3f(0, 0, 0), {"OffMeshLink"});
    OffMeshLink& link = Get<OffMeshLink>(go);
    link.SetStartTransform(&a.GetComponent<Transform>());
    link.SetEndTransform(&b.GetComponent<Transform>());
    link.SetAutoUpdatePositions(true);
    // Builds the connection at once, without waiting for a manager update, so the link is there
    // before the walker asks for a path.
    link.UpdatePositions();
    ASSERT_NE(link.GetConnectionRef(), 0u);
    Quelt::GameObject& walker = Make("Walker", Vector3f(1, 0, 2), {"NavMeshAgent"});
    NavMeshAgent& agent = Get<NavMeshAgent>(walker);
    // At one unit a second the agent moves about 0.033 a frame, so the loop can stop while it is
    // still on the link. 600 frames are 20 seconds, ample for the 2.8 units to the link's start.
    agent.SetSpeed(1.0f);
    ASSERT_TRUE(agent.SetDestination(Vector3f(9, 0, 2)));
    int frame = 0;
    for (; frame < 600 && !agent.IsOnOffMeshLink(); ++frame)
        manager->UpdateAgents(1.0f / 30.0f);
    ASSERT_TRUE(agent.IsOnOffMeshLink());
    EXPECT_TRUE(link.GetOccupied());
    EXPECT_EQ(agent.GetCurrentOffMeshLinkRef(), link.GetConnectionRef());
    OffMeshLinkData current;
    ASSERT_TRUE(agent.GetCurrentOffMeshLinkData(current));
    EXPECT_EQ(current.instanceID, link.GetInstanceID());
    // The end moves past the link's radius: the frame re-creates the link and
    // hands the agent the new connection.
    const NavMeshPolyRef before = link.GetConnectionRef();
    b.GetComponent<Transform>().SetPosition(Vector3f(6.2f, 0, 3.0f));
    // The end moved by 1, twice the radius. The agent's old reference would be dead after the
    // rebuild, so the same update has to hand over the new one.
    manager->Update();
    ASSERT_NE(link.GetConnectionRef(), before);
    EXPECT_EQ(agent.GetCurrentOffMeshLinkRef(), link.GetConnectionRef());
}
} // namespace

#include "Runtime/Core/Jobs/JobSystem.h"

#include <cstring>

namespace
{
// 120 agents (up to 13 write-back jobs), every fifth one the child of the one
// before it, walking for 30 frames: the same transforms without a job queue
// and on 1 or 4 workers.
uint64_t WalkAndHash(NavMeshManager& manager, NavMeshData& data, int workers)
{
    if (workers > 0)
        CreateJobQueueWithWorkers(unsigned(workers));
    // EXPECT and not ASSERT, because a fatal assertion returns without a value and can't be used
    // in a function that returns one.
    EXPECT_EQ(manager.LoadNavMeshData(&data), 1);
    std::vector<Quelt::GameObject*> objects;
    for (int i = 0; i < 120; ++i)
    {
        Quelt::GameObject& go = CreateGameObject("A");
        Transform& t = go.GetComponent<Transform>();
        t.SetPosition(Vector3f(0.5f + 0.8f * float(i % 12), 0, 0.5f + 0.9f * float(i / 12)));
        // The last object in the list is the one made just before, because this one is added only
        // at the end of the loop body.
        if (i % 5 == 4)
            t.SetParent(&objects.back()->GetComponent<Transform>(), Transform::kSetParentKeepWorld);
        NavMeshAgent* agent = static_cast<NavMeshAgent*>(AddComponentByName(go, "NavMeshAgent", nullptr));
        agent->SetRadius(0.2f);
        // The goal mirrors the start through (5, 5): the agent at (0.5, 0.5) heads for (9.5, 9.5).
        // The crowd therefore meets in the middle, where avoidance makes agents affect one
        // another.
        agent->SetDestination(Vector3f(9.5f - 0.8f * float(i % 12), 0, 9.5f - 0.9f * float(i / 12)));
        objects.push_back(&go);
    }
    for (int f = 0; f < 30; ++f)
        manager.UpdateAgents(0.05f);
    // 120 / 10 + 1 jobs at most; keeping pairs together may use one fewer.
    EXPECT_LE(manager.GetLastJobSlices().size(), 13u);
    EXPECT_GE(manager.GetLastJobSlices().size(), 12u);
    uint64_t hash = 1469598103934665603ull;
    for (Quelt::GameObject* go : objects)
    {
        const Transform& t = go->GetComponent<Transform>();
        const Vector3f p = t.GetPosition();
        const Quaternionf q = t.GetRotation();
        const float values[7] = {p.x, p.y, p.z, q.x, q.y, q.z, q.w};
        uint32_t bits[7];
        // The raw bits are hashed, so even a difference in the last bit of a float changes the
        // result. That is stricter than comparing with a tolerance.
        std::memcpy(bits, values, sizeof(bits));
        for (uint32_t b : bits)
            hash = (hash ^ b) * 1099511628211ull;
    }
    // Every fifth object is a child and goes with its parent, so destroying it here as well would
    // touch it twice.
    for (size_t i = objects.size(); i-- > 0;)
        if (i % 5 != 4)
            DestroyObjectHighLevel(objects[i]);
    // The manager is left without agents or mesh, and then the queue is removed, so the next run
    // starts from the same state with its own worker count.
    manager.UnloadNavMeshData(&data);
    if (workers > 0)
        DestroyJobQueue();
    return hash;
}

TEST_F(NavMeshAgentComponent, TheWriteBackGivesTheSameTransformsOnAnyWorkerCount)
{
    // The queue belongs to the whole process, and the runs below create and destroy one of their
    // own.
    if (JobQueueExists())
        GTEST_SKIP() << "the process has a job queue of its own";
    NavMeshData& data = Floor();
    // The run without a queue comes first and is the reference for the other two.
    const uint64_t serial = WalkAndHash(*manager, data, 0);
    EXPECT_EQ(WalkAndHash(*manager, data, 1), serial);
    EXPECT_EQ(WalkAndHash(*manager, data, 4), serial);
}
} // namespace
