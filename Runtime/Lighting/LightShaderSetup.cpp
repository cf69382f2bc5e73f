#include "Runtime/Lighting/LightShaderSetup.h"

#include "Runtime/GfxDevice/GfxDevice.h"
#include "Runtime/Lighting/GlobalShaderState.h"
#include "Runtime/Lighting/Light.h"
#include "Runtime/Lighting/LightCulling.h"
#include "Runtime/Lighting/RenderSettings.h"
#include "Runtime/Shaders/ShaderPassContext.h"

#include <algorithm>
#include <cmath>
#include <cstdio>

namespace
{
// The first five built-in keywords, in registration order.
enum
{
    kLightKeywordSpot = 0,
    kLightKeywordDirectional = 1,
    kLightKeywordDirectionalCookie = 2,
    kLightKeywordPoint = 3,
    kLightKeywordPointCookie = 4
};

void ClearLightTypeKeywords(ShaderPassContext& context)
{
    for (int k = kLightKeywordSpot; k <= kLightKeywordPointCookie; ++k)
        context.keywords.Disable(k);
}

void SetIndexed(const char* prefix, size_t i, const Vector4f& value)
{
    char name[48];
    std::snprintf(name, sizeof(name), "%s%zu", prefix, i);
    SetBuiltinVectorByName(name, value);
}
} // namespace

void SetLightTypeKeywords(const SharedLightData& light, ShaderPassContext& context)
{
    ClearLightTypeKeywords(context);
    switch (light.m_Type)
    {
    case kLightSpot:
        context.keywords.Enable(kLightKeywordSpot);
        break;
    case kLightDirectional:
        context.keywords.Enable(light.m_HasCookie ? kLightKeywordDirectionalCookie : kLightKeywordDirectional);
        break;
    case kLightPoint:
        context.keywords.Enable(light.m_HasCookie ? kLightKeywordPointCookie : kLightKeywordPoint);
        break;
    default:
        break;
    }
}

void SetupVertexLightParams(size_t count, const LightShaderRecord* records, ShaderPassContext& context)
{
    const size_t n = std::min<size_t>(count, 8);
    const Matrix4x4f view = IsGfxDeviceCreated() ? GetGfxDevice().GetViewMatrix() : Matrix4x4f::identity;
    bool anySpot = false, anyLocal = false;
    for (size_t i = 0; i < n; ++i)
    {
        const LightShaderRecord& r = records[i];
        SetIndexed("quelt_LightColor", i, Vector4f(r.color.r, r.color.g, r.color.b, r.color.a));
        const Vector3f p(r.position.x, r.position.y, r.position.z);
        Vector4f position;
        if (int(r.type) == kLightDirectional)
            position = Vector4f(-view.MultiplyVector3(p), 0.0f);
        else
        {
            position = Vector4f(view.MultiplyPoint3(p), 1.0f);
            anyLocal = true;
        }
        SetIndexed("quelt_LightPosition", i, position);
        const float range2 = r.range * r.range;
        if (r.spotAngle > 0.0f)
        {
            anySpot = true;
            const Vector3f d(r.spotDirection.x, r.spotDirection.y, r.spotDirection.z);
            SetIndexed("quelt_SpotDirection", i, Vector4f(-view.MultiplyVector3(d), 0.0f));
            const float a = r.spotAngle * 3.1415927f / 180.0f;
            const float cosHalf = std::cos(a * 0.5f);
            const float difference = std::cos(a * 0.25f) - cosHalf;
            SetIndexed("quelt_LightAtten", i,
                       Vector4f(cosHalf, difference != 0.0f ? 1.0f / difference : 1.0f, 25.0f / range2, range2));
        }
        else
        {
            SetIndexed("quelt_SpotDirection", i, Vector4f(0, 0, 1, 0));
            SetIndexed("quelt_LightAtten", i, Vector4f(-1.0f, 1.0f, 25.0f / range2, range2));
        }
    }
    for (size_t i = n; i < 8; ++i)
    {
        SetIndexed("quelt_LightColor", i, Vector4f(0, 0, 0, 0));
        SetIndexed("quelt_LightPosition", i, Vector4f(0, 0, 1, 0));
    }
    SetBuiltinVectorByName("quelt_VertexLightParams", Vector4f(float(n), 0, 1, 0));
    ClearLightTypeKeywords(context);
    if (anySpot)
        context.keywords.Enable(kLightKeywordSpot);
    else if (anyLocal)
        context.keywords.Enable(kLightKeywordPoint);
}

void SetupVertexLightsFromActiveLights(size_t count, const ActiveLight* const* lights, ShaderPassContext& context)
{
    const size_t n = std::min<size_t>(count, 8);
    LightShaderRecord records[8];
    for (size_t i = 0; i < n; ++i)
    {
        records[i] = lights[i]->lightData->m_ShaderRecord;
        const float fade = lights[i]->visibilityFade;
        records[i].color = ColorRGBAf(records[i].color.r * fade, records[i].color.g * fade,
                                      records[i].color.b * fade, 1.0f);
    }
    SetupVertexLightParams(n, records, context);
}

void SetupVertexLightsFromLights(const Light* const* lights, size_t count, ShaderPassContext& context)
{
    if (const RenderSettings* settings = GetRenderSettingsPtr())
    {
        const ColorRGBAf ambient = settings->GetFFAmbientDeviceColor();
        SetBuiltinVectorByName("glstate_lightmodel_ambient", Vector4f(ambient.r, ambient.g, ambient.b, ambient.a));
    }
    LightShaderRecord records[8];
    size_t n = 0;
    for (size_t i = 0; i < count && n < 8; ++i)
        if (lights[i] != nullptr)
            records[n++] = lights[i]->GetLightData().m_ShaderRecord;
    SetupVertexLightParams(n, records, context);
}
