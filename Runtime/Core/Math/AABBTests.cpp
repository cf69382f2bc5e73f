/*
 * Checks the box functions against values worked out independently: transformed corners for the
 * bounds, and hand-computed distances for overlap and closest point.
 */
#include "Runtime/Core/Math/AABB.h"

#include "Runtime/Core/Math/EulerAngles.h"
#include "Runtime/Core/Math/Matrix4x4f.h"

#include <gtest/gtest.h>

TEST(AABB, TransformBoundsTheTransformedCorners)
{
    const AABB box(Vector3f(1, 2, 3), Vector3f(1, 2, 0.5f));
    Matrix4x4f m;
    m.SetTRS(Vector3f(5, -1, 2), EulerToQuaternion(Vector3f(0.4f, 0.9f, -0.3f)), Vector3f(2, 1, 3));
    AABB out;
    TransformAABB(box, m, out);
    // Exact equality holds because TransformAABB gets the centre from this same call.
    EXPECT_EQ(out.m_Center, m.MultiplyPoint3(box.m_Center));
    const MinMaxAABB bounds(out);
    // Starts from a real corner, not from a default box, so that no point outside the set can
    // widen the bounds.
    MinMaxAABB corners(m.MultiplyPoint3(box.GetMin()), m.MultiplyPoint3(box.GetMin()));
    for (int i = 0; i < 8; ++i)
    {
        // The three low bits of i choose max or min for x, y and z; i = 5 gives max x, min y, max
        // z.
        const Vector3f corner(i & 1 ? box.GetMax().x : box.GetMin().x, i & 2 ? box.GetMax().y : box.GetMin().y,
                              i & 4 ? box.GetMax().z : box.GetMin().z);
        corners.Encapsulate(m.MultiplyPoint3(corner));
    }
    // The sum of absolute values is the tight box of the transformed corners.
    EXPECT_TRUE(CompareApproximately(bounds.m_Min, corners.m_Min, 1e-5f));
    EXPECT_TRUE(CompareApproximately(bounds.m_Max, corners.m_Max, 1e-5f));
}

TEST(AABB, InclusiveIntersection)
{
    const AABB a(Vector3f(0, 0, 0), Vector3f(1, 1, 1));
    EXPECT_TRUE(IntersectAABBAABBInclusive(a, AABB(Vector3f(2, 0, 0), Vector3f(1, 1, 1)))); // touching
    // The centres are 2.001 apart but the extents add up to 2.
    EXPECT_FALSE(IntersectAABBAABBInclusive(a, AABB(Vector3f(2.001f, 0, 0), Vector3f(1, 1, 1))));
    EXPECT_FALSE(IntersectAABBAABBInclusive(a, AABB(Vector3f(0, 0, -3), Vector3f(1, 1, 1))));
    EXPECT_TRUE(IntersectAABBAABBInclusive(a, AABB(Vector3f(0.5f, 0.5f, 0.5f), Vector3f(0.1f, 0.1f, 0.1f))));
}

TEST(AABB, ClosestPoint)
{
    // Spans 0 to 2 in x, -1 to 3 in y and -2 to 4 in z.
    const AABB box(Vector3f(1, 1, 1), Vector3f(1, 2, 3));
    Vector3f p;
    float d = -1.0f;
    CalculateClosestPoint(Vector3f(1.5f, 0, 3.9f), box, p, d);
    EXPECT_EQ(p, Vector3f(1.5f, 0, 3.9f));
    EXPECT_EQ(d, 0.0f);
    // x is 3 past its maximum and z is 2 below its minimum, giving 9 + 4; y is inside and adds
    // nothing.
    CalculateClosestPoint(Vector3f(5, 1, -4), box, p, d);
    EXPECT_EQ(p, Vector3f(2, 1, -2));
    EXPECT_EQ(d, 9.0f + 4.0f);
    CalculateClosestPoint(Vector3f(2, 3, 4), box, p, d); // on the corner
    EXPECT_EQ(p, Vector3f(2, 3, 4));
    EXPECT_EQ(d, 0.0f);
}
