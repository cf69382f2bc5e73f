/*
 * Runs one path request at a time, spread over several updates. Request stores the question and
 * hands out a handle, Update starts and steps the sliced search within a budget, and GetPathResult
 * hands over the path and frees the slot. Adopt can supply a finished path in place of the search.
 * Handle 0 means the slot is free, and status 0 with a handle means the search has not started.
 */
#include "Runtime/Navigation/Crowd/PathRequestQueue.h"

#include "Runtime/Navigation/NavMeshAllocator.h"
#include "Runtime/Navigation/NavMeshGeometry.h"

#include <algorithm>
#include <cstring>

bool PathRequestQueue::Init(int bufferStep, int maxNodes, const NavMesh* mesh)
{
    // Starting from empty makes a repeated Init release the earlier query and buffer.
    Purge();
    m_BufferStep = bufferStep > 0 ? bufferStep : 32;
    m_Mesh = mesh;
    m_Query = CreateNavMeshQuery(mesh, maxNodes);
    m_Result = static_cast<NavMeshPolyRef*>(NavMeshAlloc(sizeof(NavMeshPolyRef) * size_t(m_BufferStep)));
    if (!m_Query || !m_Result)
    {
        // Either creation may have succeeded alone, and Purge releases whichever did.
        Purge();
        return false;
    }
    m_ResultCapacity = m_BufferStep;
    return true;
}

// m_NextHandle is left as it is, so handles given out earlier are not issued again straight away.
void PathRequestQueue::Purge()
{
    DestroyNavMeshQuery(m_Query);
    m_Query = nullptr;
    NavMeshFree(m_Result);
    m_Result = nullptr;
    m_ResultCapacity = 0;
    m_ResultCount = 0;
    m_Handle = 0;
    m_Status = 0;
}

uint32_t PathRequestQueue::Request(NavMeshPolyRef startRef, NavMeshPolyRef endRef, const float* startPos,
                                   const float* endPos, const QueryFilter& filter)
{
    // A finished path that nobody has collected still occupies the slot.
    if (m_Handle != 0)
        return 0;
    m_Handle = m_NextHandle;
    // Wraps from 0xFFFFFFFF to 1, since 0 stands for no request.
    m_NextHandle = m_NextHandle == 0xFFFFFFFFu ? 1u : m_NextHandle + 1u;
    m_StartRef = startRef;
    m_EndRef = endRef;
    NavVecCopy(m_StartPos, startPos);
    NavVecCopy(m_EndPos, endPos);
    m_Filter = filter;
    m_Status = 0;
    m_ResultCount = 0;
    m_KeepAlive = 0;
    return m_Handle;
}

void PathRequestQueue::Update(int budget, int* iterationsUsed)
{
    const int startBudget = budget;
    if (iterationsUsed)
        *iterationsUsed = 0;
    if (m_Handle == 0 || !m_Query)
        return;
    if (NavMeshStatusSucceeded(m_Status) || NavMeshStatusFailed(m_Status))
    {
        // An uncollected result survives two updates and is dropped on the third.
        if (++m_KeepAlive > 2)
            Cancel();
        return;
    }
    if (m_Status == 0)
    {
        m_Status = m_Query->InitSlicedFindPath(m_StartRef, m_EndRef, m_StartPos, m_EndPos, m_Filter);
        // Taken as the search starts, so link changes made while it runs can be noticed by
        // comparing counters later.
        m_ChangeCounter = m_Mesh ? m_Mesh->GetOffMeshChangeCounter() : 0;
    }
    // A search begun just above gets its first steps in this same call.
    if (NavMeshStatusInProgress(m_Status))
    {
        int done = 0;
        m_Status = m_Query->UpdateSlicedFindPath(budget, &done);
        budget -= done;
    }
    if (NavMeshStatusSucceeded(m_Status))
    {
        int n = 0;
        const NavMeshStatus fin = m_Query->FinalizeSlicedFindPath(&n);
        if (NavMeshStatusSucceeded(fin))
        {
            // Rounds up to whole steps: with a step of 32, 40 polygons ask for 64.
            const int want = m_BufferStep * ((n + m_BufferStep - 1) / m_BufferStep);
            if (want > m_ResultCapacity)
            {
                void* grown = NavMeshRealloc(m_Result, sizeof(NavMeshPolyRef) * size_t(want));
                // If growing fails, the old buffer and capacity stay in use, and GetPathResult is
                // given that smaller capacity.
                if (grown)
                {
                    m_Result = static_cast<NavMeshPolyRef*>(grown);
                    m_ResultCapacity = want;
                }
            }
            // Saved first because the status of the copy replaces m_Status; the detail flags from
            // searching and finalizing would otherwise be lost.
            const NavMeshStatus detail = (m_Status | fin) & kNavMeshStatusDetailMask;
            m_Status = m_Query->GetPathResult(m_Result, &m_ResultCount, m_ResultCapacity) | detail;
        }
        else
            m_Status = fin;
    }
    if (iterationsUsed)
        *iterationsUsed = startBudget - budget;
}

bool PathRequestQueue::Adopt(uint32_t handle, NavMeshStatus status, const NavMeshPolyRef* path, int count)
{
    // Accepts a path only for the current request and only before its search has started. An empty
    // path may come with a null pointer.
    if (handle == 0 || handle != m_Handle || m_Status != 0 || count < 0 || (count > 0 && !path))
        return false;
    const int want = m_BufferStep * ((count + m_BufferStep - 1) / m_BufferStep);
    if (want > m_ResultCapacity)
    {
        void* grown = NavMeshRealloc(m_Result, sizeof(NavMeshPolyRef) * size_t(want));
        // Leaves the request pending, so Update can still search for it.
        if (!grown)
            return false;
        m_Result = static_cast<NavMeshPolyRef*>(grown);
        m_ResultCapacity = want;
    }
    if (count > 0)
        std::memcpy(m_Result, path, sizeof(NavMeshPolyRef) * size_t(count));
    m_ResultCount = count;
    m_Status = status;
    m_ChangeCounter = m_Mesh ? m_Mesh->GetOffMeshChangeCounter() : 0;
    return true;
}

NavMeshStatus PathRequestQueue::GetRequestStatus(uint32_t handle) const
{
    // An outdated handle reads as failure, so its holder stops waiting.
    return handle != 0 && handle == m_Handle ? m_Status : kNavMeshFailure;
}

int PathRequestQueue::GetPathSize(uint32_t handle) const
{
    return handle != 0 && handle == m_Handle ? m_ResultCount : 0;
}

NavMeshStatus PathRequestQueue::GetPathResult(uint32_t handle, NavMeshPolyRef* path, int* count, float* endPos,
                                              uint32_t* changeCounter, int maxPath)
{
    // Reading ends the request whatever its state, so check GetRequestStatus first.
    if (handle == 0 || handle != m_Handle)
        return kNavMeshFailure;
    const int n = std::min(m_ResultCount, maxPath);
    if (n > 0)
        std::memcpy(path, m_Result, sizeof(NavMeshPolyRef) * size_t(n));
    *count = n;
    NavVecCopy(endPos, m_EndPos);
    *changeCounter = NavMeshStatusDetail(m_Status, kNavMeshOutOfNodes) ? 0u : m_ChangeCounter;
    // Built before Cancel, which clears m_Status. Success is reported along with the detail flags;
    // a search that ran out of nodes also hands back counter 0.
    const NavMeshStatus result = (m_Status & kNavMeshStatusDetailMask) | kNavMeshSuccess;
    Cancel();
    return result;
}

void PathRequestQueue::InvalidateRequest(uint32_t handle)
{
    // Affects a running search only. A request still waiting records a fresh counter when it
    // starts.
    if (handle != 0 && handle == m_Handle && NavMeshStatusInProgress(m_Status))
        m_ChangeCounter = 0;
}

void PathRequestQueue::Cancel()
{
    // The buffer and count may keep old values, because no handle matches them any more.
    m_Handle = 0;
    m_Status = 0;
}
