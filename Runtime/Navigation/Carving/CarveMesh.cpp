// The editable mesh that carving cuts: its vertices welded within epsilon,
// its polygons, and the cleanup that drops slivers and links neighbours.
#include "Runtime/Navigation/Carving/CarveTileInternal.h"

#include <algorithm>
#include <cstring>

// Starts with empty chains over a list the caller owns. The list must be empty here, because
// m_Next runs parallel to it, and it must outlive the welder's use.
void CarveWelder::Init(Kind kind, float epsilon, std::vector<Vector3f>* vertices)
{
    m_Kind = kind;
    m_Epsilon = epsilon;
    // With cells ten times epsilon, a search of epsilon to either side spans at most two cells per
    // axis. For epsilon 1, a value of 9.5 searches 8.5 to 10.5, which is cells 0 and 1.
    m_CellSize = 10.0f * epsilon;
    // The bucket counts must match the masks in Bucket, 2047 and 63.
    m_Buckets.assign(kind == kMeshWelder ? 2048 : 64, -1);
    m_Next.clear();
    m_Vertices = vertices;
}

int32_t CarveWelder::Cell(float v) const
{
    // The negated comparison below also catches NaN and sends it to the lowest cell. Conversion
    // cuts towards zero, so cell 0 is twice as wide as the others; that does no harm, because
    // adding and searching use the same rule.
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
    // Unsigned arithmetic wraps without undefined behaviour, so negative cells also give a valid
    // bucket. Different cells may share one; the distance test in FindOrAdd tells them apart.
    const uint32_t x = uint32_t(cx), y = uint32_t(cy), z = uint32_t(cz);
    if (m_Kind == kMeshWelder)
        return int((y * 65u + z * 799u + x * 835u) & 2047u);
    return int((z * 31u + x * 3u + y) & 63u);
}

// Appends without searching, so equal points stay separate and indices follow the order of the
// calls. The new entry becomes the head of its bucket's chain.
int CarveWelder::Add(const Vector3f& v)
{
    const int index = int(m_Vertices->size());
    m_Vertices->push_back(v);
    const int b = Bucket(Cell(v.x), Cell(v.y), Cell(v.z));
    m_Next.push_back(m_Buckets[size_t(b)]);
    m_Buckets[size_t(b)] = index;
    return index;
}

// Returns the first vertex found closer than epsilon, which need not be the nearest one, or adds
// v. A vertex exactly epsilon away is not a match.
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

// RebuildCarvedTile loads the baked vertices through this call: merging two of them would shift
// the indices that the baked polygons refer to.
int CarveMesh::AddVertex(const Vector3f& p)
{
    return m_Welder.Add(p);
}

int CarveMesh::FindOrAddVertex(const Vector3f& p)
{
    return m_Welder.FindOrAdd(p);
}

// A polygon starts uncarved and unlinked, with unused slots at zero; vertices past the sixth are
// ignored. sources must stay parallel to polygons, so anything that moves or removes a polygon has
// to do the same there.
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

namespace
{
// A is twice the area in the plane and D the longest squared distance from the first vertex, so A
// divided by the root of D measures the width. Wrongly wound or zero-area polygons count as
// slivers too.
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
    // Both sides are squared to avoid a root. With epsilon 0.01, s is 0.0001, so a triangle with D
    // = 1 is a sliver once A is 0.0001 or less.
    const float s = 0.01f * mesh.epsilon;
    return A <= 0 || s * s * D >= A * A;
}
} // namespace

// Runs in a fixed order: slivers, repeated vertices, compaction, links. Each step relies on the
// one before, since removal and renumbering would break links made earlier. Vertices are
// renumbered without telling the welder, so FindOrAddVertex must not be used afterwards until Init
// has run again.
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
        // A copy, because the merging below rewrites the vertex indices of all polygons, this one
        // included.
        std::vector<int> local(poly.verts, poly.verts + poly.vertCount);
        std::vector<float> lengths(local.size());
        for (size_t i = 0; i < local.size(); ++i)
        {
            const Vector3f d = vertices[size_t(local[(i + 1) % local.size()])] - vertices[size_t(local[i])];
            lengths[i] = CarveDot(d, d);
        }
        // Closes the sliver's short edges, shortest first, by moving their start vertex onto their
        // end vertex throughout the mesh. Neighbours then meet where the sliver was instead of
        // keeping a gap.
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
        // The last polygon fills the slot, so k stays and that polygon is tested next.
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
            // Merging can leave the same index twice in a row. Comparing with the cyclic
            // predecessor turns 4, 4, 7, 9 into 4, 7, 9, and also catches a repeat across the end
            // of the list.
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
        // The whole array is later copied into the tile, so unused slots must not keep old
        // indices.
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
        // An edge with a < b. poly0 walks it from a to b, poly1 from b to a, and poly1 stays -1 on
        // an open edge.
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
            // With the same winding everywhere, two polygons sharing an edge walk it in opposite
            // directions. This pass records the rising direction, chained by its lower vertex; the
            // next pass looks up the falling one.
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
            // Stored as index + 1, so 0 can mean no neighbour: polygons 0 and 1 sharing an edge
            // store 2 and 1.
            polygons[size_t(e.poly0)].neis[e.edge0] = uint16_t(e.poly1 + 1);
            polygons[size_t(e.poly1)].neis[e.edge1] = uint16_t(e.poly0 + 1);
        }
}
