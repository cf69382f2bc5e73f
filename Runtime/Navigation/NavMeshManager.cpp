/*
 * Owns the navigation mesh with the query, height and crowd objects built on it, and lists the
 * agents, obstacles and off-mesh links that use it. The first data loaded creates the mesh, later
 * data adds surfaces to it, and removing the last surface destroys it. Update applies finished
 * carving, refreshes links and moves agents; UpdateCarving feeds obstacles to the crowd and to new
 * carving jobs. Since those jobs may read the surface map, adding or removing a surface first
 * calls ApplyResults. Components are held by index, with -1 for not registered.
 */
#include "Runtime/Navigation/NavMeshManager.h"

#include "Runtime/Core/Allocator/MemoryMacros.h"
#include "Runtime/Core/Jobs/JobFence.h"
#include "Runtime/Core/Jobs/JobSystem.h"
#include "Runtime/Core/Logging/LogAssert.h"
#include "Runtime/Navigation/Carving/NavMeshCarving.h"
#include "Runtime/Navigation/NavMeshAgent.h"
#include "Runtime/Navigation/NavMeshAllocator.h"
#include "Runtime/Navigation/NavMeshData.h"
#include "Runtime/Navigation/NavMeshObstacle.h"
#include "Runtime/Navigation/OffMeshLink.h"
#include "Runtime/Objects/GameObject.h"
#include "Runtime/Objects/ManagerContext.h"
#include "Runtime/Objects/MessageHandler.h"
#include "Runtime/Objects/Transform/Transform.h"
#include "Runtime/Player/PlayerLoopCallbacks.h"
#include "Runtime/Player/TimeManager.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <limits>
#include <unordered_map>

namespace
{
NavMeshManager* gNavMeshManager = nullptr;

// One of the allocation hooks that the constructor hands to the navigation code. Blocks are
// 16-byte aligned, and running out of memory yields null for the caller to handle.
void* ManagerAlloc(size_t size)
{
    return malloc_internal(size, 16, kMemAI, kAllocateOptionReturnNullIfOutOfMemory, __FILE__, __LINE__);
}
void ManagerFree(void* p)
{
    if (p)
        free_alloc_internal(p, kMemAI);
}
void* ManagerAllocTemp(size_t size)
{
    return malloc_internal(size, 16, kMemTempAlloc, kAllocateOptionReturnNullIfOutOfMemory, __FILE__, __LINE__);
}
void ManagerFreeTemp(void* p)
{
    if (p)
        free_alloc_internal(p, kMemTempAlloc);
}
void* ManagerRealloc(void* p, size_t size)
{
    return realloc_internal(p, size, 16, kMemAI, kAllocateOptionReturnNullIfOutOfMemory, __FILE__, __LINE__);
}

void NavMeshManagerUpdateHook()
{
    if (gNavMeshManager)
        gNavMeshManager->Update();
}
void NavMeshManagerUpdateCarvingHook()
{
    if (gNavMeshManager)
        gNavMeshManager->UpdateCarving();
}

// Called from both RegisterAgent and RegisterObstacle, so the second of the two components to
// register raises the warning, whichever it is.
void WarnBothActive(const Quelt::GameObject* go)
{
    WarningStringObject("NavMeshAgent and NavMeshObstacle components are active at the same time. This can lead to "
                        "errorneous behavior.",
                        go ? go->GetInstanceID() : 0);
}

bool Finite(const Vector3f& v)
{
    return std::isfinite(v.x) && std::isfinite(v.y) && std::isfinite(v.z);
}

float Distance(const Vector3f& a, const Vector3f& b)
{
    const Vector3f d = a - b;
    return std::sqrt(d.x * d.x + d.y * d.y + d.z * d.z);
}

// One write-back job's slice of the agent order.
struct AgentJobRecord
{
    float deltaTime;
    // The three arrays run side by side: entry i of transforms and masks belongs to agent i of the
    // slice. The slices of different jobs do not meet, so the jobs fill them without locks.
    NavMeshAgent* const* agents;
    Transform** transforms;
    int* masks;
    int count;
};

// Moves each agent of one slice and notes its transform and change mask. No message is sent here;
// WriteBackAgents does that after all jobs are done.
void AgentTransformJob(void* userData, unsigned index)
{
    AgentJobRecord& job = static_cast<AgentJobRecord*>(userData)[index];
    for (int i = 0; i < job.count; ++i)
    {
        job.transforms[i] = job.agents[i]->GetTransformPtr();
        job.masks[i] = job.agents[i]->UpdateTransform(job.deltaTime);
    }
}
} // namespace

void NavQueryHit::SetEmpty()
{
    const float inf = std::numeric_limits<float>::infinity();
    position = Vector3f(inf, inf, inf);
    normal = Vector3f(0, 0, 0);
    distance = inf;
    mask = 0;
    hit = 0;
}

// Rounds up to a multiple of 32 and never shrinks: 33 asks for 64. CalculatePath uses the size as
// buffer capacity, then cuts the vector to the real count.
void NavMeshPathRecord::ReservePolygons(size_t count)
{
    const size_t rounded = (count + 31) / 32 * 32;
    if (polygons.size() < rounded)
        polygons.resize(rounded);
}

// Splits the agents over at most 16 jobs, otherwise one more than a tenth of their number.
// Dividing what is left by the jobs left spreads the remainder: 25 agents give 3 jobs of 8, 8 and
// 9. WriteBackAgents has a fixed array of 16 records, so the cap here must not grow alone.
std::vector<int> AgentTransformJobSlices(int agentCount)
{
    std::vector<int> slices;
    if (agentCount <= 0)
        return slices;
    const int jobs = std::min(agentCount / 10 + 1, 16);
    int left = agentCount;
    for (int i = 0; i < jobs; ++i)
    {
        const int n = left / (jobs - i);
        slices.push_back(n);
        left -= n;
    }
    return slices;
}

// --- Singleton ---------------------------------------------------------------------

void CreateNavMeshManager()
{
    if (gNavMeshManager)
        return;
    gNavMeshManager = QUELT_NEW(NavMeshManager, kMemAI)();
    gPlayerLoopCallbacks.NavMeshPreUpdate = &NavMeshManagerUpdateHook;
    gPlayerLoopCallbacks.NavMeshUpdate = &NavMeshManagerUpdateCarvingHook;
}

void DestroyNavMeshManager()
{
    if (!gNavMeshManager)
        return;
    // A hook is cleared only if it is still the one set at creation, so one that other code has
    // put in stays.
    if (gPlayerLoopCallbacks.NavMeshPreUpdate == &NavMeshManagerUpdateHook)
        gPlayerLoopCallbacks.NavMeshPreUpdate = nullptr;
    if (gPlayerLoopCallbacks.NavMeshUpdate == &NavMeshManagerUpdateCarvingHook)
        gPlayerLoopCallbacks.NavMeshUpdate = nullptr;
    QUELT_DELETE(gNavMeshManager, kMemAI);
    gNavMeshManager = nullptr;
}

NavMeshManager* GetNavMeshManager()
{
    return gNavMeshManager;
}

// Starts without a mesh; the crowd, query and carving objects come with the first loaded data. The
// allocator is set here, before any of them is created.
NavMeshManager::NavMeshManager()
    : m_BakeParams{0, 0, 0, 0, 0}, m_QueryExtents(0, 0, 0), m_AvoidancePredictionTime(2.0f),
      m_PathfindingIterationsPerFrame(100), m_CrowdManager(nullptr), m_NavMesh(nullptr), m_NavMeshQuery(nullptr),
      m_HeightMeshQuery(nullptr), m_NextSurfaceID(0)
{
    NavMeshSetAllocator(ManagerAlloc, ManagerFree, ManagerAllocTemp, ManagerFreeTemp, ManagerRealloc);
}

NavMeshManager::~NavMeshManager()
{
    // The mesh goes first, as DestroyNavMesh still uses the carving and crowd objects deleted
    // below. The allocator hooks are withdrawn last, after the objects that were made while they
    // were set.
    DestroyNavMesh();
    if (m_Carving)
    {
        QUELT_DELETE(m_Carving, kMemAI);
        m_Carving = nullptr;
    }
    if (m_CrowdManager)
    {
        QUELT_DELETE(m_CrowdManager, kMemAI);
        m_CrowdManager = nullptr;
    }
    // Components that outlive the manager must not reach back into it.
    for (NavMeshAgent* agent : m_Agents)
        agent->ManagerIndex() = -1;
    for (ObstacleEntry& entry : m_Obstacles)
        entry.obstacle->ManagerIndex() = -1;
    for (OffMeshLink* link : m_Links)
        link->ManagerIndex() = -1;
    NavMeshSetAllocator(nullptr, nullptr, nullptr, nullptr, nullptr);
}

// --- Data --------------------------------------------------------------------------

void NavMeshManager::AddSceneNavMeshData(int sceneHandle, NavMeshData* data)
{
    if (data == nullptr)
        return;
    // The same data may serve several scenes: it is loaded with the first entry and unloaded when
    // ReleaseSceneNavMeshData drops the last.
    const bool known =
        std::any_of(m_Scenes.begin(), m_Scenes.end(), [data](const SceneEntry& e) { return e.data == data; });
    if (!known)
        LoadNavMeshData(data);
    m_Scenes.push_back({sceneHandle, data});
}

void NavMeshManager::ReleaseSceneNavMeshData(int sceneHandle)
{
    // Entries are gathered first, because UnloadNavMeshData also edits m_Scenes and would upset
    // this loop. Slot i is looked at again after a swap, since it then holds the former last
    // entry.
    std::vector<NavMeshData*> released;
    for (size_t i = 0; i < m_Scenes.size();)
    {
        if (m_Scenes[i].sceneHandle != sceneHandle)
        {
            ++i;
            continue;
        }
        released.push_back(m_Scenes[i].data);
        m_Scenes[i] = m_Scenes.back();
        m_Scenes.pop_back();
    }
    for (NavMeshData* data : released)
    {
        const bool stillUsed =
            std::any_of(m_Scenes.begin(), m_Scenes.end(), [data](const SceneEntry& e) { return e.data == data; });
        if (!stillUsed)
            UnloadNavMeshData(data);
    }
}

// Returns the new surface's id, or 0 on failure. The first data builds the mesh and fixes the bake
// settings; later data must match four of them within 0.00001. If the first surface cannot be
// added, the mesh just built for it is destroyed again.
int NavMeshManager::LoadNavMeshData(NavMeshData* data)
{
    if (data == nullptr)
        return 0;
    if (m_NavMesh == nullptr)
    {
        CreateNavMeshFromData(data);
        if (m_NavMesh == nullptr)
            return 0;
    }
    else
    {
        const NavMeshParams& p = data->GetNavMeshParams();
        const float a[4] = {p.tileSize, p.walkableHeight, p.walkableRadius, p.walkableClimb};
        const float b[4] = {m_BakeParams.tileSize, m_BakeParams.walkableHeight, m_BakeParams.walkableRadius,
                            m_BakeParams.walkableClimb};
        for (int i = 0; i < 4; ++i)
        {
            // Written as a negated <= so that a NaN setting is refused as well.
            if (!(std::fabs(a[i] - b[i]) <= 1e-5f))
            {
                ErrorString("Loading additional NavMesh failed. NavMeshes must be baked using identical bake "
                            "settings.");
                return 0;
            }
        }
    }
    const int id = AddSurface(data);
    if (id != 0)
    {
        for (NavMeshAgent* agent : m_Agents)
            if (!agent->InCrowd())
                agent->CreateCrowdAgent();
        return id;
    }
    if (m_Surfaces.empty())
        DestroyNavMesh();
    return 0;
}

void NavMeshManager::UnloadNavMeshData(NavMeshData* data)
{
    // Ids are copied out first: RemoveSurface erases from m_Surfaces and, with the last one,
    // clears it, which would break the iteration.
    std::vector<int> ids;
    for (const auto& [id, record] : m_Surfaces)
        if (record.data == data)
            ids.push_back(id);
    for (int id : ids)
        RemoveSurface(id);
    for (size_t i = 0; i < m_Scenes.size();)
    {
        if (m_Scenes[i].data == data)
        {
            m_Scenes[i] = m_Scenes.back();
            m_Scenes.pop_back();
        }
        else
            ++i;
    }
}

// Creates the crowd once and then ties it to the current mesh; the crowd object outlives the mesh,
// since DestroyNavMesh only unties it. Needs m_NavMesh and m_HeightMeshQuery to be set.
bool NavMeshManager::SetupCrowd(float maxAgentRadius)
{
    if (m_CrowdManager == nullptr)
    {
        m_CrowdManager = QUELT_NEW(CrowdManager, kMemAI)();
        if (!m_CrowdManager->Init(4))
        {
            QUELT_DELETE(m_CrowdManager, kMemAI);
            m_CrowdManager = nullptr;
            return false;
        }
        // Level 0 keeps its own settings; levels 1 to 4 copy them and differ only in the sampling
        // pattern.
        const AvoidanceQualityParams base = m_CrowdManager->GetAvoidanceParams(0);
        const uint8_t sampling[4][3] = {{5, 2, 1}, {5, 2, 2}, {7, 2, 3}, {7, 3, 3}};
        for (int i = 0; i < 4; ++i)
        {
            AvoidanceQualityParams p = base;
            p.divisions = sampling[i][0];
            p.rings = sampling[i][1];
            p.depth = sampling[i][2];
            m_CrowdManager->SetAvoidanceParams(i + 1, p);
        }
    }
    m_CrowdManager->predictionTime = m_AvoidancePredictionTime;
    m_CrowdManager->pathIterationsPerFrame = m_PathfindingIterationsPerFrame;
    return m_CrowdManager->InitNavMesh(m_NavMesh, m_HeightMeshQuery, maxAgentRadius, 4096);
}

// Replaces whatever mesh is there with an empty one set up from the bake settings of data, along
// with its query, height query and crowd. m_NavMesh is null afterwards if a step failed, which is
// what LoadNavMeshData tests. Tiles are not added here but by AddSurface.
void NavMeshManager::CreateNavMeshFromData(NavMeshData* data)
{
    // Values a script set before the first mesh survive its creation.
    const float prediction = m_AvoidancePredictionTime;
    const int iterations = m_PathfindingIterationsPerFrame;
    const bool userPrediction = m_UserPredictionTime, userIterations = m_UserIterations;
    DestroyNavMesh();
    if (userPrediction)
        m_AvoidancePredictionTime = prediction;
    if (userIterations)
        m_PathfindingIterationsPerFrame = iterations;
    m_UserPredictionTime = userPrediction;
    m_UserIterations = userIterations;
    if (data == nullptr || data->GetNavMeshTiles().empty())
        return;
    m_BakeParams = data->GetNavMeshParams();
    m_QueryExtents = Vector3f(m_BakeParams.walkableRadius, m_BakeParams.walkableHeight, m_BakeParams.walkableRadius);
    const char* reason = nullptr;
    m_NavMesh = CreateNavMesh();
    if (m_Carving == nullptr)
        m_Carving = QUELT_NEW(NavMeshCarving, kMemAI)(*this);
    // Each step relies on the ones before, and the first that fails names the reason;
    // DestroyNavMesh then clears away whatever was already made.
    if (m_NavMesh == nullptr)
        reason = "Out of memory";
    else if (NavMeshStatusFailed(m_NavMesh->Init(m_BakeParams)))
        reason = "Initialization";
    else if ((m_NavMeshQuery = CreateNavMeshQuery(m_NavMesh, 4096)) == nullptr)
        reason = "Query allocation";
    else
    {
        m_HeightMeshQuery = QUELT_NEW(HeightMeshQuery, kMemAI)();
        m_HeightMeshQuery->SetParameters(m_BakeParams.walkableClimb * 1.05f, m_BakeParams.cellSize);
        if (!SetupCrowd(10.0f * m_BakeParams.walkableRadius))
            reason = "Crowd initialization";
    }
    if (reason != nullptr)
    {
        ErrorString((std::string("Creating NavMesh failed: '") + reason + "'").c_str());
        DestroyNavMesh();
    }
}

// Adds all non-empty tiles of data under a new surface id, or none: if one fails, those added
// before it are removed and 0 is returned. The tiles point straight into the bytes of data, which
// must therefore stay in place until RemoveSurface.
int NavMeshManager::AddSurface(NavMeshData* data)
{
    // No carving job may read the surface map while it changes.
    if (m_Carving)
        m_Carving->ApplyResults();
    // 0 means failure to callers, so ids start at 1. An id used by a failed attempt is not given
    // out again until DestroyNavMesh resets the counter.
    const int id = m_NextSurfaceID == 0 ? 1 : m_NextSurfaceID;
    m_NextSurfaceID = id + 1;
    SurfaceRecord record;
    record.data = data;
    std::vector<NavMeshTileData>& tiles = data->GetNavMeshTiles();
    for (size_t i = 0; i < tiles.size(); ++i)
    {
        dynamic_array<uint8_t>& bytes = tiles[i].m_MeshData;
        if (bytes.empty())
            continue;
        NavMeshPolyRef ref = 0;
        const NavMeshStatus status = m_NavMesh->AddTile(bytes.data(), int(bytes.size()), 0, id, &ref);
        if (NavMeshStatusFailed(status))
        {
            if (NavMeshStatusDetail(status, kNavMeshWrongMagic) || NavMeshStatusDetail(status, kNavMeshWrongVersion))
                ErrorString("Loading NavMesh failed - wrong format. Please rebake the NavMesh.");
            else if (NavMeshStatusDetail(status, kNavMeshOutOfMemory))
                ErrorString("Loading NavMesh failed - out of memory.");
            else
            {
                char text[96];
                std::snprintf(text, sizeof(text), "Loading NavMesh tile #%i failed. Error code: %x", int(i),
                              unsigned(status));
                ErrorString(text);
            }
            // No tile may outlive the bytes it points into.
            for (const auto& [x, y] : record.tiles)
            {
                const NavMeshPolyRef tileRef = m_NavMesh->GetTileRefAt(id, x, y);
                if (tileRef != 0)
                    m_NavMesh->RemoveTile(tileRef, nullptr, nullptr);
            }
            return 0;
        }
        // Coordinates are kept instead of the ref, because the tile at this place can be exchanged
        // through RemoveTileAt, AddOwnedTile and RestoreBakedTile. RemoveSurface then looks up
        // whichever tile stands there.
        const NavMeshTile* tile = m_NavMesh->GetTileByRef(ref);
        record.tiles.emplace_back(tile->header->x, tile->header->y);
    }
    if (!data->GetHeightMeshes().empty() || !data->GetHeightmaps().empty())
        m_HeightMeshQuery->AddSurface(id, &data->GetHeightMeshes(), &data->GetHeightmaps());
    for (const AutoOffMeshLinkData& link : data->GetOffMeshLinks())
    {
        OffMeshConnectionParams p = {};
        std::memcpy(p.pos0, &link.m_Start.x, sizeof(p.pos0));
        std::memcpy(p.pos1, &link.m_End.x, sizeof(p.pos1));
        p.radius = link.m_Radius;
        p.costOverride = -1.0f;
        p.direction = link.m_LinkDirection;
        // One flag bit per area: area 3 gives 8. Areas from 32 on have no bit, and shifting that
        // far would be undefined.
        p.flags = link.m_Area < 32 ? 1u << link.m_Area : 0u;
        p.area = link.m_Area;
        p.linkType = link.m_LinkType;
        // With user id 0 the link belongs to no OffMeshLink component, and
        // CollectAgentsOnOffMeshLinks passes it over.
        p.userId = 0;
        const NavMeshPolyRef ref = m_NavMesh->AddOffMeshConnection(p);
        if (ref != 0)
            record.offMeshLinks.push_back(ref);
    }
    // The record must be in the map before carving hears of the id, since lookups by id such as
    // FindBakedTileData go through the map.
    m_Surfaces[id] = std::move(record);
    if (m_Carving)
        m_Carving->AddSurface(id);
    return id;
}

// Removes what AddSurface added: heights, the tile now standing at each recorded place, and the
// baked links. An unknown id does nothing beyond applying carving results. Taking out the last
// surface destroys the mesh, so m_NavMesh may be null afterwards.
void NavMeshManager::RemoveSurface(int surfaceID)
{
    if (m_Carving)
        m_Carving->ApplyResults();
    auto it = m_Surfaces.find(surfaceID);
    if (it == m_Surfaces.end())
        return;
    if (m_HeightMeshQuery)
        m_HeightMeshQuery->RemoveSurface(surfaceID);
    if (m_NavMesh)
    {
        for (const auto& [x, y] : it->second.tiles)
        {
            const NavMeshPolyRef tileRef = m_NavMesh->GetTileRefAt(surfaceID, x, y);
            if (tileRef != 0)
                m_NavMesh->RemoveTile(tileRef, nullptr, nullptr);
        }
        for (NavMeshPolyRef ref : it->second.offMeshLinks)
            m_NavMesh->RemoveOffMeshConnection(ref);
    }
    m_Surfaces.erase(it);
    if (m_Surfaces.empty())
        DestroyNavMesh();
}

// Takes the mesh down from its users inwards: carving results are applied, agents and links let
// go, the crowd is untied, then the query and the mesh are destroyed. The users must let go while
// the mesh still exists. Each step tests its pointer, so this also serves for a half-built mesh or
// none at all. Components stay registered and can join a later mesh.
void NavMeshManager::DestroyNavMesh()
{
    if (m_Carving)
        m_Carving->ApplyResults();
    for (NavMeshAgent* agent : m_Agents)
        agent->RemoveFromCrowd();
    for (OffMeshLink* link : m_Links)
        link->RemoveLink();
    if (m_CrowdManager)
        m_CrowdManager->InitNavMesh(nullptr, nullptr, 0.0f, 0);
    if (m_NavMeshQuery)
    {
        DestroyNavMeshQuery(m_NavMeshQuery);
        m_NavMeshQuery = nullptr;
    }
    if (m_NavMesh)
    {
        ::DestroyNavMesh(m_NavMesh);
        m_NavMesh = nullptr;
    }
    if (m_HeightMeshQuery)
    {
        QUELT_DELETE(m_HeightMeshQuery, kMemAI);
        m_HeightMeshQuery = nullptr;
    }
    m_NextSurfaceID = 0;
    m_Surfaces.clear();
    m_PathfindingIterationsPerFrame = 100;
    m_AvoidancePredictionTime = 2.0f;
    m_UserPredictionTime = m_UserIterations = false;
}

std::vector<int> NavMeshManager::GetSurfaceIDs() const
{
    std::vector<int> ids;
    for (const auto& entry : m_Surfaces)
        ids.push_back(entry.first);
    return ids;
}

std::vector<NavMeshData*> NavMeshManager::GetLoadedData() const
{
    std::vector<NavMeshData*> data;
    for (const auto& entry : m_Surfaces)
        data.push_back(entry.second.data);
    return data;
}

// --- Components --------------------------------------------------------------------

void NavMeshManager::RegisterAgent(NavMeshAgent& agent, int& index)
{
    index = int(m_Agents.size());
    m_Agents.push_back(&agent);
    Quelt::GameObject* go = agent.GetGameObjectPtr();
    NavMeshObstacle* obstacle = go ? go->QueryComponent<NavMeshObstacle>() : nullptr;
    if (obstacle != nullptr && obstacle->ManagerIndex() != -1)
        WarnBothActive(go);
}

// The last entry fills the gap, so removal is quick but the order changes. The moved agent is told
// its new index; if the removed one was itself the last, that write goes to it, so index must be
// set to -1 afterwards. An index out of range is ignored.
void NavMeshManager::UnregisterAgent(int& index)
{
    if (index < 0 || size_t(index) >= m_Agents.size())
        return;
    m_Agents[size_t(index)] = m_Agents.back();
    m_Agents[size_t(index)]->ManagerIndex() = index;
    m_Agents.pop_back();
    index = -1;
}

void NavMeshManager::RegisterObstacle(NavMeshObstacle& obstacle, int& index)
{
    index = int(m_Obstacles.size());
    // Both handles start at -1: neither carving nor the crowd knows the obstacle until
    // UpdateObstacles puts it in.
    m_Obstacles.push_back({&obstacle, -1, -1});
    Quelt::GameObject* go = obstacle.GetGameObjectPtr();
    NavMeshAgent* agent = go ? go->QueryComponent<NavMeshAgent>() : nullptr;
    if (agent != nullptr && agent->ManagerIndex() != -1)
        WarnBothActive(go);
}

void NavMeshManager::UnregisterObstacle(int& index)
{
    if (index < 0 || size_t(index) >= m_Obstacles.size())
        return;
    ObstacleEntry& entry = m_Obstacles[size_t(index)];
    // Handles are given back while entry still names this obstacle; the swap below overwrites the
    // slot.
    if (entry.carvingHandle != -1 && m_Carving)
        m_Carving->RemoveObstacle(entry.carvingHandle);
    if (entry.crowdHandle != -1 && m_CrowdManager)
        m_CrowdManager->RemoveObstacle(&entry.crowdHandle);
    m_Obstacles[size_t(index)] = m_Obstacles.back();
    m_Obstacles[size_t(index)].obstacle->ManagerIndex() = index;
    m_Obstacles.pop_back();
    index = -1;
}

void NavMeshManager::RegisterOffMeshLink(OffMeshLink& link, int& index)
{
    index = int(m_Links.size());
    m_Links.push_back(&link);
}

void NavMeshManager::UnregisterOffMeshLink(int& index)
{
    if (index < 0 || size_t(index) >= m_Links.size())
        return;
    m_Links[size_t(index)] = m_Links.back();
    m_Links[size_t(index)]->ManagerIndex() = index;
    m_Links.pop_back();
    index = -1;
}

// --- Off-mesh connections ----------------------------------------------------------

NavMeshPolyRef NavMeshManager::AddOffMeshConnection(const Vector3f& start, const Vector3f& end, int userID,
                                                    bool bidirectional, uint8_t area)
{
    // An area from 32 on is refused because it has no flag bit. The memcpy calls below rely on
    // Vector3f holding x, y and z as three floats in a row.
    if (m_NavMesh == nullptr || area >= 32)
        return 0;
    OffMeshConnectionParams p = {};
    std::memcpy(p.pos0, &start.x, sizeof(p.pos0));
    std::memcpy(p.pos1, &end.x, sizeof(p.pos1));
    p.radius = m_BakeParams.walkableRadius;
    p.costOverride = -1.0f;
    p.direction = bidirectional ? 1 : 0;
    p.flags = 1u << area;
    p.area = area;
    p.linkType = 0;
    p.userId = uint32_t(userID);
    return m_NavMesh->AddOffMeshConnection(p);
}

void NavMeshManager::RemoveOffMeshConnection(NavMeshPolyRef ref)
{
    if (m_NavMesh)
        m_NavMesh->RemoveOffMeshConnection(ref);
}

void NavMeshManager::SetOffMeshConnectionCostOverride(NavMeshPolyRef ref, float cost)
{
    if (m_NavMesh)
        m_NavMesh->SetOffMeshConnectionCostOverride(ref, cost);
}

void NavMeshManager::SetOffMeshConnectionActive(NavMeshPolyRef ref, bool active)
{
    if (m_NavMesh == nullptr)
        return;
    // An inactive connection is one whose flags are 0. Its area is kept, so switching it on can
    // rebuild the flag: area 3 gives 8 again. A connection already in the wanted state is left
    // alone.
    uint32_t flags = 0;
    uint8_t area = 0;
    m_NavMesh->GetPolyFlagsAndArea(ref, &flags, &area);
    if (flags != 0 && !active)
        m_NavMesh->SetOffMeshConnectionFlags(ref, 0);
    else if (flags == 0 && active && area < 32)
        m_NavMesh->SetOffMeshConnectionFlags(ref, 1u << area);
}

bool NavMeshManager::GetOffMeshConnectionPoints(NavMeshPolyRef ref, Vector3f& start, Vector3f& end, float& radius) const
{
    const OffMeshConnection* c = m_NavMesh ? m_NavMesh->GetOffMeshConnection(ref) : nullptr;
    if (c == nullptr)
        return false;
    start = Vector3f(c->pos0[0], c->pos0[1], c->pos0[2]);
    end = Vector3f(c->pos1[0], c->pos1[1], c->pos1[2]);
    radius = c->radius;
    return true;
}

bool NavMeshManager::IsOffMeshConnectionOccupied(NavMeshPolyRef ref) const
{
    return m_CrowdManager != nullptr && m_CrowdManager->IsOffMeshLinkInUse(ref);
}

void NavMeshManager::SetAreaCost(int area, float cost)
{
    if (m_CrowdManager)
        m_CrowdManager->SetAreaCost(area, cost);
}

void NavMeshManager::RemoveTileAt(int surfaceID, int x, int y)
{
    if (m_NavMesh == nullptr)
        return;
    const NavMeshPolyRef ref = m_NavMesh->GetTileRefAt(surfaceID, x, y);
    if (ref != 0)
        m_NavMesh->RemoveTile(ref, nullptr, nullptr);
}

// Takes ownership of bytes in every case: with kTileFreeData the mesh frees them with the tile,
// and on failure they are freed here. They must come from the NavMesh allocator, and the caller
// must not touch them after a false return.
bool NavMeshManager::AddOwnedTile(unsigned char* bytes, int byteCount, int surfaceID)
{
    if (m_NavMesh == nullptr)
    {
        NavMeshFree(bytes);
        return false;
    }
    if (NavMeshStatusFailed(m_NavMesh->AddTile(bytes, byteCount, kTileFreeData, surfaceID, nullptr)))
    {
        NavMeshFree(bytes);
        return false;
    }
    return true;
}

void NavMeshManager::RestoreBakedTile(int surfaceID, int x, int y)
{
    if (m_NavMesh == nullptr)
        return;
    const NavMeshTileData* baked = FindBakedTileData(surfaceID, x, y);
    if (baked == nullptr || baked->m_MeshData.empty())
        return;
    const NavMeshTile* present = m_NavMesh->GetTileAt(surfaceID, x, y);
    // Baked tiles point into the data's own bytes, so equal pointers mean that the baked tile is
    // already in place.
    if (present != nullptr && present->data == baked->m_MeshData.data())
        return;
    if (present != nullptr)
        m_NavMesh->RemoveTile(m_NavMesh->GetTileRef(present), nullptr, nullptr);
    // Flag 0 instead of kTileFreeData: the bytes belong to the NavMeshData and must outlive the
    // tile.
    m_NavMesh->AddTile(const_cast<unsigned char*>(baked->m_MeshData.data()), int(baked->m_MeshData.size()), 0,
                       surfaceID, nullptr);
}

// Appends the baked bounds of each surface's tiles; list is not cleared. The header is copied out
// with memcpy because a byte array promises no alignment for it, and an array too short for a
// header is skipped.
void NavMeshManager::CollectBakedTileBounds(std::vector<BakedTileBounds>& list) const
{
    size_t total = 0;
    for (const auto& entry : m_Surfaces)
        total += entry.second.data->GetNavMeshTiles().size();
    list.reserve(list.size() + total);
    for (const auto& [id, record] : m_Surfaces)
    {
        for (const NavMeshTileData& tile : record.data->GetNavMeshTiles())
        {
            if (tile.m_MeshData.size() < sizeof(NavMeshTileHeader))
                continue;
            NavMeshTileHeader header;
            std::memcpy(&header, tile.m_MeshData.data(), sizeof(header));
            BakedTileBounds b;
            std::memcpy(b.bmin, header.bmin, sizeof(b.bmin));
            std::memcpy(b.bmax, header.bmax, sizeof(b.bmax));
            b.x = header.x;
            b.y = header.y;
            b.surfaceID = id;
            list.push_back(b);
        }
    }
}

// Searches the tiles in order, reading just their headers. The returned pointer goes into the
// NavMeshData's own tile list, so it holds only while that list is unchanged.
const NavMeshTileData* NavMeshManager::FindBakedTileData(int surfaceID, int x, int y) const
{
    auto it = m_Surfaces.find(surfaceID);
    if (it == m_Surfaces.end())
        return nullptr;
    for (const NavMeshTileData& tile : it->second.data->GetNavMeshTiles())
    {
        if (tile.m_MeshData.size() < sizeof(NavMeshTileHeader))
            continue;
        NavMeshTileHeader header;
        std::memcpy(&header, tile.m_MeshData.data(), sizeof(header));
        if (header.x == x && header.y == y)
            return &tile;
    }
    return nullptr;
}

// --- Script queries ----------------------------------------------------------------

bool NavMeshManager::FindNearest(const Vector3f& position, const Vector3f& extents, const QueryFilter& filter,
                                 NavMeshPolyRef& ref, Vector3f& nearest) const
{
    // Cleared first, so that without a query false goes with ref 0. True implies that the query
    // exists, which the callers below rely on.
    ref = 0;
    if (m_NavMeshQuery == nullptr)
        return false;
    m_NavMeshQuery->FindNearestPoly(&position.x, &extents.x, filter, &ref, &nearest.x);
    return ref != 0;
}

// Snaps source to the mesh, casts towards target and returns true if something blocked the ray.
// False means either a free way or a failed query; in the second case hit is set empty.
bool NavMeshManager::Raycast(NavQueryHit& hit, const Vector3f& source, const Vector3f& target,
                             const QueryFilter& filter) const
{
    NavMeshPolyRef ref;
    Vector3f start;
    if (!FindNearest(source, m_QueryExtents, filter, ref, start))
    {
        hit.SetEmpty();
        return false;
    }
    NavMeshRaycastResult result = {};
    const NavMeshStatus status =
        m_NavMeshQuery->Raycast(ref, &start.x, &target.x, filter, &result, nullptr, nullptr, 0);
    if (NavMeshStatusFailed(status))
    {
        hit.SetEmpty();
        return false;
    }
    const float t = std::min(result.t, 1.0f);
    // From x = 1 towards x = 6 with t = 0.6 this gives x = 4. The y on the straight line need not
    // lie on the ground, so the polygon's height replaces it before the height mesh query gets the
    // point.
    Vector3f position = start + (target - start) * t;
    float height = 0;
    if (NavMeshStatusSucceeded(m_NavMeshQuery->GetPolyHeight(result.lastPoly, &position.x, &height)))
        position.y = height;
    if (m_HeightMeshQuery)
        m_HeightMeshQuery->GetHeight(&position.x);
    hit.position = position;
    hit.normal = Vector3f(result.normalX, 0, result.normalZ);
    hit.distance = Distance(source, position);
    // When blocked, the mask is that of the polygon that refused the ray, or 0 if nothing lies
    // beyond; otherwise it is that of the polygon where the ray ended.
    hit.mask = result.t < 1.0f ? (result.hitPoly ? m_NavMesh->GetPolyFlags(result.hitPoly) : 0)
                               : m_NavMesh->GetPolyFlags(result.lastPoly);
    hit.hit = result.t < 1.0f ? 1 : 0;
    return hit.hit != 0;
}

bool NavMeshManager::FindClosestEdge(NavQueryHit& hit, const Vector3f& position, const QueryFilter& filter) const
{
    NavMeshPolyRef ref;
    Vector3f start;
    if (!FindNearest(position, m_QueryExtents, filter, ref, start))
    {
        hit.SetEmpty();
        return false;
    }
    // The search starts from the snapped point, so hit.distance is measured from there and not
    // from position.
    uint32_t mask = 0;
    const NavMeshStatus status =
        m_NavMeshQuery->FindDistanceToWall(ref, &start.x, filter, &hit.distance, &hit.position.x, &hit.normal.x, &mask);
    if (NavMeshStatusFailed(status))
    {
        hit.SetEmpty();
        return false;
    }
    hit.mask = mask;
    hit.hit = 1;
    return true;
}

bool NavMeshManager::SamplePosition(NavQueryHit& hit, const Vector3f& position, const QueryFilter& filter,
                                    float maxDistance) const
{
    NavMeshPolyRef ref;
    Vector3f nearest;
    const Vector3f extents(maxDistance, maxDistance, maxDistance);
    // The negated >= refuses a NaN maxDistance as well as a negative one.
    if (!Finite(position) || !(maxDistance >= 0) || !FindNearest(position, extents, filter, ref, nearest))
    {
        hit.SetEmpty();
        return false;
    }
    // The extents reach farther at their corners than maxDistance: with 1, a point off by 0.8 in
    // both x and z lies within them but is 1.13 away. The height is adjusted only after this test.
    const float distance = Distance(position, nearest);
    if (distance > maxDistance)
    {
        hit.SetEmpty();
        return false;
    }
    if (m_HeightMeshQuery)
        m_HeightMeshQuery->GetHeight(&nearest.x);
    hit.position = nearest;
    hit.normal = Vector3f(0, 0, 0);
    hit.distance = distance;
    hit.mask = m_NavMesh->GetPolyFlags(ref);
    hit.hit = 1;
    return true;
}

int NavMeshManager::CalculatePath(NavMeshPathRecord& path, const Vector3f& source, const Vector3f& target,
                                  const QueryFilter& filter) const
{
    if (!Finite(source) || !Finite(target))
        return 0;
    NavMeshPolyRef endRef, startRef;
    Vector3f endPos, startPos;
    if (!FindNearest(target, m_QueryExtents, filter, endRef, endPos) ||
        !FindNearest(source, m_QueryExtents, filter, startRef, startPos))
        return 0;
    NavMeshStatus status = m_NavMeshQuery->InitSlicedFindPath(startRef, endRef, &startPos.x, &endPos.x, filter);
    if (!NavMeshStatusFailed(status))
        status = m_NavMeshQuery->UpdateSlicedFindPath(65535, nullptr);
    int count = 0;
    if (!NavMeshStatusFailed(status))
        status = m_NavMeshQuery->FinalizeSlicedFindPath(&count);
    path.ReservePolygons(size_t(std::max(count, 0)));
    if (!NavMeshStatusFailed(status) && count > 0)
        m_NavMeshQuery->GetPathResult(path.polygons.data(), &count, int(path.polygons.size()));
    path.stamp = int32_t(m_NavMesh->GetOffMeshChangeCounter());
    path.polygons.resize(size_t(std::max(count, 0)));
    path.start = startPos;
    path.end = endPos;
    if (NavMeshStatusFailed(status) || count == 0)
    {
        path.status = 2;
        path.polygons.clear();
        return 0;
    }
    // The search did not reach the target, so the end moves to the point of the last polygon that
    // is closest to the target the caller gave.
    if (NavMeshStatusDetail(status, kNavMeshPartialResult))
    {
        Vector3f closest;
        if (NavMeshStatusFailed(m_NavMeshQuery->ClosestPointOnPoly(path.polygons.back(), &target.x, &closest.x)))
        {
            path.status = 2;
            return 0;
        }
        path.end = closest;
        path.status = 1;
        return count;
    }
    path.status = 0;
    return count;
}

// Needs polygons from CalculatePath and room for at least two corners. Passing &corners[0].x as a
// flat float array relies on Vector3f being exactly three floats.
int NavMeshManager::CalculatePathCorners(Vector3f* corners, int capacity, const NavMeshPathRecord& path) const
{
    if (corners == nullptr || capacity < 2 || path.polygons.empty() || m_NavMeshQuery == nullptr)
        return 0;
    int count = 0;
    const NavMeshStatus status =
        m_NavMeshQuery->FindStraightPath(&path.start.x, &path.end.x, path.polygons.data(), int(path.polygons.size()),
                                         &corners[0].x, nullptr, nullptr, &count, capacity);
    return NavMeshStatusFailed(status) ? 0 : count;
}

// Writes each polygon as its own vertices and a fan of triangles, so vertices are not shared
// between polygons. areas has one entry per triangle, indices three.
void NavMeshManager::Triangulate(NavMeshTriangulationResult& out) const
{
    out = NavMeshTriangulationResult();
    if (m_NavMesh == nullptr)
        return;
    for (int t = 0; t < m_NavMesh->GetMaxTiles(); ++t)
    {
        const NavMeshTile* tile = m_NavMesh->GetTile(t);
        if (tile->header == nullptr)
            continue;
        const NavMeshPolyRef base = m_NavMesh->GetPolyRefBase(tile);
        for (int p = 0; p < tile->header->polyCount; ++p)
        {
            const NavMeshPoly& poly = tile->polys[p];
            const int n = poly.vertCount;
            if (n <= 2)
                continue;
            const NavMeshPolyRef ref = base | NavMeshPolyRef(p);
            const int32_t first = int32_t(out.vertices.size());
            for (int k = 0; k < n; ++k)
            {
                const float* v = &tile->verts[3 * poly.verts[k]];
                Vector3f vertex(v[0], v[1], v[2]);
                float height = 0;
                if (NavMeshStatusSucceeded(m_NavMeshQuery->GetPolyHeight(ref, &vertex.x, &height)))
                    vertex.y = height;
                out.vertices.push_back(vertex);
            }
            // Four vertices starting at 10 give the triangles 10, 11, 12 and 10, 12, 13. A fan is
            // enough because the polygons are convex.
            for (int k = 2; k < n; ++k)
            {
                out.indices.insert(out.indices.end(), {first, first + k - 1, first + k});
                out.areas.push_back(int32_t(poly.area));
            }
        }
    }
}

void NavMeshManager::SetAvoidancePredictionTime(float seconds)
{
    // The comparison turns NaN into 0 along with negative values. The user flag below makes
    // CreateNavMeshFromData carry the value over into a new mesh.
    m_AvoidancePredictionTime = seconds > 0 ? seconds : 0.0f;
    m_UserPredictionTime = true;
    if (m_CrowdManager)
        m_CrowdManager->predictionTime = m_AvoidancePredictionTime;
}

void NavMeshManager::SetPathfindingIterationsPerFrame(int count)
{
    m_PathfindingIterationsPerFrame = count > 0 ? count : 0;
    m_UserIterations = true;
    if (m_CrowdManager)
        m_CrowdManager->pathIterationsPerFrame = m_PathfindingIterationsPerFrame;
}

// --- Frame -------------------------------------------------------------------------

void NavMeshManager::Update()
{
    // Last frame's carving shows from this frame on.
    if (m_Carving)
        m_Carving->ApplyResults();
    // The query is only there together with a mesh, so the steps below may use m_NavMesh
    // unchecked.
    if (m_NavMeshQuery == nullptr)
        return;
    std::vector<std::pair<int, uint32_t>> pairs;
    // A link's update may leave it with another connection ref. Agents on links are therefore
    // first paired with the link's user id, and afterwards handed the ref that the link has now.
    CollectAgentsOnOffMeshLinks(pairs);
    UpdateOffMeshLinks();
    ReattachAgentsToOffMeshLinks(pairs);
    const TimeManager* time = static_cast<const TimeManager*>(GetManagerPtrFromContext(ManagerContext::kTimeManager));
    UpdateAgents(time ? time->GetDeltaTime() : 0.0f);
}

void NavMeshManager::CollectAgentsOnOffMeshLinks(std::vector<std::pair<int, uint32_t>>& pairs) const
{
    for (size_t i = 0; i < m_Agents.size(); ++i)
    {
        const NavMeshPolyRef ref = m_Agents[i]->GetCurrentOffMeshLinkRef();
        uint32_t user = 0;
        if (ref != 0 && NavMeshStatusSucceeded(m_NavMesh->GetOffMeshConnectionUserId(ref, &user)) && user != 0)
            pairs.emplace_back(int(i), user);
    }
}

void NavMeshManager::UpdateOffMeshLinks()
{
    for (size_t i = 0; i < m_Links.size(); ++i)
        m_Links[i]->FrameUpdate();
}

void NavMeshManager::ReattachAgentsToOffMeshLinks(const std::vector<std::pair<int, uint32_t>>& pairs)
{
    for (const auto& [index, user] : pairs)
    {
        Object* object = Object::IDToPointer(int(user));
        OffMeshLink* link =
            object && object->IsDerivedFrom(ClassID(OffMeshLink)) ? static_cast<OffMeshLink*>(object) : nullptr;
        // The index is a place in m_Agents, so agents must not be registered or removed between
        // collecting the pairs and this step. If the link is gone or has no connection, the
        // agent's ref stays as it is.
        if (link != nullptr && link->GetConnectionRef() != 0 && size_t(index) < m_Agents.size())
            m_Agents[size_t(index)]->SetCurrentOffMeshLinkRef(link->GetConnectionRef());
    }
}

void NavMeshManager::UpdateAgents(float deltaTime)
{
    m_LastJobSlices.clear();
    if (deltaTime == 0.0f || m_Agents.empty())
        return;
    if (m_CrowdManager)
        m_CrowdManager->Update(deltaTime);
    WriteBackAgents(deltaTime);
}

// Moves the agents' transforms in up to 16 jobs, waits for them, then sends the change messages
// from the calling thread. order, transforms and masks share one index, which is not the index in
// m_Agents once agents are grouped by root.
void NavMeshManager::WriteBackAgents(float deltaTime)
{
    m_LastJobSlices.clear();
    // Agents of one hierarchy share a job: a child's world pose reads its
    // parent's, which another worker could be writing.
    const size_t count = m_Agents.size();
    bool nested = false;
    for (NavMeshAgent* agent : m_Agents)
    {
        const Transform* t = agent->GetTransformPtr();
        if (t != nullptr && t->GetParent() != nullptr)
        {
            nested = true;
            break;
        }
    }
    std::vector<NavMeshAgent*> order;
    order.reserve(count);
    std::vector<Transform*> rootOf;
    if (!nested)
        order = m_Agents;
    else
    {
        std::unordered_map<Transform*, std::vector<NavMeshAgent*>> byRoot;
        std::vector<Transform*> roots;
        for (NavMeshAgent* agent : m_Agents)
        {
            Transform* t = agent->GetTransformPtr();
            Transform* root = t ? &t->GetRoot() : nullptr;
            auto [it, fresh] = byRoot.try_emplace(root);
            if (fresh)
                roots.push_back(root);
            it->second.push_back(agent);
        }
        for (Transform* root : roots)
            for (NavMeshAgent* agent : byRoot[root])
            {
                order.push_back(agent);
                rootOf.push_back(root);
            }
    }
    std::vector<Transform*> transforms(count, nullptr);
    std::vector<int> masks(count, 0);
    const std::vector<int> slices = AgentTransformJobSlices(int(count));
    AgentJobRecord jobs[16];
    int jobCount = 0;
    size_t first = 0;
    for (size_t j = 0; j < slices.size() && first < count; ++j)
    {
        // With 25 agents the slices are 8, 8 and 9. If the first 20 share a root, the first job
        // grows to 20, the second takes the other 5, and the loop ends with two jobs. Agents
        // without a transform have a null root and may be split.
        size_t end = std::min(count, first + size_t(slices[j]));
        // Never split a hierarchy between two jobs.
        while (nested && end < count && end > first && rootOf[end] != nullptr && rootOf[end] == rootOf[end - 1])
            ++end;
        if (j + 1 == slices.size())
            end = count;
        jobs[jobCount++] = {deltaTime, order.data() + first, transforms.data() + first, masks.data() + first,
                            int(end - first)};
        m_LastJobSlices.emplace_back(int(first), int(end - first));
        first = end;
    }
    if (jobCount > 1 && JobQueueExists())
    {
        JobGroupID fence = {};
        // The job records and the arrays they point to live in this call, so the wait must come
        // before the function goes on to read them or returns.
        ScheduleJobForEachWithFence(fence, &AgentTransformJob, jobs, unsigned(jobCount));
        WaitForJobGroupAndClear(fence);
    }
    else
        for (int j = 0; j < jobCount; ++j)
            AgentTransformJob(jobs, unsigned(j));

    // The agents do not hear the move they made themselves.
    const bool table = Quelt::HasMessageHandlerTable() && kTransformChanged.messageID >= 0 &&
                       ClassID(NavMeshAgent) < Quelt::GetMessageHandler().GetClassCount();
    // table guards both calls, so the handler switched off here is switched on again below; left
    // off, agents would miss moves made by others.
    if (table)
        Quelt::GetMessageHandler().SetMessageHandlerEnabled(ClassID(NavMeshAgent), kTransformChanged.messageID, false);
    for (size_t i = 0; i < count; ++i)
        if (masks[i] != 0 && transforms[i] != nullptr)
            transforms[i]->SendTransformChanged(masks[i]);
    if (table)
        Quelt::GetMessageHandler().SetMessageHandlerEnabled(ClassID(NavMeshAgent), kTransformChanged.messageID, true);
}

// Obstacles are brought up to date first, so that the jobs are prepared from this frame's state.
// In a playing world the results wait for the next Update or a surface change; otherwise they are
// applied at once.
void NavMeshManager::UpdateCarving()
{
    const TimeManager* time = static_cast<const TimeManager*>(GetManagerPtrFromContext(ManagerContext::kTimeManager));
    UpdateObstacles(time ? time->GetDeltaTime() : 0.0f);
    if (m_Carving == nullptr)
        return;
    m_Carving->PrepareJobs();
    m_Carving->ScheduleJobs();
    if (!Quelt::GameObject::IsWorldPlaying())
        m_Carving->ApplyResults();
}

void NavMeshManager::UpdateObstacles(float dt)
{
    for (ObstacleEntry& entry : m_Obstacles)
    {
        NavMeshObstacle& obstacle = *entry.obstacle;
        obstacle.UpdateState(dt);
        // An obstacle is either avoided by the crowd or carved into the mesh: it is carved only if
        // it has carving on and stands still. When it starts moving, its carving handle is given
        // up and it enters the crowd; when it stops, the reverse happens.
        const bool avoided = !obstacle.GetCarving() || obstacle.IsMoving();
        if (m_Carving)
        {
            if (!avoided && entry.carvingHandle == -1)
                m_Carving->AddObstacle(obstacle, entry.carvingHandle);
            else if (avoided && entry.carvingHandle != -1)
                m_Carving->RemoveObstacle(entry.carvingHandle);
        }
        if (m_CrowdManager == nullptr)
            continue;
        if (avoided)
        {
            if (entry.crowdHandle == -1 && !m_CrowdManager->AddObstacle(&entry.crowdHandle))
                continue;
            const Vector3f centre = obstacle.GetWorldCenter();
            const Vector3f velocity = obstacle.GetVelocity();
            const Vector3f extents = obstacle.GetScaledExtents();
            Vector3f ax, ay, az;
            obstacle.GetWorldAxes(ax, ay, az);
            m_CrowdManager->SetObstaclePositionAndVelocity(entry.crowdHandle, &centre.x, &velocity.x);
            if (obstacle.GetShape() == NavMeshObstacle::kBox)
                m_CrowdManager->SetObstacleBox(entry.crowdHandle, &extents.x, &ax.x, &ay.x, &az.x);
            else
                m_CrowdManager->SetObstacleCapsule(entry.crowdHandle, &extents.x, &ax.x, &ay.x, &az.x);
        }
        else if (entry.crowdHandle != -1)
            m_CrowdManager->RemoveObstacle(&entry.crowdHandle);
    }
}
