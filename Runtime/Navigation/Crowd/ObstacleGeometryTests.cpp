/*
 * Checks the slab cuts, hulls, pushed edges, penetration depths and extents against values that
 * can be worked out by hand. Tables of cases feed one function at a time, with results preset to
 * impossible values where an unwritten output would otherwise go unnoticed. Box tests get their
 * corners from ComputeBoxCorners, so they also hold that numbering and the edge table in
 * SliceBoxCorners together.
 */
#include "Runtime/Navigation/Crowd/ObstacleGeometry.h"

#include "Runtime/Navigation/NavMeshGeometry.h"

#include <gtest/gtest.h>

#include <cmath>
#include <vector>

namespace ObstacleGeometryTests
{
const float kUp[3] = {0, 1, 0};
const float kX[3] = {1, 0, 0};
const float kZ[3] = {0, 0, 1};

// One cut and its expected outcome. p and rho are compared only when result is not 0, and q only
// when it is 2; elsewhere they are fillers.
struct CapsuleCase
{
    const char* name;
    float centre[3];
    float size[3];
    float axisY[3];
    float yMin, yMax;
    int result;
    float p[2], q[2], rho;
};

// Expected cuts worked out by hand from the capsule's end points and radius.
TEST(ObstacleSlices, SliceCapsuleGivesDiscsAndSegmentsOfTheSlab)
{
    // In the out-of-reach row the gap is 0.5 + 0.1 = 0.6, more than the radius. Through the middle
    // the result is a segment even though both ends project to one point. The reversed axis is
    // level, so it is not flipped and p and q trade places.
    const CapsuleCase cases[] = {
        // Upright, r 0.5, ends at y 0.5 and 1.5; slab ends 0.3 below the bottom end.
        {"above the bottom cap", {0, 1, 0}, {0.5f, 1, 0.5f}, {0, 1, 0}, -2, 0.2f, 1, {0, 0}, {0, 0}, 0.4f},
        {"out of reach below", {0, 1, 0}, {0.5f, 1, 0.5f}, {0, 1, 0}, -2, -0.1f, 0, {0, 0}, {0, 0}, 0},
        {"below the top cap", {2, 1, 3}, {0.5f, 1, 0.5f}, {0, 1, 0}, 1.8f, 4, 1, {2, 3}, {0, 0}, 0.4f},
        {"through the middle", {0, 1, 0}, {0.5f, 1, 0.5f}, {0, 1, 0}, 0.8f, 1.2f, 2, {0, 0}, {0, 0}, 0.5f},
        // Lying along x: r 0.5, half length 1.5.
        {"lying flat", {0, 1, 0}, {0.5f, 2, 0.5f}, {1, 0, 0}, 0, 2, 2, {-1.5f, 0}, {1.5f, 0}, 0.5f},
        {"lying flat, axis reversed", {0, 1, 0}, {0.5f, 2, 0.5f}, {-1, 0, 0}, 0, 2, 2, {1.5f, 0}, {-1.5f, 0}, 0.5f},
    };
    for (const CapsuleCase& c : cases)
    {
        ObstaclePoint2D p{99, 99}, q{99, 99};
        float rho = -1;
        const int result = SliceCapsule(p, q, rho, c.centre, c.size, c.axisY, c.yMin, c.yMax);
        ASSERT_EQ(c.result, result) << c.name;
        if (result == 0)
            continue;
        EXPECT_NEAR(c.p[0], p.x, 1e-6f) << c.name;
        EXPECT_NEAR(c.p[1], p.z, 1e-6f) << c.name;
        EXPECT_NEAR(c.rho, rho, 1e-6f) << c.name;
        if (result == 2)
        {
            EXPECT_NEAR(c.q[0], q.x, 1e-6f) << c.name;
            EXPECT_NEAR(c.q[1], q.z, 1e-6f) << c.name;
        }
    }
}

TEST(ObstacleSlices, TheDiscShrinksWithTheGap)
{
    // The lower cap's centre is at y = 0.5, so a slab ending at 0.5 - gap misses it by exactly
    // gap. A gap of 0.3 leaves a disc of sqrt(0.25 - 0.09) = 0.4.
    const float centre[3] = {0, 1, 0}, size[3] = {0.5f, 1, 0.5f};
    // Starts above the radius of 0.5 so that the first disc passes the comparison too.
    float last = 1.0f;
    for (float gap : {0.05f, 0.1f, 0.2f, 0.3f, 0.4f, 0.49f})
    {
        ObstaclePoint2D p, q;
        float rho;
        ASSERT_EQ(1, SliceCapsule(p, q, rho, centre, size, kUp, -3, 0.5f - gap));
        EXPECT_NEAR(std::sqrt(0.25f - gap * gap), rho, 1e-6f);
        EXPECT_LT(rho, last);
        last = rho;
    }
}

// points counts the raw output of the slice, before the hull merges those that coincide.
struct BoxCase
{
    const char* name;
    float yMin, yMax;
    int points;
};

TEST(ObstacleSlices, SliceBoxCornersCrossesEdgesStrictlyInsideTheSlab)
{
    // Box around (0, 1, 0), half sizes (1, 1, 2): corners at y 0 and 2.
    const float centre[3] = {0, 1, 0}, half[3] = {1, 1, 2};
    float corners[24];
    ComputeBoxCorners(corners, centre, half, kX, kUp, kZ);
    // With the slab's top at 2, the corners at y = 2 are not strictly inside, and the vertical
    // edges cross only at y = 1, hence four points instead of eight.
    const BoxCase cases[] = {
        {"through the middle", 0.5f, 1.5f, 8}, // four vertical edges, each at yMax then yMin
        {"touching the top face", 1.0f, 2.0f, 4},
        {"holding the whole box", -1.0f, 3.0f, 8}, // the corners themselves
        {"above the box", 2.5f, 3.0f, 0},
    };
    for (const BoxCase& c : cases)
    {
        ObstaclePoint2D out[kMaxBoxSlicePoints];
        const int n = SliceBoxCorners(out, corners, 8, c.yMin, c.yMax);
        ASSERT_EQ(c.points, n) << c.name;
        for (int i = 0; i < n; ++i)
        {
            // The walls are vertical, so whatever the height of the cut, its points fall on the
            // four footprint corners.
            EXPECT_FLOAT_EQ(1.0f, std::fabs(out[i].x)) << c.name;
            EXPECT_FLOAT_EQ(2.0f, std::fabs(out[i].z)) << c.name;
        }
        ObstaclePoint2D hull[kMaxBoxSlicePoints];
        // Eight points on four places must reduce to four, and an empty slice must give an empty
        // hull.
        EXPECT_EQ(n ? 4 : 0, ConvexHull2D(hull, out, n)) << c.name;
    }
    // The first crossing is edge (1, 3) at yMax, then at yMin.
    ObstaclePoint2D out[kMaxBoxSlicePoints];
    SliceBoxCorners(out, corners, 8, 0.5f, 1.5f);
    EXPECT_FLOAT_EQ(1.0f, out[0].x);
    EXPECT_FLOAT_EQ(-2.0f, out[0].z);
    // A corner count other than 8 is refused even though the array is complete.
    EXPECT_EQ(0, SliceBoxCorners(out, corners, 7, 0.5f, 1.5f));
}

TEST(ObstacleSlices, ConvexHullIsClockwiseAndDropsRepeatsAndCollinearPoints)
{
    // A 2 by 2 square in which (0,0) and (2,2) come twice, (1,0) and (1,2) lie on its sides and
    // (1,1) is inside, so four points must survive.
    const ObstaclePoint2D pts[] = {{0, 0}, {1, 0}, {2, 0}, {2, 2}, {0, 2}, {1, 1}, {2, 2}, {0, 0}, {1, 2}};
    ObstaclePoint2D hull[kMaxBoxSlicePoints];
    const int n = ConvexHull2D(hull, pts, 9);
    ASSERT_EQ(4, n);
    // Clockwise with x right and z up: the signed area is negative.
    float area = 0;
    for (int i = 0; i < n; ++i)
    {
        const ObstaclePoint2D& a = hull[i];
        const ObstaclePoint2D& b = hull[(i + 1) % n];
        area += a.x * b.z - b.x * a.z;
    }
    // The sum is twice the signed area: -2 * 4 = -8.
    EXPECT_FLOAT_EQ(-8.0f, area);
    EXPECT_EQ(0, ConvexHull2D(hull, pts, 0));
}

TEST(ObstacleSlices, OffsetEdgesOfAClockwiseHullPointOutwards)
{
    const float centre[3] = {0, 1, 0}, half[3] = {1, 1, 1};
    float corners[24];
    ComputeBoxCorners(corners, centre, half, kX, kUp, kZ);
    // Two points per edge, because neighbouring edges separate once pushed.
    ObstaclePoint2D edges[2 * kMaxBoxSlicePoints], hull[kMaxBoxSlicePoints];
    const int n = ExpandedBoxHull(edges, hull, corners, 0.5f, 1.5f, 0.25f);
    ASSERT_EQ(4, n);
    for (int i = 0; i < n; ++i)
    {
        // Each pushed edge lies 1.25 from the centre on its side.
        const float mx = (edges[2 * i].x + edges[2 * i + 1].x) * 0.5f;
        const float mz = (edges[2 * i].z + edges[2 * i + 1].z) * 0.5f;
        // Each midpoint lies on the x or z axis, so one term is 0 and the other is 1 + 0.25.
        // Pushing the wrong way would give 0.75.
        EXPECT_NEAR(1.25f, std::fabs(mx) + std::fabs(mz), 1e-6f);
    }
    // The box ends at y = 2, so a slab from 3 to 4 has nothing to cut.
    EXPECT_EQ(0, ExpandedBoxHull(edges, hull, corners, 3, 4, 0.25f));
}

TEST(ObstaclePenetration, DepthsOfAgentsAgainstBoxesAndCapsules)
{
    const float centre[3] = {0, 0, 0}, half[3] = {1, 1, 1};
    float corners[24];
    ComputeBoxCorners(corners, centre, half, kX, kUp, kZ);
    // The depth of a centre inside the box includes the whole radius; outside it is the radius
    // less the distance to the edge. For z = -0.9 that is 0.1 + 0.5, for x = 1.2 it is 0.3 - 0.2.
    struct Case
    {
        float x, z, radius;
        bool hit;
        float depth;
    } cases[] = {
        {0.5f, 0.2f, 0.3f, true, 0.8f},  // inside: 0.5 to the x = 1 edge, plus the radius
        {1.2f, 0.0f, 0.3f, true, 0.1f},  // outside, overlapping by 0.1
        {1.4f, 0.0f, 0.3f, false, 0.0f}, // clear of it
        {0.0f, -0.9f, 0.5f, true, 0.6f}, // inside near the z = -1 edge
    };
    for (const Case& c : cases)
    {
        const float agent[3] = {c.x, -0.5f, c.z};
        // Preset to -1 so that a miss must be seen to write 0.
        float depth = -1;
        EXPECT_EQ(c.hit, BoxCirclePenetration(depth, corners, agent, c.radius, -0.5f, 1.5f)) << c.x;
        EXPECT_NEAR(c.depth, depth, 1e-5f) << c.x;
    }
    const float capCentre[3] = {0, 1, 0}, size[3] = {0.5f, 1, 0.5f};
    const float agent[3] = {0.8f, 0, 0};
    float depth = 0;
    // The slab holds the whole axis, so this goes through the zero-length segment: 0.8 - 0.5 - 0.5
    // = -0.2.
    EXPECT_TRUE(CapsuleCirclePenetration(depth, capCentre, size, kUp, agent, 0.5f, 0, 2));
    EXPECT_NEAR(0.2f, depth, 1e-6f);
    const float far[3] = {1.2f, 0, 0};
    EXPECT_FALSE(CapsuleCirclePenetration(depth, capCentre, size, kUp, far, 0.5f, 0, 2));
    // depth still held 0.2 from the hit above, so the miss has to reset it.
    EXPECT_EQ(0.0f, depth);
}

TEST(ObstacleExtents, CapsuleAndBoxExtentsFollowTheirAxes)
{
    const float size[3] = {0.5f, 2, 0.5f};
    float e[3];
    // The third argument is the unused x axis; the fourth gives the direction of the capsule.
    // Along x the extent is 1.5 + 0.5 = 2, across it the radius alone.
    CapsuleExtents(e, size, kUp, kX); // lying along x: h 1.5
    EXPECT_FLOAT_EQ(2.0f, e[0]);
    EXPECT_FLOAT_EQ(0.5f, e[1]);
    EXPECT_FLOAT_EQ(0.5f, e[2]);
    const float s = std::sqrt(0.5f);
    // A turn of 45 degrees about y. Both level axes add s to x and to z, giving 2 * s, about 1.41,
    // while y keeps its half size of 2.
    const float ax[3] = {s, 0, s}, az[3] = {-s, 0, s};
    const float half[3] = {1, 2, 1};
    BoxExtents(e, half, ax, kUp, az);
    EXPECT_FLOAT_EQ(2 * s, e[0]);
    EXPECT_FLOAT_EQ(2.0f, e[1]);
    EXPECT_FLOAT_EQ(2 * s, e[2]);
}
} // namespace ObstacleGeometryTests
