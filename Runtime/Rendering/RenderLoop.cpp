#include "Runtime/Rendering/RenderLoop.h"

#include "Runtime/Core/Allocator/MemoryMacros.h"
#include "Runtime/GfxDevice/GfxDevice.h"
#include "Runtime/Lighting/LightCulling.h"
#include "Runtime/Objects/ActiveColorSpace.h"
#include "Runtime/Objects/Transform/Transform.h"
#include "Runtime/Rendering/Camera.h"
#include "Runtime/Rendering/CullResults.h"
#include "Runtime/Rendering/ForwardShaderRenderLoop.h"
#include "Runtime/Shaders/Material.h"
#include "Runtime/Shaders/Shader.h"
#include "Runtime/Shaders/ShaderLang/RuntimeShader.h"
#include "Runtime/Shaders/ShaderLang/ShaderPass.h"
#include "Runtime/Shaders/ShaderPassContext.h"
#include "Runtime/Textures/RenderBufferManager.h"

#include <cmath>

RenderLoop::RenderLoop(Camera& camera)
    : m_Camera(&camera), m_WorldToCameraMatrix(Matrix4x4f::identity), m_Opaque(kMemRenderer),
      m_Transparent(kMemRenderer)
{
}

RenderLoop* CreateRenderLoop(Camera& camera)
{
    return QUELT_NEW(RenderLoop, kMemRenderer)(camera);
}

void DeleteRenderLoop(RenderLoop* loop)
{
    if (loop != nullptr)
        QUELT_DELETE(loop, kMemRenderer);
}

void SetRenderLoopTempBuffer(RenderLoop& loop, int slot, RenderTexture* texture)
{
    if (slot >= 0 && slot < kRenderLoopTempBufferCount)
        loop.m_TempBuffers[slot] = texture;
}

void CleanupRenderLoop(RenderLoop& loop)
{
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

int GetReplacementSubShaderIndex(const Shader* materialShader, const Shader* replacement, int tagID,
                                 int overrideValue)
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
    return replacement->GetSubShaderWithTagValue(tagID, value);
}

void InitRenderLoopFrame(RenderLoop& loop, bool disableQueueCallbacks)
{
    Camera& camera = *loop.m_Camera;
    loop.m_WorldToCameraMatrix = camera.GetWorldToCameraMatrix();
    loop.m_CameraPosition = camera.GetPosition();
    const RectT<float> rect = camera.GetRenderRectangle();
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
        loop.m_SortByViewDepth = camera.GetOrthographic();
        break;
    }
    loop.m_DisableQueueCallbacks = disableQueueCallbacks;
    loop.m_Opaque.clear();
    loop.m_Transparent.clear();
    for (RenderTexture*& texture : loop.m_TempBuffers)
        texture = nullptr;
}

namespace
{
int RecordQueue(const Quelt::Material& material, const Shader* materialShader, const Shader* replacement,
                int subShader)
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

int16_t ClampQueue(int queue)
{
    return int16_t(queue < INT16_MIN ? INT16_MIN : queue > INT16_MAX ? INT16_MAX : queue);
}
} // namespace

void BuildRenderObjectLists(RenderLoop& loop, const CullResults& results)
{
    Shader* replacement = results.replacementShader;
    const int tagID = results.replacementTagID;
    const Matrix4x4f& view = loop.m_WorldToCameraMatrix;
    for (const VisibleNode& node : results.visibleNodes)
    {
        BaseRenderer* renderer = node.renderer;
        if (renderer == nullptr || renderer->GetShadowCastingMode() == kShadowsOnlyCastingMode)
            continue;
        const Vector3f center = node.transformInfo.worldAABB.GetCenter();
        const float viewZ = view.Get(2, 0) * center.x + view.Get(2, 1) * center.y + view.Get(2, 2) * center.z +
                            view.Get(2, 3);
        const float d = loop.m_SortByViewDepth ? viewZ : -SqrMagnitude(center - loop.m_CameraPosition);
        const float distance = d - renderer->GetSortingFudge();
        const int materialCount = renderer->GetMaterialCount();
        for (int slot = 0; slot < materialCount; ++slot)
        {
            Quelt::Material* material = renderer->GetMaterial(slot);
            if (material == nullptr)
                material = Quelt::Material::GetDefault();
            if (material == nullptr)
                continue;
            Shader* materialShader = material->GetShader();
            int subShader = RenderObjectData::kNoSubShader;
            if (replacement != nullptr)
            {
                const int override = tagID >= 0 ? material->GetOverrideTag(tagID) : -1;
                subShader = GetReplacementSubShaderIndex(materialShader, replacement, tagID, override);
                if (subShader < 0)
                    continue;
            }
            const int queue = RecordQueue(*material, materialShader, replacement, subShader);
            RenderObjectData record;
            record.material = material;
            record.queueIndex = ClampQueue(queue);
            record.subsetIndex = uint16_t(renderer->GetSubsetIndex(slot));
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

void RenderAfterLoopDepthTextures(Camera&, RenderTexture* depthTexture, RenderTexture*,
                                  const RenderObjectDataList& objects, Shader*, int, bool, bool, bool,
                                  ShaderPassContext&)
{
    if (depthTexture == nullptr || objects.empty())
        return;
    // Only the deferred loops hand back depth textures, and those paths
    // fall back to forward on this player: nothing reaches here yet.
}

void DoRenderLoop(RenderLoop& loop, int renderingPath, CullResults& results, ShadowMapCache* shadowCache,
                  bool disableQueueCallbacks)
{
    loop.m_Contents = &results;
    loop.m_ShadowCullData = results.shadowCullData;
    loop.m_ShadowCache = shadowCache;
    GfxDevice* device = IsGfxDeviceCreated() ? &GetGfxDevice() : nullptr;
    const bool wireframe = device != nullptr && device->GetWireframe();

    InitRenderLoopFrame(loop, disableQueueCallbacks);
    BuildRenderObjectLists(loop, results);
    if (device != nullptr)
        device->SetSRGBWrite(GetActiveColorSpace() == kLinearColorSpace);

    // The camera's culled lights and light lists, unless the loop was
    // handed its own.
    const ActiveLights& lights = loop.m_ActiveLights != nullptr ? *loop.m_ActiveLights : results.activeLights;
    const ObjectLightLists* handedLists = loop.m_ObjectLightLists;
    if (handedLists == nullptr)
        loop.m_ObjectLightLists = &results.objectLightLists;

    loop.m_QueueCallbackMin = 0;
    loop.m_QueueCallbackMax = 2501;
    // The deferred paths count as unsupported (the camera answers 1 for
    // them), so every path draws its opaque list forward.
    (void)renderingPath;
    loop.m_Camera->InvokeRenderEventCB(kCameraEventBeforeForwardOpaque, CreateSharedPassContext());
    ForwardShaderRenderLoop(loop, loop.m_Opaque, true, false, lights, true, 0);
    loop.m_Camera->InvokeRenderEventCB(kCameraEventAfterForwardOpaque, CreateSharedPassContext());
    loop.m_Camera->RenderSkybox();
    RenderImageEffects(loop, loop.m_Camera->GetTargetTexture(), true);
    loop.m_QueueCallbackMin = 2501;
    loop.m_QueueCallbackMax = 5000;
    loop.m_Camera->InvokeRenderEventCB(kCameraEventBeforeForwardAlpha, CreateSharedPassContext());
    ForwardShaderRenderLoop(loop, loop.m_Transparent, false, false, lights, false, 0);
    loop.m_Camera->InvokeRenderEventCB(kCameraEventAfterForwardAlpha, CreateSharedPassContext());
    // Only a deferred loop hands back textures for the transparent objects;
    // the forward paths have none, so this draws nothing there.
    RenderAfterLoopDepthTextures(*loop.m_Camera, nullptr, nullptr, loop.m_Transparent, results.replacementShader,
                                 results.replacementTagID, false, false, false, CreateSharedPassContext());

    loop.m_ObjectLightLists = handedLists;
    loop.m_Contents = nullptr;
    loop.m_ShadowCullData = nullptr;
    loop.m_ShadowCache = nullptr;
    if (device != nullptr)
        device->SetWireframe(wireframe);
}
