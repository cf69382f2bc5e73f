// Engine meshes into kit collision meshes over the Bullet kit: extraction
// (welding, strips, refused topologies), cooking through the memory
// stream, stored bytes read back, and damaged bytes refused.
#include "Runtime/Meshes/Mesh.h"
#include "Runtime/Objects/ComponentRequirement.h"
#include "Runtime/Objects/DestroyObject.h"
#include "Runtime/Objects/GameObject.h"
#include "Runtime/Objects/Transform/Transform.h"
#include "Runtime/Physics/CollisionMeshCooking.h"
#include "Runtime/Physics/PhysicsKitForTests.h"
#include "Runtime/Physics/PhysicsManager.h"
#include "Runtime/Physics/PhysicsModule.h"
#include "Tests/Support/LogCapture.h"
#include "Tests/Support/Meshes/MeshFixtures.h"

#include <gtest/gtest.h>

#include <cstring>
#include <limits>
#include <string>

namespace
{
// Runs each test on the Bullet kit with real cooking. Meshes passed to Keep are destroyed in
// TearDown, before the base takes the kit down, so tests must not destroy them themselves.
class CollisionMeshCookingTest : public RecordingKitTest
{
protected:
    void SetUp() override
    {
        RecordingKitTest::SetUp();
        RunOnTheBulletKit();
    }
    void TearDown() override
    {
        for (Mesh* m : m_Meshes)
            DestroySingleObject(m);
        RecordingKitTest::TearDown();
    }
    // Returns the same pointer, so a mesh can be created and registered in one expression.
    Mesh* Keep(Mesh* mesh)
    {
        m_Meshes.push_back(mesh);
        return mesh;
    }
    std::vector<Mesh*> m_Meshes;
};

// The cube has 6 faces of 4 vertices, 24 in all, which share 8 corners; 12 triangles make 36
// indices. The map keeps one entry for each of the 24 source vertices. The kit meshes must report
// the welded counts, not the source ones.
TEST_F(CollisionMeshCookingTest, ACubeOf24VerticesWeldsTo8PositionsAnd12Triangles)
{
    Mesh* cube = Keep(MakeCubeMesh());
    dynamic_array<Vector3f> positions;
    dynamic_array<uint16_t> triangles, map;
    ASSERT_TRUE(ExtractCollisionData(*cube, positions, triangles, map));
    EXPECT_EQ(positions.size(), 8u);
    EXPECT_EQ(triangles.size(), 36u);
    EXPECT_EQ(map.size(), 24u);
    for (uint16_t index : triangles)
        EXPECT_LT(index, 8u);

    void* triangleMesh = CreateKitMeshFromMesh(*cube, false, Matrix4x4f::identity, 0);
    ASSERT_NE(triangleMesh, nullptr);
    // The handle was stored as a KitObject*, so it is cast back to that before going down to the
    // concrete mesh.
    auto* kitMesh = static_cast<PhysicsKit::TriangleMesh*>(static_cast<PhysicsKit::KitObject*>(triangleMesh));
    EXPECT_EQ(kitMesh->getNbVertices(), 8u);
    EXPECT_EQ(kitMesh->getNbTriangles(), 12u);
    kitMesh->release();
    void* hull = CreateKitMeshFromMesh(*cube, true, Matrix4x4f::identity, 0);
    ASSERT_NE(hull, nullptr);
    auto* kitHull = static_cast<PhysicsKit::ConvexMesh*>(static_cast<PhysicsKit::KitObject*>(hull));
    EXPECT_EQ(kitHull->getNbVertices(), 8u);
    kitHull->release();
}

TEST_F(CollisionMeshCookingTest, StripsUnrollAndOtherTopologiesAreRefusedWithTheirTexts)
{
    Mesh* strip = Keep(MakeStripMesh());
    dynamic_array<Vector3f> positions;
    dynamic_array<uint16_t> triangles, map;
    ASSERT_TRUE(ExtractCollisionData(*strip, positions, triangles, map));
    // The indices count unrolled triangles, 4 of 3 each, rather than the length of the strip.
    EXPECT_EQ(triangles.size(), 12u);

    // Its third sub-mesh is quads: the quads sentence is part of the error.
    Mesh* mixed = Keep(MakeMixedTopologyMesh());
    mixed->SetName("Mixed");
    {
        LogCapture log;
        EXPECT_FALSE(ExtractCollisionData(*mixed, positions, triangles, map));
        EXPECT_TRUE(log.Contains(
            "Failed to extract collision data: Submesh 2 uses unsupported primitive type \"Quads\". Please use "
            "either \"TriangleStrip\" or \"Triangles\". Please make sure you have unchecked \"Keep Quads\" on "
            "your model's Import Settings. Mesh asset path \"\" Mesh name \"Mixed\""));
    }

    // A mesh without vertices fails in extraction, so no kit mesh is made from it either.
    Mesh* empty = Keep(NewFixtureMesh());
    EXPECT_FALSE(ExtractCollisionData(*empty, positions, triangles, map));
    EXPECT_EQ(CreateKitMeshFromMesh(*empty, false, Matrix4x4f::identity, 0), nullptr);
}

// A position that is no number (from the mesh, or a scale that overflows it)
// made the kit refuse the mesh without a word, and rays then missed the
// collider: the cooking names the position and the mesh.
TEST_F(CollisionMeshCookingTest, APositionThatIsNoNumberRefusesTheMeshWithAMessage)
{
    const float nan = std::numeric_limits<float>::quiet_NaN();
    struct Case
    {
        Vector3f corner;
        float scale;
        const char* message;
    } cases[] = {
        {Vector3f(nan, 1, 1), 1.0f, "(nan, 1, 1) is not a finite number, so the collider has no shape."},
        {Vector3f(1, std::numeric_limits<float>::infinity(), 1), 1.0f,
         "(1, inf, 1) is not a finite number, so the collider has no shape."},
        // Finite as stored, past a float once scaled.
        {Vector3f(1e30f, 1, 1), 1e10f, "(inf, 1e+10, 1e+10) is not a finite number, so the collider has no shape."},
        {Vector3f(1, 1, 1), 1.0f, nullptr},
    };
    // Each case replaces one corner of a fresh cube and cooks it both as triangles and as a hull,
    // since the finite check comes before the two ways part. The last case puts the corner back as
    // it was and has to succeed without a log entry.
    for (const Case& c : cases)
    {
        MeshFixtureGeometry geometry = MakeCubeGeometry();
        // Faces share the corner, so every copy of it is replaced; leaving one would keep a finite
        // duplicate beside the bad position.
        for (Vector3f& p : geometry.positions)
            if (p == Vector3f(1, 1, 1))
                p = c.corner;
        Mesh* mesh = Keep(MakeMesh(geometry));
        mesh->SetName("Spiky");
        Matrix4x4f scale = Matrix4x4f::identity;
        scale.SetScale(Vector3f(c.scale, c.scale, c.scale));
        for (bool convex : {false, true})
        {
            LogCapture log;
            // The type is nonzero only when there is a scale to apply. In the overflow case 1e30
            // times 1e10 becomes infinite while the other two coordinates reach 1e10, which is the
            // text expected.
            void* kitMesh = CreateKitMeshFromMesh(*mesh, convex, scale, c.scale != 1.0f ? 1 : 0);
            EXPECT_EQ(kitMesh != nullptr, c.message == nullptr) << convex;
            if (kitMesh != nullptr)
                static_cast<PhysicsKit::KitObject*>(kitMesh)->release();
            if (c.message != nullptr)
            {
                // Exactly one error, though several vertices hold the bad corner: cooking stops at
                // the first. The assertion also guards the read of entry 0 below.
                ASSERT_EQ(log.Count(), 1u);
                const std::string text = log.Entries()[0].text;
                // rfind from position 0 matches only at the start of the text. The index that
                // follows is left open, as it depends on the order of the welded positions.
                EXPECT_EQ(text.rfind("Failed to cook the collision mesh: position ", 0), 0u) << text;
                EXPECT_NE(text.find(c.message), std::string::npos) << text;
                EXPECT_NE(text.find("Mesh asset path \"\" Mesh name \"Spiky\""), std::string::npos) << text;
            }
            else
                EXPECT_EQ(log.Count(), 0u);
        }
    }
}

// A mesh made for an object (its own copy) names the object's place in the
// scene before the asset path; a component owner names its game object's.
TEST_F(CollisionMeshCookingTest, AMeshMadeForAnObjectNamesItsHierarchyPathInErrors)
{
    Quelt::GameObject& root = CreateGameObject("Root");
    Quelt::GameObject& child = CreateGameObject("Child");
    child.GetComponent<Transform>().SetParent(&root.GetComponent<Transform>());
    struct Case
    {
        Object* owner;
        const char* context;
    } cases[] = {
        {&child.GetComponent<Transform>(),
         "Scene hierarchy path \"Root/Child\", Mesh asset path \"\" Mesh name \"Mixed\""},
        {&root, "Scene hierarchy path \"Root\", Mesh asset path \"\" Mesh name \"Mixed\""},
        {nullptr, "Mesh asset path \"\" Mesh name \"Mixed\""},
    };
    // The context is first compared in full, because the text for a mesh without an owner is also
    // the tail of the other two. Extraction then fails on the quads of the same mesh, to show that
    // its error carries the context.
    for (const Case& c : cases)
    {
        Mesh* mixed = Keep(MakeMixedTopologyMesh());
        mixed->SetName("Mixed");
        // The owner is kept by instance ID, and 0 means none.
        mixed->SetOwner(c.owner != nullptr ? c.owner->GetInstanceID() : 0);
        EXPECT_EQ(std::string(GetMeshErrorContext(*mixed).c_str()), c.context);
        dynamic_array<Vector3f> positions;
        dynamic_array<uint16_t> triangles, map;
        LogCapture log;
        EXPECT_FALSE(ExtractCollisionData(*mixed, positions, triangles, map));
        EXPECT_TRUE(log.Contains(c.context)) << c.context;
    }
    DestroyObjectHighLevel(&root);
}

// Cooks a cube, reads the bytes back, then changes one thing at a time in a copy and expects null
// and an error for each.
TEST_F(CollisionMeshCookingTest, CookedBytesReadBackIntoTheSameMeshAndDamagedBytesAreRefused)
{
    Mesh* cube = Keep(MakeCubeMesh());
    dynamic_array<uint8_t> bytes;
    CookMeshToBytes(*cube, false, false, bytes);
    // Has to hold before the damage below, which writes as far as byte 12.
    ASSERT_GT(bytes.size(), 16u);
    void* handle = CreateKitMeshFromCookedBytes(false, bytes.data(), bytes.size());
    ASSERT_NE(handle, nullptr);
    auto* mesh = static_cast<PhysicsKit::TriangleMesh*>(static_cast<PhysicsKit::KitObject*>(handle));
    EXPECT_EQ(mesh->getNbVertices(), 8u);
    EXPECT_EQ(mesh->getNbTriangles(), 12u);
    mesh->release();

    // Truncated, wrong magic, a triangle count past the data.
    struct Case
    {
        const char* name;
        size_t size;
        size_t at;
        uint8_t value;
    };
    // The truncated case writes byte 0 back unchanged, so only the 3 missing bytes at the end can
    // cause the refusal. Flipping all bits, or adding 7 modulo 256, gives a different byte
    // whatever the cooked one was.
    const Case cases[] = {{"truncated", bytes.size() - 3, 0, bytes[0]},
                          {"magic", bytes.size(), 0, uint8_t(bytes[0] ^ 0xFF)},
                          {"version", bytes.size(), 4, uint8_t(bytes[4] + 7)},
                          {"vertex count", bytes.size(), 12, 0xFF}};
    for (const Case& c : cases)
    {
        dynamic_array<uint8_t> damaged = bytes;
        damaged[c.at] = c.value;
        LogCapture log;
        EXPECT_EQ(CreateKitMeshFromCookedBytes(false, damaged.data(), c.size), nullptr) << c.name;
        EXPECT_TRUE(log.Contains("The stored triangle collision mesh could not be read.")) << c.name;
    }
    // Null data is turned away before a stream is made.
    EXPECT_EQ(CreateKitMeshFromCookedBytes(false, nullptr, 0), nullptr);
}

// Writes 1100 chunks of 1000 bytes, 1100000 in all. Each chunk is below 4096, so the capacity
// grows by 4096 at a time and ends at 1101824, the first multiple of 4096 above the size. A single
// large write would not go through these steps.
TEST(PhysicsMemoryStream, WritesGrowTheBufferInSteps)
{
    PhysicsMemoryStream stream(nullptr, 0);
    std::vector<uint8_t> chunk(1000, 7);
    for (int i = 0; i < 1100; ++i)
        ASSERT_EQ(stream.write(chunk.data(), 1000), 1000u);
    EXPECT_EQ(stream.GetSize(), 1100000u);
    EXPECT_GT(stream.GetCapacity(), stream.GetSize());
    // The reader is limited to the bytes written: asked for 1200000 it gives 1100000, and after
    // that 0.
    PhysicsMemoryStream reader(stream.GetData(), stream.GetSize());
    std::vector<uint8_t> back(1200000);
    EXPECT_EQ(reader.read(back.data(), uint32_t(back.size())), 1100000u);
    EXPECT_EQ(back[1099999], 7);
    EXPECT_EQ(reader.read(back.data(), 10), 0u);
    // A stream over the caller's bytes is never written.
    EXPECT_EQ(reader.write(chunk.data(), 10), 0u);
}
} // namespace
