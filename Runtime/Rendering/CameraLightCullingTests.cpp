/*
 * Runs whole camera culls with the real light culling installed and checks what lands in the
 * results: the light list and its counts, the shadow caster records and the lights of each visible
 * node. The fixture puts a camera and lights into the scene, and each test then calls Cull on
 * fresh results. Lights are told apart by the address of their shared data. The installed
 * functions are global, so the fixture takes them out again after each test.
 */
#include "Runtime/Rendering/CameraLightCulling.h"

#include "Runtime/Lighting/LightCulling.h"
#include "Runtime/Lighting/LightForTests.h"
#include "Runtime/Rendering/CameraForTests.h"
#include "Runtime/Rendering/CullResults.h"
#include "Runtime/Rendering/RenderQuality.h"
#include "Runtime/Rendering/RenderScreen.h"
#include "Runtime/Rendering/RendererScene.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <vector>

namespace
{
// Nonzero shadows opens the spot and point branch of CullLights. The distance of 50 lies between
// the test lights at depth 20 and 200.
void ShadowedQuality(RenderQualityValues& out)
{
    out.shadows = 2;
    out.shadowDistance = 50.0f;
}

// The same 50 as in ShadowedQuality, so both sources of the distance agree.
float ShadowDistance()
{
    return 50.0f;
}

// A camera at the origin looking down +z (near 0.3, far 1000, 60 degrees)
// with the lights' culling installed as at start-up.
class CameraLightCullingTest : public CameraTestBaseOver<LightTestBase>
{
protected:
    // The base comes first: it sets the screen that the camera is made over.
    void SetUp() override
    {
        CameraTestBaseOver<LightTestBase>::SetUp();
        InstallCameraLightCulling();
        m_Camera = MakeCameraObject();
    }
    // The hooks are cleared even for tests that never set them, so no quality or distance function
    // reaches the next test. The renderer scene goes last, after the base has destroyed the game
    // objects.
    void TearDown() override
    {
        SetCameraLightCulling(nullptr);
        SetRenderQualityFunc(nullptr);
        SetRenderShadowDistanceFunc(nullptr);
        CameraTestBaseOver<LightTestBase>::TearDown();
        DestroyRendererScene();
    }

    // With shadows at 0 the light gets no caster record.
    Light* MakePoint(const Vector3f& position, float range, int shadows = 0)
    {
        Light* light = MakeLight(kLightPoint, position);
        light->SetRange(range);
        light->SetShadows(shadows);
        return light;
    }

    Camera* m_Camera = nullptr;
};

// The address identifies a light, since list entries point at this same data.
const SharedLightData* DataOf(Light* light)
{
    return &light->GetLightData();
}

// Five lights are made and four survive: the point light at z = -20 with range 2 reaches no
// further than z = -18, still behind the camera.
TEST_F(CameraLightCullingTest, CullListsTheLightsInViewInTheirOrderAndDropsTheOthers)
{
    Light* sun = MakeLight(kLightDirectional);
    Light* ahead = MakePoint(Vector3f(0, 0, 20), 2.0f);
    MakePoint(Vector3f(0, 0, -20), 2.0f); // behind the camera
    Light* spot = MakeLight(kLightSpot, Vector3f(1, 0, 30));
    spot->SetRange(5.0f);
    // 1.5 radii beyond the far plane: just off screen, half faded.
    Light* nearBy = MakePoint(Vector3f(0, 0, 1003.0f), 2.0f);

    CullResults results;
    m_Camera->Cull(results);
    ASSERT_TRUE(results.isValid);
    const ActiveLights& lights = results.activeLights;
    ASSERT_EQ(4u, lights.lights.size());
    EXPECT_TRUE(lights.hasMainLight);
    EXPECT_EQ(1, lights.directionalCount);
    EXPECT_EQ(1, lights.onScreenSpotCount);
    EXPECT_EQ(1, lights.onScreenPointCount);
    EXPECT_EQ(0, lights.offScreenSpotCount);
    EXPECT_EQ(1, lights.offScreenPointCount);
    // The order is by group, not by creation: the spot was made after the point light ahead but is
    // listed before it, and the off-screen point light ends the list.
    EXPECT_EQ(DataOf(sun), lights.lights[0].lightData);
    EXPECT_EQ(DataOf(spot), lights.lights[1].lightData);
    EXPECT_EQ(DataOf(ahead), lights.lights[2].lightData);
    EXPECT_EQ(DataOf(nearBy), lights.lights[3].lightData);
    EXPECT_NEAR(0.5f, lights.lights[3].visibilityFade, 1e-4f);
    EXPECT_TRUE(lights.lights[3].offScreen);
    // No shadows anywhere: no caster records.
    EXPECT_TRUE(results.shadowCasterCullInfos.empty());
}

// Two ways to an empty list: no lights in the scene, then a light but no installed function. The
// second cull must still be valid, as a missing light step does not fail it.
TEST_F(CameraLightCullingTest, CullingWithoutLightsOrWithoutTheStepLeavesTheListEmpty)
{
    {
        CullResults results;
        m_Camera->Cull(results);
        EXPECT_TRUE(results.activeLights.lights.empty());
        EXPECT_FALSE(results.activeLights.hasMainLight);
        EXPECT_FALSE(results.activeLights.hasDirectionalShadows);
    }
    MakeLight(kLightDirectional);
    SetCameraLightCulling(nullptr);
    CullResults results;
    m_Camera->Cull(results);
    EXPECT_TRUE(results.isValid);
    EXPECT_TRUE(results.activeLights.lights.empty());
}

TEST_F(CameraLightCullingTest, ACameraThatCullsNoLayerOfALightDoesNotSeeIt)
{
    Light* light = MakePoint(Vector3f(0, 0, 20), 2.0f);
    // The light touches layer 4 alone and the camera culls every layer but that one, so the two
    // masks share no bit. The light stands well inside the view, which leaves the masks as the
    // reason it is dropped.
    light->SetCullingMask(1u << 4);
    m_Camera->SetCullingMask(~(1u << 4));
    CullResults results;
    m_Camera->Cull(results);
    EXPECT_TRUE(results.activeLights.lights.empty());
}

// All four lights are listed, as even z = 200 is nearer than the far plane at 1000. Two get
// records: the sun and the shadowed point light at z = 20. The light at 200 is past the shadow
// distance of 50.
TEST_F(CameraLightCullingTest, ShadowedLightsOnScreenGetCasterRecordsThatPointBack)
{
    SetRenderQualityFunc(&ShadowedQuality);
    SetRenderShadowDistanceFunc(&ShadowDistance);
    Light* sun = MakeLight(kLightDirectional);
    sun->SetShadows(1);
    MakePoint(Vector3f(0, 0, 20), 2.0f, 2);
    MakePoint(Vector3f(3, 0, 25), 2.0f);     // no shadows
    MakePoint(Vector3f(0, 0, 200), 2.0f, 1); // beyond the shadow distance

    CullResults results;
    m_Camera->Cull(results);
    const ActiveLights& lights = results.activeLights;
    ASSERT_EQ(4u, lights.lights.size());
    EXPECT_TRUE(lights.hasDirectionalShadows);
    ASSERT_EQ(2u, results.shadowCasterCullInfos.size());
    // Comparing addresses also shows that the record array did not move while it was filled; a
    // reallocation would leave the lights with stale pointers.
    for (const ShadowCasterCullInfo& info : results.shadowCasterCullInfos)
        EXPECT_EQ(&info, lights.lights[size_t(info.m_LightIndex)].shadowCullData);
    EXPECT_EQ(0, results.shadowCasterCullInfos[0].m_LightIndex);
    EXPECT_EQ(DataOf(sun), lights.lights[0].lightData);
    // Counted from the lights' side too, so a pointer on a light without a record would show.
    int withRecords = 0;
    for (const ActiveLight& light : lights.lights)
        withRecords += light.shadowCullData != nullptr ? 1 : 0;
    EXPECT_EQ(2, withRecords);
}

// No quality function is set here. CullLights tests the quality level for local lights but not for
// directional ones, so the sun's record is the one left.
TEST_F(CameraLightCullingTest, WithoutQualityShadowsOnlyDirectionalLightsGetCasterRecords)
{
    Light* sun = MakeLight(kLightDirectional);
    sun->SetShadows(1);
    MakePoint(Vector3f(0, 0, 20), 2.0f, 2);
    CullResults results;
    m_Camera->Cull(results);
    ASSERT_EQ(1u, results.shadowCasterCullInfos.size());
    EXPECT_EQ(0, results.shadowCasterCullInfos[0].m_LightIndex);
}
// The visible nodes' lights, as the light list jobs made them.
std::vector<std::vector<const SharedLightData*>> LightsPerNode(CullResults& results)
{
    // The lists are written by jobs and must not be read before these have finished.
    results.WaitForCullingJobs();
    const ObjectLightLists& lists = results.objectLightLists;
    std::vector<std::vector<const SharedLightData*>> out(results.visibleNodes.size());
    // Node i owns the pairs from offsets[i] up to offsets[i + 1], hence one offset more than
    // nodes. Offsets {0, 2, 3} give node 0 pairs 0 and 1, and node 1 pair 2. Any other size
    // returns empty lists, so a comparison fails instead of reading past the end.
    if (lists.offsets.size() != results.visibleNodes.size() + 1)
        return out;
    for (size_t i = 0; i < out.size(); ++i)
        for (int32_t p = lists.offsets[i]; p < lists.offsets[i + 1]; ++p)
            out[i].push_back(results.activeLights.lights[size_t(lists.pairs[size_t(p)].lightIndex)].lightData);
    return out;
}

TEST_F(CameraLightCullingTest, EachVisibleRendererGetsTheCulledLightsThatReachIt)
{
    Light* sun = MakeLight(kLightDirectional);
    Light* lamp = MakePoint(Vector3f(0, 0, 22), 3.0f);
    // The lamp at z = 22 with range 3 covers z 19 to 25, which takes in the first box. The second
    // is far from it but still in view: its x/z of 0.5 is below tan 30, about 0.577.
    const Vector3f boxes[] = {Vector3f(0, 0, 20), Vector3f(30, 0, 60)};
    for (const Vector3f& position : boxes)
    {
        Matrix4x4f matrix;
        matrix.SetTranslate(position);
        AddMeshIntermediateRendererWithBounds(matrix, nullptr, AABB(Vector3f(0, 0, 0), Vector3f(1, 1, 1)),
                                              PPtr<Quelt::Material>(), 0, 1, true, 0, nullptr);
    }

    CullResults results;
    m_Camera->Cull(results);
    ASSERT_EQ(2u, results.visibleNodes.size());
    const std::vector<std::vector<const SharedLightData*>> lights = LightsPerNode(results);
    for (size_t i = 0; i < lights.size(); ++i)
    {
        SCOPED_TRACE(i);
        // The order of visible nodes is not assumed; the box is recognised by its depth, 20 or 60.
        const bool nearTheLamp = results.visibleNodes[i].transformInfo.worldAABB.m_Center.z < 30.0f;
        std::vector<const SharedLightData*> expected{DataOf(sun)};
        if (nearTheLamp)
            expected.push_back(DataOf(lamp));
        std::vector<const SharedLightData*> got = lights[i];
        // Sorted by address on both sides, so the order of lights within a node does not matter.
        std::sort(got.begin(), got.end());
        std::sort(expected.begin(), expected.end());
        EXPECT_EQ(expected, got);
    }

    // Without lights culled there are no lists.
    CullResults noLights;
    SetCameraLightCulling(nullptr);
    m_Camera->Cull(noLights);
    noLights.WaitForCullingJobs();
    EXPECT_TRUE(noLights.objectLightLists.offsets.empty());
}
} // namespace
