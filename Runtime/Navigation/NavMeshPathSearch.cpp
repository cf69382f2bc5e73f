// The sliced path search: A* over the polygons from the start to the end,
// run some iterations at a time, and the corridor it leaves.
#include "Runtime/Navigation/NavMeshQueryInternal.h"

#include "Runtime/Navigation/NavMeshGeometry.h"

// Seeds a search with the start polygon's node, then relaxes links from the cheapest open node
// until the end polygon is popped or the open list runs dry. Between calls the state lives in
// m_Query, the node pool and the open list, so the order is InitSlicedFindPath,
// UpdateSlicedFindPath while the status is in progress, one of the two finalising calls, then
// GetPathResult. Finalising turns the parent chain round in place; GetPathResult copies it out and
// clears m_Query. FinalizeSlicedFindPath marks a route that stops short of the end with a detail
// bit beside success.
NavMeshStatus NavMeshQuery::InitSlicedFindPath(NavMeshPolyRef startRef, NavMeshPolyRef endRef, const float* startPos,
                                               const float* endPos, const QueryFilter& filter)
{
    ClearQueryData();
    // Failure stands until setup completes, so after an early return below UpdateSlicedFindPath
    // does nothing and the later calls fail too.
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
    // No nodes are made here; the finalising calls and GetPathResult test for equal refs
    // themselves and give a corridor of one polygon.
    if (startRef == endRef)
    {
        m_Query.status = kNavMeshSuccess;
        return kNavMeshSuccess;
    }
    m_NodePool.Clear();
    m_OpenList.Clear();

    float closest[3];
    ClosestPointOnPoly(startRef, endPos, closest);
    // The estimate is kept a little under the straight distance: a goal 10 units away counts as
    // 9.99.
    const float h = NavVecDist(endPos, closest) * 0.999f;

    NavMeshNode* start = m_NodePool.GetNode(startRef);
    NavVecCopy(start->pos, startPos);
    start->SetParent(0);
    start->cost = 0;
    start->total = h;
    start->id = startRef;
    // Plain assignment, unlike the masked updates elsewhere: it also leaves the parent bits 0,
    // which ends the chain at the start.
    start->flags = NavMeshNode::kOpen;
    start->heuristic = -1.0f;
    m_OpenList.Push(start);

    m_Query.status = kNavMeshInProgress;
    m_Query.lastBestNode = start;
    m_Query.lastBestNodeCost = h;
    return m_Query.status;
}

// Relaxes one link of the node just closed: finds or makes the neighbour's node, fixes its
// position on first reach, then opens, reorders or reopens it if this route is cheaper.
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
    // An off-mesh connection has no polygon, so toPoly is null and its flags, and later its cost,
    // are looked up by reference.
    if (!m_Query.filter.PassFilter(toPoly ? toPoly->flags : m_Mesh->GetPolyFlagsUnsafe(neighbourRef)))
        return;
    NavMeshNode* node = m_NodePool.GetNode(neighbourRef);
    if (!node)
    {
        // A full pool does not stop the search: nodes already made are still expanded, and the bit
        // travels with the status to the caller.
        m_Query.status |= kNavMeshOutOfNodes;
        return;
    }
    // The position is chosen once, from the first polygon that reaches this one; a cheaper parent
    // found later changes the cost but not the point.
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
        // The length is squared, so portals of 0.01 units or less count as a single point.
        if (NavVecDistSqr(left, right) > 1e-4f)
        {
            float t;
            DistancePointSegmentSqr(current->pos, left, right, t);
            // Keeps the point off the portal's corners: on an edge 2 units long, a nearest point
            // at the left end (t = 0) moves to 0.1 units along it.
            t = t < 0.05f ? 0.05f : (t > 0.95f ? 0.95f : t);
            NavVecLerp(node->pos, left, right, t);
        }
        else
            NavVecCopy(node->pos, left);
    }

    const float* costs = m_Query.filter.areaCost;
    // Both points bound a step across the current polygon, so its area cost applies: cost 4, area
    // cost 2 and distance 3 give 10.
    float cost = current->cost + currentCost * NavVecDist(current->pos, node->pos);
    float heuristic;
    const bool seen = (node->flags & (NavMeshNode::kOpen | NavMeshNode::kClosed)) != 0;
    if (neighbourRef == m_Query.endRef)
    {
        // The last leg, from the entry point to the end position, is charged at the goal polygon's
        // own area cost, so the goal's total is a full path cost with nothing left to estimate.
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
    // Remembers the node with the lowest estimate, which is where a partial path ends if the goal
    // is not reached. On a tie the earlier node stays.
    if (heuristic < m_Query.lastBestNodeCost)
    {
        m_Query.lastBestNodeCost = heuristic;
        m_Query.lastBestNode = node;
    }
    const float total = cost + heuristic;
    const bool wasOpen = (node->flags & NavMeshNode::kOpen) != 0;
    // The goal bypasses the cost test above, so a route to it that is no cheaper is dropped here.
    if ((node->flags & (NavMeshNode::kOpen | NavMeshNode::kClosed)) && total >= node->total)
        return;
    node->cost = cost;
    node->total = total;
    node->id = neighbourRef;
    node->SetParent(m_NodePool.GetNodeIndex(current));
    // A closed node with a lower total is reopened, so its own neighbours get the better cost when
    // it is popped again.
    node->flags &= ~NavMeshNode::kClosed;
    // The heap orders by its own copy of the total, so node->total must be set before either call.
    // A node already queued is moved, not pushed twice.
    if (wasOpen)
        m_OpenList.Modify(node);
    else
    {
        node->flags |= NavMeshNode::kOpen;
        m_OpenList.Push(node);
    }
}

// Closes up to maxIterations nodes and returns the status, still in progress if work remains.
// doneIterations may be null, and is written only once the loop has been reached.
NavMeshStatus NavMeshQuery::UpdateSlicedFindPath(int maxIterations, int* doneIterations)
{
    if (!NavMeshStatusInProgress(m_Query.status))
        return m_Query.status;
    // Tested on every call, so an end polygon that went away between slices fails the search
    // before any node is expanded.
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
        // The search ends when the goal is popped, not when first reached, since a cheaper route
        // to it may turn up while it waits in the list.
        if (bestRef == m_Query.endRef)
        {
            // A neighbour touching the end position may already hold an estimate of 0, and the
            // strict comparison in ExpandNeighbour then leaves the goal unrecorded.
            m_Query.lastBestNode = best;
            m_Query.status = kNavMeshSuccess | (m_Query.status & kNavMeshStatusDetailMask);
            if (doneIterations)
                *doneIterations = iterations;
            return m_Query.status;
        }
        // The lookups below do not check the reference, so this test has to come first.
        if (!m_Mesh->IsValidPolyRef(bestRef))
        {
            m_Query.status = kNavMeshFailure;
            if (doneIterations)
                *doneIterations = iterations;
            return kNavMeshFailure;
        }
        const NavMeshNode* parent = m_NodePool.GetNodeAtIndex(best->Parent());
        // The start has no parent and gives 0 here, which matches no link since ExpandNeighbour
        // drops zero references.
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
    // Running out of open nodes is also success: the goal was not popped, and
    // FinalizeSlicedFindPath tells from lastBestNode whether the path is partial. The mask keeps
    // the out-of-nodes bit.
    if (m_OpenList.Empty())
        m_Query.status = kNavMeshSuccess | (m_Query.status & kNavMeshStatusDetailMask);
    if (doneIterations)
        *doneIterations = iterations;
    return m_Query.status;
}

// Reverses the parent chain in place, so that "parent" then means the next polygon towards the
// end. With goal 3, parent 2 and start 1, the links become 1 to 2 to 3, pathHead is node 1 and the
// count is 3. The search tree is spent afterwards: run this once a search and do not update it
// again.
int NavMeshQuery::ReversePathFrom(NavMeshNode* node)
{
    uint32_t previous = 0;
    int count = 0;
    while (node)
    {
        // Read before SetParent overwrites the only link to the rest of the chain.
        NavMeshNode* next = m_NodePool.GetNodeAtIndex(node->Parent());
        node->SetParent(previous);
        previous = m_NodePool.GetNodeIndex(node);
        node = next;
        ++count;
    }
    m_Query.pathHead = m_NodePool.GetNodeAtIndex(previous);
    return count;
}

// May be called while the search is still in progress; the path then leads to the node nearest the
// goal by estimate. The count tells the caller how much room GetPathResult needs.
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

// Ends the path at the furthest polygon of an existing corridor that has a node in this search.
// With A, B, C, D given and only A and B reached, the path runs to B. No partial bit is set.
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
        // Nothing has been changed yet, so FinalizeSlicedFindPath can still be used on the same
        // search.
        if (!node)
            return kNavMeshFailure;
        *pathCount = ReversePathFrom(node);
    }
    return (m_Query.status & kNavMeshStatusDetailMask) | kNavMeshSuccess;
}

// Copies the corridor from start to end and then clears the query, so a result can be read once.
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
        // A null head means that no finalising call has run; the search data is kept.
        if (!m_Query.pathHead)
            return kNavMeshFailure;
        for (const NavMeshNode* node = m_Query.pathHead; node; node = m_NodePool.GetNodeAtIndex(node->Parent()))
        {
            // Too small a buffer keeps the start of the corridor: five polygons with room for
            // three give the first three, and success with the detail bit.
            if (n >= maxPath)
            {
                m_Query.status |= kNavMeshBufferTooSmall;
                break;
            }
            path[n++] = node->id;
        }
    }
    // Taken before ClearQueryData, which zeroes the status.
    const NavMeshStatus details = m_Query.status & kNavMeshStatusDetailMask;
    ClearQueryData();
    *pathCount = n;
    return details | kNavMeshSuccess;
}
