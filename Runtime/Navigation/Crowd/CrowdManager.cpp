// The crowd's bookkeeping: its pools, agents, obstacles and move requests,
// and the update, whose job phases (CrowdManagerJobs.cpp) it runs between
// its serial steps. Main thread.

#include "Runtime/Navigation/Crowd/CrowdManager.h"

#include "Runtime/Core/Jobs/JobFence.h"
#include "Runtime/Core/Jobs/JobSystem.h"
#include "Runtime/Navigation/Crowd/CrowdGrid.h"
#include "Runtime/Navigation/Crowd/CrowdManagerJobs.h"
#include "Runtime/Navigation/Crowd/HeightMeshQuery.h"
#include "Runtime/Navigation/Crowd/ObstacleGeometry.h"
#include "Runtime/Navigation/NavMeshAllocator.h"
#include "Runtime/Navigation/NavMeshGeometry.h"

#include <algorithm>
#include <atomic>
#include <cfloat>
#include <cmath>
#include <cstring>
#include <limits>
#include <new>

namespace
{
// Agents and obstacles live in slots of arrays that grow by reallocation, with unused slots
// threaded into free lists, so a handle is a slot index that survives growth while a pointer into
// the arrays does not. Init has to run before InitNavMesh, because it purges the queries that
// InitNavMesh creates, and AddAgent needs both. A move request waits in a list that
// UpdatePathRequests works through from the front until the found polygons reach the agent's
// corridor. Update gathers the used slots into dense active lists, and the grid, neighbour and
// collision data then name an item by its place there, not by its slot.
const AvoidanceQualityParams kDefaultPreset = {0.7f, 0.2f, 0.1f, 2.0f, 7, 3, 3};
} // namespace

// Gives one batch per 50 agents, capped at four per thread and at the number of job queries, since
// a batch needs a query of its own. With 3 workers and 120 agents this is 120 / 50 = 2 batches;
// with 2000 agents the 40 wanted are cut to 4 * 4 = 16, or to kJobQueryCount if that is smaller.
int CrowdJobBatchCount(int activeAgents, int workerThreads)
{
    // The calling thread counts as one more. Without workers the sum is 1 and the work stays in a
    // single batch.
    const int threads = workerThreads + 1;
    if (threads < 2)
        return 1;
    return std::min(std::max(activeAgents / 50, 1), std::min(4 * threads, CrowdManager::kJobQueryCount));
}

// ---------------------------------------------------------------------------
// Life cycle and pools.

CrowdManager::CrowdManager()
{
    for (AvoidanceQualityParams& p : m_Presets)
        p = kDefaultPreset;
}

CrowdManager::~CrowdManager()
{
    // Purge also runs at the start of Init and leaves the set of claimed links and the main path
    // queue alone, so the destructor clears those two itself.
    Purge();
    m_LinksInUse.clear();
    m_PathQueue.Purge();
}

void CrowdManager::Purge()
{
    // The filter was built by placement new in memory from NavMeshAlloc, so its destructor is
    // called by hand before the memory is freed; a plain delete would not match that allocation.
    if (m_DefaultFilter)
        m_DefaultFilter->~QueryFilter();
    NavMeshFree(m_DefaultFilter);
    m_DefaultFilter = nullptr;
    // The corridors hold memory of their own, which has to go before the array that contains them.
    // The loop covers free slots as well as used ones.
    for (int i = 0; i < m_AgentCapacity; ++i)
        m_Agents[i].corridor.Purge();
    NavMeshFree(m_Agents);
    NavMeshFree(m_Links);
    NavMeshFree(m_Filters);
    NavMeshFree(m_Obstacles);
    NavMeshFree(m_ActiveAgents);
    NavMeshFree(m_ActiveObstacles);
    NavMeshFree(m_PathResult);
    NavMeshFree(m_MoveRequests);
    NavMeshFree(m_Snapshot);
    NavMeshFree(m_Nearby);
    NavMeshFree(m_Colliding);
    // The pointers must become null because Init grows the same members through GrowArray, which
    // hands the old pointer to NavMeshRealloc; a stale one would be reallocated after it was
    // freed.
    m_Agents = nullptr;
    m_Links = nullptr;
    m_Filters = nullptr;
    m_Obstacles = nullptr;
    m_ActiveAgents = nullptr;
    m_ActiveObstacles = nullptr;
    m_PathResult = nullptr;
    m_MoveRequests = nullptr;
    m_Snapshot = nullptr;
    m_Nearby = nullptr;
    m_Colliding = nullptr;
    DestroyCrowdGrid(m_Grid);
    m_Grid = nullptr;
    DestroyNavMeshQuery(m_Query);
    m_Query = nullptr;
    for (int i = 0; i < kJobQueryCount; ++i)
    {
        DestroyNavMeshQuery(m_JobQueries[i]);
        m_JobQueries[i] = nullptr;
        DestroyAvoidanceSampler(m_Samplers[i]);
        m_Samplers[i] = nullptr;
        m_PlanQueues[i].reset();
        m_PlannedPolys[i].clear();
    }
    m_Planned.clear();
    m_MeanSearchIterations = 16.0f;
    m_AdoptedSearches = 0;
    // With both capacities at zero, the grow functions accept a new positive size and number the
    // slots from 0 again.
    m_AgentCapacity = m_AgentFreeHead = 0;
    m_ObstacleCapacity = m_ObstacleFreeHead = 0;
    m_ActiveAgentCount = m_ActiveObstacleCount = 0;
    m_PathResultCapacity = 0;
    m_MoveRequestCount = 0;
    m_RunningRequest = 0;
}

bool CrowdManager::Init(int maxAgents)
{
    // Makes a repeated Init start from empty pools. A failure further down returns with part of
    // the members built, which the next Purge releases.
    Purge();
    for (AvoidanceQualityParams& p : m_Presets)
        p = kDefaultPreset;
    void* mem = NavMeshAlloc(sizeof(QueryFilter));
    if (!mem)
        return false;
    m_DefaultFilter = new (mem) QueryFilter();
    for (int i = 0; i < kJobQueryCount; ++i)
    {
        m_Samplers[i] = CreateAvoidanceSampler();
        if (!m_Samplers[i])
            return false;
    }
    m_PathResult = static_cast<NavMeshPolyRef*>(NavMeshAlloc(sizeof(NavMeshPolyRef) * 32));
    if (!m_PathResult)
        return false;
    m_PathResultCapacity = 32;
    // Both grow functions refuse a size that is not above the present capacity, so after the purge
    // a maxAgents of 0 makes Init return false.
    return GrowAgents(maxAgents) && GrowObstacles(maxAgents);
}

bool CrowdManager::InitNavMesh(const NavMesh* mesh, HeightMeshQuery* heightQuery, float size, int maxNodes)
{
    m_Mesh = mesh;
    m_MaxNodes = maxNodes;
    // The planning queues were set up for the previous mesh and node limit. They are dropped here,
    // and PlanPendingPaths creates them again when it first needs them.
    for (std::unique_ptr<PathRequestQueue>& q : m_PlanQueues)
        q.reset();
    if (!m_PathQueue.Init(32, maxNodes, mesh))
        return false;
    DestroyNavMeshQuery(m_Query);
    m_Query = CreateNavMeshQuery(mesh, std::min(maxNodes, 512));
    if (!m_Query)
        return false;
    // One query per possible batch, because a query keeps search state that two jobs running at
    // once must not share.
    for (int i = 0; i < kJobQueryCount; ++i)
    {
        DestroyNavMeshQuery(m_JobQueries[i]);
        m_JobQueries[i] = CreateNavMeshQuery(mesh, kJobQueryNodes);
        if (!m_JobQueries[i])
            return false;
    }
    // Half sizes of the box in which positions are matched to polygons, scaled by the given size:
    // a size of 2 gives 4, 3 and 4.
    m_QueryExtents[0] = 2.0f * size;
    m_QueryExtents[1] = 1.5f * size;
    m_QueryExtents[2] = 2.0f * size;
    m_HeightQuery = heightQuery;
    return true;
}

// Moves the elements as raw bytes and runs no constructors, so T must tolerate that and the caller
// must initialise the added elements. When memory runs out the old array and its pointer stay as
// they were.
template <typename T> static bool GrowArray(T*& array, int n)
{
    void* grown = NavMeshRealloc(array, sizeof(T) * size_t(n));
    if (!grown)
        return false;
    array = static_cast<T*>(grown);
    return true;
}

bool CrowdManager::GrowAgents(int n)
{
    // Growth only, which also protects the free list: the head set below replaces the old one, so
    // callers grow when no free slot is left.
    if (n <= m_AgentCapacity)
        return false;
    // If one of these fails, the arrays before it are already larger, but m_AgentCapacity still
    // holds the old count, so the extra room is not used and a later call can try again. The
    // snapshot takes six floats an agent, three for position and three for velocity.
    if (!GrowArray(m_Agents, n) || !GrowArray(m_MoveRequests, n) || !GrowArray(m_Filters, n) ||
        !GrowArray(m_Links, n) || !GrowArray(m_ActiveAgents, n) || !GrowArray(m_Snapshot, 6 * n) ||
        !GrowArray(m_Nearby, n) || !GrowArray(m_Colliding, n))
        return false;
    for (int i = m_AgentCapacity; i < n; ++i)
    {
        CrowdAgent& a = m_Agents[i];
        std::memset(static_cast<void*>(&a), 0, sizeof(CrowdAgent));
        a.corridor.Clear();
        a.walls.Reset();
        a.flags = 0;
        // While a slot is free, neighbourCount holds the index of the next free slot. Growing from
        // 4 to 8 links 4 to 5 and so on up to 7, which points to 8; a head equal to the capacity
        // means that the list is empty.
        a.neighbourCount = i + 1;
        new (&m_Filters[i]) QueryFilter();
        std::memset(&m_Links[i], 0, sizeof(OffMeshLinkTraversal));
    }
    m_AgentFreeHead = m_AgentCapacity;
    m_AgentCapacity = n;
    // Has to follow the new capacity, from which the grid's size is computed.
    RecreateGrid();
    return true;
}

bool CrowdManager::GrowObstacles(int n)
{
    if (n <= m_ObstacleCapacity)
        return false;
    if (!GrowArray(m_Obstacles, n) || !GrowArray(m_ActiveObstacles, n))
        return false;
    for (int i = m_ObstacleCapacity; i < n; ++i)
    {
        std::memset(&m_Obstacles[i], 0, sizeof(CrowdObstacle));
        // The free shape is what Update tests to skip a slot, and nextFree threads the new slots
        // in the same way as for agents, ending at the new capacity.
        m_Obstacles[i].shape = kObstacleFree;
        m_Obstacles[i].nextFree = i + 1;
    }
    m_ObstacleFreeHead = m_ObstacleCapacity;
    m_ObstacleCapacity = n;
    RecreateGrid();
    return true;
}

// Builds the new grid before it gives up the old one, so a failed allocation leaves the smaller
// grid in use. The new grid holds no items until UpdateGrid fills it.
void CrowdManager::RecreateGrid()
{
    CrowdGrid* grid = CreateCrowdGrid();
    if (!grid)
        return;
    // Room for eight entries per item on average. An item takes one entry for each cell it covers,
    // so one that lies over four cells uses four, and entries beyond the maximum are dropped.
    if (!grid->Init((m_ObstacleCapacity + m_AgentCapacity) * 8))
    {
        DestroyCrowdGrid(grid);
        return;
    }
    DestroyCrowdGrid(m_Grid);
    m_Grid = grid;
}

// ---------------------------------------------------------------------------
// Agents.

bool CrowdManager::AddAgent(int* handle, const float* position, const CrowdAgentParams& params)
{
    *handle = -1;
    if (!m_Query || !m_DefaultFilter)
        return false;
    // The agent starts from a copy of the default filter, with the area costs set so far, and its
    // own area mask. The position is looked up with this filter, so an agent is not placed on a
    // polygon that its mask excludes.
    QueryFilter filter = *m_DefaultFilter;
    filter.areaMask = params.areaMask;
    NavMeshPolyRef poly = 0;
    float point[3];
    m_Query->FindNearestPoly(position, m_QueryExtents, filter, &poly, point);
    if (!poly)
        return false;
    if (m_HeightQuery)
        m_HeightQuery->GetHeight(point);
    // An empty free list doubles the pool, or makes a first slot when the capacity is 0.
    // References into the arrays are taken after this point because growing can move them.
    if (m_AgentFreeHead >= m_AgentCapacity && !GrowAgents(std::max(1, 2 * m_AgentCapacity)))
        return false;
    const int slot = m_AgentFreeHead;
    CrowdAgent& a = m_Agents[slot];
    // Done before the slot leaves the free list, so a failure here leaves the list intact and the
    // handle at -1.
    if (!a.corridor.Init(m_Mesh, 32))
        return false;
    m_Filters[slot] = filter;
    // Reads the next free slot out of neighbourCount and so must come before that field is set to
    // 0 as a real count.
    m_AgentFreeHead = a.neighbourCount;
    *handle = slot;
    a.corridor.Reset(poly, point);
    a.walls.Reset();
    a.params = params;
    a.neighbourCount = 0;
    a.cornerCount = 0;
    NavVecCopy(a.position, point);
    for (float* v : {a.displacement, a.desiredVelocity, a.velocity, a.plannedVelocity, a.measuredVelocity})
        NavVecSet(v, 0, 0, 0);
    a.flags = kAgentActive;
    a.topologyTimer = 0.0f;
    a.desiredSpeed = 0.0f;
    // A negative distance means not known; GetRemainingDistance then works it out from the
    // corridor.
    a.remainingDistance = -1.0f;
    a.targetPoly = 0;
    a.moveRequestState = kMoveRequestNone;
    a.state = kAgentIdle;
    NavVecCopy(a.requestedTarget, point);
    NavVecCopy(a.pendingTarget, point);
    std::memset(&m_Links[slot], 0, sizeof(OffMeshLinkTraversal));
    return true;
}

// Gives up the claim on the link so that another agent can enter it. The start and end points stay
// in the record, and CompleteOffMeshLink and AnimateOffMeshLinks still read linkEnd afterwards.
void CrowdManager::LeaveLink(int handle)
{
    CrowdAgent& a = m_Agents[handle];
    OffMeshLinkTraversal& link = m_Links[handle];
    if (!link.link)
        return;
    m_LinksInUse.erase(link.link);
    link.link = 0;
    a.state = kAgentWalking;
    a.remainingDistance = -1.0f;
}

void CrowdManager::RemoveMoveRequestAt(int index)
{
    // Shifts the later entries down instead of swapping in the last one: requests are served in
    // order, and UpdatePathRequests matches planned paths to them by that order.
    for (int i = index; i + 1 < m_MoveRequestCount; ++i)
        m_MoveRequests[i] = m_MoveRequests[i + 1];
    --m_MoveRequestCount;
}

void CrowdManager::RemoveAgent(int* handle)
{
    const int h = *handle;
    if (h < 0 || h >= m_AgentCapacity)
        return;
    CrowdAgent& a = m_Agents[h];
    LeaveLink(h);
    // Clearing the flag takes the slot out of CollectActiveAgents, but the active lists built by
    // the last update are not touched.
    a.flags &= uint8_t(~kAgentActive);
    a.corridor.Purge();
    if (a.moveRequestState != kMoveRequestNone)
    {
        for (int i = 0; i < m_MoveRequestCount; ++i)
            if (m_MoveRequests[i] == h)
            {
                // A single search runs at a time, so an agent in this state owns it. It is
                // cancelled before the list entry goes, or its result would outlive the agent.
                if (a.moveRequestState == kMoveRequestSearching)
                {
                    m_PathQueue.Cancel();
                    m_RunningRequest = 0;
                }
                RemoveMoveRequestAt(i);
                break;
            }
        a.moveRequestState = kMoveRequestNone;
    }
    // The slot goes to the head of the free list, so the next AddAgent reuses it and the same
    // handle value can then mean a different agent.
    a.neighbourCount = m_AgentFreeHead;
    m_AgentFreeHead = h;
    *handle = -1;
}

void CrowdManager::FilterCostChanged(int handle)
{
    CrowdAgent& a = m_Agents[handle];
    // An agent that has no corners and a whole corridor of one polygon has no route that new costs
    // could change, so its corridor is not marked.
    if (a.cornerCount > 0 || a.corridor.GetPathCount() > 1 || a.corridor.IsPartial())
        a.corridor.MarkStale(true);
    // The search under way began with the old costs. The state shows that m_RunningRequest belongs
    // to this agent.
    if (a.moveRequestState == kMoveRequestSearching)
        m_PathQueue.InvalidateRequest(m_RunningRequest);
}

void CrowdManager::UpdateAgentParameters(int handle, const CrowdAgentParams& params)
{
    CrowdAgent& a = m_Agents[handle];
    a.params = params;
    // Just a changed mask touches the path; new radii, speeds or priorities are picked up from
    // params by the next update.
    if (params.areaMask != m_Filters[handle].areaMask)
    {
        m_Filters[handle].areaMask = params.areaMask;
        FilterCostChanged(handle);
    }
}

void CrowdManager::SetAgentAreaCosts(int handle, const float* costs, int count)
{
    const int n = std::min(count, 32);
    for (int i = 0; i < n; ++i)
        m_Filters[handle].areaCost[i] = costs[i];
}

void CrowdManager::SetAgentAreaCost(int handle, int area, float cost)
{
    // Setting the cost it already has returns early and so does not mark the path stale.
    if (area < 0 || area >= 32 || m_Filters[handle].areaCost[area] == cost)
        return;
    m_Filters[handle].areaCost[area] = cost;
    FilterCostChanged(handle);
}

void CrowdManager::SetAreaCost(int area, float cost)
{
    if (area < 0 || area >= 32)
        return;
    // The default filter carries the cost to agents added later, and the loop below carries it to
    // those that exist now.
    if (m_DefaultFilter)
        m_DefaultFilter->areaCost[area] = cost;
    for (int i = 0; i < m_AgentCapacity; ++i)
        if (m_Agents[i].flags & kAgentActive)
            SetAgentAreaCost(i, area, cost);
}

bool CrowdManager::RequestMoveTarget(int handle, const float* target)
{
    CrowdAgent& a = m_Agents[handle];
    // Stored even when no polygon is found, since UpdatePathRequests looks the target up again
    // from this point and not from the projected one.
    NavVecCopy(a.requestedTarget, target);
    a.flags |= kAgentHasTarget;
    NavMeshPolyRef poly = 0;
    float point[3];
    m_Query->FindNearestPoly(target, m_QueryExtents, m_Filters[handle], &poly, point);
    if (!poly)
    {
        a.targetPoly = 0;
        return false;
    }
    QueueMoveTarget(handle, poly, point);
    // An agent crossing a link keeps that state, as its corridor already starts on the far side;
    // it walks on when the link is completed.
    if (a.state != kAgentOnOffMeshLink)
        a.state = kAgentWalking;
    return true;
}

void CrowdManager::QueueMoveTarget(int handle, NavMeshPolyRef poly, const float* point)
{
    CrowdAgent& a = m_Agents[handle];
    // The agent is in the list already, and its target will be looked up again when its turn
    // comes. A second entry would break the rule of one entry per agent.
    if (a.moveRequestState == kMoveRequestPending)
    {
        a.targetPoly = poly;
        return;
    }
    if (a.moveRequestState == kMoveRequestSearching)
    {
        // A target on the polygon already being searched for keeps the running search; restarting
        // it for small target movements could keep it from finishing.
        if (a.targetPoly == poly)
            return;
        m_PathQueue.Cancel();
        m_RunningRequest = 0;
        // The running search belongs to the request at the front, so index 0 is this agent's
        // entry. It then joins the end of the list as a new request.
        if (m_MoveRequestCount > 0)
            RemoveMoveRequestAt(0);
    }
    else if (a.corridor.TryMoveTargetInPlace(poly, point))
        return;
    // No bounds check is needed as long as an agent has at most one entry: the list is as long as
    // the agent pool.
    m_MoveRequests[m_MoveRequestCount++] = handle;
    a.flags |= kAgentPathPending;
    a.targetPoly = poly;
    a.moveRequestState = kMoveRequestPending;
    NavVecCopy(a.pendingTarget, point);
}

void CrowdManager::ResetMoveTarget(int handle)
{
    CrowdAgent& a = m_Agents[handle];
    LeaveLink(handle);
    // Clearing the pending flag does not take the request out of the list. UpdatePathRequests
    // drops it when it reaches the entry, and cancels its search if that is running.
    a.flags &= uint8_t(~(kAgentPathPending | kAgentStopped | kAgentHasTarget | kAgentNeedsRepath));
    a.cornerCount = 0;
    a.corridor.Reset(a.corridor.GetFirstPoly(), a.position);
    // Comes after LeaveLink, which sets the state to walking when the agent was on a link.
    a.state = kAgentIdle;
    a.remainingDistance = -1.0f;
    NavVecSet(a.desiredVelocity, 0, 0, 0);
    a.targetPoly = 0;
    NavVecCopy(a.requestedTarget, a.position);
}

void CrowdManager::SetAgentPath(int handle, const float* S, const float* E, const NavMeshPolyRef* polys, int n,
                                bool partial)
{
    CrowdAgent& a = m_Agents[handle];
    const QueryFilter& filter = m_Filters[handle];
    OffMeshLinkTraversal& link = m_Links[handle];
    // The corridor was moved past the link when the agent entered it, so it no longer matches
    // where the agent stands. It is set again from the nearest polygon, and stays invalid until a
    // path is accepted below.
    if (link.link)
    {
        m_LinksInUse.erase(link.link);
        link.link = 0;
        NavMeshPolyRef poly = 0;
        float point[3];
        m_Query->FindNearestPoly(a.position, m_QueryExtents, filter, &poly, point);
        a.corridor.Reset(poly, point);
        a.corridor.SetValid(false);
        a.state = kAgentIdle;
        a.remainingDistance = -1.0f;
    }
    a.cornerCount = 0;
    const NavMeshPolyRef c = a.corridor.GetFirstPoly();
    float P[3];
    NavVecCopy(P, a.position);
    auto succeed = [&]()
    {
        a.corridor.FindCorners(a.corners, a.cornerFlags, a.cornerPolys, &a.cornerCount, 4, m_Query);
        a.state = kAgentWalking;
        a.remainingDistance = -1.0f;
        NavVecCopy(a.requestedTarget, E);
        NavVecCopy(a.pendingTarget, E);
    };
    if (n > 0)
    {
        // Finds where the agent's current polygon lies in the path so that the part behind it can
        // be cut. With path 10, 11, 12 and the agent on 11, d is 1 and the corridor becomes 11,
        // 12. If the polygon is not there d equals n; if the agent has none, d stays 0 and the
        // path is taken whole.
        int d = 0;
        if (c)
        {
            d = n;
            for (int i = 0; i < n; ++i)
                if (polys[i] == c)
                {
                    d = i;
                    break;
                }
        }
        bool pass = true;
        for (int i = d; i < n; ++i)
            if ((m_Mesh->GetPolyFlags(polys[i]) & filter.areaMask) == 0)
                pass = false;
        if (pass && d < n)
        {
            a.corridor.SetCorridor(E, m_Query, polys + d, n - d, partial);
            succeed();
            return;
        }
        // The agent is not on the path. The corridor is laid from S and then moved to the agent's
        // position; the path counts as joined if that brings the first polygon back to the agent's
        // own.
        if (pass && d == n)
        {
            a.corridor.SetCorridor(E, m_Query, polys, n, partial);
            a.corridor.SetPosition(S);
            a.corridor.MovePosition(P, m_Query, filter);
            if (a.corridor.GetFirstPoly() == c)
            {
                succeed();
                return;
            }
        }
    }
    // No path was accepted, which includes n = 0: the agent is left idle on its polygon with an
    // invalid corridor.
    a.corridor.Reset(c, P);
    a.corridor.SetValid(false);
    a.state = kAgentIdle;
    a.remainingDistance = -1.0f;
}

void CrowdManager::CompleteOffMeshLink(int handle, bool snapToEnd)
{
    OffMeshLinkTraversal& link = m_Links[handle];
    if (!link.link)
        return;
    // Returns the agent to walking and frees the link; linkEnd is still there for the snap below.
    LeaveLink(handle);
    if (snapToEnd)
        NavVecCopy(m_Agents[handle].position, link.linkEnd);
}

bool CrowdManager::MoveAgent(int handle, const float* position)
{
    CrowdAgent& a = m_Agents[handle];
    a.corridor.MovePosition(position, m_Query, m_Filters[handle]);
    NavVecCopy(a.position, a.corridor.GetPosition());
    a.remainingDistance = -1.0f;
    return m_HeightQuery ? m_HeightQuery->GetHeight(a.position) : false;
}

void CrowdManager::SetAgentPosition(int handle, const float* position)
{
    CrowdAgent& a = m_Agents[handle];
    NavVecCopy(a.position, position);
    a.remainingDistance = -1.0f;
    // An idle agent is bound to the mesh again at once, and its position becomes the corridor's.
    // In other states the given position is taken as it is and the corridor keeps its old one.
    if (a.state == kAgentIdle)
    {
        a.corridor.MovePosition(position, m_Query, m_Filters[handle]);
        a.corridor.Reset(a.corridor.GetFirstPoly(), a.corridor.GetPosition());
        NavVecCopy(a.position, a.corridor.GetPosition());
        a.cornerCount = 0;
    }
}

void CrowdManager::SetAgentVelocity(int handle, const float* velocity)
{
    NavVecCopy(m_Agents[handle].velocity, velocity);
}

void CrowdManager::SetAgentStopped(int handle, bool stopped)
{
    if (stopped)
        m_Agents[handle].flags |= kAgentStopped;
    else
        m_Agents[handle].flags &= uint8_t(~kAgentStopped);
}

float CrowdManager::GetRemainingDistance(int handle) const
{
    const CrowdAgent& a = m_Agents[handle];
    if (a.remainingDistance >= 0.0f)
        return a.remainingDistance;
    // The length of a link crossing is not measured, so the distance counts as infinite until the
    // agent leaves the link.
    if (m_Links[handle].link)
        return crowd::kInfinity;
    float corners[12];
    unsigned char flags[4];
    NavMeshPolyRef polys[4];
    int n = 0;
    // Works on local arrays and does not store the result, so a caller pays for the corner search
    // again while the stored distance is negative.
    a.corridor.FindCorners(corners, flags, polys, &n, 4, m_Query);
    return PathLengthThroughCorners(a.position, n, flags, corners, a.corridor);
}

bool CrowdManager::HasPath(int handle) const
{
    const CrowdAgent& a = m_Agents[handle];
    return a.cornerCount > 0 || a.corridor.GetPathCount() > 1 || m_Links[handle].link != 0;
}

const float* CrowdManager::GetDestination(int handle) const
{
    const CrowdAgent& a = m_Agents[handle];
    // While a search is pending the corridor still has its earlier target, so the new one is read
    // from the request.
    return (a.flags & kAgentPathPending) ? a.pendingTarget : a.corridor.GetTarget();
}

const float* CrowdManager::GetSteeringTarget(int handle) const
{
    const CrowdAgent& a = m_Agents[handle];
    if (m_Links[handle].link)
        return m_Links[handle].linkEnd;
    if (a.cornerCount <= 0)
        return a.corridor.GetTarget();
    return a.corners;
}

// ---------------------------------------------------------------------------
// Obstacles and settings.

bool CrowdManager::AddObstacle(int* handle)
{
    *handle = -1;
    if (m_ObstacleFreeHead >= m_ObstacleCapacity && !GrowObstacles(std::max(1, 2 * m_ObstacleCapacity)))
        return false;
    const int slot = m_ObstacleFreeHead;
    CrowdObstacle& o = m_Obstacles[slot];
    m_ObstacleFreeHead = o.nextFree;
    std::memset(&o, 0, sizeof(CrowdObstacle));
    // A new obstacle is a capsule whose size, axes and extents are zero until SetObstacleCapsule
    // or SetObstacleBox fills them.
    o.shape = kObstacleCapsule;
    *handle = slot;
    return true;
}

void CrowdManager::RemoveObstacle(int* handle)
{
    if (*handle < 0 || *handle >= m_ObstacleCapacity)
        return;
    CrowdObstacle& o = m_Obstacles[*handle];
    o.shape = kObstacleFree;
    o.nextFree = m_ObstacleFreeHead;
    m_ObstacleFreeHead = *handle;
    *handle = -1;
}

void CrowdManager::SetObstaclePositionAndVelocity(int handle, const float* position, const float* velocity)
{
    NavVecCopy(m_Obstacles[handle].position, position);
    NavVecCopy(m_Obstacles[handle].velocity, velocity);
}

void CrowdManager::SetObstacleCapsule(int handle, const float* size, const float* axisX, const float* axisY,
                                      const float* axisZ)
{
    CrowdObstacle& o = m_Obstacles[handle];
    o.shape = kObstacleCapsule;
    NavVecCopy(o.size, size);
    NavVecCopy(o.axisX, axisX);
    NavVecCopy(o.axisY, axisY);
    NavVecCopy(o.axisZ, axisZ);
    // The extents are derived here once, and UpdateGrid uses them for the obstacle's rectangle. A
    // change of axes therefore has to go through this method.
    CapsuleExtents(o.extents, size, axisX, axisY);
}

void CrowdManager::SetObstacleBox(int handle, const float* halfExtents, const float* axisX, const float* axisY,
                                  const float* axisZ)
{
    CrowdObstacle& o = m_Obstacles[handle];
    o.shape = kObstacleBox;
    NavVecCopy(o.size, halfExtents);
    NavVecCopy(o.axisX, axisX);
    NavVecCopy(o.axisY, axisY);
    NavVecCopy(o.axisZ, axisZ);
    BoxExtents(o.extents, halfExtents, axisX, axisY, axisZ);
}

void CrowdManager::SetAvoidanceParams(int quality, const AvoidanceQualityParams& params)
{
    if (quality >= 0 && quality < 5)
        m_Presets[quality] = params;
}

// ---------------------------------------------------------------------------
// The update.

void CrowdManager::CollectActiveAgents()
{
    m_ActiveAgentCount = 0;
    // The set is rebuilt from the agents' own link records, which are the authority on who
    // occupies a link.
    m_LinksInUse.clear();
    for (int i = 0; i < m_AgentCapacity; ++i)
        if (m_Agents[i].flags & kAgentActive)
        {
            m_ActiveAgents[m_ActiveAgentCount++] = i;
            if (m_Links[i].link)
                m_LinksInUse.insert(m_Links[i].link);
        }
}

// Runs the phase for batch numbers 0 to batches - 1 and returns when they are done. Without a job
// queue, or with one batch, they run in order on the calling thread.
void CrowdManager::RunPhase(void (*phase)(void*, unsigned), void* ctx, int batches)
{
    if (batches <= 1 || !JobQueueExists())
    {
        for (int b = 0; b < batches; ++b)
            phase(ctx, unsigned(b));
        return;
    }
    JobGroupID fence;
    ScheduleJobForEachWithFence(fence, phase, ctx, unsigned(batches));
    // The wait is required because ctx lives on the caller's stack and the next serial step reads
    // what the jobs wrote.
    WaitForJobGroupAndClear(fence);
}

// Searches several waiting requests in parallel ahead of the serial loop. This is just a head
// start: whenever it gives up, m_Planned is empty and UpdatePathRequests does the searches itself
// with the same budget. With a budget of 100, a mean of 16 and ten requests, 100 / 16 gives 6,
// plus 1 makes 7 plans, in at most 7 / 2 = 3 batches.
void CrowdManager::PlanPendingPaths(int budget)
{
    m_Planned.clear();
    if (!JobQueueExists() || GetJobQueueThreadCount() == 0 || budget < 1 || m_MaxNodes <= 0)
        return;
    // As many searches as the budget is likely to finish, by the mean
    // iterations of the searches so far.
    const int likely =
        int(std::min(float(budget) / std::max(1.0f, m_MeanSearchIterations), float(m_MoveRequestCount))) + 1;
    for (int e = 0; e < m_MoveRequestCount && int(m_Planned.size()) < likely; ++e)
    {
        const CrowdAgent& a = m_Agents[m_MoveRequests[e]];
        // The same conditions under which UpdatePathRequests starts a request, so plans and
        // requests meet in the same order there.
        if ((a.flags & kAgentActive) && (a.flags & kAgentPathPending) && a.moveRequestState == kMoveRequestPending)
        {
            PlannedPath plan = {};
            plan.agent = m_MoveRequests[e];
            m_Planned.push_back(plan);
        }
    }
    constexpr int kLeastPlanned = 4;
    const int n = int(m_Planned.size());
    const int batches = std::min({n / 2, int(kJobQueryCount), int(GetJobQueueThreadCount()) + 1});
    if (n < kLeastPlanned || batches < 2)
    {
        m_Planned.clear();
        return;
    }
    for (int b = 0; b < batches; ++b)
        if (!m_PlanQueues[b])
        {
            std::unique_ptr<PathRequestQueue> queue(new (std::nothrow) PathRequestQueue());
            if (!queue || !queue->Init(32, m_MaxNodes, m_Mesh))
            {
                m_Planned.clear();
                return;
            }
            m_PlanQueues[b] = std::move(queue);
        }
    Context::Plan ctx{this, batches};
    RunPhase(&Context::PlanPathsJob, &ctx, batches);
}

void CrowdManager::UpdatePathRequests()
{
    // The iterations are shared by the requests of this update. A search that does not finish
    // keeps its place and goes on in the next update.
    int budget = pathIterationsPerFrame;
    PlanPendingPaths(budget);
    size_t nextPlan = 0;
    const PlannedPath* taken = nullptr;
    int e = 0;
    while (e < m_MoveRequestCount)
    {
        const int h = m_MoveRequests[e];
        CrowdAgent& a = m_Agents[h];
        const QueryFilter& filter = m_Filters[h];
        // Catches requests whose agent has been reset since it asked. Setting the state to none
        // sends them to the removal at the end of the loop.
        if (!(a.flags & kAgentActive) || !(a.flags & kAgentPathPending))
        {
            if (a.moveRequestState == kMoveRequestSearching)
            {
                m_PathQueue.Cancel();
                m_RunningRequest = 0;
            }
            a.moveRequestState = kMoveRequestNone;
        }
        if (a.moveRequestState == kMoveRequestPending)
        {
            NavMeshPolyRef poly = 0;
            float endPoint[3];
            const PlannedPath* plan = nullptr;
            // Plans were made in list order and removal keeps that order, so a single cursor is
            // enough to pair them.
            if (nextPlan < m_Planned.size() && m_Planned[nextPlan].agent == h)
                plan = &m_Planned[nextPlan++];
            if (plan)
            {
                poly = plan->endRef;
                NavVecCopy(endPoint, plan->endPoint);
            }
            else
                m_Query->FindNearestPoly(a.requestedTarget, m_QueryExtents, filter, &poly, endPoint);
            a.targetPoly = poly;
            uint32_t handle = 0;
            const NavMeshPolyRef first = a.corridor.GetFirstPoly();
            if (poly && first)
                handle = m_PathQueue.Request(first, poly, a.corridor.GetPosition(), endPoint, filter);
            taken = nullptr;
            // A planned search is valid just for the start it was made from, so polygon and
            // position must match exactly, the position byte for byte.
            if (handle && plan && plan->status != 0 && plan->startRef == first &&
                std::memcmp(plan->startPos, a.corridor.GetPosition(), sizeof(plan->startPos)) == 0)
                taken = plan;
            if (handle)
            {
                m_RunningRequest = handle;
                a.moveRequestState = kMoveRequestSearching;
                float here[3];
                NavVecCopy(here, a.corridor.GetPosition());
                // The corridor shrinks to the polygon the search starts from, so that the result
                // can be joined to it. The position is copied first so that SetCorridor does not
                // read its target from the corridor it is changing.
                a.corridor.SetCorridor(here, m_Query, &first, 1, false);
            }
            else
                a.moveRequestState = kMoveRequestNone;
        }
        if (a.moveRequestState == kMoveRequestSearching)
        {
            int used = 0;
            // A plan that needed more iterations than are left is not adopted, so planning does
            // not get around the budget. An adopted plan is charged for its iterations like a
            // search made here.
            if (taken && taken->iterations <= budget &&
                m_PathQueue.Adopt(m_RunningRequest, taken->status, m_PlannedPolys[taken->batch].data() + taken->offset,
                                  taken->count))
            {
                used = taken->iterations;
                ++m_AdoptedSearches;
            }
            else
                m_PathQueue.Update(budget, &used);
            taken = nullptr;
            budget -= used;
            const NavMeshStatus status = m_PathQueue.GetRequestStatus(m_RunningRequest);
            if (NavMeshStatusFailed(status))
            {
                a.corridor.SetValid(false);
                a.moveRequestState = kMoveRequestNone;
            }
            else if (NavMeshStatusSucceeded(status))
            {
                const int n = m_PathQueue.GetPathSize(m_RunningRequest);
                if (n > m_PathResultCapacity)
                {
                    // Rounds up to a multiple of 32: a path of 33 polygons gives room for 64. If
                    // the reallocation fails, the old buffer and capacity stay and GetPathResult
                    // is limited to them.
                    const int cap = 32 * ((n + 31) / 32);
                    void* grown = NavMeshRealloc(m_PathResult, sizeof(NavMeshPolyRef) * size_t(cap));
                    if (grown)
                    {
                        m_PathResult = static_cast<NavMeshPolyRef*>(grown);
                        m_PathResultCapacity = cap;
                    }
                }
                int m = 0;
                float endPoint[3];
                uint32_t counter = 0;
                const NavMeshStatus res = m_PathQueue.GetPathResult(m_RunningRequest, m_PathResult, &m, endPoint,
                                                                    &counter, m_PathResultCapacity);
                const bool usable = NavMeshStatusSucceeded(res) && m > 0;
                a.corridor.SetChangeCounter(counter);
                const int k = a.corridor.GetPathCount();
                // The path can be joined if it begins with the polygon on which the corridor now
                // ends; otherwise the result is dropped and the corridor stays as it is.
                if (usable && m_PathResult[0] == a.corridor.GetLastPoly())
                {
                    if (k > 1)
                    {
                        // Joins the corridor in front of the result, with the shared polygon kept
                        // once. Corridor A B C and result C D E give k = 3: the result moves up by
                        // 2, A B is copied before it, and m becomes 5. With a capacity of 32 and a
                        // result of 32, m is first cut to 30, so that the 2 in front still fit.
                        if (m_PathResultCapacity < m + k - 1)
                            m = m_PathResultCapacity - k + 1;
                        std::memmove(m_PathResult + k - 1, m_PathResult, sizeof(NavMeshPolyRef) * size_t(m));
                        std::memcpy(m_PathResult, a.corridor.GetPath(), sizeof(NavMeshPolyRef) * size_t(k - 1));
                        m += k - 1;
                    }
                    const NavMeshPolyRef last = m_PathResult[m - 1];
                    const bool partial = NavMeshStatusDetail(status, kNavMeshPartialResult);
                    // A path that ends on another polygon stops short of the target, so the end
                    // point is first moved to the closest point on its last polygon.
                    if (last == a.targetPoly)
                        a.corridor.SetCorridor(endPoint, m_Query, m_PathResult, m, partial);
                    else
                    {
                        float closest[3];
                        if (NavMeshStatusSucceeded(m_Query->ClosestPointOnPoly(last, endPoint, closest)))
                            a.corridor.SetCorridor(closest, m_Query, m_PathResult, m, partial);
                    }
                }
                a.moveRequestState = kMoveRequestNone;
            }
            // A moving average with a weight of one eighth, read by PlanPendingPaths: a mean of 16
            // and a search of 48 iterations give 16 + 32 / 8 = 20.
            if (!NavMeshStatusInProgress(status))
                m_MeanSearchIterations += (float(used) - m_MeanSearchIterations) * 0.125f;
        }
        if (a.moveRequestState == kMoveRequestNone)
        {
            a.flags &= uint8_t(~kAgentPathPending);
            m_PathQueue.Cancel();
            m_RunningRequest = 0;
            // The next request slides into index e, so e advances just when the entry stays.
            RemoveMoveRequestAt(e);
        }
        else
            ++e;
        if (budget < 1)
            break;
    }
}

// Improves one corridor an update to keep the cost even: the one that has waited longest, if that
// is more than 0.5. Waiting time builds up while an agent walks with more than two polygons, and
// starts again at 0 after its turn.
void CrowdManager::UpdateTopologyOptimization(float dt)
{
    int best = -1;
    float bestTime = 0.5f;
    for (int k = 0; k < m_ActiveAgentCount; ++k)
    {
        CrowdAgent& a = m_Agents[m_ActiveAgents[k]];
        if (a.state != kAgentWalking || a.corridor.GetPathCount() <= 2)
            continue;
        a.topologyTimer += dt;
        if (a.topologyTimer > bestTime)
        {
            bestTime = a.topologyTimer;
            best = m_ActiveAgents[k];
        }
    }
    if (best >= 0)
    {
        m_Agents[best].corridor.OptimizePathTopology(m_Query, m_Filters[best]);
        m_Agents[best].topologyTimer = 0.0f;
    }
}

void CrowdManager::UpdateGrid()
{
    if (!m_Grid)
        return;
    // Grid ids have 16 bits. Agents take 0 to a - 1 and obstacles follow from a, so agents have
    // first claim on the 65535 ids and obstacles get what is left.
    const int a = std::min(m_ActiveAgentCount, 65535);
    const int b = std::min(m_ActiveObstacleCount, 65535 - a);
    float sx = 0.0f, sz = 0.0f;
    const float t = predictionTime;
    for (int k = 0; k < a; ++k)
    {
        const CrowdAgent& ag = m_Agents[m_ActiveAgents[k]];
        // The width an item sweeps during the prediction time. At a speed of 3, a time of 2 and a
        // radius of 0.5 this is 3 * 2 + 1 = 7. The cells get the mean width, so a typical item
        // covers few of them.
        sx += std::fabs(ag.velocity[0]) * t + 2.0f * ag.params.radius;
        sz += std::fabs(ag.velocity[2]) * t + 2.0f * ag.params.radius;
    }
    for (int k = 0; k < b; ++k)
    {
        const CrowdObstacle& o = m_Obstacles[m_ActiveObstacles[k]];
        sx += std::fabs(o.velocity[0]) * t + 2.0f * o.extents[0];
        sz += std::fabs(o.velocity[2]) * t + 2.0f * o.extents[2];
    }
    // Cells are at least 1 wide, which also serves small items at rest and an empty list.
    float w = 1.0f, h = 1.0f;
    if (a + b > 0)
    {
        w = std::max(1.0f, sx / float(a + b));
        h = std::max(1.0f, sz / float(a + b));
    }
    m_Grid->Clear(w, h);
    float rect[4];
    for (int k = 0; k < a; ++k)
    {
        const CrowdAgent& ag = m_Agents[m_ActiveAgents[k]];
        PredictedItemRect(rect, t, ag.position, ag.velocity, ag.params.radius, ag.params.radius);
        m_Grid->AddItem(uint16_t(k), rect[0], rect[1], rect[2], rect[3]);
    }
    for (int k = 0; k < b; ++k)
    {
        const CrowdObstacle& o = m_Obstacles[m_ActiveObstacles[k]];
        PredictedItemRect(rect, t, o.position, o.velocity, o.extents[0], o.extents[2]);
        m_Grid->AddItem(uint16_t(a + k), rect[0], rect[1], rect[2], rect[3]);
    }
}

// Pushes overlapping agents apart in four rounds. A round computes the pushes from the same set of
// positions and applies them afterwards, so the result does not depend on the order of the agents.
void CrowdManager::ResolveCollisions()
{
    for (int k = 0; k < m_ActiveAgentCount; ++k)
    {
        const int i = m_ActiveAgents[k];
        const CrowdAgent& a = m_Agents[i];
        CollidingAgent& p = m_Colliding[k];
        NavVecCopy(p.position, a.position);
        p.radius = a.params.radius;
        p.priority = a.params.priority;
        p.onLink = m_Links[i].link ? 1 : 0;
    }
    for (int iter = 0; iter < 4; ++iter)
    {
        for (int k = 0; k < m_ActiveAgentCount; ++k)
        {
            CollidingAgent& P = m_Colliding[k];
            // AnimateOffMeshLinks places agents that are on a link, so pushes must not move them.
            if (P.onLink)
                continue;
            const int i = m_ActiveAgents[k];
            CrowdAgent& A = m_Agents[i];
            float disp[3] = {0, 0, 0};
            float w = 0.0f;
            for (int q = 0; q < A.neighbourCount; ++q)
            {
                const int id = A.neighbours[q].index;
                // Neighbours are named by place in the active lists: below the agent count it is
                // an agent, above it an obstacle.
                if (id < m_ActiveAgentCount)
                {
                    const CollidingAgent& B = m_Colliding[id];
                    float v[3] = {P.position[0] - B.position[0], 0.0f, P.position[2] - B.position[2]};
                    const float q2 = v[0] * v[0] + v[2] * v[2];
                    const float R = P.radius + B.radius;
                    if (q2 > R * R)
                        continue;
                    const float dist = std::sqrt(q2);
                    const float pen = R - dist;
                    float weight;
                    // With no usable direction between them, the agents step sideways to their
                    // desired velocity. The slot order picks the side, so two that want to go the
                    // same way part instead of moving together.
                    if (dist < 0.0001f)
                    {
                        if (i > m_ActiveAgents[id])
                            NavVecSet(v, -A.desiredVelocity[2], 0.0f, A.desiredVelocity[0]);
                        else
                            NavVecSet(v, A.desiredVelocity[2], 0.0f, -A.desiredVelocity[0]);
                        // Otherwise v is as long as the distance, so dividing by it leaves a push
                        // of 0.7 of the overlap times the priority factor. Two agents of radius
                        // 0.5 at a distance of 0.8 overlap by 0.2, which gives 0.14 times the
                        // factor.
                        weight = 0.01f;
                    }
                    else
                        weight = crowd::PriorityFactor(P.priority, B.priority) * pen * 0.7f / dist;
                    disp[0] += v[0] * weight;
                    disp[2] += v[2] * weight;
                    w += 1.0f;
                    continue;
                }
                const CrowdObstacle& O = m_Obstacles[m_ActiveObstacles[id - m_ActiveAgentCount]];
                float depth = 0.0f;
                bool hit = false;
                const float yMin = P.position[1], yMax = P.position[1] + A.params.height;
                if (O.shape == kObstacleCapsule)
                    hit =
                        CapsuleCirclePenetration(depth, O.position, O.size, O.axisY, P.position, P.radius, yMin, yMax);
                else if (O.shape == kObstacleBox)
                {
                    float corners[24];
                    ComputeBoxCorners(corners, O.position, O.size, O.axisX, O.axisY, O.axisZ);
                    hit = BoxCirclePenetration(depth, corners, P.position, P.radius, yMin, yMax);
                }
                if (!hit)
                    continue;
                // Obstacles push horizontally away from their centre, or along x when the agent
                // stands exactly on it and there is no direction to normalise.
                float ux = P.position[0] - O.position[0], uz = P.position[2] - O.position[2];
                const float len = std::sqrt(ux * ux + uz * uz);
                if (len > 0.0001f)
                {
                    ux /= len;
                    uz /= len;
                }
                else
                {
                    ux = 1.0f;
                    uz = 0.0f;
                }
                disp[0] += ux * depth * 0.7f;
                disp[2] += uz * depth * 0.7f;
                w += 1.0f;
            }
            // Here w counts the contacts, and the mean of their pushes is used; the sum would
            // throw an agent in a crowd too far.
            if (w > 0.0001f)
                for (float& d : disp)
                    d /= w;
            NavVecCopy(P.displacement, disp);
        }
        for (int k = 0; k < m_ActiveAgentCount; ++k)
        {
            CollidingAgent& P = m_Colliding[k];
            if (P.onLink)
                continue;
            for (int m = 0; m < 3; ++m)
                P.position[m] += P.displacement[m];
        }
    }
    for (int k = 0; k < m_ActiveAgentCount; ++k)
    {
        const CollidingAgent& P = m_Colliding[k];
        if (P.onLink)
            continue;
        CrowdAgent& A = m_Agents[m_ActiveAgents[k]];
        NavVecCopy(A.position, P.position);
        NavVecCopy(A.displacement, P.displacement);
    }
}

// The corner list has to end at a link. The agent is near within 2.25 radii, or if its present
// speed covers the distance in one step, which keeps a fast agent from running past: a radius of
// 0.5 reaches 1.125, a speed of 10 with dt 0.2 reaches 2.
static bool IsNearOffMeshLinkStart(const CrowdAgent& a, float dt)
{
    if (a.cornerCount <= 0 || !(a.cornerFlags[a.cornerCount - 1] & kStraightPathOffMeshConnection))
        return false;
    const float d2 = NavVecDist2DSqr(a.position, a.corners + 3 * (a.cornerCount - 1));
    const float r = 2.25f * a.params.radius;
    const float v2 = a.velocity[0] * a.velocity[0] + a.velocity[1] * a.velocity[1] + a.velocity[2] * a.velocity[2];
    return d2 < r * r || d2 < v2 * dt * dt;
}

void CrowdManager::TriggerOffMeshLinks(float dt)
{
    for (int k = 0; k < m_ActiveAgentCount; ++k)
    {
        const int i = m_ActiveAgents[k];
        CrowdAgent& a = m_Agents[i];
        OffMeshLinkTraversal& link = m_Links[i];
        if (link.link)
            continue;
        if (IsNearOffMeshLinkStart(a, dt))
            a.state = kAgentAtOffMeshLink;
        else if (a.state == kAgentAtOffMeshLink)
            a.state = kAgentWalking;
        if (a.state != kAgentAtOffMeshLink)
            continue;
        const NavMeshPolyRef ref = a.cornerPolys[a.cornerCount - 1];
        // The agent keeps waiting at the link and asks again in the next update. Links claimed
        // earlier in this loop count too, so of two agents arriving together the one in the lower
        // slot goes first.
        if (IsOffMeshLinkInUse(ref))
            continue;
        float start[3], end[3];
        if (!a.corridor.MoveOverOffMeshConnection(ref, start, end, m_Query))
        {
            a.corridor.SetValid(false);
            continue;
        }
        m_LinksInUse.insert(ref);
        NavVecCopy(link.startPosition, a.position);
        NavVecCopy(link.linkStart, start);
        NavVecCopy(link.linkEnd, end);
        link.link = ref;
        link.travelled = 0.0f;
        link.length = std::sqrt(NavVecDist2DSqr(start, end));
        a.state = kAgentOnOffMeshLink;
        // The corners and neighbours belong to the ground before the link and no longer apply.
        a.cornerCount = 0;
        a.neighbourCount = 0;
    }
}

// Moves agents along their link in two parts: from where they stood to the link's start, then over
// to its end. Stopped agents pause where they are, and those without the auto traverse flag wait
// for CompleteOffMeshLink.
void CrowdManager::AnimateOffMeshLinks(float dt)
{
    for (int k = 0; k < m_ActiveAgentCount; ++k)
    {
        const int i = m_ActiveAgents[k];
        CrowdAgent& a = m_Agents[i];
        OffMeshLinkTraversal& link = m_Links[i];
        if ((a.flags & kAgentStopped) || !link.link || !(a.params.updateFlags & kUpdateAutoTraverseOffMeshLink))
            continue;
        link.travelled += 2.0f * a.params.maxSpeed * dt;
        // The approach takes at most 15 percent of the length. For a radius of 0.5 and a length of
        // 10 it is min(1.125, 1.5) = 1.125, and the travel from 1.125 to 10 is mapped to 0 to 1
        // over the link.
        const float approach = std::min(2.25f * a.params.radius, 0.15f * link.length);
        float heading[3];
        if (link.travelled < approach)
        {
            const float u = approach > 0.0f ? link.travelled / approach : 1.0f;
            NavVecLerp(a.position, link.startPosition, link.linkStart, u);
            crowd::HorizontalDirection(heading, link.startPosition, link.linkStart);
        }
        else
        {
            // Both are equal when the length is 0, and the division would then be 0 by 0.
            const float u = link.length == approach ? 1.0f : (link.travelled - approach) / (link.length - approach);
            NavVecLerp(a.position, link.linkStart, link.linkEnd, u);
            if (link.travelled < link.length)
                crowd::HorizontalDirection(heading, link.linkStart, link.linkEnd);
            else
            {
                // The claim ends first, then the corridor is moved to the landing point and the
                // agent takes the position that the corridor accepts.
                CompleteOffMeshLink(i, false);
                a.corridor.MovePosition(a.position, m_Query, m_Filters[i]);
                NavVecCopy(a.position, a.corridor.GetPosition());
                crowd::HorizontalDirection(heading, link.linkEnd, a.position);
            }
        }
        for (int m = 0; m < 3; ++m)
            a.velocity[m] = a.plannedVelocity[m] = heading[m] * a.params.maxSpeed;
    }
}

void CrowdManager::Update(float dt)
{
    CollectActiveAgents();
    m_LastBatchCount = 0;
    // The lists of active agents and claimed links are refreshed even when there is nothing to
    // move or no mesh has been set.
    if (m_ActiveAgentCount == 0 || !m_Query)
        return;
    m_ActiveObstacleCount = 0;
    for (int i = 0; i < m_ObstacleCapacity; ++i)
        if (m_Obstacles[i].shape != kObstacleFree)
            m_ActiveObstacles[m_ActiveObstacleCount++] = i;

    Context ctx;
    ctx.crowd = this;
    ctx.heightQuery = m_HeightQuery;
    ctx.dt = dt;
    const int m = CrowdJobBatchCount(m_ActiveAgentCount, JobQueueExists() ? int(GetJobQueueThreadCount()) : 0);
    ctx.batchCount = m;
    m_LastBatchCount = m;
    ctx.agents = m_ActiveAgents;
    ctx.agentCount = m_ActiveAgentCount;
    auto runPhase = [&](void (*phase)(void*, unsigned))
    {
        // The phases share this cursor, so it goes back to 0 before a new one starts. No job of
        // the phase is running yet, so relaxed order is enough.
        ctx.cursor.store(0, std::memory_order_relaxed);
        RunPhase(phase, &ctx, m);
    };
    auto snapshot = [&]()
    {
        for (int k = 0; k < m_ActiveAgentCount; ++k)
        {
            const int i = m_ActiveAgents[k];
            // Indexed by slot, not by place in the active list: six floats, position first and
            // then velocity.
            NavVecCopy(m_Snapshot + 6 * i, m_Agents[i].position);
            NavVecCopy(m_Snapshot + 6 * i + 3, m_Agents[i].velocity);
        }
    };

    runPhase(&Context::ClaimRuns<&Context::CheckPathValidity>);
    // Serial because RequestMoveTarget changes the shared request list and uses the one main
    // query. It comes before UpdatePathRequests so that new requests can start in this same
    // update.
    for (int k = 0; k < m_ActiveAgentCount; ++k)
    {
        const int i = m_ActiveAgents[k];
        if (m_Agents[i].flags & kAgentNeedsRepath)
        {
            float target[3];
            // A copy, since RequestMoveTarget writes its argument into requestedTarget and would
            // otherwise copy the field onto itself.
            NavVecCopy(target, m_Agents[i].requestedTarget);
            RequestMoveTarget(i, target);
            m_Agents[i].flags &= uint8_t(~kAgentNeedsRepath);
        }
    }
    UpdatePathRequests();
    UpdateTopologyOptimization(dt);
    UpdateGrid();
    for (int k = 0; k < m_ActiveAgentCount; ++k)
    {
        const CrowdAgent& a = m_Agents[m_ActiveAgents[k]];
        // Filled by place in the active list, which is the id that UpdateGrid gave the agent.
        NearbyAgent& b = m_Nearby[k];
        NavVecCopy(b.position, a.position);
        NavVecCopy(b.velocity, a.velocity);
        b.radius = a.params.radius;
        b.height = a.params.height;
        b.priority = a.params.priority;
    }
    runPhase(&Context::ClaimRuns<&Context::FindNeighbours>);
    snapshot();
    runPhase(&Context::ClaimRuns<&Context::Steering>);
    // Planning reads neighbours' positions and velocities, which the
    // integration of other batches writes: planning reads the copy.
    snapshot();
    runPhase(&Context::ClaimRuns<&Context::PlanVelocity>);
    // Has to come after the planning phase and before MoveAgents, which works with the positions
    // as pushed apart.
    ResolveCollisions();
    runPhase(&Context::ClaimRuns<&Context::MoveAgents>);
    TriggerOffMeshLinks(dt);
    AnimateOffMeshLinks(dt);
    // A few operations an agent: a job phase would cost more than the loop.
    for (int k = 0; k < m_ActiveAgentCount; ++k)
    {
        CrowdAgent& a = m_Agents[m_ActiveAgents[k]];
        // At this point measuredVelocity is read as the agent's earlier position and then
        // overwritten with the real velocity. A move from 1.9 to 2.0 with dt 0.1 gives 1. It runs
        // last, so pushes and link travel are included.
        for (int c = 0; c < 3; ++c)
            a.measuredVelocity[c] = (a.position[c] - a.measuredVelocity[c]) / dt;
    }
}
