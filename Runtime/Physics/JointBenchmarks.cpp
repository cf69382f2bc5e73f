// A chain of 100 bodies on hinges (the first to the world), swinging for 200
// fixed steps: through the physics manager's fixed step (the kit's joints
// over Bullet, poses written back to the transforms) against a plain Bullet
// world with a btHingeConstraint per link, reading every pose. Both run on
// the calling thread; the scenes are built afresh, untimed, per iteration.
#include "Runtime/Objects/ComponentRequirement.h"
#include "Runtime/Objects/DestroyObject.h"
#include "Runtime/Objects/GameObject.h"
#include "Runtime/Objects/ManagerContext.h"
#include "Runtime/Objects/MessageHandler.h"
#include "Runtime/Objects/ObjectModelTestSetUp.h"
#include "Runtime/Objects/Transform/Transform.h"
#include "Runtime/Physics/Collider.h"
#include "Runtime/Physics/Joints.h"
#include "Runtime/Physics/PhysicsManager.h"
#include "Runtime/Physics/PhysicsModule.h"
#include "Runtime/Physics/Rigidbody.h"
#include "Tests/Benchmark/BenchmarkPeer.h"

#include <benchmark/benchmark.h>
#include <btBulletDynamicsCommon.h>

#include <memory>
#include <vector>

namespace
{
constexpr int kLinks = 100;
constexpr int kChainSteps = 200;
constexpr float kChainStep = 0.02f;

void SetUpJointProcess()
{
    static const bool done = [] {
        EnsureObjectModelForTests();
        Quelt::GameObject::InitializeMessageIdentifiers();
        Quelt::GameObject::InitializeClass();
        Collider::InitializeClass();
        Rigidbody::InitializeClass();
        Joint::InitializeClass();
        Quelt::GameObject::InitializeMessageHandlers();
        if (!IsPhysicsKitRunning())
            InitializePhysics();
        return true;
    }();
    (void)done;
}

// Link i hangs level to the right of link i - 1, one unit apart.
struct EngineChain
{
    PhysicsManager* manager = nullptr;
    std::vector<Quelt::GameObject*> objects;
    EngineChain()
    {
        manager = static_cast<PhysicsManager*>(
            Object::Produce(ClassID(PhysicsManager), 0, kMemBaseObject, kCreateObjectDefault));
        manager->Reset();
        SetManagerInContext(ManagerContext::kPhysicsManager, manager);
        manager->AwakeFromLoad(kAwakeDefault);
        RebuildPhysicsSceneWithMaterials(false);
        Rigidbody* previous = nullptr;
        for (int i = 0; i < kLinks; ++i)
        {
            Quelt::GameObject& link = CreateGameObject("Link");
            link.GetComponent<Transform>().SetPosition(Vector3f(float(i + 1), 0, 0));
            Rigidbody* body =
                static_cast<Rigidbody*>(AddComponentWithRequirements(link, ClassID(Rigidbody), nullptr, nullptr));
            HingeJoint* hinge =
                static_cast<HingeJoint*>(AddComponentWithRequirements(link, ClassID(HingeJoint), nullptr, nullptr));
            hinge->SetAnchor(Vector3f(-1, 0, 0));
            hinge->SetAxis(Vector3f(0, 0, 1));
            hinge->SetConnectedBody(PPtr<Rigidbody>(previous));
            previous = body;
            objects.push_back(&link);
        }
    }
    ~EngineChain()
    {
        for (auto it = objects.rbegin(); it != objects.rend(); ++it)
            DestroyObjectHighLevel(*it);
        SetManagerInContext(ManagerContext::kPhysicsManager, nullptr);
        DestroySingleObject(manager);
    }
    void Run()
    {
        for (int s = 0; s < kChainSteps; ++s)
            manager->FixedStep();
        benchmark::DoNotOptimize(objects.back()->GetComponent<Transform>().GetPosition());
    }
};

struct BulletChain
{
    btDefaultCollisionConfiguration configuration;
    btCollisionDispatcher dispatcher{&configuration};
    btDbvtBroadphase broadphase;
    btSequentialImpulseConstraintSolver solver;
    btDiscreteDynamicsWorld world{&dispatcher, &broadphase, &solver, &configuration};
    btEmptyShape shape;
    std::vector<std::unique_ptr<btDefaultMotionState>> states;
    std::vector<std::unique_ptr<btRigidBody>> bodies;
    std::vector<std::unique_ptr<btHingeConstraint>> hinges;
    std::vector<Vector3f> poses;

    BulletChain()
    {
        world.setGravity(btVector3(0, -9.81f, 0));
        world.getSolverInfo().m_numIterations = 6;
        for (int i = 0; i < kLinks; ++i)
        {
            states.emplace_back(
                new btDefaultMotionState(btTransform(btQuaternion::getIdentity(), btVector3(float(i + 1), 0, 0))));
            btRigidBody::btRigidBodyConstructionInfo info(1.0f, states.back().get(), &shape, btVector3(1, 1, 1));
            bodies.emplace_back(new btRigidBody(info));
            world.addRigidBody(bodies.back().get());
            const btVector3 axis(0, 0, 1);
            if (i == 0)
                hinges.emplace_back(new btHingeConstraint(*bodies[0], btVector3(-1, 0, 0), axis));
            else
                hinges.emplace_back(new btHingeConstraint(*bodies[size_t(i - 1)], *bodies[size_t(i)],
                                                          btVector3(0, 0, 0), btVector3(-1, 0, 0), axis, axis));
            world.addConstraint(hinges.back().get(), true);
        }
        poses.resize(bodies.size());
    }
    ~BulletChain()
    {
        for (auto& hinge : hinges)
            world.removeConstraint(hinge.get());
        for (auto& body : bodies)
            world.removeRigidBody(body.get());
    }
    void Run()
    {
        for (int s = 0; s < kChainSteps; ++s)
        {
            world.stepSimulation(kChainStep, 0, kChainStep);
            for (size_t i = 0; i < bodies.size(); ++i)
            {
                const btVector3& p = bodies[i]->getWorldTransform().getOrigin();
                poses[i] = Vector3f(p.x(), p.y(), p.z());
            }
        }
        benchmark::DoNotOptimize(poses.back());
    }
};

void BM_HingeChainFixedStep(benchmark::State& state)
{
    SetUpJointProcess();
    bench::BesideSeconds total;
    for (auto _ : state)
    {
        state.PauseTiming();
        auto engine = std::make_unique<EngineChain>();
        auto peer = std::make_unique<BulletChain>();
        state.ResumeTiming();
        bench::TimeBesideOnce(total, [&] { engine->Run(); }, [&] { peer->Run(); });
        state.PauseTiming();
        engine.reset();
        peer.reset();
        state.ResumeTiming();
    }
    bench::ReportRatio(state, total, "plain Bullet btHingeConstraint chain", 1.5);
}
BENCHMARK(BM_HingeChainFixedStep)->Unit(benchmark::kMillisecond);
} // namespace
