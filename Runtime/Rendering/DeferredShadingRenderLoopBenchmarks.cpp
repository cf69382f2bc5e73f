// The deferred loop's opaque-list sort on four workers against std::sort of
// the same records under the same order.
#include "Runtime/Core/Jobs/JobFence.h"
#include "Runtime/Core/Jobs/JobSystem.h"
#include "Runtime/Rendering/DeferredHelperPasses.h"
#include "Runtime/Rendering/DeferredShadingRenderLoop.h"
#include "Runtime/Rendering/RenderLoop.h"
#include "Tests/Benchmark/BenchmarkPeer.h"

#include <benchmark/benchmark.h>

#include <algorithm>
#include <random>
#include <vector>

namespace
{
constexpr size_t kDeferredRecords = 20000;

struct DeferredSortFixture
{
    std::vector<RenderObjectData> shuffled, work;

    // The fixed seed gives the same records in each process. Four queues (2000 to 2150), eight
    // lightmap indices and three batches over 20000 records leave many ties, so the comparison
    // often has to go on to its later keys.
    DeferredSortFixture() : shuffled(kDeferredRecords)
    {
        std::mt19937 rng(13);
        for (RenderObjectData& o : shuffled)
        {
            o.queueIndex = int16_t(2000 + int(rng() % 4) * 50);
            // Quarter steps from 0 down to -999.75; the nearer record has the greater value.
            o.distance = -float(rng() % 4000) * 0.25f;
            o.lightmapIndices.index[0] = uint16_t(rng() % 8);
            o.staticBatchIndex = int32_t(rng() % 3);
        }
    }
};

void BM_SortDeferredRenderObjects(benchmark::State& state)
{
    static DeferredSortFixture f;
    CreateJobQueueWithWorkers(4);
    auto engine = []
    {
        // The sort works in place, so each run starts again from the shuffled records. The peer
        // makes the same copy, which therefore weighs on both timings.
        f.work = f.shuffled;
        JobGroupID fence;
        ParallelSortRenderObjects(f.work.data(), f.work.data() + f.work.size(), f.work.size(), true, fence,
                                  [](const RenderObjectData& a, const RenderObjectData& b, bool frontToBack)
                                  { return CompareRenderObjectsDeferred(a, b, frontToBack); });
        // The jobs write into work, so they must be done before the run's time ends and the next
        // run overwrites the records.
        WaitForJobGroupAndClear(fence);
        benchmark::DoNotOptimize(f.work.data());
    };
    auto peer = []
    {
        f.work = f.shuffled;
        std::sort(f.work.begin(), f.work.end(),
                  [](const RenderObjectData& a, const RenderObjectData& b)
                  { return CompareRenderObjectsDeferred(a, b, true); });
        benchmark::DoNotOptimize(f.work.data());
    };
    const bench::BesideSeconds seconds = bench::TimeBeside(state, engine, peer);
    bench::ReportRatio(state, seconds, "std::sort", 0.6);
    DestroyJobQueue();
}
} // namespace

BENCHMARK(BM_SortDeferredRenderObjects)->UseRealTime();
