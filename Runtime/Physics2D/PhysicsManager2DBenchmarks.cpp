// The engine's fixed step (world step, write-back into 1,000 transforms,
// contact messages) against Box2D stepping the same world directly and
// reading the poses out: 1,000 boxes falling onto a floor, 200 steps.
#include "Runtime/Objects/ComponentRequirement.h"
#include "Runtime/Objects/DestroyObject.h"
#include "Runtime/Objects/GameObject.h"
#include "Runtime/Objects/ManagerContext.h"
#include "Runtime/Objects/MessageHandler.h"
#include "Runtime/Objects/ObjectModelTestSetUp.h"
#include "Runtime/Objects/Transform/Transform.h"
#include "Runtime/Physics2D/Collider2D.h"
#include "Runtime/Physics2D/Physics2DSettings.h"
#include "Runtime/Physics2D/PhysicsManager2D.h"
#include "Runtime/Physics2D/Rigidbody2D.h"
#include "Tests/Benchmark/BenchmarkPeer.h"

#include <benchmark/benchmark.h>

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
            [&] {
                for (int s = 0; s < kSteps; ++s)
                    GetPhysicsManager2D()->FixedUpdate();
            },
            [&] {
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
} // namespace
