#pragma once
// One search slot shared by every crowd agent: the slot's search runs in
// slices under the frame's iteration budget, and its result waits (for two
// updates) to be fetched. One thread at a time: the crowd's own slot on the
// main thread, its search-ahead slots each in one job.

#include "Runtime/Navigation/NavMeshQuery.h"

class PathRequestQueue
{
public:
    PathRequestQueue() = default;
    ~PathRequestQueue() { Purge(); }
    bool Init(int bufferStep, int maxNodes, const NavMesh* mesh);
    void Purge();
    uint32_t Request(NavMeshPolyRef startRef, NavMeshPolyRef endRef, const float* startPos, const float* endPos,
                     const QueryFilter& filter);
    void Update(int budget, int* iterationsUsed);
    // Takes a search finished elsewhere, on the same mesh and inputs as the
    // slot's fresh request, as Update would have finished it: its status and
    // path. False (the slot unchanged) when the request is not fresh or the
    // path does not fit.
    bool Adopt(uint32_t handle, NavMeshStatus status, const NavMeshPolyRef* path, int count);
    NavMeshStatus GetRequestStatus(uint32_t handle) const;
    int GetPathSize(uint32_t handle) const;
    NavMeshStatus GetPathResult(uint32_t handle, NavMeshPolyRef* path, int* count, float* endPos,
                                uint32_t* changeCounter, int maxPath);
    void InvalidateRequest(uint32_t handle);
    void Cancel();
    uint32_t GetSlotHandle() const { return m_Handle; }
    uint32_t GetNextHandle() const { return m_NextHandle; }
    void SetNextHandleForTests(uint32_t next) { m_NextHandle = next; }

private:
    PathRequestQueue(const PathRequestQueue&) = delete;
    PathRequestQueue& operator=(const PathRequestQueue&) = delete;

    uint32_t m_Handle = 0;
    float m_StartPos[3] = {0, 0, 0};
    float m_EndPos[3] = {0, 0, 0};
    NavMeshPolyRef m_StartRef = 0;
    NavMeshPolyRef m_EndRef = 0;
    NavMeshPolyRef* m_Result = nullptr;
    int m_ResultCount = 0;
    int m_ResultCapacity = 0;
    NavMeshStatus m_Status = 0;
    int m_KeepAlive = 0;
    uint32_t m_ChangeCounter = 0;
    QueryFilter m_Filter;
    int m_BufferStep = 32;
    uint32_t m_NextHandle = 1;
    NavMeshQuery* m_Query = nullptr;
    const NavMesh* m_Mesh = nullptr;
};
