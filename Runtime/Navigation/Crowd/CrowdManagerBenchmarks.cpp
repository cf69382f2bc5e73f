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
// Why the row swings (1.29 in one table, 2.42 in the next): its ratio follows
// the cores the machine gives the crowd's 15 threads, while the peer's one
// thread needs one; the "cores" counter (the process's processor time over
// the crowd's time) shows it beside each ratio. Thirteen runs at loads of 21
// to 48: 1.35 to 2.94, with 8.6 cores giving 1.38, 5.4 to 5.7 giving 1.87 to
// 1.99, 4.3 to 4.9 giving 1.87 to 2.33 and 3.6 giving 2.90; ratio times cores
// stays at 8.7 to 11.8, the crowd's processor time over the peer's. Pinned
// (taskset) the row is stable on two cores: 4.54 to 4.65 in seven of eight
// runs (one 5.45 when they gave 1.6); on four, three runs gave 2.65 to 3.99.
// Before, a pinned run still made the player's 14 workers take turns on the
// given cores; the row's queue now has one worker less than the cores the
// process may run on (same ratio on two cores: 4.69 to 4.90 with 14 workers).
// A profile of a run at 3.6 cores (the peer 8%): the sampler 12%, rays 6% and
// the segment and polygon tests of rays and walls 10%, string pulling 7%,
// neighbours 6% and the grid 4%, waits for job groups 4%; no waste stands
// out, the crowd's extra work is its design.
#include "Runtime/Core/Jobs/JobSystem.h"
#include "Runtime/Core/Jobs/ProcessorCount.h"
#include "Runtime/Navigation/Crowd/CrowdManager.h"
#include "Tests/Benchmark/BenchmarkPeer.h"
#include "Tests/Support/Navigation/NavMeshTestMeshes.h"
#include "Tests/Support/Navigation/PlainCrowd.h"

#include <benchmark/benchmark.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <memory>
#include <ctime>
#include <sched.h>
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

// The player's queue counts the machine's cores; pinned to fewer (taskset),
// that many workers would take turns on them and the row would measure the
// scheduler. So the row's own queue has one worker less than the cores the
// process may run on, at most the player's count.
double ProcessCpuSeconds()
{
    timespec now;
    clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &now);
    return double(now.tv_sec) + 1e-9 * double(now.tv_nsec);
}

unsigned WorkersForCoresGiven()
{
    const unsigned player = CalculateJobQueueWorkerCount(systeminfo::GetPhysicalCoreCount());
    cpu_set_t given;
    if (sched_getaffinity(0, sizeof(given), &given) != 0)
        return player;
    const int cores = CPU_COUNT(&given);
    return std::min(player, cores > 1 ? unsigned(cores - 1) : 0u);
}

void BM_CrowdUpdateOf1000Agents(benchmark::State& state)
{
    static CrowdBenchFixture f;
    const bool ownQueue = !JobQueueExists();
    if (ownQueue)
        CreateJobQueueWithWorkers(WorkersForCoresGiven());
    // The process's processor time during the crowd's runs: divided by their
    // time, the cores the machine gave the crowd's threads (the peer's one
    // thread needs one), which is what the ratio follows under load.
    double crowdCpu = 0.0;
    auto engine = [&]
    {
        const double before = ProcessCpuSeconds();
        RunCrowd(f);
        crowdCpu += ProcessCpuSeconds() - before;
    };
    auto peer = [&] { RunPlain(f); };
    const bench::BesideSeconds seconds = bench::TimeBeside(state, engine, peer);
    bench::ReportRatio(state, seconds, "serial seek, brute-force separation, Euler step", 2.0);
    state.counters["cores"] = seconds.engine > 0.0 ? crowdCpu / seconds.engine : 0.0;
    state.counters["workers"] = double(GetJobQueueThreadCount());
    if (ownQueue)
        DestroyJobQueue();
}
BENCHMARK(BM_CrowdUpdateOf1000Agents)->Unit(benchmark::kMillisecond);
} // namespace
