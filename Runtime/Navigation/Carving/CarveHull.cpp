// The obstacles' footprints: each shape's hull in the tile's plane, offset
// by the agent's radius, and the convex regions of the tile it covers.
#include "Runtime/Navigation/Carving/CarveTileInternal.h"

#include "Runtime/Core/Math/MathConstants.h"

#include <algorithm>
#include <cmath>
#include <utility>

namespace
{
// Boxes that merely touch count as overlapping, so a level polygon lying exactly at the height of
// a box face is still picked up. A box without thickness, min equal to max, needs no special case.
bool CarveBoxesOverlap(const Vector3f& amin, const Vector3f& amax, const Vector3f& bmin, const Vector3f& bmax)
{
    return !(amin.x > bmax.x || bmin.x > amax.x || amin.y > bmax.y || bmin.y > amax.y || amin.z > bmax.z ||
             bmin.z > amax.z);
}

// Twice the signed area of a, b, c, with x and z as the axes. The hulls here are wound so that
// this is positive: (0,0), (0,1), (1,0) gives 1*1 - 0*0 = 1, and swapping the last two points
// gives -1.
float CarveTurn2D(const CarvePoint2D& a, const CarvePoint2D& b, const CarvePoint2D& c)
{
    return (b.z - a.z) * (c.x - a.x) - (c.z - a.z) * (b.x - a.x);
}

} // namespace

// The corners are relative to the tile centre tc, the frame that the detail source and the mesh
// also use. Each bit of i picks the sign along one axis: i = 5 is binary 101, so it yields +x, -y,
// +z.
void BuildBoxHullPoints(const CarveShape& s, const Vector3f& tc, std::vector<Vector3f>& points)
{
    const Vector3f c = s.center - tc;
    points.resize(8);
    for (int i = 0; i < 8; ++i)
        points[size_t(i)] = c + s.axisX * ((i & 1) ? s.extents.x : -s.extents.x) +
                            s.axisY * ((i & 2) ? s.extents.y : -s.extents.y) +
                            s.axisZ * ((i & 4) ? s.extents.z : -s.extents.z);
}

// Wraps the capsule in a 34-point polyhedron: eight directions around axisY with four points each,
// plus the two tips. The points lie outside the round surface, so the footprint is not cut short
// between them.
void BuildCapsuleHullPoints(const CarveShape& s, const Vector3f& tc, std::vector<Vector3f>& points)
{
    const Vector3f c = s.center - tc;
    const float rho = std::max(s.extents.x, s.extents.z);
    // extents.y is the half height with the round cap included, so the straight part is what
    // remains beyond the radius. It is clamped to zero for a capsule shorter than its own width,
    // which then becomes a sphere.
    const float l = std::max(s.extents.y - rho, 0.0f);
    const float cosEighth = std::cos(0.3926991f);
    // Dividing by the cosine of half a 45 degree step makes the sides of the octagon, rather than
    // its corners, touch the circle. A radius of 0.5 gives R of about 0.541.
    const float R = rho / cosEighth;
    // The ring halfway up the cap: q out and q up is a distance of R from the cap's centre, the
    // same as the equator ring and the tip.
    const float q = rho * 0.70710677f / cosEighth;
    points.clear();
    for (int i = 0; i < 8; ++i)
    {
        const float theta = float(i) * 0.125f * kPI * 2.0f;
        const Vector3f u = s.axisX * std::cos(theta) + s.axisZ * std::sin(theta);
        points.push_back(c + u * R - s.axisY * l);
        points.push_back(c + u * R + s.axisY * l);
        points.push_back(c + u * q - s.axisY * (q + l));
        points.push_back(c + u * q + s.axisY * (q + l));
    }
    points.push_back(c - s.axisY * (R + l));
    points.push_back(c + s.axisY * (R + l));
}

// Builds the hull as two monotone chains over the points sorted by x, then z. The result has
// positive CarveTurn2D at its corners, the winding OffsetHull2D needs for its normals to point
// outwards. Points on a straight side are dropped, so collinear input comes back as its two end
// points; empty input stays empty.
void CarveConvexHull2D(std::vector<CarvePoint2D>& points)
{
    std::vector<CarvePoint2D> sorted = points;
    std::sort(sorted.begin(), sorted.end(),
              [](const CarvePoint2D& a, const CarvePoint2D& b) { return a.x < b.x || (a.x == b.x && a.z < b.z); });
    const int n = int(sorted.size());
    points.clear();
    if (n == 0)
        return;
    // Both chains together push at most 2n - 1 points, so the indexing below stays inside this
    // buffer.
    std::vector<CarvePoint2D> h(size_t(2 * n + 1));
    int m = 0;
    for (int i = 0; i < n; ++i)
    {
        // A turn of zero or less means the last point lies on or inside the line to the new one,
        // so it is taken back before the new point goes in.
        while (m > 1 && CarveTurn2D(h[size_t(m - 2)], h[size_t(m - 1)], sorted[size_t(i)]) <= 0.0f)
            --m;
        h[size_t(m++)] = sorted[size_t(i)];
    }
    const int lower = m;
    for (int i = n - 2; i >= 0; --i)
    {
        // The bound keeps the return chain from popping the far end point or anything else of the
        // first chain.
        while (m >= lower + 1 && CarveTurn2D(h[size_t(m - 2)], h[size_t(m - 1)], sorted[size_t(i)]) <= 0.0f)
            --m;
        h[size_t(m++)] = sorted[size_t(i)];
    }
    // The return chain ends on the starting point again; that copy is cut off. A lone point has no
    // copy and stays.
    if (m > 1)
        --m;
    h.resize(size_t(m));
    points = h;
}

// Removes points closer than t to the segment between their current neighbours, and stops at two
// points so that a thin shape still has a direction to offset. With t = 0 nothing is removed,
// since the comparison is strict.
void SimplifyHull2D(std::vector<CarvePoint2D>& hull, float t)
{
    size_t i = 0;
    while (i < hull.size() && hull.size() > 2)
    {
        const CarvePoint2D& prev = hull[i == 0 ? hull.size() - 1 : i - 1];
        const CarvePoint2D& next = hull[i + 1 == hull.size() ? 0 : i + 1];
        const CarvePoint2D& p = hull[i];
        const float dx = next.x - prev.x, dz = next.z - prev.z;
        const float len = dx * dx + dz * dz;
        float d2;
        // Neighbours at the same place leave no segment to project on, and dividing by len would
        // fail, so the plain distance to prev is used.
        if (len > 0)
        {
            float u = ((p.x - prev.x) * dx + (p.z - prev.z) * dz) / len;
            u = std::min(std::max(u, 0.0f), 1.0f);
            const float ex = prev.x + u * dx - p.x, ez = prev.z + u * dz - p.z;
            d2 = ex * ex + ez * ez;
        }
        else
            d2 = (p.x - prev.x) * (p.x - prev.x) + (p.z - prev.z) * (p.z - prev.z);
        // After an erase i stays put, because the following point has moved into this slot and
        // must be tested against the same prev.
        if (d2 < t * t)
            hull.erase(hull.begin() + std::ptrdiff_t(i));
        else
            ++i;
    }
}

// Pushes the outline outwards by r. New points go to a separate list, since each corner needs the
// original positions of both neighbours. A two-point outline turns straight back at each end and
// becomes a four-point rectangle; a single point has no edge directions and stays as it is.
void OffsetHull2D(std::vector<CarvePoint2D>& hull, float r)
{
    const size_t n = hull.size();
    std::vector<CarvePoint2D> out;
    out.reserve(2 * n);
    auto unit = [](float x, float z, float& ux, float& uz)
    {
        const float len = std::sqrt(x * x + z * z);
        if (len > 1e-5f)
        {
            ux = x / len;
            uz = z / len;
        }
        else
            ux = uz = 0;
    };
    for (size_t i = 0; i < n; ++i)
    {
        const CarvePoint2D& prev = hull[i == 0 ? n - 1 : i - 1];
        const CarvePoint2D& p = hull[i];
        const CarvePoint2D& next = hull[i + 1 == n ? 0 : i + 1];
        float inX, inZ, outX, outZ;
        unit(p.x - prev.x, p.z - prev.z, inX, inZ);
        unit(next.x - p.x, next.z - p.z, outX, outZ);
        const float nInX = -inZ, nInZ = inX, nOutX = -outZ, nOutZ = outX;
        const float w = inX * outX + inZ * outZ;
        // Past a right angle the single mitre point would run far out, without limit as the edges
        // fold back, so the corner gets two points instead. The small tolerance keeps square
        // corners on the mitre branch when rounding makes w slightly negative.
        if (w < -1e-4f)
        {
            const float s = std::fabs(w) * 0.75f + 0.25f;
            out.push_back({p.x + r * (s * inX + nInX), p.z + r * (s * inZ + nInZ)});
            out.push_back({p.x + r * (s * inX + nOutX), p.z + r * (s * inZ + nOutZ)});
        }
        else
        {
            // The averaged normal divided by its squared length reaches the point where both
            // shifted edges meet. For normals (-1,0) and (0,1) the average is (-0.5,0.5), its
            // squared length 0.5 and the result (-1,1): the corner moves by r along both axes.
            float mx = (nInX + nOutX) * 0.5f, mz = (nInZ + nOutZ) * 0.5f;
            const float m2 = mx * mx + mz * mz;
            if (m2 > 0)
            {
                mx /= m2;
                mz /= m2;
            }
            out.push_back({p.x + r * mx, p.z + r * mz});
        }
    }
    hull.swap(out);
}

// Appends one plane per edge without clearing the list. The planes are read as ClipPolygonByPlanes
// does, with zero or negative on the inside, so the winding of the outline decides which side is
// covered.
void CarveSidePlanes(const std::vector<CarvePoint2D>& hull, std::vector<CarvePlane>& planes)
{
    const size_t n = hull.size();
    for (size_t i = 0; i < n; ++i)
    {
        const CarvePoint2D& a = hull[i];
        const CarvePoint2D& b = hull[i + 1 == n ? 0 : i + 1];
        planes.push_back(CarveEdgePlane(a.x, a.z, b.x, b.z));
    }
}

// Closes the offset outline into a volume: side planes first, then a bottom and a top. It returns
// false with an empty hull when fewer than three outline points remain, as when all points share
// one place in x and z.
bool BuildObstacleHull(std::vector<CarvePlane>& hull, const CarveShape& s, const Vector3f& tc, float h, float r,
                       const std::vector<Vector3f>& points)
{
    hull.clear();
    std::vector<CarvePoint2D> outline;
    outline.reserve(points.size());
    for (const Vector3f& p : points)
        outline.push_back({p.x, p.z});
    CarveConvexHull2D(outline);
    SimplifyHull2D(outline, 0.1f * r);
    OffsetHull2D(outline, r);
    if (outline.size() < 3)
        return false;
    CarveSidePlanes(outline, hull);

    // Each axis is weighted by the larger of the other two extents, so a long axis counts little.
    // A beam with extents 5, 0.1, 0.1 gets weights 0.1, 5, 5: when tilted, its up direction ends
    // up nearly square to its length and the slab follows the slope. Equal weights give world up.
    const float wx = std::max(s.extents.y, s.extents.z), wy = std::max(s.extents.x, s.extents.z),
                wz = std::max(s.extents.x, s.extents.y);
    Vector3f up = s.axisX * (s.axisX.y * wx) + s.axisY * (s.axisY.y * wy) + s.axisZ * (s.axisZ.y * wz);
    const float len = std::sqrt(CarveDot(up, up));
    up = len > 1e-5f ? up / len : Vector3f(0, 0, 0);
    // All-zero weights leave no direction to normalise; world up then stands in.
    if (CarveDot(up, up) <= 9.9999994e-11f)
        up = Vector3f(0, 1, 0);
    float lo = kCarveLargest, hi = -kCarveLargest;
    for (const Vector3f& p : points)
    {
        const float v = CarveDot(p, up);
        lo = std::min(lo, v);
        hi = std::max(hi, v);
    }
    const float up2 = CarveDot(up, up);
    // The bottom is lowered by h so that ground with too little headroom beneath the shape is cut
    // as well. A shape from 1 to 2 with h = 2 covers heights from -1 to 2.
    hull.push_back({-up, (lo - h) * up2});
    hull.push_back({up, -hi * up2});
    // Beyond ten degrees of tilt the slanted slab, carried on to the offset sides, climbs past the
    // shape's own top and sinks below its bottom. Two level planes hold it to the bounds, again
    // with h below.
    if (std::fabs(up.y) <= std::cos(0.17453292f))
    {
        hull.push_back({Vector3f(0, -1, 0), s.boundsMin.y - tc.y - h});
        hull.push_back({Vector3f(0, 1, 0), -(s.boundsMax.y - tc.y)});
    }
    return true;
}

// Clips a convex polygon in place against each plane in turn, keeping the side where the distance
// is zero or less. The result can be empty, or one or two points where the polygon only touches
// the hull, so callers must check its size.
void ClipPolygonByPlanes(std::vector<Vector3f>& points, const std::vector<CarvePlane>& hull)
{
    std::vector<Vector3f> out;
    std::vector<float> d;
    for (const CarvePlane& plane : hull)
    {
        const size_t n = points.size();
        if (n == 0)
            return;
        d.resize(n);
        bool allIn = true, allOut = true;
        for (size_t i = 0; i < n; ++i)
        {
            d[i] = CarveDot(plane.normal, points[i]) + plane.d;
            allIn = allIn && d[i] <= 0;
            allOut = allOut && d[i] > 0;
        }
        if (allIn)
            continue;
        if (allOut)
        {
            points.clear();
            return;
        }
        out.clear();
        for (size_t i = 0; i < n; ++i)
        {
            const size_t p = i == 0 ? n - 1 : i - 1;
            // Only a strict change of sign makes a new point. A corner lying exactly on the plane
            // is kept by the test below, and adding a crossing there would double it. Opposite
            // signs also keep the divisor from being zero: distances 1 and -3 give t = 0.25.
            if ((d[p] > 0 && d[i] < 0) || (d[p] < 0 && d[i] > 0))
            {
                const float t = d[p] / (d[p] - d[i]);
                out.push_back(points[p] + (points[i] - points[p]) * t);
            }
            if (d[i] <= 0)
                out.push_back(points[i]);
        }
        points.swap(out);
    }
}

namespace
{
// Collects the corners of the triangle parts inside the hull, welded into one point list. The flag
// any tells BuildCarveRegions whether the polygon just queried contributed; it must be reset
// before each query.
struct CarveRegionCallback : CarveTriangleCallback
{
    const std::vector<CarvePlane>* hull = nullptr;
    CarveWelder* welder = nullptr;
    bool any = false;
    std::vector<Vector3f> tri;
    void Process(const CarveDetailSource& source, const CarvePolyRecord& poly, const int* tris, int count) override
    {
        for (int k = 0; k < count; ++k)
        {
            Vector3f v[3];
            source.TriangleVertices(poly, tris[k], v);
            tri.assign(v, v + 3);
            ClipPolygonByPlanes(tri, *hull);
            for (const Vector3f& p : tri)
            {
                welder->FindOrAdd(p);
                any = true;
            }
        }
    }
};
} // namespace

// Appends one region per connected group of polygons near the obstacle, so two floors that are not
// linked get separate outlines. False means no polygon's box met the bounds. True does not promise
// a usable region: some may have been emptied at the end.
bool BuildCarveRegions(std::vector<CarveRegion>& regions, const std::vector<CarvePlane>& hull, const Vector3f& bmin,
                       const Vector3f& bmax, const CarveDetailSource& source, const CarveTileView& view)
{
    const int polyCount = view.header->polyCount;
    std::vector<uint8_t> candidate(size_t(polyCount), 0), grouped(size_t(polyCount), 0);
    for (int p = 0; p < polyCount; ++p)
    {
        const CarvePolyRecord& rec = source.records[size_t(p)];
        if (rec.vertCount <= 0)
            continue;
        // The record's vertices include the detail ones, so the box also covers bumps that rise
        // above the flat polygon.
        Vector3f lo = source.vertices[size_t(rec.vertBase)], hi = lo;
        for (int k = 1; k < rec.vertCount; ++k)
        {
            const Vector3f& v = source.vertices[size_t(rec.vertBase + k)];
            lo = Vector3f(std::min(lo.x, v.x), std::min(lo.y, v.y), std::min(lo.z, v.z));
            hi = Vector3f(std::max(hi.x, v.x), std::max(hi.y, v.y), std::max(hi.z, v.z));
        }
        candidate[size_t(p)] = CarveBoxesOverlap(lo, hi, bmin, bmax) ? 1 : 0;
    }
    const size_t first = regions.size();
    std::vector<int> stack;
    for (int p = 0; p < polyCount; ++p)
    {
        if (!candidate[size_t(p)] || grouped[size_t(p)])
            continue;
        CarveRegion region;
        grouped[size_t(p)] = 1;
        stack.assign(1, p);
        while (!stack.empty())
        {
            const int q = stack.back();
            stack.pop_back();
            region.polygons.push_back(q);
            const NavMeshPoly& poly = view.polys[q];
            for (int e = 0; e < poly.vertCount; ++e)
            {
                const uint16_t nei = poly.neis[e];
                // Neighbours are stored as index + 1, with 0 for none; links out of the tile are
                // not followed, so a group ends at the border.
                if (nei == 0 || (nei & kNavMeshExternalLink))
                    continue;
                const int n = nei - 1;
                if (n < polyCount && candidate[size_t(n)] && !grouped[size_t(n)])
                {
                    // Marked when pushed, not when popped, so a polygon reachable over several
                    // edges enters the stack once.
                    grouped[size_t(n)] = 1;
                    stack.push_back(n);
                }
            }
        }
        regions.push_back(std::move(region));
    }
    if (regions.size() == first)
        return false;
    std::vector<Vector3f> points;
    CarveWelder welder;
    CarveRegionCallback cb;
    cb.hull = &hull;
    cb.welder = &welder;
    for (size_t r = first; r < regions.size(); ++r)
    {
        CarveRegion& region = regions[r];
        points.clear();
        // The welder appends to points and chains its entries by index, so the list has to be
        // emptied before each Init.
        welder.Init(CarveWelder::kPointWelder, 0.01f, &points);
        size_t i = 0;
        while (i < region.polygons.size())
        {
            cb.any = false;
            source.QueryTriangles(source.records[size_t(region.polygons[i])], bmin, bmax, cb);
            // The box test was coarse; a polygon with no part inside the hull leaves the region.
            // The last one takes its slot, so i does not advance and the order is not kept.
            if (!cb.any)
            {
                region.polygons[i] = region.polygons.back();
                region.polygons.pop_back();
            }
            else
                ++i;
        }
        bool made = false;
        if (!points.empty())
        {
            std::vector<CarvePoint2D> outline;
            for (const Vector3f& p : points)
                outline.push_back({p.x, p.z});
            CarveConvexHull2D(outline);
            SimplifyHull2D(outline, 0.01f);
            if (outline.size() >= 3)
            {
                CarveSidePlanes(outline, region.planes);
                made = true;
            }
        }
        // A group whose covered area has no outline of three points stays in the list, with
        // neither polygons nor planes.
        if (!made)
            region.polygons.clear();
    }
    return true;
}
