// The vertices of 1,000 terrain patches (289 each: position, normal, UV at a
// 32-byte stride) written by Heightmap::FillPatchVertices beside the same
// loop with GLM over a plain float grid of the world heights (the Sobel
// normal and the UV), in the same iteration. "ratio" is engine time / GLM
// time; the aim is at most 1.5.
#include "Runtime/Objects/ObjectModelTestSetUp.h"
#include "Runtime/Terrain/TerrainData.h"

#include "Tests/Benchmark/BenchmarkPeer.h"

#include <benchmark/benchmark.h>
#include <glm/glm.hpp>

#include <algorithm>
#include <random>
#include <vector>

namespace
{
void BM_FillPatchVertices_1000Patches(benchmark::State& state)
{
    EnsureObjectModelForTests();
    const int kSize = 513; // 32 x 32 patches at level 0
    const int kPatches = 1000;
    TerrainData* data =
        static_cast<TerrainData*>(Object::Produce(ClassID(TerrainData), 0, kMemBaseObject, kCreateObjectDefault));
    Heightmap& h = data->GetHeightmap();
    h.SetResolution(kSize);
    h.SetSize(Vector3f(1000, 200, 1000));
    std::mt19937 rng(11);
    std::uniform_real_distribution<float> unit(0.0f, 1.0f);
    std::vector<float> heights(size_t(kSize) * kSize);
    for (float& v : heights)
        v = unit(rng);
    h.SetHeights(0, 0, kSize, kSize, heights.data(), true);
    std::vector<float> grid(size_t(kSize) * kSize);
    for (int x = 0; x < kSize; ++x)
        for (int z = 0; z < kSize; ++z)
            grid[size_t(x) * kSize + size_t(z)] = h.GetHeight(x, z);
    const glm::vec3 scale(h.GetScale().x, h.GetScale().y, h.GetScale().z);
    std::vector<float> out(size_t(289) * 8), peer(size_t(289) * 8);
    const float inv = 1.0f / float(kSize - 1);
    const bench::BesideSeconds seconds = bench::TimeBeside(
        state,
        [&]
        {
            for (int p = 0; p < kPatches; ++p)
            {
                const int x = p % 32, z = (p / 32) % 32;
                h.FillPatchVertices(out.data(), 32, out.data() + 3, 32, out.data() + 6, 32, x, z, 0, nullptr);
                benchmark::DoNotOptimize(out.data());
            }
        },
        [&]
        {
            auto at = [&](int sx, int sz)
            {
                sx = std::clamp(sx, 0, kSize - 1);
                sz = std::clamp(sz, 0, kSize - 1);
                return grid[size_t(sx) * kSize + size_t(sz)];
            };
            for (int p = 0; p < kPatches; ++p)
            {
                const int px = p % 32, pz = (p / 32) % 32;
                for (int r = 0; r < 17; ++r)
                    for (int c = 0; c < 17; ++c)
                    {
                        const int X = 16 * px + r, Z = 16 * pz + c;
                        float* v = &peer[size_t(r * 17 + c) * 8];
                        const float gx = at(X + 1, Z - 1) + 2 * at(X + 1, Z) + at(X + 1, Z + 1) - at(X - 1, Z - 1) -
                                         2 * at(X - 1, Z) - at(X - 1, Z + 1);
                        const float gz = at(X - 1, Z + 1) + 2 * at(X, Z + 1) + at(X + 1, Z + 1) - at(X - 1, Z - 1) -
                                         2 * at(X, Z - 1) - at(X + 1, Z - 1);
                        const glm::vec3 n = glm::normalize(glm::vec3(-gx / scale.x, 8.0f, -gz / scale.z));
                        v[0] = float(X) * scale.x;
                        v[1] = at(X, Z);
                        v[2] = float(Z) * scale.z;
                        v[3] = n.x;
                        v[4] = n.y;
                        v[5] = n.z;
                        v[6] = float(X) * inv;
                        v[7] = float(Z) * inv;
                    }
                benchmark::DoNotOptimize(peer.data());
            }
        });
    bench::ReportRatio(state, seconds, "glm", 1.5);
    state.counters["patches"] = double(kPatches);
    DestroySingleObject(data);
}
BENCHMARK(BM_FillPatchVertices_1000Patches)->Unit(benchmark::kMillisecond);
} // namespace
