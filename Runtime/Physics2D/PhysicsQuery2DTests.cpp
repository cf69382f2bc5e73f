/*
 * Runs the 2D physics manager's rays, circle and box casts, overlaps, depth-crossing rays and
 * batched casts against small scenes whose answers can be worked out by hand. A test builds named
 * box, polygon or edge colliders, may change the shared settings, calls the manager or the physics
 * interface, and compares the colliders found by name and order. A settings change holds for the
 * later calls in the same test, so the order of statements matters there. Several tests pass one
 * output list to call after call and compare it whole, so a query has to replace what the list
 * held rather than append to it.
 */
#include "Runtime/Core/Math/Ray.h"
#include "Runtime/Physics2D/Physics2DForTests.h"
#include "Runtime/Physics2D/PhysicsQuery2D.h"
#include "Runtime/Physics2D/ShapeColliders2D.h"

#include <cmath>
#include <limits>

namespace query2d_tests
{
// As a depth end this means no limit, which DepthRange2D turns into a finite extreme. As a ray
// length it asks for an unbounded ray, whose fraction is reported differently from a finite one.
const float kInf = std::numeric_limits<float>::infinity();
const float kNaN = std::numeric_limits<float>::quiet_NaN();
// A mask with all 32 layer bits set, so the layer test rejects nothing.
const uint32_t kAll = 0xFFFFFFFFu;

// Adds scene and naming helpers to the common 2D fixture. Unless a size is given, a box is one
// unit wide, so its faces lie half a unit from its position; most of the expected numbers below
// start from that.
class Physics2DQueryTest : public Physics2DTest
{
protected:
    // A static box collider of the size at the position.
    Quelt::GameObject& Box(const char* name, const Vector3f& position, const Vector2f& size = Vector2f(1, 1))
    {
        // No Rigidbody2D is asked for, which is what makes the collider static.
        Quelt::GameObject& go = Make(name, position, {"BoxCollider2D"});
        Get<BoxCollider2D>(go).SetSize(size);
        return go;
    }
    // A null collider becomes the text "null", so a query that finds nothing shows up as a
    // readable mismatch instead of a null dereference.
    static std::string Name(const Collider2D* c) { return c != nullptr ? c->GetGameObject().GetName() : "null"; }
    // Keeps the list's order, so comparing the names checks the sorting as well as which colliders
    // were found.
    std::vector<std::string> Names(const dynamic_array<Collider2D*>& list)
    {
        std::vector<std::string> out;
        for (Collider2D* c : list)
            out.push_back(Name(c));
        return out;
    }
    std::vector<std::string> Names(const dynamic_array<RaycastHit2D>& list)
    {
        std::vector<std::string> out;
        for (const RaycastHit2D& h : list)
            out.push_back(Name(h.collider));
        return out;
    }
    PhysicsManager2D& M() { return *GetPhysicsManager2D(); }
};

TEST_F(Physics2DQueryTest, ARayFromInsideABoxReportsItOnlyWithStartHitsOn)
{
    Box("Inside", Vector3f(0, 0, 0), Vector2f(2, 2));
    Box("Far", Vector3f(5, 0, 0));
    for (bool startHits : {false, true})
    {
        SCOPED_TRACE(startHits);
        settings->SetQueriesStartInColliders(startHits);
        dynamic_array<RaycastHit2D> hits(kMemTempAlloc);
        M().RaycastAll(Vector2f(0, 0), Vector2f(1, 0), 10.0f, kAll, -kInf, kInf, false, hits);
        if (!startHits)
        {
            // Box2D's ray cast against a polygon reports nothing when the ray starts inside it, so
            // "Inside" can come only from the separate start test.
            EXPECT_EQ(Names(hits), std::vector<std::string>({"Far"}));
            continue;
        }
        ASSERT_EQ(Names(hits), std::vector<std::string>({"Inside", "Far"}));
        EXPECT_EQ(hits[0].fraction, 0.0f);
        EXPECT_EQ(hits[0].distance, 0.0f);
        // A start hit crosses no face that could supply a normal, so it gets the reverse of the
        // ray's direction: (1, 0) gives (-1, 0). Its point is the ray's origin.
        EXPECT_EQ(hits[0].normal.x, -1.0f);
        EXPECT_EQ(hits[0].normal.y, 0.0f);
        EXPECT_EQ(hits[0].point.x, 0.0f);
        // "Far" has its near face at 5 - 0.5 = 4.5, and 4.5 along a ray of length 10 is a fraction
        // of 0.45.
        EXPECT_NEAR(hits[1].fraction, 0.45f, 1e-5f);
        EXPECT_NEAR(hits[1].distance, 4.5f, 1e-4f);
        EXPECT_NEAR(hits[1].normal.x, -1.0f, 1e-6f);
    }
}

TEST_F(Physics2DQueryTest, AZeroLengthLineReportsOnlyStartHitsAndOnlyWhenOn)
{
    Box("Inside", Vector3f(0, 0, 0));
    dynamic_array<RaycastHit2D> hits(kMemTempAlloc);
    settings->SetQueriesStartInColliders(false);
    EXPECT_EQ(M().LinecastAll(Vector2f(0, 0), Vector2f(0, 0), kAll, -kInf, kInf, false, hits), 0);
    settings->SetQueriesStartInColliders(true);
    ASSERT_EQ(M().LinecastAll(Vector2f(0, 0), Vector2f(0, 0), kAll, -kInf, kInf, false, hits), 1);
    // With no length there is no direction to reverse, so the start hit's normal is zero rather
    // than NaN from a division by zero.
    EXPECT_EQ(hits[0].normal.x, 0.0f);
    EXPECT_EQ(hits[0].normal.y, 0.0f);
}

// The box's near face is at 3.5 - 0.5 = 3. The direction (2, 0) is deliberately not of unit
// length: it must be normalised, or the distance would not come out as 3. The finite ray of length
// 6 meets the same face at 3 / 6 = 0.5.
TEST_F(Physics2DQueryTest, AnInfiniteRayReportsTheDistanceAsItsFraction)
{
    Box("Three", Vector3f(3.5f, 0, 0));
    RaycastHit2D hit;
    ASSERT_EQ(M().Raycast(Vector2f(0, 0), Vector2f(2, 0), kInf, kAll, -kInf, kInf, false, &hit, 1), 1);
    EXPECT_NEAR(hit.fraction, 3.0f, 1e-3f);
    EXPECT_NEAR(hit.distance, 3.0f, 1e-4f);
    // A finite ray keeps its fraction along the ray.
    ASSERT_EQ(M().Raycast(Vector2f(0, 0), Vector2f(1, 0), 6.0f, kAll, -kInf, kInf, false, &hit, 1), 1);
    EXPECT_NEAR(hit.fraction, 0.5f, 1e-5f);
}

TEST_F(Physics2DQueryTest, CapacityBoundsWhatIsWrittenAndTheNearestComeFirst)
{
    // The boxes sit at x = 2, 4, 6, 8 and 10 and are made farthest first, so the order of creation
    // cannot pass for order of distance.
    for (int i = 4; i >= 0; --i)
        Box(("B" + std::to_string(i)).c_str(), Vector3f(2.0f + 2.0f * float(i), 0, 0));
    RaycastHit2D hits[3];
    // A marker just past the capacity of 2 passed below; it must still be null afterwards.
    hits[2].collider = nullptr;
    EXPECT_EQ(M().Raycast(Vector2f(0, 0), Vector2f(1, 0), 100.0f, kAll, -kInf, kInf, false, hits, 2), 2);
    EXPECT_EQ(Name(hits[0].collider), "B0");
    EXPECT_EQ(Name(hits[1].collider), "B1");
    EXPECT_EQ(hits[2].collider, nullptr);
    // Zero and negative capacities write nothing.
    EXPECT_EQ(M().Raycast(Vector2f(0, 0), Vector2f(1, 0), 100.0f, kAll, -kInf, kInf, false, hits, 0), 0);
    EXPECT_EQ(M().Raycast(Vector2f(0, 0), Vector2f(1, 0), 100.0f, kAll, -kInf, kInf, false, hits, -3), 0);
    dynamic_array<RaycastHit2D> all(kMemTempAlloc);
    EXPECT_EQ(M().RaycastAll(Vector2f(0, 0), Vector2f(1, 0), 100.0f, kAll, -kInf, kInf, false, all), 5);
    // The single hit (a ray shortened at each hit) is the list's first.
    ASSERT_EQ(M().Raycast(Vector2f(0, 0), Vector2f(1, 0), 100.0f, kAll, -kInf, kInf, false, hits, 1), 1);
    // The single hit is compared exactly, with no tolerance, so shortening the ray must not alter
    // the fraction, which stays relative to the full length of 100.
    EXPECT_EQ(hits[0].collider, all[0].collider);
    EXPECT_EQ(hits[0].fraction, all[0].fraction);
    // Cast from the far side, the line reaches B4's face at 10.5 first, so nearest means nearest
    // to the start and not lowest x.
    ASSERT_EQ(M().Linecast(Vector2f(20, 0), Vector2f(0, 0), kAll, -kInf, kInf, false, hits, 1), 1);
    EXPECT_EQ(Name(hits[0].collider), "B4");
}

// An L is concave and Box2D polygons are convex, so the collider needs several fixtures. A ray may
// cross more than one of them, yet the result holds one hit per collider.
TEST_F(Physics2DQueryTest, APolygonOfSeveralPiecesGivesOneHitTheNearest)
{
    Quelt::GameObject& go = Make("L", Vector3f(0, 0, 0), {"PolygonCollider2D"});
    PolygonCollider2D& polygon = Get<PolygonCollider2D>(go);
    const Vector2f l[6] = {Vector2f(0, 0), Vector2f(2, 0), Vector2f(2, 1),
                           Vector2f(1, 1), Vector2f(1, 2), Vector2f(0, 2)};
    polygon.SetPoints(l, 6);
    // Checks the premise: with a single shape the test would pass without proving anything about
    // merging pieces.
    ASSERT_GE(polygon.GetShapeCount(), 2);
    dynamic_array<RaycastHit2D> hits(kMemTempAlloc);
    ASSERT_EQ(M().RaycastAll(Vector2f(0.5f, 5), Vector2f(0, -1), 10.0f, kAll, -kInf, kInf, false, hits), 1);
    // At x = 0.5 the ray comes down on the L's upright arm, whose top is at y = 2.
    EXPECT_NEAR(hits[0].point.y, 2.0f, 1e-4f);
}

// The limit itself is excluded: 0.0001 finds nothing while 0.00011 hits. Negative and NaN radii
// also find nothing, so the check has to be one that NaN fails.
TEST_F(Physics2DQueryTest, CircleCastsNeedARadiusAboveTheLimit)
{
    Box("Target", Vector3f(3, 0, 0));
    struct Case
    {
        float radius;
        int hits;
    } cases[] = {{0.0001f, 0}, {0.00011f, 1}, {0.5f, 1}, {-1.0f, 0}, {kNaN, 0}};
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.radius);
        RaycastHit2D hit;
        EXPECT_EQ(M().CircleCast(Vector2f(0, 0), c.radius, Vector2f(1, 0), 10.0f, kAll, -kInf, kInf, &hit, 1), c.hits);
    }
    RaycastHit2D hit;
    ASSERT_EQ(M().CircleCast(Vector2f(0, 0), 0.5f, Vector2f(1, 0), 10.0f, kAll, -kInf, kInf, &hit, 1), 1);
    // The circle's centre stops half a unit before the face at 2.5.
    EXPECT_NEAR(hit.centroid.x, 2.0f, 0.02f);
    // The point lies on the box's face while the centroid is the circle's centre at the touch, 2
    // units along a cast of 10, hence the fraction 0.2. The loose tolerances leave room for
    // Box2D's time of impact, which stops within a small slop of exact contact.
    EXPECT_NEAR(hit.point.x, 2.5f, 0.02f);
    EXPECT_NEAR(hit.normal.x, -1.0f, 1e-4f);
    EXPECT_NEAR(hit.fraction, 0.2f, 0.002f);
    EXPECT_NEAR(hit.distance, hit.centroid.x, 1e-5f);
}

// The cast box covers x from -0.5 to 0.5 and "Overlapped" covers 0 to 1, so they overlap before
// the upward cast moves. "Ahead" has its lower face at y = 4.5 and is met on the way.
TEST_F(Physics2DQueryTest, ABoxCastStartingInsideCountsOnlyWithStartHitsOn)
{
    Box("Overlapped", Vector3f(0.5f, 0, 0));
    Box("Ahead", Vector3f(0, 5, 0));
    for (bool startHits : {true, false})
    {
        SCOPED_TRACE(startHits);
        settings->SetQueriesStartInColliders(startHits);
        dynamic_array<RaycastHit2D> hits(kMemTempAlloc);
        M().BoxCastAll(Vector2f(0, 0), Vector2f(1, 1), 0.0f, Vector2f(0, 1), 10.0f, kAll, -kInf, kInf, hits);
        if (startHits)
        {
            ASSERT_EQ(Names(hits), std::vector<std::string>({"Overlapped", "Ahead"}));
            // A cast that begins in overlap reports fraction 0 with the centroid at the start,
            // which also sorts it first.
            EXPECT_EQ(hits[0].fraction, 0.0f);
            EXPECT_EQ(hits[0].centroid.x, 0.0f);
            EXPECT_EQ(hits[0].centroid.y, 0.0f);
            EXPECT_NEAR(hits[1].normal.y, -1.0f, 1e-4f);
        }
        else
            EXPECT_EQ(Names(hits), std::vector<std::string>({"Ahead"}));
    }
    // One side at the 0.0001 limit is enough to reject the box, although the other side is 1 and
    // "Ahead" is still in its path.
    RaycastHit2D hit;
    EXPECT_EQ(
        M().BoxCast(Vector2f(0, 0), Vector2f(0.0001f, 1), 0.0f, Vector2f(0, 1), 10.0f, kAll, -kInf, kInf, &hit, 1), 0);
}

// The three boxes share the same x and y and differ only in z, which the Box2D world does not
// know. They are made out of order, so the ascending z must come from sorting the results.
TEST_F(Physics2DQueryTest, OverlapsComeInOrderOfDepth)
{
    Box("One", Vector3f(0, 0, 1));
    Box("MinusTwo", Vector3f(0, 0, -2));
    Box("Zero", Vector3f(0, 0, 0));
    dynamic_array<Collider2D*> found(kMemTempAlloc);
    const std::vector<std::string> order = {"MinusTwo", "Zero", "One"};
    EXPECT_EQ(M().OverlapPointAll(Vector2f(0.1f, 0.1f), kAll, -kInf, kInf, found), 3);
    EXPECT_EQ(Names(found), order);
    // The single-result form returns the first of the sorted list, the lowest z, not the first one
    // the broad phase reports.
    EXPECT_EQ(Name(M().OverlapPoint(Vector2f(0.1f, 0.1f), kAll, -kInf, kInf)), "MinusTwo");
    M().OverlapCircleAll(Vector2f(0.6f, 0), 0.3f, kAll, -kInf, kInf, found);
    EXPECT_EQ(Names(found), order);
    M().OverlapAreaAll(Vector2f(0.4f, 0.4f), Vector2f(2, 2), kAll, -kInf, kInf, found);
    EXPECT_EQ(Names(found), order);
}

// The pair (5, 1) is swapped to 1..5 and still finds the box at exactly 5, so the ends are
// inclusive. Reversed infinities behave like the full range, and 5.5..100 leaves out the box at 5.
TEST_F(Physics2DQueryTest, TheDepthRangeIsNormalisedAndIncludesItsEnds)
{
    Box("AtFive", Vector3f(0, 0, 5));
    Box("AtSix", Vector3f(0, 0, 6));
    Box("AtZero", Vector3f(0, 0, 0));
    dynamic_array<Collider2D*> found(kMemTempAlloc);
    struct Case
    {
        float minimum, maximum;
        std::vector<std::string> names;
    } cases[] = {
        {5, 1, {"AtFive"}},
        {1, 5, {"AtFive"}},
        {-kInf, kInf, {"AtZero", "AtFive", "AtSix"}},
        {kInf, -kInf, {"AtZero", "AtFive", "AtSix"}},
        {5.5f, 100, {"AtSix"}},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(testing::Message() << c.minimum << " " << c.maximum);
        M().OverlapPointAll(Vector2f(0, 0), kAll, c.minimum, c.maximum, found);
        EXPECT_EQ(Names(found), c.names);
    }
}

TEST_F(Physics2DQueryTest, LayersTriggersAndEdgesFilterWhatIsFound)
{
    Quelt::GameObject& layered = Box("Layer8", Vector3f(0, 0, 0));
    // The layer is changed after the collider exists, and the masked area query below must see the
    // new value.
    layered.SetLayer(8);
    Quelt::GameObject& trigger = Box("Trigger", Vector3f(0, 0, 1));
    Get<BoxCollider2D>(trigger).SetIsTrigger(true);
    Quelt::GameObject& edge = Make("Edge", Vector3f(0, 0, 2), {"EdgeCollider2D"});
    // Confirms that an edge collider with no points set still has a shape; otherwise the queries
    // expecting "Edge" would fail for the wrong reason.
    ASSERT_EQ(Get<EdgeCollider2D>(edge).GetShapeCount(), 1);
    dynamic_array<Collider2D*> found(kMemTempAlloc);
    // An edge has no inside: points never find it, circles and areas do.
    M().OverlapPointAll(Vector2f(0, 0), kAll, -kInf, kInf, found);
    EXPECT_EQ(Names(found), std::vector<std::string>({"Layer8", "Trigger"}));
    M().OverlapCircleAll(Vector2f(0, 0), 0.1f, kAll, -kInf, kInf, found);
    EXPECT_EQ(Names(found), std::vector<std::string>({"Layer8", "Trigger", "Edge"}));
    // The mask clears bit 8 alone, which drops "Layer8" and keeps the others. The corners are also
    // given in reverse.
    M().OverlapAreaAll(Vector2f(0.1f, 0.1f), Vector2f(-0.1f, -0.1f), ~(1u << 8), -kInf, kInf, found);
    EXPECT_EQ(Names(found), std::vector<std::string>({"Trigger", "Edge"}));
    // Takes effect at once on colliders that already exist, and stays off for the ray below, so
    // "Trigger" is missing from both results.
    settings->SetQueriesHitTriggers(false);
    M().OverlapCircleAll(Vector2f(0, 0), 0.1f, kAll, -kInf, kInf, found);
    EXPECT_EQ(Names(found), std::vector<std::string>({"Layer8", "Edge"}));
    dynamic_array<RaycastHit2D> hits(kMemTempAlloc);
    M().RaycastAll(Vector2f(0, 3), Vector2f(0, -1), 10.0f, kAll, -kInf, kInf, false, hits);
    // Sorted by fraction here, not depth: the ray from y = 3 meets the top of "Layer8" at 0.5, a
    // fraction of 0.25, before it gets down to the edge.
    EXPECT_EQ(Names(hits), std::vector<std::string>({"Layer8", "Edge"}));
}

TEST_F(Physics2DQueryTest, AreasGiveTheSameResultInAnyCornerOrderAndNoneWithAnInfiniteCorner)
{
    Box("Box", Vector3f(0, 0, -1));
    Box("Right", Vector3f(3, 0, 0));
    dynamic_array<Collider2D*> found(kMemTempAlloc);
    // The same square given by both diagonals in both directions. "Right" begins at x = 2.5,
    // outside it.
    const Vector2f corners[4][2] = {{Vector2f(-1, -1), Vector2f(1, 1)},
                                    {Vector2f(1, 1), Vector2f(-1, -1)},
                                    {Vector2f(-1, 1), Vector2f(1, -1)},
                                    {Vector2f(1, -1), Vector2f(-1, 1)}};
    for (const auto& c : corners)
    {
        M().OverlapAreaAll(c[0], c[1], kAll, -kInf, kInf, found);
        EXPECT_EQ(Names(found), std::vector<std::string>({"Box"}));
    }
    // The area is rejected rather than clipped: stretched to infinity it would cover both boxes,
    // yet the count is 0.
    EXPECT_EQ(M().OverlapAreaAll(Vector2f(-1, -1), Vector2f(kInf, 1), kAll, -kInf, kInf, found), 0);
    EXPECT_EQ(M().OverlapAreaAll(Vector2f(kNaN, -1), Vector2f(1, 1), kAll, -kInf, kInf, found), 0);
    // A flat area still overlaps what it crosses.
    EXPECT_EQ(Name(M().OverlapArea(Vector2f(-1, 0), Vector2f(4, 0), kAll, -kInf, kInf)), "Box");
    EXPECT_EQ(M().OverlapAreaAll(Vector2f(-1, 0), Vector2f(4, 0), kAll, -kInf, kInf, found), 2);
}

TEST_F(Physics2DQueryTest, GetRayIntersectionCrossesDepthsNearestFirst)
{
    Box("Near", Vector3f(0, 0, 1));
    Box("Far", Vector3f(0, 0, 4));
    Box("Behind", Vector3f(0, 0, -3));
    dynamic_array<RaycastHit2D> hits(kMemTempAlloc);
    // A ray lying in its plane crosses no depths.
    EXPECT_EQ(M().GetRayIntersectionAll(Vector3f(0, 0, 0), Vector3f(1, 0, 0), kInf, kAll, hits), 0);
    // The colliders act as flat shapes at their own z. From z = -10 the planes at -3, 1 and 4 are
    // 7, 11 and 14 away, and on an infinite ray the fraction equals the distance.
    EXPECT_EQ(M().GetRayIntersectionAll(Vector3f(0.1f, 0, -10), Vector3f(0, 0, 1), kInf, kAll, hits), 3);
    EXPECT_EQ(Names(hits), std::vector<std::string>({"Behind", "Near", "Far"}));
    EXPECT_FLOAT_EQ(hits[0].distance, 7.0f);
    EXPECT_FLOAT_EQ(hits[1].fraction, 11.0f);
    EXPECT_EQ(M().GetRayIntersectionAll(Vector3f(0.1f, 0, 10), Vector3f(0, 0, -1), kInf, kAll, hits), 3);
    EXPECT_EQ(Names(hits), std::vector<std::string>({"Far", "Near", "Behind"}));
    // A finite distance scales distance and fraction by it.
    ASSERT_EQ(M().GetRayIntersectionAll(Vector3f(0.1f, 0, 0), Vector3f(0, 0, 2), 5.0f, kAll, hits), 2);
    // The ray covers z from 0 to 5, so "Behind" at -3 lies before its start. The direction of
    // length 2 is normalised: "Near" is 1 / 5 = 0.2 along.
    EXPECT_EQ(Names(hits), std::vector<std::string>({"Near", "Far"}));
    EXPECT_FLOAT_EQ(hits[0].fraction, 0.2f);
    // A slanted ray meets each plane at its own point.
    ASSERT_EQ(M().GetRayIntersectionAll(Vector3f(-2, 0, -1), Vector3f(1, 0, 1), kInf, kAll, hits), 1);
    // The ray gains x and z equally. At z = 1 it is at x = 0, inside "Near"; at z = 4 it is at x =
    // 3, well past "Far".
    EXPECT_EQ(Name(hits[0].collider), "Near");
    EXPECT_NEAR(hits[0].point.x, 0.0f, 1e-5f);
}

// The hit names the collider that was struck, but the game object for it is that of the body
// owning the collider, here the parent. Without a body it is the collider's own object, and a hit
// with no collider gives null.
TEST_F(Physics2DQueryTest, TheCamerasRayFindsTheBodysGameObject)
{
    Quelt::GameObject& parent = Make("Body", Vector3f(0, 0, 2), {"Rigidbody2D"});
    Make("Child", Vector3f(0, 0, 2), {"BoxCollider2D"}, &parent);
    Box("Static", Vector3f(5, 0, 2));
    RaycastHit2D hit;
    ASSERT_TRUE(GetIPhysics2D()->IntersectRay(Ray{Vector3f(0, 0, -5), Vector3f(0, 0, 1)}, kInf, kAll, hit));
    EXPECT_EQ(Name(hit.collider), "Child");
    EXPECT_EQ(GetIPhysics2D()->GetHitGameObject(hit), &parent);
    ASSERT_TRUE(GetIPhysics2D()->IntersectRay(Ray{Vector3f(5, 0, -5), Vector3f(0, 0, 1)}, kInf, kAll, hit));
    EXPECT_EQ(GetIPhysics2D()->GetHitGameObject(hit)->GetName(), std::string("Static"));
    EXPECT_FALSE(GetIPhysics2D()->IntersectRay(Ray{Vector3f(9, 0, -5), Vector3f(0, 0, 1)}, kInf, kAll, hit));
    RaycastHit2D none = {};
    EXPECT_EQ(GetIPhysics2D()->GetHitGameObject(none), nullptr);
}

// The limit counts hits written, not segments tried. Segment 1 has a radius at the excluded limit
// and yields nothing, so four segments give at most three hits; limits of zero or below write
// none.
TEST_F(Physics2DQueryTest, BatchedCastsStopAtTheLimit)
{
    Box("Wall", Vector3f(3, 0, 0), Vector2f(1, 10));
    BatchedRaycast2D segments[4];
    // Parallel segments at y = 0 to 3, which the wall's span of -5 to 5 covers, with ids 10 to 13.
    for (int i = 0; i < 4; ++i)
        segments[i] = BatchedRaycast2D{uint32_t(10 + i), Vector3f(0, float(i), 0), Vector3f(6, float(i), 7), 0.1f};
    segments[1].radius = 0.0001f;
    CollisionSegmentHit hits[4] = {};
    struct Case
    {
        int limit;
        int written;
    } cases[] = {{-1, 0}, {0, 0}, {1, 1}, {2, 2}, {10, 3}};
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.limit);
        EXPECT_EQ(GetIPhysics2D()->RaycastBatch(segments, 4, hits, kAll, c.limit), c.written);
    }
    // These read what the last case, limit 10, left behind. Hits are packed without gaps, so the
    // second entry belongs to segment 2, and the id 12 is what ties it back to its segment.
    EXPECT_EQ(hits[0].index, 10u);
    EXPECT_EQ(hits[1].index, 12u);
    // The particle's centre at the touch (its radius off the face at 2.5,
    // Box2D's impact target a little inside), moved by the skin along the
    // normal.
    EXPECT_NEAR(hits[0].point.x, 2.5f - 0.1f - 0.005f, 0.003f);
    // The z is the segment's end value, not interpolated: at about 0.4 of the way from 0 to 7 it
    // would be near 2.8.
    EXPECT_EQ(hits[0].point.z, 7.0f);
    EXPECT_NEAR(hits[0].normal.x, -1.0f, 1e-4f);
    // The wall has no rigidbody, so the second id falls back to the collider's.
    EXPECT_EQ(hits[0].colliderInstanceID, hits[0].rigidbodyOrColliderInstanceID);
    // A null segment array gives 0 even with a count of 4.
    EXPECT_EQ(GetIPhysics2D()->RaycastBatch(nullptr, 4, hits, kAll, 4), 0);
}

// The box lies in the path of the casts from x = -3, so their zero counts come from the bad
// argument and not from a miss. The last call depends on start hits being on by default, since
// this test does not set them.
TEST_F(Physics2DQueryTest, BadRaysFindNothingAndNeverCrash)
{
    Box("Box", Vector3f(0, 0, 0));
    RaycastHit2D hit;
    dynamic_array<RaycastHit2D> hits(kMemTempAlloc);
    EXPECT_EQ(M().Raycast(Vector2f(kNaN, 0), Vector2f(1, 0), 10.0f, kAll, -kInf, kInf, false, &hit, 1), 0);
    EXPECT_EQ(M().Raycast(Vector2f(-3, 0), Vector2f(kNaN, 0), 10.0f, kAll, -kInf, kInf, false, &hit, 1), 0);
    EXPECT_EQ(M().Raycast(Vector2f(-3, 0), Vector2f(1, 0), kNaN, kAll, -kInf, kInf, false, &hit, 1), 0);
    // A valid ray with a null output array reports 0 despite the capacity of 1.
    EXPECT_EQ(M().Raycast(Vector2f(-3, 0), Vector2f(1, 0), 10.0f, kAll, -kInf, kInf, false, nullptr, 1), 0);
    EXPECT_EQ(M().CircleCastAll(Vector2f(-3, 0), 0.5f, Vector2f(1, 0), kNaN, kAll, -kInf, kInf, hits), 0);
    EXPECT_EQ(M().GetRayIntersectionAll(Vector3f(0, 0, -5), Vector3f(kNaN, 0, 1), kInf, kAll, hits), 0);
    EXPECT_EQ(M().OverlapCircle(Vector2f(0, 0), kNaN, kAll, -kInf, kInf), nullptr);
    // A zero direction casts a zero-length ray: the start hit only.
    EXPECT_EQ(M().Raycast(Vector2f(0, 0), Vector2f(0, 0), 10.0f, kAll, -kInf, kInf, false, &hit, 1), 1);
}
} // namespace query2d_tests
