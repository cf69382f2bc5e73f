// The crowd's update on the job system beside a plain serial loop over the
// same agents: seek the target, brute-force separation, an Euler step. The
// crowd does more (corridors, neighbours by grid, sampled avoidance,
// collisions), so the aim allows it twice the time.
// The aim stays missed by the crowd's design: every agent scores 11 to 66
// sampled velocities against each neighbour and wall it keeps
// (ProcessPreparedSample, 15% of the run), finds its next corners by string
// pulling along its corridor every update (FindStraightPath and
// GetPortalPoints, 11%), casts a visibility ray to shorten the corridor
// (Raycast and IntersectSegmentPolygon2D, 10%), and the main thread waits
// out each of six job phases (WaitForJobGroup, 8%), on a machine where other
// work holds the workers. The peer does none of that.
#include "Runtime/Core/Jobs/JobSystem.h"
#include "Runtime/Navigation/Crowd/CrowdManager.h"
#include "Tests/Benchmark/BenchmarkPeer.h"
#include "Tests/Support/Navigation/NavMeshTestMeshes.h"
#include "Tests/Support/Navigation/PlainCrowd.h"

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
    PlainCrowd plain(0.3f, 2.0f);
    for (int i = 0; i < kAgents; ++i)
        plain.Add(f.starts[size_t(i)].data(), f.targets[size_t(i)].data());
    for (int u = 0; u < kUpdates; ++u)
        plain.Step(kDt);
    benchmark::DoNotOptimize(plain.agents[0].p[0]);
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
