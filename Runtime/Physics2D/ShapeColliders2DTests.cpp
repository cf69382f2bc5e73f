#include "Runtime/Physics2D/Physics2DForTests.h"
#include "Runtime/Physics2D/ShapeColliders2D.h"
#include "Tests/Support/LogCapture.h"

#include <cmath>
#include <limits>

namespace shape_colliders_tests
{
// Shared by the hook and the tests, so a test has to zero it just before the edit it wants to
// measure.
int gMassResets = 0;
// Still forwards to ResetBodyMassData2D, so bodies get proper mass data while the calls are
// counted.
void CountingMassReset(b2Body* body)
{
    ++gMassResets;
    ResetBodyMassData2D(body);
}

// Every piece convex (counter-clockwise turns only) with at most 8 vertices.
bool IsConvexPiece(const b2PolygonShape& shape)
{
    if (shape.m_count < 3 || shape.m_count > 8)
        return false;
    for (int i = 0; i < shape.m_count; ++i)
    {
        // The modulo wraps round the end: with 4 vertices and i = 3 the corner is made of vertices
        // 3, 0 and 1.
        const b2Vec2 a = shape.m_vertices[i];
        const b2Vec2 b = shape.m_vertices[(i + 1) % shape.m_count];
        const b2Vec2 c = shape.m_vertices[(i + 2) % shape.m_count];
        // A cross product of zero means three points in line, which is refused along with
        // clockwise turns.
        if (b2Cross(b - a, c - b) <= 0.0f)
            return false;
    }
    return true;
}

// Runs counter-clockwise from (radius, 0) in equal steps of a full turn: 4 sides of radius 1 give
// roughly (1, 0), (0, 1), (-1, 0), (0, -1).
std::vector<Vector2f> RegularPolygon(int sides, float radius)
{
    std::vector<Vector2f> points;
    for (int i = 0; i < sides; ++i)
    {
        const float a = 6.2831855f * float(i) / float(sides);
        points.push_back(Vector2f(radius * std::cos(a), radius * std::sin(a)));
    }
    return points;
}

// Corners run counter-clockwise from the lower left, so Square(-1, -1, 2) spans -1 to 1 on both
// axes and index 2 is the upper right corner.
std::vector<Vector2f> Square(float x0, float y0, float size)
{
    return {Vector2f(x0, y0), Vector2f(x0 + size, y0), Vector2f(x0 + size, y0 + size), Vector2f(x0, y0 + size)};
}

class ShapeCollider2DTest : public Physics2DTest
{
protected:
    // The hook is a Box2D global. It is saved after the base SetUp so that whatever that leaves in
    // place is what TearDown restores.
    void SetUp() override
    {
        Physics2DTest::SetUp();
        m_SavedReset = b2_resetMassDataFunction;
        b2_resetMassDataFunction = &CountingMassReset;
    }
    // Undoes SetUp in reverse order. Without the restore, the counting function would stay
    // installed for later tests in the same process.
    void TearDown() override
    {
        b2_resetMassDataFunction = m_SavedReset;
        Physics2DTest::TearDown();
    }
    b2ResetMassDataFunction m_SavedReset = nullptr;
};

TEST_F(ShapeCollider2DTest, PolygonPathsBecomeConvexPiecesCoveringTheOddWindingArea)
{
    const float pi = 3.14159265f;
    struct Case
    {
        const char* name;
        std::vector<std::vector<Vector2f>> paths;
        float area; // of the odd-winding union
        // A lower bound, since the exact cuts are up to the tessellator. For the 20-gon it is 3: k
        // pieces of 8 vertices joined along diagonals reach at most 6k + 2 outline vertices, so
        // two stop at 14 and three reach 20.
        int minimumPieces;
        int errorState;
    } cases[] = {
        {"square", {Square(0, 0, 1)}, 1.0f, 1, 0},
        {"L",
         {{Vector2f(0, 0), Vector2f(2, 0), Vector2f(2, 1), Vector2f(1, 1), Vector2f(1, 2), Vector2f(0, 2)}},
         3.0f,
         2,
         0},
        {"20-gon", {RegularPolygon(20, 2.0f)}, 0.5f * 20.0f * 4.0f * std::sin(2.0f * pi / 20.0f), 3, 0},
        {"ring", {Square(-2, -2, 4), Square(-1, -1, 2)}, 12.0f, 4, 0},
        {"square twice", {Square(0, 0, 1), Square(0, 0, 1)}, 0.0f, 0, 1},
        {"far point", {{Vector2f(0, 0), Vector2f(2000000, 0), Vector2f(0, 1)}}, 0.0f, 0, 1},
        {"two points first", {{Vector2f(0, 0), Vector2f(1, 0)}, Square(0, 0, 1)}, 0.0f, 0, 1},
        {"NaN point",
         {{Vector2f(0, 0), Vector2f(std::numeric_limits<float>::quiet_NaN(), 0), Vector2f(0, 1)}},
         0.0f,
         0,
         1},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        Quelt::GameObject& go = Make(c.name, Vector3f(0, 0, 0), {"Rigidbody2D", "PolygonCollider2D"});
        PolygonCollider2D& polygon = Get<PolygonCollider2D>(go);
        // The paths must exist before SetPath can fill them, as an index past the count is
        // refused.
        polygon.SetPathCount(int(c.paths.size()));
        for (size_t i = 0; i < c.paths.size(); ++i)
        {
            // Zeroed for each path so that the count checked below belongs to the last edit alone.
            gMassResets = 0;
            polygon.SetPath(int(i), c.paths[i].data(), c.paths[i].size());
        }
        EXPECT_EQ(polygon.GetErrorState(), c.errorState);
        // These cases have no fixtures, so the piece checks do not apply. The object is still
        // destroyed before the next case.
        if (c.errorState == 1)
        {
            EXPECT_EQ(polygon.GetShapeCount(), 0);
            Destroy(go);
            continue;
        }
        // The last edit resets the body's mass as often for many pieces as
        // the single square does for its one.
        EXPECT_EQ(gMassResets, 2);
        EXPECT_GE(polygon.GetShapeCount(), c.minimumPieces);
        float area = 0.0f;
        for (b2Fixture* fixture : polygon.GetFixtures())
        {
            // An ASSERT and not an EXPECT, because the cast on the next line relies on the type.
            ASSERT_EQ(fixture->GetShape()->GetType(), b2Shape::e_polygon);
            const b2PolygonShape& piece = *static_cast<const b2PolygonShape*>(fixture->GetShape());
            EXPECT_TRUE(IsConvexPiece(piece));
            EXPECT_EQ(piece.m_radius, b2_polygonRadius);
            b2MassData mass;
            // With density 1 the mass equals the area.
            piece.ComputeMass(&mass, 1.0f);
            area += mass.mass;
        }
        // The sum catches gaps and overlaps alike: a gap makes it too small and an overlap counts
        // twice. The ring must give 16 - 4 = 12.
        EXPECT_NEAR(area, c.area, 1e-4f);
        Destroy(go);
    }
}

// Walks one collider through its edits in sequence, so each expectation depends on the state the
// previous step left.
TEST_F(ShapeCollider2DTest, ThePolygonsPathEditsRebuildAndResetLeavesNoPaths)
{
    Quelt::GameObject& go = Make("Polygon", Vector3f(0, 0, 0), {"PolygonCollider2D"});
    PolygonCollider2D& polygon = Get<PolygonCollider2D>(go);
    polygon.Reset();
    EXPECT_EQ(polygon.GetPathCount(), 0);
    const std::vector<Vector2f> square = Square(0, 0, 1);
    polygon.SetPoints(square.data(), square.size());
    EXPECT_EQ(polygon.GetShapeCount(), 1);
    EXPECT_EQ(polygon.GetTotalPointCount(), 4);
    {
        LogCapture log;
        // Only path 0 exists, so index 3 is out of range. The failed edit is logged, and the
        // checks after this block show that the path and its shape survive.
        polygon.SetPath(3, square.data(), square.size());
        EXPECT_TRUE(log.Contains("Failed setting path. Index is out of bounds."));
    }
    EXPECT_EQ(polygon.GetPathCount(), 1);
    EXPECT_EQ(polygon.GetShapeCount(), 1);
    polygon.CreatePrimitive(5, Vector2f(2, 0.5f), Vector2f(1, 1), true);
    ASSERT_EQ(polygon.GetPathCount(), 1);
    // The first vertex points straight up, so (0, 1) scaled by (2, 0.5) and moved by (1, 1)
    // becomes (1, 1.5).
    EXPECT_EQ(polygon.GetPolygon().GetPath(0)[0].x, 1.0f);
    EXPECT_EQ(polygon.GetPolygon().GetPath(0)[0].y, 1.5f);
    EXPECT_GE(polygon.GetShapeCount(), 1);
    // Removing the last path takes the fixture away and leaves the no-shape error.
    polygon.SetPathCount(0);
    EXPECT_EQ(polygon.GetShapeCount(), 0);
    EXPECT_EQ(polygon.GetErrorState(), 1);
}

// With no sprite renderer, SmartReset reaches a pentagon by one of its two fallbacks. Empty bounds
// at the origin and no bounds at all both give radius 1 around (0, 0), so the top vertex is (0,
// 1).
TEST_F(ShapeCollider2DTest, ThePolygonsSmartResetMakesAPentagonWithoutASprite)
{
    Quelt::GameObject& go = Make("Polygon", Vector3f(0, 0, 0), {"PolygonCollider2D"});
    PolygonCollider2D& polygon = Get<PolygonCollider2D>(go);
    polygon.SmartReset();
    ASSERT_EQ(polygon.GetPathCount(), 1);
    ASSERT_EQ(polygon.GetPolygon().GetPath(0).size(), 5u);
    EXPECT_EQ(polygon.GetPolygon().GetPath(0)[0].x, 0.0f);
    EXPECT_EQ(polygon.GetPolygon().GetPath(0)[0].y, 1.0f);
}

TEST_F(ShapeCollider2DTest, EdgePointsAreWeldedToTheirPredecessor)
{
    struct Case
    {
        const char* name;
        std::vector<Vector2f> points;
        Vector3f scale;
        int edges;
        int errorState;
    } cases[] = {
        {"duplicate", {Vector2f(0, 0), Vector2f(0, 0), Vector2f(1, 0)}, Vector3f(1, 1, 1), 1, 0},
        {"within the weld", {Vector2f(0, 0), Vector2f(0.001f, 0)}, Vector3f(1, 1, 1), 0, 1},
        {"just outside", {Vector2f(0, 0), Vector2f(0.0071f, 0)}, Vector3f(1, 1, 1), 1, 0},
        {"back to the start", {Vector2f(0, 0), Vector2f(1, 0), Vector2f(0, 0)}, Vector3f(1, 1, 1), 2, 0},
        {"collapsed by the scale", {Vector2f(-1, 0), Vector2f(1, 0)}, Vector3f(0, 1, 1), 0, 1},
        {"NaN", {Vector2f(0, 0), Vector2f(std::numeric_limits<float>::quiet_NaN(), 0)}, Vector3f(1, 1, 1), 0, 1},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        Quelt::GameObject& go = Make(c.name, Vector3f(0, 0, 0), {});
        // Set before the collider is added, so its first build already uses this scale.
        go.GetComponent<Transform>().SetLocalScale(c.scale);
        QueltStr error;
        ASSERT_NE(AddComponentByName(go, "EdgeCollider2D", &error), nullptr);
        EdgeCollider2D& edge = Get<EdgeCollider2D>(go);
        // Expected to be true even in the error cases, as the return value reports that the points
        // were stored.
        EXPECT_TRUE(edge.SetPoints(c.points.data(), c.points.size()));
        EXPECT_EQ(edge.GetEdgeCount(), c.edges);
        // However many edges a chain has, it is one fixture.
        EXPECT_EQ(edge.GetShapeCount(), c.edges > 0 ? 1 : 0);
        EXPECT_EQ(edge.GetErrorState(), c.errorState);
        // Welding works on a placed copy, so the stored list keeps its duplicates and even the NaN
        // point.
        EXPECT_EQ(edge.GetPoints().size(), c.points.size());
        Destroy(go);
    }
}

// Both refusals must leave the default line from -0.5 to 0.5 and its built chain untouched.
TEST_F(ShapeCollider2DTest, AnEdgeRefusesASinglePointAndKeepsItsLine)
{
    Quelt::GameObject& go = Make("Edge", Vector3f(0, 0, 0), {"EdgeCollider2D"});
    EdgeCollider2D& edge = Get<EdgeCollider2D>(go);
    ASSERT_EQ(edge.GetEdgeCount(), 1);
    const Vector2f one(3, 3);
    EXPECT_FALSE(edge.SetPoints(&one, 1));
    EXPECT_FALSE(edge.SetPoints(nullptr, 0));
    ASSERT_EQ(edge.GetPoints().size(), 2u);
    EXPECT_EQ(edge.GetPoints()[0].x, -0.5f);
    EXPECT_EQ(edge.GetEdgeCount(), 1);
}

TEST_F(ShapeCollider2DTest, ABoxRestsOnAnEdgeFromEitherSide)
{
    // The edge runs left to right and then right to left: both hold the box.
    for (float direction : {1.0f, -1.0f})
    {
        SCOPED_TRACE(direction);
        Quelt::GameObject& floor = Make("Floor", Vector3f(0, 0, 0), {"EdgeCollider2D"});
        // A direction of -1 swaps the two ends, which would turn a one-sided edge's solid face
        // away from the box.
        const Vector2f line[2] = {Vector2f(-5 * direction, 0), Vector2f(5 * direction, 0)};
        Get<EdgeCollider2D>(floor).SetPoints(line, 2);
        Quelt::GameObject& box = Make("Box", Vector3f(0, 1, 0), {"Rigidbody2D", "BoxCollider2D"});
        Step(90);
        // The box starts at height 1 and comes to rest with its centre half its height above the
        // line at 0. Had it fallen through, y would be far below that.
        EXPECT_NEAR(box.GetComponent<Transform>().GetPosition().y, 0.5f, 0.05f);
        Destroy(box);
        Destroy(floor);
    }
}
} // namespace shape_colliders_tests

#include "Runtime/Objects/ObjectBytesForTests.h"

namespace shape_colliders_transfer_tests
{
// Writes the same type name and field name as the real path container, so its bytes can be read
// back as a Polygon2D.
struct StoredPaths
{
    std::vector<std::vector<Vector2f>> m_Paths;
    static const char* GetTypeString() { return "Polygon2D"; }
    static bool MightContainPPtr() { return false; }
    static bool AllowTransferOptimization() { return false; }
    template <class T> void Transfer(T& transfer) { TRANSFER(m_Paths); }
};

// Mimics a polygon collider stored with its paths under m_Poly, after the common behaviour fields.
struct StoredOldPolygon : StoredBehaviourFields
{
    StoredPaths poly;
    static const char* GetTypeString() { return "PolygonCollider2D"; }
    static bool MightContainPPtr() { return false; }
    static bool AllowTransferOptimization() { return false; }
    template <class T> void Transfer(T& transfer)
    {
        TransferBehaviour(transfer);
        transfer.Transfer(poly, "m_Poly");
    }
};

class ShapeColliderTransfer2DTest : public Physics2DTest
{
protected:
    // Makes a collider with no game object. Create returns early for such an object, so SetPoints
    // and SetPath change the data alone. Each object is recorded because no game object owns it
    // and TearDown has to destroy it.
    template <class T> T& Produce()
    {
        T* object = static_cast<T*>(Object::Produce(T::GetClassIDStatic(), 0, kMemBaseObject, kCreateObjectDefault));
        object->Reset();
        m_Produced.push_back(object);
        return *object;
    }
    // The produced objects go first, while what the base fixture set up still exists.
    void TearDown() override
    {
        for (Object* o : m_Produced)
            DestroySingleObject(o);
        Physics2DTest::TearDown();
    }
    std::vector<Object*> m_Produced;
};

TEST_F(ShapeColliderTransfer2DTest, PointsAndPathsRoundTripAndOldPolygonsReadTheirPaths)
{
    EdgeCollider2D& edge = Produce<EdgeCollider2D>();
    const Vector2f line[3] = {Vector2f(0, 0), Vector2f(1, 2), Vector2f(3, -1)};
    ASSERT_TRUE(edge.SetPoints(line, 3));
    EdgeCollider2D& edge2 = Produce<EdgeCollider2D>();
    ReadObjectBytes<true>(WriteObjectBytes<true>(edge), edge2);
    ASSERT_EQ(edge2.GetPoints().size(), 3u);
    EXPECT_EQ(edge2.GetPoints()[1].y, 2.0f);

    PolygonCollider2D& polygon = Produce<PolygonCollider2D>();
    EXPECT_EQ(polygon.GetPathCount(), 0);
    const std::vector<Vector2f> square = shape_colliders_tests::Square(0, 0, 2);
    polygon.SetPathCount(2);
    // Path 0 is left empty on purpose: the round trip must keep an empty path and not shift path 1
    // down.
    polygon.SetPath(1, square.data(), square.size());
    PolygonCollider2D& polygon2 = Produce<PolygonCollider2D>();
    ReadObjectBytes(WriteObjectBytes(polygon), polygon2);
    ASSERT_EQ(polygon2.GetPathCount(), 2);
    EXPECT_EQ(polygon2.GetPolygon().GetPath(0).size(), 0u);
    EXPECT_EQ(polygon2.GetPolygon().GetPath(1)[2].x, 2.0f);

    // Registers the m_Poly to m_Points name conversion that the read below depends on.
    PolygonCollider2D::InitializeClass();
    StoredOldPolygon old;
    old.poly.m_Paths = {{Vector2f(0, 0), Vector2f(4, 0), Vector2f(0, 4)}};
    TypeTree tree(kMemTypeTree);
    std::vector<uint8_t> bytes;
    BuildStoredForm(old, tree, bytes);
    PolygonCollider2D& fromOld = Produce<PolygonCollider2D>();
    // The type tree describes the stored layout, so the reader can match fields by name and apply
    // the conversion.
    EXPECT_FALSE(ReadObjectBytesTolerantly(tree, bytes, fromOld).corrupted);
    ASSERT_EQ(fromOld.GetPathCount(), 1);
    EXPECT_EQ(fromOld.GetPolygon().GetPath(0)[1].x, 4.0f);
}
} // namespace shape_colliders_transfer_tests
