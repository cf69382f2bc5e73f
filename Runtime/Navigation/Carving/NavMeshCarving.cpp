/*
 * Keeps navmesh tiles in step with moving obstacles by cutting obstacle shapes out of the baked
 * tiles. Obstacles sit in reusable slots, and removals or version changes leave dirty areas
 * behind. PrepareJobs turns those areas into one job per affected tile, ScheduleJobs runs the
 * jobs, and ApplyResults swaps the outcome into the manager. They must be called in that order,
 * because running jobs hold raw pointers into m_Jobs and m_Results, so neither vector may change
 * until ApplyResults has waited on the fence.
 */
#include "Runtime/Navigation/Carving/NavMeshCarving.h"
#include "Runtime/Core/Jobs/JobSystem.h"
#include "Runtime/Core/Logging/LogAssert.h"
#include "Runtime/Navigation/NavMeshAllocator.h"
#include "Runtime/Navigation/NavMeshData.h"
#include "Runtime/Navigation/NavMeshManager.h"
#include "Runtime/Navigation/NavMeshObstacle.h"

#include <algorithm>
#include <cmath>
#include <cstdio>

namespace
{
// There is one carving per process: the job function finds its work here.
struct CarveJobData
{
    int count;
    CarveTileJob* jobs;
    CarveTileResult* results;
    const NavMeshManager* manager;
};
CarveJobData gCarveJobData;

bool CarveBoundsIntersect(const Vector3f& amin, const Vector3f& amax, const Vector3f& bmin, const Vector3f& bmax)
{
    // Boxes that merely touch count as overlapping. A NaN makes each comparison false, so the
    // negated result is true.
    return !(amin.x > bmax.x || bmin.x > amax.x || amin.y > bmax.y || bmin.y > amax.y || amin.z > bmax.z ||
             bmin.z > amax.z);
}

bool CarveBoundsFinite(const Vector3f& a, const Vector3f& b)
{
    return std::isfinite(a.x) && std::isfinite(a.y) && std::isfinite(a.z) && std::isfinite(b.x) && std::isfinite(b.y) &&
           std::isfinite(b.z);
}
} // namespace

NavMeshCarving::NavMeshCarving(NavMeshManager& manager) : m_Manager(manager), m_Fence() {}

NavMeshCarving::~NavMeshCarving()
{
    // Running jobs write into m_Results, so they must finish before the buffers of unapplied
    // results are freed.
    WaitForJobGroupAndClear(m_Fence);
    for (CarveTileResult& r : m_Results)
        if (r.data)
            NavMeshFree(r.data);
}

void NavMeshCarving::AddObstacle(NavMeshObstacle& obstacle, int& handle)
{
    int index;
    if (!m_FreeSlots.empty())
    {
        // A reused slot keeps its former bounds until the next PrepareJobs, which marks them dirty
        // once more.
        index = m_FreeSlots.back();
        m_FreeSlots.pop_back();
    }
    else
    {
        index = int(m_Slots.size());
        CarveObstacleSlot slot = {};
        slot.carvedMin = Vector3f(1, 1, 1);
        slot.carvedMax = Vector3f(-1, -1, -1);
        m_Slots.push_back(slot);
    }
    CarveObstacleSlot& slot = m_Slots[size_t(index)];
    slot.obstacle = &obstacle;
    // Differs from any non-negative version, so the next PrepareJobs fetches the shape.
    slot.carveVersion = -1;
    slot.shape = CarveShape();
    handle = index;
}

void NavMeshCarving::RemoveObstacle(int& handle)
{
    // Removal sets the handle to -1, so a second call with the same variable does nothing.
    if (handle < 0 || size_t(handle) >= m_Slots.size())
        return;
    CarveObstacleSlot& slot = m_Slots[size_t(handle)];
    slot.obstacle = nullptr;
    // The obstacle's last carved area must be revisited, or its hole would stay in the tiles.
    m_DirtyAreas.push_back({slot.carvedMin, slot.carvedMax});
    m_FreeSlots.push_back(handle);
    handle = -1;
}

void NavMeshCarving::AddSurface(int surfaceID)
{
    m_NewSurfaces.insert(surfaceID);
}

void NavMeshCarving::PrepareJobs()
{
    bool anyObstacle = false;
    for (const CarveObstacleSlot& slot : m_Slots)
        anyObstacle = anyObstacle || slot.obstacle != nullptr;
    // New surfaces stay queued on this path and are picked up once an obstacle exists.
    if (!anyObstacle && m_DirtyAreas.empty())
        return;
    std::vector<Bounds> changed;
    for (CarveObstacleSlot& slot : m_Slots)
    {
        if (slot.obstacle == nullptr || slot.obstacle->GetCarveVersion() == slot.carveVersion)
            continue;
        slot.carveVersion = slot.obstacle->GetCarveVersion();
        // The old bounds must be saved before they are overwritten. If an obstacle moves from x
        // 0..2 to x 10..12, the tiles at both places need work: the first to close the hole, the
        // second to cut one.
        m_DirtyAreas.push_back({slot.carvedMin, slot.carvedMax});
        slot.obstacle->FillCarveShape(slot.shape);
        slot.carvedMin = slot.shape.boundsMin;
        slot.carvedMax = slot.shape.boundsMax;
        // Bounds that are not numbers would meet every tile: keep them empty.
        if (!CarveBoundsFinite(slot.carvedMin, slot.carvedMax))
        {
            slot.carvedMin = Vector3f(1, 1, 1);
            slot.carvedMax = Vector3f(-1, -1, -1);
        }
        changed.push_back({slot.carvedMin, slot.carvedMax});
    }
    if (changed.empty() && m_DirtyAreas.empty() && m_NewSurfaces.empty())
        return;
    std::vector<BakedTileBounds> tiles;
    m_Manager.CollectBakedTileBounds(tiles);
    const NavMeshParams& params = m_Manager.GetBakeParams();
    // Obstacles beside a tile still affect it within the agent radius, so the box grows sideways:
    // a radius of 0.5 adds 0.7075 on each side in x and z. Only the top grows in y, by the
    // walkable height.
    const float r = params.walkableRadius * 1.415f;
    for (const BakedTileBounds& tile : tiles)
    {
        const Vector3f lo(tile.bmin[0] - r, tile.bmin[1], tile.bmin[2] - r);
        const Vector3f hi(tile.bmax[0] + r, tile.bmax[1] + params.walkableHeight, tile.bmax[2] + r);
        bool dirty = false;
        // Tiles of a new surface skip the overlap tests, since obstacles that have not changed may
        // still need cutting into them.
        if (m_NewSurfaces.count(tile.surfaceID) == 0)
        {
            for (const Bounds& b : m_DirtyAreas)
                if (CarveBoundsIntersect(lo, hi, b.min, b.max))
                {
                    dirty = true;
                    break;
                }
            bool touched = dirty;
            for (size_t i = 0; i < changed.size() && !touched; ++i)
                touched = CarveBoundsIntersect(lo, hi, changed[i].min, changed[i].max);
            if (!touched)
                continue;
        }
        CarveTileJob job;
        job.surfaceID = tile.surfaceID;
        job.x = tile.x;
        job.y = tile.y;
        // Gathers every live obstacle in reach, not just the changed ones, because each rebuild
        // starts again from the baked tile.
        for (const CarveObstacleSlot& slot : m_Slots)
            if (slot.obstacle != nullptr && CarveBoundsIntersect(lo, hi, slot.carvedMin, slot.carvedMax))
                job.shapes.push_back(slot.shape);
        // A dirty tile gets a job even with no shapes left, so that the earlier carving is undone.
        if (!job.shapes.empty() || dirty)
            m_Jobs.push_back(std::move(job));
    }
    // Results pair with jobs by index.
    m_Results.resize(m_Jobs.size(), CarveTileResult{nullptr, 0, 0, 0});
    m_NewSurfaces.clear();
    m_DirtyAreas.clear();
}

void NavMeshCarving::JobFunc(void*, unsigned index)
{
    const CarveJobData& d = gCarveJobData;
    CarveTileJob& job = d.jobs[index];
    CarveTileResult& result = d.results[index];
    const NavMeshParams& params = d.manager->GetBakeParams();
    result.data = nullptr;
    result.size = 0;
    // Stays in place if no baked data is found, which makes ApplyResults remove the tile.
    result.status = kCarveInvalid;
    result.refusedRegions = 0;
    const NavMeshTileData* baked = d.manager->FindBakedTileData(job.surfaceID, job.x, job.y);
    if (baked == nullptr || baked->m_MeshData.empty())
        return;
    // Shapes arrive in slot order, which depends on how freed slots were reused; sorting replaces
    // that order.
    std::sort(job.shapes.begin(), job.shapes.end(), CarveShapeLess);
    result.status = RebuildCarvedTile(
        &result.data, &result.size, baked->m_MeshData.data(), int(baked->m_MeshData.size()), int(job.shapes.size()),
        job.shapes.data(), params.walkableHeight, params.walkableRadius, params.tileSize, &result.refusedRegions);
}

void NavMeshCarving::ScheduleJobs()
{
    if (m_Jobs.empty())
        return;
    // An earlier batch may still be reading gCarveJobData, so it must end before the struct is
    // overwritten.
    WaitForJobGroupAndClear(m_Fence);
    gCarveJobData = {int(m_Jobs.size()), m_Jobs.data(), m_Results.data(), &m_Manager};
    // Without a job queue the work runs inline and is complete on return.
    if (JobQueueExists())
        ScheduleJobForEachWithFence(m_Fence, &NavMeshCarving::JobFunc, &gCarveJobData, unsigned(m_Jobs.size()));
    else
        for (size_t i = 0; i < m_Jobs.size(); ++i)
            JobFunc(&gCarveJobData, unsigned(i));
}

void NavMeshCarving::ApplyResults()
{
    WaitForJobGroupAndClear(m_Fence);
    for (size_t i = 0; i < m_Jobs.size() && i < m_Results.size(); ++i)
    {
        const CarveTileJob& job = m_Jobs[i];
        CarveTileResult& result = m_Results[i];
        if (result.refusedRegions > 0)
        {
            char text[160];
            std::snprintf(text, sizeof(text),
                          "Carving skipped %d obstacle footprint(s) of tile (%d, %d): too many outline planes.",
                          int(result.refusedRegions), int(job.x), int(job.y));
            WarningString(text);
        }
        if (result.status == kCarveUnchanged)
            m_Manager.RestoreBakedTile(job.surfaceID, job.x, job.y);
        else if (result.status == kCarveRebuilt)
        {
            // The old tile goes first. A rebuild that yields no data therefore leaves the place
            // empty.
            m_Manager.RemoveTileAt(job.surfaceID, job.x, job.y);
            if (result.data != nullptr && result.size > 0)
                m_Manager.AddOwnedTile(result.data, result.size, job.surfaceID);
            else if (result.data != nullptr)
                NavMeshFree(result.data);
        }
        else
            m_Manager.RemoveTileAt(job.surfaceID, job.x, job.y);
        // Drops the pointer once the buffer has been handed over or freed, so it cannot be
        // released twice.
        result.data = nullptr;
    }
    m_Jobs.clear();
    m_Results.clear();
}
