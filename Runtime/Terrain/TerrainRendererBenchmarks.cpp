// The vertices of 1,000 terrain patches (289 each: position, normal, UV at a
// 32-byte stride) written by Heightmap::FillPatchVertices beside the same
// loop with GLM over a plain float grid of the world heights (the Sobel
// normal and the UV), in the same iteration. "ratio" is engine time / GLM
// time; the aim is at most 1.5.
//
// The height surface's frame on a hilly terrain: the patch selection, the
// one-level rule and the render walk of a camera walking 30 frames, with the
// vertices of every newly drawn patch written as the device path writes
// them. Two rows compare views of the same terrain: 5 m above the ground in
// the middle of a 1025 x 1025 terrain beside the view across it from a
// corner (aim: at most 3 times), and a 513 x 513 terrain seen from 5 m up
// in a 480-pixel-high viewport beside a 400-pixel one (aim: at most 2
// times). Counters: drawn patches per level, triangles and draw calls of the
// view's last frame (one per drawn patch and splat pass), before the render
// loops' frustum culling.
//
// The whole player draws the same views in Tools/bench.sh's terrain rows (the
// described game TerrainFrames, windowed under Xvfb, both views of a row in
// turns in one run). Measured on a shared 15-core machine (load average
// 15-24), Mesa's software rasteriser: near the ground 30-85 ms a frame, the
// view across 25-42 ms, ratios 1.18-2.57 over nine runs; the 513 terrain's
// 480-pixel camera beside a 400-pixel one 0.95-1.13. Here, 1.77-1.78 and
// 1.039-1.040 over three runs. The frames are the rasteriser's: the player's
// own code is under a twentieth of the near view's profile, and the draws
// stay few: near the ground 253 patches (of the 1,072 drawn here), 64 of
// grass and 13 of trees; across, 159 splat and 133 base map patches and 32
// of trees. Single frames of seconds near the ground come from Mesa's
// anisotropic sampling of the swaying grass (docs/Terrain.md), not from the
// patches: a round that meets one misses the whole player's aim.
#include "Runtime/Objects/ObjectModelTestSetUp.h"
#include "Runtime/Terrain/TerrainData.h"
#include "Runtime/Terrain/TerrainRenderer.h"

#include "Tests/Benchmark/BenchmarkPeer.h"

#include <benchmark/benchmark.h>
#include <glm/glm.hpp>

#include <algorithm>
#include <cmath>
#include <string>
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

// A terrain of rolling hills with a ripple over them.
TerrainData& HillyTerrain(int resolution, const Vector3f& size)
{
    TerrainData* data =
        static_cast<TerrainData*>(Object::Produce(ClassID(TerrainData), 0, kMemBaseObject, kCreateObjectDefault));
    Heightmap& h = data->GetHeightmap();
    h.SetResolution(resolution);
    h.SetSize(size);
    std::vector<float> heights(size_t(resolution) * size_t(resolution));
    for (int z = 0; z < resolution; ++z)
        for (int x = 0; x < resolution; ++x)
            heights[size_t(z) * size_t(resolution) + size_t(x)] =
                0.5f + 0.25f * std::sin(float(x) * 0.05f) * std::cos(float(z) * 0.07f) +
                0.1f * std::sin(float(x) * 0.31f + float(z) * 0.17f);
    h.SetHeights(0, 0, resolution, resolution, heights.data(), false);
    return *data;
}

struct TerrainView
{
    // Start and step of the camera, world units; the viewport's height.
    Vector3f start, step;
    float pixelHeight;
    bool aboveGround;
};

struct FrameCounts
{
    int drawnPerLevel[16] = {};
    double triangles = 0;
    double drawCalls = 0;
};

// One walk of 30 frames; the counts of its last frame.
FrameCounts WalkFrames(TerrainRenderer& renderer, TerrainData& data, const TerrainView& view)
{
    const float kPixelError = 5.0f;
    Heightmap& h = data.GetHeightmap();
    const Vector3f size = h.GetSize();
    std::vector<Quelt::Material*> noMaterials;
    std::vector<float> vertices(size_t(TerrainRenderer::kPatchVertexCount) * 8);
    FrameCounts counts;
    for (int frame = 0; frame < 30; ++frame)
    {
        Vector3f camera = view.start + view.step * float(frame);
        if (view.aboveGround)
            camera.y = h.GetInterpolatedHeight(camera.x / size.x, camera.z / size.z) + 5.0f;
        renderer.ComputeLOD(camera, 60.0f, 0.3f, view.pixelHeight, 0, kPixelError, 1000.0f);
        renderer.EnforceNeighbourLevels();
        counts = FrameCounts();
        for (int level = 0; level <= renderer.GetLevels(); ++level)
        {
            const int n = 1 << (renderer.GetLevels() - level);
            for (int z = 0; z < n; ++z)
                for (int x = 0; x < n; ++x)
                {
                    QuadTreeNode& node = *renderer.FindNode(x, z, level);
                    if (node.state != kNodeDrawn)
                        continue;
                    ++counts.drawnPerLevel[level];
                    // 512 triangles, 8 fewer for each stitched edge.
                    const int mask = renderer.ComputeNeighbourMask(node);
                    int stitched = 0;
                    for (int bit = 0; bit < 4; ++bit)
                        stitched += (mask >> bit & 1) == 0 ? 1 : 0;
                    counts.triangles += 512 - 8 * stitched;
                    counts.drawCalls += 1;
                    // What the device path writes for a patch drawn anew.
                    if (node.previousState != kNodeDrawn)
                        h.FillPatchVertices(vertices.data(), 32, vertices.data() + 3, 32, vertices.data() + 6, 32, x, z,
                                            level, nullptr);
                }
        }
        benchmark::DoNotOptimize(vertices.data());
        renderer.Render(nullptr, 0, false, 0, nullptr, noMaterials, nullptr);
    }
    return counts;
}

void ReportCounts(benchmark::State& state, const FrameCounts& counts, const std::string& prefix, int levels)
{
    for (int level = 0; level <= levels; ++level)
        state.counters[prefix + "L" + std::to_string(level)] = counts.drawnPerLevel[level];
    state.counters[prefix + "triangles"] = counts.triangles;
    state.counters[prefix + "draws"] = counts.drawCalls;
}

void TerrainViewsBeside(benchmark::State& state, int resolution, const Vector3f& size, const TerrainView& ours,
                        const TerrainView& peer, const char* peerName, double aim)
{
    EnsureObjectModelForTests();
    TerrainData& data = HillyTerrain(resolution, size);
    TerrainRenderer engineRenderer(data.GetInstanceID(), Vector3f(0, 0, 0));
    TerrainRenderer peerRenderer(data.GetInstanceID(), Vector3f(0, 0, 0));
    FrameCounts engineCounts, peerCounts;
    const bench::BesideSeconds seconds = bench::TimeBeside(
        state, [&] { engineCounts = WalkFrames(engineRenderer, data, ours); },
        [&] { peerCounts = WalkFrames(peerRenderer, data, peer); });
    bench::ReportRatio(state, seconds, peerName, aim);
    ReportCounts(state, engineCounts, "", engineRenderer.GetLevels());
    ReportCounts(state, peerCounts, "peer_", peerRenderer.GetLevels());
    DestroySingleObject(&data);
}

void BM_TerrainFrameNearTheGroundBesideTheViewAcross_1025(benchmark::State& state)
{
    const Vector3f size(1000, 100, 1000);
    const TerrainView near{Vector3f(500, 0, 480), Vector3f(0, 0, 1), 480, true};
    const TerrainView across{Vector3f(-200, 150, -200), Vector3f(1, 0, 1), 480, false};
    TerrainViewsBeside(state, 1025, size, near, across, "view across", 3.0);
}
BENCHMARK(BM_TerrainFrameNearTheGroundBesideTheViewAcross_1025)->Unit(benchmark::kMillisecond);

void BM_TerrainFrame480PixelsHighBeside400_513(benchmark::State& state)
{
    const Vector3f size(500, 60, 500);
    const TerrainView tall{Vector3f(250, 0, 240), Vector3f(0, 0, 1), 480, true};
    const TerrainView low{Vector3f(250, 0, 240), Vector3f(0, 0, 1), 400, true};
    TerrainViewsBeside(state, 513, size, tall, low, "400 pixels high", 2.0);
}
BENCHMARK(BM_TerrainFrame480PixelsHighBeside400_513)->Unit(benchmark::kMillisecond);
} // namespace
