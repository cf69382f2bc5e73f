// Scene queries over the Bullet kit (and, for what reaches the kit, the
// recording one): shape filtering, starting inside shapes, hit collection
// and limits, body sweeps, overlaps and the raycast interface.
#include "Runtime/Physics/PhysicsComponentsForTests.h"
#include "Runtime/Physics/PhysicsManager.h"
#include "Runtime/Physics/PhysicsModule.h"
#include "Runtime/Physics/PhysicsQuery.h"

#include <cmath>
#include <limits>
#include <string>

namespace
{
// Starts at y = 10 and points straight down, so with boxes one unit high the expected distance is
// 10 minus the box's top: 9.5 for a box centred at the origin, 6.5 for one at y = 3.
const Ray kDownFromAbove{Vector3f(0, 10, 0), Vector3f(0, -1, 0)};

// These tests need real geometric answers, so the fixture swaps in the Bullet kit on top of the
// base fixture's scene helpers. PhysicsQueryKitTest below leaves that switch out because it reads
// the recorded calls instead.
class PhysicsQueryTest : public PhysicsComponentsTest
{
protected:
    void SetUp() override
    {
        PhysicsComponentsTest::SetUp();
        RunOnTheBulletKit();
    }
    // The layer is set before the collider is added, so the collider starts out on the layer the
    // test wants. The box keeps its default size, which the expected numbers take as half a unit
    // to each face.
    BoxCollider& Box(const char* name, const Vector3f& position, int layer = 0)
    {
        Quelt::GameObject& go = Make(name, position);
        go.SetLayer(layer);
        return Add<BoxCollider>(go);
    }
    // Answers "none" for a null collider or one without a game object, so a wrong hit shows up as
    // a readable name mismatch instead of a crash inside the expectation.
    static std::string NameOf(const Collider* c)
    {
        return c != nullptr && c->GetGameObjectPtr() != nullptr ? c->GetGameObject().GetName() : "none";
    }
    PhysicsQuery& Q() { return GetPhysicsQuery(); }
};

TEST_F(PhysicsQueryTest, ARayHitsTheNearestBoxWithPointNormalDistanceAndNoFace)
{
    Box("Low", Vector3f(0, 0, 0));
    Box("High", Vector3f(0, 3, 0));
    RaycastHit hit = {};
    // Both boxes lie under the ray, with tops at 3.5 and 0.5. The single cast must choose the
    // upper one, 10 - 3.5 = 6.5 away, while RaycastAll with the same range counts both.
    ASSERT_TRUE(Q().Raycast(kDownFromAbove, 20, hit, ~0u, 0));
    EXPECT_EQ(NameOf(hit.m_Collider), "High");
    EXPECT_NEAR(hit.m_Distance, 6.5f, 1e-3f);
    EXPECT_NEAR(hit.m_Point.y, 3.5f, 1e-3f);
    EXPECT_NEAR(hit.m_Normal.y, 1.0f, 1e-3f);
    EXPECT_EQ(hit.m_FaceID, 0xFFFFFFFFu);
    EXPECT_EQ(Q().RaycastAll(kDownFromAbove, 20, ~0u, 0).size(), 2u);
    // Too short: the record is left as it was.
    RaycastHit untouched = {};
    untouched.m_Distance = 42;
    // A range of 6 ends at y = 4, half a unit above the upper box. The 42 set beforehand shows
    // that a miss doesn't clear or overwrite the caller's record.
    EXPECT_FALSE(Q().Raycast(kDownFromAbove, 6, untouched, ~0u, 0));
    EXPECT_EQ(untouched.m_Distance, 42);
    EXPECT_EQ(untouched.m_Collider, nullptr);
}

TEST_F(PhysicsQueryTest, ARayStartingInsideABoxMissesItWhileCapsuleCastAllReportsItAtDistanceZero)
{
    Box("Inside", Vector3f(0, 0, 0));
    const Ray ray{Vector3f(0, 0, 0), Vector3f(1, 0, 0)};
    RaycastHit hit = {};
    EXPECT_FALSE(Q().Raycast(ray, 10, hit, ~0u, 0));
    EXPECT_FALSE(Q().RaycastTest(ray, 10, ~0u, 0));
    EXPECT_TRUE(Q().RaycastAll(ray, 10, ~0u, 0).empty());

    // The capsule reaches 0.2 from the origin along y and 0.1 along x, so it begins entirely
    // inside the box's half extent of 0.5.
    const Vector3f p1(0, -0.1f, 0), p2(0, 0.1f, 0), dir(1, 0, 0);
    // The single cast drops a shape it already overlaps at the start, but the collecting form
    // below keeps it. Code moving from one form to the other has to expect this extra record.
    EXPECT_FALSE(Q().CapsuleCast(p1, p2, 0.1f, dir, 10, hit, ~0u, 0));
    const std::vector<RaycastHit>& all = Q().CapsuleCastAll(p1, p2, 0.1f, dir, 10, ~0u, 0);
    ASSERT_EQ(all.size(), 1u);
    EXPECT_EQ(NameOf(all[0].m_Collider), "Inside");
    // Compared exactly, not within a tolerance: a starting overlap is reported with a distance of
    // zero and a zero point, so neither tells where the surfaces meet.
    EXPECT_EQ(all[0].m_Distance, 0.0f);
    EXPECT_EQ(all[0].m_Point.x, 0.0f);
    EXPECT_EQ(all[0].m_Point.y, 0.0f);
    EXPECT_EQ(all[0].m_Point.z, 0.0f);
}

TEST_F(PhysicsQueryTest, TriggersAreHitByTheTriggerChoiceAndTheManagersSetting)
{
    BoxCollider& trigger = Box("Trigger", Vector3f(0, 0, 0));
    trigger.SetIsTrigger(true);
    struct Case
    {
        int qti;
        bool queriesHitTriggers;
        bool hit;
    };
    // The table covers each choice under both settings: 0 follows the manager's setting, 1 skips
    // triggers whatever it says, and 2 hits them whatever it says.
    const Case cases[] = {{0, true, true},   {0, false, false}, {1, true, false},
                          {1, false, false}, {2, true, true},   {2, false, true}};
    for (const Case& c : cases)
    {
        manager->SetQueriesHitTriggers(c.queriesHitTriggers);
        RaycastHit hit = {};
        EXPECT_EQ(Q().Raycast(kDownFromAbove, 20, hit, ~0u, c.qti), c.hit) << c.qti << " " << c.queriesHitTriggers;
        // The overlap check must apply the same trigger rule as the ray, so both are held to one
        // expected value.
        EXPECT_EQ(Q().CheckSphere(Vector3f(0, 0, 0), 0.1f, ~0u, c.qti), c.hit) << c.qti;
    }
}

TEST_F(PhysicsQueryTest, LayerMasksSelectTheCollidersLayer)
{
    Box("Eight", Vector3f(0, 0, 0), 8);
    struct Case
    {
        uint32_t mask;
        bool hit;
    };
    // Bit n of the mask stands for layer n. The box is on layer 8, so 1 << 8 finds it, its
    // complement does not, and 1u, which is layer 0 alone, finds nothing.
    const Case cases[] = {{1u << 8, true}, {~(1u << 8), false}, {~0u, true}, {1u, false}, {0u, false}};
    for (const Case& c : cases)
    {
        RaycastHit hit = {};
        EXPECT_EQ(Q().Raycast(kDownFromAbove, 20, hit, c.mask, 0), c.hit) << std::hex << c.mask;
        EXPECT_EQ(Q().OverlapSphere(Vector3f(0, 0, 0), 1, c.mask, 0).size(), c.hit ? 1u : 0u) << std::hex << c.mask;
    }
}

TEST_F(PhysicsQueryTest, RaycastAllCollectsEveryHitPastTheBatchWhileSweepTestAllStopsAt128)
{
    // The boxes are centred at x = 3, 5, 7 and so on up to 601, with a gap of one unit between
    // neighbours. The last near face is at 600.5, so the capsule cast's range of 1000 reaches them
    // all.
    for (int i = 0; i < 300; ++i)
        Box("Row", Vector3f(3.0f + 2.0f * i, 0, 0));
    const Ray ray{Vector3f(0, 0, 0), Vector3f(1, 0, 0)};
    EXPECT_EQ(Q().RaycastAll(ray, std::numeric_limits<float>::infinity(), ~0u, 0).size(), 300u);
    EXPECT_EQ(
        Q().CapsuleCastAll(Vector3f(0, -0.1f, 0), Vector3f(0, 0.1f, 0), 0.1f, Vector3f(1, 0, 0), 1000, ~0u, 0).size(),
        300u);

    // The mover is made after the two counts above. Its sphere sits at the origin, where the
    // capsule cast starts, and would add a record at distance zero to the 300.
    Quelt::GameObject& mover = Make("Mover", Vector3f(0, 0, 0));
    Rigidbody& body = Add<Rigidbody>(mover);
    SphereCollider& sphere = Add<SphereCollider>(mover);
    sphere.SetRadius(0.2f);
    // The same 300 boxes are in the way, but the body sweep returns no more than 128 records, so a
    // full result may be incomplete.
    EXPECT_EQ(
        Q().SweepTestAll(body.GetActor(), Vector3f(1, 0, 0), std::numeric_limits<float>::infinity(), ~0u, 0).size(),
        128u);
    RaycastHit hit = {};
    // The sphere's radius is 0.2 and the first face is at 2.5, so the body travels 2.5 - 0.2 = 2.3
    // before touching.
    ASSERT_TRUE(Q().SweepTest(body.GetActor(), Vector3f(1, 0, 0), 100, hit, ~0u, 0));
    // The body's own sphere is never hit; the first box's face is at x = 2.5.
    EXPECT_NEAR(hit.m_Distance, 2.3f, 0.02f);
    EXPECT_EQ(hit.m_UV.x, 0.0f);
    // A body without an actor is a valid argument for both sweeps and simply yields no hit.
    EXPECT_FALSE(Q().SweepTest(nullptr, Vector3f(1, 0, 0), 100, hit, ~0u, 0));
    EXPECT_TRUE(Q().SweepTestAll(nullptr, Vector3f(1, 0, 0), 100, ~0u, 0).empty());
}

TEST_F(PhysicsQueryTest, NonAllocFormsFillTheArrayUpToItsLengthAndLeaveTheRest)
{
    for (int i = 0; i < 5; ++i)
        Box("Row", Vector3f(3.0f + 2.0f * i, 0, 0));
    const Ray ray{Vector3f(0, 0, 0), Vector3f(1, 0, 0)};
    RaycastHit hits[4] = {};
    // A marker just past the two slots offered to the next call. If the query wrote a third
    // record, the 7 would be lost.
    hits[2].m_Distance = 7;
    EXPECT_EQ(Q().RaycastNonAlloc(ray, hits, 2, 100, ~0u, 0), 2);
    EXPECT_NE(hits[0].m_Collider, nullptr);
    EXPECT_NE(hits[1].m_Collider, nullptr);
    EXPECT_EQ(hits[2].m_Distance, 7);
    EXPECT_EQ(hits[2].m_Collider, nullptr);
    // A length of zero gives zero although five boxes are in range, and a length of four gives
    // four: the result is the number written, not the number found.
    EXPECT_EQ(Q().RaycastNonAlloc(ray, hits, 0, 100, ~0u, 0), 0);
    EXPECT_EQ(Q().RaycastNonAlloc(ray, hits, 4, 100, ~0u, 0), 4);
    EXPECT_EQ(Q().BoxCastNonAlloc(Vector3f(0, 0, 0), Vector3f(0.1f, 0.1f, 0.1f), Vector3f(1, 0, 0), hits, 3,
                                  Quaternionf::identity(), 100, ~0u, 0),
              3);
    Collider* colliders[3] = {};
    // The box spans x = 2.5 to 11.5 (7 plus or minus 4.5) and so touches all five in the row. The
    // length of 2 is what limits the result, and the third slot stays null.
    EXPECT_EQ(
        Q().OverlapBoxNonAlloc(Vector3f(7, 0, 0), Vector3f(4.5f, 1, 1), Quaternionf::identity(), colliders, 2, ~0u, 0),
        2);
    EXPECT_EQ(colliders[2], nullptr);
    // The sphere does touch a box here, so the zero comes from the null array, which must not be
    // written to even though the length says 4.
    EXPECT_EQ(Q().OverlapSphereNonAlloc(Vector3f(3, 0, 0), 1, nullptr, 4, ~0u, 0), 0);
}

TEST_F(PhysicsQueryTest, BodiesThatDetectNoCollisionsAreInvisibleAndHitsNameTheBodysGameObject)
{
    Quelt::GameObject& parent = Make("Body", Vector3f(0, 0, 0));
    Rigidbody& body = Add<Rigidbody>(parent);
    body.SetIsKinematic(true);
    // The collider sits on a child of the body's object, which makes the two answers differ: the
    // hit's collider is the child's, while the hit game object is the one that carries the body.
    Quelt::GameObject& child = Make("Child", Vector3f(0, 0, 0), &parent);
    Add<BoxCollider>(child);
    IRaycast* raycast = GetRaycastInterface();
    ASSERT_NE(raycast, nullptr);
    RaycastHit hit = {};
    ASSERT_TRUE(raycast->Raycast(kDownFromAbove, 20, ~0u, 0, hit));
    EXPECT_EQ(NameOf(hit.m_Collider), "Child");
    EXPECT_EQ(raycast->GetHitGameObject(hit), &parent);
    EXPECT_EQ(raycast->RaycastForGameObject(kDownFromAbove, 20, ~0u, 0), &parent);
    RaycastHit none = {};
    EXPECT_EQ(raycast->GetHitGameObject(none), nullptr);

    // Turning detection off on the parent's body hides the child's collider from rays, checks and
    // overlaps alike. The collider itself is unchanged.
    body.SetDetectCollisions(false);
    EXPECT_FALSE(raycast->Raycast(kDownFromAbove, 20, ~0u, 0));
    EXPECT_FALSE(Q().CheckBox(Vector3f(0, 0, 0), Vector3f(1, 1, 1), Quaternionf::identity(), ~0u, 0));
    EXPECT_TRUE(Q().OverlapSphere(Vector3f(0, 0, 0), 1, ~0u, 0).empty());
}

TEST_F(PhysicsQueryTest, OverlapsAndChecksFindWhatTheShapeTouches)
{
    Box("A", Vector3f(0, 0, 0));
    Box("B", Vector3f(5, 0, 0));
    // The facing sides are at 0.5 and 4.5, each 2 away from the centre at 2.5. A radius of 2.2
    // therefore touches both boxes and 1.8 touches neither.
    EXPECT_EQ(Q().OverlapSphere(Vector3f(2.5f, 0, 0), 2.2f, ~0u, 0).size(), 2u);
    EXPECT_EQ(Q().OverlapSphere(Vector3f(2.5f, 0, 0), 1.8f, ~0u, 0).size(), 0u);
    // Equal points test a sphere of the radius.
    EXPECT_TRUE(Q().CheckCapsule(Vector3f(1.2f, 0, 0), Vector3f(1.2f, 0, 0), 0.8f, ~0u, 0));
    EXPECT_FALSE(Q().CheckCapsule(Vector3f(1.2f, 0, 0), Vector3f(1.2f, 0, 0), 0.6f, ~0u, 0));
    EXPECT_TRUE(Q().CheckCapsule(Vector3f(1.2f, 0, 0), Vector3f(3.8f, 0, 0), 0.8f, ~0u, 0));
    // A box turned 45 degrees about z reaches 0.707 from its centre.
    const Quaternionf turned(0, 0, std::sin(0.3926991f), std::cos(0.3926991f));
    // Turned, the box reaches left to 1.15 - 0.707 = 0.443, past A's face at 0.5. Unturned it
    // stops at 0.65 and misses, so the pair fails if the rotation is ignored. The quaternion takes
    // the half angle, 0.3927 radians.
    EXPECT_TRUE(Q().CheckBox(Vector3f(1.15f, 0, 0), Vector3f(0.5f, 0.5f, 0.5f), turned, ~0u, 0));
    EXPECT_FALSE(Q().CheckBox(Vector3f(1.15f, 0, 0), Vector3f(0.5f, 0.5f, 0.5f), Quaternionf::identity(), ~0u, 0));
}

// The kit's capsule has its axis along x, so the pose must turn +x onto the direction from p1 to
// p2. The function is static and needs no scene, hence the plain TEST.
TEST(PhysicsQueryCapsule, TheKitCapsuleLiesAlongXBetweenThePoints)
{
    struct Case
    {
        Vector3f p1, p2;
        PhysicsKit::Quat q;
    };
    // The sine and cosine of 45 degrees, the half angle of the quarter turn that takes +x to +y in
    // the second case.
    const float h = std::sqrt(0.5f);
    // Opposite to +x there is no single shortest rotation, so a half turn about z is expected.
    // Equal points have no direction at all and must give that same valid rotation, not NaN.
    const Case cases[] = {
        {Vector3f(0, 0, 0), Vector3f(2, 0, 0), {0, 0, 0, 1}},
        {Vector3f(0, 0, 0), Vector3f(0, 2, 0), {0, 0, h, h}},
        {Vector3f(0, 0, 0), Vector3f(-2, 0, 0), {-0.0f, 0, 1, 0}},
        {Vector3f(1, 1, 1), Vector3f(1, 1, 1), {-0.0f, 0, 1, 0}},
    };
    for (const Case& c : cases)
    {
        PhysicsKit::Geometry g;
        PhysicsKit::Pose pose;
        PhysicsQuery::CapsuleFromPoints(c.p1, c.p2, 0.25f, g, pose);
        EXPECT_EQ(g.type, PhysicsKit::kGeometryCapsule);
        EXPECT_EQ(g.radius, 0.25f);
        // Half the distance between the points, without the round ends: 1 for points 2 apart, and
        // 0 for equal points, which leaves a sphere.
        EXPECT_NEAR(g.halfHeight, 0.5f * Magnitude(c.p2 - c.p1), 1e-6f);
        EXPECT_NEAR(pose.q.x, c.q.x, 1e-6f);
        EXPECT_NEAR(pose.q.y, c.q.y, 1e-6f);
        EXPECT_NEAR(pose.q.z, c.q.z, 1e-6f);
        EXPECT_NEAR(pose.q.w, c.q.w, 1e-6f);
    }
}

// What reaches the kit: the recording kit logs each query's distance.
class PhysicsQueryKitTest : public PhysicsComponentsTest
{
};

TEST_F(PhysicsQueryKitTest, InfiniteRayDistancesBecomeTheLargestFloatWhileSweepsKeepThem)
{
    const float inf = std::numeric_limits<float>::infinity();
    RaycastHit hit = {};
    GetPhysicsQuery().Raycast(kDownFromAbove, inf, hit, ~0u, 0);
    GetPhysicsQuery().CapsuleCast(Vector3f(0, 0, 0), Vector3f(0, 1, 0), 1, Vector3f(1, 0, 0), inf, hit, ~0u, 0);
    const std::vector<std::string> rays = kit.LinesStartingWith("scene.raycast");
    ASSERT_EQ(rays.size(), 1u);
    // This is the largest finite float as printed with six digits. The spaces around it make the
    // search match a whole field of the log line.
    EXPECT_NE(rays[0].find(" 3.40282e+38 "), std::string::npos) << rays[0];
    const std::vector<std::string> sweeps = kit.LinesStartingWith("scene.sweep");
    ASSERT_EQ(sweeps.size(), 1u);
    // Sweeps follow the other rule: the infinity must reach the kit unchanged, so the two paths
    // can't share one clamping step.
    EXPECT_NE(sweeps[0].find(" inf "), std::string::npos) << sweeps[0];
}
} // namespace

namespace
{
TEST_F(PhysicsQueryTest, AColliderRaycastTestsItsOwnShapeOnly)
{
    // This box lies between the ray's start and the tested one. A scene query would report it
    // first, but the collider's own raycast must pass through it and answer 10 - 0.5 = 9.5.
    BoxCollider& near = Box("Near", Vector3f(0, 3, 0));
    BoxCollider& far = Box("Far", Vector3f(0, 0, 0));
    RaycastHit hit = {};
    ASSERT_TRUE(far.Raycast(kDownFromAbove, std::numeric_limits<float>::infinity(), hit));
    EXPECT_EQ(hit.m_Collider, &far);
    EXPECT_NEAR(hit.m_Distance, 9.5f, 1e-3f);
    EXPECT_NEAR(hit.m_Normal.y, 1.0f, 1e-3f);
    EXPECT_FALSE(far.Raycast(kDownFromAbove, 9, hit));
    // From inside its box the collider answers false.
    EXPECT_FALSE(near.Raycast(Ray{Vector3f(0, 3, 0), Vector3f(0, -1, 0)}, 10, hit));
    // An inactive game object has no shape.
    far.GetGameObject().Deactivate(Quelt::kPlainDeactivate);
    RaycastHit none = {};
    EXPECT_FALSE(far.Raycast(kDownFromAbove, 20, none));
    EXPECT_EQ(none.m_Collider, nullptr);
}

TEST_F(PhysicsQueryTest, ABodySweepsOnTheLayersItsLayerCollidesWith)
{
    Box("Wall", Vector3f(5, 0, 0), 9);
    Quelt::GameObject& go = Make("Mover", Vector3f(0, 0, 0));
    Rigidbody& body = Add<Rigidbody>(go);
    Add<SphereCollider>(go);
    RaycastHit hit = {};
    // The sphere's surface is at 0.5 and the wall's face at 4.5, so the contact comes after 4
    // units, well within 10. The caller passes no layer mask: the body supplies its own.
    EXPECT_TRUE(body.SweepTest(Vector3f(1, 0, 0), 10, 0, hit));
    EXPECT_EQ(body.SweepTestAll(Vector3f(1, 0, 0), 10, 0).size(), 1u);
    // Clearing the pair of layers 0 and 9 is the one change made before the sweeps are repeated,
    // so the lost hit comes from the collision matrix.
    manager->IgnoreLayerCollision(0, 9, true);
    EXPECT_FALSE(body.SweepTest(Vector3f(1, 0, 0), 10, 0, hit));
    EXPECT_TRUE(body.SweepTestAll(Vector3f(1, 0, 0), 10, 0).empty());
    // Gives layer 8. The mask must follow the object's present layer, so it is expected to equal
    // row 8 of the matrix and not the row of the layer the body was created on.
    go.SetLayer(40 % 32);
    EXPECT_EQ(body.QueryLayerMask(), manager->GetLayerCollisionMatrix()[8]);
}
} // namespace

namespace
{
TEST_F(PhysicsQueryTest, NonFiniteAndNegativeArgumentsFindNothingAndNeverWritePastTheArray)
{
    Box("Box", Vector3f(0, 0, 0));
    const float nan = std::numeric_limits<float>::quiet_NaN();
    const float inf = std::numeric_limits<float>::infinity();
    struct Case
    {
        const char* name;
        Vector3f origin;
        float distance;
    };
    // Apart from the two bad origins, the rays start 9.5 above the box and point at it, so the
    // distance decides the result. Zero is an ordinary value here: the ray just doesn't reach.
    const Case cases[] = {{"NaN origin", Vector3f(nan, 10, 0), 20},
                          {"infinite origin", Vector3f(0, inf, 0), 20},
                          {"negative distance", Vector3f(0, 10, 0), -5},
                          {"NaN distance", Vector3f(0, 10, 0), nan},
                          {"zero distance", Vector3f(0, 10, 0), 0}};
    for (const Case& c : cases)
    {
        const Ray ray{c.origin, Vector3f(0, -1, 0)};
        RaycastHit hit = {};
        EXPECT_FALSE(Q().Raycast(ray, c.distance, hit, ~0u, 0)) << c.name;
        EXPECT_TRUE(Q().RaycastAll(ray, c.distance, ~0u, 0).empty()) << c.name;
        RaycastHit hits[3] = {};
        // Marks the slot beyond the length of 2 passed below, to catch a write past the end when
        // the arguments are not usable numbers.
        hits[2].m_Distance = 5;
        EXPECT_EQ(Q().RaycastNonAlloc(ray, hits, 2, c.distance, ~0u, 0), 0) << c.name;
        EXPECT_EQ(hits[2].m_Distance, 5) << c.name;
        EXPECT_FALSE(Q().CapsuleCast(c.origin, c.origin, 0.5f, Vector3f(0, -1, 0), c.distance, hit, ~0u, 0)) << c.name;
        // The result is not compared. The call is here to show that the collecting sweep returns
        // for such input; the same goes for the radius loop below.
        Q().CapsuleCastAll(c.origin, c.origin, 0.5f, Vector3f(0, -1, 0), c.distance, ~0u, 0);
    }
    for (float radius : {nan, -1.0f, inf})
    {
        Q().CheckSphere(Vector3f(0, 0, 0), radius, ~0u, 0);
        Q().OverlapSphere(Vector3f(0, 0, 0), radius, ~0u, 0);
        Q().CheckBox(Vector3f(0, 0, 0), Vector3f(radius, 1, 1), Quaternionf::identity(), ~0u, 0);
    }
    Collider* one[1] = {};
    // A negative length must count as zero and not turn into a huge unsigned one. The next call,
    // with the same sphere and a length of 1, shows that there was a box to find.
    EXPECT_EQ(Q().OverlapSphereNonAlloc(Vector3f(0, 0, 0), 5, one, -3, ~0u, 0), 0);
    EXPECT_EQ(Q().OverlapSphereNonAlloc(Vector3f(0, 0, 0), 5, one, 1, ~0u, 0), 1);
}
} // namespace

namespace
{
TEST_F(PhysicsQueryTest, ABatchCastsEachSegmentAgainstTheShapesAroundIt)
{
    Box("Wall", Vector3f(0, 0, 0));
    Quelt::GameObject& ball = Make("Ball", Vector3f(5, 0, 0));
    Add<SphereCollider>(ball);
    BoxCollider& trigger = Box("Trigger", Vector3f(10, 0, 0));
    trigger.SetIsTrigger(true);
    dynamic_array<BatchedRaycast> rays;
    rays.push_back(BatchedRaycast{7, Vector3f(-3, 0, 0), Vector3f(3, 0, 0), 0});    // hits the wall at x = -0.5
    rays.push_back(BatchedRaycast{8, Vector3f(5, 3, 0), Vector3f(5, 3, 0), 0});     // shorter than 1e-6
    rays.push_back(BatchedRaycast{9, Vector3f(5, 0, 0), Vector3f(5, 0.2f, 0), 0});  // inside the ball
    rays.push_back(BatchedRaycast{10, Vector3f(10, 3, 0), Vector3f(10, -3, 0), 0}); // a trigger only
    std::vector<BatchedRaycastHit> storage(rays.size());
    BatchedRaycastHit* hits = storage.data();
    IRaycast& raycast = *GetRaycastInterface();
    // One hit from four segments: the second is too short, the third starts and ends within the
    // ball, and the fourth meets a trigger alone.
    ASSERT_EQ(raycast.RaycastBatch(rays, hits, ~0u, true, 8, 2, false), 1u);
    // The record refers to the segment by its position in the array, here 0, and not by the 7 it
    // was given as its first field.
    EXPECT_EQ(storage[0].rayIndex, 0u);
    EXPECT_NEAR(storage[0].point.x, -0.5f, 1e-3f);
    EXPECT_NEAR(storage[0].normal.x, -1.0f, 1e-3f);
    // The wall has no Rigidbody, so its collider's ID stands in for the body's. Callers can't take
    // differing IDs for granted.
    EXPECT_EQ(storage[0].colliderInstanceID, storage[0].bodyInstanceID);
    EXPECT_EQ(raycast.RaycastBatch(rays, hits, ~0u, true, 0, 0, false), 0u);
    // With interior collisions the segment inside the ball hits it.
    const size_t interior = raycast.RaycastBatch(rays, hits, ~0u, true, 8, 0, true);
    bool ballHit = false;
    // Reads just the records this call reported, since later slots may still hold values from
    // before. The ball's segment is searched for by index, so the test doesn't depend on the order
    // of the hits.
    for (size_t i = 0; i < interior; ++i)
        ballHit = ballHit || storage[i].rayIndex == 2u;
    EXPECT_TRUE(ballHit);
}
} // namespace

// Short segments that just cross a face (particles' steps, feet probing the
// ground) hit it exactly where it lies, with its normal: 2,000 segments
// from up to 0.05 above each shape's top, reaching up to 0.05 below it.
TEST_F(PhysicsQueryTest, ShortSegmentsAcrossAFaceHitItWhereItLiesWithItsNormal)
{
    struct Case
    {
        const char* shape;
        float top;    // the top's height under the segments
        float spread; // the segments start within this of the centre in x and z
    };
    // The floor is flat, so its segments may spread out. A sphere or capsule has the height 0.5
    // and an upright normal at its very top, so their spread is zero.
    const Case cases[] = {{"box floor", 0.0f, 5.0f}, {"sphere", 0.5f, 0.0f}, {"capsule", 0.5f, 0.0f}};
    // Each shape stands apart from the others, 100 along x.
    float centre = 0;
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.shape);
        centre += 100;
        Quelt::GameObject& go = Make(c.shape, Vector3f(centre, 0, 0));
        if (std::string(c.shape) == "box floor")
        {
            // Centred at -0.5 with a height of 1, the floor has its top at y = 0. It reaches 10
            // from the centre in x and z, so a spread of 5 keeps the segments clear of its edges.
            go.GetComponent<Transform>().SetPosition(Vector3f(centre, -0.5f, 0));
            go.GetComponent<Transform>().SetLocalScale(Vector3f(20, 1, 20));
            Add<BoxCollider>(go);
        }
        else if (std::string(c.shape) == "sphere")
            Add<SphereCollider>(go);
        else
            Add<CapsuleCollider>(go);
        // The fixed seed is set again for each shape, so every run and every shape draws the same
        // numbers and a failure can be repeated.
        uint32_t state = 12345;
        auto next = [&]
        {
            // A linear congruential step that relies on unsigned wrap-around. The low bits of such
            // a generator repeat quickly, so the top 24 are used; they fit a float exactly and
            // give values from 0 up to but not including 1.
            state = state * 1664525u + 1013904223u;
            return float(state >> 8) / float(1 << 24);
        };
        int misses = 0, off = 0;
        for (int i = 0; i < 2000; ++i)
        {
            const float x = centre + (next() * 2 - 1) * c.spread, z = (next() * 2 - 1) * c.spread;
            const float above = next() * 0.05f + 1e-4f;
            // The extra 1e-4 in both lengths keeps each segment truly crossing the face, even when
            // the generator gives 0: it starts at least that far above and ends at least about
            // that far below.
            const float length = above + next() * 0.05f + 1e-4f;
            RaycastHit hit = {};
            // Misses and inaccurate hits are counted apart and checked after the loop, so a fault
            // gives two totals per shape instead of up to 2000 messages.
            if (!Q().Raycast(Ray{Vector3f(x, c.top + above, z), Vector3f(0, -1, 0)}, length, hit, ~0u, 0))
                ++misses;
            else if (std::fabs(hit.m_Point.y - c.top) > 1e-5f || std::fabs(hit.m_Normal.y - 1) > 1e-5f ||
                     std::fabs(hit.m_Distance - above) > 1e-5f)
                ++off;
        }
        EXPECT_EQ(misses, 0);
        EXPECT_EQ(off, 0);
    }
}
