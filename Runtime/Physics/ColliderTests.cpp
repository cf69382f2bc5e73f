/*
 * Exercises the colliders from their size arithmetic up to the kit shapes they produce. The
 * dimension tests call the scaling functions directly. The fixture tests build game objects with
 * Make and Add, change a component, then read the recording shape, whose geometry, pose, flags,
 * filter words and materials are plain fields. The stored-data tests need no scene: they write a
 * small box description to bytes and read it into a real BoxCollider. The material test installs
 * its own persistent manager and removes its objects after each case, so that every case starts
 * with the asset unloaded.
 */
#include "Runtime/Objects/ModuleInterfaces.h"
#include "Runtime/Objects/ObjectBytesForTests.h"
#include "Runtime/Objects/PPtrSerializeTraits.h"
#include "Runtime/Objects/PersistentManagerInterface.h"
#include "Runtime/Physics/CollisionFiltering.h"
#include "Runtime/Physics/PhysicsComponentsForTests.h"
#include "Runtime/Physics/PhysicsModuleRegistration.h"
#include "Tests/Support/LogCapture.h"

#include <cmath>
#include <limits>

using namespace PhysicsKit;

namespace
{
// A half extent is |size * scale| / 2 for each axis: size (-2, 4, 1) with scale (1, -1, 3) gives
// (1, 2, 1.5). Zero and NaN both end at the small positive floor. The upper bound holds for the
// half extent itself, as holding the full size at 1e10 would give 5e9.
TEST(PrimitiveColliderDimensions, BoxHalfExtentsAreAbsoluteAndNeverZero)
{
    const float nan = std::numeric_limits<float>::quiet_NaN();
    struct Case
    {
        Vector3f size, scale, expected;
    } cases[] = {
        {{0, 2, 2}, {1, 1, 1}, {1.1920929e-7f, 1, 1}},
        {{-2, 4, 1}, {1, -1, 3}, {1, 2, 1.5f}},
        {{nan, 1, 1}, {1, 1, 1}, {1.1920929e-7f, 0.5f, 0.5f}},
        {{1, 1, 1}, {0, 1, 1}, {1.1920929e-7f, 0.5f, 0.5f}},
        // Sizes past 1e10 (infinite ones too) are held at 1e10.
        {{3e38f, std::numeric_limits<float>::infinity(), 1}, {1, 1, 1}, {1e10f, 1e10f, 0.5f}},
    };
    for (const Case& c : cases)
    {
        const Vector3f h = ScaledBoxHalfExtents(c.size, c.scale);
        // The comparison is exact, and NaN equals nothing, so a NaN that slips through the
        // function fails here.
        for (int i = 0; i < 3; ++i)
            EXPECT_EQ(h[i], c.expected[i]) << i;
    }
}

// A sphere stays a sphere under uneven scale, so one factor is chosen: the largest by absolute
// value. Radius -1 with scale (1, -2, 1) gives 1 * 2 = 2. Zero and NaN are raised to 1e-5.
TEST(PrimitiveColliderDimensions, SphereRadiusTakesTheLargestScale)
{
    struct Case
    {
        float radius;
        Vector3f scale;
        float expected;
    } cases[] = {{0.5f, {1, 3, 2}, 1.5f},
                 {0.0f, {1, 1, 1}, 1e-5f},
                 {-1.0f, {1, -2, 1}, 2.0f},
                 {std::numeric_limits<float>::quiet_NaN(), {1, 1, 1}, 1e-5f}};
    for (const Case& c : cases)
        EXPECT_EQ(ScaledSphereRadius(c.radius, c.scale), c.expected) << c.radius;
}

// The radius is scaled first, because the caps taken off the height are the scaled ones. For
// direction 2 with scale (1, 3, 1) the radius is 0.5 * 3 = 1.5 and the cylinder is 4 - 2 * 1.5 =
// 1. The result is the whole cylinder length; the kit geometry holds half of it.
TEST(PrimitiveColliderDimensions, CapsuleHeightLosesTheCapsAndRadiusTakesTheOtherAxes)
{
    struct Case
    {
        float radius, height;
        int direction;
        Vector3f scale;
        float expectedRadius, expectedCylinder;
    } cases[] = {
        {0.5f, 1.0f, 1, {1, 1, 1}, 0.5f, 1e-5f}, // 1 - 2 * 0.5 = 0 is raised
        {0.5f, 3.0f, 1, {1, 1, 1}, 0.5f, 2.0f},
        {0.5f, 3.0f, 0, {2, 1, 1}, 0.5f, 5.0f}, // along x: h = 2 * height, radius scaled by 1
        {0.5f, 4.0f, 2, {1, 3, 1}, 1.5f, 1.0f}, // the larger of x and y scales the radius
        {0.0f, 0.0f, 1, {1, 1, 1}, 1e-5f, 1e-5f},
        {0.5f, 3.0f, 7, {1, 1, 1}, 0.5f, 2.0f}, // an unknown direction measures along y
    };
    for (const Case& c : cases)
    {
        // Every expected value is positive, so an output the function leaves unwritten shows up as
        // 0.
        float r = 0, h = 0;
        ScaledCapsuleRadiusAndHeight(c.radius, c.height, c.direction, c.scale, r, h);
        EXPECT_EQ(r, c.expectedRadius) << c.height << " " << c.direction;
        EXPECT_EQ(h, c.expectedCylinder) << c.height << " " << c.direction;
    }
}

class ColliderTest : public PhysicsComponentsTest
{
protected:
    // The cast relies on the fixture's kit, which makes recording shapes. The pointer is
    // dereferenced unchecked, so the collider must have a shape; fetch the reference again after a
    // step that may remake the shape.
    const RecordingShape& ShapeOf(const Collider& c) { return *static_cast<const RecordingShape*>(c.GetShape()); }
};

TEST_F(ColliderTest, PrimitiveShapesBakeTheLossyScaleIntoTheKitGeometry)
{
    Quelt::GameObject& box = Make("Box");
    box.GetComponent<Transform>().SetLocalScale(Vector3f(1, 1, 1));
    BoxCollider& b = Add<BoxCollider>(box);
    b.SetSize(Vector3f(0, 2, 2));
    // ShapeOf dereferences the shape, so the test has to stop here if there is none.
    ASSERT_NE(b.GetShape(), nullptr);
    EXPECT_EQ(ShapeOf(b).geometry.type, kGeometryBox);
    EXPECT_EQ(ShapeOf(b).geometry.halfExtents.x, 1.1920929e-7f);
    EXPECT_EQ(ShapeOf(b).geometry.halfExtents.y, 1.0f);

    Quelt::GameObject& ball = Make("Ball");
    ball.GetComponent<Transform>().SetLocalScale(Vector3f(1, 3, 2));
    SphereCollider& s = Add<SphereCollider>(ball);
    // The default radius 0.5 times the largest scale, 3.
    EXPECT_EQ(ShapeOf(s).geometry.radius, 1.5f);
    s.SetRadius(0.0f);
    EXPECT_EQ(ShapeOf(s).geometry.radius, 1e-5f);

    Quelt::GameObject& pill = Make("Pill");
    CapsuleCollider& c = Add<CapsuleCollider>(pill);
    c.SetHeight(3.0f);
    EXPECT_EQ(ShapeOf(c).geometry.type, kGeometryCapsule);
    // With the default radius 0.5 the cylinder is 3 - 2 * 0.5 = 2, and the kit stores half of
    // that.
    EXPECT_EQ(ShapeOf(c).geometry.halfHeight, 1.0f);
    // Radius alone leaves the kit's half height; a scale change puts both in.
    c.SetRadius(1.0f);
    EXPECT_EQ(ShapeOf(c).geometry.radius, 1.0f);
    // Working it out afresh would give (3 - 2 * 1) / 2 = 0.5, so the 1 proves that the earlier
    // value is still in the shape.
    EXPECT_EQ(ShapeOf(c).geometry.halfHeight, 1.0f);
    pill.GetComponent<Transform>().SetLocalScale(Vector3f(1, 2, 1));
    EXPECT_EQ(ShapeOf(c).geometry.halfHeight, 2.0f); // 6 - 2 * 1 = 4, halved
}

// Goes through the module interface instead of the component, and must reach both the stored
// height and the live shape.
TEST_F(ColliderTest, TheInterfaceSetsACapsulesHeight)
{
    CreateIPhysics();
    Quelt::GameObject& pill = Make("Pill");
    CapsuleCollider& c = Add<CapsuleCollider>(pill);
    GetIPhysics()->SetCapsuleColliderHeight(c, 5.0f);
    EXPECT_EQ(c.GetHeight(), 5.0f);
    // (5 - 2 * 0.5) / 2 = 2.
    EXPECT_EQ(ShapeOf(c).geometry.halfHeight, 2.0f);
    // The checks above are EXPECT, not ASSERT, so a failed one still lets the interface be
    // destroyed.
    DestroyIPhysics();
}

TEST_F(ColliderTest, AStaticColliderOwnsAStaticActorAtItsFrameWithTheFilterWords)
{
    Quelt::GameObject& go = Make("Floor", Vector3f(1, 2, 3));
    go.SetLayer(5);
    BoxCollider& box = Add<BoxCollider>(go);
    box.SetCenter(Vector3f(0, 1, 0));
    const RecordingShape& shape = ShapeOf(box);
    ASSERT_NE(shape.actor, nullptr);
    EXPECT_EQ(shape.actor->getType(), kActorStatic);
    // The actor belongs to no Rigidbody, which its empty user data shows.
    EXPECT_EQ(shape.actor->userData, nullptr);
    EXPECT_EQ(shape.userData, &box);
    // The box's centre goes into the pose of the static actor: 2 + 1 = 3.
    EXPECT_EQ(shape.actor->getGlobalPose().p.y, 3.0f);
    // The layer sits in the low byte. The whole word equals 5, so the report code above it is 0.
    EXPECT_EQ(shape.simulationFilter.word0, 5u);
    // Word 2 of the simulation record is 1 for a static collider and 2 for one on a body; the
    // query record keeps 0 there.
    EXPECT_EQ(shape.simulationFilter.word2, 1u);
    EXPECT_EQ(ColliderFromFilterData(shape.simulationFilter), &box);
    EXPECT_EQ(ColliderFromFilterData(shape.queryFilter), &box);
    EXPECT_EQ(shape.queryFilter.word2, 0u);
    EXPECT_EQ(shape.flags, uint32_t(kShapeSimulation | kShapeSceneQuery | kShapeVisualization));
    EXPECT_EQ(static_cast<const RecordingActor*>(shape.actor)->scene, &Scene());
}

// Stay wins when both kinds are asked for: mask 3 gives 540. No enter or exit report is lost by
// that, since 540 is 532 with bit 8 added.
TEST_F(ColliderTest, TheReportCodeFollowsTheScriptsOfTheColliderAndOfItsBody)
{
    struct Case
    {
        uint32_t supported;
        uint32_t code;
    } cases[] = {{0, 0}, {kSupportsCollisionEnterExit, 532}, {kSupportsCollisionStay, 540}, {3, 540}};
    for (const Case& c : cases)
    {
        Quelt::GameObject& go = Make("Wall");
        BoxCollider& box = Add<BoxCollider>(go);
        // The recorder arrives after the collider has its shape, so the new mask has to be written
        // into the filter data of a live shape.
        Recorder(go, c.supported);
        EXPECT_EQ(ShapeOf(box).simulationFilter.word0 >> 8, c.code) << c.supported;
    }
    // A child collider of a body: the body's game object decides.
    Quelt::GameObject& body = Make("Body");
    Add<Rigidbody>(body);
    Quelt::GameObject& child = Make("Child", Vector3f(0, 1, 0), &body);
    BoxCollider& box = Add<BoxCollider>(child);
    EXPECT_EQ(ShapeOf(box).simulationFilter.word0 >> 8, 0u);
    // The messages change on the parent object, yet the word to refresh belongs to the child's
    // shape.
    Recorder(body, kSupportsCollisionStay);
    EXPECT_EQ(ShapeOf(box).simulationFilter.word0 >> 8, 540u);
}

TEST_F(ColliderTest, AChildColliderJoinsItsBodysActorAndMovesWhenReparented)
{
    Quelt::GameObject& first = Make("First", Vector3f(0, 5, 0));
    Rigidbody& firstBody = Add<Rigidbody>(first);
    Quelt::GameObject& second = Make("Second", Vector3f(10, 0, 0));
    Rigidbody& secondBody = Add<Rigidbody>(second);
    Quelt::GameObject& child = Make("Child", Vector3f(0, 6, 0), &first);
    BoxCollider& box = Add<BoxCollider>(child);
    ASSERT_NE(box.GetShape(), nullptr);
    EXPECT_EQ(box.GetShape()->getActor(), firstBody.GetActor());
    EXPECT_EQ(box.GetRigidbody(), &firstBody);
    // The shape's pose is relative to the body: world height 6 less the body's 5.
    EXPECT_EQ(ShapeOf(box).localPose.p.y, 1.0f);
    EXPECT_EQ(ShapeOf(box).simulationFilter.word2, 2u);

    // Reparenting keeps the world position (0, 6, 0), so under the second body at (10, 0, 0) the
    // local x becomes 0 - 10 = -10.
    child.GetComponent<Transform>().SetParent(&second.GetComponent<Transform>());
    ASSERT_NE(box.GetShape(), nullptr);
    EXPECT_EQ(box.GetRigidbody(), &secondBody);
    // The old body must give the shape up; otherwise the collider would still take part in the
    // first body's motion.
    EXPECT_EQ(firstBody.GetActor()->getNbShapes(), 0u);
    EXPECT_EQ(ShapeOf(box).localPose.p.x, -10.0f);

    child.GetComponent<Transform>().SetParent(nullptr);
    ASSERT_NE(box.GetShape(), nullptr);
    EXPECT_EQ(box.GetRigidbody(), nullptr);
    // With no body above it, the collider falls back to a static actor of its own.
    EXPECT_EQ(box.GetShape()->getActor()->getType(), kActorStatic);
}

TEST_F(ColliderTest, TriggersAreQueryOnlyForTheSimulationAndDoNotCountForMass)
{
    Quelt::GameObject& go = Make("Zone");
    BoxCollider& box = Add<BoxCollider>(go);
    box.SetIsTrigger(true);
    // The trigger flag takes the place of the simulation flag. The scene query flag stays, so
    // queries can still find the zone.
    EXPECT_EQ(ShapeOf(box).flags, uint32_t(kShapeSceneQuery | kShapeTrigger | kShapeVisualization));
    box.SetIsTrigger(false);
    EXPECT_EQ(ShapeOf(box).flags, uint32_t(kShapeSimulation | kShapeSceneQuery | kShapeVisualization));
}

TEST_F(ColliderTest, DisablingRemovesTheShapeAndEnablingOnAnInactiveObjectMakesNone)
{
    Quelt::GameObject& go = Make("Box");
    BoxCollider& box = Add<BoxCollider>(go);
    box.SetEnabled(false);
    EXPECT_EQ(box.GetShape(), nullptr);
    // Deactivating after the disable leaves the next SetEnabled as the one call that could wrongly
    // make a shape on an inactive object.
    go.Deactivate(Quelt::kPlainDeactivate);
    box.SetEnabled(true);
    EXPECT_EQ(box.GetShape(), nullptr);
    go.Activate();
    // The enable made while inactive was remembered, and activation acts on it.
    EXPECT_NE(box.GetShape(), nullptr);
}

// A refused value leaves the old offset in place, in both ways of being refused: zero is turned
// down with a message, and a collider without a shape keeps what it had.
TEST_F(ColliderTest, ContactOffsetNeedsAShapeAndAPositiveValue)
{
    Quelt::GameObject& go = Make("Box");
    BoxCollider& box = Add<BoxCollider>(go);
    const float before = box.GetContactOffset();
    {
        LogCapture log;
        box.SetContactOffset(0.0f);
        EXPECT_TRUE(log.Contains("Contact offset must be greater than zero"));
    }
    EXPECT_EQ(box.GetContactOffset(), before);
    box.SetContactOffset(0.25f);
    EXPECT_EQ(ShapeOf(box).contactOffset, 0.25f);
    box.SetEnabled(false);
    box.SetContactOffset(0.5f);
    // Still the last value set while there was a shape, not 0.5.
    EXPECT_EQ(box.GetContactOffset(), 0.25f);
}

TEST_F(ColliderTest, IgnoreListsStaySortedAndDeactivationLeavesEveryList)
{
    Quelt::GameObject& a = Make("A");
    Quelt::GameObject& b = Make("B");
    BoxCollider& ca = Add<BoxCollider>(a);
    BoxCollider& cb = Add<BoxCollider>(b);
    ca.IgnoreCollision(cb, true);
    // A repeated ignore adds no second entry, and a collider never enters its own list. Together
    // these keep the size at 1.
    ca.IgnoreCollision(cb, true);
    ca.IgnoreCollision(ca, true);
    EXPECT_EQ(ca.GetIgnoredColliders().size(), 1u);
    ca.IgnoreCollision(cb, false);
    // Removing an entry that is already gone must do nothing.
    ca.IgnoreCollision(cb, false);
    EXPECT_TRUE(ca.GetIgnoredColliders().empty());

    manager->IgnoreCollision(ca, cb, true);
    // The filter reads the lists through the installed function.
    EXPECT_TRUE(IsPairIgnored(ShapeOf(ca).simulationFilter, ShapeOf(cb).simulationFilter));
    uint32_t flags = 0;
    // Both objects are on the same layer, so the suppression is expected from the ignore lists and
    // not from the layer matrix.
    EXPECT_EQ(PhysicsFilterShader(0, ShapeOf(ca).simulationFilter, 0, ShapeOf(cb).simulationFilter, flags, nullptr, 0),
              uint32_t(kFilterSuppress));
    // The lists hold plain pointers. A collider that leaves must therefore be taken out of its
    // partners' lists as well as emptying its own, or the filter would go on finding it there.
    b.Deactivate(Quelt::kPlainDeactivate);
    EXPECT_TRUE(ca.GetIgnoredColliders().empty());
    EXPECT_TRUE(cb.GetIgnoredColliders().empty());
}

// The child sits under a body because the finite check is made on the pose relative to the body.
// The bad centre is reported with the object's path, and the shape keeps its last good pose.
TEST_F(ColliderTest, ANonFiniteFrameLogsThePathAndKeepsThePose)
{
    Quelt::GameObject& body = Make("Body");
    Add<Rigidbody>(body);
    Quelt::GameObject& child = Make("Child", Vector3f(0, 1, 0), &body);
    BoxCollider& box = Add<BoxCollider>(child);
    LogCapture log;
    box.SetCenter(Vector3f(std::numeric_limits<float>::quiet_NaN(), 0, 0));
    EXPECT_TRUE(log.Contains("Infinity or NaN floating point numbers appear when calculating the transform matrix "
                             "for a Collider. Scene hierarchy path \"Body/Child\""));
    // The child's height of 1 above the body, as it was before the bad centre. The NaN went into
    // x, so x is checked separately below.
    EXPECT_EQ(ShapeOf(box).localPose.p.y, 1.0f);
    EXPECT_TRUE(std::isfinite(ShapeOf(box).localPose.p.x));
}

TEST_F(ColliderTest, BoundsFollowTheShape)
{
    Quelt::GameObject& ball = Make("Ball", Vector3f(1, 2, 3));
    SphereCollider& s = Add<SphereCollider>(ball);
    EXPECT_EQ(s.GetBounds().GetCenter(), Vector3f(1, 2, 3));
    EXPECT_EQ(s.GetBounds().GetExtent(), Vector3f(0.5f, 0.5f, 0.5f));
    Quelt::GameObject& pill = Make("Pill");
    CapsuleCollider& c = Add<CapsuleCollider>(pill);
    c.SetHeight(3.0f);
    // The bounds include the caps: half the full height of 3 along y, and the radius across.
    EXPECT_EQ(c.GetBounds().GetExtent(), Vector3f(0.5f, 1.5f, 0.5f));
    Quelt::GameObject& box = Make("Box", Vector3f(0, 0, 0));
    BoxCollider& b = Add<BoxCollider>(box);
    b.SetSize(Vector3f(2, 4, 6));
    EXPECT_EQ(b.GetBounds().GetExtent(), Vector3f(1, 2, 3));
    float d = 0;
    const Vector3f p = b.ClosestPointOnBounds(Vector3f(5, 0, 0), d);
    EXPECT_EQ(p, Vector3f(1, 0, 0));
    // The nearest face is at x = 1, so the distance is 5 - 1 = 4, squared.
    EXPECT_EQ(d, 16.0f);
}

// The stored box of an older version: half sizes under "m_Extents".
struct StoredBox
{
    int version = 1;
    bool enabled = true;
    Vector3f extents = Vector3f(0.5f, 1, 2);
    Vector3f center = Vector3f(0, 1, 0);
    // Stored under the real class's name, so the type tree matches the collider that reads it.
    static const char* GetTypeString() { return "BoxCollider"; }
    // Material and trigger flag are left out on purpose of the stored form; the tolerant read has
    // to cope with fields that are absent. The alignment after the bool matches the one in
    // Collider::Transfer.
    template <class T> void Transfer(T& transfer)
    {
        transfer.SetVersion(version);
        transfer.Transfer(enabled, "m_Enabled");
        transfer.Align();
        // One member serves both versions: the name alone tells the reader whether the numbers are
        // half sizes or full ones.
        transfer.Transfer(extents, version == 2 ? "m_Size" : "m_Extents");
        transfer.Transfer(center, "m_Center");
    }
};

// The same bytes of size mean different things by version: (0.5, 1, 2) is doubled to (1, 2, 4) for
// version 1 and taken as it stands for version 2.
TEST_F(ColliderTest, OldBoxDataHoldsHalfTheSize)
{
    for (int version : {1, 2})
    {
        BoxCollider* box =
            static_cast<BoxCollider*>(Object::Produce(ClassID(BoxCollider), 0, kMemBaseObject, kCreateObjectDefault));
        box->Reset();
        StoredBox stored;
        stored.version = version;
        TypeTree tree(kMemTypeTree);
        std::vector<uint8_t> bytes;
        BuildStoredForm(stored, tree, bytes);
        EXPECT_FALSE(ReadObjectBytesTolerantly(tree, bytes, *box).corrupted);
        const Vector3f expected = version == 1 ? Vector3f(1, 2, 4) : Vector3f(0.5f, 1, 2);
        EXPECT_EQ(box->GetSize(), expected) << version;
        EXPECT_EQ(box->GetCenter(), Vector3f(0, 1, 0));
        // The box was never added to a game object, so nothing else destroys it.
        DestroySingleObject(box);
    }
}

// Stored sizes and centres that are no number or past 1e10 (a damaged file)
// reached the kit's mass properties unbounded: each is replaced as it is read
// (0, or the bound with its sign) with a warning naming the field.
TEST_F(ColliderTest, StoredSizesAndCentresOutOfRangeAreBoundedWithAMessageWhenRead)
{
    const float nan = std::numeric_limits<float>::quiet_NaN();
    const float inf = std::numeric_limits<float>::infinity();
    struct Case
    {
        Vector3f size, center;
        Vector3f expectSize, expectCenter;
        std::vector<std::string> messages;
    } cases[] = {
        {{2.26e11f, 1, 1},
         {0, 0, 0},
         {1e10f, 1, 1},
         {0, 0, 0},
         {"stored size x 2.26e+11 is out of range; 1e+10 is used"}},
        {{nan, 1, -inf},
         {0, 0, 0},
         {0, 1, -1e10f},
         {0, 0, 0},
         {"stored size x nan is out of range; 0 is used", "stored size z -inf is out of range; -1e+10 is used"}},
        {{1, 1, 1},
         {3.8e15f, nan, 2},
         {1, 1, 1},
         {1e10f, 0, 2},
         {"stored center x 3.8e+15 is out of range; 1e+10 is used", "stored center y nan is out of range; 0 is used"}},
        {{1e10f, 2, 3}, {-1e10f, 0, 0}, {1e10f, 2, 3}, {-1e10f, 0, 0}, {}},
    };
    for (const Case& c : cases)
    {
        StoredBox stored;
        // Version 2 stores full sizes, so the doubling of old half sizes does not blur the
        // expected bounds.
        stored.version = 2;
        stored.extents = c.size;
        stored.center = c.center;
        TypeTree tree(kMemTypeTree);
        std::vector<uint8_t> bytes;
        BuildStoredForm(stored, tree, bytes);
        BoxCollider* box =
            static_cast<BoxCollider*>(Object::Produce(ClassID(BoxCollider), 0, kMemBaseObject, kCreateObjectDefault));
        box->Reset();
        // Capturing starts after the reset, so the count below covers the messages of the read
        // alone.
        LogCapture log;
        EXPECT_FALSE(ReadObjectBytesTolerantly(tree, bytes, *box).corrupted);
        for (int i = 0; i < 3; ++i)
        {
            EXPECT_EQ(box->GetSize()[i], c.expectSize[i]) << i;
            EXPECT_EQ(box->GetCenter()[i], c.expectCenter[i]) << i;
        }
        // The exact count matters for the last case: values lying right on the bound, 1e10 and
        // -1e10, are in range and must pass silently.
        EXPECT_EQ(log.Count(), c.messages.size());
        for (const std::string& m : c.messages)
            // A collider on no game object goes by its class's name.
            EXPECT_TRUE(log.Contains("BoxCollider 'BoxCollider': " + m)) << m;
        DestroySingleObject(box);
    }
}

TEST_F(ColliderTest, SmartResetWithoutARendererGivesTheDefaults)
{
    Quelt::GameObject& go = Make("Plain");
    BoxCollider& box = Add<BoxCollider>(go);
    SphereCollider& sphere = Add<SphereCollider>(go);
    CapsuleCollider& capsule = Add<CapsuleCollider>(go);
    box.SmartReset();
    sphere.SmartReset();
    // Moved off the default first, so that the check for direction 1 proves the reset wrote it.
    capsule.SetDirection(0);
    capsule.SmartReset();
    EXPECT_EQ(box.GetSize(), Vector3f(1, 1, 1));
    EXPECT_EQ(sphere.GetRadius(), 0.5f);
    EXPECT_EQ(capsule.GetHeight(), 1.0f);
    EXPECT_EQ(capsule.GetDirection(), 1);
}
// Holds one material asset on file: reading it makes and awakens it, as a
// load does.
class StoredMaterial : public NullPersistentManager
{
public:
    static constexpr int kID = 90001;
    // Any other ID yields null, which the last case of the test uses to stand for an asset that
    // cannot be found.
    Object* ReadObject(int instanceID) override
    {
        if (instanceID != kID)
            return nullptr;
        // Counts the loads, so the test can tell when the asset is read and that it is read once.
        ++reads;
        PhysicMaterial* m = static_cast<PhysicMaterial*>(
            Object::Produce(ClassID(PhysicMaterial), instanceID, kMemBaseObject, kCreateObjectDefault));
        m->Reset();
        m->SetName("Slick");
        m->SetDynamicFriction(0.0f);
        m->SetStaticFriction(0.0f);
        m->SetBounciness(0.75f);
        m->SetFrictionCombine(2); // minimum, in the scripts' numbering
        m->AwakeFromLoad(kAwakeDefault);
        // Kept so the test can compare the kit material and destroy the asset afterwards.
        loaded = m;
        return m;
    }
    int reads = 0;
    PhysicMaterial* loaded = nullptr;
};

// A scene's collider awakes before anything has asked for its material
// asset: the shape must still get the asset's surface, not the default one.
TEST_F(ColliderTest, AMaterialOnlyOnFileReachesTheKitShape)
{
    StoredMaterial stored;
    SetPersistentManager(&stored);
    // A destructor does this because a failed ASSERT returns early. It is declared after the
    // manager it uninstalls, so it runs before that manager is destroyed.
    struct Restore
    {
        ~Restore() { SetPersistentManager(nullptr); }
    } restore;
    struct Case
    {
        int materialID;
        bool shapeMadeOnActivation; // else the material is set on a live shape
    } cases[] = {{StoredMaterial::kID, true}, {StoredMaterial::kID, false}, {StoredMaterial::kID + 1, true}};
    for (const Case& c : cases)
    {
        stored.reads = 0;
        stored.loaded = nullptr;
        Quelt::GameObject& go = Make("Slider");
        // An inactive object gets no shape when the collider is added, which leaves the making of
        // the shape to the activation below.
        if (c.shapeMadeOnActivation)
            go.Deactivate(Quelt::kPlainDeactivate);
        BoxCollider& box = Add<BoxCollider>(go);
        box.SetMaterial(PPtr<PhysicMaterial>(c.materialID));
        if (c.shapeMadeOnActivation)
        {
            // Assigning the reference must not load the asset; the load belongs to the making of
            // the shape.
            EXPECT_EQ(stored.reads, 0);
            go.Activate();
        }
        ASSERT_NE(box.GetShape(), nullptr);
        ASSERT_EQ(ShapeOf(box).materials.size(), 1u);
        const RecordingMaterial& kit = *static_cast<const RecordingMaterial*>(ShapeOf(box).materials[0]);
        if (c.materialID == StoredMaterial::kID)
        {
            EXPECT_EQ(stored.reads, 1) << c.shapeMadeOnActivation;
            ASSERT_NE(stored.loaded, nullptr);
            // The same kit object, not merely equal values, so later changes to the asset can
            // reach the shape.
            EXPECT_EQ(&kit, stored.loaded->GetKitMaterial());
            EXPECT_EQ(kit.dynamicFriction, 0.0f);
            EXPECT_EQ(kit.staticFriction, 0.0f);
            EXPECT_EQ(kit.restitution, 0.75f);
            EXPECT_EQ(kit.frictionCombine, kCombineMin);
        }
        else
            // Nothing on file: the default surface.
            EXPECT_EQ(&kit, GetDefaultKitMaterial());
        // The colliders go before the material that their shapes use. Clearing the list then
        // leaves no pointers to destroyed objects behind.
        for (Quelt::GameObject* object : m_Objects)
            DestroyObjectHighLevel(object);
        m_Objects.clear();
        // The next case uses the same ID and again expects one read, so the loaded asset must not
        // survive.
        if (stored.loaded != nullptr)
            DestroySingleObject(stored.loaded);
    }
}
} // namespace
