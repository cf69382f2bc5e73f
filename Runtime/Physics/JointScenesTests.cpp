// Joints stepped over the Bullet kit through the physics manager's fixed
// step, against values worked out here: a limited hinge pendulum, a fixed
// joint, a spring's rest length and breaking.
#include "Runtime/Physics/JointsForTests.h"
#include "Tests/Support/LogCapture.h"

#include <algorithm>
#include <cmath>

namespace
{
constexpr float kGravity = 9.81f;

class JointScenesTest : public JointsTest
{
protected:
    void SetUp() override
    {
        JointsTest::SetUp();
        RunOnTheBulletKit();
    }
    // A unit box body (mass 1) at the position.
    Rigidbody& Box(const char* name, const Vector3f& position)
    {
        Quelt::GameObject& go = Make(name, position);
        Rigidbody& body = Add<Rigidbody>(go);
        Add<BoxCollider>(go);
        return body;
    }
    Vector3f Position(const Quelt::Component& c) { return c.GetGameObject().GetComponent<Transform>().GetPosition(); }
};

// A box 1.5 to the right of a world pivot on a hinge about z, swinging down
// under gravity from level; the limits stop it short of hanging.
TEST_F(JointScenesTest, AHingePendulumStaysWithinItsLimits)
{
    struct Case
    {
        float min, max;
    } cases[] = {{-40, 40}, {-20, 60}};
    for (const Case& c : cases)
    {
        Rigidbody& body = Box("Bob", Vector3f(1.5f, 0, 0));
        HingeJoint& hinge = AddJoint<HingeJoint>(body.GetGameObject());
        hinge.SetAnchor(Vector3f(-1.5f, 0, 0));
        hinge.SetAxis(Vector3f(0, 0, 1));
        JointLimits limits;
        limits.min = c.min;
        limits.max = c.max;
        hinge.SetLimits(limits);
        hinge.SetUseLimits(true);
        float lowest = 0, highest = 0;
        float lowestY = 0;
        for (int i = 0; i < 150; ++i)
        {
            manager->FixedStep();
            lowest = std::min(lowest, hinge.GetAngle());
            highest = std::max(highest, hinge.GetAngle());
            lowestY = std::min(lowestY, Position(body).y);
        }
        // Falling turns the bob clockwise about +z, a negative angle: it
        // stops at the min limit and rests there (within 2 degrees).
        const float tolerance = 2.0f;
        EXPECT_GE(lowest, c.min - tolerance) << c.min;
        EXPECT_LE(highest, c.max + tolerance) << c.max;
        EXPECT_NEAR(hinge.GetAngle(), c.min, tolerance) << c.min;
        // The bob rests 1.5 from the pivot, |min| degrees below level.
        const float expectedY = -1.5f * std::sin(JointRadians(-c.min));
        EXPECT_NEAR(Position(body).y, expectedY, 0.05f) << c.min;
        EXPECT_NEAR(Magnitude(Position(body)), 1.5f, 0.02f);
        Quelt::GameObject* bob = &body.GetGameObject();
        m_Objects.erase(std::find(m_Objects.begin(), m_Objects.end(), bob));
        DestroyObjectHighLevel(bob);
    }
}

TEST_F(JointScenesTest, AFixedJointKeepsTheRelativePose)
{
    Rigidbody& a = Box("A", Vector3f(0, 5, 0));
    Rigidbody& b = Box("B", Vector3f(2, 5, 0));
    FixedJoint& joint = AddJoint<FixedJoint>(b.GetGameObject());
    joint.SetConnectedBody(PPtr<Rigidbody>(&a));
    a.AddForce(Vector3f(0, 0, 5), 1);
    for (int i = 0; i < 60; ++i)
        manager->FixedStep();
    const Vector3f offset = Position(b) - Position(a);
    EXPECT_NEAR(Magnitude(offset), 2.0f, 0.02f);
    EXPECT_LT(Position(a).y, 4.0f);
    // Held to the world instead, a body stays where it is.
    Rigidbody& held = Box("Held", Vector3f(0, 10, 0));
    AddJoint<FixedJoint>(held.GetGameObject());
    for (int i = 0; i < 60; ++i)
        manager->FixedStep();
    EXPECT_NEAR(Position(held).y, 10.0f, 0.01f);
}

// A body hanging on a spring from a world point: it comes to rest where the
// spring's pull past the maximum distance carries its weight.
TEST_F(JointScenesTest, ASpringSettlesAtTheRestLengthItsStiffnessPredicts)
{
    struct Case
    {
        float spring, maxDistance;
    } cases[] = {{100, 1}, {50, 0.5f}};
    int n = 0;
    for (const Case& c : cases)
    {
        const float x = 3.0f * float(n++);
        Rigidbody& body = Box("Weight", Vector3f(x, -c.maxDistance, 0));
        SpringJoint& spring = AddJoint<SpringJoint>(body.GetGameObject());
        spring.SetAutoConfigureConnectedAnchor(false);
        spring.SetConnectedAnchor(Vector3f(x, 0, 0));
        spring.SetSpring(c.spring);
        spring.SetDamper(5);
        spring.SetMaxDistance(c.maxDistance);
        float longest = 0;
        for (int i = 0; i < 400; ++i)
        {
            manager->FixedStep();
            longest = std::max(longest, -Position(body).y);
        }
        const float rest = c.maxDistance + 1.0f * kGravity / c.spring;
        EXPECT_NEAR(-Position(body).y, rest, 0.01f) << c.spring;
        EXPECT_NEAR(Position(body).x, x, 0.01f);
        // Damped: it never swings far past rest.
        EXPECT_LT(longest, c.maxDistance + 2.0f * kGravity / c.spring + 0.01f);
    }
}

// Without weight, a body inside the distance band feels no spring; pushed
// out past the maximum it is pulled back into the band.
TEST_F(JointScenesTest, ASpringBodyStaysWithinItsMinimumAndMaximum)
{
    Rigidbody& body = Box("Float", Vector3f(0, 1.5f, 0));
    body.SetUseGravity(false);
    SpringJoint& spring = AddJoint<SpringJoint>(body.GetGameObject());
    spring.SetAutoConfigureConnectedAnchor(false);
    spring.SetConnectedAnchor(Vector3f(0, 0, 0));
    spring.SetSpring(200);
    spring.SetDamper(20);
    spring.SetMinDistance(1);
    spring.SetMaxDistance(2);
    for (int i = 0; i < 30; ++i)
        manager->FixedStep();
    EXPECT_NEAR(Position(body).y, 1.5f, 1e-4f);
    body.SetVelocity(Vector3f(0, 3, 0));
    float farthest = 0;
    for (int i = 0; i < 200; ++i)
    {
        manager->FixedStep();
        farthest = std::max(farthest, Position(body).y);
    }
    EXPECT_GT(farthest, 2.0f);
    EXPECT_GE(Position(body).y, 1.0f - 0.02f);
    EXPECT_LE(Position(body).y, 2.0f + 0.02f);
}

TEST_F(JointScenesTest, AJointOverItsBreakForceBreaksOnceWithItsForce)
{
    for (bool destroyInMessage : {false, true})
    {
        gJointBreaks.clear();
        gDestroyJointInBreak = destroyInMessage;
        LogCapture log;
        // Weight 9.81 N on a joint to the world.
        const float z = destroyInMessage ? 10.0f : 0.0f;
        Rigidbody& weak = Box(destroyInMessage ? "WeakDestroyed" : "Weak", Vector3f(0, 0, z));
        FixedJoint& breaking = AddJoint<FixedJoint>(weak.GetGameObject());
        breaking.SetBreakForce(5.0f);
        Recorder(weak.GetGameObject());
        Rigidbody& strong = Box("Strong", Vector3f(4, 0, z));
        FixedJoint& holding = AddJoint<FixedJoint>(strong.GetGameObject());
        holding.SetBreakForce(20.0f);
        Recorder(strong.GetGameObject());
        const int id = breaking.GetInstanceID();
        for (int i = 0; i < 30; ++i)
            manager->FixedStep();
        ASSERT_EQ(gJointBreaks.size(), 1u);
        const std::string prefix = std::string(weak.GetGameObject().GetName()) + " OnJointBreak ";
        ASSERT_EQ(gJointBreaks[0].compare(0, prefix.size(), prefix), 0) << gJointBreaks[0];
        EXPECT_NEAR(std::stof(gJointBreaks[0].substr(prefix.size())), kGravity, 0.5f);
        EXPECT_EQ(Object::IDToPointer(id), nullptr);
        EXPECT_EQ(log.Contains("Destroying components immediately is not permitted"), destroyInMessage);
        // The broken body falls; the held one stays.
        EXPECT_LT(Position(weak).y, -0.5f);
        EXPECT_NEAR(Position(strong).y, 0.0f, 0.01f);
        EXPECT_NE(holding.GetKitJoint(), nullptr);
    }
}
// A spring on a hinge about the vertical turns the body to the spring's
// target angle (the hinge over the kit's six-axis joint).
TEST_F(JointScenesTest, AHingeSpringTurnsTheBodyToItsTargetAngle)
{
    for (float target : {45.0f, -60.0f})
    {
        Rigidbody& body = Box("Door", Vector3f(target > 0 ? 0.0f : 5.0f, 0, 0));
        body.SetUseGravity(false);
        HingeJoint& hinge = AddJoint<HingeJoint>(body.GetGameObject());
        hinge.SetAxis(Vector3f(0, 1, 0));
        hinge.SetSpring(JointSpring{50.0f, 10.0f, target});
        hinge.SetUseSpring(true);
        ASSERT_TRUE(hinge.IsD6());
        for (int i = 0; i < 300; ++i)
            manager->FixedStep();
        EXPECT_NEAR(hinge.GetAngle(), target, 1.0f);
    }
}

// The connected body goes away under a hinge: the joint stops holding and
// the steps go on with numbers only.
TEST_F(JointScenesTest, AHingeWhoseConnectedBodyIsDestroyedNoLongerHolds)
{
    Rigidbody& top = Box("Top", Vector3f(0, 0, 0));
    top.SetIsKinematic(true);
    Rigidbody& bob = Box("Bob", Vector3f(0, -1.5f, 0));
    HingeJoint& hinge = AddJoint<HingeJoint>(bob.GetGameObject());
    hinge.SetAnchor(Vector3f(0, 1.5f, 0));
    hinge.SetAxis(Vector3f(0, 0, 1));
    hinge.SetConnectedBody(PPtr<Rigidbody>(&top));
    for (int i = 0; i < 20; ++i)
        manager->FixedStep();
    EXPECT_NEAR(Position(bob).y, -1.5f, 0.05f);
    Quelt::GameObject* topObject = &top.GetGameObject();
    m_Objects.erase(std::find(m_Objects.begin(), m_Objects.end(), topObject));
    DestroyObjectHighLevel(topObject);
    for (int i = 0; i < 20; ++i)
        manager->FixedStep();
    EXPECT_TRUE(IsFinite(Position(bob)));
    EXPECT_LT(Position(bob).y, -2.0f);
    EXPECT_TRUE(std::isfinite(hinge.GetAngle()));
}

// A motor on a hinge about the vertical: no weight turns it, the motor
// brings the body to the motor's speed, read back in degrees per second.
TEST_F(JointScenesTest, AHingeMotorTurnsTheBodyAtItsTargetVelocity)
{
    for (float speed : {90.0f, -45.0f})
    {
        Rigidbody& body = Box("Wheel", Vector3f(speed > 0 ? 0.0f : 5.0f, 0, 0));
        body.SetUseGravity(false);
        HingeJoint& hinge = AddJoint<HingeJoint>(body.GetGameObject());
        hinge.SetAxis(Vector3f(0, 1, 0));
        JointMotor motor;
        motor.targetVelocity = speed;
        motor.force = 100;
        hinge.SetMotor(motor);
        hinge.SetUseMotor(true);
        for (int i = 0; i < 25; ++i)
            manager->FixedStep();
        EXPECT_NEAR(hinge.GetVelocity(), speed, 1.0f);
        EXPECT_GT(hinge.GetAngle() * speed, 0.0f);
    }
}
} // namespace
