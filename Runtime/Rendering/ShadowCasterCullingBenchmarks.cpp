// A directional light's shadow casters among 20,000 renderers: the caster
// culling jobs on four workers (planes, layers and the caster test) against
// one thread testing every box against the same planes with GLM.
#include "Runtime/Core/Jobs/JobSystem.h"
#include "Runtime/Lighting/SharedLightData.h"
#include "Runtime/Rendering/BaseRenderer.h"
#include "Runtime/Rendering/CullResults.h"
#include "Runtime/Rendering/ShadowCasterCulling.h"
#include "Runtime/Rendering/ShadowCullData.h"
#include "Tests/Benchmark/BenchmarkPeer.h"

#include <benchmark/benchmark.h>
#include <glm/glm.hpp>

#include <cmath>
#include <random>
#include <vector>

namespace
{
constexpr size_t kCasterCount = 20000;

// Stub with no materials and an empty Render; its one instance stands behind the whole set of
// nodes, so the boxes, not the renderers, tell the casters apart.
class CasterBenchRenderer : public BaseRenderer
{
public:
    CasterBenchRenderer() : BaseRenderer(kRendererMesh) {}
    void Render(int, const ChannelAssigns&) override {}
    int GetLayer() const override { return 0; }
    int GetMaterialCount() const override { return 0; }
    PPtr<Quelt::Material> GetMaterial(int) const override { return PPtr<Quelt::Material>(); }
};

// Holds the scene twice, as engine nodes and boxes and as GLM vectors, so both sides cull the same
// geometry. The nodes and the results filled from it point into this object, so it must stay at
// one address and outlive them.
struct CasterFixture
{
    CasterBenchRenderer renderer;
    std::vector<SceneNode> nodes;
    std::vector<AABB> bounds;
    std::vector<glm::vec3> centers, extents;
    std::vector<glm::vec4> planes;
    std::vector<int32_t> peerOut;
    SharedLightData light;
    ShadowCullData cull;
    Matrix4x4f worldToClip;
    Vector3f position{0, 2, -10};

    CasterFixture()
        : nodes(kCasterCount), bounds(kCasterCount), centers(kCasterCount), extents(kCasterCount), peerOut(kCasterCount)
    {
        std::mt19937 rng(11);
        std::uniform_real_distribution<float> pos(-120.0f, 120.0f), height(0.0f, 30.0f), ext(0.2f, 3.0f);
        for (size_t i = 0; i < kCasterCount; ++i)
        {
            nodes[i].renderer = &renderer;
            bounds[i] = AABB(Vector3f(pos(rng), height(rng), pos(rng)), Vector3f(ext(rng), ext(rng), ext(rng)));
            centers[i] = glm::vec3(bounds[i].m_Center.x, bounds[i].m_Center.y, bounds[i].m_Center.z);
            extents[i] = glm::vec3(bounds[i].m_Extent.x, bounds[i].m_Extent.y, bounds[i].m_Extent.z);
        }
        Matrix4x4f view, projection, shadowProjection;
        view.SetTranslate(-position);
        projection.SetPerspective(60.0f, 1.7f, 0.3f, 200.0f);
        // Same view and lens as the camera but with the far plane at 60 instead of 200, which is
        // where the ratio 0.3 below comes from (60 / 200). The two have to change together.
        shadowProjection.SetPerspective(60.0f, 1.7f, 0.3f, 60.0f);
        worldToClip = projection * view;
        cull.m_ClipToWorld = worldToClip;
        cull.m_ClipToWorld.Invert_Full();
        cull.m_Position = position;
        cull.m_ShadowDistanceRatio = 0.3f;
        ExtractProjectionPlanes(shadowProjection * view, cull.m_ShadowPlanes);
        // Distance term of a plane with the far plane's normal through the camera. Adding a length
        // d to it moves that plane d units ahead of the camera.
        cull.m_FarPlaneBase = -Dot(cull.m_ShadowPlanes[kPlaneFrustumFar].normal, position);

        light.m_Type = kLightDirectional;
        light.m_Shadows.m_Type = 1;
        const Vector3f z = Normalize(Vector3f(0.3f, -1.0f, 0.4f));
        // The helper axis must not be parallel to z, or the cross product would be zero and
        // Normalize would have no direction to work with.
        const Vector3f x = Normalize(Cross(Vector3f(1, 0, 0), z));
        light.m_LocalToWorld.SetPositionAndOrthoNormalBasis(Vector3f(0, 0, 0), x, Cross(z, x), z);

        // The peer tests the planes the engine culls with.
        Plane cullPlanes[kMaxShadowCasterCullPlanes];
        const bool none[kPlaneFrustumNum] = {};
        const int count = CalculateShadowCasterCullPlanes(false, cull.m_ShadowPlanes, cull.m_ClipToWorld, position,
                                                          1.0f, cull.m_ShadowDistanceRatio, kLightDirectional,
                                                          GetShadowCasterLightVector(light), cullPlanes, none);
        for (int i = 0; i < count; ++i)
            planes.push_back(glm::vec4(cullPlanes[i].normal.x, cullPlanes[i].normal.y, cullPlanes[i].normal.z,
                                       cullPlanes[i].distance));
    }

    // Prepares fresh results for one run. Arrays are passed by pointer from the fixture, while the
    // cull data is copied into a new object.
    void Fill(CullResults& results, ActiveLight*& active)
    {
        SceneCullingParameters& params = results.sceneCullParameters;
        params.renderers[kDynamicRenderers] = RendererCullData{bounds.data(), nodes.data(), kCasterCount};
        params.worldToClip = worldToClip;
        params.position = position;
        results.shadowCullData = QUELT_NEW(ShadowCullData, kMemTempAlloc)(cull);
        // Reserved before the record is added, because the light keeps the record's address and a
        // growing vector would move it.
        results.shadowCasterCullInfos.reserve(1);
        active = &results.activeLights.lights.emplace_back();
        // The results give a reference back when they are destroyed, so each run has to add one to
        // keep the count level.
        light.AddRef();
        active->lightData = &light;
        active->lightType = kLightDirectional;
        ShadowCasterCullInfo& info = results.shadowCasterCullInfos.emplace_back();
        info.m_LightIndex = 0;
        active->shadowCullData = &info;
    }

    // Writes the indices of the boxes that pass the planes and returns their number. peerOut has a
    // slot per box, so kept cannot run past it.
    size_t Peer()
    {
        size_t kept = 0;
        for (size_t i = 0; i < kCasterCount; ++i)
        {
            bool inside = true;
            for (size_t p = 0; p < planes.size() && inside; ++p)
            {
                const glm::vec3 n(planes[p]);
                // The last term is the box's reach along the normal. With normal (0, 0, 1), w 15,
                // centre z -17 and extent 1 the sum is -1 and the box is dropped; extent 3 gives 1
                // and keeps it.
                inside = glm::dot(n, centers[i]) + planes[p].w + glm::dot(glm::abs(n), extents[i]) >= 0.0f;
            }
            if (inside)
                peerOut[kept++] = int32_t(i);
        }
        return kept;
    }
};

void BM_DirectionalShadowCasterCulling20kRenderers(benchmark::State& state)
{
    CreateJobQueueWithWorkers(4);
    // Static, so the scene is built once even if the function is entered again, and the lambdas
    // can use it without a capture.
    static CasterFixture f;
    auto engine = []
    {
        // Building and destroying the results is part of the engine's run, and they are gone
        // before the job queue is destroyed.
        CullResults results;
        ActiveLight* active = nullptr;
        f.Fill(results, active);
        ScheduleShadowCasterCulling(results, 0, 1);
        // The list sizes are final only after the fences are waited for.
        results.WaitForShadowCasterCulling();
        benchmark::DoNotOptimize(results.shadowCasterCullInfos[0].m_Casters[kDynamicRenderers].size);
    };
    auto peer = []
    {
        size_t kept = f.Peer();
        benchmark::DoNotOptimize(kept);
        // Makes the writes to peerOut count as observed, so the optimizer cannot drop them.
        benchmark::ClobberMemory();
    };
    const bench::BesideSeconds seconds = bench::TimeBeside(state, engine, peer);
    bench::ReportRatio(state, seconds, "GLM box-versus-planes loop, one thread", 0.4);
    DestroyJobQueue();
}
} // namespace

BENCHMARK(BM_DirectionalShadowCasterCulling20kRenderers);
