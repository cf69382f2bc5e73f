/*
 * Builds small scenes and checks the 2D physics engine against them, from the pair hash and pair
 * table up to whole steps of the Box2D world. The world tests share one pattern: Make creates
 * objects, Body and Get reach their components, Step advances the simulation, and the result is
 * read from the components, from Box2D itself or from the messages collected in received. The
 * world, the settings, the player loop hooks, received and gAfterMessage are shared state, so a
 * test that tears one down or loops over cases puts it back before it goes on. Expected numbers
 * are worked from a fixed step of 0.02 seconds.
 */
#include "Runtime/Physics2D/Physics2DForTests.h"
#include "Runtime/Objects/RootMotionRecord.h"
#include "Runtime/Player/PlayerLoopCallbacks.h"
#include "Tests/Support/LogCapture.h"

#include <algorithm>
#include <chrono>
#include <cmath>
#include <limits>
#include <set>
#include <string>

namespace
{
// NaN fails every ordered comparison, so a clamp has to handle it on purpose. The clamping setters
// tested here must turn it into their lower limit, while gravity refuses it altogether.
const float kNaN = std::numeric_limits<float>::quiet_NaN();
const float kInf = std::numeric_limits<float>::infinity();

// Takes the list by value, so the caller's messages keep their order. It serves the checks where
// the order of the two sides of a pair doesn't matter.
std::vector<std::string> Sorted(std::vector<std::string> list)
{
    std::sort(list.begin(), list.end());
    return list;
}

// For (1, 2) the steps give 0x7ED56D17, then 0xB9B4A0F3, then 0x069F2704 and at last 0xE40F8370.
// The order in which contacts are dispatched rests on this hash, so a changed constant also
// changes which callback runs first.
TEST(ColliderPairHash, TheHashFollowsItsFourSteps)
{
    // Worked out by hand from the four steps (32-bit wrap-around).
    EXPECT_EQ(HashColliderPair(1, 2), 0xE40F8370u);
    EXPECT_EQ(HashColliderPair(100, 200), 0x6F786B12u);
    // The very first step wraps here: 0xFFFFFFFF times 4097 is -4097 modulo 2^32, which makes h
    // 0x7ED54D15.
    EXPECT_EQ(HashColliderPair(0xFFFFFFFFu, 7), 0xEC332191u);
}

TEST(ColliderPairTable, GrowsBeforeHalfFullAndShrinksAfterErasures)
{
    // A plain TEST has no fixture behind it, so the object model is set up here, before the first
    // Produce.
    EnsureObjectModelForTests();
    std::vector<Collider2D*> colliders;
    // 34 colliders make 17 separate pairs: 15 fill the table, the 16th makes it grow and the 17th
    // makes it shrink.
    for (int i = 0; i < 34; ++i)
        colliders.push_back(
            static_cast<Collider2D*>(Object::Produce(ClassID(BoxCollider2D), 0, kMemBaseObject, kCreateObjectDefault)));
    ColliderPairTable<int> table;
    EXPECT_EQ(table.bucket_count(), 32u);
    // The colliders go in as (odd, even) while the lookups and erasures below mostly pass (even,
    // odd), so the key must come out the same for both orders.
    for (int i = 0; i < 15; ++i)
        table.FindOrInsert(MakeColliderPairKey(colliders[2 * i + 1], colliders[2 * i])).value = i;
    EXPECT_EQ(table.bucket_count(), 32u);
    // The 16th would make the table half full: rebuilt at 64 first.
    table.FindOrInsert(MakeColliderPairKey(colliders[30], colliders[31]));
    EXPECT_EQ(table.bucket_count(), 64u);
    // Pair 3 went in while the table had 32 buckets, so finding its value now shows that the
    // rebuild carried the entries over.
    EXPECT_EQ(*table.FindValue(MakeColliderPairKey(colliders[6], colliders[7])), 3);
    // Erases pairs 0 to 13, which leaves pair 14 (colliders 28 and 29) and the pair of 30 and 31.
    for (int i = 0; i < 14; ++i)
        EXPECT_TRUE(table.Erase(MakeColliderPairKey(colliders[2 * i], colliders[2 * i + 1])));
    EXPECT_EQ(table.size(), 2u);
    // An erasure never resizes the table by itself; only an insertion does, so the bucket count is
    // still 64 with two live entries.
    EXPECT_EQ(table.bucket_count(), 64u);
    // The next insertion first shrinks below a fifth live.
    table.FindOrInsert(MakeColliderPairKey(colliders[32], colliders[33]));
    // Two live entries are below a fifth of 64 (12.8), so the table was rebuilt at 32 before the
    // third went in.
    EXPECT_EQ(table.bucket_count(), 32u);
    EXPECT_EQ(table.size(), 3u);
    EXPECT_EQ(*table.FindValue(MakeColliderPairKey(colliders[29], colliders[28])), 14);
    EXPECT_EQ(table.FindValue(MakeColliderPairKey(colliders[0], colliders[1])), nullptr);
    // These colliders came straight from Produce and belong to no scene object, so the test has to
    // destroy each one itself.
    for (Collider2D* c : colliders)
        DestroySingleObject(c);
}

// Adds nothing to Physics2DTest; it only gives these tests a suite name of their own.
class Physics2DWorldTest : public Physics2DTest
{
};

TEST_F(Physics2DWorldTest, TheWorldStartsWithItsGroundBodyAndHooks)
{
    ASSERT_NE(GetBox2DWorld(), nullptr);
    ASSERT_NE(GetGroundBody(), nullptr);
    EXPECT_EQ(GetGroundBody()->GetType(), b2_staticBody);
    EXPECT_EQ(GetGroundBody()->GetUserData().pointer, 0u);
    // The ground body is the only one counted here, which is why later tests expect 2 after adding
    // a single rigid body.
    EXPECT_EQ(GetBox2DWorld()->GetBodyCount(), 1);
    EXPECT_NE(gPlayerLoopCallbacks.Physics2DFixedUpdate, nullptr);
    EXPECT_NE(gPlayerLoopCallbacks.Physics2DUpdate, nullptr);
    EXPECT_EQ(GetIPhysics2D(), GetPhysicsManager2D());
    EXPECT_EQ(GetBox2DWorld()->GetGravity().y, -9.81f);
}

TEST_F(Physics2DWorldTest, TheHooksGoWithTheWorld)
{
    Physics2DSettings::CleanupClass();
    EXPECT_EQ(GetBox2DWorld(), nullptr);
    EXPECT_EQ(gPlayerLoopCallbacks.Physics2DFixedUpdate, nullptr);
    EXPECT_EQ(gPlayerLoopCallbacks.Physics2DUpdate, nullptr);
    // Puts back the world and the hooks that CleanupClass removed, so nothing that runs afterwards
    // meets a null world.
    Physics2DSettings::InitializeClass();
}

TEST_F(Physics2DWorldTest, AWorldEmptiedOfWhatItHeldIsReplacedBeforeItTakesMore)
{
    // Each row describes what the world held before the next object arrives, and whether that
    // arrival must swap the world for a new one. A swap is due only when something was in the
    // world and nothing is left.
    struct Case
    {
        const char* name;
        bool held;         // a body went in and out before
        bool floorStays;   // a static collider outlives it
        const char* added; // what goes in next
        bool replaced;
    };
    const Case cases[] = {
        {"fresh world, body", false, false, "Rigidbody2D", false},
        {"emptied world, body", true, false, "Rigidbody2D", true},
        {"emptied world, static collider", true, false, "BoxCollider2D", true},
        {"floor still there, body", true, true, "Rigidbody2D", false},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        RecreateEmptyWorld2D();
        // Clears the mark of earlier use by hand, so that each row starts from a world that counts
        // as fresh whatever the row before did with it.
        GetPhysicsWorld2D()->used = false;
        settings->SetGravity(Vector2f(0.0f, -5.0f));
        // The floor is static and ten units down, so it keeps the world from being empty without
        // ever touching what is added at the origin.
        Quelt::GameObject* floor = c.floorStays ? &Make("Floor", Vector3f(0, -10, 0), {"BoxCollider2D"}) : nullptr;
        if (c.held)
            Destroy(Make("Old", Vector3f(0, 0, 0), {"Rigidbody2D", "BoxCollider2D"}));
        // A mark that only the old world carries: Box2D's default is on.
        GetBox2DWorld()->SetAllowSleeping(false);
        Quelt::GameObject& added = Make("New", Vector3f(0, 0, 0), {c.added});
        b2World* world = GetBox2DWorld();
        // A new world comes with sleeping allowed again and the old one still has it switched off,
        // so the flag tells the two apart. Comparing pointers would not do, because a new world
        // may get the address of the old one.
        EXPECT_EQ(world->GetAllowSleeping(), c.replaced);
        // Gravity was set before any swap, so a replacement world has to take it from the
        // settings.
        EXPECT_EQ(world->GetGravity().y, -5.0f);
        // A Rigidbody2D brings a body of its own next to the ground body, 2 in all. A collider
        // without one only adds a fixture to the ground body, so the count stays 1.
        EXPECT_EQ(world->GetBodyCount(), c.added == std::string("Rigidbody2D") ? 2 : 1);
        if (c.added == std::string("Rigidbody2D"))
        {
            Step(5);
            EXPECT_LT(Get<Transform>(added).GetPosition().y, 0.0f);
        }
        else
            EXPECT_EQ(GetGroundBody()->GetFixtureList(), Get<BoxCollider2D>(added).GetFixtures()[0]);
        Destroy(added);
        // The floor has to go as well, or RecreateEmptyWorld2D would find the world occupied in
        // the next row.
        if (floor != nullptr)
            Destroy(*floor);
    }
}

TEST_F(Physics2DWorldTest, AnEmptyWorldIsReplacedWithTheSettingsGravityAndAFullOneStays)
{
    settings->SetGravity(Vector2f(1.0f, -3.0f));
    b2World* before = GetBox2DWorld();
    RecreateEmptyWorld2D();
    EXPECT_EQ(GetBox2DWorld()->GetGravity().x, 1.0f);
    EXPECT_EQ(GetBox2DWorld()->GetGravity().y, -3.0f);
    (void)before;
    Make("Body", Vector3f(0, 0, 0), {"Rigidbody2D"});
    b2World* full = GetBox2DWorld();
    RecreateEmptyWorld2D();
    // The world now holds a body, so the call must leave it alone: the pointer is the same and
    // both bodies are still in it.
    EXPECT_EQ(GetBox2DWorld(), full);
    EXPECT_EQ(full->GetBodyCount(), 2);
}

// Settings ----------------------------------------------------------------------------------

TEST_F(Physics2DWorldTest, TuningSettersClampAndReachBox2D)
{
    // One row for each value set: what goes in, what the setting keeps after clamping, and what
    // then arrives in the Box2D global. The two results can differ in unit: 8 degrees become 8 *
    // 0.017453292 = 0.13962634 radians, and a translation speed of 4 is held as its square, 16.
    struct Case
    {
        Physics2DSettings::TuningValue which;
        float in, stored;
        // Points at the Box2D variable fed by the setting, so the loop can read it after the
        // setter has run.
        float* box2d;
        float box2dValue;
    } cases[] = {
        {Physics2DSettings::kMinPenetrationForPenalty, 5.0f, 1.0f, &b2_polygonRadius, 1.0f},
        {Physics2DSettings::kMinPenetrationForPenalty, 0.0f, 0.0001f, &b2_polygonRadius, 0.0001f},
        {Physics2DSettings::kMinPenetrationForPenalty, kNaN, 0.0001f, &b2_polygonRadius, 0.0001f},
        {Physics2DSettings::kMaxAngularCorrection, 8.0f, 8.0f, &b2_maxAngularCorrection, 0.13962634f},
        {Physics2DSettings::kVelocityThreshold, 3.0e9f, 1000000.0f, &b2_velocityThreshold, 1000000.0f},
        {Physics2DSettings::kMaxTranslationSpeed, 4.0f, 4.0f, &b2_maxTranslationSquared, 16.0f},
        {Physics2DSettings::kAngularSleepTolerance, -kInf, 0.0001f, &b2_angularSleepTolerance, 0.0001f * 0.017453292f},
    };
    for (const Case& c : cases)
    {
        settings->SetTuningValue(c.which, c.in);
        EXPECT_EQ(settings->GetTuningValue(c.which), c.stored) << c.in;
        EXPECT_FLOAT_EQ(*c.box2d, c.box2dValue) << c.in;
    }
    // The Box2D values are globals that outlive the test, and the rows above left extreme numbers
    // in them. Reset must write the defaults through to Box2D, not only to the settings object.
    settings->Reset();
    EXPECT_FLOAT_EQ(b2_polygonRadius, 0.01f);
    // A solver pass count below one is raised to 1, for zero as for negative input.
    for (int bad : {0, -3})
    {
        settings->SetVelocityIterations(bad);
        settings->SetPositionIterations(bad);
        EXPECT_EQ(settings->GetVelocityIterations(), 1);
        EXPECT_EQ(settings->GetPositionIterations(), 1);
    }
}

TEST_F(Physics2DWorldTest, TheLayerMatrixStaysSymmetricAndRefusesLayersOutOfRange)
{
    // A reference to the live matrix, so the later checks see each change without fetching it
    // again. There is one 32-bit word for each layer, and bit n of word m is set while layers m
    // and n collide.
    const dynamic_array<uint32_t>& m = settings->GetLayerCollisionMatrix();
    ASSERT_EQ(m.size(), 32u);
    EXPECT_TRUE(std::all_of(m.begin(), m.end(), [](uint32_t w) { return w == 0xFFFFFFFFu; }));
    settings->IgnoreLayerCollision(3, 5, true);
    // One call clears two bits: bit 5 of row 3 (0xFFFFFFDF) and bit 3 of row 5 (0xFFFFFFF7). If
    // only one were cleared, the answer would depend on the order in which the layers are asked
    // for.
    EXPECT_EQ(m[3], ~(1u << 5));
    EXPECT_EQ(m[5], ~(1u << 3));
    EXPECT_TRUE(settings->GetIgnoreLayerCollision(5, 3));
    // A layer paired with itself has a single bit on the diagonal. Row 3 goes from 0xFFFFFFDF to
    // 0xFFFFFFD7 and keeps the earlier change.
    settings->IgnoreLayerCollision(3, 3, true);
    EXPECT_EQ(m[3], ~((1u << 5) | (1u << 3)));
    {
        // The block ends this capture before the one for the getter begins, so each message is
        // looked for in its own log.
        LogCapture log;
        settings->IgnoreLayerCollision(32, 0, true);
        EXPECT_TRUE(log.Contains("Failed IgnoreLayerCollision : layer numbers must be between 0 and 31"));
        // The refused call names layer 0 as its second layer, so row 0 is where a half-done change
        // would show.
        EXPECT_EQ(m[0], 0xFFFFFFFFu);
    }
    LogCapture log;
    // The getter has no error value: for a layer out of range it logs and answers false, the same
    // as for a pair that collides.
    EXPECT_FALSE(settings->GetIgnoreLayerCollision(-1, 0));
    EXPECT_TRUE(log.Contains("Failed GetIgnoreLayerCollision : layer numbers must be between 0 and 31"));
}

TEST_F(Physics2DWorldTest, GravityWakesSleepingDynamicBodiesOnlyWhenItIsNotZero)
{
    Quelt::GameObject& dynamicBody = Make("Dynamic", Vector3f(0, 0, 0), {"Rigidbody2D"});
    Quelt::GameObject& kinematic = Make("Kinematic", Vector3f(3, 0, 0), {"Rigidbody2D"});
    // Set before the body is put to sleep, so that the change of type can't be what wakes it
    // later.
    Body(kinematic).SetIsKinematic(true);
    Body(dynamicBody).SetSleeping(true);
    Body(kinematic).SetSleeping(true);
    settings->SetGravity(Vector2f(0, 0));
    // Zero gravity would move nothing, so the sleeping body is left asleep.
    EXPECT_TRUE(Body(dynamicBody).IsSleeping());
    settings->SetGravity(Vector2f(1, 0));
    EXPECT_FALSE(Body(dynamicBody).IsSleeping());
    // Gravity has no effect on a kinematic body, so there is no reason to wake it.
    EXPECT_TRUE(Body(kinematic).IsSleeping());
    // Gravity that is no number is refused: the world keeps (1, 0).
    settings->SetGravity(Vector2f(kNaN, 0));
    settings->SetGravity(Vector2f(0, kInf));
    // Both copies are checked, the world's and the settings', because a refusal has to leave the
    // two in agreement.
    EXPECT_EQ(GetBox2DWorld()->GetGravity().x, 1.0f);
    EXPECT_EQ(settings->GetGravity().x, 1.0f);
}

TEST_F(Physics2DWorldTest, MaterialValuesAreClamped)
{
    PhysicsMaterial2D* material = static_cast<PhysicsMaterial2D*>(
        Object::Produce(ClassID(PhysicsMaterial2D), 0, kMemBaseObject, kCreateObjectDefault));
    // The first element names std::pair so that the type of the list can be deduced; the others
    // follow it. Friction is kept within 0 and 100000, and NaN becomes 0.
    for (auto [in, out] : {std::pair{-1.0f, 0.0f}, {200000.0f, 100000.0f}, {kNaN, 0.0f}, {0.7f, 0.7f}})
    {
        material->SetFriction(in);
        EXPECT_EQ(material->GetFriction(), out) << in;
    }
    DestroySingleObject(material);
}

// Mass --------------------------------------------------------------------------------------------

TEST_F(Physics2DWorldTest, MassFollowsTheRigidBodysRules)
{
    // The expected inertia of a box is mass * (width² + height²) / 12, so the unit box has 1 * 2 /
    // 12 = 1/6. With auto mass, density 2 and area 3 give mass 6 and inertia 6 * 10 / 12 = 5.
    // Frozen rotation shows as inertia 0. A density of 0 would give a dynamic body no mass, so
    // mass and inertia both fall back to 1.
    struct Case
    {
        const char* what;
        bool autoMass;
        float density;
        Vector2f size;
        int constraints;
        float mass, inertia;
    } cases[] = {
        {"unit box", false, 1.0f, Vector2f(1, 1), 0, 1.0f, 1.0f / 6.0f},
        {"auto mass, density 2, area 3", true, 2.0f, Vector2f(1, 3), 0, 6.0f, 6.0f * (1.0f + 9.0f) / 12.0f},
        {"frozen rotation", false, 1.0f, Vector2f(1, 1), kFreezeRotation, 1.0f, 0.0f},
        {"auto mass, density 0", true, 0.0f, Vector2f(1, 1), 0, 1.0f, 1.0f},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.what);
        Quelt::GameObject& go = Make("Box", Vector3f(0, 0, 0), {"Rigidbody2D", "BoxCollider2D"});
        Rigidbody2D& body = Body(go);
        body.SetUseAutoMass(c.autoMass);
        body.SetConstraints(c.constraints);
        BoxCollider2D& box = Get<BoxCollider2D>(go);
        box.SetSize(c.size);
        // Density is set only for the auto mass rows, because the setter refuses it on any other
        // body.
        if (c.autoMass)
            box.SetDensity(c.density);
        // The mass is read from the Box2D body as well as from the component, so a value that is
        // stored but never handed on would show.
        EXPECT_NEAR(body.GetBody()->GetMass(), c.mass, 1e-5f);
        EXPECT_NEAR(body.GetMass(), c.mass, 1e-5f);
        EXPECT_NEAR(body.GetBody()->GetInertia(), c.inertia, 1e-5f);
    }
}

TEST_F(Physics2DWorldTest, ATriggerAddsNoMassAndExplicitValuesWin)
{
    Quelt::GameObject& go = Make("Box", Vector3f(0, 0, 0), {"Rigidbody2D", "BoxCollider2D", "CircleCollider2D"});
    Rigidbody2D& body = Body(go);
    body.SetUseAutoMass(true);
    Get<CircleCollider2D>(go).SetIsTrigger(true);
    // Only the unit box counts, 1 * 1 at density 1. The circle is a trigger, and its area would
    // push the mass above 1.
    EXPECT_FLOAT_EQ(body.GetMass(), 1.0f);
    body.SetUseAutoMass(false);
    // Explicit mass and inertia are accepted only with auto mass off, so the switch above has to
    // come first.
    body.SetMass(2.0f);
    body.SetInertia(5.0f);
    EXPECT_FLOAT_EQ(body.GetBody()->GetMass(), 2.0f);
    EXPECT_FLOAT_EQ(body.GetInertia(), 5.0f);
    LogCapture log;
    body.SetUseAutoMass(true);
    body.SetMass(9.0f);
    EXPECT_TRUE(log.Contains("Mass cannot be set on the rigid-body when it is using auto-mass."));
    // The refused 9 leaves no trace, and the explicit 2 is gone too: auto mass has worked the mass
    // out from the box again.
    EXPECT_FLOAT_EQ(body.GetMass(), 1.0f);
}

TEST_F(Physics2DWorldTest, FreezingXKeepsTheBodyOnItsVerticalLine)
{
    Quelt::GameObject& go = Make("Box", Vector3f(2, 5, 0), {"Rigidbody2D", "BoxCollider2D"});
    Rigidbody2D& body = Body(go);
    body.SetConstraints(kFreezePositionX);
    // The freeze is held by a joint for each axis, so freezing x alone must create one joint and
    // not the other.
    ASSERT_NE(body.GetFreezeXJoint(), nullptr);
    EXPECT_EQ(body.GetFreezeYJoint(), nullptr);
    // Unhindered, this would carry the body 1.5 units sideways in 25 steps. In the same time it
    // falls about 1.3, to roughly 3.7, which shows that y stays free.
    body.SetVelocity(Vector2f(3, 0));
    Step(25);
    EXPECT_NEAR(body.GetPosition().x, 2.0f, 0.01f);
    EXPECT_LT(body.GetPosition().y, 4.5f);
    // A teleport moves the line with it.
    body.SetPosition(Vector2f(-4, 5));
    // The transform gets the same place as the body, so the two agree before the next steps run.
    go.GetComponent<Transform>().SetPosition(Vector3f(-4, 5, 0));
    body.SetVelocity(Vector2f(3, 0));
    Step(10);
    EXPECT_NEAR(body.GetPosition().x, -4.0f, 0.01f);
}

TEST_F(Physics2DWorldTest, FixedRotationKeepsAngularVelocityZeroAndTorqueDoesNothing)
{
    Quelt::GameObject& go = Make("Box", Vector3f(0, 0, 0), {"Rigidbody2D", "BoxCollider2D"});
    Rigidbody2D& body = Body(go);
    body.SetAngularVelocity(90.0f);
    body.SetFreezeRotation(true);
    // Freezing the rotation also drops the spin the body already had, at once and without a step.
    EXPECT_EQ(body.GetAngularVelocity(), 0.0f);
    // Writes past the component straight into Box2D. The spin set here has to be gone after the
    // step as well, not just the effect of the torque.
    body.GetBody()->SetAngularVelocity(3.0f);
    body.AddTorque(100.0f, 0);
    Step();
    EXPECT_EQ(body.GetBody()->GetAngularVelocity(), 0.0f);
}

// Write-back ---------------------------------------------------------------------------------------

TEST_F(Physics2DWorldTest, WriteBackKeepsTiltAndDepthAndWritesParentsFirst)
{
    Quelt::GameObject& tilted = Make("Tilted", Vector3f(0, 10, 3), {"Rigidbody2D", "BoxCollider2D"});
    Transform& t = tilted.GetComponent<Transform>();
    // Half of 30 degrees in radians, because a quaternion holds the sine and cosine of half its
    // angle. The rotation is a tilt about x, an axis the 2D body knows nothing of.
    const float half = 0.5f * 30.0f * 0.017453292f;
    t.SetRotation(Quaternionf(std::sin(half), 0, 0, std::cos(half)));
    Body(tilted).SetAngularVelocity(45.0f);
    Quelt::GameObject& parent = Make("Parent", Vector3f(10, 10, 0), {"Rigidbody2D"});
    // Parent and child each have a body, and the child moves sideways on its own while both fall.
    // If the child's transform were written before its parent's, the parent's fall would be added
    // to the child a second time.
    Quelt::GameObject& child = Make("Child", Vector3f(11, 10, 0), {"Rigidbody2D"}, &parent);
    Body(child).SetVelocity(Vector2f(2, 0));
    Step(10);
    Vector3f p;
    Quaternionf q;
    t.GetPositionAndRotation(p, q);
    // Compared exactly: depth has no place in the 2D simulation, so the write-back must keep the
    // old z rather than compute a new one.
    EXPECT_EQ(p.z, 3.0f);
    EXPECT_NEAR(p.y, Body(tilted).GetPosition().y, 1e-5f);
    // Removing the Z twist leaves the X tilt as it was.
    const Quaternionf untwisted = ReplaceZTwist(q, 0.0f);
    EXPECT_NEAR(untwisted.x, std::sin(half), 1e-5f);
    // The twist about z taken out of the 3D rotation must equal the body's angle, both in radians.
    EXPECT_NEAR(ZAngleFromQuaternion(q), Body(tilted).GetBody()->GetAngle(), 1e-4f);
    // The child ends at its own body's pose, not dragged by the parent's write.
    const Vector3f c = child.GetComponent<Transform>().GetPosition();
    EXPECT_NEAR(c.x, Body(child).GetPosition().x, 1e-4f);
    EXPECT_NEAR(c.y, Body(child).GetPosition().y, 1e-4f);
    // Bodies are kept by their depth in the hierarchy. The child is found at depth 1, and going
    // through the depths upwards from 0 is what puts parents first.
    EXPECT_EQ(&*GetPhysicsManager2D()->GetBodiesAtDepth(1).begin()->GetData(), &Body(child));
}

TEST_F(Physics2DWorldTest, ANonFinitePoseIsResetBeforeItReachesTheTransform)
{
    Quelt::GameObject& go = Make("Box", Vector3f(1, 1, 0), {"Rigidbody2D"});
    // Set directly on the Box2D body, so no setter of the component can stop the NaN on the way
    // in.
    Body(go).GetBody()->SetTransform(b2Vec2(kNaN, 2.0f), 0.0f);
    Step();
    const Vector3f p = go.GetComponent<Transform>().GetPosition();
    EXPECT_TRUE(std::isfinite(p.x) && std::isfinite(p.y));
    // The body started at x = 1, so a result near 0 means the pose went back to the origin and not
    // to the last good place.
    EXPECT_NEAR(p.x, 0.0f, 0.01f);
}

TEST_F(Physics2DWorldTest, InterpolationSwitchedOnJoinsTheInterpolatedBodies)
{
    Quelt::GameObject& go = Make("Box", Vector3f(0, 0, 0), {"Rigidbody2D"});
    Step();
    EXPECT_TRUE(GetPhysicsManager2D()->GetInterpolatedBodies().empty());
    // The body has already been through a step without interpolation, so the switch must move it
    // into the interpolated list and not only matter for new bodies.
    Body(go).SetInterpolation(1);
    Step();
    EXPECT_FALSE(GetPhysicsManager2D()->GetInterpolatedBodies().empty());
}

TEST_F(Physics2DWorldTest, MovesReachTheirTargetInOneStepAndGiveTheVelocityBack)
{
    Quelt::GameObject& go = Make("Box", Vector3f(0, 0, 0), {"Rigidbody2D"});
    Rigidbody2D& body = Body(go);
    body.SetGravityScale(0.0f);
    body.SetVelocity(Vector2f(0.5f, 0));
    body.MovePosition(Vector2f(1, 0));
    // The move works by velocity: a distance of 1 in a step of 0.02 needs 50 units a second.
    EXPECT_FLOAT_EQ(body.GetBody()->GetLinearVelocity().x, 50.0f);
    // While a move is pending the component reports the caller's own velocity, not the 50 that
    // drives the body.
    EXPECT_FLOAT_EQ(body.GetVelocity().x, 0.5f);
    // A gravity scale set meanwhile reaches the body when the move resolves.
    body.SetGravityScale(2.0f);
    // The move holds gravity off so that the body lands exactly on its target. The new scale of 2
    // waits in the component until the step has ended.
    EXPECT_EQ(body.GetBody()->GetGravityScale(), 0.0f);
    Step();
    EXPECT_NEAR(body.GetPosition().x, 1.0f, 1e-4f);
    EXPECT_FLOAT_EQ(body.GetVelocity().x, 0.5f);
    EXPECT_EQ(body.GetBody()->GetGravityScale(), 2.0f);

    body.SetRotation(170.0f);
    body.MoveRotation(-170.0f);
    // The turn takes the short way across 180 degrees: 20 degrees in 0.02 seconds, about 17.45
    // radians a second, and not 340 degrees the other way.
    EXPECT_NEAR(body.GetBody()->GetAngularVelocity(), 20.0f * 0.017453292f / 0.02f, 1e-3f);
}

// Contacts, filtering and messages -------------------------------------------------------------------

enum Kind
{
    // A collider without a Rigidbody2D, whose fixture therefore sits on the ground body.
    kStatic,
    kKinematic,
    kDynamic
};

TEST_F(Physics2DWorldTest, TheFilterDecidesWhichPairsTouchAndWhoHearsOfIt)
{
    // A is on layer 8 and B on layer 9, and the two boxes overlap by half. Solid pairs need at
    // least one dynamic body to touch; a trigger also touches when neither side is dynamic. An
    // ignored layer pair or collider pair silences both kinds.
    struct Case
    {
        const char* what;
        Kind kindA;
        bool triggerA;
        Kind kindB;
        bool triggerB;
        bool ignoreLayers;
        bool ignorePair;
        // Messages in the form "receiver message other". An empty list also means the pair must
        // not count as touching.
        std::vector<std::string> expected;
    } cases[] = {
        {"static and dynamic",
         kStatic,
         false,
         kDynamic,
         false,
         false,
         false,
         {"B OnCollisionEnter2D A", "A OnCollisionEnter2D B"}},
        {"static and kinematic", kStatic, false, kKinematic, false, false, false, {}},
        {"static and kinematic trigger",
         kStatic,
         false,
         kKinematic,
         true,
         false,
         false,
         {"B OnTriggerEnter2D A", "A OnTriggerEnter2D B"}},
        {"kinematic pair", kKinematic, false, kKinematic, false, false, false, {}},
        {"kinematic trigger pair",
         kKinematic,
         true,
         kKinematic,
         false,
         false,
         false,
         {"A OnTriggerEnter2D B", "B OnTriggerEnter2D A"}},
        {"dynamic pair on ignored layers", kDynamic, false, kDynamic, false, true, false, {}},
        {"dynamic trigger on ignored layers", kDynamic, true, kDynamic, false, true, false, {}},
        {"ignored dynamic pair", kDynamic, false, kDynamic, false, false, true, {}},
        {"dynamic pair",
         kDynamic,
         false,
         kDynamic,
         false,
         false,
         false,
         {"A OnCollisionEnter2D B", "B OnCollisionEnter2D A"}},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.what);
        // Takes back the ignored layers of an earlier row; without this the final dynamic pair on
        // the same two layers would stay silent.
        settings->Reset();
        auto make = [&](const char* name, Kind kind, bool trigger, float y) -> Quelt::GameObject&
        {
            Quelt::GameObject& go = kind == kStatic ? Make(name, Vector3f(0, y, 0), {"BoxCollider2D"})
                                                    : Make(name, Vector3f(0, y, 0), {"Rigidbody2D", "BoxCollider2D"});
            // The first letter of the name picks the layer, so a row only has to say whether the
            // two layers ignore each other.
            go.SetLayer(name[0] == 'A' ? 8 : 9);
            if (kind != kStatic)
            {
                // Without gravity a dynamic body stays where it was put, so the overlap is still
                // there when the step looks for contacts.
                Body(go).SetGravityScale(0.0f);
                Body(go).SetIsKinematic(kind == kKinematic);
            }
            Get<BoxCollider2D>(go).SetIsTrigger(trigger);
            return go;
        };
        Quelt::GameObject& a = make("A", c.kindA, c.triggerA, 0.0f);
        Quelt::GameObject& b = make("B", c.kindB, c.triggerB, 0.5f);
        if (c.ignoreLayers)
            GetPhysicsManager2D()->IgnoreLayerCollision(8, 9, true);
        // Given as (B, A), the reverse of the order in which the pair is asked for below.
        if (c.ignorePair)
            GetPhysicsManager2D()->IgnoreCollision(&Get<BoxCollider2D>(b), &Get<BoxCollider2D>(a), true);
        received.clear();
        Step();
        std::vector<std::string> messages = Messages();
        std::vector<std::string> expected = c.expected;
        std::sort(messages.begin(), messages.end());
        std::sort(expected.begin(), expected.end());
        EXPECT_EQ(messages, expected);
        // IsTouching has to agree with the messages, for triggers as for solid pairs.
        EXPECT_EQ(GetPhysicsManager2D()->IsTouching(&Get<BoxCollider2D>(a), &Get<BoxCollider2D>(b)), !expected.empty());
        Destroy(a);
        Destroy(b);
        // Lets the removal of both boxes play out in this row; whatever it reports is cleared
        // before the next one starts.
        Step();
        received.clear();
    }
}

TEST_F(Physics2DWorldTest, IgnoredPairsAreOneUnorderedPairAndEndWithDeactivation)
{
    Quelt::GameObject& a = Make("A", Vector3f(0, 0, 0), {"BoxCollider2D"});
    Quelt::GameObject& b = Make("B", Vector3f(5, 0, 0), {"BoxCollider2D"});
    PhysicsManager2D& m = *GetPhysicsManager2D();
    Collider2D* ca = &Get<BoxCollider2D>(a);
    Collider2D* cb = &Get<BoxCollider2D>(b);
    m.IgnoreCollision(ca, cb, true);
    // The same pair in the other order must not become a second entry or undo the first.
    m.IgnoreCollision(cb, ca, true);
    EXPECT_TRUE(m.GetIgnoreCollision(cb, ca));
    // A collider paired with itself or with null is accepted and ignored, so callers need not
    // check for either.
    m.IgnoreCollision(ca, ca, true);
    m.IgnoreCollision(ca, nullptr, true);
    EXPECT_FALSE(m.GetIgnoreCollision(ca, ca));
    // Deactivation drops the pairs the collider was part of, and activating it again doesn't bring
    // them back. Whoever wants the pair ignored has to ask again.
    a.Deactivate(Quelt::kPlainDeactivate);
    a.Activate();
    EXPECT_FALSE(m.GetIgnoreCollision(ca, cb));
}

TEST_F(Physics2DWorldTest, IgnoringLayersRefiltersChildAndStaticCollidersOnThem)
{
    // A dynamic body on layer 0 with a child collider on layer 8 resting on a
    // static floor on layer 9: the layer call ends the contact at once.
    Quelt::GameObject& floor = Make("Floor", Vector3f(0, 0, 0), {"BoxCollider2D"});
    floor.SetLayer(9);
    Get<BoxCollider2D>(floor).SetSize(Vector2f(10, 1));
    // The body has no collider of its own and stays on layer 0. Refiltering must therefore go by
    // the layer of each collider; going by the layer of the body's object would miss this contact.
    Quelt::GameObject& body = Make("Body", Vector3f(0, 1, 0), {"Rigidbody2D"});
    Quelt::GameObject& child = Make("Child", Vector3f(0, 1, 0), {"BoxCollider2D"}, &body);
    child.SetLayer(8);
    Step(3);
    // The contact has to exist first, or its absence at the end would prove nothing.
    ASSERT_TRUE(GetPhysicsManager2D()->IsTouching(&Get<BoxCollider2D>(floor), &Get<BoxCollider2D>(child)));
    received.clear();
    GetPhysicsManager2D()->IgnoreLayerCollision(8, 9, true);
    Step();
    EXPECT_FALSE(GetPhysicsManager2D()->IsTouching(&Get<BoxCollider2D>(floor), &Get<BoxCollider2D>(child)));
    std::vector<std::string> messages = Messages();
    EXPECT_NE(std::find(messages.begin(), messages.end(), "Floor OnCollisionExit2D Child"), messages.end())
        << testing::PrintToString(messages);
}

TEST_F(Physics2DWorldTest, ATriggerToggledWhileTouchingStaysWithoutASecondEnter)
{
    Quelt::GameObject& floor = Make("Floor", Vector3f(0, 0, 0), {"BoxCollider2D"});
    Get<BoxCollider2D>(floor).SetSize(Vector2f(10, 1));
    Quelt::GameObject& box = Make("Box", Vector3f(0, 0.9f, 0), {"Rigidbody2D", "BoxCollider2D"});
    Body(box).SetSleepMode(0);
    Step();
    EXPECT_EQ(Sorted(Messages()),
              (std::vector<std::string>{"Box OnCollisionEnter2D Floor", "Floor OnCollisionEnter2D Box"}));
    // Changes the kind of a contact that is already there. The pair goes on as a Stay of the
    // trigger kind, with no Exit of the old kind and no Enter of the new one.
    Get<BoxCollider2D>(floor).SetIsTrigger(true);
    // A trigger no longer holds the box up, so gravity and velocity are taken away to keep it
    // overlapping for the next step.
    Body(box).SetGravityScale(0.0f);
    Body(box).SetVelocity(Vector2f(0, 0));
    Step();
    EXPECT_EQ(Sorted(Messages()), (std::vector<std::string>{"Box OnTriggerStay2D Floor", "Floor OnTriggerStay2D Box"}));
}

TEST_F(Physics2DWorldTest, TouchAndPartInOneStepGivesEnterThenExit)
{
    Quelt::GameObject& a = Make("A", Vector3f(0, 0, 0), {"BoxCollider2D"});
    Get<BoxCollider2D>(a).SetIsTrigger(true);
    Get<BoxCollider2D>(a).SetSize(Vector2f(0.2f, 0.2f));
    Quelt::GameObject& b = Make("B", Vector3f(-0.5f, 0, 0), {"Rigidbody2D", "CircleCollider2D"});
    Body(b).SetGravityScale(0.0f);
    Get<CircleCollider2D>(b).SetRadius(0.05f);
    // Both shapes are in the world but apart: the centres are 0.5 from each other and the shapes
    // reach only 0.1 and 0.05.
    Step();
    received.clear();
    // Teleport across the trigger: inside for one step's contact update only.
    Body(b).SetPosition(Vector2f(0, 0));
    Step();
    Body(b).SetPosition(Vector2f(5, 0));
    Step();
    std::vector<std::string> messages = Messages();
    // Exactly four messages: a Stay or a repeated Enter would add to the count. Sorting is done
    // within the first two and the last two, so Enter before Exit is still checked.
    ASSERT_EQ(messages.size(), 4u) << testing::PrintToString(messages);
    EXPECT_EQ(Sorted({messages[0], messages[1]}),
              (std::vector<std::string>{"A OnTriggerEnter2D B", "B OnTriggerEnter2D A"}));
    EXPECT_EQ(Sorted({messages[2], messages[3]}),
              (std::vector<std::string>{"A OnTriggerExit2D B", "B OnTriggerExit2D A"}));
}

// The order by hand: each pair's home slot in the 32-slot table, the hash
// of the smaller instance ID with the larger.
int HomeSlot(uint32_t a, uint32_t b)
{
    // The smaller ID goes first, so a pair has one home slot whichever collider is named first.
    const uint32_t first = std::min(a, b), second = std::max(a, b);
    // The arithmetic must stay unsigned and 32 bits wide, because the steps rely on wrapping
    // around.
    uint32_t h = first * 4097u + 0x7ED55D16u;
    h = second ^ (h >> 19) ^ h ^ 0xC761C23Cu;
    h = h * 33u + 0x165667B1u;
    h = (h + 0xD3A2646Cu) ^ (h << 9);
    // The low five bits choose one of 32 slots: the pair (1, 2) hashes to 0xE40F8370, which gives
    // slot 16. This holds only while the table has 32 slots, and three pairs are too few to make
    // it grow.
    return int(h & 31u);
}

TEST_F(Physics2DWorldTest, ThreePairsAreDispatchedInTheOrderOfTheirHomeSlots)
{
    struct Home
    {
        // Where a walk through the table meets the pair, provided no other pair has the same home
        // slot.
        int slot;
        std::string box;
    };
    std::vector<Home> homes;
    // Pairs whose home slots clash would depend on Box2D's order of contacts:
    // new objects (new instance IDs) until the three slots differ.
    for (int attempt = 0; attempt < 50; ++attempt)
    {
        homes.clear();
        std::vector<Quelt::GameObject*> made;
        for (int i = 0; i < 3; ++i)
        {
            // The pairs stand ten units apart, so each box touches its own floor and nothing else.
            const float x = float(i) * 10.0f;
            const std::string floorName = "Floor" + std::to_string(i);
            const std::string boxName = "Box" + std::to_string(i);
            Quelt::GameObject& floor = Make(floorName.c_str(), Vector3f(x, 0, 0), {"BoxCollider2D"});
            Quelt::GameObject& box = Make(boxName.c_str(), Vector3f(x, 0.9f, 0), {"Rigidbody2D", "BoxCollider2D"});
            made.push_back(&floor);
            made.push_back(&box);
            homes.push_back({HomeSlot(uint32_t(Get<BoxCollider2D>(floor).GetInstanceID()),
                                      uint32_t(Get<BoxCollider2D>(box).GetInstanceID())),
                             boxName});
        }
        // All three slots differ, so the expected order is certain and these objects are the ones
        // tested.
        if (homes[0].slot != homes[1].slot && homes[1].slot != homes[2].slot && homes[0].slot != homes[2].slot)
            break;
        for (Quelt::GameObject* go : made)
            Destroy(*go);
        // Left empty after a failed attempt, so that running out of attempts is caught by the size
        // check below and not taken for a usable set.
        homes.clear();
    }
    ASSERT_EQ(homes.size(), 3u);
    // Dispatch walks the table from slot 0 upwards, so the expected order is by rising slot,
    // whatever order the boxes were made in.
    std::sort(homes.begin(), homes.end(), [](const Home& x, const Home& y) { return x.slot < y.slot; });
    received.clear();
    Step();
    std::vector<std::string> order;
    // Each pair sends one message to the box and one to the floor. Keeping only the receivers
    // whose name starts with "Box" leaves one entry for each pair.
    for (const Received2DMessage& m : received)
        if (m.receiver.rfind("Box", 0) == 0)
            order.push_back(m.receiver);
    ASSERT_EQ(order.size(), 3u);
    for (int i = 0; i < 3; ++i)
        EXPECT_EQ(order[i], homes[i].box) << i;
}

TEST_F(Physics2DWorldTest, AKinematicTriggerOverAStaticColliderGetsItsEnter)
{
    Quelt::GameObject& floor = Make("Floor", Vector3f(0, 0, 0), {"BoxCollider2D"});
    Quelt::GameObject& sensor = Make("Sensor", Vector3f(0, 0.2f, 0), {"Rigidbody2D", "BoxCollider2D"});
    Body(sensor).SetIsKinematic(true);
    Get<BoxCollider2D>(sensor).SetIsTrigger(true);
    (void)floor;
    // Stock Box2D makes no contact unless one of the bodies is dynamic, so this Enter depends on
    // the rule that lets triggers pair without one.
    Step();
    std::vector<std::string> messages = Messages();
    std::sort(messages.begin(), messages.end());
    EXPECT_EQ(messages, (std::vector<std::string>{"Floor OnTriggerEnter2D Sensor", "Sensor OnTriggerEnter2D Floor"}));
}

// Colliders --------------------------------------------------------------------------------------------

// Two thousand circles on (nearly) one point would ask the first step for two
// million pairs, and as many contacts (ten thousand grew by 30 MB a second
// and never finished the step): the step adds the budget's worth and logs
// once, and the next steps add none while the world holds them.
TEST_F(Physics2DWorldTest, ManyOverlappingCirclesStepWithinTheContactBudgetAndLogOnce)
{
    // The circles form a grid of 50 by 40 at a spacing of 0.001, so the whole pile is under 0.05
    // wide and every circle overlaps every other: 2000 * 1999 / 2 = 1,999,000 pairs.
    for (int i = 0; i < 2000; ++i)
        Make("Circle", Vector3f(0.001f * float(i % 50), 0.001f * float(i / 50), 0.0f),
             {"Rigidbody2D", "CircleCollider2D"});
    LogCapture log;
    const auto start = std::chrono::steady_clock::now();
    for (int step = 0; step < 3; ++step)
    {
        Step();
        EXPECT_GT(GetBox2DWorld()->GetContactCount(), 0) << step;
        // Checked after each step, because the budget has to hold over time: a limit on what one
        // step adds would still let the total climb.
        EXPECT_LE(GetBox2DWorld()->GetContactCount(), PhysicsManager2D::kMaxContacts) << step;
    }
    const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    // A wide margin that only a runaway step can exceed; it doesn't measure speed.
    EXPECT_LT(seconds, 120.0);
    size_t logged = 0;
    for (const LogCapture::Entry& e : log.Entries())
        logged += e.text.find(PhysicsManager2D::kContactBudgetMessage) != std::string::npos ? 1 : 0;
    // Counted over all three steps, so a warning repeated in each step while the world stays full
    // would fail here.
    EXPECT_EQ(logged, 1u);
}

// Removing a body or a collider drops its own pairs only, and takes the
// time of its own contacts: a pile of overlapping bodies quits at once.
TEST_F(Physics2DWorldTest, DestroyingBodiesOfAPileDropsTheirPairsAndOnlyTheirs)
{
    std::vector<Quelt::GameObject*> pile;
    // 10,000 circles of radius 0.5, 0.6 apart: eight touch each (and Box2D
    // pairs some more by their boxes), within the world's contact budget.
    for (int i = 0; i < 10000; ++i)
    {
        pile.push_back(&Make(("C" + std::to_string(i)).c_str(),
                             Vector3f(0.6f * float(i % 100), 0.6f * float(i / 100), 0.0f),
                             {"Rigidbody2D", "CircleCollider2D"}));
        Body(*pile.back()).SetGravityScale(0.0f);
    }
    // A pair apart from the pile, each with a collider of its own.
    Quelt::GameObject& a = Make("A", Vector3f(100, 0, 0), {"Rigidbody2D", "BoxCollider2D"});
    // Half a unit from A, so the two unit boxes overlap. The pile ends at x = 59.4 and can't reach
    // them.
    Quelt::GameObject& b = Make("B", Vector3f(100.5f, 0, 0), {"Rigidbody2D", "BoxCollider2D"});
    Body(a).SetGravityScale(0.0f);
    Body(b).SetGravityScale(0.0f);
    LogCapture quiet;
    Step();
    ContactTracker2D* tracker = GetContactTracker2D();
    ASSERT_NE(tracker, nullptr);
    ASSERT_NE(tracker->FindRecord(&Get<Collider2D>(a), &Get<Collider2D>(b)), nullptr);
    const size_t pairs = tracker->GetPairs().size();
    // Neighbours 0.6 apart touch, and so do diagonal ones at about 0.85, since two radii make 1.
    // That is 19,800 straight and 19,602 diagonal pairs, about 39,400 in all, so 30,000 leaves
    // room for small shifts.
    ASSERT_GT(pairs, 30000u) << "the pile overlaps";
    received.clear();

    // Every other body of the pile goes; no pair keeps a body or collider that went.
    std::set<const void*> gone;
    // Rows are 100 wide, so the even indices are whole columns. The odd columns that remain stand
    // 1.2 apart and touch only up and down: 50 * 99 = 4,950 pairs by the places they were given.
    for (size_t i = 0; i < pile.size(); i += 2)
    {
        // The addresses are noted before the object is destroyed, and later they are only
        // compared, never followed.
        gone.insert(&Body(*pile[i]));
        gone.insert(&Get<Collider2D>(*pile[i]));
        Destroy(*pile[i]);
    }
    size_t kept = 0;
    tracker->GetPairs().ForEach(
        [&](ColliderPairTable<ContactRecord2D>::Entry& entry)
        {
            const ContactRecord2D& r = entry.value;
            for (const void* p : {(const void*)r.rigidbodyA, (const void*)r.rigidbodyB, (const void*)r.colliderA,
                                  (const void*)r.colliderB})
                EXPECT_EQ(gone.count(p), 0u);
            ++kept;
        });
    EXPECT_GT(kept, 0u);
    EXPECT_LT(kept, pairs);
    // A removal must not sweep away pairs it has no part in, and this one is far from everything
    // that went.
    ASSERT_NE(tracker->FindRecord(&Get<Collider2D>(a), &Get<Collider2D>(b)), nullptr);
    // The pair apart still stays; a collider removed alone ends its pair.
    const auto stepStart = std::chrono::steady_clock::now();
    Step();
    // The time of one full step is the yardstick for the removals below, so the limit adapts to
    // the speed of the machine.
    const double step = std::chrono::duration<double>(std::chrono::steady_clock::now() - stepStart).count();
    std::vector<std::string> stay;
    // The names in the pile start with "C", so these two prefixes pick out the messages of the
    // separate pair.
    for (const std::string& m : Messages())
        if (m.rfind("A ", 0) == 0 || m.rfind("B ", 0) == 0)
            stay.push_back(m);
    EXPECT_EQ(Sorted(stay), (std::vector<std::string>{"A OnCollisionStay2D B", "B OnCollisionStay2D A"}));
    Collider2D* colliderB = &Get<Collider2D>(b);
    // Destroys the collider alone; the object B and its body live on. The pair must end all the
    // same, because its record holds a pointer to this collider.
    DestroyObjectHighLevel(colliderB);
    tracker->GetPairs().ForEach(
        [&](ColliderPairTable<ContactRecord2D>::Entry& entry)
        { EXPECT_TRUE(entry.value.colliderA != colliderB && entry.value.colliderB != colliderB); });

    // The rest of the pile goes in about the time of its contacts.
    const auto start = std::chrono::steady_clock::now();
    for (size_t i = 1; i < pile.size(); i += 2)
        Destroy(*pile[i]);
    const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    // A step walks every contact once; each removal used to as well (then
    // 5,000 removals took some 300 steps).
    EXPECT_LT(seconds, 1.0 + 30 * step) << "step " << step << " s: each removal walked every contact";
    size_t left = 0;
    tracker->GetPairs().ForEach([&](ColliderPairTable<ContactRecord2D>::Entry&) { ++left; });
    // The pile is gone and the separate pair ended with its collider, so any record still here
    // would be left over from a removed object.
    EXPECT_EQ(left, 0u);
}

// Each side is clamped to at least 0.0001 by itself. A side that small can't form a polygon, so
// the collider keeps the size but has no shape and reports error 1.
TEST_F(Physics2DWorldTest, BoxSizesAreClampedAndThinBoxesMakeNoFixture)
{
    Quelt::GameObject& go = Make("Box", Vector3f(0, 0, 0), {"BoxCollider2D"});
    BoxCollider2D& box = Get<BoxCollider2D>(go);
    struct Case
    {
        Vector2f in, stored;
        int shapes, error;
    } cases[] = {
        {Vector2f(0, 5), Vector2f(0.0001f, 5), 0, 1},
        {Vector2f(0.01f, 5), Vector2f(0.01f, 5), 1, 0},
        {Vector2f(kNaN, 2), Vector2f(0.0001f, 2), 0, 1},
        {Vector2f(2, 3), Vector2f(2, 3), 1, 0},
    };
    // One box goes through all the rows, so a good size after a bad one must bring the fixture
    // back and clear the error.
    for (const Case& c : cases)
    {
        box.SetSize(c.in);
        EXPECT_EQ(box.GetSize().x, c.stored.x);
        EXPECT_EQ(box.GetSize().y, c.stored.y);
        EXPECT_EQ(box.GetShapeCount(), c.shapes);
        EXPECT_EQ(box.GetErrorState(), c.error);
    }
    box.SetSize(Vector2f(kInf, 1));
    box.CheckConsistency();
    // CheckConsistency must leave a usable width. The 1 is neither the infinity passed in nor the
    // 2 from the last row.
    EXPECT_EQ(box.GetSize().x, 1.0f);
}

TEST_F(Physics2DWorldTest, CircleRadiiFollowTheLargestScaleAndAreClamped)
{
    Quelt::GameObject& go = Make("Circle", Vector3f(0, 0, 0), {"CircleCollider2D"});
    CircleCollider2D& circle = Get<CircleCollider2D>(go);
    // The larger scale counts by its absolute value: the default radius of 0.5 times 3 gives 1.5,
    // and the minus sign must not yield a negative radius.
    go.GetComponent<Transform>().SetLocalScale(Vector3f(2, -3, 1));
    circle.Recreate(false, nullptr);
    ASSERT_EQ(circle.GetShapeCount(), 1);
    EXPECT_FLOAT_EQ(circle.GetFixtures()[0]->GetShape()->m_radius, 1.5f);
    go.GetComponent<Transform>().SetLocalScale(Vector3f(0, 0, 1));
    circle.Recreate(false, nullptr);
    // A scale of zero would give a radius of zero, so the radius of the shape is clamped
    // separately from the one stored in the component.
    EXPECT_FLOAT_EQ(circle.GetFixtures()[0]->GetShape()->m_radius, 0.0001f);
    circle.SetRadius(0.0f);
    EXPECT_EQ(circle.GetRadius(), 0.0001f);
    circle.SetRadius(5000000.0f);
    EXPECT_EQ(circle.GetRadius(), 1000000.0f);
}

TEST_F(Physics2DWorldTest, AChildColliderLivesOnTheNearestRigidBodyAndMovesWhenItGoes)
{
    Quelt::GameObject& parent = Make("Parent", Vector3f(1, 2, 0), {"Rigidbody2D"});
    Quelt::GameObject& child = Make("Child", Vector3f(2, 2, 0), {"BoxCollider2D"}, &parent);
    BoxCollider2D& box = Get<BoxCollider2D>(child);
    ASSERT_EQ(box.GetShapeCount(), 1);
    EXPECT_EQ(box.GetBody(), Body(parent).GetBody());
    // The collider's own object has no Rigidbody2D, so the search goes up to the parent.
    EXPECT_EQ(box.GetAttachedRigidbody(false), &Body(parent));
    // Placed in the body's frame: the child's offset of (1, 0).
    const b2AABB bounds = [&]
    {
        // With an identity transform the bounds come out in the body's own frame. Taking the
        // middle of both edges cancels any margin Box2D adds around the shape.
        b2AABB b;
        box.GetFixtures()[0]->GetShape()->ComputeAABB(&b, b2Transform(b2Vec2(0, 0), b2Rot(0)), 0);
        return b;
    }();
    EXPECT_NEAR((bounds.lowerBound.x + bounds.upperBound.x) * 0.5f, 1.0f, 1e-4f);
    // Only the Rigidbody2D goes; both objects stay. The collider must not keep a pointer to the
    // destroyed body, so it is rebuilt on the ground body as a static one.
    DestroyObjectHighLevel(&Body(parent));
    EXPECT_EQ(box.GetBody(), GetGroundBody());
    EXPECT_EQ(box.GetAttachedRigidbody(false), nullptr);
}

TEST_F(Physics2DWorldTest, DensityNeedsAnAutoMassBodyAndIsClamped)
{
    Quelt::GameObject& floor = Make("Floor", Vector3f(0, 0, 0), {"BoxCollider2D"});
    LogCapture log;
    Get<BoxCollider2D>(floor).SetDensity(3.0f);
    EXPECT_TRUE(log.Contains("Density cannot be set on the collider unless it is attached to a rigid-body that is "
                             "using auto-mass."));
    // The refused value isn't kept for later either: the density is still the default of 1.
    EXPECT_EQ(Get<BoxCollider2D>(floor).GetDensity(), 1.0f);
    Quelt::GameObject& go = Make("Box", Vector3f(5, 0, 0), {"Rigidbody2D", "BoxCollider2D"});
    // Needed before the loop, because without auto mass each SetDensity would be refused and the
    // clamping never reached.
    Body(go).SetUseAutoMass(true);
    for (auto [in, out] : {std::pair{-1.0f, 0.0f}, {2000000.0f, 1000000.0f}, {kNaN, 0.0f}})
    {
        Get<BoxCollider2D>(go).SetDensity(in);
        EXPECT_EQ(Get<BoxCollider2D>(go).GetDensity(), out);
    }
}

TEST_F(Physics2DWorldTest, MaterialsMixAsBox2DDoes)
{
    Quelt::GameObject& go = Make("Box", Vector3f(0, 0, 0), {"BoxCollider2D"});
    // No material is assigned, so these are the default values: friction 0.4 and no bounce.
    EXPECT_FLOAT_EQ(Get<BoxCollider2D>(go).GetFixtures()[0]->GetFriction(), 0.4f);
    EXPECT_FLOAT_EQ(Get<BoxCollider2D>(go).GetFixtures()[0]->GetRestitution(), 0.0f);
    // Friction mixes as a geometric mean, the root of 0.4 * 0.9 = 0.36, which is 0.6. Restitution
    // takes the larger value, so one bouncy side is enough.
    EXPECT_NEAR(b2MixFriction(0.4f, 0.9f), 0.6f, 1e-6f);
    EXPECT_EQ(b2MixRestitution(0.2f, 0.8f), 0.8f);
}
} // namespace

namespace
{
TEST_F(Physics2DWorldTest, RootMotionMovesKinematicBodiesAndDrivesDynamicOnes)
{
    Quelt::GameObject& kinematic = Make("Kinematic", Vector3f(1, 2, 0), {"Rigidbody2D"});
    Body(kinematic).SetIsKinematic(true);
    // Half of 90 degrees in radians, for the quaternion of a quarter turn about z.
    const float half = 0.5f * 90.0f * 0.017453292f;
    RootMotionRecord record = {Vector3f(0.5f, -1, 0), Quaternionf(0, 0, std::sin(half), std::cos(half)), 1.0f, false};
    MessageData data;
    // The message carries a pointer to the record, so the receiver's handled mark lands in this
    // very variable.
    data.SetData(&record, kMessageParameterBuiltinRootMotion);
    kinematic.SendMessageAny(kAnimatorMoveBuiltin, data);
    EXPECT_TRUE(record.handled);
    // The motion is added to the current place, (1, 2) + (0.5, -1) = (1.5, 1), and is there at
    // once without a step.
    EXPECT_NEAR(Body(kinematic).GetPosition().x, 1.5f, 1e-5f);
    EXPECT_NEAR(Body(kinematic).GetPosition().y, 1.0f, 1e-5f);
    EXPECT_NEAR(Body(kinematic).GetRotation(), 90.0f, 1e-3f);
    // A record already handled is left alone.
    kinematic.SendMessageAny(kAnimatorMoveBuiltin, data);
    EXPECT_NEAR(Body(kinematic).GetPosition().x, 1.5f, 1e-5f);

    // A dynamic body keeps its own vertical velocity at full gravity weight
    // and turns towards the record's angle in one step.
    Quelt::GameObject& dynamicBody = Make("Dynamic", Vector3f(0, 0, 0), {"Rigidbody2D"});
    Body(dynamicBody).SetVelocity(Vector2f(0, -3));
    // The same record is sent again, and with the mark still set the second body would ignore it.
    record.handled = false;
    dynamicBody.SendMessageAny(kAnimatorMoveBuiltin, data);
    EXPECT_TRUE(record.handled);
    // The record's own motion of -1 would mean -50 units a second over one step; at full gravity
    // weight the body's -3 is kept instead.
    EXPECT_NEAR(Body(dynamicBody).GetBody()->GetLinearVelocity().y, -3.0f, 1e-4f);
    // A quarter turn in one step of 0.02 seconds is about 78.5 radians a second.
    EXPECT_NEAR(Body(dynamicBody).GetBody()->GetAngularVelocity(), 90.0f * 0.017453292f / 0.02f, 1e-3f);
}
} // namespace

namespace
{
TEST_F(Physics2DWorldTest, ForcesAndConversionsUseTheBodysCurrentPose)
{
    Quelt::GameObject& go = Make("Body", Vector3f(2, 3, 0), {"Rigidbody2D", "BoxCollider2D"});
    Rigidbody2D& body = Body(go);
    body.SetGravityScale(0.0f);
    body.SetRotation(90.0f);
    // The body is at (2, 3), turned by 90 degrees. World point (2, 4) is (0, 1) away from it, and
    // turning that back gives (1, 0) in the body's frame. The vector versions turn in the same way
    // but leave the position out.
    struct Case
    {
        const char* what;
        // A pointer to a member function, so that all four conversions run through the same loop.
        Vector2f (Rigidbody2D::*convert)(const Vector2f&) const;
        Vector2f in, out;
    } cases[] = {
        {"GetPoint", &Rigidbody2D::GetPoint, Vector2f(2, 4), Vector2f(1, 0)},
        {"GetRelativePoint", &Rigidbody2D::GetRelativePoint, Vector2f(1, 0), Vector2f(2, 4)},
        {"GetVector", &Rigidbody2D::GetVector, Vector2f(0, 1), Vector2f(1, 0)},
        {"GetRelativeVector", &Rigidbody2D::GetRelativeVector, Vector2f(1, 0), Vector2f(0, 1)},
    };
    for (const Case& c : cases)
    {
        const Vector2f v = (body.*c.convert)(c.in);
        EXPECT_NEAR(v.x, c.out.x, 1e-5f) << c.what;
        EXPECT_NEAR(v.y, c.out.y, 1e-5f) << c.what;
    }
    // A relative impulse along the body's x axis moves it along world y.
    body.AddRelativeForce(Vector2f(2, 0), 1);
    // The second argument, 1, makes it an impulse: 2 on a mass of 1 is a velocity of 2 at once,
    // without a step.
    EXPECT_NEAR(body.GetVelocity().y, 2.0f, 1e-5f);
    // An impulse off the centre spins the body too: 1 / (1 / 6).
    body.AddForceAtPosition(Vector2f(0, 1), Vector2f(3, 3), 1);
    // The point is one unit to the right of the centre, so the impulse of 1 also gives an angular
    // impulse of 1, divided by the unit box's inertia of 1/6.
    EXPECT_NEAR(body.GetBody()->GetAngularVelocity(), 6.0f, 1e-4f);
    const Vector2f v = body.GetPointVelocity(Vector2f(2, 3));
    // The point is the centre itself, so the spin adds nothing and the two impulses simply sum to
    // 2 + 1 = 3.
    EXPECT_NEAR(v.y, 3.0f, 1e-5f);
    // Without a body every conversion is (0, 0).
    go.Deactivate(Quelt::kPlainDeactivate);
    // Deactivation takes the Box2D body away while the component lives on, so the conversions must
    // cope with having no body.
    EXPECT_EQ(body.GetPoint(Vector2f(5, 5)).x, 0.0f);
    EXPECT_EQ(body.GetRelativePointVelocity(Vector2f(5, 5)).y, 0.0f);
    go.Activate();
}
} // namespace

namespace
{
TEST_F(Physics2DWorldTest, SmartResetLeavesShapesAloneWithoutBounds)
{
    Quelt::GameObject& go = Make("Shapes", Vector3f(0, 0, 0), {"BoxCollider2D", "CircleCollider2D"});
    Get<BoxCollider2D>(go).SetSize(Vector2f(3, 4));
    Get<CircleCollider2D>(go).SetRadius(2.0f);
    // The object has nothing but colliders, so there are no bounds to fit the shapes to. The sizes
    // set above must survive and not fall back to the defaults.
    Get<BoxCollider2D>(go).SmartReset();
    Get<CircleCollider2D>(go).SmartReset();
    EXPECT_EQ(Get<BoxCollider2D>(go).GetSize().x, 3.0f);
    EXPECT_EQ(Get<CircleCollider2D>(go).GetRadius(), 2.0f);
}
} // namespace

namespace
{
TEST_F(Physics2DWorldTest, AChangeInACallbackStopsTheRestOnlyWhenTheSettingsSaySo)
{
    for (bool stops : {true, false})
    {
        SCOPED_TRACE(stops);
        settings->SetChangeStopsCallbacks(stops);
        Quelt::GameObject& floor = Make("Floor", Vector3f(0, 0, 0), {"BoxCollider2D"});
        Quelt::GameObject& box = Make("Box", Vector3f(0, 0.9f, 0), {"Rigidbody2D", "BoxCollider2D"});
        // The first receiver switches the other side's collider off.
        gAfterMessage = [&](const Received2DMessage& m)
        {
            // Whichever side hears first switches off the other one, so the test doesn't depend on
            // the order of dispatch.
            if (m.message == "OnCollisionEnter2D")
                Get<BoxCollider2D>(m.receiver == "Box" ? floor : box).SetEnabled(false);
        };
        received.clear();
        Step();
        // The function refers to floor and box of this round, so it must be gone before they are
        // destroyed and before their names go out of scope.
        gAfterMessage = nullptr;
        // When changes stop callbacks, the second side never gets its Enter and one message
        // remains. Otherwise both sides are told, although one collider is already off.
        EXPECT_EQ(received.size(), stops ? 1u : 2u);
        Destroy(floor);
        Destroy(box);
        Step();
    }
}
} // namespace

namespace
{
TEST_F(Physics2DWorldTest, ComponentsThatOutliveTheWorldForgetItsBodiesAndFixtures)
{
    Quelt::GameObject& go = Make("Box", Vector3f(0, 0, 0), {"Rigidbody2D", "BoxCollider2D"});
    Quelt::GameObject& floor = Make("Floor", Vector3f(0, -2, 0), {"BoxCollider2D"});
    // Takes the world down while the components are still alive; Box2D frees its bodies and
    // fixtures along with the world.
    Physics2DSettings::CleanupClass();
    // The component's pointer must be cleared, not merely unused, because the body it pointed to
    // no longer exists.
    EXPECT_EQ(Body(go).GetBody(), nullptr);
    EXPECT_EQ(Get<BoxCollider2D>(go).GetShapeCount(), 0);
    EXPECT_EQ(Get<BoxCollider2D>(floor).GetShapeCount(), 0);
    // Both objects are destroyed while there is no world, so their cleanup has to manage without
    // one. Only then is a new world made.
    Destroy(go);
    Destroy(floor);
    Physics2DSettings::InitializeClass();
}
} // namespace
