// 20000 blocks of 40 to 96 bytes (skeletons, poses, axes arrays) taken from
// one blob allocator and released all at once, beside glibc malloc of the
// same sizes and a free of each, in the same iteration. "ratio" is engine
// time / malloc time; the aim is within 0.5 (a bump beats a general heap).
#include "Runtime/Animation/AnimationBlobAllocator.h"

#include "Tests/Benchmark/BenchmarkPeer.h"

#include <benchmark/benchmark.h>

#include <cstdlib>
#include <vector>

namespace
{
void BM_BlobAllocator_20000Blocks(benchmark::State& state)
{
    const int kCount = 20000;
    const size_t kSizes[4] = {40, 16, 96, 48};
    std::vector<void*> blocks(kCount);
    const bench::BesideSeconds seconds = bench::TimeBeside(
        state,
        [&]
        {
            AnimationBlobAllocator allocator;
            allocator.ReserveBlock(kCount * 96);
            for (int i = 0; i < kCount; ++i)
                blocks[size_t(i)] = allocator.Allocate(kSizes[i % 4], 16);
            benchmark::DoNotOptimize(blocks.data());
            allocator.FreeAllBlocks();
        },
        [&]
        {
            for (int i = 0; i < kCount; ++i)
                blocks[size_t(i)] = std::malloc(kSizes[i % 4]);
            benchmark::DoNotOptimize(blocks.data());
            for (void* block : blocks)
                std::free(block);
        });
    bench::ReportRatio(state, seconds, "malloc", 0.5);
    state.counters["blocks"] = double(kCount);
}
BENCHMARK(BM_BlobAllocator_20000Blocks)->Unit(benchmark::kMicrosecond);
} // namespace
