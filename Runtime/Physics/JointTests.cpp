// The joints over the recording kit: what each setting sends to the kit
// joint (values worked out here from the degrees), the clamps, the frames,
// the stored forms with their old records, and breaking.
#include "Runtime/Objects/ObjectBytesForTests.h"
#include "Runtime/Physics/JointsForTests.h"
#include "Tests/Support/LogCapture.h"

#include <cmath>
#include <limits>

using namespace PhysicsKit;

namespace
{
// Sets values on joints and reads back what arrived in the recording kit's joint, with exact
// floats wherever a conversion must match. Most tests go through KitOf, which gives the kit joint
// a component holds at that moment. The stored-form tests describe a record with a small struct,
// turn it into a type tree and bytes, and read those into a live joint; where the kit joint
// matters, CheckConsistency and AwakeFromLoad follow in that order. The breaking test queues a
// break on the scene and lets the manager's fixed step deliver it, using the globals gJointBreaks
// and gDestroyJointInBreak.
constexpr float kInf = std::numeric_limits<float>::infinity();
// NaN equals nothing, itself included, so an EXPECT_EQ on a value that started as NaN also proves
// that it was replaced.
constexpr float kNaN = std::numeric_limits<float>::quiet_NaN();

// Adds typed access to the recorded kit joint, and a one-line way to get a GameObject with a
// joint, to the shared joint fixture.
class JointTest : public JointsTest
{
protected:
    // The cast holds because these tests run on the recording kit. Call this again after a setter
    // that rebuilds the joint, such as SetUseSpring or SetSwapBodies: a reference taken earlier
    // stays with the old kit joint.
    RecordingJoint& KitOf(const Joint& joint)
    {
        EXPECT_NE(joint.GetKitJoint(), nullptr);
        return *static_cast<RecordingJoint*>(joint.GetKitJoint());
    }
    // A body at the origin with a joint of the type.
    template <class T> T& Jointed(const char* name = "Body", const Vector3f& position = Vector3f(0, 0, 0))
    {
        Quelt::GameObject& go = Make(name, position);
        // The GameObject also has a Rigidbody afterwards; tests fetch it from there to compare
        // actors.
        return AddJoint<T>(go);
    }
};

// Pins the conversions that the later tests rely on. EXPECT_EQ compares floats exactly, so a
// different rounding fails here first.
TEST(JointValues, DegreesBecomeRadiansInSinglePrecision)
{
    EXPECT_EQ(JointRadians(-60.0f), -1.0471976f);
    EXPECT_EQ(JointRadians(30.0f), 0.52359879f);
    EXPECT_EQ(JointNegatedRadians(90.0f), -1.5707964f);
    // Infinity, the value of an unbreakable joint, becomes the largest finite float for the kit.
    // Finite values pass unchanged, negative ones too.
    EXPECT_EQ(KitBreakValue(kInf), 3.4028235e38f);
    EXPECT_EQ(KitBreakValue(1000.0f), 1000.0f);
    EXPECT_EQ(KitBreakValue(-5.0f), -5.0f);
}

TEST(JointValues, TheSingleSoftLimitClampKeepsZeroAndBoundsTheRest)
{
    // Angular limits other than 0 are held to 3..177 degrees, linear ones to at least 0.001. Zero
    // has to survive because it means a locked axis later on. So -10 degrees becomes 3, NaN
    // becomes 177, and a length of 0.0005 becomes 0.001.
    struct Case
    {
        float limit;
        bool angular;
        float stored;
    } cases[] = {{0, true, 0},      {1, true, 3},  {200, true, 177},         {-10, true, 3},      {40, true, 40},
                 {kNaN, true, 177}, {0, false, 0}, {0.0005f, false, 0.001f}, {-1, false, 0.001f}, {2, false, 2}};
    for (const Case& c : cases)
    {
        // The bounciness of 2 and the contact distance of -1 are out of range in each case, and
        // come back as 1 and 0 whatever the limit is.
        const SoftJointLimit out = ClampSoftJointLimit(SoftJointLimit{c.limit, 2.0f, -1.0f}, c.angular);
        EXPECT_EQ(out.limit, c.stored) << c.limit << " " << c.angular;
        EXPECT_EQ(out.bounciness, 1.0f);
        EXPECT_EQ(out.contactDistance, 0.0f);
    }
}

TEST(JointValues, ThePairClampBoundsBothAndExchangesCrossedLimits)
{
    // Both ends are held to -177..177 degrees and then put in order: 80 and 70 come back as 70 and
    // 80. Equal ends stay equal, and negative ends are allowed, unlike in the single clamp.
    struct Case
    {
        float low, high, lowOut, highOut;
    } cases[] = {{-20, 70, -20, 70}, {80, 70, 70, 80}, {-200, 300, -177, 177}, {10, 10, 10, 10}};
    for (const Case& c : cases)
    {
        // Bounciness belongs to the low or high slot and does not travel with an exchanged limit.
        // In the 80/70 case low still has 0.5 afterwards.
        SoftJointLimit low{c.low, 0.5f, 0}, high{c.high, -3.0f, 0};
        ClampSoftJointLimitPair(low, high);
        EXPECT_EQ(low.limit, c.lowOut);
        EXPECT_EQ(high.limit, c.highOut);
        // Each keeps its own bounciness.
        EXPECT_EQ(low.bounciness, 0.5f);
        // The -3 given to the high limit is raised to 0.
        EXPECT_EQ(high.bounciness, 0.0f);
    }
}

TEST(JointValues, TheContactDistanceDependsOnTheRestitution)
{
    EXPECT_EQ(ComputeLimitContactDistance(0, 0), 0.2f);
    EXPECT_EQ(ComputeLimitContactDistance(0, 0.5f), 1e-5f);
    EXPECT_EQ(ComputeLimitContactDistance(0.1f, 0), 0.2f);
    EXPECT_EQ(ComputeLimitContactDistance(JointRadians(30), 0), 0.52359879f);
}

// --- Base -------------------------------------------------------------------

TEST_F(JointTest, ANewJointHasAKitJointWithTheMappedBreakValuesUserDataAndFlags)
{
    FixedJoint& joint = Jointed<FixedJoint>();
    // This local hides the fixture's member of the same name, whose log other tests read for
    // createJoint calls.
    RecordingJoint& kit = KitOf(joint);
    EXPECT_EQ(kit.type, kJointFixed);
    // The user data is the way back from a kit joint to its component; FromKitUserData at the end
    // of this test makes that trip, and the breaking test passes the same pointer as the external
    // reference.
    EXPECT_EQ(kit.userData, &joint);
    // The component goes on reporting infinity while the kit holds the largest finite float.
    EXPECT_EQ(joint.GetBreakForce(), kInf);
    EXPECT_EQ(kit.breakForce, 3.4028235e38f);
    EXPECT_EQ(kit.breakTorque, 3.4028235e38f);
    joint.SetBreakForce(1000.0f);
    EXPECT_EQ(kit.breakForce, 1000.0f);
    EXPECT_EQ(kit.actors[0], joint.GetGameObject().GetComponent<Rigidbody>().GetActor());
    // Slot 0 has the joint's own actor. A null actor in slot 1 stands for the world, as no
    // connected body is set.
    EXPECT_EQ(kit.actors[1], nullptr);
    EXPECT_EQ(kit.constraintFlags & kConstraintCollisionEnabled, 0u);
    joint.SetEnablePreprocessing(false);
    EXPECT_NE(kit.constraintFlags & kConstraintDisablePreprocessing, 0u);
    // The response threshold goes along with the preprocessing flag: 1e-8 while preprocessing is
    // disabled, back to 0 once it is enabled again.
    EXPECT_EQ(kit.minResponseThreshold, 1e-8f);
    joint.SetEnablePreprocessing(true);
    EXPECT_EQ(kit.constraintFlags & kConstraintDisablePreprocessing, 0u);
    EXPECT_EQ(kit.minResponseThreshold, 0.0f);
    joint.SetEnableCollision(true);
    EXPECT_NE(kit.constraintFlags & kConstraintCollisionEnabled, 0u);
    EXPECT_EQ(Joint::FromKitUserData(kit.userData), &joint);
}

// A refused connection must leave the earlier one in place, log exactly one message and still
// create the kit joint anew.
TEST_F(JointTest, ConnectingTheOwnBodyIsRefusedWithTheMessageAndTheJointReapplied)
{
    Rigidbody& other = Body("Other", Vector3f(0, 2, 0));
    HingeJoint& joint = Jointed<HingeJoint>();
    joint.SetConnectedBody(PPtr<Rigidbody>(&other));
    EXPECT_EQ(KitOf(joint).actors[1], other.GetActor());
    LogCapture log;
    // Cleared after the valid connection, so that a createJoint call found below can only come
    // from the refused one.
    kit.log.clear();
    joint.SetConnectedBody(PPtr<Rigidbody>(&joint.GetGameObject().GetComponent<Rigidbody>()));
    EXPECT_TRUE(log.Contains("It is illegal for a joint to connect a rigid body to itself."));
    EXPECT_EQ(log.Count(), 1u);
    EXPECT_EQ(static_cast<Rigidbody*>(joint.GetConnectedBody()), &other);
    EXPECT_FALSE(kit.Calls({"physics.createJoint"}).empty());
}

// The kit gets frames without scale, so the local scale has to be multiplied into the anchor
// beforehand: an anchor of 1 under a scale of 2 arrives as 2.
TEST_F(JointTest, FramesBakeTheScaleAndAZeroAxisActsAsX)
{
    Quelt::GameObject& go = Make("Body");
    go.GetComponent<Transform>().SetLocalScale(Vector3f(2, 2, 2));
    HingeJoint& joint = AddJoint<HingeJoint>(go);
    joint.SetAnchor(Vector3f(1, 0, 0));
    RecordingJoint& kit = KitOf(joint);
    EXPECT_EQ(kit.localPoses[0].p.x, 2.0f);
    EXPECT_EQ(kit.localPoses[0].p.y, 0.0f);
    // No connected body: the connected anchor follows the anchor's world point.
    EXPECT_EQ(joint.GetConnectedAnchor(), Vector3f(2, 0, 0));
    EXPECT_EQ(kit.localPoses[1].p.x, 2.0f);

    joint.SetAnchor(Vector3f(0, 0, 0));
    joint.SetAxis(Vector3f(0, 0, 0));
    // The zero axis falls back to X with Y as the normal, which is the kit's unrotated frame: the
    // identity quaternion.
    const Quat q = kit.localPoses[0].q;
    EXPECT_NEAR(q.w, 1.0f, 1e-6f);
    EXPECT_NEAR(q.x, 0.0f, 1e-6f);
    Vector3f anchor, axis, normal;
    joint.CalculateGlobalFrame(anchor, axis, normal);
    EXPECT_EQ(axis, Vector3f(1, 0, 0));
    EXPECT_EQ(normal, Vector3f(0, 1, 0));
}

// Actor slot and frame must agree on what the joint is attached to. If the frame were still taken
// relative to the inactive body at y = 5, its y would be -5 instead of 0 while the actor slot
// means the world.
TEST_F(JointTest, AConnectedBodyWhoseGameObjectIsInactiveIsTheWorldForFramesToo)
{
    Rigidbody& other = Body("Other", Vector3f(0, 5, 0));
    HingeJoint& joint = Jointed<HingeJoint>("Body", Vector3f(1, 0, 0));
    // Deactivated before it is connected, so the connection is made to a body that is already
    // inactive.
    other.GetGameObject().Deactivate(Quelt::kPlainDeactivate);
    joint.SetConnectedBody(PPtr<Rigidbody>(&other));
    RecordingJoint& kit = KitOf(joint);
    EXPECT_EQ(kit.actors[1], nullptr);
    // Frame 1 and the connected anchor in world space.
    EXPECT_EQ(joint.GetConnectedAnchor(), Vector3f(1, 0, 0));
    EXPECT_EQ(kit.localPoses[1].p.x, 1.0f);
    EXPECT_EQ(kit.localPoses[1].p.y, 0.0f);
}

TEST_F(JointTest, ResetPutsTheAnchorOnTopOfNothingAndKeepsBreakValues)
{
    FixedJoint& fixed = Jointed<FixedJoint>();
    fixed.SetBreakForce(5.0f);
    fixed.Reset();
    EXPECT_EQ(fixed.GetAnchor(), Vector3f(0, 0, 0));
    // Reset returns the anchor to the origin but leaves the break force of 5 alone.
    EXPECT_EQ(fixed.GetBreakForce(), 5.0f);
    SpringJoint& spring = Jointed<SpringJoint>("Spring");
    spring.Reset();
    EXPECT_EQ(spring.GetSpring(), 10.0f);
    EXPECT_EQ(spring.GetDamper(), 0.2f);
    EXPECT_EQ(spring.GetTolerance(), 0.025f);
    EXPECT_EQ(spring.GetMaxDistance(), 0.0f);
    // A zero tolerance is raised to 1e-20, so the stored value stays above zero.
    spring.SetTolerance(0.0f);
    EXPECT_EQ(spring.GetTolerance(), 1e-20f);
}

TEST_F(JointTest, DeactivationReleasesTheKitJointAndActivationMakesANewOne)
{
    FixedJoint& joint = Jointed<FixedJoint>();
    // Kept as a pointer to compare with the later joint. The recording kit leaves a released joint
    // readable, so the released flag can still be checked.
    RecordingJoint* first = &KitOf(joint);
    joint.GetGameObject().Deactivate(Quelt::kPlainDeactivate);
    EXPECT_EQ(joint.GetKitJoint(), nullptr);
    EXPECT_TRUE(first->released);
    joint.GetGameObject().Activate();
    ASSERT_NE(joint.GetKitJoint(), nullptr);
    EXPECT_NE(joint.GetKitJoint(), first);
}

TEST_F(JointTest, AJointOnAGameObjectWithoutABodyMakesNoKitJoint)
{
    Quelt::GameObject& go = Make("Bodiless");
    // Built by hand instead of through AddJoint, because the GameObject must stay without a
    // Rigidbody. The joint is reset, attached and only then awakened, since waking is where it
    // would look for a body.
    HingeJoint* joint =
        static_cast<HingeJoint*>(Object::Produce(ClassID(HingeJoint), 0, kMemBaseObject, kCreateObjectDefault));
    joint->Reset();
    Quelt::GameObject::AddComponentInternal(go, joint);
    kit.log.clear();
    joint->AwakeFromLoad(kAwakeDefault);
    // Turning the spring on would rebuild an ordinary hinge as another kit joint; here it must not
    // create one either.
    joint->SetUseSpring(true);
    EXPECT_EQ(joint->GetKitJoint(), nullptr);
    EXPECT_TRUE(kit.Calls({"physics.createJoint"}).empty());
    // With no kit joint to ask, the angle reads 0.
    EXPECT_EQ(joint->GetAngle(), 0.0f);
}

// --- Hinge ------------------------------------------------------------------

TEST_F(JointTest, HingeLimitsMotorAndSpringReachTheKitNegated)
{
    // The kit's angle runs opposite to the hinge's, so the range is negated and its ends trade
    // places: -30..60 degrees becomes -60..30, or -1.0471976 to 0.52359879 radians.
    HingeJoint& hinge = Jointed<HingeJoint>();
    hinge.SetUseLimits(true);
    JointLimits limits;
    limits.min = -30;
    limits.max = 60;
    hinge.SetLimits(limits);
    RecordingJoint& kit = KitOf(hinge);
    EXPECT_EQ(kit.type, kJointRevolute);
    EXPECT_EQ(kit.limit.lower, -1.0471976f);
    EXPECT_EQ(kit.limit.upper, 0.52359879f);
    EXPECT_EQ(kit.limit.contactDistance, 0.2f);
    EXPECT_EQ(kit.limit.bounceThreshold, 0.2f);
    EXPECT_NE(kit.revoluteFlags & kRevoluteLimitEnabled, 0u);
    limits.bounciness = 0.5f;
    hinge.SetLimits(limits);
    // Bounciness alone moves the contact distance from 0.2 to 1e-5; the stored contact distance
    // was not touched.
    EXPECT_EQ(kit.limit.contactDistance, 1e-5f);
    // Crossed limits are exchanged when stored.
    limits.min = 60;
    limits.max = -30;
    hinge.SetLimits(limits);
    EXPECT_EQ(hinge.GetLimits().min, -30.0f);

    JointMotor motor;
    // The motor's sign turns round as well: 90 degrees per second arrives as -1.5707964 radians
    // per second. The negative force is raised to 0.
    motor.targetVelocity = 90;
    motor.force = -4;
    motor.freeSpin = 1;
    hinge.SetMotor(motor);
    EXPECT_EQ(kit.driveVelocity, -1.5707964f);
    EXPECT_EQ(kit.driveForceLimit, 0.0f);
    EXPECT_NE(kit.revoluteFlags & kRevoluteDriveFreeSpin, 0u);
    // The velocity and force were already in the kit before this; the switch sets the flag that
    // enables the drive.
    hinge.SetUseMotor(true);
    EXPECT_NE(kit.revoluteFlags & kRevoluteDriveEnabled, 0u);
}

// A hinge is a revolute joint until its spring is used, then a six-axis one. Since that is a
// different kit joint, everything set earlier has to be sent again: frames, break force, user
// data, limits and drive.
TEST_F(JointTest, TheSpringRebuildsTheHingeAsAD6WithTheSameFramesAndItsFinalisation)
{
    HingeJoint& hinge = Jointed<HingeJoint>();
    hinge.SetAnchor(Vector3f(0, 1, 0));
    hinge.SetBreakForce(50.0f);
    JointLimits limits;
    limits.min = 20;
    limits.max = 20;
    hinge.SetUseLimits(true);
    hinge.SetLimits(limits);
    JointSpring spring{5.0f, 1.0f, 90.0f};
    hinge.SetSpring(spring);
    // Copied by value, because the kit joint it comes from is replaced on the next step.
    const Pose frame0 = KitOf(hinge).localPoses[0];
    hinge.SetUseSpring(true);
    RecordingJoint& d6 = KitOf(hinge);
    EXPECT_EQ(d6.type, kJointD6);
    EXPECT_EQ(d6.localPoses[0].p.y, frame0.p.y);
    // The finalisation ran on the rebuilt joint too.
    EXPECT_EQ(d6.userData, &hinge);
    EXPECT_EQ(d6.breakForce, 50.0f);
    // Equal limits lock the twist.
    EXPECT_EQ(d6.motions[kD6Twist], kD6Locked);
    EXPECT_EQ(d6.drives[kD6DriveTwist].stiffness, 5.0f);
    // The spring has no force limit of its own, so the drive gets the largest float.
    EXPECT_EQ(d6.drives[kD6DriveTwist].forceLimit, 3.4028235e38f);
    // A quaternion holds half the angle. The target of 90 degrees is negated as for the limits, so
    // x is sin(-45 degrees), about -0.7071.
    const float h = JointNegatedRadians(90.0f) * 0.5f;
    EXPECT_EQ(d6.drivePosition.q.x, std::sin(h));
    EXPECT_EQ(d6.motions[kD6Swing1], kD6Locked);
    hinge.SetUseMotor(true);
    // The motor wins over the spring: with both in use the hinge goes back to a revolute joint,
    // and its user data must be set once more.
    EXPECT_EQ(KitOf(hinge).type, kJointRevolute);
    EXPECT_EQ(KitOf(hinge).userData, &hinge);
}

// The pose at creation is the zero of the angle, even for a body that starts out turned by 45
// degrees about z.
TEST_F(JointTest, TheHingeAngleReadsZeroRightAfterCreation)
{
    Rigidbody& other = Body("Other", Vector3f(0, 3, 0));
    Quelt::GameObject& go = Make("Body");
    go.GetComponent<Transform>().SetRotation(Quaternionf(0, 0, 0.38268343f, 0.92387953f));
    HingeJoint& hinge = AddJoint<HingeJoint>(go);
    hinge.SetConnectedBody(PPtr<Rigidbody>(&other));
    EXPECT_NEAR(hinge.GetAngle(), 0.0f, 1e-4f);
    // Turning the own actor by 30 degrees about the axis reads 30.
    RecordingActor& actor = *static_cast<RecordingActor*>(go.GetComponent<Rigidbody>().GetActor());
    // Half of 30 degrees again: the quaternion is built from the sine and cosine of 15 degrees,
    // about 0.2588 and 0.9659.
    const float h = JointRadians(30.0f) * 0.5f;
    const Quaternionf turn(std::sin(h), 0, 0, std::cos(h));
    // The pose is written straight into the recorded actor, so the angle has to be worked out from
    // the actor's current pose and not from a remembered one.
    actor.pose.q = ToKitQuat(turn * FromKitQuat(actor.pose.q));
    EXPECT_NEAR(std::fabs(hinge.GetAngle()), 30.0f, 1e-3f);
}

// --- Spring -----------------------------------------------------------------

TEST_F(JointTest, SpringDistancesGoToTheKitAndAMaximumBelowTheKitsMinimumNeverCrossesIt)
{
    SpringJoint& spring = Jointed<SpringJoint>();
    RecordingJoint& kit = KitOf(spring);
    EXPECT_EQ(kit.type, kJointDistance);
    // All three flags are on from creation, without any setter being called first.
    EXPECT_EQ(kit.distanceFlags, uint32_t(kDistanceMaxEnabled | kDistanceMinEnabled | kDistanceSpringEnabled));
    spring.SetMinDistance(2.0f);
    spring.SetMaxDistance(5.0f);
    EXPECT_EQ(kit.minDistance, 2.0f);
    EXPECT_EQ(kit.maxDistance, 5.0f);
    // The kit's minimum is 2 now: a maximum of 1 sends min(min, max) first.
    spring.SetMaxDistance(1.0f);
    // The kit's minimum drops along with the maximum, so at no moment is it above the maximum.
    EXPECT_EQ(kit.minDistance, 1.0f);
    EXPECT_EQ(kit.maxDistance, 1.0f);
    // A negative stiffness reaches the kit as 0.
    spring.SetSpring(-3);
    EXPECT_EQ(kit.stiffness, 0.0f);
}

// --- Character --------------------------------------------------------------

TEST_F(JointTest, CharacterTwistAndSwingLimitsReachTheKit)
{
    CharacterJoint& joint = Jointed<CharacterJoint>();
    joint.Reset();
    // Reset only changes the component's values; Create then sends them to a kit joint, which is
    // why KitOf comes after it.
    joint.Create();
    RecordingJoint& kit = KitOf(joint);
    EXPECT_EQ(kit.type, kJointD6);
    // The default twist of -20..70 degrees keeps its sign and order on the way to the kit, unlike
    // the hinge's limits.
    EXPECT_EQ(kit.twistLimit.lower, -0.34906587f);
    EXPECT_EQ(kit.twistLimit.upper, 1.2217306f);
    EXPECT_EQ(kit.motions[kD6X], kD6Locked);
    EXPECT_EQ(kit.motions[kD6Twist], kD6Limited);
    EXPECT_EQ(kit.swingLimit.yAngle, JointRadians(40.0f));
    EXPECT_EQ(joint.GetProjectionDistance(), 0.1f);
    EXPECT_EQ(joint.GetProjectionAngle(), 180.0f);

    joint.SetSwing1Limit(SoftJointLimit{0, 0, 0});
    // A swing limit of 0 locks the axis. The kit's swing angle is then set to 90 degrees and not
    // to 0, as the lock already does the holding.
    EXPECT_EQ(kit.motions[kD6Swing1], kD6Locked);
    EXPECT_EQ(kit.swingLimit.yAngle, 1.5707964f);
    // Stored as 3 degrees by the angular clamp; the bounciness of 0.3 brings the contact distance
    // down to 1e-5.
    joint.SetSwing2Limit(SoftJointLimit{1, 0.3f, 0});
    EXPECT_EQ(joint.GetSwing2Limit().limit, 3.0f);
    EXPECT_EQ(kit.swingLimit.contactDistance, 1e-5f);
    joint.SetSwing2Limit(SoftJointLimit{200, 0, 30});
    EXPECT_EQ(joint.GetSwing2Limit().limit, 177.0f);
    EXPECT_EQ(kit.swingLimit.contactDistance, 0.52359879f);
    // The contact distance of 5 degrees is about 0.087 radians, below the floor, so the kit gets
    // 0.2.
    joint.SetSwing2Limit(SoftJointLimit{-10, 0, 5});
    EXPECT_EQ(joint.GetSwing2Limit().limit, 3.0f);
    EXPECT_EQ(kit.swingLimit.contactDistance, 0.2f);

    // A low limit set above the high one stops at it and is not exchanged: 80 against 70 gives 70
    // and 70. The equal ends then lock the twist.
    joint.SetLowTwistLimit(SoftJointLimit{80, 0, 0});
    EXPECT_EQ(joint.GetLowTwistLimit().limit, 70.0f);
    EXPECT_EQ(joint.GetHighTwistLimit().limit, 70.0f);
    EXPECT_EQ(kit.motions[kD6Twist], kD6Locked);
}

// --- Configurable -----------------------------------------------------------

TEST_F(JointTest, ConfigurableLimitsLockTheirAxesAtZeroAndDrivesFollowTheMode)
{
    ConfigurableJoint& joint = Jointed<ConfigurableJoint>();
    // Projection and a drive are set first so that the checks after Create show that Reset really
    // cleared them, and not just that a new joint has its defaults.
    joint.SetProjectionMode(1);
    joint.SetDrive(2, JointDrive{1, 1, 1});
    joint.Reset();
    joint.Create();
    RecordingJoint& kit = KitOf(joint);
    for (int i = 0; i < 6; ++i)
        EXPECT_EQ(kit.motions[i], kD6Free) << i;
    EXPECT_EQ(kit.drives[kD6DriveZ].stiffness, 0.0f);
    EXPECT_EQ(kit.drives[kD6DriveZ].forceLimit, 3.4028235e38f);
    EXPECT_EQ(kit.projectionLinearTolerance, 0.1f);
    EXPECT_EQ(kit.projectionAngularTolerance, JointRadians(180.0f));
    EXPECT_EQ(kit.constraintFlags & kConstraintProjection, 0u);
    EXPECT_EQ(joint.GetDrive(0).maximumForce, 3.4028235e38f);
    // Motion value 1 asks for a limited axis, but with the linear limit still at 0 the axis is
    // locked. The next setter raises the limit to 0.001, and the same axis turns to limited
    // without another SetMotion.
    joint.SetMotion(0, 1);
    EXPECT_EQ(kit.motions[kD6X], kD6Locked);
    joint.SetLinearLimit(SoftJointLimit{0.0005f, 0, 0});
    EXPECT_EQ(joint.GetLinearLimit().limit, 0.001f);
    EXPECT_EQ(kit.motions[kD6X], kD6Limited);
    EXPECT_EQ(kit.linearLimit.value, 0.001f);
    EXPECT_EQ(kit.linearLimit.contactDistance, 0.2f);
    joint.SetLinearLimit(SoftJointLimit{2, 0.5f, 0});
    EXPECT_EQ(kit.linearLimit.contactDistance, 1e-5f);

    // Indices 4 and 5 are the two swings. Their limits are 0, so they lock, and both kit angles
    // get 90 degrees as for the character joint.
    joint.SetMotion(4, 1);
    joint.SetMotion(5, 1);
    EXPECT_EQ(kit.motions[kD6Swing1], kD6Locked);
    EXPECT_EQ(kit.motions[kD6Swing2], kD6Locked);
    EXPECT_EQ(kit.swingLimit.yAngle, 1.5707964f);
    EXPECT_EQ(kit.swingLimit.zAngle, 1.5707964f);

    // Drives 3, 4 and 5 go to twist, swing and slerp. The slerp drive is stored but sent with zero
    // stiffness until the rotation drive mode is 1; then its 7 arrives.
    joint.SetDrive(3, JointDrive{1, 2, 3});
    joint.SetDrive(4, JointDrive{4, 5, 6});
    joint.SetDrive(5, JointDrive{7, 8, 9});
    EXPECT_EQ(kit.drives[kD6DriveTwist].stiffness, 1.0f);
    EXPECT_EQ(kit.drives[kD6DriveSwing].stiffness, 4.0f);
    EXPECT_EQ(kit.drives[kD6DriveSlerp].stiffness, 0.0f);
    joint.SetRotationDriveMode(1);
    EXPECT_EQ(kit.drives[kD6DriveSlerp].stiffness, 7.0f);

    // A rotation with a NaN in it is replaced as a whole by the identity.
    joint.SetTargetRotation(Quaternionf(kNaN, 0, 0, 1));
    EXPECT_EQ(joint.GetTargetRotation(), Quaternionf(0, 0, 0, 1));
    EXPECT_EQ(kit.drivePosition.q.w, 1.0f);
    // Positions are clamped per component: NaN goes to the upper end of the range, minus infinity
    // to the lower end, and 1 stays.
    joint.SetTargetPosition(Vector3f(kNaN, -kInf, 1));
    EXPECT_EQ(joint.GetTargetPosition(), Vector3f(kJointRangeMax, -kJointRangeMax, 1));

    // Mode 2 leaves projection off in the kit; mode 1 turns it on.
    joint.SetProjectionMode(2);
    EXPECT_EQ(kit.constraintFlags & kConstraintProjection, 0u);
    joint.SetProjectionMode(1);
    EXPECT_EQ(kit.constraintFlags & kConstraintProjection, uint32_t(kConstraintProjection));
}

TEST_F(JointTest, SwappedBodiesPutTheOwnBodyInSlotOneWithItsOwnFrame)
{
    Rigidbody& other = Body("Other", Vector3f(0, 4, 0));
    ConfigurableJoint& joint = Jointed<ConfigurableJoint>("Body", Vector3f(0, 1, 0));
    joint.SetAnchor(Vector3f(0, 0.5f, 0));
    joint.SetConnectedBody(PPtr<Rigidbody>(&other));
    // Both frames are copied, since swapping gives the joint a new kit joint and KitOf has to be
    // called again.
    const Pose own = KitOf(joint).localPoses[0];
    const Pose connected = KitOf(joint).localPoses[1];
    joint.SetSwapBodies(true);
    RecordingJoint& kit = KitOf(joint);
    EXPECT_EQ(kit.actors[1], joint.GetGameObject().GetComponent<Rigidbody>().GetActor());
    EXPECT_EQ(kit.actors[0], other.GetActor());
    EXPECT_EQ(kit.localPoses[1].p.y, own.p.y);
    EXPECT_EQ(kit.localPoses[0].p.y, connected.p.y);
    // A later anchor change keeps each frame with its own actor.
    joint.SetAnchor(Vector3f(0, 0.25f, 0));
    // The reference taken after the swap is still current: an anchor change updates the frame in
    // place, in slot 1 where the own body now is.
    EXPECT_EQ(kit.localPoses[1].p.y, 0.25f);
}

// On an active joint these setters make a new kit joint. On an inactive one they may only store
// the value, or a kit joint would exist while its GameObject is off.
TEST_F(JointTest, WorldSpaceAndSwapSettersOnAnInactiveJointMakeNoKitJoint)
{
    ConfigurableJoint& joint = Jointed<ConfigurableJoint>();
    joint.GetGameObject().Deactivate(Quelt::kPlainDeactivate);
    // Drops the createJoint call of the joint's own setup, so the log must stay without one.
    kit.log.clear();
    joint.SetConfiguredInWorldSpace(true);
    joint.SetSwapBodies(true);
    EXPECT_EQ(joint.GetKitJoint(), nullptr);
    EXPECT_TRUE(kit.Calls({"physics.createJoint"}).empty());
}

TEST_F(JointTest, WorldSpaceAxesKeepTheirDirectionsOnARotatedBody)
{
    Quelt::GameObject& go = Make("Body");
    // A quarter turn about z. Read in the body's space, the X axis would point along world Y;
    // configured in world space it has to stay at (1, 0, 0).
    go.GetComponent<Transform>().SetRotation(Quaternionf(0, 0, 0.70710677f, 0.70710677f));
    ConfigurableJoint& joint = AddJoint<ConfigurableJoint>(go);
    joint.SetConfiguredInWorldSpace(true);
    Vector3f anchor, axis, normal;
    joint.CalculateGlobalFrame(anchor, axis, normal);
    EXPECT_EQ(axis, Vector3f(1, 0, 0));
    EXPECT_EQ(normal, Vector3f(0, 1, 0));
}

// --- Breaking ---------------------------------------------------------------

TEST_F(JointTest, ABrokenJointSendsOneMessageWithItsForceAndIsDestroyed)
{
    for (bool destroyInMessage : {false, true})
    {
        // These globals outlive a pass and a test, so both are set before each run. The second
        // pass has the message handler destroy the joint itself.
        gJointBreaks.clear();
        gDestroyJointInBreak = destroyInMessage;
        LogCapture log;
        Quelt::GameObject& go = Make(destroyInMessage ? "Destroyer" : "Breaker");
        FixedJoint& joint = AddJoint<FixedJoint>(go);
        Recorder(go);
        RecordingJoint& kitJoint = KitOf(joint);
        // The message carries the length of the linear force: 3, 4, 0 gives 5, printed as 5.00.
        kitJoint.linearForce = Vec3{3, 4, 0};
        // Taken now because the joint is gone after the step; looking up the ID is then the way to
        // see that it was destroyed.
        const int id = joint.GetInstanceID();
        ConstraintInfo info;
        info.constraint = &kitJoint;
        // The same pointer the kit joint keeps as user data, from which the component is found
        // again.
        info.externalReference = kitJoint.userData;
        Scene().pendingBreaks.push_back(info);
        manager->FixedStep();
        // A second step shows that the break is not reported twice.
        manager->FixedStep();
        ASSERT_EQ(gJointBreaks.size(), 1u);
        EXPECT_EQ(gJointBreaks[0], std::string(go.GetName()) + " OnJointBreak 5.00");
        EXPECT_EQ(Object::IDToPointer(id), nullptr);
        // The refusal is logged just in the pass where the handler tries to destroy the joint; the
        // joint is destroyed in both.
        EXPECT_EQ(log.Contains("Destroying components immediately is not permitted"), destroyInMessage);
        EXPECT_TRUE(kitJoint.released);
    }
}

// --- Stored forms -----------------------------------------------------------

struct OldLimits
{
    // This layout has one bounce value for each end, where JointLimits has a single bounciness.
    float min = -10, max = 10, minBounce = 0.2f, maxBounce = 0.5f;
    // Type string and field names are those of the stored record, so that the tolerant read can
    // match it to the live class by name.
    static const char* GetTypeString() { return "JointLimits"; }
    template <class T> void Transfer(T& transfer)
    {
        transfer.Transfer(min, "min");
        transfer.Transfer(max, "max");
        transfer.Transfer(minBounce, "minBounce");
        transfer.Transfer(maxBounce, "maxBounce");
    }
};
// Holds the limits and nothing else; the tolerant read accepts a record without the joint's other
// fields.
struct OldHinge
{
    OldLimits limits;
    static const char* GetTypeString() { return "HingeJoint"; }
    template <class T> void Transfer(T& transfer) { transfer.Transfer(limits, "m_Limits"); }
};

// The high end's bounce is always 0.5 here. With 0.2 at the low end the result is 0.5, with 0.7 it
// is 0.7, so neither end is simply preferred.
TEST_F(JointTest, OldHingeLimitsTakeTheLargerBounce)
{
    for (float minBounce : {0.2f, 0.7f})
    {
        HingeJoint& hinge = Jointed<HingeJoint>();
        OldHinge stored;
        stored.limits.minBounce = minBounce;
        TypeTree tree(kMemTypeTree);
        std::vector<uint8_t> bytes;
        // Fills the tree with the record's layout and the bytes with its values; the read needs
        // both to tell how the record differs from the class.
        BuildStoredForm(stored, tree, bytes);
        ReadObjectBytesTolerantly(tree, bytes, hinge);
        EXPECT_EQ(hinge.GetLimits().bounciness, minBounce > 0.5f ? minBounce : 0.5f);
        EXPECT_EQ(hinge.GetLimits().min, -10.0f);
    }
}

// Spring and damper sit inside each limit in this layout. The joints now keep them apart, one pair
// for the two twist limits and one for the two swings.
struct OldSoftLimit
{
    float limit = 0, bounciness = 0, spring = 0, damper = 0;
    static const char* GetTypeString() { return "SoftJointLimit"; }
    template <class T> void Transfer(T& transfer)
    {
        transfer.Transfer(limit, "limit");
        transfer.Transfer(bounciness, "bounciness");
        transfer.Transfer(spring, "spring");
        transfer.Transfer(damper, "damper");
    }
};
struct OldDrive
{
    float positionSpring = 3, positionDamper = 4, maximumForce = 5;
    // A drive of this layout carries a mode, which JointDrive no longer takes.
    int mode = 3;
    static const char* GetTypeString() { return "JointDrive"; }
    template <class T> void Transfer(T& transfer)
    {
        // Marks the record as version 1, which selects the conversion of old drives; the two joint
        // records below do the same.
        transfer.SetVersion(1);
        transfer.Transfer(mode, "mode");
        transfer.Transfer(positionSpring, "positionSpring");
        transfer.Transfer(positionDamper, "positionDamper");
        transfer.Transfer(maximumForce, "maximumForce");
    }
};
struct OldCharacter
{
    // Each limit lists limit, bounciness, spring and damper. The twist limits have the larger
    // spring on one side and the larger damper on the other, so that the test can tell how they
    // are merged.
    OldSoftLimit low{-30, 0.1f, 5, 1}, high{45, 0, 2, 3}, swing1{20, 0, 0, 0}, swing2{25, 0, 1, 0};
    static const char* GetTypeString() { return "CharacterJoint"; }
    template <class T> void Transfer(T& transfer)
    {
        transfer.SetVersion(1);
        transfer.Transfer(low, "m_LowTwistLimit");
        transfer.Transfer(high, "m_HighTwistLimit");
        transfer.Transfer(swing1, "m_Swing1Limit");
        transfer.Transfer(swing2, "m_Swing2Limit");
    }
};
// One limit and one drive are enough to run both conversions of this class.
struct OldConfigurable
{
    OldSoftLimit linear{2, 0.1f, 50, 5};
    OldDrive drive;
    static const char* GetTypeString() { return "ConfigurableJoint"; }
    template <class T> void Transfer(T& transfer)
    {
        transfer.SetVersion(1);
        transfer.Transfer(linear, "m_LinearLimit");
        transfer.Transfer(drive, "m_XDrive");
    }
};

TEST_F(JointTest, VersionOneLimitsBecomeLimitsAndSharedSpringsAndOldDrivesTheLargestForce)
{
    {
        CharacterJoint& joint = Jointed<CharacterJoint>("Character");
        OldCharacter stored;
        TypeTree tree(kMemTypeTree);
        std::vector<uint8_t> bytes;
        BuildStoredForm(stored, tree, bytes);
        ReadObjectBytesTolerantly(tree, bytes, joint);
        // Spring and damper are merged separately, each taking the larger value: 5 from the low
        // limit (5 against 2) and 3 from the high one (1 against 3).
        EXPECT_EQ(joint.GetTwistLimitSpring().spring, 5.0f);
        EXPECT_EQ(joint.GetTwistLimitSpring().damper, 3.0f);
        EXPECT_EQ(joint.GetLowTwistLimit().limit, -30.0f);
        EXPECT_EQ(joint.GetLowTwistLimit().bounciness, 0.1f);
        // The old limit has no contact distance, so it reads as 0.
        EXPECT_EQ(joint.GetLowTwistLimit().contactDistance, 0.0f);
        EXPECT_EQ(joint.GetHighTwistLimit().limit, 45.0f);
        EXPECT_EQ(joint.GetSwingLimitSpring().spring, 1.0f);
        EXPECT_EQ(joint.GetSwing2Limit().limit, 25.0f);
    }
    {
        ConfigurableJoint& joint = Jointed<ConfigurableJoint>("Configurable");
        OldConfigurable stored;
        TypeTree tree(kMemTypeTree);
        std::vector<uint8_t> bytes;
        BuildStoredForm(stored, tree, bytes);
        ReadObjectBytesTolerantly(tree, bytes, joint);
        EXPECT_EQ(joint.GetLinearLimitSpring().spring, 50.0f);
        EXPECT_EQ(joint.GetLinearLimitSpring().damper, 5.0f);
        EXPECT_EQ(joint.GetLinearLimit().limit, 2.0f);
        EXPECT_EQ(joint.GetLinearLimit().bounciness, 0.1f);
        EXPECT_EQ(joint.GetDrive(0).positionSpring, 3.0f);
        // The stored force of 5 is not kept: a drive of this version gets the largest float, while
        // its spring stays at 3.
        EXPECT_EQ(joint.GetDrive(0).maximumForce, 3.4028235e38f);
    }
}

// Values are picked to differ from the defaults, so a field missing from the transfer shows up in
// the copy.
TEST_F(JointTest, EveryJointReadsBackWhatItWrote)
{
    ConfigurableJoint& joint = Jointed<ConfigurableJoint>();
    joint.SetLinearLimit(SoftJointLimit{2.5f, 0.25f, 1});
    joint.SetDrive(5, JointDrive{1, 2, 3});
    joint.SetSwapBodies(true);
    joint.SetBreakTorque(7);
    const std::vector<uint8_t> bytes = WriteObjectBytes(joint);
    ConfigurableJoint& copy = Jointed<ConfigurableJoint>("Copy");
    ReadObjectBytes(bytes, copy);
    EXPECT_EQ(copy.GetLinearLimit().limit, 2.5f);
    EXPECT_EQ(copy.GetDrive(5).positionDamper, 2.0f);
    EXPECT_TRUE(copy.GetSwapBodies());
    EXPECT_EQ(copy.GetBreakTorque(), 7.0f);
    // Writing the copy again must give the same bytes, which also covers the fields not checked
    // one by one above.
    EXPECT_EQ(WriteObjectBytes(copy), bytes);
}

// A hinge record with NaN, infinities and negative numbers, as no setter would store them.
struct BadHinge
{
    Vector3f anchor{kNaN, 1, 0}, axis{kInf, 0, 0};
    JointLimits limits{kNaN, -kInf, -1, kNaN, 5};
    static const char* GetTypeString() { return "HingeJoint"; }
    template <class T> void Transfer(T& transfer)
    {
        transfer.Transfer(anchor, "m_Anchor");
        transfer.Transfer(axis, "m_Axis");
        transfer.Transfer(limits, "m_Limits");
    }
};

TEST_F(JointTest, StoredNumbersThatAreNoNumbersAreClampedAndNeverReachTheFrames)
{
    HingeJoint& hinge = Jointed<HingeJoint>();
    BadHinge stored;
    TypeTree tree(kMemTypeTree);
    std::vector<uint8_t> bytes;
    BuildStoredForm(stored, tree, bytes);
    ReadObjectBytesTolerantly(tree, bytes, hinge);
    // Reading alone only fills the fields. CheckConsistency cleans the numbers, and AwakeFromLoad
    // then sends them to the kit, so it has to come second.
    hinge.CheckConsistency();
    hinge.AwakeFromLoad(kAwakeDefault);
    EXPECT_TRUE(IsFinite(hinge.GetAnchor()));
    EXPECT_EQ(hinge.GetAxis(), Vector3f(1, 0, 0));
    // Both bad ends come out finite and in order, at the two ends of the allowed range.
    EXPECT_EQ(hinge.GetLimits().min, -kJointRangeMax);
    EXPECT_EQ(hinge.GetLimits().max, kJointRangeMax);
    EXPECT_EQ(hinge.GetLimits().bounciness, 0.0f);
    RecordingJoint& kitJoint = KitOf(hinge);
    for (const Pose& p : kitJoint.localPoses)
        EXPECT_TRUE(std::isfinite(p.p.x) && std::isfinite(p.p.y) && std::isfinite(p.q.w));
    hinge.SetUseLimits(true);
    // Storing the huge limits through the setter narrows them to -177..177 degrees; negated and
    // exchanged, the kit's lower end is -177 degrees.
    hinge.SetLimits(hinge.GetLimits());
    EXPECT_EQ(kitJoint.limit.lower, JointRadians(-177.0f));
}

// Holds a connection by instance ID, which lets a test store a reference that SetConnectedBody
// would refuse.
struct StoredConnection
{
    PPtr<Rigidbody> body;
    static const char* GetTypeString() { return "HingeJoint"; }
    template <class T> void Transfer(T& transfer) { transfer.Transfer(body, "m_ConnectedBody"); }
};

TEST_F(JointTest, AStoredSelfConnectionIsClearedAndAConnectionToAnotherClassIsTheWorld)
{
    HingeJoint& hinge = Jointed<HingeJoint>();
    Rigidbody& own = hinge.GetGameObject().GetComponent<Rigidbody>();
    Quelt::GameObject& box = Make("Box");
    BoxCollider& collider = Add<BoxCollider>(box);
    StoredConnection stored;
    // First the joint's own body, then an object that is no Rigidbody at all. Both must end with
    // the world in slot 1.
    for (int id : {own.GetInstanceID(), collider.GetInstanceID()})
    {
        stored.body = PPtr<Rigidbody>(id);
        TypeTree tree(kMemTypeTree);
        std::vector<uint8_t> bytes;
        BuildStoredForm(stored, tree, bytes);
        ReadObjectBytesTolerantly(tree, bytes, hinge);
        hinge.CheckConsistency();
        hinge.AwakeFromLoad(kAwakeDefault);
        EXPECT_EQ(KitOf(hinge).actors[1], nullptr) << id;
    }
    // Read after the last pass, so the reference to the collider has been cleared as well and not
    // merely ignored for the kit.
    EXPECT_EQ(hinge.GetConnectedBody().GetInstanceID(), 0);
}
} // namespace
