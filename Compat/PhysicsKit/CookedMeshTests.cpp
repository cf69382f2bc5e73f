/*
 * Cooks small meshes into memory and reads them back, checking both the round trip and the refusal
 * of bad descriptions and damaged bytes. A cube shared by the tests is the usual input, and small
 * helpers cook it and read it. The last two tests go through the Bullet kit: one drops a cooked
 * cube on a cooked ground, the other follows which allocator gets a mesh's blocks back.
 */
#include "Compat/PhysicsKit/CookedMeshForTests.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

namespace
{
using namespace PhysicsKit;

const Vec3 kCube[8] = {{-1, -1, -1}, {1, -1, -1}, {1, 1, -1}, {-1, 1, -1},
                       {-1, -1, 1},  {1, -1, 1},  {1, 1, 1},  {-1, 1, 1}};
// Two triangles a face, wound counterclockwise seen from outside. The first is 0, 2, 1, which the
// flip test relies on.
const uint16_t kCubeTriangles[36] = {0, 2, 1, 0, 3, 2, 4, 5, 6, 4, 6, 7, 0, 1, 5, 0, 5, 4,
                                     2, 3, 7, 2, 7, 6, 1, 2, 6, 1, 6, 5, 0, 4, 7, 0, 7, 3};

// Points at the constant arrays above, so copies stay valid and each test can change its own.
TriangleMeshDesc CubeDesc()
{
    TriangleMeshDesc desc;
    desc.points = kCube;
    desc.pointCount = 8;
    desc.triangles = kCubeTriangles;
    desc.triangleCount = 12;
    desc.flags = kMesh16BitIndices;
    return desc;
}

// A failed cook is recorded as a test failure, yet whatever was written is still returned.
std::vector<uint8_t> Cooked(const TriangleMeshDesc& desc)
{
    VectorOutputStream out;
    EXPECT_TRUE(WriteCookedTriangleMesh(desc, out));
    return out.data;
}

// The stream refers to bytes only during this call, so a temporary can be passed. The reader
// clears v and t first, so they can be reused between calls.
bool Read(const std::vector<uint8_t>& bytes, bool convex, std::vector<Vec3>& v, std::vector<uint16_t>& t)
{
    VectorInputStream in(bytes);
    return ReadCookedMesh(in, convex, v, t);
}

TEST(CookedMesh, ATriangleMeshReadsBackAsCookedWithFlippedNormalsWhenAsked)
{
    std::vector<Vec3> v;
    std::vector<uint16_t> t;
    ASSERT_TRUE(Read(Cooked(CubeDesc()), false, v, t));
    ASSERT_EQ(v.size(), 8u);
    EXPECT_EQ(v[6].z, 1.0f);
    EXPECT_EQ(t, std::vector<uint16_t>(kCubeTriangles, kCubeTriangles + 36));

    TriangleMeshDesc flipped = CubeDesc();
    flipped.flags |= kMeshFlipNormals;
    // The cube's first triangle 0, 2, 1 has its last two corners swapped and comes back as 0, 1,
    // 2.
    ASSERT_TRUE(Read(Cooked(flipped), false, v, t));
    EXPECT_EQ(t[0], 0);
    EXPECT_EQ(t[1], 1);
    EXPECT_EQ(t[2], 2);

    // 32-bit indices are accepted and stored in 16 bits.
    std::vector<uint32_t> wide(kCubeTriangles, kCubeTriangles + 36);
    // Without kMesh16BitIndices the writer takes the indices as 32-bit values. The cooked bytes
    // must match the 16-bit ones exactly.
    TriangleMeshDesc large = CubeDesc();
    large.triangles = wide.data();
    large.flags = 0;
    EXPECT_EQ(Cooked(large), Cooked(CubeDesc()));
}

TEST(CookedMesh, CookingRefusesDescriptionsThatCanNotBeAMesh)
{
    const float nan = std::numeric_limits<float>::quiet_NaN();
    // Used with the valid indices 0, 1, 2, so the one thing wrong with that mesh is the NaN.
    const Vec3 bad[3] = {{0, 0, 0}, {nan, 0, 0}, {1, 1, 1}};
    // The cube's indices run from 0 to 7, so 8 is the first one past them.
    const uint16_t past[3] = {0, 1, 8};
    const uint16_t three[3] = {0, 1, 2};
    // One point over the limit. The writer compares the count before it looks at points or
    // indices.
    std::vector<Vec3> many(kCookedMaxVertices + 1);
    struct Case
    {
        const char* what;
        TriangleMeshDesc desc;
    } cases[] = {
        {"no points",
         []
         {
             TriangleMeshDesc d = CubeDesc();
             d.pointCount = 0;
             return d;
         }()},
        {"no triangles",
         []
         {
             TriangleMeshDesc d = CubeDesc();
             d.triangleCount = 0;
             return d;
         }()},
        {"an index past the points",
         [&]
         {
             TriangleMeshDesc d = CubeDesc();
             d.triangles = past;
             d.triangleCount = 1;
             return d;
         }()},
        {"a point that is no number",
         [&]
         {
             TriangleMeshDesc d = CubeDesc();
             d.points = bad;
             d.pointCount = 3;
             d.triangles = three;
             d.triangleCount = 1;
             return d;
         }()},
        {"too many points",
         [&]
         {
             TriangleMeshDesc d = CubeDesc();
             d.points = many.data();
             d.pointCount = uint32_t(many.size());
             return d;
         }()},
    };
    for (const Case& c : cases)
    {
        VectorOutputStream out;
        EXPECT_FALSE(WriteCookedTriangleMesh(c.desc, out)) << c.what;
        // Nothing, not even the header, may be written before the whole description has been
        // accepted.
        EXPECT_TRUE(out.data.empty()) << c.what;
    }
}

TEST(CookedMesh, ReadingRefusesDamagedBytesWithoutReadingPastThem)
{
    const std::vector<uint8_t> good = Cooked(CubeDesc());
    std::vector<Vec3> v;
    std::vector<uint16_t> t;
    // Tries every cut from no bytes to one short of the whole. The cooked cube has 188 bytes: 12
    // of header, 4 of vertex count, 96 of vertices, 4 of triangle count and 72 of indices.
    for (size_t n = 0; n < good.size(); ++n)
        EXPECT_FALSE(Read(std::vector<uint8_t>(good.begin(), good.begin() + long(n)), false, v, t)) << n;
    // Overwrites four bytes of a fresh copy, so each case has a single damaged word.
    auto patched = [&](size_t at, uint32_t value)
    {
        std::vector<uint8_t> b = good;
        std::memcpy(&b[at], &value, 4);
        return b;
    };
    const float nan = std::numeric_limits<float>::quiet_NaN();
    uint32_t nanBits;
    std::memcpy(&nanBits, &nan, 4);
    // Offsets follow the layout: magic at 0, version at 4, kind at 8, vertex count at 12, vertices
    // from 16, triangle count at 16 + 96 = 112 and indices from 116. In 0x00010009 the low half,
    // 9, is the first index, and the cube has only 8 vertices.
    struct Case
    {
        const char* what;
        std::vector<uint8_t> bytes;
        bool convex;
    } cases[] = {
        {"another magic", patched(0, 0x12345678), false},
        {"a newer version", patched(4, 2), false},
        {"a convex mesh read as triangles", patched(8, 2), false},
        {"triangles read as a convex mesh", good, true},
        {"an absurd vertex count", patched(12, 0xFFFFFFFF), false},
        {"a vertex count past the data", patched(12, 60000), false},
        {"an absurd triangle count", patched(16 + 96, 0xFFFFFFF0), false},
        {"an index past the vertices", patched(16 + 96 + 4, 0x00010009), false},
        {"a vertex that is no number", patched(16, nanBits), false},
    };
    for (const Case& c : cases)
    {
        EXPECT_FALSE(Read(c.bytes, c.convex, v, t)) << c.what;
    }
    // The undamaged bytes still read, into the same vectors the failed reads used, so the refusals
    // above come from the damage alone.
    EXPECT_TRUE(Read(good, false, v, t));
}

TEST(CookedMesh, ConvexHullsKeepTheCornersAndAtMostTheLimit)
{
    std::vector<Vec3> points(kCube, kCube + 8);
    // This point and the next lie inside the cube, so the hull must drop both and keep the 8
    // corners.
    points.push_back(Vec3{0, 0, 0});
    points.push_back(Vec3{0.5f, 0.2f, -0.3f});
    std::vector<Vec3> hull = ComputeConvexHull(points.data(), uint32_t(points.size()), 256);
    EXPECT_EQ(hull.size(), 8u);

    std::vector<Vec3> sphere;
    for (int i = 0; i < 2000; ++i)
    {
        // Spreads the points evenly over a unit sphere: z falls in equal steps from 0.9995 to
        // -0.9995 while the angle turns by 2.3999632 radians a point.
        const float z = 1.0f - 2.0f * (float(i) + 0.5f) / 2000.0f;
        const float r = std::sqrt(1 - z * z), a = 2.3999632f * float(i);
        sphere.push_back(Vec3{r * std::cos(a), r * std::sin(a), z});
    }
    hull = ComputeConvexHull(sphere.data(), uint32_t(sphere.size()), 256);
    // With far more than 256 points on the sphere the hull has to be thinned. The lower bound
    // leaves room for a few kept points to drop out of the second hull.
    EXPECT_GE(hull.size(), 200u);
    EXPECT_LE(hull.size(), 256u);

    VectorOutputStream out;
    EXPECT_TRUE(WriteCookedConvexMesh(hull.data(), uint32_t(hull.size()), out));
    std::vector<Vec3> v;
    std::vector<uint16_t> t;
    EXPECT_TRUE(Read(out.data, true, v, t));
    EXPECT_EQ(v.size(), hull.size());

    // Only three of these four points are passed below, so the count alone makes the result empty.
    const Vec3 flat[4] = {{0, 0, 0}, {1, 0, 0}, {0, 1, 0}, {1, 1, 0}};
    EXPECT_TRUE(ComputeConvexHull(flat, 3, 256).empty());
    EXPECT_FALSE(WriteCookedConvexMesh(nullptr, 0, out));
}

// Takes meshes the whole way: cooked to bytes, read by the physics object, put into shapes and
// simulated. The cube's resting height shows whether both meshes collide.
TEST(CookedMesh, TheBulletKitCooksAndMakesMeshesThatCollide)
{
    struct Allocator : AllocatorCallback
    {
        void* allocate(size_t size, const char*, const char*, int) override
        {
            // aligned_alloc wants a size that is a multiple of the alignment, so 20 bytes become
            // 32.
            return std::aligned_alloc(16, (size + 15) & ~size_t(15));
        }
        void deallocate(void* p) override { std::free(p); }
    } allocator;
    struct Errors : ErrorCallback
    {
        void reportError(uint32_t, const char*, const char*, int) override {}
    } errors;
    Kit& kit = GetBulletKit();
    Foundation* foundation = kit.createFoundation(kVersion, allocator, errors);
    ASSERT_NE(foundation, nullptr);
    Physics* physics = kit.createPhysics(kVersion, *foundation, ToleranceScale());
    Cooking* cooking = kit.createCooking(kVersion, *foundation, CookingParams());

    // A ground of two triangles, a convex cube falling on it.
    const Vec3 ground[4] = {{-10, 0, -10}, {10, 0, -10}, {10, 0, 10}, {-10, 0, 10}};
    // Wound so that both triangles face up, towards the falling cube.
    const uint16_t groundTriangles[6] = {0, 2, 1, 0, 3, 2};
    TriangleMeshDesc desc;
    desc.points = ground;
    desc.pointCount = 4;
    desc.triangles = groundTriangles;
    desc.triangleCount = 2;
    desc.flags = kMesh16BitIndices;
    VectorOutputStream groundBytes, cubeBytes;
    ASSERT_TRUE(cooking->cookTriangleMesh(desc, groundBytes));
    ConvexMeshDesc convex;
    convex.points = kCube;
    convex.pointCount = 8;
    ASSERT_TRUE(cooking->cookConvexMesh(convex, cubeBytes));
    // These streams refer to the byte vectors above, which therefore have to stay in place while
    // the meshes are created.
    VectorInputStream groundIn(groundBytes.data), cubeIn(cubeBytes.data);
    TriangleMesh* groundMesh = physics->createTriangleMesh(groundIn);
    ConvexMesh* cubeMesh = physics->createConvexMesh(cubeIn);
    ASSERT_NE(groundMesh, nullptr);
    ASSERT_NE(cubeMesh, nullptr);
    EXPECT_EQ(groundMesh->getNbTriangles(), 2u);
    EXPECT_EQ(cubeMesh->getNbVertices(), 8u);

    SceneDesc sceneDesc;
    sceneDesc.gravity = Vec3{0, -9.81f, 0};
    Scene* scene = physics->createScene(sceneDesc);
    Geometry g;
    g.type = kGeometryTriangleMesh;
    g.triangleMesh = groundMesh;
    Actor* floor = physics->createRigidStatic(Pose());
    Shape* floorShape = physics->createShape(g, nullptr, 0, kShapeSimulation);
    floor->attachShape(*floorShape);
    scene->addActor(*floor);
    g = Geometry();
    g.type = kGeometryConvexMesh;
    g.convexMesh = cubeMesh;
    // Halves the cube, whose corners are at 1, so its faces lie 0.5 from its centre.
    g.meshScale = Vec3{0.5f, 0.5f, 0.5f};
    Pose high;
    high.p = Vec3{0, 3, 0};
    Actor* box = physics->createRigidDynamic(high);
    Shape* boxShape = physics->createShape(g, nullptr, 0, kShapeSimulation);
    box->attachShape(*boxShape);
    scene->addActor(*box);
    // The shapes hold the meshes: releasing them now keeps them alive.
    groundMesh->release();
    cubeMesh->release();
    // 120 steps of 0.02 s are 2.4 s. The cube falls 2.5 m before touching the ground, which takes
    // about 0.7 s, so the rest is time to settle.
    for (int i = 0; i < 120; ++i)
    {
        scene->simulate(0.02f, nullptr);
        scene->fetchResults(true);
    }
    // Resting on the ground at y = 0, the half-size cube has its centre at 0.5.
    EXPECT_NEAR(box->getGlobalPose().p.y, 0.5f, 0.1f);

    // Actors and shapes go before the scene, and the foundation goes last, after the objects
    // created from it.
    box->release();
    boxShape->release();
    floor->release();
    floorShape->release();
    scene->release();
    cooking->release();
    physics->release();
    foundation->release();
}
} // namespace

namespace
{
// Counts the blocks it hands out that are not yet back.
struct CountingAllocator : AllocatorCallback
{
    void* allocate(size_t size, const char*, const char*, int) override
    {
        ++live;
        return std::aligned_alloc(16, (size + 15) & ~size_t(15));
    }
    // Counts down once a call, so a block returned to the wrong allocator would show in the live
    // counts of both.
    void deallocate(void* p) override
    {
        --live;
        std::free(p);
    }
    int live = 0;
};

struct QuietErrors : ErrorCallback
{
    void reportError(uint32_t, const char*, const char*, int) override {}
};

// The mesh is the one object kept past its foundation. It is released while a second foundation
// with another allocator exists, so the two counts tell which allocator got the blocks.
TEST(CookedMesh, AMeshReleasedAfterItsFoundationGoesBackToTheAllocatorThatMadeIt)
{
    // Both outlive the blocks made under them, as the engine's own does.
    static CountingAllocator first, second;
    QuietErrors errors;
    Kit& kit = GetBulletKit();
    Foundation* foundation = kit.createFoundation(kVersion, first, errors);
    ASSERT_NE(foundation, nullptr);
    Physics* physics = kit.createPhysics(kVersion, *foundation, ToleranceScale());
    Cooking* cooking = kit.createCooking(kVersion, *foundation, CookingParams());
    const Vec3 ground[4] = {{-10, 0, -10}, {10, 0, -10}, {10, 0, 10}, {-10, 0, 10}};
    const uint16_t triangles[6] = {0, 2, 1, 0, 3, 2};
    TriangleMeshDesc desc;
    desc.points = ground;
    desc.pointCount = 4;
    desc.triangles = triangles;
    desc.triangleCount = 2;
    desc.flags = kMesh16BitIndices;
    VectorOutputStream bytes;
    ASSERT_TRUE(cooking->cookTriangleMesh(desc, bytes));
    VectorInputStream in(bytes.data);
    TriangleMesh* mesh = physics->createTriangleMesh(in);
    ASSERT_NE(mesh, nullptr);
    cooking->release();
    physics->release();
    foundation->release();
    EXPECT_GT(first.live, 0) << "the mesh holds blocks of the first allocator";

    // A later kit's allocator is not asked to free what it never made.
    Foundation* later = kit.createFoundation(kVersion, second, errors);
    ASSERT_NE(later, nullptr);
    // Taken after the later foundation is made, since that may hold blocks of its own; the test
    // needs the count unchanged rather than zero.
    const int secondBefore = second.live;
    // Must bring the first count to exactly zero, which also shows that the released cooking,
    // physics and foundation left nothing behind.
    mesh->release();
    EXPECT_EQ(first.live, 0);
    EXPECT_EQ(second.live, secondBefore);
    later->release();
}
} // namespace
