/*
 * Keeps an agent's route as a list of polygon references running from the one under its position
 * to the one at its target, and edits that list in place so that small changes need no full
 * search. Movement and shortcuts rewrite the front through the two merge functions, FindCorners
 * turns the list into points to steer by, and RepairCorridor replaces a stretch the filter no
 * longer accepts. A change counter copied from the mesh tells whether the off-mesh links have
 * changed since. The methods that can modify a corridor raise m_Version on entry, even when they
 * then change nothing. Init provides the buffer the others work on.
 */
#include "Runtime/Navigation/Crowd/AgentCorridor.h"

#include "Runtime/Navigation/Crowd/CrowdManager.h"
#include "Runtime/Navigation/NavMesh.h"
#include "Runtime/Navigation/NavMeshAllocator.h"
#include "Runtime/Navigation/NavMeshGeometry.h"
#include "Runtime/Navigation/NavMeshQuery.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <limits>

// One shared bit is enough: flags 6 pass a mask of 4, while a polygon with no flags passes no
// mask.
static bool PassesFilter(const NavMesh* mesh, NavMeshPolyRef ref, const QueryFilter& filter)
{
    return (mesh->GetPolyFlags(ref) & filter.areaMask) != 0;
}

// Frees the buffer held before, so m_Polys must be null or owned on entry. A step of zero or less
// becomes 32. The new corridor is marked valid although it is still empty, and position and target
// are left alone.
bool AgentCorridor::Init(const NavMesh* mesh, int growStep)
{
    ++m_Version;
    m_Mesh = mesh;
    m_GrowStep = growStep > 0 ? growStep : 32;
    NavMeshFree(m_Polys);
    m_Polys = static_cast<NavMeshPolyRef*>(NavMeshAlloc(sizeof(NavMeshPolyRef) * size_t(m_GrowStep)));
    m_Count = 0;
    if (!m_Polys)
    {
        m_Capacity = 0;
        return false;
    }
    m_Capacity = m_GrowStep;
    m_Flags = kCorridorValid;
    m_ChangeCounter = mesh ? mesh->GetOffMeshChangeCounter() : 0;
    return true;
}

// Only resets the fields; the buffer is not freed here, Purge does that.
void AgentCorridor::Clear()
{
    ++m_Version;
    m_Polys = nullptr;
    m_Count = 0;
    m_Capacity = 0;
    m_GrowStep = 32;
    m_Flags = 0;
    m_ChangeCounter = 0;
    m_Mesh = nullptr;
    NavVecSet(m_Position, 0, 0, 0);
    NavVecSet(m_Target, 0, 0, 0);
}

// Mesh, grow step and flags survive, so this releases memory without resetting the rest of the
// state.
void AgentCorridor::Purge()
{
    ++m_Version;
    NavMeshFree(m_Polys);
    m_Polys = nullptr;
    m_Capacity = 0;
    m_Count = 0;
}

// Starts over with a single polygon and takes the mesh's current counter. With poly 0 the list
// still has one entry, a zero, and position and target keep their old values; so validity must be
// read from the flags, not from the count.
void AgentCorridor::Reset(NavMeshPolyRef poly, const float* point)
{
    ++m_Version;
    if (m_Capacity > 0)
    {
        m_Polys[0] = poly;
        m_Count = 1;
    }
    m_ChangeCounter = m_Mesh ? m_Mesh->GetOffMeshChangeCounter() : 0;
    if (poly)
    {
        NavVecCopy(m_Position, point);
        NavVecCopy(m_Target, point);
        m_Flags = kCorridorValid;
    }
    else
        m_Flags = 0;
}

void AgentCorridor::ResetToNone()
{
    ++m_Version;
    if (m_Capacity > 0)
    {
        m_Polys[0] = 0;
        m_Count = 1;
    }
    m_Flags = 0;
    m_ChangeCounter = m_Mesh ? m_Mesh->GetOffMeshChangeCounter() : 0;
}

void AgentCorridor::SetPosition(const float* p)
{
    ++m_Version;
    NavVecCopy(m_Position, p);
}

// Replaces the list and target, but not the position or the change counter: a stale corridor stays
// stale. The returned status can be the failure of the height lookup alone, and by then the new
// list is already stored.
NavMeshStatus AgentCorridor::SetCorridor(const float* target, const NavMeshQuery* query, const NavMeshPolyRef* polys,
                                         int n, bool partial)
{
    ++m_Version;
    if (n > m_Capacity)
    {
        // Rounds up to whole grow steps: with a step of 32, 33 polygons give room for 64.
        const int cap = m_GrowStep * ((n + m_GrowStep - 1) / m_GrowStep);
        void* grown = NavMeshRealloc(m_Polys, sizeof(NavMeshPolyRef) * size_t(cap));
        if (grown)
        {
            m_Polys = static_cast<NavMeshPolyRef*>(grown);
            m_Capacity = cap;
        }
        else
            n = m_Capacity;
    }
    NavVecCopy(m_Target, target);
    if (n > 0)
        std::memmove(m_Polys, polys, sizeof(NavMeshPolyRef) * size_t(n));
    m_Count = n;
    m_Flags = uint8_t((n > 0 ? kCorridorValid : 0) | (partial ? kCorridorPartial : 0));
    if (n <= 0)
        return kNavMeshFailure | kNavMeshInvalidParam;
    float h;
    // The target takes its height from the last polygon; x and z stay as given.
    const NavMeshStatus status = query->GetPolyHeight(m_Polys[n - 1], m_Target, &h);
    if (NavMeshStatusSucceeded(status))
        m_Target[1] = h;
    return status;
}

// Puts the polygons crossed by a move in front of the path, newest first, and joins them at the
// polygon furthest along the path that was also visited. Path A B C D with visited A B C becomes C
// D; path A B with visited A X, a step off the route, becomes X A B. With no common polygon the
// path is unchanged.
int MergeCorridorStartMoved(NavMeshPolyRef* path, int n, int capacity, const NavMeshPolyRef* visited, int v)
{
    int furthestPath = -1, furthestVisited = -1;
    for (int i = n - 1; i >= 0; --i)
    {
        // No break here: if a polygon was visited twice, the earliest visit wins.
        for (int j = v - 1; j >= 0; --j)
            if (path[i] == visited[j])
            {
                furthestPath = i;
                furthestVisited = j;
            }
        if (furthestPath != -1)
            break;
    }
    if (furthestPath == -1 || furthestVisited == -1)
        return n;
    const int req = v - furthestVisited;
    const int orig = std::min(furthestPath + 1, n);
    int size = std::max(0, n - orig);
    // When the result would not fit, the entries at the target end are dropped.
    if (req + size > capacity)
        size = capacity - req;
    // The tail moves before the front is written, since a front longer than the part it replaces
    // would overwrite it.
    if (size > 0)
        std::memmove(path + req, path + orig, sizeof(NavMeshPolyRef) * size_t(size));
    for (int k = 0; k < req; ++k)
        path[k] = visited[v - 1 - k];
    return req + size;
}

// Replaces the front with a shortcut that starts at the same polygon, up to the furthest polygon
// both share. Path A B C D E with shortcut A X D becomes A X D E; D comes from the path, so only A
// and X are copied.
int MergeCorridorStartShortcut(NavMeshPolyRef* path, int n, int capacity, const NavMeshPolyRef* shortcut, int s)
{
    int furthestPath = -1, furthestVisited = -1;
    for (int i = n - 1; i >= 0; --i)
    {
        for (int j = s - 1; j >= 0; --j)
            if (path[i] == shortcut[j])
            {
                furthestPath = i;
                furthestVisited = j;
            }
        if (furthestPath != -1)
            break;
    }
    // A match at index 0 means they share no more than the shortcut's start, so nothing would be
    // gained.
    if (furthestPath == -1 || furthestVisited <= 0)
        return n;
    const int req = furthestVisited;
    const int orig = furthestPath;
    int size = std::max(0, n - orig);
    if (req + size > capacity)
        size = capacity - req;
    if (size > 0)
        std::memmove(path + req, path + orig, sizeof(NavMeshPolyRef) * size_t(size));
    for (int k = 0; k < req; ++k)
        path[k] = shortcut[k];
    return req + size;
}

// Slides the position along the surface towards the point and updates the front of the list to
// match. A failed slide clears the valid flag and leaves position and list as they were. A move
// with no horizontal part returns success at once, ignoring any change in height.
NavMeshStatus AgentCorridor::MovePosition(const float* point, NavMeshQuery* query, const QueryFilter& filter)
{
    ++m_Version;
    const float dx = point[0] - m_Position[0], dz = point[2] - m_Position[2];
    if (dx * dx + dz * dz == 0.0f)
        return kNavMeshSuccess;
    if (m_Count <= 0)
    {
        m_Flags &= uint8_t(~kCorridorValid);
        return kNavMeshFailure | kNavMeshInvalidParam;
    }
    float result[3];
    NavMeshPolyRef visited[16];
    int nvisited = 0;
    const NavMeshStatus status =
        query->MoveAlongSurface(m_Polys[0], m_Position, point, filter, result, visited, &nvisited, 16);
    if (NavMeshStatusFailed(status))
    {
        m_Flags &= uint8_t(~kCorridorValid);
        return status;
    }
    // The merge must come before the height lookup: it makes m_Polys[0] the polygon in which the
    // slide ended.
    m_Count = MergeCorridorStartMoved(m_Polys, m_Count, m_Capacity, visited, nvisited);
    // Starts from the old height, which stays if the lookup writes nothing.
    float h = m_Position[1];
    query->GetPolyHeight(m_Polys[0], result, &h);
    m_Position[0] = result[0];
    m_Position[1] = h;
    m_Position[2] = result[2];
    return status;
}

// The three output arrays need room for maxCorners entries each. Success with a count of 0 is
// possible, when all corners lie at the agent's position.
NavMeshStatus AgentCorridor::FindCorners(float* corners, unsigned char* flags, NavMeshPolyRef* polys, int* count,
                                         int maxCorners, const NavMeshQuery* query) const
{
    int n = 0;
    const NavMeshStatus status =
        query->FindStraightPath(m_Position, m_Target, m_Polys, m_Count, corners, flags, polys, &n, maxCorners);
    if (NavMeshStatusFailed(status))
    {
        *count = 0;
        return status;
    }
    if (n == 0)
    {
        *count = 0;
        return kNavMeshSuccess;
    }
    int skip = 0;
    // Drops leading corners within 0.01 units horizontally, which give no direction to steer in.
    // The start of an off-mesh link is kept however close it is, because the agent still has to
    // cross it.
    while (skip < n)
    {
        if (flags[skip] & kStraightPathOffMeshConnection)
            break;
        if (NavVecDist2DSqr(corners + 3 * skip, m_Position) >= 1e-4f)
            break;
        ++skip;
    }
    if (skip > 0)
    {
        n -= skip;
        std::memmove(corners, corners + 3 * skip, sizeof(float) * 3 * size_t(n));
        std::memmove(flags, flags + skip, size_t(n));
        std::memmove(polys, polys + skip, sizeof(NavMeshPolyRef) * size_t(n));
    }
    // Nothing beyond the first link is reported, as those corners can only be reached by crossing
    // it.
    for (int i = 0; i < n; ++i)
        if (flags[i] & kStraightPathOffMeshConnection)
        {
            n = i + 1;
            break;
        }
    *count = n;
    return kNavMeshSuccess | (status & kNavMeshPartialResult);
}

void AgentCorridor::OptimizePathVisibility(const float* next, const NavMeshQuery* query, const QueryFilter& filter)
{
    ++m_Version;
    if (m_Count <= 0)
        return;
    NavMeshRaycastResult hit;
    NavMeshPolyRef polys[32];
    int n = 0;
    const NavMeshStatus status = query->Raycast(m_Polys[0], m_Position, next, filter, &hit, polys, &n, 32);
    if (NavMeshStatusFailed(status))
        return;
    ApplyVisibilityShortcut(hit, polys, n);
}

// The ray must have run practically to its end and entered a second polygon. A list of one could
// only match at index 0, which the merge ignores.
void AgentCorridor::ApplyVisibilityShortcut(const NavMeshRaycastResult& hit, const NavMeshPolyRef* polys, int n)
{
    ++m_Version;
    if (m_Count > 0 && n > 1 && hit.t > 0.99f)
        m_Count = MergeCorridorStartShortcut(m_Polys, m_Count, m_Capacity, polys, n);
}

// A search limited to 8 steps and 8 result polygons, spliced in as a shortcut, so the cost per
// call stays small. True means a result was merged, not that the path became shorter.
bool AgentCorridor::OptimizePathTopology(NavMeshQuery* query, const QueryFilter& filter)
{
    ++m_Version;
    if (m_Count < 3)
        return false;
    NavMeshStatus status = query->InitSlicedFindPath(m_Polys[0], m_Polys[m_Count - 1], m_Position, m_Target, filter);
    if (!NavMeshStatusFailed(status))
        status = query->UpdateSlicedFindPath(8, nullptr);
    if (!NavMeshStatusSucceeded(status))
        return false;
    int n = 0;
    status = query->FinalizeSlicedFindPathPartial(m_Polys, m_Count, &n);
    NavMeshPolyRef result[8];
    int count = 0;
    if (NavMeshStatusSucceeded(status))
        query->GetPathResult(result, &count, 8);
    if (count < 1)
        return false;
    m_Count = MergeCorridorStartShortcut(m_Polys, m_Count, m_Capacity, result, count);
    return true;
}

// Drops everything up to and including the link and puts the agent at its far end. With A B L C
// and link L, the walk stops with previous at B and k at 3, leaving C. The polygon before the link
// is passed on to tell from which side it is entered.
bool AgentCorridor::MoveOverOffMeshConnection(NavMeshPolyRef connection, float* start, float* end, const NavMeshQuery*)
{
    ++m_Version;
    if (m_Count <= 0)
        return false;
    NavMeshPolyRef previous = 0, current = m_Polys[0];
    int k = 0;
    while (k < m_Count && current != connection)
    {
        previous = current;
        current = m_Polys[k];
        ++k;
    }
    // The walk can end at k = count on the match itself (a connection that is
    // the corridor's last entry): what decides is whether it was found.
    if (current != connection)
        return false;
    // The list is trimmed before the end points are looked up, so a false result does not imply an
    // untouched corridor.
    std::memmove(m_Polys, m_Polys + k, sizeof(NavMeshPolyRef) * size_t(m_Count - k));
    m_Count -= k;
    if (!m_Mesh || NavMeshStatusFailed(m_Mesh->GetOffMeshConnectionEndPoints(previous, connection, start, end)))
        return false;
    NavVecCopy(m_Position, end);
    return true;
}

// Avoids a new path when the target stays in the last polygon. The point is stored as given; its
// height is not looked up.
bool AgentCorridor::TryMoveTargetInPlace(NavMeshPolyRef poly, const float* point)
{
    ++m_Version;
    if (m_Count <= 0 || poly != m_Polys[m_Count - 1] || IsStale())
        return false;
    NavVecCopy(m_Target, point);
    return true;
}

// Collapses the list to its last polygon; the valid and partial flags do not change.
void AgentCorridor::SnapToTarget()
{
    ++m_Version;
    NavVecCopy(m_Position, m_Target);
    if (m_Count > 0)
    {
        m_Polys[0] = m_Polys[m_Count - 1];
        m_Count = 1;
    }
}

// A stored counter of 0 stands for stale whatever the mesh says; MarkStale relies on that.
bool AgentCorridor::IsStale() const
{
    return m_ChangeCounter == 0 || !m_Mesh || m_ChangeCounter != m_Mesh->GetOffMeshChangeCounter();
}

void AgentCorridor::SetValid(bool valid)
{
    ++m_Version;
    if (valid)
        m_Flags |= kCorridorValid;
    else
        m_Flags &= uint8_t(~kCorridorValid);
}

// Clearing the mark adopts the mesh's present counter; without a mesh it stays 0, so the corridor
// remains stale.
void AgentCorridor::MarkStale(bool stale)
{
    ++m_Version;
    m_ChangeCounter = stale ? 0 : (m_Mesh ? m_Mesh->GetOffMeshChangeCounter() : 0);
}

// Finds the first blocked polygon g near the agent and the next passable one h, searches from the
// polygon before g to h, and joins front, detour and tail. For A B x y C D, g is 2, h is 4 and a
// is 1; a detour B M C gives A B M C D. It can return true without changing anything when the
// blockage is not close.
bool RepairCorridor(NavMeshQuery* query, const float* extents, CrowdAgent& agent, const QueryFilter& filter,
                    NavMeshPolyRef* outPoly, float* outPoint)
{
    AgentCorridor& corridor = agent.corridor;
    const NavMesh* mesh = query->GetAttachedNavMesh();
    const NavMeshPolyRef* P = corridor.GetPath();
    const int n = corridor.GetPathCount();
    const NavMeshPolyRef first = n > 0 ? P[0] : 0;
    *outPoly = first;
    NavVecCopy(outPoint, agent.position);
    NavMeshPolyRef start = first;
    // The agent stands on a polygon it may not use, so it is moved to the nearest allowed one,
    // which also replaces the first entry of the repaired list.
    if (!PassesFilter(mesh, first, filter))
    {
        NavMeshPolyRef found = 0;
        float point[3];
        query->FindNearestPoly(agent.position, extents, filter, &found, point);
        if (!found)
        {
            *outPoly = 0;
            return false;
        }
        start = *outPoly = found;
        NavVecCopy(agent.position, point);
        NavVecCopy(outPoint, point);
    }
    int g = -1;
    // Only the next 8 polygons are checked; a blockage further ahead waits until the agent is
    // closer.
    for (int i = 0; i < std::min(n, 8); ++i)
        if (!PassesFilter(mesh, P[i], filter))
        {
            g = i;
            break;
        }
    if (g < 0)
        return true;
    // The place to rejoin is sought among the 20 entries after the blocked one.
    const int last = std::min(g + 21, n);
    int h = last;
    for (int i = g + 1; i < last; ++i)
        if (PassesFilter(mesh, P[i], filter))
        {
            h = i;
            break;
        }
    NavMeshPolyRef E;
    float endPoint[3];
    if (h == last)
    {
        // No passable polygon in the window, and the corridor goes on past it. The agent can still
        // carry on if at least two polygons before the blockage are usable.
        if (last < n)
            return g >= 2;
        E = 0;
        query->FindNearestPoly(corridor.GetTarget(), extents, filter, &E, endPoint);
        if (!E)
            return g >= 2;
        // The detour now leads to a new end polygon near the target, so no old tail is to be
        // copied.
        h = n - 1;
    }
    else
    {
        E = P[h];
        NavVecCopy(endPoint, corridor.GetTarget());
    }
    const int a = std::max(g - 1, 0);
    NavMeshPolyRef S;
    float startPoint[3];
    if (a > 0)
    {
        S = P[a];
        NavVecCopy(startPoint, agent.position);
        query->ClosestPointOnPoly(S, agent.position, startPoint);
    }
    else
    {
        S = start;
        NavVecCopy(startPoint, agent.position);
    }
    const bool partial = corridor.IsPartial();
    if (S == E)
    {
        const NavMeshPolyRef one[1] = {E};
        corridor.SetCorridor(endPoint, query, one, 1, partial);
        return true;
    }
    NavMeshStatus status = query->InitSlicedFindPath(S, E, startPoint, endPoint, filter);
    if (!NavMeshStatusFailed(status))
        status = query->UpdateSlicedFindPath(128, nullptr);
    int found = 0;
    if (!NavMeshStatusFailed(status))
        status = query->FinalizeSlicedFindPath(&found);
    // A partial detour stops short of E and the tail would not connect to it, so the corridor is
    // left as it is.
    if (NavMeshStatusFailed(status) || NavMeshStatusDetail(status, kNavMeshPartialResult))
        return false;
    NavMeshPolyRef R[128];
    int r = 0;
    if (NavMeshStatusFailed(query->GetPathResult(R, &r, 128)))
        return false;
    // Exactly the entries written below: in the example 6 + 1 + 3 - 4 - 1 = 5.
    const int total = std::max(1, n + a + r - h - 1);
    // Repairs run on crowd jobs: the usual corridor fits on the stack, and
    // only a very long one takes temporary memory.
    NavMeshPolyRef local[256];
    NavMeshPolyRef* fresh = local;
    if (total > 256)
    {
        fresh = static_cast<NavMeshPolyRef*>(NavMeshAllocTemp(sizeof(NavMeshPolyRef) * size_t(total)));
        if (!fresh)
            return false;
    }
    int m = 0;
    fresh[m++] = start;
    for (int i = 1; i <= a; ++i)
        fresh[m++] = P[i];
    // R[0] is S, which is already in the list, either as P[a] or as start.
    for (int i = 1; i < r; ++i)
        fresh[m++] = R[i];
    for (int i = h + 1; i < n; ++i)
        fresh[m++] = P[i];
    // Read before SetCorridor, because P points into the buffer that call overwrites.
    const NavMeshPolyRef oldLast = n > 0 ? P[n - 1] : 0;
    // A short path that now ends in another polygon is only a stopgap, so agents with automatic
    // repathing ask for a full path.
    if (m < 8 && (agent.params.updateFlags & kUpdateAutoRepath) && fresh[m - 1] != oldLast)
        agent.flags |= kAgentNeedsRepath;
    corridor.SetCorridor(endPoint, query, fresh, m, partial);
    if (fresh != local)
        NavMeshFreeTemp(fresh);
    return true;
}

// Gives a length only when the end of the path is known, and infinity otherwise. Legs of 3 and 4
// give 7. Without corners, a corridor of one polygon is measured straight to the target.
float PathLengthThroughCorners(const float* pos, int k, const unsigned char* flags, const float* corners,
                               const AgentCorridor& corridor)
{
    const float inf = std::numeric_limits<float>::infinity();
    if (k > 0)
    {
        if (!(flags[k - 1] & kStraightPathEnd))
            return inf;
        float sum = NavVecDist(pos, corners);
        for (int i = 1; i < k; ++i)
            sum += NavVecDist(corners + 3 * (i - 1), corners + 3 * i);
        return sum;
    }
    if (corridor.GetPathCount() == 1)
        return NavVecDist(pos, corridor.GetTarget());
    return inf;
}

// The straight horizontal distance to the end, not the length along the corners, capped at limit:
// an end 10 away with a limit of 2 gives 2. The limit is also returned while the last corner is
// not yet the path's end.
float DistanceToPathEnd(const CrowdAgent& agent, float limit)
{
    const float* end;
    if (agent.cornerCount > 0)
    {
        if (!(agent.cornerFlags[agent.cornerCount - 1] & kStraightPathEnd))
            return limit;
        end = agent.corners + 3 * (agent.cornerCount - 1);
    }
    else
        end = agent.corridor.GetTarget();
    return std::min(limit, std::sqrt(NavVecDist2DSqr(agent.position, end)));
}
