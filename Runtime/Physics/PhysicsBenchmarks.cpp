// 1,000 boxes falling in columns onto a floor, 200 fixed steps: through the
// physics manager's fixed step (kit step, poses written back to the
// transforms by depth, contact dispatch) against a plain Bullet world
// stepping the same boxes (stepSimulation, then reading every pose). Both run
// on the calling thread; the scenes are built afresh, untimed, for each
// iteration. Beside them: the same step with the job queue running, as the
// player steps, and the start-up of 10,000 bodies.
//
// Aims: the fixed step within 1.3 of the plain world, the threaded step
// within 1.5. Last measured, pinned to two cores of a shared machine, median
// of eight runs: fixed step 1.15 (1.12 to 1.30; 1.25 before the kit's step
// lost its per-manifold look-ups), threaded step 1.23 (0.97 to 1.35; 1.34
// before it stopped waking every worker to read the manifolds).
// Where the fixed step's time goes, as shares of the whole plain world's:
// Bullet's own step 1.04 to 1.13 (the kit's world is not set up as the
// plain one: Bullet's default ten solver iterations where it has six, and
// the bodies' own friction, sleep threshold and damping), the poses written
// to the transforms 0.07, the contact-added hook 0.04, reading the
// manifolds 0.03, the reports' bookkeeping 0.015, sorting out contacts
// 0.012, the pair filter under 0.01.
#include "Runtime/Core/Jobs/JobSystem.h"
#include "Runtime/Objects/ComponentRequirement.h"
#include "Runtime/Physics/PhysicsQuery.h"
#include "Runtime/Physics/PrimitiveColliders.h"
#include "Tests/Benchmark/PhysicsBenchmarkScenes.h"

#include <cmath>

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

// The peer of the whole player's falling boxes (Tools/bench.sh plays the
// game of these boxes and times its first 100 fixed steps): the plain world
// above stepping the same boxes' first 100 steps, alone. step_ms is its mean
// step; the row's ratio is the game's step over it.
void BM_PlainBulletFallingBoxesFirstSteps(benchmark::State& state)
{
    constexpr int kFirstSteps = 100;
    double seconds = 0.0;
    for (auto _ : state)
    {
        state.PauseTiming();
        auto peer = std::make_unique<BulletScene>();
        auto run = [&] { peer->StepAndReadPoses(kFirstSteps, kStep); };
        state.ResumeTiming();
        seconds += bench::Seconds(run);
        state.PauseTiming();
        peer.reset();
        state.ResumeTiming();
    }
    state.counters["step_ms"] = seconds * 1e3 / double(state.iterations() * kFirstSteps);
}
BENCHMARK(BM_PlainBulletFallingBoxesFirstSteps)->Unit(benchmark::kMillisecond);

// The same boxes stepped the way the player steps them: with the job queue
// running, so that the contact manifolds are read on up to four workers
// too, against the same plain Bullet world. Beyond the fixed step's costs
// the time goes to waking the helpers. While the step itself was a task,
// a worker most often took it: 1.46 to 1.73 (loads of 120 to 160, 14
// workers), 1.16 to 1.29 with the step on the calling thread.
void BM_FallingBoxesThreadedStep(benchmark::State& state)
{
    physics_benchmarks::SetUpProcess();
    const bool ownQueue = !JobQueueExists();
    if (ownQueue)
        CreateJobQueue();
    physics_benchmarks::TimeFreshScenesBeside<EngineScene, BulletScene>(state, "plain Bullet stepSimulation", 1.5);
    state.counters["workers"] = double(GetJobQueueThreadCount());
    if (ownQueue)
        DestroyJobQueue();
}
BENCHMARK(BM_FallingBoxesThreadedStep)->Unit(benchmark::kMillisecond);

// 1,000 boxes set down side by side on a floor (a 32 x 32 grid less its last
// 24, 1.5 m apart, 0.02 m up), so that each comes to rest on its own: both
// worlds step the first 100 steps untimed, then steps 101 to 300 are timed.
// The plain world's bodies take the sleep threshold the kit gives every body
// (the manager's 0.005, a speed of 0.1 m/s), so that both worlds' boxes fall
// asleep in the same step (105; with Bullet's own 0.8 m/s the plain world's
// slept from step 102, and the row timed three awake steps of the kit, an
// eighth of its time, against sleeping ones): steps 101 to 104 settle, the
// rest is what a settled scene costs a step. Aim: within 1.5 of the plain
// world.
// Measured: 4.6 while the kit's static objects stayed awake (every pair of a
// sleeping box and the floor went through the narrow phase each step), 1.84
// to 1.96 since (Bullet's own threshold in the plain world). The kit's
// reports then read every resting pair's manifold each step, sorted the
// touches and matched them with the last step's (a third of a sleeping
// step); now a manifold whose two objects slept through the narrow phase and
// the solver keeps last step's touches unread (pairs whose reports carry
// their points every step, as stays do, are still read), and each manifold's
// place keeps its pair state: 1.47 to 1.54 with Bullet's own threshold, 1.30
// to 1.37 with the kit's (in turns, loads of 20 to 33). A sleeping step
// takes 0.20 ms to the plain world's 0.16 (perf: Bullet's own step is level
// with the plain one; the rest is the pair states' check of the shapes, the
// check that a manifold is unchanged, the step-start velocities kept for the
// reports and the write-back's sleeping test, each 2 to 5%); the four
// settling steps take 2.6 ms each to 1.9 (the kit's world solves with
// Bullet's default ten iterations where the plain one has six).
constexpr int kRestingGrid = 32;
constexpr int kSettleSteps = 100;
// The speed of the kinetic energy per mass of the manager's sleep threshold.
const float kKitSleepSpeed = std::sqrt(2 * 0.005f);

Vector3f RestingBoxPosition(int i)
{
    return Vector3f(float(i % kRestingGrid) * 1.5f, 1.02f, float(i / kRestingGrid) * 1.5f);
}

struct RestingEngineScene : physics_benchmarks::EngineScene
{
    RestingEngineScene()
    {
        Quelt::GameObject& floor = CreateGameObject("Floor");
        floor.GetComponent<Transform>().SetLocalScale(Vector3f(60, 1, 60));
        floor.GetComponent<Transform>().SetPosition(Vector3f(24, 0, 24));
        AddComponentWithRequirements(floor, ClassID(BoxCollider), nullptr, nullptr);
        objects.push_back(&floor);
        for (int i = 0; i < kBoxes; ++i)
        {
            Quelt::GameObject& box = CreateGameObject("Box");
            box.GetComponent<Transform>().SetPosition(RestingBoxPosition(i));
            AddComponentWithRequirements(box, ClassID(Rigidbody), nullptr, nullptr);
            AddComponentWithRequirements(box, ClassID(BoxCollider), nullptr, nullptr);
            objects.push_back(&box);
        }
        FixedSteps(kSettleSteps);
    }
    void Run() { FixedSteps(kSteps); }
};

struct RestingBulletScene : BulletScene
{
    btBoxShape wideFloorShape{btVector3(30, 0.5f, 30)};

    // The falling scene's bodies are replaced by the resting layout.
    RestingBulletScene()
    {
        RemoveBodies();
        states.clear();
        Add(&wideFloorShape, 0.0f, btVector3(24, 0, 24));
        for (int i = 0; i < kBoxes; ++i)
        {
            const Vector3f p = RestingBoxPosition(i);
            Add(&boxShape, 1.0f, btVector3(p.x, p.y, p.z));
            bodies.back()->setSleepingThresholds(kKitSleepSpeed, bodies.back()->getAngularSleepingThreshold());
        }
        StepAndReadPoses(kSettleSteps, kStep);
    }
};

void BM_RestingBoxesFixedStep(benchmark::State& state)
{
    physics_benchmarks::SetUpProcess();
    physics_benchmarks::TimeFreshScenesBeside<RestingEngineScene, RestingBulletScene>(
        state, "plain Bullet stepSimulation", 1.5);
}
BENCHMARK(BM_RestingBoxesFixedStep)->Unit(benchmark::kMillisecond);

// 10,000 boxes falling in 25 x 25 columns, 16 high, onto a floor, 300 fixed
// steps, against the plain Bullet world stepping the same boxes. The two
// worlds step in turns, one step each, the order flipping at every step, so
// that a burst of load on a shared machine falls on both alike; steps 1-100
// (the fall) and 101-300 (the pile) are reported apart as well, as
// "first_ratio" and "pile_ratio". Aim: within 1.3 of the plain world, as the
// 1,000 boxes. Measured in turns with the build of the round before, six runs
// each at loads of 11 to 63: 0.96 (0.94 to 0.98; steps 1-100 1.17, 101-300
// 0.90) against 0.95 (0.93 to 0.97; 1.17, 0.89). A pair's filter decision
// kept while its inputs stand, where the filter had been asked at every
// broad-phase report, four runs each in turns at loads of 7 to 17: 0.89
// (0.89 to 0.92; 1.14, 0.84) against 0.94 (0.94 to 0.95; 1.17, 0.90); in
// 10 x 10 columns 100 high, where far more known pairs are reported, at
// loads of 26 to 46: 1.39 (1.37 to 1.40; 1.35, 1.40) against 1.57 (1.57 to
// 1.58; 1.52, 1.60).
constexpr int kManyBoxes = 10000;
constexpr int kManyColumns = 25;
constexpr int kManySteps = 300;

Vector3f ManyBoxPosition(int i)
{
    const int column = i % (kManyColumns * kManyColumns);
    const int level = i / (kManyColumns * kManyColumns);
    return Vector3f(float(column % kManyColumns) * 1.5f, 1.5f + float(level) * 1.2f,
                    float(column / kManyColumns) * 1.5f);
}

struct ManyBoxesEngineScene : physics_benchmarks::EngineScene
{
    ManyBoxesEngineScene()
    {
        Quelt::GameObject& floor = CreateGameObject("Floor");
        floor.GetComponent<Transform>().SetLocalScale(Vector3f(60, 1, 60));
        floor.GetComponent<Transform>().SetPosition(Vector3f(18, 0, 18));
        AddComponentWithRequirements(floor, ClassID(BoxCollider), nullptr, nullptr);
        objects.push_back(&floor);
        for (int i = 0; i < kManyBoxes; ++i)
        {
            Quelt::GameObject& box = CreateGameObject("Box");
            box.GetComponent<Transform>().SetPosition(ManyBoxPosition(i));
            AddComponentWithRequirements(box, ClassID(Rigidbody), nullptr, nullptr);
            AddComponentWithRequirements(box, ClassID(BoxCollider), nullptr, nullptr);
            objects.push_back(&box);
        }
    }
};

struct ManyBoxesBulletScene : BulletScene
{
    btBoxShape wideFloorShape{btVector3(30, 0.5f, 30)};

    ManyBoxesBulletScene()
    {
        RemoveBodies();
        states.clear();
        Add(&wideFloorShape, 0.0f, btVector3(18, 0, 18));
        for (int i = 0; i < kManyBoxes; ++i)
        {
            const Vector3f p = ManyBoxPosition(i);
            Add(&boxShape, 1.0f, btVector3(p.x, p.y, p.z));
        }
    }
};

void BM_10000FallingBoxesFixedStep(benchmark::State& state)
{
    constexpr int kFirstSteps = 100;
    physics_benchmarks::SetUpProcess();
    bench::BesideSeconds first, pile;
    for (auto _ : state)
    {
        state.PauseTiming();
        auto engine = std::make_unique<ManyBoxesEngineScene>();
        auto peer = std::make_unique<ManyBoxesBulletScene>();
        state.ResumeTiming();
        for (int s = 0; s < kManySteps; ++s)
            bench::TimeBesideOnce(
                s < kFirstSteps ? first : pile, [&] { engine->FixedSteps(1); },
                [&] { peer->StepAndReadPoses(1, kStep); });
        state.PauseTiming();
        engine.reset();
        peer.reset();
        state.ResumeTiming();
    }
    bench::ReportParts(state, first, "first", pile, "pile", "plain Bullet stepSimulation", 1.3);
}
[[maybe_unused]] const bool k10000FallingBoxesFixedStepRegistered =
    bench::AtScale() && benchmark::RegisterBenchmark("BM_10000FallingBoxesFixedStep", BM_10000FallingBoxesFixedStep)
                                ->Iterations(1)
                                ->Unit(benchmark::kMillisecond) != nullptr;

// Start-up of 10,000 rigid boxes on a grid (each a game object with a box
// collider and a rigid body, awakened as a scene load awakes them, then
// the first fixed step) against the same 10,000 game objects without
// bodies and the same step. Both scenes are destroyed outside the timing.
// No aim here: objects made in memory cost a fraction of a microsecond,
// far below a loaded scene's, so the ratio is the bodies' whole cost. The
// aim (within 3x) is the whole player's start-up, which Tools/bench.sh
// plays as "Player: start-up of 10000 rigid bodies".
constexpr int kStartUpGrid = 100;

template <bool kBodies> struct StartUpScene : physics_benchmarks::EngineScene
{
    StartUpScene()
    {
        for (int i = 0; i < kStartUpGrid * kStartUpGrid; ++i)
        {
            Quelt::GameObject& box = CreateGameObject("Box");
            box.GetComponent<Transform>().SetPosition(
                Vector3f(float(i % kStartUpGrid) * 1.5f, 1, float(i / kStartUpGrid) * 1.5f));
            if (kBodies)
            {
                AddComponentWithRequirements(box, ClassID(Rigidbody), nullptr, nullptr);
                AddComponentWithRequirements(box, ClassID(BoxCollider), nullptr, nullptr);
            }
            objects.push_back(&box);
        }
        FixedSteps(1);
    }
};

// Both scenes share the module's one physics scene: each is destroyed,
// untimed, before the other is made.
template <class Scene> double SecondsToStart(benchmark::State& state)
{
    std::unique_ptr<Scene> scene;
    auto start = [&] { scene = std::make_unique<Scene>(); };
    const double seconds = bench::Seconds(start);
    state.PauseTiming();
    scene.reset();
    state.ResumeTiming();
    return seconds;
}

void BM_StartUpOf10000Bodies(benchmark::State& state)
{
    physics_benchmarks::SetUpProcess();
    bench::BesideSeconds total;
    for (auto _ : state)
    {
        if (bench::EngineFirst())
        {
            total.engine += SecondsToStart<StartUpScene<true>>(state);
            total.peer += SecondsToStart<StartUpScene<false>>(state);
        }
        else
        {
            total.peer += SecondsToStart<StartUpScene<false>>(state);
            total.engine += SecondsToStart<StartUpScene<true>>(state);
        }
    }
    bench::ReportRatio(state, total, "the same objects without bodies", bench::kNoAim);
}
BENCHMARK(BM_StartUpOf10000Bodies)->Unit(benchmark::kMillisecond);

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
