// UnpackFloats of 4 million 16-bit items into a float array, beside memcpy of
// the same 16 MB of output, in the same iteration. "ratio" is engine time /
// memcpy time; the aim is within 4.
#include "Runtime/Serialization/PackedBitVector.h"

#include "Tests/Benchmark/BenchmarkPeer.h"

#include <benchmark/benchmark.h>

#include <cstring>
#include <random>

namespace
{
void BM_UnpackFloats_4M_16Bit(benchmark::State& state)
{
    const int kCount = 4 * 1000 * 1000;
    dynamic_array<float> values(kMemTempAlloc);
    values.resize_uninitialized(kCount);
    std::mt19937 random(1);
    std::uniform_real_distribution<float> value(-100.0f, 100.0f);
    for (float& v : values)
        v = value(random);
    PackedFloatVector packed;
    packed.PackFloats(values.data(), 1, sizeof(float), kCount, 16, false);

    dynamic_array<float> out(kMemTempAlloc);
    out.resize_initialized(kCount, 0.0f);
    dynamic_array<float> peer(kMemTempAlloc);
    peer.resize_initialized(kCount, 0.0f);
    const bench::BesideSeconds seconds = bench::TimeBeside(
        state,
        [&]
        {
            packed.UnpackFloats(out.data(), 1, sizeof(float));
            benchmark::DoNotOptimize(out.data());
        },
        [&]
        {
            std::memcpy(peer.data(), values.data(), size_t(kCount) * sizeof(float));
            benchmark::DoNotOptimize(peer.data());
        });
    bench::ReportRatio(state, seconds, "memcpy", 4);
    state.counters["items"] = double(kCount);
}
BENCHMARK(BM_UnpackFloats_4M_16Bit)->Unit(benchmark::kMillisecond);
} // namespace
