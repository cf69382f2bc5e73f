// Halving a large RGBA32 image: the bilinear blit against the resizer's own
// 8-bit entry point on the same pixels.
#include "Runtime/Textures/Image.h"
#include "Tests/Benchmark/BenchmarkPeer.h"

#include <benchmark/benchmark.h>
#include <stb/stb_image_resize.h>

#include <random>

namespace
{
constexpr int kBlitSourceSize = 2048;
constexpr int kBlitDestinationSize = 1024;

// Source and destinations share one format, so the blit converts no rows and the timing covers the
// scaling kernel alone. Each side writes its own output image.
struct BlitFixture
{
    Image source{kBlitSourceSize, kBlitSourceSize, kTexFormatRGBA32};
    Image engineOut{kBlitDestinationSize, kBlitDestinationSize, kTexFormatRGBA32};
    Image peerOut{kBlitDestinationSize, kBlitDestinationSize, kTexFormatRGBA32};

    BlitFixture()
    {
        // The fixed seed gives each run the same pixels.
        std::mt19937 rng(11);
        uint8_t* p = source.GetImageData();
        for (int i = 0; i < kBlitSourceSize * source.GetRowBytes(); ++i)
            p[i] = uint8_t(rng());
    }
};

void BM_BilinearBlitHalvesRGBA32(benchmark::State& state)
{
    // Static, so the images are allocated and filled once, outside the timed lambdas, even if the
    // function is entered again.
    static BlitFixture f;
    auto runEngine = [&]
    {
        f.engineOut.BlitImage(f.source, ImageReference::kBlitBilinear);
        // Together with ClobberMemory this keeps the compiler from dropping pixel writes that
        // nothing reads.
        benchmark::DoNotOptimize(f.engineOut.GetImageData());
        benchmark::ClobberMemory();
    };
    auto runPeer = [&]
    {
        // The final 4 is the channel count. The two outputs are not compared, only the times.
        stbir_resize_uint8(f.source.GetImageData(), kBlitSourceSize, kBlitSourceSize, f.source.GetRowBytes(),
                           f.peerOut.GetImageData(), kBlitDestinationSize, kBlitDestinationSize,
                           f.peerOut.GetRowBytes(), 4);
        benchmark::DoNotOptimize(f.peerOut.GetImageData());
        benchmark::ClobberMemory();
    };
    const bench::BesideSeconds seconds = bench::TimeBeside(state, runEngine, runPeer);
    bench::ReportRatio(state, seconds, "stb_image_resize", 1.0);
    // Items are destination pixels, 1024 x 1024 per iteration.
    state.SetItemsProcessed(int64_t(state.iterations()) * kBlitDestinationSize * kBlitDestinationSize);
}
BENCHMARK(BM_BilinearBlitHalvesRGBA32)->Unit(benchmark::kMillisecond);
} // namespace
