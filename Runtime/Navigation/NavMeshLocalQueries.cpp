// The queries around a position: moving along the surface, rays, the local
// neighbourhood, wall segments and the distance to the nearest wall.
#include "Runtime/Navigation/NavMeshQueryInternal.h"

#include "Runtime/Navigation/NavMeshAllocator.h"
#include "Runtime/Navigation/NavMeshGeometry.h"

#include <cfloat>
#include <cmath>
#include <cstring>

namespace
{
// Room in the breadth-first queues of the two local searches, which live on the call stack. A
// neighbour that finds its queue full is not searched from.
constexpr int kMaxLocalStack = 48;
constexpr int kMaxWallIntervals = 16;
// Neighbour slots asked of GetPolyGeometry for each edge: those of edge j start at neis[j * 4],
// and a 0 marks an unused slot.
constexpr int kNeighboursPerEdge = 4;
} // namespace

// Walks breadth-first from startRef over polygons near the segment from startPos to endPos. If one
// contains endPos in x-z, that is the result; otherwise it is the closest point found on an edge
// that let the search go no further. visited then gets the polygons from startRef to the one
// holding the result, in walking order. A start that is invalid or fails the filter returns with
// resultPos unwritten.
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
    // Closed here means already queued, not finished: the flag keeps a polygon from entering the
    // queue twice.
    start->flags = NavMeshNode::kClosed;
    stack[stackSize++] = start;

    float bestPos[3];
    NavVecCopy(bestPos, startPos);
    float bestDist = FLT_MAX;
    NavMeshNode* bestNode = nullptr;
    float searchPos[3];
    // Only edges within a circle round the middle of the move are crossed. For a move from x = 0
    // to x = 4 the centre is 2 and the radius 2.001, the extra letting edges right at the end
    // points pass.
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
        // j trails i by one, so edge j runs from vertex j to vertex i, and the first round handles
        // the closing edge from the last vertex to vertex 0.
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
                // Counted before the room check, so a full queue does not make an open edge look
                // like a wall.
                ++accepted;
                if (stackSize < kMaxLocalStack)
                {
                    node->SetParent(m_TinyNodePool.GetNodeIndex(cur));
                    node->flags |= NavMeshNode::kClosed;
                    stack[stackSize++] = node;
                }
            }
            // No neighbour was taken over this edge, so the move may have to stop on it; its point
            // nearest to endPos competes with the best so far.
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
            // Each parent index is turned to point at the node handled just before. A null prev
            // gives the index that ends the second walk, as the start's parent 0 ends this one.
            node->SetParent(m_TinyNodePool.GetNodeIndex(prev));
            prev = node;
            node = next;
        } while (node);
        for (node = prev; node; node = m_TinyNodePool.GetNodeAtIndex(node->Parent()))
        {
            if (n >= maxVisited)
            {
                // The visited list keeps its first maxVisited entries, those nearest the start;
                // resultPos is still that of the full move.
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

// Follows the segment from polygon to polygon in x-z, each time leaving through the link that
// covers the exit point. result->t is the fraction of the segment reached and lastPoly the polygon
// it was reached in. At a blocked edge hitPoly is the polygon that the filter refused, or 0 if the
// edge led nowhere. When the end is reached, t is 1 and hitPoly equals lastPoly, so callers must
// tell a hit by t, not by hitPoly.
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
        // t only moves forward. Each polygon adds its share of the segment times its area cost;
        // the length is multiplied in at the end. With 0.4 of a 10-unit ray at cost 1 and 0.6 at
        // cost 3, the sum is 2.2 and the cost 22.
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
            // On a tile border several polygons can share one edge, each link covering bmin to
            // bmax in 255ths of it. The exit point is compared on the one axis along which the
            // border runs: z for sides 0 and 4, x for sides 2 and 6.
            int axis;
            if (link->side == 0 || link->side == 4)
                axis = 2;
            else if (link->side == 2 || link->side == 6)
                axis = 0;
            else
                continue;
            const float* left = &verts[segMax * 3];
            const float* right = &verts[((segMax + 1) % nv) * 3];
            // For an edge from z = 0 to z = 10, bmin 51 and bmax 102 give 0.2 and 0.4, so the link
            // takes exit points from z = 2 to z = 4. An edge stored the other way gives 8 and 6,
            // hence the swap.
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
            // Turns the edge direction by a right angle towards the polygon's inside. The edge
            // from (4, 4) to (4, 0) in x-z, on the +x side of a square, gives (-1, 0), facing back
            // at the ray. A zero-length edge leaves the normal at zero.
            const float length = std::sqrt(lengthSqr);
            result->normalX = dz / length;
            result->normalZ = -dx / length;
        }
        // A link that the filter refused is named as the obstacle; no link at all means that
        // nothing lies beyond.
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

// Collects polygons reachable from startRef over portals within radius of centre, in breadth-first
// order, so a parent comes before its children. A polygon whose outline overlaps a stored one that
// the current polygon is not linked to is left out, which keeps a floor above or below from
// entering the result. startRef itself is not put to the filter.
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
    // An outline can be kept because results are only appended: slot k belongs to resultRefs[k]
    // for the whole call. Later entries are read afresh into pb for each test.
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
        // With more links than linked can hold the list would be incomplete, so the test below
        // walks the links again instead.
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
            // Closed before the overlap test, so that a polygon refused there is not tried again
            // through another neighbour.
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
            // A full result list sets the flag but the search goes on; polygons that were not
            // stored take no part in later overlap tests.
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
// A stretch of an edge in 255ths of its length; ref is the polygon beyond it, or 0 for the
// sentinels at either end.
struct WallInterval
{
    int tmin;
    int tmax;
    NavMeshPolyRef ref;
};

// Keeps the list sorted along the edge. A new stretch goes before the first one that starts at or
// after its end: with 100 to 150 present, 0 to 100 goes in front and 150 to 200 behind.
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

// Appends segments of 6 floats each, start then end, cut from the edge a to b at the fractions s
// and e. verts must therefore have room for 6 * max floats; past max only the status changes.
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

// Lists the wall segments of one polygon. With segmentRefs given, passages are listed too, each
// with the polygon beyond it, while walls get ref 0; without it, passages are left out.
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
            // The sentinels bound the edge, so gaps before the first link and after the last come
            // out like those between links. A single link over 51 to 102 leaves walls over 0 to 51
            // and 102 to 255, the fractions 0 to 0.2 and 0.4 to 1.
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
            // neis holds the polygon's index in this tile plus one, since 0 stands for no
            // neighbour.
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

// Searches outwards from startRef, at first without a radius limit. Each wall found draws the
// radius in, and edges farther away than that are not crossed, so the open list runs dry once
// nothing nearer is left. An edge is a wall if none of its listed neighbours passes the filter.
// Walls and edges are measured from centre in x-z.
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
                // A node gets its position once, the middle of the edge it was first reached over;
                // totals are summed between such middles.
                if ((node->flags & NavMeshNode::kOpen) == 0)
                    NavVecLerp(node->pos, vj, vi, 0.5f);
                const float total = best->total + NavVecDist(best->pos, node->pos);
                if ((node->flags & NavMeshNode::kOpen) && total >= node->total)
                    continue;
                node->id = r;
                node->SetParent(m_NodePool.GetNodeIndex(best));
                node->total = total;
                node->flags &= ~NavMeshNode::kClosed;
                // A node already in the list now has a smaller total, so its place there must be
                // updated; pushing it again would list it twice.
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
    // With centre inside, the normal runs from the wall point to centre, which also suits a hit at
    // a corner. With centre on the wall that direction has no length, so the edge's own inward
    // normal stays.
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
