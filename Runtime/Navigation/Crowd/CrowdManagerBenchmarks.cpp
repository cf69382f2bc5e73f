// The crowd's update on the job system beside a plain serial loop over the
// same agents: seek the target, brute-force separation, an Euler step. The
// crowd does more (corridors, neighbours by grid, sampled avoidance,
// collisions), so the aim allows it twice the time.
// Twelve runs of each beside each other on the 15-core machine at a load of
// 10 to 11: median 1.52 (1.10 to 1.87), from 2.47 (1.31 to 3.35) before the
// workers searched the first update's 1,000 paths ahead of the slot (a
// third of the updates' time when they ran on the main thread alone),
// collisions read agents packed, measured velocities lost their job phase
// and steering reused the corners the last move found (the corridor was
// pulled twice an update). In instructions (callgrind, threads run one at a
// time) the crowd is 3.9 times the peer, from 4.3. Of the crowd's
// instructions: neighbours found in the grid and walls refreshed from the
// local neighbourhood 25% (the walls 14%), rays cast to choose and take
// shortcuts 22%, the sampler scoring 11 to 66 velocities against each
// neighbour and wall 19%, the corners pulled after moving 11% (where the way
// ahead is straight that walks the whole corridor), the first update's
// searches 10%, workers looking for jobs 8%; the main thread's own work
// (adding the agents and their targets, collisions, the grid) 4%. Each of
// five job phases ends when its last agent is done; the phases' jobs take
// the agents eight at a time from one cursor, so that a worker that starts
// late (busy elsewhere, asleep, or not yet given a core) finds less to do
// instead of holding its sixteenth of the agents while the others wait, and
// the waiting thread runs agents until none are left. At a load of 20 to 24
// on the 15-core machine, runs beside the build before that change: median
// 1.12 to 1.76 from 1.51 to 2.18 (the table's 3.12 was measured with
// the fixed batches); pinned to 4 cores (14 workers on them) 1.68 to 2.18,
// from 2.52 to 2.66. What load still costs is a worker losing its core in
// the middle of its eight agents. The peer does none of that work.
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
