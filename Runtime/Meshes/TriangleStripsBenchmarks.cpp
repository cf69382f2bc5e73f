// One strip from a 100,000-triangle grid: the engine's strip builder against
// meshoptimizer's, with both strips' lengths beside the ratio. Aim: 5x. The
// builder tries three candidate strips from every starting face and tracks
// each forward twice, where meshoptimizer walks each face once.
#include "Runtime/Meshes/TriangleStrips.h"
#include "Tests/Benchmark/BenchmarkPeer.h"
#include "Tests/Support/Meshes/MeshFixtures.h"

#include <benchmark/benchmark.h>
#include <meshoptimizer.h>

#include <vector>

namespace
{
void BM_StripifyGrid(benchmark::State& state)
{
    // 250 x 200 quads: 100,000 triangles.
    static const MeshFixtureGeometry grid = MakeGridGeometry(250, 200);
    const std::vector<uint32_t>& indices = grid.indices;
    dynamic_array<uint32_t> strip;
    std::vector<uint32_t> peerStrip(meshopt_stripifyBound(indices.size()));
    size_t peerLength = 0;
    auto runEngine = [&]
    {
        Stripify(indices.data(), indices.size(), strip);
        benchmark::DoNotOptimize(strip.data());
    };
    auto runPeer = [&]
    {
        // No restart index: the strip is joined by degenerate triangles too.
        peerLength = meshopt_stripify(peerStrip.data(), indices.data(), indices.size(), grid.positions.size(), 0);
        benchmark::DoNotOptimize(peerStrip.data());
    };
    const bench::BesideSeconds seconds = bench::TimeBeside(state, runEngine, runPeer);
    bench::ReportRatio(state, seconds, "meshoptimizer", 5.0);
    state.counters["strip_length"] = double(strip.size());
    state.counters["peer_strip_length"] = double(peerLength);
    state.SetItemsProcessed(int64_t(state.iterations()) * int64_t(indices.size() / 3));
}
BENCHMARK(BM_StripifyGrid)->Unit(benchmark::kMillisecond);
} // namespace
