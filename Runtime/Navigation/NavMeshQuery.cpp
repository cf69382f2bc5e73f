// The query object over a navigation mesh: made with its node pools, its
// filter, and the closest points, heights and nearest polygon it finds.
#include "Runtime/Navigation/NavMeshQuery.h"

#include "Runtime/Navigation/NavMeshAllocator.h"
#include "Runtime/Navigation/NavMeshGeometry.h"

#include <cfloat>
#include <cstring>
#include <new>

namespace
{
// Builds and tears down the query object and answers point questions against single polygons,
// working in the x/z plane with y as height. FindNearestPoly has the mesh feed candidate polygons
// to a NearestPolyQuery, which calls back into ClosestPointOnPolyBoundary and GetPolyHeight. Those
// two and ClosestPointOnPoly treat off-mesh connections apart, through their two snapped ends, and
// look real polygons up in their tile. The path search shares the closest-point code for its
// estimates, and the node pools and open list that Init allocates.
constexpr int kTinyPoolNodes = 64;
constexpr int kTinyPoolBuckets = 32;

// Smallest power of two not below v, and 1 for 0 or less: 500 gives 512, 512 stays 512. Init
// passes at most 16383, so the shift cannot overflow.
int NextPowerOfTwo(int v)
{
    int p = 1;
    while (p < v)
        p <<= 1;
    return p;
}
} // namespace

// Returns null if memory or Init fails. The object is built by placement new in NavMeshAlloc
// memory, so it must be released with DestroyNavMeshQuery and not with delete.
NavMeshQuery* CreateNavMeshQuery(const NavMesh* mesh, int maxNodes)
{
    void* memory = NavMeshAlloc(sizeof(NavMeshQuery));
    if (!memory)
        return nullptr;
    NavMeshQuery* query = new (memory) NavMeshQuery();
    if (NavMeshStatusFailed(query->Init(mesh, maxNodes)))
    {
        // Init may have stopped halfway; the destructor releases whichever pools it had set up.
        DestroyNavMeshQuery(query);
        return nullptr;
    }
    return query;
}

void DestroyNavMeshQuery(NavMeshQuery* query)
{
    if (!query)
        return;
    // Placement new calls for an explicit destructor call, before the memory goes back to the
    // allocator that gave it.
    query->~NavMeshQuery();
    NavMeshFree(query);
}

NavMeshQuery::NavMeshQuery() : m_Mesh(nullptr)
{
    ClearQueryData();
}

NavMeshQuery::~NavMeshQuery() = default;

void NavMeshQuery::ClearQueryData()
{
    // This wipes the stored filter as well, down to mask 0, which passes no polygon, so each
    // search has to copy its filter in afterwards. It works because QueryData holds only plain
    // values and pointers it does not own.
    std::memset(static_cast<void*>(&m_Query), 0, sizeof(m_Query));
}

// A maxNodes of 0 is accepted: the surface queries in this file still work, while
// InitSlicedFindPath refuses to start.
NavMeshStatus NavMeshQuery::Init(const NavMesh* mesh, int maxNodes)
{
    m_Mesh = mesh;
    // The pool chains its nodes through 16-bit indices, which sets the upper limit.
    if (maxNodes < 0 || maxNodes > 65535)
        return kNavMeshFailure | kNavMeshInvalidParam;
    if (!m_TinyNodePool.Init(kTinyPoolNodes, kTinyPoolBuckets))
        return kNavMeshFailure | kNavMeshOutOfMemory;
    if (maxNodes > 0)
    {
        // About four nodes share a bucket when the pool is full: 2048 nodes give 512 buckets.
        // Fewer than 4 nodes give one bucket.
        if (!m_NodePool.Init(maxNodes, NextPowerOfTwo(maxNodes / 4)))
            return kNavMeshFailure | kNavMeshOutOfMemory;
        // A node is in the open list at most once, so the list never needs more room than the
        // pool.
        if (!m_OpenList.Init(maxNodes))
            return kNavMeshFailure | kNavMeshOutOfMemory;
    }
    return kNavMeshSuccess;
}

bool NavMeshQuery::PassFilter(NavMeshPolyRef ref, const QueryFilter& filter) const
{
    return filter.PassFilter(m_Mesh->GetPolyFlags(ref));
}

// A point inside the polygon in x/z comes back unchanged, with its own y and not the surface's.
// Otherwise the result lies on the nearest edge, with y interpolated along it.
void NavMeshQuery::ClosestPointOnPolygon2D(const NavMeshTile* tile, const NavMeshPoly* poly, const float* pos,
                                           float* closest) const
{
    // The same tests as DistancePointPolygonEdgesSqr, read in place: the
    // crossing test only where the point lies within the polygon's z range
    // (no edge crosses the point's row otherwise), then the first nearest
    // edge.
    const float* v[kNavMeshVertsPerPoly];
    const int n = poly->vertCount;
    bool above = false, below = false;
    for (int i = 0; i < n; ++i)
    {
        v[i] = &tile->verts[poly->verts[i] * 3];
        if (v[i][2] > pos[2])
            above = true;
        else
            below = true;
    }
    if (above && below)
    {
        bool inside = false;
        for (int i = 0, j = n - 1; i < n; j = i++)
        {
            const float* vi = v[i];
            const float* vj = v[j];
            // Counts the edges crossed going towards +x; an odd count means inside. For a square
            // from 0 to 4 and the point (1, 1), only the edge at x = 4 counts. The first test
            // makes the two z values differ, so the division is never by zero.
            if (((vi[2] > pos[2]) != (vj[2] > pos[2])) &&
                (pos[0] < (vj[0] - vi[0]) * (pos[2] - vi[2]) / (vj[2] - vi[2]) + vi[0]))
                inside = !inside;
        }
        if (inside)
        {
            NavVecCopy(closest, pos);
            return;
        }
    }
    int best = 0;
    float bestT = 0.0f;
    float bestDist = 0.0f;
    for (int k = 0; k < n; ++k)
    {
        float t;
        const float d = DistancePointSegmentSqr2D(pos, v[k], v[k + 1 < n ? k + 1 : 0], t);
        // The first edge seeds the search, and on equal distances the earlier edge stays.
        if (k == 0 || d < bestDist)
        {
            best = k;
            bestDist = d;
            bestT = t;
        }
    }
    NavVecLerp(closest, v[best], v[best + 1 < n ? best + 1 : 0], bestT);
}

// Despite the name, a position inside the polygon gives that position back and not a point on its
// edge. For a connection the result is the nearer snapped end, the second one on a tie.
NavMeshStatus NavMeshQuery::ClosestPointOnPolyBoundary(NavMeshPolyRef ref, const float* pos, float* closest) const
{
    if (DecodePolyIdType(ref) == kPolyTypeOffMeshConnection)
    {
        const OffMeshConnection* c = m_Mesh->GetOffMeshConnection(ref);
        if (!c)
            return kNavMeshFailure | kNavMeshInvalidParam;
        const float d0 = NavVecDist(pos, c->snapped0);
        const float d1 = NavVecDist(pos, c->snapped1);
        NavVecCopy(closest, d0 < d1 ? c->snapped0 : c->snapped1);
        return kNavMeshSuccess;
    }
    const NavMeshTile* tile;
    const NavMeshPoly* poly;
    if (NavMeshStatusFailed(m_Mesh->GetTileAndPolyByRef(ref, &tile, &poly)))
        return kNavMeshFailure | kNavMeshInvalidParam;
    ClosestPointOnPolygon2D(tile, poly, pos, closest);
    return kNavMeshSuccess;
}

// Like ClosestPointOnPolyBoundary, but for a polygon y is replaced by the height of its detail
// surface.
NavMeshStatus NavMeshQuery::ClosestPointOnPoly(NavMeshPolyRef ref, const float* pos, float* closest) const
{
    if (DecodePolyIdType(ref) == kPolyTypeOffMeshConnection)
    {
        const NavMeshStatus status = ClosestPointOnPolyBoundary(ref, pos, closest);
        return NavMeshStatusFailed(status) ? kNavMeshFailure : status;
    }
    const NavMeshTile* tile;
    const NavMeshPoly* poly;
    if (NavMeshStatusFailed(m_Mesh->GetTileAndPolyByRef(ref, &tile, &poly)))
        return kNavMeshFailure | kNavMeshInvalidParam;
    ClosestPointOnPolygon2D(tile, poly, pos, closest);
    float h;
    // The status can be ignored: the same reference has just passed the same lookup.
    GetPolyHeight(ref, closest, &h);
    closest[1] = h;
    return kNavMeshSuccess;
}

// Takes the height from the first detail triangle that holds the point in x/z; if none does, from
// the nearest triangle edge. A connection blends the heights of its two ends.
NavMeshStatus NavMeshQuery::GetPolyHeight(NavMeshPolyRef ref, const float* pos, float* height) const
{
    if (DecodePolyIdType(ref) == kPolyTypeOffMeshConnection)
    {
        const OffMeshConnection* c = m_Mesh->GetOffMeshConnection(ref);
        if (!c)
            return kNavMeshFailure | kNavMeshInvalidParam;
        const float d0 = NavVecDist(pos, c->snapped0);
        const float d1 = NavVecDist(pos, c->snapped1);
        // The sum is zero only when both ends coincide with the position. Otherwise ends at
        // heights 2 and 6, at distances 1 and 3, give 2 + 4 * 1 / 4 = 3.
        const float sum = d0 + d1;
        *height = sum > 0.0f ? c->snapped0[1] + (c->snapped1[1] - c->snapped0[1]) * d0 / sum : c->snapped0[1];
        return kNavMeshSuccess;
    }
    const NavMeshTile* tile;
    const NavMeshPoly* poly;
    if (NavMeshStatusFailed(m_Mesh->GetTileAndPolyByRef(ref, &tile, &poly)))
        return kNavMeshFailure | kNavMeshInvalidParam;
    // Detail meshes run parallel to the tile's polygons, so the polygon's offset in its array
    // picks its detail mesh.
    const NavMeshDetailMesh* dm = &tile->detailMeshes[poly - tile->polys];
    for (int t = 0; t < dm->triCount; ++t)
    {
        // Each triangle takes four entries, of which the first three are its vertices.
        const uint16_t* tri = &tile->detailTris[(dm->triBase + t) * 4];
        float h;
        if (ClosestHeightOnTriangle(pos, NavMesh::GetDetailVertex(tile, poly, dm, tri[0]),
                                    NavMesh::GetDetailVertex(tile, poly, dm, tri[1]),
                                    NavMesh::GetDetailVertex(tile, poly, dm, tri[2]), h))
        {
            *height = h;
            return kNavMeshSuccess;
        }
    }
    float best = FLT_MAX;
    float bestHeight = FLT_MAX;
    for (int t = 0; t < dm->triCount; ++t)
    {
        const uint16_t* tri = &tile->detailTris[(dm->triBase + t) * 4];
        const float* v[3] = {NavMesh::GetDetailVertex(tile, poly, dm, tri[0]),
                             NavMesh::GetDetailVertex(tile, poly, dm, tri[1]),
                             NavMesh::GetDetailVertex(tile, poly, dm, tri[2])};
        const int edges[3][2] = {{2, 0}, {0, 1}, {1, 2}};
        for (const auto& e : edges)
        {
            float s;
            const float d = DistancePointSegmentSqr2D(pos, v[e[0]], v[e[1]], s);
            if (d < best)
            {
                best = d;
                // Heights 1 and 3 with s = 0.25 give 1.5.
                bestHeight = v[e[0]][1] + (v[e[1]][1] - v[e[0]][1]) * s;
            }
        }
    }
    *height = bestHeight;
    return kNavMeshSuccess;
}

namespace
{
// Keeps the best polygon across all calls to Process, since the mesh may deliver candidates in
// several batches. It holds references to the caller's query, filter and centre, so it must not
// outlive them.
class NearestPolyQuery : public PolyQuery
{
public:
    NearestPolyQuery(const NavMeshQuery& query, const QueryFilter& filter, const float* centre)
        : m_Query(query), m_Filter(filter), m_Centre(centre)
    {
    }
    void Process(const NavMeshTile*, const NavMeshPoly* const* polys, const NavMeshPolyRef* refs, int count) override
    {
        for (int i = 0; i < count; ++i)
        {
            if (!m_Filter.PassFilter(polys[i]->flags))
                continue;
            float p[3];
            m_Query.ClosestPointOnPolyBoundary(refs[i], m_Centre, p);
            // The horizontal part of the distance is a bound from below, to
            // the bit: a polygon it rules out needs no height.
            const float dx = m_Centre[0] - p[0], dz = m_Centre[2] - p[2];
            if (dx * dx + dz * dz >= m_BestDistance)
                continue;
            float h;
            m_Query.GetPolyHeight(refs[i], p, &h);
            p[1] = h;
            // The final comparison is in 3D, so of two floors above one another the one nearer in
            // height wins.
            const float d = NavVecDistSqr(m_Centre, p);
            if (d < m_BestDistance)
            {
                m_BestDistance = d;
                m_Best = refs[i];
                NavVecCopy(m_Point, p);
            }
        }
    }
    const NavMeshQuery& m_Query;
    const QueryFilter& m_Filter;
    const float* m_Centre;
    float m_BestDistance = FLT_MAX;
    NavMeshPolyRef m_Best = 0;
    float m_Point[3] = {0, 0, 0};
};
} // namespace

// Either output may be null. When no polygon passes, the reference is 0 and the point is the
// origin, whatever status the mesh query returns, so callers should test the reference.
NavMeshStatus NavMeshQuery::FindNearestPoly(const float* centre, const float* extents, const QueryFilter& filter,
                                            NavMeshPolyRef* nearestRef, float* nearestPoint) const
{
    NearestPolyQuery query(*this, filter, centre);
    const NavMeshStatus status = m_Mesh->QueryPolygons(centre, extents, &query);
    if (nearestRef)
        *nearestRef = query.m_Best;
    if (nearestPoint)
        NavVecCopy(nearestPoint, query.m_Point);
    return status;
}
