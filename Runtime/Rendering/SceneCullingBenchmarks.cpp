// Culling 100,000 boxes: the scene culling jobs on four workers against a
// plain serial loop doing the same layer, plane and distance tests one box
// and one plane at a time.
#include "Runtime/Core/Jobs/JobFence.h"
#include "Runtime/Core/Jobs/JobSystem.h"
#include "Runtime/Rendering/BaseRenderer.h"
#include "Runtime/Rendering/SceneCulling.h"
#include "Tests/Benchmark/BenchmarkPeer.h"

#include <benchmark/benchmark.h>

#include <cmath>
#include <random>
#include <vector>

namespace
{
constexpr size_t kBoxCount = 100000;

class BenchRenderer : public BaseRenderer
{
public:
    BenchRenderer() : BaseRenderer(kRendererMesh) {}
    void Render(int, const ChannelAssigns&) override {}
    int GetLayer() const override { return 0; }
    int GetMaterialCount() const override { return 0; }
    PPtr<Quelt::Material> GetMaterial(int) const override { return PPtr<Quelt::Material>(); }
};

// Both sides read the same boxes and the same parameters. params points into nodes and bounds, so
// those vectors must not be resized once the constructor has run.
struct CullFixture
{
    BenchRenderer renderer;
    std::vector<SceneNode> nodes;
    std::vector<AABB> bounds;
    std::vector<uint32_t> layers;
    std::vector<int32_t> peerOut;
    SceneCullingParameters params;

    CullFixture() : nodes(kBoxCount), bounds(kBoxCount), layers(kBoxCount), peerOut(kBoxCount)
    {
        std::mt19937 rng(5);
        std::uniform_real_distribution<float> pos(-200.0f, 200.0f), ext(0.1f, 4.0f);
        for (size_t i = 0; i < kBoxCount; ++i)
        {
            nodes[i].renderer = &renderer;
            // The layer is stored twice: the jobs read it from the node, the serial loop from its
            // own flat array.
            nodes[i].layer = layers[i] = rng() % 32;
            bounds[i] = AABB(Vector3f(pos(rng), pos(rng), pos(rng)), Vector3f(ext(rng), ext(rng), ext(rng)));
        }
        Matrix4x4f projection;
        projection.SetPerspective(75.0f, 1.7f, 0.3f, 250.0f);
        Plane planes[kPlaneFrustumNum];
        ExtractProjectionPlanes(projection, planes);
        params.SetCullingPlanes(planes, kPlaneFrustumNum);
        // Bit 15 is clear, so boxes on layer 15 fail the mask test.
        params.cullingMask = 0xFFFF7FFFu;
        params.layerCull = kLayerCullSpherical;
        // Layers 0, 4, 8 and so on to 28 get 0, which the distance test treats as no limit.
        for (int i = 0; i < kCullingLayerCount; ++i)
            params.layerCullDistances[i] = i % 4 == 0 ? 0.0f : 120.0f;
        params.renderers[kDynamicRenderers] = RendererCullData{bounds.data(), nodes.data(), kBoxCount};
    }

    // Writes the kept indices to peerOut in ascending order and returns their number. kept never
    // passes i, so the output cannot overrun.
    size_t Peer()
    {
        size_t kept = 0;
        for (size_t i = 0; i < kBoxCount; ++i)
        {
            const uint32_t layer = layers[i];
            if ((params.cullingMask >> layer & 1u) == 0)
                continue;
            const AABB& box = bounds[i];
            bool inside = true;
            for (int p = 0; p < params.cullingPlaneCount && inside; ++p)
            {
                const Plane& plane = params.cullingPlanes[p];
                const float d = Dot(plane.normal, box.m_Center) + plane.distance;
                // r is the box's half size along the normal. With normal (1,0,0), distance 0,
                // centre x -3 and extent 2, d is -3 and r is 2, so d + r is -1 and the box is out.
                const float r = std::fabs(plane.normal.x) * box.m_Extent.x +
                                std::fabs(plane.normal.y) * box.m_Extent.y + std::fabs(plane.normal.z) * box.m_Extent.z;
                inside = d + r >= 0.0f;
            }
            if (!inside)
                continue;
            const float dist = params.layerCullDistances[layer];
            if (dist != 0.0f && SqrMagnitude(box.m_Center - params.position) > dist * dist)
                continue;
            peerOut[kept++] = int32_t(i);
        }
        return kept;
    }
};

void BM_SceneCulling100kBoxes(benchmark::State& state)
{
    CreateJobQueueWithWorkers(4);
    // Static, so the boxes are built once however often the benchmark function is entered, and the
    // lambdas can use f without capturing it.
    static CullFixture f;
    auto engine = []
    {
        CullResults results;
        results.sceneCullParameters = f.params;
        // The visible lists must exist before the jobs that fill them are scheduled. This
        // allocation is part of the timed work.
        results.AllocateVisibleLists(results.sceneCullParameters.renderers);
        ScheduleSceneCullingJobs(results, results.sceneCullParameters);
        // The wait comes before the list size is read and before results goes out of scope.
        WaitForJobGroupAndClear(results.sceneCullingFence);
        benchmark::DoNotOptimize(results.visibleLists[kDynamicRenderers].size);
    };
    auto peer = []
    {
        size_t kept = f.Peer();
        benchmark::DoNotOptimize(kept);
        // Makes the compiler treat the indices written to peerOut as used, so the stores are not
        // dropped.
        benchmark::ClobberMemory();
    };
    const bench::BesideSeconds seconds = bench::TimeBeside(state, engine, peer);
    bench::ReportRatio(state, seconds, "serial scalar loop", 0.4);
    DestroyJobQueue();
}
} // namespace

BENCHMARK(BM_SceneCulling100kBoxes);
