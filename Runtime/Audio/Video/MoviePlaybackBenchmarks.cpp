// One 640 x 480 4:2:0 picture converted into a bottom-up buffer of 32-bit
// pixels two ways: the movie's table conversion in 2 x 2 blocks, and a plain
// per-pixel float formula (BT.601 studio range, rounded and clamped);
// "ratio" is table time / float time. The two must agree within 2 per
// channel.
#include "Runtime/Audio/Video/MoviePlayback.h"
#include "Tests/Benchmark/BenchmarkPeer.h"

#include <benchmark/benchmark.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <vector>

namespace
{
// Both dimensions must stay even: the chroma planes are sized and strided with plain halves, so an
// odd value would leave the last column or row without a chroma sample.
constexpr int kMovieBenchWidth = 640;
constexpr int kMovieBenchHeight = 480;

// Expects `image` to point past the spare row and writes exactly width times height pixels from
// there.
void MovieBenchFloatConvert(const MoviePlayback::Planes& planes, uint32_t* image)
{
    for (int y = 0; y < kMovieBenchHeight; ++y)
    {
        // Source rows run top-down and the image bottom-up, so row 0 lands at pixel offset 479 *
        // 640 = 306560 and row 479 at offset 0.
        uint32_t* out = image + size_t(kMovieBenchHeight - 1 - y) * kMovieBenchWidth;
        const uint8_t* yr = planes.y + size_t(y) * planes.yStride;
        // Integer halving makes each 2 x 2 block share one chroma sample: rows 6 and 7 both read
        // chroma row 3.
        const uint8_t* ur = planes.u + size_t(y / 2) * planes.uvStride;
        const uint8_t* vr = planes.v + size_t(y / 2) * planes.uvStride;
        for (int x = 0; x < kMovieBenchWidth; ++x)
        {
            const float l = 1.164f * (float(yr[x]) - 16.0f);
            const float u = float(ur[x / 2]) - 128.0f;
            const float v = float(vr[x / 2]) - 128.0f;
            // Clamping has to come before the cast below, since converting a negative float to an
            // unsigned integer is undefined. Luma 0 with neutral chroma gives about -18.6 here.
            const float r = std::clamp(l + 1.596f * v, 0.0f, 255.0f);
            const float g = std::clamp(l - 0.391f * u - 0.813f * v, 0.0f, 255.0f);
            const float b = std::clamp(l + 2.018f * u, 0.0f, 255.0f);
            // The low byte (alpha) is kept. Adding 0.5 rounds to nearest, and the largest value,
            // 255.5, still truncates to 255, so no channel spills into its neighbour.
            out[x] = (out[x] & 0xFFu) | uint32_t(r + 0.5f) << 8 | uint32_t(g + 0.5f) << 16 | uint32_t(b + 0.5f) << 24;
        }
    }
}

void BM_MovieYUVToRGB640x480BesideAFloatFormula(benchmark::State& state)
{
    std::vector<uint8_t> y(size_t(kMovieBenchWidth) * kMovieBenchHeight),
        u(size_t(kMovieBenchWidth / 2) * (kMovieBenchHeight / 2)), v(u.size());
    // A fixed seed gives the same picture on every run.
    uint32_t seed = 12345;
    auto next = [&]
    {
        seed = seed * 1664525u + 1013904223u;
        // The top byte is taken because the low bits of a power-of-two modulus generator repeat
        // after short periods.
        return uint8_t(seed >> 24);
    };
    for (uint8_t& p : y)
        p = next();
    for (size_t i = 0; i < u.size(); ++i)
    {
        u[i] = next();
        v[i] = next();
    }
    const MoviePlayback::Planes planes{y.data(),
                                       u.data(),
                                       v.data(),
                                       kMovieBenchWidth,
                                       kMovieBenchWidth / 2,
                                       kMovieBenchWidth,
                                       kMovieBenchHeight,
                                       kMovieBenchWidth / 2,
                                       kMovieBenchHeight / 2};
    // One extra row holds the spare row, so both conversions get a pointer one row in.
    std::vector<uint32_t> ours(size_t(kMovieBenchWidth) * (kMovieBenchHeight + 1), 255u);
    std::vector<uint32_t> theirs(ours.size(), 255u);
    MoviePlayback::InitYUVTables();
    const bench::BesideSeconds seconds = bench::TimeBeside(
        state,
        [&]
        {
            MoviePlayback::ConvertYUVToImage(planes, 0, 0, kMovieBenchWidth, kMovieBenchHeight,
                                             ours.data() + kMovieBenchWidth);
            benchmark::DoNotOptimize(ours.data());
        },
        [&]
        {
            MovieBenchFloatConvert(planes, theirs.data() + kMovieBenchWidth);
            benchmark::DoNotOptimize(theirs.data());
        });
    // Starts at the spare row, so stray colour written there fails too; alpha is not compared.
    for (size_t i = 0; i < ours.size(); ++i)
        for (int shift : {8, 16, 24})
            if (std::abs(int((ours[i] >> shift) & 0xFF) - int((theirs[i] >> shift) & 0xFF)) > 2)
            {
                state.SkipWithError("the table conversion differs from the float formula");
                return;
            }
    bench::ReportRatio(state, seconds, "a per-pixel float formula", 0.5);
    state.SetItemsProcessed(int64_t(state.iterations()) * kMovieBenchWidth * kMovieBenchHeight);
}
BENCHMARK(BM_MovieYUVToRGB640x480BesideAFloatFormula)->Unit(benchmark::kMicrosecond);
} // namespace
