/*
 * Runs the physics manager and the module's start and stop against a recording kit, which writes
 * its calls to a text log with created objects numbered in order. A test acts through the manager
 * or the module, then compares named calls from that log, the manager's getters or what reached
 * the fake bodies. Start-up creates foundation, physics, cooking, scene and material in that
 * order, so the exact strings rely on the scene being #4 and the default material #5. Tests that
 * stop the kit with a manager alive start it again at their end, and fake bodies leave the
 * manager's lists before they go out of scope.
 */
#include "Runtime/Objects/ComponentRequirement.h"
#include "Runtime/Objects/GameObject.h"
#include "Runtime/Objects/ObjectBytesForTests.h"
#include "Runtime/Objects/TextAsset.h"
#include "Runtime/Objects/Transform/Transform.h"
#include "Runtime/Objects/PPtrSerializeTraits.h"
#include "Runtime/Physics/PhysicMaterial.h"
#include "Runtime/Physics/PhysicsKitForTests.h"
#include "Runtime/Player/PlayerLoopCallbacks.h"
#include "Runtime/Serialization/Transfer/MathSerializeTraits.h"
#include "Tests/Support/LogCapture.h"

#include <cmath>
#include <limits>

namespace
{
using PhysicsKit::RecordingActor;
using PhysicsKit::RecordingShape;

class PhysicsStartupTest : public RecordingKitTest
{
protected:
    // With the fixture's own start refused, each test calls InitializePhysics itself and sees the
    // log and the failure flags from the first kit call on.
    bool StartKit() override { return false; }
};

TEST_F(PhysicsStartupTest, KitStartsAndStopsInTheModulesOrder)
{
    InitializePhysics();
    // Calls keeps only the named entries, in log order, so a kit call that is not listed here can
    // be added without breaking the comparison. The strings pin arguments too: gravity goes in
    // with the scene's creation and is then sent once more by scene.setGravity.
    EXPECT_EQ(kit.Calls({"kit.createFoundation", "foundation.setErrorLevel", "kit.createPhysics", "kit.initExtensions",
                         "kit.createCooking", "kit.initVehicleSDK", "physics.createScene", "scene.setGravity",
                         "physics.createMaterial"}),
              (std::vector<std::string>{"kit.createFoundation 0x03030100", "foundation.setErrorLevel #1 0xFFFFFF7D",
                                        "kit.createPhysics 0x03030100 1 1000 10", "kit.initExtensions",
                                        "kit.createCooking 0x03030100 0.025 0.06 0.55", "kit.initVehicleSDK",
                                        "physics.createScene 0 -9.81 0 set set 4 -> #4",
                                        "scene.setGravity #4 0 -9.81 0", "physics.createMaterial 1 1 0.01 -> #5"}));
    EXPECT_TRUE(IsPhysicsKitRunning());
    // The hooks are in place though this test makes no manager, so it is the module's start that
    // installs them. The zero time scale hook is the one expected to stay empty.
    EXPECT_EQ(gPlayerLoopCallbacks.PhysicsZeroTimeScaleUpdate, nullptr);
    EXPECT_NE(gPlayerLoopCallbacks.PhysicsFixedUpdate, nullptr);
    EXPECT_NE(gPlayerLoopCallbacks.PhysicsResetInterpolatedTransforms, nullptr);
    EXPECT_NE(gPlayerLoopCallbacks.PhysicsUpdate, nullptr);
    EXPECT_NE(gPlayerLoopCallbacks.PhysicsClothUpdate, nullptr);

    // Dropping the start-up entries leaves only the shutdown's calls to compare.
    kit.log.clear();
    CleanupPhysics();
    // Shutdown order matters: the event callback is detached while the scene still exists, the
    // scene goes before the physics object that created it, and the foundation goes last because
    // everything else was built on it.
    EXPECT_EQ(kit.Calls({"scene.setSimulationEventCallback", "scene.release", "cooking.release", "kit.closeExtensions",
                         "kit.closeVehicleSDK", "physics.release", "foundation.release"}),
              (std::vector<std::string>{"scene.setSimulationEventCallback #4 null", "scene.release #4",
                                        "cooking.release #3", "kit.closeExtensions", "kit.closeVehicleSDK",
                                        "physics.release #2", "foundation.release #1"}));
    EXPECT_FALSE(IsPhysicsKitRunning());
    // The accessors must give null after the cleanup, not pointers to released objects.
    EXPECT_EQ(GetPhysicsScene(), nullptr);
    EXPECT_EQ(GetDefaultKitMaterial(), nullptr);
    EXPECT_EQ(gPlayerLoopCallbacks.PhysicsFixedUpdate, nullptr);
}

TEST_F(PhysicsStartupTest, FailedStartUpStepsAreLoggedAndLeaveTheKitDown)
{
    struct Case
    {
        // The failures differ in weight. Without foundation or physics the kit does not count as
        // running, while failed extensions are only logged and IsPhysicsKitRunning still answers
        // true.
        bool foundation, physics, extensions;
        const char* message;
        bool running;
    } cases[] = {{true, false, false, "Couldn't load physics", false},
                 {false, true, false, "Couldn't load physics", false},
                 {false, false, true, "PxInitExtensions failed!", true}};
    for (const Case& c : cases)
    {
        // All three flags are written on each turn, so the failure of one case does not carry over
        // into the next.
        kit.failFoundation = c.foundation;
        kit.failPhysics = c.physics;
        kit.failExtensions = c.extensions;
        LogCapture log;
        InitializePhysics();
        EXPECT_TRUE(log.Contains(c.message)) << c.message;
        EXPECT_EQ(IsPhysicsKitRunning(), c.running);
        // The cleanup is also called after a start that failed halfway, so it has to cope with
        // objects that were never created.
        CleanupPhysics();
    }
}

class PhysicsManagerTest : public RecordingKitTest
{
};

TEST_F(PhysicsManagerTest, SettersClampAndRefuseWithTheirMessages)
{
    PhysicsManager& m = MakeManager();
    struct IterationCase
    {
        // The count is clamped to 1..100 without a message: -5 becomes 1, 150 becomes 100, and 1
        // << 30 shows that a huge value is capped as well.
        int in, out;
    } iterations[] = {{0, 1}, {-5, 1}, {1, 1}, {6, 6}, {100, 100}, {150, 100}, {1 << 30, 100}};
    for (const IterationCase& c : iterations)
    {
        LogCapture log;
        m.SetSolverIterationCount(c.in);
        EXPECT_EQ(m.GetSolverIterationCount(), c.out) << c.in;
        EXPECT_EQ(log.Count(), 0u);
    }
    const float nan = std::numeric_limits<float>::quiet_NaN();
    // NaN is listed because a test for "value <= 0" is false for it; the refusal has to be written
    // so that NaN fails too.
    for (float bad : {0.0f, -1.0f, nan})
    {
        LogCapture log;
        m.SetDefaultContactOffset(bad);
        EXPECT_TRUE(log.Contains("The default contact offset must be greater than zero")) << bad;
        EXPECT_EQ(m.GetDefaultContactOffset(), 0.01f);
    }
    // A refusal keeps the last accepted value, 0.05 here, and does not fall back to the default of
    // 0.01.
    m.SetDefaultContactOffset(0.05f);
    m.SetDefaultContactOffset(-1.0f);
    EXPECT_EQ(m.GetDefaultContactOffset(), 0.05f);

    // The same threshold set twice reaches the scene once, since an unchanged value is not sent
    // again.
    kit.log.clear();
    m.SetBounceThreshold(3.0f);
    m.SetBounceThreshold(3.0f);
    EXPECT_EQ(kit.Calls({"scene.setBounceThresholdVelocity"}),
              std::vector<std::string>{"scene.setBounceThresholdVelocity #4 3"});
}

TEST_F(PhysicsManagerTest, SettingsThatTalkToTheKitWaitForIt)
{
    PhysicsManager& m = MakeManager();
    // From here on the manager lives without a kit. The four setters that depend on it must leave
    // the old values (6, 0.01, 0.005 and 2), while the plain queries flag and gravity are still
    // stored.
    CleanupPhysics();
    m.SetSolverIterationCount(50);
    m.SetDefaultContactOffset(0.5f);
    m.SetSleepThreshold(0.5f);
    m.SetBounceThreshold(7.0f);
    m.SetQueriesHitTriggers(false);
    m.SetGravity(Vector3f(0, -5, 0));
    EXPECT_EQ(m.GetSolverIterationCount(), 6);
    EXPECT_EQ(m.GetDefaultContactOffset(), 0.01f);
    EXPECT_EQ(m.GetSleepThreshold(), 0.005f);
    EXPECT_EQ(m.GetBounceThreshold(), 2.0f);
    EXPECT_FALSE(m.GetQueriesHitTriggers());
    // Gravity is stored whatever the kit does, and the interface reads it.
    EXPECT_EQ(m.GetGravity().y, -5.0f);
    InitializePhysics();
}

TEST_F(PhysicsManagerTest, GravityWakesDynamicBodiesOnlyWhenItChanges)
{
    PhysicsManager& m = MakeManager();
    FakeBody body;
    body.actor = GetPhysicsSDK()->createRigidDynamic(PhysicsKit::Pose());
    static_cast<RecordingActor*>(body.actor)->sleeping = true;
    // The actor is never added to the scene in this test, so the depth list is the way by which
    // SetGravity finds the body to wake.
    m.SetBodyDepth(body.GetDepthEntry(), 0);
    kit.log.clear();
    // Setting the value already held must touch neither the scene nor the bodies; otherwise a
    // script that sets gravity each frame would keep everything awake.
    m.SetGravity(m.GetGravity());
    EXPECT_TRUE(kit.log.empty());
    m.SetGravity(Vector3f(0, -5, 0));
    // The actor is #6 because it is the first object created after the default material, #5.
    EXPECT_EQ(kit.log, (std::vector<std::string>{"scene.setGravity #4 0 -5 0", "actor.wakeUp #6"}));
    // The list links an entry that is part of the body, and the body is on the stack, so it is
    // unlinked before it goes.
    body.GetDepthEntry().RemoveFromList();
}

TEST_F(PhysicsManagerTest, ResetKeepsTheChangedMatrixEntries)
{
    PhysicsManager& m = MakeManager();
    m.IgnoreLayerCollision(3, 4, true);
    m.SetGravity(Vector3f(1, 2, 3));
    // Reset restores the settings, here gravity, but leaves the matrix alone. Code that needs a
    // full matrix again has to fill it itself.
    m.Reset();
    EXPECT_TRUE(m.GetIgnoreLayerCollision(4, 3));
    EXPECT_EQ(m.GetGravity().y, -9.81f);
}

TEST_F(PhysicsManagerTest, IgnoringLayersIsSymmetricAndRefusesBadLayers)
{
    PhysicsManager& m = MakeManager();
    m.IgnoreLayerCollision(8, 9, true);
    // A set bit means that the layers collide. Ignoring 8 and 9 clears bit 9 in row 8 (0xFFFFFDFF)
    // and bit 8 in row 9 (0xFFFFFEFF), so either order of the question gives the same answer.
    EXPECT_EQ(m.GetLayerCollisionMatrix()[8], ~(1u << 9));
    EXPECT_EQ(m.GetLayerCollisionMatrix()[9], ~(1u << 8));
    EXPECT_TRUE(m.GetIgnoreLayerCollision(9, 8));
    EXPECT_FALSE(m.GetIgnoreLayerCollision(8, 10));
    // Each argument is tried just past both ends of the range. LayersIgnored masks its layers
    // instead, so there 32 would be read as layer 0; these two calls must refuse it.
    const int bad[][2] = {{32, 0}, {-1, 0}, {0, 32}, {0, -1}};
    for (const auto& pair : bad)
    {
        LogCapture log;
        m.IgnoreLayerCollision(pair[0], pair[1], true);
        EXPECT_TRUE(log.Contains("layer numbers must be between 0 and 31"));
        // The getter has a capture of its own, so that the setter's message cannot satisfy its
        // check.
        LogCapture again;
        EXPECT_FALSE(m.GetIgnoreLayerCollision(pair[0], pair[1]));
        EXPECT_TRUE(again.Contains("layer numbers must be between 0 and 31"));
    }
    // The refused calls must not have changed a row either: all except 8 and 9 are still full.
    for (int i = 0; i < 32; ++i)
    {
        if (i != 8 && i != 9)
        {
            EXPECT_EQ(m.GetLayerCollisionMatrix()[i], 0xFFFFFFFFu) << i;
        }
    }
    m.IgnoreLayerCollision(8, 9, false);
    EXPECT_FALSE(m.GetIgnoreLayerCollision(9, 8));
}

TEST_F(PhysicsManagerTest, OnlyDynamicActorsWithEitherLayerAreRefilteredAndOnlyOnAChange)
{
    PhysicsManager& m = MakeManager();
    PhysicsKit::Physics& physics = *GetPhysicsSDK();
    auto add = [&](bool dynamic, std::vector<int> layers)
    {
        PhysicsKit::Actor* actor =
            dynamic ? physics.createRigidDynamic(PhysicsKit::Pose()) : physics.createRigidStatic(PhysicsKit::Pose());
        for (int layer : layers)
        {
            PhysicsKit::Shape* shape = physics.createShape(PhysicsKit::Geometry(), nullptr, 0, 1);
            PhysicsKit::FilterData data;
            // The layer shares word0 with a value that starts at bit 8. For layer 9 the word is
            // 136201, so the manager has to mask out the low bits before it compares layers.
            data.word0 = uint32_t(layer) | (532u << 8);
            shape->setSimulationFilterData(data);
            actor->attachShape(*shape);
        }
        Scene().addActor(*actor);
        return PhysicsKit::RecordingName(actor);
    };
    // The matching layer is on the second shape, which shows that the search does not stop at an
    // actor's first shape. The other actors cover an unrelated layer, a static actor and a dynamic
    // one without shapes.
    const std::string dynamic8 = add(true, {0, 8});
    add(true, {10});
    add(false, {9});
    const std::string dynamic9 = add(true, {9});
    add(true, {});

    kit.log.clear();
    m.IgnoreLayerCollision(8, 9, true);
    EXPECT_EQ(kit.Calls({"scene.resetFiltering"}),
              (std::vector<std::string>{"scene.resetFiltering #4 " + dynamic8, "scene.resetFiltering #4 " + dynamic9}));
    kit.log.clear();
    // The swapped pair names the same two matrix bits, which are already clear, so nothing is
    // filtered again.
    m.IgnoreLayerCollision(9, 8, true);
    EXPECT_TRUE(kit.Calls({"scene.resetFiltering"}).empty());
}

TEST_F(PhysicsManagerTest, BodiesGoToTheListOfTheirDepthAndTheDeepOnesToTheLast)
{
    PhysicsManager& m = MakeManager();
    struct Case
    {
        // Depth 62 is the last with a list to itself. From 63 on, bodies share list 63 and the
        // message is logged, so 70 lands beside 63 and their order by depth is lost.
        int depth, list;
        bool message;
    } cases[] = {{0, 0, false}, {62, 62, false}, {63, 63, true}, {70, 63, true}};
    FakeBody bodies[4];
    for (int i = 0; i < 4; ++i)
    {
        LogCapture log;
        m.SetBodyDepth(bodies[i].GetDepthEntry(), cases[i].depth);
        EXPECT_EQ(log.Contains("Too deep hierarchy to perform rigidbody ordering. Nested rigidbodies might look "
                               "strange"),
                  cases[i].message)
            << cases[i].depth;
        // List 63 is filled by cases 2 and 3, so its expected size is i - 1: one entry, then two.
        // The other lists used hold one each.
        EXPECT_EQ(m.GetBodiesAtDepth(cases[i].list).size_slow(), cases[i].list == 63 ? size_t(i - 1) : 1u);
    }
    // Moving within the same list puts the entry at its end.
    FakeBody other;
    m.SetBodyDepth(other.GetDepthEntry(), 62);
    // List 62 held bodies[1] and then other; setting the same depth unlinks bodies[1] and appends
    // it, which leaves other in front.
    m.SetBodyDepth(bodies[1].GetDepthEntry(), 62);
    EXPECT_EQ(m.GetBodiesAtDepth(62).begin()->GetData(), &other);
    m.SetBodyDepth(bodies[1].GetDepthEntry(), 5);
    EXPECT_EQ(m.GetBodiesAtDepth(62).size_slow(), 1u);
    for (FakeBody& body : bodies)
        body.GetDepthEntry().RemoveFromList();
    other.GetDepthEntry().RemoveFromList();
}

TEST_F(PhysicsManagerTest, FixedStepStepsTheSceneAndWritesAwakePosesParentsFirst)
{
    PhysicsManager& m = MakeManager();
    PhysicsKit::Physics& physics = *GetPhysicsSDK();
    FakeBody child, parent, sleeper, following;
    PhysicsKit::Pose pose;
    pose.p = PhysicsKit::Vec3{1, 2, 3};
    for (FakeBody* body : {&child, &parent, &sleeper, &following})
        body->actor = physics.createRigidDynamic(pose);
    static_cast<RecordingActor*>(child.actor)->linearVelocity = PhysicsKit::Vec3{0, -1, 0};
    static_cast<RecordingActor*>(sleeper.actor)->sleeping = true;
    // This body takes its pose from its transform, so the step must not write one back to it, but
    // its constraints are still applied once.
    following.poseFromTransform = true;
    following.constraints = 2;
    // The child is listed before its parent on purpose: the depth given here decides the
    // write-back order, not the order of insertion.
    m.SetBodyDepth(child.GetDepthEntry(), 3);
    m.SetBodyDepth(parent.GetDepthEntry(), 1);
    m.SetBodyDepth(sleeper.GetDepthEntry(), 0);
    m.SetBodyDepth(following.GetDepthEntry(), 2);

    kit.log.clear();
    m.FixedStep();
    EXPECT_EQ(kit.Calls({"scene.simulate", "scene.fetchResults"}),
              (std::vector<std::string>{"scene.simulate #4 0.02", "scene.fetchResults #4 1"}));
    EXPECT_TRUE(GetMainCompletionTask().IsDone());
    EXPECT_EQ(std::string(GetMainCompletionTask().getName()), "Completion Task");
    EXPECT_EQ(child.poses, 1);
    EXPECT_EQ(child.position.z, 3.0f);
    EXPECT_TRUE(child.notified);
    EXPECT_EQ(child.velocity.y, -1.0f);
    EXPECT_EQ(parent.poses, 1);
    // A sleeping actor has not moved, so its body gets no pose.
    EXPECT_EQ(sleeper.poses, 0);
    EXPECT_EQ(following.poses, 0);
    EXPECT_EQ(following.constraintsApplied, 1);
    EXPECT_TRUE(m.GetSyncTransformChanges());
    // The time adds up the float step widened to double. double(0.02f) differs from 0.02 by far
    // more than this comparison allows, so the expected value needs the same widening.
    EXPECT_DOUBLE_EQ(m.GetPhysicsTime(), double(0.02f));
    for (FakeBody* body : {&child, &parent, &sleeper, &following})
        body->GetDepthEntry().RemoveFromList();
}

TEST_F(PhysicsManagerTest, DeferredMeshMessagesAreReportedOnceAtTheNextStepEvenWithoutTheKit)
{
    PhysicsManager& m = MakeManager();
    m.QueueDeferredMeshMessage("Mesh refused.", nullptr, nullptr);
    // The kit goes away while a message is waiting. FixedStep must report the queue before it
    // gives up for want of a kit.
    CleanupPhysics();
    {
        LogCapture log;
        m.FixedStep();
        EXPECT_TRUE(log.Contains("Mesh refused."));
    }
    LogCapture log;
    // Reporting empties the queue, so the second step logs nothing.
    m.FixedStep();
    EXPECT_EQ(log.Count(), 0u);
    InitializePhysics();
}

TEST_F(PhysicsManagerTest, DeferredMeshMessagesNameTheColliderAndItsMesh)
{
    PhysicsManager& m = MakeManager();
    Quelt::GameObject& go = CreateGameObject("Rock");
    // The queue takes a plain component and a named object, so a transform and a text asset can
    // stand for the collider and its mesh.
    Quelt::Component* collider = go.QueryComponentImplementation(ClassID(Transform));
    ASSERT_NE(collider, nullptr);
    TextAsset* mesh =
        static_cast<TextAsset*>(Object::Produce(ClassID(TextAsset), 0, kMemBaseObject, kCreateObjectDefault));
    mesh->SetName("Cube");
    m.QueueDeferredMeshMessage("Refused.", collider, mesh);
    m.QueueDeferredMeshMessage("Plain.", collider, nullptr);
    m.QueueDeferredMeshMessage("Alone.", nullptr, mesh);
    LogCapture log;
    m.FixedStep();
    // The scene path comes from the collider and the asset path and name from the mesh; a null
    // pointer leaves its part out, as the next two checks show.
    EXPECT_TRUE(log.Contains("Refused. Scene hierarchy path \"Rock\", Mesh asset path \"\" Mesh name \"Cube\""));
    EXPECT_TRUE(log.Contains("Plain. Scene hierarchy path \"Rock\""));
    EXPECT_TRUE(log.Contains("Alone. Mesh asset path \"\" Mesh name \"Cube\""));
    DestroySingleObject(mesh);
    DestroyObjectHighLevel(&go);
}

TEST_F(PhysicsManagerTest, ResetInterpolatedPosesPutsAwakeBodiesBackWithoutNotification)
{
    PhysicsManager& m = MakeManager();
    FakeBody awake, asleep;
    PhysicsKit::Pose pose;
    pose.p = PhysicsKit::Vec3{4, 5, 6};
    awake.actor = GetPhysicsSDK()->createRigidDynamic(pose);
    asleep.actor = GetPhysicsSDK()->createRigidDynamic(pose);
    static_cast<RecordingActor*>(asleep.actor)->sleeping = true;
    for (FakeBody* body : {&awake, &asleep})
    {
        InterpolationRecord record;
        // The record goes straight into the vector with its other fields at their defaults;
        // resetting needs only the body, whose pose is read from the actor.
        record.body = body;
        m.GetInterpolatedBodies().push_back(record);
    }
    m.ResetInterpolatedPoses();
    EXPECT_EQ(awake.poses, 1);
    // The fixed step does notify when it writes a pose. This write only undoes the interpolated
    // one, so it must not be announced as a movement.
    EXPECT_FALSE(awake.notified);
    EXPECT_EQ(awake.position.x, 4.0f);
    EXPECT_EQ(asleep.poses, 0);
    // The records point to bodies on the stack, so they are dropped before those go.
    m.GetInterpolatedBodies().clear();
}

TEST(PhysicsInterpolation, FactorsComeFromTheTimesSubtractedBeforeNarrowing)
{
    struct Case
    {
        // f is the elapsed time over the step, held to 0..1, while t is not clamped: 9.0 after
        // 10.0 gives f = 0 but t = -1. The large times check the order of operations. Floats near
        // 36000 are about 0.0039 apart, so 36000.01 narrowed first would give an elapsed 0.0117
        // and f = 0.586 instead of 0.5.
        double now, last;
        float f;
    } cases[] = {{10.0, 10.0, 0.0f}, {10.01, 10.0, 0.5f},       {10.02, 10.0, 1.0f},        {10.5, 10.0, 1.0f},
                 {9.0, 10.0, 0.0f},  {36000.01, 36000.0, 0.5f}, {86400.015, 86400.0, 0.75f}};
    for (const Case& c : cases)
    {
        float t = 0, f = 0;
        InterpolationFactors(c.now, c.last, 0.02f, t, f);
        EXPECT_NEAR(f, c.f, 1e-3f) << c.now;
        EXPECT_NEAR(t, float(c.now - c.last), 1e-6f) << c.now;
    }
}

TEST(PhysicsInterpolation, InterpolatesAndExtrapolatesBodies)
{
    const Vector3f previous(0, 0, 0), current(2, 4, 6);
    // A turn of 1 radian about y, since a quaternion holds the sine and cosine of half the angle.
    const Quaternionf turned = Normalize(Quaternionf(0, std::sin(0.5f), 0, std::cos(0.5f)));
    struct Case
    {
        float f;
        Vector3f position;
    } cases[] = {{0.0f, previous}, {0.5f, Vector3f(1, 2, 3)}, {1.0f, current}};
    for (const Case& c : cases)
    {
        Vector3f p;
        Quaternionf r;
        ASSERT_TRUE(InterpolateBodyPose(kInterpolate, c.f, 0, previous, Quaternionf::identity(), current, turned,
                                        Vector3f(), Vector3f(), p, r));
        EXPECT_NEAR(p.y, c.position.y, 1e-6f) << c.f;
        EXPECT_NEAR(r.y, Slerp(Quaternionf::identity(), turned, c.f).y, 1e-6f) << c.f;
    }
    // Extrapolation: velocity × t; an angular velocity at or below 1e-5
    // keeps the rotation.
    Vector3f p;
    Quaternionf r;
    // Extrapolation starts from the current pose, not the previous one: y = 4 - 10 × 0.01 = 3.9.
    // The angular velocity lies right at the threshold, so the rotation stays as it was.
    ASSERT_TRUE(InterpolateBodyPose(kExtrapolate, 1, 0.01f, previous, Quaternionf::identity(), current, turned,
                                    Vector3f(0, -10, 0), Vector3f(0, 0.00001f, 0), p, r));
    EXPECT_FLOAT_EQ(p.y, 4.0f - 0.1f);
    EXPECT_FLOAT_EQ(r.y, turned.y);
    EXPECT_FLOAT_EQ(r.w, turned.w);
    // 2 radians per second for 0.5 seconds is 1 radian, which gives sin(0.5) and cos(0.5) in the
    // quaternion.
    ASSERT_TRUE(InterpolateBodyPose(kExtrapolate, 1, 0.5f, previous, Quaternionf::identity(), current,
                                    Quaternionf::identity(), Vector3f(), Vector3f(0, 2, 0), p, r));
    EXPECT_NEAR(r.y, std::sin(0.5f), 1e-6f);
    EXPECT_NEAR(r.w, std::cos(0.5f), 1e-6f);
    EXPECT_FALSE(InterpolateBodyPose(kNoInterpolation, 1, 0.5f, previous, Quaternionf::identity(), current,
                                     Quaternionf::identity(), Vector3f(), Vector3f(), p, r));
}

// The stored forms of older builds.
struct StoredManagerForm
{
    int version = 2;
    // The two names are fields so that a case can write the data under an older name.
    const char* bounceName = "m_BounceThreshold";
    const char* queriesName = "m_QueriesHitTriggers";
    Vector3f gravity = Vector3f(0, -5, 0);
    PPtr<PhysicMaterial> material;
    float bounce = 4.5f;
    float sleep = 0.25f;
    float offset = 0.125f;
    int iterations = 12;
    bool queries = false;
    bool adaptive = true;
    // A vector and not an array of 32, so that a case can store a matrix of the wrong size.
    std::vector<uint32_t> matrix = std::vector<uint32_t>(32, 0xFFFFFFFFu);

    static const char* GetTypeString() { return "PhysicsManager"; }
    // One test reads these bytes without the type tree, so the order and types here must follow
    // the manager's own Transfer. A field added there has to be added here at the same place.
    template <class T> void Transfer(T& transfer)
    {
        transfer.SetVersion(version);
        transfer.Transfer(gravity, "m_Gravity");
        transfer.Transfer(material, "m_DefaultMaterial");
        transfer.Transfer(bounce, bounceName);
        transfer.Transfer(sleep, "m_SleepThreshold");
        transfer.Transfer(offset, "m_DefaultContactOffset");
        transfer.Transfer(iterations, "m_SolverIterationCount");
        transfer.Transfer(queries, queriesName);
        transfer.Transfer(adaptive, "m_EnableAdaptiveForce");
        // The two bools leave the stream off its four-byte boundary; the padding must come before
        // the matrix.
        transfer.Align();
        transfer.Transfer(matrix, "m_LayerCollisionMatrix");
    }
};

TEST_F(PhysicsManagerTest, OlderStoredFormsFillTheRenamedFields)
{
    struct Case
    {
        // Each case changes one name: version 2 with the old spelling of the bounce threshold,
        // then version 1 with the old name of the queries flag.
        int version;
        const char* bounceName;
        const char* queriesName;
    } cases[] = {{2, "m_BounceTreshold", "m_QueriesHitTriggers"}, {1, "m_BounceThreshold", "m_RaycastsHitTriggers"}};
    for (const Case& c : cases)
    {
        PhysicsManager& m = MakeManager();
        StoredManagerForm stored;
        stored.version = c.version;
        stored.bounceName = c.bounceName;
        stored.queriesName = c.queriesName;
        stored.matrix[5] = 0x0F;
        TypeTree tree(kMemTypeTree);
        std::vector<uint8_t> bytes;
        BuildStoredForm(stored, tree, bytes);
        // This read matches fields by the names in the tree. A renamed field that is not
        // recognised would keep its default, for the bounce threshold 2 instead of 4.5.
        const TolerantReadResult result = ReadObjectBytesTolerantly(tree, bytes, m);
        EXPECT_FALSE(result.corrupted);
        EXPECT_EQ(m.GetGravity().y, -5.0f);
        EXPECT_EQ(m.GetBounceThreshold(), 4.5f) << c.bounceName;
        EXPECT_FALSE(m.GetQueriesHitTriggers()) << c.queriesName;
        EXPECT_EQ(m.GetSleepThreshold(), 0.25f);
        EXPECT_EQ(m.GetDefaultContactOffset(), 0.125f);
        EXPECT_EQ(m.GetSolverIterationCount(), 12);
        EXPECT_TRUE(m.GetEnableAdaptiveForce());
        EXPECT_EQ(m.GetLayerCollisionMatrix()[5], 0x0Fu);
        // The context slot is emptied before the manager is destroyed, and the fixture's pointer
        // after it, so neither is left with a dead object when the next turn makes a new one.
        SetManagerInContext(ManagerContext::kPhysicsManager, nullptr);
        DestroySingleObject(manager);
        manager = nullptr;
    }
}

TEST_F(PhysicsManagerTest, BadStoredSettingsGiveAnErrorAndTheDefaults)
{
    const float nan = std::numeric_limits<float>::quiet_NaN();
    const float inf = std::numeric_limits<float>::infinity();
    struct Case
    {
        // A matrix of any size but 32 is refused as a whole, and the other settings are still
        // taken. Bad numbers are replaced one by one: in the last case the NaN offset becomes 0.01
        // and the huge iteration count is cut to 100, while gravity and bounce stay as stored.
        size_t matrixSize;
        Vector3f gravity;
        float bounce, offset;
        int iterations;
        const char* message;
        Vector3f expectedGravity;
        float expectedBounce, expectedOffset;
        int expectedIterations;
    } cases[] = {
        {5, Vector3f(0, -5, 0), 4, 0.1f, 12, "instead of 32", Vector3f(0, -5, 0), 4, 0.1f, 12},
        {1000, Vector3f(0, -5, 0), 4, 0.1f, 12, "instead of 32", Vector3f(0, -5, 0), 4, 0.1f, 12},
        {0, Vector3f(0, -5, 0), 4, 0.1f, 12, "instead of 32", Vector3f(0, -5, 0), 4, 0.1f, 12},
        {32, Vector3f(nan, 0, 0), 4, 0.1f, 12, "gravity", Vector3f(0, -9.81f, 0), 4, 0.1f, 12},
        {32, Vector3f(0, inf, 0), inf, 0.1f, 12, "bounce threshold", Vector3f(0, -9.81f, 0), 2, 0.1f, 12},
        {32, Vector3f(0, -5, 0), 4, nan, 1 << 30, "contact offset", Vector3f(0, -5, 0), 4, 0.01f, 100},
    };
    for (const Case& c : cases)
    {
        PhysicsManager& m = MakeManager();
        StoredManagerForm stored;
        stored.gravity = c.gravity;
        stored.bounce = c.bounce;
        stored.offset = c.offset;
        stored.iterations = c.iterations;
        // Zeros tell the outcomes apart: a matrix that was accepted reads 0 in each row, a refused
        // one 0xFFFFFFFF.
        stored.matrix.assign(c.matrixSize, 0u);
        TypeTree tree(kMemTypeTree);
        std::vector<uint8_t> bytes;
        BuildStoredForm(stored, tree, bytes);
        LogCapture log;
        ReadObjectBytes(bytes, m);
        EXPECT_TRUE(log.Contains(c.message)) << c.message;
        // In the NaN case only x is bad, yet the expected y goes from the stored 0 to -9.81: one
        // bad component replaces the whole vector.
        EXPECT_EQ(m.GetGravity().y, c.expectedGravity.y) << c.message;
        EXPECT_EQ(m.GetBounceThreshold(), c.expectedBounce) << c.message;
        EXPECT_EQ(m.GetDefaultContactOffset(), c.expectedOffset) << c.message;
        EXPECT_EQ(m.GetSolverIterationCount(), c.expectedIterations) << c.message;
        for (int i = 0; i < 32; ++i)
            EXPECT_EQ(m.GetLayerCollisionMatrix()[i], c.matrixSize == 32 ? 0u : 0xFFFFFFFFu) << c.message;
        SetManagerInContext(ManagerContext::kPhysicsManager, nullptr);
        DestroySingleObject(manager);
        manager = nullptr;
    }
}

TEST_F(PhysicsManagerTest, TheWrittenFormReadsBackWhole)
{
    PhysicsManager& m = MakeManager();
    m.SetGravity(Vector3f(0, -5, 0));
    m.SetSolverIterationCount(9);
    m.IgnoreLayerCollision(2, 7, true);
    const std::vector<uint8_t> bytes = WriteObjectBytes(m);
    PhysicsManager* other =
        static_cast<PhysicsManager*>(Object::Produce(ClassID(PhysicsManager), 0, kMemBaseObject, kCreateObjectDefault));
    // The second object starts from its own defaults, and the values written differ from them
    // (gravity -9.81, 6 iterations), so a field lost on the way would show.
    ReadObjectBytes(bytes, *other);
    EXPECT_EQ(other->GetGravity().y, -5.0f);
    EXPECT_EQ(other->GetSolverIterationCount(), 9);
    EXPECT_TRUE(other->GetIgnoreLayerCollision(7, 2));
    DestroySingleObject(other);
}

TEST_F(PhysicsManagerTest, AwakeningSetsTheSceneAndTheDefaultKitMaterial)
{
    // Cleared once the kit is up and before the manager is made, so that the log holds just what
    // making and awakening the manager sends.
    kit.log.clear();
    PhysicsManager& m = MakeManager();
    // The default kit material, created with other values at start-up, gets 0.6, 0.6 and 0 twice:
    // before the scene's settings and again after them. The comparison is exact, so dropping
    // either pass fails here.
    EXPECT_EQ(kit.Calls({"scene.setGravity", "scene.setBounceThresholdVelocity", "material.setDynamicFriction",
                         "material.setStaticFriction", "material.setRestitution"}),
              (std::vector<std::string>{"material.setDynamicFriction #5 0.6", "material.setStaticFriction #5 0.6",
                                        "material.setRestitution #5 0", "scene.setGravity #4 0 -9.81 0",
                                        "scene.setBounceThresholdVelocity #4 2", "material.setDynamicFriction #5 0.6",
                                        "material.setStaticFriction #5 0.6", "material.setRestitution #5 0"}));
    // Awakening must also leave the module's receiver attached to the scene, as contact and
    // trigger reports come through that callback.
    EXPECT_EQ(Scene().getSimulationEventCallback(), GetSimulationEventReceiver());
    (void)m;
}
} // namespace
