// What the physics benchmarks share: the process set-up, an engine scene
// owning its physics manager and objects, a plain Bullet dynamics world
// stepping and reading its poses, and the loop that times both beside each
// other on scenes built afresh, untimed, per iteration.
#pragma once

#include "Runtime/Objects/DestroyObject.h"
#include "Runtime/Objects/GameObject.h"
#include "Runtime/Objects/ManagerContext.h"
#include "Runtime/Objects/ObjectModelTestSetUp.h"
#include "Runtime/Objects/Transform/Transform.h"
#include "Runtime/Physics/Collider.h"
#include "Runtime/Physics/PhysicsManager.h"
#include "Runtime/Physics/PhysicsModule.h"
#include "Runtime/Physics/Rigidbody.h"
#include "Tests/Benchmark/BenchmarkPeer.h"

#include <benchmark/benchmark.h>
#include <btBulletDynamicsCommon.h>

#include <memory>
#include <vector>

namespace physics_benchmarks
{
// Classes beyond the game object, collider and rigid body initialise through
// initializeMore, once per process.
template <class More> void SetUpProcess(More initializeMore)
{
    static const bool done = [&]
    {
        EnsureObjectModelForTests();
        Quelt::GameObject::InitializeMessageIdentifiers();
        Quelt::GameObject::InitializeClass();
        Collider::InitializeClass();
        Rigidbody::InitializeClass();
        initializeMore();
        Quelt::GameObject::InitializeMessageHandlers();
        if (!IsPhysicsKitRunning())
            InitializePhysics();
        return true;
    }();
    (void)done;
}

inline void SetUpProcess()
{
    SetUpProcess([] {});
}

// A physics manager of its own in the context, and the objects made for it,
// destroyed last made first.
struct EngineScene
{
    PhysicsManager* manager = nullptr;
    std::vector<Quelt::GameObject*> objects;

    EngineScene()
    {
        manager = static_cast<PhysicsManager*>(
            Object::Produce(ClassID(PhysicsManager), 0, kMemBaseObject, kCreateObjectDefault));
        manager->Reset();
        SetManagerInContext(ManagerContext::kPhysicsManager, manager);
        manager->AwakeFromLoad(kAwakeDefault);
        RebuildPhysicsSceneWithMaterials(false);
    }
    ~EngineScene()
    {
        for (auto it = objects.rbegin(); it != objects.rend(); ++it)
            DestroyObjectHighLevel(*it);
        SetManagerInContext(ManagerContext::kPhysicsManager, nullptr);
        DestroySingleObject(manager);
    }
    EngineScene(const EngineScene&) = delete;
    EngineScene& operator=(const EngineScene&) = delete;

    void FixedSteps(int steps)
    {
        for (int s = 0; s < steps; ++s)
            manager->FixedStep();
        benchmark::DoNotOptimize(objects.back()->GetComponent<Transform>().GetPosition());
    }
};

// The peer: a plain dynamics world at the manager's gravity and solver
// iterations, reading every body's pose after each step as the manager does.
struct BulletDynamicsWorld
{
    btDefaultCollisionConfiguration configuration;
    btCollisionDispatcher dispatcher{&configuration};
    btDbvtBroadphase broadphase;
    btSequentialImpulseConstraintSolver solver;
    btDiscreteDynamicsWorld world{&dispatcher, &broadphase, &solver, &configuration};
    std::vector<std::unique_ptr<btDefaultMotionState>> states;
    std::vector<std::unique_ptr<btRigidBody>> bodies;
    std::vector<Vector3f> poses;

    BulletDynamicsWorld()
    {
        world.setGravity(btVector3(0, -9.81f, 0));
        world.getSolverInfo().m_numIterations = 6;
    }
    ~BulletDynamicsWorld() { RemoveBodies(); }
    // Worlds whose shapes or constraints are their own members remove the
    // bodies in their destructor, before those members go.
    void RemoveBodies()
    {
        for (auto& body : bodies)
            world.removeRigidBody(body.get());
        bodies.clear();
    }
    BulletDynamicsWorld(const BulletDynamicsWorld&) = delete;
    BulletDynamicsWorld& operator=(const BulletDynamicsWorld&) = delete;

    void StepAndReadPoses(int steps, float step)
    {
        poses.resize(bodies.size());
        for (int s = 0; s < steps; ++s)
        {
            world.stepSimulation(step, 0, step);
            for (size_t i = 0; i < bodies.size(); ++i)
            {
                const btVector3& p = bodies[i]->getWorldTransform().getOrigin();
                poses[i] = Vector3f(p.x(), p.y(), p.z());
            }
        }
        benchmark::DoNotOptimize(poses.back());
    }
};

// Times Engine::Run beside Peer::Run, each built afresh and destroyed
// outside the timing, and reports the ratio against the aim.
template <class Engine, class Peer>
void TimeFreshScenesBeside(benchmark::State& state, const char* peerName, double aim)
{
    bench::BesideSeconds total;
    for (auto _ : state)
    {
        state.PauseTiming();
        auto engine = std::make_unique<Engine>();
        auto peer = std::make_unique<Peer>();
        state.ResumeTiming();
        bench::TimeBesideOnce(
            total, [&] { engine->Run(); }, [&] { peer->Run(); });
        state.PauseTiming();
        engine.reset();
        peer.reset();
        state.ResumeTiming();
    }
    bench::ReportRatio(state, total, peerName, aim);
}
} // namespace physics_benchmarks
