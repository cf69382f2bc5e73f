// The mesh collider over the Bullet kit: shared and private kit meshes by
// the transform's scale, the kit's refusals reported at the next step, the
// trigger rule, hits with their source triangle and texture coordinate.
#include "Runtime/Core/Math/EulerAngles.h"
#include "Runtime/Meshes/Mesh.h"
#include "Runtime/Objects/IRaycast.h"
#include "Runtime/Meshes/MeshFilter.h"
#include "Runtime/Physics/MeshCollider.h"
#include "Runtime/Physics/PhysicsComponentsForTests.h"
#include "Runtime/Physics/PhysicsManager.h"
#include "Runtime/Objects/ModuleInterfaces.h"
#include "Runtime/Physics/PhysicsModule.h"
#include "Runtime/Physics/PhysicsModuleRegistration.h"
#include "Runtime/Physics/PhysicsQuery.h"
#include "Tests/Support/LogCapture.h"
#include "Tests/Support/Meshes/MeshFixtures.h"

#include <cmath>
#include <limits>

namespace
{
class MeshColliderTest : public PhysicsComponentsTest
{
protected:
    static void SetUpTestSuite()
    {
        PhysicsComponentsTest::SetUpTestSuite();
        MeshCollider::InitializeClass();
        Quelt::GameObject::InitializeMessageHandlers();
    }
    void SetUp() override
    {
        PhysicsComponentsTest::SetUp();
        RunOnTheBulletKit();
        // Shared meshes are cooked through the module's interface.
        m_PreviousPhysics = GetIPhysics();
        SetIPhysics(nullptr);
        CreateIPhysics();
    }
    void TearDown() override
    {
        // Colliders first, then the meshes' kit meshes, before the kit goes.
        for (auto it = m_Objects.rbegin(); it != m_Objects.rend(); ++it)
            DestroyObjectHighLevel(*it);
        m_Objects.clear();
        for (Mesh* m : m_Meshes)
            DestroySingleObject(m);
        PhysicsComponentsTest::TearDown();
        DestroyIPhysics();
        SetIPhysics(m_PreviousPhysics);
    }
    IPhysics* m_PreviousPhysics = nullptr;
    Mesh* Keep(Mesh* mesh)
    {
        m_Meshes.push_back(mesh);
        return mesh;
    }
    MeshCollider& WithMesh(Quelt::GameObject& go, Mesh* mesh, bool convex = false)
    {
        MeshCollider& collider = Add<MeshCollider>(go);
        if (convex)
            collider.SetConvex(true);
        collider.SetSharedMesh(PPtr<Mesh>(mesh));
        return collider;
    }
    std::vector<Mesh*> m_Meshes;
};

TEST_F(MeshColliderTest, UniformScaleUsesTheSharedMeshWhileAMirrorCooksAPrivateOne)
{
    Mesh* cube = Keep(MakeCubeMesh());
    struct Case
    {
        Vector3f scale;
        bool shared;
        PhysicsKit::Vec3 meshScale;
    };
    const Case cases[] = {{Vector3f(2, 2, 2), true, {2, 2, 2}},
                          {Vector3f(1, 3, 1), true, {1, 3, 1}},
                          {Vector3f(1, -1, 1), false, {1, 1, 1}}};
    for (const Case& c : cases)
    {
        Quelt::GameObject& go = Make("Cube");
        go.GetComponent<Transform>().SetLocalScale(c.scale);
        MeshCollider& collider = WithMesh(go, cube);
        ASSERT_NE(collider.GetShape(), nullptr);
        const PhysicsKit::Geometry& g = collider.GetShape()->getGeometry();
        EXPECT_EQ(g.type, PhysicsKit::kGeometryTriangleMesh);
        EXPECT_EQ(collider.UsesSharedMesh(), c.shared) << c.scale.y;
        EXPECT_EQ(g.triangleMesh == cube->GetCollisionMeshData().GetTriangleMesh(), c.shared);
        EXPECT_EQ(g.meshScale.x, c.meshScale.x);
        EXPECT_EQ(g.meshScale.y, c.meshScale.y);
        // A ray from above meets the top face at the scaled height.
        RaycastHit hit = {};
        ASSERT_TRUE(GetPhysicsQuery().Raycast(Ray{Vector3f(0.2f, 10, 0.1f), Vector3f(0, -1, 0)}, 20, hit, ~0u, 0));
        EXPECT_NEAR(hit.m_Point.y, std::fabs(c.scale.y), 1e-3f);
        EXPECT_LT(hit.m_FaceID, 12u);
        DestroyObjectHighLevel(&go);
        m_Objects.pop_back();
    }
}

TEST_F(MeshColliderTest, AQuadHitGivesItsTriangleAndTextureCoordinate)
{
    Mesh* quad = Keep(MakeQuadMesh());
    Quelt::GameObject& go = Make("Quad");
    WithMesh(go, quad);
    struct Case
    {
        float x, y;
        uint32_t face;
        Vector2f uv;
    };
    const Case cases[] = {{0.3f, -0.2f, 0, Vector2f(0.8f, 0.3f)}, {-0.3f, 0.2f, 1, Vector2f(0.2f, 0.7f)}};
    for (const Case& c : cases)
    {
        RaycastHit hit = {};
        ASSERT_TRUE(GetPhysicsQuery().Raycast(Ray{Vector3f(c.x, c.y, 5), Vector3f(0, 0, -1)}, 10, hit, ~0u, 0));
        EXPECT_EQ(hit.m_FaceID, c.face);
        EXPECT_NEAR(hit.m_Distance, 5.0f, 1e-4f);
        for (int set : {0, 1})
        {
            const Vector2f uv = CalculateRaycastTexCoord(hit.m_Collider, hit.m_UV, hit.m_Point, hit.m_FaceID, set);
            EXPECT_NEAR(uv.x, c.uv.x, 1e-4f) << set;
            EXPECT_NEAR(uv.y, c.uv.y, 1e-4f) << set;
        }
    }
    // Seen from behind the quad is not hit; a box has no coordinate.
    RaycastHit hit = {};
    EXPECT_FALSE(GetPhysicsQuery().Raycast(Ray{Vector3f(0.1f, 0, -5), Vector3f(0, 0, 1)}, 10, hit, ~0u, 0));
    Quelt::GameObject& box = Make("Box", Vector3f(5, 0, 0));
    BoxCollider& boxCollider = Add<BoxCollider>(box);
    const Vector2f none = CalculateRaycastTexCoord(&boxCollider, Vector2f(0.5f, 0.5f), Vector3f(), 0, 0);
    EXPECT_EQ(none.x, 0.0f);
    EXPECT_EQ(none.y, 0.0f);
}

// One position of the mesh that is no number: the collider gets no shape and
// says so (rays missed it without a word), and a clean mesh brings it back.
TEST_F(MeshColliderTest, AMeshWithAPositionThatIsNoNumberMakesNoShapeAndSaysSo)
{
    MeshFixtureGeometry geometry = MakeCubeGeometry();
    geometry.positions[2].y = std::numeric_limits<float>::quiet_NaN();
    Mesh* spiky = Keep(MakeMesh(geometry));
    Mesh* cube = Keep(MakeCubeMesh());
    Quelt::GameObject& go = Make("Cube");
    for (bool convex : {false, true})
    {
        LogCapture log;
        MeshCollider& collider = WithMesh(go, spiky, convex);
        EXPECT_EQ(collider.GetShape(), nullptr) << convex;
        EXPECT_TRUE(log.Contains("Failed to cook the collision mesh: position ")) << convex;
        RaycastHit hit = {};
        EXPECT_FALSE(GetPhysicsQuery().Raycast(Ray{Vector3f(0.1f, 0.1f, 5), Vector3f(0, 0, -1)}, 10, hit, ~0u, 0));
        collider.SetSharedMesh(PPtr<Mesh>(cube));
        ASSERT_NE(collider.GetShape(), nullptr) << convex;
        EXPECT_TRUE(GetPhysicsQuery().Raycast(Ray{Vector3f(0.1f, 0.1f, 5), Vector3f(0, 0, -1)}, 10, hit, ~0u, 0))
            << convex;
        DestroyObjectHighLevel(&collider);
    }
}

TEST_F(MeshColliderTest, ConcaveShapesOnMovingBodiesAndAsTriggersAreRefused)
{
    Mesh* cube = Keep(MakeCubeMesh());
    Quelt::GameObject& go = Make("Moving");
    Add<Rigidbody>(go);
    MeshCollider& collider = WithMesh(go, cube);
    EXPECT_EQ(collider.GetShape(), nullptr);
    {
        LogCapture log;
        manager->FixedStep();
        EXPECT_TRUE(log.Contains("Non-convex MeshCollider with non-kinematic Rigidbody is no longer supported"));
        log.Clear();
        manager->FixedStep();
        EXPECT_FALSE(log.Contains("Non-convex MeshCollider"));
    }
    collider.SetConvex(true);
    ASSERT_NE(collider.GetShape(), nullptr);
    EXPECT_EQ(collider.GetShape()->getGeometry().type, PhysicsKit::kGeometryConvexMesh);

    Quelt::GameObject& still = Make("Still", Vector3f(10, 0, 0));
    MeshCollider& concave = WithMesh(still, cube);
    LogCapture log;
    concave.SetIsTrigger(true);
    EXPECT_TRUE(log.Contains("Triggers on concave MeshColliders are not supported"));
    EXPECT_FALSE(concave.GetIsTrigger());
    ASSERT_NE(concave.GetShape(), nullptr);
    EXPECT_EQ(concave.GetShape()->getFlags() & PhysicsKit::kShapeTrigger, 0u);
}

TEST_F(MeshColliderTest, ADisabledColliderGetsNoShapeFromItsMeshOrConvexSetters)
{
    Mesh* cube = Keep(MakeCubeMesh());
    Quelt::GameObject& go = Make("Off");
    MeshCollider& collider = Add<MeshCollider>(go);
    collider.SetEnabled(false);
    collider.SetSharedMesh(PPtr<Mesh>(cube));
    EXPECT_EQ(collider.GetShape(), nullptr);
    collider.SetConvex(true);
    EXPECT_EQ(collider.GetShape(), nullptr);
    EXPECT_FALSE(GetPhysicsQuery().CheckSphere(Vector3f(0, 0, 0), 0.5f, ~0u, 0));
    collider.SetEnabled(true);
    EXPECT_NE(collider.GetShape(), nullptr);
    EXPECT_TRUE(GetPhysicsQuery().CheckSphere(Vector3f(0, 0, 0), 0.5f, ~0u, 0));
}
} // namespace

namespace
{
TEST_F(MeshColliderTest, DeletingTheMeshRemovesTheShapeAndAChangedMeshIsRebuiltOnRecreation)
{
    Mesh* cube = MakeCubeMesh();
    Quelt::GameObject& go = Make("Cube");
    MeshCollider& collider = WithMesh(go, cube);
    ASSERT_NE(collider.GetShape(), nullptr);
    EXPECT_TRUE(cube->HasObjectUser(collider));
    DestroySingleObject(cube);
    EXPECT_EQ(collider.GetShape(), nullptr);
    EXPECT_FALSE(GetPhysicsQuery().CheckSphere(Vector3f(0, 0, 0), 0.5f, ~0u, 0));

    Mesh* quad = Keep(MakeQuadMesh());
    collider.SetSharedMesh(PPtr<Mesh>(quad));
    ASSERT_NE(collider.GetShape(), nullptr);
    // The same mesh again does nothing; a changed one is rebuilt when set.
    PhysicsKit::Shape* shape = collider.GetShape();
    collider.SetSharedMesh(PPtr<Mesh>(quad));
    EXPECT_EQ(collider.GetShape(), shape);
    const Vector3f moved[4] = {Vector3f(-0.5f, -0.5f, 1), Vector3f(0.5f, -0.5f, 1), Vector3f(0.5f, 0.5f, 1),
                               Vector3f(-0.5f, 0.5f, 1)};
    quad->SetVertices(moved, 4);
    collider.SetSharedMesh(PPtr<Mesh>(quad));
    EXPECT_FALSE(collider.UsesSharedMesh());
    RaycastHit hit = {};
    ASSERT_TRUE(GetPhysicsQuery().Raycast(Ray{Vector3f(0.1f, 0.1f, 5), Vector3f(0, 0, -1)}, 10, hit, ~0u, 0));
    EXPECT_NEAR(hit.m_Distance, 4.0f, 1e-4f);
}
// The player shuts the kit down before the last meshes go: a shared kit
// mesh released then is freed by the allocator that made it.
TEST_F(MeshColliderTest, AMeshDestroyedAfterTheKitShutDownReleasesItsKitMeshSafely)
{
    Mesh* cube = MakeCubeMesh();
    Quelt::GameObject& go = Make("Cube");
    WithMesh(go, cube);
    ASSERT_NE(cube->GetCollisionMeshData().GetTriangleMesh(), nullptr);
    DestroyObjectHighLevel(&go);
    m_Objects.pop_back();
    CleanupPhysics();
    DestroySingleObject(cube);
    // A kit started again works with fresh meshes.
    InitializePhysics();
    RebuildPhysicsSceneWithMaterials(false);
    Mesh* again = Keep(MakeCubeMesh());
    Quelt::GameObject& next = Make("Cube");
    WithMesh(next, again);
    RaycastHit hit = {};
    EXPECT_TRUE(GetPhysicsQuery().Raycast(Ray{Vector3f(0.2f, 10, 0.1f), Vector3f(0, -1, 0)}, 20, hit, ~0u, 0));
}
TEST_F(MeshColliderTest, AColliderAddedBesideAFilterTakesItsMesh)
{
    Mesh* cube = Keep(MakeCubeMesh());
    struct Case
    {
        bool filter, filterHasMesh;
    } cases[] = {{true, true}, {true, false}, {false, false}};
    for (const Case& c : cases)
    {
        Quelt::GameObject& go = Make("Shaped");
        if (c.filter)
        {
            MeshFilter& filter = Add<MeshFilter>(go);
            if (c.filterHasMesh)
                filter.SetSharedMesh(PPtr<Mesh>(cube));
        }
        MeshCollider& collider = Add<MeshCollider>(go);
        const bool takes = c.filter && c.filterHasMesh;
        EXPECT_EQ(collider.GetSharedMesh().GetInstanceID(), takes ? cube->GetInstanceID() : 0) << c.filter;
        EXPECT_EQ(collider.GetShape() != nullptr, takes) << c.filter;
        EXPECT_FALSE(collider.GetConvex());
    }
}
// Bounds of mesh shapes come from the mesh's vertices with the mesh scale
// and the shape's rotation, and the batched raycast finds them by those.
TEST_F(MeshColliderTest, MeshShapesHaveTheBoundsOfTheirScaledRotatedVertices)
{
    Mesh* cube = Keep(MakeCubeMesh());
    struct Case
    {
        bool convex;
        Vector3f scale;
        float yaw;
        Vector3f extent;
    } cases[] = {
        {false, Vector3f(2, 3, 1), 0, Vector3f(2, 3, 1)},
        {true, Vector3f(2, 3, 1), 0, Vector3f(2, 3, 1)},
        {false, Vector3f(2, 2, 2), 45, Vector3f(2 * std::sqrt(2.0f), 2, 2 * std::sqrt(2.0f))},
    };
    for (const Case& c : cases)
    {
        Quelt::GameObject& go = Make("Cube", Vector3f(5, 1, -2));
        Transform& t = go.GetComponent<Transform>();
        t.SetLocalScale(c.scale);
        t.SetLocalRotation(EulerToQuaternion(Vector3f(0, c.yaw * 3.14159265f / 180, 0)));
        MeshCollider& collider = WithMesh(go, cube, c.convex);
        ASSERT_NE(collider.GetShape(), nullptr);
        const AABB bounds = collider.GetBounds();
        for (int i = 0; i < 3; ++i)
        {
            EXPECT_NEAR(bounds.GetCenter()[i], Vector3f(5, 1, -2)[i], 1e-4f) << c.convex << " " << i;
            EXPECT_NEAR(bounds.GetExtent()[i], c.extent[i], 1e-4f) << c.convex << " " << i;
        }
        // A segment off the shape's centre but inside its bounds reaches the
        // shape test.
        dynamic_array<BatchedRaycast> rays(kMemTempAlloc);
        rays.push_back(BatchedRaycast{0, Vector3f(6, 1 + c.extent.y + 1, -2), Vector3f(6, 0, -2), 0});
        std::vector<BatchedRaycastHit> hits(rays.size());
        BatchedRaycastHit* out = hits.data();
        ASSERT_NE(GetRaycastInterface(), nullptr);
        EXPECT_EQ(GetRaycastInterface()->RaycastBatch(rays, out, ~0u, true, 4, 0, false), 1u) << c.convex;
        EXPECT_EQ(hits[0].colliderInstanceID, collider.GetInstanceID());
        DestroyObjectHighLevel(&go);
        m_Objects.pop_back();
    }
}
// A unit box dropped onto a flat triangle mesh rests as on a box: asleep
// within 3 s (150 steps), its bottom on the surface, where it fell, and
// still while asleep. The grids' vertices and edges lie under the box's
// centre and faces, so that every contact is near an edge shared by two
// triangles; the floor box is the reference. A ball and a capsule lying on
// its side rest on the mesh's surface too, not a margin above it.
TEST_F(MeshColliderTest, ABoxDroppedOnAFlatMeshSleepsOnItsSurface)
{
    struct Case
    {
        const char* name;
        int cells;     // grid quads a side, 0 for a floor box
        float spacing; // a quad's side
        Vector3f drop; // where the box starts
        int shape;     // 0 the box, 1 a ball of radius 0.5, 2 a capsule of radius 0.5 lying along x
    } cases[] = {
        {"floor box", 0, 1, Vector3f(0, 2, 0), 0},
        {"4 x 4 grid", 4, 1, Vector3f(0, 2, 0), 0},
        {"plane of 10 x 10", 10, 1, Vector3f(0.25f, 2, -0.25f), 0},
        {"4 x 4 grid of 2 m quads", 4, 2, Vector3f(0.5f, 1, 0), 0},
        {"ball on the 4 x 4 grid", 4, 1, Vector3f(0.5f, 2, 0.5f), 1},
        {"capsule on the floor box", 0, 1, Vector3f(0, 2, 0), 2},
        {"capsule on the 4 x 4 grid", 4, 1, Vector3f(0, 2, 0.5f), 2},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        const float half = 0.5f * float(c.cells) * c.spacing;
        Quelt::GameObject& floor = Make("Floor", c.cells ? Vector3f(-half, 0, -half) : Vector3f(0, -0.5f, 0));
        if (c.cells)
        {
            floor.GetComponent<Transform>().SetLocalScale(Vector3f(c.spacing, 1, c.spacing));
            ASSERT_NE(WithMesh(floor, Keep(MakeMesh(MakeGridGeometry(c.cells, c.cells)))).GetShape(), nullptr);
        }
        else
        {
            floor.GetComponent<Transform>().SetLocalScale(Vector3f(10, 1, 10));
            Add<BoxCollider>(floor);
        }
        Quelt::GameObject& box = Make("Box", c.drop);
        Rigidbody& body = Add<Rigidbody>(box);
        if (c.shape == 1)
            Add<SphereCollider>(box);
        else if (c.shape == 2)
        {
            CapsuleCollider& capsule = Add<CapsuleCollider>(box);
            capsule.SetRadius(0.5f);
            capsule.SetHeight(2);
            capsule.SetDirection(0);
        }
        else
            Add<BoxCollider>(box);
        int steps = 0;
        while (steps < 150 && (steps < 10 || !body.IsSleeping()))
        {
            manager->FixedStep();
            ++steps;
        }
        const Vector3f at = box.GetComponent<Transform>().GetPosition();
        EXPECT_TRUE(body.IsSleeping()) << "awake after " << steps << " steps at y " << at.y;
        EXPECT_NEAR(at.y, 0.5f, 0.002f);
        EXPECT_NEAR(at.x, c.drop.x, 0.001f);
        EXPECT_NEAR(at.z, c.drop.z, 0.001f);
        // Asleep, it stays.
        for (int i = 0; i < 50; ++i)
            manager->FixedStep();
        const Vector3f later = box.GetComponent<Transform>().GetPosition();
        EXPECT_EQ(later.x, at.x);
        EXPECT_EQ(later.y, at.y);
        EXPECT_EQ(later.z, at.z);
        DestroyObjectHighLevel(&box);
        m_Objects.pop_back();
        DestroyObjectHighLevel(&floor);
        m_Objects.pop_back();
    }
}
} // namespace
