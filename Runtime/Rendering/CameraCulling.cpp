// A camera's culling: its parameters, the renderer groups it walks, the
// shadow culling data, then the scene culling into its results.
#include "Runtime/Rendering/Camera.h"
#include "Runtime/Objects/ITerrainManager.h"
#include "Runtime/Objects/ModuleInterfaces.h"
#include "Runtime/Lighting/LOD/LODCameraData.h"

#include "Runtime/Core/Logging/LogAssert.h"
#include "Runtime/Core/Allocator/MemoryMacros.h"
#include "Runtime/Objects/GameObject.h"
#include "Runtime/Objects/MessageIdentifier.h"
#include "Runtime/Rendering/CameraScriptEvents.h"
#include "Runtime/Rendering/CullResults.h"
#include "Runtime/Rendering/CullingGroup.h"
#include "Runtime/Rendering/Renderer.h"
#include "Runtime/Rendering/RendererScene.h"
#include "Runtime/Rendering/SceneCulling.h"
#include "Runtime/Rendering/ShadowCascades.h"
#include "Runtime/Shaders/ShaderLang/ShaderTags.h"

// Leaves out kCullEvenWhenDisabled, so CustomCull returns early for an inactive or disabled camera
// and results.isValid is not set. Callers should test isValid before they use the lists.
void Camera::Cull(CullResults& results)
{
    CameraCullingParameters params;
    params.camera = this;
    params.cullingFlags = CameraCullingParameters::kCullLightsAndShadows |
                          (m_OcclusionCulling ? CameraCullingParameters::kCullOcclusion : 0);
    CustomCull(params, results);
}

// Unlike Cull, this goes ahead for a disabled camera, and the shader passed in takes precedence
// over the camera's own replacement shader in CustomCull. With a null shader CustomCull falls back
// to the camera's own shader and tag, and the tag given here is ignored.
void Camera::StandaloneCull(Shader* replacementShader, const QueltStr& tag, CullResults& results)
{
    CameraCullingParameters params;
    params.camera = this;
    params.replacementShader = replacementShader;
    // An empty tag becomes -1, the same value CustomCull stores for an empty m_ReplacementTag, so
    // no tag lookup is made for it.
    params.replacementTagID = tag.empty() ? -1 : ShaderLang::GetShaderTagID(tag);
    params.cullingFlags = CameraCullingParameters::kCullEvenWhenDisabled |
                          CameraCullingParameters::kCullLightsAndShadows |
                          (m_OcclusionCulling ? CameraCullingParameters::kCullOcclusion : 0);
    CustomCull(params, results);
}

void Camera::CalculateCullingParameters(CullingParameters& out) const
{
    out.worldToClip = GetWorldToClipMatrix();
    out.position = GetPosition();
    out.isOrthographic = m_Orthographic;
    out.fieldOfView = GetFov();
    out.orthographicSize = m_OrthographicSize;
    // The cast drops the fraction: a rect 599.7 high gives 599.
    out.pixelHeight = int(GetCameraRect(false).height);
    Plane planes[kPlaneFrustumNum];
    float baseFar = 0.0f;
    // Must run before the layer distances are worked out, because baseFar is passed in here and
    // then handed to CalculateFarCullDistances in the planar case. The far plane's normal is read
    // from the same array.
    CalculateFrustumPlanes(planes, out.worldToClip, m_FarClip, baseFar, false);
    out.SetCullingPlanes(planes, kPlaneFrustumNum);
    out.cullingMask = m_CullingMask.m_Bits;
    out.layerFarCullPlaneNormal = planes[kPlaneFrustumFar].normal;
    // Spherical culling copies the per-layer distances as they are set, while planar culling
    // derives them from baseFar. The mode and the distances have to be changed together, since the
    // mode tells how the array is to be read.
    if (m_LayerCullSpherical)
    {
        out.layerCull = kLayerCullSpherical;
        for (int i = 0; i < kLayerCount; ++i)
            out.layerCullDistances[i] = m_LayerCullDistances[i];
    }
    else
    {
        out.layerCull = kLayerCullPlanar;
        CalculateFarCullDistances(out.layerCullDistances, baseFar);
    }
}

// Fills everything from the camera first and then overrides the planes and the layer mode. In the
// reverse order the camera's own frustum would replace the caller's planes. The layer distances
// stay filled in, but the mode is kLayerCullNone.
void Camera::CalculateCustomCullingParameters(CullingParameters& out, const Plane* planes, int count) const
{
    CalculateCullingParameters(out);
    out.SetCullingPlanes(planes, count);
    out.layerCull = kLayerCullNone;
}

void Camera::PrepareCullingParameters(const CameraCullingParameters& params, int renderingPath, CullResults& results)
{
    const Camera& camera = *params.camera;
    SceneCullingParameters& scene = results.sceneCullParameters;
    const bool occlusion = (params.cullingFlags & CameraCullingParameters::kCullOcclusion) != 0;
    // Stays null when the flag is off or the scene has no occlusion data. InitOcclusionCulling is
    // called either way, so results that are used again do not keep the choice made by an earlier
    // cull.
    const OcclusionTome* data = occlusion ? GetRendererScene().GetOcclusionData() : nullptr;
    results.InitOcclusionCulling(data);
    // Occlusion needs both the scene's data and the visibility buffer in the results. If either is
    // absent, the occlusion data and portal state below are null and the cull goes on without
    // occlusion.
    results.useOcclusionCulling = data != nullptr && results.occlusionVisibility != nullptr;
    camera.CalculateCullingParameters(scene);
    scene.occlusionData = results.useOcclusionCulling ? data : nullptr;
    scene.portalState = results.useOcclusionCulling ? GetRendererScene().GetPortalState() : nullptr;
    scene.staticIndexBuffer = results.visibleLists[kStaticRenderers].indices;
    scene.cameraType = camera.m_CameraType;
    scene.renderPath = renderingPath;
    // Paths 0 and 1 both take the forward loop.
    scene.isForwardPath = renderingPath == 0 || renderingPath == 1;
    scene.cullLights = (params.cullingFlags & CameraCullingParameters::kCullLightsAndShadows) != 0;
    results.renderPath = renderingPath;
    results.cullingFlags = params.cullingFlags;
}

// Expects PrepareCullingParameters to have run on the same results, since the static split depends
// on the occlusionData it stored. The groups hold raw pointers into the scene, the camera and the
// results, so nothing may be added to those lists between here and the scene cull.
void Camera::PrepareCullingParametersRendererArrays(const CameraCullingParameters& params, CullResults& results)
{
    RendererScene& scene = GetRendererScene();
    RendererCullData* groups = results.sceneCullParameters.renderers;
    // Without occlusion the static nodes are culled with the others. (The
    // query may already be clearing its flag on a worker: read the data.)
    const size_t staticCount = results.sceneCullParameters.occlusionData != nullptr ? scene.GetStaticObjectCount() : 0;
    // Static nodes come first in the scene's arrays, so one count splits them. With 100 nodes of
    // which 60 are static, occlusion gives 0 to 59 to the static group and the other 40 to the
    // dynamic one. Without occlusion the split is 0 and 100. Visible indices count from the start
    // of their own group.
    groups[kStaticRenderers] = RendererCullData{scene.GetBoundingBoxes(), scene.GetNodes(), staticCount};
    groups[kDynamicRenderers] = RendererCullData{scene.GetBoundingBoxes() + staticCount, scene.GetNodes() + staticCount,
                                                 scene.GetNodeCount() - staticCount};
    groups[kSceneIntermediateRenderers] = scene.GetIntermediateRenderers().GetCullData();
    groups[kCameraIntermediateRenderers] = params.camera->m_IntermediateRenderers.GetCullData();
    if (ITerrainManager* terrains = GetITerrainManager())
        terrains->CollectTreeRenderNodes(const_cast<Camera&>(*params.camera), results);
    // Taken only after the terrains have collected their trees, because growing the arrays could
    // move them. The count comes from the nodes, so terrainBounds needs an entry for each node.
    groups[kTreeRenderers] =
        RendererCullData{results.terrainBounds.data(), results.terrainNodes.data(), results.terrainNodes.size()};
    // Comes after the last group is filled, as the visible lists are allocated from these groups.
    results.AllocateVisibleLists(groups);
    PrepareLODCullingData(results, params.camera);
}

void Camera::PrepareLODCullingData(CullResults& results, const Camera* camera)
{
    // Clears first so that results used for a second cull do not gather old entries. The
    // parameters then point into lodData, which must stay unchanged until the cull is done.
    results.lodData.clear();
    PrepareCameraLODData(results.sceneCullParameters, camera, results.lodData);
    results.sceneCullParameters.lodDataArrays = results.lodData.data();
    results.sceneCullParameters.lodDataArrayCount = results.lodData.size();
}

void Camera::CustomCull(const CameraCullingParameters& params, CullResults& results)
{
    // The flag is set further down and cleared at the end, so a nested cull of this camera in
    // between logs an error and leaves its results untouched. A return added between those two
    // points must clear the flag, or the camera would never cull again.
    if (m_IsCulling)
    {
        ErrorStringObject("Recursive culling with the same camera is not possible.", GetInstanceID());
        return;
    }
    if (!IsValidToRender())
        return;
    if (GetGameObjectPtr() != nullptr)
        SendMessage(kPreCull);
    FireCameraScriptEvent(kCameraFireOnPreCull, *this);
    // Tested after the callbacks, so it sees the enabled state as their handlers leave it. The
    // callbacks therefore run for a disabled camera too.
    if (!(IsActive() && GetEnabled()) && (params.cullingFlags & CameraCullingParameters::kCullEvenWhenDisabled) == 0)
        return;
    m_IsCulling = true;
    // A copy whose camera is always this one: the helpers read params.camera, and the caller's
    // value may differ.
    CameraCullingParameters own = params;
    own.camera = this;
    PrepareCullingParameters(own, CalculateRenderingPath(), results);
    if (results.useOcclusionCulling)
        ScheduleOcclusionCullingJobs(results, results.sceneCullParameters);
    CullCullingGroups(results, GetInstanceID());
    // Pending renderer changes are applied first and the dirty bounds after them, both before the
    // renderer arrays are taken, so the cull tests current boxes.
    Renderer::UpdateAllRenderersInternal(false);
    GetRendererScene().UpdateDirtyBounds();
    // Terrains add their patches to this camera's one-frame renderers
    // before the renderer arrays are taken.
    if (results.sceneCullParameters.cullingMask != 0)
        if (ITerrainManager* terrains = GetITerrainManager())
            terrains->CullAllTerrains(*this, results.sceneCullParameters.cullingMask);
    PrepareCullingParametersRendererArrays(own, results);
    // The caller's shader wins over the camera's own. This has to be settled before the shadow
    // setup, which reads the shader and tag from the results.
    if (params.replacementShader != nullptr)
    {
        results.replacementShader = params.replacementShader;
        results.replacementTagID = params.replacementTagID;
    }
    else if (Shader* shader = GetReplacementShader())
    {
        results.replacementShader = shader;
        results.replacementTagID = m_ReplacementTag.empty() ? -1 : ShaderLang::GetShaderTagID(m_ReplacementTag);
    }
    if ((params.cullingFlags & CameraCullingParameters::kCullLightsAndShadows) != 0)
    {
        // Created on first need and kept in the results, so a later cull with the same results
        // fills the same object again.
        if (results.shadowCullData == nullptr)
            results.shadowCullData = QUELT_NEW(ShadowCullData, kMemTempAlloc)();
        SetupShadowCullData(*this, GetPosition(), results.replacementShader, results.replacementTagID,
                            &GetRendererScene(), *results.shadowCullData);
    }
    CullScene(results, this);
    results.isValid = true;
    m_IsCulling = false;
}
