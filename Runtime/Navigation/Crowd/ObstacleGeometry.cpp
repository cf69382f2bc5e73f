/*
 * Cuts a capsule or an oriented box with the horizontal slab from yMin to yMax, drops y, and
 * measures how deep a circle sits in the flat shape that remains. SliceCapsule gives a disc or a
 * thick segment. SliceBoxCorners gives loose points that ConvexHull2D orders clockwise, and
 * OffsetEdge2D and CirclePolygonPenetration2D rely on that winding to tell outside from inside.
 * ExpandedBoxHull ends in pushed-out edges instead of a depth. Nothing is kept between calls.
 */
#include "Runtime/Navigation/Crowd/ObstacleGeometry.h"

#include <algorithm>
#include <cmath>

// size holds half sizes, caps included, so {0.5, 2, 0.5} gives radius 0.5 and 1.5 from the centre
// to each cap's centre. When size[1] is no larger than the radius, the half length is 0 and the
// shape is a sphere.
void CapsuleRadiusAndHalfLength(const float* size, float& radius, float& halfLength)
{
    radius = std::max(size[0], size[2]);
    halfLength = std::max(size[1] - radius, 0.0f);
}

// Projects the inner segment on each world axis, then adds the radius, which is the same in every
// direction.
void CapsuleExtents(float* extents, const float* size, const float*, const float* axisY)
{
    float r, h;
    CapsuleRadiusAndHalfLength(size, r, h);
    for (int i = 0; i < 3; ++i)
        extents[i] = std::fabs(axisY[i]) * h + r;
}

// Sums each axis's share without its sign, so mirrored axes give the same extents. The axes must
// be unit length.
void BoxExtents(float* extents, const float* e, const float* axisX, const float* axisY, const float* axisZ)
{
    for (int i = 0; i < 3; ++i)
        extents[i] = std::fabs(axisX[i]) * e[0] + std::fabs(axisY[i]) * e[1] + std::fabs(axisZ[i]) * e[2];
}

// The clamp keeps the result on the segment, so callers may pass a fraction that overshoots either
// end.
static ObstaclePoint2D Along(const float* b, const float* t, float s)
{
    s = std::clamp(s, 0.0f, 1.0f);
    return {b[0] + s * (t[0] - b[0]), b[2] + s * (t[2] - b[2])};
}

int SliceCapsule(ObstaclePoint2D& p, ObstaclePoint2D& q, float& rho, const float* c, const float* size,
                 const float* axisY, float yMin, float yMax)
{
    float r, h;
    CapsuleRadiusAndHalfLength(size, r, h);
    float a[3] = {axisY[0], axisY[1], axisY[2]};
    // Flipping a downward axis makes B the lower end and T the upper, so dy is not negative. A
    // level axis stays as given, so reversing it swaps p and q.
    if (a[1] < 0.0f)
        for (float& v : a)
            v = -v;
    const float B[3] = {c[0] - h * a[0], c[1] - h * a[1], c[2] - h * a[2]};
    const float T[3] = {c[0] + h * a[0], c[1] + h * a[1], c[2] + h * a[2]};
    // Within about 8 degrees of upright, a slab that only meets a cap is treated as cutting a
    // plain disc.
    const bool vertical = a[1] > 0.99f;
    // k * r is the height by which the kept part of the axis is extended at a cut: nothing when
    // upright, the full radius when level.
    const float k = 1.0f - a[1];
    const float dy = T[1] - B[1];
    if (B[1] > yMax)
    {
        const float gap = B[1] - yMax;
        if (gap > r)
            return 0;
        p = {B[0], B[2]};
        rho = std::sqrt(r * r - gap * gap);
        if (vertical)
            return 1;
        // If the far end is also within r of the slab, the segment runs to it. Otherwise it stops
        // k * r + gap above B: with r 0.5, a[1] 0.6, gap 0.3 and dy 1.2 that is 0.5 / 1.2, about
        // 0.42 of the way.
        q = r > T[1] - yMax ? ObstaclePoint2D{T[0], T[2]} : Along(B, T, (k * r + gap) / dy);
        return 2;
    }
    if (yMin > T[1])
    {
        const float gap = yMin - T[1];
        if (gap > r)
            return 0;
        p = {T[0], T[2]};
        rho = std::sqrt(r * r - gap * gap);
        if (vertical)
            return 1;
        q = r > yMin - B[1] ? ObstaclePoint2D{B[0], B[2]} : Along(B, T, ((yMin - B[1]) - k * r) / dy);
        return 2;
    }
    // Here the slab reaches the axis itself, so the radius is full and each end outside the slab
    // is pulled in. The two divisions run only when B and T lie on different sides of a slab
    // plane, so dy is above 0. An upright capsule still returns 2, with p and q at the same point.
    p = {B[0], B[2]};
    q = {T[0], T[2]};
    rho = r;
    if (B[1] < yMin)
        p = Along(B, T, (yMin - B[1] - k * r) / dy);
    if (T[1] > yMax)
        q = Along(B, T, (k * r + yMax - B[1]) / dy);
    return 2;
}

// Joins corners whose indices differ in one bit, so it depends on the numbering of the corner
// array. The first four edges and the next four are opposite faces; the last four connect them.
static const int kBoxEdges[12][2] = {{0, 1}, {1, 3}, {3, 2}, {2, 0}, {4, 5}, {5, 7},
                                     {7, 6}, {6, 4}, {0, 4}, {1, 5}, {2, 6}, {3, 7}};

int SliceBoxCorners(ObstaclePoint2D* out, const float* corners, int cornerCount, float yMin, float yMax)
{
    if (cornerCount != 8)
        return 0;
    int n = 0;
    for (int k = 0; k < 8; ++k)
    {
        const float* v = corners + 3 * k;
        // Strict on both sides: a corner lying exactly on a slab plane gives no point, neither
        // here nor as a crossing.
        if (yMin < v[1] && v[1] < yMax)
            out[n++] = {v[0], v[2]};
    }
    for (const auto& e : kBoxEdges)
    {
        const float* a = corners + 3 * e[0];
        const float* b = corners + 3 * e[1];
        // Sorting the ends by height lets one test serve both directions. Level edges never pass
        // it, so the division is by a positive height.
        if (b[1] < a[1])
            std::swap(a, b);
        for (float y : {yMax, yMin})
            if (a[1] < y && y < b[1])
            {
                const float s = (y - a[1]) / (b[1] - a[1]);
                out[n++] = {a[0] + s * (b[0] - a[0]), a[2] + s * (b[2] - a[2])};
            }
    }
    return n;
}

bool LessByXThenZ(const ObstaclePoint2D& a, const ObstaclePoint2D& b)
{
    return a.x < b.x || (a.x == b.x && a.z < b.z);
}

// Positive when o, a, p turn clockwise with x right and z up: (0,0), (0,1), (1,1) gives 1. Zero
// means collinear or repeated points.
static float Turn(const ObstaclePoint2D& o, const ObstaclePoint2D& a, const ObstaclePoint2D& p)
{
    return (a.z - o.z) * (p.x - o.x) - (p.z - o.z) * (a.x - o.x);
}

// Walks the sorted points left to right and back, keeping clockwise turns only. Input beyond
// kMaxBoxSlicePoints is ignored. A result under 3 encloses no area, and both callers here discard
// it.
int ConvexHull2D(ObstaclePoint2D* out, const ObstaclePoint2D* points, int count)
{
    if (count <= 0)
        return 0;
    ObstaclePoint2D sorted[kMaxBoxSlicePoints];
    const int n = std::min(count, kMaxBoxSlicePoints);
    std::copy(points, points + n, sorted);
    std::sort(sorted, sorted + n, LessByXThenZ);
    // The chain can hold every point once more than the input while building.
    ObstaclePoint2D h[2 * kMaxBoxSlicePoints + 1];
    int m = 0;
    for (int i = 0; i < n; ++i)
    {
        // Popping on zero as well drops collinear points and repeats.
        while (m > 1 && Turn(h[m - 2], h[m - 1], sorted[i]) <= 0.0f)
            --m;
        h[m++] = sorted[i];
    }
    const int lower = m;
    for (int i = n - 2; i >= 0; --i)
    {
        // The bound protects the finished first chain, whose last point starts the way back.
        while (m >= lower + 1 && Turn(h[m - 2], h[m - 1], sorted[i]) <= 0.0f)
            --m;
        h[m++] = sorted[i];
    }
    // The way back ends on the starting point again, so that copy is dropped.
    --m;
    std::copy(h, h + m, out);
    return m;
}

// Moves the edge to the left of a to b for positive d, which is outwards on a clockwise hull.
// Edges of 1e-5 or shorter have no dependable direction and stay put.
void OffsetEdge2D(ObstaclePoint2D& a, ObstaclePoint2D& b, float d)
{
    float nx = -(b.z - a.z), nz = b.x - a.x;
    const float len = std::sqrt(nx * nx + nz * nz);
    if (len > 1e-5f)
    {
        nx /= len;
        nz /= len;
    }
    else
        nx = nz = 0.0f;
    a.x += d * nx;
    a.z += d * nz;
    b.x += d * nx;
    b.z += d * nz;
}

int ExpandedBoxHull(ObstaclePoint2D* edges, ObstaclePoint2D* hull, const float* corners, float yMin, float yMax,
                    float radius)
{
    ObstaclePoint2D cut[kMaxBoxSlicePoints];
    const int c = SliceBoxCorners(cut, corners, 8, yMin, yMax);
    const int n = ConvexHull2D(hull, cut, c);
    if (n < 3)
        return 0;
    // Edges are moved one by one, so neighbours no longer share an end point. edges needs room for
    // two points per hull corner.
    for (int i = 0; i < n; ++i)
    {
        edges[2 * i] = hull[i];
        edges[2 * i + 1] = hull[(i + 1) % n];
        OffsetEdge2D(edges[2 * i], edges[2 * i + 1], radius);
    }
    return n;
}

float SegmentPointDistanceSqr2D(const ObstaclePoint2D& a, const ObstaclePoint2D& b, const ObstaclePoint2D& c)
{
    const float dx = b.x - a.x, dz = b.z - a.z;
    const float ax = c.x - a.x, az = c.z - a.z;
    const float len2 = dx * dx + dz * dz;
    // Equal ends would divide by zero below. Otherwise t places c along the segment: a (0,0), b
    // (4,0), c (1,3) gives t = 0.25 and a squared distance of 9.
    if (len2 == 0.0f)
        return ax * ax + az * az;
    const float t = (ax * dx + az * dz) / len2;
    if (t <= 0.0f)
        return ax * ax + az * az;
    if (t >= 1.0f)
        return (c.x - b.x) * (c.x - b.x) + (c.z - b.z) * (c.z - b.z);
    const float px = a.x + t * dx - c.x, pz = a.z + t * dz - c.z;
    return px * px + pz * pz;
}

// Measures against the edge that c faces as seen from the mean of the corners, which need not be
// the nearest edge. A circle that just touches from outside is no hit.
bool CirclePolygonPenetration2D(float& depth, const ObstaclePoint2D* v, int n, const ObstaclePoint2D& c, float r)
{
    depth = 0.0f;
    if (n <= 0)
        return false;
    ObstaclePoint2D m = {0.0f, 0.0f};
    for (int i = 0; i < n; ++i)
    {
        m.x += v[i].x;
        m.z += v[i].z;
    }
    m.x /= float(n);
    m.z /= float(n);
    auto side = [&](const ObstaclePoint2D& w) { return (c.z - m.z) * (w.x - m.x) - (w.z - m.z) * (c.x - m.x); };
    int found = -1;
    for (int i = 0; i < n; ++i)
    {
        const int j = i == 0 ? n - 1 : i - 1;
        // c lies in the wedge between corners j and i when it is clockwise of one and
        // counter-clockwise of the other. With c on the mean point both are 0 and the first edge
        // tried is taken.
        if (side(v[j]) <= 0.0f && side(v[i]) >= 0.0f)
        {
            found = i;
            break;
        }
    }
    if (found < 0)
        return false;
    const ObstaclePoint2D& vi = v[found];
    const ObstaclePoint2D& vj = v[found == 0 ? n - 1 : found - 1];
    const float d2 = SegmentPointDistanceSqr2D(vj, vi, c);
    // Negative means c is inside, so the circle must travel to the edge and then its own radius:
    // 0.5 + 0.3 = 0.8.
    if ((c.z - vj.z) * (vi.x - vj.x) - (vi.z - vj.z) * (c.x - vj.x) < 0.0f)
        depth = std::sqrt(d2) + r;
    else
    {
        if (d2 >= r * r)
            return false;
        depth = r - std::sqrt(d2);
    }
    return true;
}

bool CapsuleCirclePenetration(float& depth, const float* centre, const float* size, const float* axisY, const float* P,
                              float R, float yMin, float yMax)
{
    depth = 0.0f;
    ObstaclePoint2D p, q;
    float rho;
    const int cut = SliceCapsule(p, q, rho, centre, size, axisY, yMin, yMax);
    if (cut == 0)
        return false;
    float e;
    // SliceCapsule leaves q unset for a disc, so only p may be read here.
    if (cut == 1)
        e = std::hypot(P[0] - p.x, P[2] - p.z);
    else
    {
        float dx = q.x - p.x, dz = q.z - p.z;
        const float len = std::sqrt(dx * dx + dz * dz);
        // Stays at p when the segment has no usable length, as for an upright capsule cut through
        // the middle.
        float nx = p.x, nz = p.z;
        if (len > 1e-5f)
        {
            dx /= len;
            dz /= len;
            const float t = std::clamp((P[0] - p.x) * dx + (P[2] - p.z) * dz, 0.0f, len);
            nx = p.x + dx * t;
            nz = p.z + dz * t;
        }
        e = std::hypot(P[0] - nx, P[2] - nz);
    }
    // Negative s is overlap: distance 0.8 with radii 0.5 and 0.5 gives depth 0.2. Unlike the
    // polygon test, exact contact counts as a hit, with depth 0.
    const float s = e - rho - R;
    if (s > 0.0f)
        return false;
    depth = -s;
    return true;
}

bool BoxCirclePenetration(float& depth, const float* corners, const float* P, float R, float yMin, float yMax)
{
    depth = 0.0f;
    ObstaclePoint2D cut[kMaxBoxSlicePoints], hull[kMaxBoxSlicePoints];
    const int c = SliceBoxCorners(cut, corners, 8, yMin, yMax);
    const int n = ConvexHull2D(hull, cut, c);
    // Zeroing depth at the top means this early exit also reports no depth.
    if (n <= 2)
        return false;
    return CirclePolygonPenetration2D(depth, hull, n, {P[0], P[2]}, R);
}
