// A carved tile: the baked tile read in place, its detail triangles as a
// height source, and the tile rebuilt with the obstacles cut out.
#include "Runtime/Navigation/Carving/CarveTileInternal.h"

#include "Runtime/Navigation/NavMeshAllocator.h"
#include "Runtime/Navigation/NavMeshGeometry.h"

#include <algorithm>
#include <climits>
#include <cmath>
#include <cstring>

namespace
{
bool CarveFinite(const Vector3f& v)
{
    return std::isfinite(v.x) && std::isfinite(v.y) && std::isfinite(v.z);
}

// Shapes from scripts and files: anything not finite or beyond what float
// tile coordinates can carry carves nothing.
bool CarveShapeUsable(const CarveShape& s)
{
    const Vector3f* all[] = {&s.center, &s.extents, &s.axisX, &s.axisY, &s.axisZ, &s.boundsMin, &s.boundsMax};
    // The finite check is needed beside the limits, since comparing NaN with 1e6 is false and
    // would let it pass.
    for (const Vector3f* v : all)
        if (!CarveFinite(*v) || std::fabs(v->x) > 1e6f || std::fabs(v->y) > 1e6f || std::fabs(v->z) > 1e6f)
            return false;
    return true;
}
} // namespace

// Orders by centre in x, then z, then y; at the same centre the larger shape comes first. Shapes
// that differ only in their axes compare as equal. The values must not be NaN, or this is no valid
// order for a sort.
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

// Twice the signed area seen from above; y is ignored. Well-wound polygons give a positive value,
// which CarveIsSliver relies on.
float CarveTurn(const Vector3f& a, const Vector3f& b, const Vector3f& c)
{
    return (b.z - a.z) * (c.x - a.x) - (c.z - a.z) * (b.x - a.x);
}

// --- The view ----------------------------------------------------------------------

bool CarveTileView::Init(const unsigned char* data, int size)
{
    *this = CarveTileView();
    // The size is checked before the header is read, and the whole tile is validated before any
    // offset is used. The view was reset first, so a failed call leaves it empty.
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
    // Nothing is copied: these pointers reach into data, which must outlive the view.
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
// One triangle's box while the tree is built; i is its number within the polygon, counted from
// zero.
struct CarveTreeItem
{
    float bmin[3], bmax[3];
    int i;
};

// Writes the tree depth first into a flat array, each node directly before its subtree. Splitting
// by count gives 2n - 1 nodes for n triangles, so 7 triangles make 13.
void CarveSubdivide(CarveTreeItem* items, int first, int count, std::vector<DetailTriangleBVNode>& nodes)
{
    // The slot is reserved now but filled last. It is kept as an index, because the recursive
    // calls append to nodes and may move its storage.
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
    // Splits along the longest side of the box, at the middle of the triangles sorted by box
    // centre.
    int axis = ex >= ey ? 0 : 1;
    if (ez > (axis == 0 ? ex : ey))
        axis = 2;
    std::sort(items + first, items + first + count,
              [axis](const CarveTreeItem& a, const CarveTreeItem& b)
              { return (a.bmin[axis] + a.bmax[axis]) * 0.5f < (b.bmin[axis] + b.bmax[axis]) * 0.5f; });
    const int half = count / 2;
    CarveSubdivide(items, first, half, nodes);
    CarveSubdivide(items, first + half, count - half, nodes);
    // Leaves hold a triangle number of zero or more; inner nodes hold minus the number of nodes
    // beneath them. With two leaves that is -2, so the sign alone tells the two kinds apart.
    node.i = -int(nodes.size() - at - 1);
    nodes[at] = node;
}
} // namespace

// Copies the detail surface into tile-local coordinates, then builds trees for the larger
// polygons. The copying must be finished first, since the tree pass reads triangles back through
// TriangleVertices.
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
        // Each polygon gets its own run, first its corners and then its detail vertices. Triangle
        // indices count from the start of that run, so shared corners are stored once per polygon.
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
        // A triangle is four 16-bit values, 8 bytes. The baked offsets are kept, so triBase
        // applies to this copy unchanged.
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
        // Up to six triangles are simply scanned; nodeCount stays 0, which is how QueryTriangles
        // recognises them.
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

// Hands over candidate triangles in batches of up to 32, in several calls or none. The box is
// tested in x and z only, and polygons without a tree pass on all their triangles, so a callback
// must cope with triangles outside the box.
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
            // A hit steps into the subtree. A missed inner node jumps to the last node beneath it,
            // a leaf whose box lies inside the missed one, so it is rejected too and the walk goes
            // on after the subtree.
            if (touches || leaf)
                ++i;
            else
                i += -node.i;
        }
    }
    // Sends the last, partly filled batch.
    if (n > 0)
        callback.Process(*this, poly, batch, n);
}

namespace
{
// Finds the surface height under a point. A triangle that contains it wins outright; otherwise the
// height comes from the nearest triangle edge seen from above.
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
                // Zero marks a direct hit. Later triangles can then replace the height only by
                // containing the point too, as the edge search is skipped.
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
                    // Height along the edge at the nearest point: from 1 to 3 with t = 0.25 gives
                    // 1.5.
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
    // The fallback when no triangle is offered: the point keeps its own height.
    cb.height = p.y;
    // The margin of 0.1 lets a point that rounding has put just outside the polygon still reach
    // triangles in the tree. The y range has no effect on the query.
    const Vector3f bmin(p.x - 0.1f, p.y, p.z - 0.1f), bmax(p.x + 0.1f, p.y, p.z + 0.1f);
    QueryTriangles(records[size_t(polygon)], bmin, bmax, cb);
    return cb.height;
}

namespace
{
// Puts the vertices of carved polygons back on the detail surface. It runs before Cleanup, whose
// edge lengths include y.
void ReprojectCarvedVertices(CarveMesh& mesh, const CarveDetailSource& source)
{
    // One source polygon per vertex, the last carved one that uses it. Polygons sharing a vertex
    // therefore also share its height, and no step opens between them. Vertices used only by
    // uncarved polygons keep -1 and their baked height.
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

// The cut detail surface of one carved polygon, three indices per triangle. Indices count within
// vertices alone; the polygon's own corners are added in front when the tile is assembled.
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
            // The planes are the carved polygon's sides, so what is left of the triangle is the
            // surface inside that polygon.
            ClipPolygonByPlanes(tri, *planes);
            if (tri.size() < 2)
                continue;
            const int f = welder->FindOrAdd(tri[0]);
            int g = welder->FindOrAdd(tri[1]);
            for (size_t i = 2; i < tri.size(); ++i)
            {
                const int o = welder->FindOrAdd(tri[i]);
                // Each clipped piece is cut into a fan around its first point. Welding may have
                // merged corners, and a triangle with two equal indices is left out; g still moves
                // on so the next one starts at the right place.
                if (f != g && g != o && f != o)
                {
                    // The casts could wrap for a very large mesh; AssembleCarvedTile refuses one
                    // with that many vertices before any index is written.
                    mesh->triangles.push_back(uint16_t(f));
                    mesh->triangles.push_back(uint16_t(g));
                    mesh->triangles.push_back(uint16_t(o));
                }
                g = o;
            }
        }
    }
};

// Fills table, parallel to the polygons, with meshes allocated here and freed by
// RebuildCarvedTile. An entry left null tells AssembleCarvedTile that the polygon has no cut
// detail of its own.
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
            planes.push_back(CarveEdgePlane(a.x, a.z, b.x, b.z));
            lo = Vector3f(std::min(lo.x, a.x), std::min(lo.y, a.y), std::min(lo.z, a.z));
            hi = Vector3f(std::max(hi.x, a.x), std::max(hi.y, a.y), std::max(hi.z, a.z));
        }
        // Widened a little so triangles that only touch the polygon's rim are found despite
        // rounding.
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
        // Back from tile-local to the tile's own coordinates, only after the query, because planes
        // and source are both tile-local.
        for (Vector3f& v : dm->vertices)
            v = v + tc;
    }
}

// Writes the new tile in two passes: count and check everything, then allocate once and fill. Null
// is returned with *outSize at 0 when the counts do not fit or memory runs out; otherwise the
// block from NavMeshAlloc belongs to the caller.
unsigned char* AssembleCarvedTile(int* outSize, const CarveMesh& mesh, const std::vector<CarveDetailMesh*>& table,
                                  const CarveTileView& view, const Vector3f& tc)
{
    *outSize = 0;
    // Summed in 64 bits, so the limit checks below see true totals instead of wrapped ones.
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
    // Detail indices are shifted up by the polygon's corner count when written, so the sum of both
    // has to fit in 16 bits.
    for (size_t i = 0; i < mesh.polygons.size(); ++i)
        if (table[i] && (table[i]->vertices.size() + mesh.polygons[i].vertCount > 0xFFFF ||
                         table[i]->triangles.size() / 3 > 0xFFFF))
            return nullptr;
    // Sizes per element: a vertex is three floats, a detail triangle four 16-bit values. One uncut
    // square with 4 vertices and 2 detail triangles needs 72 + 48 + 32 + 12 + 0 + 16 = 180 bytes.
    const uint64_t size = 72 + 12 * vertCount + 32 * polyCount + 12 * polyCount + 12 * detailVerts + 8 * detailTris;
    if (size > 0x7FFFFFFF)
        return nullptr;
    unsigned char* data = static_cast<unsigned char*>(NavMeshAlloc(size_t(size)));
    if (data == nullptr)
        return nullptr;
    std::memset(data, 0, size_t(size));
    // Everything not replaced here, such as the bounds, carries over from the baked header. The
    // node count is zeroed because no tree is written, and it must be set before the layout is
    // computed.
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
    // True when both ends of an edge lie within 0.01 of the border coordinate c.
    auto near2 = [](float a, float b, float c) { return std::max(std::fabs(a - c), std::fabs(b - c)) < 0.01f; };
    for (size_t i = 0; i < mesh.polygons.size(); ++i)
    {
        const CarveMeshPoly& src = mesh.polygons[i];
        NavMeshPoly& p = polys[i];
        std::memcpy(p.verts, src.verts, sizeof(p.verts));
        std::memcpy(p.neis, src.neis, sizeof(p.neis));
        p.vertCount = src.vertCount;
        p.area = view.polys[mesh.sources[i]].area;
        // One flag bit per area number. Shifting by 32 or more is undefined, so larger areas get
        // no flags.
        p.flags = p.area < 32 ? 1u << p.area : 0u;
        for (int k = 0; k < p.vertCount; ++k)
        {
            if (p.neis[k] != 0)
                continue;
            const float* a = verts + 3 * p.verts[k];
            const float* b = verts + 3 * p.verts[(k + 1) % p.vertCount];
            // Cleanup wiped the old border links, so they are found again from position. The
            // direction test accepts only edges that have the tile's inside on their inner side:
            // with this winding, an edge on the maximum x side runs towards smaller z.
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
            // Bit a is set when the vertex lies within 0.01 of polygon edge a, seen from above;
            // 1e-4 is that distance squared. Both sides are in the tile's coordinates by now, as
            // tc was added to each.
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
                // Indices below vc mean the polygon's own corners, so detail vertices start after
                // them: vertex 2 of a four-sided polygon is written as 6.
                out[0] = uint16_t(i0 + vc);
                out[1] = uint16_t(i1 + vc);
                out[2] = uint16_t(i2 + vc);
                // A triangle side is on the outline when both its ends lie near the same polygon
                // edge. The bits 1, 4 and 0x10 mark the sides 0-1, 1-2 and 2-0; two ends near
                // different edges share no bit and mark nothing.
                out[3] = uint16_t(((masks[i0] & masks[i1]) ? 1 : 0) | ((masks[i1] & masks[i2]) ? 4 : 0) |
                                  ((masks[i2] & masks[i0]) ? 0x10 : 0));
            }
            vb += uint32_t(src.vertices.size());
            tb += uint32_t(src.triangles.size() / 3);
        }
        else if (poly.carved)
        {
            // Without detail vertices the base is not used; the triangles refer only to polygon
            // corners.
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
                // In a fan around corner 0 the side from k - 1 to k is always on the outline, the
                // side 0-1 only in the first triangle and the closing side only in the last. A
                // square gets 5 and 20, a lone triangle 21.
                out[3] = uint16_t(4 | (k == 2 ? 1 : 0) | (k == vc - 1 ? 0x10 : 0));
                ++tb;
            }
        }
        else
        {
            // Uncarved polygons keep their baked detail. Its indices count within the polygon, so
            // the data is copied as it is and only the two bases change.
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

// Runs the whole carve. *outData can be null even with kCarveRebuilt, when no polygon is left or
// the tile could not be assembled, so callers must test it. The baked data is only read.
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
    // Written as a negated comparison so that a NaN tile size fails as well.
    if (!std::isfinite(h) || !std::isfinite(r) || !(tileSize > 0) || !std::isfinite(tileSize) || h < 0 || r < 0)
        return kCarveUnchanged;
    const NavMeshTileHeader& header = *view.header;
    // Centre of the tile's bounds. Source, hulls and mesh all work relative to it, which keeps
    // coordinates small and float rounding fine; the same tc must be added back on output.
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
        // A square corner pushed out by r moves by r times the square root of two when it points
        // along an axis, and 1.415 just covers that: r = 0.5 gives 0.7075. Upwards nothing is
        // added, because the hull's top is not raised.
        const Vector3f grow(1.415f * r, 1.415f * h, 1.415f * r);
        const Vector3f lo = shape.boundsMin - tc - grow;
        const Vector3f hi = shape.boundsMax - tc + Vector3f(grow.x, 0, grow.z);
        BuildCarveRegions(regions, hull, lo, hi, source, view);
    }

    CarveMesh mesh;
    // The weld distance follows the tile size: 64 units give 64 / 16384, about 0.0039.
    mesh.Init(tileSize * (1.0f / 16384.0f));
    mesh.Reserve(header.vertCount, header.polyCount);
    // Vertices and polygons go in unmerged and in baked order, so the polygons' indices hold, and
    // source p is the polygon's index in the baked tile.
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
    // Sized only after Cleanup, which removes and reorders polygons; the table is matched to them
    // by index.
    std::vector<CarveDetailMesh*> table(mesh.polygons.size(), nullptr);
    BuildCarvedDetailMeshes(table, mesh, source, tc, mesh.epsilon);
    *outData = AssembleCarvedTile(outSize, mesh, table, view, tc);
    // The detail meshes are freed whether or not the tile was assembled, since their contents have
    // been copied by then.
    for (CarveDetailMesh* dm : table)
        delete dm;
    return kCarveRebuilt;
}
