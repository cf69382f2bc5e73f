// A constant force over the Bullet kit: the body's velocity after n fixed
// steps is n steps of the force's acceleration, worked out by hand.
#include "Runtime/Physics/ConstantForce.h"
#include "Runtime/Physics/PhysicsComponentsForTests.h"
#include "Tests/Support/LogCapture.h"

#include <cmath>

namespace
{
// Builds pushed boxes and drives the fixed loop by hand, so a test decides exactly how many steps
// have run.
class ConstantForceTest : public PhysicsComponentsTest
{
protected:
    void SetUp() override
    {
        PhysicsComponentsTest::SetUp();
        Behaviour::InitializeClass();
        RunOnTheBulletKit();
    }
    void TearDown() override
    {
        // The base goes first, so its objects are torn down while the Behaviour class data still
        // exists.
        PhysicsComponentsTest::TearDown();
        Behaviour::CleanupClass();
    }
    // A unit box of mass 1 without gravity or drag, turned by yaw degrees.
    ConstantForce& Pushed(const char* name, const Vector3f& position, float yaw = 0)
    {
        Quelt::GameObject& go = Make(name, position);
        // A quaternion holds half the angle, in radians. A yaw of 90 gives half = 0.785 and the
        // rotation (0, 0.707, 0, 0.707) about the y axis.
        const float half = yaw * 0.5f * 0.017453292f;
        go.GetComponent<Transform>().SetRotation(Quaternionf(0, std::sin(half), 0, std::cos(half)));
        ConstantForce& force = Add<ConstantForce>(go);
        // Adding the force through Add has already brought the Rigidbody along, so it is fetched
        // here and not added.
        Rigidbody& body = go.GetComponent<Rigidbody>();
        Add<BoxCollider>(go);
        body.SetUseGravity(false);
        body.SetDrag(0);
        body.SetAngularDrag(0);
        body.SetMass(1);
        return force;
    }
    static Rigidbody& Body(ConstantForce& f) { return f.GetGameObject().GetComponent<Rigidbody>(); }
    // The player loop's order: fixed-update behaviours, then the step.
    void Steps(int n)
    {
        for (int i = 0; i < n; ++i)
        {
            // The tick must come first: it adds the forces that the following step integrates. The
            // other way round, the last tick would not show in the velocity and n steps would give
            // only n - 1 pushes.
            GetFixedBehaviourManager().Tick();
            manager->FixedStep();
        }
    }
};

TEST_F(ConstantForceTest, EachVectorActsInItsOwnSpaceForEveryFixedStep)
{
    // Inertia of a unit box of mass 1: 1/6 on each axis.
    struct Case
    {
        const char* what;
        Vector3f force, relativeForce, torque, relativeTorque;
        float yaw;
        // Five steps make 0.1 seconds. World torque: 0.5 / (1/6) = 3, times 0.1 is 0.3. A yaw of
        // 90 turns the body's z axis to world x and its x axis to world -z, so the relative torque
        // of 1 gives -0.6 on z. The last case adds 0.2 and 0.1 along x.
        Vector3f velocity, angular; // after 5 steps of 0.02
    } cases[] = {
        {"world force", {0, 10, 0}, {}, {}, {}, 0, {0, 1.0f, 0}, {}},
        {"relative force along a body turned 90 degrees", {}, {0, 0, 1}, {}, {}, 90, {0.1f, 0, 0}, {}},
        {"world torque", {}, {}, {0, 0.5f, 0}, {}, 90, {}, {0, 0.3f, 0}},
        {"relative torque turns with the body", {}, {}, {}, {1, 0, 0}, 90, {}, {0, 0, -0.6f}},
        {"world and relative forces add up", {2, 0, 0}, {0, 0, 1}, {}, {}, 90, {0.3f, 0, 0}, {}},
    };
    float x = 0;
    std::vector<ConstantForce*> forces;
    for (const Case& c : cases)
    {
        ConstantForce& f = Pushed(c.what, Vector3f(x, 0, 0), c.yaw);
        // The boxes share one world; 5 units between unit boxes keeps them from touching.
        x += 5;
        f.SetForce(c.force);
        f.SetRelativeForce(c.relativeForce);
        f.SetTorque(c.torque);
        f.SetRelativeTorque(c.relativeTorque);
        // Pushed in the order of the cases, so index i below matches a force with its expected
        // values.
        forces.push_back(&f);
    }
    Steps(5);
    for (size_t i = 0; i < forces.size(); ++i)
    {
        SCOPED_TRACE(cases[i].what);
        const Vector3f v = Body(*forces[i]).GetVelocity();
        const Vector3f w = Body(*forces[i]).GetAngularVelocity();
        EXPECT_NEAR(v.x, cases[i].velocity.x, 1e-4f);
        EXPECT_NEAR(v.y, cases[i].velocity.y, 1e-4f);
        EXPECT_NEAR(v.z, cases[i].velocity.z, 1e-4f);
        EXPECT_NEAR(w.x, cases[i].angular.x, 1e-4f);
        EXPECT_NEAR(w.y, cases[i].angular.y, 1e-4f);
        EXPECT_NEAR(w.z, cases[i].angular.z, 1e-4f);
    }
}

TEST_F(ConstantForceTest, ADisabledForcePushesNothingAndASetValueActsFromTheNextStep)
{
    ConstantForce& f = Pushed("Off", Vector3f(0, 0, 0));
    f.SetForce(Vector3f(0, 10, 0));
    f.SetEnabled(false);
    Steps(3);
    // An exact comparison works because nothing has pushed the body yet.
    EXPECT_EQ(Body(f).GetVelocity().y, 0.0f);
    f.SetEnabled(true);
    Steps(2);
    // Two enabled steps give 2 * 10 * 0.02 = 0.4. The three disabled steps must not have saved up
    // any push.
    EXPECT_NEAR(Body(f).GetVelocity().y, 0.4f, 1e-4f);
    // Kinematic bodies take no force.
    Body(f).SetIsKinematic(true);
    // The body was moving at 0.4 before the switch, so this also checks that the old velocity is
    // gone.
    Steps(2);
    EXPECT_NEAR(Body(f).GetVelocity().y, 0.0f, 1e-4f);
}

TEST_F(ConstantForceTest, WithoutABodyTheErrorNamesTheComponentEveryStep)
{
    Quelt::GameObject& go = Make("Bare");
    // Producing the component by hand, not through Add, is what leaves the game object without a
    // Rigidbody.
    ConstantForce* f =
        static_cast<ConstantForce*>(Object::Produce(ClassID(ConstantForce), 0, kMemBaseObject, kCreateObjectDefault));
    f->Reset();
    Quelt::GameObject::AddComponentInternal(go, f);
    f->SetForce(Vector3f(1, 0, 0));
    LogCapture log;
    // Called directly, without the manager, so exactly two updates run and two entries are
    // expected.
    f->FixedUpdate();
    f->FixedUpdate();
    ASSERT_EQ(log.Count(), 2u);
    // rfind with position 0 matches only at the start, so the test allows further text after the
    // message.
    for (const LogCapture::Entry& e : log.Entries())
        EXPECT_EQ(e.text.rfind("ConstantForce requires a Rigidbody component, but non is present.", 0), 0u) << e.text;
}
} // namespace
