// Culling 100,000 script spheres against a camera frustum and three distance
// bands: the culling group's jobs on four workers against a scalar GLM loop
// on one thread doing the same plane and band tests sphere by sphere.
#include "Runtime/Core/Jobs/JobFence.h"
#include "Runtime/Core/Jobs/JobSystem.h"
#include "Runtime/Rendering/CullingGroup.h"
#include "Runtime/Rendering/CullingParameters.h"
#include "Runtime/Rendering/ProjectionServices.h"
#include "Tests/Benchmark/BenchmarkPeer.h"

#include <benchmark/benchmark.h>
#include <glm/glm.hpp>

#include <random>
#include <vector>

namespace
{
constexpr uint32_t kSphereCount = 100000;
// Ascending, as SetBoundingDistances demands, and finite at the end, so a sphere wholly past 150
// gets band 3 and is not visible.
const float kDistances[3] = {20.0f, 60.0f, 150.0f};

struct SphereFixture
{
    std::vector<CullingSphere> spheres;
    std::vector<uint8_t> peerStates;
    CullingParameters culling;
    std::vector<glm::vec4> planes;
    // Created by MakeGroup and handed to DestroyGroup at the end of the benchmark. It points into
    // spheres, which must not be resized meanwhile.
    CullingGroup* group = nullptr;

    SphereFixture() : spheres(kSphereCount), peerStates(kSphereCount)
    {
        std::mt19937 rng(11);
        std::uniform_real_distribution<float> pos(-200.0f, 200.0f), radius(0.1f, 4.0f);
        for (CullingSphere& s : spheres)
            s = CullingSphere{pos(rng), pos(rng), pos(rng), radius(rng)};
        Matrix4x4f projection;
        projection.SetPerspective(75.0f, 1.7f, 0.3f, 250.0f);
        Plane frustum[kPlaneFrustumNum];
        ExtractProjectionPlanes(projection, frustum);
        for (int i = 0; i < kPlaneFrustumNum; ++i)
        {
            culling.cullingPlanes[i] = frustum[i];
            planes.emplace_back(frustum[i].normal.x, frustum[i].normal.y, frustum[i].normal.z, frustum[i].distance);
        }
        culling.cullingPlaneCount = kPlaneFrustumNum;
    }

    void MakeGroup()
    {
        CullingGroupScriptingHooks none;
        SetCullingGroupScriptingHooks(&none);
        group = new (kMemCulling, 16, __FILE__, __LINE__) CullingGroup();
        // The handle is 0 because the vector, not a garbage collector, keeps the array alive.
        group->SetBoundingSpheres(spheres.data(), kSphereCount, 0);
        group->SetBoundingDistances(kDistances, 3);
        group->SetTargetCamera(1);
    }

    void Peer()
    {
        // The origin, which is also the reference point a new group starts with.
        const glm::vec3 reference(0.0f);
        float squared[3];
        for (int d = 0; d < 3; ++d)
            squared[d] = kDistances[d] * kDistances[d];
        for (uint32_t i = 0; i < kSphereCount; ++i)
        {
            const glm::vec3 centre(spheres[i].x, spheres[i].y, spheres[i].z);
            const float r = spheres[i].radius;
            const glm::vec3 offset = centre - reference;
            // Counting the squared distances below m gives the band without a square root. A
            // sphere 70 away with radius 2 has m = 4900 - 4 = 4896, which exceeds 400 and 3600 but
            // not 22500, so its band is 2.
            const float m = glm::dot(offset, offset) - r * r;
            int band = 0;
            for (float d : squared)
                band += d < m ? 1 : 0;
            bool visible = true;
            for (const glm::vec4& p : planes)
                visible = visible && glm::dot(glm::vec3(p), centre) + p.w >= -r;
            if (band >= 3)
                visible = false;
            peerStates[i] = uint8_t(band | (visible ? 0x80 : 0));
        }
    }
};

void BM_CullingGroup100kSpheres(benchmark::State& state)
{
    CreateJobQueueWithWorkers(4);
    // Static, so the spheres are built once however often the benchmark function is called, and so
    // the two captureless lambdas can name it.
    static SphereFixture f;
    f.MakeGroup();
    auto engine = []
    {
        CullingGroupCullInputs inputs;
        inputs.culling = &f.culling;
        inputs.cameraID = 1;
        JobGroupID fence;
        // Scheduling directly leaves event sending out of the measured time; a false return means
        // there is no job to wait for.
        if (GetCullingGroupManager().ScheduleCulling(inputs, fence))
            WaitForJobGroupAndClear(fence);
        benchmark::DoNotOptimize(f.group->GetCurrentState()[kSphereCount - 1]);
        benchmark::ClobberMemory();
    };
    auto peer = []
    {
        f.Peer();
        benchmark::DoNotOptimize(f.peerStates[kSphereCount - 1]);
        benchmark::ClobberMemory();
    };
    const bench::BesideSeconds seconds = bench::TimeBeside(state, engine, peer);
    bench::ReportRatio(state, seconds, "scalar GLM loop, one thread", 0.4);
    // The group goes first, while the job queue and the hooks it gives handles back through still
    // exist.
    GetCullingGroupManager().DestroyGroup(f.group);
    f.group = nullptr;
    SetCullingGroupScriptingHooks(nullptr);
    DestroyJobQueue();
}
} // namespace

BENCHMARK(BM_CullingGroup100kSpheres);
