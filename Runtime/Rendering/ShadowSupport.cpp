/*
 * Decides whether shadows can be drawn, switches the shader keywords that pick a shadow variant,
 * and fills in the constants used for cascades and distance fade. Keyword changes go to the
 * caller's ShaderPassContext, while cascade values go into the device's shared builtin parameter
 * block. Keyword ids are looked up by name once and then cached for the whole process. The camera
 * method at the end yields a shadow distance and fade radius in the form CalculateLightShadowData
 * takes.
 */
#include "Runtime/Rendering/ShadowSupport.h"

#include "Runtime/GfxDevice/BuiltinShaderParams.h"
#include "Runtime/GfxDevice/GfxDevice.h"
#include "Runtime/GfxDevice/GraphicsCaps.h"
#include "Runtime/Lighting/SharedLightData.h"
#include "Runtime/Rendering/Camera.h"
#include "Runtime/Rendering/RenderQuality.h"
#include "Runtime/Shaders/ShaderKeywords.h"
#include "Runtime/Shaders/ShaderPassContext.h"
#include "Runtime/Textures/RenderTexture.h"

#include <cmath>
#include <limits>

namespace
{
// When set, replaces the whole built-in test in AreShadowsPossible, device check included. Null
// brings the built-in test back.
ShadowsPossibleFunc gShadowsPossible = nullptr;

// Indexed by ShadowKeyword, so the order must match the enum.
const char* const kShadowKeywordNames[kShadowKeywordCount] = {
    "SHADOWS_OFF",  "SHADOWS_DEPTH",         "SHADOWS_SCREEN", "SHADOWS_CUBE",
    "SHADOWS_SOFT", "SHADOWS_SPLIT_SPHERES", "SHADOWS_NATIVE", "SHADOWS_SINGLE_CASCADE"};

void SetVector(BuiltinShaderParamValues& values, const char* name, const Vector4f& value)
{
    // A negative index means the name is not a builtin vector, and the value is silently dropped.
    const int index = FindBuiltinVectorParamIndex(name);
    if (index >= 0)
        values.vectors[index] = value;
}
} // namespace

bool DeviceSupportsShadows()
{
    const GraphicsCaps& caps = GetGraphicsCaps();
    const bool depthTexture = caps.hasNativeDepthTexture || caps.supportsRenderTextureFormat[kRTFormatDepth] ||
                              caps.supportsRenderTextureFormat[kRTFormatShadowMap];
    // Image effects: full-screen passes need shader model 2.
    return caps.hasRenderToTexture && depthTexture && caps.hasRenderToCubemap && caps.shaderCaps >= 20;
}

// With requireDistance false, a shadow distance of zero still counts as possible.
bool AreShadowsPossible(bool requireDistance)
{
    if (gShadowsPossible != nullptr)
        return gShadowsPossible(requireDistance);
    const RenderQualityValues quality = GetRenderQualityValues();
    return DeviceSupportsShadows() && quality.shadows != 0 && (!requireDistance || quality.shadowDistance > 0.0f);
}

// Does not consult the override or DeviceSupportsShadows, so a true result alone doesn't mean
// shadows can be drawn.
bool AreSoftShadowsEnabled()
{
    const RenderQualityValues quality = GetRenderQualityValues();
    return !GetGraphicsCaps().noSoftShadows && quality.shadows > 1 && quality.shadowDistance > 0.0f;
}

void SetShadowsPossibleFunc(ShadowsPossibleFunc func)
{
    gShadowsPossible = func;
}

int GetShadowKeyword(ShadowKeyword keyword)
{
    // -1 marks an id not looked up yet. A new keyword needs another -1 here, since an omitted
    // entry would start at 0 and pass for a resolved id.
    static int ids[kShadowKeywordCount] = {-1, -1, -1, -1, -1, -1, -1, -1};
    if (ids[keyword] < 0)
        ids[keyword] = GetOrCreateShaderKeyword(kShadowKeywordNames[keyword]);
    return ids[keyword];
}

void SelectShadowSamplingKeyword(ShaderPassContext& context, ShadowKeyword keyword)
{
    // Clears the rival sampling modes first, so that just one of the three stays on.
    for (ShadowKeyword k : {kShadowKeywordDepth, kShadowKeywordScreen, kShadowKeywordCube})
        if (k != keyword)
            context.keywords.Disable(GetShadowKeyword(k));
    context.keywords.Enable(GetShadowKeyword(keyword));
}

void SetShadowKeywords(ShaderPassContext& context, int lightType, int shadowType, bool screenSpace, bool softAllowed)
{
    const RenderQualityValues quality = GetRenderQualityValues();
    const bool native = GetGraphicsCaps().hasNativeShadowMap;
    ShaderKeywordSet& k = context.keywords;
    k.Disable(GetShadowKeyword(kShadowKeywordOff));
    // Native starts off and is turned on again only in the branches below; point lights therefore
    // always leave it off.
    k.Disable(GetShadowKeyword(kShadowKeywordNative));
    if (shadowType == 2 && softAllowed)
        k.Enable(GetShadowKeyword(kShadowKeywordSoft));
    else
        k.Disable(GetShadowKeyword(kShadowKeywordSoft));
    if (lightType == kLightDirectional && shadowType != 0 && quality.shadowProjection == 1)
        k.Enable(GetShadowKeyword(kShadowKeywordSplitSpheres));
    else
        k.Disable(GetShadowKeyword(kShadowKeywordSplitSpheres));
    if (screenSpace)
    {
        SelectShadowSamplingKeyword(context, kShadowKeywordScreen);
        if (native && !quality.useScreenSpaceShadows)
            k.Enable(GetShadowKeyword(kShadowKeywordNative));
    }
    else if (lightType == kLightPoint)
        SelectShadowSamplingKeyword(context, kShadowKeywordCube);
    else
    {
        SelectShadowSamplingKeyword(context, kShadowKeywordDepth);
        if (native)
            k.Enable(GetShadowKeyword(kShadowKeywordNative));
    }
}

void SetShadowsOffKeywords(ShaderPassContext& context)
{
    // The loop also clears the off keyword, so enabling it has to come last.
    for (int k = 0; k < kShadowKeywordCount; ++k)
        context.keywords.Disable(GetShadowKeyword(ShadowKeyword(k)));
    context.keywords.Enable(GetShadowKeyword(kShadowKeywordOff));
}

// Reads four matrices, five split distances and four spheres whatever cascadeCount is, so callers
// must fill the unused slots too. Matrix 0 is used only for the scales and is not uploaded here.
void SetCascadeShaderParameters(const Matrix4x4f* worldToShadow, int cascadeCount, const float* d,
                                const Vector4f* spheres, ShaderPassContext& context)
{
    BuiltinShaderParamValues& values = GetGfxDevice().GetBuiltinParamValues();
    static const char* const kMatrices[3] = {"_World2Shadow1", "_World2Shadow2", "_World2Shadow3"};
    for (int i = 0; i < 3; ++i)
    {
        const int index = FindBuiltinMatrixParamIndex(kMatrices[i]);
        if (index >= 0)
            values.matrices[index] = worldToShadow[i + 1];
    }
    // Neighbouring cascades share a boundary: d = {0, 10, 20, 40, 80} gives near (0, 10, 20, 40)
    // and far (10, 20, 40, 80).
    SetVector(values, "_LightSplitsNear", Vector4f(d[0], d[1], d[2], d[3]));
    SetVector(values, "_LightSplitsFar", Vector4f(d[1], d[2], d[3], d[4]));
    static const char* const kSpheres[4] = {"quelt_ShadowSplitSpheres0", "quelt_ShadowSplitSpheres1",
                                            "quelt_ShadowSplitSpheres2", "quelt_ShadowSplitSpheres3"};
    for (int i = 0; i < 4; ++i)
        SetVector(values, kSpheres[i], spheres[i]);
    SetVector(values, "quelt_ShadowSplitSqRadii", Vector4f(spheres[0].w, spheres[1].w, spheres[2].w, spheres[3].w));
    float lengths[4];
    for (int i = 0; i < 4; ++i)
    {
        const Matrix4x4f& m = worldToShadow[i];
        lengths[i] = std::sqrt(m.Get(0, 0) * m.Get(0, 0) + m.Get(1, 0) * m.Get(1, 0) + m.Get(2, 0) * m.Get(2, 0));
    }
    // Scales are relative to cascade 0, which stays at 1. Lengths of 0.1 and 0.05 give about 2 for
    // the second. The small epsilon avoids dividing by zero when a matrix is all zeros.
    Vector4f scales(1.0f, 1.0f, 1.0f, 1.0f);
    for (int i = 1; i < 4; ++i)
        scales[i] = (lengths[0] + 1e-6f) / (lengths[i] + 1e-6f);
    SetVector(values, "quelt_ShadowCascadeScales", scales);
    if (cascadeCount < 2)
        context.keywords.Enable(GetShadowKeyword(kShadowKeywordSingleCascade));
    else
        context.keywords.Disable(GetShadowKeyword(kShadowKeywordSingleCascade));
}

Vector4f CalculateLightShadowData(const Camera& camera, float strength, float shadowDistance, float fadeRadius)
{
    // Zero slope and an offset of 1 make the fade term constant, whatever the distance.
    if (fadeRadius <= 0.0f)
        return Vector4f(1.0f - strength, std::numeric_limits<float>::infinity(), 0.0f, 1.0f);
    const float far = camera.GetFar();
    // Fading covers the last fifth of the shadow distance. With distance and radius both 100 it
    // starts at 80, so the slope is 0.05 and the offset -4: the term is 0 at 80 and 1 at 100.
    // shadowDistance must not be zero here, as it is a divisor and also sets the span.
    const float fadeStart = fadeRadius - 0.2f * shadowDistance;
    const float span = fadeRadius - fadeStart;
    return Vector4f(1.0f - strength, far / shadowDistance, 1.0f / span, -fadeStart / span);
}

void Camera::GetShadowFadeCenterAndType(Vector4f& centerAndType, float& shadowDistance, float& fadeRadius) const
{
    shadowDistance = CalculateShadowDistance();
    Vector3f center;
    float radius = shadowDistance;
    if (CalculateShadowCullSphere(center, radius))
    {
        // w tells the two cases apart: 1 for a cull sphere centre, 0 for the camera position.
        centerAndType = Vector4f(center.x, center.y, center.z, 1.0f);
        fadeRadius = radius;
        return;
    }
    const Vector3f p = GetPosition();
    centerAndType = Vector4f(p.x, p.y, p.z, 0.0f);
    fadeRadius = shadowDistance;
}
