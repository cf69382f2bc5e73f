/*
 * Checks the box helpers in BoundsUtilities.h in two ways. Distances, containment and corner order
 * are compared with values worked out by hand for one fixed box. The transforms are compared with
 * each other over random matrices, with the path through the corners as the reference, and a
 * rotated box is then sent back to see that it still covers where it started.
 */
#include "Runtime/Core/Math/EulerAngles.h"
#include "Runtime/Core/Math/Matrix4x4f.h"
#include "Runtime/Core/Math/Quaternionf.h"
#include "Runtime/Meshes/BoundsUtilities.h"
#include "Runtime/Meshes/VectorExpectations.h"

#include <gtest/gtest.h>

#include <random>

namespace
{
// Centre and half-size, so the box runs from (0, 1.5, 1) to (2, 2.5, 5); the expected values below
// follow from these two corners.
const AABB kBox(Vector3f(1, 2, 3), Vector3f(1, 0.5f, 2));
} // namespace

TEST(BoundsUtilitiesTest, DistancesAndContainment)
{
    struct Case
    {
        const char* name;
        Vector3f point;
        float sqrDistance;
    };
    // The last point lies 1 past the maximum corner (2, 2.5, 5) on every axis, which gives 1 + 1 +
    // 1; the one before it is 2 past x = 2, which gives 4.
    const Case cases[] = {
        {"centre", Vector3f(1, 2, 3), 0.0f},
        {"on a face", Vector3f(2, 2, 3), 0.0f},
        {"on a corner", Vector3f(0, 1.5f, 1), 0.0f},
        {"beside a face", Vector3f(4, 2, 3), 4.0f},
        {"beyond a corner", Vector3f(3, 3.5f, 6), 1.0f + 1.0f + 1.0f},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        EXPECT_FLOAT_EQ(CalculateSqrDistancePointAABB(c.point, kBox), c.sqrDistance);
        EXPECT_EQ(IsPointInsideAABB(kBox, c.point), c.sqrDistance == 0.0f);
        Vector3f closest;
        // No squared distance is negative, so an output left unwritten fails the check.
        float sqr = -1.0f;
        CalculateClosestPoint(c.point, kBox, closest, sqr);
        EXPECT_FLOAT_EQ(sqr, c.sqrDistance);
        if (c.sqrDistance == 0.0f)
        {
            EXPECT_EQ(closest, c.point);
        }
    }

    EXPECT_TRUE(IsAABBInsideAABB(kBox, kBox));
    EXPECT_TRUE(IsAABBInsideAABB(AABB(Vector3f(1, 2, 3), Vector3f(0.5f, 0.5f, 0.5f)), kBox));
    // Same size but moved by 0.1, so its maximum x of 2.1 passes 2.
    EXPECT_FALSE(IsAABBInsideAABB(AABB(Vector3f(1.1f, 2, 3), Vector3f(1, 0.5f, 2)), kBox));
    EXPECT_FALSE(IsAABBInsideAABB(AABB(Vector3f(1, 2, 3), Vector3f(2, 2, 2)), kBox));
}

TEST(BoundsUtilitiesTest, CornerOrders)
{
    Vector3f corners[8];
    GetAABBCorners(kBox, corners);
    // The index works as bits here: 1 selects the maximum x, 2 the maximum y and 4 the maximum z.
    // The MinMaxAABB version below walks around each z face instead, so indices 2 and 3 trade
    // places, as do 6 and 7.
    EXPECT_EQ(corners[0], kBox.GetMin());
    EXPECT_EQ(corners[1], Vector3f(2, 1.5f, 1));
    EXPECT_EQ(corners[2], Vector3f(0, 2.5f, 1));
    EXPECT_EQ(corners[4], Vector3f(0, 1.5f, 5));
    EXPECT_EQ(corners[7], kBox.GetMax());

    GetMinMaxAABBCorners(MinMaxAABB(kBox), corners);
    const Vector3f expected[8] = {{0, 1.5f, 1}, {2, 1.5f, 1}, {2, 2.5f, 1}, {0, 2.5f, 1},
                                  {0, 1.5f, 5}, {2, 1.5f, 5}, {2, 2.5f, 5}, {0, 2.5f, 5}};
    for (int i = 0; i < 8; ++i)
        EXPECT_EQ(corners[i], expected[i]) << i;
}

TEST(BoundsUtilitiesTest, TransformsAgreeWithTheTransformedCorners)
{
    std::mt19937 random(105);
    std::uniform_real_distribution<float> unit(-1.0f, 1.0f);
    for (int round = 0; round < 20; ++round)
    {
        SCOPED_TRACE(round);
        Matrix4x4f matrix;
        for (int row = 0; row < 3; ++row)
            for (int column = 0; column < 4; ++column)
                matrix.Get(row, column) = 3.0f * unit(random);
        // With this last row the matrix is affine, while the rows above may scale, shear or
        // mirror.
        matrix.Get(3, 0) = matrix.Get(3, 1) = matrix.Get(3, 2) = 0.0f;
        matrix.Get(3, 3) = 1.0f;
        const AABB box(Vector3f(unit(random), unit(random), unit(random)) * 4.0f,
                       Vector3f(std::fabs(unit(random)), std::fabs(unit(random)), std::fabs(unit(random))));

        AABB fast, byCorners;
        TransformAABB(box, matrix, fast);
        TransformAABBByCorners(box, matrix, byCorners);
        ExpectNear(fast.m_Center, byCorners.m_Center);
        ExpectNear(fast.m_Extent, byCorners.m_Extent);

        MinMaxAABB minMax;
        TransformMinMaxAABB(MinMaxAABB(box), matrix, minMax);
        ExpectNear(minMax.m_Min, byCorners.GetMin());
        ExpectNear(minMax.m_Max, byCorners.GetMax());

        const Vector3f position(unit(random), unit(random), unit(random));
        const Quaternionf rotation = EulerToQuaternion(Vector3f(unit(random), unit(random), unit(random)) * 3.0f);
        Matrix4x4f rigid;
        rigid.SetTRS(position, rotation, Vector3f::one);
        AABB moved, expected, back;
        TransformAABBByPositionRotation(box, position, rotation, moved);
        TransformAABB(box, rigid, expected);
        ExpectNear(moved.m_Center, expected.m_Center);
        ExpectNear(moved.m_Extent, expected.m_Extent);
        // The centre survives the round trip, but the extent may come back larger, so it is tested
        // by containment, with 0.999 leaving room for rounding.
        InverseTransformAABB(moved, position, rotation, back);
        ExpectNear(back.m_Center, box.m_Center);
        // The box of a rotated box only grows.
        EXPECT_TRUE(IsAABBInsideAABB(AABB(box.m_Center, box.m_Extent * 0.999f), back));
    }
}
