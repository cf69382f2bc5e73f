// Halving a 1024 x 1024 RGBA8 image in place beside the resizer's box
// filter to 512 x 512.
#include "Runtime/GI/Enlighten/AlbedoImageOperations.h"
#include "Tests/Benchmark/BenchmarkPeer.h"

#include <benchmark/benchmark.h>
#include <stb/stb_image_resize.h>

#include <random>
#include <vector>

namespace
{
constexpr int kHalvingSize = 1024;

void BM_HalveAlbedoImage(benchmark::State& state)
{
    // The source holds 1024 * 1024 * 4 = 4,194,304 bytes, and halving both sides leaves a quarter
    // of that, 1,048,576, for the resizer's output.
    std::vector<uint8_t> source(size_t(kHalvingSize) * kHalvingSize * 4);
    // A fixed seed gives the same pixel bytes on each run, so timings compare like with like.
    std::mt19937 rng(5);
    for (uint8_t& b : source)
        b = uint8_t(rng());
    std::vector<uint8_t> work(source.size());
    std::vector<uint8_t> peerOut(source.size() / 4);
    auto engine = [&]
    {
        // The copy stands for the work buffer the operation fills first.
        std::copy(source.begin(), source.end(), work.begin());
        HalveImageInPlace(work.data(), kHalvingSize, kHalvingSize);
        // Without these two calls the optimiser could drop the halving, as nothing reads its
        // result.
        benchmark::DoNotOptimize(work.data());
        benchmark::ClobberMemory();
    };
    auto peer = [&]
    {
        // The strides are in bytes: 4096 for a source row and 2048 for a row of the 512-texel
        // result.
        stbir_resize_uint8_generic(source.data(), kHalvingSize, kHalvingSize, kHalvingSize * 4, peerOut.data(),
                                   kHalvingSize / 2, kHalvingSize / 2, kHalvingSize * 2, 4, STBIR_ALPHA_CHANNEL_NONE, 0,
                                   STBIR_EDGE_CLAMP, STBIR_FILTER_BOX, STBIR_COLORSPACE_LINEAR, nullptr);
        benchmark::DoNotOptimize(peerOut.data());
        benchmark::ClobberMemory();
    };
    const bench::BesideSeconds seconds = bench::TimeBeside(state, engine, peer);
    bench::ReportRatio(state, seconds, "stb_image_resize box filter", 1.5);
}
} // namespace

BENCHMARK(BM_HalveAlbedoImage)->Unit(benchmark::kMillisecond);
