/*
 * Draws one camera's visible objects. DoRenderLoop snapshots the camera, turns the cull results
 * into an opaque and a transparent list, and draws the opaque one through the deferred, pre-pass
 * or forward loop. Objects the first two leave over go through a forward pass, then come the
 * skybox, the opaque image effects and the transparent list. The loop object carries the state the
 * stages share, and pointers to the cull results are set for the length of the call. Temporary
 * buffers stay in their slots afterwards, so CleanupRenderLoop has to run before the next frame
 * resets them.
 */
#include "Runtime/Rendering/RenderLoop.h"

#include "Runtime/Core/Allocator/MemoryMacros.h"
#include "Runtime/GfxDevice/GfxDevice.h"
#include "Runtime/Lighting/LightCulling.h"
#include "Runtime/Objects/ActiveColorSpace.h"
#include "Runtime/Objects/Transform/Transform.h"
#include "Runtime/Rendering/Camera.h"
#include "Runtime/Rendering/CullResults.h"
#include "Runtime/Rendering/DeferredShadingRenderLoop.h"
#include "Runtime/Rendering/DepthTexturePasses.h"
#include "Runtime/Rendering/ForwardShaderRenderLoop.h"
#include "Runtime/Rendering/PrePassRenderLoop.h"
#include "Runtime/Shaders/ScriptMapper.h"
#include "Runtime/Lighting/RenderSettings.h"
#include "Runtime/GfxDevice/GraphicsCaps.h"
#include "Runtime/Shaders/Material.h"
#include "Runtime/Shaders/Shader.h"
#include "Runtime/Shaders/ShaderLang/RuntimeShader.h"
#include "Runtime/Shaders/ShaderLang/ShaderPass.h"
#include "Runtime/Shaders/ShaderPassContext.h"
#include "Runtime/Textures/RenderBufferManager.h"

#include <cmath>
#include "Runtime/Textures/RenderTexture.h"

// Keeps a pointer to the camera without owning it, so the camera must outlive the loop.
RenderLoop::RenderLoop(Camera& camera)
    : m_Camera(&camera), m_WorldToCameraMatrix(Matrix4x4f::identity), m_Opaque(kMemRenderer),
      m_Transparent(kMemRenderer)
{
}

RenderLoop* CreateRenderLoop(Camera& camera)
{
    return QUELT_NEW(RenderLoop, kMemRenderer)(camera);
}

// Frees with the same memory label that CreateRenderLoop allocated with; the two must stay
// matched. Null is accepted.
void DeleteRenderLoop(RenderLoop* loop)
{
    if (loop != nullptr)
        QUELT_DELETE(loop, kMemRenderer);
}

// An index out of range is ignored, and the texture then stays with the caller. A texture already
// in the slot is overwritten without being released.
void SetRenderLoopTempBuffer(RenderLoop& loop, int slot, RenderTexture* texture)
{
    if (slot >= 0 && slot < kRenderLoopTempBufferCount)
        loop.m_TempBuffers[slot] = texture;
}

void CleanupRenderLoop(RenderLoop& loop)
{
    // Iterates by reference so that each slot is emptied as its buffer goes back to the pool. That
    // makes a second call harmless for the slots. Without a buffer manager the slots are only
    // cleared.
    for (RenderTexture*& texture : loop.m_TempBuffers)
    {
        if (texture == nullptr)
            continue;
        if (RenderBufferManager* pool = GetRenderBufferManager())
            pool->ReleaseTempBuffer(texture);
        texture = nullptr;
    }
    // A render that stopped before its final effects kept the chain's
    // targets.
    loop.m_ImageFilters.ReleaseTargets();
    GrabPass::ReleaseFrameTextures();
}

// Picks the sub-shader an object is drawn with, where -1 means the object is left out. Without a
// replacement it is the material shader's active one. A replacement without a tag applies its
// sub-shader 0 to every object. Otherwise the tag value decides: the material's override wins if
// it is not negative, then the shader's own tag, and an object with neither is dropped.
int GetReplacementSubShaderIndex(const Shader* materialShader, const Shader* replacement, int tagID, int overrideValue)
{
    if (replacement == nullptr)
        return materialShader != nullptr ? materialShader->GetActiveSubShaderIndex() : 0;
    if (tagID < 0)
        return 0;
    int value = overrideValue;
    if (value < 0)
    {
        const ShaderLang::RuntimeShader* runtime =
            materialShader != nullptr ? materialShader->GetRuntimeShader() : nullptr;
        if (runtime == nullptr)
            return -1;
        value = runtime->GetTag(tagID, true);
        if (value < 0)
            return -1;
    }
    // BuildRenderObjectLists skips the object when this answer is negative.
    return replacement->GetSubShaderWithTagValue(tagID, value);
}

// Has to run before BuildRenderObjectLists, which reads the view matrix, camera position and sort
// mode set here and appends to the lists emptied here.
void InitRenderLoopFrame(RenderLoop& loop, bool disableQueueCallbacks)
{
    Camera& camera = *loop.m_Camera;
    loop.m_WorldToCameraMatrix = camera.GetWorldToCameraMatrix();
    loop.m_CameraPosition = camera.GetPosition();
    const RectT<float> rect = camera.GetRenderRectangle();
    // The casts cut off fractions instead of rounding: a width of 99.9 becomes 99.
    loop.m_RenderRect = RectT<int>(int(rect.x), int(rect.y), int(rect.width), int(rect.height));
    switch (camera.GetTransparencySortMode())
    {
    case Camera::kTransparencySortPerspective:
        loop.m_SortByViewDepth = false;
        break;
    case Camera::kTransparencySortOrthographic:
        loop.m_SortByViewDepth = true;
        break;
    default:
        // Without an explicit mode, an orthographic camera sorts by view depth and a perspective
        // one by distance from the camera.
        loop.m_SortByViewDepth = camera.GetOrthographic();
        break;
    }
    loop.m_DisableQueueCallbacks = disableQueueCallbacks;
    loop.m_Opaque.clear();
    loop.m_Transparent.clear();
    // The slots are forgotten, not released; CleanupRenderLoop is what gives the buffers back.
    for (RenderTexture*& texture : loop.m_TempBuffers)
        texture = nullptr;
}

namespace
{
// The material's custom queue comes first, even under a replacement shader. Next is the queue of
// the chosen replacement sub-shader, then the queue of the shader as a whole. With no runtime
// shader the answer is 2000.
int RecordQueue(const Quelt::Material& material, const Shader* materialShader, const Shader* replacement, int subShader)
{
    const int custom = material.GetCustomRenderQueue();
    if (custom >= 0)
        return custom;
    const Shader* queueShader = replacement != nullptr ? replacement : materialShader;
    const ShaderLang::RuntimeShader* runtime = queueShader != nullptr ? queueShader->GetRuntimeShader() : nullptr;
    if (runtime == nullptr)
        return 2000;
    if (replacement != nullptr && subShader >= 0 && subShader < runtime->GetSubShaderCount())
        return runtime->GetSubShaderQueue(subShader);
    return runtime->GetQueue();
}

// A bare cast would wrap: 40000 would become -25536 and sort before everything else. Clamped, it
// stays at 32767, the high end.
int16_t ClampQueue(int queue)
{
    return int16_t(queue < INT16_MIN ? INT16_MIN : queue > INT16_MAX ? INT16_MAX : queue);
}
} // namespace

// Adds one record per material slot of each visible renderer, so a renderer with three materials
// can appear three times, even in both lists. The records point into results.visibleNodes, so the
// results must stay alive and that array unchanged while the lists are in use.
void BuildRenderObjectLists(RenderLoop& loop, const CullResults& results)
{
    Shader* replacement = results.replacementShader;
    const int tagID = results.replacementTagID;
    const Matrix4x4f& view = loop.m_WorldToCameraMatrix;
    for (const VisibleNode& node : results.visibleNodes)
    {
        BaseRenderer* renderer = node.renderer;
        // Shadow-only renderers are dropped here and so never reach the colour passes.
        if (renderer == nullptr || renderer->GetShadowCastingMode() == kShadowsOnlyCastingMode)
            continue;
        const Vector3f center = node.transformInfo.worldAABB.GetCenter();
        // Only the view-space z of the bounds' centre is needed, so just the third row of the
        // matrix is multiplied. It is negative in front of the camera, which is why
        // distanceAlongView stores it negated.
        const float viewZ =
            view.Get(2, 0) * center.x + view.Get(2, 1) * center.y + view.Get(2, 2) * center.z + view.Get(2, 3);
        // Both forms grow towards zero as an object gets nearer. An object 5 units straight ahead
        // gets -5 by view depth, or -25 by squared distance, which keeps the order without a
        // square root.
        const float d = loop.m_SortByViewDepth ? viewZ : -SqrMagnitude(center - loop.m_CameraPosition);
        // A positive fudge makes the object count as farther away: 3 turns -25 into -28. In the
        // squared form the fudge is in squared units, so its effect shrinks with distance.
        const float distance = d - renderer->GetSortingFudge();
        const int materialCount = renderer->GetMaterialCount();
        for (int slot = 0; slot < materialCount; ++slot)
        {
            Quelt::Material* material = renderer->GetMaterial(slot);
            // An empty slot is drawn with the default material, and skipped only if there is none.
            if (material == nullptr)
                material = Quelt::Material::GetDefault();
            if (material == nullptr)
                continue;
            Shader* materialShader = material->GetShader();
            int subShader = RenderObjectData::kNoSubShader;
            if (replacement != nullptr)
            {
                // -1 tells GetReplacementSubShaderIndex that there is no override and the shader's
                // own tag should be read.
                const int override = tagID >= 0 ? material->GetOverrideTag(tagID) : -1;
                subShader = GetReplacementSubShaderIndex(materialShader, replacement, tagID, override);
                if (subShader < 0)
                    continue;
            }
            const int queue = RecordQueue(*material, materialShader, replacement, subShader);
            RenderObjectData record;
            record.material = material;
            // Only the stored sort key is clamped; the choice between the opaque and the
            // transparent list uses the full queue value.
            record.queueIndex = ClampQueue(queue);
            record.subsetIndex = uint16_t(renderer->GetSubsetIndex(slot));
            // The mask keeps the index within the bits of kNoSubShader, the marker stored when
            // there is no replacement.
            record.subShaderIndex = uint16_t(subShader) & RenderObjectData::kNoSubShader;
            record.oddNegativeScale = (node.transformInfo.transformType & 4) != 0 ? 1 : 0;
            record.sourceMaterialIndex = uint16_t(slot);
            record.lightmapIndices = renderer->GetLightmapIndices();
            record.staticBatchIndex = renderer->GetStaticBatchIndex();
            record.distance = distance;
            record.distanceAlongView = -viewZ;
            record.visibleNode = &node;
            record.shader = replacement != nullptr ? replacement : materialShader;
            record.distanceSortPriority = uint16_t(renderer->GetDistanceSortPriority());
            record.globalLayeringData = renderer->GetGlobalLayeringData();
            (queue <= kLastOpaqueRenderQueue ? loop.m_Opaque : loop.m_Transparent).push_back(record);
        }
    }
}

// Draws the given objects into depth textures the opaque stage has already made. The forward path
// hands over none, so the call then returns at once. Bit 1 of the camera's depth mode asks for the
// depth texture and bit 2 for depth with normals; each pass runs on its own condition.
void RenderAfterLoopDepthTextures(Camera& camera, RenderTexture* depthTexture, RenderTexture* depthNormalsTexture,
                                  const RenderObjectDataList& objects, Shader* replacement, int replacementTagID,
                                  bool depthFlag, bool skipDepth, bool afterOpaque, ShaderPassContext& context)
{
    if (depthTexture == nullptr || objects.empty() || !IsGfxDeviceCreated())
        return;
    const int setupFlags = afterOpaque ? 2 : 18;
    RenderTexture* current = camera.GetCurrentTargetTexture();
    GfxDevice& device = GetGfxDevice();
    // The passes share the depth buffer the camera is drawing with, or the back buffer's when the
    // camera has no target texture.
    const RenderSurfaceHandle targetDepth =
        current != nullptr ? current->GetDepthSurfaceHandle() : device.GetBackBufferDepthSurface();
    const std::vector<DepthPassObject> list = DepthPassObjectsOf(objects.data(), objects.size());
    if (!skipDepth && GetGraphicsCaps().hasNativeDepthTexture && (camera.GetDepthTextureMode() & 1) != 0)
    {
        // With the flag set, the depth texture is bound as a whole target. Otherwise only its
        // colour surface is bound, paired with the camera's depth surface.
        if (depthFlag)
            RenderTexture::SetActive(depthTexture, 0, -1);
        else
        {
            RenderSurfaceHandle colour = depthTexture->GetColorSurfaceHandle();
            RenderTexture* owners[1] = {depthTexture};
            RenderTexture::SetActive(1, &colour, targetDepth, owners, 0, -1, 0);
        }
        DrawDepthTextureFromObjects(list.data(), list.size(), replacement, replacementTagID, false, context);
        // SetActive has moved rendering to the depth texture, so the camera is set up again before
        // anything else draws.
        camera.SetupRender(camera.ExtractCameraRenderingParams(), setupFlags);
    }
    if (depthNormalsTexture != nullptr && (camera.GetDepthTextureMode() & 2) != 0)
    {
        ScriptMapper* mapper = GetScriptMapperPtr();
        Shader* shader = mapper != nullptr ? mapper->FindShader("Hidden/Camera-DepthNormalTexture") : nullptr;
        // Nothing has been bound for this pass yet, so returning here leaves no target to undo.
        if (shader == nullptr || !shader->IsSupported())
            return;
        RenderSurfaceHandle colour = depthNormalsTexture->GetColorSurfaceHandle();
        RenderTexture* owners[1] = {depthNormalsTexture};
        RenderTexture::SetActive(1, &colour, targetDepth, owners, 0, -1, 0);
        DrawDepthNormalsTextureFromObjects(list.data(), list.size(), *shader, "RenderType", context);
        camera.SetupRender(camera.ExtractCameraRenderingParams(), setupFlags);
    }
}

// Draws forward what the deferred or pre-pass loop could not. On path 3 the fog setting is
// switched off for these draws and put back at the end; on path 2 the settings pointer stays null
// and fog is untouched. Any new early return must come before the switch or restore the setting.
void RenderLeftoverForwardObjects(int renderingPath, RenderLoop& loop, const ActiveLights& lights, bool depthFlag,
                                  RenderTexture* depthTexture, RenderTexture* depthNormalsTexture,
                                  RenderObjectDataList& leftovers)
{
    if (leftovers.empty())
        return;
    RenderSettings* settings = renderingPath == 3 ? GetRenderSettingsPtr() : nullptr;
    const bool fog = settings != nullptr && settings->GetUseFog();
    if (settings != nullptr)
        settings->SetUseFogNoDirty(false);
    ForwardShaderRenderLoop(loop, leftovers, true, true, lights, false, kLeftoverForwardSetupFlags);
    const CullResults* results = loop.m_Contents;
    // skipDepth is true here, so only the depth-normals texture can be extended with the
    // leftovers.
    RenderAfterLoopDepthTextures(*loop.m_Camera, depthTexture, depthNormalsTexture, leftovers,
                                 results != nullptr ? results->replacementShader : nullptr,
                                 results != nullptr ? results->replacementTagID : -1, depthFlag, true, true,
                                 CreateSharedPassContext());
    if (settings != nullptr)
        settings->SetUseFogNoDirty(fog);
}

// Runs the stages of one frame in a fixed order. Cull results, shadow data and shadow cache are
// lent to the loop for this call and cleared at the end, so a stage must not be called on its own
// later and expect them.
void DoRenderLoop(RenderLoop& loop, int renderingPath, CullResults& results, ShadowMapCache* shadowCache,
                  bool disableQueueCallbacks)
{
    loop.m_Contents = &results;
    loop.m_ShadowCullData = results.shadowCullData;
    loop.m_ShadowCache = shadowCache;
    GfxDevice* device = IsGfxDeviceCreated() ? &GetGfxDevice() : nullptr;
    // Saved so that a change of wireframe mode in any stage does not outlast the call.
    const bool wireframe = device != nullptr && device->GetWireframe();

    InitRenderLoopFrame(loop, disableQueueCallbacks);
    BuildRenderObjectLists(loop, results);
    if (device != nullptr)
        device->SetSRGBWrite(GetActiveColorSpace() == kLinearColorSpace);

    // The camera's culled lights and light lists, unless the loop was
    // handed its own.
    const ActiveLights& lights = loop.m_ActiveLights != nullptr ? *loop.m_ActiveLights : results.activeLights;
    // Remembers what the caller set, null included. Putting it back at the end keeps the loop from
    // holding a pointer into these cull results after the call.
    const ObjectLightLists* handedLists = loop.m_ObjectLightLists;
    if (handedLists == nullptr)
        loop.m_ObjectLightLists = &results.objectLightLists;

    // The callback window must be set before the stage it applies to: 0 to 2501 for the opaque
    // part, then 2501 to 5000 ahead of the transparent one.
    loop.m_QueueCallbackMin = 0;
    loop.m_QueueCallbackMax = 2501;
    RenderObjectDataList leftovers(kMemTempAlloc);
    RenderTexture* depthTexture = nullptr;
    RenderTexture* depthNormalsTexture = nullptr;
    bool depthFlag = false;
    // Path 3 is deferred shading and path 2 the pre-pass loop; any other value draws forward. Only
    // the first two can fill the leftovers and the depth texture pointers.
    if (renderingPath == 3)
    {
        DeferredShadingRenderLoop(loop, loop.m_Opaque, leftovers, depthTexture, depthNormalsTexture, lights, depthFlag);
        RenderLeftoverForwardObjects(3, loop, lights, depthFlag, depthTexture, depthNormalsTexture, leftovers);
    }
    else if (renderingPath == 2)
    {
        PrePassRenderLoop(loop, loop.m_Opaque, leftovers, depthTexture, depthNormalsTexture, lights, depthFlag);
        RenderLeftoverForwardObjects(2, loop, lights, depthFlag, depthTexture, depthNormalsTexture, leftovers);
    }
    else
    {
        loop.m_Camera->InvokeRenderEventCB(kCameraEventBeforeForwardOpaque, CreateSharedPassContext());
        ForwardShaderRenderLoop(loop, loop.m_Opaque, true, false, lights, true, 0);
        loop.m_Camera->InvokeRenderEventCB(kCameraEventAfterForwardOpaque, CreateSharedPassContext());
    }
    // Comes after the opaque objects and before the transparent ones, which have to blend over the
    // sky.
    loop.m_Camera->RenderSkybox();
    // Runs the image effects for the opaque stage, so the transparent objects are not yet in the
    // picture they work on.
    RenderImageEffects(loop, loop.m_Camera->GetTargetTexture(), true);
    loop.m_QueueCallbackMin = 2501;
    loop.m_QueueCallbackMax = 5000;
    loop.m_Camera->InvokeRenderEventCB(kCameraEventBeforeForwardAlpha, CreateSharedPassContext());
    ForwardShaderRenderLoop(loop, loop.m_Transparent, false, false, lights, false, 0);
    loop.m_Camera->InvokeRenderEventCB(kCameraEventAfterForwardAlpha, CreateSharedPassContext());
    // Only a deferred loop hands back textures for the transparent objects.
    RenderAfterLoopDepthTextures(*loop.m_Camera, depthTexture, depthNormalsTexture, loop.m_Transparent,
                                 results.replacementShader, results.replacementTagID, depthFlag, false, false,
                                 CreateSharedPassContext());

    loop.m_ObjectLightLists = handedLists;
    loop.m_Contents = nullptr;
    loop.m_ShadowCullData = nullptr;
    loop.m_ShadowCache = nullptr;
    if (device != nullptr)
        device->SetWireframe(wireframe);
}
