// Light lists for 10,000 renderers and 64 point lights: the engine's blocks
// on four job queue workers against one serial loop over the renderers that
// sorts each list with std::sort.
#include "Runtime/Core/Allocator/MemoryMacros.h"
#include "Runtime/Core/Jobs/JobFence.h"
#include "Runtime/Core/Jobs/JobSystem.h"
#include "Runtime/Lighting/LightCulling.h"
#include "Runtime/Lighting/ObjectLightLists.h"
#include "Runtime/Lighting/SharedLightData.h"
#include "Tests/Benchmark/BenchmarkPeer.h"

#include <benchmark/benchmark.h>

#include <algorithm>
#include <random>
#include <vector>

namespace
{
// 10,000 renderers against 64 lights make 640,000 pairs to judge in one pass.
constexpr int kRenderers = 10000;
constexpr int kLights = 64;

// Lights and renderers are strewn over a cube 200 units wide. A light of range 25 fills under 1%
// of it (about 65,000 of 8,000,000 cubic units), so rejecting pairs is the bulk of the work and
// the lists stay short.
struct Fixture
{
    ActiveLights lights;
    std::vector<LightListRenderer> renderers;

    Fixture() : renderers(kRenderers)
    {
        // A fixed seed, so that repeated runs measure the same scene.
        std::mt19937 rng(9);
        std::uniform_real_distribution<float> coordinate(-100.0f, 100.0f);
        for (int i = 0; i < kLights; ++i)
        {
            SharedLightData* d = QUELT_NEW(SharedLightData, kMemVertexData)();
            d->m_Range = 25.0f;
            const Vector3f p(coordinate(rng), coordinate(rng), coordinate(rng));
            Matrix4x4f at;
            at.SetTranslate(p);
            // The transform is a pure move, so its inverse is the move by -p and no general
            // inversion is needed.
            Matrix4x4f back;
            back.SetTranslate(-p);
            d->UpdateMatrices(at, back);
            ActiveLight& r = lights.lights.emplace_back();
            r.lightData = d; // the list's one reference
            r.lightType = kLightPoint;
            r.cullingMask = 0xFFFFFFFFu;
            r.position = p;
            r.range = d->m_Range;
            // The second argument is the half size: the box reaches one range from the center on
            // each axis.
            r.bounds = AABB(p, Vector3f(r.range, r.range, r.range));
            r.luminance = d->GetLuminance();
            // Lights 0, 8, ... 56 get mode 1, eight in all.
            r.renderMode = i % 8 == 0 ? 1 : 0;
        }
        // The records are point lights throughout, so this one group count covers the whole array.
        // It must equal the number of records added above.
        lights.onScreenPointCount = kLights;
        for (LightListRenderer& r : renderers)
        {
            const Vector3f p(coordinate(rng), coordinate(rng), coordinate(rng));
            r.worldMatrix.SetTranslate(p);
            r.localAABB = AABB(Vector3f(0, 0, 0), Vector3f(1, 1, 1));
            r.worldAABB = AABB(p, Vector3f(1, 1, 1));
        }
    }
};

void BM_ObjectLightLists(benchmark::State& state)
{
    CreateJobQueueWithWorkers(4);
    // The library may enter this function several times while it settles the iteration count; the
    // static scene is built on the first entry and kept.
    static Fixture* f = new Fixture();
    ObjectLightListsInput input;
    input.renderers = f->renderers.data();
    input.rendererCount = f->renderers.size();
    input.lights = &f->lights;
    ObjectLightLists engineOut;
    dynamic_array<LightListPair> peerPairs;
    dynamic_array<int32_t> peerOffsets;
    auto engine = [&]
    {
        JobGroupID fence;
        ScheduleObjectLightLists(fence, input, engineOut);
        // The wait is part of the timed work, so the combine step is measured along with the
        // blocks.
        WaitForJobGroupAndClear(fence);
        benchmark::DoNotOptimize(engineOut.pairs.data());
    };
    auto peer = [&]
    {
        // CollectObjectLights appends, so without this each round would add its pairs behind those
        // of the last.
        peerPairs.clear();
        peerOffsets.resize_uninitialized(f->renderers.size() + 1);
        for (size_t i = 0; i < f->renderers.size(); ++i)
        {
            peerOffsets[i] = int32_t(peerPairs.size());
            CollectObjectLights(f->lights, f->renderers[i], false, peerPairs);
        }
        // The closing offset gives the last renderer an end as well.
        peerOffsets[f->renderers.size()] = int32_t(peerPairs.size());
        benchmark::DoNotOptimize(peerPairs.data());
    };
    const bench::BesideSeconds seconds = bench::TimeBeside(state, engine, peer);
    state.counters["workers"] = double(GetJobQueueThreadCount());
    bench::ReportRatio(state, seconds, "serial loop with std::sort", 0.5);
}
} // namespace

BENCHMARK(BM_ObjectLightLists)->Unit(benchmark::kMillisecond);
