/*
 * Checks the culling and shadow caster filters on small hand-made boxes whose results can be
 * worked out on paper. Many cases sit exactly on a limit, so they pin down whether touching counts
 * as inside. The plane tests also compare the grouped form with the plain one over random boxes,
 * and the list tests check that survivors keep their order. Scene nodes get a stub renderer, and
 * the caster tests feed renderer data through a function pointer that hands out one static record.
 */
#include "Runtime/Rendering/CullingFilters.h"

#include "Runtime/Rendering/BaseRenderer.h"
#include "Runtime/Rendering/SceneNode.h"
#include "Runtime/Rendering/ShadowCullData.h"

#include <gtest/gtest.h>

#include <random>
#include <vector>

namespace
{
// Gives nodes a renderer pointer that is not null without any mesh or material behind it. It must
// outlive the nodes, which hold its plain address.
class CullStubRenderer : public BaseRenderer
{
public:
    CullStubRenderer() : BaseRenderer(kRendererMesh) {}
    void Render(int, const ChannelAssigns&) override {}
    int GetLayer() const override { return 0; }
    int GetMaterialCount() const override { return 0; }
    PPtr<Quelt::Material> GetMaterial(int) const override { return PPtr<Quelt::Material>(); }
};

// The last argument is half the edge length: CullBox(-1, 0, 0, 1) spans x from -2 to 0.
AABB CullBox(float cx, float cy, float cz, float e)
{
    return AABB(Vector3f(cx, cy, cz), Vector3f(e, e, e));
}

// Copies just the first size entries. What a filter leaves behind them in the storage is not
// compared.
std::vector<int32_t> Survivors(IndexList& list)
{
    return std::vector<int32_t>(list.indices, list.indices + list.size);
}

// Six planes of the box [-10, 10]^3 plus a tilted seventh, so that two
// plane groups are used and the second is padded.
std::vector<Plane> SevenPlanes()
{
    // A point is inside a plane when normal dot point plus distance is at least 0, so the first
    // entry keeps x >= -10 and the second x <= 10.
    std::vector<Plane> planes = {{Vector3f(1, 0, 0), 10},  {Vector3f(-1, 0, 0), 10}, {Vector3f(0, 1, 0), 10},
                                 {Vector3f(0, -1, 0), 10}, {Vector3f(0, 0, 1), 10},  {Vector3f(0, 0, -1), 10}};
    const float s = 0.70710678f;
    // Keeps x + y up to about 8.49 (6 / 0.7071), which cuts off the edge near (10, 10). Boxes
    // there pass the first six planes and fail just this one, so a skipped second group would
    // show.
    planes.push_back({Vector3f(-s, -s, 0), 6});
    return planes;
}
} // namespace

TEST(CullingPlanes, TouchingFromOutsidePassesAndJustBeyondIsCulled)
{
    const Plane plane{Vector3f(1, 0, 0), 0};
    CullingParameters params;
    params.SetCullingPlanes(&plane, 1);
    // With the normal along +x, the box's furthest reach is cx + extent: -1 + 1 = 0 still touches
    // and passes, -1.001 + 1 = -0.001 is culled, and -3 + 2.5 = -0.5 is culled although the box is
    // large.
    struct Case
    {
        float cx, extent;
        bool passes;
    } cases[] = {{-1.0f, 1.0f, true}, {-1.001f, 1.0f, false}, {0.5f, 0.1f, true}, {-3.0f, 2.5f, false}};
    for (const Case& c : cases)
    {
        EXPECT_EQ(c.passes, IsBoxInsideCullingPlanes(params, CullBox(c.cx, 0, 0, c.extent))) << c.cx;
        EXPECT_EQ(c.passes, IsBoxInsidePlanes(&plane, 1, CullBox(c.cx, 0, 0, c.extent))) << c.cx;
    }
}

TEST(CullingPlanes, GroupedTestsAgreeWithOnePlaneAtATime)
{
    const std::vector<Plane> planes = SevenPlanes();
    // Runs from no planes, where every box passes, over a full group of four to seven, where the
    // second group holds three planes and one padded slot.
    for (int count = 0; count <= int(planes.size()); ++count)
    {
        CullingParameters params;
        params.SetCullingPlanes(planes.data(), count);
        // A fixed seed per plane count gives the same boxes on each run, so a failure can be
        // repeated.
        std::mt19937 rng(count);
        std::uniform_real_distribution<float> pos(-20.0f, 20.0f), ext(0.0f, 4.0f);
        std::vector<AABB> bounds;
        // Centres reach 20 while the planes stand at 10, so the set mixes boxes well inside, well
        // outside and across a plane.
        for (int i = 0; i < 400; ++i)
            bounds.push_back(AABB(Vector3f(pos(rng), pos(rng), pos(rng)), Vector3f(ext(rng), ext(rng), ext(rng))));
        std::vector<int32_t> storage(bounds.size());
        IndexList out(storage.data(), 0, int32_t(storage.size()));
        // Starting at 10 rather than 0 shows that the list receives indices into bounds, not
        // offsets within the range.
        CullNodeRangeByPlanes(out, params, bounds.data(), 10, 390);
        std::vector<int32_t> expected;
        for (int i = 10; i < 390; ++i)
            if (IsBoxInsidePlanes(planes.data(), count, bounds[size_t(i)]))
                expected.push_back(i);
        EXPECT_EQ(expected, Survivors(out)) << count << " planes";
        // Filtering a list keeps the same survivors in their order.
        std::vector<int32_t> all(bounds.size());
        // The list runs from 399 down to 0, so a filter that sorted its output or rebuilt it from
        // a range would fail the order check.
        for (size_t i = 0; i < all.size(); ++i)
            all[i] = int32_t(all.size() - 1 - i);
        IndexList list(all.data(), int32_t(all.size()), int32_t(all.size()));
        FilterIndexListByPlanes(params, bounds.data(), list);
        std::vector<int32_t> expectedReversed;
        for (int i = int(bounds.size()) - 1; i >= 0; --i)
            if (IsBoxInsidePlanes(planes.data(), count, bounds[size_t(i)]))
                expectedReversed.push_back(i);
        EXPECT_EQ(expectedReversed, Survivors(list));
    }
}

TEST(CullingPlanes, MorePlanesThanRoomAreClamped)
{
    // Five planes more than fit; the stored count has to stop at the maximum instead of running
    // past the array. A negative count is clamped to 0 below.
    std::vector<Plane> planes(kMaxCullingPlanes + 5, Plane{Vector3f(1, 0, 0), 0});
    CullingParameters params;
    params.SetCullingPlanes(planes.data(), int(planes.size()));
    EXPECT_EQ(kMaxCullingPlanes, params.cullingPlaneCount);
    params.SetCullingPlanes(planes.data(), -3);
    EXPECT_EQ(0, params.cullingPlaneCount);
    // This box lies far outside the x >= 0 planes set earlier. It passes because the count is 0,
    // so planes from an earlier call no longer matter.
    EXPECT_TRUE(IsBoxInsideCullingPlanes(params, CullBox(-100, 0, 0, 1)));
}

TEST(CullingLayerAndLOD, EachRuleDropsTheNode)
{
    CullStubRenderer renderer;
    // One byte of active levels per LOD group: group 0 has bit 1 set, group 1 has bit 0. A node
    // with mask 0x2 therefore passes in group 0 (0x2 & 0x02) and is dropped in group 1 (0x2 & 0x01
    // is 0).
    const uint8_t active[] = {0x02, 0x01};
    const LODDataArray lod{active, nullptr, 2};
    CullingParameters params;
    params.cullingMask = ~(1u << 5);
    params.lodDataArrays = &lod;
    params.lodDataArrayCount = 1;
    // Each row changes one thing from the plain node. A LOD mask of 0 passes without looking at
    // LOD data, while a group or set index past the data drops the node. Layer 40 has no bit in
    // the 32-bit mask and counts as masked out.
    struct Case
    {
        const char* what;
        uint32_t layer;
        bool hasRenderer, pending;
        uint16_t lodSet, lodGroup;
        uint32_t lodMask;
        bool passes;
    } cases[] = {
        {"plain", 0, true, false, 0, 0, 0, true},
        {"layer 5 masked out", 5, true, false, 0, 0, 0, false},
        {"layer beyond 31", 40, true, false, 0, 0, 0, false},
        {"no renderer", 0, false, false, 0, 0, 0, false},
        {"removal pending", 0, true, true, 0, 0, 0, false},
        {"LOD 1 active", 0, true, false, 0, 0, 0x2, true},
        {"LOD 1 inactive", 0, true, false, 0, 1, 0x2, false},
        {"only the low byte counts", 0, true, false, 0, 0, 0x200, false},
        {"group beyond the data", 0, true, false, 0, 7, 0x2, false},
        {"set beyond the data", 0, true, false, 3, 0, 0x2, false},
    };
    for (const Case& c : cases)
    {
        SceneNode node;
        node.renderer = c.hasRenderer ? &renderer : nullptr;
        node.layer = c.layer;
        node.removalPending = c.pending;
        node.lodDataSet = c.lodSet;
        node.lodGroupIndex = c.lodGroup;
        node.lodMask = c.lodMask;
        EXPECT_EQ(c.passes, PassesLayerAndLOD(params, node)) << c.what;
        // The range filter runs over the same single node, so it has to agree with the single-node
        // test on each row.
        int32_t index = -1;
        IndexList out(&index, 0, 1);
        FilterNodeRangeByLayerAndLOD(params, &node, 0, 1, out);
        EXPECT_EQ(c.passes ? 1 : 0, out.size) << c.what;
    }
}

TEST(CullingLayerDistance, PlanarAndSphericalRules)
{
    CullingParameters params;
    params.position = Vector3f(0, 0, 0);
    // The normal points back along the view, so the planar value falls as z grows.
    params.layerFarCullPlaneNormal = Vector3f(0, 0, -1);
    params.layerCullDistances[1] = 10.0f;
    // Spherical mode measures to the box centre: at 10.01 the box is culled although its near side
    // is at 9.01. Planar mode counts the extent: z = 11 gives -11 + 10 + 1 = 0 and is kept, 11.5
    // gives -0.5 and is culled. A distance of 0 means no limit in spherical mode, but in planar
    // mode z = 2 gives -2 + 0 + 1 = -1 and is culled.
    struct Case
    {
        const char* what;
        int mode;
        uint32_t layer;
        AABB box;
        bool culled;
    } cases[] = {
        {"spherical inside", kLayerCullSpherical, 1, CullBox(0, 0, 5, 1), false},
        {"spherical exactly at the distance", kLayerCullSpherical, 1, CullBox(0, 0, 10, 1), false},
        {"spherical beyond", kLayerCullSpherical, 1, CullBox(0, 0, 10.01f, 1), true},
        {"spherical distance 0 never culls", kLayerCullSpherical, 0, CullBox(0, 0, 1e6f, 1), false},
        // Planar: -z + d + e >= 0 is kept.
        {"planar inside", kLayerCullPlanar, 1, CullBox(0, 0, 10, 1), false},
        {"planar touching", kLayerCullPlanar, 1, CullBox(0, 0, 11, 1), false},
        {"planar beyond", kLayerCullPlanar, 1, CullBox(0, 0, 11.5f, 1), true},
        {"planar distance 0 applies as stored", kLayerCullPlanar, 0, CullBox(0, 0, 2, 1), true},
        {"no layer culling", kLayerCullNone, 1, CullBox(0, 0, 1e6f, 1), false},
        {"unknown mode", 7, 1, CullBox(0, 0, 1e6f, 1), false},
    };
    for (const Case& c : cases)
    {
        params.layerCull = c.mode;
        EXPECT_EQ(c.culled, IsCulledByLayerCullDistance(c.layer, c.box, params)) << c.what;
    }
}

TEST(CullingLayerDistance, CombinedFilterKeepsOrderOfSurvivors)
{
    CullStubRenderer renderer;
    CullingParameters params;
    params.layerCull = kLayerCullSpherical;
    params.layerCullDistances[2] = 5.0f;
    params.cullingMask = ~(1u << 3);
    std::vector<SceneNode> nodes(6);
    std::vector<AABB> bounds = {CullBox(0, 0, 1, 1), CullBox(0, 0, 9, 1), CullBox(0, 0, 2, 1),
                                CullBox(0, 0, 3, 1), CullBox(0, 0, 4, 1), CullBox(0, 0, 100, 1)};
    // Node 1 is 9 away with a limit of 5, node 2 is on the masked layer 3, and node 4 is pending
    // removal. Nodes 3 and 5 are on layer 0, whose distance of 0 sets no limit, so even z = 100
    // survives.
    const uint32_t layers[] = {2, 2, 3, 0, 2, 0};
    for (size_t i = 0; i < nodes.size(); ++i)
    {
        nodes[i].renderer = &renderer;
        nodes[i].layer = layers[i];
    }
    nodes[4].removalPending = true;
    std::vector<int32_t> storage = {5, 4, 3, 2, 1, 0};
    IndexList list(storage.data(), 6, 6);
    FilterIndexListByLayerLODAndDistance(params, nodes.data(), bounds.data(), list);
    EXPECT_EQ((std::vector<int32_t>{5, 3, 0}), Survivors(list));
}

namespace
{
// The context points at this object's own cull data and its nodes at its own renderer, so use it
// in place: a copy would still refer to the first object.
struct CasterFixture
{
    CullStubRenderer renderer;
    ShadowCullData cull;
    ShadowCasterCullContext context;
    // Static because the read callback is a plain function pointer with no user data. The
    // constructor resets it, so a test must change it after creating the fixture.
    static ShadowCasterRendererData s_Data;
    static void Read(const BaseRenderer&, ShadowCasterRendererData& out) { out = s_Data; }
    CasterFixture()
    {
        cull.m_Position = Vector3f(0, 0, 0);
        // With base 0 the planar layer test comes down to -z + distance + extent >= 0.
        cull.m_ShadowPlanes[kPlaneFrustumFar] = Plane{Vector3f(0, 0, -1), 0};
        cull.m_FarPlaneBase = 0.0f;
        context.cullData = &cull;
        context.readRenderer = &Read;
        s_Data = ShadowCasterRendererData();
    }
    SceneNode Node(uint32_t layer)
    {
        SceneNode n;
        n.renderer = &renderer;
        n.layer = layer;
        return n;
    }
};
ShadowCasterRendererData CasterFixture::s_Data;
} // namespace

TEST(ShadowCasterTest, RulesOfTheCasterTest)
{
    // Only 0xFFFF means not lightmapped, so 0xFFFE is left out when the rule is on. A layer
    // distance of 0 sets no limit here, even in planar mode: the plain caster at z = 50 passes.
    // With distance 10, z = 11 gives -11 + 10 + 1 = 0 and passes, and 11.5 gives -0.5 and fails.
    struct Case
    {
        const char* what;
        int mode;
        uint16_t lightmap;
        bool excludeLightmapped;
        uint32_t layerMask;
        bool spherical;
        float distance;
        AABB box;
        bool caster;
    } cases[] = {
        {"plain caster", 1, 0xFFFF, false, ~0u, false, 0.0f, CullBox(0, 0, 50, 1), true},
        {"casting off", 0, 0xFFFF, false, ~0u, false, 0.0f, CullBox(0, 0, 1, 1), false},
        {"lightmapped 0xFFFE left out", 1, 0xFFFE, true, ~0u, false, 0.0f, CullBox(0, 0, 1, 1), false},
        {"lightmapped kept without the rule", 1, 0xFFFE, false, ~0u, false, 0.0f, CullBox(0, 0, 1, 1), true},
        {"not lightmapped kept with the rule", 1, 0xFFFF, true, ~0u, false, 0.0f, CullBox(0, 0, 1, 1), true},
        {"layer masked out", 1, 0xFFFF, false, ~(1u << 4), false, 0.0f, CullBox(0, 0, 1, 1), false},
        {"spherical exactly at the distance", 1, 0xFFFF, false, ~0u, true, 10.0f, CullBox(0, 0, 10, 1), true},
        {"spherical beyond", 1, 0xFFFF, false, ~0u, true, 10.0f, CullBox(0, 0, 10.5f, 1), false},
        {"planar within base plus distance", 1, 0xFFFF, false, ~0u, false, 10.0f, CullBox(0, 0, 11, 1), true},
        {"planar beyond", 1, 0xFFFF, false, ~0u, false, 10.0f, CullBox(0, 0, 11.5f, 1), false},
    };
    for (const Case& c : cases)
    {
        // A new fixture for each row, so that no setting carries over from the row before.
        CasterFixture f;
        CasterFixture::s_Data.shadowCastingMode = c.mode;
        CasterFixture::s_Data.lightmapIndex = c.lightmap;
        f.context.excludeLightmapped = c.excludeLightmapped;
        f.context.layerMask = c.layerMask;
        f.cull.m_LayerCullSpherical = c.spherical;
        f.cull.m_LayerCullDistances[4] = c.distance;
        const SceneNode node = f.Node(4);
        EXPECT_EQ(c.caster, IsShadowCaster(f.context, node, c.box)) << c.what;
    }
    CasterFixture f;
    SceneNode empty;
    EXPECT_FALSE(IsShadowCaster(f.context, empty, CullBox(0, 0, 0, 1)));
}

TEST(ShadowCasterTest, PointAndSpotLightsKeepWhatTheirVolumeReaches)
{
    CasterFixture f;
    std::vector<SceneNode> nodes = {f.Node(0), f.Node(0), f.Node(0), f.Node(0)};
    // Nearest points at distance 4, 5 (on the range: not less), 0 and 7.
    std::vector<AABB> bounds = {CullBox(5, 0, 0, 1), CullBox(6, 0, 0, 1), CullBox(0, 0, 0, 1), CullBox(0, 8, 0, 1)};
    std::vector<int32_t> storage = {0, 1, 2, 3};
    IndexList list(storage.data(), 4, 4);
    FilterPointLightShadowCasters(list, nodes.data(), bounds.data(), f.context, Vector3f(0, 0, 0), 5.0f);
    EXPECT_EQ((std::vector<int32_t>{0, 2}), Survivors(list));

    // A spot light at the origin looking down -z (view identity, camera
    // space looks down -z), 90 degrees, range 10.
    Matrix4x4f projection;
    projection.SetPerspective(90.0f, 1.0f, 0.1f, 10.0f);
    Plane world[kPlaneFrustumNum];
    // The view is identity, so the planes taken from the projection are already world planes.
    ExtractProjectionPlanes(projection, world);
    // Just the first box is in the cone. The second is behind the light, the third is at x = 20
    // where the cone is 5 wide to each side, and the fourth starts at depth 11, past the range.
    std::vector<AABB> spotBounds = {CullBox(0, 0, -5, 1), CullBox(0, 0, 5, 1), CullBox(20, 0, -5, 1),
                                    CullBox(0, 0, -12, 1)};
    std::vector<int32_t> spotStorage = {0, 1, 2, 3};
    IndexList spot(spotStorage.data(), 4, 4);
    // The local-space test reads the renderer's own box under its matrix:
    // here every renderer sits at the first box.
    CasterFixture::s_Data.localAABB = CullBox(0, 0, 0, 1);
    CasterFixture::s_Data.worldMatrix.SetTranslate(Vector3f(0, 0, -5));
    FilterSpotLightShadowCasters(spot, nodes.data(), spotBounds.data(), f.context, world);
    EXPECT_EQ((std::vector<int32_t>{0}), Survivors(spot));
    // The local test alone can drop a caster whose world box passes.
    CasterFixture::s_Data.worldMatrix.SetTranslate(Vector3f(0, 0, 5));
    std::vector<int32_t> again = {0};
    IndexList one(again.data(), 1, 1);
    // The world box is still at z = -5 inside the cone, but the matrix now puts the local box at z
    // = 5, behind the light.
    FilterSpotLightShadowCasters(one, nodes.data(), spotBounds.data(), f.context, world);
    EXPECT_EQ(0, one.size);
}

TEST(ShadowCullVolume, SphereOrFarPlane)
{
    ShadowCullData data;
    // Keeps -z + 20 + extent >= 0: z = 21 with extent 1 gives 0 and passes, 21.5 gives -0.5 and
    // fails.
    data.m_ShadowPlanes[kPlaneFrustumFar] = Plane{Vector3f(0, 0, -1), 20};
    EXPECT_TRUE(IsInShadowCullVolume(data, CullBox(0, 0, 20, 1)));
    EXPECT_TRUE(IsInShadowCullVolume(data, CullBox(0, 0, 21, 1)));
    EXPECT_FALSE(IsInShadowCullVolume(data, CullBox(0, 0, 21.5f, 1)));
    data.m_UseShadowCullSphere = true;
    data.m_ShadowCullSphereCenter = Vector3f(0, 0, 0);
    data.m_ShadowCullSphereRadius = 5.0f;
    // The square is a field of its own and has to be set together with the radius.
    data.m_ShadowCullSphereRadiusSqr = 25.0f;
    EXPECT_TRUE(IsInShadowCullVolume(data, CullBox(0, 0, 4.9f, 0)));
    EXPECT_TRUE(IsInShadowCullVolume(data, CullBox(0, 0, 5.5f, 1)));
    // The nearest point is at exactly 5, and the sphere test wants less than the radius. The box
    // at 20 below passed the far plane earlier, so the sphere replaces that plane.
    EXPECT_FALSE(IsInShadowCullVolume(data, CullBox(0, 0, 6.0f, 1)));
    EXPECT_FALSE(IsInShadowCullVolume(data, CullBox(0, 0, 20, 1)));
}
