// A chain of 100 bodies on hinges (the first to the world), swinging for 200
// fixed steps: through the physics manager's fixed step (the kit's joints
// over Bullet, poses written back to the transforms) against a plain Bullet
// world with a btHingeConstraint per link, reading every pose. Both run on
// the calling thread; the scenes are built afresh, untimed, per iteration.
// Aim: 1.75x. The kit's hinges are six-degree-of-freedom spring constraints,
// which Bullet solves and bounds at several times the cost of its plain
// hinge; a plain hinge would move the bodies differently.
#include "Runtime/Objects/ComponentRequirement.h"
#include "Runtime/Physics/Joints.h"
#include "Tests/Benchmark/PhysicsBenchmarkScenes.h"

namespace
{
constexpr int kLinks = 100;
constexpr int kChainSteps = 200;
constexpr float kChainStep = 0.02f;

// Link i hangs level to the right of link i - 1, one unit apart.
struct EngineChain : physics_benchmarks::EngineScene
{
    EngineChain()
    {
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
    void Run() { FixedSteps(kChainSteps); }
};

struct BulletChain : physics_benchmarks::BulletDynamicsWorld
{
    btEmptyShape shape;
    std::vector<std::unique_ptr<btHingeConstraint>> hinges;

    BulletChain()
    {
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
    }
    ~BulletChain()
    {
        for (auto& hinge : hinges)
            world.removeConstraint(hinge.get());
        RemoveBodies();
    }
    void Run() { StepAndReadPoses(kChainSteps, kChainStep); }
};

void BM_HingeChainFixedStep(benchmark::State& state)
{
    physics_benchmarks::SetUpProcess([] { Joint::InitializeClass(); });
    physics_benchmarks::TimeFreshScenesBeside<EngineChain, BulletChain>(state, "plain Bullet btHingeConstraint chain",
                                                                        1.75);
}
BENCHMARK(BM_HingeChainFixedStep)->Unit(benchmark::kMillisecond);
} // namespace
