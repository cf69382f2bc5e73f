// The 2D joints: creation, anchors and auto-configuration, breaking, stored
// forms, and the motion they give against values worked out by hand.
#include "Runtime/Objects/ObjectBytesForTests.h"
#include "Runtime/Physics2D/Joints2D.h"
#include "Runtime/Physics2D/Physics2DForTests.h"
#include "Tests/Support/LogCapture.h"

#include <cmath>
#include <cstring>
#include <functional>
#include <limits>

namespace
{
const float kJointNaN = std::numeric_limits<float>::quiet_NaN();
const float kJointInf = std::numeric_limits<float>::infinity();
const double kJointPi = 3.14159265358979;

// Adds break recording and ball building to the physics fixture. The numbers in the tests fit a
// fixed step of 0.02 seconds, so 50 steps make one second.
class Joints2DTest : public Physics2DTest
{
protected:
    void SetUp() override
    {
        Physics2DTest::SetUp();
        Joint2D::InitializeClass();
        // The handler is registered for Transform, so a ball records its break message without
        // needing a component of its own for that.
        Quelt::GameObject::RegisterMessageHandler(ClassID(Transform), kJointBreak2D, &RecordBreak,
                                                  kJointBreak2D.parameterClassID);
        Quelt::InitializeMessageHandlers();
        // The handler is a static function and cannot see the fixture, so it reaches the current
        // test's list through this pointer.
        gBreaks = &breaks;
    }
    void TearDown() override
    {
        // Cleared before the base teardown, so that a message sent during it finds no list instead
        // of one about to be destroyed.
        gBreaks = nullptr;
        Physics2DTest::TearDown();
    }
    // A dynamic body of mass 1 (a circle of radius 0.25) at a point.
    Quelt::GameObject& Ball(const char* name, const Vector3f& position, std::initializer_list<const char*> more = {})
    {
        Quelt::GameObject& go = Make(name, position, {"Rigidbody2D", "CircleCollider2D"});
        Get<CircleCollider2D>(go).SetRadius(0.25f);
        for (const char* component : more)
        {
            QueltStr error;
            EXPECT_NE(AddComponentByName(go, component, &error), nullptr) << component;
        }
        return go;
    }
    // Settings made while the game object is inactive meet the first
    // creation after its activation, as stored data does.
    static void WhileInactive(Quelt::GameObject& go, const std::function<void()>& configure)
    {
        // Setters only store their values while the object is inactive, so Activate performs one
        // creation with all of them in place.
        go.Deactivate(Quelt::kPlainDeactivate);
        configure();
        go.Activate();
    }
    // Times at which x (of a body) crosses zero upwards, interpolated.
    static std::vector<double> UpwardCrossings(const std::vector<float>& values, double step)
    {
        std::vector<double> times;
        // Requires a value strictly below zero followed by one at or above it, so a sample of
        // exactly zero counts once. Values -1 and 3 at indices 0 and 1 give -1 / (-1 - 3) = 0.25,
        // a crossing a quarter of a step after the first sample.
        for (size_t i = 1; i < values.size(); ++i)
            if (values[i - 1] < 0.0f && values[i] >= 0.0f)
                times.push_back(step * (double(i - 1) + values[i - 1] / (values[i - 1] - values[i])));
        return times;
    }

    std::vector<std::string> breaks;
    static inline std::vector<std::string>* gBreaks = nullptr;

private:
    static void RecordBreak(Object* receiver, int, MessageData& data)
    {
        if (gBreaks == nullptr)
            return;
        Joint2D* joint = data.GetObject<Joint2D>();
        // Stores the receiver's name and the joint's class, as in "ForceBelow FixedJoint2D", so
        // one comparison checks who was told and about which joint.
        gBreaks->push_back(static_cast<Quelt::Component*>(receiver)->GetGameObject().GetName() + std::string(" ") +
                           (joint != nullptr ? joint->GetClassName() : "?"));
    }
};

TEST_F(Joints2DTest, ForceAndTorqueOfEitherSignBreakAJointOnce)
{
    // A gravity of 10 on a mass of 1 makes the expected load a round 10, halfway between limits
    // that clearly break (5) and clearly hold (20).
    settings->SetGravity(Vector2f(0.0f, -10.0f));
    struct Case
    {
        const char* name;
        // Each case leaves one limit infinite, so a break can come only from the other one.
        float anchorX, breakForce, breakTorque;
        bool breaks;
    } cases[] = {
        // Hanging at its centre: the weld carries m g = 10.
        {"ForceBelow", 0.0f, 5.0f, kJointInf, true},
        {"ForceAbove", 0.0f, 20.0f, kJointInf, false},
        // Held one unit beside the centre: a torque of 10, its sign by side.
        {"TorqueRight", 1.0f, kJointInf, 5.0f, true},
        {"TorqueLeft", -1.0f, kJointInf, 5.0f, true},
        {"TorqueAbove", 1.0f, kJointInf, 20.0f, false},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        Quelt::GameObject& go = Ball(c.name, Vector3f(0, 0, 0), {"FixedJoint2D"});
        FixedJoint2D& joint = Get<FixedJoint2D>(go);
        // Set before the first creation, so the world-side anchor is measured at the offset point
        // and the weld starts without an error to correct.
        WhileInactive(go, [&] { joint.SetAnchor(Vector2f(c.anchorX, 0.0f)); });
        joint.SetBreakForce(c.breakForce);
        joint.SetBreakTorque(c.breakTorque);
        ASSERT_NE(joint.GetJoint(), nullptr);
        breaks.clear();
        // Several steps are run although the first can already break the joint: a second message
        // would show up as an extra entry in the list.
        Step(5);
        if (c.breaks)
        {
            EXPECT_EQ(breaks, std::vector<std::string>{std::string(c.name) + " FixedJoint2D"});
            // The component itself is gone, not just its Box2D joint, so the reference taken above
            // must not be used after this point.
            EXPECT_EQ(go.QueryComponent<FixedJoint2D>(), nullptr);
        }
        else
        {
            EXPECT_TRUE(breaks.empty());
            EXPECT_NE(go.QueryComponent<FixedJoint2D>(), nullptr);
        }
        // The balls of all cases are made at the same place, so each has to go before the next one
        // is built.
        Destroy(go);
    }
}

TEST_F(Joints2DTest, BreakLimitsLinkTheJointOnlyWhileFinite)
{
    Quelt::GameObject& go = Ball("Body", Vector3f(0, 0, 0), {"HingeJoint2D"});
    HingeJoint2D& joint = Get<HingeJoint2D>(go);
    // Both limits are infinite on a new joint, so it costs nothing in the check after each step.
    EXPECT_FALSE(joint.GetBreakNode().IsInList());
    joint.SetBreakForce(5.0f);
    EXPECT_TRUE(joint.GetBreakNode().IsInList());
    // The negative torque becomes 0, which is finite. That is why the joint stays linked below
    // when the force limit returns to infinity.
    joint.SetBreakTorque(-3.0f);
    EXPECT_EQ(joint.GetBreakTorque(), 0.0f);
    joint.SetBreakForce(kJointInf);
    EXPECT_TRUE(joint.GetBreakNode().IsInList());
    joint.SetBreakTorque(kJointInf);
    EXPECT_FALSE(joint.GetBreakNode().IsInList());
    // NaN keeps the old limit.
    joint.SetBreakForce(kJointNaN);
    EXPECT_EQ(joint.GetBreakForce(), kJointInf);
    EXPECT_FALSE(joint.GetBreakNode().IsInList());
    // Below the time-step floor there is no reaction.
    EXPECT_EQ(joint.GetReactionForce(0.00005f).x, 0.0f);
}

TEST_F(Joints2DTest, AnchorsAutoConfigureAndFollowTheLossyScale)
{
    // Own body at (2, 0), anchor (1, 0), no connected body: (3, 0).
    Quelt::GameObject& go = Ball("Body", Vector3f(2, 0, 0), {"HingeJoint2D"});
    HingeJoint2D& hinge = Get<HingeJoint2D>(go);
    // The default hinge measures its connected anchor at the creation this activation causes.
    WhileInactive(go, [&] { hinge.SetAnchor(Vector2f(1.0f, 0.0f)); });
    EXPECT_FLOAT_EQ(hinge.GetConnectedAnchor().x, 3.0f);
    EXPECT_FLOAT_EQ(hinge.GetConnectedAnchor().y, 0.0f);
    // A later anchor change rebuilds without measuring again.
    b2Joint* before = hinge.GetJoint();
    // The own anchor now lies at 2 + 0.5 = 2.5 in the world, yet the connected anchor stays at 3,
    // because a rebuild must not discard the earlier measurement.
    hinge.SetAnchor(Vector2f(0.5f, 0.0f));
    EXPECT_NE(hinge.GetJoint(), nullptr);
    EXPECT_FLOAT_EQ(hinge.GetConnectedAnchor().x, 3.0f);
    (void)before;
    // Deactivation and activation measure again.
    WhileInactive(go, [] {});
    // No step has run, so the body is still at 2 and the new measurement gives 2 + 0.5.
    EXPECT_FLOAT_EQ(hinge.GetConnectedAnchor().x, 2.5f);

    // Lossy scale (2, 3): anchor (1, 1) becomes Box2D's (2, 3).
    Quelt::GameObject& scaled = Ball("Scaled", Vector3f(0, 5, 0), {"HingeJoint2D"});
    scaled.GetComponent<Transform>().SetLocalScale(Vector3f(2, 3, 1));
    HingeJoint2D& h2 = Get<HingeJoint2D>(scaled);
    WhileInactive(scaled, [&] { h2.SetAnchor(Vector2f(1.0f, 1.0f)); });
    ASSERT_NE(h2.GetJoint(), nullptr);
    // The own body is body A, so its scaled anchor is found on that side of the joint.
    const b2Vec2 local = static_cast<b2RevoluteJoint*>(h2.GetJoint())->GetLocalAnchorA();
    EXPECT_FLOAT_EQ(local.x, 2.0f);
    EXPECT_FLOAT_EQ(local.y, 3.0f);
}

TEST_F(Joints2DTest, DistancesAutoConfigureToThreeAndToTheFloor)
{
    Quelt::GameObject& other = Ball("Other", Vector3f(3, 0, 0));
    Quelt::GameObject& go = Ball("Body", Vector3f(0, 0, 0), {"DistanceJoint2D", "SpringJoint2D"});
    DistanceJoint2D& distance = Get<DistanceJoint2D>(go);
    SpringJoint2D& spring = Get<SpringJoint2D>(go);
    // Both joints get their connected body before the first creation; otherwise they would first
    // measure against the world.
    WhileInactive(go,
                  [&]
                  {
                      distance.SetConnectedRigidBody(Body(other).GetInstanceID());
                      spring.SetConnectedRigidBody(Body(other).GetInstanceID());
                      spring.SetAutoConfigureConnectedAnchor(true);
                  });
    // Without the auto anchor the anchors lie 3 apart; with it they coincide.
    EXPECT_FLOAT_EQ(distance.GetDistance(), 3.0f);
    // The automatic anchor lands on the own anchor, at (-3, 0) in the other body's space. The
    // measured distance is therefore 0, which is raised to the minimum length.
    EXPECT_FLOAT_EQ(spring.GetDistance(), 0.005f);
    distance.SetDistance(0.0f);
    EXPECT_FLOAT_EQ(distance.GetDistance(), 0.005f);
    // Leaves the upper bound in place, so the NaN that follows has a recognizable old value to
    // keep.
    distance.SetDistance(2000000.0f);
    EXPECT_FLOAT_EQ(distance.GetDistance(), 1000000.0f);
    distance.SetDistance(kJointNaN);
    EXPECT_FLOAT_EQ(distance.GetDistance(), 1000000.0f);
    spring.SetDampingRatio(1.5f);
    EXPECT_FLOAT_EQ(spring.GetDampingRatio(), 1.0f);
    spring.SetFrequency(-2.0f);
    EXPECT_FLOAT_EQ(spring.GetFrequency(), 0.0f);
    // Infinity is not clamped to the upper bound like a large number: the 0 from the line before
    // remains.
    spring.SetFrequency(kJointInf);
    EXPECT_FLOAT_EQ(spring.GetFrequency(), 0.0f);
}

TEST_F(Joints2DTest, ADistanceJointHoldsItsLengthAndARopeOnlyItsMaximum)
{
    settings->SetGravity(Vector2f(0.0f, -9.81f));
    Quelt::GameObject& rigid = Ball("Rigid", Vector3f(1, 0, 0), {"DistanceJoint2D"});
    Quelt::GameObject& rope = Ball("Rope", Vector3f(5, 0, 0), {"DistanceJoint2D"});
    DistanceJoint2D& d = Get<DistanceJoint2D>(rigid);
    DistanceJoint2D& r = Get<DistanceJoint2D>(rope);
    // Anchored to the world 1 to the left of each body, length 1, and for
    // the rope a maximum of 2.
    WhileInactive(rigid,
                  [&]
                  {
                      d.SetConnectedAnchor(Vector2f(0, 0));
                      // With auto-configuration on, creation would overwrite the stored length by
                      // the measured one; for the rope that would be 1 instead of 2.
                      d.SetAutoConfigureDistance(false);
                      d.SetDistance(1.0f);
                  });
    WhileInactive(rope,
                  [&]
                  {
                      r.SetConnectedAnchor(Vector2f(4, 0));
                      r.SetAutoConfigureDistance(false);
                      r.SetDistance(2.0f);
                      r.SetMaxDistanceOnly(true);
                  });
    ASSERT_NE(r.GetJoint(), nullptr);
    EXPECT_EQ(r.GetJoint()->GetType(), e_ropeJoint);
    // Starts above any length the rope can reach, so the first sample replaces it.
    float shortestRope = 10.0f;
    // 150 steps cover three seconds of swinging, and the lengths are checked after each step
    // rather than only at the end.
    for (int i = 0; i < 150; ++i)
    {
        Step();
        const b2Vec2 p = Body(rigid).GetBody()->GetPosition();
        EXPECT_NEAR(std::sqrt(p.x * p.x + p.y * p.y), 1.0, 0.01) << i;
        const b2Vec2 q = Body(rope).GetBody()->GetPosition() - b2Vec2(4, 0);
        EXPECT_LE(q.Length(), 2.01f) << i;
        shortestRope = std::min(shortestRope, q.Length());
    }
    // It swings slack at first and ends hanging at its full length.
    EXPECT_LT(shortestRope, 1.5f);
    EXPECT_NEAR((Body(rope).GetBody()->GetPosition() - b2Vec2(4, 0)).Length(), 2.0f, 0.01f);
    // A new maximum reaches the live rope without a new joint.
    b2Joint* live = r.GetJoint();
    r.SetDistance(3.0f);
    EXPECT_EQ(r.GetJoint(), live);
    EXPECT_FLOAT_EQ(static_cast<b2RopeJoint*>(live)->GetMaxLength(), 3.0f);
    // Switching the kind rebuilds the joint; the same value does not.
    r.SetMaxDistanceOnly(true);
    EXPECT_EQ(r.GetJoint(), live);
    // A rope and a distance joint are different Box2D classes, so the old pointer in live is
    // invalid from here on.
    r.SetMaxDistanceOnly(false);
    ASSERT_NE(r.GetJoint(), nullptr);
    EXPECT_EQ(r.GetJoint()->GetType(), e_distanceJoint);
}

TEST_F(Joints2DTest, TheFixedJointKeepsItsReferenceAngleUntilTheConnectedBodyChanges)
{
    Quelt::GameObject& other = Ball("Other", Vector3f(2, 0, 0));
    Body(other).SetRotation(30.0f);
    Quelt::GameObject& go = Ball("Body", Vector3f(0, 0, 0), {"FixedJoint2D"});
    FixedJoint2D& joint = Get<FixedJoint2D>(go);
    joint.SetConnectedRigidBody(Body(other).GetInstanceID());
    // The reference is the connected body's angle minus the own one: 30 - 0.
    EXPECT_NEAR(joint.GetReferenceAngle(), 30.0f, 1e-3f);
    // Destroys the joint but not the captured angle. The getter still reports 0, because it
    // answers for a live joint only.
    joint.SetEnabled(false);
    EXPECT_EQ(joint.GetReferenceAngle(), 0.0f);
    // Turned while no joint exists: if enabling measured again, the reference would come out as 70
    // instead of 30.
    Body(other).SetRotation(70.0f);
    joint.SetEnabled(true);
    EXPECT_NEAR(joint.GetReferenceAngle(), 30.0f, 1e-3f);
    // The same body again still counts as a change: measured anew.
    joint.SetConnectedRigidBody(Body(other).GetInstanceID());
    EXPECT_NEAR(joint.GetReferenceAngle(), 70.0f, 1e-3f);
}

TEST_F(Joints2DTest, HingeLimitsReachBox2DAsMinimumAndMaximumAndTheHingeStopsAtThem)
{
    settings->SetGravity(Vector2f(0.0f, -9.81f));
    // A hinge at the world origin, the ball 1 to its right: it swings down
    // and stops at -30 degrees.
    Quelt::GameObject& go = Ball("Body", Vector3f(1, 0, 0), {"HingeJoint2D"});
    HingeJoint2D& hinge = Get<HingeJoint2D>(go);
    // Puts the pivot at 1 - 1 = 0, the world origin, so the ball's position vector gives the swing
    // angle directly.
    WhileInactive(go, [&] { hinge.SetAnchor(Vector2f(-1.0f, 0.0f)); });
    JointAngleLimits2D limits;
    // Given in reverse on purpose, to show that the stored pair is left as it is while Box2D
    // receives it sorted.
    limits.m_LowerAngle = 30.0f;
    limits.m_UpperAngle = -30.0f;
    hinge.SetLimits(limits);
    EXPECT_EQ(hinge.GetLimits().m_LowerAngle, 30.0f);
    EXPECT_EQ(hinge.GetLimits().m_UpperAngle, -30.0f);
    const b2RevoluteJoint* joint = static_cast<b2RevoluteJoint*>(hinge.GetJoint());
    ASSERT_NE(joint, nullptr);
    // Box2D requires the lower limit not to exceed the upper one, so passing the stored order
    // through would break its precondition.
    EXPECT_NEAR(joint->GetLowerLimit(), -30.0 * kJointPi / 180.0, 1e-5);
    EXPECT_NEAR(joint->GetUpperLimit(), 30.0 * kJointPi / 180.0, 1e-5);
    Step(100);
    const b2Vec2 p = Body(go).GetBody()->GetPosition();
    // The ball ends at -30 degrees about the origin while the joint angle reads +30, since the
    // joint measures the world relative to the ball.
    EXPECT_NEAR(std::atan2(p.y, p.x) * 180.0 / kJointPi, -30.0, 1.0);
    // The own body is Box2D's body A: turning it clockwise raises the
    // joint angle to its upper limit.
    EXPECT_EQ(hinge.GetLimitState(), 2);
    EXPECT_NEAR(hinge.GetJointAngle(), 30.0f, 1.0f);
    // A new hinge's limits: 0 and 359 degrees.
    Quelt::GameObject& fresh = Ball("Fresh", Vector3f(5, 5, 0), {"HingeJoint2D"});
    Get<HingeJoint2D>(fresh).SetUseLimits(true);
    // 359 degrees times pi / 180 is 6.2657.
    EXPECT_NEAR(static_cast<b2RevoluteJoint*>(Get<HingeJoint2D>(fresh).GetJoint())->GetUpperLimit(), 6.2657f, 1e-4f);
    JointMotor2D motor;
    motor.m_MotorSpeed = 90.0f;
    Get<HingeJoint2D>(fresh).SetMotor(motor);
    // No call to SetUseMotor was made: SetMotor alone turns the motor on.
    EXPECT_TRUE(Get<HingeJoint2D>(fresh).GetUseMotor());
    EXPECT_NEAR(static_cast<b2RevoluteJoint*>(Get<HingeJoint2D>(fresh).GetJoint())->GetMotorSpeed(), 1.5708f, 1e-4f);
}

TEST_F(Joints2DTest, SliderAndWheelSettings)
{
    Quelt::GameObject& other = Ball("Other", Vector3f(1, 1, 0));
    Quelt::GameObject& go = Ball("Body", Vector3f(0, 0, 0), {"SliderJoint2D"});
    SliderJoint2D& slider = Get<SliderJoint2D>(go);
    WhileInactive(go, [&] { slider.SetConnectedRigidBody(Body(other).GetInstanceID()); });
    // With the other body at (1, 1), the line between the two bodies points along 45 degrees, and
    // that becomes the slide angle.
    EXPECT_NEAR(slider.GetAngle(), 45.0f, 1e-3f);
    const b2Vec2 axis = static_cast<b2PrismaticJoint*>(slider.GetJoint())->GetLocalAxisA();
    EXPECT_NEAR(axis.x, 0.7071f, 1e-4f);
    EXPECT_NEAR(axis.y, 0.7071f, 1e-4f);
    JointTranslationLimits2D limits;
    limits.m_LowerTranslation = 2.0f;
    limits.m_UpperTranslation = 1.0f;
    slider.SetLimits(limits);
    EXPECT_EQ(slider.GetLimits().m_LowerTranslation, 2.0f);
    // The upper limit is raised to the lower one; the two are not swapped as they are for a hinge.
    EXPECT_EQ(slider.GetLimits().m_UpperTranslation, 2.0f);

    // A wheel needs a connected body; a negative maximum torque is clamped.
    Quelt::GameObject& lone = Ball("Lone", Vector3f(5, 0, 0), {"WheelJoint2D"});
    WheelJoint2D& wheel = Get<WheelJoint2D>(lone);
    // The component exists and is active, yet there is no joint, and the reading below has to cope
    // with that by returning 0.
    EXPECT_EQ(wheel.GetJoint(), nullptr);
    EXPECT_EQ(wheel.GetJointTranslation(), 0.0f);
    wheel.SetConnectedRigidBody(Body(other).GetInstanceID());
    ASSERT_NE(wheel.GetJoint(), nullptr);
    // The default suspension angle of 90 degrees gives an axis of (cos 90, sin 90) = (0, 1).
    const b2Vec2 up = static_cast<b2WheelJoint*>(wheel.GetJoint())->GetLocalAxisA();
    EXPECT_NEAR(up.x, 0.0f, 1e-6f);
    EXPECT_NEAR(up.y, 1.0f, 1e-6f);
    JointMotor2D motor;
    motor.m_MaximumMotorForce = -5.0f;
    wheel.SetMotor(motor);
    // The stored setting and the live joint are both checked, since clamping only one of them
    // would let them differ after a rebuild.
    EXPECT_EQ(wheel.GetMotor().m_MaximumMotorForce, 0.0f);
    EXPECT_EQ(static_cast<b2WheelJoint*>(wheel.GetJoint())->GetMaxMotorTorque(), 0.0f);
}

TEST_F(Joints2DTest, AJointToItsOwnBodyAndATargetJointsConnectedBodyAreRefused)
{
    LogCapture log;
    Quelt::GameObject& go = Ball("Self", Vector3f(0, 0, 0), {"HingeJoint2D", "TargetJoint2D"});
    HingeJoint2D& hinge = Get<HingeJoint2D>(go);
    // The hinge had a joint to the world until now; the refused connection leaves it with none
    // rather than with the old one.
    hinge.SetConnectedRigidBody(Body(go).GetInstanceID());
    EXPECT_EQ(hinge.GetJoint(), nullptr);
    EXPECT_TRUE(log.Contains("Cannot create 2D joint on 'Self' as it connects to itself."));
    TargetJoint2D& target = Get<TargetJoint2D>(go);
    // Kept to show that the two refused setters neither rebuild nor destroy the target joint.
    b2Joint* live = target.GetJoint();
    ASSERT_NE(live, nullptr);
    target.SetConnectedRigidBody(Body(go).GetInstanceID());
    EXPECT_TRUE(log.Contains("The connected body for the 'TargetJoint2D' type cannot be set."));
    // Logged as refused too, because without a connected body there is no pair whose collisions
    // could be switched.
    target.SetEnableCollision(false);
    EXPECT_TRUE(log.Contains("The enable collision flag for the 'TargetJoint2D' type cannot be changed."));
    EXPECT_EQ(target.GetJoint(), live);
    EXPECT_EQ(target.GetConnectedRigidBody().GetInstanceID(), 0);
}

TEST_F(Joints2DTest, TargetJointPullsItsAnchorAndFrequencyZeroIsVerySoft)
{
    settings->SetGravity(Vector2f(0.0f, 0.0f));
    Quelt::GameObject& go = Ball("Pulled", Vector3f(4, 2, 0), {"TargetJoint2D"});
    // A pull on an anchor beside the centre would also turn the body; with rotation frozen the
    // anchor stays 1 to the right of it.
    Body(go).SetFreezeRotation(true);
    TargetJoint2D& target = Get<TargetJoint2D>(go);
    // Nothing set a target, so this is the measured one: the default anchor at the body's centre.
    EXPECT_FLOAT_EQ(target.GetTarget().x, 4.0f);
    EXPECT_FLOAT_EQ(target.GetTarget().y, 2.0f);
    // The body-local anchor (1, 0) is pulled to the target: the body ends 1
    // to its left.
    target.SetAnchor(Vector2f(1.0f, 0.0f));
    Step(100);
    // The target stayed at x = 4 when the anchor moved, so the body settles at 4 - 1 = 3.
    EXPECT_NEAR(Body(go).GetBody()->GetPosition().x, 3.0f, 0.02f);
    b2Joint* live = target.GetJoint();
    target.SetTarget(Vector2f(6.0f, 2.0f));
    // The target moves without a rebuild, so it can be changed at every step, as when following a
    // pointer.
    EXPECT_EQ(target.GetJoint(), live);
    Step(100);
    EXPECT_NEAR(Body(go).GetBody()->GetPosition().x, 5.0f, 0.02f);
    // At 0 Hz (solved as 0.0001 Hz) the pull over a second is negligible.
    target.SetFrequency(0.0f);
    // The anchor is at 6, so the target is 10 away. At 0.0001 Hz the acceleration is about (2 pi
    // 0.0001)^2 * 10, near 0.000004, which moves the body by about two millionths in a second.
    target.SetTarget(Vector2f(16.0f, 2.0f));
    Step(50);
    EXPECT_NEAR(Body(go).GetBody()->GetPosition().x, 5.0f, 0.01f);
    // Its reaction torque is always 0: a break torque never breaks it.
    EXPECT_EQ(target.GetReactionTorque(0.02f), 0.0f);
}

TEST_F(Joints2DTest, RelativeJointMeasuresItsOffsetsInTheOwnBodysFrame)
{
    Quelt::GameObject& other = Ball("Other", Vector3f(1, 0, 0));
    Body(other).SetRotation(120.0f);
    Quelt::GameObject& go = Ball("Body", Vector3f(0, 0, 0));
    Body(go).SetRotation(90.0f);
    // The write-back puts both poses in the transforms the activation reads.
    settings->SetGravity(Vector2f(0.0f, 0.0f));
    Step();
    // Adding the component to an inactive object delays creation until the connected body is set,
    // so the offsets are measured once and against the right body.
    go.Deactivate(Quelt::kPlainDeactivate);
    QueltStr error;
    RelativeJoint2D& joint = *static_cast<RelativeJoint2D*>(AddComponentByName(go, "RelativeJoint2D", &error));
    // No joint exists yet, so the target is reported as zero; the same holds after the connected
    // body is set, as the object is still inactive.
    EXPECT_EQ(joint.GetTarget().x, 0.0f);
    joint.SetConnectedRigidBody(Body(other).GetInstanceID());
    EXPECT_EQ(joint.GetTarget().x, 0.0f);
    go.Activate();
    ASSERT_NE(joint.GetJoint(), nullptr);
    // The own body is driven to where it is: (1, 0) + R(120 - 30) (0, 1).
    EXPECT_NEAR(joint.GetTarget().x, 0.0f, 1e-5f);
    EXPECT_NEAR(joint.GetTarget().y, 0.0f, 1e-5f);
    EXPECT_NEAR(joint.GetLinearOffset().x, 0.0f, 1e-5f);
    // The other body is at (1, 0) in the world; turning that by -90 degrees into the own body's
    // frame gives (0, -1).
    EXPECT_NEAR(joint.GetLinearOffset().y, -1.0f, 1e-5f);
    // The other body's angle less the own one: 120 - 90.
    EXPECT_NEAR(joint.GetAngularOffset(), 30.0f, 1e-3f);
    joint.SetCorrectionScale(2.0f);
    EXPECT_EQ(joint.GetCorrectionScale(), 1.0f);
    joint.SetAngularOffset(90.0f);
    // The setter takes degrees and writes radians to the live joint, while the getter below must
    // return the degrees again.
    EXPECT_NEAR(static_cast<b2MotorJoint*>(joint.GetJoint())->GetAngularOffset(), 1.5708f, 1e-4f);
    EXPECT_NEAR(joint.GetAngularOffset(), 90.0f, 1e-3f);
}

TEST_F(Joints2DTest, AHingedPendulumSwingsWithTheSmallAnglePeriod)
{
    const float g = 9.81f, length = 1.0f, start = 10.0f * 0.017453292f;
    settings->SetGravity(Vector2f(0.0f, -g));
    Quelt::GameObject& go =
        Ball("Bob", Vector3f(length * std::sin(start), -length * std::cos(start), 0), {"HingeJoint2D"});
    // A small disc keeps the bob close to a point mass: its inertia r^2 / 2 = 0.00125 lengthens
    // the period by less than a tenth of a percent.
    Get<CircleCollider2D>(go).SetRadius(0.05f);
    HingeJoint2D& hinge = Get<HingeJoint2D>(go);
    // The anchor is the bob's position negated, which puts the pivot at the world origin and makes
    // the pendulum's length exactly 1.
    WhileInactive(go, [&] { hinge.SetAnchor(Vector2f(-length * std::sin(start), length * std::cos(start))); });
    std::vector<float> xs;
    // 400 steps are eight seconds, about four periods of two seconds, which leaves enough
    // crossings for an average.
    for (int i = 0; i < 400; ++i)
    {
        Step();
        xs.push_back(Body(go).GetBody()->GetPosition().x);
    }
    const std::vector<double> t = UpwardCrossings(xs, 0.02);
    ASSERT_GE(t.size(), 3u);
    // Three crossings enclose two whole periods, hence the count less one. Averaging over them
    // reduces the error of the single interpolations.
    const double measured = (t.back() - t.front()) / double(t.size() - 1);
    // 2 pi sqrt(L / g), with the disc's own inertia (r^2 / 2) and the
    // amplitude's first correction (theta^2 / 16).
    const double expected =
        2.0 * kJointPi * std::sqrt(length / g) * std::sqrt(1.0 + 0.05 * 0.05 / 2.0) * (1.0 + start * start / 16.0);
    // The expected period is about 2.01 seconds; the tolerance leaves room for the error of the
    // fixed step.
    EXPECT_NEAR(measured / expected, 1.0, 0.03);
}

TEST_F(Joints2DTest, ASpringKeepsItsFrequencyAfterItsBodysMassDoubles)
{
    settings->SetGravity(Vector2f(0.0f, 0.0f));
    Quelt::GameObject& go = Ball("Mass", Vector3f(0, -2.5f, 0), {"SpringJoint2D"});
    SpringJoint2D& spring = Get<SpringJoint2D>(go);
    WhileInactive(go,
                  [&]
                  {
                      // Otherwise creation would measure 2.5 as the rest length and the spring
                      // would start at rest, with nothing to time.
                      spring.SetAutoConfigureDistance(false);
                      // The body hangs 2.5 below the anchor, so the spring starts stretched by 0.5
                      // and swings about y = -2.
                      spring.SetDistance(2.0f);
                      spring.SetFrequency(1.0f);
                      spring.SetDampingRatio(0.0f);
                      spring.SetConnectedAnchor(Vector2f(0, 0));
                  });
    // The second pass goes on with the same moving body; only its mass changes.
    for (float mass : {1.0f, 2.0f})
    {
        SCOPED_TRACE(mass);
        Body(go).SetMass(mass);
        std::vector<float> ds;
        for (int i = 0; i < 250; ++i)
        {
            Step();
            // Shifted by the rest position, so that the zero crossings mark passages through
            // equilibrium.
            ds.push_back(Body(go).GetBody()->GetPosition().y + 2.0f);
        }
        const std::vector<double> t = UpwardCrossings(ds, 0.02);
        ASSERT_GE(t.size(), 3u);
        // Full periods divided by the time they took. Had the stiffness stayed that of mass 1, a
        // mass of 2 would swing at 1 / sqrt(2) = 0.71 Hz, far outside the tolerance.
        EXPECT_NEAR(double(t.size() - 1) / (t.back() - t.front()), 1.0, 0.03);
    }
}

TEST_F(Joints2DTest, AHingesAngleStaysContinuousAcrossDisablingAndEnabling)
{
    Quelt::GameObject& go = Ball("Wheel", Vector3f(0, 0, 0), {"HingeJoint2D"});
    HingeJoint2D& hinge = Get<HingeJoint2D>(go);
    // The reference was captured as 0 at creation, so the angle read next is 0 - 20.
    Body(go).SetRotation(20.0f);
    // The own body is body A: turning it by 20 gives -20.
    EXPECT_NEAR(hinge.GetJointAngle(), -20.0f, 1e-3f);
    hinge.SetEnabled(false);
    EXPECT_EQ(hinge.GetJoint(), nullptr);
    EXPECT_EQ(hinge.GetJointAngle(), 0.0f);
    hinge.SetEnabled(true);
    // Only the kept reference gives -20 again; one measured at this point would make the angle 0.
    EXPECT_NEAR(hinge.GetJointAngle(), -20.0f, 1e-3f);
    // A connected-body change measures the reference again.
    hinge.SetConnectedRigidBody(0);
    EXPECT_NEAR(hinge.GetJointAngle(), 0.0f, 1e-3f);
}

TEST_F(Joints2DTest, DestroyingEitherBodyLeavesNoJointBehind)
{
    settings->SetGravity(Vector2f(0.0f, -9.81f));
    // Runs both orders of destruction, because the joint component outlives the connected body in
    // one and dies first in the other.
    for (bool destroyConnected : {true, false})
    {
        SCOPED_TRACE(destroyConnected);
        Quelt::GameObject& other = Ball("Other", Vector3f(1, 0, 0));
        Quelt::GameObject& go = Ball("Body", Vector3f(0, 0, 0), {"DistanceJoint2D", "SpringJoint2D"});
        Get<DistanceJoint2D>(go).SetConnectedRigidBody(Body(other).GetInstanceID());
        Get<SpringJoint2D>(go).SetConnectedRigidBody(Body(other).GetInstanceID());
        // Large enough to hold in this test but finite, so the spring is in the breakable list and
        // its removal from there can be checked.
        Get<SpringJoint2D>(go).SetBreakForce(1e9f);
        ASSERT_NE(Get<DistanceJoint2D>(go).GetJoint(), nullptr);
        EXPECT_EQ(GetBox2DWorld()->GetJointCount(), 2);
        if (destroyConnected)
        {
            // Box2D frees the joints of a destroyed body, so the components on the surviving body
            // must have let go of their pointers.
            Destroy(other);
            EXPECT_EQ(Get<DistanceJoint2D>(go).GetJoint(), nullptr);
            EXPECT_EQ(Get<SpringJoint2D>(go).GetJoint(), nullptr);
            // Steps with the surviving object still present, so a stale joint or break entry would
            // be used here if one were left.
            Step(3);
            Destroy(go);
        }
        else
        {
            Destroy(go);
            Step(3);
            Destroy(other);
        }
        EXPECT_EQ(GetBox2DWorld()->GetJointCount(), 0);
        // An entry left over would make the next step's break test follow a destroyed component.
        EXPECT_TRUE(GetPhysicsManager2D()->GetBreakableJoints().empty());
    }
}

TEST_F(Joints2DTest, FrictionAndSliderJointsMoveAsTheirSettingsSay)
{
    settings->SetGravity(Vector2f(0.0f, 0.0f));
    // Friction joint to the world with a maximum force of 1 on a mass of 1:
    // 2 units per second slows by 1 per second.
    Quelt::GameObject& sliding = Ball("Sliding", Vector3f(0, 0, 0), {"FrictionJoint2D"});
    FrictionJoint2D& friction = Get<FrictionJoint2D>(sliding);
    EXPECT_EQ(friction.GetMaxForce(), 1.0f);
    EXPECT_TRUE(friction.GetAutoConfigureConnectedAnchor());
    Body(sliding).SetVelocity(Vector2f(2.0f, 0.0f));
    Step(50);
    // The friction force of 1 takes off 1 * 50 * 0.02 = 1 from the starting speed of 2.
    EXPECT_NEAR(Body(sliding).GetVelocity().x, 1.0f, 0.02f);
    friction.SetMaxForce(-1.0f);
    EXPECT_EQ(friction.GetMaxForce(), 0.0f);

    // A slider along 45 degrees with a motor of 2 units per second and
    // limits 0 to 1: it runs along the axis and stops at 1.
    Quelt::GameObject& carriage = Ball("Carriage", Vector3f(5, 0, 0), {"SliderJoint2D"});
    SliderJoint2D& slider = Get<SliderJoint2D>(carriage);
    WhileInactive(carriage,
                  [&]
                  {
                      slider.SetAutoConfigureAngle(false);
                      slider.SetAngle(45.0f);
                      slider.SetConnectedAnchor(Vector2f(5, 0));
                  });
    JointMotor2D motor;
    motor.m_MotorSpeed = 2.0f;
    // Neither use flag is set by hand: setting the motor and the limits is enough for both to act.
    slider.SetMotor(motor);
    JointTranslationLimits2D limits;
    limits.m_UpperTranslation = 1.0f;
    slider.SetLimits(limits);
    Step(10);
    // Ten steps of 0.02 seconds at 2 units per second make 0.4, still short of the limit.
    EXPECT_NEAR(slider.GetJointTranslation(), 0.4f, 0.02f);
    // Without the limit, 50 steps in all would carry it to 2.0, so a reading of 1 shows that the
    // limit held.
    Step(40);
    EXPECT_NEAR(slider.GetJointTranslation(), 1.0f, 0.01f);
    // The translation is the connected (here the world's) anchor's along the
    // own body's axis: the own body itself runs the other way.
    const b2Vec2 p = Body(carriage).GetBody()->GetPosition();
    // One unit against the axis: 5 - cos 45 degrees, and -sin 45 degrees for y.
    EXPECT_NEAR(p.x, 5.0f - 0.7071f, 0.01f);
    EXPECT_NEAR(p.y, -0.7071f, 0.01f);
    // 2 stands for the upper limit. The position solver may stop slightly short of it, so the
    // state is derived with a slop.
    EXPECT_EQ(slider.GetLimitState(), 2);
    // A new angle rebuilds the joint and measures the reference anew.
    slider.SetAngle(0.0f);
    ASSERT_NE(slider.GetJoint(), nullptr);
    const b2Vec2 axis = static_cast<b2PrismaticJoint*>(slider.GetJoint())->GetLocalAxisA();
    EXPECT_NEAR(axis.x, 1.0f, 1e-6f);
}

TEST_F(Joints2DTest, ARelativeJointCarriesItsConnectedBodyAtTheOffset)
{
    settings->SetGravity(Vector2f(0.0f, -9.81f));
    // A kinematic carrier moving right with a body held 1 above it.
    Quelt::GameObject& carrier = Ball("Carrier", Vector3f(0, 0, 0));
    // A kinematic body is not moved by joint forces, so the carrier's path depends on its velocity
    // alone and the held body does all the yielding.
    Body(carrier).SetIsKinematic(true);
    Quelt::GameObject& held = Ball("Held", Vector3f(0, 1, 0));
    carrier.Deactivate(Quelt::kPlainDeactivate);
    QueltStr error;
    RelativeJoint2D& joint = *static_cast<RelativeJoint2D*>(AddComponentByName(carrier, "RelativeJoint2D", &error));
    joint.SetConnectedRigidBody(Body(held).GetInstanceID());
    joint.SetCorrectionScale(1.0f);
    carrier.Activate();
    // Measured at activation from the two poses: the held body is 1 above an unturned carrier.
    EXPECT_NEAR(joint.GetLinearOffset().y, 1.0f, 1e-5f);
    Body(carrier).SetVelocity(Vector2f(2.0f, 0.0f));
    Step(100);
    const b2Vec2 c = Body(carrier).GetBody()->GetPosition();
    const b2Vec2 h = Body(held).GetBody()->GetPosition();
    // 100 steps of 0.02 seconds at 2 units per second.
    EXPECT_NEAR(c.x, 4.0f, 0.01f);
    EXPECT_NEAR(h.x - c.x, 0.0f, 0.05f);
    // Gravity pulls on the held body throughout, so this also shows that the joint carries its
    // weight.
    EXPECT_NEAR(h.y - c.y, 1.0f, 0.05f);
}

TEST_F(Joints2DTest, AnimatedValuesReachTheLiveJointAndKeepTheUseFlags)
{
    Quelt::GameObject& go = Ball("Animated", Vector3f(0, 0, 0), {"HingeJoint2D", "SpringJoint2D"});
    HingeJoint2D& hinge = Get<HingeJoint2D>(go);
    SpringJoint2D& spring = Get<SpringJoint2D>(go);
    ASSERT_NE(hinge.GetJoint(), nullptr);
    // Animation writes the stored fields: here the motor speed in the
    // hinge's own stored bytes, read back.
    JointMotor2D motor;
    motor.m_MotorSpeed = 12.5f;
    hinge.SetMotor(motor);
    // Undoes the switch-on by SetMotor. This is the state that applying the animated values must
    // not disturb.
    hinge.SetUseMotor(false);
    std::vector<uint8_t> bytes = WriteObjectBytes(hinge);
    // The value 12.5 serves as a marker that no other stored field of this hinge should hold; the
    // count below fails the test if one does.
    const float from = 12.5f, to = 180.0f;
    size_t found = 0;
    // Moving in steps of four bytes relies on the stored floats being aligned, which the transfers
    // ensure by aligning after their flag bytes.
    for (size_t i = 0; i + 4 <= bytes.size(); i += 4)
        if (std::memcmp(&bytes[i], &from, 4) == 0)
        {
            std::memcpy(&bytes[i], &to, 4);
            ++found;
        }
    ASSERT_EQ(found, 1u);
    // Changes the stored settings alone; the live joint receives the speed in the awake that
    // follows.
    ReadObjectBytes(bytes, hinge);
    EXPECT_EQ(hinge.GetMotor().m_MotorSpeed, 180.0f);
    // 16 is the mode for an awake after animated properties were written, which passes the stored
    // values through the setters.
    hinge.AwakeFromLoad(AwakeFromLoadMode(16));
    const b2RevoluteJoint* live = static_cast<b2RevoluteJoint*>(hinge.GetJoint());
    ASSERT_NE(live, nullptr);
    // 180 degrees per second is pi radians per second.
    EXPECT_NEAR(live->GetMotorSpeed(), 3.1415927f, 1e-5f);
    EXPECT_FALSE(hinge.GetUseMotor());
    EXPECT_FALSE(live->IsMotorEnabled());
    spring.SetFrequency(3.0f);
    // An ordinary setter reaches the live spring as well, without any awake.
    EXPECT_FLOAT_EQ(static_cast<b2DistanceJoint*>(spring.GetJoint())->GetFrequency(), 3.0f);
}

// Stored forms ----------------------------------------------------------------------------------

struct StoredSliderV1 : StoredBehaviourFields
{
    int version = 1;
    float angle = 90.0f;
    float motorSpeed = 180.0f;
    static const char* GetTypeString() { return "SliderJoint2D"; }
    static bool MightContainPPtr() { return false; }
    static bool AllowTransferOptimization() { return false; }
    template <class T> void Transfer(T& transfer)
    {
        transfer.SetVersion(version);
        TransferBehaviour(transfer);
        transfer.Transfer(angle, "m_Angle");
        JointMotor2D motor;
        motor.m_MotorSpeed = motorSpeed;
        transfer.Transfer(motor, "m_Motor");
    }
};

// Writes the older wheel form, whose suspension has an axis vector where the current one has an
// angle.
struct StoredWheelOld : StoredBehaviourFields
{
    Vector2f axis = Vector2f(1.0f, 0.0f);
    static const char* GetTypeString() { return "WheelJoint2D"; }
    static bool MightContainPPtr() { return false; }
    static bool AllowTransferOptimization() { return false; }
    struct Suspension
    {
        Vector2f axis;
        static const char* GetTypeString() { return "JointSuspension2D"; }
        static bool MightContainPPtr() { return false; }
        static bool AllowTransferOptimization() { return false; }
        template <class T> void Transfer(T& transfer)
        {
            // Both differ from the current defaults of 0.7 and 2, so a frequency of 3 after
            // reading proves it came from the data.
            float ratio = 0.5f, frequency = 3.0f;
            transfer.Transfer(ratio, "m_DampingRatio");
            transfer.Transfer(frequency, "m_Frequency");
            transfer.Transfer(axis, "m_LocalAxis");
        }
    };
    template <class T> void Transfer(T& transfer)
    {
        transfer.SetVersion(3);
        TransferBehaviour(transfer);
        Suspension s{axis};
        transfer.Transfer(s, "m_Suspension");
    }
};

// Holds values that the setters would not let through, which can therefore reach the component
// only by being read.
struct DamagedSpringForm : StoredBehaviourFields
{
    float breakForce = -4.0f, breakTorque = kJointNaN;
    // One bad component next to a good one, to see whether the vector is repaired as a whole.
    Vector2f anchor = Vector2f(kJointInf, 1.0f);
    float distance = kJointNaN;
    static const char* GetTypeString() { return "SpringJoint2D"; }
    static bool MightContainPPtr() { return false; }
    static bool AllowTransferOptimization() { return false; }
    template <class T> void Transfer(T& transfer)
    {
        transfer.SetVersion(4);
        TransferBehaviour(transfer);
        transfer.Transfer(breakForce, "m_BreakForce");
        transfer.Transfer(breakTorque, "m_BreakTorque");
        transfer.Transfer(anchor, "m_Anchor");
        transfer.Transfer(distance, "m_Distance");
        float frequency = -3.0f, ratio = kJointInf;
        transfer.Transfer(frequency, "m_Frequency");
        transfer.Transfer(ratio, "m_DampingRatio");
    }
};

class Joints2DTransferTest : public Joints2DTest
{
protected:
    // The object has no game object, so it makes no Box2D joint and its setters only store. Reset
    // gives it the defaults that remain where stored data lacks a field.
    template <class T> T& Produce()
    {
        T* object = static_cast<T*>(Object::Produce(T::GetClassIDStatic(), 0, kMemBaseObject, kCreateObjectDefault));
        object->Reset();
        m_Produced.push_back(object);
        return *object;
    }
    void TearDown() override
    {
        // Produced objects belong to no game object, so they are destroyed here, before the base
        // fixture goes.
        for (Object* o : m_Produced)
            DestroySingleObject(o);
        Joints2DTest::TearDown();
    }
    std::vector<Object*> m_Produced;
};

TEST_F(Joints2DTransferTest, OldSliderAndWheelFormsUpgrade)
{
    struct Case
    {
        int version;
        float angle, speed;
        float expectedAngle, expectedSpeed;
        bool autoAngle;
    } cases[] = {
        {1, 90.0f, 180.0f, 0.0f, 180.0f, true},
        {3, 90.0f, 180.0f, 90.0f, 3.1415927f, false},
        {4, 90.0f, 180.0f, 90.0f, 180.0f, true},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.version);
        StoredSliderV1 old;
        old.version = c.version;
        old.angle = c.angle;
        old.motorSpeed = c.speed;
        TypeTree tree(kMemTypeTree);
        std::vector<uint8_t> bytes;
        BuildStoredForm(old, tree, bytes);
        SliderJoint2D& slider = Produce<SliderJoint2D>();
        // Read through the type tree of the stored form, since its fields and layout differ from
        // the current ones.
        EXPECT_FALSE(ReadObjectBytesTolerantly(tree, bytes, slider).corrupted);
        EXPECT_NEAR(slider.GetAngle(), c.expectedAngle, 1e-4f);
        EXPECT_NEAR(slider.GetMotor().m_MotorSpeed, c.expectedSpeed, 1e-4f);
        EXPECT_EQ(slider.GetAutoConfigureAngle(), c.autoAngle);
    }
    struct WheelCase
    {
        Vector2f axis;
        float angle;
    } wheels[] = {
        {Vector2f(1, 0), 0.0f}, {Vector2f(0, 1), 90.0f}, {Vector2f(kJointNaN, 1), 90.0f}, {Vector2f(-1, 0), 180.0f}};
    for (const WheelCase& c : wheels)
    {
        StoredWheelOld old;
        old.axis = c.axis;
        TypeTree tree(kMemTypeTree);
        std::vector<uint8_t> bytes;
        BuildStoredForm(old, tree, bytes);
        WheelJoint2D& wheel = Produce<WheelJoint2D>();
        ReadObjectBytesTolerantly(tree, bytes, wheel);
        EXPECT_NEAR(wheel.GetSuspension().m_Angle, c.angle, 1e-3f);
        EXPECT_FLOAT_EQ(wheel.GetSuspension().m_Frequency, 3.0f);
    }
}

TEST_F(Joints2DTransferTest, EveryJointRoundTripsAndDamagedValuesGetTheChecks)
{
    HingeJoint2D& hinge = Produce<HingeJoint2D>();
    JointMotor2D motor;
    motor.m_MotorSpeed = 45.0f;
    motor.m_MaximumMotorForce = 7.0f;
    // Turns the motor on, so the copy's use flag below checks a stored value that SetMotor set
    // implicitly.
    hinge.SetMotor(motor);
    hinge.SetBreakTorque(12.0f);
    hinge.SetAnchor(Vector2f(0.5f, -1.0f));
    HingeJoint2D& copy = Produce<HingeJoint2D>();
    ReadObjectBytes<true>(WriteObjectBytes<true>(hinge), copy);
    EXPECT_EQ(copy.GetMotor().m_MotorSpeed, 45.0f);
    EXPECT_EQ(copy.GetMotor().m_MaximumMotorForce, 7.0f);
    EXPECT_TRUE(copy.GetUseMotor());
    EXPECT_EQ(copy.GetBreakTorque(), 12.0f);
    EXPECT_EQ(copy.GetAnchor().y, -1.0f);

    TargetJoint2D& target = Produce<TargetJoint2D>();
    target.SetTarget(Vector2f(3, 4));
    target.SetFrequency(7.0f);
    TargetJoint2D& target2 = Produce<TargetJoint2D>();
    // Written and read by the same transfer, so a field missing from it would leave the default in
    // the copy.
    ReadObjectBytes(WriteObjectBytes(target), target2);
    EXPECT_EQ(target2.GetTarget().y, 4.0f);
    EXPECT_EQ(target2.GetFrequency(), 7.0f);

    // Damaged stored values: NaN, infinite and negative ones meet the checks.
    DamagedSpringForm damaged;
    TypeTree tree(kMemTypeTree);
    std::vector<uint8_t> bytes;
    BuildStoredForm(damaged, tree, bytes);
    SpringJoint2D& spring = Produce<SpringJoint2D>();
    ReadObjectBytesTolerantly(tree, bytes, spring);
    // Run explicitly after the read, as the bounds are settled here and not entirely while
    // reading.
    spring.CheckConsistency();
    // The negative force is clamped to 0, whereas the NaN torque below turns into infinity, so
    // damaged data does not make a joint break by torque.
    EXPECT_EQ(spring.GetBreakForce(), 0.0f);
    EXPECT_EQ(spring.GetBreakTorque(), kJointInf);
    EXPECT_EQ(spring.GetAnchor().x, 0.0f);
    // The stored y was a valid 1, but a vector with one non-finite component is replaced as a
    // whole.
    EXPECT_EQ(spring.GetAnchor().y, 0.0f);
    // The NaN gives way to a usable length of 1, not to the minimum of 0.005.
    EXPECT_EQ(spring.GetDistance(), 1.0f);
    EXPECT_EQ(spring.GetFrequency(), 0.0f);
    EXPECT_EQ(spring.GetDampingRatio(), 0.0f);
    // A stored target joint loses its connected body.
    target2.CheckConsistency();
    EXPECT_EQ(target2.GetConnectedRigidBody().GetInstanceID(), 0);
    EXPECT_TRUE(target2.GetEnableCollision());
}
} // namespace
