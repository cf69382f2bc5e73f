#pragma once
// The crowd update's job phases as the manager and its jobs share them: the
// update's context, which the manager fills and runs phase by phase
// (CrowdManager.cpp), and the steering rules both apply. What each job does
// to its agents is in CrowdManagerJobs.cpp. Private to the crowd.

#include "Runtime/Navigation/Crowd/CrowdManager.h"

#include <algorithm>
#include <atomic>
#include <cmath>
#include <cstdint>
#include <limits>

namespace crowd
{
inline constexpr float kInfinity = std::numeric_limits<float>::infinity();

inline void HorizontalDirection(float* out, const float* a, const float* b)
{
    out[0] = b[0] - a[0];
    out[1] = 0.0f;
    out[2] = b[2] - a[2];
    const float len = std::sqrt(out[0] * out[0] + out[2] * out[2]);
    if (len > 0.0f)
    {
        out[0] /= len;
        out[2] /= len;
    }
}

// How much of an encounter agent a takes on towards b.
inline float PriorityFactor(uint8_t a, uint8_t b)
{
    if (a == b)
        return 0.5f;
    return b > a ? 1.0f : 0.0f;
}

inline float PriorityFactor(const CrowdAgent& a, const CrowdAgent& b)
{
    return PriorityFactor(a.params.priority, b.params.priority);
}
} // namespace crowd

struct CrowdManager::Context
{
    CrowdManager* crowd;
    const HeightMeshQuery* heightQuery;
    float dt;
    int batchCount;
    struct Slice
    {
        const int* agents;
        int count;
    };
    // The active agents, which a phase's jobs take in runs of kAgentRun from
    // the shared cursor until none are left: a batch that starts late (its
    // thread busy elsewhere or asleep) finds less to do instead of holding
    // the phase back, and the threads that run share the agents evenly. Each
    // agent's results depend on the agent alone, not on the run or the batch
    // (whose query and sampler only hold scratch state).
    static constexpr int kAgentRun = 8;
    const int* agents;
    int agentCount;
    alignas(64) std::atomic<int> cursor;

    template <void (*Body)(Context&, unsigned, const Slice&)> static void ClaimRuns(void* data, unsigned batch)
    {
        Context& ctx = *static_cast<Context*>(data);
        for (;;)
        {
            const int start = ctx.cursor.fetch_add(kAgentRun, std::memory_order_relaxed);
            if (start >= ctx.agentCount)
                return;
            const Slice run{ctx.agents + start, std::min(kAgentRun, ctx.agentCount - start)};
            Body(ctx, batch, run);
        }
    }

    static void CheckPathValidity(Context& ctx, unsigned batch, const Slice& slice);
    static void FindNeighbours(Context& ctx, unsigned batch, const Slice& slice);
    static void Steering(Context& ctx, unsigned batch, const Slice& slice);
    static void PlanVelocity(Context& ctx, unsigned batch, const Slice& slice);
    static void Integrate(Context& ctx, unsigned batch, const Slice& slice);
    static void MoveAgents(Context& ctx, unsigned batch, const Slice& slice);
    // The path-planning job's data: its batches split the planned searches.
    struct Plan
    {
        CrowdManager* crowd;
        int batches;
    };
    static void PlanPathsJob(void* data, unsigned batch);
};
