// 1,000 boxes falling in columns onto a floor, 200 fixed steps: through the
// physics manager's fixed step (kit step, poses written back to the
// transforms by depth, contact dispatch) against a plain Bullet world
// stepping the same boxes (stepSimulation, then reading every pose). Both run
// on the calling thread; the scenes are built afresh, untimed, for each
// iteration.
#include "Runtime/Objects/ComponentRequirement.h"
#include "Runtime/Physics/PhysicsQuery.h"
#include "Runtime/Physics/PrimitiveColliders.h"
#include "Tests/Benchmark/PhysicsBenchmarkScenes.h"

namespace
{
constexpr int kColumns = 10;
constexpr int kBoxes = 1000;
constexpr int kSteps = 200;
constexpr float kStep = 0.02f;

Vector3f BoxPosition(int i)
{
    const int column = i % (kColumns * kColumns);
    const int level = i / (kColumns * kColumns);
    return Vector3f(float(column % kColumns) * 1.5f, 1.5f + float(level) * 1.2f, float(column / kColumns) * 1.5f);
}

struct EngineScene : physics_benchmarks::EngineScene
{
    EngineScene()
    {
        Quelt::GameObject& floor = CreateGameObject("Floor");
        floor.GetComponent<Transform>().SetLocalScale(Vector3f(40, 1, 40));
        floor.GetComponent<Transform>().SetPosition(Vector3f(7, 0, 7));
        AddComponentWithRequirements(floor, ClassID(BoxCollider), nullptr, nullptr);
        objects.push_back(&floor);
        for (int i = 0; i < kBoxes; ++i)
        {
            Quelt::GameObject& box = CreateGameObject("Box");
            box.GetComponent<Transform>().SetPosition(BoxPosition(i));
            AddComponentWithRequirements(box, ClassID(Rigidbody), nullptr, nullptr);
            AddComponentWithRequirements(box, ClassID(BoxCollider), nullptr, nullptr);
            objects.push_back(&box);
        }
    }
    void Run() { FixedSteps(kSteps); }
};

struct BulletScene : physics_benchmarks::BulletDynamicsWorld
{
    btBoxShape floorShape{btVector3(20, 0.5f, 20)};
    btBoxShape boxShape{btVector3(0.5f, 0.5f, 0.5f)};

    BulletScene()
    {
        Add(&floorShape, 0.0f, btVector3(7, 0, 7));
        for (int i = 0; i < kBoxes; ++i)
        {
            const Vector3f p = BoxPosition(i);
            Add(&boxShape, 1.0f, btVector3(p.x, p.y, p.z));
        }
    }
    ~BulletScene() { RemoveBodies(); }
    void Add(btCollisionShape* shape, float mass, const btVector3& position)
    {
        btVector3 inertia(0, 0, 0);
        if (mass > 0)
            shape->calculateLocalInertia(mass, inertia);
        states.emplace_back(new btDefaultMotionState(btTransform(btQuaternion::getIdentity(), position)));
        btRigidBody::btRigidBodyConstructionInfo info(mass, states.back().get(), shape, inertia);
        info.m_friction = 0.6f;
        bodies.emplace_back(new btRigidBody(info));
        world.addRigidBody(bodies.back().get());
    }
    void Run() { StepAndReadPoses(kSteps, kStep); }
};

void BM_FallingBoxesFixedStep(benchmark::State& state)
{
    physics_benchmarks::SetUpProcess();
    physics_benchmarks::TimeFreshScenesBeside<EngineScene, BulletScene>(state, "plain Bullet stepSimulation", 1.3);
}
BENCHMARK(BM_FallingBoxesFixedStep)->Unit(benchmark::kMillisecond);

// 400 static boxes on a 20 x 20 grid and 400 rays cast down onto them: the
// engine's closest-hit query against a plain Bullet world's rayTest with
// its broad phase.
constexpr int kGrid = 20;
struct EngineBoxGrid : physics_benchmarks::EngineScene
{
    EngineBoxGrid()
    {
        for (int i = 0; i < kGrid * kGrid; ++i)
        {
            Quelt::GameObject& box = CreateGameObject("Box");
            box.GetComponent<Transform>().SetPosition(Vector3f(float(i % kGrid) * 2, 0, float(i / kGrid) * 2));
            AddComponentWithRequirements(box, ClassID(BoxCollider), nullptr, nullptr);
            objects.push_back(&box);
        }
    }
    void Run()
    {
        float sum = 0;
        for (int i = 0; i < kGrid * kGrid; ++i)
        {
            RaycastHit hit = {};
            const Ray ray{Vector3f(float(i % kGrid) * 2 + 0.1f, 10, float(i / kGrid) * 2 + 0.1f), Vector3f(0, -1, 0)};
            if (GetPhysicsQuery().Raycast(ray, 20, hit, ~0u, 0))
                sum += hit.m_Distance;
        }
        benchmark::DoNotOptimize(sum);
    }
};
struct BulletBoxGrid
{
    btDefaultCollisionConfiguration configuration;
    btCollisionDispatcher dispatcher{&configuration};
    btDbvtBroadphase broadphase;
    btCollisionWorld world{&dispatcher, &broadphase, &configuration};
    btBoxShape shape{btVector3(0.5f, 0.5f, 0.5f)};
    std::vector<std::unique_ptr<btCollisionObject>> objects;
    BulletBoxGrid()
    {
        for (int i = 0; i < kGrid * kGrid; ++i)
        {
            objects.emplace_back(new btCollisionObject());
            objects.back()->setCollisionShape(&shape);
            objects.back()->setWorldTransform(
                btTransform(btQuaternion::getIdentity(), btVector3(float(i % kGrid) * 2, 0, float(i / kGrid) * 2)));
            world.addCollisionObject(objects.back().get());
        }
        world.updateAabbs();
    }
    ~BulletBoxGrid()
    {
        for (auto& o : objects)
            world.removeCollisionObject(o.get());
    }
    void Run()
    {
        float sum = 0;
        for (int i = 0; i < kGrid * kGrid; ++i)
        {
            const btVector3 from(float(i % kGrid) * 2 + 0.1f, 10, float(i / kGrid) * 2 + 0.1f);
            const btVector3 to = from - btVector3(0, 20, 0);
            btCollisionWorld::ClosestRayResultCallback result(from, to);
            world.rayTest(from, to, result);
            if (result.hasHit())
                sum += result.m_closestHitFraction * 20;
        }
        benchmark::DoNotOptimize(sum);
    }
};

void BM_RaycastsOntoStaticBoxes(benchmark::State& state)
{
    physics_benchmarks::SetUpProcess();
    auto engine = std::make_unique<EngineBoxGrid>();
    BulletBoxGrid peer;
    bench::BesideSeconds total;
    for (auto _ : state)
        bench::TimeBesideOnce(
            total, [&] { engine->Run(); }, [&] { peer.Run(); });
    engine.reset();
    bench::ReportRatio(state, total, "plain Bullet rayTest", 1.5);
}
BENCHMARK(BM_RaycastsOntoStaticBoxes)->Unit(benchmark::kMillisecond);
} // namespace
