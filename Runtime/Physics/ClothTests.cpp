// The cloth component over the Bullet kit: a skinned renderer's grid made
// into cloth, pinned on one row by its coefficients, hangs its own length
// below the row (as the kit's own grid test predicts) and is written back
// into the renderer's skinned vertices; creation refusals and setter clamps
// give their messages.
#include "Compat/PhysicsKit/ClothKit.h"
#include "Runtime/Meshes/Mesh.h"
#include "Runtime/Meshes/SkinnedMeshRenderer.h"
#include "Runtime/Physics/Cloth.h"
#include "Runtime/Physics/PhysicsComponentsForTests.h"
#include "Runtime/Player/TimeManager.h"
#include "Runtime/Serialization/Transfer/MemoryCacheReader.h"
#include "Runtime/Serialization/Transfer/MemoryCacheWriter.h"
#include "Runtime/Serialization/Transfer/StreamedBinaryRead.h"
#include "Runtime/Serialization/Transfer/StreamedBinaryWrite.h"
#include "Tests/Support/LogCapture.h"
#include "Tests/Support/Meshes/MeshFixtures.h"

#include <cmath>
#include <cstring>
#include <limits>

namespace
{
// n x n vertices 1 / (n - 1) apart in the x-z plane, two triangles a quad.
MeshFixtureGeometry GridGeometry(int n)
{
    MeshFixtureGeometry g;
    // Row j, column i becomes vertex j * n + i, so x runs fastest and vertices 0 to n - 1 are the
    // row z = 0. For n = 11, vertex 60 is row 5, column 5, at (0.5, 0, 0.5). n must be at least 2,
    // since the spacing divides by n - 1.
    for (int j = 0; j < n; ++j)
        for (int i = 0; i < n; ++i)
            g.positions.push_back(Vector3f(float(i) / float(n - 1), 0, float(j) / float(n - 1)));
    for (int j = 0; j + 1 < n; ++j)
        for (int i = 0; i + 1 < n; ++i)
        {
            // For n = 3 the first quad has a = 0, b = 1, c = 3, d = 4 and gives (0, 3, 1) and (1,
            // 3, 4). Both wind so that their normal, z cross x, points to +y; swapping two indices
            // would turn it over.
            const uint32_t a = uint32_t(j * n + i), b = a + 1, c = a + uint32_t(n), d = c + 1;
            g.indices.insert(g.indices.end(), {a, c, b, b, c, d});
        }
    return g;
}

// Keeps the meshes the cloths are made from. A test that calls MakeMesh itself has to add the mesh
// to m_Meshes, because TearDown destroys just what is listed there.
class ClothTest : public PhysicsComponentsTest
{
protected:
    static void SetUpTestSuite()
    {
        PhysicsComponentsTest::SetUpTestSuite();
        SkinnedMeshRenderer::InitializeClass();
    }
    void SetUp() override
    {
        PhysicsComponentsTest::SetUp();
        Behaviour::InitializeClass();
        // The tests check where a solver really puts the particles, so the kit is chosen here,
        // before a test makes its first cloth.
        RunOnTheBulletKit();
    }
    void TearDown() override
    {
        // The base tear-down comes first, so the meshes outlive whatever it destroys. Behaviour's
        // clean-up undoes the InitializeClass of SetUp and comes last.
        PhysicsComponentsTest::TearDown();
        for (Mesh* mesh : m_Meshes)
            DestroySingleObject(mesh);
        m_Meshes.clear();
        Behaviour::CleanupClass();
    }
    // The renderer gets its mesh before the Cloth is added, because adding the component already
    // tries to build the kit cloth from that mesh. The build may be refused; the component is
    // returned all the same, so callers check GetKitCloth.
    Cloth& MakeCloth(const MeshFixtureGeometry& geometry, const Vector3f& position = Vector3f(0, 0, 0))
    {
        Mesh* mesh = MakeMesh(geometry);
        m_Meshes.push_back(mesh);
        Quelt::GameObject& go = Make("Cloth", position);
        SkinnedMeshRenderer& renderer = Add<SkinnedMeshRenderer>(go);
        renderer.SetMesh(mesh);
        return Add<Cloth>(go);
    }
    std::vector<Mesh*> m_Meshes;
};

TEST_F(ClothTest, AGridPinnedOnOneRowHangsItsLengthBelowAndIsWrittenBackIntoTheSkinnedVertices)
{
    // Eleven vertices a side make ten quads of 0.1, so row 10 lies 1 away from the pinned row and
    // should hang at y = -1. All 121 positions differ, so welding keeps one particle for each
    // vertex.
    const MeshFixtureGeometry grid = GridGeometry(11);
    Cloth& cloth = MakeCloth(grid, Vector3f(0, 5, 0));
    ASSERT_NE(cloth.GetKitCloth(), nullptr);
    ASSERT_EQ(cloth.GetParticleCount(), 121u);
    ASSERT_EQ(cloth.GetCoefficients().size(), 121u);
    // Pin the row z = 0; the kit cloth is made again with the stored values.
    std::vector<ClothConstrainCoefficients> c = cloth.GetCoefficients();
    for (int i = 0; i < 11; ++i)
        c[size_t(i)].maxDistance = 0;
    cloth.SetCoefficients(c.data(), c.size());
    cloth.Create();
    ASSERT_NE(cloth.GetKitCloth(), nullptr);
    EXPECT_TRUE(cloth.HasFixedParticles());
    cloth.SetDamping(0.1f);
    // Fade in at once, so the read-back shows the simulation.
    cloth.SetEnabledFading(true, 0);
    std::vector<Vector3f> vertices;
    for (int frame = 0; frame < 200; ++frame)
    {
        // The renderer skins the rest pose (the root bone's frame) each frame.
        vertices = grid.positions;
        // LateUpdate brings the fade weight to its target, SetSkinningData hands over the buffer,
        // and the step writes its result into that same buffer. This is why vertices is refilled
        // at the top of the loop: otherwise the last result would come back as the skinned pose.
        // 200 steps of 0.02 give the cloth 4 s to stop swinging.
        cloth.LateUpdate();
        cloth.SetSkinningData(vertices.data(), nullptr, nullptr, int(sizeof(Vector3f)));
        StepClothSceneActors(0.02f);
    }
    EXPECT_EQ(cloth.GetFadeWeight(), 1.0f);
    for (int i = 0; i < 11; ++i)
    {
        // The vertices are in the root bone's frame, so the pinned row reads y = 0 although the
        // object stands at y = 5. The far row starts at index 110 and ends under the pins, its z
        // back from 1 to about 0.
        EXPECT_NEAR(vertices[size_t(i)].y, 0.0f, 1e-5f) << i;
        const Vector3f& q = vertices[size_t(110 + i)];
        EXPECT_NEAR(q.y, -1.0f, 0.1f) << i;
        EXPECT_NEAR(q.z, 0.0f, 0.15f) << i;
        EXPECT_NEAR(q.x, float(i) / 10.0f, 0.1f) << i;
    }
    // The particle arrays follow, and the bounds are in the world (root at y 5).
    EXPECT_NEAR(cloth.GetParticlePositions()[120].y, -1.0f, 0.1f);
    // Centre plus half size is the top, 5 + 0 = 5; centre minus half size is the bottom, 5 - 1 =
    // 4. The pinned row alone sets the top, so it can be checked tightly, while the bottom carries
    // the solver's stretch.
    EXPECT_NEAR(cloth.GetBoundsCenter().y + cloth.GetBoundsExtent().y, 5.0f, 1e-3f);
    EXPECT_NEAR(cloth.GetBoundsCenter().y - cloth.GetBoundsExtent().y, 4.0f, 0.1f);
}

TEST_F(ClothTest, AFadedOutClothShowsItsSkinnedPose)
{
    const MeshFixtureGeometry grid = GridGeometry(5);
    Cloth& cloth = MakeCloth(grid);
    std::vector<ClothConstrainCoefficients> c = cloth.GetCoefficients();
    for (int i = 0; i < 5; ++i)
        c[size_t(i)].maxDistance = 0;
    cloth.SetCoefficients(c.data(), c.size());
    cloth.Create();
    // A new cloth starts at weight 0: the read-back is the skinned pose
    // however far the particles fell.
    std::vector<Vector3f> vertices;
    // No LateUpdate runs in this loop, and that keeps the weight at 0: the fade advances there,
    // not in the step.
    for (int frame = 0; frame < 20; ++frame)
    {
        vertices = grid.positions;
        cloth.SetSkinningData(vertices.data(), nullptr, nullptr, int(sizeof(Vector3f)));
        StepClothSceneActors(0.02f);
    }
    EXPECT_EQ(cloth.GetFadeWeight(), 0.0f);
    // Particle 24 is a free corner in the row farthest from the pins. Reading it from the kit
    // proves that the simulation ran; without this check the test would also pass if nothing had
    // moved.
    EXPECT_LT(cloth.GetKitCloth()->getParticles()[24].y, -0.05f);
    for (size_t i = 0; i < vertices.size(); ++i)
        EXPECT_NEAR(vertices[i].y, 0.0f, 1e-6f) << i;
}

TEST_F(ClothTest, CreationRefusalsLogTheirMessagesAndMakeNoKitCloth)
{
    {
        // Every particle fixed: a plain log, no kit cloth.
        Cloth& cloth = MakeCloth(GridGeometry(3));
        std::vector<ClothConstrainCoefficients> c(cloth.GetCoefficients().size());
        for (ClothConstrainCoefficients& e : c)
            e.maxDistance = 0;
        c[4].maxDistance = std::numeric_limits<float>::quiet_NaN(); // not above 0 either
        cloth.SetCoefficients(c.data(), c.size());
        // The capture starts after MakeCloth because the message wanted here comes from the
        // explicit Create. The two blocks below start it earlier, since there the creation inside
        // MakeCloth is the one refused.
        LogCapture log;
        cloth.Create();
        EXPECT_EQ(cloth.GetKitCloth(), nullptr);
        EXPECT_TRUE(log.Contains("All cloth particles are fixed so the Cloth component is not initialized"));
    }
    {
        // More welded positions than 16-bit triangles can name: refused.
        MeshFixtureGeometry big;
        // This makes 300 columns and 220 rows of different positions, so welding removes none and
        // 66000 stays above the 65536 values of a 16-bit index. The two triangles use just four
        // low-numbered vertices, so the refusal comes from the number of positions and not from
        // the indices used.
        for (int i = 0; i < 66000; ++i)
            big.positions.push_back(Vector3f(float(i % 300), float(i / 300), 0));
        big.indices = {0, 1, 300, 1, 301, 300};
        LogCapture log;
        Cloth& cloth = MakeCloth(big);
        EXPECT_EQ(cloth.GetKitCloth(), nullptr);
        EXPECT_TRUE(log.Contains("Cannot initialize Cloth: Unable to extract collision mesh"));
    }
    {
        // A position that is no number: the fabric is refused.
        MeshFixtureGeometry bad = GridGeometry(3);
        // Vertex 4 is the middle of the 3 x 3 grid and a corner of all four quads. The mesh is
        // small enough to be extracted, so creation gets as far as the fabric and gives a
        // different message from the block above.
        bad.positions[4].y = std::numeric_limits<float>::infinity();
        LogCapture log;
        Cloth& cloth = MakeCloth(bad);
        EXPECT_EQ(cloth.GetKitCloth(), nullptr);
        EXPECT_TRUE(log.Contains("Cannot initialize Cloth: Could not create PhysX PxClothFabric"));
    }
}

TEST_F(ClothTest, DegenerateTrianglesAreDroppedAndNormalsFaceAwayFromTheWinding)
{
    MeshFixtureGeometry quad = GridGeometry(2); // triangles (0, 2, 1), (1, 2, 3)
    // (3, 3, 1) and (0, 2, 2) name a vertex twice and have no area. Of the 12 indices, the 6 of
    // the two real triangles must remain.
    quad.indices.insert(quad.indices.end(), {3, 3, 1, 0, 2, 2});
    Cloth& cloth = MakeCloth(quad);
    ASSERT_NE(cloth.GetKitCloth(), nullptr);
    const dynamic_array<uint16_t>& t = cloth.GetTriangles();
    ASSERT_EQ(t.size(), 6u);
    for (size_t i = 0; i < t.size(); i += 3)
        EXPECT_TRUE(t[i] != t[i + 1] && t[i + 1] != t[i + 2] && t[i] != t[i + 2]) << i;
    // The winding (0, 2, 1) in the x-z plane gives +y.
    for (const Vector3f& n : cloth.GetParticleNormals())
        EXPECT_NEAR(n.y, 1.0f, 1e-6f);
}

// What the settings hand the kit cloth: the bending phase's stiffness,
// tethers only once a particle is pinned, one virtual particle at the
// centre of each triangle (none when switched off).
TEST_F(ClothTest, BendingTethersAndVirtualParticlesReachTheKitCloth)
{
    const MeshFixtureGeometry grid = GridGeometry(5);
    Cloth& cloth = MakeCloth(grid);
    PhysicsKit::KitCloth* kit = cloth.GetKitCloth();
    ASSERT_NE(kit, nullptr);
    // No pinned particle: the tethers have nothing to hold to.
    EXPECT_FALSE(cloth.HasFixedParticles());
    // The default maxDistance is the largest float, which is above 0, so no particle counts as
    // fixed and the stiffness is 0. Pinning vertex 0 further down raises it to 1.
    EXPECT_EQ(kit->getTetherConfig().stiffness, 0.0f);
    // A 5 x 5 grid has 16 quads and 32 triangles, hence 32 virtual particles, all sharing a single
    // weight entry. That entry stays when they are switched off, so the weight count does not tell
    // whether there are any.
    EXPECT_EQ(kit->getNbVirtualParticles(), uint32_t(cloth.GetTriangles().size() / 3));
    EXPECT_EQ(kit->getNbVirtualParticleWeights(), 1u);
    cloth.SetBendingStiffness(0.25f);
    EXPECT_EQ(kit->getStretchConfig(PhysicsKit::kClothBending).stiffness, 0.25f);
    // One stretching value drives both the vertical and the horizontal phase; the bending phase
    // has its own setter.
    cloth.SetStretchingStiffness(0.5f);
    EXPECT_EQ(kit->getStretchConfig(PhysicsKit::kClothVertical).stiffness, 0.5f);
    EXPECT_EQ(kit->getStretchConfig(PhysicsKit::kClothHorizontal).stiffness, 0.5f);
    cloth.SetUseVirtualParticles(false);
    EXPECT_EQ(kit->getNbVirtualParticles(), 0u);
    EXPECT_EQ(kit->getNbVirtualParticleWeights(), 1u);

    std::vector<ClothConstrainCoefficients> c = cloth.GetCoefficients();
    c[0].maxDistance = 0;
    cloth.SetCoefficients(c.data(), c.size());
    cloth.Create();
    // Create makes another kit cloth, so the pointer taken earlier must not be used any more. The
    // new one has to get its settings from the component's fields: bending 0.25 and no virtual
    // particles, as set before the rebuild.
    kit = cloth.GetKitCloth();
    ASSERT_NE(kit, nullptr);
    EXPECT_EQ(kit->getTetherConfig().stiffness, 1.0f);
    EXPECT_EQ(kit->getTetherConfig().stretchLimit, 1.0f);
    EXPECT_EQ(kit->getStretchConfig(PhysicsKit::kClothBending).stiffness, 0.25f);
    EXPECT_EQ(kit->getNbVirtualParticles(), 0u);
}

// With skinned normals each particle gets a separation sphere behind its
// skinned place: r = min(2 maxDistance, |mesh extent|), its centre
// r + collisionSphereDistance back along the normal; unconstrained
// particles none, and without normals there are none at all.
TEST_F(ClothTest, SkinnedNormalsMakeSeparationSpheresBehindTheParticles)
{
    const MeshFixtureGeometry grid = GridGeometry(3);
    Cloth& cloth = MakeCloth(grid);
    ASSERT_NE(cloth.GetKitCloth(), nullptr);
    std::vector<ClothConstrainCoefficients> c = cloth.GetCoefficients();
    // Vertex 4 limits both distances: r = min(0.2, 0.707) = 0.2, with the centre 0.25 below.
    // Vertex 5 limits just the collision distance, so r is capped at 0.707 and the centre lies
    // 0.707 + 0 below. Vertex 0 keeps both defaults and gets radius 0, which still fills its slot,
    // so sphere i belongs to particle i.
    c[4].maxDistance = 0.1f;
    c[4].collisionSphereDistance = 0.05f;
    c[5].collisionSphereDistance = 0.0f;
    // No Create follows: the spheres are worked out from the current coefficients when skinned
    // data is handed over, so the change shows in the same kit cloth.
    cloth.SetCoefficients(c.data(), c.size());
    struct Vertex
    {
        Vector3f position, normal;
    };
    std::vector<Vertex> vertices;
    for (const Vector3f& p : grid.positions)
        vertices.push_back(Vertex{p, Vector3f(0, 1, 0)});
    // Both pointers lead into the same interleaved array, so the stride is the size of the whole
    // Vertex; with the size of one Vector3f, normals would be read as positions.
    cloth.SetSkinningData(&vertices[0].position, &vertices[0].normal, nullptr, int(sizeof(Vertex)));
    PhysicsKit::KitCloth* kit = cloth.GetKitCloth();
    const std::vector<PhysicsKit::ClothSphere> spheres = kit->getSeparationConstraints();
    ASSERT_EQ(spheres.size(), 9u);
    // The grid's bounds: 1 x 0 x 1, extent (0.5, 0, 0.5).
    const float m = std::sqrt(0.5f);
    EXPECT_NEAR(spheres[4].radius, 0.2f, 1e-6f);
    EXPECT_NEAR(spheres[4].centre.y, -(0.2f + 0.05f), 1e-6f);
    EXPECT_NEAR(spheres[5].radius, m, 1e-6f);
    EXPECT_NEAR(spheres[5].centre.y, -m, 1e-6f);
    EXPECT_EQ(spheres[0].radius, 0.0f);
    // Without normals there is no direction in which to place a sphere. The nine from the earlier
    // call have to be dropped too, or the particles would stay bound to an outdated pose.
    cloth.SetSkinningData(&vertices[0].position, nullptr, nullptr, int(sizeof(Vertex)));
    EXPECT_EQ(kit->getNbSeparationConstraints(), 0u);
}

TEST_F(ClothTest, SettersClampWithTheirMessages)
{
    Cloth& cloth = MakeCloth(GridGeometry(3));
    const float nan = std::numeric_limits<float>::quiet_NaN();
    // The value goes through the setter, stored is what the getter must return, and a null message
    // means that no range message may appear. The lower ends differ: stretching logs at 0 yet
    // stores 0, while damping accepts 0. NaN ends at the lower bound.
    struct Case
    {
        const char* what;
        void (Cloth::*set)(float);
        float (Cloth::*get)() const;
        float value, stored;
        const char* message;
    } cases[] = {
        {"stretch 0", &Cloth::SetStretchingStiffness, &Cloth::GetStretchingStiffness, 0, 0,
         "value must be greater than 0"},
        {"stretch 2", &Cloth::SetStretchingStiffness, &Cloth::GetStretchingStiffness, 2, 1,
         "value must be smaller than or equal to 1"},
        {"stretch NaN", &Cloth::SetStretchingStiffness, &Cloth::GetStretchingStiffness, nan, 0,
         "value must be greater than 0"},
        {"friction 2", &Cloth::SetFriction, &Cloth::GetFriction, 2, 1, "value must be smaller than or equal to 1"},
        {"damping -1", &Cloth::SetDamping, &Cloth::GetDamping, -1, 0, "value must be greater than or equal to 0"},
        {"damping NaN", &Cloth::SetDamping, &Cloth::GetDamping, nan, 0, "value must be greater than or equal to 0"},
        {"bending 3", &Cloth::SetBendingStiffness, &Cloth::GetBendingStiffness, 3, 1,
         "value must be smaller than or equal to 1"},
        {"mass scale -2", &Cloth::SetCollisionMassScale, &Cloth::GetCollisionMassScale, -2, 0,
         "value must be greater than or equal to 0"},
        {"sleep -1", &Cloth::SetSleepThreshold, &Cloth::GetSleepThreshold, -1, 0,
         "value must be greater than or equal to 0"},
        {"friction 0.25 passes", &Cloth::SetFriction, &Cloth::GetFriction, 0.25f, 0.25f, nullptr},
    };
    for (const Case& c : cases)
    {
        // Several cases expect the same text, so each has its own capture; a shared one would let
        // an earlier message satisfy a later case.
        LogCapture log;
        (cloth.*c.set)(c.value);
        EXPECT_EQ((cloth.*c.get)(), c.stored) << c.what;
        if (c.message != nullptr)
            EXPECT_TRUE(log.Contains(c.message)) << c.what;
        else
            EXPECT_FALSE(log.Contains("value must")) << c.what;
    }
    LogCapture log;
    // 0 is raised to 1 with a message. 300 is stored as given, so there is no upper clamp at or
    // below it.
    cloth.SetSolverFrequency(0);
    EXPECT_EQ(cloth.GetSolverFrequency(), 1u);
    EXPECT_TRUE(log.Contains("value must be greater than or equal to 1"));
    cloth.SetSolverFrequency(300);
    EXPECT_EQ(cloth.GetSolverFrequency(), 300u);
}

TEST_F(ClothTest, ASphereColliderPushesTheClothAndAPairNamingOneSphereTwiceAddsItOnce)
{
    const MeshFixtureGeometry grid = GridGeometry(11);
    Cloth& cloth = MakeCloth(grid);
    Quelt::GameObject& ball = Make("Ball", Vector3f(0.5f, -0.5f, 0.5f));
    SphereCollider& sphere = Add<SphereCollider>(ball);
    sphere.SetRadius(0.3f);
    // A pair with the same sphere at both ends stands for that sphere alone: one sphere and no
    // capsule. The getter returns the list itself, so this push does not reach the kit until
    // SetupColliders hands the colliders over.
    cloth.GetSphereColliders().push_back(Cloth::SpherePair(&sphere, &sphere));
    cloth.SetupColliders();
    EXPECT_EQ(cloth.GetCollisionSphereCount(), 1u);
    EXPECT_EQ(cloth.GetCollisionCapsuleCount(), 0u);
    cloth.SetEnabledFading(true, 0);
    std::vector<Vector3f> vertices;
    for (int frame = 0; frame < 20; ++frame)
    {
        vertices = grid.positions;
        cloth.LateUpdate();
        cloth.SetSkinningData(vertices.data(), nullptr, nullptr, int(sizeof(Vector3f)));
        StepClothSceneActors(0.02f);
    }
    // In 0.4 s a free fall covers 0.78: the corners have fallen past the
    // ball's top (y -0.2) while its middle is held on it.
    const Vector3f& middle = vertices[60];
    // Vertex 60 is at (0.5, 0.5) in x and z, right above the ball's centre, so it comes to rest at
    // -0.5 + 0.3 = -0.2.
    EXPECT_NEAR(middle.y, -0.2f, 0.02f);
    EXPECT_LT(vertices[0].y, -0.5f);
    // Nothing ends inside the ball.
    for (const Vector3f& v : vertices)
        EXPECT_GE(Magnitude(v - Vector3f(0.5f, -0.5f, 0.5f)), 0.3f - 1e-3f);
}
TEST_F(ClothTest, AnotherMeshOfOtherVertexCountRebuildsTheClothWithoutItsCoefficients)
{
    const MeshFixtureGeometry small = GridGeometry(3), large = GridGeometry(4);
    Cloth& cloth = MakeCloth(small);
    std::vector<ClothConstrainCoefficients> c = cloth.GetCoefficients();
    c[0].maxDistance = 0;
    cloth.SetCoefficients(c.data(), c.size());
    cloth.Create();
    EXPECT_TRUE(cloth.HasFixedParticles());
    Mesh* other = MakeMesh(large);
    m_Meshes.push_back(other);
    cloth.GetGameObject().GetComponent<SkinnedMeshRenderer>().SetMesh(other);
    std::vector<Vector3f> vertices = large.positions;
    // The hand-over finds that the renderer's mesh is no longer the one the cloth was made from,
    // and rebuilds. The buffer must already hold the new mesh's 16 vertices.
    cloth.SetSkinningData(vertices.data(), nullptr, nullptr, int(sizeof(Vector3f)));
    ASSERT_NE(cloth.GetKitCloth(), nullptr);
    EXPECT_EQ(cloth.GetParticleCount(), 16u);
    ASSERT_EQ(cloth.GetCoefficients().size(), 16u);
    // Coefficient i belongs to vertex i, so nine entries mean nothing for 16 vertices. They are
    // replaced by unlimited defaults, and the pin on vertex 0 goes with them.
    EXPECT_FALSE(cloth.HasFixedParticles());
    for (const ClothConstrainCoefficients& e : cloth.GetCoefficients())
        EXPECT_EQ(e.maxDistance, 3.4028235e38f);
}

TEST_F(ClothTest, AnAccelerationThatIsNoNumberLeavesTheParticlesNumbers)
{
    const MeshFixtureGeometry grid = GridGeometry(5);
    Cloth& cloth = MakeCloth(grid);
    // One component of each acceleration is not finite. If either reached the particles, the
    // constraints would spread it through the whole grid, so both must count for nothing and leave
    // vertex 12, the middle, to fall under gravity.
    cloth.SetExternalAcceleration(Vector3f(std::numeric_limits<float>::quiet_NaN(), 0, 0));
    cloth.SetRandomAcceleration(Vector3f(0, std::numeric_limits<float>::infinity(), 0));
    cloth.SetEnabledFading(true, 0);
    std::vector<Vector3f> vertices;
    for (int frame = 0; frame < 5; ++frame)
    {
        vertices = grid.positions;
        cloth.LateUpdate();
        cloth.SetSkinningData(vertices.data(), nullptr, nullptr, int(sizeof(Vector3f)));
        StepClothSceneActors(0.02f);
    }
    for (const Vector3f& v : vertices)
        EXPECT_TRUE(std::isfinite(v.x) && std::isfinite(v.y) && std::isfinite(v.z));
    // Gravity alone: 5 steps of 0.02 fall 0.5 g t^2 = 0.049 (within the
    // solver's first-order steps).
    EXPECT_NEAR(vertices[12].y, -0.049f, 0.015f);
}

TEST_F(ClothTest, TheClothSceneGoesInTheFrameItLosesItsLastCloth)
{
    Cloth& cloth = MakeCloth(GridGeometry(3));
    ASSERT_NE(cloth.GetKitCloth(), nullptr);
    ASSERT_NE(GetClothSceneIfExists(), nullptr);
    EXPECT_EQ(GetClothSceneActors().size(), 1u);
    // An update with a cloth still in the scene must keep the scene.
    manager->UpdateCloth();
    EXPECT_NE(GetClothSceneIfExists(), nullptr);
    // Destroying the component takes it off the actor list at once. The scene itself is checked
    // after the next UpdateCloth, which finds no cloth left and releases it.
    DestroyObjectHighLevel(&cloth);
    EXPECT_TRUE(GetClothSceneActors().empty());
    manager->UpdateCloth();
    EXPECT_EQ(GetClothSceneIfExists(), nullptr);
}
TEST_F(ClothTest, FadingInTakesATenthOfASecondAndFadingOutDisablesTheClothWhenItEnds)
{
    // The capture rate of 50 fixes the frame at 1 / 50 = 0.02 s, so the fade does not depend on
    // real time. The manager must be in the context before the first LateUpdate, which takes its
    // delta time from there.
    TimeManager* time =
        static_cast<TimeManager*>(Object::Produce(ClassID(TimeManager), 0, kMemBaseObject, kCreateObjectDefault));
    time->Reset();
    time->AwakeFromLoad(kAwakeDefault);
    time->SetCaptureFramerate(50);
    SetManagerInContext(ManagerContext::kTimeManager, time);
    Cloth& cloth = MakeCloth(GridGeometry(3));
    auto frame = [&]
    {
        // Time moves first, so that LateUpdate fades by this frame's delta. No scene step is
        // needed, as the fade is advanced in LateUpdate alone.
        time->Update();
        cloth.LateUpdate();
    };
    frame();
    ASSERT_NEAR(time->GetDeltaTime(), 0.02f, 1e-6f);
    // A new cloth fades in from 0 over 0.1 s: 0.2 a frame.
    EXPECT_NEAR(cloth.GetFadeWeight(), 0.2f, 1e-5f);
    for (int i = 0; i < 4; ++i)
        frame();
    // Five sums of 0.2 in floats fall just short; the next frame lands on 1.
    EXPECT_NEAR(cloth.GetFadeWeight(), 1.0f, 1e-6f);
    frame();
    EXPECT_EQ(cloth.GetFadeWeight(), 1.0f);
    cloth.SetEnabledFading(false, 0.5f);
    int frames = 0;
    // The weight falls by 0.02 / 0.5 = 0.04 a frame, and the cloth disables itself once the fade
    // has ended. The limit of 100 stops the loop if that never happens.
    while (cloth.GetEnabled() && frames < 100)
    {
        frame();
        ++frames;
    }
    // 0.5 s of 0.02 frames, give or take one for the sums' rounding.
    EXPECT_NEAR(frames, 25, 1);
    EXPECT_FALSE(cloth.GetEnabled());
    // Enabling again starts a new fade from 0.
    cloth.SetEnabledFading(true, 0.1f);
    EXPECT_TRUE(cloth.GetEnabled());
    EXPECT_EQ(cloth.GetFadeWeight(), 0.0f);
    // The context lets go of the manager before it is destroyed, so the tear-down that follows
    // cannot reach a dead object through it.
    SetManagerInContext(ManagerContext::kTimeManager, nullptr);
    DestroySingleObject(time);
}
TEST_F(ClothTest, StoredValuesLoadWithTheirCoefficientsAndOutOfRangeOnesAreClamped)
{
    const MeshFixtureGeometry grid = GridGeometry(3);
    Cloth& stored = MakeCloth(grid);
    std::vector<ClothConstrainCoefficients> c = stored.GetCoefficients();
    for (int i = 0; i < 3; ++i)
        c[size_t(i)].maxDistance = 0;
    stored.SetCoefficients(c.data(), c.size());
    // Unique values, patched in the bytes below to ones a setter refuses.
    stored.SetStretchingStiffness(0.75f);
    stored.SetFriction(0.625f);
    dynamic_array<uint8_t> bytes(kMemTempAlloc);
    {
        MemoryCacheWriter backEnd(bytes);
        StreamedBinaryWrite<false> writer;
        writer.Init(0, BuildTargetSelection::NoTarget()).StartWriting(backEnd);
        stored.VirtualRedirectTransfer(writer);
        ASSERT_TRUE(writer.GetCachedWriter().FinishWriting());
    }
    auto patch = [&](float from, float to)
    {
        // Comparing at every byte offset needs no knowledge of the layout, but it replaces the
        // first match, so the value sought must not occur elsewhere in the data. 0.75 and 0.625
        // are exact in binary and unlike the 0 and largest-float coefficients. Writing the test as
        // i + 4 <= size avoids wrapping below zero on short data.
        for (size_t i = 0; i + 4 <= bytes.size(); ++i)
            if (std::memcmp(&bytes[i], &from, 4) == 0)
            {
                std::memcpy(&bytes[i], &to, 4);
                return true;
            }
        return false;
    };
    ASSERT_TRUE(patch(0.75f, std::numeric_limits<float>::quiet_NaN()));
    ASSERT_TRUE(patch(0.625f, 2.0f));
    // A cloth made before its renderer had a mesh: never built.
    Quelt::GameObject& go = Make("Loaded");
    SkinnedMeshRenderer& renderer = Add<SkinnedMeshRenderer>(go);
    Cloth& loaded = Add<Cloth>(go);
    ASSERT_EQ(loaded.GetKitCloth(), nullptr);
    Mesh* mesh = MakeMesh(grid);
    m_Meshes.push_back(mesh);
    // The mesh arrives after the Cloth was added, so the first build is left to AwakeFromLoad,
    // when the stored values are already in place.
    renderer.SetMesh(mesh);
    {
        MemoryCacheReader backEnd(bytes);
        StreamedBinaryRead<false> reader;
        CachedReader& cache = reader.Init(0);
        cache.StartReading(backEnd, 0, bytes.size());
        loaded.VirtualRedirectTransfer(reader);
        EXPECT_FALSE(cache.IsOutOfBounds());
        cache.FinishReading();
    }
    LogCapture log;
    // The transfer writes straight into the fields, past the setters, so the range checks have to
    // happen here: NaN becomes 0 and 2 becomes 1, with the setters' messages. The nine stored
    // coefficients match the mesh's nine vertices and are kept, which saves the pins.
    loaded.AwakeFromLoad(kAwakeDefault);
    EXPECT_EQ(loaded.GetStretchingStiffness(), 0.0f);
    EXPECT_EQ(loaded.GetFriction(), 1.0f);
    EXPECT_TRUE(log.Contains("value must be greater than 0"));
    EXPECT_TRUE(log.Contains("value must be smaller than or equal to 1"));
    // The loaded pins hold in the first creation.
    ASSERT_NE(loaded.GetKitCloth(), nullptr);
    ASSERT_EQ(loaded.GetCoefficients().size(), 9u);
    EXPECT_EQ(loaded.GetCoefficients()[0].maxDistance, 0.0f);
    EXPECT_TRUE(loaded.HasFixedParticles());
}
TEST_F(ClothTest, APairOfTwoSpheresAndACapsuleColliderHoldTheClothAlongTheirWholeAxis)
{
    // The ball's axis along x at z 0.5, y -0.5, radius 0.15, from x 0.15 to
    // 0.85: the particle at the middle (0.5, 0.5) rests on it at y -0.35,
    // far from either end sphere.
    for (const bool colliderCapsule : {false, true})
    {
        const MeshFixtureGeometry grid = GridGeometry(11);
        Cloth& cloth = MakeCloth(grid);
        if (colliderCapsule)
        {
            Quelt::GameObject& go = Make("Capsule", Vector3f(0.5f, -0.5f, 0.5f));
            CapsuleCollider& capsule = Add<CapsuleCollider>(go);
            capsule.SetRadius(0.15f);
            // The height includes the round ends: half of 1.0 less the radius 0.15 is 0.35, which
            // puts the end spheres at x = 0.5 - 0.35 = 0.15 and 0.5 + 0.35 = 0.85. That is the
            // same shape as the sphere pair below, so both passes share their expectations.
            capsule.SetHeight(1.0f);
            capsule.SetDirection(0);
            cloth.GetCapsuleColliders().push_back(PPtr<CapsuleCollider>(&capsule));
        }
        else
        {
            SphereCollider* ends[2];
            for (int i = 0; i < 2; ++i)
            {
                Quelt::GameObject& go = Make("End", Vector3f(i == 0 ? 0.15f : 0.85f, -0.5f, 0.5f));
                ends[i] = &Add<SphereCollider>(go);
                ends[i]->SetRadius(0.15f);
            }
            cloth.GetSphereColliders().push_back(Cloth::SpherePair(ends[0], ends[1]));
        }
        cloth.SetupColliders();
        // A capsule collider reaches the kit as two spheres and a capsule joining them, just as a
        // pair of different spheres does.
        EXPECT_EQ(cloth.GetCollisionSphereCount(), 2u) << colliderCapsule;
        EXPECT_EQ(cloth.GetCollisionCapsuleCount(), 1u) << colliderCapsule;
        cloth.SetEnabledFading(true, 0);
        std::vector<Vector3f> vertices;
        for (int frame = 0; frame < 20; ++frame)
        {
            vertices = grid.positions;
            cloth.LateUpdate();
            cloth.SetSkinningData(vertices.data(), nullptr, nullptr, int(sizeof(Vector3f)));
            StepClothSceneActors(0.02f);
        }
        // Vertex 60 is 0.35 along x from either end sphere, more than their radius of 0.15. If the
        // spheres collided without the capsule between them, it would fall through the gap.
        EXPECT_NEAR(vertices[60].y, -0.35f, 0.02f) << colliderCapsule;
        EXPECT_LT(vertices[0].y, -0.5f) << colliderCapsule;
    }
}
TEST_F(ClothTest, MovingThePinnedRootPushesTheClothBackUnlessTheMotionIsCleared)
{
    TimeManager* time =
        static_cast<TimeManager*>(Object::Produce(ClassID(TimeManager), 0, kMemBaseObject, kCreateObjectDefault));
    time->Reset();
    time->AwakeFromLoad(kAwakeDefault);
    time->SetCaptureFramerate(50);
    SetManagerInContext(ManagerContext::kTimeManager, time);
    Cloth& cloth = MakeCloth(GridGeometry(3));
    std::vector<ClothConstrainCoefficients> c = cloth.GetCoefficients();
    c[0].maxDistance = 0;
    cloth.SetCoefficients(c.data(), c.size());
    cloth.Create();
    ASSERT_TRUE(cloth.HasFixedParticles());
    Transform& root = cloth.GetGameObject().GetComponent<Transform>();
    time->Update();
    // The root has not moved yet; this call records where it stands, and the move below is
    // measured from there.
    cloth.LateUpdate();
    // 1 m along x in a frame of 0.02: v = -50 (from the new place back to
    // the old), v |v| x 0.5 = -1250.
    root.SetPosition(Vector3f(1, 0, 0));
    time->Update();
    cloth.LateUpdate();
    EXPECT_NEAR(cloth.GetKitCloth()->getExternalAcceleration().x, -1250.0f, 0.5f);
    root.SetPosition(Vector3f(2, 0, 0));
    // This has to come between the move and LateUpdate. It makes the new place the reference, so
    // the 1 m jump counts as no motion and adds no acceleration, while the pose still follows the
    // root to x = 2.
    cloth.ClearTransformMotion();
    time->Update();
    cloth.LateUpdate();
    EXPECT_EQ(cloth.GetKitCloth()->getExternalAcceleration().x, 0.0f);
    EXPECT_EQ(cloth.GetKitCloth()->getGlobalPose().p.x, 2.0f);
    SetManagerInContext(ManagerContext::kTimeManager, nullptr);
    DestroySingleObject(time);
}
} // namespace
