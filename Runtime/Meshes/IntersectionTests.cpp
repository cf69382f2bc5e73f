/*
 * Pins down the expected answers of the intersection, clipping and frustum helpers by running them
 * on small shapes whose results can be worked out by hand. Most tests walk a table of named cases,
 * and SCOPED_TRACE puts the case name into a failure message. Where several functions answer the
 * same question, such as plain, masked and packed plane tests, one case is fed to each so that
 * they cannot drift apart. Many cases sit exactly on a boundary or just beside it, because whether
 * touching counts differs from function to function. The tests share nothing but constants and
 * helpers, so they can run in any order.
 */
#include "Runtime/Core/Math/EulerAngles.h"
#include "Runtime/Core/Math/Matrix4x4f.h"
#include "Runtime/Core/Math/Quaternionf.h"
#include "Runtime/Meshes/BoundsUtilities.h"
#include "Runtime/Meshes/Intersection.h"
#include "Runtime/Meshes/VectorExpectations.h"

#include <gtest/gtest.h>

#include <cmath>
#include <random>

namespace
{
// Centre and half size, not two corners: the box spans -1 to 1 on each axis, and the distances
// expected below rely on that.
const AABB kUnitBox(Vector3f::zero, Vector3f::one);

Matrix4x4f TRSMatrix(const Vector3f& position, const Vector3f& euler, const Vector3f& scale)
{
    Matrix4x4f m;
    m.SetTRS(position, EulerToQuaternion(euler), scale);
    return m;
}

// The unit box's six faces, facing inwards.
void UnitBoxPlanes(Plane planes[6])
{
    // Plane 2 * axis keeps points whose coordinate is at least -1, and the one after it keeps
    // those at most 1. Plane 4 is therefore z + 1 >= 0, and the plane-set tests below depend on
    // this order.
    for (int axis = 0; axis < 3; ++axis)
    {
        Vector3f n = Vector3f::zero;
        n[axis] = 1.0f;
        planes[2 * axis] = Plane(n, 1.0f);
        planes[2 * axis + 1] = Plane(-n, 1.0f);
    }
}
} // namespace

TEST(IntersectionTest, BoxesAgainstBoxes)
{
    struct Case
    {
        const char* name;
        AABB other;
        // The two answers differ only for boxes that share a boundary without overlapping:
        // inclusive counts the contact, strict does not.
        bool inclusive, strict;
    };
    const Case cases[] = {
        {"overlapping", AABB(Vector3f(1.5f, 0, 0), Vector3f::one), true, true},
        {"touching along a face", AABB(Vector3f(2, 0, 0), Vector3f::one), true, false},
        {"touching at a corner", AABB(Vector3f(2, 2, -2), Vector3f::one), true, false},
        {"apart", AABB(Vector3f(0, 2.01f, 0), Vector3f::one), false, false},
        {"inside", AABB(Vector3f::zero, Vector3f(0.1f, 0.1f, 0.1f)), true, true},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(IntersectAABBAABBInclusive(kUnitBox, c.other), c.inclusive);
        EXPECT_EQ(IntersectAABBAABB(kUnitBox, c.other), c.strict);
        // The min/max form has to side with the inclusive answer, so touching boxes intersect here
        // too.
        EXPECT_EQ(IntersectMinMaxAABB(MinMaxAABB(kUnitBox), MinMaxAABB(c.other)), c.inclusive);

        // The sevens are a marker no real overlap could produce. If they survive in the minimum, a
        // failed intersection did not write to it.
        MinMaxAABB overlap(Vector3f(7, 7, 7), Vector3f(7, 7, 7));
        EXPECT_EQ(IntersectionMinMaxAABB(MinMaxAABB(kUnitBox), MinMaxAABB(c.other), overlap), c.inclusive);
        if (!c.inclusive)
        {
            EXPECT_EQ(overlap.m_Min, Vector3f(7, 7, 7));
        }
    }
    MinMaxAABB overlap;
    ASSERT_TRUE(IntersectionMinMaxAABB(MinMaxAABB(kUnitBox), MinMaxAABB(cases[0].other), overlap));
    // The first case spans x from 0.5 to 2.5, and cutting that to the unit box leaves 0.5 to 1. On
    // y and z both boxes span -1 to 1.
    EXPECT_EQ(overlap.m_Min, Vector3f(0.5f, -1, -1));
    EXPECT_EQ(overlap.m_Max, Vector3f(1, 1, 1));

    // The nearest box point to (3, 0, 0) is (1, 0, 0), at distance 2. Radius 2.01 reaches it,
    // while exactly 2 does not count, unlike the inclusive box test. A centre inside the box has
    // distance zero, so even a tiny radius hits.
    EXPECT_TRUE(IntersectAABBSphere(kUnitBox, Vector3f(3, 0, 0), 2.01f));
    EXPECT_FALSE(IntersectAABBSphere(kUnitBox, Vector3f(3, 0, 0), 2.0f));
    EXPECT_TRUE(IntersectAABBSphere(kUnitBox, Vector3f::zero, 0.0001f));
}

TEST(IntersectionTest, BoxesAgainstPlaneSets)
{
    const Plane facingX(Vector3f(1, 0, 0), -3.0f); // keeps x >= 3
    struct Case
    {
        const char* name;
        Vector3f center;
        bool kept;
    };
    // A box of half size 1 is kept while its foremost point reaches the plane, that is while
    // center.x + 1 - 3 >= 0. Centre 2 gives exactly 0 and is kept; 1.99 gives -0.01 and is
    // dropped.
    const Case cases[] = {
        {"in front", Vector3f(5, 0, 0), true},
        {"exactly on the plane", Vector3f(2, 0, 0), true},
        {"straddling", Vector3f(2.5f, 0, 0), true},
        {"just behind", Vector3f(1.99f, 0, 0), false},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        const AABB box(c.center, Vector3f::one);
        EXPECT_EQ(IntersectAABBPlaneBounds(box, &facingX, 1), c.kept);
        EXPECT_EQ(IntersectAABBPlaneBoundsMasked(box, &facingX, 1), c.kept);
        // With no plane selected, by an empty mask or a zero count, nothing can reject the box, so
        // the answer is true even for the case behind the plane.
        EXPECT_TRUE(IntersectAABBPlaneBoundsMasked(box, &facingX, 0));
        EXPECT_TRUE(IntersectAABBPlaneBounds(box, &facingX, 0));

        // Planes are packed in groups of four, each group taking four vectors, so a single plane
        // already needs room for four. The returned count, not the original 1, is what the packed
        // test expects.
        Vector4f packed[4];
        ASSERT_EQ(PackPlanes(&facingX, 1, packed), 4);
        EXPECT_EQ(IntersectAABBPackedPlanes(box, packed, 4), c.kept);
    }

    // Planes 0-3 keep the box, plane 4 (and only it) excludes it.
    Plane planes[6];
    UnitBoxPlanes(planes);
    // The box reaches up to z = -4.5, where plane 4 gives -4.5 + 1 = -3.5, wholly behind. Raising
    // the count from 4 to 5 therefore flips the answer, which shows that the count is a limit on
    // the planes looked at.
    const AABB box(Vector3f(0, 0, -5), Vector3f(0.5f, 0.5f, 0.5f));
    EXPECT_TRUE(TestPlanesAABB(planes, 4, box));
    EXPECT_FALSE(TestPlanesAABB(planes, 5, box));
    EXPECT_FALSE(TestPlanesAABB(planes, 6, box));
    EXPECT_TRUE(TestPlanesAABB(planes, 0, box));
    EXPECT_FALSE(IntersectAABBFrustum(box, planes));
    EXPECT_TRUE(IntersectAABBFrustum(kUnitBox, planes));
    // 0x2F sets bits 0 to 3 and 5, leaving out the one plane that rejects the box; 0x10 selects
    // that plane alone.
    EXPECT_TRUE(IntersectAABBPlaneBoundsMasked(box, planes, 0x2F)); // bit 4 clear
    EXPECT_FALSE(IntersectAABBPlaneBoundsMasked(box, planes, 0x10));
}

TEST(IntersectionTest, PackedPlanesRepeatTheLastAndAgreeWithThePlainTests)
{
    Plane planes[6];
    UnitBoxPlanes(planes);
    Vector4f packed[8];
    EXPECT_EQ(PackPlanes(planes, 0, packed), 0);
    // Five planes round up to eight. Vectors 0 to 3 hold the x, y, z and distance of planes 0 to
    // 3, one plane per component; vectors 4 to 7 hold the second group.
    ASSERT_EQ(PackPlanes(planes, 5, packed), 8);
    for (int k = 0; k < 4; ++k)
    {
        EXPECT_EQ(packed[0][k], planes[k].normal.x);
        EXPECT_EQ(packed[3][k], planes[k].distance);
        // Plane 4 has to fill all four places of the second group. Repeating a plane cannot change
        // whether a shape is kept, whereas unset padding could reject it.
        EXPECT_EQ(packed[4][k], planes[4].normal.x);
        EXPECT_EQ(packed[6][k], planes[4].normal.z);
        EXPECT_EQ(packed[7][k], planes[4].distance);
    }

    // The fixed seed gives repeated runs of the same build the same planes and boxes, so a failure
    // can be reproduced.
    std::mt19937 random(145);
    std::uniform_real_distribution<float> unit(-1.0f, 1.0f);
    Plane tilted[6];
    for (Plane& p : tilted)
        p = Plane(Normalize(Vector3f(unit(random), unit(random), unit(random))), unit(random));
    Vector4f tiltedPacked[8];
    const int packedCount = PackPlanes(tilted, 6, tiltedPacked);
    for (int round = 0; round < 200; ++round)
    {
        const Vector3f center(unit(random) * 3, unit(random) * 3, unit(random) * 3);
        // Half sizes must not be negative, hence the absolute values on numbers drawn from -1 to
        // 1.
        const AABB box(center, Vector3f(std::fabs(unit(random)), std::fabs(unit(random)), 0.25f));
        EXPECT_EQ(IntersectAABBPackedPlanes(box, tiltedPacked, packedCount), IntersectAABBPlaneBounds(box, tilted, 6));

        const float radius = std::fabs(unit(random));
        // Reference answer worked out plane by plane: a sphere stays unless its centre lies more
        // than a radius behind some plane. The packed test takes the centre in x, y, z and the
        // radius in w.
        bool sphereKept = true;
        for (const Plane& p : tilted)
            sphereKept &= p.GetDistanceToPoint(center) >= -radius;
        EXPECT_EQ(
            IntersectSpherePackedPlanes(Vector4f(center.x, center.y, center.z, radius), tiltedPacked, packedCount),
            sphereKept);
    }
}

TEST(IntersectionTest, DistanceBehindPlanesAndBases)
{
    const Plane planes[] = {Plane(Vector3f(1, 0, 0), 0.0f), Plane(Vector3f(0, 1, 0), -1.0f),
                            Plane(Vector3f(0, 0, 1), 10.0f)};
    // The point lies 2 behind the first plane, 3 behind the second and 10 in front of the third.
    // The expected answer is the smaller distance behind, 2, not the larger.
    EXPECT_FLOAT_EQ(DistanceBehindPlanes(Vector3f(-2, -2, 0), planes, 3), 2.0f);
    // The signed distances are 1, 0 and 10. Lying on a plane is not behind it, so the result is 0.
    EXPECT_FLOAT_EQ(DistanceBehindPlanes(Vector3f(1, 1, 0), planes, 3), 0.0f);

    EXPECT_FALSE(IsBasisNotOrthogonal(Vector3f(1, 0, 0), Vector3f(0, 1, 0), Vector3f(0, 0, 1), 0.0001f));
    // The first two axes have a dot product of about 0.707, far above the tolerance of 0.0001.
    EXPECT_TRUE(IsBasisNotOrthogonal(Vector3f(1, 0, 0), Normalize(Vector3f(1, 1, 0)), Vector3f(0, 0, 1), 0.0001f));
}

TEST(IntersectionTest, SpheresAgainstTransformedBoxes)
{
    const float kQuarterTurn = 1.5707963f;
    const Matrix4x4f moved = TRSMatrix(Vector3f(5, 0, 0), Vector3f::zero, Vector3f::one);
    // Scaling doubles the flat box to half sizes 2, 1 and 1, and the quarter turn about z, given
    // in radians, lays its long side along y. In the world it reaches y = 2 but only x = 1.
    const Matrix4x4f uniform = TRSMatrix(Vector3f::zero, Vector3f(0, 0, kQuarterTurn), Vector3f(2, 2, 2));
    const Matrix4x4f stretched = TRSMatrix(Vector3f::zero, Vector3f::zero, Vector3f(3, 1, 1));
    Matrix4x4f slanted = Matrix4x4f::CreateIdentity();
    // A local point (x, y, z) lands at (x + y, y, z), so the local face x = 1 becomes the world
    // plane x - y = 1. The axes are no longer perpendicular, and distances cannot be had by
    // scaling each axis.
    slanted.SetBasis(Vector3f(1, 0, 0), Vector3f(1, 1, 0), Vector3f(0, 0, 1));
    // 0.5 outside the slanted face x - y = 1, off its point (1, 0, 0).
    const Vector3f offSlantedFace = Vector3f(1, 0, 0) + Normalize(Vector3f(1, -1, 0)) * 0.5f;

    struct Case
    {
        const char* name;
        // The rows refer to the matrices above instead of copying them, so those must outlive the
        // table.
        const Matrix4x4f& matrix;
        // Passed on to the function with the matrix and has to suit it: 0 goes with the move
        // alone, 1 with the uniform scale, 2 with the stretched and slanted matrices.
        int kind;
        AABB box;
        Vector3f center;
        float radius;
        bool touches;
    };
    const AABB flat(Vector3f::zero, Vector3f(1, 0.5f, 0.5f));
    // Radii bracket the true distance. Over the stretched edge, the sphere at (4, 2, 0) is 1 away
    // on both x and y, about 1.414 in all, so 1.3 misses and 1.5 touches. A test of each axis
    // alone would wrongly accept 1.3.
    const Case cases[] = {
        {"moved, near", moved, 0, kUnitBox, Vector3f(7, 0, 0), 1.01f, true},
        {"moved, short", moved, 0, kUnitBox, Vector3f(7, 0, 0), 0.99f, false},
        {"uniform, along the long side", uniform, 1, flat, Vector3f(0, 2.5f, 0), 0.6f, true},
        {"uniform, short of the long side", uniform, 1, flat, Vector3f(0, 2.5f, 0), 0.4f, false},
        {"uniform, beside the short side", uniform, 1, flat, Vector3f(1.5f, 0, 0), 0.4f, false},
        {"uniform, over the short side", uniform, 1, flat, Vector3f(1.5f, 0, 0), 0.6f, true},
        {"stretched, face", stretched, 2, kUnitBox, Vector3f(4, 0, 0), 1.1f, true},
        {"stretched, short of the face", stretched, 2, kUnitBox, Vector3f(4, 0, 0), 0.9f, false},
        {"stretched, short of the edge", stretched, 2, kUnitBox, Vector3f(4, 2, 0), 1.3f, false},
        {"stretched, over the edge", stretched, 2, kUnitBox, Vector3f(4, 2, 0), 1.5f, true},
        {"slanted, inside", slanted, 2, kUnitBox, Vector3f(1.8f, 0.9f, 0), 0.01f, true},
        {"slanted, short of the face", slanted, 2, kUnitBox, offSlantedFace, 0.45f, false},
        {"slanted, over the face", slanted, 2, kUnitBox, offSlantedFace, 0.55f, true},
        {"slanted, far", slanted, 2, kUnitBox, Vector3f(10, 0, 0), 1.0f, false},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(IntersectTransformedAABBSphere(c.box, c.matrix, c.kind, c.center, c.radius), c.touches);
    }
}

TEST(IntersectionTest, RaysSegmentsAndTriangles)
{
    float tNear = 0, tFar = 0;
    // A ray starting inside the box hits with the entry behind its origin, so tNear is negative;
    // the exit is at 1 - 0.5 = 0.5.
    EXPECT_TRUE(IntersectRayAABB(Ray{Vector3f(0.5f, 0, 0), Vector3f(1, 0, 0)}, kUnitBox, tNear, tFar));
    EXPECT_LT(tNear, 0.0f);
    EXPECT_FLOAT_EQ(tFar, 0.5f);
    EXPECT_TRUE(IntersectRayAABB(Ray{Vector3f(-5, 0.5f, 0), Vector3f(1, 0, 0)}, kUnitBox, tNear));
    EXPECT_FLOAT_EQ(tNear, 4.0f);
    EXPECT_FALSE(IntersectRayAABB(Ray{Vector3f(-5, 0, 0), Vector3f(-1, 0, 0)}, kUnitBox, tNear));
    EXPECT_FALSE(IntersectRayAABB(Ray{Vector3f(-5, 2, 0), Vector3f(1, 0, 0)}, kUnitBox, tNear));

    Vector3f exit;
    const MinMaxAABB box(kUnitBox);
    // The result is a point, not a ray parameter, so the direction's length of 2 must not show up
    // in it.
    ASSERT_TRUE(GetRayAABBExitPoint(exit, Vector3f(0, 0, 0), Vector3f(0, 2, 0), box));
    ExpectNear(exit, Vector3f(0, 1, 0));
    ASSERT_TRUE(GetRayAABBExitPoint(exit, Vector3f(-3, 0.5f, 0), Vector3f(1, 0, 0), box));
    ExpectNear(exit, Vector3f(1, 0.5f, 0));
    EXPECT_FALSE(GetRayAABBExitPoint(exit, Vector3f(0, 3, 0), Vector3f(1, 0, 0), box)); // parallel, outside

    const Plane ground(Vector3f(0, 1, 0), 0.0f);
    float t = 0;
    EXPECT_TRUE(IntersectRayPlane(Ray{Vector3f(0, 2, 0), Vector3f(0, -1, 0)}, ground, t));
    EXPECT_FLOAT_EQ(t, 2.0f);
    // The plane lies behind the origin, so there is no hit, yet t is still written as -2. Callers
    // must go by the return value rather than by t.
    EXPECT_FALSE(IntersectRayPlane(Ray{Vector3f(0, 2, 0), Vector3f(0, 1, 0)}, ground, t));
    EXPECT_FLOAT_EQ(t, -2.0f);
    EXPECT_FALSE(IntersectRayPlane(Ray{Vector3f(0, 2, 0), Vector3f(1, 0, 0)}, ground, t));

    Vector3f point;
    // The segment ends exactly on the plane, and that counts as crossing it. Ending at y = 1, or
    // running parallel above the plane, does not.
    ASSERT_TRUE(IntersectSegmentPlane(Vector3f(3, 4, 5), Vector3f(3, 0, 5), ground, point));
    EXPECT_EQ(point, Vector3f(3, 0, 5));
    EXPECT_FALSE(IntersectSegmentPlane(Vector3f(3, 4, 5), Vector3f(3, 1, 5), ground, point));
    EXPECT_FALSE(IntersectSegmentPlane(Vector3f(0, 1, 0), Vector3f(5, 1, 0), ground, point));

    const Vector3f p0(0, 0, 0), p1(1, 0, 0), p2(0, 1, 0);
    struct Case
    {
        const char* name;
        Ray ray;
        bool hits;
    };
    // The triangle covers x + y <= 1 in the plane z = 0. The point (0.5, 0.5) lies right on the
    // long edge and counts as a hit, while 0.75 + 0.75 = 1.5 is outside.
    const Case cases[] = {
        {"through the middle", Ray{Vector3f(0.25f, 0.25f, 2), Vector3f(0, 0, -1)}, true},
        {"through the long edge", Ray{Vector3f(0.5f, 0.5f, 2), Vector3f(0, 0, -1)}, true},
        {"from behind", Ray{Vector3f(0.25f, 0.25f, -2), Vector3f(0, 0, -1)}, false},
        {"beside", Ray{Vector3f(0.75f, 0.75f, 2), Vector3f(0, 0, -1)}, false},
        {"parallel", Ray{Vector3f(0.25f, 0.25f, 0), Vector3f(1, 0, 0)}, false},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(IntersectRayTriangle(c.ray, p0, p1, p2), c.hits);
        float hitT = -1;
        EXPECT_EQ(IntersectRayTriangle(c.ray, p0, p1, p2, hitT), c.hits);
        if (c.hits)
        {
            // Both hitting rays start at z = 2 with a unit direction towards z = 0, so the
            // distance is 2.
            EXPECT_FLOAT_EQ(hitT, 2.0f);
        }
    }
    // The scaled corners make a right triangle with legs 2 and 3, so the area is 2 * 3 / 2 = 3.
    EXPECT_FLOAT_EQ(CalculateTriangleArea(p0, p1 * 2, p2 * 3), 3.0f);
}

TEST(IntersectionTest, FrustumCornersSlicesAndSpheres)
{
    Matrix4x4f projection;
    // With a 90 degree view and square aspect, half the width equals the depth: corners lie at 1
    // on the near plane and at 10 on the far one, looking down negative z.
    projection.SetPerspective(90.0f, 1.0f, 1.0f, 10.0f);
    Matrix4x4f clipToView;
    ASSERT_TRUE(Matrix4x4f::Invert_Full(projection, clipToView));
    Vector3f corners[8];
    CalculateFrustumCorners(clipToView, corners);
    // Entries 0 to 3 are the near corners and 4 to 7 the far ones; i and i + 4 lie on the same
    // side edge, which the slicing below relies on.
    ExpectNear(corners[0], Vector3f(-1, -1, -1));
    ExpectNear(corners[2], Vector3f(1, 1, -1));
    ExpectNear(corners[4], Vector3f(-10, -10, -10), 1e-3f);
    ExpectNear(corners[6], Vector3f(10, 10, -10), 1e-3f);

    Vector3f slice[8];
    InterpolateFrustumCorners(corners, 0.0f, 1.0f, slice);
    for (int i = 0; i < 8; ++i)
        ExpectNear(slice[i], corners[i]);
    // The two fractions run along each edge from near to far: the slice's near corner is halfway,
    // its far corner a quarter near plus three quarters far.
    InterpolateFrustumCorners(corners, 0.5f, 0.75f, slice);
    ExpectNear(slice[1], (corners[1] + corners[5]) * 0.5f);
    ExpectNear(slice[5], corners[1] * 0.25f + corners[5] * 0.75f);

    // Whichever construction wins, the sphere holds every corner of the slice.
    const float fractions[][2] = {{0.0f, 1.0f}, {0.0f, 0.05f}, {0.3f, 0.4f}, {0.9f, 1.0f}};
    for (const auto& f : fractions)
    {
        InterpolateFrustumCorners(corners, f[0], f[1], slice);
        Vector3f center;
        float written = -1.0f;
        const float radius = CalculateFrustumSliceBoundingSphere(slice, center, &written);
        EXPECT_EQ(radius, written);
        for (const Vector3f& c : slice)
            EXPECT_LE(Magnitude(c - center), radius * 1.0001f + 1e-4f);
    }

    const Vector3f around[4] = {{3, 2, 1}, {1, 4, 1}, {1, 2, 3}, {-1, 2, 1}}; // on the sphere (1, 2, 1), r 2
    Vector3f center;
    EXPECT_NEAR(CalculateSphereThroughFourPoints(around, center), 2.0f, 1e-4f);
    ExpectNear(center, Vector3f(1, 2, 1));
    const Vector3f flat[4] = {{0, 0, 0}, {1, 0, 0}, {0, 1, 0}, {1, 1, 0}};
    // Four points in one plane fix no single sphere. The function reports this through a radius
    // that is not finite, so a caller has to check for it.
    EXPECT_FALSE(std::isfinite(CalculateSphereThroughFourPoints(flat, center)));
}

TEST(IntersectionTest, PyramidCorners)
{
    Vector3f corners[5];
    CalculatePyramidCorners(Matrix4x4f::CreateIdentity(), 10.0f, 1.0f, corners);
    EXPECT_EQ(corners[0], Vector3f::zero);
    EXPECT_EQ(corners[1], Vector3f(-10, -10, 10));
    EXPECT_EQ(corners[2], Vector3f(10, -10, 10));
    EXPECT_EQ(corners[3], Vector3f(10, 10, 10));
    EXPECT_EQ(corners[4], Vector3f(-10, 10, 10));

    // Half the width is the depth divided by the third number, 4 / 2 = 2. Corner 3 is thus the
    // apex (1, 2, 3) plus (2, 2, 4).
    CalculatePyramidCorners(TRSMatrix(Vector3f(1, 2, 3), Vector3f::zero, Vector3f::one), 4.0f, 2.0f, corners);
    EXPECT_EQ(corners[0], Vector3f(1, 2, 3));
    EXPECT_EQ(corners[3], Vector3f(3, 4, 7));
}

TEST(IntersectionTest, ClippingPolygons)
{
    const Plane keepAboveZero(Vector3f(0, 1, 0), 0.0f);
    const Vector3f triangle[3] = {{0, 1, 0}, {1, -1, 0}, {-1, 1, 0}};
    Vector3f out[6], newPoints[6];
    int outCount = 0, newCount = 0;
    // The edges from (0, 1) to (1, -1) and from there to (-1, 1) cross y = 0 at their midpoints.
    // The two kept corners plus these two cuts make four points.
    ASSERT_TRUE(ClipPolygonAgainstPlane(3, triangle, keepAboveZero, outCount, out, newCount, newPoints));
    EXPECT_EQ(outCount, 4);
    ASSERT_EQ(newCount, 2);
    ExpectNear(newPoints[0], Vector3f(0.5f, 0, 0));
    ExpectNear(newPoints[1], Vector3f(0, 0, 0));
    for (int i = 0; i < outCount; ++i)
        EXPECT_GE(out[i].y, 0.0f);

    // The new points of a second polygon follow those of the first.
    ASSERT_TRUE(ClipPolygonAgainstPlane(3, triangle, keepAboveZero, outCount, out, newCount, newPoints));
    EXPECT_EQ(newCount, 4);

    const Plane keepAboveTwo(Vector3f(0, 1, 0), -2.0f);
    newCount = 0;
    EXPECT_FALSE(ClipPolygonAgainstPlane(3, triangle, keepAboveTwo, outCount, out, newCount, newPoints));
    EXPECT_EQ(outCount, 0);
    // Fewer than three corners make no polygon: the call fails and reports no points, although the
    // plane itself would keep part of the input.
    EXPECT_FALSE(ClipPolygonAgainstPlane(2, triangle, keepAboveZero, outCount, out, newCount, newPoints));
    EXPECT_EQ(outCount, 0);
}

TEST(IntersectionTest, ScreenBoundsOfClippedPolygonsStayOnScreen)
{
    // A triangle and a quad in front of the plane z >= 0 (identity "projection").
    const Vector3f vertices[] = {{-0.5f, -0.5f, 1}, {0.5f, -0.5f, 1}, {0, 0.25f, 1}, {-3, 0, 2},
                                 {3, 0, 2},         {3, 0.5f, -2},    {-3, 0.5f, -2}};
    const uint8_t counts[] = {3, 4};
    const Plane front(Vector3f(0, 0, 1), 0.0f);
    // Starting with minimum and maximum swapped at infinity lets the first point set both.
    MinMaxAABB bounds(Vector3f::infinity, -Vector3f::infinity);
    CalculateClippedPolygonsScreenBounds(vertices, counts, 1, front, Matrix4x4f::CreateIdentity(), bounds);
    ExpectNear(bounds.m_Min, Vector3f(-0.5f, -0.5f, 1));
    ExpectNear(bounds.m_Max, Vector3f(0.5f, 0.25f, 1));

    // The quad runs from z = 2 to z = -2 and is cut halfway, at z = 0 and y = 0.25. Its x of -3
    // and 3 is held to -1 and 1, while z keeps its 0 to 2.
    CalculateClippedPolygonsScreenBounds(vertices, counts, 2, front, Matrix4x4f::CreateIdentity(), bounds);
    ExpectNear(bounds.m_Min, Vector3f(-1, -0.5f, 0)); // x kept on screen, z left alone
    ExpectNear(bounds.m_Max, Vector3f(1, 0.25f, 2));
}

TEST(IntersectionTest, TheFrustumHullIsClippedToTheBoxAndExtrudedAgainstTheLight)
{
    const MinMaxAABB box(Vector3f(-4, -4, -4), Vector3f(4, 4, 4));
    const Vector3f lightDirection(0, -1, 0);
    Vector3f corners[8];

    struct Case
    {
        const char* name;
        AABB frustum;
        size_t pointCount; // 0: only the bounds are checked
    };
    const Case cases[] = {
        {"inside", AABB(Vector3f::zero, Vector3f::one), 48},
        {"outside", AABB(Vector3f(10, 0, 0), Vector3f::one), 0},
        {"straddling", AABB(Vector3f(4, 0, 0), Vector3f(2, 1, 1)), 0},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        // A box's corners serve as the frustum, which makes the clipped result easy to foresee.
        GetMinMaxAABBCorners(MinMaxAABB(c.frustum), corners);
        dynamic_array<Vector3f> hull;
        ClipFrustumToBoxAndExtrude(corners, lightDirection, box, hull);
        if (c.pointCount != 0)
        {
            EXPECT_EQ(hull.size(), c.pointCount);
        }
        // Recognises the "outside" case by its centre: it spans x from 9 to 11, past the box's
        // limit of 4, so nothing may be left.
        if (c.frustum.m_Center.x == 10.0f)
            EXPECT_TRUE(hull.empty());
        else
            EXPECT_FALSE(hull.empty());
        for (size_t i = 0; i < hull.size(); ++i)
        {
            EXPECT_TRUE(IsPointInsideAABB(AABB(Vector3f::zero, Vector3f(4.001f, 4.001f, 4.001f)), hull[i])) << i;
            // Each point is followed by where it leaves the box towards the light.
            if (i % 2 == 1)
            {
                // The light points down, so going towards it means going up until the box's top at
                // y = 4, with x and z unchanged.
                EXPECT_FLOAT_EQ(hull[i].y, 4.0f);
                EXPECT_FLOAT_EQ(hull[i].x, hull[i - 1].x);
                EXPECT_FLOAT_EQ(hull[i].z, hull[i - 1].z);
            }
        }
    }
}
