// The engine's fixed step (world step, write-back into 1,000 transforms,
// contact messages) against Box2D stepping the same world directly and
// reading the poses out: 1,000 boxes falling onto a floor, 200 steps. Aim:
// at most 1.3 times the direct step. Last measured 1.21 (1.07 to 1.42)
// pinned to two cores, 19 runs, and 1.19 (1.09 to 1.27) unpinned, 8 runs,
// on a loaded 13-core machine, against 1.26 (1.17 to 1.46) and 1.26 (1.21
// to 1.37) before an emptied world was replaced; with eight iterations a
// run, where the second-iteration effect dominates, 1.15 (1.14 to 1.19)
// against 1.31 (1.27 to 1.34) pinned. A run has one cold and one warm
// iteration, so single runs swing widely. Both worlds end with the same
// 3,847 contacts, 1,000 of them touching, every body awake. Of the
// engine's time Box2D's step takes 87%, the message dispatch 7% (the walk
// of the pair table, then two stay messages a touching pair, each a pass
// over the receiver's components) and the write-back 5% (transform read,
// twist replaced, write and its change message). Inside the step the
// contact listener's pre-solve (pair lookup, world manifold, relative
// velocity) adds 5%. The second iteration used to cost the engine some 15%
// more than the first: it built its scene into the world the first had
// emptied, whose free lists hand out bodies, fixtures, contacts and tree
// nodes in the order they were destroyed, scattered, while the peer's world
// is new each iteration; the island, impact and contact-update loops then
// chase pointers across the memory (a peer world emptied and refilled
// slows by as much). The engine now replaces a world that stands empty
// before it takes new bodies, so every iteration reads like the first.
// Keeping the message queue's storage between steps measured no different.
#include "Runtime/Objects/ComponentRequirement.h"
#include "Runtime/Objects/DestroyObject.h"
#include "Runtime/Objects/GameObject.h"
#include "Runtime/Objects/ManagerContext.h"
#include "Runtime/Objects/MessageHandler.h"
#include "Runtime/Objects/ObjectModelTestSetUp.h"
#include "Runtime/Objects/Transform/Transform.h"
#include "Runtime/Physics2D/Collider2D.h"
#include "Runtime/Physics2D/Joints2D.h"
#include "Runtime/Physics2D/Physics2DSettings.h"
#include "Runtime/Physics2D/PhysicsManager2D.h"
#include "Runtime/Physics2D/Rigidbody2D.h"
#include "Tests/Benchmark/BenchmarkPeer.h"

#include <benchmark/benchmark.h>

#include <algorithm>
#include <cmath>
#include <limits>
#include <vector>

namespace
{
constexpr int kBoxes = 1000;
constexpr int kColumns = 40;
constexpr int kSteps = 200;
constexpr float kStep = 0.02f;

float BoxX(int i)
{
    return float(i % kColumns) * 1.1f - 22.0f;
}
float BoxY(int i)
{
    return 1.0f + float(i / kColumns) * 1.1f;
}

void StartWorld()
{
    static bool started = false;
    if (started)
        return;
    started = true;
    EnsureObjectModelForTests();
    Quelt::InitializeMessageIdentifiers();
    Collider2D::InitializeClass();
    Rigidbody2D::InitializeClass();
    Quelt::InitializeMessageHandlers();
    Physics2DSettings::CleanupClass();
    CreatePhysicsManager2D();
    Physics2DSettings::InitializeClass();
    Physics2DSettings* settings = static_cast<Physics2DSettings*>(
        Object::Produce(ClassID(Physics2DSettings), 0, kMemBaseObject, kCreateObjectDefault));
    settings->Reset();
    SetManagerInContext(ManagerContext::kPhysics2DSettings, settings);
    settings->AwakeFromLoad(kAwakeDefault);
}

std::vector<Quelt::GameObject*> BuildEngineScene()
{
    std::vector<Quelt::GameObject*> objects;
    Quelt::GameObject& floor = CreateGameObject("Floor");
    AddComponentByName(floor, "BoxCollider2D", nullptr);
    floor.QueryComponent<BoxCollider2D>()->SetSize(Vector2f(60, 1));
    objects.push_back(&floor);
    for (int i = 0; i < kBoxes; ++i)
    {
        Quelt::GameObject& go = CreateGameObject("Box");
        go.QueryComponent<Transform>()->SetPosition(Vector3f(BoxX(i), BoxY(i), 0));
        AddComponentByName(go, "Rigidbody2D", nullptr);
        AddComponentByName(go, "BoxCollider2D", nullptr);
        objects.push_back(&go);
    }
    return objects;
}

// The same bodies as the engine makes them: angular drag 0.05, density 1.
struct PeerScene
{
    b2World world{b2Vec2(0.0f, -9.81f)};
    std::vector<b2Body*> bodies;
    std::vector<float> poses;
};

void BuildPeerScene(PeerScene& scene)
{
    b2BodyDef groundDef;
    b2Body* ground = scene.world.CreateBody(&groundDef);
    b2PolygonShape floor;
    floor.SetAsBox(30.0f, 0.5f);
    ground->CreateFixture(&floor, 0.0f);
    b2PolygonShape box;
    box.SetAsBox(0.5f, 0.5f);
    for (int i = 0; i < kBoxes; ++i)
    {
        b2BodyDef def;
        def.type = b2_dynamicBody;
        def.position.Set(BoxX(i), BoxY(i));
        def.angularDamping = 0.05f;
        b2Body* body = scene.world.CreateBody(&def);
        b2FixtureDef fixture;
        fixture.shape = &box;
        fixture.density = 1.0f;
        fixture.friction = 0.4f;
        body->CreateFixture(&fixture);
        scene.bodies.push_back(body);
    }
    scene.poses.resize(size_t(kBoxes) * 3);
}

void BM_FixedStepOf1000Boxes(benchmark::State& state)
{
    StartWorld();
    bench::BesideSeconds total;
    int hits = 0;
    for (auto _ : state)
    {
        std::vector<Quelt::GameObject*> objects = BuildEngineScene();
        PeerScene peer;
        BuildPeerScene(peer);
        bench::TimeBesideOnce(
            total,
            [&]
            {
                for (int s = 0; s < kSteps; ++s)
                    GetPhysicsManager2D()->FixedUpdate();
            },
            [&]
            {
                for (int s = 0; s < kSteps; ++s)
                {
                    peer.world.Step(kStep, 8, 3);
                    float* out = peer.poses.data();
                    for (b2Body* body : peer.bodies)
                    {
                        *out++ = body->GetPosition().x;
                        *out++ = body->GetPosition().y;
                        *out++ = body->GetAngle();
                    }
                }
            });
        hits += peer.poses[1] < 100.0f ? 1 : 0;
        for (Quelt::GameObject* go : objects)
            DestroyObjectHighLevel(go);
    }
    benchmark::DoNotOptimize(hits);
    bench::ReportRatio(state, total, "Box2D stepped directly, poses read out", 1.3);
}
BENCHMARK(BM_FixedStepOf1000Boxes)->Iterations(2)->Unit(benchmark::kMillisecond);

// The nearest hit of a ray as a plain Box2D callback finds it.
struct NearestHit : b2RayCastCallback
{
    b2Fixture* fixture = nullptr;
    float fraction = 1.0f;
    float ReportFixture(b2Fixture* f, const b2Vec2&, const b2Vec2&, float t) override
    {
        fixture = f;
        fraction = t;
        return t;
    }
};

// 100,000 rays through the engine's raycast (layers, depths, start hits,
// one result) beside b2World::RayCast on the same world with a callback
// that keeps the nearest fixture: 1,000 static boxes, rays across them.
void BM_RaycastsThroughTheWorld(benchmark::State& state)
{
    StartWorld();
    constexpr int kRays = 100000;
    std::vector<Quelt::GameObject*> objects;
    for (int i = 0; i < kBoxes; ++i)
    {
        Quelt::GameObject& go = CreateGameObject("Box");
        go.QueryComponent<Transform>()->SetPosition(Vector3f(BoxX(i) * 2.0f, BoxY(i) * 2.0f, 0));
        AddComponentByName(go, "BoxCollider2D", nullptr);
        objects.push_back(&go);
    }
    std::vector<Vector2f> origins, directions;
    for (int r = 0; r < kRays; ++r)
    {
        const float a = float(r) * 0.61803399f;
        origins.push_back(Vector2f(-50.0f + float(r % 97), -5.0f + float(r % 13) * 4.0f));
        directions.push_back(Vector2f(std::cos(a), std::sin(a)));
    }
    b2World& world = *GetBox2DWorld();
    bench::BesideSeconds total;
    int engineHits = 0, peerHits = 0;
    for (auto _ : state)
    {
        bench::TimeBesideOnce(
            total,
            [&]
            {
                RaycastHit2D hit;
                const float inf = std::numeric_limits<float>::infinity();
                for (int r = 0; r < kRays; ++r)
                    engineHits += GetPhysicsManager2D()->Raycast(origins[size_t(r)], directions[size_t(r)], 30.0f, ~0u,
                                                                 -inf, inf, false, &hit, 1);
            },
            [&]
            {
                for (int r = 0; r < kRays; ++r)
                {
                    NearestHit nearest;
                    const b2Vec2 start(origins[size_t(r)].x, origins[size_t(r)].y);
                    const b2Vec2 d(directions[size_t(r)].x, directions[size_t(r)].y);
                    world.RayCast(&nearest, start, start + 30.0f * d);
                    peerHits += nearest.fixture != nullptr ? 1 : 0;
                }
            });
    }
    benchmark::DoNotOptimize(engineHits);
    benchmark::DoNotOptimize(peerHits);
    for (Quelt::GameObject* go : objects)
        DestroyObjectHighLevel(go);
    bench::ReportRatio(state, total, "b2World::RayCast with a nearest-hit callback", 1.5);
}
BENCHMARK(BM_RaycastsThroughTheWorld)->Iterations(2)->Unit(benchmark::kMillisecond);
// 500 hinged pendulums, each with a break force the swing never reaches, so
// the fixed step tests every joint after the world step: the engine's step
// beside Box2D stepping the same revolute joints, reading the poses and
// each joint's reaction force. 200 steps.
void BM_FixedStepOf500HingedPendulums(benchmark::State& state)
{
    StartWorld();
    constexpr int kPendulums = 500;
    const float start = 20.0f * 0.017453292f;
    const float sx = std::sin(start), cy = std::cos(start);
    bench::BesideSeconds total;
    int hits = 0;
    for (auto _ : state)
    {
        std::vector<Quelt::GameObject*> objects;
        for (int i = 0; i < kPendulums; ++i)
        {
            Quelt::GameObject& go = CreateGameObject("Bob");
            go.QueryComponent<Transform>()->SetPosition(Vector3f(float(i) * 1.2f + sx, -cy, 0));
            go.Deactivate(Quelt::kPlainDeactivate);
            AddComponentByName(go, "Rigidbody2D", nullptr);
            AddComponentByName(go, "CircleCollider2D", nullptr);
            go.QueryComponent<CircleCollider2D>()->SetRadius(0.25f);
            HingeJoint2D* hinge = static_cast<HingeJoint2D*>(AddComponentByName(go, "HingeJoint2D", nullptr));
            hinge->SetAnchor(Vector2f(-sx, cy));
            hinge->SetBreakForce(1000000.0f);
            go.Activate();
            objects.push_back(&go);
        }
        PeerScene peer;
        b2BodyDef groundDef;
        b2Body* ground = peer.world.CreateBody(&groundDef);
        b2CircleShape circle;
        circle.m_radius = 0.25f;
        std::vector<b2Joint*> joints;
        for (int i = 0; i < kPendulums; ++i)
        {
            b2BodyDef def;
            def.type = b2_dynamicBody;
            def.position.Set(float(i) * 1.2f + sx, -cy);
            def.angularDamping = 0.05f;
            b2Body* body = peer.world.CreateBody(&def);
            b2FixtureDef fixture;
            fixture.shape = &circle;
            fixture.density = 1.0f;
            body->CreateFixture(&fixture);
            b2RevoluteJointDef joint;
            joint.bodyA = body;
            joint.bodyB = ground;
            joint.localAnchorA.Set(-sx, cy);
            joint.localAnchorB.Set(float(i) * 1.2f, 0.0f);
            joints.push_back(peer.world.CreateJoint(&joint));
            peer.bodies.push_back(body);
        }
        peer.poses.resize(size_t(kPendulums) * 3);
        float strongest = 0.0f;
        bench::TimeBesideOnce(
            total,
            [&]
            {
                for (int s = 0; s < kSteps; ++s)
                    GetPhysicsManager2D()->FixedUpdate();
            },
            [&]
            {
                for (int s = 0; s < kSteps; ++s)
                {
                    peer.world.Step(kStep, 8, 3);
                    float* out = peer.poses.data();
                    for (b2Body* body : peer.bodies)
                    {
                        *out++ = body->GetPosition().x;
                        *out++ = body->GetPosition().y;
                        *out++ = body->GetAngle();
                    }
                    for (b2Joint* joint : joints)
                        strongest = std::max(strongest, joint->GetReactionForce(1.0f / kStep).Length());
                }
            });
        hits += strongest < 1000000.0f && objects[0]->QueryComponent<HingeJoint2D>() != nullptr ? 1 : 0;
        for (Quelt::GameObject* go : objects)
            DestroyObjectHighLevel(go);
    }
    benchmark::DoNotOptimize(hits);
    bench::ReportRatio(state, total, "Box2D stepping the same revolute joints, poses and reactions read out", 1.3);
}
BENCHMARK(BM_FixedStepOf500HingedPendulums)->Iterations(2)->Unit(benchmark::kMillisecond);
// 10,000 circles (radius 0.5, 100 columns 1.1 m apart) falling onto a floor,
// 300 steps: the fixed step against Box2D stepping the same world and reading
// the poses out. The two worlds step in turns, one step each, the order
// flipping at every step, so that a burst of load on a shared machine falls
// on both alike. Steps 1-100 (the fall) and 101-300 (the pile, where every
// touching pair is a pre-solve and two stay messages a step) are reported
// apart as well, as "first_ratio" and "pile_ratio". Aim: at most 1.3 times
// the direct step, as the 1,000 boxes. Measured in turns with the build of
// the round before, six runs each at loads of 11 to 63: 1.19 (1.17 to 1.22;
// steps 1-100 1.14, 101-300 1.22) against 1.20 (1.16 to 1.23; 1.14, 1.23).
// Timed as two whole parts instead of step by step, the same builds swung
// from 1.13 to 1.59 under the same load.
constexpr int kCircles = 10000;
constexpr int kCircleColumns = 100;
constexpr int kCircleSteps = 300;
constexpr int kCircleFirstSteps = 100;

Vector2f CirclePosition(int i)
{
    return Vector2f(float(i % kCircleColumns) * 1.1f - 55.0f, 1.0f + float(i / kCircleColumns) * 1.1f);
}

void BM_FixedStepOf10000Circles(benchmark::State& state)
{
    StartWorld();
    bench::BesideSeconds first, pile;
    int hits = 0;
    for (auto _ : state)
    {
        state.PauseTiming();
        std::vector<Quelt::GameObject*> objects;
        Quelt::GameObject& floor = CreateGameObject("Floor");
        AddComponentByName(floor, "BoxCollider2D", nullptr);
        floor.QueryComponent<BoxCollider2D>()->SetSize(Vector2f(130, 1));
        objects.push_back(&floor);
        for (int i = 0; i < kCircles; ++i)
        {
            Quelt::GameObject& go = CreateGameObject("Circle");
            const Vector2f p = CirclePosition(i);
            go.QueryComponent<Transform>()->SetPosition(Vector3f(p.x, p.y, 0));
            AddComponentByName(go, "Rigidbody2D", nullptr);
            AddComponentByName(go, "CircleCollider2D", nullptr);
            objects.push_back(&go);
        }
        PeerScene peer;
        b2BodyDef groundDef;
        b2Body* ground = peer.world.CreateBody(&groundDef);
        b2PolygonShape floorShape;
        floorShape.SetAsBox(65.0f, 0.5f);
        ground->CreateFixture(&floorShape, 0.0f);
        b2CircleShape circle;
        circle.m_radius = 0.5f;
        for (int i = 0; i < kCircles; ++i)
        {
            b2BodyDef def;
            def.type = b2_dynamicBody;
            const Vector2f p = CirclePosition(i);
            def.position.Set(p.x, p.y);
            def.angularDamping = 0.05f;
            b2Body* body = peer.world.CreateBody(&def);
            b2FixtureDef fixture;
            fixture.shape = &circle;
            fixture.density = 1.0f;
            fixture.friction = 0.4f;
            body->CreateFixture(&fixture);
            peer.bodies.push_back(body);
        }
        peer.poses.resize(size_t(kCircles) * 3);
        state.ResumeTiming();
        auto engineSteps = [&](int steps)
        {
            for (int s = 0; s < steps; ++s)
                GetPhysicsManager2D()->FixedUpdate();
        };
        auto peerSteps = [&](int steps)
        {
            for (int s = 0; s < steps; ++s)
            {
                peer.world.Step(kStep, 8, 3);
                float* out = peer.poses.data();
                for (b2Body* body : peer.bodies)
                {
                    *out++ = body->GetPosition().x;
                    *out++ = body->GetPosition().y;
                    *out++ = body->GetAngle();
                }
            }
        };
        for (int s = 0; s < kCircleSteps; ++s)
            bench::TimeBesideOnce(
                s < kCircleFirstSteps ? first : pile, [&] { engineSteps(1); }, [&] { peerSteps(1); });
        state.PauseTiming();
        hits += peer.poses[1] < 100.0f ? 1 : 0;
        for (Quelt::GameObject* go : objects)
            DestroyObjectHighLevel(go);
        state.ResumeTiming();
    }
    benchmark::DoNotOptimize(hits);
    bench::ReportParts(state, first, "first", pile, "pile", "Box2D stepped directly, poses read out", 1.3);
}
[[maybe_unused]] const bool kFixedStepOf10000CirclesRegistered =
    bench::AtScale() && benchmark::RegisterBenchmark("BM_FixedStepOf10000Circles", BM_FixedStepOf10000Circles)
                                ->Iterations(1)
                                ->Unit(benchmark::kMillisecond) != nullptr;
} // namespace
