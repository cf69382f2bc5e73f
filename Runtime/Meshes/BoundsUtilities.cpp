/*
 * Measures, tests and transforms axis-aligned boxes. Transforms by position and rotation work on
 * centre and extent through the absolute rotation matrix, while transforms by a full matrix move
 * all eight corners and enclose them again. Either way the result is axis-aligned, so a turned box
 * usually grows, and turning it back does not restore the original size.
 */
#include "Runtime/Meshes/BoundsUtilities.h"

#include "Runtime/Core/Math/Matrix3x3f.h"
#include "Runtime/Core/Math/Matrix4x4f.h"
#include "Runtime/Core/Math/Quaternionf.h"
#include "Runtime/Core/Math/Rotations.h"

#include <cmath>

namespace
{
// centre = r x centre, extent = |r| x extent.
void RotateAABB(const Matrix3x3f& r, const Vector3f& center, const Vector3f& extent, AABB& out)
{
    // Kept in a local so the whole input extent is read before out is written. A cube of extent 1
    // turned 45 degrees about z gets x and y extents of about 1.414 and keeps 1 in z.
    Vector3f e;
    for (int row = 0; row < 3; ++row)
        e[row] = std::fabs(r.Get(row, 0)) * extent.x + std::fabs(r.Get(row, 1)) * extent.y +
                 std::fabs(r.Get(row, 2)) * extent.z;
    out.m_Center = r.MultiplyVector3(center);
    out.m_Extent = e;
}
} // namespace

float CalculateSqrDistancePointAABB(const Vector3f& point, const AABB& box)
{
    float sum = 0.0f;
    for (int i = 0; i < 3; ++i)
    {
        const float d = point[i] - box.m_Center[i];
        const float e = box.m_Extent[i];
        // An axis on which the point lies within the box adds nothing. With the point at 0, centre
        // 10 and extent 1, d is -10 and the axis adds (-9)^2 = 81.
        if (d < -e)
            sum += (d + e) * (d + e);
        else if (d > e)
            sum += (d - e) * (d - e);
    }
    return sum;
}

bool IsPointInsideAABB(const AABB& box, const Vector3f& point)
{
    const Vector3f min = box.GetMin(), max = box.GetMax();
    for (int i = 0; i < 3; ++i)
        if (!(point[i] >= min[i] && point[i] <= max[i]))
            return false;
    return true;
}

bool IsAABBInsideAABB(const AABB& inner, const AABB& outer)
{
    const Vector3f innerMin = inner.GetMin(), innerMax = inner.GetMax();
    const Vector3f outerMin = outer.GetMin(), outerMax = outer.GetMax();
    for (int i = 0; i < 3; ++i)
        if (innerMin[i] < outerMin[i] || innerMax[i] > outerMax[i])
            return false;
    return true;
}

void GetAABBCorners(const AABB& box, Vector3f outCorners[8])
{
    const Vector3f lo = box.GetMin(), hi = box.GetMax();
    // Bits 0, 1 and 2 of the index choose the maximum in x, y and z: corner 5 is (hi.x, lo.y,
    // hi.z).
    for (int i = 0; i < 8; ++i)
        outCorners[i] = Vector3f((i & 1) ? hi.x : lo.x, (i & 2) ? hi.y : lo.y, (i & 4) ? hi.z : lo.z);
}

void GetMinMaxAABBCorners(const MinMaxAABB& box, Vector3f outCorners[8])
{
    const Vector3f& lo = box.m_Min;
    const Vector3f& hi = box.m_Max;
    const float zs[2] = {lo.z, hi.z};
    for (int face = 0; face < 2; ++face)
    {
        // Neighbouring entries share an edge, so corners 2 and 3 of each face are swapped compared
        // with GetAABBCorners; the two orders are not interchangeable.
        Vector3f* c = outCorners + 4 * face;
        c[0] = Vector3f(lo.x, lo.y, zs[face]);
        c[1] = Vector3f(hi.x, lo.y, zs[face]);
        c[2] = Vector3f(hi.x, hi.y, zs[face]);
        c[3] = Vector3f(lo.x, hi.y, zs[face]);
    }
}

void TransformAABBByPositionRotation(const AABB& box, const Vector3f& position, const Quaternionf& rotation, AABB& out)
{
    Matrix3x3f r;
    QuaternionToMatrix(rotation, r);
    RotateAABB(r, box.m_Center, box.m_Extent, out);
    // Added after the rotation, which turns the centre about the origin.
    out.m_Center += position;
}

void InverseTransformAABB(const AABB& box, const Vector3f& position, const Quaternionf& rotation, AABB& out)
{
    Matrix3x3f r;
    // The conjugate is the inverse only for a unit quaternion. The position comes off before
    // rotating, the reverse of the forward order.
    QuaternionToMatrix(Conjugate(rotation), r);
    RotateAABB(r, box.m_Center - position, box.m_Extent, out);
}

void TransformAABBByCorners(const AABB& box, const Matrix4x4f& matrix, AABB& out)
{
    Vector3f corners[8];
    GetAABBCorners(box, corners);
    // Starts inside out, so the first corner sets both ends.
    MinMaxAABB bounds(Vector3f::infinity, -Vector3f::infinity);
    for (const Vector3f& corner : corners)
        bounds.Encapsulate(matrix.MultiplyPoint3(corner));
    out = ToAABB(bounds);
}

void TransformMinMaxAABB(const MinMaxAABB& box, const Matrix4x4f& matrix, MinMaxAABB& out)
{
    Vector3f corners[8];
    GetMinMaxAABBCorners(box, corners);
    MinMaxAABB bounds(Vector3f::infinity, -Vector3f::infinity);
    for (const Vector3f& corner : corners)
        bounds.Encapsulate(matrix.MultiplyPoint3(corner));
    out = bounds;
}
