/*
 * Checks the geometry helpers that the navigation mesh queries rest on, with weight on borderline
 * input: a point on an edge, polygons that only touch, a zero-length segment, a height just
 * outside a triangle. The first cases use small hand-placed shapes whose answers can be worked out
 * on paper. The last one draws thousands of polygon pairs from a fixed seed and holds the prepared
 * overlap test to the answer of the plain one.
 */
#include "Runtime/Navigation/NavMeshGeometry.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>

namespace
{
TEST(NavMeshGeometry, ClosestPointOnTriangleTakesVertexOrFootPoint)
{
    const float a[3] = {0, 0, 0}, b[3] = {2, 0, 0}, c[3] = {0, 0, 2};
    float out[3];
    const float nearB[3] = {3, 1, -1};
    ClosestPointOnTriangle(out, nearB, a, b, c);
    EXPECT_EQ(2.0f, out[0]);
    EXPECT_EQ(0.0f, out[1]);
    EXPECT_EQ(0.0f, out[2]);
    const float above[3] = {0.5f, 3.0f, 0.5f};
    ClosestPointOnTriangle(out, above, a, b, c);
    EXPECT_FLOAT_EQ(0.5f, out[0]);
    EXPECT_FLOAT_EQ(0.0f, out[1]);
    EXPECT_FLOAT_EQ(0.5f, out[2]);
}

TEST(NavMeshGeometry, ClosestHeightOnTriangleHasATolerance)
{
    const float a[3] = {0, 1, 0}, b[3] = {0, 1, 2}, c[3] = {2, 1, 0};
    float h = 0;
    // The two points straddle the accepted margin past the edge x = 0: 0.00001 outside still gets
    // a height, 0.001 outside does not.
    const float justOutside[3] = {-1e-5f, 0, 1};
    EXPECT_TRUE(ClosestHeightOnTriangle(justOutside, a, b, c, h));
    EXPECT_FLOAT_EQ(1.0f, h);
    const float farther[3] = {-1e-3f, 0, 1};
    EXPECT_FALSE(ClosestHeightOnTriangle(farther, a, b, c, h));
}

TEST(NavMeshGeometry, PointOnAnEdgeIsInside)
{
    // Stored winding: +z first.
    const float quad[12] = {0, 0, 0, 0, 0, 1, 1, 0, 1, 1, 0, 0};
    const float onEdge[3] = {0, 0, 0.5f};
    const float outside[3] = {-0.01f, 0, 0.5f};
    EXPECT_TRUE(PointInConvexPolygon2D(onEdge, quad, 4));
    EXPECT_FALSE(PointInConvexPolygon2D(outside, quad, 4));
}

TEST(NavMeshGeometry, SegmentInsidePolygonHasNoLeavingEdge)
{
    const float quad[12] = {0, 0, 0, 0, 0, 4, 4, 0, 4, 4, 0, 0};
    const float p0[3] = {1, 0, 1}, p1[3] = {2, 0, 2};
    float tmin, tmax;
    int segMin, segMax;
    EXPECT_TRUE(IntersectSegmentPolygon2D(p0, p1, quad, 4, tmin, tmax, segMin, segMax));
    EXPECT_EQ(0.0f, tmin);
    EXPECT_EQ(1.0f, tmax);
    EXPECT_EQ(-1, segMax);
    // From x = 1 to x = 6 the segment leaves the square at x = 4, after 3 of its 5 units, so tmax
    // is 0.6.
    const float q1[3] = {6, 0, 1};
    EXPECT_TRUE(IntersectSegmentPolygon2D(p0, q1, quad, 4, tmin, tmax, segMin, segMax));
    EXPECT_FLOAT_EQ(0.6f, tmax);
    EXPECT_EQ(2, segMax); // the +x edge
}

TEST(NavMeshGeometry, ZeroLengthSegmentHasParameterZero)
{
    const float p[3] = {3, 0, 4}, a[3] = {0, 5, 0};
    // t starts at a value no clamped parameter can have, so the check below proves that it was
    // written. The height difference of 5 stays out of the distance: 3 * 3 + 4 * 4 = 25.
    float t = 7;
    EXPECT_FLOAT_EQ(25.0f, DistancePointSegmentSqr2D(p, a, a, t));
    EXPECT_EQ(0.0f, t);
}

TEST(NavMeshGeometry, SharedEdgeIsNoOverlapButASliverIs)
{
    const float a[12] = {0, 0, 0, 0, 0, 1, 1, 0, 1, 1, 0, 0};
    const float touching[12] = {1, 0, 0, 1, 0, 1, 2, 0, 1, 2, 0, 0};
    const float overlapping[12] = {0.999f, 0, 0, 0.999f, 0, 1, 2, 0, 1, 2, 0, 0};
    EXPECT_FALSE(OverlapPolygons2D(a, 4, touching, 4));
    EXPECT_TRUE(OverlapPolygons2D(a, 4, overlapping, 4));
}
// Outlines prepared once answer as the plain test does, touching, apart and
// overlapping, for either order: convex polygons of 3 to 6 vertices round
// random centres, many of them on a shared grid of edges.
TEST(NavMeshGeometry, PreparedOutlinesOverlapAsThePlainTestDoes)
{
    uint32_t seed = 11;
    // Shifting out the low 8 bits leaves 24, which a float holds exactly, so the result lies in
    // [0, 1).
    auto next = [&seed] { return float((seed = seed * 1664525u + 1013904223u) >> 8) / 16777216.0f; };
    auto make = [&](PolygonOutline2D& o)
    {
        const int n = 3 + int(next() * 4.0f) % 4;
        const float cx = std::floor(next() * 6.0f), cz = std::floor(next() * 6.0f);
        // About half the radii are 1 and half the turns 0; with whole-number centres this makes
        // shared corners and edges common, the case where the two tests could part.
        const float r = next() < 0.5f ? 1.0f : 0.5f + next(), turn = next() < 0.5f ? 0.0f : next() * 6.2831853f;
        for (int i = 0; i < n; ++i)
        {
            const float a = turn - 6.2831853f * float(i) / float(n); // clockwise in x-z, as tiles store them
            o.verts[i * 3] = cx + r * std::cos(a);
            o.verts[i * 3 + 1] = 0.0f;
            o.verts[i * 3 + 2] = cz + r * std::sin(a);
        }
        o.Prepare(n);
    };
    int overlaps = 0;
    for (int c = 0; c < 3000; ++c)
    {
        PolygonOutline2D a, b;
        make(a);
        make(b);
        const bool plain = OverlapPolygons2D(a.verts, a.count, b.verts, b.count);
        EXPECT_EQ(plain, OverlapOutlines2D(a, b)) << c;
        EXPECT_EQ(OverlapPolygons2D(b.verts, b.count, a.verts, a.count), OverlapOutlines2D(b, a)) << c;
        overlaps += plain;
    }
    // Both answers must turn up more than 300 times in the 3000 pairs, or agreement would show
    // little.
    EXPECT_GT(overlaps, 300);
    EXPECT_LT(overlaps, 2700);
}

} // namespace
