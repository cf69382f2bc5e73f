#pragma once
// An agent's corridor: the polygons from the one it stands on to the one of
// its target, trimmed as it walks, shortcut and repaired locally so that a
// full search is needed only for new targets. Belongs to one agent; a crowd
// job touches only the corridors of its batch.

#include "Runtime/Navigation/NavMeshTypes.h"

#include <cstdint>

class NavMesh;
class NavMeshQuery;
struct QueryFilter;
struct NavMeshRaycastResult;
struct CrowdAgent;

class AgentCorridor
{
public:
    enum : uint8_t
    {
        kCorridorValid = 0x01,
        kCorridorPartial = 0x02,
    };

    bool Init(const NavMesh* mesh, int growStep = 32);
    void Clear();
    void Purge();
    void Reset(NavMeshPolyRef poly, const float* point);
    void ResetToNone();
    NavMeshStatus SetCorridor(const float* target, const NavMeshQuery* query, const NavMeshPolyRef* polys, int count,
                              bool partial);
    NavMeshStatus MovePosition(const float* point, NavMeshQuery* query, const QueryFilter& filter);
    NavMeshStatus FindCorners(float* corners, unsigned char* cornerFlags, NavMeshPolyRef* cornerPolys, int* cornerCount,
                              int maxCorners, const NavMeshQuery* query) const;
    void OptimizePathVisibility(const float* next, const NavMeshQuery* query, const QueryFilter& filter);
    // The same with the ray already cast from the corridor's start to next,
    // with room for 32 polygons, and not failed.
    void ApplyVisibilityShortcut(const NavMeshRaycastResult& hit, const NavMeshPolyRef* polys, int n);
    bool OptimizePathTopology(NavMeshQuery* query, const QueryFilter& filter);
    bool MoveOverOffMeshConnection(NavMeshPolyRef connection, float* start, float* end, const NavMeshQuery* query);
    bool TryMoveTargetInPlace(NavMeshPolyRef poly, const float* point);
    void SnapToTarget();
    bool IsStale() const;
    void SetValid(bool valid);
    void MarkStale(bool stale);

    const float* GetPosition() const { return m_Position; }
    const float* GetTarget() const { return m_Target; }
    float* GetPositionMutable()
    {
        ++m_Version;
        return m_Position;
    }
    const NavMeshPolyRef* GetPath() const { return m_Polys; }
    NavMeshPolyRef* GetPathMutable()
    {
        ++m_Version;
        return m_Polys;
    }
    int GetPathCount() const { return m_Count; }
    int GetCapacity() const { return m_Capacity; }
    NavMeshPolyRef GetFirstPoly() const { return m_Count > 0 ? m_Polys[0] : 0; }
    NavMeshPolyRef GetLastPoly() const { return m_Count > 0 ? m_Polys[m_Count - 1] : 0; }
    bool IsValid() const { return (m_Flags & kCorridorValid) != 0; }
    bool IsPartial() const { return (m_Flags & kCorridorPartial) != 0; }
    uint8_t GetFlags() const { return m_Flags; }
    uint32_t GetChangeCounter() const { return m_ChangeCounter; }
    void SetChangeCounter(uint32_t counter) { m_ChangeCounter = counter; }
    void SetPosition(const float* p);
    // Changes with every call that may change the corridor: equal versions
    // mean equal positions, target and polygons.
    uint32_t GetVersion() const { return m_Version; }

private:
    float m_Position[3] = {0, 0, 0};
    float m_Target[3] = {0, 0, 0};
    const NavMesh* m_Mesh = nullptr;
    NavMeshPolyRef* m_Polys = nullptr;
    int m_Count = 0;
    int m_Capacity = 0;
    int m_GrowStep = 32;
    uint8_t m_Flags = 0;
    uint32_t m_ChangeCounter = 0;
    uint32_t m_Version = 0;
};

int MergeCorridorStartMoved(NavMeshPolyRef* path, int n, int capacity, const NavMeshPolyRef* visited, int v);
int MergeCorridorStartShortcut(NavMeshPolyRef* path, int n, int capacity, const NavMeshPolyRef* shortcut, int s);
bool RepairCorridor(NavMeshQuery* query, const float* extents, CrowdAgent& agent, const QueryFilter& filter,
                    NavMeshPolyRef* outPoly, float* outPoint);
float PathLengthThroughCorners(const float* pos, int cornerCount, const unsigned char* cornerFlags,
                               const float* corners, const AgentCorridor& corridor);
float DistanceToPathEnd(const CrowdAgent& agent, float limit);
