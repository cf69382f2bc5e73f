// The forward loop's pass-record sort on four workers against std::sort of
// the same records under the same order.
#include "Runtime/Core/Jobs/JobFence.h"
#include "Runtime/Core/Jobs/JobSystem.h"
#include "Runtime/Rendering/ForwardShaderRenderLoop.h"
#include "Tests/Benchmark/BenchmarkPeer.h"

#include <benchmark/benchmark.h>

#include <algorithm>
#include <random>
#include <vector>

namespace
{
constexpr size_t kRecords = 20000;

struct SortFixture
{
    std::vector<RenderObjectData> objects;
    // `shuffled` stays as built; both sides copy it into `work` before each sort, so neither is
    // handed already ordered input.
    std::vector<ForwardPassRecord> shuffled, work;

    SortFixture() : objects(kRecords), shuffled(kRecords)
    {
        std::mt19937 rng(11);
        for (size_t i = 0; i < kRecords; ++i)
        {
            RenderObjectData& o = objects[i];
            // Yields 2000, 2050, 2100 or 2150, so many records share a queue and later keys
            // matter.
            o.queueIndex = int16_t(2000 + int(rng() % 4) * 50);
            o.distance = -float(rng() % 4000) * 0.25f;
            o.lightmapIndices.index[0] = uint16_t(rng() % 8);
            // Only the first-pass bit is set, so pass index and light mode both read 0;
            // `objectIndex` must stay below `kRecords`.
            shuffled[i] = ForwardPassRecord{nullptr, int32_t(i), uint32_t(ForwardPassRecord::kFirstPassBit)};
        }
        std::shuffle(shuffled.begin(), shuffled.end(), rng);
    }
};

void BM_SortForwardPassRecords(benchmark::State& state)
{
    // Static, so it is built once and the captureless lambdas can use it.
    static SortFixture f;
    CreateJobQueueWithWorkers(4);
    auto engine = []
    {
        f.work = f.shuffled;
        JobGroupID fence;
        SortForwardPassRecords(f.work.data(), f.work.size(), f.objects.data(), true, true, fence);
        // Waiting inside the timed body counts the sort itself and keeps the next copy into `work`
        // from racing its jobs.
        WaitForJobGroupAndClear(fence);
        benchmark::DoNotOptimize(f.work.data());
    };
    auto peer = []
    {
        f.work = f.shuffled;
        // Same coarse-distance flag as the engine call.
        std::sort(f.work.begin(), f.work.end(), ForwardOpaqueLess{f.objects.data(), true});
        benchmark::DoNotOptimize(f.work.data());
    };
    const bench::BesideSeconds seconds = bench::TimeBeside(state, engine, peer);
    bench::ReportRatio(state, seconds, "std::sort", 0.7);
    DestroyJobQueue();
}
} // namespace

BENCHMARK(BM_SortForwardPassRecords)->UseRealTime();
