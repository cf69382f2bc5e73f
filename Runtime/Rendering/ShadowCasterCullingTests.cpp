/*
 * Checks the caster culling in two stages: first the planes alone, then the lists that the jobs
 * build with them. The plane tests sample points that can shadow a view, count planes for chosen
 * light positions and bound their number over random directions. The list tests fill a CullResults
 * by hand from a random scene and a set of lights, schedule, wait, and compare with a plain loop
 * over the nodes. That loop takes the planes from the finished records, so a wrong plane shows up
 * in the first stage and a wrong filter in the second. Scene and lights are declared before the
 * results, which point into them.
 */
#include "Runtime/Rendering/ShadowCasterCulling.h"

#include "Runtime/Core/Allocator/MemoryMacros.h"
#include "Runtime/Core/Jobs/JobSystem.h"
#include "Runtime/Lighting/SharedLightData.h"
#include "Runtime/Rendering/CullResults.h"
#include "Runtime/Rendering/ShadowCullData.h"

#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <random>
#include <vector>

namespace
{
// A perspective camera at (2, 1, -5) looking down -z of its view: 60
// degrees, aspect 1.5, near 0.5, far 100, shadows to 40.
struct ShadowView
{
    Matrix4x4f view, projection, worldToClip, clipToWorld;
    Plane cameraPlanes[kPlaneFrustumNum];
    Plane shadowPlanes[kPlaneFrustumNum];
    Vector3f position{2, 1, -5};
    // Shadow far distance over camera far distance, 40 / 100; it must follow the two projections
    // built below.
    float ratio = 0.4f;

    explicit ShadowView(bool orthographic = false)
    {
        // The camera has no rotation, so a view-space point becomes a world point by adding the
        // position, as Inside does.
        view.SetTranslate(-position);
        if (orthographic)
            projection.SetOrtho(-8, 8, -5, 5, 0.5f, 100.0f);
        else
            projection.SetPerspective(60.0f, 1.5f, 0.5f, 100.0f);
        worldToClip = projection * view;
        // Inverse of the full camera matrix, far plane at 100, not of the shadow projection. The
        // plane builder gets the ratio to bring the depth back to 40.
        clipToWorld = worldToClip;
        clipToWorld.Invert_Full();
        ExtractProjectionPlanes(worldToClip, cameraPlanes);
        Matrix4x4f shadowProjection;
        if (orthographic)
            shadowProjection.SetOrtho(-8, 8, -5, 5, 0.5f, 40.0f);
        else
            shadowProjection.SetPerspective(60.0f, 1.5f, 0.5f, 40.0f);
        ExtractProjectionPlanes(shadowProjection * view, shadowPlanes);
    }

    // A point of the shadow volume from clip-like coordinates in [-1, 1].
    Vector3f Inside(bool orthographic, float x, float y, float depth01) const
    {
        // Depth 0 is the near plane at 0.5 and depth 1 the shadow far plane at 40. Values above 1
        // lie past it: 1.5 gives 0.5 + 59.25 = 59.75.
        const float z = orthographic ? 0.5f + depth01 * 39.5f : 0.5f + depth01 * 39.5f;
        Vector3f viewPoint;
        if (orthographic)
            viewPoint = Vector3f(x * 8.0f, y * 5.0f, -z);
        else
        {
            const float t = std::tan(30.0f * 3.14159265f / 180.0f);
            // The half height at distance z is z * tan(30 degrees) and the half width 1.5 times
            // that. At z = 10 they are about 5.77 and 8.66.
            viewPoint = Vector3f(x * z * t * 1.5f, y * z * t, -z);
        }
        return viewPoint + position;
    }
};

// Signed distance, positive on the inner side. Summed in double so that rounding here adds little
// to the float error of the planes under test.
double DistanceTo(const Plane& p, const Vector3f& v)
{
    return double(p.normal.x) * v.x + double(p.normal.y) * v.y + double(p.normal.z) * v.z + p.distance;
}

// True if the whole box lies behind the plane. r is the box's reach along the normal, so the
// corner nearest the inner side decides, and a box that just touches the plane is not outside.
bool BoxOutside(const Plane& p, const AABB& box)
{
    const double r = std::fabs(double(p.normal.x)) * box.m_Extent.x + std::fabs(double(p.normal.y)) * box.m_Extent.y +
                     std::fabs(double(p.normal.z)) * box.m_Extent.z;
    return DistanceTo(p, box.m_Center) + r < 0.0;
}

// Passes the shadow planes with the camera's full clipToWorld; near fraction 1 and far fraction
// v.ratio fit the one to the other. Without a skip array no plane is skipped.
int MakePlanes(const ShadowView& v, bool orthographic, int type, const Vector3f& light, Plane* out,
               const bool* skip = nullptr)
{
    const bool none[kPlaneFrustumNum] = {};
    return CalculateShadowCasterCullPlanes(orthographic, v.shadowPlanes, v.clipToWorld, v.position, 1.0f, v.ratio, type,
                                           light, out, skip != nullptr ? skip : none);
}

// Every point that can shadow a point of the view's shadow volume lies
// inside every plane: upstream along a directional light, or between a
// local light and the shadowed point.
TEST(ShadowCasterCullPlanes, KeepEverythingThatCanShadowTheView)
{
    std::mt19937 rng(7);
    std::uniform_real_distribution<float> unit(-1.0f, 1.0f), depth(0.0f, 1.0f);
    for (bool orthographic : {false, true})
    {
        const ShadowView v(orthographic);
        for (int light = 0; light < 40; ++light)
        {
            const bool directional = light % 2 == 0;
            Vector3f l(unit(rng), unit(rng), unit(rng));
            // Even lights are directional and need a unit vector; odd ones are points scattered
            // around the camera, up to 60 units off on each axis, so they may fall inside or
            // outside the volume.
            l = directional ? Normalize(l) : v.position + l * 60.0f;
            Plane planes[kMaxShadowCasterCullPlanes];
            const int count = MakePlanes(v, orthographic, directional ? kLightDirectional : kLightPoint, l, planes);
            ASSERT_LE(count, kMaxShadowCasterCullPlanes);
            for (int s = 0; s < 200; ++s)
            {
                const Vector3f p = v.Inside(orthographic, unit(rng), unit(rng), depth(rng));
                const float t = depth(rng);
                // A directional caster sits up to 200 units upstream of the shadowed point p. For
                // a local light, t = 0 gives the light itself and t = 1 gives p.
                const Vector3f caster = directional ? p - l * (t * 200.0f) : l + (p - l) * t;
                for (int i = 0; i < count; ++i)
                    ASSERT_GE(DistanceTo(planes[i], caster), -1e-3 * (1.0 + Magnitude(caster - v.position)))
                        << "light " << light << " plane " << i << (orthographic ? " ortho" : "");
            }
            // Far down the light's way past the view, nothing casts into it.
            if (directional)
            {
                // Starts at the middle of the volume and goes 500 units downstream, far more than
                // the volume is wide or deep. This guards against planes that pass the check above
                // by culling nothing.
                const Vector3f past = v.Inside(orthographic, 0, 0, 0.5f) + l * 500.0f;
                bool culled = false;
                for (int i = 0; i < count; ++i)
                    culled = culled || DistanceTo(planes[i], past) < 0.0;
                EXPECT_TRUE(culled) << "light " << light;
            }
        }
    }
}

TEST(ShadowCasterCullPlanes, EdgeCasesOfTheSilhouette)
{
    const ShadowView v;
    struct Case
    {
        const char* name;
        int type;
        Vector3f light;
        int expected;
    };
    const Case cases[] = {
        // Along the view: only the far plane faces the light; its four
        // edges with the sides stand, the sides make none with each other.
        {"directional along the view", kLightDirectional, Vector3f(0, 0, -1), 5},
        // Inside the volume a local light faces all six planes: no edges.
        {"point inside", kLightPoint, Vector3f(2, 1, -25), 6},
        // At the camera: the sides pass through the light (facing, no
        // edges), the far plane faces, the near plane does not.
        {"point at the camera", kLightPoint, Vector3f(2, 1, -5), 5},
        // On the left plane beyond the far plane: five facing planes, and
        // the far plane's edges with right, bottom and top but not left.
        {"point on the left plane past the far plane", kLightPoint, v.Inside(false, -1.0f, 0.0f, 1.5f), 8},
    };
    Plane planes[kMaxShadowCasterCullPlanes];
    for (const Case& c : cases)
        EXPECT_EQ(c.expected, MakePlanes(v, false, c.type, c.light, planes)) << c.name;

    // Skipped planes are neither added nor edged from: all skipped gives none.
    const bool all[kPlaneFrustumNum] = {true, true, true, true, true, true};
    EXPECT_EQ(0, MakePlanes(v, false, kLightDirectional, Normalize(Vector3f(1, -2, 0.5f)), planes, all));
}

TEST(ShadowCasterCullPlanes, NeverMoreThanTenPlanes)
{
    const ShadowView v;
    std::mt19937 rng(3);
    std::uniform_real_distribution<float> unit(-1.0f, 1.0f);
    int most = 0;
    for (int i = 0; i < 500; ++i)
    {
        // Four spare slots, so that a count slightly over the limit is reported by the check below
        // instead of being written past the array.
        Plane planes[kMaxShadowCasterCullPlanes + 4];
        const Vector3f l = Normalize(Vector3f(unit(rng), unit(rng), unit(rng)));
        const int count = MakePlanes(v, false, kLightDirectional, l, planes);
        EXPECT_LE(count, kMaxShadowCasterCullPlanes);
        most = std::max(most, count);
    }
    // There are six camera planes, so a count of seven or more proves that edge planes were added
    // and the upper bound was really tried.
    EXPECT_GE(most, 7);
}

class CasterStubRenderer : public BaseRenderer
{
public:
    CasterStubRenderer() : BaseRenderer(kRendererMesh) {}
    void Render(int, const ChannelAssigns&) override {}
    int GetLayer() const override { return 0; }
    int GetMaterialCount() const override { return 0; }
    PPtr<Quelt::Material> GetMaterial(int) const override { return PPtr<Quelt::Material>(); }
    void SetLocalBounds(const AABB& box) { SetLocalAABBNoDirty(box); }
};

// Random boxes in two groups, each with its own renderer (identity world
// matrix, local bounds = world bounds): layers, shadow casting modes,
// pending removals and missing renderers.
struct CasterScene
{
    std::vector<std::unique_ptr<CasterStubRenderer>> renderers;
    std::vector<SceneNode> nodes[kRendererGroupCount];
    std::vector<AABB> bounds[kRendererGroupCount];
    LODDataArray lod;

    // The same seed gives the same scene within a build. Two groups stay empty on purpose, so that
    // empty input is covered too.
    CasterScene(unsigned seed, size_t dynamicCount)
    {
        std::mt19937 rng(seed);
        std::uniform_real_distribution<float> pos(-70.0f, 70.0f), ext(0.0f, 3.0f), unit(0.0f, 1.0f);
        const size_t counts[kRendererGroupCount] = {0, dynamicCount, 37, 0, 5};
        for (int g = 0; g < kRendererGroupCount; ++g)
            for (size_t i = 0; i < counts[g]; ++i)
            {
                // Depth is shifted by -30 so that the boxes, at z from -100 to 40, surround the
                // shadow volume, which runs from z -5.5 to -45. Extents can be close to zero.
                const AABB box(Vector3f(pos(rng), pos(rng) * 0.5f, pos(rng) - 30.0f),
                               Vector3f(ext(rng), ext(rng), ext(rng)));
                SceneNode node;
                // About 3 in 100 nodes keep a null renderer and must be left out of the lists.
                if (unit(rng) > 0.03f)
                {
                    renderers.push_back(std::make_unique<CasterStubRenderer>());
                    renderers.back()->SetLocalBounds(box);
                    // About 15 in 100 get mode 0, which casts no shadow; the rest are spread over
                    // modes 1 to 3, which all cast.
                    renderers.back()->SetShadowCastingMode(unit(rng) < 0.15f ? 0 : int(rng() % 3) + 1);
                    // The node holds a plain pointer. It stays valid as the vector grows because
                    // the renderer itself is on the heap.
                    node.renderer = renderers.back().get();
                }
                node.layer = rng() % 32;
                node.removalPending = unit(rng) < 0.05f;
                nodes[g].push_back(node);
                bounds[g].push_back(box);
            }
    }
};

// position and range repeat what is in data, for the ActiveLight entry and the reference filter.
// Reference counted data is pointed to by the results, so a vector of these must not be resized
// after FillResults.
struct TestLight
{
    SharedLightData data;
    Vector3f position;
    float range = 0.0f;
};

void MakeLightData(TestLight& light, int type, const Vector3f& position, const Vector3f& forward, float range,
                   float spotAngle, uint32_t mask)
{
    SharedLightData& d = light.data;
    d.m_Type = type;
    d.m_Range = range;
    d.m_SpotAngle = spotAngle;
    const float h = spotAngle * 0.5f * 3.14159265f / 180.0f;
    // The angle must be above zero, since sin(h) divides here; directional and point lights are
    // therefore given 30 too. For a 90 degree spot the cotangent is 1.
    d.m_CotanHalfSpotAngle = std::cos(h) / std::sin(h);
    d.m_InvCosHalfSpotAngle = 1.0f / std::cos(h);
    d.m_CullingMask = mask;
    d.m_Shadows.m_Type = 1;
    const Vector3f z = Normalize(forward);
    // Switches to the x axis when the light points nearly straight up or down, where a cross
    // product with the y axis would shrink to nothing. Forward (0, -1, 0.1) has y of about -0.995
    // and takes that branch.
    const Vector3f up = std::fabs(z.y) < 0.9f ? Vector3f(0, 1, 0) : Vector3f(1, 0, 0);
    const Vector3f x = Normalize(Cross(up, z));
    const Vector3f y = Cross(z, x);
    d.m_LocalToWorld.SetPositionAndOrthoNormalBasis(position, x, y, z);
    d.m_WorldToLocal = d.m_LocalToWorld;
    d.m_WorldToLocal.Invert_Full();
    light.position = position;
    light.range = range;
}

// The spot light's volume from its own axes: |x|, |y| within z / cotan,
// z from 0.0001 to the range.
bool BoxInSpot(const SharedLightData& d, const AABB& box)
{
    const Vector3f p = d.m_LocalToWorld.GetPosition();
    const Vector3f x = d.m_LocalToWorld.GetAxisX(), y = d.m_LocalToWorld.GetAxisY(), z = d.m_LocalToWorld.GetAxisZ();
    const float c = d.m_CotanHalfSpotAngle;
    // The first four planes go through the light, so their offsets are 0. With cotangent 1, x * c
    // + z >= 0 means x >= -z: at z = 10 the pair allows x from -10 to 10.
    const Vector3f normals[6] = {
        Normalize(x * c + z), Normalize(z - x * c), Normalize(y * c + z), Normalize(z - y * c), z, -z};
    const float offsets[6] = {0, 0, 0, 0, -0.0001f, d.m_Range};
    for (int i = 0; i < 6; ++i)
    {
        const Plane plane(normals[i], -Dot(normals[i], p) + offsets[i]);
        if (BoxOutside(plane, box))
            return false;
    }
    return true;
}

// The reference answer for one node, without blocks or jobs. It reads the planes from the record,
// so it can be called only after the culling of that light has been scheduled and waited for.
bool BruteForceCaster(const CullResults& results, const ShadowCasterCullInfo& info, const TestLight& light,
                      const SceneNode& node, const AABB& box)
{
    const SceneCullingParameters& scene = results.sceneCullParameters;
    const ShadowCullData& cull = *results.shadowCullData;
    if (node.renderer == nullptr || node.removalPending || (scene.cullingMask >> node.layer & 1u) == 0)
        return false;
    for (int i = 0; i < info.m_CullingParameters.cullingPlaneCount; ++i)
        if (BoxOutside(info.m_CullingParameters.cullingPlanes[i], box))
            return false;
    // A caster must be on a layer that both the light's mask and the camera's mask contain. The
    // shift binds tighter than the &, so this reads the single bit of the node's layer.
    if (node.renderer->GetShadowCastingMode() == 0 ||
        ((light.data.m_CullingMask & scene.cullingMask) >> node.layer & 1u) == 0)
        return false;
    const float distance = cull.m_LayerCullDistances[node.layer];
    // A layer distance of 0 means no limit. Otherwise the far plane is moved to that distance:
    // here its normal is (0, 0, 1) and its base 5, so distance 10 keeps boxes that reach z >= -15,
    // 10 units ahead of the camera at -5.
    if (distance != 0.0f &&
        BoxOutside(Plane(cull.m_ShadowPlanes[kPlaneFrustumFar].normal, cull.m_FarPlaneBase + distance), box))
        return false;
    if (light.data.m_Type == kLightPoint)
    {
        double sqr = 0.0;
        for (int k = 0; k < 3; ++k)
        {
            // Gap between the light and the box along one axis, 0 where the light is within the
            // box's span. With the light at 0, centre 28 and extent 2 the gap is 26, so a range of
            // 25 misses it.
            const double d = std::max(0.0, std::fabs(double(light.position[k]) - box.m_Center[k]) - box.m_Extent[k]);
            sqr += d * d;
        }
        // Strictly less: a box that just touches the sphere is not a caster.
        return sqr < double(light.range) * light.range;
    }
    if (light.data.m_Type == kLightSpot)
        return BoxInSpot(light.data, box);
    return true;
}

// Expects empty results, since the index stored in a record is taken as the light's place in
// activeLights. Scene and lights are referenced, not copied, and must outlive the results.
void FillResults(CullResults& results, const CasterScene& scene, const ShadowView& v, std::vector<TestLight>& lights,
                 unsigned seed)
{
    SceneCullingParameters& params = results.sceneCullParameters;
    for (int g = 0; g < kRendererGroupCount; ++g)
        params.renderers[g] = RendererCullData{scene.bounds[g].data(), scene.nodes[g].data(), scene.nodes[g].size()};
    params.lodDataArrays = &scene.lod;
    params.lodDataArrayCount = 1;
    params.SetCullingPlanes(v.cameraPlanes, kPlaneFrustumNum);
    params.worldToClip = v.worldToClip;
    params.position = v.position;
    std::mt19937 rng(seed);
    // Bit 0 is forced on so that at least layer 0 is visible whatever the random mask is.
    params.cullingMask = uint32_t(rng()) | 1u;

    ShadowCullData* cull = QUELT_NEW(ShadowCullData, kMemTempAlloc)();
    for (int i = 0; i < kPlaneFrustumNum; ++i)
        cull->m_ShadowPlanes[i] = v.shadowPlanes[i];
    cull->m_ClipToWorld = v.clipToWorld;
    cull->m_Position = v.position;
    cull->m_ShadowDistanceRatio = v.ratio;
    cull->m_FarPlaneBase = -Dot(v.shadowPlanes[kPlaneFrustumFar].normal, v.position);
    // Layers 0, 4, 8 and so on get a limit from 10 to 49; the others get 0, so both branches of
    // the distance test are used.
    for (int i = 0; i < 32; ++i)
        cull->m_LayerCullDistances[i] = i % 4 == 0 ? float(10 + rng() % 40) : 0.0f;
    results.shadowCullData = cull;

    // Must cover the whole set of lights up front: the address of a record is stored in its light
    // below, and a reallocation would leave it dangling.
    results.shadowCasterCullInfos.reserve(lights.size());
    for (size_t i = 0; i < lights.size(); ++i)
    {
        ActiveLight& active = results.activeLights.lights.emplace_back();
        lights[i].data.AddRef();
        active.lightData = &lights[i].data;
        active.lightType = lights[i].data.m_Type;
        active.position = lights[i].position;
        active.range = lights[i].range;
        ShadowCasterCullInfo& info = results.shadowCasterCullInfos.emplace_back();
        info.m_LightIndex = int(i);
        active.shadowCullData = &info;
    }
}

// -1: no job system.
class ShadowCasterCullingWorkers : public ::testing::TestWithParam<int>
{
protected:
    void SetUp() override
    {
        if (GetParam() >= 0)
            CreateJobQueueWithWorkers(unsigned(GetParam()));
    }
    // Also called for -1, where SetUp created no queue.
    void TearDown() override { DestroyJobQueue(); }
};

TEST_P(ShadowCasterCullingWorkers, CasterListsEqualABruteForceFilter)
{
    const ShadowView v;
    for (unsigned seed = 1; seed <= 3; ++seed)
    {
        // Over 8192 dynamic nodes: several blocks with workers.
        const CasterScene scene(seed, 9000);
        // Sized once and then filled in place. Lights 1 and 2 sit inside the shadow volume, 3 and
        // 4 outside it, and two of the five get a random culling mask.
        std::vector<TestLight> lights(5);
        std::mt19937 rng(seed * 31);
        std::uniform_real_distribution<float> unit(-1.0f, 1.0f);
        MakeLightData(lights[0], kLightDirectional, Vector3f(0, 0, 0), Vector3f(0.3f, -1.0f, 0.2f), 10.0f, 30.0f, ~0u);
        MakeLightData(lights[1], kLightPoint, v.Inside(false, 0.2f, 0.1f, 0.3f), Vector3f(0, 0, 1), 25.0f, 30.0f,
                      uint32_t(rng()));
        MakeLightData(lights[2], kLightSpot, v.Inside(false, -0.5f, 0.5f, 0.2f), Vector3f(unit(rng), -1.0f, unit(rng)),
                      30.0f, 70.0f, ~0u);
        MakeLightData(lights[3], kLightSpot, v.position + Vector3f(0, 20, 0), Vector3f(0.1f, -1.0f, -0.4f), 60.0f,
                      45.0f, uint32_t(rng()));
        MakeLightData(lights[4], kLightPoint, v.position + Vector3f(30, 5, -10), Vector3f(0, 0, 1), 15.0f, 30.0f, ~0u);

        size_t found = 0;
        {
            CullResults results;
            FillResults(results, scene, v, lights, seed);
            ScheduleShadowCasterCulling(results, 0, lights.size());
            results.WaitForShadowCasterCulling();
            for (const ShadowCasterCullInfo& info : results.shadowCasterCullInfos)
            {
                const TestLight& light = lights[size_t(info.m_LightIndex)];
                for (int g = 0; g < kRendererGroupCount; ++g)
                {
                    std::vector<int32_t> expected;
                    for (size_t i = 0; i < scene.nodes[g].size(); ++i)
                        if (BruteForceCaster(results, info, light, scene.nodes[g][i], scene.bounds[g][i]))
                            expected.push_back(int32_t(i));
                    const IndexList& list = info.m_Casters[g];
                    const std::vector<int32_t> got(list.indices, list.indices + list.size);
                    // Compares order as well as content. The expected indices ascend, so lists put
                    // together from several blocks must still come out in node order.
                    ASSERT_EQ(expected, got) << "seed " << seed << " light " << info.m_LightIndex << " group " << g;
                    found += got.size();
                }
            }
        }
        // Guards against lists that are equal because they are empty.
        EXPECT_GT(found, 100u) << "the scene should give every kind of light casters";
        // Each light starts with one reference and FillResults adds another; a count of 1 shows
        // that the destroyed results gave theirs back.
        for (const TestLight& light : lights)
            EXPECT_EQ(1, light.data.GetRefCount());
    }
}

INSTANTIATE_TEST_SUITE_P(Workers, ShadowCasterCullingWorkers, ::testing::Values(-1, 0, 2, 8));

TEST(ShadowCasterCulling, ACustomFilterAppliesToDirectionalLightsOnly)
{
    const ShadowView v;
    const CasterScene scene(5, 300);
    std::vector<TestLight> lights(2);
    MakeLightData(lights[0], kLightDirectional, Vector3f(0, 0, 0), Vector3f(0, -1, 0.1f), 10.0f, 30.0f, ~0u);
    MakeLightData(lights[1], kLightPoint, v.Inside(false, 0, 0, 0.3f), Vector3f(0, 0, 1), 40.0f, 30.0f, ~0u);
    CullResults results;
    FillResults(results, scene, v, lights, 5);
    // Empties any list it is handed, so a light whose casters survive cannot have gone through it.
    // It has to be set before scheduling.
    results.sceneCullParameters.customCull = [](const SceneNode*, const AABB*, IndexList& list, void*)
    { list.size = 0; };
    ScheduleShadowCasterCulling(results, 0, 2);
    results.WaitForShadowCasterCulling();
    int directional = 0, point = 0;
    for (int g = 0; g < kRendererGroupCount; ++g)
    {
        directional += results.shadowCasterCullInfos[0].m_Casters[g].size;
        point += results.shadowCasterCullInfos[1].m_Casters[g].size;
    }
    EXPECT_EQ(0, directional);
    EXPECT_GT(point, 0);
    // The directional record carries the light's negated direction.
    const Vector3f toLight = results.shadowCasterCullInfos[0].m_LightDirection;
    EXPECT_NEAR(1.0f, Magnitude(toLight), 1e-5f);
    // The forward axis (0, -1, 0.1) normalizes to about (0, -0.995, 0.0995); negated, its y is
    // 0.995. A direction stored without the sign change would fail here.
    EXPECT_GT(toLight.y, 0.9f);
}
} // namespace
