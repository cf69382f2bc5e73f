// The 2D effectors: submerged areas and buoyancy against values worked out
// by hand, one-way platforms, conveyor surfaces, point and area forces, the
// collider mask, and their stored forms and setters.
#include "Runtime/Objects/ObjectBytesForTests.h"
#include "Runtime/Physics2D/Effectors2D.h"
#include "Runtime/Physics2D/Physics2DForTests.h"

#include <cmath>
#include <limits>

namespace
{
// Comparisons with NaN are false, so a clamp made of comparisons alone could let it through; this
// value checks that setters and stored data handle it.
const float kEffectorNaN = std::numeric_limits<float>::quiet_NaN();
const double kEffectorPi = 3.14159265358979;

// Fixture for effectors acting on bodies. The two InitializeClass calls come before any effector
// is made, and gravity is zero so that a measured velocity comes from the effector; tests that
// need weight set gravity themselves.
class Effectors2DTest : public Physics2DTest
{
protected:
    void SetUp() override
    {
        Physics2DTest::SetUp();
        AreaEffector2D::InitializeClass();
        PlatformEffector2D::InitializeClass();
        settings->SetGravity(Vector2f(0.0f, 0.0f));
    }
    // A static game object with an effector and a box collider used by it.
    template <class E>
    E& Field(const char* name, const Vector3f& position, const Vector2f& size, bool trigger, float degrees = 0.0f)
    {
        // Made without a Rigidbody2D, which is what keeps the field in place while bodies move
        // through it.
        Quelt::GameObject& go = Make(name, position, {});
        // A rotation about z is the quaternion (0, 0, sin(a/2), cos(a/2)), hence the half angle,
        // here turned into radians. 90 degrees gives 0.7071 for both.
        const float half = degrees * 0.5f * 0.017453292f;
        go.GetComponent<Transform>().SetRotation(Quaternionf(0.0f, 0.0f, std::sin(half), std::cos(half)));
        QueltStr error;
        E* effector = static_cast<E*>(AddComponentByName(go, E::GetClassStringStatic(), &error));
        EXPECT_NE(effector, nullptr) << error.c_str();
        BoxCollider2D* box = static_cast<BoxCollider2D*>(AddComponentByName(go, "BoxCollider2D", &error));
        box->SetSize(size);
        box->SetIsTrigger(trigger);
        // Without this flag the collider is an ordinary one and the effector beside it has nothing
        // to act on.
        box->SetUsedByEffector(true);
        return *effector;
    }
    // A dynamic circle. Its mass is the default 1 that the expected values below divide by.
    Quelt::GameObject& Ball(const char* name, const Vector3f& position, float radius = 0.25f)
    {
        Quelt::GameObject& go = Make(name, position, {"Rigidbody2D", "CircleCollider2D"});
        Get<CircleCollider2D>(go).SetRadius(radius);
        return go;
    }
    Quelt::GameObject& Crate(const char* name, const Vector3f& position, float side)
    {
        Quelt::GameObject& go = Make(name, position, {"Rigidbody2D", "BoxCollider2D"});
        Get<BoxCollider2D>(go).SetSize(Vector2f(side, side));
        return go;
    }
    static b2Vec2 Velocity(Quelt::GameObject& go) { return Body(go).GetBody()->GetLinearVelocity(); }
};

// Buoyancy -----------------------------------------------------------------------------------------

TEST(SubmergedArea2D, CirclesMatchAStripIntegrationAndBoxesHalfUnderHaveHalfTheirArea)
{
    b2CircleShape circle;
    circle.m_radius = 0.5f;
    circle.m_p.Set(0.0f, 0.0f);
    // The circle's centre is its local origin, so the rotation of 0.3 must not change the result.
    const b2Transform at(b2Vec2(1.0f, 2.0f), b2Rot(0.3f));
    // Depth counts up from the circle's lowest point at y 1.5. Up to 0.0 the circle is dry, 0.5
    // puts the surface through its centre and 0.7 puts it 0.2 above the centre.
    for (double depth : {-0.6, -0.5, -0.3, 0.0, 0.2, 0.45, 0.5, 0.7})
    {
        SCOPED_TRACE(depth);
        // The chord widths below the surface, summed in thin strips.
        const double r = 0.5, surface = 2.0 - r + depth;
        double area = 0.0, moment = 0.0;
        const int n = 200000;
        for (int i = 0; i < n; ++i)
        {
            const double y = -r + (i + 0.5) * (2.0 * r / n);
            // Strips run from the bottom upwards, so the first one above the surface ends the sum.
            if (2.0 + y > surface)
                break;
            const double strip = 2.0 * std::sqrt(r * r - y * y) * (2.0 * r / n);
            area += strip;
            // Area times world height; divided by the total area this gives the height of the
            // centroid.
            moment += strip * (2.0 + y);
        }
        b2Vec2 c;
        const float got = SubmergedArea2D(circle, at, float(surface), c);
        EXPECT_NEAR(got, area, 1e-4);
        // A dry circle has no centroid to compare, and moment / area would be 0 / 0.
        if (area > 1e-6)
        {
            EXPECT_NEAR(c.y, moment / area, 1e-3);
            EXPECT_NEAR(c.x, 1.0, 1e-6);
        }
    }
    b2PolygonShape box;
    box.SetAsBox(1.0f, 0.5f);
    for (float degrees : {0.0f, 30.0f, 45.0f, 90.0f, 137.0f})
    {
        SCOPED_TRACE(degrees);
        b2Vec2 c;
        const b2Transform xf(b2Vec2(3.0f, -1.0f), b2Rot(degrees * 0.017453292f));
        // The surface passes through the box's centre, and such a line halves a rectangle at any
        // angle: 1 of the area 2. This catches clipping that works only for upright boxes.
        EXPECT_NEAR(SubmergedArea2D(box, xf, -1.0f, c), 1.0f, 1e-5f);
        EXPECT_LT(c.y, -1.0f);
        EXPECT_NEAR(SubmergedArea2D(box, xf, 10.0f, c), 2.0f, 1e-5f);
        EXPECT_NEAR(SubmergedArea2D(box, xf, -10.0f, c), 0.0f, 1e-6f);
    }
    b2EdgeShape edge;
    edge.SetTwoSided(b2Vec2(-1, 0), b2Vec2(1, 0));
    b2Vec2 c;
    // The edge lies 5 below the surface, so the 0 comes from its having no area, not from being
    // dry.
    EXPECT_EQ(SubmergedArea2D(edge, b2Transform(b2Vec2(0, -5), b2Rot(0)), 0.0f, c), 0.0f);
}

TEST_F(Effectors2DTest, AFullySubmergedCircleGetsBuoyancyOfItsAreaDensityGravityAndScale)
{
    settings->SetGravity(Vector2f(0.0f, -10.0f));
    // The box spans y -10 to 0, and level 5 above its centre puts the surface at its top. The ball
    // at -3 with radius 0.5 is wholly under.
    BuoyancyEffector2D& water = Field<BuoyancyEffector2D>("Water", Vector3f(0, -5, 0), Vector2f(20, 10), true);
    water.SetSurfaceLevel(5.0f);
    water.SetDensity(3.0f);
    water.SetLinearDrag(0.0f);
    water.SetAngularDrag(0.0f);
    Quelt::GameObject& ball = Ball("Ball", Vector3f(0, -3, 0), 0.5f);
    // A scale other than 1 shows that buoyancy uses the body's own scaled gravity, as its weight
    // does.
    Body(ball).SetGravityScale(2.0f);
    // Effectors run before the world step, and the contact first begins inside this one. So only
    // gravity has acted here, giving -0.4, and the next step is the first with buoyancy.
    Step();
    ASSERT_EQ(water.GetContactCount(), 1u);
    const float before = Velocity(ball).y;
    Step();
    // dv = h (g s - pi R^2 rho g s / m) with m = 1.
    const double area = kEffectorPi * 0.25;
    // Area 0.7854 times 3 times 20 is 47.12 upwards against a weight of 20, so the gain is 0.02 *
    // 27.12, about 0.542.
    EXPECT_NEAR(Velocity(ball).y - before, 0.02 * (-10.0 * 2.0 + area * 3.0 * 10.0 * 2.0), 1e-4);
}

TEST_F(Effectors2DTest, ABoxFloatsAtTheDepthItsMassAndTheFluidDensityGive)
{
    settings->SetGravity(Vector2f(0.0f, -9.81f));
    BuoyancyEffector2D& water = Field<BuoyancyEffector2D>("Water", Vector3f(0, -2.5f, 0), Vector2f(20, 5), true);
    water.SetSurfaceLevel(2.5f);
    water.SetDensity(2.0f);
    // Submerged area m / rho: a unit box of mass 1 floats half under (centre
    // at the surface), one of mass 0.5 a quarter under.
    struct Case
    {
        float mass, expectedY;
    } cases[] = {{1.0f, 0.0f}, {0.5f, 0.25f}};
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.mass);
        // Starts with its bottom 0.1 above the surface at y 0, so it has to fall in and come to
        // rest.
        Quelt::GameObject& box = Crate("Box", Vector3f(0, 0.6f, 0), 1.0f);
        Body(box).SetMass(c.mass);
        // Eight seconds, long enough for the default drag to damp the bobbing to within the
        // tolerance.
        Step(400);
        EXPECT_NEAR(Body(box).GetBody()->GetPosition().y, c.expectedY, 0.01f);
        // Removed so that the next box, made at the same place, does not collide with it.
        Destroy(box);
    }
}

// Platform -----------------------------------------------------------------------------------------

TEST_F(Effectors2DTest, AOneWayPlatformPassesBodiesFromBelowUntilTheirContactEnds)
{
    settings->SetGravity(Vector2f(0.0f, -9.81f));
    Field<PlatformEffector2D>("Platform", Vector3f(0, 0, 0), Vector2f(4, 0.2f), false);
    struct Case
    {
        const char* name;
        float startY, upward;
        // A value of -100, here or in endLow, leaves that bound without effect.
        float highestAbove; // the highest point reached is above this
        float endLow, endHigh;
    } cases[] = {
        // Dropped from above: lands on the top face (0.1 + 0.25).
        {"FromAbove", 1.0f, 0.0f, -100.0f, 0.34f, 0.36f},
        // Thrown up through it (apex about 2.26): lands on top afterwards.
        {"Through", -1.0f, 8.0f, 2.0f, 0.34f, 0.36f},
        // Reaching into it from below and falling back: passes down again.
        {"IntoAndBack", -1.0f, 4.43f, -0.1f, -100.0f, -1.5f},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        Quelt::GameObject& ball = Ball(c.name, Vector3f(0, c.startY, 0));
        // A speed of 4.43 rises 4.43^2 / 19.62 = 1.0, so the third ball turns at about y 0, inside
        // the platform. Judging it again there, now falling, would hold it; the decision made on
        // entry has to last.
        Body(ball).SetVelocity(Vector2f(0.0f, c.upward));
        float highest = c.startY;
        for (int i = 0; i < 150; ++i)
        {
            Step();
            // Sampled after each step, because the final position says nothing of how high the
            // ball went.
            highest = std::max(highest, Body(ball).GetBody()->GetPosition().y);
        }
        EXPECT_GT(highest, c.highestAbove);
        const float y = Body(ball).GetBody()->GetPosition().y;
        EXPECT_GT(y, c.endLow);
        EXPECT_LT(y, c.endHigh);
        Destroy(ball);
    }
}

TEST_F(Effectors2DTest, APlatformSettingReevaluatesTouchingContacts)
{
    PlatformEffector2D& platform = Field<PlatformEffector2D>("Platform", Vector3f(0, 0, 0), Vector2f(4, 0.2f), false);
    platform.SetUseOneWay(false);
    // Pushed up against the bottom face: blocked while one-way is off.
    Quelt::GameObject& ball = Ball("Ball", Vector3f(0, -0.6f, 0));
    for (int i = 0; i < 30; ++i)
    {
        // The speed is set again before every step, as the solver takes it away when the ball is
        // blocked. The ball stops at -0.1 - 0.25 = -0.35.
        Body(ball).SetVelocity(Vector2f(0.0f, 1.0f));
        Step();
    }
    EXPECT_NEAR(Body(ball).GetBody()->GetPosition().y, -0.35f, 0.01f);
    // Switched on, the touching contact meets the one-way rule again: the
    // ball, coming from below, passes.
    platform.SetUseOneWay(true);
    // 1.2 seconds at speed 1 would lift the ball from -0.35 to 0.85, well past the bound of 0.5.
    // The contact is the one already touching when the setting changed.
    for (int i = 0; i < 60; ++i)
    {
        Body(ball).SetVelocity(Vector2f(0.0f, 1.0f));
        Step();
    }
    EXPECT_GT(Body(ball).GetBody()->GetPosition().y, 0.5f);
}

TEST_F(Effectors2DTest, APlatformsSidesLoseTheirFrictionUnlessSideFrictionIsOn)
{
    settings->SetGravity(Vector2f(0.0f, -9.81f));
    for (bool sideFriction : {false, true})
    {
        SCOPED_TRACE(sideFriction);
        // The right side is at x 1, where the ball of radius 0.25 at 1.25 just touches. The height
        // of 40 keeps the ball beside the wall while it falls about 3 units.
        PlatformEffector2D& platform = Field<PlatformEffector2D>("Wall", Vector3f(0, 0, 0), Vector2f(2, 40), false);
        // Off, so that the side contact is solved and not let through by the one-way rule.
        platform.SetUseOneWay(false);
        platform.SetUseSideFriction(sideFriction);
        // A ball of mass 1 that cannot roll, pressed against the right side
        // with 20.
        Quelt::GameObject& ball = Ball("Ball", Vector3f(1.25f, 0, 0));
        // A free ball would roll down the side, and the friction would turn it rather than hold
        // it.
        Body(ball).SetFreezeRotation(true);
        for (int i = 0; i < 40; ++i)
        {
            Body(ball).AddForce(Vector2f(-20.0f, 0.0f), 0);
            Step();
        }
        // Without friction it falls freely for 0.8 s; with the mixed
        // friction 0.4 the wall holds 8 of its weight of 9.81.
        const float vy = Body(ball).GetVelocity().y;
        // 40 steps make 0.8 s. Friction 0.4 times the press of 20 gives 8, leaving 1.81 * 0.8 =
        // 1.45 downwards; without friction the speed is 7.85.
        EXPECT_NEAR(vy, (sideFriction ? -(9.81f - 8.0f) : -9.81f) * 0.8f, 0.1f);
        Destroy(ball);
        // The next case makes its wall at the same place, so this one has to go first.
        Destroy(platform.GetGameObject());
    }
}

TEST_F(Effectors2DTest, WithGroupingABodyPassingOneColliderPassesThePlatformsOthers)
{
    for (bool grouping : {false, true})
    {
        SCOPED_TRACE(grouping);
        // A floor (x -2 to 2 at y 0) and a wall (x 0.9 to 1.1, y -1 to 1) of
        // one platform. A ball rising through the floor from below meets the
        // wall's side while still inside the floor.
        PlatformEffector2D& platform =
            Field<PlatformEffector2D>("Platform", Vector3f(0, 0, 0), Vector2f(4, 0.2f), false);
        platform.SetUseOneWayGrouping(grouping);
        QueltStr error;
        BoxCollider2D* wall =
            static_cast<BoxCollider2D*>(AddComponentByName(platform.GetGameObject(), "BoxCollider2D", &error));
        wall->SetSize(Vector2f(0.2f, 2.0f));
        wall->SetOffset(Vector2f(1.0f, 0.0f));
        wall->SetUsedByEffector(true);
        // At velocity (3, 3) the ball enters the floor at x 0.15 and meets the wall after 0.38 s
        // at (0.65, 0.15). Its lowest point is then at -0.1, still inside the floor, so the floor
        // contact that grouping relies on exists.
        Quelt::GameObject& ball = Ball("Ball", Vector3f(-0.5f, -1.0f, 0));
        // 0.7 s: still below the wall's top (its centre below 1.25).
        for (int i = 0; i < 35; ++i)
        {
            // Set before each step, so a ball stopped by the wall keeps pressing against it rather
            // than drifting off.
            Body(ball).SetVelocity(Vector2f(3.0f, 3.0f));
            Step();
        }
        // Unhindered, the ball ends at -0.5 + 3 * 0.7 = 1.6. Blocked, it stays at 0.65, the wall's
        // left side at 0.9 less the radius.
        const float x = Body(ball).GetBody()->GetPosition().x;
        if (grouping)
            EXPECT_NEAR(x, -0.5f + 3.0f * 0.7f, 0.02f);
        else
            EXPECT_NEAR(x, 0.65f, 0.02f);
        Destroy(ball);
        Destroy(platform.GetGameObject());
    }
}

// Surface ------------------------------------------------------------------------------------------

TEST_F(Effectors2DTest, ASurfaceEffectorDrivesTheSpeedAlongItsSurfaceFlatAndOnASlope)
{
    settings->SetGravity(Vector2f(0.0f, -9.81f));
    for (float degrees : {0.0f, 45.0f, -30.0f})
    {
        SCOPED_TRACE(degrees);
        SurfaceEffector2D& belt = Field<SurfaceEffector2D>("Belt", Vector3f(0, 0, 0), Vector2f(20, 1), false, degrees);
        belt.SetSpeed(3.0f);
        // At scale 1 a single update makes up the whole speed difference, which allows the exact
        // comparison below.
        belt.SetForceScale(1.0f);
        const float a = degrees * 0.017453292f;
        // A crate resting on the belt's top face.
        Quelt::GameObject& crate = Crate("Crate", Vector3f(-std::sin(a) * 0.75f, std::cos(a) * 0.75f, 0), 0.5f);
        crate.GetComponent<Transform>().SetRotation(Quaternionf(0, 0, std::sin(a * 0.5f), std::cos(a * 0.5f)));
        // The contact has to be touching and recorded before the effector can act on the crate.
        Step(3);
        ASSERT_GE(belt.GetContactCount(), 1u);
        // A known velocity with parts both along and across the slope, to show which of them the
        // belt changes.
        Body(crate).SetVelocity(Vector2f(0.5f, -0.2f));
        // Called directly rather than through Step, so gravity and the contact solver do not alter
        // the velocity before it is read.
        belt.UpdateEffector(0.02f);
        const b2Vec2 v = Velocity(crate);
        // Along the surface exactly the belt's speed; across it unchanged.
        const b2Vec2 t(std::cos(a), std::sin(a)), n(-std::sin(a), std::cos(a));
        EXPECT_NEAR(b2Dot(v, t), 3.0f, 1e-4f);
        EXPECT_NEAR(b2Dot(v, n), b2Dot(b2Vec2(0.5f, -0.2f), n), 1e-4f);
        // Turning friction off zeroes it on the touching contact.
        belt.SetUseFriction(false);
        // No step runs between the setter and this check, so the setter itself must have written
        // to the contact.
        EXPECT_EQ(belt.GetContacts()[0].contact->GetFriction(), 0.0f);
        Destroy(crate);
        Destroy(belt.GetGameObject());
    }
}

// Point and area ------------------------------------------------------------------------------------

TEST_F(Effectors2DTest, InverseDistanceForcesNeverAmplify)
{
    // At 0.5 a plain 1/d would double the force and 1/d^2 would make it four times as large; the
    // expected -0.2 shows that neither happens. At 3 the same force falls to a third and a ninth.
    struct Case
    {
        int mode;
        float x;
        double expectedVelocity; // dv = h F / m; the default -10 attracts
    } cases[] = {
        {0, 0.5f, -0.2},
        {1, 0.5f, -0.2},
        {2, 0.5f, -0.2},
        {1, 3.0f, -0.2 / 3.0},
        {2, 3.0f, -0.2 / 9.0},
        // Any other mode: the unit direction away from the source, unscaled.
        {7, 3.0f, 0.02},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(testing::Message() << c.mode << " at " << c.x);
        PointEffector2D& point = Field<PointEffector2D>("Source", Vector3f(0, 0, 0), Vector2f(10, 10), true);
        point.SetForceMode(c.mode);
        EXPECT_EQ(point.GetForceMode(), c.mode);
        Quelt::GameObject& ball = Ball("Ball", Vector3f(c.x, 0, 0));
        // This step only makes the contact; the force acts in the next one, so the velocity comes
        // from a single push.
        Step();
        ASSERT_EQ(point.GetContactCount(), 1u);
        Step();
        EXPECT_NEAR(Velocity(ball).x, c.expectedVelocity, 1e-5);
        EXPECT_NEAR(Velocity(ball).y, 0.0, 1e-6);
        Destroy(ball);
        Destroy(point.GetGameObject());
    }
}

TEST_F(Effectors2DTest, APointEffectorsSourceIsItsOriginOrItsShapesCentre)
{
    struct Case
    {
        int source;
        double expected; // -10 attracts: dv = h F / m
    } cases[] = {{0, -0.2}, {1, 0.2}};
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.source);
        PointEffector2D& point = Field<PointEffector2D>("Source", Vector3f(0, 0, 0), Vector2f(10, 10), true);
        // The shape's centre lies at (2, 0); the ball between it and the origin.
        Get<BoxCollider2D>(point.GetGameObject()).SetOffset(Vector2f(2.0f, 0.0f));
        point.SetForceSource(c.source);
        // The ball is 1 from both the origin and the shape's centre, so the two pulls are equal in
        // size and the sign alone tells which source was used.
        Quelt::GameObject& ball = Ball("Ball", Vector3f(1, 0, 0));
        Step(2);
        EXPECT_NEAR(Velocity(ball).x, c.expected, 1e-5);
        Destroy(ball);
        Destroy(point.GetGameObject());
    }
}

TEST_F(Effectors2DTest, AnAreaEffectorRotatedNinetyDegreesPushesAlongWorldUp)
{
    AreaEffector2D& area = Field<AreaEffector2D>("Wind", Vector3f(0, 0, 0), Vector2f(10, 10), true, 90.0f);
    Quelt::GameObject& ball = Ball("Ball", Vector3f(1, 1, 0));
    // One step records the contact, the second pushes: 0.02 * 10 = 0.2.
    Step(2);
    EXPECT_NEAR(Velocity(ball).x, 0.0f, 1e-5f);
    EXPECT_NEAR(Velocity(ball).y, 0.2f, 1e-5f);
    // With the global angle the rotation is not used: along +X.
    area.SetUseGlobalAngle(true);
    // Adds 0.2 along x to the upward speed the ball already has; only x is checked.
    Step();
    EXPECT_NEAR(Velocity(ball).x, 0.2f, 1e-5f);
    // A kinematic body gets drag but no force.
    area.SetDrag(1.0f);
    Body(ball).SetIsKinematic(true);
    // The body's contacts are made again, touching from the second step.
    Step(2);
    EXPECT_EQ(area.GetContactCount(), 1u);
    // Set after the contact exists again, so drag acts on the speed of 1 exactly once.
    Body(ball).SetVelocity(Vector2f(1.0f, 0.0f));
    Step();
    // Drag divides by 1 + 0.02 * 1, giving 0.9804. A force on the kinematic body would have added
    // 0.2 to it.
    EXPECT_NEAR(Velocity(ball).x, 1.0f / 1.02f, 1e-5f);
}

TEST_F(Effectors2DTest, ADisabledEffectorRecordsContactsAndActsOnThemOnceEnabled)
{
    AreaEffector2D& area = Field<AreaEffector2D>("Wind", Vector3f(0, 0, 0), Vector2f(10, 10), true);
    // Disabling stops the stepping, not the recording. Otherwise a body already inside would be
    // missed on enabling, since its contact would not begin again.
    area.SetEnabled(false);
    Quelt::GameObject& ball = Ball("Ball", Vector3f(1, 1, 0));
    Step(3);
    EXPECT_EQ(area.GetContactCount(), 1u);
    EXPECT_EQ(Velocity(ball).x, 0.0f);
    area.SetEnabled(true);
    // One step is enough to push here, because the record was made while the effector was
    // disabled.
    Step();
    EXPECT_NEAR(Velocity(ball).x, 0.2f, 1e-5f);
    // Leaving the area ends the record.
    Body(ball).SetPosition(Vector2f(50.0f, 0.0f));
    Step(2);
    EXPECT_EQ(area.GetContactCount(), 0u);
}

TEST_F(Effectors2DTest, TheColliderMaskDecidesForTheEffectorsColliders)
{
    AreaEffector2D& area = Field<AreaEffector2D>("Wind", Vector3f(0, 0, 0), Vector2f(10, 10), true);
    Quelt::GameObject& ball = Ball("Ball", Vector3f(1, 1, 0));
    ball.SetLayer(8);
    // Every layer but the ball's.
    area.SetColliderMask(~(1u << 8));
    Step(2);
    EXPECT_EQ(area.GetContactCount(), 0u);
    EXPECT_NEAR(Velocity(ball).x, 0.0f, 1e-6f);
    // The ball is already inside, so the new mask must have the rejected pair filtered again;
    // waiting for the ball to move in would leave the count at 0.
    area.SetColliderMask(0xFFFFFFFFu);
    Step(2);
    EXPECT_EQ(area.GetContactCount(), 1u);
    // An effector whose colliders are not used by it never acts.
    Get<BoxCollider2D>(area.GetGameObject()).SetUsedByEffector(false);
    area.SetColliderMask(0xFFFFFFFFu);
    // A fresh ball rather than the first one, which has already been pushed by the area.
    Quelt::GameObject& other = Ball("Other", Vector3f(-1, -1, 0));
    Step(2);
    EXPECT_NEAR(Velocity(other).x, 0.0f, 1e-6f);
}

// Setters and stored forms ---------------------------------------------------------------------------

TEST_F(Effectors2DTest, SettersClampAndKeepTheOldValueForNonFiniteInput)
{
    BuoyancyEffector2D& water = Field<BuoyancyEffector2D>("Water", Vector3f(0, 0, 0), Vector2f(1, 1), true);
    water.SetDensity(-3.0f);
    EXPECT_EQ(water.GetDensity(), 0.0f);
    // A value other than 0 is set first; otherwise a NaN clamped to 0 would look the same as the
    // old value being kept.
    water.SetDensity(4.0f);
    water.SetDensity(kEffectorNaN);
    EXPECT_EQ(water.GetDensity(), 4.0f);
    water.SetFlowAngle(400.0f);
    // Clamped to just under a full turn; wrapping would have given 40.
    EXPECT_FLOAT_EQ(water.GetFlowAngle(), 359.99990845f);
    PlatformEffector2D& platform = Field<PlatformEffector2D>("Platform", Vector3f(5, 0, 0), Vector2f(1, 1), false);
    platform.SetSurfaceArc(-5.0f);
    EXPECT_EQ(platform.GetSurfaceArc(), 0.0f);
    platform.SetSideArc(200.0f);
    EXPECT_EQ(platform.GetSideArc(), 180.0f);
    platform.SetSideArc(kEffectorNaN);
    EXPECT_EQ(platform.GetSideArc(), 180.0f);
    SurfaceEffector2D& belt = Field<SurfaceEffector2D>("Belt", Vector3f(10, 0, 0), Vector2f(1, 1), false);
    belt.SetForceScale(3.0f);
    EXPECT_EQ(belt.GetForceScale(), 1.0f);
    PointEffector2D& point = Field<PointEffector2D>("Point", Vector3f(15, 0, 0), Vector2f(1, 1), true);
    point.SetDistanceScale(0.0f);
    EXPECT_FLOAT_EQ(point.GetDistanceScale(), 0.0001f);
    // The list's type is spelled out because the four pointers have different types and share only
    // the base.
    for (Effector2D* e : std::initializer_list<Effector2D*>{&water, &platform, &belt, &point})
    {
        EXPECT_TRUE(e->GetRequiresCollider());
        // For two bools, unequal means exactly one is true: an effector is meant for triggers or
        // for solid colliders, not both.
        EXPECT_NE(e->GetDesignedForTrigger(), e->GetDesignedForNonTrigger());
    }
}

// An older area effector's fields under their old names, for writing bytes the current class must
// read. It has no global angle field, and its drag and target are bad on purpose.
struct StoredAreaV1 : StoredBehaviourFields
{
    float direction = 45.0f;
    float drag = kEffectorNaN;
    uint8_t target = 9;
    static const char* GetTypeString() { return "AreaEffector2D"; }
    static bool MightContainPPtr() { return false; }
    static bool AllowTransferOptimization() { return false; }
    template <class T> void Transfer(T& transfer)
    {
        // Written into the stored form, so the reader can tell this layout from the current one.
        transfer.SetVersion(1);
        TransferBehaviour(transfer);
        transfer.Transfer(direction, "m_ForceDirection");
        transfer.Transfer(drag, "m_Drag");
        transfer.Transfer(target, "m_ForceTarget");
        transfer.Align();
    }
};

// The same for a platform effector, with no version set. The variance of 250 lies beyond the 180
// allowed.
struct StoredPlatformOld : StoredBehaviourFields
{
    bool oneWay = false;
    float variance = 250.0f;
    static const char* GetTypeString() { return "PlatformEffector2D"; }
    static bool MightContainPPtr() { return false; }
    static bool AllowTransferOptimization() { return false; }
    template <class T> void Transfer(T& transfer)
    {
        TransferBehaviour(transfer);
        transfer.Transfer(oneWay, "m_OneWay");
        // Pads after the one-byte bool so that the float behind it starts aligned.
        transfer.Align();
        transfer.Transfer(variance, "m_SideAngleVariance");
    }
};

TEST_F(Effectors2DTest, OldEffectorFormsReadThroughTheirOldNamesAndDamagedValuesGetTheChecks)
{
    {
        StoredAreaV1 old;
        TypeTree tree(kMemTypeTree);
        std::vector<uint8_t> bytes;
        BuildStoredForm(old, tree, bytes);
        AreaEffector2D* area = static_cast<AreaEffector2D*>(
            Object::Produce(ClassID(AreaEffector2D), 0, kMemBaseObject, kCreateObjectDefault));
        // Reset comes before the read, so fields absent from the old form hold their defaults
        // instead of whatever was in memory.
        area->Reset();
        // The stored layout differs from the class's own; that difference must not be reported as
        // damage.
        EXPECT_FALSE(ReadObjectBytesTolerantly(tree, bytes, *area).corrupted);
        area->CheckConsistency();
        EXPECT_EQ(area->GetForceAngle(), 45.0f);
        // The old form meant a world direction, so reading it turns the flag on, though a new
        // effector starts with it off.
        EXPECT_TRUE(area->GetUseGlobalAngle());
        // Unlike the setter, which keeps the old value for NaN, the check falls back to 0.
        EXPECT_EQ(area->GetDrag(), 0.0f);
        EXPECT_EQ(area->GetForceTarget(), 0);
        DestroySingleObject(area);
    }
    {
        StoredPlatformOld old;
        TypeTree tree(kMemTypeTree);
        std::vector<uint8_t> bytes;
        BuildStoredForm(old, tree, bytes);
        PlatformEffector2D* platform = static_cast<PlatformEffector2D*>(
            Object::Produce(ClassID(PlatformEffector2D), 0, kMemBaseObject, kCreateObjectDefault));
        platform->Reset();
        ReadObjectBytesTolerantly(tree, bytes, *platform);
        platform->CheckConsistency();
        // One-way is on by default, so the false can only have come through the old name.
        EXPECT_FALSE(platform->GetUseOneWay());
        EXPECT_EQ(platform->GetSideArc(), 180.0f);
        DestroySingleObject(platform);
    }
    // Round trips in both byte orders.
    SurfaceEffector2D* belt = static_cast<SurfaceEffector2D*>(
        Object::Produce(ClassID(SurfaceEffector2D), 0, kMemBaseObject, kCreateObjectDefault));
    belt->Reset();
    belt->SetSpeed(-4.0f);
    belt->SetUseBounce(false);
    belt->SetColliderMask(0x0F0Fu);
    SurfaceEffector2D* copy = static_cast<SurfaceEffector2D*>(
        Object::Produce(ClassID(SurfaceEffector2D), 0, kMemBaseObject, kCreateObjectDefault));
    ReadObjectBytes<true>(WriteObjectBytes<true>(*belt), *copy);
    EXPECT_EQ(copy->GetSpeed(), -4.0f);
    EXPECT_FALSE(copy->GetUseBounce());
    // The mask belongs to Effector2D, so this shows that the base class's fields are stored along
    // with the derived ones.
    EXPECT_EQ(copy->GetColliderMask(), 0x0F0Fu);
    // Neither object was added to a game object, so nothing else destroys them.
    DestroySingleObject(belt);
    DestroySingleObject(copy);
}
} // namespace
