#pragma once
// The navigation manager: the one owner of the run-time navigation state.
// The NavMeshData of loaded scenes become surfaces of one NavMesh, with the
// scripts' query, the height query and the crowd that moves the agents; it
// keeps the registered agents, obstacles and links and runs the frame
// update. Created by the settings class at start-up, reached through
// GetNavMeshManager. Main thread, except the agent write-back jobs.

#include "Runtime/Core/Math/Vector3f.h"
#include "Runtime/Navigation/Crowd/CrowdManager.h"
#include "Runtime/Navigation/Crowd/HeightMeshQuery.h"
#include "Runtime/Navigation/NavMesh.h"
#include "Runtime/Navigation/NavMeshQuery.h"

#include <cstdint>
#include <map>
#include <vector>

class NavMeshCarving;
class NavMeshData;
class NavMeshAgent;
class NavMeshObstacle;
class OffMeshLink;

// The result record of the point queries, shared with the scripts.
struct NavQueryHit
{
    Vector3f position;
    Vector3f normal;
    float distance;
    uint32_t mask;
    int32_t hit;
    void SetEmpty();
};
static_assert(sizeof(NavQueryHit) == 36, "the scripts' hit record");

// The native side of a scripting path.
struct NavMeshPathRecord
{
    int32_t stamp = 0;
    int32_t status = 2; // 0 complete, 1 partial, 2 invalid
    std::vector<NavMeshPolyRef> polygons;
    Vector3f start = Vector3f(0, 0, 0);
    Vector3f end = Vector3f(0, 0, 0);
    // Grows the polygon array to at least count entries (multiples of 32).
    void ReservePolygons(size_t count);
};

struct NavMeshTriangulationResult
{
    std::vector<int32_t> areas;
    std::vector<int32_t> indices;
    std::vector<Vector3f> vertices;
};

struct BakedTileBounds
{
    float bmin[3];
    float bmax[3];
    int32_t x, y;
    int32_t surfaceID;
};

class NavMeshManager
{
public:
    NavMeshManager();
    ~NavMeshManager();

    // Data of scenes.
    void AddSceneNavMeshData(int sceneHandle, NavMeshData* data);
    void ReleaseSceneNavMeshData(int sceneHandle);
    int LoadNavMeshData(NavMeshData* data);
    void UnloadNavMeshData(NavMeshData* data);
    void RemoveSurface(int surfaceID);
    void CreateNavMeshFromData(NavMeshData* data);
    int AddSurface(NavMeshData* data);
    void DestroyNavMesh();

    // Components.
    void RegisterAgent(NavMeshAgent& agent, int& index);
    void UnregisterAgent(int& index);
    void RegisterObstacle(NavMeshObstacle& obstacle, int& index);
    void UnregisterObstacle(int& index);
    void RegisterOffMeshLink(OffMeshLink& link, int& index);
    void UnregisterOffMeshLink(int& index);

    // Off-mesh connections of link components.
    NavMeshPolyRef AddOffMeshConnection(const Vector3f& start, const Vector3f& end, int userID, bool bidirectional,
                                        uint8_t area);
    void RemoveOffMeshConnection(NavMeshPolyRef ref);
    void SetOffMeshConnectionCostOverride(NavMeshPolyRef ref, float cost);
    void SetOffMeshConnectionActive(NavMeshPolyRef ref, bool active);
    bool GetOffMeshConnectionPoints(NavMeshPolyRef ref, Vector3f& start, Vector3f& end, float& radius) const;
    bool IsOffMeshConnectionOccupied(NavMeshPolyRef ref) const;
    void SetAreaCost(int area, float cost);

    // Services for the carving: tiles by surface and grid place, and the
    // baked tiles of the loaded data. Nothing without a mesh.
    void RemoveTileAt(int surfaceID, int x, int y);
    // The mesh takes the bytes over (freed with NavMeshFree, also when
    // refused).
    bool AddOwnedTile(unsigned char* bytes, int byteCount, int surfaceID);
    void RestoreBakedTile(int surfaceID, int x, int y);
    void CollectBakedTileBounds(std::vector<BakedTileBounds>& list) const;
    const struct NavMeshTileData* FindBakedTileData(int surfaceID, int x, int y) const;

    // Script queries.
    bool Raycast(NavQueryHit& hit, const Vector3f& source, const Vector3f& target, const QueryFilter& filter) const;
    bool FindClosestEdge(NavQueryHit& hit, const Vector3f& position, const QueryFilter& filter) const;
    bool SamplePosition(NavQueryHit& hit, const Vector3f& position, const QueryFilter& filter, float maxDistance) const;
    int CalculatePath(NavMeshPathRecord& path, const Vector3f& source, const Vector3f& target,
                      const QueryFilter& filter) const;
    int CalculatePathCorners(Vector3f* corners, int capacity, const NavMeshPathRecord& path) const;
    void Triangulate(NavMeshTriangulationResult& out) const;
    void SetAvoidancePredictionTime(float seconds);
    void SetPathfindingIterationsPerFrame(int count);
    float GetAvoidancePredictionTime() const { return m_AvoidancePredictionTime; }
    int GetPathfindingIterationsPerFrame() const { return m_PathfindingIterationsPerFrame; }

    // The frame: the first hook runs Update, the second UpdateCarving.
    void Update();
    void UpdateAgents(float deltaTime);
    // The agents' transforms from the crowd, in jobs, then the notifications.
    void WriteBackAgents(float deltaTime);
    void UpdateCarving();
    void UpdateObstacles(float deltaTime);

    // Read access.
    NavMesh* GetNavMesh() const { return m_NavMesh; }
    NavMeshQuery* GetNavMeshQuery() const { return m_NavMeshQuery; }
    HeightMeshQuery* GetHeightMeshQuery() const { return m_HeightMeshQuery; }
    CrowdManager* GetCrowdManager() const { return m_CrowdManager; }
    NavMeshCarving* GetCarving() const { return m_Carving; }
    int GetObstacleCarvingHandle(size_t index) const { return m_Obstacles[index].carvingHandle; }
    const NavMeshParams& GetBakeParams() const { return m_BakeParams; }
    const Vector3f& GetQueryExtents() const { return m_QueryExtents; }
    const std::vector<NavMeshAgent*>& GetAgents() const { return m_Agents; }
    const std::vector<OffMeshLink*>& GetOffMeshLinks() const { return m_Links; }
    size_t GetObstacleCount() const { return m_Obstacles.size(); }
    int GetObstacleCrowdHandle(size_t index) const { return m_Obstacles[index].crowdHandle; }
    size_t GetSurfaceCount() const { return m_Surfaces.size(); }
    std::vector<int> GetSurfaceIDs() const;
    std::vector<NavMeshData*> GetLoadedData() const;
    size_t GetSceneEntryCount() const { return m_Scenes.size(); }
    // The slices of the last write-back (first agent, count), for the tests.
    const std::vector<std::pair<int, int>>& GetLastJobSlices() const { return m_LastJobSlices; }

private:
    struct ObstacleEntry
    {
        NavMeshObstacle* obstacle;
        int32_t carvingHandle;
        int32_t crowdHandle;
    };
    struct SurfaceRecord
    {
        NavMeshData* data;
        std::vector<std::pair<int32_t, int32_t>> tiles;
        std::vector<NavMeshPolyRef> offMeshLinks;
    };
    struct SceneEntry
    {
        int sceneHandle;
        NavMeshData* data;
    };

    bool SetupCrowd(float maxAgentRadius);
    void CollectAgentsOnOffMeshLinks(std::vector<std::pair<int, uint32_t>>& pairs) const;
    void UpdateOffMeshLinks();
    void ReattachAgentsToOffMeshLinks(const std::vector<std::pair<int, uint32_t>>& pairs);
    bool FindNearest(const Vector3f& position, const Vector3f& extents, const QueryFilter& filter, NavMeshPolyRef& ref,
                     Vector3f& nearest) const;

    NavMeshParams m_BakeParams;
    Vector3f m_QueryExtents;
    float m_AvoidancePredictionTime;
    int m_PathfindingIterationsPerFrame;
    // Values scripts set, kept across mesh creation.
    bool m_UserPredictionTime = false;
    bool m_UserIterations = false;
    std::vector<NavMeshAgent*> m_Agents;
    std::vector<ObstacleEntry> m_Obstacles;
    std::vector<OffMeshLink*> m_Links;
    CrowdManager* m_CrowdManager;
    NavMeshCarving* m_Carving = nullptr;
    NavMesh* m_NavMesh;
    NavMeshQuery* m_NavMeshQuery;
    HeightMeshQuery* m_HeightMeshQuery;
    int m_NextSurfaceID;
    std::map<int, SurfaceRecord> m_Surfaces;
    std::vector<SceneEntry> m_Scenes;
    std::vector<std::pair<int, int>> m_LastJobSlices;
};

void CreateNavMeshManager();
void DestroyNavMeshManager();
NavMeshManager* GetNavMeshManager();

// The write-back's slicing: job count agents / 10 + 1, at most 16; job i
// takes r / (jobs - i) of the r agents left.
std::vector<int> AgentTransformJobSlices(int agentCount);
