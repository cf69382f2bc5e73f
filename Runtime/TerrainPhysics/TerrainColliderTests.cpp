// The terrain collider over Bullet: its height field shape, the grid of
// tree actors, the batched raycast's preference for height fields and the
// texture coordinate of a hit on a terrain.
#include "Runtime/Objects/ITerrainManager.h"
#include "Runtime/Objects/IRaycast.h"
#include "Runtime/Objects/ModuleInterfaces.h"
#include "Runtime/Physics/PhysicsComponentsForTests.h"
#include "Runtime/Physics/PhysicsQuery.h"
#include "Runtime/Physics/PrimitiveColliders.h"
#include "Runtime/Lighting/LOD/LODGroup.h"
#include "Runtime/Meshes/Mesh.h"
#include "Runtime/Meshes/MeshFilter.h"
#include "Runtime/Meshes/MeshRenderer.h"
#include "Runtime/Shaders/Material.h"
#include "Runtime/Terrain/TerrainData.h"
#include "Runtime/Terrain/TerrainManager.h"
#include "Runtime/TerrainPhysics/TerrainCollider.h"

#include <gtest/gtest.h>

#include <limits>
#include <memory>

namespace
{
// Height fields from the running kit.
class KitHeightFields : public IPhysics
{
public:
    // The description must point to a HeightFieldDesc, as the cast is unchecked. Without a running
    // kit the result is null.
    void* CreateHeightField(const void* description) override
    {
        PhysicsKit::Physics* sdk = GetPhysicsSDK();
        return sdk != nullptr ? sdk->createHeightField(*static_cast<const PhysicsKit::HeightFieldDesc*>(description))
                              : nullptr;
    }
};

// Swaps the global physics interface and terrain manager for its own and puts the previous ones
// back afterwards, so tests outside this fixture don't see them.
class TerrainColliderTest : public PhysicsComponentsTest
{
protected:
    void SetUp() override
    {
        PhysicsComponentsTest::SetUp();
        RunOnTheBulletKit();
        // Registers the kTerrainChanged handler, which the test of the data's destruction notice
        // relies on.
        TerrainCollider::InitializeClass();
        m_PreviousPhysics = GetIPhysics();
        SetIPhysics(&m_HeightFields);
        m_PreviousManager = GetITerrainManager();
        m_Manager = std::make_unique<TerrainManager>();
        SetITerrainManager(m_Manager.get());
    }
    void TearDown() override
    {
        // The base class tears down first, while the terrain data and the manager still exist. The
        // previous manager is restored before this one is destroyed, so the global pointer never
        // dangles.
        PhysicsComponentsTest::TearDown();
        for (Object* object : m_Assets)
            DestroySingleObject(object);
        SetITerrainManager(m_PreviousManager);
        m_Manager.reset();
        SetIPhysics(m_PreviousPhysics);
    }
    // Makes a terrain of 33 x 33 samples over 64 x 64 units, so 32 cells of 2 units each way, with
    // a height of 10. The asset goes into m_Assets for TearDown to destroy.
    TerrainData& Data(int trees)
    {
        TerrainData* data =
            static_cast<TerrainData*>(Object::Produce(ClassID(TerrainData), 0, kMemBaseObject, kCreateObjectDefault));
        data->Reset();
        data->AwakeFromLoad(kAwakeCreatedFromCode);
        m_Assets.push_back(data);
        data->GetHeightmap().SetResolution(33);
        data->GetHeightmap().SetSize(Vector3f(64, 10, 64));
        if (trees > 0)
        {
            Quelt::GameObject& prefab = Make("tree prefab");
            Add<BoxCollider>(prefab);
            TreePrototype prototype;
            prototype.prefab = &prefab;
            data->GetTreeDatabase().GetTreePrototypes().push_back(prototype);
            for (int i = 0; i < trees; ++i)
            {
                TreeInstance tree;
                // Lays the trees out nine to a row in steps of 1/9. Tree 64 stands at x = 1/9, z =
                // 7/9; from 81 trees on, z would reach the far edge.
                tree.position = Vector3f(float(i % 9) / 9.0f, 0, float(i / 9) / 9.0f);
                tree.widthScale = tree.heightScale = 1;
                tree.index = 0;
                data->GetTreeDatabase().GetInstances().push_back(tree);
            }
        }
        return *data;
    }
    // The shape and the tree actors are built inside SetTerrainData, so a test has to finish its
    // trees before calling this. The function hides the class of the same name in the fixture, but
    // a name in front of :: is looked up without regard to functions, so static calls still reach
    // the class.
    TerrainCollider& Collider(TerrainData& data, const Vector3f& position = Vector3f(0, 0, 0))
    {
        Quelt::GameObject& go = Make("terrain", position);
        TerrainCollider& collider = Add<TerrainCollider>(go);
        collider.SetTerrainData(data.GetInstanceID());
        return collider;
    }

    KitHeightFields m_HeightFields;
    IPhysics* m_PreviousPhysics = nullptr;
    std::unique_ptr<TerrainManager> m_Manager;
    ITerrainManager* m_PreviousManager = nullptr;
    std::vector<Object*> m_Assets;
};

TEST_F(TerrainColliderTest, TreeCountsGiveTheirGrids)
{
    struct Case
    {
        int trees;
        size_t cells;
    };
    // 64 trees are the most that fit one cell, and one more makes g = 2 and 4 cells. Without trees
    // there is also no prototype, and no grid is made.
    for (const Case c : {Case{64, 1}, Case{65, 4}, Case{0, 0}})
    {
        TerrainData& data = Data(c.trees);
        TerrainCollider& collider = Collider(data);
        ASSERT_NE(collider.GetShape(), nullptr) << c.trees;
        EXPECT_EQ(collider.GetShape()->getGeometry().type, PhysicsKit::kGeometryHeightField);
        EXPECT_EQ(collider.GetTreeActors().size(), c.cells) << c.trees;
        // No cell may be null here: the 65 trees cover x from 0 to 8/9 and z from 0 to 7/9, so
        // they fall on both sides of the middle along both axes.
        for (PhysicsKit::Actor* actor : collider.GetTreeActors())
            EXPECT_NE(actor, nullptr);
        EXPECT_FLOAT_EQ(collider.GetInverseHeightmapSize().x, 1.0f / 64.0f);
    }
}

TEST_F(TerrainColliderTest, TreesAtTheFarEdgeOrAtNaNStayInsideTheGrid)
{
    TerrainData& data = Data(65);
    std::vector<TreeInstance>& trees = data.GetTreeDatabase().GetInstances();
    // With g = 2 this tree computes cell 2 + 2 * 2 = 6 and must be clamped to 3. The next two each
    // have a coordinate that is not finite and get no shape.
    trees[0].position = Vector3f(1, 0, 1);
    trees[1].position = Vector3f(std::numeric_limits<float>::quiet_NaN(), 0, 0.5f);
    trees[2].position = Vector3f(-4, 0, std::numeric_limits<float>::infinity());
    TerrainCollider& collider = Collider(data);
    // The grid is sized by the number of instances, so the two trees that get no shape still count
    // towards the 65.
    ASSERT_EQ(collider.GetTreeActors().size(), 4u);
    size_t shapes = 0;
    for (PhysicsKit::Actor* actor : collider.GetTreeActors())
        shapes += actor != nullptr ? actor->getNbShapes() : 0;
    // Every tree has its box but the two that are nowhere.
    EXPECT_EQ(shapes, 63u);
}

TEST_F(TerrainColliderTest, NoDataNoShapeAndTriggersAreRefused)
{
    Quelt::GameObject& go = Make("bare");
    TerrainCollider& collider = Add<TerrainCollider>(go);
    EXPECT_EQ(collider.GetShape(), nullptr);
    // The call only logs a warning, and GetIsTrigger is false by definition.
    collider.SetIsTrigger(true);
    EXPECT_FALSE(collider.GetIsTrigger());
    TerrainData& data = Data(0);
    // The new ID alone builds the shape; the test makes no call to Create.
    collider.SetTerrainData(data.GetInstanceID());
    EXPECT_NE(collider.GetShape(), nullptr);
    // The data's destruction notice drops the shape.
    data.NotifyUsers(kAssetDestroyed);
    collider.Cleanup();
    EXPECT_EQ(collider.GetShape(), nullptr);
}

TEST_F(TerrainColliderTest, ABatchedRaycastWithTwoShapesKeepsTheTerrain)
{
    TerrainData& data = Data(0);
    // Moves the terrain by half its size, so it spans -32 to 32 in x and z with its centre at the
    // origin.
    TerrainCollider& terrain = Collider(data, Vector3f(-32, 0, -32));
    for (int i = 0; i < 3; ++i)
    {
        // The boxes stand at x = -3, 0 and 3, 20 units above the ground. With the terrain that
        // makes four shapes in the scene.
        Quelt::GameObject& box = Make("box", Vector3f(float(i) * 3.0f - 3.0f, 20, 0));
        Add<BoxCollider>(box);
    }
    dynamic_array<BatchedRaycast> rays(kMemTempAlloc);
    BatchedRaycast ray{};
    // The first ray runs straight down and meets the ground halfway, at y = 0, far to the side of
    // the boxes.
    ray.start = Vector3f(10, 5, 10);
    ray.end = Vector3f(10, -5, 10);
    rays.push_back(ray);
    // The second ray slants through the row of boxes and reaches the ground at about x = 2.14,
    // after 30 of its 35 units of descent.
    ray.start = Vector3f(-3, 30, 0);
    ray.end = Vector3f(3, -5, 0);
    rays.push_back(ray);
    std::vector<BatchedRaycastHit> storage(4);
    BatchedRaycastHit* hits = storage.data();
    IRaycast* raycast = GetRaycastInterface();
    ASSERT_NE(raycast, nullptr);
    RaycastHit single = {};
    EXPECT_TRUE(raycast->Raycast(Ray{Vector3f(10, 5, 10), Vector3f(0, -1, 0)}, 20, ~0u, 0, single));
    EXPECT_NEAR(single.m_Point.y, 0.0f, 1e-3f);
    // The height field's world box spans the terrain.
    const AABB box = Collider::GetShapeWorldBounds(*terrain.GetShape());
    // A corner at -32 plus half of 64 puts the centre at 0. The extent is half the size, hence 32.
    EXPECT_FLOAT_EQ(box.GetCenter().x, 0.0f);
    EXPECT_FLOAT_EQ(box.GetExtent().z, 32.0f);
    const size_t wide = raycast->RaycastBatch(rays, hits, ~0u, false, 8, 0, false);
    EXPECT_GE(wide, 1u) << "with room for every shape";
    // Differs from the call before only in passing 2 instead of 8, fewer than the four shapes
    // present. The first ray must still report the terrain.
    const size_t n = raycast->RaycastBatch(rays, hits, ~0u, false, 2, 0, false);
    ASSERT_GE(n, 1u);
    EXPECT_EQ(hits[0].rayIndex, 0u);
    EXPECT_EQ(hits[0].colliderInstanceID, terrain.GetInstanceID());
    EXPECT_NEAR(hits[0].point.y, 0.0f, 1e-3f);
    // A hit on the terrain gives its normalised position as coordinates.
    const Vector2f uv = CalculateRaycastTexCoord(&terrain, Vector2f(0, 0), Vector3f(0, 0, 16), 0, 0);
    // The terrain begins at (-32, -32), so the point (0, 0, 16) lies 32 along x and 48 along z.
    // Times the inverse size 1/64 this gives 0.5 and 0.75.
    EXPECT_FLOAT_EQ(uv.x, 0.5f);
    EXPECT_FLOAT_EQ(uv.y, 0.75f);
}

// The terrain's edges are closed: a ray straight down hits on every corner
// and side, the far ones (u or v = 1) as the near ones, and misses just past.
TEST_F(TerrainColliderTest, RaysStraightDownOnTheEdgesAndCornersHit)
{
    TerrainData& data = Data(0);
    Collider(data, Vector3f(-32, 0, -32));
    IRaycast* raycast = GetRaycastInterface();
    ASSERT_NE(raycast, nullptr);
    struct Case
    {
        // Fractions of the terrain's width and depth, where 0 is the near edge and 1 the far one.
        float u, v;
        bool hits;
    };
    const Case cases[] = {
        {0, 0, true},       {1, 1, true},        {1, 0, true},         {0, 1, true},         {0.5f, 1, true},
        {1, 0.5f, true},    {0.5f, 0, true},     {0, 0.5f, true},      {0.5f, 0.5f, true},   {1.001f, 1, false},
        {1, 1.001f, false}, {-0.001f, 0, false}, {0.999999f, 1, true}, {1, 0.999999f, true},
    };
    for (const Case& c : cases)
    {
        // u = 1 starts the ray at x = 32, exactly on the edge, and u = 1.001 at 32.064, just
        // outside. Each ray starts 5 above flat ground, which is the distance expected below.
        const Vector3f from(-32 + 64 * c.u, 5, -32 + 64 * c.v);
        RaycastHit hit = {};
        const bool got = raycast->Raycast(Ray{from, Vector3f(0, -1, 0)}, 20, ~0u, 0, hit);
        EXPECT_EQ(got, c.hits) << "u " << c.u << ", v " << c.v;
        // Point and distance are compared only for an expected hit, so a wrong result is reported
        // once and not followed by errors about an empty hit.
        if (got && c.hits)
        {
            EXPECT_NEAR(hit.m_Point.y, 0.0f, 1e-3f) << "u " << c.u << ", v " << c.v;
            EXPECT_NEAR(hit.m_Distance, 5.0f, 1e-3f) << "u " << c.u << ", v " << c.v;
        }
    }
}

// The field reads the heightmap's samples where they are: heights set by
// script and a new resolution are where rays meet the collider, and the
// field answers every sample as the heightmap holds it.
TEST_F(TerrainColliderTest, SetHeightsAndANewResolutionAreWhereRaysHit)
{
    TerrainData& data = Data(0);
    Collider(data, Vector3f(-32, 0, -32));
    Heightmap& heightmap = data.GetHeightmap();
    IRaycast* raycast = GetRaycastInterface();
    ASSERT_NE(raycast, nullptr);
    // Takes sample coordinates and returns the height hit there, or -1 for a miss, which no height
    // of this terrain can equal. Sample 10 maps to -32 + 20 = -12.
    auto downAt = [&](float sampleX, float sampleZ)
    {
        // Samples 2 apart: 64 across 32 cells.
        RaycastHit hit = {};
        const Vector3f from(-32 + 2 * sampleX, 20, -32 + 2 * sampleZ);
        return raycast->Raycast(Ray{from, Vector3f(0, -1, 0)}, 40, ~0u, 0, hit) ? hit.m_Point.y : -1.0f;
    };
    // Asks the manager for the field on each call, so it also holds after a change of resolution.
    // Rows are compared with the width and columns with the height, which would expose swapped
    // axes.
    auto fieldMatches = [&]
    {
        PhysicsKit::HeightField* field = m_Manager->GetPhysicsHeightfield(heightmap);
        if (field == nullptr || field->getNbRows() != uint32_t(heightmap.GetWidth()) ||
            field->getNbColumns() != uint32_t(heightmap.GetHeight()))
            return false;
        for (int x = 0; x < heightmap.GetWidth(); ++x)
            for (int z = 0; z < heightmap.GetHeight(); ++z)
                if (field->getHeight(uint32_t(x), uint32_t(z)) != heightmap.GetRawHeight(x, z))
                    return false;
        return true;
    };
    // A 2 x 2 plateau at half the height (10) from sample (10, 20).
    const float plateau[] = {0.5f, 0.5f, 0.5f, 0.5f};
    heightmap.SetHeights(10, 20, 2, 2, plateau, false);
    EXPECT_TRUE(fieldMatches());
    EXPECT_NEAR(downAt(10, 20), 5.0f, 1e-3f);
    // The middle of the cell whose four corners were raised, so the surface there is flat at 5.
    EXPECT_NEAR(downAt(10.5f, 20.5f), 5.0f, 1e-3f);
    // The plateau's coordinates swapped: a field that mixed up x and z would answer 5 here.
    EXPECT_NEAR(downAt(20, 10), 0.0f, 1e-3f) << "rows and columns kept apart";
    EXPECT_NEAR(downAt(3, 3), 0.0f, 1e-3f);

    // 65 samples at the kept spacing of 2 span 128 units, so the terrain now runs from -32 to 96.
    heightmap.SetResolution(65);
    EXPECT_EQ(heightmap.GetWidth(), 65);
    EXPECT_TRUE(fieldMatches());
    EXPECT_NEAR(downAt(10, 20), 0.0f, 1e-3f) << "the new samples are flat";
    // Raises a single sample, so only the first plateau value is used. It lies at x = 48, z = 88,
    // beyond the old edge at 32, and is hit only if the collider has grown too.
    heightmap.SetHeights(40, 60, 1, 1, plateau, false);
    EXPECT_TRUE(fieldMatches());
    // The scale is kept: the grid now reaches twice as far.
    EXPECT_NEAR(downAt(40, 60), 5.0f, 1e-3f);
    EXPECT_NEAR(downAt(60, 40), 0.0f, 1e-3f);
}

// Where the shape of the collider's only tree sits relative to the terrain.
PhysicsKit::Pose OnlyTreeShapePose(const TerrainCollider& collider)
{
    // Expects a terrain with one tree whose prefab has one supported collider. Otherwise it
    // records a failure and returns a default pose, so the calling test runs on.
    for (PhysicsKit::Actor* actor : collider.GetTreeActors())
        if (actor != nullptr && actor->getNbShapes() == 1)
        {
            PhysicsKit::Shape* shape = nullptr;
            actor->getShapes(&shape, 1, 0);
            return shape->getLocalPose();
        }
    ADD_FAILURE() << "no tree shape";
    return PhysicsKit::Pose();
}

TEST_F(TerrainColliderTest, LODTreeShapesTurnWithTheInstanceAndMeshTreesDoNot)
{
    // A tree prefab with a box collider one metre off its root along x, drawn
    // as a mesh tree or (with an LOD group) as an LOD tree.
    auto treePrefab = [this](bool lod) -> Quelt::GameObject&
    {
        Mesh* mesh = static_cast<Mesh*>(Object::Produce(ClassID(Mesh), 0, kMemBaseObject, kCreateObjectDefault));
        mesh->Reset();
        mesh->AwakeFromLoad(kAwakeCreatedFromCode);
        mesh->SetLocalAABB(AABB(Vector3f(0, 1, 0), Vector3f(0.5f, 1, 0.5f)));
        Quelt::Material* material =
            static_cast<Quelt::Material*>(Object::Produce(ClassID(Material), 0, kMemBaseObject, kCreateObjectDefault));
        material->Reset();
        material->AwakeFromLoad(kAwakeCreatedFromCode);
        m_Assets.push_back(mesh);
        m_Assets.push_back(material);
        Quelt::GameObject& prefab = Make(lod ? "lod tree" : "mesh tree");
        Add<MeshFilter>(prefab).SetSharedMesh(PPtr<Mesh>(mesh->GetInstanceID()));
        MeshRenderer& renderer = Add<MeshRenderer>(prefab);
        renderer.SetMaterialCount(1);
        renderer.SetMaterial(PPtr<Quelt::Material>(material->GetInstanceID()), 0);
        // The offset makes a turn visible in the position. A box centred on the root would stay in
        // place and show the turn only in its quaternion.
        Add<BoxCollider>(prefab).SetCenter(Vector3f(1, 0, 0));
        if (lod)
        {
            // The LOD group is what sets the two prefabs apart; mesh, material and box are alike.
            LOD level;
            level.screenRelativeHeight = 0.5f;
            level.renderers.push_back(LODRenderer{PPtr<Renderer>(renderer.GetInstanceID())});
            Add<LODGroup>(prefab).SetLODs(&level, 1);
        }
        return prefab;
    };
    const float nan = std::numeric_limits<float>::quiet_NaN();
    // Half of pi in radians, which is 90 degrees.
    const float halfTurn = 3.14159265f * 0.5f;
    struct Case
    {
        bool lod;
        float rotation;
        Vector3f offset; // of the box from the tree's foot
        float turnY;     // the shape's rotation quaternion's y
    };
    const float s = std::sin(halfTurn * 0.5f);
    // Turning (1, 0, 0) by 90 degrees about y gives (0, 0, -1), and the quaternion's y is sin(45
    // degrees), about 0.707. A NaN rotation falls back to no turn, and a mesh tree ignores its
    // rotation.
    const Case cases[] = {
        {true, halfTurn, Vector3f(0, 0, -1), s},
        {true, 0, Vector3f(1, 0, 0), 0},
        {true, nan, Vector3f(1, 0, 0), 0},
        {false, halfTurn, Vector3f(1, 0, 0), 0},
    };
    for (const Case& c : cases)
    {
        TerrainData& data = Data(0);
        Quelt::GameObject& prefab = treePrefab(c.lod);
        TreePrototype prototype;
        prototype.prefab = &prefab;
        data.GetTreeDatabase().SetTreePrototypes({prototype});
        // Makes sure the prototype was classified as intended, since the turn depends on this
        // kind. Otherwise the poses below would test the wrong path.
        ASSERT_EQ(data.GetTreeDatabase().GetPrototypeData()[0].kind,
                  c.lod ? TreePrototypeData::kLODTree : TreePrototypeData::kMeshTree);
        TreeInstance tree;
        tree.position = Vector3f(0.25f, 0, 0.5f);
        tree.widthScale = tree.heightScale = 1;
        tree.rotation = c.rotation;
        tree.index = 0;
        data.GetTreeDatabase().GetInstances().push_back(tree);
        TerrainCollider& collider = Collider(data);
        ASSERT_EQ(collider.GetTreeActors().size(), 1u);
        const PhysicsKit::Pose pose = OnlyTreeShapePose(collider);
        // The tree's position (0.25, 0, 0.5) times the terrain's 64 units. In the first case the
        // box is therefore expected at (16, 0, 31).
        const Vector3f foot(16, 0, 32);
        EXPECT_NEAR(pose.p.x, foot.x + c.offset.x, 1e-4f) << c.lod << " " << c.rotation;
        EXPECT_NEAR(pose.p.y, foot.y + c.offset.y, 1e-4f) << c.lod << " " << c.rotation;
        EXPECT_NEAR(pose.p.z, foot.z + c.offset.z, 1e-4f) << c.lod << " " << c.rotation;
        // A quaternion and its negative describe the same rotation, so the sign of y is dropped.
        EXPECT_NEAR(std::fabs(pose.q.y), c.turnY, 1e-5f) << c.lod << " " << c.rotation;
        EXPECT_FALSE(std::isnan(pose.q.w));
    }
}
} // namespace
