// The crowd's update on the job system beside a plain serial loop over the
// same agents: seek the target, brute-force separation, an Euler step. The
// crowd does more (corridors, neighbours by grid, sampled avoidance,
// collisions), so the aim allows it twice the time.
#include "Runtime/Core/Jobs/JobSystem.h"
#include "Runtime/Navigation/Crowd/CrowdManager.h"
#include "Tests/Benchmark/BenchmarkPeer.h"
#include "Tests/Support/Navigation/NavMeshTestMeshes.h"

#include <benchmark/benchmark.h>

#include <array>
#include <cmath>
#include <memory>
#include <vector>

namespace
{
constexpr int kAgents = 1000;
constexpr int kUpdates = 100;
constexpr float kDt = 0.05f;

struct CrowdBenchFixture
{
    CrowdBenchFixture() : mesh(MakeNavMeshParams(8.0f, 1.0f, 0.3f, 0.4f))
    {
        NavBakeSettings cells;
        cells.cellSize = 1.0f;
        cells.tileSize = 8.0f;
        mesh.AddBaked(BakeNavMeshGrid({{0, 0, 48, 48, 0}}, {}, cells));
        for (int i = 0; i < kAgents; ++i)
        {
            const float x = 4.25f + 1.25f * float(i % 32), z = 4.25f + 1.25f * float(i / 32);
            starts.push_back({x, 0, z});
            targets.push_back({48 - x, 0, 48 - z});
        }
    }
    TestNavMesh mesh;
    std::vector<std::array<float, 3>> starts, targets;
};

void RunCrowd(CrowdBenchFixture& f)
{
    CrowdManager crowd;
    crowd.Init(kAgents);
    crowd.InitNavMesh(&f.mesh.Mesh(), nullptr, 3.0f, 4096);
    crowd.pathIterationsPerFrame = 1 << 20; // every agent gets its path in the first update
    CrowdAgentParams params;
    params.radius = 0.3f;
    params.maxSpeed = 2.0f;
    for (int i = 0; i < kAgents; ++i)
    {
        int h = -1;
        crowd.AddAgent(&h, f.starts[size_t(i)].data(), params);
        crowd.RequestMoveTarget(h, f.targets[size_t(i)].data());
    }
    for (int u = 0; u < kUpdates; ++u)
        crowd.Update(kDt);
    benchmark::DoNotOptimize(crowd.GetAgent(0)->position[0]);
}

void RunPlain(CrowdBenchFixture& f)
{
    struct Agent
    {
        float p[3], v[3];
    };
    std::vector<Agent> agents(kAgents);
    for (int i = 0; i < kAgents; ++i)
    {
        for (int k = 0; k < 3; ++k)
        {
            agents[size_t(i)].p[k] = f.starts[size_t(i)][size_t(k)];
            agents[size_t(i)].v[k] = 0;
        }
    }
    const float radius = 0.3f, speed = 2.0f, range = 2.5f * radius;
    for (int u = 0; u < kUpdates; ++u)
    {
        for (int i = 0; i < kAgents; ++i)
        {
            Agent& a = agents[size_t(i)];
            const float* t = f.targets[size_t(i)].data();
            float dx = t[0] - a.p[0], dz = t[2] - a.p[2];
            const float len = std::sqrt(dx * dx + dz * dz);
            if (len > 1e-4f)
            {
                dx = dx / len * speed;
                dz = dz / len * speed;
            }
            float sx = 0, sz = 0;
            for (int j = 0; j < kAgents; ++j)
            {
                if (j == i)
                    continue;
                const float ox = a.p[0] - agents[size_t(j)].p[0], oz = a.p[2] - agents[size_t(j)].p[2];
                const float q = ox * ox + oz * oz;
                if (q < 1e-5f || q > range * range)
                    continue;
                const float d = std::sqrt(q);
                const float w = (1 - (d / range) * (d / range)) / d;
                sx += ox * w;
                sz += oz * w;
            }
            a.v[0] = dx + sx;
            a.v[2] = dz + sz;
        }
        for (Agent& a : agents)
        {
            a.p[0] += a.v[0] * kDt;
            a.p[2] += a.v[2] * kDt;
        }
    }
    benchmark::DoNotOptimize(agents[0].p[0]);
}

void BM_CrowdUpdateOf1000Agents(benchmark::State& state)
{
    static CrowdBenchFixture f;
    const bool ownQueue = !JobQueueExists();
    if (ownQueue)
        CreateJobQueue();
    auto engine = [&] { RunCrowd(f); };
    auto peer = [&] { RunPlain(f); };
    const bench::BesideSeconds seconds = bench::TimeBeside(state, engine, peer);
    bench::ReportRatio(state, seconds, "serial seek, brute-force separation, Euler step", 2.0);
    state.counters["workers"] = double(GetJobQueueThreadCount());
    if (ownQueue)
        DestroyJobQueue();
}
BENCHMARK(BM_CrowdUpdateOf1000Agents)->Unit(benchmark::kMillisecond);
} // namespace
