// The crowd's update on the job system beside a plain serial loop over the
// same agents: seek the target, brute-force separation, an Euler step. The
// crowd does more (corridors, neighbours by grid, sampled avoidance,
// collisions), so the aim allows it twice the time.
// The aim stays missed by the crowd's design (about 2.8 with part of the
// machine free and 3.0 with all of it loaded; 3.1 and 4.4 before the sampler
// swept four circles at once and the queries stopped looking polygons up
// again). Every update each agent pulls its corridor for its next corners
// twice, to steer and after moving, and where the way ahead is straight that
// walks the whole corridor (FindStraightPath and PortalPointsOfLink, 16% of
// the samples); it scores 11 to 66 sampled velocities against each neighbour
// and wall it keeps (the sampler, 14%), casts up to three rays to choose and
// take a shortcut (Raycast and IntersectSegmentPolygon2D, 13%), finds its
// neighbours in the grid (10%) and refreshes its walls from the local
// neighbourhood (7%). The main thread plans the 1,000 paths of the first
// update alone (7% of the samples, but a third of the updates' time when
// workers are free) and waits out each of six job phases (WaitForJobGroup and
// the scheduler, 18%). The peer (7% of the samples) does none of that.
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
