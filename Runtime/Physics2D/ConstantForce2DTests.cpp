/*
 * Checks where InterpolatePoses puts a transform between fixed steps, and how ConstantForce2D
 * moves the body beside it. The pose tests step a mover of known speed and then call
 * InterpolatePoses by hand with chosen times. The force tests call the fixed behaviour manager's
 * Tick before Step, so that the forces are in place when the world moves.
 */
#include "Runtime/Physics2D/ConstantForce2D.h"
#include "Runtime/Physics2D/Physics2DForTests.h"

#include <cmath>
#include <limits>

namespace constant_force_tests
{
class PoseInterpolation2DTest : public Physics2DTest
{
protected:
    // Without gravity and drag the velocity stays at (10, 0), so expected poses can be worked out
    // by hand. The tests pass mode 1 for interpolation and 2 for extrapolation.
    Quelt::GameObject& Mover(int mode, const Vector3f& position = Vector3f(0, 0, 0))
    {
        Quelt::GameObject& go = Make("Mover", position, {"Rigidbody2D", "CircleCollider2D"});
        Body(go).SetGravityScale(0.0f);
        Body(go).SetAngularDrag(0.0f);
        Body(go).SetDrag(0.0f);
        Body(go).SetInterpolation(mode);
        Body(go).SetVelocity(Vector2f(10, 0));
        return go;
    }
    static Vector3f Position(Quelt::GameObject& go) { return go.GetComponent<Transform>().GetPosition(); }
    static float Degrees(Quelt::GameObject& go)
    {
        return ZAngleFromQuaternion(go.GetComponent<Transform>().GetRotation()) * 57.29578f;
    }
};

TEST_F(PoseInterpolation2DTest, InterpolationLagsOneStepAndClampsAtTheCurrentPose)
{
    Quelt::GameObject& go = Mover(1);
    Step(2);
    RigidbodyMotionState2D& state = Body(go).GetMotionState();
    ASSERT_TRUE(state.interpolationValid);
    const float previous = state.previousPosition.x;
    const float current = state.currentPosition.x;
    // Speed 10 over a step of 0.02 is 0.2.
    ASSERT_NEAR(current - previous, 0.2f, 1e-4f);
    struct Case
    {
        // Time since the last step, and the x expected for it. With a step of 0.02, 0.01 is
        // halfway and gives the midpoint, 0.05 lies past the step and stops at current, and -1
        // stops at previous.
        float h;
        float x;
    } cases[] = {{0.0f, previous}, {0.01f, 0.5f * (previous + current)}, {0.05f, current}, {-1.0f, previous}};
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.h);
        GetPhysicsManager2D()->InterpolatePoses(c.h, 0.02f);
        EXPECT_NEAR(Position(go).x, c.x, 1e-5f);
        // lastPosition follows the written transform while the two step poses stay as they were,
        // so each case starts from the same pair.
        EXPECT_NEAR(state.lastPosition.x, c.x, 1e-5f);
        // The frame's writes are not read back as moves.
        EXPECT_EQ(state.currentPosition.x, current);
        EXPECT_EQ(state.previousPosition.x, previous);
    }
}

TEST_F(PoseInterpolation2DTest, ExtrapolationMovesOnByVelocityAndTurnsAboutZ)
{
    Quelt::GameObject& go = Mover(2, Vector3f(0, 0, 5));
    Body(go).SetAngularVelocity(90.0f);
    // It joins the list in its first step and takes part from the second.
    Step(1);
    GetPhysicsManager2D()->InterpolatePoses(0.01f, 0.02f);
    // Only one step has run, so nothing is added yet: x is still 10 * 0.02.
    EXPECT_NEAR(Position(go).x, 0.2f, 1e-5f);
    Step(1);
    const float x = Position(go).x;
    const float angle = Degrees(go);
    GetPhysicsManager2D()->InterpolatePoses(0.01f, 0.02f);
    // 0.01 at speed 10 adds 0.1 to x, and at 90 degrees per second it adds 0.9 degrees. The z of 5
    // has no part in the 2D motion and must survive the write.
    EXPECT_NEAR(Position(go).x, x + 0.1f, 1e-5f);
    EXPECT_EQ(Position(go).z, 5.0f);
    EXPECT_NEAR(Degrees(go) - angle, 0.9f, 1e-4f);
    // Without a turn the rotation is kept exactly.
    Body(go).SetAngularVelocity(0.0f);
    Step(1);
    const Quaternionf kept = go.GetComponent<Transform>().GetRotation();
    GetPhysicsManager2D()->InterpolatePoses(0.01f, 0.02f);
    const Quaternionf now = go.GetComponent<Transform>().GetRotation();
    EXPECT_EQ(now.z, kept.z);
    EXPECT_EQ(now.w, kept.w);
}

TEST_F(PoseInterpolation2DTest, SleepingAndNonInterpolatingBodiesStayPut)
{
    Quelt::GameObject& sleeper = Mover(1);
    Quelt::GameObject& plain = Make("Plain", Vector3f(3, 0, 0), {"Rigidbody2D", "CircleCollider2D"});
    Body(plain).SetGravityScale(0.0f);
    Body(plain).SetVelocity(Vector2f(10, 0));
    Step(2);
    Body(sleeper).SetSleeping(true);
    const Vector3f a = Position(sleeper);
    const Vector3f b = Position(plain);
    // For time 0 an awake interpolated body would go back to its previous pose, so an unchanged x
    // shows that the sleeper was passed over.
    GetPhysicsManager2D()->InterpolatePoses(0.0f, 0.02f);
    EXPECT_EQ(Position(sleeper).x, a.x);
    EXPECT_EQ(Position(plain).x, b.x);
}

class ConstantForce2DTest : public Physics2DTest
{
protected:
    void SetUp() override
    {
        Physics2DTest::SetUp();
        Behaviour::InitializeClass();
    }
    void TearDown() override
    {
        // The base fixture goes first, so Behaviour's class state is still there while the base
        // cleans up.
        Physics2DTest::TearDown();
        Behaviour::CleanupClass();
    }
};

TEST_F(ConstantForce2DTest, TorqueIsInDegreeUnitsAndForcesActForOneStep)
{
    Quelt::GameObject& pushed = Make("Pushed", Vector3f(0, 0, 0), {"Rigidbody2D", "CircleCollider2D"});
    QueltStr error;
    ASSERT_NE(AddComponentByName(pushed, "ConstantForce2D", &error), nullptr) << error.c_str();
    ConstantForce2D& force = Get<ConstantForce2D>(pushed);
    force.SetTorque(90.0f);
    force.SetForce(Vector2f(3, 0));
    // The yardstick: a body with the same shape, pushed by hand with the values FixedUpdate is
    // expected to pass.
    Quelt::GameObject& manual = Make("Manual", Vector3f(5, 0, 0), {"Rigidbody2D", "CircleCollider2D"});
    for (Quelt::GameObject* go : {&pushed, &manual})
        Body(*go).SetGravityScale(0.0f);
    // Filed with the fixed behaviour manager, whose tick runs before the step.
    GetFixedBehaviourManager().Tick();
    // 90 * 0.017453292 is about 1.5707964, so both bodies get the same torque and must end up
    // turning equally fast.
    Body(manual).AddTorque(1.5707964f, 0);
    Body(manual).AddForce(Vector2f(3, 0), 0);
    Step(1);
    EXPECT_GT(Body(pushed).GetAngularVelocity(), 0.0f);
    EXPECT_FLOAT_EQ(Body(pushed).GetAngularVelocity(), Body(manual).GetAngularVelocity());
    EXPECT_FLOAT_EQ(Body(pushed).GetVelocity().x, Body(manual).GetVelocity().x);
    // A body on a child is not pushed: only one on the same game object.
    Quelt::GameObject& parent = Make("Parent", Vector3f(0, 0, 0), {});
    ASSERT_NE(AddComponentByName(parent, "Rigidbody2D", &error), nullptr) << error.c_str();
    Quelt::GameObject& child = Make("Child", Vector3f(0, 5, 0), {"Rigidbody2D", "CircleCollider2D"}, &parent);
    Body(child).SetGravityScale(0.0f);
    Body(parent).SetGravityScale(0.0f);
    Body(parent).SetSimulated(false);
    ASSERT_NE(AddComponentByName(parent, "ConstantForce2D", &error), nullptr) << error.c_str();
    // A force of 100 would show clearly in the child's velocity if it were passed down.
    Get<ConstantForce2D>(parent).SetForce(Vector2f(100, 0));
    GetFixedBehaviourManager().Tick();
    Step(1);
    EXPECT_EQ(Body(child).GetVelocity().x, 0.0f);
    // A disabled one applies nothing.
    const float w = Body(pushed).GetAngularVelocity();
    force.SetEnabled(false);
    GetFixedBehaviourManager().Tick();
    Step(1);
    // The pushed body has had two ticks by now, so a third push would raise w by about half. The
    // one percent only leaves room for slight slowing.
    EXPECT_NEAR(Body(pushed).GetAngularVelocity(), w, 0.01f * std::fabs(w));
}

TEST_F(ConstantForce2DTest, CheckConsistencyClearsWhatIsNoNumber)
{
    Quelt::GameObject& go = Make("Pushed", Vector3f(0, 0, 0), {"Rigidbody2D"});
    QueltStr error;
    ASSERT_NE(AddComponentByName(go, "ConstantForce2D", &error), nullptr) << error.c_str();
    ConstantForce2D& force = Get<ConstantForce2D>(go);
    const float nan = std::numeric_limits<float>::quiet_NaN();
    // Just one coordinate of each vector is bad. The later check on the force's y shows that the
    // good 1 is cleared along with the NaN.
    force.SetForce(Vector2f(nan, 1));
    force.SetRelativeForce(Vector2f(1, std::numeric_limits<float>::infinity()));
    force.SetTorque(nan);
    // Called by hand, since the setters do not check.
    force.CheckConsistency();
    EXPECT_EQ(force.GetForce().x, 0.0f);
    EXPECT_EQ(force.GetForce().y, 0.0f);
    EXPECT_EQ(force.GetRelativeForce().y, 0.0f);
    EXPECT_EQ(force.GetTorque(), 0.0f);
}
} // namespace constant_force_tests
