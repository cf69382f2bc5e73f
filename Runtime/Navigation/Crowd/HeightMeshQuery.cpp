/*
 * Answers crowd height lookups: given a point, it finds the highest walkable surface just below
 * it, from triangle meshes and from terrain, and writes that height back. Surfaces are registered
 * by ID, and GetHeight runs the mesh search and the terrain search over them, then picks between
 * the two results. The mesh search indexes without checks, so it depends on data that meets the
 * rules in ValidateHeightMeshData, which ReadHeightMeshData applies to each record it decodes.
 */
#include "Runtime/Navigation/Crowd/HeightMeshQuery.h"

#include "Runtime/Objects/ITerrainManager.h"
#include "Runtime/Objects/ModuleInterfaces.h"
#include "Runtime/Objects/Object.h"

#include <algorithm>
#include <atomic>
#include <climits>
#include <cmath>
#include <cstring>

namespace
{
// The lowest finite float doubles as "nothing found": candidates must be strictly greater than the
// current best, so no accepted height can equal it.
const float kLowest = -3.4028235e38f;
std::atomic<NavTerrainHeightFunction> gTerrainHeight{nullptr};

// The terrain module's query, when it is installed.
bool TerrainManagerHeight(int32_t terrainDataInstanceID, const float* terrainPosition, const float* point,
                          float* height)
{
    ITerrainManager* manager = GetITerrainManager();
    if (manager == nullptr)
        return false;
    // Not loaded here: what the instance ID maps to now, possibly nothing.
    const Object* data = Object::IDToPointerNoThreadCheck(terrainDataInstanceID);
    return manager->GetInterpolatedHeight(data, Vector3f(terrainPosition[0], terrainPosition[1], terrainPosition[2]),
                                          Vector3f(point[0], point[1], point[2]), *height);
}

// Horizontally this tests the box against the square of half-width r around q. Vertically the box
// must start at or below q and reach at least the best height so far, since a lower box cannot
// improve the result.
bool Overlaps(const float* bmin, const float* bmax, const float* q, float r, float best)
{
    return bmin[0] <= q[0] + r && bmax[0] >= q[0] - r && bmin[2] <= q[2] + r && bmax[2] >= q[2] - r &&
           bmin[1] <= q[1] && bmax[1] >= best;
}

// Keeps the part of the polygon where n.v + d >= 0.
int ClipPolygonByPlane(const float* in, int n, float* out, const float* normal, float offset)
{
    // Holds one signed distance per input vertex, so n must not exceed 12. The in and out buffers
    // must be distinct, because out is written while in is still being read.
    float dist[12];
    for (int i = 0; i < n; ++i)
        dist[i] = normal[0] * in[3 * i] + normal[1] * in[3 * i + 1] + normal[2] * in[3 * i + 2] + offset;
    int m = 0;
    for (int i = 0, j = n - 1; i < n; j = i, ++i)
    {
        const bool inI = dist[i] >= 0.0f, inJ = dist[j] >= 0.0f;
        if (inI != inJ)
        {
            // The edge from j to i crosses the plane at fraction s. With distances 3 and -1, s = 3
            // / (3 - -1) = 0.75. The signs differ here, so the divisor is never zero.
            const float s = dist[j] / (dist[j] - dist[i]);
            for (int k = 0; k < 3; ++k)
                out[3 * m + k] = in[3 * j + k] + (in[3 * i + k] - in[3 * j + k]) * s;
            ++m;
        }
        if (inI)
        {
            std::memcpy(out + 3 * m, in + 3 * i, sizeof(float) * 3);
            ++m;
        }
    }
    return m;
}
} // namespace

void SetNavTerrainHeightFunction(NavTerrainHeightFunction function)
{
    // Storing null brings back the default, TerrainManagerHeight, at the next lookup.
    gTerrainHeight.store(function);
}

// Clips the triangle to the vertical column over the square and takes the highest remaining
// vertex; on a flat polygon the maximum is always at a vertex. For a slope y = x covering the
// square at q = (1, _, 1) with r = 0.5, the result is 1.5, not the 1 found at the centre.
bool MaxHeightOfTriangleInSquare(const float* q, float r, const float* triangle, float* height)
{
    // A triangle clipped by four planes has at most 7 vertices.
    float a[3 * 12], b[3 * 12];
    std::memcpy(a, triangle, sizeof(float) * 9);
    int n = 3;
    // Each row is an inward normal and offset. With q[0] = 1 and r = 0.5 the first two keep x >=
    // 0.5 and x <= 1.5.
    const float planes[4][4] = {
        {1, 0, 0, -(q[0] - r)}, {-1, 0, 0, q[0] + r}, {0, 0, 1, -(q[2] - r)}, {0, 0, -1, q[2] + r}};
    float* src = a;
    float* dst = b;
    for (const auto& p : planes)
    {
        n = ClipPolygonByPlane(src, n, dst, p, p[3]);
        if (n < 3)
            return false;
        // After the swap src is always the newest polygon, including after the last plane, which
        // is why the maximum is read from src.
        std::swap(src, dst);
    }
    float best = src[1];
    for (int i = 1; i < n; ++i)
        best = std::max(best, src[3 * i + 1]);
    *height = best;
    return true;
}

void HeightMeshQuery::SetParameters(float verticalOffset, float searchRadius)
{
    m_VerticalOffset = verticalOffset;
    // A negative radius would turn the clip planes away from each other and reject every triangle,
    // so a small positive minimum is kept.
    m_SearchRadius = std::max(searchRadius, 0.001f);
}

// Only the pointers are stored, so both vectors must outlive the entry, until RemoveSurface drops
// it. Either pointer may be null.
void HeightMeshQuery::AddSurface(int32_t surfaceID, const std::vector<HeightMeshData>* heightMeshes,
                                 const std::vector<HeightmapData>* heightmaps)
{
    const bool any = (heightMeshes && !heightMeshes->empty()) || (heightmaps && !heightmaps->empty());
    if (any)
        m_Surfaces[surfaceID] = Surface{heightMeshes, heightmaps};
}

void HeightMeshQuery::RemoveSurface(int32_t surfaceID)
{
    m_Surfaces.erase(surfaceID);
}

bool HeightMeshQuery::GetHeight(float* p) const
{
    if (m_Surfaces.empty())
        return false;
    // The search starts above p, so ground slightly higher than the agent is still found; heights
    // at or above q[1] are ignored. p[1] changes only on success.
    const float q[3] = {p[0], p[1] + m_VerticalOffset, p[2]};
    float hm = q[1], tr = q[1];
    const bool hasHm = GetHeightMeshHeight(q, &hm);
    const bool hasTr = GetTerrainHeight(q, &tr);
    // The height nearer to q wins, and a tie goes to terrain. With q[1] = 10.5, mesh 10.2 and
    // terrain 9.9, the distances are 0.3 and 0.6, so the mesh is used.
    if (hasHm && hasTr)
        p[1] = std::fabs(q[1] - tr) > std::fabs(q[1] - hm) ? hm : tr;
    else if (hasHm)
        p[1] = hm;
    else if (hasTr)
        p[1] = tr;
    else
        return false;
    return true;
}

bool HeightMeshQuery::GetHeightMeshHeight(const float* q, float* height) const
{
    // Shared by all surfaces and meshes, so a good hit early on lets later boxes below it be
    // skipped.
    float best = kLowest;
    const float r = m_SearchRadius;
    auto triangle = [&](const HeightMeshData& mesh, int t)
    {
        float tri[9];
        for (int k = 0; k < 3; ++k)
            std::memcpy(tri + 3 * k, &mesh.m_Vertices[3 * size_t(mesh.m_Indices[3 * size_t(t) + k])],
                        sizeof(float) * 3);
        float h;
        if (MaxHeightOfTriangleInSquare(q, r, tri, &h) && best < h && h < q[1])
            best = h;
    };
    for (const auto& entry : m_Surfaces)
    {
        if (!entry.second.heightMeshes)
            continue;
        for (const HeightMeshData& mesh : *entry.second.heightMeshes)
        {
            float bmin[3], bmax[3];
            for (int k = 0; k < 3; ++k)
            {
                bmin[k] = mesh.m_BoundsCenter[k] - mesh.m_BoundsExtent[k];
                bmax[k] = mesh.m_BoundsCenter[k] + mesh.m_BoundsExtent[k];
            }
            if (!Overlaps(bmin, bmax, q, r, best))
                continue;
            const int triCount = int(mesh.m_Indices.size() / 3);
            // A mesh without a node tree is still valid; each of its triangles is tested.
            if (mesh.m_Nodes.empty())
            {
                for (int t = 0; t < triCount; ++t)
                    triangle(mesh, t);
                continue;
            }
            const int nodeCount = int(mesh.m_Nodes.size());
            // Walks the tree without a stack. Nodes with i >= 0 are leaves holding n triangles
            // from i; a negative i is the number of entries to skip when the box misses. At index
            // 2 with i = -5, a miss goes to 7 and a hit goes to 3.
            for (int i = 0; i < nodeCount;)
            {
                const HeightMeshBVNode& node = mesh.m_Nodes[size_t(i)];
                const bool overlap = Overlaps(node.min, node.max, q, r, best);
                const bool leaf = node.i >= 0;
                if (leaf && overlap)
                    for (int t = node.i; t < node.i + node.n; ++t)
                        triangle(mesh, t);
                if (overlap || leaf)
                    ++i;
                else
                    i += -node.i;
            }
        }
    }
    if (best == kLowest)
    {
        *height = q[1];
        return false;
    }
    *height = best;
    return true;
}

bool HeightMeshQuery::GetTerrainHeight(const float* q, float* height) const
{
    // Loaded once, so one lookup uses the same function throughout even if another thread replaces
    // it.
    NavTerrainHeightFunction terrain = gTerrainHeight.load();
    if (terrain == nullptr)
        terrain = &TerrainManagerHeight;
    if (!terrain)
        return false;
    float best = kLowest;
    for (const auto& entry : m_Surfaces)
    {
        if (!entry.second.heightmaps)
            continue;
        for (const HeightmapData& hm : *entry.second.heightmaps)
        {
            float h;
            if (terrain(hm.terrainDataInstanceID, hm.position, q, &h) && best < h && h < q[1])
                best = h;
        }
    }
    if (best == kLowest)
        return false;
    *height = best;
    return true;
}

bool ValidateHeightMeshData(const HeightMeshData& d, std::string* error)
{
    auto fail = [&](const char* message)
    {
        if (error)
            *error = message;
        return false;
    };
    if (d.m_Vertices.size() % 3 != 0)
        return fail("Height mesh vertex array is not a whole number of vertices");
    const size_t vertexCount = d.m_Vertices.size() / 3;
    if (d.m_Indices.size() % 3 != 0)
        return fail("Height mesh index count is not a multiple of three");
    // NaN or infinity would spoil the clip distances and box comparisons, so neither is accepted.
    for (float v : d.m_Vertices)
        if (!std::isfinite(v))
            return fail("Height mesh vertex is not finite");
    for (int32_t i : d.m_Indices)
        if (i < 0 || size_t(i) >= vertexCount)
            return fail("Height mesh triangle index is past the vertex array");
    for (int k = 0; k < 3; ++k)
        if (!std::isfinite(d.m_BoundsCenter[k]) || !std::isfinite(d.m_BoundsExtent[k]) || d.m_BoundsExtent[k] < 0.0f)
            return fail("Height mesh bounds are not finite");
    const int64_t triCount = int64_t(d.m_Indices.size() / 3);
    const int64_t nodeCount = int64_t(d.m_Nodes.size());
    // The sums use 64 bits so that large stored values cannot wrap past the checks. A leaf with i
    // = 4 and n = 3 needs at least 7 triangles.
    for (int64_t i = 0; i < nodeCount; ++i)
    {
        const HeightMeshBVNode& n = d.m_Nodes[size_t(i)];
        for (int k = 0; k < 3; ++k)
            if (!std::isfinite(n.min[k]) || !std::isfinite(n.max[k]))
                return fail("Height mesh node box is not finite");
        if (n.i >= 0)
        {
            if (n.n < 0 || int64_t(n.i) + int64_t(n.n) > triCount)
                return fail("Height mesh node triangles are past the index array");
        }
        else if (n.i == INT_MIN || i + int64_t(-int64_t(n.i)) > nodeCount)
            return fail("Height mesh node escape count leaves the node array");
    }
    return true;
}

namespace
{
// Cursor over the record's 32-bit words. A failed read leaves the position where it was.
struct StoredReader
{
    const uint8_t* p;
    size_t left;
    bool swap;

    bool Word(uint32_t& out)
    {
        if (left < 4)
            return false;
        uint32_t v;
        // Copied bytewise because p need not be aligned for a 32-bit read.
        std::memcpy(&v, p, 4);
        if (swap)
            v = __builtin_bswap32(v);
        out = v;
        p += 4;
        left -= 4;
        return true;
    }
    bool Float(float& out)
    {
        uint32_t v;
        if (!Word(v))
            return false;
        std::memcpy(&out, &v, 4);
        return true;
    }
    bool Int(int32_t& out)
    {
        uint32_t v;
        if (!Word(v))
            return false;
        out = int32_t(v);
        return true;
    }
    // A count whose elements of the given size fit in what is left, so that
    // nothing is allocated for a count the record cannot hold.
    bool Count(uint32_t& out, size_t elementSize) { return Word(out) && size_t(out) <= left / elementSize; }
};
} // namespace

bool ReadHeightMeshData(const uint8_t* bytes, size_t size, bool swapBytes, HeightMeshData& out, size_t* consumed,
                        std::string* error)
{
    // Cleared first, and again on failure, so the caller never sees a partly read mesh.
    out = HeightMeshData();
    StoredReader r{bytes, size, swapBytes};
    auto fail = [&](const char* message)
    {
        out = HeightMeshData();
        if (error)
            *error = message;
        return false;
    };
    uint32_t n;
    if (!r.Count(n, 12))
        return fail("Height mesh vertex array is truncated");
    out.m_Vertices.resize(size_t(n) * 3);
    // Results can be ignored here, as Count has already confirmed that the bytes are present.
    for (float& v : out.m_Vertices)
        r.Float(v);
    if (!r.Count(n, 4))
        return fail("Height mesh index array is truncated");
    out.m_Indices.resize(n);
    for (int32_t& i : out.m_Indices)
        r.Int(i);
    // Stored bounds come before the nodes.
    for (float& v : out.m_BoundsCenter)
        if (!r.Float(v))
            return fail("Height mesh bounds are truncated");
    for (float& v : out.m_BoundsExtent)
        if (!r.Float(v))
            return fail("Height mesh bounds are truncated");
    // A node takes 32 bytes: six floats for the box and two integers.
    if (!r.Count(n, 32))
        return fail("Height mesh node array is truncated");
    out.m_Nodes.resize(n);
    for (HeightMeshBVNode& node : out.m_Nodes)
    {
        for (float& v : node.min)
            r.Float(v);
        for (float& v : node.max)
            r.Float(v);
        r.Int(node.i);
        r.Int(node.n);
    }
    std::string why;
    if (!ValidateHeightMeshData(out, &why))
    {
        out = HeightMeshData();
        if (error)
            *error = why;
        return false;
    }
    // Bytes after the record are allowed; this count tells the caller where they begin. It is left
    // untouched on failure.
    if (consumed)
        *consumed = size - r.left;
    return true;
}
