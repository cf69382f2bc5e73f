// The job queue beside oneTBB (Debian's libtbb-dev, benchmarks only) with the
// same number of threads, doing the same work: the queue's workers plus the
// waiting thread against a task arena of as many threads, the waiting one
// among them. Both count the processors the process may run on (its affinity
// mask), not those online. "ratio" is engine time / oneTBB time, with each
// side's time per run beside it; aim: 1.5x, and 3.5x for empty jobs: every
// worker takes from the one lock-free queue the job system is built on (a
// tagged compare-and-swap on a single head), where oneTBB gives each thread
// its own deque, and without work in the jobs that head is the whole cost.
//
// Empty jobs, where the time went (perf, 12 workers on 13 processors):
// before, the scheduling thread spent two thirds of its time in CreateGroup's
// pops from the shared pools (the exchange on a pool's head, which every
// worker's hand-back took away, and the first read of each record) and the
// workers over half of theirs racing for the queue's head. Now a thread that
// creates groups takes a pool's records a chain at a time into a cache of its
// own, and one worker at a time takes from the queue while the others wait
// awake for their turn. The profile is then the workers' waiting (their loop,
// the queue's emptiness check and yields, three quarters of the samples),
// the dequeue and the first read of the dequeued group (17%); the scheduling
// thread's own part is its stores into records a worker wrote last. Each job
// still moves its group, its record and the queue's head between caches,
// where oneTBB's tasks stay with the thread that spawned them until stolen.
//
// Last measured, interleaved with the build before these changes, six rounds
// each at 2 s, on the shared 15-core machine (13 processors allowed, load 19
// to 28): unpinned, empty jobs 2.66 to 3.08, median 2.91 (before 4.09 to
// 5.05, median 4.17); for-each 1.09 to 1.19 (before 1.10 to 1.18). Runs
// started with taskset did not stay pinned (other work on the machine reset
// every process's mask to keep two processors free), so no pinned figure is
// given. Tried and left out: a worker that returns its recycled records only
// before it sleeps (no change), and two or three workers at the head at once
// (between one and none). A wait that offered its processor after a while
// (instead of pausing) made neither row better.
#include "Runtime/Core/Jobs/JobBlocks.h"
#include "Runtime/Core/Jobs/JobQueue.h"
#include "Tests/Benchmark/BenchmarkPeer.h"

#include <benchmark/benchmark.h>
#include <tbb/blocked_range.h>
#include <tbb/parallel_for.h>
#include <tbb/task_arena.h>
#include <tbb/task_group.h>

#include <cmath>
#include <memory>
#include <sched.h>
#include <thread>
#include <vector>

namespace
{
constexpr double kAim = 1.5;
constexpr double kEmptyJobsAim = 3.5;
const char* const kPeer = "oneTBB";

// The processors this process may run on, as oneTBB counts them: on a
// pinned run the processors online would give the queue more workers than
// cores, and its side would time the scheduler's turns.
unsigned WorkerCount()
{
    unsigned processors = std::thread::hardware_concurrency();
    cpu_set_t set;
    CPU_ZERO(&set);
    if (sched_getaffinity(0, sizeof(set), &set) == 0 && CPU_COUNT(&set) > 0)
        processors = unsigned(CPU_COUNT(&set));
    return processors > 1 ? processors - 1 : 1;
}

template <typename Engine, typename Peer>
void RunBeside(benchmark::State& state, Engine engine, Peer peer, double aim = kAim)
{
    const bench::BesideSeconds seconds = bench::TimeBeside(state, engine, peer);
    bench::ReportRatio(state, seconds, kPeer, aim);
    state.counters["workers"] = WorkerCount();
    // Each side's time per run, to tell which side moved when the ratio does.
    const double runs = double(state.iterations());
    state.counters["engine_us"] = seconds.engine / runs * 1e6;
    state.counters["peer_us"] = seconds.peer / runs * 1e6;
}

void EmptyJob(void*) {}

void BM_TenThousandEmptyJobs(benchmark::State& state)
{
    const int kJobs = 10000;
    JobQueue queue(WorkerCount(), -1, JobQueue::kJobQueueFlagsDefault, "Benchmark Jobs", "Benchmark Worker");
    tbb::task_arena arena(int(WorkerCount()) + 1);
    std::vector<JobGroupID> ids(kJobs);
    RunBeside(
        state,
        [&]
        {
            for (int i = 0; i < kJobs; ++i)
                ids[i] = queue.ScheduleJob(&EmptyJob, nullptr, JobGroupID(), kNormalJobPriority);
            for (int i = 0; i < kJobs; ++i)
                queue.WaitForJobGroup(ids[i], false);
        },
        [&]
        {
            arena.execute(
                []
                {
                    tbb::task_group group;
                    for (int i = 0; i < kJobs; ++i)
                        group.run([] {});
                    group.wait();
                });
        },
        kEmptyJobsAim);
    state.SetItemsProcessed(int64_t(state.iterations()) * kJobs);
}
BENCHMARK(BM_TenThousandEmptyJobs)->Unit(benchmark::kMillisecond);

struct ForEachWork
{
    static const unsigned kItems = 1000000;
    std::vector<float> input;
    std::vector<float> output;
    BlockRange blocks[16];
    unsigned blockCount;
};

void ProcessBlock(void* userData, unsigned block)
{
    ForEachWork* work = static_cast<ForEachWork*>(userData);
    const BlockRange& range = work->blocks[block];
    const float* in = work->input.data();
    float* out = work->output.data();
    for (uint64_t i = range.startIndex; i < range.startIndex + range.rangeSize; ++i)
        out[i] = std::sqrt(in[i]) * 1.5f + in[i] * 0.25f;
}

void BM_ParallelForEachOfAMillionItems(benchmark::State& state)
{
    JobQueue queue(WorkerCount(), -1, JobQueue::kJobQueueFlagsDefault, "Benchmark Jobs", "Benchmark Worker");
    tbb::task_arena arena(int(WorkerCount()) + 1);
    auto work = std::make_unique<ForEachWork>();
    work->input.resize(ForEachWork::kItems);
    work->output.resize(ForEachWork::kItems);
    for (unsigned i = 0; i < ForEachWork::kItems; ++i)
        work->input[i] = float(i % 1000) * 0.5f;
    unsigned blocks = CalculateJobBlockCount(ForEachWork::kItems, 1024, WorkerCount());
    work->blockCount = SplitIntoJobBlocksOfCount(work->blocks, ForEachWork::kItems, blocks);
    RunBeside(
        state,
        [&]
        {
            JobGroupID id = queue.ScheduleJobsForEach(&ProcessBlock, work.get(), work->blockCount, nullptr,
                                                      JobGroupID(), kHighJobPriority);
            queue.WaitForJobGroup(id, false);
        },
        [&]
        {
            // oneTBB's own way: a range it splits as it sees fit.
            arena.execute(
                [&]
                {
                    tbb::parallel_for(tbb::blocked_range<unsigned>(0, ForEachWork::kItems),
                                      [&](const tbb::blocked_range<unsigned>& range)
                                      {
                                          const float* in = work->input.data();
                                          float* out = work->output.data();
                                          for (unsigned i = range.begin(); i != range.end(); ++i)
                                              out[i] = std::sqrt(in[i]) * 1.5f + in[i] * 0.25f;
                                      });
                });
        });
    benchmark::DoNotOptimize(work->output.data());
    state.counters["blocks"] = work->blockCount;
    state.SetItemsProcessed(int64_t(state.iterations()) * ForEachWork::kItems);
}
BENCHMARK(BM_ParallelForEachOfAMillionItems)->Unit(benchmark::kMillisecond);
} // namespace
