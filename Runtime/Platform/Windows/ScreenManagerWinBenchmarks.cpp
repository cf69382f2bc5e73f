// The nearest list entry for 100,000 requests over a 40-mode list, the
// engine's FindBestResolutionIndex beside std::min_element over the same
// scores; "ratio" is engine time / peer time. Aim: at most 1.2.
#include "Runtime/Platform/Windows/ScreenManagerWin.h"
#include "Tests/Benchmark/BenchmarkPeer.h"

#include <benchmark/benchmark.h>

#include <algorithm>
#include <array>
#include <cstdlib>
#include <vector>

namespace
{
constexpr double kNearestAim = 1.2;
constexpr int kCalls = 100000;
constexpr int kModes = 40;

struct Request
{
    int width, height;
    bool fullscreen;
};

void BM_FindBestResolutionIndex(benchmark::State& state)
{
    WinScreenSetup setup;
    // Both penalties in the peer compare entries with this desktop. Entry 24 (1792 x 1056) is the
    // last below it both ways; entry 25 (1840 x 1080) equals its height, so it is penalised for a
    // window but not for full screen.
    setup.desktopWidth = 1920;
    setup.desktopHeight = 1080;
    std::vector<ResolutionModes> list;
    for (int i = 0; i < kModes; ++i)
    {
        // Landscape sizes, the last few portrait, as a monitor lists them.
        const int w = 640 + 48 * i, h = 480 + 24 * i;
        list.push_back(i < kModes - 4 ? ResolutionModes{w, h, {{60, 32}}} : ResolutionModes{h, w, {{60, 32}}});
    }
    setup.SetResolutionListForTests(list);
    std::vector<Request> requests;
    // Built by formula, so both sides search for the same sizes: widths 400 to 2599, heights 300
    // to 1599, every fourth request full screen.
    for (int i = 0; i < kCalls; ++i)
        requests.push_back({400 + (i * 37) % 2200, 300 + (i * 53) % 1300, (i & 3) == 0});

    const int desktopWidth = setup.desktopWidth, desktopHeight = setup.desktopHeight;
    const bench::BesideSeconds seconds = bench::TimeBeside(
        state,
        [&]
        {
            int64_t sum = 0;
            for (const Request& r : requests)
                sum += setup.FindBestResolutionIndex(r.width, r.height, r.fullscreen);
            // Using the sum keeps the compiler from dropping the lookups.
            benchmark::DoNotOptimize(sum);
        },
        [&]
        {
            int64_t sum = 0;
            std::array<long long, kModes> scores;
            for (const Request& r : requests)
            {
                for (int i = 0; i < kModes; ++i)
                {
                    const int w = list[i].width, h = list[i].height;
                    long long d = std::llabs((long long)r.width - w) + std::llabs((long long)r.height - h);
                    if (r.fullscreen)
                    {
                        // A factor leaves an exact match at 0 even above the desktop size; the
                        // windowed penalty is added, so it counts against an exact match too.
                        if (w > desktopWidth || h > desktopHeight)
                            d *= 8;
                    }
                    else if (!(w < desktopWidth && h < desktopHeight))
                        d += 1048576;
                    // Comes last, so it multiplies the windowed penalty as well.
                    if (h > w)
                        d *= 16;
                    scores[i] = d;
                }
                // The first of equal scores wins. A 1000 x 700 window gets entry 8 (1024 x 672) at
                // 24 + 28 = 52, ahead of entry 7 (976 x 648) at 24 + 52 = 76.
                sum += std::min_element(scores.begin(), scores.end()) - scores.begin();
            }
            benchmark::DoNotOptimize(sum);
        });
    bench::ReportRatio(state, seconds, "std::min_element over the scores", kNearestAim);
    state.SetItemsProcessed(int64_t(state.iterations()) * kCalls);
}
BENCHMARK(BM_FindBestResolutionIndex);
} // namespace
