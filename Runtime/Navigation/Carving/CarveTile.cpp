#include "Runtime/Navigation/Carving/CarveTile.h"
#include "Runtime/Core/Math/MathConstants.h"
#include "Runtime/Navigation/NavMeshAllocator.h"
#include "Runtime/Navigation/NavMeshGeometry.h"

#include <algorithm>
#include <climits>
#include <cmath>
#include <cstring>

namespace
{
// Cut polygons keep to these bounds; a region that would need more is
// refused rather than overflowing or mixing up its plane tags.
constexpr int kCarveMaxClipVerts = 32;
constexpr int kCarveMaxRegionPlanes = 128;
constexpr float kCarveLargest = 3.4028235e38f;

float CarveDot(const Vector3f& a, const Vector3f& b)
{
    return a.x * b.x + a.y * b.y + a.z * b.z;
}

bool CarveBoxesOverlap(const Vector3f& amin, const Vector3f& amax, const Vector3f& bmin, const Vector3f& bmax)
{
    return !(amin.x > bmax.x || bmin.x > amax.x || amin.y > bmax.y || bmin.y > amax.y || amin.z > bmax.z ||
             bmin.z > amax.z);
}

float CarveTurn2D(const CarvePoint2D& a, const CarvePoint2D& b, const CarvePoint2D& c)
{
    return (b.z - a.z) * (c.x - a.x) - (c.z - a.z) * (b.x - a.x);
}

bool CarveFinite(const Vector3f& v)
{
    return std::isfinite(v.x) && std::isfinite(v.y) && std::isfinite(v.z);
}

// Shapes from scripts and files: anything not finite or beyond what float
// tile coordinates can carry carves nothing.
bool CarveShapeUsable(const CarveShape& s)
{
    const Vector3f* all[] = {&s.center, &s.extents, &s.axisX, &s.axisY, &s.axisZ, &s.boundsMin, &s.boundsMax};
    for (const Vector3f* v : all)
        if (!CarveFinite(*v) || std::fabs(v->x) > 1e6f || std::fabs(v->y) > 1e6f || std::fabs(v->z) > 1e6f)
            return false;
    return true;
}
} // namespace

bool CarveShapeLess(const CarveShape& a, const CarveShape& b)
{
    if (a.center.x != b.center.x)
        return a.center.x < b.center.x;
    if (a.center.z != b.center.z)
        return a.center.z < b.center.z;
    if (a.center.y != b.center.y)
        return a.center.y < b.center.y;
    return CarveDot(a.extents, a.extents) > CarveDot(b.extents, b.extents);
}

float CarveTurn(const Vector3f& a, const Vector3f& b, const Vector3f& c)
{
    return (b.z - a.z) * (c.x - a.x) - (c.z - a.z) * (b.x - a.x);
}

// --- The view ----------------------------------------------------------------------

bool CarveTileView::Init(const unsigned char* data, int size)
{
    *this = CarveTileView();
    if (data == nullptr || size < int(sizeof(NavMeshTileHeader)))
        return false;
    const NavMeshTileHeader* h = reinterpret_cast<const NavMeshTileHeader*>(data);
    if (h->magic != kNavMeshMagic || h->version != kNavMeshVersion)
        return false;
    if (NavMeshStatusFailed(ValidateNavMeshTile(data, size)))
        return false;
    NavMeshTileLayout layout;
    if (!ComputeNavMeshTileLayout(*h, layout))
        return false;
    header = h;
    verts = reinterpret_cast<const float*>(data + layout.verts);
    polys = reinterpret_cast<const NavMeshPoly*>(data + layout.polys);
    detailMeshes = reinterpret_cast<const NavMeshDetailMesh*>(data + layout.detailMeshes);
    detailVerts = reinterpret_cast<const float*>(data + layout.detailVerts);
    detailTris = reinterpret_cast<const uint16_t*>(data + layout.detailTris);
    bvNodes = h->bvNodeCount > 0 ? reinterpret_cast<const NavMeshBVNode*>(data + layout.bvTree) : nullptr;
    return true;
}

// --- The detail source -------------------------------------------------------------

namespace
{
struct CarveTreeItem
{
    float bmin[3], bmax[3];
    int i;
};

void CarveSubdivide(CarveTreeItem* items, int first, int count, std::vector<DetailTriangleBVNode>& nodes)
{
    const size_t at = nodes.size();
    nodes.push_back(DetailTriangleBVNode());
    DetailTriangleBVNode node;
    for (int k = 0; k < 3; ++k)
    {
        node.bmin[k] = items[first].bmin[k];
        node.bmax[k] = items[first].bmax[k];
    }
    for (int j = first + 1; j < first + count; ++j)
        for (int k = 0; k < 3; ++k)
        {
            node.bmin[k] = std::min(node.bmin[k], items[j].bmin[k]);
            node.bmax[k] = std::max(node.bmax[k], items[j].bmax[k]);
        }
    if (count == 1)
    {
        node.i = items[first].i;
        nodes[at] = node;
        return;
    }
    const float ex = node.bmax[0] - node.bmin[0], ey = node.bmax[1] - node.bmin[1], ez = node.bmax[2] - node.bmin[2];
    int axis = ex >= ey ? 0 : 1;
    if (ez > (axis == 0 ? ex : ey))
        axis = 2;
    std::sort(items + first, items + first + count,
              [axis](const CarveTreeItem& a, const CarveTreeItem& b)
              { return (a.bmin[axis] + a.bmax[axis]) * 0.5f < (b.bmin[axis] + b.bmax[axis]) * 0.5f; });
    const int half = count / 2;
    CarveSubdivide(items, first, half, nodes);
    CarveSubdivide(items, first + half, count - half, nodes);
    node.i = -int(nodes.size() - at - 1);
    nodes[at] = node;
}
} // namespace

void CarveDetailSource::Build(const CarveTileView& view, const Vector3f& c)
{
    const NavMeshTileHeader& h = *view.header;
    vertices.clear();
    records.clear();
    nodes.clear();
    vertices.reserve(size_t(h.vertCount) + size_t(h.detailVertCount));
    triangles.assign(size_t(h.detailTriCount) * 4, 0);
    records.resize(size_t(h.polyCount));
    for (int p = 0; p < h.polyCount; ++p)
    {
        const NavMeshPoly& poly = view.polys[p];
        const NavMeshDetailMesh& dm = view.detailMeshes[p];
        CarvePolyRecord& rec = records[size_t(p)];
        rec.vertBase = int(vertices.size());
        rec.vertCount = poly.vertCount + dm.vertCount;
        for (int k = 0; k < poly.vertCount; ++k)
        {
            const float* v = view.verts + 3 * poly.verts[k];
            vertices.push_back(Vector3f(v[0] - c.x, v[1] - c.y, v[2] - c.z));
        }
        for (int k = 0; k < dm.vertCount; ++k)
        {
            const float* v = view.detailVerts + 3 * (size_t(dm.vertBase) + size_t(k));
            vertices.push_back(Vector3f(v[0] - c.x, v[1] - c.y, v[2] - c.z));
        }
        rec.triBase = int(dm.triBase);
        rec.triCount = dm.triCount;
        std::memcpy(&triangles[size_t(dm.triBase) * 4], view.detailTris + size_t(dm.triBase) * 4,
                    size_t(dm.triCount) * 8);
        rec.nodeBase = rec.nodeCount = 0;
    }
    size_t treeTris = 0;
    for (const CarvePolyRecord& rec : records)
        if (rec.triCount > 6)
            treeTris += size_t(rec.triCount);
    if (treeTris > 0)
        nodes.reserve(2 * treeTris);
    std::vector<CarveTreeItem> items;
    for (CarvePolyRecord& rec : records)
    {
        if (rec.triCount <= 6)
            continue;
        items.resize(size_t(rec.triCount));
        for (int t = 0; t < rec.triCount; ++t)
        {
            Vector3f v[3];
            TriangleVertices(rec, rec.triBase + t, v);
            CarveTreeItem& it = items[size_t(t)];
            for (int k = 0; k < 3; ++k)
            {
                it.bmin[k] = std::min({(&v[0].x)[k], (&v[1].x)[k], (&v[2].x)[k]});
                it.bmax[k] = std::max({(&v[0].x)[k], (&v[1].x)[k], (&v[2].x)[k]});
            }
            it.i = t;
        }
        rec.nodeBase = int(nodes.size());
        CarveSubdivide(items.data(), 0, rec.triCount, nodes);
        rec.nodeCount = int(nodes.size()) - rec.nodeBase;
    }
}

void CarveDetailSource::TriangleVertices(const CarvePolyRecord& poly, int triangle, Vector3f* out) const
{
    for (int k = 0; k < 3; ++k)
        out[k] = vertices[size_t(poly.vertBase) + triangles[size_t(triangle) * 4 + size_t(k)]];
}

void CarveDetailSource::QueryTriangles(const CarvePolyRecord& poly, const Vector3f& bmin, const Vector3f& bmax,
                                       CarveTriangleCallback& callback) const
{
    int batch[32];
    int n = 0;
    auto add = [&](int t)
    {
        if (n == 32)
        {
            callback.Process(*this, poly, batch, n);
            n = 0;
        }
        batch[n++] = t;
    };
    if (poly.nodeCount == 0)
    {
        for (int t = 0; t < poly.triCount; ++t)
            add(poly.triBase + t);
    }
    else
    {
        int i = 0;
        while (i < poly.nodeCount)
        {
            const DetailTriangleBVNode& node = nodes[size_t(poly.nodeBase + i)];
            const bool touches =
                !(node.bmin[0] > bmax.x || bmin.x > node.bmax[0] || node.bmin[2] > bmax.z || bmin.z > node.bmax[2]);
            const bool leaf = node.i >= 0;
            if (touches && leaf)
                add(poly.triBase + node.i);
            if (touches || leaf)
                ++i;
            else
                i += -node.i;
        }
    }
    if (n > 0)
        callback.Process(*this, poly, batch, n);
}

namespace
{
struct CarveHeightCallback : CarveTriangleCallback
{
    Vector3f point;
    float height = 0;
    float best = kCarveLargest;
    void Process(const CarveDetailSource& source, const CarvePolyRecord& poly, const int* tris, int count) override
    {
        for (int k = 0; k < count; ++k)
        {
            Vector3f v[3];
            source.TriangleVertices(poly, tris[k], v);
            float h = 0;
            if (ClosestHeightOnTriangle(&point.x, &v[0].x, &v[1].x, &v[2].x, h))
            {
                height = h;
                best = 0;
                continue;
            }
            if (!(best > 0))
                continue;
            float nearest = kCarveLargest, nearestHeight = point.y;
            for (int e = 0; e < 3; ++e)
            {
                const Vector3f& a = v[e];
                const Vector3f& b = v[(e + 1) % 3];
                float t = 0;
                const float d = DistancePointSegmentSqr2D(&point.x, &a.x, &b.x, t);
                if (d < nearest)
                {
                    nearest = d;
                    nearestHeight = a.y + t * (b.y - a.y);
                }
            }
            if (nearest < best)
            {
                best = nearest;
                height = nearestHeight;
            }
        }
    }
};
} // namespace

float CarveDetailSource::GetHeight(int polygon, const Vector3f& p) const
{
    CarveHeightCallback cb;
    cb.point = p;
    cb.height = p.y;
    const Vector3f bmin(p.x - 0.1f, p.y, p.z - 0.1f), bmax(p.x + 0.1f, p.y, p.z + 0.1f);
    QueryTriangles(records[size_t(polygon)], bmin, bmax, cb);
    return cb.height;
}

// --- Welding -----------------------------------------------------------------------

void CarveWelder::Init(Kind kind, float epsilon, std::vector<Vector3f>* vertices)
{
    m_Kind = kind;
    m_Epsilon = epsilon;
    m_CellSize = 10.0f * epsilon;
    m_Buckets.assign(kind == kMeshWelder ? 2048 : 64, -1);
    m_Next.clear();
    m_Vertices = vertices;
}

int32_t CarveWelder::Cell(float v) const
{
    const float q = v / m_CellSize;
    // Clamped before converting: out of range is undefined in C++.
    if (!(q > -2147483648.0f))
        return INT32_MIN;
    if (q >= 2147483520.0f)
        return 2147483520;
    return int32_t(q);
}

int CarveWelder::Bucket(int32_t cx, int32_t cy, int32_t cz) const
{
    const uint32_t x = uint32_t(cx), y = uint32_t(cy), z = uint32_t(cz);
    if (m_Kind == kMeshWelder)
        return int((y * 65u + z * 799u + x * 835u) & 2047u);
    return int((z * 31u + x * 3u + y) & 63u);
}

int CarveWelder::Add(const Vector3f& v)
{
    const int index = int(m_Vertices->size());
    m_Vertices->push_back(v);
    const int b = Bucket(Cell(v.x), Cell(v.y), Cell(v.z));
    m_Next.push_back(m_Buckets[size_t(b)]);
    m_Buckets[size_t(b)] = index;
    return index;
}

int CarveWelder::FindOrAdd(const Vector3f& v)
{
    const float e = m_Epsilon;
    const int64_t z0 = Cell(v.z - e), z1 = Cell(v.z + e);
    const int64_t y0 = Cell(v.y - e), y1 = Cell(v.y + e);
    const int64_t x0 = Cell(v.x - e), x1 = Cell(v.x + e);
    const std::vector<Vector3f>& verts = *m_Vertices;
    for (int64_t cz = z0; cz <= z1; ++cz)
        for (int64_t cy = y0; cy <= y1; ++cy)
            for (int64_t cx = x0; cx <= x1; ++cx)
                for (int i = m_Buckets[size_t(Bucket(int32_t(cx), int32_t(cy), int32_t(cz)))]; i != -1;
                     i = m_Next[size_t(i)])
                {
                    const Vector3f d = verts[size_t(i)] - v;
                    if (CarveDot(d, d) < e * e)
                        return i;
                }
    return Add(v);
}

// --- The editable mesh -------------------------------------------------------------

void CarveMesh::Init(float e)
{
    polygons.clear();
    vertices.clear();
    sources.clear();
    epsilon = e;
    m_Welder.Init(CarveWelder::kMeshWelder, e, &vertices);
}

void CarveMesh::Reserve(int vertexCount, int polygonCount)
{
    vertices.reserve(size_t(vertexCount));
    polygons.reserve(size_t(polygonCount));
    sources.reserve(size_t(polygonCount));
}

int CarveMesh::AddVertex(const Vector3f& p)
{
    return m_Welder.Add(p);
}

int CarveMesh::FindOrAddVertex(const Vector3f& p)
{
    return m_Welder.FindOrAdd(p);
}

void CarveMesh::AddPolygon(const uint16_t* verts, int count, int source)
{
    CarveMeshPoly p = {};
    for (int k = 0; k < count && k < 6; ++k)
        p.verts[k] = verts[k];
    p.vertCount = uint8_t(std::min(count, 6));
    polygons.push_back(p);
    sources.push_back(source);
}

void CarveMesh::GetPolygonPoints(int polygon, std::vector<Vector3f>& out) const
{
    const CarveMeshPoly& p = polygons[size_t(polygon)];
    out.resize(p.vertCount);
    for (int k = 0; k < p.vertCount; ++k)
        out[size_t(k)] = vertices[p.verts[k]];
}

// --- Footprints --------------------------------------------------------------------

void BuildBoxHullPoints(const CarveShape& s, const Vector3f& tc, std::vector<Vector3f>& points)
{
    const Vector3f c = s.center - tc;
    points.resize(8);
    for (int i = 0; i < 8; ++i)
        points[size_t(i)] = c + s.axisX * ((i & 1) ? s.extents.x : -s.extents.x) +
                            s.axisY * ((i & 2) ? s.extents.y : -s.extents.y) +
                            s.axisZ * ((i & 4) ? s.extents.z : -s.extents.z);
}

void BuildCapsuleHullPoints(const CarveShape& s, const Vector3f& tc, std::vector<Vector3f>& points)
{
    const Vector3f c = s.center - tc;
    const float rho = std::max(s.extents.x, s.extents.z);
    const float l = std::max(s.extents.y - rho, 0.0f);
    const float cosEighth = std::cos(0.3926991f);
    const float R = rho / cosEighth;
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

void CarveConvexHull2D(std::vector<CarvePoint2D>& points)
{
    std::vector<CarvePoint2D> sorted = points;
    std::sort(sorted.begin(), sorted.end(),
              [](const CarvePoint2D& a, const CarvePoint2D& b) { return a.x < b.x || (a.x == b.x && a.z < b.z); });
    const int n = int(sorted.size());
    points.clear();
    if (n == 0)
        return;
    std::vector<CarvePoint2D> h(size_t(2 * n + 1));
    int m = 0;
    for (int i = 0; i < n; ++i)
    {
        while (m > 1 && CarveTurn2D(h[size_t(m - 2)], h[size_t(m - 1)], sorted[size_t(i)]) <= 0.0f)
            --m;
        h[size_t(m++)] = sorted[size_t(i)];
    }
    const int lower = m;
    for (int i = n - 2; i >= 0; --i)
    {
        while (m >= lower + 1 && CarveTurn2D(h[size_t(m - 2)], h[size_t(m - 1)], sorted[size_t(i)]) <= 0.0f)
            --m;
        h[size_t(m++)] = sorted[size_t(i)];
    }
    if (m > 1)
        --m;
    h.resize(size_t(m));
    points = h;
}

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
        if (len > 0)
        {
            float u = ((p.x - prev.x) * dx + (p.z - prev.z) * dz) / len;
            u = std::min(std::max(u, 0.0f), 1.0f);
            const float ex = prev.x + u * dx - p.x, ez = prev.z + u * dz - p.z;
            d2 = ex * ex + ez * ez;
        }
        else
            d2 = (p.x - prev.x) * (p.x - prev.x) + (p.z - prev.z) * (p.z - prev.z);
        if (d2 < t * t)
            hull.erase(hull.begin() + std::ptrdiff_t(i));
        else
            ++i;
    }
}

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
        if (w < -1e-4f)
        {
            const float s = std::fabs(w) * 0.75f + 0.25f;
            out.push_back({p.x + r * (s * inX + nInX), p.z + r * (s * inZ + nInZ)});
            out.push_back({p.x + r * (s * inX + nOutX), p.z + r * (s * inZ + nOutZ)});
        }
        else
        {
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

void CarveSidePlanes(const std::vector<CarvePoint2D>& hull, std::vector<CarvePlane>& planes)
{
    const size_t n = hull.size();
    for (size_t i = 0; i < n; ++i)
    {
        const CarvePoint2D& a = hull[i];
        const CarvePoint2D& b = hull[i + 1 == n ? 0 : i + 1];
        float nx = -(b.z - a.z), nz = b.x - a.x;
        const float len = std::sqrt(nx * nx + nz * nz);
        if (len > 1e-5f)
        {
            nx /= len;
            nz /= len;
        }
        else
            nx = nz = 0;
        planes.push_back({Vector3f(nx, 0, nz), -(nx * a.x + nz * a.z)});
    }
}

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

    const float wx = std::max(s.extents.y, s.extents.z), wy = std::max(s.extents.x, s.extents.z),
                wz = std::max(s.extents.x, s.extents.y);
    Vector3f up = s.axisX * (s.axisX.y * wx) + s.axisY * (s.axisY.y * wy) + s.axisZ * (s.axisZ.y * wz);
    const float len = std::sqrt(CarveDot(up, up));
    up = len > 1e-5f ? up / len : Vector3f(0, 0, 0);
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
    hull.push_back({-up, (lo - h) * up2});
    hull.push_back({up, -hi * up2});
    if (std::fabs(up.y) <= std::cos(0.17453292f))
    {
        hull.push_back({Vector3f(0, -1, 0), s.boundsMin.y - tc.y - h});
        hull.push_back({Vector3f(0, 1, 0), -(s.boundsMax.y - tc.y)});
    }
    return true;
}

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
                if (nei == 0 || (nei & kNavMeshExternalLink))
                    continue;
                const int n = nei - 1;
                if (n < polyCount && candidate[size_t(n)] && !grouped[size_t(n)])
                {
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
        welder.Init(CarveWelder::kPointWelder, 0.01f, &points);
        size_t i = 0;
        while (i < region.polygons.size())
        {
            cb.any = false;
            source.QueryTriangles(source.records[size_t(region.polygons[i])], bmin, bmax, cb);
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
        if (!made)
            region.polygons.clear();
    }
    return true;
}

// --- Cutting -----------------------------------------------------------------------

int ClipPolygonByPlaneTagged(std::vector<Vector3f>& points, std::vector<uint8_t>& tags, const CarvePlane& plane,
                             int planeIndex, float e)
{
    const size_t n = points.size();
    float d[kCarveMaxClipVerts + 1];
    // Beyond the bounded buffer: treated as reaching nothing (Carve refuses
    // such regions before they get here).
    if (n > size_t(kCarveMaxClipVerts))
        return 1;
    float maxD = -kCarveLargest, minD = kCarveLargest;
    for (size_t i = 0; i < n; ++i)
    {
        float v = CarveDot(plane.normal, points[i]) + plane.d;
        if (std::fabs(v) < e)
            v = 0;
        d[i] = v;
        maxD = std::max(maxD, v);
        minD = std::min(minD, v);
    }
    if (maxD < 0)
        return -1;
    if (minD > 0)
        return 1;
    if (n == 1)
        return -1;
    const uint8_t planeTag = uint8_t(0x80 | (planeIndex & 0x7F));
    std::vector<Vector3f> out;
    std::vector<uint8_t> outTags;
    out.reserve(n + 1);
    for (size_t i = 0; i < n; ++i)
    {
        const size_t p = i == 0 ? n - 1 : i - 1;
        const float dp = d[p], dc = d[i];
        if (dp > 0 && dc < 0)
        {
            out.push_back(points[i] + (points[p] - points[i]) * (-dc / (dp - dc)));
            outTags.push_back(planeTag);
        }
        else if (dp < 0 && dc > 0)
        {
            out.push_back(points[p] + (points[i] - points[p]) * (-dp / (dc - dp)));
            outTags.push_back(tags[i]);
        }
        if (dc <= 0)
        {
            out.push_back(points[i]);
            outTags.push_back(dp > 0 && dc == 0 ? planeTag : tags[i]);
        }
    }
    points.swap(out);
    tags.swap(outTags);
    return 0;
}

bool IsDegenerateTriangle(const Vector3f& a, const Vector3f& b, const Vector3f& c)
{
    const Vector3f u = b - a, v = c - a;
    const Vector3f x(u.y * v.z - u.z * v.y, u.z * v.x - u.x * v.z, u.x * v.y - u.y * v.x);
    return CarveDot(x, x) == 0.0f;
}

void SubtractConvexPiece(const std::vector<Vector3f>& P, const std::vector<Vector3f>& K,
                         const std::vector<uint8_t>& tags, const std::vector<CarvePlane>& planes, float e,
                         std::vector<std::vector<Vector3f>>& pieces)
{
    pieces.clear();
    const int n = int(P.size()), m = int(K.size());
    if (n < 3 || m < 1)
        return;
    std::vector<uint8_t> used(size_t(n), 0);
    for (uint8_t t : tags)
        if (t < 0x80 && t < n)
            used[t] = 1;
    auto tri = [&](const Vector3f& a, const Vector3f& b, const Vector3f& c) { pieces.push_back({a, b, c}); };
    if (m == 1)
    {
        for (int k = 0; k < n; ++k)
            if (!IsDegenerateTriangle(K[0], P[size_t(k)], P[size_t((k + 1) % n)]))
                tri(K[0], P[size_t(k)], P[size_t((k + 1) % n)]);
        return;
    }
    std::vector<int> fwd(size_t(m), -1), bwd(size_t(m), -1);
    for (int i = 0; i < m; ++i)
    {
        if (tags[size_t(i)] < 0x80)
            continue;
        const int k = tags[size_t(i)] & 0x7F;
        if (k >= int(planes.size()))
            continue;
        int best = -1;
        float bestD = e;
        for (int j = 0; j < n; ++j)
        {
            const float dj = CarveDot(planes[size_t(k)].normal, P[size_t(j)]) + planes[size_t(k)].d;
            if (dj > bestD)
            {
                bestD = dj;
                best = j;
            }
        }
        if (best >= 0)
        {
            const int prev = i == 0 ? m - 1 : i - 1;
            fwd[size_t(i)] = best;
            bwd[size_t(prev)] = best;
            if (!IsDegenerateTriangle(K[size_t(i)], K[size_t(prev)], P[size_t(best)]))
                tri(K[size_t(i)], K[size_t(prev)], P[size_t(best)]);
        }
    }
    for (int i = 0; i < m; ++i)
    {
        const int f = fwd[size_t(i)], b = bwd[size_t(i)];
        if (f != -1 && f != b)
        {
            int k = f;
            for (int guard = 0; guard < n; ++guard)
            {
                const int k1 = (k + 1) % n;
                if (used[size_t(k1)])
                    break;
                if (IsDegenerateTriangle(K[size_t(i)], P[size_t(k)], P[size_t(k1)]))
                    break;
                tri(K[size_t(i)], P[size_t(k)], P[size_t(k1)]);
                used[size_t(k1)] = 1;
                k = k1;
                if (k1 == b)
                    break;
            }
        }
        if (b != -1 && b != f)
        {
            int k = b;
            for (int guard = 0; guard < n; ++guard)
            {
                const int k1 = (k + n - 1) % n;
                if (used[size_t(k)])
                    break;
                if (IsDegenerateTriangle(K[size_t(i)], P[size_t(k1)], P[size_t(k)]))
                    break;
                tri(K[size_t(i)], P[size_t(k1)], P[size_t(k)]);
                used[size_t(k)] = 1;
                k = k1;
                if (k1 == f)
                    break;
            }
        }
    }
}

bool IsConvexPolygon2D(const std::vector<Vector3f>& p)
{
    const size_t n = p.size();
    for (size_t i = 0; i < n; ++i)
        if (!(CarveTurn(p[(i + n - 1) % n], p[i], p[(i + 1) % n]) > 0.01f))
            return false;
    return true;
}

bool TryMergePolygons(const std::vector<Vector3f>& A, const std::vector<Vector3f>& B, std::vector<Vector3f>& merged)
{
    const int a = int(A.size()), b = int(B.size());
    if (a <= 2 || b <= 2 || a + b - 2 > 6)
        return false;
    auto same = [](const Vector3f& u, const Vector3f& v) { return u.x == v.x && u.y == v.y && u.z == v.z; };
    int ea = -1, eb = -1;
    for (int i = 0; i < a && ea < 0; ++i)
        for (int j = 0; j < b; ++j)
            if (same(B[size_t((j + 1) % b)], A[size_t(i)]) && same(B[size_t(j)], A[size_t((i + 1) % a)]))
            {
                ea = i;
                eb = j;
                break;
            }
    if (ea < 0)
        return false;
    auto at = [](const std::vector<Vector3f>& v, int k) -> const Vector3f&
    {
        const int n = int(v.size());
        return v[size_t(((k % n) + n) % n)];
    };
    if (CarveTurn(at(A, ea - 1), at(A, ea), at(B, eb + 2)) <= 0)
        return false;
    if (CarveTurn(at(A, ea + 1), at(A, ea + 2), at(B, eb - 1)) <= 0)
        return false;
    merged.clear();
    for (int k = 1; k < a; ++k)
        merged.push_back(at(A, ea + k));
    for (int k = 1; k < b; ++k)
        merged.push_back(at(B, eb + k));
    return IsConvexPolygon2D(merged);
}

void MergeConvexPieces(std::vector<std::vector<Vector3f>>& pieces)
{
    std::vector<Vector3f> merged;
    for (size_t i = 0; i < pieces.size(); ++i)
    {
        std::vector<Vector3f> cur = pieces[i];
        for (size_t j = pieces.size() - 1; j > i; --j)
        {
            if (TryMergePolygons(cur, pieces[j], merged))
            {
                cur = merged;
                pieces.erase(pieces.begin() + std::ptrdiff_t(j));
            }
        }
        pieces[i] = cur;
    }
}

bool CarveMesh::Carve(const std::vector<CarveRegion>& regions, int* refused)
{
    bool changed = false;
    std::vector<Vector3f> points, clipped;
    std::vector<uint8_t> tags;
    struct Replacement
    {
        int polygon;
        std::vector<std::vector<Vector3f>> pieces;
    };
    std::vector<Replacement> replacements;
    std::vector<std::vector<Vector3f>> pieces;
    for (const CarveRegion& region : regions)
    {
        if (region.polygons.empty() || region.planes.empty())
            continue;
        if (region.planes.size() > size_t(kCarveMaxRegionPlanes))
        {
            if (refused)
                ++*refused;
            continue;
        }
        const int startCount = int(polygons.size());
        replacements.clear();
        bool overflow = false;
        for (int j = 0; j < startCount && !overflow; ++j)
        {
            if (std::find(region.polygons.begin(), region.polygons.end(), sources[size_t(j)]) == region.polygons.end())
                continue;
            GetPolygonPoints(j, clipped);
            tags.resize(clipped.size());
            for (size_t k = 0; k < tags.size(); ++k)
                tags[k] = uint8_t(k);
            bool outside = false;
            for (size_t k = 0; k < region.planes.size(); ++k)
            {
                // One vertex more per plane at most: refuse before the buffer
                // would overflow.
                if (clipped.size() >= size_t(kCarveMaxClipVerts))
                {
                    overflow = true;
                    break;
                }
                const int res = ClipPolygonByPlaneTagged(clipped, tags, region.planes[k], int(k), epsilon);
                if (res == 1)
                {
                    outside = true;
                    break;
                }
            }
            if (overflow || outside)
                continue;
            pieces.clear();
            if (!clipped.empty())
            {
                GetPolygonPoints(j, points);
                SubtractConvexPiece(points, clipped, tags, region.planes, epsilon, pieces);
                MergeConvexPieces(pieces);
            }
            replacements.push_back({j, pieces});
        }
        if (overflow)
        {
            if (refused)
                ++*refused;
            continue;
        }
        int removed = 0;
        for (Replacement& rep : replacements)
        {
            const int j = rep.polygon;
            const int source = sources[size_t(j)];
            if (j != removed)
            {
                polygons[size_t(j)] = polygons[size_t(removed)];
                sources[size_t(j)] = sources[size_t(removed)];
            }
            ++removed;
            for (const std::vector<Vector3f>& piece : rep.pieces)
            {
                if (piece.size() < 3 || piece.size() > 6)
                    continue;
                CarveMeshPoly p = {};
                for (size_t k = 0; k < piece.size(); ++k)
                    p.verts[k] = uint16_t(FindOrAddVertex(piece[k]));
                p.vertCount = uint8_t(piece.size());
                p.carved = 1;
                polygons.push_back(p);
                sources.push_back(source);
            }
            changed = true;
        }
        polygons.erase(polygons.begin(), polygons.begin() + removed);
        sources.erase(sources.begin(), sources.begin() + removed);
    }
    return changed;
}

// --- Rebuilding --------------------------------------------------------------------

namespace
{
void ReprojectCarvedVertices(CarveMesh& mesh, const CarveDetailSource& source)
{
    std::vector<int> owner(mesh.vertices.size(), -1);
    for (size_t p = 0; p < mesh.polygons.size(); ++p)
    {
        const CarveMeshPoly& poly = mesh.polygons[p];
        if (!poly.carved)
            continue;
        for (int k = 0; k < poly.vertCount; ++k)
            owner[poly.verts[k]] = mesh.sources[p];
    }
    for (size_t v = 0; v < owner.size(); ++v)
        if (owner[v] >= 0)
            mesh.vertices[v].y = source.GetHeight(owner[v], mesh.vertices[v]);
}

bool CarveIsSliver(const CarveMesh& mesh, const CarveMeshPoly& poly)
{
    if (poly.vertCount <= 2)
        return true;
    const Vector3f& p = mesh.vertices[poly.verts[0]];
    float A = 0, D = 0;
    for (int i = 2; i < poly.vertCount; ++i)
        A += CarveTurn(p, mesh.vertices[poly.verts[i - 1]], mesh.vertices[poly.verts[i]]);
    for (int i = 1; i < poly.vertCount; ++i)
    {
        const Vector3f d = mesh.vertices[poly.verts[i]] - p;
        D = std::max(D, CarveDot(d, d));
    }
    const float s = 0.01f * mesh.epsilon;
    return A <= 0 || s * s * D >= A * A;
}

struct CarveDetailMesh
{
    std::vector<Vector3f> vertices;
    std::vector<uint16_t> triangles;
};

struct CarveDetailCallback : CarveTriangleCallback
{
    const std::vector<CarvePlane>* planes = nullptr;
    CarveWelder* welder = nullptr;
    CarveDetailMesh* mesh = nullptr;
    std::vector<Vector3f> tri;
    void Process(const CarveDetailSource& source, const CarvePolyRecord& poly, const int* tris, int count) override
    {
        for (int k = 0; k < count; ++k)
        {
            Vector3f v[3];
            source.TriangleVertices(poly, tris[k], v);
            tri.assign(v, v + 3);
            ClipPolygonByPlanes(tri, *planes);
            if (tri.size() < 2)
                continue;
            const int f = welder->FindOrAdd(tri[0]);
            int g = welder->FindOrAdd(tri[1]);
            for (size_t i = 2; i < tri.size(); ++i)
            {
                const int o = welder->FindOrAdd(tri[i]);
                if (f != g && g != o && f != o)
                {
                    mesh->triangles.push_back(uint16_t(f));
                    mesh->triangles.push_back(uint16_t(g));
                    mesh->triangles.push_back(uint16_t(o));
                }
                g = o;
            }
        }
    }
};

void BuildCarvedDetailMeshes(std::vector<CarveDetailMesh*>& table, const CarveMesh& mesh,
                             const CarveDetailSource& source, const Vector3f& tc, float e)
{
    std::vector<CarvePlane> planes;
    for (size_t i = 0; i < mesh.polygons.size(); ++i)
    {
        const CarveMeshPoly& poly = mesh.polygons[i];
        if (!poly.carved)
            continue;
        const CarvePolyRecord& S = source.records[size_t(mesh.sources[i])];
        if (S.vertCount == poly.vertCount)
            continue;
        planes.clear();
        Vector3f lo = mesh.vertices[poly.verts[0]], hi = lo;
        for (int k = 0; k < poly.vertCount; ++k)
        {
            const Vector3f& a = mesh.vertices[poly.verts[k]];
            const Vector3f& b = mesh.vertices[poly.verts[(k + 1) % poly.vertCount]];
            float nx = -(b.z - a.z), nz = b.x - a.x;
            const float len = std::sqrt(nx * nx + nz * nz);
            if (len > 1e-5f)
            {
                nx /= len;
                nz /= len;
            }
            else
                nx = nz = 0;
            planes.push_back({Vector3f(nx, 0, nz), -(nx * a.x + nz * a.z)});
            lo = Vector3f(std::min(lo.x, a.x), std::min(lo.y, a.y), std::min(lo.z, a.z));
            hi = Vector3f(std::max(hi.x, a.x), std::max(hi.y, a.y), std::max(hi.z, a.z));
        }
        lo.x -= 2 * e;
        lo.z -= 2 * e;
        hi.x += 2 * e;
        hi.z += 2 * e;
        CarveDetailMesh* dm = new CarveDetailMesh();
        table[i] = dm;
        CarveWelder welder;
        welder.Init(CarveWelder::kPointWelder, e, &dm->vertices);
        CarveDetailCallback cb;
        cb.planes = &planes;
        cb.welder = &welder;
        cb.mesh = dm;
        source.QueryTriangles(S, lo, hi, cb);
        for (Vector3f& v : dm->vertices)
            v = v + tc;
    }
}

unsigned char* AssembleCarvedTile(int* outSize, const CarveMesh& mesh, const std::vector<CarveDetailMesh*>& table,
                                  const CarveTileView& view, const Vector3f& tc)
{
    *outSize = 0;
    const uint64_t vertCount = mesh.vertices.size(), polyCount = mesh.polygons.size();
    uint64_t detailVerts = 0, detailTris = 0;
    for (size_t i = 0; i < mesh.polygons.size(); ++i)
    {
        const CarveMeshPoly& p = mesh.polygons[i];
        if (p.carved && table[i])
        {
            detailVerts += table[i]->vertices.size();
            detailTris += table[i]->triangles.size() / 3;
        }
        else if (p.carved)
            detailTris += uint64_t(p.vertCount - 2);
        else
        {
            const NavMeshDetailMesh& dm = view.detailMeshes[mesh.sources[i]];
            detailVerts += dm.vertCount;
            detailTris += dm.triCount;
        }
    }
    // Indices and counts of the format: a rebuild that does not fit stays out.
    if (vertCount > 0xFFFF || polyCount > 0x7FFF || detailVerts > 0x7FFFFFFF || detailTris > 0x7FFFFFFF)
        return nullptr;
    for (size_t i = 0; i < mesh.polygons.size(); ++i)
        if (table[i] && (table[i]->vertices.size() + mesh.polygons[i].vertCount > 0xFFFF ||
                         table[i]->triangles.size() / 3 > 0xFFFF))
            return nullptr;
    const uint64_t size = 72 + 12 * vertCount + 32 * polyCount + 12 * polyCount + 12 * detailVerts + 8 * detailTris;
    if (size > 0x7FFFFFFF)
        return nullptr;
    unsigned char* data = static_cast<unsigned char*>(NavMeshAlloc(size_t(size)));
    if (data == nullptr)
        return nullptr;
    std::memset(data, 0, size_t(size));
    NavMeshTileHeader header = *view.header;
    header.polyCount = int32_t(polyCount);
    header.vertCount = int32_t(vertCount);
    header.detailMeshCount = int32_t(polyCount);
    header.detailVertCount = int32_t(detailVerts);
    header.detailTriCount = int32_t(detailTris);
    header.bvNodeCount = 0;
    NavMeshTileLayout layout;
    ComputeNavMeshTileLayout(header, layout);
    std::memcpy(data, &header, sizeof(header));
    float* verts = reinterpret_cast<float*>(data + layout.verts);
    for (size_t v = 0; v < mesh.vertices.size(); ++v)
    {
        verts[3 * v + 0] = mesh.vertices[v].x + tc.x;
        verts[3 * v + 1] = mesh.vertices[v].y + tc.y;
        verts[3 * v + 2] = mesh.vertices[v].z + tc.z;
    }
    NavMeshPoly* polys = reinterpret_cast<NavMeshPoly*>(data + layout.polys);
    const float* bmin = view.header->bmin;
    const float* bmax = view.header->bmax;
    auto near2 = [](float a, float b, float c) { return std::max(std::fabs(a - c), std::fabs(b - c)) < 0.01f; };
    for (size_t i = 0; i < mesh.polygons.size(); ++i)
    {
        const CarveMeshPoly& src = mesh.polygons[i];
        NavMeshPoly& p = polys[i];
        std::memcpy(p.verts, src.verts, sizeof(p.verts));
        std::memcpy(p.neis, src.neis, sizeof(p.neis));
        p.vertCount = src.vertCount;
        p.area = view.polys[mesh.sources[i]].area;
        p.flags = p.area < 32 ? 1u << p.area : 0u;
        for (int k = 0; k < p.vertCount; ++k)
        {
            if (p.neis[k] != 0)
                continue;
            const float* a = verts + 3 * p.verts[k];
            const float* b = verts + 3 * p.verts[(k + 1) % p.vertCount];
            if (b[2] < a[2] && near2(a[0], b[0], bmax[0]))
                p.neis[k] = 0x8000;
            else if (b[0] > a[0] && near2(a[2], b[2], bmax[2]))
                p.neis[k] = 0x8002;
            else if (b[2] > a[2] && near2(a[0], b[0], bmin[0]))
                p.neis[k] = 0x8004;
            else if (b[0] < a[0] && near2(a[2], b[2], bmin[2]))
                p.neis[k] = 0x8006;
        }
    }
    NavMeshDetailMesh* dms = reinterpret_cast<NavMeshDetailMesh*>(data + layout.detailMeshes);
    float* dverts = reinterpret_cast<float*>(data + layout.detailVerts);
    uint16_t* dtris = reinterpret_cast<uint16_t*>(data + layout.detailTris);
    uint32_t vb = 0, tb = 0;
    for (size_t i = 0; i < mesh.polygons.size(); ++i)
    {
        const CarveMeshPoly& poly = mesh.polygons[i];
        NavMeshDetailMesh& dm = dms[i];
        const int vc = poly.vertCount;
        if (poly.carved && table[i])
        {
            const CarveDetailMesh& src = *table[i];
            dm.vertBase = vb;
            dm.triBase = tb;
            dm.vertCount = uint16_t(src.vertices.size());
            dm.triCount = uint16_t(src.triangles.size() / 3);
            std::vector<uint32_t> masks(src.vertices.size(), 0);
            for (size_t v = 0; v < src.vertices.size(); ++v)
            {
                std::memcpy(dverts + 3 * (vb + v), &src.vertices[v].x, 12);
                for (int a = 0; a < vc; ++a)
                {
                    const float* pa = verts + 3 * poly.verts[a];
                    const float* pb = verts + 3 * poly.verts[(a + 1) % vc];
                    float t = 0;
                    if (DistancePointSegmentSqr2D(&src.vertices[v].x, pa, pb, t) < 1e-4f)
                        masks[v] |= 1u << a;
                }
            }
            for (size_t t = 0; t < src.triangles.size() / 3; ++t)
            {
                const uint16_t i0 = src.triangles[3 * t], i1 = src.triangles[3 * t + 1], i2 = src.triangles[3 * t + 2];
                uint16_t* out = dtris + 4 * (size_t(tb) + t);
                out[0] = uint16_t(i0 + vc);
                out[1] = uint16_t(i1 + vc);
                out[2] = uint16_t(i2 + vc);
                out[3] = uint16_t(((masks[i0] & masks[i1]) ? 1 : 0) | ((masks[i1] & masks[i2]) ? 4 : 0) |
                                  ((masks[i2] & masks[i0]) ? 0x10 : 0));
            }
            vb += uint32_t(src.vertices.size());
            tb += uint32_t(src.triangles.size() / 3);
        }
        else if (poly.carved)
        {
            dm.vertBase = 0;
            dm.triBase = tb;
            dm.vertCount = 0;
            dm.triCount = uint16_t(vc - 2);
            for (int k = 2; k < vc; ++k)
            {
                uint16_t* out = dtris + 4 * size_t(tb);
                out[0] = 0;
                out[1] = uint16_t(k - 1);
                out[2] = uint16_t(k);
                out[3] = uint16_t(4 | (k == 2 ? 1 : 0) | (k == vc - 1 ? 0x10 : 0));
                ++tb;
            }
        }
        else
        {
            const NavMeshDetailMesh& baked = view.detailMeshes[mesh.sources[i]];
            dm.vertBase = vb;
            dm.triBase = tb;
            dm.vertCount = baked.vertCount;
            dm.triCount = baked.triCount;
            std::memcpy(dverts + 3 * size_t(vb), view.detailVerts + 3 * size_t(baked.vertBase),
                        size_t(baked.vertCount) * 12);
            std::memcpy(dtris + 4 * size_t(tb), view.detailTris + 4 * size_t(baked.triBase),
                        size_t(baked.triCount) * 8);
            vb += baked.vertCount;
            tb += baked.triCount;
        }
    }
    *outSize = int(size);
    return data;
}
} // namespace

void CarveMesh::Cleanup()
{
    // Slivers.
    size_t k = 0;
    while (k < polygons.size())
    {
        CarveMeshPoly& poly = polygons[k];
        if (!CarveIsSliver(*this, poly))
        {
            ++k;
            continue;
        }
        std::vector<int> local(poly.verts, poly.verts + poly.vertCount);
        std::vector<float> lengths(local.size());
        for (size_t i = 0; i < local.size(); ++i)
        {
            const Vector3f d = vertices[size_t(local[(i + 1) % local.size()])] - vertices[size_t(local[i])];
            lengths[i] = CarveDot(d, d);
        }
        while (local.size() > 2)
        {
            const size_t s = size_t(std::min_element(lengths.begin(), lengths.end()) - lengths.begin());
            if (lengths[s] > epsilon * epsilon)
                break;
            const int u = local[s], w = local[(s + 1) % local.size()];
            if (u != w)
                for (CarveMeshPoly& other : polygons)
                    for (int j = 0; j < other.vertCount; ++j)
                        if (other.verts[j] == u)
                            other.verts[j] = uint16_t(w);
            local.erase(local.begin() + std::ptrdiff_t(s));
            lengths.erase(lengths.begin() + std::ptrdiff_t(s));
        }
        polygons[k] = polygons.back();
        sources[k] = sources.back();
        polygons.pop_back();
        sources.pop_back();
    }
    // Repeated vertices.
    k = 0;
    while (k < polygons.size())
    {
        CarveMeshPoly& poly = polygons[k];
        uint16_t kept[6];
        int n = 0;
        for (int i = 0; i < poly.vertCount; ++i)
        {
            const uint16_t prev = poly.verts[(i + poly.vertCount - 1) % poly.vertCount];
            if (poly.verts[i] != prev)
                kept[n++] = poly.verts[i];
        }
        if (n < 3)
        {
            polygons[k] = polygons.back();
            sources[k] = sources.back();
            polygons.pop_back();
            sources.pop_back();
            continue;
        }
        for (int i = 0; i < n; ++i)
            poly.verts[i] = kept[i];
        for (int i = n; i < 6; ++i)
            poly.verts[i] = 0;
        poly.vertCount = uint8_t(n);
        ++k;
    }
    // Compaction.
    std::vector<int> remap(vertices.size(), -1);
    std::vector<Vector3f> compact;
    for (CarveMeshPoly& poly : polygons)
        for (int i = 0; i < poly.vertCount; ++i)
        {
            int& to = remap[poly.verts[i]];
            if (to < 0)
            {
                to = int(compact.size());
                compact.push_back(vertices[poly.verts[i]]);
            }
            poly.verts[i] = uint16_t(to);
        }
    vertices.swap(compact);
    // Neighbour links.
    struct Edge
    {
        int a, b, poly0, edge0, poly1, edge1;
    };
    std::vector<Edge> edges;
    std::vector<int> first(vertices.size(), -1), next;
    for (size_t j = 0; j < polygons.size(); ++j)
    {
        CarveMeshPoly& poly = polygons[j];
        std::memset(poly.neis, 0, sizeof(poly.neis));
        for (int e = 0; e < poly.vertCount; ++e)
        {
            const int a = poly.verts[e], b = poly.verts[(e + 1) % poly.vertCount];
            if (a < b)
            {
                next.push_back(first[size_t(a)]);
                first[size_t(a)] = int(edges.size());
                edges.push_back({a, b, int(j), e, -1, -1});
            }
        }
    }
    for (size_t j = 0; j < polygons.size(); ++j)
    {
        const CarveMeshPoly& poly = polygons[j];
        for (int e = 0; e < poly.vertCount; ++e)
        {
            const int a = poly.verts[e], b = poly.verts[(e + 1) % poly.vertCount];
            if (b >= a)
                continue;
            for (int i = first[size_t(b)]; i != -1; i = next[size_t(i)])
                if (edges[size_t(i)].b == a)
                {
                    edges[size_t(i)].poly1 = int(j);
                    edges[size_t(i)].edge1 = e;
                    break;
                }
        }
    }
    for (const Edge& e : edges)
        if (e.poly1 >= 0)
        {
            polygons[size_t(e.poly0)].neis[e.edge0] = uint16_t(e.poly1 + 1);
            polygons[size_t(e.poly1)].neis[e.edge1] = uint16_t(e.poly0 + 1);
        }
}

int RebuildCarvedTile(unsigned char** outData, int* outSize, const unsigned char* baked, int bakedSize, int shapeCount,
                      const CarveShape* shapes, float h, float r, float tileSize, int* refusedRegions)
{
    *outData = nullptr;
    *outSize = 0;
    if (shapeCount <= 0 || shapes == nullptr)
        return kCarveUnchanged;
    CarveTileView view;
    if (!view.Init(baked, bakedSize))
        return kCarveInvalid;
    if (!std::isfinite(h) || !std::isfinite(r) || !(tileSize > 0) || !std::isfinite(tileSize) || h < 0 || r < 0)
        return kCarveUnchanged;
    const NavMeshTileHeader& header = *view.header;
    const Vector3f tc((header.bmin[0] + header.bmax[0]) * 0.5f, (header.bmin[1] + header.bmax[1]) * 0.5f,
                      (header.bmin[2] + header.bmax[2]) * 0.5f);
    CarveDetailSource source;
    source.Build(view, tc);

    std::vector<CarveRegion> regions;
    std::vector<Vector3f> points;
    std::vector<CarvePlane> hull;
    for (int s = 0; s < shapeCount; ++s)
    {
        const CarveShape& shape = shapes[s];
        if (!CarveShapeUsable(shape))
            continue;
        if (shape.kind == 0)
            BuildCapsuleHullPoints(shape, tc, points);
        else if (shape.kind == 1)
            BuildBoxHullPoints(shape, tc, points);
        else
            continue;
        if (!BuildObstacleHull(hull, shape, tc, h, r, points))
            continue;
        const Vector3f grow(1.415f * r, 1.415f * h, 1.415f * r);
        const Vector3f lo = shape.boundsMin - tc - grow;
        const Vector3f hi = shape.boundsMax - tc + Vector3f(grow.x, 0, grow.z);
        BuildCarveRegions(regions, hull, lo, hi, source, view);
    }

    CarveMesh mesh;
    mesh.Init(tileSize * (1.0f / 16384.0f));
    mesh.Reserve(header.vertCount, header.polyCount);
    for (int v = 0; v < header.vertCount; ++v)
        mesh.AddVertex(Vector3f(view.verts[3 * v] - tc.x, view.verts[3 * v + 1] - tc.y, view.verts[3 * v + 2] - tc.z));
    for (int p = 0; p < header.polyCount; ++p)
        mesh.AddPolygon(view.polys[p].verts, view.polys[p].vertCount, p);
    if (!mesh.Carve(regions, refusedRegions))
        return kCarveUnchanged;
    if (mesh.polygons.empty())
        return kCarveRebuilt;
    ReprojectCarvedVertices(mesh, source);
    mesh.Cleanup();
    if (mesh.polygons.empty())
        return kCarveRebuilt;
    std::vector<CarveDetailMesh*> table(mesh.polygons.size(), nullptr);
    BuildCarvedDetailMeshes(table, mesh, source, tc, mesh.epsilon);
    *outData = AssembleCarvedTile(outSize, mesh, table, view, tc);
    for (CarveDetailMesh* dm : table)
        delete dm;
    return kCarveRebuilt;
}
