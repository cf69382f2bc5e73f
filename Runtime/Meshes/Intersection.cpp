/*
 * Tests boxes, spheres, rays, segments and triangles against one another and builds the corners,
 * bounding spheres and clipped polygons of frustums. Planes face inwards: a point is kept when its
 * signed distance is zero or more, and the plane tests and the polygon clipper both rest on that
 * sign. ClipFrustumToBoxAndExtrude joins the pieces: ClipPolygonAgainstPlane cuts the faces, with
 * CrossingPoint supplying new vertices, and GetRayAABBExitPoint then extends the points that
 * remain.
 */
#include "Runtime/Meshes/Intersection.h"

#include "Runtime/Core/Math/Matrix4x4f.h"
#include "Runtime/Meshes/BoundsUtilities.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <limits>

// ---- Boxes, spheres and planes ----

namespace
{
// How far the box reaches from its centre along the normal. Absolute values pick the corner
// furthest that way: normal (0.6, -0.8, 0) and extent (1, 2, 3) give 0.6 + 1.6 = 2.2.
float ProjectedExtent(const Vector3f& normal, const Vector3f& extent)
{
    return std::fabs(normal.x) * extent.x + std::fabs(normal.y) * extent.y + std::fabs(normal.z) * extent.z;
}

// A centre at -3 with a reach of 2.2 gives -0.8 and is behind, while a box that touches the plane
// is not.
bool BoxBehindPlane(const AABB& box, const Plane& plane)
{
    return plane.GetDistanceToPoint(box.m_Center) + ProjectedExtent(plane.normal, box.m_Extent) < 0.0f;
}
} // namespace

bool IntersectAABBAABB(const AABB& a, const AABB& b)
{
    // Written as a negated greater-than so that a NaN also counts as no overlap; the comparisons
    // in IntersectMinMaxAABB let a NaN through as an overlap.
    for (int i = 0; i < 3; ++i)
        if (!(a.m_Extent[i] + b.m_Extent[i] > std::fabs(b.m_Center[i] - a.m_Center[i])))
            return false;
    return true;
}

bool IntersectMinMaxAABB(const MinMaxAABB& a, const MinMaxAABB& b)
{
    for (int i = 0; i < 3; ++i)
        if (a.m_Min[i] > b.m_Max[i] || b.m_Min[i] > a.m_Max[i])
            return false;
    return true;
}

bool IntersectionMinMaxAABB(const MinMaxAABB& a, const MinMaxAABB& b, MinMaxAABB& out)
{
    if (!IntersectMinMaxAABB(a, b))
        return false;
    out = MinMaxAABB(Max(a.m_Min, b.m_Min), Min(a.m_Max, b.m_Max));
    return true;
}

bool IntersectAABBSphere(const AABB& box, const Vector3f& center, float radius)
{
    return CalculateSqrDistancePointAABB(center, box) < radius * radius;
}

bool IntersectAABBPlaneBounds(const AABB& box, const Plane* planes, int count)
{
    // Planes are tried one at a time, so a box outside near an edge where two planes meet can
    // still pass; false is proof of a miss, true is not proof of a hit.
    for (int i = 0; i < count; ++i)
        if (BoxBehindPlane(box, planes[i]))
            return false;
    return true;
}

bool IntersectAABBFrustum(const AABB& box, const Plane* planes)
{
    return IntersectAABBPlaneBounds(box, planes, 6);
}

bool IntersectAABBPlaneBoundsMasked(const AABB& box, const Plane* planes, uint32_t mask)
{
    // Stops past the highest set bit, so planes beyond it are not read: mask 5 tests planes 0 and
    // 2 and ends at i = 3, since 8 > 5.
    for (int i = 0; i < 32 && (uint64_t(1) << i) <= mask; ++i)
        if ((mask & (1u << i)) != 0 && BoxBehindPlane(box, planes[i]))
            return false;
    return true;
}

bool TestPlanesAABB(const Plane* planes, int count, const AABB& box)
{
    // One bit per plane, so 4 planes give 15. Shifting a 32-bit value by 32 is undefined, so
    // counts from 32 up take the full mask and the first 32 planes are tested.
    uint32_t mask;
    if (count == 6)
        mask = 63;
    else if (count <= 0)
        mask = 0;
    else if (count >= 32)
        mask = 0xFFFFFFFFu;
    else
        mask = (1u << count) - 1;
    return IntersectAABBPlaneBoundsMasked(box, planes, mask);
}

int PackPlanes(const Plane* planes, int count, Vector4f* out)
{
    if (count < 1)
        return 0;
    // Rounds up to a multiple of 4: 6 planes become 8, and the second group holds planes 4, 5, 5,
    // 5. Testing a plane twice cannot change the answer.
    const int packed = (count + 3) & ~3;
    for (int group = 0; group < packed / 4; ++group)
    {
        Vector4f* g = out + 4 * group;
        for (int lane = 0; lane < 4; ++lane)
        {
            const Plane& p = planes[std::min(4 * group + lane, count - 1)];
            g[0][lane] = p.normal.x;
            g[1][lane] = p.normal.y;
            g[2][lane] = p.normal.z;
            g[3][lane] = p.distance;
        }
    }
    return packed;
}

bool IntersectAABBPackedPlanes(const AABB& box, const Vector4f* packedPlanes, int packedCount)
{
    const Vector3f& c = box.m_Center;
    const Vector3f& e = box.m_Extent;
    // packedCount must be the value PackPlanes returned; passing the plain 6 would give 6 / 4 = 1
    // group and leave two planes out.
    for (int group = 0; group < packedCount / 4; ++group)
    {
        const Vector4f* g = packedPlanes + 4 * group;
        bool behind = false;
        for (int lane = 0; lane < 4; ++lane)
        {
            const float distance = g[0][lane] * c.x + g[1][lane] * c.y + g[2][lane] * c.z + g[3][lane];
            const float reach = std::fabs(g[0][lane]) * e.x + std::fabs(g[1][lane]) * e.y + std::fabs(g[2][lane]) * e.z;
            behind |= distance + reach < 0.0f;
        }
        if (behind)
            return false;
    }
    return true;
}

bool IntersectSpherePackedPlanes(const Vector4f& sphere, const Vector4f* packedPlanes, int packedCount)
{
    for (int group = 0; group < packedCount / 4; ++group)
    {
        const Vector4f* g = packedPlanes + 4 * group;
        bool behind = false;
        for (int lane = 0; lane < 4; ++lane)
        {
            const float distance = g[0][lane] * sphere.x + g[1][lane] * sphere.y + g[2][lane] * sphere.z + g[3][lane];
            // The radius is compared with the raw distance, so the normals must have unit length;
            // the box test above scales both sides alike and does not need it.
            behind |= distance < -sphere.w;
        }
        if (behind)
            return false;
    }
    return true;
}

float DistanceBehindPlanes(const Vector3f& point, const Plane* planes, int count)
{
    float smallest = 0.0f;
    bool behind = false;
    for (int i = 0; i < count; ++i)
    {
        const float distance = planes[i].GetDistanceToPoint(point);
        if (distance < 0.0f && (!behind || -distance < smallest))
        {
            smallest = -distance;
            behind = true;
        }
    }
    return smallest;
}

bool IsBasisNotOrthogonal(const Vector3f& a0, const Vector3f& a1, const Vector3f& a2, float tolerance)
{
    const float largest = std::max(std::fabs(Dot(a0, a1)), std::max(std::fabs(Dot(a1, a2)), std::fabs(Dot(a0, a2))));
    return largest > tolerance;
}

// Without bit 1 the sphere is moved into the box's space, where it stays a sphere. Under a
// non-uniform scale it would not, so the box's axes are tested in world space instead.
bool IntersectTransformedAABBSphere(const AABB& box, const Matrix4x4f& matrix, int transformKind,
                                    const Vector3f& center, float radius)
{
    const Vector3f columns[3] = {matrix.GetAxisX(), matrix.GetAxisY(), matrix.GetAxisZ()};
    if ((transformKind & 2) == 0)
    {
        // Dotting with a column of length L gives the local coordinate times L squared, hence s2.
        // At scale 2 an offset of 6 gives 12 * 0.25 = 3, and a radius of 2 becomes 1. The length
        // comes from the x column alone, so the scale must be uniform.
        const float s = transformKind == 0 ? 1.0f : 1.0f / Magnitude(columns[0]);
        const Vector3f offset = center - matrix.GetPosition();
        const float s2 = s * s;
        const Vector3f local(Dot(offset, columns[0]) * s2, Dot(offset, columns[1]) * s2, Dot(offset, columns[2]) * s2);
        const float r = radius * s;
        return r * r > CalculateSqrDistancePointAABB(local, box);
    }

    const Vector3f worldCenter = matrix.MultiplyPoint3(box.m_Center);
    const Vector3f toSphere = center - worldCenter;
    if (radius * radius > SqrMagnitude(toSphere))
        return true;
    Vector3f axes[3];
    for (int k = 0; k < 3; ++k)
        axes[k] = NormalizeSafe(columns[k]);
    const bool replaced = IsBasisNotOrthogonal(axes[0], axes[1], axes[2], 0.0001f);
    if (replaced)
    {
        // A slanted box is separated along its face normals: the dual basis,
        // the rows of the basis's inverse.
        Matrix4x4f basis = Matrix4x4f::CreateIdentity();
        basis.SetBasis(axes[0], axes[1], axes[2]);
        Matrix4x4f inverse;
        Matrix4x4f::Invert_General3D(basis, inverse);
        inverse.Transpose();
        for (int k = 0; k < 3; ++k)
            axes[k] = NormalizeSafe(inverse.GetAxis(k));
    }
    float sum = 0.0f, largest = 0.0f;
    for (int k = 0; k < 3; ++k)
    {
        // A dual axis is perpendicular to the other two edges, so the box's half-size along it
        // comes from its own edge alone.
        const float reach =
            replaced ? std::fabs(Dot(axes[k], columns[k] * box.m_Extent[k])) : Magnitude(columns[k]) * box.m_Extent[k];
        const float separation = std::max(0.0f, std::fabs(Dot(axes[k], toSphere)) - reach);
        sum += separation * separation;
        largest = std::max(largest, separation);
    }
    // With perpendicular axes the separations are the components of the gap, so their squares add
    // up. Slanted axes only allow the largest to be compared, a looser test: for separations 3, 4
    // and 0, radius 4.5 misses in the first case and hits in the second.
    return replaced ? radius > largest : radius * radius > sum;
}

// ---- Rays, segments and triangles ----

bool IntersectRayAABB(const Ray& ray, const AABB& box, float& outNear, float& outFar)
{
    float tNear = -std::numeric_limits<float>::infinity();
    float tFar = std::numeric_limits<float>::infinity();
    for (int i = 0; i < 3; ++i)
    {
        // A zero direction component divides to infinities; with the origin strictly between the
        // faces these have opposite signs and leave the range as it is.
        const float t1 = (box.m_Center[i] - box.m_Extent[i] - ray.m_Origin[i]) / ray.m_Direction[i];
        const float t2 = (box.m_Center[i] + box.m_Extent[i] - ray.m_Origin[i]) / ray.m_Direction[i];
        // Ordering t1 and t2 lets the ray run either way. From x = 0 along +x, a box from 2 to 4
        // gives near 2 and far 4, in units of the direction's length.
        tNear = std::max(tNear, std::min(t1, t2));
        tFar = std::min(tFar, std::max(t1, t2));
        if (tNear > tFar || tFar < 0.0f)
            return false;
    }
    outNear = tNear;
    outFar = tFar;
    return true;
}

bool IntersectRayAABB(const Ray& ray, const AABB& box, float& tNear)
{
    float tFar;
    return IntersectRayAABB(ray, box, tNear, tFar);
}

namespace
{
// One slab side: inside where q - t * p >= 0.
bool ClipSlab(float p, float q, float& t0, float& t1)
{
    if (p > -1e-10f && p < 1e-10f)
        return q >= 0.0f;
    const float r = q / p;
    // Negative p means the ray is entering through this side, which can raise t0; positive p means
    // it is leaving, which can lower t1.
    if (p < 0.0f)
        t0 = std::max(t0, r);
    else
        t1 = std::min(t1, r);
    return t0 <= t1;
}
} // namespace

bool GetRayAABBExitPoint(Vector3f& out, const Vector3f& origin, const Vector3f& direction, const MinMaxAABB& box)
{
    // Starting t0 at 0 ignores what lies behind the origin. With a zero direction t1 stays 1e30
    // and the exit is the origin itself, if that is in the box.
    float t0 = 0.0f, t1 = 1e30f;
    for (int axis = 2; axis >= 0; --axis)
    {
        if (!ClipSlab(-direction[axis], origin[axis] - box.m_Min[axis], t0, t1) ||
            !ClipSlab(direction[axis], box.m_Max[axis] - origin[axis], t0, t1))
            return false;
    }
    out = origin + direction * t1;
    return true;
}

bool IntersectRayPlane(const Ray& ray, const Plane& plane, float& t)
{
    const float denominator = Dot(plane.normal, ray.m_Direction);
    if (std::fabs(denominator) <= 0.000001f)
        return false;
    t = -(Dot(plane.normal, ray.m_Origin) + plane.distance) / denominator;
    return t > 0.0f;
}

bool IntersectSegmentPlane(const Vector3f& a, const Vector3f& b, const Plane& plane, Vector3f& point)
{
    const Vector3f ab = b - a;
    // The normal is dotted with the full segment, so a very short segment can count as parallel
    // even when it crosses; CrossingPoint covers that case.
    const float denominator = Dot(plane.normal, ab);
    if (std::fabs(denominator) <= 0.000001f)
        return false;
    const float t = -(Dot(plane.normal, a) + plane.distance) / denominator;
    if (t < 0.0f || t > 1.0f)
        return false;
    point = a + ab * t;
    return true;
}

// Solves for the hit as p0 + u * e1 + v * e2. With p0 = (0, 0, 0), p1 = (1, 0, 0), p2 = (0, 1, 0)
// and a ray from (0.25, 0.5, -2) along +z, det is -1, u is 0.25, v is 0.5 and t is 2.
bool IntersectRayTriangle(const Ray& ray, const Vector3f& p0, const Vector3f& p1, const Vector3f& p2, float& t)
{
    const Vector3f e1 = p1 - p0, e2 = p2 - p0;
    const Vector3f p = Cross(ray.m_Direction, e2);
    const float det = Dot(e1, p);
    if (std::fabs(det) < 0.000001f)
        return false;
    const Vector3f s = ray.m_Origin - p0;
    const float u = Dot(s, p) / det;
    if (u < 0.0f || u > 1.0f)
        return false;
    const Vector3f q = Cross(s, e1);
    const float v = Dot(ray.m_Direction, q) / det;
    if (v < 0.0f || u + v > 1.0f)
        return false;
    const float hit = Dot(e2, q) / det;
    if (hit < 0.0f)
        return false;
    t = hit;
    return true;
}

bool IntersectRayTriangle(const Ray& ray, const Vector3f& p0, const Vector3f& p1, const Vector3f& p2)
{
    float t;
    return IntersectRayTriangle(ray, p0, p1, p2, t);
}

float CalculateTriangleArea(const Vector3f& a, const Vector3f& b, const Vector3f& c)
{
    return Magnitude(Cross(b - a, c - a)) * 0.5f;
}

// ---- Frustums and pyramids ----

void CalculateFrustumCorners(const Matrix4x4f& clipToWorld, Vector3f outCorners[8])
{
    // Corner i + 4 is corner i at the other depth; InterpolateFrustumCorners and kFaces rely on
    // this order.
    static const Vector3f kClipCorners[8] = {{-1, -1, -1}, {1, -1, -1}, {1, 1, -1}, {-1, 1, -1},
                                             {-1, -1, 1},  {1, -1, 1},  {1, 1, 1},  {-1, 1, 1}};
    for (int i = 0; i < 8; ++i)
        clipToWorld.PerspectiveMultiplyPoint3(kClipCorners[i], outCorners[i]);
}

void InterpolateFrustumCorners(const Vector3f corners[8], float nearFraction, float farFraction, Vector3f outCorners[8])
{
    // Built apart from the output, so that outCorners may be the same array as corners.
    Vector3f slice[8];
    for (int i = 0; i < 4; ++i)
    {
        slice[i] = corners[i] * (1.0f - nearFraction) + corners[i + 4] * nearFraction;
        slice[i + 4] = corners[i] * (1.0f - farFraction) + corners[i + 4] * farFraction;
    }
    std::memcpy(outCorners, slice, sizeof(slice));
}

namespace
{
float Determinant3(float a, float b, float c, float d, float e, float f, float g, float h, float i)
{
    return a * (e * i - f * h) - b * (d * i - f * g) + c * (d * h - e * g);
}

// Rows r0..r3 of four columns each.
float Determinant4(const float m[4][4])
{
    float sum = 0.0f;
    for (int c = 0; c < 4; ++c)
    {
        float minor[9];
        int k = 0;
        for (int r = 1; r < 4; ++r)
            for (int cc = 0; cc < 4; ++cc)
                if (cc != c)
                    minor[k++] = m[r][cc];
        const float cofactor =
            Determinant3(minor[0], minor[1], minor[2], minor[3], minor[4], minor[5], minor[6], minor[7], minor[8]);
        sum += ((c & 1) ? -1.0f : 1.0f) * m[0][c] * cofactor;
    }
    return sum;
}

bool InsideSphere(const Vector3f& p, const Vector3f& center, float sqrRadius)
{
    return SqrMagnitude(p - center) <= sqrRadius;
}
} // namespace

// Every point satisfies 2 * dot(centre, p) + k = |p|^2, with k = radius^2 - |centre|^2. Cramer's
// rule solves these four linear equations: a is the common determinant, and build(i) puts the
// squared lengths in column i.
float CalculateSphereThroughFourPoints(const Vector3f points[4], Vector3f& outCenter)
{
    float rows[4][4];
    float squares[4];
    for (int r = 0; r < 4; ++r)
        squares[r] = SqrMagnitude(points[r]);
    auto build = [&](int substituted)
    {
        for (int r = 0; r < 4; ++r)
        {
            for (int c = 0; c < 3; ++c)
                rows[r][c] = c == substituted ? squares[r] : points[r][c];
            rows[r][3] = 1.0f;
        }
        return Determinant4(rows);
    };
    const float a = build(-1);
    const float dx = build(0), dy = build(1), dz = build(2);
    for (int r = 0; r < 4; ++r)
    {
        // The squares stand first here instead of last; that takes three column swaps, which flip
        // the sign, so k = -c / a and the radius below uses a minus.
        rows[r][0] = squares[r];
        for (int c = 0; c < 3; ++c)
            rows[r][c + 1] = points[r][c];
    }
    const float c = Determinant4(rows);
    outCenter = Vector3f(dx, dy, dz) / (2.0f * a);
    return std::sqrt(SqrMagnitude(outCenter) - c / a);
}

float CalculateFrustumSliceBoundingSphere(const Vector3f corners[8], Vector3f& outCenter, float* outRadius)
{
    const Vector3f& p = corners[0];
    const Vector3f& q = corners[3];
    const Vector3f& r = corners[5];
    const Vector3f& s = corners[7];
    float radius;
    // Tries the sphere with corners 5 and 7 as its diameter, then the one on corners 0 and 3, and
    // falls back to the sphere through all four. That last step needs points that are not in one
    // plane, which holds for these four in a frustum with volume.
    Vector3f center = (r + s) * 0.5f;
    float sqrRadius = SqrMagnitude(r - center);
    if (InsideSphere(p, center, sqrRadius) && InsideSphere(q, center, sqrRadius))
        radius = std::sqrt(sqrRadius);
    else
    {
        center = (p + q) * 0.5f;
        sqrRadius = SqrMagnitude(p - center);
        if (InsideSphere(r, center, sqrRadius) && InsideSphere(s, center, sqrRadius))
            radius = std::sqrt(sqrRadius);
        else
        {
            const Vector3f four[4] = {p, q, r, s};
            radius = CalculateSphereThroughFourPoints(four, center);
        }
    }
    outCenter = center;
    if (outRadius != nullptr)
        *outRadius = radius;
    return radius;
}

void CalculatePyramidCorners(const Matrix4x4f& matrix, float distance, float ratio, Vector3f outCorners[5])
{
    const Vector3f t = matrix.GetPosition();
    const Vector3f x = matrix.GetAxisX(), y = matrix.GetAxisY(), z = matrix.GetAxisZ();
    // Half the base's width for unit axes: distance 10 with ratio 2 gives 5. The axes are not
    // normalized, so the matrix's scale carries over.
    const float h = distance / ratio;
    const Vector3f base = t + z * distance;
    outCorners[0] = t;
    outCorners[1] = base - x * h - y * h;
    outCorners[2] = base + x * h - y * h;
    outCorners[3] = base + x * h + y * h;
    outCorners[4] = base - x * h + y * h;
}

// ---- Polygons ----

namespace
{
Vector3f CrossingPoint(const Vector3f& a, const Vector3f& b, const Plane& plane)
{
    Vector3f point;
    if (IntersectSegmentPlane(a, b, plane, point))
        return point;
    // Rounding can put the crossing just past an end: take it from the
    // distances, kept on the segment.
    const float da = plane.GetDistanceToPoint(a), db = plane.GetDistanceToPoint(b);
    const float t = da != db ? std::min(1.0f, std::max(0.0f, da / (da - db))) : 0.0f;
    return a + (b - a) * t;
}
} // namespace

bool ClipPolygonAgainstPlane(int vertexCount, const Vector3f* vertices, const Plane& plane, int& outCount,
                             Vector3f* outVertices, int& newPointCount, Vector3f* newPoints)
{
    outCount = 0;
    if (vertexCount < 3)
        return false;
    for (int i = 0; i < vertexCount; ++i)
    {
        const Vector3f& from = vertices[i];
        const Vector3f& to = vertices[(i + 1) % vertexCount];
        const bool fromOutside = plane.GetDistanceToPoint(from) < 0.0f;
        const bool toOutside = plane.GetDistanceToPoint(to) < 0.0f;
        // The crossing goes out before the edge's end, which keeps the outline's order. A square
        // with two neighbouring corners outside gives 2 crossings and 2 kept corners. A corner on
        // the plane counts as inside and can appear twice, once as a crossing.
        if (fromOutside != toOutside)
        {
            const Vector3f crossing = CrossingPoint(from, to, plane);
            outVertices[outCount++] = crossing;
            newPoints[newPointCount++] = crossing;
        }
        if (!toOutside)
            outVertices[outCount++] = to;
    }
    return outCount > 0;
}

void CalculateClippedPolygonsScreenBounds(const Vector3f* vertices, const uint8_t* polygonCounts, int polygonCount,
                                          const Plane& clipPlane, const Matrix4x4f& matrix, MinMaxAABB& bounds)
{
    Vector3f clipped[2 * 255];
    Vector3f crossings[255];
    const int polygons = std::min(polygonCount, 64);
    for (int p = 0; p < polygons; ++p)
    {
        const int count = polygonCounts[p];
        int clippedCount = 0, crossingCount = 0;
        ClipPolygonAgainstPlane(count, vertices, clipPlane, clippedCount, clipped, crossingCount, crossings);
        // Moves on even when nothing was kept, or later polygons would read the wrong vertices.
        vertices += count;
        for (int i = 0; i < clippedCount; ++i)
        {
            Vector3f screen;
            matrix.PerspectiveMultiplyPoint3(clipped[i], screen);
            bounds.Encapsulate(screen);
        }
    }
    // Clamps x and y but not z, and this includes what the caller passed in, even when no polygon
    // remained.
    bounds.m_Min.x = std::max(bounds.m_Min.x, -1.0f);
    bounds.m_Min.y = std::max(bounds.m_Min.y, -1.0f);
    bounds.m_Max.x = std::min(bounds.m_Max.x, 1.0f);
    bounds.m_Max.y = std::min(bounds.m_Max.y, 1.0f);
}

namespace
{
// Six faces and five caps at most; a convex face gains one point per cut,
// and the caps are the crossing points of one cut.
const int kHullMaxPolygons = 12;
const int kHullMaxVertices = 64;

struct HullPolygon
{
    int count;
    Vector3f points[kHullMaxVertices];
};
} // namespace

void ClipFrustumToBoxAndExtrude(const Vector3f corners[8], const Vector3f& direction, const MinMaxAABB& box,
                                dynamic_array<Vector3f>& out)
{
    static const int kFaces[6][4] = {{0, 1, 2, 3}, {7, 6, 5, 4}, {0, 3, 7, 4},
                                     {1, 5, 6, 2}, {4, 5, 1, 0}, {6, 7, 3, 2}};
    // Inward planes: with a minimum y of 1.5, a point at y = 2 has distance 2 - 1.5 = 0.5 and is
    // kept.
    const Plane planes[6] = {
        Plane(Vector3f(0, 1, 0), -box.m_Min.y), Plane(Vector3f(0, -1, 0), box.m_Max.y),
        Plane(Vector3f(1, 0, 0), -box.m_Min.x), Plane(Vector3f(-1, 0, 0), box.m_Max.x),
        Plane(Vector3f(0, 0, 1), -box.m_Min.z), Plane(Vector3f(0, 0, -1), box.m_Max.z),
    };

    HullPolygon buffers[2][kHullMaxPolygons];
    HullPolygon* polygons = buffers[0];
    HullPolygon* next = buffers[1];
    int polygonCount = 6;
    for (int f = 0; f < 6; ++f)
    {
        polygons[f].count = 4;
        for (int k = 0; k < 4; ++k)
            polygons[f].points[k] = corners[kFaces[f][k]];
    }

    Vector3f clipped[2 * kHullMaxVertices];
    Vector3f crossings[kHullMaxPolygons * kHullMaxVertices];
    for (int p = 0; p < 6; ++p)
    {
        int nextCount = 0;
        // Cleared once per cut, not per polygon, so that the crossings of all polygons gather into
        // one cap.
        int crossingCount = 0;
        for (int i = 0; i < polygonCount; ++i)
        {
            int clippedCount = 0;
            if (!ClipPolygonAgainstPlane(polygons[i].count, polygons[i].points, planes[p], clippedCount, clipped,
                                         crossingCount, crossings))
                continue;
            HullPolygon& kept = next[nextCount++];
            kept.count = std::min(clippedCount, kHullMaxVertices);
            std::memcpy(kept.points, clipped, sizeof(Vector3f) * kept.count);
        }
        // The cap closes the opening the cut left, giving later planes a face to cut. After the
        // last cut it would only repeat points the clipped polygons already hold.
        if (p < 5 && crossingCount > 0 && nextCount < kHullMaxPolygons)
        {
            HullPolygon& cap = next[nextCount++];
            cap.count = std::min(crossingCount, kHullMaxVertices);
            std::memcpy(cap.points, crossings, sizeof(Vector3f) * cap.count);
        }
        std::swap(polygons, next);
        polygonCount = nextCount;
    }
    if (polygonCount == 0)
        return;

    size_t vertexCount = 0;
    for (int i = 0; i < polygonCount; ++i)
        vertexCount += polygons[i].count;
    out.reserve(out.size() + 2 * vertexCount);
    const Vector3f back = -direction;
    for (int i = 0; i < polygonCount; ++i)
        for (int k = 0; k < polygons[i].count; ++k)
        {
            const Vector3f& point = polygons[i].points[k];
            out.push_back(point);
            Vector3f exit;
            // Rounding can leave a point just outside the box, and its ray may then miss; the
            // point goes out alone, so the output is not sure to come in pairs.
            if (GetRayAABBExitPoint(exit, point, back, box))
                out.push_back(exit);
        }
}
