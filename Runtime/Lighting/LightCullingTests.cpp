/*
 * Tests of light culling that compare its results with values worked out independently: plane
 * distances in double precision, box corners projected one by one, and small scenes traced by
 * hand. The fixture supplies one fixed camera, lights made through its base class and a running
 * job queue, which the culling needs before it can schedule work. Some tests call the stages
 * separately (gather, then jobs or the serial path), others run the whole culling and inspect the
 * finished records. The later tests cover what the records promise afterwards: their order, the
 * reference they hold on light data, and unchanged values while jobs read them and the main thread
 * writes to the lights.
 */
#include "Runtime/Lighting/LightCulling.h"

#include "Runtime/Core/Jobs/JobSystem.h"
#include "Runtime/Lighting/LightForTests.h"
#include "Runtime/Core/Jobs/JobFence.h"
#include "Runtime/Rendering/ShadowCullData.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <cmath>
#include <random>

namespace
{
// Rows of the clip matrix added and subtracted, each plane normalized: left,
// right, bottom, top, near, far.
void PlanesOfMatrix(const Matrix4x4f& m, Plane* planes)
{
    // A row dotted with a point gives one clip coordinate, so w + x >= 0 is the left limit and w -
    // x >= 0 the right one. The normals therefore point into the frustum and a negative distance
    // means outside.
    auto row = [&m](int r) { return Vector4f(m.Get(r, 0), m.Get(r, 1), m.Get(r, 2), m.Get(r, 3)); };
    const Vector4f w = row(3);
    const Vector4f rows[3] = {row(0), row(1), row(2)};
    for (int i = 0; i < 6; ++i)
    {
        // The index picks axis and side: i = 3 gives row 1 (y) with s = -1, so w - y, the top
        // plane.
        const Vector4f& r = rows[i / 2];
        const float s = (i % 2 == 0) ? 1.0f : -1.0f;
        const Vector4f p(w.x + s * r.x, w.y + s * r.y, w.z + s * r.z, w.w + s * r.w);
        const float length = std::sqrt(p.x * p.x + p.y * p.y + p.z * p.z);
        // Dividing the distance by the same length makes plane distances world units, which is
        // what lets them be compared with light radii.
        planes[i] = Plane(Vector3f(p.x, p.y, p.z) / length, p.w / length);
    }
}

// A camera at the origin looking down +z, 60 degrees, near 0.3, far 100.
struct TestCamera
{
    Plane planes[6];
    LightCullingCamera camera;
    TestCamera()
    {
        Matrix4x4f projection;
        projection.SetPerspective(60.0f, 1.0f, 0.3f, 100.0f);
        Matrix4x4f view;
        // The projection looks down -z, so the view flips z to make +z the forward direction.
        view.SetScale(Vector3f(1, 1, -1));
        camera.worldToClip = projection * view;
        PlanesOfMatrix(camera.worldToClip, planes);
        // This points into the same object, and copies of the culling camera share the pointer, so
        // the TestCamera must outlive them and must not be moved or copied itself.
        camera.planes = planes;
        camera.planeCount = 6;
        camera.nearClip = camera.projectionNear = 0.3f;
        camera.farClip = 100.0f;
        camera.shadowDistance = 50.0f;
    }
};

class LightCullingTest : public LightTestBase
{
protected:
    // The base is set up first and torn down last, so the job queue exists only while the light
    // environment does.
    void SetUp() override
    {
        LightTestBase::SetUp();
        CreateJobQueue();
    }
    void TearDown() override
    {
        // The hook is global. Resetting it here covers a test that leaves early through a failed
        // ASSERT, before its own reset.
        SetLightOcclusionTest(nullptr);
        DestroyJobQueue();
        LightTestBase::TearDown();
    }
    TestCamera m_Camera;
};

// Independent of the job code: the distance behind the nearest violated plane.
double BehindReference(const Plane* planes, const Vector3f& c)
{
    // -1 marks that no plane is violated yet. Distances of -3 and -5 to two planes give 3, the
    // smaller one; a centre inside all six gives 0.
    double smallest = -1.0;
    for (int i = 0; i < 6; ++i)
    {
        const double d = double(planes[i].normal.x) * c.x + double(planes[i].normal.y) * c.y +
                         double(planes[i].normal.z) * c.z + planes[i].distance;
        if (d < 0.0 && (smallest < 0.0 || -d < smallest))
            smallest = -d;
    }
    return smallest < 0.0 ? 0.0 : smallest;
}
} // namespace

namespace
{
// Stands in for the occlusion module: hides every light left of x = 0.
int HideLightsLeftOfOrigin(const OcclusionVisibility&, const Vector4f* spheres, int* visible, int count)
{
    // Compacts in place: kept never passes i, so no entry is overwritten before it is read, and
    // the order stays. The entries are indices into the spheres, hence the double lookup.
    int kept = 0;
    for (int i = 0; i < count; ++i)
        if (spheres[visible[i]].x >= 0.0f)
            visible[kept++] = visible[i];
    return kept;
}
} // namespace

TEST_F(LightCullingTest, SpheresMatchABruteForceTestOnJobsAndSerially)
{
    // The fixed seed gives the same generator sequence on each run, so a failure can be repeated.
    std::mt19937 random(3);
    std::uniform_real_distribution<float> coordinate(-60.0f, 60.0f);
    std::uniform_real_distribution<float> radius(0.5f, 15.0f);
    for (int i = 0; i < 150; ++i)
    {
        // A third of the lights are spots. The shift of 40 puts z between -20 and 100, so lights
        // fall in front of the camera, beside it and behind it.
        Light* light = MakeLight(i % 3 == 0 ? kLightSpot : kLightPoint,
                                 Vector3f(coordinate(random), coordinate(random), coordinate(random) + 40.0f));
        light->SetRange(radius(random));
    }
    LightCullingCandidates candidates;
    GatherCandidateLights(m_Camera.camera, candidates);
    ASSERT_EQ(candidates.local.size(), 150u);
    std::vector<int> expectVisible, expectOff;
    std::vector<float> expectFade;
    for (size_t i = 0; i < candidates.spheres.size(); ++i)
    {
        const Vector4f& s = candidates.spheres[i];
        const double d = BehindReference(m_Camera.planes, Vector3f(s.x, s.y, s.z));
        // With radius 4, a centre 3 behind is visible, one 5 behind is off screen with fade 1 - (5
        // - 4) / 4 = 0.75, and one 8 or more behind is in neither list.
        if (s.w > d)
            expectVisible.push_back(int(i));
        else if (d < 2.0 * s.w)
        {
            expectOff.push_back(int(i));
            expectFade.push_back(float(1.0 - (d - s.w) / s.w));
        }
    }
    // These minimums keep the comparisons below from passing on nearly empty lists.
    EXPECT_GT(expectVisible.size(), 10u);
    EXPECT_GT(expectOff.size(), 5u);
    std::vector<int> expectUnoccluded;
    for (int i : expectVisible)
        if (candidates.spheres[size_t(i)].x >= 0.0f)
            expectUnoccluded.push_back(i);
    // The hook must have something to remove, otherwise the runs with and without occlusion would
    // expect the same list.
    ASSERT_LT(expectUnoccluded.size(), expectVisible.size());

    // The occlusion test only runs with the camera's occlusion result.
    const OcclusionVisibility* someVisibility = reinterpret_cast<const OcclusionVisibility*>(&candidates);
    // The pointer above only has to be non-null: the installed hook ignores its visibility
    // argument, so nothing is read through it.
    SetLightOcclusionTest(&HideLightsLeftOfOrigin);
    for (const unsigned workers : {0u, 2u, 8u})
    {
        // A queue already exists, from SetUp or the previous round, and has to go before the next
        // is created. The last one is left for TearDown.
        DestroyJobQueue();
        CreateJobQueueWithWorkers(workers);
        for (const OcclusionVisibility* occlusion : {static_cast<const OcclusionVisibility*>(nullptr), someVisibility})
        {
            LightCullingCamera camera = m_Camera.camera;
            camera.occlusion = occlusion;
            LightCullingOutput jobs, serial;
            JobGroupID fence;
            ScheduleLightCullingJobs(fence, camera, candidates, jobs, JobGroupID());
            // The jobs write into their output and read the camera and candidates until this wait
            // returns, so nothing may be compared earlier.
            WaitForJobGroupAndClear(fence);
            CullLocalLightsSerial(camera, candidates, serial);
            for (const LightCullingOutput* out : {&jobs, &serial})
            {
                SCOPED_TRACE(testing::Message() << workers << " workers, occlusion " << (occlusion != nullptr)
                                                << (out == &jobs ? ", jobs" : ", serial"));
                EXPECT_EQ(std::vector<int>(out->visible.begin(), out->visible.end()),
                          occlusion != nullptr ? expectUnoccluded : expectVisible);
                // The same list is expected with and without occlusion, as the hook only filters
                // the visible range. A mismatch stops the test before the fades, which are matched
                // to this list by position.
                ASSERT_EQ(std::vector<int>(out->offScreen.begin(), out->offScreen.end()), expectOff);
                for (size_t k = 0; k < expectFade.size(); ++k)
                    EXPECT_NEAR(out->fades[k], expectFade[k], 1e-4f);
            }
        }
    }
    SetLightOcclusionTest(nullptr);
}

TEST_F(LightCullingTest, FadeJustOutsideAndTheSpotSphere)
{
    // The left plane passes through the origin; a point light 1.5 and 2 radii
    // behind it.
    const Plane& left = m_Camera.planes[0];
    const Vector3f inside(0, 0, 20);
    // With a half angle of 30 degrees this is 20 * sin(30) = 10.
    const float insideDistance = left.GetDistanceToPoint(inside);
    const struct
    {
        float radii;
        bool kept;
        float fade;
    } cases[] = {{1.5f, true, 0.5f}, {2.001f, false, 0.0f}, {0.5f, true, 1.0f}};
    for (const auto& c : cases)
    {
        // Moves the point along the normal to a signed distance of -2 * radii. For 1.5 radii that
        // is 3 behind with radius 2, so the fade is 1 - (3 - 2) / 2 = 0.5. The 2.001 case lies
        // just past the limit of two radii, clear of rounding.
        const Vector3f at = inside - left.normal * (insideDistance + c.radii * 2.0f);
        Light* light = MakeLight(kLightPoint, at);
        light->SetRange(2.0f);
        ActiveLights lights;
        CullLights(m_Camera.camera, lights);
        if (!c.kept)
        {
            EXPECT_TRUE(lights.lights.empty()) << c.radii;
            // The light must leave the scene before the next case, which expects a single record;
            // the spot check after the loop also counts on this.
            light->SetEnabled(false);
            continue;
        }
        ASSERT_EQ(lights.lights.size(), 1u) << c.radii;
        EXPECT_NEAR(lights.lights[0].visibilityFade, c.fade, 1e-4f) << c.radii;
        EXPECT_EQ(lights.lights[0].onScreen, c.radii < 1.0f) << c.radii;
        light->SetEnabled(false);
    }
    Light* spot = MakeLight(kLightSpot, Vector3f(0, 0, 10));
    spot->SetSpotAngle(60.0f);
    spot->SetRange(10.0f);
    LightCullingCandidates candidates;
    GatherCandidateLights(m_Camera.camera, candidates);
    ASSERT_EQ(candidates.spheres.size(), 1u);
    // The radius is the slant length of the cone, range / cos(half angle): 10 / cos(30) = 11.547,
    // more than the range itself.
    EXPECT_NEAR(candidates.spheres[0].w, 11.547f, 1e-3f);
}

TEST_F(LightCullingTest, ScreenRectanglesAgainstProjectedCorners)
{
    // The last case crosses the left edge: its corner at x = -9, z = 14 projects to about -1.11,
    // so it also exercises the clamp.
    const struct
    {
        Vector3f position;
        float range;
    } cases[] = {{{0, 0, 20}, 2}, {{5, -3, 30}, 4}, {{-8, 6, 15}, 1}};
    for (const auto& c : cases)
    {
        Light* light = MakeLight(kLightPoint, c.position);
        light->SetRange(c.range);
        float rect[4];
        ASSERT_TRUE(CalculateLightScreenRect(m_Camera.camera, light->GetLightData(), rect));
        // The cube's corners projected by hand: all lie in front of the camera.
        float minX = 1e9f, minY = 1e9f, maxX = -1e9f, maxY = -1e9f;
        // Each bit of k picks the sign on one axis: k = 5 is +x, -y, +z.
        for (int k = 0; k < 8; ++k)
        {
            const Vector3f p(c.position.x + ((k & 1) ? c.range : -c.range),
                             c.position.y + ((k & 2) ? c.range : -c.range),
                             c.position.z + ((k & 4) ? c.range : -c.range));
            Vector4f clip;
            m_Camera.camera.worldToClip.MultiplyVector4(Vector4f(p, 1.0f), clip);
            minX = std::min(minX, clip.x / clip.w), maxX = std::max(maxX, clip.x / clip.w);
            minY = std::min(minY, clip.y / clip.w), maxY = std::max(maxY, clip.y / clip.w);
        }
        // Clamping comes after all the corners are gathered, so the rectangle covers only the part
        // inside the viewport.
        minX = std::max(minX, -1.0f), minY = std::max(minY, -1.0f);
        maxX = std::min(maxX, 1.0f), maxY = std::min(maxY, 1.0f);
        // Maps -1..1 to 0..1. The first case spans about -0.192 to 0.192 in x, taken from its near
        // face at z = 18, so x is 0.404 and the width 0.192. Sizes need no + 1, since it cancels
        // in the difference.
        EXPECT_NEAR(rect[0], (minX + 1) * 0.5f, 1e-4f);
        EXPECT_NEAR(rect[1], (minY + 1) * 0.5f, 1e-4f);
        EXPECT_NEAR(rect[2], (maxX - minX) * 0.5f, 1e-4f);
        EXPECT_NEAR(rect[3], (maxY - minY) * 0.5f, 1e-4f);
        light->SetEnabled(false);
    }
}

TEST_F(LightCullingTest, RecordsOrderCountsAndBakedLightsBeyondTheShadowDistance)
{
    ActiveLights empty;
    CullLights(m_Camera.camera, empty);
    EXPECT_TRUE(empty.lights.empty());
    EXPECT_FALSE(empty.hasMainLight);
    EXPECT_FALSE(empty.hasDirectionalShadows);

    // Created before the sun, so the main light cannot come out first by creation order alone. The
    // sun differs in both intensity and shadows.
    Light* dim = MakeLight(kLightDirectional);
    dim->SetIntensity(0.5f);
    Light* sun = MakeLight(kLightDirectional);
    sun->SetShadows(1);
    Light* point = MakeLight(kLightPoint, Vector3f(0, 0, 10));
    Light* spot = MakeLight(kLightSpot, Vector3f(1, 0, 10));
    // At z = 80 with range 10 the whole light lies beyond the shadow distance of 50.
    Light* far = MakeLight(kLightPoint, Vector3f(0, 0, 80));
    far->SetActuallyLightmapped(true);
    far->SetLightmapping(1);
    // The centre is 11.5 * sin(30) = 5.75 behind the side planes and 11.8 behind the near plane.
    // The smallest distance decides, and 5.75 is below the range of 10, so the sphere test keeps
    // it at fade 1.
    Light* behind = MakeLight(kLightPoint, Vector3f(0, 0, -11.5f));
    behind->SetRange(10.0f);
    ActiveLights lights;
    CullLights(m_Camera.camera, lights);
    ASSERT_EQ(lights.lights.size(), 6u);
    EXPECT_TRUE(lights.hasMainLight);
    EXPECT_TRUE(lights.hasDirectionalShadows);
    EXPECT_EQ(lights.lights[0].lightData, &sun->GetLightData()) << "the main light first";
    EXPECT_EQ(lights.lights[1].lightData, &dim->GetLightData());
    EXPECT_EQ(lights.directionalCount, 2);
    EXPECT_EQ(lights.onScreenSpotCount, 1);
    // The baked light is culled as visible, then loses its rectangle.
    EXPECT_EQ(lights.onScreenPointCount, 2);
    EXPECT_EQ(lights.offScreenPointCount, 1) << "behind the camera";
    EXPECT_EQ(lights.lights[2].lightData, &spot->GetLightData());
    EXPECT_EQ(lights.lights[3].lightData, &point->GetLightData());
    const ActiveLight& baked = lights.lights[4];
    EXPECT_EQ(baked.lightData, &far->GetLightData());
    EXPECT_EQ(baked.lightmapMode, 1);
    EXPECT_FALSE(baked.shadowsVisible);
    EXPECT_FALSE(baked.onScreen);
    EXPECT_EQ(baked.screenRect[2], 0.0f);
    // Behind the side planes by less than its radius: visible, but its clipped
    // rectangle is empty, so it is off screen at full weight.
    EXPECT_EQ(lights.lights[5].visibilityFade, 1.0f);
    EXPECT_TRUE(lights.lights[5].offScreen);

    // The records keep their values while the lights change.
    const int before = point->GetSharedLightDataPtr()->GetRefCount();
    // One reference is the light's own, the other the record's.
    EXPECT_EQ(before, 2);
    // The data is shared with the record, so the write has to go to a separate block: the record
    // still reads 10, and after Clear the light's current block has the light as its only owner.
    point->SetRange(3.0f);
    EXPECT_FLOAT_EQ(lights.lights[3].lightData->m_Range, 10.0f);
    lights.Clear();
    EXPECT_EQ(point->GetSharedLightDataPtr()->GetRefCount(), 1);
}

namespace
{
// Holds a plain pointer, so the records must outlive the jobs. The counter is atomic because
// several jobs may add to it at once.
struct ReadingJob
{
    const ActiveLights* lights;
    std::atomic<int> mismatches{0};
};

void ReadRecords(void* user, unsigned)
{
    ReadingJob& job = *static_cast<ReadingJob*>(user);
    // The job index is ignored: each run reads all the records many times over, to overlap with
    // the writes on the main thread. The expected 5 and 1 are the values at culling time.
    for (int pass = 0; pass < 200; ++pass)
        for (const ActiveLight& r : job.lights->lights)
            if (r.lightData->m_Range != 5.0f || r.lightData->m_Intensity != 1.0f)
                job.mismatches.fetch_add(1);
}
} // namespace

TEST_F(LightCullingTest, WritesOnTheMainThreadLeaveTheRecordsJobsRead)
{
    std::vector<Light*> lights;
    for (int i = 0; i < 8; ++i)
    {
        lights.push_back(MakeLight(kLightPoint, Vector3f(float(i), 0, 10)));
        lights.back()->SetRange(5.0f);
    }
    ActiveLights records;
    CullLights(m_Camera.camera, records);
    ASSERT_EQ(records.lights.size(), 8u);
    ReadingJob job;
    job.lights = &records;
    JobGroupID fence;
    ScheduleJobForEachWithFence(fence, &ReadRecords, &job, 4);
    // Starts without waiting for the jobs, so reads and writes can overlap. The records hold
    // references to the data, which is why these setters must not change it in place.
    for (int pass = 0; pass < 50; ++pass)
        for (Light* light : lights)
        {
            light->SetRange(6.0f + float(pass));
            light->SetIntensity(2.0f);
        }
    // Needed before the count is read, and before the job and the records on this stack frame go
    // away.
    WaitForJobGroupAndClear(fence);
    EXPECT_EQ(job.mismatches.load(), 0);
    // The last pass wrote 6 + 49 = 55, which shows that the writes did reach the lights.
    EXPECT_FLOAT_EQ(lights[0]->GetRange(), 55.0f);
}

TEST_F(LightCullingTest, ShadowsNeedTheLightBoundsInsideTheShadowCullSphere)
{
    // Both light spheres reach the culling sphere at (0, 0, 9); the point
    // light's box does too, the spot's pyramid (pointing away) does not.
    Light* point = MakeLight(kLightPoint, Vector3f(0, 0, 20));
    // Sphere test: the centres are 11 apart, less than 10 + 1.5 for the point light and 11.547 +
    // 1.5 for the spot. Box test: the point light's box starts at z = 10, a gap of 1, and 1 is
    // below 2.25; the spot's volume starts at z = 20, too far away.
    Light* spot = MakeLight(kLightSpot, Vector3f(0, 0, 20));
    spot->SetSpotAngle(60.0f);
    for (Light* light : {point, spot})
    {
        light->SetRange(10.0f);
        light->SetShadows(1);
    }
    ShadowCullData shadows;
    shadows.m_UseShadowCullSphere = true;
    shadows.m_ShadowCullSphereCenter = Vector3f(0, 0, 9);
    shadows.m_ShadowCullSphereRadius = 1.5f;
    // Set by hand as the square of the radius, 1.5 * 1.5; the two have to be changed together.
    shadows.m_ShadowCullSphereRadiusSqr = 2.25f;
    const struct
    {
        // The cases run without a culling sphere, with the sphere test alone, and with the box
        // test added. Only the last one tells the two lights apart.
        bool useSphere, boxTest;
        bool pointShadows, spotShadows;
    } cases[] = {{false, false, true, true}, {true, false, true, true}, {true, true, true, false}};
    for (const auto& c : cases)
    {
        LightCullingCamera camera = m_Camera.camera;
        camera.useCullingSphere = c.useSphere;
        camera.cullingSphereCenter = shadows.m_ShadowCullSphereCenter;
        camera.cullingSphereRadius = shadows.m_ShadowCullSphereRadius;
        // A null pointer leaves the box test out, so the sphere test alone decides.
        camera.shadowCullData = c.boxTest ? &shadows : nullptr;
        ActiveLights lights;
        CullLights(camera, lights);
        // Both lights stay in the list in each case: failing the shadow tests clears
        // shadowsVisible but does not drop the record.
        ASSERT_EQ(lights.lights.size(), 2u);
        ASSERT_EQ(lights.lights[0].lightData, &spot->GetLightData()) << "spots before points";
        EXPECT_EQ(lights.lights[0].shadowsVisible, c.spotShadows) << c.useSphere << c.boxTest;
        EXPECT_EQ(lights.lights[1].shadowsVisible, c.pointShadows) << c.useSphere << c.boxTest;
    }
}
