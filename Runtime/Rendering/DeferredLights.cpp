#include "Runtime/Rendering/DeferredLights.h"

#include "Runtime/Core/Math/SRGBCurves.h"
#include "Runtime/GfxDevice/GfxDevice.h"
#include "Runtime/Lighting/LightCulling.h"
#include "Runtime/Lighting/SharedLightData.h"
#include "Runtime/Objects/ActiveColorSpace.h"
#include "Runtime/Shaders/Material.h"

namespace
{
// Comparison and stencil operation numbers of the state records.
const uint8_t kCompareEqual = 3;
const uint8_t kCompareLessEqual = 4;
const uint8_t kCompareGreater = 5;
const uint8_t kCompareNotEqual = 6;
const uint8_t kCompareAlways = 8;
const uint8_t kStencilKeep = 0;
const uint8_t kStencilZero = 1;
const uint8_t kStencilInvert = 5;
const int32_t kCullOff = 0;
const int32_t kCullFront = 1;
const int32_t kCullBack = 2;

void SetBothFaces(GfxStencilState& s, uint8_t compare, uint8_t pass, uint8_t fail, uint8_t depthFail)
{
    s.stencilFuncFront = s.stencilFuncBack = compare;
    s.stencilPassOpFront = s.stencilPassOpBack = pass;
    s.stencilFailOpFront = s.stencilFailOpBack = fail;
    s.stencilZFailOpFront = s.stencilZFailOpBack = depthFail;
}

bool IsVolumeLight(int lightType)
{
    return lightType == kLightSpot || lightType == kLightPoint;
}
} // namespace

const ChannelAssigns* SetupVolumeStencilMarking(GfxDevice& device, ShaderPassContext& context,
                                                uint32_t excludedLayerBits, uint32_t referenceBits)
{
    Quelt::Material* material = Quelt::Material::GetDefault();
    const ChannelAssigns* channels = material != nullptr ? material->SetPassSlow(0, context) : nullptr;
    GfxBlendState blend;
    blend.renderTargetWriteMask = 0;
    device.SetBlendState(device.CreateBlendState(blend));
    GfxRasterState raster;
    raster.cullMode = kCullOff;
    device.SetRasterState(device.CreateRasterState(raster));
    GfxDepthState depth;
    depth.depthWrite = 0;
    depth.depthFunc = kCompareLessEqual;
    device.SetDepthState(device.CreateDepthState(depth));
    GfxStencilState stencil;
    stencil.stencilEnable = 1;
    stencil.readMask = 0xFF;
    stencil.writeMask = uint8_t(kDeferredStencilVolumeMarkBit);
    SetBothFaces(stencil, excludedLayerBits != 0 ? kCompareNotEqual : kCompareAlways, kStencilKeep, kStencilKeep,
                 kStencilInvert);
    device.SetStencilState(device.CreateStencilState(stencil), int(excludedLayerBits | referenceBits));
    return channels;
}

int GetDeferredLightPasses(int lightmapMode, int bases[2])
{
    if (lightmapMode == 1)
    {
        bases[0] = 64;
        return 1;
    }
    if (lightmapMode == 2)
    {
        bases[0] = 64;
        bases[1] = 0;
        return 2;
    }
    bases[0] = 0;
    return 1;
}

bool UsesDeferredVolumeMarking(int lightType, int lightmapMode, bool crossesNear, bool crossesFar)
{
    return !crossesNear && !crossesFar && lightmapMode == 0 && IsVolumeLight(lightType);
}

DeferredLightPassStates GetDeferredLightPassStates(int lightType, int lightmapMode, int base, bool crossesNear,
                                                   bool crossesFar, uint32_t excludedLayerBits, bool hdr)
{
    DeferredLightPassStates s;
    // HDR adds into the lighting buffer; LDR multiplies its encoded value.
    s.srcBlend = hdr ? 1.0f : 2.0f;
    s.dstBlend = hdr ? 1.0f : 0.0f;
    const bool marked = UsesDeferredVolumeMarking(lightType, lightmapMode, crossesNear, crossesFar);
    s.stencil.stencilEnable = 1;
    s.stencil.readMask = uint8_t((lightmapMode == 1 ? 0xC0u : 0x80u) | excludedLayerBits);
    s.stencil.writeMask = 0xFF;
    SetBothFaces(s.stencil, kCompareEqual, kStencilKeep, kStencilKeep, kStencilKeep);
    s.stencilRef = 128 + base;
    if (marked)
    {
        // The light clears the mark it tests.
        s.stencil.readMask |= uint8_t(kDeferredStencilVolumeMarkBit);
        s.stencilRef |= int(kDeferredStencilVolumeMarkBit);
        s.stencil.writeMask = uint8_t(kDeferredStencilVolumeMarkBit);
        SetBothFaces(s.stencil, kCompareEqual, kStencilZero, kStencilZero, kStencilZero);
    }
    s.depth.depthWrite = 0;
    if (crossesNear && !crossesFar && IsVolumeLight(lightType))
    {
        s.raster.cullMode = kCullFront;
        s.depth.depthFunc = kCompareGreater;
    }
    else
    {
        s.raster.cullMode = kCullBack;
        s.depth.depthFunc = kCompareLessEqual;
    }
    return s;
}

ColorRGBAf GetDeferredLightColor(const SharedLightData& light)
{
    const ColorRGBAf colour = light.m_Color * light.m_Intensity;
    return GetActiveColorSpace() == kLinearColorSpace ? GammaToLinearColor(colour) : colour;
}

int GetDeferredLightmapMode(const ActiveLight& light)
{
    return light.lightType == kLightArea ? 2 : light.lightmapMode;
}

Matrix4x4f GetDeferredLightMatrix(const SharedLightData& light, const Matrix4x4f& current)
{
    Matrix4x4f translate, scale;
    switch (light.m_Type)
    {
    case kLightSpot:
    {
        Matrix4x4f projection;
        projection.SetPerspectiveCotan(light.m_CotanHalfSpotAngle, 0.0f, light.m_Range);
        translate.SetTranslate(Vector3f(0.5f, 0.5f, 0.0f));
        scale.SetScale(Vector3f(-0.5f, -0.5f, 1.0f));
        return translate * scale * projection * light.m_WorldToLocal;
    }
    case kLightDirectional:
    {
        const float s = light.m_CookieSize != 0.0f ? 1.0f / light.m_CookieSize : 0.0f;
        translate.SetTranslate(Vector3f(0.5f, 0.5f, 0.0f));
        scale.SetScale(Vector3f(s, s, 0.0f));
        return translate * scale * light.m_WorldToLocal;
    }
    case kLightPoint:
        return light.m_WorldToLocal;
    default:
        return current;
    }
}

void GetDeferredLightPassFade(int lightmapMode, int passIndex, const Vector4f& f, float shadowStrength,
                              Vector4f& lightmapFade, Vector4f& lightShadowData)
{
    if (passIndex == 0 || lightmapMode == 0)
    {
        lightmapFade = Vector4f(f.x, f.y, 0.0f, 0.0f);
        lightShadowData = Vector4f(1.0f - shadowStrength, f.y, f.z, f.w);
    }
    else
    {
        lightmapFade = f;
        lightShadowData = Vector4f(1.0f - shadowStrength, f.y, 0.0f, 0.0f);
    }
}
