/*
 * Turns a shadow map into a per-pixel mask by drawing one viewport-filling quad with a cached
 * hidden material. The keyword set in the pass context is shared state and is written twice: first
 * for the pass that samples the depth map, then for passes that sample the finished mask. The
 * light's two render events sit around the draw, the first with the mask bound and cleared, the
 * second after the keywords have switched.
 */
#include "Runtime/Rendering/ScreenSpaceShadows.h"

#include "Runtime/GfxDevice/ChannelAssigns.h"
#include "Runtime/GfxDevice/GfxDevice.h"
#include "Runtime/GfxDevice/GraphicsCaps.h"
#include "Runtime/GfxDevice/RenderEventsContext.h"
#include "Runtime/Lighting/Light.h"
#include "Runtime/Lighting/SharedLightData.h"
#include "Runtime/Objects/DestroyObject.h"
#include "Runtime/Objects/Object.h"
#include "Runtime/Rendering/Camera.h"
#include "Runtime/Rendering/ProjectionServices.h"
#include "Runtime/Rendering/RenderQuality.h"
#include "Runtime/Rendering/ShadowSupport.h"
#include "Runtime/Shaders/Material.h"
#include "Runtime/Shaders/ScriptMapper.h"
#include "Runtime/Shaders/Shader.h"
#include "Runtime/Shaders/ShaderLang/FastPropertyName.h"
#include "Runtime/Shaders/ShaderLang/ShaderTags.h"
#include "Runtime/Shaders/ShaderPassContext.h"
#include "Runtime/Textures/RenderBufferManager.h"
#include "Runtime/Textures/RenderTexture.h"

namespace
{
// Held as an instance ID rather than a pointer, so a material destroyed elsewhere is simply not
// found and gets made again; 0 stands for none.
int gCollectorMaterialID = 0;

// Returns null when the script mapper, the shader or the new material is missing. The ID stays 0
// then, so the next call tries again.
Quelt::Material* GetCollectorMaterial()
{
    if (Object* existing = Object::IDToPointer(gCollectorMaterialID))
        return static_cast<Quelt::Material*>(existing);
    gCollectorMaterialID = 0;
    ScriptMapper* mapper = GetScriptMapperPtr();
    Shader* shader = mapper != nullptr ? mapper->FindShader("Hidden/Internal-PrePassCollectShadows") : nullptr;
    if (shader == nullptr)
        return nullptr;
    Quelt::Material* material = Quelt::Material::CreateMaterial(*shader, kHideAndDontSave);
    if (material != nullptr)
        gCollectorMaterialID = material->GetInstanceID();
    return material;
}

// Writes the keyword in both directions, because the set may still carry the state of an earlier
// light or pass. Projection 1 is the setting under which FitShadowCascade fits spheres.
void SetSplitSpheresKeyword(ShaderPassContext& context, int shadowType)
{
    const int keyword = GetShadowKeyword(kShadowKeywordSplitSpheres);
    if (shadowType != 0 && GetRenderQualityValues().shadowProjection == 1)
        context.keywords.Enable(keyword);
    else
        context.keywords.Disable(keyword);
}
} // namespace

void ReleaseScreenSpaceShadowMaterial()
{
    if (Object* material = Object::IDToPointer(gCollectorMaterialID))
        DestroySingleObject(material);
    gCollectorMaterialID = 0;
}

int ChooseScreenSpaceShadowSubShader(int shadowType)
{
    Quelt::Material* material = GetCollectorMaterial();
    Shader* shader = material != nullptr ? material->GetShader() : nullptr;
    if (shader == nullptr || shadowType != 2 || !AreSoftShadowsEnabled() || GetGraphicsCaps().shaderCaps <= 29)
        return 0;
    // A failed lookup is negative and becomes sub-shader 0, so the result can go straight to
    // SetPassSlow.
    const int found = shader->GetSubShaderWithTagValue(ShaderLang::GetShaderTagID("ShadowmapFilter"),
                                                       ShaderLang::GetShaderTagID("PCF_5x5"));
    return found >= 0 ? found : 0;
}

void Camera::DrawScreenSpaceShadowQuad(GfxDevice& device, const ChannelAssigns* channels) const
{
    const float far = GetProjectionFar();
    Matrix4x4f flip;
    flip.SetScale(Vector3f(1, 1, -1));
    const Matrix4x4f view = flip * GetWorldToCameraMatrix();
    static const float kCorners[4][2] = {{0, 0}, {1, 0}, {1, 1}, {0, 1}};
    device.ImmediateBegin(kPrimitiveQuads, channels);
    for (const auto& corner : kCorners)
    {
        // The normal carries the view-space ray to this corner of the far plane. View space looks
        // down -z, and the flip makes depth ahead of the camera positive.
        const Vector3f ray = view.MultiplyPoint3(ViewportToWorldPoint(Vector3f(corner[0], corner[1], far)));
        device.ImmediateTexCoordAll(corner[0], corner[1], 0.0f);
        device.ImmediateNormal(ray.x, ray.y, ray.z);
        device.ImmediateVertex(corner[0], corner[1], 0.1f);
    }
    device.ImmediateEnd();
}

RenderTexture* CollectScreenSpaceShadows(const Camera& camera, const SharedLightData& light, RenderTexture* shadowMap,
                                         int shadowType, ShaderPassContext& context)
{
    Quelt::Material* material = GetCollectorMaterial();
    RenderBufferManager* pool = GetRenderBufferManager();
    if (material == nullptr || pool == nullptr)
        return nullptr;
    const bool native = GetGraphicsCaps().hasNativeShadowMap;
    ShaderKeywordSet& k = context.keywords;
    // These must be settled before SetPassSlow reads the context. Soft stays off even for soft
    // shadows, since the sub-shader choice covers the filtering here.
    k.Disable(GetShadowKeyword(kShadowKeywordOff));
    k.Disable(GetShadowKeyword(kShadowKeywordSoft));
    k.Disable(GetShadowKeyword(kShadowKeywordNative));
    SetSplitSpheresKeyword(context, shadowType);
    SelectShadowSamplingKeyword(context, kShadowKeywordDepth);
    if (native)
        k.Enable(GetShadowKeyword(kShadowKeywordNative));

    RenderTexture* mask = pool->GetTempBuffer(-1, -1, kDepthFormatNone, kRTFormatARGB32, 0, kRTReadWriteLinear, 1);
    if (mask == nullptr)
        return nullptr;
    mask->SetName("Screenspace ShadowMap");
    RenderTexture::SetActive(mask, 0, -1);
    GfxDevice& device = GetGfxDevice();
    device.Clear(kGfxClearColor, ColorRGBAf(1, 0, 1, 0), 1.0f, 0);
    LoadUnitOrthoProjection(-1.0f, 100.0f, false, device);
    material->SetTexture(ShaderLang::FastPropertyName("_ShadowMapTexture"), shadowMap);
    InvokeLightRenderEvent(light, kLightEventBeforeScreenspaceMask, context);
    const ChannelAssigns* channels = material->SetPassSlow(0, context, ChooseScreenSpaceShadowSubShader(shadowType));
    // Without channels nothing is drawn, and the mask is returned holding the clear colour.
    if (channels != nullptr)
        camera.DrawScreenSpaceShadowQuad(device, channels);
    // Only after the draw may the map go back, as the pool could hand it out again.
    if (!camera.GetStereoEnabled() && shadowMap != nullptr)
        pool->ReleaseTempBuffer(shadowMap);

    // From here the keywords describe reading the mask, so soft now follows the shadow type.
    k.Disable(GetShadowKeyword(kShadowKeywordOff));
    k.Disable(GetShadowKeyword(kShadowKeywordNative));
    if (shadowType == 2)
        k.Enable(GetShadowKeyword(kShadowKeywordSoft));
    else
        k.Disable(GetShadowKeyword(kShadowKeywordSoft));
    SetSplitSpheresKeyword(context, shadowType);
    SelectShadowSamplingKeyword(context, kShadowKeywordScreen);
    if (native && !GetRenderQualityValues().useScreenSpaceShadows)
        k.Enable(GetShadowKeyword(kShadowKeywordNative));
    InvokeLightRenderEvent(light, kLightEventAfterScreenspaceMask, context);
    return mask;
}
