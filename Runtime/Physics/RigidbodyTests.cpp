/*
 * Checks Rigidbody against a recording physics kit. A test builds a body through the fixture,
 * calls it as a script or the loader would, then reads either the call strings in kit.log or the
 * fields of the RecordingActor behind the body. Tests that look at calls clear kit.log after their
 * setup, so that only the calls under test are found. Some tests write actor fields directly to
 * set up a state, and such a write does not pass through the body, so the body has to be called
 * afterwards for it to react.
 */
#include "Runtime/Objects/ObjectBytesForTests.h"
#include "Runtime/Objects/RootMotionRecord.h"
#include "Runtime/Physics/PhysicsComponentsForTests.h"
#include "Tests/Support/LogCapture.h"

#include <cmath>
#include <limits>

using namespace PhysicsKit;

namespace
{
class RigidbodyTest : public PhysicsComponentsTest
{
protected:
    // The cast holds because the fixture's kit makes RecordingActors. The body must have its
    // actor, as the result is dereferenced at once.
    RecordingActor& ActorOf(const Rigidbody& body) { return *static_cast<RecordingActor*>(body.GetActor()); }
    Rigidbody& MakeBody(const char* name = "Body", const Vector3f& position = Vector3f(0, 0, 0))
    {
        Quelt::GameObject& go = Make(name, position);
        return Add<Rigidbody>(go);
    }
};

TEST(RigidbodyForceModes, ScriptModesMapToTheKitsModes)
{
    struct Case
    {
        // The last two cases are numbers that ScriptForceMode does not define, one above and one
        // below its range. Both must fall back to plain force.
        int script;
        ForceMode kit;
    } cases[] = {{0, kForce}, {1, kImpulse}, {2, kVelocityChange}, {5, kAcceleration}, {7, kForce}, {-1, kForce}};
    for (const Case& c : cases)
        EXPECT_EQ(ToKitForceMode(c.script), c.kit) << c.script;
}

TEST_F(RigidbodyTest, AnActiveBodyHasADynamicActorInTheSceneAndADepthEntry)
{
    Rigidbody& body = MakeBody("Body", Vector3f(1, 2, 3));
    RecordingActor& actor = ActorOf(body);
    EXPECT_EQ(actor.getType(), kActorDynamic);
    // Code that starts from an actor casts userData straight back to Rigidbody*, as the vehicle
    // registry does. Rigidbody has two bases, so the pointer stored must be that of the Rigidbody
    // itself and not of its PhysicsBody part.
    EXPECT_EQ(actor.userData, &body);
    EXPECT_EQ(actor.scene, &Scene());
    EXPECT_EQ(actor.getGlobalPose().p.y, 2.0f);
    EXPECT_EQ(actor.positionIterations, 6u);
    // GetKitActor gives the actor only while it is in the scene, whereas GetActor gives it
    // regardless.
    EXPECT_EQ(body.GetKitActor(), &actor);
    EXPECT_EQ(manager->GetBodiesAtDepth(0).size_slow(), 1u);
}

TEST_F(RigidbodyTest, ForcesGoToTheKitInTheirOwnModesWithoutMultiplyingByTheMass)
{
    Rigidbody& body = MakeBody();
    // With a mass of 2, any scaling by the mass would change the 1 2 3 expected below. The vector
    // must arrive unchanged in each mode, and only the mode number is translated: script mode 5
    // becomes kit mode 3, and the undefined 7 becomes 0.
    body.SetMass(2.0f);
    struct Case
    {
        int mode;
        int kitMode;
    } cases[] = {{0, 0}, {1, 1}, {2, 2}, {5, 3}, {7, 0}};
    for (const Case& c : cases)
    {
        // Cleared for each case, so the comparison with a list of one string also proves that one
        // AddForce makes exactly one kit call. The final 1 in that string is the wake flag.
        kit.log.clear();
        body.AddForce(Vector3f(1, 2, 3), c.mode);
        EXPECT_EQ(kit.Calls({"actor.addForce"}),
                  std::vector<std::string>{"actor.addForce " + RecordingName(body.GetActor()) + " 1 2 3 " +
                                           std::to_string(c.kitMode) + " 1"})
            << c.mode;
    }
    // Nothing for a zero vector, a vector that is no number, a kinematic body.
    kit.log.clear();
    body.AddForce(Vector3f(0, 0, 0), 0);
    body.AddForce(Vector3f(std::numeric_limits<float>::quiet_NaN(), 0, 0), 0);
    body.AddTorque(Vector3f(0, 0, 0), 0);
    body.SetIsKinematic(true);
    body.AddForce(Vector3f(1, 0, 0), 0);
    EXPECT_TRUE(kit.Calls({"actor.addForce", "actor.addTorque"}).empty());
}

TEST_F(RigidbodyTest, RelativeTorqueTurnsWithTheBody)
{
    Rigidbody& body = MakeBody();
    // A quarter turn about z, given to the transform and not to the actor, so the test also needs
    // the transform's change to reach the body before the torque is turned.
    body.GetGameObject().GetComponent<Transform>().SetRotation(Quaternionf(0, 0, 0.7071068f, 0.7071068f));
    kit.log.clear();
    body.AddRelativeTorque(Vector3f(1, 0, 0), 1);
    // Only the last eight characters are compared: y, z, mode and wake flag. The x component
    // should be 0, but rounding in the quaternion can leave a tiny remainder that prints
    // differently.
    const std::vector<std::string> calls = kit.Calls({"actor.addTorque"});
    ASSERT_EQ(calls.size(), 1u);
    // (0, 1, 0) in impulse mode, waking.
    EXPECT_TRUE(calls[0].size() > 8 && calls[0].compare(calls[0].size() - 8, 8, " 1 0 1 1") == 0) << calls[0];
}

TEST_F(RigidbodyTest, ConstraintsFromFrozenRotationToNoneWakeTheBody)
{
    Rigidbody& body = MakeBody();
    body.SetConstraints(kFreezeRotation);
    kit.log.clear();
    // Setting the value already held must not reach the kit at all, so the whole log is checked
    // and not just the wake calls.
    body.SetConstraints(kFreezeRotation);
    EXPECT_TRUE(kit.log.empty());
    body.SetConstraints(0);
    EXPECT_FALSE(kit.Calls({"actor.wakeUp"}).empty());
}

TEST_F(RigidbodyTest, AZeroInertiaComponentLocksAFrozenAxis)
{
    Rigidbody& body = MakeBody();
    body.SetConstraints(kFreezeRotationX | kFreezeRotationZ);
    // Written behind the body's back, so ApplyConstraints is called by hand to work on these
    // values. Of the inertia 2, 3, 4 the frozen x and z become 0 and the free y stays 3.
    ActorOf(body).inertia = Vec3{2, 3, 4};
    ActorOf(body).angularVelocity = Vec3{1, 1, 1};
    body.ApplyConstraints();
    EXPECT_EQ(ActorOf(body).inertia.x, 0.0f);
    EXPECT_EQ(ActorOf(body).inertia.y, 3.0f);
    EXPECT_EQ(ActorOf(body).inertia.z, 0.0f);
    // The spin about a frozen axis has to be cleared as well, because a zero inertia only stops
    // torques from changing it and would leave an existing spin running.
    EXPECT_EQ(ActorOf(body).angularVelocity.x, 0.0f);
    EXPECT_EQ(ActorOf(body).angularVelocity.y, 1.0f);
}

TEST_F(RigidbodyTest, MassIsClampedAndABodyWithOnlyTriggersGetsTheDefaults)
{
    Rigidbody& body = MakeBody();
    const float nan = std::numeric_limits<float>::quiet_NaN();
    struct Case
    {
        // The range is 1e-7 to 1e9. Zero, negative values and NaN all end at the lower limit, so
        // the mass stays positive. The last case is an ordinary 3, which the check of the actor's
        // mass further down relies on.
        float in, stored;
    } cases[] = {{0.0f, 1e-7f}, {2e9f, 1e9f}, {nan, 1e-7f}, {-5.0f, 1e-7f}, {3.0f, 3.0f}};
    for (const Case& c : cases)
    {
        body.SetMass(c.in);
        EXPECT_EQ(body.GetStoredMass(), c.stored) << c.in;
    }
    BoxCollider& trigger = Add<BoxCollider>(body.GetGameObject());
    trigger.SetIsTrigger(true);
    // Moves the tensor away from its default first, so that finding 1 afterwards proves the reset.
    // A trigger adds nothing to the mass distribution, which leaves inertia 1 and the centre of
    // mass at the origin.
    body.SetInertiaTensor(Vector3f(5, 5, 5));
    body.ResetInertiaTensor();
    EXPECT_EQ(ActorOf(body).mass, 3.0f);
    EXPECT_EQ(ActorOf(body).inertia.x, 1.0f);
    EXPECT_EQ(ActorOf(body).massPose.p.x, 0.0f);
}

TEST_F(RigidbodyTest, AnInertiaTensorWithAZeroComponentIsRefused)
{
    Rigidbody& body = MakeBody();
    LogCapture log;
    // One zero component is enough to refuse the whole tensor, and the actor keeps its old one. A
    // zero would lock that axis, which is how ApplyConstraints freezes rotation.
    body.SetInertiaTensor(Vector3f(1, 0, 1));
    EXPECT_TRUE(log.Contains("Inertia tensor must be larger then zero in all coordinates."));
    EXPECT_EQ(ActorOf(body).inertia.y, 1.0f);
}

TEST_F(RigidbodyTest, RotationsOffUnitLengthAreRefused)
{
    Rigidbody& body = MakeBody();
    struct Case
    {
        Quaternionf q;
        bool accepted;
    } cases[] = {{Quaternionf(0, 0, 0, 0.995f), true},
                 {Quaternionf(0, 0, 0, 0.98f), false},
                 {Quaternionf(std::numeric_limits<float>::quiet_NaN(), 0, 0, 1), false},
                 {Quaternionf(0, 0, 0, std::numeric_limits<float>::infinity()), false}};
    for (const Case& c : cases)
    {
        // Puts the default rotation back, so that a rotation accepted in the case before cannot be
        // taken for the result of this one.
        ActorOf(body).pose.q = Quat{};
        LogCapture log;
        body.SetRotation(c.q);
        // The body is dynamic, so MoveRotation writes the pose just as SetRotation does, and both
        // must apply the same check.
        body.MoveRotation(c.q);
        EXPECT_EQ(log.Contains("Rotation quaternions must be unit length."), !c.accepted) << c.q.w;
        // Both w and x are compared because the NaN case has w = 1 like the identity, so w alone
        // would look accepted.
        EXPECT_EQ(ActorOf(body).pose.q.w == c.q.w && ActorOf(body).pose.q.x == c.q.x, c.accepted) << c.q.w;
    }
}

TEST_F(RigidbodyTest, KinematicMovesSetTheTargetOnlyAndDynamicOnesTeleport)
{
    Rigidbody& body = MakeBody("Body", Vector3f(0, 1, 0));
    body.MovePosition(Vector3f(5, 1, 0));
    EXPECT_EQ(ActorOf(body).pose.p.x, 5.0f);
    body.SetIsKinematic(true);
    EXPECT_TRUE(body.GetIsKinematic());
    body.MovePosition(Vector3f(7, 1, 0));
    // The pose stays at 5 while 7 waits in the kinematic target, which the kit takes up in its
    // next step.
    EXPECT_EQ(ActorOf(body).pose.p.x, 5.0f);
    EXPECT_TRUE(ActorOf(body).hasKinematicTarget);
    EXPECT_EQ(ActorOf(body).kinematicTarget.p.x, 7.0f);
    // A move by script clears the flag, since the pose then no longer comes from the transform.
    EXPECT_FALSE(body.GetPoseFromTransform());
    // A transform move of a kinematic body keeps the pose from the transform.
    body.GetGameObject().GetComponent<Transform>().SetPosition(Vector3f(9, 1, 0));
    EXPECT_TRUE(body.GetPoseFromTransform());
    EXPECT_EQ(ActorOf(body).kinematicTarget.p.x, 9.0f);
}

TEST_F(RigidbodyTest, AnAnimatedTransformChangeMovesAKinematicBodyThroughItsTargetOnly)
{
    Rigidbody& body = MakeBody("Body", Vector3f(0, 1, 0));
    body.SetIsKinematic(true);
    kit.log.clear();
    Transform& t = body.GetGameObject().GetComponent<Transform>();
    // Moved silently, so that the call to TransformChanged below, with the animated flag, is the
    // only notice the body gets.
    t.SetPositionWithoutNotification(Vector3f(3, 1, 0));
    body.TransformChanged(kPositionChanged | kAnimatedChange);
    EXPECT_TRUE(kit.Calls({"actor.setGlobalPose"}).empty());
    EXPECT_EQ(ActorOf(body).kinematicTarget.p.x, 3.0f);
    EXPECT_TRUE(body.GetPoseFromTransform());
}

TEST_F(RigidbodyTest, RelativePointVelocityTurnsTheOffsetWithTheBody)
{
    Rigidbody& body = MakeBody();
    // Rotated by 90 degrees about z, spinning about z at 1 per second.
    ActorOf(body).pose.q = Quat{0, 0, 0.7071068f, 0.7071068f};
    ActorOf(body).angularVelocity = Vec3{0, 0, 1};
    const Vector3f v = body.GetRelativePointVelocity(Vector3f(1, 0, 0));
    // The point is at world (0, 1, 0): w x r = (-1, 0, 0).
    EXPECT_NEAR(v.x, -1.0f, 1e-5f);
    EXPECT_NEAR(v.y, 0.0f, 1e-5f);
    // Takes a world point, so the offset (1, 0, 0) is not turned with the body: w x r = (0, 1, 0).
    const Vector3f w = body.GetPointVelocity(Vector3f(1, 0, 0));
    EXPECT_NEAR(w.y, 1.0f, 1e-5f);
}

TEST_F(RigidbodyTest, ExplosionWithZeroRadiusAppliesTheFullForce)
{
    Rigidbody& body = MakeBody("Body", Vector3f(0, 0, 0));
    Add<BoxCollider>(body.GetGameObject());
    kit.log.clear();
    // The body is 5 away from the centre, outside a radius of 0, yet the force is neither dropped
    // nor weakened. It points from the explosion to the body, hence 10 along x, in impulse mode.
    body.AddExplosionForce(10.0f, Vector3f(-5, 0, 0), 0.0f, 0.0f, 1);
    const std::vector<std::string> calls = kit.Calls({"actor.addForce"});
    ASSERT_EQ(calls.size(), 1u);
    EXPECT_NE(calls[0].find(" 10 0 0 1"), std::string::npos) << calls[0];
}

TEST_F(RigidbodyTest, ReleasingABodyMakesItsCollidersStaticAndInterpolationFollowsTheMode)
{
    Rigidbody& body = MakeBody();
    body.SetInterpolation(kInterpolate);
    EXPECT_NE(manager->FindInterpolatedBody(body), nullptr);
    BoxCollider& box = Add<BoxCollider>(body.GetGameObject());
    EXPECT_EQ(box.GetRigidbody(), &body);
    body.SetInterpolation(kNoInterpolation);
    EXPECT_EQ(manager->FindInterpolatedBody(body), nullptr);
    // With reattach set, the collider keeps a shape after the body's actor is gone, now on a
    // static actor.
    body.ReleaseActor(true);
    ASSERT_NE(box.GetShape(), nullptr);
    EXPECT_EQ(box.GetShape()->getActor()->getType(), kActorStatic);
}

TEST_F(RigidbodyTest, UnstoredKitValuesPassThroughAndOldOnesStayZero)
{
    Rigidbody& body = MakeBody();
    body.SetMaxDepenetrationVelocity(3.0f);
    body.SetSleepThreshold(0.25f);
    body.SetMaxAngularVelocity(9.0f);
    EXPECT_EQ(body.GetMaxDepenetrationVelocity(), 3.0f);
    EXPECT_EQ(body.GetSleepThreshold(), 0.25f);
    EXPECT_EQ(body.GetMaxAngularVelocity(), 9.0f);
    // The count is kept within 1 to 255: 12 passes, 0 becomes 1 and 1000 becomes 255.
    for (int count : {12, 0, 1000})
    {
        body.SetSolverIterationCount(count);
        EXPECT_EQ(body.GetSolverIterationCount(), count < 1 ? 1 : count > 255 ? 255 : count);
    }
    body.SetSleepVelocity(5.0f);
    body.SetUseConeFriction(true);
    EXPECT_EQ(body.GetSleepVelocity(), 0.0f);
    EXPECT_FALSE(body.GetUseConeFriction());
}

// A version-1 body: "m_FreezeRotation" instead of "m_Constraints".
struct StoredBody
{
    bool freeze = true;
    float mass = std::numeric_limits<float>::quiet_NaN();
    static const char* GetTypeString() { return "Rigidbody"; }
    template <class T> void Transfer(T& transfer)
    {
        // Marks the data as the old layout, so that reading it turns the single flag into
        // constraint bits.
        transfer.SetVersion(1);
        transfer.Transfer(mass, "m_Mass");
        transfer.Transfer(freeze, "m_FreezeRotation");
    }
};

TEST_F(RigidbodyTest, VersionOneDataFreezesRotationAndABadMassBecomesTheSmallest)
{
    for (bool freeze : {true, false})
    {
        Rigidbody* body =
            static_cast<Rigidbody*>(Object::Produce(ClassID(Rigidbody), 0, kMemBaseObject, kCreateObjectDefault));
        // The stored form has only two fields, so the others need their defaults before the read.
        body->Reset();
        StoredBody stored;
        stored.freeze = freeze;
        TypeTree tree(kMemTypeTree);
        std::vector<uint8_t> bytes;
        BuildStoredForm(stored, tree, bytes);
        ReadObjectBytesTolerantly(tree, bytes, *body);
        // Replaces the NaN mass that the read brought in. The constraints are 16 + 32 + 64 = 112
        // when the flag was set.
        body->CheckConsistency();
        EXPECT_EQ(body->GetConstraints(), freeze ? 112 : 0);
        EXPECT_EQ(body->GetStoredMass(), 1e-7f);
        DestroySingleObject(body);
    }
}

TEST_F(RigidbodyTest, RootMotionGivesTheVelocityThatCoversItKeepingGravityByItsWeight)
{
    // Turned 90 degrees about y, falling at 3; dt 0.02 without a time manager.
    Rigidbody& body = MakeBody("Moved", Vector3f(0, 1, 0));
    ActorOf(body).pose.q = Quat{0, 0.70710677f, 0, 0.70710677f};
    ActorOf(body).linearVelocity = Vec3{0, -3, 0};
    kit.log.clear();
    // An eighth of a turn, 45 degrees about z.
    const Quaternionf turn(0, 0, 0.38268343f, 0.92387953f);
    RootMotionRecord record{Vector3f(0.2f, 0.1f, 0), turn, 0.5f, false};
    body.ApplyRootMotion(record);
    // Body space: (0, 5, 10) with y = 0.5 * 5 + 0.5 * -3 = 1; back in the
    // world (10, 1, 0); half of gravity pushed back.
    EXPECT_NEAR(ActorOf(body).linearVelocity.x, 10.0f, 1e-4f);
    EXPECT_NEAR(ActorOf(body).linearVelocity.y, 1.0f, 1e-4f);
    EXPECT_NEAR(ActorOf(body).linearVelocity.z, 0.0f, 1e-4f);
    EXPECT_EQ(kit.Calls({"actor.addForce"}).size(), 1u);
    // A frozen y axis keeps no vertical speed; a record already applied is left.
    body.SetConstraints(kFreezePositionY);
    body.ApplyRootMotion(record);
    EXPECT_EQ(ActorOf(body).linearVelocity.y, 0.0f);
    record.handled = true;
    // Sevens cannot result from this motion, so finding one afterwards shows the handled record
    // was skipped.
    ActorOf(body).linearVelocity = Vec3{7, 7, 7};
    body.ApplyRootMotion(record);
    EXPECT_EQ(ActorOf(body).linearVelocity.x, 7.0f);
    // A kinematic body is placed by the motion.
    Rigidbody& placed = MakeBody("Placed", Vector3f(4, 0, 0));
    placed.SetIsKinematic(true);
    RootMotionRecord step{Vector3f(1, 0, 2), turn, 0.0f, false};
    placed.ApplyRootMotion(step);
    // The step is added to the position, 4 + 1 = 5, and written to the pose itself, not to the
    // kinematic target.
    EXPECT_EQ(ActorOf(placed).pose.p.x, 5.0f);
    EXPECT_EQ(ActorOf(placed).pose.p.z, 2.0f);
}
} // namespace
