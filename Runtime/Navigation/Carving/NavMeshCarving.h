#pragma once
// The carving scheduler: one slot per carving obstacle with the shape and
// bounds it last carved with; once a frame it finds the baked tiles that
// changed obstacles touch now or touched before, rebuilds each on a job
// from its baked blob and every shape over it, and swaps the results into
// the mesh on the main thread (or puts the baked tile back). Main thread,
// except the rebuild jobs.

#include "Runtime/Core/Jobs/JobFence.h"
#include "Runtime/Navigation/Carving/CarveTile.h"

#include <set>
#include <vector>

class NavMeshManager;
class NavMeshObstacle;

struct CarveObstacleSlot
{
    NavMeshObstacle* obstacle;
    CarveShape shape;
    Vector3f carvedMin, carvedMax; // empty (min above max) until first carved
    int32_t carveVersion;
};

struct CarveTileJob
{
    int32_t surfaceID, x, y;
    std::vector<CarveShape> shapes;
};

struct CarveTileResult
{
    unsigned char* data;
    int32_t size;
    int32_t status;
    int32_t refusedRegions;
};

class NavMeshCarving
{
public:
    explicit NavMeshCarving(NavMeshManager& manager);
    ~NavMeshCarving();

    void AddObstacle(NavMeshObstacle& obstacle, int& handle);
    void RemoveObstacle(int& handle);
    void AddSurface(int surfaceID);
    void PrepareJobs();
    void ScheduleJobs();
    void ApplyResults();

    // For the tests.
    size_t GetJobCount() const { return m_Jobs.size(); }
    const std::vector<CarveTileJob>& GetJobs() const { return m_Jobs; }
    size_t GetDirtyAreaCount() const { return m_DirtyAreas.size(); }
    size_t GetSlotCount() const { return m_Slots.size(); }

private:
    struct Bounds
    {
        Vector3f min, max;
    };
    static void JobFunc(void* data, unsigned index);

    NavMeshManager& m_Manager;
    JobGroupID m_Fence;
    std::vector<CarveObstacleSlot> m_Slots;
    std::vector<int32_t> m_FreeSlots;
    std::vector<Bounds> m_DirtyAreas;
    std::set<int32_t> m_NewSurfaces;
    std::vector<CarveTileJob> m_Jobs;
    std::vector<CarveTileResult> m_Results;
};
