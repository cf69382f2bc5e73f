#include "Runtime/Navigation/NavMeshQuery.h"

#include "Runtime/Navigation/NavMeshAllocator.h"
#include "Runtime/Navigation/NavMeshGeometry.h"

#include <cfloat>
#include <cmath>
#include <cstring>
#include <new>

namespace
{
constexpr int kTinyPoolNodes = 64;
constexpr int kTinyPoolBuckets = 32;
constexpr int kMaxLocalStack = 48;
constexpr int kMaxWallIntervals = 16;
constexpr int kNeighboursPerEdge = 4;
constexpr uint16_t kNullIndex = 0xFFFF;

int NextPowerOfTwo(int v)
{
    int p = 1;
    while (p < v)
        p <<= 1;
    return p;
}

float TriArea2D(const float* a, const float* b, const float* c)
{
    const float abx = b[0] - a[0], abz = b[2] - a[2];
    const float acx = c[0] - a[0], acz = c[2] - a[2];
    return acx * abz - abx * acz;
}

// The portal of one of a ground polygon's links: the link's edge, cut to the
// link's range where it crosses a tile border on part of the edge.
void PortalPointsOfLink(const NavMeshTile* fromTile, const NavMeshPoly* fromPoly, const NavMeshLink* link, float* left,
                        float* right)
{
    const int v0 = fromPoly->verts[link->edge];
    const int v1 = fromPoly->verts[(link->edge + 1) % fromPoly->vertCount];
    const float* a = &fromTile->verts[v0 * 3];
    const float* b = &fromTile->verts[v1 * 3];
    if (link->side != kNavMeshNullLinkSide && (link->bmin != 0 || link->bmax != 255))
    {
        const float s = float(link->bmin) / 255.0f;
        const float t = float(link->bmax) / 255.0f;
        NavVecLerp(left, a, b, s > 0.0f ? s : 0.0f);
        NavVecLerp(right, a, b, t < 1.0f ? t : 1.0f);
    }
    else
    {
        NavVecCopy(left, a);
        NavVecCopy(right, b);
    }
}
} // namespace

// Node pool ----------------------------------------------------------------

uint32_t NodePool::HashRef(NavMeshPolyRef r)
{
    uint64_t h = (r << 18) + ~r;
    h = h ^ (h >> 31);
    h = h * 21;
    h = h ^ (h >> 11);
    h = h * 65;
    h = h ^ (h >> 22);
    return uint32_t(h);
}

bool NodePool::Init(int maxNodes, int hashSize)
{
    Free();
    if (maxNodes <= 0 || maxNodes > 65535 || hashSize <= 0 || (hashSize & (hashSize - 1)) != 0)
        return false;
    m_Nodes = static_cast<NavMeshNode*>(NavMeshAlloc(sizeof(NavMeshNode) * maxNodes));
    m_Next = static_cast<uint16_t*>(NavMeshAlloc(sizeof(uint16_t) * maxNodes));
    m_First = static_cast<uint16_t*>(NavMeshAlloc(sizeof(uint16_t) * hashSize));
    if (!m_Nodes || !m_Next || !m_First)
    {
        Free();
        return false;
    }
    std::memset(m_Nodes, 0, sizeof(NavMeshNode) * maxNodes);
    std::memset(m_Next, 0xFF, sizeof(uint16_t) * maxNodes);
    m_MaxNodes = maxNodes;
    m_HashSize = hashSize;
    Clear();
    return true;
}

void NodePool::Free()
{
    NavMeshFree(m_Nodes);
    NavMeshFree(m_Next);
    NavMeshFree(m_First);
    m_Nodes = nullptr;
    m_Next = nullptr;
    m_First = nullptr;
    m_MaxNodes = m_HashSize = m_NodeCount = 0;
}

void NodePool::Clear()
{
    if (m_First)
        std::memset(m_First, 0xFF, sizeof(uint16_t) * m_HashSize);
    m_NodeCount = 0;
}

NavMeshNode* NodePool::FindNode(NavMeshPolyRef id) const
{
    if (!m_First)
        return nullptr;
    for (uint16_t i = m_First[HashRef(id) & uint32_t(m_HashSize - 1)]; i != kNullIndex; i = m_Next[i])
        if (m_Nodes[i].id == id)
            return &m_Nodes[i];
    return nullptr;
}

NavMeshNode* NodePool::GetNode(NavMeshPolyRef id)
{
    if (!m_First)
        return nullptr;
    const uint32_t bucket = HashRef(id) & uint32_t(m_HashSize - 1);
    for (uint16_t i = m_First[bucket]; i != kNullIndex; i = m_Next[i])
        if (m_Nodes[i].id == id)
            return &m_Nodes[i];
    if (m_NodeCount >= m_MaxNodes)
        return nullptr;
    const uint16_t i = uint16_t(m_NodeCount++);
    NavMeshNode* node = &m_Nodes[i];
    node->cost = 0;
    node->total = 0;
    node->flags = 0;
    node->id = id;
    node->heuristic = -1.0f;
    m_Next[i] = m_First[bucket];
    m_First[bucket] = i;
    return node;
}

// Open list ----------------------------------------------------------------

bool NodeQueue::Init(int capacity)
{
    Free();
    m_Heap = static_cast<Entry*>(NavMeshAlloc(sizeof(Entry) * (size_t(capacity) + 1)));
    if (!m_Heap)
        return false;
    m_Capacity = capacity;
    m_Size = 0;
    return true;
}

void NodeQueue::Free()
{
    NavMeshFree(m_Heap);
    m_Heap = nullptr;
    m_Capacity = m_Size = 0;
}

void NodeQueue::BubbleUp(int i, NavMeshNode* node)
{
    const float total = node->total;
    int parent = (i - 1) / 2;
    while (i > 0 && m_Heap[parent].total > total)
    {
        m_Heap[i] = m_Heap[parent];
        m_Heap[i].node->heapIndex = uint32_t(i);
        i = parent;
        parent = (i - 1) / 2;
    }
    m_Heap[i] = Entry{total, node};
    node->heapIndex = uint32_t(i);
}

void NodeQueue::TrickleDown(int i, NavMeshNode* node)
{
    int child = i * 2 + 1;
    while (child < m_Size)
    {
        if (child + 1 < m_Size && m_Heap[child].total > m_Heap[child + 1].total)
            ++child;
        m_Heap[i] = m_Heap[child];
        m_Heap[i].node->heapIndex = uint32_t(i);
        i = child;
        child = i * 2 + 1;
    }
    BubbleUp(i, node);
}

void NodeQueue::Push(NavMeshNode* node)
{
    // The pool never holds more nodes than the heap has room for.
    if (m_Size > m_Capacity)
        return;
    BubbleUp(m_Size, node);
    ++m_Size;
}

NavMeshNode* NodeQueue::Pop()
{
    NavMeshNode* top = m_Heap[0].node;
    --m_Size;
    TrickleDown(0, m_Heap[m_Size].node);
    return top;
}

void NodeQueue::Modify(NavMeshNode* node)
{
    // The node keeps its place in the heap, so no scan is needed to find it.
    const int i = int(node->heapIndex);
    if (i < m_Size && m_Heap[i].node == node)
        BubbleUp(i, node);
}

// Query object ---------------------------------------------------------------

NavMeshQuery* CreateNavMeshQuery(const NavMesh* mesh, int maxNodes)
{
    void* memory = NavMeshAlloc(sizeof(NavMeshQuery));
    if (!memory)
        return nullptr;
    NavMeshQuery* query = new (memory) NavMeshQuery();
    if (NavMeshStatusFailed(query->Init(mesh, maxNodes)))
    {
        DestroyNavMeshQuery(query);
        return nullptr;
    }
    return query;
}

void DestroyNavMeshQuery(NavMeshQuery* query)
{
    if (!query)
        return;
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
    std::memset(static_cast<void*>(&m_Query), 0, sizeof(m_Query));
}

NavMeshStatus NavMeshQuery::Init(const NavMesh* mesh, int maxNodes)
{
    m_Mesh = mesh;
    if (maxNodes < 0 || maxNodes > 65535)
        return kNavMeshFailure | kNavMeshInvalidParam;
    if (!m_TinyNodePool.Init(kTinyPoolNodes, kTinyPoolBuckets))
        return kNavMeshFailure | kNavMeshOutOfMemory;
    if (maxNodes > 0)
    {
        if (!m_NodePool.Init(maxNodes, NextPowerOfTwo(maxNodes / 4)))
            return kNavMeshFailure | kNavMeshOutOfMemory;
        if (!m_OpenList.Init(maxNodes))
            return kNavMeshFailure | kNavMeshOutOfMemory;
    }
    return kNavMeshSuccess;
}

bool NavMeshQuery::PassFilter(NavMeshPolyRef ref, const QueryFilter& filter) const
{
    return filter.PassFilter(m_Mesh->GetPolyFlags(ref));
}

// Closest points and heights ---------------------------------------------------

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
        if (k == 0 || d < bestDist)
        {
            best = k;
            bestDist = d;
            bestT = t;
        }
    }
    NavVecLerp(closest, v[best], v[best + 1 < n ? best + 1 : 0], bestT);
}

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
    GetPolyHeight(ref, closest, &h);
    closest[1] = h;
    return kNavMeshSuccess;
}

NavMeshStatus NavMeshQuery::GetPolyHeight(NavMeshPolyRef ref, const float* pos, float* height) const
{
    if (DecodePolyIdType(ref) == kPolyTypeOffMeshConnection)
    {
        const OffMeshConnection* c = m_Mesh->GetOffMeshConnection(ref);
        if (!c)
            return kNavMeshFailure | kNavMeshInvalidParam;
        const float d0 = NavVecDist(pos, c->snapped0);
        const float d1 = NavVecDist(pos, c->snapped1);
        const float sum = d0 + d1;
        *height = sum > 0.0f ? c->snapped0[1] + (c->snapped1[1] - c->snapped0[1]) * d0 / sum : c->snapped0[1];
        return kNavMeshSuccess;
    }
    const NavMeshTile* tile;
    const NavMeshPoly* poly;
    if (NavMeshStatusFailed(m_Mesh->GetTileAndPolyByRef(ref, &tile, &poly)))
        return kNavMeshFailure | kNavMeshInvalidParam;
    const NavMeshDetailMesh* dm = &tile->detailMeshes[poly - tile->polys];
    for (int t = 0; t < dm->triCount; ++t)
    {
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
                bestHeight = v[e[0]][1] + (v[e[1]][1] - v[e[0]][1]) * s;
            }
        }
    }
    *height = bestHeight;
    return kNavMeshSuccess;
}

namespace
{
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

// Path search --------------------------------------------------------------------

NavMeshStatus NavMeshQuery::InitSlicedFindPath(NavMeshPolyRef startRef, NavMeshPolyRef endRef, const float* startPos,
                                               const float* endPos, const QueryFilter& filter)
{
    ClearQueryData();
    m_Query.status = kNavMeshFailure;
    m_Query.startRef = startRef;
    m_Query.endRef = endRef;
    NavVecCopy(m_Query.startPos, startPos);
    NavVecCopy(m_Query.endPos, endPos);
    m_Query.filter = filter;
    m_Query.hasFilter = true;

    if (!startRef || !endRef || !m_Mesh->IsValidPolyRef(startRef) || !m_Mesh->IsValidPolyRef(endRef))
        return kNavMeshFailure | kNavMeshInvalidParam;
    if (m_NodePool.GetMaxNodes() == 0)
        return kNavMeshFailure | kNavMeshInvalidParam;
    if (!PassFilter(startRef, filter))
        return kNavMeshFailure;
    if (startRef == endRef)
    {
        m_Query.status = kNavMeshSuccess;
        return kNavMeshSuccess;
    }
    m_NodePool.Clear();
    m_OpenList.Clear();

    float closest[3];
    ClosestPointOnPoly(startRef, endPos, closest);
    const float h = NavVecDist(endPos, closest) * 0.999f;

    NavMeshNode* start = m_NodePool.GetNode(startRef);
    NavVecCopy(start->pos, startPos);
    start->SetParent(0);
    start->cost = 0;
    start->total = h;
    start->id = startRef;
    start->flags = NavMeshNode::kOpen;
    start->heuristic = -1.0f;
    m_OpenList.Push(start);

    m_Query.status = kNavMeshInProgress;
    m_Query.lastBestNode = start;
    m_Query.lastBestNodeCost = h;
    return m_Query.status;
}

void NavMeshQuery::ExpandNeighbour(const NavMeshLink* link, NavMeshPolyRef parentRef, NavMeshPolyRef currentRef,
                                   const NavMeshTile* fromTile, const NavMeshPoly* fromPoly, NavMeshNode* current,
                                   float currentCost)
{
    const NavMeshPolyRef neighbourRef = link->ref;
    if (!neighbourRef || neighbourRef == parentRef)
        return;
    // Links name live polygons and connections: the neighbour's polygon is
    // looked up once, for its flags, its portal and its estimate.
    const NavMeshTile* toTile = nullptr;
    const NavMeshPoly* toPoly = nullptr;
    m_Mesh->GetTileAndPolyByRefUnsafe(neighbourRef, &toTile, &toPoly);
    if (!m_Query.filter.PassFilter(toPoly ? toPoly->flags : m_Mesh->GetPolyFlagsUnsafe(neighbourRef)))
        return;
    NavMeshNode* node = m_NodePool.GetNode(neighbourRef);
    if (!node)
    {
        m_Query.status |= kNavMeshOutOfNodes;
        return;
    }
    if ((node->flags & (NavMeshNode::kOpen | NavMeshNode::kClosed)) == 0)
    {
        float left[3], right[3];
        if (!fromPoly || !toPoly)
        {
            if (NavMeshStatusFailed(GetPortalPoints(currentRef, neighbourRef, left, right)))
                return;
        }
        else
        {
            // The link relaxed here is the current polygon's first link to
            // the neighbour, the one the portal lookup would find: a later
            // link to the same polygon finds its node already open. So its
            // portal is taken without walking the link list again.
            PortalPointsOfLink(fromTile, fromPoly, link, left, right);
        }
        if (NavVecDistSqr(left, right) > 1e-4f)
        {
            float t;
            DistancePointSegmentSqr(current->pos, left, right, t);
            t = t < 0.05f ? 0.05f : (t > 0.95f ? 0.95f : t);
            NavVecLerp(node->pos, left, right, t);
        }
        else
            NavVecCopy(node->pos, left);
    }

    const float* costs = m_Query.filter.areaCost;
    float cost = current->cost + currentCost * NavVecDist(current->pos, node->pos);
    float heuristic;
    const bool seen = (node->flags & (NavMeshNode::kOpen | NavMeshNode::kClosed)) != 0;
    if (neighbourRef == m_Query.endRef)
    {
        cost += (toPoly ? costs[toPoly->area] : m_Mesh->GetCost(costs, neighbourRef)) *
                NavVecDist(node->pos, m_Query.endPos);
        heuristic = 0.0f;
    }
    else if (seen && cost >= node->cost)
    {
        // A seen node's heuristic is the one it had when first reached, which
        // already took its turn at the best node; with no lower cost the
        // total cannot drop below the node's (rounding is monotonic).
        return;
    }
    else if (node->heuristic >= 0.0f)
    {
        // The estimate depends only on the polygon and the goal: taken once
        // a search.
        heuristic = node->heuristic;
    }
    else
    {
        float closest[3];
        if (toPoly != nullptr)
            ClosestPointOnPolygon2D(toTile, toPoly, m_Query.endPos, closest);
        else if (NavMeshStatusFailed(ClosestPointOnPolyBoundary(neighbourRef, m_Query.endPos, closest)))
            return;
        heuristic = NavVecDist(m_Query.endPos, closest) * 0.999f;
        node->heuristic = heuristic;
    }
    if (heuristic < m_Query.lastBestNodeCost)
    {
        m_Query.lastBestNodeCost = heuristic;
        m_Query.lastBestNode = node;
    }
    const float total = cost + heuristic;
    const bool wasOpen = (node->flags & NavMeshNode::kOpen) != 0;
    if ((node->flags & (NavMeshNode::kOpen | NavMeshNode::kClosed)) && total >= node->total)
        return;
    node->cost = cost;
    node->total = total;
    node->id = neighbourRef;
    node->SetParent(m_NodePool.GetNodeIndex(current));
    node->flags &= ~NavMeshNode::kClosed;
    if (wasOpen)
        m_OpenList.Modify(node);
    else
    {
        node->flags |= NavMeshNode::kOpen;
        m_OpenList.Push(node);
    }
}

NavMeshStatus NavMeshQuery::UpdateSlicedFindPath(int maxIterations, int* doneIterations)
{
    if (!NavMeshStatusInProgress(m_Query.status))
        return m_Query.status;
    if (!m_Mesh->IsValidPolyRef(m_Query.startRef) || !m_Mesh->IsValidPolyRef(m_Query.endRef))
    {
        m_Query.status = kNavMeshFailure;
        return kNavMeshFailure;
    }
    int iterations = 0;
    while (iterations < maxIterations && !m_OpenList.Empty())
    {
        NavMeshNode* best = m_OpenList.Pop();
        best->flags &= ~NavMeshNode::kOpen;
        best->flags |= NavMeshNode::kClosed;
        ++iterations;
        const NavMeshPolyRef bestRef = best->id;
        if (bestRef == m_Query.endRef)
        {
            m_Query.lastBestNode = best;
            m_Query.status = kNavMeshSuccess | (m_Query.status & kNavMeshStatusDetailMask);
            if (doneIterations)
                *doneIterations = iterations;
            return m_Query.status;
        }
        if (!m_Mesh->IsValidPolyRef(bestRef))
        {
            m_Query.status = kNavMeshFailure;
            if (doneIterations)
                *doneIterations = iterations;
            return kNavMeshFailure;
        }
        const NavMeshNode* parent = m_NodePool.GetNodeAtIndex(best->Parent());
        const NavMeshPolyRef parentRef = parent ? parent->id : 0;
        // Looked up once for the cost, the links and every portal.
        const NavMeshTile* bestTile = nullptr;
        const NavMeshPoly* bestPoly = nullptr;
        m_Mesh->GetTileAndPolyByRefUnsafe(bestRef, &bestTile, &bestPoly);
        const float bestCost =
            bestPoly ? m_Query.filter.areaCost[bestPoly->area] : m_Mesh->GetCost(m_Query.filter.areaCost, bestRef);
        const NavMeshLink* first =
            bestPoly ? m_Mesh->GetFirstPolyLink(bestTile, bestPoly) : m_Mesh->GetFirstLink(bestRef);
        for (const NavMeshLink* link = first; link; link = m_Mesh->GetNextLink(link))
            ExpandNeighbour(link, parentRef, bestRef, bestTile, bestPoly, best, bestCost);
    }
    if (m_OpenList.Empty())
        m_Query.status = kNavMeshSuccess | (m_Query.status & kNavMeshStatusDetailMask);
    if (doneIterations)
        *doneIterations = iterations;
    return m_Query.status;
}

int NavMeshQuery::ReversePathFrom(NavMeshNode* node)
{
    uint32_t previous = 0;
    int count = 0;
    while (node)
    {
        NavMeshNode* next = m_NodePool.GetNodeAtIndex(node->Parent());
        node->SetParent(previous);
        previous = m_NodePool.GetNodeIndex(node);
        node = next;
        ++count;
    }
    m_Query.pathHead = m_NodePool.GetNodeAtIndex(previous);
    return count;
}

NavMeshStatus NavMeshQuery::FinalizeSlicedFindPath(int* pathCount)
{
    *pathCount = 0;
    if (NavMeshStatusFailed(m_Query.status))
    {
        ClearQueryData();
        return kNavMeshFailure;
    }
    if (m_Query.startRef == m_Query.endRef)
        *pathCount = 1;
    else
    {
        if (!m_Query.lastBestNode)
        {
            ClearQueryData();
            return kNavMeshFailure;
        }
        if (m_Query.lastBestNode->id != m_Query.endRef)
            m_Query.status |= kNavMeshPartialResult;
        *pathCount = ReversePathFrom(m_Query.lastBestNode);
    }
    return (m_Query.status & kNavMeshStatusDetailMask) | kNavMeshSuccess;
}

NavMeshStatus NavMeshQuery::FinalizeSlicedFindPathPartial(const NavMeshPolyRef* existing, int existingSize,
                                                          int* pathCount)
{
    *pathCount = 0;
    if (existingSize <= 0)
        return kNavMeshFailure;
    if (NavMeshStatusFailed(m_Query.status))
    {
        ClearQueryData();
        return kNavMeshFailure;
    }
    if (m_Query.startRef == m_Query.endRef)
        *pathCount = 1;
    else
    {
        NavMeshNode* node = nullptr;
        for (int i = existingSize - 1; i >= 0 && !node; --i)
            node = m_NodePool.FindNode(existing[i]);
        if (!node)
            return kNavMeshFailure;
        *pathCount = ReversePathFrom(node);
    }
    return (m_Query.status & kNavMeshStatusDetailMask) | kNavMeshSuccess;
}

NavMeshStatus NavMeshQuery::GetPathResult(NavMeshPolyRef* path, int* pathCount, int maxPath)
{
    *pathCount = 0;
    if (NavMeshStatusFailed(m_Query.status))
    {
        ClearQueryData();
        return kNavMeshFailure;
    }
    int n = 0;
    if (m_Query.startRef == m_Query.endRef)
    {
        if (maxPath < 1)
        {
            ClearQueryData();
            return kNavMeshFailure | kNavMeshBufferTooSmall;
        }
        path[n++] = m_Query.startRef;
    }
    else
    {
        if (!m_Query.pathHead)
            return kNavMeshFailure;
        for (const NavMeshNode* node = m_Query.pathHead; node; node = m_NodePool.GetNodeAtIndex(node->Parent()))
        {
            if (n >= maxPath)
            {
                m_Query.status |= kNavMeshBufferTooSmall;
                break;
            }
            path[n++] = node->id;
        }
    }
    const NavMeshStatus details = m_Query.status & kNavMeshStatusDetailMask;
    ClearQueryData();
    *pathCount = n;
    return details | kNavMeshSuccess;
}

NavMeshStatus NavMeshQuery::GetPortalPoints(NavMeshPolyRef from, NavMeshPolyRef to, float* left, float* right) const
{
    if (DecodePolyIdType(from) == kPolyTypeOffMeshConnection || DecodePolyIdType(to) == kPolyTypeOffMeshConnection)
    {
        const NavMeshLink* link = m_Mesh->GetFirstLink(from);
        while (link && link->ref != to)
            link = m_Mesh->GetNextLink(link);
        if (!link)
            return kNavMeshFailure;
        const OffMeshConnection* c =
            m_Mesh->GetOffMeshConnection(DecodePolyIdType(from) == kPolyTypeOffMeshConnection ? from : to);
        if (!c)
            return kNavMeshFailure;
        NavVecCopy(left, c->Snapped(link->edge & 1));
        NavVecCopy(right, c->Snapped(link->edge & 1));
        return kNavMeshSuccess;
    }
    const NavMeshTile* fromTile;
    const NavMeshPoly* fromPoly;
    const NavMeshTile* toTile;
    const NavMeshPoly* toPoly;
    if (NavMeshStatusFailed(m_Mesh->GetTileAndPolyByRef(from, &fromTile, &fromPoly)) ||
        NavMeshStatusFailed(m_Mesh->GetTileAndPolyByRef(to, &toTile, &toPoly)))
        return kNavMeshFailure | kNavMeshInvalidParam;
    const NavMeshLink* link = m_Mesh->GetFirstPolyLink(fromTile, fromPoly);
    while (link && link->ref != to)
        link = m_Mesh->GetNextLink(link);
    if (!link)
        return kNavMeshFailure | kNavMeshInvalidParam;
    PortalPointsOfLink(fromTile, fromPoly, link, left, right);
    return kNavMeshSuccess;
}

namespace
{
// The corner list of string pulling: appends, or updates the last corner
// when the new one is the same point.
struct StraightPathWriter
{
    float* points;
    unsigned char* flags;
    NavMeshPolyRef* refs;
    int count;
    int max;

    void AppendOrUpdate(const float* pos, unsigned char f, NavMeshPolyRef ref)
    {
        if (count > 0 && NavVecEqual(&points[(count - 1) * 3], pos))
        {
            if (flags)
                flags[count - 1] = f;
            if (refs)
                refs[count - 1] = ref;
            return;
        }
        if (count >= max)
            return;
        NavVecCopy(&points[count * 3], pos);
        if (flags)
            flags[count] = f;
        if (refs)
            refs[count] = ref;
        ++count;
    }
    bool Full() const { return count >= max; }
};
} // namespace

NavMeshStatus NavMeshQuery::FindStraightPath(const float* startPos, const float* endPos, const NavMeshPolyRef* path,
                                             int pathSize, float* straightPath, unsigned char* straightPathFlags,
                                             NavMeshPolyRef* straightPathRefs, int* straightPathCount,
                                             int maxStraightPath) const
{
    *straightPathCount = 0;
    if (!path || pathSize <= 0 || !path[0] || maxStraightPath <= 0)
        return kNavMeshFailure | kNavMeshInvalidParam;
    StraightPathWriter out{straightPath, straightPathFlags, straightPathRefs, 0, maxStraightPath};
    out.AppendOrUpdate(startPos, kStraightPathStart, path[0]);

    if (pathSize > 1)
    {
        float apex[3], left[3], right[3];
        NavVecCopy(apex, startPos);
        NavVecCopy(left, startPos);
        NavVecCopy(right, startPos);
        int apexIndex = 0, leftIndex = 0, rightIndex = 0;
        uint32_t leftType = kPolyTypeGround, rightType = kPolyTypeGround;
        NavMeshPolyRef leftRef = path[0], rightRef = path[0];

        // Each corner stores a point or merges with the last one; the walk
        // back to the apex is bounded so that merged corners cannot repeat.
        const int64_t stepBudget = int64_t(pathSize) * (maxStraightPath + 4);
        int64_t steps = 0;
        // The funnel walks back to its apex after each corner: the portals it
        // has passed are kept, for the first ones of the path.
        constexpr int kKeptPortals = 32;
        float kept[kKeptPortals][6];
        int keptCount = 0;
        // Each step's portal as GetPortalPoints finds it; a step's end
        // polygon, looked up for it, is the next step's start.
        NavMeshPolyRef knownRef = 0;
        const NavMeshTile* knownTile = nullptr;
        const NavMeshPoly* knownPoly = nullptr;
        auto PortalOfStep = [&](NavMeshPolyRef from, NavMeshPolyRef to, float* l, float* r)
        {
            if (DecodePolyIdType(from) == kPolyTypeOffMeshConnection ||
                DecodePolyIdType(to) == kPolyTypeOffMeshConnection)
                return !NavMeshStatusFailed(GetPortalPoints(from, to, l, r));
            const NavMeshTile* fromTile;
            const NavMeshPoly* fromPoly;
            if (from != 0 && from == knownRef)
            {
                fromTile = knownTile;
                fromPoly = knownPoly;
            }
            else if (NavMeshStatusFailed(m_Mesh->GetTileAndPolyByRef(from, &fromTile, &fromPoly)))
                return false;
            const NavMeshTile* toTile;
            const NavMeshPoly* toPoly;
            if (NavMeshStatusFailed(m_Mesh->GetTileAndPolyByRef(to, &toTile, &toPoly)))
                return false;
            knownRef = to;
            knownTile = toTile;
            knownPoly = toPoly;
            const NavMeshLink* link = m_Mesh->GetFirstPolyLink(fromTile, fromPoly);
            while (link && link->ref != to)
                link = m_Mesh->GetNextLink(link);
            if (!link)
                return false;
            PortalPointsOfLink(fromTile, fromPoly, link, l, r);
            return true;
        };
        for (int i = 0; i < pathSize && ++steps <= stepBudget; ++i)
        {
            float l[3], r[3];
            uint32_t toType;
            if (i + 1 < pathSize)
            {
                bool found = true;
                if (i < keptCount)
                {
                    NavVecCopy(l, kept[i]);
                    NavVecCopy(r, kept[i] + 3);
                }
                else if (!PortalOfStep(path[i], path[i + 1], l, r))
                    found = false;
                else if (i == keptCount && i < kKeptPortals)
                {
                    NavVecCopy(kept[i], l);
                    NavVecCopy(kept[i] + 3, r);
                    ++keptCount;
                }
                if (!found)
                {
                    float closest[3];
                    if (NavMeshStatusFailed(ClosestPointOnPolyBoundary(path[i], endPos, closest)))
                        return kNavMeshFailure | kNavMeshInvalidParam;
                    out.AppendOrUpdate(closest, 0, path[i]);
                    *straightPathCount = out.count;
                    return kNavMeshSuccess | kNavMeshPartialResult |
                           (out.Full() ? NavMeshStatus(kNavMeshBufferTooSmall) : 0u);
                }
                toType = DecodePolyIdType(path[i + 1]);
                if (i == 0)
                {
                    float t;
                    if (DistancePointSegmentSqr2D(apex, l, r, t) < 1.0000001e-6f)
                    {
                        if (toType == kPolyTypeOffMeshConnection)
                            out.AppendOrUpdate(l, kStraightPathOffMeshConnection, path[1]);
                        continue;
                    }
                }
            }
            else
            {
                NavVecCopy(l, endPos);
                NavVecCopy(r, endPos);
                toType = kPolyTypeGround;
            }

            // Right side of the funnel.
            if (TriArea2D(apex, right, r) <= 0.0f)
            {
                if (NavVecEqual(apex, right) || TriArea2D(apex, left, r) > 0.0f)
                {
                    NavVecCopy(right, r);
                    rightRef = i + 1 < pathSize ? path[i + 1] : 0;
                    rightType = toType;
                    rightIndex = i;
                }
                else
                {
                    NavVecCopy(apex, left);
                    apexIndex = leftIndex;
                    const unsigned char f = leftRef == 0                             ? kStraightPathEnd
                                            : leftType == kPolyTypeOffMeshConnection ? kStraightPathOffMeshConnection
                                                                                     : 0;
                    out.AppendOrUpdate(apex, f, leftRef);
                    if (f == kStraightPathEnd || out.Full())
                    {
                        *straightPathCount = out.count;
                        return kNavMeshSuccess | (out.Full() ? NavMeshStatus(kNavMeshBufferTooSmall) : 0u);
                    }
                    NavVecCopy(left, apex);
                    NavVecCopy(right, apex);
                    leftIndex = rightIndex = apexIndex;
                    i = apexIndex;
                    continue;
                }
            }

            // Left side of the funnel.
            if (TriArea2D(apex, left, l) >= 0.0f)
            {
                if (NavVecEqual(apex, left) || TriArea2D(apex, right, l) < 0.0f)
                {
                    NavVecCopy(left, l);
                    leftRef = i + 1 < pathSize ? path[i + 1] : 0;
                    leftType = toType;
                    leftIndex = i;
                }
                else
                {
                    NavVecCopy(apex, right);
                    apexIndex = rightIndex;
                    const unsigned char f = rightRef == 0                             ? kStraightPathEnd
                                            : rightType == kPolyTypeOffMeshConnection ? kStraightPathOffMeshConnection
                                                                                      : 0;
                    out.AppendOrUpdate(apex, f, rightRef);
                    if (f == kStraightPathEnd || out.Full())
                    {
                        *straightPathCount = out.count;
                        return kNavMeshSuccess | (out.Full() ? NavMeshStatus(kNavMeshBufferTooSmall) : 0u);
                    }
                    NavVecCopy(left, apex);
                    NavVecCopy(right, apex);
                    leftIndex = rightIndex = apexIndex;
                    i = apexIndex;
                    continue;
                }
            }
        }
    }

    if (out.count > 0 && NavVecEqual(&straightPath[(out.count - 1) * 3], endPos))
        --out.count;
    if (!out.Full())
    {
        NavVecCopy(&straightPath[out.count * 3], endPos);
        if (straightPathFlags)
            straightPathFlags[out.count] = kStraightPathEnd;
        if (straightPathRefs)
            straightPathRefs[out.count] = 0;
        ++out.count;
    }
    *straightPathCount = out.count;
    return kNavMeshSuccess | (out.Full() ? NavMeshStatus(kNavMeshBufferTooSmall) : 0u);
}

// Moving, rays, neighbourhoods and walls --------------------------------------

NavMeshStatus NavMeshQuery::MoveAlongSurface(NavMeshPolyRef startRef, const float* startPos, const float* endPos,
                                             const QueryFilter& filter, float* resultPos, NavMeshPolyRef* visited,
                                             int* visitedCount, int maxVisited)
{
    *visitedCount = 0;
    if (!startRef || !m_Mesh->IsValidPolyRef(startRef))
        return kNavMeshFailure | kNavMeshInvalidParam;
    if (!PassFilter(startRef, filter))
        return kNavMeshFailure;
    NavMeshStatus status = kNavMeshSuccess;

    m_TinyNodePool.Clear();
    NavMeshNode* stack[kMaxLocalStack];
    int stackSize = 0;
    NavMeshNode* start = m_TinyNodePool.GetNode(startRef);
    start->SetParent(0);
    start->cost = 0;
    start->total = 0;
    start->flags = NavMeshNode::kClosed;
    stack[stackSize++] = start;

    float bestPos[3];
    NavVecCopy(bestPos, startPos);
    float bestDist = FLT_MAX;
    NavMeshNode* bestNode = nullptr;
    float searchPos[3];
    NavVecLerp(searchPos, startPos, endPos, 0.5f);
    const float radius = NavVecDist(startPos, endPos) / 2.0f + 0.001f;
    const float radSqr = radius * radius;

    float verts[kNavMeshVertsPerPoly * 3];
    NavMeshPolyRef neis[kNavMeshVertsPerPoly * kNeighboursPerEdge];
    while (stackSize > 0)
    {
        NavMeshNode* cur = stack[0];
        for (int i = 0; i + 1 < stackSize; ++i)
            stack[i] = stack[i + 1];
        --stackSize;

        const int n = m_Mesh->GetPolyGeometry(cur->id, verts, neis, kNeighboursPerEdge);
        if (n > 0 && PointInConvexPolygon2D(endPos, verts, n))
        {
            bestNode = cur;
            NavVecCopy(bestPos, endPos);
            break;
        }
        for (int i = 0, j = n - 1; i < n; j = i++)
        {
            const float* vj = &verts[j * 3];
            const float* vi = &verts[i * 3];
            int accepted = 0;
            for (int k = 0; k < kNeighboursPerEdge; ++k)
            {
                const NavMeshPolyRef ref = neis[j * kNeighboursPerEdge + k];
                if (!ref)
                    break;
                NavMeshNode* node = m_TinyNodePool.GetNode(ref);
                if (!node || (node->flags & NavMeshNode::kClosed))
                    continue;
                if (!PassFilter(ref, filter))
                    continue;
                float t;
                if (DistancePointSegmentSqr2D(searchPos, vj, vi, t) > radSqr)
                    continue;
                ++accepted;
                if (stackSize < kMaxLocalStack)
                {
                    node->SetParent(m_TinyNodePool.GetNodeIndex(cur));
                    node->flags |= NavMeshNode::kClosed;
                    stack[stackSize++] = node;
                }
            }
            if (accepted == 0)
            {
                float t;
                const float d = DistancePointSegmentSqr2D(endPos, vj, vi, t);
                if (d < bestDist)
                {
                    bestDist = d;
                    NavVecLerp(bestPos, vj, vi, t);
                    bestNode = cur;
                }
            }
        }
    }

    int n = 0;
    if (bestNode)
    {
        // Reverse the chain so that it runs from the start.
        NavMeshNode* prev = nullptr;
        NavMeshNode* node = bestNode;
        do
        {
            NavMeshNode* next = m_TinyNodePool.GetNodeAtIndex(node->Parent());
            node->SetParent(m_TinyNodePool.GetNodeIndex(prev));
            prev = node;
            node = next;
        } while (node);
        for (node = prev; node; node = m_TinyNodePool.GetNodeAtIndex(node->Parent()))
        {
            if (n >= maxVisited)
            {
                status |= kNavMeshBufferTooSmall;
                break;
            }
            visited[n++] = node->id;
        }
    }
    NavVecCopy(resultPos, bestPos);
    *visitedCount = n;
    return status;
}

NavMeshStatus NavMeshQuery::Raycast(NavMeshPolyRef startRef, const float* startPos, const float* endPos,
                                    const QueryFilter& filter, NavMeshRaycastResult* result, NavMeshPolyRef* path,
                                    int* pathCount, int maxPath) const
{
    std::memset(result, 0, sizeof(*result));
    if (pathCount)
        *pathCount = 0;
    if (!startRef || !m_Mesh->IsValidPolyRef(startRef))
        return kNavMeshFailure | kNavMeshInvalidParam;
    NavMeshStatus status = kNavMeshSuccess;
    NavMeshPolyRef cur = startRef;
    NavMeshPolyRef stop = 0;
    float t = 0.0f;
    float costSum = 0.0f;
    int n = 0;
    float verts[kNavMeshVertsPerPoly * 3];
    // A straight ray enters each convex polygon once; on degenerate polygons
    // it can bounce between two without moving on, so a ray that stalls for
    // this many polygons ends where it is.
    const int kMaxStalledSteps = 256;
    int stalled = 0;
    for (;;)
    {
        // The polygon is looked up once for its vertices, area and links.
        const NavMeshTile* tile = nullptr;
        const NavMeshPoly* poly = nullptr;
        if (DecodePolyIdType(cur) != kPolyTypeGround ||
            NavMeshStatusFailed(m_Mesh->GetTileAndPolyByRef(cur, &tile, &poly)) || poly->vertCount == 0)
        {
            stop = cur;
            break;
        }
        const int nv = poly->vertCount;
        for (int v = 0; v < nv; ++v)
            NavVecCopy(&verts[v * 3], &tile->verts[poly->verts[v] * 3]);
        float tmin, tmax;
        int segMin, segMax;
        if (!IntersectSegmentPolygon2D(startPos, endPos, verts, nv, tmin, tmax, segMin, segMax) && segMax != -1)
        {
            stop = cur;
            break;
        }
        if (tmax > t)
        {
            costSum += (tmax - t) * filter.areaCost[poly->area & 31];
            t = tmax;
            stalled = 0;
        }
        else if (++stalled > kMaxStalledSteps)
        {
            stop = cur;
            break;
        }
        if (path && n < maxPath)
            path[n++] = cur;
        else
            status |= kNavMeshBufferTooSmall;
        if (segMax == -1)
        {
            t = 1.0f;
            stop = cur;
            break;
        }

        const NavMeshLink* through = nullptr;
        for (const NavMeshLink* link = m_Mesh->GetFirstPolyLink(tile, poly); link; link = m_Mesh->GetNextLink(link))
        {
            if (DecodePolyIdType(link->ref) == kPolyTypeOffMeshConnection || link->edge != segMax)
                continue;
            if (link->side == kNavMeshNullLinkSide || (link->bmin == 0 && link->bmax == 255))
            {
                through = link;
                break;
            }
            int axis;
            if (link->side == 0 || link->side == 4)
                axis = 2;
            else if (link->side == 2 || link->side == 6)
                axis = 0;
            else
                continue;
            const float* left = &verts[segMax * 3];
            const float* right = &verts[((segMax + 1) % nv) * 3];
            const float s = float(link->bmin) / 255.0f;
            const float e = float(link->bmax) / 255.0f;
            float lmin = left[axis] + (right[axis] - left[axis]) * s;
            float lmax = left[axis] + (right[axis] - left[axis]) * e;
            if (lmin > lmax)
                std::swap(lmin, lmax);
            const float at = startPos[axis] + (endPos[axis] - startPos[axis]) * tmax;
            if (at >= lmin && at <= lmax)
            {
                through = link;
                break;
            }
        }
        // Links name live polygons: their flags are read without a check.
        if (through && through->ref && filter.PassFilter(m_Mesh->GetPolyFlagsUnsafe(through->ref)))
        {
            cur = through->ref;
            continue;
        }
        const float* a = &verts[segMax * 3];
        const float* b = &verts[((segMax + 1) % nv) * 3];
        const float dx = b[0] - a[0], dz = b[2] - a[2];
        const float lengthSqr = dx * dx + dz * dz;
        if (lengthSqr > 0.0f)
        {
            const float length = std::sqrt(lengthSqr);
            result->normalX = dz / length;
            result->normalZ = -dx / length;
        }
        stop = through ? through->ref : 0;
        break;
    }
    result->t = t;
    result->cost = NavVecDist(startPos, endPos) * costSum;
    result->lastPoly = cur;
    result->hitPoly = stop;
    if (pathCount)
        *pathCount = n;
    return status;
}

NavMeshStatus NavMeshQuery::FindLocalNeighbourhood(NavMeshPolyRef startRef, const float* centre, float radius,
                                                   const QueryFilter& filter, NavMeshPolyRef* resultRefs,
                                                   NavMeshPolyRef* resultParents, int* resultCount, int maxResult)
{
    *resultCount = 0;
    if (!startRef || !m_Mesh->IsValidPolyRef(startRef))
        return kNavMeshFailure | kNavMeshInvalidParam;
    NavMeshStatus status = kNavMeshSuccess;
    m_TinyNodePool.Clear();
    NavMeshNode* stack[kMaxLocalStack];
    int stackSize = 0;
    NavMeshNode* start = m_TinyNodePool.GetNode(startRef);
    start->SetParent(0);
    start->flags = NavMeshNode::kClosed;
    stack[stackSize++] = start;
    const float radSqr = radius * radius;
    int n = 0;
    if (maxResult >= 1)
    {
        resultRefs[n] = startRef;
        if (resultParents)
            resultParents[n] = 0;
        ++n;
    }
    else
        status |= kNavMeshBufferTooSmall;

    PolygonOutline2D pa, pb;
    // The outlines of the first results, read once for all their overlap
    // tests.
    constexpr int kKeptOutlines = 16;
    PolygonOutline2D kept[kKeptOutlines];
    bool keptRead[kKeptOutlines] = {};
    // The current polygon's link targets, for the connection test.
    constexpr int kMaxCurrentLinks = 32;
    NavMeshPolyRef linked[kMaxCurrentLinks];
    while (stackSize > 0)
    {
        NavMeshNode* cur = stack[0];
        for (int i = 0; i + 1 < stackSize; ++i)
            stack[i] = stack[i + 1];
        --stackSize;
        const NavMeshPolyRef curRef = cur->id;
        int linkedCount = 0;
        bool allLinked = true;
        for (const NavMeshLink* l = m_Mesh->GetFirstLink(curRef); l; l = m_Mesh->GetNextLink(l))
        {
            if (linkedCount == kMaxCurrentLinks)
            {
                allLinked = false;
                break;
            }
            linked[linkedCount++] = l->ref;
        }
        for (const NavMeshLink* link = m_Mesh->GetFirstLink(curRef); link; link = m_Mesh->GetNextLink(link))
        {
            const NavMeshPolyRef neighbourRef = link->ref;
            if (!neighbourRef || DecodePolyIdType(neighbourRef) == kPolyTypeOffMeshConnection)
                continue;
            NavMeshNode* node = m_TinyNodePool.GetNode(neighbourRef);
            if (!node || (node->flags & NavMeshNode::kClosed))
                continue;
            if (!filter.PassFilter(m_Mesh->GetPolyFlagsUnsafe(neighbourRef)))
                continue;
            float left[3], right[3];
            if (NavMeshStatusFailed(GetPortalPoints(curRef, neighbourRef, left, right)))
                continue;
            float t;
            if (DistancePointSegmentSqr2D(centre, left, right, t) > radSqr)
                continue;
            node->flags |= NavMeshNode::kClosed;
            node->SetParent(m_TinyNodePool.GetNodeIndex(cur));

            pa.Prepare(m_Mesh->GetPolyGeometry(neighbourRef, pa.verts, nullptr, 0));
            bool overlap = false;
            for (int k = 0; k < n && !overlap; ++k)
            {
                // Polygons the current one is linked to are its neighbours,
                // which share an edge and need no test.
                bool connected = false;
                if (allLinked)
                {
                    for (int m = 0; m < linkedCount && !connected; ++m)
                        connected = linked[m] == resultRefs[k];
                }
                else
                    for (const NavMeshLink* l = m_Mesh->GetFirstLink(curRef); l && !connected;
                         l = m_Mesh->GetNextLink(l))
                        connected = l->ref == resultRefs[k];
                if (connected)
                    continue;
                const PolygonOutline2D* outline = &pb;
                if (k < kKeptOutlines)
                {
                    if (!keptRead[k])
                        kept[k].Prepare(m_Mesh->GetPolyGeometry(resultRefs[k], kept[k].verts, nullptr, 0));
                    keptRead[k] = true;
                    outline = &kept[k];
                }
                else
                    pb.Prepare(m_Mesh->GetPolyGeometry(resultRefs[k], pb.verts, nullptr, 0));
                if (outline->count > 0 && OverlapOutlines2D(pa, *outline))
                    overlap = true;
            }
            if (overlap)
                continue;
            if (n < maxResult)
            {
                resultRefs[n] = neighbourRef;
                if (resultParents)
                    resultParents[n] = curRef;
                ++n;
            }
            else
                status |= kNavMeshBufferTooSmall;
            if (stackSize < kMaxLocalStack)
                stack[stackSize++] = node;
        }
    }
    *resultCount = n;
    return status;
}

namespace
{
struct WallInterval
{
    int tmin;
    int tmax;
    NavMeshPolyRef ref;
};

void InsertWallInterval(WallInterval* ints, int& n, int tmin, int tmax, NavMeshPolyRef ref)
{
    if (n >= kMaxWallIntervals)
        return;
    int at = 0;
    while (at < n && tmax > ints[at].tmin)
        ++at;
    for (int i = n; i > at; --i)
        ints[i] = ints[i - 1];
    ints[at] = WallInterval{tmin, tmax, ref};
    ++n;
}

struct WallSegmentWriter
{
    float* verts;
    NavMeshPolyRef* refs;
    int count;
    int max;
    NavMeshStatus status;
    void Add(const float* a, const float* b, float s, float e, NavMeshPolyRef ref)
    {
        if (count >= max)
        {
            status |= kNavMeshBufferTooSmall;
            return;
        }
        NavVecLerp(&verts[count * 6], a, b, s);
        NavVecLerp(&verts[count * 6 + 3], a, b, e);
        if (refs)
            refs[count] = ref;
        ++count;
    }
};
} // namespace

NavMeshStatus NavMeshQuery::GetPolyWallSegments(NavMeshPolyRef ref, const QueryFilter& filter, float* segmentVerts,
                                                NavMeshPolyRef* segmentRefs, int* segmentCount, int maxSegments) const
{
    *segmentCount = 0;
    if (DecodePolyIdType(ref) == kPolyTypeOffMeshConnection)
        return kNavMeshFailure | kNavMeshInvalidParam;
    const NavMeshTile* tile;
    const NavMeshPoly* poly;
    if (NavMeshStatusFailed(m_Mesh->GetTileAndPolyByRef(ref, &tile, &poly)))
        return kNavMeshFailure | kNavMeshInvalidParam;
    const bool storePortals = segmentRefs != nullptr;
    WallSegmentWriter out{segmentVerts, segmentRefs, 0, maxSegments, kNavMeshSuccess};
    const NavMeshPolyRef base = m_Mesh->GetPolyRefBase(tile);
    const int nv = poly->vertCount;
    for (int i = 0, j = nv - 1; i < nv; j = i++)
    {
        const float* vj = &tile->verts[poly->verts[j] * 3];
        const float* vi = &tile->verts[poly->verts[i] * 3];
        if (poly->neis[j] & kNavMeshExternalLink)
        {
            WallInterval ints[kMaxWallIntervals];
            int n = 0;
            for (const NavMeshLink* link = m_Mesh->GetFirstLink(ref); link; link = m_Mesh->GetNextLink(link))
            {
                if (link->edge != j || !link->ref || !filter.PassFilter(m_Mesh->GetPolyFlagsUnsafe(link->ref)))
                    continue;
                InsertWallInterval(ints, n, link->bmin, link->bmax, link->ref);
            }
            InsertWallInterval(ints, n, -1, 0, 0);
            InsertWallInterval(ints, n, 255, 256, 0);
            for (int k = 1; k < n; ++k)
            {
                if (storePortals && ints[k].ref)
                    out.Add(vj, vi, float(ints[k].tmin) / 255.0f, float(ints[k].tmax) / 255.0f, ints[k].ref);
                const int imin = ints[k - 1].tmax;
                const int imax = ints[k].tmin;
                if (imin != imax)
                    out.Add(vj, vi, float(imin) / 255.0f, float(imax) / 255.0f, 0);
            }
            continue;
        }
        NavMeshPolyRef neighbour = 0;
        if (poly->neis[j])
        {
            const NavMeshPolyRef candidate = base | NavMeshPolyRef(poly->neis[j] - 1);
            if (storePortals || PassFilter(candidate, filter))
                neighbour = candidate;
        }
        if (neighbour && !storePortals)
            continue;
        out.Add(vj, vi, 0.0f, 1.0f, neighbour);
    }
    *segmentCount = out.count;
    return out.status;
}

NavMeshStatus NavMeshQuery::FindDistanceToWall(NavMeshPolyRef startRef, const float* centre, const QueryFilter& filter,
                                               float* hitDist, float* hitPos, float* hitNormal, uint32_t* hitFlags)
{
    if (!startRef || !m_Mesh->IsValidPolyRef(startRef) || m_NodePool.GetMaxNodes() == 0)
        return kNavMeshFailure | kNavMeshInvalidParam;
    NavMeshStatus status = kNavMeshSuccess;
    m_NodePool.Clear();
    m_OpenList.Clear();
    NavMeshNode* start = m_NodePool.GetNode(startRef);
    NavVecCopy(start->pos, centre);
    start->SetParent(0);
    start->cost = 0;
    start->total = 0;
    start->flags = NavMeshNode::kOpen;
    m_OpenList.Push(start);

    float radiusSqr = FLT_MAX;
    bool found = false;
    float normal[3] = {0, 0, 0};
    float verts[kNavMeshVertsPerPoly * 3];
    NavMeshPolyRef neis[kNavMeshVertsPerPoly * kNeighboursPerEdge];
    while (!m_OpenList.Empty())
    {
        NavMeshNode* best = m_OpenList.Pop();
        best->flags &= ~NavMeshNode::kOpen;
        best->flags |= NavMeshNode::kClosed;
        const NavMeshPolyRef bestRef = best->id;
        const NavMeshNode* parent = m_NodePool.GetNodeAtIndex(best->Parent());
        const NavMeshPolyRef parentRef = parent ? parent->id : 0;
        const int n = m_Mesh->GetPolyGeometry(bestRef, verts, neis, kNeighboursPerEdge);
        if (n == 0)
            continue;
        for (int i = 0, j = n - 1; i < n; j = i++)
        {
            const float* vj = &verts[j * 3];
            const float* vi = &verts[i * 3];
            bool wall = true;
            for (int k = 0; k < kNeighboursPerEdge; ++k)
            {
                const NavMeshPolyRef r = neis[j * kNeighboursPerEdge + k];
                if (r && PassFilter(r, filter))
                {
                    wall = false;
                    break;
                }
            }
            if (!wall)
                continue;
            float t;
            const float d = DistancePointSegmentSqr2D(centre, vj, vi, t);
            if (d > radiusSqr)
                continue;
            radiusSqr = d;
            found = true;
            NavVecLerp(hitPos, vj, vi, t);
            NavVecSet(normal, vi[2] - vj[2], 0.0f, vj[0] - vi[0]);
            if (hitFlags)
                *hitFlags = m_Mesh->GetPolyFlags(bestRef);
        }
        for (int i = 0, j = n - 1; i < n; j = i++)
        {
            const float* vj = &verts[j * 3];
            const float* vi = &verts[i * 3];
            for (int k = 0; k < kNeighboursPerEdge; ++k)
            {
                const NavMeshPolyRef r = neis[j * kNeighboursPerEdge + k];
                if (!r || r == parentRef || DecodePolyIdType(r) == kPolyTypeOffMeshConnection)
                    continue;
                float t;
                if (DistancePointSegmentSqr2D(centre, vj, vi, t) > radiusSqr)
                    continue;
                if (!PassFilter(r, filter))
                    continue;
                NavMeshNode* node = m_NodePool.GetNode(r);
                if (!node)
                {
                    status |= kNavMeshOutOfNodes;
                    continue;
                }
                if (node->flags & NavMeshNode::kClosed)
                    continue;
                if ((node->flags & NavMeshNode::kOpen) == 0)
                    NavVecLerp(node->pos, vj, vi, 0.5f);
                const float total = best->total + NavVecDist(best->pos, node->pos);
                if ((node->flags & NavMeshNode::kOpen) && total >= node->total)
                    continue;
                node->id = r;
                node->SetParent(m_NodePool.GetNodeIndex(best));
                node->total = total;
                node->flags &= ~NavMeshNode::kClosed;
                if (node->flags & NavMeshNode::kOpen)
                    m_OpenList.Modify(node);
                else
                {
                    node->flags |= NavMeshNode::kOpen;
                    m_OpenList.Push(node);
                }
            }
        }
    }

    *hitDist = std::sqrt(radiusSqr);
    if (!found)
    {
        // No wall within reach: say so, and leave no output unwritten.
        NavVecCopy(hitPos, centre);
        NavVecSet(hitNormal, 0.0f, 0.0f, 0.0f);
        if (hitFlags)
            *hitFlags = 0;
        return status | kNavMeshPartialResult;
    }
    const float cx = centre[0] - hitPos[0], cz = centre[2] - hitPos[2];
    if (cx * normal[0] + cz * normal[2] > 1e-4f)
        NavVecSet(normal, cx, 0.0f, cz);
    const float length = std::sqrt(normal[0] * normal[0] + normal[2] * normal[2]);
    if (length > 0.0f)
    {
        normal[0] /= length;
        normal[2] /= length;
    }
    NavVecCopy(hitNormal, normal);
    return status;
}
