#include "Runtime/Rendering/DeferredShadingRenderLoop.h"

#include "Runtime/Core/Math/Matrix4x4f.h"
#include "Runtime/Core/Math/Vector3f.h"
#include "Runtime/GfxDevice/GfxDeviceTypes.h"
#include "Runtime/GfxDevice/GraphicsCaps.h"
#include "Runtime/Objects/Object.h"
#include "Runtime/Rendering/RenderLoop.h"
#include "Runtime/Shaders/Material.h"
#include "Runtime/Textures/RenderBufferManager.h"
#include "Runtime/Textures/RenderTexture.h"
#include "Runtime/Textures/TextureSettings.h"

#include <cmath>
#include <cstring>

namespace
{
uint32_t DistanceBits(float value)
{
    uint32_t bits;
    std::memcpy(&bits, &value, sizeof(bits));
    return bits;
}

int MaterialID(const RenderObjectData& r)
{
    return r.material != nullptr ? r.material->GetInstanceID() : 0;
}

bool Supports(int format)
{
    const GraphicsCaps& caps = GetGraphicsCaps();
    return format >= 0 && format < kGraphicsCapsRenderTextureFormatCount && caps.supportsRenderTextureFormat[format];
}
} // namespace

bool CompareRenderObjectsDeferred(const RenderObjectData& a, const RenderObjectData& b, bool frontToBack)
{
    if (a.globalLayeringData != b.globalLayeringData)
        return a.globalLayeringData < b.globalLayeringData;
    if (a.queueIndex != b.queueIndex)
        return a.queueIndex < b.queueIndex;
    if (frontToBack)
    {
        const uint32_t ca = DistanceBits(a.distance) >> 24, cb = DistanceBits(b.distance) >> 24;
        if (ca != cb)
            return ca < cb;
    }
    const uint32_t la = a.lightmapIndices.Pack(), lb = b.lightmapIndices.Pack();
    if (la != lb)
        return la < lb;
    if (a.staticBatchIndex != b.staticBatchIndex)
        return a.staticBatchIndex > b.staticBatchIndex;
    if (a.material != b.material)
    {
        const int ma = MaterialID(a), mb = MaterialID(b);
        if (ma != mb)
            return ma < mb;
    }
    return a.distance > b.distance;
}

void GetGBufferTargetDescs(bool hdr, GBufferTargetDesc out[kGBufferTargetCount])
{
    const int packed = Supports(kGBufferFormatARGB2101010) ? kGBufferFormatARGB2101010 : kRTFormatARGB32;
    out[0] = GBufferTargetDesc{true, kRTFormatARGB32, kRTReadWriteDefault};
    out[1] = GBufferTargetDesc{true, kRTFormatARGB32, kRTReadWriteDefault};
    out[2] = GBufferTargetDesc{true, packed, kRTReadWriteLinear};
    out[3] = hdr ? GBufferTargetDesc{false, 0, 0} : GBufferTargetDesc{true, packed, kRTReadWriteLinear};
}

bool TakeGBufferTargets(RenderLoop& loop, RenderTexture* cameraTarget, bool hdr,
                        RenderTexture* out[kGBufferTargetCount])
{
    GBufferTargetDesc descs[kGBufferTargetCount];
    GetGBufferTargetDescs(hdr, descs);
    RenderBufferManager* pool = GetRenderBufferManager();
    bool complete = true;
    for (int i = 0; i < kGBufferTargetCount; ++i)
    {
        out[i] = nullptr;
        if (!descs[i].created)
        {
            out[i] = cameraTarget;
            continue;
        }
        RenderTexture* texture =
            pool != nullptr
                ? pool->GetTempBuffer(-1, -1, kDepthFormatNone, descs[i].format, 0, descs[i].readWrite, 1)
                : nullptr;
        if (texture == nullptr)
        {
            complete = false;
            continue;
        }
        texture->SetFilterMode(kTexFilterNearest);
        texture->SetName("Deferred GBuffer");
        SetRenderLoopTempBuffer(loop, kGBufferFirstTempSlot + i, texture);
        out[i] = texture;
    }
    return complete;
}

void GetGBufferClear(int cameraClearFlags, uint32_t& clearFlags, uint32_t& loadHint)
{
    if (cameraClearFlags == 4)
    {
        clearFlags = kGfxClearColor;
        loadHint = 4;
    }
    else
    {
        clearFlags = kGfxClearAll;
        loadHint = 12;
    }
}

GfxStencilState GetGBufferStencilState()
{
    GfxStencilState s;
    s.stencilEnable = 1;
    s.readMask = 0xFF;
    s.writeMask = 0xEF;
    s.stencilFuncFront = s.stencilFuncBack = 8;     // always
    s.stencilPassOpFront = s.stencilPassOpBack = 2; // replace
    s.stencilFailOpFront = s.stencilFailOpBack = 0;
    s.stencilZFailOpFront = s.stencilZFailOpBack = 0;
    return s;
}

bool HasBakedLighting(uint16_t staticLightmapIndex, int lightProbeUsage, bool probesHavePositions,
                      bool probesHaveTetrahedra)
{
    if (staticLightmapIndex < kLightmapIndexNotBaked)
        return true;
    if (lightProbeUsage == 1)
        return probesHavePositions && probesHaveTetrahedra;
    if (lightProbeUsage == 2)
        return probesHavePositions;
    return false;
}

bool IsBeyondShadowDistance(float distanceAlongView, const Matrix4x4f& worldToCamera, const Vector3f& extent,
                            float shadowDistance)
{
    const float reach = std::fabs(worldToCamera.Get(2, 0)) * extent.x + std::fabs(worldToCamera.Get(2, 1)) * extent.y +
                        std::fabs(worldToCamera.Get(2, 2)) * extent.z;
    return distanceAlongView - reach > shadowDistance;
}

uint32_t GetGBufferStencilReference(bool bakedLighting, bool beyondShadowDistance, int layerBit)
{
    uint32_t reference = bakedLighting ? 128u : 192u;
    if (beyondShadowDistance)
        reference += 32u;
    if (layerBit >= 0 && layerBit < 4)
        reference += 1u << layerBit;
    return reference;
}
