// The analytic shapes over many draws, their exact first draws against the
// generator written out in the test, the stored form and the bounds.
#include "Runtime/Particles/ShapeModule.h"

#include "Runtime/Particles/ParticleArrays.h"
#include "Runtime/Particles/ParticleTestHelpers.h"
#include "Runtime/Serialization/Transfer/TransferRoundTripForTests.h"

#include <gtest/gtest.h>

#include <cmath>
#include <functional>

namespace
{
using namespace ParticleTesting;

const int kDraws = 20000;

// n particles at the origin with unit velocity along +Z, placed by the
// module with seed 7 and the identity matrix.
void Emit(ShapeModule& shape, ParticleArrays& p, size_t n, const Vector3f& scale = Vector3f(1, 1, 1))
{
    p.Resize(n);
    for (size_t i = 0; i < n; ++i)
    {
        // Starting at the origin with speed 1 lets a test read the shape's own offset from the
        // position and the plain direction from the velocity.
        p.position[i] = Vector3f(0, 0, 0);
        p.velocity[i] = Vector3f(0, 0, 1);
    }
    ParticleMainSettings settings;
    // Tests that predict a particle start their own Xorshift from the same 7, so the two values
    // must change together.
    settings.randomSeed = 7;
    shape.ResetSeed(settings);
    Matrix4x4f m;
    m.SetIdentity();
    shape.Emit(p, m, scale, 0, true);
}

float AngleToZDegrees(const Vector3f& v)
{
    // Rounding can push the cosine just past 1, where acos gives NaN, hence the clamp. A zero
    // vector still gives NaN, which fails the callers' upper limits. The factor turns radians into
    // degrees.
    return std::acos(std::clamp(v.z / Magnitude(v), -1.0f, 1.0f)) * 57.29578f;
}

// One row of the table below: set changes a freshly built module, and check then runs on the
// particles it placed. An empty set tests the constructor's defaults.
struct ShapeCase
{
    const char* name;
    std::function<void(ShapeModule&)> set;
    std::function<void(const Vector3f& position, const Vector3f& velocity)> check;
};

TEST(ShapeModuleTest, EveryShapeKeepsItsPositionsAndDirectionsOverManyDraws)
{
    const ShapeCase cases[] = {
        {"default cone", [](ShapeModule&) {},
         [](const Vector3f& p, const Vector3f& v)
         {
             EXPECT_LE(p.x * p.x + p.y * p.y, 1.0f + 1e-5f);
             EXPECT_EQ(p.z, 0.0f);
             // The direction leans further out the further the point is from the axis, reaching
             // the full 25 degrees at the rim.
             EXPECT_LE(AngleToZDegrees(v), 25.0f + 1e-3f);
             EXPECT_NEAR(Magnitude(v), 1.0f, 1e-5f);
         }},
        {"cone with random direction", [](ShapeModule& s) { s.randomDirection = true; },
         [](const Vector3f& p, const Vector3f& v)
         {
             EXPECT_LE(p.x * p.x + p.y * p.y, 1.0f + 1e-5f);
             // A random direction must still stay inside the cone's angle; only its tie to the
             // position is given up.
             EXPECT_LE(AngleToZDegrees(v), 25.0f + 1e-3f);
         }},
        {"hemisphere",
         [](ShapeModule& s)
         {
             s.type = kShapeHemisphere;
             s.radius = 2.0f;
         },
         [](const Vector3f& p, const Vector3f& v)
         {
             EXPECT_GE(p.z, 0.0f);
             EXPECT_LE(Magnitude(p), 2.0f + 1e-4f);
             EXPECT_GE(v.z, -1e-6f);
         }},
        {"sphere surface",
         [](ShapeModule& s)
         {
             s.type = kShapeSphereSurface;
             s.radius = 3.0f;
         },
         [](const Vector3f& p, const Vector3f& v)
         {
             EXPECT_NEAR(Magnitude(p), 3.0f, 1e-4f);
             // The start speed is 1, so the velocity must equal the unit vector from the centre to
             // the point, which is the position divided by the radius of 3.
             ExpectVec(v, p / 3.0f, 1e-4f);
         }},
        {"circle arc 90",
         [](ShapeModule& s)
         {
             s.type = kShapeCircle;
             s.arc = 90.0f;
         },
         [](const Vector3f& p, const Vector3f&)
         {
             // An arc of 90 degrees starting at +X covers the quarter where x and y are both
             // positive; the small negative limit allows for rounding of the sine and cosine.
             EXPECT_GE(p.x, -1e-6f);
             EXPECT_GE(p.y, -1e-6f);
             EXPECT_EQ(p.z, 0.0f);
             // The circle is expected to keep a smallest radius of 0.00001 rather than reach its
             // centre; the factor 0.999 leaves room for rounding.
             EXPECT_GE(Magnitude(p), 0.00001f * 0.999f);
             EXPECT_LE(Magnitude(p), 1.0f + 1e-5f);
         }},
        {"circle edge",
         [](ShapeModule& s)
         {
             s.type = kShapeCircleEdge;
             s.radius = 0.5f;
         },
         [](const Vector3f& p, const Vector3f&) { EXPECT_NEAR(Magnitude(p), 0.5f, 1e-5f); }},
        {"box",
         [](ShapeModule& s)
         {
             s.type = kShapeBox;
             s.boxX = 2.0f;
             s.boxY = 4.0f;
             s.boxZ = 6.0f;
         },
         [](const Vector3f& p, const Vector3f& v)
         {
             // The box fields are full sizes centred on the emitter, so 2, 4 and 6 give limits of
             // 1, 2 and 3.
             EXPECT_LE(std::fabs(p.x), 1.0f);
             EXPECT_LE(std::fabs(p.y), 2.0f);
             EXPECT_LE(std::fabs(p.z), 3.0f);
             EXPECT_EQ(v, Vector3f(0, 0, 1));
         }},
        {"line",
         [](ShapeModule& s)
         {
             s.type = kShapeLine;
             s.radius = 2.0f;
         },
         [](const Vector3f& p, const Vector3f& v)
         {
             // The radius is half the line's length, laid along X, and the particles leave along
             // +Y whatever direction they came in with.
             EXPECT_LE(std::fabs(p.x), 2.0f);
             EXPECT_EQ(p.y, 0.0f);
             EXPECT_EQ(p.z, 0.0f);
             EXPECT_EQ(v, Vector3f(0, 1, 0));
         }},
        {"cone volume",
         [](ShapeModule& s)
         {
             s.type = kShapeConeVolume;
             s.length = 2.0f;
             s.angle = 30.0f;
         },
         [](const Vector3f& p, const Vector3f& v)
         {
             EXPECT_GE(p.z, 0.0f);
             EXPECT_LE(p.z, 2.0f + 1e-4f);
             EXPECT_LE(AngleToZDegrees(v), 30.0f + 1e-3f);
         }},
    };
    for (const ShapeCase& c : cases)
    {
        SCOPED_TRACE(c.name);
        // A new module for each case keeps one case's settings from reaching the next.
        ShapeModule shape;
        c.set(shape);
        ParticleArrays p;
        Emit(shape, p, kDraws);
        // HasFailure looks at the whole test, so the first bad particle ends the checks for its
        // own case and for those after it. This avoids thousands of repeated messages, and the
        // trace names the case that failed.
        for (size_t i = 0; i < p.array_size() && !::testing::Test::HasFailure(); ++i)
            c.check(p.position[i], p.velocity[i]);
    }
}

// The first particle of the default cone from the draws themselves: the
// disc point (phi then rho) gives the position and, unchanged, the
// direction's disc point.
TEST(ShapeModuleTest, TheDefaultConesFirstParticleComesFromTwoDrawsOfTheSeed)
{
    Xorshift x(7);
    // The order of the two draws matters: the first becomes the angle phi and the second the
    // radius rho, as in the module.
    const float u = FloatOf(x.Next()), v = FloatOf(x.Next());
    const double phi = (1.0 - u) * 6.28318530718, rho = std::sqrt(1.0 - v);
    const double px = rho * std::cos(phi), py = rho * std::sin(phi);
    const double s = std::sin(25.0 / 360.0 * 6.28318530718), c = std::cos(25.0 / 360.0 * 6.28318530718);
    // The disc point is scaled by the sine of 25 degrees and given the cosine as its z, then
    // brought to unit length, because a point inside the rim yields a vector shorter than 1.
    const double dx = s * px, dy = s * py, dz = c, l = std::sqrt(dx * dx + dy * dy + dz * dz);

    ShapeModule shape;
    ParticleArrays p;
    // A scale of 2 doubles the expected position but leaves the expected velocity alone, which
    // shows that the shape scale acts on positions only.
    Emit(shape, p, 1, Vector3f(2, 2, 2));
    ExpectVec(p.position[0], Vector3f(float(2 * px), float(2 * py), 0.0f), 1e-5f);
    ExpectVec(p.velocity[0], Vector3f(float(dx / l), float(dy / l), float(dz / l)), 1e-5f);
}

// The box's first draw gives z, its third x.
TEST(ShapeModuleTest, TheBoxDrawsZFirst)
{
    Xorshift x(7);
    const float u = FloatOf(x.Next()), v = FloatOf(x.Next()), w = FloatOf(x.Next());
    ShapeModule shape;
    shape.type = kShapeBox;
    shape.boxX = 2.0f;
    shape.boxY = 2.0f;
    shape.boxZ = 2.0f;
    ParticleArrays p;
    Emit(shape, p, 1);
    // With half sizes of 1, a draw t lands at 1 - 2t: 0 gives +1, 0.25 gives 0.5 and 0.5 gives the
    // middle. The second draw gives y.
    ExpectVec(p.position[0], Vector3f(1.0f - 2.0f * w, 1.0f - 2.0f * v, 1.0f - 2.0f * u), 1e-6f);
}

TEST(ShapeModuleTest, TwoModulesWithTheSameSeedPlaceTheSameParticles)
{
    ShapeModule a, b;
    a.type = b.type = kShapeSphere;
    ParticleArrays pa, pb;
    Emit(a, pa, 100);
    Emit(b, pb, 100);
    // Exact equality is wanted here, since equal seeds must give equal draws and the same
    // arithmetic. A generator shared between modules would break it, as the second module would
    // carry on from the first one's state.
    for (size_t i = 0; i < 100; ++i)
        EXPECT_EQ(pa.position[i], pb.position[i]);
}

TEST(ShapeModuleTest, RotationAxesAreCrossedWithZOrFallBackToY)
{
    ShapeModule shape;
    shape.type = kShapeBox; // direction +Z: the cross falls to the position
    // A box of no size puts the particles at the origin, so the position has no usable cross
    // product with Z either and the fixed Y axis is left.
    shape.boxX = shape.boxY = shape.boxZ = 0.0f;
    ParticleArrays p;
    // The axis column has to exist before the emit that fills it.
    p.EnableAxisOfRotation();
    Emit(shape, p, 3);
    for (size_t i = 0; i < 3; ++i)
        EXPECT_EQ(p.axisOfRotation[i], Vector3f(0, 1, 0));
    shape.type = kShapeLine; // direction +Y: axis (-1, 0, 0)
    // The helper resets positions, velocities and the seed, so nothing from the box emission
    // carries over to the line.
    Emit(shape, p, 3);
    // Z crossed with Y is (-1, 0, 0); taking the product the other way round would give +1, so
    // this fixes the order of the operands and with it the sense of rotation.
    for (size_t i = 0; i < 3; ++i)
        ExpectVec(p.axisOfRotation[i], Vector3f(-1, 0, 0));
}

// A sphere position exactly at the centre has no direction: speed 0.
TEST(ShapeModuleTest, AZeroDirectionLeavesTheParticleAtRest)
{
    ShapeModule shape;
    shape.type = kShapeSphere;
    shape.radius = 0.0f; // below the clamp, as a script may leave it
    ParticleArrays p;
    Emit(shape, p, 4);
    // Dividing by the zero length would give NaN, which equals nothing and so would fail this
    // comparison.
    for (size_t i = 0; i < 4; ++i)
        EXPECT_EQ(p.velocity[i], Vector3f(0, 0, 0));
}

// Shape boxes grown by the travel, worked out by hand: a cone of radius 1,
// angle 90 (sin 1), near 0 and far 2 reaches 1 + 2 sideways and 2 up.
TEST(ShapeModuleTest, ProceduralBoundsAreTheShapeGrownByItsTravel)
{
    // Further cases by hand: the box of half size 0.5 travels up to 2.5; the random sphere of
    // radius 1 grows by 2 on all sides; the hemisphere reaches 1 + 1 sideways and up but stays at
    // 0 below. The line's y runs from -1 to 1.1, the travel plus 0.1 at the top. The mesh case has
    // no source, and its box is just the far travel each way.
    struct Case
    {
        int type;
        bool random;
        float nearT, farT;
        Vector3f lo, hi;
    } cases[] = {
        {kShapeCone, false, 0.0f, 2.0f, Vector3f(-3, -3, 0), Vector3f(3, 3, 2)},
        {kShapeBox, false, 0.0f, 2.0f, Vector3f(-0.5f, -0.5f, -0.5f), Vector3f(0.5f, 0.5f, 2.5f)},
        {kShapeLine, false, -1.0f, 1.0f, Vector3f(-1, -1, -0.1f), Vector3f(1, 1.1f, 0.1f)},
        {kShapeSphere, true, -1.0f, 2.0f, Vector3f(-3, -3, -3), Vector3f(3, 3, 3)},
        {kShapeHemisphere, false, 0.0f, 1.0f, Vector3f(-2, -2, 0), Vector3f(2, 2, 2)},
        {kShapeMesh, false, 0.0f, 1.0f, Vector3f(-1, -1, -1), Vector3f(1, 1, 1)},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.type);
        ShapeModule shape;
        shape.type = c.type;
        shape.angle = 90.0f;
        shape.randomDirection = c.random;
        MinMaxAABB box;
        // The pair is passed by reference and may be changed, so each case builds its own from the
        // table's values.
        std::pair<float, float> travel(c.nearT, c.farT);
        shape.CalculateProceduralBounds(box, Vector3f(1, 1, 1), travel);
        ExpectVec(box.m_Min, c.lo, 1e-5f);
        ExpectVec(box.m_Max, c.hi, 1e-5f);
        if (c.random)
        {
            // With random directions the sign of the travel means nothing, so the near value of -1
            // comes back as 1. A caller that reuses the pair after the call gets the changed
            // values.
            EXPECT_EQ(travel.first, 1.0f);
        }
    }
}

using namespace TransferTesting;

// Version 1 of the node, as older data stored it.
struct ShapeVersion1
{
    int type;
    static const char* GetTypeString() { return "ShapeModule"; }
    static bool MightContainPPtr() { return false; }
    static bool AllowTransferOptimization() { return false; }
    template <class TransferFunction> void Transfer(TransferFunction& transfer)
    {
        transfer.SetVersion(1);
        // The enabled flag and the alignment come first, in the place where the module calls its
        // base class's Transfer, so that the stored layout matches what the module reads.
        bool enabled = true;
        transfer.Transfer(enabled, "enabled");
        transfer.Align();
        transfer.Transfer(type, "type");
        // Both values lie outside the stored ranges on purpose, so the read has to clamp them to
        // 0.01 and 360.
        float radius = -5.0f, arc = 400.0f;
        transfer.Transfer(radius, "radius");
        transfer.Transfer(arc, "arc");
    }
};

TEST(ShapeModuleTest, VersionOneConesTurnRandomDirectionOnAndReadsClamp)
{
    // The box is the counterpart: it is read from the same old version, but the upgrade applies to
    // the cone type alone.
    for (int type : {int(kShapeCone), int(kShapeBox)})
    {
        ShapeVersion1 v1{type};
        TypeTree tree;
        // The tree describes the version 1 layout, and the tolerant read uses it to match the old
        // bytes to the current fields. Fields the old data lacks have nothing to read from.
        BuildFieldTree(tree, v1);
        dynamic_array<uint8_t> bytes = WriteField<false>(v1);
        ShapeModule read;
        EXPECT_FALSE(SafeReadField(tree, bytes, read).corrupted);
        EXPECT_EQ(read.type, type);
        // The old data holds no such field, so a true value can only come from the version branch
        // in Transfer.
        EXPECT_EQ(read.randomDirection, type == kShapeCone);
        EXPECT_FLOAT_EQ(read.radius, 0.01f);
        EXPECT_FLOAT_EQ(read.arc, 360.0f);
    }
}

TEST(ShapeModuleTest, StoredValuesOutOfRangeAreClamped)
{
    ShapeModule m;
    m.type = 99;
    m.angle = -3.0f;
    // Comparisons with NaN are false, so a clamp built from plain comparisons can let it through;
    // a stored NaN has to end up as 0.
    m.length = std::nanf("");
    m.placementMode = 7;
    m.CheckConsistency();
    // 14 is kShapeSkinnedMeshRenderer, the last type; adding a shape type moves this limit.
    EXPECT_EQ(m.type, 14);
    EXPECT_EQ(m.angle, 0.0f);
    EXPECT_EQ(m.length, 0.0f);
    EXPECT_EQ(m.placementMode, 2);
    // An unknown type left by a script places nothing.
    m.type = 40;
    ParticleArrays p;
    // The helper does not call CheckConsistency, so type 40 reaches Emit unclamped, and the
    // particles must keep the position and velocity they were given.
    Emit(m, p, 2);
    EXPECT_EQ(p.position[0], Vector3f(0, 0, 0));
    EXPECT_EQ(p.velocity[0], Vector3f(0, 0, 1));
}
} // namespace

#include "Runtime/GfxDevice/GfxDeviceTypes.h"
#include "Runtime/Meshes/Mesh.h"
#include "Runtime/Objects/ObjectModelTestSetUp.h"

namespace
{
// Triangle A (area 2) at the origin and B (area 1) at x 10, one submesh
// each, or both in the first when together.
Mesh* MakeTwoTriangles(int topology = kPrimitiveTriangles, bool twoSubMeshes = false)
{
    // The object system has to be set up before Produce can make a mesh.
    EnsureObjectModelForTests();
    Mesh* mesh = static_cast<Mesh*>(Object::Produce(ClassID(Mesh), 0, kMemBaseObject, kCreateObjectDefault));
    // A has legs of 2 and 2, so its area is 2 * 2 / 2 = 2; B has legs of 2 and 1, so its area is
    // 1. The gap in x between them lets a test tell from x alone which triangle a point came from.
    const Vector3f v[] = {{0, 0, 0}, {2, 0, 0}, {0, 2, 0}, {10, 0, 0}, {12, 0, 0}, {10, 1, 0}};
    mesh->SetVertices(v, 6);
    const uint16_t a[] = {0, 1, 2}, b[] = {3, 4, 5}, both[] = {0, 1, 2, 3, 4, 5};
    if (twoSubMeshes)
    {
        // The second submesh has to exist before indices are set for it.
        mesh->SetSubMeshCount(2, false);
        mesh->SetIndices(a, 3, 0, topology);
        mesh->SetIndices(b, 3, 1, topology);
    }
    else
        mesh->SetIndices(both, topology == kPrimitiveLines ? 6 : 6, 0, topology);
    mesh->RecalculateBounds();
    // The caller owns the mesh and must destroy it, as MeshShape does in its destructor.
    return mesh;
}

// Ties a mesh shape to the mesh it emits from: it takes ownership of the mesh, and its Emit wraps
// the helper in the acquire and release that a mesh type needs.
struct MeshShape
{
    ShapeModule shape;
    Mesh* mesh;
    ParticleArrays p;
    explicit MeshShape(Mesh* m, int placement) : mesh(m)
    {
        shape.type = kShapeMesh;
        shape.placementMode = placement;
        shape.m_Mesh = mesh;
    }
    ~MeshShape() { DestroySingleObject(mesh); }
    void Emit(size_t n)
    {
        // Acquiring resolves the mesh and builds the triangle cache from which Emit picks. The
        // call after it is written ::Emit because this member hides the free function of the same
        // name.
        shape.AcquireMeshData();
        ::Emit(shape, p, n);
        shape.ReleaseMeshData();
    }
};

// The area-sorted cache takes A (twice B's area) about twice as often.
TEST(MeshShapeTest, ATriangleOfTwiceTheAreaIsPickedTwiceAsOften)
{
    // Placement mode 2 spreads points over the surface of the triangles; the tests below use 1 for
    // edges and 0 for vertices.
    MeshShape m(MakeTwoTriangles(), 2);
    m.Emit(kDraws);
    EXPECT_EQ(m.shape.GetTriangleCount(), 2u);
    EXPECT_FLOAT_EQ(m.shape.GetTotalArea(), 3.0f);
    int onA = 0;
    for (size_t i = 0; i < m.p.array_size(); ++i)
    {
        const Vector3f q = m.p.position[i];
        // A ends at x 2 and B starts at x 10, so 5 separates them. A's slanted edge is x + y = 2
        // and B's is (x - 10) / 2 + y = 1; for example (11, 0.5) lies exactly on the latter.
        if (q.x < 5.0f)
        {
            ++onA;
            EXPECT_LE(q.x + q.y, 2.0f + 1e-5f);
        }
        else
            EXPECT_LE((q.x - 10.0f) * 0.5f + q.y, 1.0f + 1e-5f);
        EXPECT_GE(q.y, 0.0f);
    }
    const double ratio = double(onA) / double(kDraws - onA);
    // About 13333 of the 20000 points should fall on A and 6667 on B. The ratio's standard
    // deviation at this count is about 0.03, so 0.1 allows just over three of them; far fewer
    // draws would need a wider limit.
    EXPECT_NEAR(ratio, 2.0, 0.1);
}

// Every edge point lies on one of its triangle's three edges.
TEST(MeshShapeTest, EdgePlacementStaysOnTheEdges)
{
    MeshShape m(MakeTwoTriangles(), 1);
    m.Emit(2000);
    for (size_t i = 0; i < m.p.array_size(); ++i)
    {
        const Vector3f q = m.p.position[i];
        const bool onA = q.x < 5.0f;
        const float x = onA ? q.x : q.x - 10.0f;
        // The slanted edge's equation, zero for a point on it: (1, 1) on A gives 1 + 1 - 2, and
        // (1, 0.5) on B, measured from its corner, gives 0.5 + 0.5 - 1.
        const float hyp = onA ? x + q.y - 2.0f : x * 0.5f + q.y - 1.0f;
        // The other two edges lie on x = 0 and y = 0, so the smallest of the three values is near
        // zero as soon as the point lies on one edge.
        const float d = std::min({std::fabs(x), std::fabs(q.y), std::fabs(hyp)});
        EXPECT_LT(d, 1e-5f) << q.x << " " << q.y;
    }
}

// Vertex placement takes the cached corners; lines give no cache and the
// particles keep the emitter's point; a material index past the submeshes
// is clamped and restricts the cache to that submesh.
TEST(MeshShapeTest, VerticesLinesAndTheMaterialIndex)
{
    {
        MeshShape m(MakeTwoTriangles(), 0);
        m.Emit(300);
        for (size_t i = 0; i < m.p.array_size(); ++i)
        {
            const Vector3f q = m.p.position[i];
            // Exact comparison is intended: with the identity matrix and a scale of 1, a corner
            // must come through without rounding.
            const bool corner = q == Vector3f(0, 0, 0) || q == Vector3f(2, 0, 0) || q == Vector3f(0, 2, 0) ||
                                q == Vector3f(10, 0, 0) || q == Vector3f(12, 0, 0) || q == Vector3f(10, 1, 0);
            EXPECT_TRUE(corner) << q.x << " " << q.y;
        }
    }
    {
        // The mesh resolves but its line submesh is refused, so the cache stays empty and the emit
        // has nothing to pick from.
        MeshShape m(MakeTwoTriangles(kPrimitiveLines), 2);
        m.Emit(5);
        EXPECT_EQ(m.shape.GetTriangleCount(), 0u);
        for (size_t i = 0; i < m.p.array_size(); ++i)
            EXPECT_EQ(m.p.position[i], Vector3f(0, 0, 0));
    }
    {
        MeshShape m(MakeTwoTriangles(kPrimitiveTriangles, true), 2);
        m.shape.m_UseMeshMaterialIndex = true;
        m.shape.m_MeshMaterialIndex = 7;
        m.Emit(200);
        // The index is clamped to the last of two submeshes when the mesh is resolved inside the
        // acquire, because the valid range is not known before then.
        EXPECT_EQ(m.shape.m_MeshMaterialIndex, 1);
        EXPECT_EQ(m.shape.GetTriangleCount(), 1u);
        // Submesh 1 holds only B, so a point left of x 10 would mean that A is still in the cache.
        for (size_t i = 0; i < m.p.array_size(); ++i)
            EXPECT_GE(m.p.position[i].x, 10.0f - 1e-5f);
    }
}
} // namespace

#include "Runtime/Meshes/MeshFilter.h"
#include "Runtime/Meshes/MeshRenderer.h"
#include "Runtime/Meshes/SkinnedMeshRenderer.h"
#include "Runtime/Objects/ComponentRequirement.h"
#include "Runtime/Objects/DestroyObject.h"
#include "Runtime/Objects/GameObject.h"
#include "Runtime/Objects/Transform/Transform.h"
#include "Runtime/Shaders/Material.h"

namespace
{
// White particles placed by the shape with the given matrix.
void EmitWhite(ShapeModule& shape, ParticleArrays& p, size_t n, const Matrix4x4f& m)
{
    p.Resize(n);
    for (size_t i = 0; i < n; ++i)
    {
        p.position[i] = Vector3f(0, 0, 0);
        p.velocity[i] = Vector3f(0, 0, 1);
        // White makes the tint readable directly, since scaling full channels by a colour gives
        // that colour back.
        p.color[i] = ColorRGBA32(255, 255, 255, 255);
    }
    ParticleMainSettings settings;
    settings.randomSeed = 9;
    shape.ResetSeed(settings);
    shape.Emit(p, m, Vector3f(1, 1, 1), 0, true);
}

// A renderer's material tints mesh-renderer particles by its "_Color"
// (rounded to bytes, then the particle's colour scaled by it); the same
// mesh as a plain mesh shape leaves them white. A renderer that is gone
// leaves the particles where the emitter put them.
TEST(MeshShapeTest, AMeshRendererShapeEmitsFromItsFiltersMeshTintedByItsMaterial)
{
    Mesh* mesh = MakeTwoTriangles();
    Quelt::GameObject& go = CreateGameObjectWithComponents("Shown", "Transform", "MeshFilter", "MeshRenderer", nullptr);
    go.GetComponent<MeshFilter>().SetSharedMesh(mesh);
    MeshRenderer& renderer = go.GetComponent<MeshRenderer>();
    // Checks that the renderer reaches the filter's mesh before the module is tried, so that a
    // failure below points at the module.
    ASSERT_EQ(renderer.GetMesh(), mesh);
    Quelt::Material* material =
        static_cast<Quelt::Material*>(Object::Produce(ClassID(Material), 0, kMemBaseObject, kCreateObjectDefault));
    material->SetColor(ShaderLang::FastPropertyName("_Color"), ColorRGBAf(0.5f, 1.0f, 0.25f, 1.0f));
    // The material slot has to exist before slot 0 is filled.
    renderer.SetMaterialCount(1);
    renderer.SetMaterial(material, 0);

    struct Case
    {
        int type;
        ColorRGBA32 colour;
    };
    // 0.5 -> 128 -> (129 * 255) >> 8 = 128; 0.25 -> 64 -> 64.
    for (const Case& c :
         {Case{kShapeMeshRenderer, ColorRGBA32(128, 255, 64, 255)}, Case{kShapeMesh, ColorRGBA32(255, 255, 255, 255)}})
    {
        ShapeModule shape;
        shape.type = c.type;
        shape.placementMode = 2;
        // Both sources are set in both cases, so the type alone decides which one is used and
        // whether the tint applies.
        shape.m_Mesh = mesh;
        shape.m_MeshRenderer = &renderer;
        shape.AcquireMeshData();
        EXPECT_EQ(shape.GetResolvedMesh(), mesh) << c.type;
        ParticleArrays p;
        EmitWhite(shape, p, 50, Matrix4x4f::identity);
        shape.ReleaseMeshData();
        for (size_t i = 0; i < p.array_size(); ++i)
        {
            EXPECT_EQ(p.color[i], c.colour) << c.type;
            EXPECT_GE(p.position[i].y, 0.0f);
            EXPECT_EQ(p.position[i].z, 0.0f);
        }
    }

    ShapeModule orphan;
    orphan.type = kShapeMeshRenderer;
    orphan.placementMode = 2;
    orphan.m_MeshRenderer = &renderer;
    // The first acquire, made while the renderer is alive, gives the module a resolved mesh; the
    // later one must notice that this mesh no longer has a source.
    orphan.AcquireMeshData();
    orphan.ReleaseMeshData();
    // The renderer goes with its object, so the references to both must not be used after this.
    // The mesh itself lives on, which shows that losing the renderer alone is enough to drop the
    // resolved mesh.
    DestroyObjectHighLevel(&go);
    orphan.AcquireMeshData();
    EXPECT_EQ(orphan.GetResolvedMesh(), nullptr);
    ParticleArrays p;
    EmitWhite(orphan, p, 5, Matrix4x4f::identity);
    orphan.ReleaseMeshData();
    for (size_t i = 0; i < p.array_size(); ++i)
        EXPECT_EQ(p.position[i], Vector3f(0, 0, 0));
    // The material and the mesh go last, after the object whose components referred to them.
    DestroySingleObject(material);
    DestroySingleObject(mesh);
}

// A skinned source emits from the mesh in the bones' current pose, in the
// emitter's space: with one bone moved up by 5 and the emitter at x 1 the
// corners come out 5 higher and 1 to the left; moving the bone moves the
// next emission without rebuilding the cache.
TEST(MeshShapeTest, ASkinnedMeshRendererShapeEmitsFromTheCurrentPose)
{
    Mesh* mesh = MakeTwoTriangles();
    // One identity bind pose means that the vertices are stored in the bone's own space, so the
    // bone's transform alone decides where they end up.
    const Matrix4x4f bind[] = {Matrix4x4f::identity};
    mesh->SetBindposes(bind, 1);
    std::vector<BoneInfluence> weights(6);
    // Each vertex follows bone 0 with full weight, so the mesh moves as one rigid piece and the
    // expected corners are plain shifts.
    for (BoneInfluence& w : weights)
        w = BoneInfluence{{1.0f, 0.0f, 0.0f, 0.0f}, {0, 0, 0, 0}};
    ASSERT_TRUE(mesh->SetBoneWeights(weights.data(), weights.size()));
    Quelt::GameObject& bone = CreateGameObject("Bone");
    bone.GetComponent<Transform>().SetLocalPosition(Vector3f(0, 5, 0));
    Quelt::GameObject& go = CreateGameObjectWithComponents("Skin", "Transform", "SkinnedMeshRenderer", nullptr);
    SkinnedMeshRenderer& renderer = go.GetComponent<SkinnedMeshRenderer>();
    dynamic_array<PPtr<Transform>> bones;
    // The list's order must match the bind poses and the bone indices in the weights: entry 0 here
    // is bone 0 there.
    bones.push_back(PPtr<Transform>(&bone.GetComponent<Transform>()));
    renderer.Setup(mesh, bones);

    ShapeModule shape;
    shape.type = kShapeSkinnedMeshRenderer;
    shape.placementMode = 0;
    shape.m_SkinnedMeshRenderer = &renderer;
    Matrix4x4f worldToEmitter;
    // The inverse of an emitter standing at x 1, which is why points move to the left by 1.
    worldToEmitter.SetTranslate(Vector3f(-1, 0, 0));
    const Vector3f corners[] = {{0, 0, 0}, {2, 0, 0}, {0, 2, 0}, {10, 0, 0}, {12, 0, 0}, {10, 1, 0}};
    for (float up : {5.0f, -3.0f})
    {
        // The bone must move before the acquire, which takes the pose; a later move would not show
        // in this emission.
        bone.GetComponent<Transform>().SetLocalPosition(Vector3f(0, up, 0));
        shape.AcquireMeshData(worldToEmitter);
        ParticleArrays p;
        EmitWhite(shape, p, 200, Matrix4x4f::identity);
        shape.ReleaseMeshData();
        for (size_t i = 0; i < p.array_size(); ++i)
        {
            bool corner = false;
            // With the bone at 5, corner (2, 0, 0) is expected at (1, 5, 0); with it at -3, at (1,
            // -3, 0). A small tolerance is used as the points pass through skinning and matrix
            // products.
            for (const Vector3f& c : corners)
                corner |= Magnitude(p.position[i] - (c + Vector3f(-1, up, 0))) < 1e-5f;
            EXPECT_TRUE(corner) << p.position[i].x << " " << p.position[i].y;
        }
    }
    // Two acquires with different poses share one build, because the pose is held in the skin
    // matrices while the cache depends on the mesh alone.
    EXPECT_EQ(shape.GetCacheBuildCount(), 1);
    // The renderer's object is destroyed before the bone and the mesh it refers to.
    DestroyObjectHighLevel(&go);
    DestroyObjectHighLevel(&bone);
    DestroySingleObject(mesh);
}
} // namespace
