/*
 * Handles boxes as centre and extent, one axis at a time, so no corner is ever built.
 */
#include "Runtime/Core/Math/AABB.h"

#include "Runtime/Core/Math/Matrix4x4f.h"

#include <cmath>

void TransformAABB(const AABB& box, const Matrix4x4f& m, AABB& out)
{
    const Vector3f e = box.m_Extent;
    Vector3f extent;
    // Absolute matrix terms give the reach of the furthest corner along each axis: a quarter turn
    // about z changes extents (1, 2, 3) to (2, 1, 3).
    for (int r = 0; r < 3; ++r)
        extent[r] = std::fabs(m.Get(r, 0)) * e.x + std::fabs(m.Get(r, 1)) * e.y + std::fabs(m.Get(r, 2)) * e.z;
    out.m_Center = m.MultiplyPoint3(box.m_Center);
    out.m_Extent = extent;
}

bool IntersectAABBAABBInclusive(const AABB& a, const AABB& b)
{
    // The negated <= makes a NaN on any axis count as no overlap.
    for (int i = 0; i < 3; ++i)
        if (!(std::fabs(b.m_Center[i] - a.m_Center[i]) <= a.m_Extent[i] + b.m_Extent[i]))
            return false;
    return true;
}

void CalculateClosestPoint(const Vector3f& point, const AABB& box, Vector3f& outPoint, float& outSqrDistance)
{
    Vector3f offset = point - box.m_Center;
    float sqrDistance = 0.0f;
    for (int i = 0; i < 3; ++i)
    {
        const float e = box.m_Extent[i];
        if (offset[i] < -e)
        {
            const float d = offset[i] + e;
            sqrDistance += d * d;
            offset[i] = -e;
        }
        else if (offset[i] > e)
        {
            const float d = offset[i] - e;
            sqrDistance += d * d;
            offset[i] = e;
        }
    }
    // Returns the caller's exact point, without the rounding that subtracting and re-adding the
    // centre could bring.
    if (sqrDistance == 0.0f)
    {
        outPoint = point;
        outSqrDistance = 0.0f;
    }
    else
    {
        outPoint = box.m_Center + offset;
        outSqrDistance = sqrDistance;
    }
}
