#pragma once
// The crowd: every navigation agent of the mesh simulated together. Agents
// and moving obstacles live in flat slot arrays named by int32 handles (-1
// none); move requests are served one at a time by a budgeted sliced search,
// whose searches the workers may have made ahead for the front of the list;
// Update advances all agents in ten phases, five of them as job batches.
// Interface operations and Update: main thread. Handles are trusted.

#include "Runtime/Navigation/Crowd/AgentCorridor.h"
#include "Runtime/Navigation/Crowd/AvoidanceSampler.h"
#include "Runtime/Navigation/Crowd/PathRequestQueue.h"
#include "Runtime/Navigation/NavMeshQuery.h"

#include <cstdint>
#include <memory>
#include <set>
#include <vector>

class CrowdGrid;
class HeightMeshQuery;

enum CrowdUpdateFlags : uint8_t
{
    kUpdateAvoidance = 0x01,
    kUpdateAutoTraverseOffMeshLink = 0x02,
    kUpdateAutoBraking = 0x04,
    kUpdateAutoRepath = 0x08,
};

enum CrowdAgentState : uint8_t
{
    kAgentIdle = 0,
    kAgentWalking = 1,
    kAgentOnOffMeshLink = 2,
    kAgentAtOffMeshLink = 3,
};

enum CrowdAgentFlags : uint8_t
{
    kAgentActive = 0x01,
    kAgentBraking = 0x02,
    kAgentPathPending = 0x04,
    kAgentStopped = 0x08,
    kAgentHasTarget = 0x10,
    kAgentNeedsRepath = 0x20,
};

enum CrowdMoveRequestState : uint8_t
{
    kMoveRequestNone = 0,
    kMoveRequestPending = 1,
    kMoveRequestSearching = 2,
};

struct CrowdAgentParams
{
    float radius = 0.5f;
    float height = 2.0f;
    float maxAcceleration = 8.0f;
    float maxSpeed = 3.5f;
    float stoppingDistance = 0.0f;
    uint32_t areaMask = 0xFFFFFFFFu;
    uint8_t priority = 49;
    uint8_t updateFlags = kUpdateAvoidance | kUpdateAutoTraverseOffMeshLink | kUpdateAutoBraking | kUpdateAutoRepath;
    uint8_t avoidanceQuality = 4;
};

struct LocalWallCache
{
    static constexpr int kMaxSegments = 8;
    struct Segment
    {
        float start[3];
        float end[3];
        float distance;
    };
    float centre[3];
    Segment segments[kMaxSegments];
    int count;

    void Reset();
    void AddSegment(float distance, const float* start, const float* end);
    void Update(NavMeshPolyRef poly, const float* pos, float range, NavMeshQuery* query, const QueryFilter& filter);
};

struct CrowdNeighbour
{
    int32_t index;
    float time;
};

struct CrowdAgent
{
    AgentCorridor corridor;
    LocalWallCache walls;
    CrowdAgentParams params;
    CrowdNeighbour neighbours[8];
    int32_t neighbourCount;
    NavMeshPolyRef cornerPolys[4];
    float corners[4 * 3];
    uint8_t cornerFlags[4];
    int32_t cornerCount;
    float position[3];
    float displacement[3];
    float desiredVelocity[3];
    float velocity[3];
    float plannedVelocity[3];
    float measuredVelocity[3];
    float remainingDistance;
    float topologyTimer;
    float desiredSpeed;
    float requestedTarget[3];
    float pendingTarget[3];
    NavMeshPolyRef targetPoly;
    uint8_t moveRequestState;
    uint8_t state;
    uint8_t flags;
    // The corners as the last move found them, for the corridor and mesh of
    // these counters: steering reuses them while both are unchanged.
    uint8_t cornersKnown;
    NavMeshStatus cornersStatus;
    uint32_t cornersCorridorVersion;
    uint32_t cornersTileCounter;
    uint32_t cornersOffMeshCounter;
};

// True while the agent's corners are those its corridor's search would give:
// the last move found them and neither the corridor nor the mesh's tiles or
// connections changed since.
bool AgentCornersAreCurrent(const CrowdAgent& agent, const NavMesh& mesh);

struct OffMeshLinkTraversal
{
    float startPosition[3];
    float linkStart[3];
    float linkEnd[3];
    NavMeshPolyRef link;
    float travelled;
    float length;
};

enum CrowdObstacleShape : int32_t
{
    kObstacleFree = 0,
    kObstacleCapsule = 1,
    kObstacleBox = 2,
};

struct CrowdObstacle
{
    float position[3];
    float velocity[3];
    float size[3];
    float extents[3];
    float axisX[3];
    float axisY[3];
    float axisZ[3];
    int32_t shape;
    int32_t nextFree;
};

// The batch count of one update: one batch without workers, else at least
// 50 agents a batch, at most 4 per thread and never more than 16.
int CrowdJobBatchCount(int activeAgents, int workerThreads);

class CrowdManager
{
public:
    static constexpr int kJobQueryCount = 16;
    static constexpr int kJobQueryNodes = 500;

    CrowdManager();
    ~CrowdManager();

    bool Init(int maxAgents);
    bool InitNavMesh(const NavMesh* mesh, HeightMeshQuery* heightQuery, float size, int maxNodes);
    void Purge();

    bool AddAgent(int* handle, const float* position, const CrowdAgentParams& params);
    void RemoveAgent(int* handle);
    void UpdateAgentParameters(int handle, const CrowdAgentParams& params);
    bool RequestMoveTarget(int handle, const float* target);
    void ResetMoveTarget(int handle);
    void SetAgentPath(int handle, const float* pathStart, const float* pathEnd, const NavMeshPolyRef* polys, int count,
                      bool partial);
    void CompleteOffMeshLink(int handle, bool snapToEnd);
    bool MoveAgent(int handle, const float* position);
    void SetAgentPosition(int handle, const float* position);
    void SetAgentVelocity(int handle, const float* velocity);
    void SetAgentStopped(int handle, bool stopped);
    void SetAgentAreaCosts(int handle, const float* costs, int count);
    void SetAgentAreaCost(int handle, int area, float cost);
    void SetAreaCost(int area, float cost);
    const CrowdAgent* GetAgent(int handle) const { return &m_Agents[handle]; }
    const OffMeshLinkTraversal* GetOffMeshLinkTraversal(int handle) const { return &m_Links[handle]; }
    const QueryFilter* GetAgentFilter(int handle) const { return &m_Filters[handle]; }
    void SetOffMeshLinkRef(int handle, NavMeshPolyRef ref) { m_Links[handle].link = ref; }
    float GetRemainingDistance(int handle) const;
    bool HasPath(int handle) const;
    const float* GetDestination(int handle) const;
    const float* GetSteeringTarget(int handle) const;
    bool IsOffMeshLinkInUse(NavMeshPolyRef ref) const { return m_LinksInUse.count(ref) != 0; }

    bool AddObstacle(int* handle);
    void RemoveObstacle(int* handle);
    void SetObstaclePositionAndVelocity(int handle, const float* position, const float* velocity);
    void SetObstacleCapsule(int handle, const float* size, const float* axisX, const float* axisY, const float* axisZ);
    void SetObstacleBox(int handle, const float* halfExtents, const float* axisX, const float* axisY,
                        const float* axisZ);
    const CrowdObstacle* GetObstacle(int handle) const { return &m_Obstacles[handle]; }

    void SetAvoidanceParams(int quality, const AvoidanceQualityParams& params);
    const AvoidanceQualityParams& GetAvoidanceParams(int quality) const { return m_Presets[quality]; }

    void Update(float dt);

    // Settings the manager writes directly.
    float predictionTime = 2.0f;
    int pathIterationsPerFrame = 100;

    // Read-only views for the manager and the tests.
    int GetAgentCapacity() const { return m_AgentCapacity; }
    int GetObstacleCapacity() const { return m_ObstacleCapacity; }
    int GetActiveAgentCount() const { return m_ActiveAgentCount; }
    const int* GetActiveAgents() const { return m_ActiveAgents; }
    int GetMoveRequestCount() const { return m_MoveRequestCount; }
    const int* GetMoveRequests() const { return m_MoveRequests; }
    int GetLastBatchCount() const { return m_LastBatchCount; }
    const CrowdGrid* GetGrid() const { return m_Grid; }
    const float* GetQueryExtents() const { return m_QueryExtents; }
    uint32_t GetRunningRequest() const { return m_RunningRequest; }
    const PathRequestQueue& GetPathQueue() const { return m_PathQueue; }
    NavMeshQuery* GetCrowdQuery() const { return m_Query; }
    // Searches made on the workers ahead of their requests and taken by the slot.
    int GetAdoptedSearchCount() const { return m_AdoptedSearches; }

    struct Context;
    struct Batch;

private:
    CrowdManager(const CrowdManager&) = delete;
    CrowdManager& operator=(const CrowdManager&) = delete;

    bool GrowAgents(int n);
    bool GrowObstacles(int n);
    void RecreateGrid();
    void QueueMoveTarget(int handle, NavMeshPolyRef poly, const float* point);
    void LeaveLink(int handle);
    void FilterCostChanged(int handle);
    void CollectActiveAgents();
    void UpdatePathRequests();
    void PlanPendingPaths(int budget);
    void UpdateTopologyOptimization(float dt);
    void UpdateGrid();
    void ResolveCollisions();
    void TriggerOffMeshLinks(float dt);
    void AnimateOffMeshLinks(float dt);
    void RemoveMoveRequestAt(int index);
    void RunPhase(void (*phase)(void*, unsigned), void* context, int batches);

    int m_AgentCapacity = 0;
    int m_AgentFreeHead = 0;
    QueryFilter* m_DefaultFilter = nullptr;
    OffMeshLinkTraversal* m_Links = nullptr;
    QueryFilter* m_Filters = nullptr;
    CrowdAgent* m_Agents = nullptr;
    PathRequestQueue m_PathQueue;
    AvoidanceQualityParams m_Presets[5];
    CrowdGrid* m_Grid = nullptr;
    NavMeshPolyRef* m_PathResult = nullptr;
    int m_PathResultCapacity = 0;
    std::set<NavMeshPolyRef> m_LinksInUse;
    int* m_ActiveAgents = nullptr;
    int m_ActiveAgentCount = 0;
    int* m_ActiveObstacles = nullptr;
    int m_ActiveObstacleCount = 0;
    int m_ObstacleCapacity = 0;
    int m_ObstacleFreeHead = 0;
    CrowdObstacle* m_Obstacles = nullptr;
    float m_QueryExtents[3] = {0, 0, 0};
    uint32_t m_RunningRequest = 0;
    int* m_MoveRequests = nullptr;
    int m_MoveRequestCount = 0;
    const NavMesh* m_Mesh = nullptr;
    NavMeshQuery* m_Query = nullptr;
    HeightMeshQuery* m_HeightQuery = nullptr;
    NavMeshQuery* m_JobQueries[kJobQueryCount] = {};
    AvoidanceSampler* m_Samplers[kJobQueryCount] = {};
    // Positions and velocities as phases 4 and 5 began, read for other agents.
    float* m_Snapshot = nullptr;
    // What the neighbour search reads of the other agents, packed by active
    // index as it begins, instead of from their whole records.
    struct NearbyAgent
    {
        float position[3];
        float velocity[3];
        float radius;
        float height;
        uint8_t priority;
    };
    NearbyAgent* m_Nearby = nullptr;
    // What collision resolution reads and moves of every agent, packed by
    // active index while it runs; positions go back to the records after.
    struct CollidingAgent
    {
        float position[3];
        float displacement[3];
        float radius;
        uint8_t priority;
        uint8_t onLink;
    };
    CollidingAgent* m_Colliding = nullptr;
    // The searches of the pending move requests at the front of the list,
    // run on the workers before the requests are served in order: a request
    // takes its search when the budget left would have let the slot finish
    // the same search, and searches again in the slot otherwise.
    struct PlannedPath
    {
        int agent;
        NavMeshPolyRef startRef;
        NavMeshPolyRef endRef;
        float startPos[3];
        float endPoint[3];
        NavMeshStatus status; // 0: no search (no start or no end polygon)
        int iterations;
        int batch;
        int offset;
        int count;
    };
    std::vector<PlannedPath> m_Planned;
    std::vector<NavMeshPolyRef> m_PlannedPolys[kJobQueryCount];
    std::unique_ptr<PathRequestQueue> m_PlanQueues[kJobQueryCount];
    int m_MaxNodes = 0;
    float m_MeanSearchIterations = 16.0f;
    int m_AdoptedSearches = 0;
    int m_LastBatchCount = 0;
};
