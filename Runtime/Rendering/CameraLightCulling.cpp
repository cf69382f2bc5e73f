/*
 * Builds the light list of one camera cull and the shadow caster work that follows from it.
 * CullLights packs the scene parameters and shadow data into a light culling camera, hands it to
 * the installed function, then walks the filled list to create caster records and schedule their
 * culling. Directional lights go first, so their records sit in front of the local ones in the
 * shared array. The installed function is global state, shared by all cameras.
 */
#include "Runtime/Rendering/CameraLightCulling.h"

#include "Runtime/Lighting/SharedLightData.h"
#include "Runtime/Rendering/Camera.h"
#include "Runtime/Rendering/CullResults.h"
#include "Runtime/Rendering/RenderQuality.h"
#include "Runtime/Rendering/ShadowCullData.h"

namespace
{
CameraLightCullingFunc gCameraLightCulling = nullptr;

LightCullingCamera MakeLightCullingCamera(const SceneCullingParameters& params, const CullResults& results)
{
    // CullLights has already returned when this pointer is null.
    const ShadowCullData& cull = *results.shadowCullData;
    LightCullingCamera camera;
    camera.planes = params.cullingPlanes;
    camera.planeCount = params.cullingPlaneCount;
    camera.cullingMask = params.cullingMask;
    camera.position = params.position;
    camera.viewDirection = cull.m_ViewDir;
    // Without a camera the clip distances keep the defaults of LightCullingCamera.
    if (cull.m_Camera != nullptr)
    {
        camera.nearClip = cull.m_Camera->GetNear();
        camera.farClip = cull.m_Camera->GetFar();
    }
    camera.projectionNear = cull.m_ProjectionNear;
    camera.worldToClip = cull.m_CameraWorldToClip;
    camera.shadowDistance = cull.m_ShadowDistance;
    camera.useCullingSphere = cull.m_UseShadowCullSphere;
    camera.cullingSphereCenter = cull.m_ShadowCullSphereCenter;
    camera.cullingSphereRadius = cull.m_ShadowCullSphereRadius;
    camera.shadowCullData = &cull;
    // Filled by the occlusion jobs; light culling waits for their fence.
    if (results.useOcclusionCulling)
        camera.occlusion = results.occlusionVisibility;
    return camera;
}

// Records for the shadowed lights of [first, end) that are on screen.
size_t AddShadowCasterRecords(CullResults& results, size_t first, size_t end)
{
    // The count returned covers this call alone, so the caller can form a range: 1 record before
    // and 2 added give [1, 3).
    const size_t before = results.shadowCasterCullInfos.size();
    for (size_t i = first; i < end; ++i)
    {
        ActiveLight& light = results.activeLights.lights[i];
        if (!light.shadowsVisible || !light.onScreen || light.lightData->m_Shadows.m_Type == 0)
            continue;
        ShadowCasterCullInfo& info = results.shadowCasterCullInfos.emplace_back();
        // An index into the whole light list, not an offset from first.
        info.m_LightIndex = int(i);
        light.shadowCullData = &info;
    }
    return results.shadowCasterCullInfos.size() - before;
}
} // namespace

void SetCameraLightCulling(CameraLightCullingFunc func)
{
    gCameraLightCulling = func;
}

CameraLightCullingFunc GetCameraLightCulling()
{
    return gCameraLightCulling;
}

void CullLights(const SceneCullingParameters& params, CullResults& results)
{
    ActiveLights& lights = results.activeLights;
    // Cleared before the early return, so reused results do not keep lights of an earlier cull.
    lights.Clear();
    if (gCameraLightCulling == nullptr || results.shadowCullData == nullptr)
        return;
    const LightCullingCamera camera = MakeLightCullingCamera(params, results);
    gCameraLightCulling(camera, lights, results.occlusionFence);

    // The lights' records point into this array: it never grows past here.
    results.shadowCasterCullInfos.reserve(lights.lights.size());
    const size_t directional = size_t(lights.directionalCount);
    size_t added = AddShadowCasterRecords(results, 0, directional);
    ScheduleDirectionalShadowCasterCulling(added, results);
    if (GetRenderQualityValues().shadows != 0 && params.renderPath != 0)
    {
        // Off-screen point lights come last in the list and are left out. With 1 directional, 2
        // spots, 3 points and 1 off-screen spot, local is 6 and lights 1 to 6 are walked.
        const size_t local = size_t(lights.onScreenSpotCount + lights.onScreenPointCount + lights.offScreenSpotCount);
        const size_t first = results.shadowCasterCullInfos.size();
        added = AddShadowCasterRecords(results, directional, directional + local);
        ScheduleLocalShadowCasterCulling(first, first + added, results);
    }
}
