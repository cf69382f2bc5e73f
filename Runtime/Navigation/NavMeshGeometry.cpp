/*
 * Answers the geometric questions of navigation queries: nearest points, heights, containment,
 * clipping and overlap for segments, triangles, boxes and polygons. Points are packed x, y, z
 * floats, and the polygon tests work in the x/z plane and ignore y. Polygon loops run over edges
 * from vertex j to vertex i, with j starting at the last vertex so that the closing edge is
 * covered. The overlap tests project both shapes on the edge normals and look for a gap. Only
 * PolygonOutline2D carries state between calls: its vertices must be in place before Prepare, and
 * Prepare must run before OverlapOutlines2D.
 */
#include "Runtime/Navigation/NavMeshGeometry.h"

#include <cmath>

namespace
{
float GeoDot(const float* a, const float* b)
{
    return a[0] * b[0] + a[1] * b[1] + a[2] * b[2];
}
void GeoSub(float* d, const float* a, const float* b)
{
    d[0] = a[0] - b[0];
    d[1] = a[1] - b[1];
    d[2] = a[2] - b[2];
}
// a + u*s
void GeoMad(float* d, const float* a, const float* u, float s)
{
    d[0] = a[0] + u[0] * s;
    d[1] = a[1] + u[1] * s;
    d[2] = a[2] + u[2] * s;
}
} // namespace

// Works out which vertex, edge or face region of the triangle p falls in, using only dot products.
// The order matters: each test assumes that the earlier regions were ruled out, and the face case
// is what remains.
void ClosestPointOnTriangle(float* closest, const float* p, const float* a, const float* b, const float* c)
{
    float ab[3], ac[3], ap[3];
    GeoSub(ab, b, a);
    GeoSub(ac, c, a);
    GeoSub(ap, p, a);
    const float d1 = GeoDot(ab, ap);
    const float d2 = GeoDot(ac, ap);
    if (d1 <= 0.0f && d2 <= 0.0f)
    {
        NavVecCopy(closest, a);
        return;
    }
    float bp[3];
    GeoSub(bp, p, b);
    const float d3 = GeoDot(ab, bp);
    const float d4 = GeoDot(ac, bp);
    if (d3 >= 0.0f && d4 <= d3)
    {
        NavVecCopy(closest, b);
        return;
    }
    // vc is the unscaled weight of c; zero or less puts p beyond edge ab. With a = (0, 0, 0), b =
    // (4, 0, 0), c = (0, 0, 4) and p = (1, 5, -1), d1 = 4, d3 = -12 and vc = -64, so the result
    // lies 4 / 16 = 0.25 along ab, at (1, 0, 0).
    const float vc = d1 * d4 - d3 * d2;
    if (vc <= 0.0f && d1 >= 0.0f && d3 <= 0.0f)
    {
        GeoMad(closest, a, ab, d1 / (d1 - d3));
        return;
    }
    float cp[3];
    GeoSub(cp, p, c);
    const float d5 = GeoDot(ab, cp);
    const float d6 = GeoDot(ac, cp);
    if (d6 >= 0.0f && d5 <= d6)
    {
        NavVecCopy(closest, c);
        return;
    }
    const float vb = d5 * d2 - d1 * d6;
    if (vb <= 0.0f && d2 >= 0.0f && d6 <= 0.0f)
    {
        GeoMad(closest, a, ac, d2 / (d2 - d6));
        return;
    }
    const float va = d3 * d6 - d5 * d4;
    if (va <= 0.0f && (d4 - d3) >= 0.0f && (d5 - d6) >= 0.0f)
    {
        float bc[3];
        GeoSub(bc, c, b);
        GeoMad(closest, b, bc, (d4 - d3) / ((d4 - d3) + (d5 - d6)));
        return;
    }
    // Dividing by the sum turns the three weights into barycentric ones; a's share is implied as 1
    // - v - w.
    const float k = 1.0f / (va + vb + vc);
    const float v = vb * k;
    const float w = vc * k;
    closest[0] = a[0] + ab[0] * v + ac[0] * w;
    closest[1] = a[1] + ab[1] * v + ac[1] * w;
    closest[2] = a[2] + ab[2] * v + ac[2] * w;
}

// Solves the barycentric weights in the x/z plane, s for b and t for c, and blends the heights
// with them. Heights 0, 2 and 4 with s = 0.25 and t = 0.5 give 2.5. height is left untouched when
// the result is false.
bool ClosestHeightOnTriangle(const float* p, const float* a, const float* b, const float* c, float& height)
{
    const float e0x = b[0] - a[0], e0z = b[2] - a[2];
    const float e1x = c[0] - a[0], e1z = c[2] - a[2];
    const float e2x = p[0] - a[0], e2z = p[2] - a[2];
    const float d00 = e0x * e0x + e0z * e0z;
    const float d01 = e0x * e1x + e0z * e1z;
    const float d11 = e1x * e1x + e1z * e1z;
    const float d20 = e2x * e0x + e2z * e0z;
    const float d21 = e2x * e1x + e2z * e1z;
    const float k = 1.0f / (d00 * d11 - d01 * d01);
    const float t = (d00 * d21 - d20 * d01) * k;
    const float s = (d11 * d20 - d21 * d01) * k;
    // The slack keeps a point on an edge shared by two triangles from being rejected by both
    // through rounding.
    if (t >= -1e-4f && s >= -1e-4f && (s + t) <= 1.0001f)
    {
        height = a[1] + s * (b[1] - a[1]) + t * (c[1] - a[1]);
        return true;
    }
    return false;
}

// Expects the winding (0, 0), (0, 1), (1, 1), (1, 0) in (x, z); with the reverse order, interior
// points are rejected. Points exactly on an edge count as inside.
bool PointInConvexPolygon2D(const float* p, const float* verts, int count)
{
    for (int i = 0, j = count - 1; i < count; j = i++)
    {
        const float* vi = &verts[i * 3];
        const float* vj = &verts[j * 3];
        if ((p[2] - vj[2]) * (vi[0] - vj[0]) > (vi[2] - vj[2]) * (p[0] - vj[0]))
            return false;
    }
    return true;
}

// The bits of k choose the signs along the three axes: corner 5 is +X, -Y, +Z. extents are half
// sizes, and corners must hold 24 floats.
void ComputeBoxCorners(float* corners, const float* centre, const float* extents, const float* axisX,
                       const float* axisY, const float* axisZ)
{
    for (int k = 0; k < 8; ++k)
    {
        const float sx = (k & 1) ? 1.0f : -1.0f;
        const float sy = (k & 2) ? 1.0f : -1.0f;
        const float sz = (k & 4) ? 1.0f : -1.0f;
        for (int c = 0; c < 3; ++c)
            corners[k * 3 + c] =
                centre[c] + sx * extents[0] * axisX[c] + sy * extents[1] * axisY[c] + sz * extents[2] * axisZ[c];
    }
}

// Clips the segment against each edge of a convex polygon, with the same winding as
// PointInConvexPolygon2D. From (-1, 0.5) to (3, 0.5) through the unit square, tmin is 0.25 and
// tmax is 0.5. segMin and segMax name the crossed edges by their first vertex; -1 means that the
// segment starts or ends without crossing one.
bool IntersectSegmentPolygon2D(const float* p0, const float* p1, const float* verts, int count, float& tmin,
                               float& tmax, int& segMin, int& segMax)
{
    const float eps = 1e-8f;
    tmin = 0.0f;
    tmax = 1.0f;
    segMin = -1;
    segMax = -1;
    const float dirX = p1[0] - p0[0], dirZ = p1[2] - p0[2];
    for (int i = 0, j = count - 1; i < count; j = i++)
    {
        const float* vi = &verts[i * 3];
        const float* vj = &verts[j * 3];
        const float edgeX = vi[0] - vj[0], edgeZ = vi[2] - vj[2];
        const float wX = p0[0] - vj[0], wZ = p0[2] - vj[2];
        // perp(u, v) = u.z*v.x - u.x*v.z
        const float n = edgeZ * wX - edgeX * wZ;
        const float d = dirZ * edgeX - dirX * edgeZ;
        if (std::fabs(d) < eps)
        {
            // A segment parallel to the edge never crosses its line, so being outside it at p0
            // already means a miss.
            if (n < 0.0f)
                return false;
            continue;
        }
        const float t = n / d;
        // A negative d means the segment is heading inwards across this edge, so t can only raise
        // the entry; otherwise it can only lower the exit.
        if (d < 0.0f)
        {
            if (t > tmin)
            {
                tmin = t;
                segMin = j;
                if (tmin > tmax)
                    return false;
            }
        }
        else
        {
            if (t < tmax)
            {
                tmax = t;
                segMax = j;
                if (tmax < tmin)
                    return false;
            }
        }
    }
    return true;
}

float DistancePointSegmentSqr(const float* p, const float* a, const float* b, float& t)
{
    float pq[3], w[3];
    GeoSub(pq, b, a);
    GeoSub(w, p, a);
    const float d = GeoDot(pq, pq);
    t = 0.0f;
    // A segment of zero length has no direction to divide by, so the distance to a is returned
    // with t = 0.
    if (d == 0.0f)
        return GeoDot(w, w);
    t = GeoDot(pq, w) / d;
    if (t < 0.0f)
        t = 0.0f;
    else if (t > 1.0f)
        t = 1.0f;
    float q[3];
    GeoMad(q, a, pq, t);
    return NavVecDistSqr(q, p);
}

// Inside is decided by counting edge crossings, so either winding works. distances and params need
// count entries, and entry j belongs to the edge that starts at vertex j.
bool DistancePointPolygonEdgesSqr(const float* p, const float* verts, int count, float* distances, float* params)
{
    bool inside = false;
    for (int i = 0, j = count - 1; i < count; j = i++)
    {
        const float* vi = &verts[i * 3];
        const float* vj = &verts[j * 3];
        // The strict comparison on both ends counts a vertex level with p for just one of two
        // edges passing through it, and it also guarantees a nonzero divisor.
        if (((vi[2] > p[2]) != (vj[2] > p[2])) && (p[0] < (vj[0] - vi[0]) * (p[2] - vi[2]) / (vj[2] - vi[2]) + vi[0]))
            inside = !inside;
        distances[j] = DistancePointSegmentSqr2D(p, vj, vi, params[j]);
    }
    return inside;
}

namespace
{
// The axis is not normalised, so the extents are scaled by its length; they compare only with
// others taken on the same axis. At least one vertex is required.
void ProjectPolygonOnAxis(const float* axis, const float* poly, int count, float& rmin, float& rmax)
{
    rmin = rmax = axis[0] * poly[0] + axis[2] * poly[2];
    for (int i = 1; i < count; ++i)
    {
        const float d = axis[0] * poly[i * 3] + axis[2] * poly[i * 3 + 2];
        rmin = d < rmin ? d : rmin;
        rmax = d > rmax ? d : rmax;
    }
}

bool SeparatedOnEdgesOf(const float* edgesOf, int count, const float* polyA, int countA, const float* polyB, int countB)
{
    const float eps = 1e-4f;
    for (int i = 0, j = count - 1; i < count; j = i++)
    {
        const float* vi = &edgesOf[i * 3];
        const float* vj = &edgesOf[j * 3];
        const float n[3] = {vi[2] - vj[2], 0.0f, -(vi[0] - vj[0])};
        float amin, amax, bmin, bmax;
        ProjectPolygonOnAxis(n, polyA, countA, amin, amax);
        ProjectPolygonOnAxis(n, polyB, countB, bmin, bmax);
        // Overlaps shallower than eps count as a gap, so polygons that merely share an edge do not
        // overlap: with A at 0..1 and B at 1..2, 1 - 0.0001 < 1 holds.
        if (amin + eps > bmax || amax - eps < bmin)
            return true;
    }
    return false;
}
} // namespace

// Stores each edge normal and the polygon's own extent on it, so that later tests project only the
// other polygon. It has to run again whenever the vertices change.
void PolygonOutline2D::Prepare(int vertexCount)
{
    count = vertexCount;
    for (int i = 0, j = count - 1; i < count; j = i++)
    {
        const float* vi = &verts[i * 3];
        const float* vj = &verts[j * 3];
        const float n[3] = {vi[2] - vj[2], 0.0f, -(vi[0] - vj[0])};
        normal[i][0] = n[0];
        normal[i][1] = n[2];
        ProjectPolygonOnAxis(n, verts, count, ownMin[i], ownMax[i]);
    }
}

namespace
{
// SeparatedOnEdgesOf on the edges of one outline, with polygon A's or B's
// extent taken from it.
bool SeparatedOnOutline(const PolygonOutline2D& edges, const PolygonOutline2D& other, bool edgesAreA)
{
    const float eps = 1e-4f;
    for (int i = 0; i < edges.count; ++i)
    {
        const float n[3] = {edges.normal[i][0], 0.0f, edges.normal[i][1]};
        float omin, omax;
        ProjectPolygonOnAxis(n, other.verts, other.count, omin, omax);
        // Keeping the A and B roles fixed makes the eps comparison round exactly as in
        // SeparatedOnEdgesOf.
        const float amin = edgesAreA ? edges.ownMin[i] : omin, amax = edgesAreA ? edges.ownMax[i] : omax;
        const float bmin = edgesAreA ? omin : edges.ownMin[i], bmax = edgesAreA ? omax : edges.ownMax[i];
        if (amin + eps > bmax || amax - eps < bmin)
            return true;
    }
    return false;
}
} // namespace

bool OverlapOutlines2D(const PolygonOutline2D& a, const PolygonOutline2D& b)
{
    return !SeparatedOnOutline(a, b, true) && !SeparatedOnOutline(b, a, false);
}

// Both sets of edges are needed, because the gap between two convex polygons may show only on a
// normal of one of them. Concave shapes can be reported as overlapping when they are not.
bool OverlapPolygons2D(const float* polyA, int countA, const float* polyB, int countB)
{
    if (SeparatedOnEdgesOf(polyA, countA, polyA, countA, polyB, countB))
        return false;
    if (SeparatedOnEdgesOf(polyB, countB, polyA, countA, polyB, countB))
        return false;
    return true;
}
