// Scene culling with the occlusion runtime over data the builder bakes:
// the query's job count on 0, 2 and 8 workers, and the frustum fallback
// when one of its jobs fails.
#include "Runtime/Core/Jobs/JobSystem.h"
#include "Runtime/Rendering/CullResults.h"
#include "Runtime/Rendering/IUmbraStubForTests.h"
#include "Runtime/Rendering/OcclusionCullingModule.h"
#include "Runtime/Rendering/SceneCulling.h"
#include "Tools/GameBuilder/OcclusionDataWriter.h"

#include <rapidjson/document.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <vector>

namespace
{
// The camera at the origin looks down -z. Its cell sees objects 0 (ahead)
// and 1 (behind it); through the portal the next cell sees object 2 (far
// ahead); object 3 (ahead too) only from a cell that nothing reaches.
const char* const kRooms = R"({
    "objects": [{"userID": 0, "min": [-1, -1, -6], "max": [1, 1, -4]},
                {"userID": 1, "min": [-1, -1, 9], "max": [1, 1, 11]},
                {"userID": 2, "min": [-1, -1, -31], "max": [1, 1, -29]},
                {"userID": 3, "min": [-1, -1, -11], "max": [1, 1, -9]}],
    "portals": [{"userID": 0, "cells": [0, 1], "min": [-5, -5, -21], "max": [5, 5, -19]}],
    "cells": [{"min": [-5, -5, -20], "max": [5, 5, 20], "visible": [0, 1]},
              {"min": [-5, -5, -40], "max": [5, 5, -20], "visible": [2]},
              {"min": [50, -5, -40], "max": [60, 5, 20], "visible": [3]}]})";

// A renderer that draws nothing and has no materials. The nodes of the test share one, since the
// results are checked by index and not by renderer.
class CullStubRenderer : public BaseRenderer
{
public:
    CullStubRenderer() : BaseRenderer(kRendererMesh) {}
    void Render(int, const ChannelAssigns&) override {}
    int GetLayer() const override { return 0; }
    int GetMaterialCount() const override { return 0; }
    PPtr<Quelt::Material> GetMaterial(int) const override { return PPtr<Quelt::Material>(); }
};

// The real runtime, with one query job made to fail.
class FailingJobOcclusion : public IUmbraStub
{
public:
    // Not owned. It has to be set before the first call, because the methods forward through it
    // without a check.
    IUmbra* real = nullptr;
    int failJob = -1;
    int queries = 0;

    int GetStaticObjectCount(const OcclusionTome* tome) override { return real->GetStaticObjectCount(tome); }
    IndexList& GetVisibleObjectList(OcclusionVisibility& v) override { return real->GetVisibleObjectList(v); }
    OcclusionVisibility* CreateVisibility(const OcclusionTome* tome, int32_t* buffer, MemLabelIdentifier label) override
    {
        return real->CreateVisibility(tome, buffer, label);
    }
    void DestroyVisibility(OcclusionVisibility* v, bool freeBuffer, MemLabelIdentifier label) override
    {
        real->DestroyVisibility(v, freeBuffer, label);
    }
    // True means that the query failed. The real query runs first in either case, so a forced
    // failure differs from a success in the returned value alone. With failJob 4 and six jobs, job
    // 4 returns true and the other five return the runtime's own answer.
    bool QueryPortalVisibility(OcclusionVisibility& v, const OcclusionQueryParameters& parameters, int debugValue,
                               int jobIndex, int jobCount) override
    {
        // Query jobs can run on several workers at once, so a plain increment could lose counts.
        __atomic_add_fetch(&queries, 1, __ATOMIC_SEQ_CST);
        const bool failed = real->QueryPortalVisibility(v, parameters, debugValue, jobIndex, jobCount);
        return failed || jobIndex == failJob;
    }
    void CombineVisibilities(IndexList& list0, const OcclusionTome* tome, OcclusionVisibility* const* results,
                             int count) override
    {
        real->CombineVisibilities(list0, tome, results, count);
    }
    void FilterVisibleBoxes(const AABB* boxes, const OcclusionVisibility& v, IndexList& list) override
    {
        real->FilterVisibleBoxes(boxes, v, list);
    }
};

// Bakes kRooms into the runtime's data and puts the forwarding m_Umbra in the place of the current
// IUmbra for the length of a test.
class OcclusionCullingJobsTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        m_Previous = GetIUmbra();
        m_Real = CreateOcclusionModule();
        rapidjson::Document json;
        json.Parse(kRooms);
        ASSERT_FALSE(json.HasParseError());
        const std::vector<uint8_t> block = OcclusionDataFromJson(json, "$.occlusionData");
        m_Tome = m_Real->CreateTome(block.data(), block.size());
        ASSERT_NE(m_Tome, nullptr);
        m_Umbra.real = m_Real;
        SetIUmbra(&m_Umbra);
    }
    void TearDown() override
    {
        // An ASSERT that leaves the test early skips its own DestroyJobQueue, so the workers are
        // stopped here before the data they may read is deleted.
        DestroyJobQueue();
        SetIUmbra(m_Previous);
        // SetUp may have stopped before the tome was made, and TearDown runs even then. The module
        // goes last because it deletes the tome.
        if (m_Tome != nullptr)
            m_Real->DeleteTome(m_Tome);
        DestroyOcclusionModule(m_Real);
    }

    IUmbra* m_Previous = nullptr;
    IUmbra* m_Real = nullptr;
    OcclusionTome* m_Tome = nullptr;
    FailingJobOcclusion m_Umbra;
};

TEST_F(OcclusionCullingJobsTest, QueryJobsByWorkerCountAndAFailedJobCullsByFrustum)
{
    CullStubRenderer renderer;
    // The static nodes are the data's objects; one dynamic node ahead.
    std::vector<SceneNode> nodes(5);
    for (SceneNode& n : nodes)
        n.renderer = &renderer;
    // The boxes of kRooms as centre and extent, in the same order: object 0 from z -6 to -4
    // becomes centre -5 with extent 1. The fifth is the dynamic node.
    const std::vector<AABB> bounds = {
        AABB(Vector3f(0, 0, -5), Vector3f(1, 1, 1)), AABB(Vector3f(0, 0, 10), Vector3f(1, 1, 1)),
        AABB(Vector3f(0, 0, -30), Vector3f(1, 1, 1)), AABB(Vector3f(0, 0, -10), Vector3f(1, 1, 1)),
        AABB(Vector3f(0, 0, -15), Vector3f(1, 1, 1))};
    const struct
    {
        // A failJob has to be below the case's job count to take effect, so job 4 is used with the
        // six jobs of eight workers.
        int workers, failJob, jobs;
        bool occluded;
    } cases[] = {{0, -1, 1, true}, {2, -1, 1, true}, {8, -1, 6, true},
                 {0, 0, 1, false}, {2, 0, 1, false}, {8, 4, 6, false}};
    for (const auto& c : cases)
    {
        CreateJobQueueWithWorkers(unsigned(c.workers));
        m_Umbra.failJob = c.failJob;
        m_Umbra.queries = 0;
        {
            // The inner scope ends the results' life before the job queue is destroyed.
            CullResults results;
            SceneCullingParameters& params = results.sceneCullParameters;
            Matrix4x4f projection;
            projection.SetPerspective(60.0f, 1.0f, 0.3f, 100.0f);
            Plane planes[kPlaneFrustumNum];
            ExtractProjectionPlanes(projection, planes);
            params.SetCullingPlanes(planes, kPlaneFrustumNum);
            // The camera is at the origin without rotation, so the projection alone takes world
            // space to clip space.
            params.worldToClip = projection;
            params.occlusionData = m_Tome;
            params.renderers[kStaticRenderers] = RendererCullData{bounds.data(), nodes.data(), 4};
            params.renderers[kDynamicRenderers] = RendererCullData{bounds.data() + 4, nodes.data() + 4, 1};
            results.InitOcclusionCulling(m_Tome);
            ASSERT_NE(results.occlusionVisibility, nullptr);
            // Starts true in every case; after a failed job CullScene is expected to leave it
            // false.
            results.useOcclusionCulling = true;
            params.staticIndexBuffer = results.visibleLists[kStaticRenderers].indices;
            results.AllocateVisibleLists(params.renderers);
            ScheduleOcclusionCullingJobs(results, params);
            CullScene(results, nullptr);

            EXPECT_EQ(c.jobs, results.occlusionJobCount) << c.workers << " workers";
            EXPECT_EQ(c.jobs, m_Umbra.queries) << c.workers << " workers";
            EXPECT_EQ(c.occluded, results.useOcclusionCulling) << c.workers << " workers";
            const IndexList& list = results.visibleLists[kStaticRenderers];
            std::vector<int32_t> got(list.indices, list.indices + list.size);
            // The order of the indices is not part of the check. Object 1 at z 10 is behind the
            // camera and fails the frustum either way; object 3 at z -10 is inside it but seen
            // only from the unreached cell, so it appears just in the fallback.
            std::sort(got.begin(), got.end());
            // Occluded: what the reachable cells see inside the frustum;
            // else every static box in the frustum.
            const std::vector<int32_t> expected =
                c.occluded ? std::vector<int32_t>{0, 2} : std::vector<int32_t>{0, 2, 3};
            EXPECT_EQ(expected, got) << c.workers << " workers, failing job " << c.failJob;
            // The dynamic box at z -15 is inside the frustum and the first cell, so it stays
            // visible with and without occlusion.
            EXPECT_EQ(1, results.visibleLists[kDynamicRenderers].size);
            results.WaitForCullingJobs();
        }
        DestroyJobQueue();
    }
}
} // namespace
