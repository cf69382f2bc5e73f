/*
 * Checks the per-object light lists against importances worked out by hand and against
 * CollectObjectLights called for one renderer at a time. A test makes lights, Record turns them
 * into the records culling would produce, and Run schedules the jobs over those records and waits
 * for them. Record has to come before Run, because Run hands the jobs a pointer to the shared
 * m_Lights. Several tests replace the job queue between runs, so that the same scene is listed
 * with different numbers of workers.
 */
#include "Runtime/Lighting/ObjectLightLists.h"

#include "Runtime/Core/Jobs/JobFence.h"
#include "Runtime/Core/Jobs/JobSystem.h"
#include "Runtime/Lighting/LightCulling.h"
#include "Runtime/Lighting/LightForTests.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <map>
#include <random>

namespace
{
// A job queue exists from SetUp to TearDown. A test may destroy it and create another, but has to
// leave one in place for TearDown to destroy.
class ObjectLightListsTest : public LightTestBase
{
protected:
    void SetUp() override
    {
        LightTestBase::SetUp();
        CreateJobQueue();
    }
    void TearDown() override
    {
        // The records refer to the lights' shared data, so they go before the base class tears
        // down.
        m_Lights.Clear();
        DestroyJobQueue();
        LightTestBase::TearDown();
    }
    // Records of the lights as culling makes them, in the lights' order:
    // directional first, then every local light on screen.
    void Record(const std::vector<Light*>& lights)
    {
        m_Lights.Clear();
        std::vector<Light*> directional;
        for (Light* l : lights)
            if (l->GetType() == kLightDirectional)
                directional.push_back(l);
        // Directional records go in first, so a lightIndex follows the record order and not the
        // argument order: Record({point, sun}) gives the sun index 0 and the point index 1.
        AddDirectionalActiveLights(directional.data(), directional.size(), m_Lights);
        LightCullingCandidates candidates;
        LightCullingOutput culled;
        for (Light* l : lights)
            if (l->GetType() != kLightDirectional)
            {
                const SharedLightData& d = l->GetLightData();
                const Vector3f p = d.m_LocalToWorld.GetPosition();
                candidates.local.push_back(l);
                // A spot's sphere is wider than its range because the rim of the cone's flat end
                // lies farther from the apex than the middle of that end. With range 8 and an
                // angle of 90 degrees the radius is 8 * 1.414, about 11.3.
                candidates.spheres.push_back(
                    Vector4f(p, d.m_Type == kLightPoint ? d.m_Range : d.m_Range * d.m_InvCosHalfSpotAngle));
                // Visible entries are indices into the candidates, and the rectangle arrays run
                // parallel to them. Each light is passed as visible with a valid full-screen
                // rectangle, so none counts as off screen.
                culled.visible.push_back(int32_t(candidates.local.size() - 1));
                culled.screenRects.push_back(Vector4f(0, 0, 1, 1));
                culled.screenRectValid.push_back(1);
            }
        LightCullingCamera camera;
        camera.shadowDistance = 100.0f;
        BuildLocalActiveLights(camera, candidates, culled, m_Lights);
    }
    // A renderer that is moved but not turned or scaled, so the world box is the local box shifted
    // by p. The size is the half extent: 0.5 gives a box one unit wide. Layer, lightmap indices
    // and probe usage keep their defaults unless the test changes them.
    static LightListRenderer RendererAt(const Vector3f& p, float size = 0.5f)
    {
        LightListRenderer r;
        r.localAABB = AABB(Vector3f(0, 0, 0), Vector3f(size, size, size));
        r.worldMatrix.SetTranslate(p);
        r.worldAABB = AABB(p, Vector3f(size, size, size));
        return r;
    }
    ObjectLightLists Run(const std::vector<LightListRenderer>& renderers, int path = 0)
    {
        ObjectLightListsInput input;
        input.renderers = renderers.data();
        input.rendererCount = renderers.size();
        input.lights = &m_Lights;
        input.renderPath = path;
        ObjectLightLists out;
        JobGroupID fence;
        ScheduleObjectLightLists(fence, input, out);
        // The jobs read the caller's renderers and m_Lights and write to out, so the wait must
        // come before the return.
        WaitForJobGroupAndClear(fence);
        return out;
    }
    ActiveLights m_Lights;
};
} // namespace

TEST_F(ObjectLightListsTest, ImportancesOfTheTable)
{
    Light* sun = MakeLight(kLightDirectional);
    sun->SetShadows(1);
    Light* point = MakeLight(kLightPoint, Vector3f(2, 0, 0));
    point->SetRenderMode(kLightRenderForcePixel);
    Light* vertex = MakeLight(kLightPoint, Vector3f(0, 3, 0));
    vertex->SetRenderMode(kLightRenderForceVertex);
    Light* masked = MakeLight(kLightPoint, Vector3f(0, 0, 1));
    // Clears bit 0, the bit of layer 0 on which the test's renderer lies, so this light is dropped
    // although it is near enough.
    masked->SetCullingMask(~1u);
    // The renderer's nearest face is 39.5 away, far beyond the range of 10.
    Light* far = MakeLight(kLightPoint, Vector3f(40, 0, 0));
    Record({sun, point, vertex, masked, far});
    // Range 10, distance 2 = range / 5: 1 / (1 + 25 / 25) + 1000.
    const ObjectLightLists lists = Run({RendererAt(Vector3f(0, 0, 0))});
    ASSERT_EQ(lists.offsets.size(), 2u);
    // The first list starts at 0, so offsets[1] is its length: the sun, the point and the vertex
    // light remain of the five.
    ASSERT_EQ(lists.offsets[1], 3);
    // The distance of 2 runs to the middle of the box; its face is only 1.5 away.
    EXPECT_FLOAT_EQ(lists.pairs[0].importance, 1000.5f);
    // Records are numbered sun 0, point 1, vertex 2, and sorting by importance gives 1, 0, 2.
    EXPECT_EQ(lists.pairs[0].lightIndex, 1);
    EXPECT_EQ(lists.pairs[1].lightIndex, 0);
    EXPECT_EQ(lists.pairs[2].lightIndex, 2);
    EXPECT_FLOAT_EQ(lists.pairs[1].importance, 16.0f);
    // Distance 3 gives 1 / (1 + 2.25), about 0.31, and the vertex mode takes off 1000. The result
    // of about -999.7 sorts behind the sun's 16, though the light is still listed.
    EXPECT_FLOAT_EQ(lists.pairs[2].importance, 1.0f / (1.0f + 25.0f * 9.0f / 100.0f) - 1000.0f);
    EXPECT_EQ(lists.hasOffScreenLights[0], 0);
}

// 600 renderers and 41 lights make 24,600 pairs, far above the 64 up to which the calling thread
// does the work itself, so this test goes through the jobs.
TEST_F(ObjectLightListsTest, JobsAgreeWithASerialReference)
{
    std::mt19937 random(5);
    std::uniform_real_distribution<float> coordinate(-30.0f, 30.0f);
    std::vector<Light*> lights;
    lights.push_back(MakeLight(kLightDirectional));
    for (int i = 0; i < 40; ++i)
    {
        // Ten of the forty local lights are spots, so both the sphere and the cone tests take
        // part.
        Light* l = MakeLight(i % 4 == 0 ? kLightSpot : kLightPoint,
                             Vector3f(coordinate(random), coordinate(random), coordinate(random)));
        l->SetRange(8.0f);
        l->SetSpotAngle(70.0f);
        l->SetRenderMode(i % 5 == 0 ? 1 : 0);
        lights.push_back(l);
    }
    Record(lights);
    std::vector<LightListRenderer> renderers;
    for (int i = 0; i < 600; ++i)
    {
        renderers.push_back(RendererAt(Vector3f(coordinate(random), coordinate(random), coordinate(random))));
        renderers.back().layer = i % 7;
        // Every third renderer, 200 of the 600, does without forward lights. Path 0 has to ignore
        // the flag and path 3 has to honor it.
        renderers.back().needsForwardLights = i % 3 != 0;
    }
    for (const unsigned workers : {0u, 2u, 8u})
    {
        DestroyJobQueue();
        CreateJobQueueWithWorkers(workers);
        for (int path : {0, 3})
        {
            SCOPED_TRACE(testing::Message() << workers << " workers, path " << path);
            const ObjectLightLists lists = Run(renderers, path);
            ASSERT_EQ(lists.offsets.size(), renderers.size() + 1) << "R + 1 offsets";
            size_t listed = 0, needing = 0;
            for (size_t i = 0; i < renderers.size(); ++i)
            {
                dynamic_array<LightListPair> expected(kMemTempAlloc);
                // On path 3 expected stays empty for a renderer that needs no forward lights, so
                // the comparison below also proves that its list is empty.
                if (path < 2 || renderers[i].needsForwardLights)
                    CollectObjectLights(m_Lights, renderers[i], false, expected);
                // Equal importances may come in any order: compare as multisets
                // and check the order by importance.
                std::multimap<float, int> want, got;
                for (const LightListPair& p : expected)
                    want.emplace(p.importance, p.lightIndex);
                for (int32_t k = lists.offsets[i]; k < lists.offsets[i + 1]; ++k)
                {
                    got.emplace(lists.pairs[size_t(k)].importance, lists.pairs[size_t(k)].lightIndex);
                    // The first pair of a list has no neighbor before it; k - 1 would belong to
                    // the previous renderer.
                    if (k > lists.offsets[i])
                    {
                        EXPECT_GE(lists.pairs[size_t(k) - 1].importance, lists.pairs[size_t(k)].importance);
                    }
                }
                EXPECT_EQ(got, want) << i;
                if (path == 3 && !renderers[i].needsForwardLights)
                {
                    EXPECT_EQ(lists.offsets[i], lists.offsets[i + 1]) << "deferred-capable renderers get none";
                }
                listed += got.size();
                // Counts the renderers that must have a list: 600 on path 0 and 400 on path 3.
                needing += path < 2 || renderers[i].needsForwardLights ? 1 : 0;
            }
            // The sun alone would make the two equal. Strictly greater means that local lights
            // were listed too, so the comparison did not pass on nearly empty lists.
            EXPECT_GT(listed, needing) << "every renderer that needs lights sees the sun at least";
        }
    }
}

// A handful of renderer and light pairs is listed before the call returns,
// as the workers would list it.
TEST_F(ObjectLightListsTest, AHandfulOfPairsIsListedOnTheCallingThread)
{
    std::vector<Light*> lights;
    lights.push_back(MakeLight(kLightDirectional));
    for (int i = 0; i < 7; ++i)
        lights.push_back(MakeLight(kLightPoint, Vector3f(float(i) - 3.0f, 0, 0)));
    Record(lights);
    // With 8 lights the counts give 8, 64, 72 and 800 pairs, so 8 and 9 renderers lie on either
    // side of the limit of 64.
    for (const size_t count : {size_t(1), size_t(8), size_t(9), size_t(100)})
    {
        SCOPED_TRACE(testing::Message() << count << " renderers and 8 lights");
        std::vector<LightListRenderer> renderers;
        for (size_t i = 0; i < count; ++i)
            renderers.push_back(RendererAt(Vector3f(float(i % 9) - 4.0f, 0.5f, 0)));
        DestroyJobQueue();
        // The lists made without workers are the reference for the run with eight.
        CreateJobQueueWithWorkers(0);
        const ObjectLightLists serial = Run(renderers);
        DestroyJobQueue();
        CreateJobQueueWithWorkers(8);
        ObjectLightListsInput input;
        input.renderers = renderers.data();
        input.rendererCount = renderers.size();
        input.lights = &m_Lights;
        ObjectLightLists out;
        JobGroupID fence;
        ScheduleObjectLightLists(fence, input, out);
        // Up to 64 pairs the lists are complete when the call returns and the fence stays empty;
        // above that a job group must be pending.
        EXPECT_EQ(count * 8 <= 64, fence.group == nullptr);
        WaitForJobGroupAndClear(fence);
        ASSERT_EQ(serial.offsets.size(), out.offsets.size());
        EXPECT_TRUE(std::equal(serial.offsets.begin(), serial.offsets.end(), out.offsets.begin()));
        ASSERT_EQ(serial.pairs.size(), out.pairs.size());
        for (size_t k = 0; k < out.pairs.size(); ++k)
        {
            // Unlike the multiset comparison above, this also demands the same order among equal
            // importances. Such ties do occur: the renderer at x = 0 is equally far from the
            // lights at -1 and 1.
            EXPECT_EQ(serial.pairs[k].lightIndex, out.pairs[k].lightIndex) << k;
            EXPECT_EQ(serial.pairs[k].importance, out.pairs[k].importance) << k;
        }
    }
}

TEST_F(ObjectLightListsTest, BakedLightsLeftOutForLightmappedRenderers)
{
    Light* baked = MakeLight(kLightPoint, Vector3f(1, 0, 0));
    // The light has to be marked as baked for the lightmapped renderer to drop it; the three
    // renderers stand in the same place, so only their lightmap and probe settings can make the
    // lists differ.
    baked->SetActuallyLightmapped(true);
    baked->SetLightmapping(1);
    Record({baked});
    LightListRenderer lightmapped = RendererAt(Vector3f(0, 0, 0));
    // An index other than the default 0xFFFF, which the other two renderers keep.
    lightmapped.staticLightmapIndex = 3;
    LightListRenderer plain = RendererAt(Vector3f(0, 0, 0));
    LightListRenderer probed = RendererAt(Vector3f(0, 0, 0));
    probed.lightProbeUsage = 2;
    ObjectLightListsInput input;
    const std::vector<LightListRenderer> renderers = {lightmapped, plain, probed};
    const ObjectLightLists lists = Run(renderers, 1);
    EXPECT_EQ(lists.offsets[1] - lists.offsets[0], 0) << "lightmapped";
    EXPECT_EQ(lists.offsets[2] - lists.offsets[1], 1) << "no lightmap, no probes";
    // Run leaves probesHavePositions false, so asking for probes is not enough to drop the baked
    // light.
    EXPECT_EQ(lists.offsets[3] - lists.offsets[2], 1) << "the scene has no probe positions";
    // Nothing to do without lights: the lists stay as they were.
    m_Lights.Clear();
    ObjectLightLists untouched;
    JobGroupID fence;
    ObjectLightListsInput none;
    none.renderers = renderers.data();
    none.rendererCount = renderers.size();
    none.lights = &m_Lights;
    // No wait follows, since without lights nothing is scheduled.
    ScheduleObjectLightLists(fence, none, untouched);
    EXPECT_TRUE(untouched.offsets.empty());
}

TEST_F(ObjectLightListsTest, SpotLightsTestTheirCone)
{
    Light* spot = MakeLight(kLightSpot, Vector3f(0, 0, 0));
    spot->SetSpotAngle(30.0f);
    spot->SetRange(20.0f);
    Record({spot});
    // Looking down +z: ahead is lit; beside the apex inside its box is not.
    const ObjectLightLists lists = Run({RendererAt(Vector3f(0, 0, 10)), RendererAt(Vector3f(4, 0, 1), 0.2f)});
    EXPECT_EQ(lists.offsets[1] - lists.offsets[0], 1);
    EXPECT_EQ(lists.offsets[2] - lists.offsets[1], 0);
}

// Boxes at the edge of a light's reach: the jobs skip lights whose reach is
// apart from a box, and must skip none that the exact tests would list.
TEST_F(ObjectLightListsTest, BoxesAtTheEdgeOfAReachAreJudgedAsTheExactTestsJudgeThem)
{
    Light* point = MakeLight(kLightPoint, Vector3f(0, 0, 0));
    point->SetRange(8.0f);
    // Placed 100 units away, so that boxes near one light's edge are out of the other's reach.
    Light* spot = MakeLight(kLightSpot, Vector3f(100, 0, 0));
    spot->SetRange(8.0f);
    spot->SetSpotAngle(90.0f);
    Record({point, spot});

    // No expected outcome is stored: CollectObjectLights decides it for each row. Rows and
    // renderers share their index, which is how a failure finds its description.
    struct Case
    {
        const char* what;
        Vector3f at;
        float size;
    };
    // The point (d, d, d) lies exactly 8 from the origin, with d about 4.62. A box of half size
    // 0.5 centered at d + 0.49 has its nearest corner at d - 0.01 on each axis, just inside. The
    // row at 7 has its corner at 6.5 on each axis, less than 8, yet about 11.3 from the origin.
    const float d = 8.0f / std::sqrt(3.0f);
    const Case cases[] = {
        {"face just inside the range", Vector3f(8.49f, 0, 0), 0.5f},
        {"face exactly on the range", Vector3f(8.5f, 0, 0), 0.5f},
        {"face just outside the range", Vector3f(8.51f, 0, 0), 0.5f},
        {"corner inside on every axis, outside the sphere", Vector3f(7.0f, 7.0f, 7.0f), 0.5f},
        {"corner on the diagonal, just inside", Vector3f(d + 0.49f, d + 0.49f, d + 0.49f), 0.5f},
        {"far away", Vector3f(0, 500, 0), 1.0f},
        {"huge box around both", Vector3f(50, 0, 0), 1000.0f},
        {"in front of the spot", Vector3f(100, 0, 6), 0.5f},
        {"beside the spot's box", Vector3f(100, 8.6f, 0), 0.5f},
        {"far coordinates", Vector3f(1e7f, 1e7f, 1e7f), 1.0f},
    };
    std::vector<LightListRenderer> renderers;
    for (const Case& c : cases)
        renderers.push_back(RendererAt(c.at, c.size));
    for (const unsigned workers : {0u, 4u})
    {
        DestroyJobQueue();
        CreateJobQueueWithWorkers(workers);
        const ObjectLightLists lists = Run(renderers);
        ASSERT_EQ(lists.offsets.size(), renderers.size() + 1);
        for (size_t i = 0; i < renderers.size(); ++i)
        {
            SCOPED_TRACE(testing::Message() << cases[i].what << ", " << workers << " workers");
            dynamic_array<LightListPair> expected(kMemTempAlloc);
            CollectObjectLights(m_Lights, renderers[i], false, expected);
            ASSERT_EQ(size_t(lists.offsets[i + 1] - lists.offsets[i]), expected.size());
            for (size_t k = 0; k < expected.size(); ++k)
            {
                // Index and importance must match exactly and in the same order, with no
                // tolerance.
                EXPECT_EQ(lists.pairs[size_t(lists.offsets[i]) + k].lightIndex, expected[k].lightIndex);
                EXPECT_EQ(lists.pairs[size_t(lists.offsets[i]) + k].importance, expected[k].importance);
            }
        }
    }
    // The table holds both outcomes, so that it tests the edge and not one side.
    dynamic_array<LightListPair> inside(kMemTempAlloc), outside(kMemTempAlloc);
    // Rows 0 and 2 of the table, whose nearest faces are at 7.99 and 8.01 for a range of 8. The
    // indices are tied to the table's order, so a row inserted above them changes what is checked
    // here.
    CollectObjectLights(m_Lights, renderers[0], false, inside);
    CollectObjectLights(m_Lights, renderers[2], false, outside);
    EXPECT_EQ(inside.size(), 1u);
    EXPECT_EQ(outside.size(), 0u);
}
