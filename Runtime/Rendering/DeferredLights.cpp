/*
 * Draws deferred lights into a lighting buffer, one light after another. RenderDeferredLights puts
 * the device in a known state and hands each entry on; for each light the shader properties are
 * set, a shadow map is rendered if wanted, the lighting buffer is bound again, the volume is
 * marked in the stencil where possible, and one or two lighting passes are drawn. The order
 * matters, because shadow rendering disturbs the target, matrices and stencil, and marking leaves
 * bits that the lighting pass tests and clears. The small getters hold the choices of pass, state,
 * matrix and fade apart from the drawing.
 */
#include "Runtime/Rendering/DeferredLights.h"

#include "Runtime/Core/Math/SRGBCurves.h"
#include "Runtime/GfxDevice/GfxDevice.h"
#include "Runtime/Lighting/LightCulling.h"
#include "Runtime/Lighting/SharedLightData.h"
#include "Runtime/Objects/ActiveColorSpace.h"
#include "Runtime/Lighting/GlobalShaderState.h"
#include "Runtime/Lighting/LightShaderSetup.h"
#include "Runtime/Rendering/Camera.h"
#include "Runtime/Rendering/DeferredHelperPasses.h"
#include "Runtime/Rendering/ForwardShadows.h"
#include "Runtime/Rendering/RenderQuality.h"
#include "Runtime/Rendering/ShadowMapCache.h"
#include "Runtime/Rendering/ProjectionServices.h"
#include "Runtime/Rendering/RenderLoop.h"
#include "Runtime/Rendering/ShadowSupport.h"
#include "Runtime/Shaders/Material.h"
#include "Runtime/Shaders/ShaderLang/FastPropertyName.h"
#include "Runtime/Shaders/ShaderPassContext.h"
#include "Runtime/Textures/BuiltinTextures.h"
#include "Runtime/Textures/RenderTexture.h"
#include "Runtime/Textures/Texture2D.h"

#include <algorithm>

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

// Takes the operations in the order pass, fail, depth fail. Both faces get the same ones, which
// marking depends on: it draws without culling, and either face must invert the bit.
void SetBothFaces(GfxStencilState& s, uint8_t compare, uint8_t pass, uint8_t fail, uint8_t depthFail)
{
    s.stencilFuncFront = s.stencilFuncBack = compare;
    s.stencilPassOpFront = s.stencilPassOpBack = pass;
    s.stencilFailOpFront = s.stencilFailOpBack = fail;
    s.stencilZFailOpFront = s.stencilZFailOpBack = depthFail;
}

// Only these types have a closed volume that can be marked or drawn by its back faces.
bool IsVolumeLight(int lightType)
{
    return lightType == kLightSpot || lightType == kLightPoint;
}
} // namespace

// Prepares a draw that changes nothing but the mark bit, which flips wherever a face of the volume
// lies behind the scene surface. A surface inside the volume has only the back face behind it, so
// one flip sets the bit. A surface beyond the volume gets no flip, and one in front of it gets two
// and ends clear. Returns the channels to draw with, or null when the default material or its pass
// is not available.
const ChannelAssigns* SetupVolumeStencilMarking(GfxDevice& device, ShaderPassContext& context,
                                                uint32_t excludedLayerBits, uint32_t referenceBits)
{
    Quelt::Material* material = Quelt::Material::GetDefault();
    // The pass is applied first so that the states set below replace any it brings.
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
    // Only the mark bit can be written, so inverting leaves the layer bits and the rest of the
    // stencil value alone.
    stencil.writeMask = uint8_t(kDeferredStencilVolumeMarkBit);
    // With excluded layers, a pixel whose whole stencil value equals the reference is not marked:
    // excluded bits 8 with reference bits 192 skip pixels holding 200. With none, every pixel
    // takes part.
    SetBothFaces(stencil, excludedLayerBits != 0 ? kCompareNotEqual : kCompareAlways, kStencilKeep, kStencilKeep,
                 kStencilInvert);
    device.SetStencilState(device.CreateStencilState(stencil), int(excludedLayerBits | referenceBits));
    return channels;
}

// Returns the number of passes and fills in the offset that each adds to 128 in the stencil
// reference; 64 gives 192. The second element is written only in mode 2, so callers should read no
// more elements than the returned count.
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

// Decides both whether the mark is drawn and whether the lighting pass tests it, so both callers
// must pass the same values. A volume cut by the near or far plane loses part of a face and with
// it a flip, which would leave wrong marks. The lighting pass also clears the mark as it draws, so
// a second pass could not use it.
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
    // Excluded layer bits are read while the reference keeps them at 0, so a pixel on such a layer
    // fails. In mode 0 with excluded bits 8 and no marking, the mask is 0x88 and the reference
    // 128: a pixel holding 0x80 is lit and one holding 0x88 is not. Mode 1 also reads bit 64.
    s.stencil.readMask = uint8_t((lightmapMode == 1 ? 0xC0u : 0x80u) | excludedLayerBits);
    s.stencil.writeMask = 0xFF;
    SetBothFaces(s.stencil, kCompareEqual, kStencilKeep, kStencilKeep, kStencilKeep);
    s.stencilRef = 128 + base;
    if (marked)
    {
        // The light clears the mark it tests.
        s.stencil.readMask |= uint8_t(kDeferredStencilVolumeMarkBit);
        s.stencilRef |= int(kDeferredStencilVolumeMarkBit);
        // Zeroing on pass, fail and depth fail removes the mark wherever the volume is drawn, even
        // where layer or depth rejects the light, so the next light starts without it. The write
        // mask protects the other bits.
        s.stencil.writeMask = uint8_t(kDeferredStencilVolumeMarkBit);
        SetBothFaces(s.stencil, kCompareEqual, kStencilZero, kStencilZero, kStencilZero);
    }
    s.depth.depthWrite = 0;
    // When the near plane cuts the volume its front faces may be clipped away, so the back faces
    // are drawn instead and light the surfaces in front of them. If the far plane cuts it too, the
    // back faces are not whole either, and RenderDeferredLightWithPass draws a rectangle.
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

// Intensity is multiplied in before the conversion, so in linear colour space it goes through the
// curve with the colour and does not act as a plain factor.
ColorRGBAf GetDeferredLightColor(const SharedLightData& light)
{
    const ColorRGBAf colour = light.m_Color * light.m_Intensity;
    return GetActiveColorSpace() == kLinearColorSpace ? GammaToLinearColor(colour) : colour;
}

// Area lights are treated as mode 2, and so get two passes, whatever mode the light carries.
int GetDeferredLightmapMode(const ActiveLight& light)
{
    return light.lightType == kLightArea ? 2 : light.lightmapMode;
}

// Builds the world-to-cookie matrix; the factors apply from right to left, starting with the move
// into light space. Types without a case get the current matrix back, so setting the result leaves
// the global unchanged.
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
        // With the offset above, projected x and y are mirrored into texture range: -1 goes to 1
        // and 1 goes to 0.
        scale.SetScale(Vector3f(-0.5f, -0.5f, 1.0f));
        return translate * scale * projection * light.m_WorldToLocal;
    }
    case kLightDirectional:
    {
        // With a cookie size of 10, a point 5 units along the light's x axis lands at 5 / 10 + 0.5
        // = 1, one full edge of the cookie. A size of 0 gives scale 0 instead of a division by
        // zero, so every point samples the centre.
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

// Splits the fade values between the passes. The first pass, or the only one, gets the full shadow
// fade and just x and y of the lightmap fade; the second pass of mode 2 gets the reverse. Shadow
// data x is one minus the strength, so a strength of 0.75 gives 0.25.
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

namespace
{
ShaderLang::FastPropertyName Name(const char* name)
{
    return ShaderLang::FastPropertyName(name);
}

// Pairs the lighting buffer's colour with the camera target's depth surface, since the lights test
// against the scene's own depth and stencil. Each falls back to the back buffer separately when
// null.
void MakeLightingBufferActive(RenderTexture* lightingBuffer, RenderTexture* cameraTarget)
{
    GfxDevice& device = GetGfxDevice();
    RenderSurfaceHandle colour =
        lightingBuffer != nullptr ? lightingBuffer->GetColorSurfaceHandle() : device.GetBackBufferColorSurface();
    RenderSurfaceHandle depth =
        cameraTarget != nullptr ? cameraTarget->GetDepthSurfaceHandle() : device.GetBackBufferDepthSurface();
    RenderTexture* textures[1] = {lightingBuffer};
    RenderTexture::SetActive(1, &colour, depth, textures, 0, -1, 0);
}
} // namespace

// Returns true only when a shadow map exists and the shadow keywords are on; every false return
// has switched them off. The map may still be the bound target afterwards, so the caller has to
// bind its own before drawing.
bool SetupDeferredLightShadows(RenderLoop& loop, const LightShadowEntry& entry, ShaderPassContext& context)
{
    const int quality = GetRenderQualityValues().shadows;
    const ActiveLight* active = entry.light;
    if ((entry.job == nullptr && entry.cached == nullptr) || quality == 0 || active == nullptr ||
        active->lightData == nullptr || active->lightData->m_Shadows.m_Type == 0)
    {
        SetShadowsOffKeywords(context);
        return false;
    }
    const SharedLightData& light = *active->lightData;
    GfxDevice& device = GetGfxDevice();
    Camera& camera = *loop.m_Camera;
    ForwardShadowedLight record;
    record.m_Light = active;
    record.m_Cached = entry.cached;
    // The entry keeps its reference: the list releases it.
    record.m_Job = entry.job;
    ShadowReceiverSetup receiver;
    receiver.camera = &camera;
    Vector4f centre;
    camera.GetShadowFadeCenterAndType(centre, receiver.shadowDistance, receiver.fadeRadius);
    ShadowMapCache& cache = loop.m_ShadowCache != nullptr ? *loop.m_ShadowCache : camera.GetShadowMapCache();
    const bool soft = AreSoftShadowsEnabled();
    {
        // Rendering the map moves the matrices and the stencil. It leaves its
        // map bound with the map's viewport: the lighting buffer's binding
        // that follows sets the viewport again (the camera's viewport set
        // while the smaller map is bound is one a Direct3D 9 device refuses).
        GfxDeviceViewProjectionState matrices(device);
        device.SetStencilState(device.CreateStencilState(GfxStencilState()), 0);
        RenderForwardShadowMap(record, soft, loop, receiver, cache, context);
    }
    device.SetOddNegativeScale(false);
    // Without a map the light is still drawn, only unshadowed.
    if (record.m_Texture == nullptr)
    {
        SetShadowsOffKeywords(context);
        return false;
    }
    // Quality 1 caps the shadow type at 1, so a light of type 2 is treated as type 1; other
    // non-zero qualities keep the light's own type.
    const int type = quality == 1 ? std::min(light.m_Shadows.m_Type, 1) : light.m_Shadows.m_Type;
    const bool screenSpace = light.m_Type == kLightDirectional && GetRenderQualityValues().useScreenSpaceShadows;
    SetupShadowReceiverProperties(light, record.m_Texture, record.m_WorldToShadow, receiver, context);
    SetShadowKeywords(context, light.m_Type, type, screenSpace, soft);
    return true;
}

void RenderDeferredLight(RenderLoop& loop, Quelt::Material& material, const LightShadowEntry& entry,
                         RenderTexture* lightingBuffer, RenderTexture* cameraTarget, const Vector4f& shadowFade,
                         const LightLayerStencilMap& map, bool hdr, ShaderPassContext& context)
{
    RenderDeferredLightWithPass(loop, material, entry, lightingBuffer, cameraTarget, shadowFade, map, hdr, context, 0,
                                true);
}

// Draws one light with a chosen material pass. When setBlend is false the material's blend factors
// are left alone, so the caller or the pass has to supply the blending. An entry without a light
// or its data is skipped.
void RenderDeferredLightWithPass(RenderLoop& loop, Quelt::Material& material, const LightShadowEntry& entry,
                                 RenderTexture* lightingBuffer, RenderTexture* cameraTarget, const Vector4f& shadowFade,
                                 const LightLayerStencilMap& map, bool hdr, ShaderPassContext& context,
                                 int materialPass, bool setBlend)
{
    if (entry.light == nullptr || entry.light->lightData == nullptr)
        return;
    const ActiveLight& active = *entry.light;
    const SharedLightData& light = *active.lightData;
    GfxDevice& device = GetGfxDevice();
    const int mode = GetDeferredLightmapMode(active);
    const int type = active.lightType;
    SetLightTypeKeywords(light, context);
    SetBuiltinMatrixByName("_LightMatrix0", GetDeferredLightMatrix(light, GetBuiltinMatrixByName("_LightMatrix0")));
    SetLightCookie(light, material);

    const bool crossesNear = active.intersectsNear, crossesFar = active.intersectsFar;
    // A directional light has no volume, and one cut by both planes has no whole set of faces, so
    // both cover a screen rectangle. The shader gets the same flag, which keeps it in step with
    // the geometry drawn.
    const bool asQuad = (crossesNear && crossesFar) || type == kLightDirectional;
    context.properties.SetFloat(Name("_LightAsQuad"), asQuad ? 1.0f : 0.0f);

    const Vector3f position = light.m_LocalToWorld.GetPosition();
    const float range = light.m_Range;
    // W holds one over the range squared: range 4 gives 0.0625, so squared distance times w
    // reaches 1 at the edge of the range. A range of 0 gives 0 instead of dividing by zero.
    context.properties.SetVector(Name("_LightPos"), Vector4f(position, range != 0.0f ? 1.0f / (range * range) : 0.0f));
    context.properties.SetVector(Name("_LightDir"), Vector4f(light.m_LocalToWorld.GetAxisZ(), 0.0f));
    const ColorRGBAf colour = GetDeferredLightColor(light);
    context.properties.SetVector(Name("_LightColor"), Vector4f(colour.r, colour.g, colour.b, colour.a));
    material.SetTexture(Name("_LightTextureB0"), GetAttenuationTexture());

    const bool shadowed = SetupDeferredLightShadows(loop, entry, context);

    // Has to follow the shadow setup, which can leave its own map bound, and come before any
    // marking or lighting draw.
    MakeLightingBufferActive(lightingBuffer, cameraTarget);

    int bases[2] = {0, 0};
    const int passCount = GetDeferredLightPasses(mode, bases);
    const uint32_t excluded = GetExcludedLayerStencilBits(active.cullingMask, map);
    if (UsesDeferredVolumeMarking(type, mode, crossesNear, crossesFar))
    {
        if (const ChannelAssigns* channels = SetupVolumeStencilMarking(device, context, excluded, 192))
            DrawLightGeometry(loop, active, position, light.m_LocalToWorld, asQuad, *channels);
        // Marking turned colour writes off, so the default blend state is put back even if the
        // marking draw itself was skipped.
        device.SetBlendState(device.CreateBlendState(GfxBlendState()));
    }
    const float strength = light.m_Shadows.m_Strength;
    for (int i = 0; i < passCount; ++i)
    {
        Vector4f lightmapFade, shadowData;
        GetDeferredLightPassFade(mode, i, shadowFade, strength, lightmapFade, shadowData);
        SetBuiltinVectorByName("quelt_LightmapFade", lightmapFade);
        SetBuiltinVectorByName("_LightShadowData", shadowData);
        const DeferredLightPassStates states =
            GetDeferredLightPassStates(type, mode, bases[i], crossesNear, crossesFar, excluded, hdr);
        if (setBlend)
        {
            // The factors are material properties that the pass reads when it is set, so they are
            // written before SetPassSlow.
            material.SetFloat(Name("_SrcBlend"), states.srcBlend);
            material.SetFloat(Name("_DstBlend"), states.dstBlend);
        }
        const ChannelAssigns* channels = material.SetPassSlow(materialPass, context);
        if (channels == nullptr)
            continue;
        // These states follow the pass so that they replace its own; set earlier, they could be
        // overwritten and the mark and layer tests lost.
        device.SetStencilState(device.CreateStencilState(states.stencil), states.stencilRef);
        device.SetRasterState(device.CreateRasterState(states.raster));
        device.SetDepthState(device.CreateDepthState(states.depth));
        DrawLightGeometry(loop, active, position, light.m_LocalToWorld, asQuad, *channels);
    }
    // The keywords live in the shared context, so they are cleared before anything else draws with
    // it.
    if (shadowed)
        SetShadowsOffKeywords(context);
}

// Draws the listed lights in order and the main one last, if there is one. The gbuffer array needs
// at least four elements: the third is published as the normals texture and may be null, and the
// fourth receives the lighting, with null meaning the back buffer.
void RenderDeferredLights(RenderLoop& loop, Quelt::Material& material, const LightShadowEntry* entries, size_t count,
                          const LightShadowEntry* mainEntry, RenderTexture* cameraTarget, RenderTexture* const* gbuffer,
                          const Vector4f& shadowFade, const LightLayerStencilMap& map, bool hdr,
                          ShaderPassContext& context)
{
    GfxDevice& device = GetGfxDevice();
    LoadLightVolumeMeshes();
    if (gbuffer[2] != nullptr)
    {
        gbuffer[2]->SetGlobalProperty(Name("_CameraNormalsTexture"), context);
        gbuffer[2]->SetGlobalProperty(Name("_LastCameraNormalsTexture"), context);
    }
    const bool wireframe = device.GetWireframe();
    // In wireframe a light volume would light only the pixels under its edges, so filled drawing
    // is forced here and the previous setting restored at the end.
    device.SetWireframe(false);
    device.SetOddNegativeScale(false);
    const DeviceStencilState* defaultStencil = device.CreateStencilState(GfxStencilState());
    {
        // Restores the matrices when the block ends, after both camera callbacks have run.
        GfxDeviceMatrixState saved(device);
        device.SetWorldMatrix(Matrix4x4f::identity);
        Camera& camera = *loop.m_Camera;
        camera.InvokeRenderEventCB(kCameraEventBeforeLighting, context);
        for (size_t i = 0; i < count; ++i)
            RenderDeferredLight(loop, material, entries[i], gbuffer[3], cameraTarget, shadowFade, map, hdr, context);
        if (mainEntry != nullptr)
            RenderDeferredLight(loop, material, *mainEntry, gbuffer[3], cameraTarget, shadowFade, map, hdr, context);
        // Shadow keywords and stencil are reset before the after-lighting callback, so that its
        // commands do not inherit the last light's state.
        SetShadowsOffKeywords(context);
        device.SetStencilState(defaultStencil, 0);
        camera.InvokeRenderEventCB(kCameraEventAfterLighting, context);
    }
    device.SetWireframe(wireframe);
}
