/*
 * Checks scene culling end to end by running small or random scenes through the scheduling calls
 * and the finalizing step, then comparing the visible lists and visible nodes with known answers.
 * Plain-array scenes with stub renderers cover the filters, the block counts, the in-place path
 * and the callbacks by renderer type. A fake occlusion library covers the query jobs, and real
 * renderers in a scene cover OnWillRenderObject. Most tests go through RunSceneCull, which keeps
 * the required order: allocate the lists, schedule occlusion, then cull. The job queue, the
 * occlusion interface and the registered callbacks are global, so a test that sets one up also
 * takes it down.
 */
#include "Runtime/Rendering/SceneCulling.h"

#include "Runtime/Lighting/LOD/LODGroupManager.h"

#include "Runtime/Core/Jobs/JobSystem.h"
#include "Runtime/Core/Utilities/GlobalCallbacks.h"
#include "Runtime/Rendering/CullingFilters.h"
#include "Runtime/Rendering/IUmbraStubForTests.h"
#include "Runtime/Rendering/RendererTestFixture.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <functional>
#include <random>
#include <vector>

namespace
{
// The type can be chosen because the will-render callbacks are registered per renderer type;
// nothing is ever drawn.
class SceneCullStubRenderer : public BaseRenderer
{
public:
    explicit SceneCullStubRenderer(RendererType type = kRendererMesh) : BaseRenderer(type) {}
    void Render(int, const ChannelAssigns&) override {}
    int GetLayer() const override { return 0; }
    int GetMaterialCount() const override { return 0; }
    PPtr<Quelt::Material> GetMaterial(int) const override { return PPtr<Quelt::Material>(); }
};

// A random scene in plain arrays: layers, pending removals, empty nodes,
// LOD masks over two LOD groups.
struct RandomScene
{
    // Nodes hold raw pointers to these elements, so the vector gets its four entries up front and
    // must not grow afterwards.
    std::vector<SceneCullStubRenderer> renderers;
    std::vector<SceneNode> nodes[kRendererGroupCount];
    std::vector<AABB> bounds[kRendererGroupCount];
    // Group 0 has level bit 0 active, group 1 has bits 1 and 2. A node in group 1 with mask 4
    // passes, since 0x6 & 4 is 4; the same mask in group 0 gives 0 and is culled.
    uint8_t lodActive[2] = {0x1, 0x6};
    float lodFades[2] = {0.25f, 0.75f};
    LODDataArray lod{lodActive, lodFades, 2};

    RandomScene(unsigned seed, const size_t counts[kRendererGroupCount]) : renderers(4)
    {
        std::mt19937 rng(seed);
        std::uniform_real_distribution<float> pos(-60.0f, 60.0f), ext(0.0f, 3.0f), unit(0.0f, 1.0f);
        for (int g = 0; g < kRendererGroupCount; ++g)
            for (size_t i = 0; i < counts[g]; ++i)
            {
                SceneNode node;
                node.renderer = unit(rng) < 0.03f ? nullptr : &renderers[rng() % renderers.size()];
                node.layer = rng() % 32;
                node.removalPending = unit(rng) < 0.05f;
                if (unit(rng) < 0.3f)
                {
                    // Index 2 is one past the two groups on purpose: such a node must be culled
                    // without reading the masks. The mask is 1, 2, 4 or 8, and 8 is active in
                    // neither group.
                    node.lodGroupIndex = uint16_t(rng() % 3);
                    node.lodMask = 1u << (rng() % 4);
                }
                nodes[g].push_back(node);
                bounds[g].push_back(
                    AABB(Vector3f(pos(rng), pos(rng), pos(rng)), Vector3f(ext(rng), ext(rng), ext(rng))));
            }
    }

    // Lends pointers to the scene's own arrays, so the scene must outlive the culling that uses
    // params.
    void Fill(SceneCullingParameters& params) const
    {
        for (int g = 0; g < kRendererGroupCount; ++g)
            params.renderers[g] = RendererCullData{bounds[g].data(), nodes[g].data(), nodes[g].size()};
        params.lodDataArrays = &lod;
        params.lodDataArrayCount = 1;
    }
};

void FrustumParameters(SceneCullingParameters& params, int layerCull, unsigned seed)
{
    Matrix4x4f projection, view;
    projection.SetPerspective(70.0f, 1.5f, 0.5f, 80.0f);
    // The view moves the world by (3, -2, 10), so the eye sits at the negated offset (-3, 2, -10),
    // which is the position set below.
    view.SetTranslate(Vector3f(3, -2, 10));
    Plane planes[kPlaneFrustumNum];
    ExtractProjectionPlanes(projection * view, planes);
    params.SetCullingPlanes(planes, kPlaneFrustumNum);
    params.worldToClip = projection * view;
    params.position = Vector3f(-3, 2, -10);
    std::mt19937 rng(seed);
    // Setting bit 0 keeps layer 0 in whatever the seed gives, so the mask can never reject the
    // whole scene.
    params.cullingMask = uint32_t(rng()) | 1u;
    params.layerCull = layerCull;
    params.layerFarCullPlaneNormal = planes[kPlaneFrustumFar].normal;
    // Layers 0, 5, 10 and so on to 30 get 0; the others get a whole distance from 10 to 69.
    for (int i = 0; i < kCullingLayerCount; ++i)
        params.layerCullDistances[i] = i % 5 == 0 ? 0.0f : float(10 + rng() % 60);
}

// One box at a time, in double, straight from the rules.
bool BruteForceVisible(const SceneCullingParameters& params, const SceneNode& node, const AABB& box)
{
    if ((params.cullingMask >> node.layer & 1u) == 0 || node.renderer == nullptr || node.removalPending)
        return false;
    if (node.lodMask != 0)
    {
        const LODDataArray& lod = params.lodDataArrays[node.lodDataSet];
        // The index is checked before the mask is read, as it may lie past the end of the array.
        // Just the low eight bits of the node's mask count.
        if (node.lodGroupIndex >= lod.count || (lod.activeMasks[node.lodGroupIndex] & node.lodMask & 0xFF) == 0)
            return false;
    }
    auto outside = [&](const Plane& p)
    {
        // d is the centre's signed distance and r the box's half size along the normal, so d + r
        // belongs to the corner furthest inside. A box that merely touches the plane gives 0 and
        // stays visible.
        const double d = double(p.normal.x) * box.m_Center.x + double(p.normal.y) * box.m_Center.y +
                         double(p.normal.z) * box.m_Center.z + p.distance;
        const double r = std::fabs(double(p.normal.x)) * box.m_Extent.x +
                         std::fabs(double(p.normal.y)) * box.m_Extent.y +
                         std::fabs(double(p.normal.z)) * box.m_Extent.z;
        return d + r < 0.0;
    };
    for (int i = 0; i < params.cullingPlaneCount; ++i)
        if (outside(params.cullingPlanes[i]))
            return false;
    const float dist = params.layerCullDistances[node.layer];
    // The planar rule uses the layer distance directly as the plane's constant and has no
    // exception for 0. In the spherical rule below, 0 means no limit.
    if (params.layerCull == kLayerCullPlanar && outside(Plane(params.layerFarCullPlaneNormal, dist)))
        return false;
    if (params.layerCull == kLayerCullSpherical && dist != 0.0f)
    {
        const Vector3f d = box.m_Center - params.position;
        // Compares squares and measures to the box centre, so the extents play no part. A centre
        // exactly at the distance is kept.
        if (double(d.x) * d.x + double(d.y) * d.y + double(d.z) * d.z > double(dist) * dist)
            return false;
    }
    return true;
}

// Takes parameters that are already filled in. The lists are sized from the renderer groups first
// because culling writes into them, and occlusion is scheduled before CullScene, which covers the
// steps after it. The null camera stands for no particular camera.
void RunSceneCull(CullResults& results)
{
    results.AllocateVisibleLists(results.sceneCullParameters.renderers);
    ScheduleOcclusionCullingJobs(results, results.sceneCullParameters);
    CullScene(results, nullptr);
}

// -1: no job system at all.
class SceneCullingWorkers : public ::testing::TestWithParam<int>
{
protected:
    void SetUp() override
    {
        // With -1 no queue is created, while 0 creates a queue that has no workers. TearDown calls
        // DestroyJobQueue in both cases.
        if (GetParam() >= 0)
            CreateJobQueueWithWorkers(unsigned(GetParam()));
    }
    void TearDown() override { DestroyJobQueue(); }
};
} // namespace

TEST_P(SceneCullingWorkers, EqualsABruteForceFilterOverRandomScenes)
{
    // An empty group, a large one and three smaller ones, 3808 nodes in all, so group boundaries
    // and an empty list are covered too.
    const size_t counts[kRendererGroupCount] = {0, 3000, 517, 31, 260};
    for (int layerCull : {kLayerCullNone, kLayerCullPlanar, kLayerCullSpherical})
        for (unsigned seed : {1u, 2u})
        {
            RandomScene scene(seed * 7 + unsigned(layerCull), counts);
            CullResults results;
            scene.Fill(results.sceneCullParameters);
            FrustumParameters(results.sceneCullParameters, layerCull, seed);
            RunSceneCull(results);
            const SceneCullingParameters& params = results.sceneCullParameters;
            size_t visible = 0;
            for (int g = 0; g < kRendererGroupCount; ++g)
            {
                std::vector<int32_t> expected;
                for (size_t i = 0; i < scene.nodes[g].size(); ++i)
                    if (BruteForceVisible(params, scene.nodes[g][i], scene.bounds[g][i]))
                        expected.push_back(int32_t(i));
                const IndexList& list = results.visibleLists[g];
                // The vectors must match in order as well as content: the results of blocks culled
                // in parallel have to end up as one ascending list without gaps or repeats.
                ASSERT_EQ(expected, std::vector<int32_t>(list.indices, list.indices + list.size))
                    << "group " << g << " mode " << layerCull << " seed " << seed;
                // visible is not reset between groups, because visibleNodes holds the groups'
                // nodes back to back. If group 1 had 900 visible nodes, group 2 would start at
                // entry 900.
                for (size_t k = 0; k < expected.size(); ++k, ++visible)
                {
                    const SceneNode& node = scene.nodes[g][size_t(expected[k])];
                    ASSERT_EQ(node.renderer, results.visibleNodes[visible].renderer);
                    // A node without an LOD mask has fade 0; the others must match the fade
                    // computed from the scene's own LOD arrays.
                    EXPECT_EQ(node.lodMask == 0
                                  ? 0.0f
                                  : CalculateLODFade(node.lodGroupIndex, node.lodMask, scene.lodActive, scene.lodFades),
                              results.visibleNodes[visible].lodFade);
                }
            }
            EXPECT_EQ(visible, results.visibleNodes.size());
            // These two bounds guard the test itself: a scene with nothing visible, or nearly
            // everything, would say little about the filters.
            EXPECT_GT(visible, 0u);
            EXPECT_LT(visible, 3000u);
        }
}

// The lists must be the same without a job system, with a queue that has no workers, and with two
// or eight workers.
INSTANTIATE_TEST_SUITE_P(Workers, SceneCullingWorkers, ::testing::Values(-1, 0, 2, 8));

// The cases hit each limit in turn. 1000 entries by 256 need 4 blocks; 100000 need 391, cut to 16
// with eight workers and to 2 * 2 + 2 = 6 with two. No workers gives one block, and an empty group
// gives none.
TEST(SceneCullingBlocks, BlockCountsFollowTheGroupSizeAndTheWorkers)
{
    struct Case
    {
        size_t count, perBlock;
        unsigned workers;
        int blocks;
    } cases[] = {
        {300, 256, 8, 2},    {1000, 256, 8, 4}, {1000, 256, 0, 1}, {1000, 256, 1, 4}, {100000, 256, 8, 16},
        {100000, 256, 2, 6}, {1, 256, 8, 1},    {0, 256, 8, 0},    {1001, 500, 8, 3},
    };
    for (const Case& c : cases)
        EXPECT_EQ(c.blocks, CalculateCullingBlockCount(c.count, c.perBlock, c.workers)) << c.count << "/" << c.workers;
}

TEST(SceneCullingBlocks, EightWorkersCullThreeHundredNodesInTwoBlocks)
{
    CreateJobQueueWithWorkers(8);
    for (size_t count : {size_t(300), size_t(1000)})
    {
        // Slot 1 is the dynamic group, whose block count is read below; the remaining groups stay
        // empty.
        const size_t counts[kRendererGroupCount] = {0, count, 0, 0, 0};
        RandomScene scene(3, counts);
        CullResults results;
        scene.Fill(results.sceneCullParameters);
        FrustumParameters(results.sceneCullParameters, kLayerCullNone, 3);
        RunSceneCull(results);
        EXPECT_EQ(count == 300 ? 2 : 4, results.sceneCullingBlocks[kDynamicRenderers]);
        // An empty group must get no block at all, not one block of zero nodes.
        EXPECT_EQ(0, results.sceneCullingBlocks[kSceneIntermediateRenderers]);
    }
    DestroyJobQueue();
}

// Waking a worker costs more than culling a handful of nodes: such groups
// are culled, and their visible nodes built, before the calls return.
TEST(SceneCullingInPlace, AHandfulOfNodesIsCulledOnTheCallingThread)
{
    CreateJobQueueWithWorkers(8);
    struct Case
    {
        size_t dynamic, intermediate;
        // The limit applies to the sum over the groups, not to each group: 40 + 24 is 64 and stays
        // in place, while 65, or 64 + 3000, goes to jobs.
        bool inPlace;
    } cases[] = {{1, 0, true}, {64, 0, true}, {40, 24, true}, {65, 0, false}, {64, 3000, false}};
    for (const Case& c : cases)
    {
        SCOPED_TRACE(testing::Message() << c.dynamic << " + " << c.intermediate << " nodes");
        size_t counts[kRendererGroupCount] = {};
        counts[kDynamicRenderers] = c.dynamic;
        counts[kSceneIntermediateRenderers] = c.intermediate;
        RandomScene scene(11, counts);
        // Every node visible: the visible nodes are as many as the nodes.
        SceneNode plain;
        plain.renderer = &scene.renderers[0];
        // Overwrites the random layers, null renderers, LOD masks and pending removals, any of
        // which could hide a node and change the number of visible ones.
        for (int g = 0; g < kRendererGroupCount; ++g)
            std::fill(scene.nodes[g].begin(), scene.nodes[g].end(), plain);
        CullResults results;
        scene.Fill(results.sceneCullParameters);
        // All layers pass, and FrustumParameters is not called, so no frustum is set that could
        // reject the random boxes.
        results.sceneCullParameters.cullingMask = ~0u;
        results.AllocateVisibleLists(results.sceneCullParameters.renderers);
        ScheduleOcclusionCullingJobs(results, results.sceneCullParameters);
        ScheduleSceneCullingJobs(results, results.sceneCullParameters);
        // A null group means no job is outstanding. This has to be read right after scheduling,
        // before the finalizing step waits for the jobs.
        EXPECT_EQ(c.inPlace, results.sceneCullingFence.group == nullptr);
        ScheduleVisibleNodeJobs(results, results.sceneCullParameters);
        EXPECT_EQ(c.inPlace, results.visibleNodeFence.group == nullptr);
        // Runs after both schedule calls, since it joins their jobs; the list sizes and visible
        // nodes are not read before this.
        FinalizeSceneCulling(results, nullptr);
        EXPECT_EQ(int32_t(c.dynamic), results.visibleLists[kDynamicRenderers].size);
        EXPECT_EQ(int32_t(c.intermediate), results.visibleLists[kSceneIntermediateRenderers].size);
        ASSERT_EQ(c.dynamic + c.intermediate, results.visibleNodes.size());
        for (const VisibleNode& node : results.visibleNodes)
            EXPECT_EQ(&scene.renderers[0], node.renderer);
        results.WaitForCullingJobs();
    }
    DestroyJobQueue();
}

namespace
{
// The callback is a plain function without a user pointer, so it reports through globals, which
// the test resets before culling.
int gMeshCallbackCount = 0;
size_t gMeshCallbackRenderers = 0;
void CountMeshRenderers(BaseRenderer**, uint64_t count, const Camera*)
{
    ++gMeshCallbackCount;
    // Adds up over calls, so one call and two renderers together show that both came in a single
    // batch.
    gMeshCallbackRenderers += size_t(count);
}
} // namespace

TEST(SceneCullingTypeLists, OnlyTypesWithCallbacksGetLists)
{
    SceneCullStubRenderer mesh(kRendererMesh), skinned(kRendererSkinnedMesh);
    std::vector<SceneNode> nodes(4);
    std::vector<AABB> bounds(4, AABB(Vector3f(0, 0, 0), Vector3f(1, 1, 1)));
    nodes[0].renderer = &mesh;
    nodes[1].renderer = &skinned;
    nodes[2].renderer = &mesh;
    nodes[3].renderer = &skinned;
    // Registered before culling, because the lists by type are built just for types that have a
    // callback at that time.
    GlobalCallbacks::Get().willRenderRenderers[kRendererMesh].Register(&CountMeshRenderers);
    gMeshCallbackCount = 0;
    gMeshCallbackRenderers = 0;
    {
        CullResults results;
        results.sceneCullParameters.renderers[kDynamicRenderers] = RendererCullData{bounds.data(), nodes.data(), 4};
        RunSceneCull(results);
        EXPECT_EQ(4u, results.visibleNodes.size());
        // Two of the four nodes are mesh renderers. The skinned ones are visible as well, but
        // their type has no callback and so no list.
        EXPECT_EQ(2u, results.renderersByType[kRendererMesh].size());
        EXPECT_TRUE(results.renderersByType[kRendererSkinnedMesh].empty());
        EXPECT_TRUE(results.willRenderRenderers.empty());
    }
    // The callback registry is global; left registered, this function would also be called by
    // later tests.
    GlobalCallbacks::Get().willRenderRenderers[kRendererMesh].Unregister(&CountMeshRenderers);
    EXPECT_EQ(1, gMeshCallbackCount);
    EXPECT_EQ(2u, gMeshCallbackRenderers);
}

namespace
{
// Stands in for the occlusion library with a canned result. The public fields are set by the test,
// or count calls for it to check. QueryPortalVisibility returns true for a failed job, so the
// default failJob of -1 makes every job succeed.
class FakeOcclusion : public IUmbraStub
{
public:
    struct Visibility
    {
        int32_t* buffer;
        // Records whether CreateVisibility allocated the buffer, so that DestroyVisibility never
        // deletes one the caller passed in.
        bool owned;
    };
    int staticCount = 0;
    std::vector<int32_t> visibleStatic;
    int failJob = -1;
    int queries = 0;
    int lastJobCount = 0;
    int created = 0;
    int destroyed = 0;

    int GetStaticObjectCount(const OcclusionTome*) override { return staticCount; }
    OcclusionVisibility* CreateVisibility(const OcclusionTome*, int32_t* buffer, MemLabelIdentifier) override
    {
        ++created;
        Visibility* v =
            new Visibility{buffer != nullptr ? buffer : new int32_t[size_t(staticCount) + 1], buffer == nullptr};
        return reinterpret_cast<OcclusionVisibility*>(v);
    }
    void DestroyVisibility(OcclusionVisibility* visibility, bool freeBuffer, MemLabelIdentifier) override
    {
        ++destroyed;
        Visibility* v = reinterpret_cast<Visibility*>(visibility);
        // Both conditions are needed: the caller must ask for the buffer to be freed, and the
        // buffer must be the fake's own.
        if (freeBuffer && v->owned)
            delete[] v->buffer;
        delete v;
    }
    bool QueryPortalVisibility(OcclusionVisibility&, const OcclusionQueryParameters&, int, int jobIndex,
                               int jobCount) override
    {
        // Queries may run on several workers at once, so the shared counters are updated
        // atomically.
        __atomic_add_fetch(&queries, 1, __ATOMIC_SEQ_CST);
        __atomic_store_n(&lastJobCount, jobCount, __ATOMIC_SEQ_CST);
        return jobIndex == failJob;
    }
    void CombineVisibilities(IndexList& list0, const OcclusionTome*, OcclusionVisibility* const*, int) override
    {
        // Ignores the visibilities and writes the canned list. list0 must already have room for
        // it, as nothing here allocates.
        std::copy(visibleStatic.begin(), visibleStatic.end(), list0.indices);
        list0.size = int32_t(visibleStatic.size());
    }
};
} // namespace

TEST(SceneCullingOcclusion, QueryJobsAndAFailedJobFallsBackToTheFrustum)
{
    // Eight workers split the query into 6 jobs; two workers or none give 1. In the third case job
    // 4 of 0 to 5 fails, in the last the single job 0, and one failure is enough to discard the
    // occlusion result.
    struct Case
    {
        int workers, failJob, jobs;
        bool occluded;
    } cases[] = {{8, -1, 6, true}, {2, -1, 1, true}, {8, 4, 6, false}, {0, 0, 1, false}};
    for (const Case& c : cases)
    {
        CreateJobQueueWithWorkers(unsigned(c.workers));
        FakeOcclusion umbra;
        umbra.staticCount = 6;
        umbra.visibleStatic = {0, 2, 3, 5};
        umbra.failJob = c.failJob;
        // Installed before any CullResults exists and removed after the inner scope ends, so
        // visibilities are created and destroyed through the same fake.
        SetIUmbra(&umbra);
        SceneCullStubRenderer renderer;
        std::vector<SceneNode> nodes(6);
        for (SceneNode& n : nodes)
            n.renderer = &renderer;
        // The occlusion result lists node 3 as visible, but the mask below clears layer 4, so the
        // layer filter must drop it in every case.
        nodes[3].layer = 4;
        // Node 5 lies outside the frustum (the occlusion result says visible).
        std::vector<AABB> bounds(6, AABB(Vector3f(0, 0, -5), Vector3f(1, 1, 1)));
        bounds[5] = AABB(Vector3f(0, 0, 500), Vector3f(1, 1, 1));
        // The fake never looks at the tome, so any non-null address can serve as one.
        const OcclusionTome* tome = reinterpret_cast<const OcclusionTome*>(&umbra);
        {
            CullResults results;
            SceneCullingParameters& params = results.sceneCullParameters;
            FrustumParameters(params, kLayerCullNone, 1);
            // Replaces the random mask from FrustumParameters, just as the planes are replaced
            // below by those of a camera at the origin looking down -z.
            params.cullingMask = ~(1u << 4);
            Matrix4x4f projection;
            projection.SetPerspective(60.0f, 1.0f, 0.3f, 100.0f);
            Plane planes[kPlaneFrustumNum];
            ExtractProjectionPlanes(projection, planes);
            params.SetCullingPlanes(planes, kPlaneFrustumNum);
            params.occlusionData = tome;
            params.renderers[kStaticRenderers] = RendererCullData{bounds.data(), nodes.data(), nodes.size()};
            results.InitOcclusionCulling(tome);
            results.useOcclusionCulling = true;
            RunSceneCull(results);
            EXPECT_EQ(c.jobs, results.occlusionJobCount) << c.workers;
            EXPECT_EQ(c.jobs, umbra.queries);
            // The flag is set by the test and cleared by culling when a query job fails, so it is
            // read back after the run.
            EXPECT_EQ(c.occluded, results.useOcclusionCulling);
            const IndexList& list = results.visibleLists[kStaticRenderers];
            // With occlusion, {0, 2, 3, 5} loses node 3 to its layer, and node 5 stays because the
            // frustum is not tested again. After a failure all six nodes go through the filters: 3
            // falls to its layer and 5 to the frustum, while 1 and 4, which occlusion had hidden,
            // come back.
            const std::vector<int32_t> expected =
                c.occluded ? std::vector<int32_t>{0, 2, 5} : std::vector<int32_t>{0, 1, 2, 4};
            EXPECT_EQ(expected, std::vector<int32_t>(list.indices, list.indices + list.size)) << c.workers;
            results.WaitForCullingJobs();
        }
        // Checked once results is gone, so visibilities released by its destructor are counted
        // too.
        EXPECT_EQ(umbra.created, umbra.destroyed);
        SetIUmbra(nullptr);
        DestroyJobQueue();
    }
}

namespace
{
// The message handler is a lambda without captures, so the behaviour of the running test is
// reached through this global.
std::function<void(Object*)> gOnWillRender;

class SceneCullingRendererTest : public RendererTestBase
{
protected:
    void RegisterHandlers() override
    {
        Quelt::GameObject::RegisterMessageHandler(
            ClassID(MeshRenderer), kOnWillRenderObject,
            [](Object* receiver, int, MessageData&)
            {
                if (gOnWillRender)
                    gOnWillRender(receiver);
            },
            0);
    }
    void TearDown() override
    {
        // Cleared before the base tears down the objects: the function captures locals of the
        // finished test by reference.
        gOnWillRender = nullptr;
        RendererTestBase::TearDown();
    }
    // Every scene node wants the message.
    void CullScene(CullResults& results)
    {
        // Inside the fixture this method hides the free CullScene; RunSceneCull, declared outside,
        // still calls the free one.
        RendererScene& scene = GetRendererScene();
        for (size_t i = 0; i < scene.GetNodeCount(); ++i)
            scene.GetNode(int(i)).needsWillRenderObject = true;
        // The array pointers are taken from the scene on each call, since registering or removing
        // renderers can change its arrays.
        results.sceneCullParameters.renderers[kDynamicRenderers] =
            RendererCullData{scene.GetDynamicBoundingBoxes(), scene.GetDynamicNodes(), scene.GetDynamicNodeCount()};
        RunSceneCull(results);
    }
};
} // namespace

TEST_F(SceneCullingRendererTest, OnlyRenderersWhoseObjectsHandleTheMessageGetIt)
{
    MeshRenderer& wants = MakeRegistered("Wants");
    MakeRegistered("Plain");
    std::vector<Object*> receivers;
    gOnWillRender = [&](Object* receiver) { receivers.push_back(receiver); };
    auto cull = [&]
    {
        receivers.clear();
        // Sets up the group by hand instead of using the fixture's CullScene, which would set
        // needsWillRenderObject on every node and hide what is tested here.
        RendererScene& scene = GetRendererScene();
        CullResults results;
        results.sceneCullParameters.renderers[kDynamicRenderers] =
            RendererCullData{scene.GetDynamicBoundingBoxes(), scene.GetDynamicNodes(), scene.GetDynamicNodeCount()};
        RunSceneCull(results);
        return results.willRenderRenderers.size();
    };
    EXPECT_EQ(0u, cull()) << "no script has the message yet";
    EXPECT_TRUE(receivers.empty());
    // What the game object tells its components when a script with the
    // message arrives, and when the last one leaves.
    wants.SupportedMessagesDidChange(1 << 4);
    EXPECT_EQ(1u, cull());
    EXPECT_EQ(std::vector<Object*>{&wants}, receivers);
    // Mask 1 has bit 4 clear, so the renderer no longer wants the message and its node drops out
    // of the list again.
    wants.SupportedMessagesDidChange(1);
    EXPECT_EQ(0u, cull());
}

TEST_F(SceneCullingRendererTest, ARendererDestroyedFromOnWillRenderObjectIsDroppedFromItsNode)
{
    MeshRenderer& keep = MakeRegistered("Keep");
    MeshRenderer& doomed = MakeRegistered("Doomed");
    Quelt::GameObject* doomedObject = doomed.GetGameObjectPtr();
    // The ID is kept because the renderer may be freed during the cull; looking it up then gives
    // null, where the reference would dangle.
    const int doomedID = doomed.GetInstanceID();
    int messages = 0;
    // The first renderer's script destroys the second before its turn.
    gOnWillRender = [&](Object* receiver)
    {
        ++messages;
        // The lookup also keeps the object from being destroyed twice if the handler runs again.
        if (receiver == &keep && Object::IDToPointer(doomedID) != nullptr)
        {
            DestroyObjectHighLevel(doomedObject);
            // The fixture must not read the freed object at tear-down.
            m_GameObjects.erase(std::find(m_GameObjects.begin(), m_GameObjects.end(), doomedObject));
        }
    };
    CullResults results;
    CullScene(results);
    EXPECT_EQ(1, messages) << "the destroyed renderer gets no message";
    // The entry stays and just its renderer becomes null, so the indices of the other visible
    // nodes do not shift.
    ASSERT_EQ(2u, results.visibleNodes.size());
    EXPECT_EQ(static_cast<BaseRenderer*>(&keep), results.visibleNodes[0].renderer);
    EXPECT_EQ(nullptr, results.visibleNodes[1].renderer);
    RendererScene& scene = GetRendererScene();
    // The scene node is handled the same way: emptied at once but removed later, so the count
    // falls from 2 to 1 only in ApplyPendingRemovals.
    EXPECT_EQ(1u, scene.GetPendingRemovalCount());
    EXPECT_EQ(nullptr, scene.GetNode(1).renderer);
    scene.ApplyPendingRemovals();
    EXPECT_EQ(1u, scene.GetNodeCount());
}

TEST_F(SceneCullingRendererTest, ARendererDisabledFromOnWillRenderObjectIsDeferredNotCulledTwice)
{
    MeshRenderer& first = MakeRegistered("First");
    MeshRenderer& second = MakeRegistered("Second");
    gOnWillRender = [&](Object* receiver)
    {
        if (receiver == &first)
            first.SetEnabled(false);
    };
    {
        CullResults results;
        CullScene(results);
        ASSERT_EQ(2u, results.visibleNodes.size());
        // Unlike a destroyed renderer, a disabled one still exists, so its visible node keeps the
        // pointer for the rest of this cull.
        EXPECT_EQ(static_cast<BaseRenderer*>(&first), results.visibleNodes[0].renderer);
        EXPECT_EQ(2u, GetRendererScene().GetNodeCount());
        EXPECT_EQ(1u, GetRendererScene().GetPendingRemovalCount());
    }
    // Applied after the first results are gone, because removal changes the node arrays those
    // results were built from.
    GetRendererScene().ApplyPendingRemovals();
    // The second cull must not run the handler that disables the first renderer.
    gOnWillRender = nullptr;
    CullResults again;
    CullScene(again);
    ASSERT_EQ(1u, again.visibleNodes.size());
    EXPECT_EQ(static_cast<BaseRenderer*>(&second), again.visibleNodes[0].renderer);
}
