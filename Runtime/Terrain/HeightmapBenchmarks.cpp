// 1,000,000 Heightmap::GetInterpolatedHeight calls at scattered points of a
// 513 x 513 terrain beside the same two-triangle interpolation done with GLM
// over a plain float array of the world heights, in the same iteration.
// "ratio" is engine time / GLM time; the aim is at most 1.5.
#include "Runtime/Objects/ObjectModelTestSetUp.h"
#include "Runtime/Terrain/TerrainData.h"

#include "Tests/Benchmark/BenchmarkPeer.h"

#include <benchmark/benchmark.h>
#include <glm/glm.hpp>

#include <random>
#include <vector>

namespace
{
void BM_GetInterpolatedHeight_1000000Points(benchmark::State& state)
{
    EnsureObjectModelForTests();
    const int kSize = 513;
    const size_t kCount = 1000000;
    TerrainData* data =
        static_cast<TerrainData*>(Object::Produce(ClassID(TerrainData), 0, kMemBaseObject, kCreateObjectDefault));
    Heightmap& h = data->GetHeightmap();
    h.SetResolution(kSize);
    h.SetSize(Vector3f(1000, 200, 1000));
    std::mt19937 rng(7);
    std::uniform_real_distribution<float> unit(0.0f, 1.0f);
    std::vector<float> heights(size_t(kSize) * kSize);
    for (float& v : heights)
        v = unit(rng);
    h.SetHeights(0, 0, kSize, kSize, heights.data(), true);
    // The peer's grid: world heights, x-major like the samples.
    std::vector<float> grid(size_t(kSize) * kSize);
    for (int x = 0; x < kSize; ++x)
        for (int z = 0; z < kSize; ++z)
            grid[size_t(x) * kSize + size_t(z)] = h.GetHeight(x, z);
    std::vector<glm::vec2> points(kCount);
    for (glm::vec2& p : points)
        p = glm::vec2(unit(rng), unit(rng));
    std::vector<float> out(kCount), peer(kCount);
    const float steps = float(kSize - 1);
    const bench::BesideSeconds seconds = bench::TimeBeside(
        state,
        [&]
        {
            for (size_t i = 0; i < kCount; ++i)
                out[i] = h.GetInterpolatedHeight(points[i].x, points[i].y);
            benchmark::DoNotOptimize(out.data());
        },
        [&]
        {
            for (size_t i = 0; i < kCount; ++i)
            {
                const glm::vec2 f = points[i] * steps;
                const glm::ivec2 c = glm::min(glm::ivec2(f), glm::ivec2(kSize - 2));
                const glm::vec2 t = f - glm::vec2(c);
                const float* row = &grid[size_t(c.x) * kSize + size_t(c.y)];
                const float h00 = row[0], h01 = row[1], h10 = row[kSize], h11 = row[kSize + 1];
                peer[i] = t.x > t.y ? h00 + (h10 - h00) * t.x + (h11 - h10) * t.y
                                    : h00 + (h01 - h00) * t.y + (h11 - h01) * t.x;
            }
            benchmark::DoNotOptimize(peer.data());
        });
    bench::ReportRatio(state, seconds, "glm", 1.5);
    state.counters["points"] = double(kCount);
    DestroySingleObject(data);
}
BENCHMARK(BM_GetInterpolatedHeight_1000000Points)->Unit(benchmark::kMillisecond);
} // namespace
